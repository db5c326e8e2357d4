// The TRES 3-D view's data without OpenGL: the label rule of the wavelength axis, the first
// column stored twice, the channel range correction and the max-pooled block.
#include "FTRES3D.h"
#include "Tres3DModel.h"
#include "Tres3DMouse.h"
#include <QMouseEvent>
#include <QtDataVisualization/Q3DCamera>
#include <QtDataVisualization/Q3DScene>
#include <QtDataVisualization/Q3DSurface>
#include <QtDataVisualization/QSurface3DSeries>
#include <QtDataVisualization/QSurfaceDataProxy>
#include <gtest/gtest.h>

namespace {

VbArray<float> Tres3DCurve(qint32 channels, float base) {
    VbArray<float> a(1, channels);
    for (qint32 i = 1; i <= channels; ++i) a(i) = base + float(i);
    return a;
}

std::vector<std::pair<qint32, QString>> Tres3DFlat(const std::vector<Tres3DModel::Label>& labels) {
    std::vector<std::pair<qint32, QString>> out;
    for (const auto& l : labels) out.emplace_back(l.Position, l.Text);
    std::sort(out.begin(), out.end());
    return out;
}

TEST(Tres3DLabels, TheRuleByNumberOfSteps) {
    // a = 20: the ends, then every second inner wavelength from position 3.
    std::vector<std::pair<qint32, QString>> a20 = {{0, "400nm"}};
    for (qint32 p = 3; p <= 19; p += 2) a20.emplace_back(p, QString::number(400 + 10 * p) + "nm");
    a20.emplace_back(20, "600nm");
    EXPECT_EQ(Tres3DFlat(Tres3DModel::LabelsFor(400, 600, 10)), a20);
    EXPECT_EQ(Tres3DFlat(Tres3DModel::LabelsFor(400, 600, 10))[1].second, QStringLiteral("430nm"));
    EXPECT_EQ(Tres3DFlat(Tres3DModel::LabelsFor(400, 600, 10)).rbegin()[1].second, QStringLiteral("590nm"));

    // a = 10: every wavelength.
    const auto a10 = Tres3DFlat(Tres3DModel::LabelsFor(400, 500, 10));
    ASSERT_EQ(a10.size(), 11u);
    for (qint32 p = 0; p <= 10; ++p) EXPECT_EQ(a10[p], std::make_pair(p, QString::number(400 + 10 * p) + "nm"));

    // a = 16: c = 15 div 8 = 1, taken as 2 (positions 3, 5, ..., 15).
    std::vector<qint32> inner;
    for (const auto& l : Tres3DFlat(Tres3DModel::LabelsFor(400, 560, 10)))
        if (l.first != 0 && l.first != 16) inner.push_back(l.first);
    EXPECT_EQ(inner, (std::vector<qint32>{3, 5, 7, 9, 11, 13, 15}));

    // a = 41: c = 5 (positions 6, 11, ..., 36).
    inner.clear();
    for (const auto& l : Tres3DFlat(Tres3DModel::LabelsFor(300, 710, 10)))
        if (l.first != 0 && l.first != 41) inner.push_back(l.first);
    EXPECT_EQ(inner, (std::vector<qint32>{6, 11, 16, 21, 26, 31, 36}));

    // A zero step draws one wavelength instead of dividing by zero.
    EXPECT_EQ(Tres3DModel::LabelsFor(500, 500, 0).size(), 1u);
}

// The labels drawn: no inner label stands nearer the last one than the inner labels stand to
// each other, so no two labels print over each other; the ends are always drawn.
TEST(Tres3DLabels, TheDrawnLabelsKeepTheirDistanceFromTheLastOne) {
    struct Case {
        qint32 start, stop, inc;
        std::vector<qint32> dropped;   // positions of the rule that are not drawn
    } cases[] = {
        {400, 600, 10, {19}},    // a = 20, c = 2: 590nm beside 600nm
        {400, 560, 10, {15}},    // a = 16, c = 2
        {400, 590, 10, {}},      // a = 19, c = 2: 570nm two steps before 590nm
        {300, 710, 10, {}},      // a = 41, c = 5: 36 stands a whole step before 41
        {400, 1400, 10, {97}},   // a = 100, c = 12: 97 three steps before the end
        {400, 500, 10, {}},      // a = 10: every wavelength, nothing dropped
        {600, 400, -10, {19}},   // a scan downwards: the same positions
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + " to " + std::to_string(c.stop));
        std::vector<qint32> rule, drawn;
        for (const auto& l : Tres3DFlat(Tres3DModel::LabelsFor(c.start, c.stop, c.inc))) rule.push_back(l.first);
        for (const auto& l : Tres3DFlat(Tres3DModel::DrawnLabelsFor(c.start, c.stop, c.inc))) drawn.push_back(l.first);
        std::vector<qint32> expected;
        std::copy_if(rule.begin(), rule.end(), std::back_inserter(expected),
                     [&](qint32 p) { return std::find(c.dropped.begin(), c.dropped.end(), p) == c.dropped.end(); });
        EXPECT_EQ(drawn, expected);
        ASSERT_GE(drawn.size(), 2u);
        const qint32 a = rule.back();
        EXPECT_EQ(drawn.front(), 0);
        EXPECT_EQ(drawn.back(), a);
        if (drawn.size() > 3) {
            EXPECT_GE(a - drawn.rbegin()[1], drawn[2] - drawn[1]) << "the last two labels stand closer than the others";
        }
    }
    Tres3DModel m;
    m.Init(400, 600, 10, 1, 1024);
    EXPECT_EQ(m.Labels().size(), 11u);   // the rule's labels
    EXPECT_EQ(m.DrawnLabels().size(), 10u);
}

TEST(Tres3DModelData, InitMarksEveryWavelengthAndDropsTheData) {
    Tres3DModel m;
    m.Init(400, 600, 10, 1, 4096);
    EXPECT_EQ(m.Steps(), 20);
    EXPECT_EQ(m.Marks().size(), 21u);
    m.AppendColumn(Tres3DCurve(8, 0));
    m.Init(400, 440, 20, 1, 8);
    EXPECT_TRUE(m.ArrayEmpty());
    EXPECT_EQ(m.XMax(), 8);
}

// Marks that fit are all drawn; more are thinned to evenly spaced ones, both ends kept.
TEST(Tres3DModelData, DrawnMarksFitTheirRoom) {
    struct Case {
        qint32 steps, most;
        size_t count;
        qint32 spacing;
    };
    for (const Case& c : {Case{20, 160, 21, 1}, Case{159, 160, 160, 1}, Case{160, 160, 81, 2}, Case{3999, 160, 155, 26},
                          Case{0, 160, 1, 1}, Case{10, 2, 2, 10}}) {
        const std::vector<qint32> marks = Tres3DModel::DrawnMarksFor(c.steps, c.most);
        ASSERT_EQ(marks.size(), c.count) << c.steps << " in " << c.most;
        EXPECT_LE(marks.size(), size_t(c.most));
        EXPECT_EQ(marks.front(), 0);
        EXPECT_EQ(marks.back(), c.steps);
        for (size_t i = 1; i + 1 < marks.size(); ++i) EXPECT_EQ(marks[i] - marks[i - 1], c.spacing) << c.steps << " at " << i;
    }
}

// The counts of a large set lie in a few large blocks, not an allocation a decay, and stay
// as they were handed in whatever becomes of the caller's array.
TEST(Tres3DModelData, ALargeSetIsStoredInAFewBlocks) {
    Tres3DModel m;
    m.Init(300, 1299, 1, 1, 4096);
    VbArray<float> decay = Tres3DCurve(4096, 0);
    for (qint32 d = 1; d <= 1000; ++d) {
        decay(7) = float(d);
        m.AppendColumn(decay);
    }
    decay(7) = -1;
    EXPECT_EQ(m.StoredColumns(), 1000);
    EXPECT_EQ(m.CountsBlocks(), 8);   // 1,000 x 16 KiB in 2 MiB blocks
    const Tres3DModel::Block b = m.Cut(7, 7, -1, 1000, 1000, 2);
    ASSERT_EQ(b.Columns, 1000);
    for (qint32 c : {0, 1, 127, 128, 999}) EXPECT_EQ(b.At(0, c), float(c + 1)) << c;
    m.Init(300, 301, 1, 1, 4096);
    EXPECT_EQ(m.CountsBlocks(), 0);
}

// A set after the first fills the blocks the first one took: Init between scans or files, and
// Release when the window is put away, map no block for a set that fits in the kept ones; a
// set of more than the kept blocks leaves only those after Release.
TEST(Tres3DModelData, TheNextSetFillsTheBlocksOfTheLast) {
    Tres3DModel m;
    const auto fill = [&m](qint32 decays, float base) {
        m.Init(300, qint16(300 + decays - 1), 1, 1, 4096);
        for (qint32 d = 1; d <= decays; ++d) m.AppendColumn(Tres3DCurve(4096, base + float(d)));
    };
    fill(1000, 0);
    ASSERT_EQ(m.BlocksMapped(), 8);
    fill(1000, 5000);
    EXPECT_EQ(m.BlocksMapped(), 8);
    EXPECT_EQ(m.CountsBlocks(), 8);
    EXPECT_EQ(m.Cut(10, 10, -1, 1000, 1000, 2).At(0, 999), 5000.0f + 1000.0f + 10.0f);
    m.Release();
    EXPECT_TRUE(m.ArrayEmpty());
    EXPECT_EQ(m.CountsBlocks(), 0);
    EXPECT_EQ(m.KeptBlocks(), 8);
    fill(500, 100);
    EXPECT_EQ(m.BlocksMapped(), 8);
    EXPECT_EQ(m.CountsBlocks(), 4);
    EXPECT_EQ(m.Cut(1, 1, -1, 500, 500, 2).At(0, 0), 100.0f + 1.0f + 1.0f);

    // Columns of a whole block each: more than are kept, and only the kept stay.
    const qint32 blockChannels = static_cast<qint32>(Tres3DModel::kBlockFloats);
    m.Init(300, qint16(300 + Tres3DModel::kKeptBlocks + 3), 1, 1, 4096);
    const VbArray<float> large = Tres3DCurve(blockChannels, 0);
    for (qint32 d = 0; d < Tres3DModel::kKeptBlocks + 4; ++d) m.AppendColumn(large);
    EXPECT_EQ(m.KeptBlocks(), Tres3DModel::kKeptBlocks + 4);
    m.Release();
    EXPECT_EQ(m.KeptBlocks(), Tres3DModel::kKeptBlocks);
}

// A reserve made ahead of a set maps its blocks and has pages put under them before the set
// comes (their writing then waits for no cleared page); the set takes those blocks and maps
// none of its own. Asked for again, it adds only what is not kept yet.
TEST(Tres3DModelData, AReserveHoldsTheSetsCountsInPagesAlreadyThere) {
    Tres3DModel m;
    m.Reserve(8);
    EXPECT_EQ(m.KeptBlocks(), 8);
    EXPECT_EQ(m.BlocksMapped(), 8);
    EXPECT_EQ(m.KeptBytesResident(), qint64(8) * 2 * 1024 * 1024);
    m.Init(300, 1299, 1, 1, 4096);
    for (qint32 d = 1; d <= 1000; ++d) m.AppendColumn(Tres3DCurve(4096, float(d)));
    EXPECT_EQ(m.BlocksMapped(), 8);
    EXPECT_EQ(m.CountsBlocks(), 8);
    EXPECT_EQ(m.Cut(1, 1, -1, 1000, 1000, 2).At(0, 999), 1000.0f + 1.0f);
    m.Reserve(10);
    EXPECT_EQ(m.KeptBlocks(), 10);
    EXPECT_EQ(m.BlocksMapped(), 10);
    m.Reserve(4);
    EXPECT_EQ(m.BlocksMapped(), 10);
}

TEST(Tres3DModelData, FirstColumnIsDrawnTwiceUntilTheSecondArrives) {
    Tres3DModel m;
    m.Init(400, 440, 20, 1, 8);
    m.AppendColumn(Tres3DCurve(8, 0));
    Tres3DModel::Block b = m.Cut(1, 8, 1, 1);
    ASSERT_EQ(b.Columns, 2);
    ASSERT_EQ(b.Rows, 8);
    for (qint32 r = 0; r < 8; ++r) EXPECT_EQ(b.At(r, 0), b.At(r, 1));

    m.AppendColumn(Tres3DCurve(8, 100));
    EXPECT_EQ(m.StoredColumns(), 2);
    b = m.Cut(1, 8, 2, 2);
    ASSERT_EQ(b.Columns, 2);
    EXPECT_EQ(b.At(0, 0), 1.0f);
    EXPECT_EQ(b.At(0, 1), 101.0f);

    m.AppendColumn(Tres3DCurve(8, 200));
    b = m.Cut(3, 5, -1, 3);   // -1: as many as the file holds
    ASSERT_EQ(b.Columns, 3);
    ASSERT_EQ(b.Rows, 3);
    EXPECT_EQ(b.At(0, 2), 203.0f);
    EXPECT_EQ(b.At(2, 0), 5.0f);
    // Never more columns than are stored.
    EXPECT_EQ(m.Cut(1, 8, 10, 10).Columns, 3);
}

TEST(Tres3DModelData, RangeCorrection) {
    Tres3DModel m;
    m.Init(400, 440, 20, 1, 4096);
    m.AppendColumn(Tres3DCurve(4096, 0));
    struct Case { qint32 min, max, dataSize, wantMin, wantMax; };
    const Case cases[] = {
        {0, 5000, 4096, 1, 4096},      // the graph beyond the card: the whole card
        {-3, 100, 4096, 1, 100},
        {100, -1, 4096, 1, 4096},      // a negative end: the whole card
        {5000, 6000, 4096, 1, 4096},   // a start past the card
        {10, 4000, 2048, 10, 2048},    // the card's size is the limit
        {10, 3000, 8192, 10, 3000},
    };
    for (const Case& c : cases) {
        qint32 lo = c.min, hi = c.max;
        m.CorrectRange(lo, hi, c.dataSize);
        EXPECT_EQ(lo, c.wantMin) << c.min << ".." << c.max;
        EXPECT_EQ(hi, c.wantMax) << c.min << ".." << c.max;
    }
    // The stored data are shorter than the card: their last channel is the limit.
    Tres3DModel shortData;
    shortData.Init(400, 440, 20, 1, 4096);
    shortData.AppendColumn(Tres3DCurve(1000, 0));
    qint32 lo = 1, hi = 4096;
    shortData.CorrectRange(lo, hi, 4096);
    EXPECT_EQ(hi, 1000);
}

// A decay that could not be read comes as an empty column: the first one too, and the
// channels of the others still make the range and the block.
TEST(Tres3DModelData, AnEmptyFirstColumnLeavesTheOthersTheirChannels) {
    Tres3DModel m;
    m.Init(400, 440, 20, 1, 8);
    m.AppendColumn(VbArray<float>());
    m.AppendColumn(Tres3DCurve(8, 100));
    m.AppendColumn(Tres3DCurve(8, 200));
    EXPECT_EQ(m.HighestChannel(), 8);
    qint32 lo = 1, hi = 4096;
    m.CorrectRange(lo, hi, 4096);
    EXPECT_EQ(hi, 8);
    const Tres3DModel::Block b = m.Cut(lo, hi, 3, 3);
    ASSERT_EQ(b.Columns, 3);
    ASSERT_EQ(b.Rows, 8);
    EXPECT_EQ(b.At(7, 0), 0.0f);
    EXPECT_EQ(b.At(7, 1), 108.0f);
    EXPECT_EQ(b.At(0, 2), 201.0f);
}

TEST(Tres3DModelData, LongRangesAreMaxPooledToAtMost1024Rows) {
    Tres3DModel m;
    m.Init(400, 400 + 99 * 2, 2, 1, 8192);
    VbArray<float> spike(1, 8192);
    spike(4097) = 5000;   // one channel's peak must survive the pooling
    for (int i = 0; i < 100; ++i) m.AppendColumn(i == 7 ? spike : Tres3DCurve(8192, float(i)));
    const Tres3DModel::Block b = m.Cut(1, 8192, -1, 100);
    EXPECT_EQ(b.Columns, 100);
    EXPECT_EQ(b.Rows, 1024);                 // 8 channels per row
    EXPECT_EQ(b.RowChannel[1], 8.0f);
    EXPECT_EQ(b.At(512, 7), 5000.0f);         // channels 4097..4104
    EXPECT_EQ(b.At(0, 0), 8.0f);              // the largest of channels 1..8 of column 0 (i + 1 .. i + 8)

    // Up to 1024 channels every channel is its own row; one more halves the rows.
    EXPECT_EQ(m.Cut(1, 1024, -1, 100).Rows, 1024);
    const Tres3DModel::Block b1025 = m.Cut(1, 1025, -1, 100);
    EXPECT_EQ(b1025.Rows, 513);
    EXPECT_EQ(b1025.At(512, 0), 1025.0f);     // the last row holds the one channel left
}

// More decays than the surface has columns for: each column the largest count of its group
// of decays, row by row, so a peak of one decay stays in the picture; a decay that could not
// be read adds nothing to its group and pulls no neighbour down; up to the limit every decay
// keeps its own column.
TEST(Tres3DModelData, ManyDecaysArePooledIntoAtMostTheColumnsGiven) {
    struct Case {
        qint32 decays, maxColumns;
        qint32 columns, group;
    };
    const Case cases[] = {{5, 8, 5, 1}, {8, 8, 8, 1}, {9, 8, 5, 2}, {10, 4, 4, 3}, {4000, 640, 572, 7}};
    for (const Case& c : cases) {
        Tres3DModel m;
        m.Init(300, qint16(300 + c.decays - 1), 1, 1, 4);
        const qint32 peak = c.decays / 2, damaged = peak - 1;
        for (qint32 d = 0; d < c.decays; ++d) {
            if (d == damaged) {
                m.AppendColumn(VbArray<float>());
                continue;
            }
            VbArray<float> decay = Tres3DCurve(4, float(d));
            if (d == peak) decay(2) = 90000;
            m.AppendColumn(decay);
        }
        const Tres3DModel::Block b = m.Cut(1, 4, -1, c.decays, c.maxColumns);
        ASSERT_EQ(b.Columns, c.columns) << c.decays;
        ASSERT_EQ(b.ColumnGroup, c.group) << c.decays;
        ASSERT_EQ(b.Rows, 4);
        for (qint32 col = 0; col < b.Columns; ++col) {
            EXPECT_EQ(b.ColumnPosition(col), float(col * c.group));
            // The group's last intact decay holds its largest counts (the counts rise with d).
            qint32 last = std::min((col + 1) * c.group, c.decays) - 1;
            if (last == damaged) --last;
            const bool empty = last < col * c.group;
            for (qint32 r = 0; r < b.Rows; ++r) {
                const float want = empty ? 0.0f : (r == 1 && last >= peak && peak >= col * c.group) ? 90000.0f : float(last + r + 1);
                ASSERT_EQ(b.At(r, col), want) << c.decays << " row " << r << " column " << col;
            }
        }
        // The peak's column keeps it.
        EXPECT_EQ(b.At(1, peak / c.group), 90000.0f) << c.decays;
    }
}

// A set handed in decay by decay (an opened file, a scan) and pooled as it grows holds what a
// cut of the whole set holds, also when the growth changes how many decays a column pools.
TEST(Tres3DModelData, APooledBlockGrownDecayByDecayEqualsAFreshCut) {
    Tres3DModel m;
    m.Init(300, 340, 1, 1, 6);
    Tres3DModel::Block grown;
    for (qint32 d = 1; d <= 41; ++d) {
        VbArray<float> decay = d == 13 ? VbArray<float>() : Tres3DCurve(6, float((d * 37) % 11));
        if (d == 20) decay(3) = 5000;
        m.AppendColumn(decay);
        if (grown.Rows == 0 || !m.Extend(grown, d, 41, 8)) grown = m.Cut(1, 6, d, 41, 8);
        const Tres3DModel::Block fresh = m.Cut(1, 6, d, 41, 8);
        ASSERT_EQ(grown.Columns, fresh.Columns) << d;
        ASSERT_LE(grown.Columns, 8);
        ASSERT_EQ(grown.ColumnGroup, fresh.ColumnGroup) << d;
        ASSERT_EQ(grown.Values, fresh.Values) << d;
    }
    EXPECT_EQ(grown.At(2, 19 / grown.ColumnGroup), 5000.0f);
}

// The surroundings of a window over a set of `channels` channels, the graph's X axis over all of
// them, linear, its file open and holding `decays` decays.
FTRES3D::Surroundings ChannelsWindow(const qint32& decays, qint32 channels) {
    FTRES3D::Surroundings s;
    s.GraphXMin = [] { return 1.0; };
    s.GraphXMax = [channels] { return double(channels); };
    s.GraphYLog = [] { return false; };
    s.FileOpen = [] { return true; };
    s.DecaysInFile = [&decays] { return decays; };
    s.DataSize = [channels] { return channels; };
    return s;
}

// The window gives the surface no more columns than a column every two pixels across: 400 or
// 2,000 decays in a window 640 wide make at most 320 columns, the peaks kept.
TEST(Tres3DWindow, TheSurfaceHasNoMoreColumnsThanTheWindowIsWide) {
    qint32 decays = 0;
    FTRES3D v(ChannelsWindow(decays, 8));
    v.resize(640, 520);
    ASSERT_EQ(v.MaxColumns(), 320);
    ASSERT_EQ(v.MaxRows(), 260);
    for (qint32 n : {400, 2000}) {
        v.Init(300, qint16(300 + n - 1), 1, 1, 8);
        for (qint32 d = 1; d <= n; ++d) {
            decays = d;
            VbArray<float> decay = Tres3DCurve(8, 1.0f);
            if (d == n / 2) decay(5) = 7777;
            v.PlotData(decay, d);
        }
        v.DrawPending();
        EXPECT_EQ(v.Drawn().Columns, n == 400 ? 200 : 286) << n;
        EXPECT_EQ(v.Drawn().At(4, (n / 2 - 1) / v.Drawn().ColumnGroup), 7777.0f) << n;
    }
}

// The wavelength axis of a large set gets as many marks as the window has room for; a small
// set keeps one at every wavelength.
TEST(Tres3DWindow, TheWavelengthMarksAreNoDenserThanTheWindowShows) {
    FTRES3D::Surroundings s;
    s.FileOpen = [] { return true; };
    s.DecaysInFile = [] { return 0; };
    FTRES3D v(s);
    v.resize(640, 520);
    ASSERT_EQ(v.MaxMarks(), 640 / FTRES3D::kPixelsPerMark);
    v.Init(300, 4299, 1, 1, 4096);
    EXPECT_LE(v.DrawnMarks().size(), size_t(v.MaxMarks()));
    EXPECT_GT(v.DrawnMarks().size(), size_t(v.MaxMarks() / 2));
    EXPECT_EQ(v.DrawnMarks().back(), 3999);
    v.Init(400, 600, 10, 1, 4096);
    EXPECT_EQ(v.DrawnMarks(), v.Model().Marks());
}

} // namespace

namespace {

// The window around the model: drawing only with an open file holding decays, the first
// decay drawn twice, the range from the main graph, the logarithmic counts and Cancel.
struct Tres3DWindowAround {
    bool fileOpen = true;
    qint32 decays = 0;
    double xMin = 0, xMax = 5000;
    bool yLog = false;
    FTRES3D::Surroundings Make() {
        FTRES3D::Surroundings s;
        s.GraphXMin = [this] { return xMin; };
        s.GraphXMax = [this] { return xMax; };
        s.GraphYLog = [this] { return yLog; };
        s.FileOpen = [this] { return fileOpen; };
        s.DecaysInFile = [this] { return decays; };
        s.DataSize = [] { return 4096; };
        return s;
    }
};

TEST(Tres3DWindow, DrawsTheGrowingSetAtTheGraphsRange) {
    Tres3DWindowAround around;
    FTRES3D v(around.Make());
    EXPECT_EQ(v.windowTitle(), QStringLiteral("TRES Progress"));
    EXPECT_GE(v.minimumWidth(), 395);
    EXPECT_GE(v.minimumHeight(), 370);
    around.yLog = true;
    v.Init(400, 600, 10, 1, 4096);
    EXPECT_TRUE(v.IsZLog());   // follows the main graph

    // Nothing is drawn before the file holds a decay.
    v.PlotData(Tres3DCurve(4096, 0), -1);
    EXPECT_EQ(v.Drawn().Rows, 0);
    around.decays = 1;
    v.ZoomTo(0, 5000, 1);
    // A graph range of 0 to 5000 on a 4096-channel card draws channels 1 to 4096.
    EXPECT_EQ(v.Drawn().MinChan, 1);
    EXPECT_EQ(v.Drawn().MaxChan, 4096);
    // No more rows than a row every two pixels of the window (520 high): 16 channels a row.
    ASSERT_EQ(v.height(), 520);
    EXPECT_EQ(v.Drawn().Rows, 256);
    EXPECT_EQ(v.Drawn().Group, 16);
    EXPECT_EQ(v.Drawn().Columns, 2);

    // Switching to linear redraws at the graph's range with every decay of the file.
    around.decays = 2;
    v.PlotData(Tres3DCurve(4096, 50), 2);
    around.xMin = 100;
    around.xMax = 199;
    v.SetIsZLog(false);
    EXPECT_FALSE(v.IsZLog());
    EXPECT_EQ(v.Drawn().MinChan, 100);
    EXPECT_EQ(v.Drawn().Rows, 100);
    EXPECT_EQ(v.Drawn().At(0, 1), 150.0f);

    // Without a file, zooms are ignored.
    around.fileOpen = false;
    v.ZoomTo(1, 10, -1);
    EXPECT_EQ(v.Drawn().MinChan, 100);

    EXPECT_FALSE(v.Cancel());
    v.close();
    EXPECT_TRUE(v.Cancel());
}

// A block grown decay by decay holds what a cut of the whole set holds: the first decay twice
// until the second takes its duplicate's place, pooled rows of long ranges included; a block
// asked for fewer columns than it has, or an empty one, is not grown but cut anew.
TEST(Tres3DModelData, AGrownBlockEqualsAFreshCut) {
    struct Case {
        qint32 channels, minChan, maxChan;
    };
    const Case cases[] = {{8, 1, 8}, {8, 3, 5}, {4096, 1, 4096}, {4096, 100, 1300}};
    for (const Case& c : cases) {
        Tres3DModel m;
        m.Init(400, 600, 10, 1, qint16(c.channels));
        Tres3DModel::Block grown;
        for (qint32 d = 1; d <= 6; ++d) {
            VbArray<float> decay = Tres3DCurve(c.channels, float(100 * d));
            decay(c.minChan) = float(7000 + d);   // a peak at the range's first channel
            m.AppendColumn(decay);
            if (d == 1) grown = m.Cut(c.minChan, c.maxChan, -1, d);
            else ASSERT_TRUE(m.Extend(grown, -1, d)) << c.channels << " decay " << d;
            const Tres3DModel::Block fresh = m.Cut(c.minChan, c.maxChan, -1, d);
            ASSERT_EQ(grown.Columns, fresh.Columns) << c.channels << " decay " << d;
            ASSERT_EQ(grown.Rows, fresh.Rows);
            EXPECT_EQ(grown.RowChannel, fresh.RowChannel);
            for (qint32 col = 0; col < fresh.Columns; ++col)
                for (qint32 r = 0; r < fresh.Rows; ++r)
                    ASSERT_EQ(grown.At(r, col), fresh.At(r, col)) << c.channels << " decay " << d << " row " << r << " column " << col;
        }
        EXPECT_EQ(grown.At(0, 5), 7006.0f);
        EXPECT_FALSE(m.Extend(grown, 3, 6));   // fewer columns than drawn: cut anew
        Tres3DModel::Block empty;
        EXPECT_FALSE(m.Extend(empty, -1, 6));
    }
}

// A scan or an opened file of 400 decays: each decay is pooled once (not the whole set again
// at every decay), the drawn block is current after every decay, and the surface is built once
// for the burst, when control returns to the event loop.
TEST(Tres3DWindowGrowth, EachDecayIsCutOnceAndTheSurfaceBuiltOncePerBurst) {
    qint32 decays = 0;
    FTRES3D v(ChannelsWindow(decays, 1024));
    v.resize(2 * 1024, 2 * 1024);   // a row a channel
    v.Init(400, 400 + 399, 1, 1, 1024);
    const qint64 pooledBefore = v.Model().PooledColumns();
    const qint64 builtBefore = v.SurfaceBuilds();
    for (qint32 d = 1; d <= 400; ++d) {
        decays = d;
        v.PlotData(Tres3DCurve(1024, float(d)), -1);
        ASSERT_EQ(v.Drawn().Columns, std::max(d, 2));
        ASSERT_EQ(v.Drawn().At(0, d == 1 ? 1 : d - 1), float(d + 1));
    }
    EXPECT_LE(v.Model().PooledColumns() - pooledBefore, 402);
    EXPECT_EQ(v.SurfaceBuilds(), builtBefore);
    EXPECT_TRUE(v.DrawPending());
    EXPECT_EQ(v.SurfaceBuilds(), builtBefore + 1);
    EXPECT_FALSE(v.DrawPending());

    // Another channel range is cut anew, once, over every decay.
    const qint64 pooled = v.Model().PooledColumns();
    v.ZoomTo(100, 200, -1);
    EXPECT_EQ(v.Model().PooledColumns() - pooled, 400);
    EXPECT_EQ(v.Drawn().MinChan, 100);
    EXPECT_EQ(v.Drawn().At(0, 399), 500.0f);
}

// Readied ahead of its first set, the window draws a small surface offscreen once (what the
// software renderer compiles for it serves the set's drawing), keeps none of it on show, and
// then draws the set as it would have. A second Prepare draws nothing. Needs OpenGL (run under a
// display, e.g. xvfb-run).
TEST(Tres3DWindowGrowth, ReadiedAheadTheWindowDrawsOnceOffscreen) {
    qint32 decays = 0;
    FTRES3D v(ChannelsWindow(decays, 16));
    if (!v.Graph()) GTEST_SKIP() << "no OpenGL on this display";
    v.Prepare();
    EXPECT_EQ(v.OffscreenDrawings(), 1);
    const QSurface3DSeries* series = v.Graph()->seriesList().at(0);
    EXPECT_FALSE(series->isVisible());
    EXPECT_EQ(v.Drawn().Rows, 0);
    v.Prepare();
    EXPECT_EQ(v.OffscreenDrawings(), 1);

    v.Init(300, 304, 1, 1, 16);
    for (qint32 d = 1; d <= 5; ++d) {
        decays = d;
        v.PlotData(Tres3DCurve(16, float(d)), d);
    }
    v.DrawPending();
    EXPECT_TRUE(series->isVisible());
    EXPECT_EQ(series->dataProxy()->rowCount(), 16);
    EXPECT_EQ(series->dataProxy()->columnCount(), 5);
    EXPECT_FLOAT_EQ(series->dataProxy()->itemAt(3, 4)->y(), 5.0f + 4.0f);
}

// The surface's rows are made once and refilled: a new decay, and a new set of the same size,
// find the rows of the last build in the graph with the new counts in them. Needs OpenGL (run
// under a display, e.g. xvfb-run).
TEST(Tres3DWindowGrowth, TheSurfaceRowsAreRefilledNotMadeAgain) {
    qint32 decays = 0;
    FTRES3D v(ChannelsWindow(decays, 16));
    if (!v.Graph()) GTEST_SKIP() << "no OpenGL on this display";
    const QSurfaceDataProxy* proxy = v.Graph()->seriesList().at(0)->dataProxy();
    const auto feed = [&](qint32 n, float base) {
        v.Init(300, qint16(300 + n - 1), 1, 1, 16);
        for (qint32 d = 1; d <= n; ++d) {
            decays = d;
            v.PlotData(Tres3DCurve(16, base + float(d)), d);
            v.DrawPending();
        }
    };
    feed(5, 0);
    ASSERT_EQ(proxy->rowCount(), 16);
    ASSERT_EQ(proxy->columnCount(), 5);
    const QSurfaceDataArray* array = proxy->array();
    const QSurfaceDataRow* row0 = array->at(0);
    const QSurfaceDataItem* cells0 = row0->constData();
    EXPECT_FLOAT_EQ(proxy->itemAt(3, 4)->y(), 5.0f + 4.0f);

    feed(5, 100);
    EXPECT_EQ(proxy->array(), array);
    EXPECT_EQ(proxy->array()->at(0), row0);
    EXPECT_EQ(proxy->array()->at(0)->constData(), cells0);
    EXPECT_FLOAT_EQ(proxy->itemAt(3, 4)->y(), 105.0f + 4.0f);
    EXPECT_TRUE(v.Graph()->seriesList().at(0)->isVisible());
    // A new set shows nothing of the old one before its first decay.
    v.Init(300, 310, 1, 1, 16);
    EXPECT_FALSE(v.Graph()->seriesList().at(0)->isVisible());
}

TEST(Tres3DModelData, CountsAxisStepsAreRound) {
    struct Case {
        float maximum;
        float top;
        qint32 segments;
    };
    const Case cases[] = {
        {6533, 8000, 4}, {10000, 10000, 5}, {7, 8, 4}, {5, 5, 5}, {1, 1, 1}, {0, 1, 1}, {0.3f, 1, 1}, {123456, 150000, 3},
    };
    for (const Case& c : cases) {
        const Tres3DModel::CountsScale s = Tres3DModel::CountsAxisFor(c.maximum);
        EXPECT_EQ(s.Top, c.top) << c.maximum;
        EXPECT_EQ(s.Segments, c.segments) << c.maximum;
        EXPECT_GE(s.Top, c.maximum);
    }
}

// The view's mouse on a scene of its own: the same handler the 3-D graph is given, fed the
// mouse events the graph's window passes on, with no OpenGL behind it.
class Tres3DGestures : public ::testing::Test {
protected:
    void SetUp() override {
        mouse.setScene(&scene);
        Camera().setCameraPreset(Q3DCamera::CameraPresetIsometricRightHigh);
        Camera().setZoomLevel(75.0f);
        x0 = Camera().xRotation();
        y0 = Camera().yRotation();
    }
    Q3DCamera& Camera() { return *scene.activeCamera(); }
    // A press at `from`, moves in ten steps to `to`, a release there.
    void Drag(QPoint from, QPoint to, Qt::KeyboardModifiers mods = Qt::NoModifier, Qt::MouseButton button = Qt::LeftButton) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(from), QPointF(from), button, button, mods);
        mouse.mousePressEvent(&press, from);
        for (int i = 1; i <= 10; ++i) {
            const QPoint p = from + (to - from) * i / 10;
            QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(p), Qt::NoButton, button, mods);
            mouse.mouseMoveEvent(&move, p);
        }
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(to), QPointF(to), button, Qt::NoButton, mods);
        mouse.mouseReleaseEvent(&release, to);
    }

    Q3DScene scene;
    Tres3DMouse mouse;
    float x0 = 0, y0 = 0;
};

TEST_F(Tres3DGestures, ADragRotatesBothWaysByHalfADegreePerPixel) {
    Drag({100, 100}, {160, 80});
    EXPECT_FLOAT_EQ(Camera().xRotation(), x0 + 30.0f);
    EXPECT_FLOAT_EQ(Camera().yRotation(), y0 - 10.0f);
    EXPECT_FALSE(mouse.Dragging());

    // Moving without a button held turns nothing.
    const float x1 = Camera().xRotation();
    QMouseEvent hover(QEvent::MouseMove, QPointF(300, 300), QPointF(300, 300), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    mouse.mouseMoveEvent(&hover, {300, 300});
    EXPECT_FLOAT_EQ(Camera().xRotation(), x1);

    // The camera cannot be turned past looking straight down.
    Drag({0, 0}, {0, 1000});
    EXPECT_FLOAT_EQ(Camera().yRotation(), 90.0f);
}

TEST_F(Tres3DGestures, ShiftMovesTheGraphAndAltZooms) {
    const QVector3D target = Camera().target();
    Drag({100, 100}, {150, 100}, Qt::ShiftModifier);
    EXPECT_LT(Camera().target().x(), target.x());
    EXPECT_FLOAT_EQ(Camera().xRotation(), x0);
    EXPECT_FLOAT_EQ(Camera().yRotation(), y0);

    Drag({100, 100}, {100, 80}, Qt::AltModifier);
    EXPECT_FLOAT_EQ(Camera().zoomLevel(), 95.0f);
    Drag({100, 100}, {100, 5000}, Qt::AltModifier);
    EXPECT_FLOAT_EQ(Camera().zoomLevel(), Camera().minZoomLevel());
    EXPECT_FLOAT_EQ(Camera().xRotation(), x0);
}

} // namespace
