#pragma once
// The one place where a toolbar button, a menu entry or a keyboard command of the main window
// becomes a call into the documents, the instrument, the runs, the views and the dialogs.
// Every click arrives with its tool; the dispatcher runs the tool's branch and then its end
// step: the status text and a refresh of the bar, only the refresh, or nothing.
//
// One table holds every command: its key, its work, its end step (or work whose outcome
// decides it) and what it needs. Keys(), UnavailableReason() and the dispatch all read it. A
// mode's own commands (the TRES slice and view tools) are its row's (ModeRow::Commands), looked
// up before the table; Open asks the present row to open its file.
//
// The dispatcher calls the window's procedures, its host and the instruments directly. A
// command whose object is not there is unavailable (Connect without a laser driver, the hub
// test without a hub, the settings dialog without the window's host, the SAFE tools without
// the PCA3 card, which alone has the SAFE halves). Each unavailable command has its reason, one sentence
// that names it and says what it lacks: its tool stays disabled in the bar with the reason as
// its tip and status text, and a click that still arrives (a key, a program call) shows the
// reason instead of doing nothing. A button of the bar without a row (Save As, Reset,
// Temperature Controller) is unavailable with a reason of its own; a name that is neither in
// the table nor in the bar answers with the unhandled box. Start asks the present mode, which
// words its own reason.
#include <QHash>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <vector>

class AFMain;
class MainWindowHost;
namespace ModeTableColumns {
struct ModeCommand;
}
class Tool;
class QWidget;

class CommandDispatcher {
public:
    // How a command ends.
    enum class EndStep { Full, BarOnly, None };

    // host: the window's host that made this dispatcher; it keeps the time-calibration panel,
    // the background rate-meter timer and the reversed-X flag. Without one (the commands
    // tested on a bare window) the steps that touch them are skipped.
    explicit CommandDispatcher(AFMain& window, MainWindowHost* host = nullptr);

    // AFMain.abarMain.ToolClick.
    void ToolClick(Tool* tool);
    // Runs the command of a key (the tool is looked up; a key without a tool gets the
    // unhandled box).
    void Run(const QString& key);
    // Ends the run under way by the end it offers (RunEnding): its Stop, or its Abort without the
    // Abort's question, or, for a run that ends in a window of its own (the focus scan), that
    // window's Cancel. The program's own end under a run takes it (the display lost, a
    // signal); without a run it is a Stop with nothing to stop.
    void EndTheRun();
    // AFMain.KeyDown: True when the key was used up.
    bool KeyDown(int key, Qt::KeyboardModifiers modifiers);
    // The settings dialog, modal, opened at a page (FSettings::Page): what the status bar's
    // ALPHA and TEMP panels and the hardware tree's MCS options node open. It needs the
    // window's host; without one the request is only logged.
    void ShowSettingsAt(qint32 page);

    // Why the key's command cannot run ("SAFE Balancer needs the PCA3 card, which this
    // instrument does not have."): its procedure or its object is not there, or the bar's
    // button has no command. Empty when it can run, and for a name that is no command.
    QString UnavailableReason(const QString& key) const;
    bool IsAvailable(const QString& key) const { return UnavailableReason(key).isEmpty(); }
    // Every key of the command table.
    static QStringList Keys();

private:
    // One row of the command table: a key, its work, how it ends and what it needs.
    struct Command;
    // The table, built once; a key appears in it once.
    static const std::vector<Command>& CommandTable();
    // The key's row, nullptr for a key without a command (a spare tool).
    static const Command* FindCommand(const QString& key);
    // The mode's command of the key: the present mode's row first, then any other row whose
    // mode lists it (its document is the window's in every mode); nullptr when no mode has it.
    const ModeTableColumns::ModeCommand* ModeCommandOf(const QString& key) const;
    // What a row needs (CommandTable): each says what is missing, as the end of "<command>
    // needs ...", or nothing when it is there.
    static QString NeedsLaserDriver(const CommandDispatcher& d);
    static QString NeedsHub(const CommandDispatcher& d);
    // The settings dialog needs the window's host (its rate meters and instrument objects).
    static QString NeedsHost(const CommandDispatcher& d);
    static QString NeedsSAFECard(const CommandDispatcher& d);
    // The corrections window needs spectra with S and R channels (not the gated scan's), and
    // no run under way.
    static QString NeedsChannelledSpectra(const CommandDispatcher& d);
    // Open opens the files of the modes that have their own (TRES, the microscope scans).
    static QString NeedsFileOfItsOwn(const CommandDispatcher& d);
    // The measurement file holds a Lifetime measurement only.
    static QString NeedsLifetimeMeasurement(const CommandDispatcher& d);
    // The present mode's reason why Start cannot run (Mode::StartUnavailableReason).
    static QString RefusedByMode(const CommandDispatcher& d);

    EndStep Dispatch(Tool& tool);
    void EndCommand(EndStep step);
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
    // The Abort's end; `ask`: after the user's yes to its question.
    void EndByAbort(Tool& tool, bool ask);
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
