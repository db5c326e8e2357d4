#include "KestrovaApplication.h"
#include "DesktopKeys.h"
#include "ErrorBoundary.h"
#include "FocusReturn.h"
#include "MDebug.h"
#include "MGlobalsSettings.h"
#include <QEvent>
#include <QSet>
#include <QWidget>

namespace {
// The windows whose entries are actions of the settings, while they live.
QSet<const QObject*> g_actionWindows;
// A click, a key or a wheel turn of the user's, or a window's close: the entries that act.
// Paints, moves and the like set nothing, and an open window gets many of them a second: each
// would end an action of its own, and try the settings file again while a full disk holds a
// change.
bool IsUserEntry(const QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::Close:
        return true;
    default:
        return false;
    }
}

} // namespace

KestrovaApplication::KestrovaApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // The keys do what every window shows, in every window (DesktopKeys), and the focus a run
    // took from a tree by greying it comes back to it (FocusReturn).
    Ui::UseDesktopKeys();
    Ui::FocusComesBackWhenEnabled();
}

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
                                [&] {
                                    const auto deliver = [&] { return QApplication::notify(receiver, event); };
                                    handled = IsUserEntry(event) ? Deliver(receiver, deliver) : deliver();
                                });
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
