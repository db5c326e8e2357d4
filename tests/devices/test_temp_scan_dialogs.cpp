// The temperature scan's wizard and waits: the wizard's refusals (no preset, an increment too
// large, a step of 0 between two different temperatures) and what it keeps; the wait that ends
// within 0.1 degrees of the target, never on a failed reading, and at its time-out; the
// latency's countdown on the program's clock; both waits ended early by button, Esc or close box.
#include "Clock.h"
#include "TestHome.h"
#include "FTempLatencyWait.h"
#include "FTempWait.h"
#include "FTempWizard.h"
#include "ITempControl.h"
#include "MGlobalsSettings.h"
#include "ScriptedPrompt.h"
#include "VersionInfo.h"
#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <deque>
#include <memory>
#include <gtest/gtest.h>

namespace {

// A temperature control that reads from a queue; once the other readings are used up, the last one
// repeats.
class ReadingControl : public AbsentTempControl {
public:
    std::deque<std::optional<float>> Readings;
    float Target = 40.0f;
    qint32 MinTemp() const override { return -10; }
    qint32 MaxTemp() const override { return 90; }
    float TargetTemp() const override { return Target; }
    // An empty queue gives no reading; the front is popped only while more than one reading
    // remains, so the final value comes back on every later call.
    std::optional<float> CurrentTemp() override {
        if (Readings.empty()) return std::nullopt;
        const std::optional<float> r = Readings.front();
        if (Readings.size() > 1) Readings.pop_front();
        return r;
    }
};

// Reads a scan setting under the program's title, giving an empty string when it is absent.
QString TempScanSetting(const char* key) {
    return MGlobals::GetSetting(VersionInfo::Title(), QStringLiteral("Settings\\TempScan"), QString::fromLatin1(key), QString());
}

class TempDialogsTest : public ::testing::Test {
protected:
    // With the fake clock installed, the dialogs' elapsed time moves only through AdvanceMs;
    // TearDown removes it so no later test sees it.
    void SetUp() override { Clock::Install(&clock); }
    void TearDown() override { Clock::Install(nullptr); }
    // Each box's click handler runs after the box is set, so the fields tied to that box follow it
    // as they would after a user's click.
    void Fill(FTempWizard& w, int start, int stop, int inc, bool rt, bool peak) {
        w.StartField()->setValue(start);
        w.StopField()->setValue(stop);
        w.IncField()->setValue(inc);
        w.RTPresetBox()->setChecked(rt);
        w.ClickRTPreset();
        w.PeakPresetBox()->setChecked(peak);
        w.ClickPeakPreset();
    }
    TestHome home;
    FakeClock clock;
    Ui::ScriptedPrompt prompt;
    ReadingControl control;
};

} // namespace

TEST_F(TempDialogsTest, WizardRefusesWhatTheRampCannotRun) {
    struct Case {
        int start, stop, inc;
        bool rt, peak;
        const char* refusal;   // nullptr: accepted
    } cases[] = {
        {20, 30, 10, true, false, nullptr},
        {20, 30, 11, true, false, "The increment is too large for the selected range."},
        {25, 25, 0, false, true, nullptr},
        {25, 25, 1, false, true, "The increment is too large for the selected range."},
        {20, 30, 0, true, false, "The increment must be at least 1 degree when the start and stop temperatures differ."},
        {20, 30, 5, false, false, "You must select at least one of the presets before acquisition can begin."},
        {40, 20, 5, true, true, nullptr},
    };
    // A 10-degree span takes a step of 10 but not 11; a zero span takes only step 0; step 0 over a
    // non-zero span is refused; 40 down to 20 is accepted.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " " << c.stop << " " << c.inc);
        FTempWizard w(control);
        Fill(w, c.start, c.stop, c.inc, c.rt, c.peak);
        // Clearing the prompt means the single ask checked below belongs to this case.
        prompt.Clear();
        // Only refused cases raise a box, so only they get an answer queued.
        if (c.refusal) prompt.QueueMsgBox(Ui::OK);
        EXPECT_EQ(w.StartScan(), c.refusal == nullptr);
        if (c.refusal) {
            ASSERT_EQ(prompt.Asks().size(), 1u);
            EXPECT_EQ(prompt.LastAsk().Text, QString::fromLatin1(c.refusal));
            EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Temperature Scan"));
        } else {
            // An accepted scan leaves Cancel false and keeps the start and increment as entered.
            EXPECT_FALSE(w.Cancel());
            EXPECT_EQ(w.TempStart(), c.start);
            EXPECT_EQ(w.TempInc(), c.inc);
        }
    }
}

TEST_F(TempDialogsTest, WizardKeepsItsValuesButNotTheParkingTemperature) {
    {
        FTempWizard w(control);
        // With nothing stored, the wizard opens at 0 to 2 in steps of 1.
        EXPECT_EQ(w.StartField()->value(), 0);
        EXPECT_EQ(w.StopField()->value(), 2);
        EXPECT_EQ(w.IncField()->value(), 1);
        // The RT preset field stays disabled until its box is checked.
        EXPECT_FALSE(w.RTPresetField()->isEnabled());
        // The peak preset reads in counts, as every other count field of the program does.
        EXPECT_EQ(w.PeakPresetField()->text(), QStringLiteral("1 counts"));
        Fill(w, 15, 35, 5, true, false);
        w.RTPresetField()->setValue(30);
        w.LatencyField()->setValue(2.5);
        w.ParkingField()->setValue(22);
        ASSERT_TRUE(w.StartScan());
        EXPECT_EQ(w.TempParking(), 22);
        EXPECT_FLOAT_EQ(w.Latency(), 2.5f);
        EXPECT_TRUE(w.UseRTPreset());
        EXPECT_EQ(w.rtpreset(), 30);
    }
    // These settings are read after the wizard is gone; the booleans are stored as 1 and 0 and the
    // latency as decimal text.
    EXPECT_EQ(TempScanSetting("UseRTPreset"), QStringLiteral("1"));
    EXPECT_EQ(TempScanSetting("UsePeakPreset"), QStringLiteral("0"));
    EXPECT_EQ(TempScanSetting("Latency"), QStringLiteral("2.5"));
    FTempWizard again(control);
    EXPECT_EQ(again.StartField()->value(), 15);
    EXPECT_EQ(again.StopField()->value(), 35);
    EXPECT_TRUE(again.RTPresetBox()->isChecked());
    EXPECT_TRUE(again.RTPresetField()->isEnabled());
    // The parking temperature starts at the stop temperature again.
    EXPECT_EQ(again.ParkingField()->value(), 35);
    again.reject();
    // Rejecting the dialog sets Cancel.
    EXPECT_TRUE(again.Cancel());
}

// Tab goes down the form as it reads: start, stop, increments; the parking temperature at the
// bottom is reached last.
TEST_F(TempDialogsTest, WizardTabsDownTheFormAsItReads) {
    FTempWizard w(control);
    w.show();
    w.activateWindow();
    // Key clicks reach only a focused widget in an active window, so the test waits for activation
    // first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    // The parking value is noted before typing, to show the Tab sequence never reached that field.
    const int parking = w.ParkingField()->value();
    w.StartField()->setFocus(Qt::TabFocusReason);
    const auto type = [](const QString& keys) {
        QTest::keyClicks(QApplication::focusWidget(), keys);
    };
    const auto tab = [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); };
    type(QStringLiteral("20"));
    tab();
    type(QStringLiteral("21"));
    tab();
    type(QStringLiteral("1"));
    tab();
    EXPECT_EQ(w.StartField()->value(), 20);
    EXPECT_EQ(w.StopField()->value(), 21);
    EXPECT_EQ(w.IncField()->value(), 1);
    // After three entries and three tabs the parking field is unchanged.
    EXPECT_EQ(w.ParkingField()->value(), parking);
}

TEST_F(TempDialogsTest, WaitEndsWithinATenthOfTheTargetAndNotOnAFailedReading) {
    // The wait reads 39.0 when it is built, then one reading per tick; 39.9 repeats once reached.
    control.Readings = {39.0f, 39.8f, std::nullopt, 39.9f};
    QStringList panel;
    // The callback collects the text sent to the panel on each tick; the reading taken at
    // construction is not sent.
    FTempWait w(control, 60000, [&](const QString& t) { panel << t; });
    EXPECT_EQ(w.CurrentLabel()->text(), QStringLiteral("39 °C"));
    EXPECT_EQ(w.RequiredLabel()->text(), QStringLiteral("40 °C"));
    w.Tick();   // 39.8
    EXPECT_FALSE(w.Finished());
    w.Tick();   // no reading: shown, the wait goes on
    EXPECT_FALSE(w.Finished());
    EXPECT_EQ(w.CurrentLabel()->text(), QStringLiteral("No reading"));
    w.Tick();   // 39.9
    EXPECT_TRUE(w.Finished());
    EXPECT_FALSE(w.Cancel());
    // A temperature's panel text ends with a space after °C, while "No reading" has none.
    EXPECT_EQ(panel, (QStringList{QStringLiteral("39.8 °C "), QStringLiteral("No reading"), QStringLiteral("39.9 °C ")}));
    // Float readings just outside 0.1 by rounding still count; 0.11 does not.
    EXPECT_TRUE(FTempWait::AtTarget(39.9f, 40.0));
    EXPECT_TRUE(FTempWait::AtTarget(40.1f, 40.0));
    EXPECT_FALSE(FTempWait::AtTarget(39.89f, 40.0));
}

TEST_F(TempDialogsTest, WaitEndsAsCancelledAtItsTimeOut) {
    // With only failed readings, the wait can end only by its time-out.
    control.Readings = {std::nullopt};
    FTempWait w(control, 10000, {});
    for (int i = 0; i < 4; ++i) {
        clock.AdvanceMs(FTempWait::TickMs);
        w.Tick();
        EXPECT_FALSE(w.Finished());
    }
    clock.AdvanceMs(FTempWait::TickMs);
    w.Tick();
    // Five ticks reach the 10 s limit where four did not, and the wait then ends both cancelled
    // and timed out.
    EXPECT_TRUE(w.Finished());
    EXPECT_TRUE(w.Cancel());
    EXPECT_TRUE(w.TimedOut());
    FTempWait cancelled(control, 10000, {});
    cancelled.CancelWait();
    EXPECT_TRUE(cancelled.Cancel());
    // Cancelling by hand sets Cancel but not TimedOut, which tells the two endings apart.
    EXPECT_FALSE(cancelled.TimedOut());
}

TEST_F(TempDialogsTest, LatencyCountsDownOnTheProgramsClock) {
    control.Readings = {25.1f};
    QStringList panel;
    FTempLatencyWait w(control, [&](const QString& t) { panel << t; });
    // 0.5 minutes is 30 s.
    w.SetLatency(0.5f);
    w.Start();
    EXPECT_EQ(w.Banner()->text(), QStringLiteral("Waiting for 0.5 minutes..."));
    w.Tick();
    // The first tick, before the clock moves, shows the full 30 s and the current reading.
    EXPECT_EQ(w.RemainingLabel()->text(), QStringLiteral("Time remaining: 0m:30s"));
    EXPECT_EQ(w.TemperatureLabel()->text(), QStringLiteral("Current temperature: 25.1 °C"));
    EXPECT_EQ(panel.last(), QStringLiteral("25.1 °C "));
    int ticks = 0;
    // The 100-tick bound stops a wait that never finishes from looping forever.
    while (!w.Finished() && ticks < 100) {
        clock.AdvanceMs(FTempLatencyWait::TickMs);
        w.Tick();
        ++ticks;
    }
    // The 30 s run out after 30 advances of the fake clock, so the countdown follows the program's
    // clock rather than real time.
    EXPECT_EQ(ticks, 30);
    EXPECT_FALSE(w.Cancel());
    FTempLatencyWait cancelled(control, {});
    cancelled.SetLatency(5);
    cancelled.Start();
    // CancelWait ends the wait at once, long before its 5 minutes are up.
    cancelled.CancelWait();
    EXPECT_TRUE(cancelled.Finished());
    EXPECT_TRUE(cancelled.Cancel());
}

// Each wait, shown, reads on its timer; its button, Esc and the close box each end it early as
// cancelled and stop its timer.
TEST_F(TempDialogsTest, BothWaitsEndEarlyAsCancelledByTheirButtonEscOrTheCloseBox) {
    enum class How { Button, Esc, CloseBox };
    struct Case {
        bool latency;
        How how;
    } cases[] = {{false, How::Button}, {false, How::Esc}, {false, How::CloseBox},
                 {true, How::Button},  {true, How::Esc},  {true, How::CloseBox}};
    for (const Case& c : cases) {
        // The case's way of ending is printed as its number.
        SCOPED_TRACE(testing::Message() << (c.latency ? "latency wait, " : "target wait, ") << int(c.how));
        std::unique_ptr<TempWaitDialog> w;
        if (c.latency) {
            // Only the latency wait gets a latency; the target wait is built with -1 as its
            // time-out argument.
            auto latency = std::make_unique<FTempLatencyWait>(control, nullptr);
            latency->SetLatency(5);
            w = std::move(latency);
        } else {
            w = std::make_unique<FTempWait>(control, -1, nullptr);
        }
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Please wait..."));
        // findChild returns the first QTimer child, and its interval shows it is the wait's own
        // tick timer.
        auto* timer = w->findChild<QTimer*>();
        ASSERT_NE(timer, nullptr);
        EXPECT_EQ(timer->interval(), c.latency ? FTempLatencyWait::TickMs : FTempWait::TickMs);
        w->show();
        // Showing the dialog starts its timer.
        EXPECT_TRUE(timer->isActive());
        auto* button = w->findChild<QPushButton*>();
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), c.latency ? QStringLiteral("&Cancel Wait") : QStringLiteral("&Cancel"));
        switch (c.how) {
        case How::Button: QTest::mouseClick(button, Qt::LeftButton); break;
        case How::Esc: QTest::keyClick(w.get(), Qt::Key_Escape); break;
        case How::CloseBox: w->close(); break;
        }
        EXPECT_TRUE(w->Finished());
        EXPECT_TRUE(w->Cancel());
        // Each way of ending hides the dialog and stops its timer.
        EXPECT_FALSE(w->isVisible());
        EXPECT_FALSE(timer->isActive());
    }
}
