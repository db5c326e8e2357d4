// The SAFE balancer window: it sets the card's balancer flag, starts the card through the start
// it is handed, shows on two slides how fast each SAFE half's peak grows between ticks, and
// stops the card when it closes.
#include "FStarTrek.h"
#include "ISafeBalancerSource.h"
#include "TestHome.h"
#include "TestLog.h"
#include <QTest>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

class FakeBalancerCard : public ISafeBalancerSource {
public:
    void SetSAFEBalancerRunning(bool r) override { running = r; calls.push_back(r ? "running" : "not running"); }
    void ResetSAFEPeakFlags() override { calls.push_back("reset"); }
    bool StopAcquire(bool wait) override { calls.push_back(wait ? "stop wait" : "stop"); return true; }
    VbArray<float> SAFEPromptData() const override { return prompt; }
    VbArray<float> SAFEDecayData() const override { return decay; }
    void SetPeaks(float p, float d) {
        prompt = VbArray<float>(0, 1023);
        decay = VbArray<float>(0, 1023);
        prompt(100) = p;
        decay(300) = d;
    }
    // The start the window is handed (the window's start path, with its checks).
    FStarTrek::Surroundings Surroundings() {
        return {this, [this] {
                    calls.push_back("start");
                    return startOk;
                }};
    }
    VbArray<float> prompt, decay;
    bool running = false;
    bool startOk = true;
    std::vector<std::string> calls;
};

TEST(FStarTrek, SlidesShowTheGrowthOfEachPeakBetweenTicks) {
    TestHome home;
    FakeBalancerCard card;
    FStarTrek w(card.Surroundings());
    w.Load();
    EXPECT_TRUE(card.running);
    EXPECT_EQ(card.calls, (std::vector<std::string>{"running", "reset", "start"}));
    EXPECT_TRUE(w.TimerActive());
    card.SetPeaks(1000.0f, 200.0f);
    w.Tick();   // the first tick has nothing to compare with
    EXPECT_EQ(w.SlideValue(0), 0.0);
    EXPECT_EQ(w.SlideValue(1), 0.0);
    card.SetPeaks(1500.0f, 150.0f);
    w.Tick();
    EXPECT_EQ(w.SlideValue(0), 500.0);
    EXPECT_EQ(w.SlideValue(1), -50.0);
    const QString log = TestLogText();
    EXPECT_TRUE(log.contains(QStringLiteral("FStarTrek.oTimer_Timer: rMax1 = 1500")));
    EXPECT_TRUE(log.contains(QStringLiteral("FStarTrek.oTimer_Timer: rDelta2 = -50")));
    EXPECT_TRUE(log.contains(QStringLiteral("FStarTrek.Form_Load: start OK")));
}

TEST(FStarTrek, OnlyPeaksAboveZeroCountAndEmptyDataReadsAsZero) {
    TestHome home;
    FakeBalancerCard card;
    FStarTrek w(card.Surroundings());
    w.Load();
    w.Tick();   // the card has filled nothing yet
    card.SetPeaks(-5.0f, 0.0f);
    card.prompt = VbArray<float>::FromVector({-5.0f, -1.0f}, 1);
    w.Tick();
    EXPECT_EQ(w.SlideValue(0), 0.0);
    EXPECT_EQ(w.SlideValue(1), 0.0);
}

TEST(FStarTrek, EscClosesStopsTheCardAndClearsTheFlag) {
    TestHome home;
    FakeBalancerCard card;
    card.startOk = false;
    FStarTrek w(card.Surroundings());
    w.show();   // the load runs with the first show
    EXPECT_TRUE(card.running);
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(w.TimerActive());
    EXPECT_FALSE(card.running);
    EXPECT_EQ(card.calls, (std::vector<std::string>{"running", "reset", "start", "stop wait", "not running"}));
    const QString log = TestLogText();
    EXPECT_TRUE(log.contains(QStringLiteral("FStarTrek.Form_Load: start failed")));
    EXPECT_TRUE(log.contains(QStringLiteral("FStarTrek.cmdClose_Click: acquire stopped OK")));
}

TEST(FStarTrek, ClosingTheWindowAlsoStopsTheCard) {
    TestHome home;
    FakeBalancerCard card;
    FStarTrek w(card.Surroundings());
    w.show();
    w.close();
    EXPECT_FALSE(card.running);
    EXPECT_FALSE(w.TimerActive());
}

// Without a start handed in, the card is not started: the window never runs it behind the
// checks every run's start makes.
TEST(FStarTrek, WithoutAStartTheCardIsNotStarted) {
    TestHome home;
    FakeBalancerCard card;
    FStarTrek w({&card, {}});
    w.Load();
    EXPECT_EQ(card.calls, (std::vector<std::string>{"running", "reset"}));
    EXPECT_TRUE(TestLogText().contains(QStringLiteral("FStarTrek.Form_Load: start failed")));
}

} // namespace
