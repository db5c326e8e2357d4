// The graph contract, run against the QCustomPlot graph and against the test double, so that
// tests elsewhere that use FakeGraph rely on the same behaviour the program gets.
#include "CGraph.h"
#include "FakeGraph.h"
#include <gtest/gtest.h>
#include <cmath>
#include <memory>

namespace {

template <typename G>
class GraphContract : public ::testing::Test {
protected:
    G graph;
    IGraph& g() { return graph; }
    static VbArray<float> Curve(std::initializer_list<float> values) {
        return VbArray<float>::FromVector(std::vector<float>(values), 1);
    }
};

using Graphs = ::testing::Types<CGraph, FakeGraph>;
TYPED_TEST_SUITE(GraphContract, Graphs);

void ExpectError9(const std::function<void()>& f) {
    try {
        f();
        ADD_FAILURE() << "no error raised";
    } catch (const AppError& e) {
        EXPECT_EQ(e.Number, VbErr::SubscriptOutOfRange);
    }
}

TYPED_TEST(GraphContract, PlotsAreNumberedAndNamedInTheOrderAdded) {
    IGraph& g = this->g();
    g.SetPlotTemplateColor(12632256);
    for (int i = 0; i < 3; ++i) g.AddPlot();
    g.SetPlotTemplateColor(255);
    IGraphPlot& active = g.AddPlot();
    active.SetName(QStringLiteral("Active"));

    ASSERT_EQ(g.PlotCount(), 4);
    EXPECT_EQ(g.Plot(2).Name(), QStringLiteral("Plot-2"));
    EXPECT_EQ(&g.Plot(QStringLiteral("Plot-3")), &g.Plot(3));
    EXPECT_EQ(&g.Plot(QStringLiteral("Active")), &g.Plot(4));
    EXPECT_EQ(g.Plot(4).Index(), 4);
    // Each plot takes the template colour at the time it was added.
    EXPECT_EQ(g.Plot(1).LineColor(), 12632256u);
    EXPECT_EQ(g.Plot(1).PointColor(), 12632256u);
    EXPECT_EQ(g.Plot(4).LineColor(), 255u);
    EXPECT_EQ(g.Plot(1).LineStyle(), GraphLineStyle::Solid);
    EXPECT_EQ(g.Plot(1).PointStyle(), GraphPointStyle::None);
    EXPECT_TRUE(g.Plot(1).Visible());
    EXPECT_TRUE(g.HasPlot(QStringLiteral("Active")));
    EXPECT_FALSE(g.HasPlot(QStringLiteral("Plot-9")));

    // Numbering starts again after all plots are removed.
    g.RemoveAllPlots();
    EXPECT_EQ(g.PlotCount(), 0);
    EXPECT_EQ(g.AddPlot().Name(), QStringLiteral("Plot-1"));
}

// A name finds the first plot that has it, whatever was looked up before; renames and removals
// count at once.
TYPED_TEST(GraphContract, ANameFindsTheFirstPlotThatHasIt) {
    IGraph& g = this->g();
    IGraphPlot& first = g.AddPlot();
    IGraphPlot& second = g.AddPlot();
    second.SetName(QStringLiteral("Active"));
    EXPECT_EQ(&g.Plot(QStringLiteral("Active")), &second);
    first.SetName(QStringLiteral("ACTIVE"));
    EXPECT_EQ(&g.Plot(QStringLiteral("Active")), &first);
    first.SetName(QStringLiteral("Prompt"));
    EXPECT_EQ(&g.Plot(QStringLiteral("active")), &second);
    g.RemoveAllPlots();
    EXPECT_FALSE(g.HasPlot(QStringLiteral("Active")));
    ExpectError9([&] { g.Plot(QStringLiteral("Active")); });
    g.AddPlot().SetName(QStringLiteral("Active"));
    EXPECT_EQ(&g.Plot(QStringLiteral("Active")), &g.Plot(1));
}

TYPED_TEST(GraphContract, UnknownItemsRaiseError9) {
    IGraph& g = this->g();
    g.AddPlot();
    ExpectError9([&] { g.Plot(0); });
    ExpectError9([&] { g.Plot(2); });
    ExpectError9([&] { g.Plot(QStringLiteral("Active")); });
    ExpectError9([&] { g.Cursor(1); });
    ExpectError9([&] { g.Cursor(QStringLiteral("Active")); });
    ExpectError9([&] { g.Axis(QStringLiteral("Z")); });
    ExpectError9([&] { g.XAxis().ValuePairValue(QStringLiteral("BIASLO")); });
    IGraphCursor& c = g.AddCursor();
    ExpectError9([&] { c.SetPlot(5); });
    EXPECT_EQ(&g.Axis(QStringLiteral("x")), &g.XAxis());
    EXPECT_EQ(&g.Axis(QStringLiteral("Y")), &g.YAxis());
}

TYPED_TEST(GraphContract, PlotYPutsPointsAtFirstXPlusKSteps) {
    IGraph& g = this->g();
    IGraphPlot& p = g.AddPlot();
    p.PlotY(this->Curve({5, 6, 7}));
    EXPECT_EQ(p.XData(), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(p.YData(), (std::vector<double>{5, 6, 7}));
    p.PlotY(VbArray<qint32>::FromVector({10, 20}, 0), 0.5, 0.25);
    EXPECT_EQ(p.XData(), (std::vector<double>{0.5, 0.75}));
    EXPECT_EQ(p.YData(), (std::vector<double>{10, 20}));
    p.PlotXY({400, 410, 420}, {1, 2});
    EXPECT_EQ(p.PointCount(), 2);
    EXPECT_EQ(p.XData(), (std::vector<double>{400, 410}));
    p.PlotY(VbArray<float>());
    EXPECT_EQ(p.PointCount(), 0);
    p.PlotY(this->Curve({1}));
    p.ClearData();
    EXPECT_EQ(p.PointCount(), 0);
}

TYPED_TEST(GraphContract, CursorSettlesOnTheNearestPointOfItsPlot) {
    IGraph& g = this->g();
    g.AddPlot();
    IGraphPlot& active = g.AddPlot();
    IGraphCursor& c = g.AddCursor();
    c.SetName(QStringLiteral("Active"));
    EXPECT_EQ(c.X(), 1.0);
    EXPECT_EQ(c.Y(), 0.0);
    EXPECT_EQ(c.Color(), 255u);
    c.SetPlot(2);
    EXPECT_EQ(&g.Cursor(QStringLiteral("Active")), &c);

    // Unbound or on an empty plot, the cursor stays where it is put.
    c.SetX(17.3);
    EXPECT_DOUBLE_EQ(c.X(), 17.3);

    // Points every 2 channels from 1: 1, 3, 5, 7.
    active.PlotYValues({10, 30, 50, 70}, 1.0, 2.0);
    c.SetX(4.2);
    EXPECT_EQ(c.X(), 5.0);
    EXPECT_EQ(c.Y(), 50.0);
    c.SetX(-100);
    EXPECT_EQ(c.X(), 1.0);
    c.SetX(1e9);
    EXPECT_EQ(c.X(), 7.0);
    EXPECT_EQ(c.Y(), 70.0);
    c.SetPosition(2.9, 999);
    EXPECT_EQ(c.X(), 3.0);
    EXPECT_EQ(c.Y(), 30.0);

    // The cursor reads the plot's present value after the plot is rewritten.
    active.PlotYValues({11, 31, 51, 71}, 1.0, 2.0);
    EXPECT_EQ(c.X(), 3.0);
    EXPECT_EQ(c.Y(), 31.0);

    // X-Y plots: nearest X, wherever it lies in the list.
    active.PlotXY({500, 400, 450}, {5, 4, 45});
    c.SetX(440);
    EXPECT_EQ(c.X(), 450.0);
    EXPECT_EQ(c.Y(), 45.0);

    // Removing the plots unbinds the cursor.
    g.RemoveAllPlots();
    EXPECT_EQ(c.PlotIndex(), 0);
    c.SetX(12.5);
    EXPECT_EQ(c.X(), 12.5);
}

TYPED_TEST(GraphContract, AutoScaleFitsVisiblePlotsAndSkipsZerosOnALogAxis) {
    IGraph& g = this->g();
    IGraphPlot& a = g.AddPlot();
    IGraphPlot& b = g.AddPlot();
    IGraphPlot& hidden = g.AddPlot();
    a.PlotY(this->Curve({0, 40, 1000, 3}));
    b.PlotYValues({7, 0, 2}, 10.0, 1.0);
    hidden.PlotYValues({1e9, 1e9}, 500.0, 1.0);
    hidden.SetVisible(false);

    g.YAxis().AutoScaleNow();
    EXPECT_EQ(g.YAxis().Minimum(), 0.0);
    EXPECT_EQ(g.YAxis().Maximum(), 1000.0);
    g.XAxis().AutoScaleNow();
    EXPECT_EQ(g.XAxis().Minimum(), 1.0);
    EXPECT_EQ(g.XAxis().Maximum(), 12.0);

    // A zero count never sets the lower limit of a log axis.
    g.YAxis().SetLog(true);
    g.YAxis().AutoScaleNow();
    EXPECT_EQ(g.YAxis().Minimum(), 2.0);
    EXPECT_EQ(g.YAxis().Maximum(), 1000.0);

    // Nothing to fit: the range stays.
    g.YAxis().SetRange(1, 100);
    a.ClearData();
    b.ClearData();
    g.YAxis().AutoScaleNow();
    EXPECT_EQ(g.YAxis().Minimum(), 1.0);
    EXPECT_EQ(g.YAxis().Maximum(), 100.0);
}

TYPED_TEST(GraphContract, AxisRangeLogAndReversedReadBack) {
    IGraph& g = this->g();
    IGraphAxis& x = g.XAxis();
    x.SetRange(1, 4096);
    EXPECT_EQ(x.Minimum(), 1.0);
    EXPECT_EQ(x.Maximum(), 4096.0);
    x.SetMaximum(2048);
    x.SetMinimum(100);
    EXPECT_EQ(x.Minimum(), 100.0);
    EXPECT_EQ(x.Maximum(), 2048.0);
    EXPECT_FALSE(x.Reversed());
    x.SetReversed(true);
    EXPECT_TRUE(x.Reversed());
    IGraphAxis& y = g.YAxis();
    y.SetLog(true);
    y.SetRange(1, 1e5);
    EXPECT_TRUE(y.Log());
    EXPECT_EQ(y.Minimum(), 1.0);
    EXPECT_EQ(y.Maximum(), 1e5);
    y.SetCaption(QStringLiteral("Counts"));
    EXPECT_EQ(y.Caption(), QStringLiteral("Counts"));
    EXPECT_TRUE(x.WholeNumberLabels());
    x.SetWholeNumberLabels(false);
    EXPECT_FALSE(x.WholeNumberLabels());
}

TYPED_TEST(GraphContract, ValuePairsByIndexAndName) {
    IGraphAxis& x = this->g().XAxis();
    x.AddValuePair(QStringLiteral("BIASLO"), 120);
    x.AddValuePair(QStringLiteral("BIASHI"), 900);
    ASSERT_EQ(x.ValuePairCount(), 2);
    EXPECT_EQ(x.ValuePairName(2), QStringLiteral("BIASHI"));
    EXPECT_EQ(x.ValuePairValue(1), 120.0);
    x.SetValuePairValue(QStringLiteral("biashi"), 950);
    EXPECT_EQ(x.ValuePairValue(QStringLiteral("BIASHI")), 950.0);
    x.SetValuePairValue(1, 130);
    EXPECT_EQ(x.ValuePairValue(QStringLiteral("BIASLO")), 130.0);
    EXPECT_TRUE(x.ValuePairsVisible());
    x.SetValuePairsVisible(false);
    EXPECT_FALSE(x.ValuePairsVisible());
    ExpectError9([&] { x.ValuePairValue(3); });
    x.RemoveAllValuePairs();
    EXPECT_EQ(x.ValuePairCount(), 0);
}

TYPED_TEST(GraphContract, GraphStateReadsBack) {
    IGraph& g = this->g();
    EXPECT_EQ(g.TrackMode(), GraphTrack::Cursor);
    g.SetTrackMode(GraphTrack::ZoomX);
    EXPECT_EQ(g.TrackMode(), GraphTrack::ZoomX);
    g.SetPlotAreaColor(0x00112233);
    g.SetBackgroundColor(0x00C0C0C0);
    EXPECT_EQ(g.PlotAreaColor(), 0x00112233u);
    EXPECT_EQ(g.BackgroundColor(), 0x00C0C0C0u);
    g.SetVisible(false);
    EXPECT_FALSE(g.Visible());
    g.SetVisible(true);
    EXPECT_TRUE(g.Visible());
    g.RemoveAllCursors();
    EXPECT_EQ(g.CursorCount(), 0);
    g.AddCursor();
    EXPECT_EQ(g.AddCursor().Index(), 2);
    g.RemoveAllCursors();
    EXPECT_EQ(g.CursorCount(), 0);
}

} // namespace
