#include "CloseOnEscape.h"
#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

namespace {

// Sees the key once no control of the window took it, as the window's own key handler would.
class ClosesOnEscape : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != parent() || event->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Escape || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
        static_cast<QWidget*>(watched)->close();
        return true;
    }
};

} // namespace

namespace Ui {

void CloseOnEscape(QWidget& window) {
    const QString name = QStringLiteral("kv_closesOnEscape");
    if (window.findChild<QObject*>(name, Qt::FindDirectChildrenOnly)) return;
    auto* rule = new ClosesOnEscape(&window);
    rule->setObjectName(name);
    window.installEventFilter(rule);
}

} // namespace Ui
