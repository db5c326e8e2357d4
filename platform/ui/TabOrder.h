#pragma once
// Tab order from a window's layouts: the fields are visited in the order the layouts hold them
// (a row's items left to right, a grid's and a form's rows top to bottom), each box's own fields
// where the box stands. For windows whose widgets are made in another order than they are shown.
class QWidget;

namespace Ui {
void TabInLayoutOrder(QWidget* window);

// Makes `window` open with the focus on its first control in Tab order, where a user starts: a
// field takes what is typed at once, a button takes Return or Space. Never on a tab bar (the
// first field of the page shown instead), and never on the default button below, where Qt puts
// a dialog's focus when its first control is a push button. Called before the window shows.
void OpenOnFirstControl(QWidget& window);
}
