#pragma once
// The MCA-3 card's library as the program sees it: the six fixed records that travel whole
// between the program and the library, and the library's routines. Every field is a 32-bit
// little-endian signed integer or a 64-bit IEEE double at a fixed byte offset; the layout is
// checked when this header compiles, so a record that drifts fails the build, not the card.
//
// The library keeps a host array of 32-bit counts bound to the card's histogram (the bound
// buffer, SetVBDataMca3) and refreshes it from the card inside StatusMca3. Each routine returns
// 0 on success and the library's error code otherwise (LeaveMca3 has no result; GetMca3 gives
// the card's current range).
//
// Libraries are made by Mca3LibFactory, so that a test (or another build) gives its own; on
// this platform the default is the simulated card (SimMca3Lib).
#include <QtGlobal>
#include <bit>
#include <cstddef>
#include <functional>
#include <memory>

static_assert(std::endian::native == std::endian::little, "the MCA-3 records are little-endian");

namespace Mca3 {

#pragma pack(push, 1)

// Fields named FixedNN hold values the program writes (or leaves 0) without using them.
struct CardRecord {
    qint32 Fixed0 = 0;
    qint32 Fixed4 = 0;
    qint32 Fixed8 = 0;
    qint32 SerialNumber = 0;
    qint32 Fixed16 = 0;
    qint32 TypeCode = 0;
};

struct SettingsRecord {
    qint32 Range = 0;
    qint32 CardMode = 0;   // 4 histogram, 1 MCS
    qint32 Fixed8 = 0;
    qint32 Range2 = 0;
    qint32 Fixed16 = 0;
    qint32 Fixed20 = 0;
    qint32 Fixed24 = 0;
    qint32 Fixed28 = 0;
    qint32 Fixed32 = 0;
    qint32 Dwell = 0;      // MCS dwell in 25 ns steps, minus 1
    qint32 Fixed40 = 0;
    qint32 Fixed44 = 0;
    qint32 Active = 0;     // the status is read only while this is not 0
};

struct PresetsRecord {
    qint32 EnableBits = 0;   // bit 0 run-time preset, bit 2 sweeps preset
    qint32 Fixed4 = 0;
    qint32 Fixed8 = 0;
    qint32 Fixed12 = 0;
    double Fixed16 = 0.0;
    double RunTimePreset = 0.0;   // seconds
    double Fixed32 = 0.0;
    double SweepsPreset = 0.0;
    qint32 Fixed48 = 0;
    qint32 Fixed52 = 0;
};

struct DacRecord {
    qint32 StartThreshold = 0;
    qint32 StopThreshold = 0;
    qint32 Fixed8 = 0;
    qint32 Fixed12 = 0;
    qint32 Fixed16 = 0;
    qint32 Fixed20 = 0;
    qint32 Fixed24 = 0;
    qint32 Fixed28 = 0;
    qint32 Fixed32[5] = {};
    qint32 InputType = 0;   // 15, +32 start input TTL, +64 stop input TTL
};

struct AdcRecord {
    qint32 UpperCode = 0;   // discriminators on the 0 to 10 V scale
    qint32 LowerCode = 0;
    qint32 Fixed8 = 0;
    qint32 Fixed12 = 0;
    qint32 Fixed16 = 0;
    qint32 Fixed20 = 0;
    qint32 Fixed24 = 0;
    qint32 Fixed28 = 0;
};

struct StatusRecord {
    qint32 Started = 0;       // 1 while the card acquires
    qint32 Fixed4 = 0;
    double RealTime = 0.0;    // seconds
    double Fixed16 = 0.0;
    double Fixed24 = 0.0;
    double Fixed32 = 0.0;
    double Fixed40 = 0.0;
    double LiveTime = 0.0;    // seconds; in MCS mode the sweeps done
    double DeadTime = 0.0;    // percent
};

#pragma pack(pop)

static_assert(sizeof(CardRecord) == 24);
static_assert(offsetof(CardRecord, SerialNumber) == 12 && offsetof(CardRecord, TypeCode) == 20);
static_assert(sizeof(SettingsRecord) == 52);
static_assert(offsetof(SettingsRecord, CardMode) == 4 && offsetof(SettingsRecord, Range2) == 12);
static_assert(offsetof(SettingsRecord, Dwell) == 36 && offsetof(SettingsRecord, Fixed44) == 44);
static_assert(offsetof(SettingsRecord, Active) == 48);
static_assert(sizeof(PresetsRecord) == 56);
static_assert(offsetof(PresetsRecord, Fixed12) == 12 && offsetof(PresetsRecord, Fixed16) == 16);
static_assert(offsetof(PresetsRecord, RunTimePreset) == 24 && offsetof(PresetsRecord, SweepsPreset) == 40);
static_assert(offsetof(PresetsRecord, Fixed48) == 48);
static_assert(sizeof(DacRecord) == 56);
static_assert(offsetof(DacRecord, Fixed12) == 12 && offsetof(DacRecord, Fixed28) == 28);
static_assert(offsetof(DacRecord, Fixed32) == 32 && offsetof(DacRecord, InputType) == 52);
static_assert(sizeof(AdcRecord) == 32);
static_assert(offsetof(AdcRecord, LowerCode) == 4 && offsetof(AdcRecord, Fixed28) == 28);
static_assert(sizeof(StatusRecord) == 64);
static_assert(offsetof(StatusRecord, RealTime) == 8 && offsetof(StatusRecord, LiveTime) == 48);
static_assert(offsetof(StatusRecord, DeadTime) == 56);

// Preset enable bits.
constexpr qint32 RunTimePresetBit = 0;
constexpr qint32 SweepsPresetBit = 2;
// Card-mode field values.
constexpr qint32 HistogramMode = 4;
constexpr qint32 McsMode = 1;
// The type code of the MCA3-FADC, the model that counts in MCS mode.
constexpr qint32 FadcTypeCode = 32;

// The 12-bit codes of the DAC scales (whole numbers, halves to even).
qint32 CodePlusMinus2V5(double volts);
qint32 CodePlusMinus10V(double volts);
qint32 Code0To10V(double volts);     // at most 4095
qint32 Code0To2V5(double volts);     // at most 4095
double VoltsPlusMinus2V5(qint32 code);
double VoltsPlusMinus10V(qint32 code);
double Volts0To10V(qint32 code);
double Volts0To2V5(qint32 code);

} // namespace Mca3

class IMca3Lib {
public:
    virtual ~IMca3Lib() = default;

    // Fills the status record and refreshes the bound buffer from the card.
    virtual qint32 StatusMca3(qint32 card, Mca3::StatusRecord* status) = 0;
    // Fills the records passed (nullptr: not wanted); the result is the card's current range.
    virtual qint32 GetMca3(qint32 card, Mca3::CardRecord* cardRecord, Mca3::SettingsRecord* settings,
                           Mca3::PresetsRecord* presets, Mca3::DacRecord* dac, Mca3::AdcRecord* adc) = 0;
    // Configures the card from the records passed; the card record then holds the card's
    // serial number and type code.
    virtual qint32 SetMca3(qint32 card, Mca3::CardRecord* cardRecord, Mca3::SettingsRecord* settings,
                           Mca3::PresetsRecord* presets, Mca3::DacRecord* dac, Mca3::AdcRecord* adc) = 0;
    // Binds the host arrays to the card: `bound` (settings->Range counts, channel 1 first)
    // receives the histogram; `second` is the library's own.
    virtual qint32 SetVBDataMca3(qint32 card, qint32 zero, Mca3::SettingsRecord* settings, qint32* bound, qint32* second) = 0;
    // The card counts on from the histogram it holds.
    virtual qint32 StartMca3(qint32 card, qint32 zero) = 0;
    virtual qint32 HaltMca3(qint32 card) = 0;
    virtual qint32 EraseMca3(qint32 card) = 0;
    // Copies the bound buffer into the card's histogram.
    virtual qint32 WriteMca3(qint32 card) = 0;
    // Sets the card's time counters: real time in ms, live time in ms (in MCS mode the sweeps).
    virtual qint32 NewtimeMca3(qint32 card, double realMs, double liveMsOrSweeps) = 0;
    virtual void LeaveMca3() = 0;
};

namespace Mca3LibFactory {
using Factory = std::function<std::unique_ptr<IMca3Lib>()>;
// Installs the factory (an empty one restores the default, the simulated card).
void Install(Factory factory);
std::unique_ptr<IMca3Lib> Create();
}
