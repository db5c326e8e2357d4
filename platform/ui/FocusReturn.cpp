#include "FocusReturn.h"
#include <QApplication>
#include <QFocusEvent>
#include <QHash>
#include <QPointer>
#include <QWidget>

namespace {

// Where a window's focus went when a widget of it was disabled with the focus.
struct Taken {
    QPointer<QWidget> From;     // the widget the user had the focus in
    QPointer<QWidget> To;       // where Qt put it (none: nowhere)
    bool Moving = false;        // the next focus in the window is where Qt puts it
};

class FocusBack : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (!receiver->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(receiver);
        switch (event->type()) {
        case QEvent::FocusOut:
            // Disabled with the focus (itself or a box holding it): Qt moves the focus on.
            if (!w->isEnabled()) {
                m_taken.removeIf([](const auto& entry) { return !entry.value().From; });   // windows gone
                Taken& t = m_taken[w->window()];
                if (!t.From || (t.To != w && t.From != w)) t.From = w;
                t.To = nullptr;
                t.Moving = true;
            }
            break;
        case QEvent::FocusIn: {
            auto it = m_taken.find(w->window());
            if (it == m_taken.end()) break;
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (it->Moving) {
                it->To = w;
                it->Moving = false;
            } else if (w != it->To && (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                                       reason == Qt::MouseFocusReason || reason == Qt::ShortcutFocusReason)) {
                m_taken.erase(it);   // the user's own choice
            }
            break;
        }
        case QEvent::EnabledChange: {
            if (!w->isEnabled()) break;
            auto it = m_taken.find(w->window());
            if (it == m_taken.end() || it->From != w) break;
            QWidget* now = w->window()->focusWidget();
            const bool stillThere = !now || now == it->To || !now->isEnabled();
            m_taken.erase(it);
            if (stillThere && w->isVisible() && (w->focusPolicy() & Qt::TabFocus)) w->setFocus(Qt::OtherFocusReason);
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
