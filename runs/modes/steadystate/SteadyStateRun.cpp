// The steady-state scan's steps: the settings, the counting source, one count of the signal
// channel per wavelength with the reference read over the same light, and the spectrum.
#include "SteadyStateRun.h"
#include "AppError.h"
#include "CDAQCard.h"
#include "CTreeItem.h"
#include "Clock.h"
#include "IGraph.h"
#include "IInstrumentObjects.h"
#include "IQV.h"
#include "ITDCCardRole.h"
#include "MDebug.h"
#include "MGlobalsSettings.h"
#include "MNIDAQ.h"
#include "MTVOverlay.h"
#include "MeasurementTree.h"
#include "MeasurementTreeState.h"
#include "ModeWindow.h"
#include "Prompt.h"
#include "RateMeterState.h"
#include "ScanLoop.h"
#include "Stream.h"
#include "Tool.h"
#include "Vb.h"
#include <QTimer>
#include <algorithm>
#include <optional>

using MDebug::Log;
using namespace WavelengthScan;

namespace {

const QString kSteadyRunTitle = QStringLiteral("Steady State");

void SteadyRunEnableTool(ModeWindow& c, const char* key, bool enabled, const char* band = nullptr) {
    if (Tool* t = c.FindTool(QString::fromLatin1(key), band ? QString::fromLatin1(band) : QString())) t->SetEnabled(enabled);
}

} // namespace

SteadyStateRun::SteadyStateRun(SteadyStateMode& mode) : m_mode(mode) {}

ModeWindow& SteadyStateRun::Context() { return m_mode.Context(); }
ScanLoop& SteadyStateRun::Loop() { return m_mode.Loop(); }

// Takes the tree's current item. A missing item or one that is not a steady-state item ends the
// start with a log line only, and no box.
bool SteadyStateRun::SelectItem() {
    ModeWindow& c = Context();
    MeasurementTreeState& t = c.Tree();
    Log(QStringLiteral("AFMain.StartSteadyState"));
    hItem = t.hCurrentItem;
    item = ItemOf(c, hItem);
    if (!item || item->ItemType() != TreeItemType::SteadyState) {
        Log(QStringLiteral("AFMain.StartSteadyState: the current item is not a steady-state curve"), MDebug::Warning);
        return false;
    }
    return true;
}

bool SteadyStateRun::ReadSettings() {
    // The settings are kept in s, and every later step uses them.
    s = m_mode.ReadScan();
    Log(QStringLiteral("AFMain.StartSteadyState: iSelected = ") + QString::number(s.Selected));
    Log(QStringLiteral("AFMain.StartSteadyState: iStart = ") + QString::number(s.Start));
    Log(QStringLiteral("AFMain.StartSteadyState: iStop = ") + QString::number(s.Stop));
    Log(QStringLiteral("AFMain.StartSteadyState: iInc = ") + QString::number(s.Inc));
    Log(QStringLiteral("AFMain.StartSteadyState: rDwell = ") + Vb::CStr(s.Dwell));
    Log(QStringLiteral("AFMain.StartSteadyState: iCounter = ") + QString::number(s.Counter));
    if (s.Inc == 0) {
        // An increment of 0 would never reach the stop wavelength.
        Ui::Prompt::Current().MsgBox(QStringLiteral("The step increment is 0nm, so the scan cannot step from ") +
                                         QString::number(s.Start) + QStringLiteral("nm to ") + QString::number(s.Stop) +
                                         QStringLiteral("nm.\n\nPlease choose a step increment in the parameters window."),
                                     Ui::Information, kSteadyRunTitle);
        return false;
    }
    return true;
}

bool SteadyStateRun::Begin() { return Loop().Begin(); }

void SteadyStateRun::Prepare() {
    ModeWindow& c = Context();
    // Cleared so that a time-out from an earlier scan is not carried into this one.
    m_mode.m_timedOut = false;
    c.Tree().hMenuItem = hItem;
    m_mode.ShowSChannel();

    // The point count n sizes both tables. Point i's wavelength, Start+(i-1)×Inc, is the one
    // MeasurePoint moves the monochromator to.
    n = PointCount(s.Start, s.Stop, s.Inc);
    ss = Wavelengths<qint32>(s.Start, s.Inc, n);
    rchan = Wavelengths<float>(s.Start, s.Inc, n);
    g = c.Graph();
    // min/max keeps the axis range ascending when Start is above Stop.
    if (g) g->XAxis().SetRange(std::min(s.Start, s.Stop), std::max(s.Start, s.Stop));
    c.UpdateInfoBar();

    // The scan's parameters are written into the item before any point is measured, narrowed to
    // qint16.
    item->SetSSStartWL(static_cast<qint16>(s.Start));
    item->SetSSStopWL(static_cast<qint16>(s.Stop));
    item->SetSSIncWL(static_cast<qint16>(s.Inc));
    item->SetSSDwell(s.Dwell);
    item->SetSSSelMono(static_cast<qint16>(s.Selected));
    // Count mode 1 means channel 1's counter; 0 covers channel 2 and no counter alike.
    item->SetSSCountMode(s.Counter == MNIDAQ::ChannelCounter(1) ? 1 : 0);
}

void SteadyStateRun::TakeCounter() {
    ModeWindow& c = Context();
    // The counting source the rate meters use.
    const QString source = c.Instruments().RateCounterCard();
    // The board is used only for source "6602" with a device index of 0 or more. When neither the
    // board nor the TDC is chosen, every point keeps a count of 0.
    board = source == QLatin1String("6602") && MNIDAQ::iNIDevice() >= 0;
    tdc = source == QLatin1String("TDC");
    RateMeterState& rates = c.Rates();
    ratesWereOn = board && c.RateMetersRunning();
    if (ratesWereOn) c.StopRateMeters();
    // The timer's interval and running state are saved so that End can restore them after a TDC
    // scan.
    timerInterval = rates.tmrBGRate ? rates.tmrBGRate->interval() : 0;
    timerActive = rates.tmrBGRate && rates.tmrBGRate->isActive();
    going = true;
    if (!tdc) return;
    if (rates.tmrBGRate) rates.tmrBGRate->start();
    // The code is the dwell in ms: 0.1 s → 100 → integration 0, 1 s → 1, 10 s → 2. Any other dwell
    // leaves the card's integration time as it was.
    const qint32 code = Vb::CLng(double(s.Dwell) * 1000.0);
    CDAQCard* card = c.Card();
    if (ITDCCardRole* role = card ? card->TDCCard() : nullptr) {
        if (code == 100) role->SetIntegrationTime(0);
        else if (code == 1000) role->SetIntegrationTime(1);
        else if (code == 10000) role->SetIntegrationTime(2);
    }
    // A dwell of 1 s gives a refresh interval of 1050 ms.
    if (rates.tmrBGRate) rates.tmrBGRate->setInterval(Vb::CLng(double(s.Dwell) * 1050.0));
    // The first refresh after the change of integration time is not a whole dwell.
    going = m_mode.WaitForRate(s, s.Start);
}

void SteadyStateRun::MarkStarted() {
    ModeWindow& c = Context();
    tree = c.Tree().TreeModel;
    // The frame restarts at 1, so the first NextIconFrame shows FRAME2.
    m_mode.m_iconFrame = 1;
    if (tree && tree->Exists(hItem)) tree->SetImage(hItem, QStringLiteral("FRAME1"));
    item->SetStartDate(VbDate::FromDateTime(Clock::Current().Now()).Value);
    SteadyRunEnableTool(c, "Stop", true);
    // PeakNorm stays disabled during the scan; End enables it again.
    SteadyRunEnableTool(c, "PeakNorm", false, "tbExtraTools");
}

void SteadyStateRun::StartOptics() {
    IQV* optics = Context().Instruments().QV();
    // With no optics, qv stays null and every point stores 0 for R.
    qv = optics && optics->Present() ? optics : nullptr;
    if (!qv) return;
    qv->GoSteadyState();
    qv->SetShutter(2);
    if (qv->SCD_RPresent()) {
        qv->SetSCD_R_Units();
        qv->SetSCD_R_IntegrationTime(ReferenceSeconds(s.Dwell));
    }
}

void SteadyStateRun::Scan() {
    autoscale = !MGlobals::GetSettingBool(QStringLiteral("Settings"), QStringLiteral("DisableYZoom"), false);
    // The peak is reset so that only this scan's points can set it.
    peak = Peak();
    try {
        // The loop runs until all n points are done, Stop is asked for, MeasurePoint fails, or
        // going is false because the TDC's first refresh never came.
        for (qint32 i = 1; going && i <= n && !Loop().StopRequested(); ++i)
            if (!MeasurePoint(i)) break;
    } catch (const AppError& e) {
        // A device or counter that fails ends the scan; what was measured stays.
        Log(QStringLiteral("AFMain.StartSteadyState: Error: ") + QString::number(e.Number) + QStringLiteral(", ") + e.Description,
            MDebug::Warning);
        Ui::Prompt::Current().MsgBox(QStringLiteral("The scan stopped: ") + e.Description, Ui::Exclamation, kSteadyRunTitle);
    }
}

bool SteadyStateRun::MeasurePoint(qint32 i) {
    ModeWindow& c = Context();
    // For example, Start 200, Inc 50 and i=3 give 300 nm.
    const qint32 w = s.Start + (i - 1) * s.Inc;
    MoveMonochromator(c, s.Selected, w);
    Log(QStringLiteral("AFMain.StartSteadyState: Mono at ") + QString::number(w) + QStringLiteral("nm"));
    c.UpdateHardwareTree();
    // Stop is checked after the move and before any counting starts, so an interrupted point
    // stores nothing.
    if (Loop().StopRequested()) return false;
    // The reference integrates while the signal channel counts, over the same light.
    if (qv) qv->StartSCD_R_Acquire();
    std::optional<qint32> count = 0;
    if (board) count = m_mode.CountOnBoard(s, hItem, w);
    else if (tdc) count = m_mode.CountOnTDC(s, w);
    // nullopt means Stop or a time-out; nothing of this point is stored, and the scan ends.
    if (!count) return false;
    rchan(1, i) = qv ? static_cast<float>(qv->FinishSCD_R_Acquire()) : 0.0f;
    ss(1, i) = *count;
    // The comparison is strictly greater, so among equal maxima the earlier wavelength is kept.
    if (*count > peak.Value) {
        peak.Value = *count;
        peak.Wavelength = w;
    }
    c.SetInfoPanel(QStringLiteral("PEAK"), PeakText(peak, false));
    // The item's own plot is updated and then hidden, so the growing curve shows only on Active.
    Draw(g, QStringLiteral("Plot-") + QString::number(item->PlotIndex()), ss);
    if (g && g->HasPlot(QStringLiteral("Plot-") + QString::number(item->PlotIndex())))
        g->Plot(QStringLiteral("Plot-") + QString::number(item->PlotIndex())).SetVisible(false);
    Draw(g, QStringLiteral("Active"), ss);
    if (g && g->HasPlot(QStringLiteral("Active"))) g->Plot(QStringLiteral("Active")).SetVisible(true);
    ScaleY(g, autoscale);
    // The cursor settles on the new points without a move of the user's: the panel says where
    // it stands now, point by point, rather than the reading of before the scan.
    c.SetInfoPanel(QStringLiteral("CURSOR"), CursorText(g, false));
    return true;
}

void SteadyStateRun::StoreCurve() {
    // The curve is stored and marked valid even after Stop or a time-out, so the points measured
    // before then are kept.
    item->SetSSData(ss);
    item->SetRchanData(rchan);
    if (tree && tree->Exists(hItem)) tree->SetImage(hItem, QStringLiteral("TICK"));
    item->SetDataValid(true);
    item->SetRchanDataValid(true);
    Context().SetItemOverlay(hItem, MTVOverlay::NeedsSaved);
    item->SetNeedsSaved(true);
}

void SteadyStateRun::End() {
    ModeWindow& c = Context();
    RateMeterState& rates = c.Rates();
    Loop().End();
    SteadyRunEnableTool(c, "PeakNorm", true, "tbExtraTools");
    // The meters restart only if the board scan stopped them in TakeCounter.
    if (ratesWereOn) c.StartRateMeters(QStringLiteral("123456"));
    // For a TDC scan, the timer gets back the interval and running state it had before the scan.
    if (tdc && rates.tmrBGRate) {
        rates.tmrBGRate->setInterval(timerInterval);
        if (timerActive) rates.tmrBGRate->start();
        else rates.tmrBGRate->stop();
    }
    // The finished item is shown again through the click handler, which refreshes Start, the plots
    // and the panels.
    m_mode.HandleSSClick(hItem, false);
    if (tree && tree->Exists(hItem)) tree->SetSelected(hItem);
    Log(QStringLiteral("AFMain.StartSteadyState: OK"));
}
