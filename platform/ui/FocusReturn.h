#pragma once
// The focus comes back to where the user left it. A field or tree that has the focus when it
// is disabled (a run greys the trees) hands it to the next Tab stop Qt finds, or to none; when
// it is enabled again, the focus returns to it, wherever Qt moved it on meanwhile (a page
// hidden, a box or a progress window shown and gone again). A place the user chose meanwhile
// in that window (by Tab, a click or a letter) keeps the focus.
class QWidget;

namespace Ui {

// Makes the rule hold in this application (once; again for an application made again).
void FocusComesBackWhenEnabled();

// The same for an action that takes the user through other windows (a run started from a
// wizard, an instrument window): the window the user works in between actions (the main
// window) keeps its focus place as such an action begins, and once the action is over, its
// last box answered, that window is the active one again with the focus on that place (the
// tree the run began in, the node whose window it was), where the user chose no other place
// meanwhile in a window that is no dialog. A place greyed by then gets the focus as it is
// enabled again. Nothing happens before the rule above is installed or a home window named.
void FocusHomeIs(QWidget* window);
// The action begins: the home window's place is kept, unless one is kept already (an action
// that begins several runs comes back to where its first began). The place is the one the user
// had there at their last key or click in that window, the one that began the action: not
// where the focus went since (a wizard that closed, a tree its set-up greyed).
void KeepTheFocusPlace();
// The action is over: the home window is activated and the place kept has the focus again.
void GiveTheFocusPlaceBack();

} // namespace Ui
