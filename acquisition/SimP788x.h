#pragma once
// A simulated multiscaler card (P7886, P7887 or P7888) behind the library interface. It keeps
// each card number's three records as the program wrote them and counts what the simulated
// instrument measures while it runs: every sweep of `range` channels of one dwell each starts
// with an excitation pulse, so the histogram is the instrument's decay over the sweep, and
// sweeps follow the injectable clock (platform/clock/Clock.h) however often the status is read. With
// the sweep preset on (P7887 and P7888: preset flag bit 2; P7886: a sweep count above 0) the
// card stops by itself after that many sweeps. The sample and the counting chain come from
// the settings of section Simulation (see Sim::SimParametersFrom) under what the instrument
// around it holds (SimSetup); the sweep rate is the excitation rate, or the sweep's own length
// when that is slower, and with no source on no pulse starts a sweep. Each sweep also holds
// the sample's long-lived emission (Sim::SweepLongLivedCounts). A histogram buffer the program
// handed over keeps its size: the card counts into the channels it has and never reallocates it.
//
// Every call is recorded (the newest few thousand, as every simulated library keeps them), and
// a status can be injected for the next call.
#include "MP788x.h"
#include "SimRandom.h"
#include "SimSetup.h"
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace Sim { class SimInstrument; }

class SimP788x : public IP788x {
public:
    struct Call {
        QString Routine;   // the library's name for it: "StatusP87", "SetP88", ...
        qint32 Device = 0;
        qint32 Status = 0;
    };

    explicit SimP788x(MP788x::Card card);
    ~SimP788x() override;

    MP788x::Card CardModel() const { return m_card; }
    // Time per channel in ns of a dwell index: 250 ps x 2^i on the P7887, 2 ns x 2^i otherwise.
    static double DwellNs(MP788x::Card card, qint32 index);

    // The next call returns this status and does nothing else.
    void FailNextCall(qint32 status) { m_failNext = status; }
    const std::vector<Call>& Calls() const { return m_calls; }
    void ClearCalls() { m_calls.clear(); }
    // What a card number holds (after bringing its acquisition up to now).
    std::vector<qint32> Data(qint32 device);
    bool Running(qint32 device);
    bool Left() const { return m_left; }
    // The serial number a card number's board record gets from SetCard: 7800 + the number.
    static qint32 SerialNumber(qint32 device) { return 7800 + device; }
    const MP788x::GenSetting& Gen(qint32 device) { return State(device).Gen; }
    const MP788x::PreSetting& Pre(qint32 device) { return State(device).Pre; }
    const MP788x::DacSetting& Dac(qint32 device) { return State(device).Dac; }

    qint32 Status(qint32 device, MP788x::AcqStatus* status) override;
    qint32 GetSettings(qint32 device, MP788x::GenSetting* gen, MP788x::PreSetting* pre, MP788x::DacSetting* dac) override;
    qint32 SetSettings(qint32 device, const MP788x::GenSetting* gen, const MP788x::PreSetting* pre,
                       const MP788x::DacSetting* dac) override;
    qint32 SetCard(qint32 device, QByteArray* board, MP788x::GenSetting* gen, MP788x::PreSetting* pre, MP788x::DacSetting* dac,
                   QByteArray* last) override;
    qint32 Erase(qint32 device) override;
    qint32 Start(qint32 device, qint32 continueRun) override;
    qint32 Halt(qint32 device) override;
    qint32 SetData(qint32 device, std::vector<qint32>* buffer) override;
    qint32 Leave() override;

    // The status of a call for a card number the card does not have.
    static constexpr qint32 NoSuchCard = -1;

private:
    struct CardState {
        MP788x::GenSetting Gen;
        MP788x::PreSetting Pre;
        MP788x::DacSetting Dac;
        std::vector<qint32> Own;              // the histogram when the program handed none
        std::vector<qint32>* Buffer = nullptr;
        bool Started = false;
        qint64 LastNs = 0;                    // clock time counted up to
        double RunSeconds = 0.0;
        double SweepCarry = 0.0;              // part of a sweep carried to the next update
        qint64 Sweeps = 0;
        qint64 StartEvents = 0;
        double TotalSum = 0.0;
        std::unique_ptr<Sim::SimInstrument> Instrument;
        double SweepHz = 0.0;
        std::vector<double> LongLived;        // the long-lived emission's counts per sweep
    };

    CardState& State(qint32 device);
    qint32 Begin(const char* routine, qint32 device);
    std::vector<qint32>& Histogram(CardState& s);
    qint64 SweepPreset(const CardState& s) const;
    void Prepare(CardState& s);
    void Advance(CardState& s);

    MP788x::Card m_card;
    QString m_suffix;
    std::map<qint32, CardState> m_states;
    std::optional<qint32> m_failNext;
    std::vector<Call> m_calls;
    bool m_left = false;
    SimSetup m_setup;
    Sim::SimRandom m_longRandom;
};
