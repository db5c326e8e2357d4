#pragma once
// "Anisotropy Decays": the peak-difference target at which the decay cycles end, the dwell
// time of each polariser orientation and the optics positions for the decays.
#include "FAniStepWizard.h"

class FAniDecayWizard : public FAniStepWizard {
    Q_OBJECT
public:
    // cardRTPreset: the card's run-time preset, the dwell time the first time.
    FAniDecayWizard(AniWizardValues& values, IDevices& devices, qint32 cardRTPreset, QWidget* parent = nullptr);

    QSpinBox* cwPeakDifference = nullptr;
    QSpinBox* cwRunTime = nullptr;

protected:
    void StorePresets() override;
};
