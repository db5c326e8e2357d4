// The PCA3 card's SAFE pair mode as the card object runs it: the start refused for a pair at
// its preset, a half that keeps its counts once it reaches the preset, the stop into both
// items, and the peak-match display.
#include "CardFixture.h"
#include "ICardDriver.h"
#include "MPCA3.h"

using Trace = std::vector<std::string>;

namespace {

class FakePCA3 : public IPCA3Driver {
public:
    explicit FakePCA3(Trace& log) : card(0, 3071), m_log(log) {}
    bool Initialise() override { return true; }
    void Release() override {}
    void SetRunTimePreset(qint32) override {}
    qint32 RunTimePreset() override { return 0; }
    void SetPeakPreset(qint32 c) override { peak = c; }
    qint32 PeakPreset() override { return peak; }
    void SetSweepsPreset(qint32) override {}
    qint32 SweepsPreset() override { return 0; }
    qint16 DataSize() override { return 1024; }
    qint16 ADCSize() override { return 1024; }
    void SetADCSize(qint16) override {}
    qint16 MaxChans() override { return 4096; }
    void SetRunTime(float) override {}
    float RunTime() override { return 0; }
    void SetLiveTime(float) override {}
    float LiveTime() override { return 0; }
    QString RunTimeStr() override { return QString(); }
    VbArray<float> Data() override { return {}; }
    void ResetMaxFlag() override {}
    bool EraseCard() override { m_log.push_back("EraseCard"); return true; }
    void LoadItemData(const VbArray<float>&) override { m_log.push_back("LoadItemData"); }
    bool StartAcquire() override { m_log.push_back("StartAcquire"); running = true; return true; }
    bool StopAcquire() override {
        m_log.push_back("StopAcquire");
        running = false;
        return true;
    }
    bool StoppedData(VbArray<float>&) override { return false; }
    void Poll() override { m_log.push_back("Poll"); }
    bool IsRunning() override { return running; }
    bool PeakReached() override { return violated; }
    bool RunEndsInPoll() override { return false; }
    void SAFE_SetData(qint32 p, qint32 d) override { m_log.push_back("SAFE_SetData(" + std::to_string(p) + "," + std::to_string(d) + ")"); }
    void SAFE_RealTime(qint32 seg, qint32 s) override { m_log.push_back("SAFE_RealTime(" + std::to_string(seg) + "," + std::to_string(s) + ")"); }
    VbArray<qint32> SAFE_GetData() override { return card; }
    void SetPeakViolated(bool v) override { violated = v; m_log.push_back("SetPeakViolated"); }
    void SAFE_Init(bool) override { m_log.push_back("SAFE_Init"); }

    // Sets channel i (1..1024) of a half: prompt (segment 2) or decay (segment 3).
    void SetHalf(bool prompt, qint32 i, qint32 value) { card(i + (prompt ? 1023 : 2047)) = value; }

    qint32 peak = 0;
    bool running = false, violated = false;
    VbArray<qint32> card;

private:
    Trace& m_log;
};

class SafeTest : public CardTest {
protected:
    void SetUp() override {
        CardTest::SetUp();
        MGlobals::SetFrameHost(&frameHost);
        CardDriverRegistry::Register(DAQCardType::PCA3, [this](ICardHost&) {
            auto d = std::make_unique<FakePCA3>(driverLog);
            driver = d.get();
            return d;
        });
        host.fSAFEMode = true;
        VbArray<float> promptCurve(1, 1024), decayCurve(1, 1024);
        promptCurve(10) = 400;   // the prompt already at a preset of 400
        decayCurve(30) = 100;
        hPrompt = host.AddItem(QStringLiteral("Plot-1"), promptCurve, true);
        decay = host.AddItem(QStringLiteral("Plot-2"), decayCurve);
        host.Item(hPrompt)->SetRealTime(12.5f);
        host.Item(decay)->SetRealTime(7.5f);
        host.hCurrentItem = decay;
        host.iCurrentPlotIndex = 2;
    }
    void TearDown() override {
        CardTest::TearDown();
        MGlobals::SetFrameHost(nullptr);
        RegisterPCA3Driver();   // the built-in driver, for the tests after
    }
    PairFrameHost frameHost{host};
    Trace driverLog;
    FakePCA3* driver = nullptr;
    qint32 hPrompt = 0, decay = 0;
};

} // namespace

TEST_F(SafeTest, PairAtItsPresetIsRefusedWithTheBox) {
    CDAQCard& c = MakeCard(DAQCardType::PCA3);
    c.setPeakPreset(100);   // both halves hold at least 100
    prompt.QueueMsgBox(Ui::OK);
    EXPECT_FALSE(c.StartAcquire());
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("The peak preset for this SAFE pair has already been reached, acquisition cannot start."));
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Start Acquire"));
    EXPECT_FALSE(c.IsRunning());
    EXPECT_EQ(c.DAQTimerInterval(), 0);
    EXPECT_EQ(driverLog, (Trace{"EraseCard"}));
    EXPECT_EQ(host.Events(), (Trace{"OpenCCDshutter", "CloseCCDshutter"}));
    EXPECT_FALSE(Log().contains(QStringLiteral("acquire not started")));
}

TEST_F(SafeTest, HalfAtThePresetKeepsItsCountsUntilBothAreThereThenBothItemsGetTheirHalves) {
    CDAQCard& c = MakeCard(DAQCardType::PCA3);
    c.setPeakPreset(400);
    ASSERT_TRUE(c.StartAcquire());
    EXPECT_EQ(driverLog, (Trace{"EraseCard", "SAFE_SetData(" + std::to_string(hPrompt) + "," + std::to_string(decay) + ")",
                                "SAFE_RealTime(2,12)", "SAFE_RealTime(3,8)", "StartAcquire"}));
    EXPECT_TRUE(c.SAFEPromptReached());
    EXPECT_FALSE(c.SAFEDecayReached());
    // The card already holds the items' counts; the prompt half would count on, but is frozen.
    driver->SetHalf(true, 10, 900);
    driver->SetHalf(false, 30, 250);
    Tick();
    EXPECT_EQ(c.SAFEPromptData()(10), 400.0f);   // the item's counts, not the card's 900
    EXPECT_EQ(c.SAFEDecayData()(30), 250.0f);
    EXPECT_EQ(host.panels[QStringLiteral("PEAK")], QStringLiteral("Peak: 30;250  "));
    EXPECT_TRUE(c.IsRunning());
    // The decay half reaches the preset: the card is stopped and the run completes by peak.
    driver->SetHalf(false, 30, 400);
    Tick();
    EXPECT_EQ(host.Events().back(), "PresetReached(1,last=1)");
    EXPECT_EQ(host.Count("AcquireComplete"), 1);
    EXPECT_EQ(host.Item(decay)->Data()(30), 400.0f);
    // The frozen prompt keeps its curve (it is not handed back as zeros).
    EXPECT_EQ(host.Item(hPrompt)->Data()(10), 400.0f);
    EXPECT_EQ(host.Item(hPrompt)->Data(), c.SAFEPromptData());
    EXPECT_TRUE(Log().contains(QStringLiteral("CDAQCard.DAQTimer_ThatTime: ignore the following warning")));
    EXPECT_TRUE(Log().contains(QStringLiteral("** DAQCard: Acquire stopped - Peak preset reached")));
}

TEST_F(SafeTest, BothHalvesArePlottedAndPeakMatchLinesThePeaksUp) {
    CDAQCard& c = MakeCard(DAQCardType::PCA3);
    host.fSAFEPeakMatch = true;
    ASSERT_TRUE(c.StartAcquire());
    driver->SetHalf(true, 10, 50);    // prompt peak at 10
    driver->SetHalf(false, 30, 80);   // decay peak at 30
    Tick();
    const std::vector<double> promptPlot = host.graph.PlotAt(1).YData();
    const std::vector<double> decayPlot = host.graph.PlotAt(2).YData();
    ASSERT_EQ(promptPlot.size(), 1024u);
    // The prompt half is moved up by 20 channels onto the decay's peak.
    EXPECT_EQ(promptPlot[29], 50.0);
    EXPECT_EQ(decayPlot[29], 80.0);
    EXPECT_EQ(host.graph.PlotNamed(QStringLiteral("Active")).YData(), decayPlot);
    EXPECT_TRUE(host.graph.PlotAt(1).Visible());
    // The halves themselves are not moved.
    EXPECT_EQ(c.SAFEPromptData()(10), 50.0f);
    c.StopAcquire(false);
}

TEST_F(SafeTest, BalancerWindowDrivesTheCardAndNoItemChanges) {
    CDAQCard& c = MakeCard(DAQCardType::PCA3);
    c.setPeakPreset(400);
    c.SetSAFEBalancerRunning(true);
    const VbArray<float> promptBefore = host.Item(hPrompt)->Data();
    ASSERT_TRUE(c.StartAcquire());
    EXPECT_EQ(driverLog, (Trace{"EraseCard", "StartAcquire"}));
    driver->SetHalf(true, 5, 7);
    Tick();
    EXPECT_EQ(c.SAFEPromptData()(5), 7.0f);
    EXPECT_EQ(host.graph.PlotNamed(QStringLiteral("Active")).PointCount(), 0);
    c.StopAcquire(true);
    EXPECT_EQ(host.Item(hPrompt)->Data(), promptBefore);
    c.ResetSAFEPeakFlags();
    EXPECT_FALSE(c.SAFEPromptReached());
}
