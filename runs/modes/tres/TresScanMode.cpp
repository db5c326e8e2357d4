/*
 * Runs the TRES measurement from the measurement tree. Init builds a root with a "Click here to
 * begin" node, sets the tools, and shows the instructions unless they were turned off. A left
 * click on that node opens the wizard modally and, when it is accepted, runs StartTRESScan inside
 * the click; other clicks go to the document's HandleTRESClick. Stop only raises m_stopTRES.
 * PollTick turns that flag into a card stop, Acquire hands it to CardAcquisition, and the
 * positioning helpers raise it when the user cancels. The other helpers copy the wizard's values
 * into the document's data set, position the devices for a prompt or a decay, set presets and
 * remove tree nodes.
 */
#include "TresScanMode.h"
#include "AppError.h"
#include "CDAQCard.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "FInstructions.h"
#include "FTRESWizard.h"
#include "IDevices.h"
#include "IGraph.h"
#include "IInstrumentObjects.h"
#include "IKVHub.h"
#include "MDebug.h"
#include "MGlobalsSettings.h"
#include "MGlobalsTables.h"
#include "MeasurementTree.h"
#include "MeasurementTreeState.h"
#include "ModeWindow.h"
#include "TresDocument.h"
#include "Prompt.h"
#include "ScanLoop.h"
#include "ShownSettings.h"
#include "Storage.h"
#include "Tool.h"
#include "TresDataSet.h"
#include "Vb.h"
#include "VersionInfo.h"
#include <QDialog>

namespace {

using MDebug::Log;

// Device number whose position is read into ExMonoPos and driven to the prompt wavelength.
constexpr qint32 kTresExMonoDf = 1;
// Device number whose Valid decides between moving the turret and asking the user to change the
// sample.
constexpr qint32 kTresTurretDf = 7;
constexpr quint32 kTresWizardColour = 0x0000C0;   // RGB(192, 0, 0)
const QString kTresScanWho = QStringLiteral("AFMain.StartTRESScan");
const QString kTresBoxTitle = QStringLiteral("TRES Measurement");

// Every line is logged as "AFMain.StartTRESScan: " followed by the text, at Information level
// unless another level is given.
void TresScanLog(const QString& text, int level = MDebug::Information) { Log(kTresScanWho + QStringLiteral(": ") + text, level); }

QString TresBool(bool v) { return v ? QStringLiteral("True") : QStringLiteral("False"); }

// A position as the file keeps it: its own width (Integer or Single), nothing as 0.
QVariant TresPositionValue(const DevicePos& pos) {
    switch (pos.GetKind()) {
    case DevicePos::Kind::Integer: return QVariant::fromValue(static_cast<qint16>(pos.ToInteger()));
    case DevicePos::Kind::Single: return QVariant::fromValue(pos.ToSingle());
    case DevicePos::Kind::Empty: break;
    }
    return QVariant::fromValue(static_cast<qint16>(0));
}

} // namespace

// Each click makes a new wizard through m_makeWizard. By default that is an FTRESWizard given the
// devices and the dialog owner.
TresScanMode::TresScanMode(ModeWindow& context, TresDocument& tres, const ModeRow& row)
    : CardDrivenMode(context, row),
      m_tres(tres),
      m_makeWizard([](IDevices* devices, QWidget* owner) { return std::make_unique<FTRESWizard>(devices, owner); }) {}

TresScanMode::~TresScanMode() = default;

IDevices* TresScanMode::Devices() { return Context().Instruments().Devices(); }

// Returns an empty list when inc is 0 or less, or when stop is below start. The count uses integer
// division, so the last wavelength may fall short of stop. For example, 400 to 450 by 20 gives n =
// 50 / 20 + 1 = 3: 400, 420, 440. The count is worked in 32 bits.
std::vector<qint16> TresScanMode::Wavelengths(qint16 start, qint16 stop, qint16 inc) {
    std::vector<qint16> out;
    if (inc <= 0 || stop < start) return out;
    const qint32 n = (stop - start) / inc + 1;
    for (qint32 i = 1; i <= n; ++i) out.push_back(static_cast<qint16>(start + inc * (i - 1)));
    return out;
}

void TresScanMode::Init(const QString&, qint16) { InitTRES(); }

// LeftClickOn recognises this node by its key "WIZARD". It holds a NoData item, and nothing is
// added without a tree model.
void TresScanMode::AddWizardNode(qint32 root) {
    MeasurementTreeState& t = Context().Tree();
    if (!t.TreeModel) return;
    const qint32 h = t.TreeModel->Add(root, MeasurementTree::Child, QStringLiteral("WIZARD"), QStringLiteral("Click here to begin"),
                                      QStringLiteral("START"));
    t.TreeModel->SetBold(h, true);
    t.TreeModel->SetForeColor(h, kTresWizardColour);
    auto item = std::make_shared<CTreeItem>();
    item->SetItemType(TreeItemType::NoData);
    if (t.TreeItemStore) t.TreeItemStore->SetItemData(h, item);
}

// The pairs view is unchecked, the document enters set mode and its file name is cleared, so Save
// reports that the wizard has not been run yet. The tree gets a top-level "ROOT" node with the
// wizard node under it, expanded and selected.
void TresScanMode::InitTRES() {
    ModeWindow& c = Context();
    MeasurementTreeState& t = c.Tree();
    Log(QStringLiteral("AFMain.InitTRES: ..."));
    if (Tool* pairs = c.FindTool(QStringLiteral("TRESViewAsPairs"), QStringLiteral("tbTRES"))) pairs->SetChecked(false);
    TresDoc().SetTRESSetMode(true);
    TresDoc().TresFile().sTRESFilename.clear();

    Log(QStringLiteral("AFMain.InitTRES: adding Measurement Tree items ..."));
    if (t.TreeModel) {
        const qint32 root = t.TreeModel->Add(0, MeasurementTree::Last, QStringLiteral("ROOT"), QStringLiteral("TRES Measurement"),
                                             QStringLiteral("PLOT"));
        t.TreeModel->SetBold(root, true);
        auto rootItem = std::make_shared<CTreeItem>();
        rootItem->SetItemType(TreeItemType::NoData);
        if (t.TreeItemStore) t.TreeItemStore->SetItemData(root, rootItem);
        AddWizardNode(root);
        t.TreeModel->SetExpanded(root, true);
        t.TreeModel->SetSelected(root);
    }
    Log(QStringLiteral("AFMain.InitTRES: Measurement Tree items added OK"));

    Log(QStringLiteral("AFMain.InitTRES: setting up the ActiveBar ..."));
    // Tools are looked up by key; a missing tool is skipped.
    const auto enable = [&c](const char* key, bool on) {
        if (Tool* tool = c.FindTool(QString::fromLatin1(key))) tool->SetEnabled(on);
    };
    enable("Open", true);
    enable("Save", true);
    enable("Start", false);
    enable("Erase", false);
    enable("LogLin", true);
    enable("FwHm", true);
    // All traces is unchecked and disabled for the mode.
    if (Tool* all = c.FindTool(QStringLiteral("AllTraces"))) {
        all->SetChecked(false);
        all->SetEnabled(false);
    }
    c.RefreshTools();
    Log(QStringLiteral("AFMain.InitTRES: ActiveBar setup OK"));

    c.UpdateStatusBar(QString());
    c.InitHardwareTree();
    c.UpdateHardwareTree();

    // The instructions are shown unless the DoNotShow setting is true. The box's state is saved
    // through ShownSettings with false as the default.
    if (!MGlobals::GetSettingBool(QStringLiteral("Settings\\TRES"), QStringLiteral("DoNotShow"), false)) {
        FInstructions instructions(c.DialogOwner());
        instructions.setWindowTitle(QStringLiteral("Instructions"));
        instructions.SetInstructions(InstructionsText());
        Ui::Prompt::Current().ShowModal(instructions);
        // The window opens with its box clear: left so, nothing was changed by the user.
        ShownSettings::Save(QStringLiteral("Settings\\TRES"), QStringLiteral("DoNotShow"), Vb::CStr(instructions.DoNotShow()),
                            Vb::CStr(false));
    }
    // Every scan and every Open of the mode shows the 3-D view.
    TresDoc().PrepareTRES3D();
    Log(QStringLiteral("AFMain.InitTRES: OK"));
}

QString TresScanMode::InstructionsText() {
    return QStringLiteral("TRES mode allows the acquisition of none, single or multiple prompts. If a prompt is acquired"
                          " then the data can be displayed as pairs of prompt/decay items or as sets of prompt and decay data, there is a"
                          " button on the toolbar for this function (displayed at the end of the scan.)") +
           QStringLiteral("\r\n\r\n") +
           QStringLiteral("Slices can be taken through the data and the"
                          " slices can be normalised to their peak values. Individual slices can be deleted or all the slices can be"
                          " deleted at once if desired.");
}

// Start only disables its tool and reports BarOnly; the scan begins from the tree.
Mode::StartEnd TresScanMode::Start() {
    // The scan starts from the tree's "Click here to begin"; the tool stays off.
    Log(QStringLiteral("AFMain.abarMain_ToolClick: Start in TRES mode, the scan starts from the measurement tree"), MDebug::Warning);
    if (Tool* start = Context().FindTool(QStringLiteral("Start"))) start->SetEnabled(false);
    return StartEnd::BarOnly;
}

// Stop only raises the flag and shows the status text. The card itself is stopped by PollTick or
// by the acquisition watching the flag.
Mode::StopEnd TresScanMode::Stop() {
    m_stopTRES = true;
    Context().SetStatusText(QStringLiteral("Stopping TRES..."), true, QStringLiteral("HIREDLED"));
    return StopEnd::BarOnly;
}

void TresScanMode::PollTick() {
    // Repeats on each tick while the flag is raised and the card still runs.
    if (m_stopTRES && Context().CardRunning()) Context().StopDAQCard();
}

void TresScanMode::AcquireComplete(bool&) {
    // The scan gives the tools and trees back when it ends.
}

void TresScanMode::PresetReached(qint32 reason) {
    // Reason 1 is logged as a peak preset, and any other value as run time.
    Log(QStringLiteral("AFMain.DAQCard_PresetReached: preset reached: ") + (reason == 1 ? QStringLiteral("peak") : QStringLiteral("rt")));
}

void TresScanMode::Save() {
    // The run writes every curve into its file as it goes.
    const TresDataSet& ds = TresDoc().TresFile();
    // The file name is set only when CopyParameters has taken it from an accepted wizard.
    Ui::Prompt::Current().MsgBox(!ds.sTRESFilename.isEmpty() ? QStringLiteral("The TRES file has been auto-saved as ") + ds.sTRESFilename
                                             : QStringLiteral("Please start the TRES wizard to choose a filename and measure the TRES data."),
                                 Ui::Information, QStringLiteral("Save"));
}

// Any item that is not the wizard node, including a handle that no longer exists, is shown by the
// document. On the wizard node, an empty LeftClick does nothing while m_scanRunning is set;
// otherwise the click opens the wizard.
LeftClick TresScanMode::LeftClickOn(qint32 hItem) {
    const MeasurementTreeState& t = Context().Tree();
    const bool wizardNode = t.TreeModel && t.TreeModel->Exists(hItem) && t.TreeModel->Key(hItem) == QLatin1String("WIZARD");
    if (!wizardNode) return LeftClick::Shows([this, hItem] { TresDoc().HandleTRESClick(hItem, false); });
    if (m_scanRunning) return {};
    return LeftClick::Opens([this, hItem] { RunFromWizard(hItem); });
}

// Uses the same decision as ItemClick, so a caller can tell in advance whether a left click opens
// a window.
bool TresScanMode::ClickOpensWindow(qint32 hItem) { return LeftClickOn(hItem).OpensWindow(); }

void TresScanMode::ItemClick(qint32 hItem, bool rightButton) {
    // A right click always goes to the document, even on the wizard node.
    if (rightButton) TresDoc().HandleTRESClick(hItem, true);
    else LeftClickOn(hItem).Run();
}

// The clicked node becomes current before the wizard opens. A rejected dialog or the wizard's own
// Cancel releases the wizard and does nothing else. When it is accepted, the wizard stays in
// m_wizard and the whole scan runs before the click handler returns.
void TresScanMode::RunFromWizard(qint32 hItem) {
    ModeWindow& c = Context();
    MeasurementTreeState& t = c.Tree();
    t.hCurrentItem = hItem;
    Log(QStringLiteral("AFMain.HandleTRESClick: item selected: ") + t.TreeModel->Text(hItem));
    m_wizard = m_makeWizard(Devices(), c.DialogOwner());
    const int shown = Ui::Prompt::Current().ShowModal(*m_wizard);
    if (shown != QDialog::Accepted || m_wizard->Cancel()) {
        m_wizard.reset();
        return;
    }
    StartTRESScan();
    Log(QStringLiteral("AFMain.HandleTRESClick: exiting from acquisition scan, leaving tvMain_ItemClick event handler."));
}

// Each wizard value is copied into the data set and then logged as "field = value" under the
// field's name.
void TresScanMode::CopyParameters(const FTRESWizard& w, TresDataSet& ds) {
    ds.sTRESFilename = w.FileName();
    ds.fTRESPromptReqd = w.AcquirePrompt();
    ds.fTRESSinglePrompt = w.SinglePrompt();
    ds.iTRESPromptWavelength = w.PromptWavelength();
    ds.iTRESRTPresetPrompt = w.RTPresetPrompt();
    ds.lTRESPeakPresetPrompt = w.PeakPresetPrompt();
    ds.iTRESTurretPrompt = w.PromptPos();
    ds.eTRESScanMono = w.ScanMono();
    ds.iTRESStart = w.ScanStart();
    ds.iTRESStop = w.ScanStop();
    ds.iTRESInc = w.ScanInc();
    ds.iTRESRTPresetDecay = w.RTPresetDecay();
    ds.lTRESPeakPresetDecay = w.PeakPresetDecay();
    ds.iTRESTurretDecay = w.DecayPos();
    TresScanLog(QStringLiteral("parameters:"));
    const auto line = [](const char* name, const QString& value) {
        TresScanLog(QString::fromLatin1(name) + QStringLiteral(" = ") + value);
    };
    line("sTRESFilename", ds.sTRESFilename);
    line("fTRESPromptReqd", TresBool(ds.fTRESPromptReqd));
    line("fTRESSinglePrompt", TresBool(ds.fTRESSinglePrompt));
    line("iTRESPromptWavelength", QString::number(ds.iTRESPromptWavelength));
    line("iTRESRTPresetPrompt", QString::number(ds.iTRESRTPresetPrompt));
    line("lTRESPeakPresetPrompt", QString::number(ds.lTRESPeakPresetPrompt));
    line("iTRESTurretPrompt", QString::number(ds.iTRESTurretPrompt));
    line("eTRESScanMono", QString::number(ds.eTRESScanMono));
    line("iTRESStart", QString::number(ds.iTRESStart));
    line("iTRESStop", QString::number(ds.iTRESStop));
    line("iTRESInc", QString::number(ds.iTRESInc));
    line("iTRESRTPresetDecay", QString::number(ds.iTRESRTPresetDecay));
    line("lTRESPeakPresetDecay", QString::number(ds.lTRESPeakPresetDecay));
    line("iTRESTurretDecay", QString::number(ds.iTRESTurretDecay));
}

// The time calibration and positions are read when asked. Without devices those fields keep their
// defaults. Focus positions are filled only when the KVHub setting says Present and the hub
// exists. Mounts 1 to 3 map to Ex, Em1 and Em2, and a mount without focus stays empty.
TresInformation TresScanMode::MeasuredInformation() {
    ModeWindow& c = Context();
    TresInformation info;
    info.TCal = c.PresentTimeCalibration().NsPerChannel;
    if (IDevices* dev = Devices()) {
        info.ExMopolPos = TresPositionValue(dev->PosValue(4));
        info.Em1MopolPos = TresPositionValue(dev->PosValue(5));
        info.Em2MopolPos = TresPositionValue(dev->PosValue(6));
        info.ExMonoPos = TresPositionValue(dev->PosValue(kTresExMonoDf));
        info.TurretRegistered = dev->Valid(kTresTurretDf);
    }
    if (MGlobals::GetSettingBool(QStringLiteral("KVHub"), QStringLiteral("Present"), false))
        if (IKVHub* hub = c.Instruments().KVHub()) {
            // The mount number m fills entry m - 1.
            std::optional<qint16>* mounts[3] = {&info.ExFocusPos, &info.Em1FocusPos, &info.Em2FocusPos};
            for (qint32 m = 1; m <= 3; ++m)
                if (hub->FocusPresent(m)) *mounts[m - 1] = Vb::CInt(static_cast<double>(hub->FocusPos(m)));
        }
    return info;
}

// The scanning mono goes to the prompt wavelength, and the device 1 mono goes there as well when
// it is valid and elsewhere. With a turret, it moves to the prompt position and no question is
// asked. Otherwise, including when there are no devices, the user is asked for the scatter
// solution. Cancel raises the stop flag and returns false.
bool TresScanMode::PositionForPrompt() {
    const TresDataSet& ds = TresDoc().TresFile();
    IDevices* dev = Devices();
    if (dev) {
        dev->SetPos(ds.eTRESScanMono, ds.iTRESPromptWavelength);
        if (dev->Valid(kTresExMonoDf) && dev->Pos(kTresExMonoDf) != ds.iTRESPromptWavelength)
            dev->SetPos(kTresExMonoDf, ds.iTRESPromptWavelength);
    }
    if (dev && dev->Valid(kTresTurretDf)) {
        dev->SetPos(kTresTurretDf, ds.iTRESTurretPrompt);
        return true;
    }
    if (Ui::Prompt::Current().MsgBox(QStringLiteral("Please insert the scatter solution."), Ui::OKCancel | Ui::Information,
                                     QStringLiteral("Acquire Prompt")) == Ui::Cancel) {
        m_stopTRES = true;
        return false;
    }
    return true;
}

// Without a turret, sampleInPlace skips the question because the sample needs no change. Otherwise
// Cancel raises the stop flag and returns false.
bool TresScanMode::PositionForDecay(qint16 wavelength, bool sampleInPlace) {
    const TresDataSet& ds = TresDoc().TresFile();
    IDevices* dev = Devices();
    if (dev) dev->SetPos(ds.eTRESScanMono, wavelength);
    if (dev && dev->Valid(kTresTurretDf)) {
        dev->SetPos(kTresTurretDf, ds.iTRESTurretDecay);
        return true;
    }
    if (sampleInPlace) return true;
    if (Ui::Prompt::Current().MsgBox(QStringLiteral("Please insert the fluorescence sample."), Ui::OKCancel | Ui::Information,
                                     QStringLiteral("Acquire Decay")) == Ui::Cancel) {
        m_stopTRES = true;
        return false;
    }
    return true;
}

void TresScanMode::SetPresets(qint16 rtPreset, qint32 peakPreset) {
    // Without a card the presets are left untouched.
    if (CDAQCard* card = Context().Card()) {
        card->setRTPreset(rtPreset);
        card->setPeakPreset(peakPreset);
    }
}

// The hardware tree is refreshed before each acquisition. The time-out is the run-time preset in
// seconds plus RunTimeGraceMs, for example 10 s giving 10 000 ms plus the grace. With no run-time
// preset it is PeakOnlyTimeoutMs. The started callback is passed through to the acquisition.
void TresScanMode::Acquire(qint16 rtPreset, const std::function<void()>& started) {
    ModeWindow& c = Context();
    c.UpdateHardwareTree();
    const qint64 timeout = rtPreset > 0 ? static_cast<qint64>(rtPreset) * 1000 + RunTimeGraceMs : PeakOnlyTimeoutMs;
    CardAcquisition acquisition(c, kTresScanWho);
    acquisition.SetOnStarted(started);
    const CardAcquisition::Result result = acquisition.Run(&m_stopTRES, timeout);
    // The card has stopped before anything of this step is kept or removed: its data reach the
    // item they were acquired into, never one the scan has taken out of the tree.
    if (c.CardRunning()) {
        TresScanLog(QStringLiteral("the card still runs, stopping it"), MDebug::Warning);
        if (CDAQCard* card = c.Card()) card->StopAcquire(true);
        else c.StopDAQCard();
    }
    // A refused start or a time-out raises the stop flag, so the scan ends after this step. Other
    // results leave the flag as it was.
    if (result == CardAcquisition::Result::Refused || result == CardAcquisition::Result::TimedOut) {
        m_stopTRES = true;
        Ui::Prompt::Current().MsgBox(result == CardAcquisition::Result::Refused
                                         ? QStringLiteral("The acquisition card did not start; the TRES scan stops.")
                                         : QStringLiteral("The acquisition did not end in time; the TRES scan stops."),
                                     Ui::Exclamation, kTresBoxTitle);
    }
}

// A handle that is 0 or not in the tree, or a missing model, is ignored. Removing through the item
// store takes the item data with the node. The current item becomes 0 when it was this node or no
// longer exists after the removal.
void TresScanMode::RemoveNode(qint32 handle) {
    MeasurementTreeState& t = Context().Tree();
    if (!t.TreeModel || !handle || !t.TreeModel->Exists(handle)) return;
    if (t.TreeItemStore) t.TreeItemStore->RemoveItem(handle, true);
    else t.TreeModel->Remove(handle);
    if (t.hCurrentItem == handle || !t.TreeModel->Exists(t.hCurrentItem)) t.hCurrentItem = 0;
}

void TresScanMode::RemoveNodeByKey(const QString& key) {
    MeasurementTreeState& t = Context().Tree();
    // RemoveNode ignores a handle that is 0 or not in the tree.
    if (t.TreeModel) RemoveNode(t.TreeModel->HandleByKey(key));
}
