#include "GroupFocus.h"
#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QFocusEvent>
#include <QPointer>

namespace {

// The buttons the arrows move between with `button`: its exclusive group's, or its parent's
// auto-exclusive ones (Qt's own grouping); empty for a button of no such group.
QList<QAbstractButton*> GroupOf(QAbstractButton* button) {
    if (QButtonGroup* group = button->group()) return group->exclusive() ? group->buttons() : QList<QAbstractButton*>{};
    if (!button->autoExclusive() || !button->parentWidget()) return {};
    QList<QAbstractButton*> members;
    for (QAbstractButton* b : button->parentWidget()->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly))
        if (b->autoExclusive() && !b->group()) members << b;
    return members;
}

class TabLandsOnTheChoice : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (event->type() != QEvent::FocusIn) return false;
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // Tab, Backtab, and the first focus of a window that opens or comes back (Qt gives it
        // to the first Tab stop): the user did not choose that option.
        if (reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason && reason != Qt::ActiveWindowFocusReason) return false;
        auto* button = qobject_cast<QAbstractButton*>(receiver);
        if (!button || !button->isCheckable() || button->isChecked()) return false;
        QAbstractButton* chosen = Ui::TabLandingOf(button);
        if (chosen == button) return false;
        // The option passed over is only gone through: the chosen one takes the focus as Tab
        // would have given it, and the group's other options are no Tab stops from now on (as
        // the arrows leave them), so the next Tab leaves the group.
        for (QAbstractButton* b : GroupOf(button))
            if (b != chosen && b->isCheckable()) b->setFocusPolicy(Qt::FocusPolicy(b->focusPolicy() & ~Qt::TabFocus));
        chosen->setFocusPolicy(Qt::FocusPolicy(chosen->focusPolicy() | Qt::TabFocus));
        chosen->setFocus(reason);
        return true;
    }
};

} // namespace

namespace Ui {

QAbstractButton* TabLandingOf(QAbstractButton* button) {
    if (!button || !button->isCheckable() || button->isChecked()) return button;
    for (QAbstractButton* b : GroupOf(button))
        if (b != button && b->isChecked() && b->isVisible() && b->isEnabled() && b->window() == button->window()) return b;
    return button;
}

void TabIntoGroupsAtTheirChoice() {
    static QPointer<QObject> watcher;
    if (watcher || !qApp) return;
    watcher = new TabLandsOnTheChoice(qApp);
    qApp->installEventFilter(watcher);
}

} // namespace Ui
