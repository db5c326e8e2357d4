/*
 * Turns raw parameter values into ones the simulation can use, by two paths. Sanitised clamps an
 * existing set field by field, and SimParametersFrom reads each key through a caller-given source,
 * keeping the default for any text that fails to parse or lies out of range. Both share the limits
 * on components, detection fraction and channels, and the anonymous helpers carry the per-value
 * rules.
 */
#include "SimParameters.h"
#include <algorithm>
#include <cmath>

namespace Sim {

namespace {

constexpr int MaxComponents = 3;
constexpr double MaxDetectionFraction = 20.0;   // beyond this every pulse is piled up anyway
// 1 << 20 is 1048576 channels, the most either path accepts.
constexpr int MaxChannels = 1 << 20;

// A non-finite value takes the fallback rather than a bound; a finite one is pinned to [lo, hi],
// so Clamp(1.5, 0, 1, 0) gives 1.
double Clamp(double v, double lo, double hi, double fallback) {
    if (!std::isfinite(v)) return fallback;
    return std::clamp(v, lo, hi);
}

// A number from the source, or the default when the text is not a number or lies outside
// [lo, hi]. QString::toDouble reads the C locale whatever the user's locale is.
double ReadNumber(const SimValueSource& value, const QString& key, double fallback, double lo, double hi) {
    bool ok = false;
    // The default goes to the source as text with 17 significant digits, so a source that hands it
    // back unchanged reads back the same double.
    const double v = value(key, QString::number(fallback, 'g', 17)).trimmed().toDouble(&ok);
    // Out-of-range values fall back rather than clamp: a DetectionFraction of 25 reads as the
    // default 0.01, not 20.
    if (!ok || !std::isfinite(v) || v < lo || v > hi) return fallback;
    return v;
}

bool ReadFlag(const SimValueSource& value, const QString& key, bool fallback) {
    // Matching is done after trimming and lowering, so " TRUE " is true; any other word, such as
    // "on", keeps the fallback.
    const QString text = value(key, fallback ? QStringLiteral("1") : QStringLiteral("0")).trimmed().toLower();
    if (text == QLatin1String("1") || text == QLatin1String("true") || text == QLatin1String("yes")) return true;
    if (text == QLatin1String("0") || text == QLatin1String("false") || text == QLatin1String("no")) return false;
    return fallback;
}

} // namespace

SimParameters SimParameters::Sanitised() const {
    SimParameters p = *this;
    // The defaults, used as fallbacks for fields that must stay positive.
    const SimParameters d;
    std::vector<SimComponent> kept;
    for (const SimComponent& c : Sample.Components) {
        // Components past the third are dropped even when valid.
        if (kept.size() >= MaxComponents) break;
        // The !(x > 0) form also rejects NaN, which fails every comparison.
        if (!(c.LifetimeNs > 0.0) || !std::isfinite(c.LifetimeNs)) continue;
        if (!(c.Amplitude > 0.0) || !std::isfinite(c.Amplitude)) continue;
        kept.push_back(c);
    }
    p.Sample.Components = kept;
    p.Sample.ScatterFraction = Clamp(Sample.ScatterFraction, 0.0, 1.0, 0.0);
    // With no usable component every photon is scatter, so the sample still emits.
    if (kept.empty()) p.Sample.ScatterFraction = 1.0;
    p.Sample.BackgroundCps = Clamp(Sample.BackgroundCps, 0.0, 1e12, 0.0);
    p.Sample.CombPeriodNs = Clamp(Sample.CombPeriodNs, 0.0, 1e12, 0.0);
    p.Sample.LongLifetimeUs = Clamp(Sample.LongLifetimeUs, 1e-6, 1e9, d.Sample.LongLifetimeUs);
    p.Sample.LongYield = Clamp(Sample.LongYield, 0.0, 1e9, 0.0);
    p.Sample.RotationalCorrelationNs = Clamp(Sample.RotationalCorrelationNs, 0.0, 1e12, d.Sample.RotationalCorrelationNs);
    p.Sample.InitialAnisotropy = Clamp(Sample.InitialAnisotropy, -0.2, 0.4, 0.0);
    p.Sample.RelaxationNs = Clamp(Sample.RelaxationNs, 0.0, 1e12, 0.0);
    p.Bands.Initial = Clamp(Bands.Initial, 0.0, 1e6, 1.0);
    p.Bands.Relaxed = Clamp(Bands.Relaxed, 0.0, 1e6, 1.0);
    p.Polarisers.ExcitationDeg = Clamp(Polarisers.ExcitationDeg, -1e6, 1e6, 0.0);
    p.Polarisers.EmissionDeg = Clamp(Polarisers.EmissionDeg, -1e6, 1e6, 0.0);
    p.Polarisers.HorizontalSensitivity = Clamp(Polarisers.HorizontalSensitivity, 0.01, 100.0, 1.0);

    p.Response.FwhmNs = Clamp(Response.FwhmNs, 0.0, 1e6, d.Response.FwhmNs);
    p.Response.TailFraction = Clamp(Response.TailFraction, 0.0, 1.0, 0.0);
    p.Response.TailNs = Clamp(Response.TailNs, 0.0, 1e6, d.Response.TailNs);
    // A tail with no positive time constant gets no share, so a TailNs of 0 switches the tail off.
    if (!(p.Response.TailNs > 0.0)) p.Response.TailFraction = 0.0;
    p.Response.PositionNs = Clamp(Response.PositionNs, -1e9, 1e9, d.Response.PositionNs);

    p.Counting.RepetitionHz = Clamp(Counting.RepetitionHz, 0.0, 1e12, d.Counting.RepetitionHz);
    // Clamp only keeps the rate at or above 0; exactly 0 is replaced by the default 1 MHz, as
    // RangeNs is below.
    if (!(p.Counting.RepetitionHz > 0.0)) p.Counting.RepetitionHz = d.Counting.RepetitionHz;
    // A non-finite detection fraction becomes 0, not the default, so it detects nothing.
    p.Counting.DetectionFraction = Clamp(Counting.DetectionFraction, 0.0, MaxDetectionFraction, 0.0);
    p.Counting.DeadTimeNs = Clamp(Counting.DeadTimeNs, 0.0, 1e12, d.Counting.DeadTimeNs);
    p.Counting.RangeNs = Clamp(Counting.RangeNs, 0.0, 1e12, d.Counting.RangeNs);
    if (!(p.Counting.RangeNs > 0.0)) p.Counting.RangeNs = d.Counting.RangeNs;
    // Channels is an int and cannot be NaN, so it is clamped directly; 0 or below becomes 1.
    p.Counting.Channels = std::clamp(Counting.Channels, 1, MaxChannels);
    return p;
}

SimParameters SimParametersFrom(const SimValueSource& value) {
    const SimParameters d;
    SimParameters p;
    // The default set has one component; emptying it lets the loop alone decide which exist.
    p.Sample.Components.clear();
    for (int i = 1; i <= MaxComponents; ++i) {
        // Only the first component defaults to a lifetime (4 ns); components 2 and 3 default to 0
        // and stay absent unless their key is set.
        const double defaultLifetime = i == 1 ? d.Sample.Components.front().LifetimeNs : 0.0;
        const double lifetime = ReadNumber(value, QStringLiteral("Lifetime%1Ns").arg(i), defaultLifetime, 0.0, 1e6);
        const double amplitude = ReadNumber(value, QStringLiteral("Amplitude%1").arg(i), 1.0, 0.0, 1e12);
        // A zero lifetime or amplitude skips the component; if all three are skipped the list
        // stays empty, the case Sanitised turns into pure scatter.
        if (lifetime > 0.0 && amplitude > 0.0) p.Sample.Components.push_back({lifetime, amplitude});
    }
    p.Sample.ScatterFraction = ReadNumber(value, QStringLiteral("ScatterFraction"), d.Sample.ScatterFraction, 0.0, 1.0);
    p.Sample.BackgroundCps = ReadNumber(value, QStringLiteral("BackgroundCps"), d.Sample.BackgroundCps, 0.0, 1e12);
    p.Sample.CombPeriodNs = ReadNumber(value, QStringLiteral("CombPeriodNs"), d.Sample.CombPeriodNs, 0.0, 1e12);
    p.Sample.LongLifetimeUs = ReadNumber(value, QStringLiteral("LongLifetimeUs"), d.Sample.LongLifetimeUs, 1e-6, 1e9);
    p.Sample.LongYield = ReadNumber(value, QStringLiteral("LongYield"), d.Sample.LongYield, 0.0, 1e9);
    p.Sample.RotationalCorrelationNs = ReadNumber(value, QStringLiteral("RotationalCorrelationNs"),
                                                  d.Sample.RotationalCorrelationNs, 0.0, 1e12);
    p.Sample.InitialAnisotropy =
        ReadNumber(value, QStringLiteral("InitialAnisotropy"), d.Sample.InitialAnisotropy, -0.2, 0.4);
    p.Sample.RelaxationNs = ReadNumber(value, QStringLiteral("RelaxationNs"), d.Sample.RelaxationNs, 0.0, 1e12);
    p.Polarisers.HorizontalSensitivity = ReadNumber(value, QStringLiteral("HorizontalSensitivity"),
                                                    d.Polarisers.HorizontalSensitivity, 0.01, 100.0);

    p.Response.FwhmNs = ReadNumber(value, QStringLiteral("IrfFwhmNs"), d.Response.FwhmNs, 0.0, 1e6);
    p.Response.TailFraction = ReadNumber(value, QStringLiteral("IrfTailFraction"), d.Response.TailFraction, 0.0, 1.0);
    // Unlike Sanitised, the lower bound here is 1e-6, so a stored 0 falls back to the default 0.5
    // ns instead of switching the tail off.
    p.Response.TailNs = ReadNumber(value, QStringLiteral("IrfTailNs"), d.Response.TailNs, 1e-6, 1e6);
    p.Response.PositionNs = ReadNumber(value, QStringLiteral("IrfPositionNs"), d.Response.PositionNs, -1e9, 1e9);

    // The rate must be at least 1e-3 Hz and the range (below) at least 1e-6 ns, so 0 falls back to
    // the default.
    p.Counting.RepetitionHz = ReadNumber(value, QStringLiteral("RepetitionHz"), d.Counting.RepetitionHz, 1e-3, 1e12);
    p.Counting.DetectionFraction = ReadNumber(value, QStringLiteral("DetectionFraction"), d.Counting.DetectionFraction,
                                              0.0, MaxDetectionFraction);
    p.Counting.DeadTimeNs = ReadNumber(value, QStringLiteral("DeadTimeNs"), d.Counting.DeadTimeNs, 0.0, 1e12);
    p.Counting.RangeNs = ReadNumber(value, QStringLiteral("RangeNs"), d.Counting.RangeNs, 1e-6, 1e12);
    const double channels = ReadNumber(value, QStringLiteral("Channels"), d.Counting.Channels, 1.0, MaxChannels);
    // A fractional count such as 4096.5 takes the default rather than being rounded; ReadNumber
    // already holds the value within 1..MaxChannels, so the cast cannot overflow.
    p.Counting.Channels = channels == std::floor(channels) ? static_cast<int>(channels) : d.Counting.Channels;
    p.Counting.Saturate16Bit = ReadFlag(value, QStringLiteral("Saturate16Bit"), d.Counting.Saturate16Bit);
    p.Counting.ReverseTime = ReadFlag(value, QStringLiteral("ReverseTime"), d.Counting.ReverseTime);

    // The seed bypasses ReadNumber because a double cannot hold every 64-bit value.
    const QString seedText = value(QStringLiteral("Seed"), QString::number(d.Seed)).trimmed();
    bool ok = false;
    // A "0x" prefix in either case selects base 16 for the rest, otherwise base 10; text that does
    // not parse, such as "12abc", keeps the default seed.
    const std::uint64_t seed = seedText.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)
                                   ? seedText.mid(2).toULongLong(&ok, 16)
                                   : seedText.toULongLong(&ok, 10);
    p.Seed = ok ? seed : d.Seed;
    return p;
}

} // namespace Sim
