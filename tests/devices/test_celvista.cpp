// The Raman link on the simulated Raman instrument: registration by the device-type digits, the
// extended filter lists, the grating change of a wavelength move, the limits of slit and
// pinhole, the detector shutter, emulation, the microscope mode, the calibration run and the
// time-outs of its waits.
#include "CelvistaFixture.h"
#include "RamanControl.h"
#include "Vb.h"
#include <array>

using namespace CelvistaTest;

// ---------------------------------------------------------------- registration

struct RegistrationCase {
    // The DeviceType text saved under the Raman settings; each digit in it names a monochromator
    // function to register.
    const char* deviceType;
    // When true, registration reads debugDeviceType and ignores deviceType.
    bool debug;
    const char* debugDeviceType;
    // Expected validity of functions 1 to 3, read as registered[df - 1].
    std::array<bool, 3> registered;   // device functions 1, 2, 3
};

class CelvistaRegistration : public CelvistaFixture, public ::testing::WithParamInterface<RegistrationCase> {};

// The three settings are saved before Make, so Initialise reads them. InitOK holds even when no
// digit registers anything, and a function left unregistered reports NoConnector.
TEST_P(CelvistaRegistration, EachDigitRegistersItsMonochromatorOnTheRamanConnector) {
    const RegistrationCase& c = GetParam();
    Save(kRaman, "DeviceType", c.deviceType);
    Save(kRaman, "Debug", c.debug ? "True" : "False");
    Save(kRaman, "DebugDeviceType", c.debugDeviceType);
    CCelvista& cv = Make();
    cv.Initialise();
    EXPECT_TRUE(cv.InitOK());
    for (qint32 df = 1; df <= 3; ++df) {
        SCOPED_TRACE(df);
        EXPECT_EQ(devices.Valid(df), c.registered[df - 1]);
        EXPECT_EQ(devices.Connector(df), c.registered[df - 1] ? EConnector::ConnectorRaman : EConnector::NoConnector);
    }
}

// Digit order does not matter: "321" registers all three functions. Under emulation the "1" in
// DeviceType is ignored: debug type "3" registers only function 3, and an empty debug text
// registers none.
INSTANTIATE_TEST_SUITE_P(Digits, CelvistaRegistration,
                         ::testing::Values(RegistrationCase{"13", false, "", {true, false, true}},
                                           RegistrationCase{"2", false, "", {false, true, false}},
                                           RegistrationCase{"321", false, "", {true, true, true}},
                                           // Emulation takes its own text, not DeviceType's.
                                           RegistrationCase{"1", true, "3", {false, false, true}},
                                           RegistrationCase{"1", true, "", {false, false, false}}));

// Initialise logs the type it read and one line per monochromator added.
TEST_F(CelvistaFixture, RegistrationLogsEachMonochromatorAndNamesThem) {
    Save(kRaman, "DeviceType", "123");
    LogSince log;
    CCelvista& cv = Make();
    cv.Initialise();
    const QStringList lines = log.Take();
    EXPECT_TRUE(LogHas(lines, QStringLiteral("CCelvista.Initialise: device type is = 123")));
    EXPECT_TRUE(LogHas(lines, QStringLiteral("CCelvista.Initialise: exmono device added")));
    EXPECT_TRUE(LogHas(lines, QStringLiteral("CCelvista.Initialise: em2ono device added")));
    // The registry can name function 2 only while SetCelvista points at cv; it is reset to nullptr
    // before cv is asked directly.
    devices.SetCelvista(&cv);
    EXPECT_EQ(devices.Name(2), QStringLiteral("Celvista-Em1Mono"));
    devices.SetCelvista(nullptr);
    EXPECT_EQ(cv.Name(3), QStringLiteral("Celvista-Em2Mono"));
    // Function 4 has no name: the answer is empty and the Case Else line is logged.
    EXPECT_EQ(cv.Name(4), QString());
    EXPECT_TRUE(LogHas(log.Take(), QStringLiteral("CCelvista.Name: Case Else, DF = 4")));
}

// An empty DeviceType takes the fatal route: one message box, answered by the queued OK, and then
// ProgramEnded is thrown. InitOK stays false and function 2 is left unregistered.
TEST_F(CelvistaFixture, AMissingDeviceTypeEndsTheProgram) {
    Save(kRaman, "DeviceType", "");
    CCelvista& cv = Make();
    prompt.QueueMsgBox(Ui::OK);   // the fatal route's box
    EXPECT_THROW(cv.Initialise(), ProgramEnded);
    EXPECT_FALSE(cv.InitOK());
    EXPECT_FALSE(devices.Valid(2));
}

// With Present false, constructing the link sends nothing to the instrument.
TEST_F(CelvistaFixture, AbsentSystemIsNotTouched) {
    Save(kRaman, "Present", "False");
    Make();
    EXPECT_FALSE(link->Present());
    EXPECT_TRUE(control->Calls().isEmpty());
}

// ---------------------------------------------------------------- extended filter lists

TEST_F(CelvistaFixture, ExtendedEdgeListsAreTakenOnlyWhenTheThreeCountsAgree) {
    // The names, steps and values lists are slash-separated and must have equal lengths. Steps has
    // only two entries, so the extended list is refused, and setting index 0 moves nothing.
    const QString edges = QStringLiteral("Settings\\Raman\\EdgeFilters");
    Save(kRaman, "ExtendedEdgeFilters", "True");
    Save(edges, "Names", "A/B/C");
    Save(edges, "Steps", "100/200");
    Save(edges, "Values", "1/2/3");
    CCelvista& cv = Started();
    EXPECT_TRUE(cv.ExtendedEdgeFilters());
    EXPECT_EQ(cv.NumberOfEdgeFilters(), 0);   // the instrument's own three are not used either
    cv.SetActiveEdgeFilterIndex(0);
    EXPECT_TRUE(Moves().isEmpty());

    // "300x" still counts as a third entry, so all three lists now hold three. The link is dropped
    // and function 2 removed so that Initialise registers it afresh.
    Save(edges, "Steps", "100/200/300x");
    Save(edges, "CurrentExtendedEdgeFilterIndex", "2");
    link.reset();
    devices.Remove(2);   // as a new program would start
    Make();
    control->ClearCalls();
    link->Initialise();
    EXPECT_EQ(link->NumberOfEdgeFilters(), 3);
    EXPECT_EQ(link->EdgeFilterName(1), QStringLiteral("B"));
    EXPECT_EQ(link->EdgeFilterValue(2), 3.0);
    // The start-up moves the changer to the stored filter's step.
    EXPECT_EQ(Moves(), QStringList({"Move(Laser,300,,1)"}));
    EXPECT_EQ(link->ActiveEdgeFilterIndex(), 2);
    EXPECT_EQ(link->ActiveEdgeFilterName(), QStringLiteral("C"));

    control->ClearCalls();
    // Choosing index 0 moves to step 100 and writes "0" back, so the next start restores it.
    link->SetActiveEdgeFilterIndex(0);
    EXPECT_EQ(Moves(), QStringList({"Move(Laser,100,,1)"}));
    EXPECT_EQ(Setting(edges, "CurrentExtendedEdgeFilterIndex"), QStringLiteral("0"));
    // Past the end: refused with the warning.
    LogSince log;
    control->ClearCalls();
    // Index 3 equals the count, so it is outside the range 0 to 2; it is refused and the bounds
    // (0,3) are logged.
    link->SetActiveEdgeFilterIndex(3);
    EXPECT_TRUE(Moves().isEmpty());
    EXPECT_TRUE(LogHas(log.Take(), QStringLiteral(
        "CCelvista.ActiveEdgeFilter: parameter outside edge filter limits ( 0,3), iNewEdgeFilterIndex = 3")));
}

// RamanType 1 enables emission filters. The stored index 2 reads 650, setting 550 selects index 1
// at step 20, and 999 matches no value, so index 0 at step 10 is chosen and "0" is stored.
TEST_F(CelvistaFixture, AnEmissionValueInNoExtendedEntrySelectsTheFirst) {
    const QString emissions = QStringLiteral("Settings\\Raman\\EmissionFilters");
    Save(kRaman, "RamanType", "1");
    Save(kRaman, "ExtendedEmissionFilters", "True");
    Save(emissions, "Names", "Open/Green/Red");
    Save(emissions, "Steps", "10/20/30");
    Save(emissions, "Values", "0/550/650");
    Save(emissions, "CurrentExtendedEmissionFilterIndex", "2");
    CCelvista& cv = Started();
    EXPECT_EQ(cv.NumberOfEmissionFilters(), 3);
    EXPECT_EQ(cv.EmissionFilterValue(), 650.0);
    cv.SetEmissionFilterValue(550);
    EXPECT_EQ(cv.ActiveEmissionFilterIndex(), 1);
    cv.SetEmissionFilterValue(999);
    EXPECT_EQ(Moves(), QStringList({"Move(Polarizer2,20,,1)", "Move(Polarizer2,10,,1)"}));
    EXPECT_EQ(cv.ActiveEmissionFilterIndex(), 0);
    EXPECT_EQ(Setting(emissions, "CurrentExtendedEmissionFilterIndex"), QStringLiteral("0"));
    // A system of Raman type 0 has no emission filters at all.
    Save(kRaman, "RamanType", "0");
    EXPECT_EQ(cv.NumberOfEmissionFilters(), 0);
}

// The loop writes MaxExtendedFilters + 1 entries, one more than the capacity.
TEST_F(CelvistaFixture, AnExtendedListPastItsCapacityEndsInTheInitialisationsErrorPath) {
    const QString edges = QStringLiteral("Settings\\Raman\\EdgeFilters");
    QStringList many;
    for (int i = 0; i <= CCelvista::MaxExtendedFilters; ++i) many << QString::number(i);
    Save(kRaman, "ExtendedEdgeFilters", "True");
    Save(edges, "Names", many.join(QLatin1Char('/')));
    Save(edges, "Steps", many.join(QLatin1Char('/')));
    Save(edges, "Values", many.join(QLatin1Char('/')));
    prompt.QueueMsgBox(Ui::OK);
    CCelvista& cv = Make();
    cv.Initialise();
    // The lists are read after registration, so the failure leaves InitOK true but goes through
    // Initialise's error handler, which shows one box giving the error number and description.
    EXPECT_TRUE(cv.InitOK());   // the monochromators were registered before the lists
    ASSERT_EQ(prompt.Asks().size(), 1u);
    EXPECT_TRUE(prompt.LastAsk().Text.startsWith(QStringLiteral("CCelvista.Function.Initialise: Number: 9\r\nDescription: ")));
}

// ---------------------------------------------------------------- wavelength and grating

TEST_F(CelvistaFixture, AMoveOutsideTheGratingAsksBeforeChangingToTheOtherGrating) {
    CCelvista& cv = Started();
    // Grating index 0 is the 600 g/mm grating, which covers 200 to 600 nm.
    control->Place(QStringLiteral("Grating"), 0);   // 600 g/mm: 200 to 600 nm
    // Inside the grating: straight there.
    cv.SetPos(450);
    EXPECT_EQ(Moves(), QStringList({"Move(Spectro,450,0,0)"}));
    EXPECT_FLOAT_EQ(cv.Pos(), 450.0f);
    EXPECT_TRUE(prompt.Asks().empty());

    // 700 nm needs the other grating: No moves nothing.
    control->ClearCalls();
    // A target outside the current grating but within another one prompts first; answering No
    // leaves everything in place and logs the cancellation.
    prompt.QueueMsgBox(Ui::No);
    LogSince log;
    cv.SetPos(700);
    ASSERT_EQ(prompt.Asks().size(), 1u);
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("This operation requires a change of grating. Do you want to continue?"));
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Celvista warning"));
    EXPECT_TRUE(Moves().isEmpty());
    EXPECT_TRUE(LogHas(log.Take(), QStringLiteral("CCelvista.Pos: rNewPos (700) requested change of garting. Cancelled bu user.")));

    // Yes: the grating first, then the wavelength.
    prompt.QueueMsgBox(Ui::Yes);
    // After Yes, the grating moves to 1800 before the wavelength move is sent.
    cv.SetPos(700);
    EXPECT_EQ(Moves(), QStringList({"Move(Grating,1800,0,0)", "Move(Spectro,700,0,0)"}));
    EXPECT_EQ(cv.Grating(), 1800);
    EXPECT_FLOAT_EQ(cv.Pos(), 700.0f);
}

// 1000 nm lies beyond every grating, so no question is asked and nothing moves; only the
// out-of-range line is logged.
TEST_F(CelvistaFixture, AMoveNoGratingCoversIsOnlyWarnedAbout) {
    CCelvista& cv = Started();
    control->Place(QStringLiteral("Grating"), 0);
    LogSince log;
    cv.SetPos(1000);
    EXPECT_TRUE(prompt.Asks().empty());
    EXPECT_TRUE(Moves().isEmpty());
    EXPECT_TRUE(LogHas(log.Take(), QStringLiteral("CCelvista.Pos: rNewPos (1000) is out of range!")));
    // MinPos and MaxPos span all gratings: 900 is above the 600 nm limit of the current grating.
    EXPECT_FLOAT_EQ(cv.MinPos(), 200.0f);
    EXPECT_FLOAT_EQ(cv.MaxPos(), 900.0f);
}

// ---------------------------------------------------------------- slit, pinhole, filters

TEST_F(CelvistaFixture, ASlitOutsideItsLimitsIsRefusedUnlessTheSlitHasDiscreteSizes) {
    // SlitMin and SlitMax apply only to a continuous slit: while the slit has more than one
    // discrete size, 5 is sent even though it lies below 10.
    Save(kRaman, "SlitMin", "10");
    Save(kRaman, "SlitMax", "100");
    CCelvista& cv = Started();
    ASSERT_GT(cv.NumberOfDiscreteSlits(), 1);
    cv.SetSlitSize(5);
    EXPECT_EQ(Moves(), QStringList({"Move(Slit,5,0,0)"}));

    // The same slit as one continuous drive.
    SimRamanMotor& slit = *control->Motor(QStringLiteral("Slit"));
    slit.Values.clear();
    slit.Min = 0;
    slit.Max = 1000;
    control->ClearCalls();
    LogSince log;
    cv.SetSlitSize(5);
    EXPECT_TRUE(Moves().isEmpty());
    EXPECT_TRUE(LogHas(log.Take(), QStringLiteral("CCelvista.SlitSize: parameter outside slit limits (10,100), rNewSlitSize = 5")));
    cv.SetSlitSize(50);
    EXPECT_EQ(Moves(), QStringList({"Move(Slit,50,0,0)"}));
}

// On a RamanType 1 system the pinhole size is also written to the microscope settings, divided by
// 1000: 200 is stored as "0.2".
TEST_F(CelvistaFixture, APinholeOfTheMicroscopeSystemIsWrittenToTheMicroscopeSettings) {
    Save(kRaman, "RamanType", "1");
    CCelvista& cv = Started();
    EXPECT_TRUE(cv.HasHole());   // the instrument has pinhole positions
    cv.SetHoleSize(200);
    EXPECT_EQ(cv.HoleSize(), 200.0);
    EXPECT_EQ(Setting(QStringLiteral("Settings\\Microscope"), "DiameterPinhole"), QStringLiteral("0.2"));
}

// The wheel has six positions. SetFilterIndex moves Filter by index, and position 3 reads 10 named
// "D1".
TEST_F(CelvistaFixture, TheFilterWheelMovesByIndexAndReportsItsPositions) {
    CCelvista& cv = Started();
    EXPECT_EQ(cv.NumberOfFilters(), 6);
    cv.SetFilterIndex(3);
    EXPECT_EQ(Moves(), QStringList({"Move(Filter,3,0,2)"}));
    EXPECT_EQ(cv.FilterIndex(), 3);
    EXPECT_EQ(cv.FilterValue(), 10.0);
    EXPECT_EQ(cv.FilterWheelItemName(3), QStringLiteral("D1"));
    // Through the registry.
    devices.SetCelvista(&cv);
    EXPECT_EQ(devices.FilterValue(2), 10.0);
    devices.SetCelvista(nullptr);
}

// ---------------------------------------------------------------- shutters and mirrors

TEST_F(CelvistaFixture, AutoClosesTheDetectorShutterAndEveryChangeRefreshesTheTree) {
    // Open moves the detector shutter to 1. Auto moves it to 0 and then reads as Closed.
    CCelvista& cv = Started();
    cv.SetShutter(EShutter::ShutterOpen);
    EXPECT_EQ(cv.Shutter(), EShutter::ShutterOpen);
    cv.SetShutter(EShutter::ShutterAuto);
    EXPECT_EQ(cv.Shutter(), EShutter::ShutterClosed);
    EXPECT_EQ(Moves(), QStringList({"Move(DetectorShutter,1,0,0)", "Move(DetectorShutter,0,0,0)"}));
    LogSince log;
    // 7 is not a shutter state, so it is logged as Case Else.
    cv.SetShutter(7);
    EXPECT_TRUE(LogHas(log.Take(), QStringLiteral("CCelvista.Shutter: Case Else, eNewShutter = 7")));
    // Three shutter calls give three tree refreshes, so the refused 7 still causes one.
    EXPECT_EQ(treeUpdates, 3);
}

// A Microscope reading of 2 maps to trino position 1, and a FiberEntrance reading of 5 maps to
// video beam-splitter position 0; each reading is logged as invalid.
TEST_F(CelvistaFixture, InvalidMirrorReadingsAreMappedAndLogged) {
    CCelvista& cv = Started();
    control->Motor(QStringLiteral("Microscope"))->Index = 2;
    control->Motor(QStringLiteral("FiberEntrance"))->Index = 5;
    LogSince log;
    EXPECT_EQ(cv.TrinoPos(), 1);
    EXPECT_EQ(cv.VideoBS(), 0);
    const QStringList lines = log.Take();
    EXPECT_TRUE(LogHas(lines, QStringLiteral("CCelvista.GetTrinoPos: invalid trino position: 2")));
    EXPECT_TRUE(LogHas(lines, QStringLiteral("CCelvista.GetVideoBS: invalid Video BS position: 5")));
    // Trino position 3 is refused, logged and not moved.
    cv.SetTrinoPos(3);
    EXPECT_TRUE(Moves().isEmpty());
    EXPECT_TRUE(LogHas(log.Take(), QStringLiteral("CCelvista.SetTrinoPos: invalid position: 3")));
}

// ---------------------------------------------------------------- emulation

TEST_F(CelvistaFixture, EmulationKeepsTheSpectrographInTheSettings) {
    // Under emulation nothing moves: grating, position and shutter live in the Debug settings, and
    // the grating is stored by index, so 600 becomes "0" and 1200 becomes "1".
    Save(kRaman, "Debug", "True");
    Save(kRaman, "DebugDeviceType", "2");
    CCelvista& cv = Started();
    EXPECT_TRUE(cv.HasSlits());
    EXPECT_TRUE(cv.HasHole());
    const QString debug = QStringLiteral("Settings\\Raman\\Debug");
    cv.SetGrating(600);
    EXPECT_EQ(Setting(debug, "GratingIndex"), QStringLiteral("0"));
    cv.SetGrating(1200);
    EXPECT_EQ(Setting(debug, "GratingIndex"), QStringLiteral("1"));
    EXPECT_EQ(cv.Grating(), 1200);
    // The position starts at the emulated default of 12, and 550 is accepted because grating index
    // 1 covers it.
    EXPECT_FLOAT_EQ(cv.Pos(), 12.0f);   // the emulated default
    cv.SetPos(550);                      // grating index 1: 500 to 900 nm
    EXPECT_FLOAT_EQ(cv.Pos(), 550.0f);
    cv.SetShutter(EShutter::ShutterOpen);
    EXPECT_EQ(Setting(debug, "ShutterPosition"), QStringLiteral("1"));
    EXPECT_EQ(cv.FilterWheelItem(3), 0.3);
    EXPECT_TRUE(Moves().isEmpty());
}

// ---------------------------------------------------------------- microscope mode

TEST_F(CelvistaFixture, MicroscopeModeSwitchesOnlyTheMicroscopeSystem) {
    // On the default system the mode request is ignored: the mode stays 0, nothing moves and the
    // tree is not refreshed.
    CCelvista& cv = Started();
    cv.SetMicroscopeMode(1);
    EXPECT_EQ(cv.MicroscopeMode(), 0);
    EXPECT_TRUE(Moves().isEmpty());
    EXPECT_EQ(treeUpdates, 0);

    // On RamanType 1, entering mode 1 moves WhiteLamp to 0, then Microscope to 1 and FiberEntrance
    // to 0. It also sets microscopeLamp to 0, writes 1 to the output line and refreshes once.
    Save(kRaman, "RamanType", "1");
    microscopeLamp = 1;
    cv.SetMicroscopeMode(1);
    EXPECT_EQ(cv.MicroscopeMode(), 1);
    EXPECT_EQ(Moves(), QStringList({"Move(WhiteLamp,0,,0)", "Move(Microscope,1,,2)", "Move(FiberEntrance,0,,2)"}));
    EXPECT_EQ(microscopeLamp, 0);
    EXPECT_EQ(outputLine, std::vector<qint32>({1}));
    EXPECT_EQ(treeUpdates, 1);

    control->ClearCalls();
    // Leaving the mode sends no WhiteLamp move: the two mirrors are reversed, microscopeLamp reads
    // 1 again and the output line gets 0.
    cv.SetMicroscopeMode(0);
    EXPECT_EQ(Moves(), QStringList({"Move(Microscope,0,,2)", "Move(FiberEntrance,1,,2)"}));
    EXPECT_EQ(microscopeLamp, 1);
    EXPECT_EQ(outputLine, std::vector<qint32>({1, 0}));
    EXPECT_EQ(cv.MicroscopeMode(), 0);
}

// ---------------------------------------------------------------- calibration and time-outs

TEST_F(CelvistaFixture, CalibrationInitialisesEveryMotorTheSystemHas) {
    // HasSlits, HasHole and RamanType 1 bring the slit, hole and microscope motors into the run.
    // Every motor is initialised with mode 4, in the order listed, except the grating, which moves
    // to 1800.
    Save(kRaman, "HasSlits", "True");
    Save(kRaman, "HasHole", "True");
    Save(kRaman, "RamanType", "1");
    CCelvista& cv = Started();
    cv.Calibration();
    EXPECT_EQ(Moves(), QStringList({"Move(Spectro,0,,4)", "Move(Grating,1800,0,0)", "Move(Slit,0,,4)", "Move(Hole,0,,4)",
                                    "Move(Filter,0,,4)", "Move(Laser,0,,4)", "Move(Polarizer2,0,,4)",
                                    "Move(Microscope,0,,4)", "Move(FiberEntrance,0,,4)"}));
    // Each move was waited for before the next began.
    EXPECT_EQ(Commands().filter(QStringLiteral("IsBusy(Polarizer2,0)")).size(), 1);
}

// DoNotInit False makes construction calibrate. DoNotInitSpectro skips Spectro and Grating, so
// with no slits, hole or microscope only Filter and Laser are initialised. The splash shows the
// filters step, and Calibrating is false once the run is over.
TEST_F(CelvistaFixture, CreationCalibratesUnlessToldNotTo) {
    Save(kRaman, "DoNotInit", "False");
    Save(kRaman, "DoNotInitSpectro", "True");
    Make();
    EXPECT_EQ(Moves(), QStringList({"Move(Filter,0,,4)", "Move(Laser,0,,4)"}));
    EXPECT_TRUE(splash.contains(QStringLiteral("Calibrating instrument: filters...")));
    EXPECT_FALSE(link->Calibrating());
}

TEST_F(CelvistaFixture, AMotorThatNeverStopsEndsTheWaitInTheErrorPath) {
    // The time-outs of 1000 ms give the "1 s" in the message.
    CCelvista& cv = Started({1000, 1000, 1000});
    control->SetStuck(QStringLiteral("Slit"), true);
    LogSince log;
    // SetSlitSize catches the time-out: it logs ErrTimedOut with the motor and wait, and returns.
    cv.SetSlitSize(100);   // a member that catches: logged, answered
    const QStringList lines = log.Take();
    // The log writes the line break as the two characters \r\n.
    EXPECT_TRUE(LogHas(lines, QStringLiteral("CCelvista.[Let].SlitSize: Number: ") + Vb::CStr(CCelvista::ErrTimedOut) +
                                  QStringLiteral("\\r\\nDescription: The motor Slit did not stop within 1 s")));
    // A member that does not catch passes it on: the calibration ends there.
    Save(kRaman, "DoNotInitSpectro", "True");
    link.reset();
    Save(kRaman, "HasSlits", "True");
    Make({1000, 1000, 1000});
    control->SetStuck(QStringLiteral("Slit"), true);
    // Calibration does not catch, so the AppError with ErrTimedOut reaches the test, and the Hole
    // step after the slit is never sent.
    try {
        link->Calibration();
        FAIL() << "the calibration went on past the stuck slit";
    } catch (const AppError& e) {
        EXPECT_EQ(e.Number, CCelvista::ErrTimedOut);
    }
    EXPECT_TRUE(Moves().filter(QStringLiteral("Hole")).isEmpty());
}

TEST_F(CelvistaFixture, TheInstrumentsRefusalReachesTheCatchingMembersLog) {
    CCelvista& cv = Started();
    // One refused Move is enough: SetGrating catches it and, unlike the slit member, also shows a
    // box whose text carries the error's number and description.
    control->FailNext(QStringLiteral("Move"));
    prompt.QueueMsgBox(Ui::OK);
    cv.SetGrating(600);   // the grating also shows its error
    ASSERT_EQ(prompt.Asks().size(), 1u);
    EXPECT_TRUE(prompt.LastAsk().Text.startsWith(QStringLiteral("CCelvista.[Let].Grating: Number: ")));
    EXPECT_TRUE(prompt.LastAsk().Text.endsWith(QStringLiteral("Description: Move: injected failure")));
}

TEST_F(CelvistaFixture, LoadingTheStoredConfigurationWaitsForEveryMotor) {
    CCelvista& cv = Started();
    // The stored configuration is loaded with one command. Once it returns, IsBusy for all motors
    // answers 0, and the position reads 550.
    cv.LoadConfiguration();
    EXPECT_EQ(Commands().first(), QStringLiteral("LoadConfiguration(,2)"));
    EXPECT_EQ(control->IsBusy(QString(), 0), 0);
    EXPECT_FLOAT_EQ(cv.Pos(), 550.0f);
}
