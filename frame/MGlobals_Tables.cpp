// Instrument tables of the global module: device names, time ranges, time calibration.
#include "MGlobalsTables.h"
#include "IFrameHost.h"
#include "AppError.h"
#include "MDebug.h"
#include "MGlobalsSettings.h"
#include "VersionInfo.h"
#include "Vb.h"

#include <cmath>

namespace MGlobals {

VbArray<TimeRangeEntry> TimeRangeTable(0, 26);
VbArray<float> BaseTCalTable(1, 15);
VbArray<float> TCalTable(1, 15);
qint16 TACRangeIndex = 0;
float BiasedAmpDivider = 0.0f;
float TDCBaseTCal = 0.0f;

namespace {

IFrameHost* g_host = nullptr;

struct DeviceNames {
    const char* Long;
    const char* Short;
};

constexpr DeviceNames kDeviceNames[] = {
    {"Excitation Monochromator", "Ex Mono"},
    {"Emission Monochromator 1", "Em Mono 1"},
    {"Emission Monochromator 2", "Em Mono 2"},
    {"Excitation Polariser", "Ex Mopol"},
    {"Emission Polariser 1", "Em Mopol 1"},
    {"Emission Polariser 2", "Em Mopol 2"},
    {"Motorised Sample Turret", "Turret"},
};

struct FixedRange {
    const char* Name;
    double Range;
    float NsPerChannel;
};

// The hub TDC card's ranges; their ns per channel follow the card's calibration.
constexpr FixedRange kTDCRanges[] = {
    {"100ns", 100.0, 0}, {"200ns", 200.0, 0}, {"400ns", 400.0, 0}, {"800ns", 800.0, 0},
    {"1.6us", 1600.0, 0}, {"3.2us", 3200.0, 0}, {"6.5us", 6500.0, 0}, {"13us", 13000.0, 0},
    {"26us", 26000.0, 0}, {"50us", 50000.0, 0}, {"100us", 100000.0, 0},
};

// The long (phosphorescence, MCS) ranges. The names are nominal: the true span is 4096 x the
// ns per channel.
constexpr FixedRange kLongRanges[] = {
    {"340us", 340000.0, 83.3335f},
    {"680us", 680000.0, 166.667f},
    {"1.4ms", 1400000.0, 333.334f},
    {"2.7ms", 2700000.0, 666.668f},
    {"5.5ms", 5500000.0, 1333.336f},
    {"11ms", 11000000.0, 2666.672f},
    {"22ms", 22000000.0, 5333.344f},
    {"44ms", 44000000.0, 10666.688f},
    {"88ms", 88000000.0, 21333.377f},
    {"175ms", 175000000.0, 42666.754f},
    {"350ms", 350000000.0, 85333.51f},
    {"700ms", 700000000.0, 170667.02f},
    {"1.4s", 1400000000.0, 341334.03f},
    {"2.8s", 2800000000.0, 682668.06f},
    {"5.6s", 5600000000.0, 1365336.1f},
    {"11s", 11000000000.0, 2730672.3f},
};

// Whole number nearest to v, ties to even, as text (v may exceed any integer type).
QString WholeText(double v)
{
    return QString::number(v, 'f', 0);
}

// Minutes and seconds of a number of seconds: "2m:3s".
QString MinutesSeconds(double seconds)
{
    const double whole = std::nearbyint(seconds);
    const double minutes = std::floor(whole / 60.0);
    const double rest = whole - 60.0 * minutes;
    return WholeText(minutes) + QStringLiteral("m:") + WholeText(rest) + QStringLiteral("s");
}

} // namespace

void SetFrameHost(IFrameHost* host) { g_host = host; }
IFrameHost* FrameHost() { return g_host; }

QString DeviceName(qint32 deviceFunction, bool longForm)
{
    if (deviceFunction < EDeviceFunction::ExMono || deviceFunction > EDeviceFunction::SampleTurret)
        return QString();
    const DeviceNames& names = kDeviceNames[deviceFunction - 1];
    return QString::fromLatin1(longForm ? names.Long : names.Short);
}

bool IsMono(qint32 deviceFunction)
{
    return deviceFunction >= EDeviceFunction::ExMono && deviceFunction <= EDeviceFunction::EmMono2;
}

bool IsPolariser(qint32 deviceFunction)
{
    return deviceFunction >= EDeviceFunction::ExPolariser && deviceFunction <= EDeviceFunction::EmPolariser2;
}

void BuildTimeRangeTable()
{
    TimeRangeTable.ReDim(0, 26);
    qint32 index = 0;
    float factor = 1.0f;
    for (const FixedRange& r : kTDCRanges) {
        TimeRangeEntry& e = TimeRangeTable(index);
        e.Code = static_cast<qint16>(index);
        e.Name = QString::fromLatin1(r.Name);
        e.Range = r.Range;
        e.NsPerChannel = TDCBaseTCal * factor;
        factor *= 2.0f;
        ++index;
    }
    qint16 code = 0;
    for (const FixedRange& r : kLongRanges) {
        TimeRangeEntry& e = TimeRangeTable(index);
        e.Code = code++;
        e.Name = QString::fromLatin1(r.Name);
        e.Range = r.Range;
        e.NsPerChannel = r.NsPerChannel;
        ++index;
    }
}

namespace {
// The ranges are known from the start (their widths follow the calibration when it is read):
// a range looked up before any calibration finds its entry, not an empty table.
const bool kTimeRangesBuilt = (BuildTimeRangeTable(), true);

// Channels of the card per channel of the base table (8192 channels); 1 without a card size.
qint32 AdcFactor(const IFrameHost* host, bool logInvalid)
{
    if (!host)
        return 1;
    const qint32 adcSize = host->CardADCSize();
    if (adcSize > 0)
        return static_cast<qint32>(std::nearbyint(8192.0 / adcSize));
    if (logInvalid)
        MDebug::LogMessage(QStringLiteral("MGlobals.UpdateTCal: invalid ADC size: ") + Vb::CStr(adcSize), MDebug::Warning);
    return 1;
}

// The time expander is in the signal path and narrows every channel by its divider.
bool ExpanderOn(const IFrameHost* host)
{
    return host && host->HubPresent() && host->BiasedAmpPresent() && host->BiasedAmpOn();
}
} // namespace

float BaseTCalFor(float nsPerChannel)
{
    const IFrameHost* host = g_host;
    float base = nsPerChannel;
    if (ExpanderOn(host) && BiasedAmpDivider > 0.0f)
        base = base * BiasedAmpDivider;
    return base / static_cast<float>(AdcFactor(host, false));
}

void UpdateTCal()
{
    IFrameHost* host = g_host;

    // Base values are for 8192 channels; a card with fewer channels has wider ones.
    const qint32 factor = AdcFactor(host, true);
    if (!TCalTable.IsDimensioned() || TCalTable.LBound() != 1 || TCalTable.UBound() != 15)
        TCalTable.ReDim(1, 15);
    for (qint32 i = 1; i <= 15; ++i) {
        const float base = (BaseTCalTable.IsDimensioned() && i >= BaseTCalTable.LBound() && i <= BaseTCalTable.UBound())
                               ? BaseTCalTable(i) : 0.0f;
        TCalTable(i) = base * static_cast<float>(factor);
    }

    if (!host)
        return;

    // Without a hub there is no calibration file: the time per channel is the one the user
    // entered (Settings\ManualTCal), which a recomputation from the empty base table must
    // not wipe out at every new measurement.
    if (!host->HubPresent()) {
        const QString manual = GetSetting(VersionInfo::Title(), QStringLiteral("Settings"), QStringLiteral("ManualTCal"), QString());
        if (!manual.isEmpty()) {
            try {
                TCalTable(1) = Vb::CSng(manual);
            } catch (const AppError&) {
                MDebug::LogMessage(QStringLiteral("MGlobals.UpdateTCal: ManualTCal is not a number: ") + manual,
                                   MDebug::Warning);
            }
        }
    }

    if (ExpanderOn(host)) {
        if (BiasedAmpDivider <= 0.0f) {
            MDebug::LogMessage(QStringLiteral("MGlobals.UpdateTCal: rBiasedAmpDivider <= 0!"), MDebug::Warning);
        } else {
            for (qint32 i = 1; i <= 15; ++i)
                TCalTable(i) = TCalTable(i) / BiasedAmpDivider;
        }
    }

    if (TACRangeIndex <= 0)
        return;
    if (TACRangeIndex > 15) {
        MDebug::LogMessage(QStringLiteral("MGlobals.UpdateTCal: TACRangeIndex out of range: ") + Vb::CStr(TACRangeIndex),
                           MDebug::Warning);
        return;
    }

    // The hub's TDC card shows its own calibration (AFMain.UpdateTCalValue).
    if (host->CardType() != 4) {
        host->SetStatusPanelText(QStringLiteral("TCAL"),
                                 QStringLiteral("TCal: ") + Vb::CStr(TCalTable(TACRangeIndex)) + QStringLiteral("ns/ch"));
    }
    host->RefreshStatusBar();
}

QString FormatTime(float timeNs, qint16 optionalDecimals)
{
    const QString pattern = QStringLiteral("0.0") + QString(qMax<qint16>(optionalDecimals, 0), QLatin1Char('#'));
    const float t = timeNs;
    const double td = static_cast<double>(t);

    if (t == 0.0f)
        return QStringLiteral("n/a");
    if (t >= 1e-5f && t < 1e-3f)
        return Vb::Format(td * 1e6, pattern) + QStringLiteral("fs");
    if (t >= 1e-3f && t < 1.0f)
        return Vb::Format(td * 1e3, pattern) + QStringLiteral("ps");
    if (t >= 1.0f && t < 1000.0f)
        return Vb::Format(td, pattern) + QStringLiteral("ns");
    if (t >= 1000.0f && t < 1e6f)
        return Vb::Format(td / 1e3, pattern) + QStringLiteral("us");
    if (t >= 1e6f && t < 1e9f)
        return Vb::Format(td / 1e6, pattern) + QStringLiteral("ms");

    const float s = t / 1e9f;
    if (s >= 1.0f && s < 60.0f)
        return Vb::Format(static_cast<double>(s), pattern) + QStringLiteral("s");
    if (s >= 60.0f && s < 3600.0f)
        return MinutesSeconds(static_cast<double>(s));
    if (s >= 3600.0f) {
        const double sd = static_cast<double>(s);
        const double hours = std::floor(std::nearbyint(sd) / 3600.0);
        return WholeText(hours) + QStringLiteral("h:") + MinutesSeconds(sd - 3600.0 * hours);
    }
    return QString(); // negative, below 1e-5 ns, or not a number
}

bool IsPromptItem(qint32 handle)
{
    if (!g_host || handle == 0)
        return false;
    return g_host->TreeItemType(handle) == 2;
}

qint32 GetPairedItem(qint32& handle)
{
    if (!g_host)
        return 0;
    if (handle == -1)
        handle = g_host->CurrentItem();
    if (handle == 0)
        return 0;
    const qint32 next = g_host->NextSibling(handle);
    if (next != 0)
        return next;
    return g_host->PreviousSibling(handle);
}

} // namespace MGlobals
