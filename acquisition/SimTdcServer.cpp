/*
 * Simulates the hub TDC card behind its server interface. Every call is written to the journal
 * through Call, which throws once for a name marked to fail. Counting is lazy: Advance brings the
 * histogram and rate meters up from m_countedToNs to the monotonic clock whenever a read or a
 * change depends on them. The span is split at the real-time preset, so counts after the preset
 * reach only the meters. Counts come from an installed CountsSource, or else from a fixed default
 * decay. Hub commands pass to a SimTDCPicChannel over the hub model, and triggered mapping is
 * handed to m_triggered.
 */
#include "SimTdcServer.h"
#include "Vb.h"
#include "AppError.h"
#include "Clock.h"
#include "MGlobals.h"
#include "SimDecay.h"
#include "SimJournal.h"
#include "TdcRateMeters.h"
#include <algorithm>
#include <cmath>

namespace {
// The default sample: a response 15 channels wide at channel 300 and a decay of 500 channels.
constexpr double kIrfCentre = 300.0;
constexpr double kIrfFwhm = 15.0;
constexpr double kLifetimeChannels = 500.0;
// The shortest time the rate meters count over before they show a new rate.
constexpr double kMinRateSeconds = 0.1 - 1e-9;
// Keeps the call record from growing without end in a long simulated run.


// A Poisson draw that stays cheap for the large means of a fast count rate: the product method
// below 10, else Hoermann's transformed rejection (PTRS), which takes about two uniforms.
qint64 FastPoisson(Sim::SimRandom& random, double mean) {
    // A zero, negative or NaN mean gives no counts.
    if (!(mean > 0.0)) return 0;
    if (mean < 10.0) return random.Poisson(mean);
    const double slam = std::sqrt(mean);
    const double loglam = std::log(mean);
    const double b = 0.931 + 2.53 * slam;
    const double a = -0.059 + 0.02483 * b;
    const double invalpha = 1.1239 + 1.1328 / (b - 3.4);
    const double vr = 0.9277 - 3.6224 / (b - 2.0);
    // Draws pairs of uniforms until one is accepted, so the number of draws taken from `random`
    // per call varies.
    for (;;) {
        const double u = random.Uniform() - 0.5;
        const double v = random.Uniform();
        const double us = 0.5 - std::fabs(u);
        const double k = std::floor((2.0 * a / us + b) * u + mean + 0.43);
        // This is the quick acceptance region. Most draws end here without evaluating lgamma.
        if (us >= 0.07 && v <= vr) return static_cast<qint64>(k);
        // Negative k and the thin band near the edge are rejected outright and drawn again.
        if (k < 0.0 || (us < 0.013 && v > us)) continue;
        // This is the exact test against the Poisson log-probability of k.
        if (std::log(v) + std::log(invalpha) - std::log(a / (us * us) + b) <= -mean + k * loglam - std::lgamma(k + 1.0))
            return static_cast<qint64>(k);
    }
}

// Curve 1 ripples with a period of 64 channels and any other curve number with 48. On curve 1,
// channel 16 gives 1.02 and channel 48 gives 0.98.
std::vector<float> DefaultCurve(qint32 curve) {
    // Divisors near 1 with a small ripple, as the card's differential non-linearity gives.
    std::vector<float> values(SimTdcServer::Channels);
    for (qint32 i = 0; i < SimTdcServer::Channels; ++i)
        values[static_cast<size_t>(i)] = static_cast<float>(1.0 + 0.02 * std::sin(6.283185307179586 * i / (curve == 1 ? 64.0 : 48.0)));
    return values;
}
}

// The server owns its hub model here. The hub, the random stream and the triggered acquisition all
// take the same seed.
SimTdcServer::SimTdcServer(quint64 seed)
    : m_ownHub(std::make_unique<SimHubModel>(seed)), m_hub(m_ownHub.get()), m_random(seed), m_triggered(Channels, seed) {
    Init();
}

// The hub is borrowed and must outlive the server, since the channel built in Init keeps a
// reference to it.
SimTdcServer::SimTdcServer(SimHubModel& hub, quint64 seed) : m_hub(&hub), m_random(seed), m_triggered(Channels, seed) { Init(); }

SimTdcServer::~SimTdcServer() = default;

void SimTdcServer::Init() {
    // The channel is built after m_hub is set, in both constructors.
    m_pic = std::make_unique<SimTDCPicChannel>(*m_hub);
    m_adjustBytes = QByteArray("\x0c\xc8\x07\x40\x80\x03\x63\x00\xff", 9);
    m_curves = {DefaultCurve(1), DefaultCurve(2)};
    m_shape = Sim::ConvolvedDecay(Sim::GaussianIrf(Channels, kIrfCentre, kIrfFwhm), {{kLifetimeChannels, 1.0}});
    m_block.assign(Channels, 0);
    // Counting and elapsed time both start at construction.
    m_clearNs = m_countedToNs = Clock::Current().MonotonicNs();
}

void SimTdcServer::SetCountsSource(CountsSource source) { m_source = std::move(source); }

void SimTdcServer::SetDefaultRates(double countsPerSecond, double syncPerSecond) {
    m_countRate = countsPerSecond;
    m_syncRate = syncPerSecond;
}

void SimTdcServer::SetCorrectionCurve(qint32 curve, std::vector<float> values) {
    // Curve numbers other than 1 and 2 are ignored. The length of the values is not checked.
    if (curve == 1 || curve == 2) m_curves[static_cast<size_t>(curve - 1)] = std::move(values);
}

void SimTdcServer::Call(const QString& name, const QString& args) {
    // A null args string journals the bare name; otherwise the entry reads name(args).
    Sim::Journal(m_calls, args.isNull() ? name : name + QLatin1Char('(') + args + QLatin1Char(')'));
    // erase consumes the mark, so a marked call fails only once. The call is journalled before it
    // throws.
    if (m_failNext.erase(name) > 0) throw AppError(VbErr::ObjectError + 1, QStringLiteral("SimTdcServer"), name + QStringLiteral(" failed"));
}

// These are the milliseconds since the last ClearHistogram, or since construction.
qint64 SimTdcServer::ElapsedMs() const { return (Clock::Current().MonotonicNs() - m_clearNs) / 1000000; }

void SimTdcServer::Advance() {
    const qint64 now = Clock::Current().MonotonicNs();
    // If the clock has not moved past the counted point, or has gone back, nothing is counted.
    if (now <= m_countedToNs) return;
    // The histogram counts up to the run-time preset; the rate meters count on after it, as the
    // card's meters do between runs (a steady-state scan reads them after a timed run).
    qint64 histogramEnd = now;
    // Example: cleared at 0 s with a 2000 ms preset on, counted to 1.5 s, and now at 3 s.
    // histogramEnd is then 2 s, so 0.5 s goes into the histogram and 1 s only into the meters. The
    // lower bound keeps histogramEnd from falling behind m_countedToNs once the preset has passed.
    if (m_presetOn && m_presetMs > 0) histogramEnd = std::clamp(m_clearNs + qint64(m_presetMs) * 1000000, m_countedToNs, now);
    std::array<double, RateMeters> rates{};
    if (histogramEnd > m_countedToNs) {
        Span span;
        span.Seconds = static_cast<double>(histogramEnd - m_countedToNs) / 1e9;
        span.TimeRangeIndex = m_rangeIndex;
        if (m_stalled) {
            // The inputs still count; nothing reaches the histogram.
            std::vector<qint32> lost(Channels, 0);
            CountSpan(span, lost, rates);
            rates[TdcRateMeter::Hits] = 0.0;
        } else {
            CountSpan(span, m_block, rates);
        }
        // Each part adds its rates weighted by its own length, so a span split at the preset still
        // averages correctly.
        AddRates(rates, span.Seconds);
    }
    if (now > histogramEnd) {
        Span span;
        span.Seconds = static_cast<double>(now - histogramEnd) / 1e9;
        span.TimeRangeIndex = m_rangeIndex;
        // Stored set to false tells the source that these counts are past the preset. The block
        // they go into is thrown away.
        span.Stored = false;
        std::vector<qint32> unstored(Channels, 0);
        CountSpan(span, unstored, rates);
        // While stalled, hits stay zero after the preset as well as before it.
        if (m_stalled) rates[TdcRateMeter::Hits] = 0.0;
        AddRates(rates, span.Seconds);
    }
    m_countedToNs = now;
}

void SimTdcServer::CountSpan(const Span& span, std::vector<qint32>& block, std::array<double, RateMeters>& rates) {
    // An installed source takes the place of the default counts entirely.
    if (m_source)
        m_source(span, block, rates);
    else
        DefaultCounts(span, block, rates);
}

void SimTdcServer::AddRates(const std::array<double, RateMeters>& rates, double seconds) {
    // The meters show what they counted over at least a tenth of a second: reads in quick
    // succession (one meter after another) all see the same counts, not the few of a moment.
    for (size_t i = 0; i < rates.size(); ++i) m_rateSums[i] += rates[i] * seconds;
    m_rateSeconds += seconds;
    // Example: spans of 0.03 s accumulate, and the fourth brings the total to 0.12 s. Only then do
    // the meters change, to the time-weighted mean. Until that point ReadRate keeps returning the
    // previous values.
    if (m_rateSeconds >= kMinRateSeconds) {
        for (size_t i = 0; i < rates.size(); ++i) m_rates[i] = m_rateSums[i] / m_rateSeconds;
        m_rateSums.fill(0.0);
        m_rateSeconds = 0.0;
    }
}

// The default counts ignore span.Stored and the time range. The meters show the configured rates
// unchanged, whatever the span's length.
void SimTdcServer::DefaultCounts(const Span& span, std::vector<qint32>& block, std::array<double, RateMeters>& rates) {
    const double total = m_countRate * span.Seconds;
    // Only the channels that both the block and the shape have are filled.
    const size_t n = std::min(block.size(), m_shape.size());
    for (size_t i = 0; i < n; ++i) {
        const double mean = m_shape[i] * total;
        // Each channel gets its own Poisson draw around shape times total. At 100,000 counts per
        // second over 0.1 s, total is 10,000.
        if (mean > 0.0) block[i] += static_cast<qint32>(FastPoisson(m_random, mean));
    }
    // No pile-up here: every detected photon is timed and stored.
    rates.fill(0.0);
    rates[TdcRateMeter::Sync] = rates[TdcRateMeter::StartB] = m_syncRate;
    rates[TdcRateMeter::Stop] = rates[TdcRateMeter::Aux] = rates[TdcRateMeter::Hits] = m_countRate;
}

// ---- Connection and the connect sequence ------------------------------------------------------

bool SimTdcServer::IsConnected() { Call(QStringLiteral("IsConnected")); return m_connected; }
// The mode is kept for StartTriggered, which acquires only in mode 4.
void SimTdcServer::SetAcquisitionMode(qint32 mode) {
    Call(QStringLiteral("SetAcquisitionMode"), QString::number(mode));
    m_acquisitionMode = mode;
}
void SimTdcServer::InitStep50() { Call(QStringLiteral("InitStep50")); }
void SimTdcServer::InitStep47(bool value) { Call(QStringLiteral("InitStep47"), Vb::CStr(value)); }
void SimTdcServer::InitStep41() { Call(QStringLiteral("InitStep41")); }
void SimTdcServer::InitStep24(qint32 value) { Call(QStringLiteral("InitStep24"), QString::number(value)); }
void SimTdcServer::InitStep25(qint32 value) { Call(QStringLiteral("InitStep25"), QString::number(value)); }
void SimTdcServer::InitStep27(qint32 value) { Call(QStringLiteral("InitStep27"), QString::number(value)); }
void SimTdcServer::InitStep28(qint32 value) { Call(QStringLiteral("InitStep28"), QString::number(value)); }
void SimTdcServer::InitStep29(bool value) { Call(QStringLiteral("InitStep29"), Vb::CStr(value)); }
void SimTdcServer::InitStep30(bool value) { Call(QStringLiteral("InitStep30"), Vb::CStr(value)); }
void SimTdcServer::InitStep31(qint32 value) { Call(QStringLiteral("InitStep31"), QString::number(value)); }
void SimTdcServer::InitStep32(bool value) { Call(QStringLiteral("InitStep32"), Vb::CStr(value)); }
void SimTdcServer::InitStep26(bool a, qint32 b, bool c) { Call(QStringLiteral("InitStep26"), Vb::CStr(a) + QLatin1Char(',') + QString::number(b) + QLatin1Char(',') + Vb::CStr(c)); }
void SimTdcServer::InitStep21(qint32 value) { Call(QStringLiteral("InitStep21"), QString::number(value)); }
void SimTdcServer::InitStep20(qint32 value) { Call(QStringLiteral("InitStep20"), QString::number(value)); }
void SimTdcServer::InitStep17() { Call(QStringLiteral("InitStep17")); }
void SimTdcServer::SetActive(bool active) { Call(QStringLiteral("SetActive"), Vb::CStr(active)); }
QString SimTdcServer::GetUSBVersion() { Call(QStringLiteral("GetUSBVersion")); return QStringLiteral("Version 2.05"); }
qint32 SimTdcServer::GetFPGAVersion() { Call(QStringLiteral("GetFPGAVersion")); return m_fpga; }
qint32 SimTdcServer::ReadBoardOptions() { Call(QStringLiteral("ReadBoardOptions")); return m_boardOptions; }
QByteArray SimTdcServer::ReadPCBID(qint32 which) { Call(QStringLiteral("ReadPCBID"), QString::number(which)); return m_pcbId; }
void SimTdcServer::SetTypeBi(qint32 value) { Call(QStringLiteral("SetTypeBi"), QString::number(value)); }

// ---- Inputs -------------------------------------------------------------------------------------

void SimTdcServer::SetInputThreshold(qint16 input, float volts) {
    Call(QStringLiteral("SetInputThreshold"), QString::number(input) + QLatin1Char(',') + QString::number(volts));
}
void SimTdcServer::SetStartAEdge(bool rising) { Call(QStringLiteral("SetStartAEdge"), Vb::CStr(rising)); }
void SimTdcServer::SetStopEdge(qint32 stopInput, bool rising) { Call(QStringLiteral("SetStopEdge"), QString::number(stopInput) + QLatin1Char(',') + Vb::CStr(rising)); }
void SimTdcServer::SetFallingEdgeMask(qint32 mask) { Call(QStringLiteral("SetFallingEdgeMask"), QString::number(mask)); }
void SimTdcServer::SetStopDisablesStop(bool enabled) {
    Call(QStringLiteral("SetStopDisablesStop"), Vb::CStr(enabled));
    m_stopDisStop = enabled;
}
void SimTdcServer::SelectStartEdge(qint32 edge) { Call(QStringLiteral("SelectStartEdge"), QString::number(edge)); }
void SimTdcServer::SetIntegrationTime(qint32 value) { Call(QStringLiteral("SetIntegrationTime"), QString::number(value)); }

// ---- Calibration data ---------------------------------------------------------------------------

QByteArray SimTdcServer::ReadAdjustBytes() { Call(QStringLiteral("ReadAdjustBytes")); return m_adjustBytes; }
void SimTdcServer::LoadAdjustBytes(const QByteArray& bytes) {
    // Only the size is journalled. ReadAdjustBytes keeps returning the bytes set in Init, and the
    // loaded bytes are kept apart.
    Call(QStringLiteral("LoadAdjustBytes"), QString::number(bytes.size()));
    m_loadedAdjust = bytes;
}
qint32 SimTdcServer::ReadCTWord() { Call(QStringLiteral("ReadCTWord")); return m_ctWord; }
void SimTdcServer::LoadCTWord(qint32 word) {
    Call(QStringLiteral("LoadCTWord"), QString::number(word));
    // ReadCTWord keeps returning m_ctWord; the loaded word is kept apart.
    m_loadedCT = word;
}
std::vector<float> SimTdcServer::ReadCorrectionCurve(qint32 curve) {
    Call(QStringLiteral("ReadCorrectionCurve"), QString::number(curve));
    // Any other curve number throws after the call is journalled.
    if (curve != 1 && curve != 2) throw AppError(VbErr::SubscriptOutOfRange, QStringLiteral("SimTdcServer"), QStringLiteral("no such curve"));
    return m_curves[static_cast<size_t>(curve - 1)];
}
bool SimTdcServer::IsCalibrationLocked() { Call(QStringLiteral("IsCalibrationLocked")); return m_locked; }
float SimTdcServer::ReadAnalogue(qint32 channel) {
    Call(QStringLiteral("ReadAnalogue"), QString::number(channel));
    // Channel 7: the temperature sensor, 0.48 V at 0 degrees and 15.6 mV per degree (about 31 C).
    return channel == 7 ? 0.96f : 0.0f;
}

// ---- Histogram, times and presets ---------------------------------------------------------------

void SimTdcServer::SelectTimeRange(qint16 index) {
    Call(QStringLiteral("SelectTimeRange"), QString::number(index));
    // Advance runs first, so the time up to now is counted under the old range.
    Advance();
    m_rangeIndex = index;
}

void SimTdcServer::ClearHistogram() {
    Call(QStringLiteral("ClearHistogram"));
    // The zeroed block is kept and counting restarts at now. The time since the last Advance is
    // dropped from both the histogram and the meters. The meters' partial sums are not reset.
    std::fill(m_block.begin(), m_block.end(), 0);
    m_clearNs = m_countedToNs = Clock::Current().MonotonicNs();
}

std::vector<qint32> SimTdcServer::ReadHistogramBlock() {
    Call(QStringLiteral("ReadHistogramBlock"));
    // The swap hands over the counts gathered since the last read and leaves a zeroed block
    // behind. Each read therefore returns only the counts added since the previous read, not a
    // running total.
    Advance();
    std::vector<qint32> out(Channels, 0);
    out.swap(m_block);
    return out;
}

qint32 SimTdcServer::ReadRate(qint16 meter) {
    Call(QStringLiteral("ReadRate"), QString::number(meter));
    // An out-of-range meter throws before any counting is done.
    if (meter < 0 || meter >= RateMeters) throw AppError(VbErr::SubscriptOutOfRange, QStringLiteral("SimTdcServer"), QStringLiteral("no such rate meter"));
    Advance();
    return static_cast<qint32>(std::lround(m_rates[static_cast<size_t>(meter)]));
}

qint32 SimTdcServer::ReadRealTime() {
    Call(QStringLiteral("ReadRealTime"));
    qint64 ms = ElapsedMs();
    // Real time stops at the preset once the preset is on and positive.
    if (m_presetOn && m_presetMs > 0) ms = std::min<qint64>(ms, m_presetMs);
    return static_cast<qint32>(ms);
}

qint32 SimTdcServer::ReadLiveTime() {
    Call(QStringLiteral("ReadLiveTime"));
    qint64 ms = ElapsedMs();
    if (m_presetOn && m_presetMs > 0) ms = std::min<qint64>(ms, m_presetMs);
    // The long ranges count sweeps (one per range length); the TCSPC ranges whole seconds.
    const VbArray<MGlobals::TimeRangeEntry>& table = MGlobals::TimeRangeTable;
    // Past the TCSPC ranges, the value is the milliseconds times 1e6 over the table's Range. A
    // Range of 1e6 turns 2000 ms into 2000.
    if (m_rangeIndex > LastTCSPCRangeIndex && table.IsDimensioned() && m_rangeIndex <= table.UBound() && table(m_rangeIndex).Range > 0.0)
        return static_cast<qint32>(static_cast<double>(ms) * 1e6 / table(m_rangeIndex).Range);
    // Whole seconds are truncated, so 2999 ms reads 2.
    return static_cast<qint32>(ms / 1000);
}

void SimTdcServer::SetRealTimePreset(qint32 ms) {
    Call(QStringLiteral("SetRealTimePreset"), QString::number(ms));
    // Counting up to now happens under the old preset before the new one takes effect.
    // EnableRealTimePreset does the same below.
    Advance();
    m_presetMs = ms;
}
void SimTdcServer::EnableRealTimePreset(bool enabled) {
    Call(QStringLiteral("EnableRealTimePreset"), Vb::CStr(enabled));
    Advance();
    m_presetOn = enabled;
}
bool SimTdcServer::RealTimePresetReached() {
    Call(QStringLiteral("RealTimePresetReached"));
    return m_presetOn && m_presetMs > 0 && ElapsedMs() >= m_presetMs;
}
void SimTdcServer::SetSweepsPreset(qint32 sweeps) {
    Call(QStringLiteral("SetSweepsPreset"), QString::number(sweeps));
    // The sweeps preset is only stored; nothing in counting reads it.
    m_sweeps = sweeps;
}
void SimTdcServer::ResetCard(qint32 code) {
    Call(QStringLiteral("ResetCard"), QString::number(code));
    // A reset is what clears a stall, after which counts reach the histogram again.
    m_stalled = false;
}
void SimTdcServer::HoldForReset(bool hold) { Call(QStringLiteral("HoldForReset"), Vb::CStr(hold)); }

// ---- Long ranges and the phosphorimeter ---------------------------------------------------------

void SimTdcServer::SetTriggerWindow(qint32 enable, qint32 startNs, qint32 endNs, bool master, qint32 startB, qint16 rangeCode) {
    Call(QStringLiteral("SetTriggerWindow"),
         QStringList{QString::number(enable), QString::number(startNs), QString::number(endNs), Vb::CStr(master), QString::number(startB), QString::number(rangeCode)}.join(QLatin1Char(',')));
}
void SimTdcServer::SetMaxTriggerRate(qint32 hz) { Call(QStringLiteral("SetMaxTriggerRate"), QString::number(hz)); }
qint32 SimTdcServer::ReadMirrorSensor() { Call(QStringLiteral("ReadMirrorSensor")); return m_mirror; }
void SimTdcServer::SetOutputLine(qint32 level) {
    Call(QStringLiteral("SetOutputLine"), QString::number(level));
    m_outputLine = level;
}

// ---- The hub over USB ----------------------------------------------------------------------------

void SimTdcServer::SendPICCommand(quint8 command, qint32 count, const QByteArray& data) {
    Call(QStringLiteral("SendPICCommand"), QString::number(command) + QLatin1Char(',') + QString::number(count));
    // The count is only journalled. The channel receives the command and its data.
    m_pic->TDCSendPICstring(command, data);
}
QByteArray SimTdcServer::ReadPICReply(qint32 length) {
    Call(QStringLiteral("ReadPICReply"), QString::number(length));
    return m_pic->TDCReadPICreply(length);
}
void SimTdcServer::MoveMotor(quint8 channel, qint32 steps, quint8 direction) {
    Call(QStringLiteral("MoveMotor"), QString::number(channel) + QLatin1Char(',') + QString::number(steps) + QLatin1Char(',') + QString::number(direction));
    m_pic->MoveMotor(channel, steps, direction);
}

// ---- Triggered mapping -----------------------------------------------------------------------------
// A: the real times (s), B: the counts, C: the peaks (Singles); D: the lifetimes in channels
// (Doubles), one entry per decay acquired.

void SimTdcServer::PrepareTriggered() { Call(QStringLiteral("PrepareTriggered")); }
void SimTdcServer::SetTriggeredScan(qint32 points, const QString& scanFile) {
    Call(QStringLiteral("SetTriggeredScan"), QString::number(points) + QLatin1Char(',') + scanFile);
    m_triggered.SetScan(points, scanFile);
}
void SimTdcServer::AbortTriggered() {
    Call(QStringLiteral("AbortTriggered"));
    m_triggered.Abort();
}
std::vector<float> SimTdcServer::ReadTriggeredResultA() { Call(QStringLiteral("ReadTriggeredResultA")); return m_triggered.RealTimes(); }
std::vector<float> SimTdcServer::ReadTriggeredResultB() { Call(QStringLiteral("ReadTriggeredResultB")); return m_triggered.Counts(); }
std::vector<float> SimTdcServer::ReadTriggeredResultC() { Call(QStringLiteral("ReadTriggeredResultC")); return m_triggered.Peaks(); }
std::vector<double> SimTdcServer::ReadTriggeredResultD() { Call(QStringLiteral("ReadTriggeredResultD")); return m_triggered.Lifetimes(); }
void SimTdcServer::EndTriggered() {
    Call(QStringLiteral("EndTriggered"));
    m_triggered.End();
}
void SimTdcServer::StartTriggered() {
    Call(QStringLiteral("StartTriggered"));
    // Only the triggered mode waits for the stage; any other mode acquires nothing this way.
    if (m_acquisitionMode == 4) m_triggered.Start(m_rangeIndex);
}
void SimTdcServer::ConfigureTriggered(qint32 value, qint32 clockDivider, float nsPerChannel) {
    Call(QStringLiteral("ConfigureTriggered"), QString::number(value) + QLatin1Char(',') + QString::number(clockDivider) + QLatin1Char(',') + QString::number(nsPerChannel));
    // Of the arguments, only nsPerChannel reaches the triggered acquisition.
    m_triggered.Configure(nsPerChannel);
}
void SimTdcServer::ConvertScanFile(const QString& scanFile, float nsPerChannel, qint32 value, qint32 clockDivider, qint32 a, qint32 b) {
    Call(QStringLiteral("ConvertScanFile"),
         QStringList{scanFile, QString::number(nsPerChannel), QString::number(value), QString::number(clockDivider), QString::number(a), QString::number(b)}.join(QLatin1Char(',')));
    // Only the scan file is passed on; the other arguments are journalled only.
    m_triggered.Convert(scanFile);
}
qint32 SimTdcServer::ReadConversionProgress() {
    Call(QStringLiteral("ReadConversionProgress"));
    return m_triggered.ConversionProgress();
}
qint32 SimTdcServer::ReadNumberAcquired() {
    Call(QStringLiteral("ReadNumberAcquired"));
    return m_triggered.Acquired();
}
