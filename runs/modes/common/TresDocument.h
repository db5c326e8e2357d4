#pragma once
// The window's one TRES data set, which only the TRES scan writes: the open file and the scan
// parameters the tree document reads, the flag that keeps tree clicks away from it while a run
// writes, the items the run adds to the tree, and the 3-D view it feeds.
#include "VbArray.h"
#include <QtGlobal>

class TresDataSet;

class TresDocument {
public:
    virtual ~TresDocument() = default;

    virtual TresDataSet& TresFile() = 0;
    virtual void SetTRESScanRunning(bool running) = 0;
    // The TRES tree document: the items the run adds as it acquires (PROMPT n is selected,
    // DECAY n is not; their handles), the set view it ends in, and the click on every node of
    // the document but the WIZARD node (which the mode answers itself).
    virtual qint32 TRES_AddPromptItem(qint32 n) = 0;
    virtual qint32 TRES_AddDecayItem(qint32 n, qint16 wavelength) = 0;
    virtual void TRES_BuildTreeSetMode() = 0;
    virtual void HandleTRESClick(qint32 hItem, bool rightButton) = 0;
    // The TRES 3-D view the run feeds: shown and set up for the scan's wavelengths at the main
    // graph's channel range; one decay appended (elementCount -1: as many as the file holds);
    // closed (a first scan step that was aborted).
    virtual void TRES3DInit(qint16 start, qint16 stop, qint16 inc) = 0;
    virtual void TRES3DPlotData(const VbArray<float>& decay, qint32 elementCount) = 0;
    virtual void UnloadTRES3D() = 0;
    // The 3-D view made ahead of its first use (hidden), when the program is next idle.
    virtual void PrepareTRES3D() = 0;
    // The TRES tree's view: sets (True) or prompt/decay pairs.
    virtual bool TRESSetMode() = 0;
    virtual void SetTRESSetMode(bool setMode) = 0;
};
