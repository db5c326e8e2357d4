// The shipped configurations with monochromators and a turret open the anisotropy and TRES
// wizards on the simulated sample (absorbing at 350 nm, emitting at 450 nm, in the turret's
// position 1), so a first run can start on the values the wizards offer.
#include "FAniDecayWizard.h"
#include "FAniGFactorWizard.h"
#include "FAniPromptWizard.h"
#include "FGSSParams.h"
#include "FSSParams.h"
#include "FTRESWizard.h"
#include "FakeDevices.h"
#include "MRegistryUtil.h"
#include "ScriptedPrompt.h"
#include "TestHome.h"
#include "TestMain.h"
#include <QCheckBox>
#include <QSpinBox>
#include <gtest/gtest.h>

namespace {

class ShippedWizardSettings : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        // The simulated spectrometer's monochromators, and the turret where it stands at start.
        devices.RegisterSimulatedSpectrometer();
        ASSERT_TRUE(MRegistryUtil::LoadRegFile(TestMain::SourceDir() + QStringLiteral("/resources/Config/") +
                                               QString::fromLatin1(GetParam())));
    }
    TestHome home;
    Ui::ScriptedPrompt prompt;
    FakeDevices devices;
    AniWizardValues values;
};

TEST_P(ShippedWizardSettings, AnisotropyStepsStartOnTheSamplesBands) {
    FAniPromptWizard prompts(values, devices, 10000);
    FAniDecayWizard decays(values, devices, 10);
    FAniGFactorWizard gfactor(values, devices, 10);
    for (FAniStepWizard* w : std::initializer_list<FAniStepWizard*>{&prompts, &decays, &gfactor}) {
        EXPECT_EQ(w->cwMono[0]->value(), 350) << w->windowTitle().toStdString();
        EXPECT_EQ(w->cwMono[1]->value(), 450) << w->windowTitle().toStdString();
        EXPECT_EQ(w->cwTurret->value(), 1) << w->windowTitle().toStdString();
    }
}

TEST_P(ShippedWizardSettings, TresScansTheEmissionBandWithTheSampleWhereTheTurretStands) {
    FTRESWizard w(&devices);
    w.NextClick();
    ASSERT_EQ(w.CurrentStep(), 2);
    EXPECT_LE(w.cwStart->value(), 450);
    EXPECT_GE(w.cwStop->value(), 450);
    EXPECT_LE(w.cwStart->value(), w.cwStop->value());
    EXPECT_EQ(w.cwDecayPos->value(), 1);
    // A decay preset is ticked, so Next goes on without a change.
    EXPECT_TRUE(w.chkRTPresetDecay->isChecked());
}

// The configurations that offer the gated scan open its parameters as the steady-state ones:
// on the emission monochromator over the emission band, so the first scan leaves the
// excitation where the sample absorbs.
class ShippedGatedScanSettings : public ShippedWizardSettings {};

TEST_P(ShippedGatedScanSettings, GatedScanOpensOnTheEmissionBand) {
    FGSSParams gated(devices);
    FSSParams steady(devices, false);
    for (ScanParamsDialog* d : std::initializer_list<ScanParamsDialog*>{&steady, &gated}) {
        EXPECT_EQ(d->Selected(), 1) << d->windowTitle().toStdString() << ": the monochromator it opens on (1: emission)";
        EXPECT_LE(d->cwStartWL->value(), 447) << d->windowTitle().toStdString();
        EXPECT_GE(d->cwStopWL->value(), 447) << d->windowTitle().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Configurations, ShippedGatedScanSettings, ::testing::Values("SimulatedGatedSteadyState.reg"),
                         [](const auto& info) {
                             QString name = QString::fromLatin1(info.param);
                             name.chop(4);
                             return name.toStdString();
                         });

INSTANTIATE_TEST_SUITE_P(Configurations, ShippedWizardSettings,
                         ::testing::Values("SimulatedInstrument.reg", "SimulatedAnisotropy.reg", "SimulatedGatedSteadyState.reg",
                                           "SimulatedMicroscopeFLIM.reg", "SimulatedSampleTurret.reg", "SimulatedTRES.reg",
                                           "SimulatedMotorBox.reg"),
                         [](const auto& info) {
                             QString name = QString::fromLatin1(info.param);
                             name.chop(4);
                             return name.toStdString();
                         });

} // namespace
