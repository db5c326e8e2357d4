#pragma once
// The instrument hub (CKVHub) as the main window uses it at load and shutdown. The hub object
// always exists; when the configuration has no hub it answers "not present" to everything.
#include <QString>
#include <QtGlobal>
#include <optional>

class ITDCPicChannel;

class IKVHub {
public:
    virtual ~IKVHub() = default;
    virtual bool HubPresent() const = 0;
    virtual bool fHubIsUSB() const = 0;          // reached through the hub's TDC card
    virtual bool TACPresent() const = 0;         // the hub has a TAC board
    virtual bool SampleThermoPresent() const = 0;
    virtual bool BiasedAmpPresent() const = 0;
    virtual bool BiasedAmpOn() const = 0;
    // The present TAC range in ns.
    virtual double GetTACRange() = 0;
    // LED source output (BVPowerOn); the shutdown switches it off.
    virtual void SetBVPowerOn(bool on) = 0;
    virtual void Shutdown() = 0;
    // The hub's closing work when the program lets it go: stirrers, LED output, the waiting
    // text on its display, its port.
    virtual void Release() = 0;
    // The hub TDC card's command channel for a hub on USB (null: the card is gone).
    virtual void SetUsbChannel(ITDCPicChannel* channel) = 0;
    // "<major>.<minor>" of the hub's firmware ("1.0" when it did not tell).
    virtual QString FirmwareVersion() const = 0;

    // ---- Command dispatcher
    // The hub's test command (the toolbar's Hub Test); the reply.
    virtual QString TestCommand() = 0;

    // ---- Measurement runs
    // The hub's own display: cleared after a run; a status line after a reset.
    virtual void ClearDisplay() = 0;
    virtual void DisplayStatusMessage(const QString& line) = 0;

    // ---- Hardware tree clicks
    // LED source: boards fitted (the start-up board check), output state, sync delay (ns).
    virtual bool BrevitaPresent() const = 0;
    virtual bool BVPowerOn() const = 0;
    virtual qint32 BVDelay() const = 0;
    // The LED output password stays inside the hub object, kept as a salted hash: callers ask
    // whether one is set, whether a typed text matches, and set a new one (empty: none).
    virtual bool HasBVPassword() const = 0;
    virtual bool CheckBVPassword(const QString& typed) const = 0;
    virtual void SetBVPassword(const QString& password) = 0;
    // Coaxial delay in ns (writing sends it to the hub and saves it).
    virtual qint32 NsDelay() const = 0;
    virtual void SetNsDelay(qint32 ns) = 0;
    // The detector module answers on the hub.
    virtual bool MRV_IsPresent() = 0;
    // The wiper register (0-63) of one of the detector module's potentiometers (1 HV, 2 Vth,
    // 3 Vzc): read (0 on any failure) and written (False when the module did not confirm).
    virtual quint8 MRV_GetWCR(quint8 bPot) = 0;
    virtual bool MRV_SetWCR(quint8 bPot, quint8 bVal) = 0;
    // The wiper the program last wrote to or read from that potentiometer of the detector
    // module (either model), without asking the hub; nothing before the first exchange.
    virtual std::optional<quint8> DetectorModuleWiper(quint8) const { return std::nullopt; }
    // The TAC range as text with its unit ("50ns", "2us", ...).
    virtual QString GetTACRangeStr() = 0;
    // The sample thermometer in degrees C, in steps of 0.25 (0: no reading).
    virtual float GetSampleTemp() = 0;
    // A command exchange with the hub is under way (fSendStringActive).
    virtual bool SendStringActive() const = 0;

    // ---- Hardware tree
    // The hub answered at start-up; the nanosecond delay board is fitted.
    virtual bool HubValid() const = 0;
    virtual bool DelaysPresent() const = 0;
    // The LED repetition rate as text ("1MHz", "500KHz").
    virtual QString GetBVRateStr() = 0;
    // Focus mounts 1 excitation, 2 emission 1, 3 emission 2, 4 excitation 2: fitted, position (%).
    virtual bool AnyFocusPresent() const = 0;
    virtual bool FocusPresent(qint32 mount) const = 0;
    virtual float FocusPos(qint32 mount) const = 0;
    // Mounts fitted on the excitation side (1, 4) and the emission side (2, 3).
    virtual qint32 NumberExFocus() const = 0;
    virtual qint32 NumberEmFocus() const = 0;
    // Homes a mount on its reference switch (position 0); False when the switch was not found.
    virtual bool FocusCalibrate(qint32 mount) = 0;
    // Moves a fitted mount to a position (%) and keeps it in the settings.
    virtual void SetFocusPos(qint32 mount, qint32 percent) = 0;
    // Stirrers fitted (-1: the board as a whole; the first question goes to the hub).
    virtual bool Stir_IsPresent(qint32 stirrer) = 0;
    // The stirrers one by one (1-4) and together, and their common speed, as the turret scan
    // pauses and restarts them around an acquisition.
    virtual bool Stir_IsRunning(qint32 stirrer) = 0;
    virtual qint32 Stir_GetSpeed() = 0;
    virtual void Stir_StartOne(qint32 stirrer) = 0;
    virtual void Stir_StopOne(qint32 stirrer) = 0;
    virtual void Stir_StopAll() = 0;
    virtual void Stir_ChangeStirSpeed(qint32 speed) = 0;
    // Switches the time expander (bit 1 of I2C port 74); without a valid hub it only logs.
    virtual void SetBiasedAmpOn(bool on) = 0;

    // ---- Data files
    // The TAC multiplier code of the last range change (0: no TAC range set).
    virtual qint16 TACMul() const = 0;

    // ---- Instrument templates
    // LED source: repetition rate in Hz (the write sends it and is False, nothing sent, for a
    // rate the source cannot run at), sync delay in ns (0-255), internal or external sync.
    virtual qint32 BVRate() const = 0;
    virtual bool SetBVRate(qint32 rate) = 0;
    virtual void SetBVDelay(qint32 delay) = 0;
    virtual bool BVSyncInternal() const = 0;
    virtual void SetBVSyncInternal(bool internal) = 0;
    // The TAC range code of the last range change (0: no TAC range set), and the change: range
    // code and multiplier code on the hub's TAC (the hub TDC card takes its own range index
    // and the range in ns).
    virtual qint32 tacrange() const = 0;
    virtual void SetTACRange(qint32 range, double mul) = 0;
};

// The hub object of a configuration without a hub, and of a build without the hub link: not
// present and not valid, no boards fitted (TAC, delays, LED source, focus mounts, stirrers,
// detector module, thermometer, time expander), a TAC range of 0 ns without text or
// multiplier, no sample reading, delays of 0 ns, empty replies; commands do nothing. A hub
// that does not answer counts as password-protected, so the LED output cannot be switched on
// without a check, and no typed text matches. The LED rate reads as the source's own rate at
// switch-on (1 MHz), so a template saved without a source still holds a rate one can run at.
// Not final: test doubles that need only a few answers derive from it.
class AbsentKVHub : public IKVHub {
public:
    bool HubPresent() const override { return false; }
    bool fHubIsUSB() const override { return false; }
    bool TACPresent() const override { return false; }
    bool SampleThermoPresent() const override { return false; }
    bool BiasedAmpPresent() const override { return false; }
    bool BiasedAmpOn() const override { return false; }
    double GetTACRange() override { return 0.0; }
    void SetBVPowerOn(bool) override {}
    void Shutdown() override {}
    void Release() override {}
    void SetUsbChannel(ITDCPicChannel*) override {}
    QString FirmwareVersion() const override { return QStringLiteral("1.0"); }
    QString TestCommand() override { return QString(); }
    void ClearDisplay() override {}
    void DisplayStatusMessage(const QString&) override {}
    bool BrevitaPresent() const override { return false; }
    bool BVPowerOn() const override { return false; }
    qint32 BVDelay() const override { return 0; }
    bool HasBVPassword() const override { return true; }
    bool CheckBVPassword(const QString&) const override { return false; }
    void SetBVPassword(const QString&) override {}
    qint32 NsDelay() const override { return 0; }
    void SetNsDelay(qint32) override {}
    bool MRV_IsPresent() override { return false; }
    quint8 MRV_GetWCR(quint8) override { return 0; }
    bool MRV_SetWCR(quint8, quint8) override { return false; }
    QString GetTACRangeStr() override { return QString(); }
    float GetSampleTemp() override { return 0.0f; }
    bool SendStringActive() const override { return false; }
    bool HubValid() const override { return false; }
    bool DelaysPresent() const override { return false; }
    QString GetBVRateStr() override { return QString(); }
    bool AnyFocusPresent() const override { return false; }
    bool FocusPresent(qint32) const override { return false; }
    float FocusPos(qint32) const override { return 0.0f; }
    qint32 NumberExFocus() const override { return 0; }
    qint32 NumberEmFocus() const override { return 0; }
    bool FocusCalibrate(qint32) override { return false; }
    void SetFocusPos(qint32, qint32) override {}
    bool Stir_IsPresent(qint32) override { return false; }
    bool Stir_IsRunning(qint32) override { return false; }
    qint32 Stir_GetSpeed() override { return 0; }
    void Stir_StartOne(qint32) override {}
    void Stir_StopOne(qint32) override {}
    void Stir_StopAll() override {}
    void Stir_ChangeStirSpeed(qint32) override {}
    void SetBiasedAmpOn(bool) override {}
    qint16 TACMul() const override { return 0; }
    qint32 BVRate() const override { return 1000000; }
    bool SetBVRate(qint32) override { return false; }
    void SetBVDelay(qint32) override {}
    bool BVSyncInternal() const override { return true; }
    void SetBVSyncInternal(bool) override {}
    qint32 tacrange() const override { return 0; }
    void SetTACRange(qint32, double) override {}
};
