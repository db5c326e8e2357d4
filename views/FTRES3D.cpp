#include "FTRES3D.h"
#include "MDebug.h"
#include "OpenGLCheck.h"
#include "RunWindowMark.h"
#include "Tres3DMouse.h"
#include <QCloseEvent>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>
#include <QtDataVisualization/Q3DCamera>
#include <QtDataVisualization/Q3DScene>
#include <QtDataVisualization/Q3DTheme>
#include <QtDataVisualization/Q3DSurface>
#include <QtDataVisualization/QLogValue3DAxisFormatter>
#include <QtDataVisualization/QSurface3DSeries>
#include <QtDataVisualization/QSurfaceDataProxy>
#include <QtDataVisualization/QValue3DAxis>
#include <QtDataVisualization/QValue3DAxisFormatter>
#include <algorithm>
#include <cmath>

namespace {

// The labels' size in the scene grows with the theme font's point size.
constexpr double kTres3DLabelPointSize = 52.0;

// The wavelength axis: a grid line at every wavelength, labels only where the label rule puts
// them (the axis runs 0 to the number of steps).
class Tres3DWavelengthFormatter : public QValue3DAxisFormatter {
public:
    Tres3DWavelengthFormatter(std::vector<qint32> marks, std::vector<Tres3DModel::Label> labels, qint32 steps)
        : m_marks(std::move(marks)), m_labels(std::move(labels)), m_steps(std::max(steps, 1)) {}

protected:
    QValue3DAxisFormatter* createNewInstance() const override { return new Tres3DWavelengthFormatter(m_marks, m_labels, m_steps); }
    void recalculate() override {
        gridPositions().clear();
        subGridPositions().clear();
        labelPositions().clear();
        labelStrings().clear();
        for (qint32 m : m_marks) gridPositions().append(float(m) / float(m_steps));
        for (const Tres3DModel::Label& l : m_labels) {
            labelPositions().append(float(l.Position) / float(m_steps));
            labelStrings().append(l.Text);
        }
    }
    void populateCopy(QValue3DAxisFormatter& copy) const override { QValue3DAxisFormatter::populateCopy(copy); }

private:
    std::vector<qint32> m_marks;
    std::vector<Tres3DModel::Label> m_labels;
    qint32 m_steps;
};

// The counts axis, linear and logarithmic: its labels without the one at the floor, where the
// first labels of the wavelength and channel axes already stand (the two would overlap).
template <class Base>
class Tres3DCountsFormatter : public Base {
protected:
    QValue3DAxisFormatter* createNewInstance() const override { return new Tres3DCountsFormatter<Base>; }
    void recalculate() override {
        Base::recalculate();
        if (!this->labelPositions().isEmpty() && !this->labelStrings().isEmpty()) {
            this->labelPositions().removeFirst();
            this->labelStrings().removeFirst();
        }
    }
};
using Tres3DLinearCounts = Tres3DCountsFormatter<QValue3DAxisFormatter>;
using Tres3DLogCounts = Tres3DCountsFormatter<QLogValue3DAxisFormatter>;

} // namespace

FTRES3D::FTRES3D(Surroundings surroundings, QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                         Qt::WindowCloseButtonHint),
      m_s(std::move(surroundings)) {
    setObjectName(QStringLiteral("FTRES3D"));
    setWindowTitle(QStringLiteral("TRES Progress"));
    // The scan's own window: Esc there ends the scan.
    RunWindowMark::Mark(*this);
    // The window cannot be made smaller than this.
    setMinimumSize(395, 370);
    resize(640, 520);

    m_hint = new QLabel(QStringLiteral("Click and hold mouse to rotate graph.  Shift moves graph within frame, Alt zooms."), this);
    pic3d = new QFrame(this);
    pic3d->setObjectName(QStringLiteral("pic3d"));
    pic3d->setFrameShape(QFrame::StyledPanel);

    auto* frameLayout = new QVBoxLayout(pic3d);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    if (OpenGLCheck::Surface3DAvailable()) {
        cwg3D = new Q3DSurface;
        cwg3D->setActiveInputHandler(new Tres3DMouse(cwg3D));
        m_container = QWidget::createWindowContainer(cwg3D, pic3d);
        m_container->setObjectName(QStringLiteral("cwg3D"));
        // The mouse still turns the graph; the keys are the window's.
        m_container->setFocusPolicy(Qt::NoFocus);
        frameLayout->addWidget(m_container);

        m_series = new QSurface3DSeries(new QSurfaceDataProxy);
        m_series->setDrawMode(QSurface3DSeries::DrawSurface);
        m_series->setFlatShadingEnabled(false);
        QLinearGradient g;
        g.setColorAt(0.0, QColor(20, 20, 140));
        g.setColorAt(0.3, QColor(20, 160, 200));
        g.setColorAt(0.65, QColor(240, 220, 40));
        g.setColorAt(1.0, QColor(220, 30, 20));
        m_series->setBaseGradient(g);
        m_series->setColorStyle(Q3DTheme::ColorStyleRangeGradient);
        cwg3D->addSeries(m_series);
        cwg3D->axisX()->setTitle(QStringLiteral("Wavelength"));
        cwg3D->axisZ()->setTitle(QStringLiteral("Channel"));
        cwg3D->axisY()->setTitle(QStringLiteral("Counts"));
        for (QValue3DAxis* a : {cwg3D->axisX(), cwg3D->axisY(), cwg3D->axisZ()}) a->setTitleVisible(true);
        // The theme's small default font leaves the labels unreadable at this window's size.
        QFont labels(QStringLiteral("DejaVu Sans"));
        labels.setPointSizeF(kTres3DLabelPointSize);
        cwg3D->activeTheme()->setFont(labels);
        cwg3D->axisZ()->setLabelFormat(QStringLiteral("%d"));
        cwg3D->axisY()->setLabelFormat(QStringLiteral("%.0f"));
        cwg3D->scene()->activeCamera()->setCameraPreset(Q3DCamera::CameraPresetIsometricRightHigh);
        cwg3D->scene()->activeCamera()->setZoomLevel(75.0f);   // the whole floor and its labels in the frame
        cwg3D->setSelectionMode(QAbstract3DGraph::SelectionNone);
        // A square floor: the wavelength axis keeps its width whatever the number of channels.
        cwg3D->setHorizontalAspectRatio(1.0f);
        // No shadow on the floor: it adds nothing to reading the counts, and the shadow pass
        // draws the whole surface a second time, which the software renderer of a display
        // without a graphics driver pays in full (half the drawing of a 4,000-decay set).
        cwg3D->setShadowQuality(QAbstract3DGraph::ShadowQualityNone);
        // The proxy owns the array; the view keeps filling the same one (see BuildSurface).
        m_surfaceRows = new QSurfaceDataArray;
        m_series->dataProxy()->resetArray(m_surfaceRows);
    } else {
        // The data are kept and cut all the same; only the picture is missing.
        auto* note = new QLabel(QStringLiteral("The 3-D view needs OpenGL, which this display does not offer."), pic3d);
        note->setAlignment(Qt::AlignCenter);
        frameLayout->addWidget(note);
    }

    // Present but never shown: the transparency control.
    auto* sliderRow = new QWidget(this);
    auto* sl = new QHBoxLayout(sliderRow);
    sl->addWidget(new QLabel(QStringLiteral("Transparency:"), sliderRow));
    sl->addWidget(new QLabel(QStringLiteral("0%"), sliderRow));
    Slider1 = new QSlider(Qt::Horizontal, sliderRow);
    Slider1->setObjectName(QStringLiteral("Slider1"));
    sl->addWidget(Slider1);
    sl->addWidget(new QLabel(QStringLiteral("100%"), sliderRow));
    sliderRow->hide();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_hint);
    layout->addWidget(pic3d, 1);
    layout->addWidget(sliderRow);

    m_surfaceTimer = new QTimer(this);
    m_surfaceTimer->setSingleShot(true);
    m_surfaceTimer->setInterval(0);
    connect(m_surfaceTimer, &QTimer::timeout, this, &FTRES3D::BuildSurface);

    if (owner) move(owner->geometry().center() - rect().center());
}

FTRES3D::~FTRES3D() = default;

void FTRES3D::closeEvent(QCloseEvent* e) {
    m_cancel = true;
    QWidget::closeEvent(e);
}

void FTRES3D::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape && (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(e);
}

void FTRES3D::Release() {
    hide();
    m_surfaceTimer->stop();
    // A set of thousands of decays holds tens of megabytes: a hidden window keeps the blocks
    // for the next set, but the system may take their pages back whenever it needs them.
    m_model.Release();
    m_drawn = {};
}

void FTRES3D::Prepare() {
    if (m_prepared) return;
    m_prepared = true;
    m_model.Reserve(Tres3DModel::kKeptBlocks);
    if (!cwg3D) return;
    // Two rows by two columns, with the axes, labels and gradient of a set, drawn into a small
    // image with the window's multisampling: what the renderer compiles for it (all but what
    // depends on the window's own pixel format) serves the first set's drawing.
    QSurfaceDataArray& rows = *m_surfaceRows;
    while (rows.size() > 2) delete rows.takeLast();
    while (rows.size() < 2) rows.append(new QSurfaceDataRow);
    for (qint32 r = 0; r < 2; ++r) {
        rows[r]->resize(2);
        for (qint32 c = 0; c < 2; ++c) (*rows[r])[c].setPosition(QVector3D(float(c), float(r + c), float(r)));
    }
    m_series->dataProxy()->resetArray(m_surfaceRows);
    m_series->setVisible(true);
    (void)cwg3D->renderToImage(cwg3D->format().samples(), QSize(64, 64));
    ++m_offscreenDrawings;
    m_series->setVisible(false);
}

void FTRES3D::Reopen() {
    m_cancel = false;
    show();
}

void FTRES3D::ApplyWavelengthAxis() {
    m_drawnMarks = Tres3DModel::DrawnMarksFor(m_model.Steps(), MaxMarks());
    if (!cwg3D) return;
    QValue3DAxis* x = cwg3D->axisX();
    x->setFormatter(new Tres3DWavelengthFormatter(m_drawnMarks, m_model.DrawnLabels(), m_model.Steps()));
    x->setRange(0.0f, float(std::max(m_model.Steps(), 1)));
}

void FTRES3D::ApplyCountsAxis(float maximum) {
    if (!cwg3D) return;
    QValue3DAxis* y = cwg3D->axisY();
    if (m_zLog) {
        if (!dynamic_cast<Tres3DLogCounts*>(y->formatter())) y->setFormatter(new Tres3DLogCounts);
        y->setRange(1.0f, std::max(maximum, 10.0f));
    } else {
        if (!dynamic_cast<Tres3DLinearCounts*>(y->formatter())) y->setFormatter(new Tres3DLinearCounts);
        // Round steps, so the labels read 2000, 4000 ... rather than fifths of the peak.
        const Tres3DModel::CountsScale scale = Tres3DModel::CountsAxisFor(maximum);
        y->setSegmentCount(scale.Segments);
        y->setRange(0.0f, scale.Top);
    }
}

void FTRES3D::Init(qint16 iStart, qint16 iStop, qint16 iInc, qint16 iXMin, qint16 ixMax) {
    m_model.Init(iStart, iStop, iInc, iXMin, ixMax);
    ApplyWavelengthAxis();
    m_zLog = m_s.GraphYLog && m_s.GraphYLog();
    ApplyCountsAxis(1.0f);
    m_drawn = {};
    m_surfaceTimer->stop();
    if (!cwg3D) return;
    cwg3D->axisZ()->setRange(1.0f, float(std::max(ixMax - iXMin + 1, 2)));
    // Nothing to show until the first decay; the rows stay for the new set to fill.
    m_series->setVisible(false);
}

void FTRES3D::PlotData(VbArray<float> aData, qint32 ElementCount) {
    m_model.AppendColumn(std::move(aData));
    double lo = m_s.GraphXMin ? m_s.GraphXMin() : 1.0;
    const double hi = m_s.GraphXMax ? m_s.GraphXMax() : double(m_model.HighestChannel());
    if (lo == 0) lo = 1;
    ZoomTo(static_cast<qint32>(lo), static_cast<qint32>(hi), ElementCount);
}

void FTRES3D::ZoomTo(qint32 iMinChan, qint32 iMaxChan, qint32 ElementCount) {
    if (!m_s.FileOpen || !m_s.FileOpen()) return;
    const qint32 decays = m_s.DecaysInFile ? m_s.DecaysInFile() : 0;
    if (decays <= 0 || m_model.ArrayEmpty()) return;
    m_model.CorrectRange(iMinChan, iMaxChan, m_s.DataSize ? m_s.DataSize() : m_model.HighestChannel());
    // The same channels as drawn: only the new decays are cut; another range is cut anew.
    const bool sameRange = m_drawn.Rows > 0 && m_drawn.MinChan == iMinChan && m_drawn.MaxChan == iMaxChan;
    const qint32 maxColumns = MaxColumns();
    if (!sameRange || !m_model.Extend(m_drawn, ElementCount, decays, maxColumns))
        m_drawn = m_model.Cut(iMinChan, iMaxChan, ElementCount, decays, maxColumns, MaxRows());
    if (!m_surfaceTimer->isActive()) m_surfaceTimer->start();
}

qint32 FTRES3D::MaxColumns() const {
    // More columns than the floor has pixels add vertices to draw and nothing to see.
    return std::clamp<qint32>(std::max(width(), minimumWidth()) / kPixelsPerVertex, 2, Tres3DModel::kMaxRows);
}

qint32 FTRES3D::MaxMarks() const { return std::max<qint32>(std::max(width(), minimumWidth()) / kPixelsPerMark, 2); }

qint32 FTRES3D::MaxRows() const {
    // The software renderer's time goes with the vertices: rows beyond the pixels show nothing.
    return std::clamp<qint32>(std::max(height(), minimumHeight()) / kPixelsPerVertex, 2, Tres3DModel::kMaxRows);
}

void FTRES3D::Draw(const Tres3DModel::Block& block) {
    m_drawn = block;
    BuildSurface();
}

bool FTRES3D::DrawPending() {
    if (!m_surfaceTimer->isActive()) return false;
    BuildSurface();
    return true;
}

void FTRES3D::BuildSurface() {
    m_surfaceTimer->stop();
    ++m_surfaceBuilds;
    const Tres3DModel::Block& block = m_drawn;
    if (!cwg3D) return;
    // The rows made for an earlier set or decay are refilled, not made again: a scan builds
    // the surface at every decay and each set of the same size needs the same rows.
    QSurfaceDataArray& rows = *m_surfaceRows;
    while (rows.size() > block.Rows) delete rows.takeLast();
    while (rows.size() < block.Rows) rows.append(new QSurfaceDataRow);
    float maximum = 0.0f;
    for (qint32 r = 0; r < block.Rows; ++r) {
        QSurfaceDataRow& row = *rows[r];
        row.resize(block.Columns);
        QSurfaceDataItem* cells = row.data();
        const float z = block.RowChannel[static_cast<size_t>(r)];
        for (qint32 c = 0; c < block.Columns; ++c) {
            float v = block.At(r, c);
            maximum = std::max(maximum, v);
            if (m_zLog && v < 1.0f) v = 1.0f;   // a logarithmic axis has nothing below its minimum
            cells[c].setPosition(QVector3D(block.ColumnPosition(c), v, z));
        }
    }
    // The same array handed again: the proxy keeps it and tells the graph it changed.
    m_series->dataProxy()->resetArray(m_surfaceRows);
    m_series->setVisible(block.Rows > 0);
    cwg3D->axisZ()->setRange(0.0f, float(std::max(block.MaxChan - block.MinChan + 1, 1)));
    ApplyCountsAxis(maximum);
}

void FTRES3D::SetIsZLog(bool fIsZLog) {
    m_zLog = fIsZLog;
    ApplyCountsAxis(1.0f);
    const double lo = m_s.GraphXMin ? m_s.GraphXMin() : 1.0;
    const double hi = m_s.GraphXMax ? m_s.GraphXMax() : double(m_model.HighestChannel());
    ZoomTo(static_cast<qint32>(lo), static_cast<qint32>(hi), -1);
}
