// Pictures of the anisotropy wizards for the screenshot tool: a spectrometer with an excitation
// and an emission monochromator (the second emission monochromator absent) and a sample turret.
#include "FAniAniWizard.h"
#include "FAniDecayWizard.h"
#include "FAniGFactorWizard.h"
#include "FAniPromptWizard.h"
#include "IDevices.h"
#include "ScreenshotRegistry.h"

namespace {

class AniPictureDevices : public AbsentDevices {
public:
    bool Valid(qint32 df) const override { return df == 1 || df == 2 || df == 7; }
    bool Enabled(qint32 df) const override { return Valid(df); }
    double Pos(qint32 df) override { return df == 1 ? 350.0 : df == 2 ? 450.0 : df == 7 ? 2.0 : -1.0; }
    float MinPos(qint32, bool) const override { return 200.0f; }
    float MaxPos(qint32) const override { return 900.0f; }
};

AniWizardValues& AniPictureValues() {
    static AniWizardValues values;
    return values;
}

AniPictureDevices& AniPictureOptics() {
    static AniPictureDevices devices;
    return devices;
}

Mani::Inputs& AniPictureInputs() {
    static Mani::Inputs inputs;
    return inputs;
}

const bool kAniPromptPicture = ScreenshotRegistry::Register(QStringLiteral("FAniPromptWizard"), []() -> QWidget* {
    return new FAniPromptWizard(AniPictureValues(), AniPictureOptics(), 10000);
});
const bool kAniDecayPicture = ScreenshotRegistry::Register(QStringLiteral("FAniDecayWizard"), []() -> QWidget* {
    return new FAniDecayWizard(AniPictureValues(), AniPictureOptics(), 30);
});
const bool kAniGFactorPicture = ScreenshotRegistry::Register(QStringLiteral("FAniGFactorWizard"), []() -> QWidget* {
    return new FAniGFactorWizard(AniPictureValues(), AniPictureOptics(), 30);
});
const bool kAniAnalysisPicture = ScreenshotRegistry::Register(QStringLiteral("FAniAniWizard"), []() -> QWidget* {
    return new FAniAniWizard(AniPictureInputs(), 1024, true);
});
const bool kAniAnalysisGPicture = ScreenshotRegistry::Register(QStringLiteral("FAniAniWizard.gfactor"), []() -> QWidget* {
    auto* w = new FAniAniWizard(AniPictureInputs(), 1024, false);
    w->ShowStep(3);
    return w;
});

} // namespace
