// The row-scan mapping run: the card's per-decay results into the maps (the first decay
// dropped, the row ends filled, nothing read past what arrived), and the whole run of a small
// grid through the simulated microscope and the simulated hub TDC card's triggered
// acquisition into a scan file that the program and python3-olefile read back; Stop during
// the rows; the conversion's error, Stop and time-out.
#include "ModeRig.h"
#include "AppError.h"
#include "DiskFullFrom.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "Clock.h"
#include "FakeInstrumentObjects.h"
#include "FakeModeContext.h"
#include "MGlobalsSettings.h"
#include "FMicroScanWizard.h"
#include "FakeGraph.h"
#include "MGlobals.h"
#include "MeasurementTree.h"
#include "MicroscopeMappingMode.h"
#include "ModeTable.h"
#include "RunGuard.h"
#include "MicroScanDocument.h"
#include "RowScanMapping.h"
#include "ScriptedPrompt.h"
#include "SimMicroscopeSample.h"
#include "SimOculith.h"
#include "SimTdcServer.h"
#include "Storage.h"
#include "TestHome.h"
#include "TestLog.h"
#include "AppPaths.h"
#include "FFastMappingProgress.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include "TestMain.h"
#include "VersionInfo.h"
#include <QProcess>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>
#include <sys/mount.h>
#include <unistd.h>
#include <gtest/gtest.h>

namespace {

using Card = RowScanMapping::CardResults;

// A grid of `cols` x `rows` with photo positions 10 px apart.
RowScanMapping::Grid RowScanTestGrid(qint32 cols, qint32 rows) {
    RowScanMapping::Grid g;
    g.Intervals = cols - 1;
    g.Rows = rows;
    g.Positions = cols * rows;
    for (qint32 k = 0; k < g.Positions; ++k) {
        g.X.push_back(static_cast<qint16>(100 + 10 * (k % cols)));
        g.Y.push_back(static_cast<qint16>(200 + 10 * (k / cols)));
        g.Z.push_back(0);
    }
    return g;
}

// Decay k: real time 0.5 s (2 s for the decays of the row ends of a 3-column grid, 3 and 6,
// when they span the stage's turn), counts 1000 + 100 k, lifetime 100 + k channels, peak 50 + k.
Card RowScanTestCard(qint32 acquired, size_t listLength, bool rowEndsSpanTheTurn = true) {
    Card c;
    c.Acquired = acquired;
    for (size_t k = 0; k < listLength; ++k) {
        c.RealTimes.push_back(rowEndsSpanTheTurn && k > 0 && k % 3 == 0 ? 2.0f : 0.5f);
        c.Counts.push_back(1000.0f + 100.0f * k);
        c.Lifetimes.push_back(100.0 + k);
        c.Peaks.push_back(50.0f + k);
    }
    return c;
}

TEST(RowScanResults, TheFirstDecayIsDroppedAndEachRowEndTakes95PercentOfItsNeighbour) {
    const RowScanMapping::Grid g = RowScanTestGrid(3, 2);
    const RowScanMapping::PointResults r = RowScanMapping::ResultsOf(g, RowScanTestCard(8, 8), 0.01);
    ASSERT_EQ(r.Maps.Intensity.Count(), 6);
    // Point 0 is decay 1.
    EXPECT_FLOAT_EQ(r.Maps.Intensity(0), 1100.0f);
    EXPECT_FLOAT_EQ(r.Maps.IntensityDivTime(0), 2200.0f);
    EXPECT_FLOAT_EQ(r.Maps.Lifetime(0), 1.01f);
    EXPECT_FLOAT_EQ(r.Maps.Peak(0), 51.0f);
    EXPECT_FLOAT_EQ(r.Maps.Rsquare(0), 0.0f);
    EXPECT_EQ(r.Maps.X(1), 110);
    EXPECT_EQ(r.Maps.Y(3), 210);
    // Points 2 and 5 end their rows: whole parts of 95 % of points 1 and 4; the lifetime 99 %.
    EXPECT_FLOAT_EQ(r.Maps.Intensity(2), std::floor(0.95f * 1200.0f));
    EXPECT_FLOAT_EQ(r.Maps.Peak(2), std::floor(0.95 * 52.0));
    EXPECT_FLOAT_EQ(r.Maps.IntensityDivTime(2), std::floor(0.95 * 2400.0));
    EXPECT_NEAR(r.Maps.Lifetime(2), 0.99 * 1.02, 1e-6);
    EXPECT_FLOAT_EQ(r.Maps.Intensity(5), std::floor(0.95f * 1500.0f));
    EXPECT_FLOAT_EQ(r.Maps.Intensity(3), 1400.0f);   // a row's first point is its own
    EXPECT_EQ(r.FilledPoints, (std::vector<qint32>{2, 5}));
    EXPECT_EQ(r.DecaysInFile, 6);
    EXPECT_EQ(r.RealTimes.size(), 6u);
    EXPECT_FLOAT_EQ(r.RealTimes[2], 0.5f);   // the neighbour's time
}

// A row end measured over its own step (as long as its neighbour, or not half as long again)
// keeps its own decay: only a decay that spans the stage's turn is replaced.
TEST(RowScanResults, ARowEndMeasuredOverItsOwnStepKeepsItsOwnDecay) {
    const RowScanMapping::Grid g = RowScanTestGrid(3, 2);
    Card card = RowScanTestCard(8, 8, false);
    card.RealTimes[6] = 0.74f;   // point 5: under 1.5 times its neighbour's 0.5 s
    const RowScanMapping::PointResults r = RowScanMapping::ResultsOf(g, card, 0.01);
    EXPECT_TRUE(r.FilledPoints.empty());
    EXPECT_FLOAT_EQ(r.Maps.Intensity(2), 1300.0f);
    EXPECT_FLOAT_EQ(r.Maps.Lifetime(2), 1.03f);
    EXPECT_FLOAT_EQ(r.Maps.Peak(5), 56.0f);
    EXPECT_FLOAT_EQ(r.Maps.IntensityDivTime(5), 1600.0f / 0.74f);
    EXPECT_FLOAT_EQ(r.RealTimes[5], 0.74f);
}

TEST(RowScanResults, OnlyWhatArrivedIsReadAndAPointWithoutADecayIsNeitherFilledNorInvented) {
    const RowScanMapping::Grid g = RowScanTestGrid(3, 2);
    struct Case {
        const char* Name;
        qint32 Acquired;
        size_t Lists;
        qint32 PointsWithData;
    };
    // Stopped after three decays; a card that claims more than its lists hold; one that claims
    // far more than the grid has.
    for (const Case c : {Case{"stopped", 3, 3, 2}, Case{"short lists", 8, 4, 3}, Case{"too many", 500, 500, 6}}) {
        SCOPED_TRACE(c.Name);
        const RowScanMapping::PointResults r = RowScanMapping::ResultsOf(g, RowScanTestCard(c.Acquired, c.Lists), 0.01);
        ASSERT_EQ(r.Maps.Intensity.Count(), 6);
        for (qint32 k = 0; k < 6; ++k) {
            const bool rowEnd = k == 2 || k == 5;
            const bool own = k < c.PointsWithData;
            if (own && !rowEnd) {
                EXPECT_FLOAT_EQ(r.Maps.Intensity(k), 1000.0f + 100.0f * (k + 1)) << k;
            }
            if (!own) {
                EXPECT_FLOAT_EQ(r.Maps.Intensity(k), 0.0f) << k;
                EXPECT_FLOAT_EQ(r.Maps.Peak(k), 0.0f) << k;
                EXPECT_FLOAT_EQ(r.RealTimes[static_cast<size_t>(k)], 0.0f) << k;
            }
        }
        for (qint32 k : r.FilledPoints) EXPECT_LT(k, c.PointsWithData);
        EXPECT_EQ(r.DecaysInFile, c.PointsWithData);
    }
}

TEST(RowScanResults, SweepSpeedsFollowTheDwellAndAreCapped) {
    const RowScanMapping::Sweep still = RowScanMapping::SweepOf(-20.0, 1.0, 0.0f);
    EXPECT_DOUBLE_EQ(still.VX, 5.0);
    EXPECT_DOUBLE_EQ(still.VY, 5.0);
    const RowScanMapping::Sweep dwell = RowScanMapping::SweepOf(-20.0, 1.0, 0.5f);
    EXPECT_DOUBLE_EQ(dwell.VX, 40.0);
    EXPECT_DOUBLE_EQ(dwell.VY, 2.0);
    EXPECT_DOUBLE_EQ(RowScanMapping::SweepOf(200.0, 0.0, 0.5f).VX, 100.0);
}

// A card whose conversion never ends.
class RowScanStuckTdc : public SimTdcServer {
public:
    using SimTdcServer::SimTdcServer;
    qint32 ReadConversionProgress() override { return 42; }
};

class RowScanRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        Clock::Install(&clock);
        SimOculith::Surroundings around;
        around.Setting = [](const QString& section, const QString& key, const QString& def) {
            return MGlobals::GetSetting(VersionInfo::Title(), section, key, def);
        };
        library = std::make_unique<SimOculith>(around);
        library->Script.GridColumns = 6;
        library->Script.GridRows = 4;
        instruments.Answer.MicroscopeLibrary = library.get();
        tdc = std::make_unique<SimTdcServer>(5);
        tdc->SetTriggerFeed(Feed());
        MicroScanDocument::Surroundings ds;
        ds.Library = [this]() -> Oculith* { return library.get(); };
        ds.CurrentRow = [] { return &ModeTable::RowOf(MGlobals::EMode::MicroTCSPCScan); };
        context.MicroScanValue = std::make_unique<MicroScanDocument>(context, ds);
    }
    void TearDown() override {
        run.reset();
        context.MicroScanValue.reset();
        keeper.Clear();
        Clock::Install(nullptr);
    }
    QString Path() const { return folder.isEmpty() ? home.Path() + QStringLiteral("/rows.evq") : folder + QStringLiteral("/rows.evq"); }
    // The stage's pulses; with countTheTurn the card is not gated by the stage's travel, so a
    // row's last decay runs on over the turn to the next row.
    SimTriggeredAcquisition::TriggerFeed Feed() {
        return [this] {
            std::vector<Sim::SimStageTrigger> pulses = library->TakeTriggers();
            if (countTheTurn)
                for (Sim::SimStageTrigger& t : pulses) t.TravelEndNs = 0;
            return pulses;
        };
    }
    MicroScanDocument& Doc() { return *context.MicroScanValue; }
    bool& Stop() { return context.ScanStateValue.fStopMicroscopeScan; }
    void MakeRun(ITdcServer* server) {
        RowScanMapping::Surroundings s;
        s.Yield = [this] {
            ++yields;
            clock.AdvanceMs(50);
            if (stopAfterYields > 0 && yields >= stopAfterYields) Stop() = true;
        };
        s.Tdc = [server] { return server; };
        s.UpdateTCalValue = [] { return 0.01f; };
        run = std::make_unique<RowScanMapping>(context, context, ModeTable::RowOf(MGlobals::EMode::MicroTCSPCScan), s);
        run->Frame().Params.FileName = Path();
        run->Frame().Params.RTPresetDecay = 0.2f;
        context.McsValues.fStopFastMCSMapping = false;
        Stop() = false;
        Doc().File.MicroScan_CreateFile(Path(), MicroScan::Creation{});
        ASSERT_TRUE(Doc().File.IsOpen());
    }
    // The run's steps up to the rows: the grid and the triggered set-up, both boxes answered.
    bool ReachTheRows() {
        prompt.QueueMsgBox(Ui::OK);   // "Acquire Decay"
        prompt.QueueMsgBox(Ui::OK);   // "START"
        return run->SelectGrid() == RowScanMapping::Outcome::Done &&
               run->TriggeredSetUp() == RowScanMapping::Outcome::Done;
    }
    // The run's steps from the grid to the conversion.
    RowScanMapping::ConversionEnd RunAll() {
        EXPECT_TRUE(ReachTheRows());
        run->Rows();
        run->Results();
        return run->Conversion();
    }

    TestHome home;
    QString folder;   // where the scan goes, when not in the home
    FakeClock clock;
    Ui::ScriptedPrompt prompt;
    ModeRig rig;
    MeasurementTree& tree = rig.Tree;
    CTreeItemStorageIUnknown& keeper = rig.Keeper;
    FakeModeContext& context = rig.Context;
    FakeInstrumentObjects& instruments = rig.Objects;
    std::unique_ptr<SimOculith> library;
    std::unique_ptr<SimTdcServer> tdc;
    std::unique_ptr<RowScanMapping> run;
    int yields = 0, stopAfterYields = 0;
    bool countTheTurn = false;
};

TEST_F(RowScanRunTest, ASmallGridThroughTheTriggeredCardBecomesAFileOfItsDecaysWithTheSlidesLifetimes) {
    MakeRun(tdc.get());
    ASSERT_EQ(RunAll(), RowScanMapping::ConversionEnd::Done);
    const RowScanMapping::Grid& g = run->TheGrid();
    ASSERT_EQ(g.Positions, 24);
    EXPECT_EQ(g.Intervals, 5);
    EXPECT_EQ(g.Rows, 4);
    // positions + 2 decays asked for, and every one of them closed.
    // The card's decays belong to the new file under its temporary name.
    EXPECT_TRUE(tdc->Calls().contains(QStringLiteral("SetTriggeredScan(26,%1.data)").arg(Path())));
    EXPECT_EQ(tdc->ReadNumberAcquired(), 26);
    EXPECT_TRUE(tdc->Calls().contains(QStringLiteral("SetAcquisitionMode(4)")));
    EXPECT_TRUE(tdc->Calls().contains(QStringLiteral("EndTriggered")));
    // The card counts each row's last point over its own step (the stage's turn is not
    // counted), so nothing is filled: the maps show the slide under every point, the grid's
    // right-hand column too.
    EXPECT_TRUE(run->ThePoints().FilledPoints.empty());
    // One step's time at every point: 32 um at the capped 100 um/s.
    for (qint32 k = 0; k < g.Positions; ++k)
        EXPECT_NEAR(run->ThePoints().RealTimes[static_cast<size_t>(k)], 0.32f, 0.01f) << k;
    const Sim::SimMicroscopeSample& slide = Sim::SimMicroscopeSample::Default();
    int inRegions = 0;
    for (qint32 k = 0; k < g.Positions; ++k) {
        const double x = library->StageXOf(g.X[static_cast<size_t>(k)], context.MicroscopeValue.xAnchor);
        const double y = library->StageYOf(g.Y[static_cast<size_t>(k)], context.MicroscopeValue.yAnchor);
        const Sim::SimMicroscopeRegion* r = slide.RegionAt(x, y);
        const double expected = r ? r->LifetimeNs : 4.0;
        EXPECT_NEAR(Doc().Map.Lifetime(k), expected, 0.15 * expected) << k << " at " << x << "," << y;
        if (r) ++inRegions;
    }
    EXPECT_GE(inRegions, 6);

    // The program reads the file back: one decay per point, none filled.
    Doc().File.sMicroScanFilename = Path();
    ASSERT_TRUE(Doc().File.MicroScan_OpenFile(MicroScan::Kind::Tcspc));
    const MicroScan::Loaded loaded = Doc().File.ReadBack(MicroScan::Kind::Tcspc);
    EXPECT_EQ(loaded.Points, 24);
    EXPECT_TRUE(loaded.FilledPoints.empty());
    for (qint32 n = 1; n <= 24; ++n) EXPECT_EQ(Doc().File.MicroScan_ReadData(n, false).Count(), SimTdcServer::Channels) << n;
    EXPECT_FLOAT_EQ(loaded.Map.Lifetime(0), Doc().Map.Lifetime(0));
    EXPECT_FLOAT_EQ(loaded.Map.Lifetime(5), Doc().Map.Lifetime(5));
    Doc().File.MicroScan_CloseFile();

    // And python3-olefile reads the same file.
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral("-c"),
              QStringLiteral("import sys, olefile, struct\n"
                             "o = olefile.OleFileIO(sys.argv[1])\n"
                             "n = sum(1 for e in o.listdir(storages=False) if e[0] == 'Decays' and e[-1] == 'Data')\n"
                             "d = o.openstream('Decays/1/Data').read()\n"
                             "print(n, len(d), o.exists('DecayInfo/FilledPoints'))\n"),
              Path()});
    const bool ran = py.waitForFinished(TestMain::kOutsideProgramMs) && py.exitCode() == 0;
    KV_REQUIRE_TOOL(ran, "python3-olefile");
    EXPECT_EQ(QString::fromUtf8(py.readAllStandardOutput()).trimmed(), QStringLiteral("24 %1 False").arg(8 + 4 * SimTdcServer::Channels));
}

// A card that counts on over the stage's turn: each row's last decay runs into the next row,
// so it is filled from its neighbour in the maps and in the file, and listed.
TEST_F(RowScanRunTest, ARowEndThatSpansTheTurnIsFilledFromItsNeighbourInTheMapsAndTheFile) {
    countTheTurn = true;
    tdc->SetTriggerFeed(Feed());
    MakeRun(tdc.get());
    ASSERT_EQ(RunAll(), RowScanMapping::ConversionEnd::Done);
    // The last row's end has no turn after it: it is kept.
    EXPECT_EQ(run->ThePoints().FilledPoints, (std::vector<qint32>{5, 11, 17}));
    EXPECT_FLOAT_EQ(Doc().Map.Intensity(5), std::floor(0.95f * Doc().Map.Intensity(4)));
    Doc().File.sMicroScanFilename = Path();
    ASSERT_TRUE(Doc().File.MicroScan_OpenFile(MicroScan::Kind::Tcspc));
    EXPECT_EQ(Doc().File.ReadBack(MicroScan::Kind::Tcspc).FilledPoints, (std::vector<qint32>{6, 12, 18}));
    // The filled decay is the whole part of 95 % of its neighbour, channel by channel.
    const VbArray<float> five = Doc().File.MicroScan_ReadData(5, false), six = Doc().File.MicroScan_ReadData(6, false);
    ASSERT_EQ(six.Count(), five.Count());
    for (qint32 i = 2; i < five.UBound(); ++i) EXPECT_EQ(six(i), std::floor(0.95f * five(i))) << i;
    Doc().File.MicroScan_CloseFile();
}

TEST_F(RowScanRunTest, StopDuringTheRowsKeepsWhatWasAcquired) {
    MakeRun(tdc.get());
    ASSERT_TRUE(ReachTheRows());
    stopAfterYields = yields + 1;   // Stop once the first row is done
    EXPECT_TRUE(run->Rows());
    EXPECT_TRUE(context.McsValues.fStopFastMCSMapping);
    EXPECT_TRUE(tdc->Calls().contains(QStringLiteral("AbortTriggered")));
    EXPECT_EQ(library->Calls.filter(QStringLiteral("SweepRow")).size(), 1);
    run->Results();
    stopAfterYields = 0;
    ASSERT_EQ(run->Conversion(), RowScanMapping::ConversionEnd::Done);
    // Row 1 gave its decay before the first point and its first five points; its end had no
    // decay of its own, so it is neither filled nor invented.
    EXPECT_EQ(run->ThePoints().DecaysInFile, 5);
    EXPECT_TRUE(run->ThePoints().FilledPoints.empty());
    for (qint32 k = 0; k < 5; ++k) EXPECT_GT(Doc().Map.Intensity(k), 0.0f) << k;
    for (qint32 k = 5; k < 24; ++k) EXPECT_FLOAT_EQ(Doc().Map.Intensity(k), 0.0f) << k;
    Doc().File.sMicroScanFilename = Path();
    ASSERT_TRUE(Doc().File.MicroScan_OpenFile(MicroScan::Kind::Tcspc));
    EXPECT_EQ(Doc().File.ReadBack(MicroScan::Kind::Tcspc).Points, 5);
    EXPECT_EQ(Doc().File.MicroScan_ReadData(5, false).Count(), SimTdcServer::Channels);
    EXPECT_EQ(Doc().File.MicroScan_ReadData(6, false).Count(), 0);
    Doc().File.MicroScan_CloseFile();
}

TEST_F(RowScanRunTest, TheFastMcsCardsStopEndsTheRowsAsWell) {
    // In mode 18 Stop sets the mapping's own flag at once: the rows end, the stage's sweep ends
    // and the card's triggered acquisition is aborted.
    MakeRun(tdc.get());
    ASSERT_TRUE(ReachTheRows());
    context.McsValues.fStopFastMCSMapping = true;
    EXPECT_TRUE(run->Rows());
    EXPECT_TRUE(tdc->Calls().contains(QStringLiteral("AbortTriggered")));
    EXPECT_TRUE(library->Calls.filter(QStringLiteral("SweepRow")).isEmpty());
    EXPECT_EQ(library->Calls.filter(QStringLiteral("EndMove")).size(), 1);
}

TEST_F(RowScanRunTest, TheConversionWaitReportsACardErrorAndEndsOnStopOrAfterItsTime) {
    {
        countTheTurn = true;   // so that there are row ends to fill
        MakeRun(tdc.get());
        tdc->FailNext(QStringLiteral("ReadConversionProgress"));
        ASSERT_EQ(RunAll(), RowScanMapping::ConversionEnd::Failed);
        // It failed before it wrote a decay: the end's box will say why nothing was saved, and
        // nothing took the chosen path.
        EXPECT_TRUE(run->Frame().NothingSavedWhy.startsWith(QStringLiteral("The conversion of the acquired decays into ")));
        EXPECT_TRUE(run->Frame().NothingSavedWhy.contains(QStringLiteral("failed (")));
        EXPECT_EQ(run->ThePoints().FilledPoints.size(), 3u);
        EXPECT_EQ(run->ThePoints().DecaysInFile, 0);
        EXPECT_FALSE(QFileInfo::exists(Path()));
        // Nothing was filled in the file: the fill waits for a complete conversion.
        EXPECT_TRUE(Doc().File.FilledPoints().empty());
        Doc().File.MicroScan_DiscardFile();
    }
    {
        RowScanStuckTdc stuck(6);
        stuck.SetTriggerFeed(Feed());
        MakeRun(&stuck);
        const int before = yields;
        prompt.QueueMsgBox(Ui::OK);
        ASSERT_EQ(RunAll(), RowScanMapping::ConversionEnd::TimedOut);
        // 50 ms a pass: the wait gave up after its 120 s and 5 ms a point, not before.
        EXPECT_GE(yields - before, (120000 + 5 * 24) / 50);
        EXPECT_LT(yields - before, (120000 + 5 * 24) / 50 + 20);
    }
    {
        RowScanStuckTdc stuck(7);
        stuck.SetTriggerFeed(Feed());
        MakeRun(&stuck);
        stopAfterYields = 1000000;
        ASSERT_TRUE(ReachTheRows());
        run->Rows();
        run->Results();
        stopAfterYields = yields + 3;
        EXPECT_EQ(run->Conversion(), RowScanMapping::ConversionEnd::Stopped);
    }
}

// The file claims the decays the conversion wrote, however the conversion ended; the rows
// count their points (the pulse one step before the first point is not one of row 1's).
TEST_F(RowScanRunTest, TheFileClaimsTheDecaysTheConversionWrote) {
    enum class How { Complete, CardError, StoppedPartWay };
    struct Case {
        const char* Name;
        How Way;
        RowScanMapping::ConversionEnd End;
        qint32 Written;
    };
    // 24 decays over 0.5 s of the clock, 50 ms a pass: Stop at the third pass finds 4 written.
    for (const Case c : {Case{"complete", How::Complete, RowScanMapping::ConversionEnd::Done, 24},
                         Case{"card error", How::CardError, RowScanMapping::ConversionEnd::Failed, 0},
                         Case{"stopped", How::StoppedPartWay, RowScanMapping::ConversionEnd::Stopped, 4}}) {
        SCOPED_TRACE(c.Name);
        QFile::remove(Path());   // the earlier case's scan
        SimTdcServer card(9);
        card.SetTriggerFeed(Feed());
        MakeRun(&card);
        LogSince log;
        log.Take();
        ASSERT_TRUE(ReachTheRows());
        run->Rows();
        run->Results();
        if (c.Way == How::CardError) card.FailNext(QStringLiteral("ReadConversionProgress"));
        if (c.Way == How::StoppedPartWay) stopAfterYields = yields + 3;
        prompt.Clear();
        if (c.Way == How::StoppedPartWay) prompt.QueueMsgBox(Ui::OK);
        EXPECT_EQ(run->Conversion(), c.End);
        stopAfterYields = 0;
        // A conversion cut short by Stop says how many of the decays measured the file keeps.
        EXPECT_EQ(prompt.MsgBoxTexts(),
                  c.Way == How::StoppedPartWay
                      ? QStringList{QStringLiteral("The conversion of the acquired decays into %1 was stopped. 4 of 24 decays were saved.")
                                        .arg(Path())}
                      : QStringList{});
        const QStringList lines = log.Take();
        EXPECT_FALSE(lines.filter(QStringLiteral("Error: trigger count")).size()) << lines.join(QLatin1Char('\n')).toStdString();
        // Every row swept counts its six points, row 1 (swept from a step before it) too.
        const QStringList counted = lines.filter(QStringLiteral("nb of trigger counts for this row= "));
        ASSERT_GE(counted.size(), 3);
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(counted[i].endsWith(QStringLiteral("row= 6"))) << counted[i].toStdString();
        EXPECT_EQ(run->ThePoints().DecaysInFile, c.Written);
        if (c.Written == 0) {
            // No scan takes the chosen path; the new file is let go by the run's end.
            EXPECT_FALSE(QFileInfo::exists(Path()));
            Doc().File.MicroScan_DiscardFile();
            Stop() = false;
            run.reset();
            continue;
        }
        Doc().File.sMicroScanFilename = Path();
        ASSERT_TRUE(Doc().File.MicroScan_OpenFile(MicroScan::Kind::Tcspc));
        EXPECT_EQ(Doc().File.ReadBack(MicroScan::Kind::Tcspc).Points, c.Written);
        EXPECT_EQ(Doc().File.MicroScan_ReadData(c.Written, false).Count() > 0, c.Written > 0);
        EXPECT_EQ(Doc().File.MicroScan_ReadData(c.Written + 1, false).Count(), 0);
        Doc().File.MicroScan_CloseFile();
        Stop() = false;
        run.reset();
    }
}

TEST_F(RowScanRunTest, CancellingTheGridStartsOverOrStopsAfterAPrompt) {
    MakeRun(tdc.get());
    library->Script.CancelSelection = true;
    prompt.QueueMsgBox(Ui::OK);
    EXPECT_EQ(run->SelectGrid(), RowScanMapping::Outcome::StartOver);
    run->Frame().Params.PromptReqd = true;
    run->Frame().Params.PromptFirst = true;
    prompt.QueueMsgBox(Ui::OK);
    prompt.QueueMsgBox(Ui::OK);
    EXPECT_EQ(run->SelectGrid(), RowScanMapping::Outcome::Stopped);
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("A prompt has already been measured, the scan will be aborted."));
    // More than 65,536 positions: the box, and only the first 65,536 are taken.
    library->Script.CancelSelection = false;
    library->Script.GridColumns = 300;
    library->Script.GridRows = 220;
    context.McsValues.fStopFastMCSMapping = false;
    for (int i = 0; i < 3; ++i) prompt.QueueMsgBox(Ui::OK);
    EXPECT_EQ(run->SelectGrid(), RowScanMapping::Outcome::Done);
    EXPECT_EQ(run->TheGrid().Positions, 65536);
    EXPECT_EQ(run->TheGrid().Rows, 65536 / 300);
    EXPECT_TRUE(prompt.MsgBoxTexts().contains(QStringLiteral(
        "The software cannot handle more than 65536 positions; Only the first 65536 positions will be taken into account")));
}

// A grid of one column: the box asks again after OK, and its Cancel leaves the selection as a
// cancelled one does (back to the wizard, or the scan ends after a prompt measured first), so a
// selection that answers one column every time is no trap.
TEST_F(RowScanRunTest, AOneColumnGridIsAskedAgainAndItsBoxsCancelLeavesTheSelection) {
    MakeRun(tdc.get());
    library->Script.GridColumns = 1;
    const QString oneColumn = QStringLiteral("Only one column has been selected. Please add more columns to your selection");
    struct Case {
        const char* Name;
        bool PromptFirst;
        RowScanMapping::Outcome End;
    };
    for (const Case c : {Case{"no prompt yet", false, RowScanMapping::Outcome::StartOver},
                         Case{"a prompt measured first", true, RowScanMapping::Outcome::Stopped}}) {
        SCOPED_TRACE(c.Name);
        prompt.Clear();
        library->Calls.clear();
        context.McsValues.fStopFastMCSMapping = false;
        run->Frame().Params.PromptReqd = c.PromptFirst;
        run->Frame().Params.PromptFirst = c.PromptFirst;
        prompt.QueueMsgBox(Ui::OK);       // "Acquire Decay"
        prompt.QueueMsgBox(Ui::OK);       // one column: select again
        prompt.QueueMsgBox(Ui::Cancel);   // one column again: enough
        prompt.QueueMsgBox(Ui::OK);       // the prompt's box, when there was one
        EXPECT_EQ(run->SelectGrid(), c.End);
        EXPECT_EQ(library->Calls.filter(QStringLiteral("SelectPositions")).size(), 2);
        const QStringList boxes = prompt.MsgBoxTexts();
        ASSERT_GE(boxes.size(), 3);
        EXPECT_EQ(boxes.mid(1, 2), (QStringList{oneColumn, oneColumn}));
        EXPECT_EQ(prompt.Asks()[1].Title, QStringLiteral("Not enough columns"));
        EXPECT_EQ(prompt.Asks()[1].Style & 0xF, int(Ui::OKCancel));
        EXPECT_EQ(boxes.size() == 4, c.PromptFirst);
        EXPECT_FALSE(boxes.contains(QStringLiteral("The scan will start next. Please make sure that the light is OFF and the detector "
                                                   "high voltage is ON")));
    }
}

// The whole run from the START click: the wizard, the file, the grid, the rows, the results,
// the conversion and the file's tree.
class RowScanWholeRunTest : public RowScanRunTest {
protected:
    void SetUp() override {
        RowScanRunTest::SetUp();
        rig.UseGraph(ModeRigGraph::ActivePlot);
        context.OnMeasurementInit = [this] { keeper.Clear(); };
        context.PresentModeNumber = MGlobals::EMode::MicroTCSPCScan;
        MGlobals::SaveSetting(VersionInfo::Title(), QStringLiteral("Settings\\Microscope"), QStringLiteral("MappingMode"), QStringLiteral("2"));
        mode = std::make_unique<MicroscopeMappingMode>(context, context, *ModeTable::Find(MGlobals::EMode::MicroTCSPCScan));
        mode->Init(QStringLiteral("TCSPC multi point Mapping"), 0);
        mode->InitMicroscopePhotoNode(QString(), 0, 0, 0);
        ASSERT_NE(tree.HandleByKey(QStringLiteral("MicroscopeScan")), 0);
    }
    void TearDown() override {
        mode.reset();
        RowScanRunTest::TearDown();
    }
    void Wizard(float rtDecay, bool promptFirst = false) {
        prompt.QueueModal([this, rtDecay, promptFirst](QDialog& d) {
            auto& wz = dynamic_cast<FMicroScanWizard&>(d);
            wz.SetFileName(Path());
            wz.SetAcquirePrompt(promptFirst);
            wz.SetPromptBeforeDecays(true);
            wz.SetRTPresetPrompt(1);
            wz.SetRTPresetDecay(rtDecay);
            wz.SetPeakPresetDecay(0);
            return int(QDialog::Accepted);
        });
    }
    QStringList Children(const QString& key) const {
        QStringList out;
        for (qint32 h = tree.FirstChild(tree.HandleByKey(key)); h; h = tree.NextSibling(h)) out << tree.Key(h);
        return out;
    }

    // A file of another kind at the run's path before it starts.
    void EarlierFile() {
        QFile f(Path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(kEarlier);
    }
    // A run that acquired nothing leaves it as it was, with nothing beside it.
    void ExpectEarlierFileKept() {
        QFile f(Path());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), kEarlier);
        EXPECT_FALSE(QFileInfo::exists(Path() + QStringLiteral(".data")));
    }
    const QByteArray kEarlier{"an earlier 19 bytes"};
    // The prompt card run gives the current item a curve and ends.
    void PromptCard() {
        context.WhileRunning = [this] {
            if (const std::shared_ptr<CTreeItem> item = keeper.ItemData(context.TreeStateValue.hCurrentItem)) {
                VbArray<float> d(1, 64);
                for (float& v : d) v = 100.0f;
                item->SetData(d);
                item->SetRealTime(1.0f);
            }
            context.CardRunningValue = false;
        };
    }
    // A run that ended without a decay: the earlier file as it was, one box that says why and
    // that nothing (after a prompt: no decay) was measured and the prompt is not kept, the end
    // "stopped" and never "complete", and the mapping built again.
    void ExpectNothingMeasured(const QString& why, bool promptMeasured) {
        ExpectEarlierFileKept();
        const QStringList boxes = prompt.MsgBoxTexts();
        const QString said = why +
                             (promptMeasured ? QStringLiteral("; no decay was measured, and the prompt measured before the rows is not kept.")
                                             : QStringLiteral("; nothing was measured.")) +
                             QStringLiteral(" The file ") + Path() + QStringLiteral(" was left as it was.");
        EXPECT_TRUE(boxes.contains(said)) << boxes.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(boxes.contains(QStringLiteral("Microscope scan measurement stopped. No decay was measured, so nothing was saved.")));
        EXPECT_FALSE(boxes.contains(QStringLiteral("Microscope scan measurement complete.")));
        EXPECT_FALSE(boxes.contains(QStringLiteral("Microscope scan measurement stopped early, acquired data retained.")));
        EXPECT_NE(tree.HandleByKey(QStringLiteral("MicroscopeScan")), 0);   // the START node again
        EXPECT_EQ(tree.HandleByKey(QStringLiteral("MAPS")), 0);
        EXPECT_EQ(tree.HandleByKey(QStringLiteral("PROMPTS")), 0);
        EXPECT_FALSE(Doc().File.IsOpen());
        EXPECT_FALSE(RunGuard::IsActive());
        EXPECT_TRUE(tdc->Calls().filter(QStringLiteral("ConvertScanFile")).isEmpty());
    }

    // The stage takes its time on the clock, as in the program, moving between rows at 100 um/s.
    void UseTimedStage() {
        SimOculith::Surroundings around;
        around.Setting = [](const QString& section, const QString& key, const QString& def) {
            return MGlobals::GetSetting(VersionInfo::Title(), section, key, def);
        };
        around.TimedStage = true;
        library = std::make_unique<SimOculith>(around);
        library->Script.GridColumns = 6;
        library->Script.GridRows = 4;
        instruments.Answer.MicroscopeLibrary = library.get();
        MGlobals::SaveSetting(VersionInfo::Title(), QStringLiteral("Settings\\Microscope"), QStringLiteral("MaxSpeed"), QStringLiteral("100"));
    }
    RowScanMapping::Surroundings Around() {
        RowScanMapping::Surroundings s;
        s.Yield = [this] { clock.AdvanceMs(50); };
        s.Tdc = [this] { return tdc.get(); };
        s.UpdateTCalValue = [] { return 0.01f; };
        return s;
    }

    void StopDuringRow(int row);

    FakeGraph& graph = rig.Graph;
    std::unique_ptr<MicroscopeMappingMode> mode;
    QPointer<FFastMappingProgress> progress;
};

TEST_F(RowScanWholeRunTest, TheStartClickMapsTheGridRowByRowAndShowsTheFile) {
    RowScanMapping::Surroundings s;
    s.Yield = [this] { clock.AdvanceMs(50); };
    s.Tdc = [this] { return tdc.get(); };
    s.UpdateTCalValue = [] { return 0.01f; };
    mode->RowScanRun = [&](qint32 m) { RowScanMapping(context, context, ModeTable::RowOf(MGlobals::EMode::MicroTCSPCScan), s).Run(m); };
    Wizard(0.2f);
    for (int i = 0; i < 4; ++i) prompt.QueueMsgBox(Ui::OK);
    LogSince log;
    log.Take();
    mode->StartMicroscopeScanningSequentialTriggeredDecays(2);

    EXPECT_EQ(prompt.MsgBoxTexts(),
              (QStringList{QStringLiteral("Please set the decay measurement sample in position. Select the positions of the decay "
                                          "measurements in the next window..."),
                           QStringLiteral("The scan will start next. Please make sure that the light is OFF and the detector high "
                                          "voltage is ON"),
                           QStringLiteral("Microscope scan measurement complete."),
                           QStringLiteral("Please switch OFF the detector high voltage BEFORE switching the light back ON.")}));
    // The card's triggered calls in the run's order.
    QStringList triggered;
    for (const QString& c : tdc->Calls())
        if (!c.startsWith(QLatin1String("ReadConversionProgress"))) triggered << c;
    EXPECT_EQ(triggered, (QStringList{QStringLiteral("SetAcquisitionMode(4)"), QStringLiteral("PrepareTriggered"),
                                      QStringLiteral("ConfigureTriggered(1,1,0.01)"),
                                      QStringLiteral("SetTriggeredScan(26,%1.data)").arg(Path()), QStringLiteral("StartTriggered"),
                                      QStringLiteral("ReadNumberAcquired"), QStringLiteral("ReadTriggeredResultA"),
                                      QStringLiteral("ReadTriggeredResultB"), QStringLiteral("ReadTriggeredResultD"),
                                      QStringLiteral("ReadTriggeredResultC"),
                                      QStringLiteral("ConvertScanFile(%1.data,0.01,1,1,66000,66000)").arg(Path()),
                                      QStringLiteral("EndTriggered")}));
    // One sweep per row but the last, which is a move past its end; the triggers off after.
    EXPECT_EQ(library->Calls.filter(QStringLiteral("SweepRow")).size(), 3);
    EXPECT_TRUE(library->Calls.contains(QStringLiteral("SetTriggers(4,2,50,100)")));
    EXPECT_EQ(MGlobals::GetSetting(VersionInfo::Title(), QStringLiteral("Settings\\Microscope"), QStringLiteral("XSpeed"), QString()),
              QStringLiteral("2"));
    // Display mode: the file's tree, the file open under its own name, the program free.
    EXPECT_EQ(Children(QStringLiteral("ROOT")), (QStringList{QStringLiteral("PHOTOS"), QStringLiteral("DECAYS"), QStringLiteral("MAPS")}));
    ASSERT_TRUE(Doc().File.IsOpen());
    EXPECT_EQ(Doc().File.OpenPath(), Path());
    EXPECT_EQ(Doc().lMicroScanPoints, 24);
    EXPECT_TRUE(Doc().File.FilledPoints().empty());   // every row end counted over its own step
    EXPECT_FALSE(RunGuard::IsActive());
    EXPECT_EQ(context.Trace.filter(QStringLiteral("Status ")).last(), QStringLiteral("Status Ready inset "));
    // The row scan logs with its own prefix throughout, hides no progress view of the library
    // and ends with its own last line, once.
    const QStringList lines = log.Take();
    const QString own = QStringLiteral("AFMain.StartMicroscopeScanningSequentialTriggeredDecays: ");
    for (const char* step : {"parameters:", "creating MicroScan file", "removing MicroscopeScan node", "scan done",
                             "hide progress window", "progress window hiden", "entering MicroScan display mode"})
        EXPECT_TRUE(LogHas(lines, own + QLatin1String(step))) << step;
    EXPECT_TRUE(lines.filter(QStringLiteral("AFMain.StartMicroScanning: ")).isEmpty());
    EXPECT_TRUE(lines.filter(QStringLiteral("AFMain.StartMicroScannning: ")).isEmpty());
    EXPECT_TRUE(lines.filter(QStringLiteral("Error: trigger count")).isEmpty());
    const QStringList oks = lines.filter(QStringLiteral(": OK")).filter(QStringLiteral("StartMicro"));
    ASSERT_EQ(oks.size(), 1);
    EXPECT_TRUE(oks.front().endsWith(QStringLiteral(" - AFMain.StartMicroScanningSequentialTriggeredDecays: OK")));
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral("AFMain.StartMicroScanningSequentialTriggeredDecays: OK")));
    EXPECT_FALSE(library->Calls.contains(QStringLiteral("HideProgress")));
}

// Stop before the stage swept the first row: no point has a decay, so the run ends as a map
// without data (the mapping built again), not as a scan of empty maps "acquired data retained".
TEST_F(RowScanWholeRunTest, StopBeforeAnyPointsDecayEndsAsAMapWithoutData) {
    RowScanMapping::Surroundings s;
    s.Yield = [this] {
        clock.AdvanceMs(50);
        Stop() = true;   // the toolbar's Stop at the first look, before the rows
    };
    s.Tdc = [this] { return tdc.get(); };
    s.UpdateTCalValue = [] { return 0.01f; };
    mode->RowScanRun = [&](qint32 m) { RowScanMapping(context, context, ModeTable::RowOf(MGlobals::EMode::MicroTCSPCScan), s).Run(m); };
    EarlierFile();
    Wizard(0.2f);
    for (int i = 0; i < 5; ++i) prompt.QueueMsgBox(Ui::OK);
    mode->StartMicroscopeScanningSequentialTriggeredDecays(2);
    ExpectNothingMeasured(QStringLiteral("The scan was stopped before the first point's decay was complete"), false);
    EXPECT_EQ(prompt.MsgBoxTexts().size(), 5);
    EXPECT_TRUE(library->Calls.filter(QStringLiteral("SweepRow")).isEmpty());
    // The card's triggered acquisition is abandoned and ended; there is nothing to convert.
    EXPECT_TRUE(tdc->Calls().contains(QStringLiteral("AbortTriggered")));
    EXPECT_TRUE(tdc->Calls().contains(QStringLiteral("EndTriggered")));
    EXPECT_EQ(MGlobals::GetSetting(VersionInfo::Title(), QStringLiteral("Settings\\Microscope"), QStringLiteral("XSpeed"), QString()),
              QStringLiteral("2"));
}

TEST_F(RowScanWholeRunTest, WithoutTheHubTdcCardNothingIsMeasuredAndTheMappingIsBuiltAgain) {
    // The mode's own connection: the window's card, here none.
    EarlierFile();
    Wizard(0.2f);
    for (int i = 0; i < 5; ++i) prompt.QueueMsgBox(Ui::OK);
    mode->StartMicroscopeScanningSequentialTriggeredDecays(3);
    ExpectNothingMeasured(QStringLiteral("The row scan needs the hub's TDC card, which is not connected"), false);
    EXPECT_TRUE(library->Calls.filter(QStringLiteral("SweepRow")).isEmpty());
    // Its end neither hides the library's progress view nor closes its maps (the start did).
    EXPECT_EQ(library->Calls.filter(QStringLiteral("CloseMaps")).size(), 1);
    EXPECT_FALSE(library->Calls.contains(QStringLiteral("HideProgress")));
}

// A card whose conversion fails after its first few looks.
class RowScanConversionFailsTdc : public SimTdcServer {
public:
    using SimTdcServer::SimTdcServer;
    qint32 ReadConversionProgress() override {
        if (++m_looks > 3) throw AppError(VbErr::ObjectError + 1, QStringLiteral("SimTdcServer"), QStringLiteral("the card lost the file"));
        return SimTdcServer::ReadConversionProgress();
    }

private:
    int m_looks = 0;
};

// The conversion fails part way: its box, then the scan ends as cut short (never "complete"),
// and the box, the tree and the file count the decays it wrote.
TEST_F(RowScanWholeRunTest, AConversionThatFailsPartWayEndsTheScanAsStoppedWithWhatItWrote) {
    RowScanConversionFailsTdc card(5);
    card.SetTriggerFeed(Feed());
    RowScanMapping::Surroundings s = Around();
    s.Tdc = [&card] { return &card; };
    mode->RowScanRun = [&](qint32 m) { RowScanMapping(context, context, ModeTable::RowOf(MGlobals::EMode::MicroTCSPCScan), s).Run(m); };
    Wizard(0.2f);
    for (int i = 0; i < 6; ++i) prompt.QueueMsgBox(Ui::OK);
    mode->StartMicroscopeScanningSequentialTriggeredDecays(2);
    ASSERT_TRUE(Doc().File.IsOpen());
    const qint32 kept = Doc().File.stgMicroScanDecays ? Doc().File.stgMicroScanDecays->Elements().Count() : -1;
    EXPECT_GT(kept, 1);
    EXPECT_LT(kept, 24);
    EXPECT_EQ(Doc().lMicroScanPoints, kept);
    // One box gives the reason and how many of the decays measured were saved; no other counts them.
    EXPECT_EQ(prompt.MsgBoxTexts().mid(2),
              (QStringList{QStringLiteral("The conversion of the acquired decays into %1 failed: the card lost the file. %2 of 24 decays "
                                          "were saved.")
                               .arg(Path())
                               .arg(kept),
                           QStringLiteral("Microscope scan measurement stopped early, acquired data retained."),
                           QStringLiteral("Please switch OFF the detector high voltage BEFORE switching the light back ON.")}));
}

// A card whose conversion ends before it writes a decay: it fails at its first look, or the
// scientist's Stop comes then.
class RowScanConversionWritesNothingTdc : public SimTdcServer {
public:
    RowScanConversionWritesNothingTdc(quint32 seed, bool* stopAtFirstLook) : SimTdcServer(seed), m_stop(stopAtFirstLook) {}
    qint32 ReadConversionProgress() override {
        if (!m_stop) throw AppError(VbErr::ObjectError + 1, QStringLiteral("SimTdcServer"), QStringLiteral("the card lost the file"));
        *m_stop = true;
        return 0;
    }

private:
    bool* m_stop;
};

// The rows measured their decays, but the conversion wrote none into the file: the file at the
// path stays byte for byte (the card wrote into the new file under its temporary name, which
// goes), and one box says nothing was saved and why; never "No decay has been measured." nor
// "acquired data retained".
TEST_F(RowScanWholeRunTest, AConversionThatWritesNoDecayKeepsTheEarlierFileByteForByte) {
    struct Case {
        const char* Name;
        bool Stop;
        const char* Why;
    };
    for (const Case c : {Case{"fails at its first look", false, " failed (the card lost the file) before it wrote a decay"},
                         Case{"stopped at its first look", true, " was stopped before it wrote a decay"}}) {
        SCOPED_TRACE(c.Name);
        prompt.Clear();
        mode->InitMicroscopePhotoNode(QString(), 0, 0, 0);
        RowScanConversionWritesNothingTdc card(5, c.Stop ? &Stop() : nullptr);
        card.SetTriggerFeed(Feed());
        RowScanMapping::Surroundings s = Around();
        s.Tdc = [&card] { return &card; };
        mode->RowScanRun = [&](qint32 m) { RowScanMapping(context, context, ModeTable::RowOf(MGlobals::EMode::MicroTCSPCScan), s).Run(m); };
        EarlierFile();
        Wizard(0.2f);
        for (int i = 0; i < 6; ++i) prompt.QueueMsgBox(Ui::OK);
        mode->StartMicroscopeScanningSequentialTriggeredDecays(2);
        EXPECT_EQ(card.ReadNumberAcquired(), 26);   // every decay was measured
        EXPECT_TRUE(card.Calls().contains(QStringLiteral("ConvertScanFile(%1.data,0.01,1,1,66000,66000)").arg(Path())));
        ExpectEarlierFileKept();
        EXPECT_EQ(prompt.MsgBoxTexts().mid(2),
                  (QStringList{QStringLiteral("Microscope scan measurement stopped. The conversion of the acquired decays into %1%2, so "
                                              "nothing was saved. The file %1 was left as it was.")
                                   .arg(Path(), QString::fromLatin1(c.Why)),
                               QStringLiteral("Please switch OFF the detector high voltage BEFORE switching the light back ON.")}));
        EXPECT_NE(tree.HandleByKey(QStringLiteral("MicroscopeScan")), 0);   // the START node again
        EXPECT_EQ(tree.HandleByKey(QStringLiteral("MAPS")), 0);
        EXPECT_FALSE(Doc().File.IsOpen());
        EXPECT_FALSE(RunGuard::IsActive());
        Stop() = false;
    }
}

// A card whose conversion finds the disk full: from the conversion's start the file may grow by
// `room` bytes only.
class RowScanDiskFillsTdc : public SimTdcServer {
public:
    RowScanDiskFillsTdc(quint32 seed, qint64 room, bool noSlack = false) : SimTdcServer(seed), m_room(room), m_noSlack(noSlack) {}
    void ConvertScanFile(const QString& scanFile, float nsPerChannel, qint32 value, qint32 clockDivider, qint32 a, qint32 b) override {
        m_file = scanFile;
        if (!Full) Full.emplace(QFileInfo(scanFile).size() + m_room);
        SimTdcServer::ConvertScanFile(scanFile, nsPerChannel, value, clockDivider, a, b);
    }
    // Without slack the disk is full to the byte once the conversion has ended: nothing the
    // decays left over is there for the maps.
    qint32 ReadConversionProgress() override {
        try {
            const qint32 p = SimTdcServer::ReadConversionProgress();
            if (p >= 100) FillToTheByte();
            return p;
        } catch (...) {
            FillToTheByte();
            throw;
        }
    }
    std::optional<DiskFullFrom> Full;

private:
    void FillToTheByte() {
        if (!m_noSlack || m_filled) return;
        m_filled = true;
        Full.reset();
        Full.emplace(QFileInfo(m_file).size());
    }
    qint64 m_room;
    bool m_noSlack;
    bool m_filled = false;
    QString m_file;
};

// The conversion fills the disk: it stops at the first decay it cannot save, one box gives the
// reason and how many of the decays measured were saved, the run ends as cut short, and the
// file's count and maps hold the saved points only, also when the decays left no room at all. With no decay saved the earlier file stays
// byte for byte.
TEST_F(RowScanWholeRunTest, AConversionThatFillsTheDiskStopsThereAndTheFileHoldsOnlyTheSavedPoints) {
    struct Case {
        const char* Name;
        qint64 Room;
        bool AnySaved;
        bool NoSlack = false;
    };
    // A write past the size a file may have, in the user's words.
    const QString reason = QStringLiteral("(the disk could not write it)");
    const QString temp = Path() + QStringLiteral(".data");
    // With no byte to spare after the decays, the maps and the count of the saved decays still
    // reach the file: the run took their room before the card filled the disk.
    for (const Case c : {Case{"room for a few decays", 3 * (8 + 4 * SimTdcServer::Channels) + 2048, true},
                         Case{"room for a few decays and not a byte more", 3 * (8 + 4 * SimTdcServer::Channels), true, true},
                         Case{"no room for a decay", 512, false}}) {
        SCOPED_TRACE(c.Name);
        prompt.Clear();
        mode->InitMicroscopePhotoNode(QString(), 0, 0, 0);
        RowScanDiskFillsTdc card(5, c.Room, c.NoSlack);
        card.SetTriggerFeed(Feed());
        RowScanMapping::Surroundings s = Around();
        s.Tdc = [&card] { return &card; };
        mode->RowScanRun = [&](qint32 m) { RowScanMapping(context, context, ModeTable::RowOf(MGlobals::EMode::MicroTCSPCScan), s).Run(m); };
        EarlierFile();
        Wizard(0.2f);
        for (int i = 0; i < 6; ++i) prompt.QueueMsgBox(Ui::OK);
        mode->StartMicroscopeScanningSequentialTriggeredDecays(2);
        const bool wasSet = card.Full && card.Full->Set();
        card.Full.reset();
        ASSERT_TRUE(wasSet);
        EXPECT_EQ(card.ReadNumberAcquired(), 26);   // every point's decay was measured
        const QStringList boxes = prompt.MsgBoxTexts().mid(2);
        const QString all = boxes.join(QLatin1Char('|'));
        EXPECT_TRUE(boxes.filter(QStringLiteral("could not be saved in the scan file")).isEmpty()) << all.toStdString();
        EXPECT_FALSE(boxes.contains(QStringLiteral("Microscope scan measurement complete."))) << all.toStdString();
        if (!c.AnySaved) {
            ExpectEarlierFileKept();
            ASSERT_EQ(boxes.size(), 2) << all.toStdString();
            EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("Microscope scan measurement stopped. The conversion of the acquired decays into ") +
                                            Path()))
                << all.toStdString();
            EXPECT_TRUE(boxes[0].contains(reason)) << all.toStdString();
            EXPECT_TRUE(boxes[0].contains(QStringLiteral("so nothing was saved. The file %1 was left as it was.").arg(Path())))
                << all.toStdString();
            EXPECT_EQ(tree.HandleByKey(QStringLiteral("MAPS")), 0);
            EXPECT_FALSE(RunGuard::IsActive());
            continue;
        }
        // The scan took the chosen path: what it holds is what the box and the tree count.
        ASSERT_TRUE(Doc().File.IsOpen());
        const qint32 saved = Doc().lMicroScanPoints;
        EXPECT_GT(saved, 0);
        EXPECT_LT(saved, 24);
        ASSERT_EQ(boxes.size(), 3) << all.toStdString();
        EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("The conversion of the acquired decays into ") + Path())) << all.toStdString();
        EXPECT_TRUE(boxes[0].contains(QStringLiteral(" failed: decay %1 could not be saved (").arg(saved + 1))) << all.toStdString();
        EXPECT_TRUE(boxes[0].contains(reason)) << all.toStdString();
        EXPECT_TRUE(boxes[0].endsWith(QStringLiteral("%1 of 24 decays were saved.").arg(saved))) << all.toStdString();
        EXPECT_EQ(boxes.mid(1), (QStringList{QStringLiteral("Microscope scan measurement stopped early, acquired data retained."),
                                             QStringLiteral("Please switch OFF the detector high voltage BEFORE switching the light back ON.")}));
        EXPECT_EQ(Doc().File.OpenPath(), Path());
        EXPECT_FALSE(QFileInfo::exists(temp));
        Doc().File.MicroScan_CloseFile();
        MicroScanFile back;
        back.sMicroScanFilename = Path();
        ASSERT_TRUE(back.MicroScan_OpenFile(MicroScan::Kind::Tcspc));
        const MicroScan::Loaded stored = back.ReadBack(MicroScan::Kind::Tcspc);
        EXPECT_EQ(stored.Points, saved);
        for (qint32 n = 1; n <= saved; ++n) EXPECT_EQ(back.MicroScan_ReadData(n, false).Count(), SimTdcServer::Channels) << n;
        EXPECT_EQ(back.MicroScan_ReadData(saved + 1, false).Count(), 0);
        // The maps hold a value at each saved point and none past them.
        for (qint32 k = 0; k < 24; ++k) {
            EXPECT_EQ(stored.Map.Intensity(k) > 0.0f, k < saved) << k;
            EXPECT_EQ(stored.Map.Lifetime(k) > 0.0f, k < saved) << k;
        }
        back.MicroScan_CloseFile();
    }
}

// A real full disk: a small memory filesystem, mounted when the tests run as root, with an
// earlier scan at the path. The card's decays fill it part-way through the conversion; the
// file then ends claiming the decays the box says were saved, and opened again it shows those
// points and no more. A scan that could not be finished leaves the earlier file byte for byte.
class RowScanOnASmallDisk : public RowScanWholeRunTest {
protected:
    void TearDown() override {
        RowScanWholeRunTest::TearDown();
        Unmount();
    }
    bool Mount(const QString& size) {
        folder = home.Path() + QStringLiteral("/disk");
        QDir().mkpath(folder);
        const QByteArray options = QByteArrayLiteral("size=") + size.toLatin1();
        mounted = ::geteuid() == 0 && ::mount("tmpfs", folder.toLocal8Bit().constData(), "tmpfs", 0, options.constData()) == 0;
        return mounted;
    }
    void Unmount() {
        if (!mounted) return;
        ::umount2(folder.toLocal8Bit().constData(), MNT_DETACH);
        mounted = false;
    }
    bool mounted = false;
};

TEST_F(RowScanOnASmallDisk, AScanThatFillsARealDiskEndsClaimingTheDecaysItSaved) {
    struct Case {
        const char* Name;
        qint32 Columns, Rows;
        const char* Size;
    };
    // The earlier scan: bytes enough to take their share of the disk.
    QByteArray earlier;
    for (int i = 0; i < 64 * 1024; ++i) earlier.append(static_cast<char>(i * 7 + 3));
    for (const Case c : {Case{"16 x 16 into 600 KB", 16, 16, "600k"}, Case{"64 x 64 into 2 MB", 64, 64, "2m"}}) {
        SCOPED_TRACE(c.Name);
        if (!Mount(QString::fromLatin1(c.Size))) GTEST_SKIP() << "a filesystem can be mounted by root only";
        prompt.Clear();
        library->Script.GridColumns = c.Columns;
        library->Script.GridRows = c.Rows;
        mode->InitMicroscopePhotoNode(QString(), 0, 0, 0);
        tdc = std::make_unique<SimTdcServer>(5);
        tdc->SetTriggerFeed(Feed());
        RowScanMapping::Surroundings s = Around();
        mode->RowScanRun = [&](qint32 m) { RowScanMapping(context, context, ModeTable::RowOf(MGlobals::EMode::MicroTCSPCScan), s).Run(m); };
        {
            QFile f(Path());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(f.write(earlier), earlier.size());
        }
        Wizard(0.005f);
        for (int i = 0; i < 6; ++i) prompt.QueueMsgBox(Ui::OK);
        LogSince log;
        log.Take();
        mode->StartMicroscopeScanningSequentialTriggeredDecays(2);
        const qint32 planned = c.Columns * c.Rows;
        const QStringList boxes = prompt.MsgBoxTexts().mid(2);
        const QString all = boxes.join(QLatin1Char('|'));
        // The disk filled during the decays: one box says how many were saved.
        const QStringList said = boxes.filter(QStringLiteral(" decays were saved."));
        ASSERT_EQ(said.size(), 1) << all.toStdString();
        EXPECT_TRUE(said[0].contains(QStringLiteral("could not be saved (the disk is full)"))) << all.toStdString();
        const QString ofPlanned = QStringLiteral(" of %1 decays were saved.").arg(planned);
        ASSERT_TRUE(said[0].endsWith(ofPlanned)) << all.toStdString();
        const QString head = said[0].chopped(ofPlanned.size());
        const qint32 saved = head.mid(head.lastIndexOf(QLatin1Char(' ')) + 1).toInt();
        ASSERT_GT(saved, 0) << all.toStdString();
        ASSERT_LT(saved, planned);
        EXPECT_TRUE(log.Take().filter(QStringLiteral("could not be written")).isEmpty()) << all.toStdString();
        if (Doc().File.IsOpen()) Doc().File.MicroScan_CloseFile();
        // The run kept room for its maps and count: the scan is finished under its name.
        const bool replaced = boxes.filter(QStringLiteral("could not be saved as")).isEmpty();
        EXPECT_TRUE(replaced) << all.toStdString();
        if (!replaced) {
            // Not finished: the earlier scan is as it was.
            QFile f(Path());
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), earlier);
        } else {
            EXPECT_TRUE(boxes.contains(QStringLiteral("Microscope scan measurement stopped early, acquired data retained.")))
                << all.toStdString();
            // Opened again, as File > Open does: its count and maps are the saved decays, and
            // the 2-D map has that many points.
            MicroScanFile back;
            back.sMicroScanFilename = Path();
            ASSERT_TRUE(back.MicroScan_OpenFile(MicroScan::Kind::Tcspc));
            const MicroScan::Loaded stored = back.ReadBack(MicroScan::Kind::Tcspc);
            EXPECT_EQ(stored.Points, saved);
            EXPECT_EQ(stored.Planned, 0);
            EXPECT_EQ(back.MicroScan_ReadData(saved, false).Count(), SimTdcServer::Channels);
            EXPECT_EQ(back.MicroScan_ReadData(saved + 1, false).Count(), 0);
            for (qint32 k = 0; k < planned; ++k) EXPECT_EQ(stored.Map.Intensity(k) > 0.0f, k < saved) << k;
            back.MicroScan_CloseFile();
            prompt.Clear();
            for (int i = 0; i < 4; ++i) prompt.QueueMsgBox(Ui::OK);
            Doc().MicroScan_LoadFile(Path());
            EXPECT_EQ(Doc().lMicroScanPoints, saved);
            EXPECT_TRUE(prompt.MsgBoxTexts().isEmpty()) << prompt.MsgBoxTexts().join(QLatin1Char('|')).toStdString();
            if (Doc().File.IsOpen()) Doc().File.MicroScan_CloseFile();
        }
        Unmount();
        folder.clear();
    }
}

// A disk too small for the last writes of a 32 x 32 row scan: the card's first decays fill it,
// the maps and the count of the decays saved cannot follow, and the scan is kept beside the
// earlier file, which stays. The run ends as stopped early and shows the kept scan, which opens
// saying it was cut short, with the values of the decays it holds in its maps.
TEST_F(RowScanOnASmallDisk, AScanKeptAsideOpensCutShortWithItsDecaysValuesInItsMaps) {
    if (!Mount(QStringLiteral("64k"))) GTEST_SKIP() << "a filesystem can be mounted by root only";
    library->Script.GridColumns = 32;
    library->Script.GridRows = 32;
    mode->InitMicroscopePhotoNode(QString(), 0, 0, 0);
    tdc = std::make_unique<SimTdcServer>(5);
    tdc->SetTriggerFeed(Feed());
    RowScanMapping::Surroundings s = Around();
    mode->RowScanRun = [&](qint32 m) { RowScanMapping(context, context, ModeTable::RowOf(MGlobals::EMode::MicroTCSPCScan), s).Run(m); };
    EarlierFile();
    Wizard(0.005f);
    for (int i = 0; i < 8; ++i) prompt.QueueMsgBox(Ui::OK);
    mode->StartMicroscopeScanningSequentialTriggeredDecays(2);
    const QString kept = folder + QStringLiteral("/rows (kept 1).evq");
    const QStringList boxes = prompt.MsgBoxTexts().mid(2);
    const QString all = boxes.join(QLatin1Char('|'));
    ASSERT_TRUE(QFileInfo::exists(kept)) << all.toStdString();
    ExpectEarlierFileKept();
    // The conversion's box, then the kept scan opened (cut short), and the end's one box, which
    // says why the scan could not take its name and where it is kept.
    ASSERT_EQ(boxes.size(), 4) << all.toStdString();
    EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("The conversion of the acquired decays into ") + Path())) << all.toStdString();
    const QString cutShort = boxes[1];
    EXPECT_TRUE(cutShort.startsWith(QStringLiteral("The scan in ") + kept + QStringLiteral(" was cut short: it holds ")))
        << all.toStdString();
    EXPECT_TRUE(cutShort.contains(QStringLiteral(" of the 1024 points planned."))) << all.toStdString();
    const QString end = QStringLiteral("Microscope scan measurement stopped early, acquired data retained. The microscope scan could "
                                       "not be saved as %1: ")
                            .arg(Path());
    EXPECT_TRUE(boxes[2].startsWith(end)) << all.toStdString();
    EXPECT_TRUE(boxes[2].endsWith(QStringLiteral(" is kept as %1, where File > Open finds it.").arg(kept))) << all.toStdString();
    EXPECT_EQ(boxes[3], QStringLiteral("Please switch OFF the detector high voltage BEFORE switching the light back ON."));
    EXPECT_FALSE(boxes.contains(QStringLiteral("Microscope scan measurement complete.")));
    // The window shows the kept scan: its points, each saved decay's counts in the maps.
    ASSERT_TRUE(Doc().File.IsOpen());
    EXPECT_EQ(Doc().File.OpenPath(), kept);
    const qint32 saved = Doc().lMicroScanPoints;
    ASSERT_GT(saved, 0);
    ASSERT_LT(saved, 1024);
    EXPECT_TRUE(cutShort.contains(QStringLiteral(" it holds %1 decay").arg(saved))) << all.toStdString();
    // The conversion's box counts the decays where they are: in the kept scan, not at the path chosen.
    EXPECT_TRUE(boxes[0].endsWith(QStringLiteral(". %1 of 1024 decays %2 kept, in %3.")
                                      .arg(saved)
                                      .arg(saved == 1 ? QStringLiteral("is") : QStringLiteral("are"), kept)))
        << all.toStdString();
    EXPECT_NE(tree.HandleByKey(QStringLiteral("MAPS")), 0);
    for (qint32 k = 0; k < saved; ++k) {
        EXPECT_GT(Doc().Map.Intensity(k), 0.0f) << k;
        EXPECT_GT(Doc().Map.Peak(k), 0.0f) << k;
    }
    Doc().File.MicroScan_CloseFile();

    // Opened again, as File > Open does: the same, with the same box.
    prompt.Clear();
    prompt.QueueMsgBox(Ui::OK);
    Doc().MicroScan_LoadFile(kept);
    EXPECT_EQ(prompt.MsgBoxTexts(), QStringList{cutShort});
    EXPECT_EQ(Doc().lMicroScanPoints, saved);
    for (qint32 k = 0; k < saved; ++k) EXPECT_GT(Doc().Map.Intensity(k), 0.0f) << k;
    if (Doc().File.IsOpen()) Doc().File.MicroScan_CloseFile();
}

// A card during whose conversion the chosen path cannot be replaced: the earlier scan is held
// aside and a folder stands at its path, until the box that the new scan cannot take the name.
class RowScanPathHeldTdc : public SimTdcServer {
public:
    RowScanPathHeldTdc(quint32 seed, QString path) : SimTdcServer(seed), m_path(std::move(path)) {}
    void ConvertScanFile(const QString& scanFile, float nsPerChannel, qint32 value, qint32 clockDivider, qint32 a, qint32 b) override {
        EXPECT_TRUE(QFile::rename(m_path, Aside()));
        EXPECT_TRUE(QDir().mkdir(m_path));
        SimTdcServer::ConvertScanFile(scanFile, nsPerChannel, value, clockDivider, a, b);
    }
    void GiveBack() {
        if (!QFileInfo(m_path).isDir()) return;
        EXPECT_TRUE(QDir().rmdir(m_path));
        EXPECT_TRUE(QFile::rename(Aside(), m_path));
    }

private:
    QString Aside() const { return m_path + QStringLiteral(".aside"); }
    QString m_path;
};

// The prompt's card run, measured after the rows, into a scan that could not take its chosen
// name: the prompt goes into that scan where it is kept, the earlier scan at the chosen path
// stays byte for byte, and the end says where the scan is kept.
TEST_F(RowScanWholeRunTest, APromptAfterTheRowsGoesIntoTheScanWhereItIsKeptNeverIntoTheEarlierFile) {
    {
        MicroScanFile earlier;
        ASSERT_TRUE(earlier.MicroScan_CreateFile(Path(), MicroScan::Creation{}));
        earlier.MicroScan_CloseFile();
    }
    const QByteArray before = [this] {
        QFile f(Path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    ASSERT_FALSE(before.isEmpty());
    const QString temp = Path() + QStringLiteral(".data");
    // Kept beside the earlier scan under a name the Open dialog lists.
    const QString keptAt = Path().chopped(4) + QStringLiteral(" (kept 1).evq");
    RowScanPathHeldTdc card(5, Path());
    card.SetTriggerFeed(Feed());
    RowScanMapping::Surroundings s = Around();
    s.Tdc = [&card] { return &card; };
    mode->RowScanRun = [&](qint32 m) { RowScanMapping(context, context, ModeTable::RowOf(MGlobals::EMode::MicroTCSPCScan), s).Run(m); };
    PromptCard();
    prompt.QueueModal([this](QDialog& d) {
        auto& wz = dynamic_cast<FMicroScanWizard&>(d);
        wz.SetFileName(Path());
        wz.SetAcquirePrompt(true);
        wz.SetPromptBeforeDecays(false);
        wz.SetRTPresetPrompt(1);
        wz.SetRTPresetDecay(0.2f);
        wz.SetPeakPresetDecay(0);
        return int(QDialog::Accepted);
    });
    for (int i = 0; i < 7; ++i) prompt.QueueMsgBox(Ui::OK);
    // The earlier scan is back at its path once the new one was refused the name: at the first
    // box after it, the prompt's.
    struct GiveBackAtTheBox : Ui::Prompt {
        Ui::ScriptedPrompt& Script;
        RowScanPathHeldTdc& Card;
        GiveBackAtTheBox(Ui::ScriptedPrompt& script, RowScanPathHeldTdc& card) : Script(script), Card(card) { Ui::Prompt::Install(this); }
        ~GiveBackAtTheBox() override { Ui::Prompt::Install(&Script); }
        int MsgBox(const QString& text, int style, const QString& title) override {
            Card.GiveBack();
            return Script.MsgBox(text, style, title);
        }
        std::optional<QString> InputBox(const QString& p, const QString& t, const QString& d) override { return Script.InputBox(p, t, d); }
        std::optional<QString> OpenFile(const Ui::FileRequest& r) override { return Script.OpenFile(r); }
        std::optional<QString> SaveFile(const Ui::FileRequest& r) override { return Script.SaveFile(r); }
        int ShowModal(QDialog& d) override { return Script.ShowModal(d); }
    } watch(prompt, card);
    mode->StartMicroscopeScanningSequentialTriggeredDecays(2);

    const QStringList boxes = prompt.MsgBoxTexts();
    ASSERT_TRUE(context.Trace.contains(QStringLiteral("StartDAQCard"))) << boxes.join(QLatin1Char('|')).toStdString();
    // One box tells the end: complete, why the scan could not take its name, and where it is.
    EXPECT_EQ(boxes.filter(QStringLiteral("could not be saved as")),
              QStringList{QStringLiteral("Microscope scan measurement complete. The microscope scan could not be saved as %1 (it is a "
                                         "folder, not a file). It is kept as %2, where File > Open finds it.")
                              .arg(Path(), keptAt)})
        << boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(boxes.contains(QStringLiteral("Microscope scan measurement complete.")));
    // The earlier scan is as it was; the scan shown is the one kept, with its prompt.
    {
        QFile f(Path());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), before);
    }
    EXPECT_EQ(Doc().lMicroScanPoints, 24);
    ASSERT_TRUE(Doc().File.IsOpen());
    EXPECT_EQ(Doc().File.OpenPath(), keptAt);
    EXPECT_FALSE(QFileInfo::exists(temp));
    Doc().File.MicroScan_CloseFile();
    MicroScanFile kept;
    kept.sMicroScanFilename = keptAt;
    ASSERT_TRUE(kept.MicroScan_OpenFile(MicroScan::Kind::Tcspc));
    EXPECT_EQ(kept.ReadBack(MicroScan::Kind::Tcspc).Points, 24);
    EXPECT_EQ(kept.MicroScan_ReadData(1, true).Count(), 64);
    kept.MicroScan_CloseFile();
}

// The stage's triggers reach no decay on the card: the rows run to their end without one, and
// the file at the path stays as it was (no empty scan over it, no "complete").
TEST_F(RowScanWholeRunTest, RowsThatEndWithoutADecayKeepTheEarlierFileAndSayNothingWasMeasured) {
    tdc->SetTriggerFeed([] { return std::vector<Sim::SimStageTrigger>{}; });
    RowScanMapping::Surroundings s = Around();
    mode->RowScanRun = [&](qint32 m) { RowScanMapping(context, context, ModeTable::RowOf(MGlobals::EMode::MicroTCSPCScan), s).Run(m); };
    EarlierFile();
    Wizard(0.2f);
    for (int i = 0; i < 5; ++i) prompt.QueueMsgBox(Ui::OK);
    mode->StartMicroscopeScanningSequentialTriggeredDecays(2);
    EXPECT_EQ(library->Calls.filter(QStringLiteral("SweepRow")).size(), 3);
    ExpectNothingMeasured(QStringLiteral("The hub's TDC card acquired no decay while the stage swept the rows"), false);
    EXPECT_TRUE(tdc->Calls().contains(QStringLiteral("EndTriggered")));
}

// A prompt measured first and then no decay (the positions not chosen, the card not there): the
// prompt alone is no scan, so it is not kept, and the box says so; a Stop during that prompt
// leaves nothing measured at all.
TEST_F(RowScanWholeRunTest, APromptFirstAndThenNoDecayIsNotKeptAndTheBoxSaysSo) {
    struct Case {
        const char* why;
        bool cancelGrid;
        bool stopInPrompt;
    } cases[] = {
        {"No positions were chosen", true, false},
        {"The row scan needs the hub's TDC card, which is not connected", false, false},
        {"The scan ended during its prompt", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        prompt.Clear();
        tdc->ClearCalls();
        context.Trace.clear();
        mode->InitMicroscopePhotoNode(QString(), 0, 0, 0);
        RowScanMapping::Surroundings s = Around();
        if (!c.cancelGrid) s.Tdc = [] { return nullptr; };
        library->Script.CancelSelection = c.cancelGrid;
        mode->RowScanRun = [&](qint32 m) { RowScanMapping(context, context, ModeTable::RowOf(MGlobals::EMode::MicroTCSPCScan), s).Run(m); };
        PromptCard();
        if (c.stopInPrompt) context.WhileRunning = [this] { context.McsValues.fStopFastMCSMapping = true; };
        EarlierFile();
        Wizard(0.2f, true);
        for (int i = 0; i < 8; ++i) prompt.QueueMsgBox(Ui::OK);
        mode->StartMicroscopeScanningSequentialTriggeredDecays(2);
        EXPECT_TRUE(context.Trace.contains(QStringLiteral("StartDAQCard")));   // the prompt was started
        ExpectNothingMeasured(QString::fromLatin1(c.why), !c.stopInPrompt);
    }
}

// On the timed stage (as in the program) each row takes its length at the sweep speed on the
// clock, the card writes its rate log as the pulses come, and the progress window maps the
// rates of the rows swept.
TEST_F(RowScanWholeRunTest, TheStageSweepsAtItsSpeedAndTheProgressWindowMapsTheRates) {
    UseTimedStage();
    tdc->Triggered().SetRateLog(AppPaths::MappingRateLog());
    QWidget owner;
    std::vector<std::vector<double>> firstShown, shownDuringRows;
    RowScanMapping::Surroundings s = Around();
    s.ProgressOwner = [&owner] { return &owner; };
    s.ProgressShown = [&](FFastMappingProgress& p) {
        progress = p.windowTitle() == QStringLiteral("Saving data...Please wait...") ? nullptr : &p;
    };
    mode->RowScanRun = [&](qint32 m) { RowScanMapping(context, context, ModeTable::RowOf(MGlobals::EMode::MicroTCSPCScan), s).Run(m); };
    // The clock goes on while the stage is waited for (the event loop runs).
    QTimer pump;
    pump.setInterval(1);
    QObject::connect(&pump, &QTimer::timeout, [&] {
        clock.AdvanceMs(100);
        // The card's look at the pulses and the window's refresh (every 100 ms and 2 s of real
        // time in the program) ticked here, with the fake clock.
        tdc->Triggered().Acquired();
        if (progress) progress->Update3D(progress->NumberOfColumns());
        if (progress && progress->MapShown().size() > shownDuringRows.size()) shownDuringRows = progress->MapShown();
        if (firstShown.empty() && !shownDuringRows.empty()) firstShown = shownDuringRows;
    });
    pump.start();
    Wizard(0.2f);
    for (int i = 0; i < 4; ++i) prompt.QueueMsgBox(Ui::OK);
    const qint64 start = clock.MonotonicNs();
    LogSince log;
    log.Take();
    mode->StartMicroscopeScanningSequentialTriggeredDecays(2);
    pump.stop();
    // Four rows of six points at 0.2 s a point: the sweeps alone take 4.8 s and more.
    EXPECT_GE(clock.MonotonicNs() - start, 4800000000LL);
    EXPECT_TRUE(log.Take().filter(QStringLiteral("Error: trigger count")).isEmpty());
    EXPECT_EQ(Doc().lMicroScanPoints, 24);
    // The map of the rates came while the rows were swept: each point's rate as the card
    // measured it (the row ends, filled afterwards from a neighbour, aside).
    ASSERT_GE(firstShown.size(), 1u);
    EXPECT_LT(firstShown.size(), 4u);   // before the last row was swept
    int bright = 0;
    for (size_t r = 0; r < shownDuringRows.size(); ++r) {
        ASSERT_EQ(shownDuringRows[r].size(), 6u);
        for (size_t c = 0; c + 1 < 6; ++c) {
            const qint32 k = static_cast<qint32>(r * 6 + c);
            EXPECT_NEAR(shownDuringRows[r][c], Doc().Map.IntensityDivTime(k), 0.01 * Doc().Map.IntensityDivTime(k) + 1.0) << k;
            if (shownDuringRows[r][c] > 0.0) ++bright;
        }
    }
    EXPECT_GT(bright, 0);
}

// Stop 1.1 s (three and a bit 0.32 s steps) into row `row` of the 6 x 4 grid, where the toolbar's
// Stop in mapping mode 3 stops the stage mid-step: every decay the file keeps was counted at its
// own point over its own step (the one under way at the Stop is not kept), the rows before are
// whole, and the box, the tree and the file count the same decays.
void RowScanWholeRunTest::StopDuringRow(int row) {
    UseTimedStage();
    MGlobals::SaveSetting(VersionInfo::Title(), QStringLiteral("Settings\\Microscope"), QStringLiteral("MappingMode"), QStringLiteral("3"));
    RowScanMapping::Surroundings s = Around();
    mode->RowScanRun = [&](qint32 m) { RowScanMapping(context, context, ModeTable::RowOf(MGlobals::EMode::MicroTCSPCScan), s).Run(m); };
    // The rows begin with their sweeps, the last with the move past its end (the second move
    // after the third sweep).
    int begun = 0, movesAfterSweeps = 0;
    qsizetype seen = 0;
    qint64 rowAt = 0;
    bool stopped = false;
    QTimer pump;
    pump.setInterval(1);
    QObject::connect(&pump, &QTimer::timeout, [&] {
        for (; seen < library->Calls.size(); ++seen) {
            const QString& call = library->Calls[seen];
            if (call.startsWith(QLatin1String("SweepRow")) || (begun == 3 && call.startsWith(QLatin1String("MoveStage")) && ++movesAfterSweeps == 2)) {
                ++begun;
                rowAt = clock.MonotonicNs();
            }
        }
        if (begun == row && !stopped && clock.MonotonicNs() - rowAt >= 1100000000LL) {
            stopped = true;
            mode->Stop();
        }
        clock.AdvanceMs(100);
        tdc->Triggered().Acquired();
    });
    pump.start();
    Wizard(0.2f);
    for (int i = 0; i < 5; ++i) prompt.QueueMsgBox(Ui::OK);
    mode->StartMicroscopeScanningSequentialTriggeredDecays(3);
    pump.stop();
    ASSERT_TRUE(stopped);
    EXPECT_TRUE(library->Calls.contains(QStringLiteral("StopSweep")));

    ASSERT_TRUE(Doc().File.IsOpen());
    const qint32 kept = Doc().File.stgMicroScanDecays ? Doc().File.stgMicroScanDecays->Elements().Count() : -1;
    const qint32 before = (row - 1) * 6;
    EXPECT_GE(kept, before + 2);
    EXPECT_LT(kept, before + 4);
    const Sim::SimMicroscopeSample& slide = Sim::SimMicroscopeSample::Default();
    for (qint32 n = 1; n <= kept; ++n) {
        // Its own step's time, and the counts the slide gives at its point over that time.
        const std::optional<float> seconds = Doc().File.ReadRealTime(n, false);
        ASSERT_TRUE(seconds.has_value()) << n;
        EXPECT_NEAR(*seconds, 0.32f, 0.01f) << n;
        const VbArray<float> curve = Doc().File.MicroScan_ReadData(n, false);
        double sum = 0.0;
        for (float v : curve) sum += v;
        const double x = library->StageXOf(Doc().Map.X(n - 1), context.MicroscopeValue.xAnchor);
        const double y = library->StageYOf(Doc().Map.Y(n - 1), context.MicroscopeValue.yAnchor);
        const double expected = 20000.0 * slide.BrightnessAt(x, y) * 0.32;
        EXPECT_NEAR(sum, expected, 6.0 * std::sqrt(expected) + 10.0) << n;
        EXPECT_FLOAT_EQ(Doc().Map.Intensity(n - 1), static_cast<float>(sum)) << n;
    }
    EXPECT_EQ(Doc().lMicroScanPoints, kept);
    EXPECT_EQ(prompt.MsgBoxTexts().mid(2),
              (QStringList{QStringLiteral("Only %1 decays have been measured.").arg(kept),
                           QStringLiteral("Microscope scan measurement stopped early, acquired data retained."),
                           QStringLiteral("Please switch OFF the detector high voltage BEFORE switching the light back ON.")}));
}

TEST_F(RowScanWholeRunTest, StopDuringARowKeepsEveryPointsOwnCountsAndCountsThemAlike) { StopDuringRow(3); }

// Stop 1.5 s into row 2 of slow sweeps (a second a point, 32 um/s): the stage's end move of ten
// grid steps (320 um) runs at the travel speed (100 um/s), not at the sweep's (ten seconds), and
// the log speaks of the rows swept only: nothing of row 3, never swept.
TEST_F(RowScanWholeRunTest, StopEndsTheRowsAtTheStagesTravelSpeedAndLogsOnlyTheRowsSwept) {
    UseTimedStage();
    MGlobals::SaveSetting(VersionInfo::Title(), QStringLiteral("Settings\\Microscope"), QStringLiteral("MappingMode"), QStringLiteral("3"));
    RowScanMapping::Surroundings s = Around();
    mode->RowScanRun = [&](qint32 m) { RowScanMapping(context, context, ModeTable::RowOf(MGlobals::EMode::MicroTCSPCScan), s).Run(m); };
    int sweeps = 0;
    qsizetype seen = 0;
    qint64 rowAt = 0, endMoveAt = -1, lastTick = -1;
    QString endMoveSpeed;
    bool stopped = false;
    QTimer pump;
    pump.setInterval(1);
    QObject::connect(&pump, &QTimer::timeout, [&] {
        for (; seen < library->Calls.size(); ++seen) {
            const QString& call = library->Calls[seen];
            if (call.startsWith(QLatin1String("SweepRow"))) {
                ++sweeps;
                rowAt = clock.MonotonicNs();
            }
            if (call.startsWith(QLatin1String("EndMove"))) {
                endMoveAt = clock.MonotonicNs();
                endMoveSpeed = MGlobals::GetSetting(VersionInfo::Title(), QStringLiteral("Settings\\Microscope"), QStringLiteral("XSpeed"), QString());
            }
        }
        // The stage is waited for (the event loop runs) until the end move is done.
        if (endMoveAt >= 0) lastTick = clock.MonotonicNs();
        if (sweeps == 2 && !stopped && clock.MonotonicNs() - rowAt >= 1500000000LL) {
            stopped = true;
            mode->Stop();
        }
        clock.AdvanceMs(100);
        tdc->Triggered().Acquired();
    });
    pump.start();
    Wizard(1.0f);
    for (int i = 0; i < 5; ++i) prompt.QueueMsgBox(Ui::OK);
    LogSince log;
    log.Take();
    mode->StartMicroscopeScanningSequentialTriggeredDecays(3);
    pump.stop();
    ASSERT_TRUE(stopped);
    ASSERT_GE(endMoveAt, 0);
    EXPECT_EQ(endMoveSpeed, QStringLiteral("100"));
    // 320 um at 100 um/s, and the pump's 100 ms steps.
    EXPECT_LT(lastTick - endMoveAt, 4000000000LL);
    EXPECT_GT(lastTick - endMoveAt, 2000000000LL);
    const QStringList lines = log.Take();
    EXPECT_TRUE(lines.filter(QStringLiteral("getting data for row 2")).size() == 1);
    EXPECT_TRUE(lines.filter(QStringLiteral("getting data for row 3")).isEmpty()) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines.filter(QStringLiteral("Error: trigger count")).isEmpty()) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(lines.filter(QStringLiteral("row 2 was stopped after ")).size(), 1);
    EXPECT_EQ(library->Calls.filter(QStringLiteral("SweepRow")).size(), 2);
}

// The last row is no sweep but a move past its end; a Stop there ends the scan as stopped too.
TEST_F(RowScanWholeRunTest, StopDuringTheLastRowEndsTheScanAsStopped) { StopDuringRow(4); }

} // namespace
