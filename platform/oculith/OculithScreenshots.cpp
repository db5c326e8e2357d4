// The simulated microscope's windows for the screenshot tool: the photo of the slide with the
// marker, a finished 12 x 9 scan as the 2-D map over the photo and as the maps (the flat grid
// where the display has no OpenGL), and the progress view half way.
#include "Oculith3DMaps.h"
#include "OculithMapPixel.h"
#include "OculithPhotoView.h"
#include "ScreenshotRegistry.h"
#include "SimMicroscopeSample.h"
#include "SimOculith.h"

namespace {

// One scanned point per index across all five vectors: X and Y in camera pixels, then the point's
// lifetime (ns), intensity (counts) and rate (counts/s).
struct OculithPictureScan {
    std::vector<qint16> X, Y;
    std::vector<float> Lifetimes, Intensities, Rates;
};

// A grid over the photo of a 10x objective at the anchor (0, 0), with the slide's lifetimes
// and brightness at each point.
OculithPictureScan OculithPictureGrid(SimOculith& lib) {
    // The grid size goes into the script before the selection is asked for, so every picture built
    // from this function gets the same 12 x 9 positions.
    lib.Script.GridColumns = 12;
    lib.Script.GridRows = 9;
    const OculithSelection s = lib.SelectPositions(QString(), true);
    OculithPictureScan scan;
    scan.X = s.X;
    scan.Y = s.Y;
    const Sim::SimMicroscopeSample& slide = Sim::SimMicroscopeSample::Default();
    for (size_t i = 0; i < s.X.size(); ++i) {
        // Camera pixels become stage positions at the anchor (0, 0), where the photo was taken,
        // because the slide's regions and brightness are looked up by stage position.
        const double x = lib.StageXOf(s.X[i], 0.0), y = lib.StageYOf(s.Y[i], 0.0);
        const Sim::SimMicroscopeRegion* r = slide.RegionAt(x, y);
        // A point that falls in no region of the slide gets a lifetime of 4 ns.
        scan.Lifetimes.push_back(static_cast<float>(r ? r->LifetimeNs : 4.0));
        // Intensity is 20000 times the brightness, and the rate is half of it: brightness 0.5
        // gives 10000 counts and 5000 counts/s.
        scan.Intensities.push_back(static_cast<float>(20000.0 * slide.BrightnessAt(x, y)));
        scan.Rates.push_back(scan.Intensities.back() / 2.0F);
    }
    return scan;
}

// One library shared by every picture, made at the first call.
SimOculith& OculithPictureLibrary() {
    static SimOculith lib;
    return lib;
}

// Register runs while the program's statics are set up; the bool only holds its result, and the
// lambda makes the window when the tool asks for this picture.
const bool kOculithPhotoPicture = ScreenshotRegistry::Register(QStringLiteral("Oculith.photo"), []() -> QWidget* {
    SimOculith& lib = OculithPictureLibrary();
    auto* v = new OculithPhotoView;
    v->setWindowTitle(QStringLiteral("Photo"));
    v->SetPhoto(lib.Photograph(0.0, 0.0), lib.CameraWidth(), lib.CameraHeight());
    // A diameter of 0 draws this single position as a cross marker, at 30 % across and 40 % down
    // the camera's pixels.
    v->SetSpots({{lib.CameraWidth() * 0.3, lib.CameraHeight() * 0.4, true, false, 0.0}}, 0.0);
    v->resize(v->sizeHint());
    return v;
});

const bool kOculithMap2DPicture = ScreenshotRegistry::Register(QStringLiteral("Oculith.map2D"), []() -> QWidget* {
    SimOculith& lib = OculithPictureLibrary();
    const OculithPictureScan scan = OculithPictureGrid(lib);
    auto* v = new OculithPhotoView;
    v->setWindowTitle(QStringLiteral("2D map"));
    v->SetPhoto(lib.Photograph(0.0, 0.0), lib.CameraWidth(), lib.CameraHeight());
    std::vector<OculithPhotoView::Spot> spots;
    // Each point is drawn filled and coloured by its lifetime, 40 camera pixels across, with the
    // lifetime legend.
    for (size_t i = 0; i < scan.X.size(); ++i) spots.push_back({double(scan.X[i]), double(scan.Y[i]), true, true, scan.Lifetimes[i]});
    v->SetSpots(std::move(spots), 40.0, QStringLiteral("Lifetime (ns)"));
    v->resize(v->sizeHint());
    return v;
});

const bool kOculithProgressPicture = ScreenshotRegistry::Register(QStringLiteral("Oculith.progress"), []() -> QWidget* {
    SimOculith& lib = OculithPictureLibrary();
    const OculithPictureScan scan = OculithPictureGrid(lib);
    auto* v = new OculithPhotoView;
    v->setWindowTitle(QStringLiteral("Scan progress"));
    v->SetPhoto(lib.Photograph(0.0, 0.0), lib.CameraWidth(), lib.CameraHeight());
    std::vector<OculithPhotoView::Spot> spots;
    for (size_t i = 0; i < scan.X.size(); ++i) {
        // Points below half the count are done and coloured by rate; the rest are outlines. For
        // 108 points, indices 0 to 53 are done and the legend reads "Progress 54 / 108".
        const bool done = i < scan.X.size() / 2;
        spots.push_back({double(scan.X[i]), double(scan.Y[i]), done, done, scan.Rates[i]});
    }
    v->SetSpots(std::move(spots), 40.0, QStringLiteral("Progress %1 / %2").arg(scan.X.size() / 2).arg(scan.X.size()));
    v->resize(v->sizeHint());
    return v;
});

const bool kOculithMapsPicture = ScreenshotRegistry::Register(QStringLiteral("Oculith.maps3D"), []() -> QWidget* {
    // Static, so it outlives the returned window that is given it at construction.
    static OculithMapPixel mdgs;
    SimOculith& lib = OculithPictureLibrary();
    const OculithPictureScan scan = OculithPictureGrid(lib);
    auto* maps = new Oculith3DMaps(mdgs);
    maps->SetMaps({QStringLiteral("Lifetime (ns)"), QStringLiteral("Intensity (cts)"), QStringLiteral("Intensity (cts/s)")},
                  scan.Lifetimes, scan.Intensities, scan.Rates, scan.X, scan.Y);
    return maps;
});

} // namespace
