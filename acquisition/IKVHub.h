#pragma once
// The instrument hub (CKVHub) as the main window uses it at load and shutdown. The hub object
// always exists; when the configuration has no hub it answers "not present" to everything.
#include <QString>
#include <QtGlobal>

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
    virtual QString GetSampleTemp() = 0;
    // LED source output (BVPowerOn); the shutdown switches it off.
    virtual void SetBVPowerOn(bool on) = 0;
    virtual void Shutdown() = 0;

    // ---- Command dispatcher
    // The hub's test command (the toolbar's Hub Test); the reply.
    virtual QString TestCommand() { return QString(); }

    // ---- Measurement runs
    // The hub's own display: cleared after a run; a status line after a reset.
    virtual void ClearDisplay() {}
    virtual void DisplayStatusMessage(const QString& line) { Q_UNUSED(line); }

    // ---- Hardware tree clicks
    // LED source: boards fitted (the start-up board check), output state, sync delay (ns).
    virtual bool BrevitaPresent() const { return false; }
    virtual bool BVPowerOn() const { return false; }
    virtual qint32 BVDelay() const { return 0; }
    // The LED output password stays inside the hub object: callers only ask whether one is
    // set and whether a typed text matches. A hub that does not answer counts as protected,
    // so the output cannot be switched on without a check.
    virtual bool OutputPasswordSet() const { return true; }
    virtual bool VerifyOutputPassword(const QString& typed) const { Q_UNUSED(typed); return false; }
    // Coaxial delay in ns (writing sends it to the hub and saves it).
    virtual qint32 NsDelay() const { return 0; }
    virtual void SetNsDelay(qint32 ns) { Q_UNUSED(ns); }
    // The detector module answers on the hub.
    virtual bool MRV_IsPresent() { return false; }
    // The TAC range as text with its unit ("50ns", "2us", ...).
    virtual QString GetTACRangeStr() { return QString(); }
    // The sample thermometer in degrees C, in steps of 0.25 (0: no reading).
    virtual float GetSampleTempC() { return 0.0f; }
    // A command exchange with the hub is under way (fSendStringActive).
    virtual bool SendStringActive() const { return false; }

    // ---- Hardware tree
    // The hub answered at start-up; the nanosecond delay board is fitted.
    virtual bool HubValid() const { return false; }
    virtual bool DelaysPresent() const { return false; }
    // The LED repetition rate as text ("1MHz", "500KHz").
    virtual QString GetBVRateStr() { return QString(); }
    // Focus mounts 1 excitation, 2 emission 1, 3 emission 2, 4 excitation 2: fitted, position (%).
    virtual bool AnyFocusPresent() const { return false; }
    virtual bool FocusPresent(qint32 mount) const { Q_UNUSED(mount); return false; }
    virtual float FocusPos(qint32 mount) const { Q_UNUSED(mount); return 0.0f; }
    // Stirrers fitted (-1: the board as a whole; the first question goes to the hub).
    virtual bool Stir_IsPresent(qint32 stirrer) { Q_UNUSED(stirrer); return false; }
    // Switches the time expander (bit 1 of I2C port 74); without a valid hub it only logs.
    virtual void SetBiasedAmpOn(bool on) { Q_UNUSED(on); }

    // ---- Data files
    // The TAC multiplier code of the last range change (0: no TAC range set).
    virtual qint16 TACMul() const { return 0; }
};

// The hub object of a configuration without a hub, and of a build without the hub link.
class AbsentKVHub final : public IKVHub {
public:
    bool HubPresent() const override { return false; }
    bool fHubIsUSB() const override { return false; }
    bool TACPresent() const override { return false; }
    bool SampleThermoPresent() const override { return false; }
    bool BiasedAmpPresent() const override { return false; }
    bool BiasedAmpOn() const override { return false; }
    double GetTACRange() override { return 0.0; }
    QString GetSampleTemp() override { return QString(); }
    void SetBVPowerOn(bool) override {}
    void Shutdown() override {}
};
