// The hub's motors: monochromator gratings, polarisers and the sample turret on its own board,
// further motors on stepper boards of its external bus, homing on the opto switches, shutters
// and the monochromators' enable lines. Positions are kept and stored at each change: the
// motors report nothing back.
#include "CKVHub.h"
#include "CKVHubSettings.h"
#include "HubCommandSet.h"
#include "MDebug.h"
#include "Vb.h"
#include "MGlobalsFatal.h"
#include "MGlobalsTables.h"
#include "Prompt.h"
#include <cmath>

using namespace HubSettings;

namespace {

// Names the optical arm for a device number by its place in a group of three. (df - 1) % 3 sends
// monochromators 1 to 3 and polarisers 4 to 6 to the same three arms: 1 and 4 give excitation, 2
// and 5 give emission 1, 3 and 6 give emission 2.
QString Arm(qint32 df) {
    switch ((df - 1) % 3) {
    case 0: return QStringLiteral("excitation");
    case 1: return QStringLiteral("emission 1");
    default: return QStringLiteral("emission 2");
    }
}

// Upper-cases only the first character, so "emission 1" becomes "Emission 1". An empty string is
// returned as it is.
QString Capitalised(const QString& s) { return s.isEmpty() ? s : s.left(1).toUpper() + s.mid(1); }

QString LongName(qint32 df) { return MGlobals::DeviceName(df, true); }
QString MotorShortName(qint32 df) { return MGlobals::DeviceName(df, false); }

// Codes 1 to 3 are the shutter modes used in prompts and status text. Any other code is shown as
// its bare number.
QString ShutterText(qint32 mode) {
    switch (mode) {
    case 1: return QStringLiteral("auto");
    case 2: return QStringLiteral("open");
    case 3: return QStringLiteral("closed");
    default: return QString::number(mode);
    }
}

// Seven significant digits in 'g' form, so a polariser angle of 45 prints as "45" with no trailing
// zeros.
QString Number(double v) { return QString::number(v, 'g', 7); }

// The bus address used for an external sample turret when no non-zero address is stored.
constexpr quint8 kHubTurretAddress = 70;

// Monochromators are devices 1 to 3. Their kept arrays are indexed by the device number itself.
bool IsHubMonoDF(qint32 df) { return df >= 1 && df <= 3; }
// Polarisers are devices 4 to 6 and use the same direct indexing. Their stored keys subtract 3,
// giving suffixes 1 to 3.
bool IsHubMopolDF(qint32 df) { return df >= 4 && df <= 6; }

// Parses the whole version string as one number, so "1.2" passes a check for 1.2. A string that
// does not parse, such as one with two dots, fails every check.
bool FirmwareAtLeast(const QString& version, double v) {
    bool ok = false;
    const double f = version.toDouble(&ok);
    return ok && f >= v;
}

// Takes the text before the first dot, so "2.1" gives 2. A version without a dot is parsed whole.
qint32 FirmwareMajor(const QString& version) { return version.section(QLatin1Char('.'), 0, 0).toInt(); }

} // namespace

// ---- kept state -------------------------------------------------------------------------------

qint32 CKVHub::MonoPos(qint32 df) const { return IsHubMonoDF(df) ? m_monoPos[df] : 0; }
// Each getter returns 0, 0.0 or false for a device number outside its group instead of reading
// past the arrays.
qint32 CKVHub::MonoOptoPos(qint32 df) const { return IsHubMonoDF(df) ? m_monoOpto[df] : 0; }
qint32 CKVHub::MonoShutter(qint32 df) const { return IsHubMonoDF(df) ? m_monoShutter[df] : 0; }
bool CKVHub::MonoEnabled(qint32 df) const { return IsHubMonoDF(df) && m_monoEnabled[df]; }
float CKVHub::MopolPos(qint32 df) const { return IsHubMopolDF(df) ? m_mopolPos[df] : 0.0f; }
float CKVHub::MopolOptoPos(qint32 df) const { return IsHubMopolDF(df) ? m_mopolOpto[df] : 0.0f; }
bool CKVHub::DeviceExistsAt(qint32 df) const { return df >= 1 && df <= MaxDevice && m_deviceExists[df]; }
QString CKVHub::DeviceName(qint32 df) const { return df >= 1 && df <= MaxDevice ? m_deviceName[df] : QString(); }
// Grating and dispersion are read from stored settings on every call. They default to -1 when
// nothing is stored.
qint32 CKVHub::Grating(qint32 df) const { return GetInt(Motor, QStringLiteral("GratingFor%1").arg(df), -1); }
float CKVHub::Dispersion(qint32 df) const {
    return static_cast<float>(GetDouble(Motor, QStringLiteral("DispersionFor%1").arg(df), -1.0));
}
// Keeps the default of 70 only when the key is missing. A stored 0 comes back as 0 here, whereas
// the move and homing code turn 0 into 70.
quint8 CKVHub::ExternalSampleTurretPort() const {
    return static_cast<quint8>(GetInt(Motor, QStringLiteral("ExternalTurretI2CAddress"), kHubTurretAddress));
}

void CKVHub::SetDeviceExistsAt(qint32 df, bool exists) {
    if (df >= 1 && df <= MaxDevice) m_deviceExists[df] = exists;
}

void CKVHub::SetExternalMotorAddress(qint32 df, quint8 address) {
    if (IsHubMopolDF(df)) m_extMotorAddr[df] = address;
}

// The opto position is the reading a device has when sitting on its home switch. It is kept in
// memory and saved at once, under a key suffixed with the device number.
void CKVHub::SetMonoOptoPos(qint32 df, qint32 wavelength) {
    if (!IsHubMonoDF(df)) return;
    m_monoOpto[df] = wavelength;
    SaveRecord(Motor, QStringLiteral("MonoOpto%1").arg(df), wavelength);
}

void CKVHub::SetMopolOptoPos(qint32 df, float angle) {
    if (!IsHubMopolDF(df)) return;
    m_mopolOpto[df] = angle;
    SaveRecord(Motor, QStringLiteral("MopolOpto%1").arg(df - 3), angle);
}

// ---- moves on the hub's own board -------------------------------------------------------------

CKVHub::Echo CKVHub::MoveMono(const QString& member, qint32 channel, qint32 count, quint8 direction) {
    // Over USB the card starts the move from these bytes; the link then waits for its end.
    sRet = Send(HubCommandSet::MOVEMONO, HubCommandSet::Bytes({channel}) + HubCommandSet::Count16(count) + HubCommandSet::Bytes({direction}), 1,
                HubCommandSet::TimeoutMotor);
    // A collision echo from this call makes the callers drop the move without updating the kept
    // position.
    return CheckEcho(member, QStringLiteral(","));
}

// Moves a grating by the wavelength difference and then records the new wavelength. The motor
// gives no position back, so the kept value is the only record.
void CKVHub::SetMonoPos(qint32 df, qint32 wavelength) {
    if (!IsHubMonoDF(df)) return;
    // If no controllable device is present, the user is asked to set a manual one, except while
    // devices are being set up. The kept position stays unchanged.
    if (!DeviceExistsAt(df)) {
        MDebug::Log(QStringLiteral("CKVHub.[Let].MonoPos: no computer controllable device exists at ") + MotorShortName(df));
        if (!fSettingUpDevices)
            Ui::Prompt::Current().MsgBox(QStringLiteral("No computer controllable %1 monochromator.\n\nPlease move any manual %1 "
                                                        "monochromator to %2nm and then click OK")
                                             .arg(Arm(df))
                                             .arg(wavelength),
                                         Ui::Information, QStringLiteral("Move Monochromator"));
        return;
    }
    // While calibrating, no move is sent but the wavelength is still recorded. This lets
    // calibration set the reference point directly.
    if (!m_calibrating) {
        // Two counts are sent per nanometre. For example, moving from 500 to 450 nm gives 100
        // counts in direction 0.
        const qint32 steps = 2 * std::abs(m_monoPos[df] - wavelength);
        if (steps == 0) return;
        // Firmware 1.2 or later is sent EXT_DELAY before the move. A reply of "?" counts as
        // success, and a failure is only logged as a warning.
        if (FirmwareAtLeast(m_firmwareVersion, 1.2) && !fDebugNoHub) {
            MDebug::Log(QStringLiteral("CKVHub.[Let].MonoPos: issuing EXT_DELAY command"));
            sRet = Send(HubCommandSet::EXT_DELAY, {}, 1, HubCommandSet::TimeoutDefault);
            if (sRet == QLatin1String("?")) MDebug::Log(QStringLiteral("CKVHub.[Let].MonoPos: EXT_DELAY command OK"));
            else MDebug::Log(QStringLiteral("CKVHub.[Let].MonoPos: EXT_DELAY command failed"), MDebug::Warning);
        } else {
            MDebug::Log(QStringLiteral("CKVHub.[Let].MonoPos: hub firmware does not support EXT_DELAY command (or in DEBUG mode)"));
        }
        // Direction 0 lowers the wavelength and 1 raises it. A request for the current wavelength
        // has already returned at zero steps.
        const quint8 direction = wavelength < m_monoPos[df] ? 0 : 1;
        if (MoveMono(QStringLiteral("[Let].MonoPos"), DeviceChannel(df), steps, direction) == Echo::Collision) return;
    }
    MsgPrint(QStringLiteral("%1 at %2nm").arg(LongName(df)).arg(wavelength), true);
    m_monoPos[df] = wavelength;
    SavePosition(Motor, QStringLiteral("MonoPos%1").arg(df), wavelength);
    // The hub-reset flag may be set during the exchange above. The hub is reset only after the new
    // position has been saved.
    if (fHubWasReset) ResetHub();
}

// Converts an angle to steps as spr/4 per 90 degrees. With spr 2400, 45 degrees gives 600 / 2 =
// 300 steps and 90 degrees gives 600. The quadrant angles are handled separately, and 0 returns
// before the division by angle.
qint32 CKVHub::MopolSteps(float angle, qint32 spr) {
    if (angle == 0.0f) return 0;
    if (angle == 90.0f) return Vb::CLng(spr / 4.0);
    if (angle == 180.0f) return Vb::CLng(spr / 2.0);
    if (angle == 270.0f) return Vb::CLng(spr / 4.0 + spr / 2.0);
    return Vb::CLng(spr / 4.0 / (90.0 / angle));
}

// The position is passed by reference because it is snapped to the nearest whole step. With spr
// 2400, a request for 45 comes back as 360 / 2400 × 300 = 45, while a request that falls between
// steps comes back changed.
void CKVHub::SetMopolPos(qint32 df, float& position) {
    if (!IsHubMopolDF(df)) return;
    if (!DeviceExistsAt(df) && !fSettingUpDevices) {
        Ui::Prompt::Current().MsgBox(QStringLiteral("No computer controllable %1 polariser.\n\nPlease move any manual %1 polariser "
                                                    "to %2 degrees and then click OK")
                                         .arg(Arm(df), Number(position)),
                                     Ui::Information, QStringLiteral("Move Polariser"));
        return;
    }
    // Equal positions and calibration both skip the hardware. The position is still printed and
    // saved below.
    if (position != m_mopolPos[df] && !m_calibrating) {
        const QString sprKey = QStringLiteral("MopolStepsPerRev%1").arg(df);
        qint32 spr = GetInt(Motor, sprKey, -1);
        // A missing or non-positive steps-per-revolution setting falls back to 2400 so the angle
        // arithmetic has a usable divisor.
        if (spr <= 0) {
            MDebug::Log(QStringLiteral("CKVHub.[Let].MopolPos: No StepsPerRev registry value for %1, defaulting to 2400").arg(MotorShortName(df)),
                        MDebug::Warning);
            spr = 2400;
        }
        // The current step count uses the same formula as MopolSteps. For the quadrant angles it
        // gives the same count, for example 180 gives 1200 with spr 2400.
        const qint32 current = m_mopolPos[df] == 0.0f ? 0 : Vb::CLng(spr / 4.0 / (90.0 / m_mopolPos[df]));
        const qint32 target = MopolSteps(position, spr);
        position = static_cast<float>(360.0 / spr * target);
        // A negative delta means a move towards larger angles (direction 3). A positive delta
        // gives direction 2, which is overshot by the backlash setting and then driven back by the
        // same amount in direction 3.
        qint32 delta = current - target;
        if (delta != 0) {
            // Worked example with spr 2400 and a backlash of 20: going from 90 to 45 degrees gives
            // delta 300 in direction 2. The motor moves 2 × 320 = 640 counts, then 40 counts in
            // direction 3.
            const quint8 direction = delta < 0 ? 3 : 2;
            qint32 overshoot = 0;
            if (delta > 0) {
                overshoot = GetInt(Motor, QStringLiteral("MopolBacklashSteps"), 0);
                MDebug::Log(QStringLiteral("CKVHub.MopolPos: backlash adjust by %1").arg(overshoot));
                delta += overshoot;
            }
            MsgPrint(QStringLiteral("Moving ") + LongName(df), true);
            // Uses the polariser's bus stepper board when it has a non-zero address, otherwise the
            // hub's own channel. For the bus, direction 2 maps to up and 3 to down. MoveMotorExt
            // adds 2 for half-stepping, so the wire codes stay 2 and 3.
            const auto move = [&](qint32 count, quint8 dir) {
                const quint8 address = m_extMotorAddr[df];
                if (address != 0) {
                    // Only a collision reply counts as failure. The bus board is powered off after
                    // every move, even a failed one.
                    const bool collided = !MoveMotorExt(address, count, dir == 2, true) && sRet == Collision;
                    KillPowerExt(address);
                    return !collided;
                }
                return MoveMono(QStringLiteral("[Let].MopolPos"), DeviceChannel(df), count, dir) != Echo::Collision;
            };
            // On a collision the move stops here, and neither the backlash return nor the position
            // update happens.
            if (!move(2 * std::abs(delta), direction)) return;
            if (overshoot != 0) {
                MDebug::Log(QStringLiteral("CKVHub.MopolPos: backlash movement CW by %1 steps").arg(overshoot));
                if (!move(2 * overshoot, 3)) return;
            }
        }
    }
    MsgPrint(QStringLiteral("%1 at %2 degrees").arg(LongName(df), Number(position)), true);
    m_mopolPos[df] = position;
    SavePosition(Motor, QStringLiteral("MopolPos%1").arg(df - 3), position);
}

// A "," reply from the hub's board or a "5" reply from a bus board is accepted silently. Any other
// reply goes through the echo check for the turret.
void CKVHub::TurretReplyTest() {
    if (fDebugNoHub || sRet == QLatin1String(",") || sRet == QLatin1String("5")) return;
    CheckEcho(QStringLiteral("[Let].SampleTurretPos"), QStringLiteral(","));
}

// Bus moves use direction 2 for up and 3 for down. Moves on the hub's own board send the turret's
// channel (device 7) with 1 for up and 0 for down. The result is true whatever the reply.
bool CKVHub::MoveTurret(qint32 steps, bool up, bool external, quint8 address) {
    if (external) {
        const QByteArray count = HubCommandSet::Count16(steps);
        const quint8 direction = up ? 2 : 3;
        // The log shows the two bytes of the 16-bit count, high byte first.
        MDebug::Log(QStringLiteral("CKVHub.SampleTurretPos: calling MOVEMONOEX for external turret, bExtTurretAddr = %1, bHigh = %2, "
                                   "bLow = %3, iDir = %4")
                        .arg(address)
                        .arg(static_cast<quint8>(count.at(0)))
                        .arg(static_cast<quint8>(count.at(1)))
                        .arg(direction));
        sRet = Send(HubCommandSet::MOVEMONOEX, HubCommandSet::Bytes({address}) + count + HubCommandSet::Bytes({direction}), 1, HubCommandSet::TimeoutMotor);
        MDebug::Log(QStringLiteral("CKVHub.SampleTurretPos: MOVEMONOEX complete"));
    } else {
        sRet = Send(HubCommandSet::MOVEMONO, HubCommandSet::Bytes({DeviceChannel(7)}) + HubCommandSet::Count16(steps) + HubCommandSet::Bytes({up ? 1 : 0}), 1,
                    HubCommandSet::TimeoutMotor);
    }
    TurretReplyTest();
    return true;
}

// Turret positions 1 to 4 are quarter turns. A request for the current position returns before any
// checks.
void CKVHub::SetSampleTurretPos(qint32 position) {
    if (position == m_turretPos) return;
    if (!SampleTurretPresent()) {
        Ui::Prompt::Current().MsgBox(QStringLiteral("Request to move sample turret when settings indicate that no turret is present."),
                                     Ui::Exclamation, QStringLiteral("Kestrova Hub"));
        MDebug::Log(QStringLiteral("CKVHub.[Let].SampleTurretPos: request to move when SampleTurretPresent = False"), MDebug::Warning);
        return;
    }
    if (position < 1 || position > 4) {
        Ui::Prompt::Current().MsgBox(QStringLiteral("Invalid sample turret position passed to SampleTurretPos (%1)").arg(position),
                                     Ui::Critical, QStringLiteral("Kestrova Hub"));
        MDebug::Log(QStringLiteral("CKVHub.[Let].SampleTurretPos: invalid sample turret position passed to SampleTurretPos (%1)").arg(position),
                    MDebug::Warning);
        return;
    }
    if (!m_calibrating) {
        // Position 1 is reached by homing to the opto switch instead of counting steps.
        if (position == 1) {
            RegistryFindOpto(7);
        } else {
            // Worked example: going from 4 to 2 with 2400 steps per revolution is 2 quarters, so 2
            // × 2400 / 4 = 1200 steps, downwards.
            const qint32 quarters = std::abs(m_turretPos - position);
            qint32 steps = Vb::CLng(quarters * GetInt(Motor, QStringLiteral("SampleTurretStepsPerRev"), 2400) / 4.0);
            if (steps == 0) {
                MDebug::Log(QStringLiteral("CKVHub.SampleTurretPos: iSteps = 0, how did that happen?"));
                return;
            }
            const bool down = position < m_turretPos;
            const qint32 backlash = GetInt(Motor, QStringLiteral("TurretBacklashSteps"), 0);
            // Downward moves overshoot by the backlash steps and then come back up by the same
            // number. The turret therefore always stops while moving up.
            if (down) {
                MDebug::Log(QStringLiteral("CKVHub.SampleTurretPos: applying backlash offset"));
                steps += backlash;
            }
            const bool external = TurretIsExternal();
            quint8 address = 0;
            if (external) {
                // A stored address of 0 is treated as unset and replaced by the default of 70.
                address = static_cast<quint8>(GetInt(Motor, QStringLiteral("ExternalTurretI2CAddress"), 0));
                if (address == 0) {
                    MDebug::Log(QStringLiteral("CKVHub.SampleTurretPos: external turret I2C address is 0, defaulting to 70"));
                    address = kHubTurretAddress;
                }
            }
            MoveTurret(steps, !down, external, address);
            // After a counted move the external turret is marked as not having moved clockwise.
            // The homing code reads this flag to choose its search direction.
            if (external) SaveRecord(Motor, QStringLiteral("ExternalTurretMoveCW"), false);
            if (down) {
                MDebug::Log(QStringLiteral("CKVHub.SampleTurretPos: anti-backlash adjust"));
                MoveTurret(backlash, true, external, address);
                MDebug::Log(QStringLiteral("CKVHub.SampleTurretPos: anti-backlash, checking reply"));
            }
            if (external) KillPowerExt(address);
        }
    }
    // The turret position is recorded even during calibration, when no motor command was sent.
    m_turretPos = position;
    SavePosition(Motor, QStringLiteral("SampleTurretPos"), position);
}

// Sends the shutter mode to the monochromator's channel. The mode is kept and saved only after the
// echo check and the not-taken check both pass, so a refused command leaves the old mode in place.
void CKVHub::SetMonoShutter(qint32 df, qint32 shutter) {
    if (!IsHubMonoDF(df)) return;
    if (!DeviceExistsAt(df)) {
        if (!fSettingUpDevices)
            Ui::Prompt::Current().MsgBox(QStringLiteral("No computer controllable %1 monochromator.\n\nPlease set any manual %1 "
                                                        "monochromator's shutters to %2 and then click OK")
                                             .arg(Arm(df), ShutterText(shutter)),
                                         Ui::Information, QStringLiteral("Monochromator Shutters"));
        return;
    }
    const QString text = Capitalised(Arm(df)) + QStringLiteral(" shutters set to ") + ShutterText(shutter);
    sRet = Send(HubCommandSet::MONOSHUTTER, HubCommandSet::Bytes({DeviceChannel(df), shutter}), 1, HubCommandSet::TimeoutDefault);
    if (CheckEcho(QStringLiteral("[Let].MonoShutter"), QStringLiteral("&")) == Echo::Collision) return;
    if (NotTaken(QStringLiteral("[Let].MonoShutter"), QStringLiteral("shutters not set"))) return;
    m_monoShutter[df] = shutter;
    SavePosition(Motor, QStringLiteral("MonoShutter%1").arg(df), shutter);
    MsgPrint(text, true);
    if (fHubWasReset) ResetHub();
}

// Read-modify-write of the monochromator's control port. The read port is the write port plus one,
// so device 1 reads 115 and writes 114.
void CKVHub::SetMonoEnabled(qint32 df, bool fEnabled) {
    if (!IsHubMonoDF(df)) {
        MDebug::Log(QStringLiteral("CKVHub.[Let].MonoEnabled: device out of bounds = %1, this line should *NEVER* be executed!!!!").arg(df),
                    MDebug::Critical);
        MGlobals::FatalError(QStringLiteral("CKVHub.[Let].MonoEnabled: device out of bounds = %1").arg(df));
    }
    const quint8 writePort = static_cast<quint8>(112 + 2 * df);   // 114, 116, 118
    const quint8 readPort = writePort + 1;
    MDebug::Log(QStringLiteral("CKVHub.[Let].MonoEnabled: reading port %1").arg(readPort));
    sRet = Send(HubCommandSet::PORT, HubCommandSet::Bytes({readPort}), 1, HubCommandSet::TimeoutDefault);
    if (sRet == Collision) {
        CheckEcho(QStringLiteral("[Let].MonoEnabled"), QString());
        return;
    }
    // The read value is taken from a single-character reply. Any other reply length is treated as
    // 0.
    quint8 value = sRet.size() == 1 ? static_cast<quint8>(sRet.at(0).unicode() & 0xFF) : 0;
    // Bit 0 is cleared to enable and set to disable. Bit 4 is forced on in every write.
    value = fEnabled ? static_cast<quint8>(value & ~0x01) : static_cast<quint8>(value | 0x01);
    value |= 0x10;
    MDebug::Log(QStringLiteral("CKVHub.[Let].MonoEnabled: writing port %1").arg(writePort));
    sRet = Send(HubCommandSet::PORT, HubCommandSet::Bytes({writePort, value}), 1, HubCommandSet::TimeoutDefault);
    if (CheckEcho(QStringLiteral("[Let].MonoEnabled"), QStringLiteral("*")) == Echo::Collision) return;
    if (NotTaken(QStringLiteral("[Let].MonoEnabled"), QStringLiteral("monochromator not enabled or disabled"))) return;
    m_monoEnabled[df] = fEnabled;
    Save(Motor, QStringLiteral("MonoEnabled%1").arg(df), fEnabled);
}

// ---- homing and the external bus --------------------------------------------------------------

bool CKVHub::FindOpto(qint32 df) {
    // Homes a device on its opto switch. Monochromators on firmware 1.2 or later first get
    // EXT_DELAY. Polarisers with a bus address are homed through the bus and then powered off, and
    // the rest use FINDOPTO on their hub channel.
    MsgPrint(QStringLiteral("Moving ") + LongName(df), true);
    if (FirmwareAtLeast(m_firmwareVersion, 1.2)) {
        if (IsHubMonoDF(df)) {
            MDebug::Log(QStringLiteral("CKVHub.FindOpto: issuing EXT_DELAY command"));
            sRet = Send(HubCommandSet::EXT_DELAY, {}, 1, HubCommandSet::TimeoutDefault);
            if (sRet == QLatin1String("?")) MDebug::Log(QStringLiteral("CKVHub.FindOpto: EXT_DELAY command OK"));
            else MDebug::Log(QStringLiteral("CKVHub.FindOpto: EXT_DELAY command failed"), MDebug::Warning);
        }
    } else {
        MDebug::Log(QStringLiteral("CKVHub.FindOpto: hub firmware does not support EXT_DELAY command"));
    }
    if (!fDebugNoHub) {
        if (!IsHubMopolDF(df)) {
            sRet = Send(HubCommandSet::FINDOPTO, HubCommandSet::Bytes({DeviceChannel(df)}), 1, HubCommandSet::TimeoutFindOpto);
            if (CheckEcho(QStringLiteral("Function.FindOpto"), QStringLiteral("#")) == Echo::Collision) return false;
        } else if (m_extMotorAddr[df] != 0) {
            FindOptoExt(m_extMotorAddr[df]);
            KillPowerExt(m_extMotorAddr[df]);
        } else {
            sRet = Send(HubCommandSet::FINDOPTO, HubCommandSet::Bytes({DeviceChannel(df)}), 1, HubCommandSet::TimeoutFindOpto);
        }
    }
    ClearDisplay();
    if (fHubWasReset) ResetHub();
    return true;
}

// The reply is left in sRet for the caller. A reply starting with '3' means the search ran past
// its limit, and this returns false.
bool CKVHub::SearchExternalOpto(quint8 bAddr, qint32 limit) {
    QByteArray params = HubCommandSet::Bytes({bAddr});
    // Firmware before 2 searches without a limit and takes the address alone.
    if (FirmwareMajor(m_firmwareVersion) >= 2) params += HubCommandSet::Count16(limit);
    sRet = Send(HubCommandSet::FINDOPTOEX, params, 1, HubCommandSet::TimeoutMotor);
    return !sRet.startsWith(QLatin1Char('3'));
}

// For the turret, the search is limited to three quarters of a revolution, for example 0.75 × 2400
// = 1800 steps. Other bus devices send a limit of 0.
bool CKVHub::FindOptoExt(quint8 bAddr) {
    quint8 turretAddr = static_cast<quint8>(GetInt(Motor, QStringLiteral("ExternalTurretI2CAddress"), 0));
    if (turretAddr == 0) turretAddr = kHubTurretAddress;
    const bool cw = GetBool(Motor, QStringLiteral("ExternalTurretMoveCW"), false);
    const bool turret = bAddr == turretAddr;
    // A turret whose last counted move was clockwise gets the direction flag set before the first
    // search.
    if (turret && cw) SetFindOptoDirFlag();
    MsgPrint(QStringLiteral("Moving device..."), true);
    const qint32 limit = turret ? Vb::CLng(GetInt(Motor, QStringLiteral("SampleTurretStepsPerRev"), 2400) * 0.75) : 0;
    if (!fDebugNoHub) {
        SearchExternalOpto(bAddr, limit);
        if (sRet.startsWith(QLatin1Char('3'))) {
            MDebug::Log(QStringLiteral("CKVHub.FindOptoExt: SBD parameter exceeded [first instance]"), MDebug::Warning);
        } else if (CheckEcho(QStringLiteral("Function.FindOptoExt"), QStringLiteral("4")) == Echo::Collision) {
            return false;
        }
    }
    ClearDisplay();
    if (fHubWasReset) ResetHub();
    // Non-turret devices are done after one search. Their bus power is not turned off here, and
    // FindOpto does that afterwards.
    if (!turret) return true;

    // The turret gets a fuller search: back off, search again; while that search runs out of
    // range and the recovery search finds the switch, another round.
    qint32 round = 0;
    for (;;) {
        if (++round > MaxTurretSearchRounds) {
            MDebug::Log(QStringLiteral("CKVHub.FindOptoExt: the sample turret's opto switch was not found after %1 rounds")
                            .arg(MaxTurretSearchRounds),
                        MDebug::Critical);
            Ui::Prompt::Current().MsgBox(QStringLiteral("The sample turret could not find its home position.\n\nPlease check the "
                                                        "turret and calibrate it again."),
                                         Ui::Exclamation, QStringLiteral("Kestrova Hub"));
            KillPowerExt(turretAddr);
            return false;
        }
        // Backs off 100 steps (high byte 0, low byte 100) in direction 3, then sets the direction
        // flag before searching again.
        sRet = Send(HubCommandSet::MOVEMONOEX, HubCommandSet::Bytes({bAddr, 0, 100, 3}), 1, HubCommandSet::TimeoutShortExtMove);
        SetFindOptoDirFlag();
        if (SearchExternalOpto(bAddr, limit)) break;
        MDebug::Log(QStringLiteral("CKVHub.FindOptoExt: SBD parameter exceeded [second instance]"), MDebug::Warning);
        const quint8 dir = cw ? 2 : 3;
        // If the search runs out, the turret moves the limit less 100 steps (1700 with spr 2400),
        // in the direction given by the clockwise flag. It then searches again: success starts
        // another round, and failure is fatal.
        sRet = Send(HubCommandSet::MOVEMONOEX, HubCommandSet::Bytes({bAddr}) + HubCommandSet::Count16(qMax(0, limit - 100)) + HubCommandSet::Bytes({dir}), 1,
                    HubCommandSet::TimeoutMotor);
        if (!SearchExternalOpto(bAddr, limit)) {
            MDebug::Log(QStringLiteral("CKVHub.FindOptoExt: the sample turret's opto search failed again"), MDebug::Critical);
            MGlobals::FatalError(QStringLiteral("The sample turret could not find its home position."));
        }
    }
    // A non-zero offset moves the turret away from the switch after homing, in direction 3 if the
    // offset is positive and 2 if it is negative. The sign is saved as the clockwise flag.
    const qint32 offset = GetInt(Motor, QStringLiteral("ExternalTurretCalibrationOffset"), 0);
    if (offset != 0) {
        MDebug::Log(QStringLiteral("CKVHub.FindOptoExt: calibrating external turret, about to add offset of %1").arg(offset));
        SaveRecord(Motor, QStringLiteral("ExternalTurretMoveCW"), offset >= 0);
        sRet = Send(HubCommandSet::MOVEMONOEX, HubCommandSet::Bytes({bAddr}) + HubCommandSet::Count16(std::abs(offset)) + HubCommandSet::Bytes({offset >= 0 ? 3 : 2}),
                    1, HubCommandSet::TimeoutShortExtMove);
    } else {
        SaveRecord(Motor, QStringLiteral("ExternalTurretMoveCW"), false);
    }
    KillPowerExt(turretAddr);
    return true;
}

// The direction code is 0 for up or 1 for down, plus 2 for half-steps. A "5" reply, or running
// without a hub, counts as success and clears the display.
bool CKVHub::MoveMotorExt(quint8 bAddr, qint32 iNumSteps, bool fUp, bool fHalfStep) {
    const qint32 direction = (fUp ? 0 : 1) + (fHalfStep ? 2 : 0);
    MsgPrint(QStringLiteral("Moving device..."), true);
    if (!fDebugNoHub)
        sRet = Send(HubCommandSet::MOVEMONOEX, HubCommandSet::Bytes({bAddr}) + HubCommandSet::Count16(iNumSteps) + HubCommandSet::Bytes({direction}), 1,
                    HubCommandSet::TimeoutMotor);
    if (fDebugNoHub || sRet == QLatin1String("5")) {
        ClearDisplay();
        return true;
    }
    CheckEcho(QStringLiteral("Function.MoveMotorExt"), QStringLiteral("5"));
    return false;
}

// Switches to channel 1 to reach the bus board, sets bit 0 and bit 5 of its port if bit 0 is
// clear, then switches back to channel 0. Because bit 0 is clear, value + 1 equals value with bit
// 0 set.
void CKVHub::KillPowerExt(quint8 bAddr) {
    MDebug::Log(QStringLiteral("CKVHub.KillPowerExt: ..."));
    SelectChannel(1);
    const quint8 value = PortRead(bAddr);
    if ((value & 1) == 0) PortWrite(bAddr, static_cast<quint8>((value + 1) | 0x20));
    SelectChannel(0);
    MDebug::Log(QStringLiteral("CKVHub.KillPowerExt: OK"));
}

// Without a hub this reports success without sending anything. Otherwise only a collision echo
// counts as failure.
bool CKVHub::SetFindOptoDirFlag() {
    if (fDebugNoHub) return true;
    sRet = Send(HubCommandSet::SETFINDOPTODIR, {}, 1, HubCommandSet::TimeoutDefault);
    return CheckEcho(QStringLiteral("Function.SetFindOptoDirFlag"), QStringLiteral("<")) != Echo::Collision;
}
