// The main graph's plot set-up and axis scaling: the Y upper bound, zoom full per measurement
// mode, the SAFE pair fit and the bulk operations on every plot.
#include "AFMainGraphFixture.h"
#include "Tool.h"
#include "ToolBarModel.h"
#include <cmath>

using MGlobals::EMode;

namespace {

using GraphScaling = GraphWindowTest;

TEST_F(GraphScaling, AddAllPlotsMakesHundredTracesThenActiveWithItsCursor) {
    MGlobals::SaveSetting(VersionInfo::Title(), QStringLiteral("Settings"), QStringLiteral("ActiveColour"), 16711680);
    FakeGraph fresh;
    w->cwgGraph = &fresh;
    w->AddAllPlots();
    ASSERT_EQ(fresh.PlotCount(), 101);
    EXPECT_EQ(fresh.Plot(100).Name(), QStringLiteral("Plot-100"));
    IGraphPlot& active = fresh.Plot(101);
    EXPECT_EQ(active.Name(), QStringLiteral("Active"));
    EXPECT_EQ(active.LineColor(), 16711680u);
    EXPECT_EQ(active.PointColor(), 16711680u);
    EXPECT_EQ(active.PointStyle(), 20);
    EXPECT_EQ(active.LineStyle(), 0);
    ASSERT_EQ(fresh.CursorCount(), 1);
    IGraphCursor& c = fresh.Cursor(1);
    EXPECT_EQ(c.Name(), QStringLiteral("Active"));
    EXPECT_EQ(c.PlotIndex(), 101);
    EXPECT_EQ(c.Color(), 255u);
    EXPECT_EQ(c.X(), 1.0);
    // The information bar was refreshed from the new cursor.
    EXPECT_EQ(Panel("CURSOR"), QStringLiteral("Cursor: 1;0  "));
}

TEST_F(GraphScaling, AddActivePlotErrorIsLoggedAndThePlotsStay) {
    FakeGraph fresh;
    w->cwgGraph = &fresh;
    fresh.FailWhen(QStringLiteral("AddCursor"), AppError(7, QStringLiteral("CWGraph"), QStringLiteral("Out of memory")));
    w->AddAllPlots();
    EXPECT_EQ(fresh.PlotCount(), 101);
    EXPECT_EQ(fresh.CursorCount(), 0);
    EXPECT_TRUE(Log().contains(QStringLiteral(" :Warning - AFMain.AddActivePlot: error 7, Out of memory")));

    FakeGraph broken;
    w->cwgGraph = &broken;
    broken.FailWhen(QStringLiteral("AddPlot"), AppError(7, QStringLiteral("CWGraph"), QStringLiteral("Out of memory")));
    w->AddAllPlots();
    EXPECT_TRUE(Log().contains(QStringLiteral(" :Warning - AFMain.AddAllPlots: error 7, Out of memory")));
}

struct MaxCase {
    bool log;
    double maximum;
    double bound;
};

TEST_F(GraphScaling, GetMaxTable) {
    const MaxCase cases[] = {
        // linear: 1.3 x maximum, halves to even; always above the maximum and above 0
        {false, 1000, 1300}, {false, 5, 6}, {false, 15, 20}, {false, 2, 3}, {false, 1, 2},
        {false, 0.3, 1}, {false, 0, 1}, {false, 1e6, 1.3e6},
        // logarithmic: the next decade strictly above, from 10
        {true, 0, 10}, {true, 9.5, 10}, {true, 10, 100}, {true, 999999, 1e6}, {true, 1e6, 1e7},
        {true, 1e7, 1e8}, {true, 5e8, 1e9}, {true, 3e9, 1e10},
    };
    for (const MaxCase& c : cases) {
        g.Y.SetLog(c.log);
        EXPECT_EQ(w->GetMax(c.maximum), c.bound) << (c.log ? "log " : "linear ") << c.maximum;
    }
}

TEST_F(GraphScaling, GetMaxOfMinusOneTakesTheCurrentItemsCurve) {
    AddItem(1, {3, 70, 1000, 20});
    EXPECT_EQ(w->GetMax(-1), 1300);
    g.Y.SetLog(true);
    EXPECT_EQ(w->GetMax(-1), 10000);
    // No current item: an empty curve.
    w->hCurrentItem = 0;
    EXPECT_EQ(w->GetMax(-1), 10);
    g.Y.SetLog(false);
    EXPECT_EQ(w->GetMax(-1), 1);
}

struct ZoomCase {
    qint16 mode;
    double xMin, xMax;
};

TEST_F(GraphScaling, ZoomFullSetsTheModesXRangeAndRescalesY) {
    host.DataSize = 4096;
    instruments.Registry.MaxMono = 900.0;
    // The open TRES file's first decay ends at channel 256.
    ASSERT_TRUE(OpenTresWith3DView(*w, home.Path(), 256));
    WindowTres(*w).UnloadTRES3D();
    w->lFMCS_Range = 512;
    auto item = AddItem(1, {5, 1000, 7});
    item->MCS_lChannels = 2048;
    item->FRAP_AcquisitionTime_s = 12.5f;
    const ZoomCase cases[] = {
        {EMode::TCSPC, 1, 4096},        {EMode::Anisotropy, 1, 4096}, {EMode::SteadyState, 1, 900},
        {EMode::GSS, 1, 900},           {EMode::TRES, 1, 256},        {EMode::MCS, 1, 2048},
        {EMode::FastMCS, 1, 4096},      {EMode::FastMCSMapping, 1, 512}, {EMode::FRAPSingle, 0, 12.5},
        {EMode::MCA3MCS, 1, 4096},
    };
    for (const ZoomCase& c : cases) {
        presentMode.emplace(*w, c.mode);
        g.X.SetRange(40, 50);
        g.Y.SetRange(-5, 7);
        w->ZoomFull(-1);
        EXPECT_EQ(g.X.Minimum(), c.xMin) << c.mode;
        EXPECT_EQ(g.X.Maximum(), c.xMax) << c.mode;
        EXPECT_EQ(g.Y.Maximum(), 1300) << c.mode;
        EXPECT_EQ(g.Y.Minimum(), 0) << c.mode;
    }
}

TEST_F(GraphScaling, SteadyStateWithoutAMonochromatorKeepsXButRescalesY) {
    AddItem(1, {10, 200});
    for (qint16 mode : {EMode::SteadyState, EMode::GSS}) {
        presentMode.emplace(*w, mode);
        g.X.SetRange(40, 50);
        w->ZoomFull(-1);
        EXPECT_EQ(g.X.Minimum(), 40) << mode;
        EXPECT_EQ(g.X.Maximum(), 50) << mode;
        EXPECT_EQ(g.Y.Maximum(), 260) << mode;
    }
    // Nor without any instrument objects (before the load).
    w->Instruments = nullptr;
    w->ZoomFull(-1);
    EXPECT_EQ(g.X.Maximum(), 50);
}

TEST_F(GraphScaling, ZoomFullOnALogAxisFixesTheLowerBoundAtOne) {
    AddItem(1, {0, 0, 4500, 0});
    g.Y.SetLog(true);
    w->ZoomFull(-1);
    EXPECT_EQ(g.Y.Minimum(), 1);
    EXPECT_EQ(g.Y.Maximum(), 10000);
    // The information bar comes last.
    EXPECT_EQ(Panel("ZOOM"), QStringLiteral("Zoom X: 1024ch"));
}

TEST_F(GraphScaling, FastMCSMappingWithoutRangeKeepsXButRescalesY) {
    AddItem(1, {10, 200});
    presentMode.emplace(*w, EMode::FastMCSMapping);
    w->lFMCS_Range = 0;
    g.X.SetRange(40, 50);
    w->ZoomFull(-1);
    EXPECT_EQ(g.X.Minimum(), 40);
    EXPECT_EQ(g.X.Maximum(), 50);
    EXPECT_EQ(g.Y.Maximum(), 260);
}

TEST_F(GraphScaling, AllTracesViewAutoscalesOnceInsteadOfGetMax) {
    AddItem(3, {10, 200});
    g.PlotAt(3).PlotY(VbArray<float>::FromVector({1, 800, 2}, 1));
    w->fAllTraces = true;
    g.ClearCalls();
    w->ZoomFull(-1);
    EXPECT_EQ(g.Y.AutoScaleCalls, 1);
    EXPECT_EQ(g.Count(QStringLiteral("Y.SetMaximum")), 0);
    EXPECT_EQ(g.Y.Maximum(), 800);
    EXPECT_EQ(g.Y.Minimum(), 0);
    // On a log axis the empty channels never pull the lower bound below 1.
    g.PlotAt(3).PlotY(VbArray<float>::FromVector({0, 800, 0, 3}, 1));
    g.Y.SetLog(true);
    w->ZoomFull(-1);
    EXPECT_EQ(g.Y.Minimum(), 1);
    EXPECT_EQ(g.Y.Maximum(), 800);
}

TEST_F(GraphScaling, TRESZoomFullFollowsThe3DViewAndSkipsErrors) {
    presentMode.emplace(*w, EMode::TRES);
    host.DataSize = 200;
    AddItem(1, {1, 50});
    FTRES3D* view = OpenTresWith3DView(*w, home.Path(), 256);
    ASSERT_TRUE(view);
    ASSERT_TRUE(view->isVisible());
    w->ZoomFull(31);
    // The 3-D view runs to the set's last channel, as the graph does (1 to 256), past the card's 200.
    EXPECT_EQ(view->Drawn().MinChan, 1);
    EXPECT_EQ(view->Drawn().MaxChan, 256);
    EXPECT_EQ(view->Drawn().Columns, 2);   // one decay, drawn twice

    g.FailWhen(QStringLiteral("X.SetRange"), AppError(380, QStringLiteral("CWGraph"), QStringLiteral("Invalid property value")));
    g.Y.SetRange(0, 3);
    EXPECT_NO_THROW(w->ZoomFull(-1));
    EXPECT_EQ(g.Y.Maximum(), 65);   // the later steps still ran

    // Outside TRES the error goes back to the caller.
    presentMode.emplace(*w, EMode::TCSPC);
    EXPECT_THROW(w->ZoomFull(-1), AppError);
}

TEST_F(GraphScaling, ZoomToXRangeRescalesYForTheGivenRange) {
    AddItem(1, {4, 90});
    g.Y.SetLog(true);
    w->ZoomToXRange(20, 300);
    EXPECT_EQ(g.X.Minimum(), 20);
    EXPECT_EQ(g.X.Maximum(), 300);
    EXPECT_EQ(g.Y.Maximum(), 100);
    EXPECT_EQ(g.Y.Minimum(), 1);
    EXPECT_EQ(Panel("ZOOM"), QStringLiteral("Zoom X: 281ch"));
}

TEST_F(GraphScaling, SAFEModeRaisesYToFitThePairedItem) {
    w->fSAFEMode = true;
    AddItem(1, {3, 9000, 5}, 2);   // the prompt
    AddItem(2, {3, 100, 5}, 1);    // the decay, current
    w->ZoomFull(-1);
    EXPECT_EQ(g.Y.Maximum(), 11700);

    // A paired curve below the present maximum leaves it.
    keeper.ItemData(tree.HandleByKey(QStringLiteral("Plot-1")))->SetData(VbArray<float>::FromVector({1, 2, 3}, 1));
    g.Y.SetMaximum(500);
    w->FitYToPairedItem();
    EXPECT_EQ(g.Y.Maximum(), 500);
}

TEST_F(GraphScaling, ClearActivePlotShowsThePreviousTraceAndDisablesStart) {
    AddItem(3, {1, 2, 3});
    Tool* start = w->abarMain->FindTool(QStringLiteral("Start"));
    ASSERT_NE(start, nullptr);
    start->SetEnabled(true);
    Active().PlotY(VbArray<float>::FromVector({1, 2, 3}, 1));
    g.PlotAt(3).SetVisible(false);
    w->fAllTraces = true;
    g.ClearCalls();
    w->ClearActivePlot();
    EXPECT_EQ(g.Calls(), (QStringList{"Plot(3).SetVisible(True)", "Plot(101).ClearData", "SetVisible(False)", "SetVisible(True)"}));
    EXPECT_EQ(Active().PointCount(), 0);
    EXPECT_FALSE(start->Enabled());

    // Outside the all-traces view the hidden trace stays hidden.
    g.PlotAt(3).SetVisible(false);
    w->fAllTraces = false;
    w->ClearActivePlot();
    EXPECT_FALSE(g.PlotAt(3).Visible());
}

TEST_F(GraphScaling, BulkOperationsHideTheGraphAndSkipFailingPlots) {
    g.FailWhen(QStringLiteral("Plot(7).SetLineStyle"), AppError(9, QStringLiteral("CWGraph"), QStringLiteral("Subscript out of range")));
    w->SetPlotsLineStyle(4);
    EXPECT_EQ(g.Calls().first(), QStringLiteral("SetVisible(False)"));
    EXPECT_EQ(g.Calls().last(), QStringLiteral("SetVisible(True)"));
    EXPECT_EQ(g.PlotAt(6).LineStyle(), 4);
    EXPECT_EQ(g.PlotAt(7).LineStyle(), 1);
    EXPECT_EQ(g.PlotAt(101).LineStyle(), 4);

    g.PlotAt(5).PlotY(VbArray<float>::FromVector({1, 2}, 1));
    g.PlotAt(5).SetVisible(false);
    g.PlotAt(9).SetVisible(false);
    g.FailWhen(QStringLiteral("Plot(5).ClearData"), AppError(9, QStringLiteral("CWGraph"), QStringLiteral("Subscript out of range")));
    g.ClearCalls();
    w->ClearAllPlots();
    EXPECT_TRUE(g.PlotAt(5).Visible());   // made visible although its clearing failed
    EXPECT_TRUE(g.PlotAt(9).Visible());
    EXPECT_EQ(g.Count(QStringLiteral("SetVisible(False)")), 1);

    g.X.AddValuePair(QStringLiteral("BIASLO"), 100);
    w->HideBiasMarkers();
    EXPECT_FALSE(g.X.ValuePairsVisible());
}

} // namespace
