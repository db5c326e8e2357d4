#pragma once
// Gated steady state: records a spectrum counted only inside a time gate after each flash of
// the pulsed lamp. At each wavelength the trigger sends a burst of pulses, the gate generator
// opens a delayed gate after each, and the photon counter counts inside the gates while the
// monitor counts the pulses sent; the point is read when the monitor has seen the whole burst.
// The wait is bounded and ends on Stop; counts above the blocking limit are reported once.
#include "HostDrivenMode.h"
#include "WavelengthScan.h"
#include <QString>

class GatedSteadyStateMode : public HostDrivenMode {
public:
    using HostDrivenMode::HostDrivenMode;

    void Init(const QString& caption, qint16 outgoing) override;
    StartEnd Start() override;
    void ItemClick(qint32 hItem, bool rightButton) override;
    void TreeEmptyAreaMenu() override;
    void Save() override;

    void InitGSS();
    // The scan: the steps of a GatedSteadyStateRun.
    void StartGSS();
    void HandleGSSClick(qint32 hItem, bool rightButton);
    void PresetReached(qint32 reason) override;

    // What a scan derives from its settings.
    struct Timing {
        qint32 Pulses = 0;        // P
        double Duty = 0.0;        // D
        double Limit = 0.0;       // L, counts
        double Phase1 = 2.0, Phase2 = 2.0;   // 80 MHz ticks
    };
    static Timing TimingOf(double freq, double dwell, double repDuration, double gateDelay, double gateDuration,
                           double blockingNs);

    // Whether a point's count is above the limit: a count of exactly the limit is not, however
    // the limit's decimal settings came out in binary.
    static bool OverLimit(qint64 count, double limit);

    // A burst's wait beyond its length.
    static constexpr qint64 BurstGraceMs = 5000;

    // The marker's label: what the line is and its value.
    static QString LimitMarkerText(double limit);

    // The blocking width (ns) the limit is worked out from (Settings\MCS W).
    static double BlockingNs();

private:
    // The scan's steps reach the loop, the icon and the limit marker.
    friend class GatedSteadyStateRun;

    void NextIconFrame(qint32 hItem);
    void SetLimitMarker(double limit);
    qint16 m_iconFrame = 1;
};
