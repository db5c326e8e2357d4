/*
 * Simulates the controller's calls on in-memory state. Every call first passes through Enter,
 * which journals it, tells OnCall, and throws for a one-shot failure or an unplugged controller.
 * Open, Enable and SetOutput take effect only when the step before them holds, and the fitted head
 * gates the output, the rate limit and head reports. Output, enable and register 1 or 3 changes go
 * through TellSampleBleaching, which updates the shared sample's bleaching rate. The destructor
 * zeroes that rate if this driver left it bleaching.
 */
#include "SimTavorinDriver.h"
#include "Clock.h"
#include "SimBleaching.h"
#include "SimJournal.h"
#include <algorithm>
#include <cmath>

const std::vector<SimTavorinHead>& SimTavorinDriver::Heads() {
    // The list is built once on first use, and its wavelength strings keep the trailing blanks
    // that HeadInfo hands back.
    static const std::vector<SimTavorinHead> heads{
        {QStringLiteral("TVH-405"), 18, QStringLiteral("405 nm  "), 55.0, true},
        {QStringLiteral("TVH-375"), 17, QStringLiteral("375 nm  "), 70.0, true},
        {QStringLiteral("TVH-485"), 16, QStringLiteral("485 nm  "), 90.0, false},
        {QStringLiteral("TVH-640"), 13, QStringLiteral("640 nm  "), 120.0, false},
    };
    return heads;
}

SimTavorinHead SimTavorinDriver::HeadNamed(const QString& model) {
    // The input is trimmed and compared case-insensitively: "tvh-640 " finds TVH-640, while an
    // unknown model falls back to TVH-405 without failing.
    for (const SimTavorinHead& h : Heads())
        if (h.Model.compare(model.trimmed(), Qt::CaseInsensitive) == 0) return h;
    return Heads().front();
}

std::unique_ptr<SimTavorinDriver> SimTavorinDriver::Configured(const ValueSource& value) {
    auto sim = std::make_unique<SimTavorinDriver>();
    const QString head = value(QStringLiteral("SimHead"), Heads().front().Model).trimmed();
    // The setting defaults to the first model, and an empty value or "None" leaves the controller
    // without a head.
    if (head.isEmpty() || head.compare(QLatin1String("None"), Qt::CaseInsensitive) == 0) sim->RemoveHead();
    else sim->SetHead(HeadNamed(head));
    // Any value other than "0", after trimming, leaves the controller present.
    sim->SetPresent(value(QStringLiteral("SimPresent"), QStringLiteral("1")).trimmed() != QLatin1String("0"));
    bool ok = false;
    const qint32 family = value(QStringLiteral("SimFamily"), QStringLiteral("1")).trimmed().toInt(&ok);
    // A non-numeric family keeps the default of 1, and an empty serial keeps the default serial.
    if (ok) sim->SetFamily(family);
    const QString serial = value(QStringLiteral("SimSerial"), QString()).trimmed();
    if (!serial.isEmpty()) sim->SetSerialNumber(serial);
    return sim;
}

SimTavorinDriver::SimTavorinDriver() : m_head(Heads().front()) {
    m_registers[6] = 25;   // the head's target temperature at switch-on
    m_rate = 12;           // 10 MHz, a rate every head runs at
}

void SimTavorinDriver::Enter(const QString& name, const QString& arguments, bool evenUnplugged) {
    // The call is journalled before either check, so calls that throw still appear in Calls and
    // reach OnCall.
    Sim::Journal(m_calls, name + QLatin1Char('(') + arguments + QLatin1Char(')'));
    if (OnCall) OnCall(m_calls.back());
    // erase reports how many entries it removed, so a FailNext fires once and is then forgotten;
    // it is checked before the unplugged test.
    if (m_failNext.erase(name) > 0) throw TavorinDriverError(("SimTavorinDriver: " + name + " failed").toStdString());
    if (m_unplugged && !evenUnplugged)
        throw TavorinDriverError(("SimTavorinDriver: " + name + ": the controller does not answer").toStdString());
}

bool SimTavorinDriver::Open() {
    Enter(QStringLiteral("Open"));
    // A controller that is not present stays closed. On success a stored rate above the limit is
    // pulled down, e.g. 18 with a TVH-640 fitted becomes 13.
    m_open = m_present;
    if (m_open) m_rate = std::min(m_rate, m_headFitted ? m_head.MaxRateIndex : 18);
    return m_open;
}

void SimTavorinDriver::Enable(bool enable) {
    Enter(QStringLiteral("Enable"), enable ? QStringLiteral("True") : QStringLiteral("False"));
    m_enabled = enable && m_open;
    // Disabling, or enabling while closed, also drops the output, so the output never outlasts the
    // enable.
    if (!m_enabled) m_output = false;
    TellSampleBleaching();
}

QString SimTavorinDriver::SerialNumber() {
    Enter(QStringLiteral("SerialNumber"));
    return m_serial;
}

QString SimTavorinDriver::FirmwareVersion() {
    Enter(QStringLiteral("FirmwareVersion"));
    return QStringLiteral("2.4.1");
}

QString SimTavorinDriver::HeadInfo(qint32 item) {
    Enter(QStringLiteral("HeadInfo"), QString::number(item));
    if (!m_headFitted) return QString();
    switch (item) {
    case HeadModelItem: return m_head.Model;
    case HeadMaxRateItem: return QString::number(m_head.MaxRateIndex);
    case HeadWavelengthItem: return m_head.PeakWavelength;
    case HeadPulseWidthItem: return QString::number(m_head.PulseWidthPs, 'g', 6);
    default: return QString();
    }
}

bool SimTavorinDriver::Output() {
    Enter(QStringLiteral("Output"));
    return m_output;
}

void SimTavorinDriver::SetOutput(bool on) {
    Enter(QStringLiteral("SetOutput"), on ? QStringLiteral("True") : QStringLiteral("False"));
    // The output follows the switch only while the laser could emit.
    m_output = on && m_enabled && m_headFitted;
    // Called after every switch so the bleaching follows the output.
    TellSampleBleaching();
}

qint32 SimTavorinDriver::RateIndex() {
    Enter(QStringLiteral("RateIndex"));
    return m_rate;
}

void SimTavorinDriver::SetRateIndex(qint32 index) {
    Enter(QStringLiteral("SetRateIndex"), QString::number(index));
    // The controller refuses a rate its head cannot run at.
    const qint32 highest = m_headFitted ? m_head.MaxRateIndex : 18;
    // With a TVH-640 fitted, indices 0 to 13 are accepted; 14 throws and leaves the stored rate
    // unchanged.
    if (index < 0 || index > highest)
        throw TavorinDriverError(("SimTavorinDriver: rate index " + QString::number(index) + " is not allowed").toStdString());
    m_rate = index;
}

void SimTavorinDriver::DeviceInfo(qint32 item, qint32 count, std::vector<qint32>& values) {
    Enter(QStringLiteral("DeviceInfo"), QStringLiteral("%1,%2").arg(item).arg(count));
    // The result is zero-filled to count entries, or empty for a negative count; only the family
    // item fills its first element.
    values.assign(static_cast<size_t>(std::max(count, 0)), 0);
    if (item == FamilyInfoItem && !values.empty()) values[0] = m_family;
}

void SimTavorinDriver::ReadHeadMemory(qint32 bank, qint32 address, qint32 count, std::vector<quint8>& bytes) {
    Enter(QStringLiteral("ReadHeadMemory"), QStringLiteral("%1,%2,%3").arg(bank).arg(address).arg(count));
    bytes.assign(static_cast<size_t>(std::max(count, 0)), 0);
    // Only bank 0 at this address reports anything: 1 for a fitted head with temperature control,
    // otherwise 0.
    if (bank == 0 && address == TemperatureControlAddress && !bytes.empty())
        bytes[0] = m_headFitted && m_head.TemperatureControl ? 1 : 0;
}

qint32 SimTavorinDriver::ReadRegister(qint32 reg) {
    Enter(QStringLiteral("ReadRegister"), QString::number(reg));
    // Registers never written read 0; the constructor has already set register 6.
    return m_registers.value(reg, 0);
}

void SimTavorinDriver::WriteRegister(qint32 reg, qint32 value, qint32 flags) {
    // Flags appear in the journal only when non-zero, e.g. "WriteRegister(9,2)" against
    // "WriteRegister(9,2,1)".
    Enter(QStringLiteral("WriteRegister"), QStringLiteral("%1,%2").arg(reg).arg(value) + (flags ? QStringLiteral(",%1").arg(flags) : QString()));
    m_registers[reg] = value;
    // The emission mode (register 1) and the continuous power (register 3) decide whether the
    // simulated sample is being bleached.
    if (reg == 1 || reg == 3) TellSampleBleaching();
}

SimTavorinDriver::~SimTavorinDriver() {
    // Bypasses Enter, so an unplugged or failing controller still clears the rate it set.
    if (m_bleaching) Sim::SampleBleaching().SetRate(Clock::Current().MonotonicNs(), 0.0);
}

void SimTavorinDriver::TellSampleBleaching() {
    Sim::SimBleaching& sample = Sim::SampleBleaching();
    const bool emitting = m_output && !m_interlock;
    const bool continuous = m_registers.value(1, 0) == 1;
    // Bleaching needs the output on, the interlock closed and register 1 equal to 1; the sample
    // turns the power in register 3 into a rate.
    const double rate = emitting && continuous ? sample.CwRate(m_registers.value(3, 0)) : 0.0;
    // SetRate is called, stamped with the monotonic time, only when the rate actually changes.
    if (rate != sample.Rate()) sample.SetRate(Clock::Current().MonotonicNs(), rate);
    m_bleaching = rate > 0.0;
}

float SimTavorinDriver::HeadTemperature(qint32 sensor) {
    Enter(QStringLiteral("HeadTemperature"), QString::number(sensor));
    if (m_headFitted && m_head.TemperatureControl) {
        // A fifth of the way to the target with every reading, so a change shows as it settles.
        m_temperature += (m_registers.value(6, 25) - m_temperature) * 0.2;
    }
    // Only the returned value is rounded to hundredths; the stored temperature keeps its full
    // precision.
    return static_cast<float>(std::round(m_temperature * 100.0) / 100.0);
}

void SimTavorinDriver::GetStatus(TavorinStatusValues& status) {
    // Exempt from the unplugged check so that a caller can still learn the controller is gone;
    // every other field then stays at its default.
    Enter(QStringLiteral("GetStatus"), QString(), true);
    status = {};
    if (m_unplugged) {
        status.Disconnected = true;
        return;
    }
    status.HeadConnected = m_headFitted ? 1 : 0;
    status.InterlockOpen = m_interlock ? 1 : 0;
    status.Ready = m_enabled && m_headFitted && !m_interlock ? 1 : 0;
    // Emitting repeats Ready and does not look at the output switch.
    status.Emitting = status.Ready;
}
