// The information bar (RT, CURSOR and ZOOM panels) and the main window's graph events: arrow
// keys stepping the cursor and scrolling the view, pointer pictures around pan and zoom, and
// the centring of the cursor.
#include "AFMainGraphFixture.h"
#include "CDAQCard.h"
#include "CGraph.h"
#include "ICardDriver.h"
#include "MGlobalsTables.h"
#include "NullTDCDriver.h"
#include "QuietCardHost.h"
#include "ScriptedPrompt.h"
#include "TestLog.h"
#include <QTest>
#include "Tool.h"
#include "ToolBarModel.h"
#include <QFrame>

using MGlobals::EMode;

namespace {

using InfoBar = GraphWindowTest;

// One row of the ZOOM panel table: the mode put on the window, the X axis maximum (the minimum is
// held at 1) and the text expected.
struct ZoomTextCase {
    qint16 mode;
    const char* units;   // the item's MCS dwell units
    double xMax;
    const char* text;
};

// The dwell settings and the range's width give the text. MCS over 1..1000 counts 1000 channels of
// 5 units each, so 5000 us reads "5.0ms", 5000 ns reads "5.0us" and 5000 ms reads "5.0s". Units
// the code does not know leave the text empty after "Zoom X: ". FRAP over 1..13 gives the 12 s
// width, and TCSPC over 1..1024 gives just the 1024 channels.
TEST_F(InfoBar, ZoomTextByMode) {
    auto item = AddItem(1, {1, 2});
    // Five units per channel, read by the MCS and micro-MCS rows.
    item->MCS_iDwellTime = 5;
    // The P7887 (0.25 ns at index 0) at its second dwell: 0.5 ns per channel.
    w->fastMCSmode = 2;
    item->FMCS_iDwellIndex = 1;
    // Read by the MCA3MCS row, whose "100.0us" over 1000 channels comes to 100 ns per channel.
    item->MCA3MCS_lDwellIndex = 4;
    const ZoomTextCase cases[] = {
        {EMode::FRAPSingle, "ns", 13, "Zoom X: 12s"},
        {EMode::MCS, "us", 1000, "Zoom X: 5.0ms"},
        {EMode::MCS, "ns", 1000, "Zoom X: 5.0us"},
        {EMode::MicroMCSSingle, "ms", 1000, "Zoom X: 5.0s"},
        {EMode::MCS, "furlongs", 1000, "Zoom X: "},
        {EMode::FastMCS, "ns", 1000, "Zoom X: 500.0ns"},
        {EMode::FastMCSSingle, "ns", 1000, "Zoom X: 500.0ns"},
        {EMode::FastMCSMapping, "ns", 1000, "Zoom X: 500.0ns"},
        {EMode::MCA3MCS, "ns", 1000, "Zoom X: 100.0us"},
        {EMode::TCSPC, "ns", 1024, "Zoom X: 1024ch"},
    };
    // The item and the graph are shared by all rows, so each row sets the mode, units and range
    // again before the update; the streamed mode and units name the row that fails.
    for (const ZoomTextCase& c : cases) {
        presentMode.emplace(*w, c.mode);
        item->MCS_sDwellUnits = QString::fromUtf8(c.units);
        g.X.SetRange(1, c.xMax);
        w->UpdateInfoBar();
        EXPECT_EQ(Panel("ZOOM"), QString::fromUtf8(c.text)) << c.mode << " " << c.units;
    }
    // The fast MCS and MCA3 MCS branches also log the text they chose, with these exact prefixes.
    EXPECT_TRUE(Log().contains(QStringLiteral(" :Information - AFMain.UpdateInfoBar: Fast MCS info bar range = Zoom X: 500.0ns")));
    EXPECT_TRUE(Log().contains(QStringLiteral(" :Information - AFMain.UpdateInfoBar: MCA3 MCS info bar range = Zoom X: 100.0us")));
}

// A FRAP curve's X axis is time: the panel gives the width of the range shown (its 10 s run
// read "Zoom X: 11s", the count of its whole seconds), to a tenth.
TEST_F(InfoBar, ZoomTextOfTimeIsTheRangesWidth) {
    // Worked widths: 10 - 0 = 10 and 7.5 - 2.5 = 5 show as whole seconds, while 3.5 - 1.2 = 2.3
    // and 0.5 keep their tenth.
    AddItem(1, {1, 2});
    presentMode.emplace(*w, EMode::FRAPSingle);
    const struct {
        double from, to;
        const char* text;
    } cases[] = {{0, 10, "Zoom X: 10s"}, {2.5, 7.5, "Zoom X: 5s"}, {1.2, 3.5, "Zoom X: 2.3s"}, {0, 0.5, "Zoom X: 0.5s"}};
    for (const auto& c : cases) {
        g.X.SetRange(c.from, c.to);
        w->UpdateInfoBar();
        EXPECT_EQ(Panel("ZOOM"), QString::fromLatin1(c.text)) << c.from << " to " << c.to;
    }
}

// A spectrum's X axis is wavelength: a scan from 380 to 520 nm is 140 nm wide, not the 141
// points a channel count would make of it.
TEST_F(InfoBar, ZoomTextOfWavelengthIsTheRangesWidth) {
    AddItem(1, {1, 2});
    // The last row shows that the ends are rounded before the width is taken: 450.4 becomes 450
    // and 460.6 becomes 461, giving 11 rather than 10.2.
    const struct {
        qint16 mode;
        double from, to;
        const char* text;
    } cases[] = {{EMode::SteadyState, 380, 520, "Zoom X: 140nm"},
                 {EMode::GSS, 380, 520, "Zoom X: 140nm"},
                 {EMode::SteadyState, 300, 900, "Zoom X: 600nm"},
                 {EMode::SteadyState, 450.4, 460.6, "Zoom X: 11nm"}};
    // The GSS row reads the same as steady state, so both modes take the wavelength branch.
    for (const auto& c : cases) {
        presentMode.emplace(*w, c.mode);
        g.X.SetRange(c.from, c.to);
        w->UpdateInfoBar();
        EXPECT_EQ(Panel("ZOOM"), QString::fromLatin1(c.text)) << c.mode << ": " << c.from << " to " << c.to;
    }
}

// TACRangeIndex 3 picks 0.05 ns, the third entry of a table whose indices start at 1, so 1024
// channels read 1024 × 0.05 = 51.2 ns.
TEST_F(InfoBar, ZoomTextOfChannelsAddsTheTimeWhenThePerChannelTimeIsKnown) {
    const std::shared_ptr<CTreeItem> item = AddItem(1, {1, 2});
    g.X.SetRange(1, 1024);
    MGlobals::TCalTable = VbArray<float>::FromVector({0.1f, 0.2f, 0.05f}, 1);
    MGlobals::TACRangeIndex = 3;
    w->UpdateInfoBar();
    EXPECT_EQ(Panel("ZOOM"), QStringLiteral("Zoom X: 1024ch (51.2ns)"));

    // A zoomed range counts the channels it spans, rounding each end.
    g.X.SetRange(100.4, 199.6);
    // The rounded ends 100 and 200 span 101 channels, and 101 × 0.05 = 5.05 ns.
    w->UpdateInfoBar();
    EXPECT_EQ(Panel("ZOOM"), QStringLiteral("Zoom X: 101ch (5.05ns)"));

    // The multiscaler's map keeps to its own dwell, whatever the TAC's range would give.
    presentMode.emplace(*w, EMode::FastMCSMapping);
    // These settings match the fast MCS rows of ZoomTextByMode: 1000 channels at 0.5 ns give 500.0
    // ns, with no bracketed time from the TCal table.
    w->fastMCSmode = 2;
    item->FMCS_iDwellIndex = 1;
    g.X.SetRange(1, 1000);
    w->UpdateInfoBar();
    EXPECT_EQ(Panel("ZOOM"), QStringLiteral("Zoom X: 500.0ns"));
    // The test returns to TCSPC, so the card's calibration below reaches the channel text.
    presentMode.emplace(*w, EMode::TCSPC);

    // The hub's TDC card takes its calibration from its present range (100 ns, the shortest,
    // has the base time per channel at 4096 channels), and the TCAL panel shows it too.
    CardDriverRegistry::Register(DAQCardType::TDC, [](ICardHost&) { return std::make_unique<NullTDCDriver>(); });
    MGlobals::SaveSetting(VersionInfo::Title(), QStringLiteral("DAQCard"), QStringLiteral("Type"), DAQCardType::TDC);
    QuietCardHost cardHost(*w);
    CDAQCard card(cardHost);
    // The window points at a card on the stack, so the pointer is set back to nullptr before the
    // card goes out of scope.
    w->DAQCard = &card;
    host.Type = DAQCardType::TDC;
    instruments.Hub.RangeNs = 100.0;
    // The card is put on range index 0, and then the instruments take their range from it;
    // Hub.RangeNs was set to 100 ns just before.
    card.TDCCard()->SetTimeRange(0);
    instruments.TakeRangeOnTDCCard(*card.TDCCard());
    // The global base is kept here and restored at the end, so other tests see their own value.
    const float oldBase = MGlobals::TDCBaseTCal;
    MGlobals::TDCBaseTCal = 0.025f;
    g.X.SetRange(1, 1024);
    w->UpdateInfoBar();
    // 1024 channels at the base of 0.025 ns give 25.6 ns.
    EXPECT_EQ(Panel("ZOOM"), QStringLiteral("Zoom X: 1024ch (25.6ns)"));
    EXPECT_EQ(w->sbarMain->Panel(QStringLiteral("TCAL"))->Text(), AFMain::TCalPanelText(0.025, 4096));
    w->DAQCard = nullptr;
    CardDriverRegistry::Register(DAQCardType::TDC, nullptr);
    MGlobals::TDCBaseTCal = oldBase;
}

// set fills in the item's sweep fields for its row before the panel is updated.
struct RtCase {
    qint16 mode;
    std::function<void(CTreeItem&)> set;
    const char* text;
};

// MCS shows the complete count out of the total (40 of 100), or just the count when there is no
// total. Fast MCS counts total minus remaining, 50 - 20 = 30. MCA3MCS gives 10 - 4 = 6, or its
// complete count 7 when there is no total. TCSPC gives the real time 12.34 to a tenth, and every
// text ends in two spaces.
TEST_F(InfoBar, RtTextByMode) {
    auto item = AddItem(1, {1, 2});
    item->SetRealTime(12.34f);
    const RtCase cases[] = {
        {EMode::TCSPC, [](CTreeItem&) {}, "12.3s elapsed  "},
        {EMode::MCS, [](CTreeItem& i) { i.MCS_lSweeps = 100; i.MCS_lSweepsComplete = 40; }, "Sweeps elapsed: 40 of 100  "},
        {EMode::MCS, [](CTreeItem& i) { i.MCS_lSweeps = 0; i.MCS_lSweepsComplete = 40; }, "Sweeps elapsed: 40  "},
        {EMode::FastMCS, [](CTreeItem& i) { i.FMCS_lSweeps = 50; i.FMCS_lSweepsRemaining = 20; }, "Sweeps elapsed: 30 of 50  "},
        {EMode::FastMCSSingle, [](CTreeItem& i) { i.FMCS_lSweeps = 50; i.FMCS_lSweepsRemaining = 50; }, "Sweeps elapsed: 0 of 50  "},
        {EMode::MCA3MCS, [](CTreeItem& i) { i.MCA3MCS_lSweeps = 10; i.MCA3MCS_lSweepsRemaining = 4; }, "Sweeps elapsed: 6 of 10  "},
        {EMode::MCA3MCS, [](CTreeItem& i) { i.MCA3MCS_lSweeps = 0; i.MCA3MCS_lSweepsComplete = 7; }, "Sweeps elapsed: 7  "},
    };
    // The same item carries its fields from row to row, so each row sets every field its mode
    // reads.
    for (const RtCase& c : cases) {
        presentMode.emplace(*w, c.mode);
        c.set(*item);
        w->UpdateInfoBar();
        EXPECT_EQ(Panel("RT"), QString::fromUtf8(c.text)) << c.mode;
    }
    // Mode 15 leaves the panel alone.
    presentMode.emplace(*w, EMode::MicroMCSSingle);
    w->UpdateInfoBar();
    // The text expected is the last row's, left over from the MCA3MCS run.
    EXPECT_EQ(Panel("RT"), QStringLiteral("Sweeps elapsed: 7  "));
}

// A spectrum mode hides RT. Back in TCSPC with no item selected, the update keeps the text written
// by hand and shows the panel again.
TEST_F(InfoBar, RtPanelHiddenForSpectraAndKeptWithoutSelection) {
    AddItem(1, {1, 2})->SetRealTime(3.0f);
    presentMode.emplace(*w, EMode::SteadyState);
    w->UpdateInfoBar();
    EXPECT_FALSE(PanelVisible("RT"));

    presentMode.emplace(*w, EMode::TCSPC);
    w->sbarInfo->Panel(QStringLiteral("RT"))->SetText(QStringLiteral("99.9s elapsed  "));
    tree.SetSelected(0);
    w->UpdateInfoBar();
    EXPECT_EQ(Panel("RT"), QStringLiteral("99.9s elapsed  "));
    EXPECT_TRUE(PanelVisible("RT"));
}

// With no current item the update fails and logs error 91 as a warning. It stops before it reaches
// the CURSOR panel.
TEST_F(InfoBar, ErrorIsLoggedAndLeavesTheLaterPanels) {
    presentMode.emplace(*w, EMode::MCS);   // needs a current item; there is none
    const QString before = Panel("CURSOR");
    w->UpdateInfoBar();
    EXPECT_EQ(Panel("CURSOR"), before);
    EXPECT_TRUE(Log().contains(QStringLiteral(" :Warning - AFMain.UpdateInfoBar: error 91, ")));
}

// plotIndex becomes iCurrentIndex, which picks how Y is written in anisotropy.
struct CursorCase {
    qint16 mode;
    int plotIndex;
    double x, y;
    const char* floorText;   // UpdateInfoBar and the cursor event: X rounded down
};

// Anisotropy on plot 6 gives Y to three places (0.12345 as 0.123, 0.5 as 0.5), and on plot 2 a
// whole number. FRAP writes X to a tenth (2.26 as 2.3, 0.96 as 1) rather than rounding it down.
// TCSPC floors 100.7 to 100.
TEST_F(InfoBar, CursorTextByMode) {
    const CursorCase cases[] = {
        {EMode::TCSPC, 1, 100.7, 1234.4, "Cursor: 100;1234  "},
        {EMode::Anisotropy, 6, 100.7, 0.12345, "Cursor: 100;0.123  "},
        {EMode::Anisotropy, 6, 100.7, 0.5, "Cursor: 100;0.5  "},
        {EMode::Anisotropy, 2, 100.7, 0.12345, "Cursor: 100;0  "},
        {EMode::FRAPSingle, 1, 2.26, 17.2, "Cursor: 2.3;17  "},
        // Whole seconds without a decimal point, as the peak gives them.
        {EMode::FRAPSingle, 1, 4.0, 17.2, "Cursor: 4;17  "},
        {EMode::FRAPSingle, 1, 0.96, 17.2, "Cursor: 1;17  "},
        {EMode::FRAPSingle, 1, 1.0, 0.0, "Cursor: 1;0  "},
    };
    for (const CursorCase& c : cases) {
        presentMode.emplace(*w, c.mode);
        w->iCurrentIndex = static_cast<qint16>(c.plotIndex);
        // CursorPanelText with false and the cursor event must agree for every row.
        EXPECT_EQ(w->CursorPanelText(c.x, c.y, false), QString::fromUtf8(c.floorText)) << c.mode;
        w->cwgMain_CursorChange(1, c.x, c.y);
        EXPECT_EQ(Panel("CURSOR"), QString::fromUtf8(c.floorText)) << c.mode;
    }
    presentMode.emplace(*w, EMode::TCSPC);
    // With rounding asked for, 100.7 gives 101 but 100.5 gives 100, so a half is not rounded up.
    EXPECT_EQ(w->CursorPanelText(100.7, 3, true), QStringLiteral("Cursor: 101;3  "));
    EXPECT_EQ(w->CursorPanelText(100.5, 3, true), QStringLiteral("Cursor: 100;3  "));
}

// Steady-state Y is written whole (0.4567 reads 0) unless PeakNorm, DisplayR or
// DisplayProcessedData is checked, which gives three places.
TEST_F(InfoBar, CursorEventShowsFractionsForNormalisedSpectra) {
    presentMode.emplace(*w, EMode::SteadyState);
    w->cwgMain_CursorChange(1, 450.9, 0.4567);
    EXPECT_EQ(Panel("CURSOR"), QStringLiteral("Cursor: 450;0  "));
    for (const auto& [band, key] : {std::pair{"tbExtraTools", "PeakNorm"}, std::pair{"mnuTree", "DisplayR"},
                                    std::pair{"mnuTree", "DisplayProcessedData"}}) {
        Tool* t = w->abarMain->Bands(QString::fromUtf8(band)).FindTool(QString::fromUtf8(key));
        ASSERT_NE(t, nullptr) << key;
        t->SetChecked(true);
        w->cwgMain_CursorChange(1, 450.9, 0.4567);
        EXPECT_EQ(Panel("CURSOR"), QStringLiteral("Cursor: 450;0.457  ")) << key;
        // Each tool is unchecked again, so every row tests one tool alone.
        t->SetChecked(false);
    }
    // Not in the decay modes.
    w->abarMain->Bands(QStringLiteral("tbExtraTools")).FindTool(QStringLiteral("PeakNorm"))->SetChecked(true);
    presentMode.emplace(*w, EMode::TCSPC);
    w->cwgMain_CursorChange(1, 450.9, 0.4567);
    EXPECT_EQ(Panel("CURSOR"), QStringLiteral("Cursor: 450;0  "));
}

// The plot "Active" holding one point per channel 0..N-1 (so every step has a point to land on).
class Stepping : public GraphWindowTest {
protected:
    // Every channel holds a count of 5, which the CURSOR checks read back as Y, and the view
    // starts on all 1024 channels.
    void SetUp() override {
        GraphWindowTest::SetUp();
        host.DataSize = 1024;
        std::vector<float> counts(1024, 5.0f);
        Active().PlotY(VbArray<float>::FromVector(counts, 0), 0.0, 1.0);
        g.X.SetRange(0, 1023);
    }
};

// A key, the cursor's X before it and the X expected after it.
struct StepCase {
    int key;
    double from, to;
};

// Right and Left move one channel and Up and Down move ten, held to 0..1023. So 1014 + 10 ends at
// 1023, 9 - 10 ends at 0, and 1013.4 + 10 also settles on 1023.
TEST_F(Stepping, ArrowKeysStepTheCursorWithinTheChannels) {
    const StepCase cases[] = {
        {GraphKey::Right, 100, 101}, {GraphKey::Left, 100, 99},   {GraphKey::Up, 100, 110},
        {GraphKey::Down, 100, 90},   {GraphKey::Right, 1022, 1023}, {GraphKey::Right, 1023, 1023},
        {GraphKey::Left, 0, 0},      {GraphKey::Left, 1, 0},       {GraphKey::Up, 1013, 1023},
        {GraphKey::Up, 1014, 1023},  {GraphKey::Up, 1013.4, 1023}, {GraphKey::Down, 10, 0},
        {GraphKey::Down, 9, 0},      {GraphKey::Down, 15, 5},
    };
    for (const StepCase& c : cases) {
        Cursor().SetX(c.from);
        w->cwgMain_KeyDown(c.key);
        EXPECT_EQ(Cursor().X(), c.to) << c.key << " from " << c.from;
    }
    // The last row leaves the cursor at X 5, over a count of 5.
    EXPECT_EQ(Panel("CURSOR"), QStringLiteral("Cursor: 5;5  "));
}

// Keys that are none of the four arrows do not move the cursor, call the graph or refresh the ZOOM
// panel.
TEST_F(Stepping, OtherKeysChangeNothing) {
    Cursor().SetX(100);
    w->sbarInfo->Panel(QStringLiteral("ZOOM"))->SetText(QStringLiteral("old"));
    g.ClearCalls();
    w->cwgMain_KeyDown(65);
    w->cwgMain_KeyDown(13);
    EXPECT_EQ(Cursor().X(), 100);
    EXPECT_TRUE(g.Calls().isEmpty());
    EXPECT_EQ(Panel("ZOOM"), QStringLiteral("old"));
}

// With points only at 0, 50 and 100, one Right keeps stepping until the cursor's X changes. It
// passes 51..99 and lands on 100.
TEST_F(Stepping, StepsOverChannelsWithoutPointsUntilTheCursorMoves) {
    Active().PlotXY({0, 50, 100}, {1, 2, 3});
    Cursor().SetX(50);
    w->cwgMain_KeyDown(GraphKey::Right);
    EXPECT_EQ(Cursor().X(), 100);
    w->cwgMain_KeyDown(GraphKey::Left);
    EXPECT_EQ(Cursor().X(), 50);
}

// The lone point always pulls the cursor back, yet the walk must still end; the test allows at
// most 1024 moves per key.
TEST_F(Stepping, CursorThatCannotMoveStopsAtTheEnds) {
    // One point: the cursor always settles back on it, so every step reads back unchanged.
    Active().PlotXY({15}, {7});
    Cursor().SetX(15);
    for (int key : {GraphKey::Down, GraphKey::Left, GraphKey::Up, GraphKey::Right}) {
        Cursor().MoveCalls = 0;
        w->cwgMain_KeyDown(key);
        EXPECT_EQ(Cursor().X(), 15);
        EXPECT_LE(Cursor().MoveCalls, 1024) << key;
    }
    // An empty plot and a cursor beyond the channels: the walk still ends inside them.
    Active().ClearData();
    Cursor().SetX(5000);
    w->cwgMain_KeyDown(GraphKey::Down);
    EXPECT_EQ(Cursor().X(), 4990);
    Cursor().SetX(5000);
    w->cwgMain_KeyDown(GraphKey::Right);
    EXPECT_EQ(Cursor().X(), 1023);
}

// The view keeps its 100-channel width as it follows the cursor. Right from 199 to 200 makes it
// 101..200. Two Lefts from 101 reach 99, giving 99..198. Up from 195 to 205 gives 106..205.
TEST_F(Stepping, SteppingPastTheViewScrollsItKeepingItsWidth) {
    g.X.SetRange(100, 199);
    Cursor().SetX(199);
    w->cwgMain_KeyDown(GraphKey::Right);
    EXPECT_EQ(g.X.Minimum(), 101);
    EXPECT_EQ(g.X.Maximum(), 200);
    Cursor().SetX(101);
    w->cwgMain_KeyDown(GraphKey::Left);
    w->cwgMain_KeyDown(GraphKey::Left);
    EXPECT_EQ(g.X.Minimum(), 99);
    EXPECT_EQ(g.X.Maximum(), 198);
    Cursor().SetX(195);
    w->cwgMain_KeyDown(GraphKey::Up);
    EXPECT_EQ(g.X.Minimum(), 106);
    EXPECT_EQ(g.X.Maximum(), 205);
    // Inside the view nothing scrolls.
    w->cwgMain_KeyDown(GraphKey::Down);
    EXPECT_EQ(g.X.Minimum(), 106);
    // 106..205 is still 100 channels, which is what the panel reads.
    EXPECT_EQ(Panel("ZOOM"), QStringLiteral("Zoom X: 100ch"));
}

TEST_F(Stepping, GraphEventsReachTheHandlers) {
    w->ListenToGraph();
    Cursor().SetX(300);
    g.RaiseKeyDown(GraphKey::Right);
    EXPECT_EQ(Cursor().X(), 301);
    g.RaiseCursorChange(1, 42.5, 17);
    EXPECT_EQ(Panel("CURSOR"), QStringLiteral("Cursor: 42;17  "));
    g.RaiseDblClick();
    EXPECT_EQ(Cursor().X(), 511);
}

// Each graph event is an entry of the window system: a handler that fails is reported in the
// general box, and the graph's next event is handled as before.
TEST_F(Stepping, AGraphEventWhoseHandlerFailsIsReportedAndTheNextOneWorks) {
    w->ListenToGraph();
    Ui::ScriptedPrompt prompt;
    LogSince log;
    // Taking the log first empties it, so the later Take holds only this event's lines.
    log.Take();
    g.FailWhen(QStringLiteral("SetTrackMode"), AppError(380, QStringLiteral("CWGraph"), QStringLiteral("Invalid property value")), 1);
    prompt.QueueMsgBox(Ui::OK);
    EXPECT_NO_THROW(g.RaiseDblClick());
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("There was an error in this command (380, Invalid property value)"));
    EXPECT_TRUE(LogHas(log.Take(), QStringLiteral("AFMain.cwgMain_DblClick error: 380, Invalid property value (CWGraph)")));
    Cursor().SetX(300);
    g.RaiseKeyDown(GraphKey::Right);
    EXPECT_EQ(Cursor().X(), 301);
    // The second event raised no box, so only the one error was asked.
    EXPECT_EQ(prompt.Asks().size(), 1u);
}

// The graph starts in ZoomX with the zoom pointer and tool set, so the test can see the centring
// switch to Cursor mode, the Cursor tool and the arrow pointer.
TEST_F(InfoBar, CentreActiveCursorSelectsTheCursorToolAndRoundsX) {
    // Points at 0.75, 1.75, ...: the centre settles on a fraction.
    std::vector<float> counts(1024, 3.0f);
    Active().PlotY(VbArray<float>::FromVector(counts, 1), 0.75, 1.0);
    g.X.SetRange(1, 1024);
    g.SetTrackMode(GraphTrack::ZoomX);
    w->picGraph->setCursor(w->imgZoom);
    Tool* zoomX = w->abarMain->FindTool(QStringLiteral("ZoomX"));
    ASSERT_NE(zoomX, nullptr);
    zoomX->SetChecked(true);

    w->CentreActiveCursor();
    EXPECT_EQ(g.TrackMode(), GraphTrack::Cursor);
    EXPECT_TRUE(w->abarMain->FindTool(QStringLiteral("Cursor"))->Checked());
    EXPECT_FALSE(zoomX->Checked());
    EXPECT_EQ(w->picGraph->cursor().shape(), Qt::ArrowCursor);
    // 1 + 1023 \ 2 = 512, settling on 511.75; the panel rounds it.
    EXPECT_EQ(Cursor().X(), 511.75);
    EXPECT_EQ(Panel("CURSOR"), QStringLiteral("Cursor: 512;3  "));
    // UpdateInfoBar rounds the same position down.
    w->UpdateInfoBar();
    // The cursor event rounded 511.75 to 512, while UpdateInfoBar floors it to 511.
    EXPECT_EQ(Panel("CURSOR"), QStringLiteral("Cursor: 511;3  "));
}

TEST_F(InfoBar, CentreLeavesRoomForThePromptWhenTheBiasedAmplifierIsOff) {
    std::vector<float> counts(1024, 3.0f);
    Active().PlotY(VbArray<float>::FromVector(counts, 1));
    host.Hub = true;
    host.AmpPresent = true;
    host.AmpOn = false;
    g.X.SetRange(1, 1024);
    w->CentreActiveCursor();
    EXPECT_EQ(Cursor().X(), 502);
    // Only over the full range.
    g.X.SetRange(2, 1024);
    w->CentreActiveCursor();
    EXPECT_EQ(Cursor().X(), 513);
    host.AmpOn = true;
    g.X.SetRange(1, 1024);
    w->CentreActiveCursor();
    EXPECT_EQ(Cursor().X(), 512);
}

// Mouse-down picks the pointer from the track mode: a closed hand for pans and the sizing arrows
// for ZoomY.
TEST_F(InfoBar, MousePointersAndZoomFollowUp) {
    AddItem(1, {1, 2});
    struct Case {
        int track;
        Qt::CursorShape down;
    };
    for (const Case& c : {Case{GraphTrack::PanXY, Qt::ClosedHandCursor}, Case{GraphTrack::PanX, Qt::ClosedHandCursor},
                          Case{GraphTrack::ZoomY, Qt::SizeAllCursor}}) {
        g.SetTrackMode(c.track);
        w->picGraph->unsetCursor();
        w->cwgMain_MouseDown(GraphMouse::LeftButton, 0, 0, 0);
        EXPECT_EQ(w->picGraph->cursor().shape(), c.down) << c.track;
    }
    // Cursor mode: the pointer stays.
    g.SetTrackMode(GraphTrack::Cursor);
    w->picGraph->setCursor(Qt::IBeamCursor);
    w->cwgMain_MouseDown(GraphMouse::LeftButton, 0, 0, 0);
    EXPECT_EQ(w->picGraph->cursor().shape(), Qt::IBeamCursor);

    // A zoom in Y or a pan leaves the panels; a zoom in X refreshes them.
    g.X.SetRange(1, 1024);
    w->UpdateInfoBar();
    g.X.SetRange(10, 59);
    g.SetTrackMode(GraphTrack::PanX);
    // Mouse-up after a pan gives the open hand back.
    w->cwgMain_MouseUp(GraphMouse::LeftButton, 0, 0, 0);
    EXPECT_EQ(w->picGraph->cursor().shape(), Qt::OpenHandCursor);
    g.SetTrackMode(GraphTrack::ZoomY);
    w->cwgMain_MouseUp(GraphMouse::LeftButton, 0, 0, 0);
    // ZoomY left the text of the 1..1024 update even though the range is now 10..59. ZoomX
    // refreshes it to 59 - 10 + 1 = 50 channels and sets the zoom pointer, matched by pixmap key
    // and shape.
    EXPECT_EQ(Panel("ZOOM"), QStringLiteral("Zoom X: 1024ch"));
    g.SetTrackMode(GraphTrack::ZoomX);
    w->cwgMain_MouseUp(GraphMouse::LeftButton, 0, 0, 0);
    EXPECT_EQ(Panel("ZOOM"), QStringLiteral("Zoom X: 50ch"));
    EXPECT_EQ(w->picGraph->cursor().pixmap().cacheKey(), w->imgZoom.pixmap().cacheKey());
    EXPECT_EQ(w->picGraph->cursor().shape(), w->imgZoom.shape());
}

// The 3D view draws 600 channels, more than the card's DataSize of 512.
TEST_F(InfoBar, TRESZoomFollowsTheGraphInThe3DView) {
    presentMode.emplace(*w, EMode::TRES);
    host.DataSize = 512;
    FTRES3D* view = OpenTresWith3DView(*w, home.Path(), 600);
    ASSERT_TRUE(view);
    g.SetTrackMode(GraphTrack::ZoomXY);
    g.X.SetRange(-20.3, 700);
    // Hidden, the view is left alone.
    view->hide();
    const qint32 before = view->Drawn().MaxChan;
    w->cwgMain_MouseUp(GraphMouse::LeftButton, 0, 0, 0);
    EXPECT_EQ(view->Drawn().MaxChan, before);
    view->show();
    w->cwgMain_MouseUp(GraphMouse::LeftButton, 0, 0, 0);
    // The range -20.3..700 is held to the set's channels, 1..600.
    EXPECT_EQ(view->Drawn().MinChan, 1);
    EXPECT_EQ(view->Drawn().MaxChan, 600);   // the set's channels, past the card's 512
    g.X.SetRange(30, 60.4);
    g.SetTrackMode(GraphTrack::PanX);
    w->cwgMain_MouseUp(GraphMouse::LeftButton, 0, 0, 0);
    // 30..60.4 rounds to 30..60, which is 31 rows counting both ends.
    EXPECT_EQ(view->Drawn().MinChan, 30);
    EXPECT_EQ(view->Drawn().MaxChan, 60);
    EXPECT_EQ(view->Drawn().Rows, 31);
}

TEST_F(InfoBar, TheRealGraphDrivesTheHandlers) {
    auto* graph = new CGraph;   // owned by the window from here on
    w->SetGraphWidget(graph);
    w->cwgGraph = graph;
    w->AddAllPlots();
    w->ListenToGraph();
    ASSERT_EQ(graph->PlotCount(), 101);
    std::vector<float> counts(1024, 4.0f);
    graph->Plot(QStringLiteral("Active")).PlotY(VbArray<float>::FromVector(counts, 1));
    graph->YAxis().SetLog(true);
    w->ZoomFull(-1);
    EXPECT_EQ(graph->XAxis().Minimum(), 1);
    EXPECT_EQ(graph->XAxis().Maximum(), 1024);
    EXPECT_EQ(graph->YAxis().Minimum(), 1);
    EXPECT_EQ(graph->YAxis().Maximum(), 10);
    EXPECT_EQ(Panel("ZOOM"), QStringLiteral("Zoom X: 1024ch"));

    graph->Cursor(QStringLiteral("Active")).SetX(100);
    // A real key press goes through the widget to the handler: Right moves one channel and
    // refreshes the panel, and Up moves ten.
    QTest::keyClick(graph, Qt::Key_Right);
    EXPECT_EQ(graph->Cursor(QStringLiteral("Active")).X(), 101);
    EXPECT_EQ(Panel("CURSOR"), QStringLiteral("Cursor: 101;4  "));
    QTest::keyClick(graph, Qt::Key_Up);
    EXPECT_EQ(graph->Cursor(QStringLiteral("Active")).X(), 111);
}

} // namespace
