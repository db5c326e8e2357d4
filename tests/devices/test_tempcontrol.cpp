// CTempControl: creation by type, the target's limits, the poll tick and its events, and the
// polling switch; then the whole chain on the simulated controller: a target set, polled
// readings, and a wait that ends only on a valid reading at the target.
#include "TempControlFixture.h"
#include "ErrorBoundary.h"
#include <stdexcept>

using namespace TempTest;

namespace {

// Settings section that both CTempControl and the tests read and write through Save and Get; the
// controller type and the poll settings must be saved here before Make for the constructor to see
// them.
const QString kSection = QStringLiteral("Settings\\TempControl");

// A controller whose readings the test sets; it records the targets written.
class FakeController : public ITempController {
public:
    explicit FakeController(qint32 type) : Type(type) {}
    bool InitOK() const override { return Ok; }
    qint32 ControllerType() const override { return Type; }
    QString ControllerName() const override { return QStringLiteral("Fake"); }
    QString ClassName() const override { return QStringLiteral("CFake"); }
    qint32 ControllerPort() const override { return 3; }
    void SetControllerPort(qint32 port) override { SavedPort = port; }
    float MinTemp() const override { return -10.0f; }
    void SetMinTemp(float) override {}
    float MaxTemp() const override { return 80.0f; }
    void SetMaxTemp(float) override {}
    // DuringRead runs inside the read, so a test can act in the middle of a tick: count reads,
    // switch polling off, start a nested tick, or throw.
    std::optional<float> CurrentTemp() override {
        if (DuringRead) DuringRead();
        return Reading;
    }
    // CTempControl adopts this value as its target at creation for a non-cryostat type, which is
    // why TargetTemp() starts at 15.
    std::optional<float> TargetTemp() override { return DeviceTarget; }
    // Every attempted write is recorded, even one that WriteWorks makes fail, so a test can tell a
    // write that was tried and failed from one that was never tried.
    bool SetTargetTemp(float c) override {
        Written.push_back(c);
        return WriteWorks;
    }
    qint32 Type;
    bool Ok = true;
    bool WriteWorks = true;
    std::optional<float> Reading = 20.0f;
    std::optional<float> DeviceTarget = 15.0f;
    std::vector<float> Written;
    qint32 SavedPort = 0;
    std::function<void()> DuringRead;
};

class TempControlTest : public ::testing::Test {
protected:
    std::unique_ptr<CTempControl> Make(qint32 type) {
        Save(kSection, QStringLiteral("Type"), type);
        CTempControl::Surroundings links;
        // The factory keeps a raw pointer in fake while ownership passes to the CTempControl, so
        // fake is valid only while the control from the latest Make lives.
        links.MakeController = [this](qint32 t, Serial::CommControl*, ICOMPortManager*) -> std::unique_ptr<ITempController> {
            auto c = std::make_unique<FakeController>(t);
            // ControllerOk is copied when the controller is built, so a test must set it before
            // calling Make.
            c->Ok = ControllerOk;
            fake = c.get();
            return c;
        };
        auto control = std::make_unique<CTempControl>(links);
        // These handlers record every Temperature and TargetReached event in order; the tests
        // clear the vectors before each tick they check.
        control->Temperature = [this](std::optional<float> t) { Temps.push_back(t); };
        control->TargetReached = [this](float t) { Reached.push_back(t); };
        return control;
    }
    TestHome home;
    Ui::ScriptedPrompt prompt;
    FakeController* fake = nullptr;
    bool ControllerOk = true;
    std::vector<std::optional<float>> Temps;
    std::vector<float> Reached;
};

TEST_F(TempControlTest, TypeZeroOrUnknownGivesNoControllerAndNoTimer) {
    // Type 0 and unknown types alike must leave no controller and no running timer; the two log
    // checks below show that 0 and 5 are logged differently.
    for (const qint32 type : {0, 5, -1}) {
        auto c = Make(type);
        EXPECT_FALSE(c->InitOK()) << type;
        EXPECT_EQ(c->Controller(), nullptr);
        EXPECT_FALSE(c->PollTimerActive());
    }
    EXPECT_TRUE(LogHas(QStringLiteral("CTempControl.Class_Initialize: unknown temperature controller, cannot initialise")));
    EXPECT_TRUE(LogHas(QStringLiteral("CTempControl.Class_Initialize: Case Else, eType = 5")));
}

TEST_F(TempControlTest, AControllerWithoutASerialPortDoesNotInitialise) {
    for (const qint32 type : {1, 2, 3, 4}) {
        Save(kSection, QStringLiteral("Type"), type);
        // Empty Surroundings gives no serial control and no port manager, so each real type from 1
        // to 4 fails to start and logs the missing port.
        CTempControl c(CTempControl::Surroundings{});
        EXPECT_FALSE(c.InitOK()) << type;
    }
    EXPECT_TRUE(LogHas(QStringLiteral("no serial port for the temperature controller")));
}

TEST_F(TempControlTest, AControllerThatDidNotStartIsReportedWithABox) {
    ControllerOk = false;
    // The answer is queued before Make because the failure box is shown during construction.
    prompt.QueueMsgBox(Ui::OK);
    auto c = Make(1);
    EXPECT_FALSE(c->InitOK());
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("Kestrova could not initialise your temperature controller, it will not be available."));
    EXPECT_FALSE(c->PollTimerActive());
}

// The poll interval is saved in seconds and the timer runs in milliseconds: 7 becomes 7000.
TEST_F(TempControlTest, StartsFromTheDeviceSetPointAndTheSavedPollSettings) {
    Save(kSection, QStringLiteral("PollInterval"), 7);
    Save(kSection, QStringLiteral("PollEnabled"), true);
    Save(kSection, QStringLiteral("RaiseTargetEvent"), true);
    auto c = Make(1);
    ASSERT_TRUE(c->InitOK());
    EXPECT_EQ(c->TargetTemp(), 15.0f);
    EXPECT_TRUE(fake->Written.empty());   // only a cryostat gets the saved target back
    EXPECT_TRUE(c->PollEnabled());
    EXPECT_TRUE(c->PollTimerActive());
    EXPECT_EQ(c->PollTimerIntervalMs(), 7000);
    EXPECT_TRUE(c->RaiseTargetEvent());
}

TEST_F(TempControlTest, ACryostatGetsTheSavedTargetBackAtCreation) {
    // Type 2 is the cryostat; its saved target "-3.5" is parsed and written to the device once at
    // creation.
    Save(kSection, QStringLiteral("TargetTemp"), QStringLiteral("-3.5"));
    auto c = Make(2);
    ASSERT_TRUE(c->InitOK());
    EXPECT_EQ(fake->Written, (std::vector<float>{-3.5f}));
}

// Both limits are inclusive: 81 is above MaxTemp 80 and is rejected, leaving the target, the
// device and the setting untouched, while 80 and -10 are both written; the setting keeps the last
// one, "-10".
TEST_F(TempControlTest, TargetsOutsideTheLimitsChangeNothingAndTheLimitsThemselvesAreTaken) {
    auto c = Make(1);
    EXPECT_FALSE(c->SetTargetTemp(81.0f));
    EXPECT_EQ(c->TargetTemp(), 15.0f);
    EXPECT_TRUE(fake->Written.empty());
    EXPECT_TRUE(LogHas(QStringLiteral("CTempControl.TargetTemp: passed temperature is outside range, target = 81, range is -10 to 80")));
    EXPECT_TRUE(c->SetTargetTemp(80.0f));
    EXPECT_TRUE(c->SetTargetTemp(-10.0f));
    EXPECT_EQ(fake->Written, (std::vector<float>{80.0f, -10.0f}));
    EXPECT_EQ(Get(kSection, QStringLiteral("TargetTemp")), QStringLiteral("-10"));
}

// A failed device write makes SetTargetTemp return false, yet the new target is still kept and
// saved.
TEST_F(TempControlTest, AFailedDeviceWriteIsReportedButTheTargetIsKept) {
    auto c = Make(1);
    fake->WriteWorks = false;
    EXPECT_FALSE(c->SetTargetTemp(30.0f));
    EXPECT_EQ(c->TargetTemp(), 30.0f);
    EXPECT_EQ(Get(kSection, QStringLiteral("TargetTemp")), QStringLiteral("30"));
}

// The match is exact equality: with the target at 20, the readings 20.1 and 19.9 do not raise
// TargetReached, and a failed read never does.
TEST_F(TempControlTest, OnlyAValidReadingExactlyAtTheTargetRaisesTargetReached) {
    auto c = Make(1);
    ASSERT_TRUE(c->SetTargetTemp(20.0f));
    c->SetRaiseTargetEvent(true);
    struct Case {
        std::optional<float> Reading;
        bool Reached;
    };
    const Case cases[] = {{20.0f, true}, {20.1f, false}, {19.9f, false}, {std::nullopt, false}};
    for (const auto& k : cases) {
        Temps.clear();
        Reached.clear();
        fake->Reading = k.Reading;
        c->UpdateNow();
        // Every tick raises exactly one Temperature event, whatever the reading.
        ASSERT_EQ(Temps.size(), 1u);
        EXPECT_EQ(Temps[0], k.Reading);   // a failed read is still shown, as a failure
        // -999 only labels the failure message for the no-reading case.
        EXPECT_EQ(Reached.size(), k.Reached ? 1u : 0u) << (k.Reading ? *k.Reading : -999.0f);
    }
    // With RaiseTargetEvent off, even an exact match raises nothing.
    c->SetRaiseTargetEvent(false);
    fake->Reading = 20.0f;
    Reached.clear();
    c->UpdateNow();
    EXPECT_TRUE(Reached.empty());
}

// No PollEnabled is saved, so the timer starts stopped; setting an interval while stopped only
// saves it, and the next UpdateNow starts polling at that interval, here 9 s, which is 9000 ms.
TEST_F(TempControlTest, UpdateNowLeavesPollingOnAndAnIntervalSetWhileStoppedWaits) {
    auto c = Make(1);
    EXPECT_FALSE(c->PollTimerActive());
    c->SetPollInterval(9);
    EXPECT_FALSE(c->PollTimerActive());
    EXPECT_EQ(Get(kSection, QStringLiteral("PollInterval")), QStringLiteral("9"));
    c->UpdateNow();
    EXPECT_TRUE(c->PollTimerActive());
    EXPECT_EQ(c->PollTimerIntervalMs(), 9000);
    EXPECT_TRUE(c->PollEnabled());
}

// An interval of 0 is the stopped timer, never one that reads the controller on every pass of
// the event loop; any other interval is at least one second. The same whether the interval
// comes from the settings, is set while polling runs, or follows a tick.
TEST_F(TempControlTest, ThePollIntervalTable) {
    struct Case {
        qint32 Seconds;
        bool Runs;
        qint32 Ms;
    };
    // A negative interval runs at the 1000 ms floor, and 0 stops polling even though PollEnabled
    // was saved as true.
    const Case cases[] = {{0, false, 0}, {1, true, 1000}, {5, true, 5000}, {-3, true, 1000}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Seconds);
        Save(kSection, QStringLiteral("PollInterval"), k.Seconds);
        Save(kSection, QStringLiteral("PollEnabled"), true);
        auto c = Make(1);
        int reads = 0;
        fake->DuringRead = [&] { ++reads; };
        const auto check = [&](const char* when) {
            SCOPED_TRACE(when);
            EXPECT_EQ(c->PollTimerActive(), k.Runs);
            EXPECT_EQ(c->PollEnabled(), k.Runs);
            if (k.Runs) {
                EXPECT_EQ(c->PollTimerIntervalMs(), k.Ms);
            }
        };
        check("from the settings");
        // Twenty passes of the event loop must not read the controller: a running timer of at
        // least one second cannot fire yet, and a stopped one never fires.
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
        EXPECT_EQ(reads, 0);
        // Setting 2 and then switching polling on makes sure the timer is running when the
        // interval under test is applied.
        c->SetPollInterval(2);
        c->SetPollEnabled(true);
        c->SetPollInterval(k.Seconds);
        check("set while polling");
        // The setting keeps the seconds as given, so -3 is saved as "-3" even though the timer
        // runs at 1000 ms.
        EXPECT_EQ(Get(kSection, QStringLiteral("PollInterval")), QString::number(k.Seconds));
        // A forced tick reads once and must leave the timer in the same state as before the tick.
        c->UpdateNow();
        EXPECT_EQ(reads, 1);
        check("after a tick");
    }
}

TEST_F(TempControlTest, PollingSwitchedOffDuringATickStaysOff) {
    auto c = Make(1);
    c->SetPollEnabled(true);
    // The tick re-arms the timer after its read; switching polling off during the read must win
    // over that, and the setting must read "False".
    fake->DuringRead = [&] { c->SetPollEnabled(false); };
    c->UpdateNow();
    EXPECT_FALSE(c->PollEnabled());
    EXPECT_FALSE(c->PollTimerActive());
    EXPECT_EQ(Get(kSection, QStringLiteral("PollEnabled")), QStringLiteral("False"));
}

TEST_F(TempControlTest, ATickInsideATickIsDropped) {
    auto c = Make(1);
    int reads = 0;
    // The nested UpdateNow, called during the first read, must return without reading, so there is
    // one read and one Temperature event.
    fake->DuringRead = [&] {
        if (++reads == 1) c->UpdateNow();
    };
    c->UpdateNow();
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(Temps.size(), 1u);
}

// A tick whose reading or whose event handler raises is reported at the window's edge; the
// ticks after it still read the controller and the timer runs on.
TEST_F(TempControlTest, ATickThatRaisesDoesNotEndPolling) {
    // Two ways a tick can raise: the controller's read throws an AppError, or the Temperature
    // handler throws a std::runtime_error.
    const auto readingRaises = [](FakeController& f, CTempControl&) {
        f.DuringRead = [] { throw AppError(8020, QStringLiteral("Fake"), QStringLiteral("Port is closed")); };
    };
    const auto handlerRaises = [](FakeController&, CTempControl& c) {
        c.Temperature = [](std::optional<float>) { throw std::runtime_error("handler failed"); };
    };
    for (const auto& raise : {std::function<void(FakeController&, CTempControl&)>(readingRaises),
                              std::function<void(FakeController&, CTempControl&)>(handlerRaises)}) {
        Temps.clear();
        auto c = Make(1);
        c->SetPollEnabled(true);
        raise(*fake, *c);
        // The OK is queued for the box that reports the error at the boundary.
        prompt.QueueMsgBox(Ui::OK);
        // ErrorBoundary::Run reports something other than Done when the body throws; the
        // assertions after it show that the timer and the polling flag survive the throw.
        EXPECT_NE(ErrorBoundary::Run(QStringLiteral("CTempControl.tmrPoll_Timer"), [&] { c->UpdateNow(); }),
                  ErrorBoundary::Outcome::Done);
        EXPECT_TRUE(c->PollTimerActive());
        EXPECT_TRUE(c->PollEnabled());
        // The hooks that raise are removed so the next tick can prove that reading works again.
        fake->DuringRead = nullptr;
        c->Temperature = [this](std::optional<float> t) { Temps.push_back(t); };
        Temps.clear();
        c->UpdateNow();
        ASSERT_EQ(Temps.size(), 1u);
        EXPECT_EQ(Temps[0], std::optional<float>(20.0f));
        EXPECT_TRUE(c->PollTimerActive());
    }
}

// ---- the whole chain on the simulated 8100TW ------------------------------------------------

class TempControlOnSim : public TempLinkTest {
protected:
    std::unique_ptr<CTempControl> Make() {
        Save(kSection, QStringLiteral("Type"), 1);
        Save(kSection, QStringLiteral("PollInterval"), 1);
        Save(kSection, QStringLiteral("RaiseTargetEvent"), true);
        // Unlike the fixture above, this builds the real controller for type 1 on the simulated
        // line, with the default factory and handlers.
        auto c = std::make_unique<CTempControl>(CTempControl::Surroundings{&com, &ports, {}, {}});
        c->Temperature = [this](std::optional<float> t) { Temps.push_back(t); };
        c->TargetReached = [this](float t) { Reached.push_back(t); };
        return c;
    }
    // The poll ticks of that many seconds, as the scan's wait sees them: true once a reading
    // raised TargetReached.
    bool PollUntilReached(CTempControl& c, int seconds) {
        for (int i = 0; i < seconds && Reached.empty(); ++i) {
            // The fake clock is advanced one second before each tick, which matches the saved
            // PollInterval of 1.
            fast.clock.AdvanceMs(1000);
            c.UpdateNow();
        }
        return !Reached.empty();
    }
    std::vector<std::optional<float>> Temps;
    std::vector<float> Reached;
};

TEST_F(TempControlOnSim, TheSampleReachesANewTargetAndTheWaitEndsOnAValidReading) {
    // The model's time constant is 20 s and the noise is 0.3 °C, so the readings climb gradually
    // and jitter on the way up.
    model.TimeConstantS = 20;
    model.NoiseC = 0.3;
    auto c = Make();
    ASSERT_TRUE(c->InitOK());
    EXPECT_EQ(c->TargetTemp(), 20.0f);   // the device's own set point
    ASSERT_TRUE(c->SetTargetTemp(35.0f));
    EXPECT_EQ(model.SetPoint(), 35.0);
    const qint64 start = fast.clock.MonotonicMs();
    // Up to 600 ticks, that is ten simulated minutes, are allowed for the reading to reach 35
    // exactly.
    ASSERT_TRUE(PollUntilReached(*c, 600));
    EXPECT_EQ(Reached.front(), 35.0f);
    ASSERT_FALSE(Temps.empty());
    // The last reading is exactly 35, because TargetReached is raised only on a reading equal to
    // the target.
    EXPECT_EQ(Temps.back(), std::optional<float>(35.0f));
    // Several readings on the way up, none past a degree above the target.
    EXPECT_GT(Temps.size(), 3u);
    for (const auto& t : Temps) {
        ASSERT_TRUE(t.has_value());
        EXPECT_LE(*t, 36.0f);
    }
    EXPECT_GT(fast.clock.MonotonicMs() - start, 20000);   // warming takes the model's time
    EXPECT_TRUE(prompt.Asks().empty());
}

TEST_F(TempControlOnSim, AGarbledControllerAtTheTargetNeverEndsAWait) {
    auto c = Make();
    ASSERT_TRUE(c->InitOK());
    ASSERT_TRUE(c->SetTargetTemp(20.0f));   // the sample is already there
    // With every reply's CRC wrong, no exchange yields a reading, even though the sample is
    // already at the target.
    sim.CurrentFault = SimTempPeer::Fault::WrongCrc;
    // The queued Cancel and OK answer the boxes that the failed exchanges raise.
    prompt.QueueMsgBox(Ui::Cancel);
    prompt.QueueMsgBox(Ui::OK);
    EXPECT_FALSE(PollUntilReached(*c, 20));
    ASSERT_FALSE(Temps.empty());
    for (const auto& t : Temps) EXPECT_EQ(t, std::nullopt);
    EXPECT_TRUE(LogHas(QStringLiteral("CTempControl.tmrPoll_ThatTime: current temperature is (no reading) degC")));
    // CurrentTempStr shows "No reading" in place of a number when the last read failed.
    EXPECT_EQ(c->CurrentTempStr(), QStringLiteral("No reading °C "));
}

} // namespace
