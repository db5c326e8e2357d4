#include "MicroScanFile.h"
#include "MicroScanStreams.h"
#include "AppError.h"
#include "CfbFile.h"
#include "DocProperties.h"
#include "FileInPlace.h"
#include "FileRefusal.h"
#include "MDebug.h"
#include "LeftoverFile.h"
#include "MFile.h"
#include "MGlobalsSettings.h"
#include "MStorage.h"
#include "Prompt.h"
#include "Storage.h"
#include "Stream.h"
#include "TcspcDataSetFile.h"
#include "Vb.h"
#include "VersionInfo.h"
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>
#include <random>
#include <unistd.h>

using MDebug::Log;

namespace {

using namespace MicroScan;
using namespace MicroScanStreams;

const QString kMicroScanMeasurement = QStringLiteral("MicroScan1");

// Why a unit did not reach the disk, in the system's words when it gave them.
QString SaveReason(const Cfb::Status& st) {
    if (st.SysError != 0) return QString::fromLocal8Bit(std::strerror(st.SysError));
    return QString::fromStdString(st.Text);
}

// Why a write into the scan file at path was refused, in the user's words where the system gave
// a reason ("the disk is full"); the writer's own words otherwise.
QString SaveWords(const AppError& e, const QString& path) {
    return e.SysError != 0 ? FileRefusal::WriteWords(e, path, QStringLiteral("a microscope scan file")) : e.Description;
}

// Ends a unit of the file's upkeep (the maps, the number of decays, the filled row ends): its
// status is never left to the destructor. A failure is logged with its reason and answered
// False; the file then refuses every later write and its close finds it damaged, which keeps
// the earlier file and says so, so the caller need not box it again.
bool EndUpkeepUnit(Cfb::Batch& unit, const QString& who) {
    const Cfb::Status st = unit.End();
    if (!st) Log(who + QStringLiteral(": the file could not be written (") + SaveReason(st) + QStringLiteral(")"), MDebug::Warning);
    return bool(st);
}

QString MicroScanSetting(const QString& section, const QString& key, const QVariant& def) {
    return MGlobals::GetSetting(VersionInfo::Title(), section, key, def);
}
// A setting kept as a Double: its leading number with "." as the separator.
double MicroScanDouble(const QString& section, const QString& key, const QVariant& def) {
    return Vb::Val(MicroScanSetting(section, key, def));
}
// A setting kept as a Single: the text under the user's regional settings; the default when
// the text is no number.
float MicroScanSingle(const QString& section, const QString& key, float def) {
    try {
        return Vb::CSng(MicroScanSetting(section, key, def));
    } catch (const AppError&) {
        return def;
    }
}
const QString kMicroScanScope = QStringLiteral("Settings\\Microscope");
const QString kMicroScanScopeCal = QStringLiteral("Settings\\Microscope\\Calibration");
double MicroScanPinholeSetting() { return MicroScanDouble(kMicroScanScope, QStringLiteral("DiameterPinhole"), 1); }

// A child storage of the root kept open as state; raises when the root is not open.
std::shared_ptr<Storage> MicroScanChild(const std::shared_ptr<Storage>& root, const QString& name, bool create) {
    if (!root) MStorage::RaiseNotBound(MicroScanStreams::Source());
    return create ? root->CreateStorage(name) : root->OpenStorage(name);
}

} // namespace

bool MicroScanFile::MicroScan_CreateFile(const QString& path, const Creation& c) {
    if (IsOpen()) MicroScan_CloseFile();
    m_filled.clear();
    m_closeRefused = false;
    m_claimsUnwritten = m_saveDropped = false;
    m_readOnly = false;
    RefreshPinhole();
    m_suspendedPath.clear();
    m_suspendedTarget.clear();
    m_suspendLostWrites = false;
    QString temp, made;   // made: the temporary file this call created
    try {
        // The old file stays at the path until the new one is complete. A leftover of an
        // earlier scan under the temporary name goes, unless it holds measured decays: those
        // are kept beside the file.
        temp = TcspcDataSetFile::TemporaryName(path);
        stgMicroScanRoot = FileInPlace::MakeTemporary(
            path, temp, QStringLiteral(".evq"),
            LeftoverFile::Keeping{QStringLiteral("MicroScan Measurement"), LeftoverFile::OpenedBy::FileOpen}, MicroScanStreams::Source());
        m_file = stgMicroScanRoot->PlatformStorage()->File;
        made = temp;
        // The file's skeleton is one unit: a writer that dies while making it leaves it empty.
        Cfb::Batch unit = WriteUnit();
        m_openPath = temp;
        m_target = path;
        sMicroScanFilename = path;

        DocProperties props;
        props.BindToStorage(stgMicroScanRoot);
        props.SetApplication(VersionInfo::CompanyName() + QStringLiteral(" EVQ6 Decay MicroScanFile for Windows"));
        if (props.Author().isEmpty()) props.SetAuthor(c.UserName.left(259));
        props.SetLastSavedBy(props.Author());
        props.SetRevision(kMicroScanMeasurement);

        Storage& root = *stgMicroScanRoot;
        const std::shared_ptr<Storage> info = root.CreateStorage(QStringLiteral("Information"));
        stgMicroScanPrompts = root.CreateStorage(QStringLiteral("Prompts"));
        stgMicroScanDecays = root.CreateStorage(QStringLiteral("Decays"));
        stgMicroScanPromptInfo = root.CreateStorage(QStringLiteral("PromptInfo"));
        stgMicroScanDecayInfo = root.CreateStorage(QStringLiteral("DecayInfo"));
        root.CreateStorage(QStringLiteral("Fits"));
        PutString(root, QStringLiteral("Version"), QStringLiteral("version 1.0"));

        Storage& in = *info;
        PutString(in, QStringLiteral("Name"), MFile::BareName(path));
        PutString(in, QStringLiteral("Measurement"), kMicroScanMeasurement);
        PutString(in, QStringLiteral("MeasurementType"), MicroScan::TypeName(c.Measured));
        PutSingle(in, QStringLiteral("TCal"), c.TCal);
        PutValue(in, QStringLiteral("ExMopolPos"), c.ExMopolPos);
        PutValue(in, QStringLiteral("Em1MopolPos"), c.Em1MopolPos);
        PutValue(in, QStringLiteral("Em2MopolPos"), c.Em2MopolPos);
        const char* focus[3] = {"ExFocusPos", "Em1FocusPos", "Em2FocusPos"};
        for (int i = 0; i < 3; ++i)
            if (c.FocusPos[i]) PutInteger(in, QString::fromLatin1(focus[i]), *c.FocusPos[i]);
        PutLong(in, QStringLiteral("ScanMono"), Params.ScanMono);
        PutValue(in, QStringLiteral("ExMonoPos"), c.ExMonoPos);
        PutInteger(in, QStringLiteral("DecayWavelength"), Params.DecayWavelength);
        PutSingle(in, QStringLiteral("RTPreset"), Params.RTPresetDecay);
        PutLong(in, QStringLiteral("PeakPreset"), Params.PeakPresetDecay);
        // The file says it holds a prompt once it does: the prompt's save sets it (a prompt
        // declined, stopped or not saved after the decays leaves a scan without one).
        PutInteger(in, QStringLiteral("PromptMode"), 0);
        PutLong(in, QStringLiteral("PromptRTPreset"), Params.RTPresetPrompt);
        PutLong(in, QStringLiteral("PromptPeakPreset"), Params.PeakPresetPrompt);
        if (c.Measured == MicroScan::Kind::FastMcs) {
            PutLong(in, QStringLiteral("DwellIndex"), c.FastMcs.DwellIndex);
            PutString(in, QStringLiteral("DwellUnits"), c.FastMcs.DwellUnits);
            PutLong(in, QStringLiteral("Range"), c.FastMcs.Range);
            PutLong(in, QStringLiteral("SweepsPreset"), c.FastMcs.SweepsPreset);
            // The fast-MCS peak preset takes the place of the decay's.
            PutLong(in, QStringLiteral("PeakPreset"), c.FastMcs.PeakPreset);
        }

        const std::shared_ptr<Storage> picture = root.CreateStorage(QStringLiteral("Picture"));
        Storage& pic = *picture;
        PutArray(pic, QStringLiteral("BitmapBytes"), abMicroScanPicture);
        Log(QStringLiteral("MFile.MicroScan_CreateFile: Picture Bytes Added"));
        PutDouble(pic, QStringLiteral("CameraScale"), MicroScanDouble(kMicroScanScope, QStringLiteral("CameraScale"), 0));
        PutString(pic, QStringLiteral("Name"), c.PhotoName);
        PutString(pic, QStringLiteral("Comment"), c.PhotoComment);
        Log(QStringLiteral("MFile.MicroScan_CreateFile: Name and Comment added"));
        PutDouble(pic, QStringLiteral("Objective"), c.Objective);
        PutDouble(pic, QStringLiteral("ScalingFactor"), MicroScanDouble(kMicroScanScopeCal, QStringLiteral("ScalingFactor"), 0.01));
        PutDouble(pic, QStringLiteral("CameraWidth"), MicroScanDouble(kMicroScanScope, QStringLiteral("CameraWidth"), 1600));
        PutDouble(pic, QStringLiteral("CameraHeight"), MicroScanDouble(kMicroScanScope, QStringLiteral("CameraHeight"), 1200));
        PutDouble(pic, QStringLiteral("CalibObjective"), MicroScanDouble(kMicroScanScopeCal, QStringLiteral("CalObjective"), 10));
        // The skeleton reaches the disk only now: a write that fails here fails the creation.
        if (const Cfb::Status st = unit.End(); !st) MStorage::RaisePlatformError(st, MicroScanStreams::Source());
        return true;
    } catch (const AppError& e) {
        // The number and the engine's words go to the log.
        Ui::Prompt::Current().MsgBox(FileRefusal::CreationRefusedText(e, path, QStringLiteral("The microscope scan file"),
                                                                      QStringLiteral("a microscope scan file"), QStringLiteral("MicroScan")),
                                     Ui::Critical, QStringLiteral("MicroScan Measurement"));
        Log(QStringLiteral("MGlobals.MicroScan_CreateFile: Error: ") + QString::number(e.Number) + QStringLiteral(", ") +
                e.Description,
            MDebug::Warning);
        AbandonCreation(made);
        return false;
    }
}

void MicroScanFile::AbandonCreation(const QString& made) {
    // Nothing is to be measured into a file that is not whole (the loader would refuse it):
    // the half-made file is released without taking the target's place, and removed. The file
    // that was at the target stays as it was.
    ReleaseStorages();
    if (m_file) m_file->Close();
    m_file.reset();
    m_target.clear();
    m_openPath.clear();
    if (!made.isEmpty() && MFile::KillUserFile(made)) LeftoverFile::NoteDone(made);
}

bool MicroScanFile::RefusedAsReadOnly(const QString& what, QString* failure) {
    if (!m_readOnly || !stgMicroScanRoot) return false;
    const QString why = QStringLiteral("the scan file is open for reading only: this user may not write it");
    Log(QStringLiteral("MicroScanFile: ") + what + QStringLiteral(" not saved in ") + sMicroScanFilename + QStringLiteral(", ") + why,
        MDebug::Warning);
    if (failure) {
        *failure = why;
    } else if (!m_readOnlyTold) {
        // One box for the open file: a command that writes many times says it once.
        m_readOnlyTold = true;
        Ui::Prompt::Current().MsgBox(QStringLiteral("The microscope scan ") + sMicroScanFilename +
                                         QStringLiteral(" is open for reading only: this user may not write it, so ") + what +
                                         QStringLiteral(" was not saved in it. The file stays as it was."),
                                     Ui::Exclamation, QStringLiteral("MicroScan Measurement"));
    }
    return true;
}

Cfb::Batch MicroScanFile::WriteUnit() const { return MStorage::WriteUnit(stgMicroScanRoot.get()); }

void MicroScanFile::RefreshPinhole() { m_pinhole = MicroScanPinholeSetting(); }

double MicroScanFile::Pinhole() {
    if (!m_pinhole) RefreshPinhole();
    return *m_pinhole;
}

bool MicroScanFile::MicroScan_SavePromptData(const VbArray<float>& curve, qint16 n, qint16 x, qint16 y, qint16 z,
                                             std::optional<float> realTime) {
    Log(QStringLiteral("MFile.MicroScan_SavePromptData: start"));
    if (RefusedAsReadOnly(QStringLiteral("the prompt"))) return false;
    // The prompt is one unit on disk: its storage with every stream, or nothing of it.
    Cfb::Batch unit = WriteUnit();
    const QString number = QString::number(n);
    // A prompt that does not reach the disk whole is not in the file: one box says so and why.
    const auto notSaved = [&](const QString& logText, const AppError& e) {
        Log(QStringLiteral("MFile.MicroScan_SavePromptData: ") + logText + number + QStringLiteral(", ") + e.Description, MDebug::Warning);
        m_saveDropped = true;
        Ui::Prompt::Current().MsgBox(QStringLiteral("The prompt could not be saved in the scan file ") + sMicroScanFilename +
                                         QStringLiteral(" (") + SaveWords(e, sMicroScanFilename) + QStringLiteral("). The file holds no prompt."),
                                     Ui::Exclamation, QStringLiteral("Saving Prompt Data"));
        return false;
    };
    std::shared_ptr<Storage> stg;
    std::shared_ptr<Stream> data, rt;
    try {
        stg = MicroScanChild(stgMicroScanPrompts, number, true);
        Log(QStringLiteral("MFile.MicroScan_SavePromptData: storage created"));
        data = stg->CreateStream(QStringLiteral("Data"));
    } catch (const AppError& e) {
        return notSaved(QStringLiteral("could not create prompt stream number "), e);
    }
    try {
        PutArrayInto(*data, QStringLiteral("Data"), curve);
        data.reset();
        rt = stg->CreateStream(QStringLiteral("RT"));
    } catch (const AppError& e) {
        return notSaved(QStringLiteral("could not create prompt information stream number "), e);
    }
    try {
        if (realTime)
            TcspcDataSetFile::WriteFromStart(*rt, QStringLiteral("RT"), 4,
                                             [&](Stream& s) { s.WriteData(QVariant::fromValue<float>(*realTime)); });
        rt.reset();
        PutInteger(*stg, QStringLiteral("MicroscopeX"), x);
        PutInteger(*stg, QStringLiteral("MicroscopeY"), y);
        PutInteger(*stg, QStringLiteral("MicroscopeZ"), z);
        PutDouble(*stg, QStringLiteral("MicroscopePinhole"), Pinhole());
        stg.reset();
        PutInteger(*MicroScanChild(stgMicroScanRoot, QStringLiteral("Information"), false), QStringLiteral("PromptMode"), 1);
    } catch (const AppError& e) {
        return notSaved(QStringLiteral("could not write prompt number "), e);
    }
    stg.reset();
    // Only the end of the unit puts the prompt on disk: a write refused there loses it.
    if (const Cfb::Status st = unit.End(); !st)
        return notSaved(QStringLiteral("could not write prompt number "), MStorage::PlatformError(st, MicroScanStreams::Source()));
    return true;
}

bool MicroScanFile::MicroScan_SaveDecayData(const VbArray<float>& curve, qint32 n, std::optional<float> realTime,
                                            const Maps& maps, bool saveMaps, QString* failure) {
    if (RefusedAsReadOnly(QStringLiteral("decay ") + QString::number(n), failure)) return false;
    // The point is one unit on disk: its decay, real time and pinhole with its values in the
    // maps (or the whole maps).
    Cfb::Batch unit = WriteUnit();
    const QString number = QString::number(n);
    // A point that does not reach the disk whole is not in the file (its unit is lost with it):
    // one box says so and why, unless the caller reports it, and the run ends with the points
    // saved before it.
    const auto notSaved = [&](const QString& logText, const AppError& e) {
        Log(QStringLiteral("MFile.MicroScan_SaveDecayData: ") + logText + number + QStringLiteral(", ") + e.Description, MDebug::Warning);
        m_saveDropped = true;
        m_mapBounds.clear();   // what the disk holds of the maps is read again
        const QString why = SaveWords(e, sMicroScanFilename);
        if (failure) {
            *failure = why;
            return false;
        }
        Ui::Prompt::Current().MsgBox(QStringLiteral("Decay ") + number + QStringLiteral(" could not be saved in the scan file ") +
                                         sMicroScanFilename + QStringLiteral(" (") + why + QStringLiteral(")."),
                                     Ui::Exclamation, QStringLiteral("Saving Decay Data"));
        return false;
    };
    const QString data = QStringLiteral("could not create decay stream number ");
    std::shared_ptr<Storage> stg;
    std::shared_ptr<Stream> rt;
    try {
        stg = MicroScanChild(stgMicroScanDecays, number, true);
        const std::shared_ptr<Stream> d = stg->CreateStream(QStringLiteral("Data"));
        PutArrayInto(*d, QStringLiteral("Data"), curve);
    } catch (const AppError& e) {
        return notSaved(data, e);
    }
    try {
        rt = stg->CreateStream(QStringLiteral("RT"));
    } catch (const AppError& e) {
        return notSaved(QStringLiteral("could not create decay RT stream number "), e);
    }
    try {
        if (realTime)
            TcspcDataSetFile::WriteFromStart(*rt, QStringLiteral("RT"), 4,
                                             [&](Stream& s) { s.WriteData(QVariant::fromValue<float>(*realTime)); });
        rt.reset();
        PutDouble(*stg, QStringLiteral("MicroscopePinhole"), Pinhole());
        if (saveMaps) WriteDecayInfo(maps);
        else WriteMapPoint(maps, n);
    } catch (const AppError& e) {
        return notSaved(data, e);
    }
    stg.reset();
    // Only the end of the unit puts the point on disk: a write refused there loses the point.
    if (const Cfb::Status st = unit.End(); !st) return notSaved(data, MStorage::PlatformError(st, MicroScanStreams::Source()));
    return true;
}

void MicroScanFile::WriteMapPoint(const Maps& maps, qint32 n) {
    if (!stgMicroScanDecayInfo) return;
    const qint32 k = n - 1;
    // Only the maps written whole before (their streams span the map) take a point's values;
    // the positions are in them from the start.
    // A stream's bounds are read once after the maps were written whole, not at every point.
    const auto put = [&](const QString& name, const VbArray<float>& values) {
        if (!values.IsDimensioned() || k < values.LBound() || k > values.UBound()) return;
        const std::shared_ptr<Stream> s = stgMicroScanDecayInfo->OpenStream(name);
        if (!s) return;
        auto known = m_mapBounds.constFind(name);
        if (known == m_mapBounds.cend()) {
            if (s->Stat().Record().cbSize < 8) return;
            s->SSeek(0);
            const qint32 lower = s->ReadData(vbLong).toInt();
            const qint32 upper = s->ReadData(vbLong).toInt();
            if (upper < lower || s->Stat().Record().cbSize < 8 + 4 * static_cast<quint64>(upper - lower + 1)) return;
            known = m_mapBounds.insert(name, {lower, upper});
        }
        const auto [lower, upper] = *known;
        if (k < lower || k > upper) return;
        s->SSeek(8 + 4 * static_cast<quint64>(k - lower));
        if (s->WriteData(QVariant::fromValue<float>(values(k))) != 4)
            MicroScanStreams::Raise(TcspcDataSetFile::ErrDeviceIO, QStringLiteral("Device I/O error (stream %1)").arg(name));
    };
    put(QStringLiteral("Lifetimes"), maps.Lifetime);
    put(QStringLiteral("PeakValues"), maps.Peak);
    put(QStringLiteral("Intensities"), maps.Intensity);
    put(QStringLiteral("IntensitiesDivTime"), maps.IntensityDivTime);
}

void MicroScanFile::WriteDecayInfo(const Maps& maps) {
    if (!stgMicroScanDecayInfo) MStorage::RaiseNotBound(MicroScanStreams::Source());
    m_mapBounds.clear();
    Storage& di = *stgMicroScanDecayInfo;
    PutArray(di, QStringLiteral("Lifetimes"), maps.Lifetime);
    PutArray(di, QStringLiteral("Xs"), maps.X);
    PutArray(di, QStringLiteral("Ys"), maps.Y);
    PutArray(di, QStringLiteral("Zs"), maps.Z);
    PutArray(di, QStringLiteral("PeakValues"), maps.Peak);
    PutArray(di, QStringLiteral("Intensities"), maps.Intensity);
    PutArray(di, QStringLiteral("IntensitiesDivTime"), maps.IntensityDivTime);
    PutSingle(di, QStringLiteral("ResolutionFactor"), MicroScanSingle(kMicroScanScope, QStringLiteral("ResolutionFactor"), 1));
    PutSingle(di, QStringLiteral("PinholeCalibration"), MicroScanSingle(kMicroScanScopeCal, QStringLiteral("PinholeCal"), 0.01f));
    PutDouble(di, QStringLiteral("GlobalMicroscopePinhole"), Pinhole());
    // The points filled from a neighbour, so an analysis can leave them out; readers that do
    // not know the stream pass over it.
    if (!m_filled.empty()) {
        std::vector<qint32> sorted = m_filled;
        std::sort(sorted.begin(), sorted.end());
        sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
        PutArray(di, QStringLiteral("FilledPoints"), VbArray<qint32>::FromVector(std::move(sorted), 0));
    }
}

bool MicroScanFile::MicroScan_SaveMaps(const Maps& maps) {
    if (RefusedAsReadOnly(QStringLiteral("the maps"))) return false;
    Cfb::Batch unit = WriteUnit();
    WriteDecayInfo(maps);
    if (EndUpkeepUnit(unit, QStringLiteral("MicroScan_SaveMaps"))) return true;
    m_claimsUnwritten = true;
    return false;
}

bool MicroScanFile::MicroScan_SaveGlobalDataOnly(const Maps& maps, qint32 points) {
    if (RefusedAsReadOnly(QStringLiteral("the maps"))) return false;
    Cfb::Batch unit = WriteUnit();
    WriteDecayInfo(maps);
    Log(QStringLiteral("MicroScan_SaveGlobalDataOnly: saving nb of decays in information node"));
    const std::shared_ptr<Storage> info = MicroScanChild(stgMicroScanRoot, QStringLiteral("Information"), true);
    PutLong(*info, QStringLiteral("NbOfDecays"), points);
    if (EndUpkeepUnit(unit, QStringLiteral("MicroScan_SaveGlobalDataOnly"))) return true;
    m_claimsUnwritten = true;
    return false;
}

namespace {

// The stream that holds a scan's room for its last writes; readers pass over it.
const QString kMicroScanRoom = QStringLiteral("RoomForTheMaps");

// The sectors a stream of `bytes` takes, in bytes, as the file stores it.
quint64 MicroScanSectorBytes(quint64 bytes) { return (bytes + 511) / 512 * 512; }

} // namespace

bool MicroScanFile::MicroScan_ReserveRoom(const Maps& maps, qint32 filled) {
    if (!stgMicroScanRoot || RefusedAsReadOnly(QStringLiteral("the room for the maps"))) return false;
    const auto arrayBytes = [](const auto& a, quint64 element) {
        return MicroScanSectorBytes(8 + (a.IsDimensioned() ? static_cast<quint64>(a.Count()) : 0) * element);
    };
    quint64 room = arrayBytes(maps.Lifetime, 4) + arrayBytes(maps.Peak, 4) + arrayBytes(maps.Intensity, 4) +
                   arrayBytes(maps.IntensityDivTime, 4) + arrayBytes(maps.X, 2) + arrayBytes(maps.Y, 2) + arrayBytes(maps.Z, 2) +
                   MicroScanSectorBytes(8 + 4 * static_cast<quint64>(std::max(0, filled)));
    // The small values, the small streams' own store and its table, and the sectors of a new
    // directory entry; the room is also never a small stream itself, whose sectors only small
    // streams could take.
    room = std::max<quint64>(room, 4096) + 8 * 512;
    try {
        Cfb::Batch unit = WriteUnit();
        stgMicroScanRoot->CreateStream(kMicroScanRoom)->SetSize(room);
        return EndUpkeepUnit(unit, QStringLiteral("MicroScan_ReserveRoom"));
    } catch (const AppError& e) {
        Log(QStringLiteral("MicroScan_ReserveRoom: no room for the maps, ") + e.Description, MDebug::Warning);
        return false;
    }
}

bool MicroScanFile::MicroScan_ReleaseRoom() {
    if (!stgMicroScanRoot || m_readOnly || !stgMicroScanRoot->HasElement(kMicroScanRoom)) return true;
    // Its own unit: the sectors it frees are free on disk, for the writes that follow, only
    // once it has ended. Dropping it rewrites the file's tables in place and needs no new room.
    Cfb::Batch unit = WriteUnit();
    stgMicroScanRoot->DestroyElement(kMicroScanRoom);
    return EndUpkeepUnit(unit, QStringLiteral("MicroScan_ReleaseRoom"));
}

bool MicroScanFile::MicroScan_SaveCount(qint32 points) {
    if (!stgMicroScanRoot || RefusedAsReadOnly(QStringLiteral("the number of decays"))) return false;
    Cfb::Batch unit = WriteUnit();
    try {
        PutLong(*MicroScanChild(stgMicroScanRoot, QStringLiteral("Information"), true), QStringLiteral("NbOfDecays"), points);
    } catch (const AppError& e) {
        Log(QStringLiteral("MicroScan_SaveCount: the number of decays could not be written, ") + e.Description, MDebug::Warning);
        m_claimsUnwritten = true;
        return false;
    }
    if (EndUpkeepUnit(unit, QStringLiteral("MicroScan_SaveCount"))) return true;
    m_claimsUnwritten = true;
    return false;
}

std::optional<float> MicroScanFile::ReadTCal() const {
    if (!stgMicroScanRoot) return std::nullopt;
    try {
        const std::shared_ptr<Storage> info = stgMicroScanRoot->OpenStorage(QStringLiteral("Information"));
        const std::optional<QVariant> v = info ? TryRead(info.get(), QStringLiteral("TCal"), vbSingle) : std::nullopt;
        if (!v) return std::nullopt;
        const float tcal = v->toFloat();
        if (!std::isfinite(tcal) || tcal <= 0.0f) return std::nullopt;
        return tcal;
    } catch (const AppError&) {
        return std::nullopt;
    }
}

QString MicroScanFile::MicroScan_SuspendFile() {
    if (!IsOpen() || m_target.isEmpty()) return {};
    Log(QStringLiteral("AFMain.MicroScan_SuspendFile: letting go of the new MicroScan file for its writer, ") + m_openPath);
    ReleaseStorages();
    // A fault here means the file lacks its last writes: it shows when the other writer opens
    // it, and the resumed file's close keeps it aside. The engine's Broken left by a point
    // already told as not saved is no fault of the file's: it holds every write it claims, and
    // the point map lets it go and opens it again for exactly that, to write its count and maps.
    const bool brokenByToldWrite = m_saveDropped && !m_claimsUnwritten;
    if (const Cfb::Status st = FileInPlace::LetGo(std::move(m_file)); !st && !(st.Code == Cfb::Error::Broken && brokenByToldWrite)) {
        Log(QStringLiteral("AFMain.MicroScan_SuspendFile: the file reported a fault when it was let go, ") + m_openPath + QStringLiteral(", ") +
                SaveReason(st),
            MDebug::Warning);
        m_suspendLostWrites = true;
    }
    m_file.reset();
    m_suspendedPath = std::exchange(m_openPath, QString());
    m_suspendedTarget = std::exchange(m_target, QString());
    return m_suspendedPath;
}

bool MicroScanFile::MicroScan_ResumeFile(MicroScan::Kind kind) {
    if (m_suspendedPath.isEmpty()) return false;
    // The opener reads the path from the file's name; the scan keeps its own name meanwhile.
    const QString name = sMicroScanFilename;
    sMicroScanFilename = m_suspendedPath;
    const bool opened = MicroScan_OpenFile(kind);
    sMicroScanFilename = name;
    if (!opened) return false;
    m_claimsUnwritten = std::exchange(m_suspendLostWrites, false);
    m_target = std::exchange(m_suspendedTarget, QString());
    m_suspendedPath.clear();
    return true;
}

void MicroScanFile::CopyDecayDataFromPrevious(qint32 n) {
    Log(QStringLiteral("MFile.CopyDecayDataFromPrevious: modify decay: start"));
    if (RefusedAsReadOnly(QStringLiteral("decay ") + QString::number(n))) return;
    Cfb::Batch unit = WriteUnit();
    if (!stgMicroScanDecays) {
        Log(QStringLiteral("MFile.CopyDecayDataFromPrevious: could not open MicroScanDecays "), MDebug::Warning);
        return;
    }
    const std::shared_ptr<Storage> prev = stgMicroScanDecays->OpenStorage(QString::number(n - 1));
    const std::shared_ptr<Storage> cur = prev ? stgMicroScanDecays->OpenStorage(QString::number(n)) : nullptr;
    if (!prev || !cur) {
        Log(QStringLiteral("MFile.CopyDecayDataFromPrevious: could not open storage number ") + QString::number(n),
            MDebug::Warning);
        return;
    }
    const std::shared_ptr<Stream> prevData = prev->OpenStream(QStringLiteral("Data"));
    const std::shared_ptr<Stream> curData = prevData ? cur->OpenStream(QStringLiteral("Data")) : nullptr;
    if (!prevData || !curData) {
        Log(QStringLiteral("MFile.CopyDecayDataFromPrevious: could not open decay stream number ") + QString::number(n),
            MDebug::Warning);
        return;
    }
    VbArray<float> d = prevData->ReadBufSng();
    Log(QStringLiteral("MFile.CopyDecayDataFromPrevious: write data"));
    if (d.Count() > 0)
        for (qint32 i = std::max(1, d.LBound()); i <= d.UBound() - 1; ++i)
            if (d(i) != 0) d(i) = static_cast<float>(std::floor(0.95 * d(i)));
    curData->SetSize(0);
    curData->WriteBufSng(d);
    m_filled.push_back(n);
    Log(QStringLiteral("MFile.CopyDecayDataFromPrevious: open RT stream"));
    const std::shared_ptr<Stream> prevRt = prev->OpenStream(QStringLiteral("RT"));
    if (!prevRt) {
        Log(QStringLiteral("MFile.CopyDecayDataFromPrevious: could not open decay RT stream number ") + QString::number(n),
            MDebug::Warning);
        return;
    }
    PutSingle(*cur, QStringLiteral("RT"), prevRt->ReadData(vbSingle).toFloat());
    if (EndUpkeepUnit(unit, QStringLiteral("MFile.CopyDecayDataFromPrevious")))
        Log(QStringLiteral("MFile.CopyDecayDataFromPrevious: decay scaling complete"));
}

void MicroScanFile::MicroScan_ScaleDecayData(qint32 n, float factor) {
    if (!stgMicroScanDecays || RefusedAsReadOnly(QStringLiteral("decay ") + QString::number(n))) return;
    Cfb::Batch unit = WriteUnit();
    const std::shared_ptr<Storage> stg = stgMicroScanDecays->OpenStorage(QString::number(n));
    if (!stg) return;
    if (const std::optional<VbArray<float>> d = TryReadArray<float>(stg.get(), QStringLiteral("Data"))) {
        VbArray<float> scaled = *d;
        for (float& v : scaled) v *= factor;
        PutArray(*stg, QStringLiteral("Data"), scaled);
    }
    if (const std::optional<QVariant> rt = TryRead(stg.get(), QStringLiteral("RT"), vbSingle))
        PutSingle(*stg, QStringLiteral("RT"), rt->toFloat() * factor);
    (void)EndUpkeepUnit(unit, QStringLiteral("MicroScan_ScaleDecayData"));
}

