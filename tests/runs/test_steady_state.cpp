// The steady-state and gated steady-state scans in the window: the points a scan visits on the
// simulated counter board and gated counting controls, Stop inside a wait, the bounded waits,
// the refused increment of 0, the gated timing values, the item views' panels, and the
// parameter windows' checks.
#include "AFMain_ModeHost.h"
#include "ICardDriver.h"
#include "CounterBoard.h"
#include "FGSSParams.h"
#include "FSSParams.h"
#include "QtPrompt.h"
#include "ScanParamsDialog.h"
#include "FakeDevices.h"
#include "GatedSteadyStateMode.h"
#include "IGatedCounterControls.h"
#include "MGlobalsSettings.h"
#include "MNIDAQ.h"
#include "MRegistryUtil.h"
#include "MTDC.h"
#include "NullTDCDriver.h"
#include "Mode.h"
#include "ModeTable.h"
#include "RunFixture.h"
#include "SimCounterBoard.h"
#include "SimGatedCounterControls.h"
#include "SimulationSettings.h"
#include "TestLog.h"
#include "TestMain.h"
#include "ToolBarBinding.h"
#include "WavelengthScan.h"
#include "SteadyStateMode.h"
#include "TdcRateMeters.h"
#include "Vb.h"
#include "WaitUntil.h"
#include "CXBox.h"
#include <QCheckBox>
#include <QFile>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QtTest/QTest>
#include <QRadioButton>
#include <QPushButton>
#include <QTimer>
#include <functional>

namespace {

void SSSet(const QString& section, const char* key, const QVariant& v) {
    MGlobals::SaveSetting(QStringLiteral("Kestrova"), section, QString::fromLatin1(key), v);
}

class SpectrumTest : public RunTest {
protected:
    void SetUp() override {
        RunTest::SetUp();
        keeper.Clear();
        MGlobals::CounterBoardDevice = 1;
        MNIDAQ::InstallBoard(&board);
        IGatedCounterControls::Install(&gated);
        FakeDevices::Device& em = positions.Register(2, 1, DevicePos::FromDouble(450));
        em.Max = 900;
        em.Min = 200;
        positions.Register(1, 1, DevicePos::FromDouble(350)).Max = 900;
        // The stop input counts 10 per second per nm of the emission monochromator.
        board.SetRateSource([this](quint32 source) -> double {
            return source == MNIDAQ::ChannelInput(2) ? 10.0 * positions.Devices[2].Position.ToDouble() : 0.0;
        });
        instruments.Answer.RateCounterCard = QStringLiteral("6602");
        QObject::connect(&pump, &QTimer::timeout, [this] {
            clock.AdvanceMs(StepMs);
            WaitUntil::Wake();
            if (During) During();
        });
        pump.start(0);
    }
    void TearDown() override {
        pump.stop();
        IGatedCounterControls::Install(nullptr);
        MNIDAQ::InstallBoard(nullptr);
        MGlobals::CounterBoardDevice = -1;
        RunTest::TearDown();
    }
    void Enter(qint16 mode, const char* caption) {
        presentMode.emplace(w, mode);
        ActiveMode(w)->Init(QString::fromLatin1(caption), 0);
        item = tree.HandleByKey(QStringLiteral("Plot-1"));
    }
    void Scan(const char* section, int start, int stop, int inc, double dwell, int rev = 0) {
        const QString s = QString::fromLatin1(section);
        SSSet(s, "Selected", 1);
        SSSet(s + QStringLiteral("\\1"), "Start", start);
        SSSet(s + QStringLiteral("\\1"), "Stop", stop);
        SSSet(s + QStringLiteral("\\1"), "Inc", inc);
        SSSet(s + QStringLiteral("\\1"), "Dwell", dwell);
        SSSet(s + QStringLiteral("\\1"), "RevMode", rev);
    }
    QStringList Moves() const { return positions.Calls.Of(QStringLiteral("SetPos")); }

    SimCounterBoard board;
    SimGatedCounterControls gated;
    QTimer pump;
    std::function<void()> During;
    qint64 StepMs = 10;
    qint32 item = 0;
};

using SSTest = SpectrumTest;

TEST_F(SSTest, InitBuildsTheRootAndOnePlotItemSelected) {
    Enter(3, "Steady State");
    const qint32 r = tree.HandleByKey(QStringLiteral("ROOT"));
    EXPECT_EQ(tree.Text(r), QStringLiteral("Steady State Measurement"));
    EXPECT_EQ(tree.Text(item), QStringLiteral("Plot 1"));
    EXPECT_EQ(tree.Selected(), item);
    EXPECT_EQ(Item(item)->ItemType(), TreeItemType::SteadyState);
    EXPECT_TRUE(Item(item)->CanAcquire());
    EXPECT_EQ(PresentMode(w), 3);
}

// n = (Stop - Start) \ Inc + 1, truncating; a negative increment scans down.
TEST_F(SSTest, PointsFollowStartStopAndIncrement) {
    struct Case {
        int start, stop, inc;
        QStringList moves;
    } cases[] = {
        {200, 800, 200, {"SetPos(2,200)", "SetPos(2,400)", "SetPos(2,600)", "SetPos(2,800)"}},
        {200, 700, 200, {"SetPos(2,200)", "SetPos(2,400)", "SetPos(2,600)"}},
        {800, 200, -300, {"SetPos(2,800)", "SetPos(2,500)", "SetPos(2,200)"}},
    };
    for (const Case& c : cases) {
        keeper.Clear();
        positions.Calls.Clear();
        Enter(3, "Steady State");
        Scan("Settings\\SS", c.start, c.stop, c.inc, 1.0);
        dynamic_cast<SteadyStateMode&>(*ActiveMode(w)).StartSteadyState();
        EXPECT_EQ(Moves(), c.moves) << c.start << " " << c.inc;
        const VbTable<qint32> s = Item(item)->SSData();
        ASSERT_EQ(s.UBound(2), c.moves.size());
        for (qint32 i = 1; i <= s.UBound(2); ++i) {
            EXPECT_EQ(s(0, i), c.start + (i - 1) * c.inc);
            // One second at 10 counts per nm and second.
            EXPECT_NEAR(s(1, i), 10 * s(0, i), 2) << i;
        }
        EXPECT_TRUE(Item(item)->DataValid());
        EXPECT_TRUE(Item(item)->NeedsSaved());
        EXPECT_EQ(tree.Image(item), QStringLiteral("TICK"));
        EXPECT_EQ(Item(item)->SSIncWL(), c.inc);
    }
}

TEST_F(SSTest, StopDuringACountDropsThatPointAndKeepsTheOthers) {
    Enter(3, "Steady State");
    Scan("Settings\\SS", 200, 800, 200, 1.0);
    During = [this] {
        // Half-way through the third point's gate.
        if (Moves().size() == 3 && clock.MonotonicNs() > 0) {
            static qint64 since = 0;
            if (since == 0) since = clock.MonotonicNs();
            if (clock.MonotonicNs() - since > 500000000) ActiveMode(w)->Stop();
        }
    };
    dynamic_cast<SteadyStateMode&>(*ActiveMode(w)).StartSteadyState();
    const VbTable<qint32> s = Item(item)->SSData();
    EXPECT_EQ(Moves().size(), 3);
    EXPECT_GT(s(1, 1), 0);
    EXPECT_GT(s(1, 2), 0);
    EXPECT_EQ(s(1, 3), 0);
    EXPECT_EQ(s(1, 4), 0);
    EXPECT_TRUE(Item(item)->DataValid());
    EXPECT_EQ(tree.Image(item), QStringLiteral("TICK"));
}

// The cursor stands still while the points arrive under it: the panel reads the point it
// stands on during the scan, not what it read before the scan began.
TEST_F(SSTest, TheCursorPanelReadsThePointTheCursorStandsOnDuringTheScan) {
    Enter(3, "Steady State");
    Scan("Settings\\SS", 200, 600, 200, 1.0);
    w.sbarInfo->Panel(QStringLiteral("CURSOR"))->SetText(QStringLiteral("Cursor: 1;0  "));
    graph.Cursor(QStringLiteral("Active")).SetX(200);
    QString whileThirdPointCounts;
    During = [&] {
        if (Moves().size() == 3 && whileThirdPointCounts.isEmpty()) whileThirdPointCounts = Info("CURSOR");
    };
    dynamic_cast<SteadyStateMode&>(*ActiveMode(w)).StartSteadyState();
    const VbTable<qint32> s = Item(item)->SSData();
    ASSERT_EQ(s.UBound(2), 3);
    ASSERT_GT(s(1, 1), 0);
    EXPECT_EQ(whileThirdPointCounts, QStringLiteral("Cursor: 200;%1  ").arg(s(1, 1)));
}

TEST_F(SSTest, AnIncrementOfZeroIsRefusedWithAMessageAndNothingMoves) {
    Enter(3, "Steady State");
    Scan("Settings\\SS", 200, 800, 0, 1.0);
    prompt.QueueMsgBox(Ui::OK);
    dynamic_cast<SteadyStateMode&>(*ActiveMode(w)).StartSteadyState();
    EXPECT_TRUE(Moves().isEmpty());
    ASSERT_FALSE(prompt.Asks().empty());
    EXPECT_TRUE(prompt.LastAsk().Text.contains(QStringLiteral("step increment is 0nm")));
    EXPECT_FALSE(Item(item)->DataValid());
}

TEST_F(SSTest, ABoardThatNeverClosesItsGateEndsTheScanWithABox) {
    Enter(3, "Steady State");
    Scan("Settings\\SS", 200, 800, 200, 1.0);
    // Counter 0 never counts: its gate stays armed.
    board.SetSignalRate(MNIDAQ::SourceTimebase100kHz, 0.0);
    prompt.QueueMsgBox(Ui::OK);
    dynamic_cast<SteadyStateMode&>(*ActiveMode(w)).StartSteadyState();
    EXPECT_EQ(Moves().size(), 1);
    ASSERT_FALSE(prompt.Asks().empty());
    EXPECT_TRUE(prompt.LastAsk().Text.contains(QStringLiteral("did not finish counting the point at 200nm")));
    EXPECT_TRUE(Item(item)->DataValid());
}

// The hub TDC card's rate route: each point waits for a refresh of the rate timer, which runs
// at 1.05 x the dwell during the scan and is put back as it was afterwards.
// The reference channel integrates while the signal channel counts, never longer than a second
// nor than the dwell: a short point is not held up by the reference.
TEST_F(SSTest, TheReferenceIntegratesDuringTheCountForTheDwellAtMostASecond) {
    struct Case {
        double dwell;
        QString integration;
    } cases[] = {{0.1, "SetSCD_R_IntegrationTime(0.1)"}, {1.0, "SetSCD_R_IntegrationTime(1)"},
                 {5.0, "SetSCD_R_IntegrationTime(1)"}};
    CallLog& optics = instruments.Optics.Calls;
    for (const Case& c : cases) {
        keeper.Clear();
        optics.Clear();
        instruments.Optics.ReferencePresent = true;
        instruments.Optics.ReferenceValue = 7.5;
        Enter(3, "Steady State");
        Scan("Settings\\SS", 400, 420, 10, c.dwell);
        // While the window waits for a count, the reference's acquisition is under way.
        int ticksWithTheReferencePending = 0;
        During = [&] {
            if (optics.Count(QStringLiteral("StartSCD_R_Acquire")) > optics.Count(QStringLiteral("FinishSCD_R_Acquire")))
                ++ticksWithTheReferencePending;
        };
        dynamic_cast<SteadyStateMode&>(*ActiveMode(w)).StartSteadyState();
        During = nullptr;
        EXPECT_EQ(optics.Of(QStringLiteral("SetSCD_R_IntegrationTime")), QStringList{c.integration}) << c.dwell;
        EXPECT_EQ(optics.Count(QStringLiteral("StartSCD_R_Acquire")), 3) << c.dwell;
        EXPECT_EQ(optics.Count(QStringLiteral("FinishSCD_R_Acquire")), 3) << c.dwell;
        EXPECT_EQ(optics.Count(QStringLiteral("SCD_R_Acquire")), 0) << "a whole reading after the count";
        EXPECT_GE(ticksWithTheReferencePending, 3) << c.dwell;
        const VbTable<float> r = Item(item)->RchanData();
        ASSERT_EQ(r.UBound(2), 3);
        for (qint32 i = 1; i <= 3; ++i) EXPECT_FLOAT_EQ(r(1, i), 7.5f) << i;
    }
}

TEST_F(SSTest, TheHubTDCRouteWaitsForARefreshPerPointAndRestoresTheTimer) {
    QTimer rateTimer;
    rateTimer.setInterval(1000);
    w.tmrBGRate = &rateTimer;
    instruments.Answer.RateCounterCard = QStringLiteral("TDC");
    Enter(3, "Steady State");
    Scan("Settings\\SS", 400, 420, 10, 0.1);
    QList<int> intervals;
    During = [&] {
        if (rateTimer.isActive() && !w.fSSRateReady) {
            intervals << rateTimer.interval();
            w.fSSRateReady = true;
        }
    };
    dynamic_cast<SteadyStateMode&>(*ActiveMode(w)).StartSteadyState();
    // One refresh after the integration time changed, then one per point.
    EXPECT_EQ(intervals, (QList<int>{105, 105, 105, 105}));
    EXPECT_EQ(Moves().size(), 3);
    EXPECT_EQ(rateTimer.interval(), 1000);
    EXPECT_FALSE(rateTimer.isActive());
    w.tmrBGRate = nullptr;
}

// The hub TDC card's meter reads counts per second; a point holds the counts of its dwell, as a
// point the counter board counts does, so a dark offset in counts/s is weighed against the
// spectrum's own rate.
TEST_F(SSTest, TheHubTDCRouteStoresTheCountsOfEachDwell) {
    struct MeterCard : NullTDCDriver {
        qint32 GetRatemeter(qint16 meter) override { return meter == TdcRateMeter::Stop ? 199522 : 0; }
    };
    CardDriverRegistry::Register(DAQCardType::TDC, [](ICardHost&) { return std::make_unique<MeterCard>(); });
    MakeCard(DAQCardType::TDC);
    CardDriverRegistry::Register(DAQCardType::TDC, MakeTDCDriver);
    QTimer rateTimer;
    w.tmrBGRate = &rateTimer;
    instruments.Answer.RateCounterCard = QStringLiteral("TDC");
    During = [&] {
        if (rateTimer.isActive()) w.fSSRateReady = true;
    };
    const struct {
        double dwell;
        qint32 count;
    } cases[] = {{0.1, 19952}, {1.0, 199522}, {10.0, 1995220}};
    for (const auto& c : cases) {
        keeper.Clear();
        Enter(3, "Steady State");
        Scan("Settings\\SS", 440, 450, 10, c.dwell);
        dynamic_cast<SteadyStateMode&>(*ActiveMode(w)).StartSteadyState();
        const VbTable<qint32> s = Item(item)->SSData();
        ASSERT_EQ(s.UBound(2), 2) << c.dwell;
        EXPECT_EQ(s(1, 1), c.count) << c.dwell;
        EXPECT_EQ(s(1, 2), c.count) << c.dwell;
    }
    During = nullptr;
    w.tmrBGRate = nullptr;
}

TEST_F(SSTest, AHubTDCThatNeverRefreshesEndsTheScanWithABox) {
    QTimer rateTimer;
    w.tmrBGRate = &rateTimer;
    instruments.Answer.RateCounterCard = QStringLiteral("TDC");
    Enter(3, "Steady State");
    Scan("Settings\\SS", 400, 420, 10, 1.0);
    prompt.QueueMsgBox(Ui::OK);
    dynamic_cast<SteadyStateMode&>(*ActiveMode(w)).StartSteadyState();
    EXPECT_TRUE(Moves().isEmpty());
    EXPECT_TRUE(prompt.LastAsk().Text.contains(QStringLiteral("gave no count rate")));
    EXPECT_TRUE(Item(item)->DataValid());
    w.tmrBGRate = nullptr;
}

// The corrections window of a steady-state scan is reached by keys as the other windows are:
// by the letter of its entry in the View menu, which the spectrum scans show beside their bar's
// button (greyed in the gated scan, as its button is) and no other measurement does.
TEST_F(SSTest, TheCorrectionsWindowOpensByTheLetterOfItsViewMenuEntry) {
    ToolBarBinding& bar = *w.abarBinding;
    bar.UnavailableReason = [this](const QString& key) { return commands.UnavailableReason(key); };
    QMenu* view = bar.Menu(QStringLiteral("mnuView"));
    QAction* entry = bar.Action(QStringLiteral("DisplayChan"));
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->actions().contains(entry));
    const auto shown = [&] {
        bar.SyncAll();
        return entry->isVisible();
    };

    Enter(3, "Steady State");
    VbTable<qint32> spectrum(0, 1, 1, 2);
    spectrum(0, 1) = 300;
    spectrum(0, 2) = 310;
    spectrum(1, 1) = 5;
    spectrum(1, 2) = 7;
    Item(item)->SetSSData(spectrum);
    Item(item)->SetDataValid(true);
    ASSERT_TRUE(shown());
    EXPECT_TRUE(entry->isEnabled());
    prompt.QueueModal(QDialog::Rejected);
    view->popup(QPoint(0, 0));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    QTest::keyClick(view, Qt::Key_D);
    EXPECT_FALSE(view->isVisible());
    ASSERT_FALSE(prompt.Asks().empty());
    EXPECT_EQ(prompt.LastAsk().DialogClass, QStringLiteral("FDisplayChannel"));

    w.MeasurementInit();
    EXPECT_FALSE(shown()) << "the View menu of a measurement without spectra offers the corrections window";
    Enter(9, "Gated Steady State");
    ASSERT_TRUE(shown());
    EXPECT_FALSE(entry->isEnabled());
}

TEST_F(SSTest, TheViewShowsThePeakAndNoDataAsNotAvailable) {
    Enter(3, "Steady State");
    ActiveMode(w)->ItemClick(item, false);
    EXPECT_EQ(Info("PEAK"), QStringLiteral("Peak: n/a  "));
    EXPECT_EQ(Info("RT"), QStringLiteral("n/a  "));
    VbTable<qint32> s = WavelengthScan::Wavelengths<qint32>(400, 10, 3);
    s(1, 1) = 5;
    s(1, 2) = 9;
    s(1, 3) = 9;
    Item(item)->SetSSData(s);
    Item(item)->SetDataValid(true);
    BarTool("DisplayS").SetChecked(true);
    ActiveMode(w)->ItemClick(item, false);
    // The first of equal maxima.
    EXPECT_EQ(Info("PEAK"), QStringLiteral("Peak: 410;9  "));
    EXPECT_FALSE(BarTool("Start").Enabled());
}

// An item the steady-state view does not serve ends the program; its log line names this view
// (it named the turret view, whose code it was copied from).
TEST_F(SSTest, AnItemKindTheViewDoesNotServeEndsTheProgramUnderItsOwnName) {
    Enter(3, "Steady State");
    Item(item)->SetItemType(TreeItemType::Decay);
    prompt.QueueMsgBox(Ui::OK);
    EXPECT_THROW(ActiveMode(w)->ItemClick(item, false), RunFatal);
    EXPECT_TRUE(TestLogText().contains(QStringLiteral("AFMain.HandleSSClick: invalid ItemType ") +
                                       QString::number(TreeItemType::Decay)));
}

// With Display S and Display R both ticked the R channel is drawn last: it stays on Active and
// gives the peak, in the decimal form.
TEST_F(SSTest, TheLastChannelDrawnStaysOnActiveAndGivesThePeak) {
    Enter(3, "Steady State");
    VbTable<qint32> s = WavelengthScan::Wavelengths<qint32>(400, 10, 3);
    s(1, 2) = 900;
    VbTable<float> r = WavelengthScan::Wavelengths<float>(400, 10, 3);
    r(1, 3) = 1.25f;
    Item(item)->SetSSData(s);
    Item(item)->SetRchanData(r);
    Item(item)->SetDataValid(true);
    Item(item)->SetRchanDataValid(true);
    w.abarMain->Bands(QStringLiteral("mnuTree")).Tools(QStringLiteral("DisplayS")).SetChecked(true);
    w.abarMain->Bands(QStringLiteral("mnuTree")).Tools(QStringLiteral("DisplayR")).SetChecked(true);
    ActiveMode(w)->ItemClick(item, false);
    EXPECT_EQ(Info("PEAK"), QStringLiteral("Peak: 420;1.25  "));
    const auto& active = dynamic_cast<FakeGraph::FakePlot&>(graph.Plot(QStringLiteral("Active")));
    EXPECT_EQ(active.YData(), (std::vector<double>{0.0, 0.0, 1.25}));
}

// A corrected curve at or below zero everywhere (a dark offset larger than the signal) still
// has its peak at one of its own wavelengths.
TEST_F(SSTest, ACorrectedCurveBelowZeroHasItsPeakAtItsHighestPoint) {
    Enter(3, "Steady State");
    VbTable<qint32> s = WavelengthScan::Wavelengths<qint32>(300, 10, 3);
    VbTable<float> more = WavelengthScan::Wavelengths<float>(300, 10, 3);
    more(1, 1) = -3.5f;
    more(1, 2) = -1.25f;
    more(1, 3) = -2.0f;
    Item(item)->SetSSData(s);
    Item(item)->SetMoreData(more);
    Item(item)->SetDataValid(true);
    Item(item)->SetMoreDataValid(true);
    w.abarMain->Bands(QStringLiteral("mnuTree")).Tools(QStringLiteral("DisplayProcessedData")).SetChecked(true);
    ActiveMode(w)->ItemClick(item, false);
    EXPECT_EQ(Info("PEAK"), QStringLiteral("Peak: 310;-1.25  "));
    // All zero: the first point.
    more(1, 1) = more(1, 2) = more(1, 3) = 0.0f;
    Item(item)->SetMoreData(more);
    ActiveMode(w)->ItemClick(item, false);
    EXPECT_EQ(Info("PEAK"), QStringLiteral("Peak: 300;0.0  "));
}

// Settings that hold none of the scan's values (a configuration made in KVConfigurator has no
// section for them): OK on the untouched parameter window runs the scan the window showed, its
// points, dwell and count mode, and for the gated scan its trigger and gate.
TEST_F(SSTest, AnUntouchedWindowOverSettingsWithoutTheScanRunsWhatItShowed) {
    struct Case {
        qint16 mode;
        const char* caption;
    } cases[] = {{3, "Steady State"}, {9, "Gated Steady State"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        keeper.Clear();
        positions.Calls.Clear();
        prompt.Clear();
        Enter(c.mode, c.caption);
        int selected = -1, start = 0, stop = 0, inc = 0;
        double dwell = 0, freq = 0, rep = 0, width = 0, delay = 0;
        bool rev = true;
        prompt.QueueModal([&](QDialog& d) {
            auto& p = dynamic_cast<ScanParamsDialog&>(d);
            selected = p.Selected();
            start = p.cwStartWL->value();
            stop = p.cwStopWL->value();
            inc = p.cwIncWL->value();
            dwell = p.cwDwell->value();
            rev = p.chkRevMode->isChecked();
            if (auto* g = dynamic_cast<FGSSParams*>(&d)) {
                freq = g->cwneFreq->value();
                rep = g->cwneRepDuration->value() / 1e6;
                width = g->cwneGateWidth->value() / 1e6;
                delay = g->cwneGateDelay->value() / 1e6;
            }
            p.cmdOK->click();
            return d.result();
        });
        prompt.QueueMsgBox(Ui::OK);   // answers a limit box, should one come
        ActiveMode(w)->Start();
        ASSERT_EQ(selected, 0);
        ASSERT_LT(start, stop);
        QStringList shown;
        for (int wl = start; wl <= stop; wl += inc) shown << QStringLiteral("SetPos(1,%1)").arg(wl);
        EXPECT_EQ(Moves(), shown) << "shown: " << start << " to " << stop << " by " << inc;
        const std::shared_ptr<CTreeItem> it = Item(item);
        if (c.mode == 3) {
            EXPECT_EQ(it->SSData().UBound(2), shown.size());
            EXPECT_EQ(it->SSIncWL(), inc);
            EXPECT_FLOAT_EQ(it->SSDwell(), static_cast<float>(dwell));
            EXPECT_EQ(it->SSCountMode(), rev ? 1 : 0);
        } else {
            EXPECT_EQ(it->GSSData().UBound(2), shown.size());
            EXPECT_EQ(it->GSSIncWL(), inc);
            EXPECT_FLOAT_EQ(it->GSSDwell(), static_cast<float>(dwell));
            EXPECT_FLOAT_EQ(it->GSSFreq(), static_cast<float>(freq));
            EXPECT_FLOAT_EQ(it->GSSRepDuration(), static_cast<float>(rep));
            EXPECT_FLOAT_EQ(it->GSSGateDuration(), static_cast<float>(width));
            EXPECT_FLOAT_EQ(it->GSSGateDelay(), static_cast<float>(delay));
            EXPECT_EQ(it->GSSCountMode(), rev ? 1 : 0);
        }
    }
}

// ---- Gated

using GSSTest = SpectrumTest;

TEST_F(GSSTest, TimingValues) {
    struct Case {
        double freq, dwell, rep, delay, width;
        qint32 pulses;
        double duty, limit, phase1, phase2;
    } cases[] = {
        {100, 1, 5e-7, 0, 5e-7, 100, 5e-5, 100, 2, 40},
        {100, 1, 5e-3, 0, 5e-7, 100, 0.501, 100, 2, 40},
        {10, 2.5, 5e-7, 1e-3, 2e-3, 25, 5e-6, 100000, 79996, 160000},
    };
    for (const Case& c : cases) {
        const auto t = GatedSteadyStateMode::TimingOf(c.freq, c.dwell, c.rep, c.delay, c.width, 10);
        EXPECT_EQ(t.Pulses, c.pulses);
        EXPECT_NEAR(t.Duty, c.duty, 1e-12);
        EXPECT_NEAR(t.Limit, c.limit, 1e-6);
        EXPECT_NEAR(t.Phase1, c.phase1, 1e-6);
        EXPECT_NEAR(t.Phase2, c.phase2, 1e-6);
    }
}

// The settings are decimal texts: a pulse of 5 ms at 100 Hz is a duty of exactly one half (sent
// as 0.501), and the default gate's limit is exactly 100 counts, which a point of 100 does not
// pass.
TEST_F(GSSTest, TheTimingIsWorkedOutFromTheSettingsAsTheyStand) {
    struct Case {
        const char* rep;
        const char* width;
        quint32 counts;
        const char* train;
        float duty;
        bool limitBox;
    } cases[] = {
        {"0.005", "5E-07", 100, "PulseTrain 100 100 0.501", 0.501f, false},
        {"5E-07", "5E-07", 100, "PulseTrain 100 100 5e-05", 5e-05f, false},
        {"5E-07", "5E-07", 101, "PulseTrain 100 100 5e-05", 5e-05f, true},
        {"0.0025", "0.000001", 200, "PulseTrain 100 100 0.25", 0.25f, false},
        {"0.0025", "0.000001", 201, "PulseTrain 100 100 0.25", 0.25f, true},
    };
    // Every point counts the same number of photons.
    struct FixedCounts : SimGatedCounterControls {
        quint32 Photons = 0;
        Reading Read(Control control) override {
            Reading r = SimGatedCounterControls::Read(control);
            if (control == Control::Photon) r.Count = Photons;
            return r;
        }
    } fixed;
    IGatedCounterControls::Install(&fixed);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rep) + " " + c.width + " " + std::to_string(c.counts));
        keeper.Clear();
        prompt.Clear();
        fixed.Calls.clear();
        fixed.Photons = c.counts;
        Enter(9, "Gated Steady State");
        Scan("Settings\\GSS", 400, 500, 100, 1.0);
        SSSet(QStringLiteral("Settings\\GSS\\1"), "Freq", QStringLiteral("100"));
        SSSet(QStringLiteral("Settings\\GSS\\1"), "RepDuration", QString::fromLatin1(c.rep));
        SSSet(QStringLiteral("Settings\\GSS\\1"), "GateDuration", QString::fromLatin1(c.width));
        prompt.QueueMsgBox(Ui::OK);   // answers a limit box, should one come
        dynamic_cast<GatedSteadyStateMode&>(*ActiveMode(w)).StartGSS();
        EXPECT_TRUE(fixed.Calls.contains(QString::fromLatin1(c.train))) << fixed.Calls.join(QStringLiteral(", ")).toStdString();
        EXPECT_EQ(Item(item)->GSSDuty(), c.duty);
        EXPECT_EQ(Item(item)->GSSData()(1, 2), static_cast<qint32>(c.counts));
        bool limitBox = false;
        for (const auto& a : prompt.Asks()) limitBox = limitBox || a.Title == QStringLiteral("GSS Limit");
        EXPECT_EQ(limitBox, c.limitBox);
    }
    IGatedCounterControls::Install(&gated);
}

TEST_F(GSSTest, APointRunsTheControlsInOrderAndCountsInsideTheGates) {
    Enter(9, "Gated Steady State");
    Scan("Settings\\GSS", 400, 500, 100, 1.0);
    SSSet(QStringLiteral("Settings\\GSS\\1"), "GateDelay", 1e-3);
    SSSet(QStringLiteral("Settings\\GSS\\1"), "GateDuration", 5e-3);
    gated.SampleSource = [] {
        SimGatedCounterControls::Sample s;
        s.Path.EmissionNm = 550;
        return s;
    };
    gated.Calls.clear();
    dynamic_cast<GatedSteadyStateMode&>(*ActiveMode(w)).StartGSS();
    QStringList firstPoint;
    for (const QString& call : gated.Calls)
        if (!call.startsWith(QStringLiteral("Read"))) firstPoint << call;
    firstPoint = firstPoint.mid(0, 18);
    EXPECT_EQ(firstPoint, (QStringList{"CounterNumber 3", "PulseTrain 100 100 5e-05", "Route 1 14 35 0 7",
                                       "GatePhases 79996 400000", "Route 1 15 35 0 5", "Configure Trigger",
                                       "Configure Gate", "Count Photon 0", "Configure Photon", "Count Monitor 0",
                                       "Configure Monitor", "Start Monitor", "Start Photon", "Start Gate",
                                       "Start Trigger", "Stop Trigger", "Stop Gate", "Stop Photon"}));
    const VbTable<qint32> g = Item(item)->GSSData();
    ASSERT_EQ(g.UBound(2), 2);
    // The phosphorescence of 100 flashes through a 1-6 ms gate: about 100 x 50 x 0.365.
    EXPECT_NEAR(g(1, 1), 1827, 200);
    EXPECT_TRUE(Item(item)->DataValid());
    EXPECT_EQ(Item(item)->GSSCountMode(), 0);
}

// The run does not select its item again at the end, so nothing else tells the panel that the
// cursor now stands on a measured point.
TEST_F(GSSTest, TheCursorPanelReadsThePointTheCursorStandsOn) {
    Enter(9, "Gated Steady State");
    Scan("Settings\\GSS", 400, 500, 100, 1.0);
    w.sbarInfo->Panel(QStringLiteral("CURSOR"))->SetText(QStringLiteral("Cursor: 1;0  "));
    graph.Cursor(QStringLiteral("Active")).SetX(400);
    dynamic_cast<GatedSteadyStateMode&>(*ActiveMode(w)).StartGSS();
    const VbTable<qint32> g = Item(item)->GSSData();
    ASSERT_EQ(g.UBound(2), 2);
    ASSERT_GT(g(1, 1), 0);
    EXPECT_EQ(Info("CURSOR"), QStringLiteral("Cursor: 400;%1  ").arg(g(1, 1)));
}

TEST_F(GSSTest, CountsAboveTheLimitAreReportedOnceAtTheEnd) {
    Enter(9, "Gated Steady State");
    Scan("Settings\\GSS", 400, 600, 100, 1.0);
    // Defaults: L = 100 counts; a sample so bright that each flash brings some 200 photons of
    // fluorescence into the gate, far beyond what a photon counter counts.
    gated.SampleSource = [] {
        SimGatedCounterControls::Sample s;
        s.Phosphorescence.PromptCountsPerFlash = 200;
        return s;
    };
    prompt.QueueMsgBox(Ui::OK);
    dynamic_cast<GatedSteadyStateMode&>(*ActiveMode(w)).StartGSS();
    int limitBoxes = 0;
    for (const auto& a : prompt.Asks()) limitBoxes += a.Title == QStringLiteral("GSS Limit");
    EXPECT_EQ(limitBoxes, 1);
    EXPECT_EQ(graph.YAxis().ValuePairCount(), 1);
    EXPECT_NEAR(graph.YAxis().ValuePairValue(1), 100.0, 1e-4);
    // The marker says what it is, not a bare "Limit".
    EXPECT_EQ(graph.YAxis().ValuePairName(1), QStringLiteral("GSS limit: 100 counts"));
}

// The demonstration instrument's sample (the shipped configuration's simulation keys) scanned
// across its emission band with the default trigger, gate and dwell: a photon counter's counts,
// every point well under the limit the scan warns at, with the fluorescence band's peak.
TEST_F(GSSTest, TheDemonstrationSampleCountsUnderTheLimitAtTheDefaultGate) {
    ASSERT_TRUE(MRegistryUtil::LoadRegFile(TestMain::SourceDir() +
                                           QStringLiteral("/resources/Config/SimulatedGatedSteadyState.reg")));
    Enter(9, "Gated Steady State");
    Scan("Settings\\GSS", 300, 800, 10, 1.0);
    const double limit = GatedSteadyStateMode::TimingOf(100, 1, 5e-7, 0, 5e-7, 10).Limit;
    ASSERT_NEAR(limit, 100.0, 1e-9);
    double mostExpected = 0.0;
    gated.SampleSource = [this, &mostExpected] {
        SimGatedCounterControls::Sample s;
        s.Path.ExcitationNm = positions.Devices[1].Position.ToDouble();
        s.Path.EmissionNm = positions.Devices[2].Position.ToDouble();
        s.Emission = SimulationSettings::Emission();
        s.Phosphorescence = SimulationSettings::Phosphorescence();
        mostExpected = std::max(mostExpected, gated.ExpectedPerGate(s) * 100);
        return s;
    };
    prompt.QueueMsgBox(Ui::OK);   // answers a limit box, should one come
    dynamic_cast<GatedSteadyStateMode&>(*ActiveMode(w)).StartGSS();
    for (const auto& a : prompt.Asks()) EXPECT_NE(a.Title, QStringLiteral("GSS Limit")) << a.Text.toStdString();
    // Half the limit at most on average, so that the noise of a point does not reach it.
    EXPECT_GT(mostExpected, 20.0);
    EXPECT_LT(mostExpected, limit / 2);
    const VbTable<qint32> g = Item(item)->GSSData();
    ASSERT_EQ(g.UBound(2) - g.LBound(2) + 1, 51);
    qint32 peak = g.LBound(2);
    QStringList over;
    for (qint32 i = g.LBound(2); i <= g.UBound(2); ++i) {
        if (g(1, i) > limit) over << QStringLiteral("%1 nm: %2").arg(g(0, i)).arg(g(1, i));
        if (g(1, i) > g(1, peak)) peak = i;
    }
    EXPECT_EQ(over, QStringList()) << "points over the limit";
    // The fluorescence band at 447 nm, its counts Poisson-scattered by a few nanometres.
    EXPECT_GE(g(0, peak), 420);
    EXPECT_LE(g(0, peak), 480);
    EXPECT_LT(g(1, g.LBound(2)), g(1, peak) / 4) << "300 nm";
    EXPECT_LT(g(1, g.UBound(2)), g(1, peak) / 4) << "800 nm";
}

TEST_F(GSSTest, StopDuringABurstStopsTheGeneratorsAndKeepsEarlierPoints) {
    Enter(9, "Gated Steady State");
    Scan("Settings\\GSS", 400, 600, 100, 1.0);
    gated.SampleSource = [] { return SimGatedCounterControls::Sample{}; };
    During = [this] {
        if (gated.Calls.count(QStringLiteral("Start Trigger")) == 2) ActiveMode(w)->Stop();
    };
    dynamic_cast<GatedSteadyStateMode&>(*ActiveMode(w)).StartGSS();
    const VbTable<qint32> g = Item(item)->GSSData();
    EXPECT_GT(g(1, 1), 0);
    EXPECT_EQ(g(1, 2), 0);
    EXPECT_EQ(g(1, 3), 0);
    EXPECT_EQ(gated.Calls.count(QStringLiteral("Start Trigger")), 2);
    EXPECT_EQ(gated.Calls.back(), QStringLiteral("Stop Monitor"));
    EXPECT_TRUE(Item(item)->DataValid());
}

TEST_F(GSSTest, ABurstThatNeverCompletesTimesOutWithABox) {
    Enter(9, "Gated Steady State");
    Scan("Settings\\GSS", 400, 600, 100, 1.0);
    // The trigger's device is not the counter board's: no pulse is sent.
    gated.SetDevice(IGatedCounterControls::Control::Trigger, 5);
    prompt.QueueMsgBox(Ui::OK);
    dynamic_cast<GatedSteadyStateMode&>(*ActiveMode(w)).StartGSS();
    EXPECT_EQ(gated.Calls.count(QStringLiteral("Start Trigger")), 1);
    bool box = false;
    for (const auto& a : prompt.Asks()) box = box || a.Text.contains(QStringLiteral("did not complete a burst of 100"));
    EXPECT_TRUE(box);
}

TEST_F(GSSTest, RateMetersOnAtStartComeBackWithTheirChannels) {
    Enter(9, "Gated Steady State");
    Scan("Settings\\GSS", 400, 400, 100, 1.0);
    SSSet(QStringLiteral("Settings\\GSS\\1"), "GateDelay", 1e-3);
    SSSet(QStringLiteral("Settings\\GSS\\1"), "GateDuration", 5e-3);
    QString started;
    w.RateChannelOn = {true, false, true, false, false, true};
    w.fRatemetersOn = true;
    During = [&] {
        if (!w.fRatemetersOn && started.isEmpty()) started = QStringLiteral("stopped");
    };
    dynamic_cast<GatedSteadyStateMode&>(*ActiveMode(w)).StartGSS();
    EXPECT_EQ(started, QStringLiteral("stopped"));
    EXPECT_TRUE(w.fRatemetersOn);
    EXPECT_EQ(w.RateChannelOn, (std::array<bool, 6>{true, false, true, false, false, true}));
}

TEST_F(GSSTest, TheViewDrawsTheLimitMarkerAndRemovesItWithoutData) {
    Enter(9, "Gated Steady State");
    ActiveMode(w)->ItemClick(item, false);
    EXPECT_EQ(graph.YAxis().ValuePairCount(), 0);
    VbTable<qint32> g = WavelengthScan::Wavelengths<qint32>(400, 10, 2);
    Item(item)->SetGSSData(g);
    Item(item)->SetGSSGateDuration(0.0f);
    Item(item)->SetGSSFreq(100);
    Item(item)->SetGSSDwell(1);
    Item(item)->SetDataValid(true);
    ActiveMode(w)->ItemClick(item, false);
    EXPECT_EQ(Info("PEAK"), QStringLiteral("Peak: 0;0  "));
    ASSERT_EQ(graph.YAxis().ValuePairCount(), 1);
    EXPECT_EQ(graph.YAxis().ValuePairValue(1), 0.0);
}

// A spectrum imported into a plot keeps the limit of the gate it was counted with: a 5 ms gate's
// spectrum in a plot last measured with a 0.5 us gate is marked at its own 1,000,000 counts,
// and a file that does not give its gate leaves the curve without a limit.
TEST_F(GSSTest, AnImportedSpectrumIsMarkedWithTheLimitOfItsOwnGate) {
    Enter(9, "Gated Steady State");
    Item(item)->SetGSSData(WavelengthScan::Wavelengths<qint32>(400, 10, 2));
    Item(item)->SetGSSGateDuration(5e-7f);
    Item(item)->SetGSSFreq(100);
    Item(item)->SetGSSDwell(1);
    Item(item)->SetDataValid(true);
    ActiveMode(w)->ItemClick(item, false);
    ASSERT_EQ(graph.YAxis().ValuePairCount(), 1);
    EXPECT_EQ(graph.YAxis().ValuePairName(1), QStringLiteral("GSS limit: 100 counts"));

    const QByteArray head = "{KV:GSS} - this is a file signature, please do not edit it\r\n"
                            "Gated steady state measurement: Plot 1\r\nMeasured at: 14/12/2026 09:00:00\r\n\r\n"
                            "Measurement parameters:\r\nEmission 1 Scan\r\nStart: 400nm\r\nStop: 410nm\r\n"
                            "Increment: 10nm\r\nDwell time: 1s\r\nCount mode: Forward\r\n";
    const QByteArray gate = "Rep. rate: 100Hz\r\nRep. duration: 5E-07s\r\nGate width: 0.005s\r\nGate delay: 0s\r\n";
    const QByteArray data = "\r\n{DATA} - this is a file signature, please do not edit it\r\n"
                            "Wavelength (nm)\tCounts\tmicroAmps\tCorrectedData\r\n400\t5\r\n410\t7\r\n";
    struct Case {
        QByteArray file;
        int pairs;
        const char* marker;
    } cases[] = {
        {head + gate + data, 1, "GSS limit: 1,000,000 counts"},
        {head + data, 0, ""},
    };
    for (const Case& c : cases) {
        const QString path = home.Path() + QStringLiteral("/gated.txt");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.file);
        f.close();
        w.hMenuItem = item;
        prompt.QueueOpenFile(path);
        w.ImportText();
        EXPECT_EQ(Item(item)->GSSData()(1, 2), 7);
        ASSERT_EQ(graph.YAxis().ValuePairCount(), c.pairs) << c.marker;
        if (c.pairs) {
            EXPECT_EQ(graph.YAxis().ValuePairName(1), QString::fromLatin1(c.marker));
        }
        // Shown again later, the curve keeps what it was imported with.
        ActiveMode(w)->ItemClick(item, false);
        EXPECT_EQ(graph.YAxis().ValuePairCount(), c.pairs) << c.marker;
    }
}

// ---- The parameter windows

class ParamsTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& d = devices.Register(2, 1, DevicePos::FromDouble(450));
        d.Min = 200;
        d.Max = 640;
    }
    TestHome home;
    Ui::ScriptedPrompt prompt;
    FakeDevices devices;
};

TEST_F(ParamsTest, AStopTheStepMissesOffersBothStopsWithinTheMonochromator) {
    FSSParams p(devices, false);
    ASSERT_EQ(p.Selected(), 1);   // the only registered monochromator
    p.cwStartWL->setValue(250);
    p.cwStopWL->setValue(600);
    p.cwIncWL->setValue(100);
    QStringList captions;
    prompt.QueueModal([&](QDialog& d) {
        auto& x = static_cast<CXBoxDialog&>(d);
        for (int id : x.ButtonIds()) captions << x.CaptionOf(id);
        x.Press(x.ButtonIds()[0]);   // the lower stop
        return d.result();
    });
    EXPECT_TRUE(p.Apply());
    // 650 nm lies beyond the monochromator's 640 nm: only 550 nm and Cancel are offered.
    EXPECT_EQ(captions, (QStringList{"550nm", "&Cancel"}));
    EXPECT_EQ(MGlobals::GetSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings\\SS\\1"), QStringLiteral("Stop"), 0),
              QStringLiteral("550"));

    devices.Devices[2].Max = 900;
    FSSParams q(devices, false);
    q.cwStartWL->setValue(250);
    q.cwStopWL->setValue(600);
    q.cwIncWL->setValue(100);
    captions.clear();
    prompt.QueueModal([&](QDialog& d) {
        auto& x = static_cast<CXBoxDialog&>(d);
        for (int id : x.ButtonIds()) captions << x.CaptionOf(id);
        x.Press(x.ButtonIds()[1]);
        return d.result();
    });
    EXPECT_TRUE(q.Apply());
    EXPECT_EQ(captions, (QStringList{"550nm", "650nm", "&Cancel"}));
    EXPECT_EQ(q.cwStopWL->value(), 650);
}

TEST_F(ParamsTest, TheParameterWindowsAreWideEnoughForTheirCaptions) {
    FSSParams ss(devices, false);
    FGSSParams gss(devices);
    for (QDialog* d : std::initializer_list<QDialog*>{&ss, &gss}) {
        d->show();
        EXPECT_GE(d->width(), Ui::TitleBoxWidth(d->windowTitle())) << d->windowTitle().toStdString();
        d->hide();
    }
}

TEST_F(ParamsTest, AFittingStopIsAcceptedAndAStopBelowStartRefused) {
    FSSParams p(devices, false);
    p.cwStartWL->setValue(250);
    p.cwStopWL->setValue(550);
    p.cwIncWL->setValue(100);
    EXPECT_TRUE(p.Apply());
    EXPECT_TRUE(prompt.Asks().empty());
    p.cwStopWL->setValue(250);
    prompt.QueueMsgBox(Ui::OK);
    EXPECT_FALSE(p.Apply());
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("Stop wavelength must be greater than start wavelength."));
    // The increment box refuses 0.
    EXPECT_EQ(p.cwIncWL->minimum(), 1);
}

// With the hub's TDC card the dwell is one of its integration times and the count mode is not
// offered; the list's choice is what is saved.
TEST_F(ParamsTest, WithTheHubTDCCardTheDwellComesFromTheList) {
    MGlobals::SaveSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings\\SS\\1"), QStringLiteral("Dwell"), 10);
    FSSParams p(devices, true);
    EXPECT_FALSE(p.cwDwell->isVisibleTo(&p));
    EXPECT_FALSE(p.chkRevMode->isVisibleTo(&p));
    EXPECT_TRUE(p.cboDwell->isVisibleTo(&p));
    EXPECT_EQ(p.cboDwell->currentText(), QStringLiteral("10s"));
    p.cboDwell->setCurrentIndex(0);
    p.cwStartWL->setValue(300);
    p.cwStopWL->setValue(500);
    p.cwIncWL->setValue(50);
    ASSERT_TRUE(p.Apply());
    EXPECT_EQ(MGlobals::GetSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings\\SS\\1"), QStringLiteral("Dwell"), 0),
              QStringLiteral("0.1"));
    EXPECT_EQ(MGlobals::GetSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings\\SS"), QStringLiteral("Selected"), 0),
              QStringLiteral("1"));
    // Cancel leaves with Cancel set.
    p.cmdCancel->click();
    EXPECT_TRUE(p.Cancel());
}

TEST_F(ParamsTest, TheGatedDwellMustExceedThePeriod) {
    devices.Register(2, 1).Enabled = true;
    FGSSParams p(devices);
    ASSERT_EQ(p.Selected(), -1);   // LastMono 0 is not offered
    p.ChooseMono(1);
    p.cwneFreq->setValue(100);
    EXPECT_EQ(p.lblTriggerPeriod->text(), QStringLiteral("Period ") + MGlobals::FormatTime(1e7f, 2));
    // The pulse and gate fields are in microseconds.
    EXPECT_NEAR(p.cwneRepDuration->maximum(), 5000.0, 1e-6);
    EXPECT_NEAR(p.cwneGateWidth->maximum(), 9500.0, 1e-6);
    p.cwneGateWidth->setValue(1000.0);
    EXPECT_NEAR(p.cwneGateDelay->maximum(), 9000.0, 1e-6);
    p.cwStartWL->setValue(300);
    p.cwStopWL->setValue(500);
    p.cwIncWL->setValue(100);
    p.cwDwell->setValue(0.01);
    prompt.QueueMsgBox(Ui::OK);
    EXPECT_FALSE(p.Apply());
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("GSS Paramters"));
    p.cwDwell->setValue(0.02);
    EXPECT_TRUE(p.Apply());
    EXPECT_EQ(MGlobals::GetSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings\\GSS"), QStringLiteral("LastMono"), 0),
              QStringLiteral("1"));
}

// The shortest pulse and gate, 500 ns, read as 0.5 us, and are kept in seconds as before.
TEST_F(ParamsTest, GatedPulseAndGateTimesReadInMicrosecondsAndAreSavedInSeconds) {
    devices.Register(2, 1).Enabled = true;
    FGSSParams p(devices);
    p.ChooseMono(1);
    EXPECT_EQ(p.cwneRepDuration->text(), QStringLiteral("0.5 \u00B5s"));
    EXPECT_EQ(p.cwneGateWidth->text(), QStringLiteral("0.5 \u00B5s"));
    EXPECT_EQ(p.cwneGateDelay->text(), QStringLiteral("0.0 \u00B5s"));
    p.cwneGateWidth->setValue(250.0);
    p.cwneGateDelay->setValue(1.5);
    p.cwStartWL->setValue(300);
    p.cwStopWL->setValue(500);
    p.cwIncWL->setValue(100);
    p.cwDwell->setValue(1.0);
    ASSERT_TRUE(p.Apply());
    const auto saved = [](const char* key) {
        return Vb::Val(MGlobals::GetSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings\\GSS\\1"), QString::fromLatin1(key), 0));
    };
    // The pulse left as the window showed it is stored too: the run reads what was shown.
    EXPECT_NEAR(saved("RepDuration"), 5e-7, 1e-15);
    EXPECT_NEAR(saved("GateDuration"), 2.5e-4, 1e-12);
    EXPECT_NEAR(saved("GateDelay"), 1.5e-6, 1e-12);
    // Opened again, the fields show what was saved.
    FGSSParams again(devices);
    again.ChooseMono(1);
    EXPECT_EQ(again.cwneGateWidth->text(), QStringLiteral("250.0 \u00B5s"));
    EXPECT_EQ(again.cwneRepDuration->text(), QStringLiteral("0.5 \u00B5s"));
}

TEST_F(ParamsTest, AMonochromatorNotUnderComputerControlIsOfferedOnlyForSteadyState) {
    devices.Devices[2].Enabled = false;
    FSSParams ss(devices, false);
    EXPECT_TRUE(ss.optSSMono(1)->isEnabled());
    prompt.QueueMsgBox(Ui::OK);
    FGSSParams gss(devices);
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Gated Steady State"));
    EXPECT_FALSE(gss.optSSMono(1)->isEnabled());
    EXPECT_FALSE(gss.cmdOK->isEnabled());
}

} // namespace
