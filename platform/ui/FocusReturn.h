#pragma once
// The focus comes back to where the user left it. A field or tree that has the focus when it
// is disabled (a run greys the trees) hands it to the next Tab stop Qt finds, or to none; when
// it is enabled again and the focus is still where that put it (a box or a progress window
// shown meanwhile and gone again gives it back there too), the focus returns to it. A place
// the user chose meanwhile (by Tab, a click or a letter) keeps the focus.
namespace Ui {

// Makes the rule hold in this application (once; again for an application made again).
void FocusComesBackWhenEnabled();

} // namespace Ui
