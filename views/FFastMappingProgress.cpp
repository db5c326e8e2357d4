#include "FFastMappingProgress.h"
#include "RunWindowMark.h"
#include "OpenGLCheck.h"
#include "Graph3DLabels.h"
#include "MappingLog.h"
#include "AppPaths.h"
#include "Cp1252.h"
#include "MDebug.h"
#include "OwnFileRead.h"
#include "MGlobalsRoutines.h"
#include <QCoreApplication>
#include "ScreenshotRegistry.h"
#include <QCloseEvent>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QtDataVisualization/Q3DCamera>
#include <QtDataVisualization/Q3DScene>
#include <QtDataVisualization/Q3DSurface>
#include <QtDataVisualization/QSurface3DSeries>
#include <QtDataVisualization/QSurfaceDataProxy>
#include <QtDataVisualization/QValue3DAxis>
#include <algorithm>
#include <cmath>


// One count-rate surface: columns along X, rows along Z, the rate up.
class MappingSurface {
public:
    explicit MappingSurface(QWidget* parent) : m_graph(new Q3DSurface) {
        m_container = QWidget::createWindowContainer(m_graph, parent);
        m_container->setMinimumSize(320, 260);
        m_series = new QSurface3DSeries(new QSurfaceDataProxy);
        m_series->setDrawMode(QSurface3DSeries::DrawSurfaceAndWireframe);
        m_series->setFlatShadingEnabled(false);
        QLinearGradient g;
        g.setColorAt(0.0, QColor(20, 20, 140));
        g.setColorAt(0.35, QColor(20, 160, 200));
        g.setColorAt(0.7, QColor(240, 220, 40));
        g.setColorAt(1.0, QColor(220, 30, 20));
        m_series->setBaseGradient(g);
        m_series->setColorStyle(Q3DTheme::ColorStyleRangeGradient);
        m_graph->addSeries(m_series);
        Graph3DLabels::LabelTheme(*m_graph->activeTheme(), Graph3DLabels::kSurfaceLabelPointSize);
        FFastMappingProgress::DressAxes(*m_graph->axisX(), *m_graph->axisY(), *m_graph->axisZ(), *m_graph->scene()->activeCamera());
    }
    QWidget* Widget() const { return m_container; }
    void Clear() { m_series->dataProxy()->resetArray(new QSurfaceDataArray); }
    void Plot(const std::vector<std::vector<double>>& map) {
        auto* array = new QSurfaceDataArray;
        array->reserve(static_cast<qsizetype>(map.size()));
        for (size_t r = 0; r < map.size(); ++r) {
            auto* row = new QSurfaceDataRow(static_cast<qsizetype>(map[r].size()));
            for (size_t c = 0; c < map[r].size(); ++c)
                (*row)[static_cast<qsizetype>(c)].setPosition(QVector3D(float(c + 1), float(map[r][c]), float(r + 1)));
            array->append(row);
        }
        m_series->dataProxy()->resetArray(array);
    }
    void SetXMaximum(double max) { m_graph->axisX()->setMax(float(max)); }
    void FitAxes(qint32 columns, qint32 rows, const std::vector<std::vector<double>>& map) {
        FFastMappingProgress::FitAxes(*m_graph->axisX(), *m_graph->axisY(), *m_graph->axisZ(), columns, rows, map);
    }

private:
    Q3DSurface* m_graph;
    QWidget* m_container = nullptr;
    QSurface3DSeries* m_series = nullptr;
};

FFastMappingProgress::FFastMappingProgress(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("FFastMappingProgress"));
    RunWindowMark::Mark(*this);
    setWindowTitle(QStringLiteral("Mapping progress - Count rate"));
    m_label = new QLabel(QStringLiteral("Decay 0/0"), this);
    m_label->setObjectName(QStringLiteral("lblProgress"));
    m_bar = new QProgressBar(this);
    m_bar->setTextVisible(false);
    // The maps' pane; its surfaces are made when the window first shows them (MakeMaps).
    m_maps = new QWidget(this);
    auto* mapsLayout = new QHBoxLayout(m_maps);
    mapsLayout->setContentsMargins(0, 0, 0, 0);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    layout->addWidget(m_bar);
    layout->addWidget(m_maps, 1);
    resize(960, 560);
    m_timer = new QTimer(this);
    m_timer->setInterval(2000);
    connect(m_timer, &QTimer::timeout, this, [this] {
        Update3D(m_columns);
        QCoreApplication::processEvents();
    });
    SetNumberOfColumns(1);
    // The mapping run closes the window when it is done; the user cannot.
    MGlobals::RemoveCloseItem(this);
}

FFastMappingProgress::~FFastMappingProgress() {
    delete m_left;
    delete m_right;
}

void FFastMappingProgress::MakeMaps() {
    if (m_mapsMade || m_saving) return;
    m_mapsMade = true;
    auto* mapsLayout = static_cast<QHBoxLayout*>(m_maps->layout());
    if (OpenGLCheck::Surface3DAvailable()) {
        m_left = new MappingSurface(m_maps);
        m_right = new MappingSurface(m_maps);
        mapsLayout->addWidget(m_left->Widget());
        mapsLayout->addWidget(m_right->Widget());
        DrawMaps();
    } else {
        auto* note = new QLabel(QStringLiteral("The count-rate maps need OpenGL, which this display does not offer."), m_maps);
        note->setAlignment(Qt::AlignCenter);
        note->setMinimumHeight(120);
        mapsLayout->addWidget(note);
    }
}

void FFastMappingProgress::DrawMaps() {
    if (!m_left) return;
    m_left->Clear();
    m_right->Clear();
    if (!m_map.empty()) {
        m_left->Plot(m_map);
        m_right->Plot(m_map);
    }
    const qint32 rows = std::max<qint32>(m_rows, static_cast<qint32>(m_map.size()));
    m_left->FitAxes(m_columns, rows, m_map);
    m_right->FitAxes(m_columns, rows, m_map);
    m_right->SetXMaximum(std::max(m_rightAxisMax, 2.0));
}

void FFastMappingProgress::setVisible(bool visible) {
    // Made before the window and its children are shown, so that they show with it.
    if (visible) MakeMaps();
    QDialog::setVisible(visible);
}

void FFastMappingProgress::DressAxes(QValue3DAxis& columns, QValue3DAxis& rate, QValue3DAxis& rows, Q3DCamera& camera) {
    columns.setTitle(QStringLiteral("column"));
    rows.setTitle(QStringLiteral("row"));
    rate.setTitle(QStringLiteral("counts/s"));
    rate.setLabelFormat(QStringLiteral("%.4g"));   // "1.72e+05", not "172000.00" running off the pane
    // The rows lie along the graph's short side, where the labels of every fifth of the range
    // ("1.00", "2.80", ...) ran into each other and into the axis title: the first and the last
    // row alone, as whole numbers, leave the title the middle.
    rows.setLabelFormat(QStringLiteral("%d"));
    rows.setSegmentCount(1);
    columns.setLabelFormat(QStringLiteral("%d"));
    for (QValue3DAxis* axis : {&columns, &rate, &rows}) Graph3DLabels::FaceViewer(*axis);
    Graph3DLabels::OpeningView(camera);
    // Two surfaces share the window: a little further back, the rate labels and the rate's
    // title on the left wall stay inside each pane.
    camera.setZoomLevel(Graph3DLabels::kCameraZoom - 8.0F);
    FitAxes(columns, rate, rows, 1, 1, {});
}

namespace {
// The most segments, up to five, that put every label of 1 to `last` on a whole number.
int WholeSegments(qint32 last) {
    const qint32 span = last - 1;
    for (int n = 5; n > 1; --n)
        if (span % n == 0) return n;
    return 1;
}
} // namespace

void FFastMappingProgress::FitAxes(QValue3DAxis& columns, QValue3DAxis& rate, QValue3DAxis& rows, qint32 gridColumns,
                                   qint32 gridRows, const std::vector<std::vector<double>>& map) {
    // The floor spans the whole grid from the first decay on: the rows measured so far fill it
    // from the front. Left to the graph, the axes spanned the rows drawn, so that one row made
    // the rows axis no deeper than a line and its labels and title fell on one another.
    const qint32 lastColumn = std::max(2, gridColumns);
    const qint32 lastRow = std::max(2, gridRows);
    columns.setRange(1.0F, float(lastColumn));
    columns.setSegmentCount(WholeSegments(lastColumn));
    rows.setRange(1.0F, float(lastRow));
    // The rows lie along the graph's short side: the first and the last alone keep clear of
    // each other and of the title between them.
    rows.setSegmentCount(1);
    // Count rates are never below 0: the rate axis starts there, and reaches the highest rate
    // (1 before there is one).
    double highest = 0.0;
    for (const std::vector<double>& row : map)
        for (const double r : row)
            if (std::isfinite(r)) highest = std::max(highest, r);
    // Up to a round number, so that its four steps read as round numbers too ("2.5e+04", not
    // "1.999e+04").
    double top = 1.0;
    if (highest > 0.0) {
        const double decade = std::pow(10.0, std::floor(std::log10(highest)));
        top = 10.0 * decade;
        for (const double step : {1.0, 2.0, 2.5, 5.0})
            if (highest <= step * decade) {
                top = step * decade;
                break;
            }
    }
    rate.setRange(0.0F, float(top));
    rate.setSegmentCount(4);
}

QString FFastMappingProgress::LogPath() { return AppPaths::MappingRateLog(); }

void FFastMappingProgress::SetNumberOfColumns(qint32 columns) {
    m_columns = columns;
    m_rightAxisMax = columns;
    // (A single column is drawn as the first of two, the narrowest floor the graph has.)
    if (m_right) m_right->SetXMaximum(std::max(2, columns));
}


void FFastMappingProgress::SetIntensityArray(const std::vector<float>& intensities) {
    m_intensity.assign(intensities.begin(), intensities.empty() ? intensities.end() : intensities.end() - 1);
}

void FFastMappingProgress::InitProgressBar(qint32 max) {
    m_label->setText(QStringLiteral("Decay 1/%1").arg(max));
    m_bar->setMaximum(max);
    // The grid: its rows hold the decays, a row of columns at a time.
    m_rows = m_columns > 0 ? std::max<qint32>(1, (max + m_columns - 1) / m_columns) : 1;
    DrawMaps();
    SetProgressBar(0);
}

void FFastMappingProgress::SetProgressBar(qint32 value) {
    m_bar->setValue(value);
    m_label->setText(QStringLiteral("Decay %1/%2").arg(value).arg(m_bar->maximum()));
    QCoreApplication::processEvents();
    // The saving view shows no maps: nothing to read the log for.
    if (m_saving) return;
    if (!m_timer->isActive() && value > 1) m_timer->start();
    if (value >= m_bar->maximum() && m_bar->maximum() > 0) {
        Update3D(m_columns);
        m_timer->stop();
    }
}

void FFastMappingProgress::StartFastMappingTimer() { m_timer->start(); }
void FFastMappingProgress::StopFastMappingTimer() { m_timer->stop(); }

void FFastMappingProgress::Update3D(qint32 columns) {
    // A log that is missing, cannot be read, is no file (read without waiting: a named pipe
    // would hold the window for good) or is far larger than any map leaves the maps as they were.
    const OwnFileRead::Result log = OwnFileRead::Read(LogPath(), MappingLog::MaxLogBytes);
    if (log.What != OwnFileRead::Outcome::Read) return;
    const QString text = Cp1252::Decode(log.Bytes);
    std::vector<std::vector<double>> map = MappingLog::Map(text, columns);
    if (map.empty()) return;
    ShowMap(std::move(map));
    QCoreApplication::processEvents();
}

void FFastMappingProgress::ShowMap(std::vector<std::vector<double>> map) {
    m_map = std::move(map);
    DrawMaps();
}

void FFastMappingProgress::ShowSaving() {
    setWindowTitle(QStringLiteral("Saving data...Please wait..."));
    // Its maps are never shown: no surface is made for them, and none is drawn.
    m_saving = true;
    m_timer->stop();
    m_maps->hide();
    adjustSize();
    show();
}

void FFastMappingProgress::closeEvent(QCloseEvent* e) {
    m_timer->stop();
    QDialog::closeEvent(e);
}

namespace {
[[maybe_unused]] const bool kFFastMappingProgressScreenshot = ScreenshotRegistry::Register(QStringLiteral("FFastMappingProgress"), []() -> QWidget* {
    // A demonstration log: a bright spot in a 12 x 10 map.
    QString text = QStringLiteral("header,0/1,0\r\n");
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 12; ++c) {
            const double d2 = (c - 6.0) * (c - 6.0) + (r - 4.5) * (r - 4.5);
            const int counts = 200 + static_cast<int>(5000.0 / (1.0 + d2));
            text += QStringLiteral("%1,800/1,%2\r\n").arg(r * 12 + c).arg(counts);
        }
    text += QStringLiteral("last\r\n");
    auto* w = new FFastMappingProgress;
    w->SetNumberOfColumns(12);
    w->InitProgressBar(120);
    w->SetProgressBar(57);
    w->StopFastMappingTimer();
    w->ShowMap(MappingLog::Map(text, 12));
    return w;
});
} // namespace
