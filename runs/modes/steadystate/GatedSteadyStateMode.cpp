/*
 * Sets up the gated steady-state mode, starts its scan and redraws a measured curve when its tree
 * item is clicked. Set-up fills the tree, tools, graph axes and the four counter controls. Start
 * checks the view, shows the parameter dialog and hands over to StartGSS, which runs the steps of
 * a GatedSteadyStateRun in order and stops at the first that returns false. TimingOf turns a
 * scan's settings into pulses, duty, count limit and gate phases. The run and the click handler
 * both use it, so the limit marker is worked out by one formula. OverLimit and the duty test
 * compare with a relative tolerance, so binary rounding of decimal settings cannot change the
 * result.
 */
#include "GatedSteadyStateMode.h"
#include "GatedSteadyStateRun.h"
#include "AppError.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "Stream.h"
#include "EvqSaveRefusal.h"
#include "FGSSParams.h"
#include "FGraphColours.h"
#include "IDevices.h"
#include "IGatedCounterControls.h"
#include "IGraph.h"
#include "IInstrumentObjects.h"
#include "MDebug.h"
#include "MGlobalsSettings.h"
#include "MGlobalsTables.h"
#include "MNIDAQ.h"
#include "MeasurementTree.h"
#include "MeasurementTreeState.h"
#include "ModeWindow.h"
#include "Prompt.h"
#include "Tool.h"
#include "Vb.h"
#include <cmath>

using MDebug::Log;
using namespace WavelengthScan;
using Ctl = IGatedCounterControls::Control;

namespace {


// Looks the tool up by key, inside the named band when one is given; with no band an empty QString
// is passed. Every caller tests the result for null before using it.
Tool* GSSTool(ModeWindow& c, const char* key, const char* band = nullptr) {
    return c.FindTool(QString::fromLatin1(key), band ? QString::fromLatin1(band) : QString());
}

// The blocking width in ns, from key W of Settings\MCS, with 10 as the default handed to Setting.
double GSSBlockingNs() { return Vb::Val(Setting(QStringLiteral("Settings\\MCS"), QStringLiteral("W"), 10)); }

// Two values computed from the same decimal settings in a different order differ in their last
// bits only: far less than this share of either.
bool GSSSameDecimal(double a, double b) { return std::fabs(a - b) <= 1e-9 * std::max(std::fabs(a), std::fabs(b)); }

} // namespace

// Counts strictly above the limit, unless the two agree to within the relative tolerance. Example:
// a limit worked out as 999.9999999999 with a count of 1000 passes the first test, but
// GSSSameDecimal holds, so the count is not over.
bool GatedSteadyStateMode::OverLimit(qint64 count, double limit) { return count > limit && !GSSSameDecimal(double(count), limit); }

// Duty is the pulse length's share of one period. Pulses is the number of periods in the dwell.
// Limit is the total gate time divided by 50 blocking widths. Example: a 1 µs gate at 1000 Hz for
// 1 s gives 1e-3 s of gate; with 10 ns blocking that is 1e-3 / 5e-7 = 2000 counts. A blocking
// width of zero or less gives a limit of 0.
GatedSteadyStateMode::Timing GatedSteadyStateMode::TimingOf(double freq, double dwell, double repDuration,
                                                             double gateDelay, double gateDuration, double blockingNs) {
    Timing t;
    t.Duty = repDuration * freq;
    // The settings are decimal texts: a duty of exactly one half is the one the pulse generator
    // is not given, whatever binary rounding the product picked up.
    if (GSSSameDecimal(t.Duty, 0.5)) t.Duty = 0.501;
    // Rounded to the nearest whole pulse, so 1000 Hz × 0.5 s gives 500 even when the product lands
    // just below.
    t.Pulses = static_cast<qint32>(std::nearbyint(freq * dwell));
    t.Limit = blockingNs > 0.0 ? gateDuration * freq * dwell / (50.0 * blockingNs * 1e-9) : 0.0;
    // The phases are in 80 MHz ticks and never fall below 2. The delay gives up 4 ticks: a 1 µs
    // delay gives 80 − 4 = 76, and a 10 ns gate (0.8 ticks) is raised to 2.
    t.Phase1 = std::max(2.0, gateDelay * 8e7 - 4.0);
    t.Phase2 = std::max(2.0, gateDuration * 8e7);
    return t;
}

// ---- Set-up

void GatedSteadyStateMode::Init(const QString&, qint16) { InitGSS(); }

void GatedSteadyStateMode::InitGSS() {
    ModeWindow& c = Context();
    Log(QStringLiteral("AFMain.InitGSS: ..."));
    AddFirstPlot(c, QStringLiteral("GSS Measurement"), TreeItemType::GatedSteadyState, false);
    Log(QStringLiteral("AFMain.InitGSS: tree items added"));

    for (const char* key : {"Save", "LogLin", "FwHm"})
        if (Tool* tool = GSSTool(c, key)) tool->SetEnabled(true);
    for (const char* key : {"Erase", "RevX"})
        if (Tool* tool = GSSTool(c, key)) tool->SetEnabled(false);
    for (const char* key : {"NewSS", "ExitSep"})
        if (Tool* tool = GSSTool(c, key, "mnuFile")) tool->SetVisible(true);
    if (Tool* tool = GSSTool(c, "PeakNorm", "tbExtraTools")) tool->SetEnabled(true);
    // Greyed, with the reason a gated scan gives it, as in the steady-state scan's bar.
    if (Tool* tool = GSSTool(c, "DisplayChan", "tbExtraTools")) tool->SetVisible(true);
    c.ShowBand(QStringLiteral("tbExtraTools"), true);
    c.RefreshTools();

    if (IGraph* g = c.Graph()) {
        g->XAxis().SetCaption(QStringLiteral("Wavelength (nm)"));
        const IDevices* devices = c.Instruments().Devices();
        const double longest = devices ? devices->MaxOfAllMonos() : 0.0;
        // The axis runs to the longest monochromator wavelength. With no devices, or a maximum of
        // 1 nm or less, it runs to the supported maximum instead.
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
    c.InitHardwareTree();
    c.UpdateHardwareTree();
    // Each control copies the device of the one set before it, so trigger must be set first. All
    // four end up on the NI device.
    IGatedCounterControls& gc = IGatedCounterControls::Current();
    gc.SetDevice(Ctl::Trigger, MNIDAQ::iNIDevice());
    gc.SetDevice(Ctl::Gate, gc.Device(Ctl::Trigger));
    gc.SetDevice(Ctl::Photon, gc.Device(Ctl::Trigger));
    gc.SetDevice(Ctl::Monitor, gc.Device(Ctl::Photon));
    c.UpdateStatusBar(QString());
    Log(QStringLiteral("AFMain.InitGSS: OK"));
}

void GatedSteadyStateMode::TreeEmptyAreaMenu() { Context().PopupBand(QStringLiteral("mnuNewSS")); }

// A checked Peak Normalise tool refuses the start and leaves only the bar changed. With no devices
// the dialog gets an AbsentDevices object, so it still opens. Cancel gives the start back without
// scanning.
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
    // Cycles FRAME1 to FRAME4 and back: frame 4 gives 4 % 4 + 1 = 1.
    m_iconFrame = static_cast<qint16>(m_iconFrame % 4 + 1);
    MeasurementTree* tree = Context().Tree().TreeModel;
    if (tree && tree->Exists(hItem)) tree->SetImage(hItem, QStringLiteral("FRAME") + QString::number(m_iconFrame));
}

// For example, 2000 gives "GSS limit: 2,000 counts".
QString GatedSteadyStateMode::LimitMarkerText(double limit) {
    return QStringLiteral("GSS limit: ") + Vb::Format(limit, QStringLiteral("#,##0")) + QStringLiteral(" counts");
}

// The count limit stands across the graph as a marker line, named with its value so the line
// says what it is: counts above it reach the blocking width's share that the run warns of.
void GatedSteadyStateMode::SetLimitMarker(double limit) {
    IGraph* g = Context().Graph();
    if (!g) return;
    // Clearing first leaves the limit as the axis's only marker.
    g->YAxis().RemoveAllValuePairs();
    g->YAxis().AddValuePair(LimitMarkerText(limit), limit);
    g->YAxis().SetValuePairsVisible(true);
}

// Acquire returns false only for a fatal point. A scan stopped by the user, a timeout or an error
// still goes on to store its curve and end the loop.
void GatedSteadyStateMode::StartGSS() {
    GatedSteadyStateRun run(*this);
    if (!run.SelectItem()) return;
    if (!run.ReadSettings()) return;
    if (!run.Begin()) return;
    run.Prepare();
    if (!run.Acquire()) return;
    run.StopCounters();
    run.StoreCurve();
    run.End();
}

double GatedSteadyStateMode::BlockingNs() { return GSSBlockingNs(); }

// ---- The item view

void GatedSteadyStateMode::ItemClick(qint32 hItem, bool rightButton) { HandleGSSClick(hItem, rightButton); }

// The Start tool is enabled only for an item that can acquire and holds no valid data yet.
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
            // Recomputed from the item's single-precision copies and the current blocking setting.
            // The value therefore tracks a later change to Settings\MCS W.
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
        // Shows both the plot that was current before this click and the clicked item's own plot.
        showPlot(t.iCurrentIndex);
        showPlot(item->PlotIndex());
        Tool* norm = GSSTool(c, "PeakNorm", "tbExtraTools");
        const bool normalised = norm && norm->Checked();
        // With Peak Normalise checked, the item's MoreData is drawn in place of its counts.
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
    // Only now does the clicked item's plot become current, which is why the previous one was
    // shown above.
    t.iCurrentIndex = item->PlotIndex();
}

// Every save request is refused with a message.
void GatedSteadyStateMode::Save() { EvqSaveRefusal::Show(QStringLiteral("GSS"), QStringLiteral("Save GSS")); }

// The reason is ignored; the mode's own Number is passed on.
void GatedSteadyStateMode::PresetReached(qint32) { PresetReachedWithoutCardRun(Number()); }
