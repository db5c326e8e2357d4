#pragma once
// The multiscaler cards of the fast MCS modes: the P7886, P7887 and P7888. Each card comes with
// its maker's library; IP788x is what such a library offers (on the cards' own libraries the
// calls carry the card's suffix: StatusP86, GetP87, SetP88, ErasePxx, StartPxx, HaltPxx,
// LeavePxx, SetVBDataPxx). The modules MP7886E, MP7887 and MP7888 wrap the settings and status
// calls behind typed operations: read a record, change one field, write it back. They keep no
// state: the device number comes from the settings at every call and the records from the card.
//
// Three records travel between the program and a library. Only the fields named here are read
// or written; every other byte goes back to the card as it came from it.
#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <vector>

namespace MP788x {

// The card models, numbered as the fast MCS modes number them (fastMCSmode).
enum class Card : qint32 { None = 0, P7886 = 1, P7887 = 2, P7888 = 3 };
QString CardName(Card card);   // "P7886", "P7887", "P7888", "" for None

// A fixed-size little-endian record.
class Record {
public:
    Record() = default;
    explicit Record(qint32 size) : m_bytes(size, '\0') {}
    qint32 Size() const { return static_cast<qint32>(m_bytes.size()); }
    QByteArray& Bytes() { return m_bytes; }
    const QByteArray& Bytes() const { return m_bytes; }
    qint32 Int32(qint32 offset) const;
    void SetInt32(qint32 offset, qint32 value);
    qint16 Int16(qint32 offset) const;
    void SetInt16(qint32 offset, qint16 value);
    double Float64(qint32 offset) const;
    void SetFloat64(qint32 offset, double value);
    bool operator==(const Record&) const = default;

private:
    QByteArray m_bytes;
};

// General settings (MultiscalerGenSetting): 44 bytes on the P7886, 52 on the others.
struct GenSetting : Record {
    static constexpr qint32 RangeOffset = 0;        // channels
    static constexpr qint32 DwellOffset = 4;        // dwell-time index
    static constexpr qint32 RangeCopyOffset = 12;   // written with the range
    static qint32 SizeFor(Card card) { return card == Card::P7886 ? 44 : 52; }
    explicit GenSetting(qint32 size = 52) : Record(size) {}
    qint32 Range() const { return Int32(RangeOffset); }
    qint32 DwellIndex() const { return Int32(DwellOffset); }
};

// Preset settings (MultiscalerPreSetting): 32 bytes.
struct PreSetting : Record {
    static constexpr qint32 Bytes = 32;
    static constexpr qint32 FlagsOffset = 0;
    static constexpr qint32 SweepsOffset = 8;
    static constexpr qint32 SweepPresetFlag = 4;    // bit 2: the sweep preset is on
    PreSetting() : Record(Bytes) {}
    qint32 Flags() const { return Int32(FlagsOffset); }
    qint32 Sweeps() const { return Int32(SweepsOffset); }
};

// The input stage (DAC settings, the fifth record of the P7886's settings calls): the start
// and stop input types as one code (DACMode) followed by the threshold and level codes.
struct DacSetting : Record {
    static constexpr qint32 Bytes = 16;
    static constexpr qint32 DacModeOffset = 0;      // 16-bit
    DacSetting() : Record(Bytes) {}
    qint16 DacMode() const { return Int16(DacModeOffset); }
};

// Acquisition status (MultiscalerAcqStatus): 96 bytes.
struct AcqStatus : Record {
    static constexpr qint32 Bytes = 96;
    AcqStatus() : Record(Bytes) {}
    qint32 Started() const { return Int32(0); }
    qint32 MaxVal() const { return Int32(4); }
    double RunTime() const { return Float64(8); }
    double TotalSum() const { return Float64(16); }
    double ROISum() const { return Float64(24); }
    double ROIRate() const { return Float64(32); }
    double SeqSum() const { return Float64(40); }
    double Sweeps() const { return Float64(48); }
    double StartEvents() const { return Float64(56); }
    double CycleCount() const { return Float64(64); }
    double SeqCount() const { return Float64(72); }
    double Cal0() const { return Float64(80); }
    double Cal1() const { return Float64(88); }
    // The fields by name as the program logs them, in the order of the record.
    static const std::vector<std::pair<const char*, qint32>>& Fields();
    // One field's value as text (whole numbers for the two integer fields).
    QString FieldText(const char* name) const;
};

} // namespace MP788x

// One card library. Records are passed by pointer: null leaves that record alone. Every call
// returns the library's status: 0 on success. The device is the card number (the P7886's
// library knows only card 0).
class IP788x {
public:
    virtual ~IP788x() = default;
    virtual qint32 Status(qint32 device, MP788x::AcqStatus* status) = 0;
    virtual qint32 GetSettings(qint32 device, MP788x::GenSetting* gen, MP788x::PreSetting* pre, MP788x::DacSetting* dac) = 0;
    virtual qint32 SetSettings(qint32 device, const MP788x::GenSetting* gen, const MP788x::PreSetting* pre,
                               const MP788x::DacSetting* dac) = 0;
    // The card's set-up (SetP87, SetP88): the setting records and the board and last records,
    // all by reference; on success the library has filled the board record's serial number
    // (a Long at offset 8). A library without board records takes the setting records alone.
    virtual qint32 SetCard(qint32 device, QByteArray* board, MP788x::GenSetting* gen, MP788x::PreSetting* pre,
                           MP788x::DacSetting* dac, QByteArray* last) {
        Q_UNUSED(board);
        Q_UNUSED(last);
        return SetSettings(device, gen, pre, dac);
    }
    // Clears the card's histogram.
    virtual qint32 Erase(qint32 device) = 0;
    // Starts sweeping: continueRun 1 keeps the card's data, 0 starts afresh.
    virtual qint32 Start(qint32 device, qint32 continueRun) = 0;
    virtual qint32 Halt(qint32 device) = 0;
    // Hands the program's histogram buffer to the card (SetVBDataPxx): the card counts into it.
    virtual qint32 SetData(qint32 device, std::vector<qint32>* buffer) = 0;
    // Releases the card (and its library).
    virtual qint32 Leave() = 0;
};

namespace MP788x {

// The library of a card: the simulated card unless another is installed.
IP788x& Library(Card card);
// Installs a library for a card (not owned); nullptr restores the simulated card.
void InstallLibrary(Card card, IP788x* library);

// The card number a card's library is called with: 0 on the P7886, Settings P7887CardID or
// P7888CardID on the others.
qint32 DeviceOf(Card card);
// Erases the card's histogram memory (ErasePxx on its card number). The library's status: 0
// when the memory was erased; Card::None has no memory and answers NoCardStatus.
qint32 EraseCard(Card card);
constexpr qint32 NoCardStatus = -1;
// Gives the card up (LeavePxx), after a failed erase.
void LeaveCard(Card card);

// Converts a voltage to a card's 12-bit DAC code (rounded down).
qint16 FloorToDac(double value);

} // namespace MP788x

// The three card modules: the same record access on each, the typed properties and the voltage
// conversions of its input stage. A settings write that the library refuses shows a warning
// box and goes on.
#define KV_MP788X_MODULE(NS)                                                                      \
    namespace NS {                                                                                \
    qint32 Device();                                                                              \
    MP788x::GenSetting GetGenSetting();                                                           \
    MP788x::PreSetting GetPreSetting();                                                           \
    void SetGenSetting(const MP788x::GenSetting& gen);                                            \
    void SetPreSetting(const MP788x::PreSetting& pre);                                            \
    MP788x::AcqStatus GetStatus();                                                                \
    }

KV_MP788X_MODULE(MP7886E)
KV_MP788X_MODULE(MP7887)
KV_MP788X_MODULE(MP7888)
#undef KV_MP788X_MODULE

namespace MP7886E {
qint32 DwellIndex();
void SetDwellIndex(qint32 value);
qint32 Range();
void SetRange(qint32 value);
qint32 Sweeps();
void SetSweeps(qint32 value);
// The input stage (DAC settings record) of card 0.
MP788x::DacSetting GetDacSetting();
void SetDacSetting(const MP788x::DacSetting& dac);
qint16 LevelToDAC(double volts);       // -1.5 V .. +1.5 V
qint16 ThresholdToDAC(double volts);   // -1 V .. +1 V
} // namespace MP7886E

namespace MP7887 {
qint32 p87DwellIndex();
void Setp87DwellIndex(qint32 value);
qint32 p87Range();
void Setp87Range(qint32 value);
qint32 p87Sweeps();
void Setp87Sweeps(qint32 value);
bool SweepPresetEnabled();
void SetSweepPresetEnabled(bool on);
qint16 LevelToDAC(double volts);       // +10.03 V down to -10.03 V (falling code)
qint16 ThresholdToDAC(double volts);   // -2 V .. +2 V
} // namespace MP7887

namespace MP7888 {
qint32 p88DwellIndex();
void Setp88DwellIndex(qint32 value);
qint32 p88Range();
void Setp88Range(qint32 value);
qint32 p88Sweeps();
void Setp88Sweeps(qint32 value);
bool SweepPresetEnabled();
void SetSweepPresetEnabled(bool on);
qint16 ThresholdToDAC(double volts);   // -2.5 V .. +2.5 V
} // namespace MP7888
