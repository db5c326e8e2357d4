// Tool states around acquisitions, the menu-bar lock and the graph-mouse tool group.
#include "ScopedMode.h"
#include <optional>
#include "AFMain.h"
#include "AppPaths.h"
#include "FakeGraph.h"
#include "MGlobalsTables.h"
#include "TestHome.h"
#include "ToolBarModel.h"
#include <QFile>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <map>

namespace {

// Copy of one tool's state with ==, so two Snapshot maps can be compared in one check; Tag is
// included because the end of a run reads it back.
struct ToolState {
    bool Enabled, Checked, Visible;
    QVariant Tag;
    bool operator==(const ToolState& o) const {
        return Enabled == o.Enabled && Checked == o.Checked && Visible == o.Visible && Tag == o.Tag;
    }
};

// Fixture giving each test a fresh AFMain with its standard bars.
class ToolStates : public ::testing::Test {
protected:
    void SetUp() override { w = std::make_unique<AFMain>(); }
    void TearDown() override {
        // The ScopedMode was built on *w, so it is released while that window still exists and the
        // window goes after it.
        presentMode.reset();
        w.reset();
    }

    // T goes through Tools, which throws on an unknown key, so a misspelt key in a test fails
    // loudly instead of touching a null tool.
    Tool& T(const char* key) { return w->abarMain->Tools(QString::fromUtf8(key)); }
    bool On(const char* key) { return T(key).Enabled(); }

    std::map<QString, ToolState> Snapshot() {
        std::map<QString, ToolState> s;
        // ToolKeys lists every key in the collection, tools in no band included, so a change to
        // any tool shows in the snapshot.
        for (const QString& k : w->abarMain->ToolKeys()) {
            Tool* t = w->abarMain->FindTool(k);
            s[k] = {t->Enabled(), t->Checked(), t->Visible(), t->Tag()};
        }
        return s;
    }

    QString Log() {
        QFile f(AppPaths::LogFilePath());
        // Reads the whole log as Latin-1; a file that cannot be opened gives an empty string, so a
        // contains check fails rather than throws.
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
    }

    // Declared first, so it is built before the window and destroyed after it.
    TestHome home;
    std::unique_ptr<AFMain> w;
    // Empty unless a test sets a mode, so TearDown resetting it is harmless when no mode was set.
    std::optional<ScopedMode> presentMode;   // the test's present mode of the window
};

// What a run disables (and its end enables again, RevX aside).
const char* const kLockedByRun[] = {"Exit", "Copy", "AutoCalibrate", "SaveInstTemplate", "LoadInstTemplate", "New",
                                    "ChooseCalFile", "EditCalFile", "ZoomXY", "ZoomY", "PanXY", "PanY", "Settings",
                                    "RateFore", "FwHm", "About", "GraphColours"};

TEST_F(ToolStates, StartDisablesTheRunLockedTools) {
    // Mode 1 is a lifetime-decay start; after it every run-locked tool, the save and erase tools,
    // RevX, the rate-meter tools and FocusScan are disabled.
    w->UpdateToolsStart(1);
    for (const char* key : kLockedByRun) EXPECT_FALSE(On(key)) << key;
    for (const char* key : {"Erase", "Save", "SaveAs", "RevX", "StartBGRate", "StopBGRate", "FocusScan"})
        EXPECT_FALSE(On(key)) << key;
    // Tools the run leaves alone.
    for (const char* key : {"Open", "Start", "ZoomX", "PanX", "Cursor", "LogLin"}) EXPECT_TRUE(On(key)) << key;
}

TEST_F(ToolStates, StartSetsStopAndOpenByMode) {
    // -1: unchanged, 0: disabled, 1: enabled.
    struct Row { qint16 mode; int plotIndex; int stop; int open; };
    // Mode 2 enables Stop with plot index 1 but disables it with index 3, so iCurrentIndex decides
    // there; mode 4 also disables Open; modes 3, 6, 8 and 9 leave Stop alone.
    const Row rows[] = {
        {1, 0, 1, -1},  {7, 0, 1, -1},  {10, 0, 1, -1}, {11, 0, 1, -1}, {12, 0, 1, -1}, {13, 0, 1, -1},
        {14, 0, 1, -1}, {16, 0, 1, -1}, {17, 0, 1, -1}, {18, 0, 1, -1}, {19, 0, 1, -1},
        {2, 1, 1, -1},  {2, 3, 0, -1},  {4, 0, 1, 0},
        {3, 0, -1, -1}, {6, 0, -1, -1}, {8, 0, -1, -1}, {9, 0, -1, -1},
    };
    for (const Row& r : rows) {
        // Both starting values are tried, so a -1 cell is proved to mean untouched and not a value
        // that happens to match.
        for (bool before : {false, true}) {
            // A new window for each case keeps earlier starts from leaving tags or states behind;
            // iCurrentIndex is set before the start because the start reads it.
            w = std::make_unique<AFMain>();
            w->iCurrentIndex = static_cast<qint16>(r.plotIndex);
            T("Stop").SetEnabled(before);
            T("Open").SetEnabled(before);
            w->UpdateToolsStart(r.mode);
            EXPECT_EQ(On("Stop"), r.stop < 0 ? before : r.stop == 1) << "mode " << r.mode << " plot " << r.plotIndex;
            EXPECT_EQ(On("Open"), r.open < 0 ? before : r.open == 1) << "mode " << r.mode;
        }
    }
}

TEST_F(ToolStates, StopSetsToolsAndTreeByMode) {
    struct Row { qint16 mode; int start, stop, erase, save, saveAs, open; bool tree; };
    // Example row {7, -1, 0, -1, 0, 0, -1, true}: the end of a series disables Stop, Save and
    // SaveAs, leaves Start, Erase and Open as they were and enables the tree.
    const Row rows[] = {
        {1, -1, 0, 1, 1, 1, -1, true},   {5, -1, 0, 1, 1, 1, -1, true},   {13, -1, 0, 1, 1, 1, -1, true},
        {2, 0, 0, 1, 1, 1, -1, true},    {3, 0, 0, 1, 1, 1, -1, false},   {9, 0, 0, 1, 1, 1, -1, false},
        {19, 0, 0, 1, 1, 1, -1, false},  {4, 0, 0, 0, 1, 1, 1, true},     {6, -1, -1, 1, 1, 1, -1, false},
        {7, -1, 0, -1, 0, 0, -1, true},  {8, -1, 0, -1, 1, 1, -1, false}, {10, 1, 0, 1, 1, 1, -1, false},
        {12, 1, 0, 1, 1, 1, -1, false},  {17, 1, 0, 1, 1, 1, -1, false},  {11, -1, 0, -1, 1, -1, -1, false},
        {14, 0, 0, 0, 0, 1, 1, true},    {18, 0, 0, 0, 0, 1, 1, true},
    };
    for (const Row& r : rows) {
        for (bool before : {false, true}) {
            const std::pair<const char*, int> cells[] = {{"Start", r.start}, {"Stop", r.stop},     {"Erase", r.erase},
                                                         {"Save", r.save},   {"SaveAs", r.saveAs}, {"Open", r.open}};
            for (const auto& [key, cell] : cells) T(key).SetEnabled(before);
            // The tree is disabled before each call, so a true cell shows that the stop enabled it
            // and a false cell that it was left alone.
            w->tvMain->setEnabled(false);
            w->UpdateToolsStop(r.mode);
            for (const auto& [key, cell] : cells)
                EXPECT_EQ(On(key), cell < 0 ? before : cell == 1) << "mode " << r.mode << " " << key << " before " << before;
            EXPECT_EQ(w->tvMain->isEnabled(), r.tree) << "mode " << r.mode;
        }
    }
}

TEST_F(ToolStates, StopEnablesTheRunLockedToolsAndRevXByMode) {
    for (qint16 mode : {1, 10, 17, 18, 4}) {
        // Mode 18 gets its own start; every other case starts as mode 1 before its stop.
        w->UpdateToolsStart(mode == 18 ? 18 : 1);
        w->UpdateToolsStop(mode);
        for (const char* key : kLockedByRun) EXPECT_TRUE(On(key)) << key << " mode " << mode;
        // RevX comes back after every stop here except those of modes 10, 17 and 18.
        EXPECT_EQ(On("RevX"), !(mode == 10 || mode == 17 || mode == 18)) << "mode " << mode;
    }
}

TEST_F(ToolStates, TaggedToolsGetTheirStateBack) {
    // Running meters before the run means StartBGRate off and StopBGRate on.
    T("StartBGRate").SetEnabled(false);  // rate meters already running before the run
    T("StopBGRate").SetEnabled(true);
    T("FocusScan").SetEnabled(true);
    // The start keeps each tagged tool's enabled state in its Tag and then disables it; StopBGRate
    // was enabled, so its Tag becomes true.
    w->UpdateToolsStart(1);
    EXPECT_FALSE(On("StartBGRate"));
    EXPECT_FALSE(On("StopBGRate"));
    EXPECT_FALSE(On("FocusScan"));
    EXPECT_EQ(T("StopBGRate").Tag(), QVariant(true));
    // The stop restores the tagged tools from their tags: StartBGRate returns to disabled,
    // StopBGRate and FocusScan to enabled.
    w->UpdateToolsStop(1);
    EXPECT_FALSE(On("StartBGRate"));
    EXPECT_TRUE(On("StopBGRate"));
    EXPECT_TRUE(On("FocusScan"));
}

TEST_F(ToolStates, StopWithoutAStartLeavesTaggedToolsAlone) {
    T("StartBGRate").SetEnabled(true);
    T("FocusScan").SetEnabled(false);
    // No start has set tags, so the stop leaves the tagged tools as they are.
    w->UpdateToolsStop(1);
    EXPECT_TRUE(On("StartBGRate"));
    EXPECT_FALSE(On("FocusScan"));
}

// The starts and ends each mode's run makes, walked in turn in one window as a user walks the
// modes, the user switching the rate meters between runs: after every run the tagged tools are
// as they were before it, and greyed all through it.
TEST_F(ToolStates, EveryModesRunGivesTheTaggedToolsBack) {
    enum Step { Start, Stop, GFOn, GFOff, DecayOn, DecayOff };
    struct Run { const char* what; qint16 mode; std::vector<Step> steps; };
    // Modes and orders of start and stop calls; GF and Decay steps set the anisotropy flags the
    // way the cycles do.
    const Run runs[] = {
        {"lifetime decay", 1, {Start, Stop}},
        {"anisotropy prompt", 2, {Start, Stop}},
        // Each cycle's step starts the card again; its end comes while the cycles still run.
        {"anisotropy G-factor", 2, {GFOn, Start, Stop, Start, Stop, Start, GFOff, Stop}},
        {"anisotropy decays", 2, {DecayOn, Start, Stop, Start, Stop, Start, DecayOff, Stop}},
        {"steady state", 3, {Start, Stop}},
        {"TRES scan", 4, {Start, Stop}},
        // The turret scan has no tool-state set of its start: only its end comes.
        {"turret scan", 5, {Stop}},
        {"MCS", 6, {Start, Stop}},
        {"series", 7, {Start, Stop}},
        {"MRV scan", 8, {Start, Stop}},
        {"Fast MCS", 10, {Start, Stop}},
        // One start per temperature, one end when the last is done.
        {"temperature scan", 11, {Start, Start, Start, Stop}},
        {"MCA-3 MCS", 12, {Start, Stop}},
        {"microscope point", 13, {Start, Stop}},
        // The map's set-up and its scan each start; more than one end path may run.
        {"map", 14, {Start, Start, Stop, Stop}},
        {"Fast MCS map", 18, {Start, Start, Stop}},
        {"FRAP point", 19, {Start, Stop}},
        // A card's end with no run under way (a pending mode's completion).
        {"stray end", 1, {Stop}},
        {"lifetime decay again", 1, {Start, Stop}},
    };
    const char* tagged[] = {"StartBGRate", "StopBGRate", "FocusScan"};
    // Flipped before every run, so consecutive runs start from opposite meter states and a stop
    // that restored a tag left over from an earlier run would show.
    bool meters = false;
    for (const Run& run : runs) {
        SCOPED_TRACE(run.what);
        // The user starts or stops the rate meters between runs; Focus Scan follows them.
        meters = !meters;
        T("StartBGRate").SetEnabled(!meters);
        T("StopBGRate").SetEnabled(meters);
        T("FocusScan").SetEnabled(!meters);
        for (Step step : run.steps) {
            switch (step) {
            case Start: w->UpdateToolsStart(run.mode); break;
            case Stop: w->UpdateToolsStop(run.mode); break;
            case GFOn: w->fAniGFRunning = true; break;
            case GFOff: w->fAniGFRunning = false; break;
            case DecayOn: w->fAniDecayRunning = true; break;
            case DecayOff: w->fAniDecayRunning = false; break;
            }
            // A stop while either anisotropy flag is still set counts as mid-run, so the tagged
            // tools must still be greyed after it.
            if (step == Start || (step == Stop && (w->fAniGFRunning || w->fAniDecayRunning)))
                for (const char* key : tagged) EXPECT_FALSE(On(key)) << key << " during the run";
        }
        // Once all steps of a run are done, each tagged tool must be back to the state set before
        // that run.
        EXPECT_EQ(On("StartBGRate"), !meters);
        EXPECT_EQ(On("StopBGRate"), meters);
        EXPECT_EQ(On("FocusScan"), !meters);
    }
}

TEST_F(ToolStates, AnisotropyRunStillGoingKeepsTheRunLock) {
    // While either anisotropy flag is set, a mode-2 stop keeps the run lock on Exit, New,
    // Settings, the rate meters and RevX.
    w->UpdateToolsStart(2);
    w->fAniGFRunning = true;
    w->UpdateToolsStop(2);
    for (const char* key : {"Exit", "New", "Settings", "StartBGRate", "RevX"}) EXPECT_FALSE(On(key)) << key;
    // The mode's own row still applies.
    EXPECT_TRUE(On("Erase"));
    EXPECT_TRUE(On("Save"));

    w->fAniGFRunning = false;
    w->fAniDecayRunning = true;
    w->UpdateToolsStop(2);
    EXPECT_FALSE(On("Exit"));
    w->fAniDecayRunning = false;
    // Only a stop with both flags clear releases the lock and gives the tagged tools back.
    w->UpdateToolsStop(2);
    EXPECT_TRUE(On("Exit"));
    EXPECT_TRUE(On("StartBGRate"));
}

TEST_F(ToolStates, UnknownModesAreLoggedAndChangeNothing) {
    // The invalid start modes include 5 because the turret scan has no start; the invalid stop
    // modes include 16 but not 5.
    const auto before = Snapshot();
    for (qint16 mode : {0, 5, 15, 20, -1}) {
        w->UpdateToolsStart(mode);
        EXPECT_TRUE(Snapshot() == before) << "start mode " << mode;
        // The start and stop log lines differ in the case of "invalid", so each is matched exactly
        // as written.
        EXPECT_TRUE(Log().contains(QStringLiteral(" :Critical - AFMain.UpdateToolsStart: invalid mode: %1").arg(mode)))
            << mode;
    }
    for (qint16 mode : {0, 15, 16, 20}) {
        w->UpdateToolsStop(mode);
        EXPECT_TRUE(Snapshot() == before) << "stop mode " << mode;
        EXPECT_TRUE(Log().contains(QStringLiteral(" :Critical - AFMain.UpdateToolsStop: Invalid mode: %1").arg(mode)))
            << mode;
    }
}

TEST_F(ToolStates, ModeDefaultsToTheCurrentMode) {
    // With no argument both calls use the window's present mode, here 4 set through ScopedMode.
    presentMode.emplace(*w, 4);
    w->UpdateToolsStart();
    EXPECT_FALSE(On("Open"));
    // The mode-4 stop enables Open and disables Erase, matching the mode-4 row of the stop table.
    w->UpdateToolsStop();
    EXPECT_TRUE(On("Open"));
    EXPECT_FALSE(On("Erase"));
}

TEST_F(ToolStates, StartReturnsTheGraphToCursorUnlessPanXOrZoomX) {
    struct Case { int track; bool toCursor; };
    // For track modes 2, 4 and 7 the start leaves the graph and the checked tool alone and makes
    // no SetTrackMode call; for the others it checks Cursor and sets track mode 2 exactly once.
    for (const Case c : {Case{8, true}, Case{6, true}, Case{3, true}, Case{5, true}, Case{2, false}, Case{4, false},
                         Case{7, false}}) {
        w = std::make_unique<AFMain>();
        FakeGraph graph;
        graph.SetTrackMode(c.track);
        // Clearing the recorded calls after setting up makes Count see only the calls made by the
        // start.
        graph.ClearCalls();
        w->cwgGraph = &graph;
        w->SelectGraphTool(QStringLiteral("ZoomY"));
        w->UpdateToolsStart(1);
        EXPECT_EQ(T("Cursor").Checked(), c.toCursor) << c.track;
        EXPECT_EQ(T("ZoomY").Checked(), !c.toCursor) << c.track;
        EXPECT_EQ(graph.TrackMode(), c.toCursor ? 2 : c.track) << c.track;
        EXPECT_EQ(graph.Count(QStringLiteral("SetTrackMode")), c.toCursor ? 1 : 0) << c.track;
        // The graph is a local of this iteration, so the window's pointer is cleared before the
        // graph goes out of scope.
        w->cwgGraph = nullptr;
    }
}

TEST_F(ToolStates, SelectGraphToolChecksExactlyOne) {
    // Works as a radio group: choosing one tool leaves exactly that one checked.
    const char* group[] = {"Cursor", "ZoomX", "ZoomY", "ZoomXY", "PanX", "PanY", "PanXY"};
    for (const char* chosen : group) {
        w->SelectGraphTool(QString::fromUtf8(chosen));
        for (const char* key : group) EXPECT_EQ(T(key).Checked(), std::string(key) == chosen) << chosen << "/" << key;
    }
    // A key outside the group clears the group and checks nothing else of it.
    w->SelectGraphTool(QStringLiteral("NoSuchTool"));
    for (const char* key : group) EXPECT_FALSE(T(key).Checked()) << key;
}

TEST_F(ToolStates, MenuBarLockRoundTrip) {
    Band& titles = w->abarMain->Bands(QStringLiteral("mnuMain"));
    // Two titles start disabled, so the round trip must bring back a mix of states and not just
    // enable everything.
    T("mnuDiag").SetEnabled(false);
    T("mnuHelp").SetEnabled(false);
    std::map<QString, bool> original;
    for (Tool* t : titles.Tools()) original[t->Name()] = t->Enabled();

    // The lock sets fMenuBarDisabled and disables every title in mnuMain after keeping its state;
    // toolbar tools such as Start stay enabled.
    w->DisableMenuBar();
    EXPECT_TRUE(w->fMenuBarDisabled);
    for (Tool* t : titles.Tools()) EXPECT_FALSE(t->Enabled()) << t->Name().toStdString();
    EXPECT_TRUE(On("Start"));  // toolbars stay usable

    // If the second lock kept the then all-disabled states, the unlock would leave every title
    // disabled; the kept states must still be the originals.
    w->DisableMenuBar();  // a second lock must not overwrite the kept states
    w->EnableMenuBar();
    EXPECT_FALSE(w->fMenuBarDisabled);
    for (Tool* t : titles.Tools()) EXPECT_EQ(t->Enabled(), original[t->Name()]) << t->Name().toStdString();
    // A balanced unlock writes nothing about EnableMenuBar to the log.
    EXPECT_FALSE(Log().contains(QStringLiteral("EnableMenuBar")));
}

TEST_F(ToolStates, UnlockWithoutLockWarnsAndKeepsStates) {
    T("mnuEdit").SetEnabled(false);
    // An unlock with no lock only logs a warning: mnuEdit stays disabled, mnuFile stays enabled
    // and the flag stays false.
    w->EnableMenuBar();
    EXPECT_TRUE(Log().contains(QStringLiteral(
        " :Warning - AFMain.EnableMenuBar: request to enable an already enabled menu bar, fMenuBarDisabled = False, "
        "really should be True")));
    EXPECT_FALSE(On("mnuEdit"));
    EXPECT_TRUE(On("mnuFile"));
    EXPECT_FALSE(w->fMenuBarDisabled);
}

} // namespace
