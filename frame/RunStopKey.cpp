#include "RunStopKey.h"
#include "DesktopKeys.h"
#include "RunEnding.h"
#include "RunWindowMark.h"
#include "ToolBarBinding.h"
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

QString RunStopKey::TipText() { return QStringLiteral("Stop (Esc)"); }

RunStopKey::RunStopKey(ToolBarBinding& bar, QWidget& window) : QObject(&window), m_bar(&bar), m_window(&window) {
    ToolBarModel& model = *bar.Model();
    for (const RunEnding::Road road : {RunEnding::Road::Stop, RunEnding::Road::Abort})
        if (QAction* action = bar.Action(RunEnding::ToolOf(model, road)))
            connect(action, &QAction::changed, this, &RunStopKey::Follow);
    if (Band* band = model.FindBand(QString::fromLatin1(RunEnding::AbortBand)))
        connect(band, &Band::Changed, this, &RunStopKey::Follow);
    Follow();
}

RunStopKey::~RunStopKey() {
    if (m_listening) qApp->removeEventFilter(this);
}

QAction* RunStopKey::EndButton() const {
    if (!m_bar || !m_bar->Model()) return nullptr;
    const ToolBarModel& model = *m_bar->Model();
    QAction* action = m_bar->Action(RunEnding::ToolOf(model, RunEnding::Offered(model)));
    return action && action->isEnabled() ? action : nullptr;
}

// The filter sees the application's events only while the run's end is on offer.
void RunStopKey::Follow() {
    const bool listen = EndButton() != nullptr;
    if (listen == m_listening) return;
    m_listening = listen;
    // After the desktop's keys, which mark a held Esc's repeats: the question Abort asks stays
    // up while the key is held, and the key presses once.
    if (listen) Ui::ListenToKeys(this);
    else qApp->removeEventFilter(this);
}

bool RunStopKey::InRunWindow(QObject* receiver) const {
    if (!m_window || !receiver || !receiver->isWidgetType()) return false;
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) return false;
    const QWidget* window = static_cast<QWidget*>(receiver)->window();
    return window == m_window || RunWindowMark::IsMarked(*window);
}

bool RunStopKey::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Key || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    QAction* end = EndButton();
    if (!end || !InRunWindow(watched)) return false;
    key->accept();
    // The override only claims the key for the press that follows.
    if (type == QEvent::ShortcutOverride) return true;
    // A held key presses once.
    if (!key->isAutoRepeat()) end->trigger();
    return true;
}
