// The card handlers by measurement mode: the preset boxes and logs, the scans' stop flags
// tested at each tick, and what the completion leaves locked for a scan.
#include "CardDrivenMode.h"
#include "ModeContext.h"
#include "AFMain_ModeHost.h"
#include "Mode.h"
#include "RunFixture.h"
#include "AppPaths.h"
#include "FStarTrek.h"
#include "ICardDriver.h"
#include "IFrameHost.h"
#include "MPCA3.h"
#include "NullTDCDriver.h"
#include <cmath>
#include <QFile>

namespace {
QString LogText() {
    QFile f(AppPaths::LogFilePath());
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
}
} // namespace

TEST_F(RunTest, PresetReachedByModeAndReason) {
    struct Case {
        qint16 mode;
        qint32 reason;
        const char* selectedKey;   // the selected node
        const char* box;           // nullptr: no box
        const char* log;           // expected log line, or nullptr
    };
    const Case cases[] = {
        {1, 1, "Plot-2", "Peak preset reached, acquisition has stopped", nullptr},
        {1, 0, "Plot-2", "Run time preset reached, acquisition has stopped", nullptr},
        {1, 7, "Plot-2", nullptr, nullptr},
        {13, 0, "Plot-2", "Run time preset reached, acquisition has stopped", nullptr},
        // Anisotropy: the prompt (Plot-1) always tells of the peak, the decays never.
        {2, 0, "Plot-1", "Peak preset reached, acquisition has stopped", nullptr},
        {2, 1, "Plot-2", nullptr, nullptr},
        {4, 1, "Plot-2", nullptr, "AFMain.DAQCard_PresetReached: preset reached: peak"},
        {14, 0, "Plot-2", nullptr, "AFMain.DAQCard_PresetReached: preset reached: rt"},
        {8, 0, "Plot-2", nullptr, "AFMain.DAQCard_PresetReached: preset reached, Runtime"},
        {5, 1, "Plot-2", nullptr, nullptr},
        {7, 0, "Plot-2", nullptr, nullptr},
    };
    const qint32 p1 = AddCurrent(1, true);
    const qint32 p2 = AddCurrent(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " reason " << c.reason << " " << c.selectedKey);
        presentMode.emplace(w, c.mode);
        tree.SetSelected(QString::fromLatin1(c.selectedKey) == QStringLiteral("Plot-1") ? p1 : p2);
        prompt.Clear();
        if (c.box) prompt.QueueMsgBox(Ui::OK);
        qint32 reason = c.reason;
        w.DAQCard_PresetReached(reason);
        if (c.box) {
            ASSERT_EQ(prompt.Asks().size(), 1u);
            EXPECT_EQ(prompt.LastAsk().Text, QString::fromLatin1(c.box));
            EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Acquire Stopped"));
            EXPECT_TRUE(BarTool("Start").Enabled());
        } else {
            EXPECT_TRUE(prompt.Asks().empty());
        }
        if (c.log) { EXPECT_TRUE(LogText().contains(QString::fromLatin1(c.log))); }
    }
}

// The prompt that notes, as a box comes up, whether the window offers Start again.
class StartOfferedAtBoxPrompt : public Ui::ScriptedPrompt {
public:
    std::function<bool()> StartOffered;
    std::vector<bool> Seen;
    int MsgBox(const QString& text, int style, const QString& title) override {
        Seen.push_back(StartOffered());
        return ScriptedPrompt::MsgBox(text, style, title);
    }
};

// The box of a preset comes over a window that is idle again: Start is offered before it, not
// only once the user has answered it.
TEST_F(RunTest, APresetsBoxComesOverAWindowThatOffersStartAgain) {
    for (const qint16 mode : {qint16(1), qint16(13)}) {
        SCOPED_TRACE(mode);
        presentMode.emplace(w, mode);
        tree.SetSelected(AddCurrent(2 + mode));
        StartOfferedAtBoxPrompt atBox;
        atBox.StartOffered = [this] { return BarTool("Start").Enabled(); };
        atBox.QueueMsgBox(Ui::OK);
        BarTool("Start").SetEnabled(false);
        qint32 reason = 0;
        w.DAQCard_PresetReached(reason);
        EXPECT_EQ(atBox.Seen, std::vector<bool>{true});
    }
    // The fixture's own prompt answers again from here on.
    Ui::Prompt::Install(&prompt);
}

TEST_F(RunTest, PresetReachedInAModeWithoutCardRunsIsFatal) {
    presentMode.emplace(w, MGlobals::EMode::SteadyState);
    qint32 reason = 1;
    prompt.QueueMsgBox(Ui::OK);   // the fatal box
    EXPECT_THROW(w.DAQCard_PresetReached(reason), RunFatal);
    EXPECT_TRUE(LogText().contains(QStringLiteral("AFMain.DAQCard_PresetReached: Invalid mode: 3")));
}

TEST_F(RunTest, ScanStopFlagsActAtTheNextTick) {
    struct Case {
        qint16 mode;
        bool AFMain::*flag;
        std::vector<std::string> events;   // from the tick on
    };
    const Case cases[] = {
        // The TRES scan's stop (the Stop command) and the turret scan's abort (the Abort
        // command) are their modes'.
        {4, nullptr, {"CloseCCDshutter", "AcquireComplete", "QV.SetShutter(3)", "QV.SetShutter(3)"}},
        {5, nullptr, {"CloseCCDshutter", "AcquireComplete", "QV.SetShutter(3)", "QV.SetShutter(3)"}},
        {2, &AFMain::fAniAbort, {"CloseCCDshutter", "AcquireComplete", "QV.SetShutter(3)"}},
        {14, &AFMain::fStopMicroscopeScan, {"CloseCCDshutter", "AcquireComplete", "QV.SetShutter(3)", "QV.SetShutter(3)"}},
    };
    MakeCard().setPeakPreset(1000000);
    qint32 n = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        presentMode.emplace(w, c.mode);
        AddCurrent(++n);
        ASSERT_TRUE(CardDrivenMode::StartDAQCard(WindowModeContext(w)));
        Tick();
        Tick();
        ASSERT_TRUE(card->IsRunning());
        trace.clear();
        if (c.flag) w.*(c.flag) = true;
        else if (c.mode == 4) ActiveMode(w)->Stop();
        else ActiveMode(w)->Abort();
        Tick();
        EXPECT_EQ(trace, c.events);
        EXPECT_FALSE(card->IsRunning());
        if (c.flag) w.*(c.flag) = false;
    }
    EXPECT_TRUE(w.fStopFastMCSMapping);
}

TEST_F(RunTest, ScanCompletionLeavesTheToolsAndTreesToTheScan) {
    presentMode.emplace(w, MGlobals::EMode::TRES);
    MakeCard().setRTPreset(1);
    const qint32 h = AddCurrent(2);
    ASSERT_TRUE(CardDrivenMode::StartDAQCard(WindowModeContext(w)));
    TickUntilStopped();
    EXPECT_EQ(tree.Image(h), QStringLiteral("TICK"));
    EXPECT_EQ(MainPanel().Text(), QStringLiteral("Ready"));
    EXPECT_FALSE(w.tvMain->isEnabled());
    EXPECT_FALSE(w.tvHardware->isEnabled());
    EXPECT_TRUE(prompt.Asks().empty());
}

TEST_F(RunTest, BalancerOpenHandlesOnlyShutterAndTimes) {
    MakeCard().setPeakPreset(1000000);
    const qint32 h = AddCurrent(2);
    ASSERT_TRUE(CardDrivenMode::StartDAQCard(WindowModeContext(w)));
    for (int i = 0; i < 10; ++i) Tick();
    w.fSAFEBalancerOpen = true;
    trace.clear();
    card->StopAcquire(true);
    EXPECT_EQ(trace, (std::vector<std::string>{"CloseCCDshutter", "AcquireComplete", "QV.SetShutter(3)"}));
    EXPECT_NEAR(Item(h)->RealTime(), 0.01, 1e-6);
    EXPECT_EQ(tree.Image(h).left(5), QStringLiteral("FRAME"));
    EXPECT_EQ(MainPanel().Text(), QStringLiteral("Acquiring data ..."));
}

// The balancer window runs the card itself: while it does, the window knows it, and the
// completion of that run handles only the shutter and the item's times.
TEST_F(RunTest, BalancerWindowRunCompletesWithShutterAndTimesOnly) {
    MakeCard().setPeakPreset(1000000);
    const qint32 h = AddCurrent(2);
    const QString panelBefore = MainPanel().Text();
    {
        FStarTrek balancer({card.get(), [this] { return CardDrivenMode::StartCardIntoCurrent(WindowModeContext(w)) != nullptr; }});
        balancer.Load();
        EXPECT_TRUE(w.fSAFEBalancerOpen);
        ASSERT_TRUE(card->IsRunning());
        for (int i = 0; i < 10; ++i) Tick();
        EXPECT_EQ(tree.Image(h), QStringLiteral("CROSS"));   // the acquiring icon is the runs' own
        trace.clear();
        balancer.CloseClicked();
        EXPECT_EQ(trace, (std::vector<std::string>{"CloseCCDshutter", "AcquireComplete", "QV.SetShutter(3)"}));
    }
    EXPECT_FALSE(w.fSAFEBalancerOpen);
    EXPECT_NEAR(Item(h)->RealTime(), 0.01, 1e-6);
    EXPECT_EQ(tree.Image(h), QStringLiteral("CROSS"));
    EXPECT_EQ(MainPanel().Text(), panelBefore);
    EXPECT_EQ(Item(h)->TCal(), 0.0f);
    EXPECT_TRUE(prompt.Asks().empty());
}

// A decay without a fall to measure (no counts at all) gets no estimate.
TEST_F(RunTest, NoEstimateStoresZeroAndShowsNotAvailable) {
    MakeCard();
    const qint32 h = AddCurrent(2);
    Item(h)->SetLifetime(7.0f);
    bool cancelErase = false;
    w.DAQCard_AcquireComplete(cancelErase);
    EXPECT_EQ(Item(h)->Lifetime(), 0.0f);
    EXPECT_EQ(Info("LIFETIME"), QStringLiteral("Lifetime estimate: n/a"));
}

namespace {
// The frame's view of the tree, for the pair look-ups of SAFE mode.
class PairFrameHost : public IFrameHost {
public:
    PairFrameHost(MeasurementTree& tree, CTreeItemStorageIUnknown& keeper, AFMain& w) : m_tree(tree), m_keeper(keeper), m_w(w) {}
    qint32 CardADCSize() const override { return 4096; }
    qint32 CardType() const override { return DAQCardType::Simulated; }
    qint32 CardDataSize() const override { return 4096; }
    bool HubPresent() const override { return false; }
    bool BiasedAmpPresent() const override { return false; }
    bool BiasedAmpOn() const override { return false; }
    void SetStatusPanelText(const QString&, const QString&) override {}
    void RefreshStatusBar() override {}
    qint32 TreeItemType(qint32 handle) const override {
        auto item = m_keeper.ItemData(handle);
        return item ? item->ItemType() : -1;
    }
    qint32 NextSibling(qint32 handle) const override { return m_tree.NextSibling(handle); }
    qint32 PreviousSibling(qint32 handle) const override { return m_tree.PreviousSibling(handle); }
    qint32 CurrentItem() const override { return m_w.hCurrentItem; }

private:
    MeasurementTree& m_tree;
    CTreeItemStorageIUnknown& m_keeper;
    AFMain& m_w;
};

// A PCA3 card that starts and runs until stopped, counting nothing, whose SAFE halves have
// run 12 s (the prompt's) and 30 s (the decay's).
class SegmentClockPCA3 : public NullPCA3Driver {
public:
    qint32 DMRRealTime(qint32 segment) override { return segment == 2 ? 12 : 30; }
    VbArray<qint32> SAFE_GetData() override { return VbArray<qint32>(1, 4096); }
    bool StartAcquire() override { return m_running = true; }
    bool StopAcquire() override {
        m_running = false;
        return true;
    }
    bool IsRunning() override { return m_running; }

private:
    bool m_running = false;
};

// The same card reporting an ADC of no channels: no run may start on it.
class NotReadyPCA3 : public SegmentClockPCA3 {
public:
    qint16 ADCSize() override { return 0; }
    bool StartAcquire() override {
        ++starts;
        return SegmentClockPCA3::StartAcquire();
    }
    static inline int starts = 0;
};

VbArray<float> PeakAt(qint32 channels, qint32 peak) {
    VbArray<float> a(1, channels);
    for (qint32 i = 1; i <= channels; ++i) a(i) = 1000.0f / (1.0f + std::abs(i - peak));
    return a;
}
qint32 PeakOf(const std::vector<double>& y) {
    return static_cast<qint32>(std::max_element(y.begin(), y.end()) - y.begin()) + 1;
}
} // namespace

class SafeRunTest : public RunTest {
protected:
    void SetUp() override {
        RunTest::SetUp();
        MGlobals::SetFrameHost(&frame);
        w.fSAFEMode = true;
        CardDriverRegistry::Register(DAQCardType::PCA3, [](ICardHost&) { return std::make_unique<SegmentClockPCA3>(); });
        prompt1 = AddCurrent(1, true, 32);
        decay2 = AddCurrent(2, false, 32);
    }
    void TearDown() override {
        MGlobals::SetFrameHost(nullptr);
        RunTest::TearDown();
        RegisterPCA3Driver();
    }
    PairFrameHost frame{tree, keeper, w};
    qint32 prompt1 = 0, decay2 = 0;
};

TEST_F(SafeRunTest, BothItemsOfThePairStartTogether) {
    MakeCard(DAQCardType::PCA3).setPeakPreset(1000000);
    ASSERT_TRUE(CardDrivenMode::StartDAQCard(WindowModeContext(w)));
    EXPECT_EQ(tree.Image(decay2), QStringLiteral("FRAME1"));
    EXPECT_EQ(tree.Image(prompt1), QStringLiteral("FRAME1"));
    EXPECT_GT(Item(decay2)->StartDate(), 0.0);
    EXPECT_EQ(Item(prompt1)->StartDate(), Item(decay2)->StartDate());
    for (qint32 h : {prompt1, decay2}) {
        EXPECT_TRUE(Item(h)->NeedsSaved());
        EXPECT_EQ(MTVOverlay::GetOverlay(h), MTVOverlay::NeedsSaved);
    }
    Tick();
    EXPECT_EQ(tree.Image(prompt1), QStringLiteral("FRAME2"));
    EXPECT_EQ(Info("RT"), QStringLiteral("30.0s elapsed  "));   // the decay's segment
}

TEST_F(SafeRunTest, PeakMatchDrawsThePairAlignedAndKeepsTheirData) {
    MakeCard(DAQCardType::PCA3);
    w.fPeakMatch = true;
    struct Case {
        qint32 currentPeak, pairedPeak;
    };
    for (const Case c : {Case{10, 14}, Case{14, 10}, Case{9, 9}}) {
        SCOPED_TRACE(testing::Message() << c.currentPeak << "/" << c.pairedPeak);
        Item(decay2)->SetData(PeakAt(32, c.currentPeak));
        Item(prompt1)->SetData(PeakAt(32, c.pairedPeak));
        bool cancel = false;
        w.DAQCard_AcquireComplete(cancel);
        const qint32 drawn = std::max(c.currentPeak, c.pairedPeak);
        EXPECT_EQ(PeakOf(graph.Plot(2).YData()), drawn);
        EXPECT_EQ(PeakOf(graph.Plot(1).YData()), drawn);
        // A click on either item afterwards draws the pair by the same rule.
        for (const qint32 clicked : {prompt1, decay2}) {
            w.tvMain_ItemClick(clicked, false);
            EXPECT_EQ(PeakOf(graph.Plot(2).YData()), drawn);
            EXPECT_EQ(PeakOf(graph.Plot(1).YData()), drawn);
        }
        w.hCurrentItem = decay2;
        w.iCurrentIndex = 2;
        EXPECT_EQ(Item(decay2)->Data(), PeakAt(32, c.currentPeak));
        EXPECT_EQ(Item(prompt1)->Data(), PeakAt(32, c.pairedPeak));
    }
    // Each item of the pair takes its own segment's time and is valid.
    EXPECT_FLOAT_EQ(Item(prompt1)->RealTime(), 12.0f);
    EXPECT_FLOAT_EQ(Item(decay2)->RealTime(), 30.0f);
    EXPECT_TRUE(Item(prompt1)->DataValid());
    EXPECT_TRUE(Item(decay2)->DataValid());
    EXPECT_EQ(tree.Image(prompt1), QStringLiteral("TICK"));
}

// The balancer window starts the card through the start every run takes: the shutter opens
// before the card, and outside SAFE mode the item takes the instrument's positions, as at a
// Start. The run is the balancer's: the item is not started and the window keeps its look;
// Close stops the card and the shutter closes.
TEST_F(SafeRunTest, TheBalancerStartsTheCardAsStartDoes) {
    struct Case {
        const char* name;
        bool safeMode;
        qint16 monoPos1;   // what the item keeps of the device at 100.4
    };
    MakeCard(DAQCardType::PCA3);
    for (const Case k : {Case{"in SAFE mode", true, 0}, Case{"outside SAFE mode", false, 100}}) {
        SCOPED_TRACE(k.name);
        w.fSAFEMode = k.safeMode;
        Item(decay2)->SetMonoPos(1, 0);
        trace.clear();
        prompt.Clear();
        const QString panelBefore = MainPanel().Text();
        std::vector<std::string> atStart;
        bool running = false;
        prompt.QueueModal([&](QDialog& dialog) {
            auto& balancer = dynamic_cast<FStarTrek&>(dialog);
            balancer.Load();
            atStart = trace;
            running = card->IsRunning();
            EXPECT_EQ(MainPanel().Text(), panelBefore);
            balancer.CloseClicked();
            return int(QDialog::Accepted);
        });
        w.DispatchTool(QStringLiteral("bStarTrek"));
        EXPECT_TRUE(running);
        EXPECT_EQ(atStart, (std::vector<std::string>{"QV.SetShutter(2)", "OpenCCDshutter", "AcquireStarted"}));
        EXPECT_EQ(Item(decay2)->MonoPos(1), k.monoPos1);
        EXPECT_FALSE(Item(decay2)->NeedsSaved());
        EXPECT_EQ(tree.Image(decay2), QStringLiteral("CROSS"));
        EXPECT_FALSE(card->IsRunning());
        EXPECT_FALSE(w.fSAFEBalancerOpen);
        ASSERT_FALSE(trace.empty());
        EXPECT_EQ(trace.back(), "QV.SetShutter(3)");
    }
}

// A card that is not ready is refused for the balancer with the box Start gives, before the
// shutter or the card moves; the window still opens and Close puts it away.
TEST_F(SafeRunTest, TheBalancerIsRefusedACardThatIsNotReadyAsStartIs) {
    CardDriverRegistry::Register(DAQCardType::PCA3, [](ICardHost&) { return std::make_unique<NotReadyPCA3>(); });
    NotReadyPCA3::starts = 0;
    MakeCard(DAQCardType::PCA3);
    prompt.QueueMsgBox(Ui::OK);
    w.DispatchTool(QStringLiteral("Start"));
    ASSERT_EQ(prompt.Asks().size(), 1u);
    const Ui::ScriptedPrompt::Ask startBox = prompt.LastAsk();
    ASSERT_TRUE(startBox.Text.contains(QStringLiteral("ADC size of 0")));

    prompt.Clear();
    trace.clear();
    bool running = true;
    prompt.QueueModal([&](QDialog& dialog) {
        auto& balancer = dynamic_cast<FStarTrek&>(dialog);
        balancer.Load();
        running = card->IsRunning();
        balancer.CloseClicked();
        return int(QDialog::Accepted);
    });
    prompt.QueueMsgBox(Ui::OK);
    w.DispatchTool(QStringLiteral("bStarTrek"));
    EXPECT_FALSE(running);
    EXPECT_EQ(NotReadyPCA3::starts, 0);
    ASSERT_EQ(prompt.Asks().size(), 2u);   // the balancer window, then the refusal
    EXPECT_EQ(prompt.LastAsk().Text, startBox.Text);
    EXPECT_EQ(prompt.LastAsk().Title, startBox.Title);
    EXPECT_EQ(prompt.LastAsk().Style, startBox.Style);
    EXPECT_TRUE(trace.empty());
    EXPECT_TRUE(LogText().contains(QStringLiteral("FStarTrek.Form_Load: start failed")));
    EXPECT_FALSE(w.fSAFEBalancerOpen);
}
