#pragma once
// The microscope scan data set (.evq): the compound file a mapping run writes while it
// measures, one decay per map point, with the sample photo and the map arrays, and the only
// store of the scan: the microscope document reads prompts, decays and maps back from the open
// file. This class holds the open-file state the runs, the document and the compression share,
// and the operations that create, write, open, read and close the file.
//
// A new file is built under its temporary name beside the target ("<target>.data") and put in
// place when it is closed (FileInPlace); a scan abandoned before it measured anything discards
// it instead, so a scan that fails or is abandoned never destroys the file that was at the path
// before.
#include "CfbBatch.h"
#include "MicroScanKind.h"
#include "VbArray.h"
#include <QHash>
#include <QString>
#include <QVariant>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Storage;
namespace Cfb { class File; }

namespace MicroScan {

// The most map points a scan has.
constexpr qint32 kMaxPoints = 65536;

// The map arrays (element n - 1 belongs to point n), indexed from 0.
struct Maps {
    VbArray<float> Lifetime, Peak, Intensity, IntensityDivTime, Rsquare;
    VbArray<qint16> X, Y, Z;
    // Every array from 0 to upper, zeros.
    static Maps Dimensioned(qint32 upper);
    void Clear();
};

// The fast-MCS values of the main window a fast MCS scan file carries.
struct FastMcsValues {
    qint32 DwellIndex = 0;
    QString DwellUnits;
    qint32 Range = 0;
    qint32 SweepsPreset = 0;
    qint32 PeakPreset = 0;
};

// The scan parameters (from the wizard before a run, from the file after a load).
struct Parameters {
    bool PromptReqd = false;                // fMicroScanPromptReqd
    qint32 RTPresetPrompt = 0;              // iMicroScanRTPresetPrompt
    qint32 PeakPresetPrompt = 0;            // lMicroScanPeakPresetPrompt
    qint32 PeakPresetDecay = 0;             // lMicroScanPeakPresetDecay
    qint32 ScanMono = 0;                    // eMicroScanScanMono
    float RTPresetDecay = 0;                // iMicroScanRTPresetDecay, s
    qint16 DecayWavelength = 0;             // iMicroScanDecayWavelength, nm
};

// What the window knows when a run creates the file.
struct Creation {
    Kind Measured = Kind::Tcspc;            // what measures the scan
    QString UserName;                       // Author (when empty)
    float TCal = 0;                         // ns per channel as the mode gives it
    // Position values in their own width (Integer, Single, the motor box's value); -1 as an
    // Integer for a device function that is not registered.
    QVariant ExMopolPos = QVariant::fromValue<qint16>(-1), Em1MopolPos = QVariant::fromValue<qint16>(-1),
             Em2MopolPos = QVariant::fromValue<qint16>(-1), ExMonoPos = QVariant::fromValue<qint16>(-1);
    // Focus positions of mounts 1 to 3, each written only when present.
    std::array<std::optional<qint16>, 3> FocusPos{};
    FastMcsValues FastMcs;                  // a fast MCS scan's, read from the settings just before
    QString PhotoName, PhotoComment;        // the item of the tree node PHOTO
    double Objective = 0;                   // the objective's magnification the run measured with
};

// The camera values of the Picture storage.
struct Camera {
    double CameraScale = 0, Objective = 0, ScalingFactor = 0, CameraWidth = 0, CameraHeight = 0, CalibObjective = 0;
};

// Everything the loader reads back from an open file.
struct Loaded {
    Parameters Params;
    std::optional<qint32> DwellIndex, Range, SweepsPreset, PeakPresetFastMcs;   // each when present
    std::optional<QString> DwellUnits;
    // NbOfDecays (the last decay held when it was missing), at most the last decay held.
    qint32 Points = 0;
    // A scan cut short: the points its NbOfDecays claims, past the last decay it holds (without
    // NbOfDecays, the points its position maps place, when they reach past it); 0 when it holds
    // the last point it claims.
    qint32 Planned = 0;
    // The points up to Points whose decay the file lacks: they are read as empty.
    std::vector<qint32> MissingPoints;
    // The file held no maps: Intensity, Peak and IntensityDivTime were worked out from the
    // decays (a point without one holds 0), Lifetime and Rsquare hold -1.
    bool MapsFromDecays = false;
    // NbOfDecays was missing: Points is the last decay the file holds. The file is not written
    // (a compressed copy never holds one; a scan without its maps either may not say how many
    // points it planned).
    bool CountMissing = false;
    // The file says where each of its points lies (its Xs and Ys maps hold every point); without
    // them the positions in Map are zeros, which no map may be drawn from.
    bool PositionsSaved = true;
    std::optional<double> FirstDecayPinhole;    // Decays/1/MicroscopePinhole when present
    std::optional<double> GlobalPinhole;        // DecayInfo/GlobalMicroscopePinhole when present
    qint16 PromptX = 0, PromptY = 0, PromptZ = 0;
    float PromptRealTime = 0;
    Camera Cam;
    VbArray<quint8> Picture;
    Maps Map;                               // 0 to max(points, stored bounds), capped
    std::optional<float> ResolutionFactor, PinholeCalibration;
    std::vector<qint32> FilledPoints;
};

// A diameter read from a file is taken only when it is a real, positive size below 10,000.
bool PinholeUsable(double diameter);


} // namespace MicroScan

class MicroScanFile {
public:
    MicroScanFile();
    ~MicroScanFile();
    MicroScanFile(const MicroScanFile&) = delete;
    MicroScanFile& operator=(const MicroScanFile&) = delete;

    // ---- Open-file state.
    QString sMicroScanFilename;              // kept when the file is closed
    MicroScan::Parameters Params;
    VbArray<quint8> abMicroScanPicture;
    bool IsOpen() const { return static_cast<bool>(stgMicroScanRoot); }
    // The path the open file is being written at (the temporary name while a new file is open).
    QString OpenPath() const { return m_openPath; }
    std::shared_ptr<Storage> stgMicroScanRoot, stgMicroScanPrompts, stgMicroScanDecays, stgMicroScanPromptInfo,
        stgMicroScanDecayInfo, stgMicroScanPicture;
    // The pinhole diameter the file records (setting DiameterPinhole, read when the file is
    // created or opened: reading the settings at every point would cost more than the point).
    void RefreshPinhole();
    // The points filled from a neighbour since the file was created or opened.
    const std::vector<qint32>& FilledPoints() const { return m_filled; }

    // ---- Writer (the runs).
    // Each save below is one unit on disk: a writer that dies loses at most the save it was in.
    // Saves that belong together (a point saved, then filled or scaled) are made one unit by
    // holding this while they run; units nest, and only the outermost one writes.
    Cfb::Batch WriteUnit() const;
    // Creates the file (under its temporary name) and leaves it open. Errors show the box and
    // leave nothing open (the half-made file is removed, the target untouched): False.
    bool MicroScan_CreateFile(const QString& path, const MicroScan::Creation& c);
    // realTime: the Single of the RT stream; empty leaves the stream empty (another mode).
    // True when the prompt is in the file, which then says so (Information/PromptMode 1; a new
    // file says 0 until its prompt is saved). A prompt that cannot be written whole is logged
    // and named in one warning box with the reason, and answers False.
    bool MicroScan_SavePromptData(const VbArray<float>& curve, qint16 n, qint16 x, qint16 y, qint16 z,
                                  std::optional<float> realTime);
    // True when the point is in the file. A point that cannot be written whole (a stream that
    // cannot be made, a full disk) is logged and named in one warning box with the reason (in the
    // user's words: "the disk is full"), and answers False: the file keeps the points saved
    // before it. With `failure` the reason goes
    // there instead of a box (a caller that saves many points says it once).
    // Without saveMaps, point n's own values (lifetime, peak, intensity, rate) go into the maps
    // already in the file with the decay, so the file's maps hold every point it keeps.
    bool MicroScan_SaveDecayData(const VbArray<float>& curve, qint32 n, std::optional<float> realTime,
                                 const MicroScan::Maps& maps, bool saveMaps, QString* failure = nullptr);
    // The maps and the number of decays; False (logged with the reason) when the file could not
    // take them: it then refuses every later write and its close finds it damaged.
    bool MicroScan_SaveGlobalDataOnly(const MicroScan::Maps& maps, qint32 points);
    // Room in the file, taken before another writer fills the disk with decays, for the last
    // writes of a scan: the maps of `maps`' size with up to `filled` points filled from a
    // neighbour, and the count of decays (each write puts its new copy in free sectors before
    // it lets the old ones go). False (logged) when the disk has not even that room.
    bool MicroScan_ReserveRoom(const MicroScan::Maps& maps, qint32 filled);
    // Gives the room back to the file, where the next writes take it; True when none was held.
    bool MicroScan_ReleaseRoom();
    // Information/NbOfDecays alone: the points a scan plans once its first point is saved, the
    // points it keeps at its end, so that a scan cut short between the two says so when opened.
    // False as MicroScan_SaveGlobalDataOnly.
    bool MicroScan_SaveCount(qint32 points);
    // The DecayInfo streams alone, as MicroScan_SaveDecayData writes them with its save-maps
    // flag: a run that writes the maps every so many points writes them once more at its end.
    // False as MicroScan_SaveGlobalDataOnly.
    bool MicroScan_SaveMaps(const MicroScan::Maps& maps);
    // Fills decay n from decay n - 1 (the whole part of 95 % of each channel, no random term,
    // so a file fills the same way every time) and lists n among the filled points.
    void CopyDecayDataFromPrevious(qint32 n);
    void MicroScan_ScaleDecayData(qint32 n, float factor);

    // ---- Reader.
    // Opens sMicroScanFilename for a scan of the given kind; False (after its box) on refusal
    // (a file another kind wrote), or False without a box on error. A scan this user may read
    // but not write, or one marked read-only (no one has write permission, which even a user
    // whom the system lets write anything respects), opens for reading only.
    bool MicroScan_OpenFile(MicroScan::Kind kind);
    // The open file takes no writes (opened for reading only): every writer refuses, and the
    // first refusal since the open says so in a box.
    bool IsReadOnly() const { return m_readOnly; }
    // Why the last open failed with an error, in the system's words (the file's engine or the
    // reader); empty after an open that succeeded or refused the file with its own box.
    const QString& OpenFailure() const { return m_openFailure; }
    // The same in the user's words ("it is cut short", "it is damaged", "it is not a microscope
    // scan file" ...), for a box that names the file; empty when OpenFailure is.
    const QString& OpenFailureWords() const { return m_openFailureWords; }
    // Releases the open storages; False when no file was open. A new file then goes to its
    // place through FileInPlace: flushed and closed (both checked), read back as a microscope
    // scan and renamed over its target. One that cannot take the name (its close reported a fault
    // other than a point or prompt the run was told was not saved, it lacks maps or a count it
    // claims, it does not read back whole, or the rename fails) leaves the target as it was and
    // is kept beside it under "X (kept N).evq", which sMicroScanFilename then holds; one box
    // says so and names the command that opens it. LastCloseRefused answers True when it was
    // kept for what it is rather than for a failed rename, until the next close or discard.
    // Given `untold`, that box's text goes there instead (empty when the file took its name), for
    // a caller that tells it in a box of its own.
    bool MicroScan_CloseFile(QString* untold = nullptr);
    bool LastCloseRefused() const { return m_closeRefused; }
    // A new file let go, still under its temporary name, so that another writer (the hub TDC
    // card's converter) can open it: the path it lies at, or empty when no new file is open (then
    // nothing is let go). MicroScan_ResumeFile opens it again as the new file it was, so its close
    // puts it in place and its discard deletes it; False (the file stays let go, under its
    // temporary name) when it cannot be opened. Until then the file at sMicroScanFilename stays
    // as it was.
    QString MicroScan_SuspendFile();
    bool MicroScan_ResumeFile(MicroScan::Kind kind);
    const QString& SuspendedPath() const { return m_suspendedPath; }
    // A scan that measured nothing: its new file is closed and deleted, and the file at
    // sMicroScanFilename stays as it was. A file that is not a new one closes as
    // MicroScan_CloseFile does.
    void MicroScan_DiscardFile();
    // Information/TCal of the open file: the ns per channel its curves were stored with (a
    // copy compressed in time has wider channels than the instrument's); empty when missing,
    // unreadable or not a time.
    std::optional<float> ReadTCal() const;
    // Data of Prompts/<n> or Decays/<n>; empty when missing or unreadable.
    VbArray<float> MicroScan_ReadData(qint32 n, bool fromPrompts);
    // The RT Single of Prompts/<n> or Decays/<n>; empty when missing.
    std::optional<float> ReadRealTime(qint32 n, bool fromPrompts);
    // The loader's reading of an open file. A missing required stream raises AppError; a
    // missing NbOfDecays is counted from the decays held. The file is never written.
    MicroScan::Loaded ReadBack(MicroScan::Kind kind);

private:
    void ReleaseStorages();
    // True (after the box, or into `failure` when given) when the open file is read-only:
    // `what` names what was not saved.
    bool RefusedAsReadOnly(const QString& what, QString* failure = nullptr);
    void AbandonCreation(const QString& made);
    void WriteDecayInfo(const MicroScan::Maps& maps);
    void WriteMapPoint(const MicroScan::Maps& maps, qint32 n);
    // The number of the last decay the open file holds, up to claimed (0 when none); with
    // `missing`, the numbers below it that hold no decay.
    qint32 LastDecay(qint32 claimed, std::vector<qint32>* missing);

    QString m_openPath;                     // where the open file lives now
    QString m_target;                       // a new file's final path; empty once renamed
    QString m_suspendedPath, m_suspendedTarget;   // a new file let go for another writer
    bool m_suspendLostWrites = false;       // letting it go reported a fault: it lacks its last writes
    std::shared_ptr<Cfb::File> m_file;
    std::vector<qint32> m_filled;
    // The index bounds of each map stream of DecayInfo, read from the stream at the first point
    // after the maps were written whole (and its length found to hold them): a point then writes
    // its values without reading the streams back. Forgotten whenever the maps are written whole,
    // a point fails to reach the disk, or the file is let go.
    QHash<QString, std::pair<qint32, qint32>> m_mapBounds;
    std::optional<double> m_pinhole;
    QString m_openFailure;
    QString m_openFailureWords;
    bool m_closeRefused = false;
    // Since the file was made or opened: a write of what the file claims (its maps, its count)
    // failed, so it claims what it may not hold; or a decay or prompt the writer was told was not
    // saved was dropped whole, which the file does not claim. A fault at the close keeps the file
    // aside after the first, and after a fault of the close's own.
    bool m_claimsUnwritten = false;
    bool m_saveDropped = false;
    bool m_readOnly = false;
    bool m_readOnlyTold = false;            // the box about it was shown since the open
    double Pinhole();
};
