#pragma once
// "Anisotropy Prompt": the peak counts of the anisotropy prompt and the optics positions for it.
#include "FAniStepWizard.h"

class FAniPromptWizard : public FAniStepWizard {
    Q_OBJECT
public:
    // cardPeakPreset: the card's peak preset, the peak counts the first time.
    FAniPromptWizard(AniWizardValues& values, IDevices& devices, qint32 cardPeakPreset, QWidget* parent = nullptr);

    QSpinBox* cwAniPeakCounts = nullptr;

protected:
    void StorePresets() override;
};
