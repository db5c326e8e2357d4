#pragma once
// The program's main window. One class; its procedures live with the subsystem they belong to
// (AFMain_<topic>.cpp). This header holds the window's frame: the bar (menu bar, toolbars,
// context menus), the layout (trees on the left, graph on the right, the three status bars),
// the caption and the icon look-ups; later subsystems add their members here.
#include "IconList.h"
#include "VbArray.h"
#include <QVariant>
#include <QCursor>
#include <QHash>
#include <QIcon>
#include <QMainWindow>
#include <QString>
#include <functional>
#include <initializer_list>
#include <vector>

class Band;
class CHSplit;
class QFrame;
class QSplitter;
class QTimer;
class QTreeWidget;
class StatusPanel;
class StatusPanelBar;
class Tool;
class ToolBarBinding;
class ToolBarModel;

template <typename T> class VbArray;

class AFMain : public QMainWindow {
    Q_OBJECT
public:
    explicit AFMain(QWidget* parent = nullptr);
    ~AFMain() override;

    // ---- The bar (abarMain): its tools and bands, and the widgets that show them.
    ToolBarModel* abarMain = nullptr;
    ToolBarBinding* abarBinding = nullptr;
    // The menu-bar lock is on (DisableMenuBar).
    bool fMenuBarDisabled = false;
    // The last menu entry the pointer rested on was Rename (read by the Rename command).
    bool fRenameFromMenu = false;

    // Tool states for a running acquisition, and after it, in the mode given (by default the
    // present measurement mode). Meant to be called in pairs: Start keeps the enabled state of
    // a few tools in their tags and Stop gives it back. A mode without a tool-state set is
    // logged and leaves every tool as it was.
    void UpdateToolsStart();
    void UpdateToolsStart(qint16 mode);
    void UpdateToolsStop();
    void UpdateToolsStop(qint16 mode);
    // Locks the menu bar's titles around host-driven runs, keeping their states in the tags;
    // a second lock does nothing and the unlock restores the states of the first.
    void DisableMenuBar();
    void EnableMenuBar();
    // Checks one of the seven graph-mouse tools (Cursor, ZoomX, ZoomY, ZoomXY, PanX, PanY,
    // PanXY) and unchecks the others.
    void SelectGraphTool(const QString& key);
    // Runs the command of a key as a click on its tool would.
    void DispatchTool(const QString& key);

    // Bar events.
    void abarMain_ToolClick(Tool* tool);
    void abarMain_MouseEnter(Tool* tool);   // pointer over a tool: its help text in panel 1
    void abarMain_MouseExit();              // pointer gone: "Ready" or "Acquiring data..."
    void abarMain_MenuItemEnter(Tool* tool);
    void abarMain_MenuItemExit();
    void abarMain_BandOpen(Band* band, bool& cancel);
    void abarMain_ResizeClient();

    // ---- Layout.
    QWidget* picForm = nullptr;         // everything below the bar and above sbarMain
    QSplitter* picFormSplit = nullptr;  // left pane | graph column
    QWidget* picLeft = nullptr;         // the left pane (the host of the tree splitter)
    QTreeWidget* tvMain = nullptr;      // measurement tree
    QTreeWidget* tvHardware = nullptr;  // hardware tree
    CHSplit* HSplit = nullptr;          // the splitter between the trees
    QWidget* picGraphColumn = nullptr;  // sbarInfo, picGraph and sbarRate
    QFrame* picGraph = nullptr;         // the frame around the graph
    QWidget* cwgMain = nullptr;         // the graph
    StatusPanelBar* sbarInfo = nullptr;
    StatusPanelBar* sbarRate = nullptr;
    StatusPanelBar* sbarMain = nullptr;

    // Mouse pointers over the graph: open and closed hand (pan), magnifier (zoom), drag.
    QCursor imgHandOpen, imgHandGrab, imgZoom, imgDrag;

    // Fast-MCS display tick (250 ms, off until a fast-MCS run starts it): marks the display
    // as due; the run redraws and clears the mark. oTimer_ThatTime is the same for the run's
    // own timer object.
    QTimer* tFastMCStimer = nullptr;
    void oTimer_ThatTime() { fDisplayDue = true; }

    // Design-time icons and the run-time list every tree and panel picture comes from.
    IconList ilsIcons1;
    IconList ilsIcons;
    // The keys of the design-time icon list, in order.
    static QStringList DesignIconKeys();
    // Fills the run-time list from the design-time one (the constructor does it once).
    void CopyIconsToRunTimeList();

    // Re-lays the window out (after a rate panel is shown or hidden, a band appears, ...).
    void Resize();
    // Empty text: "<Title> v<Major>.<Minor> - <Company>"; otherwise " - [text]" is added.
    void SetCaption(const QString& text);
    // Position (from 1) of the key in the run-time icon list; 0 and a log line when absent.
    qint32 IconIndex(const QString& key);
    // The key's picture; an empty icon and a log line when absent.
    QIcon IconPicture(const QString& key);
    // The run-time icon list itself (what the trees take as their image list).
    IconList* ImageListHandle();
    // The measurement-mode panels of the main status bar.
    void UpdateStatusBar(const QString& sModeStr);
    void sbarMain_PanelClick(StatusPanel* panel);
    // The window became active: the hardware tree loses its selection.
    void Activate();
    // Puts the graph in place of the present one (the placeholder at first).
    void SetGraphWidget(QWidget* graph);

    // State of other subsystems that the frame reads.
    bool fAniDecayRunning = false;  // an anisotropy decay run is going
    bool fAniGFRunning = false;     // an anisotropy G-factor run is going
    bool fNodeHit = false;          // a hardware-tree node click came from the program
    bool fDisplayDue = false;       // the fast-MCS display timer ticked
    qint16 iMCSMode = 1;            // MCS mode: 0 handshake, 1 master, 2 slave

    // Calls from the frame into subsystems built later. Unset hooks fall back to "nothing
    // there": card idle, graph in cursor mode, no settings dialog, no hardware node.
    struct ShellHooks {
        std::function<bool()> CardIsRunning;              // CDAQCard.IsRunning
        std::function<int()> GraphTrackMode;              // 2 cursor, 3-5 pan XY/X/Y, 6-8 zoom XY/X/Y
        std::function<void(int mode)> SetGraphTrackMode;  // also restores the default pointer
        std::function<int()> CurrentPlotIndex;            // plot index of the current tree item
        std::function<void(int page)> ShowSettingsAt;     // settings dialog, modal, at a page
        std::function<bool(const QString& key)> ClickHardwareNode;  // False: no such node
        // The command dispatcher (it lives above the frame): every tool click goes to it.
        std::function<void(Tool* tool)> ToolClick;
    };
    ShellHooks Hooks;

    // ---- Measurement tree
    // The tree model, the keeper of its items and the graph the items are drawn on; the load
    // sets them. tvMainView binds the model to tvMain (BindMeasurementTree, after the load).
    class MeasurementTree* TreeModel = nullptr;
    class CTreeItemStorageIUnknown* TreeItemStore = nullptr;
    class IGraph* cwgGraph = nullptr;
    class MeasurementTreeView* tvMainView = nullptr;
    void BindMeasurementTree();

    qint32 hCurrentItem = 0;       // the item acquisitions fill and the graph shows
    qint32 hMenuItem = 0;          // the item whose context menu was opened last
    qint16 iCurrentIndex = 0;      // plot index of the current item
    bool fSAFEMode = false;        // General TCSPC in prompt/decay pairs
    bool fAllTraces = true;        // all-traces view: background plots shown, Y autoscaled
    bool fPeakMatch = false;       // the bPeakMatch toggle
    bool fSmartPrompts = false, fSmartDecays = false;
    bool fTempScanDone = false, fTempScanPromptAdded = false;
    bool fAniComputed = false;
    bool fMCA3MCSSimulated = false;
    bool fSkipTreePopup = false;   // the next empty-area pop-up request is ignored
    qint32 fastMCSmode = 0;        // 0 none, 1 P7886, 2 P7887, 3 P7888
    qint16 iPromptCount = 0, iDecayCount = 0;
    bool fItemClicked = false;     // an item click since the last selection change / empty click
    qint32 lLastZoomMax = 0;       // ZoomMax of the last item whose zoom was applied

    // Items (AFMain_TreeItems.cpp).
    void TCSPCAddNew(bool& fPrompt);
    qint16 GetNextPlotIndex();
    void AddSAFEPair();
    void SetPlotIcon(const QString& sKey, const QString& sIcon);
    void DeleteTreeItem();
    void ErasePlot(bool& fAsk);
    // Tree events (AFMain_TreeEvents.cpp).
    void tvMain_ItemClick(qint32 hItem, bool bRightButton);
    void tvMain_SelectionChange();
    void tvMain_EmptyAreaClick(bool bRightButton);
    void tvMain_Expand(qint32& hItem, int action);   // 1 collapse, 2 expand
    QString tvMain_ToolTip(qint32 hItem);
    void tvMain_DragStart(bool& Cancel);
    void tvMain_DragEnd(qint32 hSource, qint32 hTarget, bool& fMoved);
    void TreeItemRightClick(qint32 hItem);

    // What the tree procedures call in other subsystems. Unset hooks do the minimum: the item
    // views of the modes log and show nothing, the others are skipped.
    struct TreeHooks {
        // Item views by name ("HandleSSClick", ...): (hItem, bRightButton).
        QHash<QString, std::function<void(qint32, bool)>> ItemViews;
        std::function<void()> UpdateHardwareTree;
        // Shows a bar band as a pop-up menu at the mouse position.
        std::function<void(const QString& band)> PopupBand;
        // Destroys a stream of the open TRES file's Slices storage.
        std::function<void(const QString& stream)> DestroySliceStream;
        // Fast MCS card memory erase (card 1..3, card id) -> 0 on success; leaving the card.
        std::function<qint32(qint32 card, qint32 cardId)> EraseFastMCSCard;
        std::function<void(qint32 card)> LeaveFastMCSCard;
        std::function<bool()> MCA3EraseCard;
    };
    TreeHooks TreeProcs;

    // ---- Graph plots, scaling and information bar
    // (views/AFMain_Graph.cpp, views/AFMain_InfoBar.cpp). They draw on cwgGraph and read the
    // current item through TreeItemStore; the load sets DAQCard (without it the channel count
    // comes from the frame host) and calls ListenToGraph once cwgGraph is in place.
    class CDAQCard* DAQCard = nullptr;
    qint32 lFMCS_Range = 0;        // Fast MCS mapping range, channels (0: not set)
    // Other subsystems' answers. Unset: the X range stays where it is, no 3-D view, no time
    // per channel (the zoom panel then shows channels only).
    struct GraphHooks {
        std::function<double()> MaxOfAllMonos;             // CDevices.MaxOfAllMonos, nm
        std::function<qint32()> TRESDecayUBound;           // upper index of the TRES "DECAY1" curve
        std::function<bool()> TRES3DVisible;               // FTRES3D is shown
        std::function<void(qint32 xMin, qint32 xMax, qint32 elements)> TRES3DZoomTo;
        std::function<double(qint32 dwellIndex)> GetFastMCSCal;  // ns per channel
        std::function<double()> UpdateTCalValue;           // hub TDC: ns per channel (rewrites TCAL)
    };
    GraphHooks GraphProcs;

    void AddAllPlots();
    void AddActivePlot();
    void ZoomFull(qint32 TRESElementCount);
    void ZoomToXRange(qint32 xMin, qint32 xMax);
    void FitYToPairedItem();
    void FixYLog();
    // The Y-axis upper bound for the maximum (-1: the current item's); always above both the
    // maximum and the Y minimum. A whole number.
    double GetMax(double maximum);
    void SetPlotsLineStyle(qint32 style);
    void ClearAllPlots();
    void HideBiasMarkers();
    void ClearActivePlot();
    void UpdateInfoBar();
    void CentreActiveCursor();
    // Graph events; ListenToGraph routes cwgGraph's events to them.
    void ListenToGraph();
    void cwgMain_CursorChange(int cursorIndex, double x, double y);
    void cwgMain_KeyDown(int keyCode);
    void cwgMain_MouseDown(int button, int shift, double x, double y);
    void cwgMain_MouseUp(int button, int shift, double x, double y);
    // "Cursor: x;y  " for the current mode; roundX: X to the nearest whole number (halves to
    // even), else X rounded down.
    QString CursorPanelText(double x, double y, bool roundX) const;
    std::shared_ptr<class IGraphListener> m_graphEvents;

    // ---- Card-driven acquisition
    // (runs/AFMain_Acquire.cpp, runs/AFMain_Complete.cpp). StartDAQCard starts the card into
    // the current item; the card's events arrive in the DAQCard_* handlers (the window's host
    // forwards them). The instrument objects are reached through AcquireProcs; unset hooks
    // answer "not there" (no optics, no hub, no laser, no estimate).
    bool StartDAQCard();
    bool StopDAQCard();
    void DAQCard_AcquireStarted();
    void DAQCard_BeforeTick(bool& Cancel);
    void DAQCard_Tick();
    void DAQCard_AcquireComplete(bool& CancelErase);
    void DAQCard_PresetReached(qint32& Reason);
    qint16 iAcqIconFrame = 1;           // acquiring icon FRAME1..FRAME4
    bool fSAFEBalancerOpen = false;     // the SAFE balancer runs its own acquisition
    QString sAcquireStatusText;         // status text prepared by modes 6, 8 and 9
    // Stop flags of the card-driven scans, tested at every card tick.
    bool fAniAbort = false, fStopTRES = false, fAbortTurretScan = false, fStopSequentialTCSPC = false;
    bool fTriggerLineState = false, fStopMRVScan = false, fStopMicroscopeScan = false;
    bool fStopFastMCSMapping = false;
    struct AcquireHooks {
        std::function<float(qint16 device)> DevicePos;              // CDevices.Pos, devices 1..7
        std::function<bool()> ShutterPresent;                       // CQV exists
        std::function<void(qint32 state)> SetShutter;               // CQV.Shutter: 2 open, 3 closed
        std::function<bool()> HubValid;                             // CKVHub.HubValid
        std::function<void()> HubClearDisplay;                      // CKVHub.ClearDisplay
        std::function<bool()> BiasedAmpPresent, BiasedAmpOn;        // the time expander
        std::function<double()> TACRange;                           // CKVHub.GetTACRange, ns
        std::function<bool()> TavorinConnected;
        std::function<qint32()> TavorinClockDiv;
        std::function<double()> TavorinRepetitionRate;              // Hz
        std::function<void(qint32 hItem, const VbArray<float>& data)> LoadTDCHistogram;  // MTDC.Data
        std::function<double(qint16 segment)> SAFESegmentRealTime;  // MPCA3.DMRRealTime: 2 prompt, 3 decay
        std::function<double()> TurretPosTime;                      // rTurretPosTime(iTurretScanPos)
        // Quick estimates in channels: MFit22.EstimateLifetime and AFMain.FwHm.
        std::function<double(const VbArray<float>& data)> EstimateLifetime;
        std::function<double(const VbArray<float>& data)> FwHm;
        std::function<void(bool enabled)> HardwareTreeEnabled;      // default: tvHardware
        // Rate meters: a refresh is due (the card's rate timer), clearing it, the refresh.
        std::function<bool()> RateRefreshDue;
        std::function<void()> ClearRateRefreshDue;
        std::function<void()> UpdateRatemeters;
        // Sequential TCSPC: the wizard's mode (0 external synchronisation) and the trigger input.
        std::function<qint32()> SeqTCSPCWizardMode;
        std::function<bool()> ReadTriggerLine;
        // What the Start and Stop tools reach (the window's procedures above, connected by the
        // host) and the current item's text for the start's log line.
        std::function<bool()> StartDAQCard;
        std::function<bool()> StopDAQCard;
        std::function<QString()> CurrentItemText;
    };
    AcquireHooks AcquireProcs;

    // ---- Measurement selection and TCSPC set-up
    // (runs/AFMain_Modes.cpp, runs/AFMain_Reset.cpp, runs/AFMain_Tcspc.cpp)
    // Writes the card's presets to Settings\TCSPC in the TCSPC-type modes (1, 13, 14); True.
    bool SaveTCSPCPresets();
    // The New command: offers the chooser and builds the chosen mode. A cancelled choice (or
    // a mode this build cannot set up) leaves the present measurement as it was.
    void NewMeasurement();
    // The hub TDC card: acquisition mode 2 (ordinary acquisitions).
    void SetTDCNewMeasurementMode();
    // Returns the window to a blank state before a mode is built.
    void MeasurementInit();
    // Builds the General TCSPC measurement (mode 1).
    void InitTCSPC();
    // Time per channel in ns for the card's ADC size; also writes the TCAL panel.
    float UpdateTCalValue();
    // The time-expander window markers BIASLO and BIASHI on the X axis.
    void ShowBiasAmpLimits();
    // The TCAL panel text for a table time per channel (ns, 4096 channels) and an ADC size.
    static QString TCalPanelText(double nsPer4096, qint32 adcSize);
    // BIASLO and BIASHI channels for a channel count and the stored percentages.
    static void BiasAmpLimits(qint32 channels, double loPercent, double hiPercent, bool reversed,
                              qint32& biasLo, qint32& biasHi);
    // The hub display's status line after a reset.
    static QString HubStatusLine(const QString& tacRangeStr, qint32 nsDelay, bool bvPowerOn);

    QString sCurrentPhotoFile;     // photo of the current microscope measurement ("" none)
    qint16 iMCSW = 10;             // MCS W value (Settings\MCS W)
    // What these procedures need of other subsystems. Unset hooks stand for "not there": no
    // chooser (Cancel), no hub, no optics, no laser, no open data-set files, nothing to do.
    struct SelectionHooks {
        // The new-measurement chooser, modal: the chosen caption, empty for Cancel.
        std::function<QString()> ChooseMeasurement;
        // Hub (CKVHub).
        std::function<bool()> HubPresent, HubValid, TACPresent, BVPowerOn;
        std::function<double()> GetTACRange;             // ns
        std::function<QString()> GetTACRangeStr;
        std::function<qint32()> NsDelay;
        std::function<void(const QString& line)> DisplayStatusMessage;  // sStatusMsg + display
        std::function<void(qint32 mode)> SetTDCAcquisitionMode;          // hub TDC acquisition object
        // Spectrometer optics (CQV) and light source; QVExists False skips the lamp step.
        std::function<bool()> QVExists, XePower, fBrisquelUSB;
        std::function<void(bool)> SetXePower, SetPhosLampIn;
        std::function<QString()> LightSource;             // CLightSource.Source
        // Pulsed diode laser.
        std::function<bool()> TavorinConnected;
        std::function<void()> SetRateForTimerange;        // FTACRange.SetRateForTimerange(True)
        // MCA-3 card discriminators and range.
        std::function<void(qint32)> SetMCA3ADCSize, SetMCA3LLD, SetMCA3ULD;
        // Data-set files: Close returns True when one was open.
        std::function<bool()> TRES_CloseFile, MicroScan_CloseFile;
        std::function<void()> TRES_OpenFile, MicroScan_OpenFile;
        std::function<void()> KillAllPhotoFiles, TurnOffBrevita, UnloadTRES3D, ReleaseOstrineSetup;
        std::function<void(const QString& channels)> SetRatemeterChannels;
        std::function<void()> FormResize;
        // Hardware tree: rebuild for a mode, refresh, remove a group, add a node (False when
        // it could not be added: existing key or missing parent).
        std::function<void(qint32 mode)> InitHardwareTree;
        std::function<void()> UpdateHardwareTree;
        std::function<void(const QString& key)> RemoveNodeGroup;
        std::function<bool(const QString& parent, const QString& key, const QString& text, const QString& image)>
            AddHardwareNode;
        std::function<void()> InitBiasAmp;
        std::function<bool()> ReverseX;                   // fReverseX: the X display is reversed
        // Set-ups of the other modes, by mode number (absent: not in this build).
        QHash<qint16, std::function<void()>> ModeInits;
    };
    SelectionHooks SelectionProcs;

    // ---- Curve operations
    // (views/AFMain_Curves.cpp) The width of a decay, the reversal of every curve, the peak
    // normalisation of steady-state spectra and the processed steady-state display. Unset
    // hooks: no TRES file, no optics, no rate meters, no corrections window.
    // FWHM in channels of the current item's curve (an empty variant) or of a Single curve
    // (VbArray<float> in the variant); 0 when there is none. Never raises.
    float FwHm(const QVariant& avData = QVariant());
    float FwHm(const VbArray<float>& arData);
    void ReverseData();
    void InOrderReverseData(qint32 hItem);
    void PeakNormHandler();
    void PeakNormSS();
    void PeakNormGSS();
    void DisplayChan();
    bool fYLogBeforeNorm = false;   // the Y axis's log state before a normalised/processed view
    // Correction choices of the corrections window (set when it closes with OK).
    QString sCorrectedEquation, sSchanCorrectionFile, sRchanCorrectionFile;
    QString sSBlankCorrectionFile, sRBlankCorrectionFile;
    float rSdarkoffset = 0.0f, rRdarkoffset = 0.0f;
    // What the corrections window is given and what it gives back. Every vector is indexed by
    // tree position 1..NbPlots (element 0 unused; position 1, the root, stays empty); the
    // spectra hold their points from element 0 on.
    struct DisplayChannelData {
        qint16 NbPlots = 0;                          // tree keys, root included
        std::vector<bool> PlotValid;
        std::vector<std::vector<double>> SdataIn;    // S counts
        std::vector<std::vector<double>> RdataIn;    // R values
        std::vector<double> WLminIn, WLmaxIn, wlinc; // scan start, stop, increment, nm
        std::vector<double> rDWELLs;                 // dwell
        bool fCancel = true;                         // out: closed without OK
        QString sChannel;                            // out: the chosen display, "" none
        std::vector<std::vector<double>> DataOut;    // out: the processed spectra
    };
    struct CurveHooks {
        // The open TRES file's curve of a plot index (prompt flag: a prompt item), and back.
        std::function<VbArray<float>(qint16 plotIndex, bool prompt)> TRES_ReadData;
        std::function<void(qint16 plotIndex, bool prompt, const VbArray<float>& data)> TRES_WriteData;
        std::function<bool()> QVExists;             // the spectrometer optics object exists
        std::function<bool()> RatemetersOn;         // fRatemetersOn
        std::function<void()> StopBGRate;
        std::function<void(const QString& channels)> StartBGRate;
        // The corrections window, modal: False when it cannot be shown in this build.
        std::function<bool(DisplayChannelData& data)> ShowDisplayChannel;
    };
    CurveHooks CurveProcs;

    // ---- Command dispatcher
    // Stop flags of the host-driven runs that the Stop command sets (the runs poll them), and
    // the anisotropy run's Finish request.
    bool fStopSteadyState = false, fStopGSS = false, fStopMCS = false, fStopTempScan = false;
    bool fStopFRAP = false, fAniFinish = false;
    // The key handler (key preview): True when the key was used up. Set by the host.
    std::function<bool(int key, Qt::KeyboardModifiers modifiers)> KeyCommand;

    // ---- Instrument objects
    // The hub, devices, laser, optics, Raman link and temperature controller (null: none).
    class IInstrumentObjects* Instruments = nullptr;

    // ---- Save commands
    // (runs/AFMain_Save.cpp) The Save command by measurement mode, and the choice of the
    // prompt and decay that go into a TCSPC data set (directly or through FTCSPCSaveWizard).
    void SaveFile();
    void SavePair();
    // Writes a TCSPC data set of the decay and prompt (0: none) through SaveProcs.
    void WriteTCSPCDataSet(qint32& hDecay, qint32& hPrompt);
    // Writers that live in other subsystems. SaveTCSPCEVQFile unset: MFile::SaveTCSPCEVQFile.
    // The others unset: an information box that this build cannot save that kind of
    // measurement.
    struct SaveHooks {
        std::function<void(qint32& hDecay, qint32& hPrompt)> SaveTCSPCEVQFile;
        std::function<void()> SaveAnisotropyFile;       // anisotropy data set
        std::function<QString()> TRESFilePath;          // the open TRES file, "" none
        std::function<void()> SaveMRVScanText;          // detector-module scan text file
        std::function<bool()> MicroScanFileOpen;        // a microscope-scan file is open
        // Compression dialog and compressed copy of the microscope-scan file: the new path,
        // "" when cancelled or not made.
        std::function<QString()> CompressMicroScanFile;
    };
    SaveHooks SaveProcs;

    // ---- Hardware tree
    // (views/AFMain_HardwareTree*.cpp) The nodes of tvHardware by key. HardwareTree() makes the
    // model on first use (so it exists without a host); BindHardwareTree shows it in
    // tvHardware (a press on a node sets fNodeHit, a click goes to HardwareNodeClick).
    class HardwareTreeModel* HardwareTreeNodes = nullptr;
    class HardwareTreeView* tvHardwareView = nullptr;
    class HardwareTreeModel& HardwareTree();
    void BindHardwareTree();
    std::function<void(const QString& key)> HardwareNodeClick;   // the node-click procedure
    // Rebuilds the tree for a measurement mode; an unknown mode is fatal.
    void InitHardwareTree(qint32 uMode);
    // Removes a group and everything below it; a missing group only logs a warning.
    void RemoveNodeGroup(const QString& sGroupKey);
    bool HardwareTreeEnabled() const;
    void SetHardwareTreeEnabled(bool enabled);
    void UpdateListBar();   // retired entry point: fatal
    void AddOpticsNodes();
    void AddQVSCDNode();
    void MicroscopeNodes();
    void AddTCSPCNodes();
    void AddMCSNodes();
    void AddFastMCSNodes();
    void AddMCA3MCSNodes();
    void AddBrevitaNodes();
    void AddChromivoNodes();
    void AddTavorinNodes();
    void TurnOffBrevita();
    // Rewrites the captions from the devices, hub, card and current item; nothing while the
    // window is not visible.
    void UpdateHardwareTree();
    // The time expander node BIASAMP and its two states.
    void InitBiasAmp();
    void BiasAmpON();
    void BiasAmpOFF();
    // The laser status timer (1000 ms, started by StartTavorinTimer) and its tick.
    QTimer* tmrTavorin = nullptr;
    void StartTavorinTimer();
    void tmrTavorin_Timer();
    bool fAddQVSCDNode = false;    // the optics made a detector channel object
    // What the tree needs of modules without an interface yet. Unset: nothing there.
    struct HardwareTreeHooks {
        std::function<void(qint32 channel)> SetTrumpLLD, SetTrumpULD;   // MTrump.LLD / ULD
        std::function<bool(qint32 card)> FastMCSSweepPresetEnabled;      // MP7887/MP7888 (card 2, 3)
        std::function<void()> ShowBiasAmpLimits;   // AFMain.ShowBiasAmpLimits (the runs' markers)
    };
    HardwareTreeHooks HardwareTreeProcs;

    // ---- Hardware tree clicks
    // (views/AFMain_HardwareClicks*.cpp, views/AFMain_RamanMenus.cpp,
    // views/AFMain_Temperatures.cpp) What a click on a hardware-tree node does, the Raman
    // optics pop-up menus, and the temperature panels with the cryostat's reply buffer.
    // Mouse-down on the tree: the key of the node under the mouse, "" when none (the selection
    // is then cleared). A click acts only on the node pressed last, or once after
    // fForceNodeClick (the TCAL panel passes TACRANGE).
    void tvHardware_MouseDown(const QString& hitKey);
    void tvHardware_NodeClick(const QString& key);
    QString HitNodeKey;            // node under the last mouse-down ("" none)
    bool fForceNodeClick = false;
    // The hidden "NotVisible" button: which lamp the phosphorimeter mirror selects.
    void Command1_Click();
    double xAnchor = 0.0, yAnchor = 0.0;   // microscope anchor point
    // Raman optics pop-up menus: rebuilt from the device at every opening; item i (from 1) is
    // the device's choice i - 1 and carries the device function as text.
    struct RamanMenuItem {
        QString Caption;
        QString Tag;
        bool Checked = false;
    };
    struct RamanMenu {
        QString Name, Caption;
        std::vector<RamanMenuItem> Items;   // items 1..n at 0..n-1
    };
    // Dialogs and libraries of other subsystems that the clicks open. An unset hook shows
    // that the window or device is not available in this build (the MCS group keys log).
    struct HardwareClickHooks {
        std::function<void()> ShowTACRange;                  // FTACRange, modal
        std::function<void()> UnloadSyncMode;                // FSyncMode
        std::function<void()> ShowMRV;                       // FMRV, modal
        // FBrevita with the control that gets the focus: 0 rate, 1 password, 2 delay. Unset,
        // the password case asks for the password with an input box instead.
        std::function<void(qint32 focusOn)> ShowBrevita;
        std::function<void()> ShowTavorin;                   // FTavorin, modal, no owner
        std::function<void(qint32 startPanel)> ShowMotorControl;   // FMotorControl at a panel
        // FTurretControl: the chosen position 1..4, or 0 when cancelled.
        std::function<qint32()> ShowTurretControl;
        std::function<void()> ShowStirrers;                  // FStirrers, modal
        std::function<void(bool videoOnly)> ShowOstrineVideo;   // FOstrine_video, modeless, in front
        std::function<void()> UnloadVideoForm;               // AFMain.UnloadVideoForm
        std::function<void()> ReleaseSp2;                    // the point-selection object
        // Microscope library: objective selection, stage control, stage calibration (True when
        // it completed), camera window, anchor selection (fills photo, x, y; True when chosen).
        std::function<void()> SelectObjective, StageControl, CameraWindow;
        std::function<bool()> StageCalibration;
        std::function<bool(QString& photoFile, double& x, double& y)> SelectAnchor;
        // The measurement reset (AFMain.MeasurementInit, built with the runs) and the
        // microscope modes; the photo position of an opened microscope-scan file (0 none).
        std::function<void()> MeasurementInit;
        std::function<void()> InitMicroscopeSingle, InitMicroscopeScanning;
        std::function<void(const QString& photo, qint32 x, qint32 y, qint32 z)> InitMicroscopePhotoNode;
        std::function<void(qint32& x, qint32& y, qint32& z)> PhotoPosition;
        // The MCS groups' node clicks by mode family.
        std::function<void(const QString& key)> MCSItemClick, FastMCSGroupItemClick, MCA3MCSGroupItemClick;
        // Shows a Raman menu at the mouse and returns the chosen item (1..n), 0 for none.
        // Unset: a QMenu built from the items.
        std::function<qint32(const RamanMenu& menu)> PopupMenu;
    };
    HardwareClickHooks HardwareClickProcs;
    RamanMenu popFilterList{QStringLiteral("popFilterList"), QStringLiteral("FilterList"), {}};
    RamanMenu popGratingList{QStringLiteral("popGratingList"), QStringLiteral("GratingList"), {}};
    RamanMenu popSlitList{QStringLiteral("popSlitList"), QStringLiteral("SlitList"), {}};
    RamanMenu popHoleList{QStringLiteral("popHoleList"), QStringLiteral("HoleList"), {}};
    RamanMenu popEdgeFilterList{QStringLiteral("popEdgeFilterList"), QStringLiteral("EdgeFilterList"), {}};
    RamanMenu popEmissionFilterList{QStringLiteral("popEmissionFilterList"), QStringLiteral("EmissionFilterList"), {}};
    RamanMenu popMicroscopeModeList{QStringLiteral("popMicroscopeModeList"), QStringLiteral("MicroscopeModeList"), {}};
    void PopulateFilterMenu(qint32 df);
    void PopulateGratingMenu(qint32 df);
    void PopulateSlitMenu(qint32 df);
    void PopulateHoleMenu(qint32 df);
    void PopulateEdgeFilterMenu(qint32 df);
    void PopulateEmissionFilterMenu(qint32 df);
    void PopulateMicroscopeModeMenu();
    void filtersubroot_Click(qint16 Index);
    void gratingsubroot_Click(qint16 Index);
    void slitsubroot_Click(qint16 Index);
    void holesubroot_Click(qint16 Index);
    void edgefiltersubroot_Click(qint16 Index);
    void emissionfiltersubroot_Click(qint16 Index);
    void microscopemodesubroot_Click(qint16 Index);
    // Shows the menu at the mouse (PopupMenu hook, else a QMenu) and runs the chosen item's
    // click handler; the chosen index, 0 when the menu closed without a choice.
    qint16 PopupRamanMenu(RamanMenu& menu);

    // Temperature panels TEMP (controller) and THERMO (sample thermometer).
    void TempControl_Temperature(float rTemp);
    void TempControl_TargetReached(float rTemp);
    void tmrSampleThermo_Timer();
    // The panel's icon turns green and, 150 ms later (a single-shot timer), red again.
    void BlinkTempPanel(const QString& panelKey);
    void EndTempBlink(const QString& panelKey);
    QTimer* tmrTempBlink = nullptr;     // TEMP
    QTimer* tmrThermoBlink = nullptr;   // THERMO
    bool fTargetReachedLogged = false;
    // Cryostat replies over TempCOM. The driver clears the buffer before each command
    // (TempCOM_ClearReply) and waits for fRetBufComplete; fRetBufOverflow ends the wait with a
    // failed exchange. Bytes are held from index 1 to iRetBufLen (abRetBuf holds them from 0).
    static constexpr qint32 RetBufUBound = 255;
    QByteArray abRetBuf;
    qint32 iRetBufLen = 0;
    bool fRetBufComplete = false;
    bool fRetBufOverflow = false;
    void TempCOM_ClearReply();
    // CommEvent 2 is a receive; the other events are ignored.
    void TempCOM_OnComm(qint32 commEvent, const QByteArray& input);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildBar();
    void BuildLayout();
    void BuildStatusBars();
    void BuildCursors();
    Tool* FindTool(const QString& key) const;
    void SetToolsEnabled(std::initializer_list<const char*> keys, bool enabled);
    bool CardIsRunning() const;
    bool m_shownOnce = false;
};
