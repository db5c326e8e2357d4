/*
 * Simulates a multichannel card library: every call except LeaveMca3 returns at once with any
 * nonzero code the recorder gives, and most calls then run Advance, which counts the monotonic
 * time since the last call under the settings in force before the call changes them. Advance
 * builds the simulated instrument only when needed, and a new range, mode, dwell, set-up or start
 * drops it. In MCS mode the counts are Poisson draws over the instrument's expected shape plus
 * long-lived sweeps; otherwise the instrument counts them itself, with dead time. The host's bound
 * array is written by StatusMca3 and read back by WriteMca3.
 */
#include "SimMca3Lib.h"
#include "SimSweep.h"
#include "Clock.h"
#include "SimInstrument.h"
#include "SimulationSettings.h"
#include <algorithm>
#include <cmath>
#include <limits>

namespace {
// Only whether a record pointer was given goes into the recorder's argument text, never its
// contents.
QString R(const void* record) { return record ? QStringLiteral("rec") : QStringLiteral("0"); }
}

SimMca3Lib::SimMca3Lib() : SimMca3Lib(&SimulationSettings::Parameters) {}

SimMca3Lib::SimMca3Lib(ParametersSource source) : m_source(std::move(source)) {
    if (!m_source) m_source = &SimulationSettings::Parameters;
    // Counting time starts at construction; Advance moves this mark on every call, even while the
    // card is stopped.
    m_countedToNs = Clock::Current().MonotonicNs();
}

SimMca3Lib::~SimMca3Lib() = default;

double SimMca3Lib::SweepNs() const {
    // One sweep lasts range × (dwell + 1) × 25 ns; e.g. range 1024 with dwell 0 gives 25600 ns. A
    // range below 1 counts as 1, so a sweep never has zero length.
    return static_cast<double>(std::max(m_settings.Range, 1)) * (static_cast<double>(m_settings.Dwell) + 1.0) * 25.0;
}

void SimMca3Lib::Resize(qint32 range) {
    const size_t n = static_cast<size_t>(std::max(range, 0));
    if (m_histogram.size() != n) {
        // Channels that stay keep their counts and new channels start at zero; a negative range
        // gives an empty histogram.
        m_histogram.resize(n, 0u);
        m_instrument.reset();   // a new range is a new set-up
    }
}

void SimMca3Lib::Advance() {
    const qint64 now = Clock::Current().MonotonicNs();
    const qint64 elapsedNs = now - m_countedToNs;
    m_countedToNs = now;
    // Time that passes while the card is stopped is consumed without being counted.
    if (!m_started || elapsedNs <= 0) return;

    double countNs = static_cast<double>(elapsedNs);
    bool reached = false;
    // The card's own presets: real time reaching the run-time preset, or in MCS mode the sweeps
    // done reaching the sweeps preset. Both count from the card's counters, which a continued
    // run set to the item's earlier time and sweeps.
    if ((m_presets.EnableBits & (1 << Mca3::RunTimePresetBit)) && m_presets.RunTimePreset > 0.0) {
        // The preset is in seconds and the counter in ms; e.g. a 10 s preset with 9990 ms done
        // leaves 10 ms, 1e7 ns.
        const double leftNs = (m_presets.RunTimePreset * 1000.0 - m_realMs) * 1e6;
        if (leftNs <= countNs) {
            countNs = std::max(leftNs, 0.0);
            reached = true;
        }
    }
    if (Mcs() && (m_presets.EnableBits & (1 << Mca3::SweepsPresetBit)) && m_presets.SweepsPreset > 0.0) {
        // Whole sweeps still to go times the sweep length, less the part of the current sweep
        // already done; e.g. preset 100, 98 done, 25600 ns sweeps and a phase of 600 ns leave
        // 50600 ns.
        const double leftNs = (m_presets.SweepsPreset - static_cast<double>(m_sweeps)) * SweepNs() - m_sweepPhaseNs;
        if (leftNs <= countNs) {
            countNs = std::max(leftNs, 0.0);
            reached = true;
        }
    }

    // With an empty histogram nothing is counted, but real time still grows.
    if (countNs > 0.0 && !m_histogram.empty()) {
        // A new source, light path or focus is a new set-up: the instrument is made again.
        if (m_setup.Changed()) m_instrument.reset();
        if (!m_instrument) {
            Sim::SimParameters p = m_source();
            p.Counting.Channels = static_cast<int>(m_histogram.size());
            p = m_setup.Apply(p);
            if (Mcs()) {
                // A multichannel scaler counts every photon of one excitation per sweep over the
                // whole sweep: the sample's photons per second spread by its shape, no pile-up;
                // with no source on, no sweep holds any of them.
                m_mcsRate = p.Counting.SourceOn ? p.Counting.RepetitionHz * p.Counting.DetectionFraction : 0.0;
                m_mcsLongLived = Sim::SweepLongLivedCounts(p, SweepNs() / static_cast<double>(m_histogram.size()),
                                                           static_cast<int>(m_histogram.size()));
                p.Counting.RangeNs = SweepNs();
                p.Counting.RepetitionHz = 1e9 / SweepNs();
                // Reseeding from the parameters makes a rebuilt instrument restart the same
                // sequence of draws.
                m_random.Seed(p.Seed);
            }
            m_instrument = std::make_unique<Sim::SimInstrument>(p.Sanitised());
            if (Mcs()) m_mcsShape = m_instrument->ExpectedShape();
        }
        if (Mcs()) {
            // Expected photons over the interval; each channel draws a Poisson count whose mean is
            // that number times its shape value.
            const double photons = m_mcsRate * countNs / 1e9;
            const size_t n = std::min(m_histogram.size(), m_mcsShape.size());
            for (size_t i = 0; i < n; ++i) m_histogram[i] += static_cast<quint32>(m_random.Poisson(photons * m_mcsShape[i]));
            // Every sweep begins with a pulse: the long-lived emission follows it.
            Sim::AddSweeps(m_mcsLongLived, countNs / SweepNs(), m_histogram, m_random);
            m_deadPercent = 0.0;
        } else {
            const Sim::SimCounts c = m_instrument->Advance(countNs, m_histogram);
            // Dead time is the stored counts times the per-count dead time, capped at the interval
            // so live time never goes back; e.g. 1000 stored at 100 ns each over 1 ms gives 0.1 ms
            // dead, 10 %.
            const double deadNs = std::min(countNs, static_cast<double>(c.Stored) * m_instrument->Parameters().Counting.DeadTimeNs);
            m_deadPercent = 100.0 * deadNs / countNs;
            m_liveMs += (countNs - deadNs) / 1e6;
        }
        if (Mcs()) {
            m_sweepPhaseNs += countNs;
            // The 1e-9 absorbs rounding, so a phase that lands on a sweep's end counts that sweep;
            // e.g. a phase of 51200 ns with 25600 ns sweeps gives 2 sweeps and leaves 0.
            const double whole = std::floor(m_sweepPhaseNs / SweepNs() + 1e-9);
            m_sweeps += static_cast<qint64>(whole);
            m_sweepPhaseNs = std::max(0.0, m_sweepPhaseNs - whole * SweepNs());
        }
    }
    m_realMs += countNs / 1e6;
    // The card stops once a preset is reached; the rest of the interval was already dropped from
    // the count.
    if (reached) m_started = false;
}

qint32 SimMca3Lib::StatusMca3(qint32 card, Mca3::StatusRecord* status) {
    if (const qint32 e = m_recorder.Call(QStringLiteral("StatusMca3"), QString::number(card))) return e;
    Advance();
    if (status) {
        status->Started = m_started ? 1 : 0;
        status->RealTime = m_realMs / 1000.0;
        // In MCS mode the live-time field carries the sweep count.
        status->LiveTime = Mcs() ? static_cast<double>(m_sweeps) : m_liveMs / 1000.0;
        status->DeadTime = m_deadPercent;
    }
    // The only place the host's array changes.
    if (m_bound) {
        const qint32 n = std::min<qint32>(m_boundCount, static_cast<qint32>(m_histogram.size()));
        for (qint32 i = 0; i < n; ++i)
            m_bound[i] = static_cast<qint32>(std::min<quint32>(m_histogram[static_cast<size_t>(i)], std::numeric_limits<qint32>::max()));
        ++m_boundWrites;
    }
    return 0;
}

qint32 SimMca3Lib::GetMca3(qint32 card, Mca3::CardRecord* cardRecord, Mca3::SettingsRecord* settings, Mca3::PresetsRecord* presets,
                           Mca3::DacRecord* dac, Mca3::AdcRecord* adc) {
    if (const qint32 e = m_recorder.Call(QStringLiteral("GetMca3"), QString::number(card) + QLatin1Char(',') + R(cardRecord) + QLatin1Char(',') + R(settings) +
                                                             QLatin1Char(',') + R(presets) + QLatin1Char(',') + R(dac) +
                                                             QLatin1Char(',') + R(adc)))
        return e;
    if (cardRecord) *cardRecord = m_card;
    if (settings) *settings = m_settings;
    if (presets) *presets = m_presets;
    if (dac) *dac = m_dac;
    if (adc) *adc = m_adc;
    // On success the range is returned, not 0.
    return m_settings.Range;
}

qint32 SimMca3Lib::SetMca3(qint32 card, Mca3::CardRecord* cardRecord, Mca3::SettingsRecord* settings, Mca3::PresetsRecord* presets,
                           Mca3::DacRecord* dac, Mca3::AdcRecord* adc) {
    if (const qint32 e = m_recorder.Call(QStringLiteral("SetMca3"), QString::number(card) + QLatin1Char(',') + R(cardRecord) + QLatin1Char(',') + R(settings) +
                                                             QLatin1Char(',') + R(presets) + QLatin1Char(',') + R(dac) +
                                                             QLatin1Char(',') + R(adc)))
        return e;
    Advance();   // what was counted so far counts under the old set-up
    if (cardRecord) {
        m_card = *cardRecord;
        // The serial number and type code stay the card's own: they overwrite what the host
        // passed, in the host's record too.
        m_card.SerialNumber = cardRecord->SerialNumber = m_serial;
        m_card.TypeCode = cardRecord->TypeCode = m_typeCode;
    }
    if (settings) {
        // A new mode or dwell changes how counting works and how long a sweep lasts, so the
        // instrument is rebuilt.
        if (settings->CardMode != m_settings.CardMode || settings->Dwell != m_settings.Dwell) m_instrument.reset();
        m_settings = *settings;
        // An inactive card reports Active as 0 back to the host, whatever the host asked for.
        if (m_inactive) m_settings.Active = settings->Active = 0;
        Resize(m_settings.Range);
    }
    if (presets) m_presets = *presets;
    if (dac) m_dac = *dac;
    if (adc) m_adc = *adc;
    return 0;
}

qint32 SimMca3Lib::SetVBDataMca3(qint32 card, qint32 zero, Mca3::SettingsRecord* settings, qint32* bound, qint32* second) {
    if (const qint32 e = m_recorder.Call(QStringLiteral("SetVBDataMca3"), QString::number(card) + QLatin1Char(',') + QString::number(zero) + QLatin1Char(',') +
                                                                   QString::number(settings ? settings->Range : 0)))
        return e;
    // The host's arrays are held, not copied; StatusMca3 and WriteMca3 touch at most as many
    // entries as the settings' range.
    m_bound = bound;
    m_second = second;
    m_boundCount = settings ? settings->Range : 0;
    return 0;
}

qint32 SimMca3Lib::StartMca3(qint32 card, qint32 zero) {
    if (const qint32 e = m_recorder.Call(QStringLiteral("StartMca3"), QString::number(card) + QLatin1Char(',') + QString::number(zero))) return e;
    Advance();
    // The sample is read again at every start, so a changed Simulation section takes effect.
    m_instrument.reset();
    m_started = true;
    m_countedToNs = Clock::Current().MonotonicNs();
    return 0;
}

qint32 SimMca3Lib::HaltMca3(qint32 card) {
    if (const qint32 e = m_recorder.Call(QStringLiteral("HaltMca3"), QString::number(card))) return e;
    Advance();
    m_started = false;
    return 0;
}

qint32 SimMca3Lib::EraseMca3(qint32 card) {
    if (const qint32 e = m_recorder.Call(QStringLiteral("EraseMca3"), QString::number(card))) return e;
    Advance();
    // Counts and counters are cleared, but the started state and the instrument are kept, so a
    // running card goes on counting from zero.
    std::fill(m_histogram.begin(), m_histogram.end(), 0u);
    m_realMs = m_liveMs = 0.0;
    m_sweeps = 0;
    m_sweepPhaseNs = 0.0;
    m_deadPercent = 0.0;
    return 0;
}

qint32 SimMca3Lib::WriteMca3(qint32 card) {
    if (const qint32 e = m_recorder.Call(QStringLiteral("WriteMca3"), QString::number(card))) return e;
    Advance();
    if (m_bound) {
        const qint32 n = std::min<qint32>(m_boundCount, static_cast<qint32>(m_histogram.size()));
        // The host's values become the card's data, negatives as zero.
        for (qint32 i = 0; i < n; ++i) m_histogram[static_cast<size_t>(i)] = static_cast<quint32>(std::max(m_bound[i], 0));
    }
    return 0;
}

qint32 SimMca3Lib::NewtimeMca3(qint32 card, double realMs, double liveMsOrSweeps) {
    if (const qint32 e = m_recorder.Call(QStringLiteral("NewtimeMca3"), QString::number(card) + QLatin1Char(',') + QString::number(realMs) + QLatin1Char(',') +
                                                                 QString::number(liveMsOrSweeps)))
        return e;
    Advance();
    m_realMs = std::max(realMs, 0.0);
    if (Mcs()) {
        // A continued run sets the counters back; in MCS mode the second value is a whole number
        // of sweeps and the partial sweep is dropped.
        m_sweeps = static_cast<qint64>(std::max(liveMsOrSweeps, 0.0));
        m_sweepPhaseNs = 0.0;
    } else {
        m_liveMs = std::max(liveMsOrSweeps, 0.0);
    }
    return 0;
}

void SimMca3Lib::LeaveMca3() {
    m_recorder.Call(QStringLiteral("LeaveMca3"));
    m_started = false;
    // With the pointers gone, a later StatusMca3 writes nothing into the host's memory.
    m_bound = m_second = nullptr;
    m_boundCount = 0;
    m_left = true;
}
