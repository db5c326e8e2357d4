/*
 * Keeps one ModeRow for each measurement mode and answers every question about modes from that
 * table. Build fills the rows once, in mode-number order, the first time MutableRows is called.
 * Find, RowOf, FindByCaption, MeasurementFileMode and ChooserCatalogue all read that single
 * vector. A row creates its mode through Make, a MakeOf instance that hands the constructor the
 * roles it accepts. Tests can swap a mode's factory with ScopedFactory, which writes into a
 * parallel override vector of the same length; Make and IsModeBuilt look there first, and each
 * swap bumps the counter that Generation() reports.
 */
#include "ModeTable.h"
#include "CTreeItem.h"
#include "MGlobalsTables.h"
#include "Mode.h"
#include "ModeContext.h"
#include "FastMcsMode.h"
#include "FrapMode.h"
#include "Mca3McsMode.h"
#include "McsMode.h"
#include "MicroFastMcsSingleMode.h"
#include "MicroTcspcSingleMode.h"
#include "MrvScanMode.h"
#include "SequentialTcspcMode.h"
#include "AnisotropyMode.h"
#include "GatedSteadyStateMode.h"
#include "SteadyStateMode.h"
#include "TcspcMode.h"
#include "TempScanMode.h"
#include "TresScanMode.h"
#include "TresSetDocument.h"
#include "TurretScanMode.h"
#include "MicroscopeMappingMode.h"
#include "FNewMeasurement.h"
#include "ScreenshotRegistry.h"
#include <type_traits>

namespace ModeTable {
namespace {

// A mode is handed the roles its constructor asks for: every mode the window's (ModeWindow),
// the TRES scan its document, the microscope modes theirs.
template <class M>
std::unique_ptr<Mode> MakeOf(ModeContext& context, const ModeRow& row) {
    // ModeContext binds to a ModeWindow& here, so every mode gets the window; the checks below
    // decide which further role, if any, goes with it, and all three branches pass the row last.
    ModeWindow& window = context;
    // The checks run at compile time and in this order, so a mode constructible both ways would
    // get the TRES document, taken from context.Tres(). The microscope document is the context
    // itself, reached by a static_cast, so ModeContext must convert to MicroscopeDocument&. A mode
    // taking neither falls to (window, row), and a mode without that constructor either fails to
    // compile at its row's &MakeOf<M>.
    if constexpr (std::is_constructible_v<M, ModeWindow&, TresDocument&, const ModeRow&>)
        return std::make_unique<M>(window, context.Tres(), row);
    else if constexpr (std::is_constructible_v<M, ModeWindow&, MicroscopeDocument&, const ModeRow&>)
        return std::make_unique<M>(window, static_cast<MicroscopeDocument&>(context), row);
    else
        return std::make_unique<M>(window, row);
}

// Every fact of a mode in its own row, in mode order (a row's place is its number). The
// hardware tree's LED source rule (Brevita): 1 when no laser takes the nodes' place, 2 whatever
// the laser.
std::vector<ModeRow> Build() {
    using StopAt = ModeRow::StopAtStart;
    using T = ModeRow::StopTools;
    using G = ModeRow::HardwareGroups;
    using Counter = ModeRow::McsCounter;
    using Led = ModeRow::NewLedOff;
    using Scope = ModeRow::Microscope;
    using Elapsed = ModeRow::ElapsedPanel;
    using Unit = ModeRow::XUnit;
    using FullX = ModeRow::FullXRange;
    using Norm = ModeRow::PeakNorm;
    using Erase = ModeRow::EraseKind;
    using Time = ModeRow::ChannelTime;
    using LedGroup = ModeRow::LedGroupShown;
    using Refreshed = ModeRow::RefreshedCaptions;

    // Find indexes this vector by mode number, so each row's Number must equal its position:
    // twenty rows, 0 to 19, none skipped or reordered. Designated initialisers must follow
    // ModeRow's member order, so a field written out of order will not compile. Row 0 is also what
    // RowOf falls back to. Rows 0, 15 and 16 list no Choices, so the chooser never shows them, and
    // rows 15 and 16 set no Make. Row 14 offers two choices, told apart by MappingMode, and stored
    // names may repeat: rows 6 and 12 both store "MCS".
    return {
        ModeRow{.Number = 0, .Name = "Unknown",
                .ShownName = "Unknown Measurement Mode", .StoredName = "Unknown", .NoMeasurement = true,
                // Start and Save before any measurement was chosen.
                .StartWithoutClass = ModeRow::UnbuiltStart::NoMeasurementChosen,
                .SaveWithoutClass = ModeRow::UnbuiltSave::UnknownTypeBox},
        ModeRow{.Number = 1, .Name = "TCSPC",
                .ShownName = "Lifetime", .StoredName = "General TCSPC",
                .Choices = {
                    {.Caption = "Lifetime", .Key = "TCSPC", .Icon = "TCSPC", .Kind = "TCSPC",
                     .Description = "Lifetime - Measure up to 16 discrete curves. Right-click in the Measurement Tree to "
                                   "add more plots."}},
                .Make = &MakeOf<TcspcMode>,
                .Groups = G{.TCSPC = true, .Brevita = 1},
                .KeepsTCSPCPresets = true,
                .StartTools = StopAt::Enabled, .RecordsBiasedAmp = true,
                .AfterRun = T{.Stop = 0, .Erase = 1, .Save = 1, .SaveAs = 1, .Tree = true},
                .Erase = Erase::Decay,
                .SavedChannelTime = Time::ItemTCal,
                .CopiesCurve = true, .ItemKindChoice = true, .SavedPairSameTCal = true,
                .CardPresetsAreLifetimes = true,
                .ExportsRawCurves = true,
                .AdcRebuild = ModeRow::AdcRebuildKind::Mode,
                .AdcRebuildName = "TCSPC",
                .AdcSizeKept = ModeRow::AdcSizeKeeper::CardRange,
                .AdcInitsBiasedAmp = true,
                .Safe = ModeRow::SafeOffer::Offered,
                .SafePairs = true,
                .SavesMeasurementFile = true,
                .DragsItems = true,
                .OffersItemProperties = true, .OffersSmartSettings = true},
        ModeRow{.Number = 2, .Name = "Anisotropy",
                .ShownName = "Anisotropy", .StoredName = "Anisotropy",
                .Choices = {
                    {.Caption = "Anisotropy", .Key = "ANI", .Icon = "ANI", .Kind = "Anisotropy",
                     .Description = "Anisotropy - Measure rotational correlation times.  This measurement requires "
                                   "polarisers and will automate motorised polariser mounts if connected (optional)."}},
                .Make = &MakeOf<AnisotropyMode>,
                .Groups = G{.TCSPC = true, .Brevita = 1},
                .StartTools = StopAt::EnabledOnPlot1,
                .AfterRun = T{.Start = 0, .Stop = 0, .Erase = 1, .Save = 1, .SaveAs = 1, .Tree = true},
                .Erase = Erase::Anisotropy,
                .CopiesCurve = true,
                .ExportsRawCurves = true,
                .AdcRebuild = ModeRow::AdcRebuildKind::Mode,
                .AdcRebuildName = "Anisotropy",
                .Safe = ModeRow::SafeOffer::NotInThisVersion,
                .ComputedPlot = 6},
        ModeRow{.Number = 3, .Name = "SteadyState",
                .ShownName = "Steady State", .StoredName = "SS",
                .Choices = {
                    {.Caption = "Steady State", .Key = "SS", .Icon = "SS", .Kind = "Steady State",
                     .Description = "Steady State - Measure discrete emission and/or excitation spectra."}},
                .Make = &MakeOf<SteadyStateMode>,
                .Groups = G{.Brevita = 1},
                .NewKeepsLamp = true, .NewSwitchesLedOff = Led::UnlessAlreadyOff,
                .StartTools = StopAt::Untouched, .LampExcited = true, .CountsOnCounterInputs = true,
                .AfterRun = T{.Start = 0, .Stop = 0, .Erase = 1, .Save = 1, .SaveAs = 1},
                .Unit = Unit::Nanometres, .FullX = FullX::Monochromators, .Norm = Norm::Spectra,
                .Erase = Erase::Spectrum, .NewPlotKind = TreeItemType::SteadyState,
                .TextFormat = ScanTextFormat::SteadyState,
                .SetUpAgainAfterMca3Range = true,
                .AdcRebuild = ModeRow::AdcRebuildKind::Mode,
                .AdcRebuildName = "Steady State",
                .AsksXenonWarmUp = true,
                .CommentNeedsTextExport = true,
                .SpcFiles = true,
                .Refreshed = Refreshed::None, .ItemTipWithoutComment = true},
        ModeRow{.Number = 4, .Name = "TRES",
                .ShownName = "TRES", .StoredName = "TRES2",
                .Choices = {
                    {.Caption = "TRES", .Key = "TRES", .Icon = "TRES", .Kind = "TRES",
                     .Description = "TRES (Time Resolved Emission Spectra) - Generate a 3D dataset of counts vs time vs "
                                   "wavelength and take data slices at different time intervals to obtain time-resolved "
                                   "emission spectra."}},
                .Make = &MakeOf<TresScanMode>,
                .Groups = G{.TCSPC = true, .Brevita = 1},
                .StartTools = StopAt::EnabledOpenOff,
                .AfterRun = T{.Start = 0, .Stop = 0, .Erase = 0, .Save = 1, .SaveAs = 1, .Open = 1, .Tree = true},
                .FullX = FullX::TRESDecays, .Erase = Erase::ByTheMode,
                .ExportsRawCurves = true,
                .AdcRebuild = ModeRow::AdcRebuildKind::Mode,
                .AdcRebuildName = "TRES",
                .KeepsTresFile = true,
                .Commands = TresScanMode::BarCommands(), .OpenFile = &TresScanMode::OpenFile,
                .ReadFileAgain = &TresScanMode::ReadFileAgain},
        ModeRow{.Number = 5, .Name = "TurretScan",
                .ShownName = "TCSPC Turret Scan", .StoredName = "Turret Scan",
                .Choices = {
                    {.Caption = "TCSPC Turret Scan", .Key = "TURRETSCAN", .Icon = "TURRET", .Kind = "Turret Scan",
                     .Description = "Turret Scan - Perform a scan using the motorised sample turret.  Allows upto 4 "
                                   "separate samples to be acquired."}},
                .Make = &MakeOf<TurretScanMode>,
                .Groups = G{.TCSPC = true, .Brevita = 1},
                // The scan keeps its own tool states through the run: Start has none to set.
                .OverTurretPositions = true,
                .AfterRun = T{.Stop = 0, .Erase = 1, .Save = 1, .SaveAs = 1, .Tree = true},
                .Erase = Erase::TurretDecay,
                .SavedChannelTime = Time::ItemTCal,
                .ItemKindChoice = true, .SavedPairSameTCal = true,
                .SetUpAgainAfterMca3Range = true,
                .ExportsRawCurves = true,
                .AdcRebuild = ModeRow::AdcRebuildKind::Mode,
                .AdcRebuildName = "Turret Scan"},
        ModeRow{.Number = 6, .Name = "MCS",
                .ShownName = "MCS Lifetime", .StoredName = "MCS",
                .Choices = {
                    {.Caption = "MCS Lifetime", .Key = "MCS", .Icon = "MCS", .Kind = "MCS",
                     .Description = "MCS - Multi Channel Scaling."}},
                .Make = &MakeOf<McsMode>,
                .Counter = Counter::CounterBoard, .ItemPresets = Counter::CounterBoard, .Groups = G{.MCS = true},
                .NewSwitchesLedOff = Led::Always,
                .StartTools = StopAt::Untouched, .ShowsOwnAcquireText = true, .CountsOnCounterInputs = true,
                .PulsedBySyncOut = true,
                .AfterRun = T{.Erase = 1, .Save = 1, .SaveAs = 1},
                .Elapsed = Elapsed::CounterSweeps, .Unit = Unit::CounterDwell, .FullX = FullX::CounterChannels,
                .Erase = Erase::Decay,
                .SavedChannelTime = Time::CounterDwell, .ExportedChannelTime = Time::CounterDwell,
                .ItemKindChoice = true, .SavedPairSameTCal = true,
                .SetUpAgainAfterMca3Range = true,
                .ExportsRawCurves = true,
                .AdcRebuild = ModeRow::AdcRebuildKind::Mode,
                .AdcRebuildName = "MCS",
                .McsSettingsPage = true,
                .CounterBoardMcsSettings = true, .RatesByMcsCountMode = true, .OwnAlphaFigure = true,
                .AlphaClickOpensSettings = false, .LedGroup = LedGroup::Never,
                .Refreshed = Refreshed::CounterBoardMcs, .WidthChannelTime = Time::CounterDwell,
                .OffersSmartSettings = true},
        ModeRow{.Number = 7, .Name = "SequentialTCSPC",
                .ShownName = "Sequential TCSPC", .StoredName = "Sequential TCSPC",
                .Choices = {
                    {.Caption = "Sequential TCSPC", .Key = "SCANTCSPC", .Icon = "SEQTCSPC", .Kind = "Sequential TCSPC",
                     .Description = "Sequential TCPSC - Acquire multiple TCSPC measurements with or without external "
                                   "synchronisation."}},
                .Make = &MakeOf<SequentialTcspcMode>,
                .Groups = G{.TCSPC = true, .Brevita = 1},
                .StartTools = StopAt::Enabled,
                .AfterRun = T{.Stop = 0, .Save = 0, .SaveAs = 0, .Tree = true},
                .PresetReachedStartExpected = true,
                .AdcRebuild = ModeRow::AdcRebuildKind::Mode,
                .AdcRebuildName = "ScanTSCPC"},
        ModeRow{.Number = 8, .Name = "MRVScan",
                .ShownName = "MRV Scan", .StoredName = "MRV Scan",
                .Choices = {
                    {.Caption = "MRV Scan", .Key = "MRVSCAN", .Icon = "MRV", .Kind = "MRV Scan"}},
                .Make = &MakeOf<MrvScanMode>,
                .Groups = G{.TCSPC = true, .Brevita = 1},
                .StartTools = StopAt::Untouched, .ShowsOwnAcquireText = true,
                .DrawsOwnCurves = true, .AfterRun = T{.Stop = 0, .Save = 1, .SaveAs = 1},
                .CurveFromAnyIndex = true,
                .AdcRebuild = ModeRow::AdcRebuildKind::Mode,
                .AdcRebuildName = "MRVScan"},
        ModeRow{.Number = 9, .Name = "GSS",
                .ShownName = "Gated Steady State", .StoredName = "GSS",
                .Choices = {
                    {.Caption = "Gated Steady State", .Key = "GSS", .Icon = "SS", .Kind = "Gated Steady State",
                     .Description = "GSS (Gated Steady State) - Steady state scan using pulsed excitation source and gated "
                                   "photon counting acquisition."}},
                .Make = &MakeOf<GatedSteadyStateMode>,
                .Groups = G{.Brevita = 1},
                .NewSwitchesLedOff = Led::Always,
                .StartTools = StopAt::Untouched, .LampExcited = true, .ShowsOwnAcquireText = true,
                .CountsOnCounterInputs = true,
                .AfterRun = T{.Start = 0, .Stop = 0, .Erase = 1, .Save = 1, .SaveAs = 1},
                .Unit = Unit::Nanometres, .FullX = FullX::Monochromators, .Norm = Norm::GatedSpectra,
                .Erase = Erase::Spectrum, .NewPlotKind = TreeItemType::GatedSteadyState,
                .TextFormat = ScanTextFormat::Gated,
                .SetUpAgainAfterMca3Range = true,
                .AdcRebuild = ModeRow::AdcRebuildKind::Mode,
                .AdcRebuildName = "GSS",
                .Refreshed = Refreshed::None, .ItemTipWithoutComment = true},
        ModeRow{.Number = 10, .Name = "FastMCS",
                .ShownName = "Fast MCS", .StoredName = "Fast MCS",
                .Choices = {
                    {.Caption = "Fast MCS", .Key = "FMCS", .Icon = "MCS", .Kind = "Fast MCS",
                     .Description = "Fast MCS - Multi Channel Scaling using the P7886/P7887/P7888 DAQ card."}},
                .Make = &MakeOf<FastMcsMode>,
                .Counter = Counter::FastCard, .ItemPresets = Counter::FastCard, .Groups = G{.FastMCS = true, .Brevita = 1},
                .NewSwitchesLedOff = Led::UnlessAlreadyOff,
                .StartTools = StopAt::Enabled, .CountsOnCounterInputs = true, .PulsedBySyncOut = true,
                .AfterRun = T{.Start = 1, .Stop = 0, .Erase = 1, .Save = 1, .SaveAs = 1}, .NoReverseAfterRun = true,
                // The fast MCS card's curves are multiscaler sweeps: their channels are dwell times.
                .Elapsed = Elapsed::FastSweeps, .Unit = Unit::FastDwell, .Erase = Erase::Decay,
                .SavedChannelTime = Time::FastDwell, .ExportedChannelTime = Time::FastDwell,
                .ItemKindChoice = true, .SavedPairSameTCal = true,
                .Mca3Range = ModeRow::Mca3RangeSetting::FastMcs,
                .ExportsRawCurves = true,
                .OwnAlphaFigure = true, .AlphaClickOpensSettings = false, .Refreshed = Refreshed::FastMcs,
                .WidthChannelTime = Time::FastDwell, .OffersItemProperties = true, .OffersSmartSettings = true},
        ModeRow{.Number = 11, .Name = "TempScan",
                .ShownName = "TCSPC Temperature Scan", .StoredName = "Temperature Scan",
                .Choices = {
                    {.Caption = "TCSPC Temperature Scan", .Key = "TEMPSCAN", .Icon = "TEMP", .Kind = "Temperature Scan",
                     .Description = "Temperature Scan - Perform sample measurements over a defined range of temperatures."}},
                .Make = &MakeOf<TempScanMode>,
                .Groups = G{.TCSPC = true, .Brevita = 1},
                .StartTools = StopAt::Enabled, .RecordsBiasedAmp = true,
                .AfterRun = T{.Stop = 0, .Save = 1},
                .SavedChannelTime = Time::ItemTCal,
                .ItemKindChoice = true,
                .ExportsRawCurves = true,
                .OffersItemProperties = true},
        ModeRow{.Number = 12, .Name = "MCA3MCS",
                .ShownName = "Fast MCS (MCA3)", .StoredName = "MCS",
                .Choices = {
                    {.Caption = "Fast MCS (MCA3)", .Key = "MCA3MCS", .Icon = "MCS", .Kind = "MCA3 MCS",
                     .Description = "MCA3 MCS - Multi Channel Scaling using the MCA3-FADC DAQ card."}},
                .Make = &MakeOf<Mca3McsMode>,
                .Counter = Counter::MCA3Card, .ItemPresets = Counter::MCA3Card, .Groups = G{.MCA3MCS = true, .Brevita = 2},
                .NewSwitchesLedOff = Led::UnlessAlreadyOff,
                .StartTools = StopAt::Enabled, .CountsOnCounterInputs = true, .PulsedBySyncOut = true,
                .AfterRun = T{.Start = 1, .Stop = 0, .Erase = 1, .Save = 1, .SaveAs = 1},
                .Elapsed = Elapsed::MCA3Sweeps, .Unit = Unit::MCA3Dwell, .Erase = Erase::Decay,
                .SavedChannelTime = Time::MCA3Dwell, .ExportedChannelTime = Time::MCA3Dwell,
                .ItemKindChoice = true, .SavedPairSameTCal = true,
                .Mca3Range = ModeRow::Mca3RangeSetting::Mca3Mcs,
                .SetUpAgainAfterMca3Range = true,
                .ExportsRawCurves = true,
                .AdcRebuild = ModeRow::AdcRebuildKind::Mode,
                .AdcRebuildName = "MCA3MCS",
                .AdcSizeKept = ModeRow::AdcSizeKeeper::Mca3McsRange,
                .OwnAlphaFigure = true, .AlphaClickOpensSettings = false, .Refreshed = Refreshed::Mca3Mcs,
                .WidthChannelTime = Time::MCA3Dwell, .OffersSmartSettings = true},
        ModeRow{.Number = 13, .Name = "MicroTCSPCSingle",
                .ShownName = "TCSPC Single point", .StoredName = "Microscope TCSPC - Single point",
                .Choices = {
                    {.Caption = "TCSPC Single point", .Key = "MICROSCOPE_SINGLE_TCSPC",
                     .Icon = "MICROSCOPE_SINGLE_TCSPC", .Kind = "Microscope single point TCSPC",
                     .Description = "Microscope TCSPC Lifetime - TCSPC for single point microscope application"}},
                .Make = &MakeOf<MicroTcspcSingleMode>,
                .Scope = Scope::SinglePoint, .Groups = G{.TCSPC = true, .Microscope = true, .Brevita = 1},
                .KeepsTCSPCPresets = true,
                .StartTools = StopAt::Enabled, .RecordsBiasedAmp = true,
                .AfterRun = T{.Stop = 0, .Erase = 1, .Save = 1, .SaveAs = 1, .Tree = true},
                .Erase = Erase::Decay,
                .SavedChannelTime = Time::ItemTCal,
                .CopiesCurve = true, .ItemKindChoice = true, .SavedPairSameTCal = true,
                .ExportsRawCurves = true,
                .AdcRebuild = ModeRow::AdcRebuildKind::MicroscopeSingle,
                .AdcInitsBiasedAmp = true,
                .OffersItemProperties = true, .OffersSmartSettings = true, .KeepsPointPhotos = true,
                .MicroscopeRoot = "Microscope TCSPC", .MicroscopeFirstRoot = "Microscope TCSPC",
                .MicroscopeTools = {.Save = true, .Start = true, .Erase = true, .RevX = true, .PromptDecay = true}},
        ModeRow{.Number = 14, .Name = "MicroTCSPCScan",
                .ShownName = "TCSPC multi point Mapping", .StoredName = "Microscope TCSPC - Scanning",
                .Choices = {
                    {.Caption = "TCSPC multi point Mapping", .Key = "MICROSCOPE_SCANNING_TCSPC",
                     .Icon = "MICROSCOPE_SCANNING_TCSPC", .Kind = "Microscope mapping TCSPC",
                     .Description = "Microscope TCSPC Lifetime - Multi point mapping microscope application",
                     .MappingMode = 0},
                    {.Caption = "TCSPC FLIM", .Key = "MICROSCOPE_FAST_SCANNING_TCSPC",
                     .Icon = "MICROSCOPE_SCANNING_TCSPC", .Kind = "Microscope FLIM",
                     .Description = "Microscope TCSPC Lifetime - FLIM microscope application", .MappingMode = 3}},
                .Make = &MakeOf<MicroscopeMappingMode>,
                .Scope = Scope::Scanning, .ScanFile = MicroScan::Kind::Tcspc,
                .Groups = G{.TCSPC = true, .Microscope = true, .Brevita = 1},
                .KeepsTCSPCPresets = true,
                .StartTools = StopAt::Enabled, .RecordsBiasedAmp = true,
                .AfterRun = T{.Start = 0, .Stop = 0, .Erase = 0, .Save = 0, .SaveAs = 1, .Open = 1, .Tree = true},
                .Erase = Erase::ByTheMode,
                .ExportsRawCurves = true,
                .AdcRebuild = ModeRow::AdcRebuildKind::MicroscopeScanning,
                .AdcInitsBiasedAmp = true,
                .OpenFile = &MicroscopeMappingMode::OpenFile,
                .MicroscopeRoot = "Microscope TCSPC", .MicroscopeTools = {.RevX = true}},
        // The microscope MCS modes: the chooser never offers them and this build has no class
        // for them.
        ModeRow{.Number = 15, .Name = "MicroMCSSingle",
                .ShownName = "MicroMCS - Single point", .StoredName = "Microscope MCS - Single point",
                .Counter = Counter::CounterBoard, .ItemPresets = Counter::CounterBoard,
                .Groups = G{.MCS = true, .Microscope = true},
                .ShowsOwnAcquireText = true, .CountsOnCounterInputs = true, .PulsedBySyncOut = true,
                .Elapsed = Elapsed::Untouched, .Unit = Unit::CounterDwell, .Erase = Erase::Decay,
                .ExportedChannelTime = Time::CounterDwell,
                .StartWithoutClass = ModeRow::UnbuiltStart::Nothing,
                .ExportsRawCurves = true,
                .CounterBoardMcsSettings = true, .AlphaClickOpensSettings = false, .LedGroup = LedGroup::Never,
                .Refreshed = Refreshed::None},
        ModeRow{.Number = 16, .Name = "MicroMCSScan",
                .ShownName = "MicroMCS - Scan", .StoredName = "Microscope MCS - Scanning",
                .Counter = Counter::CounterBoard, .Groups = G{.MCS = true, .Microscope = true},
                .StartTools = StopAt::Enabled,
                .LedGroup = LedGroup::Never, .Refreshed = Refreshed::None},
        ModeRow{.Number = 17, .Name = "FastMCSSingle",
                .ShownName = "Fast MCS Single point", .StoredName = "Fast MCS Single point",
                .Choices = {
                    {.Caption = "Fast MCS Single point", .Key = "MICROSCOPE_SINGLE_FASTMCS",
                     .Icon = "MICROSCOPE_SINGLE_TCSPC", .Kind = "Microscope single point Fast MCS",
                     .Description = "Microscope Fast MCS Lifetime - Fast MCS for single point microscope application"}},
                .Make = &MakeOf<MicroFastMcsSingleMode>,
                .Scope = Scope::SinglePoint, .Counter = Counter::FastCard, .ItemPresets = Counter::FastCard,
                .Groups = G{.FastMCS = true, .Microscope = true, .Brevita = 1},
                .NewSwitchesLedOff = Led::UnlessAlreadyOff,
                .StartTools = StopAt::Enabled, .CountsOnCounterInputs = true, .PulsedBySyncOut = true,
                .AfterRun = T{.Start = 1, .Stop = 0, .Erase = 1, .Save = 1, .SaveAs = 1}, .NoReverseAfterRun = true,
                .Elapsed = Elapsed::FastSweeps, .Unit = Unit::FastDwell, .Erase = Erase::Decay,
                .SavedChannelTime = Time::FastDwell, .ExportedChannelTime = Time::FastDwell,
                .ItemKindChoice = true,
                .ExportsRawCurves = true,
                .LedGroup = LedGroup::OnRefresh, .Refreshed = Refreshed::FastMcs, .WidthChannelTime = Time::FastDwell,
                .OffersItemProperties = true, .OffersSmartSettings = true, .KeepsPointPhotos = true,
                .MicroscopeRoot = "Microscope FAST MCS", .MicroscopeFirstRoot = "Microscope FASTMCS",
                .MicroscopeTools = {.Save = true, .Start = true, .Erase = true, .PromptDecay = true}},
        ModeRow{.Number = 18, .Name = "FastMCSMapping",
                .ShownName = "Fast MCS Mapping", .StoredName = "Fast MCS Mapping",
                .Choices = {
                    {.Caption = "Fast MCS Mapping", .Key = "MICROSCOPE_SCANNING_FASTMCS",
                     .Icon = "MICROSCOPE_SCANNING_TCSPC", .Kind = "Microscope mapping Fast MCS",
                     .Description = "Microscope Fast MCS Lifetime - Fast MCS for scanning microscope application"}},
                .Make = &MakeOf<MicroscopeMappingMode>,
                .Scope = Scope::Scanning, .ScanFile = MicroScan::Kind::FastMcs, .Counter = Counter::FastCard,
                .Groups = G{.FastMCS = true, .Microscope = true, .Brevita = 1},
                .NewSwitchesLedOff = Led::UnlessAlreadyOff,
                .StartTools = StopAt::Enabled,
                .AfterRun = T{.Start = 0, .Stop = 0, .Erase = 0, .Save = 0, .SaveAs = 1, .Open = 1, .Tree = true},
                .NoReverseAfterRun = true,
                // The map's curves are fast MCS sweeps too: their channels are dwell times.
                .Unit = Unit::FastDwell, .FullX = FullX::FastMappingRange, .Erase = Erase::ByTheMode,
                .ExportedChannelTime = Time::FastDwell,
                .ExportsRawCurves = true,
                .OpenFile = &MicroscopeMappingMode::OpenFile,
                .LedGroup = LedGroup::Never, .Refreshed = Refreshed::None, .WidthChannelTime = Time::FastDwell,
                .MicroscopeRoot = "Microscope FAST MCS"},
        ModeRow{.Number = 19, .Name = "FRAPSingle",
                .ShownName = "FRAP Single Point", .StoredName = "Microscope FRAP - Single Point",
                .Choices = {
                    {.Caption = "FRAP Single Point", .Key = "MICROSCOPE_FRAP",
                     .Icon = "MICROSCOPE_SINGLE_TCSPC", .Kind = "Microscope FRAP",
                     .Description = "Microscope FRAP - Single point FRAP measurement"}},
                .Make = &MakeOf<FrapMode>,
                .Scope = Scope::SinglePoint, .Groups = G{.TCSPC = true, .Microscope = true, .Brevita = 1},
                .StartTools = StopAt::Enabled,
                .AfterRun = T{.Start = 0, .Stop = 0, .Erase = 1, .Save = 1, .SaveAs = 1},
                .Unit = Unit::Seconds, .FullX = FullX::AcquisitionTime, .Erase = Erase::Spectrum,
                .NewPlotKind = TreeItemType::FRAP,
                .TextFormat = ScanTextFormat::Frap,
                .AdcRebuild = ModeRow::AdcRebuildKind::MicroscopeSingle,
                .MicroscopeRoot = "Microscope FRAP", .MicroscopeFirstRoot = "Microscope FRAP", .MicroscopeFrap = true,
                .MicroscopeTools = {.Start = true, .Erase = true}},
    };
}

// The table lives in a function-local static that is built on the first call and kept until exit.
// C++ makes that first initialisation thread-safe, and because it is lazy, code running during
// static initialisation can call it without depending on the order in which files are initialised.
// Outside callers see the rows only through Rows(), as const.
std::vector<ModeRow>& MutableRows() {
    static std::vector<ModeRow> rows = Build();
    return rows;
}

// Factories tests put in place of a row's own, by mode number.
std::vector<ScopedFactory::Factory>& Overrides() {
    // One empty slot per row, created when first needed and sized from the table, so every number
    // Find accepts has a slot. ScopedFactory writes through at(), which throws std::out_of_range
    // for any other number, including a negative one that turns into a huge size_t.
    static std::vector<ScopedFactory::Factory> overrides(MutableRows().size());
    return overrides;
}

// Counts override changes: each ScopedFactory construction and each destruction adds one.
// Generation() returns it, so a caller that cached something derived from the factories can
// compare two readings to see whether any factory changed.
int g_generation = 0;

// Returns a pointer into the override vector, or null when the number is outside the table or its
// slot holds an empty std::function. The vector is never resized after creation, so the pointer
// stays valid, though the function it points to changes when a ScopedFactory is made or destroyed.
const ScopedFactory::Factory* OverrideOf(qint16 mode) {
    const auto& o = Overrides();
    // The range test runs first and short-circuits, so a negative or too-large mode returns null
    // without indexing; !o[i] is true for an empty std::function.
    if (mode < 0 || mode >= static_cast<qint16>(o.size()) || !o[static_cast<size_t>(mode)]) return nullptr;
    return &o[static_cast<size_t>(mode)];
}

} // namespace

// Read-only access to the single table; callers get a reference, never a copy.
const std::vector<ModeRow>& Rows() { return MutableRows(); }

// The mode number is the index: Find(4) returns the TRES row, while Find(-1) and Find(20) return
// null.
const ModeRow* Find(qint16 mode) {
    const auto& rows = Rows();
    // The size is cast to qint16 so it can be compared with the signed mode; with twenty rows the
    // cast does not narrow.
    if (mode < 0 || mode >= static_cast<qint16>(rows.size())) return nullptr;
    // Returns the address of the stored row; the table is never resized once built, so the pointer
    // stays valid for the life of the program.
    return &rows[static_cast<size_t>(mode)];
}

// Tries the rows in mode order and returns the first whose ChoiceOf accepts the caption, or null
// when none does; if two rows accepted the same caption, the lower number would win.
const ModeRow* FindByCaption(const QString& caption) {
    for (const ModeRow& row : Rows())
        if (row.ChoiceOf(caption)) return &row;
    return nullptr;
}

// Returns the first row flagged SavesMeasurementFile. In the table above only row 1, Lifetime,
// sets that flag, so this returns that row until another row sets it too.
const ModeRow* MeasurementFileMode() {
    for (const ModeRow& row : Rows())
        if (row.SavesMeasurementFile) return &row;
    return nullptr;
}

// Flattens every choice of every row into the chooser's list, in mode order and then in choice
// order, pairing each choice with IsModeBuilt for its row. Row 14 contributes two entries and rows
// without Choices contribute none. The result is a copy taken at call time: it reflects the
// overrides active then and does not follow later ScopedFactory changes.
NewMeasurementRule::Catalogue ChooserCatalogue() {
    NewMeasurementRule::Catalogue out;
    for (const ModeRow& row : Rows())
        for (const ModeChoice& choice : row.Choices) out.push_back({choice, IsModeBuilt(row.Number)});
    return out;
}

// Never null: an unknown number falls back to row 0, the Unknown row, so callers can read its
// fields without a check. RowOf(25), for example, returns the row with NoMeasurement set and the
// Unbuilt answers for Start and Save.
const ModeRow& RowOf(qint16 mode) {
    const ModeRow* row = Find(mode);
    // Rows().front() is row 0, because Build lists the rows by number starting with the Unknown
    // row.
    return row ? *row : Rows().front();
}


// True when the number names a row and either the row can build its own mode or a test factory is
// installed for it. Built() is tried first, so the override lookup runs only for rows that cannot
// build themselves.
bool IsModeBuilt(qint16 mode) {
    const ModeRow* row = Find(mode);
    return row && (row->Built() || OverrideOf(mode));
}

// False when no row accepts the caption; otherwise the built state of the first row that does, so
// both of row 14's captions always get the same answer.
bool IsCaptionBuilt(const QString& caption) {
    const ModeRow* row = FindByCaption(caption);
    return row && IsModeBuilt(row->Number);
}

// Returns a new mode that the caller owns, or null for a number outside the table or for a row
// that is neither built nor overridden. An installed override wins even over a built row, which is
// how a test substitutes its own mode. The row is passed to the factory so one factory can serve
// several rows, as MakeOf<MicroscopeMappingMode> does for rows 14 and 18.
std::unique_ptr<Mode> Make(qint16 mode, ModeContext& context) {
    const ModeRow* row = Find(mode);
    if (!row) return nullptr;
    // The override gets the same context and row that the row's own factory would get, and its
    // result is returned even when it is null.
    if (const ScopedFactory::Factory* make = OverrideOf(mode)) return (*make)(context, *row);
    // Checked before calling through row->Make, so a row that reports itself unbuilt yields null
    // rather than having its Make called.
    if (!row->Built()) return nullptr;
    // Calls the row's MakeOf instance, which picked the constructor for that mode class at compile
    // time.
    return row->Make(context, *row);
}

// Installs make for one mode for the lifetime of this object. The previous content of the slot is
// overwritten, not kept, so with two nested ScopedFactory objects for the same mode the slot is
// left empty, not holding the outer factory, once the inner one is destroyed.
ScopedFactory::ScopedFactory(qint16 mode, Factory make) : m_mode(mode) {
    // at() throws for a mode outside the table before anything changes.
    Overrides().at(static_cast<size_t>(mode)) = std::move(make);
    // Reached only after the slot is written, so a throwing at() leaves the count unchanged.
    ++g_generation;
}

// Empties the slot rather than restoring an earlier factory, then bumps the generation again, so
// constructing and destroying one ScopedFactory advances Generation() by two.
ScopedFactory::~ScopedFactory() {
    // Uses the mode stored at construction; at() succeeded for the same index then, and the
    // vector's size has not changed since.
    Overrides().at(static_cast<size_t>(m_mode)) = nullptr;
    ++g_generation;
}

// Starts at 0 and changes only through ScopedFactory; two equal readings mean no factory was
// installed or removed in between.
int Generation() { return g_generation; }

// Every TRES document is a TresSetDocument; the surroundings are moved in, and the caller receives
// shared ownership of the new document.
std::shared_ptr<TresDocument> MakeTresDocument(ModeWindow& window, TresDocument::Surroundings surroundings) {
    return std::make_shared<TresSetDocument>(window, std::move(surroundings));
}

} // namespace ModeTable

namespace {

// The chooser on a fully equipped instrument, so the picture shows every entry of the table
// (this build's limits aside).
[[maybe_unused]] const bool kModeTableChooserScreenshot =
    ScreenshotRegistry::Register(QStringLiteral("FNewMeasurement"), []() -> QWidget* {
        // The lambda runs when the registry asks for the picture, not at registration, so the
        // catalogue is read at that later point; since Rows() builds the table on first use, it is
        // there whenever this runs.
        NewMeasurementRule::Inputs in;
        // The fields are set one by one on a default-constructed Inputs, so any field not named
        // here keeps its default value.
        in.CardType = 4;
        in.Monos[0] = {true, 1};
        in.Monos[1] = {true, 1};
        in.Present6602 = true;
        in.ShowGSSMode = true;
        in.P7886Present = true;
        in.MCSSupported = true;
        in.HubPresent = true;
        in.MRVIsPresent = true;
        in.TurretValid = true;
        in.TempControlPresent = true;
        in.MicroscopePresent = true;
        // A new FNewMeasurement is created on each call; its catalogue marks a mode built if a
        // ScopedFactory for that mode is active at that moment.
        return new FNewMeasurement(in, ModeTable::ChooserCatalogue());
    });

} // namespace
