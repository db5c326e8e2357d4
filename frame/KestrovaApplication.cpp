#include "KestrovaApplication.h"
#include "ErrorBoundary.h"
#include "MDebug.h"
#include "MGlobalsSettings.h"
#include <QSet>
#include <QWidget>

namespace {
// The windows whose entries are actions of the settings, while they live.
QSet<const QObject*> g_actionWindows;
} // namespace

KestrovaApplication::KestrovaApplication(int& argc, char** argv) : QApplication(argc, argv) {}

void KestrovaApplication::TakeEntriesAsActions(QWidget* window) {
    if (!window || g_actionWindows.contains(window)) return;
    g_actionWindows.insert(window);
    QObject::connect(window, &QObject::destroyed, [window] { g_actionWindows.remove(window); });
}

bool KestrovaApplication::EntriesAreActions(const QObject* receiver) {
    if (g_actionWindows.isEmpty() || !receiver || !receiver->isWidgetType()) return false;
    for (const QWidget* w = static_cast<const QWidget*>(receiver); w; w = w->parentWidget())
        if (g_actionWindows.contains(w)) return true;
    return false;
}

bool KestrovaApplication::Deliver(const QObject* receiver, const std::function<bool()>& deliver) {
    if (!EntriesAreActions(receiver)) return deliver();
    MGlobals::OneSettingsWrite action;
    const bool handled = deliver();
    action.End();
    return handled;
}

bool KestrovaApplication::notify(QObject* receiver, QEvent* event) {
    bool handled = false;
    try {
        ErrorBoundary::RunNamed([receiver] { return EventProcedure(receiver); },
                                [&] { handled = Deliver(receiver, [&] { return QApplication::notify(receiver, event); }); });
    } catch (...) {
        // Not even an error of the program: it still stops here, at the end of the delivery.
        MDebug::Log(EventProcedure(receiver) + QStringLiteral(" error: unknown exception"), MDebug::Warning);
    }
    return handled;
}

QString KestrovaApplication::EventProcedure(const QObject* receiver) {
    if (!receiver) return QStringLiteral("Kestrova.Event");
    const QObject* owner = receiver;
    if (const auto* widget = qobject_cast<const QWidget*>(receiver)) owner = widget->window();
    QString name = receiver->objectName();
    if (name.isEmpty()) name = QString::fromLatin1(receiver->metaObject()->className());
    return QString::fromLatin1(owner->metaObject()->className()) + QStringLiteral(".") + name;
}
