/*
 * Runs the MRV scan mode. InitMRVScan puts a root and a "Click me to start" item in the tree; a
 * left click on that item opens the wizard, and the choice runs one of two scans that step the
 * hub's wiper for the chosen property through Steps values. The counting scans (HV, Vth) open a
 * timed gate on the counter board at each step and read its count. The zero-crossing scan runs a
 * peak-preset card acquisition at each step and keeps the histogram's FWHM. Both scans go through
 * BeginScan and EndScan, which pair Loop().Begin with Loop().End, animate the item's icon and
 * restore the wiper; iMRVProp then tells SaveText which array to write.
 */
#include "MrvScanMode.h"
#include "AppError.h"
#include "CDAQCard.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "CardAcquisition.h"
#include "Cp1252.h"
#include "FMRVWiz.h"
#include "IGraph.h"
#include "IInstrumentObjects.h"
#include "IKVHub.h"
#include "MDebug.h"
#include "MGlobalsFatal.h"
#include "MGlobalsTables.h"
#include "MNIDAQ.h"
#include "MTVOverlay.h"
#include "MeasurementTree.h"
#include "MeasurementTreeState.h"
#include "ModeWindow.h"
#include "Prompt.h"
#include "RunGuard.h"
#include "SeriesTree.h"
#include "Tool.h"
#include "Vb.h"
#include "WaitUntil.h"
#include "MFile.h"
#include <QFileInfo>
#include <QRadioButton>
#include <vector>

namespace {

using MDebug::Log;

const QString kMrvTitle = QStringLiteral("MRV Scan");
// LeftClickOn matches items by this label, so the only item that starts a scan is the one that
// carries this exact text.
const QString kMrvStartText = QStringLiteral("Click me to start");
const QString kMrvStoppedText = QStringLiteral("Scan stopped, data incomplete.");
// Without the counter board the gates of a counting scan close at once with nothing counted.
const QString kMrvNoCounterBoardText =
    QStringLiteral("The High Voltage (HV) and Threshold Voltage (Vth) scans count the TAC output on the counter board, "
                   "which this instrument does not have.\n\nThe Zero Crossing Voltage (Vzc) scan measures on the "
                   "acquisition card.");

// HV and Vth count the TAC output, which arrives on the input of rate channel 3.
constexpr int kMrvRateChannel = 3;
// Counter 0's single pulse waits two ticks of the 100 kHz timebase before the gate opens.
constexpr quint32 kMrvGateDelayTicks = 2;
// Turns the wizard's seconds into timebase ticks: a 2 s gate is 2 * 100000 = 200,000 ticks.
constexpr quint32 kMrvTicksPerSecond = 100000;
// The gate is watched until it has closed; a board that never closes it is given this much
// longer than the gate before the step goes on without it.
constexpr qint64 kMrvGateGraceMs = 5000;

} // namespace

// ---- Set-up

void MrvScanMode::Init(const QString&, qint16) { InitMRVScan(); }

void MrvScanMode::InitMRVScan() {
    ModeWindow& c = Context();
    MeasurementTreeState& t = c.Tree();
    Log(QStringLiteral("AFMain.InitMRVScan: ..."));

    // Without a tree model no start item is added, so a click can never start a scan.
    if (t.TreeModel) {
        const SeriesTree::Handles h =
            SeriesTree::AddRootAndStartItem(t, QStringLiteral("MRV Scan Measurement"), kMrvStartText);
        t.hCurrentItem = h.Root;
        t.TreeModel->SetSelected(h.Root);
    }
    Log(QStringLiteral("AFMain.InitMRVScan:  tree items added"));

    if (Tool* save = c.FindTool(QStringLiteral("Save"))) save->SetEnabled(true);
    // Start stays disabled because Start() logs the click as critical and raises a fatal error in
    // this mode.
    for (const char* key : {"Start", "Erase", "AllTraces", "FwHm", "RevX"})
        if (Tool* tool = c.FindTool(QString::fromLatin1(key))) tool->SetEnabled(false);
    if (Tool* logLin = c.FindTool(QStringLiteral("LogLin"))) logLin->SetEnabled(true);
    c.RefreshTools();

    c.UpdateStatusBar(QString());
    c.InitHardwareTree();
    c.UpdateHardwareTree();
    Log(QStringLiteral("AFMain.InitMRVScan: OK"));
}

// ---- Commands and the card's events

Mode::StartEnd MrvScanMode::Start() {
    // The scan starts from its tree item; the Start tool stays disabled in this mode.
    Log(QStringLiteral("Case Else in abarMain.ToolClick[Start]: Tool.Name = Start, CurrentMode = ") +
            Row().DisplayName(),
        MDebug::Critical);
    MGlobals::FatalError(QString());
}

void MrvScanMode::Abort() { Mode::Abort(); }

void MrvScanMode::ItemClick(qint32 hItem, bool rightButton) { HandleMRVScanClick(hItem, rightButton); }

bool MrvScanMode::ClickOpensWindow(qint32 hItem) { return LeftClickOn(hItem).OpensWindow(); }

void MrvScanMode::AcquireStarted() { Context().SetStatusText(sAcquireStatusText, true, QStringLiteral("HIREDLED")); }

void MrvScanMode::PollTick() {
    // Stop ends a card acquisition at once, without the completion's events.
    if (Loop().StopRequested())
        if (CDAQCard* card = Context().Card()) card->StopAcquire(false);
}

void MrvScanMode::AcquireComplete(bool& cancelErase) {
    CDAQCard* card = Context().Card();
    // Only an active MCA3 card sets cancelErase to true; with no card or any other type it is
    // false.
    cancelErase = card && card->ActiveCardType() == DAQCardType::MCA3;
}

void MrvScanMode::PresetReached(qint32 reason) {
    // Reason 1 is logged as Peak and any other value as Runtime.
    Log(QStringLiteral("AFMain.DAQCard_PresetReached: preset reached, ") +
        (reason == 1 ? QStringLiteral("Peak") : QStringLiteral("Runtime")));
}

// ---- The item view

std::shared_ptr<CTreeItem> MrvScanMode::ItemOf(qint32 hItem) {
    MeasurementTreeState& t = Context().Tree();
    // A zero handle or a missing store gives null, and every caller checks for that before use.
    return t.TreeItemStore && hItem ? t.TreeItemStore->ItemData(hItem) : nullptr;
}

void MrvScanMode::HandleMRVScanClick(qint32 hItem, bool fRightButton) {
    ModeWindow& c = Context();
    MeasurementTree* tree = c.Tree().TreeModel;
    const QString text = tree && tree->Exists(hItem) ? tree->Text(hItem) : QString();
    Log(QStringLiteral("AFMain.HandleMRVScanClick: hItem = ") + QString::number(hItem) + QStringLiteral(" (") + text +
        QStringLiteral("), fRightButton = ") + Vb::CStr(fRightButton));
    if (!fRightButton) LeftClickOn(hItem).Run();
}

LeftClick MrvScanMode::LeftClickOn(qint32 hItem) {
    MeasurementTree* tree = Context().Tree().TreeModel;
    // Any other item, a missing tree or a vanished handle gives a default LeftClick with no
    // action.
    if (!tree || !tree->Exists(hItem) || tree->Text(hItem) != kMrvStartText) return {};
    return LeftClick::Opens([this, hItem] { ScanFromWizard(hItem); });
}

void MrvScanMode::ScanFromWizard(qint32 hItem) {
    ModeWindow& c = Context();
    // A second run is refused before the wizard opens, so the wiper and the card are never driven
    // by two runs at once.
    if (RunGuard::IsActive()) {
        Log(QStringLiteral("AFMain.HandleMRVScanClick: another run is under way, no scan starts"), MDebug::Warning);
        return;
    }

    FMRVWiz wizard(c.DialogOwner());
    // Without the counter board only the zero-crossing scan can measure: the wizard starts
    // there, and the counting scans say why they are not offered.
    if (MNIDAQ::iNIDevice() < 0) {
        // Option 2 is the zero-crossing choice. The two counting options are disabled with a
        // tooltip, so only Vzc can be chosen.
        wizard.Option(2)->setChecked(true);
        for (int i : {0, 1}) {
            wizard.Option(i)->setEnabled(false);
            wizard.Option(i)->setToolTip(QStringLiteral("This instrument has no counter board to count the TAC output on."));
        }
    }
    Ui::Prompt::Current().ShowModal(wizard);
    if (wizard.Cancel()) return;
    // Assigned only after a non-cancelled wizard. A cancel keeps the last scan's choice, which
    // SaveText and Save still use.
    iMRVProp = wizard.MRVProp();
    // 1 and 2 are the counting scans, 3 is the zero-crossing scan, and any other value starts
    // nothing.
    switch (iMRVProp) {
    case 1:
    case 2:
        CountingScan(hItem, static_cast<quint8>(iMRVProp), wizard.CountsTime());
        break;
    case 3:
        ZeroCrossScan(hItem, wizard.PeakPreset());
        break;
    default:
        break;
    }
}

// ---- The scans

bool MrvScanMode::BeginScan(qint32 hItem) {
    ModeWindow& c = Context();
    // When the loop refuses to begin, nothing in the tree or the tools has changed yet.
    if (!Loop().Begin()) return false;
    m_iconFrame = 1;
    MeasurementTreeState& t = c.Tree();
    if (t.TreeModel && t.TreeModel->Exists(hItem)) t.TreeModel->SetImage(hItem, QStringLiteral("FRAME1"));
    t.hCurrentItem = hItem;
    if (Tool* stop = c.FindTool(QStringLiteral("Stop"))) stop->SetEnabled(true);
    return true;
}

void MrvScanMode::NextIconFrame(qint32 hItem) {
    // Cycles through frames 1 to 4: 1 becomes 2, and 4 becomes 4 % 4 + 1 = 1.
    m_iconFrame = static_cast<qint16>(m_iconFrame % 4 + 1);
    MeasurementTree* tree = Context().Tree().TreeModel;
    if (tree && tree->Exists(hItem)) tree->SetImage(hItem, QStringLiteral("FRAME") + QString::number(m_iconFrame));
}

void MrvScanMode::CountingScan(qint32 hItem, quint8 prop, qint32 countsTime) {
    ModeWindow& c = Context();
    // Checked again here because the wizard is not the only guard; without the board the gates
    // would close at once with no counts.
    if (MNIDAQ::iNIDevice() < 0) {
        Log(QStringLiteral("AFMain.HandleMRVScanClick: no counter board, the counting scan does not start"), MDebug::Warning);
        Ui::Prompt::Current().MsgBox(kMrvNoCounterBoardText, Ui::Exclamation, kMrvTitle);
        return;
    }
    // The rate meters are restarted with the same channel string on every exit, including when
    // BeginScan refuses.
    const bool ratemetersRan = c.RateMetersRunning();
    if (ratemetersRan) c.StopRateMeters();
    if (!BeginScan(hItem)) {
        if (ratemetersRan) c.StartRateMeters(QStringLiteral("123456"));
        return;
    }
    IKVHub* hub = c.Instruments().KVHub();
    // The wiper's present value is kept so that EndScan can restore it; without a hub it is 0.
    const quint8 wiper = hub ? hub->MRV_GetWCR(prop) : 0;
    // Sized before the loop, so the steps that a Stop skips keep a count of 0 in the saved file.
    aMRVCounts = VbArray<qint32>(0, Steps - 1);

    const qint16 dev = MNIDAQ::iNIDevice();
    const quint32 counter = MNIDAQ::ChannelCounter(kMrvRateChannel);
    const quint32 gateTicks = static_cast<quint32>(countsTime) * kMrvTicksPerSecond;
    QStringList lateSteps;   // steps (1..64) whose gate never closed: their counts may be short
    for (qint32 s = 0; s < Steps; ++s) {
        sAcquireStatusText = QStringLiteral("Acquiring TAC Out count (") + QString::number(s + 1) + QStringLiteral(" of 64)");
        // Stop is checked before the wiper moves, so a stopped step never touches the hardware.
        if (Loop().StopRequested()) break;
        if (hub) hub->MRV_SetWCR(prop, static_cast<quint8>(s));
        Loop().SetStatus(sAcquireStatusText);
        MNIDAQ::StartGatedCount(counter, MNIDAQ::ChannelInput(kMrvRateChannel), kMrvGateDelayTicks, gateTicks);

        // The gate: until counter 0 is no longer armed or the board answers with an error.
        const WaitResult gate = waitUntil(
            [this, hItem, dev] {
                quint32 armed = MNIDAQ::ArmedYes;
                const qint16 status = MNIDAQ::GPCTR_Watch(dev, MNIDAQ::Counter0, MNIDAQ::WatchArmed, armed);
                // The item's icon advances on every poll of the gate, which shows that the scan is
                // still alive.
                NextIconFrame(hItem);
                return status != MNIDAQ::NoError || armed != MNIDAQ::ArmedYes;
            },
            Loop().StopFlag(), qint64(countsTime) * 1000 + kMrvGateGraceMs);
        // On Stop the step's count is not read and stays 0.
        if (gate == WaitResult::Stopped) break;
        if (gate == WaitResult::TimedOut) {
            Log(QStringLiteral("AFMain.HandleMRVScanClick: the counter gate of step ") + QString::number(s) +
                    QStringLiteral(" did not close, its count is read as it stands"),
                MDebug::Warning);
            lateSteps << QString::number(s + 1);
        }
        quint32 count = 0;
        MNIDAQ::GPCTR_Watch(dev, counter, MNIDAQ::WatchCount, count);
        aMRVCounts(s) = static_cast<qint32>(count);
        // The curve is redrawn after every step, so the graph grows point by point.
        Draw(aMRVCounts);
    }
    // EndScan runs before the late-gate box, so the tree and the wiper are settled while the box
    // is up.
    EndScan(hItem, prop, wiper);
    // A count read before its gate closed is not a whole gate's count: the scientist is told
    // which steps hold one.
    if (!lateSteps.isEmpty())
        Ui::Prompt::Current().MsgBox(QStringLiteral("The counter board's gate did not close in time at step %1 of 64; the count "
                                                    "there was read as it stood and may be too low.")
                                         .arg(lateSteps.join(QStringLiteral(", "))),
                                     Ui::Exclamation, kMrvTitle);
    if (ratemetersRan) c.StartRateMeters(QStringLiteral("123456"));
}

void MrvScanMode::ZeroCrossScan(qint32 hItem, qint32 peakPreset) {
    ModeWindow& c = Context();
    if (!BeginScan(hItem)) return;
    // Property 3 is the wiper the zero-crossing scan steps through.
    const quint8 prop = 3;
    IKVHub* hub = c.Instruments().KVHub();
    const quint8 wiper = hub ? hub->MRV_GetWCR(prop) : 0;
    aMRVFwhm = VbArray<float>(0, Steps - 1);
    CDAQCard* card = c.Card();
    if (card) {
        // The runtime preset is cleared so that only the peak preset ends each step's acquisition.
        card->setRTPreset(0);
        card->setPeakPreset(peakPreset);
    }

    const std::shared_ptr<CTreeItem> item = ItemOf(hItem);
    CardAcquisition acquisition(c, QStringLiteral("AFMain.HandleMRVScanClick"));
    // The status text changes only once the card has actually started.
    acquisition.SetOnStarted([this] { Loop().SetStatus(sAcquireStatusText); });
    for (qint32 s = 0; s < Steps; ++s) {
        sAcquireStatusText = QStringLiteral("Acquiring ") + QString::number(s + 1) + QStringLiteral(" of 64...");
        if (Loop().StopRequested()) break;
        if (hub) hub->MRV_SetWCR(prop, static_cast<quint8>(s));
        // The peak preset ends the acquisition; a detector that never reaches it is stopped by
        // the user.
        const CardAcquisition::Result result = acquisition.Run(Loop().StopFlag(), -1);
        if (result == CardAcquisition::Result::Refused) {
            Log(QStringLiteral("AFMain.HandleMRVScanClick: the card did not start at step ") + QString::number(s),
                MDebug::Warning);
            // A refused start is turned into a Stop, so EndScan shows the "data incomplete" box.
            Loop().RequestStop();
        }
        // Stop, a refusal and any other result that is not Done end the scan. Later steps keep an
        // FWHM of 0.
        if (result != CardAcquisition::Result::Done) break;
        // The stop copied the histogram into the item before the card erased itself.
        const VbArray<float> histogram = item ? item->Data() : VbArray<float>();
        // An item with no histogram gives an FWHM of 0.
        aMRVFwhm(s) = histogram.IsDimensioned() ? c.FwHm(histogram) : 0.0f;
        if (card) card->EraseCard();
        // The item gets a fresh array with the same bounds after each step, so the next step does
        // not start from this step's histogram.
        if (item && histogram.IsDimensioned()) item->SetData(VbArray<float>(histogram.LBound(), histogram.UBound()));
    }
    // The card is stopped once after the loop, whichever way the loop ended.
    if (card) card->StopAcquire(false);
    // After a Stop the partial histogram is replaced by a fresh array with the same bounds, so the
    // item does not keep it.
    if (Loop().StopRequested() && item) {
        const VbArray<float> data = item->Data();
        if (data.IsDimensioned()) item->SetData(VbArray<float>(data.LBound(), data.UBound()));
    }
    // All the FWHM values are drawn once, at the end.
    Draw(aMRVFwhm);
    EndScan(hItem, prop, wiper);
}

void MrvScanMode::EndScan(qint32 hItem, quint8 prop, quint8 wiper) {
    ModeWindow& c = Context();
    // The stop box comes before the wiper is restored and the icon turns to TICK.
    if (Loop().StopRequested()) Ui::Prompt::Current().MsgBox(kMrvStoppedText, Ui::Exclamation, kMrvTitle);
    if (IKVHub* hub = c.Instruments().KVHub()) hub->MRV_SetWCR(prop, wiper);
    MeasurementTree* tree = c.Tree().TreeModel;
    if (tree && tree->Exists(hItem)) tree->SetImage(hItem, QStringLiteral("TICK"));
    if (const std::shared_ptr<CTreeItem> item = ItemOf(hItem)) {
        // The item is marked valid and unsaved even after a Stop, so the partial scan can still be
        // saved.
        item->SetDataValid(true);
        item->SetNeedsSaved(true);
    }
    Context().SetItemOverlay(hItem, MTVOverlay::NeedsSaved);
    // The loop ends last, after every change to the tree.
    Loop().End();
}

template <typename T>
void MrvScanMode::Draw(const VbArray<T>& values) {
    IGraph* g = Context().Graph();
    // With no graph or no "Active" plot, nothing is drawn.
    if (!g || !g->HasPlot(QStringLiteral("Active"))) return;
    g->Plot(QStringLiteral("Active")).PlotYValues(std::vector<double>(values.begin(), values.end()), 1.0, 1.0);
    // The X axis spans the step numbers 1 to Steps.
    g->XAxis().SetRange(1.0, double(Steps));
    g->YAxis().AutoScaleNow();
    // A log axis cannot show 0, so its minimum is held at 1.
    if (g->YAxis().Log()) g->YAxis().SetMinimum(1.0);
}

// ---- Save

QString MrvScanMode::SaveText() const {
    // One line per step, numbered from 0 and ending in CRLF: step 5 with 123 counts gives
    // "5\t123\r\n". An array that was never filled writes 0.
    QString text;
    for (qint32 s = 0; s < Steps; ++s) {
        QString value;
        // iMRVProp picks counts for 1 or 2 and FWHM for anything else, though Save lets through
        // only 1 to 3.
        if (iMRVProp == 1 || iMRVProp == 2)
            value = aMRVCounts.IsDimensioned() ? Vb::CStr(aMRVCounts(s)) : QStringLiteral("0");
        else
            value = aMRVFwhm.IsDimensioned() ? Vb::CStr(aMRVFwhm(s)) : QStringLiteral("0");
        text += QString::number(s) + QLatin1Char('\t') + value + QStringLiteral("\r\n");
    }
    return text;
}

void MrvScanMode::Save() {
    Ui::FileRequest request;
    request.Title = QStringLiteral("Save MRV Data");
    request.Filter = QStringLiteral("TXT Files (*.txt)|*.txt");
    request.DefaultExt = QStringLiteral(".txt");
    // The dialog asks before an existing file is replaced.
    request.Flags = Ui::OverwritePrompt | Ui::HideReadOnly | Ui::PathMustExist;
    std::optional<QString> chosen = Ui::Prompt::Current().SaveFile(request);
    // A cancelled dialog or an empty name saves nothing.
    if (!chosen || chosen->isEmpty()) return;
    // A name typed without an extension is a text file all the same.
    if (QFileInfo(*chosen).suffix().isEmpty()) *chosen += QStringLiteral(".txt");
    // The choice is checked after the dialog, so an invalid property still opens it but writes
    // nothing.
    if (iMRVProp < 1 || iMRVProp > 3) {
        Log(QStringLiteral("AFMain.SaveFile: Case Else!"), MDebug::Warning);
        return;
    }
    // Written under a temporary name and moved over the chosen file once it is whole.
    try {
        // The text is encoded as Windows-1252 before it is written.
        MFile::WriteFileReplacing(*chosen, Cp1252::Encode(SaveText()));
    } catch (const AppError& e) {
        Log(QStringLiteral("AFMain.SaveFile: cannot write ") + *chosen + QStringLiteral(": ") + e.Description,
            MDebug::Warning);
        Ui::Prompt::Current().MsgBox(QStringLiteral("The MRV data could not be saved to ") + *chosen +
                                         QStringLiteral(":\n\n") + e.Description,
                                     Ui::Critical, QStringLiteral("Save MRV Data"));
        return;
    }
    // The scan is in its file now: the starting item no longer holds unsaved data.
    MeasurementTree* tree = Context().Tree().TreeModel;
    // The saved flag is cleared on the item keyed "Plot-1". With no tree the handle is 0, ItemOf
    // returns null and nothing changes.
    const qint32 hItem = tree ? tree->HandleByKey(QStringLiteral("Plot-1")) : 0;
    if (const std::shared_ptr<CTreeItem> item = ItemOf(hItem)) {
        item->SetNeedsSaved(false);
        Context().SetItemOverlay(hItem, MTVOverlay::None);
    }
}
