#include "CGraphPlot.h"
#include "CGraph.h"
#include "CGraphAxis.h"
#include "GraphStyle.h"
#include <qcustomplot.h>
#include <cmath>
#include <limits>

CGraphPlot::CGraphPlot(CGraph& owner, QCPGraph* graph, int index, quint32 colour)
    : m_owner(owner), m_graph(graph), m_index(index), m_name(QStringLiteral("Plot-%1").arg(index)),
      m_lineColour(colour), m_pointColour(colour) {
    m_graph->setAdaptiveSampling(true);
    m_graph->setLineStyle(QCPGraph::lsLine);
    ApplyStyle();
}

CGraphPlot::~CGraphPlot() = default;

void CGraphPlot::SetName(const QString& name) {
    m_name = name;
    m_owner.PlotRenamed(*this);
}

bool CGraphPlot::Live() const { return m_graph->layer() == m_owner.LiveLayer() || m_graph->layer() == m_owner.HotLayer(); }

// Setting what is already set draws nothing: the card polls repeat such calls every tick.
void CGraphPlot::SetVisible(bool visible) {
    if (visible == m_visible) return;
    m_visible = visible;
    m_graph->setVisible(visible);
    m_owner.MarkDirty();
}

void CGraphPlot::ClearData() {
    m_x.clear();
    m_y.clear();
    m_yOnly = true;
    m_dataChanged = true;
    m_rangesValid = false;
    m_owner.PlotDataChanged(*this);
}

void CGraphPlot::SetLineStyle(int code) {
    if (code == m_lineStyle) return;
    m_lineStyle = code;
    ApplyStyle();
}

void CGraphPlot::SetPointStyle(int code) {
    if (code == m_pointStyle) return;
    m_pointStyle = code;
    ApplyStyle();
}

void CGraphPlot::SetLineColor(quint32 colour) {
    if (colour == m_lineColour) return;
    m_lineColour = colour;
    ApplyStyle();
}

void CGraphPlot::SetPointColor(quint32 colour) {
    if (colour == m_pointColour) return;
    m_pointColour = colour;
    ApplyStyle();
}

void CGraphPlot::ApplyStyle() {
    QPen pen(GraphStyle::ToQColor(m_lineColour), 1.0, GraphStyle::PenStyle(m_lineStyle));
    m_graph->setPen(pen);
    m_graph->setLineStyle(m_lineStyle == GraphLineStyle::None ? QCPGraph::lsNone : QCPGraph::lsLine);
    m_graph->setScatterStyle(GraphStyle::Scatter(m_pointStyle, GraphStyle::ToQColor(m_pointColour)));
    m_owner.MarkDirty();
}

void CGraphPlot::PlotYValues(std::vector<double> y, double firstX, double xStep) {
    // The same curve again draws nothing: a card's poll hands over its whole histogram on every
    // 1 ms tick, while the hub TDC card's counts change only with each 100 ms transfer.
    if (m_yOnly && firstX == m_firstX && xStep == m_step && y == m_y) return;
    m_yOnly = true;
    m_x.clear();
    m_y = std::move(y);
    m_firstX = firstX;
    m_step = xStep;
    m_dataChanged = true;
    m_rangesValid = false;
    m_owner.PlotDataChanged(*this);
}

void CGraphPlot::PlotXY(std::vector<double> x, std::vector<double> y) {
    const size_t n = std::min(x.size(), y.size());
    x.resize(n);
    y.resize(n);
    m_yOnly = false;
    m_x = std::move(x);
    m_y = std::move(y);
    m_dataChanged = true;
    m_rangesValid = false;
    m_owner.PlotDataChanged(*this);
}

std::vector<double> CGraphPlot::XData() const {
    if (!m_yOnly) return m_x;
    std::vector<double> xs(m_y.size());
    for (size_t k = 0; k < xs.size(); ++k) xs[k] = XAt(k);
    return xs;
}

bool CGraphPlot::NearestPoint(double x, double& px, double& py) const {
    if (m_y.empty()) return false;
    size_t k = 0;
    if (m_yOnly) {
        // Evenly spaced: the nearest index follows from the spacing.
        const double pos = m_step != 0.0 ? (x - m_firstX) / m_step : 0.0;
        const double last = static_cast<double>(m_y.size() - 1);
        k = static_cast<size_t>(std::isnan(pos) ? 0.0 : std::clamp(std::round(pos), 0.0, last));
    } else {
        const int i = GraphNearestPoint(m_x, x);
        if (i < 0) return false;
        k = static_cast<size_t>(i);
    }
    px = XAt(k);
    py = m_y[k];
    return true;
}

// The extremes are found once per data change, so an autoscale on every card tick stays cheap.
void CGraphPlot::UpdateRanges() const {
    if (m_rangesValid) return;
    m_rangesValid = true;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    m_xLo = m_xHi = m_yLo = m_yHi = m_yPosLo = m_yPosHi = nan;
    for (size_t k = 0; k < m_y.size(); ++k) {
        const double x = XAt(k);
        if (std::isfinite(x)) {
            if (!(x >= m_xLo)) m_xLo = x;
            if (!(x <= m_xHi)) m_xHi = x;
        }
        const double y = m_y[k];
        if (!std::isfinite(y)) continue;
        if (!(y >= m_yLo)) m_yLo = y;
        if (!(y <= m_yHi)) m_yHi = y;
        if (y > 0.0) {
            if (!(y >= m_yPosLo)) m_yPosLo = y;
            if (!(y <= m_yPosHi)) m_yPosHi = y;
        }
    }
}

bool CGraphPlot::XRange(double& lo, double& hi) const {
    UpdateRanges();
    if (std::isnan(m_xLo)) return false;
    lo = m_xLo;
    hi = m_xHi;
    return true;
}

bool CGraphPlot::YRange(bool positiveOnly, double& lo, double& hi) const {
    UpdateRanges();
    lo = positiveOnly ? m_yPosLo : m_yLo;
    hi = positiveOnly ? m_yPosHi : m_yHi;
    return !std::isnan(lo);
}

void CGraphPlot::PushIfChanged(const CGraphAxis& xAxis, const CGraphAxis& yAxis) {
    if (!m_dataChanged) return;
    m_dataChanged = false;
    const int n = static_cast<int>(m_y.size());
    QVector<double> keys(n), values(n);
    bool sorted = true;
    for (int k = 0; k < n; ++k) {
        // A zero count has no place on a log axis: ToAxis makes it NaN, which QCustomPlot
        // leaves as a gap rather than drawing a spike to the floor.
        keys[k] = xAxis.ToAxis(XAt(static_cast<size_t>(k)));
        values[k] = yAxis.ToAxis(m_y[static_cast<size_t>(k)]);
        if (k > 0 && keys[k] < keys[k - 1]) sorted = false;
    }
    m_graph->setData(keys, values, sorted);
}
