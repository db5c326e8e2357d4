// The microscope library in the window's host: the simulated microscope keeps its photos in
// the program's folder, and under the microscope its stage chooses the spot of the slide
// that the simulated cards count.
#include "ScopedMode.h"
#include <optional>
#include "AFMain.h"
#include "AppPaths.h"
#include "OculithCall.h"
#include "OculithPointSelection.h"
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include "FakeInstrumentObjects.h"
#include "FakeOculith.h"
#include "MGlobalsTables.h"
#include "MainWindowHost.h"
#include "SimOculith.h"
#include "TestHome.h"
#include "WindowTDCSurroundings.h"
#include <cmath>
#include <gtest/gtest.h>

// The program's microscope is the simulated one; the photos its camera takes stay in the
// program's own folder, where the hardware tree may delete them.
TEST(MicroscopeHost, TheProgramsMicroscopeKeepsItsPhotosInTheProgramsFolder) {
    TestHome home;
    std::unique_ptr<Oculith> lib = MainWindowObjects::Defaults().MicroscopeLibrary();
    ASSERT_NE(dynamic_cast<SimOculith*>(lib.get()), nullptr);
    QSignalSpy saved(&lib->sp2(), &OculithPointSelection::SavePictureToEVQ);
    lib->CameraWindow();
    ASSERT_EQ(saved.count(), 1);
    const QString folder = QDir(AppPaths::ProgramFolder()).canonicalPath();
    const QString photo = QFileInfo(saved.at(0).at(1).toString()).canonicalFilePath();
    EXPECT_TRUE(photo.startsWith(folder + QLatin1Char('/'))) << photo.toStdString();
    // A failing library reaches the caller as the program's error.
    FakeOculith fake;
    fake.Failing << QStringLiteral("StageCalibration");
    EXPECT_THROW(OculithCall([&] { return fake.StageCalibration(); }), AppError);
}

TEST(MicroscopeHost, UnderTheMicroscopeTheStageChoosesTheSpotOfTheSlide) {
    TestHome home;
    AFMain window;
    FakeInstrumentObjects instruments;
    SimOculith microscope;
    microscope.SetStageUm(-80.0, -40.0);
    instruments.Answer.MicroscopeLibrary = &microscope;
    window.Instruments = &instruments;
    WindowTDCSurroundings around(window);
    struct Case {
        qint16 mode;
        bool stage;
    } cases[] = {{13, true}, {14, true}, {18, true}, {1, false}};
    for (const Case& c : cases) {
        const ScopedMode present(window, c.mode);
        const Sim::SimConditions s = around.SampleConditions();
        if (c.stage) {
            EXPECT_EQ(s.StageXUm, -80.0) << c.mode;
            EXPECT_EQ(s.StageYUm, -40.0) << c.mode;
        } else {
            EXPECT_TRUE(std::isnan(s.StageXUm)) << c.mode;
        }
    }
    window.Instruments = nullptr;
}
