/*
 * Builds the decay page on the shared step wizard: two preset boxes loaded from the settings,
 * whose peak-difference target and dwell time are written to the shared values and saved on Start.
 */
#include "FAniDecayWizard.h"
#include <QSpinBox>

FAniDecayWizard::FAniDecayWizard(AniWizardValues& values, IDevices& devices, qint32 cardRTPreset, QWidget* parent)
    : FAniStepWizard(values, devices, AniWizardValues::DecayStep, QStringLiteral("Decay"),
                     QStringLiteral("Anisotropy Decays"), parent) {
    setObjectName(QStringLiteral("FAniDecayWizard"));
    cwPeakDifference = PresetBox("cwPeakDifference", 1, 2147483647, QStringLiteral(" counts"));
    cwRunTime = PresetBox("cwRunTime", 1, 86400, QStringLiteral(" s"));
    Build(QStringLiteral("Please enter the peak difference and the acquire time (in seconds)  for the decays, acquisition "
                         "will continue until the peak difference is reached."),
          {{QStringLiteral("Peak difference target:"), cwPeakDifference}, {QStringLiteral("Polariser dwell time:"), cwRunTime}});
    // The first time, the target defaults to the box minimum of 1 count and the dwell time to the
    // card's run-time preset, which the box clamps to 1 to 86400 s.
    LoadBox(cwPeakDifference, QStringLiteral("DecayPeakDiff"), cwPeakDifference->minimum());
    LoadBox(cwRunTime, QStringLiteral("DecayRT"), cardRTPreset);
}

void FAniDecayWizard::StorePresets() {
    Values().lAniPeakDiff = cwPeakDifference->value();
    SaveLong(QStringLiteral("DecayPeakDiff"), Values().lAniPeakDiff);
    Values().lAniDecayRT = cwRunTime->value();
    SaveLong(QStringLiteral("DecayRT"), Values().lAniDecayRT);
}
