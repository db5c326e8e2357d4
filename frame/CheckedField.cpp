#include "CheckedField.h"
#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace {

// Sees every shortcut and every press on a button before it is delivered, and lets the checked
// field with the focus take its typed text first.
class TypedTextBeforeButtons : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::Shortcut && type != QEvent::MouseButtonPress) return false;
        QWidget* focus = QApplication::focusWidget();
        CheckedField* field = nullptr;
        QWidget* fieldWidget = focus;
        for (; fieldWidget && !field; fieldWidget = fieldWidget->isWindow() ? nullptr : fieldWidget->parentWidget())
            field = dynamic_cast<CheckedField*>(fieldWidget);
        if (!field) return false;
        if (type == QEvent::MouseButtonPress) {
            // A press on a button of the same window that leaves the focus where it is; one that
            // takes the focus has already made the field leave. A press on the field's own
            // parts (a spin button of its own) is the field's.
            auto* button = qobject_cast<QAbstractButton*>(receiver);
            if (!button || button->window() != focus->window() || button == focus) return false;
        }
        field->TakeAsLeaving();
        return false;
    }
};

} // namespace

CheckedField::CheckedField() {
    // One watcher for the application, made again should the application be made again.
    static QPointer<QObject> watcher;
    if (watcher || !qApp) return;
    watcher = new TypedTextBeforeButtons(qApp);
    qApp->installEventFilter(watcher);
}
