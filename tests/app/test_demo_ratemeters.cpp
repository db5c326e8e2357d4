// The background rate meters in the demonstration instrument as a user opens it: the load
// starts them on the hub TDC card, the rate bar shows the simulated sample's starts, stops and
// hits with the TAC ratio, and during a Lifetime run the card's own rate timer keeps them fresh.
#include "AFMain_Ratemeters.h"
#include "Clock.h"
#include "FNewMeasurement.h"
#include "FRQConfig.h"
#include "MRegistryUtil.h"
#include "MTDC.h"
#include "MainWindowFixture.h"
#include "MeasurementTree.h"
#include "StatusPanelBar.h"
#include "Tool.h"
#include "ToolBarModel.h"
#include "TestMain.h"
#include <QListWidget>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QTimer>
#include <optional>

namespace {

class DemoRateMeters : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        RegisterTDCDriver();   // the program's own hub TDC card, not the fixture's recording one
    }
    void TearDown() override {
        rateTimerTicks.reset();   // before the window's timer goes
        MainWindowTest::TearDown();
        Clock::Install(nullptr);
    }
    void LoadDemo() {
        LoadDemonstration(
            [](QDialog& d) {
                auto& chooser = dynamic_cast<FNewMeasurement&>(d);
                chooser.List()->setCurrentRow(static_cast<int>(chooser.Captions().indexOf(QStringLiteral("Lifetime"))));
                chooser.ButtonClick(0);
                return int(QDialog::Accepted);
            },
            "SimulatedInstrument.reg",
            // The test gives the window's rate timer its ticks itself and keeps the real timer's
            // away from the start: the load starts the meters a while before its new measurement,
            // and on a slow or loaded machine a real tick in between would set them up already,
            // so that the test's first tick would show readings.
            [this] { rateTimerTicks.emplace(host->tmrBGRate); });
        // The hub answered on the system clock; from here the test keeps time, going on from it.
        clock.AdvanceNs(Clock::Current().MonotonicNs());
        Clock::Install(&clock);
        LightTheSample();
    }
    StatusPanel& Rate(int n) { return *window->sbarRate->Panel(QStringLiteral("RATE%1").arg(n)); }
    // The number a panel shows after its prefix; -1 when it shows none.
    double Reading(int n, const QString& prefix) {
        const QString text = Rate(n).Text();
        if (!text.startsWith(prefix)) return -1.0;
        bool ok = false;
        const double v = text.mid(prefix.size()).remove(QLatin1Char(',')).toDouble(&ok);
        return ok ? v : -1.0;
    }

    std::optional<QSignalBlocker> rateTimerTicks;
    FakeClock clock{QDateTime(QDate(2026, 12, 13), QTime(9, 0, 0))};
};

TEST_F(DemoRateMeters, TheRateBarShowsTheSimulatedSampleBeforeAndDuringARun) {
    LoadDemo();
    ASSERT_EQ(host->RateCounterCard(), QStringLiteral("TDC"));
    EXPECT_TRUE(window->fRatemetersOn) << "the load starts them";
    EXPECT_TRUE(host->tmrBGRate->isActive());
    EXPECT_EQ(host->tmrBGRate->interval(), 1000);
    EXPECT_FALSE(window->abarMain->FindTool(QStringLiteral("StartBGRate"))->Enabled());
    EXPECT_TRUE(window->abarMain->FindTool(QStringLiteral("StopBGRate"))->Enabled());
    for (int n = 4; n <= 6; ++n) EXPECT_FALSE(Rate(n).Visible()) << n;

    // The new measurement hid the panels in use until their next reading; the first tick
    // arms, the second shows.
    clock.AdvanceMs(1000);
    window->tmrBGRate_Timer();
    EXPECT_FALSE(Rate(1).Visible());
    StatusPanel& alpha = *window->sbarMain->Panel(QStringLiteral("ALPHA"));
    EXPECT_FALSE(alpha.Visible()) << "no ratio before the first readings";
    window->fSSRateReady = false;
    clock.AdvanceMs(1000);
    window->tmrBGRate_Timer();
    EXPECT_TRUE(window->fSSRateReady);
    const double starts = Reading(1, QStringLiteral("Start Rate: "));
    const double stops = Reading(2, QStringLiteral("Stop Rate: "));
    const double hits = Reading(3, QStringLiteral("Hit Rate: "));
    // The demonstration's sample: about 1 % of the pulses give a photon, and most are timed.
    EXPECT_GT(starts, 1.0e5) << Rate(1).Text().toStdString();
    EXPECT_GT(stops, 0.002 * starts) << Rate(2).Text().toStdString();
    EXPECT_LT(stops, 0.05 * starts) << Rate(2).Text().toStdString();
    EXPECT_GT(hits, 0.5 * stops) << Rate(3).Text().toStdString();
    EXPECT_LE(hits, stops * 1.05);
    for (int n = 1; n <= 3; ++n) EXPECT_TRUE(Rate(n).Visible()) << n;
    EXPECT_TRUE(alpha.Visible());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{3}\\.\\d\\d?%$")).match(alpha.Text()).hasMatch()) << alpha.Text().toStdString();
    EXPECT_EQ(alpha.Text(), RateMeters::RatioText(*RateMeters::TACRatio(qint32(starts), qint32(stops))));

    // A Lifetime run: the card's rate timer asks the tick for each refresh.
    rateTimerTicks.reset();
    CDAQCard* card = window->DAQCard;
    ASSERT_NE(card, nullptr);
    const qint32 decay = window->TreeModel->HandleByKey(QStringLiteral("Plot-2"));
    ASSERT_NE(decay, 0);
    window->TreeModel->SetSelected(decay);
    window->tvMain_ItemClick(decay, false);
    card->setRTPreset(3);
    prompt.Clear();
    prompt.QueueMsgBox(Ui::OK);   // the window tells of the preset
    window->DispatchTool(QStringLiteral("Start"));
    ASSERT_TRUE(card->IsRunning());
    EXPECT_EQ(card->BGRateTimerInterval(), 1000);
    Rate(3).SetText(QStringLiteral("before the run"));
    int refreshesSeen = 0;
    for (int ms = 10; ms <= 5000 && card->DAQTimerInterval() != 0; ms += 10) {
        clock.AdvanceMs(10);
        if (ms % 100 == 0) card->GetHistoData();   // the card's own transfer timer
        if (ms % 1000 == 0) {
            card->BGRateTimer_ThatTime();
            ++refreshesSeen;
        }
        card->DAQTimer_ThatTime();
    }
    EXPECT_EQ(card->DAQTimerInterval(), 0) << "the run never reached its preset";
    EXPECT_GE(refreshesSeen, 2);
    EXPECT_FALSE(window->fRateRefreshDue);
    EXPECT_GT(Reading(3, QStringLiteral("Hit Rate: ")), 0.0) << Rate(3).Text().toStdString();
    // After the run the window's own timer takes over again.
    EXPECT_TRUE(host->tmrBGRate->isActive());
    EXPECT_EQ(card->BGRateTimerInterval(), 0);
}

} // namespace
