/*
 * Holds the window's open microscope scan. MicroScan_LoadFile lets the previous scan go and reads
 * the file's parameters, maps, prompt position, camera figures and picture.
 * MicroScan_BuildTreeSetMode then rebuilds the measurement tree of root, photos, prompts, decays
 * and maps. After that, tree clicks draw a curve read from the open File or open a photo, map or
 * scan window. The library's signals, wired once per library by Listen, add picked decays and
 * camera photos. m_decaysListed ties the build, the run items and the clicks together: only while
 * it is set is a listed decay read from the file.
 */
#include "MicroScanDocument.h"
#include "AppError.h"
#include "AppPaths.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "FCompressMicroscopeFile.h"
#include "FInProgress.h"
#include "FileCurveItem.h"
#include "FileRefusal.h"
#include "TimeCalibrationPanel.h"
#include "IGraph.h"
#include "MDebug.h"
#include "MFile.h"
#include "MGlobals.h"
#include "MGlobalsSettings.h"
#include "ModeRow.h"
#include "McsRun.h"
#include "MeasurementTree.h"
#include "MeasurementTreeState.h"
#include "MicroScanCompression.h"
#include "ModeWindow.h"
#include "Oculith.h"
#include "OculithMap2DView.h"
#include "OculithMapPixel.h"
#include "OculithPointSelection.h"
#include "Prompt.h"
#include "Storage.h"
#include "Tool.h"
#include "Vb.h"
#include "VersionInfo.h"
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QObject>
#include <algorithm>
#include <limits>
#include <utility>

using MDebug::Log;

namespace {

// The microscope section holds the pinhole diameter this file records, and the mapping mode and
// pinhole that the map views read back.
const QString kDocScope = QStringLiteral("Settings\\Microscope");
// The counts axis of a graph with nothing drawn, as the graph starts.
constexpr double kDocEmptyGraphCounts = 1000.0;

// What an opened scan was measured with, kept for the mapping that shows it: the program's
// record of the file's values, which the user did not change (logged only when the settings
// cannot keep it).
void SetScopeRecord(const QString& key, const QString& text) {
    // The guard is made before the save and lasts until the function returns, so it spans the
    // write.
    const MGlobals::ProgramSettingWrite record;
    MGlobals::SaveSetting(VersionInfo::Title(), kDocScope, key, text);
}

// Index i of the result is index i of the array when that lies within its bounds, else 0, and a
// negative count gives an empty vector. Example: count 4 over an array 1..3 gives 0, a(1), a(2),
// a(3).
std::vector<float> DocFloats(const VbArray<float>& a, qint32 count) {
    std::vector<float> v(static_cast<size_t>(std::max(0, count)), 0.0f);
    for (qint32 i = 0; i < count; ++i)
        if (a.IsDimensioned() && a.Count() > 0 && i >= a.LBound() && i <= a.UBound()) v[i] = a(i);
    return v;
}
// The same copy for the positions, with 0 wherever the array has no entry.
std::vector<qint16> DocInts(const VbArray<qint16>& a, qint32 count) {
    std::vector<qint16> v(static_cast<size_t>(std::max(0, count)), 0);
    for (qint32 i = 0; i < count; ++i)
        if (a.IsDimensioned() && a.Count() > 0 && i >= a.LBound() && i <= a.UBound()) v[i] = a(i);
    return v;
}

// The first largest value of a curve and its index.
void DocPeak(const VbArray<float>& curve, qint32& index, float& value) {
    // An undimensioned or empty curve answers 0 at 0. Otherwise strict > keeps the first of equal
    // maxima, so 3, 7, 7, 2 from index 1 gives index 2, value 7.
    index = 0;
    value = 0;
    if (!curve.IsDimensioned() || curve.Count() == 0) return;
    index = curve.LBound();
    value = curve(index);
    for (qint32 i = curve.LBound() + 1; i <= curve.UBound(); ++i)
        if (curve(i) > value) {
            value = curve(i);
            index = i;
        }
}

bool DocIsCurveKey(const QString& key) {
    // The folder keys share the curve keys' prefixes, so they are ruled out first: DECAY12 and
    // PROMPT1 count, DECAYS does not.
    if (key == QLatin1String("DECAYS") || key == QLatin1String("PROMPTS")) return false;
    return key.startsWith(QLatin1String("DECAY")) || key.startsWith(QLatin1String("PROMPT"));
}

} // namespace

MicroScanDocument::MicroScanDocument(ModeWindow& context, Surroundings surroundings)
    : m_c(context), m_s(std::move(surroundings)) {}

MicroScanDocument::~MicroScanDocument() = default;

// No row without the callback, or when the callback returns none; ScanKind and FillFastMcs read
// the row through here.
const ModeRow* MicroScanDocument::Row() const { return m_s.CurrentRow ? m_s.CurrentRow() : nullptr; }

// No row, or a row without a scan file, gives no kind. MicroScan_LoadFile refuses that, and the
// map captions come out empty.
std::optional<MicroScan::Kind> MicroScanDocument::ScanKind() const {
    const ModeRow* row = Row();
    return row ? row->ScanFile : std::nullopt;
}

// An empty kind compares unequal, so having no scan kind means not a fast MCS map.
bool MicroScanDocument::FastMcsMap() const { return ScanKind() == MicroScan::Kind::FastMcs; }
Oculith* MicroScanDocument::Library() const { return m_s.Library ? m_s.Library() : nullptr; }

void MicroScanDocument::Status1(const QString& text) { m_c.SetStatusText(text, false, QString()); }
void MicroScanDocument::Yield() { m_c.Yield(); }

void MicroScanDocument::Listen(Oculith& library) {
    // Connecting the same library twice would run each handler twice per signal, so a repeat call
    // returns. Each connection takes the library's own object as its context, so Qt drops it when
    // that object is destroyed.
    if (m_listening == &library) return;
    m_listening = &library;
    // A map pick becomes a decay item and a saved camera picture a photo item; the OK and the
    // Cancel of a position selection both end the selection the same way.
    QObject::connect(&library.mdgs(), &OculithMapPixel::NotifyClients, &library.mdgs(),
                     [this](qint32 x, qint32 y) { NotifyClients(x, y); });
    QObject::connect(&library.sp2(), &OculithPointSelection::SavePictureToEVQ, &library.sp2(),
                     [this](const QString& name, const QString& file) { AddPhotoItem(name, file); });
    QObject::connect(&library.sp2(), &OculithPointSelection::SelectPositionOK, &library.sp2(),
                     [this](qint16, qint16) { SelectPositionDone(); });
    QObject::connect(&library.sp2(), &OculithPointSelection::SelectPositionCancel, &library.sp2(),
                     [this] { SelectPositionDone(); });
}

// Indexes 0 to 2 are the lifetime, intensity and intensity-per-time maps. The third is per second
// for TCSPC and per sweep for fast MCS. Any other index, or no scan kind, gives an empty caption.
QString MicroScanDocument::MicroScan_MapCaption(qint32 index) const {
    const std::optional<MicroScan::Kind> kind = ScanKind();
    if (!kind) return {};
    switch (index) {
    case 0: return QStringLiteral("Lifetime (ns)");
    case 1: return QStringLiteral("Intensity (cts)");
    case 2: return *kind == MicroScan::Kind::Tcspc ? QStringLiteral("Intensity (cts/s)") : QStringLiteral("Intensity (cts/sweep)");
    default: return {};
    }
}

void MicroScanDocument::SaveFastMCSSettingsToReg() {
    // The opened map's own settings, as the program's record (see SetScopeRecord).
    const MGlobals::ProgramSettingWrite record;
    // All five values are written under Settings\FastMCS, whether or not the loaded file held each
    // one; those it lacked are saved as they stood before.
    const QString section = QStringLiteral("Settings\\FastMCS");
    McsRun::SaveSetting(section, QStringLiteral("DwellIndex"), FastMcs.DwellIndex);
    McsRun::SaveSetting(section, QStringLiteral("DwellUnits"), FastMcs.DwellUnits);
    McsRun::SaveSetting(section, QStringLiteral("Range"), FastMcs.Range);
    McsRun::SaveSetting(section, QStringLiteral("Sweeps"), FastMcs.SweepsPreset);
    McsRun::SaveSetting(section, QStringLiteral("PeakPreset"), FastMcs.PeakPreset);
}

// ---- Loading

void MicroScanDocument::MicroScan_LoadFile(const QString& path) {
    QString file = path;
    // An empty path asks the user for an .evq file that must exist; a given path is used as it is.
    if (file.isEmpty()) {
        Ui::FileRequest req;
        req.Title = QStringLiteral("Choose MicroScan file to open");
        req.Filter = QStringLiteral("EVQ Files (*.evq)|*.evq");
        req.Flags = Ui::FileMustExist | Ui::HideReadOnly;
        const std::optional<QString> chosen = Ui::Prompt::Current().OpenFile(req);
        // A cancelled Open changes nothing: the scan shown stays open, drawn and in its windows.
        if (!chosen || chosen->isEmpty()) return;
        file = *chosen;
    }

    // The scan shown before is let go, and its map windows with it: a pick on them would name a
    // point that no scan holds.
    if (Oculith* lib = Library()) lib->CloseMaps();
    if (objMap2D) objMap2D->Close();
    // The maps, point count and picture are emptied and the old file closed before the new one is
    // tried, so a failed open leaves nothing of the old scan behind.
    Map = MicroScan::Maps::Dimensioned(0);
    lMicroScanPoints = 0;
    File.abMicroScanPicture = VbArray<quint8>();
    // The old file is closed only when a name was held. The new name is kept from here on, unless
    // the read-back below fails.
    if (!File.sMicroScanFilename.isEmpty()) File.MicroScan_CloseFile();
    File.sMicroScanFilename = file;
    if (m_s.ZoomFull) m_s.ZoomFull(-1);
    Log(QStringLiteral("AFMain.MicroScan_LoadFile: opening file, ") + file);
    // The box names the file and says what is wrong with it in the user's words (`why`; none
    // when the file was refused with a box of its own); the engine's words and numbers are logged.
    const auto cannotOpen = [&](const QString& why) {
        // The scan shown before was let go: none of it stays drawn over the empty mapping.
        ClearShownScan();
        if (!why.isEmpty())
            Ui::Prompt::Current().MsgBox(QStringLiteral("The microscope scan ") + file + QStringLiteral(" cannot be opened: ") + why +
                                             QStringLiteral("."),
                                         Ui::Exclamation, QStringLiteral("Open MicroScan File"));
        if (m_s.InitMicroscopeScanning) m_s.InitMicroscopeScanning();
    };
    // The kind is checked only after the old scan is gone, so a mode without scans still loses the
    // scan shown; cannotOpen then sets the microscope scanning up again.
    const std::optional<MicroScan::Kind> kind = ScanKind();
    if (!kind) {
        Log(QStringLiteral("AFMain.MicroScan_LoadFile: the present mode keeps no scan file"), MDebug::Warning);
        cannotOpen(QStringLiteral("this measurement keeps no microscope scans"));
        return;
    }
    // An open that fails gives its reason in the user's words for the box.
    if (!File.MicroScan_OpenFile(*kind)) {
        cannotOpen(File.OpenFailureWords());
        return;
    }

    MicroScan::Loaded r;
    try {
        Log(QStringLiteral("AFMain.MicroScan_LoadFile: loading prompt info, ") + file);
        // ReadBack throws AppError for a damaged file; everything it reads lands in r, and nothing
        // is copied out of r until it has returned.
        r = File.ReadBack(*kind);
    } catch (const AppError& e) {
        // A damaged scan: nothing of it is shown, and the file is let go.
        Log(QStringLiteral("AFMain.MicroScan_LoadFile: ") + file + QStringLiteral(" cannot be read, ") + QString::number(e.Number) + QStringLiteral(", ") +
                e.Description,
            MDebug::Warning);
        File.MicroScan_CloseFile();
        // The name is cleared along with the close, so no later step finds the damaged file's
        // name.
        File.sMicroScanFilename.clear();
        cannotOpen(FileRefusal::Words(FileRefusal::Classify(e, file), QStringLiteral("a microscope scan file")));
        return;
    }
    File.Params = r.Params;
    // Only a fast MCS map copies the file's card settings, each one only when present, and then
    // records all five as the program's own.
    if (FastMcsMap()) {
        if (r.DwellIndex) FastMcs.DwellIndex = *r.DwellIndex;
        if (r.DwellUnits) FastMcs.DwellUnits = *r.DwellUnits;
        if (r.Range) FastMcs.Range = *r.Range;
        if (r.SweepsPreset) {
            FastMcs.SweepsPreset = *r.SweepsPreset;
            Log(QStringLiteral("AFMain.MicroScan_LoadFile:loadingprompt, sweeps=") + QString::number(*r.SweepsPreset));
        }
        if (r.PeakPresetFastMcs) FastMcs.PeakPreset = *r.PeakPresetFastMcs;
        SaveFastMCSSettingsToReg();
    }

    Log(QStringLiteral("AFMain.MicroScan_LoadFile: loading decay info, ") + file);
    lMicroScanPoints = r.Points;
    // The status text from before the load is kept and restored once the tree is built, replacing
    // the progress texts.
    const QString panel = m_s.Panel1Text ? m_s.Panel1Text() : QString();
    // The pinhole of the scan, when it is a size a pinhole can have.
    if (r.Points > 0 && File.stgMicroScanDecays && File.stgMicroScanDecays->OpenStorage(QStringLiteral("1")))
        SetScopeRecord(QStringLiteral("DiameterPinhole"), r.FirstDecayPinhole && MicroScan::PinholeUsable(*r.FirstDecayPinhole)
                                                             ? Vb::CStr(*r.FirstDecayPinhole)
                                                             : QStringLiteral("1"));
    Yield();
    // The prompt position and its real time come from the file only when its parameters require a
    // prompt; otherwise the position is 0, 0, 0.
    if (File.Params.PromptReqd) {
        Status1(QStringLiteral("Loading prompt...please wait "));
        Yield();
        iPromptX = r.PromptX;
        iPromptY = r.PromptY;
        iPromptZ = r.PromptZ;
        rPromptRealTime = r.PromptRealTime;
        Status1(QStringLiteral("Prompt loaded "));
    } else {
        iPromptX = iPromptY = iPromptZ = 0;
    }
    Status1(QStringLiteral("Loading parameters "));
    Yield();
    // The camera figures are kept as floats for the 2D map request.
    rCameraScale = static_cast<float>(r.Cam.CameraScale);
    rObjective = static_cast<float>(r.Cam.Objective);
    rScalingFactor = static_cast<float>(r.Cam.ScalingFactor);
    rCameraWidth = static_cast<float>(r.Cam.CameraWidth);
    rCameraHeight = static_cast<float>(r.Cam.CameraHeight);
    rCalibObjective = static_cast<float>(r.Cam.CalibObjective);
    Status1(QStringLiteral("Loading image "));
    Yield();
    File.abMicroScanPicture = r.Picture;
    // The photo path is cleared first, so without a library, or when the library cannot give a
    // path, there is no photo file to show. When only the write fails, the path stays set. The
    // picture bytes are kept either way.
    sMicroScanPhotoFile.clear();
    if (Oculith* lib = Library()) {
        try {
            sMicroScanPhotoFile = lib->TempPhotoPath();
            const VbArray<quint8>& b = File.abMicroScanPicture;
            lib->WritePhotoFile(sMicroScanPhotoFile,
                                QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.Count())));
        } catch (const OculithError& e) {
            Log(QStringLiteral("AFMain.MicroScan_LoadFile: the photo could not be written, ") + e.Text(), MDebug::Warning);
        }
    }
    Status1(QStringLiteral("Loading data "));
    Yield();
    // The maps come from the file only when it holds points. Maps the file lacked are then worked
    // out from its decays, which overwrites the lifetimes.
    if (r.Points > 0) Map = r.Map;
    else Map = MicroScan::Maps::Dimensioned(0);
    if (r.MapsFromDecays && r.Points > 0) LifetimesFromDecays(r.Points);
    // Defaults of 1 and 0.03 stand when the file lacks a resolution factor or a pinhole
    // calibration.
    rResolutionFactor = r.ResolutionFactor.value_or(1.0f);
    rPinholeCalibration = r.PinholeCalibration.value_or(0.03f);
    // Written after the first decay's pinhole, a usable global pinhole replaces it in the record
    // that the 2D map reads.
    if (r.GlobalPinhole && MicroScan::PinholeUsable(*r.GlobalPinhole))
        SetScopeRecord(QStringLiteral("DiameterPinhole"), Vb::CStr(*r.GlobalPinhole));
    Status1(QStringLiteral("Building tree"));
    Yield();
    // placed tells the tree whether the points can be shown on maps or must be listed one by one.
    MicroScan_BuildTreeSetMode(lMicroScanPoints, iPromptX, iPromptY, iPromptZ, r.PositionsSaved);
    Status1(panel);
    // What the user should know of the scan just opened, in one box that names the file: a scan
    // shorter than it says, points without their decay, maps worked out from the decays, points
    // whose positions were not saved. One account of the points: those planned (when the file
    // says), those it holds decays for, and those it lacks.
    QStringList said;
    const QString scan = QStringLiteral("The scan in ") + file;
    // Example: 8 points with points 3 and 5 missing hold 6 decays.
    const qint32 held = r.Points - static_cast<qint32>(r.MissingPoints.size());
    const auto decays = [](qint32 n) { return QString::number(n) + (n == 1 ? QStringLiteral(" decay") : QStringLiteral(" decays")); };
    const auto named = [](const std::vector<qint32>& points) {
        // At most ten point numbers are named: 13 missing points read as the first ten followed by
        // "and 3 more".
        constexpr size_t shown = 10;
        QStringList list;
        for (size_t i = 0; i < std::min(shown, points.size()); ++i) list << QString::number(points[i]);
        QString text = (points.size() == 1 ? QStringLiteral("point ") : QStringLiteral("points ")) + list.join(QStringLiteral(", "));
        if (points.size() > shown) text += QStringLiteral(" and ") + QString::number(points.size() - shown) + QStringLiteral(" more");
        return text;
    };
    // This chain adds at most one sentence: nothing held, fewer than planned, no planned count and
    // no saved positions, or gaps only.
    if (held == 0) {
        // Nothing of the scan to show: say so, with the points it claims when it says.
        said << scan + QStringLiteral(" holds no decay") +
                    (r.Planned > 0 ? QStringLiteral(" of the ") + QString::number(r.Planned) + QStringLiteral(" points planned")
                                   : QString()) +
                    QLatin1Char('.');
    } else if (r.Planned > 0) {
        // The file claims more points than it holds decays (its count, or without one its
        // positions): it is shown with those it holds.
        QString text = scan + QStringLiteral(" was cut short: it holds ") + decays(held) + QStringLiteral(" of the ") +
                       QString::number(r.Planned) + QStringLiteral(" points planned");
        if (!r.MissingPoints.empty()) {
            // after is the first point past those the file holds. Example: 8 points of 10 planned,
            // with point 3 missing, reads "holds 7 decays of the 10 points planned, none for point
            // 3 (shown empty) nor for points 9 to 10". With 9 planned it ends "nor for point 9".
            const qint32 after = r.Points + 1;
            text += QStringLiteral(", none for ") + named(r.MissingPoints) + QStringLiteral(" (shown empty) nor for ") +
                    (after == r.Planned ? QStringLiteral("point ") + QString::number(after)
                                        : QStringLiteral("points ") + QString::number(after) + QStringLiteral(" to ") +
                                              QString::number(r.Planned));
        }
        said << text + QLatin1Char('.');
    } else if (r.CountMissing && !r.PositionsSaved) {
        // Neither its count nor its maps say how many points the scan planned.
        said << scan + QStringLiteral(" holds ") + decays(held) + QStringLiteral(" of points 1 to ") + QString::number(r.Points) +
                    (r.MissingPoints.empty() ? QString()
                                             : QStringLiteral(", none for ") + named(r.MissingPoints) + QStringLiteral(" (shown empty)")) +
                    QStringLiteral(", and does not say how many points were planned: it may have been cut short.");
    } else if (!r.MissingPoints.empty()) {
        said << scan + QStringLiteral(" holds no decay for ") + named(r.MissingPoints) + QStringLiteral(" of its ") +
                    QString::number(r.Points) + QStringLiteral(", shown empty.");
    }
    if (r.Points > 0) {
        // When a sentence about the points came first, the maps are referred to as "Its maps";
        // otherwise this sentence names the file.
        const QString its = said.isEmpty() ? QStringLiteral("The maps of the scan in ") + file : QStringLiteral("Its maps");
        if (!r.PositionsSaved)
            // Without its positions every point would be drawn on one spot: its decays are listed
            // in the tree instead.
            said << (r.MapsFromDecays ? its + QStringLiteral(" were not saved, nor where its points lie")
                                      : (said.isEmpty() ? QStringLiteral("Where the points of the scan in ") + file +
                                                              QStringLiteral(" lie")
                                                        : QStringLiteral("Where its points lie")) +
                                            QStringLiteral(" was not saved")) +
                        QStringLiteral(": no map of them is drawn, and its decays are listed under Decays.");
        else if (r.MapsFromDecays)
            said << its + QStringLiteral(" were not saved: they are worked out from its decays.");
    }
    // When nothing was said there is no box and no log. Otherwise the sentences are joined with
    // spaces into one logged warning and one information box.
    if (!said.isEmpty()) {
        const QString text = said.join(QLatin1Char(' '));
        Log(QStringLiteral("AFMain.MicroScan_LoadFile: ") + text, MDebug::Warning);
        Ui::Prompt::Current().MsgBox(text, Ui::Information, QStringLiteral("Open MicroScan File"));
    }
}

void MicroScanDocument::LifetimesFromDecays(qint32 points) {
    Oculith* lib = Library();
    // Without a library, or without a positive channel width, the lifetimes stay as read, since a
    // channel figure could not become a time.
    const float tcal = File.ReadTCal().value_or(0.0f);
    if (!lib || tcal <= 0.0f) return;
    // The lifetime the runs give a point: the library's default method, with the scan's prompt
    // when it has one, in channels times the scan's channel width.
    std::vector<float> prompt;
    // The prompt is the file's first prompt, read only when the parameters require one; an empty
    // prompt makes the library fit without one.
    const VbArray<float> p = File.Params.PromptReqd ? File.MicroScan_ReadData(1, true) : VbArray<float>();
    if (p.IsDimensioned())
        for (qint32 ch = std::max(1, p.LBound()); ch <= p.UBound(); ++ch) prompt.push_back(p(ch));
    // Map index k holds point k + 1, and the loop stops at the point count or at the lifetime
    // map's end, whichever comes first. Channel 0, when an array has one, is left out of both
    // curves.
    for (qint32 k = 0; k < points && k <= Map.Lifetime.UBound(); ++k) {
        const VbArray<float> d = File.MicroScan_ReadData(k + 1, false);
        if (!d.IsDimensioned() || d.Count() == 0) continue;
        std::vector<float> decay;
        for (qint32 ch = std::max(1, d.LBound()); ch <= d.UBound(); ++ch) decay.push_back(d(ch));
        try {
            // A result of 40 channels with a width of 0.05 stores 2. A point whose decay is empty,
            // or whose fit throws, keeps the lifetime it was read with.
            Map.Lifetime(k) = static_cast<float>(lib->LifetimeDefault(prompt, decay, !prompt.empty()) * tcal);
        } catch (const OculithError& e) {
            Log(QStringLiteral("AFMain.MicroScan_LoadFile: no lifetime for point ") + QString::number(k + 1) + QStringLiteral(", ") +
                    e.Text(),
                MDebug::Warning);
        }
    }
}

// ---- The tree

qint32 MicroScanDocument::AddNode(qint32 parent, const QString& key, const QString& text, const QString& image) {
    MeasurementTree* tree = m_c.Tree().TreeModel;
    // Without a tree the answer is handle 0, which callers treat as no node; parent 0 adds a node
    // last at the top level.
    if (!tree) return 0;
    return parent ? tree->Add(parent, MeasurementTree::Child, key, text, image)
                  : tree->Add(0, MeasurementTree::Last, key, text, image);
}

void MicroScanDocument::FillFastMcs(CTreeItem& item, bool sweepsToCome) const {
    // The microscope's fast MCS point and map.
    const ModeRow* row = Row();
    // Only a microscope mode counting with the fast card gets these fields. sweepsToCome also sets
    // the remaining sweeps to the whole preset, for items a run has yet to fill.
    if (!row || row->Scope == ModeRow::Microscope::None || row->Counter != ModeRow::McsCounter::FastCard) return;
    item.FMCS_iDwellIndex = static_cast<qint16>(FastMcs.DwellIndex);
    item.FMCS_iRange = static_cast<qint16>(FastMcs.Range);
    item.FMCS_lPeakPreset = FastMcs.PeakPreset;
    item.FMCS_lSweeps = FastMcs.SweepsPreset;
    if (sweepsToCome) item.FMCS_lSweepsRemaining = FastMcs.SweepsPreset;
}

std::shared_ptr<CTreeItem> MicroScanDocument::NewCurveItem(bool prompt) const {
    auto item = NewFileCurveItem(prompt);
    // On top of the file-curve limits, these items take no QTM or text import.
    item->SetCanImportQTM(false);
    item->SetCanImportText(false);
    return item;
}

void MicroScanDocument::MicroScan_BuildTreeSetMode(qint32 points, qint16 promptX, qint16 promptY, qint16 promptZ, bool placed) {
    MeasurementTreeState& s = m_c.Tree();
    MeasurementTree* tree = s.TreeModel;
    Log(QStringLiteral("AFMain.MicroScan_BuildTreeSetMode: ..."));
    // Any map window is closed first, because the maps it shows belong to the tree being replaced.
    if (Oculith* lib = Library()) lib->CloseMaps();
    if (objMap2D) objMap2D->Close();

    const QString panel = m_s.Panel1Text ? m_s.Panel1Text() : QString();
    Status1(QStringLiteral("Clearing plots..."));
    ClearShownScan();
    // The scan's curves are shown with the calibration its file stores.
    rFileTCal = File.IsOpen() && ScanKind() == MicroScan::Kind::Tcspc ? File.ReadTCal().value_or(0.0f) : 0.0f;
    if (rFileTCal > 0.0f)
        ShowTCalPanel(m_c, rFileTCal);
    // Until a point is picked the graph spans the scan's own channels, as its decays are drawn
    // (a copy compressed in time has fewer than the card): the information bar's range is then
    // the scan's, not the card's.
    if (IGraph* g = m_c.Graph(); g && File.IsOpen()) {
        // Point 1's decay sets the range, or its prompt when the decay is empty; a curve whose
        // upper bound is 1 or less leaves the axis as it was.
        VbArray<float> first = File.MicroScan_ReadData(1, false);
        if (!first.IsDimensioned() || first.Count() == 0) first = File.MicroScan_ReadData(1, true);
        if (first.IsDimensioned() && first.UBound() > 1) {
            g->XAxis().SetRange(1.0, first.UBound());
            m_c.UpdateInfoBar();
        }
    }
    // The old ROOT is removed from the item store before the new ROOT is added, so the later key
    // lookups find only the new tree.
    if (tree && s.TreeItemStore && tree->HandleByKey(QStringLiteral("ROOT"))) s.TreeItemStore->RemoveItem("ROOT", true);
    // The item a run measured into went with the tree: nothing is current until one is clicked
    // (a later Open or zoom would otherwise look for it).
    s.hCurrentItem = 0;
    Status1(QStringLiteral("Adding new plots..."));
    // Three plots are added and then the Active plot; they are made even without a tree, which
    // ends the build here.
    if (IGraph* g = m_c.Graph())
        for (int i = 0; i < 3; ++i) g->AddPlot();
    if (m_s.AddActivePlot) m_s.AddActivePlot();
    if (!tree) return;

    Status1(QStringLiteral("Adding root node..."));
    const qint32 root = AddNode(0, QStringLiteral("ROOT"),
                                ScanKind() == MicroScan::Kind::Tcspc ? QStringLiteral("Microscope TCSPC") : QStringLiteral("Microscope FAST MCS"),
                                QStringLiteral("PLOT"));
    tree->SetBold(root, true);
    // Each folder node carries a NoData item, named only when a name is given, with the fast MCS
    // fields but no remaining sweeps.
    const auto folder = [&](const QString& name) {
        auto item = std::make_shared<CTreeItem>();
        item->SetItemType(TreeItemType::NoData);
        if (!name.isEmpty()) item->SetItemName(name);
        FillFastMcs(*item, false);
        return item;
    };
    const auto store = [&](qint32 h, const std::shared_ptr<CTreeItem>& item) {
        if (s.TreeItemStore && h) s.TreeItemStore->SetItemData(h, item);
    };
    store(root, folder(QString()));
    Status1(QStringLiteral("Adding photos..."));
    // The tree is disabled while the photo nodes go in, and enabled again once the Photo node's
    // item is stored.
    m_c.SetMeasurementTreeEnabled(false);
    const qint32 photos = AddNode(root, QStringLiteral("PHOTOS"), QStringLiteral("Photos"), QStringLiteral("FOLDER_CLOSED"));
    auto photosItem = folder(QStringLiteral("Photos node"));
    photosItem->SetCanComment(false);
    photosItem->SetCanRename(false);
    store(photos, photosItem);
    tree->SetExpanded(photos, true);
    tree->SetSelected(0);
    const qint32 photo = AddNode(photos, QStringLiteral("PHOTO"), QStringLiteral("Photo"), QStringLiteral("PHOTO"));
    auto photoItem = folder(QStringLiteral("Photo"));
    photoItem->SetCanComment(true);
    photoItem->SetCanRename(true);
    store(photo, photoItem);
    m_c.SetMeasurementTreeEnabled(true);

    qint32 prompts = 0;
    if (File.Params.PromptReqd) {
        Status1(QStringLiteral("Adding prompt..."));
        prompts = AddNode(root, QStringLiteral("PROMPTS"), QStringLiteral("Prompts"), QStringLiteral("FOLDER_CLOSED"));
        store(prompts, folder(QString()));
        if (FastMcsMap())
            Log(QStringLiteral("AFMain.MicroScan_BuildTreeSetMode: adding prompt, sweeps= ") + QString::number(FastMcs.SweepsPreset));
        // There is one node per element of the prompts storage, keyed PROMPTn with plot index n,
        // and each is labelled with the single prompt position read from the file.
        const qint32 count = File.stgMicroScanPrompts ? File.stgMicroScanPrompts->Elements().Count() : 0;
        for (qint32 n = 1; n <= count; ++n) {
            const QString text = QStringLiteral("Prompt  x=") + QString::number(promptX) + QStringLiteral(" y=") + QString::number(promptY);
            const qint32 h = AddNode(prompts, QStringLiteral("PROMPT") + QString::number(n), text, QStringLiteral("TICK"));
            auto item = NewCurveItem(true);
            item->SetItemName(text);
            item->SetPlotIndex(static_cast<qint16>(n));
            item->SetDataValid(true);
            item->SetMicroscopeX(promptX);
            item->SetMicroscopeY(promptY);
            item->SetMicroscopeZ(promptZ);
            item->SetRealTime(rPromptRealTime);
            if (rFileTCal > 0.0f) item->SetTCal(rFileTCal);
            FillFastMcs(*item, false);
            store(h, item);
        }
    }
    const qint32 decays = AddNode(root, QStringLiteral("DECAYS"), QStringLiteral("Decays"), QStringLiteral("FOLDER_CLOSED"));
    store(decays, folder(QString()));
    // Decays are listed only for a scan that has points but no saved positions. With positions,
    // points are reached through the maps, and picked decays join the folder later.
    m_decaysListed = points > 0 && !placed;
    if (m_decaysListed) {
        // A scan whose positions were not saved has no map to pick its points on: each decay is
        // listed, and read from the file when it is clicked.
        Status1(QStringLiteral("Adding decays..."));
        for (qint32 n = 1; n <= points; ++n) {
            const QString text = QStringLiteral("Decay ") + QString::number(n);
            const qint32 h = AddNode(decays, QStringLiteral("DECAY") + QString::number(n), text, QStringLiteral("TICK"));
            auto item = NewCurveItem(false);
            item->SetItemName(text);
            // The plot index is a 16-bit field, so points past 32767 all share the last index.
            item->SetPlotIndex(static_cast<qint16>(std::min<qint32>(n, std::numeric_limits<qint16>::max())));
            if (rFileTCal > 0.0f) item->SetTCal(rFileTCal);
            FillFastMcs(*item, false);
            store(h, item);
        }
        tree->SetExpanded(root, true);
        tree->SetExpanded(decays, true);
    }
    // The maps folder, with its 2D and 3D nodes, appears only when the points have positions to
    // draw them at.
    if (points > 0 && placed) {
        Status1(QStringLiteral("Adding maps..."));
        const qint32 maps = AddNode(root, QStringLiteral("MAPS"), QStringLiteral("maps"), QStringLiteral("FOLDER_CLOSED"));
        store(maps, folder(QString()));
        tree->SetExpanded(root, true);
        if (prompts) tree->SetExpanded(prompts, true);
        store(AddNode(maps, QStringLiteral("2DMAPS"), QStringLiteral("2D map"), QStringLiteral("MAP2D")), folder(QString()));
        store(AddNode(maps, QStringLiteral("3DMAPS"), QStringLiteral("3D map"), QStringLiteral("MAP3D")), folder(QString()));
    }
    tree->SetSelected(photos);
    Status1(panel);
    // The scan shown is its open file, which a run (or Open) left complete: Save writes its
    // copy, compressed as the user chooses. Without that, nothing in the window would reach it.
    if (Tool* save = m_c.FindTool(QStringLiteral("Save"))) {
        // Save is enabled only while the file is open, so a scan that failed or was closed leaves
        // it off.
        save->SetEnabled(File.IsOpen());
        m_c.RefreshTools();
    }
    Log(QStringLiteral("AFMain.MicroScan_BuildTreeSetMode: OK"));
}

qint32 MicroScanDocument::AddCurveItem(const QString& folderKey, const QString& folderText, const QString& key, const QString& text,
                                       bool prompt, qint32 plotIndex) {
    // A run's curves hold what it measured: none is read from a file listed before.
    m_decaysListed = false;
    MeasurementTreeState& s = m_c.Tree();
    MeasurementTree* tree = s.TreeModel;
    if (!tree) return 0;
    // The folder is found by key, or made under ROOT and expanded when absent; without a ROOT no
    // item is added and 0 is returned.
    qint32 folder = tree->HandleByKey(folderKey);
    if (!folder) {
        const qint32 root = tree->HandleByKey(QStringLiteral("ROOT"));
        if (!root) return 0;
        folder = AddNode(root, folderKey, folderText, QStringLiteral("FOLDER_CLOSED"));
        tree->SetExpanded(folder, true);
    }
    const qint32 h = AddNode(folder, key, text, QStringLiteral("CROSS"));
    auto item = NewCurveItem(prompt);
    item->SetItemName(text);
    item->SetPlotIndex(static_cast<qint16>(plotIndex));
    // A run's new item has every sweep still to come, so its remaining sweeps start at the preset.
    FillFastMcs(*item, true);
    if (s.TreeItemStore) s.TreeItemStore->SetItemData(h, item);
    return h;
}

qint32 MicroScanDocument::MicroScan_AddPromptItem(qint16 n, qint16 x, qint16 y) {
    // Prompt n goes under Prompts as PROMPTn with plot index n, labelled with its position.
    return AddCurveItem(QStringLiteral("PROMPTS"), QStringLiteral("Prompts"), QStringLiteral("PROMPT") + QString::number(n),
                        QStringLiteral("Prompt  x=") + QString::number(x) + QStringLiteral(" y=") + QString::number(y), true, n);
}

qint32 MicroScanDocument::MicroScan_AddDecayItem(qint32 n, qint16 x, qint16 y) {
    // Decay n goes under Decays as DECAYn with plot index n, and its label carries its position,
    // unlike the Decay n entries a build lists.
    return AddCurveItem(QStringLiteral("DECAYS"), QStringLiteral("Decays"), QStringLiteral("DECAY") + QString::number(n),
                        QStringLiteral("Decay  x=") + QString::number(x) + QStringLiteral(" y=") + QString::number(y), false, n);
}

// ---- Item views

void MicroScanDocument::ClearShownScan() {
    // Without the callback only the Active plot is cleared; the RT and PEAK panels are emptied
    // either way.
    if (m_s.ClearAllPlots) m_s.ClearAllPlots();
    else m_c.ClearActivePlot();
    m_c.SetInfoPanel(QStringLiteral("RT"), QString());
    m_c.SetInfoPanel(QStringLiteral("PEAK"), QString());
    // The counts axis goes back to the empty graph's scale, not the last decay's.
    if (IGraph* g = m_c.Graph()) g->YAxis().SetRange(g->YAxis().Log() ? 1.0 : 0.0, kDocEmptyGraphCounts);
}

void MicroScanDocument::DrawCurve(const VbArray<float>& curve, int plot, const QString& rtText) {
    IGraph* g = m_c.Graph();
    // An empty curve draws nothing, yet the peak panel still shows 0 at channel 0 and the RT text
    // still goes in.
    if (g && curve.Count() > 0) {
        const std::vector<double> y(curve.Values().begin(), curve.Values().end());
        // The curve goes to its own plot only when that index exists, and to the Active plot
        // whenever there is one.
        if (plot >= 1 && plot <= g->PlotCount()) g->Plot(plot).PlotYValues(y, 1.0, 1.0);
        if (g->HasPlot(QStringLiteral("Active"))) g->Plot(QStringLiteral("Active")).PlotYValues(y, 1.0, 1.0);
        // The curve in its own channels (a copy compressed in time has fewer than the card).
        g->XAxis().SetRange(1.0, curve.UBound());
    }
    qint32 peakAt = 0;
    float peak = 0;
    DocPeak(curve, peakAt, peak);
    McsRun::ShowPeakAndCursor(m_c, peakAt, peak);
    // The information bar follows the axis the curve was drawn on (its zoom width in its own
    // channels and time per channel) before the curve's own elapsed time goes in.
    m_c.UpdateInfoBar();
    m_c.SetInfoPanel(QStringLiteral("RT"), rtText);
    if (g) {
        // Scaling comes after the panels, followed by FixYLog when given, and the graph becomes
        // visible again after the click hid it.
        g->YAxis().AutoScaleNow();
        if (m_s.FixYLog) m_s.FixYLog();
        g->XAxis().SetCaption(QStringLiteral("Channels"));
        g->SetVisible(true);
    }
}

void MicroScanDocument::HandleMicroScanClick(qint32 hItem, bool rightButton) {
    MeasurementTreeState& s = m_c.Tree();
    if (rightButton) {
        Log(QStringLiteral("AFMain.tvMain_ItemClick: calling TreeItemRightClick..."));
        if (m_s.TreeItemRightClick) m_s.TreeItemRightClick(hItem);
        Log(QStringLiteral("AFMain.tvMain_ItemClick: ...TreeItemRightClick call complete"));
        return;
    }
    Log(QStringLiteral("AFMain.tvMain_ItemClick: left click"));
    // A left click makes any node current, folders included, before its kind is known.
    s.hCurrentItem = hItem;
    MeasurementTree* tree = s.TreeModel;
    const QString key = tree && tree->Exists(hItem) ? tree->Key(hItem) : QString();
    const std::shared_ptr<CTreeItem> item = s.TreeItemStore && tree && tree->Exists(hItem) ? s.TreeItemStore->ItemData(hItem) : nullptr;
    // A ROOT click clears the Active plot and sets the flag for skipping the tree popup.
    if (key == QLatin1String("ROOT")) {
        m_c.ClearActivePlot();
        s.fSkipTreePopup = true;
    }
    // A window node runs its handler through a member pointer, with the node's item, which may be
    // null; a curve key needs an item.
    if (const NodeClick open = WindowNodeClick(key)) {
        (this->*open)(item);
    } else if (DocIsCurveKey(key) && item) {
        // The graph is hidden while the curve is read, and DrawCurve shows it again.
        if (IGraph* g = m_c.Graph()) g->SetVisible(false);
        const qint32 i = item->PlotIndex();
        VbArray<float> curve;
        if (key.startsWith(QLatin1String("PROMPT"))) {
            // A prompt is always read from the file by its plot index, and a fast MCS map takes
            // the prompt's real time from the file as well.
            curve = File.MicroScan_ReadData(i, true);
            if (FastMcsMap()) item->SetRealTime(File.ReadRealTime(i, true).value_or(0.0f));
        } else {
            // A decay's own data is the default, and a picked decay carries the curve read at its
            // pick.
            curve = item->Data();
            // A decay listed for a scan without positions is read from the file at its click.
            if (m_decaysListed && File.IsOpen()) {
                bool number = false;
                // The point number follows DECAY, so DECAY12 gives 12. It must lie between 1 and
                // the point count, or the item's own data is drawn instead.
                const qint32 n = key.mid(5).toInt(&number);
                if (number && n >= 1 && n <= lMicroScanPoints) {
                    curve = File.MicroScan_ReadData(n, false);
                    item->SetRealTime(File.ReadRealTime(n, false).value_or(0.0f));
                }
            }
        }
        QString rt;
        // TCSPC shows seconds, with one decimal above 0.5 s and three below (0.25 reads "0.250s
        // elapsed"); fast MCS shows the sweep count.
        if (ScanKind() == MicroScan::Kind::Tcspc)
            rt = Vb::Format(item->RealTime(), item->RealTime() > 0.5f ? QStringLiteral("0.0") : QStringLiteral("0.000")) +
                 QStringLiteral("s elapsed  ");
        else
            rt = Vb::CStr(item->RealTime()) + QStringLiteral(" sweeps elapsed  ");
        DrawCurve(curve, i, rt);
    }
    Log(QStringLiteral("AFMain.tvMain_ItemClick: left click complete"));
}

// The nodes whose click opens a window, each with what it opens: the item view runs it, and the
// tree's keys ask it before they run a click. The node stays the tree's current item once its
// window is open, so the arrows go on from where the user was; a click on it again, or Return,
// opens the window again.
MicroScanDocument::NodeClick MicroScanDocument::WindowNodeClick(const QString& key) {
    // Keys match exactly; any other key gives null and so opens no window.
    static const std::pair<const char*, NodeClick> nodes[] = {
        {"PHOTO", &MicroScanDocument::ShowPhotoNode},
        {"MicroscopeScan", &MicroScanDocument::StartScanNode},
        {"MicroscopeMCSScan", &MicroScanDocument::McsScanNode},
        {"2DMAPS", &MicroScanDocument::ShowMap2DNode},
        {"3DMAPS", &MicroScanDocument::ShowMaps3DNode},
    };
    for (const auto& [node, open] : nodes)
        if (key == QLatin1String(node)) return open;
    return nullptr;
}

bool MicroScanDocument::ClickOpensWindow(qint32 hItem) const {
    const MeasurementTree* tree = m_c.Tree().TreeModel;
    // A handle no longer in the tree looks up an empty key and so opens nothing.
    return WindowNodeClick(tree && tree->Exists(hItem) ? tree->Key(hItem) : QString()) != nullptr;
}

void MicroScanDocument::ShowPhotoNode(const std::shared_ptr<CTreeItem>& item) {
    Oculith* lib = Library();
    // The photo opens with a marker at the item's microscope position; without a library or an
    // item, nothing happens.
    if (lib && item) lib->ShowPhotoWithMarker(sMicroScanPhotoFile, item->MicroscopeX(), item->MicroscopeY());
}

void MicroScanDocument::StartScanNode(const std::shared_ptr<CTreeItem>&) {
    // A missing setting reads 0. Mode 0 starts the plain scan, and 2 and 3 start the sequential
    // triggered decays with the mode passed on; any other value is logged and does nothing.
    const double mapping = Vb::Val(MGlobals::GetSetting(VersionInfo::Title(), kDocScope, QStringLiteral("MappingMode"), 0));
    Log(QStringLiteral("AFMain.tvMain_ItemClick:MicroScan, mapping mode is ") + Vb::CStr(mapping));
    if (mapping == 0) {
        if (m_s.StartMicroscopeScanning) m_s.StartMicroscopeScanning();
    } else if (mapping == 2 || mapping == 3) {
        if (m_s.StartMicroscopeScanningSequentialTriggeredDecays)
            m_s.StartMicroscopeScanningSequentialTriggeredDecays(static_cast<qint32>(mapping));
    } else {
        Log(QStringLiteral("AFMain.tvMain_ItemClick:MicroScan, mapping mode unknown, is ") + Vb::CStr(mapping), MDebug::Warning);
    }
}

void MicroScanDocument::McsScanNode(const std::shared_ptr<CTreeItem>&) {
    Ui::Prompt::Current().MsgBox(QStringLiteral("start MCS scan - not available yet"));
}

void MicroScanDocument::ShowMap2DNode(const std::shared_ptr<CTreeItem>&) {
    Oculith* lib = Library();
    // The captions are refreshed on each open, because they follow the current scan kind.
    for (qint32 i = 0; i < 3; ++i) sMapCaption[i] = MicroScan_MapCaption(i);
    // The 2D view is made once and reused by later clicks.
    if (!objMap2D && lib) objMap2D = lib->NewMap2DView();
    if (objMap2D) {
        OculithMap2DRequest r;
        r.Caption = QStringLiteral("2D map");
        r.PhotoFile = sMicroScanPhotoFile;
        const qint32 n = lMicroScanPoints;
        // Each point takes its lifetime, intensity and intensity per time, with 0 where a map is
        // shorter than the point count.
        const std::vector<float> life = DocFloats(Map.Lifetime, n), inten = DocFloats(Map.Intensity, n),
                                 per = DocFloats(Map.IntensityDivTime, n);
        for (qint32 p = 0; p < n; ++p) r.Points.push_back({life[p], inten[p], per[p]});
        r.Captions = QStringList(sMapCaption.begin(), sMapCaption.end());
        r.X = DocInts(Map.X, n);
        r.Y = DocInts(Map.Y, n);
        // The pinhole size is the resolution factor times the recorded diameter, or times 0.1 when
        // none was recorded; a factor of 2 with a diameter of 0.5 gives 1.
        r.PinholeSize = static_cast<float>(
            rResolutionFactor * Vb::Val(MGlobals::GetSetting(VersionInfo::Title(), kDocScope, QStringLiteral("DiameterPinhole"), 0.1)));
        r.Count = n;
        r.CameraScale = rCameraScale;
        r.ScalingFactor = rScalingFactor;
        r.CameraWidth = Vb::CInt(rCameraWidth);
        r.CameraHeight = Vb::CInt(rCameraHeight);
        r.Objective = rObjective;
        r.CalibObjective = rCalibObjective;
        r.PinholeCalibration = rPinholeCalibration;
        objMap2D->SetMode(1);
        objMap2D->Show(r);
    }
    // The window is sent behind even when no view could be made.
    if (m_s.SendWindowBehind) m_s.SendWindowBehind();
}

void MicroScanDocument::ShowMaps3DNode(const std::shared_ptr<CTreeItem>&) {
    Oculith* lib = Library();
    for (qint32 i = 0; i < 3; ++i) sMapCaption[i] = MicroScan_MapCaption(i);
    if (lib) {
        lib->SetMapCaptions(QStringList(sMapCaption.begin(), sMapCaption.end()));
        const qint32 n = lMicroScanPoints;
        // The captions are handed over even for an empty scan, but zero points draws nothing.
        if (n != 0) {
            const std::vector<float> per = DocFloats(Map.IntensityDivTime, n);
            lib->Show3DMaps(DocFloats(Map.Lifetime, n), DocFloats(Map.Intensity, n), per, per, DocInts(Map.X, n),
                            DocInts(Map.Y, n), n);
        }
    }
}

void MicroScanDocument::NotifyClients(qint32 dataX, qint32) {
    MeasurementTreeState& s = m_c.Tree();
    MeasurementTree* tree = s.TreeModel;
    if (!tree) return;
    const QString key = QStringLiteral("DECAY") + QString::number(dataX);
    // A point already in the tree is left as it is and is not drawn again.
    if (tree->HandleByKey(key)) return;
    // A pick can only name a point of the map.
    if (dataX < 1 || dataX > lMicroScanPoints) {
        Log(QStringLiteral("AFMain.mdgs_NotifyClients: no map point ") + QString::number(dataX), MDebug::Warning);
        return;
    }
    const qint32 decays = tree->HandleByKey(QStringLiteral("DECAYS"));
    if (!decays) return;
    // The graph is hidden while the curve is read and the node added, and DrawCurve shows it
    // again.
    IGraph* g = m_c.Graph();
    if (g) g->SetVisible(false);
    const VbArray<float> curve = File.MicroScan_ReadData(dataX, false);
    // Point n's position is entry n - 1 of the maps; a point past their end shows 0.
    const qint16 x = dataX - 1 <= Map.X.UBound() ? Map.X(dataX - 1) : qint16(0);
    const qint16 y = dataX - 1 <= Map.Y.UBound() ? Map.Y(dataX - 1) : qint16(0);
    const QString text = QStringLiteral("Decay  x=") + QString::number(x) + QStringLiteral(" y=") + QString::number(y);
    const qint32 h = tree->Add(decays, MeasurementTree::Child, key, text, QStringLiteral("TICK"));
    // The picked decay gets a plot of its own, and its item records that plot, so a later click
    // draws it where it was drawn first.
    int plot = lNextPlotIndex;
    // Without a graph the plot index comes from the running counter, which moves on to the next
    // index either way.
    if (g) plot = g->AddPlot().Index();
    auto item = NewCurveItem(false);
    item->SetItemName(text);
    item->SetPlotIndex(static_cast<qint16>(plot));
    item->SetDataValid(true);
    if (curve.Count() > 0) item->SetData(curve);
    item->SetMicroscopeX(static_cast<qint16>(dataX));
    item->SetRealTime(File.ReadRealTime(dataX, false).value_or(0.0f));
    if (rFileTCal > 0.0f) item->SetTCal(rFileTCal);
    FillFastMcs(*item, false);
    if (s.TreeItemStore) s.TreeItemStore->SetItemData(h, item);
    tree->SetExpanded(decays, true);
    lNextPlotIndex = plot + 1;
    // Here TCSPC always shows three decimals of seconds, and fast MCS shows the sweep count.
    const QString rt = ScanKind() == MicroScan::Kind::Tcspc
                           ? Vb::Format(item->RealTime(), QStringLiteral("0.000")) + QStringLiteral("s elapsed  ")
                           : Vb::CStr(item->RealTime()) + QStringLiteral(" sweeps elapsed");
    DrawCurve(curve, plot, rt);
}

void MicroScanDocument::SelectPositionDone() {
    // Both the OK and the Cancel of a selection land here: the library stops selecting, the trees
    // and the toolbar come back, and ROOT is selected.
    if (m_listening) m_listening->sp2().SetSelecting(false);
    m_c.SetMeasurementTreeEnabled(true);
    m_c.SetHardwareTreeEnabled(true);
    m_c.SetToolBarEnabled(true);
    MeasurementTree* tree = m_c.Tree().TreeModel;
    if (tree)
        if (const qint32 root = tree->HandleByKey(QStringLiteral("ROOT"))) tree->SetSelected(root);
}

// ---- Photos

void MicroScanDocument::AddPhotoItem(const QString& photoName, const QString& photoFile) {
    MeasurementTreeState& s = m_c.Tree();
    MeasurementTree* tree = s.TreeModel;
    if (!tree) return;
    const qint32 photos = tree->HandleByKey(QStringLiteral("PHOTOS"));
    if (!photos) {
        Log(QStringLiteral("AFMain.AddPhotoItem: no photo folder in the tree for ") + photoName, MDebug::Warning);
        return;
    }
    // Only children keyed Photo-, in any letter case, count toward kMaxPhotos.
    qint32 taken = 0;
    for (qint32 h = tree->FirstChild(photos); h; h = tree->NextSibling(h))
        if (tree->Key(h).startsWith(QLatin1String("Photo-"), Qt::CaseInsensitive)) ++taken;
    if (taken >= kMaxPhotos) {
        Ui::Prompt::Current().MsgBox(QStringLiteral("Maximum number of items reached, no more photos can be added."),
                                     Ui::Information, QStringLiteral("Add New"));
        return;
    }
    // The first free number is taken, so with Photo-1 and Photo-3 in the tree the new photo is
    // Photo-2.
    qint32 i = 1;
    while (tree->HandleByKey(QStringLiteral("Photo-") + QString::number(i))) ++i;
    Log(QStringLiteral("AFMain.AddPhotoItem: tvMain.ItemIndex = 0 for Photo-") + QString::number(i));
    Log(QStringLiteral("AFMain.AddPhotoItem: adding tree node"), MDebug::Information);
    const qint32 h = tree->Add(photos, MeasurementTree::Child, QStringLiteral("Photo-") + QString::number(i), photoName,
                               QStringLiteral("PHOTO"));
    Log(QStringLiteral("AFMain.AddPhotoItem: added node ") + QString::number(h), MDebug::Information);
    Log(QStringLiteral("AFMain.AddPhotoItem: creating object"), MDebug::Information);
    auto item = std::make_shared<CTreeItem>();
    item->SetItemType(TreeItemType::NoData);
    item->SetCanComment(true);
    item->SetCanRename(true);
    item->SetItemName(photoName);
    item->SetMicroPhotoFile(photoFile);
    FillFastMcs(*item, true);   // nothing is measured into a photo: every sweep is still to come
    const QString cal = QStringLiteral("Settings\\Microscope\\Calibration");
    // The photo's microscope position is the pinhole offset from the calibration settings, or 0
    // when unset.
    item->SetMicroscopeX(Vb::CInt(Vb::Val(MGlobals::GetSetting(VersionInfo::Title(), cal, QStringLiteral("XPinholeOffset"), 0))));
    item->SetMicroscopeY(Vb::CInt(Vb::Val(MGlobals::GetSetting(VersionInfo::Title(), cal, QStringLiteral("YPinholeOffset"), 0))));
    Log(QStringLiteral("AFMain.AddPhotoItem: adding new photo index ") + QString::number(i), MDebug::Information);
    if (s.TreeItemStore) s.TreeItemStore->SetItemData(h, item);
    tree->SetSelected(photos);
    // ROOT's tag is kept as a number that goes up by one per photo, so a tag of 4 becomes 5.
    if (const qint32 root = tree->HandleByKey(QStringLiteral("ROOT")))
        tree->SetTag(root, QString::number(Vb::Val(tree->Tag(root)) + 1));
    tree->SetExpanded(photos, true);
}

void MicroScanDocument::KillAllPhotoFiles() {
    MeasurementTreeState& s = m_c.Tree();
    MeasurementTree* tree = s.TreeModel;
    if (!tree || !s.TreeItemStore) return;
    // The program's own photo folder, where the microscope's camera keeps the photos it takes.
    const QString folder = QDir(AppPaths::PhotoFolder()).canonicalPath();
    // Photo numbers from 0 up to the tree's node count are tried by key, and a number with no node
    // is skipped.
    for (qint32 i = 0; i <= tree->Count(); ++i) {
        const qint32 h = tree->HandleByKey(QStringLiteral("Photo-") + QString::number(i));
        if (!h) continue;
        const std::shared_ptr<CTreeItem> item = s.TreeItemStore->ItemData(h);
        if (!item || item->MicroPhotoFile().isEmpty()) continue;
        const QString file = item->MicroPhotoFile();
        // Only the program's own photo files go; a photo the user keeps elsewhere stays.
        const QString dir = QFileInfo(file).absoluteDir().canonicalPath();
        if (!folder.isEmpty() && dir == folder) {
            if (!MFile::KillUserFile(file))
                Log(QStringLiteral("AFMain.KillAllPhotoFiles: could not delete ") + file, MDebug::Warning);
        } else {
            Log(QStringLiteral("AFMain.KillAllPhotoFiles: ") + file + QStringLiteral(" is not a photo of the program, kept"));
        }
        // The item forgets its file whether it was deleted, failed to delete or was kept, so a
        // second call finds nothing to do.
        item->SetMicroPhotoFile(QString());
    }
}

// ---- Save

QString MicroScanDocument::SaveCompressedCopy() {
    // The dialog sets the two compression factors, and Cancel returns an empty string without
    // compressing.
    FCompressMicroscopeFile dialog(m_c.DialogOwner());
    Ui::Prompt::Current().ShowModal(dialog);
    if (dialog.Cancel()) return {};
    std::unique_ptr<FInProgress> progress;
    const auto tell = [&](const QString& text) {
        // The compression reports through tell. Empty text closes the progress window. Other text
        // creates the window on first use and updates its label, but only while the main window is
        // in the foreground.
        if (text.isEmpty()) {
            progress.reset();
            return;
        }
        if (!m_c.InForeground()) return;
        if (!progress) {
            progress = std::make_unique<FInProgress>(m_c.DialogOwner());
            progress->show();
        }
        progress->SetLabel(text);
        m_c.Yield();
    };
    // Any progress window still open is destroyed when this returns, because only this function's
    // local pointer holds it.
    return MicroScanCompression::MicroScan_CompressFile2(File.sMicroScanFilename, dialog.TimeCompressionFactor,
                                                         dialog.SpatialCompressionFactor, tell);
}
