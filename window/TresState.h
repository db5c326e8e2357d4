#pragma once
// The TRES measurement's window state: the open TRES data-set file with its scan parameters
// (documents/TresDataSet; the window makes it at its first use, TresFileOf), shared by the run,
// the tree document and the window's commands; the run's flag that keeps tree clicks away
// from the file while the run writes into it; the tree's view; and the 3-D view when shown (kept hidden between loads).
#include <QPointer>
#include <QWidget>
#include <memory>

class TresDataSet;

struct TresState {
    std::shared_ptr<TresDataSet> TRESFile;
    bool fTRESScanRunning = false;
    bool fTRESSetMode = true;          // the tree shows the sets (False: the pairs)
    QPointer<QWidget> frmTRES3D;       // the TRES 3-D view (FTRES3D), null when not loaded
    // An unloaded 3-D view, hidden and empty, shown again by the next load rather than made anew
    // (its OpenGL surface takes a good part of a second to make).
    QPointer<QWidget> TRES3DKept;
    // The graph's channel range when slices (over wavelength) took its place, given back when
    // a prompt or decay is drawn again; max <= min: none kept.
    double TRESChannelXMin = 0, TRESChannelXMax = 0;
    // The Y scale before the slices were normalised to their peaks, given back after.
    bool fTRESYLogBeforeNorm = false;
};
