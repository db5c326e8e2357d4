#pragma once
// One entry of the new-measurement chooser as the mode it builds describes it. Each mode's row
// of the mode table holds its entries (runs/modes/ModeTable.cpp); the chooser's rule
// (NewMeasurementRule) says only which configurations offer which entry, by its key.
#include <QtGlobal>

struct ModeChoice {
    // What the chooser lists and returns, and the New command compares (exactly, letter case
    // included).
    const char* Caption = "";
    // The entry's key, by which the rule offers it and a highlight finds it.
    const char* Key = "";
    // The picture the entry shows (a key of the chooser's icons).
    const char* Icon = "";
    // The kind as the chooser's log lines name it ("added ... measurement").
    const char* Kind = "";
    // The text shown while the entry is highlighted; empty: none.
    const char* Description = "";
    // The microscope's mapping kind (Settings\Microscope MappingMode) that choosing the entry
    // stores: 0 point by point, 3 the row scan (FLIM); -1: the entry stores none.
    qint8 MappingMode = -1;
};
