#pragma once
// The keys of every window of the application, as a desktop user expects them, whatever each
// window was built to do:
// - a field (a spin box, a line edit, an editable list) that takes the focus other than by a
//   click of the mouse (as its window opens or comes back to the front, by Tab, by a letter, or
//   when a box that refused its text gives the focus back) has its whole text selected, so that
//   what is typed replaces what it showed; a click still places the caret where it points;
// - Return or Enter on a focused push button presses that button, once however long the key is
//   held; in a field they go on to the window's default button as before;
// - a key acts in the window it was pressed in: its release, or its repeat while held, that
//   reaches another window (one the press opened or closed, a box that came up meanwhile) is
//   not delivered there;
// - Tab into a group of options lands on its chosen option (GroupFocus), so Space there
//   changes nothing.
// Installed once on the application (both programs do it as they start).
namespace Ui {
void UseDesktopKeys();

// Installs `filter` on the application as one that reads keys after these rules, whether they
// were installed before it or are installed later (Qt asks the filter installed last first): a
// held key's repeat reaches it marked as a repeat, and a key it takes (the run's Esc) is known
// to the rules as pressed in the window it was pressed in, so its repeats act nowhere else.
// It is removed as any filter is (QObject::removeEventFilter).
void ListenToKeys(QObject* filter);
}
