// The mapping progress window: the conversion log's lines as rates, the map built from them,
// and the progress bar's timer.
#include "NoFileAtName.h"
#include <QElapsedTimer>
#include "FFastMappingProgress.h"
#include "MappingLog.h"
#include "TestHome.h"
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QtDataVisualization/Q3DCamera>
#include <QtDataVisualization/QValue3DAxis>
#include <cmath>
#include <gtest/gtest.h>

namespace {

QString Log(const QStringList& lines) { return lines.join(QStringLiteral("\r\n")); }

// The surfaces' labels turn to the viewer (lying in their walls, those on one side stood
// edge-on), the rates keep to a few characters, and the opening view shows the whole graph: zoomed
// in past it, the top label and the side labels were cut at the pane's edges.
TEST(MappingProgressSurface, LabelsFaceTheViewerAndTheWholeGraphIsInSight) {
    QValue3DAxis columns, rate, rows;
    Q3DCamera camera;
    FFastMappingProgress::DressAxes(columns, rate, rows, camera);
    for (QValue3DAxis* axis : {&columns, &rate, &rows}) {
        SCOPED_TRACE(axis->title().toStdString());
        EXPECT_FLOAT_EQ(axis->labelAutoRotation(), 90.0F);
        EXPECT_FALSE(axis->isTitleFixed());
        EXPECT_TRUE(axis->isTitleVisible());
    }
    EXPECT_EQ(columns.title(), QStringLiteral("column"));
    EXPECT_EQ(rows.title(), QStringLiteral("row"));
    EXPECT_EQ(rate.title(), QStringLiteral("counts/s"));
    EXPECT_EQ(rate.labelFormat(), QStringLiteral("%.4g"));
    // The short rows axis labels its first and last row only, as whole rows.
    EXPECT_EQ(rows.labelFormat(), QStringLiteral("%d"));
    EXPECT_EQ(rows.segmentCount(), 1);
    EXPECT_GT(camera.yRotation(), 10.0F);
    EXPECT_LT(camera.yRotation(), 60.0F);
    EXPECT_GT(std::abs(camera.xRotation()), 10.0F);
    EXPECT_LE(camera.zoomLevel(), 100.0F);
}

// The floor spans the whole grid from the first row on, labelled at whole rows and columns, and
// the rate axis starts at 0: left to the graph, one measured row made the rows axis a line
// whose labels and title lay on one another, and the empty map's axis ran from -1 to 1.
TEST(MappingProgressSurface, TheAxesSpanTheWholeGridAndTheRateStartsAtZero) {
    const std::vector<double> row8 = {100, 200, 300, 400, 500, 600, 700, 800};
    struct Case {
        const char* Name;
        qint32 Columns, Rows;
        std::vector<std::vector<double>> Map;
        float ColumnsMax, RowsMax, RateMax;
        QStringList ColumnLabels, RowLabels;
    };
    const Case cases[] = {
        {"8 x 8 before any data", 8, 8, {}, 8, 8, 1, {"1", "8"}, {"1", "8"}},
        {"8 x 8 at its first row", 8, 8, {row8}, 8, 8, 1000, {"1", "8"}, {"1", "8"}},
        {"64 x 64 at its first row", 64, 64, {std::vector<double>(64, 50.0)}, 64, 64, 50, {"1", "22", "43", "64"}, {"1", "64"}},
        {"a row of nothing but zeros", 6, 11, {std::vector<double>(6, 0.0)}, 6, 11, 1, {"1", "2", "3", "4", "5", "6"}, {"1", "11"}},
        {"one column, one row", 1, 1, {}, 2, 2, 1, {"1", "2"}, {"1", "2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        QValue3DAxis columns, rate, rows;
        Q3DCamera camera;
        FFastMappingProgress::DressAxes(columns, rate, rows, camera);
        FFastMappingProgress::FitAxes(columns, rate, rows, c.Columns, c.Rows, c.Map);
        EXPECT_FALSE(columns.isAutoAdjustRange());
        EXPECT_FALSE(rows.isAutoAdjustRange());
        EXPECT_FALSE(rate.isAutoAdjustRange());
        EXPECT_FLOAT_EQ(columns.min(), 1.0F);
        EXPECT_FLOAT_EQ(columns.max(), c.ColumnsMax);
        EXPECT_FLOAT_EQ(rows.min(), 1.0F);
        EXPECT_FLOAT_EQ(rows.max(), c.RowsMax);
        EXPECT_FLOAT_EQ(rate.min(), 0.0F);
        EXPECT_FLOAT_EQ(rate.max(), c.RateMax);
        EXPECT_EQ(columns.labels(), c.ColumnLabels);
        EXPECT_EQ(rows.labels(), c.RowLabels);
        for (const QString& label : rate.labels()) EXPECT_FALSE(label.startsWith(QLatin1Char('-'))) << label.toStdString();
    }
    // The rate axis reaches a round number at or above the highest rate, in four round steps.
    const struct {
        double highest;
        float top;
        QStringList labels;
    } tops[] = {{99990, 1e5F, {"0", "2.5e+04", "5e+04", "7.5e+04", "1e+05"}},
                {20001, 25000, {"0", "6250", "1.25e+04", "1.875e+04", "2.5e+04"}},
                {800, 1000, {"0", "250", "500", "750", "1000"}}};
    for (const auto& t : tops) {
        SCOPED_TRACE(t.highest);
        QValue3DAxis columns, rate, rows;
        Q3DCamera camera;
        FFastMappingProgress::DressAxes(columns, rate, rows, camera);
        FFastMappingProgress::FitAxes(columns, rate, rows, 4, 4, {{1, t.highest, 3, 4}});
        EXPECT_FLOAT_EQ(rate.max(), t.top);
        EXPECT_EQ(rate.labels(), t.labels);
    }
}

TEST(MappingLogLines, RatesOfEachLine) {
    struct Case { const char* Name; QStringList Lines; std::vector<double> Rates; std::vector<bool> Bad; };
    const Case cases[] = {
        // time 800 / 8 = 100; 4096 x 50 / 100 = 2048.
        {"plain", {"a,800/1,50", "b,800/1,50", "c,0/0,0", ""}, {2048, 2048}, {false, false}},
        {"separators, units and decimal points count as nothing",
         {"a,8.00/3,1 cps", "b,800/1,1.5", "tail", ""}, {4096.0 * 1 / 100, 4096.0 * 15 / 100}, {false, false}},
        {"a time of 0 gives 0", {"x,0/5,77", "y,0/5,77", "z", ""}, {0, 0}, {false, false}},
        {"a short line is skipped, the others keep their places",
         {"a,800/1,50", "b,800/1,25", "short", "d,1600/1,100", "e", ""}, {2048, 1024, 0, 2048}, {false, false, true, false}},
        {"a number too long to be one is skipped",
         {"a,800/1,50", "b,800/1,12345678901234567890", "c", ""}, {2048, 0}, {false, true}},
        {"the last line and the piece after it are left out", {"a,800/1,50", "b,800/1,50", "c,800/1,5"}, {2048}, {false}},
        {"no second line: nothing", {"a,800/1,50"}, {}, {}},
    };
    for (const Case& c : cases) {
        std::vector<bool> bad;
        const std::vector<double> rates = MappingLog::Rates(Log(c.Lines), nullptr, &bad);
        EXPECT_EQ(rates, c.Rates) << c.Name;
        EXPECT_EQ(bad, c.Bad) << c.Name;
    }
}

TEST(MappingLogLines, ASecondLineOfTwoFieldsMakesEveryLineShort) {
    std::vector<bool> bad;
    const auto rates = MappingLog::Rates(Log({"a,800/1,50", "b,800/1", "c,800/1,50", ""}), nullptr, &bad);
    EXPECT_EQ(rates, (std::vector<double>{0, 0}));
    EXPECT_EQ(bad, (std::vector<bool>{true, true}));
}

TEST(MappingLogMap, ThreeColumnsOfEightLinesGiveTwoRowsFromLinesOneToSix) {
    QStringList lines;
    for (int i = 0; i < 8; ++i) lines << QStringLiteral("p%1,800/1,%2").arg(i).arg(i * 100);
    lines << QString();   // pieces 0 to 8
    const auto map = MappingLog::Map(Log(lines), 3);
    ASSERT_EQ(map.size(), 2u);
    const auto rate = [](int line) { return 4096.0 * line * 100 / 100; };
    EXPECT_EQ(map[0], (std::vector<double>{rate(1), rate(2), rate(3)}));
    EXPECT_EQ(map[1], (std::vector<double>{rate(4), rate(5), rate(6)}));
    // Four columns: one row from lines 1 to 4; a column count past the lines: no map.
    EXPECT_EQ(MappingLog::Map(Log(lines), 4).size(), 1u);
    EXPECT_TRUE(MappingLog::Map(Log(lines), 9).empty());
    EXPECT_TRUE(MappingLog::Map(Log(lines), 0).empty());
}

TEST(MappingLogMap, CellsPastTheReadLinesStayEmpty) {
    // Pieces 0 to 5: lines 0 to 3 read, rows = 4 / 2 = 2, cells 0..2 filled from lines 1..3.
    const auto map = MappingLog::Map(Log({"h,8/1,1", "a,8/1,1", "b,8/1,2", "c,8/1,3", "d,8/1,4", ""}), 2);
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map[1], (std::vector<double>{4096.0 * 3, 0.0}));
}

class MappingProgress : public ::testing::Test {
protected:
    void WriteLog(const QString& text) {
        QFile f(FFastMappingProgress::LogPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toLatin1());
    }
    // A log of eight pieces, and the window past the last of six decays on three columns: the
    // map it draws from that log.
    void ShowSixDecaysOfALog(FFastMappingProgress& w) {
        QStringList lines;
        for (int i = 0; i < 8; ++i) lines << QStringLiteral("p%1,800/1,%2").arg(i).arg(i);
        lines << QString();
        WriteLog(Log(lines));
        w.SetNumberOfColumns(3);
        w.InitProgressBar(6);
        w.SetProgressBar(6);
    }
    TestHome home;
};

TEST_F(MappingProgress, WithoutALogTheBarAdvancesAndTheMapStaysEmpty) {
    FFastMappingProgress w;
    EXPECT_EQ(w.NumberOfColumns(), 1);
    w.SetNumberOfColumns(3);
    EXPECT_EQ(w.RightAxisMaximum(), 3.0);
    w.InitProgressBar(6);
    EXPECT_EQ(w.ProgressLabel()->text(), QStringLiteral("Decay 0/6"));
    w.SetProgressBar(1);
    EXPECT_FALSE(w.RefreshTimer()->isActive());   // the first decay does not start it
    w.SetProgressBar(2);
    EXPECT_TRUE(w.RefreshTimer()->isActive());
    EXPECT_EQ(w.RefreshTimer()->interval(), 2000);
    EXPECT_EQ(w.ProgressBar()->value(), 2);
    w.SetProgressBar(6);
    EXPECT_FALSE(w.RefreshTimer()->isActive());
    EXPECT_EQ(w.ProgressLabel()->text(), QStringLiteral("Decay 6/6"));
    EXPECT_TRUE(w.MapShown().empty());
}

TEST_F(MappingProgress, TheLastDecayDrawsTheLogAndABadLogKeepsTheMap) {
    FFastMappingProgress w;
    ShowSixDecaysOfALog(w);
    ASSERT_EQ(w.MapShown().size(), 2u);
    EXPECT_EQ(w.MapShown()[1][2], 4096.0 * 6 / 100);
    WriteLog(QStringLiteral("garbage"));
    w.Update3D(3);
    EXPECT_EQ(w.MapShown().size(), 2u);
}

// What is no file at the log's name (a named pipe, a device, a folder, a socket) keeps the map,
// and the window never waits on it.
TEST_F(MappingProgress, ALogThatIsNoFileKeepsTheMapAtOnce) {
    FFastMappingProgress w;
    ShowSixDecaysOfALog(w);
    ASSERT_EQ(w.MapShown().size(), 2u);
    for (const NoFileAtName& c : EveryNoFileAtName()) {
        SCOPED_TRACE(c.Name);
        const QByteArray at = QFile::encodeName(FFastMappingProgress::LogPath());
        RemoveNoFileAt(at);
        ASSERT_TRUE(c.Make(at));
        const PipeRelease release(at);
        QElapsedTimer took;
        took.start();
        w.Update3D(3);
        EXPECT_LT(took.elapsed(), 2000);
        EXPECT_EQ(w.MapShown().size(), 2u);
        RemoveNoFileAt(at);
    }
}

// The saving view hides the maps: it makes no surface for them and never reads the log to draw
// them, through its bar's whole run; the maps view makes them as it first shows, with the map
// it holds by then.
TEST_F(MappingProgress, TheSavingViewMakesNoMapsAndTheMapsViewMakesThemWhenShown) {
    QStringList lines;
    for (int i = 0; i < 8; ++i) lines << QStringLiteral("p%1,800/1,%2").arg(i).arg(i);
    lines << QString();
    WriteLog(Log(lines));

    FFastMappingProgress saving;
    saving.ShowSaving();
    saving.InitProgressBar(100);
    saving.show();
    for (int v = 1; v <= 100; ++v) saving.SetProgressBar(v);
    EXPECT_EQ(saving.windowTitle(), QStringLiteral("Saving data...Please wait..."));
    EXPECT_EQ(saving.ProgressBar()->value(), 100);
    EXPECT_FALSE(saving.RefreshTimer()->isActive());
    EXPECT_FALSE(saving.MapsMade());
    EXPECT_FALSE(saving.HasSurfaces());
    EXPECT_TRUE(saving.MapShown().empty()) << "the hidden maps were drawn from the log";

    FFastMappingProgress maps;
    maps.SetNumberOfColumns(3);
    maps.InitProgressBar(6);
    maps.SetProgressBar(6);
    ASSERT_EQ(maps.MapShown().size(), 2u);
    EXPECT_FALSE(maps.MapsMade());
    maps.show();
    EXPECT_TRUE(maps.MapsMade());
}

TEST_F(MappingProgress, TheIntensityCopyLeavesOutTheLastElement) {
    FFastMappingProgress w;
    w.SetIntensityArray({1, 2, 3, 4});
    EXPECT_EQ(w.Intensities(), (std::vector<float>{1, 2, 3}));
    w.SetIntensityArray({});
    EXPECT_TRUE(w.Intensities().empty());
}

} // namespace
