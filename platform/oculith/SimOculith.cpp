/*
 * Simulates the microscope library: a camera that renders the simulated slide, a stage with queued
 * timed moves and trigger pulses, a scripted or grid position selection, map and progress state,
 * and moment-based lifetime estimates. Each public member first calls Record, which journals the
 * call into Calls or throws OculithError when the member is listed in Failing. Settings come
 * through the Surroundings callbacks and fall back to defaults. Stage moves go through Travel,
 * which advances m_stageFreeAtNs, queues pulses in m_pending and, with TimedStage, adds Legs that
 * PositionNow interpolates on the monotonic clock. Windows are driven only when m_windows exists.
 * SetTriggers must come before SweepRow, SelectPositions before GridX and XIntervals, and
 * Show3DMaps before Show3DMapPoint.
 */
#include "SimOculith.h"
#include "OculithMap2DView.h"
#include "OculithWindows.h"
#include "SimMicroscopeSample.h"
#include "Clock.h"
#include "SimJournal.h"
#include "WaitUntil.h"
#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMetaObject>
#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <type_traits>

namespace {

// The backslash is escaped, so the section is Settings\Microscope. Camera size, objective and X
// speed are all read from it.
const QString kSimOculithSection = QStringLiteral("Settings\\Microscope");

// The photo is rendered at this size whatever the camera's pixel count.
constexpr int kSimOculithPhotoWidth = 640;

// Formats Record's arguments for the journal. There are separate qint16 and qint32 overloads, so
// each argument type passed to Record must match one of them. Bools are written True/False.
QString SimOculithArg(double v) { return QString::number(v); }
QString SimOculithArg(qint32 v) { return QString::number(v); }
QString SimOculithArg(qint16 v) { return QString::number(v); }
QString SimOculithArg(bool v) { return v ? QStringLiteral("True") : QStringLiteral("False"); }
QString SimOculithArg(const QString& v) { return v; }

// First channel of the largest value (0 for an empty curve).
size_t SimOculithPeakIndex(const std::vector<float>& curve) {
    // max_element returns the first of equal maxima, so {1,5,5} gives 1.
    return curve.empty() ? 0 : static_cast<size_t>(std::max_element(curve.begin(), curve.end()) - curve.begin());
}

// Mean channel of the counts from `from` on (NaN without counts).
double SimOculithCentroid(const std::vector<float>& curve, size_t from) {
    // Negative counts are clamped to zero. For example, {0,2,2} from 0 gives sum 4 and weighted 6,
    // so the centroid is 1.5. NaN results when nothing positive lies at or after `from`, including
    // when `from` is past the end.
    double sum = 0.0, weighted = 0.0;
    for (size_t i = from; i < curve.size(); ++i) {
        const double c = std::max(0.0F, curve[i]);
        sum += c;
        weighted += c * static_cast<double>(i);
    }
    return sum > 0.0 ? weighted / sum : std::nan("");
}

// The 2-D map view of the simulated library: it records what it was asked and shows the map
// window when the library shows windows.
class SimOculithMap2D : public OculithMap2DView {
public:
    // Holds a reference to the owner's Calls, so the view must not outlive the SimOculith that
    // made it. `windows` may be null.
    SimOculithMap2D(QStringList& calls, OculithWindows* windows) : m_calls(calls), m_windows(windows) {}
    void SetMode(qint32 mode) override { Sim::Journal(m_calls, QStringLiteral("Map2D.SetMode(%1)").arg(mode)); }
    void Show(const OculithMap2DRequest& r) override {
        // Journals entries such as "Map2D.Show(caption,count)".
        Sim::Journal(m_calls, QStringLiteral("Map2D.Show(%1,%2)").arg(r.Caption).arg(r.Count));
        if (m_windows) m_windows->ShowMap2D(r);
    }
    void Close() override {
        Sim::Journal(m_calls, QStringLiteral("Map2D.Close"));
        if (m_windows) m_windows->CloseMap2D();
    }

private:
    QStringList& m_calls;
    OculithWindows* m_windows;
};

} // namespace

// Empty Surroundings means every setting takes its default, no windows are shown, the stage is
// untimed and photos go to the temporary folder.
SimOculith::SimOculith() : SimOculith(Surroundings{}) {}

// The temporary folder is created once per instance and, as QTemporaryDir does by default, removed
// when the instance is destroyed. Windows exist only when a parent widget is given.
SimOculith::SimOculith(Surroundings around) : m_around(std::move(around)), m_temp(std::make_unique<QTemporaryDir>()) {
    if (m_around.WindowParent) m_windows = std::make_unique<OculithWindows>(m_around.WindowParent, m_mdgs);
}

SimOculith::~SimOculith() = default;

template <class... A>
void SimOculith::Record(const char* member, const A&... args) {
    // The Failing check comes before journaling, so a failing call throws code 1001, is absent
    // from Calls and changes no state.
    if (Failing.contains(QLatin1String(member)))
        throw OculithError(1001, QStringLiteral("Oculith.%1 failed").arg(QLatin1String(member)));
    QString entry = QString::fromLatin1(member);
    if constexpr (sizeof...(args) > 0) {
        QStringList parts;
        (parts << ... << SimOculithArg(args));
        entry += QLatin1Char('(') + parts.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    Sim::Journal(Calls, std::move(entry));
}

QString SimOculith::Setting(const QString& section, const QString& key, const QString& def) const {
    // Without a Setting callback, every lookup returns its default text.
    return m_around.Setting ? m_around.Setting(section, key, def) : def;
}

qint32 SimOculith::CameraWidth() const {
    // The text is parsed as a double and truncated to int, so "1600.7" gives 1600. Non-numeric,
    // zero or negative text falls back to 1600.
    const int w = Setting(kSimOculithSection, QStringLiteral("CameraWidth"), QStringLiteral("1600")).toDouble();
    return w > 0 ? w : 1600;
}

qint32 SimOculith::CameraHeight() const {
    const int h = Setting(kSimOculithSection, QStringLiteral("CameraHeight"), QStringLiteral("1200")).toDouble();
    return h > 0 ? h : 1200;
}

double SimOculith::UmPerPixel() const {
    const double objective = Setting(kSimOculithSection, QStringLiteral("Objective"), QString::number(kOculithDefaultObjective)).toDouble();
    // With an objective of 10 this is 0.2 um per camera pixel, so a 1600-pixel-wide photo spans
    // 320 um. A zero, negative or unparsable objective falls back to kOculithDefaultObjective.
    return 2.0 / (objective > 0.0 ? objective : kOculithDefaultObjective);
}

// With width 1600 and 0.2 um/pixel, px 800 maps to the anchor itself and px 900 to the anchor plus
// 20 um.
double SimOculith::StageXOf(double px, double xAnchor) const { return xAnchor + (px - CameraWidth() / 2.0) * UmPerPixel(); }
double SimOculith::StageYOf(double py, double yAnchor) const { return yAnchor + (py - CameraHeight() / 2.0) * UmPerPixel(); }

QImage SimOculith::Photograph(double xUm, double yUm) const {
    const Sim::SimMicroscopeSample& slide = Sim::SimMicroscopeSample::Default();
    const int w = kSimOculithPhotoWidth;
    // Keeps the camera's aspect ratio: 640 × 1200 / 1600 = 480 rows, and at least 1 row.
    const int h = std::max(1, static_cast<int>(std::lround(static_cast<double>(w) * CameraHeight() / CameraWidth())));
    // Each rendered pixel covers CameraWidth/640 camera pixels. At 1600 wide that is 2.5 camera
    // pixels, or 0.5 um at 0.2 um/pixel.
    const double umPerImagePixel = UmPerPixel() * CameraWidth() / w;
    QImage image(w, h, QImage::Format_RGB32);
    for (int j = 0; j < h; ++j) {
        // A Format_RGB32 scanline holds one QRgb per pixel.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(j));
        const double y = yUm + (j - h / 2.0) * umPerImagePixel;
        for (int i = 0; i < w; ++i) {
            const double x = xUm + (i - w / 2.0) * umPerImagePixel;
            const Sim::SimMicroscopeRegion* r = slide.RegionAt(x, y);
            // Transmitted white light: the cells absorb, tinted by their stain (longer lifetime,
            // bluer), on a bright slide with a little grain.
            const int grain = static_cast<int>((static_cast<unsigned>(i * 7919 + j * 104729) >> 3) % 9) - 4;
            // The grain depends only on (i, j) and lies in -4..4, so the same stage position
            // always renders the same image. The bare-slide values stay within 0..255 without
            // clamping.
            if (!r) {
                line[i] = qRgb(226 + grain, 224 + grain, 216 + grain);
            } else {
                // The tint saturates at a 6 ns lifetime. At 3 ns it is 0.5, which takes 30 off red
                // and adds 40 to blue.
                const double tint = std::clamp(r->LifetimeNs / 6.0, 0.0, 1.0);
                const int dark = static_cast<int>(90.0 * r->Brightness);
                line[i] = qRgb(std::clamp(200 - dark - static_cast<int>(60 * tint) + grain, 0, 255),
                               std::clamp(190 - dark / 2 + grain, 0, 255),
                               std::clamp(150 + static_cast<int>(80 * tint) - dark / 3 + grain, 0, 255));
            }
        }
    }
    return image;
}

QString SimOculith::TakePhoto() {
    QString folder = m_around.PhotoFolder;
    // With no PhotoFolder set, photos land in the temporary folder and vanish with the instance.
    if (folder.isEmpty()) folder = m_temp->path();
    if (!QDir().mkpath(folder)) throw OculithError(1002, QStringLiteral("Cannot make the photo folder ") + folder);
    QString path;
    // The name carries the time to the second plus a counter that increments on every try. Two
    // photos in the same second therefore differ, and an existing file only advances the counter.
    do {
        path = QDir(folder).filePath(QStringLiteral("Photo_%1_%2.png")
                                         .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_hhmmss")))
                                         .arg(++m_photoCount));
    } while (QFileInfo::exists(path));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Encodes the PNG in memory first and writes it through WritePhotoFile. The photo therefore
    // adds a WritePhotoFile journal entry and fails if that member is in Failing. The photo is
    // taken at m_stageX/m_stageY, which is the end of the last queued move, not the position on
    // the clock.
    Photograph(m_stageX, m_stageY).save(&buffer, "PNG");
    WritePhotoFile(path, bytes);
    return path;
}

void SimOculith::StartUp(qint32& answer) {
    Record("StartUp");
    answer = 0;
}

void SimOculith::CloseDown(qint32& answer) {
    Record("CloseDown");
    answer = 0;
    // Closing down also closes every library window.
    if (m_windows) m_windows->CloseAll();
}

QString SimOculith::TempPhotoPath() {
    Record("TempPhotoPath");
    // Names run photo1.png, photo2.png and so on. The counter only advances when the folder is
    // valid.
    if (!m_temp->isValid()) throw OculithError(1003, QStringLiteral("No folder for temporary photos"));
    return m_temp->filePath(QStringLiteral("photo%1.png").arg(++m_tempCount));
}

void SimOculith::WritePhotoFile(const QString& path, const QByteArray& bytes) {
    Record("WritePhotoFile", path);
    // QSaveFile writes to a temporary file and renames it on commit, so a failed open, short write
    // or commit leaves nothing at `path` and throws 1004.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw OculithError(1004, QStringLiteral("Cannot write the photo file ") + path);
}

void SimOculith::ReadPhotoFile(const QString& path, QByteArray& bytes) {
    Record("ReadPhotoFile", path);
    QFile file(path);
    // Any open failure is reported as code 53, "File not found".
    if (!file.open(QIODevice::ReadOnly)) throw OculithError(53, QStringLiteral("File not found: ") + path);
    bytes = file.readAll();
}

void SimOculith::ShowPhotoWithMarker(const QString& path, qint16 x, qint16 y) {
    Record("ShowPhotoWithMarker", path, x, y);
    // Shows one marker at (x, y) on the photo.
    if (m_windows) m_windows->ShowPhoto(path, {x}, {y}, 1, 0.0F, CameraWidth(), CameraHeight());
}

void SimOculith::CloseMaps() {
    Record("CloseMaps");
    // After this, MapPoints reads 0 and Show3DMapPoint throws until Show3DMaps is called again.
    // The stored arrays are kept.
    m_mapsShown = false;
    m_mapPoints = 0;
    if (m_windows) {
        m_windows->CloseMaps3D();
        // The photo is part of the map's display, whatever showed it (the positions, the anchor
        // chosen on it, a click on the map's Photo item), and goes with it.
        m_windows->HidePhoto();
    }
}

void SimOculith::SetMapCaptions(const QStringList& captions) {
    // Captions appear in the journal joined by '|'. They are used by the next Show3DMaps.
    Record("SetMapCaptions", captions.join(QLatin1Char('|')));
    m_captions = captions;
}

void SimOculith::Show3DMaps(const std::vector<float>& lifetimes, const std::vector<float>& intensities,
                            const std::vector<float>& intensitiesPerTime, const std::vector<float>& intensitiesPerTime2,
                            const std::vector<qint16>& x, const std::vector<qint16>& y, qint32 count) {
    Record("Show3DMaps", count);
    // A negative count is treated as 0.
    const size_t n = static_cast<size_t>(std::max(0, count));
    const size_t kept = std::min({lifetimes.size(), intensities.size(), intensitiesPerTime.size(), intensitiesPerTime2.size(),
                                  x.size(), y.size()});
    // Throws 9 when any array is shorter than `count`; for example, count 100 with 80 x values.
    if (kept < n) throw OculithError(9, QStringLiteral("Subscript out of range"));
    // Copies the first `kept` elements of a vector of the same type. All stored arrays end up the
    // length of the shortest input, which may exceed `count`.
    const auto first = [kept](const auto& v) { return std::decay_t<decltype(v)>(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(kept)); };
    m_mapLifetimes = first(lifetimes);
    m_mapIntensities = first(intensities);
    m_mapRates = first(intensitiesPerTime);
    m_mapX = first(x);
    m_mapY = first(y);
    // MapPoints is `count`, while Show3DMapPoint may address any point up to the stored length.
    m_mapPoints = count;
    m_mapsShown = true;
    if (m_windows) m_windows->ShowMaps3D(m_captions, m_mapLifetimes, m_mapIntensities, m_mapRates, m_mapX, m_mapY, count);
}

void SimOculith::Show3DMapPoint(qint32 point, float lifetime, float intensity, float intensityPerTime, float intensityPerTime2) {
    Record("Show3DMapPoint", point);
    (void)intensityPerTime2;
    // Points are 1-based, from 1 up to the stored length. Any point before Show3DMaps, or after
    // CloseMaps, throws 9.
    if (!m_mapsShown || point < 1 || static_cast<size_t>(point) > m_mapLifetimes.size())
        throw OculithError(9, QStringLiteral("Subscript out of range"));
    const size_t k = static_cast<size_t>(point - 1);
    m_mapLifetimes[k] = lifetime;
    m_mapIntensities[k] = intensity;
    m_mapRates[k] = intensityPerTime;
    // MapPoints follows the last point updated, so updating point 5 after showing 100 makes the
    // shown views hold 5 points.
    m_mapPoints = point;
    if (m_windows) m_windows->SetMapPoint(point, lifetime, intensity, intensityPerTime);
}

std::unique_ptr<OculithMap2DView> SimOculith::NewMap2DView() {
    Record("NewMap2DView");
    // The view keeps the raw windows pointer and a reference to Calls, so it must not outlive this
    // instance.
    return std::make_unique<SimOculithMap2D>(Calls, m_windows.get());
}

qint16 SimOculith::PromptPosition() {
    Record("PromptPosition");
    // Always answers position 0.
    return 0;
}

OculithSelection SimOculith::SelectPositions(const QString& photoFile, bool gridMode) {
    Record("SelectPositions", photoFile, gridMode);
    OculithSelection s;
    // A cancelled selection leaves m_last and XIntervals as the previous selection set them.
    if (Script.CancelSelection) {
        s.Cancelled = true;
        return s;
    }
    // The grid the script answers, unless the settings name another (Settings\Microscope\Simulation
    // GridColumns and GridRows: the live benchmark's map in the program).
    const auto grid = [this](const char* key, qint32 script) {
        // The setting must parse as a positive integer; otherwise the script's value is used. Both
        // are then raised to at least 1.
        bool ok = false;
        const qint32 v = Setting(QStringLiteral("Settings\\Microscope\\Simulation"), QString::fromLatin1(key), QString::number(script)).toInt(&ok);
        return ok && v > 0 ? v : script;
    };
    const qint32 cols = std::max(1, grid("GridColumns", Script.GridColumns)), rows = std::max(1, grid("GridRows", Script.GridRows));
    const qint32 w = CameraWidth(), h = CameraHeight();
    // The grid fills the middle half of the photo.
    const double stepX = cols > 1 ? w / 2.0 / (cols - 1) : 0.0;
    const double stepY = rows > 1 ? h / 2.0 / (rows - 1) : 0.0;
    const double x0 = cols > 1 ? w / 4.0 : w / 2.0, y0 = rows > 1 ? h / 4.0 : h / 2.0;
    // Positions are row by row with x varying fastest, and Z is always 0.
    for (qint32 r = 0; r < rows; ++r)
        for (qint32 c = 0; c < cols; ++c) {
            s.X.push_back(static_cast<qint16>(std::lround(x0 + c * stepX)));
            s.Y.push_back(static_cast<qint16>(std::lround(y0 + r * stepY)));
            s.Z.push_back(0);
        }
    s.Count = cols * rows;
    // The first and last points span the grid: (400,300)-(1200,900) for 8 × 8 at 1600 × 1200.
    s.Selection = {s.X.front(), s.Y.front(), s.X.back(), s.Y.back()};
    m_last = s;
    // XIntervals reports the gaps between columns: 7 for 8 columns.
    m_lastIntervals = cols - 1;
    // The program has told the scientist that the positions are chosen in the next window:
    // the simulated scientist's choice is shown there.
    if (m_windows) m_windows->ShowSelection(photoFile, s.X, s.Y, s.Count, CameraWidth(), CameraHeight());
    return s;
}

qint32 SimOculith::XIntervals() {
    Record("XIntervals");
    return m_lastIntervals;
}

std::vector<float> SimOculith::GridX() {
    Record("GridX");
    // The last selection's qint16 positions are widened to float. The result is empty before any
    // completed selection.
    return {m_last.X.begin(), m_last.X.end()};
}

std::vector<float> SimOculith::GridY() {
    Record("GridY");
    return {m_last.Y.begin(), m_last.Y.end()};
}

std::vector<float> SimOculith::GridZ() {
    Record("GridZ");
    return {m_last.Z.begin(), m_last.Z.end()};
}

void SimOculith::ShowPositions(const QString& photoFile, const std::vector<qint16>& x, const std::vector<qint16>& y,
                               qint32 count, float spotSize) {
    Record("ShowPositions", photoFile, count);
    if (m_windows) m_windows->ShowPhoto(photoFile, x, y, count, spotSize, CameraWidth(), CameraHeight());
}

void SimOculith::OpenProgress(const std::vector<qint16>& x, const std::vector<qint16>& y, qint32 first, qint32 count,
                              float spotSize) {
    Record("OpenProgress", first, count);
    m_progressShown = true;
    // ProgressNext starts at `first`.
    m_progressNext = first;
    if (m_windows) m_windows->ShowProgress(x, y, first, count, spotSize, {}, CameraWidth(), CameraHeight());
}

void SimOculith::UpdateProgress(qint32 next, qint32 count, float spotSize, float rate) {
    Record("UpdateProgress", next, count);
    m_progressNext = next;
    // ProgressNext is updated even when the window is hidden. Marking only happens while progress
    // is shown.
    if (m_windows && m_progressShown) m_windows->MarkProgress(next, count, spotSize, rate);
}

void SimOculith::HideProgress() {
    Record("HideProgress");
    m_progressShown = false;
    if (m_windows) {
        m_windows->HideProgress();
        // Hiding the progress also hides the selection window.
        m_windows->HideSelection();
    }
}

qint32 SimOculith::MoveStage(double x, double y, bool wait, bool absolute, double& xAnchor, double& yAnchor) {
    Record("MoveStage", x, y, wait, absolute);
    // x and y are photo pixels turned into um with the caller's anchor, which is not changed. With
    // anchor (1000,500), (900,600) and 0.2 um/pixel, the stage goes to (1020,500).
    const double tx = StageXOf(x, xAnchor), ty = StageYOf(y, yAnchor);
    // A move the caller waits on is made at once; one that returns at once takes its time.
    Travel(tx - m_stageX, ty - m_stageY, false, !(wait && absolute));
    // Travel has already added the difference. Assigning the target exactly keeps floating-point
    // rounding from accumulating over many moves.
    m_stageX = tx;
    m_stageY = ty;
    return 0;
}

void SimOculith::SetStageUm(double x, double y) {
    // Jumps without travel. Clearing the legs makes PositionNow report the new position at once.
    // m_stageFreeAtNs is unchanged, so later moves still queue behind it.
    m_stageX = x;
    m_stageY = y;
    m_legs.clear();
}

std::pair<double, double> SimOculith::PositionNow() const {
    if (!m_around.TimedStage || m_legs.empty()) return {m_stageX, m_stageY};
    const qint64 now = Clock::Current().MonotonicNs();
    // Legs are in start order. The first unfinished leg decides: before its start it reports its
    // start point, and during it the position is interpolated. A leg over 0–10 s from x 0 to 20
    // gives x 5 at 2.5 s. If every leg has finished, the target is returned.
    for (const Leg& l : m_legs) {
        if (now >= l.T1) continue;
        if (now <= l.T0) return {l.X0, l.Y0};
        const double f = static_cast<double>(now - l.T0) / static_cast<double>(l.T1 - l.T0);
        return {l.X0 + f * (l.X1 - l.X0), l.Y0 + f * (l.Y1 - l.Y0)};
    }
    return {m_stageX, m_stageY};
}

void SimOculith::WaitUntilStopped() {
    if (!m_around.TimedStage) return;
    const qint64 until = m_stageFreeAtNs;
    // With 3.5 s left, leftMs is 3500 and the wait allows 13500 ms. The predicate rereads
    // m_stageFreeAtNs, so shortening it ends the wait early.
    const qint64 leftMs = std::max<qint64>(0, (until - Clock::Current().MonotonicNs()) / 1000000);
    // StopSweep (the toolbar's Stop, from the event loop) brings the end forward.
    waitUntil([this] { return Clock::Current().MonotonicNs() >= m_stageFreeAtNs; }, nullptr, leftMs + 10000);
}

double SimOculith::StageXDistance(double photoDx, double photoDy) {
    Record("StageXDistance", photoDx, photoDy);
    // Converts photo pixels to um: 100 px at 0.2 um/pixel is 20 um. The Y variant likewise scales
    // photoDy.
    return photoDx * UmPerPixel();
}

double SimOculith::StageYDistance(double photoDx, double photoDy) {
    Record("StageYDistance", photoDx, photoDy);
    return photoDy * UmPerPixel();
}

void SimOculith::SetTriggers(qint32 axis, qint32 mode, qint32 pulse, double distance) {
    Record("SetTriggers", axis, mode, pulse, distance);
    // The sign of the distance is dropped; direction comes only from the mode.
    m_triggerDistance = std::abs(distance);
    // Pulses are on only for axis 1 with a nonzero distance.
    m_triggersOn = axis == 1 && m_triggerDistance > 0.0;
    // Mode 6 pulses only for +X positioning, mode 8 only for -X, and any other mode either way.
    m_triggerDirection = mode == 6 ? 1 : mode == 8 ? -1 : 0;
    // Turning triggers on arms them, so the next pulse, from a sweep or a positioning move, marks
    // the start of travel.
    m_armed = m_triggersOn;
    // The triggers are set as a row scan's sweep begins and reset at its end: its chosen
    // positions have served, and the program's own mapping progress takes over.
    if (m_windows) m_windows->HideSelection();
}

double SimOculith::SweepRow(double xDistance, double yDistance, qint32& a, qint32& b) {
    Record("SweepRow", xDistance, yDistance);
    // TriggerPositions holds only this sweep's pulses. m_pending keeps earlier ones until taken.
    m_triggers.clear();
    // Read before Travel, because Travel disarms on its first pulse.
    const bool marksStart = m_armed;
    Travel(xDistance, yDistance, true);
    // This sweep's pulses carry this time as TravelEndNs. StopSweep relies on that to tell them
    // apart from other moves' pulses.
    m_sweepEndNs = m_stageFreeAtNs;
    // The pulse that marks where the triggered travel starts is not one of the row's.
    m_triggerCount = static_cast<qint32>(m_triggers.size()) - (marksStart && !m_triggers.empty() ? 1 : 0);
    // a and b are always 0, and so is the return value.
    a = 0;
    b = 0;
    return 0.0;
}

double SimOculith::SpeedUmPerS() const {
    const double v = Setting(kSimOculithSection, QStringLiteral("XSpeed"), QStringLiteral("2")).toDouble();
    // Speeds that are zero, negative or unparsable fall back to 2 um/s.
    return v > 0.0 ? v : 2.0;
}

void SimOculith::Travel(double dx, double dy, bool sweep, bool timed) {
    // The move starts when the clock or the previous move allows and takes its time at the X
    // speed; a pulse goes out at the start of every trigger distance of X travel.
    const qint64 now = Clock::Current().MonotonicNs();
    // Moves queue up: each starts at the later of now and the previous move's end.
    const qint64 startNs = std::max(now, m_stageFreeAtNs);
    const double length = std::abs(dx);
    // At 2 um/s this is 5e8 ns per um. It is zero only for an untimed move on a TimedStage, which
    // then ends at its start. Without TimedStage, times still advance at the speed.
    const double nsPerUm = timed || !m_around.TimedStage ? 1e9 / SpeedUmPerS() : 0.0;
    // No pulses for zero X travel. Sweeps pulse in either direction, and positioning moves only in
    // the mode's direction.
    const bool pulses = m_triggersOn && length > 0.0 &&
                        (sweep || m_triggerDirection == 0 || (dx > 0.0 ? 1 : -1) == m_triggerDirection);
    // The duration is set by the longer axis at the X speed: dx 10 and dy 3 at 2 um/s take 5 s.
    const qint64 endNs = startNs + static_cast<qint64>(std::llround(std::max(length, std::abs(dy)) * nsPerUm));
    if (pulses) {
        // Pulses fall at 0, d, …, (n−1)d, none at the very end. Length 10 with d 1 gives 10
        // pulses. The 1e-9 keeps a whole number of distances, computed slightly low, from losing
        // its last pulse.
        const auto n = static_cast<qint32>(std::floor(length / m_triggerDistance + 1e-9));
        const double sign = dx < 0.0 ? -1.0 : 1.0;
        for (qint32 k = 0; k < n; ++k) {
            const double along = k * m_triggerDistance;
            Sim::SimStageTrigger t;
            t.XUm = m_stageX + sign * along;
            // Y advances in proportion to the X travel covered.
            t.YUm = m_stageY + dy * along / length;
            t.AtNs = startNs + static_cast<qint64>(std::llround(along * nsPerUm));
            t.TravelEndNs = endNs;
            if (sweep) m_triggers.emplace_back(t.XUm, t.YUm);
            // Once MaxPendingTriggers are waiting, the oldest half is dropped, so pulses nobody
            // takes are eventually lost.
            if (m_pending.size() >= MaxPendingTriggers) m_pending.erase(m_pending.begin(), m_pending.begin() + MaxPendingTriggers / 2);
            m_pending.push_back(t);
            // Any pulse disarms, including one from a positioning move.
            m_armed = false;
        }
    }
    m_stageFreeAtNs = endNs;
    if (m_around.TimedStage) {
        // The legs still to come or under way, and this one.
        std::erase_if(m_legs, [now](const Leg& l) { return l.T1 < now; });
        m_legs.push_back({startNs, m_stageFreeAtNs, m_stageX, m_stageY, m_stageX + dx, m_stageY + dy});
    }
    // m_stageX/m_stageY become the target after all queued moves, not the position on the clock.
    m_stageX += dx;
    m_stageY += dy;
}

std::vector<Sim::SimStageTrigger> SimOculith::TakeTriggers() {
    std::vector<Sim::SimStageTrigger> out;
    if (!m_around.TimedStage) {
        // Untimed, every pending pulse is handed over at once and m_pending is left empty.
        out.swap(m_pending);
        return out;
    }
    // Only the pulses whose time has come have gone out.
    const qint64 now = Clock::Current().MonotonicNs();
    // Pulses are appended in time order, so the first one still in the future separates the due
    // pulses from the rest.
    const auto due = std::find_if(m_pending.begin(), m_pending.end(), [now](const Sim::SimStageTrigger& t) { return t.AtNs > now; });
    out.assign(m_pending.begin(), due);
    m_pending.erase(m_pending.begin(), due);
    return out;
}

void SimOculith::WaitForStage() {
    Record("WaitForStage");
    WaitUntilStopped();
}

qint32 SimOculith::TriggerCount() {
    Record("TriggerCount");
    return m_triggerCount;
}

qint16 SimOculith::EndMove(double stageXDistance) {
    Record("EndMove", stageXDistance);
    // Timed, the stage stops where it is on the clock, then the move travels the distance, with
    // pulses if the direction allows.
    if (m_around.TimedStage) {
        // The sweep stops where the stage is now; its pulses still to come never go out. The
        // move of the given distance follows.
        StopSweep();
        Travel(stageXDistance, 0.0, false);
        return 0;
    }
    // Untimed, only X changes: there are no pulses or legs, and the free time is left as it was.
    m_stageX += stageXDistance;
    return 0;
}

void SimOculith::StopSweep() {
    Record("StopSweep");
    // Untimed, StopSweep only journals the call.
    if (!m_around.TimedStage) return;
    const qint64 now = Clock::Current().MonotonicNs();
    // Read before the legs are cleared; afterwards PositionNow would return the target.
    const std::pair<double, double> here = PositionNow();
    // The row's pulses that never go out are not counted as its triggers.
    const auto unsent = std::count_if(m_pending.begin(), m_pending.end(), [this, now](const Sim::SimStageTrigger& t) {
        // Only this sweep's pulses that have not gone out are counted. Future pulses of other
        // moves are dropped below without changing the count.
        return t.AtNs > now && t.TravelEndNs == m_sweepEndNs;
    });
    if (unsent > 0) {
        m_triggerCount = std::max<qint32>(0, m_triggerCount - static_cast<qint32>(unsent));
        // Unsent pulses are the sweep's last, so they come off the end. For example: 10 pulses,
        // count 9, and 4 sent leaves 6 unsent, so the count becomes 3 and 4 positions remain.
        m_triggers.resize(m_triggers.size() - std::min(m_triggers.size(), static_cast<size_t>(unsent)));
    }
    std::erase_if(m_pending, [now](const Sim::SimStageTrigger& t) { return t.AtNs > now; });
    m_legs.clear();
    m_stageX = here.first;
    m_stageY = here.second;
    // Stopping frees the stage now, or earlier if it was already free, so WaitUntilStopped
    // returns.
    m_stageFreeAtNs = std::min(m_stageFreeAtNs, now);
}

double SimOculith::LifetimeDefault(const std::vector<float>& prompt, const std::vector<float>& decay, bool promptPresent) {
    Record("LifetimeDefault", promptPresent);
    // Method of moments: the decay's mean arrival after the prompt's, or after its own peak.
    const double d = SimOculithCentroid(decay, promptPresent ? 0 : SimOculithPeakIndex(decay));
    if (std::isnan(d)) return 0.0;
    if (promptPresent) {
        const double p = SimOculithCentroid(prompt, 0);
        return std::isnan(p) ? 0.0 : std::max(0.0, d - p);
    }
    // Peak at 5 and centroid after it at 8 give 3 channels.
    return std::max(0.0, d - static_cast<double>(SimOculithPeakIndex(decay)));
}

double SimOculith::LifetimeIntegral(const std::vector<float>& prompt, const std::vector<float>& decay, bool promptPresent) {
    Record("LifetimeIntegral", promptPresent);
    (void)prompt;
    // The area after the peak over the peak's height: tau in channels for one exponential.
    const size_t peak = SimOculithPeakIndex(decay);
    // An empty decay, or one whose peak is not positive, gives 0.
    if (decay.empty() || decay[peak] <= 0.0F) return 0.0;
    double area = 0.0;
    for (size_t i = peak; i < decay.size(); ++i) area += std::max(0.0F, decay[i]);
    // The summed area starts at the peak channel, and for a sampled exponential it is about tau +
    // 0.5 peaks. Peak 100 with area 350 gives 3.
    return std::max(0.0, area / decay[peak] - 0.5);
}

double SimOculith::Peak(const std::vector<float>& decay) {
    Record("Peak");
    // Returns the peak's value, not its channel.
    return decay.empty() ? 0.0 : decay[SimOculithPeakIndex(decay)];
}

void SimOculith::SelectObjective() {
    Record("SelectObjective");
    if (m_windows) {
        // The current Objective is offered. An empty answer saves nothing, and nothing is saved
        // without a SaveSetting callback.
        const QString chosen = m_windows->ChooseObjective(Setting(kSimOculithSection, QStringLiteral("Objective"), QString::number(kOculithDefaultObjective)));
        if (!chosen.isEmpty() && m_around.SaveSetting) m_around.SaveSetting(kSimOculithSection, QStringLiteral("Objective"), chosen);
    }
}

void SimOculith::StageControl() {
    Record("StageControl");
    double x = m_stageX, y = m_stageY;
    // The stage only jumps when the dialog returns true.
    if (m_windows && m_windows->ShowStageControl(x, y)) SetStageUm(x, y);
}

bool SimOculith::StageCalibration() {
    Record("StageCalibration");
    // Answers whatever the script says.
    return Script.CalibrationCompletes;
}

void SimOculith::CameraWindow() {
    Record("CameraWindow");
    const QString path = TakePhoto();
    // TakePhoto has just advanced m_photoCount, so the name carries the number used in the file
    // name.
    const QString name = QStringLiteral("Photo %1").arg(m_photoCount);
    if (m_windows) m_windows->ShowPhoto(path, {}, {}, 0, 0.0F, CameraWidth(), CameraHeight());
    // SavePictureToEVQ is emitted whether or not windows exist.
    emit m_sp2.SavePictureToEVQ(name, path);
}

bool SimOculith::SelectAnchor(QString& photoFile, double& xAnchor, double& yAnchor) {
    Record("SelectAnchor");
    // A cancel leaves the outputs untouched.
    if (Script.CancelAnchor) return false;
    photoFile = TakePhoto();
    // The anchor is the stage target under the photo's centre, so StageXOf maps the centre pixel
    // back to it.
    xAnchor = m_stageX;
    yAnchor = m_stageY;
    if (m_windows) m_windows->ShowPhoto(photoFile, {static_cast<qint16>(CameraWidth() / 2)},
                                        {static_cast<qint16>(CameraHeight() / 2)}, 1, 0.0F, CameraWidth(), CameraHeight());
    return true;
}

bool SimOculith::StartPointOfInterest() {
    Record("StartPointOfInterest");
    // The centre pixel is where the pinhole lies.
    const auto cx = static_cast<qint16>(CameraWidth() / 2), cy = static_cast<qint16>(CameraHeight() / 2);
    if (m_windows) {
        // The scientist clicks the point on the photo of the slide under the stage, which marks
        // the pinhole; closing the window leaves the stage where it is.
        const auto [x, y] = PositionNow();
        m_windows->ChoosePoint(
            Photograph(x, y), CameraWidth(), CameraHeight(), cx, cy,
            [this](QPointF at) { PointOfInterestChosen(static_cast<qint16>(std::lround(at.x())), static_cast<qint16>(std::lround(at.y()))); },
            [this] { emit m_sp2.SelectPositionCancel(); });
        // Returns at once; the result arrives through the window's callbacks.
        return true;
    }
    // Without windows the script answers; the end of the selection arrives through the event
    // loop, as the library's event does.
    const bool ok = Script.PointOfInterestOK;
    // A negative script coordinate means the centre.
    const qint16 px = Script.PointOfInterestX >= 0 ? Script.PointOfInterestX : cx;
    const qint16 py = Script.PointOfInterestY >= 0 ? Script.PointOfInterestY : cy;
    // Queued on m_sp2's event loop, so the OK or Cancel signal arrives only after this returns and
    // once the loop runs. Listeners connected before then receive it.
    QMetaObject::invokeMethod(
        &m_sp2,
        [this, ok, px, py] {
            if (ok) PointOfInterestChosen(px, py);
            else emit m_sp2.SelectPositionCancel();
        },
        Qt::QueuedConnection);
    return true;
}

void SimOculith::PointOfInterestChosen(qint16 px, qint16 py) {
    // The stage brings the chosen point of the photo under the pinhole, where the cards count.
    const auto [x, y] = PositionNow();
    // At stage (1000,500) with 1600 × 1200 and 0.2 um/pixel, click (900,600) jumps the stage to
    // (1020,500). The jump clears any legs.
    SetStageUm(StageXOf(px, x), StageYOf(py, y));
    // Emitted after the stage has moved, carrying the clicked photo pixel.
    emit m_sp2.SelectPositionOK(px, py);
}

void SimOculith::SetWhiteLamp(qint32 on) {
    Record("SetWhiteLamp", on);
    // Stored unchanged and returned by WhiteLamp.
    m_whiteLamp = on;
}

qint32 SimOculith::WhiteLamp() {
    Record("WhiteLamp");
    return m_whiteLamp;
}
