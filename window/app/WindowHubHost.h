#pragma once
// The main window as the hub link sees it: the sample-thermometer timer (paused for every hub
// command), the main toolbar's Start command (greyed while the hub's display is written) and
// the rule of the timed exchanges: none while a window waits for the user (UserWaits).
#include "IKVHubHost.h"

class AFMain;
class QTimer;

class WindowHubHost : public IKVHubHost {
public:
    WindowHubHost(AFMain& window, QTimer* sampleThermometer) : m_window(window), m_thermometer(sampleThermometer) {}
    bool SampleThermoTimerEnabled() const override;
    void SetSampleThermoTimerEnabled(bool enabled) override;
    bool StartToolEnabled() const override;
    void SetStartToolEnabled(bool enabled) override;
    void UpdateHardwareTree() override;
    bool AWindowWaitsForTheUser() const override;

private:
    AFMain& m_window;
    QTimer* m_thermometer;
};
