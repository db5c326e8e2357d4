#pragma once
// "Anisotropy G-Factor": the dwell time of each polariser orientation, the number of HH/HV
// cycles and the optics positions for the G-factor decays.
#include "FAniStepWizard.h"

class FAniGFactorWizard : public FAniStepWizard {
    Q_OBJECT
public:
    // cardRTPreset: the card's run-time preset, the dwell time the first time.
    FAniGFactorWizard(AniWizardValues& values, IDevices& devices, qint32 cardRTPreset, QWidget* parent = nullptr);

    QSpinBox* cwRunTime = nullptr;
    QSpinBox* cwNumCycles = nullptr;

protected:
    void StorePresets() override;
};
