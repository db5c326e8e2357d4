#pragma once
// The focus comes back to where the user left it. A field or tree that has the focus when it
// is disabled (a run greys the trees) hands it to the next Tab stop Qt finds, or to none; when
// it is enabled again, the focus returns to it, wherever Qt moved it on meanwhile (a page
// hidden, a box or a progress window shown and gone again). A place the user chose meanwhile
// in that window (by Tab, a click or a letter) keeps the focus.
namespace Ui {

// Makes the rule hold in this application (once; again for an application made again).
void FocusComesBackWhenEnabled();

} // namespace Ui
