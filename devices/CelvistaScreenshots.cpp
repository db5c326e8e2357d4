// Pictures of the Raman windows for the screenshot tool, on the simulated Raman instrument: the
// video window showing a spectrum (Raman type 0), the same window showing the camera of a
// microscope system (Raman type 1), and the microscope set-up window.
#include "CCelvista.h"
#include "FOstrine_3K_Setup.h"
#include "FOstrine_video.h"
#include "MGlobalsSettings.h"
#include "RamanControl.h"
#include "ScreenshotRegistry.h"
#include "SimRamanControl.h"
#include "VersionInfo.h"
#include <QElapsedTimer>
#include <QPushButton>
#include <memory>

namespace {

// The pictures' time: real time (so the motors' short moves end) plus what was skipped ahead.
qint64 g_celvistaPictureSkipMs = 0;

qint64 CelvistaPictureNow() {
    static QElapsedTimer timer;
    if (!timer.isValid()) timer.start();
    return timer.elapsed() + g_celvistaPictureSkipMs;
}

struct CelvistaPicture {
    std::shared_ptr<SimRamanControl> Control;
    std::unique_ptr<CCelvista> Link;
};

// A link on the simulated instrument, set up as a system of that Raman type; it stays for the
// life of the tool, as the windows refer to it.
CelvistaPicture& PictureLink(qint32 ramanType) {
    static CelvistaPicture picture;
    const auto save = [](const char* key, const QVariant& v) {
        MGlobals::SaveSetting(VersionInfo::Title(), QStringLiteral("Settings\\Raman"), QString::fromLatin1(key), v);
    };
    save("Present", true);
    save("DoNotInit", true);
    save("RamanType", ramanType);
    save("DeviceType", 2);
    if (!picture.Link) {
        picture.Control = std::make_shared<SimRamanControl>([] { return CelvistaPictureNow(); }, 3);
        CCelvista::Surroundings around;
        around.Control = picture.Control;
        picture.Link = std::make_unique<CCelvista>(std::move(around));
    }
    return picture;
}

QWidget* VideoPicture(bool videoOnly) {
    CelvistaPicture& p = PictureLink(videoOnly ? 1 : 0);
    auto* form = new FOstrine_video(*p.Link, p.Control);
    form->fVideoOnly = videoOnly;
    QVariant extra;
    if (videoOnly) {
        p.Control->Move(QStringLiteral("LaserShutter"), 1, QString(), RamanControl::MoveToValue);
        p.Control->Move(QStringLiteral("WhiteLamp"), 60, QString(), RamanControl::MoveToValue);
        p.Control->Video(RamanControl::VideoStart);
        g_celvistaPictureSkipMs += 100;
        p.Control->Display(p.Control->Video(RamanControl::VideoNextPicture), RamanControl::DisplayPicture, extra);
        form->StartVideoBtn()->setText(FOstrine_video::VideoCaption(true));
    } else {
        p.Control->Move(QStringLiteral("Spectro"), 580, QStringLiteral("0"), RamanControl::MoveToValue);
        p.Control->Acquire(15, 1.0, 1, 0, 0);
        g_celvistaPictureSkipMs += 2000;
        p.Control->Display(p.Control->SpectrumReady(), RamanControl::DisplaySpectrum, extra);
        form->StartSpecBtn()->setText(FOstrine_video::SpectrumCaption(true));
        form->StartVideoBtn()->setEnabled(false);
    }
    form->Ostrine()->show();
    return form;
}

[[maybe_unused]] const bool kCelvistaScreenshotsVideo =
    ScreenshotRegistry::Register(QStringLiteral("FOstrine_video"), [] { return VideoPicture(false); });
[[maybe_unused]] const bool kCelvistaScreenshotsCamera =
    ScreenshotRegistry::Register(QStringLiteral("FOstrine_video.Camera"), [] { return VideoPicture(true); });
[[maybe_unused]] const bool kCelvistaScreenshotsSetup = ScreenshotRegistry::Register(QStringLiteral("FOstrine_3K_Setup"), [] {
    CelvistaPicture& p = PictureLink(1);
    return static_cast<QWidget*>(new FOstrine_3K_Setup(*p.Link));
});

} // namespace
