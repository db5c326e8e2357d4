// What the window does around the rate meters and the hub's TDC card during a card run: the
// counter board's gate test before a rate refresh, the 100 ms histogram transfer, and the fold
// of a decay over several excitation periods into one.
#include "AppPaths.h"
#include "TestLog.h"
#include "MTDC.h"
#include "CounterBoard.h"
#include "SimCounterBoard.h"
#include "ICardDriver.h"
#include "MNIDAQ.h"
#include "NullTDCDriver.h"
#include "RunFixture.h"
#include <QFile>

namespace {

// ---- The rate refresh during a card run

class RateGateTest : public RunTest {
protected:
    void SetUp() override {
        RunTest::SetUp();
        MNIDAQ::InstallBoard(&board);
        MGlobals::CounterBoardDevice = 1;
        MakeCard();
    }
    void TearDown() override {
        MNIDAQ::InstallBoard(nullptr);
        MGlobals::CounterBoardDevice = -1;
        RunTest::TearDown();
    }
    // Counter 0 as the rate meters arm it: one gate of 1 s that opens 0.1 s after programming.
    void ArmGate() {
        using namespace MNIDAQ;
        GPCTR_Set_Application(1, Counter0, AppSinglePulse);
        GPCTR_Change_Parameter(1, Counter0, ParamSource, SourceTimebase100kHz);
        GPCTR_Change_Parameter(1, Counter0, ParamFirstCount, 10000);
        GPCTR_Change_Parameter(1, Counter0, ParamSecondCount, 100000);
        GPCTR_Control(1, Counter0, ActionProgram);
        board.ClearCalls();
    }
    // A card tick with the rate timer's request; updates counts the rate meters' refreshes
    // (a refresh leaves the meters armed).
    void DueTick() {
        w.fRateArmed = false;
        w.fRateRefreshDue = true;
        w.DAQCard_Tick();
        if (w.fRateArmed) ++updates;
    }

    SimCounterBoard board;
    int updates = 0;
};

TEST_F(RateGateTest, CounterBoardRefreshWaitsForTheGateToFinish) {
    instruments.Answer.RateCounterCard = QStringLiteral("6602");
    ArmGate();
    // Half-way through the gate the counts are not whole yet: no refresh, and the request is
    // used up (the next rate tick asks again).
    clock.AdvanceMs(500);
    DueTick();
    EXPECT_EQ(updates, 0);
    EXPECT_FALSE(w.fRateRefreshDue);
    EXPECT_EQ(w.lRateGateState, MNIDAQ::ArmedYes);
    ASSERT_EQ(board.Calls().size(), 1u);
    EXPECT_EQ(board.Calls()[0].Routine, QStringLiteral("GPCTR_Watch"));
    EXPECT_EQ(board.Calls()[0].Args, (std::vector<qint64>{MNIDAQ::Counter0, MNIDAQ::WatchArmed}));

    clock.AdvanceMs(600);   // the gate closed at 1.1 s
    DueTick();
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(w.lRateGateState, MNIDAQ::ArmedNo);

    // Without a request the board is not asked.
    board.ClearCalls();
    w.fRateArmed = false;
    w.DAQCard_Tick();
    EXPECT_FALSE(w.fRateArmed);
    EXPECT_TRUE(board.Calls().empty());
}

TEST_F(RateGateTest, HubTDCCardRefreshesAtEveryRequestWithoutAskingTheBoard) {
    instruments.Answer.RateCounterCard = QStringLiteral("TDC");
    ArmGate();   // a gate the TDC card's rates do not wait for
    for (int i = 0; i < 3; ++i) DueTick();
    EXPECT_EQ(updates, 3);
    EXPECT_TRUE(board.Calls().empty());
    EXPECT_EQ(w.lRateGateState, MNIDAQ::ArmedNo);
}

// ---- The prescaler fold

// A decay repeated every `period` channels from channel 1: 1 count everywhere and `peak`
// counts in the channel `peakAt` of each period.
VbArray<float> Periodic(qint32 channels, qint32 period, qint32 peakAt, float peak) {
    VbArray<float> data(1, channels);
    for (qint32 k = 1; k <= channels; ++k) data(k) = ((k - 1) % period == peakAt - 1) ? peak : 1.0f;
    return data;
}

class PrescalerTest : public RunTest {
protected:
    void SetUp() override {
        RunTest::SetUp();
        MakeCard();   // the simulated card: 8192 channels
    }
};

TEST_F(PrescalerTest, FoldsWholePeriodsOntoTheFirstFromSixtyChannelsBeforeThePeak) {
    // 1 ns per channel at 1 MHz: 1000 channels a period; 8192 / 1000 - 1 rounds to 7, so six
    // periods are added. The peak in channel 801 puts the fold's start at 741.
    const VbArray<float> data = Periodic(8192, 1000, 801, 1000.0f);
    w.ApplyPrescaler(data, 1.0, 1.0);
    const VbArray<float>& r = w.arPrescaled;
    ASSERT_EQ(r.LBound(), 0);
    ASSERT_EQ(r.UBound(), 8192);
    // Element 741 + i holds data(742 + i + 1000 j), j = 0..5.
    EXPECT_EQ(r(800), 6 * 1000.0f);   // 742 + 59 = 801: the peak of every period
    EXPECT_EQ(r(741), 6.0f);
    EXPECT_EQ(r(1741), 6.0f);         // i = 1000, the last of the fold
    for (qint32 k : {0, 740, 1742, 8192}) EXPECT_EQ(r(k), 0.0f) << k;
    const QString log = TestLogText();
    EXPECT_TRUE(log.contains(QStringLiteral("AFMain.ApplyPrescaler: start")));
    EXPECT_FALSE(log.contains(QStringLiteral("> range")));
}

TEST_F(PrescalerTest, PlainCopyWhenThereIsNothingToFold) {
    struct Case {
        const char* name;
        double nsPerChannel, frequencyMHz;
        const char* logged;   // a warning that names the reason, or nullptr
    } cases[] = {
        {"no time per channel", 0.0, 1.0, "AFMain.ApplyPrescaler: cannot apply prescaler, time per channel=0 "},
        // 3333 channels a period: 8192 / 3333 - 1 rounds to 1 period.
        {"fewer than two periods", 1.0, 0.3, nullptr},
        {"no frequency", 1.0, 0.0, "AFMain.ApplyPrescaler: cannot apply prescaler, period of"},
    };
    const VbArray<float> data = Periodic(4096, 1000, 801, 1000.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(AppPaths::LogFilePath());
        w.ApplyPrescaler(data, c.nsPerChannel, c.frequencyMHz);
        const VbArray<float>& r = w.arPrescaled;
        ASSERT_EQ(r.UBound(), 4096);
        EXPECT_EQ(r(0), 0.0f);
        for (qint32 k = 1; k <= 4096; ++k) ASSERT_EQ(r(k), data(k)) << k;
        if (c.logged) {
            EXPECT_TRUE(TestLogText().contains(QString::fromLatin1(c.logged)));
        }
    }
}

TEST_F(PrescalerTest, ChannelsBeyondTheDataAreLeftOutAndLogged) {
    // The card's 8192 channels promise six periods, the curve holds three.
    const VbArray<float> data = Periodic(3000, 1000, 801, 1000.0f);
    w.ApplyPrescaler(data, 1.0, 1.0);
    EXPECT_EQ(w.arPrescaled(800), 3 * 1000.0f);   // channels 801, 1801 and 2801
    EXPECT_EQ(w.arPrescaled(741), 3.0f);
    EXPECT_TRUE(TestLogText().contains(QStringLiteral("AFMain.ApplyPrescaler: iOffset + (k * iExpRange) + j > range ")));
}

} // namespace
