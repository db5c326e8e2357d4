#include "KestrovaApplication.h"
#include "ErrorBoundary.h"
#include "MDebug.h"
#include <QWidget>

KestrovaApplication::KestrovaApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool KestrovaApplication::notify(QObject* receiver, QEvent* event) {
    bool handled = false;
    try {
        ErrorBoundary::RunNamed([receiver] { return EventProcedure(receiver); },
                                [&] { handled = QApplication::notify(receiver, event); });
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
