/*
 * Drives two serial baths through one shared exchange. CBathController resolves the port, reads
 * its limits from a settings subsection and runs SendString, which reopens the port, writes a
 * command and polls the input into m_reply until a per-device completeness test passes or the
 * time-out ends. CWaterBath wraps each command in a checksummed binary frame and accepts only a
 * reply that rebuilds into the same frame. CThermoArctic sends text ended by CR LF and takes the
 * number after a tag. A failed exchange sets fCommsFailed and makes the member return nullopt or
 * false.
 */
#include "CTempControlBath.h"
#include "Vb.h"
#include "AppError.h"
#include "CommControl.h"
#include "CommControlPort.h"
#include "ICOMPortManager.h"
#include "MDebug.h"
#include "MGlobalsSettings.h"
#include "WaitUntil.h"
#include "ReplyTimeout.h"
#include "ReplyWait.h"
#include <QRegularExpression>
#include <QSerialPort>
#include <cmath>

using MDebug::Log;
using namespace TempControllers;

const QString CWaterBath::Name = QStringLiteral("Thermo NESLAB RTE7 Water Bath");
const QString CThermoArctic::Name = QStringLiteral("Thermo Scientific Arctic");

namespace {


// Runs f and swallows any AppError from closing or opening the port, so the exchange goes on and
// the reply wait decides the result. Exceptions of other types still propagate.
template <typename F> void BathQuietly(F&& f) {
    try {
        f();
    } catch (const AppError&) {
        // The serial control's own errors never end an exchange early: the wait says.
    }
}

} // namespace

// ---- shared -----------------------------------------------------------------------------------

CBathController::CBathController(Serial::CommControl& com, ICOMPortManager& ports, QString className, QString subsection)
    : m_com(com), m_ports(ports), m_port(std::make_unique<CommControlPort>(com)), m_class(std::move(className)),
      m_subsection(std::move(subsection)) {}

CBathController::~CBathController() = default;

void CBathController::LogLine(const QString& text, int level) const {
    if (fWriteLogLines) Log(m_class + text, level);
}

// WriteLoglines is read first, so the first exchange's LogLine calls already obey it. A port that
// cannot be resolved returns false with iPort left at -1. With the Debug switch on, no reading is
// taken and fInitOK is set at once. A missing first reading frees the port and resets iPort, yet
// still returns true with fInitOK left false.
bool CBathController::Start(const QString& name) {
    Log(m_class + QStringLiteral(".Class_Initialize: ..."));
    fWriteLogLines = MGlobals::GetSettingBool(m_subsection, QStringLiteral("WriteLoglines"), true);
    const std::optional<qint32> port =
        ResolvePort({m_class, name, m_subsection, QStringLiteral("19200,N,8,1"), true}, m_ports, m_com);
    if (!port) return false;
    iPort = *port;
    Log(m_class + QStringLiteral(".Class_Initialize: getting current temperature"));
    if (DebugSwitch()) {
        fInitOK = true;
        return true;
    }
    const std::optional<float> t = CurrentTemp();
    Log(m_class + QStringLiteral(".Class_Initialize: current temperature is ") +
        (t ? QString::number(*t, 'g', 7) : QStringLiteral("(no reading)")));
    if (!t) {
        Log(m_class + QStringLiteral(".Class_Initialize: init failed, freeing port"));
        m_ports.UnassignPort(iPort);
        iPort = -1;
        return true;
    }
    fInitOK = true;
    return true;
}

qint32 CBathController::ControllerPort() const { return m_com.CommPort(); }
// Only stores the port in the subsection's settings. ControllerPort keeps reporting the port the
// CommControl is on now.
void CBathController::SetControllerPort(qint32 port) { MGlobals::SaveSetting(App, m_subsection, QStringLiteral("Port"), port); }

// The limits are read from settings on each call and default to -25 and 150 when unset.
float CBathController::MinTemp() const {
    return static_cast<float>(MGlobals::GetSettingNumber(App, m_subsection, QStringLiteral("Min"), -25.0));
}
float CBathController::MaxTemp() const {
    return static_cast<float>(MGlobals::GetSettingNumber(App, m_subsection, QStringLiteral("Max"), 150.0));
}
void CBathController::SetMinTemp(float c) { MGlobals::SaveSetting(App, m_subsection, QStringLiteral("Min"), QString::number(c)); }
void CBathController::SetMaxTemp(float c) { MGlobals::SaveSetting(App, m_subsection, QStringLiteral("Max"), QString::number(c)); }

bool CBathController::SendString(const QByteArray& bytes, bool awaitReply,
                                 const std::function<bool(const QByteArray&)>& complete) {
    // This is a re-entry guard: a call made while an exchange is running returns false at once,
    // without touching the port or m_reply. fHere is cleared only at the end of the method.
    if (fHere) return false;
    fHere = true;
    // The port is closed, set to binary input with a length of 0 and a receive threshold of 0, and
    // then reopened. The reply is then collected by polling InBufferCount below.
    BathQuietly([&] { m_ports.ClosePort(*m_port); });
    m_com.SetInputLen(0);
    m_com.SetInputMode(Serial::CommControl::InputModeBinary);
    m_com.SetRThreshold(0);
    BathQuietly([&] { m_ports.OpenPort(*m_port); });
    // Bytes left over from an earlier exchange would be put in front of this reply and fail the
    // length or checksum tests, so they are dropped before the write.
    if (m_com.PortOpen() && m_com.InBufferCount() > 0) {
        LogLine(QStringLiteral(".SendString: buffer not empty before send, emptying"));
        m_com.ClearInBuffer();
    }
    LogLine(SendingLine(bytes));
    // Cleared before the write, so after the call m_reply holds only this exchange's reply, or
    // nothing when no reply was awaited.
    m_reply.clear();
    m_com.Output(bytes);
    LogLine(QStringLiteral(".SendString: command sent"));
    bool result = true;
    if (!awaitReply) {
        // The port closes next: a serial port's queued bytes must reach the line first.
        if (auto* serial = dynamic_cast<Serial::SerialPortLink*>(m_com.Link())) {
            serial->Port().flush();
            if (serial->Port().bytesToWrite() > 0) serial->Port().waitForBytesWritten(200);
        }
    } else {
        // gather appends whatever is buffered, and the predicate sees the whole accumulated reply
        // on each poll. A reply that arrives in several pieces still completes.
        const auto gather = [&] {
            if (m_com.PortOpen() && m_com.InBufferCount() > 0) m_reply += m_com.InputBytes();
        };
        const Serial::ReplyWait waiting;
        const WaitResult w = waitUntil(
            [&] {
                gather();
                return complete(m_reply);
            },
            nullptr, Serial::ReplyTimeoutMs(ReplyTimeoutMs));
        // A last gather picks up bytes that arrived between the final poll and the end of the
        // wait, so LastReply and the logged count include them.
        gather();
        // Only WaitResult::Done counts as success. On a time-out the partial reply stays in
        // m_reply for ReceivedLine and LastReply.
        result = w == WaitResult::Done;
        if (!result) Log(m_class + QStringLiteral(".SendString: timed out"), MDebug::Warning);
        LogLine(ReceivedLine());
    }
    LogLine(ReturningLine(result));
    // The flag reflects this exchange only: a success clears a failure flagged by an earlier call.
    fCommsFailed = !result;
    BathQuietly([&] { m_ports.ClosePort(*m_port); });
    fHere = false;
    return result;
}

QString CBathController::SendingLine(const QByteArray&) const { return QStringLiteral(".SendString: sending command"); }

QString CBathController::ReturningLine(bool result) const { return QStringLiteral(".SendString: returning ") + Vb::CStr(result); }

// ---- the water bath -----------------------------------------------------------------------------

namespace {
// As used below: kLead opens every frame, the three command codes fill the command byte, and
// kBathReply is the exact length a valid reply must have.
constexpr quint8 kLead = 0xCA;
constexpr quint8 kReadTemp = 0x20;
constexpr quint8 kReadSetPoint = 0x70;
constexpr quint8 kWriteSetPoint = 0xF0;
constexpr qint32 kBathReply = 9;
} // namespace

CWaterBath::CWaterBath(Serial::CommControl& com, ICOMPortManager& ports)
    : CBathController(com, ports, QStringLiteral("CWaterBath"), QStringLiteral("Settings\\TempControl\\WaterBath")) {
    Start(Name);
    Log(QStringLiteral("CWaterBath.Class_Initialize: OK"));
}

CWaterBath::~CWaterBath() {
    Log(QStringLiteral("CWaterBath.Class_Terminate: ..."));
    Log(QStringLiteral("CWaterBath.Class_Terminate: OK"));
}

// The lead byte is outside the sum. Example: Frame(kReadTemp) with no data gives a body of 00 01
// 20 00. Its sum is 0x21 and the inverse is 0xDE, so the frame is CA 00 01 20 00 DE.
QByteArray CWaterBath::Frame(quint8 command, const QByteArray& data) {
    QByteArray body;
    body.append(char(0x00));
    body.append(char(0x01));
    body.append(static_cast<char>(command));
    body.append(static_cast<char>(data.size()));
    body.append(data);
    quint8 sum = 0;
    for (const char c : body) sum = static_cast<quint8>(sum + static_cast<quint8>(c));
    return QByteArray(1, static_cast<char>(kLead)) + body + QByteArray(1, static_cast<char>(~sum));
}

QByteArray CWaterBath::SetPointData(float celsius) {
    // Example: 25.0 gives 250 tenths, which is bytes 00 FA. -5.5 gives -55, which is 0xFFC9 as
    // two's complement and is sent as FF C9.
    const qint32 tenths = static_cast<qint32>(std::nearbyint(static_cast<double>(celsius) * 10.0));
    const quint16 n = static_cast<quint16>(static_cast<qint16>(tenths));
    QByteArray d;
    d.append(static_cast<char>(n >> 8));
    d.append(static_cast<char>(n & 0xFF));
    return d;
}

std::optional<float> CWaterBath::ReplyValue(quint8 command, const QByteArray& reply) {
    // CA 00 01, the command, 03, a qualifier, hi, lo and the checksum over them.
    if (reply.size() != kBathReply || Frame(command, reply.mid(5, 3)) != reply) return std::nullopt;
    // Bytes 6 and 7 are a signed big-endian count of tenths. FF C9 reads as -55, which returns
    // -5.5.
    const qint16 v = static_cast<qint16>((static_cast<quint8>(reply.at(6)) << 8) | static_cast<quint8>(reply.at(7)));
    return static_cast<float>(v / 10.0);
}

QString CWaterBath::ReceivedLine() const {
    return QStringLiteral(".SendString: received %1, expected %2").arg(m_reply.size()).arg(kBathReply);
}

void CWaterBath::LogReplyBytes(const QString& member) const {
    for (int i = 0; i < m_reply.size(); ++i) {
        const quint8 b = static_cast<quint8>(m_reply.at(i));
        Log(QStringLiteral("CWaterBath.%1: bRetBuf(%2) = %3 [&H%4]").arg(member).arg(i).arg(b).arg(QString::number(b, 16).toUpper()));
    }
}

std::optional<float> CWaterBath::Read(quint8 command, const QString& member, bool alwaysLogReply) {
    // The wait ends at nine bytes. A longer reply then fails the exact-length test in ReplyValue.
    const bool ok = SendString(Frame(command), true, [](const QByteArray& r) { return r.size() >= kBathReply; });
    // A reply of the right length that is not the answer (checksum, lead, address, command)
    // counts as a wrong length.
    const std::optional<float> v = ok ? ReplyValue(command, m_reply) : std::nullopt;
    if (!v) {
        Log(QStringLiteral("CWaterBath.") + member + QStringLiteral(": SendString failed"), MDebug::Warning);
        fCommsFailed = true;
        return std::nullopt;
    }
    if (alwaysLogReply || fWriteLogLines) LogReplyBytes(member);
    return v;
}

std::optional<float> CWaterBath::CurrentTemp() {
    LogLine(QStringLiteral(".CurrentTemp: sending command"));
    return Read(kReadTemp, QStringLiteral("CurrentTemp"), false);
}

// The set point's exchanges log their reply bytes whatever WriteLoglines says; only the
// readings, which polling repeats every few seconds, keep quiet without it.
std::optional<float> CWaterBath::TargetTemp() {
    Log(QStringLiteral("CWaterBath.TargetTemp: sending command"));
    return Read(kReadSetPoint, QStringLiteral("TargetTemp"), true);
}

// The reply must be a valid frame for the write command. The value it carries is not compared with
// the requested set point.
bool CWaterBath::SetTargetTemp(float celsius) {
    Log(QStringLiteral("CWaterBath.TargetTemp: sending command"));
    const bool ok = SendString(Frame(kWriteSetPoint, SetPointData(celsius)), true,
                               [](const QByteArray& r) { return r.size() >= kBathReply; });
    if (!ok || !ReplyValue(kWriteSetPoint, m_reply)) {
        Log(QStringLiteral("CWaterBath.TargetTemp: SendString failed"), MDebug::Warning);
        fCommsFailed = true;
        return false;
    }
    LogReplyBytes(QStringLiteral("TargetTemp"));
    return true;
}

// ---- the circulator -----------------------------------------------------------------------------

CThermoArctic::CThermoArctic(Serial::CommControl& com, ICOMPortManager& ports)
    : CBathController(com, ports, QStringLiteral("CThermoArctic"), QStringLiteral("Settings\\TempControl\\ThermoArctic")) {
    // The circulator is started whether or not it answered the first reading; what was
    // started is released, also when that reading never came.
    if (Start(Name)) fStarted = Command(QStringLiteral("W GO 1"), false);
    Log(QStringLiteral("CThermoArctic.Class_Initialize: OK"));
}

CThermoArctic::~CThermoArctic() {
    // "W RR -1" is sent only when "W GO 1" was written successfully. Neither command awaits a
    // reply.
    if (fStarted) Command(QStringLiteral("W RR -1"), false);
    Log(QStringLiteral("CThermoArctic.Class_Terminate: ..."));
    Log(QStringLiteral("CThermoArctic.Class_Terminate: OK"));
}

bool CThermoArctic::Command(const QString& text, bool awaitReply) {
    // Each command is sent with CR LF appended. An awaited reply counts as complete as soon as it
    // contains any LF.
    return SendString(text.toLatin1() + "\r\n", awaitReply, [](const QByteArray& r) { return r.contains('\n'); });
}

QString CThermoArctic::ReplyText() const {
    // The reply without its line end, which would break the log's one line per entry.
    QString text = QString::fromLatin1(m_reply);
    while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r'))) text.chop(1);
    return text;
}

QString CThermoArctic::SendingLine(const QByteArray& bytes) const {
    QByteArray command = bytes;
    // The CR LF is stripped, so the logged command stays on one line.
    if (command.endsWith("\r\n")) command.chop(2);
    return QStringLiteral(".SendString: sending command ") + QString::fromLatin1(command);
}

QString CThermoArctic::ReceivedLine() const { return QStringLiteral(".SendString: ") + ReplyText(); }

QString CThermoArctic::ReturningLine(bool) const { return QStringLiteral(".SendString: returning ") + ReplyText(); }

// Example: with the reply "T1 25.37", tag "T1" and skip 2, the text after the tag is " 25.37". The
// regex takes "25.37", which becomes 253.7 tenths, rounds to 254 and returns 25.4.
std::optional<float> CThermoArctic::ValueAfter(const QString& reply, const QString& tag, int skip) {
    const qsizetype at = reply.indexOf(tag);
    if (at < 0) return std::nullopt;
    // Built once and matched at the start: optional spaces, an optional sign, at least one digit,
    // then an optional point and digits. A value written as ".5" does not match.
    static const QRegularExpression number(QStringLiteral("^ *([-+]?[0-9]+(\\.[0-9]*)?)"));
    const QRegularExpressionMatch m = number.match(reply.mid(at + skip));
    if (!m.hasMatch()) return std::nullopt;
    return static_cast<float>(std::round(m.captured(1).toDouble() * 10.0) / 10.0);
}

QString CThermoArctic::SetPointCommand(float celsius) { return QStringLiteral("W SP ") + QString::number(celsius, 'g', 7); }

std::optional<float> CThermoArctic::CurrentTemp() {
    LogLine(QStringLiteral(".CurrentTemp: sending command"));
    // A reply without "T1", or without a number after it, counts as a failure just like a
    // time-out.
    const std::optional<float> v = Command(QStringLiteral("R T1"), true)
                                       ? ValueAfter(QString::fromLatin1(m_reply), QStringLiteral("T1"), 2)
                                       : std::nullopt;
    if (!v) {
        Log(QStringLiteral("CThermoArctic.CurrentTemp: SendString failed"), MDebug::Warning);
        fCommsFailed = true;
    }
    return v;
}

std::optional<float> CThermoArctic::TargetTemp() {
    Log(QStringLiteral("CThermoArctic.TargetTemp: sending command"));
    const std::optional<float> v = Command(QStringLiteral("R SP"), true)
                                       ? ValueAfter(QString::fromLatin1(m_reply), QStringLiteral("SP"), 3)
                                       : std::nullopt;
    if (!v) {
        Log(QStringLiteral("CThermoArctic.TargetTemp: SendString failed"), MDebug::Warning);
        fCommsFailed = true;
    } else {
        LogLine(QStringLiteral(".TargetTemp: ") + ReplyText());
    }
    return v;
}

bool CThermoArctic::SetTargetTemp(float celsius) {
    Log(QStringLiteral("CThermoArctic.TargetTemp: sending command"));
    // No reply is awaited, so success means only that the command was written. SendString cleared
    // m_reply, so the logged reply text is empty.
    if (!Command(SetPointCommand(celsius), false)) {
        Log(QStringLiteral("CThermoArctic.TargetTemp: SendString failed"), MDebug::Warning);
        return false;
    }
    LogLine(QStringLiteral(".TargetTemp: ") + ReplyText());
    return true;
}
