// The hub link: one command on the wire at a time, its reply waited for while the event loop
// runs, tested, and the hub-reset flag noticed.
#include "CKVHub.h"
#include "ErrorBoundary.h"
#include "AppError.h"
#include "CommControl.h"
#include "CommControlPort.h"
#include "HubDeviceOwner.h"
#include "Exchange.h"
#include "HubCommandSet.h"
#include "ICOMPortManager.h"
#include "ITDCPicChannel.h"
#include "MDebug.h"
#include "MGlobalsSettings.h"
#include "Prompt.h"
#include "ReplyTimeout.h"
#include "WaitUntil.h"
#include <QTimer>
#include <algorithm>
#include <exception>

namespace {

// This box text is used by CheckEcho when a command met another exchange.
const QString kCollisionRetry = QStringLiteral(
    "There was a communications collision during access to the Kestrova Hub, please try the command again.");
// This shorter text is used by CheckEchoWith callers that pass CollisionShortText, and by
// ValidateReturn and ValidateReturn2.
const QString kCollisionShort = QStringLiteral("There was a communications collision during access to the Kestrova Hub.");

void Box(const QString& text, int style, const QString& title) {
    Ui::Prompt::Current().MsgBox(text, style, title);
}

} // namespace

// SendString returns this sentinel instead of a reply when an exchange is already under way.
// Callers compare sRet with it to tell a collision apart from a wrong echo.
const QString CKVHub::Collision = QStringLiteral("COLLISION");

CKVHub::CKVHub(Surroundings links, QObject* parent) : QObject(parent), m_links(links)
{
    // The port wrapper exists only when a serial control was given. SendString2 checks m_links.Com
    // before it is used.
    if (m_links.Com) m_port = std::make_unique<CommControlPort>(*m_links.Com);
    tmrTimeOut = new QTimer(this);
    tmrTimeOut->setSingleShot(true);
    tmrTimeOut->setTimerType(Qt::PreciseTimer);
    // The timer's handler runs inside ErrorBoundary, so an exception from it is handled there
    // instead of escaping into the event loop.
    connect(tmrTimeOut, &QTimer::timeout, this,
            [this] { ErrorBoundary::Run(QStringLiteral("CKVHub.tmrTimeOut_Timer"), [this] { tmrTimeOut_ThatTime(); }); });
}


CKVHub::~CKVHub() = default;

void CKVHub::SetBoards(bool brevita, bool delays, bool tac, bool motor) {
    m_brevitaPresent = brevita;
    m_delaysPresent = delays;
    m_tacPresent = tac;
    m_motorPresent = motor;
}

// The clear timer is created or deleted to match HubMessagesOff. The display code tests
// tmrClearLCD2 for null before using it, and repeated calls never leave more than one timer.
void CKVHub::ReadLinkSettings()
{
    fDebugNoHub = MGlobals::GetSettingBool(QStringLiteral("KVHub"), QStringLiteral("Debug"), false);
    fDebugOutput = MGlobals::GetSettingBool(QStringLiteral("KVHub"), QStringLiteral("DebugOutput"), false);
    m_hubMessagesOff = HubMessagesOff();
    if (!m_hubMessagesOff && !tmrClearLCD2) {
        tmrClearLCD2 = new QTimer(this);
        tmrClearLCD2->setSingleShot(true);
        connect(tmrClearLCD2, &QTimer::timeout, this,
                [this] { ErrorBoundary::Run(QStringLiteral("CKVHub.tmrClearLCD2_Timer"), [this] { tmrClearLCD2_ThatTime(); }); });
    } else if (m_hubMessagesOff && tmrClearLCD2) {
        delete tmrClearLCD2;
        tmrClearLCD2 = nullptr;
    }
}

bool CKVHub::MessageBoxesOn()
{
    return MGlobals::GetSettingBool(QStringLiteral("Settings"), QStringLiteral("MessageBoxesOff"), false);
}

bool CKVHub::HubMessagesOff()
{
    return MGlobals::GetSettingBool(QStringLiteral("Settings"), QStringLiteral("HubMessagesOff"), false);
}

// Without a host, the built-in m_noHost is returned, so callers always get a reference.
IKVHubHost& CKVHub::Host()
{
    return m_links.Host ? *m_links.Host : m_noHost;
}

QString CKVHub::ArrayToString(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes);
}

// Writes each byte as its decimal value. With ':' as separator, the bytes 'A' and 0xFF give
// "65:255".
QString CKVHub::Codes(const QByteArray& bytes, QChar separator)
{
    QStringList codes;
    for (char c : bytes) codes << QString::number(static_cast<quint8>(c));
    return codes.join(separator);
}

QString CKVHub::Codes(const QString& text, QChar separator)
{
    return Codes(text.toLatin1(), separator);
}

// ---------------------------------------------------------------------------------------------

QString CKVHub::SendString(const QString& sMsg, qint32 iReturnNum, qint32 lTimeOut)
{
    // The opcode is only needed for the collision log line.
    const quint8 opcode = sMsg.isEmpty() ? 0 : static_cast<quint8>(sMsg.at(0).unicode() & 0xFF);
    // The reply is awaited while the event loop runs, so a timer handler can call in during an
    // exchange. Such a second command gets Collision and never touches the port.
    if (fCommsBusy) {
        MDebug::Log(QStringLiteral("CKVHub.SendString: comms collision, command is %1, exiting").arg(opcode), MDebug::Warning);
        return Collision;
    }
    fCommsBusy = true;
    IKVHubHost& host = Host();
    // Thermometer sampling is paused for the exchange. Restore's destructor puts it back and
    // clears fCommsBusy on every way out, including exceptions.
    const bool thermometerWasOn = host.SampleThermoTimerEnabled();
    host.SetSampleThermoTimerEnabled(false);
    struct Restore {
        CKVHub& hub;
        IKVHubHost& host;
        bool thermometer;
        ~Restore() {
            host.SetSampleThermoTimerEnabled(thermometer);
            hub.fCommsBusy = false;
        }
    } restore{*this, host, thermometerWasOn};
    const QString reply = m_hubIsUSB ? UsbSendString(sMsg, iReturnNum, lTimeOut) : SendString2(sMsg, iReturnNum, lTimeOut);
    // After a failed exchange any pending display clear is dropped, so the clear timer does not
    // keep asking a hub that is not answering.
    if (fAbortComms && !fDebugNoHub) ForgetDisplayClear();
    return reply;
}

QString CKVHub::SendString2(const QString& sMsg, qint32 iReturnNum, qint32 lTimeOut)
{
    // A debug run without a hub answers with an empty reply and a single zero byte.
    if (fDebugNoHub) {
        m_returnBytes = QByteArray(1, '\0');
        return QString();
    }
    const QByteArray out = sMsg.toLatin1();
    const quint8 opcode = out.isEmpty() ? 0 : static_cast<quint8>(out.at(0));
    Serial::CommControl* com = m_links.Com;
    if (!com || !m_links.Ports) {
        MDebug::Log(QStringLiteral("CKVHub.SendString2: no serial port for the hub"), MDebug::Warning);
        fAbortComms = true;
        m_returnBytes = QByteArray(1, '\0');
        return QString();
    }
    com->SetInputLen(0);
    if (fDebugOutput) {
        MDebug::Log(QStringLiteral("CKVHub.SendString2: port open"));
        MDebug::Log(QStringLiteral("CKVHub.SendString2: sOut = ") + Codes(out, QLatin1Char(':')));
    }
    // The port is opened for each command and closed before returning. fAbortComms is reset only
    // once the port has been opened.
    m_links.Ports->OpenPort(*m_port);
    fAbortComms = false;
    if (fDebugOutput) MDebug::Log(QStringLiteral("CKVHub.SendString2: timeout = %1ms").arg(lTimeOut));

    Serial::ByteLink* link = com->Link();
    Serial::ExchangeResult result;
    if (link) {
        Serial::ExchangeRequest request;
        request.Send = out;
        // At least one byte is always allowed, even when no reply is expected.
        request.ExpectedLength = qMax(iReturnNum, 0);
        request.MaxLength = qMax(iReturnNum, 1);
        request.TimeoutMs = lTimeOut;
        result = Serial::Exchange(*link, request);
    }
    // A missing link and a timed-out exchange end the same way as the timer firing: fAbortComms is
    // set and any wait is woken.
    if (!link || result.Status == Serial::ExchangeStatus::TimedOut) {
        // Nothing can arrive on a port that did not open (its box has been shown).
        tmrTimeOut_ThatTime();
    } else if (!result.Ok()) {
        MDebug::Log(QStringLiteral("CKVHub.SendString2: %1 %2").arg(Serial::StatusName(result.Status), link->LastError()),
                    MDebug::Warning);
        fAbortComms = true;
    }

    QString reply;
    if (fAbortComms) {
        if (fDebugOutput) MDebug::Log(QStringLiteral("CKVHub.SendString2: comms timeout"), MDebug::Warning);
        m_returnBytes = QByteArray(1, '\0');
        // A time-out during shutdown disables all later commands.
        if (fShuttingDown) {
            fCommsDisabled = true;
            MDebug::Log(QStringLiteral("CKVHub.SendString2: timeout during shutdown, further comms disabled"), MDebug::Warning);
        }
    } else {
        // Everything waiting: a hub that sent more than asked shows it here.
        m_returnBytes = result.Reply + link->Read();
        // The byte rule runs on everything that was read, so extra bytes from the hub are cut down
        // to the last one there.
        ApplySingleByteRule(opcode, iReturnNum, "CKVHub.SendString2");
        reply = ArrayToString(m_returnBytes);
        if (fDebugOutput) MDebug::Log(QStringLiteral("CKVHub.SendString2: back (sOut) = ") + Codes(m_returnBytes, QLatin1Char(':')));
    }
    if (fDebugOutput) MDebug::Log(QStringLiteral("CKVHub.SendString2: port closed"));
    m_links.Ports->ClosePort(*m_port);
    return reply;
}

// This applies only when one byte was asked for and something arrived. TESTCMD is checked for 0xFF
// and kept whole. PORT and E2READ data stays untouched. Other opcodes keep only the last byte, and
// echoes that can carry the reset flag have bit 7 tested and cleared first.
void CKVHub::ApplySingleByteRule(quint8 opcode, qint32 iReturnNum, const char* where)
{
    if (iReturnNum != 1 || m_returnBytes.isEmpty()) return;
    const QString source = QString::fromLatin1(where);
    if (opcode == HubCommandSet::TESTCMD) {
        if (m_returnBytes != QByteArray(1, '\xFF'))
            MDebug::Log(source + QStringLiteral(": TESTCMD error, return value is ") + Codes(m_returnBytes), MDebug::Warning);
        return;
    }
    // A port or EEPROM read is data byte for byte and is taken as it came.
    if (opcode == HubCommandSet::PORT || opcode == HubCommandSet::E2READ) return;
    // A value's bit 7 is data; in an echo it says the hub restarted since the last command.
    // Either way a hub that answered more than once is read by its last byte.
    if (!HubCommandSet::ReplyCanFlagReset(opcode)) {
        m_returnBytes = m_returnBytes.right(1);
        return;
    }
    // For example, an echo of 0xA7 raises the reset notice and is kept as 0x27.
    if (static_cast<quint8>(m_returnBytes.at(0)) & 0x80) {
        // The box appears once per run. fHubWasReset then stays set, and each command that sees it
        // shows ResetHub's box.
        if (fFirstResetNotice) {
            MDebug::Log(source + QStringLiteral(": return bit 7 set, hub has been reset"));
            Box(QStringLiteral("Kestrova Hub has been reset!\n\nHub settings will now be updated."), Ui::Information,
                QStringLiteral("Kestrova Hub Reset"));
            fHubWasReset = true;
            fFirstResetNotice = false;
        }
    }
    m_returnBytes[0] = static_cast<char>(static_cast<quint8>(m_returnBytes.at(0)) & 0x7F);
    m_returnBytes = m_returnBytes.right(1);
}

// Wakes WaitUntil as well as setting fAbortComms, so a pending reply wait ends as soon as the
// time-out fires.
void CKVHub::tmrTimeOut_ThatTime()
{
    tmrTimeOut->stop();
    MDebug::Log(QStringLiteral("CKVHub.tmrTimeOut_ThatTime: timeout timer fired"), MDebug::Warning);
    fAbortComms = true;
    WaitUntil::Wake();
}

// ---- USB: through the hub TDC card's command channel ----------------------------------------

void CKVHub::DrainUsbReplies()
{
    MDebug::Log(QStringLiteral("UsbSendString: checking for buffered replies..."));
    // Reads one byte at a time, at most MaxUsbDrainReads times, and stops at the first read whose
    // second byte is NoReplyYet.
    for (qint32 reads = 0; reads < MaxUsbDrainReads; ++reads) {
        const QByteArray r = m_links.Usb->TDCReadPICreply(1);
        if (r.size() > 1 && static_cast<quint8>(r.at(1)) == ITDCPicChannel::NoReplyYet) break;
    }
    MDebug::Log(QStringLiteral("...done"));
}

// A reply whose second byte is NoReplyYet means nothing has arrived yet. Only an arrived reply
// returns true; an abort through fAbortComms or the wait's own limit returns false.
bool CKVHub::WaitForUsbReply(qint32 count, QByteArray& reply, qint32 timeoutMs)
{
    ITDCPicChannel* usb = m_links.Usb;
    const auto arrived = [&] {
        const QByteArray r = usb->TDCReadPICreply(count);
        if (r.size() > 1 && static_cast<quint8>(r.at(1)) == ITDCPicChannel::NoReplyYet) return false;
        reply = r;
        return true;
    };
    // tmrTimeOut normally ends the wait. The wait keeps a limit of its own, the command's
    // time-out, so that a timer that was not started (or was stopped meanwhile) cannot leave
    // the program waiting for a reply for good; it then ends as the timer would have.
    const qint32 limitMs = timeoutMs > 0 ? timeoutMs : HubCommandSet::TimeoutDefault;
    const WaitResult result = waitUntil(arrived, &fAbortComms, limitMs);
    if (result == WaitResult::TimedOut) {
        tmrTimeOut->stop();
        MDebug::Log(QStringLiteral("CKVHub.WaitForUsbReply: no reply within %1 ms").arg(limitMs), MDebug::Warning);
        fAbortComms = true;
    }
    return result == WaitResult::Done;
}

QString CKVHub::UsbSendString(const QString& sMsg, qint32 iReturnNum, qint32 lTimeOut)
{
    // The command's time-out as this process allows a device (the serial exchange stretches its
    // own the same way).
    const qint32 replyMs = static_cast<qint32>(std::min<qint64>(Serial::ReplyTimeoutMs(lTimeOut), 24 * 3600 * 1000));
    const QByteArray out = sMsg.toLatin1();
    const quint8 opcode = out.isEmpty() ? 0 : static_cast<quint8>(out.at(0));
    // Every failure clears fUsbReplySynced, so the next command drains stale replies before
    // sending.
    const auto fail = [this](const QString& description) {
        MDebug::Log(QStringLiteral("CKVHub.UsbSendString: error ") + description);
        fAbortComms = true;
        m_returnBytes = QByteArray(1, '\0');
        tmrTimeOut->stop();
        fUsbReplySynced = false;
        return QString();
    };
    if (!m_links.Usb) {
        // The card has gone (the shutdown releases it before the hub): a lost link.
        if (fShuttingDown) fCommsDisabled = true;
        return fail(QStringLiteral("no hub TDC card channel"));
    }
    try {
        fAbortComms = false;
        // A motor move is started by the card from the command's own bytes; stale replies go
        // first so that the move's echo is the one awaited.
        if (opcode == HubCommandSet::MOVEMONO || !fUsbReplySynced) DrainUsbReplies();
        // Holds the parameters until a reply replaces them.
        m_returnBytes = out.mid(1);
        MDebug::Log(QStringLiteral("CKVHub.UsbSendString: sOut = %1 with expected count=%2").arg(sMsg).arg(iReturnNum));

        // A PRINT carries its length in byte 1 and its text from byte 2. Text that is not a
        // controller text never reaches the card: the echo is faked from its last character, which
        // is what the echo tests expect.
        if (opcode == HubCommandSet::PRINT) {
            const QByteArray text = out.mid(2);
            const qint32 code = HubCommandSet::ControllerTextCode(QString::fromLatin1(text), m_firmwareVersion);
            if (code < 0) {
                MDebug::Log(QStringLiteral("CKVHub.UsbSendString: loopback LCD command"));
                m_returnBytes = text.right(1);
                return ArrayToString(m_returnBytes);
            }
            MDebug::Log(QStringLiteral("CKVHub.UsbSendString: remapping LCD command"));
            // The reply to the clear only needs to arrive, or time out; its content is ignored.
            m_links.Usb->TDCSendPICstring(HubCommandSet::CLEAR1, QByteArray(1, '\0'));
            fAbortComms = false;
            tmrTimeOut->start(replyMs);
            QByteArray ignored;
            WaitForUsbReply(1, ignored, replyMs);
            tmrTimeOut->stop();
            QByteArray data;
            data.append(static_cast<char>(code));
            data.append('\0');
            m_links.Usb->TDCSendPICstring(HubCommandSet::PRINT, data);
        } else if (opcode == HubCommandSet::CLEAR1) {
            m_returnBytes = QByteArray(1, '\0');
            return QStringLiteral("1");
        } else if (opcode == HubCommandSet::MOVEMONO) {
            // A move needs channel, count high, count low and direction. The bytes 1, 3, 232, 0
            // give channel 1 and 3*256+232 = 1000 steps.
            if (out.size() < 5) return fail(QStringLiteral("motor move without its channel, count and direction"));
            m_links.Usb->MoveMotor(static_cast<quint8>(out.at(1)),
                                   static_cast<quint8>(out.at(2)) * 256 + static_cast<quint8>(out.at(3)),
                                   static_cast<quint8>(out.at(4)));
        } else {
            m_links.Usb->TDCSendPICstring(opcode, out.mid(1));
        }

        fAbortComms = false;
        fUsbReplySynced = true;
        tmrTimeOut->start(replyMs);
        QByteArray reply;
        // A missing reply is not routed through fail. The timer is still stopped and the sync
        // cleared, so the next command drains first.
        if (!WaitForUsbReply(iReturnNum, reply, replyMs)) {
            tmrTimeOut->stop();
            MDebug::Log(QStringLiteral("CKVHub.UsbSendString: reply timeout"));
            m_returnBytes = QByteArray(1, '\0');
            fUsbReplySynced = false;
            return QString();
        }
        // A reply longer than asked for is cut to the requested count before the byte rule runs.
        m_returnBytes = reply.left(qMax(iReturnNum, 0));
        tmrTimeOut->stop();
        ApplySingleByteRule(opcode, iReturnNum, "CKVHub.UsbSendString");
        return ArrayToString(m_returnBytes);
    } catch (const AppError& e) {
        return fail(e.Description);
    } catch (const std::exception& e) {
        return fail(QString::fromLocal8Bit(e.what()));
    }
}

// ---- commands and reply tests ---------------------------------------------------------------

QString CKVHub::TestCommand()
{
    // Stores the reply in sRet as well, like every command.
    sRet = SendString(QString(QChar(HubCommandSet::TESTCMD)), 1, HubCommandSet::TimeoutDefault);
    return sRet;
}

CKVHub::Echo CKVHub::CheckEcho(const QString& member, const QString& expected, const QString& extra)
{
    return CheckEchoWith(member, expected, extra, kCollisionRetry);
}

// One-character replies are compared without bit 7, so 0xA7 matches "'". Longer replies must be
// equal exactly. A debug run without a hub always matches. A collision and a mismatch are told
// apart so that callers can stop on a collision only.
CKVHub::Echo CKVHub::CheckEchoWith(const QString& member, const QString& expected, const QString& extra,
                                   const QString& collisionBox)
{
    // Bit 7 of an echo is the reset flag, which the link has already taken off.
    const auto same = [](const QString& a, const QString& b) {
        if (a.size() != 1 || b.size() != 1) return a == b;
        return (a.at(0).unicode() & 0x7F) == (b.at(0).unicode() & 0x7F);
    };
    if (fDebugNoHub || same(sRet, expected)) return Echo::Match;
    if (sRet == Collision) {
        MDebug::Log(QStringLiteral("CKVHub.%1: port collision handled, command not exectued").arg(member), MDebug::Warning);
        if (MessageBoxesOn()) Box(collisionBox, Ui::Exclamation, QStringLiteral("Communications Collision"));
        return Echo::Collision;
    }
    // A time-out leaves no reply at all: say so, or the line ends in nothing after its comma.
    const QString reply = sRet.isEmpty() ? QStringLiteral("no reply") : Codes(sRet);
    MDebug::Log(QStringLiteral("CKVHub.%1: comms mismatch, %2%3")
                    .arg(member, extra.isEmpty() ? QString() : extra + QStringLiteral(", "), reply),
                MDebug::Critical);
    if (MessageBoxesOn()) Box(QStringLiteral("Communications mismatch."), Ui::Exclamation, QStringLiteral("Kestrova Hub"));
    return Echo::Mismatch;
}

// Succeeds only when the reply is the single byte commandByte. A wrong byte, an empty reply and a
// collision all return false, and the collision box is shown for each of them.
bool CKVHub::ValidateReturn(quint8 commandByte)
{
    if (sRet.size() == 1) {
        if (static_cast<quint8>(sRet.at(0).unicode() & 0xFF) == commandByte) return true;
        MDebug::Log(QStringLiteral("CKVHub.ValidateReturn: single char return is NOT command byte, CMD = %1, sRet = %2")
                        .arg(commandByte)
                        .arg(Codes(sRet)),
                    MDebug::Critical);
        return false;
    }
    if (sRet == Collision)
        MDebug::Log(QStringLiteral("CKVHub.ValidateReturn: port collision handled, command not exectued"), MDebug::Warning);
    else
        MDebug::Log(QStringLiteral("CKVHub.ValidateReturn: comms mismatch, [%1]").arg(Codes(sRet)), MDebug::Critical);
    if (MessageBoxesOn()) Box(kCollisionShort, Ui::Exclamation, QStringLiteral("Communications Collision"));
    return false;
}

bool CKVHub::ValidateReturn2(qint32 expectedLength)
{
    // Succeeds only when the reply length is exactly expectedLength. The Collision sentinel is
    // excluded even if its length happens to match.
    if (sRet.size() == expectedLength && sRet != Collision) return true;
    if (sRet == Collision) {
        MDebug::Log(QStringLiteral("CKVHub.ValidateReturn2: port collision handled, command not exectued"), MDebug::Warning);
    } else if (fAbortComms) {
        MDebug::Log(QStringLiteral("CKVHub.ValidateReturn2: Len(sRet) = %1, expected = %2, fAbortComms = True")
                        .arg(sRet.size())
                        .arg(expectedLength),
                    MDebug::Warning);
    } else if (!fDebugNoHub) {
        MDebug::Log(QStringLiteral("CKVHub.ValidateReturn2: Len(sRet) = %1, expected = %2, BUT fAbortComms = False, UNKNOWN ERROR")
                        .arg(sRet.size())
                        .arg(expectedLength),
                    MDebug::Critical);
    }
    if (MessageBoxesOn()) Box(kCollisionShort, Ui::Exclamation, QStringLiteral("Communications Collision"));
    return false;
}

// Only the log entry and the box come from here; fHubWasReset stays set.
void CKVHub::ResetHub()
{
    MDebug::Log(QStringLiteral("CKVHub.ResetHub: ..."));
    Box(QStringLiteral("The Kestrova Hub has been reset.\n\nYou must quit Kestrova and restart in order for the "
                       "software to synchronise settings with the Hub."),
        Ui::Exclamation, QStringLiteral("Hub Reset"));
}

const QString& CKVHub::CollisionShortText()
{
    return kCollisionShort;
}

// True only outside debug mode, when the last exchange got no answer. Callers then leave the
// program's record of the setting as it was.
bool CKVHub::NotTaken(const QString& member, const QString& what) const
{
    if (fDebugNoHub || !fAbortComms) return false;
    MDebug::Log(QStringLiteral("CKVHub.%1: the hub did not answer, %2").arg(member, what), MDebug::Warning);
    return true;
}

// Builds the command as the opcode character followed by the parameters read as Latin-1, one
// character per byte.
QString CKVHub::Send(quint8 opcode, const QByteArray& params, qint32 replyBytes, qint32 timeoutMs)
{
    return SendString(QString(QChar(opcode)) + QString::fromLatin1(params), replyBytes, timeoutMs);
}
