#pragma once
// Everything the main window offers the measurement modes, as the window (and the tests'
// recording fake) implement it in one class: the roles every mode is given (ModeWindow: the tree
// document, the bar and panels, the card run) and the two documents only their own modes are
// given (the TRES document, which the window keeps as an object of its own and hands out as it
// is, and MicroscopeDocument). The mode table hands each mode its roles from this; a mode
// reaches nothing of the window but its roles.
#include "MicroscopeDocument.h"
#include "ModeWindow.h"
#include "TresDocument.h"

class ModeContext : public ModeWindow, public MicroscopeDocument {
public:
    // The window's one TRES document (its set in the tree, its views and its commands).
    virtual TresDocument& Tres() = 0;
};
