#pragma once
// One row of the mode table: what the program knows of a measurement mode before any of its
// code runs. The window, the bar and the hardware tree read these columns instead of asking
// "which mode is this?" in their own code, so a new mode is a folder and a row.
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <array>
#include <memory>

class Mode;
class ModeContext;

namespace ModeTableColumns {

// How a mode acquires: through the card and its events, or in a loop of its own.
enum class RunKind { None, CardDriven, HostDriven };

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

} // namespace ModeTableColumns

struct ModeRow {
    using RunKind = ModeTableColumns::RunKind;
    using StopAtStart = ModeTableColumns::StopAtStart;
    using StopTools = ModeTableColumns::StopTools;
    using HardwareGroups = ModeTableColumns::HardwareGroups;

    qint16 Number = 0;          // the value of CurrentMode
    const char* Name = "";      // the EMode enumerator's name
    QStringList Captions;       // what the new-measurement chooser offers for it (none: not offered)
    RunKind Run = RunKind::None;
    // The pulsed LED source is already off after this mode: a New from it needs no switching off.
    bool LedOff = false;
    // The counts come from the counter board's forward or reverse input (the focus scan's choice).
    bool CountsOnCounterInputs = false;
    // MCS modes whose excitation the sync output between sweeps pulses.
    bool PulsedBySyncOut = false;
    // The New command keeps the card's presets in Settings\TCSPC before leaving this mode.
    bool KeepsTCSPCPresets = false;
    // A start records whether the time expander was on in the item.
    bool RecordsBiasedAmp = false;
    // The card's start shows the status text the mode's run prepared.
    bool ShowsOwnAcquireText = false;
    // Start has a tool-state set for a run of this mode.
    bool HasStartTools = false;
    StopAtStart StopTool = StopAtStart::Untouched;
    // The tool states at the end of a run; no set: the end of a run is refused with a log line.
    bool HasStopTools = false;
    StopTools AfterRun;
    // The RevX tool stays disabled after a run (curves that are not reversible).
    bool NoReverseAfterRun = false;
    HardwareGroups Groups;
    // The item views by name, as the item-view table knows them (two for the microscope MCS
    // modes, which were never offered: their MCS view first, then the microscope view).
    QStringList ItemViews;
    // The extra log line of the Save command before it saves a pair ("": none).
    const char* SaveLogLine = "";
    // The mode's class; null while this build has none.
    std::unique_ptr<Mode> (*Make)(ModeContext& context, const ModeRow& row) = nullptr;

    bool Built() const { return Make != nullptr; }
    bool CardDriven() const { return Run == RunKind::CardDriven; }
    bool HostDriven() const { return Run == RunKind::HostDriven; }
};
