// The focus-lens mounts on the hub's external bus: 1 excitation, 2 emission 1, 3 emission 2,
// 4 second excitation. A mount's position is kept in motor steps and shown in percent of its
// travel.
#include "CKVHub.h"
#include "CKVHubSettings.h"
#include "MDebug.h"
#include "Vb.h"
#include <cmath>

using namespace HubSettings;

namespace {

// Gives the bus address a mount uses when no Addr setting has been saved. The table is indexed by
// mount 1 to 4, and any other mount number gives 0.
quint8 BuiltInAddress(qint32 mount) {
    static const quint8 addresses[] = {78, 76, 74, 72};
    return mount >= 1 && mount <= 4 ? addresses[mount - 1] : 0;
}

} // namespace

// This is only used in log lines. A mount outside 1 to 4 gives an empty name.
QString CKVHub::FocusShortName(qint32 mount) {
    switch (mount) {
    case 1: return QStringLiteral("ex");
    case 2: return QStringLiteral("em1");
    case 3: return QStringLiteral("em2");
    case 4: return QStringLiteral("ex2");
    default: return QString();
    }
}

// A debug run without a hub reads its own DEBUG_Present keys, so its presence flags are kept apart
// from the ones that InitFocus probes and records.
bool CKVHub::FocusPresent(qint32 mount) const {
    const QString key = (fDebugNoHub ? QStringLiteral("DEBUG_Present%1") : QStringLiteral("Present%1")).arg(mount);
    return GetBool(Focus, key, false);
}

bool CKVHub::AnyFocusPresent() const {
    for (qint32 m = 1; m <= 4; ++m)
        if (FocusPresent(m)) return true;
    return false;
}

// Mounts 1 and 4 count as excitation and mounts 2 and 3 as emission, so each count runs from 0 to
// 2.
qint32 CKVHub::NumberExFocus() const { return (FocusPresent(1) ? 1 : 0) + (FocusPresent(4) ? 1 : 0); }
qint32 CKVHub::NumberEmFocus() const { return (FocusPresent(2) ? 1 : 0) + (FocusPresent(3) ? 1 : 0); }

quint8 CKVHub::FocusAddr(qint32 mount) const {
    return static_cast<quint8>(GetInt(Focus, QStringLiteral("Addr%1").arg(mount), BuiltInAddress(mount)));
}

void CKVHub::SetFocusAddr(qint32 mount, quint8 address) {
    MDebug::Log(QStringLiteral("CKVHub.FocusAddr: updating address for mount %1 to %2").arg(mount).arg(address));
    Save(Focus, QStringLiteral("Addr%1").arg(mount), address);
}

// This must run before FocusPos or SetFocusPos, because it loads m_focusMaxSteps (950 when unset),
// which both of them scale by. The result is true for any mount found present, even when its
// calibration fails.
bool CKVHub::InitFocus(qint32 mount) {
    m_focusMaxSteps = GetInt(Focus, QStringLiteral("MaxSteps"), 950);
    const quint8 address = FocusAddr(mount);
    // The probe runs on channel 1, and channel 0 is selected again afterwards whatever the probe
    // found.
    SelectChannel(1);
    const bool present = fDebugNoHub ? FocusPresent(mount) : AddrIsValid(address);
    SelectChannel(0);
    // The result is stored under Present<n>, the key FocusPresent reads outside debug mode.
    SaveRecord(Focus, QStringLiteral("Present%1").arg(mount), present);
    MDebug::Log(QStringLiteral("CKVHub.InitFocus: addr %1 is %2valid for %3")
                    .arg(address)
                    .arg(present ? QString() : QStringLiteral("not "))
                    .arg(FocusShortName(mount)));
    if (!present) return false;
    const QString changedKey = QStringLiteral("DeviceChangedAt%1").arg(mount);
    // The change flag is deleted only after a successful calibration. A mount that failed to
    // calibrate is therefore tried again on the next InitFocus.
    if (GetBool(Focus, changedKey, false)) {
        MDebug::Log(QStringLiteral("CKVHub.InitFocus: this device has changed since the last run"));
        if (FocusCalibrate(mount)) {
            DeleteRecord(Focus, changedKey);
            MDebug::Log(QStringLiteral("CKVHub.InitFocus: device calibrated and change flag deleted"));
        } else {
            MDebug::Log(QStringLiteral("CKVHub.InitFocus: focus mount (%1) failed to calibrate").arg(mount), MDebug::Warning);
        }
    }
    return true;
}

// Only the second FindOptoExt result decides success. Power is cut either way. On success,
// SetFocusPos runs with m_calibrating set, so it records position 0 instead of moving.
bool CKVHub::FocusCalibrate(qint32 mount) {
    MDebug::Log(QStringLiteral("CKVHub.FocusCalibrate: ..."));
    const quint8 address = FocusAddr(mount);
    FindOptoExt(address);
    const bool ok = FindOptoExt(address);
    KillPowerExt(address);
    if (ok) {
        m_calibrating = true;
        SetFocusPos(mount, 0);
        m_calibrating = false;
    }
    // The hardware tree is refreshed whether calibration succeeded or not.
    Host().UpdateHardwareTree();
    MDebug::Log(QStringLiteral("CKVHub.FocusCalibrate: OK"));
    return ok;
}

// Converts stored steps to percent of travel. With 950 max steps and Pos 475, the result is 475 /
// 9.5 = 50. Without a positive step count the result is 0.
float CKVHub::FocusPos(qint32 mount) const {
    if (m_focusMaxSteps <= 0) return 0.0f;
    return static_cast<float>(Vb::CLng(GetInt(Focus, QStringLiteral("Pos%1").arg(mount), 0) / (m_focusMaxSteps / 100.0)));
}

void CKVHub::SetFocusPos(qint32 mount, qint32 percent) {
    if (!FocusPresent(mount)) return;
    if (m_calibrating) {
        MDebug::Log(QStringLiteral("CKVHub.FocusPos: calibration flag set - did not move"));
        SavePosition(Focus, QStringLiteral("Pos%1").arg(mount), 0);
        return;
    }
    // The request is compared with the current percent cut to a whole number; an equal request
    // sends nothing.
    if (percent == static_cast<qint32>(FocusPos(mount))) return;
    // Both ends are worked out from percentages. With 950 max steps, going from 50% to 30% gives
    // current 475 and target 285, so the motor moves down 190 steps.
    const qint32 current = Vb::CLng(FocusPos(mount) * m_focusMaxSteps / 100.0);
    const qint32 target = Vb::CLng(percent * m_focusMaxSteps / 100.0);
    const bool up = target > current;
    const qint32 steps = std::abs(target - current);
    MDebug::Log(QStringLiteral("CKVHub.FocusPos: moving %1 focus %2 %3 steps")
                    .arg(FocusShortName(mount), up ? QStringLiteral("up") : QStringLiteral("down"))
                    .arg(steps));
    const quint8 address = FocusAddr(mount);
    MoveMotorExt(address, steps, up, false);
    KillPowerExt(address);
    // The target is saved as the new position after the motor's power is cut.
    SavePosition(Focus, QStringLiteral("Pos%1").arg(mount), target);
}
