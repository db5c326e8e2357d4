// The temperature scan's steps: the ramp's targets reached and checked for stability, one
// decay at each, the parking temperature and the controller as it was.
#include "TempScanRun.h"
#include "AppError.h"
#include "CDAQCard.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "CXBox.h"
#include "CardAcquisition.h"
#include "FTempWait.h"
#include "IGraph.h"
#include "IInstrumentObjects.h"
#include "ITempControl.h"
#include "MDebug.h"
#include "MeasurementTree.h"
#include "MeasurementTreeState.h"
#include "ModeWindow.h"
#include "Prompt.h"
#include "Vb.h"
#include <algorithm>
#include <optional>

namespace {

using MDebug::Log;
// Tooltip for the status panel's TEMP picture. End adds " [disabled]" to it when the controller's
// polling is off.
const QString kTempScanTip = QStringLiteral("Current water temperature (°C)");

} // namespace

// The wizard's values are copied into const members, so a run's parameters cannot change after it
// is built. The controller and the targets are only looked up later, in Prepare.
TempScanRun::TempScanRun(TempScanMode& mode, const Parameters& p)
    : m_mode(mode), loop(mode.Context()), start(p.start), stop(p.stop), increment(p.increment), useRT(p.useRT),
      rtPreset(p.rtPreset), usePeak(p.usePeak), peakPreset(p.peakPreset), latency(p.latency), parking(p.parking) {}

ModeWindow& TempScanRun::Context() { return m_mode.Context(); }

// Without a temperature controller Prepare returns at once and leaves the status panel as it was.
// Otherwise the panel shows the red TEMP picture, the parameters are logged and the targets are
// computed. For example, start 20, stop 30 and increment 5 give n = 10 / 5 + 1 = 3 by Targets'
// count, logged as "doing 3 scans".
bool TempScanRun::Prepare() {
    ModeWindow& c = Context();
    tcp = c.Instruments().TempControl();
    if (!tcp) return false;
    c.SetStatusPanelPicture(QStringLiteral("TEMP"), QStringLiteral("TEMP_RED"), kTempScanTip);
    Log(QStringLiteral("AFMain.StartTempScan: ..."));
    Log(QStringLiteral("AFMain.StartTempScan: parameters:"));
    Log(QStringLiteral("AFMain.StartTempScan: start temperature: ") + QString::number(start));
    Log(QStringLiteral("AFMain.StartTempScan: stop temperature: ") + QString::number(stop));
    Log(QStringLiteral("AFMain.StartTempScan: temperature increments: ") + QString::number(increment));
    if (useRT) Log(QStringLiteral("AFMain.StartTempScan: using runtime preset of: ") + QString::number(rtPreset));
    if (usePeak) Log(QStringLiteral("AFMain.StartTempScan: using peak preset of: ") + QString::number(peakPreset));
    Log(QStringLiteral("AFMain.StartTempScan: latency: ") + Vb::CStr(latency));
    targets = TempScanMode::Targets(start, stop, increment);
    Log(QStringLiteral("AFMain.StartTempScan: doing ") + QString::number(targets.size()) + QStringLiteral(" scans"));
    // Equal start and stop temperatures are logged as "down".
    Log(QStringLiteral("AFMain.StartTempScan: scanning ") + (start < stop ? QStringLiteral("up") : QStringLiteral("down")) +
        QStringLiteral(" the temperature range"));
    return true;
}

bool TempScanRun::Begin() {
    ITempControl& tc = *tcp;
    // The controller's raise-target setting is saved only after the loop has begun. End then puts
    // it back after the scan has run with it switched off.
    if (!loop.Begin()) return false;
    raise = tc.RaiseTargetEvent();
    tc.SetRaiseTargetEvent(false);
    return true;
}

void TempScanRun::PrepareTree() {
    ModeWindow& c = Context();
    MeasurementTreeState& t = c.Tree();
    // The steps are added under the item keyed "ROOT". Without a tree model the handle is 0.
    root = t.TreeModel ? t.TreeModel->HandleByKey(QStringLiteral("ROOT")) : 0;
    // The placeholder is removed through the item store when there is one, so its item data goes
    // too; otherwise it is removed from the model only. The current item is moved to the root so
    // that it never names the removed handle. The root's tag, which AcquireDecay counts up for
    // each step, restarts at "0".
    if (m_mode.m_tempScanClickNode) {
        // The placeholder goes, its item with it.
        if (t.TreeItemStore && m_mode.m_placeholder) t.TreeItemStore->RemoveItem(m_mode.m_placeholder, true);
        else if (t.TreeModel && m_mode.m_placeholder) t.TreeModel->Remove(m_mode.m_placeholder);
        if (t.hCurrentItem == m_mode.m_placeholder) t.hCurrentItem = root;
        m_mode.m_placeholder = 0;
        if (t.TreeModel && root) t.TreeModel->SetTag(root, QStringLiteral("0"));
        m_mode.m_tempScanClickNode = false;
    }
    // The steps' plots follow those already in the tree (a SAFE pair holds Plot-1 and Plot-2).
    plotBase = 0;
    // plotBase is the highest number after the five characters "Plot-" among the plot keys already
    // in the tree. For example, Plot-1 and Plot-2 give 2, so the steps use Plot-3, Plot-4 and so
    // on. A key that does not parse counts as 0.
    if (t.TreeModel)
        for (const QString& key : t.TreeModel->AllKeys())
            if (TempScanMode::IsPlotKey(key)) plotBase = std::max(plotBase, key.mid(5).toInt());
    card = c.Card();
    // The card's presets from before the scan, which End restores. Both are 0 without a card.
    keptRT = card ? card->rtpreset() : 0;
    keptPeak = card ? card->PeakPreset() : 0;
}

void TempScanRun::Ramp() {
    // Both flags are reset for each ramp. Park moves to the parking temperature only while park
    // stays true and stopped stays false.
    park = true;
    stopped = false;
    try {
        // Steps are numbered from 1. The loop ends on the last target, on a step that returns
        // false, on stopped, or when QuitForGood reports that the program is ending.
        for (size_t s = 0; s < targets.size() && !stopped; ++s)
            if (QuitForGood() || !Step(static_cast<qint32>(s) + 1, targets[s])) break;
    } catch (const AppError& e) {
        // A device or the card failed: the ramp stops here, keeping what it acquired.
        Log(QStringLiteral("AFMain.StartTempScan: error ") + QString::number(e.Number) + QStringLiteral(", ") + e.Description,
            MDebug::Warning);
        Ui::Prompt::Current().MsgBox(QStringLiteral("The temperature scan stopped: ") + e.Description, Ui::Exclamation,
                                     TempScanMode::BoxTitle());
        stopped = true;
    }
}

bool TempScanRun::Step(qint32 i, qint32 target) {
    if (!ReachStable(target)) return false;
    return AcquireDecay(i, target);
}

// Each pass of the loop sets the target again, so Try Again repeats the whole reach, latency and
// check. When the reading fails or is off target, ReachTarget waits for the target. When the
// sample is already there, only the target is sent, and a refusal stops the scan.
bool TempScanRun::ReachStable(qint32 target) {
    ModeWindow& c = Context();
    ITempControl& tc = *tcp;
    bool ready = false;
    while (!ready && !QuitForGood()) {
        // Reaching the target.
        const std::optional<float> now = tc.CurrentTemp();
        if (!now || !FTempWait::AtTarget(*now, target)) {
            const Reach reach = m_mode.ReachTarget(tc, target, true);
            if (QuitForGood()) break;
            if (reach == Reach::Refused) {
                stopped = true;
                break;
            }
            // Cancelled or TimedOut returns false without setting stopped, so the ramp ends and
            // Park still goes to the parking temperature.
            if (reach != Reach::Reached) break;   // ends the ramp: parking
            Log(QStringLiteral("AFMain.StartTempScan: temperature reached"));
        } else if (!tc.SetTargetTemp(static_cast<float>(target))) {
            Ui::Prompt::Current().MsgBox(QStringLiteral("The temperature controller did not accept the target temperature of ") +
                                             QString::number(target) + QStringLiteral(" °C.\r\n\r\nThe temperature scan stops."),
                                         Ui::Exclamation, TempScanMode::BoxTitle());
            stopped = true;
            break;
        }
        // The latency follows every reach, including each one repeated by Try Again.
        if (latency > 0) m_mode.LatencyPause(tc, latency);
        if (QuitForGood()) break;
        // Stability.
        const std::optional<float> after = tc.CurrentTemp();
        if (after && FTempWait::AtTarget(*after, target)) {
            ready = true;
            break;
        }
        Log(QStringLiteral("AFMain.StartTempScan: temperature not stable, requesting action..."));
        CXBox box;
        box.hWnd = c.DialogOwner();
        box.Prompt = QStringLiteral("The current temperature is not stable at the target temperature.");
        box.Icon = Ui::Question;
        box.Buttons = 2;
        box.SetButtonCaption(1, QStringLiteral("Continue"));
        box.SetButtonCaption(2, QStringLiteral("Quit"));
        box.SetButtonCaption(3, QStringLiteral("Try Again"));
        // Try Again is the default answer.
        box.DefaultButton = Ui::DefaultButton3;
        const int answer = box.Show();
        // The program may end while the box is up; its answer is then ignored.
        if (QuitForGood()) break;
        switch (answer) {
        case 1: Log(QStringLiteral("AFMain.StartTempScan: ...continue")); ready = true; break;
        case 2:
            Log(QStringLiteral("AFMain.StartTempScan: ...quit"));
            stopped = true;
            // Quit ends the ramp without parking; the decays measured so far stay in the tree.
            park = false;
            break;
        case 3: Log(QStringLiteral("AFMain.StartTempScan: ...try again")); break;
        // Any other answer is taken as Continue.
        default:
            Log(QStringLiteral("AFMain.StartTempScan: Case Else, not possible!"), MDebug::Critical);
            ready = true;
            break;
        }
        if (stopped) break;
    }
    return ready;
}

// The message is logged only while the ramp had not already stopped without parking. Because the
// call sets both flags, later calls return true without logging.
bool TempScanRun::QuitForGood() {
    if (!m_mode.m_endsForGood) return false;
    if (!stopped || park) Log(QStringLiteral("AFMain.StartTempScan: ...quit, as the program ends"));
    stopped = true;
    park = false;
    return true;
}

bool TempScanRun::AcquireDecay(qint32 i, qint32 target) {
    ModeWindow& c = Context();
    MeasurementTreeState& t = c.Tree();
    // The step's item.
    const QString text = QStringLiteral("Temp Decay %1 [%2 degC]").arg(i).arg(target);
    auto item = std::make_shared<CTreeItem>();
    item->AsDecay();
    // With plotBase 2, step 1 takes plot 3 and the key "Plot-3".
    const qint32 plot = plotBase + i;
    item->SetPlotIndex(static_cast<qint16>(plot));
    item->SetCanAcquire(false);
    item->SetItemName(text);
    item->SetCanExportQTM(true);
    item->SetCanExportText(true);
    item->SetHasProperties(true);
    qint32 h = 0;
    if (t.TreeModel) {
        h = t.TreeModel->Add(root, MeasurementTree::Child, QStringLiteral("Plot-%1").arg(plot), text, QStringLiteral("CROSS"));
        if (t.TreeItemStore) t.TreeItemStore->SetItemData(h, item);
        // The root's tag, read as a number, counts up by one for each step's item.
        t.TreeModel->SetTag(root, QString::number(Vb::CLng(Vb::Val(t.TreeModel->Tag(root))) + 1));
        // Current before selected: the window hands a selection of any other item to
        // the click handler, which would open the wizard inside the running scan.
        t.hCurrentItem = h;
        t.TreeModel->SetSelected(h);
    }
    // This is set again outside the block, so without a tree model the current item becomes 0. The
    // index is the plot number narrowed to 16 bits.
    t.hCurrentItem = h;
    t.iCurrentIndex = static_cast<qint16>(plot);
    // With all traces shown, the new plot is made visible; any error from the graph is ignored.
    if (t.fAllTraces)
        if (IGraph* g = c.Graph()) try {
                g->Plot(plot).SetVisible(true);
            } catch (...) {
            }

    Log(QStringLiteral("AFMain.StartTempScan: setting presets"));
    if (card) {
        // A preset that was not chosen is set to 0 for the step; End restores the card's own
        // values.
        card->setRTPreset(useRT ? rtPreset : 0);
        card->setPeakPreset(usePeak ? peakPreset : 0);
    }
    Log(QStringLiteral("AFMain.StartTempScan: starting acquire"));
    // The time-out is the run-time preset plus the grace, for example 300 s giving 360 000 ms.
    // Without a run-time preset it is 24 hours.
    const qint64 timeout = useRT ? static_cast<qint64>(rtPreset) * 1000 + TempScanMode::RunTimeGraceMs : TempScanMode::NoRunTimeTimeoutMs;
    CardAcquisition acquisition(c, QStringLiteral("AFMain.StartTempScan"));
    bool started = false;
    acquisition.SetOnStarted([&started] { started = true; });
    // Run watches the mode's stop flag, which is cleared right after so that the next step
    // acquires normally.
    const CardAcquisition::Result result = acquisition.Run(&m_mode.m_stopTempScan, timeout);
    if (result == CardAcquisition::Result::Done) Log(QStringLiteral("AFMain.StartTempScan: acquire complete"));
    // Stop ends this acquisition only: the ramp goes on.
    m_mode.m_stopTempScan = false;
    // A step whose card never started holds no counts: it stays unmeasured.
    if (started) {
        // An item whose card started is marked valid and ticked even when the run was stopped or
        // timed out.
        item->SetDataValid(true);
        if (t.TreeModel && h) t.TreeModel->SetImage(h, QStringLiteral("TICK"));
    }
    // A refused start or a time-out ends the ramp by returning false. stopped stays false, so Park
    // still parks and shows its box.
    if (result == CardAcquisition::Result::Refused || result == CardAcquisition::Result::TimedOut) {
        Ui::Prompt::Current().MsgBox(result == CardAcquisition::Result::Refused
                                         ? QStringLiteral("The acquisition card did not start; the temperature scan stops.")
                                         : QStringLiteral("The acquisition did not end in time; the temperature scan stops."),
                                     Ui::Exclamation, TempScanMode::BoxTitle());
        return false;
    }
    Log(QStringLiteral("AFMain.StartTempScan: setting up for next scan"));
    return true;
}

// Park does nothing once the scan has stopped. The parking wait runs only when the reading fails
// or is off the parking target; its result is ignored, and "Temperature scan complete." follows in
// every case that reaches it.
void TempScanRun::Park() {
    ITempControl& tc = *tcp;
    if (!stopped && park) {
        const std::optional<float> now = tc.CurrentTemp();
        if (!now || !FTempWait::AtTarget(*now, parking)) {
            Log(QStringLiteral("AFMain.StartTempScan: waiting for parking temperature: ") + QString::number(parking));
            m_mode.ReachTarget(tc, parking, false);
        }
        Ui::Prompt::Current().MsgBox(QStringLiteral("Temperature scan complete."), Ui::Information, TempScanMode::BoxTitle());
    }
}

// End runs after Park and restores what Prepare, Begin and PrepareTree changed: the card's
// presets, the loop, the raise-target setting, and the status picture chosen by whether polling is
// on.
void TempScanRun::End() {
    ModeWindow& c = Context();
    ITempControl& tc = *tcp;
    Log(QStringLiteral("AFMain.StartTempScan: scan complete"));
    if (card) {
        card->setRTPreset(keptRT);
        card->setPeakPreset(keptPeak);
    }
    loop.End();
    tc.SetRaiseTargetEvent(raise);
    if (!tc.PollEnabled())
        c.SetStatusPanelPicture(QStringLiteral("TEMP"), QStringLiteral("TEMP_OFF"), kTempScanTip + QStringLiteral(" [disabled]"));
    else
        c.SetStatusPanelPicture(QStringLiteral("TEMP"), QStringLiteral("TEMP_RED"), kTempScanTip);
    Log(QStringLiteral("AFMain.StartTempScan: OK"));
}
