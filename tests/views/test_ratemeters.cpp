// The foreground rate meters: the channel map of both sources, the 10001-value histories and
// their files, the counter board's re-programming order, the integration choice, and closing.
#include "Clock.h"
#include "SimCounterBoard.h"
#include "FRatemeters.h"
#include "MGlobalsSettings.h"
#include "MNIDAQ.h"
#include "RateBar.h"
#include "ScriptedPrompt.h"
#include "TdcRateMeters.h"
#include "TestHome.h"
#include <QFile>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <qcustomplot.h>

namespace {

using namespace MNIDAQ;

// SetUp installs the fake clock and the simulated counter board for the whole test; TearDown
// removes them in reverse order so no later test sees them. Answers for the save dialog and the
// message boxes are queued on prompt.
class Ratemeters : public ::testing::Test {
protected:
    void SetUp() override {
        Clock::Install(&clock);
        InstallBoard(&board);
    }
    void TearDown() override {
        InstallBoard(nullptr);
        Clock::Install(nullptr);
    }
    // Meter m reads 1000·(m+1), so every meter has a different reading and a box's value shows
    // which meter feeds it. The integration codes sent to the TDC are recorded for later checks.
    RatemeterSurroundings Tdc() {
        RatemeterSurroundings a;
        a.Source = QStringLiteral("TDC");
        a.GetRatemeter = [](qint16 m) { return qint32(1000 * (m + 1)); };
        a.TDCSetIntegrationTime = [this](qint32 code) { integrationCodes.push_back(code); };
        return a;
    }
    // The counter-board source has no rate callback; its counts come from the simulated board's
    // signal rates.
    RatemeterSurroundings CounterBoard(bool mcsCountMode = false) {
        RatemeterSurroundings a;
        a.Source = QStringLiteral("6602");
        a.McsCountMode = mcsCountMode;
        return a;
    }
    // Reads the saved file as Latin-1 and splits it on CRLF, dropping empty parts, so a final CRLF
    // adds no empty line.
    QStringList Lines(const QString& path) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return QString::fromLatin1(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }

    TestHome home;
    Ui::ScriptedPrompt prompt;
    FakeClock clock;
    SimCounterBoard board{1};
    std::vector<qint32> integrationCodes;
};

// The expected texts follow from which meter feeds each box and from the laser divider of 4;
// channel 5 shows 0.
TEST_F(Ratemeters, TdcMetersReachTheirChannelsAndTheLaserDividerScalesTheStarts) {
    RatemeterSurroundings a = Tdc();
    a.LaserClockDiv = [] { return 4; };
    FRatemeters w(a);
    w.StartRatemeters();
    EXPECT_EQ(w.RateBox(0)->text(), QStringLiteral("Wait..."));   // the first reading is not shown
    // The first reading after the start is dropped, so this one fills the boxes.
    w.ReadRates();
    const char* expected[] = {"4,000", "3,000", "5,000", "2,000", "4,000", "0"};
    for (int c = 0; c < FRatemeters::Channels; ++c) EXPECT_EQ(w.RateBox(c)->text(), QLatin1String(expected[c])) << c;
    EXPECT_EQ(w.Bar(2)->Value(), 5000.0);
    EXPECT_EQ(w.History(1).size(), 1u);   // the start's own reading was cleared
    EXPECT_EQ(w.History(1).back(), 3000.0);
}

// Adding 0 to 10004, which is 10005 values, keeps the last 10001, so the front is 4 and the back
// is 10004.
TEST_F(Ratemeters, HistoryKeeps10001RatesOldestDroppedAndSavesThemAll) {
    FRatemeters w(Tdc());
    for (int i = 0; i < FRatemeters::HistoryLength + 4; ++i) w.AddToHistory(3, i);
    ASSERT_EQ(static_cast<int>(w.History(3).size()), FRatemeters::HistoryLength);
    EXPECT_EQ(w.History(3).front(), 4.0);
    EXPECT_EQ(w.History(3).back(), 10004.0);
    const QString path = home.Path() + QStringLiteral("/aux1.txt");
    // The queued path is the answer to the save dialog opened by SaveChronogram.
    prompt.QueueSaveFile(path);
    w.SaveChronogram(3);
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Choose filename to save to"));
    const QStringList lines = Lines(path);
    // One line per kept rate, written as a whole number.
    ASSERT_EQ(lines.size(), FRatemeters::HistoryLength);
    EXPECT_EQ(lines.front(), QStringLiteral("4"));
    EXPECT_EQ(lines.back(), QStringLiteral("10004"));
}

TEST_F(Ratemeters, SavingFiveReadingsWritesFiveWholeNumbers) {
    RatemeterSurroundings a = Tdc();
    // Only the Stop meter reads non-zero, and channel 1 shows it. The box shows thousands
    // separators, but the file does not.
    a.GetRatemeter = [](qint16 m) { return qint32(m == TdcRateMeter::Stop ? 1234567 : 0); };
    FRatemeters w(a);
    w.StartRatemeters();
    for (int i = 0; i < 5; ++i) w.ReadRates();
    const QString path = home.Path() + QStringLiteral("/stops.txt");
    prompt.QueueSaveFile(path);
    w.SaveChronogram(1);
    EXPECT_EQ(Lines(path), QStringList(5, QStringLiteral("1234567")));
    EXPECT_EQ(w.RateBox(1)->text(), QStringLiteral("1,234,567"));
    // A cancelled save writes nothing, and a cleared diagram has nothing to save.
    prompt.QueueSaveFile(std::nullopt);
    w.SaveChronogram(1);
    // Clearing empties both the history and the plotted graph.
    w.ClearChronogram(1);
    EXPECT_TRUE(w.History(1).empty());
    EXPECT_EQ(w.Diagram(1)->graph(0)->dataCount(), 0);
}

TEST_F(Ratemeters, CounterBoardCountsOneGateAndIsReprogrammedInOrder) {
    // Counter n counts input n at 1000·n per second. Counter 6 takes its source from 50290
    // instead, as the ParamSource check in expectEach shows.
    for (int n = 1; n <= 6; ++n) board.SetSignalRate(ChannelInput(n), 1000.0 * n);
    board.SetSignalRate(50290, 6000.0);
    FRatemeters w(CounterBoard());
    w.StartRatemeters();
    board.ClearCalls();
    clock.AdvanceMs(50);
    // After 50 ms the gate from counter 0 is still open, so at most a gate watch has happened.
    w.Poll();   // counter 0 still gates: nothing read
    EXPECT_TRUE(board.Calls().empty() || board.Calls().back().Routine == QLatin1String("GPCTR_Watch"));
    EXPECT_EQ(w.RateBox(0)->text(), QStringLiteral("Wait..."));
    // 250 ms in all is past the gate: the poll reads each counter's count, and the bars show the
    // rates per second.
    clock.AdvanceMs(200);
    board.ClearCalls();
    w.Poll();
    for (int c = 0; c < 6; ++c) EXPECT_EQ(w.Bar(c)->Value(), 1000.0 * (c + 1)) << c;
    EXPECT_EQ(w.RateBox(2)->text(), QStringLiteral("3,000"));

    // The order of the re-programming after the reading.
    std::vector<std::pair<QString, std::vector<qint64>>> calls;
    for (const SimCounterBoard::Call& c : board.Calls()) calls.push_back({c.Routine, c.Args});
    size_t i = 0;
    ASSERT_EQ(calls[i].first, QStringLiteral("GPCTR_Watch"));   // the poll's gate look
    ++i;
    for (int n = 1; n <= 6; ++n, ++i) {
        ASSERT_EQ(calls[i].first, QStringLiteral("GPCTR_Watch"));
        EXPECT_EQ(calls[i].second[0], ChannelCounter(n));
    }
    // Checks six consecutive calls of one routine, each with counter n first and the tail after
    // it. The ParamSource step also needs the input, which is 50290 for counter 6.
    const auto expectEach = [&](const char* routine, std::vector<qint64> tail) {
        for (int n = 1; n <= 6; ++n, ++i) {
            ASSERT_LT(i, calls.size());
            EXPECT_EQ(calls[i].first, QLatin1String(routine)) << i;
            std::vector<qint64> args{qint64(ChannelCounter(n))};
            for (qint64 t : tail) args.push_back(t);
            if (std::string(routine) == "GPCTR_Change_Parameter" && tail.size() == 1 && tail[0] == ParamSource)
                args.push_back(n == 6 ? 50290 : ChannelInput(n));
            EXPECT_EQ(calls[i].second, args) << routine << " counter " << n;
        }
    };
    expectEach("GPCTR_Control", {ActionReset});
    expectEach("GPCTR_Set_Application", {AppGatedEventCount});
    expectEach("GPCTR_Change_Parameter", {ParamGate, GateCounter0Output});
    expectEach("GPCTR_Change_Parameter", {ParamSource});
    expectEach("GPCTR_Change_Parameter", {ParamInitialCount, 0});
    expectEach("GPCTR_Control", {ActionProgram});
    const std::vector<std::pair<const char*, std::vector<qint64>>> gate{
        {"GPCTR_Control", {Counter0, ActionReset}},
        {"GPCTR_Set_Application", {Counter0, AppSinglePulse}},
        {"Select_Signal", {GateLine0, SignalCounter0Output, 15900}},
        {"GPCTR_Change_Parameter", {Counter0, ParamSource, SourceTimebase100kHz}},
        {"GPCTR_Change_Parameter", {Counter0, ParamFirstCount, 1000}},
        {"GPCTR_Change_Parameter", {Counter0, ParamSecondCount, 10000}},
        {"GPCTR_Control", {Counter0, ActionProgram}},
    };
    for (const auto& [routine, args] : gate) {
        ASSERT_LT(i, calls.size());
        EXPECT_EQ(calls[i].first, QLatin1String(routine)) << i;
        EXPECT_EQ(calls[i].second, args) << routine;
        ++i;
    }
    EXPECT_EQ(i, calls.size());
}

// The two settings are stored under Kestrova, Settings\MCS. With the count-mode surroundings and
// CountMode 1, only channel 0 stays enabled.
TEST_F(Ratemeters, McsSyncOutputKeepsCounter6AndCountModeNarrowsTheChannels) {
    MGlobals::SaveSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings\\MCS"), QStringLiteral("SyncOutBetween"), true);
    MGlobals::SaveSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings\\MCS"), QStringLiteral("CountMode"), 1);
    FRatemeters w(CounterBoard(true));
    EXPECT_TRUE(w.IsChannelEnabled(0));
    for (int c = 1; c < 6; ++c) EXPECT_FALSE(w.IsChannelEnabled(c)) << c;
    w.StartRatemeters();
    w.StopRatemeters();
    // SyncOutBetween keeps counter 6 out of every board call that has an argument, through both
    // start and stop.
    for (const SimCounterBoard::Call& c : board.Calls()) {
        if (!c.Args.empty()) {
            EXPECT_NE(c.Args[0], ChannelCounter(6)) << c.Routine.toStdString();
        }
    }
    // Per the table, channel 1 is enabled unless MCS is on with CountMode 1, and channel 4 is
    // enabled only without MCS.
    struct Case { bool Mcs; qint32 CountMode; bool Stops; };
    for (const Case& c : {Case{true, 0, true}, Case{true, 1, false}, Case{false, 1, true}}) {
        EXPECT_EQ(FRatemeters::ChannelEnabled(1, c.Mcs, c.CountMode), c.Stops) << c.Mcs << " " << c.CountMode;
        EXPECT_EQ(FRatemeters::ChannelEnabled(4, c.Mcs, c.CountMode), !c.Mcs);
    }
}

// The default interval is 100 ms, so a 60 s range holds 600 points. Integration 2 makes the
// interval 10000 ms, and the same 60 s then holds 6 points.
TEST_F(Ratemeters, FastToSlowOnTheTdcCardSlowsTheTimerAndClearsTheDiagrams) {
    FRatemeters w(Tdc());
    EXPECT_EQ(w.UpdateTimer()->interval(), 100);
    w.StartRatemeters();
    w.ReadRates();
    w.SetRangeSeconds(60);
    EXPECT_EQ(w.DiagramLength(), 600);
    w.ChooseIntegration(2);
    EXPECT_EQ(w.UpdateTimer()->interval(), 10000);
    EXPECT_EQ(integrationCodes.back(), 2);
    EXPECT_EQ(w.DiagramLength(), 6);
    // Changing the integration clears every history, so old and new rates are never mixed.
    for (int c = 0; c < 6; ++c) EXPECT_TRUE(w.History(c).empty());
    EXPECT_EQ(w.Diagram(0)->graph(0)->dataCount(), 0);
    // Each diagram then holds its range's points, the oldest leaving first.
    for (int i = 0; i < 10; ++i) w.ReadRates();
    // Ten readings leave only the last 6 points, the range's length.
    EXPECT_EQ(w.Diagram(0)->graph(0)->dataCount(), 6);
}

// "Range (s)" takes what a diagram can hold: -5 and 0 (and anything below one integration
// interval, or no number) are refused with the range, and the diagrams keep their length.
TEST_F(Ratemeters, RangeRefusesWhatIsNoSpanAndKeepsItForCorrection) {
    // Each bad entry raises exactly one box, answered OK by the queue. The typed text stays in the
    // editor for correction, and the diagram length stays 600.
    FRatemeters w(Tdc());
    QDoubleSpinBox* range = w.RangeBox();
    QLineEdit* text = range->findChild<QLineEdit*>();
    EXPECT_EQ(w.DiagramLength(), 600);
    for (const char* bad : {"-5", "0", "0.05", "abc", "100000"}) {
        SCOPED_TRACE(bad);
        prompt.Clear();
        prompt.QueueMsgBox(Ui::OK);
        range->selectAll();
        QTest::keyClicks(range, QString::fromLatin1(bad));
        QTest::keyClick(range, Qt::Key_Return);
        ASSERT_EQ(prompt.Asks().size(), 1u);
        EXPECT_TRUE(prompt.LastAsk().Text.endsWith(QStringLiteral("Please enter a value from 0.1 to 86400."))) << prompt.LastAsk().Text.toStdString();
        EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Foreground Ratemeters"));
        EXPECT_EQ(text->text(), QString::fromLatin1(bad));
        EXPECT_EQ(w.DiagramLength(), 600);
    }
    range->selectAll();
    QTest::keyClicks(range, QStringLiteral("30"));
    QTest::keyClick(range, Qt::Key_Return);
    // 30 s at 0.1 s per reading gives 300 points.
    EXPECT_EQ(w.DiagramLength(), 300);
    // The slow interval needs at least its own 10 s.
    w.ChooseIntegration(2);
    EXPECT_DOUBLE_EQ(range->minimum(), 10.0);
    prompt.QueueMsgBox(Ui::OK);
    range->selectAll();
    QTest::keyClicks(range, QStringLiteral("5"));
    QTest::keyClick(range, Qt::Key_Return);
    EXPECT_TRUE(prompt.LastAsk().Text.endsWith(QStringLiteral("Please enter a value from 10 to 86400.")));
    // Integration 2 recomputes the kept 30 s range at 10 s per point, giving 3, and the refused 5
    // leaves it so.
    EXPECT_EQ(w.DiagramLength(), 3);
    // Every queued answer was used, so no expected box was missing.
    EXPECT_EQ(prompt.Pending(), 0u);
}

TEST_F(Ratemeters, ClosingEndsAPendingWaitAndGivesTheThermometerBack) {
    // The thermometer timer is running before the window exists; building the window stops it.
    QTimer thermo;
    thermo.start(3000);
    RatemeterSurroundings a = Tdc();
    a.SampleThermoTimer = &thermo;
    FRatemeters w(a);
    EXPECT_FALSE(thermo.isActive());
    w.StartRatemeters();
    w.ChooseIntegration(2);
    // The slow integration leaves a wait pending, and closing the window must end it.
    EXPECT_EQ(w.WaitState(), FRatemeters::WaitYes);
    w.CloseForm();
    EXPECT_EQ(w.WaitState(), FRatemeters::WaitNo);
    EXPECT_FALSE(w.Running());
    EXPECT_EQ(w.RateBox(0)->text(), QStringLiteral("Stopped"));
    EXPECT_TRUE(thermo.isActive());
    // Closing restarts the thermometer timer and removes its Tag property.
    EXPECT_FALSE(thermo.property("Tag").isValid());
}

TEST_F(Ratemeters, WithoutASourceTheWindowSaysSoAndWaitsForNothing) {
    // Empty surroundings have no source: the window starts no timer and makes no board call.
    FRatemeters w(RatemeterSurroundings{});
    w.StartRatemeters();
    EXPECT_EQ(w.RateBox(0)->text(), QStringLiteral("No source"));
    EXPECT_FALSE(w.UpdateTimer()->isActive());
    EXPECT_TRUE(board.Calls().empty());
    w.CloseForm();
    EXPECT_FALSE(w.Running());
}

// By default 1000 sits at 3/7 of the bar, and 0.5 lies below the bar's range and gives 0. On the
// linear scale from 0 to 2000, 500 gives 0.25, and 5000 is capped at 1.
TEST(RateBarScale, LogAndLinear) {
    RateBar b;
    EXPECT_DOUBLE_EQ(b.Fraction(1000.0), 3.0 / 7.0);
    EXPECT_EQ(b.Fraction(0.5), 0.0);
    b.SetLinearScale(0, 2000);
    EXPECT_DOUBLE_EQ(b.Fraction(500.0), 0.25);
    EXPECT_EQ(b.Fraction(5000.0), 1.0);
}

} // namespace
