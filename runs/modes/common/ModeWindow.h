#pragma once
// What every measurement mode is given of the main window: the tree document, the bar and
// panels, and the card run. All sixteen modes use all three (each reads its tree, sets its tools
// and panels and drives a card or the counters), so the base class holds them together; a
// helper that needs only one role takes only that one. The documents only some modes use are
// roles of their own, handed to those modes alone: TresDocument and MicroscopeDocument.
#include "BarAndPanels.h"
#include "CardRun.h"
#include "TreeDocument.h"

class ModeWindow : public TreeDocument, public BarAndPanels, public CardRun {};
