// The mapping progress window: the conversion log's lines as rates, the map built from them,
// and the progress bar's timer.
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
    QStringList lines;
    for (int i = 0; i < 8; ++i) lines << QStringLiteral("p%1,800/1,%2").arg(i).arg(i);
    lines << QString();
    WriteLog(Log(lines));
    FFastMappingProgress w;
    w.SetNumberOfColumns(3);
    w.InitProgressBar(6);
    w.SetProgressBar(6);
    ASSERT_EQ(w.MapShown().size(), 2u);
    EXPECT_EQ(w.MapShown()[1][2], 4096.0 * 6 / 100);
    WriteLog(QStringLiteral("garbage"));
    w.Update3D(3);
    EXPECT_EQ(w.MapShown().size(), 2u);
}

TEST_F(MappingProgress, TheIntensityCopyLeavesOutTheLastElement) {
    FFastMappingProgress w;
    w.SetIntensityArray({1, 2, 3, 4});
    EXPECT_EQ(w.Intensities(), (std::vector<float>{1, 2, 3}));
    w.SetIntensityArray({});
    EXPECT_TRUE(w.Intensities().empty());
}

} // namespace
