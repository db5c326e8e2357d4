#pragma once
// The one place where a toolbar button, a menu entry or a keyboard command of the main window
// becomes a call into the documents, the instrument, the runs, the views and the dialogs.
// Every click arrives with its tool; the dispatcher runs the tool's branch and then its end
// step: the status text and a refresh of the bar, only the refresh, or nothing.
//
// One table holds every command: its key, its work, its end step (or work whose outcome
// decides it) and what it needs. Keys(), IsAvailable() and the dispatch all read it.
//
// Commands whose procedures belong to parts of the program not in this build are reached
// through Hooks; a command whose procedure is missing is unavailable, and so is one whose
// object is not there (Connect without a laser driver, the hub test without a hub, the SAFE
// tools without a card that has the SAFE halves):
// its tool stays disabled in the bar (IsAvailable) and a click that still arrives (a key, a
// test) says so instead of doing nothing. A button of the bar without a row (a spare tool)
// is unavailable the same way; a name that is neither in the table nor in the bar answers with
// the unhandled box.
#include "Hook.h"
#include <QHash>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <vector>

class AFMain;
class MainWindowHost;
class Tool;
class QWidget;

class CommandDispatcher {
public:
    // How a command ends.
    enum class EndStep { Full, BarOnly, None };

    // Procedures of subsystems not in this build, the seam where they plug in. Unset: the
    // commands that need them are unavailable. What the window, its host or an instrument does
    // itself is called directly.
    struct CommandHookGroup : HookGroup {
        CommandHookGroup() : HookGroup("CommandDispatcher.Hooks") {}
        Hook<void(const QString& file)> TRES_LoadFile{this, "TRES_LoadFile"};       // "" asks for a name
        Hook<void(const QString& file)> MicroScan_LoadFile{this, "MicroScan_LoadFile"};
        Hook<QString()> TRES_FileName{this, "TRES_FileName"};              // the open TRES file ("" none)
        Hook<void()> TRES_SliceClicked{this, "TRES_SliceClicked"};
        Hook<void()> TRES_DeleteAllSlices{this, "TRES_DeleteAllSlices"};
        Hook<void()> TRES_BuildTreeSetMode{this, "TRES_BuildTreeSetMode"};
        Hook<void()> TRES_BuildTreePairMode{this, "TRES_BuildTreePairMode"};
        Hook<void(qint32 hItem)> TRES_PlotSlices{this, "TRES_PlotSlices"};
        // Writes the slice name into the open TRES file ("Name" + k of its slice storage).
        Hook<void(const QString& streamName, const QString& name)> TRES_WriteSliceName{this, "TRES_WriteSliceName"};
        Hook<bool()> TRES3DShown{this, "TRES3DShown"};
        Hook<void(bool zLog)> SetTRES3DZLog{this, "SetTRES3DZLog"};
    };
    CommandHookGroup Hooks;

    // host: the window's host that made this dispatcher; it keeps the time-calibration panel,
    // the background rate-meter timer and the reversed-X flag. Without one (the commands
    // tested on a bare window) the steps that touch them are skipped.
    explicit CommandDispatcher(AFMain& window, MainWindowHost* host = nullptr);

    // AFMain.abarMain.ToolClick.
    void ToolClick(Tool* tool);
    // Runs the command of a key (the tool is looked up; a key without a tool gets the
    // unhandled box).
    void Run(const QString& key);
    // AFMain.KeyDown: True when the key was used up.
    bool KeyDown(int key, Qt::KeyboardModifiers modifiers);

    // False when the key's procedure is not in this build or its object is not there, and for
    // a button of the bar that has no command.
    bool IsAvailable(const QString& key) const;
    // Every key of the command table.
    static QStringList Keys();

    // The Y scale before the TRES slices were normalised (the set or pair view is the
    // window's fTRESSetMode, which the tree document keeps).
    bool fTRESYLogBeforeNorm = false;

private:
    // One row of the command table: a key, its work, how it ends and what it needs.
    struct Command;
    // The table, built once; a key appears in it once.
    static const std::vector<Command>& CommandTable();
    // The key's row, nullptr for a key without a command (a spare tool).
    static const Command* FindCommand(const QString& key);
    // What a row needs (CommandTable).
    template <auto Member>
    static bool Has(const CommandDispatcher& d);
    static bool HasLaserDriver(const CommandDispatcher& d);
    static bool HasHub(const CommandDispatcher& d);
    // The settings dialog needs the window's host (its rate meters and instrument objects).
    static bool HasHost(const CommandDispatcher& d) { return d.m_host != nullptr; }
    static bool HasSAFECard(const CommandDispatcher& d);

    EndStep Dispatch(Tool& tool);
    void EndCommand(EndStep step);
    void ReportError(const QString& what);
    // Commands (CommandDispatcher.cpp: the short ones beside the table;
    // CommandDispatcher_Commands.cpp: the longer ones).
    void Open();
    // Before a command replaces the measurement: the unsaved-data question (UnsavedData).
    // False when the user keeps the data; the command then does nothing.
    bool MayReplaceMeasurement(const QString& question, const QString& title);
    void LoadMeasurement();
    void ShowGraphColours();
    void ChooseCalFile();
    void StopBGRate(Tool& tool);
    void PeakMatch(Tool& tool);
    void TRESPeakNorm(Tool& tool);
    void TRESViewAsPairs(Tool& tool);
    void DeleteItem();
    EndStep Start(Tool& tool);
    EndStep Stop(Tool& tool);
    void LaserConnection(Tool& tool);
    void LoadRegistryFile();
    void EditTCal();
    void StartBGRate(Tool& tool);
    void ToggleRatePanel(Tool& tool);
    void ForegroundRatemeters();
    // The windows the commands open (CommandDispatcher_Windows.cpp): the foreground rate
    // meters (modal), the hub diagnostics (modeless, one at a time) and the focus scan.
    void ShowRatemeters();
    void ShowDiagnostics();
    void FocusScan();
    void AllTraces(Tool& tool);
    void LogLin();
    void WidthReport();
    void PointsOrLines(bool points);
    void ReverseAll(Tool& tool);
    void GraphTool(const QString& key, int trackMode);
    void SetADC();
    EndStep NewPlot();
    void Abort(Tool& tool);
    void Finish(Tool& tool);
    EndStep LaunchAnalysisProgram();
    EndStep Rename();
    // The comment of the context item (FTreeItemDescription) and the properties of an item
    // (FItemProperties), both modal.
    void EditDescription();
    void ShowItemProperties(qint32 hItem);
    void ReverseOneItem();
    void SteadyStateChannels(const QString& key);
    void SmartSettings(const QString& key);
    void ClickCurrentItem();
    // The host's TCAL panel as at start-up.
    void RefreshTCalPanel();
    Tool* FindTool(const QString& key) const;
    QWidget* Owner() const;

    AFMain& m_window;
    MainWindowHost* m_host;
};
