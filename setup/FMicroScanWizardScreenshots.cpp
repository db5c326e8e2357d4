// The microscope scanning wizard for the screenshot tool: a microscope of Raman type 1 with
// its ND, edge and emission wheels, a prompt before the decays, and a file already chosen.
#include "FMicroScanWizard.h"
#include "ICelvista.h"
#include "ScreenshotRegistry.h"
#include <QCheckBox>

namespace {

class MicroScanPictureCelvista : public AbsentCelvista {
public:
    qint32 RamanType() const override { return 1; }
    qint32 NumberOfFilters() override { return 4; }
    QString FilterWheelItemName(qint32 i) override {
        static const char* names[] = {"OD 0", "OD 0.5", "OD 1", "OD 2"};
        return QString::fromLatin1(names[i & 3]);
    }
    qint32 NumberOfEdgeFilters() const override { return 2; }
    QString EdgeFilterName(qint32 i) const override { return i == 0 ? QStringLiteral("LP 405") : QStringLiteral("LP 485"); }
    qint32 NumberOfEmissionFilters() const override { return 3; }
    QString EmissionFilterItemName(qint32 i) override {
        static const char* names[] = {"BP 450/40", "BP 525/50", "BP 620/60"};
        return QString::fromLatin1(names[i % 3]);
    }
};

const bool kMicroScanWizardPicture = ScreenshotRegistry::Register(QStringLiteral("FMicroScanWizard"), []() -> QWidget* {
    static MicroScanPictureCelvista celvista;
    FMicroScanWizard::Surroundings s;
    s.Celvista = &celvista;
    auto* w = new FMicroScanWizard(s);
    w->chkPromptReqd()->setChecked(true);
    w->ClickPromptReqd();
    w->chkRTPresetPrompt()->setChecked(true);
    w->ClickPromptPreset();
    w->SetFileName(QStringLiteral("/home/user/Kestrova/Data/Cells 2026-12-13.evq"));
    return w;
});

} // namespace
