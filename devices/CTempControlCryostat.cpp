/*
 * Talks to a cryostat controller over a serial line with text commands ended by CR.
 * TempReplyFrames gathers received chunks until the reply ends in CR or outgrows Capacity, and
 * TempPortReplyBuffer feeds it from the port's receive events. CCryostat::SendString reopens the
 * port, writes, waits on that buffer and, on a time-out, asks the user to Retry or Cancel. Cancel
 * sets fAbortComms, after which this object sends no further commands. The constructor puts the
 * controller into remote, unlocked, heater-auto mode, and the readings and set point convert
 * between the device's kelvin and degrees C for each model.
 */
#include "CTempControlCryostat.h"
#include "AppError.h"
#include "CommControl.h"
#include "CommControlPort.h"
#include "FSplash.h"
#include "ICOMPortManager.h"
#include "MDebug.h"
#include "MGlobalsSettings.h"
#include "Prompt.h"
#include "Vb.h"
#include "WaitUntil.h"
#include "ReplyTimeout.h"
#include "ReplyWait.h"
#include <cmath>

using MDebug::Log;
using namespace TempControllers;

const QString CCryostat::Name = QStringLiteral("Oxford Instruments ITC50x with Optistat DN[-V]");

namespace {

const QString kCryostatSubsection = QStringLiteral("Settings\\TempControl\\Cryostat");
const QString kCryostatTitle = QStringLiteral("Temperature Controller");
const QString kCryostatCrLf = QStringLiteral("\r\n");

// Reads a numeric setting from the cryostat subsection on each call, returning def when it is
// unset.
float CryostatSingle(const QString& key, float def) {
    return static_cast<float>(MGlobals::GetSettingNumber(App, kCryostatSubsection, key, def));
}

// Logs at debug level and swallows an AppError from closing or opening the port, so the exchange
// goes on and the reply wait decides the outcome.
template <typename F> void CryostatQuietly(F&& f) {
    try {
        f();
    } catch (const AppError& e) {
        Log(QStringLiteral("CCryostat.SendString: serial error %1, %2 ignored").arg(e.Number).arg(e.Description), MDebug::Debug);
    }
}


} // namespace

// ---- the replies' framing --------------------------------------------------------------------

void TempReplyFrames::Take(const QByteArray& input) {
    // Once overflowed, all further input is ignored until Clear. The tail of an oversized reply
    // therefore can never look like a new complete reply.
    if (m_overflow || input.isEmpty()) return;
    // The test is on the running total: a chunk that would take it past Capacity discards
    // everything gathered so far, not just that chunk.
    if (m_bytes.size() + input.size() > Capacity) {
        Log(m_owner + QStringLiteral(": return buffer abRetBuf overflowed! The reply is longer than %1 bytes and is discarded")
                          .arg(Capacity),
            MDebug::Critical);
        m_bytes.clear();
        m_complete = false;
        m_overflow = true;
        return;
    }
    m_bytes += input;
    // Only a chunk that ends in a CR completes the reply.
    if (m_bytes.endsWith('\r')) m_complete = true;
}

// Resets all three states. SendString calls it before every write, including each retry.
void TempReplyFrames::Clear() {
    m_bytes.clear();
    m_complete = false;
    m_overflow = false;
}

TempPortReplyBuffer::TempPortReplyBuffer(Serial::CommControl& com, QObject* parent)
    : QObject(parent), TempReplyFrames(QStringLiteral("TempPortReplyBuffer")), m_com(com) {
    connect(&m_com, &Serial::CommControl::OnComm, this, [this] {
        // Only receive events feed the buffer, and every other comm event is ignored.
        if (m_com.CommEventValue() != Serial::CommControl::EvReceive) return;
        Take(m_com.InputBytes());
    });
}

// ---- the controller -------------------------------------------------------------------------

CCryostat::CCryostat(Serial::CommControl& com, ICOMPortManager& ports, ITempReplyBuffer* replies)
    : m_com(com), m_ports(ports), m_port(std::make_unique<CommControlPort>(com)), m_replies(replies) {
    // A buffer passed in is used but not owned. Without one, a TempPortReplyBuffer on the same
    // CommControl is created and owned here.
    if (!m_replies) {
        m_ownReplies = std::make_unique<TempPortReplyBuffer>(com);
        m_replies = m_ownReplies.get();
    }
    Log(QStringLiteral("CCryostat.Class_Initialize: ..."));
    const std::optional<qint32> port =
        ResolvePort({QStringLiteral("CCryostat"), Name, kCryostatSubsection, QStringLiteral("9600,N,8,2"), true}, m_ports, m_com);
    // When no port can be resolved, the mode commands are skipped and fInitOK stays false, so the
    // destructor sends nothing.
    if (!port) return;
    iPort = *port;
    // The model defaults to ITC502. Any other value than ITC502 or ITC503 logs an empty model
    // name, and ParseKelvin reads 0 for it.
    iModel = Vb::CLng(MGlobals::GetSetting(App, kCryostatSubsection, QStringLiteral("Model"), ITC502));
    QString model;
    if (iModel == ITC502) model = QStringLiteral("ITC502");
    else if (iModel == ITC503) model = QStringLiteral("ITC503");
    Log(QStringLiteral("CCryostat.Class_Initialize: controller model is ") + model);
    Log(QStringLiteral("CCryostat.Class_Initialize: setting into remote mode"));
    // Each of these three calls reads the status first, so the other half of its word is kept. A
    // Cancel in any of them sets fAbortComms, which skips the rest and leaves fInitOK false.
    Remote(true);
    Log(QStringLiteral("CCryostat.Class_Initialize: unlocking front panel"));
    Locked(false);
    Log(QStringLiteral("CCryostat.Class_Initialize: setting heater to auto"));
    HeaterAuto(true);
    fInitOK = !fAbortComms;
    if (!fInitOK) {
        Log(QStringLiteral("CCryostat.Class_Initialize: init failed, freeing port"));
        m_ports.UnassignPort(iPort);
        iPort = -1;
    }
    Log(QStringLiteral("CCryostat.Class_Initialize: OK, fInitOK = ") + Vb::CStr(fInitOK));
}

CCryostat::~CCryostat() {
    Log(QStringLiteral("CCryostat.Class_Terminate: ..."));
    if (fInitOK) {
        // The controller is returned to local mode and unlocked only when start-up succeeded.
        Remote(false);
        Locked(false);
    }
    Log(QStringLiteral("CCryostat.Class_Terminate: OK"));
}

qint32 CCryostat::ControllerPort() const { return m_com.CommPort(); }
void CCryostat::SetControllerPort(qint32 port) { MGlobals::SaveSetting(App, kCryostatSubsection, QStringLiteral("Port"), port); }
// The limits default to -196.15 and 26.85 degrees C when unset.
float CCryostat::MinTemp() const { return CryostatSingle(QStringLiteral("Min"), -196.15f); }
float CCryostat::MaxTemp() const { return CryostatSingle(QStringLiteral("Max"), 26.85f); }
void CCryostat::SetMinTemp(float c) { MGlobals::SaveSetting(App, kCryostatSubsection, QStringLiteral("Min"), QString::number(c)); }
void CCryostat::SetMaxTemp(float c) { MGlobals::SaveSetting(App, kCryostatSubsection, QStringLiteral("Max"), QString::number(c)); }

// Returns the reply without its CR. It returns an empty string after an abort, on re-entry, for a
// '$' command, on overflow, or when the user cancels.
QString CCryostat::SendString(const QString& command) {
    if (fAbortComms) {
        Log(QStringLiteral("CCryostat.SendString: fAbortComms = True, not sending command"));
        return QString();
    }
    if (fHere) {
        Log(QStringLiteral("CCryostat.SendString: fHere = True"), MDebug::Warning);
        return QString();
    }
    fHere = true;
    Log(QStringLiteral("CCryostat.SendString: sMsg = ") + command);
    QByteArray bytes = command.toLatin1();
    // A CR is added only when missing, so a command that already ends in CR is not doubled.
    if (!bytes.endsWith('\r')) bytes.append('\r');
    // Remembered so the splash comes back after the prompts only if it was showing when the
    // exchange began.
    const bool splashWasUp = FSplash::Current() != nullptr;
    QString reply;
    for (;;) {
        CryostatQuietly([&] { m_ports.ClosePort(*m_port); });
        m_com.SetInputLen(0);
        m_com.SetInputMode(Serial::CommControl::InputModeBinary);
        CryostatQuietly([&] { m_ports.OpenPort(*m_port); });
        // Stale bytes are dropped from both the port and m_replies before each write, so a retry
        // never sees the previous attempt's reply.
        if (m_com.PortOpen()) m_com.ClearInBuffer();
        m_replies->Clear();
        // A receive threshold of 1 lets OnComm receive events fill m_replies during the wait. It
        // is set back to 0 after the loop.
        m_com.SetRThreshold(1);
        m_com.Output(bytes);
        // Commands starting with '$' await no reply. The empty string they return looks the same
        // as a failure to the caller.
        if (command.startsWith(QLatin1Char('$'))) {
            Log(QStringLiteral("CCryostat.SendString: no reply required"));
            break;
        }
        {
            const Serial::ReplyWait waiting;
            // The wait ends on a complete reply, an overflow or the time-out scaled by
            // Serial::ReplyTimeoutMs.
            waitUntil([this] { return m_replies->Complete() || m_replies->Overflowed(); }, nullptr, Serial::ReplyTimeoutMs(ReplyTimeoutMs));
        }
        if (m_replies->Overflowed()) {
            // A reply that outgrew the buffer is no reply: the exchange fails, nothing more.
            Log(QStringLiteral("CCryostat.SendString: the reply to ") + command +
                    QStringLiteral(" overflowed the reply buffer and was discarded"),
                MDebug::Warning);
            break;
        }
        if (m_replies->Complete()) {
            reply = QString::fromLatin1(m_replies->Reply());
            Log(QStringLiteral("CCryostat.SendString: command reply received ") + reply);
            // Example: "R+02731\r" is returned as "R+02731".
            reply.chop(1);   // the CR
            break;
        }
        Log(QStringLiteral("CCryostat.SendString: could not communicate with the ITC50X, sMsg = ") + command, MDebug::Warning);
        if (FSplash::Current()) FSplash::HideForMessage();
        const int answer = Ui::Prompt::Current().MsgBox(
            QStringLiteral("Communications with the temperature controller timed out.") + kCryostatCrLf + kCryostatCrLf +
                QStringLiteral("Please ensure that the temperature controller unit (on port %1) is switched on.").arg(m_com.CommPort()),
            Ui::RetryCancel + Ui::Exclamation, kCryostatTitle);
        // Retry goes around the loop again: the port is reopened, the buffers are cleared and the
        // whole command is resent.
        if (answer == Ui::Retry) {
            Log(QStringLiteral("CCryostat.SendString: user chose Retry"));
            continue;
        }
        Log(QStringLiteral("CCryostat.SendString: user chose Cancel, fAbortComms = True"));
        Ui::Prompt::Current().MsgBox(
            QStringLiteral("You can disable the temperature controller from the Advanced Settings (F4) window within Kestrova."),
            Ui::Information, kCryostatTitle);
        // fAbortComms is never cleared in this object, so every later SendString returns empty
        // without sending.
        fAbortComms = true;
        if (splashWasUp && FSplash::Current()) FSplash::ShowAgain();
        break;
    }
    m_com.SetRThreshold(0);
    CryostatQuietly([&] { m_ports.ClosePort(*m_port); });
    fHere = false;
    return reply;
}

void CCryostat::GetStatus() {
    Log(QStringLiteral("CCryostat.GetStatus: ..."));
    // Sends "X" and reads the character after the first 'C' and after the first 'A'. Example: a
    // reply holding "C3" and "A1" means remote and unlocked, with the heater on auto and the gas
    // on manual. An empty reply leaves all four flags as they were.
    const QString s = SendString(QStringLiteral("X"));
    if (s.isEmpty()) {
        Log(QStringLiteral("CCryostat.GetStatus: SendString returned sNullString"));
        return;
    }
    const qsizetype c = s.indexOf(QLatin1Char('C'));
    // A letter that is last in the reply, or absent, yields a null QChar. That falls to the
    // default branch, which logs it and leaves the pair's flags unchanged.
    const QChar control = c >= 0 && c + 1 < s.size() ? s.at(c + 1) : QChar();
    switch (control.unicode()) {
    case '0': fRemote = false; fLocked = true; break;
    case '1': fRemote = true; fLocked = true; break;
    case '2': fRemote = false; fLocked = false; break;
    case '3': fRemote = true; fLocked = false; break;
    default: Log(QStringLiteral("CCryostat.GetStatus: Case Else (Control Panel), i = ") + control, MDebug::Warning); break;
    }
    const qsizetype a = s.indexOf(QLatin1Char('A'));
    const QChar flow = a >= 0 && a + 1 < s.size() ? s.at(a + 1) : QChar();
    switch (flow.unicode()) {
    case '0': fHeaterAuto = false; fGasAuto = false; break;
    case '1': fHeaterAuto = true; fGasAuto = false; break;
    case '2': fHeaterAuto = false; fGasAuto = true; break;
    case '3': fHeaterAuto = true; fGasAuto = true; break;
    default: Log(QStringLiteral("CCryostat.GetStatus: Case Else (Heater and Gas Flow), i = ") + flow, MDebug::Warning); break;
    }
    Log(QStringLiteral("CCryostat.GetStatus: OK"));
}

// The control word is remote (1) plus unlocked (2); the flow word heater auto (1) plus gas
// auto (2): each command sets one half and keeps the other.
void CCryostat::SetState(const QString& name, const QString& command) {
    Log(QStringLiteral("CCryostat.") + name + QStringLiteral(": ..."));
    if (!fAbortComms) {
        SendString(command);
        GetStatus();
    }
    Log(QStringLiteral("CCryostat.") + name + QStringLiteral(": OK"));
}

void CCryostat::Remote(bool on) {
    if (!fAbortComms) GetStatus();
    // Example: on=true with the panel locked sends "C1"; unlocked, it sends "C3". SetState then
    // reads the status again, so the flags show what the device reports.
    SetState(QStringLiteral("Remote"), QStringLiteral("C%1").arg((on ? 1 : 0) + (fLocked ? 0 : 2)));
}

void CCryostat::Locked(bool on) {
    if (!fAbortComms) GetStatus();
    SetState(QStringLiteral("Locked"), QStringLiteral("C%1").arg((fRemote ? 1 : 0) + (on ? 0 : 2)));
}

void CCryostat::HeaterAuto(bool on) {
    if (!fAbortComms) GetStatus();
    // Example: on=true with gas auto off sends "A1"; with gas auto on, "A3".
    SetState(QStringLiteral("HeaterAuto"), QStringLiteral("A%1").arg((on ? 1 : 0) + (fGasAuto ? 2 : 0)));
}

void CCryostat::GasAuto(bool on) {
    if (!fAbortComms) GetStatus();
    SetState(QStringLiteral("GasAuto"), QStringLiteral("A%1").arg((fHeaterAuto ? 1 : 0) + (on ? 2 : 0)));
}

std::optional<double> CCryostat::ParseKelvin(qint32 model, const QString& reply) {
    if (model == ITC502) {
        // "R", a sign and five digits in tenths of a kelvin.
        if (reply.size() != 7 || reply.at(0) != QLatin1Char('R')) return std::nullopt;
        if (reply.at(1) != QLatin1Char('+') && reply.at(1) != QLatin1Char('-')) return std::nullopt;
        for (int i = 2; i < 7; ++i)
            if (!reply.at(i).isDigit()) return std::nullopt;
        // Example: "R+02731" gives 273 from characters 2 to 5 plus 1 tenth, so 273.1.
        return reply.mid(2, 4).toInt() + reply.mid(6, 1).toInt() / 10.0;
    }
    if (model == ITC503) {
        if (reply.size() < 2 || reply.at(0) != QLatin1Char('R')) return std::nullopt;
        bool ok = false;
        // Everything after the 'R' is parsed, so "R77.35" reads 77.35. An unparsable rest returns
        // nullopt.
        const double v = reply.mid(1).trimmed().toDouble(&ok);   // always '.'
        return ok ? std::optional<double>(v) : std::nullopt;
    }
    // Other models yield 0.0, not nullopt, so a reading still succeeds.
    return 0.0;   // another model reads no values
}

QString CCryostat::TargetCommand(qint32 model, double kelvin) {
    if (model == ITC502) {
        // To a tenth as a decimal text would round it: 273.15 K is 2732 tenths, although the
        // double nearest 273.15 lies just below the half.
        const double tenths = std::round(std::round(kelvin * 1e6) / 1e5);
        return QStringLiteral("T%1").arg(static_cast<int>(tenths), 5, 10, QLatin1Char('0'));
    }
    // Example: 77.5 gives "T77.5" and 300 gives "T300".
    if (model == ITC503) return QStringLiteral("T") + QString::number(static_cast<float>(kelvin), 'g', 7);
    return QStringLiteral("T");
}

std::optional<double> CCryostat::ReadKelvin(const QString& command) {
    const QString reply = SendString(command);
    // An empty reply from a time-out, Cancel or abort returns nullopt without a log here. Only a
    // non-empty reply that does not parse is logged.
    if (reply.isEmpty()) return std::nullopt;
    const std::optional<double> k = ParseKelvin(iModel, reply);
    if (!k) Log(QStringLiteral("CCryostat: the reply to ") + command + QStringLiteral(" is not a reading: ") + reply, MDebug::Warning);
    return k;
}

std::optional<float> CCryostat::CurrentTemp() {
    if (!fInitOK) {
        Log(QStringLiteral("CCryostat.CurrentTemp: fInitOK = False"), MDebug::Warning);
        return std::nullopt;
    }
    const std::optional<double> k = ReadKelvin(QStringLiteral("R1"));
    if (!k) return std::nullopt;
    // The current reading is rounded to hundredths of a degree. TargetTemp returns the difference
    // unrounded.
    return static_cast<float>(std::round((*k - KelvinOffset) * 100.0) / 100.0);
}

std::optional<float> CCryostat::TargetTemp() {
    if (!fInitOK) {
        Log(QStringLiteral("CCryostat.TargetTemp: fInitOK = False"), MDebug::Warning);
        return std::nullopt;
    }
    const std::optional<double> k = ReadKelvin(QStringLiteral("R0"));
    if (!k) return std::nullopt;
    return static_cast<float>(*k - KelvinOffset);
}

bool CCryostat::SetTargetTemp(float celsius) {
    if (!fInitOK) {
        Log(QStringLiteral("CCryostat.TargetTemp: fInitOK = False"), MDebug::Warning);
        return false;
    }
    const double kelvin = static_cast<double>(celsius) + KelvinOffset;
    // Rounded as the device reads it, so 26.85 C is the 300 K limit itself.
    const double k = std::round(kelvin * 1000.0) / 1000.0;
    // The bounds are checked on the rounded kelvin. Out of range, the request is logged and false
    // is returned without anything being sent.
    if (k < LowestKelvin || k > HighestKelvin) {
        Log(QStringLiteral("CCryostat.TargetTemp: temperature is out of range (77 to 300°K) = %1°C (%2°K)")
                .arg(QString::number(celsius, 'g', 7), QString::number(k, 'g', 7)));
        return false;
    }
    // When the last status read showed local control, Remote(true) runs first, which reads the
    // status and switches modes before the set point goes out.
    if (!fRemote) Remote(true);
    const QString command = TargetCommand(iModel, k);
    const QString reply = SendString(command);
    if (reply.isEmpty()) {
        Log(QStringLiteral("CCryostat.TargetTemp: ") + command + QStringLiteral(" command had no reply"), MDebug::Warning);
        return false;
    }
    // A reply starting with '?' counts as rejected. Any other non-empty reply counts as success.
    if (reply.startsWith(QLatin1Char('?'))) {
        Log(QStringLiteral("CCryostat.TargetTemp: ") + command + QStringLiteral(" command failed, s = ") + reply, MDebug::Warning);
        return false;
    }
    return true;
}
