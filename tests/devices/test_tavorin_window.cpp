// The laser's window against the laser on the simulated controller (what it shows, what OK
// sends, the poll without a head, the effective range), and the microscope's laser settings.
#include "CTavorin.h"
#include "FTavorin.h"
#include "ITimeRangeTarget.h"
#include "FTavorinDetails.h"
#include "FakeKVHub.h"
#include "KestrovaApplication.h"
#include "MGlobalsSettings.h"
#include "ScriptedPrompt.h"
#include "SimTavorinDriver.h"
#include "TestHome.h"
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <gtest/gtest.h>

namespace {

class TavorinWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A hub on USB at 200 ns.
        hub.USB = true;
        // A 200 ns range on USB is the hub state in which the effective-range label is shown; the
        // no-USB case below hides it.
        hub.RangeNs = 200.0;
        hub.RangeStr = QStringLiteral("200ns");
        auto driver = std::make_unique<SimTavorinDriver>();
        sim = driver.get();
        // The laser is built without surroundings, so its external-trigger rate has no sync
        // callback here.
        laser = std::make_unique<CTavorin>(std::move(driver));
        // Asserting in SetUp stops every test in this fixture if the simulated controller does not
        // connect.
        ASSERT_TRUE(laser->Connect());
    }
    TavorinWindowSurroundings Around() {
        TavorinWindowSurroundings a;
        a.Laser = laser.get();
        a.Hub = &hub;
        // The channel width and ADC size match the 200 ns hub range spread over 4096 channels.
        a.NsPerChannel = [] { return 200.0 / 4096; };
        a.ADCSize = [] { return 4096; };
        return a;
    }
    TestHome home;
    Ui::ScriptedPrompt prompt;
    FakeKVHub hub;
    SimTavorinDriver* sim = nullptr;
    std::unique_ptr<CTavorin> laser;
};

TEST_F(TavorinWindowTest, OpensOnTheLasersValuesAndOKSendsTheControls) {
    // The divider and delay are set on the controller before the window is made, so Load has to
    // read them back.
    laser->SetClockDiv(4);
    sim->SetRegister(11, 3);
    FTavorin d(Around());
    ASSERT_TRUE(d.Load());
    // Rate indices 1 to 18 (maxrate) each get a row at list index minus one, so index 0 is not
    // listed.
    EXPECT_EQ(d.RateList()->count(), 18);
    EXPECT_EQ(d.RateList()->currentText(), QStringLiteral("10MHz"));
    // The text "1/4" shows register code 2 read back as divider 4.
    EXPECT_EQ(d.DividerList()->currentText(), QStringLiteral("1/4"));
    EXPECT_EQ(d.DelayField()->value(), 3);
    // The target starts at the head's 25 degrees, enabled because this head has temperature
    // control.
    EXPECT_EQ(d.TargetField()->value(), 25);
    EXPECT_TRUE(d.TargetField()->isEnabled());
    // 10 MHz: 100 ns a period, half the 200 ns range.
    EXPECT_EQ(d.EffectiveLabel()->text(), QStringLiteral("Effective Timerange: 100ns"));

    // List index 15 is rate index 16, one higher, which is why the controller reports 16 after OK.
    d.RateList()->setCurrentIndex(15);   // 50 MHz
    d.DividerList()->setCurrentIndex(0);
    d.DelayField()->setValue(-4);
    d.TargetField()->setValue(31);
    // OK writes every control to the laser and accepts the dialog.
    d.ApplyOK();
    EXPECT_EQ(sim->CurrentRateIndex(), 16);
    EXPECT_EQ(laser->ClockDiv(), 1);
    EXPECT_EQ(laser->Delay(), -4);
    EXPECT_EQ(sim->Register(6), 31);
    EXPECT_EQ(d.result(), QDialog::Accepted);
}

// Shown through its opener's way of showing an instrument's window, loaded and polling, and
// marked as an action window by that opener as every other instrument's window is, not by
// itself; a laser without a head shows nothing.
TEST_F(TavorinWindowTest, ShowForShowsTheLoadedWindowThroughItsOpener) {
    int shown = 0;
    bool polling = false, markedByItself = true;
    // The callback takes the opener's place and reads the window's state at the moment it would
    // appear.
    const auto show = [&](QDialog& d) {
        ++shown;
        polling = static_cast<FTavorin&>(d).PollTimer()->isActive();
        markedByItself = KestrovaApplication::EntriesAreActions(&d);
    };
    FTavorin::ShowFor(Around(), nullptr, show);
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(polling);
    // At show time the window has not marked itself; that marking is left to the opener.
    EXPECT_FALSE(markedByItself);
    sim->RemoveHead();
    // The answer is queued for the "No head connected" box, which the second call raises instead
    // of showing the window.
    prompt.QueueMsgBox(Ui::OK);
    FTavorin::ShowFor(Around(), nullptr, show);
    // Still 1: the call without a head never reached the show step.
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("No head connected"));
}

TEST_F(TavorinWindowTest, RefusesToOpenWithoutAHead) {
    sim->RemoveHead();
    FTavorin d(Around());
    // The box is answered in advance so that Load can return.
    prompt.QueueMsgBox(Ui::OK);
    EXPECT_FALSE(d.Load());
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("No head connected"));
    // The refusal box offers only OK.
    EXPECT_EQ(prompt.LastAsk().Style, Ui::OKOnly);
}

TEST_F(TavorinWindowTest, PollDisablesTheControlsWhileTheHeadIsAway) {
    sim->SetHead(SimTavorinDriver::HeadNamed(QStringLiteral("TVH-640")));   // no temperature control
    FTavorin d(Around());
    ASSERT_TRUE(d.Load());
    // Load disables the target field for a head without temperature control.
    EXPECT_FALSE(d.TargetField()->isEnabled());
    sim->RemoveHead();
    // One poll tick sees the missing head and disables the rate list and OK.
    d.PollTick();
    EXPECT_FALSE(d.ControlsEnabled());
    EXPECT_FALSE(d.RateList()->isEnabled());
    EXPECT_FALSE(d.OKButton()->isEnabled());
    sim->SetHead(SimTavorinDriver::HeadNamed(QStringLiteral("TVH-405")));
    // The next tick enables the controls again, and the target field follows the new head's
    // temperature control.
    d.PollTick();
    EXPECT_TRUE(d.RateList()->isEnabled());
    EXPECT_TRUE(d.OKButton()->isEnabled());
    EXPECT_TRUE(d.TargetField()->isEnabled()) << "this head has temperature control";
    // A failing read leaves the window as it is.
    sim->FailNext(QStringLiteral("GetStatus"));
    // A status read that fails during a tick is not taken as a missing head.
    d.PollTick();
    EXPECT_TRUE(d.ControlsEnabled());
}

TEST_F(TavorinWindowTest, EffectiveRangeTextAndWhenItShows) {
    struct Case {
        double rangeNs, nsPerChannel, rateHz;
        const char* text;
    };
    const Case cases[] = {
        {200.0, 200.0 / 4096, 80e6, "Effective Timerange: 12ns"},   // 12.5 rounds half to even
        {200.0, 200.0 / 4096, 1e6, "Effective Timerange: 200ns"},   // the period is longer than the range
        {50000.0, 50000.0 / 4096, 100e3, "Effective Timerange: 10us"},
        {5e9, 5e9 / 4096, 10e3, "Effective Timerange: 100us"},
        {5e6, 5e6 / 4096, 0.0, "Effective Timerange: 5ms"},
        {2e9, 2e9 / 4096, 0.0, "Effective Timerange: 2s"},
        {200.0, 200.0 / 4096, 0.0, "Effective Timerange: 200ns"},   // the external trigger
    };
    // The effective range is the pulse period when that is shorter than the range, and the whole
    // range otherwise or at rate 0: 80 MHz gives 12.5 ns, shown as 12ns; 100 kHz gives 10000 ns,
    // shown as 10us; a 5e6 ns range at rate 0 shows as 5ms.
    for (const Case& c : cases)
        EXPECT_EQ(FTavorin::EffectiveRangeText(c.rangeNs, 4096, c.nsPerChannel, c.rateHz), QLatin1String(c.text)) << c.text;

    // A window built from the fixture's hub with divider 1 shows the full 200 ns.
    FTavorin reference(Around());
    laser->SetClockDiv(1);
    ASSERT_TRUE(reference.Load());
    EXPECT_EQ(reference.EffectiveLabel()->text(), QStringLiteral("Effective Timerange: 200ns"));
    // The surroundings point at the hub, so turning USB off changes what the next window sees.
    hub.USB = false;
    FTavorin noUsb(Around());
    ASSERT_TRUE(noUsb.Load());
    EXPECT_TRUE(noUsb.EffectiveLabel()->isHidden());
}

// The effective range starts from the present time range as the program's target has it,
// not from the hub's record of the span.
TEST_F(TavorinWindowTest, TheEffectiveRangeIsTheTimeRangeTargets) {
    // A range target fixed at 1.6 µs, unlike the hub's 200 ns, shows which source the window takes
    // its span from.
    struct CardRange : ITimeRangeTarget {
        void SetTimeRange(qint32) override {}
        double TimeRangeNs() override { return 1600.0; }
        double NsPerChannel() override { return 1600.0 / 4096; }
        qint32 TimeRangeIndex() override { return 4; }
        QString TimeRangeText() override { return QStringLiteral("1.6us"); }
    } range;
    TavorinWindowSurroundings around = Around();
    around.Range = &range;
    laser->SetClockDiv(1);
    FTavorin whole(around);
    ASSERT_TRUE(whole.Load());
    // With divider 1 the label shows the target's full 1.6 µs.
    EXPECT_EQ(whole.EffectiveLabel()->text(), QStringLiteral("Effective Timerange: 1.6us"));
    laser->SetClockDiv(2);
    FTavorin divided(around);
    ASSERT_TRUE(divided.Load());
    // With divider 2 the expected text is worked out from the target's 1600 ns and the rate of the
    // selected row (list index plus one) by the public helper.
    EXPECT_EQ(divided.EffectiveLabel()->text(),
              FTavorin::EffectiveRangeText(1600.0, 4096, 200.0 / 4096, laser->RepetitionRateInHz(divided.RateList()->currentIndex() + 1)));
    // With a target given, the window never asks the hub for its range.
    EXPECT_FALSE(hub.Asks.Has(QStringLiteral("GetTACRange")));
    EXPECT_FALSE(hub.Asks.Has(QStringLiteral("GetTACRangeStr")));
}

TEST(TavorinDetailsTest, StoredValuesOutsideTheFieldsAreReplacedAtOnce) {
    TestHome home;
    const auto stored = [](const char* key) {
        return MGlobals::GetSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings\\Microscope"), QLatin1String(key), QStringLiteral("<none>"));
    };
    {
        FTavorinDetails d;
        EXPECT_EQ(d.RateField()->value(), 1000000);
        EXPECT_EQ(d.DividerField()->value(), 1);
        // Opening with nothing stored shows the defaults without saving them.
        EXPECT_EQ(stored("ZVRepRate"), QStringLiteral("<none>")) << "defaults in range are not written";
    }
    // 64 lies outside the divider field's range.
    MGlobals::SaveSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings\\Microscope"), QStringLiteral("ZVClockDivider"), 64);
    {
        FTavorinDetails d;
        EXPECT_EQ(d.DividerField()->value(), FTavorinDetails::MinDivider);
        // Opening replaces the out-of-range divider with the field's minimum and writes it back at
        // once, and writes the rate with it even though the rate was in range.
        EXPECT_EQ(stored("ZVClockDivider"), QStringLiteral("1"));
        EXPECT_EQ(stored("ZVRepRate"), QStringLiteral("1000000"));
        d.RateField()->setValue(40000000);
        d.DividerField()->setValue(8);
        // OK saves both edited values.
        d.ApplyOK();
    }
    EXPECT_EQ(stored("ZVRepRate"), QStringLiteral("40000000"));
    EXPECT_EQ(stored("ZVClockDivider"), QStringLiteral("8"));
}

} // namespace
