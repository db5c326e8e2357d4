#include "MicroScanCompression.h"
#include "FileRefusal.h"
#include "AppError.h"
#include "DocProperties.h"
#include "FFileReplace.h"
#include "MDebug.h"
#include "MFile.h"
#include "MStorage.h"
#include "Prompt.h"
#include "Storage.h"
#include "Stream.h"
#include "TcspcDataSetFile.h"
#include "Vb.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <limits>
#include <optional>
#include <unordered_map>

using MDebug::Log;

namespace MicroScanCompression {

VbArray<float> CompressTime(const VbArray<float>& curve, qint32 t) {
    if (t < 1 || !curve.IsDimensioned() || curve.Count() == 0) return {};
    // Channel 1 is the first channel of a curve; whatever a damaged file puts below it is
    // outside the curve.
    const qint32 c = curve.UBound();
    const qint32 m = c / t;
    if (m < kMinChannels) return {};
    VbArray<float> out(1, m);
    for (qint32 k = 1; k <= m; ++k) {
        float sum = 0;
        for (qint32 j = (k - 1) * t + 1; j <= k * t; ++j)
            if (j >= curve.LBound()) sum += curve(j);
        out(k) = sum;
    }
    return out;
}

qint32 PointCount(const VbArray<qint16>& xs) {
    if (!xs.IsDimensioned() || xs.Count() == 0) return 0;
    for (qint32 i = std::max(1, xs.LBound()); i <= xs.UBound(); ++i)
        if (xs(i) == 0) return i;
    return xs.UBound() + 1;
}

qint32 GridStep(const VbArray<qint16>& coords, qint32 points) {
    if (points <= 0) return 0;
    qint32 lo = coords(0), hi = coords(0);
    for (qint32 i = 1; i < points; ++i) {
        lo = std::min<qint32>(lo, coords(i));
        hi = std::max<qint32>(hi, coords(i));
    }
    qint32 step = hi - lo;
    for (qint32 i = 0; i + 1 < points; ++i) {
        const qint32 d = std::abs(qint32(coords(i + 1)) - qint32(coords(i)));
        if (d != 0 && d < step) step = d;
    }
    return step;
}

std::vector<std::vector<qint32>> GroupPoints(const VbArray<qint16>& xs, const VbArray<qint16>& ys, qint32 points,
                                            qint32 s, qint32 stepX, qint32 stepY) {
    std::vector<std::vector<qint32>> groups;
    if (points <= 0) return groups;
    const qint64 wx = qint64(s) * stepX, wy = qint64(s) * stepY;
    if (wx <= 0 || wy <= 0) return groups;
    // A point closer than one cell width in X and in Y to the group's first point lies in that
    // point's cell or in one of the eight around it. Each cell lists its points in ascending
    // order, so a group collects its members in the order the pairwise walk would add them.
    const auto cellOf = [](qint64 v, qint64 w) { return v >= 0 ? v / w : -((-v + w - 1) / w); };
    const auto key = [](qint64 cx, qint64 cy) { return (cx << 32) ^ (cy & 0xffffffffLL); };
    std::unordered_map<qint64, std::vector<qint32>> cells;
    cells.reserve(static_cast<size_t>(points));
    std::vector<qint64> cx(static_cast<size_t>(points)), cy(static_cast<size_t>(points));
    for (qint32 p = 0; p < points; ++p) {
        cx[p] = cellOf(xs(p), wx);
        cy[p] = cellOf(ys(p), wy);
        cells[key(cx[p], cy[p])].push_back(p);
    }
    std::vector<char> used(static_cast<size_t>(points), 0);
    std::vector<qint32> members;
    for (qint32 i = 0; i < points; ++i) {
        if (used[i]) continue;
        members.clear();
        for (qint64 dx = -1; dx <= 1; ++dx)
            for (qint64 dy = -1; dy <= 1; ++dy) {
                const auto it = cells.find(key(cx[i] + dx, cy[i] + dy));
                if (it == cells.end()) continue;
                std::vector<qint32>& list = it->second;
                // Used points leave their cell's list as it is walked, so every point is looked
                // at a bounded number of times.
                size_t keep = 0;
                for (size_t j = 0; j < list.size(); ++j) {
                    const qint32 m = list[j];
                    if (used[m]) continue;
                    if (std::abs(qint64(xs(i)) - xs(m)) < wx && std::abs(qint64(ys(i)) - ys(m)) < wy) {
                        members.push_back(m);
                        used[m] = 1;
                        continue;
                    }
                    list[keep++] = m;
                }
                list.resize(keep);
            }
        std::sort(members.begin(), members.end());
        used[i] = 1;
        groups.push_back(members);
    }
    return groups;
}

} // namespace MicroScanCompression

namespace {

using namespace MicroScanCompression;

const QString kCompressSrc = QStringLiteral("MicroScan_CompressFile2");

// The refusal of a time factor that leaves too few channels: a box, not an error.
struct CompressTooFewChannels {};

[[noreturn]] void CompressRaise(qint32 number, const QString& text) { throw AppError(number, kCompressSrc, text); }

std::shared_ptr<Storage> CompressChild(Storage& parent, const QString& name) {
    std::shared_ptr<Storage> s = parent.OpenStorage(name);
    if (!s) CompressRaise(VbErr::ObjectError + 1, QStringLiteral("The scan file has no storage ") + name);
    return s;
}

void CompressCopy(Storage& from, Storage& to, const QString& name) {
    from.MoveElementTo(name, to.PlatformStorage(), name, MStorage::STGMOVE_COPY);
}

std::optional<QVariant> CompressRead(Storage& stg, const QString& name, VbVarType type) {
    const std::shared_ptr<Stream> s = stg.OpenStream(name);
    if (!s) return std::nullopt;
    return s->ReadData(type);
}

template <typename T>
void CompressPutArray(Storage& stg, const QString& name, const VbArray<T>& a) {
    stg.DestroyElement(name);
    const std::shared_ptr<Stream> s = stg.CreateStream(name);
    if constexpr (std::is_same_v<T, float>) s->WriteBufSng(a);
    else if constexpr (std::is_same_v<T, qint16>) s->WriteBufInt(a);
    else s->WriteBufLong(a);
    if (s->Stat().Record().cbSize != 8 + static_cast<quint64>(a.Count()) * sizeof(T))
        CompressRaise(TcspcDataSetFile::ErrDeviceIO, QStringLiteral("Device I/O error (stream %1 was not written completely)").arg(name));
}

void CompressPutValue(Storage& stg, const QString& name, const QVariant& v) {
    stg.DestroyElement(name);
    stg.CreateStream(name)->WriteData(v);
}

VbArray<float> ReadCurve(Storage& decay, const QString& where) {
    const std::shared_ptr<Stream> s = decay.OpenStream(QStringLiteral("Data"));
    if (!s) CompressRaise(VbErr::ObjectError + 1, QStringLiteral("The scan file has no stream %1/Data").arg(where));
    return s->ReadBufSng();
}

VbArray<float> TimeCompressed(const VbArray<float>& curve, qint32 t) {
    if (t == 1) return curve;
    VbArray<float> out = CompressTime(curve, t);
    if (!out.IsDimensioned()) throw CompressTooFewChannels{};
    return out;
}

// Storage `name` of `from` made anew in `to` with every element but those named in `leave`,
// which the caller writes. Copied whole and then replaced, they would stay in the new file as
// free sectors, and the copy would hold the original beside what the compression left.
std::shared_ptr<Storage> CompressCopyLeaving(Storage& from, Storage& to, const QString& name, std::initializer_list<const char*> leave) {
    const std::shared_ptr<Storage> src = CompressChild(from, name);
    const std::shared_ptr<Storage> dst = to.CreateStorage(name);
    for (const VBSTATSTG& e : src->Elements()) {
        const QString element = e.Name();
        if (std::none_of(leave.begin(), leave.end(), [&](const char* l) { return element == QLatin1String(l); }))
            CompressCopy(*src, *dst, element);
    }
    return dst;
}

// Copies every curve storage of a folder, the curves compressed in time.
void CopyCurves(Storage& from, Storage& to, qint32 t, const QString& folder) {
    for (const VBSTATSTG& e : from.Elements()) {
        const QString name = e.Name();
        if (t == 1) {
            CompressCopy(from, to, name);
            continue;
        }
        const VbArray<float> curve = TimeCompressed(ReadCurve(*CompressChild(from, name), folder + QLatin1Char('/') + name), t);
        const std::shared_ptr<Storage> dst = CompressCopyLeaving(from, to, name, {"Data"});
        CompressPutArray(*dst, QStringLiteral("Data"), curve);
    }
}

template <typename T>
T ElementOr0(const VbArray<T>& a, qint32 i) {
    return a.IsDimensioned() && a.Count() > 0 && i >= a.LBound() && i <= a.UBound() ? a(i) : T{};
}

// The points the scan measured: its count of decays, or the decays it holds when it keeps no
// count. A map stopped early holds fewer than the positions it planned.
qint32 MeasuredPoints(Storage& info, Storage& decays) {
    if (const std::optional<QVariant> v = CompressRead(info, QStringLiteral("NbOfDecays"), vbLong)) return std::max(0, v->toInt());
    return decays.Elements().Count();
}

// Merges the points in space: the new decays, then the new map arrays.
void CompressSpace(Storage& srcDecays, Storage& dstDecays, Storage& srcInfo, Storage& dstInfo, qint32 measured, qint32 t,
                   qint32 s) {
    const auto array = [&](const char* name, bool zerosWhenMissing) {
        const std::shared_ptr<Stream> st = srcInfo.OpenStream(QString::fromLatin1(name));
        if (!st) {
            // A scan never writes the R-squared values: without them they are zeros.
            if (zerosWhenMissing) return VbArray<float>();
            CompressRaise(VbErr::ObjectError + 1, QStringLiteral("The scan file has no stream DecayInfo/") + QString::fromLatin1(name));
        }
        return st->ReadBufSng();
    };
    const auto intArray = [&](const char* name) {
        const std::shared_ptr<Stream> st = srcInfo.OpenStream(QString::fromLatin1(name));
        if (!st) CompressRaise(VbErr::ObjectError + 1, QStringLiteral("The scan file has no stream DecayInfo/") + QString::fromLatin1(name));
        return st->ReadBufInt();
    };
    const VbArray<qint16> xs = intArray("Xs"), ys = intArray("Ys"), zs = intArray("Zs");
    const VbArray<float> rsq = array("Rsquares", true), intensity = array("Intensities", false),
                         perTime = array("IntensitiesDivTime", false), lifetime = array("Lifetimes", false);
    (void)perTime;   // replaced by the recomputed ratio
    if (!xs.IsDimensioned() || xs.Count() == 0 || xs.LBound() != 0)
        CompressRaise(VbErr::SubscriptOutOfRange, QStringLiteral("The map's X array is damaged"));
    const qint32 n = PointCount(xs);
    if (ys.Count() == 0 || ys.LBound() != 0 || ys.UBound() < n - 1)
        CompressRaise(VbErr::SubscriptOutOfRange, QStringLiteral("The map's Y array is damaged"));
    // The grid and the size of the new maps come from every position of the map; only the
    // points that were measured have decays to merge.
    const qint32 stepX = GridStep(xs, n), stepY = GridStep(ys, n);
    const qint32 m = static_cast<qint32>(std::nearbyint(double(n) / s / s));
    const qint32 points = std::min(n, measured);
    const std::vector<std::vector<qint32>> groups = GroupPoints(xs, ys, points, s, stepX, stepY);
    if (points > 0 && groups.empty())
        CompressRaise(VbErr::ObjectError + 3, QStringLiteral("The map's points are not on a grid (a step of 0)"));
    if (static_cast<qint64>(groups.size()) > qint64(m) + 1)
        CompressRaise(VbErr::SubscriptOutOfRange,
                      QStringLiteral("%1 groups do not fit the %2 points of the compressed map").arg(groups.size()).arg(m + 1));

    // The curve length of the new decays: decay 1's, as compressed in time.
    qint32 c1 = 0;
    if (points > 0) c1 = TimeCompressed(ReadCurve(*CompressChild(srcDecays, QStringLiteral("1")), QStringLiteral("Decays/1")), t).UBound();

    VbArray<qint16> nx(0, m), ny(0, m), nz(0, m);
    VbArray<float> nrt(0, m), nint(0, m), nper(0, m), nlife(0, m), nrsq(0, m);
    for (size_t k = 0; k < groups.size(); ++k) {
        const std::vector<qint32>& g = groups[k];
        VbArray<float> sum(1, c1);
        qint64 sx = 0, sy = 0, sz = 0;
        float rt = 0, inten = 0, life = 0, r2 = 0;
        for (qint32 p : g) {
            const QString name = QString::number(p + 1);
            const std::shared_ptr<Storage> d = CompressChild(srcDecays, name);
            const VbArray<float> curve = TimeCompressed(ReadCurve(*d, QStringLiteral("Decays/") + name), t);
            if (curve.Count() > 0)
                for (qint32 ch = std::max(1, curve.LBound()); ch <= std::min(c1, curve.UBound()); ++ch) sum(ch) += curve(ch);
            const std::optional<QVariant> prt = CompressRead(*d, QStringLiteral("RT"), vbSingle);
            if (!prt) CompressRaise(VbErr::ObjectError + 1, QStringLiteral("The scan file has no stream Decays/%1/RT").arg(name));
            rt += prt->toFloat();
            inten += ElementOr0(intensity, p);
            life += ElementOr0(lifetime, p);
            r2 += ElementOr0(rsq, p);
            sx += ElementOr0(xs, p);
            sy += ElementOr0(ys, p);
            sz += ElementOr0(zs, p);
        }
        const double count = static_cast<double>(g.size());
        nx(qint32(k)) = static_cast<qint16>(std::nearbyint(double(sx) / count));
        ny(qint32(k)) = static_cast<qint16>(std::nearbyint(double(sy) / count));
        nz(qint32(k)) = static_cast<qint16>(std::nearbyint(double(sz) / count));
        nrt(qint32(k)) = rt;
        nint(qint32(k)) = inten;
        nper(qint32(k)) = rt != 0 ? inten / rt : 0.0f;
        nlife(qint32(k)) = life / static_cast<float>(g.size());
        nrsq(qint32(k)) = r2 / static_cast<float>(g.size());

        // Decay k + 1 keeps its own other streams (its pinhole) and takes the group's curve.
        const QString target = QString::number(k + 1);
        const bool own = srcDecays.OpenStorage(target) != nullptr;   // let go before it is copied
        const std::shared_ptr<Storage> out =
            own ? CompressCopyLeaving(srcDecays, dstDecays, target, {"Data", "RT"}) : dstDecays.CreateStorage(target);
        CompressPutArray(*out, QStringLiteral("Data"), sum);
        CompressPutValue(*out, QStringLiteral("RT"), QVariant::fromValue<float>(rt));
    }

    CompressPutArray(dstInfo, QStringLiteral("Xs"), nx);
    CompressPutArray(dstInfo, QStringLiteral("Ys"), ny);
    CompressPutArray(dstInfo, QStringLiteral("Zs"), nz);
    CompressPutArray(dstInfo, QStringLiteral("Rsquares"), nrsq);
    CompressPutArray(dstInfo, QStringLiteral("Lifetimes"), nlife);
    CompressPutArray(dstInfo, QStringLiteral("Intensities"), nint);
    CompressPutArray(dstInfo, QStringLiteral("IntensitiesDivTime"), nper);
    // A merged point holds a filled point's counts when one of its points was filled.
    if (const std::shared_ptr<Stream> st = srcInfo.OpenStream(QStringLiteral("FilledPoints"))) {
        const VbArray<qint32> filled = st->ReadBufLong();
        std::vector<char> isFilled(static_cast<size_t>(n) + 1, 0);
        for (qint32 p : filled)
            if (p >= 1 && p <= n) isFilled[p] = 1;
        std::vector<qint32> merged;
        for (size_t k = 0; k < groups.size(); ++k)
            if (std::any_of(groups[k].begin(), groups[k].end(), [&](qint32 p) { return isFilled[p + 1] != 0; }))
                merged.push_back(static_cast<qint32>(k + 1));
        dstInfo.DestroyElement(QStringLiteral("FilledPoints"));
        if (!merged.empty()) CompressPutArray(dstInfo, QStringLiteral("FilledPoints"), VbArray<qint32>::FromVector(merged, 0));
    }
}

// Copies the scan into root, compressed.
void BuildCompressed(const std::shared_ptr<Storage>& workRoot, const std::shared_ptr<Storage>& root, qint32 t, qint32 s,
                     const std::function<void(const QString&)>& progress) {
    Storage& work = *workRoot;
    {
        DocProperties from;
        from.BindToStorage(workRoot);
        const QString application = from.Application(), author = from.Author(), revision = from.Revision();
        from.CloseFile();
        DocProperties to;
        to.BindToStorage(root);
        to.SetApplication(application);
        to.SetAuthor(author);
        to.SetRevision(revision);
        to.SetLastSavedBy(TcspcDataSetFile::LoggedOnUserName());
        to.CloseFile();
    }
    Storage& dst = *root;
    CompressPutValue(dst, QStringLiteral("Version"), QStringLiteral("version 1.0"));

    const std::shared_ptr<Storage> srcInfo = CompressChild(work, QStringLiteral("Information"));
    const std::shared_ptr<Storage> info = dst.CreateStorage(QStringLiteral("Information"));
    for (const char* name : {"Name", "Measurement", "MeasurementType", "TCal", "RTPreset", "PeakPreset", "PromptMode",
                             "PromptRTPreset", "PromptPeakPreset", "DwellIndex", "DwellUnits", "Range", "SweepsPreset"}) {
        const QString n = QString::fromLatin1(name);
        if (srcInfo->OpenStream(n)) CompressCopy(*srcInfo, *info, n);
    }
    const auto factor = [&](const char* name) {
        const std::optional<QVariant> old = CompressRead(*srcInfo, QString::fromLatin1(name), vbLong);
        return old ? old->toInt() : 1;
    };

    const std::shared_ptr<Storage> srcPrompts = CompressChild(work, QStringLiteral("Prompts"));
    const std::shared_ptr<Storage> srcDecays = CompressChild(work, QStringLiteral("Decays"));
    const std::shared_ptr<Storage> srcDecayInfo = CompressChild(work, QStringLiteral("DecayInfo"));
    const std::shared_ptr<Storage> prompts = dst.CreateStorage(QStringLiteral("Prompts"));
    const std::shared_ptr<Storage> decays = dst.CreateStorage(QStringLiteral("Decays"));
    const std::shared_ptr<Storage> decayInfo = dst.CreateStorage(QStringLiteral("DecayInfo"));

    if (t != 1) progress(QStringLiteral("Time compression - Step 1 of 1"));
    CopyCurves(*srcPrompts, *prompts, t, QStringLiteral("Prompts"));
    // The maps a merge in space writes anew are not copied.
    for (const VBSTATSTG& e : srcDecayInfo->Elements()) {
        const QString name = e.Name();
        static const QStringList kRemapped{QStringLiteral("Xs"), QStringLiteral("Ys"), QStringLiteral("Zs"),
                                           QStringLiteral("Rsquares"), QStringLiteral("Lifetimes"), QStringLiteral("Intensities"),
                                           QStringLiteral("IntensitiesDivTime"), QStringLiteral("FilledPoints")};
        if (s == 1 || !kRemapped.contains(name)) CompressCopy(*srcDecayInfo, *decayInfo, name);
    }
    if (s == 1) {
        CopyCurves(*srcDecays, *decays, t, QStringLiteral("Decays"));
    } else {
        progress(QStringLiteral("Spatial compression - Step 1 of 1"));
        CompressSpace(*srcDecays, *decays, *srcDecayInfo, *decayInfo, MeasuredPoints(*srcInfo, *srcDecays), t, s);
    }
    if (t != 1) {
        const std::optional<QVariant> tcal = CompressRead(*srcInfo, QStringLiteral("TCal"), vbSingle);
        if (tcal) CompressPutValue(*info, QStringLiteral("TCal"), QVariant::fromValue<float>(tcal->toFloat() * float(t)));
        CompressPutValue(*info, QStringLiteral("TimeCompression"), QVariant::fromValue<qint32>(Vb::CLng(double(factor("TimeCompression")) * t)));
    }
    if (s != 1)
        CompressPutValue(*info, QStringLiteral("SpatialCompression"),
                         QVariant::fromValue<qint32>(Vb::CLng(double(factor("SpatialCompression")) * s)));

    const std::shared_ptr<Storage> srcPicture = CompressChild(work, QStringLiteral("Picture"));
    const std::shared_ptr<Storage> picture = dst.CreateStorage(QStringLiteral("Picture"));
    for (const char* name : {"BitmapBytes", "CameraScale", "Name", "Comment", "Objective", "ScalingFactor", "CameraWidth",
                             "CameraHeight", "CalibObjective"}) {
        const QString n = QString::fromLatin1(name);
        if (srcPicture->OpenStream(n)) CompressCopy(*srcPicture, *picture, n);
    }
}

// The working copy of the scan beside the new file. Its name is fixed, so that what a save
// killed part-way left there is removed by the next save to that name.
QString WorkingCopyName(const QString& target) { return target + QStringLiteral(".source"); }

// The working copy, made anew and removed when the save ends, whatever its end.
class WorkingCopy {
public:
    explicit WorkingCopy(QString path) : m_path(std::move(path)) {}
    ~WorkingCopy() {
        if (m_made) QFile::remove(m_path);
    }
    WorkingCopy(const WorkingCopy&) = delete;
    WorkingCopy& operator=(const WorkingCopy&) = delete;
    const QString& Path() const { return m_path; }

    // A byte copy of the scan (the scan itself stays open in the program); the reason when
    // it cannot be made.
    std::optional<QString> CopyOf(const QString& source) {
        const QFileInfo leftover(m_path);
        if ((leftover.exists() || leftover.isSymLink()) && !MFile::KillUserFile(m_path))
            return QStringLiteral("the file an earlier save left, ") + QDir::toNativeSeparators(m_path) +
                   QStringLiteral(", cannot be removed");
        QFile in(source);
        if (!in.open(QIODevice::ReadOnly)) return in.errorString();
        QFile copy(m_path);
        // Made here and now, readable by its owner only: never a file someone else put there.
        if (!copy.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            return copy.errorString();
        m_made = true;
        QByteArray chunk;
        while (!(chunk = in.read(1 << 20)).isEmpty())
            if (const std::optional<QString> why = WriteWhole(copy, chunk)) return why;
        if (in.error() != QFileDevice::NoError) return in.errorString();
        if (!copy.flush()) return copy.errorString();
        copy.close();
        if (copy.error() != QFileDevice::NoError) return copy.errorString();
        return std::nullopt;
    }

private:
    // The whole chunk, or the system's reason it could not be written. A write the disk takes in
    // part reports no error of its own: the rest is written again, and the refusal of that
    // write says why (the disk full, a quota, a failing device).
    static std::optional<QString> WriteWhole(QFile& file, const QByteArray& chunk) {
        qint64 done = 0;
        while (done < chunk.size()) {
            const qint64 n = file.write(chunk.constData() + done, chunk.size() - done);
            if (n <= 0) return file.errorString();
            done += n;
        }
        return std::nullopt;
    }

    QString m_path;
    bool m_made = false;
};

// Whether the user lets the new file replace the one at path (none there: nothing to ask).
// The existing file stays as it is until the new one is complete and renamed over it.
bool ReplaceAllowed(const QString& path) {
    if (!MFile::FileExists(path)) return true;
    Log(QStringLiteral("MicroScan_CompressFile2: file (") + path + QStringLiteral(") exists..."));
    FFileReplace question;
    question.TargetFilename = path;
    Ui::Prompt::Current().ShowModal(question);
    Log(QStringLiteral("MicroScan_CompressFile2: ...overwrite permission ") +
        (question.Yes ? QStringLiteral("granted") : QStringLiteral("denied")));
    return question.Yes;
}

class CompressPointer {
public:
    CompressPointer() {
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
            m_set = true;
        }
    }
    ~CompressPointer() {
        if (m_set) QGuiApplication::restoreOverrideCursor();
    }

private:
    bool m_set = false;
};

} // namespace

namespace MicroScanCompression {

QString MicroScan_CompressFile2(const QString& source, qint16 timeFactor, qint16 spatialFactor,
                                const std::function<void(const QString&)>& progress) {
    const auto tell = [&](const QString& text) {
        if (progress) progress(text);
    };
    QString chosen;
    const auto failed = [&](const QString& reason) {
        Log(QStringLiteral("MicroScan_CompressFile2: compression error, ") + chosen);
        tell(QString());
        if (!reason.isEmpty())
            Ui::Prompt::Current().MsgBox(QStringLiteral("The compressed file could not be saved: ") + reason, Ui::Exclamation,
                                         QStringLiteral("Save compressed data"));
        return QString();
    };
    Ui::FileRequest req;
    req.Title = QStringLiteral("Save EVQ file");
    req.Filter = QStringLiteral("EVQ Files|*.evq");
    req.DefaultExt = QStringLiteral("evq");
    req.Flags = Ui::HideReadOnly | Ui::PathMustExist;
    const std::optional<QString> answer = Ui::Prompt::Current().SaveFile(req);
    if (!answer || answer->isEmpty()) return failed(QString());   // a cancel is no failure to report
    chosen = *answer;
    const qint32 t = std::max<qint32>(1, timeFactor), s = std::max<qint32>(1, spatialFactor);
    if (QFileInfo(chosen).absoluteFilePath() == QFileInfo(source).absoluteFilePath())
        return failed(QStringLiteral("the scan cannot be saved over itself."));
    // A scan already saved under the chosen name is replaced only when the user says so, as
    // every other save asks.
    if (!ReplaceAllowed(chosen)) return QString();

    WorkingCopy copy(WorkingCopyName(QFileInfo(chosen).absoluteFilePath()));
    if (const std::optional<QString> why = copy.CopyOf(source))
        return failed(QStringLiteral("the scan file could not be copied (") + *why + QStringLiteral(")."));

    CompressPointer pointer;
    tell(QStringLiteral("File compression - Step 1 of 1"));
    try {
        Cfb::Status why;
        std::shared_ptr<Storage> work = MStorage::OpenStorageFile(copy.Path(), why);
        if (!work) MStorage::RaisePlatformError(why, kCompressSrc);
        TcspcDataSetFile::WriteThroughTemporary(chosen, [&](const std::shared_ptr<Storage>& root) {
            BuildCompressed(work, root, t, s, tell);
        }, {}, LeftoverFile::Keeping{QStringLiteral("Save compressed data"), LeftoverFile::OpenedBy::FileOpen});
    } catch (const CompressTooFewChannels&) {
        tell(QString());
        Ui::Prompt::Current().MsgBox(QStringLiteral("Data can not be compressed"));
        return QString();
    } catch (const AppError& e) {
        // The engine's words and number go to the log; the box says what the user can act on.
        Log(QStringLiteral("MicroScan_CompressFile2: ") + QString::number(e.Number) + QStringLiteral(", ") + e.Description,
            MDebug::Warning);
        // A fault of the disk (full, read-only, failing) in the words every writer uses; a scan
        // that cannot be compressed as it is says what in it stands in the way.
        if (e.SysError != 0 || e.Number == TcspcDataSetFile::ErrDeviceIO)
            return failed(FileRefusal::WriteWords(e, chosen, QStringLiteral("a microscope scan file")) + QStringLiteral("."));
        return failed(e.Description + QStringLiteral("."));
    }
    tell(QString());
    return chosen;
}

} // namespace MicroScanCompression
