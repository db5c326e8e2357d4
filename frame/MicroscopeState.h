#pragma once
// The microscope: the photo of the current measurement and the anchor point.
#include <QString>

struct MicroscopeState {
    QString sCurrentPhotoFile;      // photo of the current microscope measurement ("" none)
    double xAnchor = 0.0, yAnchor = 0.0;   // microscope anchor point
};
