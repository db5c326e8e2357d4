#pragma once
// What ties the main window to the rest of the program: it makes the shared hardware and
// document objects at load in their fixed order, answers the acquisition card (ICardHost and
// its events) and the frame's global procedures (IFrameHost), and runs the close request, the
// shutdown sequence and the fatal close. The window (AFMain) keeps its frame (bar, layout,
// status bars); this object keeps everything the load creates, and the flags and timers the
// runs share with it.
//
// Objects whose subsystems come later are made through small interfaces (ICOMPortManager,
// IKVHub, IDevices, ILightSource, ITavorin, IMCBox, IQV, ICelvista, ITempControl);
// MainWindowObjects says how each is made, so tests can put recording fakes in and a driver
// only has to replace its factory. The load and the shutdown call the window's own
// procedures, the card and the libraries directly.
#include "ICardEvents.h"
#include "ICardHost.h"
#include "IFrameHost.h"
#include "IInstrumentObjects.h"
#include "ITimeRangeTarget.h"
#include <QObject>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>

class AFMain;
class CommandDispatcher;
class CDAQCard;
class CTreeItemStorageIUnknown;
class ICOMPortManager;
class ICelvista;
class IDevices;
class IGraph;
class IKVHub;
class MainWindowHost;
class ILightSource;
class IMCBox;
class IQV;
class ITavorin;
class ITempControl;
class MeasurementTree;
class QTimer;
namespace MTVOverlay { class ITreeItemStates; }

// How the load makes each shared object.
struct MainWindowObjects {
    std::function<std::unique_ptr<ICOMPortManager>()> COMPortManager;
    std::function<std::unique_ptr<CDAQCard>(ICardHost& host)> DAQCard;
    std::function<std::unique_ptr<IDevices>()> Devices;
    // present: the setting KVHub\Present.
    // The hub is made after the serial-port registry, the card and the device registry, and
    // started (found, initialised, its devices registered) before it is handed back.
    std::function<std::unique_ptr<IKVHub>(bool present, MainWindowHost& host)> KVHub;
    // The phosphorescence light source: one for the program's whole run.
    std::function<std::unique_ptr<ILightSource>()> LightSource;
    std::function<std::unique_ptr<ITavorin>()> Tavorin;
    std::function<std::unique_ptr<IMCBox>()> MCBox;
    std::function<std::unique_ptr<IQV>()> QV;
    std::function<std::unique_ptr<ICelvista>()> Celvista;
    std::function<std::unique_ptr<ITempControl>()> TempControl;
    // The microscope library: made on first use (MicroscopeLibrary()).
    std::function<std::unique_ptr<Oculith>()> MicroscopeLibrary;
    // The graph control: made, put in the window in place of the placeholder, and returned.
    std::function<IGraph*(AFMain& window)> Graph;

    // The program's own objects (the stand-ins where a subsystem is not built yet).
    static MainWindowObjects Defaults();
};

namespace Serial { class CommControl; }
class IKVHubHost;
class WindowTDCSurroundings;

class MainWindowHost : public QObject, public ICardHost, public ICardEvents, public IFrameHost, public IInstrumentObjects {
    Q_OBJECT
public:
    explicit MainWindowHost(AFMain& window, MainWindowObjects objects = MainWindowObjects::Defaults());
    ~MainWindowHost() override;

    // The start-up's main-window step: makes the window and this host and runs the load.
    static void LaunchMainForm();
    // After the event loop has ended: frees the host, then the window.
    static void ReleaseMainForm();
    static MainWindowHost* Instance();
    // The main window after a real load, for the screenshot tool: the simulated card when no
    // card is configured; window and host stay until the process ends.
    static AFMain* LoadForScreenshot();

    AFMain& Window() { return m_window; }

    // ---- The three paths (AFMain.Form_Load, Form_QueryUnload, Form_Unload, KillKestrova).
    void Load();
    // unloadMode: 0 control menu (the window's close button), 1 code, 2 session end, 5 owner.
    void QueryUnload(bool& cancel, qint32 unloadMode);
    void Unload();
    // The fatal close: the shutdown without "Application End", then the end of the program.
    void KillKestrova(bool fShowMessageBox);

    // The close question for the unsaved curves in tree order; empty when none is unsaved.
    QString UnsavedCurvesQuestion() const;

    // ---- Seams for tests.
    // True when the rectangle lies wholly on the desktop.
    std::function<bool(const QRect&)> IsOnDesktop;
    // How KillKestrova ends the program.
    std::function<void(int exitCode)> EndProgram;
    // What ends the process once a close of the main window has shut the program down (the
    // program sets it; tests leave it empty). The close may come while a box, a dialog, a wait
    // or the start-up is still under way beneath it, whose code would go on with what the
    // shutdown released, and whose event loops would keep the process alive without a window.
    static std::function<void()> EndAfterClose;
    // The measurement's open files (a TRES set, a map) closed as the program closes them when
    // it releases the window: for an end of the process that cannot release the window first.
    static void CloseMeasurementFiles();
    // The process is being ended under the program while its window still runs: a library has
    // called exit() (Qt's platform plugin does when the connection to the X server breaks, the
    // display gone). The window shuts down as its close would shut it down (the settings written
    // once, the card stopped and let go, the log ended) and its measurement's files are closed;
    // the caller then ends the process at once, before exit() destroys what the window used. False,
    // doing nothing, when there is no window or its shutdown has begun already. `why` is logged.
    static bool ShutDownAsTheProcessEnds(const QString& why);
    // The program's own end while its window runs (the display gone): a run under way ends
    // first by the end it offers (CommandDispatcher::EndTheRun: its Stop, or its Abort without
    // the question), so its files are what that end at that moment leaves (the same names,
    // nothing measured leaving an earlier file as it was). The end is taken, and once
    // the run has wound down to the loop that started it, the window shuts down
    // (ShutDownAsTheProcessEnds) and `then` ends the process. Without a run, all of it happens
    // at once. False, doing nothing, as ShutDownAsTheProcessEnds; true when the end is made or
    // waits for the run (the caller returns to it).
    static bool EndAfterTheRun(const QString& why, const std::function<void()>& then);
    // The real time a stopped run is given to wind down before the program ends without it.
    static constexpr int kRunWindDownMs = 60000;
    // A call of the window's into its mode that may hold a run (an item's click, a command),
    // for as long as it lasts: a run stopped under it is over only once the call has returned,
    // its end (the files it keeps or discards) done.
    class ModeCall {
    public:
        ModeCall();
        ~ModeCall();
        ModeCall(const ModeCall&) = delete;
        ModeCall& operator=(const ModeCall&) = delete;
    };
    static bool ModeCallUnderWay();

    // ---- Shared objects (null when not made, absent or released).
    ICOMPortManager* COMPortManager() const { return m_comPorts.get(); }
    CDAQCard* DAQCard() const { return m_card.get(); }
    // What takes the time range: the hub TDC card when it is the card, else the hub's TAC
    // (chosen at the load, null before it and after the shutdown). Its NsPerChannel is the
    // width of a channel of the present range.
    ITimeRangeTarget* TimeRange() const override { return m_timeRange.get(); }
    IDevices* Devices() const override { return m_devices.get(); }
    IKVHub* KVHub() const override { return m_hub.get(); }
    ITavorin* Tavorin() const override { return m_tavorin.get(); }
    IMCBox* MCBox() const override { return m_mcBox.get(); }
    IQV* QV() const override { return m_qv.get(); }
    ICelvista* Celvista() const override { return m_celvista.get(); }
    ITempControl* TempControl() const override { return m_tempControl.get(); }
    ILightSource* LightSource() const override { return m_lightSource.get(); }
    Oculith* MicroscopeLibrary() const override;
    QString RateCounterCard() const override { return sRatemeterCard; }
    CTreeItemStorageIUnknown* TreeItemStoreOrNull() const { return m_keeper.get(); }
    MeasurementTree& Tree() { return *m_tree; }
    IGraph& GraphControl() { return *m_graph; }

    // ---- Main-window state shared with the runs and the card.
    QTimer* tmrBGRate = nullptr;        // background rate meters
    QTimer* tmrSampleThermo = nullptr;  // sample thermometer, 3000 ms
    // The serial controls: the hub's port (COM) and the temperature controllers' (TempCOM, the
    // window's own). Both open by COM number through the serial-port map.
    Serial::CommControl* COM = nullptr;
    Serial::CommControl* TempCOM = nullptr;
    // The window as the hub link needs it (thermometer timer, Start command).
    IKVHubHost& HubHost() { return *m_hubHost; }
    bool fKilling = false;              // fatal close: no "Application End"
    bool fQuitRefused = false;          // the user declined to quit
    bool finalClose = false;            // the shutdown has begun
    bool f6602Present = false;
    QString sRatemeterCard;             // "6602", "TDC" or empty
    QString sPhotoFileName;             // the microscope photo of the current item
    bool Loaded() const { return m_loaded; }
    bool Unloaded() const { return m_unloaded; }
    // The shutdown runs (begun, not yet ended).
    bool Unloading() const { return m_unloading; }
    // The mark the window holds from its load to the end of its shutdown (MAppGUIDs).
    static inline const QString kAppWindowProperty = QStringLiteral("{938CE4C1-7E0C-11D6-A667-00047550F6E8}");

    // ---- ICardHost
    qint32 CurrentItemHandle() const override;
    CTreeItemStorageIUnknown& TreeItemStore() override;
    qint32 CurrentPlotIndex() const override;
    bool AllTracesView() const override;
    bool ReverseX() const override;
    bool RatemetersOn() const override;   // the window's fRatemetersOn
    qint32 RatemeterPeriod() const override;   // the window's RatemeterPeriod, the one copy
    void SetRateRefreshDue(bool due) override;
    bool AcquireBlind() const override;   // the window's fAcquireBlind
    bool SAFEMode() const override;
    bool SAFEPeakMatch() const override;
    void SetSAFEBalancerOpen(bool open) override;
    CardModeFacts ModeFacts() const override;   // from the window's present mode
    IGraph& Graph() override { return *m_graph; }
    double GetMax(double maximum) override;
    void FixYLog() override;
    void SetInfoPanelText(const QString& key, const QString& text) override;
    void SetStatusPanelText(const QString& key, const QString& text) override;
    bool StatusPanelVisible(const QString& key) const override;
    void UpdateTCalValue() override;
    void SetBGRateTimer(qint32 intervalMs, bool enabled) override;
    bool SpectrometerOpticsPresent() const override;
    void OpenCCDshutter() override;
    void CloseCCDshutter() override;
    ITDCCardHost* TDCCardHost() override;

    // ---- ICardEvents: forwarded to the window's handlers (AFMain.DAQCard_*)
    void AcquireStarted() override;
    void AcquireComplete(bool& CancelErase) override;
    void PresetReached(qint32& Reason) override;
    void BeforeTick(bool& Cancel) override;
    void Tick() override;

    // ---- IFrameHost
    qint32 CardADCSize() const override;
    qint32 CardType() const override;
    qint32 CardDataSize() const override;
    bool HubPresent() const override;
    bool BiasedAmpPresent() const override;
    bool BiasedAmpOn() const override;
    void RefreshStatusBar() override;
    qint32 TreeItemType(qint32 handle) const override;
    qint32 NextSibling(qint32 handle) const override;
    qint32 PreviousSibling(qint32 handle) const override;
    qint32 CurrentItem() const override { return CurrentItemHandle(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Load steps (AFMain_Load.cpp).
    void LoadTimeCalibration();
public:
    // The TCAL panel from the present time calibration (as the load sets it).
    void RefreshTCalPanel();
    // The command dispatcher of the window's tools and keys.
    CommandDispatcher& Commands() { return *m_commands; }
    // The advanced settings dialog over the window and this host, modal, at a page (3 DAQ-2,
    // 4 Ratemeters, 6 Temperature Control; -1 the root page) (MainWindowSettings.cpp).
    void ShowSettings(qint32 openAt);
private:
    void ConnectCommands();
    // The rate meters' timer, period and procedures (MainWindowRateMeters.cpp).
    void ConnectRateMeters();
    bool PreviewKey(QObject* watched, QEvent* event);
    void LoadSpectrometerOptics();
    void LoadRamanLink();
    // Hands the device registry the owners that exist now (null for those not made or released).
    void WireDeviceOwners();
    void BuildMeasurementTree();
    void SetUpGraph();
    void LoadRateMeters();
    void LoadToolbar();
    void PlaceWindow();
    void LoadTempControl();
    void ShowTool(const QString& key, bool visible);
    void EnableTool(const QString& key, bool enabled);
    // Shutdown (AFMain_Shutdown.cpp).
    // The fatal close without the end of the program (what MGlobals::FatalError calls).
    void FatalClose(bool fShowMessageBox);
    void ShutdownSequence();
    void SaveGeometry();
    void UnloadOtherForms();
    // Runs one step of the shutdown; an error is logged and the shutdown goes on.
    void ShutdownStep(const std::function<void()>& step);
    void ReleaseAll();  // what is left, quietly (the host going without an unload)

    AFMain& m_window;
    MainWindowObjects m_objects;
    std::unique_ptr<MeasurementTree> m_tree;
    std::unique_ptr<MTVOverlay::ITreeItemStates> m_treeStates;
    IGraph* m_graph = nullptr;

    std::unique_ptr<ICOMPortManager> m_comPorts;
    std::unique_ptr<IKVHubHost> m_hubHost;
    std::unique_ptr<WindowTDCSurroundings> m_tdcSurroundings;
    std::unique_ptr<CDAQCard> m_card;
    std::unique_ptr<IDevices> m_devices;
    std::unique_ptr<IKVHub> m_hub;
    std::unique_ptr<ITimeRangeTarget> m_timeRange;
    std::unique_ptr<ILightSource> m_lightSource;
    std::unique_ptr<ITavorin> m_tavorin;
    std::unique_ptr<IMCBox> m_mcBox;
    std::unique_ptr<IQV> m_qv;
    std::unique_ptr<ICelvista> m_celvista;
    mutable std::unique_ptr<Oculith> m_oculith;
    std::unique_ptr<ITempControl> m_tempControl;
    std::unique_ptr<CTreeItemStorageIUnknown> m_keeper;
    std::unique_ptr<CommandDispatcher> m_commands;
    // Stands in for the keeper before the load makes it and after the shutdown frees it.
    std::unique_ptr<CTreeItemStorageIUnknown> m_noKeeper;

    bool m_loaded = false;
    bool m_unloading = false;
    bool m_unloaded = false;
    // The wait of the program's end for a stopped run (EndAfterTheRun).
    QTimer* m_endAfterTheRun = nullptr;
};
