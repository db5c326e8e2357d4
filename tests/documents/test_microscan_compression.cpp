// The compressed copy of a microscope scan: the grouping by grid cells against the plain
// pairwise walk on random maps, whole files compressed in time and space against a direct
// computation, and the refusals.
#include "DataSetDump.h"
#include "DiskFullFrom.h"
#include "FFileReplace.h"
#include "MicroScanCompression.h"
#include "MicroScanFile.h"
#include "ScriptedPrompt.h"
#include "Storage.h"
#include "Stream.h"
#include "TestHome.h"
#include "TestMain.h"
#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <optional>
#include <random>
#include <sys/mount.h>
#include <unistd.h>

using namespace MicroScanCompression;

namespace {

// The pairwise walk: every unused point starts a group that takes every later unused point
// closer than s steps in X and in Y.
std::vector<std::vector<qint32>> PairwiseGroups(const VbArray<qint16>& xs, const VbArray<qint16>& ys, qint32 n, qint32 s,
                                               qint32 stepX, qint32 stepY) {
    std::vector<std::vector<qint32>> groups;
    std::vector<bool> used(static_cast<size_t>(n), false);
    for (qint32 i = 0; i < n; ++i) {
        if (used[i]) continue;
        std::vector<qint32> g;
        for (qint32 m = i; m < n; ++m)
            if (!used[m] && std::abs(xs(i) - xs(m)) < s * stepX && std::abs(ys(i) - ys(m)) < s * stepY) {
                g.push_back(m);
                used[m] = true;
            }
        used[i] = true;
        groups.push_back(g);
    }
    return groups;
}

struct Grid {
    VbArray<qint16> X, Y;
    qint32 N = 0;
};

// A raster of cols x rows points at the given step from an origin, each moved by up to
// jitter, with some points dropped; one spare 0 element at the end.
Grid RandomGrid(std::mt19937& rnd, qint32 cols, qint32 rows, qint32 step, qint32 jitter, qint32 originX, qint32 originY) {
    std::vector<qint16> xs, ys;
    std::uniform_int_distribution<qint32> j(-jitter, jitter), drop(0, 9);
    for (qint32 r = 0; r < rows; ++r)
        for (qint32 c = 0; c < cols; ++c) {
            if (drop(rnd) == 0) continue;
            qint32 x = originX + c * step + j(rnd), y = originY + r * step + j(rnd);
            if (x == 0) x = 1;
            xs.push_back(static_cast<qint16>(x));
            ys.push_back(static_cast<qint16>(y));
        }
    Grid g;
    g.N = static_cast<qint32>(xs.size());
    xs.push_back(0);
    ys.push_back(0);
    g.X = VbArray<qint16>::FromVector(xs, 0);
    g.Y = VbArray<qint16>::FromVector(ys, 0);
    return g;
}

TEST(MicroScanGrouping, GridCellsGiveTheGroupsOfThePairwiseWalk) {
    struct Case { qint32 cols, rows, step, jitter, ox, oy, s; } cases[] = {
        {10, 10, 5, 0, 100, 100, 2}, {9, 9, 3, 0, 10, 10, 2}, {12, 7, 10, 4, -50, 30, 2}, {16, 16, 4, 3, 7, -200, 4},
        {20, 3, 1, 0, 1, 1, 8},      {5, 40, 7, 6, -300, -300, 2}, {33, 33, 2, 1, 500, 9, 4},
    };
    for (const Case& c : cases)
        for (std::uint32_t seed = 1; seed <= 6; ++seed) {
            std::mt19937 rnd(seed * 7919u + c.cols);
            const Grid g = RandomGrid(rnd, c.cols, c.rows, c.step, c.jitter, c.ox, c.oy);
            ASSERT_EQ(PointCount(g.X), g.N);
            const qint32 sx = GridStep(g.X, g.N), sy = GridStep(g.Y, g.N);
            ASSERT_GT(sx, 0);
            ASSERT_GT(sy, 0);
            EXPECT_EQ(GroupPoints(g.X, g.Y, g.N, c.s, sx, sy), PairwiseGroups(g.X, g.Y, g.N, c.s, sx, sy))
                << c.cols << "x" << c.rows << " seed " << seed;
        }
}

TEST(MicroScanGrouping, PointCountStopsAtTheFirstXOfZeroAfterTheFirstPoint) {
    struct Case { std::vector<qint16> xs; qint32 n; } cases[] = {
        {{0, 5, 6, 0, 7}, 3},          // X = 0 is allowed for the first point only
        {{4, 5, 6, 7, 8, 0, 9}, 5},
        {{4, 5, 6}, 3},                // no trailing 0: every element is a point
        {{0}, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(PointCount(VbArray<qint16>::FromVector(c.xs, 0)), c.n);
    // The step: the smallest non-zero distance of neighbours, from the range down.
    EXPECT_EQ(GridStep(VbArray<qint16>::FromVector({10, 10, 30, 33, 0}, 0), 4), 3);
    EXPECT_EQ(GridStep(VbArray<qint16>::FromVector({10, 10, 10}, 0), 3), 0);
    EXPECT_TRUE(GroupPoints(VbArray<qint16>::FromVector({10, 10, 10}, 0), VbArray<qint16>::FromVector({1, 2, 3}, 0), 3, 2, 0, 1)
                    .empty());
}

TEST(MicroScanTimeCompression, SumsAdjacentChannelsAndRefusesTooFewChannels) {
    std::vector<float> v(134);
    for (int i = 0; i < 134; ++i) v[i] = float(i + 1);
    const VbArray<float> c = CompressTime(VbArray<float>::FromVector(v, 1), 8);
    ASSERT_TRUE(c.IsDimensioned());
    EXPECT_EQ(c.LBound(), 1);
    EXPECT_EQ(c.UBound(), 16);                  // channels 129 to 134 dropped
    EXPECT_EQ(c(1), 36.0f);                      // 1 + ... + 8
    EXPECT_EQ(c(16), 996.0f);                    // 121 + ... + 128
    EXPECT_FALSE(CompressTime(VbArray<float>(1, 100), 8).IsDimensioned());   // 12 channels
    EXPECT_FALSE(CompressTime(VbArray<float>(1, 120), 8).IsDimensioned());   // 15 channels
    EXPECT_EQ(CompressTime(VbArray<float>(1, 128), 8).UBound(), 16);
}

// ---- Whole files.

// Child process: the save of a compressed copy, the process killed while it builds the copy
// (args: the scan, the chosen file).
KV_TEST_HELPER(compress_killed_part_way) {
    Ui::ScriptedPrompt prompt;
    prompt.QueueSaveFile(args.value(1));
    MicroScan_CompressFile2(args.value(0), 1, 2, [](const QString& label) {
        if (label == QLatin1String("Spatial compression - Step 1 of 1")) ::kill(::getpid(), SIGKILL);
    });
    return 0;
}

class MicroScanCompressionFile : public ::testing::Test {
protected:
    QString Path(const QString& name) const { return home.Path() + QLatin1Char('/') + name; }

    // A scan of the given points with a prompt; decay n has `channels` channels.
    void WriteScan(const QString& path, const std::vector<std::array<qint16, 3>>& pts, qint32 channels, bool withRsq,
                   qint32 seed = 1) {
        std::mt19937 rnd(static_cast<std::uint32_t>(seed));
        std::uniform_real_distribution<float> u(0, 1000);
        MicroScanFile f;
        f.Params.PromptReqd = true;
        f.abMicroScanPicture = VbArray<quint8>::FromVector({1, 2, 3}, 0);
        MicroScan::Creation c;
        c.TCal = 0.025f;
        f.MicroScan_CreateFile(path, c);
        ASSERT_TRUE(f.IsOpen());
        const qint32 n = static_cast<qint32>(pts.size());
        VbArray<float> prompt(1, channels);
        for (float& x : prompt) x = std::floor(u(rnd));
        f.MicroScan_SavePromptData(prompt, 1, 1, 2, 3, 1.0f);
        maps = MicroScan::Maps::Dimensioned(n);
        curves.assign(static_cast<size_t>(n), {});
        rts.assign(static_cast<size_t>(n), 0);
        for (qint32 p = 0; p < n; ++p) {
            maps.X(p) = pts[p][0];
            maps.Y(p) = pts[p][1];
            maps.Z(p) = pts[p][2];
            maps.Lifetime(p) = u(rnd) / 100;
            maps.Intensity(p) = u(rnd);
            maps.IntensityDivTime(p) = 1;
            maps.Rsquare(p) = u(rnd) / 1000;
            VbArray<float> d(1, channels);
            for (float& x : d) x = std::floor(u(rnd));
            curves[p] = d;
            rts[p] = 0.5f + u(rnd) / 100;
            f.MicroScan_SaveDecayData(d, p + 1, rts[p], maps, false);
        }
        f.MicroScan_SaveGlobalDataOnly(maps, n);
        if (withRsq) f.stgMicroScanDecayInfo->CreateStream(QStringLiteral("Rsquares"))->WriteBufSng(maps.Rsquare);
        else maps.Rsquare = VbArray<float>(0, n);
    }

    std::vector<std::array<qint16, 3>> Raster(qint32 cols, qint32 rows, qint16 origin = 10, qint16 step = 4) {
        std::vector<std::array<qint16, 3>> pts;
        for (qint32 r = 0; r < rows; ++r)
            for (qint32 c = 0; c < cols; ++c)
                pts.push_back({qint16(origin + c * step), qint16(origin + r * step), qint16(r + c)});
        return pts;
    }

    std::unique_ptr<MicroScanFile> Open(const QString& path) {
        auto f = std::make_unique<MicroScanFile>();
        f->sMicroScanFilename = path;
        EXPECT_TRUE(f->MicroScan_OpenFile(MicroScan::Kind::Tcspc));
        return f;
    }

    // boxes: the message boxes the compression is expected to show, each answered OK; replace:
    // the answer to the replace question a file at target raises (Yes or No).
    QString Compress(const QString& source, qint16 t, qint16 s, const QString& target, int boxes = 0,
                     std::optional<bool> replace = std::nullopt) {
        prompt.QueueSaveFile(target);
        if (replace)
            prompt.QueueModal([yes = *replace](QDialog& d) {
                dynamic_cast<FFileReplace&>(d).ButtonClick(yes ? 0 : 1);
                return int(QDialog::Accepted);
            });
        for (int i = 0; i < boxes; ++i) prompt.QueueMsgBox(Ui::OK);
        labels.clear();
        return MicroScan_CompressFile2(source, t, s, [this](const QString& l) { labels << l; });
    }

    static VbArray<float> Floats(Storage& stg, const char* name) {
        const auto s = stg.OpenStream(QString::fromLatin1(name));
        return s ? s->ReadBufSng() : VbArray<float>();
    }
    static VbArray<qint16> Ints(Storage& stg, const char* name) {
        const auto s = stg.OpenStream(QString::fromLatin1(name));
        return s ? s->ReadBufInt() : VbArray<qint16>();
    }
    static QVariant Value(Storage& stg, const char* name, VbVarType type) {
        const auto s = stg.OpenStream(QString::fromLatin1(name));
        return s ? s->ReadData(type) : QVariant();
    }
    // A value of Information (invalid when the stream is missing); the storage is let go again.
    static QVariant InfoValue(MicroScanFile& f, const char* name, VbVarType type) {
        const auto info = f.stgMicroScanRoot->OpenStorage(QStringLiteral("Information"));
        return info ? Value(*info, name, type) : QVariant();
    }
    QStringList LeftOvers() const {
        return QDir(home.Path()).entryList({QStringLiteral("*.data"), QStringLiteral("*.source")}, QDir::Files);
    }

    TestHome home;
    Ui::ScriptedPrompt prompt;
    MicroScan::Maps maps;
    std::vector<VbArray<float>> curves;
    std::vector<float> rts;
    QStringList labels;
};

// The copy holds what the compression leaves, not the original curves and maps beside it as
// space freed in the new file: by 2 in time the curves take half their room, by 2 in space a
// quarter of the decays remain, and both together leave an eighth.
TEST_F(MicroScanCompressionFile, TheCompressedCopyHoldsOnlyWhatTheCompressionLeaves) {
    struct Case {
        qint16 t, s;
        double share;   // of the original's decays the copy keeps
    } cases[] = {{1, 1, 1.0}, {2, 1, 0.5}, {1, 2, 0.25}, {2, 2, 0.125}};
    const QString src = Path(QStringLiteral("scan.evq")), bare = Path(QStringLiteral("bare.evq"));
    WriteScan(src, Raster(8, 8), 1024, true);
    WriteScan(bare, {}, 1024, true);   // the same scan without its decays
    const double original = static_cast<double>(QFileInfo(src).size());
    const double decays = original - static_cast<double>(QFileInfo(bare).size());
    ASSERT_GT(decays, 0.8 * original);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.t) + " x " + std::to_string(c.s));
        const QString dst = Path(QStringLiteral("small%1%2.evq").arg(c.t).arg(c.s));
        ASSERT_EQ(Compress(src, c.t, c.s, dst), dst);
        const double copy = static_cast<double>(QFileInfo(dst).size());
        // What the decays keep, with room for the sectors' rounding and the directory.
        EXPECT_LE(copy, original - (1.0 - c.share) * decays + 0.1 * original) << copy << " of " << original;
    }
    EXPECT_TRUE(LeftOvers().isEmpty());
}

TEST_F(MicroScanCompressionFile, SpaceCompressionOfARandomMapMatchesADirectComputation) {
    // Means of 20 and 25, or of -40 and -35, fall on halves, which round to even.
    std::vector<std::array<qint16, 3>> pts;
    for (qint32 r = 0; r < 6; ++r)
        for (qint32 c = 0; c < 8; ++c) pts.push_back({qint16(20 + 5 * c), qint16(-40 + 5 * r), qint16(c + 2 * r)});
    const QString src = Path(QStringLiteral("scan.evq")), dst = Path(QStringLiteral("small.evq"));
    WriteScan(src, pts, 40, true);
    const auto open = Open(src);   // the scan stays open in the program while it is copied
    ASSERT_EQ(Compress(src, 2, 2, dst), dst);
    EXPECT_EQ(labels.first(), QStringLiteral("File compression - Step 1 of 1"));
    EXPECT_TRUE(labels.contains(QStringLiteral("Time compression - Step 1 of 1")));
    EXPECT_TRUE(labels.contains(QStringLiteral("Spatial compression - Step 1 of 1")));
    EXPECT_TRUE(LeftOvers().isEmpty()) << LeftOvers().join(',').toStdString();

    const qint32 n = qint32(pts.size());
    const qint32 sx = GridStep(maps.X, n), sy = GridStep(maps.Y, n);
    const auto groups = PairwiseGroups(maps.X, maps.Y, n, 2, sx, sy);
    const qint32 m = static_cast<qint32>(std::nearbyint(n / 4.0));
    ASSERT_LE(qint32(groups.size()), m + 1);

    const auto out = Open(dst);
    Storage& di = *out->stgMicroScanDecayInfo;
    const VbArray<qint16> xs = Ints(di, "Xs"), ys = Ints(di, "Ys"), zs = Ints(di, "Zs");
    const VbArray<float> life = Floats(di, "Lifetimes"), inten = Floats(di, "Intensities"), per = Floats(di, "IntensitiesDivTime"),
                         rsq = Floats(di, "Rsquares");
    ASSERT_EQ(xs.UBound(), m);
    ASSERT_EQ(rsq.UBound(), m);
    for (size_t k = 0; k < groups.size(); ++k) {
        const auto& g = groups[k];
        qint32 sumX = 0, sumY = 0, sumZ = 0;
        float rt = 0, in = 0, lt = 0, r2 = 0;
        VbArray<float> curve(1, 20);
        for (qint32 p : g) {
            sumX += maps.X(p);
            sumY += maps.Y(p);
            sumZ += maps.Z(p);
            rt += rts[p];
            in += maps.Intensity(p);
            lt += maps.Lifetime(p);
            r2 += maps.Rsquare(p);
            for (qint32 ch = 1; ch <= 20; ++ch) curve(ch) += curves[p](2 * ch - 1) + curves[p](2 * ch);
        }
        const qint32 i = qint32(k);
        EXPECT_EQ(xs(i), qint16(std::nearbyint(double(sumX) / g.size()))) << k;
        EXPECT_EQ(ys(i), qint16(std::nearbyint(double(sumY) / g.size()))) << k;
        EXPECT_EQ(zs(i), qint16(std::nearbyint(double(sumZ) / g.size()))) << k;
        EXPECT_EQ(inten(i), in) << k;
        EXPECT_EQ(per(i), in / rt) << k;
        EXPECT_EQ(life(i), lt / float(g.size())) << k;
        EXPECT_EQ(rsq(i), r2 / float(g.size())) << k;
        EXPECT_EQ(out->MicroScan_ReadData(i + 1, false), curve) << k;
        EXPECT_EQ(out->ReadRealTime(i + 1, false), rt) << k;
    }
    // One decay per group; nothing of the old points above them.
    EXPECT_FALSE(out->MicroScan_ReadData(qint32(groups.size()) + 1, false).IsDimensioned());
    EXPECT_EQ(InfoValue(*out, "SpatialCompression", vbLong).toInt(), 2);
    EXPECT_EQ(InfoValue(*out, "TimeCompression", vbLong).toInt(), 2);
    EXPECT_FLOAT_EQ(InfoValue(*out, "TCal", vbSingle).toFloat(), 0.05f);
    EXPECT_EQ(out->MicroScan_ReadData(1, true).UBound(), 20);   // the prompt too
    EXPECT_TRUE(prompt.Asks().size() == 1);                    // the save dialog only
}

TEST_F(MicroScanCompressionFile, TenByTenRasterBecomesTwentyFivePointsWithoutRsquares) {
    const QString src = Path(QStringLiteral("scan.evq")), dst = Path(QStringLiteral("c.evq"));
    WriteScan(src, Raster(10, 10), 32, false);
    ASSERT_EQ(Compress(src, 1, 2, dst), dst);
    const auto out = Open(dst);
    Storage& di = *out->stgMicroScanDecayInfo;
    const VbArray<qint16> xs = Ints(di, "Xs");
    ASSERT_EQ(xs.LBound(), 0);
    ASSERT_EQ(xs.UBound(), 25);
    EXPECT_EQ(xs(25), 0);
    EXPECT_EQ(xs(0), 12);            // the mean of 10 and 14
    EXPECT_EQ(Floats(di, "Rsquares").UBound(), 25);
    EXPECT_EQ(out->stgMicroScanDecays->Elements().Count(), 25);
    EXPECT_TRUE(out->MicroScan_ReadData(25, false).IsDimensioned());
    EXPECT_FALSE(out->MicroScan_ReadData(26, false).IsDimensioned());
    // Only space was compressed.
    EXPECT_FALSE(InfoValue(*out, "TimeCompression", vbLong).isValid());
    EXPECT_FALSE(labels.contains(QStringLiteral("Time compression - Step 1 of 1")));
    // The loader counts the merged points.
    EXPECT_EQ(out->ReadBack(MicroScan::Kind::Tcspc).Points, 25);
}

TEST_F(MicroScanCompressionFile, RefusalsSaveNothingAndSayWhy) {
    const QString src = Path(QStringLiteral("scan.evq")), dst = Path(QStringLiteral("c.evq"));
    // 9 x 9 points form 25 groups where 21 fit.
    WriteScan(src, Raster(9, 9), 32, true);
    EXPECT_EQ(Compress(src, 1, 2, dst, 1), QString());
    EXPECT_EQ(prompt.LastAsk().kind, Ui::ScriptedPrompt::Kind::MsgBox);
    EXPECT_TRUE(prompt.LastAsk().Text.startsWith(QStringLiteral("The compressed file could not be saved: ")));
    EXPECT_FALSE(QFileInfo::exists(dst));
    EXPECT_EQ(labels.last(), QString());   // the progress window went
    EXPECT_TRUE(LeftOvers().isEmpty());

    // 120 channels by 8 leave 15.
    prompt.Clear();
    const QString src2 = Path(QStringLiteral("scan2.evq"));
    WriteScan(src2, Raster(3, 3), 120, true);
    EXPECT_EQ(Compress(src2, 8, 1, dst, 1), QString());
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("Data can not be compressed"));
    EXPECT_FALSE(QFileInfo::exists(dst));
    EXPECT_TRUE(LeftOvers().isEmpty());

    // A cancelled dialog saves nothing and shows nothing more.
    prompt.Clear();
    prompt.QueueSaveFile(std::nullopt);
    EXPECT_EQ(MicroScan_CompressFile2(src2, 2, 1, {}), QString());
    EXPECT_EQ(prompt.Asks().size(), 1u);

    // An earlier file at the chosen path survives a failed compression.
    {
        QFile f(dst);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    prompt.Clear();
    EXPECT_EQ(Compress(src2, 8, 1, dst, 1, true), QString());
    QFile f(dst);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("keep me"));
}

// A save killed part-way leaves its working files beside the chosen one; the next save to
// that name takes them away.
TEST_F(MicroScanCompressionFile, TheNextSaveRemovesWhatAKilledSaveLeft) {
    const QString src = Path(QStringLiteral("scan.evq")), dst = Path(QStringLiteral("c.evq"));
    WriteScan(src, Raster(4, 4), 64, true);
    for (int kill = 0; kill < 2; ++kill) {
        ASSERT_EQ(TestMain::RunHelper(QStringLiteral("compress_killed_part_way"), {src, dst}), -1);
        ASSERT_FALSE(LeftOvers().isEmpty());
        EXPECT_FALSE(QFileInfo::exists(dst));
    }
    ASSERT_EQ(Compress(src, 1, 2, dst), dst);
    EXPECT_TRUE(LeftOvers().isEmpty()) << LeftOvers().join(',').toStdString();
    EXPECT_EQ(Open(dst)->stgMicroScanDecays->Elements().Count(), 4);
}

TEST_F(MicroScanCompressionFile, TimeFactorsMultiplyAcrossCompressionsAndFactorsOfOneCopy) {
    const QString src = Path(QStringLiteral("scan.evq"));
    WriteScan(src, Raster(3, 2), 260, true);
    const QString plain = Path(QStringLiteral("plain.evq")), by4 = Path(QStringLiteral("by4.evq")),
                  by8 = Path(QStringLiteral("by8.evq"));
    ASSERT_EQ(Compress(src, 1, 1, plain), plain);
    EXPECT_EQ(labels, QStringList({QStringLiteral("File compression - Step 1 of 1"), QString()}));
    {
        const auto f = Open(plain);
        EXPECT_FALSE(InfoValue(*f, "TimeCompression", vbLong).isValid());
        EXPECT_FALSE(InfoValue(*f, "SpatialCompression", vbLong).isValid());
        EXPECT_EQ(f->MicroScan_ReadData(6, false), curves[5]);
        EXPECT_FALSE(f->stgMicroScanRoot->OpenStorage(QStringLiteral("Fits")));
    }
    ASSERT_EQ(Compress(src, 4, 1, by4), by4);
    ASSERT_EQ(Compress(by4, 2, 1, by8), by8);
    const auto f = Open(by8);
    EXPECT_EQ(InfoValue(*f, "TimeCompression", vbLong).toInt(), 8);
    EXPECT_FLOAT_EQ(InfoValue(*f, "TCal", vbSingle).toFloat(), 0.2f);
    const VbArray<float> d = f->MicroScan_ReadData(2, false);
    ASSERT_EQ(d.UBound(), 32);   // 260 / 4 = 65 channels, then 32 (the last of the 65 dropped)
    float expect = 0;
    for (qint32 ch = 249; ch <= 256; ++ch) expect += curves[1](ch);
    EXPECT_FLOAT_EQ(d(32), expect);
    // The picture and the presets came along.
    EXPECT_EQ(f->ReadBack(MicroScan::Kind::Tcspc).Picture, VbArray<quint8>::FromVector({1, 2, 3}, 0));
}

TEST_F(MicroScanCompressionFile, MapWithAPointAtXZeroIsCompressedAsTheFirstPointsOnly) {
    auto pts = Raster(4, 4);
    pts[5][0] = 0;   // the count stops here: five points
    const QString src = Path(QStringLiteral("scan.evq")), dst = Path(QStringLiteral("c.evq"));
    WriteScan(src, pts, 32, true);
    ASSERT_EQ(Compress(src, 1, 2, dst), dst);
    const auto out = Open(dst);
    const VbArray<qint16> xs = Ints(*out->stgMicroScanDecayInfo, "Xs");
    EXPECT_EQ(xs.UBound(), 1);   // M = 5 / 4 rounded
    const auto groups = PairwiseGroups(maps.X, maps.Y, 5, 2, GridStep(maps.X, 5), GridStep(maps.Y, 5));
    EXPECT_EQ(out->stgMicroScanDecays->Elements().Count(), qint32(groups.size()));
}

} // namespace

namespace {

QByteArray CompressFileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// A scan already saved under the chosen name is replaced only when the user says Yes to the
// replace question: No leaves it byte for byte as it was and saves nothing.
TEST_F(MicroScanCompressionFile, AnExistingScanIsReplacedOnlyWhenTheUserSaysYes) {
    const QString src = Path(QStringLiteral("scan.evq")), other = Path(QStringLiteral("other.evq"));
    WriteScan(src, Raster(4, 4), 64, true);
    WriteScan(other, Raster(3, 3), 64, true, 2);
    const QByteArray before = CompressFileBytes(other);
    ASSERT_FALSE(before.isEmpty());

    EXPECT_EQ(Compress(src, 2, 1, other, 0, false), QString());
    ASSERT_EQ(prompt.Asks().size(), 2u);
    EXPECT_EQ(prompt.Asks()[1].DialogClass, QStringLiteral("FFileReplace"));
    EXPECT_EQ(prompt.Asks()[1].Title, QStringLiteral("Confirm File Replace"));
    EXPECT_EQ(CompressFileBytes(other), before);
    EXPECT_TRUE(labels.isEmpty());   // nothing was begun
    EXPECT_TRUE(LeftOvers().isEmpty()) << LeftOvers().join(',').toStdString();

    prompt.Clear();
    ASSERT_EQ(Compress(src, 2, 1, other, 0, true), other);
    EXPECT_EQ(prompt.Pending(), 0u);
    EXPECT_TRUE(prompt.MsgBoxTexts().isEmpty());
    const auto f = Open(other);
    EXPECT_EQ(f->stgMicroScanDecays->Elements().Count(), 16);
    EXPECT_EQ(InfoValue(*f, "TimeCompression", vbLong).toInt(), 2);
    EXPECT_EQ(f->MicroScan_ReadData(16, false).UBound(), 32);
}

// A disk with less room than the scan: its copy cannot be made. The box gives the system's
// reason, and the file already at the chosen name stays as it was, with nothing of the save
// left beside it.
TEST_F(MicroScanCompressionFile, AFullDiskSaysWhyAndLeavesTheFileAtTheChosenNameAsItWas) {
    const QString src = Path(QStringLiteral("scan.evq")), dst = Path(QStringLiteral("c.evq"));
    WriteScan(src, Raster(8, 8), 1024, true);
    {
        QFile f(dst);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("keep me");
    }
    QString answer;
    {
        DiskFullFrom full(QFileInfo(src).size() / 2);
        ASSERT_TRUE(full.Set());
        answer = Compress(src, 2, 1, dst, 1, true);
    }
    EXPECT_EQ(answer, QString());
    EXPECT_EQ(prompt.MsgBoxTexts(), QStringList{QStringLiteral("The compressed file could not be saved: the scan file could not be copied (") +
                                                QString::fromLocal8Bit(std::strerror(EFBIG)) + QStringLiteral(").")});
    EXPECT_EQ(CompressFileBytes(dst), QByteArray("keep me"));
    EXPECT_TRUE(LeftOvers().isEmpty()) << LeftOvers().join(',').toStdString();
}

// A real disk with room for the working copy but not for the compressed file: the box says the
// disk is full, in the words every save uses, and no error number or engine text reaches it.
TEST_F(MicroScanCompressionFile, ADiskThatHoldsTheCopyButNotTheResultSaysItIsFull) {
    const QString src = Path(QStringLiteral("scan.evq"));
    WriteScan(src, Raster(8, 8), 1024, true);
    const qint64 size = QFileInfo(src).size();
    const QString disk = Path(QStringLiteral("disk"));
    ASSERT_TRUE(QDir().mkpath(disk));
    // The copy fits with a quarter of the scan to spare; the result, half the scan, does not.
    const QByteArray options = QByteArrayLiteral("size=") + QByteArray::number((size + size / 4) / 1024) + "k";
    if (::geteuid() != 0 || ::mount("tmpfs", QFile::encodeName(disk).constData(), "tmpfs", 0, options.constData()) != 0)
        GTEST_SKIP() << "a filesystem can be mounted by root only";
    struct Unmount {
        QString At;
        ~Unmount() { ::umount2(QFile::encodeName(At).constData(), MNT_DETACH); }
    } unmount{disk};
    const QString dst = disk + QStringLiteral("/c.evq");
    EXPECT_EQ(Compress(src, 2, 1, dst, 1), QString());
    EXPECT_EQ(prompt.MsgBoxTexts(), QStringList{QStringLiteral("The compressed file could not be saved: the disk is full.")});
    EXPECT_FALSE(QFileInfo::exists(dst));
    EXPECT_TRUE(QDir(disk).entryList(QDir::Files | QDir::Hidden).isEmpty()) << QDir(disk).entryList(QDir::Files | QDir::Hidden).join(',').toStdString();
}
