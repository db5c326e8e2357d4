/*
 * Simulates the multiscaler libraries of the P7886, P7887 and the other cards of this family
 * (suffix P88), one state per device number, made on first use. Begin journals every routine with
 * the card's suffix and status and returns an injected or no-such-card error. Counting is lazy:
 * Advance, run by most routines, turns the monotonic time since the last look into sweeps at
 * SweepHz and stops at the sweep preset. It adds the instrument's counts and the long-lived counts
 * into the histogram, which is either the program's bound buffer or the card's own. Start clears
 * (unless continuing) and prepares the instrument from the current range and dwell.
 */
#include "SimP788x.h"
#include "Clock.h"
#include "SimInstrument.h"
#include "SimParameters.h"
#include "SimSweep.h"
#include "SimJournal.h"
#include "SimulationSettings.h"
#include <algorithm>
#include <cmath>

using namespace MP788x;

SimP788x::SimP788x(Card card) : m_card(card) {
    switch (card) {
    // The suffix is appended to each routine name in the journal, so a start on the P7887 is
    // recorded as "StartP87".
    case Card::P7886: m_suffix = QStringLiteral("P86"); break;
    case Card::P7887: m_suffix = QStringLiteral("P87"); break;
    default: m_suffix = QStringLiteral("P88"); break;
    }
}

SimP788x::~SimP788x() = default;

double SimP788x::DwellNs(Card card, qint32 index) {
    // 0.25 ns on the P7887 and 2 ns on the others, doubled per index step: index 3 on the P7886 is
    // 16 ns; the index is clamped to 0 .. 62.
    const double base = card == Card::P7887 ? 0.25 : 2.0;
    return base * std::ldexp(1.0, std::clamp(index, 0, 62));
}

SimP788x::CardState& SimP788x::State(qint32 device) {
    auto it = m_states.find(device);
    if (it != m_states.end()) return it->second;
    CardState& s = m_states[device];
    // A new device gets a settings record of its card's size and a range of 1024 in both range
    // fields.
    s.Gen = GenSetting(GenSetting::SizeFor(m_card));
    // A card as its library leaves it after installation: 1024 channels at the shortest dwell.
    s.Gen.SetInt32(GenSetting::RangeOffset, 1024);
    s.Gen.SetInt32(GenSetting::RangeCopyOffset, 1024);
    return s;
}

qint32 SimP788x::Begin(const char* routine, qint32 device) {
    qint32 status = 0;
    // An injected code wins over the device check and is used once; otherwise a negative device,
    // or any device but 0 on the P7886, is NoSuchCard. Callers return a non-zero status at once.
    if (m_failNext) {
        status = *m_failNext;
        m_failNext.reset();
    } else if (device < 0 || (m_card == Card::P7886 && device != 0)) {
        status = NoSuchCard;
    }
    Sim::Journal(m_calls, Call{QString::fromLatin1(routine) + m_suffix, device, status});
    return status;
}

std::vector<qint32>& SimP788x::Histogram(CardState& s) {
    // The program's buffer is its own: never resized (its data would move under the program).
    if (s.Buffer) return *s.Buffer;
    // A range below 1 is treated as 1; a range change resizes the card's own buffer, keeping the
    // lower channels and zeroing new ones.
    const qint32 range = std::max(1, s.Gen.Range());
    if (s.Own.size() != static_cast<size_t>(range)) s.Own.resize(static_cast<size_t>(range), 0);
    return s.Own;
}

qint64 SimP788x::SweepPreset(const CardState& s) const {
    // The P7886 treats any positive sweep count as the preset; the other cards need the
    // sweep-preset flag as well. 0 means no preset.
    const bool on = m_card == Card::P7886 ? s.Pre.Sweeps() > 0 : (s.Pre.Flags() & PreSetting::SweepPresetFlag) != 0;
    return on ? std::max<qint64>(0, s.Pre.Sweeps()) : 0;
}

void SimP788x::Prepare(CardState& s) {
    Sim::SimParameters p = m_setup.Apply(SimulationSettings::Parameters());
    const qint32 range = std::max(1, s.Gen.Range());
    const double sweepNs = DwellNs(m_card, s.Gen.DwellIndex()) * range;
    // One excitation per sweep: the sweep starts with the pulse, so the sweep rate is the
    // excitation rate unless the sweep itself takes longer.
    s.SweepHz = p.Counting.SourceOn ? std::min(p.Counting.RepetitionHz, 1e9 / sweepNs) : 0.0;
    p.Counting.RepetitionHz = s.SweepHz;
    p.Counting.Channels = range;
    p.Counting.RangeNs = sweepNs;
    // A multiscaler counts every photon of a sweep, not only the first.
    p.Counting.DeadTimeNs = 0.0;
    s.LongLived = Sim::SweepLongLivedCounts(p, DwellNs(m_card, s.Gen.DwellIndex()), range);
    // A new instrument replaces the old on every Start and set-up change.
    s.Instrument = std::make_unique<Sim::SimInstrument>(p.Sanitised());
}

void SimP788x::Advance(CardState& s) {
    // A new source, light path or focus is a new set-up for every card that counts.
    if (m_setup.Changed())
        for (auto& entry : m_states)
            if (entry.second.Instrument) Prepare(entry.second);
    const qint64 now = Clock::Current().MonotonicNs();
    // Time while a card is stopped or never started is dropped: the clock mark moves on without
    // counting.
    if (!s.Started || !s.Instrument) {
        s.LastNs = now;
        return;
    }
    double seconds = double(now - s.LastNs) / 1e9;
    s.LastNs = now;
    if (seconds <= 0) return;
    const qint64 preset = SweepPreset(s);
    // Parts of a sweep carry over between looks: 0.4 then 0.7 make 1.1, so one sweep is counted
    // and 0.1 carried.
    double sweeps = seconds * s.SweepHz + s.SweepCarry;
    bool reached = false;
    if (preset > 0 && s.Sweeps + static_cast<qint64>(sweeps) >= preset) {
        // Only the sweeps up to the preset are counted; then the card stops by itself.
        sweeps = double(preset - s.Sweeps);
        // With preset 100, 95 sweeps done and 7.3 due, only 5 are counted and the time is cut to
        // what they take.
        seconds = std::max(0.0, (sweeps - s.SweepCarry) / s.SweepHz);
        reached = true;
    }
    std::vector<qint32>& h = Histogram(s);
    std::vector<quint32> block(h.size(), 0u);
    const Sim::SimCounts c = s.Instrument->Advance(seconds * 1e9, block);
    for (size_t i = 0; i < h.size(); ++i) h[i] += static_cast<qint32>(block[i]);
    std::vector<qint32> slow(h.size(), 0);
    // Only this look's sweeps: the carried part was already passed to AddSweeps on the last look.
    Sim::AddSweeps(s.LongLived, sweeps - s.SweepCarry, slow, m_longRandom);
    double slowSum = 0.0;
    for (size_t i = 0; i < h.size(); ++i) {
        h[i] += slow[i];
        slowSum += slow[i];
    }
    s.TotalSum += double(c.Stored) + slowSum;
    const qint64 whole = static_cast<qint64>(sweeps);
    s.Sweeps += whole;
    s.StartEvents += whole;
    // Once the preset is reached the carry is dropped, since the card stops.
    s.SweepCarry = reached ? 0.0 : sweeps - double(whole);
    s.RunSeconds += seconds;
    if (reached) s.Started = false;
}

qint32 SimP788x::Status(qint32 device, AcqStatus* status) {
    if (const qint32 st = Begin("Status", device)) return st;
    CardState& s = State(device);
    // Counting is brought up to now even when no status record is passed.
    Advance(s);
    if (!status) return 0;
    const std::vector<qint32>& h = Histogram(s);
    status->SetInt32(0, s.Started ? 1 : 0);
    // Offsets in the status record: 0 running, 4 highest channel content, 8 run seconds, 16 total
    // counts, 48 sweeps, 56 start events.
    status->SetInt32(4, h.empty() ? 0 : *std::max_element(h.begin(), h.end()));
    status->SetFloat64(8, s.RunSeconds);
    status->SetFloat64(16, s.TotalSum);
    status->SetFloat64(48, double(s.Sweeps));
    status->SetFloat64(56, double(s.StartEvents));
    return 0;
}

qint32 SimP788x::GetSettings(qint32 device, GenSetting* gen, PreSetting* pre, DacSetting* dac) {
    if (const qint32 st = Begin("Get", device)) return st;
    CardState& s = State(device);
    if (gen) *gen = s.Gen;
    if (pre) *pre = s.Pre;
    if (dac) *dac = s.Dac;
    return 0;
}

qint32 SimP788x::SetSettings(qint32 device, const GenSetting* gen, const PreSetting* pre, const DacSetting* dac) {
    if (const qint32 st = Begin("Set", device)) return st;
    CardState& s = State(device);
    // Counts up to now use the old settings; a new range or dwell reaches the instrument only at
    // the next Start.
    Advance(s);
    if (gen) {
        // The card keeps its own record size whatever the caller passed.
        GenSetting copy = *gen;
        copy.Bytes().resize(s.Gen.Size(), '\0');
        s.Gen = copy;
    }
    if (pre) s.Pre = *pre;
    if (dac) s.Dac = *dac;
    return 0;
}

qint32 SimP788x::SetCard(qint32 device, QByteArray* board, GenSetting* gen, PreSetting* pre, DacSetting* dac, QByteArray* last) {
    const qint32 status = SetSettings(device, gen, pre, dac);
    if (status == 0 && board) {
        MP788x::Record record;
        // The board record is padded to 36 bytes with the serial number at offset 8; both records
        // are filled only when the settings were taken.
        record.Bytes() = board->leftJustified(36, '\0');
        record.SetInt32(8, SerialNumber(device));
        *board = record.Bytes();
    }
    if (status == 0 && last && last->size() < 8) last->resize(8, '\0');
    return status;
}

qint32 SimP788x::Erase(qint32 device) {
    if (const qint32 st = Begin("Erase", device)) return st;
    CardState& s = State(device);
    Advance(s);
    std::vector<qint32>& h = Histogram(s);
    std::fill(h.begin(), h.end(), 0);
    // Counts and counters are cleared but a running card keeps running.
    s.Sweeps = s.StartEvents = 0;
    s.TotalSum = s.RunSeconds = s.SweepCarry = 0.0;
    return 0;
}

qint32 SimP788x::Start(qint32 device, qint32 continueRun) {
    if (const qint32 st = Begin("Start", device)) return st;
    CardState& s = State(device);
    Advance(s);
    // A non-zero continueRun keeps the counts, sweeps and run time and adds to them.
    if (continueRun == 0) {
        std::vector<qint32>& h = Histogram(s);
        std::fill(h.begin(), h.end(), 0);
        s.Sweeps = s.StartEvents = 0;
        s.TotalSum = s.RunSeconds = s.SweepCarry = 0.0;
    }
    Prepare(s);
    m_left = false;
    s.Started = true;
    // The clock mark is set after Prepare, so building the instrument takes no counting time.
    s.LastNs = Clock::Current().MonotonicNs();
    return 0;
}

qint32 SimP788x::Halt(qint32 device) {
    if (const qint32 st = Begin("Halt", device)) return st;
    CardState& s = State(device);
    Advance(s);
    s.Started = false;
    return 0;
}

qint32 SimP788x::SetData(qint32 device, std::vector<qint32>* buffer) {
    if (const qint32 st = Begin("SetVBData", device)) return st;
    CardState& s = State(device);
    // Counts so far go into the old buffer before the new one is bound; a null buffer returns the
    // card to its own.
    Advance(s);
    s.Buffer = buffer;
    return 0;
}

qint32 SimP788x::Leave() {
    // Journaled as device 0; every card is brought up to now, stopped and unbound.
    if (const qint32 st = Begin("Leave", 0)) return st;
    for (auto& [device, s] : m_states) {
        Advance(s);
        s.Started = false;
        s.Buffer = nullptr;
    }
    m_left = true;
    return 0;
}

std::vector<qint32> SimP788x::Data(qint32 device) {
    CardState& s = State(device);
    Advance(s);
    // A copy of the histogram after counting up to now.
    return Histogram(s);
}

bool SimP788x::Running(qint32 device) {
    CardState& s = State(device);
    Advance(s);
    return s.Started;
}
