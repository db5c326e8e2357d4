// How the hub comes to life and ends: its settings, its serial port, the INIT handshake with
// Abort/Retry/Ignore, the board check, the firmware, the LED source, delay and TAC restored,
// its devices registered and restored, the thermometer, stirrers and focus mounts, and the
// first display texts; at the end the stirrers, the LED output and the waiting text.
#include "AppError.h"
#include "CDAQCard.h"
#include "CKVHub.h"
#include "CKVHubSettings.h"
#include "CommControl.h"
#include "CommControlPort.h"
#include "FSplash.h"
#include "HubCommandSet.h"
#include "ICOMPortManager.h"
#include "MDebug.h"
#include "MGlobalsFatal.h"
#include "MGlobalsSettings.h"
#include "MGlobalsTables.h"
#include "Prompt.h"
#include "TurretSamples.h"
#include <cmath>
#include "Vb.h"
#include "VersionInfo.h"

using namespace HubSettings;

namespace {

// Prefixes every startup log line with the same "CKVHub.Class_Initialize: " tag, so lines from the
// helpers below read as part of one initialisation. The level defaults to Information.
void InitLog(const QString& text, int level = MDebug::Information) {
    MDebug::Log(QStringLiteral("CKVHub.Class_Initialize: ") + text, level);
}

// Gives the capitalised "True"/"False" words that the startup log prints for flags.
QString TrueFalse(bool v) { return v ? QStringLiteral("True") : QStringLiteral("False"); }

// Device label for log lines, taken from MGlobals::DeviceName with its second argument passed as
// false.
QString StartupShortName(qint32 df) { return MGlobals::DeviceName(df, false); }

// Does nothing when no splash screen is current, so it can be called after startup without a
// check.
void SplashLabel(const QString& text) {
    if (FSplash* s = FSplash::Current()) s->SetLabel(text);
}

} // namespace

// Both outputs start at 0, so every failure path returns an empty string with major and minor left
// at 0. Initialise records an empty result as firmware "1.0". With fDebugNoHub set, "2.1" is
// returned without anything being sent.
QString CKVHub::GetVersion(qint32& major, qint32& minor) {
    major = minor = 0;
    if (fDebugNoHub) {
        major = 2;
        minor = 1;
        return QStringLiteral("2.1");
    }
    // GETVER expects a two-character reply. The raw reply stays in sRet for the checks below.
    sRet = Send(HubCommandSet::GETVER, {}, 2, HubCommandSet::TimeoutDefault);
    if (sRet == Collision) {
        MDebug::Log(QStringLiteral("CKVHub.GetVersion: collision"), MDebug::Warning);
        return QString();
    }
    // fAbortComms being set after the send means the GETVER exchange failed. The box asks the user
    // to compare the front-panel version with 1.1.
    if (fAbortComms) {
        MDebug::Log(QStringLiteral("CKVHub.GetVersion: GETVER failed (could be pre 1.1)"), MDebug::Warning);
        Ui::Prompt::Current().MsgBox(
            QStringLiteral("Could not retrieve Hub firmware version information.\n\nIf the Hub front panel reports a version number "
                           "earlier than v1.1 then you should contact ") +
                VersionInfo::CompanyName() + QStringLiteral(" for upgrade options."),
            Ui::Exclamation, QStringLiteral("Hub Version"));
        return QString();
    }
    // A short reply is logged and returns empty without a message box. Characters past the second
    // are ignored.
    if (sRet.size() < 2) {
        MDebug::Log(QStringLiteral("CKVHub.GetVersion: wrong length returned from Hub: ") + Codes(sRet), MDebug::Warning);
        return QString();
    }
    // Each reply character is an ASCII digit, and 48 is '0'. A reply "21" gives major 2 and minor
    // 1, and the function returns "2.1". Non-digit characters are not checked and turn into other
    // numbers.
    major = sRet.at(0).unicode() - 48;
    minor = sRet.at(1).unicode() - 48;
    return QStringLiteral("%1.%2").arg(major).arg(minor);
}

// Only ever clears presence flags, never sets them, so the caller sets all boards present first.
// In byte0, bits 0 to 4 each name one missing board, and bits 5 to 7 are ignored. For example,
// byte0 = 0x09 (bits 0 and 3) clears m_delaysPresent and m_tacPresent. Two bits share the Brevita
// flag and two share the TAC flag, so either bit of a pair marks that board absent.
void CKVHub::CheckBoards(quint8 byte0, quint8 byte1) {
    struct Bit {
        const char* Text;
        bool* Flag;
    };
    const Bit bits[] = {{"Nanosecond delay board missing", &m_delaysPresent},
                        {"Brevita control board missing", &m_brevitaPresent},
                        {"Brevita delay board missing", &m_brevitaPresent},
                        {"TAC 1 board missing", &m_tacPresent},
                        {"TAC 2 board missing", &m_tacPresent}};
    for (int n = 0; n < 5; ++n) {
        if (byte0 & (1 << n)) {
            MDebug::Log(QStringLiteral("CKVHub.CheckBoards: ") + QLatin1String(bits[n].Text), MDebug::Warning);
            *bits[n].Flag = false;
        }
    }
    // Any non-zero second byte, whatever its bits, counts as the stepper board missing.
    if (byte1 != 0) {
        MDebug::Log(QStringLiteral("CKVHub.CheckBoards: stepper board missing"), MDebug::Warning);
        m_motorPresent = false;
    }
}


// Returns false on every path that leaves the hub unusable, and Initialise then marks the hub
// invalid. On success the chosen port is saved, assigned in the port manager and, unless
// fDebugNoHub is set or there is no comm control, applied with the stored baud.
bool CKVHub::ChoosePort() {
    ICOMPortManager* ports = m_links.Ports;
    // -1 stands for no stored port.
    qint32 port = GetInt(Hub, QStringLiteral("Port"), -1);
    InitLog(QStringLiteral("stored COM port is %1").arg(port));
    if (!ports) {
        InitLog(QStringLiteral("no serial-port registry, continuing without KVHub functionality"), MDebug::Warning);
        return false;
    }
    // The first check passes false; the retry below passes true after the user is told a list will
    // be shown.
    qint32 answer = ports->ValidateCOMPort(port, false);
    if (answer < 0) {
        InitLog(QStringLiteral("COM port not available"));
        // With no unassigned ports left there is nothing to offer, so the user is told and startup
        // continues without the hub.
        if (ports->NumberOfUnassignedPorts() == 0) {
            InitLog(QStringLiteral("could not resolve COM port, continuing without KVHub functionality"), MDebug::Warning);
            Ui::Prompt::Current().MsgBox(VersionInfo::Title() +
                                             QStringLiteral(" will continue but you will not be able to access any of the Hub functionality."),
                                         Ui::Information, QStringLiteral("Kestrova Hub"));
            InitLog(QStringLiteral("fHubValid = False, user cancelled port selection"));
            return false;
        }
        InitLog(QStringLiteral("initial COM port unavailable, but others are available so retrying..."));
        Ui::Prompt::Current().MsgBox(QStringLiteral("Please choose which COM port the Kestrova Hub is connected to from the following "
                                                    "list (shown when you click OK)"),
                                     Ui::Information, QStringLiteral("Kestrova Hub"));
        answer = ports->ValidateCOMPort(port, true);
        // Besides negative answers, ports above 253 are refused here too.
        if (answer < 0 || answer > 255 - 2) {
            InitLog(QStringLiteral("user did not choose a valid COM port, cannot continue"), MDebug::Warning);
            Ui::Prompt::Current().MsgBox(VersionInfo::Title() + QStringLiteral(" could not resolve the COM port to use with this device, "
                                                                               "this device will not be available"),
                                         Ui::Exclamation, QStringLiteral("Kestrova Hub"));
            return false;
        }
        InitLog(QStringLiteral("new COM port is %1").arg(answer));
    }
    // From here on the validated port replaces the stored one; it may be the same number.
    port = answer;
    // Saved and assigned before the comm control is configured, so the choice stays recorded even
    // if the settings below fail.
    SaveRecord(Hub, QStringLiteral("Port"), port);
    // InitHandshake releases this same port, through m_hubPort, when the user chooses Ignore.
    ports->AssignPort(port, QStringLiteral("Kestrova Hub"));
    m_hubPort = port;
    if (!fDebugNoHub && m_links.Com) {
        Serial::CommControl& com = *m_links.Com;
        // step names the setting being applied, so the catch can log which one failed.
        QString step = QStringLiteral("'Setting port number'");
        try {
            InitLog(QStringLiteral("testing port number"));
            // The comm control's port is only changed when it differs from the chosen one.
            if (com.CommPort() != port) {
                InitLog(QStringLiteral("setting port number"));
                if (!com.SetCommPort(port)) throw AppError(com.ErrorNumber(), QStringLiteral("CommControl"), com.ErrorText());
            }
            InitLog(QStringLiteral("using COM port %1").arg(com.CommPort()));
            // Saves the port the comm control reports, that is, the one actually in use.
            SaveRecord(Hub, QStringLiteral("Port"), com.CommPort());
            step = QStringLiteral("'Setting Baud'");
            // Default 9600. The settings string becomes, for example, "9600,n,8,1": no parity, 8
            // data bits, 1 stop bit.
            const qint32 baud = GetInt(Hub, QStringLiteral("Baud"), 9600);
            InitLog(QStringLiteral("setting baud to %1").arg(baud));
            if (!com.SetSettings(QStringLiteral("%1,n,8,1").arg(baud)))
                throw AppError(com.ErrorNumber(), QStringLiteral("CommControl"), com.ErrorText());
        } catch (const AppError& e) {
            // A failure of SetCommPort or SetSettings throws AppError. It is shown once and the
            // hub is given up, with no retry.
            Ui::Prompt::Current().MsgBox(QStringLiteral("Hub Initialisation error: %1, %2").arg(e.Number).arg(e.Description),
                                         Ui::OKOnly, QStringLiteral("Kestrova Hub"));
            InitLog(QStringLiteral("initialise error: %1 %2, %3").arg(step).arg(e.Number).arg(e.Description), MDebug::Warning);
            return false;
        }
    }
    return true;
}

// Loops until INIT is answered (returns true), the user chooses Ignore (returns false) or the user
// chooses Abort (FatalEnd). The splash is shown and repainted on each attempt, so it stays visible
// while the long INIT timeout runs.
bool CKVHub::InitHandshake() {
    for (;;) {
        if (FSplash* s = FSplash::Current()) {
            s->show();
            s->repaint();
        }
        // INIT uses its own timeout, TimeoutInit, and expects two status bytes.
        sRet = Send(HubCommandSet::INIT, {}, 2, HubCommandSet::TimeoutInit);
        if (!fAbortComms) {
            // A collision is retried straight away without asking the user.
            if (sRet == Collision) continue;
            // Outside debug mode, any reply length other than 2 goes to FatalError.
            if (sRet.size() != 2 && !fDebugNoHub) {
                InitLog(QStringLiteral("wrong length return from Init, ") + Codes(sRet), MDebug::Critical);
                MGlobals::FatalError(QString());
            }
            return true;
        }
        // The splash is hidden so the message box is not covered. Retry brings it back at the top
        // of the loop, and Ignore brings it back through ShowAgain.
        FSplash::HideForMessage();
        InitLog(QStringLiteral("timeout, asking Abort, Retry, Ignore..."));
        const int answer = Ui::Prompt::Current().MsgBox(
            QStringLiteral("Timeout while trying to connect to Kestrova Hub.\n\nPlease make sure that the Kestrova Hub is on and is "
                           "connected to a serial port on the PC."),
            Ui::AbortRetryIgnore | Ui::Exclamation | Ui::DefaultButton2, QStringLiteral("Connecting to Hub"));
        if (answer == Ui::Abort) {
            InitLog(QStringLiteral("user chose Abort"));
            MGlobals::FatalEnd();
        }
        if (answer == Ui::Retry) {
            InitLog(QStringLiteral("user chose Retry"));
            continue;
        }
        // Any answer other than Abort or Retry is handled as Ignore.
        InitLog(QStringLiteral("user chose Ignore - continuing without Hub functionality"));
        Ui::Prompt::Current().MsgBox(QStringLiteral("Kestrova will continue but hub functionality will be unavailable."),
                                     Ui::Information, QStringLiteral("Ignore Hub"));
        fAbortComms = true;
        // Releases the port that ChoosePort assigned, so the port manager sees it as free again.
        if (m_links.Ports) m_links.Ports->UnassignPort(m_hubPort);
        FSplash::ShowAgain();
        return false;
    }
}

void CKVHub::Initialise() {
    // What the hub finds is kept in one write of the settings.
    const MGlobals::OneSettingsWrite oneWrite;
    // While this flag is set, SetTACRange and SetNsDelay skip ShowStatus. Every return path below
    // clears it again.
    fInitialising = true;
    fFirstResetNotice = true;
    InitLog(QStringLiteral("..."));
    ReadLinkSettings();
    InitLog(QStringLiteral("DEBUG_NO_HUB = ") + TrueFalse(fDebugNoHub));
    InitLog(QStringLiteral("DEBUG_OUTPUT = ") + TrueFalse(fDebugOutput));
    // With Present false no communication is tried. All boards are flagged absent and the hub is
    // invalid.
    m_hubPresent = GetBool(Hub, QStringLiteral("Present"), false);
    if (!m_hubPresent) {
        InitLog(QStringLiteral("registry reports no hub present, Kestrova did not attempt communication"));
        SetBoards(false, false, false, false);
        m_hubValid = false;
        m_hubIsUSB = false;
        fInitialising = false;
        return;
    }
    // The hub TDC card carries the hub's commands over USB.
    m_hubIsUSB = TimingCard() != nullptr;
    // A USB hub skips serial port selection entirely. A serial hub without a usable port stops
    // here.
    if (!m_hubIsUSB && !ChoosePort()) {
        m_hubValid = false;
        fInitialising = false;
        return;
    }

    // If the user chose Ignore, the board setup further down still runs; only the parts guarded by
    // answered or m_hubValid are skipped.
    const bool answered = InitHandshake();
    // The INIT status bytes are copied before GetVersion sends GETVER.
    const QByteArray status = answered ? m_returnBytes : QByteArray();
    if (answered) {
        m_hubValid = true;
        InitLog(QStringLiteral("comms established, hub is valid."));
        // All boards start as present, and CheckBoards then clears those the INIT bytes report
        // missing. Missing bytes count as 0, and 0, 0 means nothing is missing.
        SetBoards(true, true, true, true);
        const quint8 b0 = status.size() > 0 ? static_cast<quint8>(status.at(0)) : 0;
        const quint8 b1 = status.size() > 1 ? static_cast<quint8>(status.at(1)) : 0;
        if (!fDebugNoHub && (b0 != 0 || b1 != 0)) CheckBoards(b0, b1);
        // On a USB hub the TAC flag is forced back on even if INIT reported the TAC boards
        // missing, because the hub TDC card serves as the timing board.
        if (m_hubIsUSB) m_tacPresent = true;
        InitLog(QStringLiteral("checking firmware version..."));
        qint32 major = 0, minor = 0;
        const QString version = GetVersion(major, minor);
        // A failed or collided GETVER is recorded as "1.0".
        m_firmwareVersion = version.isEmpty() ? QStringLiteral("1.0") : version;
        InitLog(QStringLiteral("firmware version is ") + m_firmwareVersion);
    }

    if (m_brevitaPresent) {
        InitLog(QStringLiteral("Brevita board present, setting up."));
        // The Brevita power is switched off before its sync, delay and rate are restored. The
        // defaults are internal sync, delay 0 and rate 1000000.
        SwitchBVPower(false);
        SetBVSyncInternal(GetBool(Brevita, QStringLiteral("SyncInternal"), true));
        SetBVDelay(GetInt(Brevita, QStringLiteral("Delay"), 0));
        SetBVRate(GetInt(Brevita, QStringLiteral("Rate"), 1000000));
    } else {
        InitLog(QStringLiteral("Brevita boards not present"));
    }
    if (m_delaysPresent) {
        InitLog(QStringLiteral("nanosecond delay board present, setting up."));
        // SetNsDelay refuses stored values outside 0 to 95 ns with a message box and sends
        // nothing.
        SetNsDelay(GetInt(Delay, QStringLiteral("Value"), 0));
    } else {
        InitLog(QStringLiteral("nanosecond delay board not present"));
    }
    if (m_tacPresent) {
        InitLog(QStringLiteral("TAC board present, setting up."));
        if (m_hubIsUSB) {
            // USB: range index default 0, span default 100 or 200 ns depending on TDCBoardOption.
            // SetTACRange replaces the span with the time-range table's entry for that index when
            // the two differ.
            const double fallback = TDCBoardOption ? 100.0 : 200.0;
            SetTACRange(GetInt(TAC, QStringLiteral("Range"), 0), GetDouble(TAC, QStringLiteral("TACRange"), fallback));
        } else {
            // Serial: the defaults are range code 1 and multiplier code 1, giving 1 × 50 × 1 = 50
            // ns. Range 4 with multiplier code 2 (factor 10) would give 2000 ns, shown as "2us".
            SetTACRange(GetInt(TAC, QStringLiteral("Range"), 1), GetInt(TAC, QStringLiteral("Mul"), 1));
        }
    } else {
        InitLog(QStringLiteral("TAC board not present"));
    }

    // Channel 1 is selected only while the external motor addresses are probed, and channel 0 is
    // restored afterwards. SetUpTurret uses the same pattern for an external turret.
    SelectChannel(1);
    for (qint32 df = 4; df <= 6; ++df) {
        // Stored values above 255 are cut to 8 bits by the cast. Devices 4 to 6 get an address
        // only if it is non-zero and answers. Any valid one marks the motor board present, even if
        // CheckBoards cleared it.
        const quint8 address = static_cast<quint8>(GetInt(Motor, QStringLiteral("Addr%1").arg(df), 0));
        if (address != 0 && AddrIsValid(address)) {
            m_extMotorAddr[df] = address;
            m_motorPresent = true;
        } else {
            m_extMotorAddr[df] = 0;
        }
    }
    SelectChannel(0);

    if (m_motorPresent) {
        InitLog(QStringLiteral("motor board present, setting up."));
        SetUpDevices();
    } else {
        InitLog(QStringLiteral("stepper motor board not present"));
    }

    // Presence is saved as found this run. Hub Present is written true however the handshake
    // ended.
    SaveRecord(Brevita, QStringLiteral("Present"), m_brevitaPresent);
    SaveRecord(Delay, QStringLiteral("Present"), m_delaysPresent);
    SaveRecord(TAC, QStringLiteral("Present"), m_tacPresent);
    SaveRecord(Motor, QStringLiteral("Present"), m_motorPresent);
    SaveRecord(Hub, QStringLiteral("Present"), true);

    if (answered) {
        // Thermometer, stirrers and focus mounts are set up only when INIT was answered.
        InitSampleThermo();
        if (Stir_IsPresent(-1)) {
            InitLog(QStringLiteral("found sample stirrers"));
            // Read only when stirrers are found. Release writes the value back on shutdown.
            IgnoreStirrersOnClose = GetBool(Settings, QStringLiteral("IgnoreStirrersOnClose"), false);
            InitLog(QStringLiteral("IgnoreStirrersOnClose = ") + TrueFalse(IgnoreStirrersOnClose));
        } else {
            InitLog(QStringLiteral("no sample stirrers present"));
        }
        InitLog(QStringLiteral("setting up sample chamber optics"));
        // All four mounts get their fixed addresses before any mount is tested, in mount order 1
        // to 4.
        const quint8 builtIn[] = {78, 76, 74, 72};
        for (qint32 mount = 1; mount <= 4; ++mount) SetFocusAddr(mount, builtIn[mount - 1]);
        for (qint32 mount = 1; mount <= 4; ++mount) {
            InitLog(QStringLiteral("testing %1 focus mount").arg(FocusShortName(mount)));
            InitFocus(mount);
        }
        InitLog(QStringLiteral("sample chamber optics OK"));
    }

    if (m_hubValid) {
        // The first status text uses the current TAC range text and delay, with Brevita power
        // reported as off.
        MsgPrint(QStringLiteral("PC communication initialised"), true);
        sStatusMsg = StatusMessage(GetTACRangeStr(), m_nsDelay, false);
        DisplayStatusMessage();
        InitLog(QStringLiteral("object initialised OK"));
    } else {
        InitLog(QStringLiteral("object initialised OK but hub NOT valid"));
    }
    fInitialising = false;
}

// Monochromator state uses indices 1 to 3. The polariser arrays are filled at indices 4 to 6 from
// keys numbered 1 to 3, so they line up with device numbers 4 to 6.
void CKVHub::RestoreDeviceState() {
    for (qint32 n = 1; n <= 3; ++n) {
        m_monoPos[n] = GetInt(Motor, QStringLiteral("MonoPos%1").arg(n), 0);
        m_monoOpto[n] = GetInt(Motor, QStringLiteral("MonoOpto%1").arg(n), 0);
        // Shutter mode defaults to 1, the automatic mode SetUpDevices also falls back to.
        m_monoShutter[n] = GetInt(Motor, QStringLiteral("MonoShutter%1").arg(n), 1);
        m_monoEnabled[n] = GetBool(Motor, QStringLiteral("MonoEnabled%1").arg(n), true);
        m_mopolPos[n + 3] = static_cast<float>(GetDouble(Motor, QStringLiteral("MopolPos%1").arg(n), 0.0));
        m_mopolOpto[n + 3] = static_cast<float>(GetDouble(Motor, QStringLiteral("MopolOpto%1").arg(n), 0.0));
    }
}

void CKVHub::SetUpDevices() {
    RestoreDeviceState();
    // Every device's flag and name are read before any device is registered, so the log lists the
    // whole table first.
    for (qint32 df = 1; df <= MaxDevice; ++df) {
        m_deviceExists[df] = GetBool(Motor, QStringLiteral("DeviceExistsAt%1").arg(df), false);
        m_deviceName[df] = Get(Motor, QStringLiteral("DeviceNameAt%1").arg(df), QString());
        InitLog(QStringLiteral("%1 exists = %2, (%3)").arg(StartupShortName(df), TrueFalse(m_deviceExists[df]), m_deviceName[df]));
    }
    for (qint32 df = 1; df <= MaxDevice; ++df) {
        if (!m_deviceExists[df]) continue;
        // A device number already valid before its own registration counts as a clash, and the
        // program ends.
        if (DeviceValid(df)) {
            InitLog(QStringLiteral("DEVICE CLASH in device list at %1").arg(df), MDebug::Critical);
            Ui::Prompt::Current().MsgBox(QStringLiteral("There has been a critical device clash when setting up the Hub.\n\n"
                                                        "Kestrova will now terminate."),
                                         Ui::Critical, QStringLiteral("Device List Clash"));
            MGlobals::FatalEnd();
        }
        // The channel defaults to the device number.
        const qint32 channel = GetInt(Motor, QStringLiteral("ChannelFor%1").arg(df), df);
        RegisterDevice(df, channel);
        InitLog(QStringLiteral("Device List: %1 added for channel %2").arg(StartupShortName(df)).arg(channel));
    }
    // Stays set through turret setup. Every path through SetUpTurret, and the no-turret branch
    // below, clears it.
    fSettingUpDevices = true;
    for (qint32 df = 1; df <= 3; ++df) {
        if (!m_deviceExists[df]) continue;
        qint32 mode = m_monoShutter[df];
        // An open shutter is not left open from the last run: it goes back to automatic.
        if (mode == 2) mode = 1;
        InitLog(QStringLiteral("setting shutters for mono on channel %1 to %2").arg(df).arg(mode));
        SetMonoShutter(df, mode);
    }
    for (qint32 df = 1; df <= 3; ++df) {
        if (!m_deviceExists[df]) continue;
        InitLog(QStringLiteral("setting mono %1 to %2 control").arg(df).arg(m_monoEnabled[df] ? QStringLiteral("computer") : QStringLiteral("manual")));
        SetMonoEnabled(df, m_monoEnabled[df]);
    }
    // Only monochromators that exist and are under computer control are calibrated.
    if (GetBool(Settings, QStringLiteral("AutoCalibrate"), false)) {
        InitLog(QStringLiteral("auto-calibrating monochromators"));
        for (qint32 df = 1; df <= 3; ++df) {
            if (!m_deviceExists[df] || !m_monoEnabled[df]) continue;
            SplashLabel(QStringLiteral("Auto-calibrating monochromators..."));
            InitLog(QStringLiteral("calibrating mono on channel %1").arg(df));
            const qint32 stored = m_monoPos[df];
            const qint32 home = m_monoOpto[df];
            // Traces: with stored = home = 500, the mono moves to 510, finds its opto, returns to
            // 500 and stops there. With stored 700 and home 500, it finds its opto, goes to 500,
            // then back to 700.
            if (stored == home) SetMonoPos(df, home + 10);
            FindOpto(df);
            // m_calibrating is true only around the move to the home position.
            m_calibrating = true;
            SetMonoPos(df, home);
            m_calibrating = false;
            if (stored != home) SetMonoPos(df, stored);
        }
    }
    // Polarisers are calibrated without any enabled check: the opto is found, the polariser moves
    // to its saved opto position, then back to its stored position.
    if (GetBool(Settings, QStringLiteral("AutoCalibMopols"), false)) {
        InitLog(QStringLiteral("setting up (calibrating) mopols"));
        for (qint32 df = 4; df <= 6; ++df) {
            if (!m_deviceExists[df]) continue;
            SplashLabel(QStringLiteral("Auto-calibrating polarisers..."));
            FindOpto(df);
            float stored = m_mopolPos[df];
            float home = m_mopolOpto[df];
            m_calibrating = true;
            SetMopolPos(df, home);
            m_calibrating = false;
            SetMopolPos(df, stored);
        }
    }
    // The changed-device flags for 1 to 6 are checked whether or not the device exists. Each one
    // set triggers a homing, and the flag is deleted afterwards so it acts only once.
    for (qint32 df = 1; df <= 6; ++df) {
        const QString key = QStringLiteral("DeviceChangedAt%1").arg(df);
        if (!GetBool(Motor, key, false)) continue;
        InitLog(QStringLiteral("this device has changed since the last run: ") + StartupShortName(df));
        InitLog(QStringLiteral("calling FindOpto"));
        FindOpto(df);
        InitLog(QStringLiteral("FindOpto OK"));
        m_calibrating = true;
        // Monochromators go to their saved opto position; polarisers go to 0.
        if (df <= 3) {
            SetMonoPos(df, GetInt(Motor, QStringLiteral("MonoOpto%1").arg(df), 0));
        } else {
            float zero = 0.0f;
            SetMopolPos(df, zero);
        }
        m_calibrating = false;
        DeleteRecord(Motor, key);
    }
    if (m_deviceExists[7]) {
        SetUpTurret();
    } else {
        // Without a turret both flags are saved false, so an external turret seen later is treated
        // as new and calibrated.
        SaveRecord(Motor, QStringLiteral("IsTurretExternal"), false);
        SaveRecord(Motor, QStringLiteral("WasTurretExternal"), false);
        fSettingUpDevices = false;
    }
}

void CKVHub::SetUpTurret() {
    InitLog(QStringLiteral("initialising motorised sample turret"));
    qint32 channel = GetInt(Motor, QStringLiteral("SampleTurretChannel"), 0);
    // A channel of 0 is replaced by 6 and written back.
    if (channel == 0) {
        InitLog(QStringLiteral("sample turret reports channel 0, defaulting to 6 and writing registry value"), MDebug::Warning);
        channel = 6;
        SaveRecord(Motor, QStringLiteral("SampleTurretChannel"), channel);
    }
    RegisterDevice(7, channel);
    InitLog(QStringLiteral("updated sample turret channel to %1").arg(channel));
    // Loads the four turret sample names, default "No Sample", and ends device setup. Every path
    // except the external-not-found one ends here.
    const auto finish = [this] {
        for (qint32 n = 1; n <= 4; ++n)
            MGlobals::TurretSampleNames[n - 1] = Get(QStringLiteral("Settings\\TurretScan"), QStringLiteral("SampleNames%1").arg(n),
                                           QStringLiteral("No Sample"));
        fSettingUpDevices = false;
    };
    bool calibrate = GetBool(Settings, QStringLiteral("AutoCalibTurret"), false);
    const bool external = TurretIsExternal();
    quint8 address = 70;
    if (external) {
        // An external turret not seen as external on the last run forces calibration.
        if (!GetBool(Motor, QStringLiteral("WasTurretExternal"), false)) {
            InitLog(QStringLiteral("turret (external) is new device - forcing calibration"));
            calibrate = true;
        }
        SaveRecord(Motor, QStringLiteral("WasTurretExternal"), true);
        InitLog(QStringLiteral("turret is external, checking..."));
        address = static_cast<quint8>(GetInt(Motor, QStringLiteral("ExternalTurretI2CAddress"), 70));
        // A stored address of 0 falls back to 70, the same as the default.
        if (address == 0) address = 70;
        SelectChannel(1);
        const bool found = AddrIsValid(address);
        SelectChannel(0);
        // An external turret that does not answer is unregistered, and device setup ends without
        // loading sample names.
        if (!found) {
            InitLog(QStringLiteral("check on I2C address %1 indicates not found").arg(address));
            InitLog(QStringLiteral("the sample turret will be removed from the device list"), MDebug::Warning);
            UnregisterDevice(7);
            fSettingUpDevices = false;
            return;
        }
        InitLog(QStringLiteral("external sample turret found and validated at address %1").arg(address));
    }
    // Without calibration the saved position is taken as is, and no move is made.
    if (!calibrate) {
        m_turretPos = GetInt(Motor, QStringLiteral("SampleTurretPos"), 1);
        finish();
        return;
    }
    // An internal turret on a channel outside 1 to 6 is only dropped from m_deviceExists. Its
    // registration made above is not undone.
    if (!external && (channel < 1 || channel > 6)) {
        InitLog(QStringLiteral("an internal sample turret exists but is configured for an invalid channel (%1)").arg(channel), MDebug::Warning);
        InitLog(QStringLiteral("the internal turret will be removed from the devices collection for this session only"), MDebug::Warning);
        m_deviceExists[7] = false;
        finish();
        return;
    }
    const qint32 position = GetInt(Motor, QStringLiteral("SampleTurretPos"), 1);
    InitLog(QStringLiteral("initialising sample turret on channel %1 to position %2").arg(channel).arg(position));
    if (external) {
        if (GetInt(Motor, QStringLiteral("ExternalTurretI2CAddress"), 0) == 0)
            InitLog(QStringLiteral("external turret i2c address reported as 0, defaulting to 70"));
        FindOptoExt(address);
    } else if (SetFindOptoDirFlag()) {
        FindOpto(7);
    } else {
        InitLog(QStringLiteral("turret, SetFindOptoDirFlag failed!"), MDebug::Warning);
    }
    m_turretPos = 1;
    if (position != 1) {
        // There are four positions per revolution. For position 3 with 2400 steps per rev: (3 − 1)
        // × 2400 / 4 = 1200 steps from position 1.
        const qint32 steps = Vb::CLng((position - 1) * GetInt(Motor, QStringLiteral("SampleTurretStepsPerRev"), 2400) / 4.0);
        if (steps != 0) {
            // The payload is the address or channel, a 16-bit step count, then a final byte of 2
            // for an external turret or 1 for an internal one. A one-character reply is expected.
            if (external)
                sRet = Send(HubCommandSet::MOVEMONOEX, QByteArray(1, static_cast<char>(address)) + HubCommandSet::Count16(steps) +
                                                           QByteArray(1, 2),
                            1, HubCommandSet::TimeoutMotor);
            else
                sRet = Send(HubCommandSet::MOVEMONO, QByteArray(1, static_cast<char>(channel)) + HubCommandSet::Count16(steps) +
                                                         QByteArray(1, 1),
                            1, HubCommandSet::TimeoutMotor);
            const QString echo = external ? QStringLiteral("5") : QStringLiteral(",");
            // A mismatch is logged, and shown if message boxes are on, but the position is still
            // recorded. Only a collision leaves it at 1.
            if (!fDebugNoHub && sRet != echo) {
                if (sRet == Collision) {
                    InitLog(QStringLiteral("port collision handled (Turret), command not exectued"), MDebug::Warning);
                    if (MessageBoxesOn())
                        Ui::Prompt::Current().MsgBox(QStringLiteral("There was a communications collision during access to the "
                                                                    "Kestrova Hub, please try the command again."),
                                                     Ui::Exclamation, QStringLiteral("Communications Collision"));
                    finish();
                    return;
                }
                InitLog(QStringLiteral("comms mismatch (Turret), ") + Codes(sRet), MDebug::Critical);
                if (MessageBoxesOn())
                    Ui::Prompt::Current().MsgBox(QStringLiteral("Communications mismatch."), Ui::Exclamation, QStringLiteral("Kestrova Hub"));
            }
            m_turretPos = position;
        }
    }
    finish();
}

void CKVHub::Release() {
    // When the hub was never present or valid, nothing is sent and the port is left as it is.
    if (!m_hubPresent || !m_hubValid) {
        MDebug::Log(QStringLiteral("CKVHub.Class_Terminate: Hub either not present or not valid, port state not changed"));
        return;
    }
    try {
        MDebug::Log(QStringLiteral("CKVHub.Class_Terminate: ..."));
        fShuttingDown = true;
        // Stirrers are stopped unless IgnoreStirrersOnClose is set. The flag is saved so the next
        // Initialise reads the same choice.
        if (!IgnoreStirrersOnClose && Stir_IsPresent(-1)) Stir_StopAll();
        SaveRecord(Settings, QStringLiteral("IgnoreStirrersOnClose"), IgnoreStirrersOnClose);
        if (m_brevitaPresent) SwitchBVPower(false);
        sStatusMsg = ShutdownNotice(m_firmwareVersion);
        MDebug::Log(QStringLiteral("CKVHub.Class_Terminate: status message = ") + sStatusMsg);
        // With comms disabled the display texts are skipped, but the port is still closed.
        if (!fCommsDisabled) DisplayStatusMessage();
        if (!fCommsDisabled) MsgPrint(QStringLiteral("Waiting for PC communication"), true);
        MDebug::Log(QStringLiteral("CKVHub.Class_Terminate: closing COM port ..."));
        if (!fDebugNoHub && m_links.Com) m_links.Com->SetPortOpen(false);
        MDebug::Log(QStringLiteral("CKVHub.Class_Terminate: port closed"));
        MDebug::Log(QStringLiteral("CKVHub.Class_Terminate: OK"));
    } catch (const AppError& e) {
        // An AppError during shutdown is only logged; Release never rethrows it.
        MDebug::Log(QStringLiteral("CKVHub.Class_Terminate: error %1, %2").arg(e.Number).arg(e.Description), MDebug::Warning);
    }
}
