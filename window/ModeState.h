#pragma once
// The present measurement mode's object and the window's side of what modes may use. The
// window makes the object from the mode table when New or a load chooses the mode; the object's
// row answers every question about the mode (window/runs/AFMain_ModeHost.h: no object, mode 0's row).
// Shared ownership keeps a mode alive while one of its own procedures runs, even when that
// procedure starts a new measurement.
#include <memory>

class Mode;
class ModeContext;
class MicroScanDocument;
class TresDocument;

struct ModeState {
    std::shared_ptr<Mode> CurrentModeObject;
    std::shared_ptr<ModeContext> ModeContextObject;
    // The mode table's generation the object was made in.
    int ModeObjectGeneration = -1;
    // The microscope scan document, kept for the whole program (its file outlives a mode change
    // that is cancelled).
    std::shared_ptr<MicroScanDocument> MicroScanDocumentObject;
    // The TRES document (its file, views and 3-D view), kept for the whole program; the mode
    // table makes it (window/runs/AFMain_Tres.h).
    std::shared_ptr<TresDocument> TresDocumentObject;
};
