// The main window's host: how the shared objects are made, the window's answers to the card
// and to the frame, the card's events, and the close event.
#include "AFMain_MicroScan.h"
#include "AFMain_ModeHost.h"
#include "MicroScanDocument.h"
#include "TCalPanel.h"
#include "TresDocument.h"
#include "TresDataSet.h"
#include "MainWindowHost.h"
#include "RunGuard.h"
#include <QDialog>
#include <QElapsedTimer>
#include <memory>
#include "ErrorBoundary.h"
#include "GreyedWhileWaiting.h"
#include "AppPaths.h"
#include <QDir>
#include <QFileInfo>
#include "ComMap.h"
#include "CommControl.h"
#include "WindowHubHost.h"
#include "WindowTDCSurroundings.h"
#include "CommandDispatcher.h"
#include "ToolBarBinding.h"
#include <QApplication>
#include <QHash>
#include "AFMain.h"
#include "CDAQCard.h"
#include "ITDCCardRole.h"
#include "ICardHost.h"
#include "CGraph.h"
#include "CKVHub.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "CCOMPortManager.h"
#include "CDevices.h"
#include "CMCBox.h"
#include "SimMotorBox.h"
#include "ICelvista.h"
#include "CCelvista.h"
#include "Clock.h"
#include "FRegConfig.h"
#include "FSplash.h"
#include "SimRamanControl.h"
#include "IDevices.h"
#include "IGraph.h"
#include "IKVHub.h"
#include "ILightSource.h"
#include "IMCBox.h"
#include "IQV.h"
#include "SimQV.h"
#include "ITavorin.h"
#include "CTavorin.h"
#include "CLightSource.h"
#include "SimTavorinDriver.h"
#include "ITempControl.h"
#include "CTempControl.h"
#include "CTempControlCryostat.h"
#include "MDebug.h"
#include "OculithCall.h"
#include "SimOculith.h"
#include "MGlobals.h"
#include "MGlobalsFatal.h"
#include "MTVOverlay.h"
#include "MeasurementTree.h"
#include "MeasurementTreeView.h"
#include "StatusPanelBar.h"
#include "Vb.h"
#include "VersionInfo.h"
#include "WorkingStore.h"
#include <QCloseEvent>
#include <QLabel>
#include <QPointer>
#include <QDialog>
#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

MainWindowHost* g_instance = nullptr;
// The window and its host are owned here but by no static object's destructor: an exit() made
// under the program (Qt's platform plugin makes one when the connection to the X server breaks)
// destroys the static objects in the reverse order of their making, so a static owner made before
// the settings and the log would release the card, which writes its last settings and logs as it
// goes, after the registry and the log were gone. They go by ReleaseMainForm, or not at all when
// the process ends first.
AFMain* g_window = nullptr;
MainWindowHost* g_host = nullptr;

using MDebug::Log;

// Around the motor box's turret quarter turns: the main window is disabled and a small window
// over it says why.
void TurretProgress(AFMain& window, bool moving) {
    static QPointer<QLabel> note;
    static std::unique_ptr<GreyedWhileWaiting> greyed;
    if (moving) {
        if (!greyed) greyed = std::make_unique<GreyedWhileWaiting>(&window);
        if (!note) {
            note = new QLabel(QStringLiteral("Please wait - moving turret..."), &window,
                              Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
            note->setObjectName(QStringLiteral("frmTurretProgress"));
            note->setMargin(16);
            note->setFrameStyle(QFrame::Panel | QFrame::Raised);
        }
        note->adjustSize();
        note->move(window.geometry().center() - note->rect().center());
        note->show();
        QCoreApplication::processEvents();
    } else {
        if (note) note->hide();
        greyed.reset();
    }
}

// A Raman link whose instrument failed while it was being set up: present, never initialised,
// so the load takes its failure route.
class UnstartedCelvista : public AbsentCelvista {
public:
    bool Present() const override { return true; }
    QString SystemName() const override {
        return MGlobals::GetSetting(VersionInfo::Title(), QStringLiteral("Settings\\Raman"), QStringLiteral("SystemName"),
                                    QStringLiteral("Celvista 1"));
    }
};

} // namespace

MainWindowObjects MainWindowObjects::Defaults() {
    MainWindowObjects o;
    o.COMPortManager = [] {
        // The computer's serial ports (and the KESTROVA_COM<n> aliases, which is how a
        // simulator's pty becomes COM<n>) go into the serial-port map the manager reads; the
        // configuration chosen at start-up takes its own aliases, KESTROVA_COM<n>_<name>.
        const QString configuration = QFileInfo(FRegConfig::LoadedFile()).completeBaseName();
        if (!Serial::FillSerialComm(AppPaths::Registry(), QProcessEnvironment::systemEnvironment(), configuration))
            Log(QStringLiteral("AFMain.Form_Load: the serial-port map could not be written; the ports found are used for this run"),
                MDebug::Warning);
        return std::make_unique<CCOMPortManager>();
    };
    o.DAQCard = [](ICardHost& host) { return std::make_unique<CDAQCard>(host); };
    // The simulated microscope: its camera keeps the photos in the program's folder, and its
    // windows stand beside the main window.
    o.MicroscopeLibrary = []() -> std::unique_ptr<Oculith> {
        SimOculith::Surroundings around;
        around.Setting = [](const QString& section, const QString& key, const QString& def) {
            return MGlobals::GetSetting(VersionInfo::Title(), section, key, def);
        };
        around.SaveSetting = [](const QString& section, const QString& key, const QString& value) {
            MGlobals::SaveSetting(VersionInfo::Title(), section, key, value);
        };
        around.PhotoFolder = AppPaths::PhotoFolder();
        around.WindowParent = g_instance ? &g_instance->Window() : nullptr;
        // Its stage sweeps a row at its speed, on the program's clock.
        around.TimedStage = true;
        return std::make_unique<SimOculith>(std::move(around));
    };
    o.Devices = [] { return std::make_unique<CDevices>(); };
    o.KVHub = [](bool, MainWindowHost& h) -> std::unique_ptr<IKVHub> {
        CDAQCard* card = h.DAQCard();
        ITDCCardRole* tdc = card ? card->TDCCard() : nullptr;
        // A hub on USB talks through the hub TDC card's command channel.
        auto hub = std::make_unique<CKVHub>(
            CKVHub::Surroundings{h.COM, h.COMPortManager(), tdc ? tdc->PicChannel() : nullptr, &h.HubHost(), h.Devices(), card});
        if (tdc) hub->TDCBoardOption = tdc->BoardOptionFlag();
        // The registry routes the hub's devices back to it, from the start-up's own homing on.
        if (h.Devices()) h.Devices()->SetHub(&hub->DeviceOwner());
        hub->Initialise();
        return hub;
    };
    // The load makes the box only when MC\Present is set. MC\Simulated puts the simulated box
    // (set up from the stored positions) on the card's lines in place of the card's library.
    o.MCBox = []() -> std::unique_ptr<IMCBox> {
        MainWindowHost* h = g_instance;
        MCBoxSurroundings links;
        links.Devices = h ? h->Devices() : nullptr;
        if (MGlobals::GetSettingBool(QStringLiteral("MC"), QStringLiteral("Simulated"), false)) {
            auto sim = std::make_shared<SimMotorBox>();
            SimMotorBox::FitFromSettings(*sim);
            links.Lib7200 = sim->Library7200();
            links.LibDask = sim->LibraryDask();
            links.Keep = sim;
        } else {
            links.Lib7200 = DigitalIO::SystemLibrary7200();
            links.LibDask = DigitalIO::SystemLibraryDask();
        }
        if (h) links.TurretMoving = [h](bool moving) { TurretProgress(h->Window(), moving); };
        return std::make_unique<CMCBox>(std::move(links));
    };
    o.QV = []() -> std::unique_ptr<IQV> {
        // The spectrometer optics when Settings\Quorvane\Present configures them: the simulated
        // spectrometer stands in for the maker's library.
        MainWindowHost* h = g_instance;
        if (!h || !MGlobals::GetSettingBool(QStringLiteral("Settings\\Quorvane"), QStringLiteral("Present"), false))
            return std::make_unique<AbsentQV>();
        AFMain& window = h->Window();
        try {
            CQV::Surroundings links;
            links.Devices = h->Devices();
            links.COMPorts = h->COMPortManager();
            links.AddSCDNode = [&window] { window.fAddQVSCDNode = true; };
            links.UpdateHardwareTree = [&window] { window.UpdateHardwareTree(); };
            return SimQV::Make(std::move(links));
        } catch (const std::exception& e) {
            Log(QStringLiteral("AFMain.Form_Load: the spectrometer library could not be read: ") + QString::fromLocal8Bit(e.what()),
                MDebug::Critical);
            return std::make_unique<AbsentQV>();
        }
    };
    // The light source is a description kept in the settings: every configuration has one.
    o.LightSource = [] { return std::make_unique<CLightSource>(); };
    o.Tavorin = []() -> std::unique_ptr<ITavorin> {
        // Settings\Tavorin Driver names the laser's driver; the simulated controller is the
        // only one this platform has, so any other configuration has no laser to connect to.
        const QString section = QStringLiteral("Settings\\Tavorin");
        const auto value = [section](const QString& key, const QString& fallback) {
            return MGlobals::GetSetting(VersionInfo::Title(), section, key, fallback);
        };
        if (value(QStringLiteral("Driver"), QString()).trimmed().compare(QLatin1String("Simulated"), Qt::CaseInsensitive) != 0)
            return std::make_unique<AbsentTavorin>();
        CTavorin::Surroundings links;
        // The external trigger's rate is what the hub TDC card's rate meter 0 counts.
        links.SyncRate = [] {
            CDAQCard* card = g_instance ? g_instance->DAQCard() : nullptr;
            return card ? static_cast<double>(card->GetRatemeter(0)) : 0.0;
        };
        return std::make_unique<CTavorin>(SimTavorinDriver::Configured(value), std::move(links));
    };
    o.Celvista = []() -> std::unique_ptr<ICelvista> {
        // Settings\Raman Control names the Raman instrument's control; the simulated
        // instrument is the only one this platform has, so any other configuration has no
        // Raman link to start.
        const QString section = QStringLiteral("Settings\\Raman");
        if (!MGlobals::GetSettingBool(section, QStringLiteral("Present"), false)) return std::make_unique<AbsentCelvista>();
        const QString control = MGlobals::GetSetting(VersionInfo::Title(), section, QStringLiteral("Control"), QString()).trimmed();
        if (control.compare(QLatin1String("Simulated"), Qt::CaseInsensitive) != 0) {
            MDebug::LogMessage(QStringLiteral("AFMain.Form_Load: Settings\\Raman Control \"") + control +
                                   QStringLiteral("\" names no Raman instrument control of this platform"),
                               MDebug::Warning);
            return std::make_unique<AbsentCelvista>();
        }
        MainWindowHost* h = g_instance;
        CCelvista::Surroundings links;
        const auto seed = static_cast<quint32>(
            MGlobals::GetSettingNumber(VersionInfo::Title(), section, QStringLiteral("SimSeed"), 1));
        auto sim = std::make_shared<SimRamanControl>([] { return Clock::Current().MonotonicMs(); }, seed);
        sim->SetMoveScale(MGlobals::GetSettingNumber(VersionInfo::Title(), section, QStringLiteral("SimMoveScale"), 1));
        links.Control = sim;
        links.Devices = h ? h->Devices() : nullptr;
        links.Splash = [](const QString& text) {
            if (FSplash* splash = FSplash::Current()) splash->SetLabel(text);
        };
        links.UpdateHardwareTree = [] {
            if (g_instance) g_instance->Window().UpdateHardwareTree();
        };
        // The hub TDC card's output line, unless the spectrometer optics are the USB kind.
        links.SetOutputLine = [](qint32 level) {
            MainWindowHost* host = g_instance;
            if (!host || (host->QV() && host->QV()->fBrisquelUSB())) return;
            if (ITDCCardRole* tdc = host->DAQCard() ? host->DAQCard()->TDCCard() : nullptr) tdc->SetOutputLine(level);
        };
        // The microscope library's white lamp.
        links.SetMicroscopeWhiteLamp = [](qint32 on) {
            MDebug::LogMessage(QStringLiteral("AFMain: microscope white lamp ") + (on ? QStringLiteral("on") : QStringLiteral("off")),
                               MDebug::Information);
            if (Oculith* lib = g_instance ? g_instance->MicroscopeLibrary() : nullptr) OculithCall([&] { lib->SetWhiteLamp(on); });
        };
        links.MicroscopeWhiteLamp = [] {
            Oculith* lib = g_instance ? g_instance->MicroscopeLibrary() : nullptr;
            qint32 on = 0;
            if (lib) OculithCall([&] { on = lib->WhiteLamp(); });
            return on;
        };
        links.FinalClose = [] { return g_instance && g_instance->finalClose; };
        links.WindowParent = h ? &h->Window() : nullptr;
        links.LoadWindow = true;
        try {
            return std::make_unique<CCelvista>(std::move(links));
        } catch (const AppError& e) {
            // The instrument did not answer while it was being set up: the load reports that
            // the link could not be initialised.
            MDebug::LogMessage(QStringLiteral("CCelvista.Class_Initialize: Number: ") + Vb::CStr(e.Number) +
                                   QStringLiteral("\r\nDescription: ") + e.Description,
                               MDebug::Critical);
            return std::make_unique<UnstartedCelvista>();
        }
    };
    o.TempControl = []() -> std::unique_ptr<ITempControl> {
        MainWindowHost* h = g_instance;
        if (!h) return std::make_unique<AbsentTempControl>();
        AFMain& window = h->Window();
        // The cryostat's replies are the ones the window's TempCOM receive handler hands on.
        auto control = std::make_unique<CTempControl>(
            CTempControl::Surroundings{h->TempCOM, h->COMPortManager(), {}, window.TempReplies});
        control->Temperature = [&window](std::optional<float> reading) {
            if (reading) {
                window.TempControl_Temperature(*reading);
                return;
            }
            // A failed read is shown as such, never as a temperature.
            if (StatusPanel* p = window.sbarMain ? window.sbarMain->Panel(QStringLiteral("TEMP")) : nullptr) {
                p->SetText(QStringLiteral(" No reading "));
                p->SetIcon(window.IconPicture(QStringLiteral("TEMP_RED")));
            }
        };
        control->TargetReached = [&window](float reading) { window.TempControl_TargetReached(reading); };
        return control;
    };
    o.Graph = [](AFMain& window) -> IGraph* {
        auto* graph = new CGraph;
        graph->setObjectName(QStringLiteral("cwgMain"));
        window.SetGraphWidget(graph);
        return graph;
    };
    return o;
}

Oculith* MainWindowHost::MicroscopeLibrary() const {
    if (!m_oculith && m_objects.MicroscopeLibrary) {
        m_oculith = m_objects.MicroscopeLibrary();
        // Its picks on a map and the photos it keeps reach the microscope scan document.
        if (m_oculith) WindowMicroScan(m_window).Listen(*m_oculith);
    }
    return m_oculith.get();
}

MainWindowHost::MainWindowHost(AFMain& window, MainWindowObjects objects)
    : QObject(nullptr),
      m_window(window),
      m_objects(std::move(objects)),
      m_tree(std::make_unique<MeasurementTree>()),
      m_noKeeper(std::make_unique<CTreeItemStorageIUnknown>()) {
    g_instance = this;
    IsOnDesktop = [](const QRect& r) { return MGlobals::IsWindowOnDesktop(r); };
    EndProgram = [](int code) {
        std::fflush(nullptr);
        std::_Exit(code);
    };
    tmrBGRate = new QTimer(this);
    tmrBGRate->setObjectName(QStringLiteral("tmrBGRate"));
    tmrSampleThermo = new QTimer(this);
    tmrSampleThermo->setObjectName(QStringLiteral("tmrSampleThermo"));
    tmrSampleThermo->setInterval(3000);
    connect(tmrSampleThermo, &QTimer::timeout, &m_window, [this] {
        ErrorBoundary::Run(QStringLiteral("AFMain.tmrSampleThermo_Timer"), [this] { m_window.tmrSampleThermo_Timer(); });
    });
    m_hubHost = std::make_unique<WindowHubHost>(m_window, tmrSampleThermo);
    // What the hub TDC card reads of the instrument around it (handed to the card when it is
    // made) and what the simulated sample sees; in place before the card is made.
    m_tdcSurroundings = std::make_unique<WindowTDCSurroundings>(m_window);
    ISimSampleSurroundings::Install(m_tdcSurroundings.get());
    // The map is read when a port opens, so a port added after start-up is found.
    const auto resolver = [](qint32 n) { return Serial::ResolveComPort(AppPaths::Registry(), n); };
    COM = new Serial::CommControl(this);
    COM->setObjectName(QStringLiteral("COM"));
    COM->SetResolver(resolver);
    TempCOM = new Serial::CommControl(this);
    TempCOM->setObjectName(QStringLiteral("TempCOM"));
    TempCOM->SetResolver(resolver);
    connect(TempCOM, &Serial::CommControl::OnComm, this,
            [this] {
                ErrorBoundary::Run(QStringLiteral("AFMain.TempCOM_OnComm"),
                                   [this] { m_window.TempCOM_OnComm(TempCOM->CommEventValue(), TempCOM->InputBytes()); });
            });
    m_window.TempCOM = TempCOM;
    m_window.Instruments = this;
    // The graph is part of the window from the start, as the trees are.
    m_graph = m_objects.Graph(m_window);
    m_window.cwgGraph = m_graph;
    ConnectCommands();
    ConnectRateMeters();
    m_window.installEventFilter(this);
}

MainWindowHost::~MainWindowHost() {
    if (ISimSampleSurroundings::Current() == m_tdcSurroundings.get()) ISimSampleSurroundings::Install(nullptr);
    m_window.removeEventFilter(this);
    qApp->removeEventFilter(this);
    m_window.Commands = nullptr;
    if (m_window.abarBinding) m_window.abarBinding->UnavailableReason = nullptr;
    if (m_window.Instruments == this) m_window.Instruments = nullptr;
    if (!m_unloaded) ReleaseAll();
    // The window's references to what this host owns.
    delete m_window.tvMainView;
    m_window.tvMainView = nullptr;
    m_window.TreeModel = nullptr;
    m_window.TreeItemStore = nullptr;
    m_window.DAQCard = nullptr;
    m_window.cwgGraph = nullptr;
    if (MGlobals::FrameHost() == this) MGlobals::SetFrameHost(nullptr);
    MGlobals::SetFatalCloseHook(nullptr);
    if (g_instance == this) g_instance = nullptr;
}

void MainWindowHost::ReleaseAll() {
    // The host goes without a shutdown (a test, or a load that never ran): the objects go in
    // the shutdown's order, without its records.
    try {
        m_timeRange.reset();
        m_window.DAQCard = nullptr;
        m_card.reset();
        if (m_devices) {
            m_devices->SetQV(nullptr);
            m_devices->SetHub(nullptr);
            m_devices->SetMCBox(nullptr);
            m_devices->SetCelvista(nullptr);
        }
        m_qv.reset();
        m_hub.reset();
        m_mcBox.reset();
        m_tempControl.reset();
        m_celvista.reset();
        m_comPorts.reset();
        if (MTVOverlay::Tree() == m_treeStates.get()) MTVOverlay::SetTree(nullptr);
        m_window.TreeItemStore = nullptr;
        m_keeper.reset();
        WorkingStore::Release();
    } catch (const std::exception&) {
        // Nothing sensible is left to do with an object that will not let go.
    }
}

void MainWindowHost::WireDeviceOwners() {
    if (!m_devices) return;
    m_devices->SetMCBox(m_mcBox.get());
    m_devices->SetQV(m_qv.get());
    m_devices->SetCelvista(m_celvista.get());
}

void MainWindowHost::LaunchMainForm() {
    g_window = new AFMain;
    g_host = new MainWindowHost(*g_window);
    g_host->Load();
}

void MainWindowHost::ReleaseMainForm() {
    delete std::exchange(g_host, nullptr);
    delete std::exchange(g_window, nullptr);
}

MainWindowHost* MainWindowHost::Instance() { return g_instance; }

std::function<void()> MainWindowHost::EndAfterClose;

void MainWindowHost::CloseMeasurementFiles() {
    if (!g_instance) return;
    AFMain& w = g_instance->m_window;
    // The closes the documents make of a file still open at their end.
    try {
        if (w.TresDocumentObject && w.TresDocumentObject->TresFile().IsOpen()) w.TresDocumentObject->TresFile().TRES_CloseFile();
    } catch (...) {
        // Nothing more can be done for the file at the end.
    }
    try {
        if (w.MicroScanDocumentObject && w.MicroScanDocumentObject->File.IsOpen()) w.MicroScanDocumentObject->File.MicroScan_CloseFile();
    } catch (...) {
        // Nor for this one.
    }
}

bool MainWindowHost::ShutDownAsTheProcessEnds(const QString& why) {
    MainWindowHost* host = g_instance;
    if (!host || host->m_unloading || host->m_unloaded) return false;
    MDebug::LogMessage(QStringLiteral("!Unloading as the process ends under the program: ") + why, MDebug::Information);
    // The shutdown closes the measurement's files as its first step.
    host->Unload();
    return true;
}

namespace {
int g_modeCalls = 0;
} // namespace

MainWindowHost::ModeCall::ModeCall() { ++g_modeCalls; }
MainWindowHost::ModeCall::~ModeCall() { --g_modeCalls; }
bool MainWindowHost::ModeCallUnderWay() { return g_modeCalls > 0; }

bool MainWindowHost::EndAfterTheRun(const QString& why, const std::function<void()>& then) {
    MainWindowHost* host = g_instance;
    if (!host || host->m_unloading || host->m_unloaded || host->m_endAfterTheRun) return false;
    if (!RunGuard::IsActive()) {
        ShutDownAsTheProcessEnds(why);
        if (then) then();
        return true;
    }
    // The run's own end (its Stop, or its Abort where it ends by Abort) keeps or discards what
    // it began; the shutdown's closes of the files would put whatever was begun at the chosen
    // name.
    MDebug::LogMessage(QStringLiteral("!Stopping the run under way as the process ends under the program: ") + why,
                       MDebug::Information);
    host->m_endAfterTheRun = new QTimer(host);
    host->m_endAfterTheRun->setInterval(10);
    auto since = std::make_shared<QElapsedTimer>();
    since->start();
    QObject::connect(host->m_endAfterTheRun, &QTimer::timeout, host, [host, why, then, since] {
        // The run is over once no run holds the program and the window's call that held it has
        // returned (the run's end, its files among it, goes on after it lets the program go).
        const bool over = !RunGuard::IsActive() && !ModeCallUnderWay();
        if (!over && !since->hasExpired(kRunWindDownMs)) {
            // A dialog the run had up before its end began waits for nobody now.
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->reject();
            return;
        }
        if (!over)
            MDebug::LogMessage(QStringLiteral("!The run did not end within ") + QString::number(kRunWindDownMs / 1000) +
                                   QStringLiteral(" s of its end, the program ends under it"),
                               MDebug::Warning);
        host->m_endAfterTheRun->stop();
        host->m_endAfterTheRun->deleteLater();
        host->m_endAfterTheRun = nullptr;
        if (!ShutDownAsTheProcessEnds(why)) CloseMeasurementFiles();
        if (then) then();
    });
    host->m_endAfterTheRun->start();
    try {
        if (host->m_window.Commands) host->m_window.Commands->EndTheRun();
    } catch (...) {
        // The wait ends the program all the same once the run no longer holds it.
        MDebug::LogMessage(QStringLiteral("!The run's end failed as the process ends"), MDebug::Warning);
    }
    return true;
}

AFMain* MainWindowHost::LoadForScreenshot() {
    const QString app = VersionInfo::Title();
    if (MGlobals::GetSetting(app, QStringLiteral("DAQCard"), QStringLiteral("Type"), QString()).isEmpty())
        MGlobals::SaveSetting(app, QStringLiteral("DAQCard"), QStringLiteral("Type"), DAQCardType::Simulated);
    auto* window = new AFMain;
    auto* host = new MainWindowHost(*window);  // lives as long as the process
    // The working store is closed while the application still exists, as the shutdown would.
    qAddPostRoutine([] { WorkingStore::Release(); });
    // The load ends with the new-measurement chooser, modal; the picture is of the window, so
    // the chooser is cancelled as soon as it is up (nobody is there to answer it).
    QTimer cancelModal;
    cancelModal.setInterval(50);
    QObject::connect(&cancelModal, &QTimer::timeout, [] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->reject();
    });
    cancelModal.start();
    host->Load();
    return window;
}

bool MainWindowHost::eventFilter(QObject* watched, QEvent* event) {
    if (PreviewKey(watched, event)) return true;
    if (watched != &m_window || event->type() != QEvent::Close || m_unloaded) return QObject::eventFilter(watched, event);
    bool cancel = false;
    // A close from the window system (its close button) or from the program (Exit).
    QueryUnload(cancel, event->spontaneous() ? 0 : 1);
    if (cancel) {
        event->ignore();
        return true;
    }
    Unload();
    if (EndAfterClose) EndAfterClose();
    return false;
}

// ---- ICardHost --------------------------------------------------------------------------------

CTreeItemStorageIUnknown& MainWindowHost::TreeItemStore() { return m_keeper ? *m_keeper : *m_noKeeper; }

qint32 MainWindowHost::CurrentItemHandle() const { return m_window.hCurrentItem; }
qint32 MainWindowHost::CurrentPlotIndex() const { return m_window.iCurrentIndex; }
bool MainWindowHost::ReverseX() const { return m_window.fReverseX; }
void MainWindowHost::SetRateRefreshDue(bool due) { m_window.fRateRefreshDue = due; }
bool MainWindowHost::AllTracesView() const { return m_window.fAllTraces; }
bool MainWindowHost::SAFEMode() const { return m_window.fSAFEMode; }
CardModeFacts MainWindowHost::ModeFacts() const { return PresentCardFacts(m_window); }
bool MainWindowHost::RatemetersOn() const { return m_window.fRatemetersOn; }
qint32 MainWindowHost::RatemeterPeriod() const { return m_window.RatemeterPeriod; }

bool MainWindowHost::AcquireBlind() const { return m_window.fAcquireBlind; }

// The peak-match display option is the window's bPeakMatch toggle.
bool MainWindowHost::SAFEPeakMatch() const { return m_window.fPeakMatch; }
void MainWindowHost::SetSAFEBalancerOpen(bool open) { m_window.fSAFEBalancerOpen = open; }

double MainWindowHost::GetMax(double maximum) { return m_window.GetMax(maximum); }

void MainWindowHost::FixYLog() { m_window.FixYLog(); }

void MainWindowHost::SetInfoPanelText(const QString& key, const QString& text) {
    if (StatusPanel* p = m_window.sbarInfo->Panel(key)) p->SetText(text);
}

void MainWindowHost::SetStatusPanelText(const QString& key, const QString& text) {
    // The TCal panel shows the range in use and says in its tip when that range has no
    // calibration; the text given is the same entry of the same table.
    if (key == QStringLiteral("TCAL") && CardType() != DAQCardType::TDC) {
        TCalPanel::Show(m_window);
        return;
    }
    if (StatusPanel* p = m_window.sbarMain->Panel(key)) p->SetText(text);
    else if (StatusPanel* q = m_window.sbarInfo->Panel(key)) q->SetText(text);
}

bool MainWindowHost::StatusPanelVisible(const QString& key) const {
    if (StatusPanel* p = m_window.sbarMain->Panel(key)) return p->Visible();
    if (StatusPanel* q = m_window.sbarInfo->Panel(key)) return q->Visible();
    return false;
}

void MainWindowHost::UpdateTCalValue() { m_window.UpdateTCalValue(); }

void MainWindowHost::SetBGRateTimer(qint32 intervalMs, bool enabled) {
    tmrBGRate->setInterval(intervalMs);
    if (enabled && intervalMs > 0)
        tmrBGRate->start();
    else
        tmrBGRate->stop();
}

bool MainWindowHost::SpectrometerOpticsPresent() const { return m_qv != nullptr; }
void MainWindowHost::OpenCCDshutter() {
    if (m_qv) m_qv->OpenCCDshutter();
}
void MainWindowHost::CloseCCDshutter() {
    if (m_qv) m_qv->CloseCCDshutter();
}
ITDCCardHost* MainWindowHost::TDCCardHost() { return m_tdcSurroundings.get(); }

// ---- Card events: the window's run handlers ----------------------------------------------------

void MainWindowHost::AcquireStarted() { m_window.DAQCard_AcquireStarted(); }
void MainWindowHost::AcquireComplete(bool& CancelErase) { m_window.DAQCard_AcquireComplete(CancelErase); }
void MainWindowHost::PresetReached(qint32& Reason) { m_window.DAQCard_PresetReached(Reason); }
void MainWindowHost::BeforeTick(bool& Cancel) { m_window.DAQCard_BeforeTick(Cancel); }
void MainWindowHost::Tick() { m_window.DAQCard_Tick(); }

// ---- IFrameHost -------------------------------------------------------------------------------

qint32 MainWindowHost::CardADCSize() const { return m_card ? m_card->ADCSize() : 0; }

qint32 MainWindowHost::CardType() const { return m_card ? m_card->ActiveCardType() : MGlobals::GetDAQCardType(); }

qint32 MainWindowHost::CardDataSize() const {
    const qint32 size = m_card ? m_card->DataSize() : 0;
    return size > 0 ? size : 1024;
}


bool MainWindowHost::HubPresent() const { return m_hub && m_hub->HubPresent(); }
bool MainWindowHost::BiasedAmpPresent() const { return m_hub && m_hub->BiasedAmpPresent(); }
bool MainWindowHost::BiasedAmpOn() const { return m_hub && m_hub->BiasedAmpOn(); }

void MainWindowHost::RefreshStatusBar() { m_window.sbarMain->update(); }

qint32 MainWindowHost::TreeItemType(qint32 handle) const {
    if (!m_keeper || !m_tree->Exists(handle)) return -1;
    const std::shared_ptr<CTreeItem> item = m_keeper->ItemData(handle);
    return item ? item->ItemType() : -1;
}

qint32 MainWindowHost::NextSibling(qint32 handle) const { return m_tree->Exists(handle) ? m_tree->NextSibling(handle) : 0; }

qint32 MainWindowHost::PreviousSibling(qint32 handle) const {
    return m_tree->Exists(handle) ? m_tree->PreviousSibling(handle) : 0;
}

