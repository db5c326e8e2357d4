// The TRES 3-D view for the screenshot tool: 21 wavelengths from 400 to 600 nm of a sample whose
// emission moves to the red within a few nanoseconds, 1024 channels at 0.05 ns.
#include "FTRES3D.h"
#include "ScreenshotRegistry.h"
#include <cmath>

namespace {

VbArray<float> Tres3DPictureDecay(double wavelength) {
    VbArray<float> d(1, 1024);
    for (qint32 ch = 1; ch <= 1024; ++ch) {
        const double t = (ch - 100) * 0.05;   // ns after the pulse
        if (t < 0) continue;
        const double centre = 470.0 + 60.0 * (1.0 - std::exp(-t / 2.0));
        const double shape = std::exp(-std::pow(wavelength - centre, 2) / (2.0 * 35.0 * 35.0));
        const double rise = 1.0 - std::exp(-t / 0.3);
        d(ch) = static_cast<float>(20000.0 * shape * rise * std::exp(-t / 8.0));
    }
    return d;
}

const bool kTres3DPicture = ScreenshotRegistry::Register(QStringLiteral("FTRES3D"), []() -> QWidget* {
    FTRES3D::Surroundings s;
    s.GraphXMin = [] { return 1.0; };
    s.GraphXMax = [] { return 1024.0; };
    s.GraphYLog = [] { return false; };
    s.FileOpen = [] { return true; };
    s.DecaysInFile = [] { return 21; };
    s.DataSize = [] { return 1024; };
    auto* v = new FTRES3D(s);
    v->resize(700, 560);
    v->Init(400, 600, 10, 1, 1024);
    for (int i = 0; i <= 20; ++i) v->PlotData(Tres3DPictureDecay(400.0 + 10.0 * i), i + 1);
    return v;
});

} // namespace
