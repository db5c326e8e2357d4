// The spectrometer optics' creation, start-up, configuration names and shutdown.
#include "CQV.h"
#include "AppError.h"
#include "CRQConfig.h"
#include "CounterBoard.h"
#include "FRQConfig.h"
#include "ICOMPortManager.h"
#include "IDevices.h"
#include "MDebug.h"
#include "MGlobalsFatal.h"
#include "MGlobalsSettings.h"
#include "MNIDAQ.h"
#include "Prompt.h"
#include "QuorvaneLibrary.h"
#include "Vb.h"
#include "VersionInfo.h"
#include "FSplash.h"
#include "WaitUntil.h"
#include <QCoreApplication>

using namespace Quorvane;

namespace {

using MDebug::Log;
// Application name passed to MGlobals::GetSetting and SaveSetting for text settings and
// configuration writes; boolean reads through Setting go to GetSettingBool without it.
const QString kQvApp = QStringLiteral("Kestrova");

// Each of these three tables is indexed by slot 0..2 (excitation, emission 1, emission 2), the
// same index as m_mono, m_mopol and m_fw. They are used only in log lines and in the Wait time-out
// text.
const char* const kMonoWhat[3] = {"excitation mono", "emission 1 mono", "emission 2 mono"};
const char* const kMopolWhat[3] = {"excitation mopol", "emission 1 mopol", "emission 2 mopol"};
const char* const kFWWhat[3] = {"excitation filter wheel", "emission 1 filter wheel", "emission 2 filter wheel"};

} // namespace

// Delegates with a default-constructed Limits, so wait time-outs such as InitialiseMs take Limits'
// default values.
CQV::CQV(Surroundings links) : CQV(std::move(links), Limits{}) {}

// Registering EventInfo as a Qt metatype lets it be carried by queued signal connections.
// ClassInitialize then reads only the registry; no device is created until Initialise.
CQV::CQV(Surroundings links, Limits limits) : m_links(std::move(links)), m_limits(limits) {
    qRegisterMetaType<Quorvane::EventInfo>();
    ClassInitialize();
}

// Terminate runs first, so devices are closed before the configuration goes. The release happens
// only when the global configuration is still the one this object took, so another owner's
// configuration is left alone.
CQV::~CQV() {
    Terminate();
    // The chooser's configuration read this library, which goes with this object.
    if (m_config && CRQConfig::Current() == m_config) CRQConfig::ReleaseGlobal();
}

bool CQV::Setting(const QString& section, const QString& key, bool def) const {
    return MGlobals::GetSettingBool(section, key, def);
}

QString CQV::SettingText(const QString& section, const QString& key, const QString& def) const {
    return MGlobals::GetSetting(kQvApp, section, key, def);
}

// A missing Present value reads as false, which makes ClassInitialize stop early.
bool CQV::Present() const { return Setting(RegistryBase(), QStringLiteral("Present"), false); }

// When the system is not present, m_systemName, m_inDebugMode and m_debugDevices keep their
// defaults. m_inDebugMode read here later makes StartSlot and the CCD set-up skip opening devices,
// and makes Terminate skip closing them.
void CQV::ClassInitialize() {
    Log(QStringLiteral("CQV.Class_Initialize: ..."));
    if (!Present()) {
        Log(QStringLiteral("CQV.Class_Initialize: no Tarquil based system present"));
        return;
    }
    Log(QStringLiteral("CQV.Class_Initialize: Tarquil based system is present"));
    m_systemName = SettingText(RegistryBase(), QStringLiteral("SystemName"), QStringLiteral("Quorvane"));
    Log(QStringLiteral("CQV.Class_Initialize: SystemName = ") + m_systemName);
    m_inDebugMode = Setting(RegistryBase(), QStringLiteral("Debug"), false);
    if (m_inDebugMode) {
        Log(QStringLiteral("CQV.Class_Initialize: ") + m_systemName + QStringLiteral(" in DEBUG mode"));
        m_debugDevices = SettingText(RegistryBase(), QStringLiteral("DebugDevices"), QString());
        Log(QStringLiteral("CQV.Class_Initialize: DebugDevices = ") + m_debugDevices);
    }
    Log(QStringLiteral("CQV.Class_Initialize: OK"));
}

// ---- Configuration names

QString CQV::ConfigSection() const {
    // Example: with m_currentConfig "Std" the section is RegistryBase()\Configs\Std. With no
    // current configuration it is the Configs key itself, so SaveConfigValue writes there until
    // ConfigCreate picks a name.
    return m_currentConfig.isEmpty() ? RegistryBase() + QStringLiteral("\\Configs")
                                     : RegistryBase() + QStringLiteral("\\Configs\\") + m_currentConfig;
}

bool CQV::ConfigExists(const QString& name) const {
    // A configuration counts as existing only when its subkey stores a ConfigName equal to its own
    // name, so a subkey holding a different name does not match.
    return SettingText(RegistryBase() + QStringLiteral("\\Configs\\") + name, QStringLiteral("ConfigName"), QString()) == name;
}

// Writes the ConfigName marker that ConfigExists checks, records the name as CurrentConfig in the
// parent key, then switches m_currentConfig so later SaveConfigValue calls land in the new subkey.
// Repeating a name rewrites the same values.
void CQV::ConfigCreate(const QString& name) {
    MGlobals::SaveSetting(kQvApp, RegistryBase() + QStringLiteral("\\Configs\\") + name, QStringLiteral("ConfigName"), name);
    MGlobals::SaveSetting(kQvApp, RegistryBase() + QStringLiteral("\\Configs"), QStringLiteral("CurrentConfig"), name);
    m_currentConfig = name;
}

void CQV::ConfigWriteString(const QString& key, const QString& value) { SaveConfigValue(key, value); }

// The target section is whatever ConfigSection gives at call time, so the result depends on the
// most recent ConfigCreate.
void CQV::SaveConfigValue(const QString& key, const QVariant& value) {
    MGlobals::SaveSetting(kQvApp, ConfigSection(), key, value);
}

// ---- Errors

QString CQV::ErrorText(qint32 number, const QString& description) {
    // Example: number 5 with description "x" gives "Number: 5", a CRLF, then "Description: x".
    return QStringLiteral("Number: ") + QString::number(number) + QStringLiteral("\r\nDescription: ") + description;
}

void CQV::ShowError(const QString& text) const {
    Ui::Prompt::Current().MsgBox(text, Ui::Critical, VersionInfo::Title());
}

// The caller's text goes only to the log, at Critical level, before control passes to
// MGlobals::FatalError.
void CQV::Fatal(const QString& logLine) const {
    Log(logLine, MDebug::Critical);
    MGlobals::FatalError(QString());
}

// waitUntil polls done with no cancel object for up to limitMs. Any result other than Done becomes
// an ErrTimedOut AppError; with limitMs 5000 the text ends ": no answer within 5000 ms".
void CQV::Wait(const std::function<bool()>& done, qint64 limitMs, const QString& what) {
    if (waitUntil(done, nullptr, limitMs) != WaitResult::Done)
        throw AppError(ErrTimedOut, QStringLiteral("CQV"),
                       what + QStringLiteral(": no answer within ") + QString::number(limitMs) + QStringLiteral(" ms"));
}

// ---- Start-up

bool CQV::Initialise() {
    // Only AppError and QuorvaneError are turned into a log line, a message box and false; any
    // other exception propagates. m_initOK is set only when RunInitialise reaches its end.
    try {
        RunInitialise();
        return true;
    } catch (const AppError& e) {
        Log(QStringLiteral("CQV.Initialise: ") + ErrorText(e.Number, e.Description), MDebug::Critical);
        ShowError(QStringLiteral("CQV.Function.Initialise: ") + ErrorText(e.Number, e.Description));
    } catch (const QuorvaneError& e) {
        Log(QStringLiteral("CQV.Initialise: ") + ErrorText(ErrComponent, e.Text()), MDebug::Critical);
        ShowError(QStringLiteral("CQV.Function.Initialise: ") + ErrorText(ErrComponent, e.Text()));
    }
    return false;
}

// Every device gets its Initialized signal routed to onInitialize, ignoring both signal arguments.
// With logAll, Update, OperationStatus and CriticalError are also logged at Warning level:
// monochromators set it only for slot 0, detector channels always, polarisers, filter wheels and
// the CCD never.
void CQV::ConnectEvents(Device& device, const QString& name, bool logAll, std::function<void()> onInitialize) {
    connect(&device, &Device::Initialized, this, [onInitialize](int, const EventInfo&) { onInitialize(); });
    if (!logAll) return;
    // The detector channels log the value only; the excitation monochromator adds the description.
    const bool withDescription = name == QLatin1String("QVExMono");
    // tail and name are captured by value, so the connected lambdas keep working after this call
    // returns.
    const auto tail = [withDescription](const EventInfo& info) {
        return withDescription ? QStringLiteral(", eventInfo.Description = ") + info.Description : QString();
    };
    connect(&device, &Device::Update, this, [name, tail](int v, const EventInfo& info) {
        Log(QStringLiteral("CQV.") + name + QStringLiteral("_Update: updateType = ") + QString::number(v) + tail(info),
            MDebug::Warning);
    });
    connect(&device, &Device::OperationStatus, this, [name, tail](int v, const EventInfo& info) {
        Log(QStringLiteral("CQV.") + name + QStringLiteral("_OperationStatus: status = ") + QString::number(v) + tail(info),
            MDebug::Warning);
    });
    connect(&device, &Device::CriticalError, this, [name, tail](int v, const EventInfo& info) {
        Log(QStringLiteral("CQV.") + name + QStringLiteral("_CriticalError: status = ") + QString::number(v) + tail(info),
            MDebug::Warning);
    });
}

// Returns Opened, Emulated (the user accepted emulation and the device was initialised with the
// arguments false, true) or NotOpened (the user cancelled). Only a QuorvaneError from
// OpenCommunications leads to the prompt; other exceptions propagate.
CQV::Status CQV::OpenOrEmulate(Device& device, const QString& kind, bool isCcd) {
    try {
        device.OpenCommunications();
    } catch (const QuorvaneError&) {
        const int answer = Ui::Prompt::Current().MsgBox(
            QStringLiteral("Hardware (") + kind + QStringLiteral(" - ") + device.Name() +
                QStringLiteral(") not found, do you want to emulate?"),
            Ui::OKCancel, VersionInfo::Title());
        if (answer != Ui::OK) return Status::NotOpened;
        device.Initialize(false, true);
        return Status::Emulated;
    }
    if (isCcd) {
        // For a CCD, Initialize runs inside the opening, with pending Qt events processed before
        // and after the call.
        QCoreApplication::processEvents();
        device.Initialize();
        QCoreApplication::processEvents();
    }
    return Status::Opened;
}

void CQV::StartSlot(Device& device, const QString& what, const QString& kind, bool* initialisedFlag, bool initialise) {
    // In debug mode nothing is opened and the status is NotOpened, so neither the initialise wait
    // nor the emulation log runs.
    const Status status = m_inDebugMode ? Status::NotOpened : OpenOrEmulate(device, kind, false);
    // Only an opened device with initialise set is initialised and waited for. A time-out throws
    // ErrTimedOut from Wait. If the wait ends through m_initFailed with the flag still false,
    // ErrComponent is thrown instead.
    if (status == Status::Opened && initialise) {
        Log(QStringLiteral("CQV.Initialise: calling initialize"));
        // A handler that fails leaves the flag False and marks the slot failed, which ends the
        // wait at once instead of at its time-out.
        m_initFailed = false;
        // m_inDebugMode is always false in this branch, because debug mode gives NotOpened above.
        device.Initialize(std::nullopt, m_inDebugMode);
        Wait([initialisedFlag, this] { return *initialisedFlag || m_initFailed; }, m_limits.InitialiseMs,
             QStringLiteral("the ") + what + QStringLiteral("'s Initialize event"));
        if (!*initialisedFlag)
            throw AppError(ErrComponent, QStringLiteral("CQV"), QStringLiteral("the ") + what + QStringLiteral(" did not initialise"));
    } else if (status == Status::Emulated) {
        Log(QStringLiteral("CQV.Initialise: emulating ") + what);
    }
}

// With no device list nothing is registered. The df numbers used are 1..3 for the monochromators
// and 4..6 for the polarisers.
void CQV::RegisterDevice(qint32 df) {
    if (!m_links.Devices) return;
    m_links.Devices->Add(df);
    m_links.Devices->SetConnector(df, EConnector::ConnectorQV);
}

void CQV::ReserveDetectorPort(qint32 port) {
    Log(QStringLiteral("CQV.Initialise: attempting to reserve COM port ") + QString::number(port) +
        QStringLiteral(" for the Ondrabox..."));
    ICOMPortManager* ports = m_links.COMPorts;
    // The port is reserved only when validation hands back the same number. Otherwise the port
    // list is logged and start-up continues: this method never throws.
    if (ports && ports->ValidateCOMPort(port, false) == port) {
        Log(QStringLiteral("CQV.Initialise: validated OK, reserving..."));
        ports->AssignPort(port, QStringLiteral("Ondrabox Controller"));
    } else {
        if (ports) ports->ListPortsToLogfile();
        Log(QStringLiteral("CQV.Initialise: ValidateCOMPort indicates that port ") + QString::number(port) +
                QStringLiteral(" is not available.  This shouldn't really happen, but we'll continue anyway..."),
            MDebug::Warning);
    }
    Log(QStringLiteral("CQV.Initialise: ...Ondrabox port reservation complete."));
}

// Order: configuration chooser, monochromators (which supply the detector port), port reservation,
// polarisers, detector channels, filter wheels, CCD, then USB detection. Any throw leaves the
// devices created so far in their slots.
void CQV::RunInitialise() {
    Log(QStringLiteral("CQV.Initialise: ..."));
    // The splash is hidden only if it is showing, so it cannot cover the modal chooser; the same
    // flag decides whether it is shown again.
    const bool splash = FSplash::Current() && FSplash::Current()->isVisible();
    if (splash) FSplash::HideForMessage();
    Log(QStringLiteral("CQV.Initialise: displaying FRQConfig..."));
    if (!m_links.Library) throw AppError(ErrComponent, QStringLiteral("CQV"), QStringLiteral("no component library"));
    m_config = &CRQConfig::Global(*m_links.Library);
    qint32 detector = -1;
    bool cancel = false;
    {
        FRQConfig chooser(*m_config, m_links.DialogParent);
        const int result = Ui::Prompt::Current().ShowModal(chooser);
        cancel = chooser.Cancel || result != QDialog::Accepted;
        detector = chooser.Detector;
    }
    Log(QStringLiteral("CQV.Initialise: ...FRQConfig unloaded"));
    if (splash) FSplash::ShowAgain();
    // A chooser closed through Cancel, or closed without being accepted, is handed to
    // MGlobals::FatalError.
    if (cancel) {
        Log(QStringLiteral("CQV.Initialise: FRQConfig.Cancel = True, how did we get here?"), MDebug::Critical);
        MGlobals::FatalError(QString());
    }
    m_detectorUsed = detector;
    CRQConfig& c = *m_config;
    QuorvaneLibrary& lib = *m_links.Library;
    Log(QStringLiteral("CQV.Initialise: selected configuration: ") + c.GetSelConfigName());

    // Monochromators: the detector controller's port is the one the last of them reports.
    qint32 port = 0;
    // These names prefix the event log lines. Only "QVExMono" both logs all events and gets the
    // event description appended.
    static const char* const monoNames[3] = {"QVExMono", "QVEm1Mono", "QVEm2Mono"};
    for (qint32 i = 0; i < 3; ++i) {
        if (!c.MonoPresent(i)) continue;
        // Slot 0..2 maps to df 1..3; for example the emission 1 mono in slot 1 is df 2.
        const qint32 df = i + 1;
        Log(QStringLiteral("CQV.Initialise: creating ") + QLatin1String(kMonoWhat[i]) + QStringLiteral(" object"));
        m_mono[i] = lib.CreateMonochromator();
        ConnectEvents(*m_mono[i], QLatin1String(monoNames[i]), i == 0, [this, df] { MonoInitialize(df); });
        m_mono[i]->SetId(c.GetMonoID(i));
        m_mono[i]->Load();
        StartSlot(*m_mono[i], QLatin1String(kMonoWhat[i]), QStringLiteral("Mono"), &m_monoInit[i]);
        // The port is overwritten by each present mono, so the last one wins: with slots 0 and 2
        // present, slot 2's value is reserved. With no mono present, port 0 is passed on.
        port = m_mono[i]->Property(PropSerialPort).toInt();
        Log(QStringLiteral("CQV.Initialise: OBX COM port reported as ") + QString::number(port));
        // With fUseBrevitaEx the excitation mono is still created and started but not registered;
        // the emission monos are always registered.
        if (i != 0 || !c.fUseBrevitaEx) RegisterDevice(df);
    }
    ReserveDetectorPort(port);

    // Polarisers.
    for (qint32 i = 0; i < 3; ++i) {
        // With fUseBrevitaEx the excitation polariser is not created at all. Slot 0..2 maps to df
        // 4..6.
        if (!c.PolarPresent(i) || (i == 0 && c.fUseBrevitaEx)) continue;
        const qint32 df = i + 4;
        Log(QStringLiteral("CQV.Initialise: creating ") + QLatin1String(kMopolWhat[i]) + QStringLiteral(" object"));
        m_mopol[i] = lib.CreatePolariser();
        ConnectEvents(*m_mopol[i], QString(), false, [this, df] { MopolInitialize(df); });
        m_mopol[i]->SetId(c.GetPolarID(i));
        m_mopol[i]->Load();
        StartSlot(*m_mopol[i], QLatin1String(kMopolWhat[i]), QStringLiteral("Polarizer"), &m_mopolInit[i]);
        RegisterDevice(df);
    }

    // Detector channels.
    if (c.fUseMRV) {
        Log(QStringLiteral("CQV.Initialise: using MRV detector, no initialisation required"));
    } else {
        // The reference channel uses configuration index 1 and is skipped under fUseBrevitaEx.
        if (c.SCDPresent(1) && !c.fUseBrevitaEx) {
            Log(QStringLiteral("CQV.Initialise: creating R-channel QVSCD_R object"));
            m_scdR = lib.CreateDetectorChannel();
            ConnectEvents(*m_scdR, QStringLiteral("QVSCD_R"), true, [this] { SCDInitialize('R'); });
            m_scdR->SetId(c.GetSCDID(1));
            m_scdR->Load();
            // The reference channel is opened only: nothing asks it to initialise or waits for it.
            StartSlot(*m_scdR, QStringLiteral("R-channel"), QStringLiteral("SCD"), &m_scdRInit, false);
            Log(QStringLiteral("CQV.Initialise: SCD (") + m_scdR->Description() + QStringLiteral(") created and initialised"));
            // The bias is set to 0 whether or not StartSlot opened the channel.
            m_scdR->SetBias(0);
            Log(QStringLiteral("CQV.Initialise: HV level set, SCD_R initialised and ready"));
        }
        // The lambda captures by reference. Both S and T take their ID from m_detectorUsed, the
        // chooser's Detector value, not from their own index.
        const auto signalChannel = [&](std::unique_ptr<DetectorChannel>& slot, bool* flag, char letter) {
            const QString name = QStringLiteral("QVSCD_") + QLatin1Char(letter);
            Log(QStringLiteral("CQV.Initialise: creating ") + QLatin1Char(letter) + QStringLiteral("-channel ") + name +
                QStringLiteral(" object: iDetectorUsed = ") + QString::number(m_detectorUsed));
            slot = lib.CreateDetectorChannel();
            ConnectEvents(*slot, name, true, [this, letter] { SCDInitialize(letter); });
            slot->SetId(c.GetSCDID(m_detectorUsed));
            slot->Load();
            StartSlot(*slot, QLatin1Char(letter) + QStringLiteral("-channel"), QStringLiteral("SCD"), flag);
            Log(QStringLiteral("CQV.Initialise: SCD (") + slot->Description() + QStringLiteral(") created"));
            if (m_links.AddSCDNode) m_links.AddSCDNode();
            SetSCDBias(0);
        };
        // The S channel is created when index 0 or 3 is present; the T channel when index 2 is
        // present.
        if (c.SCDPresent(0) || c.SCDPresent(3)) signalChannel(m_scdS, &m_scdSInit, 'S');
        if (c.SCDPresent(2)) signalChannel(m_scdT, &m_scdTInit, 'T');
    }

    // Filter wheels: they serve the monochromators' device functions, nothing is registered.
    for (qint32 i = 0; i < 3; ++i) {
        if (!c.FWPresent(i)) continue;
        // Filter wheel df values 1..3 reuse the monochromator numbering and are passed only to
        // FWInitialize.
        const qint32 df = i + 1;
        Log(QStringLiteral("CQV.Initialise: creating ") + QLatin1String(kFWWhat[i]) + QStringLiteral(" object"));
        m_fw[i] = lib.CreateFilterWheel();
        ConnectEvents(*m_fw[i], QString(), false, [this, df] { FWInitialize(df); });
        m_fw[i]->SetId(c.GetFWID(i));
        m_fw[i]->Load();
        StartSlot(*m_fw[i], QLatin1String(kFWWhat[i]), QStringLiteral("Filter Wheel"), &m_fwInit[i]);
    }

    // CCD: initialised inside its opening.
    Log(QStringLiteral("CQV.Initialise: Setting up CCD"));
    // The CCD bypasses StartSlot and has no Initialized wait. m_ccdInitialised becomes true only
    // on Opened, and Terminate uninitialises the CCD only then, so an emulated CCD is not
    // uninitialised at shutdown.
    if (c.CCDPresent(0)) {
        m_ccdInitialised = false;
        m_ccd = lib.CreateCcd();
        ConnectEvents(*m_ccd, QString(), false, [this] { CCDInitialize(); });
        m_ccd->SetId(c.GetCCDID(0));
        Log(QStringLiteral("CQV.Initialise: CCD Initialisation") + m_ccd->Description());
        m_ccd->Load();
        if (!m_inDebugMode) {
            const Status status = OpenOrEmulate(*m_ccd, QStringLiteral("CCD"), true);
            if (status == Status::Opened) m_ccdInitialised = true;
            if (status == Status::Emulated) Log(QStringLiteral("CQV.Initialise: CCD emulating"));
        }
    } else {
        Log(QStringLiteral("CQV.Initialise: CCD Not Found"));
    }

    // The USB detector controller switches the lamps through its channel properties.
    m_fBrisquelUSB = false;
    // The S channel decides when it exists; T is checked only without S. The flag is true only
    // when the reported device type equals DeviceTypeUsbDetector.
    const auto detectUsb = [this](DetectorChannel& channel, const char* letter) {
        Log(QStringLiteral("CQV.Initialise: ") + QLatin1String(letter) + QStringLiteral(" detector exists"));
        const int type = channel.Property(PropDeviceType).toInt();
        Log(QStringLiteral("CQV.Initialise: ") + QLatin1String(letter) + QStringLiteral(" detector type is ") + QString::number(type));
        m_fBrisquelUSB = type == DeviceTypeUsbDetector;
    };
    if (m_scdS) detectUsb(*m_scdS, "S");
    else if (m_scdT) detectUsb(*m_scdT, "T");
    else Log(QStringLiteral("CQV.Initialise: No detectors found"));
    Log(QStringLiteral("CQV: Quorvane USB= ") + Vb::CStr(m_fBrisquelUSB));

    // Set only after every step above has returned without throwing.
    m_initOK = true;
    Log(QStringLiteral("CQV.Initialise: OK"));
}

// ---- Shutdown

void CQV::Terminate() {
    // Called from the destructor. In debug mode no device is closed here, and the objects are
    // released when this object is destroyed.
    Log(QStringLiteral("CQV.Class_Terminate: ..."));
    try {
        if (!m_inDebugMode) {
            Log(QStringLiteral("CQV.Class_Terminate: closing mono shutters..."));
            // All shutters are closed before any communications close, and all communications are
            // closed before any mono is uninitialised and released.
            for (auto& m : m_mono)
                if (m) m->CloseShutter();
            Log(QStringLiteral("CQV.Class_Terminate: closing mono communications..."));
            for (auto& m : m_mono)
                if (m) m->CloseCommunications();
            Log(QStringLiteral("CQV.Class_Terminate: uninitialising monos..."));
            for (auto& m : m_mono) {
                if (!m) continue;
                m->Uninitialize();
                m.reset();
            }
            static const char* const mopolLines[3] = {"exmopol", "em1mopol", "em2mopol"};
            for (size_t i = 0; i < 3; ++i) {
                if (!m_mopol[i]) continue;
                Log(QStringLiteral("CQV.Class_Terminate: closing ") + QLatin1String(mopolLines[i]) + QStringLiteral("..."));
                m_mopol[i]->CloseCommunications();
                m_mopol[i]->Uninitialize();
                m_mopol[i].reset();
            }
            static const char* const fwLines[3] = {"excitation", "emission 1", "emission 2"};
            for (size_t i = 0; i < 3; ++i) {
                if (!m_fw[i]) continue;
                Log(QStringLiteral("CQV.Class_Terminate: closing ") + QLatin1String(fwLines[i]) + QStringLiteral(" filter wheel..."));
                m_fw[i]->CloseCommunications();
                m_fw[i]->Uninitialize();
                m_fw[i].reset();
            }
            // Each detector channel is closed, uninitialised and then released, in that order.
            const auto closeChannel = [](std::unique_ptr<DetectorChannel>& slot) {
                Log(QStringLiteral("CQV.Class_Terminate: calling .CloseCommunications"));
                slot->CloseCommunications();
                Log(QStringLiteral("CQV.Class_Terminate: calling .Uninitialize"));
                slot->Uninitialize();
                Log(QStringLiteral("CQV.Class_Terminate: setting object to Nothing"));
                slot.reset();
            };
            // S and T have their high voltage set to 0 before closing; the R channel follows.
            for (auto* slot : {&m_scdS, &m_scdT}) {
                if (!*slot) continue;
                Log(QStringLiteral("CQV.Class_Terminate: closing QVSCD_") + QLatin1Char(slot == &m_scdS ? 'S' : 'T') +
                    QStringLiteral("..."));
                Log(QStringLiteral("CQV.Class_Terminate: setting HV to 0v"));
                (*slot)->SetBias(0);
                closeChannel(*slot);
            }
            if (m_scdR) {
                Log(QStringLiteral("CQV.Class_Terminate: closing QVSCD_R..."));
                Log(QStringLiteral("CQV.Class_Terminate: setting HV on R to 0v"));
                m_scdR->SetBias(0);
                closeChannel(m_scdR);
            }
            // The CCD is uninitialised only if its opening succeeded, and it is not released here.
            if (m_ccdInitialised && m_ccd) m_ccd->Uninitialize();
            // The counter board line is configured only when a counter board device number is set,
            // that is, not -1.
            if (MGlobals::CounterBoardDevice != -1) MNIDAQ::DIG_Line_Config(MGlobals::CounterBoardDevice, 0, 10, 0);
        }
        Log(QStringLiteral("CQV.Class_Terminate: OK"));
    } catch (const std::exception& e) {
        // An AppError keeps its own number and description. Any other std::exception is reported
        // as ErrComponent with its what() text. Exceptions not derived from std::exception are not
        // caught here.
        const AppError* app = dynamic_cast<const AppError*>(&e);
        const QString text = QStringLiteral("CQV.Sub.Class_Terminate: ") +
                             ErrorText(app ? app->Number : ErrComponent,
                                       app ? app->Description : QString::fromLocal8Bit(e.what()));
        Log(text, MDebug::Critical);
        try {
            ShowError(text);
        } catch (...) {
            // The box is a courtesy: nothing may leave a release.
        }
    }
}
