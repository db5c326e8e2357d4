/*
 * The temperature-scan mode. Its tree starts with a "Click here to begin" node or a SAFE pair. A
 * left click opens a wizard for the ramp, and StartTempScan drives a TempScanRun through its steps
 * inside that click. The mode's flags carry the phase. m_tempScanDone is set only after a whole
 * run, and it turns clicks from opening the wizard into showing measured items and lets
 * AcquireComplete, PresetReached and the empty-area menu act. While a run is going, Stop only sets
 * m_stopTempScan. m_endsForGood cancels the wait shown now and any later one. ReachTarget and
 * LatencyPause turn the controller's polling off around their modal waits and restore it
 * afterwards.
 */
#include "TempScanMode.h"
#include "TempScanRun.h"
#include "AppError.h"
#include "CDAQCard.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "FTempLatencyWait.h"
#include "FTempWait.h"
#include "FTempWizard.h"
#include "IInstrumentObjects.h"
#include "ITempControl.h"
#include "MDebug.h"
#include "MGlobalsSettings.h"
#include "MGlobalsTables.h"
#include "MeasurementTree.h"
#include "MeasurementTreeState.h"
#include "ModeWindow.h"
#include "Prompt.h"
#include "ScanState.h"
#include "Tool.h"
#include "Vb.h"
#include "VersionInfo.h"
#include <QDialog>
#include <algorithm>
#include <cstdlib>

namespace {

using MDebug::Log;
// The same title is used by this file's boxes and given out by BoxTitle.
const QString kTempScanBoxTitle = QStringLiteral("Temperature Scan");

// The prefix is matched case-insensitively, so "Plot-1" and "plot-12" both count as plot keys.
bool TempScanIsPlotKey(const QString& key) { return key.startsWith(QStringLiteral("Plot-"), Qt::CaseInsensitive); }

} // namespace

std::vector<qint32> TempScanMode::Targets(qint32 start, qint32 stop, qint32 increment) {
    const qint32 inc = std::abs(increment);
    // The sign of the increment is ignored, and the direction comes from start and stop. Start 20,
    // stop 30, increment -5 gives n = 10/5+1 = 3 and the targets 20, 25, 30. Stop 28 gives n = 2,
    // so 20, 25, and the ramp ends short of 28. An increment of 0, or start equal to stop, gives
    // only the start.
    const qint32 n = inc > 0 ? std::abs(stop - start) / inc + 1 : 1;
    const bool up = start < stop;
    std::vector<qint32> targets;
    qint32 t = start;
    for (qint32 i = 1; i <= n; ++i) {
        targets.push_back(t);
        t = up ? t + inc : t - inc;
        if (up ? t > stop : t < stop) break;
    }
    return targets;
}

void TempScanMode::Init(const QString&, qint16) { InitTempScan(); }

void TempScanMode::InitTempScan() {
    ModeWindow& c = Context();
    MeasurementTreeState& t = c.Tree();
    Log(QStringLiteral("AFMain.InitTempScan: ..."));
    // Each Init clears the previous scan's phase, so the next left click opens the wizard again.
    m_tempScanDone = false;
    m_stopTempScan = false;
    m_endsForGood = false;
    // A new scan may have its own prompt again.
    c.Scans().fTempScanPromptAdded = false;
    m_tempScanClickNode = false;
    m_placeholder = 0;

    Log(QStringLiteral("AFMain.InitTempScan: adding root TCSPC/Temp Scan item to the tree"));
    qint32 root = 0;
    if (t.TreeModel) {
        const QString text = QStringLiteral("TCSPC/Temp Scan");
        auto rootItem = std::make_shared<CTreeItem>();
        rootItem->SetItemType(TreeItemType::NoData);
        rootItem->SetCanComment(true);
        rootItem->SetCanRename(true);
        rootItem->SetItemName(text);
        root = t.TreeModel->Add(0, MeasurementTree::Last, QStringLiteral("ROOT"), text, QStringLiteral("PLOT"));
        t.TreeModel->SetBold(root, true);
        if (t.TreeItemStore) t.TreeItemStore->SetItemData(root, rootItem);
        if (t.fSAFEMode) {
            t.iPromptCount = 0;
            t.iDecayCount = 0;
            c.AddSAFEPair();
        } else {
            Log(QStringLiteral("AFMain.InitTempScan: adding \"click here\" node"));
            auto placeholder = std::make_shared<CTreeItem>();
            // The placeholder is a decay with plot index 1 under the key "Plot-1". Its key is not
            // ROOT and m_tempScanDone is false, so a left click on it opens the wizard.
            placeholder->AsDecay();
            placeholder->SetPlotIndex(1);
            m_placeholder = t.TreeModel->Add(root, MeasurementTree::Child, QStringLiteral("Plot-1"),
                                             QStringLiteral("Click here to begin"), QStringLiteral("CROSS"));
            t.TreeModel->SetBold(m_placeholder, true);
            t.TreeModel->SetForeColor(m_placeholder, 255);   // red (0x00BBGGRR)
            if (t.TreeItemStore) t.TreeItemStore->SetItemData(m_placeholder, placeholder);
            // The root's item count.
            t.TreeModel->SetTag(root, QStringLiteral("1"));
            // The root is made current and selected, not the placeholder. TakeAsCurrent therefore
            // accepts the first click on the placeholder.
            m_tempScanClickNode = true;
            t.hCurrentItem = root;
            t.TreeModel->SetSelected(root);
        }
        t.TreeModel->SetExpanded(root, true);
    }
    Log(QStringLiteral("AFMain.InitTempScan: tree items added"));

    if (CDAQCard* card = c.Card()) {
        card->ApplyTCSPCPresets();
    }
    Log(QStringLiteral("AFMain.InitTempScan: DAQ card presets recovered from registry"));
    c.InitHardwareTree();
    c.UpdateHardwareTree();

    Log(QStringLiteral("AFMain.InitTempScan: updating ActiveBar"));
    for (const char* key : {"Save", "Erase", "AllTraces", "LogLin", "FwHm", "RevX"})
        if (Tool* tool = c.FindTool(QString::fromLatin1(key))) tool->SetEnabled(true);
    // Start stays disabled, because the scan begins from the wizard rather than the Start tool.
    if (Tool* start = c.FindTool(QStringLiteral("Start"))) start->SetEnabled(false);
    c.RefreshTools();
    c.InitBiasAmp();
    c.UpdateStatusBar(t.fSAFEMode ? Row().DisplayName() + QStringLiteral(" (SAFE)") : QString());
    Log(QStringLiteral("AFMain.InitTempScan: OK"));
}

Mode::StopEnd TempScanMode::Stop() {
    ModeWindow& c = Context();
    // Once the scan is done, Stop stops the card and ends fully. During the ramp it only shows the
    // status, sets the flag and ends with the bar alone.
    if (m_tempScanDone) {
        c.StopDAQCard();
        return StopEnd::Full;
    }
    c.SetStatusText(QStringLiteral("Stopping acquire..."), true, QStringLiteral("HIREDLED"));
    m_stopTempScan = true;
    return StopEnd::BarOnly;
}

void TempScanMode::EndsForGood() {
    // The flag makes any later ShowWait cancel its dialog at once; a wait shown now is cancelled
    // here.
    m_endsForGood = true;
    if (m_wait) m_wait->CancelWait();
}

void TempScanMode::ShowWait(TempWaitDialog& wait) {
    if (m_endsForGood) {
        wait.CancelWait();
        return;
    }
    m_wait = &wait;
    // The guard clears m_wait when ShowModal returns or throws, so EndsForGood never reaches a
    // dialog that is no longer shown.
    const struct Up {
        TempWaitDialog*& wait;
        ~Up() { wait = nullptr; }
    } up{m_wait};
    Ui::Prompt::Current().ShowModal(wait);
}

void TempScanMode::ItemClick(qint32 hItem, bool rightButton) { HandleTempScanClick(hItem, rightButton); }

// This uses the same decision as a left click without running it.
bool TempScanMode::ClickOpensWindow(qint32 hItem) { return LeftClickOn(hItem).OpensWindow(); }

void TempScanMode::HandleTempScanClick(qint32 hItem, bool rightButton) {
    // A right click shows the decay item in every phase.
    if (rightButton) Context().ShowDecayItem(hItem, true);
    else LeftClickOn(hItem).Run();
}

LeftClick TempScanMode::LeftClickOn(qint32 hItem) {
    ModeWindow& c = Context();
    const MeasurementTreeState& t = c.Tree();
    const QString key = t.TreeModel ? t.TreeModel->Key(hItem) : QString();
    // A click on the root, in either phase, clears the active plot. After the scan a click shows
    // the item; before it, the click opens the wizard.
    if (key.compare(QStringLiteral("ROOT"), Qt::CaseInsensitive) == 0) return LeftClick::Shows([&c] { c.ClearActivePlot(); });
    if (m_tempScanDone) return LeftClick::Shows([this, hItem, key] { ShowMeasuredItem(hItem, key); });
    return LeftClick::Opens([this, hItem] { ScanFromWizard(hItem); });
}

bool TempScanMode::TakeAsCurrent(qint32 hItem) {
    MeasurementTreeState& t = Context().Tree();
    Log(QStringLiteral("AFMain.HandleTempScanClick: item selected: ") + (t.TreeModel ? t.TreeModel->Text(hItem) : QString()));
    // A click on the item that is already current does nothing. ScanFromWizard therefore restores
    // the previous item on failure, so the same item can be clicked again.
    if (hItem == t.hCurrentItem) return false;
    t.hCurrentItem = hItem;
    return true;
}

void TempScanMode::ShowMeasuredItem(qint32 hItem, const QString& key) {
    if (!TakeAsCurrent(hItem)) return;
    ModeWindow& c = Context();
    MeasurementTreeState& t = c.Tree();
    const std::shared_ptr<CTreeItem> item = t.TreeItemStore ? t.TreeItemStore->ItemData(hItem) : nullptr;
    // Only plot keys show a decay. Start follows the item's CanAcquire, and is left unchanged when
    // the item is missing.
    if (TempScanIsPlotKey(key)) c.ShowDecayItem(hItem, false);
    if (item)
        if (Tool* start = c.FindTool(QStringLiteral("Start"))) start->SetEnabled(item->CanAcquire());
}

void TempScanMode::ScanFromWizard(qint32 hItem) {
    ModeWindow& c = Context();
    MeasurementTreeState& t = c.Tree();
    const qint32 previous = t.hCurrentItem;
    if (!TakeAsCurrent(hItem)) return;
    ITempControl* tc = c.Instruments().TempControl();
    if (!tc) {
        Ui::Prompt::Current().MsgBox(QStringLiteral("There is no temperature controller to run a temperature scan with."),
                                     Ui::Exclamation, kTempScanBoxTitle);
        // Restoring the previous current item lets a click on this item try again.
        t.hCurrentItem = previous;
        return;
    }
    FTempWizard wizard(*tc, c.DialogOwner());
    const int shown = Ui::Prompt::Current().ShowModal(wizard);
    if (shown != QDialog::Accepted || wizard.Cancel()) {
        // The next click on the same item opens the wizard again.
        t.hCurrentItem = previous;
        return;
    }
    // m_tempScanDone is set only when Prepare and Begin succeed and the ramp, park and End have
    // run. A refused start leaves the mode in the wizard phase.
    if (StartTempScan(wizard.TempStart(), wizard.TempStop(), wizard.TempInc(), wizard.UseRTPreset(), wizard.rtpreset(),
                      wizard.UsePeakPreset(), wizard.PeakPreset(), wizard.Latency(), wizard.TempParking()))
        m_tempScanDone = true;
}

void TempScanMode::ShowReading(const QString& text) { Context().SetStatusPanel(QStringLiteral("TEMP"), text); }

qint64 TempScanMode::MaxWaitMs() const {
    const double minutes = MGlobals::GetSettingNumber(VersionInfo::Title(), QStringLiteral("Settings\\TempScan"),
                                                      QStringLiteral("MaxWaitMinutes"), DefaultMaxWaitMinutes);
    // A setting of 30 minutes gives 1,800,000 ms. Zero or a negative value falls back to
    // DefaultMaxWaitMinutes.
    return static_cast<qint64>((minutes > 0 ? minutes : DefaultMaxWaitMinutes) * 60000.0);
}

TempScanMode::Reach TempScanMode::ReachTarget(ITempControl& tc, qint32 target, bool logWait) {
    ModeWindow& c = Context();
    if (logWait) Log(QStringLiteral("AFMain.StartTempScan: waiting for temperature: ") + QString::number(target));
    // Polling is turned off while the target is set and the wait runs. It goes back to its earlier
    // state on a refusal and after the wait.
    const bool polling = tc.PollEnabled();
    tc.SetPollEnabled(false);
    if (!tc.SetTargetTemp(static_cast<float>(target))) {
        tc.SetPollEnabled(polling);
        Log(QStringLiteral("AFMain.StartTempScan: the controller refused the target ") + QString::number(target),
            MDebug::Warning);
        Ui::Prompt::Current().MsgBox(QStringLiteral("The temperature controller did not accept the target temperature of ") +
                                         QString::number(target) + QStringLiteral(" °C.\r\n\r\nThe temperature scan stops."),
                                     Ui::Exclamation, kTempScanBoxTitle);
        return Reach::Refused;
    }
    FTempWait wait(tc, MaxWaitMs(), [this](const QString& text) { ShowReading(text); }, c.DialogOwner());
    ShowWait(wait);
    tc.SetPollEnabled(polling);
    if (wait.TimedOut()) {
        // The minutes are shown by integer division, so a limit of 90,000 ms reads as 1 minute.
        Ui::Prompt::Current().MsgBox(QStringLiteral("The temperature did not reach ") + QString::number(target) +
                                         QStringLiteral(" °C within ") + QString::number(MaxWaitMs() / 60000) +
                                         QStringLiteral(" minutes."),
                                     Ui::Exclamation, kTempScanBoxTitle);
        return Reach::TimedOut;
    }
    // TimedOut is checked first. Cancel covers the user's cancel and a CancelWait from
    // EndsForGood.
    return wait.Cancel() ? Reach::Cancelled : Reach::Reached;
}

void TempScanMode::LatencyPause(ITempControl& tc, float latency) {
    Log(QStringLiteral("AFMain.StartTempScan: latency pause"));
    const bool polling = tc.PollEnabled();
    tc.SetPollEnabled(false);
    FTempLatencyWait wait(tc, [this](const QString& text) { ShowReading(text); }, Context().DialogOwner());
    // The latency is set on the dialog before it is shown.
    wait.SetLatency(latency);
    ShowWait(wait);
    Log(wait.Cancel() ? QStringLiteral("AFMain.StartTempScan: latency pause cancelled")
                      : QStringLiteral("AFMain.StartTempScan: latency pause complete"));
    tc.SetPollEnabled(polling);
}

bool TempScanMode::StartTempScan(qint32 start, qint32 stop, qint32 increment, bool useRT, qint32 rtPreset, bool usePeak,
                                 qint32 peakPreset, float latency, qint32 parking) {
    // The steps run in this order. A false Prepare or Begin ends the scan with nothing more done,
    // and StartTempScan returns false.
    TempScanRun run(*this, {start, stop, increment, useRT, rtPreset, usePeak, peakPreset, latency, parking});
    if (!run.Prepare()) return false;
    if (!run.Begin()) return false;
    run.PrepareTree();
    run.Ramp();
    run.Park();
    run.End();
    return true;
}

const QString& TempScanMode::BoxTitle() { return kTempScanBoxTitle; }

bool TempScanMode::IsPlotKey(const QString& key) { return TempScanIsPlotKey(key); }

void TempScanMode::TreeEmptyAreaMenu() {
    ModeWindow& c = Context();
    // The menu appears only after the scan and only until the prompt is added, and it offers the
    // prompt alone.
    if (!m_tempScanDone || c.Scans().fTempScanPromptAdded) return;
    const auto show = [&c](const char* key, bool visible) {
        if (Tool* t = c.FindTool(QString::fromLatin1(key))) t->SetVisible(visible);
    };
    show("TCSPCPrompt", true);
    show("TCSPCDecay", false);
    show("bAddPair", false);
    c.PopupBand(QStringLiteral("mnuTCSPCNew"));
}

// The scan takes one prompt: the tree bar offers no other once it is added, and again once it
// is deleted.
void TempScanMode::CurveAdded() {
    ModeWindow& c = Context();
    c.Scans().fTempScanPromptAdded = true;
    if (Tool* t = c.FindTool(QStringLiteral("TCSPCPrompt"))) t->SetVisible(false);
}

void TempScanMode::ItemDeleted(const CTreeItem& item) {
    // Deleting the prompt allows another to be added; deleting any other item leaves the flag as
    // it is.
    if (item.ItemType() == TreeItemType::Prompt) Context().Scans().fTempScanPromptAdded = false;
}

void TempScanMode::AcquireComplete(bool&) {
    ModeWindow& c = Context();
    // During the ramp the scan keeps the trees and tools.
    if (!m_tempScanDone) return;
    c.SetHardwareTreeEnabled(true);
    c.UpdateToolsStop();
    c.SetMeasurementTreeEnabled(true);
    MeasurementTreeState& t = c.Tree();
    // After a run, the current item can no longer be acquired.
    if (auto item = t.TreeItemStore && t.hCurrentItem ? t.TreeItemStore->ItemData(t.hCurrentItem) : nullptr)
        item->SetCanAcquire(false);
}

void TempScanMode::PresetReached(qint32 reason) {
    ModeWindow& c = Context();
    MeasurementTreeState& t = c.Tree();
    // Only a prompt acquired after the scan gets a box; other presets pass silently here.
    if (!m_tempScanDone || !c.Scans().fTempScanPromptAdded) return;
    const auto item = t.TreeItemStore && t.hCurrentItem ? t.TreeItemStore->ItemData(t.hCurrentItem) : nullptr;
    if (!item || item->ItemType() != TreeItemType::Prompt) return;
    // Reason 1 is the peak preset, and any other reason reads as the runtime preset.
    const bool peak = reason == 1;
    Log(QStringLiteral("AFMain.DAQCard_PresetReached: during prompt acquire, preset is ") +
        (peak ? QStringLiteral("peak") : QStringLiteral("rt")));
    Ui::Prompt::Current().MsgBox((peak ? QStringLiteral("Peak") : QStringLiteral("Runtime")) +
                                     QStringLiteral(" preset reached, acquisition stopped."),
                                 Ui::Information, VersionInfo::Title());
}

void TempScanMode::Save() {
    // The log names the current mode before the window saves the pair.
    Log(QStringLiteral("AFMain.SaveFile: current mode is ") + Row().DisplayName());
    Context().SavePair();
}
