#pragma once
// "Gated Steady State Parameters": the scan a Start in the gated mode runs, and, in the
// advanced width, the trigger (repetition rate, pulse duration) and the gate (width, delay),
// whose limits follow the repetition period. OK saves every value in Settings\GSS\<monochromator>
// and the choice in Settings\GSS Selected and LastMono. Only monochromators under computer
// control are offered.
#include "ScanParamsDialog.h"

class QLabel;

class FGSSParams : public ScanParamsDialog {
    Q_OBJECT
public:
    static constexpr int CompactWidthPx = 286;    // 4290 twips
    static constexpr int AdvancedWidthPx = 519;   // 7785 twips

    explicit FGSSParams(IDevices& devices, QWidget* parent = nullptr);

    QPushButton* cmdAdvanced = nullptr;
    DecimalSpinBox* cwneFreq = nullptr;          // Hz
    // The three times are shown in microseconds and saved in seconds.
    DecimalSpinBox* cwneRepDuration = nullptr;   // us
    DecimalSpinBox* cwneGateWidth = nullptr;     // us
    DecimalSpinBox* cwneGateDelay = nullptr;     // us
    QLabel* lblTriggerPeriod = nullptr;
    QLabel* lblRepDurationMax = nullptr;
    QLabel* lblGateWidthMax = nullptr;
    QLabel* lblDelayMax = nullptr;

    bool Advanced() const { return m_advanced; }
    void ToggleAdvanced();
    // The repetition period (s) of the rate shown.
    double Period() const;
    // Checks and saves the values; True when saved.
    bool Apply();

protected:
    void LoadMono(int index) override;
    std::vector<ShownValue> ShownValues() const override;
    bool ApplyValues() override { return Apply(); }

private:
    void UpdateLimits();
    void UpdateDelayLimit();
    QGroupBox* fraTrigger = nullptr;
    QGroupBox* fraGate = nullptr;
    bool m_advanced = false;
};
