// Pictures of the TRES wizard's three steps for the screenshot tool: a spectrometer with an
// excitation monochromator at 375 nm, one emission monochromator (200 to 900 nm) and a
// sample turret.
#include "FTRESWizard.h"
#include "IDevices.h"
#include "ScreenshotRegistry.h"
#include <QCheckBox>

namespace {

// Functions 1, 2 and 7 are the only ones reported as registered, and Enabled gives the same answer
// as Valid. Every monochromator range is 200 to 900, whatever the function asks.
class TresPictureDevices : public AbsentDevices {
public:
    bool Valid(qint32 df) const override { return df == 1 || df == 2 || df == 7; }
    bool Enabled(qint32 df) const override { return Valid(df); }
    double Pos(qint32 df) override { return df == 1 ? 375.0 : df == 2 ? 450.0 : df == 7 ? 2.0 : -1.0; }
    float MinPos(qint32, bool) const override { return 200.0f; }
    float MaxPos(qint32) const override { return 900.0f; }
    double MaxOfAllMonos() const override { return 900.0; }
};

// A function-local static makes one device set on first use. It outlives every picture wizard that
// keeps a pointer to it.
TresPictureDevices& TresPictureOptics() {
    static TresPictureDevices devices;
    return devices;
}

// setChecked does not emit clicked, so PromptReqdClick is called by hand to let the prompt
// controls follow the box. Step 3 passes through panel 2 first, as Next would.
FTRESWizard* TresPictureWizard(int step) {
    auto* w = new FTRESWizard(&TresPictureOptics());
    w->chkPromptReqd->setChecked(true);
    w->PromptReqdClick();
    w->chkRTPresetPrompt->setChecked(true);
    if (step >= 2) w->ShowPanel(2);
    if (step >= 3) w->ShowPanel(3);
    return w;
}

// Each registration runs once when the file's statics are initialised. The name's suffix selects
// the step that the picture opens on.
const bool kTresWizardPicture1 =
    ScreenshotRegistry::Register(QStringLiteral("FTRESWizard"), []() -> QWidget* { return TresPictureWizard(1); });
const bool kTresWizardPicture2 =
    ScreenshotRegistry::Register(QStringLiteral("FTRESWizard.decay"), []() -> QWidget* { return TresPictureWizard(2); });
const bool kTresWizardPicture3 =
    ScreenshotRegistry::Register(QStringLiteral("FTRESWizard.file"), []() -> QWidget* { return TresPictureWizard(3); });

} // namespace
