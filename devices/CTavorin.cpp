/*
 * Drives a pulsed light source controller through a TavorinDriver and reads and sets its
 * repetition rate, clock divider, trigger delay, emission and head properties. The constructor
 * only reads the per-rate prescale rows from the settings; Connect opens the controller, keeps its
 * mode register and switches it to program mode, and the destructor writes that kept mode back and
 * disables the controller. Every driver call goes through Call, which turns driver errors into
 * AppError. Most queries answer a neutral value (0, empty or false) while not connected, and head
 * queries also need HasHead, which reads the status on each call.
 */
#include "CTavorin.h"
#include "AppError.h"
#include "MDebug.h"
#include "MGlobalsSettings.h"
#include "VersionInfo.h"
#include <algorithm>

namespace {

// Settings section holding the prescale rows' keys, for example "16Mstartns", "16Mdelayns" and
// "16Mnumranges".
const QString kTavorinSection = QStringLiteral("Settings\\Tavorin");

// Registers of the controller.
constexpr qint32 RegEmission = 1, RegCWPower = 3, RegTarget = 6, RegMode = 9, RegDivider = 10, RegDelay = 11;
// Register 9's value while the program drives the divider and delay registers.
constexpr qint32 ProgramMode = 2;

// One repetition rate the controller offers, at the position of its rate index.
struct RateEntry {
    const char* Text;
    qint32 Hz;
};
// Index 0 is the external trigger: its frequency is whatever arrives.
constexpr std::array<RateEntry, 19> kTavorinRates{{
    {"Trig. in", 0},     {"10kHz", 10000},     {"20kHz", 20000},     {"50kHz", 50000},     {"100kHz", 100000},
    {"250kHz", 250000},  {"500kHz", 500000},   {"1MHz", 1000000},    {"2MHz", 2000000},    {"4MHz", 4000000},
    {"5MHz", 5000000},   {"8MHz", 8000000},    {"10MHz", 10000000},  {"16MHz", 16000000},  {"20MHz", 20000000},
    // The controller's own text for 25 MHz has a small h; the hardware tree shows it as given.
    {"25Mhz", 25000000}, {"50MHz", 50000000},  {"80MHz", 80000000},  {"100MHz", 100000000},
}};

// The fast rates with a prescale row: rate index, key prefix and default number of ranges.
struct RowDefault {
    // Position in kTavorinRates: 13 is "16MHz" and 18 is "100MHz". Index 14 (20 MHz) and every
    // slower rate have no row.
    qint32 RateIndex;
    const char* Prefix;
    qint32 NumRanges;
};
// The constructor fills m_prescale[i] from entry i, so the two arrays keep the same order and the
// same count of five.
constexpr std::array<RowDefault, 5> kTavorinRows{{{13, "16M", 3}, {15, "25M", 5}, {16, "50M", 11}, {17, "80M", 12}, {18, "100M", 12}}};

// Callers convert the returned text with toFloat or toInt, which give 0 for text that is not a
// number.
QString TavorinSetting(const QString& key, const QVariant& fallback) {
    return MGlobals::GetSetting(VersionInfo::Title(), kTavorinSection, key, fallback);
}

} // namespace

// Runs f and rethrows a TavorinDriverError as an AppError with code DriverError and source
// "CTavorin.<member>". Other exceptions pass through unchanged, and the result has f's return
// type.
template <typename F>
auto CTavorin::Call(const char* member, F&& f) const -> decltype(f()) {
    try {
        return f();
    } catch (const TavorinDriverError& e) {
        throw AppError(DriverError, QStringLiteral("CTavorin.") + QLatin1String(member), e.Text());
    }
}

// Only the settings are read here, with defaults of 0 ns start, 0 ns delay and the table's number
// of ranges. The driver is not touched until Connect.
CTavorin::CTavorin(std::unique_ptr<TavorinDriver> driver, Surroundings links) : m_driver(std::move(driver)), m_links(std::move(links)) {
    for (size_t i = 0; i < kTavorinRows.size(); ++i) {
        const QString prefix = QLatin1String(kTavorinRows[i].Prefix);
        PrescaleRow& row = m_prescale[i];
        row.RateIndex = kTavorinRows[i].RateIndex;
        row.StartNs = TavorinSetting(prefix + QStringLiteral("startns"), 0).toFloat();
        row.DelayNs = TavorinSetting(prefix + QStringLiteral("delayns"), 0).toInt();
        row.NumRanges = TavorinSetting(prefix + QStringLiteral("numranges"), kTavorinRows[i].NumRanges).toInt();
    }
}

CTavorin::~CTavorin() {
    // The controller gets its own mode back; a controller that no longer answers is let go.
    if (!m_connected || !m_driver) return;
    // Errors are caught and logged here so that destroying the object never throws.
    try {
        m_driver->WriteRegister(RegMode, m_keptMode, 0);
        m_driver->Enable(false);
    } catch (const TavorinDriverError& e) {
        MDebug::Log(QStringLiteral("CTavorin.Release: ") + e.Text(), MDebug::Warning);
    }
}

// Static lookup with no controller involved: for example 15 gives "25Mhz", and an index outside 0
// to 18 gives an empty string.
QString CTavorin::RateText(qint32 index) {
    if (index < 0 || index >= static_cast<qint32>(kTavorinRates.size())) return QString();
    return QLatin1String(kTavorinRates[static_cast<size_t>(index)].Text);
}

bool CTavorin::Connect() {
    // The name is reset on every attempt. It becomes "Tavorin" only when the family information's
    // first value is below 3.
    m_name = QStringLiteral("Ferrodyne");
    m_connected = false;
    if (m_driver) {
        try {
            m_connected = Call("Connect", [&] { return m_driver->Open(); });
            if (m_connected) {
                Call("Connect", [&] {
                    m_driver->Enable(true);
                    MDebug::Log(QStringLiteral("CTavorin.Connect: serial number ") + m_driver->SerialNumber());
                    MDebug::Log(QStringLiteral("CTavorin.Connect: firmware ") + m_driver->FirmwareVersion());
                    // Read before the next two writes change it, so that the destructor can
                    // restore the controller's own mode.
                    m_keptMode = m_driver->ReadRegister(RegMode);
                    m_driver->WriteRegister(RegEmission, 0, 0);
                    m_driver->WriteRegister(RegMode, ProgramMode, 0);
                    std::vector<qint32> family;
                    m_driver->DeviceInfo(TavorinDriver::FamilyInfoItem, 1, family);
                    if (!family.empty() && family.front() < 3) m_name = QStringLiteral("Tavorin");
                });
            }
        } catch (const AppError& e) {
            // A controller that cannot be opened or set up is one the program cannot drive:
            // not connected, as when it is absent, with the reason in the log.
            MDebug::Log(QStringLiteral("CTavorin.Connect: ") + e.Description, MDebug::Warning);
            // Disable only when Open succeeded and a later setup step threw. A failure while
            // disabling is ignored, because the attempt is already counted as failed.
            if (m_connected) {
                try { m_driver->Enable(false); } catch (const TavorinDriverError&) {}
            }
            m_connected = false;
        }
    }
    MDebug::Log(QStringLiteral("Tavorin: connected=") + (m_connected ? QStringLiteral("True") : QStringLiteral("False")));
    return m_connected;
}

void CTavorin::Disconnect() {
    if (!m_connected) return;
    // Cleared before the driver call, so the object counts as disconnected even when Enable(false)
    // throws.
    m_connected = false;
    m_effectiveRange = 0;
    Call("Disconnect", [&] { m_driver->Enable(false); });
}

// Does not check m_connected, so callers check it first; a driver failure throws an AppError.
TavorinStatusValues CTavorin::ReadStatus() const {
    TavorinStatusValues s;
    Call("Status", [&] { m_driver->GetStatus(s); });
    return s;
}

// Short-circuits when not connected, so no status is read from an absent controller.
bool CTavorin::HasHead() const { return m_connected && ReadStatus().HeadConnected == 1; }

QString CTavorin::Status() {
    if (!m_connected) return QString();
    const TavorinStatusValues s = ReadStatus();
    QString text = QStringLiteral("Not ready");
    // "On" needs both the status's emitting flag and Power(), and Power() makes a second driver
    // call for the output state.
    if (s.Ready == 1) text = s.Emitting == 1 && Power() ? QStringLiteral("On") : QStringLiteral("Ready");
    // Each later condition outweighs the ones before it.
    if (s.InterlockOpen == 1) text = QStringLiteral("Interlock");
    // For example a ready controller with the interlock open and no head shows "No head".
    if (s.HeadConnected == 0) text = QStringLiteral("No head");
    if (s.Disconnected) {
        text = QStringLiteral("Disconnected");
        // From here on every query answers its not-connected value until Connect succeeds again.
        m_connected = false;
        MDebug::Log(QStringLiteral("CTavorin.Status: the controller reports it is disconnected"), MDebug::Warning);
    }
    return text;
}

bool CTavorin::Power() const {
    if (!m_connected) return false;
    return Call("Power", [&] { return m_driver->Output(); });
}

void CTavorin::SetPower(bool on) {
    if (!m_connected) return;
    Call("Power", [&] { m_driver->SetOutput(on); });
}

// Answers 0 while not connected, which is the external trigger's index.
qint32 CTavorin::ReadIndex() const {
    if (!m_connected) return 0;
    return Call("RepetitionRate", [&] { return m_driver->RateIndex(); });
}

qint32 CTavorin::RepetitionRateIndex() { return ReadIndex(); }

// Linear search over the five rows; the result is null for any rate without a row.
const CTavorin::PrescaleRow* CTavorin::RowOf(qint32 rateIndex) const {
    for (const PrescaleRow& row : m_prescale)
        if (row.RateIndex == rateIndex) return &row;
    return nullptr;
}

void CTavorin::SetRepetitionRate(qint32 index) {
    if (!m_connected) return;
    Call("RepetitionRate", [&] { m_driver->SetRateIndex(index); });
    // Each fast rate has its own trigger delay; every other rate runs without one.
    const PrescaleRow* row = RowOf(index);
    // For example index 15 writes the 25M row's delayns, and index 14 writes 0.
    SetDelay(row ? row->DelayNs : 0);
}

qint32 CTavorin::RepetitionRateInHz(qint32 index) const {
    // Starts at 1, so the trigger index 0 and any out-of-range index both answer 0.
    if (index < 1 || index >= static_cast<qint32>(kTavorinRates.size())) return 0;
    return kTavorinRates[static_cast<size_t>(index)].Hz;
}

QString CTavorin::RepetitionRateStr(qint32 index) {
    if (!m_connected) return QString();
    // 99 stands for the rate the controller is set to now.
    if (index == 99) index = ReadIndex();
    return RateText(index);
}

double CTavorin::RepetitionRate() const {
    if (!m_connected) return 0.0;
    const qint32 index = ReadIndex();
    // Under the external trigger the rate is the surroundings' sync rate times the divider: a sync
    // rate of 5000000 with divider code 2 (ClockDiv 4) gives 20000000. Without a SyncRate callback
    // it gives 0.
    if (index == 0) return (m_links.SyncRate ? m_links.SyncRate() : 0.0) * ClockDiv();
    return RepetitionRateInHz(index);
}

qint32 CTavorin::maxrate() const {
    if (!m_connected) return 0;
    // The head reports its maximum rate as text; text that is not a number gives 0.
    return Call("maxrate", [&] { return m_driver->HeadInfo(TavorinDriver::HeadMaxRateItem).trimmed().toInt(); });
}

qint32 CTavorin::ClockDiv() const {
    if (!m_connected) return 1;
    return Call("ClockDiv", [&] {
        // The divider register counts only in program mode; in any other mode the rate is
        // undivided.
        if (m_driver->ReadRegister(RegMode) != ProgramMode) return 1;
        const qint32 code = m_driver->ReadRegister(RegDivider);
        // Register code n from 1 to 4 means a divider of 2^n: code 3 gives 8. Any other code gives
        // 1.
        return code >= 1 && code <= 4 ? 1 << code : 1;
    });
}

void CTavorin::SetClockDiv(qint32 divider) {
    if (!m_connected) return;
    qint32 code = 0;
    // The inverse of ClockDiv. Any value other than 2, 4, 8 or 16, including 1, writes code 0,
    // which means undivided. The mode register is not changed here.
    switch (divider) {
    case 2: code = 1; break;
    case 4: code = 2; break;
    case 8: code = 3; break;
    case 16: code = 4; break;
    default: code = 0; break;
    }
    Call("ClockDiv", [&] { m_driver->WriteRegister(RegDivider, code, 0); });
}

qint32 CTavorin::Delay() const {
    if (!m_connected) return 0;
    return Call("Delay", [&] {
        if (m_driver->ReadRegister(RegMode) != ProgramMode) return 0;
        // The low byte is read as a signed 8-bit number: 0xFE gives -2.
        return static_cast<qint32>(static_cast<qint8>(m_driver->ReadRegister(RegDelay) & 0xFF));
    });
}

void CTavorin::SetDelay(qint32 delay) {
    // Written also while not connected: the controller keeps it for when it opens.
    if (!m_driver) return;
    // Limited to -10 to 10 and written as a two's complement byte: -3 is written as 0xFD, and 25
    // is written as 10.
    const qint32 limited = std::clamp(delay, -10, 10);
    Call("Delay", [&] { m_driver->WriteRegister(RegDelay, limited & 0xFF, 0); });
}

double CTavorin::PrescaleStartNS() {
    // Uses the controller's present rate. While not connected ReadIndex answers 0, which has no
    // row, so the start is 0.0 (and PrescaleNumRanges answers 1).
    const PrescaleRow* row = RowOf(ReadIndex());
    return row ? row->StartNs : 0.0;
}

qint32 CTavorin::PrescaleNumRanges() {
    const PrescaleRow* row = RowOf(ReadIndex());
    return row ? row->NumRanges : 1;
}

QString CTavorin::HeadModel() {
    if (!HasHead()) return QString();
    return Call("HeadModel", [&] { return m_driver->HeadInfo(TavorinDriver::HeadModelItem); });
}

QString CTavorin::PeakWavelength() {
    if (!HasHead()) return QString();
    return Call("PeakWavelength", [&] { return m_driver->HeadInfo(TavorinDriver::HeadWavelengthItem).trimmed(); });
}

bool CTavorin::TemperatureControl() {
    if (!HasHead()) return false;
    return Call("TemperatureControl", [&] {
        std::vector<quint8> bytes;
        // Reads one byte of head memory; temperature control counts as on only when that byte is
        // exactly 1.
        m_driver->ReadHeadMemory(0, TavorinDriver::TemperatureControlAddress, 1, bytes);
        return !bytes.empty() && bytes.front() == 1;
    });
}

float CTavorin::HeadTemperature() {
    if (!HasHead()) return 0.0f;
    return Call("HeadTemperature", [&] { return m_driver->HeadTemperature(0); });
}

qint32 CTavorin::HeadTargetTemperature() {
    if (!HasHead()) return 0;
    return Call("HeadTargetTemperature", [&] { return m_driver->ReadRegister(RegTarget); });
}

void CTavorin::SetHeadTargetTemperature(qint32 celsius) {
    // Requests outside 20 to 40 °C are dropped without an error, and so are requests made when the
    // head is missing or the controller is not ready.
    if (celsius < 20 || celsius > 40 || !m_connected) return;
    const TavorinStatusValues s = ReadStatus();
    if (s.HeadConnected != 1 || s.Ready != 1) return;
    Call("HeadTargetTemperature", [&] { m_driver->WriteRegister(RegTarget, celsius, 0); });
}

void CTavorin::SetEmissionMode(qint32 mode) {
    if (!m_connected) return;
    // The mode is written as given, with no range check; Connect writes 0 here.
    Call("EmissionMode", [&] { m_driver->WriteRegister(RegEmission, mode, 0); });
}

void CTavorin::SetCWPowerLevelIndex(qint32 index) {
    if (!m_connected) return;
    Call("CWPowerLevelIndex", [&] { m_driver->WriteRegister(RegCWPower, index, 0); });
}

double CTavorin::PulseWidthNs() {
    if (!HasHead()) return 0.0;
    bool ok = false;
    // The head reports the width in picoseconds as text: " 850 " gives 0.85 ns. Text that does not
    // parse, or a width of zero or less, gives 0.0.
    const double ps = Call("PulseWidthNs", [&] { return m_driver->HeadInfo(TavorinDriver::HeadPulseWidthItem); }).trimmed().toDouble(&ok);
    return ok && ps > 0.0 ? ps / 1000.0 : 0.0;
}
