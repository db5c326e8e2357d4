/*
 * Implements the record types and the per-card library access that MP788x declares. Record
 * accessors read and write little-endian fields at byte offsets; they return 0, or do nothing,
 * when a field would run past the end of the record. Library() hands out an installed library for
 * a card, or else a simulated card created on first use. A Module ties a card to a function that
 * yields its device number and to two warning texts. Its methods fetch a record from the library,
 * change one field and write the record back, and a macro turns each Module into its namespace's
 * record functions. The conversion functions map input-stage voltages onto DAC codes, rounding
 * down.
 */
#include "MP788x.h"
#include "MDebug.h"
#include "MGlobalsSettings.h"
#include "Prompt.h"
#include "SimP788x.h"
#include <QtEndian>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>

namespace MP788x {

QString CardName(Card card) {
    switch (card) {
    case Card::P7886: return QStringLiteral("P7886");
    case Card::P7887: return QStringLiteral("P7887");
    case Card::P7888: return QStringLiteral("P7888");
    // None falls through to the empty string, as does any value outside the enum.
    case Card::None: break;
    }
    return QString();
}

qint32 Record::Int32(qint32 offset) const {
    // The field's last byte must lie inside the record. On a 44-byte GenSetting, offset 40 reads,
    // but offset 41 gives 0 because 41 + 4 > 44.
    if (offset < 0 || offset + 4 > Size()) return 0;
    return qFromLittleEndian<qint32>(m_bytes.constData() + offset);
}

void Record::SetInt32(qint32 offset, qint32 value) {
    if (offset < 0 || offset + 4 > Size()) return;
    qToLittleEndian<qint32>(value, m_bytes.data() + offset);
}

qint16 Record::Int16(qint32 offset) const {
    if (offset < 0 || offset + 2 > Size()) return 0;
    return qFromLittleEndian<qint16>(m_bytes.constData() + offset);
}

void Record::SetInt16(qint32 offset, qint16 value) {
    if (offset < 0 || offset + 2 > Size()) return;
    qToLittleEndian<qint16>(value, m_bytes.data() + offset);
}

double Record::Float64(qint32 offset) const {
    if (offset < 0 || offset + 8 > Size()) return 0.0;
    // The 8 bytes are read as a little-endian integer and then copied bit for bit into a double.
    // memcpy does this without breaking aliasing rules.
    const quint64 bits = qFromLittleEndian<quint64>(m_bytes.constData() + offset);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

void Record::SetFloat64(qint32 offset, double value) {
    if (offset < 0 || offset + 8 > Size()) return;
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    // The reverse of Float64: the double's bits are copied into an integer, then stored
    // little-endian.
    qToLittleEndian<quint64>(bits, m_bytes.data() + offset);
}

const std::vector<std::pair<const char*, qint32>>& AcqStatus::Fields() {
    // Name and byte offset pairs in record order. Offsets 0 and 4 are 32-bit integers, and from
    // offset 8 each field is an 8-byte double.
    static const std::vector<std::pair<const char*, qint32>> fields{
        {"Started", 0},     {"MaxVal", 4},       {"RunTime", 8},     {"TotalSum", 16}, {"ROISum", 24},
        {"ROIRate", 32},    {"SeqSum", 40},      {"Sweeps", 48},     {"StartEvents", 56},
        {"CycleCount", 64}, {"SeqCount", 72},    {"Cal0", 80},       {"Cal1", 88},
    };
    return fields;
}

QString AcqStatus::FieldText(const char* name) const {
    for (const auto& [n, offset] : Fields()) {
        if (std::strcmp(n, name) != 0) continue;
        // An offset below 8 marks the two integer fields, Started and MaxVal. The doubles print
        // with up to 15 significant digits, so a RunTime of 12.5 gives "12.5".
        if (offset < 8) return QString::number(Int32(offset));
        return QString::number(Float64(offset), 'g', 15);
    }
    // An unknown name gives the empty string.
    return QString();
}

namespace {

// One slot per Card value 0..3, indexed by the enum's number. A null slot falls back to the
// simulated card.
std::array<IP788x*, 4> g_installed{};

SimP788x& Simulated(Card card) {
    // Simulated cards are created on first request and kept for the program's life, so their state
    // lasts between calls.
    static std::array<std::unique_ptr<SimP788x>, 4> cards;
    auto& slot = cards[static_cast<size_t>(card)];
    if (!slot) slot = std::make_unique<SimP788x>(card);
    return *slot;
}

} // namespace

IP788x& Library(Card card) {
    const auto i = static_cast<size_t>(card);
    // An installed library takes precedence when its slot is non-null.
    if (i < g_installed.size() && g_installed[i]) return *g_installed[i];
    return Simulated(card);
}

void InstallLibrary(Card card, IP788x* library) {
    const auto i = static_cast<size_t>(card);
    // Card values outside the four slots are ignored.
    if (i < g_installed.size()) g_installed[i] = library;
}

// Rounds toward minus infinity, then narrows to 16 bits: 1023.9 gives 1023, and -0.5 gives -1.
qint16 FloorToDac(double value) {
    return static_cast<qint16>(std::floor(value));
}

} // namespace MP788x

namespace {

using namespace MP788x;

qint32 CardID(const char* key) {
    // Reads an integer from the stored settings. A missing key gives the default 0, and so does a
    // value that toInt cannot parse.
    return MGlobals::GetSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings"), QString::fromLatin1(key), 0).toInt();
}

void RefusedBox(const char* text) {
    // An exclamation box with the given text and an empty title.
    Ui::Prompt::Current().MsgBox(QString::fromLatin1(text), Ui::Exclamation, QString());
}

// The record access every module shares, for one card and the device it addresses.
struct Module {
    Card card;
    // A function rather than a number, so the card number is read from the settings on each call
    // and never cached.
    qint32 (*device)();
    // The texts shown when the library refuses a general or preset settings write.
    const char* genRefused;
    const char* preRefused;

    GenSetting Gen() const {
        // The record is sized for the card (44 bytes on the P7886, 52 on the others) before the
        // library fills it.
        GenSetting gen(GenSetting::SizeFor(card));
        // The status is not checked. The caller gets whatever the record holds after the call,
        // which is all zeros as constructed if the library wrote nothing.
        Library(card).GetSettings(device(), &gen, nullptr, nullptr);
        return gen;
    }
    PreSetting Pre() const {
        PreSetting pre;
        Library(card).GetSettings(device(), nullptr, &pre, nullptr);
        return pre;
    }
    void SetGen(const GenSetting& gen) const {
        // A refused write shows the warning box and goes on. The caller is not told, and the write
        // is not retried.
        if (Library(card).SetSettings(device(), &gen, nullptr, nullptr) != 0) RefusedBox(genRefused);
    }
    void SetPre(const PreSetting& pre) const {
        if (Library(card).SetSettings(device(), nullptr, &pre, nullptr) != 0) RefusedBox(preRefused);
    }
    AcqStatus Status() const {
        AcqStatus status;
        Library(card).Status(device(), &status);
        return status;
    }
    // Typed properties: read-modify-write of one field, logged at level 2.
    qint32 GetGen(qint32 offset, const QString& log) const {
        MDebug::Log(log);
        // Each read fetches a fresh record from the card, so a value is never cached.
        return Gen().Int32(offset);
    }
    void SetRange(qint32 value, const QString& log) const {
        MDebug::Log(log + QString::number(value));
        GenSetting gen = Gen();
        // The range is written at offset 0 and at offset 12, so the two copies stay equal.
        gen.SetInt32(GenSetting::RangeOffset, value);
        gen.SetInt32(GenSetting::RangeCopyOffset, value);
        SetGen(gen);
    }
    void SetDwell(qint32 value, const QString& log) const {
        MDebug::Log(log + QString::number(value));
        // Read-modify-write: only the dwell index changes, and every other byte goes back as the
        // card gave it.
        GenSetting gen = Gen();
        gen.SetInt32(GenSetting::DwellOffset, value);
        SetGen(gen);
    }
    qint32 GetSweeps(const QString& log) const {
        MDebug::Log(log);
        return Pre().Sweeps();
    }
    void SetSweeps(qint32 value, const QString& log) const {
        MDebug::Log(log + QString::number(value));
        PreSetting pre = Pre();
        pre.SetInt32(PreSetting::SweepsOffset, value);
        SetPre(pre);
    }
    // Tests bit 2, which has the value 4.
    bool SweepPreset() const { return (Pre().Flags() & PreSetting::SweepPresetFlag) != 0; }
    void SetSweepPreset(bool on) const {
        PreSetting pre = Pre();
        // The whole flags word is replaced: on writes 4 and off writes 0. For example, flags of 5
        // become 4 when turned on.
        pre.SetInt32(PreSetting::FlagsOffset, on ? PreSetting::SweepPresetFlag : 0);
        SetPre(pre);
    }
};

// The P7886 is always addressed as card 0. The other two take their card numbers from the settings
// keys below.
qint32 DeviceZero() { return 0; }
qint32 Device87() { return CardID("P7887CardID"); }
qint32 Device88() { return CardID("P7888CardID"); }

const Module k86{Card::P7886, &DeviceZero, "P7886GenSetting gets non-zero return value from SetP86",
                 "P7886PreSetting gets non-zero return value from SetP86"};
const Module k87{Card::P7887, &Device87, "P7887GenSetting gets non-zero return value from SetP87",
                 "P7887PreSetting gets non-zero return value from SetP87"};
const Module k88{Card::P7888, &Device88, "P7888GenSetting gets non-zero return value from SetP88",
                 "P7888PreSetting gets non-zero return value from SetP88"};

} // namespace

namespace MP788x {

qint32 DeviceOf(Card card) {
    switch (card) {
    case Card::P7887: return k87.device();
    case Card::P7888: return k88.device();
    default: return 0;
    }
}

qint32 EraseCard(Card card) {
    // Any card other than the three models answers NoCardStatus without calling a library.
    if (card != Card::P7886 && card != Card::P7887 && card != Card::P7888) return NoCardStatus;
    return Library(card).Erase(DeviceOf(card));
}

void LeaveCard(Card card) {
    // Card::None, or any other value, leaves no library to release.
    if (card == Card::P7886 || card == Card::P7887 || card == Card::P7888) Library(card).Leave();
}

} // namespace MP788x

// Defines, in namespace NS, the six record functions declared for each module, each forwarding to
// module M.
#define KV_MP788X_RECORDS(NS, M)                                                                  \
    namespace NS {                                                                                \
    qint32 Device() { return M.device(); }                                                        \
    MP788x::GenSetting GetGenSetting() { return M.Gen(); }                                        \
    MP788x::PreSetting GetPreSetting() { return M.Pre(); }                                        \
    void SetGenSetting(const MP788x::GenSetting& gen) { M.SetGen(gen); }                          \
    void SetPreSetting(const MP788x::PreSetting& pre) { M.SetPre(pre); }                          \
    MP788x::AcqStatus GetStatus() { return M.Status(); }                                          \
    }

// The P7887's status follows its card number like every other P7887 call, so a second card
// never reports the first one's state.
KV_MP788X_RECORDS(MP7886E, k86)
KV_MP788X_RECORDS(MP7887, k87)
KV_MP788X_RECORDS(MP7888, k88)
#undef KV_MP788X_RECORDS

namespace MP7886E {
qint32 DwellIndex() { return k86.GetGen(GenSetting::DwellOffset, QStringLiteral("MP7886E.DwellIndex: getting DwellIndex")); }
void SetDwellIndex(qint32 v) { k86.SetDwell(v, QStringLiteral("MP7886E.DwellIndex: setting DwellIndex to ")); }
qint32 Range() { return k86.GetGen(GenSetting::RangeOffset, QStringLiteral("MP7886E.Range: getting Range")); }
void SetRange(qint32 v) { k86.SetRange(v, QStringLiteral("MP7886E.Range: setting Range to ")); }
qint32 Sweeps() { return k86.GetSweeps(QStringLiteral("MP7886E.Sweeps: getting Sweeps")); }
void SetSweeps(qint32 v) { k86.SetSweeps(v, QStringLiteral("MP7886E.Sweeps: setting Sweeps to ")); }
MP788x::DacSetting GetDacSetting() {
    DacSetting dac;
    // The DAC record always comes from card 0, and the status is not checked.
    Library(Card::P7886).GetSettings(0, nullptr, nullptr, &dac);
    return dac;
}
void SetDacSetting(const MP788x::DacSetting& dac) {
    // Unlike the general and preset writes, a refused DAC write only logs a warning and shows no
    // box.
    if (Library(Card::P7886).SetSettings(0, nullptr, nullptr, &dac) != 0)
        MDebug::Log(QStringLiteral("MP7886E.SetDacSetting: SetP86 returned non-zero"), MDebug::Warning);
}
// Maps -1.5..+1.5 V linearly onto 0..4096. For example, -1.5 V gives 0, 0 V gives 2048 and 0.75 V
// gives 2.25 / 3 * 4096 = 3072.
qint16 LevelToDAC(double v) { return FloorToDac((v + 1.5) / 3.0 * 4096.0); }
// Maps -1..+1 V onto 0..4096. For example, 0.5 V gives 1.5 / 2 * 4096 = 3072.
qint16 ThresholdToDAC(double v) { return FloorToDac((v + 1.0) / 2.0 * 4096.0); }
} // namespace MP7886E

namespace MP7887 {
qint32 p87DwellIndex() { return k87.GetGen(GenSetting::DwellOffset, QStringLiteral("MP7887.p87DwellIndex: getting DwellIndex")); }
void Setp87DwellIndex(qint32 v) { k87.SetDwell(v, QStringLiteral("MP7887.p87DwellIndex: setting DwellIndex to ")); }
qint32 p87Range() { return k87.GetGen(GenSetting::RangeOffset, QStringLiteral("MP7887.p87Range: getting range")); }
void Setp87Range(qint32 v) { k87.SetRange(v, QStringLiteral("MP7887.p87Range: setting range to ")); }
qint32 p87Sweeps() { return k87.GetSweeps(QStringLiteral("MP7887.p87Sweeps: getting Sweeps")); }
void Setp87Sweeps(qint32 v) { k87.SetSweeps(v, QStringLiteral("MP7887.p87Sweeps: setting sweeps to ")); }
bool SweepPresetEnabled() { return k87.SweepPreset(); }
void SetSweepPresetEnabled(bool on) { k87.SetSweepPreset(on); }
// The code falls as the voltage rises, scaled by 4095. 10.03 V gives 0, 0 V gives floor(2047.5) =
// 2047 and -10.03 V gives 4095.
qint16 LevelToDAC(double v) { return FloorToDac((10.03 - v) / 20.06 * 4095.0); }
// Maps -2..+2 V onto 0..4096. For example, 1 V gives 3 / 4 * 4096 = 3072.
qint16 ThresholdToDAC(double v) { return FloorToDac((v + 2.0) / 4.0 * 4096.0); }
} // namespace MP7887

namespace MP7888 {
qint32 p88DwellIndex() { return k88.GetGen(GenSetting::DwellOffset, QStringLiteral("MP7888.p88DwellIndex: getting DwellIndex")); }
void Setp88DwellIndex(qint32 v) { k88.SetDwell(v, QStringLiteral("MP7888.p88DwellIndex: setting DwellIndex to ")); }
qint32 p88Range() { return k88.GetGen(GenSetting::RangeOffset, QStringLiteral("MP7888.p88Range: getting Range")); }
void Setp88Range(qint32 v) { k88.SetRange(v, QStringLiteral("MP7888.p88Range: setting Range to ")); }
qint32 p88Sweeps() { return k88.GetSweeps(QStringLiteral("MP7888.p88Sweeps: getting Sweeps")); }
void Setp88Sweeps(qint32 v) { k88.SetSweeps(v, QStringLiteral("MP7888.p88Sweeps: setting Sweeps to ")); }
bool SweepPresetEnabled() { return k88.SweepPreset(); }
void SetSweepPresetEnabled(bool on) { k88.SetSweepPreset(on); }
// Maps -2.5..+2.5 V onto 0..4096. For example, 0 V gives 2048 and 1.25 V gives 3.75 / 5 * 4096 =
// 3072.
qint16 ThresholdToDAC(double v) { return FloorToDac((v + 2.5) / 5.0 * 4096.0); }
} // namespace MP7888
