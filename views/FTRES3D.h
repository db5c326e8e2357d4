#pragma once
// The TRES 3-D view, captioned "TRES Progress": a modeless window showing a TRES data set as a
// surface of counts over channel and emission wavelength. It grows by one wavelength column per
// decay while a scan runs, shows a loaded file the same way, and follows the main graph's
// channel range and its logarithmic counts. The data model (columns, label rule, range
// correction, max-pooled block) is Tres3DModel; this class draws it with Qt DataVisualization.
// Mouse: drag rotates, Shift+drag moves the graph within its frame, Alt+drag zooms. The keys
// stay with the window itself: the graph is a window of its own inside it, which would keep
// them from the window's Escape and from the key that ends a scan.
#include "Tres3DModel.h"
#include <QWidget>
#include <functional>

class QFrame;
class QKeyEvent;
class QLabel;
class QSlider;
class QTimer;
class Q3DSurface;
class QSurface3DSeries;
class QSurfaceDataItem;

class FTRES3D : public QWidget {
    Q_OBJECT
public:
    // What the view asks of the window around it.
    struct Surroundings {
        std::function<double()> GraphXMin, GraphXMax;   // the main graph's channel range
        std::function<bool()> GraphYLog;                // the main graph's Y axis is logarithmic
        std::function<bool()> FileOpen;                 // the window holds a TRES file name
        std::function<qint32()> DecaysInFile;           // elements of the open file's Decays
        std::function<qint32()> DataSize;               // the channels a decay of the set holds
    };

    explicit FTRES3D(Surroundings surroundings, QWidget* owner = nullptr);
    ~FTRES3D() override;

    // Prepares the axes for a scan (wavelengths iStart..iStop by iInc, channels iXMin..ixMax)
    // and drops the stored data.
    void Init(qint16 iStart, qint16 iStop, qint16 iInc, qint16 iXMin, qint16 ixMax);
    // Appends one decay as the next wavelength column and redraws at the main graph's X range.
    void PlotData(VbArray<float> aData, qint32 ElementCount);
    // Redraws for that channel range (corrected first) and that many columns (-1: the file's).
    void ZoomTo(qint32 iMinChan, qint32 iMaxChan, qint32 ElementCount);
    bool IsZLog() const { return m_zLog; }
    void SetIsZLog(bool fIsZLog);
    static bool ArrayEmpty(const VbArray<float>& a) { return !a.IsDimensioned(); }
    // True once the window was closed from its close box.
    bool Cancel() const { return m_cancel; }
    // Hides the window and drops the set it shows, keeping the window (its OpenGL surface is
    // costly to make) and the blocks that held the set's counts to show the next set; Reopen
    // shows it again for that set.
    void Release();
    void Reopen();
    // Readies the window, made ahead of its first set while the program waits for the user:
    // the blocks for a large set's counts are mapped and have pages put under them (on a
    // thread of their own), and a first small surface is drawn offscreen, which has the
    // software renderer of a display without a graphics driver compile what it draws with
    // (a fifth of the first Open of a large set otherwise). Once: the next calls do nothing.
    void Prepare();
    // How many times the window drew offscreen to ready itself (work done, for checks).
    qint64 OffscreenDrawings() const { return m_offscreenDrawings; }

    const Tres3DModel& Model() const { return m_model; }
    // The block drawn last (Rows 0 before anything was drawn). PlotData and ZoomTo bring it up
    // to date at once; the surface is built from it when control returns to the event loop, so
    // a burst of decays (a file being opened) builds the surface once, as the main graph
    // coalesces its redraws.
    const Tres3DModel::Block& Drawn() const { return m_drawn; }
    // Puts a block on the surface now (no file check: the model's cut as it is).
    void Draw(const Tres3DModel::Block& block);
    // Builds the surface now when a block waits for it; true when one did.
    bool DrawPending();
    // How many times the surface was built (work done, for checks).
    qint64 SurfaceBuilds() const { return m_surfaceBuilds; }
    // The surface's floor spans about half the window's width and height on screen (each axis
    // runs aslant in the isometric view), so a vertex every kPixelsPerVertex pixels of the
    // window still gives each pixel of the floor one; more only cost the software renderer.
    static constexpr qint32 kPixelsPerVertex = 2;
    // The most wavelength columns the surface gets: one every kPixelsPerVertex pixels of the
    // window's width, never more than the rows a block may have (more decays are max-pooled
    // into these).
    qint32 MaxColumns() const;
    // The most channel rows: one every kPixelsPerVertex pixels of the window's height, never
    // more than kMaxRows.
    qint32 MaxRows() const;
    // The most wavelength marks the axis gets: one every kPixelsPerMark pixels of the width.
    qint32 MaxMarks() const;
    static constexpr qint32 kPixelsPerMark = 8;
    // The wavelength marks the axis draws (positions 0 to the model's Steps()).
    const std::vector<qint32>& DrawnMarks() const { return m_drawnMarks; }
    // The embedded 3-D graph (a window of its own, which takes the mouse); null without OpenGL.
    Q3DSurface* Graph() const { return cwg3D; }

protected:
    void closeEvent(QCloseEvent* e) override;
    // Escape closes the window as its close box does (while a scan runs, the key that ends a
    // run has it first: RunStopKey).
    void keyPressEvent(QKeyEvent* e) override;

private:
    void ApplyWavelengthAxis();
    void BuildSurface();
    void ApplyCountsAxis(float maximum);

    Surroundings m_s;
    Tres3DModel m_model;
    Tres3DModel::Block m_drawn;
    std::vector<qint32> m_drawnMarks;
    QTimer* m_surfaceTimer = nullptr;   // single shot: the surface waits for m_drawn
    qint64 m_surfaceBuilds = 0;
    qint64 m_offscreenDrawings = 0;
    bool m_prepared = false;
    bool m_zLog = false;
    bool m_cancel = false;
    QLabel* m_hint = nullptr;
    QFrame* pic3d = nullptr;
    QWidget* m_container = nullptr;
    Q3DSurface* cwg3D = nullptr;
    QSurface3DSeries* m_series = nullptr;
    QList<QList<QSurfaceDataItem>*>* m_surfaceRows = nullptr;   // the proxy's rows, owned by it
    QSlider* Slider1 = nullptr;
};
