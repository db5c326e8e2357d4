#pragma once
// The instrument hub as tests need it: it records its commands and questions (RecordingFake),
// keeps what it is told (LED output, rate, delay, sync and password, TAC range, coaxial delay,
// focus positions, time expander, the last status line shown) and answers from public fields the
// test sets. It starts as the absent hub answers (not present, not valid, nothing fitted, TAC
// range 0 ns, LED rate 1 MHz on internal sync), with no LED password set; a TAC range change
// makes the multiplier the present range in ns, as on the hub's TDC card. Focus mounts are
// fitted by putting them in Focus (mount -> position %); homing puts a fitted mount at 0.
#include "IKVHub.h"
#include "RecordingFake.h"
#include <array>
#include <optional>
#include <map>
#include <set>

class FakeKVHub : public IKVHub, public RecordingFake {
public:
    bool HubPresent() const override {
        Ask("HubPresent");
        return Present;
    }
    bool fHubIsUSB() const override {
        Ask("fHubIsUSB");
        return USB;
    }
    bool TACPresent() const override {
        Ask("TACPresent");
        return TAC;
    }
    bool SampleThermoPresent() const override {
        Ask("SampleThermoPresent");
        return Thermo;
    }
    bool BiasedAmpPresent() const override {
        Ask("BiasedAmpPresent");
        return AmpPresent;
    }
    bool BiasedAmpOn() const override {
        Ask("BiasedAmpOn");
        return AmpOn;
    }
    double GetTACRange() override {
        Ask("GetTACRange");
        return RangeNs;
    }
    void SetBVPowerOn(bool on) override {
        Command("SetBVPowerOn", on);
        BVOn = on;
    }
    void Shutdown() override { Command("Shutdown"); }
    void Release() override { Command("Release"); }
    void SetUsbChannel(ITDCPicChannel* channel) override { Command("SetUsbChannel", channel ? "channel" : "null"); }
    QString FirmwareVersion() const override {
        Ask("FirmwareVersion");
        return Firmware;
    }
    QString TestCommand() override {
        Command("TestCommand");
        return TestReply;
    }
    void ClearDisplay() override { Command("ClearDisplay"); }
    void DisplayStatusMessage(const QString& line) override {
        Command("DisplayStatusMessage", line);
        DisplayLine = line;
    }
    bool BrevitaPresent() const override {
        Ask("BrevitaPresent");
        return Brevita;
    }
    bool BVPowerOn() const override {
        Ask("BVPowerOn");
        return BVOn;
    }
    qint32 BVDelay() const override {
        Ask("BVDelay");
        return BVDelayNs;
    }
    bool HasBVPassword() const override {
        Ask("HasBVPassword");
        return !Password.isEmpty();
    }
    bool CheckBVPassword(const QString& typed) const override {
        Ask("CheckBVPassword", typed);
        return !Password.isEmpty() && typed == Password;
    }
    void SetBVPassword(const QString& password) override {
        Command("SetBVPassword", password);
        Password = password;
    }
    qint32 NsDelay() const override {
        Ask("NsDelay");
        return CoaxNs;
    }
    void SetNsDelay(qint32 ns) override {
        Command("SetNsDelay", ns);
        if (!Deaf) CoaxNs = ns;
    }
    bool MRV_IsPresent() override {
        Ask("MRV_IsPresent");
        return MRV;
    }
    // The detector module's wipers (index 1-3) keep what is written.
    quint8 MRV_GetWCR(quint8 pot) override {
        Ask("MRV_GetWCR", qint32(pot));
        return pot < Wiper.size() ? Wiper[pot] : 0;
    }
    bool MRV_SetWCR(quint8 pot, quint8 value) override {
        Command("MRV_SetWCR", qint32(pot), qint32(value));
        if (pot < Wiper.size()) Wiper[pot] = value;
        return true;
    }
    // The wipers as the hub object knows them without asking: none unless the test says so.
    std::optional<quint8> DetectorModuleWiper(quint8 pot) const override {
        if (!WipersKnown || pot < 1 || pot >= Wiper.size()) return std::nullopt;
        return Wiper[pot];
    }
    QString GetTACRangeStr() override {
        Ask("GetTACRangeStr");
        return RangeStr;
    }
    float GetSampleTemp() override {
        Ask("GetSampleTemp");
        return SampleTemp;
    }
    bool SendStringActive() const override {
        Ask("SendStringActive");
        return Sending;
    }
    bool HubValid() const override {
        Ask("HubValid");
        return Valid;
    }
    bool DelaysPresent() const override {
        Ask("DelaysPresent");
        return Delays;
    }
    QString GetBVRateStr() override {
        Ask("GetBVRateStr");
        return BVRateText;
    }
    bool AnyFocusPresent() const override {
        Ask("AnyFocusPresent");
        return !Focus.empty();
    }
    bool FocusPresent(qint32 mount) const override {
        Ask("FocusPresent", mount);
        return Focus.count(mount) > 0;
    }
    float FocusPos(qint32 mount) const override {
        Ask("FocusPos", mount);
        const auto it = Focus.find(mount);
        return it == Focus.end() ? 0.0f : it->second;
    }
    qint32 NumberExFocus() const override {
        Ask("NumberExFocus");
        return static_cast<qint32>(Focus.count(1) + Focus.count(4));
    }
    qint32 NumberEmFocus() const override {
        Ask("NumberEmFocus");
        return static_cast<qint32>(Focus.count(2) + Focus.count(3));
    }
    bool FocusCalibrate(qint32 mount) override {
        Command("FocusCalibrate", mount);
        if (!FocusHomes) return false;
        if (Focus.count(mount)) Focus[mount] = 0.0f;
        return true;
    }
    void SetFocusPos(qint32 mount, qint32 percent) override {
        Command("SetFocusPos", mount, percent);
        if (Focus.count(mount)) Focus[mount] = static_cast<float>(percent);
    }
    bool Stir_IsPresent(qint32 stirrer) override {
        Ask("Stir_IsPresent", stirrer);
        return Stirrers.count(stirrer) > 0;
    }
    bool Stir_IsRunning(qint32 stirrer) override {
        Ask("Stir_IsRunning", stirrer);
        return Running.count(stirrer) > 0;
    }
    qint32 Stir_GetSpeed() override {
        Ask("Stir_GetSpeed");
        return StirSpeed;
    }
    void Stir_StartOne(qint32 stirrer) override {
        Command("Stir_StartOne", stirrer);
        Running.insert(stirrer);
    }
    void Stir_StopOne(qint32 stirrer) override {
        Command("Stir_StopOne", stirrer);
        Running.erase(stirrer);
    }
    void Stir_StopAll() override {
        Command("Stir_StopAll");
        Running.clear();
    }
    void Stir_ChangeStirSpeed(qint32 speed) override {
        Command("Stir_ChangeStirSpeed", speed);
        StirSpeed = speed;
    }
    void SetBiasedAmpOn(bool on) override {
        Command("SetBiasedAmpOn", on);
        AmpOn = on;
    }
    qint16 TACMul() const override {
        Ask("TACMul");
        return Mul;
    }
    qint32 BVRate() const override {
        Ask("BVRate");
        return Rate;
    }
    bool SetBVRate(qint32 rate) override {
        Command("SetBVRate", rate);
        if (RateAccepted) Rate = rate;
        return RateAccepted;
    }
    void SetBVDelay(qint32 delay) override {
        Command("SetBVDelay", delay);
        BVDelayNs = delay;
    }
    bool BVSyncInternal() const override {
        Ask("BVSyncInternal");
        return SyncInternal;
    }
    void SetBVSyncInternal(bool internal) override {
        Command("SetBVSyncInternal", internal);
        SyncInternal = internal;
    }
    qint32 tacrange() const override {
        Ask("tacrange");
        return RangeCode;
    }
    void SetTACRange(qint32 range, double mul) override {
        Command("SetTACRange", range, mul);
        RangeCode = range;
        Mul = static_cast<qint16>(mul);
        RangeNs = mul;
    }

    bool Present = false, Valid = false, USB = false;
    bool TAC = false, Thermo = false, Delays = false, Brevita = false, MRV = false;
    bool AmpPresent = false, AmpOn = false;
    std::array<quint8, 4> Wiper{};   // the detector module's potentiometers 1-3
    bool WipersKnown = false;        // DetectorModuleWiper answers Wiper
    double RangeNs = 0.0;
    QString RangeStr;
    qint32 RangeCode = 0;   // tacrange
    qint16 Mul = 0;         // TACMul
    QString Firmware = QStringLiteral("1.0");
    QString TestReply;
    QString DisplayLine;   // the last status line shown
    bool BVOn = false;
    qint32 Rate = 1000000;   // LED repetition rate (Hz)
    bool RateAccepted = true;
    QString BVRateText;
    qint32 BVDelayNs = 0;
    bool SyncInternal = true;
    QString Password;   // "" none
    qint32 CoaxNs = 0;
    bool Deaf = false;   // a hub gone from its port: the coaxial delay sent is not kept
    float SampleTemp = 0.0f;
    bool Sending = false;   // SendStringActive
    std::map<qint32, float> Focus;
    bool FocusHomes = true;
    std::set<qint32> Stirrers;   // fitted stirrers; -1 the board as a whole
    std::set<qint32> Running;    // stirrers that run (1-4)
    qint32 StirSpeed = 0;
};
