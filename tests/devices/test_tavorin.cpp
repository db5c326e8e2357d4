// The pulsed diode laser against the simulated controller: connecting (and not connecting),
// the status text, the register encodings of rate, delay and divider, the prescale table from
// the settings, and what a failing or vanishing controller does.
#include "AppError.h"
#include "CTavorin.h"
#include "MGlobalsSettings.h"
#include "SimTavorinDriver.h"
#include "TestHome.h"
#include "TestLog.h"
#include <gtest/gtest.h>

namespace {

class TavorinTest : public ::testing::Test {
protected:
    // Stores a value in the laser's settings section, so a test can set a delay or prescale row
    // before the laser is made.
    void Save(const char* key, const QVariant& v) {
        MGlobals::SaveSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings\\Tavorin"), QLatin1String(key), v);
    }
    // A laser on a fresh simulated controller; the test keeps a view of the controller.
    std::unique_ptr<CTavorin> Make(CTavorin::Surroundings links = {}) {
        auto driver = std::make_unique<SimTavorinDriver>();
        // The raw view stays valid only while the laser that owns the driver lives, and each Make
        // replaces it, so a test sees only its newest controller.
        sim = driver.get();
        return std::make_unique<CTavorin>(std::move(driver), std::move(links));
    }
    // Uses EXPECT rather than ASSERT, so a failed connect is reported but the test still goes on
    // with the laser.
    std::unique_ptr<CTavorin> Connected() {
        auto laser = Make();
        EXPECT_TRUE(laser->Connect());
        return laser;
    }
    TestHome Home;
    SimTavorinDriver* sim = nullptr;
};

TEST_F(TavorinTest, ConnectTakesOverTheControllerAndDisconnectLeavesItsMode) {
    auto laser = Make();
    sim->SetRegister(9, 5);   // the controller's own mode before the program takes it over
    ASSERT_TRUE(laser->Connect());
    EXPECT_TRUE(laser->fConnected());
    EXPECT_TRUE(sim->IsEnabled());
    // Connect puts the mode register at 2 and register 1 at 0; the 5 written before is the mode
    // the release test later sees written back.
    EXPECT_EQ(sim->Register(9), 2);
    EXPECT_EQ(sim->Register(1), 0);
    EXPECT_EQ(laser->ControllerName(), QStringLiteral("Tavorin"));
    const QStringList log = TestLogLines();
    // Each log line must appear exactly once, so a repeated connect message would fail the test.
    EXPECT_TRUE(log.filter(QStringLiteral("CTavorin.Connect: serial number TV-1042")).size() == 1);
    EXPECT_TRUE(log.filter(QStringLiteral("Tavorin: connected=True")).size() == 1);

    laser->Disconnect();
    EXPECT_FALSE(sim->IsEnabled());
    EXPECT_FALSE(laser->fConnected());
    EXPECT_EQ(sim->Register(9), 2) << "a disconnect leaves the mode as it is";
}

TEST_F(TavorinTest, ReleaseWritesTheKeptModeBackOnlyWhenConnected) {
    QStringList calls;
    {
        auto laser = Make();
        sim->SetRegister(9, 5);
        ASSERT_TRUE(laser->Connect());
        // The hook is set only after Connect, so the recorded calls are just those made when the
        // laser is destroyed at the end of the block.
        sim->OnCall = [&calls](const QString& call) { calls << call; };
    }
    // Destroying a connected laser first writes the mode it found (5) back to register 9, then
    // disables the controller.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("WriteRegister(9,5)"), QStringLiteral("Enable(False)")}));
    calls.clear();
    {
        auto laser = Make();
        ASSERT_TRUE(laser->Connect());
        laser->Disconnect();
        sim->OnCall = [&calls](const QString& call) { calls << call; };
    }
    // After an explicit Disconnect, destruction makes no controller call at all, so the mode is
    // restored only when a laser is released while still connected.
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(TavorinTest, AControllerFailingItsSetUpIsNotConnected) {
    // Each of the three set-up calls is failed once in turn, on a fresh laser per call, so one
    // case's failure cannot carry into the next.
    for (const char* call : {"Open", "ReadRegister", "DeviceInfo"}) {
        auto laser = Make();
        sim->FailNext(QLatin1String(call));
        EXPECT_FALSE(laser->Connect()) << call;
        EXPECT_FALSE(laser->fConnected()) << call;
        EXPECT_FALSE(sim->IsEnabled()) << call;
        // The log line gives the connect method's name, then the driver's message naming the call
        // that failed.
        EXPECT_EQ(TestLogLines().filter(QStringLiteral("CTavorin.Connect: SimTavorinDriver: %1 failed").arg(QLatin1String(call))).size(), 1);
        // The failure is armed for one call only, so a second Connect on the same laser succeeds
        // without any reset.
        EXPECT_TRUE(laser->Connect()) << "the next attempt starts afresh";
    }
}

TEST_F(TavorinTest, AFamilyCodeOfThreeOrMoreIsTheOtherController) {
    auto laser = Make();
    // Family code 3 switches the reported controller name to the same name an absent controller
    // reports.
    sim->SetFamily(3);
    ASSERT_TRUE(laser->Connect());
    EXPECT_EQ(laser->ControllerName(), QStringLiteral("Ferrodyne"));
}

// A run reads the laser's clock divider many times a second for hours: the simulated
// controller's journal keeps its newest calls and stops growing.
TEST_F(TavorinTest, TheSimulatedControllersJournalStaysBoundedOverALongRun) {
    auto laser = Connected();
    for (int i = 0; i < 50000; ++i) laser->ClockDiv();
    // The two bounds check that the journal was trimmed without fixing its exact size; the last
    // entry being a register read shows that the newest calls are the ones kept.
    EXPECT_LE(sim->Calls().size(), 6000);
    EXPECT_GE(sim->Calls().size(), 4000);
    EXPECT_TRUE(sim->Calls().back().startsWith(QStringLiteral("ReadRegister("))) << sim->Calls().back().toStdString();
}

TEST_F(TavorinTest, AnAbsentControllerLeavesEveryMemberNeutral) {
    auto laser = Make();
    // With the device absent, Connect fails and every getter below returns its neutral value.
    sim->SetPresent(false);
    EXPECT_FALSE(laser->Connect());
    EXPECT_FALSE(laser->fConnected());
    EXPECT_EQ(laser->ControllerName(), QStringLiteral("Ferrodyne"));
    EXPECT_TRUE(TestLogLines().filter(QStringLiteral("Tavorin: connected=False")).size() == 1);
    // Clearing the journal after the failed connect means the check below sees only calls made by
    // the getters and setters.
    sim->ClearCalls();
    EXPECT_EQ(laser->Status(), QString());
    EXPECT_EQ(laser->RepetitionRateStr(99), QString());
    EXPECT_EQ(laser->RepetitionRateIndex(), 0);
    EXPECT_EQ(laser->RepetitionRate(), 0.0);
    EXPECT_EQ(laser->maxrate(), 0);
    // The divider's neutral value is 1, not 0, the same value the register test reads back for
    // code 0.
    EXPECT_EQ(laser->ClockDiv(), 1);
    EXPECT_EQ(laser->Delay(), 0);
    EXPECT_FALSE(laser->Power());
    EXPECT_EQ(laser->HeadModel(), QString());
    EXPECT_FALSE(laser->TemperatureControl());
    EXPECT_EQ(laser->PrescaleNumRanges(), 1);
    laser->SetPower(true);
    laser->SetRepetitionRate(12);
    laser->SetClockDiv(4);
    laser->SetHeadTargetTemperature(30);
    // None of the four setters reaches the driver while disconnected.
    EXPECT_TRUE(sim->Calls().isEmpty()) << sim->Calls().join(QLatin1Char(' ')).toStdString();
    // The delay alone is written whatever the state.
    laser->SetDelay(3);
    // The delay goes to register 11 as given, the same register the delay tests read.
    EXPECT_EQ(sim->Calls(), QStringList{QStringLiteral("WriteRegister(11,3)")});
}

TEST_F(TavorinTest, StatusTextFromTheDriversFiveValues) {
    struct Case {
        bool head, interlock, output, enabled;
        const char* text;
    };
    const Case cases[] = {
        {true, false, false, true, "Ready"},
        {true, false, true, true, "On"},
        {true, false, false, false, "Not ready"},   // disabled: not ready
        {true, true, false, true, "Interlock"},
        {false, true, false, true, "No head"},      // no head outweighs the interlock
        {false, false, false, true, "No head"},
    };
    for (const Case& c : cases) {
        auto laser = Connected();
        // Each case starts from a connected laser with a head and a closed interlock, so only the
        // fields a case changes move the text away from Ready.
        if (!c.head) sim->RemoveHead();
        sim->SetInterlockOpen(c.interlock);
        if (!c.enabled) sim->Enable(false);
        // Output on comes from the laser's own SetPower, so "On" needs power as well as a ready,
        // enabled controller.
        if (c.output) laser->SetPower(true);
        EXPECT_EQ(laser->Status(), QLatin1String(c.text)) << c.text;
        // A missing head or a disabled controller changes only the text; the laser stays
        // connected.
        EXPECT_TRUE(laser->fConnected());
    }
}

TEST_F(TavorinTest, AControllerThatGoesAwayIsDisconnectedAndConnectsAfresh) {
    auto laser = Connected();
    sim->Unplug();
    // The first call after unplugging returns "Disconnected" once and drops the connection; later
    // calls take the disconnected path and return empty or zero.
    EXPECT_EQ(laser->Status(), QStringLiteral("Disconnected"));
    EXPECT_FALSE(laser->fConnected());
    EXPECT_EQ(laser->Status(), QString());
    EXPECT_EQ(laser->maxrate(), 0);
    sim->Replug();
    sim->SetRegister(9, 2);
    // The same laser object connects again once the device is back.
    ASSERT_TRUE(laser->Connect());
    EXPECT_EQ(laser->Status(), QStringLiteral("Ready"));
}

TEST_F(TavorinTest, AnErrorMidTimerRaisesOnceAndTheNextTickReadsAgain) {
    auto laser = Connected();
    // One failed status read, as a polling timer might meet.
    sim->FailNext(QStringLiteral("GetStatus"));
    try {
        laser->Status();
        FAIL() << "a failing status must raise";
    } catch (const AppError& e) {
        // The error carries the laser's driver-error number and the method name as its source.
        EXPECT_EQ(e.Number, CTavorin::DriverError);
        EXPECT_EQ(e.Source, QStringLiteral("CTavorin.Status"));
    }
    // Unlike an unplug, a raised error does not disconnect, so the next read returns "Ready".
    EXPECT_TRUE(laser->fConnected());
    EXPECT_EQ(laser->Status(), QStringLiteral("Ready"));
}

TEST_F(TavorinTest, RateSetsTheRowDelayAndTheRateTexts) {
    // The 50 MHz delay setting is stored before the laser is made, so it is in place when that
    // rate is set.
    Save("50Mdelayns", 7);
    auto laser = Connected();
    laser->SetRepetitionRate(16);
    // Rate index 16 takes the stored 50 MHz delay and writes 7 to the delay register; moving to
    // index 14 writes 0 again.
    EXPECT_EQ(sim->CurrentRateIndex(), 16);
    EXPECT_EQ(sim->Register(11), 7);
    laser->SetRepetitionRate(14);
    EXPECT_EQ(sim->Register(11), 0);
    EXPECT_EQ(laser->RepetitionRateStr(15), QStringLiteral("25Mhz"));
    // 99 gives the text of the rate now set (20 MHz after index 14), while 19, past the table,
    // gives an empty string.
    EXPECT_EQ(laser->RepetitionRateStr(99), QStringLiteral("20MHz"));
    EXPECT_EQ(laser->RepetitionRateStr(19), QString());
    EXPECT_EQ(laser->RepetitionRate(), 20000000.0);
    // Index 0 has no fixed frequency, so its Hz value is 0; index 1 is 10 kHz, and index 19 lies
    // past the table.
    EXPECT_EQ(laser->RepetitionRateInHz(0), 0);
    EXPECT_EQ(laser->RepetitionRateInHz(1), 10000);
    EXPECT_EQ(laser->RepetitionRateInHz(19), 0);
}

TEST_F(TavorinTest, DelayAndDividerRegisterCodes) {
    auto laser = Connected();
    // The delay is clamped to ±10 and stored as an 8-bit two's complement: -25 becomes -10,
    // written as 256 - 10 = 246.
    laser->SetDelay(-25);
    EXPECT_EQ(sim->Register(11), 246);
    EXPECT_EQ(laser->Delay(), -10);
    sim->SetRegister(11, 250);
    // Reads decode the same way: 250 is 250 - 256 = -6.
    EXPECT_EQ(laser->Delay(), -6);
    laser->SetDelay(12);
    // Positive values clamp at 10.
    EXPECT_EQ(sim->Register(11), 10);

    // Powers of two are written as their exponent (2→1, 4→2, 8→3, 16→4); 1 and the unsupported 3
    // and 32 all write code 0, which reads back as divider 1.
    const std::pair<qint32, qint32> dividers[] = {{1, 0}, {2, 1}, {3, 0}, {4, 2}, {8, 3}, {16, 4}, {32, 0}};
    for (const auto& [divider, code] : dividers) {
        laser->SetClockDiv(divider);
        EXPECT_EQ(sim->Register(10), code) << divider;
        EXPECT_EQ(laser->ClockDiv(), code ? divider : 1) << divider;
    }
    // Outside the program's mode the divider and delay registers do not count.
    laser->SetClockDiv(8);
    sim->SetRegister(9, 0);
    // With mode register 0, which is not the program's mode 2, both reads fall back to their
    // neutral values even though code 3 is still in register 10.
    EXPECT_EQ(laser->ClockDiv(), 1);
    EXPECT_EQ(laser->Delay(), 0);
}

TEST_F(TavorinTest, PrescaleRowsComeFromTheSettingsForTheFastRatesOnly) {
    // The settings keyed 16M belong to rate index 13; index 12 takes no prescale settings.
    Save("16Mstartns", 2.5);
    Save("16Mnumranges", 4);
    auto laser = Connected();
    laser->SetRepetitionRate(12);
    // A row without prescale settings gives one range starting at 0 ns.
    EXPECT_EQ(laser->PrescaleNumRanges(), 1);
    EXPECT_EQ(laser->PrescaleStartNS(), 0.0);
    laser->SetRepetitionRate(13);
    // Index 13 reads both stored values: the count 4 and the start 2.5 ns.
    EXPECT_EQ(laser->PrescaleNumRanges(), 4);
    EXPECT_DOUBLE_EQ(laser->PrescaleStartNS(), 2.5);
    laser->SetRepetitionRate(17);
    EXPECT_EQ(laser->PrescaleNumRanges(), 12) << "the default of the 80 MHz row";
}

TEST_F(TavorinTest, TheExternalTriggerRateIsTheMeasuredSyncTimesTheDivider) {
    CTavorin::Surroundings links;
    // The sync rate comes from the surroundings as a callback, so the test fixes it at 1.25 MHz.
    links.SyncRate = [] { return 1.25e6; };
    auto laser = Make(links);
    ASSERT_TRUE(laser->Connect());
    laser->SetRepetitionRate(0);
    laser->SetClockDiv(4);
    // At rate index 0 the rate is the measured sync times the divider: 1.25e6 × 4 = 5e6 Hz.
    EXPECT_DOUBLE_EQ(laser->RepetitionRate(), 5e6);
}

TEST_F(TavorinTest, HeadDataAndTargetTemperature) {
    auto laser = Connected();
    EXPECT_EQ(laser->HeadModel(), QStringLiteral("TVH-405"));
    EXPECT_EQ(laser->PeakWavelength(), QStringLiteral("405 nm"));
    // maxrate 18 matches the 18 rate rows the window lists for this head.
    EXPECT_EQ(laser->maxrate(), 18);
    EXPECT_TRUE(laser->TemperatureControl());
    EXPECT_DOUBLE_EQ(laser->PulseWidthNs(), 0.055);
    // Both 19 and 41 are ignored and leave the target at 25, while 30 is taken.
    for (qint32 ignored : {19, 41}) {
        laser->SetHeadTargetTemperature(ignored);
        EXPECT_EQ(laser->HeadTargetTemperature(), 25);
    }
    laser->SetHeadTargetTemperature(30);
    EXPECT_EQ(laser->HeadTargetTemperature(), 30);
    // Not ready (interlock open): the target stays.
    sim->SetInterlockOpen(true);
    laser->SetHeadTargetTemperature(35);
    // With the interlock open the controller is not ready, so the write is skipped and register 6
    // keeps 30.
    EXPECT_EQ(sim->Register(6), 30);

    sim->SetHead(SimTavorinDriver::HeadNamed(QStringLiteral("TVH-640")));
    // Temperature control belongs to the head, so swapping in the other head turns it off without
    // reconnecting.
    EXPECT_FALSE(laser->TemperatureControl());
    sim->RemoveHead();
    // With no head, the head reads return empty or zero rather than raising.
    EXPECT_EQ(laser->HeadModel(), QString());
    EXPECT_EQ(laser->HeadTemperature(), 0.0f);
    EXPECT_EQ(laser->PulseWidthNs(), 0.0);
}

} // namespace
