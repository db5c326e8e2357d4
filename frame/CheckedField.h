#pragma once
// A typed numeric field that answers the number check (NumberEntry) for itself: the form's
// commit (NumberEntry::CommitFields) finds every such field among its children and asks each.
//
// A button acts on what the fields of its window show, however it is pressed. A mouse click
// on a button that takes the focus leaves the field first, and Enter in the field takes its
// text before the form's default button sees the key; a mnemonic (Alt+S), a menu or window
// shortcut, and a click on a button that takes no focus (a tool button) reach the button while
// the field still has the focus. For those, every checked field makes sure by its mere
// existence that the one with the focus takes its text as leaving it would (TakeAsLeaving)
// before the button or action sees the event. A text that does not pass stays in the field,
// marked refused, and the commit the button's handler runs tells it.

class CheckedField {
public:
    CheckedField();
    virtual ~CheckedField() = default;
    // Takes what is typed when it passes the check and answers true. Otherwise shows the
    // refusal, keeps the typed text selected in the field and answers false.
    virtual bool CommitTyped() = 0;
    // What leaving the field does: a typed text that passes the check is taken; one that does
    // not stays, marked refused, without a message.
    virtual void TakeAsLeaving() = 0;
};
