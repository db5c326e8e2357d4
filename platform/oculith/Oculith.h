#pragma once
// The microscope maker's library as the program sees it: one global object (made on first use)
// that handles the photo files, shows the photo with a marker, lets the user pick positions on
// the photo, drives the stage (moves, row sweeps with a trigger at every grid step), shows the
// progress and the 3-D result maps, computes a decay's lifetime and peak, runs its own windows
// (objective, stage control, calibration, camera, anchor point) and switches the white lamp.
// Two of its objects raise events that the main window handles: the map-pixel object `mdgs`
// (a pick on a map) and the point-selection object `sp2` (a photo to keep, the end of a point
// selection). The 2-D map view over the photo is an object of its own, made on first use.
//
// The library's own names are roles here; where the program names one role twice, the second
// name is noted beside the first. A call the library refuses raises OculithError, the way the
// component raises an error to its caller.
//
// Arrays: map and position arrays are indexed from 0 (element n - 1 belongs to point n);
// curves are passed as their values in channel order (channel 1 first).
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <array>
#include <memory>
#include <stdexcept>
#include <vector>

class OculithMapPixel;
class OculithPointSelection;
class OculithMap2DView;

// The objective's magnification the library works with until the user chooses one in its
// objective window; the choice is kept in setting Settings\Microscope Objective.
constexpr double kOculithDefaultObjective = 10.0;

class OculithError : public std::runtime_error {
public:
    OculithError(qint32 number, const QString& text) : std::runtime_error(text.toStdString()), Number(number) {}
    QString Text() const { return QString::fromStdString(what()); }
    qint32 Number;
};

// The user's chosen measurement positions on the photo (select positions).
struct OculithSelection {
    std::vector<qint16> X, Y, Z;            // photo positions, row after row for a grid
    std::array<qint16, 4> Selection{};      // the selection's rectangle as the library returns it
    qint32 Count = 0;                       // number of positions
    bool Cancelled = false;
};

class Oculith {
public:
    virtual ~Oculith() = default;

    // ---- the program's start and end (made when the Raman microscope is of type 1)
    // Start-up call: the answer is not used.
    virtual void StartUp(qint32& answer) = 0;
    // Closing call at shutdown: the answer is not used.
    virtual void CloseDown(qint32& answer) = 0;

    // ---- events
    virtual OculithMapPixel& mdgs() = 0;
    virtual OculithPointSelection& sp2() = 0;

    // ---- photo files
    // A path where a photo may be written (a fresh name each call).
    virtual QString TempPhotoPath() = 0;
    // Writes the bytes as they are; the file exists at `path` afterwards.
    virtual void WritePhotoFile(const QString& path, const QByteArray& bytes) = 0;
    // The file's own bytes.
    virtual void ReadPhotoFile(const QString& path, QByteArray& bytes) = 0;
    // Shows the photo with the position (photo pixels) marked.
    virtual void ShowPhotoWithMarker(const QString& path, qint16 x, qint16 y) = 0;

    // ---- 3-D maps
    // Closes the maps of an earlier scan and its photo (also "close map display").
    virtual void CloseMaps() = 0;
    // The three captions of the maps: lifetime, intensity, intensity per time (also "init maps").
    virtual void SetMapCaptions(const QStringList& captions) = 0;
    // Shows the first `count` points of the maps (also "draw maps"); a pick on a map raises
    // mdgs().NotifyClients with the point's number (from 1). The library keeps the arrays it is
    // given, all of their points, for the points drawn one by one below.
    virtual void Show3DMaps(const std::vector<float>& lifetimes, const std::vector<float>& intensities,
                            const std::vector<float>& intensitiesPerTime, const std::vector<float>& intensitiesPerTime2,
                            const std::vector<qint16>& x, const std::vector<qint16>& y, qint32 count) = 0;
    // "Draw maps" during a scan: point `point` (from 1) of the maps last shown takes these
    // values and the maps show their first `point` points. Only the point measured last is
    // handed over, so a point costs the same whatever its number.
    virtual void Show3DMapPoint(qint32 point, float lifetime, float intensity, float intensityPerTime,
                                float intensityPerTime2) = 0;
    // The 2-D map view over the photo: a new view object.
    virtual std::unique_ptr<OculithMap2DView> NewMap2DView() = 0;

    // ---- choosing positions
    // The window in which the user places the prompt sample; the answer is not used.
    virtual qint16 PromptPosition() = 0;
    // The user's positions on the photo; `gridMode` True asks for a rectangular grid, row after row.
    virtual OculithSelection SelectPositions(const QString& photoFile, bool gridMode) = 0;
    // Of the last grid: the number of X intervals per row (0 for a single column) and the
    // positions as Single values in the photo units that MoveStage takes.
    virtual qint32 XIntervals() = 0;
    virtual std::vector<float> GridX() = 0;
    virtual std::vector<float> GridY() = 0;
    virtual std::vector<float> GridZ() = 0;
    // The photo with the chosen positions, each drawn as a spot of `spotSize`.
    virtual void ShowPositions(const QString& photoFile, const std::vector<qint16>& x, const std::vector<qint16>& y,
                               qint32 count, float spotSize) = 0;

    // ---- progress view
    virtual void OpenProgress(const std::vector<qint16>& x, const std::vector<qint16>& y, qint32 first, qint32 count,
                              float spotSize) = 0;
    // Marks the point before `next` (point next - 1, from 1) as done, coloured by `rate`: the
    // positions are those OpenProgress was given, which the library keeps.
    virtual void UpdateProgress(qint32 next, qint32 count, float spotSize, float rate) = 0;
    virtual void HideProgress() = 0;

    // ---- stage
    // Absolute move to a photo position; returns when the stage is there (flags True, True) or
    // once the move has started at the current speed (True, False). The anchor (stage
    // coordinates of the photo's anchor point) may be updated. The answer is not used.
    virtual qint32 MoveStage(double x, double y, bool wait, bool absolute, double& xAnchor, double& yAnchor) = 0;
    // Stage X and Y distances of a photo displacement.
    virtual double StageXDistance(double photoDx, double photoDy) = 0;
    virtual double StageYDistance(double photoDx, double photoDy) = 0;
    // Triggers: a pulse on `axis` at every `distance` of travel (mode, pulse code as the library
    // takes them).
    virtual void SetTriggers(qint32 axis, qint32 mode, qint32 pulse, double distance) = 0;
    // Starts a relative row sweep at the current speeds.
    virtual double SweepRow(double xDistance, double yDistance, qint32& a, qint32& b) = 0;
    virtual void WaitForStage() = 0;
    // Triggers of the row just swept.
    virtual qint32 TriggerCount() = 0;
    // Ends a sweep by a move of `stageXDistance`; the answer is not used.
    virtual qint16 EndMove(double stageXDistance) = 0;
    // Stops a running stage sweep (Stop in FLIM mapping).
    virtual void StopSweep() = 0;

    // ---- analysis of one decay
    // Lifetime in channels of `decay` (with `prompt` when `promptPresent`).
    virtual double LifetimeDefault(const std::vector<float>& prompt, const std::vector<float>& decay, bool promptPresent) = 0;
    virtual double LifetimeIntegral(const std::vector<float>& prompt, const std::vector<float>& decay, bool promptPresent) = 0;
    virtual double Peak(const std::vector<float>& decay) = 0;

    // ---- the library's own windows (hardware tree)
    virtual void SelectObjective() = 0;
    virtual void StageControl() = 0;
    // True when the calibration completed.
    virtual bool StageCalibration() = 0;
    // The camera window; a photo the user keeps raises sp2().SavePictureToEVQ.
    virtual void CameraWindow() = 0;
    // The anchor selection: fills the photo file and the anchor; True when an anchor was chosen.
    virtual bool SelectAnchor(QString& photoFile, double& xAnchor, double& yAnchor) = 0;
    // Starts the point-of-interest selection; True while it runs. Its end raises
    // sp2().SelectPositionOK or sp2().SelectPositionCancel.
    virtual bool StartPointOfInterest() = 0;

    // ---- white lamp (1 on, 0 off)
    virtual void SetWhiteLamp(qint32 on) = 0;
    virtual qint32 WhiteLamp() = 0;
};
