#include "SimBleaching.h"
#include <algorithm>
#include <array>
#include <cmath>

namespace Sim {

void SimBleaching::Advance(qint64 nowNs) {
    if (!m_started) {
        m_atNs = nowNs;
        m_started = true;
        return;
    }
    // A clock that went back (a test's new clock) starts the stretch again.
    if (nowNs <= m_atNs) {
        m_atNs = nowNs;
        return;
    }
    const double dt = (nowNs - m_atNs) / 1e9;
    m_atNs = nowNs;
    const double mobile = std::clamp(m_model.MobileFraction, 0.0, 1.0);
    const double recovery = m_model.RecoveryTauS > 0.0 ? 1.0 / m_model.RecoveryTauS : 0.0;
    const double k = m_rate;
    if (k > 0.0) {
        m_immobile = (1.0 - mobile) - ((1.0 - mobile) - m_immobile) * std::exp(-k * dt);
    }
    const double total = k + recovery;
    if (total > 0.0) {
        const double settled = k * mobile / total;
        m_mobile = settled + (m_mobile - settled) * std::exp(-total * dt);
    }
}

void SimBleaching::SetRate(qint64 nowNs, double perS) {
    Advance(nowNs);
    m_rate = std::max(0.0, perS);
}

double SimBleaching::Factor(qint64 nowNs) {
    if (!m_started && m_rate == 0.0) return 1.0;
    Advance(nowNs);
    return std::clamp(1.0 - m_mobile - m_immobile, 0.0, 1.0);
}

void SimBleaching::Reset() {
    m_mobile = m_immobile = m_rate = 0.0;
    m_started = false;
    m_atNs = 0;
}

double SimBleaching::CwRate(qint32 powerIndex) const {
    static constexpr std::array<double, 7> kShare{0.01, 0.05, 0.10, 0.25, 0.50, 0.75, 1.00};
    const qint32 i = std::clamp<qint32>(powerIndex, 0, static_cast<qint32>(kShare.size()) - 1);
    return m_model.CwRatePerS * kShare[static_cast<size_t>(i)];
}

SimBleaching& SampleBleaching() {
    static SimBleaching sample;
    return sample;
}

} // namespace Sim
