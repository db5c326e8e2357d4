#include "TempScanMode.h"
#include "AppError.h"
#include "CDAQCard.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "CXBox.h"
#include "CardAcquisition.h"
#include "FTempLatencyWait.h"
#include "FTempWait.h"
#include "FTempWizard.h"
#include "IGraph.h"
#include "IInstrumentObjects.h"
#include "ITempControl.h"
#include "MDebug.h"
#include "MGlobalsSettings.h"
#include "MGlobalsTables.h"
#include "MeasurementTree.h"
#include "MeasurementTreeState.h"
#include "ModeWindow.h"
#include "Prompt.h"
#include "ScanLoop.h"
#include "ScanState.h"
#include "Tool.h"
#include "Vb.h"
#include "VersionInfo.h"
#include <QDialog>
#include <algorithm>
#include <cstdlib>

namespace {

using MDebug::Log;
const QString kTempScanBoxTitle = QStringLiteral("Temperature Scan");
const QString kTempScanTip = QStringLiteral("Current water temperature (°C)");

qint32 TempScanLongSetting(const QString& section, const QString& key, qint32 def) {
    return Vb::CLng(Vb::Val(MGlobals::GetSetting(VersionInfo::Title(), section, key, def)));
}

bool TempScanIsPlotKey(const QString& key) { return key.startsWith(QStringLiteral("Plot-"), Qt::CaseInsensitive); }

} // namespace

std::vector<qint32> TempScanMode::Targets(qint32 start, qint32 stop, qint32 increment) {
    const qint32 inc = std::abs(increment);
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
    MGlobals::CurrentMode = MGlobals::EMode::TempScan;
    m_tempScanDone = false;
    m_stopTempScan = false;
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
            placeholder->AsDecay();
            placeholder->SetPlotIndex(1);
            m_placeholder = t.TreeModel->Add(root, MeasurementTree::Child, QStringLiteral("Plot-1"),
                                             QStringLiteral("Click here to begin"), QStringLiteral("CROSS"));
            t.TreeModel->SetBold(m_placeholder, true);
            t.TreeModel->SetForeColor(m_placeholder, 255);   // red (0x00BBGGRR)
            if (t.TreeItemStore) t.TreeItemStore->SetItemData(m_placeholder, placeholder);
            // The root's item count.
            t.TreeModel->SetTag(root, QStringLiteral("1"));
            m_tempScanClickNode = true;
            t.hCurrentItem = root;
            t.TreeModel->SetSelected(root);
        }
        t.TreeModel->SetExpanded(root, true);
    }
    Log(QStringLiteral("AFMain.InitTempScan: tree items added"));

    if (CDAQCard* card = c.Card()) {
        card->setRTPreset(TempScanLongSetting(QStringLiteral("Settings\\TCSPC"), QStringLiteral("RTPreset"), 0));
        card->setPeakPreset(TempScanLongSetting(QStringLiteral("Settings\\TCSPC"), QStringLiteral("PeakPreset"), 0));
    }
    Log(QStringLiteral("AFMain.InitTempScan: DAQ card presets recovered from registry"));
    c.InitHardwareTree(MGlobals::EMode::TempScan);
    c.UpdateHardwareTree();

    Log(QStringLiteral("AFMain.InitTempScan: updating ActiveBar"));
    for (const char* key : {"Save", "Erase", "AllTraces", "LogLin", "FwHm", "RevX"})
        if (Tool* tool = c.FindTool(QString::fromLatin1(key))) tool->SetEnabled(true);
    if (Tool* start = c.FindTool(QStringLiteral("Start"))) start->SetEnabled(false);
    c.RefreshTools();
    c.InitBiasAmp();
    c.UpdateStatusBar(t.fSAFEMode ? MGlobals::MeasurementModeName(false) + QStringLiteral(" (SAFE)") : QString());
    Log(QStringLiteral("AFMain.InitTempScan: OK"));
}

Mode::StopEnd TempScanMode::Stop() {
    ModeWindow& c = Context();
    if (m_tempScanDone) {
        c.StopDAQCard();
        return StopEnd::Full;
    }
    c.SetStatusText(QStringLiteral("Stopping acquire..."), true, QStringLiteral("HIREDLED"));
    m_stopTempScan = true;
    return StopEnd::BarOnly;
}

void TempScanMode::ItemClick(qint32 hItem, bool rightButton) { HandleTempScanClick(hItem, rightButton); }

void TempScanMode::HandleTempScanClick(qint32 hItem, bool rightButton) {
    ModeWindow& c = Context();
    if (rightButton) {
        c.ShowDecayItem(hItem, true);
        return;
    }
    MeasurementTreeState& t = c.Tree();
    const QString key = t.TreeModel ? t.TreeModel->Key(hItem) : QString();
    if (key.compare(QStringLiteral("ROOT"), Qt::CaseInsensitive) == 0) {
        c.ClearActivePlot();
        return;
    }
    Log(QStringLiteral("AFMain.HandleTempScanClick: item selected: ") + (t.TreeModel ? t.TreeModel->Text(hItem) : QString()));
    if (hItem == t.hCurrentItem) return;
    const qint32 previous = t.hCurrentItem;
    t.hCurrentItem = hItem;
    const std::shared_ptr<CTreeItem> item = t.TreeItemStore ? t.TreeItemStore->ItemData(hItem) : nullptr;
    if (m_tempScanDone) {
        if (TempScanIsPlotKey(key)) c.ShowDecayItem(hItem, false);
        if (item)
            if (Tool* start = c.FindTool(QStringLiteral("Start"))) start->SetEnabled(item->CanAcquire());
        return;
    }
    ITempControl* tc = c.Instruments().TempControl();
    if (!tc) {
        Ui::Prompt::Current().MsgBox(QStringLiteral("There is no temperature controller to run a temperature scan with."),
                                     Ui::Exclamation, kTempScanBoxTitle);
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
    if (StartTempScan(wizard.TempStart(), wizard.TempStop(), wizard.TempInc(), wizard.UseRTPreset(), wizard.rtpreset(),
                      wizard.UsePeakPreset(), wizard.PeakPreset(), wizard.Latency(), wizard.TempParking()))
        m_tempScanDone = true;
}

void TempScanMode::ShowReading(const QString& text) { Context().SetStatusPanel(QStringLiteral("TEMP"), text); }

qint64 TempScanMode::MaxWaitMs() const {
    const double minutes = MGlobals::GetSettingNumber(VersionInfo::Title(), QStringLiteral("Settings\\TempScan"),
                                                      QStringLiteral("MaxWaitMinutes"), DefaultMaxWaitMinutes);
    return static_cast<qint64>((minutes > 0 ? minutes : DefaultMaxWaitMinutes) * 60000.0);
}

TempScanMode::Reach TempScanMode::ReachTarget(ITempControl& tc, qint32 target, bool logWait) {
    ModeWindow& c = Context();
    if (logWait) Log(QStringLiteral("AFMain.StartTempScan: waiting for temperature: ") + QString::number(target));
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
    Ui::Prompt::Current().ShowModal(wait);
    tc.SetPollEnabled(polling);
    if (wait.TimedOut()) {
        Ui::Prompt::Current().MsgBox(QStringLiteral("The temperature did not reach ") + QString::number(target) +
                                         QStringLiteral(" °C within ") + QString::number(MaxWaitMs() / 60000) +
                                         QStringLiteral(" minutes."),
                                     Ui::Exclamation, kTempScanBoxTitle);
        return Reach::TimedOut;
    }
    return wait.Cancel() ? Reach::Cancelled : Reach::Reached;
}

void TempScanMode::LatencyPause(ITempControl& tc, float latency) {
    Log(QStringLiteral("AFMain.StartTempScan: latency pause"));
    const bool polling = tc.PollEnabled();
    tc.SetPollEnabled(false);
    FTempLatencyWait wait(tc, [this](const QString& text) { ShowReading(text); }, Context().DialogOwner());
    wait.SetLatency(latency);
    Ui::Prompt::Current().ShowModal(wait);
    Log(wait.Cancel() ? QStringLiteral("AFMain.StartTempScan: latency pause cancelled")
                      : QStringLiteral("AFMain.StartTempScan: latency pause complete"));
    tc.SetPollEnabled(polling);
}

bool TempScanMode::StartTempScan(qint32 start, qint32 stop, qint32 increment, bool useRT, qint32 rtPreset, bool usePeak,
                                 qint32 peakPreset, float latency, qint32 parking) {
    ModeWindow& c = Context();
    MeasurementTreeState& t = c.Tree();
    ITempControl* tcp = c.Instruments().TempControl();
    if (!tcp) return false;
    ITempControl& tc = *tcp;
    c.SetStatusPanelPicture(QStringLiteral("TEMP"), QStringLiteral("TEMP_RED"), kTempScanTip);
    Log(QStringLiteral("AFMain.StartTempScan: ..."));
    Log(QStringLiteral("AFMain.StartTempScan: parameters:"));
    Log(QStringLiteral("AFMain.StartTempScan: start temperature: ") + QString::number(start));
    Log(QStringLiteral("AFMain.StartTempScan: stop temperature: ") + QString::number(stop));
    Log(QStringLiteral("AFMain.StartTempScan: temperature increments: ") + QString::number(increment));
    if (useRT) Log(QStringLiteral("AFMain.StartTempScan: using runtime preset of: ") + QString::number(rtPreset));
    if (usePeak) Log(QStringLiteral("AFMain.StartTempScan: using peak preset of: ") + QString::number(peakPreset));
    Log(QStringLiteral("AFMain.StartTempScan: latency: ") + Vb::CStr(latency));
    const std::vector<qint32> targets = Targets(start, stop, increment);
    Log(QStringLiteral("AFMain.StartTempScan: doing ") + QString::number(targets.size()) + QStringLiteral(" scans"));
    Log(QStringLiteral("AFMain.StartTempScan: scanning ") + (start < stop ? QStringLiteral("up") : QStringLiteral("down")) +
        QStringLiteral(" the temperature range"));

    ScanLoop loop(c);
    if (!loop.Begin()) return false;
    const bool raise = tc.RaiseTargetEvent();
    tc.SetRaiseTargetEvent(false);

    const qint32 root = t.TreeModel ? t.TreeModel->HandleByKey(QStringLiteral("ROOT")) : 0;
    if (m_tempScanClickNode) {
        // The placeholder goes, its item with it.
        if (t.TreeItemStore && m_placeholder) t.TreeItemStore->RemoveItem(m_placeholder, true);
        else if (t.TreeModel && m_placeholder) t.TreeModel->Remove(m_placeholder);
        if (t.hCurrentItem == m_placeholder) t.hCurrentItem = root;
        m_placeholder = 0;
        if (t.TreeModel && root) t.TreeModel->SetTag(root, QStringLiteral("0"));
        m_tempScanClickNode = false;
    }
    // The steps' plots follow those already in the tree (a SAFE pair holds Plot-1 and Plot-2).
    qint32 plotBase = 0;
    if (t.TreeModel)
        for (const QString& key : t.TreeModel->AllKeys())
            if (TempScanIsPlotKey(key)) plotBase = std::max(plotBase, key.mid(5).toInt());
    CDAQCard* card = c.Card();
    const qint32 keptRT = card ? card->rtpreset() : 0;
    const qint32 keptPeak = card ? card->PeakPreset() : 0;

    bool park = true;
    bool stopped = false;   // the scan ends without parking (Quit, a refused target)
    try {
        for (size_t s = 0; s < targets.size() && !stopped; ++s) {
            const qint32 i = static_cast<qint32>(s) + 1;
            const qint32 target = targets[s];
            bool ready = false;
            while (!ready) {
                // Reaching the target.
                const std::optional<float> now = tc.CurrentTemp();
                if (!now || !FTempWait::AtTarget(*now, target)) {
                    const Reach reach = ReachTarget(tc, target, true);
                    if (reach == Reach::Refused) {
                        stopped = true;
                        break;
                    }
                    if (reach != Reach::Reached) break;   // ends the ramp: parking
                    Log(QStringLiteral("AFMain.StartTempScan: temperature reached"));
                } else if (!tc.SetTargetTemp(static_cast<float>(target))) {
                    Ui::Prompt::Current().MsgBox(QStringLiteral("The temperature controller did not accept the target temperature of ") +
                                                     QString::number(target) + QStringLiteral(" °C.\r\n\r\nThe temperature scan stops."),
                                                 Ui::Exclamation, kTempScanBoxTitle);
                    stopped = true;
                    break;
                }
                if (latency > 0) LatencyPause(tc, latency);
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
                box.DefaultButton = Ui::DefaultButton3;
                switch (box.Show()) {
                case 1: Log(QStringLiteral("AFMain.StartTempScan: ...continue")); ready = true; break;
                case 2:
                    Log(QStringLiteral("AFMain.StartTempScan: ...quit"));
                    stopped = true;
                    park = false;
                    break;
                case 3: Log(QStringLiteral("AFMain.StartTempScan: ...try again")); break;
                default:
                    Log(QStringLiteral("AFMain.StartTempScan: Case Else, not possible!"), MDebug::Critical);
                    ready = true;
                    break;
                }
                if (stopped) break;
            }
            if (!ready) break;

            // The step's item.
            const QString text = QStringLiteral("Temp Decay %1 [%2 degC]").arg(i).arg(target);
            auto item = std::make_shared<CTreeItem>();
            item->AsDecay();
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
                t.TreeModel->SetTag(root, QString::number(Vb::CLng(Vb::Val(t.TreeModel->Tag(root))) + 1));
                // Current before selected: the window hands a selection of any other item to
                // the click handler, which would open the wizard inside the running scan.
                t.hCurrentItem = h;
                t.TreeModel->SetSelected(h);
            }
            t.hCurrentItem = h;
            t.iCurrentIndex = static_cast<qint16>(plot);
            if (t.fAllTraces)
                if (IGraph* g = c.Graph()) try {
                        g->Plot(plot).SetVisible(true);
                    } catch (...) {
                    }

            Log(QStringLiteral("AFMain.StartTempScan: setting presets"));
            if (card) {
                card->setRTPreset(useRT ? rtPreset : 0);
                card->setPeakPreset(usePeak ? peakPreset : 0);
            }
            Log(QStringLiteral("AFMain.StartTempScan: starting acquire"));
            const qint64 timeout = useRT ? static_cast<qint64>(rtPreset) * 1000 + RunTimeGraceMs : NoRunTimeTimeoutMs;
            const CardAcquisition::Result result =
                CardAcquisition(c, QStringLiteral("AFMain.StartTempScan")).Run(&m_stopTempScan, timeout);
            if (result == CardAcquisition::Result::Done) Log(QStringLiteral("AFMain.StartTempScan: acquire complete"));
            // Stop ends this acquisition only: the ramp goes on.
            m_stopTempScan = false;
            item->SetDataValid(true);
            if (t.TreeModel && h) t.TreeModel->SetImage(h, QStringLiteral("TICK"));
            if (result == CardAcquisition::Result::Refused || result == CardAcquisition::Result::TimedOut) {
                Ui::Prompt::Current().MsgBox(result == CardAcquisition::Result::Refused
                                                 ? QStringLiteral("The acquisition card did not start; the temperature scan stops.")
                                                 : QStringLiteral("The acquisition did not end in time; the temperature scan stops."),
                                             Ui::Exclamation, kTempScanBoxTitle);
                break;
            }
            Log(QStringLiteral("AFMain.StartTempScan: setting up for next scan"));
        }
    } catch (const AppError& e) {
        // A device or the card failed: the ramp stops here, keeping what it acquired.
        Log(QStringLiteral("AFMain.StartTempScan: error ") + QString::number(e.Number) + QStringLiteral(", ") + e.Description,
            MDebug::Warning);
        Ui::Prompt::Current().MsgBox(QStringLiteral("The temperature scan stopped: ") + e.Description, Ui::Exclamation,
                                     kTempScanBoxTitle);
        stopped = true;
    }

    if (!stopped && park) {
        const std::optional<float> now = tc.CurrentTemp();
        if (!now || !FTempWait::AtTarget(*now, parking)) {
            Log(QStringLiteral("AFMain.StartTempScan: waiting for parking temperature: ") + QString::number(parking));
            ReachTarget(tc, parking, false);
        }
        Ui::Prompt::Current().MsgBox(QStringLiteral("Temperature scan complete."), Ui::Information, kTempScanBoxTitle);
    }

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
    return true;
}

void TempScanMode::TreeEmptyAreaMenu() {
    ModeWindow& c = Context();
    if (!m_tempScanDone || c.Scans().fTempScanPromptAdded) return;
    const auto show = [&c](const char* key, bool visible) {
        if (Tool* t = c.FindTool(QString::fromLatin1(key))) t->SetVisible(visible);
    };
    show("TCSPCPrompt", true);
    show("TCSPCDecay", false);
    show("bAddPair", false);
    c.PopupBand(QStringLiteral("mnuTCSPCNew"));
}

void TempScanMode::AcquireComplete(bool&) {
    ModeWindow& c = Context();
    // During the ramp the scan keeps the trees and tools.
    if (!m_tempScanDone) return;
    c.SetHardwareTreeEnabled(true);
    c.UpdateToolsStop();
    c.SetMeasurementTreeEnabled(true);
    MeasurementTreeState& t = c.Tree();
    if (auto item = t.TreeItemStore && t.hCurrentItem ? t.TreeItemStore->ItemData(t.hCurrentItem) : nullptr)
        item->SetCanAcquire(false);
}

void TempScanMode::PresetReached(qint32 reason) {
    ModeWindow& c = Context();
    MeasurementTreeState& t = c.Tree();
    if (!m_tempScanDone || !c.Scans().fTempScanPromptAdded) return;
    const auto item = t.TreeItemStore && t.hCurrentItem ? t.TreeItemStore->ItemData(t.hCurrentItem) : nullptr;
    if (!item || item->ItemType() != TreeItemType::Prompt) return;
    const bool peak = reason == 1;
    Log(QStringLiteral("AFMain.DAQCard_PresetReached: during prompt acquire, preset is ") +
        (peak ? QStringLiteral("peak") : QStringLiteral("rt")));
    Ui::Prompt::Current().MsgBox((peak ? QStringLiteral("Peak") : QStringLiteral("Runtime")) +
                                     QStringLiteral(" preset reached, acquisition stopped."),
                                 Ui::Information, VersionInfo::Title());
}

void TempScanMode::Save() {
    Log(QStringLiteral("AFMain.SaveFile: current mode is ") + MGlobals::MeasurementModeName(false));
    Context().SavePair();
}
