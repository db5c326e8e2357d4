#pragma once
// The main graph over QCustomPlot: the IGraph contract (numbered plots, axes, cursors that
// settle on points, value pairs), the mouse track modes (cursor, pan, rectangle zoom in X, Y
// or both), the arrow keys as codes 37-40, and coalesced drawing: changes only mark the graph
// dirty, and a timer redraws it at most once per frame interval (33 ms unless set).
// The plot named "Active", the cursors and the value pairs live on a layer of their own with
// its own buffer: while only they change (a card rewriting Active every millisecond), a redraw
// repaints that layer and leaves the background traces, grid and axes as they were. A
// background trace rewritten again within a quarter of a second (the current item's own trace
// during a run) moves to a second such layer beneath, and back once it has been quiet for two
// seconds.
// The mouse wheel does nothing: every change of the axes comes from a gesture whose mouse-up
// the main window follows with its panels.
#include "IGraph.h"
#include <qcustomplot.h>
#include <QPoint>
#include <QTimer>
#include <memory>
#include <vector>

class CGraphAxis;
class CGraphCursor;
class CGraphPlot;
class QRubberBand;

class CGraph : public QCustomPlot, public IGraph {
    Q_OBJECT
public:
    explicit CGraph(QWidget* parent = nullptr);
    ~CGraph() override;

    IGraphPlot& AddPlot() override;
    int PlotCount() const override { return static_cast<int>(m_plots.size()); }
    void RemoveAllPlots() override;
    IGraphPlot& Plot(int index) override;
    IGraphPlot& Plot(const QString& name) override;
    bool HasPlot(const QString& name) const override { return FindPlot(name) != nullptr; }

    IGraphCursor& AddCursor() override;
    int CursorCount() const override { return static_cast<int>(m_cursors.size()); }
    void RemoveAllCursors() override;
    IGraphCursor& Cursor(int index) override;
    IGraphCursor& Cursor(const QString& name) override;

    IGraphAxis& XAxis() override;
    IGraphAxis& YAxis() override;

    int TrackMode() const override { return m_trackMode; }
    void SetTrackMode(int mode) override;

    quint32 PlotAreaColor() const override { return m_plotAreaColour; }
    void SetPlotAreaColor(quint32 colour) override;
    quint32 BackgroundColor() const override { return m_backgroundColour; }
    void SetBackgroundColor(quint32 colour) override;
    quint32 PlotTemplateColor() const override { return m_templateColour; }
    void SetPlotTemplateColor(quint32 colour) override { m_templateColour = colour; }

    // Hiding suspends drawing but keeps the widget in place, so the window's layout does not
    // jump around bulk changes; showing it again draws once.
    bool Visible() const override { return !m_hidden; }
    void SetVisible(bool visible) override;
    void SetFocus() override;
    void SetListener(IGraphListener* listener) override { m_listener = listener; }
    void Refresh() override { MarkDirty(); }

    // Drawing.
    void SetMinReplotIntervalMs(int ms) { m_minIntervalMs = ms; }
    int MinReplotIntervalMs() const { return m_minIntervalMs; }
    // The timer's work: redraws when something changed and the interval since the last redraw
    // has passed (by Clock::Current()), otherwise waits for the rest of the interval.
    void ReplotIfDue();
    // Redraws now, dirty or not (screenshots, benchmarks, tests that read pixels).
    void ReplotNow();
    bool ReplotPending() const { return m_dirty; }
    qint64 ReplotCount() const { return m_replotCount; }
    qint64 FullReplotCount() const { return m_fullReplotCount; }  // of those, the whole graph

    // Between values and widget pixels, through the axes as they stand (log axes included).
    double ValueToPixelX(double x) const;
    double ValueToPixelY(double y) const;
    double PixelToValueX(double px) const;
    double PixelToValueY(double py) const;

    // For the parts of the graph.
    // liveOnly: only what the live layer draws has changed.
    void MarkDirty(bool liveOnly = false);
    void PlotRenamed(CGraphPlot& plot);
    CGraphAxis& AxisImpl(bool y) const { return y ? *m_y : *m_x; }
    CGraphPlot& PlotImpl(int index) const;
    void PlotDataChanged(CGraphPlot& plot);
    void AxisScaleChanged(CGraphAxis& axis);
    bool DataRange(const CGraphAxis& axis, double& lo, double& hi) const;
    QCPLayer* LiveLayer() const { return m_live; }
    QCPLayer* HotLayer() const { return m_hot; }
    QColor MarkerColour() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // The graph is a Tab stop (its arrows step the cursor): with the focus it shows a frame.
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    CGraphPlot* FindPlot(const QString& name) const;
    void DoReplot();
    void ApplyColours();
    void MoveCursorTo(const QPoint& pixel);
    void PanTo(const QPoint& pixel);
    void FinishZoom(const QPoint& pixel);
    static int ButtonCode(Qt::MouseButton button);
    static int ShiftCode(Qt::KeyboardModifiers modifiers);
    static int KeyCode(int qtKey);

    std::vector<std::unique_ptr<CGraphPlot>> m_plots;
    std::vector<std::unique_ptr<CGraphCursor>> m_cursors;
    std::unique_ptr<CGraphAxis> m_x;
    std::unique_ptr<CGraphAxis> m_y;
    mutable CGraphPlot* m_lastFound = nullptr;  // the plot FindPlot found last
    QCPLayer* m_live = nullptr;
    QCPLayer* m_hot = nullptr;
    IGraphListener* m_listener = nullptr;

    int m_trackMode = GraphTrack::Cursor;
    quint32 m_plotAreaColour = 0;
    quint32 m_backgroundColour = 0xF0F0F0;
    quint32 m_templateColour = 12632256;
    bool m_hidden = false;

    // Coalesced drawing.
    QTimer m_replotTimer;
    bool m_dirty = true;       // something to draw
    bool m_fullDirty = true;   // ... outside the live layer
    bool m_replotted = false;
    qint64 m_lastReplotMs = 0;
    int m_minIntervalMs = 33;
    qint64 m_replotCount = 0;
    qint64 m_fullReplotCount = 0;
    bool m_logXPushed = false;
    bool m_logYPushed = false;

    // The gesture under way.
    enum class Drag { None, Cursor, Pan, Zoom };
    Drag m_drag = Drag::None;
    QPoint m_dragStart;
    QCPRange m_panStartX, m_panStartY;
    QRubberBand* m_band = nullptr;
};
