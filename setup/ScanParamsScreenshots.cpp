// Pictures of the steady-state and gated parameter windows for the screenshot tool: a
// spectrometer with an excitation and a first emission monochromator.
#include "FGSSParams.h"
#include "FSSParams.h"
#include "IDevices.h"
#include "ScreenshotRegistry.h"

namespace {

class ScanParamsPictureDevices : public AbsentDevices {
public:
    bool Valid(qint32 df) const override { return df == 1 || df == 2; }
    bool Enabled(qint32 df) const override { return Valid(df); }
    float MinPos(qint32, bool) const override { return 200.0f; }
    float MaxPos(qint32) const override { return 900.0f; }
    double MaxOfAllMonos() const override { return 900.0; }
};

ScanParamsPictureDevices& ScanParamsPictureOptics() {
    static ScanParamsPictureDevices devices;
    return devices;
}

const bool kSSParamsPicture = ScreenshotRegistry::Register(QStringLiteral("FSSParams"), []() -> QWidget* {
    return new FSSParams(ScanParamsPictureOptics(), false);
});
// On the hub's TDC card the dwell is chosen from a list.
const bool kSSParamsTdcPicture = ScreenshotRegistry::Register(QStringLiteral("FSSParams.tdc"), []() -> QWidget* {
    return new FSSParams(ScanParamsPictureOptics(), true);
});
const bool kGSSParamsPicture = ScreenshotRegistry::Register(QStringLiteral("FGSSParams"), []() -> QWidget* {
    return new FGSSParams(ScanParamsPictureOptics());
});
const bool kGSSParamsAdvancedPicture = ScreenshotRegistry::Register(QStringLiteral("FGSSParams.advanced"), []() -> QWidget* {
    auto* p = new FGSSParams(ScanParamsPictureOptics());
    p->ToggleAdvanced();
    return p;
});

} // namespace
