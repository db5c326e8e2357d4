// The hub's two-line display: messages, the status line and the clear timer. With
// Settings HubMessagesOff nothing is ever written to it.
#include "CKVHub.h"
#include "HubCommandSet.h"
#include "MDebug.h"
#include "VersionInfo.h"
#include <QTimer>

namespace {

// Greys the Start command while the display is written and gives it back its state on every
// way out.
class StartToolHold {
public:
    explicit StartToolHold(IKVHubHost& host) : m_host(host), m_kept(host.StartToolEnabled())
    {
        m_host.SetStartToolEnabled(false);
    }
    ~StartToolHold() { m_host.SetStartToolEnabled(m_kept); }
    StartToolHold(const StartToolHold&) = delete;
    StartToolHold& operator=(const StartToolHold&) = delete;

private:
    IKVHubHost& m_host;
    bool m_kept;
};

} // namespace

QString CKVHub::DisplayText(const QString& text)
{
    // The display shows 7-bit characters only, and a PRINT is echoed with its last character,
    // whose bit 7 would otherwise read as the hub's reset flag.
    QString shown = text.left(DisplayChars);
    for (QChar& c : shown)
        if (c.unicode() < 32 || c.unicode() > 126) c = QLatin1Char('?');
    return shown;
}

QString CKVHub::PrintCommand(const QString& text)
{
    QString command;
    command.append(QChar(HubCommandSet::PRINT));
    command.append(QChar(static_cast<ushort>(text.size())));
    command.append(text);
    return command;
}

QString CKVHub::StatusMessage(const QString& tacRangeStr, qint32 nsDelay, bool ledOn)
{
    return QStringLiteral("Mode=TCSPC TAC=") + tacRangeStr.leftJustified(5, QLatin1Char(' '), true) +
           QStringLiteral(" Delay=") + (QString::number(nsDelay) + QStringLiteral("ns")).leftJustified(4, QLatin1Char(' '), true) +
           QStringLiteral(" BVED=") + (ledOn ? QStringLiteral("on ") : QStringLiteral("off"));
}

QString CKVHub::ShutdownNotice(const QString& firmwareVersion)
{
    return HubCommandSet::ControllerText(4, firmwareVersion);
}

void CKVHub::StartClearTimer(qint32 ms)
{
    if (tmrClearLCD2) tmrClearLCD2->start(ms);
}

void CKVHub::ClearDisplay()
{
    if (m_hubMessagesOff) return;
    sRet = SendString(QString(QChar(HubCommandSet::CLEARDISPLAY)), 1, HubCommandSet::TimeoutDefault);
    if (fDebugNoHub || sRet == QLatin1String("!")) return;
    if (sRet.isEmpty()) {
        MDebug::Log(QStringLiteral("CKVHub.ClearDisplay: null return value"), MDebug::Warning);
        return;
    }
    CheckEcho(QStringLiteral("ClearDisplay"), QStringLiteral("!"));
}

void CKVHub::MsgPrint(const QString& sMsg, bool fClear)
{
    if (m_hubMessagesOff) {
        // The display stays dark, but a hub that was reset still has to be restarted with:
        // the notice is a box on the screen, not a line on the hub.
        if (fHubWasReset) ResetHub();
        return;
    }
    if (fDebugNoHub) {
        MDebug::Log(QStringLiteral("CKVHub.MsgPrint: Hub message changed to [%1]").arg(sMsg));
        return;
    }
    StartToolHold hold(Host());
    if (sMsg.size() > DisplayChars)
        MDebug::Log(QStringLiteral("CKVHub.MsgPrint: message longer than 20 characters, truncating"), MDebug::Warning);
    const QString text = DisplayText(sMsg);
    if (tmrClearLCD2) {
        tmrClearLCD2->stop();
        if (fDebugOutput) MDebug::Log(QStringLiteral("CKVHub.MsgPrint: ClearTimer off"));
    }
    ClearDisplay();
    // An empty message is the cleared display.
    if (!text.isEmpty()) {
        sRet = SendString(PrintCommand(text), 1, HubCommandSet::TimeoutDefault);
        if (CheckEchoWith(QStringLiteral("MsgPrint"), text.right(1), QString(), CollisionShortText()) == Echo::Collision)
            return;
    }
    if (fAbortComms) {
        MDebug::Log(QStringLiteral("CKVHub.MsgPrint: the hub did not answer, its message is not [%1]").arg(sMsg),
                    MDebug::Warning);
        if (fHubWasReset) ResetHub();
        return;
    }
    MDebug::Log(QStringLiteral("CKVHub.MsgPrint: Hub message changed to [%1]").arg(sMsg));
    if (fClear) {
        StartClearTimer(ClearDelayMs);
        if (fDebugOutput) MDebug::Log(QStringLiteral("CKVHub.MsgPrint: ClearTimer"));
    }
    if (fHubWasReset) ResetHub();
}

void CKVHub::DisplayStatusMessage()
{
    MDebug::Log(QStringLiteral("CKVHub.DisplayStatusMessage: ..."));
    if (m_hubMessagesOff) return;
    if (!fDebugNoHub) {
        StartToolHold hold(Host());
        sRet = SendString(QString(QChar(HubCommandSet::CLEAR1)), 1, HubCommandSet::TimeoutDefault);
        if (sRet == Collision) {
            MDebug::Log(QStringLiteral("CKVHub.DisplayStatusMessage: port collision handled, command not exectued"), MDebug::Warning);
            return;
        }
        if (sRet != QLatin1String("1"))
            MDebug::Log(QStringLiteral("CKVHub.DisplayStatusMessage: comms mismatch at CLEAR1, sRet = [%1]").arg(Codes(sRet)),
                        MDebug::Warning);
        const QString text = DisplayText(sStatusMsg);
        sRet = SendString(PrintCommand(text), 1, HubCommandSet::TimeoutDefault);
        if (sRet == Collision) {
            MDebug::Log(QStringLiteral("CKVHub.DisplayStatusMessage: port collision handled (1), command not exectued"));
            return;
        }
        if ((sRet.size() != 1 || text.isEmpty() || (sRet.at(0).unicode() & 0x7F) != text.back().unicode()))
            MDebug::Log(QStringLiteral("CKVHub.DisplayStatusMessage: comms mismatch at PRINT, sRet = [%1]").arg(Codes(sRet)),
                        MDebug::Warning);
        if (fAbortComms) {
            MDebug::Log(QStringLiteral("CKVHub.DisplayStatusMessage: the hub did not answer, status message not shown"),
                        MDebug::Warning);
            return;
        }
        StartClearTimer(ClearDelayMs);
    }
    MDebug::Log(QStringLiteral("CKVHub.DisplayStatusMessage: status message reads [%1]").arg(sStatusMsg));
    MDebug::Log(QStringLiteral("CKVHub.DisplayStatusMessage: OK"));
}

void CKVHub::DisplayStatusMessage(const QString& line)
{
    sStatusMsg = line;
    DisplayStatusMessage();
}

CKVHub::ClearTimerHold::ClearTimerHold(CKVHub& hub) : m_hub(hub)
{
    ++m_hub.m_clearHolds;
}

CKVHub::ClearTimerHold::~ClearTimerHold()
{
    if (--m_hub.m_clearHolds > 0 || !m_hub.m_clearOwed) return;
    m_hub.m_clearOwed = false;
    m_hub.StartClearTimer(ClearRetryMs);
}

void CKVHub::ForgetDisplayClear()
{
    m_clearOwed = false;
    if (!tmrClearLCD2 || !tmrClearLCD2->isActive()) return;
    tmrClearLCD2->stop();
    MDebug::Log(QStringLiteral("CKVHub.ForgetDisplayClear: the hub did not answer, its display is not cleared"));
}

void CKVHub::tmrClearLCD2_ThatTime()
{
    // Not under a window that waits for the user (a box, a file dialog): the reply is waited for
    // in an event loop of its own beneath the window, and the window's answer could not return
    // to its caller before the hub had answered. The window says when one waits (the rule of
    // every timed exchange); it is looked at again until the window has gone.
    if (Host().AWindowWaitsForTheUser()) {
        if (!m_clearWaitsForAWindow)
            MDebug::Log(QStringLiteral("CKVHub.tmrClearLCD2_ThatTime: a window waits for the user, clearing after it"));
        m_clearWaitsForAWindow = true;
        StartClearTimer(ClearRetryMs);
        return;
    }
    m_clearWaitsForAWindow = false;
    MDebug::Log(QStringLiteral("CKVHub.tmrClearLCD2_ThatTime: clearing hub display line 2"));
    tmrClearLCD2->stop();
    // A clear between the commands of a sequence would come between a command and the next
    // while the sequence's box is up; it waits for the sequence to end.
    if (m_clearHolds > 0) {
        m_clearOwed = true;
        MDebug::Log(QStringLiteral("CKVHub.tmrClearLCD2_ThatTime: commands under way, clearing after them"));
        return;
    }
    ClearDisplay();
    // A clear that met another command is tried again shortly; a silent or garbled hub is
    // not asked again every two seconds.
    if (!fDebugNoHub && sRet == Collision) StartClearTimer(ClearRetryMs);
}
