#pragma once
// The TRES set's 3-D view (FTRES3D): made once, hidden, when the mode is up, shown and filled
// by each Open and scan, and kept hidden between sets rather than made anew (its OpenGL surface
// takes a good part of a second to make).
#include "VbArray.h"
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QtGlobal>

class FTRES3D;
class ModeWindow;
class TresDataSet;

class TresSet3DView {
public:
    TresSet3DView(ModeWindow& window, TresDataSet& file);

    // The view shown (made, or the kept one shown again, when missing).
    FTRES3D* TRES3DView();
    // Shown and set up for the scan's wavelengths at the main graph's channel range.
    void TRES3DInit(qint16 start, qint16 stop, qint16 inc);
    // One decay appended (elementCount -1: as many as the file holds), when the view is shown.
    void TRES3DPlotData(const VbArray<float>& decay, qint32 elementCount);
    // Put away: kept hidden and empty for the next set.
    void UnloadTRES3D();
    // Made ahead of its first use (hidden), when the program is next idle.
    void PrepareTRES3D();
    // The shown view (null when none) and the one kept hidden between loads (null: none).
    QWidget* TRES3DWindow() const { return m_view3D.data(); }
    QWidget* TRES3DKeptWindow() const { return m_kept3D.data(); }

private:
    FTRES3D* MakeTRES3D();

    ModeWindow& m_c;
    TresDataSet& m_file;
    QPointer<QWidget> m_view3D;          // the 3-D view (FTRES3D), null when not loaded
    // An unloaded 3-D view, hidden and empty, shown again by the next load rather than made anew.
    QPointer<QWidget> m_kept3D;
    // The receiver of the idle-time preparation of the 3-D view: a pending one goes with it.
    QObject m_idle;
};
