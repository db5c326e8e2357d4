#pragma once
// A temperature controller as the window reads it, without a port: it starts from the absent
// controller's answers and answers from public fields the test sets (initialised, the reading's
// text, polled, the target and whether reaching it raises the target event).
#include "ITempControl.h"

class FakeTempControl : public AbsentTempControl {
public:
    bool InitOK() const override { return Initialised; }
    QString CurrentTempStr() const override { return ReadingText; }
    bool PollEnabled() const override { return Polled; }
    float TargetTemp() const override { return Target; }
    bool RaiseTargetEvent() const override { return RaiseTarget; }

    bool Initialised = false, Polled = false, RaiseTarget = false;
    QString ReadingText;
    float Target = 0.0f;
};
