#pragma once
// The Trump card's MCB without hardware: it answers the card's text commands as the card does
// (a response text such as "$G0000012345" and a status of error class, macro and micro code),
// keeps its histogram, gain, discriminators, presets and clocks, and counts while it is active,
// paced by the monotonic clock (platform/clock/Clock.h). Its clocks count ticks of 20 ms; the live
// clock loses the dead time of every stored count; the true-time preset stops it.
//
// The counts go into channels 0 .. gain - 1 from the simulated instrument of the settings
// section Simulation, under what the instrument around it holds (SimSetup); every channel word read by MIOGetData carries the region-of-interest
// flag in its top bit where the region covers it, so a reader must apply the data mask. The
// discriminators are kept and reported but do not gate the counts: the host clips the display.
//
// Commands: SHOW_VERSION, SET_/SHOW_GAIN_CONVERSION, SET_/SHOW_LLD, SET_/SHOW_ULD,
// SET_/SHOW_OFFSET_FINE, CLEAR_PRESETS, SET_ROI first,count, START, STOP, SHOW_ACTIVE, CLEAR,
// CLEAR_COUNTER, SET_/SHOW_TRUE, SET_/SHOW_LIVE, SET_/SHOW_TRUE_PRESET, SET_/SHOW_LIVE_PRESET,
// SHOW_PEAK_PRESET, SHOW_INTEGRAL first,last. START while active answers micro code 5, START
// with the true preset already reached micro code 6 (and does not start). An unknown command
// or a value out of range is rejected as the MCB does (class 2). Every command and library
// call is recorded; the three error classes can be injected for the next command of a verb.
#include "IMcbcio.h"
#include "SimCallLog.h"
#include "SimParameters.h"
#include "SimSetup.h"
#include <QStringList>
#include <memory>
#include <vector>

namespace Sim {
class SimInstrument;
}

class SimMcb : public IMcbcio {
public:
    static constexpr qint32 Channels = 8192;
    static constexpr quint32 RoiFlag = 0x80000000u;

    // Adds `seconds` of counting to the channels and returns the dead time (seconds) it caused.
    using CountsSource = std::function<double(double seconds, std::vector<qint32>& channels)>;

    explicit SimMcb(const Sim::SimParameters& parameters = Sim::SimParameters());
    ~SimMcb() override;

    void SetCountsSource(CountsSource source) { m_source = std::move(source); }
    // A Trump-ISA card (version "$FTRMP...") in place of the Trump-PCI.
    void SetIsa(bool isa) { m_isa = isa; }
    void SetVersionResponse(const QByteArray& text) { m_versionOverride = text; }
    // The next command with this verb (its first word) fails with the error class and codes.
    void FailNext(const QString& verb, qint32 errorClass, qint32 macro, qint32 micro);
    // The next command with this verb succeeds with this status (macro 0, the micro code).
    void StatusNext(const QString& verb, qint32 micro) { m_statusNext.Set(verb, micro); }
    // MIOOpenDetector answers 0 (from now on, or once a command with this verb was answered).
    void SetOpenFails(bool fails) { m_openFails = fails; }
    void FailOpensAfter(const QString& verb) { m_failOpensAfter = verb; }
    // MIOGetData fails with this class (0: it works).
    void SetDataFails(qint32 errorClass) { m_dataFails = errorClass; }

    // ---- What the MCB holds (tests)
    const QStringList& Commands() const { return m_commands.Entries(); }
    const QStringList& Calls() const { return m_calls.Entries(); }
    void ClearRecord() {
        m_commands.Clear();
        m_calls.Clear();
    }
    bool Active() const { return m_active; }
    qint32 Gain() const { return m_gain; }
    qint32 LLD() const { return m_lld; }
    qint32 ULD() const { return m_uld; }
    qint32 OffsetFine() const { return m_offsetFine; }
    qint64 TruePresetTicks() const { return m_truePreset; }
    qint32 OpenDetectors() const { return static_cast<qint32>(m_open.size()); }
    qint32 Startups() const { return m_startups; }
    qint32 Counts(qint32 channel) const { return m_memory[static_cast<size_t>(channel)]; }
    void SetCounts(qint32 channel, qint32 value) { m_memory[static_cast<size_t>(channel)] = value; }

    // ---- IMcbcio
    bool MIOStartup() override;
    void MIOCleanup() override;
    qint32 MIOOpenDetector(qint32 detector, const QString& user, const QString& password) override;
    bool MIOIsDetector(qint32 handle) override;
    void MIOCloseDetector(qint32 handle) override;
    qint32 MIOComm(qint32 handle, const QString& command, const QString& user, const QString& password, qint32 responseLength,
                   QByteArray& response, qint32& length) override;
    qint32 MIOGetLastError(qint32& macro, qint32& micro) override;
    qint32 MIOGetData(qint32 handle, qint32 first, qint32 count, qint32* buffer, qint32& returned, quint32& dataMask, quint32& roiMask,
                      const QString& password) override;
    qint32 MIOGetDetLength(qint32 handle) override;
    qint32 MIOGetTypeEx(qint32 handle, QByteArray& buffer, qint32 size) override;

private:
    struct Failure {
        qint32 ErrorClass = 0, Macro = 0, Micro = 0;
    };
    void SetError(qint32 errorClass, qint32 macro = 0, qint32 micro = 0);
    bool Ready(qint32 handle);
    // Runs one command; False with the error set when the MCB rejects it.
    bool Execute(const QString& verb, const QStringList& args, QByteArray& response);
    void Advance();
    double DefaultCounts(double seconds, std::vector<qint32>& channels);
    static QByteArray LongAnswer(char kind, qint64 value);
    static QByteArray ShortAnswer(char kind, qint64 value);

    Sim::SimParameters m_parameters;
    SimSetup m_setup;
    std::unique_ptr<Sim::SimInstrument> m_instrument;
    CountsSource m_source;
    SimCallLog m_commands, m_calls;
    SimNextCall<Failure> m_failNext;
    SimNextCall<qint32> m_statusNext;
    Failure m_last;
    bool m_isa = false;
    QByteArray m_versionOverride;
    bool m_openFails = false;
    QString m_failOpensAfter;
    qint32 m_dataFails = 0;
    qint32 m_startups = 0;
    std::vector<qint32> m_open;
    qint32 m_nextHandle = 101;

    std::vector<qint32> m_memory;
    std::vector<qint32> m_scratch;
    qint32 m_gain = Channels;
    qint32 m_lld = 0, m_uld = Channels - 1, m_offsetFine = 2048;
    qint32 m_roiFirst = 0, m_roiCount = 0;
    bool m_active = false;
    qint64 m_lastNs = 0;
    double m_trueNs = 0.0, m_liveNs = 0.0;
    qint64 m_truePreset = 0, m_livePreset = 0;   // ticks of 20 ms, 0 = none
};
