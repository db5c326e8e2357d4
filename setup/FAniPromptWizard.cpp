/*
 * Builds the prompt page on the shared step wizard with a single peak-counts box. The box is
 * loaded from the settings with the card's peak preset as its default, and on Start its value is
 * written to lAniPromptPeak and saved.
 */
#include "FAniPromptWizard.h"
#include <QSpinBox>

FAniPromptWizard::FAniPromptWizard(AniWizardValues& values, IDevices& devices, qint32 cardPeakPreset, QWidget* parent)
    : FAniStepWizard(values, devices, AniWizardValues::PromptStep, QStringLiteral("Prompt"),
                     QStringLiteral("Anisotropy Prompt"), parent) {
    setObjectName(QStringLiteral("FAniPromptWizard"));
    cwAniPeakCounts = PresetBox("cwAniPeakCounts", 1, 2147483647, QStringLiteral(" counts"));
    Build(QStringLiteral("Please enter the maximum peak counts you wish to acquire for the anisotropy prompt measurement:"),
          {{QStringLiteral("Peak counts:"), cwAniPeakCounts}});
    LoadBox(cwAniPeakCounts, QStringLiteral("PromptPeakCounts"), cardPeakPreset);
}

void FAniPromptWizard::StorePresets() {
    Values().lAniPromptPeak = cwAniPeakCounts->value();
    // The value is saved under PromptPeakCounts, the key LoadBox read it from.
    SaveLong(QStringLiteral("PromptPeakCounts"), Values().lAniPromptPeak);
}
