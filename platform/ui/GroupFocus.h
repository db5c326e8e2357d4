#pragma once
// Tab into a group of options lands on the option that is chosen, never on another one where
// Space would change the setting. A group is what Qt's arrow keys move in: the buttons of one
// exclusive button group, or the auto-exclusive buttons (radio buttons) of one parent. Once
// in, Tab and Backtab leave the group, and the arrows move the choice within it.
//
// The rule holds for every window of the application once it is made: the application watches
// the focus Tab and Backtab give, and the first focus of a window as it opens, and one that
// lands on an option not chosen, of a group that has a chosen option, goes on to that option.
class QAbstractButton;

namespace Ui {

// Makes the rule hold in this application (once; again for an application made again).
void TabIntoGroupsAtTheirChoice();

// The option Tab into `button`'s group lands on: the group's chosen option where one is shown
// and enabled, otherwise `button` itself.
QAbstractButton* TabLandingOf(QAbstractButton* button);

} // namespace Ui
