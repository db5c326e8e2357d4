// The main window's load: makes the shared objects in their fixed order, reads the instrument
// configuration, prepares the measurement tree, the graph, the status bars, the bar and the
// window geometry, and ends by opening a new measurement.
#include "OculithCall.h"
#include "AFMain_ModeHost.h"
#include "AFMain.h"
#include "AFMain_Ratemeters.h"
#include "CommandDispatcher.h"
#include "AppError.h"
#include "CDAQCard.h"
#include "ITDCCardRole.h"
#include "TACTimeRange.h"
#include "TCalPanel.h"
#include "TDCTimeRange.h"
#include "CHSplit.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "CounterBoard.h"
#include "FSplash.h"
#include "ICOMPortManager.h"
#include "ICelvista.h"
#include "IDevices.h"
#include "IGraph.h"
#include "IKVHub.h"
#include "ILightSource.h"
#include "IMCBox.h"
#include "IQV.h"
#include "ITavorin.h"
#include "ITempControl.h"
#include "LeftoverFile.h"
#include "MAppGUIDs.h"
#include "MDebug.h"
#include "MGlobals.h"
#include "MGlobalsFatal.h"
#include "MGlobalsSettings.h"
#include "MTVOverlay.h"
#include "MainWindowHost.h"
#include "MeasurementTree.h"
#include "StatusPanelBar.h"
#include "ToolBarBinding.h"
#include "ToolBarModel.h"
#include "Twips.h"
#include "Vb.h"
#include "VersionInfo.h"
#include "WorkingStore.h"
#include <QApplication>
#include <QMenuBar>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <optional>

namespace {

// The smallest size the window may be given (the window system's minimum tracking size).
constexpr int kMinWidth = 800;
constexpr int kMinHeight = 600;


// A line of the load, named after it.
void LoadLog(const QString& text, int level = MDebug::Information) {
    MDebug::LogMessage(QStringLiteral("AFMain.Form_Load: ") + text, level);
}

QString StartupSetting(const QString& section, const QString& key, const QVariant& defaultValue) {
    return MGlobals::GetSetting(VersionInfo::Title(), section, key, defaultValue);
}

// A whole-number setting; a text that is not a number gives the default and a warning.
qint16 SettingInt(const QString& section, const QString& key, qint16 defaultValue) {
    const QString text = StartupSetting(section, key, defaultValue);
    try {
        return Vb::CInt(text);
    } catch (const AppError&) {
        LoadLog(QStringLiteral("the setting ") + section + QLatin1Char('\\') + key + QStringLiteral(" is not a number (") +
                text + QStringLiteral("), taken as ") + Vb::CStr(defaultValue),
            MDebug::Warning);
        return defaultValue;
    }
}

float SettingSingle(const QString& section, const QString& key, float defaultValue) {
    const QString text = StartupSetting(section, key, defaultValue);
    try {
        return Vb::CSng(text);
    } catch (const AppError&) {
        LoadLog(QStringLiteral("the setting ") + section + QLatin1Char('\\') + key + QStringLiteral(" is not a number (") +
                text + QStringLiteral("), taken as ") + Vb::CStr(defaultValue),
            MDebug::Warning);
        return defaultValue;
    }
}

void SplashLabel(const QString& text) {
    if (FSplash* splash = FSplash::Current()) splash->SetLabel(text);
}

// The splash again, modeless, over the main window.
void SplashAgain() {
    if (FSplash* splash = FSplash::Current()) {
        splash->show();
        splash->raise();
        splash->repaint();
    }
}

} // namespace

void MainWindowHost::ShowTool(const QString& key, bool visible) {
    if (Tool* t = m_window.abarMain->FindTool(key)) t->SetVisible(visible);
}

void MainWindowHost::EnableTool(const QString& key, bool enabled) {
    if (Tool* t = m_window.abarMain->FindTool(key)) t->SetEnabled(enabled);
}

void MainWindowHost::Load() {
    // What the load writes (the card's state, what the hub finds) is the program's own record, up
    // to the new-measurement chooser at its end, whose choices are the user's.
    std::optional<MGlobals::ProgramSettingWrite> records(std::in_place);
    // 1. The window itself.
    LoadLog(QStringLiteral("..."));
    MDebug::LogMessage(QStringLiteral("======== INIT ========"), MDebug::Information);
    // A fatal error from here on closes through the main window.
    MGlobals::SetFatalCloseHook([this] { FatalClose(false); });
    MAppGUIDs::SetWindowProperty(&m_window, kAppWindowProperty, 1);
    LoadLog(QStringLiteral("app window tagged"));
    MGlobals::GetSystemFonts();
    m_window.SetCaption(QString());
    LoadLog(QStringLiteral("app caption = ") + m_window.windowTitle());

    // 2. Serial-port registry.
    LoadLog(QStringLiteral("creating the COM port manager object"));
    m_comPorts = m_objects.COMPortManager();

    // 3. Acquisition card.
    LoadLog(QStringLiteral("creating DAQ card object..."));
    const qint32 configuredCard = MGlobals::GetDAQCardType();
    if (configuredCard != DAQCardType::NoCard) SplashLabel(QStringLiteral("Initialising DAQ1 card..."));
    if (configuredCard == DAQCardType::PCA3)
        m_window.fSAFEMode = MGlobals::GetSettingBool(QStringLiteral("DAQCard\\PCA3"), QStringLiteral("SAFE"), false);
    m_card = m_objects.DAQCard(*this);
    if (m_card) m_card->SetEventSink(this);
    m_window.DAQCard = m_card.get();

    // 4. Counter board.
    if (MGlobals::GetSettingBool(QStringLiteral("Settings"), QStringLiteral("6602Present"), false)) {
        SplashLabel(QStringLiteral("Initialising DAQ2 card..."));
        f6602Present = true;
        sRatemeterCard = QStringLiteral("6602");
        LoadLog(QStringLiteral("6602 card present"));
    } else {
        f6602Present = false;
        sRatemeterCard.clear();
        LoadLog(QStringLiteral("card not present"));
    }
    // The optics switch the phosphorimeter mirror through the counter board.
    MGlobals::CounterBoardDevice = f6602Present ? 1 : -1;

    // 5. Device registry.
    m_devices = m_objects.Devices();

    // 6. Hub: the object exists whether or not a hub is configured.
    const bool hubConfigured = MGlobals::GetSettingBool(QStringLiteral("KVHub"), QStringLiteral("Present"), false);
    if (hubConfigured) {
        SplashLabel(QStringLiteral("Initialising Kestrova Hub..."));
        LoadLog(QStringLiteral("registry reports Hub present"));
    } else {
        LoadLog(QStringLiteral("KVHub not present"));
    }
    m_hub = m_objects.KVHub(hubConfigured, *this);
    // The time range goes to the hub TDC card when it is the card, else to the hub's TAC.
    {
        static AbsentKVHub noHub;
        IKVHub& hub = m_hub ? *m_hub : noHub;
        if (ITDCCardRole* tdc = m_card ? m_card->TDCCard() : nullptr)
            m_timeRange = std::make_unique<TDCTimeRange>(hub, *tdc);
        else
            m_timeRange = std::make_unique<TACTimeRange>(hub);
    }
    MGlobals::SetFrameHost(this);

    // 7. The light source: one object for the program's whole run, made where the load first
    // needs it. The hub's TDC card reached over USB serves the rate meters and initialises it.
    m_lightSource = m_objects.LightSource();
    const qint32 cardType = m_card ? m_card->ActiveCardType() : configuredCard;
    const bool hubOnUSB = m_hub && m_hub->fHubIsUSB();
    if (cardType == DAQCardType::TDC && hubOnUSB) {
        sRatemeterCard = QStringLiteral("TDC");
        if (m_lightSource) m_lightSource->Initialise(QString());
        if (ITDCCardRole* tdc = m_card ? m_card->TDCCard() : nullptr) tdc->TDC_Initialise();
    }

    // 8. Time calibration.
    LoadTimeCalibration();

    // 9. Pulsed diode laser.
    m_tavorin = m_objects.Tavorin();
    if (m_tavorin) {
        m_tavorin->Connect();
        if (m_tavorin->fConnected()) {
            if (Tool* t = m_window.abarMain->Bands(QStringLiteral("mnuFile")).ToolAt(13))
                t->SetCaption(QStringLiteral("Dis&connect ") + m_tavorin->ControllerName());
            m_window.UpdateHardwareTree();
        }
    }

    // 10. Motor box.
    if (MGlobals::GetSettingBool(QStringLiteral("MC"), QStringLiteral("Present"), false)) {
        SplashLabel(QStringLiteral("Initialising 8100KB devices..."));
        LoadLog(QStringLiteral("MC box present"));
        m_mcBox = m_objects.MCBox();
    } else {
        LoadLog(QStringLiteral("MC box not present"));
    }

    // 11. Sample thermometer.
    if (m_hub && m_hub->SampleThermoPresent()) {
        LoadLog(QStringLiteral("starting sample block thermometer timer"));
        tmrSampleThermo->start();
    }

    // 12 and 13. Spectrometer optics and Raman link: either initialised or nothing.
    LoadSpectrometerOptics();
    LoadRamanLink();
    // The registry routes the devices of the motor box, optics and Raman link to them.
    WireDeviceOwners();

    // 14. The hub TDC card's MCS configuration follows the present time range.
    if (ITDCCardRole* tdc = cardType == DAQCardType::TDC && m_card ? m_card->TDCCard() : nullptr)
        tdc->ConfigureMCSmode(m_timeRange->TimeRangeNs());

    // 15. Tree-item keeper.
    LoadLog(QStringLiteral("TreeItemStore"));
    m_keeper = std::make_unique<CTreeItemStorageIUnknown>();
    m_keeper->Initialise(*m_tree);
    m_window.TreeModel = m_tree.get();
    m_window.TreeItemStore = m_keeper.get();
    LoadLog(QStringLiteral("TreeItemStore OK"));

    // 16. Working store.
    if (MGlobals::GetSettingBool(QStringLiteral("Settings"), QStringLiteral("UseDiskStore"), true)) {
        LoadLog(QStringLiteral("Diskstore used"));
        WorkingStore::InitDiskStore();
    } else {
        LoadLog(QStringLiteral("Diskstore not used"));
    }

    // 17. Minimum window size.
    LoadLog(QStringLiteral("Subclassing main window"));
    m_window.setMinimumSize(kMinWidth, kMinHeight);
    LoadLog(QStringLiteral("Subclassing main window OK"));

    // 18. Run-time icon list.
    m_window.CopyIconsToRunTimeList();

    // 19. Measurement tree.
    BuildMeasurementTree();

    // 20. Main graph.
    SetUpGraph();

    // 21. Application environment.
    SplashLabel(QStringLiteral("Setting application environment..."));
    m_window.UpdateInfoBar();
    m_window.UpdateHardwareTree();
    if (StatusPanel* p = m_window.sbarMain->Panel(1)) {
        p->SetText(QStringLiteral("Ready"));
        p->SetBevel(StatusPanel::Bevel::Inset);
        p->SetIcon(m_window.IconPicture(QStringLiteral("HIGREENLED")));
    }
    m_window.InitHardwareTree(0);

    // 22. Background rate meters.
    LoadRateMeters();

    // 23. Bar.
    LoadToolbar();

    // 24. Geometry.
    PlaceWindow();

    // 25. Splitter; the window appears with the splash over it.
    LoadLog(QStringLiteral("splitter bar"));
    m_window.HSplit->SetTopMin(1200);
    m_window.HSplit->SetBottomMin(1800);
    m_window.show();
    SplashAgain();
    m_window.HSplit->InitTopOneThird();

    // 26. Temperature controller.
    LoadTempControl();

    // 27. Automatic start of the background rate meters.
    const bool rateHardware =
        MGlobals::GetSettingBool(QStringLiteral("Settings"), QStringLiteral("6602Present"), false) ||
        (sRatemeterCard == QStringLiteral("TDC") && hubOnUSB);
    if (rateHardware && MGlobals::GetSettingBool(QStringLiteral("Settings"), QStringLiteral("AutoStartRate"), true)) {
        SplashLabel(QStringLiteral("Starting ratemeters..."));
        m_window.DispatchTool(QStringLiteral("StartBGRate"));
    }

    // 28. Done: a new measurement.
    SplashLabel(QStringLiteral("Almost done..."));
    FSplash::Unload();
    // What a scan, series or save the last run could not finish left under its temporary name
    // is kept beside its file, with a box, before anything is measured again.
    LeftoverFile::KeepUnfinished();
    m_loaded = true;
    MDebug::LogMessage(QStringLiteral("======== INIT OK ========"), MDebug::Information);
    ClearActiveMode(m_window);
    records.reset();
    LoadLog(QStringLiteral("calling NewMeasurement"));
    m_window.NewMeasurement();
}

void MainWindowHost::LoadTimeCalibration() {
    LoadLog(QStringLiteral("TCal"));
    const QString settings = QStringLiteral("Settings");
    if (m_hub && m_hub->TACPresent()) {
        ShowTool(QStringLiteral("EditTCal"), false);
        if (m_hub->fHubIsUSB()) {
            ShowTool(QStringLiteral("EditCalFile"), false);
            ShowTool(QStringLiteral("ChooseCalFile"), false);
            ShowTool(QStringLiteral("TCalSeparator"), false);
        } else {
            const QString file = StartupSetting(settings, QStringLiteral("CalFile"), QString());
            LoadLog(QStringLiteral("TCal, CalFile = ") + file);
            if (MGlobals::GetSettingBool(settings, QStringLiteral("Uncal"), false)) {
                LoadLog(QStringLiteral("TCal, Uncal = True, no calibration info will be loaded"));
            } else {
                SplashLabel(QStringLiteral("Calibrating Kestrova Hub..."));
                QString path = file;
                m_window.ReadCalFile(path, false);
                SplashAgain();
            }
        }
        MGlobals::TACRangeIndex = SettingInt(settings, QStringLiteral("LastTAC"), 1);
    } else {
        LoadLog(QStringLiteral("TCal, no Hub present"));
        ShowTool(QStringLiteral("EditCalFile"), false);
        ShowTool(QStringLiteral("ChooseCalFile"), false);
        ShowTool(QStringLiteral("TCalSeparator"), false);
        MGlobals::TACRangeIndex = 1;
        MGlobals::TCalTable(1) = SettingSingle(settings, QStringLiteral("ManualTCal"), 0.0f);
        ShowTool(QStringLiteral("EditTCal"), true);
    }

    RefreshTCalPanel();
}

void MainWindowHost::RefreshTCalPanel() {
    const qint16 index = MGlobals::TACRangeIndex;
    if (CardType() != DAQCardType::TDC && !(index >= MGlobals::TCalTable.LBound() && index <= MGlobals::TCalTable.UBound()))
        LoadLog(QStringLiteral("TCal, LastTAC out of range: ") + Vb::CStr(index), MDebug::Warning);
    TCalPanel::Show(m_window);
}

void MainWindowHost::LoadSpectrometerOptics() {
    LoadLog(QStringLiteral("Qvne/Bsql initialisation..."));
    m_qv = m_objects.QV();
    if (m_qv && m_qv->Present()) {
        LoadLog(QStringLiteral("Qvnf/Bsql preset, initialising"));
        SplashLabel(QStringLiteral("Initialising RQ mono, please wait..."));
        if (m_qv->Initialise()) {
            if (Band* band = m_window.abarMain->FindBand(QStringLiteral("tbTarquil"))) band->SetVisible(true);
            LoadLog(QStringLiteral("Quorvane initialised OK"));
        } else {
            LoadLog(QStringLiteral("Quorvane initialisation failed."), MDebug::Warning);
            m_qv.reset();
            MGlobals::FatalError(VersionInfo::Title() + QStringLiteral(" could not initialise the RQ monochromator.\r\n\r\n"
                                                        "Please check that the Ondrabox is on and that the system "
                                                        "devices are configured properly."));
            return;  // not reached: the program has ended
        }
    } else {
        LoadLog(QStringLiteral("Qvne/Bsql not present"));
        m_qv.reset();
    }
    LoadLog(QStringLiteral("Quorvane initialisation complete."));
}

void MainWindowHost::LoadRamanLink() {
    // The link's start and the microscope's speeds it keeps: one write of the settings file.
    const MGlobals::OneSettingsWrite step;
    LoadLog(QStringLiteral("Celvista initialisation..."));
    m_celvista = m_objects.Celvista();
    if (m_celvista && m_celvista->Present()) {
        LoadLog(QStringLiteral("Celvista present, initialising"));
        SplashLabel(QStringLiteral("Initialising ") + m_celvista->SystemName() + QStringLiteral(", please wait..."));
        m_celvista->Initialise();
        if (m_celvista->InitOK()) {
            LoadLog(QStringLiteral("Celvista initialised OK"));
            if (m_celvista->RamanType() == 1) {
                // The microscope library's start-up call; its answer is not used.
                if (Oculith* lib = MicroscopeLibrary()) {
                    qint32 answer = 0;
                    OculithCall([&] { lib->StartUp(answer); });
                }
                MGlobals::SaveSetting(VersionInfo::Title(), QStringLiteral("Settings\\Microscope"), QStringLiteral("XSpeed"), 2);
                MGlobals::SaveSetting(VersionInfo::Title(), QStringLiteral("Settings\\Microscope"), QStringLiteral("YSpeed"), 2);
                m_celvista->SetHoleSize(0.0f);
                m_celvista->SetMicroscopeMode(0);
            }
        } else {
            LoadLog(QStringLiteral("Celvista initialisation failed."), MDebug::Warning);
            m_celvista.reset();
            MGlobals::FatalError(VersionInfo::Title() + QStringLiteral(" could not initialise the Celvista.\r\n\r\n"
                                                        "Please check that the system is ON and the GPIB connection "
                                                        "is configured properly."));
            return;  // not reached
        }
    } else {
        LoadLog(QStringLiteral("Celvista not present"));
        m_celvista.reset();
    }
    LoadLog(QStringLiteral("Celvista initialisation complete."));
}

void MainWindowHost::BuildMeasurementTree() {
    SplashLabel(QStringLiteral("Building measurement tree..."));
    QTreeWidget* tv = m_window.tvMain;
    tv->setIconSize(QSize(16, 16));
    tv->setRootIsDecorated(true);
    tv->setUniformRowHeights(true);
    m_window.BindMeasurementTree();
    const qint32 root = m_tree->Add(0, MeasurementTree::Last, QStringLiteral("ROOT"), QStringLiteral("No Measurement"),
                                    QStringLiteral("PLOT"));
    m_tree->SetBold(root, true);
    m_tree->SetExpanded(root, true);
    auto item = std::make_shared<CTreeItem>();
    item->SetItemType(TreeItemTypeValues::NoData);
    m_keeper->SetItemData(root, item);
    MGlobals::SetWindowEdge(tv, true);
    // Overlay pictures 1 needs saving, 2 saved, 3 imported.
    m_treeStates = std::make_unique<MTVOverlay::TreeItemStates<MeasurementTree>>(*m_tree);
    MTVOverlay::SetTree(m_treeStates.get());
}

void MainWindowHost::SetUpGraph() {
    m_window.iCurrentIndex = 1;
    m_window.fAllTraces = true;
    IGraph& g = *m_graph;
    g.SetTrackMode(GraphTrack::Cursor);
    g.YAxis().SetMinimum(g.YAxis().Log() ? 1.0 : 0.0);
    g.XAxis().SetRange(1.0, static_cast<double>(CardDataSize()));
    const QPalette pal = QApplication::palette();
    const auto winColour = [](const QColor& c) {
        return static_cast<quint32>(c.red()) | (static_cast<quint32>(c.green()) << 8) | (static_cast<quint32>(c.blue()) << 16);
    };
    g.SetBackgroundColor(winColour(pal.color(QPalette::Button)));
    g.XAxis().SetLabelColor(winColour(pal.color(QPalette::ButtonText)));
    g.YAxis().SetLabelColor(winColour(pal.color(QPalette::ButtonText)));
    const auto colourSetting = [](const QString& key, qint32 defaultValue) -> quint32 {
        try {
            return static_cast<quint32>(Vb::CLng(StartupSetting(QStringLiteral("Settings"), key, defaultValue)));
        } catch (const AppError&) {
            LoadLog(QStringLiteral("the setting Settings\\") + key + QStringLiteral(" is not a number"), MDebug::Warning);
            return static_cast<quint32>(defaultValue);
        }
    };
    g.SetPlotAreaColor(colourSetting(QStringLiteral("PlotAreaColour"), 0));
    g.SetPlotTemplateColor(colourSetting(QStringLiteral("BackgroundColour"), 12632256));
    m_window.AddAllPlots();
    m_window.ListenToGraph();
}

void MainWindowHost::LoadRateMeters() {
    tmrBGRate->stop();
    const bool hubOnUSB = m_hub && m_hub->fHubIsUSB();
    const bool counterBoard = sRatemeterCard == QStringLiteral("6602") && f6602Present;
    const bool tdc = sRatemeterCard == QStringLiteral("TDC") && hubOnUSB;
    if (counterBoard || tdc) {
        const qint32 setting = SettingInt(QStringLiteral("Settings"), QStringLiteral("BgRateFreq"), 1);
        if (setting > 32) {
            MGlobals::SaveSetting(VersionInfo::Title(), QStringLiteral("Settings"), QStringLiteral("BgRateFreq"), 32);
            LoadLog(QStringLiteral("background ratemeter interval reduced to 32 seconds"), MDebug::Warning);
        }
        // A period under a second would make the timer fire without pause.
        if (setting < 1)
            LoadLog(QStringLiteral("background ratemeter interval ") + Vb::CStr(setting) + QStringLiteral(" taken as 1 second"),
                MDebug::Warning);
        // The TDC card counts over 1 or 10 seconds only.
        const qint32 period = RateMeters::AcceptedPeriod(setting, tdc);
        m_window.RatemeterPeriod = period;
        tmrBGRate->setInterval(period * 1000);
    } else {
        ShowTool(QStringLiteral("mnuRatemeters"), false);
        m_window.sbarRate->setVisible(false);
    }
}

void MainWindowHost::LoadToolbar() {
    for (const char* key : {"Save", "Start", "Stop", "Erase", "AllTraces", "LogLin"})
        EnableTool(QString::fromUtf8(key), false);

    QFont font = m_window.menuBar()->font();
    if (!MGlobals::MenuFont.FaceName.isEmpty()) font.setFamily(MGlobals::MenuFont.FaceName);
    if (MGlobals::MenuFont.Size > 0) font.setPointSize(MGlobals::MenuFont.Size);
    m_window.menuBar()->setFont(font);
    for (Band* band : m_window.abarMain->AllBands())
        if (QToolBar* bar = m_window.abarBinding->ToolBar(band->Name())) bar->setFont(font);

    // The Pan And Zoom band docks right after the Standard band. A band is measured once it is
    // laid out; before the window is shown, its size hint is what the layout will give it.
    Band& standard = m_window.abarMain->Bands(QStringLiteral("tbStandard"));
    if (standard.Width() == 0) QCoreApplication::processEvents();
    if (standard.Width() == 0) {
        if (QToolBar* bar = m_window.abarBinding->ToolBar(standard.Name()))
            standard.SetWidth(Twips::FromPixels(bar->sizeHint().width()));
    }
    LoadLog(QStringLiteral("tbStandard width = ") + Vb::CStr(standard.Width()));
    Band& panZoom = m_window.abarMain->Bands(QStringLiteral("tbPanZoom"));
    panZoom.SetDockingOffset(standard.Width() - 100);
    LoadLog(QStringLiteral("tbPanZoom docking offset = ") + Vb::CStr(panZoom.DockingOffset()));

    ShowTool(QStringLiteral("mnuDiag"),
             MGlobals::GetSettingBool(QStringLiteral("Settings"), QStringLiteral("DiagnosticsMenuVisible"), false) &&
                 m_hub && m_hub->HubPresent());
    m_window.abarMain->Refresh();
}

void MainWindowHost::PlaceWindow() {
    LoadLog(QStringLiteral("positioning form"));
    const QString section = QStringLiteral("Settings\\SizePos");
    if (MGlobals::GetSettingBool(section, QStringLiteral("Maximised"), true)) {
        m_window.setWindowState(m_window.windowState() | Qt::WindowMaximized);
        return;
    }
    const int top = Twips::ToPixels(static_cast<int>(SettingSingle(section, QStringLiteral("Top"), 0.0f)));
    const int left = Twips::ToPixels(static_cast<int>(SettingSingle(section, QStringLiteral("Left"), 0.0f)));
    const int height = Twips::ToPixels(static_cast<int>(SettingSingle(section, QStringLiteral("Height"), 800.0f)));
    const int width = Twips::ToPixels(static_cast<int>(SettingSingle(section, QStringLiteral("Width"), 600.0f)));
    m_window.setGeometry(left, top, width, height);
    // A position saved on a screen that is gone (a removed second monitor) is not restored.
    if (!IsOnDesktop(m_window.geometry())) {
        LoadLog(QStringLiteral("saved position is off the desktop, window placed at 0, 0"));
        m_window.move(0, 0);  // the frame's corner
        m_window.resize(kMinWidth, kMinHeight);
    }
}

void MainWindowHost::LoadTempControl() {
    // The step's records and the controller's start, in one write of the settings file.
    const MGlobals::OneSettingsWrite step;
    MGlobals::SaveSetting(VersionInfo::Title(), QStringLiteral("Settings\\TempControl"), QStringLiteral("ChangesPending"), false);
    if (!MGlobals::GetSettingBool(QStringLiteral("Settings"), QStringLiteral("TempPresent"), false)) return;
    SplashLabel(QStringLiteral("Initialising Temperature Controller..."));
    m_tempControl = m_objects.TempControl();
    const bool ok = m_tempControl && m_tempControl->InitOK();
    LoadLog(QStringLiteral("temperature controller init was ") + (ok ? QStringLiteral("successful") : QStringLiteral("unsuccessful")));
    if (ok) {
        if (StatusPanel* p = m_window.sbarMain->Panel(QStringLiteral("TEMP"))) {
            p->SetVisible(false);
            p->SetText(m_tempControl->CurrentTempStr());
            if (m_tempControl->PollEnabled()) {
                p->SetIcon(m_window.IconPicture(QStringLiteral("TEMP_RED")));
                p->SetToolTip(QStringLiteral("Current water temperature (°C)"));
                p->SetVisible(true);
            }
        }
    } else {
        m_tempControl.reset();
        LoadLog(QStringLiteral("temperature controller object destroyed"));
    }
}
