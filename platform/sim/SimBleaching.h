#pragma once
// The simulated sample's photobleaching and its recovery (what a FRAP measurement follows).
// Light that bleaches (the laser in continuous emission) destroys the fluorophores in the focus
// at Rate per second; a mobile share of them is replaced from around the focus with the
// recovery time constant, the rest stays bleached. Factor() is the share of the sample's light
// left: 1 until anything bleaches it, so every count of a sample never bleached is as before.
//
// With the bleached mobile share m and immobile share i (m <= Mobile, i <= 1 - Mobile):
//     dm/dt = k (Mobile - m) - m / RecoveryTauS,     di/dt = k ((1 - Mobile) - i),
// solved exactly over each stretch of constant k, so the answer does not depend on how often
// it is asked. Time is the caller's monotonic clock in ns.
#include <QtGlobal>

namespace Sim {

struct SimBleachModel {
    double CwRatePerS = 3.0;      // bleaching rate at full continuous power
    double MobileFraction = 0.8;  // the share that recovers
    double RecoveryTauS = 2.0;    // time constant of the recovery (0 or less: none)
};

class SimBleaching {
public:
    explicit SimBleaching(const SimBleachModel& model = {}) : m_model(model) {}

    const SimBleachModel& Model() const { return m_model; }
    void SetModel(const SimBleachModel& model) { m_model = model; }
    // The bleaching rate (per second) from `nowNs` on; 0 stops bleaching.
    void SetRate(qint64 nowNs, double perS);
    double Rate() const { return m_rate; }
    // The share of the sample's light left at `nowNs` (0..1).
    double Factor(qint64 nowNs);
    // Nothing bleached, nothing bleaching.
    void Reset();

    // The bleaching rate of continuous emission at a power level index (0 "1%", 1 "5%", 2 "10%",
    // 3 "25%", 4 "50%", 5 "75%", 6 "100%"; outside them the nearest).
    double CwRate(qint32 powerIndex) const;

private:
    void Advance(qint64 nowNs);

    SimBleachModel m_model;
    double m_mobile = 0.0, m_immobile = 0.0;
    double m_rate = 0.0;
    qint64 m_atNs = 0;
    bool m_started = false;
};

// The one sample of the simulated instrument.
SimBleaching& SampleBleaching();

} // namespace Sim
