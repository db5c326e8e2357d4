// Pictures of the FRAP windows for the screenshot tool: the parameters with a laser head of
// eight rates, and the results of a recovery.
#include "FFRAPParams.h"
#include "FFRAPResults.h"
#include "ITavorin.h"
#include "ScreenshotRegistry.h"

namespace {

class FrapPictureLaser : public AbsentTavorin {
public:
    bool fConnected() const override { return true; }
    qint32 maxrate() const override { return 8; }
    qint32 RepetitionRateIndex() override { return 5; }
    QString RepetitionRateStr(qint32 index) override {
        static const char* rates[] = {"", "10 kHz", "20 kHz", "50 kHz", "100 kHz", "200 kHz", "500 kHz", "1 MHz", "2 MHz"};
        return index >= 1 && index <= 8 ? QString::fromLatin1(rates[index]) : QString();
    }
};

FrapPictureLaser& FrapPictureHead() {
    static FrapPictureLaser laser;
    return laser;
}

const bool kFrapParamsPicture = ScreenshotRegistry::Register(QStringLiteral("FFRAPParams"), []() -> QWidget* {
    return new FFRAPParams(FrapPictureHead());
});
const bool kFrapResultsPicture = ScreenshotRegistry::Register(QStringLiteral("FFRAPResults"), []() -> QWidget* {
    auto* r = new FFRAPResults;
    r->SetInitialIntensity(2012);
    r->SetMinIntensity(341);
    r->SetFinalIntensity(1608);
    r->SetHalftime(0.7f);
    return r;
});

} // namespace
