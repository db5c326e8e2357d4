#pragma once
// The MCA-3 card's library without hardware. The card counts what the simulated instrument
// measures (platform/sim, the settings of section Simulation, under what the instrument around
// it holds: SimSetup): in histogram mode a decay over
// the card's range of channels with pile-up and dead time, in MCS mode one excitation per sweep
// of range x dwell, every photon of the sample's count rate counted in its channel. It is
// paced by the monotonic clock (platform/clock/Clock.h): whenever the program looks at the card, the
// time since the last look is counted, up to the card's own run-time preset (real time reaching
// the preset) or, in MCS mode, its sweeps preset (sweeps done reaching the preset). The card's
// time counters go on from what NewtimeMca3 set, so a continued run is compared with the whole
// preset, not with what is left of it.
//
// Like the card's library, it writes the histogram into the bound buffer only inside
// StatusMca3; every other routine leaves the host's array alone.
//
// Every call is recorded by name ("StartMca3(1,0)"); a routine can be made to fail once with a
// given error code, and the card can be made to report itself inactive, to test the driver's
// error handling.
#include "MMCA3Lib.h"
#include "SimCallLog.h"
#include "SimParameters.h"
#include "SimRandom.h"
#include "SimSetup.h"
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace Sim {
class SimInstrument;
}

class SimMca3Lib : public IMca3Lib {
public:
    // What the card counts: the instrument's parameters before the card sets its own range.
    using ParametersSource = std::function<Sim::SimParameters()>;

    // With the parameters of the settings section Simulation (read at every start).
    SimMca3Lib();
    explicit SimMca3Lib(ParametersSource source);
    ~SimMca3Lib() override;

    // ---- Configuration
    void SetTypeCode(qint32 code) { m_typeCode = code; }
    void SetSerialNumber(qint32 number) { m_serial = number; }
    // An inactive card answers SetMca3 with its settings record's active field 0.
    void SetInactive(bool inactive) { m_inactive = inactive; }
    // The next call of that routine returns the code.
    void FailNext(const QString& routine, qint32 code) { m_recorder.FailNext(routine, code); }

    // ---- What the card holds (tests)
    const QStringList& Calls() const { return m_recorder.Calls(); }
    void ClearCalls() { m_recorder.Clear(); }
    const std::vector<quint32>& Histogram() const { return m_histogram; }
    const Mca3::CardRecord& Card() const { return m_card; }
    const Mca3::SettingsRecord& Settings() const { return m_settings; }
    const Mca3::PresetsRecord& Presets() const { return m_presets; }
    const Mca3::DacRecord& Dac() const { return m_dac; }
    const Mca3::AdcRecord& Adc() const { return m_adc; }
    bool Started() const { return m_started; }
    // The arrays last bound, and how many times the bound buffer was written.
    const qint32* BoundBuffer() const { return m_bound; }
    const qint32* SecondBuffer() const { return m_second; }
    qint32 BoundWrites() const { return m_boundWrites; }
    bool Left() const { return m_left; }

    // ---- IMca3Lib
    qint32 StatusMca3(qint32 card, Mca3::StatusRecord* status) override;
    qint32 GetMca3(qint32 card, Mca3::CardRecord* cardRecord, Mca3::SettingsRecord* settings, Mca3::PresetsRecord* presets,
                   Mca3::DacRecord* dac, Mca3::AdcRecord* adc) override;
    qint32 SetMca3(qint32 card, Mca3::CardRecord* cardRecord, Mca3::SettingsRecord* settings, Mca3::PresetsRecord* presets,
                   Mca3::DacRecord* dac, Mca3::AdcRecord* adc) override;
    qint32 SetVBDataMca3(qint32 card, qint32 zero, Mca3::SettingsRecord* settings, qint32* bound, qint32* second) override;
    qint32 StartMca3(qint32 card, qint32 zero) override;
    qint32 HaltMca3(qint32 card) override;
    qint32 EraseMca3(qint32 card) override;
    qint32 WriteMca3(qint32 card) override;
    qint32 NewtimeMca3(qint32 card, double realMs, double liveMsOrSweeps) override;
    void LeaveMca3() override;

private:
    // Counts the time since the last look, up to the card's presets.
    void Advance();
    bool Mcs() const { return m_settings.CardMode == Mca3::McsMode; }
    double SweepNs() const;
    void Resize(qint32 range);

    ParametersSource m_source;
    SimSetup m_setup;
    std::unique_ptr<Sim::SimInstrument> m_instrument;
    // MCS mode: the sample's photons per second and their share per channel of a sweep.
    double m_mcsRate = 0.0;
    std::vector<double> m_mcsShape;
    std::vector<double> m_mcsLongLived;   // the long-lived emission's counts per sweep
    Sim::SimRandom m_random;

    Mca3::CardRecord m_card;
    Mca3::SettingsRecord m_settings;
    Mca3::PresetsRecord m_presets;
    Mca3::DacRecord m_dac;
    Mca3::AdcRecord m_adc;
    qint32 m_typeCode = Mca3::FadcTypeCode;
    qint32 m_serial = 3117;
    bool m_inactive = false;

    std::vector<quint32> m_histogram;
    qint32* m_bound = nullptr;
    qint32 m_boundCount = 0;
    qint32* m_second = nullptr;
    qint32 m_boundWrites = 0;

    bool m_started = false;
    bool m_left = false;
    qint64 m_countedToNs = 0;
    double m_realMs = 0.0;
    double m_liveMs = 0.0;       // histogram mode
    qint64 m_sweeps = 0;         // MCS mode
    double m_sweepPhaseNs = 0.0; // MCS mode: the part of a sweep not yet done
    double m_deadPercent = 0.0;

    // Every call, and the codes routines are set to fail with once.
    SimCallRecorder m_recorder;
};
