#pragma once
// The PCA3 card without hardware. The card counts while it acquires, paced by the monotonic
// clock (platform/clock/Clock.h): whenever the program calls the library, the time since the last call
// is counted into the card's memory by the counts source, and the card's real and live clocks
// move on (the live clock loses the dead time of every stored count).
//
// In pulse-height mode the counts go into channels 0 .. conversion gain - 1 and the card stops
// itself at its real-time preset when its preset logic is on. In segment mode (four segments of
// 1024) segment 2 counts the prompt (the instrument response alone) and segment 3 the decay;
// segments 1 and 4 stay dark; the conversion gain is the segment size. Each segment keeps its own clocks; a segment's run-time preset is
// the time it counts in one acquisition, and the card stops when every enabled segment has a
// preset and has reached it.
//
// The default counts source is the simulated instrument of the settings section Simulation
// (see Sim::SimParametersFrom), so the card shows the same sample as the other simulated
// cards, under what the instrument around it holds (SimSetup: the source, the optics, the
// focus). Every call is recorded by name with its arguments ("SelectDev(5,528,0)"); a routine
// can be made to return an error code once to test the driver's handling.
#include "IPca3Lib.h"
#include "SimCallLog.h"
#include "SimParameters.h"
#include "SimSetup.h"
#include <QStringList>
#include <array>
#include <memory>

namespace Sim {
class SimInstrument;
}

class SimPca3 : public IPca3Lib {
public:
    static constexpr qint32 CardSize = 8192;      // the ADC's channels (GetADCSize)
    static constexpr qint32 MemorySize = 16384;
    static constexpr qint32 SegmentSize = 1024;
    static constexpr qint32 SegmentCount = 16;

    // Which counts are asked for: the whole card in pulse-height mode, or a SAFE segment.
    enum class Region { Whole, Prompt, Decay };
    // Adds `seconds` of counting to the channels and returns the dead time (seconds) it caused.
    using CountsSource = std::function<double(Region region, double seconds, std::vector<qint32>& channels)>;

    // The card counting the simulated instrument with these parameters.
    explicit SimPca3(const Sim::SimParameters& parameters = Sim::SimParameters());
    ~SimPca3() override;

    void SetCountsSource(CountsSource source) { m_source = std::move(source); }
    // The next call of that routine returns the code.
    void FailNext(const QString& routine, qint32 code) { m_recorder.FailNext(routine, code); }
    // SelectDev fails with -1 (no card in the computer).
    void SetPresent(bool present) { m_present = present; }
    void SetHardwareVersion(const QByteArray& text) { m_version = text; }

    // ---- What the card holds (tests)
    const QStringList& Calls() const { return m_recorder.Calls(); }
    void ClearCalls() { m_recorder.Clear(); }
    qint32 Memory(qint32 channel) const { return m_memory[static_cast<size_t>(channel)]; }
    bool Acquiring() const { return m_acquiring; }
    qint32 ConvGain() const { return m_convGain; }
    qint32 DMRSegments() const { return m_dmrSegments; }
    qint32 DMREnables() const { return m_dmrEnables; }
    bool PresetLogicOn() const { return m_presetOn; }
    qint32 SegmentPreset(qint32 segment) const { return m_segments[static_cast<size_t>(segment - 1)].Preset; }

    // ---- IPca3Lib
    qint32 SelectDev(qint32 kind, qint32 port, qint32 unit) override;
    qint32 ResetCard() override;
    qint32 SetMode(qint32 mode, qint32 a, qint32 b) override;
    qint32 GetADCSize(qint32& size) override;
    qint32 SetGroup(qint32 group, qint32 size) override;
    qint32 GetGroup(qint32& segment, qint32& groupSize) override;
    qint32 SetConvGain(qint32 gain) override;
    qint32 GetConvGain(qint32& gain) override;
    qint32 SetADCOffset(qint32 offset) override;
    qint32 GetHWVer(QByteArray& buffer) override;
    qint32 ZeroCard() override;
    qint32 SetAcquire(qint32 on) override;
    qint32 GetAcquire(qint32& status) override;
    qint32 GetElapsedReal(qint32& seconds, qint32& hundredths) override;
    qint32 GetElapsedLive(qint32& seconds, qint32& hundredths) override;
    qint32 SetElapsedReal(qint32 seconds, qint32 hundredths) override;
    qint32 SetElapsedLive(qint32 seconds, qint32 hundredths) override;
    qint32 SetRealPreset(qint32 seconds) override;
    qint32 GetRealPreset(qint32& seconds) override;
    qint32 SetPreset(qint32 on) override;
    qint32 GetPreset(qint32& value) override;
    qint32 GetChan(std::vector<qint32>& channels) override;
    qint32 GetSelectChan(std::vector<qint32>& channels, qint32 first, qint32 last) override;
    qint32 SetChannels(qint32 first, qint32 last, const qint32* data) override;
    qint32 SetDMRSetup(qint32 segments, qint32 segmentSize) override;
    qint32 SetDMREnables(qint32 mask) override;
    qint32 SetDMRElapsedReal(qint32 segment, qint32 seconds) override;
    qint32 SetDMRElapsedLive(qint32 segment, qint32 seconds) override;
    qint32 GetDMRElapsedReal(qint32 segment, qint32& seconds) override;
    qint32 SetDMRRealPreset(qint32 segment, qint32 seconds) override;
    qint32 GetDMRRealPreset(qint32 segment, qint32& seconds) override;

private:
    struct Segment {
        double RealNs = 0.0, LiveNs = 0.0;
        double RunNs = 0.0;   // counted in this acquisition (the preset's measure)
        qint32 Preset = 0;
    };
    // Counts the time since the last look.
    void Advance();
    double DefaultCounts(Region region, double seconds, std::vector<qint32>& channels);
    static bool ValidSegment(qint32 segment) { return segment >= 1 && segment <= SegmentCount; }

    Sim::SimParameters m_parameters;
    SimSetup m_setup;
    std::array<std::unique_ptr<Sim::SimInstrument>, 3> m_instruments;
    CountsSource m_source;
    // Every call, and the codes routines are set to fail with once.
    SimCallRecorder m_recorder;

    bool m_present = true;
    QByteArray m_version = QByteArrayLiteral("PCA3 simulated card, firmware 2.1");
    qint32 m_mode = 0;
    qint32 m_groupSize = CardSize;
    qint32 m_convGain = CardSize;
    qint32 m_adcOffset = 0;
    std::vector<qint32> m_memory;
    std::vector<qint32> m_scratch;

    bool m_acquiring = false;
    qint64 m_lastNs = 0;
    double m_realNs = 0.0, m_liveNs = 0.0;
    qint32 m_realPreset = 0;
    bool m_presetOn = false;
    qint32 m_dmrSegments = 0;
    qint32 m_dmrEnables = 0;
    std::array<Segment, SegmentCount> m_segments{};
};
