#pragma once
// What the new-measurement chooser reads from the window's instrument objects.
#include "NewMeasurementRule.h"

class AFMain;

// Every source is filled, with the absent object where the window holds none (not configured,
// not initialised, or not part of this build), so the chooser offers what the objects report
// and nothing else.
NewMeasurementRule::Surroundings ChooserSurroundings(const AFMain& w);
