#pragma once
// CKVHub: the one object through which the program talks to the instrument hub.
//
// The link (CKVHub_Link.cpp): a command (opcode byte, parameter bytes) goes out over the hub's
// serial port, or through the hub TDC card's command channel when the hub is reached over USB;
// the reply is waited for while the event loop keeps running, so timers, clicks and other hub
// calls can arrive meanwhile. Such a nested call gets the pseudo-reply "COLLISION" and sends
// nothing. The link also tests replies (echo, expected length), notices a hub that was reset,
// and writes the hub's two-line display (CKVHub_Display.cpp).
//
// On it: the LED source (CKVHub_Light.cpp), the TAC range, coaxial delay and time expander
// (CKVHub_Timing.cpp), the bus, stirrers, thermometer and detector modules (CKVHub_Bus.cpp),
// the motors (CKVHub_Motors.cpp) and focus mounts (CKVHub_Focus.cpp), and the start-up and
// shutdown (CKVHub_Startup.cpp).
//
// Every hub operation runs on the UI thread. A command's text holds one character per byte
// (codes 0-255), as the hub's command set is written.
#include "IKVHub.h"
#include "IKVHubHost.h"
#include <QByteArray>
#include <QObject>
#include <QString>
#include <array>
#include <map>
#include <memory>
#include <optional>

class CDAQCard;
class CommControlPort;
class HubDeviceOwner;
class IHubDevices;
class ICOMPortManager;
class IDevices;
class ITDCCardRole;
class ITDCPicChannel;
class QTimer;
namespace Serial { class CommControl; }

class CKVHub : public QObject, public IKVHub {
    Q_OBJECT
public:
    // What the hub talks through and to. Com and Ports serve the serial link; Usb the hub TDC
    // card's channel; Devices is the registry the hub's devices are registered in; Card the
    // acquisition card (its type decides the link, the TDC card takes the time range). Any may
    // be null: what needs it then fails with a log line.
    struct Surroundings {
        Serial::CommControl* Com = nullptr;
        ICOMPortManager* Ports = nullptr;
        ITDCPicChannel* Usb = nullptr;
        IKVHubHost* Host = nullptr;
        IDevices* Devices = nullptr;
        CDAQCard* Card = nullptr;
    };

    // The pseudo-reply of a command sent while another one waits.
    static const QString Collision;
    // The display: two lines of 20 characters.
    static constexpr qint32 DisplayChars = 40;
    static constexpr qint32 ClearDelayMs = 5000;
    static constexpr qint32 ClearRetryMs = 2000;
    // At most this many stale replies are drained from the card's channel before a command.
    static constexpr qint32 MaxUsbDrainReads = 30;
    // Device functions: 1-3 monochromators, 4-6 polarisers, 7 sample turret; up to 9 listed.
    static constexpr qint32 MaxDevice = 9;
    // The external turret's opto search is repeated at most this many rounds.
    static constexpr qint32 MaxTurretSearchRounds = 3;

    explicit CKVHub(Surroundings links, QObject* parent = nullptr);
    ~CKVHub() override;

    // ---- start-up and shutdown (CKVHub_Startup.cpp)
    // The hub's coming to life: settings, port, INIT, boards, firmware, LED, delay, TAC,
    // devices, thermometer, stirrers, focus mounts, first display texts.
    void Initialise();
    // The orderly end: stirrers, LED output, the waiting text on the display, the port.
    void Release() override;
    // Called by the main window during unload; the work is in Release.
    void Shutdown() override {}
    // GETVER: "<major>.<minor>", empty when the hub did not tell.
    QString GetVersion(qint32& major, qint32& minor);
    void CheckBoards(quint8 byte0, quint8 byte1);

    // Reads the link's switches: KVHub Debug and DebugOutput, Settings HubMessagesOff (the
    // display-clear timer exists only while hub messages are on).
    void ReadLinkSettings();

    // ---- the link (CKVHub_Link.cpp)
    // Sends one command and returns its reply text ("COLLISION" when another command waits,
    // empty after a time-out). iReturnNum reply bytes are waited for, lTimeOut ms at most.
    QString SendString(const QString& sMsg, qint32 iReturnNum, qint32 lTimeOut);
    // The same, for the hub diagnostics window.
    QString DoCmd(const QString& sCmd, qint32 iRet, qint32 lTimeOut) { return SendString(sCmd, iRet, lTimeOut); }
    // TESTCMD (255): one reply byte, 1500 ms; the reply is kept in sRet.
    QString TestCommand() override;
    // The reply bytes of the last command (a copy).
    QByteArray ReturnBytes() const { return m_returnBytes; }
    static QString ArrayToString(const QByteArray& bytes);
    // "c1,c2,..." (mismatch lines) and "c1:c2:..." (debug lines) of a reply.
    static QString Codes(const QByteArray& bytes, QChar separator = QLatin1Char(','));
    static QString Codes(const QString& text, QChar separator = QLatin1Char(','));
    bool SendStringActive() const override { return fCommsBusy; }

    // ---- the display (CKVHub_Display.cpp)
    void ClearDisplay() override;
    void MsgPrint(const QString& sMsg, bool fClear);
    void DisplayStatusMessage();
    // Shows a status line built by the caller.
    void DisplayStatusMessage(const QString& line) override;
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
    // The same with another collision box text.
    Echo CheckEchoWith(const QString& member, const QString& expected, const QString& extra, const QString& collisionBox);
    static const QString& CollisionShortText();
    // True when the last command found no hub to answer it (its port would not open, or the hub
    // stayed silent past the time-out): the setting it carried was not taken, and the log says
    // so under the member's name and what was not applied ("delays not set to 0ns").
    bool NotTaken(const QString& member, const QString& what) const;
    bool ValidateReturn(quint8 commandByte);
    bool ValidateReturn2(qint32 expectedLength);
    // The restart notice, after every state-changing command once the hub reported a reset.
    void ResetHub();
    // The reply-check boxes are shown only while Settings MessageBoxesOff reads True.
    static bool MessageBoxesOn();
    static bool HubMessagesOff();

    // ---- LED source (CKVHub_Light.cpp)
    qint32 BVRate() const override { return m_bvRate; }
    // False (nothing sent) for a rate outside the table.
    bool SetBVRate(qint32 lRate) override;
    qint32 BVDelay() const override { return m_bvDelay; }
    void SetBVDelay(qint32 delayValue) override;
    bool BVSyncInternal() const override { return m_bvSyncInternal; }
    void SetBVSyncInternal(bool fInternal) override;
    bool BVPowerOn() const override { return m_bvPowerOn; }
    // Switches the output; the state the output is in afterwards (a refused or unanswered
    // switch leaves it as it was).
    bool SwitchBVPower(bool on);
    void SetBVPowerOn(bool on) override { SwitchBVPower(on); }
    bool BrevitaPresent() const override { return m_brevitaPresent; }
    QString GetBVRateStr() override;
    static QString BVRateText(qint32 rate);
    // The rate's hub code; -1 for a rate the source cannot run at.
    static qint32 BVRateCode(qint32 rate);
    bool HasBVPassword() const override;
    bool CheckBVPassword(const QString& typed) const override;
    void SetBVPassword(const QString& password) override;

    // ---- TAC range, coaxial delay, time expander (CKVHub_Timing.cpp)
    // On the hub's TAC: range code and multiplier code; on the hub TDC card: the card's range
    // index and the range in ns.
    void SetTACRange(qint32 range, double mul) override;
    // The hub TDC card when it is the acquisition card: it, not a TAC, times the photons and
    // reaches the hub over USB. Null with any other card (or none).
    ITDCCardRole* TimingCard() const;
    double GetTACRange() override { return m_tacRangeNs; }
    QString GetTACRangeStr() override;
    static QString TACRangeText(double ns);
    // The factor of a multiplier code; 0 for a code the TAC does not have.
    static qint32 TACMulFactor(qint32 code);
    qint32 tacrange() const override { return m_tacRangeCode; }
    qint16 TACMul() const override { return static_cast<qint16>(m_tacMulCode); }
    bool TACPresent() const override { return m_tacPresent; }
    qint32 NsDelay() const override { return m_nsDelay; }
    void SetNsDelay(qint32 value) override;
    static qint32 NsDelayCode(qint32 ns) { return ns < 64 ? ns : ns + 32; }
    bool DelaysPresent() const override { return m_delaysPresent; }
    bool BiasedAmpOn() const override { return m_biasedAmpOn; }
    void SetBiasedAmpOn(bool on) override;
    bool BiasedAmpPresent() const override;

    // ---- bus, stirrers, thermometer, detector modules (CKVHub_Bus.cpp)
    bool SelectChannel(qint32 iChan);
    bool AddrIsValid(quint8 bAddr);
    quint8 PortRead(quint8 bPort);
    bool PortWrite(quint8 bPort, quint8 bValue);
    quint8 E2Value(quint8 bAddr);
    void SetE2Value(quint8 bAddr, quint8 bValue);
    bool Stir_IsPresent(qint32 iStirrer) override;
    qint32 Stir_GetConfig();
    void Stir_StartAll();
    void Stir_StopAll() override;
    void Stir_StartOne(qint32 iStirrer) override;
    void Stir_StopOne(qint32 iStirrer) override;
    void Stir_ChangeStirSpeed(qint32 speed) override;
    void Stir_ChangeStirDir(qint32 direction);
    bool Stir_IsRunning(qint32 iStirrer) override;
    qint32 Stir_GetSpeed() override;
    qint32 Stir_GetDir();
    bool SampleThermoPresent() const override;
    bool InitSampleThermo();
    float GetSampleTemp() override;
    static float DecodeTemperature(quint8 whole, quint8 fraction);
    bool MRV_IsPresent() override;
    bool MRV_SetWCR(quint8 bPot, quint8 bVal) override;
    quint8 MRV_GetWCR(quint8 bPot) override;
    bool MRV_Program(quint8 bPot);
    quint8 MRV_GetDefault(quint8 bPot);
    bool MR03_IsPresent();
    bool MR03_SetWCR(quint8 bPot, quint8 bVal);
    quint8 MR03_GetWCR(quint8 bPot);
    bool MR03_Program(quint8 bPot);
    quint8 MR03_GetDefault(quint8 bPot);
    std::optional<quint8> DetectorModuleWiper(quint8 bPot) const override;

    // ---- motors (CKVHub_Motors.cpp)
    qint32 MonoPos(qint32 df) const;
    void SetMonoPos(qint32 df, qint32 wavelength);
    qint32 MonoOptoPos(qint32 df) const;
    void SetMonoOptoPos(qint32 df, qint32 wavelength);
    qint32 MonoShutter(qint32 df) const;
    void SetMonoShutter(qint32 df, qint32 shutter);
    bool MonoEnabled(qint32 df) const;
    void SetMonoEnabled(qint32 df, bool fEnabled);
    float MopolPos(qint32 df) const;
    // position comes back snapped to the motor's step grid.
    void SetMopolPos(qint32 df, float& position);
    float MopolOptoPos(qint32 df) const;
    void SetMopolOptoPos(qint32 df, float angle);
    qint32 SampleTurretPos() const { return m_turretPos; }
    void SetSampleTurretPos(qint32 position);
    bool SampleTurretPresent() const { return DeviceExistsAt(7); }
    bool DeviceExistsAt(qint32 df) const;
    QString DeviceName(qint32 df) const;
    qint32 Grating(qint32 df) const;
    float Dispersion(qint32 df) const;
    bool MotorPresent() const { return m_motorPresent; }
    quint8 ExternalSampleTurretPort() const;
    bool Calibrating() const { return m_calibrating; }
    void SetCalibrating(bool on) { m_calibrating = on; }
    bool FindOpto(qint32 df);
    bool FindOptoExt(quint8 bAddr);
    bool MoveMotorExt(quint8 bAddr, qint32 iNumSteps, bool fUp, bool fHalfStep);
    void KillPowerExt(quint8 bAddr);
    bool SetFindOptoDirFlag();
    // Steps of a polariser angle (0-360) on a motor of spr steps a turn.
    static qint32 MopolSteps(float angle, qint32 spr);

    // ---- focus mounts (CKVHub_Focus.cpp): 1 ex, 2 em1, 3 em2, 4 ex2
    bool FocusPresent(qint32 mount) const override;
    bool AnyFocusPresent() const override;
    qint32 NumberExFocus() const override;
    qint32 NumberEmFocus() const override;
    quint8 FocusAddr(qint32 mount) const;
    void SetFocusAddr(qint32 mount, quint8 address);
    qint32 FocusMaxSteps() const { return m_focusMaxSteps; }
    bool InitFocus(qint32 mount);
    bool FocusCalibrate(qint32 mount) override;
    float FocusPos(qint32 mount) const override;
    void SetFocusPos(qint32 mount, qint32 percent) override;
    static QString FocusShortName(qint32 mount);

    void SetUsbChannel(ITDCPicChannel* channel) override { m_links.Usb = channel; }
    // The hub as the device registry's owner of its devices (connector 1).
    IHubDevices& DeviceOwner();

    // ---- state
    bool HubPresent() const override { return m_hubPresent; }
    bool HubValid() const override { return m_hubValid; }
    qint32 HubPort() const { return m_hubPort; }
    QString FirmwareVersion() const override { return m_firmwareVersion; }
    bool fHubIsUSB() const override { return m_hubIsUSB; }
    // Start-up sets these; tests set them to reach a state directly.
    void SetHubPresent(bool present) { m_hubPresent = present; }
    void SetHubValid(bool valid) { m_hubValid = valid; }
    void SetHubPort(qint32 port) { m_hubPort = port; }
    void SetFirmwareVersion(const QString& version) { m_firmwareVersion = version; }
    void SetHubIsUSB(bool usb) { m_hubIsUSB = usb; }
    void SetBoards(bool brevita, bool delays, bool tac, bool motor);
    void SetDeviceExistsAt(qint32 df, bool exists);
    void SetExternalMotorAddress(qint32 df, quint8 address);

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
    // Leave the stirrers running when the program ends (read at start-up when stirrers exist).
    bool IgnoreStirrersOnClose = false;
    // The hub TDC card's board option, read when the card connected: its shortest range is
    // 100 ns instead of 200 ns (the range a USB hub starts with when none is stored).
    bool TDCBoardOption = false;

    QTimer* tmrTimeOut = nullptr;
    // Made only while hub messages are on.
    QTimer* tmrClearLCD2 = nullptr;

    void tmrTimeOut_ThatTime();
    void tmrClearLCD2_ThatTime();
    // A hub that did not answer has no line to clear: the clear timer (and a clear owed after a
    // sequence) is dropped, so that a hub that is gone is not asked again, and reported again,
    // by a timer the user did nothing to start. The next command the user gives reaches it.
    void ForgetDisplayClear();

private:
    QString SendString2(const QString& sMsg, qint32 iReturnNum, qint32 lTimeOut);
    QString UsbSendString(const QString& sMsg, qint32 iReturnNum, qint32 lTimeOut);
    // Polls the card's channel for a reply until it comes, tmrTimeOut fires or timeoutMs pass.
    bool WaitForUsbReply(qint32 count, QByteArray& reply, qint32 timeoutMs);
    void DrainUsbReplies();
    void ApplySingleByteRule(quint8 opcode, qint32 iReturnNum, const char* where);
    static QString PrintCommand(const QString& text);
    static QString DisplayText(const QString& text);
    void StartClearTimer(qint32 ms);
    // While a sequence of commands is under way (and any box it shows is up) the display-clear
    // timer holds its fire; a clear it owed is made shortly after the sequence ends.
    class ClearTimerHold {
    public:
        explicit ClearTimerHold(CKVHub& hub);
        ~ClearTimerHold();
        ClearTimerHold(const ClearTimerHold&) = delete;
        ClearTimerHold& operator=(const ClearTimerHold&) = delete;

    private:
        CKVHub& m_hub;
    };
    IKVHubHost& Host();
    // Status line pieces kept between changes.
    void ShowStatus();
    // Sends a command of the command set; the bytes given are its parameters.
    QString Send(quint8 opcode, const QByteArray& params, qint32 replyBytes, qint32 timeoutMs);
    // The device's hub channel, from the registry.
    qint32 DeviceChannel(qint32 df) const;
    bool DeviceValid(qint32 df) const;
    void RegisterDevice(qint32 df, qint32 channel);
    void UnregisterDevice(qint32 df);
    bool RegistryFindOpto(qint32 df);
    bool TurretIsExternal() const;
    // Moves a motor on the hub's own board and tests the echo.
    Echo MoveMono(const QString& member, qint32 channel, qint32 count, quint8 direction);
    bool MoveTurret(qint32 steps, bool up, bool external, quint8 address);
    void TurretReplyTest();
    bool SearchExternalOpto(quint8 bAddr, qint32 limit);
    // Start-up steps.
    bool ChoosePort();
    bool InitHandshake();
    void SetUpDevices();
    void SetUpTurret();
    void RestoreDeviceState();
    // Keeps a wiper the module confirmed (written or read), index the potentiometer 1-3.
    void NoteModuleWiper(quint8 bPot, quint8 bVal);

    Surroundings m_links;
    NoKVHubHost m_noHost;
    std::unique_ptr<CommControlPort> m_port;
    std::unique_ptr<HubDeviceOwner> m_owner;
    QByteArray m_returnBytes;
    bool m_hubMessagesOff = false;
    qint32 m_clearHolds = 0;
    bool m_clearOwed = false;
    // The clear came due under a window that waits for the user, and waits for it to go.
    bool m_clearWaitsForAWindow = false;
    bool m_hubPresent = false;
    bool m_hubValid = false;
    bool m_hubIsUSB = false;
    std::array<std::optional<quint8>, 4> m_moduleWipers{};
    qint32 m_hubPort = 0;
    QString m_firmwareVersion = QStringLiteral("1.0");

    bool m_brevitaPresent = false;
    bool m_delaysPresent = false;
    bool m_tacPresent = false;
    bool m_motorPresent = false;
    qint32 m_bvRate = 1000000;
    qint32 m_bvDelay = 0;
    bool m_bvSyncInternal = true;
    bool m_bvPowerOn = false;

    double m_tacRangeNs = 0.0;
    qint32 m_tacRangeCode = 0;
    qint32 m_tacMulCode = 0;
    qint32 m_nsDelay = 0;
    bool m_biasedAmpOn = false;

    std::array<qint32, 4> m_monoPos{};       // index DF, 1-3
    std::array<qint32, 4> m_monoOpto{};
    std::array<qint32, 4> m_monoShutter{{1, 1, 1, 1}};
    std::array<bool, 4> m_monoEnabled{{true, true, true, true}};
    std::array<float, 7> m_mopolPos{};       // index DF, 4-6
    std::array<float, 7> m_mopolOpto{};
    std::array<quint8, 7> m_extMotorAddr{};  // index DF, 4-6; 0 = the hub's own board
    std::array<bool, MaxDevice + 1> m_deviceExists{};
    std::array<QString, MaxDevice + 1> m_deviceName;
    std::map<qint32, qint32> m_channels;     // channels kept here only when there is no registry
    qint32 m_turretPos = 1;
    bool m_calibrating = false;
    qint32 m_focusMaxSteps = 950;
    std::map<qint32, bool> m_stirrerChecked;
};
