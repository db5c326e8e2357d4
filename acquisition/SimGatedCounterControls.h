#pragma once
// The gated counting controls on the simulated counter board, paced by the injectable clock.
// Started trigger pulses follow one another at the set frequency from the trigger's start; the
// monitor counts those sent so far; each pulse flashes the lamp for its width and opens a gate
// (phase 1 + 4 ticks of 12.5 ns after it, for phase 2 ticks); the photon counter holds the
// sample's counts inside the gates that have opened so far (Sim::SimPhosphorescence along the
// light path the instrument holds when the trigger starts), one Poisson draw per burst spread
// over its gates, so the count never goes down while it is read. Nothing counts on a device
// other than the counter board's, nor on a photon counter other than 2 or 3. Every call is
// recorded ("Start Monitor", "PulseTrain 100 100 5e-05" ...), and a fault can be injected.
#include "IGatedCounterControls.h"
#include "SimEmission.h"
#include "SimPhosphorescence.h"
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>

class SimGatedCounterControls : public IGatedCounterControls {
public:
    // The light the sample gets and what it emits; unset: the instrument and the settings.
    struct Sample {
        Sim::SimLightPath Path;
        Sim::SimEmission Emission;
        Sim::SimPhosphorescence Phosphorescence;
        double Focus = 1.0;
    };
    std::function<Sample()> SampleSource;

    QStringList Calls;
    // The next call with this name ("Start", "Read" ...) raises AppError.
    void FailNext(const QString& routine) { m_failNext = routine; }
    // Seeds the draws (a new burst draws again).
    quint64 Seed = 0x47535353696dull;

    void SetDevice(Control control, qint16 device) override;
    qint16 Device(Control control) const override;
    void SetCounterNumber(int number) override;
    int CounterNumber() const override { return m_counterNumber; }
    void SetPulseTrain(qint32 count, double frequencyHz, double dutyCycle) override;
    void SetGatePhases(double phase1, double phase2) override;
    void RouteSignal(qint16 device, qint32 signal, qint32 source, qint32 polarity, qint32 counter) override;
    void SetCount(Control control, quint32 count) override;
    void Configure(Control control) override;
    void Start(Control control) override;
    void Stop(Control control) override;
    Reading Read(Control control) override;

    static QString NameOf(Control control);
    // Expected photons in one gate of the present set-up.
    double ExpectedPerGate(const Sample& sample) const;

private:
    void Record(const QString& call, const QString& routine);
    bool OnBoard(Control control) const;
    qint32 PulsesSent(qint64 nowNs) const;
    double GatesOpened(qint64 nowNs) const;
    quint32 CountNow(Control control, qint64 nowNs) const;

    std::array<qint16, 4> m_device{{-1, -1, -1, -1}};
    std::array<bool, 4> m_running{};
    std::array<quint32, 4> m_count{};
    std::array<quint32, 4> m_stoppedAt{};
    int m_counterNumber = 3;
    qint32 m_pulses = 0;
    double m_frequency = 0.0, m_duty = 0.0, m_phase1 = 2.0, m_phase2 = 2.0;
    std::optional<qint64> m_triggerStartNs;
    quint32 m_burstCounts = 0;
    bool m_photonCounts = false;
    std::optional<QString> m_failNext;
};
