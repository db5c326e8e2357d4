#pragma once
// Instrument knowledge shared across the program: measurement-mode numbers, motorised device
// names, the time-range table of the hub's TDC card and the long ranges, the time calibration
// of the hub's TAC ranges, and the display form of a time. Nothing here talks to hardware;
// what it needs from the card, hub, status bar and tree comes through IFrameHost.
#include "VbArray.h"
#include <QString>
#include <QtGlobal>

namespace MGlobals {

// Measurement modes. The enumerators are reached as EMode::TCSPC and convert to the 16-bit
// mode number without a cast; they do not spill into namespace MGlobals.
namespace EModeValues {
enum EMode : qint16 {
    Unknown = 0,
    TCSPC = 1,
    Anisotropy = 2,
    SteadyState = 3,
    TRES = 4,
    TurretScan = 5,
    MCS = 6,
    SequentialTCSPC = 7,
    MRVScan = 8,
    GSS = 9,
    FastMCS = 10,
    TempScan = 11,
    MCA3MCS = 12,
    MicroTCSPCSingle = 13,
    MicroTCSPCScan = 14,
    MicroMCSSingle = 15,
    MicroMCSScan = 16,
    FastMCSSingle = 17,
    FastMCSMapping = 18,
    FRAPSingle = 19,
};
}
using EModeValues::EMode;

// Motorised optical devices by function (32-bit, passed by reference to the device registry).
// 8 and 9 can be registered by the hub or motor box but have no meaning of their own.
namespace EDeviceFunctionValues {
enum EDeviceFunction : qint32 {
    ExMono = 1,
    EmMono1 = 2,
    EmMono2 = 3,
    ExPolariser = 4,
    EmPolariser1 = 5,
    EmPolariser2 = 6,
    SampleTurret = 7,
};
}
using EDeviceFunctionValues::EDeviceFunction;

struct TimeRangeEntry {
    qint16 Code = 0;
    QString Name;
    // Full range in nanoseconds. Every value is a whole number up to 1.1e10, which a double
    // holds exactly, so the consumers' exact comparison against the hub's range is sound.
    double Range = 0.0;
    // Nanoseconds per channel for a 4096-channel histogram (scale by 4096 / ADC size).
    float NsPerChannel = 0.0f;
};

// Indices 0 to 26, filled by BuildTimeRangeTable.
extern VbArray<TimeRangeEntry> TimeRangeTable;
// ns per channel of each hub TAC range at 8192 channels, from the TAC calibration file (1..15).
extern VbArray<float> BaseTCalTable;
// The time calibration in use (1..15), recomputed by UpdateTCal.
extern VbArray<float> TCalTable;
// Index of the present TAC range into TCalTable; 0 or less: no range chosen yet.
extern qint16 TACRangeIndex;
// Division factor of the hub's biased amplifier (time expander).
extern float BiasedAmpDivider;
// ns per channel of the hub TDC card's shortest range.
extern float TDCBaseTCal;

// Long form "Excitation Monochromator", short form "Ex Mono"; empty for other functions.
QString DeviceName(qint32 deviceFunction, bool longForm);
bool IsMono(qint32 deviceFunction);
bool IsPolariser(qint32 deviceFunction);
inline qint32 AsDeviceId(qint16 n) { return static_cast<qint32>(n); }

void BuildTimeRangeTable();
// Recomputes TCalTable from BaseTCalTable for the card's ADC size and the time expander, then
// shows the present value in the status bar (unless the card is the hub's TDC card).
void UpdateTCal();
// The base value (ns per channel at 8192 channels, expander off) that UpdateTCal turns into
// nsPerChannel for the present card and time expander: what a calibration measured now stores.
float BaseTCalFor(float nsPerChannel);
// A time in ns as text with its unit ("500.0ps", "1.235us", "1m:30s", "1h:2m:3s"); the number
// has one decimal and up to optionalDecimals more. 0 gives "n/a"; negative times "".
QString FormatTime(float timeNs, qint16 optionalDecimals);

// True when the tree node's item is a prompt (ItemType 2).
bool IsPromptItem(qint32 handle);
// The other item of a prompt/decay pair: the next sibling, else the previous one, else 0.
// A handle of -1 stands for the current item and is replaced by it.
qint32 GetPairedItem(qint32& handle);
inline qint32 GetPairedItem(qint32&& handle) { qint32 h = handle; return GetPairedItem(h); }

} // namespace MGlobals
