#pragma once
// The library's 2-D map view: the map points drawn over the photo, coloured by one of the three
// values of the point table. Made on first use (Oculith::NewMap2DView).
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <array>
#include <vector>

// What Show passes, in the library's order.
struct OculithMap2DRequest {
    QString Caption;                              // window caption
    qint32 Reserved = 0;                          // always 0
    QString PhotoFile;
    std::vector<std::array<float, 3>> Points;     // per point: lifetime, intensity, intensity per time
    QStringList Captions;                         // the three map captions
    std::vector<qint16> X, Y;                     // photo positions
    float PinholeSize = 0.0F;                     // spot diameter
    qint32 Count = 0;
    float CameraScale = 0.0F, ScalingFactor = 0.0F;
    qint16 CameraWidth = 0, CameraHeight = 0;
    float Objective = 0.0F, CalibObjective = 0.0F, PinholeCalibration = 0.0F;
    float ScaleX = 1.0F, ScaleY = 1.0F;           // always 1.0
};

class OculithMap2DView {
public:
    virtual ~OculithMap2DView() = default;
    virtual void SetMode(qint32 mode) = 0;
    virtual void Show(const OculithMap2DRequest& request) = 0;
    virtual void Close() = 0;
};
