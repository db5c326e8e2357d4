#pragma once
// One row of the mode table: what the program knows of a measurement mode before any of its
// code runs. The window, the bar, the hardware tree and the modes' shared code read these
// columns instead of asking "which mode is this?" in their own code, so a new mode is its class
// (in the folder of the class it derives from) and its row; the chooser's rule says which
// configurations offer it, and ARCHITECTURE.md lists what else a new mode touches.
#include "MicroScanKind.h"
#include "ModeChoice.h"
#include "ScanTextFormat.h"
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <memory>
#include <optional>
#include <vector>

class Mode;
class ModeContext;
class Tool;

namespace ModeTableColumns {

// The Stop tool while a run goes on (the start tool states).
enum class StopAtStart {
    Enabled,          // Stop is offered
    EnabledOnPlot1,   // only while the first item of the set is current
    EnabledOpenOff,   // Stop offered, Open refused (the scan's file is in use)
    Untouched,        // the mode's run sets its own tools
};

// One tool after a run: -1 leaves it alone, 0 disables, 1 enables.
struct StopTools {
    qint8 Start = -1, Stop = -1, Erase = -1, Save = -1, SaveAs = -1, Open = -1;
    bool Tree = false;   // the measurement tree is enabled and repainted
};

// The node groups the hardware tree builds for the mode.
struct HardwareGroups {
    bool TCSPC = false;       // the card's TCSPC nodes
    bool MCS = false;         // the counter board's MCS nodes
    bool FastMCS = false;     // the fast MCS card's nodes
    bool MCA3MCS = false;     // the MCA-3 card's MCS nodes
    bool Microscope = false;  // the microscope nodes
    // The LED source's nodes: 0 none, 1 when the hub has them and no laser takes their
    // place, 2 when the hub has them, whatever the laser.
    qint8 Brevita = 0;
};

// The MCS family's counter: the counter board, the fast MCS card or the MCA-3 card.
enum class McsCounter { None, CounterBoard, FastCard, MCA3Card };

// What the information bar's elapsed panel (RT) shows of the current item: its run time, the
// sweeps of one of the MCS counters, or nothing new (the panel keeps its text).
enum class ElapsedPanel { RunTime, CounterSweeps, FastSweeps, MCA3Sweeps, Untouched };

// The unit of the X axis as the information bar's zoom panel gives the visible width: channels
// (with the time they span), nanometres, seconds, or the dwell time of an MCS counter.
enum class XUnit { Channels, Nanometres, Seconds, CounterDwell, FastDwell, MCA3Dwell };

// Where Zoom Full takes the X axis: the current data, the monochromators' longest wavelength,
// the TRES decays, the MCS item's channels, the fast MCS mapping's range, or the item's
// acquisition time.
enum class FullXRange { Data, Monochromators, TRESDecays, CounterChannels, FastMappingRange, AcquisitionTime };

// Peak Normalise: not offered, on steady-state spectra, or on gated spectra.
enum class PeakNorm { None, Spectra, GatedSpectra };

// The microscope's part in the mode: none, a single point, or a scan over the sample.
enum class Microscope { None, SinglePoint, Scanning };

// How Erase clears the current item: a decay (with its pair and the MCS card's memory), an
// anisotropy curve, a spectrum, a turret scan's decay, never (the mode's items are erased by
// the mode itself), or not at all (the mode's items hold no data).
enum class EraseKind { NoData, Decay, Anisotropy, Spectrum, TurretDecay, ByTheMode };

// The time of a channel in a saved TCSPC data set: none, the item's own calibration, or the
// dwell time of an MCS counter.
enum class ChannelTime { None, ItemTCal, CounterDwell, FastDwell, MCA3Dwell };

// What New does with the pulsed LED source before it sets this mode up: nothing, switches it
// off unless the outgoing mode left it off, or always switches it off (each with the user's
// consent while the output is on).
enum class NewLedOff { Never, UnlessAlreadyOff, Always };

// A tool of the bar that works on the mode's document: its key and its work, given the window's
// roles and the tool clicked.
struct ModeCommand {
    const char* Key = "";
    void (*Run)(ModeContext& context, Tool& tool) = nullptr;
};

} // namespace ModeTableColumns

// The table is written one row per mode with designated initialisers, so the fields stand in the
// order a row is read: what the mode is, what New does, its run, its end, what the views show,
// what a saved file says, and what a mode without a class answers. A field a row leaves out
// has the value after its name.
struct ModeRow {
    using StopAtStart = ModeTableColumns::StopAtStart;
    using StopTools = ModeTableColumns::StopTools;
    using HardwareGroups = ModeTableColumns::HardwareGroups;
    using McsCounter = ModeTableColumns::McsCounter;
    using ElapsedPanel = ModeTableColumns::ElapsedPanel;
    using XUnit = ModeTableColumns::XUnit;
    using FullXRange = ModeTableColumns::FullXRange;
    using PeakNorm = ModeTableColumns::PeakNorm;
    using Microscope = ModeTableColumns::Microscope;
    using EraseKind = ModeTableColumns::EraseKind;
    using ChannelTime = ModeTableColumns::ChannelTime;
    using NewLedOff = ModeTableColumns::NewLedOff;
    using Command = ModeTableColumns::ModeCommand;
    // What Start answers while the mode has no class (its row not built): the mode is never
    // entered (a fatal state), no measurement was chosen yet (a box), or nothing to run.
    enum class UnbuiltStart { Fatal, NoMeasurementChosen, Nothing };
    // What Save answers while the mode has no class: a warning in the log, or (before any
    // measurement was chosen) a box saying the file type is unknown.
    enum class UnbuiltSave { LogOnly, UnknownTypeBox };

    // ---- What the mode is
    qint16 Number = 0;          // the mode number (EMode)
    const char* Name = "";      // the EMode enumerator's name
    // The mode's name as users read it (the status bar, the log) and as data-set files record
    // it (two modes may share the stored name).
    const char* ShownName = "";
    const char* StoredName = "";
    // The row of no measurement: the present row before a measurement is chosen or loaded and
    // after the reset, when the window has no mode object.
    bool NoMeasurement = false;
    // The entries the new-measurement chooser may list for the mode, each with its caption, key,
    // picture and description (none: never offered). Which configurations offer an entry is the
    // chooser's rule (setup/NewMeasurementRule).
    std::vector<ModeChoice> Choices{};
    // The mode's class; null while this build has none. How it runs is the class's: a
    // CardDrivenMode starts the card into the current item, a HostDrivenMode runs a loop of its
    // own that Stop, Abort and Finish end, a plain Mode runs from its own tree nodes.
    std::unique_ptr<Mode> (*Make)(ModeContext& context, const ModeRow& row) = nullptr;
    // The microscope's part; a microscope measurement also starts from a photo of its own, so
    // New choosing it deletes the last one.
    Microscope Scope = Microscope::None;
    // The kind of the microscope scan file the mode's maps are written to and read from (none:
    // the mode keeps no scan file).
    std::optional<MicroScan::Kind> ScanFile{};
    // The MCS counter the mode's hardware-tree nodes and items belong to (None: not an MCS mode).
    McsCounter Counter = McsCounter::None;
    // The counter whose settings preset a new or erased item (None: the card's own presets).
    McsCounter ItemPresets = McsCounter::None;
    HardwareGroups Groups{};

    // ---- The New command
    // The New command keeps the card's presets in Settings\TCSPC before leaving this mode.
    bool KeepsTCSPCPresets = false;
    // New choosing this mode leaves the xenon lamp and the phosphorimeter's mirror as they are:
    // the mode measures with the lamp, so it is neither asked about nor switched off.
    bool NewKeepsLamp = false;
    // What New choosing this mode does with the pulsed LED source; a mode whose New switches it
    // off leaves it off (LedOff), so a New from it needs no switching off.
    NewLedOff NewSwitchesLedOff = NewLedOff::Never;

    // ---- The run
    // Start's tool states for a run of this mode, with what they do to Stop; none: Start sets
    // no tool states (the mode's run sets its own, or the mode has no run).
    std::optional<StopAtStart> StartTools{};
    // The run goes over the turret's positions and moves the optics for each sample itself:
    // Start applies no smart settings, and the elapsed time adds the positions already measured.
    bool OverTurretPositions = false;
    // The sample is excited by the xenon lamp, not by a pulsed source.
    bool LampExcited = false;
    // A start records whether the time expander was on in the item.
    bool RecordsBiasedAmp = false;
    // The card's start shows the status text the mode's run prepared.
    bool ShowsOwnAcquireText = false;
    // The counts come from the counter board's forward or reverse input (the focus scan's choice).
    bool CountsOnCounterInputs = false;
    // MCS modes whose excitation the sync output between sweeps pulses.
    bool PulsedBySyncOut = false;

    // ---- The end of a run
    // The mode draws its own curves: the end of a card run plots no trace.
    bool DrawsOwnCurves = false;
    // The tool states at the end of a run; none: the end of a run is refused with a log line.
    std::optional<StopTools> AfterRun{};
    // The RevX tool stays disabled after a run (curves that are not reversible).
    bool NoReverseAfterRun = false;

    // ---- What the views show
    ElapsedPanel Elapsed = ElapsedPanel::RunTime;
    XUnit Unit = XUnit::Channels;
    FullXRange FullX = FullXRange::Data;
    PeakNorm Norm = PeakNorm::None;
    EraseKind Erase = EraseKind::NoData;
    // The item kind (TreeItemType) of the plots New Plot adds to the mode's tree; 0: the
    // mode's tree takes no new plots.
    qint32 NewPlotKind = 0;

    // ---- What a saved file says
    // The time of a channel in a saved TCSPC data set. A data set of the fast MCS card's dwell
    // times also names what measured it as this mode (its file name) on the card in use;
    // every other names a lifetime timed by the hub ("General TCSPC", the hub's TAC or its TDC
    // card).
    ChannelTime SavedChannelTime = ChannelTime::None;
    // The time of a channel that a text or legacy export writes for an item (None: the card's
    // present calibration).
    ChannelTime ExportedChannelTime = ChannelTime::None;
    // The spectrum text file the mode's items are exported to, imported from and copied as
    // (none: its items are no spectra, and Import Text is refused).
    std::optional<ScanTextFormat> TextFormat{};
    // Copy puts the current item's curve on the clipboard, one channel's counts a line.
    bool CopiesCurve = false;
    // The item Properties dialog lets the user make an item a prompt or a decay.
    bool ItemKindChoice = false;
    // A prompt and a decay saved together as one data set must have the same time calibration
    // (TCal): a pair that differs is refused with a box.
    bool SavedPairSameTCal = false;

    // ---- A mode without a class
    UnbuiltStart StartWithoutClass = UnbuiltStart::Fatal;
    UnbuiltSave SaveWithoutClass = UnbuiltSave::LogOnly;

    // ---- What the card, the settings dialog and the commands ask of the mode
    // Where the MCA-3 card keeps its channel count while the mode is current: the card's own
    // setting, or this measurement's (MCA-3 MCS, fast MCS).
    enum class Mca3RangeSetting { Card, Mca3Mcs, FastMcs };
    Mca3RangeSetting Mca3Range = Mca3RangeSetting::Card;
    // The card's presets typed in this mode are Lifetime's own too (Settings\TCSPC).
    bool CardPresetsAreLifetimes = false;
    // The item's curve handed back to the card may start at any index, not only at 1.
    bool CurveFromAnyIndex = false;
    // A card start that finds its preset reached is a normal step of the mode's run.
    bool PresetReachedStartExpected = false;
    // A new channel count of the MCA-3 MCS dialog sets the mode up again after the reset
    // (otherwise the reset measurement is left with no mode).
    bool SetUpAgainAfterMca3Range = false;
    // The mode's curves are raw data a legacy QTM v4.2 file holds (its export is offered).
    bool ExportsRawCurves = false;
    // What a new ADC size in the settings dialog does after the reset: sets the mode up again
    // (the log names the set-up `AdcRebuildName`), the microscope's single point or its
    // scanning, or nothing (the measurement is left with no mode).
    enum class AdcRebuildKind { None, Mode, MicroscopeSingle, MicroscopeScanning };
    AdcRebuildKind AdcRebuild = AdcRebuildKind::None;
    const char* AdcRebuildName = "";
    // The channel count a new ADC size also sets: none, the MCA-3 card's own, the MCA-3 MCS
    // measurement's.
    enum class AdcSizeKeeper { Nowhere, CardRange, Mca3McsRange };
    AdcSizeKeeper AdcSizeKept = AdcSizeKeeper::Nowhere;
    // The time expander is set up again after a new ADC size.
    bool AdcInitsBiasedAmp = false;
    // SAFE mode in the settings dialog: offered, not in this version, or not valid in the mode.
    enum class SafeOffer { Offered, NotInThisVersion, NotValid };
    SafeOffer Safe = SafeOffer::NotValid;
    // The settings dialog's MCS page edits this mode's settings.
    bool McsSettingsPage = false;
    // The mode's curves live in the TRES data-set file: Open, a reversed axis and a renamed or
    // deleted slice go to that file, and the 3-D view follows the graph's zoom.
    bool KeepsTresFile = false;
    // The plot of the mode's computed curve (anisotropy: 6), which reverses around its own
    // range, is copied within it, and whose cursor reads a ratio; 0: none.
    qint16 ComputedPlot = 0;
    // Lifetime's own: SAFE pairs, the measurement file (Save Measurement) and items dragged
    // onto one another.
    bool SafePairs = false;
    bool SavesMeasurementFile = false;
    bool DragsItems = false;
    // Steady state's own: the xenon lamp's warm-up is asked before it is switched on, a comment
    // is lost unless the item can be exported as text, and SPC files are exported and imported.
    bool AsksXenonWarmUp = false;
    bool CommentNeedsTextExport = false;
    bool SpcFiles = false;

    // ---- The mode's own commands
    // The bar's tools that work on the mode's document: the dispatcher looks a key up in the
    // present row's list, then in the other rows' (a document the window keeps answers in any
    // mode), before its own table. Open asks the present row to open its file (null: the mode
    // opens none, and Open only logs); a reversed X axis has the row read its file again (null:
    // the mode keeps no file to read).
    std::vector<Command> Commands{};
    void (*OpenFile)(ModeContext& context) = nullptr;
    void (*ReadFileAgain)(ModeContext& context) = nullptr;

    // ---- What the bars, the panels, the trees and the rate meters show of the mode
    // The counter board runs the mode's sweeps with the MCS settings (Settings\MCS): the status
    // bar's MCSMODE panel shows its sync mode (handshake, master, slave), and the background rate
    // meters show the start rate as its count mode counts it.
    bool CounterBoardMcsSettings = false;
    // The rate meters' channels follow the MCS count mode (counting start pulses, only channel 2
    // runs; otherwise channels 1 and 2), and the foreground meters leave counter 6 to the sync
    // output between sweeps.
    bool RatesByMcsCountMode = false;
    // The ALPHA panel shows the run's own alpha figure (its sweeps' peak rate), not the rate
    // meters' TAC ratio.
    bool OwnAlphaFigure = false;
    // A click on the ALPHA panel opens the settings dialog at the TAC ratio's page.
    bool AlphaClickOpensSettings = true;
    // The light-source rule's LED group (when the hub has the LED boards and no long TDC range
    // shows the phosphorescence source instead): shown, shown by the refresh alone (the tree's
    // build leaves it to the mode's groups), or not shown (the sync output between sweeps pulses
    // the excitation).
    enum class LedGroupShown { Always, OnRefresh, Never };
    LedGroupShown LedGroup = LedGroupShown::Always;
    // The captions of the mode's own nodes that the hardware tree's refresh writes again: the
    // card's timing (coaxial delay, TAC range, presets, detector), one MCS counter's, or none.
    enum class RefreshedCaptions { Timing, None, CounterBoardMcs, FastMcs, Mca3Mcs };
    RefreshedCaptions Refreshed = RefreshedCaptions::Timing;
    // The time of a channel in the width report (FwHm): the card's time calibration (None),
    // or the dwell time of an MCS counter.
    ChannelTime WidthChannelTime = ChannelTime::None;
    // The item menu of the measurement tree offers the item's properties, and the smart
    // settings (these settings for the prompts or decays that follow).
    bool OffersItemProperties = false;
    bool OffersSmartSettings = false;
    // An item without a comment shows its own tip (what the scan measured) in the tree.
    bool ItemTipWithoutComment = false;
    // The single points' photos of the sample go once New chooses a mode, and the tree with them.
    bool KeepsPointPhotos = false;

    // ---- The microscope set-up (MicroscopeSetUp) of a microscope mode
    // The root node's text of the finished tree, and of the provisional root a single point's
    // set-up shows before it.
    const char* MicroscopeRoot = "Microscope";
    const char* MicroscopeFirstRoot = "Microscope";
    // The point of interest measures a FRAP recovery curve against time (with the FRAP settings
    // and plot styles), not a prompt and a decay.
    bool MicroscopeFrap = false;
    // The tools the set-up leaves: Save, Start, Erase and RevX enabled, and the File menu's
    // prompt and decay commands shown.
    struct MicroscopeToolStates {
        bool Save = false, Start = false, Erase = false, RevX = false, PromptDecay = false;
    };
    MicroscopeToolStates MicroscopeTools{};

    bool Built() const { return Make != nullptr; }
    bool IsMCS() const { return Counter != McsCounter::None; }
    // The pulsed LED source is off after this mode: its New switched it off.
    bool LedOff() const { return NewSwitchesLedOff != NewLedOff::Never; }
    bool NewDeletesPhoto() const { return Scope != Microscope::None; }
    bool SavedFromFastCard() const { return SavedChannelTime == ChannelTime::FastDwell; }

    QString DisplayName() const { return QString::fromLatin1(ShownName); }
    QString FileName() const { return QString::fromLatin1(StoredName); }
    // The chooser's captions of the mode, in the order of its entries.
    QStringList Captions() const {
        QStringList out;
        for (const ModeChoice& c : Choices) out << QString::fromLatin1(c.Caption);
        return out;
    }
    // The entry with the caption (exactly, letter case included); null when the mode has none.
    const ModeChoice* ChoiceOf(const QString& caption) const {
        for (const ModeChoice& c : Choices)
            if (caption == QLatin1String(c.Caption)) return &c;
        return nullptr;
    }
};
