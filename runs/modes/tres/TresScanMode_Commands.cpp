#include "ModeContext.h"
#include "TresDataSet.h"
#include "TresScanMode.h"

std::vector<ModeRow::Command> TresScanMode::BarCommands() {
    return {
        {"TRESSlice", [](ModeContext& c, Tool&) { c.Tres().TRES_SliceClicked(); }},
        {"TRESDeleteSlices", [](ModeContext& c, Tool&) { c.Tres().TRES_DeleteAllSlices(); }},
        {"TRESPeakNorm", [](ModeContext& c, Tool& tool) { c.Tres().TRES_PeakNormClicked(tool); }},
        {"TRESViewAsPairs", [](ModeContext& c, Tool& tool) { c.Tres().TRES_ViewAsPairsClicked(tool); }},
    };
}

void TresScanMode::OpenFile(ModeContext& context) { context.Tres().TRES_LoadFile(QString()); }

// The curves are read from the file as they are shown: the reversed curves were written back
// into it, and the views show them once the file is read again. Without a set there is nothing
// to read again, and no file to ask for.
void TresScanMode::ReadFileAgain(ModeContext& context) {
    TresDocument& tres = context.Tres();
    const QString open = tres.TresFile().sTRESFilename;
    if (open.isEmpty()) return;
    tres.TRES_LoadFile(open);
}
