#include "MicroScanFile.h"
#include "MFile.h"
#include "CfbFile.h"
#include "FileInPlace.h"
#include "FileRefusal.h"
#include "LeftoverFile.h"
#include "MDebug.h"
#include "MStorage.h"
#include "MicroScanStreams.h"
#include "Prompt.h"
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <cstring>

// Opening, reading and closing a scan file: the part of the file that reads what it is given.

using MDebug::Log;

namespace MicroScan {

Maps Maps::Dimensioned(qint32 upper) {
    Maps m;
    m.Lifetime = m.Peak = m.Intensity = m.IntensityDivTime = m.Rsquare = VbArray<float>(0, upper);
    m.X = m.Y = m.Z = VbArray<qint16>(0, upper);
    return m;
}

void Maps::Clear() {
    for (VbArray<float>* a : {&Lifetime, &Peak, &Intensity, &IntensityDivTime, &Rsquare})
        if (a->IsDimensioned()) std::fill(a->begin(), a->end(), 0.0f);
    for (VbArray<qint16>* a : {&X, &Y, &Z})
        if (a->IsDimensioned()) std::fill(a->begin(), a->end(), qint16(0));
}

bool PinholeUsable(double diameter) { return std::isfinite(diameter) && diameter > 0 && diameter < 10000; }

} // namespace MicroScan

namespace {

using namespace MicroScan;
using namespace MicroScanStreams;

const QString kMicroScanReadMeasurement = QStringLiteral("MicroScan1");

const QString kMicroScanKindOfFile = QStringLiteral("a microscope scan file");

// Copies the stored elements from index 0 up to the stored upper bound into the map array.
template <typename T>
void MicroScanCopyInto(VbArray<T>& target, const VbArray<T>& stored) {
    if (!stored.IsDimensioned() || stored.Count() == 0) return;
    const qint32 from = std::max(0, stored.LBound());
    const qint32 to = std::min(stored.UBound(), target.UBound());
    for (qint32 i = from; i <= to; ++i) target(i) = stored(i);
}

} // namespace

MicroScanFile::MicroScanFile() = default;

MicroScanFile::~MicroScanFile() {
    // A file still open at the end is closed the way the program closes it: a new one takes
    // its place at the target.
    if (IsOpen()) MicroScan_CloseFile();
}

void MicroScanFile::ReleaseStorages() {
    m_mapBounds.clear();
    stgMicroScanPrompts.reset();
    stgMicroScanDecays.reset();
    stgMicroScanPromptInfo.reset();
    stgMicroScanDecayInfo.reset();
    stgMicroScanPicture.reset();
    stgMicroScanRoot.reset();
}

bool MicroScanFile::MicroScan_OpenFile(MicroScan::Kind kind) {
    const QString path = sMicroScanFilename;
    if (IsOpen()) MicroScan_CloseFile();
    m_filled.clear();
    m_openFailure.clear();
    m_openFailureWords.clear();
    m_claimsUnwritten = m_saveDropped = false;
    Log(QStringLiteral("AFMain.MicroScan_OpenFile: opening MicroScan file, ") + path);
    const auto refuse = [&](const QString& logText, const QString& boxText) {
        Log(QStringLiteral("AFMain.MicroScan_OpenFile: ") + path + logText, MDebug::Warning);
        Ui::Prompt::Current().MsgBox(path + boxText, Ui::Exclamation, QStringLiteral("Open MicroScan File"));
        ReleaseStorages();
        m_file.reset();
        sMicroScanFilename.clear();
        return false;
    };
    try {
        // The engine says why a file cannot be opened (missing, empty, no compound file,
        // damaged, in use, not allowed): that reason is what the log and the box give.
        // Looking at a scan never needs to write it: one this user may read but not write
        // opens for reading, and so does one marked read-only, so that opening it cannot
        // change it.
        Cfb::Status why;
        m_readOnlyTold = false;
        stgMicroScanRoot = MStorage::OpenStorageFileAsAllowed(path, why, m_readOnly);
        if (stgMicroScanRoot && m_readOnly)
            Log(QStringLiteral("AFMain.MicroScan_OpenFile: ") + path +
                QStringLiteral(" may not be written by this user; it is opened for reading only"));
        if (!stgMicroScanRoot) {
            m_openFailureWords = FileRefusal::Words(FileRefusal::Classify(why, path), kMicroScanKindOfFile);
            MStorage::RaisePlatformError(why, MicroScanStreams::Source());
        }
        m_file = stgMicroScanRoot->PlatformStorage()->File;
        m_openPath = path;
        m_target.clear();
        const std::shared_ptr<Storage> info = stgMicroScanRoot->OpenStorage(QStringLiteral("Information"));
        std::optional<QVariant> measurement;
        try {
            measurement = TryRead(info.get(), QStringLiteral("Measurement"), vbString);
        } catch (const AppError&) {
            measurement.reset();
        }
        if (!measurement || measurement->toString() != kMicroScanReadMeasurement)
            return refuse(QStringLiteral(" is not a MicroScan file"), QStringLiteral(" is not a valid MicroScan file."));
        std::optional<QVariant> type;
        try {
            type = TryRead(info.get(), QStringLiteral("MeasurementType"), vbString);
        } catch (const AppError&) {
            type.reset();
        }
        // A file of the other kind is refused; one that names no kind we know is read as it is.
        const std::optional<MicroScan::Kind> stored = type ? MicroScan::KindOfType(type->toString()) : std::nullopt;
        if (stored && *stored != kind)
            return refuse(QStringLiteral(" is not a valid file in this mode"), QStringLiteral(" is not a valid file in this mode."));
        stgMicroScanPrompts = stgMicroScanRoot->OpenStorage(QStringLiteral("Prompts"));
        stgMicroScanDecays = stgMicroScanRoot->OpenStorage(QStringLiteral("Decays"));
        stgMicroScanPromptInfo = stgMicroScanRoot->OpenStorage(QStringLiteral("PromptInfo"));
        stgMicroScanDecayInfo = stgMicroScanRoot->OpenStorage(QStringLiteral("DecayInfo"));
        stgMicroScanPicture = stgMicroScanRoot->OpenStorage(QStringLiteral("Picture"));
        m_pinhole.reset();   // read again from the settings at the next write
        // A run that re-opens its file keeps the list of the points it filled before.
        try {
            if (auto filled = TryReadArray<qint32>(stgMicroScanDecayInfo.get(), QStringLiteral("FilledPoints")))
                for (qint32 p : *filled)
                    if (p >= 1 && p <= kMaxPoints) m_filled.push_back(p);
        } catch (const AppError&) {
            m_filled.clear();
        }
        return true;
    } catch (const AppError& e) {
        Log(QStringLiteral("AFMain.MicroScan_OpenFile: failed to re-open MicroScan file ") + path + QStringLiteral(", err = ") +
                QString::number(e.Number) + QStringLiteral(", ") + e.Description,
            MDebug::Critical);
        m_openFailure = e.Description;
        if (m_openFailureWords.isEmpty())
            m_openFailureWords = FileRefusal::Words(FileRefusal::Classify(e, path), kMicroScanKindOfFile);
        ReleaseStorages();
        m_file.reset();
        return false;
    }
}

bool MicroScanFile::MicroScan_CloseFile(QString* untold) {
    if (untold) untold->clear();
    if (!stgMicroScanRoot) return false;
    Log(QStringLiteral("AFMain.MicroScan_CloseFile: closing MicroScan file, ") + sMicroScanFilename);
    m_closeRefused = false;
    ReleaseStorages();
    std::shared_ptr<Cfb::File> file = std::move(m_file);
    const QString target = std::exchange(m_target, QString());
    if (target.isEmpty()) {
        // A file opened from its place: each write was checked as it went, and told; the close
        // has nothing to keep aside.
        if (const Cfb::Status st = FileInPlace::LetGo(std::move(file)); !st)
            Log(QStringLiteral("AFMain.MicroScan_CloseFile: closing ") + sMicroScanFilename + QStringLiteral(" reported ") +
                    QString::fromStdString(st.Text),
                MDebug::Warning);
        m_openPath.clear();
        return true;
    }
    const QString temp = std::exchange(m_openPath, QString());
    // The scan is the only copy of what was measured. A write the disk refused part-way may
    // leave the file's structures unsound on disk, and a file whose close reported a fault
    // lacks what was written last (the maps, the count of its decays): either would claim what
    // it does not hold, so it never replaces the earlier file and is kept beside it, as is a
    // scan whose rename fails. A close that reports only a point or prompt the run was told was
    // not saved met no fault of its own: the file holds what it claims.
    FileInPlace::Rules rules;
    rules.Extension = QStringLiteral(".evq");
    rules.Kind = FileInPlace::MeasurementIs(kMicroScanReadMeasurement);
    rules.BrokenByToldWrite = m_saveDropped && !m_claimsUnwritten;
    rules.LacksWrites = m_claimsUnwritten;
    const FileInPlace::Result r =
        FileInPlace::PutInPlace(std::move(file), temp, target, rules, QStringLiteral("AFMain.MicroScan_CloseFile"));
    if (r.InPlace()) return true;
    sMicroScanFilename = r.At;
    m_closeRefused = r.Refused();
    const QString box =
        FileInPlace::ScanBoxText(r, target, QStringLiteral("microscope scan"), kMicroScanKindOfFile, LeftoverFile::OpenedBy::FileOpen);
    if (untold) *untold = box;
    else Ui::Prompt::Current().MsgBox(box, Ui::Exclamation, QStringLiteral("MicroScan Measurement"));
    return true;
}

qint32 MicroScanFile::LastDecay(qint32 claimed, std::vector<qint32>* missing) {
    if (!stgMicroScanDecays || claimed <= 0) return 0;
    // One listing: the decays numbered 1 to claimed that are there.
    std::vector<bool> present(static_cast<size_t>(claimed) + 1, false);
    for (const VBSTATSTG& e : stgMicroScanDecays->Elements()) {
        bool number = false;
        const qint32 n = e.Name().toInt(&number);
        if (number && n >= 1 && n <= claimed) present[static_cast<size_t>(n)] = true;
    }
    qint32 last = claimed;
    while (last > 0 && !present[static_cast<size_t>(last)]) --last;
    if (missing)
        for (qint32 n = 1; n < last; ++n)
            if (!present[static_cast<size_t>(n)]) missing->push_back(n);
    return last;
}

void MicroScanFile::MicroScan_DiscardFile() {
    if (!stgMicroScanRoot || m_target.isEmpty()) {
        MicroScan_CloseFile();
        return;
    }
    Log(QStringLiteral("AFMain.MicroScan_CloseFile: discarding the new MicroScan file, ") + sMicroScanFilename);
    m_closeRefused = false;
    ReleaseStorages();
    if (m_file) m_file->Close();
    m_file.reset();
    m_target.clear();
    if (!m_openPath.isEmpty()) MFile::KillUserFile(m_openPath);
    m_openPath.clear();
}

VbArray<float> MicroScanFile::MicroScan_ReadData(qint32 n, bool fromPrompts) {
    Storage* parent = (fromPrompts ? stgMicroScanPrompts : stgMicroScanDecays).get();
    if (!parent) return {};
    try {
        const std::shared_ptr<Storage> stg = parent->OpenStorage(QString::number(n));
        if (!stg) return {};
        if (std::optional<VbArray<float>> d = TryReadArray<float>(stg.get(), QStringLiteral("Data"))) return *d;
    } catch (const AppError& e) {
        Log(QStringLiteral("AFMain.MicroScan_ReadData: curve ") + QString::number(n) + QStringLiteral(" is damaged, ") +
                e.Description,
            MDebug::Warning);
    }
    return {};
}

std::optional<float> MicroScanFile::ReadRealTime(qint32 n, bool fromPrompts) {
    Storage* parent = (fromPrompts ? stgMicroScanPrompts : stgMicroScanDecays).get();
    if (!parent) return std::nullopt;
    try {
        const std::shared_ptr<Storage> stg = parent->OpenStorage(QString::number(n));
        if (!stg) return std::nullopt;
        const std::shared_ptr<Stream> s = stg->OpenStream(QStringLiteral("RT"));
        if (!s || s->Stat().Record().cbSize < 4) return std::nullopt;
        return s->ReadData(vbSingle).toFloat();
    } catch (const AppError&) {
        return std::nullopt;
    }
}

Loaded MicroScanFile::ReadBack(MicroScan::Kind kind) {
    if (!stgMicroScanRoot) MStorage::RaiseNotBound(MicroScanStreams::Source());
    Loaded r;
    const std::shared_ptr<Storage> info = stgMicroScanRoot->OpenStorage(QStringLiteral("Information"));
    const QString in = QStringLiteral("Information");
    Storage* inf = info.get();
    r.Params.PromptReqd = stgMicroScanPrompts && stgMicroScanPrompts->Elements().Count() > 0;
    r.Params.RTPresetPrompt = MustRead(inf, in, QStringLiteral("PromptRTPreset"), vbLong).toInt();
    r.Params.PeakPresetPrompt = MustRead(inf, in, QStringLiteral("PromptPeakPreset"), vbLong).toInt();
    if (auto v = TryRead(inf, QStringLiteral("ScanMono"), vbInteger)) r.Params.ScanMono = v->value<qint16>();
    if (auto v = TryRead(inf, QStringLiteral("DecayWavelength"), vbInteger)) r.Params.DecayWavelength = v->value<qint16>();
    r.Params.RTPresetDecay = MustRead(inf, in, QStringLiteral("RTPreset"), vbSingle).toFloat();
    r.Params.PeakPresetDecay = MustRead(inf, in, QStringLiteral("PeakPreset"), vbLong).toInt();
    if (kind == MicroScan::Kind::FastMcs) {
        if (auto v = TryRead(inf, QStringLiteral("DwellIndex"), vbLong)) r.DwellIndex = v->toInt();
        if (auto v = TryRead(inf, QStringLiteral("DwellUnits"), vbString)) r.DwellUnits = v->toString();
        if (auto v = TryRead(inf, QStringLiteral("Range"), vbLong)) r.Range = v->toInt();
        if (auto v = TryRead(inf, QStringLiteral("SweepsPreset"), vbLong)) r.SweepsPreset = v->toInt();
        if (auto v = TryRead(inf, QStringLiteral("PeakPreset"), vbLong)) r.PeakPresetFastMcs = v->toInt();
    }
    if (auto v = TryRead(inf, QStringLiteral("NbOfDecays"), vbLong)) {
        r.Points = v->toInt();
    } else {
        // The points reach the last decay the file holds; one missing below it is an empty point.
        // Opening a scan never writes into it: the count is the reader's alone.
        r.Points = LastDecay(kMaxPoints, nullptr);
        r.CountMissing = true;
        Log(QStringLiteral("AFMain.MicroScan_LoadFile: ") + sMicroScanFilename + QStringLiteral(" holds no NbOfDecays; ") +
            QString::number(r.Points) + QStringLiteral(" decays counted, the file stays as it is"));
    }
    if (r.Points < 0 || r.Points > kMaxPoints)
        MicroScanStreams::Raise(VbErr::ObjectError + 2,
                       QStringLiteral("The scan file claims %1 map points; a scan has 0 to %2").arg(r.Points).arg(kMaxPoints));
    {
        // A scan cut short (killed, or its disk full before it could write its count) claims
        // the points it planned: it is shown up to the last decay it holds. A point below that
        // without its decay (a write that failed) is read as empty, and the later ones are kept.
        // A scan without its Decays storage holds no decay of those it claims.
        const qint32 last = LastDecay(r.Points, &r.MissingPoints);
        if (last < r.Points) {
            r.Planned = r.Points;
            r.Points = last;
        }
    }

    if (r.Points > 0 && stgMicroScanDecays)
        if (const std::shared_ptr<Storage> first = stgMicroScanDecays->OpenStorage(QStringLiteral("1")))
            if (auto v = TryRead(first.get(), QStringLiteral("MicroscopePinhole"), vbDouble)) r.FirstDecayPinhole = v->toDouble();

    if (r.Params.PromptReqd) {
        const std::shared_ptr<Storage> p1 = stgMicroScanPrompts->OpenStorage(QStringLiteral("1"));
        const QString where = QStringLiteral("Prompts/1");
        r.PromptX = MustRead(p1.get(), where, QStringLiteral("MicroscopeX"), vbInteger).value<qint16>();
        r.PromptY = MustRead(p1.get(), where, QStringLiteral("MicroscopeY"), vbInteger).value<qint16>();
        r.PromptZ = MustRead(p1.get(), where, QStringLiteral("MicroscopeZ"), vbInteger).value<qint16>();
        r.PromptRealTime = MustRead(p1.get(), where, QStringLiteral("RT"), vbSingle).toFloat();
    }

    Storage* pic = stgMicroScanPicture.get();
    const QString pw = QStringLiteral("Picture");
    r.Cam.CameraScale = MustRead(pic, pw, QStringLiteral("CameraScale"), vbDouble).toDouble();
    r.Cam.Objective = MustRead(pic, pw, QStringLiteral("Objective"), vbDouble).toDouble();
    r.Cam.ScalingFactor = MustRead(pic, pw, QStringLiteral("ScalingFactor"), vbDouble).toDouble();
    r.Cam.CameraWidth = MustRead(pic, pw, QStringLiteral("CameraWidth"), vbDouble).toDouble();
    r.Cam.CameraHeight = MustRead(pic, pw, QStringLiteral("CameraHeight"), vbDouble).toDouble();
    r.Cam.CalibObjective = MustRead(pic, pw, QStringLiteral("CalibObjective"), vbDouble).toDouble();
    // The maps are drawn on the photo in whole pixels of a 16-bit size: a camera beyond that is
    // no picture this program made, in a file that is a scan all the same: a damaged one.
    for (const double size : {r.Cam.CameraWidth, r.Cam.CameraHeight})
        if (!std::isfinite(size) || size < 0 || size > 32767)
            MicroScanStreams::Raise(VbErr::ObjectError + 2,
                                    QStringLiteral("The scan file's picture is %1 x %2 pixels; a picture has 0 to 32767 a side")
                                        .arg(r.Cam.CameraWidth)
                                        .arg(r.Cam.CameraHeight));
    std::optional<VbArray<quint8>> bytes = TryReadArray<quint8>(pic, QStringLiteral("BitmapBytes"));
    if (!bytes) MicroScanStreams::Raise(VbErr::ObjectError + 1, QStringLiteral("The scan file has no stream Picture/BitmapBytes"));
    r.Picture = std::move(*bytes);

    Storage* di = stgMicroScanDecayInfo.get();
    // A scan without its count is read for its positions even when it holds no decay: they
    // say how many points it planned.
    if (r.Points > 0 || r.CountMissing) {
        std::optional<VbArray<float>> lifetimes = TryReadArray<float>(di, QStringLiteral("Lifetimes")),
                                      peaks = TryReadArray<float>(di, QStringLiteral("PeakValues")),
                                      intensities = TryReadArray<float>(di, QStringLiteral("Intensities")),
                                      perTime = TryReadArray<float>(di, QStringLiteral("IntensitiesDivTime")),
                                      rsq = TryReadArray<float>(di, QStringLiteral("Rsquares"));
        std::optional<VbArray<qint16>> xs = TryReadArray<qint16>(di, QStringLiteral("Xs")),
                                       ys = TryReadArray<qint16>(di, QStringLiteral("Ys")),
                                       zs = TryReadArray<qint16>(di, QStringLiteral("Zs"));
        qint32 upper = r.Points;
        const auto widen = [&upper](const auto& a) {
            if (a && a->Count() > 0) upper = std::max(upper, a->UBound());
        };
        widen(lifetimes); widen(peaks); widen(intensities); widen(perTime); widen(rsq); widen(xs); widen(ys); widen(zs);
        r.Map = Maps::Dimensioned(std::min(upper, kMaxPoints));
        // Where each point lies is in the position maps alone (a decay keeps no position): a
        // file whose maps stop short of its points, or that lacks them, cannot place them.
        const auto covers = [&r](const auto& a) { return a && a->Count() > 0 && a->LBound() <= 0 && a->UBound() >= r.Points - 1; };
        r.PositionsSaved = covers(xs) && covers(ys);
        // The position maps are written whole, for every point planned, before the first is
        // measured: a scan without its count whose positions reach past its last decay was cut
        // short there. Maps dimensioned to the count (0 to the number of points, one slot
        // spare) are no sign of a point planned; nor are those of a compressed copy, which
        // never holds a count and whose maps are sized by its grid, not by what was measured.
        const bool compressedCopy =
            inf && (inf->HasElement(QStringLiteral("SpatialCompression")) || inf->HasElement(QStringLiteral("TimeCompression")));
        if (r.CountMissing && r.PositionsSaved && !compressedCopy) {
            const qint32 placed = std::min({xs->UBound(), ys->UBound(), kMaxPoints - 1}) + 1;
            if (placed > r.Points + 1) r.Planned = placed;
        }
        if (lifetimes) MicroScanCopyInto(r.Map.Lifetime, *lifetimes);
        if (peaks) MicroScanCopyInto(r.Map.Peak, *peaks);
        if (intensities) MicroScanCopyInto(r.Map.Intensity, *intensities);
        if (perTime) MicroScanCopyInto(r.Map.IntensityDivTime, *perTime);
        if (rsq) MicroScanCopyInto(r.Map.Rsquare, *rsq);
        if (xs) MicroScanCopyInto(r.Map.X, *xs);
        if (ys) MicroScanCopyInto(r.Map.Y, *ys);
        if (zs) MicroScanCopyInto(r.Map.Z, *zs);
        // A scan whose maps never reached the file (its disk was full before they could be
        // written) still holds its decays: their counts are worked out from them here, so the
        // maps show what was measured. The lifetimes need the microscope library: the caller
        // works them out (MapsFromDecays).
        if (!lifetimes && !peaks && !intensities && !perTime) {
            r.MapsFromDecays = true;
            for (qint32 k = 0; k < r.Points; ++k) {
                const VbArray<float> d = MicroScan_ReadData(k + 1, false);
                double sum = 0.0;
                float peak = 0.0f;
                if (d.IsDimensioned())
                    for (qint32 ch = std::max(1, d.LBound()); ch <= d.UBound(); ++ch) {
                        sum += d(ch);
                        peak = std::max(peak, d(ch));
                    }
                const std::optional<float> rt = ReadRealTime(k + 1, false);
                r.Map.Intensity(k) = static_cast<float>(sum);
                r.Map.Peak(k) = peak;
                r.Map.IntensityDivTime(k) = rt && *rt > 0.0f ? static_cast<float>(sum / *rt) : 0.0f;
                r.Map.Lifetime(k) = -1.0f;
                r.Map.Rsquare(k) = -1.0f;
            }
        }
    } else {
        r.Map = Maps::Dimensioned(0);
    }
    if (auto v = TryRead(di, QStringLiteral("ResolutionFactor"), vbSingle)) r.ResolutionFactor = v->toFloat();
    if (auto v = TryRead(di, QStringLiteral("PinholeCalibration"), vbSingle)) r.PinholeCalibration = v->toFloat();
    if (auto v = TryRead(di, QStringLiteral("GlobalMicroscopePinhole"), vbDouble)) r.GlobalPinhole = v->toDouble();
    if (auto filled = TryReadArray<qint32>(di, QStringLiteral("FilledPoints")))
        for (qint32 p : *filled)
            if (p >= 1 && p <= r.Points) r.FilledPoints.push_back(p);
    m_filled = r.FilledPoints;
    return r;
}
