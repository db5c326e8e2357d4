#pragma once
// A typed numeric field that answers the number check (NumberEntry) for itself: the form's
// commit (NumberEntry::CommitFields) finds every such field among its children and asks each.

class CheckedField {
public:
    virtual ~CheckedField() = default;
    // Takes what is typed when it passes the check and answers true. Otherwise shows the
    // refusal, keeps the typed text selected in the field and answers false.
    virtual bool CommitTyped() = 0;
};
