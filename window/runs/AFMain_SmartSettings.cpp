// Smart settings: the optics positions of a prompt or a decay that the user made the defaults
// (the ApplySmartSettings command stores them in Settings\SMART). Before each acquisition into
// an item of that kind, the monochromators, polarisers and sample turret go back there.
#include "AFMain.h"
#include "AppError.h"
#include "FInstructions.h"
#include "IDevices.h"
#include "MDebug.h"
#include "MGlobalsSettings.h"
#include "Prompt.h"
#include "RunGuard.h"
#include "ShownSettings.h"
#include "Vb.h"
#include "VersionInfo.h"
#include "WindowInstruments.h"
#include <optional>

namespace {

using MDebug::Log;

const QString kSmartSection = QStringLiteral("Settings\\SMART");

// The stored position; empty when the key is missing or holds no number. A missing key leaves
// its device where it is, so a kind stored only in part never drives a device to 0.
std::optional<qint32> StoredPosition(const QString& key) {
    const QString text = MGlobals::GetSetting(VersionInfo::Title(), kSmartSection, key, QString());
    if (text.isEmpty()) return std::nullopt;
    try {
        return Vb::CLng(text);
    } catch (const AppError&) {
        Log(QStringLiteral("AFMain.UseSmartSettings : ") + key + QStringLiteral(" is not a position (") + text + QStringLiteral(")"),
            MDebug::Warning);
        return std::nullopt;
    }
}

void ShowWarningOnce(AFMain& w, const QString& kind) {
    if (MGlobals::GetSettingBool(kSmartSection, QStringLiteral("DoNotShowWarning"), false)) return;
    FInstructions warning(&w);
    // The caption as the program has always spelled it (users and their notes know it so).
    warning.setWindowTitle(QStringLiteral("Defaut settings warning"));
    warning.SetInstructions(QStringLiteral("You have chosen to apply some default settings to all subsequent ") + kind +
                            QStringLiteral("s. These settings include the monochromator(s) wavelength(s), the polariser(s) "
                                           "position(s) and the turret position. They will be applied to all subsequent ") +
                            kind + QStringLiteral("s until you cancel them or until you start a new measurement."));
    Ui::Prompt::Current().ShowModal(warning);
    // The window opens with its box clear: left so, the user changed nothing.
    ShownSettings::Save(kSmartSection, QStringLiteral("DoNotShowWarning"), Vb::CStr(warning.DoNotShow()), Vb::CStr(false));
}

} // namespace

bool AFMain::UseSmartSettings(qint32 itemType) {
    const QString proc = QStringLiteral("AFMain.UseSmartSettings : ");
    QString kind;
    if (itemType == 2) kind = QStringLiteral("Prompt");
    else if (itemType == 1) kind = QStringLiteral("Decay");
    if (kind.isEmpty()) {
        Log(proc + QStringLiteral("ItemType not valid"), MDebug::Warning);
        Log(proc + QStringLiteral("done"));
        return true;
    }
    ShowWarningOnce(*this, kind);

    IDevices& devices = Devices(*this);
    {
        // The devices move while the event loop runs: a hardware-tree click meanwhile is refused.
        // Something that began while the warning was up holds the guard: nothing moves, and
        // the caller does not start at the old positions.
        std::optional<RunGuard> busy = RunGuard::TryAcquire();
        if (!busy) {
            Log(proc + QStringLiteral("another operation is running, the positions are not applied"), MDebug::Warning);
            return false;
        }
        const auto move = [&](qint32 df, const QString& key) {
            const std::optional<qint32> pos = StoredPosition(key);
            if (!pos || *pos == -1) return;
            devices.SetPosValue(df, DevicePos::Integer(*pos));
            Log(proc + QStringLiteral("Position of device %1 set to %2").arg(df).arg(*pos));
        };
        // Mono 1, polariser 1, mono 2, polariser 2, mono 3, polariser 3, then the turret.
        for (qint32 i = 1; i <= 3; ++i) {
            move(i, kind + QStringLiteral("MonoPos") + QString::number(i));
            move(i + 3, kind + QStringLiteral("MopolPos") + QString::number(i));
        }
        if (devices.Valid(7)) {
            const std::optional<qint32> turret = StoredPosition(kind + QStringLiteral("TurretPos"));
            if (turret && *turret > 0) {
                devices.SetPosValue(7, DevicePos::Integer(*turret));
                Log(proc + QStringLiteral("Position of turret set to %1").arg(*turret));
            }
        }
    }
    UpdateHardwareTree();
    // Either answer goes on to the acquisition.
    Ui::Prompt::Current().MsgBox(QStringLiteral("Smart settings have been applied. Click OK to continue."), Ui::OKCancel,
                                 QStringLiteral("Smart settings validation"));
    Log(proc + QStringLiteral("done"));
    return true;
}
