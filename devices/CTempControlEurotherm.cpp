/*
 * Drives the temperature controller over Modbus RTU through the shared serial control and port
 * manager. The constructor resolves a port and writes 1 to the remote register; the destructor
 * writes 0 again. Every read or write goes through SendString, which opens the port, sends one
 * request frame, gathers and checks the reply, and closes the port again. Failures turn into a
 * retry prompt, and a Cancel stops all later traffic. Min and max limits and the port number live
 * only in the settings subsection; the device is never asked for them.
 */
#include "CTempControlEurotherm.h"
#include "CTempControlModbus.h"
#include "CommControl.h"
#include "CommControlPort.h"
#include "AppError.h"
#include "Clock.h"
#include "FSplash.h"
#include "ICOMPortManager.h"
#include "MDebug.h"
#include "MGlobalsSettings.h"
#include "Prompt.h"
#include "Vb.h"
#include "WaitUntil.h"
#include "ReplyTimeout.h"
#include "ReplyWait.h"
#include <QSerialPort>

using MDebug::Log;
using namespace TempControllers;

const QString CEurotherm::Name = QStringLiteral("Valdane Corvel Aslit 8100TW");

namespace {

const QString kEurothermSubsection = QStringLiteral("Settings\\TempControl\\Eurotherm");
const QString kEurothermTitle = QStringLiteral("Temperature Controller");
const QString kEurothermCrLf = QStringLiteral("\r\n");

// Narrows the stored number setting to float; def is passed on as the default.
float EurothermSingle(const QString& section, const QString& key, float def) {
    return static_cast<float>(MGlobals::GetSettingNumber(App, section, key, def));
}

// The serial control's own errors never end an exchange early: the wait or the reply check
// that follows says whether it worked.
template <typename F> void EurothermQuietly(F&& f) {
    try {
        f();
    } catch (const AppError& e) {
        Log(QStringLiteral("CEurotherm.SendString: serial error %1, %2 ignored").arg(e.Number).arg(e.Description), MDebug::Debug);
    }
}

} // namespace

CEurotherm::CEurotherm(Serial::CommControl& com, ICOMPortManager& ports)
    : m_com(com), m_ports(ports), m_port(std::make_unique<CommControlPort>(com)) {
    Log(QStringLiteral("CEurotherm.Class_Initialize: ..."));
    // With no resolved port the constructor returns at once, so fInitOK stays false, iPort stays
    // -1 and the destructor sends nothing.
    const std::optional<qint32> port =
        ResolvePort({QStringLiteral("CEurotherm"), Name, kEurothermSubsection, QStringLiteral("9600,N,8,1"), false}, m_ports, m_com);
    if (!port) return;
    iPort = *port;
    // Start-up counts only when the echo of the register 279 write checks out. While DebugSwitch()
    // is true, SendString fails without sending, so the next line alone decides.
    fInitOK = SendString(ModbusRtu::WriteRegister(Address, RegRemote, 1), true) == Outcome::Ok;
    if (!fInitOK) fInitOK = DebugSwitch();
    if (!fInitOK) {
        Log(QStringLiteral("CEurotherm.Class_Initialize: init failed, freeing port"));
        // A failed start releases the port assignment, leaving the object unusable: every
        // temperature call checks fInitOK first.
        m_ports.UnassignPort(iPort);
        iPort = -1;
    }
    Log(QStringLiteral("CEurotherm.Class_Initialize: OK"));
}

CEurotherm::~CEurotherm() {
    Log(QStringLiteral("CEurotherm.Class_Terminate: ..."));
    // Only a controller that started holds the port and has register 279 set.
    if (fInitOK) SendString(ModbusRtu::WriteRegister(Address, RegRemote, 0), false);
    Log(QStringLiteral("CEurotherm.Class_Terminate: OK"));
}

// Reports the serial control's current port, not iPort.
qint32 CEurotherm::ControllerPort() const { return m_com.CommPort(); }

void CEurotherm::SetControllerPort(qint32 port) { MGlobals::SaveSetting(App, kEurothermSubsection, QStringLiteral("Port"), port); }

float CEurotherm::MinTemp() const { return EurothermSingle(kEurothermSubsection, QStringLiteral("Min"), -70.0f); }
float CEurotherm::MaxTemp() const { return EurothermSingle(kEurothermSubsection, QStringLiteral("Max"), 100.0f); }
void CEurotherm::SetMinTemp(float celsius) { MGlobals::SaveSetting(App, kEurothermSubsection, QStringLiteral("Min"), QString::number(celsius)); }
void CEurotherm::SetMaxTemp(float celsius) { MGlobals::SaveSetting(App, kEurothermSubsection, QStringLiteral("Max"), QString::number(celsius)); }

CEurotherm::Outcome CEurotherm::SendString(const QByteArray& request, bool expectReply) {
    // Order of refusals: debug mode, then a Cancel earlier in this object's life, then an exchange
    // already in progress. None of them touches the port.
    if (DebugSwitch()) return Outcome::Failed;
    if (fAbortComms) {
        Log(QStringLiteral("CEurotherm.SendString: fAbortComms = True"));
        return Outcome::Failed;
    }
    // fHere keeps a second call from sharing the port while an exchange is still open; that call
    // fails instead of waiting.
    if (fHere) {
        Log(QStringLiteral("CEurotherm.SendString: fHere = True"), MDebug::Warning);
        return Outcome::Failed;
    }
    fHere = true;
    // Recorded once, before any prompt hides the splash, so a Cancel can bring it back.
    const bool splashWasUp = FSplash::Current() != nullptr;
    Outcome result = Outcome::Failed;
    for (;;) {
        // Each attempt, a retry included, starts from a closed port and reopens it with binary
        // input, InputLen 0 and RThreshold 0.
        EurothermQuietly([&] { m_ports.ClosePort(*m_port); });
        m_com.SetInputLen(0);
        m_com.SetInputMode(Serial::CommControl::InputModeBinary);
        m_com.SetRThreshold(0);
        EurothermQuietly([&] { m_ports.OpenPort(*m_port); });
        // Stale bytes are discarded before the write, so a late reply to an earlier request cannot
        // pass for this one's.
        if (m_com.PortOpen()) m_com.ClearInBuffer();
        m_com.Output(request);
        if (!expectReply) {
            // Nothing waits for the device here, and the port closes next: a serial port's
            // queued bytes must reach the line first.
            if (auto* serial = dynamic_cast<Serial::SerialPortLink*>(m_com.Link())) {
                serial->Port().flush();
                if (serial->Port().bytesToWrite() > 0) serial->Port().waitForBytesWritten(200);
            }
            result = Outcome::Ok;
            break;
        }
        // Byte 1 of the request is its function code. A read (3) expects 7 bytes; a write (6)
        // expects its 8-byte echo.
        const bool isRead = static_cast<quint8>(request.at(1)) == ModbusRtu::ReadHoldingRegisters;
        const qint32 expected = isRead ? ModbusRtu::ReadReplyLength : ModbusRtu::WriteReplyLength;
        // What has arrived is gathered as it comes; an exception reply is complete at 5 bytes,
        // so it need not wait out the time-out.
        abReply.clear();
        const auto gather = [&] {
            if (m_com.PortOpen() && m_com.InBufferCount() > 0) abReply += m_com.InputBytes();
        };
        const auto complete = [&] {
            gather();
            if (abReply.size() >= expected) return true;
            return abReply.size() == ModbusRtu::ExceptionReplyLength &&
                   ModbusRtu::CheckReply(request, abReply).Kind == ModbusRtu::ReplyKind::Exception;
        };
        {
            // The ReplyWait object lives only for the wait itself.
            const Serial::ReplyWait waiting;
            waitUntil(complete, nullptr, Serial::ReplyTimeoutMs(ReplyTimeoutMs));
        }
        gather();   // bytes past the expected length make the reply too long
        const ModbusRtu::Reply reply = ModbusRtu::CheckReply(request, abReply);
        // The length must match exactly. For example, a 7-byte read reply with a valid CRC
        // followed by 2 stray bytes is 9 bytes and goes to the retry prompt.
        if (reply.Kind == ModbusRtu::ReplyKind::Valid && abReply.size() == expected) {
            iLastValue = reply.Value;
            result = Outcome::Ok;
            break;
        }
        // A checked exception reply means the device answered, so there is no retry prompt; the
        // caller gets Outcome::Exception.
        if (reply.Kind == ModbusRtu::ReplyKind::Exception) {
            Ui::Prompt::Current().MsgBox(
                QStringLiteral("Communications with the temperature controller timed out, error condition %1").arg(reply.ExceptionCode),
                Ui::Exclamation, kEurothermTitle);
            result = Outcome::Exception;
            break;
        }
        // Silence, a short or long reply, or one that is not the answer to this request
        // (address, function code or CRC wrong): the same question to the user.
        EurothermQuietly([&] { m_ports.ClosePort(*m_port); });
        // The port is closed before the prompt, so nothing is held while the user decides.
        if (FSplash::Current()) FSplash::HideForMessage();
        Log(QStringLiteral("CEurotherm.SendString: could not communicate with the Eurotherm controller, asking for retry (%1 bytes: %2)")
                .arg(abReply.size())
                .arg(QString::fromLatin1(abReply.toHex(' '))));
        const int answer = Ui::Prompt::Current().MsgBox(
            QStringLiteral("Communications with the temperature controller have timed out.") + kEurothermCrLf + kEurothermCrLf +
                QStringLiteral("Please ensure that the temperature controller unit (on port %1) is switched on.").arg(m_com.CommPort()),
            Ui::RetryCancel + Ui::Exclamation, kEurothermTitle);
        // Retry resends the same request on a reopened port. The loop has no attempt limit; only
        // Cancel ends it.
        if (answer == Ui::Retry) {
            Log(QStringLiteral("CEurotherm.SendString: retry..."));
            continue;
        }
        Log(QStringLiteral("CEurotherm.SendString: cancelled..."));
        Ui::Prompt::Current().MsgBox(
            QStringLiteral("You can disable the temperature controller from the Advanced Settings (F4) window within Kestrova."),
            Ui::Information, kEurothermTitle);
        // Latches for the life of the object: SendString refuses every later request, including
        // the destructor's release write.
        fAbortComms = true;
        if (splashWasUp && FSplash::Current()) FSplash::ShowAgain();
        result = Outcome::Failed;
        break;
    }
    // Every path through the loop ends with the port closed and the guard cleared.
    EurothermQuietly([&] { m_ports.ClosePort(*m_port); });
    fHere = false;
    return result;
}

// Outcome::Exception and Failed both give nullopt; iLastValue is read only after an Ok.
std::optional<qint16> CEurotherm::ReadRegister(quint16 reg) {
    if (SendString(ModbusRtu::ReadRegister(Address, reg), true) != Outcome::Ok) return std::nullopt;
    return iLastValue;
}

std::optional<float> CEurotherm::CurrentTemp() {
    if (!fInitOK) {
        Log(QStringLiteral("CEurotherm.CurrentTemp: fInitOK = False"), MDebug::Warning);
        return std::nullopt;
    }
    // The register holds whole degrees, so the float never has a fraction.
    if (const auto v = ReadRegister(RegProcessValue)) return static_cast<float>(*v);
    // In debug mode SendString fails without sending, so this settings value is what callers see.
    if (DebugSwitch()) return EurothermSingle(Section, QStringLiteral("DebugCurrentTemp"), 0.0f);
    return std::nullopt;
}

std::optional<float> CEurotherm::TargetTemp() {
    if (!fInitOK) {
        Log(QStringLiteral("CEurotherm.TargetTemp: fInitOK = False"), MDebug::Warning);
        return std::nullopt;
    }
    if (const auto v = ReadRegister(RegSetPoint)) return static_cast<float>(*v);
    if (DebugSwitch()) return EurothermSingle(Section, QStringLiteral("DebugTargetTemp"), 0.0f);
    // Only the set-point read shows this message; CurrentTemp fails silently.
    Ui::Prompt::Current().MsgBox(QStringLiteral("A timeout error occurred while accessing the temperature controller.") + kEurothermCrLf +
                                     kEurothermCrLf + QStringLiteral("Please ensure that the unit is on."),
                                 Ui::Exclamation, kEurothermTitle);
    Log(QStringLiteral("CEurotherm.[Get].SetPoint: SendString failed"), MDebug::Warning);
    return std::nullopt;
}

bool CEurotherm::SetTargetTemp(float celsius) {
    if (!fInitOK) {
        Log(QStringLiteral("CEurotherm.TargetTemp: fInitOK = False"), MDebug::Warning);
        return false;
    }
    // The bounds are inclusive: -70 and 100 are accepted, -70.5 is not.
    if (celsius < LowestTarget || celsius > HighestTarget) {
        Log(QStringLiteral("CEurotherm.[Let].TargetTemp: target temperature ") + Vb::CStr(celsius) +
                QStringLiteral(" is out of range (-70 to +100)"),
            MDebug::Warning);
        return false;
    }
    // For example, 24.5 rounds to 24 (0x0018) and -10 gives 0xFFF6.
    const QByteArray frame = ModbusRtu::WriteRegister(Address, RegSetPoint, ModbusRtu::SetPointValue(celsius));
    // Any outcome but Ok also shows the message below, including an exception that SendString has
    // already reported.
    if (SendString(frame, true) == Outcome::Ok || DebugSwitch()) return true;
    Ui::Prompt::Current().MsgBox(QStringLiteral("A timeout error occurred while accessing the temperature controller.") + kEurothermCrLf +
                                     kEurothermCrLf + QStringLiteral("Please check that the unit is on."),
                                 Ui::Exclamation, kEurothermTitle);
    Log(QStringLiteral("CEurotherm.[Let].TargetTemp: timeout"), MDebug::Warning);
    return false;
}
