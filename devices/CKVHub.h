#pragma once
// CKVHub: the one object through which the program talks to the instrument hub. This part is
// the link under every hub command: a command (opcode byte, parameter bytes) goes out over the
// hub's serial port, or through the hub TDC card's command channel when the hub is reached
// over USB; the reply is waited for while the event loop keeps running, so timers, clicks and
// other hub calls can arrive meanwhile. Such a nested call gets the pseudo-reply "COLLISION"
// and sends nothing. The link also tests replies (echo, expected length), notices a hub that
// was reset, and writes the hub's two-line display.
//
// Every hub operation runs on the UI thread. A command's text holds one character per byte
// (codes 0-255), as the hub's command set is written.
#include "IKVHubHost.h"
#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>

class CommControlPort;
class ICOMPortManager;
class ITDCPicChannel;
class QTimer;
namespace Serial { class CommControl; }

class CKVHub : public QObject {
    Q_OBJECT
public:
    // What the link talks through. Com and Ports serve the serial link; Usb the hub TDC card's
    // channel. Host may be null (nothing to pause or grey).
    struct Links {
        Serial::CommControl* Com = nullptr;
        ICOMPortManager* Ports = nullptr;
        ITDCPicChannel* Usb = nullptr;
        IKVHubHost* Host = nullptr;
    };

    // The pseudo-reply of a command sent while another one waits.
    static const QString Collision;
    // The display: two lines of 20 characters.
    static constexpr qint32 DisplayChars = 40;
    static constexpr qint32 ClearDelayMs = 5000;
    static constexpr qint32 ClearRetryMs = 2000;
    // At most this many stale replies are drained from the card's channel before a command.
    static constexpr qint32 MaxUsbDrainReads = 30;

    explicit CKVHub(Links links, QObject* parent = nullptr);
    ~CKVHub() override;

    // Reads the link's switches: KVHub Debug and DebugOutput, Settings HubMessagesOff (the
    // display-clear timer exists only while hub messages are on).
    void ReadLinkSettings();

    // ---- the link
    // Sends one command and returns its reply text ("COLLISION" when another command waits,
    // empty after a time-out). iReturnNum reply bytes are waited for, lTimeOut ms at most.
    QString SendString(const QString& sMsg, qint32 iReturnNum, qint32 lTimeOut);
    // The same, for the hub diagnostics window.
    QString DoCmd(const QString& sCmd, qint32 iRet, qint32 lTimeOut) { return SendString(sCmd, iRet, lTimeOut); }
    // TESTCMD (255): one reply byte, 1500 ms; the reply is kept in sRet.
    QString TestCommand();
    // The reply bytes of the last command (a copy).
    QByteArray ReturnBytes() const { return m_returnBytes; }
    static QString ArrayToString(const QByteArray& bytes);
    // "c1,c2,..." (mismatch lines) and "c1:c2:..." (debug lines) of a reply.
    static QString Codes(const QByteArray& bytes, QChar separator = QLatin1Char(','));
    static QString Codes(const QString& text, QChar separator = QLatin1Char(','));

    // ---- the display
    void ClearDisplay();
    void MsgPrint(const QString& sMsg, bool fClear);
    void DisplayStatusMessage();
    // The 40-character status line: "Mode=TCSPC TAC=" + range (5) + " Delay=" + "<n>ns" (4) +
    // " BVED=" + "on " / "off".
    static QString StatusMessage(const QString& tacRangeStr, qint32 nsDelay, bool ledOn);
    // The text the display shows while the program is away.
    static QString ShutdownNotice(const QString& firmwareVersion);

    // ---- reply tests the command members use
    enum class Echo { Match, Collision, Mismatch };
    // Compares sRet with the expected reply; logs and boxes a collision or a mismatch under
    // the member's name ("[Let].BVRate", "Function.FindOpto" ...). extra goes before the codes
    // of the mismatch line ("fIsOn=True"). In the no-hub mode every reply passes.
    Echo CheckEcho(const QString& member, const QString& expected, const QString& extra = QString());
    // The same with the shorter collision box of the display writes.
    Echo CheckEchoWith(const QString& member, const QString& expected, const QString& extra, const QString& collisionBox);
    static const QString& CollisionShortText();
    bool ValidateReturn(quint8 commandByte);
    bool ValidateReturn2(qint32 expectedLength);
    // The restart notice, after every state-changing command once the hub reported a reset.
    void ResetHub();
    // The reply-check boxes are shown only while Settings MessageBoxesOff reads True.
    static bool MessageBoxesOn();
    static bool HubMessagesOff();

    // ---- state
    bool HubPresent() const { return m_hubPresent; }
    bool HubValid() const { return m_hubValid; }
    qint32 HubPort() const { return m_hubPort; }
    QString FirmwareVersion() const { return m_firmwareVersion; }
    // Set once by the start-up.
    void SetHubPresent(bool present) { m_hubPresent = present; }
    void SetHubValid(bool valid) { m_hubValid = valid; }
    void SetHubPort(qint32 port) { m_hubPort = port; }
    void SetFirmwareVersion(const QString& version) { m_firmwareVersion = version; }

    bool fHubIsUSB = false;
    QString sStatusMsg;
    QString sRet;
    bool fAbortComms = false;
    // True while a command is in SendString: the re-entrance guard (also fSendStringActive).
    bool fCommsBusy = false;
    bool fUsbReplySynced = false;
    bool fDebugNoHub = false;
    bool fDebugOutput = false;
    bool fInitialising = false;
    bool fSettingUpDevices = false;
    bool fHubWasReset = false;
    bool fFirstResetNotice = true;
    bool fShuttingDown = false;
    bool fCommsDisabled = false;

    QTimer* tmrTimeOut = nullptr;
    // Made only while hub messages are on.
    QTimer* tmrClearLCD2 = nullptr;

    void tmrTimeOut_ThatTime();
    void tmrClearLCD2_ThatTime();

private:
    QString SendString2(const QString& sMsg, qint32 iReturnNum, qint32 lTimeOut);
    QString UsbSendString(const QString& sMsg, qint32 iReturnNum, qint32 lTimeOut);
    bool WaitForUsbReply(qint32 count, QByteArray& reply);
    void DrainUsbReplies();
    void ApplySingleByteRule(quint8 opcode, qint32 iReturnNum, const char* where);
    // The PRINT frame of a text (cut to the display, 7-bit characters only).
    static QString PrintCommand(const QString& text);
    static QString DisplayText(const QString& text);
    // Greys the Start command for a display write and gives it its state back afterwards.
    void StartClearTimer(qint32 ms);
    IKVHubHost& Host();

    Links m_links;
    NoKVHubHost m_noHost;
    std::unique_ptr<CommControlPort> m_port;
    QByteArray m_returnBytes;
    bool m_hubMessagesOff = false;
    bool m_hubPresent = false;
    bool m_hubValid = false;
    qint32 m_hubPort = 0;
    QString m_firmwareVersion = QStringLiteral("1.0");
};
