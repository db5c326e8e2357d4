#include "TurretScanMode.h"
#include "AppError.h"
#include "CDAQCard.h"
#include "CMonoProps.h"
#include "CPolarProps.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "CardAcquisition.h"
#include "FTurretWizard2.h"
#include "IDevices.h"
#include "IInstrumentObjects.h"
#include "IKVHub.h"
#include "MDebug.h"
#include "MGlobalsFatal.h"
#include "MGlobalsTables.h"
#include "MeasurementTree.h"
#include "MeasurementTreeState.h"
#include "ModeWindow.h"
#include "Prompt.h"
#include "ScanLoop.h"
#include "Tool.h"
#include "Vb.h"
#include "WaitUntil.h"
#include <QDialog>

namespace {

using MDebug::Log;
constexpr qint32 kTurretDf = 7;
const QString kTurretScanWho = QStringLiteral("AFMain.StartTurretScan");

void TurretPause(qint64 ms) { waitUntil([] { return false; }, nullptr, ms); }

QString TurretPlotKey(int position) { return QStringLiteral("Plot-%1").arg(position); }

} // namespace

TurretScanMode::TurretScanMode(ModeWindow& context, const ModeRow& row) : CardDrivenMode(context, row) {}

TurretScanMode::~TurretScanMode() = default;

IDevices* TurretScanMode::Devices() { return Context().Instruments().Devices(); }

IKVHub* TurretScanMode::Hub() { return Context().Instruments().KVHub(); }

void TurretScanMode::Init(const QString&, qint16) { InitTurretScan(); }

void TurretScanMode::InitTurretScan() {
    ModeWindow& c = Context();
    MeasurementTreeState& t = c.Tree();
    Log(QStringLiteral("AFMain.InitTurretScan: ..."));
    // A new measurement offers Start on its root again.
    m_turretScanDone = false;
    m_abort = false;

    qint32 root = 0;
    if (t.TreeModel) {
        auto rootItem = std::make_shared<CTreeItem>();
        rootItem->SetItemType(TreeItemType::NoData);
        rootItem->SetItemName(QStringLiteral("Turret Scan Measurement"));
        rootItem->SetCanRename(false);
        rootItem->SetCanComment(true);
        rootItem->SetHasProperties(false);
        root = t.TreeModel->Add(0, MeasurementTree::Last, QStringLiteral("ROOT"), QStringLiteral("Turret Scan Measurement"),
                                QStringLiteral("PLOT"));
        t.TreeModel->SetBold(root, true);
        if (t.TreeItemStore) t.TreeItemStore->SetItemData(root, rootItem);
    }

    for (const char* key : {"Save", "Start", "LogLin", "FwHm"})
        if (Tool* tool = c.FindTool(QString::fromLatin1(key))) tool->SetEnabled(true);
    if (Tool* erase = c.FindTool(QStringLiteral("Erase"))) erase->SetEnabled(false);
    c.RefreshTools();
    c.UpdateStatusBar(QString());
    c.InitHardwareTree(MGlobals::EMode::TurretScan);

    Log(QStringLiteral("AFMain.InitTurretScan: Showing wizard"));
    m_wizard.reset();
    m_wizard = std::make_unique<FTurretWizard2>(FTurretWizard2::Surroundings{Devices(), Hub()}, c.DialogOwner());
    const int shown = Ui::Prompt::Current().ShowModal(*m_wizard);
    if (shown != QDialog::Accepted || m_wizard->Cancel()) {
        m_wizard.reset();
        c.MeasurementInit();
        c.UpdateStatusBar(QStringLiteral("No Measurement"));
        if (t.TreeModel) {
            auto none = std::make_shared<CTreeItem>();
            none->SetItemName(QStringLiteral("No Measurement"));
            none->SetItemType(TreeItemType::NoData);
            const qint32 h = t.TreeModel->Add(0, MeasurementTree::Last, QStringLiteral("ROOT"), QStringLiteral("No Measurment"),
                                              QStringLiteral("PLOT"));
            t.TreeModel->SetBold(h, true);
            if (t.TreeItemStore) t.TreeItemStore->SetItemData(h, none);
        }
        return;
    }

    for (int i = 1; i <= 4; ++i) {
        if (!m_wizard->Included(i) || !t.TreeModel) continue;
        const bool prompt = m_wizard->IsPrompt(i);
        auto item = std::make_shared<CTreeItem>();
        if (prompt) item->AsPrompt(); else item->AsDecay();
        item->SetPlotIndex(static_cast<qint16>(i));
        item->SetItemName(QStringLiteral("Position %1").arg(i));
        item->SetCanDelete(false);
        const qint32 h = t.TreeModel->Add(root, MeasurementTree::Child, TurretPlotKey(i),
                                          QStringLiteral("Position %1 (%2)").arg(i).arg(prompt ? QStringLiteral("Prompt")
                                                                                                 : QStringLiteral("Decay")),
                                          QStringLiteral("CROSS"));
        if (t.TreeItemStore) t.TreeItemStore->SetItemData(h, item);
    }
    if (t.TreeModel && root) t.TreeModel->SetExpanded(root, true);
    m_posTime = {};
    Log(QStringLiteral("AFMain.InitTurretScan: OK"));
}

Mode::StartEnd TurretScanMode::Start() {
    StartTurretScan();
    return StartEnd::Full;
}

Mode::StopEnd TurretScanMode::Stop() { return CardDrivenMode::Stop(); }

void TurretScanMode::Abort() { m_abort = true; }

void TurretScanMode::PollTick() {
    if (m_abort && Context().CardRunning()) Context().StopDAQCard();
}

void TurretScanMode::AcquireComplete(bool&) {
    // The scan gives the tools and trees back when it ends.
}

void TurretScanMode::Save() {
    Log(QStringLiteral("AFMain.SaveFile: current mode is ") + Row().DisplayName());
    Log(QStringLiteral("AFMain.SaveFile: TSCPC saving in TurretScan mode"));
    Context().SavePair();
}

double TurretScanMode::ElapsedBefore() const {
    return m_scanning && m_scanPos >= 1 ? m_posTime[static_cast<size_t>(m_scanPos - 1)] : 0.0;
}

int TurretScanMode::Repetitions(const FTurretWizard2& w) {
    if (!w.fUsePeakPreset) return w.iTimeReps;
    return w.iCntsSteps + (w.lCntsFinalStep != 0 ? 1 : 0);
}

std::pair<qint32, qint32> TurretScanMode::PresetsOf(const FTurretWizard2& w, int r) {
    if (!w.fUsePeakPreset) return {w.rTimeDwell, 0};
    if (w.lCntsFinalStep != 0 && r == Repetitions(w)) return {0, w.lCntsPeak};
    return {0, r * w.lCntsPerStep};
}

void TurretScanMode::Progress(const QString& text) {
    if (Context().InForeground()) Context().ShowProgress(text);
}

void TurretScanMode::StartTurretScan() {
    ModeWindow& c = Context();
    Log(QStringLiteral("AFMain.StartTurretScan: ..."));
    // After a scan the wizard's instance was released: a fresh one reads the kept values.
    if (!m_wizard) m_wizard = std::make_unique<FTurretWizard2>(FTurretWizard2::Surroundings{Devices(), Hub()}, c.DialogOwner());
    ScanLoop loop(c);
    if (!loop.Begin()) return;
    if (Tool* finish = c.FindTool(QStringLiteral("Finish"), QStringLiteral("tbAbortFinish"))) finish->SetEnabled(false);
    c.ShowBand(QStringLiteral("tbAbortFinish"), true);
    c.RefreshTools();
    m_abort = false;
    m_scanning = true;

    IDevices* dev = Devices();
    const bool turret = dev && dev->Valid(kTurretDf);
    const qint32 startPos = turret ? Vb::CInt(dev->Pos(kTurretDf)) : 0;
    try {
        if (turret) {
            Progress(QStringLiteral("Please wait ... calibrating turret"));
            dev->FindOpto(kTurretDf);
            dev->SetCalibrating(kTurretDf, true);
            dev->SetPos(kTurretDf, 1);
            dev->SetCalibrating(kTurretDf, false);
            c.UpdateHardwareTree();
            c.CloseProgress();
        }
        const int reps = Repetitions(*m_wizard);
        c.SetInfoPanel(QStringLiteral("CYCLES"), QStringLiteral("Rep: 1 of %1").arg(reps));
        c.ShowInfoPanel(QStringLiteral("CYCLES"), true);
        bool going = true;
        for (int r = 1; r <= reps && going; ++r) {
            c.SetInfoPanel(QStringLiteral("CYCLES"), QStringLiteral("Rep: %1 of %2").arg(r).arg(reps));
            for (int i = 1; i <= 4 && going; ++i) going = AcquirePosition(i, r);
        }
    } catch (const AppError& e) {
        // A device or the card failed: the scan stops here, keeping what it acquired.
        c.CloseProgress();
        Log(QStringLiteral("AFMain.StartTurretScan: error ") + QString::number(e.Number) + QStringLiteral(", ") + e.Description,
            MDebug::Warning);
        Ui::Prompt::Current().MsgBox(QStringLiteral("The turret scan stopped: ") + e.Description, Ui::Exclamation,
                                     QStringLiteral("Turret Scan"));
    }

    // The turret goes back where it started.
    if (turret && startPos >= 1) {
        Progress(QStringLiteral("Please wait - restoring turret position..."));
        try {
            dev->SetPos(kTurretDf, startPos);
        } catch (const AppError& e) {
            Log(QStringLiteral("AFMain.StartTurretScan: the turret did not return: ") + e.Description, MDebug::Warning);
        }
        c.UpdateHardwareTree();
        c.CloseProgress();
    }
    if (c.CardRunning()) {
        Log(QStringLiteral("AFMain.StartTurretScan: EVQCard.StopAcquire"));
        if (CDAQCard* card = c.Card()) card->StopAcquire(true);
        else c.StopDAQCard();
    }
    Log(QStringLiteral("AFMain.StartTurretScan: Checking for abort"));
    if (m_abort) {
        Ui::Prompt::Current().MsgBox(QStringLiteral("Measurement aborted!"), Ui::Exclamation, QStringLiteral("Abort Measurement"));
        m_abort = false;
    }
    Log(QStringLiteral("AFMain.StartTurretScan: updating run times"));
    MeasurementTreeState& t = c.Tree();
    for (int i = 1; i <= 4; ++i) {
        const qint32 h = t.TreeModel ? t.TreeModel->HandleByKey(TurretPlotKey(i)) : 0;
        const std::shared_ptr<CTreeItem> item = h && t.TreeItemStore ? t.TreeItemStore->ItemData(h) : nullptr;
        if (!item) continue;
        // In count mode the card's own real time of the item stays (nothing was summed apart).
        if (!m_wizard->fUsePeakPreset) item->SetRealTime(static_cast<float>(m_posTime[static_cast<size_t>(i - 1)]));
        item->SetCanAcquire(false);
    }
    Log(QStringLiteral("AFMain.StartTurretScan: hardwaretreeenabled=true "));
    Log(QStringLiteral("AFMain.StartTurretScan: UpdateToolsStop"));
    m_scanning = false;
    loop.End();
    c.ShowInfoPanel(QStringLiteral("CYCLES"), false);
    if (Tool* abort = c.FindTool(QStringLiteral("Abort"), QStringLiteral("tbAbortFinish"))) abort->SetEnabled(true);
    c.ShowBand(QStringLiteral("tbAbortFinish"), false);
    c.RefreshTools();
    Log(QStringLiteral("AFMain.StartTurretScan: kill wizard form"));
    m_wizard.reset();
    Ui::Prompt::Current().MsgBox(QStringLiteral("Sample turret scan complete."), Ui::Information, QStringLiteral("Sample Turret Scan"));
    Log(QStringLiteral("AFMain.StartTurretScan OK"));
    m_turretScanDone = true;
}

bool TurretScanMode::AcquirePosition(int i, int r) {
    ModeWindow& c = Context();
    MeasurementTreeState& t = c.Tree();
    FTurretWizard2& w = *m_wizard;
    if (m_abort) return false;
    if (!w.Included(i)) return true;
    const qint32 h = t.TreeModel ? t.TreeModel->HandleByKey(TurretPlotKey(i)) : 0;
    const std::shared_ptr<CTreeItem> item = h && t.TreeItemStore ? t.TreeItemStore->ItemData(h) : nullptr;
    if (!item) return true;

    m_scanPos = i;
    t.hCurrentItem = h;
    // Shown as after a click, with Start left off.
    const bool canAcquire = item->CanAcquire();
    item->SetCanAcquire(false);
    HandleTurretClick(h, false);
    item->SetCanAcquire(canAcquire);
    t.TreeModel->SetSelected(h);
    t.hCurrentItem = h;
    t.iCurrentIndex = item->PlotIndex();

    IDevices* dev = Devices();
    if (dev && dev->Valid(kTurretDf)) {
        Progress(QStringLiteral("Please wait - moving sample turret..."));
        dev->SetPos(kTurretDf, i);
    }
    if (m_abort) return false;
    if (dev && dev->Valid(1) && w.ExMonoProp(i))
        if (!MoveMonochromator(1, w.ExMonoProp(i)->wavelength(), w.ExMonoProp(i)->Bandpass(),
                               QStringLiteral("Please wait - moving excitation monochromator...")))
            return false;
    if (m_abort) return false;
    if (dev && dev->Valid(2) && w.EmMonoProp(i))
        if (!MoveMonochromator(2, w.EmMonoProp(i)->wavelength(), w.EmMonoProp(i)->Bandpass(),
                               QStringLiteral("Please wait - moving emission monochromator...")))
            return false;
    if (m_abort) return false;
    if (dev && dev->Valid(4) && w.ExPolarProp(i)) {
        Progress(QStringLiteral("Please wait - moving excitation polariser..."));
        dev->SetPos(4, w.ExPolarProp(i)->Angle());
    }
    if (m_abort) return false;
    if (dev && dev->Valid(5) && w.EmPolarProp(i)) {
        Progress(QStringLiteral("Please wait - moving emission polariser..."));
        dev->SetPos(5, w.EmPolarProp(i)->Angle());
    }
    if (m_abort) return false;

    const auto [rtPreset, peakPreset] = PresetsOf(w, r);
    if (CDAQCard* card = c.Card()) {
        card->setRTPreset(rtPreset);
        card->setPeakPreset(peakPreset);
    }
    c.UpdateHardwareTree();
    c.CloseProgress();

    IKVHub* hub = Hub();
    const bool pause = hub && hub->HubPresent() && hub->Stir_IsPresent(-1) && w.fStirrerStop;
    bool stirring = false;
    qint32 speed = 0;
    if (pause) {
        stirring = hub->Stir_IsRunning(i);
        speed = hub->Stir_GetSpeed();
        hub->Stir_StopOne(i);
    }

    const qint64 timeout = w.fUsePeakPreset ? CountModeTimeoutMs : static_cast<qint64>(rtPreset) * 1000 + TimeModeGraceMs;
    CardAcquisition acquisition(c, kTurretScanWho);
    bool started = false;
    acquisition.SetOnStarted([&started] { started = true; });
    const CardAcquisition::Result result = acquisition.Run(&m_abort, timeout);

    // The paused stirrer runs again whatever ended the acquisition.
    if (pause && stirring) RestartStirrer(*hub, i, stirring, speed);
    // Only a card that started added counts: a refused start leaves the position as it was,
    // unmeasured when no earlier repetition reached it.
    if (started) {
        if (!w.fUsePeakPreset) {
            m_posTime[static_cast<size_t>(i - 1)] += item->RealTime();
            item->SetRealTime(0.0f);
        }
        item->SetDataValid(true);
        t.TreeModel->SetImage(h, QStringLiteral("TICK"));
    }

    switch (result) {
    case CardAcquisition::Result::Done: return true;
    case CardAcquisition::Result::Stopped: return false;
    case CardAcquisition::Result::Refused:
        Ui::Prompt::Current().MsgBox(QStringLiteral("The acquisition card did not start at position %1; the turret scan stops.").arg(i),
                                     Ui::Exclamation, QStringLiteral("Turret Scan"));
        return false;
    case CardAcquisition::Result::TimedOut:
        Ui::Prompt::Current().MsgBox(
            QStringLiteral("The acquisition at position %1 did not end within %2 minutes; the turret scan stops.")
                .arg(i)
                .arg(timeout / 60000),
            Ui::Exclamation, QStringLiteral("Turret Scan"));
        return false;
    }
    return false;
}

bool TurretScanMode::MoveMonochromator(qint32 df, float wavelength, float bandpass, const QString& progressText) {
    IDevices& dev = *Devices();
    if (dev.Enabled(df)) {
        Progress(progressText);
        dev.SetPos(df, wavelength);
        if (dev.HasSlits(df)) dev.SetSlitSize(df, bandpass);
        return true;
    }
    // Under manual control: the user sets it.
    const int answer = Ui::Prompt::Current().MsgBox(
        QStringLiteral("Your ") + MGlobals::DeviceName(df, true) + QStringLiteral(" is currently configured for manual control.") +
            QStringLiteral("\r\n\r\nPlease move it to ") + Vb::CStr(wavelength) + QStringLiteral("nm"),
        Ui::OKCancel | Ui::Information, QStringLiteral("Turret Scan"));
    if (answer == Ui::Cancel) {
        m_abort = true;
        return false;
    }
    return true;
}

void TurretScanMode::RestartStirrer(IKVHub& hub, int position, bool, qint32 speed) {
    if (!m_wizard->fStirrerCapture) {
        hub.Stir_StartOne(position);
        return;
    }
    // The capture: all stop, then the running ones (this position's too) start at speed 1 and
    // climb a step a second back to the speed they had, so the beads pick up again.
    Progress(QStringLiteral("Please wait ... capturing stirrers"));
    std::array<bool, 4> running{};
    for (int s = 1; s <= 4; ++s) running[static_cast<size_t>(s - 1)] = hub.Stir_IsRunning(s);
    running[static_cast<size_t>(position - 1)] = true;
    hub.Stir_StopAll();
    TurretPause(500);
    hub.Stir_ChangeStirSpeed(1);
    for (int s = 1; s <= 4; ++s)
        if (running[static_cast<size_t>(s - 1)]) hub.Stir_StartOne(s);
    for (qint32 sp = 2; sp <= speed; ++sp) {
        TurretPause(1000);
        hub.Stir_ChangeStirSpeed(sp);
    }
    Context().CloseProgress();
}

void TurretScanMode::ItemClick(qint32 hItem, bool rightButton) { HandleTurretClick(hItem, rightButton); }

void TurretScanMode::HandleTurretClick(qint32 hItem, bool rightButton) {
    ModeWindow& c = Context();
    if (rightButton) {
        c.ShowDecayItem(hItem, true);
        return;
    }
    MeasurementTreeState& t = c.Tree();
    t.hCurrentItem = hItem;
    c.ClearActivePlot();
    const std::shared_ptr<CTreeItem> item = t.TreeItemStore ? t.TreeItemStore->ItemData(hItem) : nullptr;
    const qint32 kind = item ? item->ItemType() : TreeItemType::NoData;
    switch (kind) {
    case TreeItemType::Decay:
    case TreeItemType::Prompt: {
        c.ShowDecayItem(hItem, false);
        const QString key = t.TreeModel ? t.TreeModel->Key(hItem) : QString();
        const int i = key.isEmpty() ? 0 : key.right(1).toInt();
        // While the scan runs the position's earlier repetitions count with the item's own
        // time; afterwards the item holds the whole.
        double elapsed = item->RealTime();
        if (m_scanning && i >= 1 && i <= 4) elapsed += m_posTime[static_cast<size_t>(i - 1)];
        c.SetInfoPanel(QStringLiteral("RT"), Vb::Format(elapsed, QStringLiteral("0.0")) + QStringLiteral("s elapsed  "));
        break;
    }
    case TreeItemType::NoData:
    case TreeItemType::Anisotropy:
        c.SetInfoPanel(QStringLiteral("RT"), QStringLiteral("n/a  "));
        c.SetInfoPanel(QStringLiteral("PEAK"), QStringLiteral("Peak: n/a  "));
        c.SetInfoPanel(QStringLiteral("CURSOR"), QStringLiteral("Cursor: n/a  "));
        if (Tool* start = c.FindTool(QStringLiteral("Start"))) start->SetEnabled(!m_turretScanDone);
        break;
    default:
        Log(QStringLiteral("AFMain.HandleTurretClick: invalid ItemType ") + QString::number(kind), MDebug::Critical);
        MGlobals::FatalError(QString());
        break;
    }
}
