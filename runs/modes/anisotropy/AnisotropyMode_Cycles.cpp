// The anisotropy measurement's two runs of cycles: the decays (VH and VV alternately until their
// peaks differ by the target) and the G-factor decays (HH and HV a chosen number of times).
#include "AnisotropyMode.h"
#include "AnisotropyState.h"
#include "CDAQCard.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "IDevices.h"
#include "IInstrumentObjects.h"
#include "IQV.h"
#include "MDebug.h"
#include "MGlobalsSettings.h"
#include "MeasurementTree.h"
#include "MeasurementTreeState.h"
#include "CardDrivenMode.h"
#include "ModeWindow.h"
#include "Prompt.h"
#include "RunGuard.h"
#include "Tool.h"
#include "Vb.h"
#include "WaitUntil.h"
#include <cmath>

namespace {

using MDebug::Log;

// The toolbar band with the Abort and Finish tools: both cycle runs show it when they start, and
// CloseCycles hides it again.
const QString kAniCyclesBand = QStringLiteral("tbAbortFinish");

// Returns the largest value of the item's curve, or 0 for a missing item or an undimensioned or
// empty curve. Starting from the first element rather than 0 keeps a curve with only negative
// values at its own maximum. The decay cycles compare the VH and VV curves with it.
float AniCyclePeak(const std::shared_ptr<CTreeItem>& item) {
    if (!item) return 0.0f;
    const VbArray<float> curve = item->Data();
    if (!curve.IsDimensioned() || curve.Count() == 0) return 0.0f;
    float peak = curve(curve.LBound());
    for (float v : curve) peak = std::max(peak, v);
    return peak;
}

void AniCyclesWarn(const QString& text, const QString& title) { Ui::Prompt::Current().MsgBox(text, Ui::Exclamation, title); }

} // namespace

// The timer is stopped before the cycles start so that it cannot tick again while they run, since
// their waits can last many run times.
void AnisotropyMode::tmrAniDecay_Timer() {
    m_tmrAniDecay.stop();
    AniDecayMeasurement();
}

void AnisotropyMode::tmrAniGFactor_Timer() {
    m_tmrAniGFactor.stop();
    AniGF();
}

// Sets the run-time preset and the polariser angle, makes `key` the current item, and starts the
// card through the same click a user would make. It then waits until the card stops. Done means
// the card stopped by itself, NotStarted means the card refused to start and the item was left
// untouched, and Aborted means Abort, the program's end or the time-out ended the step.
AnisotropyMode::StepEnd AnisotropyMode::AcquisitionStep(const QString& key, float angle, const QString& logText,
                                                        bool em2ThroughDevices, qint32 rtSeconds) {
    ModeWindow& c = Context();
    AnisotropyState& s = c.AniState();
    IDevices* devices = c.Instruments().Devices();
    IQV* qv = c.Instruments().QV();
    // What the step sets (the card's presets, the polarisers, the card's own records of its
    // start) reaches the settings file in one write once the card has started, before it counts.
    MGlobals::OneSettingsWrite step;
    // The card stops by its run time: the peak preset is set to 0 and only the run-time preset
    // carries the dwell.
    if (CDAQCard* card = c.Card()) {
        card->setPeakPreset(0);
        card->setRTPreset(rtSeconds);
    }
    if (devices) devices->SetPos(5, angle);
    // Position 6 takes the same angle only when the QV reports Em2Mopol valid. In the cycles only
    // the VH step sets it through the devices; the others set it through the QV itself.
    if (qv && qv->Em2MopolValid()) {
        if (em2ThroughDevices && devices) devices->SetPos(6, angle);
        else qv->SetPos(6, angle);
    }
    const qint32 h = Handle(key);
    // Valid data: the click shows the item instead of a wizard, and the card adds to the curve
    // already there; the run time counts afresh.
    const auto item = Item(key);
    // The item's valid flag and run time are kept so that a card that does not start leaves the
    // item exactly as it was.
    const bool wasValid = item && item->DataValid();
    const float realTime = item ? item->RealTime() : 0.0f;
    if (item) {
        item->SetRealTime(0);
        item->SetDataValid(true);
    }
    // The current item is set before the click because the click and the card act on the current
    // item.
    c.Tree().hCurrentItem = h;
    HandleAnisotropyClick(h, false);
    SetSelected(h);
    c.UpdateHardwareTree();
    if (!CardDrivenMode::StartDAQCard(c)) {
        // Nothing was acquired: the item stays as it was, unmeasured if it was.
        if (item) {
            item->SetDataValid(wasValid);
            item->SetRealTime(realTime);
        }
        // The Abort (or the program's end) came during the polariser move: the cycles end as
        // aborted.
        if (RunGuard::EndAsked()) {
            s.fAniAbort = true;
            return StepEnd::Aborted;
        }
        return StepEnd::NotStarted;
    }
    // The settings write happens only after the card has started, so the card's own records of its
    // start go into the same single write.
    step.End();
    Log(logText + key);
    c.UpdateToolsStart();
    // The card stops itself at its run time; a card that never does is stopped and the cycles
    // end as aborted.
    const qint64 timeout = static_cast<qint64>(std::max(rtSeconds, 0)) * 1000 + AcquisitionMarginMs;
    // Worked example: a 30 s run time gives 30·1000 + 60000 = 90000 ms. A negative run time is
    // clamped to 0, which leaves 60000 ms.
    const WaitResult waited = waitUntil([&c] { return !c.CardRunning(); }, &s.fAniAbort, timeout);
    if (waited == WaitResult::Done) return StepEnd::Done;
    // The time-out case sets fAniAbort itself. When Abort ends the wait, the flag is already set
    // and the step only reports Aborted.
    if (waited == WaitResult::TimedOut) {
        Log(QStringLiteral("AFMain.AniCycles: the acquisition on ") + key + QStringLiteral(" did not end within ") +
                QString::number(timeout) + QStringLiteral(" ms"),
            MDebug::Warning);
        AniCyclesWarn(QStringLiteral("The acquisition on ") + key +
                         QStringLiteral(" did not end at its run time; the measurement is aborted."),
                     QStringLiteral("Abort"));
        s.fAniAbort = true;
    }
    return StepEnd::Aborted;
}

// Shared end of both cycle runs. It renames the folder in the item and in the tree view, unlocks
// the tree, hides the Abort/Finish band, re-enables both tools and hides the info panel.
void AnisotropyMode::CloseCycles(const QString& folderKey, const QString& folderText, const QString& panel) {
    ModeWindow& c = Context();
    MeasurementTreeState& t = c.Tree();
    if (const qint32 h = Handle(folderKey)) {
        if (const auto item = Item(folderKey)) item->SetItemName(folderText);
        t.TreeModel->SetText(h, folderText);
    }
    c.SetMeasurementTreeEnabled(true);
    c.ShowBand(kAniCyclesBand, false);
    for (const char* key : {"Abort", "Finish"})
        if (Tool* tool = c.FindTool(QString::fromLatin1(key))) tool->SetEnabled(true);
    c.RefreshTools();
    c.ShowInfoPanel(panel, false);
}

void AnisotropyMode::AbortCycles(const QString& who, const QString& folderKey, const QString& folderText,
                                 const QString& panel, int first, int second) {
    ModeWindow& c = Context();
    AnisotropyState& s = c.AniState();
    Log(who + QStringLiteral(": Measurement aborted"));
    s.fAniDecayRunning = false;
    s.fAniGFRunning = false;
    c.StopDAQCard();
    // The tools a run locked come back (the card may have ended before the flags were clear).
    c.UpdateToolsStop();
    c.SetHardwareTreeEnabled(true);
    Ui::Prompt::Current().MsgBox(QStringLiteral("Measurement aborted."), Ui::Exclamation, QStringLiteral("Abort"));
    // Both flags are cleared only after the message box. Without this, the next decay run's `while
    // (!s.fAniAbort)` would end before its first cycle, and a stale Finish would end the next run
    // after one cycle.
    s.fAniAbort = false;
    s.fAniFinish = false;
    const MeasurementTree* tree = c.Tree().TreeModel;
    const qint32 folder = Handle(folderKey);
    // A whole pair, a missing tree or a missing folder handle gives folderText. Otherwise the
    // folder keeps the caption it shows now.
    CloseCycles(folderKey, PairMeasured(first, second) || !tree || !folder ? folderText : tree->Text(folder), panel);
}

void AnisotropyMode::AniDecayMeasurement() {
    ModeWindow& c = Context();
    AnisotropyState& s = c.AniState();
    // Only one run at a time: the guard is held until this method returns. If another run holds
    // it, nothing is changed and no message is shown.
    std::optional<RunGuard> guard = RunGuard::TryAcquire();
    if (!guard) {
        Log(QStringLiteral("AFMain.AniDecayMeasurement: another run is under way, the decays do not start"), MDebug::Warning);
        return;
    }
    const QString panel = QStringLiteral("PEAKDIFF");
    // PairAfresh runs before the flag is set and the band is shown, so a half-measured pair
    // restarts before any cycle counts.
    PairAfresh(2, 3);
    s.fAniDecayRunning = true;
    if (const qint32 h = Handle(QStringLiteral("Decays"))) c.Tree().TreeModel->SetExpanded(h, true);
    c.SetInfoPanel(panel, QStringLiteral("Current Peak Difference: 0cnts "));
    c.ShowInfoPanel(panel, true);
    c.ShowBand(kAniCyclesBand, true);
    c.RefreshTools();

    {
        // The optics' set-up for the cycles: one write of the settings.
        MGlobals::OneSettingsWrite setUp;
        // Position 4 takes 0 here and 90 in AniGF. Together with the MoveOptics step, this is the
        // only set-up difference between the two runs.
        if (IDevices* devices = c.Instruments().Devices()) devices->SetPos(4, 0);
        MoveOptics(AniWizardValues::DecayStep);
        setUp.End();
    }
    c.UpdateHardwareTree();

    const qint32 target = m_values.lAniPeakDiff;
    while (!s.fAniAbort) {
        // Each cycle is VH on Plot-2 with the polariser at 90°, then VV on Plot-3 at 0°. Each run
        // of the card adds to its curve.
        const StepEnd vh = AcquisitionStep(QStringLiteral("Plot-2"), 90.0f,
                                           QStringLiteral("AFMain.AniDecayMeasurement: AniDecayVH: Acquiring on "), true,
                                           m_values.lAniDecayRT);
        if (vh == StepEnd::Aborted) break;
        const StepEnd vv = AcquisitionStep(QStringLiteral("Plot-3"), 0.0f,
                                           QStringLiteral("AFMain.AniDecayMeasurement: AniDecayVV: Acquiring on "), false,
                                           m_values.lAniDecayRT);
        if (vv == StepEnd::Aborted) break;
        // Worked example: peaks of 12000 and 10500 give d = 1500. With a target of 1000 the run
        // completes after this cycle; with 2000 another cycle follows.
        const double d = std::fabs(static_cast<double>(AniCyclePeak(Item(QStringLiteral("Plot-2")))) -
                                   AniCyclePeak(Item(QStringLiteral("Plot-3"))));
        if (s.fAniAbort) break;
        const QString dText = Vb::CStr(d);
        c.SetInfoPanel(panel, QStringLiteral("Current Peak Difference: ") + dText + QStringLiteral("cnts "));
        // Reaching the target is checked before Finish, so a cycle that reaches it reports
        // completion even when Finish was also asked for.
        if (d >= target) {
            Log(QStringLiteral("AniDecay: Measurement complete"));
            s.fAniDecayRunning = false;
            c.UpdateToolsStop();
            c.SetHardwareTreeEnabled(true);
            Ui::Prompt::Current().MsgBox(QStringLiteral("Peak difference of ") + QString::number(target) +
                                             QStringLiteral(" reached.  (Actually ") + dText + QStringLiteral(".)"),
                                         Ui::Information, QStringLiteral("Anisotropy Decays"));
            CloseCycles(QStringLiteral("Decays"), QStringLiteral("Decays"), panel);
            return;
        }
        if (s.fAniFinish) {
            Log(QStringLiteral("AniDecay: Measurement finished at end of cycle"));
            s.fAniDecayRunning = false;
            c.UpdateToolsStop();
            c.SetHardwareTreeEnabled(true);
            Ui::Prompt::Current().MsgBox(QStringLiteral("Measurement cycle finished."), Ui::Information,
                                         QStringLiteral("Finished"));
            s.fAniFinish = false;
            CloseCycles(QStringLiteral("Decays"), QStringLiteral("Decays"), panel);
            return;
        }
        // Only a cycle in which neither step started ends the run. If one step started, its curve
        // still grows and the loop goes on.
        if (vh == StepEnd::NotStarted && vv == StepEnd::NotStarted) {
            // No acquisition of the cycle started: the curves cannot change, so the next cycle
            // would never reach the target.
            Log(QStringLiteral("AniDecay: no acquisition started in a cycle"), MDebug::Warning);
            AniCyclesWarn(QStringLiteral("The decays could not be acquired: no acquisition of the cycle started."),
                         QStringLiteral("Anisotropy Decays"));
            s.fAniAbort = true;
        }
    }
    // Reached by every break and by the loop's own check of fAniAbort. Neither success path gets
    // here, because both return.
    AbortCycles(QStringLiteral("AniDecay"), QStringLiteral("Decays"), QStringLiteral("Decays"), panel, 2, 3);
}

void AnisotropyMode::AniGF() {
    ModeWindow& c = Context();
    AnisotropyState& s = c.AniState();
    std::optional<RunGuard> guard = RunGuard::TryAcquire();
    if (!guard) {
        Log(QStringLiteral("AFMain.AniGF: another run is under way, the G-factor decays do not start"), MDebug::Warning);
        return;
    }
    const QString panel = QStringLiteral("CYCLES");
    // With n of 0 or less, the first pass of the loop finds i > n and completes straight after the
    // optics move, without any acquisition.
    const qint32 n = m_values.iAniGFCycles;
    PairAfresh(4, 5);
    s.fAniGFRunning = true;
    if (const qint32 h = Handle(QStringLiteral("GFactors"))) c.Tree().TreeModel->SetExpanded(h, true);
    c.SetInfoPanel(panel, QStringLiteral("Cycle 1 of ") + QString::number(n));
    c.ShowInfoPanel(panel, true);
    c.ShowBand(kAniCyclesBand, true);
    c.RefreshTools();

    {
        MGlobals::OneSettingsWrite setUp;
        if (IDevices* devices = c.Instruments().Devices()) devices->SetPos(4, 90);
        MoveOptics(AniWizardValues::GFactorStep);
        setUp.End();
    }
    c.UpdateHardwareTree();

    // Worked example: with n = 3, passes 1 to 3 each run HH on Plot-4 at 90° and HV on Plot-5 at
    // 0°. Pass 4 reports completion.
    for (qint32 i = 1;; ++i) {
        if (i > n) {
            Log(QStringLiteral("AniGF: Measurement complete"));
            s.fAniGFRunning = false;
            c.UpdateToolsStop();
            c.SetHardwareTreeEnabled(true);
            Ui::Prompt::Current().MsgBox(QStringLiteral("G-Factor measurement complete."), Ui::Information,
                                         QStringLiteral("Anisotropy G-Factor"));
            CloseCycles(QStringLiteral("GFactors"), QStringLiteral("G-Factor"), panel);
            return;
        }
        c.SetInfoPanel(panel, QStringLiteral("Cycle ") + QString::number(i) + QStringLiteral(" of ") + QString::number(n));
        if (AcquisitionStep(QStringLiteral("Plot-4"), 90.0f, QStringLiteral("AniGFHH: Acquiring on "), false,
                            m_values.lAniGFRT) == StepEnd::Aborted)
            break;
        if (AcquisitionStep(QStringLiteral("Plot-5"), 0.0f, QStringLiteral("AniGFHV: Acquiring on "), false,
                            m_values.lAniGFRT) == StepEnd::Aborted)
            break;
        if (s.fAniFinish) {
            Log(QStringLiteral("AniGF: Measurement finished at end of cycle"));
            s.fAniGFRunning = false;
            c.UpdateToolsStop();
            c.SetHardwareTreeEnabled(true);
            Ui::Prompt::Current().MsgBox(QStringLiteral("Measurement cycle finished."), Ui::OKOnly, QStringLiteral("Finished"));
            s.fAniFinish = false;
            CloseCycles(QStringLiteral("GFactors"), QStringLiteral("G-Factor"), panel);
            return;
        }
        if (s.fAniAbort) break;
    }
    AbortCycles(QStringLiteral("AniGF"), QStringLiteral("GFactors"), QStringLiteral("G-Factor"), panel, 4, 5);
}
