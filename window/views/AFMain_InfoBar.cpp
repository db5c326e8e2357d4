// The information bar above the main graph (elapsed time or sweeps, cursor position, width of
// the visible X range) and the main window's handlers of the graph's events: the cursor moved,
// the arrow keys stepping the cursor, the pointer pictures around a pan or zoom, and the
// centring of the cursor.
#include "AFMain.h"
#include "AFMain_Tres.h"
#include "TresDocument.h"
#include "AFMain_ModeHost.h"
#include "FTRES3D.h"
#include "AFMain_GraphSupport.h"
#include "AFMain_McsParams.h"
#include "AFMain_MicroScan.h"
#include "MicroScanDocument.h"
#include "AppError.h"
#include "ErrorBoundary.h"
#include "CDAQCard.h"
#include "CTreeItem.h"
#include "IFrameHost.h"
#include "IGraph.h"
#include "MDebug.h"
#include "MGlobals.h"
#include "MeasurementTree.h"
#include "ModeTable.h"
#include "StatusPanelBar.h"
#include "Tool.h"
#include "ToolBarModel.h"
#include "Vb.h"
#include <QFrame>
#include <algorithm>
#include <cmath>

using namespace AFMainGraph;

namespace {

// Passes the graph's events to the main window's handlers, each inside the error boundary:
// they are entries from the window system.
class GraphEvents : public IGraphListener {
public:
    explicit GraphEvents(AFMain& w) : m_w(w) {}
    void GraphCursorChange(int cursorIndex, double x, double y) override {
        ErrorBoundary::Run(QStringLiteral("AFMain.cwgMain_CursorChange"), [&] { m_w.cwgMain_CursorChange(cursorIndex, x, y); });
    }
    void GraphKeyDown(int keyCode) override {
        ErrorBoundary::Run(QStringLiteral("AFMain.cwgMain_KeyDown"), [&] { m_w.cwgMain_KeyDown(keyCode); });
    }
    void GraphMouseDown(int button, int shift, double x, double y) override {
        ErrorBoundary::Run(QStringLiteral("AFMain.cwgMain_MouseDown"), [&] { m_w.cwgMain_MouseDown(button, shift, x, y); });
    }
    void GraphMouseUp(int button, int shift, double x, double y) override {
        ErrorBoundary::Run(QStringLiteral("AFMain.cwgMain_MouseUp"), [&] { m_w.cwgMain_MouseUp(button, shift, x, y); });
    }
    void GraphDblClick() override {
        ErrorBoundary::Run(QStringLiteral("AFMain.cwgMain_DblClick"), [&] { m_w.CentreActiveCursor(); });
    }

private:
    AFMain& m_w;
};

QString CountText(qint64 v) { return QString::number(v); }

// The largest whole number not above x.
qint64 IntPart(double x) { return static_cast<qint64>(std::floor(x)); }

void SetPanel(StatusPanelBar* bar, const QString& key, const QString& text) {
    if (!bar) return;
    if (StatusPanel* p = bar->Panel(key)) p->SetText(text);
}

void ShowPanel(StatusPanelBar* bar, const QString& key, bool visible) {
    if (!bar) return;
    if (StatusPanel* p = bar->Panel(key)) p->SetVisible(visible);
}

bool ToolChecked(ToolBarModel* bar, const QString& band, const QString& key) {
    if (!bar) return false;
    Band* b = bar->FindBand(band);
    Tool* t = b ? b->FindTool(key) : nullptr;
    return t && t->Checked();
}

} // namespace

void AFMain::ListenToGraph() {
    if (!cwgGraph) return;
    m_graphEvents = std::make_shared<GraphEvents>(*this);
    cwgGraph->SetListener(m_graphEvents.get());
}

QString AFMain::CursorPanelText(double x, double y, bool roundX) const {
    const qint64 whole = roundX ? static_cast<qint64>(std::nearbyint(x)) : IntPart(x);
    QString xs, ys;
    if (PresentRow(*this).ComputedPlot != 0 && iCurrentIndex == PresentRow(*this).ComputedPlot) {
        xs = CountText(whole);
        ys = Vb::Format(y, QStringLiteral("0.0##"));
    } else if (PresentRow(*this).Unit == ModeRow::XUnit::Seconds) {
        // Seconds to a tenth, as the peak gives its time: a whole second has no decimal point.
        const double tenths = std::nearbyint(x * 10.0);
        xs = Vb::Format(x, std::fmod(tenths, 10.0) == 0.0 ? QStringLiteral("0") : QStringLiteral("0.0"));
        ys = Vb::Format(y, QStringLiteral("0"));
    } else {
        xs = CountText(whole);
        ys = Vb::Format(y, QStringLiteral("0"));
    }
    return QStringLiteral("Cursor: ") + xs + QStringLiteral(";") + ys + QStringLiteral("  ");
}

void AFMain::UpdateInfoBar() {
    try {
        IGraph& g = Graph(*this);
        const ModeRow& row = PresentRow(*this);
        const QString rt = QStringLiteral("RT");
        // A TRES slice is a spectrum over the emission wavelengths: the width of its X range is
        // in nm, and its RT panel holds the slice's channel range (it has no elapsed time).
        const std::shared_ptr<CTreeItem> shown = CurrentItem(*this);
        const bool slice = shown && shown->ItemType() == TreeItemType::TRESSlice && row.Unit == ModeRow::XUnit::Channels;

        // 1. Elapsed time or sweeps of the current item.
        switch (row.Elapsed) {
        case ModeRow::ElapsedPanel::CounterSweeps: {
            const std::shared_ptr<CTreeItem> item = RequireCurrentItem(*this);
            QString text = QStringLiteral("Sweeps elapsed: ") + CountText(item->MCS_lSweepsComplete);
            if (item->MCS_lSweeps != 0) text += QStringLiteral(" of ") + CountText(item->MCS_lSweeps);
            SetPanel(sbarInfo, rt, text + QStringLiteral("  "));
            break;
        }
        case ModeRow::ElapsedPanel::FastSweeps: {
            const std::shared_ptr<CTreeItem> item = RequireCurrentItem(*this);
            SetPanel(sbarInfo, rt,
                     QStringLiteral("Sweeps elapsed: ") + CountText(item->FMCS_lSweeps - item->FMCS_lSweepsRemaining) +
                         QStringLiteral(" of ") + CountText(item->FMCS_lSweeps) + QStringLiteral("  "));
            break;
        }
        case ModeRow::ElapsedPanel::MCA3Sweeps: {
            const std::shared_ptr<CTreeItem> item = RequireCurrentItem(*this);
            // With a sweep preset the completed sweeps are the preset less the remaining ones,
            // as in the MCA-3 item view.
            if (item->MCA3MCS_lSweeps != 0)
                SetPanel(sbarInfo, rt,
                         QStringLiteral("Sweeps elapsed: ") + CountText(item->MCA3MCS_lSweeps - item->MCA3MCS_lSweepsRemaining) +
                             QStringLiteral(" of ") + CountText(item->MCA3MCS_lSweeps) + QStringLiteral("  "));
            else
                SetPanel(sbarInfo, rt,
                         QStringLiteral("Sweeps elapsed: ") + CountText(item->MCA3MCS_lSweepsComplete) + QStringLiteral("  "));
            break;
        }
        case ModeRow::ElapsedPanel::Untouched:
            break;
        case ModeRow::ElapsedPanel::RunTime: {
            const bool selected = TreeModel ? TreeModel->Selected() != 0 : hCurrentItem != 0;
            if (selected && !slice) {
                if (const std::shared_ptr<CTreeItem> item = CurrentItem(*this))
                    SetPanel(sbarInfo, rt, Vb::Format(item->RealTime(), QStringLiteral("0.0")) + QStringLiteral("s elapsed  "));
            }
            ShowPanel(sbarInfo, rt, true);
            break;
        }
        }

        // 2. Cursor position.
        {
            IGraphCursor& c = g.Cursor(QStringLiteral("Active"));
            SetPanel(sbarInfo, QStringLiteral("CURSOR"), CursorPanelText(c.X(), c.Y(), false));
        }

        // 3. Width of the visible X range in the mode's unit.
        const qint64 n = static_cast<qint64>(Vb::CLng(g.XAxis().Maximum())) - Vb::CLng(g.XAxis().Minimum()) + 1;
        const QString zoom = QStringLiteral("Zoom X: ");
        QString text;
        const ModeRow::XUnit unit = slice ? ModeRow::XUnit::Nanometres : row.Unit;
        switch (unit) {
        case ModeRow::XUnit::Nanometres:
            // A wavelength range is as wide as its ends are apart: 380 to 520 nm is 140 nm, not
            // the 141 channels a range of points would count.
            text = zoom + CountText(n - 1) + QStringLiteral("nm");
            if (!slice) ShowPanel(sbarInfo, rt, false);
            break;
        case ModeRow::XUnit::Seconds: {
            // Time is not counted in channels: the range from 0 to 10 s is 10 s wide, not the
            // 11 points it holds. To a tenth, as the cursor gives its time.
            const double width = g.XAxis().Maximum() - g.XAxis().Minimum();
            const double tenths = std::nearbyint(width * 10.0);
            text = zoom + Vb::Format(width, std::fmod(tenths, 10.0) == 0.0 ? QStringLiteral("0") : QStringLiteral("0.0")) +
                   QStringLiteral("s");
            ShowPanel(sbarInfo, rt, false);
            break;
        }
        case ModeRow::XUnit::CounterDwell: {
            const std::shared_ptr<CTreeItem> item = RequireCurrentItem(*this);
            const QString& units = item->MCS_sDwellUnits;
            double scale = 0.0;
            if (units == QStringLiteral("ns")) scale = 1.0;
            else if (units == QStringLiteral("us")) scale = 1000.0;
            else if (units == QStringLiteral("ms")) scale = 1000000.0;
            else if (units == QStringLiteral("s")) scale = 1000000000.0;
            text = zoom;
            if (scale != 0.0)
                text += MGlobals::FormatTime(static_cast<float>(static_cast<double>(n) * item->MCS_iDwellTime * scale), 2);
            break;
        }
        case ModeRow::XUnit::FastDwell: {
            const std::shared_ptr<CTreeItem> item = RequireCurrentItem(*this);
            const double cal = McsParams::GetFastMCSCal(fastMCSmode, item->FMCS_iDwellIndex);
            text = zoom + MGlobals::FormatTime(static_cast<float>(static_cast<double>(n) * cal), 2);
            MDebug::LogMessage(QStringLiteral("AFMain.UpdateInfoBar: Fast MCS info bar range = ") + text,
                               MDebug::Information);
            break;
        }
        case ModeRow::XUnit::MCA3Dwell: {
            const std::shared_ptr<CTreeItem> item = RequireCurrentItem(*this);
            text = zoom + MGlobals::FormatTime(static_cast<float>(25.0 * item->MCA3MCS_lDwellIndex * static_cast<double>(n)), 2);
            MDebug::LogMessage(QStringLiteral("AFMain.UpdateInfoBar: MCA3 MCS info bar range = ") + text,
                               MDebug::Information);
            break;
        }
        case ModeRow::XUnit::Channels: {
            text = zoom + CountText(n) + QStringLiteral("ch");
            double perChannel = 0.0;
            if (shown && shown->DataValid() && shown->TCal() > 0.0f) {
                // A curve shown with the calibration it was measured with (a loaded one too,
                // whatever card this instrument has).
                perChannel = shown->TCal();
            } else if (row.ScanFile && WindowMicroScan(*this).rFileTCal > 0.0f) {
                // A scan opened from its file is shown in its own channels, whether or not one
                // of its curves is current: the card's width (and its TCal panel) is not its.
                perChannel = WindowMicroScan(*this).rFileTCal;
            } else if (CardType(*this) == DAQCardType::TDC) {
                // The hub's TDC card: the time per channel of its present range.
                perChannel = UpdateTCalValue();
            } else {
                const VbArray<float>& table = MGlobals::TCalTable;
                const qint16 i = MGlobals::TACRangeIndex;
                // No range chosen yet: no time per channel.
                if (table.IsDimensioned() && i >= table.LBound() && i <= table.UBound()) perChannel = table(i);
            }
            if (perChannel != 0.0)
                text += QStringLiteral(" (") + MGlobals::FormatTime(static_cast<float>(perChannel * static_cast<double>(n)), 2) +
                        QStringLiteral(")");
            break;
        }
        }
        SetPanel(sbarInfo, QStringLiteral("ZOOM"), text);
    } catch (const AppError& e) {
        MDebug::LogMessage(QStringLiteral("AFMain.UpdateInfoBar: error ") + QString::number(e.Number) + QStringLiteral(", ") +
                               e.Description,
                           MDebug::Warning);
    }
}

void AFMain::cwgMain_CursorChange(int cursorIndex, double x, double y) {
    Q_UNUSED(cursorIndex);
    QString text = CursorPanelText(x, y, false);
    if (PresentRow(*this).Unit == ModeRow::XUnit::Nanometres) {
        // Normalised, ratio and processed spectra are fractions: show three decimals.
        if (ToolChecked(abarMain, QStringLiteral("tbExtraTools"), QStringLiteral("PeakNorm")) ||
            ToolChecked(abarMain, QStringLiteral("mnuTree"), QStringLiteral("DisplayR")) ||
            ToolChecked(abarMain, QStringLiteral("mnuTree"), QStringLiteral("DisplayProcessedData")))
            text = QStringLiteral("Cursor: ") + CountText(IntPart(x)) + QStringLiteral(";") + Vb::Format(y, QStringLiteral("0.0##")) +
                   QStringLiteral("  ");
    }
    SetPanel(sbarInfo, QStringLiteral("CURSOR"), text);
}

void AFMain::cwgMain_KeyDown(int keyCode) {
    if (keyCode < GraphKey::Left || keyCode > GraphKey::Down) return;
    IGraph& g = Graph(*this);
    IGraphCursor& cursor = g.Cursor(QStringLiteral("Active"));
    const qint64 a = Vb::CLng(cursor.X());
    const qint64 n = DataSize(*this);
    const qint64 last = std::max<qint64>(0, n - 1);

    // One step from p; the bound tests use the position the key started from.
    const auto stepFrom = [&](qint64 p) -> qint64 {
        switch (keyCode) {
        case GraphKey::Left: return a <= 0 ? 0 : p - 1;
        case GraphKey::Right: return a < last ? p + 1 : last;
        case GraphKey::Up: return a < n - 10 ? p + 10 : last;
        default: return a < 10 ? 0 : p - 10;   // down
        }
    };

    // The cursor settles on a point of its plot; where no point lies in the way it reads back
    // where it was, and the step is taken again until it moves or reaches an end. The ends
    // bound the walk even when the plot is empty or the cursor stands outside the channels
    // (a first step that lands outside them is not repeated).
    qint64 p = stepFrom(a);
    cursor.SetX(static_cast<double>(p));
    while (IntPart(cursor.X()) == a && p > 0 && p < last) {
        p = std::clamp<qint64>(stepFrom(p), 0, last);
        cursor.SetX(static_cast<double>(p));
    }

    // Keep the cursor in view, keeping the width of the view.
    IGraphAxis& xAxis = g.XAxis();
    const qint64 xMin = IntPart(xAxis.Minimum());
    const qint64 xMax = IntPart(xAxis.Maximum());
    const qint64 w = xMax - xMin;
    if (p < xMin) xAxis.SetRange(static_cast<double>(p), static_cast<double>(p + w));
    else if (p > xMax) xAxis.SetRange(static_cast<double>(p - w), static_cast<double>(p));

    UpdateInfoBar();
}

void AFMain::cwgMain_MouseDown(int button, int shift, double x, double y) {
    Q_UNUSED(button);
    Q_UNUSED(shift);
    Q_UNUSED(x);
    Q_UNUSED(y);
    const int track = Graph(*this).TrackMode();
    if (!picGraph) return;
    if (GraphTrack::IsPan(track)) picGraph->setCursor(imgHandGrab);
    else if (GraphTrack::IsZoom(track)) picGraph->setCursor(imgDrag);
}

void AFMain::cwgMain_MouseUp(int button, int shift, double x, double y) {
    Q_UNUSED(button);
    Q_UNUSED(shift);
    Q_UNUSED(x);
    Q_UNUSED(y);
    IGraph& g = Graph(*this);
    const int track = g.TrackMode();
    const bool zoom = GraphTrack::IsZoom(track);
    if (!zoom && !GraphTrack::IsPan(track)) return;
    if (picGraph) picGraph->setCursor(zoom ? imgZoom : imgHandOpen);
    auto* view = qobject_cast<FTRES3D*>(WindowTres(*this).TRES3DWindow());
    if (PresentRow(*this).KeepsTresFile && view && view->isVisible()) {
        // The view bounds the range by the set's own channels, which may pass the card's.
        const qint32 lo = std::max<qint32>(1, Vb::CLng(g.XAxis().Minimum()));
        view->ZoomTo(lo, Vb::CLng(g.XAxis().Maximum()), -1);
    }
    // Only a new X range changes the panels.
    if (track == GraphTrack::ZoomX || track == GraphTrack::ZoomXY) UpdateInfoBar();
}

void AFMain::CentreActiveCursor() {
    IGraph& g = Graph(*this);
    SelectGraphTool(QStringLiteral("Cursor"));
    g.SetTrackMode(GraphTrack::Cursor);
    if (picGraph) picGraph->unsetCursor();

    const double xMin = g.XAxis().Minimum();
    const double xMax = g.XAxis().Maximum();
    // Whole-number division: the width is rounded first, then halved towards zero.
    double x = xMin + static_cast<double>(static_cast<qint64>(Vb::CLng(xMax - xMin)) / 2);
    // With the time expander's amplifier fitted but off, the prompt sits left of centre.
    if (const IFrameHost* host = MGlobals::FrameHost()) {
        if (host->HubPresent() && host->BiasedAmpPresent() && !host->BiasedAmpOn() && xMin == 1.0 &&
            xMax == static_cast<double>(DataSize(*this)))
            x -= 10.0;
    }
    IGraphCursor& cursor = g.Cursor(QStringLiteral("Active"));
    cursor.SetX(x);
    SetPanel(sbarInfo, QStringLiteral("CURSOR"), CursorPanelText(cursor.X(), cursor.Y(), true));
}
