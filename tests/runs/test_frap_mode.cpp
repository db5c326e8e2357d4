// The FRAP measurement against the simulated counter board with a fake clock: the points and
// their pacing, the bleach and its end, Stop, the hub TDC card's first reading, and the
// results; its tree and item view; the run's numbers (N, B, E) and results as tables.
#include "CTreeItem.h"
#include "Clock.h"
#include "FFRAPResults.h"
#include "FrapMode.h"
#include "MGlobals.h"
#include "MGlobalsSettings.h"
#include "MGlobalsTables.h"
#include "MNIDAQ.h"
#include "MTextExport.h"
#include "ScanTextReader.h"
#include "ModeRig.h"
#include "ModeTable.h"
#include "ScriptedPrompt.h"
#include "SimBleaching.h"
#include "SimCounterBoard.h"
#include "TestHome.h"
#include "WorkingStore.h"
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using Ui::ScriptedPrompt;

TEST(FrapPlan, PointsBleachAndGate) {
    struct Case {
        float acquisition, dwell, bleach;
        qint32 N, B, E, G;
    };
    const Case cases[] = {
        {10, 0.1f, 1, 100, 11, 21, 10000},   // points 11 to 20 are counted while bleaching
        {10, 0.1f, 0.05f, 100, 11, 12, 10000},   // E = whole(11.5): the even neighbour
        {100, 1, 5, 100, 11, 16, 100000},
        {5, 1, 1, 5, 1, 2, 100000},          // whole(0.5) is 0: the bleach begins at the first point
        {25, 0.1f, 0, 250, 26, 26, 10000},
        {150, 10, 20, 15, 3, 5, 1000000},    // whole(1.5) = 2
    };
    for (const Case& k : cases) {
        FrapMode::Settings s;
        s.AcquisitionTime_s = k.acquisition;
        s.DwellTime_s = k.dwell;
        s.LaserOnTime_s = k.bleach;
        const FrapMode::Plan p = FrapMode::PlanOf(s);
        EXPECT_EQ(p.N, k.N) << k.acquisition << " " << k.dwell;
        EXPECT_EQ(p.B, k.B) << k.acquisition << " " << k.dwell;
        EXPECT_EQ(p.E, k.E) << k.acquisition << " " << k.dwell << " " << k.bleach;
        EXPECT_EQ(p.G, k.G) << k.dwell;
    }
}

VbTable<float> FrapCounts(std::initializer_list<float> counts) {
    VbTable<float> t(0, 1, 1, static_cast<qint32>(counts.size()) + 2);
    qint32 j = 1;
    for (float v : counts) t(1, j++) = v;
    return t;
}

TEST(FrapOutcome, InitialMinimumFinalAndHalfTime) {
    FrapMode::Plan plan;
    plan.B = 3;
    plan.E = 4;
    // Rows: 1000 1000 | bleach 200 | 300 500 700 800 850 (the last but one is the final).
    const VbTable<float> data = FrapCounts({1000, 1000, 200, 300, 500, 700, 800, 850});
    const FrapMode::Outcome o = FrapMode::Evaluate(data, 8, 200, 3, plan, 0.5f);
    EXPECT_EQ(o.Initial, 1000);
    EXPECT_EQ(o.Final, 800);
    EXPECT_EQ(o.Minimum, 200);
    EXPECT_FLOAT_EQ(o.HalfLevel, 300.0f);
    EXPECT_EQ(o.HalfRow, 6);   // 700 is the first count above 200 + 300
    EXPECT_FLOAT_EQ(o.Halftime, 1.0f);   // (6 - 4) x 0.5 s

    // No recovery at all: nothing ever lies above the half level, so there is no half time
    // (not one from whatever row follows the last).
    const VbTable<float> flat = FrapCounts({1000, 1000, 200, 200, 200, 200, 200});
    const FrapMode::Outcome n = FrapMode::Evaluate(flat, 7, 200, 3, plan, 0.5f);
    EXPECT_EQ(n.HalfRow, 0);
    EXPECT_FLOAT_EQ(n.Halftime, -99.0f);

    // The crossing at the bleach's end gives no half time either.
    plan.E = 6;
    EXPECT_FLOAT_EQ(FrapMode::Evaluate(data, 8, 200, 3, plan, 0.5f).Halftime, -99.0f);
    // A crossing at the last stored row is a half time like any other.
    plan.E = 4;
    const VbTable<float> late = FrapCounts({1000, 1000, 200, 200, 200, 200, 900});
    EXPECT_FLOAT_EQ(FrapMode::Evaluate(late, 7, 200, 3, plan, 0.5f).Halftime, 1.5f);
}

TEST(FrapOutcome, ARunStoppedAtItsFirstPointsReadsNoRowBeforeTheFirst) {
    FrapMode::Plan plan;
    plan.B = 11;
    plan.E = 21;
    const VbTable<float> data = FrapCounts({640});
    const FrapMode::Outcome one = FrapMode::Evaluate(data, 1, 640, 1, plan, 0.1f);
    EXPECT_EQ(one.Final, 640);
    EXPECT_EQ(one.Initial, 0);
    EXPECT_FLOAT_EQ(one.Halftime, -99.0f);
    const FrapMode::Outcome none = FrapMode::Evaluate(data, 0, 0, 0, plan, 0.1f);
    EXPECT_EQ(none.Final, 0);
    EXPECT_FLOAT_EQ(none.Halftime, -99.0f);
}

class FrapRun : public ::testing::Test {
protected:
    void SetUp() override {
        Clock::Install(&clock);
        WorkingStore::InitDiskStore();
        rig.UseGraph(ModeRigGraph::ActivePlotCurveAndCursor);
        rig.Objects.Laser.Connected = true;
        rig.Objects.Laser.PowerOn = true;   // enabled: no reminder box
        rig.Objects.Laser.RateIndex = 7;
        rig.Objects.Laser.Div = 2;
        rig.Objects.Answer.RateCounterCard = QStringLiteral("6602");
        // The laser's commands, each with the point (gate) under way when it came.
        rig.Objects.Laser.OnCommand = [this](const QString& entry) {
            laserAt << entry + QStringLiteral("@") + QString::number(Gates());
            if (entry == QStringLiteral("SetEmissionMode(1)")) sample.SetRate(clock.MonotonicNs(), 4.0);
            if (entry == QStringLiteral("SetEmissionMode(0)")) sample.SetRate(clock.MonotonicNs(), 0.0);
            laserMs << clock.MonotonicMs();
        };
        // The stop-rate channel counts the sample's light, as bleaching leaves it.
        board.SetRateSource([this](quint32 input) {
            return input == MNIDAQ::ChannelInput(2) ? 20000.0 * sample.Factor(clock.MonotonicNs()) : 0.0;
        });
        MNIDAQ::InstallBoard(&board);
        MGlobals::CounterBoardDevice = 1;
        rig.Context.WhileYielding = [this] {
            clock.AdvanceMs(step);
            if (onYield) onYield();
        };
        Save("AcquisitionTime", 10);
        Save("DwellTime", "0.1");
        Save("LaserOnTime", 1);
        Save("LaserOnMode", "CW");
        Save("LaserOnPower", 6);
        Save("MonitoringRepRate", 5);
        mode.Init(QStringLiteral("FRAP Single Point"), 0);
    }
    void TearDown() override {
        rig.Keeper.Clear();
        WorkingStore::Release();
        MNIDAQ::InstallBoard(nullptr);
        MGlobals::CounterBoardDevice = -1;
        Clock::Install(nullptr);
    }
    static void Save(const char* key, const QVariant& v) {
        MGlobals::SaveSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings\\FRAP"), QString::fromLatin1(key), v);
    }
    // Gates programmed so far: one per point.
    int Gates() const {
        int n = 0;
        for (const auto& call : board.Calls())
            if (call.Routine == QStringLiteral("GPCTR_Control") && call.Args.size() == 2 &&
                call.Args[0] == MNIDAQ::Counter0 && call.Args[1] == MNIDAQ::ActionProgram)
                ++n;
        return n;
    }
    std::shared_ptr<CTreeItem> Item() { return rig.Keeper.ItemData(rig.Context.TreeStateValue.hCurrentItem); }
    // The results window's texts, read when the run shows it.
    void ExpectResults() {
        prompt.QueueModal([this](QDialog& d) {
            auto& r = dynamic_cast<FFRAPResults&>(d);
            results = {r.InitialText(), r.MinText(), r.FinalText(), r.HalftimeText(), r.RecoveredText()};
            return int(QDialog::Accepted);
        });
    }
    QStringList Boxes() const { return prompt.MsgBoxTexts(); }

    TestHome home;
    ScriptedPrompt prompt;
    FakeClock clock;
    ModeRig rig;
    SimCounterBoard board;
    Sim::SimBleaching sample{{.CwRatePerS = 4.0, .MobileFraction = 0.8, .RecoveryTauS = 1.0}};
    FrapMode mode{rig.Context, ModeTable::RowOf(19)};
    qint64 step = 1;
    std::function<void()> onYield;
    QStringList laserAt;
    QList<qint64> laserMs;
    QStringList results;
};

TEST_F(FrapRun, TheTreeHoldsTheFrapItemWithItsParameters) {
    EXPECT_EQ(MGlobals::CurrentMode, 19);
    EXPECT_EQ(rig.Tree.Text(rig.Tree.HandleByKey(QStringLiteral("ROOT"))), QStringLiteral("Microscope FRAP"));
    EXPECT_NE(rig.Tree.HandleByKey(QStringLiteral("PHOTOS")), 0);
    EXPECT_EQ(rig.Tree.Text(rig.Tree.HandleByKey(QStringLiteral("Micro"))), QStringLiteral("Select point of interest"));
    const qint32 h = rig.Tree.HandleByKey(QStringLiteral("Plot-1"));
    ASSERT_EQ(rig.Context.TreeStateValue.hCurrentItem, h);
    const auto item = Item();
    EXPECT_EQ(item->ItemType(), TreeItemType::FRAP);
    EXPECT_TRUE(item->CanAcquire());
    EXPECT_TRUE(item->CanExportText());
    EXPECT_FLOAT_EQ(item->FRAP_LaserOnPower, 6.0f);
    EXPECT_EQ(item->FRAP_MonitoringRepRate, 5);
    EXPECT_EQ(rig.Graph.XAxis().Caption(), QStringLiteral("Time (s)"));
    EXPECT_TRUE(rig.Context.Trace.contains(QStringLiteral("SetTDCNewMeasurementMode")));
}

TEST_F(FrapRun, BleachesAtATenthAndFollowsTheRecovery) {
    ExpectResults();
    mode.StartFRAP();
    const auto item = Item();
    ASSERT_TRUE(item->DataValid());
    const VbTable<float> d = item->FRAPData();
    ASSERT_EQ(d.UBound(2), 101);
    EXPECT_FLOAT_EQ(d(0, 1), 0.1f);
    EXPECT_FLOAT_EQ(d(0, 101), 10.1f);
    // Before the bleach: 2000 counts a point; bleached at its end; recovering afterwards.
    EXPECT_NEAR(d(1, 10), 2000.0f, 2.0f);
    EXPECT_LT(d(1, 21), 1000.0f);
    EXPECT_GT(d(1, 60), d(1, 25));
    // The monitoring setting, the bleach from point 11, back to monitoring at point 21, and the
    // laser's rate and divider put back.
    EXPECT_EQ(laserAt, (QStringList{"SetEmissionMode(0)@0", "SetRepetitionRate(5)@0", "SetCWPowerLevelIndex(6)@10",
                                    "SetEmissionMode(1)@10", "SetEmissionMode(0)@20", "SetRepetitionRate(5)@20",
                                    "SetRepetitionRate(7)@101", "SetClockDiv(2)@101"}));
    // The results: before the bleach, its lowest point, the last point but one.
    ASSERT_EQ(results.size(), 5);
    EXPECT_EQ(results[0], QStringLiteral(" ") + QString::number(qint32(d(1, 10))) + QStringLiteral(" counts"));
    EXPECT_EQ(results[2], QStringLiteral(" ") + QString::number(qint32(d(1, 100))) + QStringLiteral(" counts"));
    EXPECT_GT(mode.LastOutcome().Halftime, 0.0f);
    EXPECT_LT(mode.LastOutcome().Halftime, 3.0f);
    EXPECT_TRUE(item->NeedsSaved());
    EXPECT_TRUE(rig.Context.Trace.contains(QStringLiteral("Status Ready inset HIGREENLED")));
    // The recovery in per cent once the bleach has ended.
    EXPECT_TRUE(rig.Context.Trace.filter(QStringLiteral("% recovered")).size() > 50);
    EXPECT_EQ(rig.Graph.Plot(QStringLiteral("Active")).PointCount(), 101);
}

TEST_F(FrapRun, EachPointEndsAtItsTimeFromTheStartNotFromThePointBefore) {
    // No counting source: every point takes no time to count, so only the pacing decides.
    rig.Objects.Answer.RateCounterCard = QString();
    step = 7;   // a coarse message loop: every wait overshoots by up to 6 ms
    qint64 start = -1;
    onYield = [&] {
        if (start < 0) start = clock.MonotonicMs() - step;
    };
    ExpectResults();
    mode.StartFRAP();
    const qint64 took = clock.MonotonicMs() - start;
    // 101 points of 100 ms: a drift of the overshoots would add up to 600 ms.
    EXPECT_GE(took, 10100);
    EXPECT_LE(took, 10100 + 7);
    EXPECT_EQ(Item()->FRAPData().UBound(2), 101);
}

TEST_F(FrapRun, AShortBleachEndsInsideItsPointAndTheEmissionReturnsToPulsed) {
    Save("LaserOnTime", 0.05);
    ExpectResults();
    mode.StartFRAP();
    const qsizetype on = laserAt.indexOf(QStringLiteral("SetEmissionMode(1)@10"));
    ASSERT_GE(on, 0);
    EXPECT_EQ(laserAt[on + 1], QStringLiteral("SetEmissionMode(0)@10"));
    EXPECT_EQ(laserAt[on + 2], QStringLiteral("SetRepetitionRate(5)@10"));
    EXPECT_EQ(laserMs[on + 1] - laserMs[on], 50);
    // Nothing more happens to the laser at point E = 12.
    EXPECT_EQ(laserAt.size(), on + 5);
}

TEST_F(FrapRun, PulsedBleachingUsesTheBleachRate) {
    Save("LaserOnMode", "Pulsed");
    Save("LaserOnRepRate", 12);
    ExpectResults();
    mode.StartFRAP();
    EXPECT_TRUE(laserAt.contains(QStringLiteral("SetRepetitionRate(12)@10")));
    EXPECT_FALSE(laserAt.filter(QStringLiteral("SetCWPowerLevelIndex")).size());
}

TEST_F(FrapRun, StopAtTheSecondPointKeepsTheFirstAndBleachesNothing) {
    int drawn = -1;
    onYield = [&] {
        if (Gates() == 2 && drawn < 0) {
            // Only the point measured so far is drawn, not the zeros of those to come.
            drawn = rig.Graph.Plot(QStringLiteral("Active")).PointCount();
            mode.Stop();
        }
    };
    ExpectResults();
    mode.StartFRAP();
    const VbTable<float> d = Item()->FRAPData();
    EXPECT_NEAR(d(1, 1), 2000.0f, 2.0f);
    EXPECT_EQ(d(1, 2), 0.0f);   // the point stopped in its gate is not stored
    EXPECT_TRUE(rig.Context.ScanStateValue.fStopFRAP);
    EXPECT_EQ(drawn, 1);
    EXPECT_EQ(laserAt.filter(QStringLiteral("SetEmissionMode(1)")).size(), 0);
    EXPECT_EQ(mode.LastOutcome().Final, qint32(d(1, 1)));
    EXPECT_EQ(results.value(0), QStringLiteral(" 0 counts"));
    EXPECT_EQ(results.value(3), QStringLiteral("n/a"));
    EXPECT_EQ(results.value(4), QStringLiteral("n/a"));
}

TEST_F(FrapRun, StopDuringTheBleachTurnsTheContinuousEmissionOff) {
    onYield = [&] {
        if (Gates() == 15) mode.Stop();
    };
    ExpectResults();
    mode.StartFRAP();
    EXPECT_EQ(laserAt.filter(QStringLiteral("SetEmissionMode(1)")).size(), 1);
    EXPECT_EQ(laserAt.filter(QStringLiteral("SetEmissionMode(")).last(), QStringLiteral("SetEmissionMode(0)@15"));
}

TEST_F(FrapRun, TheHubTdcCardsFirstReadingIsAwaitedAndItsSilenceEndsTheRun) {
    rig.Objects.Answer.RateCounterCard = QStringLiteral("TDC");
    QTimer timer;
    timer.setInterval(1000);
    rig.Context.RatesValue.tmrBGRate = &timer;
    Save("DwellTime", "1");
    prompt.QueueMsgBox(Ui::OK);
    ExpectResults();
    mode.StartFRAP();
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_TRUE(Boxes()[0].startsWith(QStringLiteral("The hub's TDC card gave no count rate in time.")));
    // The wait was bounded: three periods of 1050 ms and the grace.
    EXPECT_LE(clock.MonotonicMs(), 3 * 1050 + FrapMode::GraceMs + 2);
    EXPECT_EQ(timer.interval(), 1000);
    EXPECT_FALSE(timer.isActive());
    EXPECT_TRUE(Item()->DataValid());
    EXPECT_TRUE(rig.Context.Trace.contains(QStringLiteral("Status Ready inset HIGREENLED")));
}

TEST_F(FrapRun, WithTheHubTdcCardThePointsFollowTheTimersTicks) {
    rig.Objects.Answer.RateCounterCard = QStringLiteral("TDC");
    QTimer timer;
    timer.setInterval(1000);
    rig.Context.RatesValue.tmrBGRate = &timer;
    Save("DwellTime", "1");
    int interval = 0;
    onYield = [&] {
        interval = timer.interval();
        rig.Context.RatesValue.fFRAPRateReady = true;
    };
    ExpectResults();
    mode.StartFRAP();
    EXPECT_EQ(interval, 1050);
    EXPECT_EQ(Item()->FRAPData().UBound(2), 11);
    EXPECT_EQ(timer.interval(), 1000);
    EXPECT_TRUE(Boxes().isEmpty());
}

TEST_F(FrapRun, StartWithoutALaserHeadIsRefused) {
    rig.Objects.Laser.Connected = false;
    prompt.QueueMsgBox(Ui::OK);
    EXPECT_EQ(mode.Start(), Mode::StartEnd::Full);
    EXPECT_EQ(Boxes(), QStringList{QStringLiteral("No head connected")});
    EXPECT_EQ(Gates(), 0);
}

TEST_F(FrapRun, CancelledParametersStartNothing) {
    prompt.QueueModal(int(QDialog::Rejected));
    EXPECT_EQ(mode.Start(), Mode::StartEnd::GiveStartBack);
    EXPECT_EQ(Gates(), 0);
}

TEST_F(FrapRun, TheItemViewDrawsTheCurveOrSaysThereIsNone) {
    const qint32 h = rig.Context.TreeStateValue.hCurrentItem;
    mode.HandleFRAPClick(h, false);
    EXPECT_TRUE(rig.Context.Trace.contains(QStringLiteral("Info PEAK Peak: n/a  ")));
    EXPECT_EQ(rig.Graph.Plot(QStringLiteral("Active")).PointCount(), 0);
    ExpectResults();
    mode.StartFRAP();
    rig.Graph.Plot(QStringLiteral("Active")).ClearData();
    mode.HandleFRAPClick(h, false);
    EXPECT_EQ(rig.Graph.Plot(QStringLiteral("Active")).PointCount(), 101);
    EXPECT_NEAR(rig.Graph.Plot(QStringLiteral("Active")).XData().front(), 0.1, 1e-6);
}

TEST_F(FrapRun, ARecordedCurveGoesOutAsTextAndComesBackTheSame) {
    Save("AcquisitionTime", 2);
    ExpectResults();
    mode.StartFRAP();
    const auto item = Item();
    const QByteArray file = MTextExport::FileBytes(MTextExport::SpectrumTextLines(*item, 19));
    const ScanTextReader::SpectrumImport read = ScanTextReader::ReadSpectrumText(file, 19, 1000);
    ASSERT_EQ(read.Outcome, ScanTextReader::SpectrumImport::Result::Ok);
    const VbTable<float> mine = item->FRAPData();
    ASSERT_EQ(mine.UBound(2), 21);
    for (qint32 j = 1; j <= 21; ++j) {
        EXPECT_NEAR(read.FRAPData(0, j), mine(0, j), 1e-4) << j;
        EXPECT_EQ(read.FRAPData(1, j), mine(1, j)) << j;
    }
    EXPECT_FLOAT_EQ(read.AcquisitionTime, 2.0f);
    EXPECT_FLOAT_EQ(read.DwellTime, 0.1f);
}

} // namespace
