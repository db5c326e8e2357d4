/*
 * Simulates the PCA3 card's library routines. Each routine first records its call with the
 * recorder and returns any error code set for it; only then does it check its arguments and change
 * the card's state. Routines that read or change counting state call Advance first. Advance counts
 * the monotonic-clock time since the last look into m_memory and moves the clocks, so time before
 * a setting change is counted under the old setting. Counts come from the installed counts source
 * or, without one, from DefaultCounts, which keeps one simulated instrument per region.
 */
#include "SimPca3.h"
#include "Clock.h"
#include "LibraryFactory.h"
#include "SimInstrument.h"
#include "SimulationSettings.h"
#include <algorithm>
#include <cmath>

namespace {
}

namespace Pca3LibFactory {
// Once a factory is installed, Create returns what that factory makes instead of the simulated
// card.
void Install(Factory factory) { LibraryFactory<IPca3Lib>::Install(std::move(factory)); }

std::unique_ptr<IPca3Lib> Create() {
    // No maker's library exists on this platform: the card is the simulated one unless
    // something else was installed.
    return LibraryFactory<IPca3Lib>::Create([] { return std::make_unique<SimPca3>(SimulationSettings::Parameters()); });
}
}

// Memory starts as MemorySize zeroed channels. m_lastNs starts at the current time so the first
// Advance does not count the time since the clock's origin.
SimPca3::SimPca3(const Sim::SimParameters& parameters) : m_parameters(parameters.Sanitised()) {
    m_memory.assign(MemorySize, 0);
    m_lastNs = Clock::Current().MonotonicNs();
}

SimPca3::~SimPca3() = default;

// Keeps one instrument per Region (Whole, Prompt, Decay). An instrument is built again when it is
// missing or its channel count differs from the request, e.g. after the conversion gain goes from
// 8192 to 1024.
double SimPca3::DefaultCounts(Region region, double seconds, std::vector<qint32>& channels) {
    const size_t index = static_cast<size_t>(region);
    std::unique_ptr<Sim::SimInstrument>& instrument = m_instruments[index];
    const int wanted = static_cast<int>(channels.size());
    if (!instrument || instrument->Channels() != wanted) {
        Sim::SimParameters p = m_parameters;
        p.Counting.Channels = wanted;
        // The prompt segment sees the scatterer: the instrument response alone.
        if (region == Region::Prompt) p.Sample.ScatterFraction = 1.0;
        instrument = std::make_unique<Sim::SimInstrument>(m_setup.Apply(p));
    }
    // The instrument fills an unsigned histogram of the same length, and its counts are added onto
    // what the channels already hold.
    std::vector<quint32> histogram(channels.size(), 0u);
    const Sim::SimCounts c = instrument->Advance(seconds * 1e9, histogram);
    for (size_t i = 0; i < channels.size(); ++i) channels[i] += static_cast<qint32>(histogram[i]);
    // Dead time is stored counts times the per-count dead time, capped at the counted time: 2000
    // counts at 100 ns give 0.0002 s out of a 0.1 s step.
    return std::min(seconds, static_cast<double>(c.Stored) * instrument->Parameters().Counting.DeadTimeNs * 1e-9);
}

void SimPca3::Advance() {
    // m_lastNs moves on even when the card is idle, so idle time is never counted later. A clock
    // that has not moved counts nothing.
    const qint64 now = Clock::Current().MonotonicNs();
    const double elapsedNs = static_cast<double>(now - m_lastNs);
    m_lastNs = now;
    // The set-up is checked only when there is time to count. Resetting the instruments makes
    // DefaultCounts rebuild them under the new set-up.
    if (!m_acquiring || elapsedNs <= 0.0) return;
    // A new source, light path or focus is a new set-up: the instruments are made again.
    if (m_setup.Changed())
        for (std::unique_ptr<Sim::SimInstrument>& instrument : m_instruments) instrument.reset();
    // Zeroes a scratch block of `size` channels, fills it from the source and adds it into memory
    // from channel `first`. It returns the dead time in ns.
    auto count = [this](Region region, double ns, qint32 first, qint32 size) {
        m_scratch.assign(static_cast<size_t>(size), 0);
        const double dead = m_source ? m_source(region, ns / 1e9, m_scratch) : DefaultCounts(region, ns / 1e9, m_scratch);
        for (qint32 i = 0; i < size; ++i) m_memory[static_cast<size_t>(first + i)] += m_scratch[static_cast<size_t>(i)];
        return dead * 1e9;
    };

    // Pulse-height mode: the counts go into channels 0 .. m_convGain - 1.
    if (m_dmrSegments == 0) {
        double ns = elapsedNs;
        const bool preset = m_presetOn && m_realPreset > 0;
        // With the preset logic on, counting is cut at the time left. Preset 10 s with 9.5 s
        // already counted and 1 s elapsed counts only 0.5 s, and the card then stops.
        if (preset) ns = std::clamp(m_realPreset * 1e9 - m_realNs, 0.0, ns);
        if (ns > 0.0) {
            const double dead = count(Region::Whole, ns, 0, m_convGain);
            m_realNs += ns;
            m_liveNs += std::max(0.0, ns - dead);
        }
        if (preset && m_realNs >= m_realPreset * 1e9) m_acquiring = false;
        return;
    }

    // In segment mode the card's own real and live clocks both move by the full elapsed time. Dead
    // time comes off only each segment's live clock.
    m_realNs += elapsedNs;
    m_liveNs += elapsedNs;
    bool anyCounting = false;
    // m_dmrSegments is 0 or 4 here, so segments 1 to 4 are looked at, each only when its bit (s -
    // 1) of the mask is set. Mask 6 enables segments 2 and 3.
    for (qint32 s = 1; s <= std::min(m_dmrSegments, 4); ++s) {
        if ((m_dmrEnables & (1 << (s - 1))) == 0) continue;
        Segment& seg = m_segments[static_cast<size_t>(s - 1)];
        double ns = elapsedNs;
        // A segment's preset caps its RunNs, the time counted in this acquisition, the same way
        // the card preset caps the real time.
        if (seg.Preset > 0) ns = std::clamp(seg.Preset * 1e9 - seg.RunNs, 0.0, ns);
        if (ns > 0.0) {
            double dead = 0.0;
            // Only segments 2 and 3 count, into channels 1024..2047 and 2048..3071. Segments 1 and
            // 4 get clock time with no counts and no dead time.
            if (s == 2 || s == 3) dead = count(s == 2 ? Region::Prompt : Region::Decay, ns, (s - 1) * SegmentSize, SegmentSize);
            seg.RealNs += ns;
            seg.RunNs += ns;
            seg.LiveNs += std::max(0.0, ns - dead);
        }
        // An enabled segment with no preset keeps the card acquiring. With no segment enabled at
        // all, the card stops at the first step that has elapsed time.
        if (seg.Preset <= 0 || seg.RunNs < seg.Preset * 1e9) anyCounting = true;
    }
    if (!anyCounting) m_acquiring = false;
}

// ---- Set-up ---------------------------------------------------------------------------------

qint32 SimPca3::SelectDev(qint32 kind, qint32 port, qint32 unit) {
    const qint32 code = m_recorder.Call(QStringLiteral("SelectDev"), QString::number(kind) + QLatin1Char(',') + QString::number(port) + QLatin1Char(',') + QString::number(unit));
    if (code != ErrNone) return code;
    // The call is recorded even when no card is present; it then returns ErrHard.
    return m_present ? ErrNone : ErrHard;
}

qint32 SimPca3::ResetCard() {
    const qint32 code = m_recorder.Call(QStringLiteral("ResetCard"));
    if (code != ErrNone) return code;
    // No Advance here, so the time since the last look is dropped rather than counted.
    m_acquiring = false;
    return ErrNone;
}

qint32 SimPca3::SetMode(qint32 mode, qint32 a, qint32 b) {
    const qint32 code = m_recorder.Call(QStringLiteral("SetMode"), QString::number(mode) + QLatin1Char(',') + QString::number(a) + QLatin1Char(',') + QString::number(b));
    if (code == ErrNone) m_mode = mode;
    return code;
}

qint32 SimPca3::GetADCSize(qint32& size) {
    const qint32 code = m_recorder.Call(QStringLiteral("GetADCSize"));
    if (code == ErrNone) size = CardSize;
    return code;
}

qint32 SimPca3::SetGroup(qint32 group, qint32 size) {
    const qint32 code = m_recorder.Call(QStringLiteral("SetGroup"), QString::number(group) + QLatin1Char(',') + QString::number(size));
    if (code != ErrNone) return code;
    // The size is checked after the call is recorded, so a rejected size still appears in the call
    // log.
    if (size < 1 || size > MemorySize) return ErrInRange;
    m_groupSize = size;
    return ErrNone;
}

qint32 SimPca3::GetGroup(qint32& segment, qint32& groupSize) {
    const qint32 code = m_recorder.Call(QStringLiteral("GetGroup"));
    if (code != ErrNone) return code;
    // Segment is always reported as 1.
    segment = 1;
    groupSize = m_groupSize;
    return ErrNone;
}

qint32 SimPca3::SetConvGain(qint32 gain) {
    const qint32 code = m_recorder.Call(QStringLiteral("SetConvGain"), QString::number(gain));
    if (code != ErrNone) return code;
    // Only powers of two from 256 to CardSize pass: 1024 passes because 1024 & 1023 is 0, while
    // 1000 fails. Advance runs before the change so earlier counts land under the old gain.
    if (gain < 256 || gain > CardSize || (gain & (gain - 1)) != 0) return ErrInRange;
    Advance();
    m_convGain = gain;
    return ErrNone;
}

qint32 SimPca3::GetConvGain(qint32& gain) {
    const qint32 code = m_recorder.Call(QStringLiteral("GetConvGain"));
    if (code == ErrNone) gain = m_convGain;
    return code;
}

qint32 SimPca3::SetADCOffset(qint32 offset) {
    const qint32 code = m_recorder.Call(QStringLiteral("SetADCOffset"), QString::number(offset));
    // The offset is only held; Advance does not read it.
    if (code == ErrNone) m_adcOffset = offset;
    return code;
}

qint32 SimPca3::GetHWVer(QByteArray& buffer) {
    const qint32 code = m_recorder.Call(QStringLiteral("GetHWVer"));
    if (code != ErrNone) return code;
    // The text with its closing NUL, in the room the caller gave.
    const qint32 n = std::min<qint32>(static_cast<qint32>(buffer.size()) - 1, static_cast<qint32>(m_version.size()));
    for (qint32 i = 0; i < n; ++i) buffer[i] = m_version[i];
    if (n >= 0) buffer[n] = '\0';
    return ErrNone;
}

// ---- Acquisition and clocks -----------------------------------------------------------------

qint32 SimPca3::ZeroCard() {
    const qint32 code = m_recorder.Call(QStringLiteral("ZeroCard"));
    if (code != ErrNone) return code;
    Advance();
    // Advance first, so the counts up to now are cleared too instead of being added after the
    // clear.
    std::fill(m_memory.begin(), m_memory.end(), 0);
    return ErrNone;
}

qint32 SimPca3::SetAcquire(qint32 on) {
    const qint32 code = m_recorder.Call(QStringLiteral("SetAcquire"), QString::number(on));
    if (code != ErrNone) return code;
    Advance();
    // Segment run clocks reset only on a start from stopped. Starting again while running keeps
    // each segment's preset progress.
    if (on != 0 && !m_acquiring)
        for (Segment& s : m_segments) s.RunNs = 0.0;
    m_acquiring = on != 0;
    m_lastNs = Clock::Current().MonotonicNs();
    return ErrNone;
}

qint32 SimPca3::GetAcquire(qint32& status) {
    const qint32 code = m_recorder.Call(QStringLiteral("GetAcquire"));
    if (code != ErrNone) return code;
    Advance();
    status = m_acquiring ? 1 : 0;
    return ErrNone;
}

namespace {
// The value is floored to hundredths: 12,345,678,901 ns gives h = 1234, which is 12 s and 34
// hundredths.
void Split(double ns, qint32& seconds, qint32& hundredths) {
    const qint64 h = static_cast<qint64>(std::floor(ns / 1e7));
    seconds = static_cast<qint32>(h / 100);
    hundredths = static_cast<qint32>(h % 100);
}
}

qint32 SimPca3::GetElapsedReal(qint32& seconds, qint32& hundredths) {
    const qint32 code = m_recorder.Call(QStringLiteral("GetElapsedReal"));
    if (code != ErrNone) return code;
    Advance();
    Split(m_realNs, seconds, hundredths);
    return ErrNone;
}

qint32 SimPca3::GetElapsedLive(qint32& seconds, qint32& hundredths) {
    const qint32 code = m_recorder.Call(QStringLiteral("GetElapsedLive"));
    if (code != ErrNone) return code;
    Advance();
    Split(m_liveNs, seconds, hundredths);
    return ErrNone;
}

qint32 SimPca3::SetElapsedReal(qint32 seconds, qint32 hundredths) {
    const qint32 code = m_recorder.Call(QStringLiteral("SetElapsedReal"), QString::number(seconds) + QLatin1Char(',') + QString::number(hundredths));
    if (code != ErrNone) return code;
    Advance();
    // Advance runs before the overwrite so earlier elapsed time is not added on top of the new
    // value later.
    m_realNs = seconds * 1e9 + hundredths * 1e7;
    return ErrNone;
}

qint32 SimPca3::SetElapsedLive(qint32 seconds, qint32 hundredths) {
    const qint32 code = m_recorder.Call(QStringLiteral("SetElapsedLive"), QString::number(seconds) + QLatin1Char(',') + QString::number(hundredths));
    if (code != ErrNone) return code;
    Advance();
    m_liveNs = seconds * 1e9 + hundredths * 1e7;
    return ErrNone;
}

qint32 SimPca3::SetRealPreset(qint32 seconds) {
    const qint32 code = m_recorder.Call(QStringLiteral("SetRealPreset"), QString::number(seconds));
    if (code != ErrNone) return code;
    // Negative values are refused. A preset of 0 is accepted but never stops the card, since
    // Advance needs it above 0.
    if (seconds < 0) return ErrInRange;
    Advance();
    m_realPreset = seconds;
    return ErrNone;
}

qint32 SimPca3::GetRealPreset(qint32& seconds) {
    const qint32 code = m_recorder.Call(QStringLiteral("GetRealPreset"));
    if (code == ErrNone) seconds = m_realPreset;
    return code;
}

qint32 SimPca3::SetPreset(qint32 on) {
    const qint32 code = m_recorder.Call(QStringLiteral("SetPreset"), QString::number(on));
    if (code != ErrNone) return code;
    Advance();
    // Turning the preset on or off takes effect from now; the time before was already counted
    // under the old state.
    m_presetOn = on != 0;
    return ErrNone;
}

qint32 SimPca3::GetPreset(qint32& value) {
    const qint32 code = m_recorder.Call(QStringLiteral("GetPreset"));
    if (code == ErrNone) value = m_presetOn ? 1 : 0;
    return code;
}

// ---- Memory ---------------------------------------------------------------------------------

qint32 SimPca3::GetChan(std::vector<qint32>& channels) {
    const qint32 code = m_recorder.Call(QStringLiteral("GetChan"));
    if (code != ErrNone) return code;
    Advance();
    // Copies as many channels as both vectors hold. A shorter vector receives only the first
    // channels.
    const size_t n = std::min(channels.size(), m_memory.size());
    std::copy_n(m_memory.begin(), n, channels.begin());
    return ErrNone;
}

qint32 SimPca3::GetSelectChan(std::vector<qint32>& channels, qint32 first, qint32 last) {
    const qint32 code = m_recorder.Call(QStringLiteral("GetSelectChan"), QString::number(first) + QLatin1Char(',') + QString::number(last));
    if (code != ErrNone) return code;
    // The range must lie inside memory, and the vector must hold it: first 1024 and last 2047 need
    // at least 1024 elements, or the call returns ErrSafeArray.
    if (first < 0 || last < first || last >= MemorySize) return ErrInRange;
    if (channels.size() < static_cast<size_t>(last - first + 1)) return ErrSafeArray;
    Advance();
    std::copy(m_memory.begin() + first, m_memory.begin() + last + 1, channels.begin());
    return ErrNone;
}

qint32 SimPca3::SetChannels(qint32 first, qint32 last, const qint32* data) {
    const qint32 code = m_recorder.Call(QStringLiteral("SetChannels"), QString::number(first) + QLatin1Char(',') + QString::number(last));
    if (code != ErrNone) return code;
    if (first < 0 || last < first || last >= MemorySize) return ErrInRange;
    if (!data) return ErrSafeArray;
    Advance();
    // Writes last - first + 1 values from data. Advance first, so counts up to now are overwritten
    // rather than added afterwards.
    std::copy(data, data + (last - first + 1), m_memory.begin() + first);
    return ErrNone;
}

// ---- Segments -------------------------------------------------------------------------------

qint32 SimPca3::SetDMRSetup(qint32 segments, qint32 segmentSize) {
    const qint32 code = m_recorder.Call(QStringLiteral("SetDMRSetup"), QString::number(segments) + QLatin1Char(',') + QString::number(segmentSize));
    if (code != ErrNone) return code;
    // Accepts only 0 (pulse-height mode) or exactly four segments of SegmentSize.
    if (segments != 0 && (segments != 4 || segmentSize != SegmentSize)) return ErrInRange;
    Advance();
    m_dmrSegments = segments;
    // In segment mode the ADC converts into one segment's width.
    if (segments != 0) m_convGain = segmentSize;
    return ErrNone;
}

qint32 SimPca3::SetDMREnables(qint32 mask) {
    const qint32 code = m_recorder.Call(QStringLiteral("SetDMREnables"), QString::number(mask));
    if (code != ErrNone) return code;
    Advance();
    // Advance looks only at the low four bits of the mask.
    m_dmrEnables = mask;
    return ErrNone;
}

qint32 SimPca3::SetDMRElapsedReal(qint32 segment, qint32 seconds) {
    const qint32 code = m_recorder.Call(QStringLiteral("SetDMRElapsedReal"), QString::number(segment) + QLatin1Char(',') + QString::number(seconds));
    if (code != ErrNone) return code;
    // ValidSegment accepts 1 to SegmentCount, but Advance counts and times only segments 1 to 4.
    if (!ValidSegment(segment)) return ErrInRange;
    Advance();
    m_segments[static_cast<size_t>(segment - 1)].RealNs = seconds * 1e9;
    return ErrNone;
}

qint32 SimPca3::SetDMRElapsedLive(qint32 segment, qint32 seconds) {
    const qint32 code = m_recorder.Call(QStringLiteral("SetDMRElapsedLive"), QString::number(segment) + QLatin1Char(',') + QString::number(seconds));
    if (code != ErrNone) return code;
    if (!ValidSegment(segment)) return ErrInRange;
    Advance();
    m_segments[static_cast<size_t>(segment - 1)].LiveNs = seconds * 1e9;
    return ErrNone;
}

qint32 SimPca3::GetDMRElapsedReal(qint32 segment, qint32& seconds) {
    const qint32 code = m_recorder.Call(QStringLiteral("GetDMRElapsedReal"), QString::number(segment));
    if (code != ErrNone) return code;
    if (!ValidSegment(segment)) return ErrInRange;
    Advance();
    // Reported in whole seconds, floored.
    seconds = static_cast<qint32>(std::floor(m_segments[static_cast<size_t>(segment - 1)].RealNs / 1e9));
    return ErrNone;
}

qint32 SimPca3::SetDMRRealPreset(qint32 segment, qint32 seconds) {
    const qint32 code = m_recorder.Call(QStringLiteral("SetDMRRealPreset"), QString::number(segment) + QLatin1Char(',') + QString::number(seconds));
    if (code != ErrNone) return code;
    if (!ValidSegment(segment)) return ErrInRange;
    Advance();
    // A preset of 0 or less leaves the segment counting with no limit.
    m_segments[static_cast<size_t>(segment - 1)].Preset = seconds;
    return ErrNone;
}

qint32 SimPca3::GetDMRRealPreset(qint32 segment, qint32& seconds) {
    const qint32 code = m_recorder.Call(QStringLiteral("GetDMRRealPreset"), QString::number(segment));
    if (code != ErrNone) return code;
    if (!ValidSegment(segment)) return ErrInRange;
    // No Advance, since a preset does not change with time.
    seconds = m_segments[static_cast<size_t>(segment - 1)].Preset;
    return ErrNone;
}
