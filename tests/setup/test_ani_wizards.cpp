// The anisotropy wizards: what the acquisition steps load from the device registry and the
// settings, what Start stores, Use Current, and the analysis wizard's pages and limits.
#include "FAniAniWizard.h"
#include "FAniDecayWizard.h"
#include "FAniGFactorWizard.h"
#include "FAniPromptWizard.h"
#include "FakeDevices.h"
#include "MGlobalsSettings.h"
#include "ScriptedPrompt.h"
#include "TestHome.h"
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using EConnectorValues::ConnectorHub;

QString AniSetting(const char* key) {
    return MGlobals::GetSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings\\Ani"), QString::fromLatin1(key), QString());
}

class AniWizards : public ::testing::Test {
protected:
    void SetUp() override {
        FakeDevices::Device& ex = devices.Register(1, ConnectorHub, DevicePos::Integer(350));
        ex.Min = 200;
        ex.Max = 900;
        // Emission 1 is registered but under manual control; emission 2 is not there.
        FakeDevices::Device& em = devices.Register(2, ConnectorHub, DevicePos::Integer(450));
        em.Enabled = false;
        devices.Register(7, ConnectorHub, DevicePos::Integer(3));
    }
    TestHome home;
    Ui::ScriptedPrompt prompt;
    FakeDevices devices;
    AniWizardValues values;
};

TEST_F(AniWizards, LoadShowsTheRegisteredDevicesAndStartStoresEveryBox) {
    MGlobals::SaveSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings\\Ani"), QStringLiteral("DecayMonoPos1"), 360);
    FAniDecayWizard w(values, devices, 25);
    EXPECT_TRUE(w.cwMono[0]->isEnabled());
    EXPECT_EQ(w.cwMono[0]->value(), 360);
    EXPECT_EQ(w.cwMono[0]->minimum(), 200);
    EXPECT_EQ(w.cwMono[0]->maximum(), 900);
    EXPECT_EQ(w.lblCurrent[0]->text(), QStringLiteral("350nm"));
    EXPECT_FALSE(w.cwMono[1]->isEnabled()) << "registered but not under computer control";
    EXPECT_EQ(w.lblCurrent[1]->text(), QStringLiteral("0 nm"));
    EXPECT_FALSE(w.cwMono[2]->isEnabled());
    EXPECT_TRUE(w.cwTurret->isEnabled());
    EXPECT_EQ(w.cwTurret->value(), 1);
    EXPECT_EQ(w.lblCurTurret->text(), QStringLiteral("Position 3"));
    // Defaults: the dwell time is the card's run-time preset, the target the box's minimum.
    EXPECT_EQ(w.cwRunTime->value(), 25);
    EXPECT_EQ(w.cwPeakDifference->value(), w.cwPeakDifference->minimum());

    // Use Current takes the shown positions (a label never filled reads 0) and the turret's.
    w.UseCurrent();
    EXPECT_EQ(w.cwMono[0]->value(), 350);
    EXPECT_EQ(w.cwTurret->value(), 3);

    w.cwPeakDifference->setValue(4000);
    ASSERT_TRUE(w.StartClick());
    EXPECT_FALSE(w.Cancel());
    EXPECT_EQ(values.lAniPeakDiff, 4000);
    EXPECT_EQ(values.lAniDecayRT, 25);
    EXPECT_EQ(values.aiAniDevicePositions(1, AniWizardValues::DecayStep), 350);
    EXPECT_EQ(values.aiAniDevicePositions(2, AniWizardValues::DecayStep), 0) << "the disabled box is stored too";
    EXPECT_EQ(values.aiAniDevicePositions(4, AniWizardValues::DecayStep), 3);
    EXPECT_EQ(AniSetting("DecayPeakDiff"), QStringLiteral("4000"));
    EXPECT_EQ(AniSetting("DecayMonoPos2"), QStringLiteral("0"));
    EXPECT_EQ(AniSetting("DecayTurretPos"), QStringLiteral("3"));
    // Another step writes its own column and keys.
    FAniGFactorWizard g(values, devices, 5);
    g.cwNumCycles->setValue(4);
    ASSERT_TRUE(g.StartClick());
    EXPECT_EQ(values.iAniGFCycles, 4);
    EXPECT_EQ(AniSetting("GFNumCycles"), QStringLiteral("4"));
    EXPECT_EQ(values.aiAniDevicePositions(1, AniWizardValues::GFactorStep), 200);
    EXPECT_EQ(values.aiAniDevicePositions(1, AniWizardValues::DecayStep), 350);
}

TEST_F(AniWizards, CancelEscapeAndTheCloseBoxLeaveCancelTrue) {
    FAniPromptWizard p(values, devices, 1234);
    EXPECT_EQ(p.cwAniPeakCounts->value(), 1234) << "the card's peak preset the first time";
    p.show();
    p.cmdCancel->click();
    EXPECT_TRUE(p.Cancel());
    FAniPromptWizard closed(values, devices, 1234);
    closed.show();
    closed.close();
    EXPECT_TRUE(closed.Cancel());
    EXPECT_EQ(values.lAniPromptPeak, 0);
    EXPECT_TRUE(AniSetting("PromptPeakCounts").isEmpty());
}

// Return on the first page goes on to the next, and on the last finishes; it never cancels.
TEST_F(AniWizards, ReturnGoesOnAndFinishes) {
    Mani::Inputs inputs;
    FAniAniWizard w(inputs, 1024, true);
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.cwLower->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(w.isVisible());
    ASSERT_EQ(w.Step(), 2);
    w.cwLower->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(w.Cancel());
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(inputs.iGStop, 1024);
}

TEST_F(AniWizards, TheAnalysisPagesFollowTheGFactorCurves) {
    Mani::Inputs inputs{5, 6, 7, 8, 9.0f};
    FAniAniWizard w(inputs, 1024, true);
    EXPECT_EQ(inputs.iAniStart, 0) << "cleared at load";
    EXPECT_EQ(inputs.rGFactor, 0.0f);
    EXPECT_EQ(w.cwUpper->maximum(), 1024);
    EXPECT_GE(w.cwLower->minimum(), 1);
    EXPECT_FALSE(w.cmdBack->isEnabled());
    // Equal limits: the box, and the page stays (on page 2 as well).
    w.cwLower->setValue(100);
    w.cwUpper->setValue(100);
    prompt.QueueMsgBox(Ui::OK);
    EXPECT_FALSE(w.NextStep());
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("Upper limit must be greater than lower limit."));
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Decay LImits"));
    EXPECT_EQ(w.Step(), 1);
    w.cwUpper->setValue(400);
    ASSERT_TRUE(w.NextStep());
    EXPECT_EQ(w.Step(), 2);
    EXPECT_EQ(inputs.iAniStart, 100);
    EXPECT_EQ(inputs.iAniStop, 400);
    // Back keeps the limits; page 2 opens with them.
    w.BackStep();
    EXPECT_EQ(w.Step(), 1);
    ASSERT_TRUE(w.NextStep());
    w.cwUpper->setValue(100);
    prompt.QueueMsgBox(Ui::OK);
    EXPECT_FALSE(w.FinishWizard());
    w.cwLower->setValue(1);
    ASSERT_TRUE(w.FinishWizard());
    EXPECT_FALSE(w.Cancel());
    EXPECT_EQ(inputs.iGStart, 1);
    EXPECT_EQ(inputs.iGStop, 100);
    EXPECT_EQ(inputs.rGFactor, 0.0f) << "the computation finds G from the curves";

    // Without both G-factor curves: page 3 takes a typed G, within 0.01 to 100.
    Mani::Inputs typed;
    FAniAniWizard t(typed, 1024, false);
    t.cwLower->setValue(10);
    t.cwUpper->setValue(20);
    ASSERT_TRUE(t.NextStep());
    EXPECT_EQ(t.Step(), 3);
    EXPECT_TRUE(t.cwGFactor->isVisibleTo(&t));
    EXPECT_FALSE(t.cwLower->isVisibleTo(&t));
    EXPECT_DOUBLE_EQ(t.cwGFactor->minimum(), 0.01);
    EXPECT_DOUBLE_EQ(t.cwGFactor->maximum(), 100.0);
    t.cwGFactor->setValue(1.25);
    ASSERT_TRUE(t.FinishWizard());
    EXPECT_FLOAT_EQ(typed.rGFactor, 1.25f);
    EXPECT_EQ(typed.iGStop, 0);
}

} // namespace
