#pragma once
// Tab order from a window's layouts: the fields are visited in the order the layouts hold them
// (a row's items left to right, a grid's and a form's rows top to bottom), each box's own fields
// where the box stands. For windows whose widgets are made in another order than they are shown.
class QWidget;

namespace Ui {
void TabInLayoutOrder(QWidget* window);
}
