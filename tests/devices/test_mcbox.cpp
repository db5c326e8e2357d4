// The stepper-motor box against the simulated box on the simulated card's lines: the line map,
// the pulse arithmetic, moves with their backlash, homing found and not found, the card's
// error texts and the routes that end the program when the card cannot be opened.
#include "CDevices.h"
#include "ProgramEnded.h"
#include "CMCBox.h"
#include "DigitalIOCard.h"
#include "FMotorControl.h"
#include "UNumeric.h"
#include <QDoubleSpinBox>
#include <QLabel>
#include "MGlobalsFatal.h"
#include "MGlobalsSettings.h"
#include "ScriptedPrompt.h"
#include "SimMotorBox.h"
#include "TestHome.h"
#include "TestLog.h"
#include "Vb.h"
#include <gtest/gtest.h>

namespace {

// Fixture for the motor-box tests. SetUp fits simulated drives on channels 1, 2, 4 and 5 and
// stores four device registrations. Each test then builds the box with Make, which reads those
// settings, and checks pulse counts, positions, stored settings, prompts and log lines.
class MCBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Fatal routes end through this hook. Throwing ProgramEnded lets EXPECT_THROW catch an
        // ended program instead of the test run stopping.
        MGlobals::SetProcessEndHook([](int code) { throw ProgramEnded{code}; });
        // A channel needs a drive fitted in the simulator before Make, or it has nothing to step.
        // The kinds match the device types stored below.
        Sim.Fit(1, SimMotorBox::Drive::Linear);
        Sim.Fit(2, SimMotorBox::Drive::Linear);
        Sim.Fit(4, SimMotorBox::Drive::Turret);
        Sim.Fit(5, SimMotorBox::Drive::Linear);
        // Excitation monochromator on channel 1, polariser without opto on 2, turret on 4,
        // polariser with opto on 5.
        Device(1, 1, 1, QStringLiteral("500"));
        Device(4, 2, 4, QStringLiteral("0"));
        // Device function 7 sits on channel 4, so the turret tests store PosFor7 but read pulses
        // from Sim.At(4).
        Device(7, 4, 6, QStringLiteral("1"));
        Device(5, 5, 5, QStringLiteral("90"));
    }
    // Clearing the hook keeps later suites' fatal errors from being turned into exceptions.
    void TearDown() override { MGlobals::SetProcessEndHook(nullptr); }

    // All settings the box reads live under the "Kestrova" application. Tests may call this after
    // Make because positions are read again at each move.
    static void Set(const QString& section, const QString& key, const QVariant& v) {
        MGlobals::SaveSetting(QStringLiteral("Kestrova"), section, key, v);
    }
    // Reads from the MC section and returns an empty string when the key is absent.
    static QString Get(const QString& key) { return MGlobals::GetSetting(QStringLiteral("Kestrova"), QStringLiteral("MC"), key, QString()); }
    // Writes the four keys of one device function. For example, Device(7, 4, 6, "1") stores
    // DeviceFor7=True, ChannelFor7=4, TypeFor7=6 and PosFor7="1".
    static void Device(qint32 df, qint32 channel, qint32 type, const QString& pos) {
        const QString n = QString::number(df);
        Set(QStringLiteral("MC"), QStringLiteral("DeviceFor") + n, QStringLiteral("True"));
        Set(QStringLiteral("MC"), QStringLiteral("ChannelFor") + n, channel);
        Set(QStringLiteral("MC"), QStringLiteral("TypeFor") + n, type);
        Set(QStringLiteral("MC"), QStringLiteral("PosFor") + n, pos);
    }
    // A box whose delays end at once: every counter reading is a second later.
    std::unique_ptr<CMCBox> Make() {
        MCBoxSurroundings links;
        links.Devices = &Devices;
        links.Lib7200 = Sim.Library7200();
        links.LibDask = Sim.LibraryDask();
        // With 1000 counts a second and a reading 1000 counts later each time, any wait of up to a
        // second ends after a reading or two.
        links.CounterFrequency = [] { return qint64(1000); };
        // CounterReads is a member, so the readings keep rising across every box built in one
        // test.
        links.Counter = [this] { return CounterReads++ * 1000; };
        links.Yield = [] {};
        // Only the total is kept. The strobe check below tests that it is a whole number of 60 ms
        // strobes.
        links.Sleep = [this](qint32 ms) { Slept += ms; };
        // Each report of the turret starting or stopping is appended, so one move leaves {true,
        // false}.
        links.TurretMoving = [this](bool moving) { TurretMoving << moving; };
        auto box = std::make_unique<CMCBox>(std::move(links));
        // Devices.SetPos and Devices.FindOpto reach the box only through this pointer.
        Devices.SetMCBox(box.get());
        // Counts are zeroed after construction, so pulses sent while the box was built are not
        // counted by the test.
        Sim.ResetCounts();
        return box;
    }
    // Returns only the log lines written since the previous call. A test calls it once to discard
    // earlier lines before the part it checks.
    QStringList NewLog() { return m_log.Take(); }
    static bool Has(const QStringList& log, const QString& text) { return LogHas(log, text); }

    TestHome Home;
    // Answers each message box or input from its queue. A test queues an answer before every box
    // it expects.
    Ui::ScriptedPrompt Prompt;
    CDevices Devices;
    SimMotorBox Sim;
    qint64 CounterReads = 0;
    qint32 Slept = 0;
    QList<bool> TurretMoving;
    LogSince m_log;
};

TEST(MCBoxLines, LineForMapsChannelsAndRoles) {
    struct Case {
        qint32 channel, role, line;
    };
    const Case cases[] = {
        {1, 0, 0},  {1, 1, 1},  {1, 2, 0},  {1, 3, 1},  {1, 4, 2},  {1, 5, 3},  {1, 6, 4},  {3, 6, 14}, {3, 0, 10},
        {4, 0, 16}, {4, 4, 18}, {6, 6, 30}, {5, 3, 22}, {0, 4, -1}, {7, 0, -1}, {2, -1, -1}, {2, 7, -1},
    };
    // Each case is checked against the simulator as well, so the box and the simulated card agree
    // on the wiring.
    for (const Case& c : cases) {
        EXPECT_EQ(CMCBox::LineFor(c.channel, c.role), c.line) << "channel " << c.channel << " role " << c.role;
        EXPECT_EQ(SimMotorBox::LineOf(c.channel, c.role), c.line);
    }
    // Lines 15 and 31 are never used.
    for (qint32 ch = 1; ch <= 6; ++ch)
        for (qint32 r = 0; r <= 6; ++r) {
            EXPECT_NE(CMCBox::LineFor(ch, r), 15);
            EXPECT_NE(CMCBox::LineFor(ch, r), 31);
        }
}

// The text is "[code] name" after the card prefix. Codes 0 to 40 have names, and any larger code
// reports itself as unknown.
TEST(MCBoxCard, ErrorTexts) {
    EXPECT_EQ(DigitalIO::ErrorText(0), QStringLiteral("PCI-7200 Card Error: [0] ERR_NoError"));
    EXPECT_EQ(DigitalIO::ErrorText(17), QStringLiteral("PCI-7200 Card Error: [17] ERR_InvalidChangeValue"));
    EXPECT_EQ(DigitalIO::ErrorText(31), QStringLiteral("PCI-7200 Card Error: [31] ERR_TotalErrorCount"));
    EXPECT_EQ(DigitalIO::ErrorText(34), QStringLiteral("PCI-7200 Card Error: [34] ERR_PCICardNotExist"));
    EXPECT_EQ(DigitalIO::ErrorText(40), QStringLiteral("PCI-7200 Card Error: [40] ERR_SmallerDMAMemAllocated"));
    EXPECT_EQ(DigitalIO::ErrorText(41), QStringLiteral("PCI-7200 Card Error: [41] Unknown Error Number [41]"));
    EXPECT_EQ(DigitalIO::ErrorText(255), QStringLiteral("PCI-7200 Card Error: [255] Unknown Error Number [255]"));
}

// The direction argument 1 steps up and 0 steps down. StepPair sends 2 pulses and StepPairs(n)
// sends 2n. StepBurst(n) sends n + 1 pulses: 600 gives 601, 67 gives 68, and 0 still gives 1.
TEST_F(MCBoxTest, StepRoutinesSendTheirPulseCounts) {
    auto box = Make();
    struct Case {
        const char* name;
        std::function<void()> run;
        qint64 up, down;
    };
    const Case cases[] = {
        {"SlowStep", [&] { box->SlowStep(1, 1); }, 1, 0},
        {"StepPair", [&] { box->StepPair(1, 0); }, 0, 2},
        {"StepPairs(10)", [&] { box->StepPairs(1, 10, 1); }, 20, 0},
        {"StepBurst(600)", [&] { box->StepBurst(1, 600, 1); }, 601, 0},
        {"StepBurst(67)", [&] { box->StepBurst(1, 67, 0); }, 0, 68},
        {"StepBurst(0)", [&] { box->StepBurst(1, 0, 1); }, 1, 0},
    };
    for (const Case& c : cases) {
        // Counts are zeroed per case, or each case would see the pulses of the ones before it.
        Sim.ResetCounts();
        c.run();
        EXPECT_EQ(Sim.At(1).StepsUp, c.up) << c.name;
        EXPECT_EQ(Sim.At(1).StepsDown, c.down) << c.name;
        EXPECT_EQ(Sim.At(1).FullSteps, c.up + c.down) << c.name;
        EXPECT_TRUE(Sim.At(1).Prepared) << c.name;
    }
    // The caches follow a change of channel: the same routine on channel 2 steps channel 2.
    Sim.ResetCounts();
    // After six calls on channel 1, a call for channel 2 must step channel 2 and leave channel 1
    // at zero. A cached line from the earlier channel would fail this.
    box->StepPair(2, 1);
    EXPECT_EQ(Sim.At(2).StepsUp, 2);
    EXPECT_EQ(Sim.At(1).StepsUp, 0);
}

// The card's write function is wrapped to record the line order while still driving the simulator.
// No registry is given, since only the writes matter here.
TEST_F(MCBoxTest, PreparationWritesPrepareModeDirectionInOrder) {
    QList<qint32> lines;
    MCBoxSurroundings links;
    links.Lib7200 = Sim.Library7200();
    links.Lib7200.W_7200_DO_Channel = [&](quint8 line, qint16 value) -> qint16 {
        lines << line;
        Sim.WriteLine(line, value);
        return 0;
    };
    links.Counter = [this] { return CounterReads++ * 1000; };
    links.CounterFrequency = [] { return qint64(1000); };
    links.Yield = [] {};
    links.Sleep = [](qint32) {};
    CMCBox box(std::move(links));
    // Writes made while the box was constructed are discarded, so only those of the one StepPair
    // call remain.
    lines.clear();
    box.StepPair(4, 1);
    // Channel 4: prepare 16, mode 19, direction 17, then the step line 18 up and down twice.
    EXPECT_EQ(lines, (QList<qint32>{16, 19, 17, 18, 18, 18, 18}));
}

// The simulated position counts 4 a nanometre and 2 a pulse, so the box sends 2 pulses a
// nanometre. Going from 500 to 490 is 20 pulses down, 20 more past the target, then 20 back up:
// 2000 − 80 + 40 = 1960. From 490 to 510 is 40 pulses up with no overshoot, since the move already
// ends upwards.
TEST_F(MCBoxTest, MonochromatorMovesEndTravellingUpwards) {
    auto box = Make();
    Sim.At(1).Position = 4 * 500;
    Devices.SetPos(1, 490);
    EXPECT_EQ(Sim.At(1).StepsDown, 20 + 20);
    EXPECT_EQ(Sim.At(1).StepsUp, 20);
    EXPECT_EQ(Sim.At(1).Position, 4 * 490);
    EXPECT_EQ(Get(QStringLiteral("PosFor1")), QStringLiteral("490"));

    Sim.ResetCounts();
    Devices.SetPos(1, 510);
    EXPECT_EQ(Sim.At(1).StepsUp, 40);
    EXPECT_EQ(Sim.At(1).StepsDown, 0);
    // The registry reports back the integer as passed, not a value rebuilt from pulses.
    EXPECT_EQ(Devices.PosValue(1), DevicePos::Integer(510));
}

// Going from 400 to 500.4 is 100.4 nm, which at 2 pulses a nanometre is 200 pulses, not 201. The
// fraction is not sent, while the stored text keeps "500.4".
TEST_F(MCBoxTest, MonochromatorStoresTheValueAsPassed) {
    auto box = Make();
    Set(QStringLiteral("MC"), QStringLiteral("PosFor1"), QStringLiteral("400"));
    box->SetPos(1, DevicePos::Single(500.4f));
    EXPECT_EQ(Sim.At(1).StepsUp, 200);
    EXPECT_EQ(Get(QStringLiteral("PosFor1")), QStringLiteral("500.4"));
}

// The limits are stored before Make. The 601 and 249 requests fall outside 250–600, so no pulse is
// sent and PosFor1 stays "500".
TEST_F(MCBoxTest, MonochromatorLimitsRefuseWithoutMoving) {
    Set(QStringLiteral("MC"), QStringLiteral("MaxFor1"), 600);
    Set(QStringLiteral("MC"), QStringLiteral("MinFor1"), 250);
    auto box = Make();
    box->SetPos(1, DevicePos::Integer(601));
    box->SetPos(1, DevicePos::Integer(249));
    EXPECT_EQ(Sim.At(1).StepsUp + Sim.At(1).StepsDown, 0);
    EXPECT_EQ(Get(QStringLiteral("PosFor1")), QStringLiteral("500"));
    EXPECT_TRUE(Has(NewLog(), QStringLiteral("CMCBox.Pos [Let]: 249 is below the minimum 250 of device 1, not moved")));
    // The limits themselves are reachable.
    box->SetPos(1, DevicePos::Integer(600));
    EXPECT_EQ(Get(QStringLiteral("PosFor1")), QStringLiteral("600"));
    box->SetPos(1, DevicePos::Integer(250));
    EXPECT_EQ(Get(QStringLiteral("PosFor1")), QStringLiteral("250"));
}

// With channel 1 unpowered, the box is shown, no pulse is sent and the stored position stays.
// Device function 4 sits on powered channel 2, so it stays enabled.
TEST_F(MCBoxTest, UnpoweredChannelShowsItsBoxAndKeepsThePosition) {
    Sim.At(1).Powered = false;
    auto box = Make();
    Prompt.QueueMsgBox(Ui::OK);
    box->SetPos(1, DevicePos::Integer(520));
    EXPECT_EQ(Prompt.LastAsk().Text, QStringLiteral("The monochromator on channel 1 of the 8100KB box is not enabled."));
    EXPECT_EQ(Prompt.LastAsk().Title, QStringLiteral("Move Mono"));
    EXPECT_EQ(Sim.At(1).StepsUp, 0);
    EXPECT_EQ(Get(QStringLiteral("PosFor1")), QStringLiteral("500"));
    EXPECT_FALSE(box->Enabled(1));
    EXPECT_TRUE(box->Enabled(4));
    const QStringList log = NewLog();
    EXPECT_TRUE(Has(log, QStringLiteral("CMCBox.ChannelIsEnabled: channel 1 is not enabled")));
    EXPECT_TRUE(Has(log, QStringLiteral("CMCBox.ChannelIsEnabled: channel 2 is  enabled")));
    // The strobe: 50 ms low, 10 ms high per test.
    EXPECT_EQ(Slept % 60, 0);
}

// With FullStep left unset, 45 degrees from 0 is 50 full steps. With FullStep "False", the same 45
// degrees is 100 half steps.
TEST_F(MCBoxTest, PolariserWithoutOptoStepsInFullAndHalfSteps) {
    auto box = Make();
    box->SetPos(4, DevicePos::Single(45.0f));
    EXPECT_EQ(Sim.At(2).StepsUp, 50);
    EXPECT_EQ(Sim.At(2).FullSteps, 50);
    // The angle as the program formats it ("0.##": the user's decimal sign follows a whole number).
    EXPECT_TRUE(Has(NewLog(), QStringLiteral("CMCBox.MopolOnoOptoMoveTo: Actual angle: ") + Vb::Format(45.0, QStringLiteral("0.##")) +
                                  QStringLiteral(" [50 steps]")));
    // Asked for what it already stands at (to two decimals): success, no pulse.
    Sim.ResetCounts();
    // This call takes the channel (2), while SetPos takes the device function (4). 45.001 matches
    // the stored 45 to two decimals, so it succeeds with no pulse.
    EXPECT_TRUE(box->MopolNonOptoMoveTo(2, 45.001f));
    EXPECT_EQ(Sim.At(2).StepsUp + Sim.At(2).StepsDown, 0);

    Set(QStringLiteral("MC"), QStringLiteral("FullStep"), QStringLiteral("False"));
    // The stored angle is reset to 0, so the half-step move covers the same 45 degrees as the
    // full-step one.
    Set(QStringLiteral("MC"), QStringLiteral("PosFor4"), QStringLiteral("0"));
    Sim.ResetCounts();
    box->SetPos(4, DevicePos::Single(45.0f));
    EXPECT_EQ(Sim.At(2).HalfSteps, 100);
    EXPECT_EQ(Sim.At(2).StepsUp, 100);
}

// Going from 90 to 0 is 600 steps down, i.e. 2400 a turn. Turret moves are 601 pulses a position:
// 1 to 3 is 2 × 601 = 1202 up, and 4 to 1 is 3 × 601 = 1803 down.
TEST_F(MCBoxTest, PolariserWithOptoAndTurretArithmetic) {
    auto box = Make();
    box->SetPos(5, DevicePos::Integer(0));
    EXPECT_EQ(Sim.At(5).StepsDown, 600);
    EXPECT_EQ(Get(QStringLiteral("PosFor5")), QStringLiteral("0"));

    struct Case {
        qint32 from, to;
        qint64 up, down;
    };
    for (const Case& c : {Case{1, 3, 1202, 0}, Case{4, 1, 0, 1803}, Case{2, 2, 0, 0}}) {
        // Each case stores its own starting position, because the previous move stored its target
        // in PosFor7.
        Set(QStringLiteral("MC"), QStringLiteral("PosFor7"), c.from);
        Sim.ResetCounts();
        TurretMoving.clear();
        box->SetPos(7, DevicePos::Integer(c.to));
        EXPECT_EQ(Sim.At(4).StepsUp, c.up) << c.from << "->" << c.to;
        EXPECT_EQ(Sim.At(4).StepsDown, c.down) << c.from << "->" << c.to;
        EXPECT_EQ(Get(QStringLiteral("PosFor7")), QString::number(c.to));
        // (Two empty lists are not compared: Qt's compare hands their null data to memcmp.)
        if (c.from == c.to)
            EXPECT_TRUE(TurretMoving.isEmpty());
        else
            EXPECT_EQ(TurretMoving, (QList<bool>{true, false}));
    }
}

// Calibrating is set through device function 1 but reported for the whole box. The monochromator,
// both polarisers and the turret all store their targets as text without a pulse.
TEST_F(MCBoxTest, CalibratingRecordsWithoutPulses) {
    auto box = Make();
    Devices.SetCalibrating(1, true);
    EXPECT_TRUE(box->Calibrating());
    box->SetPos(1, DevicePos::Integer(300));
    box->SetPos(4, DevicePos::Single(10.5f));
    box->SetPos(5, DevicePos::Integer(180));
    box->SetPos(7, DevicePos::Integer(3));
    for (qint32 ch : {1, 2, 4, 5}) EXPECT_EQ(Sim.At(ch).StepsUp + Sim.At(ch).StepsDown, 0) << ch;
    EXPECT_EQ(Get(QStringLiteral("PosFor1")), QStringLiteral("300"));
    EXPECT_EQ(Get(QStringLiteral("PosFor4")), QStringLiteral("10.5"));
    EXPECT_EQ(Get(QStringLiteral("PosFor5")), QStringLiteral("180"));
    EXPECT_EQ(Get(QStringLiteral("PosFor7")), QStringLiteral("3"));
}

// Device function 2 has type 0 and device function 3 has type 9. Neither move stores anything, and
// each logs its own warning. Device function 8 was never stored, so its opto position is -1, its
// name is "Unknown Device" and its position is 0.
TEST_F(MCBoxTest, UnknownTypesAndDefaultsOfTheRegistryKeys) {
    Device(2, 3, 0, QStringLiteral("100"));
    Device(3, 6, 9, QStringLiteral("100"));
    auto box = Make();
    box->SetPos(2, DevicePos::Integer(200));
    box->SetPos(3, DevicePos::Integer(200));
    EXPECT_EQ(Get(QStringLiteral("PosFor2")), QStringLiteral("100"));
    EXPECT_EQ(Get(QStringLiteral("PosFor3")), QStringLiteral("100"));
    const QStringList log = NewLog();
    EXPECT_TRUE(Has(log, QStringLiteral(":Warning - CMCBox.Pos [Let]: passed device function has Unknown type")));
    EXPECT_TRUE(Has(log, QStringLiteral(":Warning - CMCBox.Pos [Let]: invalid device type for 3")));
    EXPECT_EQ(box->OptoPos(8), DevicePos::Integer(-1));
    EXPECT_EQ(box->Name(8), QStringLiteral("Unknown Device"));
    EXPECT_EQ(box->Pos(8), DevicePos::Integer(0));
    box->SetOptoPos(1, DevicePos::Integer(250));
    EXPECT_EQ(box->OptoPos(1), DevicePos::Integer(250));
    EXPECT_EQ(box->FindOpto(2), 0);
}

// Only device functions with stored settings are registered, on the motor-box connector. Channel 3
// carries no device, so DeviceOnChannel gives 0.
TEST_F(MCBoxTest, RegistersItsDevicesOnConnector2) {
    auto box = Make();
    for (qint32 df : {1, 4, 5, 7}) {
        EXPECT_TRUE(Devices.Valid(df)) << df;
        EXPECT_EQ(Devices.Connector(df), EConnector::ConnectorMCBox) << df;
    }
    EXPECT_EQ(Devices.Channel(7), 4);
    EXPECT_FALSE(Devices.Valid(2));
    EXPECT_EQ(box->DeviceOnChannel(5), 5);
    EXPECT_EQ(box->DeviceOnChannel(3), 0);
}

// Starting at 500 nm (2000), the opto is placed once below at 300 nm and once above at 700 nm.
// FindOpto returns -1 when it is found, and the drive ends on its edge either way.
TEST_F(MCBoxTest, MonochromatorHomingFindsTheOptoFromEitherSide) {
    auto box = Make();
    for (qint64 home : {4 * 300, 4 * 700}) {
        Sim.At(1).Position = 4 * 500;
        Sim.At(1).Home = home;
        EXPECT_EQ(Devices.FindOpto(1), -1);
        // Ends on the opto's edge, arriving upwards.
        EXPECT_EQ(Sim.At(1).Position, home);
        EXPECT_EQ(Sim.Opto(1), 0);
        const QStringList log = NewLog();
        EXPECT_TRUE(Has(log, QStringLiteral("CMCBox.pFindOpto: found opto")));
        EXPECT_TRUE(Has(log, QStringLiteral("CMCBox.pFindOpto: opto found again, anti-backlash complete")));
    }
    // Homing stores nothing; the caller records the new position.
    EXPECT_EQ(Get(QStringLiteral("PosFor1")), QStringLiteral("500"));
}

// Each opto is held at one fixed reading, so it is never found and FindOpto returns 0 after one
// revolution. For the monochromator that is (800 + 10) nm × 2 pulses = 1620. The polariser with an
// opto turns its full 2400 steps up.
TEST_F(MCBoxTest, HomingGivesUpAfterOneRevolution) {
    auto box = Make();
    Sim.At(1).StuckOpto = 0;
    Prompt.QueueMsgBox(Ui::OK);
    EXPECT_EQ(Devices.FindOpto(1), 0);
    EXPECT_EQ(Prompt.LastAsk().Text, QStringLiteral("The opto-coupler of the device on channel 1 of the 8100KB box was not found within one revolution."));
    // The monochromator's whole travel (800 nm) and 10 nm: 1620 pulses.
    EXPECT_EQ(Sim.At(1).StepsDown, box->RevolutionPulses(1));
    EXPECT_EQ(box->RevolutionPulses(1), 1620);

    Sim.At(5).StuckOpto = 1;
    Prompt.QueueMsgBox(Ui::OK);
    EXPECT_EQ(Devices.FindOpto(5), 0);
    EXPECT_EQ(Sim.At(5).StepsUp, 2400);

    Sim.At(4).StuckOpto = 1;
    Prompt.QueueMsgBox(Ui::OK);
    EXPECT_EQ(Devices.FindOpto(7), 0);
    // The turret bound allows four positions of 601 pulses and one 10-degree burst of 68 pulses.
    EXPECT_LE(Sim.At(4).StepsDown, 2404 + 68);
}

// The drive starts beyond two revolutions on the lip (5508), or just below zero in the gap (-50).
// Each start logs its own first line, and both must end on a whole revolution.
TEST_F(MCBoxTest, TurretHomingFromLipAndGap) {
    auto box = Make();
    struct Case {
        qint64 start;
        const char* first;
    };
    for (const Case& c : {Case{4 * 601 * 2 + 700, "CMCBox.InitTurretChannel: On lip, moving CCW in steps of 10deg (67steps)"},
                          Case{-50, "CMCBox.InitTurretChannel: in gap, moving CW looking for opto"}}) {
        Sim.At(4).Position = c.start;
        EXPECT_EQ(Devices.FindOpto(7), -1);
        // The C++ % keeps the sign of the left operand, so a negative remainder is lifted by one
        // revolution before the comparison.
        qint64 p = Sim.At(4).Position % Sim.At(4).Revolution;
        if (p < 0) p += Sim.At(4).Revolution;
        EXPECT_EQ(p, 0) << c.start;
        const QStringList log = NewLog();
        EXPECT_TRUE(Has(log, QLatin1String(c.first)));
        EXPECT_TRUE(Has(log, QStringLiteral("InitTurretChannel: Opto found OK")));
    }
}

// Without an opto the user must move the polariser by hand. Cancel returns 0 and OK returns -1, as
// a found opto does.
TEST_F(MCBoxTest, PolariserWithoutOptoAsksTheUser) {
    auto box = Make();
    Prompt.QueueMsgBox(Ui::Cancel);
    EXPECT_EQ(box->FindOpto(4), 0);
    EXPECT_EQ(Prompt.LastAsk().Text, QStringLiteral("The polariser on channel 2 does not have an opto-coupler.\n\n"
                                                    "Please move the polariser to zero (0) degrees."));
    Prompt.QueueMsgBox(Ui::OK);
    EXPECT_EQ(box->FindOpto(4), -1);
}

// With PosFor7 stored as 0, the move to position 2 shows the titled box and steps 601 pulses up,
// one position's worth. A channel of 0 is refused with its own box and returns false.
TEST_F(MCBoxTest, TurretWithoutChannelOrPosition) {
    auto box = Make();
    Set(QStringLiteral("MC"), QStringLiteral("PosFor7"), 0);
    Prompt.QueueMsgBox(Ui::OK);
    EXPECT_TRUE(box->TurretMoveTo(4, 2));
    EXPECT_EQ(Prompt.LastAsk().Title, QStringLiteral("Moveing Sample Turret"));
    EXPECT_EQ(Sim.At(4).StepsUp, 601);
    Prompt.QueueMsgBox(Ui::OK);
    EXPECT_FALSE(box->TurretMoveTo(0, 2, 1));
    EXPECT_EQ(Prompt.LastAsk().Title, QStringLiteral("You Bawbag!"));
}

// With AutoCalibTurret set, construction itself homes the turret from the gap and moves it to the
// stored position 3. That is two positions above home: 2 × 601 pulses × 2 units = 2404.
TEST_F(MCBoxTest, AutoCalibratedTurretIsHomedAndMovedAtCreation) {
    Set(QStringLiteral("Settings"), QStringLiteral("AutoCalibTurret"), QStringLiteral("True"));
    Set(QStringLiteral("MC"), QStringLiteral("PosFor7"), 3);
    Sim.At(4).Position = 4 * 601 * 2 - 10;   // in the gap
    auto box = Make();
    qint64 p = Sim.At(4).Position % Sim.At(4).Revolution;
    EXPECT_EQ(p, 2 * 601 * 2);
}

// The half pulse is the counter frequency over the divisor: 1e9 / 750 is about 1333333 counts. A
// divisor of zero or below is replaced by 750 with a warning.
TEST_F(MCBoxTest, StepDelayDivisor) {
    struct Case {
        qint32 divisor;
        double counts;
        bool warned;
    };
    for (const Case& c : {Case{750, 1e9 / 750, false}, Case{1500, 1e9 / 1500, false}, Case{0, 1e9 / 750, true}, Case{-3, 1e9 / 750, true}}) {
        Set(QStringLiteral("Settings"), QStringLiteral("StepperDelayDivisor"), c.divisor);
        MCBoxSurroundings links;
        links.Lib7200 = Sim.Library7200();
        qint64 now = 0;
        qint32 reads = 0;
        links.CounterFrequency = [] { return qint64(1000000000); };
        // Each reading advances 100000 counts. For 750, the first reading is the start, and 13.33
        // readings' worth needs 13 + 1 = 14 more to exceed the half pulse. For 1500, 6.67 needs 7.
        links.Counter = [&] {
            ++reads;
            return now += 100000;   // 0.1 ms a reading
        };
        links.Yield = [] {};
        links.Sleep = [](qint32) {};
        CMCBox box(std::move(links));
        NewLog();
        box.StepperDelay();
        EXPECT_DOUBLE_EQ(box.HalfPulseCounts(), c.counts) << c.divisor;
        // Waited until more than the half-pulse had passed, and no longer.
        EXPECT_EQ(reads - 1, static_cast<qint32>(c.counts / 100000) + 1) << c.divisor;
        EXPECT_EQ(Has(NewLog(), QStringLiteral("cannot be used, taking 750")), c.warned) << c.divisor;
    }
}

// With UseDASK set, the card is opened through the registered handle 3. Going from 500 to 505 nm
// is 10 pulses.
TEST_F(MCBoxTest, DaskRouteRegistersWritesOnPortZeroAndReleases) {
    Set(QStringLiteral("Settings"), QStringLiteral("UseDASK"), QStringLiteral("True"));
    Sim.DaskHandle = 3;
    {
        auto box = Make();
        EXPECT_TRUE(box->UseDASK());
        EXPECT_EQ(static_cast<DigitalIO::CardDask&>(box->Card()).Handle(), 3);
        Devices.SetPos(1, 505);
        EXPECT_EQ(Sim.At(1).StepsUp, 10);
        // The registry's pointer is cleared inside the scope, before the box it points at is
        // destroyed. Leaving the scope releases the card exactly once.
        Devices.SetMCBox(nullptr);
    }
    EXPECT_EQ(Sim.ExitCalls, 1);
    const QStringList log = NewLog();
    EXPECT_TRUE(Has(log, QStringLiteral("CMCBox.Class_Initialize: initialising 7200 card (PCI-DASK)")));
    EXPECT_TRUE(Has(log, QStringLiteral("MCBox: object destroyed OK")));
}

// Two failed opens each log error 34 as critical, and the third opens the card.
TEST_F(MCBoxTest, CardOpensAtTheThirdAttempt) {
    Sim.InitFailures = 2;
    auto box = Make();
    EXPECT_EQ(Sim.InitCalls, 3);
    const QStringList log = NewLog();
    EXPECT_EQ(log.filter(QStringLiteral(":Critical - M7200Control.pInitCard: PCI-7200 Card Error: [34] ERR_PCICardNotExist")).size(), 2);
    EXPECT_TRUE(Has(log, QStringLiteral("M7200Control.pInitCard: PCI-7200 card init'd OK")));
}

// After five failed opens, the box is shown and the fatal route runs. The hook's throw ends Make,
// so no box is returned.
TEST_F(MCBoxTest, CardThatNeverOpensEndsTheProgram) {
    Sim.InitFailures = 99;
    Prompt.QueueMsgBox(Ui::OK);
    EXPECT_THROW(Make(), ProgramEnded);
    EXPECT_EQ(Sim.InitCalls, 5);
    EXPECT_EQ(Prompt.LastAsk().Text, QStringLiteral("Failed to initialise the PCI-7200 card after 5 attempts.\n\n"
                                                    "Please check that the card is installed properly."));
    const QStringList log = NewLog();
    EXPECT_EQ(log.filter(QStringLiteral("M7200Control.pInitCard: PCI-7200 Card Error")).size(), 5);
    EXPECT_TRUE(Has(log, QStringLiteral("M7200Control.InitCard: failed to initialise the PCI-7200 card after 5 attempts.")));
    EXPECT_TRUE(Has(log, QStringLiteral("MGlobals.FatalError: killing...")));
}

// No card library is given on either route. Each route shows its own missing-DLL box, runs the
// fatal close hook and then ends through the process-end hook.
TEST_F(MCBoxTest, MissingLibrariesEndTheProgramThroughTheFatalClose) {
    bool closed = false;
    MGlobals::SetFatalCloseHook([&] { closed = true; });
    for (bool dask : {false, true}) {
        Set(QStringLiteral("Settings"), QStringLiteral("UseDASK"), dask ? QStringLiteral("True") : QStringLiteral("False"));
        closed = false;
        MCBoxSurroundings links;
        links.Devices = &Devices;
        Prompt.QueueMsgBox(Ui::OK);
        EXPECT_THROW(CMCBox box(std::move(links)), ProgramEnded);
        EXPECT_TRUE(closed) << dask;
        EXPECT_EQ(Prompt.LastAsk().Text, dask ? QStringLiteral("A required DLL file, Pci-Dask.dll, was not found.\n\nKestrova will terminate")
                                              : QStringLiteral("A required DLL file, 7200.DLL, was not found.\n\nKestrova will terminate"));
        EXPECT_TRUE(Has(NewLog(), dask ? QStringLiteral("M7200_DASK.InitCard: Pci-Dask.dll missing, ending")
                                       : QStringLiteral("M7200Control.InitCard: 7200.DLL missing, ending")));
    }
    MGlobals::SetFatalCloseHook(nullptr);
    // Construction never finished, so device function 1 was never registered.
    EXPECT_FALSE(Devices.Valid(1));
}

// A negative handle is treated as the register call's error code. The card is never written to,
// and the fatal box names the controller.
TEST_F(MCBoxTest, DaskHandleOutsideTheCardRangeIsFatal) {
    Set(QStringLiteral("Settings"), QStringLiteral("UseDASK"), QStringLiteral("True"));
    Sim.DaskHandle = -3;
    Prompt.QueueMsgBox(Ui::OK);
    EXPECT_THROW(Make(), ProgramEnded);
    EXPECT_EQ(Sim.Writes, 0);
    EXPECT_TRUE(Prompt.LastAsk().Text.startsWith(QStringLiteral("Kestrova cannot initialise the PCI-7200 card (for the 8100KB controller).\n\n"
                                                                "Please check that the card drivers are installed correctly.")));
    EXPECT_TRUE(Has(NewLog(), QStringLiteral("M7200_DASK.InitCard: Register_Card failed with error code -3")));
}

// The exit call's error 9 is only logged as a warning. The card still reports itself initialised
// after TermCard.
TEST(MCBoxCard, TermCardLogsAFailureOnly) {
    TestHome home;
    DigitalIO::Library7200 lib;
    lib.W_7200_Initial = [](qint16) -> qint16 { return 0; };
    lib.W_7200_Exit = [](qint16) -> qint16 { return 9; };
    DigitalIO::Card7200 card(lib);
    EXPECT_TRUE(card.InitCard());
    card.TermCard();
    EXPECT_TRUE(card.CardInitialised());
    EXPECT_TRUE(TestLogLines().last().endsWith(QStringLiteral(":Warning - M7200Control.TermCard: PCI-7200 Card Error: [9] ERR_ChannelError")));
}

// Type 1 on channel 2 becomes a linear drive at 4 units a nanometre, with home from OptoPosFor1.
// Type 6 on channel 6 becomes a turret at position 3, i.e. two positions of 601 pulses × 2 units.
// The listed channel 6 is unpowered, and channel 1, with no device, has no drive.
TEST(SimMotorBoxSettings, FitsDrivesFromTheStoredPositions) {
    TestHome home;
    const auto set = [](const QString& k, const QVariant& v) { MGlobals::SaveSetting(QStringLiteral("Kestrova"), QStringLiteral("MC"), k, v); };
    set(QStringLiteral("DeviceFor1"), QStringLiteral("True"));
    set(QStringLiteral("ChannelFor1"), 2);
    set(QStringLiteral("TypeFor1"), 1);
    set(QStringLiteral("PosFor1"), 450);
    set(QStringLiteral("OptoPosFor1"), 250);
    set(QStringLiteral("DeviceFor7"), QStringLiteral("True"));
    set(QStringLiteral("ChannelFor7"), 6);
    set(QStringLiteral("TypeFor7"), 6);
    set(QStringLiteral("PosFor7"), 3);
    set(QStringLiteral("SimUnpoweredChannels"), QStringLiteral("6"));
    SimMotorBox box;
    SimMotorBox::FitFromSettings(box);
    EXPECT_EQ(box.At(2).Kind, SimMotorBox::Drive::Linear);
    EXPECT_EQ(box.At(2).Position, 4 * 450);
    EXPECT_EQ(box.At(2).Home, 4 * 250);
    EXPECT_EQ(box.At(6).Kind, SimMotorBox::Drive::Turret);
    EXPECT_EQ(box.At(6).Position, 2 * 601 * 2);
    EXPECT_FALSE(box.At(6).Powered);
    EXPECT_EQ(box.At(1).Kind, SimMotorBox::Drive::None);
}

// The optics dialog on the box: a wavelength applied moves the simulated motor, and "Find Home"
// homes it on its opto and records the answer as position and opto position.
TEST_F(MCBoxTest, OpticsDialogMovesAndCalibratesTheBoxesDevices) {
    // The dialog moves the drive through the registry: applying 520 nm sets the simulated position
    // to 4 × 520.
    auto box = Make();
    Sim.At(1).Position = 4 * 500;
    Sim.At(1).Home = 4 * 300;
    MotorControlSurroundings around;
    around.Devices = &Devices;
    FMotorControl dlg(around, 0);
    EXPECT_EQ(dlg.Mono(0).Model->text(), QStringLiteral("Model: Unknown Device"));
    dlg.Mono(0).Wavelength->SetValue(520.0f);
    dlg.ApplyChanges();
    EXPECT_EQ(Sim.At(1).Position, 4 * 520);
    EXPECT_EQ(Get(QStringLiteral("PosFor1")), QStringLiteral("520"));

    // The answer to the calibration question becomes both the position and the opto position.
    // Calibrating is off again once the answer is recorded.
    Prompt.QueueInput(QStringLiteral("300"));
    dlg.FindHome(0);
    EXPECT_EQ(Sim.At(1).Position, 4 * 300);
    EXPECT_EQ(Get(QStringLiteral("PosFor1")), QStringLiteral("300"));
    EXPECT_EQ(Get(QStringLiteral("OptoPosFor1")), QStringLiteral("300"));
    EXPECT_FALSE(box->Calibrating());
    EXPECT_FLOAT_EQ(dlg.Mono(0).Wavelength->GetValue(), 300.0f);

    // The polariser with an opto is homed and recorded at its opto position.
    Set(QStringLiteral("MC"), QStringLiteral("OptoPosFor5"), 0);
    Sim.At(5).Position = 2 * 600;
    Sim.At(5).Home = 2 * 100;
    dlg.ShowPanel(4);
    dlg.FindHome(4);
    EXPECT_EQ(Sim.At(5).Position, 2 * 100);
    EXPECT_EQ(Get(QStringLiteral("PosFor5")), QStringLiteral("0"));
    EXPECT_DOUBLE_EQ(dlg.Mopol(1).Angle->value(), 0.0);
}

// Anisotropy depends on the magic angle: the polariser with an opto (2400 steps a turn) goes to
// the step nearest 54.7 degrees (365 steps, 54.75), not to 55 (367 steps), and the log names
// the angle it was moved to.
TEST_F(MCBoxTest, MagicAngleGoesToTheStepNearest54Point7Degrees) {
    auto box = Make();
    MotorControlSurroundings around;
    around.Devices = &Devices;
    FMotorControl dlg(around, 4);
    // The stored angle is set after the dialog opened, and the move still starts from 0. So the
    // box reads the stored position at move time: 54.7 × 2400 / 360 = 364.67 rounds to 365 steps.
    Set(QStringLiteral("MC"), QStringLiteral("PosFor5"), 0);
    Sim.ResetCounts();
    NewLog();
    dlg.MagicAngle(1);
    EXPECT_EQ(Sim.At(5).StepsUp, 365);
    EXPECT_EQ(Sim.At(5).StepsDown, 0);
    EXPECT_TRUE(Has(NewLog(), QStringLiteral("CMCBox.MopolOptoMoveTo: moving mopol on channel 5 to 54.75 degrees [365 steps]")));
    // The angle asked for is what is kept and shown.
    EXPECT_EQ(Get(QStringLiteral("PosFor5")), QStringLiteral("54.7"));
    EXPECT_NEAR(dlg.Mopol(1).Angle->value(), 54.7, 1e-4);
    // From there a whole angle is reached exactly: 90 degrees is 600 steps.
    Sim.ResetCounts();
    // The 235 steps up show the box counted from its real 365 steps, not from the kept 54.7, which
    // would be 364.67.
    box->SetPos(5, DevicePos::Integer(90));
    EXPECT_EQ(Sim.At(5).StepsUp, 600 - 365);
}

} // namespace
