#include "ModeTable.h"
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
#include "TurretScanMode.h"
#include "MicroscopeMappingMode.h"
#include <type_traits>

namespace ModeTable {
namespace {

using Run = ModeRow::RunKind;
using StopAt = ModeRow::StopAtStart;

// A mode is handed the roles its constructor asks for: every mode the window's (ModeWindow),
// the TRES scan its document, the microscope modes theirs.
template <class M>
std::unique_ptr<Mode> MakeOf(ModeContext& context, const ModeRow& row) {
    ModeWindow& window = context;
    if constexpr (std::is_constructible_v<M, ModeWindow&, TresDocument&, const ModeRow&>)
        return std::make_unique<M>(window, static_cast<TresDocument&>(context), row);
    else if constexpr (std::is_constructible_v<M, ModeWindow&, MicroscopeDocument&, const ModeRow&>)
        return std::make_unique<M>(window, static_cast<MicroscopeDocument&>(context), row);
    else
        return std::make_unique<M>(window, row);
}

std::vector<ModeRow> Build() {
    std::vector<ModeRow> rows(20);
    for (qint16 n = 0; n < 20; ++n) rows[n].Number = n;
    const auto row = [&rows](qint16 n) -> ModeRow& { return rows[n]; };

    // Names and captions.
    const char* names[20] = {"Unknown", "TCSPC", "Anisotropy", "SteadyState", "TRES", "TurretScan", "MCS",
                             "SequentialTCSPC", "MRVScan", "GSS", "FastMCS", "TempScan", "MCA3MCS",
                             "MicroTCSPCSingle", "MicroTCSPCScan", "MicroMCSSingle", "MicroMCSScan", "FastMCSSingle",
                             "FastMCSMapping", "FRAPSingle"};
    for (qint16 n = 0; n < 20; ++n) rows[n].Name = names[n];
    row(1).Captions = {QStringLiteral("Lifetime")};
    row(2).Captions = {QStringLiteral("Anisotropy")};
    row(3).Captions = {QStringLiteral("Steady State")};
    row(4).Captions = {QStringLiteral("TRES")};
    row(5).Captions = {QStringLiteral("TCSPC Turret Scan")};
    row(6).Captions = {QStringLiteral("MCS Lifetime")};
    row(7).Captions = {QStringLiteral("Sequential TCSPC")};
    row(8).Captions = {QStringLiteral("MRV Scan")};
    row(9).Captions = {QStringLiteral("Gated Steady State")};
    row(10).Captions = {QStringLiteral("Fast MCS")};
    row(11).Captions = {QStringLiteral("TCSPC Temperature Scan")};
    row(12).Captions = {QStringLiteral("Fast MCS (MCA3)")};
    row(13).Captions = {QStringLiteral("TCSPC Single point")};
    row(14).Captions = {QStringLiteral("TCSPC multi point Mapping"), QStringLiteral("TCSPC FLIM")};
    row(17).Captions = {QStringLiteral("Fast MCS Single point")};
    row(18).Captions = {QStringLiteral("Fast MCS Mapping")};
    row(19).Captions = {QStringLiteral("FRAP Single Point")};

    // Card-driven and host-driven runs.
    for (qint16 n : {1, 2, 4, 5, 7, 8, 11, 13, 14}) row(n).Run = Run::CardDriven;
    for (qint16 n : {3, 6, 9, 10, 12, 17, 18, 19}) row(n).Run = Run::HostDriven;

    for (qint16 n : {3, 6, 9, 10, 12, 17, 18}) row(n).LedOff = true;
    for (qint16 n : {3, 10, 12, 17, 18}) row(n).NewSwitchesLedOff = ModeRow::NewLedOff::UnlessAlreadyOff;
    for (qint16 n : {6, 9}) row(n).NewSwitchesLedOff = ModeRow::NewLedOff::Always;
    for (qint16 n : {13, 14, 17, 18, 19}) row(n).NewDeletesPhoto = true;
    for (qint16 n : {3, 6, 9, 10, 12, 15, 17}) row(n).CountsOnCounterInputs = true;
    for (qint16 n : {6, 10, 12, 15, 17}) row(n).PulsedBySyncOut = true;
    for (qint16 n : {1, 13, 14}) row(n).KeepsTCSPCPresets = true;
    for (qint16 n : {1, 11, 13, 14}) row(n).RecordsBiasedAmp = true;
    for (qint16 n : {6, 8, 9, 15}) row(n).ShowsOwnAcquireText = true;

    // Tool states at the start of a run (mode 5 and the never-offered 15 have none).
    for (qint16 n : {1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 18, 19}) {
        row(n).HasStartTools = true;
        row(n).StopTool = StopAt::Enabled;
    }
    row(2).StopTool = StopAt::EnabledOnPlot1;
    row(4).StopTool = StopAt::EnabledOpenOff;
    for (qint16 n : {3, 6, 8, 9}) row(n).StopTool = StopAt::Untouched;

    // Tool states at the end of a run (a tool not named is left alone).
    using T = ModeRow::StopTools;
    const auto after = [&](std::initializer_list<qint16> modes, ModeRow::StopTools t) {
        for (qint16 n : modes) {
            row(n).HasStopTools = true;
            row(n).AfterRun = t;
        }
    };
    after({1, 5, 13}, T{.Stop = 0, .Erase = 1, .Save = 1, .SaveAs = 1, .Tree = true});
    after({2}, T{.Start = 0, .Stop = 0, .Erase = 1, .Save = 1, .SaveAs = 1, .Tree = true});
    after({3, 9, 19}, T{.Start = 0, .Stop = 0, .Erase = 1, .Save = 1, .SaveAs = 1});
    after({4}, T{.Start = 0, .Stop = 0, .Erase = 0, .Save = 1, .SaveAs = 1, .Open = 1, .Tree = true});
    after({6}, T{.Erase = 1, .Save = 1, .SaveAs = 1});
    after({7}, T{.Stop = 0, .Save = 0, .SaveAs = 0, .Tree = true});
    after({8}, T{.Stop = 0, .Save = 1, .SaveAs = 1});
    after({10, 12, 17}, T{.Start = 1, .Stop = 0, .Erase = 1, .Save = 1, .SaveAs = 1});
    after({11}, T{.Stop = 0, .Save = 1});
    after({14, 18}, T{.Start = 0, .Stop = 0, .Erase = 0, .Save = 0, .SaveAs = 1, .Open = 1, .Tree = true});
    for (qint16 n : {10, 17, 18}) row(n).NoReverseAfterRun = true;

    // Hardware-tree groups (Brevita: the LED source's rule).
    using G = ModeRow::HardwareGroups;
    for (qint16 n : {1, 2, 4, 5, 7, 8, 11}) row(n).Groups = G{.TCSPC = true, .Brevita = 1};
    for (qint16 n : {3, 9}) row(n).Groups = G{.Brevita = 1};
    row(6).Groups = G{.MCS = true};
    row(10).Groups = G{.FastMCS = true, .Brevita = 1};
    row(12).Groups = G{.MCA3MCS = true, .Brevita = 2};
    for (qint16 n : {13, 14, 19}) row(n).Groups = G{.TCSPC = true, .Microscope = true, .Brevita = 1};
    for (qint16 n : {15, 16}) row(n).Groups = G{.MCS = true, .Microscope = true};
    for (qint16 n : {17, 18}) row(n).Groups = G{.FastMCS = true, .Microscope = true, .Brevita = 1};

    // Item views.
    row(2).ItemViews = {QStringLiteral("HandleAnisotropyClick")};
    row(3).ItemViews = {QStringLiteral("HandleSSClick")};
    row(4).ItemViews = {QStringLiteral("HandleTRESClick")};
    row(5).ItemViews = {QStringLiteral("HandleTurretClick")};
    row(6).ItemViews = {QStringLiteral("HandleMCSClick")};
    row(7).ItemViews = {QStringLiteral("HandleScanTCSPCClick")};
    row(8).ItemViews = {QStringLiteral("HandleMRVScanClick")};
    row(9).ItemViews = {QStringLiteral("HandleGSSClick")};
    row(10).ItemViews = row(17).ItemViews = {QStringLiteral("HandleFastMCSClick")};
    row(11).ItemViews = {QStringLiteral("HandleTempScanClick")};
    row(12).ItemViews = {QStringLiteral("HandleMCA3MCSClick")};
    row(13).ItemViews = {QStringLiteral("HandleMicroSingleClick")};
    row(14).ItemViews = row(18).ItemViews = {QStringLiteral("HandleMicroScanClick")};
    row(15).ItemViews = {QStringLiteral("HandleMCSClick"), QStringLiteral("HandleMicroSingleClick")};
    row(16).ItemViews = {QStringLiteral("HandleMCSClick"), QStringLiteral("HandleMicroScanClick")};
    row(19).ItemViews = {QStringLiteral("HandleFRAPClick")};

    // The Save command's extra log line before a pair is saved.
    row(5).SaveLogLine = "AFMain.SaveFile: TSCPC saving in TurretScan mode";
    row(6).SaveLogLine = "TCSPC saving in MCS mode";
    row(10).SaveLogLine = "AFMain.SaveFile: FastMCS mode";
    row(12).SaveLogLine = "AFMain.SaveFile: MCA3MCS mode";
    row(13).SaveLogLine = "AFMain.SaveFile: TSCPC saving in Microscope Single point mode";
    row(17).SaveLogLine = "AFMain.SaveFile: FASTMCS saving in Microscope Single point mode";

    row(5).RunTimeAcrossPositions = true;
    row(5).MovesOwnOptics = true;
    row(8).DrawsOwnCurves = true;
    for (qint16 n : {3, 9}) row(n).LampExcited = true;

    // The MCS counters: of the hardware tree's nodes and the items' presets.
    using Counter = ModeRow::McsCounter;
    for (qint16 n : {6, 15, 16}) row(n).Counter = Counter::CounterBoard;
    for (qint16 n : {10, 17, 18}) row(n).Counter = Counter::FastCard;
    row(12).Counter = Counter::MCA3Card;
    for (qint16 n : {6, 15}) row(n).ItemPresets = Counter::CounterBoard;
    for (qint16 n : {10, 17}) row(n).ItemPresets = Counter::FastCard;
    row(12).ItemPresets = Counter::MCA3Card;

    // New Plot: the steady-state, gated steady-state and FRAP trees (spectra and FRAP curves).
    row(3).NewPlotKind = 5;
    row(9).NewPlotKind = 7;
    row(19).NewPlotKind = 8;

    // The information bar and the X axis.
    using Elapsed = ModeRow::ElapsedPanel;
    row(6).Elapsed = Elapsed::CounterSweeps;
    for (qint16 n : {10, 17}) row(n).Elapsed = Elapsed::FastSweeps;
    row(12).Elapsed = Elapsed::MCA3Sweeps;
    row(15).Elapsed = Elapsed::Untouched;
    using Unit = ModeRow::XUnit;
    for (qint16 n : {3, 9}) row(n).Unit = Unit::Nanometres;
    row(19).Unit = Unit::Seconds;
    for (qint16 n : {6, 15}) row(n).Unit = Unit::CounterDwell;
    // The fast MCS map's curves are multiscaler sweeps too: their channels are dwell times.
    for (qint16 n : {10, 17, 18}) row(n).Unit = Unit::FastDwell;
    row(12).Unit = Unit::MCA3Dwell;
    using FullX = ModeRow::FullXRange;
    for (qint16 n : {3, 9}) row(n).FullX = FullX::Monochromators;
    row(4).FullX = FullX::TRESDecays;
    row(6).FullX = FullX::CounterChannels;
    row(18).FullX = FullX::FastMappingRange;
    row(19).FullX = FullX::AcquisitionTime;
    row(3).Norm = ModeRow::PeakNorm::Spectra;
    row(9).Norm = ModeRow::PeakNorm::GatedSpectra;

    // The microscope: single points and scans (the stage calibration sets them up again).
    for (qint16 n : {13, 17, 19}) row(n).Scope = ModeRow::Microscope::SinglePoint;
    for (qint16 n : {14, 18}) row(n).Scope = ModeRow::Microscope::Scanning;

    // Erase.
    using Erase = ModeRow::EraseKind;
    for (qint16 n : {1, 6, 10, 12, 13, 15, 17}) row(n).Erase = Erase::Decay;
    row(2).Erase = Erase::Anisotropy;
    for (qint16 n : {3, 9, 19}) row(n).Erase = Erase::Spectrum;
    row(5).Erase = Erase::TurretDecay;
    for (qint16 n : {4, 14, 18}) row(n).Erase = Erase::ByTheMode;

    // The time of a channel in a saved TCSPC data set.
    using ChannelTime = ModeRow::ChannelTime;
    for (qint16 n : {1, 5, 11, 13}) row(n).SavedChannelTime = ChannelTime::ItemTCal;
    row(6).SavedChannelTime = ChannelTime::CounterDwell;
    for (qint16 n : {10, 17}) row(n).SavedChannelTime = ChannelTime::FastDwell;
    row(12).SavedChannelTime = ChannelTime::MCA3Dwell;
    for (qint16 n : {10, 17}) row(n).SavedFromFastCard = true;
    for (qint16 n : {6, 15}) row(n).ExportedChannelTime = ChannelTime::CounterDwell;
    for (qint16 n : {10, 17, 18}) row(n).ExportedChannelTime = ChannelTime::FastDwell;
    row(12).ExportedChannelTime = ChannelTime::MCA3Dwell;
    // Start before any measurement was chosen; the microscope MCS point, which the chooser never
    // offers, has nothing to start.
    row(0).StartWithoutClass = ModeRow::UnbuiltStart::NoMeasurementChosen;
    row(0).SaveWithoutClass = ModeRow::UnbuiltSave::UnknownTypeBox;
    row(15).StartWithoutClass = ModeRow::UnbuiltStart::Nothing;

    // The modes this program builds.
    row(1).Make = &MakeOf<TcspcMode>;
    row(5).Make = &MakeOf<TurretScanMode>;
    row(11).Make = &MakeOf<TempScanMode>;
    row(6).Make = &MakeOf<McsMode>;
    row(10).Make = &MakeOf<FastMcsMode>;
    row(12).Make = &MakeOf<Mca3McsMode>;
    row(7).Make = &MakeOf<SequentialTcspcMode>;
    row(8).Make = &MakeOf<MrvScanMode>;
    row(2).Make = &MakeOf<AnisotropyMode>;
    row(19).Make = &MakeOf<FrapMode>;
    row(3).Make = &MakeOf<SteadyStateMode>;
    row(9).Make = &MakeOf<GatedSteadyStateMode>;
    row(4).Make = &MakeOf<TresScanMode>;
    row(13).Make = &MakeOf<MicroTcspcSingleMode>;
    row(17).Make = &MakeOf<MicroFastMcsSingleMode>;
    for (qint16 n : {14, 18}) row(n).Make = &MakeOf<MicroscopeMappingMode>;
    return rows;
}

std::vector<ModeRow>& MutableRows() {
    static std::vector<ModeRow> rows = Build();
    return rows;
}

// Factories tests put in place of a row's own, by mode number.
std::vector<ScopedFactory::Factory>& Overrides() {
    static std::vector<ScopedFactory::Factory> overrides(20);
    return overrides;
}

int g_generation = 0;

const ScopedFactory::Factory* OverrideOf(qint16 mode) {
    const auto& o = Overrides();
    if (mode < 0 || mode >= static_cast<qint16>(o.size()) || !o[static_cast<size_t>(mode)]) return nullptr;
    return &o[static_cast<size_t>(mode)];
}

} // namespace

const std::vector<ModeRow>& Rows() { return MutableRows(); }

const ModeRow* Find(qint16 mode) {
    const auto& rows = Rows();
    if (mode < 0 || mode >= static_cast<qint16>(rows.size())) return nullptr;
    return &rows[static_cast<size_t>(mode)];
}

const ModeRow* FindByCaption(const QString& caption) {
    for (const ModeRow& row : Rows())
        if (row.Captions.contains(caption, Qt::CaseSensitive)) return &row;
    return nullptr;
}

const ModeRow& RowOf(qint16 mode) {
    const ModeRow* row = Find(mode);
    return row ? *row : Rows().front();
}

const ModeRow& CurrentRow() { return RowOf(MGlobals::CurrentMode); }

bool IsModeBuilt(qint16 mode) {
    const ModeRow* row = Find(mode);
    return row && (row->Built() || OverrideOf(mode));
}

bool IsCaptionBuilt(const QString& caption) {
    const ModeRow* row = FindByCaption(caption);
    return row && IsModeBuilt(row->Number);
}

std::unique_ptr<Mode> Make(qint16 mode, ModeContext& context) {
    const ModeRow* row = Find(mode);
    if (!row) return nullptr;
    if (const ScopedFactory::Factory* make = OverrideOf(mode)) return (*make)(context, *row);
    if (!row->Built()) return nullptr;
    return row->Make(context, *row);
}

ScopedFactory::ScopedFactory(qint16 mode, Factory make) : m_mode(mode) {
    Overrides().at(static_cast<size_t>(mode)) = std::move(make);
    ++g_generation;
}

ScopedFactory::~ScopedFactory() {
    Overrides().at(static_cast<size_t>(m_mode)) = nullptr;
    ++g_generation;
}

int Generation() { return g_generation; }

} // namespace ModeTable
