/*
 * Shows three per-point maps (lifetime, intensity, intensity per time) on a grid built from the
 * points' distinct X and Y positions. They are drawn as Qt Data Visualization bars, or, when
 * OpenGL is unavailable, as the flat cell widget below. SetMaps lays out the grid and draws
 * everything through Rebuild. SetPoint then feeds one measured point at a time: it queues the
 * point's cell in m_pending, and ShowPendingPoints draws the queue when the single-shot timer
 * fires or its interval has passed. Both views read values only through PointAt and
 * m_values[m_shown], and a pick in either goes through SelectCell.
 */
#include "Oculith3DMaps.h"
#include "CloseOnEscape.h"
#include "Clock.h"
#include "Graph3DLabels.h"
#include "OculithMapPixel.h"
#include "OculithPhotoView.h"
#include "OpenGLCheck.h"
#include <QComboBox>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QLabel>
#include <QVBoxLayout>
#include <QtDataVisualization/Q3DBars>
#include <QtDataVisualization/Q3DCamera>
#include <QtDataVisualization/Q3DScene>
#include <QtDataVisualization/Q3DTheme>
#include <QtDataVisualization/QCategory3DAxis>
#include <QtDataVisualization/QBar3DSeries>
#include <QtDataVisualization/QBarDataProxy>
#include <QtDataVisualization/QValue3DAxis>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The flat maps: one cell per grid point, coloured from the lowest value (blue) to the highest
// (red); a click picks the cell's point.
class Oculith3DMapsFlat : public QWidget {
public:
    // Holds its owner by reference and is parented to it, so it lives no longer than the maps
    // whose grid and values it reads on every paint.
    explicit Oculith3DMapsFlat(Oculith3DMaps& maps) : QWidget(&maps), m_maps(maps) { setMinimumSize(480, 360); }

    // The widget is split evenly by the grid size, and max(1, ...) keeps an empty grid from
    // dividing by zero. Example: 600 px wide with 3 columns gives column 2 the span 400 to 600.
    QRectF Cell(int row, int column) const {
        const double w = width() / static_cast<double>(std::max(1, m_maps.Columns()));
        const double h = height() / static_cast<double>(std::max(1, m_maps.Rows()));
        return {column * w, row * h, w, h};
    }
    // The colour scale of the cells: the lowest and highest value shown; false when none.
    bool Range(double& lo, double& hi) const {
        lo = hi = 0;
        bool any = false;
        for (int r = 0; r < m_maps.Rows(); ++r)
            for (int c = 0; c < m_maps.Columns(); ++c) {
                const double v = m_maps.CellValue(r, c);
                // NaN marks a cell without a shown point, and negative values (such as -1) are not
                // computed, so neither widens the scale.
                if (std::isnan(v) || v < 0) continue;
                lo = any ? std::min(lo, v) : v;
                hi = any ? std::max(hi, v) : v;
                any = true;
            }
        return any;
    }
    // Some cells changed: drawn again alone, or every cell when the scale moved. The scale is
    // found once for all of them.
    void CellsChanged(const std::vector<std::pair<int, int>>& cells) {
        double lo = 0, hi = 0;
        // m_lo and m_hi hold the scale the last paint used. A new lowest or highest value
        // recolours every cell, so it forces a full repaint instead of the per-cell ones.
        Range(lo, hi);
        if (lo != m_lo || hi != m_hi) {
            update();
            return;
        }
        // Each cell's own rectangle is queued; Qt merges them into one paint event whose exposed
        // rectangle paintEvent checks cell by cell.
        for (const auto& [row, column] : cells) update(Cell(row, column).toAlignedRect());
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter p(this);
        const QRectF exposed = event->rect();
        p.fillRect(event->rect(), QColor(30, 30, 30));
        double lo = 0, hi = 0;
        // The scale is stored at paint time, so CellsChanged compares against what is actually on
        // screen.
        Range(lo, hi);
        m_lo = lo;
        m_hi = hi;
        for (int r = 0; r < m_maps.Rows(); ++r)
            for (int c = 0; c < m_maps.Columns(); ++c) {
                // Cells outside the exposed rectangle are skipped, so a single-cell update paints
                // only that cell.
                if (!Cell(r, c).intersects(exposed)) continue;
                const double v = m_maps.CellValue(r, c);
                // Cells without a shown point keep the dark background; uncomputed (negative)
                // values get grey.
                if (std::isnan(v)) continue;
                const QColor colour = v < 0 ? QColor(80, 80, 80) : OculithPhotoView::ValueColour(v, lo, hi);
                // The inset of half a pixel on each side leaves a thin gap between neighbouring
                // cells.
                p.fillRect(Cell(r, c).adjusted(0.5, 0.5, -0.5, -0.5), colour);
            }
    }
    void mousePressEvent(QMouseEvent* e) override {
        // The click is divided by the same cell size Cell uses. A click on an empty cell gets
        // point 0 from PointAt, and SelectCell ignores it.
        const int column = static_cast<int>(e->position().x() / (width() / static_cast<double>(std::max(1, m_maps.Columns()))));
        const int row = static_cast<int>(e->position().y() / (height() / static_cast<double>(std::max(1, m_maps.Rows()))));
        m_maps.SelectCell(row, column);
    }

private:
    Oculith3DMaps& m_maps;
    double m_lo = 0, m_hi = 0;   // the scale the cells were last drawn with
};

} // namespace

// Gives NaN for a cell with no point, a point past m_points (not shown yet) or a point past the
// stored values; otherwise it reads the point's 1-based slot. Example: point 4 reads values[3].
double Oculith3DMaps::CellValue(int row, int column) const {
    const qint32 point = PointAt(row, column);
    const std::vector<float>& values = m_values[m_shown];
    if (point <= 0 || point > m_points || static_cast<size_t>(point) > values.size()) return std::nan("");
    return values[static_cast<size_t>(point - 1)];
}

// The bars appear only when OpenGLCheck reports 3-D surfaces available. Otherwise m_graph stays
// null and the flat widget takes their place, which Flat() and every drawing method test.
Oculith3DMaps::Oculith3DMaps(OculithMapPixel& mdgs, QWidget* parent) : QWidget(parent, Qt::Window), m_mdgs(mdgs) {
    setWindowTitle(QStringLiteral("Maps"));
    Ui::CloseOnEscape(*this);
    auto* layout = new QVBoxLayout(this);
    m_choice = new QComboBox(this);
    m_choice->setObjectName(QStringLiteral("cboMap"));
    layout->addWidget(m_choice);
    if (OpenGLCheck::Surface3DAvailable()) {
        m_graph = new Q3DBars();
        m_graph->setShadowQuality(QAbstract3DGraph::ShadowQualityNone);
        m_graph->setSelectionMode(QAbstract3DGraph::SelectionItem);
        // The bars drawn at once rather than one by one: a map holds thousands.
        m_graph->setOptimizationHints(QAbstract3DGraph::OptimizationStatic);
        m_series = new QBar3DSeries();
        m_series->setMesh(QAbstract3DSeries::MeshBar);
        m_graph->addSeries(m_series);
        Graph3DLabels::LabelTheme(*m_graph->activeTheme());
        DressAxes(*m_graph->rowAxis(), *m_graph->columnAxis(), *m_graph->valueAxis(), *m_graph->scene()->activeCamera());
        // createWindowContainer wraps the bars' window in a widget for the layout and takes
        // ownership of that window.
        QWidget* container = QWidget::createWindowContainer(m_graph, this);
        container->setMinimumSize(480, 360);
        layout->addWidget(container, 1);
        // The bar selection reports row in x and column in y. A cleared selection reports negative
        // positions, which are not picks.
        connect(m_series, &QBar3DSeries::selectedBarChanged, this, [this](const QPoint& cell) {
            if (cell.x() >= 0 && cell.y() >= 0) SelectCell(cell.x(), cell.y());
        });
    } else {
        m_flat = new Oculith3DMapsFlat(*this);
        layout->addWidget(m_flat, 1);
    }
    m_status = new QLabel(this);
    layout->addWidget(m_status);
    // clear() reports index -1 while the combo is refilled, and re-selecting the shown map would
    // redraw for nothing, so both are skipped.
    connect(m_choice, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int i) {
        if (i >= 0 && i != m_shown) ShowMap(i);
    });
    // The timer is single-shot so that each batch of waiting points starts its own interval in
    // SetPoint.
    m_pendingTimer.setSingleShot(true);
    connect(&m_pendingTimer, &QTimer::timeout, this, &Oculith3DMaps::ShowPendingPoints);
    resize(640, 520);
}

// x and y are read in step, one position per point. The grid axes are their sorted distinct
// values, and each point's cell is found by binary search. Example: x {10, 30, 10, 30} and y {5,
// 5, 9, 9} give columns {10, 30} and rows {5, 9}; point 3 lands in row 1, column 0.
void Oculith3DMaps::SetMaps(const QStringList& captions, const std::vector<float>& lifetimes,
                            const std::vector<float>& intensities, const std::vector<float>& rates,
                            const std::vector<qint16>& x, const std::vector<qint16>& y, qint32 count) {
    // count -1 shows every point, and a larger count is capped at the number of positions: count
    // 50 with 20 positions shows 20.
    m_points = count < 0 ? static_cast<qint32>(x.size()) : std::min(count, static_cast<qint32>(x.size()));
    m_captions = captions;
    while (m_captions.size() < 3) m_captions << QString();
    m_values[0] = lifetimes;
    m_values[1] = intensities;
    m_values[2] = rates;
    m_x = x;
    m_y = y;
    m_columns = x;
    std::sort(m_columns.begin(), m_columns.end());
    m_columns.erase(std::unique(m_columns.begin(), m_columns.end()), m_columns.end());
    m_rows = y;
    std::sort(m_rows.begin(), m_rows.end());
    m_rows.erase(std::unique(m_rows.begin(), m_rows.end()), m_rows.end());
    m_cells.clear();
    for (size_t i = 0; i < m_x.size(); ++i) {
        const auto c = static_cast<int>(std::lower_bound(m_columns.begin(), m_columns.end(), m_x[i]) - m_columns.begin());
        const auto r = static_cast<int>(std::lower_bound(m_rows.begin(), m_rows.end(), m_y[i]) - m_rows.begin());
        m_cells.emplace(std::make_pair(r, c), static_cast<qint32>(i + 1));   // the first point of a cell keeps it
    }
    // The blocker keeps the refilled combo from firing ShowMap; the one Rebuild below draws the
    // new maps.
    const QSignalBlocker block(m_choice);
    m_choice->clear();
    m_choice->addItems(m_captions.mid(0, 3));
    m_choice->setCurrentIndex(m_shown);
    Rebuild();
}

// Points beyond the positions given are ignored, and each map's value is written only where its
// vector reaches.
void Oculith3DMaps::SetPoint(qint32 point, float lifetime, float intensity, float rate) {
    if (point < 1 || static_cast<size_t>(point) > m_x.size()) return;
    const size_t k = static_cast<size_t>(point - 1);
    const float values[3] = {lifetime, intensity, rate};
    for (int i = 0; i < 3; ++i)
        if (k < m_values[i].size()) m_values[i][k] = values[i];
    // More than this point newly shown, or points hidden again: the maps are drawn anew.
    if (point != m_points && point != m_points + 1) {
        // Example: with 10 shown, point 11 or a repeat of point 10 takes the queued path below.
        // Point 15 or point 3 changes which points count as shown, so everything is redrawn.
        m_points = point;
        Rebuild();
        return;
    }
    // m_points follows the latest point even when that lowers it.
    m_points = point;
    // Its cell, found from its position (CellOf walks every cell); a cell another point holds
    // shows that point.
    const auto column = static_cast<int>(std::lower_bound(m_columns.begin(), m_columns.end(), m_x[k]) - m_columns.begin());
    const auto row = static_cast<int>(std::lower_bound(m_rows.begin(), m_rows.end(), m_y[k]) - m_rows.begin());
    // Only a cell this point owns is queued; a cell kept by an earlier point at the same position
    // would not change.
    if (PointAt(row, column) == point) m_pending.emplace_back(row, column);
    const qint64 now = Clock::Current().MonotonicMs();
    const qint64 interval = HandOverIntervalMs();
    // The first waiting point starts the timer and stamps m_pendingSinceMs. The interval is cut to
    // int because QTimer takes int milliseconds.
    if (!m_pendingTimer.isActive()) {
        m_pendingSinceMs = now;
        m_pendingTimer.start(static_cast<int>(std::min<qint64>(interval, std::numeric_limits<int>::max())));
    } else if (now - m_pendingSinceMs >= interval || now < m_pendingSinceMs) {
        // Its time is over by the program's clock while the timer has not run (a busy event
        // loop): the points are drawn now.
        ShowPendingPoints();
    }
}

// The interval grows with the shown points once they pass BarsPerInterval. With 1000 ms, 100
// points give max(1000, 24) = 1000 ms, and 65,536 points give 1000 * 65536 / 4096 = 16,000 ms. A
// negative DrawIntervalMs counts as 0.
qint64 Oculith3DMaps::HandOverIntervalMs() const {
    const qint64 every = std::max(0, DrawIntervalMs);
    return std::max(every, every * m_points / BarsPerInterval);
}

// Stopping the timer first means that a hand-over started early from SetPoint is not followed by a
// second one when the timer would have fired.
void Oculith3DMaps::ShowPendingPoints() {
    m_pendingTimer.stop();
    // Adds every shown point, not just the queued cells, matching the bars being drawn whole.
    m_barsHandedOver += m_points;
    ShowStatus();
    std::vector<std::pair<int, int>> cells;
    // Swapping the queue out empties it before drawing, so the next SetPoint starts a new batch.
    cells.swap(m_pending);
    if (!m_graph) {
        // The flat view decides for itself between repainting these cells and repainting the whole
        // grid.
        static_cast<Oculith3DMapsFlat*>(m_flat)->CellsChanged(cells);
        return;
    }
    const std::vector<float>& values = m_values[m_shown];
    for (const auto& [row, column] : cells) {
        // Values are looked up afresh, so each queued entry is set to the cell's latest value.
        const qint32 point = PointAt(row, column);
        const float v = point > 0 && point <= m_points && static_cast<size_t>(point) <= values.size()
                            ? values[static_cast<size_t>(point - 1)] : 0.0F;
        m_series->dataProxy()->setItem(row, column, QBarDataItem(std::max(0.0F, v)));   // -1 draws no bar
    }
}

void Oculith3DMaps::ShowStatus() {
    m_status->setText((m_points == 1 ? QStringLiteral("%1 point: %2") : QStringLiteral("%1 points: %2"))
                          .arg(m_points)
                          .arg(m_captions.value(m_shown)));
}

void Oculith3DMaps::ShowMap(int index) {
    // Out-of-range indices are clamped, so 5 shows map 2. The combo follows under a signal blocker
    // so that its change handler does not call back here.
    m_shown = std::clamp(index, 0, 2);
    const QSignalBlocker block(m_choice);
    if (m_choice->count() > m_shown) m_choice->setCurrentIndex(m_shown);
    Rebuild();
}

// Builds one data row per distinct Y and one item per distinct X. Cells without a shown point get
// height 0.
void Oculith3DMaps::Rebuild() {
    // Everything is drawn: nothing waits any more.
    m_pendingTimer.stop();
    m_pending.clear();
    ShowStatus();
    if (!m_graph) {
        m_flat->update();
        return;
    }
    auto* rows = new QBarDataArray;
    rows->reserve(static_cast<int>(m_rows.size()));
    const std::vector<float>& values = m_values[m_shown];
    for (size_t r = 0; r < m_rows.size(); ++r) {
        auto* row = new QBarDataRow(static_cast<int>(m_columns.size()));
        for (size_t c = 0; c < m_columns.size(); ++c) {
            const qint32 point = PointAt(static_cast<int>(r), static_cast<int>(c));
            const float v = point > 0 && point <= m_points && static_cast<size_t>(point) <= values.size()
                                ? values[static_cast<size_t>(point - 1)] : 0.0F;
            (*row)[static_cast<int>(c)].setValue(std::max(0.0F, v));   // -1 (not computed) draws no bar
        }
        rows->append(row);
    }
    // resetArray hands the new array to the proxy, which then owns it, and replaces every bar in
    // one step.
    m_series->dataProxy()->resetArray(rows);
    // At most eight positions are written per axis.
    m_graph->rowAxis()->setLabels(AxisLabels(m_rows, 8));
    m_graph->columnAxis()->setLabels(AxisLabels(m_columns, 8));
    m_graph->valueAxis()->setTitle(m_captions.value(m_shown));
    m_graph->valueAxis()->setTitleVisible(true);
}

// The titles Y and X match how SetMaps builds rows from y and columns from x. Values show at most
// four significant digits.
void Oculith3DMaps::DressAxes(QCategory3DAxis& rows, QCategory3DAxis& columns, QValue3DAxis& values, Q3DCamera& camera) {
    rows.setTitle(QStringLiteral("Y"));
    columns.setTitle(QStringLiteral("X"));
    values.setLabelFormat(QStringLiteral("%.4g"));
    for (QAbstract3DAxis* axis : {static_cast<QAbstract3DAxis*>(&rows), static_cast<QAbstract3DAxis*>(&columns),
                                  static_cast<QAbstract3DAxis*>(&values)})
        Graph3DLabels::FaceViewer(*axis);
    Graph3DLabels::OpeningView(camera);
}

// Writes every k-th position, with k the rounded-up ratio of positions to most. Example: 20
// positions and most 8 give k = 3, so positions 0, 3, ..., 18 are written (7 labels) and the rest
// stay empty. A most below 1 counts as 1, and no positions give an empty list.
QStringList Oculith3DMaps::AxisLabels(const std::vector<qint16>& positions, int most) {
    QStringList labels;
    const int n = static_cast<int>(positions.size());
    const int every = std::max(1, (n + std::max(1, most) - 1) / std::max(1, most));
    for (int i = 0; i < n; ++i) labels << (i % every == 0 ? QString::number(positions[static_cast<size_t>(i)]) : QString());
    return labels;
}

// Walks the whole map because it is keyed by cell. Returns (-1, -1) when no cell holds the point,
// including a point whose position an earlier point kept.
std::pair<int, int> Oculith3DMaps::CellOf(qint32 point) const {
    for (const auto& [cell, p] : m_cells)
        if (p == point) return cell;
    return {-1, -1};
}

// 0 means no point, since point numbers start at 1.
qint32 Oculith3DMaps::PointAt(int row, int column) const {
    const auto it = m_cells.find({row, column});
    return it == m_cells.end() ? 0 : it->second;
}

// m_picking is true only while the emit runs, so receivers called synchronously can see through
// Picking() that the pick came from these maps.
void Oculith3DMaps::SelectCell(int row, int column) {
    const qint32 point = PointAt(row, column);
    if (point <= 0 || point > m_points) return;   // a point not measured yet has nothing to show
    m_status->setText(QStringLiteral("Point %1").arg(point));
    m_picking = true;
    emit m_mdgs.NotifyClients(point, 0);
    m_picking = false;
}
