#include "SimCardDriver.h"
#include "CDAQCard.h"
#include "Clock.h"
#include "ICardHost.h"
#include "IGraph.h"
#include "MGlobals.h"
#include "Vb.h"
#include "VersionInfo.h"
#include <algorithm>
#include <cmath>

namespace {
// One 64-bit draw per channel gives the two uniform numbers of the counting rule:
// r1 = high word / 2^32 and r2 = low word / 2^32. Int(2 r1) is then the top bit, and
// CInt(r2 + 0.4) (halves to even) is 1 exactly when the low word is at least this threshold.
std::uint32_t RampThreshold() {
    std::uint32_t lo = 0, hi = 0xFFFFFFFFu;
    while (lo < hi) {   // the first low word whose r2 + 0.4 rounds to 1
        const std::uint32_t mid = lo + (hi - lo) / 2;
        if (std::nearbyint(static_cast<double>(mid) * 0x1.0p-32 + 0.4) >= 1.0)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}
const std::uint32_t kRampThreshold = RampThreshold();
}

void SimulatedUniformPair(Sim::SimRandom& random, double& r1, double& r2) {
    const std::uint64_t x = random.Next();
    r1 = static_cast<double>(x >> 32) * 0x1.0p-32;
    r2 = static_cast<double>(x & 0xFFFFFFFFu) * 0x1.0p-32;
}

void AddSimulatedCounts(VbArray<float>& data, qint64 steps, Sim::SimRandom& random) {
    if (steps <= 0 || data.Count() == 0) return;
    float* v = data.data();
    const qint32 n = data.Count();
    const qint32 first = data.LBound();
    // A few missed milliseconds are counted one by one; a long gap (the poll paused around a
    // box) draws each channel's sums at once: Int(2 r1) is 1 with probability 1/2 and
    // CInt(r2 + 0.4) with probability 9/10.
    constexpr qint64 kStepwise = 8;
    if (steps <= kStepwise) {
        for (qint64 s = 0; s < steps; ++s) {
            for (qint32 k = 0; k < n; ++k) {
                const std::uint64_t x = random.Next();
                const qint32 one = static_cast<qint32>(x >> 63);
                const qint32 ramp = (static_cast<std::uint32_t>(x) >= kRampThreshold) ? first + k : 0;
                v[k] = static_cast<float>(static_cast<double>(v[k]) + static_cast<double>(one + ramp));
            }
        }
    } else {
        for (qint32 k = 0; k < n; ++k) {
            const double ones = static_cast<double>(random.Binomial(steps, 0.5));
            const double ramps = static_cast<double>(random.Binomial(steps, 0.9));
            v[k] = static_cast<float>(v[k] + (ones + (first + k) * ramps));
        }
    }
}

SimCardDriver::SimCardDriver(ICardHost& host) : m_host(host) {}

std::unique_ptr<ICardDriver> MakeSimCardDriver(ICardHost& host) { return std::make_unique<SimCardDriver>(host); }
void RegisterSimCardDriver() { CardDriverRegistry::Register(DAQCardType::Simulated, MakeSimCardDriver); }

qint16 SimCardDriver::DataSize() {
    return Vb::CInt(Vb::Val(MGlobals::GetSetting(VersionInfo::Title(), QStringLiteral("DEBUG"), QStringLiteral("DummyDataSize"), 8192)));
}

QString SimCardDriver::RunTimeStr() { return Vb::Format(RunTime(), QStringLiteral("0.00")) + QStringLiteral("s elapsed  "); }

void SimCardDriver::LoadItemData(const VbArray<float>& curve) {
    // The card counts in its own channel order; with the X order reversed the item holds the
    // curve reversed, so it is turned back on loading and again on showing and storing.
    m_data = m_host.ReverseX() ? MGlobals::ReverseArray(curve) : curve;
}

bool SimCardDriver::StartAcquire() {
    m_startNs = Clock::Current().MonotonicNs();
    m_lastStepNs = m_startNs;
    m_presetReason = 0;
    m_running = true;
    m_counting = true;
    return true;
}

bool SimCardDriver::StoppedData(VbArray<float>& curve) {
    curve = m_host.ReverseX() ? MGlobals::ReverseArray(m_data) : m_data;
    return true;
}

double SimCardDriver::Elapsed() const {
    // Before the first start there is no run to time.
    if (m_startNs < 0) return 0.0;
    return static_cast<double>(Clock::Current().MonotonicNs() - m_startNs) / 1e9;
}

void SimCardDriver::Count() {
    // Counts follow the clock: one step of the card's counting per elapsed millisecond, however
    // often the timer really fires. The card counts until a preset is reached, not until the
    // poll that finds it: a late poll adds no counts past the run-time preset's moment, and with
    // a peak preset the milliseconds are counted one by one up to the one that takes the peak
    // over it, so a run's histogram is the same whatever the poll's timing.
    const qint64 now = Clock::Current().MonotonicNs();
    qint64 steps = (now - m_lastStepNs) / 1000000;
    if (!m_counting || steps <= 0 || m_data.Count() == 0) return;
    if (m_rtPreset != 0) {
        const qint64 endNs = m_startNs + qint64(m_rtPreset) * 1000000000;
        steps = std::min(steps, std::max<qint64>(0, (endNs - m_lastStepNs) / 1000000));
    }
    if (m_peakPreset == 0) {
        AddSimulatedCounts(m_data, steps, m_random);
        m_lastStepNs += steps * 1000000;
        return;
    }
    const float preset = static_cast<float>(m_peakPreset);
    for (qint64 s = 0; s < steps; ++s) {
        AddSimulatedCounts(m_data, 1, m_random);
        m_lastStepNs += 1000000;
        if (*std::max_element(m_data.begin(), m_data.end()) > preset) {
            m_counting = false;
            return;
        }
    }
}

void SimCardDriver::Poll() {
    if (m_running) Count();

    const bool reversed = m_host.ReverseX();
    VbArray<float> reversedCopy;
    if (reversed) reversedCopy = MGlobals::ReverseArray(m_data);
    const VbArray<float>& shown = reversed ? reversedCopy : m_data;

    IGraph& graph = m_host.Graph();
    const qint32 plotIndex = m_host.CurrentPlotIndex();
    const bool havePlot = plotIndex >= 1 && plotIndex <= graph.PlotCount();
    if (shown.Count() > 0) {
        std::vector<double> y(shown.begin(), shown.end());
        const double firstX = shown.LBound();
        if (havePlot) graph.Plot(plotIndex).PlotYValues(y, firstX, 1.0);
        if (graph.HasPlot(QStringLiteral("Active"))) graph.Plot(QStringLiteral("Active")).PlotYValues(std::move(y), firstX, 1.0);
    }
    const CardDisplay::Peak peak = CardDisplay::FindPeak(shown);
    m_host.SetInfoPanelText(QStringLiteral("PEAK"), CardDisplay::PeakText(peak.Channel, peak.Maximum));

    if (m_host.AllTracesView()) {
        graph.YAxis().AutoScaleNow();
        if (havePlot) graph.Plot(plotIndex).SetVisible(true);
    } else {
        CardDisplay::UpdateLiveYAxis(m_host, peak.Maximum, m_live);
    }

    // Presets; the peak test comes second and wins when both hold.
    if (m_rtPreset != 0 && Elapsed() >= static_cast<double>(m_rtPreset)) {
        m_running = false;
        m_presetReason = 0;
    }
    if (m_peakPreset != 0 && peak.Maximum > static_cast<float>(m_peakPreset)) {
        m_running = false;
        m_presetReason = 1;
    }
}
