#pragma once
// The window's one TRES data set, which only the TRES scan writes: the open file and the scan
// parameters the tree document reads, the flag that keeps tree clicks away from it while a run
// writes, the items the run adds to the tree, the 3-D view it feeds, and the mode's commands on
// the file. The TRES mode's folder implements it (TresSetDocument); the window keeps one for the
// whole program (the mode table makes it) and hands it to the mode as its role.
#include "VbArray.h"
#include <QString>
#include <QtGlobal>
#include <functional>

class QWidget;
class TresDataSet;
class Tool;

class TresDocument {
public:
    // What the document calls in the window besides its roles (ModeWindow). An unset function is
    // skipped (a band not known to be shown counts as hidden).
    struct Surroundings {
        std::function<void()> ClearAllPlots, FixYLog;
        std::function<void(qint32 style)> SetPlotsLineStyle;
        // The CURSOR panel's text for a point of the graph.
        std::function<QString(double x, double y)> CursorPanelText;
        std::function<void(qint32 hItem)> TreeItemRightClick;
        // A band of the bar is shown (tbTRES: the set's tools).
        std::function<bool(const QString& band)> BandVisible;
    };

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
    // The 3-D view while it is shown (an FTRES3D; null when it is not loaded), which the main
    // graph's zoom and Y scale follow.
    virtual QWidget* TRES3DWindow() = 0;
    // The TRES tree's view: sets (True) or prompt/decay pairs.
    virtual bool TRESSetMode() = 0;
    virtual void SetTRESSetMode(bool setMode) = 0;
    // The TRES file's commands: Open (an empty path asks for the file; the set view and the 3-D
    // view of what it holds), the slice dialog and the slices it asks for, every slice deleted
    // (once confirmed), the slices normalised to their peaks or not (the tool toggled), and the
    // tree's view toggled between sets and pairs (the tool toggled).
    virtual void TRES_LoadFile(const QString& path) = 0;
    virtual void TRES_SliceClicked() = 0;
    virtual void TRES_DeleteAllSlices() = 0;
    virtual void TRES_PeakNormClicked(Tool& tool) = 0;
    virtual void TRES_ViewAsPairsClicked(Tool& tool) = 0;
};
