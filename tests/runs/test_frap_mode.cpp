// The FRAP measurement against the simulated counter board or the hub TDC card's rate meters
// with a fake clock: the points and their pacing, the bleach and its end, Stop, the hub TDC
// card's first reading, a run with nothing to count, and the results; its tree and item view;
// the run's numbers (N, B, E) and results as tables.
#include "Vb.h"
#include "CTreeItem.h"
#include "Clock.h"
#include "FFRAPParams.h"
#include "FFRAPResults.h"
#include "FrapMode.h"
#include "MGlobals.h"
#include "MGlobalsSettings.h"
#include "MGlobalsTables.h"
#include "MNIDAQ.h"
#include "MTDC.h"
#include "NullTDCDriver.h"
#include "MTextExport.h"
#include "ScanTextReader.h"
#include "ModeRig.h"
#include "ModeTable.h"
#include "ScriptedPrompt.h"
#include "SimBleaching.h"
#include "SimCounterBoard.h"
#include "SimTdcServer.h"
#include "TdcRateMeters.h"
#include "TestHome.h"
#include "WaitUntil.h"
#include "WorkingStore.h"
#include "CounterBoard.h"
#include "FakeQV.h"
#include <QComboBox>
#include <QRadioButton>
#include <QRegularExpression>
#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <optional>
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
    // The one point, measured before the bleach, is the initial intensity.
    EXPECT_TRUE(one.InitialMeasured);
    EXPECT_EQ(one.Initial, 640);
    EXPECT_FLOAT_EQ(one.Halftime, -99.0f);
    const FrapMode::Outcome none = FrapMode::Evaluate(data, 0, 0, 0, plan, 0.1f);
    EXPECT_FALSE(none.InitialMeasured);
    EXPECT_EQ(none.Final, 0);
    EXPECT_FLOAT_EQ(none.Halftime, -99.0f);
}

// The half time counts from the bleach's end: a run that never got there, or a crossing that
// came before it, has none to report (not a negative one).
TEST(FrapOutcome, NoHalfTimeBeforeTheBleachHasEnded) {
    struct Case {
        const char* what;
        std::initializer_list<float> counts;
        qint32 lastRow, minimum, minimumRow, B, E;
        float dwell;
        qint32 halfRow;
        float halftime;
    };
    const Case cases[] = {
        // Stopped after row 5 of a run bleaching from row 11 to 21: the crossing at row 3 would
        // give (3 - 21) x 0.1 = -1.8 s.
        {"stopped before the bleach", {100, 50, 80, 90, 95}, 5, 50, 2, 11, 21, 0.1f, 3, -99.0f},
        // The bleach outlasts the acquisition: every row after B was counted while bleaching.
        {"bleach longer than the run", {1000, 1000, 200, 150, 400, 600, 700}, 7, 150, 4, 3, 20, 0.1f, 5, -99.0f},
        // The run went past the bleach, but the count crossed the half level inside it.
        {"crossed inside the bleach", {1000, 1000, 200, 600, 700, 800, 850, 900}, 8, 200, 3, 3, 6, 0.5f, 4, -99.0f},
        // Stopped at the bleach's last row: the bleach never ended.
        {"stopped at the bleach's end", {1000, 1000, 200, 300, 900}, 5, 200, 3, 3, 6, 0.5f, 4, -99.0f},
        // A crossing one row after the bleach's end is the shortest half time there is.
        {"crossed after the bleach", {1000, 1000, 200, 200, 900, 900}, 6, 200, 3, 3, 4, 0.5f, 5, 0.5f},
    };
    for (const Case& k : cases) {
        FrapMode::Plan plan;
        plan.B = k.B;
        plan.E = k.E;
        const FrapMode::Outcome o = FrapMode::Evaluate(FrapCounts(k.counts), k.lastRow, k.minimum, k.minimumRow, plan, k.dwell);
        EXPECT_EQ(o.HalfRow, k.halfRow) << k.what;
        EXPECT_FLOAT_EQ(o.Halftime, k.halftime) << k.what;
        EXPECT_EQ(FFRAPResults::HalftimeShown(o.Halftime), k.halftime < 0 ? QStringLiteral("n/a") : QStringLiteral(" 0.5 s"))
            << k.what;
    }
}

// The hub TDC card as FRAP reads it: each meter shows the rate of the moment it is read.
class FrapHubCard : public NullTDCDriver {
public:
    std::function<double(qint16 meter)> Meter;
    bool Connected = true;
    qint32 GetRatemeter(qint16 meter) override { return Meter ? static_cast<qint32>(std::lround(Meter(meter))) : 0; }
    ITdcServer* Server() override { return Connected ? &m_server : nullptr; }

private:
    SimTdcServer m_server;
};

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
        // Simulated time passes in steps of the message loop the run's waits sleep in; each wait
        // looks at its condition after every step.
        QObject::connect(&pump, &QTimer::timeout, [this] {
            clock.AdvanceMs(step);
            Gates();   // counted before the board's journal lets them go
            if (onYield) onYield();
            // The waits look before time moves on again.
            WaitUntil::Wake();
            QCoreApplication::sendPostedEvents();
        });
        pump.start(0);
        // A run that spins through the window's yield instead of sleeping is counted (and its
        // time moves on, so that it ends).
        rig.Context.WhileYielding = [this] {
            ++spins;
            clock.AdvanceMs(step);
            Gates();   // counted before the board's journal lets them go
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
        pump.stop();
        if (hubCard) CardDriverRegistry::Register(DAQCardType::TDC, MakeTDCDriver);
        rig.Keeper.Clear();
        WorkingStore::Release();
        MNIDAQ::InstallBoard(nullptr);
        MGlobals::CounterBoardDevice = -1;
        Clock::Install(nullptr);
    }
    static void Save(const char* key, const QVariant& v) {
        MGlobals::SaveSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings\\FRAP"), QString::fromLatin1(key), v);
    }
    // Gates programmed so far: one per point. The board's journal keeps only its newest calls,
    // so the gates are counted as they come and the journal emptied behind them.
    int Gates() {
        for (const auto& call : board.Calls())
            if (call.Routine == QStringLiteral("GPCTR_Control") && call.Args.size() == 2 &&
                call.Args[0] == MNIDAQ::Counter0 && call.Args[1] == MNIDAQ::ActionProgram)
                ++gatesCounted;
        board.ClearCalls();
        return gatesCounted;
    }
    int gatesCounted = 0;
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
    // The rates come from the hub TDC card: the laser's sync on its meter, the sample's light (as
    // bleaching leaves it) on the stop meter and, all timed, on the hit meter. Its rate timer
    // runs at 1 s until the run sets it.
    void UseHubCard() {
        CardDriverRegistry::Register(DAQCardType::TDC, [this](ICardHost&) {
            auto card = std::make_unique<FrapHubCard>();
            card->Meter = [this](qint16 meter) {
                const double light = 20000.0 * sample.Factor(clock.MonotonicNs());
                switch (meter) {
                case TdcRateMeter::Sync: return 1.0e6;
                case TdcRateMeter::Stop:
                case TdcRateMeter::Hits: return light;
                default: return 0.0;
                }
            };
            hubCard = card.get();
            return card;
        });
        rig.UseCard(DAQCardType::TDC);
        rig.Objects.Answer.RateCounterCard = QStringLiteral("TDC");
        rateTimer.setInterval(1000);
        rig.Context.RatesValue.tmrBGRate = &rateTimer;
    }

    TestHome home;
    ScriptedPrompt prompt;
    FakeClock clock;
    ModeRig rig;
    SimCounterBoard board;
    Sim::SimBleaching sample{{.CwRatePerS = 4.0, .MobileFraction = 0.8, .RecoveryTauS = 1.0}};
    FrapMode mode{rig.Context, rig.Context, ModeTable::RowOf(19)};
    qint64 step = 1;
    QTimer pump;
    int spins = 0;
    std::function<void()> onYield;
    QStringList laserAt;
    QList<qint64> laserMs;
    QStringList results;
    FrapHubCard* hubCard = nullptr;
    QTimer rateTimer;
};

TEST_F(FrapRun, TheTreeHoldsTheFrapItemWithItsParameters) {
    EXPECT_EQ(mode.Number(), 19);
    EXPECT_EQ(rig.Tree.Text(rig.Tree.HandleByKey(QStringLiteral("ROOT"))), QStringLiteral("Microscope FRAP"));
    EXPECT_NE(rig.Tree.HandleByKey(QStringLiteral("PHOTOS")), 0);
    EXPECT_EQ(rig.Tree.Text(rig.Tree.HandleByKey(QStringLiteral("Micro"))), QStringLiteral("Select point of interest"));
    const qint32 h = rig.Tree.HandleByKey(QStringLiteral("Plot-1"));
    ASSERT_EQ(rig.Context.TreeStateValue.hCurrentItem, h);
    const auto item = Item();
    EXPECT_EQ(item->ItemType(), TreeItemType::FRAP);
    EXPECT_TRUE(item->CanAcquire());
    EXPECT_TRUE(item->CanExportText());
    EXPECT_FLOAT_EQ(item->FRAP_LaserOnPower, 100.0f);   // level 6, in per cent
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
    const QStringList recovery = rig.Context.Trace.filter(QStringLiteral("% recovered"));
    EXPECT_TRUE(recovery.size() > 50);
    // Written to a tenth: no figure ends in a bare point ("150.% recovered").
    for (const QString& line : recovery)
        EXPECT_TRUE(QRegularExpression(QStringLiteral("Acquiring data \\.\\.\\.\\d+\\.\\d% recovered")).match(line).hasMatch())
            << line.toStdString();
    EXPECT_EQ(rig.Graph.Plot(QStringLiteral("Active")).PointCount(), 101);
    // Ten seconds of points: the run slept in the message loop between its looks.
    EXPECT_EQ(spins, 0);
    // The peak panel gives the highest point at its time, as the curve's X axis does.
    qint32 peakRow = 1;
    for (qint32 j = 1; j <= 101; ++j)
        if (d(1, j) > d(1, peakRow)) peakRow = j;
    const QStringList peaks = rig.Context.Trace.filter(QStringLiteral("Info PEAK "));
    ASSERT_FALSE(peaks.isEmpty());
    EXPECT_EQ(peaks.last(), QStringLiteral("Info PEAK Peak: ") + Vb::CStr(d(0, peakRow)) + QStringLiteral(";") +
                                QString::number(qint32(d(1, peakRow))) + QStringLiteral("  "));
}

TEST_F(FrapRun, EachPointEndsAtItsTimeFromTheStartNotFromThePointBefore) {
    // The hub TDC card's meters are read in no time, so only the pacing decides.
    UseHubCard();
    step = 7;   // a coarse message loop: every wait overshoots by up to 6 ms
    qint64 start = -1;
    bool ticked = false;
    onYield = [&] {
        if (!ticked) {
            // The rate timer's first tick: the points start from here.
            ticked = rig.Context.RatesValue.fFRAPRateReady = true;
        } else if (start < 0) {
            start = clock.MonotonicMs() - step;
        }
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
    // The point stopped in its gate is not stored, nor are those never reached: kept as 0 they
    // would be drawn (and exported) as a fall to nothing.
    EXPECT_EQ(d.UBound(2), 1);
    EXPECT_TRUE(rig.Context.ScanStateValue.fStopFRAP);
    EXPECT_EQ(drawn, 1);
    EXPECT_EQ(rig.Graph.Plot(QStringLiteral("Active")).PointCount(), 1) << "the item's view at the end";
    EXPECT_EQ(laserAt.filter(QStringLiteral("SetEmissionMode(1)")).size(), 0);
    EXPECT_EQ(mode.LastOutcome().Final, qint32(d(1, 1)));
    // The one point measured, before the bleach, is the initial intensity.
    EXPECT_EQ(results.value(0), QStringLiteral(" ") + QString::number(qint32(d(1, 1))) + QStringLiteral(" counts"));
    EXPECT_EQ(results.value(1), QStringLiteral("n/a"));
    EXPECT_EQ(results.value(3), QStringLiteral("n/a"));
    EXPECT_EQ(results.value(4), QStringLiteral("n/a"));
}

// Stopped before the bleach (points 11 to 20): the counts dip and climb again, but nothing
// was bleached, so the results window has no intensity after a bleach and no half time to give.
TEST_F(FrapRun, StoppedBeforeTheBleachShowsNoIntensityAfterItNorAHalfTime) {
    const float perSecond[] = {1000, 500, 800, 900, 950, 950};
    board.SetRateSource([&](quint32 input) {
        const int point = std::clamp(Gates(), 1, 6);
        return input == MNIDAQ::ChannelInput(2) ? double(perSecond[point - 1]) : 0.0;
    });
    onYield = [&] {
        if (Gates() == 6) mode.Stop();
    };
    ExpectResults();
    mode.StartFRAP();
    const VbTable<float> d = Item()->FRAPData();
    ASSERT_EQ(d(1, 5), 95.0f);
    ASSERT_EQ(d.UBound(2), 5);
    EXPECT_EQ(mode.LastOutcome().HalfRow, 3);
    ASSERT_EQ(results.size(), 5);
    EXPECT_EQ(mode.LastOutcome().Minimum, 50);
    EXPECT_FALSE(mode.LastOutcome().Bleached);
    // What was measured before the bleach: its last point is the initial intensity; with no
    // bleach there is no recovered fraction.
    EXPECT_EQ(results[0], QStringLiteral(" 95 counts"));
    EXPECT_EQ(results[1], QStringLiteral("n/a"));
    EXPECT_EQ(results[3], QStringLiteral("n/a"));
    EXPECT_EQ(results[4], QStringLiteral("n/a"));
}

// A range of a few points bleaches from the first one: no point measured the sample before the
// bleach, so there is no initial intensity (not one of 0 counts) and no recovered fraction.
TEST_F(FrapRun, ABleachFromTheFirstPointHasNoInitialIntensity) {
    Save("AcquisitionTime", "0.4");
    ExpectResults();
    mode.StartFRAP();
    ASSERT_EQ(FrapMode::PlanOf(FrapMode::GetFRAPSettingsFromReg()).B, 1);
    ASSERT_TRUE(Item()->DataValid());
    ASSERT_EQ(results.size(), 5);
    EXPECT_FALSE(mode.LastOutcome().InitialMeasured);
    EXPECT_EQ(results[0], QStringLiteral("n/a"));
    EXPECT_EQ(results[4], QStringLiteral("n/a"));
}

TEST_F(FrapRun, StopDuringTheBleachTurnsTheContinuousEmissionOff) {
    onYield = [&] {
        if (Gates() == 15) mode.Stop();
    };
    ExpectResults();
    mode.StartFRAP();
    EXPECT_EQ(laserAt.filter(QStringLiteral("SetEmissionMode(1)")).size(), 1);
    EXPECT_EQ(laserAt.filter(QStringLiteral("SetEmissionMode(")).last(), QStringLiteral("SetEmissionMode(0)@15"));
    // The bleach began: the lowest count since it is the intensity after it.
    EXPECT_TRUE(mode.LastOutcome().Bleached);
    EXPECT_EQ(results.value(1), QStringLiteral(" ") + QString::number(mode.LastOutcome().Minimum) + QStringLiteral(" counts"));
}

// A card whose first reading never comes measures nothing: the item keeps the curve it had, and
// no results window reads zeros as a measurement.
TEST_F(FrapRun, TheHubTdcCardsFirstReadingIsAwaitedAndItsSilenceEndsTheRun) {
    ExpectResults();
    mode.StartFRAP();   // a first curve on the counter board
    const VbTable<float> before = Item()->FRAPData();
    const double startedBefore = Item()->StartDate();
    results.clear();
    UseHubCard();
    Save("DwellTime", "1");
    Save("MonitoringRepRate", 9);
    const qint64 start = clock.MonotonicMs();
    prompt.QueueMsgBox(Ui::OK);
    ExpectResults();
    mode.StartFRAP();
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_TRUE(Boxes()[0].startsWith(QStringLiteral("The hub's TDC card gave no count rate in time.")));
    // The wait was bounded: three periods of 1050 ms and the grace.
    EXPECT_LE(clock.MonotonicMs() - start, 3 * 1050 + FrapMode::GraceMs + 2);
    EXPECT_EQ(rateTimer.interval(), 1000);
    EXPECT_FALSE(rateTimer.isActive());
    EXPECT_TRUE(results.isEmpty()) << "a results window for a run that measured nothing";
    EXPECT_TRUE(Item()->DataValid());
    EXPECT_EQ(Item()->FRAPData(), before);
    EXPECT_EQ(Item()->FRAP_MonitoringRepRate, 5) << "the kept curve's parameters";
    EXPECT_EQ(Item()->StartDate(), startedBefore);
    EXPECT_EQ(rig.Tree.Image(rig.Context.TreeStateValue.hCurrentItem), QStringLiteral("TICK"));
    EXPECT_TRUE(rig.Context.Trace.contains(QStringLiteral("Status Ready inset HIGREENLED")));
}

TEST_F(FrapRun, WithTheHubTdcCardThePointsFollowTheTimersTicks) {
    UseHubCard();
    Save("DwellTime", "1");
    int interval = 0;
    onYield = [&] {
        interval = rateTimer.interval();
        rig.Context.RatesValue.fFRAPRateReady = true;
    };
    ExpectResults();
    mode.StartFRAP();
    EXPECT_EQ(interval, 1050);
    EXPECT_EQ(Item()->FRAPData().UBound(2), 11);
    EXPECT_EQ(rateTimer.interval(), 1000);
    EXPECT_TRUE(Boxes().isEmpty());
}

// On the hub TDC card a point is the stop meter's rate (the detector's photons, not the
// laser's sync) times the dwell, read when the point's time is up: the point where the bleach
// starts already shows it, as on the counter board, and the curve recovers after it.
TEST_F(FrapRun, WithTheHubTdcCardEachPointIsTheStopMetersRateAtItsEnd) {
    UseHubCard();
    onYield = [&] { rig.Context.RatesValue.fFRAPRateReady = true; };
    ExpectResults();
    mode.StartFRAP();
    ASSERT_TRUE(Boxes().isEmpty());
    const VbTable<float> d = Item()->FRAPData();
    ASSERT_EQ(d.UBound(2), 101);
    EXPECT_NEAR(d(1, 1), 2000.0f, 2.0f) << "20000 photons a second for 0.1 s";
    EXPECT_NEAR(d(1, 10), 2000.0f, 2.0f);
    EXPECT_LT(d(1, 11), 0.8f * d(1, 10)) << "the first point of the bleach";
    EXPECT_LT(d(1, 20), 1000.0f);
    EXPECT_GT(d(1, 60), d(1, 25));
    EXPECT_LT(d(1, 101), d(1, 10));
    EXPECT_TRUE(Item()->DataValid());
    EXPECT_EQ(results.size(), 5);
    EXPECT_EQ(rateTimer.interval(), 1000);
}

// The hub TDC card's stop meter as the card keeps it: it shows the rate it counted since it last
// showed a new one, once that is a tenth of a second or more, and the sample's light reaches it
// only through the QV's open shutter. Reading it between periods shows the last whole one.
class ShutteredMeter {
public:
    double Read(qint64 nowNs) {
        const qint64 from = std::max(m_countedToNs, m_openedNs.value_or(nowNs));
        m_photons += kLight * static_cast<double>(std::max<qint64>(0, nowNs - from)) / 1e9;
        m_seconds += static_cast<double>(nowNs - m_countedToNs) / 1e9;
        m_countedToNs = nowNs;
        if (m_seconds >= 0.1 - 1e-9) {
            m_shown = m_photons / m_seconds;
            m_photons = m_seconds = 0.0;
        }
        return m_shown;
    }
    void Open(qint64 nowNs) {
        if (!m_openedNs) m_openedNs = nowNs;
    }
    static constexpr double kLight = 20000.0;

private:
    std::optional<qint64> m_openedNs;
    qint64 m_countedToNs = 0;
    double m_photons = 0.0, m_seconds = 0.0, m_shown = 0.0;
};

// The QV takes its time to go to steady state (a mirror moves) before its shutter opens; the
// card's first reading is then awaited. The first point reads a period that began with the
// shutter open, not one mostly before it.
TEST_F(FrapRun, WithTheHubTdcCardTheFirstPointCountsWithTheShutterOpen) {
    UseHubCard();
    ASSERT_NE(hubCard, nullptr);
    ShutteredMeter meter;
    hubCard->Meter = [&](qint16 m) { return m == TdcRateMeter::Stop ? meter.Read(clock.MonotonicNs()) : 1.0e6; };
    FakeQV qv;
    qv.OnCommand = [&](const QString& entry) {
        if (entry == QStringLiteral("GoSteadyState")) clock.AdvanceMs(90);
        if (entry == QStringLiteral("SetShutter(2)")) meter.Open(clock.MonotonicNs());
    };
    rig.Objects.Answer.QV = &qv;
    // The window's rate timer, paced by the run's clock: each tick reads the meters and says a
    // rate is ready.
    std::optional<qint64> lastTickMs;
    onYield = [&] {
        if (!rateTimer.isActive()) return lastTickMs.reset();
        const qint64 now = clock.MonotonicMs();
        if (!lastTickMs) lastTickMs = now;
        if (now - *lastTickMs < rateTimer.interval()) return;
        lastTickMs = now;
        hubCard->GetRatemeter(TdcRateMeter::Stop);
        rig.Context.RatesValue.fFRAPRateReady = true;
    };
    ExpectResults();
    mode.StartFRAP();
    ASSERT_TRUE(Boxes().isEmpty());
    ASSERT_TRUE(qv.Calls.Has(QStringLiteral("SetShutter(2)")));
    const VbTable<float> d = Item()->FRAPData();
    for (qint32 j = 1; j <= 5; ++j) EXPECT_NEAR(d(1, j), 2000.0f, 30.0f) << "point " << j;
}

// With nothing to count on (no counter board, no hub TDC card with its server) every point
// would be 0: the run does not start, and the laser and the item are left alone.
TEST_F(FrapRun, WithNothingToCountOnTheRunDoesNotStart) {
    struct Case {
        const char* name;
        QString source;
        bool card, connected;
    };
    for (const Case& c : {Case{"no source", QString(), false, false}, Case{"no card", QStringLiteral("TDC"), false, false},
                          Case{"card without its server", QStringLiteral("TDC"), true, false}}) {
        SCOPED_TRACE(c.name);
        if (c.card) {
            UseHubCard();
            hubCard->Connected = c.connected;
        }
        rig.Objects.Answer.RateCounterCard = c.source;
        laserAt.clear();
        prompt.QueueMsgBox(Ui::OK);
        mode.StartFRAP();
        ASSERT_EQ(Boxes().size(), 1);
        EXPECT_TRUE(Boxes().last().startsWith(QStringLiteral("The FRAP measurement counts the detector on the counter board or on the hub's TDC card")));
        EXPECT_TRUE(laserAt.isEmpty());
        EXPECT_FALSE(Item()->DataValid());
        EXPECT_FALSE(MGlobals::fSystemBusy);
        prompt.Clear();
    }
}

// A kept bleach power level the laser does not have is not sent as its first level: the run
// does not start, says why, and leaves the laser as it was.
TEST_F(FrapRun, AKeptPowerLevelTheLaserLacksIsRefusedNotSentAsTheFirst) {
    for (const int kept : {7, 9, -1}) {
        SCOPED_TRACE(kept);
        prompt.Clear();
        laserAt.clear();
        Save("LaserOnPower", kept);
        prompt.QueueMsgBox(Ui::OK);
        mode.StartFRAP();
        ASSERT_EQ(Boxes().size(), 1);
        EXPECT_TRUE(Boxes()[0].startsWith(QStringLiteral("The bleach power level kept in the FRAP parameters (%1) is not one of "
                                                         "the laser's power levels.").arg(kept)))
            << Boxes()[0].toStdString();
        EXPECT_TRUE(laserAt.isEmpty()) << laserAt.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(Gates(), 0);
        EXPECT_FALSE(Item()->DataValid());
        EXPECT_FALSE(MGlobals::fSystemBusy);
    }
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
    IGraphCursor& cursor = rig.Graph.Cursor(QStringLiteral("Active"));
    cursor.SetX(0.1);
    mode.StartFRAP();
    // After the run the cursor panel says where the cursor stands on the curve shown (it kept
    // the window's first "Cursor: 1;0").
    const QStringList cursorPanel = rig.Context.Trace.filter(QStringLiteral("Info CURSOR "));
    ASSERT_FALSE(cursorPanel.isEmpty());
    EXPECT_EQ(cursorPanel.last(), QStringLiteral("Info CURSOR Cursor: 0.1;") + Vb::Format(cursor.Y(), QStringLiteral("0")) +
                                      QStringLiteral("  "));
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
    const QByteArray file = MTextExport::FileBytes(MTextExport::SpectrumTextLines(*item, ScanTextFormat::Frap));
    const ScanTextReader::SpectrumImport read = ScanTextReader::ReadSpectrumText(file, ScanTextFormat::Frap, 1000);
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

// The power chosen in the parameters window bleaches the sample and is the power the text file
// gives: the window keeps the laser's level index, the file the per cent it stands for.
TEST_F(FrapRun, TheTextFileGivesTheBleachPowerChosen) {
    const struct {
        const char* chosen;
        const char* command;
    } cases[] = {{"100%", "SetCWPowerLevelIndex(6)"}, {"25%", "SetCWPowerLevelIndex(3)"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        laserAt.clear();
        {
            FFRAPParams params(rig.Objects.Laser);
            params.optLaserMode[0]->setChecked(true);
            params.cboLaserPower->setCurrentText(QString::fromLatin1(c.chosen));
            ASSERT_EQ(params.cboLaserPower->currentText(), QString::fromLatin1(c.chosen));
            ASSERT_TRUE(params.Apply());
        }
        Save("AcquisitionTime", 2);
        ExpectResults();
        mode.StartFRAP();
        EXPECT_EQ(laserAt.filter(QString::fromLatin1(c.command)).size(), 1) << laserAt.join(QLatin1Char(' ')).toStdString();
        const QStringList lines = MTextExport::SpectrumTextLines(*Item(), ScanTextFormat::Frap);
        EXPECT_TRUE(lines.contains(QStringLiteral("Laser power level: ") + QString::fromLatin1(c.chosen)))
            << lines.join(QLatin1Char('|')).toStdString();
    }
}

} // namespace
