/*
 * Builds the G-factor page on the shared step wizard: the dwell time and the number of HH/HV
 * cycles, loaded from the settings and, on Start, written to the shared values and saved.
 */
#include "FAniGFactorWizard.h"
#include <QSpinBox>

FAniGFactorWizard::FAniGFactorWizard(AniWizardValues& values, IDevices& devices, qint32 cardRTPreset, QWidget* parent)
    : FAniStepWizard(values, devices, AniWizardValues::GFactorStep, QStringLiteral("GF"),
                     QStringLiteral("Anisotropy G-Factor"), parent) {
    setObjectName(QStringLiteral("FAniGFactorWizard"));
    cwRunTime = PresetBox("cwRunTime", 1, 86400, QStringLiteral(" s"));
    cwNumCycles = PresetBox("cwNumCycles", 1, 32767, QString());
    Build(QStringLiteral("Please enter the acquire time for each trace and the number of times to acquire the pair."),
          {{QStringLiteral("Polariser dwell time:"), cwRunTime}, {QStringLiteral("Number of cycles:"), cwNumCycles}});
    // The dwell time defaults to the card's run-time preset, the cycles to 1.
    LoadBox(cwRunTime, QStringLiteral("GFRT"), cardRTPreset);
    LoadBox(cwNumCycles, QStringLiteral("GFNumCycles"), cwNumCycles->minimum());
}

void FAniGFactorWizard::StorePresets() {
    Values().lAniGFRT = cwRunTime->value();
    SaveLong(QStringLiteral("GFRT"), Values().lAniGFRT);
    // The cycles box stops at 32767, so its value always fits the qint16 field.
    Values().iAniGFCycles = static_cast<qint16>(cwNumCycles->value());
    SaveLong(QStringLiteral("GFNumCycles"), Values().iAniGFCycles);
}
