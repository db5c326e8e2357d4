#include "GatedSteadyStateMode.h"
#include "AppError.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "Clock.h"
#include "Stream.h"
#include "EvqSaveRefusal.h"
#include "FGSSParams.h"
#include "FGraphColours.h"
#include "IDevices.h"
#include "IGatedCounterControls.h"
#include "IGraph.h"
#include "IInstrumentObjects.h"
#include "IQV.h"
#include "MDebug.h"
#include "MGlobalsFatal.h"
#include "MGlobalsSettings.h"
#include "MGlobalsTables.h"
#include "MNIDAQ.h"
#include "MTVOverlay.h"
#include "MeasurementTree.h"
#include "MeasurementTreeState.h"
#include "ModeWindow.h"
#include "Prompt.h"
#include "RateMeterState.h"
#include "Tool.h"
#include "Vb.h"
#include "WaitUntil.h"
#include <cmath>

using MDebug::Log;
using namespace WavelengthScan;
using Ctl = IGatedCounterControls::Control;

namespace {

const QString kGSSSection = QStringLiteral("Settings\\GSS");
const QString kGSSTitle = QStringLiteral("Gated Steady State");

Tool* GSSTool(ModeWindow& c, const char* key, const char* band = nullptr) {
    return c.FindTool(QString::fromLatin1(key), band ? QString::fromLatin1(band) : QString());
}

double GSSBlockingNs() { return Vb::Val(Setting(QStringLiteral("Settings\\MCS"), QStringLiteral("W"), 10)); }

// Two values computed from the same decimal settings in a different order differ in their last
// bits only: far less than this share of either.
bool GSSSameDecimal(double a, double b) { return std::fabs(a - b) <= 1e-9 * std::max(std::fabs(a), std::fabs(b)); }

} // namespace

bool GatedSteadyStateMode::OverLimit(qint64 count, double limit) { return count > limit && !GSSSameDecimal(double(count), limit); }

GatedSteadyStateMode::Timing GatedSteadyStateMode::TimingOf(double freq, double dwell, double repDuration,
                                                             double gateDelay, double gateDuration, double blockingNs) {
    Timing t;
    t.Duty = repDuration * freq;
    // The settings are decimal texts: a duty of exactly one half is the one the pulse generator
    // is not given, whatever binary rounding the product picked up.
    if (GSSSameDecimal(t.Duty, 0.5)) t.Duty = 0.501;
    t.Pulses = static_cast<qint32>(std::nearbyint(freq * dwell));
    t.Limit = blockingNs > 0.0 ? gateDuration * freq * dwell / (50.0 * blockingNs * 1e-9) : 0.0;
    t.Phase1 = std::max(2.0, gateDelay * 8e7 - 4.0);
    t.Phase2 = std::max(2.0, gateDuration * 8e7);
    return t;
}

// ---- Set-up

void GatedSteadyStateMode::Init(const QString&, qint16) { InitGSS(); }

void GatedSteadyStateMode::InitGSS() {
    ModeWindow& c = Context();
    Log(QStringLiteral("AFMain.InitGSS: ..."));
    MGlobals::CurrentMode = MGlobals::EMode::GSS;
    AddFirstPlot(c, QStringLiteral("GSS Measurement"), TreeItemType::GatedSteadyState, false);
    Log(QStringLiteral("AFMain.InitGSS: tree items added"));

    for (const char* key : {"Save", "LogLin", "FwHm"})
        if (Tool* tool = GSSTool(c, key)) tool->SetEnabled(true);
    for (const char* key : {"Erase", "RevX"})
        if (Tool* tool = GSSTool(c, key)) tool->SetEnabled(false);
    for (const char* key : {"NewSS", "ExitSep"})
        if (Tool* tool = GSSTool(c, key, "mnuFile")) tool->SetVisible(true);
    if (Tool* tool = GSSTool(c, "PeakNorm", "tbExtraTools")) tool->SetEnabled(true);
    c.ShowBand(QStringLiteral("tbExtraTools"), true);
    c.RefreshTools();

    if (IGraph* g = c.Graph()) {
        g->XAxis().SetCaption(QStringLiteral("Wavelength (nm)"));
        const IDevices* devices = c.Instruments().Devices();
        const double longest = devices ? devices->MaxOfAllMonos() : 0.0;
        g->XAxis().SetRange(1.0, longest > 1.0 ? longest : double(IDevices::MAX_SUPPORTED_MONO_WAVELENGTH));
        if (g->HasPlot(QStringLiteral("Active"))) {
            g->Plot(QStringLiteral("Active")).SetLineStyle(1);
            g->Plot(QStringLiteral("Active")).SetLineColor(Colour(QStringLiteral("ActiveColour"), 65280));
        }
        if (g->HasPlot(QStringLiteral("Plot-1"))) {
            g->Plot(QStringLiteral("Plot-1")).SetLineStyle(5);
            g->Plot(QStringLiteral("Plot-1"))
                .SetLineColor(Colour(QStringLiteral("BackgroundColour"), FGraphColours::DefaultBackgroundColour));
        }
    }
    c.UpdateInfoBar();
    c.SetStatusPanel(QStringLiteral("TCAL"), QString(), QString(), false, false);
    c.SetStatusPanel(QStringLiteral("ALPHA"), QString(), QString(), false, false);
    c.InitHardwareTree(MGlobals::EMode::GSS);
    c.UpdateHardwareTree();
    IGatedCounterControls& gc = IGatedCounterControls::Current();
    gc.SetDevice(Ctl::Trigger, MNIDAQ::iNIDevice());
    gc.SetDevice(Ctl::Gate, gc.Device(Ctl::Trigger));
    gc.SetDevice(Ctl::Photon, gc.Device(Ctl::Trigger));
    gc.SetDevice(Ctl::Monitor, gc.Device(Ctl::Photon));
    c.UpdateStatusBar(QString());
    Log(QStringLiteral("AFMain.InitGSS: OK"));
}

void GatedSteadyStateMode::TreeEmptyAreaMenu() { Context().PopupBand(QStringLiteral("mnuNewSS")); }

Mode::StartEnd GatedSteadyStateMode::Start() {
    ModeWindow& c = Context();
    Tool* norm = GSSTool(c, "PeakNorm", "tbExtraTools");
    if (norm && norm->Checked()) {
        Ui::Prompt::Current().MsgBox(
            QStringLiteral("Data acquisition cannot be started while Peak Normalise mode is active.\n\n"
                           "Please return to normal view mode before starting a new data acqusition."),
            Ui::Information, QStringLiteral("Start Data Acquisition"));
        return StartEnd::BarOnly;
    }
    AbsentDevices none;
    IDevices* devices = c.Instruments().Devices();
    FGSSParams params(devices ? *devices : none, c.DialogOwner());
    Ui::Prompt::Current().ShowModal(params);
    if (params.Cancel()) return StartEnd::GiveStartBack;
    StartGSS();
    return StartEnd::Full;
}

void GatedSteadyStateMode::NextIconFrame(qint32 hItem) {
    m_iconFrame = static_cast<qint16>(m_iconFrame % 4 + 1);
    MeasurementTree* tree = Context().Tree().TreeModel;
    if (tree && tree->Exists(hItem)) tree->SetImage(hItem, QStringLiteral("FRAME") + QString::number(m_iconFrame));
}

QString GatedSteadyStateMode::LimitMarkerText(double limit) {
    return QStringLiteral("GSS limit: ") + Vb::Format(limit, QStringLiteral("#,##0")) + QStringLiteral(" counts");
}

// The count limit stands across the graph as a marker line, named with its value so the line
// says what it is: counts above it reach the blocking width's share that the run warns of.
void GatedSteadyStateMode::SetLimitMarker(double limit) {
    IGraph* g = Context().Graph();
    if (!g) return;
    g->YAxis().RemoveAllValuePairs();
    g->YAxis().AddValuePair(LimitMarkerText(limit), limit);
    g->YAxis().SetValuePairsVisible(true);
}

void GatedSteadyStateMode::StartGSS() {
    ModeWindow& c = Context();
    MeasurementTreeState& t = c.Tree();
    Log(QStringLiteral("AFMain.StartGSS"));
    const qint32 hItem = t.hCurrentItem;
    const std::shared_ptr<CTreeItem> item = ItemOf(c, hItem);
    if (!item || item->ItemType() != TreeItemType::GatedSteadyState) {
        Log(QStringLiteral("AFMain.StartGSS: the current item is not a gated steady-state curve"), MDebug::Warning);
        return;
    }
    const qint32 selected = Vb::CInt(Setting(kGSSSection, QStringLiteral("Selected"), 0));
    const QString section = kGSSSection + QLatin1Char('\\') + QString::number(selected);
    const auto number = [&section](const char* key, double fallback) {
        return Vb::Val(Setting(section, QString::fromLatin1(key), fallback));
    };
    const qint32 start = Vb::CInt(Setting(section, QStringLiteral("Start"), 200));
    const qint32 stop = Vb::CInt(Setting(section, QStringLiteral("Stop"), 800));
    const qint32 inc = Vb::CInt(Setting(section, QStringLiteral("Inc"), 400));
    // The timing is worked out from the settings as they stand (double); the item keeps its
    // single-precision copies.
    const double dwell = number("Dwell", 1);
    const double freq = number("Freq", 100);
    const double repDuration = number("RepDuration", 5e-7);
    const double gateDelay = number("GateDelay", 0);
    const double gateDuration = number("GateDuration", 5e-7);
    const QString rev = Setting(section, QStringLiteral("RevMode"), 0);
    if (inc == 0) {
        Ui::Prompt::Current().MsgBox(QStringLiteral("The step increment is 0nm, so the scan cannot step from ") +
                                         QString::number(start) + QStringLiteral("nm to ") + QString::number(stop) +
                                         QStringLiteral("nm.\n\nPlease choose a step increment in the parameters window."),
                                     Ui::Information, kGSSTitle);
        return;
    }
    if (!Loop().Begin()) return;
    const Timing tm = TimingOf(freq, dwell, repDuration, gateDelay, gateDuration, GSSBlockingNs());
    IGatedCounterControls& gc = IGatedCounterControls::Current();
    MeasurementTree* tree = t.TreeModel;
    IGraph* g = c.Graph();
    const qint32 n = PointCount(start, stop, inc);
    VbTable<qint32> data = Wavelengths<qint32>(start, inc, n);
    bool overLimit = false;
    bool timedOut = false;
    const bool ratesWereOn = c.RateMetersRunning();
    // The meters come back with the channels that were counting.
    QString channelsOn;
    for (int n = 1; n <= 6; ++n)
        if (c.Rates().RateChannelOn[static_cast<size_t>(n - 1)]) channelsOn += QString::number(n);
    try {
        if (rev == QLatin1String("1")) {
            gc.SetCounterNumber(2);
            Log(QStringLiteral("AFMain.StartGSS: cwcPhoton = 2"));
        } else if (rev == QLatin1String("0")) {
            gc.SetCounterNumber(3);
            Log(QStringLiteral("AFMain.StartGSS: cwcPhoton = 3"));
        }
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
        SetLimitMarker(tm.Limit);
        Log(QStringLiteral("AFMain.StartGSS: GSS limit value is ") + Vb::CStr(tm.Limit) + QStringLiteral(" counts"));

        if (ratesWereOn) c.StopRateMeters();
        m_iconFrame = 1;
        if (tree && tree->Exists(hItem)) tree->SetImage(hItem, QStringLiteral("FRAME1"));
        item->SetStartDate(VbDate::FromDateTime(Clock::Current().Now()).Value);
        if (Tool* s = GSSTool(c, "Stop")) s->SetEnabled(true);

        Log(QStringLiteral("AFMain.StartGSS: lPulses = ") + QString::number(tm.Pulses));
        gc.SetPulseTrain(tm.Pulses, freq, tm.Duty);
        gc.RouteSignal(gc.Device(Ctl::Trigger), 14, 35, 0, 7);
        gc.SetGatePhases(tm.Phase1, tm.Phase2);
        Log(QStringLiteral("AFMain.StartGSS: Gate Phase1 = ") + Vb::CStr(tm.Phase1));
        Log(QStringLiteral("AFMain.StartGSS: Gate Phase2 = ") + Vb::CStr(tm.Phase2));
        gc.RouteSignal(gc.Device(Ctl::Gate), 15, 35, 0, 5);
        if (IQV* qv = c.Instruments().QV(); qv && qv->Present()) qv->SetShutter(2);

        const bool autoscale = !MGlobals::GetSettingBool(QStringLiteral("Settings"), QStringLiteral("DisableYZoom"), false);
        const qint64 burstMs = qint64(tm.Pulses / std::max(1e-3, double(freq)) * 1000.0);
        Peak peak;
        for (qint32 i = 1; i <= n && !Loop().StopRequested(); ++i) {
            const qint32 w = start + (i - 1) * inc;
            MoveMonochromator(c, selected, w);
            Log(QStringLiteral("AFMain.StartGSS: Mono at ") + QString::number(w) + QStringLiteral("nm"));
            c.UpdateHardwareTree();
            gc.Configure(Ctl::Trigger);
            gc.Configure(Ctl::Gate);
            gc.SetCount(Ctl::Photon, 0);
            gc.Configure(Ctl::Photon);
            gc.SetCount(Ctl::Monitor, 0);
            gc.Configure(Ctl::Monitor);
            gc.Start(Ctl::Monitor);
            gc.Start(Ctl::Photon);
            gc.Start(Ctl::Gate);
            gc.Start(Ctl::Trigger);
            // The burst is complete when the monitor has counted every pulse (or more).
            const WaitResult r = waitUntil(
                [&] {
                    const bool done = gc.Read(Ctl::Monitor).Count >= static_cast<quint32>(std::max(0, tm.Pulses));
                    NextIconFrame(hItem);
                    return done;
                },
                Loop().StopFlag(), burstMs + BurstGraceMs);
            if (r != WaitResult::Done) {
                if (r == WaitResult::TimedOut) timedOut = true;
                break;
            }
            const IGatedCounterControls::Reading photons = gc.Read(Ctl::Photon);
            Log(QStringLiteral("AFMain.StartGSS: vData = ") + QString::number(photons.Count) +
                (photons.Overflow ? QStringLiteral(" (overflow)") : QString()));
            gc.Stop(Ctl::Trigger);
            gc.Stop(Ctl::Gate);
            gc.Stop(Ctl::Photon);
            gc.Stop(Ctl::Monitor);
            const qint32 count = static_cast<qint32>(std::min<quint32>(photons.Count, 0x7FFFFFFF));
            data(1, i) = count;
            if (count > peak.Value) {
                peak.Value = count;
                peak.Wavelength = w;
            }
            c.SetInfoPanel(QStringLiteral("PEAK"), PeakText(peak, false));
            if (OverLimit(count, tm.Limit)) overLimit = true;
            Draw(g, QStringLiteral("Active"), data);
            if (g && g->HasPlot(QStringLiteral("Active"))) g->Plot(QStringLiteral("Active")).SetVisible(true);
            Draw(g, QStringLiteral("Plot-") + QString::number(t.iCurrentIndex), data);
            const QString own = QStringLiteral("Plot-") + QString::number(item->PlotIndex());
            if (g && g->HasPlot(own)) g->Plot(own).SetVisible(true);
            if (t.iCurrentIndex != item->PlotIndex()) {
                Log(QStringLiteral("AFMain.StartGSS: (iCurrentIndex <> oTreeItem.PlotIndex)"), MDebug::Critical);
                MGlobals::FatalError(QString());
                return;
            }
            ScaleY(g, autoscale);
        }
    } catch (const AppError& e) {
        Log(QStringLiteral("AFMain.StartGSS: Error: ") + QString::number(e.Number) + QStringLiteral(", ") + e.Description,
            MDebug::Warning);
        Ui::Prompt::Current().MsgBox(QStringLiteral("The scan stopped: ") + e.Description, Ui::Exclamation, kGSSTitle);
        Loop().RequestStop();
    }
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
    item->SetGSSData(data);
    if (tree && tree->Exists(hItem)) tree->SetImage(hItem, QStringLiteral("TICK"));
    item->SetDataValid(true);
    MTVOverlay::SetOverlay(hItem, MTVOverlay::NeedsSaved);
    item->SetNeedsSaved(true);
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

// ---- The item view

void GatedSteadyStateMode::ItemClick(qint32 hItem, bool rightButton) { HandleGSSClick(hItem, rightButton); }

void GatedSteadyStateMode::HandleGSSClick(qint32 hItem, bool rightButton) {
    ModeWindow& c = Context();
    const std::shared_ptr<CTreeItem> item =
        ClickedItem(c, hItem, rightButton, TreeItemType::GatedSteadyState, QStringLiteral("HandleGSSClick"));
    if (!item) return;
    MeasurementTreeState& t = c.Tree();
    IGraph* g = c.Graph();
    if (Tool* s = GSSTool(c, "Start")) s->SetEnabled(item->CanAcquire() && !item->DataValid());
    if (item->DataValid()) {
        const Peak peak = PeakOf(item->GSSData());
        ScaleY(g, true);
        // The limit of the gate these counts were counted with; a curve whose burst is not known
        // (imported from a file that does not say) has none to mark.
        if (item->GSSFreq() > 0.0f && item->GSSDwell() > 0.0f) {
            const double limit = TimingOf(item->GSSFreq(), item->GSSDwell(), item->GSSRepDuration(), item->GSSGateDelay(),
                                          item->GSSGateDuration(), GSSBlockingNs())
                                     .Limit;
            Log(QStringLiteral("AFMain.HandleGSSClick: GSS limit value is ") + Vb::CStr(limit) + QStringLiteral(" counts"));
            SetLimitMarker(limit);
        } else {
            Log(QStringLiteral("AFMain.HandleGSSClick: the curve's gate is not known, no limit shown"));
            if (g) g->YAxis().RemoveAllValuePairs();
        }
        const auto showPlot = [g](qint32 index) {
            const QString name = QStringLiteral("Plot-") + QString::number(index);
            if (g && g->HasPlot(name)) g->Plot(name).SetVisible(true);
        };
        showPlot(t.iCurrentIndex);
        showPlot(item->PlotIndex());
        Tool* norm = GSSTool(c, "PeakNorm", "tbExtraTools");
        const bool normalised = norm && norm->Checked();
        if (normalised) Draw(g, QStringLiteral("Active"), item->MoreData());
        else Draw(g, QStringLiteral("Active"), item->GSSData());
        c.SetInfoPanel(QStringLiteral("PEAK"), PeakText(peak, false));
        c.SetInfoPanel(QStringLiteral("RT"), QStringLiteral("n/a  "));
        c.SetInfoPanel(QStringLiteral("CURSOR"), CursorText(g, normalised));
    } else {
        c.SetInfoPanel(QStringLiteral("PEAK"), QStringLiteral("Peak: n/a  "));
        c.SetInfoPanel(QStringLiteral("RT"), QStringLiteral("n/a  "));
        c.SetInfoPanel(QStringLiteral("CURSOR"), CursorText(g, false, true));
        if (g) g->YAxis().RemoveAllValuePairs();
    }
    t.iCurrentIndex = item->PlotIndex();
}

void GatedSteadyStateMode::Save() { EvqSaveRefusal::Show(QStringLiteral("GSS"), QStringLiteral("Save GSS")); }

void GatedSteadyStateMode::PresetReached(qint32) { PresetReachedWithoutCardRun(); }
