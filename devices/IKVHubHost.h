#pragma once
// What the hub needs of the main window: the sample-thermometer timer, paused for every hub
// command so its periodic read never collides with one, the main toolbar's Start command,
// greyed while the hub's display is being written, the hardware tree's refresh, and whether a
// window waits for the user (the window's one rule for every timed exchange with the hub).
class IKVHubHost {
public:
    virtual ~IKVHubHost() = default;
    virtual bool SampleThermoTimerEnabled() const = 0;
    virtual void SetSampleThermoTimerEnabled(bool enabled) = 0;
    virtual bool StartToolEnabled() const = 0;
    virtual void SetStartToolEnabled(bool enabled) = 0;
    // A focus mount was calibrated: the hardware tree shows its new position.
    virtual void UpdateHardwareTree() = 0;
    // A box, a file dialog or another window waits for the user's answer: a timed exchange
    // (the display clear) sends nothing meanwhile and tries again later.
    virtual bool AWindowWaitsForTheUser() const = 0;
};

// A hub without a window (tests, tools): nothing to pause or grey, no window to wait for.
class NoKVHubHost : public IKVHubHost {
public:
    bool SampleThermoTimerEnabled() const override { return false; }
    void SetSampleThermoTimerEnabled(bool) override {}
    bool StartToolEnabled() const override { return false; }
    void SetStartToolEnabled(bool) override {}
    void UpdateHardwareTree() override {}
    bool AWindowWaitsForTheUser() const override { return false; }
};
