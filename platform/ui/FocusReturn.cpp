#include "FocusReturn.h"
#include <QApplication>
#include <QDialog>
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

// A place the user takes in a window of their own (no dialog: the action's wizards and boxes
// are part of it) while an action has the home window's place kept.
bool ChosenOutsideTheAction(const QWidget* w, const QEvent* event) {
    if (qobject_cast<const QDialog*>(w->window())) return false;
    if (event->type() == QEvent::FocusIn) {
        const Qt::FocusReason reason = static_cast<const QFocusEvent*>(event)->reason();
        return reason == Qt::MouseFocusReason || reason == Qt::ShortcutFocusReason;
    }
    // A click elsewhere takes the focus with a focus-in of its own; one on the widget that has
    // its window's focus already (the graph Qt handed it to as the run greyed the trees) takes
    // none, and is the user's choice all the same, also where the click is what brings that
    // window to the front (the window system says so after the click). A click on what takes
    // no focus (a toolbar's button) chooses no place.
    if (event->type() == QEvent::MouseButtonPress) {
        const QWidget* focus = w->window()->focusWidget();
        return focus && (focus == w || focus->isAncestorOf(w));
    }
    // Qt's Tab when a place is greyed is no choice, the user's Tab is.
    return event->type() == QEvent::KeyPress && MovesThePlace(event);
}

// A key or a click of the user's: an action of theirs may begin with it.
bool UserEntry(const QEvent* event) {
    return event->type() == QEvent::KeyPress || event->type() == QEvent::MouseButtonPress;
}

// The window the user works in between actions.
QPointer<QWidget> g_home;

class FocusBack : public QObject {
public:
    using QObject::QObject;

    void Keep() {
        if (!g_home || m_action) return;
        m_action = true;
        m_chosen = false;
        // Where the user was as they began the action, not where the focus went since (a
        // wizard that closed, a tree greyed as the run set up, Qt moving the focus on).
        QWidget* began = m_began;
        m_place = began && began->window() == g_home ? began : g_home->focusWidget();
    }

    void GiveBack() {
        if (!m_action) return;
        m_action = false;
        QWidget* const home = g_home;
        QWidget* const place = m_place;
        m_place = nullptr;
        // The next action begins where the user is then.
        m_began = nullptr;
        if (m_chosen || !home || !home->isVisible() || home->isMinimized()) return;
        if (place && place->window() == home) {
            if (place->isEnabled() && place->isVisible()) place->setFocus(Qt::OtherFocusReason);
            else m_taken[home].From = place;   // greyed still: it gets the focus as it comes back
        }
        // A window of another action (a modal one opened outside it) keeps the keyboard.
        if (!QApplication::activeModalWidget()) home->activateWindow();
    }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (!receiver->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(receiver);
        if (m_action && !m_chosen && ChosenOutsideTheAction(w, event)) m_chosen = true;
        // The place of the home window as the user pressed a key or a button there last, while
        // no action had its place kept.
        if (!m_action && g_home && UserEntry(event) && w->window() == g_home) m_began = g_home->focusWidget();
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
    // The place kept in the home window while an action runs.
    QPointer<QWidget> m_place;
    // The home window's place at the user's last key or click there outside an action.
    QPointer<QWidget> m_began;
    bool m_action = false;   // a place is kept
    bool m_chosen = false;   // the user took a place of their own meanwhile
};

QPointer<FocusBack> g_watcher;

} // namespace

namespace Ui {

void FocusComesBackWhenEnabled() {
    if (g_watcher || !qApp) return;
    g_watcher = new FocusBack(qApp);
    qApp->installEventFilter(g_watcher);
}

void FocusHomeIs(QWidget* window) { g_home = window; }

void KeepTheFocusPlace() {
    if (g_watcher) g_watcher->Keep();
}

void GiveTheFocusPlaceBack() {
    if (g_watcher) g_watcher->GiveBack();
}

} // namespace Ui
