// Pictures of the corrections window for the screenshot tool: two spectra of a steady-state
// measurement, 300 to 500 nm in steps of 10, on a system with the spectrometer optics.
#include "FDisplayChannel.h"
#include "IQV.h"
#include "ScreenshotRegistry.h"
#include <QComboBox>
#include <QDoubleSpinBox>
#include <cmath>

namespace {

FDisplayChannel::Inputs DisplayChannelPictureInputs() {
    FDisplayChannel::Inputs d;
    d.NbPlots = 3;
    d.PlotValid = {false, false, true, true};
    d.SdataIn.assign(4, {});
    d.RdataIn.assign(4, {});
    d.WLminIn = {0, 0, 300, 300};
    d.WLmaxIn = {0, 0, 500, 500};
    d.wlinc = {0, 0, 10, 10};
    d.rDWELLs = {0, 0, 1, 1};
    for (int j = 0; j <= 20; ++j) {
        const double x = (j - 10) / 4.0;
        d.SdataIn[2].push_back(std::round(20000.0 * std::exp(-x * x) + 400.0));
        d.SdataIn[3].push_back(std::round(12000.0 * std::exp(-(x - 0.8) * (x - 0.8)) + 300.0));
        d.RdataIn[2].push_back(1.0 + 0.02 * j);
        d.RdataIn[3].push_back(1.1 + 0.015 * j);
    }
    return d;
}

AbsentQV& DisplayChannelPictureOptics() {
    static AbsentQV optics;
    return optics;
}

[[maybe_unused]] const bool kDisplayChannelPicture =
    ScreenshotRegistry::Register(QStringLiteral("FDisplayChannel"), []() -> QWidget* {
        FDisplayChannel::Surroundings around;
        around.QV = &DisplayChannelPictureOptics();
        return new FDisplayChannel(DisplayChannelPictureInputs(), around);
    });

// The second page with S / R built and drawn.
[[maybe_unused]] const bool kDisplayChannelOperationsPicture =
    ScreenshotRegistry::Register(QStringLiteral("FDisplayChannel.operations"), []() -> QWidget* {
        FDisplayChannel::Surroundings around;
        around.QV = &DisplayChannelPictureOptics();
        auto* w = new FDisplayChannel(DisplayChannelPictureInputs(), around);
        w->NextClicked();
        w->AddChannelClicked();
        w->OperatorClicked(QLatin1Char('/'));
        w->ChannelCombo()->setCurrentIndex(1);
        w->AddChannelClicked();
        return w;
    });

} // namespace
