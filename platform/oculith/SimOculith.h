#pragma once
// The simulated microscope behind the library's interface: a camera that photographs the
// simulated slide (Sim::SimMicroscopeSample) around the stage, a stage that moves at once and
// counts a trigger at every trigger distance of a sweep, a position selection that answers a
// grid (or what a test scripts), and the lifetime and peak of a decay by moments.
//
// Triggers: SetTriggers with axis 1 turns on a pulse at every trigger distance of X travel,
// the first at the start of the travel (trigger mode 6 for travel to +X, 8 for -X; a row sweep
// pulses either way, a positioning move only in the mode's direction); any other axis turns
// them off. The stage travels at Settings\Microscope XSpeed um/s (default 2), so each pulse has
// its time on the monotonic clock (the stage keeps its own time from the clock: a move starts
// when the clock or the previous move allows). TakeTriggers hands the pulses over once, to the
// hub TDC card's triggered acquisition. The first pulse after the triggers are set marks where
// the triggered travel starts (the card opens its first decay there): a sweep's trigger count
// leaves it out, so a row swept from one step before its first point counts its points.
//
// With Surroundings::TimedStage the stage takes its time on the program's clock: a sweep, and a
// move that returns at once (MoveStage's second flag False), ends when its length at the speed
// has passed; the stage's position follows the clock along the way; a pulse reaches the card
// only once its time has come; WaitForStage returns when the stage has stopped (a wait on the
// clock, which tests drive) and StopSweep stops it where it is (the row's trigger count is then
// the pulses that went out). A move the caller waits on
// (both flags True) is made at once, as before.
//
// Geometry: photo positions are camera pixels (Settings\Microscope CameraWidth x CameraHeight,
// default 1600 x 1200); a camera pixel is 2 um / Objective (default 10) of the slide, so the
// photo of a 10x objective covers 320 x 240 um. The anchor is the stage position (um) under the
// photo's centre: photo (px, py) lies at anchor + ((px - W/2) k, (py - H/2) k).
//
// Point of interest: the pinhole, where the cards count, is under the photo's centre. With its
// windows the library shows the photo of the slide under the stage with the pinhole's cross;
// a click brings the clicked point under the pinhole (the stage moves) and raises
// SelectPositionOK, closing the window raises SelectPositionCancel. Without windows the script
// answers (Answers::PointOfInterest*), through the event loop.
//
// Positions: a selection answers the script's grid (Answers), or the grid the settings name
// in Settings\Microscope\Simulation GridColumns and GridRows (how a live benchmark of the
// program asks for a large map).
//
// Like every simulated twin it records its calls (Calls: "MoveStage(800,600,True,True)") and
// raises OculithError from any member named in Failing. Its windows (photo, positions, point
// of interest, progress, 2-D and 3-D maps) are shown only when a parent window is given (the program);
// tests read the state they would show.
#include "Oculith.h"
#include "OculithMapPixel.h"
#include "OculithPointSelection.h"
#include "SimStageTrigger.h"
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <memory>

class QImage;
class QWidget;
class OculithWindows;

class SimOculith : public Oculith {
public:
    struct Surroundings {
        // A setting of the program (section "Settings\Microscope" ..., key, default as text).
        std::function<QString(const QString& section, const QString& key, const QString& def)> Setting;
        std::function<void(const QString& section, const QString& key, const QString& value)> SaveSetting;
        QString PhotoFolder;            // where the camera keeps the photos the user takes
        QWidget* WindowParent = nullptr;   // set: the library's windows are shown
        bool TimedStage = false;           // set: sweeps take their time on the clock (above)
    };
    // What the simulated user answers.
    struct Answers {
        qint32 GridColumns = 8, GridRows = 8;   // the grid a selection answers
        bool CancelSelection = false;
        bool CancelAnchor = false;
        bool CalibrationCompletes = true;
        bool PointOfInterestOK = true;          // the point-of-interest selection ends with OK
        qint16 PointOfInterestX = -1, PointOfInterestY = -1;   // its point (camera pixels; -1: the centre)
    };

    SimOculith();
    explicit SimOculith(Surroundings around);
    ~SimOculith() override;

    // The call log and the failing members.
    QStringList Calls;
    QSet<QString> Failing;
    Answers Script;

    // The stage (um) and its speeds as last read; the trigger positions of the last sweep.
    double StageXUm() const { return PositionNow().first; }
    double StageYUm() const { return PositionNow().second; }
    void SetStageUm(double x, double y);
    // When the stage's last move ends (monotonic clock, ns).
    qint64 StageFreeAtNs() const { return m_stageFreeAtNs; }
    const std::vector<std::pair<double, double>>& TriggerPositions() const { return m_triggers; }
    // Every pulse since the last call, oldest first (at most MaxPendingTriggers are kept).
    std::vector<Sim::SimStageTrigger> TakeTriggers();
    static constexpr size_t MaxPendingTriggers = 1u << 20;
    // Stage position (um) of a photo position, with the given anchor.
    double StageXOf(double px, double xAnchor) const;
    double StageYOf(double py, double yAnchor) const;
    // Um of the slide per camera pixel.
    double UmPerPixel() const;
    qint32 CameraWidth() const;
    qint32 CameraHeight() const;
    // The photo of the slide around a stage position (scaled down from the camera's size).
    QImage Photograph(double xUm, double yUm) const;
    // What the windows show.
    const QStringList& MapCaptions() const { return m_captions; }
    qint32 MapPoints() const { return m_mapPoints; }
    // The shown points' lifetimes and positions (the first MapPoints of what the maps keep).
    std::vector<float> MapLifetimes() const { return Shown(m_mapLifetimes); }
    std::vector<qint16> MapX() const { return Shown(m_mapX); }
    std::vector<qint16> MapY() const { return Shown(m_mapY); }
    bool MapsShown() const { return m_mapsShown; }
    qint32 ProgressNext() const { return m_progressNext; }
    bool ProgressShown() const { return m_progressShown; }
    OculithWindows* Windows() const { return m_windows.get(); }

    void StartUp(qint32& answer) override;
    void CloseDown(qint32& answer) override;
    OculithMapPixel& mdgs() override { return m_mdgs; }
    OculithPointSelection& sp2() override { return m_sp2; }
    QString TempPhotoPath() override;
    void WritePhotoFile(const QString& path, const QByteArray& bytes) override;
    void ReadPhotoFile(const QString& path, QByteArray& bytes) override;
    void ShowPhotoWithMarker(const QString& path, qint16 x, qint16 y) override;
    void CloseMaps() override;
    void SetMapCaptions(const QStringList& captions) override;
    void Show3DMaps(const std::vector<float>& lifetimes, const std::vector<float>& intensities,
                    const std::vector<float>& intensitiesPerTime, const std::vector<float>& intensitiesPerTime2,
                    const std::vector<qint16>& x, const std::vector<qint16>& y, qint32 count) override;
    void Show3DMapPoint(qint32 point, float lifetime, float intensity, float intensityPerTime, float intensityPerTime2) override;
    std::unique_ptr<OculithMap2DView> NewMap2DView() override;
    qint16 PromptPosition() override;
    OculithSelection SelectPositions(const QString& photoFile, bool gridMode) override;
    qint32 XIntervals() override;
    std::vector<float> GridX() override;
    std::vector<float> GridY() override;
    std::vector<float> GridZ() override;
    void ShowPositions(const QString& photoFile, const std::vector<qint16>& x, const std::vector<qint16>& y, qint32 count,
                       float spotSize) override;
    void OpenProgress(const std::vector<qint16>& x, const std::vector<qint16>& y, qint32 first, qint32 count,
                      float spotSize) override;
    void UpdateProgress(qint32 next, qint32 count, float spotSize, float rate) override;
    void HideProgress() override;
    qint32 MoveStage(double x, double y, bool wait, bool absolute, double& xAnchor, double& yAnchor) override;
    double StageXDistance(double photoDx, double photoDy) override;
    double StageYDistance(double photoDx, double photoDy) override;
    void SetTriggers(qint32 axis, qint32 mode, qint32 pulse, double distance) override;
    double SweepRow(double xDistance, double yDistance, qint32& a, qint32& b) override;
    void WaitForStage() override;
    qint32 TriggerCount() override;
    qint16 EndMove(double stageXDistance) override;
    void StopSweep() override;
    double LifetimeDefault(const std::vector<float>& prompt, const std::vector<float>& decay, bool promptPresent) override;
    double LifetimeIntegral(const std::vector<float>& prompt, const std::vector<float>& decay, bool promptPresent) override;
    double Peak(const std::vector<float>& decay) override;
    void SelectObjective() override;
    void StageControl() override;
    bool StageCalibration() override;
    void CameraWindow() override;
    bool SelectAnchor(QString& photoFile, double& xAnchor, double& yAnchor) override;
    bool StartPointOfInterest() override;
    void SetWhiteLamp(qint32 on) override;
    qint32 WhiteLamp() override;

private:
    template <class T>
    std::vector<T> Shown(const std::vector<T>& kept) const {
        return {kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(std::min(kept.size(), static_cast<size_t>(std::max(0, m_mapPoints))))};
    }
    template <class... A>
    void Record(const char* member, const A&... args);
    QString Setting(const QString& section, const QString& key, const QString& def) const;
    // The end of a point-of-interest selection at photo (px, py): the stage moves that point
    // under the pinhole and the selection's OK event follows.
    void PointOfInterestChosen(qint16 px, qint16 py);
    // Takes a photo of the slide under the stage into the photo folder; its path.
    QString TakePhoto();
    // Moves the stage by (dx, dy) um at the X speed; `sweep` pulses either way, a positioning
    // move only in the trigger direction. The pulses go to m_triggers (a sweep) and m_pending.
    // `timed`: the move takes its length at the speed; otherwise it is made at once.
    void Travel(double dx, double dy, bool sweep, bool timed = true);
    double SpeedUmPerS() const;
    // Where the stage is on the clock (its target without TimedStage).
    std::pair<double, double> PositionNow() const;
    // Returns when the stage has stopped (TimedStage).
    void WaitUntilStopped();
    // One move: from (X0, Y0) at T0 to (X1, Y1) at T1 (monotonic ns).
    struct Leg {
        qint64 T0 = 0, T1 = 0;
        double X0 = 0.0, Y0 = 0.0, X1 = 0.0, Y1 = 0.0;
    };
    std::vector<Leg> m_legs;
    bool m_armed = false;            // the next pulse marks the start of the triggered travel

    Surroundings m_around;
    OculithMapPixel m_mdgs;
    OculithPointSelection m_sp2;
    std::unique_ptr<QTemporaryDir> m_temp;
    std::unique_ptr<OculithWindows> m_windows;
    qint32 m_tempCount = 0, m_photoCount = 0;
    qint32 m_whiteLamp = 0;
    double m_stageX = 0.0, m_stageY = 0.0;
    double m_triggerDistance = 0.0;
    bool m_triggersOn = false;
    qint32 m_triggerDirection = 0;   // +1 (mode 6), -1 (mode 8), 0 either way
    qint64 m_stageFreeAtNs = 0;      // when the last move ends on the monotonic clock
    std::vector<Sim::SimStageTrigger> m_pending;
    qint32 m_triggerCount = 0;
    std::vector<std::pair<double, double>> m_triggers;
    qint64 m_sweepEndNs = -1;        // when the last row sweep ends (its pulses carry it)
    OculithSelection m_last;
    qint32 m_lastIntervals = 0;
    QStringList m_captions;
    // What the maps were given, every point of it; the first m_mapPoints are shown.
    std::vector<float> m_mapLifetimes, m_mapIntensities, m_mapRates;
    std::vector<qint16> m_mapX, m_mapY;
    qint32 m_mapPoints = 0;
    bool m_mapsShown = false;
    bool m_progressShown = false;
    qint32 m_progressNext = 0;
};
