// The QCustomPlot graph as a widget: mouse gestures per track mode, keys, events, zero counts
// on a log axis, and coalesced drawing.
#include "CGraph.h"
#include "Clock.h"
#include <QCoreApplication>
#include <QImage>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <cmath>

namespace {

struct Recorder : IGraphListener {
    QStringList Events;
    CGraph* Graph = nullptr;
    QString XRangeAtMouseUp;
    void GraphCursorChange(int i, double x, double y) override { Events << QStringLiteral("CursorChange(%1,%2,%3)").arg(i).arg(x).arg(y); }
    void GraphKeyDown(int k) override { Events << QStringLiteral("KeyDown(%1)").arg(k); }
    void GraphMouseDown(int b, int s, double, double) override { Events << QStringLiteral("MouseDown(%1,%2)").arg(b).arg(s); }
    void GraphMouseUp(int b, int s, double, double) override {
        Events << QStringLiteral("MouseUp(%1,%2)").arg(b).arg(s);
        XRangeAtMouseUp = QStringLiteral("%1..%2").arg(Graph->XAxis().Minimum()).arg(Graph->XAxis().Maximum());
    }
    void GraphDblClick() override { Events << QStringLiteral("DblClick"); }
};

class GraphWidget : public ::testing::Test {
protected:
    void SetUp() override {
        Clock::Install(&clock);
        events.Graph = &graph;
        graph.SetListener(&events);
        graph.resize(640, 420);
        graph.show();
        graph.XAxis().SetRange(1, 1000);
        graph.YAxis().SetRange(0, 1000);
        graph.ReplotNow();  // lays the axis rectangle out, so pixels map to values
    }
    void TearDown() override { Clock::Install(nullptr); }

    QPoint Px(double x, double y) const {
        return QPoint(static_cast<int>(std::lround(graph.ValueToPixelX(x))), static_cast<int>(std::lround(graph.ValueToPixelY(y))));
    }
    void Drag(QPoint from, QPoint to) {
        QTest::mousePress(&graph, Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(&graph, (from + to) / 2);
        QTest::mouseMove(&graph, to);
        QTest::mouseRelease(&graph, Qt::LeftButton, Qt::NoModifier, to);
    }
    // Timers that are already due (a zero-delay redraw) run; nothing waits in real time.
    static void RunDueEvents() {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }
    // One unit in X or Y at the present scale, for comparing ranges set from pixels.
    double XUnit() { return (graph.XAxis().Maximum() - graph.XAxis().Minimum()) / graph.axisRect()->width(); }

    FakeClock clock;
    CGraph graph;
    Recorder events;
};

TEST_F(GraphWidget, RectangleZoomChangesOnlyTheAxesOfItsMode) {
    struct Case {
        int mode;
        bool x, y;
    } cases[] = {{GraphTrack::ZoomX, true, false}, {GraphTrack::ZoomY, false, true}, {GraphTrack::ZoomXY, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        graph.XAxis().SetRange(1, 1000);
        graph.YAxis().SetRange(0, 1000);
        graph.ReplotNow();
        graph.SetTrackMode(c.mode);
        const double tol = 2 * XUnit();
        Drag(Px(200, 800), Px(400, 300));
        if (c.x) {
            EXPECT_NEAR(graph.XAxis().Minimum(), 200, tol);
            EXPECT_NEAR(graph.XAxis().Maximum(), 400, tol);
        } else {
            EXPECT_EQ(graph.XAxis().Minimum(), 1.0);
            EXPECT_EQ(graph.XAxis().Maximum(), 1000.0);
        }
        if (c.y) {
            EXPECT_NEAR(graph.YAxis().Minimum(), 300, 5);
            EXPECT_NEAR(graph.YAxis().Maximum(), 800, 5);
        } else {
            EXPECT_EQ(graph.YAxis().Minimum(), 0.0);
            EXPECT_EQ(graph.YAxis().Maximum(), 1000.0);
        }
    }
}

TEST_F(GraphWidget, AClickIsNotAZoomAndMouseUpSeesTheZoomedRange) {
    graph.SetTrackMode(GraphTrack::ZoomX);
    Drag(Px(500, 500), Px(500, 500) + QPoint(2, 2));
    EXPECT_EQ(graph.XAxis().Minimum(), 1.0);
    EXPECT_EQ(graph.XAxis().Maximum(), 1000.0);

    Drag(Px(100, 500), Px(600, 500));
    EXPECT_EQ(events.Events.last(), QStringLiteral("MouseUp(1,0)"));
    EXPECT_EQ(events.XRangeAtMouseUp, QStringLiteral("%1..%2").arg(graph.XAxis().Minimum()).arg(graph.XAxis().Maximum()));
    EXPECT_NEAR(graph.XAxis().Minimum(), 100, 4);
}

TEST_F(GraphWidget, PanMovesOnlyTheAxesOfItsMode) {
    graph.SetTrackMode(GraphTrack::PanX);
    Drag(Px(500, 500), Px(300, 200));
    EXPECT_NEAR(graph.XAxis().Minimum(), 201, 3);
    EXPECT_NEAR(graph.XAxis().Maximum() - graph.XAxis().Minimum(), 999, 1e-6);
    EXPECT_EQ(graph.YAxis().Minimum(), 0.0);
    EXPECT_EQ(graph.YAxis().Maximum(), 1000.0);

    // On a log axis a pan keeps the ratio of the range.
    graph.YAxis().SetLog(true);
    graph.YAxis().SetRange(1, 1e4);
    graph.ReplotNow();
    graph.SetTrackMode(GraphTrack::PanY);
    const double xMin = graph.XAxis().Minimum();
    Drag(Px(500, 100), Px(500, 1000));
    EXPECT_NEAR(graph.YAxis().Minimum(), 0.1, 0.01);
    EXPECT_NEAR(graph.YAxis().Maximum() / graph.YAxis().Minimum(), 1e4, 1e-3);
    EXPECT_EQ(graph.XAxis().Minimum(), xMin);
}

TEST_F(GraphWidget, CursorFollowsTheMouseAndSnapsToPlotPoints) {
    IGraphPlot& active = graph.AddPlot();
    std::vector<double> y;
    for (int k = 0; k < 100; ++k) y.push_back(10.0 * k);
    active.PlotYValues(y, 1.0, 10.0);  // points at 1, 11, 21, ... 991
    IGraphCursor& c = graph.AddCursor();
    c.SetPlot(1);
    graph.SetTrackMode(GraphTrack::Cursor);
    graph.ReplotNow();

    QTest::mousePress(&graph, Qt::LeftButton, Qt::NoModifier, Px(334, 500));
    EXPECT_EQ(c.X(), 331.0);
    EXPECT_EQ(c.Y(), 330.0);
    QTest::mouseMove(&graph, Px(517, 500));
    QTest::mouseRelease(&graph, Qt::LeftButton, Qt::NoModifier, Px(517, 500));
    EXPECT_EQ(c.X(), 521.0);
    EXPECT_EQ(events.Events, (QStringList{"MouseDown(1,0)", "CursorChange(1,331,330)", "CursorChange(1,521,520)", "MouseUp(1,0)"}));

    // Outside the other track modes the cursor stays.
    graph.SetTrackMode(GraphTrack::PanX);
    graph.XAxis().SetRange(1, 1000);
    graph.ReplotNow();
    QTest::mouseClick(&graph, Qt::LeftButton, Qt::NoModifier, Px(100, 500));
    EXPECT_EQ(c.X(), 521.0);
}

TEST_F(GraphWidget, KeysGiveTheirCodes) {
    struct Case {
        Qt::Key key;
        int code;
    } cases[] = {{Qt::Key_Left, 37}, {Qt::Key_Up, 38}, {Qt::Key_Right, 39}, {Qt::Key_Down, 40},
                 {Qt::Key_A, 65},    {Qt::Key_5, 53},  {Qt::Key_Escape, 27}, {Qt::Key_Delete, 46}};
    for (const Case& c : cases) {
        events.Events.clear();
        QTest::keyClick(&graph, c.key);
        EXPECT_EQ(events.Events, QStringList{QStringLiteral("KeyDown(%1)").arg(c.code)});
    }
}

// The graph is a Tab stop (its arrows step the cursor), so the focus on it shows: a frame in
// the highlight colour along its edge, gone when the focus leaves.
TEST_F(GraphWidget, TheFocusOnTheGraphShowsAsAFrame) {
    const QColor mark = graph.palette().color(QPalette::Highlight);
    const auto edge = [&] { return graph.grab().toImage().pixelColor(graph.width() / 2, 1); };
    graph.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&graph));
    graph.clearFocus();
    QCoreApplication::processEvents();
    EXPECT_NE(edge(), mark);
    graph.setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    ASSERT_TRUE(graph.hasFocus());
    EXPECT_EQ(edge(), mark);
    graph.clearFocus();
    QCoreApplication::processEvents();
    EXPECT_NE(edge(), mark);
}

TEST_F(GraphWidget, MouseButtonsShiftAndDoubleClick) {
    graph.SetTrackMode(GraphTrack::ZoomXY);
    QTest::mousePress(&graph, Qt::RightButton, Qt::ShiftModifier | Qt::ControlModifier, Px(500, 500));
    QTest::mouseRelease(&graph, Qt::RightButton, Qt::ShiftModifier | Qt::ControlModifier, Px(100, 100));
    EXPECT_EQ(events.Events, (QStringList{"MouseDown(2,3)", "MouseUp(2,3)"}));
    EXPECT_EQ(graph.XAxis().Maximum(), 1000.0);  // the right button never zooms

    events.Events.clear();
    QTest::mouseDClick(&graph, Qt::LeftButton, Qt::NoModifier, Px(500, 500));
    EXPECT_TRUE(events.Events.contains(QStringLiteral("DblClick")));
}

TEST_F(GraphWidget, TheWheelDoesNotZoom) {
    const QPointF at = Px(500, 500);
    QWheelEvent wheel(at, graph.mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&graph, &wheel);
    EXPECT_EQ(graph.XAxis().Minimum(), 1.0);
    EXPECT_EQ(graph.XAxis().Maximum(), 1000.0);
    EXPECT_EQ(graph.YAxis().Maximum(), 1000.0);
}

// Zero counts on a log axis leave a gap in the trace instead of a line down to the floor.
TEST_F(GraphWidget, ZeroCountsAreGapsOnALogAxis) {
    graph.SetPlotAreaColor(0);
    graph.XAxis().SetRange(1, 100);
    IGraphPlot& p = graph.AddPlot();
    p.SetLineColor(0xFFFFFF);
    std::vector<double> y(100, 100.0);
    y[49] = 0.0;  // channel 50
    p.PlotYValues(y, 1.0, 1.0);

    // Bright pixels strictly below the trace's level, between the neighbours of channel x.
    auto brightBelow = [&](double x, double level) {
        graph.ReplotNow();
        const QImage img = graph.grab().toImage();
        const int top = Px(x, level).y() + 3;
        const int bottom = graph.axisRect()->bottom() - 1;
        int bright = 0;
        for (int col = Px(x - 1, 1).x() + 1; col < Px(x + 1, 1).x(); ++col)
            for (int row = top; row <= bottom; ++row)
                if (qGray(img.pixel(col, row)) > 160) ++bright;
        return bright;
    };

    graph.YAxis().SetRange(0, 1000);
    EXPECT_GT(brightBelow(50, 100), 20) << "on a linear axis the zero is drawn";

    graph.YAxis().SetLog(true);
    graph.YAxis().SetRange(1, 1000);
    EXPECT_EQ(brightBelow(25, 100), 0);
    const QImage img = graph.grab().toImage();
    int trace = 0;
    for (int dy = -2; dy <= 2; ++dy) trace += qGray(img.pixel(Px(25, 100) + QPoint(0, dy))) > 160 ? 1 : 0;
    EXPECT_GT(trace, 0) << "the trace itself is drawn";
    EXPECT_EQ(brightBelow(50, 100), 0) << "no spike at the zero channel";
    EXPECT_TRUE(std::isnan(graph.graph(0)->data()->at(49)->value));

    // Back on a linear axis the zero is a value again.
    graph.YAxis().SetLog(false);
    graph.ReplotNow();
    EXPECT_EQ(graph.graph(0)->data()->at(49)->value, 0.0);
}

TEST_F(GraphWidget, ManyDataUpdatesMakeFewRedraws) {
    IGraphPlot& active = graph.AddPlot();
    std::vector<double> y(4096, 5.0);
    const qint64 before = graph.ReplotCount();
    // A card poll every millisecond for one second; the timer is given its chance each time.
    for (int tick = 0; tick < 1000; ++tick) {
        y[static_cast<size_t>(tick)] += 1.0;
        active.PlotYValues(y, 1.0, 1.0);
        clock.AdvanceMs(1);
        graph.ReplotIfDue();
    }
    const qint64 redraws = graph.ReplotCount() - before;
    EXPECT_GE(redraws, 25);
    EXPECT_LE(redraws, 31);
    // The last change is drawn once the interval has passed.
    clock.AdvanceMs(40);
    graph.ReplotIfDue();
    EXPECT_FALSE(graph.ReplotPending());
    EXPECT_EQ(graph.graph(0)->data()->at(999)->value, 6.0);
}

// Between the hub TDC card's 100 ms transfers its poll hands over the same curve on every
// tick: that draws nothing, while another start, step or count does.
TEST_F(GraphWidget, TheSameCurveAgainDrawsNothing) {
    IGraphPlot& active = graph.AddPlot();
    active.SetName(QStringLiteral("Active"));
    const std::vector<double> y(4096, 5.0);
    active.PlotYValues(y, 1.0, 1.0);
    clock.AdvanceMs(100);
    graph.ReplotIfDue();
    const qint64 before = graph.ReplotCount();
    for (int tick = 0; tick < 100; ++tick) {
        active.PlotYValues(y, 1.0, 1.0);
        clock.AdvanceMs(1);
        graph.ReplotIfDue();
    }
    EXPECT_FALSE(graph.ReplotPending());
    EXPECT_EQ(graph.ReplotCount(), before);

    std::vector<double> more = y;
    more[4095] = 6.0;
    struct Change { const char* what; std::vector<double> y; double firstX, step; };
    for (const Change& c : {Change{"first x", y, 0.0, 1.0}, Change{"step", y, 0.0, 2.0}, Change{"one count", more, 0.0, 2.0}}) {
        const qint64 count = graph.ReplotCount();
        active.PlotYValues(c.y, c.firstX, c.step);
        EXPECT_TRUE(graph.ReplotPending()) << c.what;
        clock.AdvanceMs(100);
        graph.ReplotIfDue();
        EXPECT_EQ(graph.ReplotCount(), count + 1) << c.what;
    }
    EXPECT_EQ(graph.graph(0)->data()->at(4095)->value, 6.0);
}

TEST_F(GraphWidget, UpdatesBetweenEventsCoalesceIntoOneRedraw) {
    IGraphPlot& active = graph.AddPlot();
    clock.AdvanceMs(100);
    graph.ReplotIfDue();
    clock.AdvanceMs(100);
    const qint64 before = graph.ReplotCount();
    for (int i = 0; i < 500; ++i) active.PlotYValues({1.0 * i, 2.0}, 1.0, 1.0);
    EXPECT_EQ(graph.ReplotCount(), before);
    RunDueEvents();
    EXPECT_EQ(graph.ReplotCount(), before + 1);
    EXPECT_EQ(graph.graph(0)->data()->at(0)->value, 499.0);
}

TEST_F(GraphWidget, AHiddenGraphDrawsOnceWhenShownAgain) {
    IGraphPlot& p = graph.AddPlot();
    clock.AdvanceMs(100);
    RunDueEvents();
    const qint64 before = graph.ReplotCount();
    graph.SetVisible(false);
    for (int i = 0; i < 20; ++i) {
        p.PlotYValues({1.0, 2.0, 3.0}, 1.0, 1.0);
        p.SetLineStyle(i % 2);
        clock.AdvanceMs(50);
        graph.ReplotIfDue();
        RunDueEvents();
    }
    EXPECT_EQ(graph.ReplotCount(), before);
    graph.SetVisible(true);
    RunDueEvents();
    EXPECT_EQ(graph.ReplotCount(), before + 1);
}

} // namespace

namespace {

TEST_F(GraphWidget, RewritingActiveRedrawsOnlyItsOwnLayer) {
    graph.SetPlotAreaColor(0);
    graph.XAxis().SetRange(1, 100);
    graph.AddPlot().PlotYValues(std::vector<double>(100, 200.0), 1.0, 1.0);
    IGraphPlot& active = graph.AddPlot();
    active.SetName(QStringLiteral("Active"));
    active.SetLineColor(65280);
    IGraphCursor& cursor = graph.AddCursor();
    cursor.SetPlot(active.Index());
    graph.ReplotNow();
    const qint64 full = graph.FullReplotCount();
    const qint64 all = graph.ReplotCount();

    active.PlotYValues(std::vector<double>(100, 600.0), 1.0, 1.0);
    cursor.SetX(30);
    clock.AdvanceMs(50);
    graph.ReplotIfDue();
    EXPECT_EQ(graph.ReplotCount(), all + 1);
    EXPECT_EQ(graph.FullReplotCount(), full);
    // The new data are on screen over the unchanged background trace.
    const QImage img = graph.grab().toImage();
    auto greenNear = [&](QPoint p) {
        for (int dy = -2; dy <= 2; ++dy)
            if (QColor(img.pixel(p + QPoint(0, dy))) == QColor(0, 255, 0)) return true;
        return false;
    };
    EXPECT_TRUE(greenNear(Px(60, 600)));
    EXPECT_FALSE(greenNear(Px(60, 200)));
    EXPECT_EQ(cursor.Y(), 600.0);

    // Anything else redraws the whole graph.
    graph.YAxis().SetRange(0, 2000);
    clock.AdvanceMs(50);
    graph.ReplotIfDue();
    EXPECT_EQ(graph.FullReplotCount(), full + 1);
}

TEST_F(GraphWidget, ALogAxisNeverTakesABoundOfZero) {
    graph.YAxis().SetLog(true);
    graph.YAxis().SetRange(0, 1e4);
    EXPECT_EQ(graph.YAxis().Minimum(), 10.0);
    EXPECT_EQ(graph.YAxis().Maximum(), 1e4);
    graph.YAxis().SetMinimum(3);
    EXPECT_EQ(graph.YAxis().Minimum(), 3.0);  // read back as written, not through log10 and back
    graph.YAxis().SetRange(1, 1300);
    EXPECT_EQ(graph.YAxis().Maximum(), 1300.0);
    // Switching to linear keeps the range.
    graph.YAxis().SetLog(false);
    EXPECT_EQ(graph.YAxis().Minimum(), 1.0);
    EXPECT_EQ(graph.YAxis().Maximum(), 1300.0);
}

} // namespace

namespace {

// During a run the card rewrites the current item's own trace as often as Active.
TEST_F(GraphWidget, ATraceRewrittenEveryTickStopsCostingWholeRedraws) {
    IGraphPlot& trace = graph.AddPlot();
    IGraphPlot& active = graph.AddPlot();
    active.SetName(QStringLiteral("Active"));
    graph.ReplotNow();
    const qint64 full = graph.FullReplotCount();
    for (int tick = 0; tick < 200; ++tick) {
        trace.PlotYValues({1.0 * tick, 2.0}, 1.0, 1.0);
        active.PlotYValues({1.0 * tick, 2.0}, 1.0, 1.0);
        graph.YAxis().SetMinimum(0);  // the same bounds, set again every tick
        graph.YAxis().SetMaximum(1000);
        trace.SetVisible(true);
        clock.AdvanceMs(1);
        graph.ReplotIfDue();
    }
    clock.AdvanceMs(40);
    graph.ReplotIfDue();  // the last ticks, drawn at the end of the interval
    EXPECT_LE(graph.FullReplotCount() - full, 2);  // the move to the live layers, once
    EXPECT_EQ(graph.graph(0)->layer(), graph.layer(QStringLiteral("hot")));
    EXPECT_EQ(graph.graph(0)->data()->at(0)->value, 199.0);

    // Quiet for a while, it goes back behind; a whole redraw takes it there.
    clock.AdvanceMs(3000);
    graph.Refresh();
    graph.ReplotIfDue();
    EXPECT_EQ(graph.graph(0)->layer(), graph.layer(QStringLiteral("main")));
}

} // namespace
