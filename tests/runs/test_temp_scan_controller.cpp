// A temperature scan driving the simulated 8100TW over a pty (the controller as the program
// talks to it), on a fast fake clock: each step waits until the sample reads its target, is
// acquired there, and the controller parks at the end.
#include "TempControlFixture.h"
#include "FTempWait.h"
#include "FTempWizard.h"
#include "MGlobalsTables.h"
#include "ModeRig.h"
#include "ModeTable.h"
#include "TempScanMode.h"
#include "VersionInfo.h"
#include <QCheckBox>
#include <QSpinBox>

namespace {

class TempScanOnTheSimulatedController : public TempTest::TempLinkTest {
protected:
    void SetUp() override {
        TempLinkTest::SetUp();
        TempTest::Save(QStringLiteral("Settings\\TempControl"), QStringLiteral("Type"), 1);
        TempTest::Save(QStringLiteral("Settings\\TempControl"), QStringLiteral("PollInterval"), 0);
        control = std::make_unique<CTempControl>(CTempControl::Surroundings{&com, &ports, {}, {}});
        rig.Objects.Answer.TempControl = control.get();
        rig.UseDialogOwner();
        rig.UseCard(99);
        rig.Context.WhileRunning = [this] {
            acquiredAt.push_back(model.Temperature());
            rig.Context.CardRunningValue = false;
        };
    }

    // The wizard's answers: a ramp in steps of 5 degrees at the card's real-time preset, parking at 20.
    void QueueRamp(int start, int stop) {
        prompt.QueueModal([start, stop](QDialog& d) {
            auto& w = dynamic_cast<FTempWizard&>(d);
            w.StartField()->setValue(start);
            w.StopField()->setValue(stop);
            w.IncField()->setValue(5);
            w.RTPresetBox()->setChecked(true);
            w.ClickRTPreset();
            w.ParkingField()->setValue(20);
            return w.StartScan() ? int(QDialog::Accepted) : int(QDialog::Rejected);
        });
    }

    std::unique_ptr<CTempControl> control;
    ModeRig rig;
    std::vector<double> acquiredAt;
};

} // namespace

TEST_F(TempScanOnTheSimulatedController, EachStepIsAcquiredAtItsTemperatureAndTheControllerParks) {
    ASSERT_TRUE(control->InitOK());
    TempScanMode mode(rig.Context, ModeTable::RowOf(11));
    mode.Init(QString(), 0);
    QueueRamp(20, 25);
    int waits = 0;
    const auto wait = [this, &waits](QDialog& d) {
        auto& w = dynamic_cast<FTempWait&>(d);
        ++waits;
        while (!w.Finished()) {
            fast.clock.AdvanceMs(FTempWait::TickMs);
            w.Tick();
        }
        return w.Cancel() ? int(QDialog::Rejected) : int(QDialog::Accepted);
    };
    prompt.QueueModal(wait);      // 25: the sample warms
    prompt.QueueModal(wait);      // parking at 20
    prompt.QueueMsgBox(Ui::OK);   // complete
    mode.ItemClick(rig.Tree.HandleByKey(QStringLiteral("Plot-1")), false);
    EXPECT_EQ(waits, 2);
    ASSERT_EQ(acquiredAt.size(), 2u);
    EXPECT_NEAR(acquiredAt[0], 20.0, 0.5);
    EXPECT_NEAR(acquiredAt[1], 25.0, 0.5);
    EXPECT_EQ(model.SetPoint(), 20.0);
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("Temperature scan complete."));
    EXPECT_TRUE(mode.TempScanDone());
    // The controller's last reading is what the simulated sample's temperature follows.
    ASSERT_TRUE(control->LastReading().has_value());
}

// The simulated 8100TW at its shipped settings (kestrova-tempsim's defaults) settles: every step
// of a ramp, read at its target by the wait, is still read there by the scan's stability test
// straight after, so the scan never stops on "not stable".
TEST_F(TempScanOnTheSimulatedController, TheShippedControllerSettlesWithinTheStabilityTest) {
    const SimTempModel shipped;
    model.TimeConstantS = shipped.TimeConstantS;
    model.NoiseC = shipped.NoiseC;
    ASSERT_TRUE(control->InitOK());
    TempScanMode mode(rig.Context, ModeTable::RowOf(11));
    mode.Init(QString(), 0);
    QueueRamp(20, 60);
    QStringList unstable;
    const auto answer = [this, &unstable](QDialog& d) {
        if (auto* w = dynamic_cast<FTempWait*>(&d)) {
            while (!w->Finished()) {
                fast.clock.AdvanceMs(FTempWait::TickMs);
                w->Tick();
            }
            return w->Cancel() ? int(QDialog::Rejected) : int(QDialog::Accepted);
        }
        // The stability box: Continue.
        unstable << QStringLiteral("%1 at %2").arg(model.SetPoint()).arg(model.Temperature());
        return 1;
    };
    // A wait for each of 25 to 60 and for the parking at 20 (the sample starts at 20); a
    // stability box would take one of these answers and leave the script short.
    for (int i = 0; i < 9; ++i) prompt.QueueModal(answer);
    prompt.QueueMsgBox(Ui::OK);   // complete
    try {
        mode.ItemClick(rig.Tree.HandleByKey(QStringLiteral("Plot-1")), false);
    } catch (const Ui::ScriptedPromptError& e) {
        ADD_FAILURE() << e.what();
    }
    EXPECT_EQ(unstable, QStringList());
    ASSERT_EQ(acquiredAt.size(), 9u);
    for (size_t i = 0; i < acquiredAt.size(); ++i) EXPECT_NEAR(acquiredAt[i], 20.0 + 5.0 * double(i), 0.5) << i;
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("Temperature scan complete."));
}
