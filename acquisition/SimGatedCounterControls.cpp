/*
 * Simulates gated photon counting on the counter board against the injectable clock. Each call is
 * journaled first and may throw an injected fault; the setters store devices, the pulse train, the
 * gate phases and the start counts. Starting the trigger stamps its start time and draws the whole
 * burst's photons once. Reads derive counts from elapsed clock time: the monitor adds the pulses
 * sent, and the photon counter adds the burst's share for the gates opened. Stopping either
 * counter freezes its present count for later reads.
 */
#include "SimGatedCounterControls.h"
#include "AppError.h"
#include "Clock.h"
#include "MNIDAQ.h"
#include "SimJournal.h"
#include "SimRandom.h"
#include "SimSetup.h"
#include "SimulationSettings.h"
#include <algorithm>
#include <cmath>

namespace {

// One tick of the gate generator in seconds; both phases are counted in these ticks.
constexpr double kGatedTickS = 12.5e-9;
// The gate generator starts its delay four ticks after the trigger's edge.
constexpr double kGatedLatencyTicks = 4.0;

size_t GatedIndex(IGatedCounterControls::Control c) { return static_cast<size_t>(c); }

} // namespace

QString SimGatedCounterControls::NameOf(Control control) {
    switch (control) {
    case Control::Trigger: return QStringLiteral("Trigger");
    case Control::Gate: return QStringLiteral("Gate");
    case Control::Photon: return QStringLiteral("Photon");
    case Control::Monitor: return QStringLiteral("Monitor");
    }
    return QString();
}

// The call is journaled before the fault check, so a failing call still shows in Calls. The fault
// fires once, and only for the matching routine name.
void SimGatedCounterControls::Record(const QString& call, const QString& routine) {
    Sim::Journal(Calls, call);
    if (m_failNext && *m_failNext == routine) {
        m_failNext.reset();
        throw AppError(-10800, QStringLiteral("SimGatedCounterControls"), routine + QStringLiteral(" failed"));
    }
}

void SimGatedCounterControls::SetDevice(Control control, qint16 device) {
    Record(QStringLiteral("Device %1 %2").arg(NameOf(control)).arg(device), QStringLiteral("Device"));
    m_device[GatedIndex(control)] = device;
}

qint16 SimGatedCounterControls::Device(Control control) const { return m_device[GatedIndex(control)]; }

void SimGatedCounterControls::SetCounterNumber(int number) {
    Record(QStringLiteral("CounterNumber %1").arg(number), QStringLiteral("CounterNumber"));
    m_counterNumber = number;
}

void SimGatedCounterControls::SetPulseTrain(qint32 count, double frequencyHz, double dutyCycle) {
    Record(QStringLiteral("PulseTrain %1 %2 %3").arg(count).arg(frequencyHz).arg(dutyCycle), QStringLiteral("PulseTrain"));
    m_pulses = count;
    m_frequency = frequencyHz;
    m_duty = dutyCycle;
}

void SimGatedCounterControls::SetGatePhases(double phase1, double phase2) {
    Record(QStringLiteral("GatePhases %1 %2").arg(phase1).arg(phase2), QStringLiteral("GatePhases"));
    m_phase1 = phase1;
    m_phase2 = phase2;
}

void SimGatedCounterControls::RouteSignal(qint16 device, qint32 signal, qint32 source, qint32 polarity, qint32 counter) {
    Record(QStringLiteral("Route %1 %2 %3 %4 %5").arg(device).arg(signal).arg(source).arg(polarity).arg(counter),
           QStringLiteral("Route"));
}

void SimGatedCounterControls::SetCount(Control control, quint32 count) {
    Record(QStringLiteral("Count %1 %2").arg(NameOf(control)).arg(count), QStringLiteral("Count"));
    m_count[GatedIndex(control)] = count;
    // Setting a count also sets what a stopped counter reports, so a Read before Start returns
    // this count.
    m_stoppedAt[GatedIndex(control)] = count;
}

void SimGatedCounterControls::Configure(Control control) {
    Record(QStringLiteral("Configure ") + NameOf(control), QStringLiteral("Configure"));
    // A configured trigger waits for its start: no pulses until then.
    if (control == Control::Trigger) m_triggerStartNs.reset();
}

bool SimGatedCounterControls::OnBoard(Control control) const {
    const qint16 board = MNIDAQ::iNIDevice();
    // A negative board number never matches, so every control then counts as off board.
    return board >= 0 && m_device[GatedIndex(control)] == board;
}

// Flash length is duty over frequency: duty 5e-05 at 100 Hz gives 0.5 µs. With phase1 at 2, the
// gate opens (2+4)×12.5 = 75 ns after the pulse and stays open for phase2×12.5 ns.
double SimGatedCounterControls::ExpectedPerGate(const Sample& s) const {
    if (!(m_frequency > 0.0)) return 0.0;
    const double flash = m_duty / m_frequency;
    const double delay = (m_phase1 + kGatedLatencyTicks) * kGatedTickS;
    const double width = m_phase2 * kGatedTickS;
    return s.Phosphorescence.GateCounts(s.Path, s.Emission, flash, delay, width) * s.Focus;
}

void SimGatedCounterControls::Start(Control control) {
    Record(QStringLiteral("Start ") + NameOf(control), QStringLiteral("Start"));
    m_running[GatedIndex(control)] = true;
    if (control != Control::Trigger) return;
    m_triggerStartNs = Clock::Current().MonotonicNs();
    Sample s;
    if (SampleSource) {
        s = SampleSource();
    } else {
        const SimSetup::State state = SimSetup::Read();
        s.Path = state.Path;
        s.Focus = state.Focus;
        s.Emission = SimulationSettings::Emission();
        s.Phosphorescence = SimulationSettings::Phosphorescence();
    }
    Sim::SimRandom random(Seed++);
    // The burst is one Poisson draw of expected-per-gate times the pulse count, with a negative
    // count taken as 0. Each Start bumps Seed, so a new burst draws again. Photons count only when
    // all three controls are on the board, the counter number is 2 or 3, and gate and photon were
    // already started.
    m_burstCounts = static_cast<quint32>(random.Poisson(ExpectedPerGate(s) * std::max(0, m_pulses)));
    m_photonCounts = OnBoard(Control::Trigger) && OnBoard(Control::Gate) && OnBoard(Control::Photon) &&
                     (m_counterNumber == 2 || m_counterNumber == 3) && m_running[GatedIndex(Control::Gate)] &&
                     m_running[GatedIndex(Control::Photon)];
}

void SimGatedCounterControls::Stop(Control control) {
    Record(QStringLiteral("Stop ") + NameOf(control), QStringLiteral("Stop"));
    const size_t i = GatedIndex(control);
    // A stopped counter keeps what it had counted.
    if (m_running[i] && (control == Control::Monitor || control == Control::Photon))
        m_stoppedAt[i] = CountNow(control, Clock::Current().MonotonicNs());
    m_running[i] = false;
}

qint32 SimGatedCounterControls::PulsesSent(qint64 nowNs) const {
    if (!m_triggerStartNs || !(m_frequency > 0.0) || !OnBoard(Control::Trigger)) return 0;
    const double elapsed = double(nowNs - *m_triggerStartNs) / 1e9;
    // The first pulse at the start, then one per period.
    const qint64 sent = static_cast<qint64>(std::floor(elapsed * m_frequency + 1e-9)) + 1;
    return static_cast<qint32>(std::clamp<qint64>(sent, 0, std::max(0, m_pulses)));
}

double SimGatedCounterControls::GatesOpened(qint64 nowNs) const {
    if (!m_triggerStartNs || !(m_frequency > 0.0) || m_pulses <= 0) return 0.0;
    const double elapsed = double(nowNs - *m_triggerStartNs) / 1e9;
    const double delay = (m_phase1 + kGatedLatencyTicks) * kGatedTickS;
    // A width of at least one tick keeps the open fraction's division finite.
    const double width = std::max(kGatedTickS, m_phase2 * kGatedTickS);
    const double period = 1.0 / m_frequency;
    double opened = 0.0;
    // Whole gates closed so far, then the share of the one open now.
    const double sinceFirst = elapsed - delay;
    if (sinceFirst <= 0.0) return 0.0;
    const double k = std::floor(sinceFirst / period);
    opened = std::min<double>(k, m_pulses);
    // k whole periods have passed since the first gate opened, and the current gate adds its open
    // fraction. With a 10 ms period, 1 ms width and sinceFirst of 20.5 ms: k = 2, plus 0.5, so 2.5
    // gates.
    if (k < m_pulses) opened += std::clamp((sinceFirst - k * period) / width, 0.0, 1.0);
    return std::min<double>(opened, m_pulses);
}

quint32 SimGatedCounterControls::CountNow(Control control, qint64 nowNs) const {
    const size_t i = GatedIndex(control);
    if (control == Control::Monitor)
        return OnBoard(Control::Monitor) ? m_count[i] + static_cast<quint32>(PulsesSent(nowNs)) : m_count[i];
    if (control == Control::Photon) {
        const double share = m_pulses > 0 ? GatesOpened(nowNs) / m_pulses : 0.0;
        // Photons grow with the gates opened, so repeated reads never go down. For example, 200
        // burst counts with 2.5 of 100 gates open gives floor(5) = 5.
        return m_photonCounts ? m_count[i] + static_cast<quint32>(std::floor(m_burstCounts * share + 1e-9)) : m_count[i];
    }
    return 0;
}

IGatedCounterControls::Reading SimGatedCounterControls::Read(Control control) {
    Record(QStringLiteral("Read ") + NameOf(control), QStringLiteral("Read"));
    const size_t i = GatedIndex(control);
    Reading r;
    // A stopped counter returns what Stop or SetCount stored instead of a fresh count.
    r.Count = m_running[i] ? CountNow(control, Clock::Current().MonotonicNs()) : m_stoppedAt[i];
    return r;
}
