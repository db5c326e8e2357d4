#include "MappingRun.h"
#include "LeftoverFile.h"
#include "AppError.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "FMicroScanWizard.h"
#include "MGlobalsTables.h"
#include "ICelvista.h"
#include "IDevices.h"
#include "IInstrumentObjects.h"
#include "IKVHub.h"
#include "MDebug.h"
#include "MGlobals.h"
#include "MGlobalsSettings.h"
#include "McsState.h"
#include "MeasurementTree.h"
#include "MeasurementTreeState.h"
#include "MicroScanDocument.h"
#include "MicroscopeState.h"
#include "MicroscopeDocument.h"
#include "ModeRow.h"
#include "ModeWindow.h"
#include "Oculith.h"
#include "OculithCall.h"
#include "OculithMap2DView.h"
#include "ScanState.h"
#include "Prompt.h"
#include "TcspcDataSetFile.h"
#include "Vb.h"
#include "VersionInfo.h"
#include "WaitUntil.h"
#include <QApplication>

using MDebug::Log;

namespace {

const QString kMappingScope = QStringLiteral("Settings\\Microscope");
const QString kMappingScopeCal = QStringLiteral("Settings\\Microscope\\Calibration");

float MappingSingle(const QString& section, const char* key, double def) {
    return static_cast<float>(Vb::Val(MGlobals::GetSetting(VersionInfo::Title(), section, QString::fromLatin1(key), def)));
}

// A device's position as the scan file keeps it: its own width, -1 when it is not registered.
QVariant MappingPositionValue(IDevices* devices, qint32 df) {
    if (!devices || !devices->Valid(df)) return QVariant::fromValue<qint16>(-1);
    const DevicePos pos = devices->PosValue(df);
    switch (pos.GetKind()) {
    case DevicePos::Kind::Integer: return QVariant::fromValue(static_cast<qint16>(pos.ToInteger()));
    case DevicePos::Kind::Single: return QVariant::fromValue(pos.ToSingle());
    case DevicePos::Kind::Empty: break;
    }
    return QVariant::fromValue<qint16>(0);
}

QString MappingBool(bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); }

} // namespace

// ---- Parameters

MappingRun::Parameters MappingRun::Parameters::FromWizard(const FMicroScanWizard& w) {
    Parameters p;
    p.FileName = w.FileName();
    p.PromptReqd = w.AcquirePrompt();
    p.RTPresetPrompt = w.RTPresetPrompt();
    p.PeakPresetPrompt = w.PeakPresetPrompt();
    p.PromptNDFilter = w.PromptNDFilterIndex();
    p.PromptEdgeFilter = w.PromptEdgeFilterIndex();
    p.PromptEmissionFilter = w.PromptEmissionFilterIndex();
    p.PromptWavelength = w.PromptWavelength();
    p.RTPresetDecay = w.RTPresetDecay();
    p.PeakPresetDecay = w.PeakPresetDecay();
    p.PromptFirst = w.PromptBeforeDecays();
    p.DecayNDFilter = w.DecayNDFilterIndex();
    p.DecayEdgeFilter = w.DecayEdgeFilterIndex();
    p.DecayEmissionFilter = w.DecayEmissionFilterIndex();
    p.DecayWavelength = w.DecayWavelength();
    p.ProcLifetime = w.ProcLifetime();
    p.LifetimeAlgo = w.ProcLifetimeAlgo();
    p.ProcIntensity = true;
    p.ProcRsquare = false;
    return p;
}

void MappingRun::Parameters::ToWizard(FMicroScanWizard& w) const {
    // Held in the wizard: its Start saves them with the rest.
    w.SetFileName(FileName);
    w.SetAcquirePrompt(PromptReqd);
    w.SetRTPresetPrompt(RTPresetPrompt);
    w.SetPeakPresetPrompt(PeakPresetPrompt);
    w.SetPromptNDFilterIndex(PromptNDFilter);
    w.SetPromptEdgeFilterIndex(PromptEdgeFilter);
    w.SetPromptEmissionFilterIndex(PromptEmissionFilter);
    w.SetPromptWavelength(PromptWavelength);
    w.SetRTPresetDecay(RTPresetDecay);
    w.SetPeakPresetDecay(PeakPresetDecay);
    w.SetDecayNDFilterIndex(DecayNDFilter);
    w.SetDecayEdgeFilterIndex(DecayEdgeFilter);
    w.SetDecayEmissionFilterIndex(DecayEmissionFilter);
    w.SetDecayWavelength(DecayWavelength);
    w.SetPromptBeforeDecays(PromptFirst);
    w.SetProcLifetime(ProcLifetime);
    w.SetProcIntensity(true);
    w.SetProcRsquare(false);
    w.SetProcLifetimeAlgo(LifetimeAlgo);
}

bool MappingRun::Parameters::IntegralLifetime() const { return LifetimeAlgo == QLatin1String("integral tau"); }

// ---- The run's frame

MappingRun::Style MappingRun::Style::PointByPoint() {
    Style s;
    s.Who = QStringLiteral("AFMain.StartMicroscopeScanning");
    s.Start = QStringLiteral("AFMain.StartDAQCard");
    s.Params = QStringLiteral("AFMain.StartMicroScannning");
    s.Steps = QStringLiteral("AFMain.StartMicroScanning");
    s.Ok = QStringLiteral("AFMain.StartMicroScanning: OK");
    return s;
}

MappingRun::Style MappingRun::Style::RowScan() {
    Style s;
    s.Who = s.Start = s.Params = s.Steps = QStringLiteral("AFMain.StartMicroscopeScanningSequentialTriggeredDecays");
    s.Ok = QStringLiteral("AFMain.StartMicroScanningSequentialTriggeredDecays: OK");
    s.HideProgress = false;
    s.CloseMapsWithoutData = false;
    s.LoadFileForDisplay = true;
    return s;
}

MappingRun::MappingRun(ModeWindow& context, MicroscopeDocument& microscope, const ModeRow& row, Style style,
                       Surroundings surroundings)
    : m_c(context), m_microscope(microscope), m_fastMcs(row.ScanFile == MicroScan::Kind::FastMcs), m_style(std::move(style)),
      m_s(std::move(surroundings)) {}

MappingRun::~MappingRun() = default;

MicroScanDocument& MappingRun::Document() { return MicroscopeDoc().MicroScan(); }
Oculith* MappingRun::Library() { return m_c.Instruments().MicroscopeLibrary(); }
ICelvista* MappingRun::Raman() { return m_c.Instruments().Celvista(); }
bool MappingRun::RamanType1() {
    ICelvista* r = Raman();
    return r && r->RamanType() == 1;
}

void MappingRun::Status(const QString& text) { m_c.SetStatusText(text, false, QString()); }

float MappingRun::SpotSize() {
    return MappingSingle(kMappingScope, "ResolutionFactor", 1) * MappingSingle(kMappingScope, "DiameterPinhole", 0.1);
}

bool MappingRun::Stopped() const { return m_c.Mcs().fStopFastMCSMapping; }
void MappingRun::SetStopped() { m_c.Mcs().fStopFastMCSMapping = true; }

void MappingRun::Pause(qint64 ms) { waitUntil([] { return false; }, nullptr, ms); }

bool MappingRun::AskParameters() {
    FMicroScanWizard::Surroundings around;
    around.Celvista = Raman();
    around.FastMcsMapping = m_fastMcs;
    FMicroScanWizard wizard(around, m_c.DialogOwner());
    // A start over brings the earlier answers back.
    if (m_previous) m_previous->ToWizard(wizard);
    m_c.UpdateToolsStop();
    Ui::Prompt::Current().ShowModal(wizard);
    if (wizard.Cancel()) return false;
    if (RamanType1()) RamanIntoMeasurementMode(m_style.Start + QStringLiteral(": Mivantis into measurement mode"));
    m_c.UpdateHardwareTree();
    Params = Parameters::FromWizard(wizard);
    m_previous = Params;
    EndedWithoutData = false;
    PromptDropped = false;
    NothingSavedWhy.clear();
    CloseUntold.clear();
    m_promptHandle = 0;
    return true;
}

void MappingRun::ReadCameraValues() {
    MicroScanDocument& d = Document();
    d.Map = MicroScan::Maps::Dimensioned(0);
    d.lMicroScanPoints = 0;
    d.rCameraScale = MappingSingle(kMappingScope, "CameraScale", 0.5);
    // The microscope works with its own default objective until the user chooses one.
    d.rObjective = MappingSingle(kMappingScope, "Objective", kOculithDefaultObjective);
    d.rCameraWidth = MappingSingle(kMappingScope, "CameraWidth", 1600);
    d.rCameraHeight = MappingSingle(kMappingScope, "CameraHeight", 1200);
    d.rScalingFactor = MappingSingle(kMappingScopeCal, "ScalingFactor", 0.02);
    d.rCalibObjective = MappingSingle(kMappingScopeCal, "CalObjective", 10);
    d.rPinholeCalibration = MappingSingle(kMappingScopeCal, "PinholeCal", 0.01);
    d.sMicroScanPhotoFile = MicroscopeDoc().Microscope().sCurrentPhotoFile;
    Log(m_style.Who + QStringLiteral(": ..."));
    if (Oculith* lib = Library()) OculithCall([&] { lib->CloseMaps(); });
    if (d.objMap2D) d.objMap2D->Close();
}

void MappingRun::LogParameters() const {
    const QString p = m_style.Params + QStringLiteral(": ");
    Log(p + QStringLiteral("parameters:"));
    Log(p + QStringLiteral("sMicroScanFilename = ") + Params.FileName);
    Log(p + QStringLiteral("fMicroScanPromptReqd = ") + MappingBool(Params.PromptReqd));
    Log(p + QStringLiteral("iMicroScanRTPresetPrompt = ") + QString::number(Params.RTPresetPrompt));
    Log(p + QStringLiteral("lMicroScanPeakPresetPrompt = ") + QString::number(Params.PeakPresetPrompt));
    Log(p + QStringLiteral("eMicroScanScanMono = ") + QString::number(Params.ScanMono));
    Log(p + QStringLiteral("iMicroScanRTPresetDecay = ") + Vb::CStr(Params.RTPresetDecay));
    Log(p + QStringLiteral("lMicroScanPeakPresetDecay = ") + QString::number(Params.PeakPresetDecay));
}

bool MappingRun::Begin() {
    if (!m_guard) {
        std::optional<RunGuard> guard = RunGuard::TryAcquire();
        if (!guard) {
            Log(m_style.Who + QStringLiteral(": another run is under way, the mapping does not start"), MDebug::Warning);
            return false;
        }
        m_guard.emplace(std::move(*guard));
    }
    m_c.Mcs().fStopFastMCSMapping = false;
    m_c.Scans().fStopMicroscopeScan = false;
    return true;
}

bool MappingRun::CreateScanFile() {
    Log(m_style.Params + QStringLiteral(": creating MicroScan file"));
    MicroScanDocument& d = Document();
    MicroScanFile& f = d.File;
    f.Params.PromptReqd = Params.PromptReqd;
    f.Params.RTPresetPrompt = Params.RTPresetPrompt;
    f.Params.PeakPresetPrompt = Params.PeakPresetPrompt;
    f.Params.PeakPresetDecay = Params.PeakPresetDecay;
    f.Params.ScanMono = Params.ScanMono;
    f.Params.RTPresetDecay = Params.RTPresetDecay;
    f.Params.DecayWavelength = static_cast<qint16>(Vb::CInt(Params.DecayWavelength));

    MicroScan::Creation c;
    c.Measured = d.ScanKind().value_or(MicroScan::Kind::Tcspc);
    c.UserName = TcspcDataSetFile::LoggedOnUserName();
    c.TCal = m_s.Acquisition ? m_s.Acquisition->NsPerChannel() : 0.0f;
    IDevices* devices = m_c.Instruments().Devices();
    c.ExMopolPos = MappingPositionValue(devices, 4);
    c.Em1MopolPos = MappingPositionValue(devices, 5);
    c.Em2MopolPos = MappingPositionValue(devices, 6);
    c.ExMonoPos = MappingPositionValue(devices, 1);
    if (MGlobals::GetSettingBool(QStringLiteral("KVHub"), QStringLiteral("Present"), false))
        if (IKVHub* hub = m_c.Instruments().KVHub())
            for (qint32 m = 1; m <= 3; ++m)
                if (hub->FocusPresent(m)) c.FocusPos[m - 1] = Vb::CInt(static_cast<double>(hub->FocusPos(m)));
    if (m_fastMcs) c.FastMcs = d.FastMcs;
    c.Objective = d.rObjective;
    const MeasurementTreeState& t = m_c.Tree();
    if (t.TreeItemStore && t.TreeModel && t.TreeModel->HandleByKey(QStringLiteral("PHOTO")))
        if (const std::shared_ptr<CTreeItem> photo = t.TreeItemStore->ItemData("PHOTO")) {
            c.PhotoName = photo->ItemName();
            c.PhotoComment = photo->Comment();
        }
    if (f.MicroScan_CreateFile(Params.FileName, c)) return true;
    // Nothing can be kept without a whole file (the writer let the half-made one go): the
    // mapping ends before it measures anything.
    Log(m_style.Who + QStringLiteral(": the MicroScan file could not be created, the scan is not started"), MDebug::Warning);
    m_c.UpdateToolsStop();
    m_guard.reset();
    return false;
}

void MappingRun::StartOver() {
    Log(m_style.Who + QStringLiteral(": back to the scan wizard"));
    // Nothing was measured into the new file: the file at the chosen path stays as it was.
    Document().File.MicroScan_DiscardFile();
    AddStartNode();
    m_guard.reset();
}

void MappingRun::RemoveStartNode() {
    MeasurementTreeState& t = m_c.Tree();
    if (!t.TreeModel || !t.TreeModel->HandleByKey(QStringLiteral("MicroscopeScan"))) return;
    Log(m_style.Params + QStringLiteral(": removing MicroscopeScan node"));
    if (t.TreeItemStore) t.TreeItemStore->RemoveItem("MicroscopeScan", true);
    else t.TreeModel->Remove(t.TreeModel->HandleByKey(QStringLiteral("MicroscopeScan")));
    Log(m_style.Params + QStringLiteral(": MicroscopeScan node removed"));
    t.hCurrentItem = 0;
}

void MappingRun::AddStartNode() {
    MeasurementTreeState& t = m_c.Tree();
    MeasurementTree* tree = t.TreeModel;
    if (!tree) return;
    const qint32 root = tree->HandleByKey(QStringLiteral("ROOT"));
    if (!root || tree->HandleByKey(QStringLiteral("MicroscopeScan"))) return;
    const qint32 h = tree->Add(root, MeasurementTree::Child, QStringLiteral("MicroscopeScan"), QStringLiteral("Click here to begin"),
                               QStringLiteral("START"));
    tree->SetBold(h, true);
    tree->SetForeColor(h, 0x0000C0u);   // RGB(192, 0, 0)
    tree->SetExpanded(h, true);
    auto item = std::make_shared<CTreeItem>();
    item->SetItemType(TreeItemType::NoData);
    item->SetPlotIndex(1);
    item->SetItemName(QStringLiteral("Click here..."));
    Document().FillFastMcs(*item, false);
    if (t.TreeItemStore) t.TreeItemStore->SetItemData(h, item);
    tree->SetSelected(root);
    t.hCurrentItem = h;
}

// ---- The Raman link

void MappingRun::RamanIntoMeasurementMode(const QString& logText) {
    ICelvista* r = Raman();
    if (!r || r->RamanType() != 1) return;
    Log(logText);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    r->SetMicroscopeMode(1);
    Pause(1000);
    QApplication::restoreOverrideCursor();
}

void MappingRun::SetPromptOptics() {
    ICelvista* r = Raman();
    if (!r) return;
    if (r->RamanType() == 1) {
        RamanIntoMeasurementMode(m_style.Who + QStringLiteral(": Mivantis into measurement mode"));
        m_c.UpdateHardwareTree();
        r->SetFilterIndex(Params.PromptNDFilter);
        r->SetActiveEdgeFilterIndex(Params.PromptEdgeFilter);
        r->SetEmissionFilterValue(r->EmissionFilterItem(Params.PromptEmissionFilter));
    } else {
        r->SetPos(Params.PromptWavelength);
    }
}

void MappingRun::SetDecayOptics() {
    ICelvista* r = Raman();
    if (!r) return;
    if (r->RamanType() == 1) {
        r->SetActiveEdgeFilterIndex(Params.DecayEdgeFilter);
        r->SetEmissionFilterValue(r->EmissionFilterItem(Params.DecayEmissionFilter));
        r->SetFilterIndex(Params.DecayNDFilter);
    } else {
        r->SetPos(Params.DecayWavelength);
    }
}

// ---- The prompt

std::shared_ptr<CTreeItem> MappingRun::PromptItem() {
    const MeasurementTreeState& t = m_c.Tree();
    if (!m_promptHandle || !t.TreeItemStore || !t.TreeModel || !t.TreeModel->Exists(m_promptHandle)) return nullptr;
    return t.TreeItemStore->ItemData(m_promptHandle);
}

MappingRun::PromptOutcome MappingRun::PromptPhase() {
    ModeWindow& c = m_c;
    MeasurementTreeState& t = c.Tree();
    Ui::Prompt& ui = Ui::Prompt::Current();
    SetPromptOptics();
    c.UpdateHardwareTree();
    Log(m_style.Params + QStringLiteral(": single prompt mode selected, acquiring prompt"));
    if (ui.MsgBox(QStringLiteral("Please set-up the prompt measurement sample and select the prompt position in the next window."),
                  Ui::OKCancel, QStringLiteral("Prompt position")) == Ui::Cancel) {
        ui.MsgBox(QStringLiteral("No prompt will be acquired."));
        if (Params.PromptFirst) return PromptOutcome::StartOver;
        KeepNoPrompt();
        return PromptOutcome::Declined;
    }
    if (ICelvista* r = Raman(); r && r->RamanType() == 1) r->SetMicroscopeMode(0);
    if (Oculith* lib = Library()) OculithCall([&] { return lib->PromptPosition(); });
    m_promptHandle = Document().MicroScan_AddPromptItem(1, 0, 0);
    t.hCurrentItem = m_promptHandle;
    if (!Raman())
        ui.MsgBox(QStringLiteral("The prompt measurement will start next. Please make sure that the light is OFF and the detector "
                                 "high voltage is ON"),
                  Ui::OKOnly, QStringLiteral("START"));
    if (ICelvista* r = Raman()) {
        if (r->RamanType() == 1) RamanIntoMeasurementMode(m_style.Who + QStringLiteral(": Mivantis into measurement mode"));
        else r->SetPos(Params.PromptWavelength);
    }
    c.UpdateHardwareTree();

    std::shared_ptr<CTreeItem> item = PromptItem();
    if (!Stopped() && item && m_s.Acquisition) {
        const MappingAcquisition::Result r =
            m_s.Acquisition->AcquirePrompt(m_promptHandle, *item, Params.RTPresetPrompt, Params.PeakPresetPrompt);
        if (r == MappingAcquisition::Result::Failed) SetStopped();
    }
    Log(m_style.Steps + QStringLiteral(": prompt acquired or not necessary at start"));
    if (Stopped()) {
        Log(m_style.Steps + QStringLiteral(": abort selected"));
        if (t.TreeItemStore && t.TreeModel && t.TreeModel->HandleByKey(QStringLiteral("PROMPTS")))
            t.TreeItemStore->RemoveItem("PROMPTS", true);
        m_promptHandle = 0;
        t.hCurrentItem = 0;
        if (Params.PromptFirst) {
            AddStartNode();
            EndedWithoutData = true;
        } else {
            // The decays measured before the prompt stay: the scan is shown without its prompt.
            KeepNoPrompt();
        }
        return PromptOutcome::Stopped;
    }
    Log(m_style.Steps + QStringLiteral(": flushing prompt data to disk"));
    if (item && !Document().File.MicroScan_SavePromptData(item->Data(), 1, 0, 0, 0,
                                                          m_s.Acquisition ? std::optional<float>(m_s.Acquisition->StoredRealTime(*item))
                                                                          : std::nullopt)) {
        // The file holds no prompt (the writer's box said why), so neither does the tree.
        // Before the decays nothing else was measured: the run ends without data. After them
        // every decay measured stays, without lifetimes worked out with a prompt the file does
        // not hold; the scan is not cut short, and its end says the prompt is not kept.
        Log(m_style.Steps + QStringLiteral(": the prompt could not be saved, the scan keeps no prompt"), MDebug::Warning);
        if (t.TreeItemStore && t.TreeModel && t.TreeModel->HandleByKey(QStringLiteral("PROMPTS")))
            t.TreeItemStore->RemoveItem("PROMPTS", true);
        m_promptHandle = 0;
        t.hCurrentItem = 0;
        PromptDropped = true;
        if (Params.PromptFirst) {
            Params.PromptReqd = false;
            Document().File.Params.PromptReqd = false;
            SetStopped();
            AddStartNode();
            EndedWithoutData = true;
        } else {
            KeepNoPrompt();
        }
        c.UpdateToolsStop();
        return PromptOutcome::NotSaved;
    }
    Log(m_style.Steps + QStringLiteral(": MicroScan_SavePromptData complete"));
    c.UpdateToolsStop();
    return PromptOutcome::Acquired;
}

void MappingRun::KeepNoPrompt() {
    // The file says it holds a prompt only once one is saved in it.
    Params.PromptReqd = false;
    Document().File.Params.PromptReqd = false;
}

// ---- The end

void MappingRun::End(qint32 positions, const std::function<void()>& shown) {
    ModeWindow& c = m_c;
    MicroScanDocument& d = Document();
    Ui::Prompt& ui = Ui::Prompt::Current();
    Oculith* lib = Library();
    Log(m_style.Steps + QStringLiteral(": scan done"));
    c.UpdateToolsStop();
    c.SetHardwareTreeEnabled(true);
    Log(m_style.Steps + QStringLiteral(": hide progress window"));
    if (lib && m_style.HideProgress) OculithCall([&] { lib->HideProgress(); });
    Log(m_style.Steps + QStringLiteral(": progress window hiden"));
    const bool stopped = Stopped();
    if (stopped) Log(m_style.Steps + QStringLiteral(": scan aborted"));
    // The scan complete so far takes its name (until now it was written under its temporary
    // one); a file found damaged then stays aside and the earlier one in place (its box said so).
    // The room a run kept in the file for its last writes goes before it does.
    if (d.File.IsOpen() && !(stopped && EndedWithoutData) && !d.File.MicroScan_ReleaseRoom())
        Log(m_style.Steps + QStringLiteral(": the room kept for the maps could not be given back"), MDebug::Warning);
    // A close that cannot put the scan in place says so in the end's one box, not a box of its own.
    const bool closed = !(stopped && EndedWithoutData) && !m_style.LoadFileForDisplay && d.File.MicroScan_CloseFile(&CloseUntold);
    // The scan lies where its close put it: under its own name, or under its temporary one when
    // it could not take that name (its box said why).
    const QString keptAt = d.File.sMicroScanFilename.isEmpty() ? Params.FileName : d.File.sMicroScanFilename;
    // A scan its close could not finish (the disk refused its last writes, or it did not hold
    // together) is kept aside with every decay it saved: it is shown from there, as a scan ended
    // early is, unless it cannot be opened at all.
    const bool keptAside = d.File.LastCloseRefused() && !(stopped && EndedWithoutData);
    bool showKept = false;
    if (keptAside) {
        d.File.sMicroScanFilename = keptAt;
        showKept = d.File.MicroScan_OpenFile(d.ScanKind().value_or(MicroScan::Kind::Tcspc));
        if (!showKept) Log(m_style.Steps + QStringLiteral(": the scan kept as ") + keptAt + QStringLiteral(" cannot be opened, ") +
                               d.File.OpenFailure(),
                           MDebug::Warning);
    }
    if (stopped && EndedWithoutData) {
        if (lib && m_style.CloseMapsWithoutData) OculithCall([&] { lib->CloseMaps(); });
        // Nothing is saved: the box says so, and names a prompt that was measured for nothing.
        QString text;
        if (!NothingSavedWhy.isEmpty())
            text = QStringLiteral("Microscope scan measurement stopped. ") + NothingSavedWhy +
                   (PromptDropped ? QStringLiteral(" The prompt measured is not kept.") : QString());
        else
            text = PromptDropped ? QStringLiteral("Microscope scan measurement stopped. No decay was measured, so nothing was saved: "
                                                  "the prompt measured is not kept.")
                                 : QStringLiteral("Microscope scan measurement stopped. No decay was measured, so nothing was saved.");
        ui.MsgBox(text, Ui::Information, QStringLiteral("MicroScan Measurement"));
        Log(m_style.Steps + QStringLiteral(": invalidating measurement"));
        // A scan without a decay is no scan: its new file goes, the file at its path stays.
        d.File.MicroScan_DiscardFile();
        m_guard.reset();
        if (m_s.RebuildMapping) m_s.RebuildMapping();
    } else if (keptAside && !showKept) {
        Log(m_style.Steps + QStringLiteral(": the scan file is damaged, invalidating measurement"), MDebug::Warning);
        if (!CloseUntold.isEmpty()) ui.MsgBox(CloseUntold, Ui::Exclamation, QStringLiteral("MicroScan Measurement"));
        if (lib && m_style.CloseMapsWithoutData) OculithCall([&] { lib->CloseMaps(); });
        m_guard.reset();
        if (m_s.RebuildMapping) m_s.RebuildMapping();
    } else {
        Log(m_style.Steps + QStringLiteral(": entering MicroScan display mode"));
        if (m_style.LoadFileForDisplay) {
            // The card wrote the decays into the file: the scan is shown as the file holds it.
            d.MicroScan_LoadFile(keptAt);
            if (d.File.IsOpen()) d.MicroScan_BuildTreeSetMode(d.lMicroScanPoints, d.iPromptX, d.iPromptY, d.iPromptZ);
        } else {
            // The scan is shown from its file under its own name (or where it was kept).
            if (closed && !d.File.IsOpen()) d.File.MicroScan_OpenFile(d.ScanKind().value_or(MicroScan::Kind::Tcspc));
            d.lMicroScanPoints = positions;
            d.rResolutionFactor = MappingSingle(kMappingScope, "ResolutionFactor", 1);
            d.MicroScan_BuildTreeSetMode(positions, 0, 0, 0);
        }
        // Every point measured is a complete scan, also when its prompt could not be kept.
        const QString prompt = PromptDropped ? QStringLiteral(" The prompt could not be saved, so the scan keeps no prompt.") : QString();
        // The name it is kept under is one the Open dialog lists: the box says so, as every box
        // of a file kept aside does. Its close's words say why and where, when it gave them.
        const QString kept = !CloseUntold.isEmpty() ? QStringLiteral(" ") + CloseUntold
                             : keptAt != Params.FileName ? QStringLiteral(" It could not be saved as ") + Params.FileName +
                                                               QStringLiteral(", so it is kept as ") + keptAt +
                                                               LeftoverFile::WayBackTo(LeftoverFile::OpenedBy::FileOpen)
                                                         : QString();
        // A scan kept aside only because its close failed measured every point: it is complete,
        // and the words after it say where it is.
        ui.MsgBox((stopped ? QStringLiteral("Microscope scan measurement stopped early, acquired data retained.")
                           : QStringLiteral("Microscope scan measurement complete.")) +
                      prompt + kept,
                  CloseUntold.isEmpty() ? Ui::Information : Ui::Exclamation, QStringLiteral("MicroScan Measurement"));
    }
    if (shown) shown();
    if (!Raman())
        ui.MsgBox(QStringLiteral("Please switch OFF the detector high voltage BEFORE switching the light back ON."), Ui::Exclamation,
                  QStringLiteral("Warning!"));
    m_guard.reset();
    Log(m_style.Ok);
}
