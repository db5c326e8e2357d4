// The Raman video and set-up windows on the simulated Raman instrument: the two views of the
// video window, its spectrum and video loops (with the time-outs of their waits), its closing
// steps, and the set-up window's mirrors, lamps, modes and temperatures.
#include "CelvistaFixture.h"
#include "FOstrine_3K_Setup.h"
#include "FOstrine_video.h"
#include "FMotorControl.h"
#include "RamanControl.h"
#include "UNumeric.h"
#include "Vb.h"
#include "WindowPlacement.h"
#include <QAction>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QMap>
#include <QtTest/QTest>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>

using namespace CelvistaTest;

namespace {

// Adds two helpers to the fixture that the tests below combine. Video opens the Raman video window
// in one of its two views. OnNthCall hooks the simulated instrument so that a test can act from
// inside a running loop, for example to press Stop.
class CelvistaWindows : public CelvistaFixture {
protected:
    // Starts the link only if no test has started it yet, so a test that called Started with its
    // own arguments keeps that link. The returned reference is the loaded form, and later calls to
    // Video return the same window.
    FOstrine_video& Video(bool videoOnly) {
        if (!link) Started();
        link->ShowVideo(videoOnly);
        FOstrine_video* form = link->LoadedVideoForm();
        EXPECT_NE(form, nullptr);
        // Clears the recorded calls after showing the window, so a test's Commands() and Moves()
        // hold only what the test itself causes.
        control->ClearCalls();
        return *form;
    }
    // The n-th call of the instrument that starts with `prefix` runs `action` (once).
    void OnNthCall(const QString& prefix, int n, std::function<void()> action) {
        // The counter sits behind a shared pointer because the lambda captures by value. A plain
        // int would be a copy that cannot change; through the pointer the count persists across
        // calls and across copies of the std::function. Each call of OnNthCall replaces the
        // previous hook.
        auto count = std::make_shared<int>(0);
        control->OnCall = [=](const QString& call) {
            // Only matching calls raise the count. With n = 3 and prefix "Display(", the first two
            // displays pass and the third runs the action. Later calls take the count to 4, 5 and
            // so on, so it never equals n again and the action runs once.
            if (call.startsWith(prefix) && ++*count == n && action) action();
        };
    }
};

} // namespace

TEST_F(CelvistaWindows, TheVideoViewShowsTheCamerasAndTheSpectrumViewTheAccumulation) {
    // true asks for the video view, which shows the camera frame and hides the spectrum button,
    // accumulation time and accumulation label.
    FOstrine_video& video = Video(true);
    EXPECT_EQ(video.windowTitle(), QStringLiteral("Video"));
    EXPECT_TRUE(video.fraCamera()->isVisible());
    EXPECT_FALSE(video.StartSpecBtn()->isVisible());
    EXPECT_FALSE(video.CWAccTime()->isVisible());
    EXPECT_FALSE(video.LblAccu()->isVisible());
    // "Top camera" is chosen at the start and means camera 1.
    EXPECT_TRUE(video.optCamera(0)->isChecked());
    EXPECT_EQ(video.CameraCode(), 1);
    // The second camera option gives code 0, so the option's index and the camera code are
    // reversed.
    video.optCamera(1)->click();
    EXPECT_EQ(video.CameraCode(), 0);
    // Showing it again brings the mirror in (as each drawing in front did).
    EXPECT_EQ(control->Motor(QStringLiteral("Microscope"))->Index, 1);

    video.hide();
    // Reopening with false switches the same window to the spectrum view: the camera frame is
    // hidden and the spectrum controls are shown.
    Video(false);
    EXPECT_FALSE(video.fraCamera()->isVisible());
    EXPECT_TRUE(video.StartSpecBtn()->isVisible());
    EXPECT_TRUE(video.CWAccTime()->isVisible());
    // A system of type 0 with a white lamp: the tall window, the microscope's controls hidden.
    EXPECT_EQ(video.height(), FOstrine_video::TallHeight);
    EXPECT_FALSE(video.fraMivantisControls()->isVisible());
    // The height is chosen again each time the window is shown, from the saved setting. Saving no
    // white lamp and showing the window again therefore gives the short height.
    Save(kRaman, "HasWhiteLamp", "False");
    video.hide();
    Video(false);
    EXPECT_EQ(video.height(), FOstrine_video::ShortHeight);
}

TEST_F(CelvistaWindows, ASpectrumIsAcquiredAskedForAndShownAndTheShutterClosesAfter) {
    FOstrine_video& video = Video(false);
    video.CWAccTime()->setValue(2.0);
    // The hook presses the spectrum button a second time during the first display, which stops the
    // loop. Exactly one acquisition is made.
    OnNthCall(QStringLiteral("Display("), 1, [&] { video.StartSpecBtn()->click(); });   // "Stop spectrum"
    video.StartSpecBtn()->click();
    // The expected order is acquire, ask whether the spectrum is ready, display, and then close
    // the detector shutter last. The 2 in Acquire matches the accumulation time set above.
    EXPECT_EQ(Commands(), QStringList({"Acquire(15,2,1,0,0)", "SpectrumReady()", "Display(1,0)", "Move(DetectorShutter,0,0,0)"}));
    ASSERT_NE(control->Spectrum(1), nullptr);
    EXPECT_EQ(control->Spectrum(1)->Nm.size(), 1024);
    EXPECT_EQ(link->Shutter(), EShutter::ShutterClosed);
    // After the loop the caption is back to its not-running form, the video button is usable
    // again, and the Ostrine widget is hidden.
    EXPECT_EQ(video.StartSpecBtn()->text(), FOstrine_video::SpectrumCaption(false));
    EXPECT_TRUE(video.StartVideoBtn()->isEnabled());
    EXPECT_FALSE(video.Ostrine()->isVisible());
    EXPECT_GE(treeUpdates, 1);
}

TEST_F(CelvistaWindows, SpectraRepeatUntilStopped) {
    FOstrine_video& video = Video(false);
    // Stopping from the third display lets exactly three acquisitions through. The loop repeats
    // without a new click.
    OnNthCall(QStringLiteral("Display("), 3, [&] { video.StopSpectrum(); });
    video.StartSpecBtn()->click();
    EXPECT_EQ(Commands().filter(QStringLiteral("Acquire(")).size(), 3);
    EXPECT_EQ(control->ShownKind(), RamanControl::DisplaySpectrum);
}

TEST_F(CelvistaWindows, ASpectrumThatNeverComesEndsTheLoopWithAMessage) {
    Started({2000, 1000, 2000});
    FOstrine_video& video = Video(false);
    // With a silent detector, SpectrumReady never reports a spectrum, so the wait runs out. The
    // queued OK answers the one error box this causes.
    control->SetDetectorSilent(true);
    prompt.QueueMsgBox(Ui::OK);
    video.StartSpecBtn()->click();
    ASSERT_EQ(prompt.Asks().size(), 1u);
    // The box text names the procedure, then "Number: " with the time-out error code, and ends
    // with the description checked on the next line.
    EXPECT_TRUE(prompt.LastAsk().Text.startsWith(QStringLiteral("FOstrine_video.StartSpecBtn_Click: Number: ") +
                                                 Vb::CStr(CCelvista::ErrTimedOut)));
    EXPECT_TRUE(prompt.LastAsk().Text.endsWith(QStringLiteral("Description: The spectrum did not arrive within 3 s")));
    EXPECT_EQ(video.StartSpecBtn()->text(), FOstrine_video::SpectrumCaption(false));
    EXPECT_TRUE(video.StartVideoBtn()->isEnabled());
    // The shutter is closed on the failure path as well, not only after a spectrum arrives.
    EXPECT_TRUE(Commands().contains(QStringLiteral("Move(DetectorShutter,0,0,0)")));
}

TEST_F(CelvistaWindows, TheVideoShowsPicturesUntilStopped) {
    FOstrine_video& video = Video(true);
    // The checks inside the hook run while the video loop is live: the caption is in running form,
    // the camera options are locked and Ostrine is shown. The click then stops the loop.
    OnNthCall(QStringLiteral("Display("), 3, [&] {
        EXPECT_EQ(video.StartVideoBtn()->text(), FOstrine_video::VideoCaption(true));
        EXPECT_FALSE(video.optCamera(0)->isEnabled());
        EXPECT_TRUE(video.Ostrine()->isVisible());
        video.StartVideoBtn()->click();   // "Stop video"
    });
    video.StartVideoBtn()->click();
    const QStringList calls = Commands();
    ASSERT_GE(calls.size(), 2);
    // Video(0) starts the camera and Video(1) stops it, so the stop is the last call the
    // instrument sees.
    EXPECT_EQ(calls.first(), QStringLiteral("Video(0)"));
    EXPECT_EQ(calls.last(), QStringLiteral("Video(1)"));
    // Counts only displays whose second argument is 6, which the spectrum loop's Display(1,0)
    // never matches. There must be exactly three, one per picture before the stop.
    EXPECT_EQ(calls.filter(QRegularExpression(QStringLiteral("^Display\\(\\d+,6\\)$"))).size(), 3);
    EXPECT_FALSE(control->VideoRunning());
    EXPECT_FALSE(video.VideoRunning());
    EXPECT_EQ(video.StartVideoBtn()->text(), FOstrine_video::VideoCaption(false));
    EXPECT_TRUE(video.optCamera(0)->isEnabled());
    EXPECT_FALSE(video.Ostrine()->isVisible());
}

TEST_F(CelvistaWindows, ACameraThatSendsNothingEndsTheVideoWithAMessage) {
    FOstrine_video& video = Video(true);
    // With a silent camera the wait for a picture runs out. The loop ends with the same Video(1) a
    // normal stop sends, and the spectrum button is usable again.
    control->SetCameraSilent(true);
    prompt.QueueMsgBox(Ui::OK);
    video.StartVideoBtn()->click();
    ASSERT_EQ(prompt.Asks().size(), 1u);
    EXPECT_TRUE(prompt.LastAsk().Text.endsWith(QStringLiteral("Description: The camera sent no picture within 1 s")));
    EXPECT_EQ(Commands().last(), QStringLiteral("Video(1)"));
    EXPECT_EQ(video.StartVideoBtn()->text(), FOstrine_video::VideoCaption(false));
    EXPECT_TRUE(video.StartSpecBtn()->isEnabled());
}

TEST_F(CelvistaWindows, TheMicroscopeSystemsVideoPicksTheCameraAndTheBeamSplitter) {
    // RamanType 1 makes the video view show the microscope controls that the type-0 system hides.
    Save(kRaman, "RamanType", "1");
    FOstrine_video& video = Video(true);
    EXPECT_TRUE(video.fraMivantisControls()->isVisible());
    // Picking the second camera before starting decides the first two moves. The VSource move is
    // made first, and the beam-splitter move on FiberEntrance follows, which the test then checks
    // in the second beam-splitter option.
    video.optCamera(1)->click();
    OnNthCall(QStringLiteral("Display("), 1, [&] { video.StopCamera(); });
    video.StartVideoBtn()->click();
    const QStringList moves = Moves();
    ASSERT_GE(moves.size(), 2);
    EXPECT_EQ(moves[0], QStringLiteral("Move(VSource,0,,1)"));
    EXPECT_EQ(moves[1], QStringLiteral("Move(FiberEntrance,1,,2)"));
    EXPECT_TRUE(video.optVideoBS(1)->isChecked());
}

TEST_F(CelvistaWindows, ClosingOnlyHidesTheWindowUntilTheFinalClose) {
    FOstrine_video& video = Video(false);
    LogSince log;
    // Closing only hides the form. The same form stays loaded, the log records that finalClose was
    // false, and the one instrument call is the video stop.
    video.close();
    EXPECT_FALSE(video.isVisible());
    EXPECT_EQ(link->LoadedVideoForm(), &video);   // still loaded: the control stays
    EXPECT_TRUE(LogHas(log.Take(), QStringLiteral("FOstrine_video.Form_Unload: finalClose is False")));
    EXPECT_EQ(Commands(), QStringList({"Video(1)"}));

    // Shows the window again, then sets finalClose so that unloading really removes the form.
    // LoadedVideoForm then returns null and the log records true.
    link->ShowVideo(true);
    finalClose = true;
    link->UnloadVideoForm();
    EXPECT_EQ(link->LoadedVideoForm(), nullptr);
    EXPECT_TRUE(LogHas(log.Take(), QStringLiteral("FOstrine_video.Form_Unload: finalClose is True")));
}

// The keys reach the window: each button has a letter of its own, in both views and while a
// loop runs, and Escape closes the window as its close box does (hidden, the spectra stopped).
TEST_F(CelvistaWindows, TheVideoWindowsButtonsHaveLettersAndEscapeClosesIt) {
    FOstrine_video& video = Video(false);
    QStringList captions;
    // Collects the start and stop captions of both loop buttons, plus the current text of every
    // push button. Captions found twice compare equal to themselves.
    for (bool running : {false, true}) captions << FOstrine_video::VideoCaption(running) << FOstrine_video::SpectrumCaption(running);
    for (QPushButton* b : video.findChildren<QPushButton*>()) captions << b->text();
    QMap<QChar, QString> letters;
    for (const QString& caption : captions) {
        // Every caption needs an ampersand; the assertion ends the test at the first caption
        // without one.
        const qsizetype amp = caption.indexOf(QLatin1Char('&'));
        ASSERT_GE(amp, 0) << caption.toStdString() << " has no letter";
        const QChar letter = caption.at(amp + 1).toLower();
        // plain is the caption without its ampersand and without its first word. For example,
        // "Stop &video" becomes "Stop video" and then "video", with the letter v.
        const QString plain = QString(caption).remove(QLatin1Char('&')).section(QLatin1Char(' '), 1);
        // A caption and its running form ("Start" and "Stop") share their letter.
        if (letters.contains(letter)) EXPECT_EQ(letters[letter], plain) << caption.toStdString();
        letters[letter] = plain;
    }
    LogSince log;
    // Activates the window first so that the Escape key reaches it. The result must match a click
    // on the close box: hidden, still loaded, finalClose false.
    video.activateWindow();
    QTest::keyClick(&video, Qt::Key_Escape);
    EXPECT_FALSE(video.isVisible());
    EXPECT_EQ(link->LoadedVideoForm(), &video);   // hidden, as the close box leaves it
    EXPECT_TRUE(LogHas(log.Take(), QStringLiteral("FOstrine_video.Form_Unload: finalClose is False")));
}

// The video window opens below the main window's menu and toolbar (Start and Stop stay in
// reach) and beside its trees, not at the screen's corner over them.
TEST_F(CelvistaWindows, TheVideoOpensClearOfTheToolbarAndTheTrees) {
    // Builds a small main window: a toolbar holding a Stop action, and a splitter whose left pane,
    // named picLeft and 150 pixels wide, stands for the trees.
    QMainWindow main;
    QAction* stop = main.addToolBar(QStringLiteral("tbStandard"))->addAction(QStringLiteral("Stop"));
    auto* split = new QSplitter(Qt::Horizontal, &main);
    auto* trees = new QLabel(QStringLiteral("Raman"), split);
    trees->setObjectName(QStringLiteral("picLeft"));
    split->addWidget(trees);
    split->addWidget(new QLabel(QStringLiteral("graph"), split));
    split->setSizes({150, 450});
    main.setCentralWidget(split);
    main.setGeometry(0, 0, 600, 400);
    // Names the trees pane as the area a placed window has to avoid.
    WindowPlacement::KeepClearOf(main, QStringLiteral("picLeft"));
    // The program's link loads the window (hidden) at start-up, before its main window shows.
    windowParent = &main;
    Started();
    // Loads the form hidden while the main window is not yet shown. Placement must still work once
    // the window is shown later through Video.
    link->VideoForm();
    main.show();
    QApplication::processEvents();
    FOstrine_video& video = Video(false);
    QApplication::processEvents();
    QWidget* stopButton = main.findChild<QToolBar*>()->widgetForAction(stop);
    const QRect opened = video.frameGeometry();
    // The opened frame must not overlap the Stop button or the trees pane, and it must start below
    // the top of the central widget, that is, below the menu and toolbar.
    EXPECT_FALSE(opened.intersects(QRect(stopButton->mapToGlobal(QPoint(0, 0)), stopButton->size())));
    EXPECT_FALSE(opened.intersects(QRect(trees->mapToGlobal(QPoint(0, 0)), trees->size())));
    EXPECT_GT(video.y(), main.centralWidget()->mapToGlobal(QPoint(0, 0)).y());
    link.reset();   // the window goes before its main window
}

TEST_F(CelvistaWindows, ClosingTheMicroscopeSystemsVideoReturnsToImageMode) {
    Save(kRaman, "RamanType", "1");
    FOstrine_video& video = Video(true);
    // Sets measurement mode on a microscope system. Unloading the form must put the microscope
    // back to mode 0 and hide the window.
    link->SetMicroscopeMode(1);
    control->ClearCalls();
    link->UnloadVideoForm();
    EXPECT_EQ(link->MicroscopeMode(), 0);
    EXPECT_FALSE(video.isVisible());
}

TEST_F(CelvistaWindows, ClosingDuringASpectrumEndsTheLoop) {
    FOstrine_video& video = Video(false);
    // The close is posted with a zero-delay timer, so it runs from the event loop during the wait
    // for the spectrum, not inside the instrument call. The loop must end before any display,
    // reset its caption and close the shutter.
    OnNthCall(QStringLiteral("SpectrumReady("), 1, [&] { QTimer::singleShot(0, &video, [&] { video.close(); }); });
    video.StartSpecBtn()->click();
    EXPECT_FALSE(video.isVisible());
    EXPECT_EQ(video.StartSpecBtn()->text(), FOstrine_video::SpectrumCaption(false));
    EXPECT_TRUE(Commands().filter(QStringLiteral("Display(")).isEmpty());
    EXPECT_EQ(link->Shutter(), EShutter::ShutterClosed);
}

// ---------------------------------------------------------------- set-up window

TEST_F(CelvistaWindows, SetupShowsTheInstrumentsStateOnce) {
    Save(kRaman, "RamanType", "1");
    Started();
    control->Motor(QStringLiteral("Microscope"))->Index = 2;   // read as "On", with the link's warning
    // FiberEntrance at 0 should appear as the first beam-splitter option, and the white lamp at 40
    // as the spin box value. microscopeLamp 1 should check the second lamp option.
    control->Place(QStringLiteral("FiberEntrance"), 0);
    control->Place(QStringLiteral("WhiteLamp"), 40);
    microscopeLamp = 1;
    FOstrine_3K_Setup setup(*link);
    EXPECT_EQ(setup.windowTitle(), QStringLiteral("Setup"));
    EXPECT_TRUE(setup.optTrino(1)->isChecked());
    EXPECT_TRUE(setup.optVideoBS(0)->isChecked());
    EXPECT_TRUE(setup.optMicroWhiteLamp(1)->isChecked());
    EXPECT_EQ(setup.CWWhiteLamp()->value(), 40);
    EXPECT_TRUE(Moves().isEmpty());   // filling the options moves nothing
    EXPECT_TRUE(setup.lblSystemTemperature(0)->text().startsWith(QStringLiteral("System temperature 1: ")));
    EXPECT_TRUE(setup.lblSystemTemperature(1)->text().endsWith(QStringLiteral("\u00B0")));
    // The temperature labels are filled once while the window is built, and the refresh timer is
    // not running.
    EXPECT_FALSE(setup.SysTempTimer()->isActive());
}

TEST_F(CelvistaWindows, SetupModesAndOptionsDriveTheInstrument) {
    Save(kRaman, "RamanType", "1");
    Started();
    FOstrine_3K_Setup setup(*link);
    // Measurement mode sets microscope mode 1 and moves the options to match, with the white lamp
    // at 0.
    setup.SetToMeasurementMode()->click();
    EXPECT_EQ(link->MicroscopeMode(), 1);
    EXPECT_TRUE(setup.optTrino(1)->isChecked());
    EXPECT_TRUE(setup.optVideoBS(0)->isChecked());
    EXPECT_EQ(setup.CWWhiteLamp()->value(), 0);
    control->ClearCalls();
    // Of these three changes, only the first two are expected as moves. The lamp option shows up
    // in microscopeLamp instead of as a Move call.
    setup.optTrino(0)->click();
    setup.CWWhiteLamp()->setValue(70);
    setup.optMicroWhiteLamp(1)->click();
    EXPECT_EQ(Moves(), QStringList({"Move(Microscope,0,,2)", "Move(WhiteLamp,70,,0)"}));
    EXPECT_EQ(microscopeLamp, 1);
    // Visual mode returns to mode 0 and switches the beam splitter to its second option.
    setup.SetToVisuMode()->click();
    EXPECT_EQ(link->MicroscopeMode(), 0);
    EXPECT_TRUE(setup.optVideoBS(1)->isChecked());
}

// ---------------------------------------------------------------- System Optics Control

TEST_F(CelvistaWindows, SystemOpticsControlRunsTheLinksCalibration) {
    // HasSlits adds the slit to the calibration, so a Slit move joins the Spectro move that comes
    // first.
    Save(kRaman, "HasSlits", "True");
    Started();
    devices.SetCelvista(link.get());
    MotorControlSurroundings around;
    around.Devices = &devices;
    around.Celvista = link.get();
    around.UpdateHardwareTree = [this] { ++treeUpdates; };
    // A wait that returns at once keeps the calibration from pausing between its steps.
    around.Wait = [](qint32) {};
    FMotorControl dialog(around, 1);
    control->ClearCalls();
    LogSince log;
    // FindHome(1) runs the link's calibration, writing log lines at its start and end, and leaves
    // the calibrating flag cleared.
    dialog.FindHome(1);
    const QStringList moves = Moves();
    ASSERT_FALSE(moves.isEmpty());
    EXPECT_EQ(moves.first(), QStringLiteral("Move(Spectro,0,,4)"));
    EXPECT_TRUE(moves.contains(QStringLiteral("Move(Slit,0,,4)")));
    const QStringList lines = log.Take();
    EXPECT_TRUE(LogHas(lines, QStringLiteral("FMotorControl.cmdCalib_Click: Start Celvista calibration")));
    EXPECT_TRUE(LogHas(lines, QStringLiteral("FMotorControl.cmdCalib_Click: Celvista Calibration complete")));
    EXPECT_FALSE(link->Calibrating());

    // A motor that never finishes ends the calibration with a message; the flag still goes.
    control->SetStuck(QStringLiteral("Slit"), true);
    control->ClearCalls();
    prompt.QueueMsgBox(Ui::OK);
    dialog.FindHome(1);
    ASSERT_EQ(prompt.Asks().size(), 1u);
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("The motor Slit did not stop within 2 s"));
    // No call containing "Hole" is sent once the slit is stuck, so the sequence stops at the stuck
    // motor.
    EXPECT_TRUE(Moves().filter(QStringLiteral("Hole")).isEmpty());
    EXPECT_FALSE(link->Calibrating());
    // Detaches the link from devices again, as at the end of the next test.
    devices.SetCelvista(nullptr);
}

// After the calibration at creation the spectrograph stands on one wavelength that its present
// grating covers, and every window says that one: the link's reading, the System Optics
// Control's field under its range, and the spectrum the detector records around it.
TEST_F(CelvistaWindows, AfterTheCalibrationEveryWindowShowsTheOneWavelengthInRange) {
    // With DoNotInit false, Started runs the calibration at creation, and the wavelength it leaves
    // is what the rest of the test compares.
    Save(kRaman, "DoNotInit", "False");
    Save(kRaman, "HasSlits", "True");
    Started();
    ASSERT_EQ(link->Grating(), 1800);   // the calibration's second grating: 500 to 900 nm
    const float nm = link->Pos();
    EXPECT_GE(nm, link->CurrentGratingMinPos());
    EXPECT_LE(nm, link->CurrentGratingMaxPos());

    devices.SetCelvista(link.get());
    MotorControlSurroundings around;
    around.Devices = &devices;
    around.Celvista = link.get();
    around.Wait = [](qint32) {};
    FMotorControl dialog(around, 1);
    // The dialog's range text and its wavelength field must agree with the link's grating and
    // position read above.
    EXPECT_EQ(dialog.Mono(1).Range->text(), QStringLiteral("Range: 500nm to 900nm"));
    EXPECT_FLOAT_EQ(dialog.Mono(1).Wavelength->GetValue(), nm);
    devices.SetCelvista(nullptr);

    FOstrine_video& video = Video(false);
    // One spectrum is enough. Its first and last wavelengths must bracket the position, so the
    // detector records around the same wavelength the dialog shows.
    OnNthCall(QStringLiteral("Display("), 1, [&] { video.StopSpectrum(); });
    video.StartSpecBtn()->click();
    const SimRamanSpectrum* spectrum = control->Spectrum(control->ShownId());
    ASSERT_NE(spectrum, nullptr);
    EXPECT_LT(spectrum->Nm.first(), nm);
    EXPECT_GT(spectrum->Nm.last(), nm);
}
