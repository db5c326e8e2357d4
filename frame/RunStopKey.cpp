#include "RunStopKey.h"
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QWidget>

namespace {
const char* const kRunWindowProperty = "kestrovaRunWindow";
}

QString RunStopKey::TipText() { return QStringLiteral("Stop (Esc)"); }

void RunStopKey::MarkAsRunWindow(QWidget& dialog) { dialog.setProperty(kRunWindowProperty, true); }

RunStopKey::RunStopKey(QAction& stop, QWidget& window) : QObject(&window), m_stop(&stop), m_window(&window) {
    connect(&stop, &QAction::changed, this, &RunStopKey::Follow);
    Follow();
}

RunStopKey::~RunStopKey() {
    if (m_listening) qApp->removeEventFilter(this);
}

// The filter sees the application's events only while Stop is on offer.
void RunStopKey::Follow() {
    const bool listen = m_stop && m_stop->isEnabled();
    if (listen == m_listening) return;
    m_listening = listen;
    if (listen) qApp->installEventFilter(this);
    else qApp->removeEventFilter(this);
}

bool RunStopKey::InRunWindow(QObject* receiver) const {
    if (!m_window || !receiver || !receiver->isWidgetType()) return false;
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) return false;
    const QWidget* window = static_cast<QWidget*>(receiver)->window();
    if (window == m_window) return true;
    if (qobject_cast<const QDialog*>(window) && !window->property(kRunWindowProperty).toBool()) return false;
    for (const QWidget* owner = window->parentWidget(); owner; owner = owner->parentWidget())
        if (owner->window() == m_window) return true;
    return false;
}

bool RunStopKey::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Key || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    if (!m_stop || !m_stop->isEnabled() || !InRunWindow(watched)) return false;
    key->accept();
    // The override only claims the key for the press that follows.
    if (type == QEvent::ShortcutOverride) return true;
    // A held key stops once.
    if (!key->isAutoRepeat()) m_stop->trigger();
    return true;
}
