#pragma once
// The program's main window. One class; its procedures live with the subsystem they belong to
// (AFMain_<topic>.cpp). This header holds the window's frame: the bar (menu bar, toolbars,
// context menus), the layout (trees on the left, graph on the right, the three status bars),
// the caption and the icon look-ups; later subsystems add their members here.
#include "AcquisitionState.h"
#include "AnisotropyState.h"
#include "CurveState.h"
#include "GraphState.h"
#include "HardwareTreeState.h"
#include "IconList.h"
#include "McsState.h"
#include "MeasurementTreeState.h"
#include "MicroscopeState.h"
#include "ModeState.h"
#include "RateMeterState.h"
#include "ScanState.h"
#include "ShellState.h"
#include "TemperatureState.h"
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
class CTreeItem;
class QFrame;
class QSplitter;
class QTimer;
class QTreeWidget;
class StatusPanel;
class StatusPanelBar;
class Tool;
class ToolBarBinding;
class ToolBarModel;
struct ModeRow;

template <typename T> class VbArray;
class KeyValueFile;

// Each topic's flags and state live in a struct of their own that the window inherits, so
// w.fStopMicroscopeScan reads as it always did and a topic changes only its own header.
class AFMain : public QMainWindow,
               public ShellState,
               public MeasurementTreeState,
               public GraphState,
               public AcquisitionState,
               public CurveState,
               public HardwareTreeState,
               public TemperatureState,
               public ScanState,
               public AnisotropyState,
               public McsState,
               public MicroscopeState,
               public RateMeterState,
               public ModeState {
    Q_OBJECT
public:
    explicit AFMain(QWidget* parent = nullptr);
    ~AFMain() override;

    // ---- The bar (abarMain): its tools and bands, and the widgets that show them.
    ToolBarModel* abarMain = nullptr;
    ToolBarBinding* abarBinding = nullptr;
    // The menu-bar lock is on (DisableMenuBar).
    bool fMenuBarDisabled = false;
    // The tagged tools' states are kept for a run that has not ended yet (UpdateToolsStart).
    bool fToolTagsKept = false;
    // The last menu entry the pointer rested on was Rename (read by the Rename command).
    bool fRenameFromMenu = false;

    // Tool states for a running acquisition, and after it, in the mode given (by default the
    // present measurement mode). The first Start keeps the enabled state of a few tools in their
    // tags and the Stop that ends the run gives it back: a run that starts again before its
    // end (an anisotropy cycle's next step, a map's second start) keeps what the first start
    // kept. A mode without a tool-state set is logged and leaves every tool as it was.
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
    // Widens the left pane until the hardware tree's captions show whole beside a vertical
    // scroll bar, as far as the graph column can give: it keeps its own minimum and at least
    // 1 - LeftPaneMaxShare of the width. Never narrows the pane; a width the user dragged stands
    // until the next measurement's hardware tree is built (InitHardwareTree).
    void FitLeftPane();
    static constexpr double LeftPaneMaxShare = 0.42;
    bool LeftPaneSizedByUser = false;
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

    // ---- Measurement tree (window/views/AFMain_Tree*.cpp; state in MeasurementTreeState)
    // tvMainView binds the tree model to tvMain, after the load.
    void BindMeasurementTree();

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

    // ---- Graph plots, scaling and information bar (window/views/AFMain_Graph.cpp,
    // window/views/AFMain_InfoBar.cpp; state in GraphState)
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

    // ---- Card-driven acquisition
    // (window/runs/AFMain_Acquire.cpp, window/runs/AFMain_Complete.cpp). The modes' start (CardDrivenMode)
    // asks CardReady, then StartCardInto the current item, and records the biased amplifier;
    // the card's events arrive in the DAQCard_* handlers (the window's host forwards them).
    bool CardReady();
    bool StartCardInto(const CTreeItem& item);
    void RecordBiasedAmp(CTreeItem& item);
    bool StopDAQCard();
    void DAQCard_AcquireStarted();
    void DAQCard_BeforeTick(bool& Cancel);
    void DAQCard_Tick();
    void DAQCard_AcquireComplete(bool& CancelErase);
    void DAQCard_PresetReached(qint32& Reason);
    // Folds a decay that spans several excitation periods into one period, into arPrescaled
    // (sized like the data, from 0): time per channel in ns, repetition frequency in MHz.
    // Nothing in the program calls it yet (window/runs/AFMain_HubTDC.cpp).
    void ApplyPrescaler(const VbArray<float>& data, double nsPerChannel, double frequencyMHz);

    // ---- Background rate meters (window/runs/AFMain_Ratemeters.cpp; state in RateMeterState)
    // Channel n (1..6) is in use when its digit is in the text.
    void SetRatemeterChannels(const QString& channels);
    // Starts the meters on the channels whose digits are in the text; with the hub TDC card
    // "123456" becomes "123", in the caller's text too. The first refresh only sets the
    // counters up; readings show from the second on.
    void StartBGRate(QString& channels);
    // Starts them again on the channels they had.
    void RestartBGRate();
    void StopBGRate();
    // One refresh: readings, panels, the counters' next gate, the TAC ratio.
    void UpdateRatemeters();
    // tmrBGRate: with the counter board a refresh once its gate has finished (a gate that never
    // finishes stops the meters with a box); with the hub TDC card a refresh every tick.
    void tmrBGRate_Timer();

    // ---- Measurement selection and what the TCSPC modes share
    // (window/runs/AFMain_Modes.cpp, window/runs/AFMain_Reset.cpp, window/runs/AFMain_Tcspc.cpp; the modes
    // themselves are in runs/modes/, reached through window/runs/AFMain_ModeHost.h)
    // Writes the card's presets to Settings\TCSPC in the TCSPC-type modes (1, 13, 14); True.
    bool SaveTCSPCPresets();
    // The New command: offers the chooser and builds the chosen mode. A cancelled choice (or
    // a mode this build cannot set up) leaves the present measurement as it was.
    void NewMeasurement();
    // The hub TDC card: acquisition mode 2 (ordinary acquisitions).
    void SetTDCNewMeasurementMode();
    // Returns the window to a blank state before a mode is built.
    void MeasurementInit();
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

    // ---- Curve operations
    // (window/views/AFMain_Curves.cpp) The width of a decay, the reversal of every curve, the peak
    // normalisation of steady-state spectra and the processed steady-state display.
    // FWHM in channels of the current item's curve (an empty variant) or of a Single curve
    // (VbArray<float> in the variant); 0 when there is none. Never raises.
    float FwHm(const QVariant& avData = QVariant());
    float FwHm(const VbArray<float>& arData);
    // False when the curves were left as they were because their file may not be written.
    bool ReverseData();
    void InOrderReverseData(qint32 hItem);
    void PeakNormHandler();
    void PeakNormSS();
    void PeakNormGSS();
    void DisplayChan();

    // ---- Instrument objects
    // The hub, devices, laser, optics, Raman link and temperature controller (null: none).
    class IInstrumentObjects* Instruments = nullptr;

    // ---- Save commands
    // (window/runs/AFMain_Save.cpp) The Save command by measurement mode, and the choice of the
    // prompt and decay that go into a TCSPC data set (directly or through FTCSPCSaveWizard).
    void SaveFile();
    void SavePair();
    // Writes a TCSPC data set of the decay and prompt (0: none): MFile::SaveTCSPCEVQFile.
    void WriteTCSPCDataSet(qint32& hDecay, qint32& hPrompt);

    // ---- Export, import and the clipboard
    // (window/documents/AFMain_Export*.cpp, window/documents/AFMain_Import*.cpp, window/documents/AFMain_Spc.cpp,
    // window/documents/AFMain_Clipboard.cpp) They act on the item whose context menu was opened
    // (hMenuItem); Copy acts on the current item. Every file is written under a temporary name
    // and renamed over the target when complete.
    // "ExportText" (True, False), "ExportAllAsText" (True, True), "Export4.2" (False, False).
    void ExportData(bool& asText, bool& allItems);
    // A spectrum text file into the context item (steady state, gated steady state, FRAP).
    void ImportText();
    // A QTM v4.2 file into the context item.
    void ImportData();
    // Steady-state spectra to and from SPC files.
    void ExportSPC();
    void ImportSPC();
    // The current item's data as text on the clipboard.
    void CopyToClipboard();

    // ---- Instrument templates and smart settings
    // (window/runs/AFMain_Templates.cpp, window/runs/AFMain_SmartSettings.cpp) A template file keeps the
    // presets, positions, shutters, LED, TAC and delay settings; loading reads and checks the
    // whole file before the instrument moves. Smart settings drive the optics back to the
    // positions stored for prompts or decays before each acquisition of that kind.
    void SaveInstTemplate();
    void LoadInstTemplate();
    // The next "<key>:<value>" line of an open template: value is everything behind its first
    // colon. Raises 666 when the key differs from the one expected, and another error for a
    // line without a colon or past the end of the file.
    void ReadKeyValueLine(KeyValueFile& file, const QString& key, QString& value);
    // Before an acquisition into an item of the kind (1 decay, 2 prompt): the stored optics
    // positions of that kind (Settings\SMART). False when another operation held the run guard
    // and nothing moved: the acquisition must not start at the old positions.
    [[nodiscard]] bool UseSmartSettings(qint32 itemType);

    // ---- TAC time calibration
    // (window/acquisition/AFMain_Calibration.cpp) The calibration file (.cal, Settings\CalFile) holds
    // the base ns per channel of the hub TAC's 15 ranges and the time expander's divider.
    // Reads the file into BaseTCalTable and TCalTable; path holds the file actually read on
    // return. chooseNow True offers the open dialog at once, without the messages that say why.
    // A file that cannot be read offers Retry, Choose or Continue (uncalibrated).
    void ReadCalFile(QString& path, bool chooseNow);
    // Writes BaseTCalTable (and the divider) to Settings\CalFile, asking for a new file when
    // none is set. False when the user cancelled the choice or the file could not be replaced
    // (reported; the old file stays as it was).
    bool WriteCalFile();
    // Opens the calibration file in the text editor of Settings\TextEditor and waits for it to
    // end, or, with none set, in the desktop's program for it until the user says the edit is
    // saved; then reads the file again.
    void EditCalFile();
    // Measures the present TAC range's calibration from the marker comb of the current item and
    // stores it on OK.
    void AutoCalibrate();
    // The TCal display after the table changed: the time per channel of the range in use
    // (TCalPanel::Show).
    void RefreshTCalDisplay();

    // ---- Hardware tree
    class HardwareTreeModel& HardwareTree();
    void BindHardwareTree();
    // Rebuilds the tree for the present mode's row.
    void InitHardwareTree();
    // Rebuilds the tree for the row of a mode number (the load's mode 0, pictures, tests); an
    // unknown mode is fatal.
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
    void StartTavorinTimer();
    void tmrTavorin_Timer();

    // ---- Hardware tree clicks
    // (window/views/AFMain_HardwareClicks*.cpp, window/views/AFMain_RamanMenus.cpp,
    // window/views/AFMain_Temperatures.cpp) What a click on a hardware-tree node does, the Raman
    // optics pop-up menus, and the temperature panels with the cryostat's reply buffer.
    void tvHardware_MouseDown(const QString& hitKey);
    void tvHardware_NodeClick(const QString& key);
    // The hidden "NotVisible" button: which lamp the phosphorimeter mirror selects.
    void Command1_Click();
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
    // Shows the menu at the mouse (a QMenu built from its items) and runs the chosen item's
    // click handler; the chosen index, 0 when the menu closed without a choice.
    qint16 PopupRamanMenu(RamanMenu& menu);

    // Temperature panels TEMP (controller) and THERMO (sample thermometer).
    void TempControl_Temperature(float rTemp);
    void TempControl_TargetReached(float rTemp);
    void tmrSampleThermo_Timer();
    // The panel's icon turns green and, 150 ms later (a single-shot timer), red again.
    void BlinkTempPanel(const QString& panelKey);
    void EndTempBlink(const QString& panelKey);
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
    void BeginRateMeters();
    void RateGateFailed();
    void RateCounterSilent();
    // The tree of a row (null: the mode number names none, which is fatal).
    void BuildHardwareTree(const ModeRow* row, qint32 uMode);
    bool m_shownOnce = false;
};
