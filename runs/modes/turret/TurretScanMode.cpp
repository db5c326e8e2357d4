/*
 * The turret scan mode's own side: Init builds the measurement tree once the wizard is accepted (a
 * ROOT node with one child per included position, keyed "Plot-1" to "Plot-4"), or a "No
 * Measurement" node when it is not. Start hands the whole scan to a TurretScanRun, which as a
 * friend reads and writes the wizard, m_abort, m_scanPos, m_scanning and m_posTime. Abort only
 * raises m_abort; PollTick turns it into a card stop, and the run checks it between steps. In time
 * mode m_posTime sums each position's time over the repetitions, which ElapsedBefore and the click
 * handler add while m_scanning is set.
 */
#include "TurretScanMode.h"
#include "TurretScanRun.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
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
#include "Tool.h"
#include "Vb.h"
#include "WaitUntil.h"
#include <QDialog>

namespace {

using MDebug::Log;

// The predicate never returns true, so only the timeout of ms ends the wait.
void TurretPause(qint64 ms) { waitUntil([] { return false; }, nullptr, ms); }

// Must match the key TurretScanRun builds; HandleTurretClick reads the position back from the
// key's last character, which holds only while positions stay single digits.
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

    // Stays 0 without a tree model, and then no position node or expansion is made.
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

    // Tools are set before the wizard shows, so they stay this way whether or not it is accepted.
    for (const char* key : {"Save", "Start", "LogLin", "FwHm"})
        if (Tool* tool = c.FindTool(QString::fromLatin1(key))) tool->SetEnabled(true);
    if (Tool* erase = c.FindTool(QStringLiteral("Erase"))) erase->SetEnabled(false);
    c.RefreshTools();
    c.UpdateStatusBar(QString());
    c.InitHardwareTree();

    Log(QStringLiteral("AFMain.InitTurretScan: Showing wizard"));
    // The old wizard is destroyed before the new one is built, so two never exist at once.
    m_wizard.reset();
    m_wizard = std::make_unique<FTurretWizard2>(FTurretWizard2::Surroundings{Devices(), Hub()}, c.DialogOwner());
    const int shown = Ui::Prompt::Current().ShowModal(*m_wizard);
    // A rejected dialog and the wizard's own Cancel are both treated as no measurement.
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

    // Each included position gets a child of ROOT with plot index i, named as a prompt or a decay,
    // which cannot be deleted.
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
    // A new measurement starts every position's summed time at zero.
    m_posTime = {};
    Log(QStringLiteral("AFMain.InitTurretScan: OK"));
}

Mode::StartEnd TurretScanMode::Start() {
    StartTurretScan();
    // The scan has already run to its end inside StartTurretScan when Full is returned.
    return StartEnd::Full;
}

Mode::StopEnd TurretScanMode::Stop() { return CardDrivenMode::Stop(); }

// Only a flag: PollTick stops a running card, and the run checks it before each position and
// between device moves.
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

// While scanning, the time the current position gathered in earlier repetitions: position 2 after
// two 30 s repetitions gives 60; otherwise 0.
double TurretScanMode::ElapsedBefore() const {
    return m_scanning && m_scanPos >= 1 ? m_posTime[static_cast<size_t>(m_scanPos - 1)] : 0.0;
}

// Count mode: iCntsSteps, plus one repetition when lCntsFinalStep is non-zero; 3 steps and a final
// step give 4.
int TurretScanMode::Repetitions(const FTurretWizard2& w) {
    if (!w.fUsePeakPreset) return w.iTimeReps;
    return w.iCntsSteps + (w.lCntsFinalStep != 0 ? 1 : 0);
}

// With 3 steps of 1000 counts and a final step, repetitions 1 to 3 get peak presets 1000, 2000,
// 3000 and repetition 4 gets lCntsPeak; time mode gives rTimeDwell every time.
std::pair<qint32, qint32> TurretScanMode::PresetsOf(const FTurretWizard2& w, int r) {
    if (!w.fUsePeakPreset) return {w.rTimeDwell, 0};
    if (w.lCntsFinalStep != 0 && r == Repetitions(w)) return {0, w.lCntsPeak};
    return {0, r * w.lCntsPerStep};
}

void TurretScanMode::Progress(const QString& text) {
    if (Context().InForeground()) Context().ShowProgress(text);
}

// Begin failing ends here with nothing else run; Scan catches AppError itself, so the restore,
// card stop, abort report, time store and End still run after a device or card failure.
void TurretScanMode::StartTurretScan() {
    TurretScanRun run(*this);
    run.Prepare();
    if (!run.Begin()) return;
    run.Scan();
    run.RestoreTurret();
    run.StopCard();
    run.ReportAbort();
    run.StoreRunTimes();
    run.End();
}

// OK in the manual box returns true without any device call; the user is taken to have moved it.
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

// Without capture only this position's stirrer is started again, at whatever speed the hub holds.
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
    // This position reads as stopped because PauseStirrer stopped it, so it is forced on here.
    running[static_cast<size_t>(position - 1)] = true;
    hub.Stir_StopAll();
    TurretPause(500);
    hub.Stir_ChangeStirSpeed(1);
    for (int s = 1; s <= 4; ++s)
        if (running[static_cast<size_t>(s - 1)]) hub.Stir_StartOne(s);
    // Restoring speed 5 takes four one-second steps (2, 3, 4, 5) after the half-second pause; a
    // speed of 1 or less skips the loop.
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
        // "Plot-3" gives 3; a key ending in a non-digit gives 0, and no summed time is added.
        const int i = key.isEmpty() ? 0 : key.right(1).toInt();
        // While the scan runs the position's earlier repetitions count with the item's own
        // time; afterwards the item holds the whole.
        double elapsed = item->RealTime();
        // An item showing 12 s at a position that gathered 60 s earlier reads "72.0s elapsed".
        if (m_scanning && i >= 1 && i <= 4) elapsed += m_posTime[static_cast<size_t>(i - 1)];
        c.SetInfoPanel(QStringLiteral("RT"), Vb::Format(elapsed, QStringLiteral("0.0")) + QStringLiteral("s elapsed  "));
        break;
    }
    case TreeItemType::NoData:
    case TreeItemType::Anisotropy:
        c.SetInfoPanel(QStringLiteral("RT"), QStringLiteral("n/a  "));
        c.SetInfoPanel(QStringLiteral("PEAK"), QStringLiteral("Peak: n/a  "));
        c.SetInfoPanel(QStringLiteral("CURSOR"), QStringLiteral("Cursor: n/a  "));
        // Once a scan has finished, Start stays off on folder nodes.
        if (Tool* start = c.FindTool(QStringLiteral("Start"))) start->SetEnabled(!m_turretScanDone);
        break;
    // Any other item type is logged as critical and treated as a fatal error.
    default:
        Log(QStringLiteral("AFMain.HandleTurretClick: invalid ItemType ") + QString::number(kind), MDebug::Critical);
        MGlobals::FatalError(QString());
        break;
    }
}
