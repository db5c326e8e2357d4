// The main window's bar: building it, the tool-state sets around acquisitions, the menu-bar
// lock, the graph-mouse tool group and the bar's events.
#include "AFMain.h"
#include "AFMain_ModeHost.h"
#include "AppError.h"
#include "CDAQCard.h"
#include "CommandDispatcher.h"
#include "IGraph.h"
#include "MDebug.h"
#include "MGlobalsTables.h"
#include "MainBarLayout.h"
#include "ModeTable.h"
#include "RunStopKey.h"
#include "StatusPanelBar.h"
#include "ToolBarBinding.h"
#include "ToolBarModel.h"
#include <QAction>
#include <QTreeWidget>
#include <array>

namespace {

const QString kReady = QStringLiteral("Ready");
const QString kAcquiring = QStringLiteral("Acquiring data...");

// The tools a run disables and the end of a run enables again.
constexpr std::initializer_list<const char*> kRunLockedTools = {
    "Exit", "Copy", "AutoCalibrate", "SaveInstTemplate", "LoadInstTemplate", "New", "ChooseCalFile", "EditCalFile",
    "ZoomXY", "ZoomY", "PanXY", "PanY", "Settings", "RateFore", "FwHm", "About", "GraphColours"};
// Tools whose enabled state is kept in their tags across a run.
constexpr std::array<const char*, 3> kTaggedTools = {"StartBGRate", "StopBGRate", "FocusScan"};
constexpr std::array<const char*, 7> kGraphTools = {"Cursor", "ZoomX", "ZoomY", "ZoomXY", "PanX", "PanY", "PanXY"};

// Graph tracking modes that a run may keep: cursor, pan X and zoom X.
bool RunKeepsTrackMode(int track) { return track == GraphTrack::Cursor || track == GraphTrack::PanX || track == GraphTrack::ZoomX; }

} // namespace

Tool* AFMain::FindTool(const QString& key) const { return abarMain ? abarMain->FindTool(key) : nullptr; }

void AFMain::SetToolsEnabled(std::initializer_list<const char*> keys, bool enabled) {
    for (const char* key : keys)
        if (Tool* t = FindTool(QString::fromUtf8(key))) t->SetEnabled(enabled);
}

bool AFMain::CardIsRunning() const { return DAQCard && DAQCard->IsRunning(); }

void AFMain::BuildBar() {
    abarMain = new ToolBarModel(this);
    MainBarLayout::Build(*abarMain);
    abarBinding = new ToolBarBinding(abarMain, this);
    abarBinding->IconFor = [](const QString& key) { return IconList::LoadToolIcon(key); };
    abarBinding->OnClick = [this](Tool* t) { abarMain_ToolClick(t); };
    abarBinding->OnHover = [this](Tool* t) { abarMain_MouseEnter(t); };
    abarBinding->OnLeave = [this] { abarMain_MouseExit(); };
    abarBinding->OnMenuEntry = [this](Tool* t) { abarMain_MenuItemEnter(t); };
    abarBinding->OnMenuExit = [this] { abarMain_MenuItemExit(); };
    abarBinding->OnBandOpen = [this](Band* b, bool& cancel) { abarMain_BandOpen(b, cancel); };
    abarBinding->OnClientResize = [this] { abarMain_ResizeClient(); };
    // Stop has a key of its own: the menu bar is greyed while a run goes on.
    if (Tool* stop = abarMain->FindTool(QStringLiteral("Stop"))) stop->SetToolTip(RunStopKey::TipText());
    abarBinding->SyncAll();
    new RunStopKey(*abarBinding, *this);
}

void AFMain::UpdateToolsStart() { UpdateToolsStart(PresentRow(*this).Number); }

void AFMain::UpdateToolsStart(qint16 mode) {
    const ModeRow* row = ModeTable::Find(mode);
    if (!row || !row->StartTools) {
        MDebug::LogMessage(QStringLiteral("AFMain.UpdateToolsStart: invalid mode: ") + QString::number(mode),
                           MDebug::Critical);
        return;
    }
    SetToolsEnabled({"Exit", "Copy", "Erase", "AutoCalibrate", "SaveInstTemplate", "LoadInstTemplate", "Save",
                     "SaveAs", "New", "ChooseCalFile", "EditCalFile", "RevX", "ZoomXY", "ZoomY", "PanXY", "PanY",
                     "Settings", "RateFore", "FwHm", "About", "GraphColours"},
                    false);
    // A start before the run's end finds these tools greyed by the run itself: only the
    // run's first start keeps their states.
    for (const char* key : kTaggedTools) {
        if (Tool* t = FindTool(QString::fromUtf8(key))) {
            if (!fToolTagsKept) t->SetTag(t->Enabled());
            t->SetEnabled(false);
        }
    }
    fToolTagsKept = true;
    // Without a graph yet, the graph counts as in cursor mode.
    const int track = cwgGraph ? cwgGraph->TrackMode() : GraphTrack::Cursor;
    if (!RunKeepsTrackMode(track)) {
        SelectGraphTool(QStringLiteral("Cursor"));
        if (cwgGraph) cwgGraph->SetTrackMode(GraphTrack::Cursor);
    }
    switch (*row->StartTools) {
    case ModeRow::StopAtStart::EnabledOnPlot1:
        SetToolsEnabled({"Stop"}, iCurrentIndex == 1);
        break;
    case ModeRow::StopAtStart::EnabledOpenOff:
        SetToolsEnabled({"Stop"}, true);
        SetToolsEnabled({"Open"}, false);
        break;
    case ModeRow::StopAtStart::Untouched:
        break;
    case ModeRow::StopAtStart::Enabled:
        SetToolsEnabled({"Stop"}, true);
        break;
    }
    abarMain->Refresh();
}

void AFMain::UpdateToolsStop() { UpdateToolsStop(PresentRow(*this).Number); }

void AFMain::UpdateToolsStop(qint16 mode) {
    const ModeRow* modeRow = ModeTable::Find(mode);
    if (!modeRow || !modeRow->AfterRun) {
        MDebug::LogMessage(QStringLiteral("AFMain.UpdateToolsStop: Invalid mode: ") + QString::number(mode),
                           MDebug::Critical);
        return;
    }
    const ModeRow::StopTools* row = &*modeRow->AfterRun;
    const std::pair<const char*, int> states[] = {{"Start", row->Start}, {"Stop", row->Stop},
                                                  {"Erase", row->Erase}, {"Save", row->Save},
                                                  {"SaveAs", row->SaveAs}, {"Open", row->Open}};
    for (const auto& [key, state] : states)
        if (state >= 0) SetToolsEnabled({key}, state == 1);
    if (row->Tree && tvMain) {
        tvMain->setEnabled(true);
        tvMain->update();
    }

    if (!fAniDecayRunning && !fAniGFRunning) {
        SetToolsEnabled(kRunLockedTools, true);
        SetToolsEnabled({"RevX"}, !modeRow->NoReverseAfterRun);
        // A run's end gives the states back once; a stop with no run under way (none started,
        // or its end already passed) leaves the tools as they are.
        if (fToolTagsKept) {
            for (const char* key : kTaggedTools)
                if (Tool* t = FindTool(QString::fromUtf8(key))) t->SetEnabled(t->Tag().toBool());
            fToolTagsKept = false;
        }
    }
    abarMain->Refresh();
}

void AFMain::DisableMenuBar() {
    if (fMenuBarDisabled) return;
    for (Tool* t : abarMain->Bands(QStringLiteral("mnuMain")).Tools()) {
        t->SetTag(t->Enabled());
        t->SetEnabled(false);
    }
    fMenuBarDisabled = true;
}

void AFMain::EnableMenuBar() {
    if (!fMenuBarDisabled)
        MDebug::LogMessage(QStringLiteral("AFMain.EnableMenuBar: request to enable an already enabled menu bar, "
                                          "fMenuBarDisabled = False, really should be True"),
                           MDebug::Warning);
    try {
        for (Tool* t : abarMain->Bands(QStringLiteral("mnuMain")).Tools())
            if (t->Tag().toBool() || t->Enabled()) t->SetEnabled(true);
    } catch (const AppError& e) {
        MDebug::LogMessage(QStringLiteral("AFMain.EnableMenuBar: error caught: ") + QString::number(e.Number) +
                               QStringLiteral(", ") + e.Description,
                           MDebug::Warning);
    }
    fMenuBarDisabled = false;
}

void AFMain::SelectGraphTool(const QString& key) {
    for (const char* k : kGraphTools)
        if (Tool* t = FindTool(QString::fromUtf8(k))) t->SetChecked(false);
    if (Tool* t = FindTool(key)) t->SetChecked(true);
}

void AFMain::DispatchTool(const QString& key) {
    if (Tool* tool = FindTool(key)) {
        abarMain_ToolClick(tool);
        return;
    }
    // A key without a tool still reaches the dispatcher, which answers it as unhandled.
    Tool stray(key);
    abarMain_ToolClick(&stray);
}

void AFMain::abarMain_ToolClick(Tool* tool) {
    if (!tool) return;
    if (Commands) {
        Commands->ToolClick(tool);
        return;
    }
    MDebug::LogMessage(QStringLiteral("AFMain.abarMain.ToolClick: ") + tool->Name() + QStringLiteral(", ") +
                           QString(tool->Caption()).remove(QLatin1Char('&')) + QStringLiteral(" (no command dispatcher)"),
                       MDebug::Warning);
}

void AFMain::abarMain_MouseEnter(Tool* tool) {
    if (!tool || !sbarMain) return;
    if (tool->Name() == QStringLiteral("tbtMoreTools")) return;
    QString text = tool->Description();
    // A greyed command says why, in a menu as on a toolbar button's tip.
    if (abarBinding) {
        if (const QString reason = abarBinding->ReasonOf(tool); !reason.isEmpty()) text = reason;
    }
    if (text.isEmpty()) return;
    if (StatusPanel* p = sbarMain->Panel(1)) p->SetText(text);
}

void AFMain::abarMain_MouseExit() {
    if (!sbarMain) return;
    if (StatusPanel* p = sbarMain->Panel(1)) p->SetText(CardIsRunning() ? kAcquiring : kReady);
}

void AFMain::abarMain_MenuItemEnter(Tool* tool) {
    fRenameFromMenu = tool && tool->Name() == QStringLiteral("Rename");
}

void AFMain::abarMain_MenuItemExit() { fRenameFromMenu = false; }

void AFMain::abarMain_BandOpen(Band* band, bool& cancel) {
    // The bar's own customisation band is never offered.
    if (band && band->Name() == QStringLiteral("SysCustomize")) cancel = true;
}

void AFMain::abarMain_ResizeClient() {
    if (!isMinimized()) Resize();
}
