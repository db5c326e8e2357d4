// Whole lifetime runs on the simulated card: start from the Start tool, the acquiring look,
// the preset and user stops, the item's times, calibration and estimate, restarts.
#include "CardDrivenMode.h"
#include "ModeContext.h"
#include "AFMain_ModeHost.h"
#include "NoChannelsDriver.h"
#include "NullTDCDriver.h"
#include "RunFixture.h"
#include "RunGuard.h"
#include "ICardDriver.h"
#include "FullMeasurementFile.h"
#include "MFileDataSets.h"
#include "MFit22.h"
#include "MGlobalsTables.h"
#include "MTVOverlay.h"
#include "Stream.h"
#include <QApplication>
#include <QPalette>
#include <cmath>

namespace {
quint32 Win(QPalette::ColorRole role) {
    const QColor c = QApplication::palette().color(role);
    return static_cast<quint32>(c.red()) | (static_cast<quint32>(c.green()) << 8) | (static_cast<quint32>(c.blue()) << 16);
}
double Sum(const VbArray<float>& a) {
    double s = 0;
    for (float v : a) s += v;
    return s;
}
} // namespace

TEST_F(RunTest, PeakPresetRunFromStartToolToBox) {
    MakeCard().setPeakPreset(5000);
    const qint32 h = AddCurrent(3);
    prompt.QueueMsgBox(Ui::OK);

    w.DispatchTool(QStringLiteral("Start"));
    // Started: positions recorded, shutter opened before the card, the acquiring look.
    EXPECT_EQ(trace, (std::vector<std::string>{"QV.SetShutter(2)", "OpenCCDshutter", "AcquireStarted"}));
    auto item = Item(h);
    EXPECT_EQ(item->MonoPos(1), 100);
    EXPECT_EQ(item->MonoPos(3), 300);
    EXPECT_FLOAT_EQ(item->MopolPos(2), 500.0f);   // the item keeps whole positions
    EXPECT_EQ(item->TurretPos(), 700);
    EXPECT_DOUBLE_EQ(item->StartDate(), VbDate::FromDateTime(clock.Now()).Value);
    EXPECT_TRUE(item->NeedsSaved());
    EXPECT_EQ(MTVOverlay::GetOverlay(h), MTVOverlay::NeedsSaved);
    // The run's own "Acquiring data ..." is replaced by the command's end step.
    EXPECT_EQ(MainPanel().Text(), QStringLiteral("Acquiring data..."));
    EXPECT_EQ(MainPanel().PanelBevel(), StatusPanel::Bevel::Raised);
    EXPECT_EQ(tree.Image(h), QStringLiteral("FRAME1"));
    EXPECT_FALSE(w.tvMain->isEnabled());
    EXPECT_FALSE(w.tvHardware->isEnabled());
    EXPECT_FALSE(graph.Plot(3).Visible());
    EXPECT_EQ(graph.BackgroundColor(), Win(QPalette::Highlight));
    EXPECT_FALSE(BarTool("Start").Enabled());
    EXPECT_TRUE(BarTool("Stop").Enabled());

    // The icon turns 2, 3, 4, 1 ...; the elapsed time follows the card.
    std::vector<QString> frames;
    for (int i = 0; i < 5; ++i) {
        Tick();
        frames.push_back(tree.Image(h));
    }
    EXPECT_EQ(frames, (std::vector<QString>{"FRAME2", "FRAME3", "FRAME4", "FRAME1", "FRAME2"}));
    EXPECT_EQ(Info("RT"), card->RunTimeStr());
    EXPECT_TRUE(Info("CURSOR").startsWith(QStringLiteral("Cursor: ")));

    TickUntilStopped();
    EXPECT_EQ(TraceFrom("CloseCCDshutter"),
              (std::vector<std::string>{"CloseCCDshutter", "AcquireComplete", "QV.SetShutter(3)", "PresetReached(1)",
                                        "ClearDisplay"}));
    ASSERT_EQ(prompt.Asks().size(), 1u);
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("Peak preset reached, acquisition has stopped"));
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Acquire Stopped"));

    // The item holds its counts, times, calibration and estimate.
    EXPECT_TRUE(item->DataValid());
    const VbArray<float> data = item->Data();
    EXPECT_GT(*std::max_element(data.begin(), data.end()), 5000.0f);
    EXPECT_GT(item->RealTime(), 0.0f);
    EXPECT_FLOAT_EQ(item->RealTime(), card->runtime());
    EXPECT_FLOAT_EQ(item->TCal(), 0.05f);
    // The quick estimate of the measured decay, in channels, times the calibration.
    const float estimate = MFit22::EstimateLifetime(data);
    ASSERT_GT(estimate, 0.0f);
    EXPECT_FLOAT_EQ(item->Lifetime(), estimate * 0.05f);
    EXPECT_EQ(Info("LIFETIME"), QStringLiteral("Lifetime estimate: ") + MGlobals::FormatTime(estimate * 0.05f, 2));
    EXPECT_EQ(Info("RT"), Vb::Format(item->RealTime(), QStringLiteral("0.0")) + QStringLiteral("s elapsed  "));
    // The window is idle again.
    EXPECT_EQ(tree.Image(h), QStringLiteral("TICK"));
    EXPECT_EQ(tree.Image(root), QStringLiteral("PLOT"));
    EXPECT_EQ(MainPanel().Text(), QStringLiteral("Ready"));
    EXPECT_EQ(MainPanel().PanelBevel(), StatusPanel::Bevel::Inset);
    EXPECT_EQ(graph.BackgroundColor(), Win(QPalette::Button));
    EXPECT_TRUE(w.tvMain->isEnabled());
    EXPECT_TRUE(w.tvHardware->isEnabled());
    EXPECT_TRUE(BarTool("Start").Enabled());
    EXPECT_FALSE(BarTool("Stop").Enabled());
    const std::vector<double> y = graph.Plot(3).YData();
    EXPECT_EQ(y, std::vector<double>(data.begin(), data.end()));
}

TEST_F(RunTest, RunTimePresetStopsAtItsTimeWithItsBox) {
    MakeCard().setRTPreset(2);
    const qint32 h = AddCurrent(2, /*prompt*/ true);
    prompt.QueueMsgBox(Ui::OK);
    w.DispatchTool(QStringLiteral("Start"));
    const int ticks = TickUntilStopped();
    EXPECT_EQ(ticks, 2000);
    EXPECT_EQ(trace.back(), "ClearDisplay");
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "PresetReached(0)"), 1);
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("Run time preset reached, acquisition has stopped"));
    auto item = Item(h);
    EXPECT_NEAR(item->RealTime(), 2.0, 1e-6);
    EXPECT_EQ(Info("RT"), QStringLiteral("2.0s elapsed  "));
    // A prompt gets its width, not a lifetime.
    EXPECT_FLOAT_EQ(item->Lifetime(), w.FwHm(item->Data()) * 0.05f);
    EXPECT_TRUE(Info("LIFETIME").startsWith(QStringLiteral("FWHM: ")));
}

// The end of a run estimates the item by its type: a decay its lifetime (the fall from 80 % to
// 40 % of the peak over 0.69), a prompt its width at half height, both in channels times the
// calibration.
TEST_F(RunTest, QuickEstimateFollowsTheItemType) {
    // A decay halving every 10 channels from 1000 counts at channel 5: above 80 % up to channel
    // 8, above 40 % up to channel 18.
    VbArray<float> decay(1, 64);
    for (qint32 j = 1; j <= 64; ++j) decay(j) = j < 5 ? 0.0f : static_cast<float>(1000.0 * std::pow(0.5, (j - 5) / 10.0));
    // A prompt rising and falling by 100 counts a channel around 1000 at channel 16: half
    // height at channels 11 and 21.
    VbArray<float> peak(1, 32);
    for (qint32 j = 1; j <= 32; ++j) peak(j) = static_cast<float>(std::max(0, 1000 - 100 * std::abs(j - 16)));
    struct Case {
        const char* name;
        bool prompt;
        VbArray<float> data;
        float channels;
        const char* panel;
    };
    const Case cases[] = {
        {"decay", false, decay, static_cast<float>(10 / 0.69), "Lifetime estimate: "},
        {"prompt", true, peak, 10.0f, "FWHM: "},
    };
    MakeCard();
    qint32 n = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qint32 h = AddCurrent(++n, c.prompt, c.data.Count());
        Item(h)->SetData(c.data);
        bool cancelErase = false;
        w.DAQCard_AcquireComplete(cancelErase);
        EXPECT_NEAR(Item(h)->Lifetime(), c.channels * 0.05f, 1e-5);
        EXPECT_EQ(Info("LIFETIME"), QLatin1String(c.panel) + MGlobals::FormatTime(Item(h)->Lifetime(), 2));
    }
}

// On the hub's TDC card a laser with a divided clock makes the item zoom to one laser period:
// 1e9 / (ns per channel) / (repetition rate) channels.
TEST_F(RunTest, DividedLaserClockOnTheHubTDCCardZoomsToOnePeriod) {
    struct BaseTCal {
        float old = MGlobals::TDCBaseTCal;
        ~BaseTCal() { MGlobals::TDCBaseTCal = old; }
    } restore;
    MGlobals::TDCBaseTCal = 0.025f;
    instruments.Hub.RangeNs = 1600.0;
    CardDriverRegistry::Register(DAQCardType::TDC, [](ICardHost&) { return std::make_unique<NullTDCDriver>(); });
    struct Case {
        const char* name;
        bool connected;
        qint32 div;
        qint32 zoomMax;   // -1: left as it was
    };
    const Case cases[] = {
        {"divided clock", true, 2, 125},
        {"undivided clock", true, 1, -1},
        {"laser not connected", false, 4, -1},
    };
    MakeCard(DAQCardType::TDC);
    // The card at 1.6 us, 16 times the base: 0.4 ns per channel at 4096 channels.
    card->TDCCard()->SetTimeRange(4);
    instruments.TakeRangeOnTDCCard(*card->TDCCard());
    qint32 n = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        instruments.Laser.Connected = c.connected;
        instruments.Laser.Div = c.div;
        instruments.Laser.RateHz = 20e6;
        const qint32 h = AddCurrent(++n);
        Item(h)->SetZoomMax(-1);
        bool cancelErase = false;
        w.DAQCard_AcquireComplete(cancelErase);
        EXPECT_FLOAT_EQ(Item(h)->TCal(), 0.4f);
        EXPECT_EQ(Item(h)->ZoomMax(), c.zoomMax);
    }
    card.reset();
    w.DAQCard = nullptr;
    CardDriverRegistry::Register(DAQCardType::TDC, nullptr);
}

TEST_F(RunTest, UserStopCompletesWithoutPresetOrBoxAndStillStoresTheResults) {
    MakeCard().setPeakPreset(1000000);
    const qint32 h = AddCurrent(4);
    w.DispatchTool(QStringLiteral("Start"));
    for (int i = 0; i < 300; ++i) Tick();
    trace.clear();
    w.DispatchTool(QStringLiteral("Stop"));
    EXPECT_EQ(trace, (std::vector<std::string>{"CloseCCDshutter", "AcquireComplete", "QV.SetShutter(3)", "QV.SetShutter(3)"}));
    EXPECT_TRUE(prompt.Asks().empty());
    EXPECT_FALSE(card->IsRunning());
    auto item = Item(h);
    EXPECT_TRUE(item->DataValid());
    EXPECT_NEAR(item->RealTime(), 0.3, 1e-6);
    EXPECT_FLOAT_EQ(item->TCal(), 0.05f);
    EXPECT_FLOAT_EQ(item->Lifetime(), MFit22::EstimateLifetime(item->Data()) * 0.05f);
    EXPECT_EQ(tree.Image(h), QStringLiteral("TICK"));
    // The Stop tool's own states: Stop off, the tree back.
    EXPECT_FALSE(BarTool("Stop").Enabled());
    EXPECT_TRUE(w.tvMain->isEnabled());
}

TEST_F(RunTest, RestartKeepsTheStartDateAndAccumulates) {
    MakeCard().setPeakPreset(1000000);
    const qint32 h = AddCurrent(5);
    w.DispatchTool(QStringLiteral("Start"));
    for (int i = 0; i < 200; ++i) Tick();
    w.DispatchTool(QStringLiteral("Stop"));
    auto item = Item(h);
    const double firstStart = item->StartDate();
    const VbArray<float> first = item->Data();
    ASSERT_GT(Sum(first), 0.0);

    clock.AdvanceMs(60000);
    w.DispatchTool(QStringLiteral("Start"));
    ASSERT_TRUE(card->IsRunning());
    EXPECT_DOUBLE_EQ(item->StartDate(), firstStart);
    for (int i = 0; i < 200; ++i) Tick();
    w.DispatchTool(QStringLiteral("Stop"));
    const VbArray<float> second = item->Data();
    ASSERT_EQ(second.Count(), first.Count());
    for (qint32 i = first.LBound(); i <= first.UBound(); ++i) ASSERT_GE(second(i), first(i)) << i;
    EXPECT_GT(Sum(second), 1.5 * Sum(first));
}

// A restart goes on from the item's time as it goes on from its counts: a decay stopped after
// 4.2 s and started again for 1.6 s shows and keeps 5.8 s, also in the saved measurement; the
// time between the runs does not count.
TEST_F(RunTest, RestartGoesOnFromTheItemsTimeAndTheFileKeepsTheSum) {
    MakeCard().setPeakPreset(100000000);
    const qint32 h = AddCurrent(2);
    auto item = Item(h);
    item->SetLiveTime(0.5f);
    struct Run {
        qint64 runMs;
        const char* liveText;   // the RT panel after the run's first 100 ms
        float total;
    };
    for (const Run r : {Run{4200, "0.10s elapsed  ", 4.2f}, Run{1600, "4.30s elapsed  ", 5.8f}}) {
        SCOPED_TRACE(r.total);
        clock.AdvanceMs(30000);
        w.DispatchTool(QStringLiteral("Start"));
        ASSERT_TRUE(card->IsRunning());
        for (qint64 t = 0; t < r.runMs; t += 100) {
            Tick(100);
            if (t == 0) {
                EXPECT_EQ(Info("RT"), QString::fromLatin1(r.liveText));
            }
        }
        w.DispatchTool(QStringLiteral("Stop"));
        EXPECT_NEAR(item->RealTime(), r.total, 1e-5);
        EXPECT_FLOAT_EQ(item->LiveTime(), 0.5f);
        EXPECT_EQ(Info("RT"), Vb::Format(r.total, QStringLiteral("0.0")) + QStringLiteral("s elapsed  "));
    }
    const QString path = home.Path() + QStringLiteral("/restart.kvm");
    prompt.QueueSaveFile(path);
    ASSERT_TRUE(MFile::SaveTCSPCFullFile(w));
    const FullMeasurementFile::Model saved = FullMeasurementFile::ReadFile(path, FullMeasurementFile::StandardADCSizes());
    ASSERT_EQ(saved.Curves.size(), 1u);
    EXPECT_NEAR(saved.Curves[0].Runtime, 5.8, 1e-5);
}

namespace {
// A card driver that keeps the written real and live times as offsets of its own clocks, as the
// hardware drivers do; the test advances its clocks.
template <class Base>
class TimedDriver : public Base {
public:
    void SetRunTime(float s) override { realOffset = s; }
    float RunTime() override { return realOffset + real; }
    void SetLiveTime(float s) override { liveOffset = s; }
    float LiveTime() override { return liveOffset + live; }
    bool StartAcquire() override {
        real = live = 0.0f;
        return true;
    }
    bool IsRunning() override { return true; }
    float realOffset = 0, liveOffset = 0, real = 0, live = 0;
};
} // namespace

// On the hardware cards too, a restart goes on from the item's real and live time.
TEST_F(RunTest, RestartOnADriverCardGoesOnFromTheItemsRealAndLiveTime) {
    TimedDriver<NullTrumpDriver>* trump = nullptr;
    TimedDriver<NullTDCDriver>* tdc = nullptr;
    CardDriverRegistry::Register(DAQCardType::Trump, [&trump](ICardHost&) {
        auto d = std::make_unique<TimedDriver<NullTrumpDriver>>();
        trump = d.get();
        return d;
    });
    CardDriverRegistry::Register(DAQCardType::TDC, [&tdc](ICardHost&) {
        auto d = std::make_unique<TimedDriver<NullTDCDriver>>();
        tdc = d.get();
        return d;
    });
    qint32 n = 1;
    for (const qint32 type : {DAQCardType::Trump, DAQCardType::TDC}) {
        SCOPED_TRACE(type);
        MakeCard(type);
        const qint32 h = AddCurrent(++n);
        Item(h)->SetRealTime(4.2f);
        Item(h)->SetLiveTime(4.0f);
        ASSERT_TRUE(CardDrivenMode::StartDAQCard(WindowModeContext(w)));
        float& real = type == DAQCardType::Trump ? trump->real : tdc->real;
        float& live = type == DAQCardType::Trump ? trump->live : tdc->live;
        real = 1.6f;
        live = 1.5f;
        w.StopDAQCard();
        EXPECT_FLOAT_EQ(Item(h)->RealTime(), 5.8f);
        EXPECT_FLOAT_EQ(Item(h)->LiveTime(), 5.5f);
    }
    card.reset();
    w.DAQCard = nullptr;
    CardDriverRegistry::Register(DAQCardType::Trump, nullptr);
    CardDriverRegistry::Register(DAQCardType::TDC, nullptr);
}

// A card that is there (not the absent card, whose Start is greyed) but refuses to start.
TEST_F(RunTest, RefusedStartClosesTheShutterItOpenedAndChangesNothingElse) {
    CardDriverRegistry::Register(DAQCardType::Trump, [](ICardHost&) { return std::make_unique<NullTrumpDriver>(); });
    MakeCard(DAQCardType::Trump);
    CardDriverRegistry::Register(DAQCardType::Trump, nullptr);
    const qint32 h = AddCurrent(2);
    auto item = Item(h);
    const double neverStarted = item->StartDate();
    w.DispatchTool(QStringLiteral("Start"));
    EXPECT_EQ(trace, (std::vector<std::string>{"QV.SetShutter(2)", "OpenCCDshutter", "CloseCCDshutter", "QV.SetShutter(3)"}));
    EXPECT_EQ(item->StartDate(), neverStarted);
    EXPECT_FALSE(item->NeedsSaved());
    EXPECT_EQ(tree.Image(h), QStringLiteral("CROSS"));
    EXPECT_NE(MainPanel().Text(), QStringLiteral("Acquiring data ..."));
    EXPECT_TRUE(w.tvMain->isEnabled());
    EXPECT_TRUE(BarTool("Start").Enabled());
}

// A Lifetime run is a run from its card's start until its completion has run, however it ends
// (its preset, its Stop): the program is busy meanwhile, so the run's end is taken as a run's (Esc,
// the program's end), and free again after. A card that refuses to start holds nothing.
TEST_F(RunTest, ALifetimeRunHoldsTheProgramUntilItsCompletion) {
    for (const bool byStop : {false, true}) {
        SCOPED_TRACE(byStop ? "stopped" : "preset reached");
        MakeCard().setRTPreset(2);
        AddCurrent(byStop ? 3 : 2);
        if (!byStop) prompt.QueueMsgBox(Ui::OK);
        w.DispatchTool(QStringLiteral("Start"));
        ASSERT_TRUE(card->IsRunning());
        EXPECT_TRUE(RunGuard::IsActive());
        EXPECT_TRUE(MGlobals::fSystemBusy);
        bool heldAsItsCompletionBegan = false;
        host.BeforeCompletion = [&] { heldAsItsCompletionBegan = RunGuard::IsActive(); };
        if (byStop) {
            for (int i = 0; i < 100; ++i) Tick();
            w.DispatchTool(QStringLiteral("Stop"));
        } else {
            TickUntilStopped();
        }
        host.BeforeCompletion = nullptr;
        EXPECT_FALSE(card->IsRunning());
        EXPECT_TRUE(heldAsItsCompletionBegan);
        EXPECT_FALSE(RunGuard::IsActive());
        EXPECT_FALSE(MGlobals::fSystemBusy);
    }
    CardDriverRegistry::Register(DAQCardType::Trump, [](ICardHost&) { return std::make_unique<NullTrumpDriver>(); });
    MakeCard(DAQCardType::Trump);
    CardDriverRegistry::Register(DAQCardType::Trump, nullptr);
    AddCurrent(4);
    w.DispatchTool(QStringLiteral("Start"));
    EXPECT_FALSE(card->IsRunning());
    EXPECT_FALSE(RunGuard::IsActive());
}

TEST_F(RunTest, WithoutOpticsARefusedStartMovesNoShutter) {
    host.optics = false;
    instruments.Answer.QV = nullptr;
    MakeCard(DAQCardType::NoCard);
    AddCurrent(2);
    EXPECT_FALSE(CardDrivenMode::StartDAQCard(WindowModeContext(w)));
    EXPECT_TRUE(trace.empty());
}

TEST_F(RunTest, AnADCSizeOfZeroIsRefusedWithABoxBeforeAnythingMoves) {
    CardDriverRegistry::Register(DAQCardType::Trump, [](ICardHost&) { return std::make_unique<NoChannelsDriver>(); });
    NoChannelsDriver::starts = 0;
    MakeCard(DAQCardType::Trump);
    const qint32 h = AddCurrent(2);
    prompt.QueueMsgBox(Ui::OK);
    w.DispatchTool(QStringLiteral("Start"));
    CardDriverRegistry::Register(DAQCardType::Trump, nullptr);
    EXPECT_EQ(NoChannelsDriver::starts, 0);
    EXPECT_TRUE(trace.empty());
    ASSERT_EQ(prompt.Asks().size(), 1u);
    EXPECT_TRUE(prompt.LastAsk().Text.contains(QStringLiteral("ADC size of 0")));
    EXPECT_EQ(Item(h)->MonoPos(1), 0);
    EXPECT_TRUE(BarTool("Start").Enabled());
}

// A curve holds the counts of one time calibration. Once the range or its calibration has
// changed, Start on a decay with counts refuses, says why and what to do, and leaves the decay
// with its counts and the calibration they were measured with; nothing moves and the card does
// not start. Back at the decay's range the run goes on from its counts; an erased decay starts
// at the new range and takes its calibration.
TEST_F(RunTest, StartRefusesToAddCountsOfAnotherTimeCalibration) {
    MakeCard().setPeakPreset(1000000);
    instruments.Hub.RangeNs = 200.0;   // range index 2: 0.05 ns/ch
    const qint32 h = AddCurrent(4);
    w.DispatchTool(QStringLiteral("Start"));
    for (int i = 0; i < 200; ++i) Tick();
    w.DispatchTool(QStringLiteral("Stop"));
    auto item = Item(h);
    const VbArray<float> measured = item->Data();
    ASSERT_GT(Sum(measured), 0.0);
    EXPECT_FLOAT_EQ(item->TCal(), 0.05f);
    EXPECT_DOUBLE_EQ(item->TimeRangeNs, 200.0);
    const float realTime = item->RealTime();

    struct Change {
        const char* what;
        double rangeNs;
        qint16 rangeIndex;
        float width;   // the calibration of that index
        const char* now;
    };
    for (const Change& c : {Change{"another range", 500.0, 3, 0.2f, "500ns, 0.2ns/ch"},
                            Change{"the range calibrated again", 200.0, 2, 0.06f, "200ns, 0.06ns/ch"}}) {
        SCOPED_TRACE(c.what);
        TCalTableScope table{{0.01f, c.rangeIndex == 2 ? c.width : 0.05f, 0.2f}, c.rangeIndex};
        instruments.Hub.RangeNs = c.rangeNs;
        trace.clear();
        prompt.QueueMsgBox(Ui::OK);
        w.DispatchTool(QStringLiteral("Start"));
        EXPECT_FALSE(card->IsRunning());
        EXPECT_TRUE(trace.empty());   // no shutter, no card
        ASSERT_EQ(prompt.Asks().size(), 1u);
        const Ui::ScriptedPrompt::Ask box = prompt.LastAsk();
        EXPECT_EQ(box.Title, QStringLiteral("Start Data Acquisition"));
        EXPECT_TRUE(box.Text.startsWith(QStringLiteral("Decay holds counts measured at 200ns, 0.05ns/ch; the instrument now measures at ") +
                                        QString::fromLatin1(c.now) + QStringLiteral(".")))
            << box.Text.toStdString();
        EXPECT_TRUE(box.Text.contains(QStringLiteral("erase the curve or make a new measurement")));
        prompt.Clear();
        EXPECT_TRUE(BarTool("Start").Enabled());
        EXPECT_TRUE(w.tvMain->isEnabled());
        EXPECT_EQ(item->Data(), measured);
        EXPECT_FLOAT_EQ(item->TCal(), 0.05f);
        EXPECT_DOUBLE_EQ(item->TimeRangeNs, 200.0);
        EXPECT_FLOAT_EQ(item->RealTime(), realTime);
    }

    // Back at 200 ns with its calibration the decay goes on from its counts.
    instruments.Hub.RangeNs = 200.0;
    MGlobals::TACRangeIndex = 2;
    w.DispatchTool(QStringLiteral("Start"));
    ASSERT_TRUE(card->IsRunning());
    for (int i = 0; i < 100; ++i) Tick();
    w.DispatchTool(QStringLiteral("Stop"));
    EXPECT_GT(Sum(item->Data()), Sum(measured));
    EXPECT_TRUE(prompt.Asks().empty());

    // Erased, it measures at 500 ns and keeps that calibration.
    instruments.Hub.RangeNs = 500.0;
    MGlobals::TACRangeIndex = 3;
    item->Reset();
    w.DispatchTool(QStringLiteral("Start"));
    ASSERT_TRUE(card->IsRunning());
    for (int i = 0; i < 100; ++i) Tick();
    w.DispatchTool(QStringLiteral("Stop"));
    EXPECT_TRUE(prompt.Asks().empty());
    EXPECT_FLOAT_EQ(item->TCal(), 0.2f);
    EXPECT_DOUBLE_EQ(item->TimeRangeNs, 500.0);
}
