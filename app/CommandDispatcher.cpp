/*
 * Turns tool-bar clicks, program calls and keys into the main window's actions. Run finds the tool
 * for a key, and ToolClick checks IsAvailable before calling Dispatch inside a try block. A
 * failure is reported in a message box, and EndCommand then updates the status panel and the bar
 * as the returned EndStep asks. Keys outside BuiltKeys call procedures in Procs that may be unset,
 * so IsAvailable must pass before Dispatch reaches them. KeyDown handles Alt+Enter and the TDC
 * card's F6 and F7 resets. GraphColours lets the colour dialog recolour the graph.
 */
#include "CommandDispatcher.h"

#include "AFMain.h"
#include "AppError.h"
#include "CDAQCard.h"
#include "FAbout.h"
#include "FGraphColours.h"
#include "FStarTrek.h"
#include "IGraph.h"
#include "IInstrumentObjects.h"
#include "IKVHub.h"
#include "MeasurementTree.h"
#include <QTreeWidget>
#include "MDebug.h"
#include "MGlobals.h"
#include "MGlobalsSettings.h"
#include "MGlobalsTables.h"
#include "Prompt.h"
#include "StatusPanelBar.h"
#include "Tool.h"
#include "ToolBarModel.h"
#include "VersionInfo.h"
#include "Vb.h"

#include <QApplication>

namespace {

// These are the status panel's two texts; EndCommand picks one by whether the card is running.
const QString kReady = QStringLiteral("Ready");
const QString kAcquiring = QStringLiteral("Acquiring data...");

void Log(const QString& text, int level = MDebug::Information) { MDebug::LogMessage(text, level); }

// The graph's colours as the colour dialog changes them.
class GraphColours final : public IGraphColours {
public:
    // The graph may be null, and then every setter does nothing.
    explicit GraphColours(IGraph* graph) : m_graph(graph) {}
    void SetPlotAreaColour(const QColor& c) override {
        // Each colour goes to the graph in the stored form that FGraphColours::ToStoredColour
        // gives.
        if (m_graph) m_graph->SetPlotAreaColor(FGraphColours::ToStoredColour(c));
    }
    void SetPlotTemplateColour(const QColor& c) override {
        if (m_graph) m_graph->SetPlotTemplateColor(FGraphColours::ToStoredColour(c));
    }
    void SetBackgroundPlotColours(const QColor& c) override { Colour(c, false); }
    void SetActivePlotColour(const QColor& c) override { Colour(c, true); }

private:
    // Plots are numbered from 1 to PlotCount. With active set, only plots named "Active" are
    // recoloured; without it, every other plot is. Both the line and the point colour change.
    void Colour(const QColor& c, bool active) {
        if (!m_graph) return;
        const quint32 colour = FGraphColours::ToStoredColour(c);
        for (int i = 1; i <= m_graph->PlotCount(); ++i) {
            IGraphPlot& p = m_graph->Plot(i);
            if ((p.Name() == QLatin1String("Active")) != active) continue;
            p.SetLineColor(colour);
            p.SetPointColor(colour);
        }
    }
    IGraph* m_graph;
};

// Commands with a branch here whose procedure is built into every program.
const QStringList& BuiltKeys() {
    // Built once on first use. These keys never depend on Procs, so IsAvailable accepts them
    // without looking further.
    static const QStringList keys{
        QStringLiteral("New"), QStringLiteral("Open"), QStringLiteral("ConnectTavorin"), QStringLiteral("Exit"),
        QStringLiteral("Cut"), QStringLiteral("Paste"), QStringLiteral("GraphColours"), QStringLiteral("EditTCal"),
        QStringLiteral("StartBGRate"), QStringLiteral("StopBGRate"), QStringLiteral("Rate1"), QStringLiteral("Rate2"),
        QStringLiteral("Rate3"), QStringLiteral("Rate4"), QStringLiteral("Rate5"), QStringLiteral("Rate6"),
        QStringLiteral("AllTraces"), QStringLiteral("LogLin"), QStringLiteral("FwHm"), QStringLiteral("Points"),
        QStringLiteral("Lines"), QStringLiteral("Erase"), QStringLiteral("RevX"), QStringLiteral("Cursor"),
        QStringLiteral("CentreCursor"), QStringLiteral("ZoomX"), QStringLiteral("ZoomY"), QStringLiteral("ZoomXY"),
        QStringLiteral("ZoomFull"), QStringLiteral("PanX"), QStringLiteral("PanY"), QStringLiteral("PanXY"),
        QStringLiteral("LoadReg"), QStringLiteral("bStarTrek"), QStringLiteral("bPeakMatch"), QStringLiteral("Start"),
        QStringLiteral("Stop"), QStringLiteral("About"), QStringLiteral("SetADC"), QStringLiteral("bHubTest"),
        QStringLiteral("TCSPCPrompt"), QStringLiteral("TCSPCDecay"), QStringLiteral("bAddPair"), QStringLiteral("NewSS"),
        QStringLiteral("Abort"), QStringLiteral("Finish"), QStringLiteral("PeakNorm"), QStringLiteral("DisplayChan"),
        QStringLiteral("btnTQ"), QStringLiteral("Rename"), QStringLiteral("RevXThis"), QStringLiteral("Delete"),
        QStringLiteral("DisplayS"), QStringLiteral("DisplayR"), QStringLiteral("DisplayProcessedData"),
    };
    return keys;
}

} // namespace

// Holds the window by reference, so the window must outlive the dispatcher.
CommandDispatcher::CommandDispatcher(AFMain& window) : m_window(window) {}

// BuiltKeys followed by the keys whose procedures may be missing from a build; each key of the
// second list has an entry in IsAvailable's table.
QStringList CommandDispatcher::Keys() {
    QStringList keys = BuiltKeys();
    keys << QStringLiteral("Save") << QStringLiteral("SaveInstTemplate") << QStringLiteral("LoadInstTemplate")
         << QStringLiteral("SaveMeasurement") << QStringLiteral("LoadMeasurement") << QStringLiteral("Copy")
         << QStringLiteral("Settings") << QStringLiteral("RateFore") << QStringLiteral("EditCalFile")
         << QStringLiteral("ChooseCalFile") << QStringLiteral("AutoCalibrate") << QStringLiteral("FocusScan")
         << QStringLiteral("bShowDiag") << QStringLiteral("TRESSlice") << QStringLiteral("TRESDeleteSlices")
         << QStringLiteral("TRESPeakNorm") << QStringLiteral("TRESViewAsPairs") << QStringLiteral("EditDesc")
         << QStringLiteral("Export4.2") << QStringLiteral("ExportText") << QStringLiteral("ExportAllAsText")
         << QStringLiteral("Import4.2") << QStringLiteral("ImportText") << QStringLiteral("ImportSPC")
         << QStringLiteral("ExportSPC") << QStringLiteral("Properties") << QStringLiteral("ApplySmartSettings")
         << QStringLiteral("CancelSmartSettings") << QStringLiteral("CancelAllSmartSettings");
    return keys;
}

bool CommandDispatcher::IsAvailable(const QString& key) const {
    if (BuiltKeys().contains(key)) return true;
    // Each entry tests that the procedure its branch in Dispatch calls is set. Several keys share
    // one procedure: the three export keys need only ExportData, and the three smart-settings keys
    // need UseSmartSettings. TRESViewAsPairs needs both tree builders, because its toggle calls
    // one or the other.
    static const QHash<QString, std::function<bool(const Procedures&)>> needs{
        {QStringLiteral("Save"), [](const Procedures& p) { return bool(p.SaveFile); }},
        {QStringLiteral("SaveInstTemplate"), [](const Procedures& p) { return bool(p.SaveInstTemplate); }},
        {QStringLiteral("LoadInstTemplate"), [](const Procedures& p) { return bool(p.LoadInstTemplate); }},
        {QStringLiteral("SaveMeasurement"), [](const Procedures& p) { return bool(p.SaveMeasurement); }},
        {QStringLiteral("LoadMeasurement"), [](const Procedures& p) { return bool(p.LoadMeasurement); }},
        {QStringLiteral("Copy"), [](const Procedures& p) { return bool(p.CopyToClipboard); }},
        {QStringLiteral("Settings"), [](const Procedures& p) { return bool(p.ShowSettings); }},
        {QStringLiteral("RateFore"), [](const Procedures& p) { return bool(p.ShowRatemeters); }},
        {QStringLiteral("EditCalFile"), [](const Procedures& p) { return bool(p.EditCalFile); }},
        {QStringLiteral("ChooseCalFile"), [](const Procedures& p) { return bool(p.ReadCalFile); }},
        {QStringLiteral("AutoCalibrate"), [](const Procedures& p) { return bool(p.AutoCalibrate); }},
        {QStringLiteral("FocusScan"), [](const Procedures& p) { return bool(p.FocusScan); }},
        {QStringLiteral("bShowDiag"), [](const Procedures& p) { return bool(p.ShowDiagnostics); }},
        {QStringLiteral("TRESSlice"), [](const Procedures& p) { return bool(p.TRES_SliceClicked); }},
        {QStringLiteral("TRESDeleteSlices"), [](const Procedures& p) { return bool(p.TRES_DeleteAllSlices); }},
        {QStringLiteral("TRESPeakNorm"), [](const Procedures& p) { return bool(p.TRES_PlotSlices); }},
        {QStringLiteral("TRESViewAsPairs"),
         [](const Procedures& p) { return p.TRES_BuildTreeSetMode && p.TRES_BuildTreePairMode; }},
        {QStringLiteral("EditDesc"), [](const Procedures& p) { return bool(p.EditDescription); }},
        {QStringLiteral("Export4.2"), [](const Procedures& p) { return bool(p.ExportData); }},
        {QStringLiteral("ExportText"), [](const Procedures& p) { return bool(p.ExportData); }},
        {QStringLiteral("ExportAllAsText"), [](const Procedures& p) { return bool(p.ExportData); }},
        {QStringLiteral("Import4.2"), [](const Procedures& p) { return bool(p.ImportData); }},
        {QStringLiteral("ImportText"), [](const Procedures& p) { return bool(p.ImportText); }},
        {QStringLiteral("ImportSPC"), [](const Procedures& p) { return bool(p.ImportSPC); }},
        {QStringLiteral("ExportSPC"), [](const Procedures& p) { return bool(p.ExportSPC); }},
        {QStringLiteral("Properties"), [](const Procedures& p) { return bool(p.ShowItemProperties); }},
        // Stored smart settings would promise positions that no procedure applies.
        {QStringLiteral("ApplySmartSettings"), [](const Procedures& p) { return bool(p.UseSmartSettings); }},
        {QStringLiteral("CancelSmartSettings"), [](const Procedures& p) { return bool(p.UseSmartSettings); }},
        {QStringLiteral("CancelAllSmartSettings"), [](const Procedures& p) { return bool(p.UseSmartSettings); }},
    };
    const auto it = needs.constFind(key);
    // Keys without a branch (spare tools) stay clickable: they answer with the unhandled box.
    return it == needs.constEnd() ? true : it.value()(Procs);
}

// Null when the window has no tool bar or the bar has no tool with this key.
Tool* CommandDispatcher::FindTool(const QString& key) const {
    return m_window.abarMain ? m_window.abarMain->FindTool(key) : nullptr;
}

// The window is the parent of every dialog the commands open.
QWidget* CommandDispatcher::Owner() const { return &m_window; }

// A key with no tool on the bar still runs, through a temporary Tool built from the key. That Tool
// lives only for this call.
void CommandDispatcher::Run(const QString& key) {
    if (Tool* tool = FindTool(key)) {
        ToolClick(tool);
        return;
    }
    Tool stray(key);
    ToolClick(&stray);
}

// A null tool does nothing and logs nothing.
void CommandDispatcher::ToolClick(Tool* tool) {
    if (!tool) return;
    Log(QStringLiteral("AFMain.abarMain.ToolClick: ") + tool->Name() + QStringLiteral(", ") + tool->Caption(),
        MDebug::Information);
    // Dispatch calls the optional procedures without testing them, so this check must come first.
    if (!IsAvailable(tool->Name())) {
        // A command whose procedure this build lacks: its tool is disabled, so only a key or
        // a program call gets here.
        QString caption = tool->Caption();
        // Turns a caption such as "&Save..." into "Save"; an empty caption falls back to the key.
        caption.remove(QLatin1Char('&'));
        if (caption.endsWith(QLatin1String("..."))) caption.chop(3);
        Log(QStringLiteral("AFMain.abarMain_ToolClick: ") + tool->Name() + QStringLiteral(" is not part of this build"),
            MDebug::Warning);
        Ui::Prompt::Current().MsgBox((caption.isEmpty() ? tool->Name() : caption) +
                                         QStringLiteral(" is not available in this version of ") + VersionInfo::Title() +
                                         QStringLiteral("."),
                                     Ui::Information, VersionInfo::Title());
        // Ends like a finished command, so the status panel and the bar are refreshed.
        EndCommand(EndStep::Full);
        return;
    }
    // The step stays Full when Dispatch throws, so the window is refreshed after an error too.
    EndStep step = EndStep::Full;
    try {
        step = Dispatch(*tool);
    } catch (const AppError& e) {
        // A failing command reports itself and leaves the window (and its curves) usable.
        ReportError(QString::number(e.Number) + QStringLiteral(", ") + e.Description);
    } catch (const std::exception& e) {
        // Any other standard exception is reported with its what() text, decoded from the local
        // 8-bit encoding.
        ReportError(QString::fromLocal8Bit(e.what()));
    }
    EndCommand(step);
}

// Writes a warning to the log first, then shows the user the same text in a message box.
void CommandDispatcher::ReportError(const QString& what) {
    Log(QStringLiteral("AFMain.abarMain_ToolClick error: ") + what, MDebug::Warning);
    Ui::Prompt::Current().MsgBox(QStringLiteral("There was an error in this command (") + what + QStringLiteral(")"),
                                 Ui::Exclamation, VersionInfo::Title());
}

// None skips everything; Exit returns it after asking the window to close. Full sets status panel
// 1 and refreshes the bar. Any other step only refreshes the bar. Nothing thrown here reaches the
// caller.
void CommandDispatcher::EndCommand(EndStep step) {
    if (step == EndStep::None) return;
    try {
        if (step == EndStep::Full && m_window.sbarMain) {
            if (StatusPanel* p = m_window.sbarMain->Panel(1)) {
                // With no card, the panel shows Ready.
                const bool running = m_window.DAQCard && m_window.DAQCard->IsRunning();
                p->SetText(running ? kAcquiring : kReady);
            }
        }
        if (m_window.abarMain) m_window.abarMain->Refresh();
    } catch (...) {
        // The end step never reports.
    }
}

// Replays the tree's click handler on the current item, passing false, so that item goes through
// it again under the changed window flags.
void CommandDispatcher::ClickCurrentItem() { m_window.tvMain_ItemClick(m_window.hCurrentItem, false); }

// Compares the key with each name in turn. Branches that return give their own end step, and every
// other branch ends with Full. Procedures tested by IsAvailable are called without a check here,
// while the built-in branches test any optional procedure themselves.
CommandDispatcher::EndStep CommandDispatcher::Dispatch(Tool& tool) {
    const QString key = tool.Name();
    // The mode is read once; the Open and SaveMeasurement branches depend on it.
    const qint16 mode = MGlobals::CurrentMode;
    Ui::Prompt& prompt = Ui::Prompt::Current();

    if (key == QLatin1String("New")) {
        if (m_window.SaveTCSPCPresets()) m_window.NewMeasurement();
    } else if (key == QLatin1String("Open")) {
        // In TRES mode the TRES file is opened, and in the two microscope scan modes the scan file
        // is opened. In any other mode, or without the needed procedure, the click only logs a
        // warning.
        if (mode == MGlobals::EMode::TRES && Procs.TRES_LoadFile) {
            Procs.TRES_LoadFile(QString());
        } else if ((mode == MGlobals::EMode::MicroTCSPCScan || mode == MGlobals::EMode::FastMCSMapping) &&
                   Procs.MicroScan_LoadFile) {
            Procs.MicroScan_LoadFile(QString());
        } else {
            Log(QStringLiteral("AFMain.abarMain_ToolClick: Open enabled, not in TRES mode or Microscan mode!  CurrentMode = ") +
                    QString::number(mode),
                MDebug::Warning);
        }
    } else if (key == QLatin1String("Save")) {
        Procs.SaveFile();
    } else if (key == QLatin1String("SaveInstTemplate")) {
        Procs.SaveInstTemplate();
    } else if (key == QLatin1String("LoadInstTemplate")) {
        Procs.LoadInstTemplate();
    } else if (key == QLatin1String("SaveMeasurement")) {
        // Outside TCSPC mode this command does nothing.
        if (mode == MGlobals::EMode::TCSPC) Procs.SaveMeasurement();
    } else if (key == QLatin1String("LoadMeasurement")) {
        Procs.LoadMeasurement();
    } else if (key == QLatin1String("ConnectTavorin")) {
        LaserConnection(tool);
    } else if (key == QLatin1String("Exit")) {
        if (Procs.CloseMainWindow) Procs.CloseMainWindow();
        else m_window.close();
        // None keeps EndCommand from touching the panel or the bar once the window has been asked
        // to close.
        return EndStep::None;
    } else if (key == QLatin1String("Cut") || key == QLatin1String("Paste")) {
        // Nothing to cut or paste.
    } else if (key == QLatin1String("Copy")) {
        Procs.CopyToClipboard();
    } else if (key == QLatin1String("Settings")) {
        Procs.ShowSettings();
    } else if (key == QLatin1String("GraphColours")) {
        // The adapter is passed by address and lives on the stack, so it outlives the modal dialog
        // that uses it.
        GraphColours colours(m_window.cwgGraph);
        FGraphColours dialog(Owner(), &colours);
        prompt.ShowModal(dialog);
    } else if (key == QLatin1String("EditTCal")) {
        EditTCal();
    } else if (key == QLatin1String("StartBGRate")) {
        StartBGRate(tool);
    } else if (key == QLatin1String("StopBGRate")) {
        // The two BGRate tools swap their enabled state before the stop procedure runs, whether or
        // not that procedure is set.
        tool.SetEnabled(false);
        if (Tool* t = FindTool(QStringLiteral("StartBGRate"))) t->SetEnabled(true);
        if (Procs.StopBGRate) Procs.StopBGRate();
    } else if (key.size() == 5 && key.startsWith(QLatin1String("Rate")) && key.at(4) >= QLatin1Char('1') &&
               key.at(4) <= QLatin1Char('6')) {
        ToggleRatePanel(tool);
    } else if (key == QLatin1String("RateFore")) {
        ForegroundRatemeters();
    } else if (key == QLatin1String("AllTraces")) {
        AllTraces(tool);
    } else if (key == QLatin1String("LogLin")) {
        LogLin();
    } else if (key == QLatin1String("FwHm")) {
        WidthReport();
    } else if (key == QLatin1String("Points")) {
        PointsOrLines(true);
    } else if (key == QLatin1String("Lines")) {
        PointsOrLines(false);
    } else if (key == QLatin1String("Erase")) {
        // ErasePlot takes the flag by reference, so it needs a variable that starts true.
        bool ask = true;
        m_window.ErasePlot(ask);
    } else if (key == QLatin1String("RevX")) {
        ReverseAll(tool);
    } else if (key == QLatin1String("Cursor")) {
        GraphTool(key, 2);
    } else if (key == QLatin1String("CentreCursor")) {
        m_window.CentreActiveCursor();
    } else if (key == QLatin1String("ZoomX")) {
        GraphTool(key, 7);
    } else if (key == QLatin1String("ZoomY")) {
        GraphTool(key, 8);
    } else if (key == QLatin1String("ZoomXY")) {
        GraphTool(key, 6);
    } else if (key == QLatin1String("ZoomFull")) {
        m_window.ZoomFull(-1);
    } else if (key == QLatin1String("PanX")) {
        GraphTool(key, 4);
    } else if (key == QLatin1String("PanY")) {
        GraphTool(key, 5);
    } else if (key == QLatin1String("PanXY")) {
        GraphTool(key, 3);
    } else if (key == QLatin1String("EditCalFile")) {
        Procs.EditCalFile();
    } else if (key == QLatin1String("ChooseCalFile")) {
        // After the file is read, the TAC range index is reloaded from the LastTAC setting under
        // the program title's Settings section, with 1 as the default. The calibration panel is
        // then refreshed if that procedure is set, and the info bar is updated.
        Procs.ReadCalFile(QString(), true);
        MGlobals::TACRangeIndex = Vb::CInt(Vb::Val(MGlobals::GetSetting(VersionInfo::Title(), QStringLiteral("Settings"),
                                                                         QStringLiteral("LastTAC"), 1)));
        if (Procs.RefreshTCalPanel) Procs.RefreshTCalPanel();
        m_window.UpdateInfoBar();
    } else if (key == QLatin1String("LoadReg")) {
        LoadRegistryFile();
    } else if (key == QLatin1String("AutoCalibrate")) {
        Procs.AutoCalibrate();
    } else if (key == QLatin1String("FocusScan")) {
        Procs.FocusScan();
    } else if (key == QLatin1String("bStarTrek")) {
        FStarTrek dialog(Owner(), m_window.DAQCard);
        prompt.ShowModal(dialog);
    } else if (key == QLatin1String("bPeakMatch")) {
        // The tool's checked state is flipped and copied into fPeakMatch before the current item
        // is replayed, so the replay sees the new flag.
        tool.SetChecked(!tool.Checked());
        m_window.fPeakMatch = tool.Checked();
        ClickCurrentItem();
    } else if (key == QLatin1String("Start")) {
        return Start(tool);
    } else if (key == QLatin1String("Stop")) {
        return Stop(tool);
    } else if (key == QLatin1String("About")) {
        FAbout dialog(Owner());
        prompt.ShowModal(dialog);
    } else if (key == QLatin1String("SetADC")) {
        SetADC();
    } else if (key == QLatin1String("bShowDiag")) {
        Procs.ShowDiagnostics();
    } else if (key == QLatin1String("bHubTest")) {
        // Only runs when the window has instruments and those have a hub.
        if (IKVHub* hub = m_window.Instruments ? m_window.Instruments->KVHub() : nullptr) hub->TestCommand();
    } else if (key == QLatin1String("TCSPCPrompt") || key == QLatin1String("TCSPCDecay")) {
        bool fPrompt = key == QLatin1String("TCSPCPrompt");
        m_window.TCSPCAddNew(fPrompt);
    } else if (key == QLatin1String("bAddPair")) {
        m_window.AddSAFEPair();
    } else if (key == QLatin1String("NewSS")) {
        return NewPlot();
    } else if (key == QLatin1String("Abort")) {
        Abort(tool);
    } else if (key == QLatin1String("Finish")) {
        Finish(tool);
    } else if (key == QLatin1String("TRESSlice")) {
        Procs.TRES_SliceClicked();
    } else if (key == QLatin1String("TRESDeleteSlices")) {
        Procs.TRES_DeleteAllSlices();
    } else if (key == QLatin1String("TRESPeakNorm")) {
        // Turning the check on saves the Y axis's log state. Turning it off restores that saved
        // state and calls FixYLog. The slices are replotted in both cases.
        tool.SetChecked(!tool.Checked());
        if (m_window.cwgGraph) {
            if (tool.Checked()) {
                fTRESYLogBeforeNorm = m_window.cwgGraph->YAxis().Log();
            } else {
                m_window.cwgGraph->YAxis().SetLog(fTRESYLogBeforeNorm);
                m_window.FixYLog();
            }
        }
        Procs.TRES_PlotSlices(m_window.hCurrentItem);
    } else if (key == QLatin1String("TRESViewAsPairs")) {
        // The mode flag and the tool's check are flipped separately, and the tree is rebuilt for
        // the new mode. The slice tool is enabled only in set mode.
        fTRESSetMode = !fTRESSetMode;
        tool.SetChecked(!tool.Checked());
        if (fTRESSetMode) Procs.TRES_BuildTreeSetMode();
        else Procs.TRES_BuildTreePairMode();
        if (Tool* slice = FindTool(QStringLiteral("TRESSlice"))) slice->SetEnabled(fTRESSetMode);
    } else if (key == QLatin1String("PeakNorm")) {
        m_window.PeakNormHandler();
    } else if (key == QLatin1String("DisplayChan")) {
        m_window.DisplayChan();
    } else if (key == QLatin1String("btnTQ")) {
        return LaunchAnalysisProgram();
    } else if (key == QLatin1String("Rename")) {
        return Rename();
    } else if (key == QLatin1String("EditDesc")) {
        EditDescription();
    } else if (key == QLatin1String("RevXThis")) {
        ReverseOneItem();
    } else if (key == QLatin1String("Export4.2")) {
        Procs.ExportData(false, false);
    } else if (key == QLatin1String("ExportText")) {
        Procs.ExportData(true, false);
    } else if (key == QLatin1String("ExportAllAsText")) {
        Procs.ExportData(true, true);
    } else if (key == QLatin1String("Import4.2")) {
        Procs.ImportData();
    } else if (key == QLatin1String("ImportText")) {
        Procs.ImportText();
    } else if (key == QLatin1String("ImportSPC")) {
        Procs.ImportSPC();
    } else if (key == QLatin1String("ExportSPC")) {
        Procs.ExportSPC();
    } else if (key == QLatin1String("Properties")) {
        Procs.ShowItemProperties(m_window.hMenuItem);
    } else if (key == QLatin1String("Delete")) {
        Log(QStringLiteral("AFMain.abarMain_ToolClick: calling DeleteTreeItem..."));
        m_window.DeleteTreeItem();
        Log(QStringLiteral("AFMain.abarMain_ToolClick: ...DeleteTreeItem call complete"));
    } else if (key == QLatin1String("DisplayS") || key == QLatin1String("DisplayR") ||
               key == QLatin1String("DisplayProcessedData")) {
        // The three channel keys share one handler, which tells them apart by the key.
        SteadyStateChannels(key);
    } else if (key == QLatin1String("ApplySmartSettings") || key == QLatin1String("CancelSmartSettings") ||
               key == QLatin1String("CancelAllSmartSettings")) {
        // The three smart-settings keys share one handler, which tells them apart by the key.
        SmartSettings(key);
    } else {
        // Reached by a tool with no branch, which IsAvailable accepts as a spare key.
        prompt.MsgBox(QStringLiteral("Unhandled ActiveBar tool: ") + key);
    }
    return EndStep::Full;
}

// Returns true only when it handled the key; false leaves the key to the caller.
bool CommandDispatcher::KeyDown(int key, Qt::KeyboardModifiers modifiers) {
    // With no card this is -1, and the TDC branch below also checks that the card exists.
    const qint32 cardType = m_window.DAQCard ? m_window.DAQCard->cardType() : -1;
    // The keypad's Enter carries the keypad flag as well.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && (modifiers & ~Qt::KeypadModifier) == Qt::AltModifier) {
        // With no tree, a disabled tree or no properties procedure, the key is left unhandled.
        if (!m_window.tvMain || !m_window.tvMain->isEnabled() || !Procs.ShowItemProperties) return false;
        Log(QStringLiteral("Launching properties window from Alt-Enter keypress"));
        // Without a tree model the item passed is 0.
        Procs.ShowItemProperties(m_window.TreeModel ? m_window.TreeModel->Selected() : 0);
        return true;
    }
    // F6 and F7 are handled only with a TDC card; with any other card they return false.
    if (cardType == DAQCardType::TDC && m_window.DAQCard) {
        if (key == Qt::Key_F6) {
            m_window.DAQCard->TDCReset(2);
            return true;
        }
        if (key == Qt::Key_F7) {
            m_window.DAQCard->TDCReset(1);
            return true;
        }
    }
    return false;
}
