#include "CGraph.h"
#include "CGraphAxis.h"
#include "CGraphCursor.h"
#include "CGraphPlot.h"
#include "Clock.h"
#include "GraphStyle.h"
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QMouseEvent>
#include <QRubberBand>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace {
[[noreturn]] void NoSuchItem(const char* source) {
    throw AppError(VbErr::SubscriptOutOfRange, QString::fromLatin1(source), QStringLiteral("Subscript out of range"));
}
} // namespace

CGraph::CGraph(QWidget* parent) : QCustomPlot(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setInteractions(QCP::Interactions());
    setNoAntialiasingOnDrag(true);
    setPlottingHint(QCP::phFastPolylines, true);
    setAntialiasedElements(QCP::aeNone);
    setNotAntialiasedElements(QCP::aeAll);
    // The graph has no legend: without entries the hidden legend costs its layout nothing on
    // each redraw (with one it measures every plot's name).
    setAutoAddPlottableToLegend(false);
    legend->setVisible(false);
    addLayer(QStringLiteral("hot"), layer(QStringLiteral("main")), QCustomPlot::limAbove);
    addLayer(QStringLiteral("live"), layer(QStringLiteral("hot")), QCustomPlot::limAbove);
    m_hot = layer(QStringLiteral("hot"));
    m_live = layer(QStringLiteral("live"));
    m_hot->setMode(QCPLayer::lmBuffered);
    m_live->setMode(QCPLayer::lmBuffered);

    m_x = std::make_unique<CGraphAxis>(*this, xAxis, QStringLiteral("X"));
    m_y = std::make_unique<CGraphAxis>(*this, yAxis, QStringLiteral("Y"));
    xAxis->setRange(1.0, 1024.0);
    yAxis->setRange(0.0, 1000.0);
    for (QCPAxis* axis : {xAxis, yAxis}) {
        axis->setTickLength(0, 5);
        axis->setSubTickLength(0, 3);
        axis->grid()->setVisible(true);
    }
    yAxis->grid()->setSubGridVisible(true);
    axisRect()->setupFullAxesBox(false);  // a frame on the top and right as well, no labels there
    for (QCPAxis* axis : {xAxis2, yAxis2}) {
        axis->setTickLabels(false);
        axis->setTicks(false);
    }
    ApplyColours();

    m_replotTimer.setSingleShot(true);
    connect(&m_replotTimer, &QTimer::timeout, this, [this] { ReplotIfDue(); });
    m_band = new QRubberBand(QRubberBand::Rectangle, this);
    m_band->hide();
}

CGraph::~CGraph() {
    // The parts point into QCustomPlot's objects; let them go first.
    m_cursors.clear();
    m_plots.clear();
}

// ---- plots

IGraphPlot& CGraph::AddPlot() {
    QCPGraph* g = addGraph(xAxis, yAxis);
    g->setLayer(layer(QStringLiteral("main")));
    m_plots.push_back(std::make_unique<CGraphPlot>(*this, g, PlotCount() + 1, m_templateColour));
    MarkDirty();
    return *m_plots.back();
}

void CGraph::RemoveAllPlots() {
    m_lastFound = nullptr;
    m_plots.clear();
    clearGraphs();
    for (auto& c : m_cursors) c->Unbind();
    MarkDirty();
}

CGraphPlot& CGraph::PlotImpl(int index) const {
    if (index < 1 || index > static_cast<int>(m_plots.size())) NoSuchItem("CWPlots");
    return *m_plots[static_cast<size_t>(index - 1)];
}

CGraphPlot* CGraph::FindPlot(const QString& name) const {
    // A card's poll asks for "Active" twice on every tick: the plot found last is tried first.
    // It stays the first of its name until a plot is renamed or the plots are removed, which
    // forget it (a plot added goes after it).
    if (m_lastFound && m_lastFound->Name().compare(name, Qt::CaseInsensitive) == 0) return m_lastFound;
    for (const auto& p : m_plots)
        if (p->Name().compare(name, Qt::CaseInsensitive) == 0) {
            m_lastFound = p.get();
            return p.get();
        }
    return nullptr;
}

IGraphPlot& CGraph::Plot(int index) { return PlotImpl(index); }

IGraphPlot& CGraph::Plot(const QString& name) {
    CGraphPlot* p = FindPlot(name);
    if (!p) NoSuchItem("CWPlots");
    return *p;
}

void CGraph::PlotDataChanged(CGraphPlot& plot) {
    // A cursor settles again on the new points of its plot.
    for (auto& c : m_cursors)
        if (c->PlotIndex() == plot.Index() && plot.PointCount() > 0) c->SetX(c->X());
    const qint64 now = Clock::Current().MonotonicMs();
    constexpr qint64 hotWithinMs = 250;
    if (!plot.Live() && plot.LastChangeMs() >= 0 && now - plot.LastChangeMs() < hotWithinMs) {
        plot.Graph()->setLayer(m_hot);
        MarkDirty();  // once, to take it off the background layer
    }
    plot.SetLastChangeMs(now);
    MarkDirty(plot.Live());
}

void CGraph::PlotRenamed(CGraphPlot& plot) {
    m_lastFound = nullptr;
    const bool live = plot.Name().compare(QStringLiteral("Active"), Qt::CaseInsensitive) == 0;
    plot.Graph()->setLayer(live ? m_live : layer(QStringLiteral("main")));
    MarkDirty();
}

bool CGraph::DataRange(const CGraphAxis& axis, double& lo, double& hi) const {
    bool any = false;
    for (const auto& p : m_plots) {
        if (!p->Visible()) continue;
        double a = 0.0, b = 0.0;
        const bool ok = (&axis == m_x.get()) ? p->XRange(a, b) : p->YRange(axis.Log(), a, b);
        if (!ok) continue;
        if (!any) { lo = a; hi = b; any = true; }
        lo = std::min(lo, a);
        hi = std::max(hi, b);
    }
    return any;
}

// ---- cursors and axes

IGraphCursor& CGraph::AddCursor() {
    m_cursors.push_back(std::make_unique<CGraphCursor>(*this, CursorCount() + 1));
    MarkDirty();
    return *m_cursors.back();
}

void CGraph::RemoveAllCursors() {
    for (auto& c : m_cursors) c->Detach();
    m_cursors.clear();
    MarkDirty();
}

IGraphCursor& CGraph::Cursor(int index) {
    if (index < 1 || index > CursorCount()) NoSuchItem("CWCursors");
    return *m_cursors[static_cast<size_t>(index - 1)];
}

IGraphCursor& CGraph::Cursor(const QString& name) {
    for (auto& c : m_cursors)
        if (c->Name().compare(name, Qt::CaseInsensitive) == 0) return *c;
    NoSuchItem("CWCursors");
}

IGraphAxis& CGraph::XAxis() { return *m_x; }
IGraphAxis& CGraph::YAxis() { return *m_y; }

void CGraph::AxisScaleChanged(CGraphAxis&) { MarkDirty(); }

void CGraph::SetTrackMode(int mode) {
    m_trackMode = mode;
    m_drag = Drag::None;
    m_band->hide();
}

// ---- colours, visibility

void CGraph::SetPlotAreaColor(quint32 colour) {
    m_plotAreaColour = colour;
    ApplyColours();
}

void CGraph::SetBackgroundColor(quint32 colour) {
    m_backgroundColour = colour;
    ApplyColours();
}

QColor CGraph::MarkerColour() const {
    const QColor area = GraphStyle::ToQColor(m_plotAreaColour);
    return GraphStyle::Contrasting(area) == QColor(Qt::white) ? QColor(255, 176, 32) : QColor(196, 96, 0);
}

void CGraph::ApplyColours() {
    const QColor area = GraphStyle::ToQColor(m_plotAreaColour);
    setBackground(QBrush(GraphStyle::ToQColor(m_backgroundColour)));
    axisRect()->setBackground(QBrush(area));
    // Grid lines a little off the plot area colour, so they guide without competing with data.
    const QColor ink = GraphStyle::Contrasting(area);
    const QPen grid(GraphStyle::Blend(area, ink, 0.22), 0.0, Qt::DotLine);
    const QPen subGrid(GraphStyle::Blend(area, ink, 0.10), 0.0, Qt::DotLine);
    for (QCPAxis* axis : {xAxis, yAxis}) {
        axis->grid()->setPen(grid);
        axis->grid()->setSubGridPen(subGrid);
        axis->grid()->setZeroLinePen(grid);
    }
    const QPen frame(GraphStyle::Blend(area, ink, 0.45), 1.0);
    for (QCPAxis* axis : {xAxis2, yAxis2}) axis->setBasePen(frame);
    if (m_x) m_x->SyncValuePairs();
    if (m_y) m_y->SyncValuePairs();
    MarkDirty();
}

void CGraph::SetVisible(bool visible) {
    m_hidden = !visible;
    if (visible) MarkDirty();
    else m_replotTimer.stop();
}

void CGraph::SetFocus() { setFocus(Qt::OtherFocusReason); }

// ---- coalesced drawing

void CGraph::MarkDirty(bool liveOnly) {
    m_dirty = true;
    if (!liveOnly) m_fullDirty = true;
    if (m_hidden || m_replotTimer.isActive()) return;
    qint64 delay = 0;
    if (m_replotted) {
        const qint64 elapsed = Clock::Current().MonotonicMs() - m_lastReplotMs;
        delay = std::clamp<qint64>(m_minIntervalMs - elapsed, 0, m_minIntervalMs);
    }
    m_replotTimer.start(static_cast<int>(delay));
}

void CGraph::ReplotIfDue() {
    if (!m_dirty || m_hidden) return;
    if (m_replotted) {
        const qint64 elapsed = Clock::Current().MonotonicMs() - m_lastReplotMs;
        if (elapsed < m_minIntervalMs) {
            if (!m_replotTimer.isActive()) m_replotTimer.start(static_cast<int>(std::clamp<qint64>(m_minIntervalMs - elapsed, 1, m_minIntervalMs)));
            return;
        }
    }
    DoReplot();
}

void CGraph::ReplotNow() {
    m_fullDirty = true;
    DoReplot();
}

void CGraph::DoReplot() {
    m_replotTimer.stop();
    // Traces that have been quiet for a while go back to the background layer.
    constexpr qint64 quietAfterMs = 2000;
    const qint64 now = Clock::Current().MonotonicMs();
    for (auto& p : m_plots) {
        if (p->Graph()->layer() == m_hot && now - p->LastChangeMs() > quietAfterMs) {
            p->Graph()->setLayer(layer(QStringLiteral("main")));
            m_fullDirty = true;
        }
    }
    if (m_x->Log() != m_logXPushed || m_y->Log() != m_logYPushed) {
        for (auto& p : m_plots) p->MarkDataChanged();
        m_logXPushed = m_x->Log();
        m_logYPushed = m_y->Log();
    }
    for (auto& p : m_plots) p->PushIfChanged(*m_x, *m_y);
    for (auto& c : m_cursors) c->Sync();
    m_x->SyncValuePairs();
    m_y->SyncValuePairs();
    if (m_fullDirty || !m_replotted) {
        replot(QCustomPlot::rpQueuedRefresh);
        ++m_fullReplotCount;
    } else {
        // Each falls back to a whole replot when the buffers were invalidated.
        m_hot->replot();
        m_live->replot();
    }
    m_fullDirty = false;
    m_dirty = false;
    m_replotted = true;
    m_lastReplotMs = Clock::Current().MonotonicMs();
    ++m_replotCount;
}

// ---- mouse and keys

double CGraph::ValueToPixelX(double x) const { return xAxis->coordToPixel(m_x->ToAxis(x)); }
double CGraph::ValueToPixelY(double y) const { return yAxis->coordToPixel(m_y->ToAxis(y)); }
double CGraph::PixelToValueX(double px) const { return m_x->FromAxis(xAxis->pixelToCoord(px)); }
double CGraph::PixelToValueY(double py) const { return m_y->FromAxis(yAxis->pixelToCoord(py)); }

int CGraph::ButtonCode(Qt::MouseButton button) {
    switch (button) {
    case Qt::LeftButton: return GraphMouse::LeftButton;
    case Qt::RightButton: return GraphMouse::RightButton;
    case Qt::MiddleButton: return GraphMouse::MiddleButton;
    default: return 0;
    }
}

int CGraph::ShiftCode(Qt::KeyboardModifiers modifiers) {
    return (modifiers & Qt::ShiftModifier ? GraphMouse::ShiftMask : 0) | (modifiers & Qt::ControlModifier ? GraphMouse::CtrlMask : 0) |
           (modifiers & Qt::AltModifier ? GraphMouse::AltMask : 0);
}

int CGraph::KeyCode(int key) {
    switch (key) {
    case Qt::Key_Left: return GraphKey::Left;
    case Qt::Key_Up: return GraphKey::Up;
    case Qt::Key_Right: return GraphKey::Right;
    case Qt::Key_Down: return GraphKey::Down;
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab: return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    case Qt::Key_Escape: return 27;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    default: break;
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return 112 + (key - Qt::Key_F1);
    return key;  // space, digits and letters have the same codes
}

void CGraph::keyPressEvent(QKeyEvent* event) {
    event->accept();
    if (m_listener) m_listener->GraphKeyDown(KeyCode(event->key()));
}

void CGraph::wheelEvent(QWheelEvent* event) { event->ignore(); }

void CGraph::paintEvent(QPaintEvent* event) {
    QCustomPlot::paintEvent(event);
    if (!hasFocus()) return;
    QPainter painter(this);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
}

void CGraph::focusInEvent(QFocusEvent* event) {
    QCustomPlot::focusInEvent(event);
    update();
}

void CGraph::focusOutEvent(QFocusEvent* event) {
    QCustomPlot::focusOutEvent(event);
    update();
}

void CGraph::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    if (m_listener) m_listener->GraphDblClick();
}

void CGraph::mousePressEvent(QMouseEvent* event) {
    event->accept();
    setFocus(Qt::MouseFocusReason);
    const QPoint pos = event->position().toPoint();
    if (m_listener)
        m_listener->GraphMouseDown(ButtonCode(event->button()), ShiftCode(event->modifiers()), PixelToValueX(pos.x()),
                                   PixelToValueY(pos.y()));
    if (event->button() != Qt::LeftButton || !axisRect()->rect().contains(pos)) return;
    m_dragStart = pos;
    if (m_trackMode == GraphTrack::Cursor) {
        m_drag = Drag::Cursor;
        MoveCursorTo(pos);
    } else if (GraphTrack::IsPan(m_trackMode)) {
        m_drag = Drag::Pan;
        m_panStartX = xAxis->range();
        m_panStartY = yAxis->range();
    } else if (GraphTrack::IsZoom(m_trackMode)) {
        m_drag = Drag::Zoom;
        m_band->setGeometry(QRect(pos, QSize()));
        m_band->show();
    }
}

void CGraph::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    const QPoint pos = event->position().toPoint();
    switch (m_drag) {
    case Drag::Cursor: MoveCursorTo(pos); break;
    case Drag::Pan: PanTo(pos); break;
    case Drag::Zoom: {
        const QRect area = axisRect()->rect();
        QRect r = QRect(m_dragStart, pos).normalized();
        if (m_trackMode == GraphTrack::ZoomX) r = QRect(QPoint(r.left(), area.top()), QPoint(r.right(), area.bottom()));
        if (m_trackMode == GraphTrack::ZoomY) r = QRect(QPoint(area.left(), r.top()), QPoint(area.right(), r.bottom()));
        m_band->setGeometry(r.intersected(area));
        break;
    }
    case Drag::None: break;
    }
}

void CGraph::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        if (m_drag == Drag::Pan) PanTo(pos);
        if (m_drag == Drag::Zoom) FinishZoom(pos);
        m_drag = Drag::None;
    }
    if (m_listener)
        m_listener->GraphMouseUp(ButtonCode(event->button()), ShiftCode(event->modifiers()), PixelToValueX(pos.x()),
                                 PixelToValueY(pos.y()));
}

void CGraph::MoveCursorTo(const QPoint& pixel) {
    if (m_cursors.empty()) return;
    // The cursor whose line is nearest to the pointer follows it.
    CGraphCursor* cursor = m_cursors.front().get();
    double best = -1.0;
    for (auto& c : m_cursors) {
        const double d = std::fabs(ValueToPixelX(c->X()) - pixel.x());
        if (best < 0.0 || d < best) { best = d; cursor = c.get(); }
    }
    const double oldX = cursor->X();
    cursor->SetX(PixelToValueX(pixel.x()));
    if (cursor->X() != oldX || pixel == m_dragStart) {
        if (m_listener) m_listener->GraphCursorChange(cursor->Index(), cursor->X(), cursor->Y());
    }
}

void CGraph::PanTo(const QPoint& pixel) {
    // In the axis's own coordinates, so a log axis moves by a constant ratio.
    auto pan = [](QCPAxis* axis, const QCPRange& start, double fromPx, double toPx) {
        axis->setRange(start);
        const double shift = axis->pixelToCoord(fromPx) - axis->pixelToCoord(toPx);
        axis->setRange(start.lower + shift, start.upper + shift);
    };
    if (m_trackMode == GraphTrack::PanXY || m_trackMode == GraphTrack::PanX) pan(xAxis, m_panStartX, m_dragStart.x(), pixel.x());
    if (m_trackMode == GraphTrack::PanXY || m_trackMode == GraphTrack::PanY) pan(yAxis, m_panStartY, m_dragStart.y(), pixel.y());
    MarkDirty();
}

void CGraph::FinishZoom(const QPoint& pixel) {
    m_band->hide();
    const QRect r = QRect(m_dragStart, pixel).normalized().intersected(axisRect()->rect());
    constexpr int minDrag = 4;  // a click is not a zoom
    const bool zoomX = m_trackMode == GraphTrack::ZoomXY || m_trackMode == GraphTrack::ZoomX;
    const bool zoomY = m_trackMode == GraphTrack::ZoomXY || m_trackMode == GraphTrack::ZoomY;
    if (zoomX && r.width() >= minDrag) {
        const auto [lo, hi] = std::minmax({xAxis->pixelToCoord(r.left()), xAxis->pixelToCoord(r.right())});
        xAxis->setRange(lo, hi);
    }
    if (zoomY && r.height() >= minDrag) {
        const auto [lo, hi] = std::minmax({yAxis->pixelToCoord(r.top()), yAxis->pixelToCoord(r.bottom())});
        yAxis->setRange(lo, hi);
    }
    MarkDirty();
}
