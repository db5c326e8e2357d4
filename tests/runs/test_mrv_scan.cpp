// The MRV scan in the window: the counting scans (HV, Vth) on the simulated counter board against
// a detector module whose count rate follows its wiper, the zero-cross scan on the simulated
// card to its peak preset, the potentiometer put back however the scan ends, and the saved text
// byte for byte.
#include "AFMain_ModeHost.h"
#include "FMRVWiz.h"
#include "FakeModeContext.h"
#include "ModeTable.h"
#include "TestLog.h"
#include "CounterBoard.h"
#include "MNIDAQ.h"
#include "Mode.h"
#include "MrvScanMode.h"
#include "MMCA3Lib.h"
#include "SimMca3Lib.h"
#include "RunFixture.h"
#include "SimCounterBoard.h"
#include "ISimSampleSurroundings.h"
#include "SimPca3TrumpCards.h"
#include "SimTdcPhysics.h"
#include "Vb.h"
#include "WaitUntil.h"
#include <QFile>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <numeric>

namespace {

// The simulated sample counted through the detector module whose wipers the hub holds, as the
// window passes them on.
class ModuleSurroundings : public ISimSampleSurroundings {
public:
    explicit ModuleSurroundings(const IKVHub& hub) : m_hub(hub) { ISimSampleSurroundings::Install(this); }
    ~ModuleSurroundings() override { ISimSampleSurroundings::Install(nullptr); }
    Sim::SimDetectorModule DetectorModule() override {
        Sim::SimDetectorModule m;
        m.HighVoltage = m_hub.DetectorModuleWiper(1).value_or(m.HighVoltage);
        m.Threshold = m_hub.DetectorModuleWiper(2).value_or(m.Threshold);
        m.ZeroCross = m_hub.DetectorModuleWiper(3).value_or(m.ZeroCross);
        return m;
    }

private:
    const IKVHub& m_hub;
};

// The mean of the steps from `first` for `count` steps.
template <typename T>
double MeanOf(const VbArray<T>& values, qint32 first, qint32 count) {
    double sum = 0.0;
    for (qint32 s = first; s < first + count; ++s) sum += values(s);
    return sum / count;
}

class MrvTest : public RunTest {
protected:
    void SetUp() override {
        RunTest::SetUp();
        keeper.Clear();
        MGlobals::CounterBoardDevice = 1;
        MNIDAQ::InstallBoard(&board);
        // The TAC output counts faster the higher the module's high voltage, slower the higher
        // its threshold index goes.
        board.SetRateSource([this](quint32 source) -> double {
            if (source != MNIDAQ::ChannelInput(3)) return 0.0;
            return 1000.0 * (1 + instruments.Hub.Wiper[1]) + 10.0 * instruments.Hub.Wiper[2];
        });
        instruments.Hub.Wiper = {0, 40, 17, 30};
        presentMode.emplace(w, MGlobals::EMode::MRVScan);
        MakeCard();
        ActiveMode(w)->Init(QStringLiteral("MRV Scan"), 0);
        item = tree.HandleByKey(QStringLiteral("Plot-1"));
        QObject::connect(&pump, &QTimer::timeout, [this] {
            // Simulated time passes in small steps; the card's poll and every wait look at it
            // after each step.
            clock.AdvanceMs(StepMs);
            if (card && card->DAQTimerInterval() != 0) card->DAQTimer_ThatTime();
            WaitUntil::Wake();
            if (During) During();
        });
        pump.start(0);
    }
    void TearDown() override {
        pump.stop();
        MNIDAQ::InstallBoard(nullptr);
        MGlobals::CounterBoardDevice = -1;
        RunTest::TearDown();
    }
    MrvScanMode& Mode() { return dynamic_cast<MrvScanMode&>(*ActiveMode(w)); }
    // The wizard: the property chosen and its value typed.
    void Answer(int prop, int value) {
        prompt.QueueModal([prop, value](QDialog& d) {
            auto* wiz = qobject_cast<FMRVWiz*>(&d);
            EXPECT_NE(wiz, nullptr);
            if (!wiz) return int(QDialog::Rejected);
            wiz->Option(prop - 1)->setChecked(true);
            wiz->Next();
            (prop == 3 ? wiz->PeakPresetEdit() : wiz->CountsTimeEdit())->setValue(value);
            wiz->Next();
            return int(QDialog::Accepted);
        });
    }
    QStringList WiperWrites() const { return instruments.Hub.Calls.Of(QStringLiteral("MRV_SetWCR")); }

    SimCounterBoard board;
    QTimer pump;
    std::function<void()> During;
    qint64 StepMs = 10;
    qint32 item = 0;
};

TEST_F(MrvTest, TheTreeHasTheRootCurrentAndTheStartingItem) {
    const qint32 r = tree.HandleByKey(QStringLiteral("ROOT"));
    EXPECT_EQ(tree.Text(r), QStringLiteral("MRV Scan Measurement"));
    EXPECT_EQ(w.hCurrentItem, r);
    EXPECT_EQ(tree.Selected(), r);
    EXPECT_EQ(tree.Text(item), QStringLiteral("Click me to start"));
    EXPECT_EQ(tree.ForeColor(item), 0x000080u);
    EXPECT_TRUE(BarTool("Save").Enabled());
    EXPECT_FALSE(BarTool("Start").Enabled());
}

TEST_F(MrvTest, AnHVScanCountsEachOfTheSixtyFourStepsAndPutsTheWiperBack) {
    Answer(1, 1);
    Mode().ItemClick(item, false);

    MrvScanMode& m = Mode();
    EXPECT_EQ(m.iMRVProp, 1);
    ASSERT_EQ(m.aMRVCounts.LBound(), 0);
    ASSERT_EQ(m.aMRVCounts.UBound(), 63);
    // One second of the module's rate at each HV step (the threshold stays at 17).
    for (qint32 s = 0; s < 64; ++s) EXPECT_NEAR(m.aMRVCounts(s), 1000 * (1 + s) + 170, 1) << s;
    const QStringList writes = WiperWrites();
    ASSERT_EQ(writes.size(), 65u);
    EXPECT_EQ(writes.front(), QStringLiteral("MRV_SetWCR(1,0)"));
    EXPECT_EQ(writes[63], QStringLiteral("MRV_SetWCR(1,63)"));
    EXPECT_EQ(writes.back(), QStringLiteral("MRV_SetWCR(1,40)"));
    EXPECT_EQ(instruments.Hub.Wiper[1], 40);
    // The counts against the step on Active, X 1 to 64.
    const auto& active = dynamic_cast<FakeGraph::FakePlot&>(graph.Plot(QStringLiteral("Active")));
    EXPECT_EQ(active.YData().size(), 64u);
    EXPECT_EQ(graph.XAxis().Minimum(), 1.0);
    EXPECT_EQ(graph.XAxis().Maximum(), 64.0);
    // The item is done and needs saving; its text is unchanged, so it can run again.
    EXPECT_EQ(tree.Image(item), QStringLiteral("TICK"));
    EXPECT_EQ(tree.Overlay(item), int(MTVOverlay::NeedsSaved));
    EXPECT_TRUE(Item(item)->NeedsSaved());
    EXPECT_TRUE(Item(item)->DataValid());
    EXPECT_EQ(tree.Text(item), QStringLiteral("Click me to start"));
    EXPECT_FALSE(MGlobals::fSystemBusy);
    EXPECT_TRUE(prompt.Asks().size() == 1u);   // the wizard only
}

// Without the counter board the gates would close at once and every step count nothing: the
// counting scans refuse, the starting item stays as it was, and the Vzc scan still runs.
TEST_F(MrvTest, CountingScansWithoutTheCounterBoardRefuseAndTheZeroCrossScanRuns) {
    MGlobals::CounterBoardDevice = -1;
    for (int prop : {1, 2}) {
        SCOPED_TRACE(prop);
        const size_t asked = prompt.MsgBoxTexts().size();
        Answer(prop, 1);
        prompt.QueueMsgBox(Ui::OK);
        Mode().ItemClick(item, false);
        ASSERT_EQ(prompt.MsgBoxTexts().size(), asked + 1);
        EXPECT_TRUE(prompt.MsgBoxTexts().back().contains(QStringLiteral("counter board"))) << prompt.MsgBoxTexts().back().toStdString();
        EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("MRV Scan"));
        EXPECT_FALSE(Mode().aMRVCounts.IsDimensioned());
        EXPECT_TRUE(WiperWrites().isEmpty()) << "the module was not touched";
        EXPECT_EQ(tree.Image(item), QStringLiteral("CROSS"));
        EXPECT_FALSE(Item(item)->DataValid());
        EXPECT_FALSE(MGlobals::fSystemBusy);
        EXPECT_TRUE(BarTool("Save").Enabled());
    }
    SimPca3TrumpCards cards;
    MakeCard(DAQCardType::Trump);
    StepMs = 200;
    Answer(3, 100);
    Mode().ItemClick(item, false);
    EXPECT_EQ(prompt.Pending(), 0u);
    ASSERT_EQ(Mode().aMRVFwhm.UBound(), 63);
    EXPECT_GT(Mode().aMRVFwhm(0), 0.0f);
    EXPECT_EQ(tree.Image(item), QStringLiteral("TICK"));
}

TEST_F(MrvTest, AVthScanStoppedAtStepTenKeepsTheStepsDone) {
    Answer(2, 1);
    prompt.QueueMsgBox(Ui::OK);
    During = [this] {
        if (instruments.Hub.Wiper[2] == 10 && clock.MonotonicMs() > 0) w.DispatchTool(QStringLiteral("Stop"));
    };
    Mode().ItemClick(item, false);
    MrvScanMode& m = Mode();
    for (qint32 s = 0; s < 10; ++s) EXPECT_GT(m.aMRVCounts(s), 0) << s;
    for (qint32 s = 10; s < 64; ++s) EXPECT_EQ(m.aMRVCounts(s), 0) << s;
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("Scan stopped, data incomplete."));
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("MRV Scan"));
    EXPECT_EQ(prompt.LastAsk().Style, Ui::Exclamation);
    EXPECT_EQ(instruments.Hub.Wiper[2], 17);
    EXPECT_EQ(WiperWrites().back(), QStringLiteral("MRV_SetWCR(2,17)"));
}

// A gate the board never closes: the step's count is read as it stands after the wait's bound,
// and the scan names that step when it ends.
TEST_F(MrvTest, AGateThatNeverClosesIsNamedWhenTheScanEnds) {
    Answer(1, 1);
    prompt.QueueMsgBox(Ui::OK);
    During = [this] {
        // At HV step 5 (the sixth) the gate's timebase stops, so counter 0 stays armed.
        board.SetSignalRate(MNIDAQ::SourceTimebase100kHz, instruments.Hub.Wiper[1] == 5 ? 0.0 : 100000.0);
    };
    Mode().ItemClick(item, false);
    ASSERT_EQ(prompt.MsgBoxTexts().size(), 1u);
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("The counter board's gate did not close in time at step 6 of 64; the count "
                                                    "there was read as it stood and may be too low."));
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("MRV Scan"));
    // The other steps counted their whole gate, and the scan went on to its end.
    EXPECT_NEAR(Mode().aMRVCounts(4), 1000 * 5 + 170, 1);
    EXPECT_NEAR(Mode().aMRVCounts(63), 1000 * 64 + 170, 1);
    EXPECT_EQ(instruments.Hub.Wiper[1], 40);
}

TEST_F(MrvTest, AZeroCrossScanTakesTheWidthOfEachHistogram) {
    // A card that counts the simulated sample's decay (the test card counts a ramp).
    SimPca3TrumpCards cards;
    MakeCard(DAQCardType::Trump);
    StepMs = 200;
    Answer(3, 100);
    Mode().ItemClick(item, false);
    MrvScanMode& m = Mode();
    EXPECT_EQ(m.iMRVProp, 3);
    EXPECT_EQ(card->PeakPreset(), 100);
    EXPECT_EQ(card->rtpreset(), 0);
    for (qint32 s = 0; s < 64; ++s) EXPECT_GT(m.aMRVFwhm(s), 0.0f) << s;
    // The item is empty again for the next scan; the Vzc wiper is back.
    const VbArray<float> data = Item(item)->Data();
    EXPECT_TRUE(std::all_of(data.begin(), data.end(), [](float v) { return v == 0.0f; }));
    EXPECT_EQ(instruments.Hub.Wiper[3], 30);
    EXPECT_EQ(WiperWrites().size(), 65u);
    EXPECT_EQ(tree.Image(item), QStringLiteral("TICK"));
}

// The MCA-3 card keeps its histogram when its acquisition completes in this scan (the other cards
// are erased then): the scan takes each step's width from it and then erases the card once, so
// that every step counts from an empty histogram.
TEST_F(MrvTest, AZeroCrossScanOnTheMca3CardKeepsEachHistogramUntilItsWidthIsTaken) {
    // The maximum of the histogram each erase of the card cleared.
    struct ErasesRecorded : SimMca3Lib {
        explicit ErasesRecorded(std::vector<quint32>& cleared) : Cleared(cleared) {}
        qint32 EraseMca3(qint32 card) override {
            const std::vector<quint32>& h = Histogram();
            Cleared.push_back(h.empty() ? 0u : *std::max_element(h.begin(), h.end()));
            return SimMca3Lib::EraseMca3(card);
        }
        std::vector<quint32>& Cleared;
    };
    std::vector<quint32> cleared;
    Mca3LibFactory::Install([&cleared] { return std::make_unique<ErasesRecorded>(cleared); });
    // The card's channels are those of the window's curves, as in the shipped configurations.
    MGlobals::SaveSetting(QStringLiteral("Kestrova"), QStringLiteral("DAQCard\\MCA3"), QStringLiteral("Range"), 1024);
    MakeCard(DAQCardType::MCA3);
    StepMs = 200;
    Answer(3, 100);
    cleared.clear();
    Mode().ItemClick(item, false);
    MrvScanMode& m = Mode();
    for (qint32 s = 0; s < 64; ++s) EXPECT_GT(m.aMRVFwhm(s), 0.0f) << s;
    ASSERT_EQ(cleared.size(), 64u) << "one erase a step, by the scan";
    for (size_t s = 0; s < cleared.size(); ++s) EXPECT_GE(cleared[s], 100u) << "step " << s << " lost its histogram before its width";
    const VbArray<float> data = Item(item)->Data();
    EXPECT_TRUE(std::all_of(data.begin(), data.end(), [](float v) { return v == 0.0f; }));
    EXPECT_EQ(instruments.Hub.Wiper[3], 30);
    EXPECT_EQ(tree.Image(item), QStringLiteral("TICK"));
    w.DAQCard = nullptr;
    card.reset();
    Mca3LibFactory::Install(nullptr);
}

// What a scientist scanning the zero crossing looks for: the widths form one curve with a clear
// best setting well inside the range, not noise about one value.
TEST_F(MrvTest, TheSimulatedDetectorsWidthAgainstTheZeroCrossingHasOneClearMinimum) {
    // The module as it powers on, every wiper at 32.
    instruments.Hub.Wiper = {0, 32, 32, 32};
    instruments.Hub.WipersKnown = true;
    ModuleSurroundings around(instruments.Hub);
    // 1024 channels over the sample's 50 ns: each histogram reaches its peak in a few thousand counts.
    MGlobals::SaveSetting(QStringLiteral("Kestrova"), QStringLiteral("DAQCard\\TrumpPCI"), QStringLiteral("ADC"), 1024);
    SimPca3TrumpCards cards;
    MakeCard(DAQCardType::Trump);
    StepMs = 200;
    Answer(3, 1000);
    Mode().ItemClick(item, false);
    const VbArray<float>& width = Mode().aMRVFwhm;
    ASSERT_EQ(width.UBound(), 63);
    const auto best = std::min_element(width.begin(), width.end());
    const qint32 bestAt = static_cast<qint32>(best - width.begin());
    EXPECT_GT(bestAt, 16);
    EXPECT_LT(bestAt, 48);
    const double bottom = MeanOf(width, std::clamp(bestAt - 3, 0, 57), 7);
    EXPECT_GT(MeanOf(width, 0, 6), 1.4 * bottom);
    EXPECT_GT(MeanOf(width, 58, 6), 1.4 * bottom);
    // A curve: each side falls towards the best setting in every stretch of eight steps.
    for (qint32 s = 8; s <= bestAt - 4; ++s) EXPECT_LT(width(s), width(s - 8)) << s;
    for (qint32 s = bestAt + 12; s < 64; ++s) EXPECT_GT(width(s), width(s - 8)) << s;
    EXPECT_EQ(instruments.Hub.Wiper[3], 32);
}

// The counting scans on the counter board, whose rate input counts the same simulated sample:
// more high voltage counts more pulses (to a plateau), a higher threshold fewer.
TEST_F(MrvTest, TheSimulatedDetectorCountsMoreWithHighVoltageAndFewerWithThreshold) {
    instruments.Hub.WipersKnown = true;
    ModuleSurroundings around(instruments.Hub);
    board.SetRateSource(SimTdcPhysics::CounterBoardRates());
    instruments.Hub.Wiper = {0, 32, 32, 32};
    for (int prop : {1, 2}) {
        SCOPED_TRACE(prop);
        Answer(prop, 1);
        Mode().ItemClick(item, false);
        const VbArray<qint32>& counts = Mode().aMRVCounts;
        ASSERT_EQ(counts.UBound(), 63);
        const double low = MeanOf(counts, 0, 4), high = MeanOf(counts, 60, 4);
        EXPECT_GT(low, 0.0);
        // Over every sixteen steps (the plateau's rise and the low thresholds' fall are a few
        // per cent over eight, within the counting noise).
        if (prop == 1) {
            EXPECT_GT(high, 5.0 * low);
            for (qint32 s = 16; s < 64; ++s) EXPECT_GT(counts(s), counts(s - 16)) << s;
        } else {
            EXPECT_GT(low, 2.0 * high);
            for (qint32 s = 24; s < 64; ++s) EXPECT_LT(counts(s), counts(s - 16)) << s;
        }
        EXPECT_EQ(instruments.Hub.Wiper[prop], 32);
    }
}

TEST_F(MrvTest, StopDuringAZeroCrossAcquisitionEndsAtOnce) {
    Answer(3, 1000000);
    prompt.QueueMsgBox(Ui::OK);
    During = [this] {
        if (card->IsRunning() && instruments.Hub.Wiper[3] == 0) w.DispatchTool(QStringLiteral("Stop"));
    };
    Mode().ItemClick(item, false);
    EXPECT_FALSE(card->IsRunning());
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("Scan stopped, data incomplete."));
    EXPECT_EQ(instruments.Hub.Wiper[3], 30);
    const VbArray<float> data = Item(item)->Data();
    EXPECT_TRUE(std::all_of(data.begin(), data.end(), [](float v) { return v == 0.0f; }));
}

TEST(MrvScanBracket, RateMetersStopForACountingScanAndRestartOnAllSixChannels) {
    FakeClock clock;
    Clock::Install(&clock);
    SimCounterBoard board;
    MGlobals::CounterBoardDevice = 1;
    MNIDAQ::InstallBoard(&board);
    FakeModeContext context;
    FakeInstrumentObjects instruments;
    context.InstrumentsValue = &instruments;
    context.RateMetersOn = true;
    QTimer pump;
    QObject::connect(&pump, &QTimer::timeout, [&clock] { clock.AdvanceMs(100); });
    pump.start(0);
    {
        MrvScanMode mode(context, ModeTable::RowOf(MGlobals::EMode::MRVScan));
        mode.CountingScan(0, 2, 1);
    }
    pump.stop();
    MNIDAQ::InstallBoard(nullptr);
    MGlobals::CounterBoardDevice = -1;
    Clock::Install(nullptr);
    // The rate meters share the counter board: off before the bracket, on again after it.
    ASSERT_GE(context.Trace.size(), 4);
    EXPECT_EQ(context.Trace.first(), QStringLiteral("StopRateMeters"));
    EXPECT_EQ(context.Trace[1], QStringLiteral("DisableMenuBar"));
    EXPECT_EQ(context.Trace.last(), QStringLiteral("StartRateMeters 123456"));
    EXPECT_TRUE(context.Trace.contains(QStringLiteral("EnableMenuBar")));
}

TEST_F(MrvTest, TheSavedTextByteForByte) {
    MrvScanMode& m = Mode();
    const QString path = home.Path() + QStringLiteral("/mrv.txt");
    m.iMRVProp = 1;
    m.aMRVCounts = VbArray<qint32>(0, 63);
    for (qint32 s = 0; s < 64; ++s) m.aMRVCounts(s) = s * 1000 + 7;
    prompt.QueueSaveFile(path);
    w.SaveFile();
    EXPECT_EQ(prompt.LastAsk().Request.Title, QStringLiteral("Save MRV Data"));
    EXPECT_EQ(prompt.LastAsk().Request.Filter, QStringLiteral("TXT Files (*.txt)|*.txt"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray expected;
    for (qint32 s = 0; s < 64; ++s) expected += QByteArray::number(s) + '\t' + QByteArray::number(s * 1000 + 7) + "\r\n";
    EXPECT_EQ(f.readAll(), expected);
    f.close();

    // The widths as Singles, seven significant digits.
    m.iMRVProp = 3;
    m.aMRVFwhm = VbArray<float>(0, 63);
    m.aMRVFwhm(0) = 12.5f;
    m.aMRVFwhm(1) = 1.0f / 3.0f;
    prompt.QueueSaveFile(path);
    w.SaveFile();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.startsWith("0\t12.5\r\n1\t0.3333333\r\n2\t0\r\n")) << text.left(40).constData();
    EXPECT_EQ(text.count("\r\n"), 64);
    f.close();

    // ... in the decimal separator of the user's settings.
    const Vb::NumberLocale old = Vb::Locale();
    Vb::NumberLocale comma = old;
    comma.Decimal = QLatin1Char(',');
    comma.Thousands = QLatin1Char('.');
    Vb::SetLocale(comma);
    prompt.QueueSaveFile(path);
    w.SaveFile();
    Vb::SetLocale(old);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().startsWith("0\t12,5\r\n1\t0,3333333\r\n"));
    f.close();

    // Before any scan: nothing is written.
    QFile::remove(path);
    m.iMRVProp = 0;
    prompt.QueueSaveFile(path);
    w.SaveFile();
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(TestLogText().contains(QStringLiteral("AFMain.SaveFile: Case Else!")));
}

// The wizard starts on a scan the instrument can measure: without the counter board the
// counting scans are not offered.
TEST_F(MrvTest, TheWizardStartsOnAScanThisInstrumentCanMeasure) {
    for (const bool counterBoard : {true, false}) {
        SCOPED_TRACE(counterBoard ? "with the counter board" : "without it");
        MGlobals::CounterBoardDevice = counterBoard ? 1 : -1;
        int checked = -1;
        bool countingOffered = false;
        prompt.QueueModal([&](QDialog& d) {
            auto* wiz = qobject_cast<FMRVWiz*>(&d);
            EXPECT_NE(wiz, nullptr);
            if (!wiz) return int(QDialog::Rejected);
            for (int i = 0; i < 3; ++i)
                if (wiz->Option(i)->isChecked()) checked = i;
            countingOffered = wiz->Option(0)->isEnabled() && wiz->Option(1)->isEnabled();
            wiz->reject();
            return int(QDialog::Rejected);
        });
        Mode().ItemClick(item, false);
        EXPECT_EQ(checked, counterBoard ? 0 : 2);
        EXPECT_EQ(countingOffered, counterBoard);
        EXPECT_TRUE(prompt.MsgBoxTexts().isEmpty());
    }
}

// A scan saved to its file is no longer unsaved data (the Exit question lists none); a save
// that failed leaves it unsaved.
TEST_F(MrvTest, ASavedScanIsNoLongerUnsaved) {
    Answer(1, 1);
    Mode().ItemClick(item, false);
    ASSERT_TRUE(Item(item)->NeedsSaved());
    prompt.QueueSaveFile(home.Path() + QStringLiteral("/no such folder/mrv.txt"));
    prompt.QueueMsgBox(Ui::OK);
    w.SaveFile();
    EXPECT_TRUE(Item(item)->NeedsSaved());
    EXPECT_EQ(tree.Overlay(item), int(MTVOverlay::NeedsSaved));
    prompt.QueueSaveFile(home.Path() + QStringLiteral("/mrv.txt"));
    w.SaveFile();
    EXPECT_FALSE(Item(item)->NeedsSaved());
    EXPECT_EQ(tree.Overlay(item), int(MTVOverlay::None));
}

TEST_F(MrvTest, SaveAsksBeforeReplacingAndNamesATextFile) {
    MrvScanMode& m = Mode();
    m.iMRVProp = 2;
    m.aMRVCounts = VbArray<qint32>(0, 63);
    m.aMRVCounts(5) = 42;
    const QString typed = home.Path() + QStringLiteral("/module scan");
    prompt.QueueSaveFile(typed);
    w.SaveFile();
    const Ui::FileRequest& asked = prompt.LastAsk().Request;
    // The dialog confirms replacing an existing file and adds the extension to a bare name.
    EXPECT_TRUE(asked.Flags & Ui::OverwritePrompt);
    EXPECT_TRUE(asked.Flags & Ui::PathMustExist);
    EXPECT_EQ(asked.DefaultExt, QStringLiteral(".txt"));
    EXPECT_FALSE(QFile::exists(typed));
    QFile f(typed + QStringLiteral(".txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("\r\n5\t42\r\n"));
    f.close();

    // A name with its own extension keeps it.
    const QString named = home.Path() + QStringLiteral("/module.dat");
    prompt.QueueSaveFile(named);
    w.SaveFile();
    EXPECT_TRUE(QFile::exists(named));
    EXPECT_FALSE(QFile::exists(named + QStringLiteral(".txt")));
}

} // namespace
