#include "CommandDispatcher.h"
#include "AFMain_ModeHost.h"
#include "AFMain_Modes.h"
#include "NewMeasurementRule.h"
#include "CardDrivenMode.h"
#include "ModeContext.h"
#include "ModeRow.h"
#include "ModeTable.h"
#include "Mode.h"
#include "ErrorBoundary.h"
#include "FocusReturn.h"

#include "AFMain.h"
#include "AppError.h"
#include "CDAQCard.h"
#include "ITDCCardRole.h"
#include "FAbout.h"
#include "FGraphColours.h"
#include "FStarTrek.h"
#include "IGraph.h"
#include "IInstrumentObjects.h"
#include "IKVHub.h"
#include "ITavorin.h"
#include "MainWindowHost.h"
#include "MeasurementTree.h"
#include <QTreeWidget>
#include "MDebug.h"
#include "MFileDataSets.h"
#include "MGlobals.h"
#include "MGlobalsSettings.h"
#include "MGlobalsTables.h"
#include "Prompt.h"
#include "RunEnding.h"
#include "RunGuard.h"
#include "StatusPanelBar.h"
#include "Tool.h"
#include "ToolBarModel.h"
#include "UnsavedData.h"
#include "VersionInfo.h"
#include "Vb.h"

#include <QApplication>

namespace {

const QString kBarReady = QStringLiteral("Ready");
const QString kBarAcquiring = QStringLiteral("Acquiring data...");

using MDebug::Log;

// The graph's colours as the colour dialog changes them.
class GraphColours final : public IGraphColours {
public:
    explicit GraphColours(IGraph* graph) : m_graph(graph) {}
    void SetPlotAreaColour(const QColor& c) override {
        if (m_graph) m_graph->SetPlotAreaColor(FGraphColours::ToStoredColour(c));
    }
    void SetPlotTemplateColour(const QColor& c) override {
        if (m_graph) m_graph->SetPlotTemplateColor(FGraphColours::ToStoredColour(c));
    }
    void SetBackgroundPlotColours(const QColor& c) override { Colour(c, false); }
    void SetActivePlotColour(const QColor& c) override { Colour(c, true); }

private:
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

} // namespace

// One command: its key, its work and how it ends, and what it needs: a procedure that another
// part of the program gives, or an object of the instrument (a laser driver, a hub, the PCA3
// card) without which the command would run and do nothing.
struct CommandDispatcher::Command {
    using Work = std::function<void(CommandDispatcher&, Tool&)>;
    using Outcome = std::function<EndStep(CommandDispatcher&, Tool&)>;
    // What is missing, as the end of "<command> needs ..."; empty when it is there.
    using Needs = QString (*)(const CommandDispatcher&);
    // Why the command cannot run now, as a whole sentence that the part of the program it
    // calls words (the present mode for Start); empty when it can.
    struct Refusal {
        QString (*Reason)(const CommandDispatcher&);
    };

    // Work followed by a fixed end step.
    Command(const char* key, EndStep end, Work work, Needs needs = nullptr)
        : Key(QString::fromLatin1(key)), End(end), Run(std::move(work)), NeedsProcedure(needs) {}
    // Work whose outcome decides the end step.
    Command(const char* key, Outcome decide, Needs needs = nullptr)
        : Key(QString::fromLatin1(key)), Decide(std::move(decide)), NeedsProcedure(needs) {}
    // Work whose outcome decides the end step, and which another part of the program may refuse.
    Command(const char* key, Outcome decide, Refusal refusal)
        : Key(QString::fromLatin1(key)), Decide(std::move(decide)), RefusalProcedure(refusal.Reason) {}

    EndStep Execute(CommandDispatcher& d, Tool& tool) const {
        if (Decide) return Decide(d, tool);
        Run(d, tool);
        return End;
    }
    // Null Needs: the command needs nothing beyond the window.
    QString Missing(const CommandDispatcher& d) const { return NeedsProcedure ? NeedsProcedure(d) : QString(); }
    QString Refused(const CommandDispatcher& d) const { return RefusalProcedure ? RefusalProcedure(d) : QString(); }

    QString Key;
    EndStep End = EndStep::Full;
    Work Run;
    Outcome Decide;
    Needs NeedsProcedure = nullptr;
    QString (*RefusalProcedure)(const CommandDispatcher&) = nullptr;
};

namespace {

const QString kDispatcherNoInstrument = QStringLiteral("this instrument does not have");

// The bar's buttons that have no command, and why.
struct DispatcherSpareTool {
    const char* Key;
    const char* Reason;
};
const DispatcherSpareTool kDispatcherSpareTools[] = {
    // Every mode's Save that writes a file asks for its name (the TCSPC pairs, anisotropy, the
    // MCS family, turret and temperature scans, MRV); TRES, the sequential series and the
    // microscope maps are written while they run into the file named in their wizard; the
    // spectra and FRAP curves are exported as text.
    {"SaveAs", "Save As is not needed: each Save that writes a file asks for its name, unless the run's wizard already did."},
    {"Reset", "Reset is not part of this program; New Measurement starts a fresh measurement."},
    // The controller's readings are the status bar's TEMP panel; its settings the Temperature
    // Control page of the settings dialog.
    {"Temp", "Temperature Controller has no window: its settings are in Advanced Settings, where \"Update temperature "
             "reading every:\" shows its temperature in the status bar."},
};

// "Advanced &Settings..." -> "Advanced Settings"
QString DispatcherPlainCaption(const Tool& tool) {
    QString caption = tool.Caption();
    caption.remove(QLatin1Char('&'));
    if (caption.endsWith(QLatin1String("..."))) caption.chop(3);
    caption = caption.trimmed();
    return caption.isEmpty() ? tool.Name() : caption;
}

} // namespace

QString CommandDispatcher::NeedsLaserDriver(const CommandDispatcher& d) {
    const ITavorin* laser = d.m_window.Instruments ? d.m_window.Instruments->Tavorin() : nullptr;
    if (laser && laser->DriverPresent()) return QString();
    return QStringLiteral("the laser driver, which ") + kDispatcherNoInstrument;
}

QString CommandDispatcher::NeedsHub(const CommandDispatcher& d) {
    const IKVHub* hub = d.m_window.Instruments ? d.m_window.Instruments->KVHub() : nullptr;
    if (hub && hub->HubPresent()) return QString();
    return QStringLiteral("the hub, which ") + kDispatcherNoInstrument;
}

QString CommandDispatcher::NeedsHost(const CommandDispatcher& d) {
    if (d.m_host) return QString();
    return QStringLiteral("the instrument objects of the main window, which this window was made without");
}

QString CommandDispatcher::NeedsSAFECard(const CommandDispatcher& d) {
    // Only the PCA3 card splits its memory into the SAFE prompt and decay halves; on any other
    // card the balancer's gauges and the peak match would have nothing to show.
    if (d.m_window.DAQCard && d.m_window.DAQCard->ActiveCardType() == DAQCardType::PCA3) return QString();
    return QStringLiteral("the PCA3 card, which ") + kDispatcherNoInstrument;
}

QString CommandDispatcher::RefusedByMode(const CommandDispatcher& d) {
    const std::shared_ptr<Mode> mode = ActiveMode(d.m_window);
    if (QString why = mode ? mode->StartUnavailableReason() : QString(); !why.isEmpty()) return why;
    // Before a measurement is chosen or loaded, an instrument without an acquisition card whose
    // chooser offers no measurement either (no multiscaler or counter board to count with) has
    // nothing Start could ever run: its tip says so from the first moment, not only once a
    // loaded measurement made a mode of the card's present.
    if (!PresentRow(d.m_window).NoMeasurement || !d.m_window.DAQCard ||
        d.m_window.DAQCard->ActiveCardType() != DAQCardType::NoCard)
        return QString();
    const NewMeasurementRule::Result offered =
        NewMeasurementRule::Build(NewMeasurementRule::ReadInputs(ChooserSurroundings(d.m_window)), ModeTable::ChooserCatalogue());
    return offered.Entries.empty() ? CardDrivenMode::NoCardReason() : QString();
}

QString CommandDispatcher::NeedsChannelledSpectra(const CommandDispatcher& d) {
    // The corrections window corrects and combines a spectrum's S and R channels; a gated
    // spectrum has its photon counts alone.
    if (PresentRow(d.m_window).Norm == ModeRow::PeakNorm::GatedSpectra)
        return QStringLiteral("the S and R channels of a steady-state scan; a gated scan records its photon counts only");
    // The window is modal: opened during a scan it would hold the scan's next point until it
    // closed, over spectra still being measured.
    if (RunGuard::IsActive())
        return QStringLiteral("the spectra of a finished scan; it opens when the scan under way has ended");
    return QString();
}

QString CommandDispatcher::NeedsFileOfItsOwn(const CommandDispatcher& d) {
    // Only the TRES and microscope scan measurements open their own files; a whole measurement
    // of any mode comes back through Load Measurement.
    if (PresentRow(d.m_window).OpenFile) return QString();
    return QStringLiteral("a TRES or microscope scan measurement, whose files it opens; Load Measurement opens a saved "
                          "measurement");
}

QString CommandDispatcher::NeedsLifetimeMeasurement(const CommandDispatcher& d) {
    // Greyed in the other modes, with this reason, rather than doing nothing when clicked.
    if (PresentRow(d.m_window).SavesMeasurementFile) return QString();
    const ModeRow* owner = ModeTable::MeasurementFileMode();
    return QStringLiteral("a ") + (owner ? owner->DisplayName() : QString()) +
           QStringLiteral(" measurement, whose prompts and decays the measurement file holds");
}

const std::vector<CommandDispatcher::Command>& CommandDispatcher::CommandTable() {
    static const std::vector<Command> table = [] {
        using D = CommandDispatcher;
        using Work = Command::Work;
        constexpr EndStep Full = EndStep::Full;
        constexpr EndStep NoEnd = EndStep::None;

        // Work that several keys share.
        const Work nothing = [](D&, Tool&) {};
        const Work ratePanel = &D::ToggleRatePanel;
        const Work newCurve = [](D& d, Tool& t) {
            bool fPrompt = t.Name() == QLatin1String("TCSPCPrompt");
            d.m_window.TCSPCAddNew(fPrompt);
        };
        const Work channels = [](D& d, Tool& t) { d.SteadyStateChannels(t.Name()); };
        const Work smartSettings = [](D& d, Tool& t) { d.SmartSettings(t.Name()); };
        // The graph's mouse tools differ only in their track mode.
        const auto graphTool = [](int trackMode) -> Work {
            return [trackMode](D& d, Tool& t) { d.GraphTool(t.Name(), trackMode); };
        };
        const auto exportData = [](bool asText, bool all) -> Work {
            return [asText, all](D& d, Tool&) {
                bool text = asText, every = all;
                d.m_window.ExportData(text, every);
            };
        };

        return std::vector<Command>{
            // Files and the measurement.
            {"New", Full,
             [](D& d, Tool&) {
                 if (!d.MayReplaceMeasurement(QStringLiteral("Do you really want to start a new measurement?"),
                                              QStringLiteral("New Measurement")))
                     return;
                 if (d.m_window.SaveTCSPCPresets()) d.m_window.NewMeasurement();
             }},
            {"Open", Full, [](D& d, Tool&) { d.Open(); }, &D::NeedsFileOfItsOwn},
            {"Save", Full, [](D& d, Tool&) { d.m_window.SaveFile(); }},
            {"SaveInstTemplate", Full, [](D& d, Tool&) { d.m_window.SaveInstTemplate(); }},
            {"LoadInstTemplate", Full, [](D& d, Tool&) { d.m_window.LoadInstTemplate(); }},
            {"SaveMeasurement", Full, [](D& d, Tool&) { MFile::SaveTCSPCFullFile(d.m_window); }, &D::NeedsLifetimeMeasurement},
            {"LoadMeasurement", Full, [](D& d, Tool&) { d.LoadMeasurement(); }},
            {"ConnectTavorin", Full, &D::LaserConnection, &D::NeedsLaserDriver},
            // The window is going: no status text, no bar refresh.
            {"Exit", NoEnd, [](D& d, Tool&) { d.m_window.close(); }},
            // Nothing to cut or paste.
            {"Cut", Full, nothing},
            {"Paste", Full, nothing},
            {"Copy", Full, [](D& d, Tool&) { d.m_window.CopyToClipboard(); }},
            {"Settings", Full, [](D& d, Tool&) { d.m_host->ShowSettings(-1); }, &D::NeedsHost},
            {"GraphColours", Full, [](D& d, Tool&) { d.ShowGraphColours(); }},
            {"EditTCal", Full, [](D& d, Tool&) { d.EditTCal(); }},

            // Rate meters.
            {"StartBGRate", Full, &D::StartBGRate},
            {"StopBGRate", Full, &D::StopBGRate},
            {"Rate1", Full, ratePanel},
            {"Rate2", Full, ratePanel},
            {"Rate3", Full, ratePanel},
            {"Rate4", Full, ratePanel},
            {"Rate5", Full, ratePanel},
            {"Rate6", Full, ratePanel},
            {"RateFore", Full, [](D& d, Tool&) { d.ForegroundRatemeters(); }},

            // The graph.
            {"AllTraces", Full, &D::AllTraces},
            {"LogLin", Full, [](D& d, Tool&) { d.LogLin(); }},
            {"FwHm", Full, [](D& d, Tool&) { d.WidthReport(); }},
            {"Points", Full, [](D& d, Tool&) { d.PointsOrLines(true); }},
            {"Lines", Full, [](D& d, Tool&) { d.PointsOrLines(false); }},
            {"Erase", Full,
             [](D& d, Tool&) {
                 bool ask = true;
                 d.m_window.ErasePlot(ask);
             }},
            {"RevX", Full, &D::ReverseAll},
            {"Cursor", Full, graphTool(2)},
            {"CentreCursor", Full, [](D& d, Tool&) { d.m_window.CentreActiveCursor(); }},
            {"ZoomX", Full, graphTool(7)},
            {"ZoomY", Full, graphTool(8)},
            {"ZoomXY", Full, graphTool(6)},
            {"ZoomFull", Full, [](D& d, Tool&) { d.m_window.ZoomFull(-1); }},
            {"PanX", Full, graphTool(4)},
            {"PanY", Full, graphTool(5)},
            {"PanXY", Full, graphTool(3)},

            // Calibration, set-up and diagnostics.
            {"EditCalFile", Full, [](D& d, Tool&) { d.m_window.EditCalFile(); }},
            {"ChooseCalFile", Full, [](D& d, Tool&) { d.ChooseCalFile(); }},
            {"LoadReg", Full, [](D& d, Tool&) { d.LoadRegistryFile(); }},
            {"AutoCalibrate", Full, [](D& d, Tool&) { d.m_window.AutoCalibrate(); }},
            {"FocusScan", Full, [](D& d, Tool&) { d.FocusScan(); }},
            {"bStarTrek", Full,
             [](D& d, Tool&) {
                 // The balancer's card starts as every card run's does, with its checks.
                 FStarTrek::Surroundings s;
                 s.Card = d.m_window.DAQCard;
                 s.StartCard = [&d] { return CardDrivenMode::StartCardIntoCurrent(WindowModeContext(d.m_window)) != nullptr; };
                 FStarTrek dialog(std::move(s), d.Owner());
                 Ui::Prompt::Current().ShowModal(dialog);
             },
             &D::NeedsSAFECard},
            {"bPeakMatch", Full, &D::PeakMatch, &D::NeedsSAFECard},
            {"About", Full,
             [](D& d, Tool&) {
                 FAbout::HubInfo info;
                 if (IKVHub* hub = d.m_window.Instruments ? d.m_window.Instruments->KVHub() : nullptr) {
                     info.Present = hub->HubPresent();
                     info.FirmwareVersion = hub->FirmwareVersion();
                 }
                 FAbout dialog(d.Owner(), info);
                 Ui::Prompt::Current().ShowModal(dialog);
             }},
            {"SetADC", Full, [](D& d, Tool&) { d.SetADC(); }},
            {"bShowDiag", Full, [](D& d, Tool&) { d.ShowDiagnostics(); }},
            {"bHubTest", Full,
             [](D& d, Tool&) {
                 if (IKVHub* hub = d.m_window.Instruments ? d.m_window.Instruments->KVHub() : nullptr) hub->TestCommand();
             },
             &D::NeedsHub},

            // Acquisition; Start and Stop end as their outcome says.
            {"Start", &D::Start, Command::Refusal{&D::RefusedByMode}},
            {"Stop", &D::Stop},
            {"Abort", Full, &D::Abort},
            {"Finish", Full, &D::Finish},

            // Tree items.
            {"TCSPCPrompt", Full, newCurve},
            {"TCSPCDecay", Full, newCurve},
            {"bAddPair", Full, [](D& d, Tool&) { d.m_window.AddSAFEPair(); }},
            {"NewSS", [](D& d, Tool&) { return d.NewPlot(); }},
            {"Rename", [](D& d, Tool&) { return d.Rename(); }},
            {"EditDesc", Full, [](D& d, Tool&) { d.EditDescription(); }},
            {"RevXThis", Full, [](D& d, Tool&) { d.ReverseOneItem(); }},
            {"Export4.2", Full, exportData(false, false)},
            {"ExportText", Full, exportData(true, false)},
            {"ExportAllAsText", Full, exportData(true, true)},
            {"Import4.2", Full, [](D& d, Tool&) { d.m_window.ImportData(); }},
            {"ImportText", Full, [](D& d, Tool&) { d.m_window.ImportText(); }},
            {"ImportSPC", Full, [](D& d, Tool&) { d.m_window.ImportSPC(); }},
            {"ExportSPC", Full, [](D& d, Tool&) { d.m_window.ExportSPC(); }},
            {"Properties", Full, [](D& d, Tool&) { d.ShowItemProperties(d.m_window.hMenuItem); }},
            {"Delete", Full, [](D& d, Tool&) { d.DeleteItem(); }},
            {"DisplayS", Full, channels},
            {"DisplayR", Full, channels},
            {"DisplayProcessedData", Full, channels},
            {"ApplySmartSettings", Full, smartSettings},
            {"CancelSmartSettings", Full, smartSettings},
            {"CancelAllSmartSettings", Full, smartSettings},

            // Steady state and the analysis program.
            {"PeakNorm", Full, [](D& d, Tool&) { d.m_window.PeakNormHandler(); }},
            {"DisplayChan", Full, [](D& d, Tool&) { d.m_window.DisplayChan(); }, &D::NeedsChannelledSpectra},
            {"btnTQ", [](D& d, Tool&) { return d.LaunchAnalysisProgram(); }},
        };
    }();
    return table;
}

const CommandDispatcher::Command* CommandDispatcher::FindCommand(const QString& key) {
    static const QHash<QString, const Command*> index = [] {
        QHash<QString, const Command*> byKey;
        for (const Command& c : CommandTable()) {
            Q_ASSERT_X(!byKey.contains(c.Key), "CommandDispatcher", "a key appears twice in the command table");
            byKey.insert(c.Key, &c);
        }
        return byKey;
    }();
    return index.value(key, nullptr);
}

CommandDispatcher::CommandDispatcher(AFMain& window, MainWindowHost* host) : m_window(window), m_host(host) {}

QStringList CommandDispatcher::Keys() {
    QStringList keys;
    for (const Command& c : CommandTable()) keys << c.Key;
    for (const ModeRow& row : ModeTable::Rows())
        for (const ModeRow::Command& c : row.Commands) keys << QString::fromLatin1(c.Key);
    return keys;
}

const ModeRow::Command* CommandDispatcher::ModeCommandOf(const QString& key) const {
    const auto in = [&key](const ModeRow& row) -> const ModeRow::Command* {
        for (const ModeRow::Command& c : row.Commands)
            if (key == QLatin1String(c.Key)) return &c;
        return nullptr;
    };
    const ModeRow& present = PresentRow(m_window);
    if (const ModeRow::Command* c = in(present)) return c;
    for (const ModeRow& row : ModeTable::Rows())
        if (&row != &present)
            if (const ModeRow::Command* c = in(row)) return c;
    return nullptr;
}

QString CommandDispatcher::UnavailableReason(const QString& key) const {
    // A mode's command needs nothing beyond the document it works on.
    if (ModeCommandOf(key)) return QString();
    const Tool* tool = FindTool(key);
    if (const Command* c = FindCommand(key)) {
        const QString missing = c->Missing(*this);
        if (missing.isEmpty()) return c->Refused(*this);
        return (tool ? DispatcherPlainCaption(*tool) : key) + QStringLiteral(" needs ") + missing + QLatin1Char('.');
    }
    // Menu titles and names that are not in the bar are not commands.
    if (!tool || tool->ToolKind() != Tool::Kind::Button) return QString();
    for (const DispatcherSpareTool& spare : kDispatcherSpareTools)
        if (key == QLatin1String(spare.Key)) return QString::fromUtf8(spare.Reason);
    return DispatcherPlainCaption(*tool) + QStringLiteral(" is not part of this program.");
}

Tool* CommandDispatcher::FindTool(const QString& key) const {
    return m_window.abarMain ? m_window.abarMain->FindTool(key) : nullptr;
}

QWidget* CommandDispatcher::Owner() const { return &m_window; }

void CommandDispatcher::Run(const QString& key) {
    if (Tool* tool = FindTool(key)) {
        ToolClick(tool);
        return;
    }
    Tool stray(key);
    ToolClick(&stray);
}

void CommandDispatcher::ToolClick(Tool* tool) {
    if (!tool) return;
    // A click queued behind the Exit that shut the program down reaches a window whose objects
    // are released: it starts nothing, and no box or dialog comes up once the window has gone.
    if (const MainWindowHost* host = MainWindowHost::Instance(); host && host->Unloaded()) {
        Log(QStringLiteral("AFMain.abarMain.ToolClick: ") + tool->Name() + QStringLiteral(" after the shutdown, ignored"));
        return;
    }
    // The caption as the menu shows it, without the mark of its access key.
    Log(QStringLiteral("AFMain.abarMain.ToolClick: ") + tool->Name() + QStringLiteral(", ") + QString(tool->Caption()).remove(QLatin1Char('&')),
        MDebug::Information);
    if (const QString reason = UnavailableReason(tool->Name()); !reason.isEmpty()) {
        // Its tool is disabled, so only a key or a program call gets here: say why nothing
        // happens.
        Log(QStringLiteral("AFMain.abarMain_ToolClick: ") + tool->Name() + QStringLiteral(" is not available: ") + reason,
            MDebug::Warning);
        Ui::Prompt::Current().MsgBox(reason, Ui::Information, VersionInfo::Title());
        EndCommand(EndStep::Full);
        return;
    }
    const MainWindowHost::ModeCall call;
    EndStep step = EndStep::Full;
    // A failing command reports itself and leaves the window (and its curves) usable.
    ErrorBoundary::Run(QStringLiteral("AFMain.abarMain_ToolClick"), [&] { step = Dispatch(*tool); });
    EndCommand(step);
}

void CommandDispatcher::EndTheRun() {
    // A run that ends in a window of its own (the focus scan's Cancel) is ended there.
    if (RunEnding::TakeOwnEnd()) {
        Log(QStringLiteral("AFMain.EndTheRun: the run's own Cancel, as the program ends"), MDebug::Information);
        return;
    }
    if (!m_window.abarMain) return;
    const RunEnding::Road road = RunEnding::Offered(*m_window.abarMain);
    Tool* tool = RunEnding::ToolOf(*m_window.abarMain, road);
    if (!tool) return;
    // The run's end is for good: a run whose Stop would end only its present acquisition ends
    // as a whole.
    if (const std::shared_ptr<Mode> mode = m_window.CurrentModeObject) mode->EndsForGood();
    if (road == RunEnding::Road::Stop) {
        ToolClick(tool);
        return;
    }
    // Nobody is there to answer the question: the end itself is the answer.
    Log(QStringLiteral("AFMain.abarMain.ToolClick: Abort without its question, as the program ends"), MDebug::Information);
    const MainWindowHost::ModeCall call;
    ErrorBoundary::Run(QStringLiteral("AFMain.abarMain_ToolClick"), [&] { EndByAbort(*tool, false); });
    EndCommand(EndStep::Full);
}

void CommandDispatcher::EndCommand(EndStep step) {
    if (step == EndStep::None) return;
    try {
        if (step == EndStep::Full && m_window.sbarMain) {
            if (StatusPanel* p = m_window.sbarMain->Panel(1)) {
                const bool running = m_window.DAQCard && m_window.DAQCard->IsRunning();
                p->SetText(running ? kBarAcquiring : kBarReady);
            }
        }
        if (m_window.abarMain) m_window.abarMain->Refresh();
    } catch (...) {
        // The end step never reports.
    }
}

void CommandDispatcher::ClickCurrentItem() { m_window.tvMain_ItemClick(m_window.hCurrentItem, false); }

CommandDispatcher::EndStep CommandDispatcher::Dispatch(Tool& tool) {
    if (const ModeRow::Command* c = ModeCommandOf(tool.Name())) {
        c->Run(WindowModeContext(m_window), tool);
        return EndStep::Full;
    }
    if (const Command* c = FindCommand(tool.Name())) return c->Execute(*this, tool);
    Ui::Prompt::Current().MsgBox(QStringLiteral("Unhandled ActiveBar tool: ") + tool.Name());
    return EndStep::Full;
}

// ---- The shorter commands

void CommandDispatcher::Open() {
    const ModeRow& row = PresentRow(m_window);
    const auto mayOpen = [this] {
        return MayReplaceMeasurement(QStringLiteral("Do you really want to open another file?"), QStringLiteral("Open"));
    };
    if (row.OpenFile) {
        if (!mayOpen()) return;
        // The set opened shows in a window of its own ("TRES Progress"), which takes the
        // keyboard as it comes up: once the Open and its boxes are over the keys are back where
        // the user opened it from (the measurement tree), as after a scan.
        Ui::KeepTheFocusPlace();
        ErrorBoundary::WhenTheActionEnds(&Ui::GiveTheFocusPlaceBack);
        row.OpenFile(WindowModeContext(m_window));
    } else {
        Log(QStringLiteral("AFMain.abarMain_ToolClick: Open enabled, not in TRES mode or Microscan mode!  CurrentMode = ") +
                QString::number(row.Number),
            MDebug::Warning);
    }
}

bool CommandDispatcher::MayReplaceMeasurement(const QString& question, const QString& title) {
    if (UnsavedData::MayDiscard(m_window, question, title)) return true;
    Log(QStringLiteral("AFMain.abarMain_ToolClick: ") + title + QStringLiteral(" cancelled, the unsaved data is kept"));
    return false;
}

void CommandDispatcher::LoadMeasurement() {
    // The load refuses under a running acquisition or run, and says so: no question first.
    const bool busy = (m_window.DAQCard && m_window.DAQCard->IsRunning()) || MGlobals::fSystemBusy;
    if (!busy && !MayReplaceMeasurement(QStringLiteral("Do you really want to load another measurement?"),
                                        QStringLiteral("Load Measurement")))
        return;
    MFile::LoadTCSPCFullFile(m_window);
}

void CommandDispatcher::ShowGraphColours() {
    GraphColours colours(m_window.cwgGraph);
    FGraphColours dialog(Owner(), &colours);
    Ui::Prompt::Current().ShowModal(dialog);
}

void CommandDispatcher::ChooseCalFile() {
    QString chosen;
    m_window.ReadCalFile(chosen, true);
    MGlobals::TACRangeIndex = Vb::CInt(Vb::Val(MGlobals::GetSetting(VersionInfo::Title(), QStringLiteral("Settings"),
                                                                     QStringLiteral("LastTAC"), 1)));
    RefreshTCalPanel();
    m_window.UpdateInfoBar();
}

void CommandDispatcher::RefreshTCalPanel() {
    if (m_host) m_host->RefreshTCalPanel();
}

void CommandDispatcher::StopBGRate(Tool& tool) {
    tool.SetEnabled(false);
    if (Tool* t = FindTool(QStringLiteral("StartBGRate"))) t->SetEnabled(true);
    m_window.StopBGRate();
}

void CommandDispatcher::PeakMatch(Tool& tool) {
    tool.SetChecked(!tool.Checked());
    m_window.fPeakMatch = tool.Checked();
    ClickCurrentItem();
}

void CommandDispatcher::DeleteItem() {
    Log(QStringLiteral("AFMain.abarMain_ToolClick: calling DeleteTreeItem..."));
    m_window.DeleteTreeItem();
    Log(QStringLiteral("AFMain.abarMain_ToolClick: ...DeleteTreeItem call complete"));
}

bool CommandDispatcher::KeyDown(int key, Qt::KeyboardModifiers modifiers) {
    const qint32 cardType = m_window.DAQCard ? m_window.DAQCard->cardType() : -1;
    // The keypad's Enter carries the keypad flag as well.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && (modifiers & ~Qt::KeypadModifier) == Qt::AltModifier) {
        if (!m_window.tvMain || !m_window.tvMain->isEnabled()) return false;
        Log(QStringLiteral("Launching properties window from Alt-Enter keypress"));
        ShowItemProperties(m_window.TreeModel ? m_window.TreeModel->Selected() : 0);
        return true;
    }
    if (ITDCCardRole* tdc = cardType == DAQCardType::TDC && m_window.DAQCard ? m_window.DAQCard->TDCCard() : nullptr) {
        if (key == Qt::Key_F6) {
            tdc->Reset(2);
            return true;
        }
        if (key == Qt::Key_F7) {
            tdc->Reset(1);
            return true;
        }
    }
    return false;
}
