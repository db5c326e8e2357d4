#pragma once
// The simulated library's own windows, shown beside the main window: the photo (with a marker
// or the chosen positions), the progress view, the 2-D map over the photo, the 3-D maps (a pick
// on a bar raises the map-pixel event), the objective choice and the stage control.
// The windows' classes are complete here: the accessors convert their QPointers inline.
#include "Oculith3DMaps.h"
#include "OculithPhotoView.h"
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QPointF>
#include <QtGlobal>
#include <functional>
#include <vector>

class QImage;
class QWidget;
class OculithMapPixel;
struct OculithMap2DRequest;

class OculithWindows {
public:
    OculithWindows(QWidget* parent, OculithMapPixel& mdgs);
    ~OculithWindows();

    // The photo with `count` positions drawn as spots (a single one as a cross marker).
    void ShowPhoto(const QString& photoFile, const std::vector<qint16>& x, const std::vector<qint16>& y, qint32 count,
                   float spotSize, qint32 cameraWidth, qint32 cameraHeight);
    // The positions before `next` done, coloured by `rates` when given.
    void ShowProgress(const std::vector<qint16>& x, const std::vector<qint16>& y, qint32 next, qint32 count, float spotSize,
                      const std::vector<float>& rates, qint32 cameraWidth, qint32 cameraHeight);
    // The position before `next` done with `rate`; the others stay as they are drawn.
    void MarkProgress(qint32 next, qint32 count, float spotSize, float rate);
    void HideProgress();
    void HidePhoto();
    // The positions chosen for a scan, over the photo ("Select positions").
    void ShowSelection(const QString& photoFile, const std::vector<qint16>& x, const std::vector<qint16>& y, qint32 count,
                       qint32 cameraWidth, qint32 cameraHeight);
    // The chosen positions' window goes when its scan's own windows take over or the scan ends.
    void HideSelection();
    OculithPhotoView* Selection() const { return m_selection; }
    void ShowMap2D(const OculithMap2DRequest& request);
    void CloseMap2D();
    // The maps of the points given, the first `count` of them shown (-1: all).
    void ShowMaps3D(const QStringList& captions, const std::vector<float>& lifetimes, const std::vector<float>& intensities,
                    const std::vector<float>& rates, const std::vector<qint16>& x, const std::vector<qint16>& y,
                    qint32 count = -1);
    // Point `point` (from 1) of the maps shown takes these values; the first `point` are shown.
    void SetMapPoint(qint32 point, float lifetime, float intensity, float rate);
    // Closes the maps: their window and what it holds go, its place is kept for the next maps.
    void CloseMaps3D();
    // The point-of-interest window: the photo with the pinhole's cross at (pinholeX, pinholeY);
    // a click on the photo hides it and calls `chosen` with the camera pixel, closing it calls
    // `cancelled`.
    void ChoosePoint(const QImage& photo, qint32 cameraWidth, qint32 cameraHeight, qint16 pinholeX, qint16 pinholeY,
                     std::function<void(QPointF)> chosen, std::function<void()> cancelled);
    OculithPhotoView* PointOfInterest() const { return m_point; }
    // The objective the user chooses ("" when cancelled).
    QString ChooseObjective(const QString& current);
    // The stage control: True with the position (um) the user moves the stage to.
    bool ShowStageControl(double& xUm, double& yUm);
    void CloseAll();

    OculithPhotoView* Photo() const { return m_photo; }
    OculithPhotoView* Progress() const { return m_progress; }
    OculithPhotoView* Map2D() const { return m_map2D; }
    Oculith3DMaps* Maps3D() const { return m_maps3D; }

private:
    // The window of the slot, made at its first use and placed clear of the main window's bars.
    OculithPhotoView* View(QPointer<OculithPhotoView>& slot, const QString& title, int cascade);
    QWidget* m_parent;
    OculithMapPixel& m_mdgs;
    QPointer<OculithPhotoView> m_photo, m_progress, m_map2D, m_selection, m_point;
    QPointer<Oculith3DMaps> m_maps3D;
    QRect m_maps3DPlace;   // where the closed maps stood
};
