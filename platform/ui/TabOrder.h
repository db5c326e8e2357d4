#pragma once
// Tab order from a window's layouts: the fields are visited in the order the layouts hold them
// (a row's items left to right, a grid's and a form's rows top to bottom), each box's own fields
// where the box stands. For windows whose widgets are made in another order than they are shown.
class QWidget;

namespace Ui {
void TabInLayoutOrder(QWidget* window);

// Makes `window` open with the focus on its first control in Tab order that takes a value,
// where a user starts: a field to type into, a list, an option (the chosen one of its group) or
// a check box. Passed over are a tab bar (the page shown is what counts), a read-only field such
// as a counter, and a button that acts; a window of buttons alone opens on its first one, never
// on the default button below, where Qt puts a dialog's focus when its first control is a push
// button. The focus mark is shown, as after a Tab, so the user sees where a key goes.
// Called once as the window is made, before it shows: the focus is placed each time the window
// shows, before it is on the screen, by what it shows then (a hidden page's fields and a greyed
// field are passed over).
void OpenOnFirstControl(QWidget& window);

// Gives the focus to the first control of `area` (a window, or a page of one) by the same
// choice, at once.
void FocusFirstControl(QWidget& area);
}
