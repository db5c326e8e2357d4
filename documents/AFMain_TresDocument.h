#pragma once
// The TRES document in the measurement tree: the data set of the open TRES file shown as two
// sets (PROMPTS, DECAYS) or as prompt/decay pairs per wavelength, with the time slices under
// SLICES. Prompt and decay items hold no curves: a click reads them from the file. Slices are
// cut from the decays into the same file and keep their tables (intensity over wavelength) in
// their items. Also the 3-D view the loader and the run feed.
#include "VbArray.h"
#include <QString>
#include <QtGlobal>

class AFMain;
class FTRES3D;
class Tool;

// Loads a TRES file (an empty path asks for one), builds the set view and shows the 3-D view.
void TRES_LoadFile(AFMain& w, const QString& path);
void TRES_BuildTreeSetMode(AFMain& w);
void TRES_BuildTreePairMode(AFMain& w);
// The slice items of the file's Slices storage, under SLICES.
void TRES_AddSliceItems(AFMain& w);
// The tree click of the TRES document (the WIZARD node is the run's, not handled here).
void HandleTRESClick(AFMain& w, qint32 h, bool rightButton);
// The TRESSlice command: the slice dialog, then the slices it asks for.
void TRES_SliceClicked(AFMain& w);
// One slice of channels a..b: its streams in the file and its node; the node's handle, 0 when
// the slice has no peak.
qint32 TRES_Slice(AFMain& w, qint16 a, qint16 b);
void TRES_DeleteAllSlices(AFMain& w);
// The TRESPeakNorm command: the slices drawn normalised to their peaks or not (the tool
// toggled; the Y scale given back after); the TRESViewAsPairs command: the tree's view
// toggled between sets and pairs.
void TRES_PeakNormClicked(AFMain& w, Tool& tool);
void TRES_ViewAsPairsClicked(AFMain& w, Tool& tool);
void TRES_PlotSlices(AFMain& w, qint32 h);
void TRES_PlotSet(AFMain& w, qint32 h);
void TRES_PlotPair(AFMain& w, qint32 h);
void TRES_ShowActive(AFMain& w, qint32 h, const VbArray<float>& curve);
// The run's items: PROMPT n (selected) and DECAY n (not selected); their handles.
qint32 TRES_AddPromptItem(AFMain& w, qint32 n);
qint32 TRES_AddDecayItem(AFMain& w, qint32 n, qint16 wavelength);
// ItemType and PlotIndex of a node's item; -1 when it has none.
qint32 ItemTypeOf(AFMain& w, qint32 h);
qint16 PlotIndexOf(AFMain& w, qint32 h);

// The 3-D view: shown (made when missing) and set up for a scan at the graph's channel range;
// fed one decay; closed and released.
FTRES3D* TRES3DView(AFMain& w);
// Makes the 3-D view ahead of its first use, hidden, once the program is next idle.
void TRES3DPrepare(AFMain& w);
void TRES3DInit(AFMain& w, qint16 start, qint16 stop, qint16 inc);
void TRES3DPlotData(AFMain& w, const VbArray<float>& decay, qint32 elementCount);
void UnloadTRES3D(AFMain& w);
