// The hardware tree's optics, microscope and acquisition groups.
#include "AFMain_McsParams.h"
#include "AFMain_ModeHost.h"
#include "ModeRow.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "HardwareTreeSupport.h"
#include "MGlobalsFatal.h"
#include "MP788x.h"
#include "Oculith.h"

using namespace HwTree;

namespace {


// A setting node with a tag.
void AddTagged(HardwareTreeModel& t, const QString& parent, const QString& key, const QString& text,
               const QString& image, const QVariant& tag) {
    // Add returns the new node, so the tag is set on it before one change notice goes out. Callers
    // use the tag to number what the node controls: 0 to 2 for the monochromators, 3 to 5 for the
    // polarizers, 6 to 9 for the focus mounts, and the device type for the Celvista nodes.
    t.Add(parent, key, text, image).Tag = tag;
    t.NotifyChanged();
}

// The caption's shutter state; false for a state that has no caption.
bool ApplyShutter(HardwareTreeModel& t, const QString& key, qint32 state) {
    // An empty caption means the state has none. The node is then left untouched and false is
    // returned, so the caller can stop the build.
    const QString text = ShutterText(state);
    if (text.isEmpty()) return false;
    t.SetText(key, text);
    // A state of -1 keeps its caption but also switches the picture to ERROR.
    if (state == -1) t.SetImage(key, QStringLiteral("ERROR"));
    return true;
}

// This is the fallback for a shutter state with no caption. It logs at level 0 and raises a fatal
// error with an empty message. The calling builder returns right after, so the rest of its group
// is never added or finished.
void ShutterCaseElse(const QString& procedure, const QString& object, qint32 state) {
    Log(QStringLiteral("AFMain.") + procedure + QStringLiteral(": Case Else, ") + object + QStringLiteral(".Shutter = ") +
            QString::number(state),
        0);
    MGlobals::FatalError(QString());
}

// Throws error 91 only when there is no item store at all. A store that has no data for
// hCurrentItem can still return null, which is why every caller checks the pointer again and
// throws the same error.
std::shared_ptr<CTreeItem> CurrentItemOrRaise(const AFMain& w) {
    if (!w.TreeItemStore) throw AppError(91, QStringLiteral("AFMain"), QStringLiteral("Object variable not set"));
    return w.TreeItemStore->ItemData(w.hCurrentItem);
}

// With running true, remaining 3 and total 10 this gives "Sweeps remaining: 3 of 10". Not running
// with total 10 gives "Sweeps: 10", and a total of 0 gives "Sweeps: Continuous".
QString SweepsCaption(bool running, qint32 remaining, qint32 total) {
    if (running) return QStringLiteral("Sweeps remaining: ") + QString::number(remaining) + QStringLiteral(" of ") + QString::number(total);
    if (total != 0) return QStringLiteral("Sweeps: ") + QString::number(total);
    return QStringLiteral("Sweeps: Continuous");
}

// The caller decides what counts as disabled. The preset number is shown only when it is not
// disabled.
QString PeakCaption(bool disabled, qint32 preset) {
    return disabled ? QStringLiteral("Peak Preset: Disabled") : QStringLiteral("Peak Preset: ") + QString::number(preset);
}

// All three MCS kinds build the same group key "MCS" with the same four child keys. This lets
// ShowWhatWasSet find the nodes whichever kind built them. Only the standard MCS passes
// withOptions, and its options node is added without a picture.
void AddMCSGroup(HardwareTreeModel& t, const QString& dwell, const QString& chan, const QString& sweeps, const QString& peak,
                 bool withOptions) {
    t.Add(kRoot, QStringLiteral("MCS"), QStringLiteral("MCS Mode Controls"), QStringLiteral("PLUS"));
    t.Add(QStringLiteral("MCS"), QStringLiteral("MCS_DWELL"), dwell, QStringLiteral("RT"));
    t.Add(QStringLiteral("MCS"), QStringLiteral("MCS_CHAN"), chan, QStringLiteral("CHANPERSWEEP"));
    t.Add(QStringLiteral("MCS"), QStringLiteral("MCS_SWEEPS"), sweeps, QStringLiteral("SWEEPS"));
    t.Add(QStringLiteral("MCS"), QStringLiteral("MCS_PEAK"), peak, QStringLiteral("PEAK"));
    if (withOptions) t.Add(QStringLiteral("MCS"), QStringLiteral("MCS_OPTIONS"), QStringLiteral("More Options..."));
    t.FinishGroup(QStringLiteral("MCS"));
}

} // namespace

// ---------------------------------------------------------------- optics

void AFMain::AddOpticsNodes() {
    Log(QStringLiteral("AFMain.AddOpticsNodes: ..."));
    HardwareTreeModel& t = HardwareTree();
    const QString motor = QStringLiteral("MOTOR");
    // The Optics group has the key MOTOR. Every node below is added under it, and AddQVSCDNode
    // looks for this key.
    t.Add(kRoot, motor, QStringLiteral("Optics"), QStringLiteral("PLUS"));

    IDevices& dev = Devices(*this);
    IQV* qv = QV(*this);
    ICelvista* cv = Celvista(*this);
    IKVHub& hub = Hub(*this);

    // Monochromator nodes appear only when there is no Celvista or its RamanType is 0. Device
    // numbers 1 to 3 index the key table as df - 1.
    if (!cv || cv->RamanType() == 0) {
        static const char* const monoKeys[] = {"EXMONO", "EM1MONO", "EM2MONO"};
        for (qint32 df = 1; df <= 3; ++df)
            if (dev.Valid(df))
                AddTagged(t, motor, QString::fromLatin1(monoKeys[df - 1]),
                          MGlobals::DeviceName(df, false) + QStringLiteral(": ") + Num(dev.Pos(df)) + QStringLiteral("nm"),
                          QStringLiteral("MONO"), df - 1);
    }
    // The polarizers on devices 4 to 6 are checked whatever the Celvista reports. Their key index
    // is df - 4, but their tag is df - 1, giving 3 to 5.
    static const char* const mopolKeys[] = {"EXMOPOL", "EM1MOPOL", "EM2MOPOL"};
    for (qint32 df = 4; df <= 6; ++df)
        if (dev.Valid(df))
            AddTagged(t, motor, QString::fromLatin1(mopolKeys[df - 4]),
                      MGlobals::DeviceName(df, false) + QStringLiteral(": ") + Num(dev.Pos(df)) + QStringLiteral(" degrees"),
                      QStringLiteral("MOPOL"), df - 1);
    // This test ignores the Celvista condition above. A QV shutter node can therefore appear even
    // when the monochromator nodes were skipped.
    const bool anyMono = dev.Valid(1) || dev.Valid(2) || dev.Valid(3);
    if (qv && anyMono) {
        // "(...)" is only a placeholder. ApplyShutter replaces it, or the build stops with a fatal
        // error, leaving MOTOR unfinished.
        t.Add(motor, QStringLiteral("QVSHUTTER"), QStringLiteral("Shutter: (...)"), QStringLiteral("SHUTTER"));
        const qint32 state = qv->Shutter();
        if (!ApplyShutter(t, QStringLiteral("QVSHUTTER"), state)) {
            ShutterCaseElse(QStringLiteral("AddOpticsNodes"), QStringLiteral("QV"), state);
            return;
        }
    }
    // The detector node is added only when the flag is set and a QV is present.
    if (qv && fAddQVSCDNode) AddQVSCDNode();

    if (cv) {
        const QString what = QStringLiteral("AFMain.AddOpticsNodes: add nodes for the Celvista: ");
        const qint32 ramanType = cv->RamanType();
        const QVariant deviceType = cv->DeviceType();
        Log(what + QStringLiteral("filters"));
        // Each Celvista node is first added with a bare caption and then given its text with the
        // current value. Every one of them is tagged with the device type.
        AddTagged(t, motor, QStringLiteral("FILTER"), QStringLiteral("ND Filter: "), QStringLiteral("FILTER_WHEEL"), deviceType);
        t.SetText(QStringLiteral("FILTER"), QStringLiteral("ND Filter: ") + Num(cv->FilterValue()));
        Log(what + QStringLiteral("gratings"));
        // A RamanType of 1 leaves out the grating, slit, spectrum and shutter nodes and takes the
        // branch further down instead. Slits, holes and edge filters need more than one choice to
        // get a node, while gratings need at least one.
        if (cv->NumberOfGratings() > 0 && ramanType != 1) {
            AddTagged(t, motor, QStringLiteral("GRATING"), QStringLiteral("Grating: "), QStringLiteral("GRATING"), deviceType);
            t.SetText(QStringLiteral("GRATING"), QStringLiteral("Grating: ") + QString::number(cv->Grating()) + QStringLiteral("g/mm"));
        }
        Log(what + QStringLiteral("slits"));
        if (cv->NumberOfDiscreteSlits() > 1 && ramanType != 1) {
            AddTagged(t, motor, QStringLiteral("SLIT"), QStringLiteral("Slit: "), QStringLiteral("RANGE"), deviceType);
            t.SetText(QStringLiteral("SLIT"), QStringLiteral("Slit: ") + Num(cv->SlitSize()) + Micro() + QStringLiteral("m"));
        }
        Log(what + QStringLiteral("holes"));
        if (cv->NumberOfDiscreteHoles() > 1) {
            AddTagged(t, motor, QStringLiteral("HOLE"), QStringLiteral("Hole: "), QStringLiteral("MOPOL"), deviceType);
            t.SetText(QStringLiteral("HOLE"), QStringLiteral("Hole: ") + Num(cv->HoleSize()) + Micro() + QStringLiteral("m"));
        }
        Log(what + QStringLiteral("edge filters"));
        if (cv->NumberOfEdgeFilters() > 1) {
            AddTagged(t, motor, QStringLiteral("EDGE_FILTER"), QStringLiteral("Edge filter: "), QStringLiteral("RATE"), deviceType);
            t.SetText(QStringLiteral("EDGE_FILTER"), QStringLiteral("Edge filter: ") + cv->ActiveEdgeFilterName());
        }
        Log(what + QStringLiteral("shutter"));
        if (ramanType != 1) {
            t.Add(motor, QStringLiteral("SPECTRUM"), QStringLiteral("Video / Spectrum"), QStringLiteral("SPECTRUM"));
            t.Add(motor, QStringLiteral("RAMANSHUTTER"), QStringLiteral("Shutter: (...)"), QStringLiteral("SHUTTER"));
            // The Celvista shutter follows the same rule as the QV shutter: a state with no
            // caption ends the whole optics build here.
            const qint32 state = cv->Shutter();
            if (!ApplyShutter(t, QStringLiteral("RAMANSHUTTER"), state)) {
                ShutterCaseElse(QStringLiteral("AddOpticsNodes"), QStringLiteral("Celvista"), state);
                return;
            }
        }
        Log(what + QStringLiteral("Mivantis"));
        // This branch is reached only for RamanType 1. It adds the emission filter (when there is
        // any), the video calibration and the microscope mode nodes.
        if (ramanType == 1) {
            Log(what + QStringLiteral("Emission filters"));
            const qint32 count = cv->NumberOfEmissionFilters();
            if (count > 0) {
                const QString name = cv->ActiveEmissionFilterName();
                Log(what + QStringLiteral("there are ") + QString::number(count) + QStringLiteral(" emission filters"));
                Log(what + QStringLiteral("active emission filter is ") + name);
                AddTagged(t, motor, QStringLiteral("EMISSION FILTER"), QStringLiteral("Emission filter:"), QStringLiteral("FILTER_WHEEL"),
                          deviceType);
                t.SetText(QStringLiteral("EMISSION FILTER"), QStringLiteral("Emission filter: ") + name);
            }
            Log(what + QStringLiteral("engineering nodes"));
            t.Add(motor, QStringLiteral("VIDEO"), QStringLiteral("Video calibration"), QStringLiteral("VIDEO"));
            Log(what + QStringLiteral("Microscope mode"));
            t.Add(motor, QStringLiteral("CELVISTA MIVANTIS VISU"), QStringLiteral("Microscope mode:"), QStringLiteral("SHUTTER"));
            // A MicroscopeMode of 1 reads "Time resolved"; every other value reads "Image".
            t.SetText(QStringLiteral("CELVISTA MIVANTIS VISU"),
                      QStringLiteral("Microscope mode: ") +
                          (cv->MicroscopeMode() == 1 ? QStringLiteral("Time resolved") : QStringLiteral("Image")));
        }
    }

    // Focus mounts 1 to 4 map to the key and caption tables at mount - 1 and are tagged 6 to 9,
    // after the polarizers' 3 to 5.
    if (hub.HubPresent() && hub.HubValid()) {
        static const char* const focusKeys[] = {"EXFOCUS", "EM1FOCUS", "EM2FOCUS", "EX2FOCUS"};
        static const char* const focusNames[] = {"Excitation Focus: ", "Emission 1 Focus: ", "Emission 2 Focus: ",
                                                 "Excitation 2 Focus: "};
        for (qint32 mount = 1; mount <= 4; ++mount)
            if (hub.FocusPresent(mount))
                AddTagged(t, motor, QString::fromLatin1(focusKeys[mount - 1]),
                          QString::fromLatin1(focusNames[mount - 1]) + Num(hub.FocusPos(mount)) + QStringLiteral("%"),
                          QStringLiteral("FOCUS"), 5 + mount);
    }
    if (dev.Valid(7))
        t.Add(motor, QStringLiteral("TURRET"), QStringLiteral("Sample Turret: Position ") + Num(dev.Pos(7)), QStringLiteral("TURRET"));
    // The -1 argument is passed as the stirrer query's argument for the presence test.
    if (hub.HubPresent() && hub.Stir_IsPresent(-1))
        t.Add(motor, QStringLiteral("STIRRERS"), QStringLiteral("Sample Stirrers"), QStringLiteral("RT"));

    // FinishGroup is reached only when no shutter state stopped the build above.
    t.FinishGroup(motor);
    Log(QStringLiteral("AFMain.AddOpticsNodes: OK"));
}

// The QVSCD node is added only when the MOTOR group already exists, so this must run after
// AddOpticsNodes has created it.
void AFMain::AddQVSCDNode() {
    Log(QStringLiteral("AFMain.AddQVSCDNode: ..."));
    HardwareTreeModel& t = HardwareTree();
    if (t.Exists(QStringLiteral("MOTOR"))) {
        IQV* qv = QV(*this);
        // Without a QV the node is still added, but with an empty caption.
        const QString text = qv ? qv->scdName() + QStringLiteral(" Detector HV: ") + QString::number(qv->SCDBias()) : QString();
        t.Add(QStringLiteral("MOTOR"), QStringLiteral("QVSCD"), text, QStringLiteral("R928"));
    }
    // This OK is logged even when MOTOR did not exist and no node was added.
    Log(QStringLiteral("AFMain.AddQVSCDNode: node added: OK"));
}

void AFMain::MicroscopeNodes() {
    Log(QStringLiteral("AFMain.MicroscopeNodes: ..."));
    HardwareTreeModel& t = HardwareTree();
    const QString group = QStringLiteral("MICROSCOPE");
    // The group starts with the PLUS picture and switches to MINUS when expanded, like the root.
    HardwareNode& g = t.Add(kRoot, group, QStringLiteral("Microscope"), QStringLiteral("PLUS"));
    g.ExpandedImage = QStringLiteral("MINUS");
    // Scans of the sample start from an anchor on its photo.
    if (PresentRow(*this).Scope == ModeRow::Microscope::Scanning) t.Add(group, QStringLiteral("ANCHOR"), QStringLiteral("Set Anchor"), QStringLiteral("ANCHOR"));
    // Before any choice in the library's objective window the library works with its own
    // objective, which is what the node shows (no setting is no objective of 0).
    t.Add(group, QStringLiteral("OBJECTIVE"),
          QStringLiteral("Objective: ") +
              Vb::CStr(Setting(QStringLiteral("Settings\\Microscope"), QStringLiteral("Objective"), kOculithDefaultObjective)),
          QStringLiteral("OBJECTIVE"));
    t.Add(group, QStringLiteral("CALIBRATION"), QStringLiteral("Stage calibration"), QStringLiteral("CALIBRATION"));
    t.Add(group, QStringLiteral("STAGE CONTROL"), QStringLiteral("Stage control"), QStringLiteral("STAGE"));
    // With no camera name stored, the caption stays just "Camera: ".
    t.Add(group, QStringLiteral("CAMERA"),
          QStringLiteral("Camera: ") + Vb::CStr(Setting(QStringLiteral("Settings\\Microscope"), QStringLiteral("CameraName"), QString())),
          QStringLiteral("CAMERA"));
    t.FinishGroup(group);
    Log(QStringLiteral("AFMain.AddMicroscopeNodes: OK"));
}

// ---------------------------------------------------------------- acquisition groups

void AFMain::AddTCSPCNodes() {
    // The Data Acquisition group uses the key KVHUB. Its coaxial delay, TAC range and MRV nodes
    // appear only when the hub reports those parts.
    Log(QStringLiteral("AFMain.AddTCSPCNodes: ..."));
    HardwareTreeModel& t = HardwareTree();
    IKVHub& hub = Hub(*this);
    const QString group = QStringLiteral("KVHUB");
    t.Add(kRoot, group, QStringLiteral("Data Acquisition"), QStringLiteral("PLUS"));
    if (hub.DelaysPresent())
        t.Add(group, QStringLiteral("NSDELAY"), QStringLiteral("Coaxial Delay: ") + QString::number(hub.NsDelay()) + QStringLiteral("ns"),
              QStringLiteral("DELAY"));
    if (hub.TACPresent())
        t.Add(group, QStringLiteral("TACRANGE"), QStringLiteral("TAC Range: ") + TimeRangeText(*this), QStringLiteral("RANGE"));
    // Without a DAQ card the RT and peak presets show 0 instead of failing.
    const qint32 rt = DAQCard ? DAQCard->rtpreset() : 0;
    const qint32 peak = DAQCard ? DAQCard->PeakPreset() : 0;
    t.Add(group, QStringLiteral("RTPRESET"), QStringLiteral("RT Preset: ") + QString::number(rt) + QStringLiteral(" seconds"),
          QStringLiteral("RT"));
    t.Add(group, QStringLiteral("PEAKPRESET"), QStringLiteral("Peak Preset: ") + QString::number(peak) + QStringLiteral(" counts"),
          QStringLiteral("PEAK"));
    // The sweep preset node is added only under the same long TDC range test that the light-source
    // rule uses.
    if (LongTDCRange(*this)) {
        const qint32 sweeps = DAQCard ? DAQCard->SweepsPreset() : 0;
        t.Add(group, QStringLiteral("TDCMCS"), QStringLiteral("Sweep Preset: ") + QString::number(sweeps) + QStringLiteral(" sweeps"),
              QStringLiteral("SWEEPS"));
    }
    if (hub.HubPresent() && hub.MRV_IsPresent())
        t.Add(group, QStringLiteral("MRV"), QStringLiteral("MRV-04 Control"), QStringLiteral("MRV"));
    t.FinishGroup(group);
    Log(QStringLiteral("AFMain.AddTCSPCNodes: OK"));
}

// The MCS group captions from the current item, shared by the builders and the refresh.
namespace HwTree {

// A sweep counts as running only when remaining is above 0, the data is valid and remaining is
// below the total. At the start, 10 of 10 is not running and shows "Sweeps: 10". A peak preset of
// 0 or below shows as disabled.
void McsCaptions(AFMain& w, QString& dwell, QString& chan, QString& sweeps, QString& peak) {
    const auto item = CurrentItemOrRaise(w);
    if (!item) throw AppError(91, QStringLiteral("AFMain"), QStringLiteral("Object variable not set"));
    dwell = QStringLiteral("Time per Channel: ") + QString::number(item->MCS_iDwellTime) + item->MCS_sDwellUnits;
    chan = QStringLiteral("Channels per Sweep: ") + QString::number(item->MCS_lChannels);
    const bool running = item->MCS_lSweepsRemaining > 0 && item->DataValid() && item->MCS_lSweepsRemaining < item->MCS_lSweeps;
    sweeps = SweepsCaption(running, item->MCS_lSweepsRemaining, item->MCS_lSweeps);
    peak = PeakCaption(item->MCS_lPeakPreset <= 0, item->MCS_lPeakPreset);
}

// Time per channel comes from the calibration for the current fast MCS mode and the item's dwell
// index. Here any nonzero remaining count, negative too, counts as running when the data is valid.
// Only a peak preset of exactly 0 is disabled.
void FastMcsCaptions(AFMain& w, QString& dwell, QString& chan, QString& sweeps, QString& peak) {
    const auto item = CurrentItemOrRaise(w);
    if (!item) throw AppError(91, QStringLiteral("AFMain"), QStringLiteral("Object variable not set"));
    const double ns = McsParams::GetFastMCSCal(w.fastMCSmode, item->FMCS_iDwellIndex);
    dwell = QStringLiteral("Time per Channel: ") + MGlobals::FormatTime(static_cast<float>(ns), 2);
    chan = QStringLiteral("Channels per Sweep: ") + QString::number(item->FMCS_iRange);
    sweeps = SweepsCaption(item->FMCS_lSweepsRemaining != 0 && item->DataValid(), item->FMCS_lSweepsRemaining, item->FMCS_lSweeps);
    peak = PeakCaption(item->FMCS_lPeakPreset == 0, item->FMCS_lPeakPreset);
}

void Mca3McsCaptions(AFMain& w, QString& dwell, QString& chan, QString& sweeps, QString& peak) {
    const auto item = CurrentItemOrRaise(w);
    if (!item) throw AppError(91, QStringLiteral("AFMain"), QStringLiteral("Object variable not set"));
    // The dwell index is scaled by 25 before formatting; for example, index 4 formats the value
    // 100.
    dwell = QStringLiteral("Time per Channel: ") + MGlobals::FormatTime(25.0f * static_cast<float>(item->MCA3MCS_lDwellIndex), 2);
    chan = QStringLiteral("Channels per Sweep: ") + QString::number(item->MCA3MCS_iRange);
    sweeps = SweepsCaption(item->MCA3MCS_lSweepsRemaining != 0 && item->DataValid(), item->MCA3MCS_lSweepsRemaining,
                           item->MCA3MCS_lSweeps);
    peak = PeakCaption(item->MCA3MCS_lPeakPreset == 0, item->MCA3MCS_lPeakPreset);
}

// The group's nodes show what the dialog set as soon as it is set, as a build of the group
// shows the item: a mode whose refresh keeps the captions of its build (a map) or has none of
// them would go on showing the old values until the tree is built again.
void ShowWhatWasSet(AFMain& w, void (*captions)(AFMain&, QString&, QString&, QString&, QString&)) {
    // The captions are built first, so a throw from the caption function leaves the tree
    // unchanged. Only nodes that exist and whose text differs are rewritten, and a single change
    // notice goes out only when at least one changed.
    QString text[4];
    captions(w, text[0], text[1], text[2], text[3]);
    HardwareTreeModel& tree = w.HardwareTree();
    const char* keys[4] = {"MCS_DWELL", "MCS_CHAN", "MCS_SWEEPS", "MCS_PEAK"};
    bool changed = false;
    for (int i = 0; i < 4; ++i)
        if (HardwareNode* node = tree.Find(QLatin1String(keys[i])); node && node->Text != text[i]) {
            node->Text = text[i];
            changed = true;
        }
    if (changed) tree.NotifyChanged();
}

// The running sweeps form of a Fast MCS item, as the refresh shows it.
QString FastMcsRefreshSweeps(AFMain& w) {
    // This differs from FastMcsCaptions in that it also requires the sweep preset to be on for
    // mode 2 or 3. Otherwise it falls back to the total: "Sweeps: N", or "Continuous" when the
    // total is 0.
    const auto item = CurrentItemOrRaise(w);
    if (!item) throw AppError(91, QStringLiteral("AFMain"), QStringLiteral("Object variable not set"));
    // Only the P7887 (2) and P7888 (3) have a sweep preset.
    const bool presetOn = (w.fastMCSmode == 2 && MP7887::SweepPresetEnabled()) ||
                          (w.fastMCSmode == 3 && MP7888::SweepPresetEnabled());
    if (item->FMCS_lSweepsRemaining != 0 && item->DataValid() && presetOn) {
        // When counting with the preset on, a negative remaining count is shown as continuous, not
        // as a number.
        if (item->FMCS_lSweepsRemaining < 0) return QStringLiteral("Sweeps: Continuous");
        return SweepsCaption(true, item->FMCS_lSweepsRemaining, item->FMCS_lSweeps);
    }
    return SweepsCaption(false, 0, item->FMCS_lSweeps);
}

} // namespace HwTree

// The captions are computed before any node is added. If the current item is missing, the error is
// thrown with no part of the MCS group in the tree.
void AFMain::AddMCSNodes() {
    Log(QStringLiteral("AFMain.AddMCSNodes: ..."));
    QString dwell, chan, sweeps, peak;
    McsCaptions(*this, dwell, chan, sweeps, peak);
    AddMCSGroup(HardwareTree(), dwell, chan, sweeps, peak, true);
    Log(QStringLiteral("AFMain.AddMCSNodes: OK"));
}

// The same MCS group is built from the fast MCS fields, without the options node.
void AFMain::AddFastMCSNodes() {
    Log(QStringLiteral("AFMain.AddFastMCSNodes: ..."));
    QString dwell, chan, sweeps, peak;
    FastMcsCaptions(*this, dwell, chan, sweeps, peak);
    AddMCSGroup(HardwareTree(), dwell, chan, sweeps, peak, false);
    Log(QStringLiteral("AFMain.AddFastMCSNodes: OK"));
}

// The same MCS group is built from the MCA3 fields, also without the options node.
void AFMain::AddMCA3MCSNodes() {
    Log(QStringLiteral("AFMain.AddMCA3MCSNodes: ..."));
    QString dwell, chan, sweeps, peak;
    Mca3McsCaptions(*this, dwell, chan, sweeps, peak);
    AddMCSGroup(HardwareTree(), dwell, chan, sweeps, peak, false);
    Log(QStringLiteral("AFMain.AddMCA3MCSNodes: OK"));
}
