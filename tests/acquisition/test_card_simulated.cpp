// The simulated card's counting, display and Y-axis rules.
#include "CardFixture.h"
#include <cmath>

namespace {
// The counting rule applied once, with its own generator.
void ExpectedStep(VbArray<float>& data, Sim::SimRandom& r) {
    for (qint32 i = data.LBound(); i <= data.UBound(); ++i) {
        double r1 = 0, r2 = 0;
        SimulatedUniformPair(r, r1, r2);
        data(i) = static_cast<float>(data(i) + (std::floor(2 * r1) + i * std::nearbyint(r2 + 0.4)));
    }
}
}

TEST_F(CardTest, EachMillisecondAddsTheCountingRuleWithTheSeededGenerator) {
    VbArray<float> start(1, 40);
    for (qint32 i = 1; i <= 40; ++i) start(i) = float(i % 7);
    CDAQCard& c = MakeCard(DAQCardType::Simulated);
    host.hCurrentItem = host.AddItem(QStringLiteral("Plot-2"), start);
    c.SimulatedCard()->Random().Seed(77);
    ASSERT_TRUE(c.StartAcquire());

    Sim::SimRandom mirror(77);
    VbArray<float> expected = start;
    Tick(1);
    ExpectedStep(expected, mirror);
    EXPECT_EQ(c.SimulatedCard()->Histogram(), expected);
    // A tick 3 ms late counts three milliseconds, one after the other.
    Tick(3);
    for (int k = 0; k < 3; ++k) ExpectedStep(expected, mirror);
    EXPECT_EQ(c.SimulatedCard()->Histogram(), expected);
    // A tick less than a millisecond after the last counts nothing yet; the remainder carries.
    clock.AdvanceNs(600000);
    c.DAQTimer_ThatTime();
    EXPECT_EQ(c.SimulatedCard()->Histogram(), expected);
    clock.AdvanceNs(400000);
    c.DAQTimer_ThatTime();
    ExpectedStep(expected, mirror);
    EXPECT_EQ(c.SimulatedCard()->Histogram(), expected);

    // Each step adds 0 or 1 plus 0 or the channel number, so every increment has that form.
    for (qint32 i = 1; i <= 40; ++i) {
        const float gained = c.SimulatedCard()->Histogram()(i) - start(i);
        EXPECT_GE(gained, 0.0f);
        EXPECT_LE(gained, 5.0f * (1 + i));
    }
}

TEST_F(CardTest, CountingFollowsTheClockNotTheNumberOfTicks) {
    // Ten seconds in 10 ms ticks and in 1000 ms ticks give the same statistics: channel i gains
    // about 10000 x (0.5 + 0.9 i).
    for (qint64 step : {qint64(10), qint64(1000)}) {
        SCOPED_TRACE(step);
        VbArray<float> data(1, 200);
        Sim::SimRandom r(5);
        for (qint64 t = 0; t < 10000; t += step) AddSimulatedCounts(data, step, r);
        for (qint32 i : {1, 50, 200}) {
            const double mean = 10000 * (0.5 + 0.9 * i);
            const double sd = std::sqrt(10000 * (0.25 + 0.09 * double(i) * i));
            EXPECT_NEAR(data(i), mean, 5 * sd) << i;
        }
    }
    VbArray<float> empty;
    Sim::SimRandom r(1);
    AddSimulatedCounts(empty, 5, r);   // nothing to count into
    EXPECT_FALSE(empty.IsDimensioned());
}

TEST_F(CardTest, LiveCurveGoesToBothPlotsWithThePeakPanel) {
    CDAQCard& c = MakeSimulated(8);
    host.iCurrentPlotIndex = 2;
    ASSERT_TRUE(c.StartAcquire());
    Tick();
    const VbArray<float>& d = c.SimulatedCard()->Histogram();
    const std::vector<double> y(d.begin(), d.end());
    EXPECT_EQ(host.graph.PlotAt(2).YData(), y);
    EXPECT_EQ(host.graph.PlotNamed(QStringLiteral("Active")).YData(), y);
    EXPECT_EQ(host.graph.PlotNamed(QStringLiteral("Active")).FirstX, 1.0);
    const CardDisplay::Peak p = CardDisplay::FindPeak(d);
    EXPECT_EQ(host.panels[QStringLiteral("PEAK")],
              QStringLiteral("Peak: ") + QString::number(p.Channel) + QStringLiteral(";") + Vb::CStr(p.Maximum) + QStringLiteral("  "));
    // The card never forces a redraw: the graph coalesces them.
    EXPECT_EQ(host.graph.RefreshCount, 0);
}

TEST_F(CardTest, ReversedXShowsAndStoresTheCurveReversedWhileTheCardCountsInItsOwnOrder) {
    VbArray<float> curve(1, 16);
    curve(1) = 1e6f;   // as the item shows it, reversed: channel 1 is the card's channel 16
    CDAQCard& c = MakeCard(DAQCardType::Simulated);
    host.hCurrentItem = host.AddItem(QStringLiteral("Plot-2"), curve);
    host.fReverseX = true;
    ASSERT_TRUE(c.StartAcquire());
    EXPECT_EQ(c.SimulatedCard()->Histogram()(16), 1e6f);
    for (int i = 0; i < 100; ++i) Tick();
    // Card channel 1 gains about 1.4 per ms, channel 15 about 14: the ramp stays a ramp (it
    // does not flip from tick to tick).
    EXPECT_LT(c.SimulatedCard()->Histogram()(1), 300.0f);
    EXPECT_GT(c.SimulatedCard()->Histogram()(15), 1000.0f);
    const std::vector<double> shown = host.graph.PlotNamed(QStringLiteral("Active")).YData();
    EXPECT_EQ(shown.front(), c.SimulatedCard()->Histogram()(16));
    EXPECT_EQ(shown.back(), c.SimulatedCard()->Histogram()(1));
    ASSERT_TRUE(c.StopAcquire(true));
    const VbArray<float> stored = host.Item(host.hCurrentItem)->Data();
    EXPECT_EQ(stored, MGlobals::ReverseArray(c.SimulatedCard()->Histogram()));
    EXPECT_GT(stored(1), 1e6f);
}

TEST_F(CardTest, LiveYMaximumGrowsByThirtyPercentStepsAndRestartsOnRequest) {
    CDAQCard& c = MakeSimulated(10);
    ASSERT_TRUE(c.StartAcquire());
    Tick();
    float peak = CardDisplay::FindPeak(c.SimulatedCard()->Histogram()).Maximum;
    double yMax = host.graph.Y.Maximum();
    EXPECT_EQ(yMax, std::nearbyint(peak * 1.3));
    EXPECT_EQ(host.graph.Y.Minimum(), 0.0);
    // The axis stays while the curve is below the kept maximum, and moves once it reaches it.
    int moves = 0;
    for (int i = 0; i < 200; ++i) {
        Tick();
        peak = CardDisplay::FindPeak(c.SimulatedCard()->Histogram()).Maximum;
        if (host.graph.Y.Maximum() != yMax) {
            ++moves;
            EXPECT_GE(peak, yMax);
            yMax = host.graph.Y.Maximum();
            EXPECT_EQ(yMax, std::nearbyint(peak * 1.3));
        } else {
            EXPECT_LT(peak, yMax);
        }
    }
    EXPECT_GT(moves, 3);
    EXPECT_LT(moves, 60);
    // A restart request takes the next tick's maximum whatever it is.
    c.ResetMaxFlag();
    host.graph.Y.SetMaximum(1e9);
    Tick();
    EXPECT_EQ(host.graph.Y.Maximum(), std::nearbyint(CardDisplay::FindPeak(c.SimulatedCard()->Histogram()).Maximum * 1.3));
}

TEST_F(CardTest, LogAxisAndAllTracesViewTakeTheirOwnYRules) {
    CDAQCard& c = MakeSimulated(10);
    ASSERT_TRUE(c.StartAcquire());
    host.graph.Y.SetLog(true);
    Tick();
    const float peak = CardDisplay::FindPeak(c.SimulatedCard()->Histogram()).Maximum;
    EXPECT_DOUBLE_EQ(host.graph.Y.Maximum(), peak * 10.0);   // the host's GetMax
    EXPECT_EQ(host.graph.Y.Minimum(), 1.0);

    host.graph.Y.SetLog(false);
    host.fAllTracesView = true;
    host.graph.PlotAt(2).SetVisible(false);
    const int autoscales = host.graph.Y.AutoScaleCalls;
    Tick();
    EXPECT_EQ(host.graph.Y.AutoScaleCalls, autoscales + 1);
    EXPECT_TRUE(host.graph.PlotAt(2).Visible());
}

TEST_F(CardTest, ElapsedTimeAndSizesOfTheSimulatedCard) {
    Save(QStringLiteral("DEBUG"), QStringLiteral("DummyDataSize"), 4096);
    CDAQCard& c = MakeSimulated(16);
    EXPECT_EQ(c.DataSize(), 4096);
    EXPECT_EQ(c.ADCSize(), 8192);
    EXPECT_EQ(c.MaxChans(), 0);
    EXPECT_EQ(c.ADCSizeFromRegistry(), 1024);
    EXPECT_FALSE(c.MCSSupported());
    EXPECT_FLOAT_EQ(c.runtime(), 0.0f);
    EXPECT_FALSE(c.Data().IsDimensioned());
    ASSERT_TRUE(c.StartAcquire());
    clock.AdvanceMs(1234);
    EXPECT_EQ(c.RunTimeStr(), QStringLiteral("1.23s elapsed  "));
    EXPECT_FLOAT_EQ(c.LiveTime(), 0.0f);
    c.setRuntime(12.5f);   // saved, and the time goes on from it
    EXPECT_EQ(Setting(QStringLiteral("DAQCard"), QStringLiteral("RT")), QStringLiteral("12.5"));
    EXPECT_NEAR(c.runtime(), 12.5 + 1.234, 1e-5);
    c.setLiveTime(3.0f);
    EXPECT_EQ(Setting(QStringLiteral("DAQCard"), QStringLiteral("LT")), QStringLiteral("3"));
    EXPECT_FLOAT_EQ(c.LiveTime(), 3.0f);
    Save(QStringLiteral("DEBUG"), QStringLiteral("DummyDataSize"), 0);
    EXPECT_EQ(c.DataSize(), 1024);
    EXPECT_TRUE(Log().contains(QStringLiteral("CDAQCard.[Get]DataSize: failed to get DataSize for card type: 99, defaulted to 1024 chans")));
}
