// The gated steady-state scan's steps: the settings, the pulse train and the gates, one burst
// per wavelength counted inside the gates, and the curve with its limit.
#include "GatedSteadyStateRun.h"
#include "AppError.h"
#include "CTreeItem.h"
#include "Clock.h"
#include "IGatedCounterControls.h"
#include "IGraph.h"
#include "IInstrumentObjects.h"
#include "IQV.h"
#include "MDebug.h"
#include "MGlobalsFatal.h"
#include "MGlobalsSettings.h"
#include "MTVOverlay.h"
#include "MeasurementTree.h"
#include "MeasurementTreeState.h"
#include "ModeWindow.h"
#include "Prompt.h"
#include "ScanDefaults.h"
#include "RateMeterState.h"
#include "ScanLoop.h"
#include "Stream.h"
#include "Tool.h"
#include "Vb.h"
#include "WaitUntil.h"
#include <algorithm>

using MDebug::Log;
using namespace WavelengthScan;
using Ctl = IGatedCounterControls::Control;

namespace {

// Each monochromator's scan settings sit in a subsection named after its number, such as
// Settings\GSS\2.
const QString kGSSSection = QStringLiteral("Settings\\GSS");
const QString kGSSTitle = QStringLiteral("Gated Steady State");

} // namespace

// Keeps a reference only, so the run must not outlive the mode; StartGSS creates it on the stack.
GatedSteadyStateRun::GatedSteadyStateRun(GatedSteadyStateMode& mode) : m_mode(mode) {}

ModeWindow& GatedSteadyStateRun::Context() { return m_mode.Context(); }
ScanLoop& GatedSteadyStateRun::Loop() { return m_mode.Loop(); }

bool GatedSteadyStateRun::SelectItem() {
    ModeWindow& c = Context();
    MeasurementTreeState& t = c.Tree();
    Log(QStringLiteral("AFMain.StartGSS"));
    hItem = t.hCurrentItem;
    item = ItemOf(c, hItem);
    // A missing item or an item of another type ends the start before any hardware is touched.
    if (!item || item->ItemType() != TreeItemType::GatedSteadyState) {
        Log(QStringLiteral("AFMain.StartGSS: the current item is not a gated steady-state curve"), MDebug::Warning);
        return false;
    }
    return true;
}

bool GatedSteadyStateRun::ReadSettings() {
    // Selected picks the subsection. Every key falls back to the value from ScanDefaults::Run when
    // it is unset.
    selected = Vb::CInt(Setting(kGSSSection, QStringLiteral("Selected"), ScanDefaults::Run("Selected")));
    const QString section = kGSSSection + QLatin1Char('\\') + QString::number(selected);
    const auto value = [&section](const char* key) { return Setting(section, QString::fromLatin1(key), ScanDefaults::Run(key)); };
    start = Vb::CInt(value("Start"));
    stop = Vb::CInt(value("Stop"));
    inc = Vb::CInt(value("Inc"));
    // The timing is worked out from the settings as they stand (double); the item keeps its
    // single-precision copies.
    dwell = Vb::Val(value("Dwell"));
    freq = Vb::Val(value("Freq"));
    repDuration = Vb::Val(value("RepDuration"));
    gateDelay = Vb::Val(value("GateDelay"));
    gateDuration = Vb::Val(value("GateDuration"));
    rev = value("RevMode");
    // A zero step could never get from start to stop, so the scan is refused before the loop
    // begins.
    if (inc == 0) {
        Ui::Prompt::Current().MsgBox(QStringLiteral("The step increment is 0nm, so the scan cannot step from ") +
                                         QString::number(start) + QStringLiteral("nm to ") + QString::number(stop) +
                                         QStringLiteral("nm.\n\nPlease choose a step increment in the parameters window."),
                                     Ui::Information, kGSSTitle);
        return false;
    }
    return true;
}

bool GatedSteadyStateRun::Begin() { return Loop().Begin(); }

void GatedSteadyStateRun::Prepare() {
    ModeWindow& c = Context();
    MeasurementTreeState& t = c.Tree();
    tm = GatedSteadyStateMode::TimingOf(freq, dwell, repDuration, gateDelay, gateDuration, GatedSteadyStateMode::BlockingNs());
    m_gc = &IGatedCounterControls::Current();
    tree = t.TreeModel;
    g = c.Graph();
    // The point count comes from PointCount, and the counts array is created with its wavelengths
    // before the first point.
    n = PointCount(start, stop, inc);
    data = Wavelengths<qint32>(start, inc, n);
    overLimit = false;
    timedOut = false;
    ratesWereOn = c.RateMetersRunning();
    // The meters come back with the channels that were counting.
    channelsOn.clear();
    // The channels that were on are recorded as digits, so channels 1 and 3 give "13". End
    // restarts the meters with exactly these.
    for (int ch = 1; ch <= 6; ++ch)
        if (c.Rates().RateChannelOn[static_cast<size_t>(ch - 1)]) channelsOn += QString::number(ch);
}

// An AppError from any step is logged, shown and turned into a stop request. The method still
// returns true, so the points already counted are stored and End runs.
bool GatedSteadyStateRun::Acquire() {
    try {
        Configure();
        StartGenerators();
        if (!Scan()) return false;
    } catch (const AppError& e) {
        Log(QStringLiteral("AFMain.StartGSS: Error: ") + QString::number(e.Number) + QStringLiteral(", ") + e.Description,
            MDebug::Warning);
        Ui::Prompt::Current().MsgBox(QStringLiteral("The scan stopped: ") + e.Description, Ui::Exclamation, kGSSTitle);
        Loop().RequestStop();
    }
    return true;
}

void GatedSteadyStateRun::Configure() {
    ModeWindow& c = Context();
    IGatedCounterControls& gc = *m_gc;
    // "1" selects counter number 2 and "0" selects 3. Any other text leaves the counter number as
    // it was, and the item's count mode follows whichever number is in force.
    if (rev == QLatin1String("1")) {
        gc.SetCounterNumber(2);
        Log(QStringLiteral("AFMain.StartGSS: cwcPhoton = 2"));
    } else if (rev == QLatin1String("0")) {
        gc.SetCounterNumber(3);
        Log(QStringLiteral("AFMain.StartGSS: cwcPhoton = 3"));
    }
    // Min and max keep the axis the right way round when the scan runs downward.
    if (g) g->XAxis().SetRange(std::min(start, stop), std::max(start, stop));
    c.UpdateInfoBar();
    item->SetGSSStartWL(static_cast<qint16>(start));
    item->SetGSSStopWL(static_cast<qint16>(stop));
    item->SetGSSIncWL(static_cast<qint16>(inc));
    item->SetGSSDwell(static_cast<float>(dwell));
    item->SetGSSFreq(static_cast<float>(freq));
    item->SetGSSRepDuration(static_cast<float>(repDuration));
    item->SetGSSDuty(static_cast<float>(tm.Duty));
    item->SetGSSGateDuration(static_cast<float>(gateDuration));
    item->SetGSSGateDelay(static_cast<float>(gateDelay));
    Log(QStringLiteral("AFMain.StartGSS: GSSStartWL =") + QString::number(item->GSSStartWL()));
    Log(QStringLiteral("AFMain.StartGSS: GSSStopWL = ") + QString::number(item->GSSStopWL()));
    Log(QStringLiteral("AFMain.StartGSS: GSSIncWL = ") + QString::number(item->GSSIncWL()));
    Log(QStringLiteral("AFMain.StartGSS: GSSDwell = ") + Vb::CStr(item->GSSDwell()));
    Log(QStringLiteral("AFMain.StartGSS: GSSFreq = ") + Vb::CStr(item->GSSFreq()));
    Log(QStringLiteral("AFMain.StartGSS: GSSRepDuration = ") + Vb::CStr(item->GSSRepDuration()));
    Log(QStringLiteral("AFMain.StartGSS: GSSDuty = ") + Vb::CStr(item->GSSDuty()));
    Log(QStringLiteral("AFMain.StartGSS: GSSGateDuration = ") + Vb::CStr(item->GSSGateDuration()));
    Log(QStringLiteral("AFMain.StartGSS: GSSGateDelay = ") + Vb::CStr(item->GSSGateDelay()));
    item->SetGSSSelMono(static_cast<qint16>(selected));
    item->SetGSSCountMode(gc.CounterNumber() == 2 ? 1 : 0);
    m_mode.SetLimitMarker(tm.Limit);
    Log(QStringLiteral("AFMain.StartGSS: GSS limit value is ") + Vb::CStr(tm.Limit) + QStringLiteral(" counts"));
}

void GatedSteadyStateRun::StartGenerators() {
    ModeWindow& c = Context();
    IGatedCounterControls& gc = *m_gc;
    // The meters stop before the generators start; End restarts them from channelsOn.
    if (ratesWereOn) c.StopRateMeters();
    m_mode.m_iconFrame = 1;
    if (tree && tree->Exists(hItem)) tree->SetImage(hItem, QStringLiteral("FRAME1"));
    item->SetStartDate(VbDate::FromDateTime(Clock::Current().Now()).Value);
    if (Tool* s = c.FindTool(QStringLiteral("Stop"))) s->SetEnabled(true);

    Log(QStringLiteral("AFMain.StartGSS: lPulses = ") + QString::number(tm.Pulses));
    gc.SetPulseTrain(tm.Pulses, freq, tm.Duty);
    gc.RouteSignal(gc.Device(Ctl::Trigger), 14, 35, 0, 7);
    gc.SetGatePhases(tm.Phase1, tm.Phase2);
    Log(QStringLiteral("AFMain.StartGSS: Gate Phase1 = ") + Vb::CStr(tm.Phase1));
    Log(QStringLiteral("AFMain.StartGSS: Gate Phase2 = ") + Vb::CStr(tm.Phase2));
    gc.RouteSignal(gc.Device(Ctl::Gate), 15, 35, 0, 5);
    if (IQV* qv = c.Instruments().QV(); qv && qv->Present()) qv->SetShutter(2);
}

bool GatedSteadyStateRun::Scan() {
    autoscale = !MGlobals::GetSettingBool(QStringLiteral("Settings"), QStringLiteral("DisableYZoom"), false);
    // The burst's length in ms, with the frequency kept at 1e-3 Hz or above so a zero frequency
    // cannot divide by zero. Example: 500 pulses at 1000 Hz give 500 ms, and the wait allows 5500
    // ms with the grace added.
    burstMs = qint64(tm.Pulses / std::max(1e-3, double(freq)) * 1000.0);
    peak = Peak();
    // The points end early on a stop request, a fatal point or a wait that did not finish.
    for (qint32 i = 1; i <= n && !Loop().StopRequested(); ++i) {
        const Point p = MeasurePoint(i);
        if (p == Point::Fatal) return false;
        if (p == Point::Ended) break;
    }
    return true;
}

GatedSteadyStateRun::Point GatedSteadyStateRun::MeasurePoint(qint32 i) {
    ModeWindow& c = Context();
    MeasurementTreeState& t = c.Tree();
    IGatedCounterControls& gc = *m_gc;
    // Example: start 400 and inc 5 put point 3 at 410 nm. A negative inc steps downward.
    const qint32 w = start + (i - 1) * inc;
    MoveMonochromator(c, selected, w);
    Log(QStringLiteral("AFMain.StartGSS: Mono at ") + QString::number(w) + QStringLiteral("nm"));
    c.UpdateHardwareTree();
    gc.Configure(Ctl::Trigger);
    gc.Configure(Ctl::Gate);
    // Both counts are zeroed before configuring, so each point counts from nothing.
    gc.SetCount(Ctl::Photon, 0);
    gc.Configure(Ctl::Photon);
    gc.SetCount(Ctl::Monitor, 0);
    gc.Configure(Ctl::Monitor);
    // Monitor, photon and gate start before the trigger that sends the burst, so no pulse comes
    // before the counters are running.
    gc.Start(Ctl::Monitor);
    gc.Start(Ctl::Photon);
    gc.Start(Ctl::Gate);
    gc.Start(Ctl::Trigger);
    // The burst is complete when the monitor has counted every pulse (or more).
    const WaitResult r = Loop().Wait(
        [&] {
            // The icon advances on every poll while the point waits.
            const bool done = gc.Read(Ctl::Monitor).Count >= static_cast<quint32>(std::max(0, tm.Pulses));
            m_mode.NextIconFrame(hItem);
            return done;
        },
        burstMs + GatedSteadyStateMode::BurstGraceMs);
    // A stop or a timeout leaves this point's counters running; StopCounters stops them and drops
    // the point.
    if (r != WaitResult::Done) {
        if (r == WaitResult::TimedOut) timedOut = true;
        return Point::Ended;
    }
    const IGatedCounterControls::Reading photons = gc.Read(Ctl::Photon);
    Log(QStringLiteral("AFMain.StartGSS: vData = ") + QString::number(photons.Count) +
        (photons.Overflow ? QStringLiteral(" (overflow)") : QString()));
    gc.Stop(Ctl::Trigger);
    gc.Stop(Ctl::Gate);
    gc.Stop(Ctl::Photon);
    gc.Stop(Ctl::Monitor);
    // Clamped into qint32, so any count above 2147483647 is stored as 2147483647.
    const qint32 count = static_cast<qint32>(std::min<quint32>(photons.Count, 0x7FFFFFFF));
    data(1, i) = count;
    // Strictly greater, so on a tie the first wavelength to reach the peak keeps it.
    if (count > peak.Value) {
        peak.Value = count;
        peak.Wavelength = w;
    }
    c.SetInfoPanel(QStringLiteral("PEAK"), PeakText(peak, false));
    if (GatedSteadyStateMode::OverLimit(count, tm.Limit)) overLimit = true;
    Draw(g, QStringLiteral("Active"), data);
    if (g && g->HasPlot(QStringLiteral("Active"))) g->Plot(QStringLiteral("Active")).SetVisible(true);
    Draw(g, QStringLiteral("Plot-") + QString::number(t.iCurrentIndex), data);
    const QString own = QStringLiteral("Plot-") + QString::number(item->PlotIndex());
    if (g && g->HasPlot(own)) g->Plot(own).SetVisible(true);
    // The counts have already been drawn into the current plot before this test. A mismatch raises
    // the fatal error and ends the scan without storing the curve.
    if (t.iCurrentIndex != item->PlotIndex()) {
        Log(QStringLiteral("AFMain.StartGSS: (iCurrentIndex <> oTreeItem.PlotIndex)"), MDebug::Critical);
        MGlobals::FatalError(QString());
        return Point::Fatal;
    }
    ScaleY(g, autoscale);
    // The cursor settles on the new points without a move of the user's: the panel says where
    // it stands now (the run does not select the item again at its end, which would).
    c.SetInfoPanel(QStringLiteral("CURSOR"), CursorText(g, false));
    return Point::Next;
}

void GatedSteadyStateRun::StopCounters() {
    IGatedCounterControls& gc = *m_gc;
    // A completed point stops its own counters, so only a stop or a timeout leaves any running.
    if (Loop().StopRequested() || timedOut) {
        // The generators and counters of the interrupted point stop; what they counted is dropped.
        try {
            gc.Stop(Ctl::Trigger);
            gc.Stop(Ctl::Gate);
            gc.Stop(Ctl::Photon);
            gc.Stop(Ctl::Monitor);
        } catch (const AppError& e) {
            Log(QStringLiteral("AFMain.StartGSS: stopping the counters: ") + e.Description, MDebug::Warning);
        }
    }
}

void GatedSteadyStateRun::StoreCurve() {
    // The curve is stored even when the scan stopped early, and the item is marked as needing a
    // save.
    item->SetGSSData(data);
    if (tree && tree->Exists(hItem)) tree->SetImage(hItem, QStringLiteral("TICK"));
    item->SetDataValid(true);
    Context().SetItemOverlay(hItem, MTVOverlay::NeedsSaved);
    item->SetNeedsSaved(true);
}

void GatedSteadyStateRun::End() {
    ModeWindow& c = Context();
    // The loop ends before the meters restart. Both messages can show, the timeout first.
    Loop().End();
    if (ratesWereOn) c.StartRateMeters(channelsOn);
    if (timedOut)
        Ui::Prompt::Current().MsgBox(
            QStringLiteral("The pulse generators did not complete a burst of ") + QString::number(tm.Pulses) +
                QStringLiteral(" pulses.\n\nThe scan has stopped; the points measured so far are kept."),
            Ui::Exclamation, kGSSTitle);
    if (overLimit)
        Ui::Prompt::Current().MsgBox(QStringLiteral("The limit was reached or exceeded during the data acquisition."),
                                     Ui::Information, QStringLiteral("GSS Limit"));
    Log(QStringLiteral("AFMain.StartGSS: OK"));
}
