#pragma once
// The window's TRES document as the TRES mode's folder makes it, for the tests that reach its
// views, slices and 3-D view directly.
#include "AFMain_Tres.h"
#include "TresSetDocument.h"

inline TresSetDocument& WindowTresSet(AFMain& w) { return static_cast<TresSetDocument&>(WindowTres(w)); }
