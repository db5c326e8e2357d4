/*
 * The simulated MCB's routines. Library calls first pass Ready, which needs a startup and an open
 * handle. MIOComm splits a command into a verb and comma-separated arguments, applies any failure
 * injected for that verb, and hands the rest to Execute, which changes or reports the card's
 * state. Counting is lazy: Advance runs at the start of Execute and of MIOGetData. It turns the
 * monotonic time since the last look into counts from the installed source or the simulated
 * instrument, then moves the true and live clocks and stops at a preset. Most calls set the status
 * in m_last, which MIOGetLastError reads back.
 */
#include "SimMcb.h"
#include "Clock.h"
#include "LibraryFactory.h"
#include "MUMCBI.h"
#include "SimInstrument.h"
#include "SimulationSettings.h"
#include <algorithm>
#include <cmath>

namespace {
// Clock values and presets in ticks are multiplied by this, so SET_TRUE_PRESET 50 stops counting
// after 50 × 20e6 ns = 1 s.
constexpr double kTickNs = 20e6;   // the MCB's clocks count 20 ms ticks

// Accepts only 256, 512, 1024, 2048, 4096 and 8192; n & (n - 1) is zero only for a power of two,
// and n >= 256 rules out zero, so 1000 fails.
bool PowerOfTwoGain(qint32 n) { return n >= 256 && n <= SimMcb::Channels && (n & (n - 1)) == 0; }
}

namespace McbcioFactory {
void Install(Factory factory) { LibraryFactory<IMcbcio>::Install(std::move(factory)); }

std::unique_ptr<IMcbcio> Create() {
    // No maker's library exists on this platform: the card is the simulated one unless
    // something else was installed.
    return LibraryFactory<IMcbcio>::Create([] { return std::make_unique<SimMcb>(SimulationSettings::Parameters()); });
}
}

// The memory always has all 8192 channels whatever the gain, so Counts, SetCounts and MIOGetData
// may index any channel; the clock is read here so the first Advance measures from construction.
SimMcb::SimMcb(const Sim::SimParameters& parameters) : m_parameters(parameters.Sanitised()) {
    m_memory.assign(Channels, 0);
    m_lastNs = Clock::Current().MonotonicNs();
}

SimMcb::~SimMcb() = default;

// Stored per verb and taken by the next MIOComm with that verb, before the command runs, so it is
// used only once.
void SimMcb::FailNext(const QString& verb, qint32 errorClass, qint32 macro, qint32 micro) { m_failNext.Set(verb, Failure{errorClass, macro, micro}); }

void SimMcb::SetError(qint32 errorClass, qint32 macro, qint32 micro) { m_last = Failure{errorClass, macro, micro}; }

// No startup is reported as MIOENOCONTEXT before the handle is checked; a handle never opened or
// already closed gives MIOEINVALID; callers return 0 at once when this is false.
bool SimMcb::Ready(qint32 handle) {
    if (m_startups == 0) {
        SetError(MUMCBI::MIOENOCONTEXT);
        return false;
    }
    if (std::find(m_open.begin(), m_open.end(), handle) == m_open.end()) {
        SetError(MUMCBI::MIOEINVALID);
        return false;
    }
    return true;
}

// The instrument is rebuilt when there is none or its channel count differs from the scratch size
// (the gain), so a gain change from 8192 to 1024 makes a 1024-channel instrument. The dead time is
// stored counts × dead time per count, capped at the interval: 1000 counts at 100 ns give 1e-4 s.
double SimMcb::DefaultCounts(double seconds, std::vector<qint32>& channels) {
    const int wanted = static_cast<int>(channels.size());
    if (!m_instrument || m_instrument->Channels() != wanted) {
        Sim::SimParameters p = m_parameters;
        p.Counting.Channels = wanted;
        m_instrument = std::make_unique<Sim::SimInstrument>(m_setup.Apply(p));
    }
    std::vector<quint32> histogram(channels.size(), 0u);
    const Sim::SimCounts c = m_instrument->Advance(seconds * 1e9, histogram);
    for (size_t i = 0; i < channels.size(); ++i) channels[i] += static_cast<qint32>(histogram[i]);
    return std::min(seconds, static_cast<double>(c.Stored) * m_instrument->Parameters().Counting.DeadTimeNs * 1e-9);
}

// The elapsed time is taken and m_lastNs moved before the active check, so time spent stopped is
// dropped and never counted later.
void SimMcb::Advance() {
    const qint64 now = Clock::Current().MonotonicNs();
    double ns = static_cast<double>(now - m_lastNs);
    m_lastNs = now;
    if (!m_active || ns <= 0.0) return;
    // A new source, light path or focus is a new set-up: the instrument is made again.
    if (m_setup.Changed()) m_instrument.reset();
    // Counts only up to the true preset: a preset of 50 ticks is 1e9 ns; with 0.9e9 ns already
    // counted and 0.3e9 ns elapsed, only 0.1e9 ns is added.
    if (m_truePreset > 0) ns = std::clamp(m_truePreset * kTickNs - m_trueNs, 0.0, ns);
    if (ns > 0.0) {
        // The scratch has gain entries, so counts only reach channels 0 .. gain - 1 and higher
        // channels keep what they hold.
        m_scratch.assign(static_cast<size_t>(m_gain), 0);
        // Both sources return dead time in seconds; it is turned into ns here.
        const double dead = (m_source ? m_source(ns / 1e9, m_scratch) : DefaultCounts(ns / 1e9, m_scratch)) * 1e9;
        for (qint32 i = 0; i < m_gain; ++i) m_memory[static_cast<size_t>(i)] += m_scratch[static_cast<size_t>(i)];
        m_trueNs += ns;
        // The live clock loses the dead time but never goes backwards, even when the dead time
        // exceeds the interval.
        m_liveNs += std::max(0.0, ns - dead);
    }
    // Either preset stops the card; the live preset is not clamped like the true one, so the live
    // clock can pass it within one look.
    if ((m_truePreset > 0 && m_trueNs >= m_truePreset * kTickNs) || (m_livePreset > 0 && m_liveNs >= m_livePreset * kTickNs)) m_active = false;
}

// "$", the kind letter, the value padded to 10 digits and the byte sum modulo 256 as 3 digits: for
// kind G and value 0 the sum is 36 + 71 + 10 × 48 = 587, and 587 mod 256 = 75, giving
// "$G0000000000075".
QByteArray SimMcb::LongAnswer(char kind, qint64 value) {
    QByteArray text = QByteArray("$") + kind + QByteArray::number(value).rightJustified(10, '0');
    int sum = 0;
    for (char ch : text) sum += static_cast<unsigned char>(ch);
    return text + QByteArray::number(sum % 256).rightJustified(3, '0');
}

// The same as LongAnswer with 5 digits: "$C00001" sums to 344, and 344 mod 256 = 88, giving
// "$C00001088".
QByteArray SimMcb::ShortAnswer(char kind, qint64 value) {
    QByteArray text = QByteArray("$") + kind + QByteArray::number(value).rightJustified(5, '0');
    int sum = 0;
    for (char ch : text) sum += static_cast<unsigned char>(ch);
    return text + QByteArray::number(sum % 256).rightJustified(3, '0');
}

// ---- Library --------------------------------------------------------------------------------

bool SimMcb::MIOStartup() {
    m_calls.Add(QStringLiteral("MIOStartup"));
    // Startups nest: each one needs its own MIOCleanup before the handles are dropped.
    ++m_startups;
    SetError(0);
    return true;
}

void SimMcb::MIOCleanup() {
    m_calls.Add(QStringLiteral("MIOCleanup"));
    // Only the cleanup that brings the count to zero closes every handle; a cleanup with none
    // outstanding does nothing.
    if (m_startups > 0 && --m_startups == 0) m_open.clear();
}

qint32 SimMcb::MIOOpenDetector(qint32 detector, const QString& user, const QString& password) {
    m_calls.Add(QStringLiteral("MIOOpenDetector(%1,%2,%3)").arg(detector).arg(user, password));
    if (m_startups == 0) {
        SetError(MUMCBI::MIOENOCONTEXT);
        return 0;
    }
    // Only detector 1 exists; a forced open failure reports MIOEIO with macro -1.
    if (m_openFails || detector != 1) {
        SetError(MUMCBI::MIOEIO, -1);
        return 0;
    }
    // Handles count up from 101 and are never reused, even after closing.
    m_open.push_back(m_nextHandle);
    SetError(0);
    return m_nextHandle++;
}

// Needs no startup, sets no error and is not recorded.
bool SimMcb::MIOIsDetector(qint32 handle) { return std::find(m_open.begin(), m_open.end(), handle) != m_open.end(); }

void SimMcb::MIOCloseDetector(qint32 handle) {
    m_calls.Add(QStringLiteral("MIOCloseDetector(%1)").arg(handle));
    // Closing an unknown handle changes nothing and sets no error.
    m_open.erase(std::remove(m_open.begin(), m_open.end(), handle), m_open.end());
}

qint32 SimMcb::MIOGetLastError(qint32& macro, qint32& micro) {
    macro = m_last.Macro;
    micro = m_last.Micro;
    return m_last.ErrorClass;
}

qint32 SimMcb::MIOGetDetLength(qint32 handle) {
    if (!Ready(handle)) return 0;
    // The length is always the full 8192 channels, whatever the gain.
    return Channels;
}

qint32 SimMcb::MIOGetTypeEx(qint32 handle, QByteArray& buffer, qint32 size) {
    if (!Ready(handle)) return 0;
    const QByteArray type = m_isa ? QByteArrayLiteral("TRUMP-ISA") : QByteArrayLiteral("TRUMP-PCI-8K");
    // The buffer is zeroed to size and the type copied up to size - 1 bytes, so it always ends in
    // a zero: a size of 8 gives "TRUMP-I".
    buffer.fill('\0', size);
    for (qint32 i = 0; i < std::min<qint32>(size - 1, static_cast<qint32>(type.size())); ++i) buffer[i] = type[i];
    return 1;
}

qint32 SimMcb::MIOGetData(qint32 handle, qint32 first, qint32 count, qint32* buffer, qint32& returned, quint32& dataMask, quint32& roiMask,
                          const QString&) {
    m_calls.Add(QStringLiteral("MIOGetData(%1,%2,%3)").arg(handle).arg(first).arg(count));
    // Cleared first so every failing path reports no channels read.
    returned = 0;
    if (!Ready(handle)) return 0;
    if (m_dataFails != 0) {
        // An injected data failure wins over the handle range checks; MIOEIO carries macro -2,
        // other classes macro 0.
        SetError(m_dataFails, m_dataFails == MUMCBI::MIOEIO ? -2 : 0);
        return 0;
    }
    if (first < 0 || count < 0 || first >= Channels || !buffer) {
        SetError(MUMCBI::MIOEINVALID);
        return 0;
    }
    // Counting is brought up to now before the copy, so the data include counts up to this read.
    Advance();
    // The read is clipped to the end of memory: first 8000 with count 500 returns 192 channels.
    const qint32 n = std::min(count, Channels - first);
    for (qint32 k = 0; k < n; ++k) {
        const qint32 ch = first + k;
        // A region of first 100 and count 10 flags channels 100 .. 109; a count of 0 flags none.
        const bool inRoi = ch >= m_roiFirst && ch < m_roiFirst + m_roiCount;
        buffer[k] = static_cast<qint32>(static_cast<quint32>(m_memory[static_cast<size_t>(ch)]) | (inRoi ? RoiFlag : 0u));
    }
    returned = n;
    // The two masks split each word: the host must clear the top bit with dataMask to get the
    // count.
    dataMask = ~RoiFlag;
    roiMask = RoiFlag;
    SetError(0);
    return 1;
}

qint32 SimMcb::MIOComm(qint32 handle, const QString& command, const QString&, const QString&, qint32 responseLength, QByteArray& response,
                       qint32& length) {
    // Recorded before any check, so even commands that fail appear in Commands.
    m_commands.Add(command);
    length = 0;
    if (!Ready(handle)) return 0;
    const qsizetype space = command.indexOf(QLatin1Char(' '));
    const QString verb = space < 0 ? command : command.left(space);
    // Empty parts are dropped, so "SET_ROI 10,,5" has two arguments.
    const QStringList args = space < 0 ? QStringList() : command.mid(space + 1).split(QLatin1Char(','), Qt::SkipEmptyParts);
    // An injected failure returns before Execute, so the command has no effect and counting is not
    // brought up to date.
    if (const std::optional<Failure> failure = m_failNext.Take(verb)) {
        m_last = *failure;
        return 0;
    }
    QByteArray answer;
    // Cleared before Execute so a command that succeeds leaves status 0; Execute sets its own
    // error when it rejects.
    SetError(0);
    if (!Execute(verb, args, answer)) return 0;
    // Only a successful command of that verb makes later opens fail.
    if (!m_failOpensAfter.isEmpty() && verb == m_failOpensAfter) m_openFails = true;
    // An injected status replaces the micro code only after the command succeeded.
    if (const std::optional<qint32> micro = m_statusNext.Take(verb)) m_last.Micro = *micro;
    if (responseLength > 0) {
        response.fill('\0', responseLength);
        // At most responseLength - 1 bytes are copied so the response ends in a zero; length is
        // the number copied, and nothing is copied when responseLength is 0.
        const qint32 n = std::min<qint32>(responseLength - 1, static_cast<qint32>(answer.size()));
        for (qint32 i = 0; i < n; ++i) response[i] = answer[i];
        length = n;
    }
    return 1;
}

bool SimMcb::Execute(const QString& verb, const QStringList& args, QByteArray& response) {
    // Counting is brought up to now before any command, so START, STOP, CLEAR and the clock reads
    // all act at the current moment.
    Advance();
    bool ok = true;
    // A missing or non-numeric argument clears ok; each SET command checks ok and rejects with
    // macro 131, micro 132.
    auto number = [&](int i) -> qint64 {
        if (i >= args.size()) {
            ok = false;
            return 0;
        }
        bool good = false;
        const qint64 v = args[i].trimmed().toLongLong(&good);
        ok = ok && good;
        return v;
    };
    auto reject = [this](qint32 macro, qint32 micro) {
        SetError(MUMCBI::MIOEMCB, macro, micro);
        return false;
    };
    // A value out of range is rejected with macro 129, micro 128; an unknown verb with 129, 132;
    // all with error class MIOEMCB.
    auto badValue = [&]() { return reject(129, 128); };

    if (verb == QStringLiteral("SHOW_VERSION")) {
        response = !m_versionOverride.isEmpty() ? m_versionOverride : m_isa ? QByteArrayLiteral("$FTRMP-ISA 2.10") : QByteArrayLiteral("$FPTRU-PCI 8K 3.00");
    } else if (verb == QStringLiteral("SET_GAIN_CONVERSION")) {
        const qint64 n = number(0);
        if (!ok) return reject(131, 132);
        if (!PowerOfTwoGain(static_cast<qint32>(n))) return badValue();
        m_gain = static_cast<qint32>(n);
        // Lowering the gain clips both discriminators to the new top channel: ULD 8191 becomes 511
        // at gain 512; the memory above the gain is not cleared.
        m_lld = std::min(m_lld, m_gain - 1);
        m_uld = std::min(m_uld, m_gain - 1);
    } else if (verb == QStringLiteral("SHOW_GAIN_CONVERSION")) {
        response = ShortAnswer('D', m_gain);
    } else if (verb == QStringLiteral("SET_LLD") || verb == QStringLiteral("SET_ULD")) {
        const qint64 n = number(0);
        if (!ok) return reject(131, 132);
        // The argument is parsed before the ISA check, so a bad number is reported as 131, 132
        // even on an ISA card.
        if (m_isa) return reject(129, 2);
        if (n < 0 || n >= m_gain) return badValue();
        (verb == QStringLiteral("SET_LLD") ? m_lld : m_uld) = static_cast<qint32>(n);
    } else if (verb == QStringLiteral("SHOW_LLD") || verb == QStringLiteral("SHOW_ULD")) {
        if (m_isa) return reject(129, 2);
        response = ShortAnswer('D', verb == QStringLiteral("SHOW_LLD") ? m_lld : m_uld);
    } else if (verb == QStringLiteral("SET_OFFSET_FINE")) {
        const qint64 n = number(0);
        if (!ok) return reject(131, 132);
        if (n < 0 || n > 4095) return badValue();
        m_offsetFine = static_cast<qint32>(n);
    } else if (verb == QStringLiteral("SHOW_OFFSET_FINE")) {
        response = ShortAnswer('D', m_offsetFine);
    } else if (verb == QStringLiteral("CLEAR_PRESETS")) {
        // Presets only: the clocks and the histogram keep their values.
        m_truePreset = m_livePreset = 0;
    } else if (verb == QStringLiteral("SET_ROI")) {
        const qint64 a = number(0), n = number(1);
        if (!ok) return reject(131, 132);
        // The region must lie inside the 8192 channels: first 8000 with count 200 is rejected.
        if (a < 0 || n < 0 || a + n > Channels) return badValue();
        m_roiFirst = static_cast<qint32>(a);
        m_roiCount = static_cast<qint32>(n);
    } else if (verb == QStringLiteral("START")) {
        // START while counting still succeeds and leaves the card running; only the micro code
        // tells the caller.
        if (m_active) {
            m_last.Micro = 5;   // already counting
        } else if (m_truePreset > 0 && m_trueNs >= m_truePreset * kTickNs) {
            m_last.Micro = 6;   // the true-time preset is already reached
        } else {
            m_active = true;
            // Counting runs from this moment; Advance has already consumed the time before it.
            m_lastNs = Clock::Current().MonotonicNs();
        }
    } else if (verb == QStringLiteral("STOP")) {
        m_active = false;
    } else if (verb == QStringLiteral("SHOW_ACTIVE")) {
        response = ShortAnswer('C', m_active ? 1 : 0);
    } else if (verb == QStringLiteral("CLEAR")) {
        // All 8192 channels and both clocks are cleared; presets and the running state stay.
        std::fill(m_memory.begin(), m_memory.end(), 0);
        m_trueNs = m_liveNs = 0.0;
    } else if (verb == QStringLiteral("CLEAR_COUNTER")) {
        m_trueNs = m_liveNs = 0.0;
    } else if (verb == QStringLiteral("SET_TRUE") || verb == QStringLiteral("SET_LIVE")) {
        const qint64 n = number(0);
        if (!ok) return reject(131, 132);
        if (n < 0) return badValue();
        (verb == QStringLiteral("SET_TRUE") ? m_trueNs : m_liveNs) = static_cast<double>(n) * kTickNs;
    } else if (verb == QStringLiteral("SHOW_TRUE") || verb == QStringLiteral("SHOW_LIVE")) {
        const double ns = verb == QStringLiteral("SHOW_TRUE") ? m_trueNs : m_liveNs;
        // The small tolerance keeps a whole number of ticks from flooring one below: 1e9 ns gives
        // 50, not 49.
        response = LongAnswer('G', static_cast<qint64>(std::floor(ns / kTickNs + 1e-9)));
    } else if (verb == QStringLiteral("SET_TRUE_PRESET") || verb == QStringLiteral("SET_LIVE_PRESET")) {
        const qint64 n = number(0);
        if (!ok) return reject(131, 132);
        if (n < 0) return badValue();
        (verb == QStringLiteral("SET_TRUE_PRESET") ? m_truePreset : m_livePreset) = n;
    } else if (verb == QStringLiteral("SHOW_TRUE_PRESET") || verb == QStringLiteral("SHOW_LIVE_PRESET")) {
        response = LongAnswer('G', verb == QStringLiteral("SHOW_TRUE_PRESET") ? m_truePreset : m_livePreset);
    } else if (verb == QStringLiteral("SHOW_PEAK_PRESET")) {
        // The peak preset is not kept; it always reads 0.
        response = LongAnswer('G', 0);
    } else if (verb == QStringLiteral("SHOW_INTEGRAL")) {
        const qint64 a = number(0), b = number(1);
        if (!ok) return reject(131, 132);
        // Both ends are inclusive: SHOW_INTEGRAL 10,12 sums three channels.
        if (a < 0 || b >= Channels || b < a) return badValue();
        qint64 sum = 0;
        for (qint64 i = a; i <= b; ++i) sum += m_memory[static_cast<size_t>(i)];
        response = LongAnswer('G', sum);
    } else {
        return reject(129, 132);
    }
    return true;
}
