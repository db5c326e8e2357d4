/*
 * Sets up and drives the microscope mapping mode. The constructor chooses the point acquisition
 * from the row's scan-file kind and connects RowScanRun to a RowScanMapping run.
 * InitMicroscopeScanning clears the tree and adds a greyed root that waits for an anchor point. It
 * also applies the card presets, sets the tools and writes the status bar. RebuildMapping runs
 * that set-up again and then adds the photo node. Start never starts a map, and Stop only raises
 * the stop flags, stopping the fast MCS card or the stage sweep first; PollTick and the running
 * map act on those flags later. The stored MappingMode setting is read on every call and chooses
 * between the point-by-point run and the row scan.
 */
#include "MicroscopeMappingMode.h"
#include "RowScanMapping.h"
#include "AppError.h"
#include "CDAQCard.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "CardMappingAcquisition.h"
#include "FastMcsAcquisition.h"
#include "FastMcsCardSetUp.h"
#include "FastMcsMappingAcquisition.h"
#include "IInstrumentObjects.h"
#include "MDebug.h"
#include "MGlobals.h"
#include "MGlobalsSettings.h"
#include "McsRun.h"
#include "McsState.h"
#include "MeasurementTree.h"
#include "MeasurementTreeState.h"
#include "MicroScanDocument.h"
#include "MicroscopeState.h"
#include "MicroscopeDocument.h"
#include "ModeContext.h"
#include "ModeWindow.h"
#include "Oculith.h"
#include "OculithCall.h"
#include "Prompt.h"
#include "ScanState.h"
#include "TimeCalibrationPanel.h"
#include "Tool.h"
#include "Vb.h"
#include "VersionInfo.h"

using MDebug::Log;

namespace {

// Holds the MappingMode value: Init writes it once, and MappingMode() reads it.
const QString kMappingModeScope = QStringLiteral("Settings\\Microscope");
// Stop reads the fast MCS "Debug" flag from this section.
const QString kMappingFastSection = QStringLiteral("Settings\\FastMCS");
// Until an anchor point is set the tree holds only its root, greyed: its tip says what the
// map waits for.
const QString kMappingWaitsForAnchor = QStringLiteral("The map waits for an anchor point: click \"Set Anchor\" in the hardware "
                                                      "tree's Microscope group and choose the photo and the point on it.");

// A key with no matching tool is skipped without any message.
void MappingEnableTool(ModeWindow& c, const char* key, bool enabled) {
    if (Tool* t = c.FindTool(QString::fromLatin1(key))) t->SetEnabled(enabled);
}

// With no band given, FindTool is handed an empty band name.
void MappingShowTool(ModeWindow& c, const char* key, bool visible, const char* band = nullptr) {
    if (Tool* t = c.FindTool(QString::fromLatin1(key), band ? QString::fromLatin1(band) : QString())) t->SetVisible(visible);
}

} // namespace

MicroscopeMappingMode::MicroscopeMappingMode(ModeWindow& context, MicroscopeDocument& microscope, const ModeRow& row)
    : Mode(context, row), m_microscope(microscope) {
    // The acquisition is chosen once, from the row; SetAcquisition may replace it later.
    if (FastMcsMap()) m_acquisition = std::make_unique<FastMcsMappingAcquisition>(context);
    else m_acquisition = std::make_unique<CardMappingAcquisition>(context, QStringLiteral("AFMain.StartMicroScanning"));
    // The START click with MappingMode 2 or 3: the row scan on the hub TDC card.
    RowScanRun = [this](qint32 mappingMode) {
        // Reading the fast MCS settings at each click lets a row scan use the values stored now
        // rather than those read at set-up.
        if (FastMcsMap()) m_setUp.ReadFastMcsSettings();
        RowScanMapping::Surroundings around;
        // The callback lets the row scan rebuild the mapping measurement after a run that gathered
        // no data.
        around.RebuildMapping = [this] { RebuildMapping(); };
        RowScanMapping(Context(), MicroscopeDoc(), Row(), around).Run(mappingMode);
    };
}

MicroscopeMappingMode::~MicroscopeMappingMode() = default;

// Only the FastMcs kind counts; every other kind uses the card acquisition.
bool MicroscopeMappingMode::FastMcsMap() const { return Row().ScanFile == MicroScan::Kind::FastMcs; }

double MicroscopeMappingMode::MappingMode() {
    // A missing setting yields 0, which means point by point; the result is compared with whole
    // numbers such as 0 and 3.
    return Vb::Val(MGlobals::GetSetting(VersionInfo::Title(), kMappingModeScope, QStringLiteral("MappingMode"), 0));
}

// ---- Set-up

void MicroscopeMappingMode::Init(const QString& caption, qint16) {
    // The chosen entry names the mapping kind (point by point or the row scan); a rebuild keeps
    // the stored one.
    if (!m_chosen)
        if (const ModeChoice* choice = Row().ChoiceOf(caption); choice && choice->MappingMode >= 0)
            MGlobals::SaveSetting(VersionInfo::Title(), kMappingModeScope, QStringLiteral("MappingMode"),
                                  QString::number(choice->MappingMode));
    // This is set even when the caption named no choice, so no later Init ever writes the setting.
    m_chosen = true;
    InitMicroscopeScanning();
}

void MicroscopeMappingMode::InitMicroscopeScanning() {
    ModeWindow& c = Context();
    MeasurementTreeState& t = c.Tree();
    MicroScanDocument& doc = MicroscopeDoc().MicroScan();
    Log(QStringLiteral("AFMain.InitMicroscopeScanning: ..."));
    // The status text is kept and put back, so "Clearing tree..." shows only while the clear runs.
    const QString kept = c.StatusText();
    c.SetStatusText(QStringLiteral("Clearing tree..."), false, QString());
    // The item store is cleared when there is one; otherwise only the tree model is cleared.
    if (t.TreeItemStore) t.TreeItemStore->Clear();
    else if (t.TreeModel) t.TreeModel->Clear();
    c.SetStatusText(kept, false, QString());
    c.ShowStatusPanel(QStringLiteral("TCAL"), true);
    // The scan shown before gave its own file's calibration: the new measurement has the
    // instrument's again, and a fast MCS map its channels' time from the start.
    if (FastMcsMap()) FastMcsAcquisition::ShowMapChannelTime(c);
    else if (doc.rFileTCal > 0.0f) ShowTCalPanel(c, m_acquisition ? m_acquisition->NsPerChannel() : CardNsPerChannel(c));
    // With rFileTCal at 0, the next set-up skips the TCal panel unless a scan file has set it
    // again.
    doc.rFileTCal = 0.0f;

    // Only the Tcspc kind replaces this text: MappingMode 0 gives "multi point", and any other
    // value gives "FLIM".
    QString text = QStringLiteral("Microscope Scanning FAST MCS");
    if (Row().ScanFile == MicroScan::Kind::Tcspc)
        text = MappingMode() == kMappingPointByPoint ? QStringLiteral("Microscope multi point") : QStringLiteral("Microscope FLIM");
    Log(QStringLiteral("AFMain.InitMicroscopeScanning: adding root item to the tree"));
    auto root = std::make_shared<CTreeItem>();
    root->SetItemType(TreeItemType::NoData);
    root->SetCanErase(false);
    root->SetCanDelete(false);
    root->SetCanRename(false);
    root->SetCanComment(false);
    root->SetCanImportQTM(false);
    root->SetCanImportText(false);
    root->SetItemName(text);
    if (FastMcsMap()) {
        m_setUp.ReadFastMcsSettings();
        // The root item carries the fast MCS card settings just read.
        m_setUp.FastMcs().CopyInto(*root);
    }
    // Without a tree model no root is added and hCurrentItem keeps its old value.
    if (t.TreeModel) {
        const qint32 h = t.TreeModel->Add(0, MeasurementTree::Last, QStringLiteral("ROOT"), text, QStringLiteral("PLOT"));
        t.TreeModel->SetBold(h, true);
        t.TreeModel->SetExpanded(h, true);
        if (t.TreeItemStore) t.TreeItemStore->SetItemData(h, root);
        t.hCurrentItem = h;
    }
    // The tree waits for the photo node's START.
    c.SetMeasurementTreeEnabled(false, kMappingWaitsForAnchor);
    Log(QStringLiteral("AFMain.InitMicroscopeScanning: ROOT tree items added"));
    // The presets are applied only when a card is present.
    if (CDAQCard* card = c.Card()) {
        card->ApplyTCSPCPresets();
    }
    c.InitHardwareTree();
    c.UpdateHardwareTree();
    Log(QStringLiteral("AFMain.InitMicroscopeScanning: DAQ card presets recovered from registry"));

    for (const char* key : {"Save", "Start", "Erase", "AllTraces", "LogLin", "FwHm", "RevX"}) MappingEnableTool(c, key, false);
    // These tools are shown in SAFE mode and hidden otherwise.
    for (const char* key : {"Star Trek Separator", "bStarTrek", "bPeakMatch"}) MappingShowTool(c, key, t.fSAFEMode);
    MappingEnableTool(c, "Open", true);
    for (const char* key : {"TCSPCPrompt", "TCSPCDecay", "bAddPair"}) MappingShowTool(c, key, false, "mnuFile");
    MappingShowTool(c, "ExitSep", true, "mnuFile");
    c.RefreshTools();
    c.InitBiasAmp();
    // The status bar names the entry the chooser offered for the stored mapping kind (the row
    // scan's is "TCSPC FLIM"), else the mode.
    QString kind = Row().DisplayName();
    // The last choice with MappingMode above 0 wins; for example, with choices at 0 and 2 the
    // status bar shows the caption of the entry at 2.
    if (MappingMode() != kMappingPointByPoint)
        for (const ModeChoice& choice : Row().Choices)
            if (choice.MappingMode > kMappingPointByPoint) kind = QString::fromLatin1(choice.Caption);
    // SAFE mode only changes the status text and the log line.
    if (t.fSAFEMode) {
        c.UpdateStatusBar(kind + QStringLiteral(" (SAFE)"));
        Log(QStringLiteral("AFMain.InitMicroscopeScanning: (SAFE) OK"));
    } else {
        c.UpdateStatusBar(kind);
        Log(QStringLiteral("AFMain.InitMicroscopeScanning: OK"));
    }
    doc.lNextPlotIndex = 3;
}

void MicroscopeMappingMode::InitMicroscopePhotoNode(const QString& photo, qint32 ix, qint32 iy, qint32 iz) {
    // The set-up object builds the Photos, PHOTO and START nodes.
    m_setUp.InitMicroscopePhotoNode(photo, ix, iy, iz);
    // The fast MCS card's set-up puts its panels as the Fast MCS mode has them (no TCal); the
    // map goes on showing its channels' time.
    if (FastMcsMap()) FastMcsAcquisition::ShowMapChannelTime(Context());
}

void MicroscopeMappingMode::RebuildMapping() {
    ModeWindow& c = Context();
    // The order matters: the reset comes first, then the root and tools, then the photo node at
    // position 0,0,0 with the current photo.
    c.MeasurementInitKeepingMode();
    InitMicroscopeScanning();
    InitMicroscopePhotoNode(MicroscopeDoc().Microscope().sCurrentPhotoFile, 0, 0, 0);
}

// ---- Commands and events

Mode::StartEnd MicroscopeMappingMode::Start() {
    // A mapping starts from its START node; the Start tool stays off.
    Log(QStringLiteral("AFMain.abarMain_ToolClick: Start in ") + Row().DisplayName() +
            QStringLiteral(", a mapping starts from its START node"),
        MDebug::Warning);
    // BarOnly is returned and nothing is measured; the warning records the attempt.
    return StartEnd::BarOnly;
}

QString MicroscopeMappingMode::StartUnavailableReason() {
    const MeasurementTreeState& t = Context().Tree();
    // A non-zero handle for "MicroscopeScan" means the START node exists, so the anchor was
    // already set.
    if (t.TreeModel && t.TreeModel->HandleByKey(QStringLiteral("MicroscopeScan")) != 0)
        return QStringLiteral("A map starts from \"Click here to begin\" in the measurement tree, not from Start.");
    // Short enough for the status bar; the tree's tip says more.
    return QStringLiteral("Start needs an anchor point: click \"Set Anchor\" in the hardware tree, then \"Click here to "
                          "begin\" in the measurement tree.");
}

Mode::StopEnd MicroscopeMappingMode::Stop() {
    ModeWindow& c = Context();
    if (FastMcsMap()) {
        McsState& m = c.Mcs();
        // A temporary acquisition built from the shared MCS state stops the card right away.
        FastMcsAcquisition(c, m.fastMCSmode, McsRun::BoolSetting(kMappingFastSection, QStringLiteral("Debug"), false), m.alFMCSData)
            .Stop();
        m.fStopFastMCSMapping = true;
    }
    // The running map reads this flag at its next check; PollTick also reads it for TCSPC rows.
    c.Scans().fStopMicroscopeScan = true;
    c.SetStatusText(QStringLiteral("Stopping Microscope scan..."), false, QString());
    // Only MappingMode 3 stops a stage sweep.
    if (MappingMode() == 3)
        if (Oculith* lib = c.Instruments().MicroscopeLibrary()) {
            try {
                OculithCall([&] { lib->StopSweep(); });
            } catch (const AppError& e) {
                Log(QStringLiteral("AFMain.abarMain_ToolClick: the stage sweep did not stop, ") + e.Description, MDebug::Warning);
            }
        }
    return StopEnd::BarOnly;
}

void MicroscopeMappingMode::ItemClick(qint32 hItem, bool rightButton) { MicroscopeDoc().MicroScan().HandleMicroScanClick(hItem, rightButton); }

bool MicroscopeMappingMode::ClickOpensWindow(qint32 hItem) { return MicroscopeDoc().MicroScan().ClickOpensWindow(hItem); }

void MicroscopeMappingMode::PollTick() {
    // The card's tick stops a TCSPC point once Stop was pressed, and ends the mapping.
    ModeWindow& c = Context();
    // While the flag stays set, every tick stops the card again and raises the fast MCS flag too.
    if (Row().ScanFile == MicroScan::Kind::Tcspc && c.Scans().fStopMicroscopeScan) {
        c.StopDAQCard();
        c.Mcs().fStopFastMCSMapping = true;
    }
}

void MicroscopeMappingMode::PresetReached(qint32 reason) {
    // Reason 1 is logged as "peak"; every other value is logged as "rt".
    Log(QStringLiteral("AFMain.DAQCard_PresetReached: preset reached: ") + (reason == 1 ? QStringLiteral("peak") : QStringLiteral("rt")),
        MDebug::Information);
}

void MicroscopeMappingMode::Save() {
    MicroScanDocument& doc = MicroscopeDoc().MicroScan();
    // Without an open scan file there is nothing to copy, so only the prompt shows.
    if (!doc.File.IsOpen()) {
        Ui::Prompt::Current().MsgBox(QStringLiteral("Please start the Microscope scanning wizard to choose a filename and measure the "
                                                    "microscope scan data."),
                                     Ui::Information, QStringLiteral("Save"));
        return;
    }
    const QString copy = doc.SaveCompressedCopy();
    // An empty path means no copy was made, and no message is shown.
    if (!copy.isEmpty())
        Ui::Prompt::Current().MsgBox(QStringLiteral("The microscope scan file has been saved as ") + copy, Ui::Information,
                                     QStringLiteral("Save"));
}

void MicroscopeMappingMode::StartMicroscopeScanningSequentialTriggeredDecays(qint32 mappingMode) {
    // The constructor sets RowScanRun; it is empty only if cleared afterwards, and then the call
    // only logs.
    if (RowScanRun) {
        RowScanRun(mappingMode);
        return;
    }
    Log(QStringLiteral("AFMain.StartMicroscopeScanningSequentialTriggeredDecays: no row-scan run in this build, mapping mode ") +
            QString::number(mappingMode),
        MDebug::Warning);
}

// Loads through the context's scan document, handing it an empty file name.
void MicroscopeMappingMode::OpenFile(ModeContext& context) { context.MicroScan().MicroScan_LoadFile(QString()); }
