#include "FocusReturn.h"
#include <QApplication>
#include <QFocusEvent>
#include <QHash>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

namespace {

// Where a window's focus was when a widget of it was disabled with the focus.
struct Taken {
    QPointer<QWidget> From;   // the widget the user had the focus in
};

bool MovesThePlace(const QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) return true;
    if (event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Tab || key == Qt::Key_Backtab;
}

class FocusBack : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (!receiver->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(receiver);
        switch (event->type()) {
        case QEvent::FocusOut:
            // Disabled with the focus (itself or a box holding it): Qt moves the focus on, as
            // it does again should the next place be greyed or hidden in turn.
            if (!w->isEnabled()) {
                m_taken.removeIf([](const auto& entry) { return !entry.value().From; });   // windows gone
                Taken& t = m_taken[w->window()];
                if (!t.From) t.From = w;
            }
            break;
        case QEvent::FocusIn: {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason == Qt::MouseFocusReason || reason == Qt::ShortcutFocusReason) m_taken.remove(w->window());
            break;
        }
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
            // The user takes the focus somewhere by Tab or a click: that place keeps it.
            if (MovesThePlace(event)) m_taken.remove(w->window());
            break;
        case QEvent::EnabledChange: {
            if (!w->isEnabled()) break;
            auto it = m_taken.find(w->window());
            if (it == m_taken.end() || it->From != w) break;
            m_taken.erase(it);
            if (w->isVisible() && (w->focusPolicy() & Qt::TabFocus)) w->setFocus(Qt::OtherFocusReason);
            break;
        }
        default: break;
        }
        return false;
    }

private:
    QHash<QWidget*, Taken> m_taken;   // by window
};

} // namespace

namespace Ui {

void FocusComesBackWhenEnabled() {
    static QPointer<QObject> watcher;
    if (watcher || !qApp) return;
    watcher = new FocusBack(qApp);
    qApp->installEventFilter(watcher);
}

} // namespace Ui
