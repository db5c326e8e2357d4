#pragma once
// What a measurement mode may use of the main window: its measurement tree and item keeper,
// the graph, the bar's tools and the status panels, the hardware tree, the instruments, the
// card, the information bar and the rebuild of the present measurement. The window implements
// it once; tests give a recording fake. A mode reaches nothing of the window but this.
#include "TimeCalibration.h"
#include "VbArray.h"
#include <QString>
#include <QtGlobal>

class CDAQCard;
class IGraph;
class IInstrumentObjects;
class QWidget;
class Tool;
struct McsState;
struct AnisotropyState;
struct MeasurementTreeState;
struct ScanState;
struct RateMeterState;
class TresDataSet;
class MicroScanDocument;
struct MicroscopeState;

class ModeContext {
public:
    virtual ~ModeContext() = default;

    // ---- Tree and store: the model, the item keeper, the current item and its plot index, the
    // SAFE pair mode and the prompt and decay counts.
    virtual MeasurementTreeState& Tree() = 0;
    // The MCS W value the window keeps (Settings\MCS W).
    virtual void SetMCSW(qint16 w) = 0;
    // A new prompt and decay pair in a folder of its own (SAFE pair mode).
    virtual void AddSAFEPair() = 0;
    // The view every decay mode shares: the item drawn on Active, its panels, Start from its
    // CanAcquire; the right button opens the item's menu.
    virtual void ShowDecayItem(qint32 hItem, bool rightButton) = 0;

    // The reset that precedes every set-up (a mode whose wizard was cancelled ends in it).
    virtual void MeasurementInit() = 0;
    // The reset, the calling mode staying the present one: a mode that sets itself up again.
    virtual void MeasurementInitKeepingMode() = 0;
    // The flags the window's own tree commands keep for a scan (the temperature scan's added
    // prompt).
    virtual ScanState& Scans() = 0;

    // ---- Graph (null before the load).
    virtual IGraph* Graph() = 0;
    // Empties the plot Active.
    virtual void ClearActivePlot() = 0;

    // ---- Tools and panels.
    // The tool of the key, within the band when one is named; null when there is none.
    virtual Tool* FindTool(const QString& key, const QString& band = QString()) = 0;
    // Shows a band of the bar as a pop-up menu at the mouse.
    virtual void PopupBand(const QString& band) = 0;
    // Shows or hides a band of the bar (tbAbortFinish while a scan runs).
    virtual void ShowBand(const QString& band, bool visible) = 0;
    // Redraws the bar after a batch of tool changes.
    virtual void RefreshTools() = 0;
    // The tool states of a run of the present mode, and after it.
    virtual void UpdateToolsStart() = 0;
    virtual void UpdateToolsStop() = 0;
    // The menu bar's titles locked around host-driven runs.
    virtual void DisableMenuBar() = 0;
    virtual void EnableMenuBar() = 0;
    // Status panel 1: its text, bevel (raised while acquiring) and picture key.
    virtual void SetStatusText(const QString& text, bool raised, const QString& icon) = 0;
    // Status panel 1's text now (a step that writes its own progress there puts it back).
    virtual QString StatusText() = 0;
    // Shows or hides a panel of the main status bar by key (TCAL ...), its text left alone.
    virtual void ShowStatusPanel(const QString& key, bool visible) = 0;
    // A panel of the information bar by key (RT, CURSOR, LIFETIME ...).
    virtual void SetInfoPanel(const QString& key, const QString& text) = 0;
    virtual void ShowInfoPanel(const QString& key, bool visible) = 0;
    // The main status bar's measurement-mode panels ("" the mode's own name).
    virtual void UpdateStatusBar(const QString& modeText) = 0;
    // A panel of the main status bar by key (TEMP ...): its text, and its picture and tip.
    virtual void SetStatusPanel(const QString& key, const QString& text) = 0;
    virtual void SetStatusPanelPicture(const QString& key, const QString& picture, const QString& toolTip) = 0;
    virtual void UpdateInfoBar() = 0;

    // ---- Hardware tree.
    virtual void InitHardwareTree(qint16 mode) = 0;
    virtual void UpdateHardwareTree() = 0;
    virtual void SetHardwareTreeEnabled(bool enabled) = 0;
    // The measurement tree's own enabled state.
    virtual void SetMeasurementTreeEnabled(bool enabled) = 0;
    // The time expander's node and its markers.
    virtual void InitBiasAmp() = 0;

    // ---- Instruments (never null: absent objects stand in before the load).
    virtual IInstrumentObjects& Instruments() = 0;

    // ---- Card.
    virtual CDAQCard* Card() = 0;
    // Starts the card into the current item (the window's bracket: item state, shutter,
    // panels, trees); False when it did not start.
    virtual bool StartDAQCard() = 0;
    virtual bool StopDAQCard() = 0;
    // The card is acquiring.
    virtual bool CardRunning() = 0;
    // The time calibration a card run would give the current item now.
    virtual TimeCalibration PresentTimeCalibration() = 0;
    // A blind start: the card runs without its poll timer, its start event and its rate timer;
    // the run itself stops it and reads it (fAcquireBlind).
    virtual void SetAcquireBlind(bool blind) = 0;
    // The hub TDC card: acquisition mode for ordinary acquisitions.
    virtual void SetTDCNewMeasurementMode() = 0;
    // The connected laser's repetition rate follows the present time range.
    virtual void SetRateForTimerange() = 0;


    // ---- Curves: the full width at half maximum of a curve, in channels (0: none).
    virtual float FwHm(const VbArray<float>& data) = 0;

    // ---- Files.
    // The Save command's choice of prompt and decay, written as one data set.
    virtual void SavePair() = 0;

    // ---- Rebuild: the reset, then this mode's set-up again, keeping the mode's own members.
    virtual void Rebuild() = 0;

    // ---- One pass of the message loop (waits of host-driven runs).
    virtual void Yield() = 0;

    // ---- Dialogs: the owner of a mode's wizards and boxes (null in tests), whether the
    // program is in the foreground (the window or its progress window active), and the small
    // "Please wait..." window a run shows while it moves the instrument.
    virtual QWidget* DialogOwner() = 0;
    virtual bool InForeground() = 0;
    virtual void ShowProgress(const QString& text) = 0;
    virtual void CloseProgress() = 0;

    // ---- The MCS values the window keeps for its views as well (the fast card in use, the
    // dwell unit shown, the MCA-3 simulation switch, the W value).
    virtual McsState& Mcs() = 0;
    // A panel of the main status bar by key (ALPHA, TCAL): its text, picture key (empty: keep
    // it), bevel and visibility; a tool tip when one is given.
    virtual void SetStatusPanel(const QString& key, const QString& text, const QString& icon, bool raised, bool visible,
                                const QString& toolTip = QString()) = 0;
    // The rate meters in the background and their bar: running or not, stop, start with the
    // channels ("12"), the channels shown, one panel of the rate bar (text, visible).
    virtual bool RateMetersRunning() = 0;
    virtual void StopRateMeters() = 0;
    virtual void StartRateMeters(const QString& channels) = 0;
    virtual void SetRatemeterChannels(const QString& channels) = 0;
    virtual void SetRatePanel(const QString& key, const QString& text, bool visible) = 0;
    // The rate bar shown or hidden (the window lays itself out again).
    virtual void ShowRateBar(bool visible) = 0;

    // ---- The anisotropy runs' flags, which the window's Abort and Finish commands, its tool
    // states and its Erase share with the anisotropy measurement.
    virtual AnisotropyState& AniState() = 0;
    // ---- The graph's scaling as the window does it: the Y maximum for a curve's maximum, a
    // zoom to a channel range (with the information bar).
    virtual double GetMax(double maximum) = 0;
    virtual void ZoomToXRange(qint32 xMin, qint32 xMax) = 0;
    // ---- The background rate meters as the window keeps them: the timer a run on the hub TDC
    // card paces, and the flags each of its refreshes sets (fFRAPRateReady ...).
    virtual RateMeterState& Rates() = 0;

    // ---- TRES: the window's one TRES data-set file (the open file and the scan parameters the
    // tree document reads), and the flag that keeps tree clicks away from it while a run writes.
    virtual TresDataSet& TresFile() = 0;
    virtual void SetTRESScanRunning(bool running) = 0;
    // The TRES tree document: the items the run adds as it acquires (PROMPT n is selected,
    // DECAY n is not; their handles), the set view it ends in, and the click on every node of
    // the document but the WIZARD node (which the mode answers itself).
    virtual qint32 TRES_AddPromptItem(qint32 n) = 0;
    virtual qint32 TRES_AddDecayItem(qint32 n, qint16 wavelength) = 0;
    virtual void TRES_BuildTreeSetMode() = 0;
    virtual void HandleTRESClick(qint32 hItem, bool rightButton) = 0;
    // The TRES 3-D view the run feeds: shown and set up for the scan's wavelengths at the main
    // graph's channel range; one decay appended (elementCount -1: as many as the file holds);
    // closed (a first scan step that was aborted).
    virtual void TRES3DInit(qint16 start, qint16 stop, qint16 inc) = 0;
    virtual void TRES3DPlotData(const VbArray<float>& decay, qint32 elementCount) = 0;
    virtual void UnloadTRES3D() = 0;
    // The TRES tree's view: sets (True) or prompt/decay pairs.
    virtual bool TRESSetMode() = 0;
    virtual void SetTRESSetMode(bool setMode) = 0;
    // The graph's full zoom of the mode (TRESElementCount -1: not zooming the TRES 3-D view).
    virtual void ZoomFull(qint32 TRESElementCount) = 0;

    // ---- The microscope: the window's one scan document (its photo items, the photo's bytes,
    // the library's events, the open scan file and its maps, which the mapping runs fill), the
    // bar as a whole (locked while the library's point selection runs), and the graph's plots
    // as the reset adds them (the background plots and Active with its cursor).
    virtual MicroScanDocument& MicroScan() = 0;
    virtual void SetToolBarEnabled(bool enabled) = 0;
    virtual void AddAllPlots() = 0;
    // The photo and anchor point of the present microscope measurement.
    virtual MicroscopeState& Microscope() = 0;
};
