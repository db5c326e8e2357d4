// The hub's bus (internal and external I2C), its ports and EEPROM, the sample stirrers, the
// sample-holder thermometer and the detector modules' digital potentiometers.
#include "CKVHub.h"
#include "CKVHubSettings.h"
#include "HubCommandSet.h"
#include "MDebug.h"
#include "MGlobalsFatal.h"
#include "Prompt.h"

using namespace HubSettings;

namespace {

// The external-bus address probed to find the stirrer configuration port (sample turret), as the
// log in Stir_IsPresent names it.
constexpr quint8 kStirrerConfigPort = 70;
// The thermometer address used when the settings hold none, or hold a value whose low byte is 0.
constexpr quint8 kDefaultThermoAddress = 158;

// Takes the low eight bits of the first character's code, or 0 for an empty reply, so a caller
// that does not check the length first cannot tell an empty reply from a reply whose first byte is
// 0.
quint8 FirstByte(const QString& reply) { return reply.isEmpty() ? 0 : static_cast<quint8>(reply.at(0).unicode() & 0xFF); }

} // namespace

// ---- bus --------------------------------------------------------------------------------------

bool CKVHub::SelectChannel(qint32 iChan) {
    // With the hub not valid, nothing is sent and the switch is reported as failed.
    if (!m_hubValid) {
        MDebug::Log(QStringLiteral("CKVHub.SelectChannel: hub not valid"));
        return false;
    }
    // The reply lands in the shared sRet, which every command in this file overwrites, so each
    // reply must be read before the next Send.
    sRet = Send(HubCommandSet::SELECTCHANNEL, HubCommandSet::Bytes({iChan}), 1, HubCommandSet::TimeoutDefault);
    // The hub echoes "2" on success. In debug no-hub mode any reply counts as success. An iChan of
    // 0 is logged as internal, and any other value as external.
    if (!fDebugNoHub && sRet != QLatin1String("2")) {
        if (sRet.isEmpty()) MDebug::Log(QStringLiteral("CKVHub.SelectChannel: null return value"), MDebug::Warning);
        else CheckEcho(QStringLiteral("SelectChannel"), QStringLiteral("2"));
        return false;
    }
    MDebug::Log(QStringLiteral("CKVHub.SelectChannel: MUX switched to ") +
                (iChan == 0 ? QStringLiteral("internal") : QStringLiteral("external")));
    return true;
}

bool CKVHub::AddrIsValid(quint8 bAddr) {
    // Callers switch to channel 1 before asking and back to 0 afterwards, so the answer is about a
    // device on the external bus.
    sRet = Send(HubCommandSet::ADDRISVALID, HubCommandSet::Bytes({bAddr}), 1, HubCommandSet::TimeoutDefault);
    // In debug mode only the first byte is compared, whatever the length of the reply.
    if (fDebugNoHub) return FirstByte(sRet) == 1;
    // A one-byte reply of 1 means a device answered; any other single byte means none did, and
    // nothing is logged.
    if (sRet.size() == 1) return FirstByte(sRet) == 1;
    if (sRet.isEmpty()) MDebug::Log(QStringLiteral("CKVHub.AddrIsValid: null return value"), MDebug::Warning);
    else CheckEcho(QStringLiteral("AddrIsValid"), QStringLiteral("\x01"));
    return false;
}

quint8 CKVHub::PortRead(quint8 bPort) {
    // A read sends only bPort + 1 under the PORT opcode, whereas PortWrite sends bPort unchanged
    // followed by the value.
    sRet = Send(HubCommandSet::PORT, HubCommandSet::Bytes({bPort + 1}), 1, HubCommandSet::TimeoutDefault);
    // On an abort or a reply of the wrong length the result is 0, the same as a port that reads 0.
    if (fAbortComms || sRet.size() != 1) return 0;
    return FirstByte(sRet);
}

bool CKVHub::PortWrite(quint8 bPort, quint8 bValue) {
    sRet = Send(HubCommandSet::PORT, HubCommandSet::Bytes({bPort, bValue}), 1, HubCommandSet::TimeoutDefault);
    // Success means only that comms did not abort and the reply is not the collision marker; the
    // reply is not compared with any echo.
    return !fAbortComms && sRet != Collision;
}

quint8 CKVHub::E2Value(quint8 bAddr) {
    sRet = Send(HubCommandSet::E2READ, HubCommandSet::Bytes({bAddr}), 1, HubCommandSet::TimeoutDefault);
    // In debug mode every address reads as 0.
    if (fDebugNoHub) return 0;
    if (!ValidateReturn2(1)) {
        MDebug::Log(QStringLiteral("CKVHub.E2Value: ValidateReturn2 failed!"), MDebug::Warning);
        return 0;
    }
    return FirstByte(sRet);
}

void CKVHub::SetE2Value(quint8 bAddr, quint8 bValue) {
    sRet = Send(HubCommandSet::E2WRITE, HubCommandSet::Bytes({bAddr, bValue}), 1, HubCommandSet::TimeoutDefault);
    // A failed write is only logged, under the name E2Value, and the caller gets no result.
    if (!fDebugNoHub && !ValidateReturn(HubCommandSet::E2WRITE))
        MDebug::Log(QStringLiteral("CKVHub.E2Value: ValidateReturn failed"), MDebug::Warning);
}

// ---- stirrers ---------------------------------------------------------------------------------

bool CKVHub::Stir_IsPresent(qint32 iStirrer) {
    // The settings key carries the stirrer number, e.g. StirrerPresent2 for stirrer 2.
    const QString key = QStringLiteral("StirrerPresent%1").arg(iStirrer);
    // After the first probe for this stirrer number in this object's life, the answer comes from
    // the saved record rather than from the hub.
    if (m_stirrerChecked.count(iStirrer)) return GetBool(Motor, key, false);
    // The probe does not depend on iStirrer: every stirrer number probes the same port and reads
    // the same configuration. The results of the channel switches are not checked.
    SelectChannel(1);
    const bool answers = AddrIsValid(kStirrerConfigPort);
    // The channel goes back to internal whether or not the port answered, before any further
    // command is sent.
    SelectChannel(0);
    bool present = false;
    if (!answers) {
        MDebug::Log(QStringLiteral("CKVHub.Stir_IsPresent: external port 70 (stirrer config/turret motor) does not exist"));
    } else {
        // A configuration of 0 means stirrers are present. Values 1 to 3 raise a critical box and
        // count as absent. Anything else, including the -1 from a failed read, is logged as
        // critical and also counts as absent.
        const qint32 config = Stir_GetConfig();
        if (config == 0) {
            present = true;
        } else if (config >= 1 && config <= 3) {
            Ui::Prompt::Current().MsgBox(
                QStringLiteral("The configuration bits on external port 70 (sample turret) indicate an unimplemented application!"),
                Ui::Critical, QStringLiteral("Kestrova Hub"));
            MDebug::Log(QStringLiteral("CKVHub.Stir_IsPresent: Stir_GetConfig, configuration reported as %1 this is currently unimplemented")
                            .arg(config),
                        MDebug::Warning);
        } else {
            MDebug::Log(QStringLiteral("CKVHub.Stir_IsPresent: Stir_GetConfig is out-of-range!!! = %1 !!!").arg(config),
                        MDebug::Critical);
        }
    }
    // The result is saved as a program record whether it is true or false, so a later call for
    // this stirrer uses it without asking the hub.
    SaveRecord(Motor, key, present);
    m_stirrerChecked[iStirrer] = true;
    return present;
}

qint32 CKVHub::Stir_GetConfig() {
    // On a failed reply check this returns -1, a value outside every configuration Stir_IsPresent
    // accepts.
    sRet = Send(HubCommandSet::GETSTIRCONFIG, {}, 1, HubCommandSet::TimeoutDefault);
    if (!ValidateReturn2(1)) {
        MDebug::Log(QStringLiteral("CKVHub.Stir_GetConfig: ValidateReturn2 failed!"), MDebug::Warning);
        return -1;
    }
    return FirstByte(sRet);
}

// One stirrer command: its echo tested, a failure only logged.
static void StirSend(CKVHub& hub, const char* member, quint8 opcode, const QByteArray& params) {
    // The command string is the opcode character followed by each parameter byte as a Latin-1
    // character, and one reply character is expected.
    hub.sRet = hub.SendString(QString(QChar(opcode)) + QString::fromLatin1(params), 1, HubCommandSet::TimeoutDefault);
    if (!hub.fDebugNoHub && !hub.ValidateReturn(opcode))
        MDebug::Log(QStringLiteral("CKVHub.%1: ValidateReturn failed!").arg(QLatin1String(member)), MDebug::Warning);
}

void CKVHub::Stir_StartAll() {
    StirSend(*this, "Stir_StartAll", HubCommandSet::ALLSTIRSTART, QByteArray());
    // With no hub, running states for stirrers 1 to 4 are kept in the DEBUG section so that
    // Stir_IsRunning can read them back.
    if (fDebugNoHub)
        for (int n = 1; n <= 4; ++n) SaveRecord(Debug, QStringLiteral("Stir_Running%1").arg(n), true);
}

void CKVHub::Stir_StopAll() {
    StirSend(*this, "Stir_StopAll", HubCommandSet::ALLSTIRSTOP, QByteArray());
    if (fDebugNoHub)
        for (int n = 1; n <= 4; ++n) SaveRecord(Debug, QStringLiteral("Stir_Running%1").arg(n), false);
}

void CKVHub::Stir_StartOne(qint32 iStirrer) {
    StirSend(*this, "Stir_StartOne", HubCommandSet::ONESTIRON, HubCommandSet::Bytes({iStirrer}));
    // Only the stirrer named is marked, under the same key pattern that Stir_IsRunning reads.
    if (fDebugNoHub) SaveRecord(Debug, QStringLiteral("Stir_Running%1").arg(iStirrer), true);
}

void CKVHub::Stir_StopOne(qint32 iStirrer) {
    StirSend(*this, "Stir_StopOne", HubCommandSet::ONESTIROFF, HubCommandSet::Bytes({iStirrer}));
    if (fDebugNoHub) SaveRecord(Debug, QStringLiteral("Stir_Running%1").arg(iStirrer), false);
}

void CKVHub::Stir_ChangeStirSpeed(qint32 speed) {
    StirSend(*this, "Stir_ChangeStirSpeed", HubCommandSet::CHANGESTIRSPEED, HubCommandSet::Bytes({speed}));
    // Kept so that Stir_GetSpeed can return it in debug mode.
    if (fDebugNoHub) SaveRecord(Debug, QStringLiteral("Stir_Speed"), speed);
}

void CKVHub::Stir_ChangeStirDir(qint32 direction) {
    StirSend(*this, "Stir_ChangeStirDir", HubCommandSet::CHANGESTIRDIR, HubCommandSet::Bytes({direction}));
    // Kept so that Stir_GetDir can return it in debug mode.
    if (fDebugNoHub) SaveRecord(Debug, QStringLiteral("Stir_Dir"), direction);
}

bool CKVHub::Stir_IsRunning(qint32 iStirrer) {
    // In debug mode the state comes from the record the start and stop calls wrote, and is false
    // if none was ever written.
    if (fDebugNoHub) return GetBool(Debug, QStringLiteral("Stir_Running%1").arg(iStirrer), false);
    sRet = Send(HubCommandSet::STIR_ISRUNNING, HubCommandSet::Bytes({iStirrer}), 1, HubCommandSet::TimeoutDefault);
    if (!ValidateReturn2(1)) {
        MDebug::Log(QStringLiteral("CKVHub.Stir_IsRunning: ValidateReturn2 failed!"), MDebug::Warning);
        return false;
    }
    // A first byte of 1 means running; any other byte means stopped.
    return FirstByte(sRet) == 1;
}

qint32 CKVHub::Stir_GetSpeed() {
    // In debug mode an unset or unreadable record reads as 1.
    if (fDebugNoHub) return GetInt(Debug, QStringLiteral("Stir_Speed"), 1);
    sRet = Send(HubCommandSet::STIR_GETSPEED, {}, 1, HubCommandSet::TimeoutDefault);
    if (!ValidateReturn2(1)) {
        MDebug::Log(QStringLiteral("CKVHub.Stir_GetSpeed: ValidateReturn2 failed!"), MDebug::Warning);
        // A failed read returns 0, which cannot be told apart from a reported speed of 0.
        return 0;
    }
    return FirstByte(sRet);
}

qint32 CKVHub::Stir_GetDir() {
    if (fDebugNoHub) return GetInt(Debug, QStringLiteral("Stir_Dir"), 1);
    sRet = Send(HubCommandSet::STIR_GETDIR, {}, 1, HubCommandSet::TimeoutDefault);
    if (!ValidateReturn2(1)) {
        MDebug::Log(QStringLiteral("CKVHub.Stir_GetDir: ValidateReturn2 failed!"), MDebug::Warning);
        // A failed read returns 0, which cannot be told apart from a reported direction of 0.
        return 0;
    }
    return FirstByte(sRet);
}

// ---- thermometer ------------------------------------------------------------------------------

bool CKVHub::SampleThermoPresent() const {
    // The settings remember the last start; a hub that did not answer this time has no reading.
    return m_hubValid && GetBool(Settings, QStringLiteral("SampleThermoPresent"), false) &&
           GetBool(Settings, QStringLiteral("SampleThermoValid"), false);
}

bool CKVHub::InitSampleThermo() {
    // In debug mode the thermometer is marked valid, yet the call still returns false because no
    // conversions were started.
    if (fDebugNoHub) {
        SaveRecord(Settings, QStringLiteral("SampleThermoValid"), true);
        MDebug::Log(QStringLiteral("CKVHub.InitSampleThermo: debug mode, thermometer enabled"));
        return false;
    }
    MDebug::Log(QStringLiteral("CKVHub.InitSampleThermo: ..."));
    bool valid = false;
    bool started = false;
    // The hub is asked about the thermometer only when the settings say one is fitted.
    if (!GetBool(Settings, QStringLiteral("SampleThermoPresent"), false)) {
        MDebug::Log(QStringLiteral("CKVHub.InitSampleThermo: registry reports sample thermometer not present"));
    } else {
        MDebug::Log(QStringLiteral("CKVHub.InitSampleThermo: registry reports sample holder thermometer present"));
        // Only the low byte of the saved address is used, e.g. 414 becomes 158; a missing or
        // unreadable value gives 0 and then the default.
        qint32 address = GetInt(Settings, QStringLiteral("SampleThermoAddress"), 0) & 0xFF;
        if (address == 0) {
            MDebug::Log(QStringLiteral("CKVHub.InitSampleThermo: no address present in registry for sample themo, defaulting to 158"));
            address = kDefaultThermoAddress;
        } else {
            MDebug::Log(QStringLiteral("CKVHub.InitSampleThermo: sample thermo address read from registry as %1").arg(address));
        }
        // The thermometer is probed on the external channel, and the channel is switched back to
        // internal before any further command goes out.
        SelectChannel(1);
        valid = AddrIsValid(static_cast<quint8>(address));
        SelectChannel(0);
        if (valid) {
            MDebug::Log(QStringLiteral("CKVHub.InitSampleThermo: device is present"));
            sRet = Send(HubCommandSet::INITTHERMO, {}, 1, HubCommandSet::TimeoutDefault);
            // The hub answers "=" once the device is initialised and conversions have started.
            if (sRet == QLatin1String("=")) {
                MDebug::Log(QStringLiteral("CKVHub.InitSampleThermo: device initialised OK, conversions started"));
                started = true;
            } else if (sRet == Collision) {
                MDebug::Log(QStringLiteral("CKVHub.InitSampleThermo: port collision"), MDebug::Warning);
                // The collision box appears only when message boxes are switched on; the warning
                // is always logged.
                if (MessageBoxesOn())
                    Ui::Prompt::Current().MsgBox(CollisionShortText(), Ui::Exclamation, QStringLiteral("Communications Collision"));
            } else {
                MDebug::Log(QStringLiteral("CKVHub.InitSampleThermo: unknown SendString error, return value is: ") + Codes(sRet),
                            MDebug::Warning);
            }
        } else {
            MDebug::Log(QStringLiteral("CKVHub.InitSampleThermo: device address is not valid"));
        }
    }
    // The record says only whether the address answered, not whether initialisation succeeded, so
    // GetSampleTemp will still try to read a thermometer whose start failed.
    SaveRecord(Settings, QStringLiteral("SampleThermoValid"), valid);
    MDebug::Log(QStringLiteral("CKVHub.InitSampleThermo: OK"));
    return started;
}

float CKVHub::DecodeTemperature(quint8 whole, quint8 fraction) {
    // The whole-degree byte is taken as unsigned, from 0 to 255.
    float t = whole;
    // Only the top two bits of the fraction byte count, adding 0.5 and 0.25; e.g. whole 23 with
    // fraction 0xC0 gives 23.75. The lower six bits are ignored.
    if (fraction & 0x80) t += 0.5f;
    if (fraction & 0x40) t += 0.25f;
    return t;
}

float CKVHub::GetSampleTemp() {
    // With no hub a fixed 25 degrees is returned.
    if (fDebugNoHub) return 25.0f;
    if (!GetBool(Settings, QStringLiteral("SampleThermoValid"), false)) {
        MDebug::Log(QStringLiteral("CKVHub.GetSampleTemp: registry indicates that the sample thermometer is not valid!"),
                    MDebug::Warning);
        // The 0.0 returned here is also a possible real reading, so it cannot mark a failure on
        // its own.
        return 0.0f;
    }
    MDebug::Log(QStringLiteral("CKVHub.GetSampleTemp: tick!"));
    // Two reply bytes are expected, under the longer temperature timeout.
    sRet = Send(HubCommandSet::GETTEMP, {}, 2, HubCommandSet::TimeoutGetTemp);
    float t = 0.0f;
    if (sRet == Collision) {
        MDebug::Log(QStringLiteral("CKVHub.GetSampleTemp: port collision"), MDebug::Warning);
    } else if (fAbortComms) {
        MDebug::Log(QStringLiteral("CKVHub.GetSampleTemp: GETTEMP failed (could be pre 1.1)"), MDebug::Warning);
    } else {
        // A reply of the wrong length is logged but still decoded, with missing bytes taken as 0;
        // e.g. a single byte of 21 gives 21.0.
        if (sRet.size() != 2)
            MDebug::Log(QStringLiteral("CKVHub.GetSampleTemp: wrong length returned from SendString: ") + Codes(sRet), MDebug::Warning);
        const QByteArray b = sRet.toLatin1();
        t = DecodeTemperature(b.size() > 0 ? static_cast<quint8>(b.at(0)) : 0, b.size() > 1 ? static_cast<quint8>(b.at(1)) : 0);
    }
    MDebug::Log(QStringLiteral("CKVHub.GetSampleTemp: tock!"));
    return t;
}

// ---- detector modules -------------------------------------------------------------------------

namespace {

// The two detector-module models differ in their opcodes and in how an unexpected answer to a
// write is taken.
struct Module {
    // Goes into the log and member names, e.g. "MRV_SetWCR".
    const char* Name;
    quint8 Present, SetWCR, GetWCR, Program, GetDefault;
    // The single reply character that marks a successful SetWCR and a successful Program.
    char SetEcho, ProgramEcho;
    // When true, an unexpected reply to a write ends in FatalError; when false, it is only logged
    // as a warning.
    bool WrongWriteIsFatal;
};

const Module kMRV{"MRV", HubCommandSet::MRV_PRESENT, HubCommandSet::MRV_SETWCR, HubCommandSet::MRV_GETWCR,
                  HubCommandSet::MRV_PROGRAM, HubCommandSet::MRV_GETDEFAULT, '7', '9', false};
// Only this model treats an unexpected reply to a write as fatal.
const Module kMR03{"MR03", HubCommandSet::MR03_PRESENT, HubCommandSet::MR03_SETWCR, HubCommandSet::MR03_GETWCR,
                   HubCommandSet::MR03_PROGRAM, HubCommandSet::MR03_GETDEFAULT, 'O', 'Q', true};

// Joins the model name and the operation, e.g. "MR03_GetWCR".
QString Member(const Module& m, const char* what) { return QStringLiteral("%1_%2").arg(QLatin1String(m.Name), QLatin1String(what)); }

} // namespace

static bool ModulePresent(CKVHub& hub, const Module& m) {
    const QString member = Member(m, "IsPresent");
    if (!hub.HubValid()) {
        MDebug::Log(QStringLiteral("CKVHub.%1: hub not valid").arg(member));
        return false;
    }
    // In debug mode both models read the same MRV\DebugPresent record.
    if (hub.fDebugNoHub) return GetBool(MRV, QStringLiteral("DebugPresent"), false);
    // The presence query is the opcode alone, with no parameters.
    hub.sRet = hub.SendString(QString(QChar(m.Present)), 1, HubCommandSet::TimeoutDefault);
    if (hub.sRet == CKVHub::Collision) {
        hub.CheckEcho(member, QString());
        return false;
    }
    if (hub.sRet.isEmpty()) {
        MDebug::Log(QStringLiteral("CKVHub.%1: null return value, fAbortComms = %2")
                        .arg(member, hub.fAbortComms ? QStringLiteral("True") : QStringLiteral("False")),
                    MDebug::Warning);
        return false;
    }
    // A first byte of 1 means present; any other non-empty reply means absent.
    return FirstByte(hub.sRet) == 1;
}

static bool ModuleWrite(CKVHub& hub, const Module& m, const char* what, quint8 opcode, const QByteArray& params, char echo) {
    const QString member = Member(m, what);
    // In debug mode every write reports failure, so no wiper value is ever noted.
    if (hub.fDebugNoHub) return false;
    hub.sRet = hub.SendString(QString(QChar(opcode)) + QString::fromLatin1(params), 1, HubCommandSet::TimeoutDefault);
    // Success requires the reply to be exactly the model's echo character.
    if (hub.sRet == QString(QLatin1Char(echo))) return true;
    if (hub.sRet == CKVHub::Collision) {
        hub.CheckEcho(member, QString());
    } else if (hub.sRet.isEmpty()) {
        MDebug::Log(QStringLiteral("CKVHub.%1: null return value").arg(member), MDebug::Warning);
    } else if (m.WrongWriteIsFatal) {
        MDebug::Log(QStringLiteral("CKVHub.%1: Case Else, sRet = %2").arg(member, hub.sRet), MDebug::Critical);
        MGlobals::FatalError(QStringLiteral("CKVHub.%1: Case Else, sRet = %2").arg(member, hub.sRet));
    } else {
        MDebug::Log(QStringLiteral("CKVHub.%1: Case Else -- eh?").arg(member), MDebug::Warning);
    }
    return false;
}

// The byte read, or nothing when the module did not answer.
static std::optional<quint8> ModuleRead(CKVHub& hub, const Module& m, const char* what, quint8 opcode, quint8 pot) {
    const QString member = Member(m, what);
    if (hub.fDebugNoHub) return std::nullopt;
    // Any non-empty reply is accepted, whatever its length, and only its first byte is used.
    hub.sRet = hub.SendString(QString(QChar(opcode)) + QChar(pot), 1, HubCommandSet::TimeoutDefault);
    if (hub.sRet == CKVHub::Collision) {
        hub.CheckEcho(member, QString());
        return std::nullopt;
    }
    if (hub.sRet.isEmpty()) {
        MDebug::Log(QStringLiteral("CKVHub.%1: null return value").arg(member), MDebug::Warning);
        return std::nullopt;
    }
    return FirstByte(hub.sRet);
}

bool CKVHub::MRV_IsPresent() { return ModulePresent(*this, kMRV); }
bool CKVHub::MRV_SetWCR(quint8 bPot, quint8 bVal) {
    const bool written = ModuleWrite(*this, kMRV, "SetWCR", kMRV.SetWCR, HubCommandSet::Bytes({bPot, bVal}), kMRV.SetEcho);
    // A wiper value is noted only after the module confirmed the write.
    if (written) NoteModuleWiper(bPot, bVal);
    return written;
}
quint8 CKVHub::MRV_GetWCR(quint8 bPot) {
    const std::optional<quint8> wiper = ModuleRead(*this, kMRV, "GetWCR", kMRV.GetWCR, bPot);
    // A value read from the module is noted as well, so the note follows whichever of a write or a
    // read came last.
    if (wiper) NoteModuleWiper(bPot, *wiper);
    return wiper.value_or(0);
}
// Programming does not change the noted wiper value.
bool CKVHub::MRV_Program(quint8 bPot) { return ModuleWrite(*this, kMRV, "Program", kMRV.Program, HubCommandSet::Bytes({bPot}), kMRV.ProgramEcho); }
// The default is neither noted nor told apart from a failed read, since both give 0.
quint8 CKVHub::MRV_GetDefault(quint8 bPot) { return ModuleRead(*this, kMRV, "GetDefault", kMRV.GetDefault, bPot).value_or(0); }
bool CKVHub::MR03_IsPresent() { return ModulePresent(*this, kMR03); }
bool CKVHub::MR03_SetWCR(quint8 bPot, quint8 bVal) {
    const bool written = ModuleWrite(*this, kMR03, "SetWCR", kMR03.SetWCR, HubCommandSet::Bytes({bPot, bVal}), kMR03.SetEcho);
    if (written) NoteModuleWiper(bPot, bVal);
    return written;
}
quint8 CKVHub::MR03_GetWCR(quint8 bPot) {
    const std::optional<quint8> wiper = ModuleRead(*this, kMR03, "GetWCR", kMR03.GetWCR, bPot);
    if (wiper) NoteModuleWiper(bPot, *wiper);
    return wiper.value_or(0);
}
bool CKVHub::MR03_Program(quint8 bPot) { return ModuleWrite(*this, kMR03, "Program", kMR03.Program, HubCommandSet::Bytes({bPot}), kMR03.ProgramEcho); }
quint8 CKVHub::MR03_GetDefault(quint8 bPot) { return ModuleRead(*this, kMR03, "GetDefault", kMR03.GetDefault, bPot).value_or(0); }

void CKVHub::NoteModuleWiper(quint8 bPot, quint8 bVal) {
    // The wiper register holds six bits.
    if (bPot >= 1 && bPot < m_moduleWipers.size()) m_moduleWipers[bPot] = static_cast<quint8>(bVal & 0x3F);
}

std::optional<quint8> CKVHub::DetectorModuleWiper(quint8 bPot) const {
    // Pots beyond the array give no value. Pot 0 lies in range but NoteModuleWiper never writes
    // it, so it returns whatever that slot started with.
    return bPot < m_moduleWipers.size() ? m_moduleWipers[bPot] : std::nullopt;
}
