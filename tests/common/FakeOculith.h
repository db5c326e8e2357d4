/*
 * Stands in for the microscope library so tests can drive stage, photo, map and progress calls
 * without hardware. Each call is logged through RecordingFake and answered from the public fields
 * above the members. Photo paths come from a counter inside a temporary folder the fake owns, so
 * WritePhotoFile and ReadPhotoFile round-trip real bytes for as long as the fake lives. Show3DMaps
 * fills the map vectors that Show3DMapPoint later edits in place, so a point can be drawn only
 * after a full map of at least that size. Map2D views from NewMap2DView log into this fake's Calls
 * and Map2DRequests, so they hold a reference to it.
 */
#pragma once
// The recording fake of the microscope library: commands in Calls ("MoveStage(100,200,True,True)"),
// questions in Asks ("TriggerCount"), scripted answers, and any member named in Failing raises
// the program's error. The photo file calls work on real files (temporary paths in a folder of
// its own), so what is written can be read back. The events are raised by the tests themselves:
//     fake.mdgs().NotifyClients(5, 0);  fake.sp2().SavePictureToEVQ("Photo 1", path);
#include "Oculith.h"
#include "OculithMap2DView.h"
#include "OculithMapPixel.h"
#include "OculithPointSelection.h"
#include "RecordingFake.h"
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <numeric>

class FakeOculith : public Oculith, public RecordingFake {
public:
    // Answers.
    OculithSelection Selection;                       // SelectPositions
    qint32 XIntervalsAnswer = 0;
    std::vector<float> GridXAnswer, GridYAnswer, GridZAnswer;
    double StageDistancePerPixel = 1.0;               // StageX/YDistance = photo distance x this
    qint32 TriggerCountAnswer = 0;
    double LifetimeAnswer = 0.0;                      // in channels, both methods
    bool CalibrationAnswer = true;
    bool AnchorChosen = true;
    QString AnchorPhoto;
    double AnchorX = 0.0, AnchorY = 0.0;
    bool PointOfInterestAnswer = true;
    qint32 WhiteLampState = 0;

    // What the maps were last given.
    QStringList Captions;
    // Copies of the last Show3DMaps arguments; Show3DMapPoint overwrites single entries, and the
    // second per-time intensity series is never kept.
    std::vector<float> MapLifetimes, MapIntensities, MapRates;
    std::vector<qint16> MapX, MapY;
    qint32 MapCount = 0;
    // The rate each progress step was given, in order.
    std::vector<float> ProgressRates;
    // Every 2-D map request shown.
    std::vector<OculithMap2DRequest> Map2DRequests;

    // Both report success by writing 0 into the out argument; nothing else changes.
    void StartUp(qint32& answer) override { Command("StartUp"); answer = 0; }
    void CloseDown(qint32& answer) override { Command("CloseDown"); answer = 0; }
    // Tests raise the library's events through these two members, which live as long as the fake.
    OculithMapPixel& mdgs() override { return m_mdgs; }
    OculithPointSelection& sp2() override { return m_sp2; }

    // The counter goes up before use, so the first path is photo1.png and the next photo2.png; it
    // never resets, so paths never repeat within one fake. Only a path is made: no file exists
    // until something writes it.
    QString TempPhotoPath() override {
        Ask("TempPhotoPath");
        return m_dir.filePath(QStringLiteral("photo%1.png").arg(++m_count));
    }
    // QSaveFile writes to a temporary file and renames it on commit, so a failed open, a short
    // write or a failed commit leaves any earlier file at path untouched and throws OculithError
    // 1004. The command is logged before the write, so it appears even when this throws.
    void WritePhotoFile(const QString& path, const QByteArray& bytes) override {
        Command("WritePhotoFile", path);
        QSaveFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
            throw OculithError(1004, QStringLiteral("Cannot write ") + path);
    }
    // A path that cannot be opened, such as a TempPhotoPath never written, throws OculithError 53;
    // otherwise bytes is replaced with the whole file.
    void ReadPhotoFile(const QString& path, QByteArray& bytes) override {
        Ask("ReadPhotoFile", path);
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) throw OculithError(53, QStringLiteral("File not found: ") + path);
        bytes = f.readAll();
    }
    void ShowPhotoWithMarker(const QString& path, qint16 x, qint16 y) override { Command("ShowPhotoWithMarker", path, x, y); }

    void CloseMaps() override { Command("CloseMaps"); }
    void SetMapCaptions(const QStringList& captions) override {
        Command("SetMapCaptions", captions.join(QLatin1Char('|')));
        Captions = captions;
    }
    // Stores copies of the arrays and the count; intensitiesPerTime2 is dropped, so MapRates holds
    // only intensitiesPerTime.
    void Show3DMaps(const std::vector<float>& lifetimes, const std::vector<float>& intensities,
                    const std::vector<float>& intensitiesPerTime, const std::vector<float>& intensitiesPerTime2,
                    const std::vector<qint16>& x, const std::vector<qint16>& y, qint32 count) override {
        Command("Show3DMaps", count);
        (void)intensitiesPerTime2;
        MapLifetimes = lifetimes;
        MapIntensities = intensities;
        MapRates = intensitiesPerTime;
        MapX = x;
        MapY = y;
        MapCount = count;
    }
    // A point drawn alone changes what the maps keep, as the library's own maps do.
    void Show3DMapPoint(qint32 point, float lifetime, float intensity, float intensityPerTime, float) override {
        Command("Show3DMapPoint", point);
        // point counts from 1. After Show3DMaps with 3 points, point 2 edits index 1 of each
        // vector and sets MapCount to 2, lowering it from 3. Point 0, point 4, or a point beyond
        // any one of the three vectors throws OculithError 9, after the call is logged and before
        // anything changes.
        const size_t k = static_cast<size_t>(point - 1);
        if (point < 1 || k >= MapLifetimes.size() || k >= MapIntensities.size() || k >= MapRates.size())
            throw OculithError(9, QStringLiteral("Subscript out of range"));
        MapLifetimes[k] = lifetime;
        MapIntensities[k] = intensity;
        MapRates[k] = intensityPerTime;
        MapCount = point;
    }
    // The view keeps a reference to this fake, so it must not outlive it.
    std::unique_ptr<OculithMap2DView> NewMap2DView() override {
        Command("NewMap2DView");
        return std::make_unique<Map2D>(*this);
    }

    qint16 PromptPosition() override { Command("PromptPosition"); return 0; }
    // Returns a copy of Selection on every call; photoFile and gridMode are only logged.
    OculithSelection SelectPositions(const QString& photoFile, bool gridMode) override {
        Command("SelectPositions", photoFile, gridMode);
        return Selection;
    }
    qint32 XIntervals() override { Ask("XIntervals"); return XIntervalsAnswer; }
    std::vector<float> GridX() override { Ask("GridX"); return GridXAnswer; }
    std::vector<float> GridY() override { Ask("GridY"); return GridYAnswer; }
    std::vector<float> GridZ() override { Ask("GridZ"); return GridZAnswer; }
    void ShowPositions(const QString& photoFile, const std::vector<qint16>&, const std::vector<qint16>&, qint32 count,
                       float spotSize) override {
        Command("ShowPositions", photoFile, count, spotSize);
    }
    void OpenProgress(const std::vector<qint16>&, const std::vector<qint16>&, qint32 first, qint32 count, float spotSize) override {
        Command("OpenProgress", first, count, spotSize);
    }
    void UpdateProgress(qint32 next, qint32 count, float spotSize, float rate) override {
        Command("UpdateProgress", next, count, spotSize);
        ProgressRates.push_back(rate);
    }
    void HideProgress() override { Command("HideProgress"); }

    // The two out arguments are left exactly as the caller passed them.
    qint32 MoveStage(double x, double y, bool wait, bool absolute, double&, double&) override {
        Command("MoveStage", x, y, wait, absolute);
        return 0;
    }
    // Each distance uses only its own axis. With StageDistancePerPixel 2.5, StageXDistance(10, 4)
    // gives 25 and StageYDistance(10, 4) gives 10.
    double StageXDistance(double dx, double dy) override { Ask("StageXDistance", dx, dy); return dx * StageDistancePerPixel; }
    double StageYDistance(double dx, double dy) override { Ask("StageYDistance", dx, dy); return dy * StageDistancePerPixel; }
    void SetTriggers(qint32 axis, qint32 mode, qint32 pulse, double distance) override {
        Command("SetTriggers", axis, mode, pulse, distance);
    }
    // Zeroes both out counts and returns 0, whatever the distances.
    double SweepRow(double xDistance, double yDistance, qint32& a, qint32& b) override {
        Command("SweepRow", xDistance, yDistance);
        a = b = 0;
        return 0.0;
    }
    void WaitForStage() override { Command("WaitForStage"); }
    qint32 TriggerCount() override { Ask("TriggerCount"); return TriggerCountAnswer; }
    qint16 EndMove(double d) override { Command("EndMove", d); return 0; }
    void StopSweep() override { Command("StopSweep"); }

    // Both lifetime methods ignore the decay and prompt data and return LifetimeAnswer, so one
    // field serves either path.
    double LifetimeDefault(const std::vector<float>&, const std::vector<float>&, bool promptPresent) override {
        Ask("LifetimeDefault", promptPresent);
        return LifetimeAnswer;
    }
    double LifetimeIntegral(const std::vector<float>&, const std::vector<float>&, bool promptPresent) override {
        Ask("LifetimeIntegral", promptPresent);
        return LifetimeAnswer;
    }
    // Computed from the data: {1, 5, 3} gives 5, and an empty decay gives 0.
    double Peak(const std::vector<float>& decay) override {
        Ask("Peak");
        return decay.empty() ? 0.0 : *std::max_element(decay.begin(), decay.end());
    }

    void SelectObjective() override { Command("SelectObjective"); }
    void StageControl() override { Command("StageControl"); }
    bool StageCalibration() override { Command("StageCalibration"); return CalibrationAnswer; }
    void CameraWindow() override { Command("CameraWindow"); }
    // On a cancel (AnchorChosen false), xAnchor and yAnchor keep the caller's values and false is
    // returned.
    bool SelectAnchor(QString& photoFile, double& xAnchor, double& yAnchor) override {
        Command("SelectAnchor");
        if (!AnchorPhoto.isEmpty()) photoFile = AnchorPhoto;   // filled before the user may cancel
        if (!AnchorChosen) return false;
        xAnchor = AnchorX;
        yAnchor = AnchorY;
        return true;
    }
    bool StartPointOfInterest() override { Command("StartPointOfInterest"); return PointOfInterestAnswer; }
    // WhiteLamp reads back the stored value unchanged, so any integer round-trips.
    void SetWhiteLamp(qint32 on) override { Command("SetWhiteLamp", on); WhiteLampState = on; }
    qint32 WhiteLamp() override { Ask("WhiteLamp"); return WhiteLampState; }

private:
    // Logs with a "Map2D." prefix straight into the owner's Calls and keeps each shown request
    // there, so several views share one log.
    class Map2D : public OculithMap2DView {
    public:
        explicit Map2D(FakeOculith& owner) : m_owner(owner) {}
        void SetMode(qint32 mode) override { m_owner.Calls.Add("Map2D.SetMode", mode); }
        void Show(const OculithMap2DRequest& r) override {
            m_owner.Calls.Add("Map2D.Show", r.Caption, r.Count);
            m_owner.Map2DRequests.push_back(r);
        }
        void Close() override { m_owner.Calls.Add("Map2D.Close"); }

    private:
        FakeOculith& m_owner;
    };

    OculithMapPixel m_mdgs;
    OculithPointSelection m_sp2;
    // Removed together with its files when the fake is destroyed, so photo paths stay valid only
    // as long as the fake lives.
    QTemporaryDir m_dir;
    qint32 m_count = 0;
};
