// The main window's load: the order in which the shared objects are made, what a configuration
// without settings gives, the fatal errors of the optics steps, the rate-meter period rules and
// the window geometry.
#include "MainWindowFixture.h"
#include "CommandDispatcher.h"
#include "CDAQCard.h"
#include "CheckedSpinBox.h"
#include "FSettings.h"
#include "SettingsCardPage.h"
#include "SettingsRatePage.h"
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include "TACTimeRange.h"
#include "TDCTimeRange.h"
#include "WindowInstruments.h"
#include "HardwareTreeModel.h"
#include "CounterBoard.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "MGlobalsTables.h"
#include "MeasurementTree.h"
#include <QTemporaryDir>
#include "StatusPanelBar.h"
#include "Tool.h"
#include "ToolBarBinding.h"
#include "ToolBarModel.h"
#include <QAction>
#include <QFileInfo>
#include <QTimer>

namespace {

bool ToolVisible(MainWindowHost& h, const char* key) { return h.Window().abarMain->Tools(QString::fromUtf8(key)).Visible(); }
bool ToolEnabled(MainWindowHost& h, const char* key) { return h.Window().abarMain->Tools(QString::fromUtf8(key)).Enabled(); }

} // namespace

TEST_F(MainWindowTest, NoSettingsAtAllStartsWithNothingButTheObjectsThatAlwaysExist) {
    prompt.QueueMsgBox(Ui::OK);  // the card finds no type information
    MainWindowHost& h = Loaded();

    EXPECT_EQ(prompt.Asks().at(0).Text, QStringLiteral("Kestrova could not find any DAQ card type information."));
    // The hub object and the light source always exist; the optics and the Raman link are made,
    // found absent and dropped; no motor box and no temperature controller.
    EXPECT_EQ(trace, (Trace{"new COMPortManager", "new DAQCard", "new Devices", "new KVHub", "new LightSource",
                            "new Tavorin", "Tavorin.Connect", "new QV", "~QV", "new Celvista", "~Celvista",
                            "FNewMeasurement(CurrentMode=0)"}));
    EXPECT_NE(h.KVHub(), nullptr);
    EXPECT_NE(h.LightSource(), nullptr);
    EXPECT_EQ(h.QV(), nullptr);
    EXPECT_EQ(h.Celvista(), nullptr);
    EXPECT_EQ(h.MCBox(), nullptr);
    EXPECT_EQ(h.TempControl(), nullptr);

    // No card splash, no counter board, no TAC: the manual calibration.
    EXPECT_FALSE(Logged(QStringLiteral("FSplash.SetLabel: setting label to \"Initialising DAQ1 card...\"")));
    EXPECT_TRUE(Logged(QStringLiteral("AFMain.Form_Load: card not present")));
    EXPECT_FALSE(h.f6602Present);
    EXPECT_EQ(MGlobals::CounterBoardDevice, -1);
    EXPECT_TRUE(Logged(QStringLiteral("AFMain.Form_Load: TCal, no Hub present")));
    EXPECT_TRUE(ToolVisible(h, "EditTCal"));
    EXPECT_FALSE(ToolVisible(h, "EditCalFile"));
    EXPECT_FALSE(ToolVisible(h, "ChooseCalFile"));
    EXPECT_FALSE(ToolVisible(h, "TCalSeparator"));
    EXPECT_EQ(MGlobals::TACRangeIndex, 1);
    EXPECT_EQ(MGlobals::TCalTable(1), 0.0f);
    EXPECT_EQ(h.Window().sbarMain->Panel(QStringLiteral("TCAL"))->Text(), QStringLiteral("TCal: 0ns/ch"));

    // Working store on, window maximised, no rate meters, the run tools off.
    EXPECT_TRUE(QFileInfo::exists(WorkingStore::FilePath()));
    EXPECT_NE(WorkingStore::DiskStore(), nullptr);
    EXPECT_TRUE(h.Window().isMaximized());
    EXPECT_FALSE(h.tmrBGRate->isActive());
    EXPECT_FALSE(ToolVisible(h, "mnuRatemeters"));
    EXPECT_TRUE(h.Window().sbarRate->isHidden());
    for (const char* key : {"Save", "Start", "Stop", "Erase", "AllTraces", "LogLin"}) EXPECT_FALSE(ToolEnabled(h, key)) << key;
    EXPECT_FALSE(ToolVisible(h, "mnuDiag"));

    // The tree's root item, the graph and the end of the load.
    const qint32 root = h.Tree().HandleByKey(QStringLiteral("ROOT"));
    ASSERT_NE(root, 0);
    EXPECT_EQ(h.Tree().Text(root), QStringLiteral("No Measurement"));
    EXPECT_EQ(h.Tree().Image(root), QStringLiteral("PLOT"));
    ASSERT_NE(h.TreeItemStore().ItemData(root), nullptr);
    EXPECT_EQ(h.TreeItemStore().ItemData(root)->ItemType(), 0);
    EXPECT_EQ(graph.PlotCount(), 101);
    EXPECT_TRUE(graph.HasPlot(QStringLiteral("Active")));
    EXPECT_EQ(graph.Cursor(QStringLiteral("Active")).PlotIndex(), 101);
    EXPECT_EQ(graph.TrackMode(), GraphTrack::Cursor);
    EXPECT_EQ(graph.PlotTemplateColor(), 12632256u);
    EXPECT_EQ(h.Window().iCurrentIndex, 1);
    EXPECT_TRUE(h.Window().fAllTraces);
    EXPECT_EQ(PresentMode(*window), 0);
    EXPECT_EQ(FSplash::Current(), nullptr);
    EXPECT_TRUE(h.Window().isVisible());
    EXPECT_EQ(h.Window().minimumSize(), QSize(800, 600));
    EXPECT_LT(LogIndex(QStringLiteral("======== INIT OK ========")),
              LogIndex(QStringLiteral("AFMain.Form_Load: calling NewMeasurement")));
    // The tree-item keeper is made between the hub's TDC step and the working store.
    const qsizetype keeper = LogIndex(QStringLiteral("AFMain.Form_Load: TreeItemStore"));
    ASSERT_GE(keeper, 0);
    EXPECT_EQ(LogIndex(QStringLiteral("AFMain.Form_Load: TreeItemStore OK")), keeper + 1);
    EXPECT_LT(keeper, LogIndex(QStringLiteral("AFMain.Form_Load: Diskstore used")));
    // The hardware tree of no measurement: the system's root without an acquisition group.
    EXPECT_EQ(h.Window().HardwareTree().Node(QStringLiteral("ROOT")).Text, QStringLiteral("System Hardware"));
    EXPECT_FALSE(h.Window().HardwareTree().Exists(QStringLiteral("KVHUB")));
}

TEST_F(MainWindowTest, FullConfigurationMakesTheObjectsInTheirOrder) {
    SimulatedInstrument();
    Save("Settings", "6602Present", "True");
    Save("KVHub", "Present", "True");
    Save("MC", "Present", "True");
    Save("Settings", "TempPresent", "True");
    CalTablesScope tables;
    QTemporaryDir dir;
    const QString calFile = dir.filePath(QStringLiteral("tac.cal"));
    WriteCalFile(calFile, 0.5);
    Save("Settings", "CalFile", calFile);
    Save("Settings", "LastTAC", 3);
    hub = HubConfig{true, false, true, true};
    hub.tacRange = 200.0;   // the hub is set to the range last chosen
    tavorinConnects = true;
    qvPresent = true;
    celvistaPresent = true;
    ramanType = 1;
    MainWindowHost& h = Loaded();

    EXPECT_EQ(trace, (Trace{"new COMPortManager", "new DAQCard", "new Devices", "new KVHub(present)",
                            "new LightSource", "new Tavorin", "Tavorin.Connect", "new MCBox",
                            "new QV", "QV.Initialise", "new Celvista", "Celvista.Initialise", "Oculith(76)",
                            "Celvista.SetHoleSize(0)", "Celvista.SetMicroscopeMode(0)", "new TempControl",
                            "KVHub.MRV_IsPresent", "FNewMeasurement(CurrentMode=0)"}));
    // The hardware tree of no measurement is built before the temperature controller comes.
    EXPECT_TRUE(h.Window().HardwareTree().Exists(QStringLiteral("ROOT")));
    EXPECT_FALSE(h.Window().HardwareTree().Exists(QStringLiteral("KVHUB")));
    EXPECT_GE(LogIndex(QStringLiteral("AFMain.InitHardwareTree: ...")), 0);
    EXPECT_LT(LogIndex(QStringLiteral("AFMain.InitHardwareTree: ...")),
              LogIndex(QStringLiteral("AFMain.Form_Load: temperature controller init was successful")));
    EXPECT_EQ(MGlobals::CounterBoardDevice, 1);
    EXPECT_EQ(h.sRatemeterCard, QStringLiteral("6602"));
    EXPECT_EQ(MGlobals::TACRangeIndex, 3);
    // The calibration file the settings name is read at its step, quietly (no box, no file
    // dialog), before the motor box.
    const qsizetype read = LogIndex(QStringLiteral("AFMain.ReadCalFile: filename is ") + calFile);
    EXPECT_LT(LogIndex(QStringLiteral("AFMain.Form_Load: TCal, CalFile = ") + calFile), read);
    EXPECT_LT(read, LogIndex(QStringLiteral("AFMain.ReadCalFile OK")));
    EXPECT_LT(LogIndex(QStringLiteral("AFMain.ReadCalFile OK")), LogIndex(QStringLiteral("AFMain.Form_Load: MC box present")));
    EXPECT_EQ(MGlobals::BaseTCalTable(3), 1.5f);
    EXPECT_EQ(prompt.Pending(), 0u);
    EXPECT_EQ(prompt.Asks().size(), 1u) << "only the new-measurement chooser";
    EXPECT_FALSE(ToolVisible(h, "EditTCal"));
    EXPECT_TRUE(ToolVisible(h, "EditCalFile"));
    EXPECT_EQ(h.Window().abarMain->Tools(QStringLiteral("ConnectTavorin")).Caption(), QStringLiteral("Dis&connect PDL 808"));
    EXPECT_TRUE(h.Window().abarMain->Bands(QStringLiteral("tbTarquil")).Visible());
    EXPECT_TRUE(h.tmrSampleThermo->isActive());
    EXPECT_EQ(h.tmrSampleThermo->interval(), 3000);
    EXPECT_EQ(Get("Settings\\Microscope", "XSpeed"), QStringLiteral("2"));
    EXPECT_EQ(Get("Settings\\Microscope", "YSpeed"), QStringLiteral("2"));
    EXPECT_EQ(Get("Settings\\TempControl", "ChangesPending"), QStringLiteral("False"));
    StatusPanel* temp = h.Window().sbarMain->Panel(QStringLiteral("TEMP"));
    EXPECT_TRUE(temp->Visible());
    EXPECT_EQ(temp->Text(), QStringLiteral(" 20.0 °C "));
    EXPECT_EQ(temp->ToolTip(), QStringLiteral("Current water temperature (°C)"));
    // The counter board serves the rate meters: a period of 1 s by default.
    EXPECT_EQ(h.tmrBGRate->interval(), 1000);
    EXPECT_TRUE(ToolVisible(h, "mnuRatemeters"));
    EXPECT_TRUE(Logged(QStringLiteral("FSplash.SetLabel: setting label to \"Starting ratemeters...\"")));
    // The load presses Start on the rate meters: they run, and only Stop is offered.
    EXPECT_TRUE(Logged(QStringLiteral("AFMain.StartBGRate: starting ratemeter 6")));
    EXPECT_TRUE(h.tmrBGRate->isActive());
    EXPECT_TRUE(h.Window().fRatemetersOn);
    EXPECT_FALSE(h.Window().abarMain->Tools(QStringLiteral("StartBGRate")).Enabled());
    EXPECT_TRUE(h.Window().abarMain->Tools(QStringLiteral("StopBGRate")).Enabled());
}

// The bar is greyed from the objects the load made, not from the empty window the commands
// were connected to: a laser driver and a hub make their commands available, the simulated
// card leaves the SAFE tools greyed; the rate meters' commands are always there.
TEST_F(MainWindowTest, LoadedBarGreysWhatTheInstrumentLacks) {
    const auto greyed = [](MainWindowHost& h, const char* key) {
        QAction* a = h.Window().abarBinding->Action(QString::fromLatin1(key));
        return !a->isEnabled() && !a->toolTip().isEmpty() && a->toolTip() == h.Commands().UnavailableReason(QString::fromLatin1(key));
    };
    SimulatedInstrument();
    hub.present = true;
    MainWindowHost& h = Loaded();
    for (const char* key : {"bStarTrek", "bPeakMatch"}) EXPECT_TRUE(greyed(h, key)) << key;
    EXPECT_EQ(h.Window().abarBinding->Action(QStringLiteral("bStarTrek"))->toolTip(),
              QStringLiteral("SAFE Balancer needs the PCA3 card, which this instrument does not have."));
    for (const char* key : {"ConnectTavorin", "bHubTest", "StartBGRate", "StopBGRate"}) EXPECT_FALSE(greyed(h, key)) << key;
    EXPECT_TRUE(h.Window().abarBinding->Action(QStringLiteral("ConnectTavorin"))->isEnabled());
}

// The chooser cancelled at start-up leaves no measurement: the File menu offers no items to add
// to a tree that no measurement owns, and Start, should it be clicked, says there is nothing to
// start instead of ending the program.
TEST_F(MainWindowTest, WithTheChooserCancelledNothingAddsItemsAndStartSaysSo) {
    SimulatedInstrument();
    MainWindowHost& h = Loaded();
    ASSERT_EQ(PresentMode(*window), 0);
    for (const char* key : {"NewSS", "TCSPCPrompt", "TCSPCDecay", "bAddPair"}) {
        EXPECT_FALSE(ToolVisible(h, key)) << key;
        EXPECT_FALSE(h.Window().abarBinding->Action(QString::fromLatin1(key))->isVisible()) << key;
    }
    prompt.QueueMsgBox(Ui::OK);
    h.Window().DispatchTool(QStringLiteral("Start"));
    EXPECT_EQ(prompt.LastAsk().Text,
              QStringLiteral("There is no measurement to start.\n\nChoose New Measurement in the File menu first."));
    EXPECT_TRUE(h.Window().isVisible());
}

TEST_F(MainWindowTest, TheLoadPicksTheHubsTACAsTheTimeRangeTargetWithAnyOtherCard) {
    SimulatedInstrument();
    MainWindowHost& h = Loaded();
    ASSERT_NE(h.TimeRange(), nullptr);
    EXPECT_NE(dynamic_cast<TACTimeRange*>(h.TimeRange()), nullptr);
    // The window's procedures reach the same target.
    EXPECT_EQ(TimeRange(h.Window()), h.TimeRange());
}

TEST_F(MainWindowTest, TheLoadPicksTheHubTDCCardAsTheTimeRangeTargetWhenItIsTheCard) {
    Save("DAQCard", "Type", 4);
    hub = HubConfig{true, true, true, false};
    MainWindowHost& h = Loaded();
    ASSERT_NE(dynamic_cast<TDCTimeRange*>(h.TimeRange()), nullptr);
    EXPECT_EQ(TimeRange(h.Window()), h.TimeRange());
}

TEST_F(MainWindowTest, HubTDCCardOverUSBServesTheRateMetersAndTakesItsCalibrationFromTheHub) {
    Save("DAQCard", "Type", 4);
    Save("Settings", "BgRateFreq", 5);
    hub = HubConfig{true, true, true, false};
    hub.tacRange = 1600.0;   // the fifth range of the TDC card: 16 times its base calibration
    tdcRange = 4;
    struct BaseTCal {
        float old = MGlobals::TDCBaseTCal;
        ~BaseTCal() { MGlobals::TDCBaseTCal = old; }
    } restore;
    MGlobals::TDCBaseTCal = 0.025f;
    MainWindowHost& h = Loaded();

    EXPECT_EQ(Only({"new LightSource", "CLightSource", "TDC."}),
              (Trace{"new LightSource", "CLightSource.Initialise()", "TDC.Initialise", "TDC.ConfigureMCSmode(1600)"}));
    // The hub on USB keeps its calibration: no file is read.
    EXPECT_TRUE(LogLines().filter(QStringLiteral("AFMain.ReadCalFile")).isEmpty());
    // The TCAL panel is the window's time per channel for the card's range and ADC size (4096
    // channels).
    EXPECT_EQ(h.Window().sbarMain->Panel(QStringLiteral("TCAL"))->Text(), QStringLiteral("TCal: 0.400ns/ch"));
    EXPECT_EQ(h.sRatemeterCard, QStringLiteral("TDC"));
    // With the TDC card only 1 and 10 s exist: 5 runs at 1 s and stays stored.
    EXPECT_EQ(h.RatemeterPeriod(), 1);
    EXPECT_EQ(h.tmrBGRate->interval(), 1000);
    EXPECT_EQ(Get("Settings", "BgRateFreq"), QStringLiteral("5"));
    for (const char* key : {"EditTCal", "EditCalFile", "ChooseCalFile", "TCalSeparator"}) EXPECT_FALSE(ToolVisible(h, key)) << key;
}

// The settings dialog over the running window with the hub TDC card: the card page shows the
// card, the rate page the period the load accepted, and Apply gives the running rate timer the
// new period at once.
TEST_F(MainWindowTest, SettingsDialogShowsTheCardAndTheRatePeriodAndAppliesAtOnce) {
    Save("DAQCard", "Type", 4);
    Save("Settings", "BgRateFreq", 1);
    hub = HubConfig{true, true, true, false};
    MainWindowHost& h = Loaded();
    ASSERT_EQ(h.sRatemeterCard, QStringLiteral("TDC"));
    h.tmrBGRate->start();
    bool seen = false;
    prompt.QueueModal([&](QDialog& dialog) {
        auto& d = dynamic_cast<FSettings&>(dialog);
        seen = true;
        EXPECT_EQ(d.CurrentPage(), FSettings::PageRates);
        EXPECT_EQ(d.RatePage()->cwRate->value(), 1);
        EXPECT_TRUE(d.RatePage()->cwRate->isEnabled());
        d.OpenNode(QStringLiteral("DAQ-1"));
        EXPECT_EQ(d.CardPage()->lblCardType->text(), QStringLiteral("Nexaport-B"));
        EXPECT_EQ(d.CardPage()->KnobSize(), h.Window().DAQCard->DataSize());
        EXPECT_FALSE(d.ApplyEnabled());
        d.OpenNode(QStringLiteral("RATE"));
        d.RatePage()->cwRate->setValue(10);
        d.Button(1)->click();
        EXPECT_EQ(h.RatemeterPeriod(), 10);
        EXPECT_EQ(h.tmrBGRate->interval(), 10000);
        d.Button(0)->click();
        return d.result();
    });
    h.ShowSettings(FSettings::PageRates);
    EXPECT_TRUE(seen);
    EXPECT_EQ(Get("Settings", "BgRateFreq"), QStringLiteral("10"));
}

TEST_F(MainWindowTest, BackgroundRatePeriodRules) {
    struct Case {
        const char* stored;
        qint32 period;
        const char* storedAfter;
        bool warned;
    };
    const Case cases[] = {
        {"40", 32, "32", true},    // above 32: cut and written back
        {"32", 32, "32", false},
        {"10", 10, "10", false},
        {"0", 1, "0", false},      // never a timer without pause
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        SimulatedInstrument();
        Save("Settings", "6602Present", "True");
        Save("Settings", "AutoStartRate", "False");
        Save("Settings", "BgRateFreq", c.stored);
        MainWindowHost& h = Loaded();
        EXPECT_EQ(h.RatemeterPeriod(), c.period);
        EXPECT_EQ(h.tmrBGRate->interval(), c.period * 1000);
        EXPECT_EQ(Get("Settings", "BgRateFreq"), QString::fromUtf8(c.storedAfter));
        EXPECT_EQ(Logged(QStringLiteral("AFMain.Form_Load: background ratemeter interval reduced to 32 seconds")), c.warned);
        EXPECT_FALSE(Logged(QStringLiteral("FSplash.SetLabel: setting label to \"Starting ratemeters...\"")));
        host.reset();
        window.reset();
        WorkingStore::Release();
        QFile::remove(AppPaths::LogFilePath());
    }
}

// A configured optics or Raman link that will not initialise ends the program through the
// fatal close: what was made so far is released in the shutdown's order, "Application End" is
// not written, and the load goes no further.
TEST_F(MainWindowTest, FatalErrorAtTheOpticsSteps) {
    struct Case {
        const char* name;
        bool qvFails;
        QString message;
        QString failedLine;
        Trace releases;
    };
    const Case cases[] = {
        {"spectrometer optics", true,
         QStringLiteral("Kestrova could not initialise the RQ monochromator.\r\n\r\nPlease check that the Ondrabox is on "
                        "and that the system devices are configured properly."),
         QStringLiteral("AFMain.Form_Load: Quorvane initialisation failed."),
         {"KVHub.SetBVPowerOn(False)", "~DAQCard", "KVHub.Shutdown", "~KVHub", "~MCBox", "~COMPortManager"}},
        {"Raman link", false,
         QStringLiteral("Kestrova could not initialise the Celvista.\r\n\r\nPlease check that the system is ON and the "
                        "GPIB connection is configured properly."),
         QStringLiteral("AFMain.Form_Load: Celvista initialisation failed."),
         {"KVHub.SetBVPowerOn(False)", "~DAQCard", "~QV", "KVHub.Shutdown", "~KVHub", "~MCBox", "~COMPortManager"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        trace.clear();
        SimulatedInstrument();
        Save("MC", "Present", "True");
        qvPresent = true;
        qvInitOK = !c.qvFails;
        celvistaPresent = !c.qvFails;
        celvistaInitOK = false;
        prompt.QueueMsgBox(Ui::OK);  // the "Fatal Error" box
        Make();
        trace.clear();
        EXPECT_THROW(host->Load(), ProgramEnd);

        ASSERT_FALSE(prompt.Asks().empty());
        EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Fatal Error"));
        EXPECT_TRUE(prompt.LastAsk().Text.startsWith(c.message)) << prompt.LastAsk().Text.toStdString();
        // The failing object is dropped before the fatal route, the rest by the shutdown.
        const auto fatal = std::find(trace.begin(), trace.end(), c.qvFails ? "QV.Initialise" : "Celvista.Initialise");
        ASSERT_NE(fatal, trace.end());
        EXPECT_EQ(*(fatal + 1), c.qvFails ? "~QV" : "~Celvista");
        EXPECT_EQ(Trace(fatal + 2, trace.end()), c.releases);
        EXPECT_TRUE(Logged(c.failedLine));
        EXPECT_TRUE(Logged(QStringLiteral("AFMain.KillKestrova: Aaarrrggghhh!!!")));
        EXPECT_TRUE(Logged(QStringLiteral("AFMain.Form_Unload: unloaded OK")));
        EXPECT_FALSE(Logged(QStringLiteral("Application End")));
        EXPECT_FALSE(Logged(QStringLiteral("======== INIT OK ========")));
        EXPECT_TRUE(host->fKilling);

        host.reset();
        window.reset();
        QFile::remove(AppPaths::LogFilePath());
        prompt.Clear();
    }
}

TEST_F(MainWindowTest, SavedWindowPosition) {
    struct Case {
        const char* name;
        int left, top, width, height;  // twips
        QRect expected;                // pixels
    };
    const Case cases[] = {
        {"on the desktop", 1500, 750, 15000, 12000, QRect(100, 50, 1000, 800)},
        // A second monitor that is gone: 800 by 600 at 0, 0.
        {"off the desktop", 40000, 750, 15000, 12000, QRect(0, 0, 800, 600)},
        {"partly off the desktop", 30000, 750, 15000, 12000, QRect(0, 0, 800, 600)},
    };
    desktop = QRect(0, 0, 2560, 1440);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedInstrument();
        Save("Settings\\SizePos", "Maximised", "False");
        Save("Settings\\SizePos", "Left", c.left);
        Save("Settings\\SizePos", "Top", c.top);
        Save("Settings\\SizePos", "Width", c.width);
        Save("Settings\\SizePos", "Height", c.height);
        MainWindowHost& h = Loaded();
        EXPECT_FALSE(h.Window().isMaximized());
        if (c.expected.topLeft().isNull()) {
            EXPECT_EQ(h.Window().frameGeometry().topLeft(), QPoint(0, 0));
            EXPECT_EQ(h.Window().size(), c.expected.size());
        } else {
            EXPECT_EQ(h.Window().geometry(), c.expected);
        }
        host.reset();
        window.reset();
        WorkingStore::Release();
    }
}

TEST_F(MainWindowTest, TemperatureControllerThatFailsIsDroppedAndTheProgramRunsWithoutIt) {
    SimulatedInstrument();
    Save("Settings", "TempPresent", "True");
    tempInitOK = false;
    MainWindowHost& h = Loaded();
    EXPECT_EQ(Only({"new TempControl", "~TempControl", "FNewMeasurement"}),
              (Trace{"new TempControl", "~TempControl", "FNewMeasurement(CurrentMode=0)"}));
    EXPECT_EQ(h.TempControl(), nullptr);
    EXPECT_TRUE(Logged(QStringLiteral("AFMain.Form_Load: temperature controller init was unsuccessful")));
    EXPECT_TRUE(Logged(QStringLiteral("AFMain.Form_Load: temperature controller object destroyed")));
    EXPECT_FALSE(h.Window().sbarMain->Panel(QStringLiteral("TEMP"))->Visible());
}

TEST_F(MainWindowTest, GraphToolsSetTheTrackModeAndTickTheirTool) {
    SimulatedInstrument();
    Loaded();
    struct Case { const char* key; int mode; } cases[] = {
        {"ZoomX", 7}, {"ZoomY", 8}, {"ZoomXY", 6}, {"PanX", 4}, {"PanY", 5}, {"PanXY", 3}, {"Cursor", 2}};
    for (const auto& c : cases) {
        window->DispatchTool(QString::fromLatin1(c.key));
        EXPECT_EQ(graph.TrackMode(), c.mode) << c.key;
        Tool* tool = window->abarMain->FindTool(QString::fromLatin1(c.key));
        ASSERT_NE(tool, nullptr);
        EXPECT_TRUE(tool->Checked()) << c.key;
    }
}
