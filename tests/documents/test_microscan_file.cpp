// The microscope scan data set: a small map written the way a run writes it, closed, reopened
// and read back; its layout also read by python3-olefile; the refusals of the opener, the
// loader's repairs and the fill of a point from its neighbour.
#include "DataSetDump.h"
#include "DiskFullFrom.h"
#include "DocProperties.h"
#include "MGlobalsSettings.h"
#include "MStorage.h"
#include "MicroScanFile.h"
#include "ScriptedPrompt.h"
#include "SmallDisk.h"
#include "Storage.h"
#include "Stream.h"
#include "TcspcDataSetFile.h"
#include "TestHome.h"
#include "TestMain.h"
#include "VersionInfo.h"
#include "FilePutMeanwhile.h"
#include <QFile>
#include <QFileInfo>
#include <optional>
#include <functional>
#include <utility>
#include <gtest/gtest.h>
#include <algorithm>
#include <limits>
#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace DataSetDump;

namespace {

VbArray<float> FloatCurve(std::initializer_list<float> v) { return VbArray<float>::FromVector(std::vector<float>(v), 1); }

class MicroScanFileTest : public ::testing::Test {
protected:
    QString Path(const char* name = "scan.map.evq") const { return home.Path() + QLatin1Char('/') + QLatin1String(name); }
    // The file an earlier scan left at Path(), which a new scan replaces only when it is whole.
    void WriteEarlierFile() {
        QFile old(Path());
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an earlier scan");
    }

    MicroScan::Creation Creation(MicroScan::Kind kind) {
        MicroScan::Creation c;
        c.Measured = kind;
        c.UserName = QStringLiteral("tester");
        c.TCal = 0.05f;
        c.ExMopolPos = QVariant::fromValue<float>(45.0f);
        c.ExMonoPos = QVariant::fromValue<qint16>(450);
        c.FocusPos = {qint16(12), std::nullopt, qint16(7)};
        c.FastMcs = {3, QStringLiteral("us"), 4096, 500, 9999};
        c.PhotoName = QStringLiteral("Photo");
        c.PhotoComment = QStringLiteral("cells");
        return c;
    }

    // A 3 x 2 raster with a prompt, written point by point, the maps saved with the last point.
    void WriteSmallScan(MicroScanFile& f, MicroScan::Kind kind) {
        f.Params.PromptReqd = true;
        f.Params.RTPresetPrompt = 5;
        f.Params.PeakPresetPrompt = 1000;
        f.Params.PeakPresetDecay = 2000;
        f.Params.RTPresetDecay = 2.5f;
        f.abMicroScanPicture = VbArray<quint8>::FromVector({0x89, 'P', 'N', 'G'}, 0);
        f.MicroScan_CreateFile(Path(), Creation(kind));
        ASSERT_TRUE(f.IsOpen());
        f.MicroScan_SavePromptData(FloatCurve({1, 50, 3}), 1, 10, 20, 30, 4.0f);
        maps = MicroScan::Maps::Dimensioned(6);
        for (qint32 n = 1; n <= 6; ++n) {
            maps.X(n - 1) = static_cast<qint16>(100 + 10 * ((n - 1) % 3));
            maps.Y(n - 1) = static_cast<qint16>(200 + 10 * ((n - 1) / 3));
            maps.Z(n - 1) = 5;
            maps.Lifetime(n - 1) = 1.5f * n;
            maps.Peak(n - 1) = 10.0f * n;
            maps.Intensity(n - 1) = 100.0f * n;
            maps.IntensityDivTime(n - 1) = 50.0f * n;
            f.MicroScan_SaveDecayData(FloatCurve({0, float(n), 2.0f * n, 0}), n, 2.0f, maps, n == 6);
        }
    }

    TestHome home;
    Ui::ScriptedPrompt prompt;
    MicroScan::Maps maps;
};

TEST_F(MicroScanFileTest, ScanIsWrittenUnderItsTemporaryNameAndReplacesTheTargetWhenClosed) {
    WriteEarlierFile();
    MicroScanFile f;
    WriteSmallScan(f, MicroScan::Kind::Tcspc);
    // While the run measures, the earlier file is untouched.
    QFile old(Path());
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("an earlier scan"));
    old.close();
    EXPECT_TRUE(QFileInfo::exists(Path() + QStringLiteral(".data")));
    EXPECT_TRUE(f.MicroScan_CloseFile());
    EXPECT_FALSE(QFileInfo::exists(Path() + QStringLiteral(".data")));
    EXPECT_EQ(f.sMicroScanFilename, Path());
    EXPECT_FALSE(f.MicroScan_CloseFile());   // nothing open any more

    const QStringList dump = Dump(Path());
    const QStringList paths = Paths(dump);
    // Information in the order the fields are written is not visible in a directory, but every
    // field must be there with its own width.
    for (const char* p : {"Information/Name", "Information/Measurement", "Information/MeasurementType", "Information/TCal",
                          "Information/ExFocusPos", "Information/Em2FocusPos", "Information/ScanMono", "Information/PromptMode",
                          "Picture/BitmapBytes", "Picture/CalibObjective", "Prompts/1/MicroscopePinhole", "Decays/6/RT",
                          "DecayInfo/Lifetimes", "DecayInfo/GlobalMicroscopePinhole", "PromptInfo/", "Fits/", "Version"})
        EXPECT_TRUE(paths.contains(QString::fromLatin1(p))) << p;
    EXPECT_FALSE(paths.contains(QStringLiteral("Information/Em1FocusPos")));
    EXPECT_FALSE(paths.contains(QStringLiteral("Information/DwellIndex")));
    EXPECT_FALSE(paths.contains(QStringLiteral("DecayInfo/Rsquares")));
    EXPECT_FALSE(paths.contains(QStringLiteral("DecayInfo/FilledPoints")));
    // Name: without the folder and everything from the first "."; Single TCal; Integer focus.
    EXPECT_TRUE(dump.contains(QStringLiteral("Information/Name 040000007300630061006e00")));
    EXPECT_TRUE(dump.contains(QStringLiteral("Information/ExMopolPos 00003442")));
    EXPECT_TRUE(dump.contains(QStringLiteral("Information/ExMonoPos c201")));
    EXPECT_TRUE(dump.contains(QStringLiteral("Information/ExFocusPos 0c00")));
    EXPECT_TRUE(dump.contains(QStringLiteral("Picture/BitmapBytes 000000000300000089504e47")));
    EXPECT_TRUE(dump.contains(QStringLiteral("Decays/2/Data 010000000400000000000000000000400000804000000000")));

    // The summary: the company's application name, the author twice, the revision.
    DocProperties props;
    bool created = false;
    std::shared_ptr<Storage> root = MStorage::CreateStorageFile(Path(), created, true);
    ASSERT_FALSE(created);
    props.BindToStorage(root);
    EXPECT_EQ(props.Application(), VersionInfo::CompanyName() + QStringLiteral(" EVQ6 Decay MicroScanFile for Windows"));
    EXPECT_EQ(props.Author(), QStringLiteral("tester"));
    EXPECT_EQ(props.LastSavedBy(), QStringLiteral("tester"));
    EXPECT_EQ(props.Revision(), QStringLiteral("MicroScan1"));
    props.CloseFile();
    root.reset();

    // An independent reader sees the same file.
    const QStringList ole = OlefileDump(Path());
    KV_REQUIRE_TOOL(!ole.isEmpty(), "python3-olefile");
    QStringList a = dump, b = ole;
    a.sort();
    b.sort();
    EXPECT_EQ(a, b);
}

// A new scan whose file no longer holds together on disk when it is closed (a write the medium
// refused part-way) never takes the earlier file's place: one box says so, the earlier file stays
// byte for byte and the damaged one stays under its temporary name.
TEST_F(MicroScanFileTest, ANewScanDamagedOnDiskDoesNotReplaceTheEarlierFile) {
    WriteEarlierFile();
    MicroScanFile f;
    WriteSmallScan(f, MicroScan::Kind::Tcspc);
    const QString temp = Path() + QStringLiteral(".data");
    // The file's end, which its structures point into, is gone.
    ASSERT_TRUE(QFile::resize(temp, 2048));
    prompt.QueueMsgBox(Ui::OK);
    EXPECT_TRUE(f.MicroScan_CloseFile());
    EXPECT_TRUE(f.LastCloseRefused());
    ASSERT_EQ(prompt.MsgBoxTexts().size(), 1);
    EXPECT_TRUE(prompt.MsgBoxTexts()[0].startsWith(QStringLiteral("The microscope scan could not be saved as ") + Path() +
                                                   QStringLiteral(": the file written is damaged.")))
        << prompt.MsgBoxTexts()[0].toStdString();
    // Kept beside the earlier file under a name the Open dialog lists.
    const QString kept = Path("scan.map (kept 1).evq");
    EXPECT_TRUE(prompt.MsgBoxTexts()[0].endsWith(QStringLiteral("The file that was there stays as it was; the scan written is kept as ") +
                                                 kept + QStringLiteral(", where File > Open finds it.")));
    QFile old(Path());
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("an earlier scan"));
    EXPECT_EQ(QFileInfo(kept).size(), 2048);
    EXPECT_FALSE(QFileInfo::exists(temp));
    EXPECT_EQ(f.sMicroScanFilename, kept);
    EXPECT_FALSE(f.IsOpen());
    // The next scan closes whole and takes the path.
    MicroScanFile g;
    WriteSmallScan(g, MicroScan::Kind::Tcspc);
    EXPECT_TRUE(g.MicroScan_CloseFile());
    EXPECT_FALSE(g.LastCloseRefused());
    EXPECT_FALSE(QFileInfo::exists(temp));
    MicroScanFile back;
    back.sMicroScanFilename = Path();
    ASSERT_TRUE(back.MicroScan_OpenFile(MicroScan::Kind::Tcspc));
    EXPECT_EQ(back.ReadBack(MicroScan::Kind::Tcspc).Points, 6);
    back.MicroScan_CloseFile();
}

TEST_F(MicroScanFileTest, ReopenedScanReadsBackWhatTheRunWrote) {
    {
        MicroScanFile f;
        WriteSmallScan(f, MicroScan::Kind::Tcspc);
        f.MicroScan_SaveGlobalDataOnly(maps, 6);
    }   // the destructor closes and renames
    MicroScanFile f;
    f.sMicroScanFilename = Path();
    ASSERT_TRUE(f.MicroScan_OpenFile(MicroScan::Kind::Tcspc));
    const MicroScan::Loaded r = f.ReadBack(MicroScan::Kind::Tcspc);
    EXPECT_TRUE(r.Params.PromptReqd);
    EXPECT_EQ(r.Params.RTPresetPrompt, 5);
    EXPECT_EQ(r.Params.PeakPresetPrompt, 1000);
    EXPECT_EQ(r.Params.PeakPresetDecay, 2000);
    EXPECT_FLOAT_EQ(r.Params.RTPresetDecay, 2.5f);
    EXPECT_EQ(r.Points, 6);
    EXPECT_FALSE(r.CountMissing);
    EXPECT_EQ(r.PromptX, 10);
    EXPECT_EQ(r.PromptY, 20);
    EXPECT_EQ(r.PromptZ, 30);
    EXPECT_FLOAT_EQ(r.PromptRealTime, 4.0f);
    EXPECT_DOUBLE_EQ(r.Cam.ScalingFactor, 0.01);
    EXPECT_DOUBLE_EQ(r.Cam.CameraWidth, 1600);
    EXPECT_DOUBLE_EQ(r.Cam.CalibObjective, 10);
    EXPECT_EQ(r.Picture, f.abMicroScanPicture.IsDimensioned() ? f.abMicroScanPicture
                                                               : VbArray<quint8>::FromVector({0x89, 'P', 'N', 'G'}, 0));
    ASSERT_TRUE(r.Map.X.IsDimensioned());
    EXPECT_EQ(r.Map.X(4), 110);
    EXPECT_EQ(r.Map.Y(4), 210);
    EXPECT_FLOAT_EQ(r.Map.Lifetime(5), 9.0f);
    EXPECT_FLOAT_EQ(r.Map.IntensityDivTime(2), 150.0f);
    // Never written by a scan: reads as zeros.
    EXPECT_FLOAT_EQ(r.Map.Rsquare(3), 0.0f);
    ASSERT_TRUE(r.FirstDecayPinhole && r.GlobalPinhole);
    EXPECT_DOUBLE_EQ(*r.GlobalPinhole, 1.0);
    EXPECT_EQ(f.MicroScan_ReadData(3, false), FloatCurve({0, 3, 6, 0}));
    EXPECT_EQ(f.MicroScan_ReadData(1, true), FloatCurve({1, 50, 3}));
    EXPECT_EQ(f.ReadRealTime(3, false), 2.0f);
    // A point that has no storage answers an empty curve.
    EXPECT_FALSE(f.MicroScan_ReadData(7, false).IsDimensioned());
    EXPECT_FALSE(f.MicroScan_ReadData(2, true).IsDimensioned());
    EXPECT_TRUE(prompt.Asks().empty());
}

TEST_F(MicroScanFileTest, FastMcsScanCarriesItsValuesAndIsRefusedInTheOtherMode) {
    {
        MicroScanFile f;
        WriteSmallScan(f, MicroScan::Kind::FastMcs);
        f.MicroScan_SavePromptData(FloatCurve({1}), 2, 0, 0, 0, std::nullopt);
    }
    const QStringList dump = Dump(Path());
    EXPECT_TRUE(dump.contains(QStringLiteral("Information/DwellIndex 03000000")));
    EXPECT_TRUE(dump.contains(QStringLiteral("Information/Range 00100000")));
    // PeakPreset holds the fast-MCS peak preset (9999), not the decay's (2000).
    EXPECT_TRUE(dump.contains(QStringLiteral("Information/PeakPreset 0f270000")));
    // A prompt saved without a real time leaves its RT stream empty.
    EXPECT_TRUE(dump.contains(QStringLiteral("Prompts/2/RT ")));

    MicroScanFile f;
    f.sMicroScanFilename = Path();
    prompt.QueueMsgBox(Ui::OK);
    EXPECT_FALSE(f.MicroScan_OpenFile(MicroScan::Kind::Tcspc));
    EXPECT_EQ(prompt.LastAsk().Text, Path() + QStringLiteral(" is not a valid file in this mode."));
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Open MicroScan File"));
    EXPECT_TRUE(f.sMicroScanFilename.isEmpty());
    EXPECT_FALSE(f.IsOpen());

    f.sMicroScanFilename = Path();
    ASSERT_TRUE(f.MicroScan_OpenFile(MicroScan::Kind::FastMcs));
    const MicroScan::Loaded r = f.ReadBack(MicroScan::Kind::FastMcs);
    EXPECT_EQ(r.DwellIndex, 3);
    EXPECT_EQ(r.DwellUnits, QStringLiteral("us"));
    EXPECT_EQ(r.SweepsPreset, 500);
    EXPECT_EQ(r.PeakPresetFastMcs, 9999);
}

// Each kind stores its own MeasurementType, byte for byte as files written before hold it, carries
// the fast MCS values only when it is the fast MCS card's, and opens only for its own kind.
TEST_F(MicroScanFileTest, EachKindStoresItsTypeAndOpensOnlyForItself) {
    struct Case {
        MicroScan::Kind kind, other;
        const char* storedType;
        bool fastMcsValues;
    };
    const Case cases[] = {
        {MicroScan::Kind::Tcspc, MicroScan::Kind::FastMcs,
         "0e0000004d006900630072006f005300630061006e0054004300530050004300", false},
        {MicroScan::Kind::FastMcs, MicroScan::Kind::Tcspc,
         "100000004d006900630072006f005300630061006e0046006100730074004d0043005300", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.storedType);
        QFile::remove(Path());
        {
            MicroScanFile f;
            WriteSmallScan(f, c.kind);
        }
        const QStringList dump = Dump(Path());
        EXPECT_TRUE(dump.contains(QStringLiteral("Information/MeasurementType ") + QLatin1String(c.storedType)));
        EXPECT_EQ(Paths(dump).contains(QStringLiteral("Information/DwellIndex")), c.fastMcsValues);

        MicroScanFile f;
        f.sMicroScanFilename = Path();
        prompt.QueueMsgBox(Ui::OK);
        EXPECT_FALSE(f.MicroScan_OpenFile(c.other));
        f.sMicroScanFilename = Path();
        ASSERT_TRUE(f.MicroScan_OpenFile(c.kind));
        EXPECT_EQ(f.ReadBack(c.kind).Points, 6);
        EXPECT_EQ(f.ReadBack(c.kind).DwellIndex.has_value(), c.fastMcsValues);
    }
}

TEST_F(MicroScanFileTest, OpenerRefusesOtherFilesAndLetsAFileWithoutTypeOpenInEitherMode) {
    {
        MicroScanFile f;
        WriteSmallScan(f, MicroScan::Kind::Tcspc);
        f.stgMicroScanRoot->OpenStorage(QStringLiteral("Information"))->DestroyElement(QStringLiteral("MeasurementType"));
    }
    for (MicroScan::Kind kind : {MicroScan::Kind::Tcspc, MicroScan::Kind::FastMcs}) {
        MicroScanFile f;
        f.sMicroScanFilename = Path();
        EXPECT_TRUE(f.MicroScan_OpenFile(kind)) << int(kind);
    }
    {
        MicroScanFile f;
        f.sMicroScanFilename = Path();
        ASSERT_TRUE(f.MicroScan_OpenFile(MicroScan::Kind::Tcspc));
        f.stgMicroScanRoot->OpenStorage(QStringLiteral("Information"))->CreateStream(QStringLiteral("Measurement"))->WriteData(
            QStringLiteral("TRES2"));
    }
    MicroScanFile f;
    f.sMicroScanFilename = Path();
    prompt.QueueMsgBox(Ui::OK);
    EXPECT_FALSE(f.MicroScan_OpenFile(MicroScan::Kind::Tcspc));
    EXPECT_EQ(prompt.LastAsk().Text, Path() + QStringLiteral(" is not a valid MicroScan file."));
    EXPECT_TRUE(f.sMicroScanFilename.isEmpty());

    // Not a compound file at all: refused without a box.
    QFile junk(Path("junk.evq"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(2048, 'x'));
    junk.close();
    f.sMicroScanFilename = Path("junk.evq");
    EXPECT_FALSE(f.MicroScan_OpenFile(MicroScan::Kind::Tcspc));
    EXPECT_EQ(prompt.Asks().size(), 1u);
}

// A scan without its count is counted from the decays it holds each time it is read, and
// reading it never writes into it.
TEST_F(MicroScanFileTest, LoaderCountsAMissingPointCountWithoutWritingItAndRaisesForARequiredStream) {
    {
        MicroScanFile f;
        WriteSmallScan(f, MicroScan::Kind::Tcspc);
    }
    const auto bytes = [this] {
        QFile file(Path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray before = bytes();
    for (int open = 1; open <= 2; ++open) {
        SCOPED_TRACE(open);
        MicroScanFile f;
        f.sMicroScanFilename = Path();
        ASSERT_TRUE(f.MicroScan_OpenFile(MicroScan::Kind::Tcspc));
        EXPECT_FALSE(f.IsReadOnly());
        const MicroScan::Loaded r = f.ReadBack(MicroScan::Kind::Tcspc);
        EXPECT_TRUE(r.CountMissing);
        EXPECT_EQ(r.Points, 6);
        EXPECT_EQ(r.Planned, 0);
        EXPECT_TRUE(f.MicroScan_CloseFile());
        EXPECT_EQ(bytes(), before);
    }
    EXPECT_FALSE(Dump(Path()).join(QLatin1Char('\n')).contains(QStringLiteral("NbOfDecays")));
    {
        MicroScanFile f;
        f.sMicroScanFilename = Path();
        ASSERT_TRUE(f.MicroScan_OpenFile(MicroScan::Kind::Tcspc));
        f.stgMicroScanPicture->DestroyElement(QStringLiteral("Objective"));
        EXPECT_THROW(f.ReadBack(MicroScan::Kind::Tcspc), AppError);
        // A point count no scan can have is refused rather than believed.
        f.stgMicroScanRoot->OpenStorage(QStringLiteral("Information"))->CreateStream(QStringLiteral("NbOfDecays"))->WriteData(
            QVariant::fromValue<qint32>(1 << 30));
        EXPECT_THROW(f.ReadBack(MicroScan::Kind::Tcspc), AppError);
    }
}

// A scan whose writes failed part-way may lack the decay of any point: a point without its
// storage is read as empty, and the points after it are kept. The points reach the last decay
// held; a count past it is a scan cut short.
TEST_F(MicroScanFileTest, APointWithoutItsDecayIsReadEmptyAndTheLaterPointsAreKept) {
    struct Case {
        const char* Name;
        std::optional<qint32> Count;    // NbOfDecays; none: the file has none
        std::vector<qint32> Dropped;    // decay storages taken out of the six
        qint32 Points, Planned;
        std::vector<qint32> Missing;
    };
    const Case cases[] = {
        {"decay 2 of 6 missing", 6, {2}, 6, 0, {2}},
        {"decays 2, 3 and 5 of 6 missing", 6, {2, 3, 5}, 6, 0, {2, 3, 5}},
        {"the count claims 10, decays 1 to 6 without 4", 10, {4}, 6, 10, {4}},
        {"the last two of 6 missing", 6, {5, 6}, 4, 6, {}},
        {"no count, decay 3 missing", std::nullopt, {3}, 6, 0, {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        QFile::remove(Path());
        {
            MicroScanFile f;
            WriteSmallScan(f, MicroScan::Kind::Tcspc);
            const std::shared_ptr<Storage> info = f.stgMicroScanRoot->OpenStorage(QStringLiteral("Information"));
            if (c.Count) info->CreateStream(QStringLiteral("NbOfDecays"))->WriteData(QVariant::fromValue<qint32>(*c.Count));
            for (const qint32 n : c.Dropped) f.stgMicroScanDecays->DestroyElement(QString::number(n));
        }
        MicroScanFile f;
        f.sMicroScanFilename = Path();
        ASSERT_TRUE(f.MicroScan_OpenFile(MicroScan::Kind::Tcspc));
        const MicroScan::Loaded r = f.ReadBack(MicroScan::Kind::Tcspc);
        EXPECT_EQ(r.Points, c.Points);
        EXPECT_EQ(r.Planned, c.Planned);
        EXPECT_EQ(r.MissingPoints, c.Missing);
        EXPECT_FALSE(r.MapsFromDecays);
        for (qint32 n = 1; n <= 6; ++n) {
            const bool dropped = std::find(c.Dropped.begin(), c.Dropped.end(), n) != c.Dropped.end();
            const VbArray<float> d = f.MicroScan_ReadData(n, false);
            EXPECT_EQ(d.IsDimensioned() && d.Count() > 0, !dropped) << n;
            if (!dropped) {
                EXPECT_EQ(d(2), float(n)) << n;
            }
            // The maps keep every point's values, also after a point without its decay.
            if (n <= c.Points) {
                EXPECT_EQ(r.Map.Intensity(n - 1), 100.0f * n) << n;
            }
        }
    }
}

// A scan whose maps never reached the file (the disk was full before they could be written)
// opens with maps worked out from its decays: the counts, the largest count, the counts per
// second of its real time; a point without its decay holds 0.
TEST_F(MicroScanFileTest, AScanWithoutMapsHasThemWorkedOutFromItsDecays) {
    {
        MicroScanFile f;
        f.abMicroScanPicture = VbArray<quint8>::FromVector({0x89, 'P', 'N', 'G'}, 0);
        ASSERT_TRUE(f.MicroScan_CreateFile(Path(), Creation(MicroScan::Kind::Tcspc)));
        const MicroScan::Maps none;
        for (qint32 n = 1; n <= 4; ++n)
            if (n != 3) {
                ASSERT_TRUE(f.MicroScan_SaveDecayData(FloatCurve({1, float(10 * n), 3}), n, 0.5f * n, none, false));
            }
        ASSERT_TRUE(f.MicroScan_SaveCount(16));
    }
    MicroScanFile f;
    f.sMicroScanFilename = Path();
    ASSERT_TRUE(f.MicroScan_OpenFile(MicroScan::Kind::Tcspc));
    const MicroScan::Loaded r = f.ReadBack(MicroScan::Kind::Tcspc);
    EXPECT_TRUE(r.MapsFromDecays);
    EXPECT_EQ(r.Points, 4);
    EXPECT_EQ(r.Planned, 16);
    EXPECT_EQ(r.MissingPoints, std::vector<qint32>{3});
    const std::vector<float> intensity{14, 24, 0, 44}, peak{10, 20, 0, 40}, rate{28, 24, 0, 22};
    for (qint32 k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(r.Map.Intensity(k), intensity[size_t(k)]) << k;
        EXPECT_FLOAT_EQ(r.Map.Peak(k), peak[size_t(k)]) << k;
        EXPECT_FLOAT_EQ(r.Map.IntensityDivTime(k), rate[size_t(k)]) << k;
        EXPECT_EQ(r.Map.Lifetime(k), -1.0f) << k;
    }
}

namespace {

// What a file open for reading only does with each writer: nothing, and one box says why.
QString ReadOnlyScanWrites(MicroScanFile& f, const MicroScan::Maps& maps) {
    QStringList refused;
    if (f.MicroScan_SavePromptData(FloatCurve({1}), 2, 0, 0, 0, 1.0f)) refused << QStringLiteral("prompt saved");
    if (f.MicroScan_SaveDecayData(FloatCurve({7, 7}), 7, 1.0f, maps, false)) refused << QStringLiteral("decay saved");
    QString failure;
    if (f.MicroScan_SaveDecayData(FloatCurve({7, 7}), 8, 1.0f, maps, true, &failure)) refused << QStringLiteral("decay saved");
    if (failure.isEmpty()) refused << QStringLiteral("no reason for the caller");
    if (f.MicroScan_SaveMaps(maps)) refused << QStringLiteral("maps saved");
    if (f.MicroScan_SaveGlobalDataOnly(maps, 6)) refused << QStringLiteral("count saved");
    f.CopyDecayDataFromPrevious(2);
    f.MicroScan_ScaleDecayData(3, 2.0f);
    return refused.join(QLatin1Char(','));
}

QByteArray ScanBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// A scan no one may write (the test may run as a user the system lets write anything, who
// respects the mark too) opens for reading: it is read whole, its missing count is counted
// but not written, and a write into it is refused with one box. The file stays as it was.
TEST_F(MicroScanFileTest, AScanMarkedReadOnlyIsReadAndNeverWritten) {
    {
        MicroScanFile f;
        WriteSmallScan(f, MicroScan::Kind::Tcspc);
    }
    ASSERT_EQ(::chmod(QFile::encodeName(Path()).constData(), 0444), 0);
    const QByteArray before = ScanBytes(Path());
    {
        MicroScanFile f;
        f.sMicroScanFilename = Path();
        ASSERT_TRUE(f.MicroScan_OpenFile(MicroScan::Kind::Tcspc));
        EXPECT_TRUE(f.IsReadOnly());
        const MicroScan::Loaded r = f.ReadBack(MicroScan::Kind::Tcspc);
        EXPECT_TRUE(r.CountMissing);
        EXPECT_EQ(r.Points, 6);
        EXPECT_FLOAT_EQ(r.Map.Lifetime(5), 9.0f);
        EXPECT_EQ(f.MicroScan_ReadData(3, false), FloatCurve({0, 3, 6, 0}));
        prompt.QueueMsgBox(Ui::OK);
        EXPECT_EQ(ReadOnlyScanWrites(f, maps), QString());
        ASSERT_EQ(prompt.MsgBoxTexts().size(), 1);
        EXPECT_EQ(prompt.MsgBoxTexts()[0], QStringLiteral("The microscope scan ") + Path() +
                                               QStringLiteral(" is open for reading only: this user may not write it, so the "
                                                              "prompt was not saved in it. The file stays as it was."));
        EXPECT_EQ(f.MicroScan_ReadData(3, false), FloatCurve({0, 3, 6, 0}));
        EXPECT_TRUE(f.MicroScan_CloseFile());
    }
    EXPECT_EQ(ScanBytes(Path()), before);
    // Made writable again, the scan opens for writing, and reading it still leaves it as it was.
    ASSERT_EQ(::chmod(QFile::encodeName(Path()).constData(), 0644), 0);
    MicroScanFile f;
    f.sMicroScanFilename = Path();
    ASSERT_TRUE(f.MicroScan_OpenFile(MicroScan::Kind::Tcspc));
    EXPECT_FALSE(f.IsReadOnly());
    EXPECT_TRUE(f.ReadBack(MicroScan::Kind::Tcspc).CountMissing);
    f.MicroScan_CloseFile();
    EXPECT_EQ(ScanBytes(Path()), before);
}

// Child process: opens argv[0] as a user who may read the scan but not write it; 0 when it is
// read whole and nothing is written into it, else the step that failed.
KV_TEST_HELPER(scan_of_another_user) {
    if (!TestMain::LeaveRoot()) return 9;
    Ui::ScriptedPrompt prompt;
    MicroScanFile f;
    f.sMicroScanFilename = args.value(0);
    if (!f.MicroScan_OpenFile(MicroScan::Kind::Tcspc)) {
        std::fprintf(stderr, "not opened: %s\n", f.OpenFailure().toLocal8Bit().constData());
        return 10;
    }
    if (!f.IsReadOnly()) return 11;
    const MicroScan::Loaded r = f.ReadBack(MicroScan::Kind::Tcspc);
    if (r.Points != 6 || f.MicroScan_ReadData(6, false) != FloatCurve({0, 6, 12, 0})) return 12;
    prompt.QueueMsgBox(Ui::OK);
    if (!ReadOnlyScanWrites(f, r.Map).isEmpty() || prompt.MsgBoxTexts().size() != 1) return 13;
    return f.MicroScan_CloseFile() ? 0 : 14;
}

// The scan of another user, readable by all, writable by its owner only.
TEST_F(MicroScanFileTest, AScanAnotherUserMayReadButNotWriteIsReadAndNeverWritten) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can leave the scan to a user who may not write it";
    {
        MicroScanFile f;
        WriteSmallScan(f, MicroScan::Kind::Tcspc);
    }
    ASSERT_EQ(::chmod(QFile::encodeName(home.Path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(Path()).constData(), 0644), 0);
    const QByteArray before = ScanBytes(Path());
    EXPECT_EQ(TestMain::RunHelper(QStringLiteral("scan_of_another_user"), {Path()}), 0);
    EXPECT_EQ(ScanBytes(Path()), before);
}

TEST_F(MicroScanFileTest, FilledPointIsADeterministicThinnedCopyListedInTheFile) {
    std::vector<VbArray<float>> fills;
    for (int run = 0; run < 2; ++run) {
        MicroScanFile f;
        WriteSmallScan(f, MicroScan::Kind::Tcspc);
        f.MicroScan_SaveDecayData(FloatCurve({7, 100, 0, 100, 100, 3}), 3, 6.0f, maps, false);
        f.CopyDecayDataFromPrevious(4);
        f.MicroScan_SaveGlobalDataOnly(maps, 6);
        fills.push_back(f.MicroScan_ReadData(4, false));
        EXPECT_EQ(f.ReadRealTime(4, false), 6.0f);
    }
    const VbArray<float>& d = fills[0];
    ASSERT_EQ(d.LBound(), 1);
    ASSERT_EQ(d.UBound(), 6);
    for (qint32 i : {2, 4, 5}) EXPECT_TRUE(d(i) == 94.0f || d(i) == 95.0f) << i << " " << d(i);
    EXPECT_EQ(d(3), 0.0f);    // a zero channel stays zero
    EXPECT_EQ(d(6), 3.0f);    // the last channel is copied as it was
    EXPECT_TRUE(d(1) >= 5.0f && d(1) <= 7.0f) << d(1);   // floor(6.65 + [-1, 1))
    EXPECT_EQ(fills[0], fills[1]);
    // No random term: the whole part of 95 % of the neighbour.
    EXPECT_EQ(d(2), 95.0f);
    EXPECT_EQ(d(1), 6.0f);
    EXPECT_TRUE(Dump(Path()).contains(QStringLiteral("DecayInfo/FilledPoints 000000000000000004000000")));

    // A point with no neighbour to fill from is left alone.
    MicroScanFile f;
    f.sMicroScanFilename = Path();
    ASSERT_TRUE(f.MicroScan_OpenFile(MicroScan::Kind::Tcspc));
    EXPECT_EQ(f.FilledPoints(), std::vector<qint32>{4});
    f.CopyDecayDataFromPrevious(9);
    EXPECT_EQ(f.FilledPoints(), std::vector<qint32>{4});
}

// Between the writes of the whole maps each point puts its four values into the file's maps
// where they stand: the maps' bounds are read from the file once after each whole write, not
// at every point.
TEST_F(MicroScanFileTest, APointWritesItsMapValuesWithoutReadingTheMapsBack) {
    MicroScanFile f;
    f.MicroScan_CreateFile(Path(), Creation(MicroScan::Kind::Tcspc));
    ASSERT_TRUE(f.IsOpen());
    maps = MicroScan::Maps::Dimensioned(8);
    const auto point = [&](qint32 n, bool whole) {
        maps.X(n - 1) = static_cast<qint16>(10 * n);
        maps.Lifetime(n - 1) = 1.5f * n;
        maps.Peak(n - 1) = 10.0f * n;
        maps.Intensity(n - 1) = 100.0f * n;
        maps.IntensityDivTime(n - 1) = 50.0f * n;
        return f.MicroScan_SaveDecayData(FloatCurve({0, float(n), 0}), n, 2.0f, maps, whole);
    };
    ASSERT_TRUE(point(1, true));
    ASSERT_TRUE(point(2, false));
    quint64 before = Stream::ReadsMade();
    for (qint32 n = 3; n <= 5; ++n) ASSERT_TRUE(point(n, false));
    EXPECT_EQ(Stream::ReadsMade() - before, 0u);
    // Written whole again (a run does so every so many points), then point by point.
    ASSERT_TRUE(point(6, true));
    ASSERT_TRUE(point(7, false));
    before = Stream::ReadsMade();
    ASSERT_TRUE(point(8, false));
    EXPECT_EQ(Stream::ReadsMade() - before, 0u);
    Storage& info = *f.stgMicroScanDecayInfo;
    EXPECT_EQ(info.OpenStream(QStringLiteral("Lifetimes"))->ReadBufSng().Values(), maps.Lifetime.Values());
    EXPECT_EQ(info.OpenStream(QStringLiteral("PeakValues"))->ReadBufSng().Values(), maps.Peak.Values());
    EXPECT_EQ(info.OpenStream(QStringLiteral("Intensities"))->ReadBufSng().Values(), maps.Intensity.Values());
    EXPECT_EQ(info.OpenStream(QStringLiteral("IntensitiesDivTime"))->ReadBufSng().Values(), maps.IntensityDivTime.Values());
    EXPECT_TRUE(f.MicroScan_CloseFile());
}

TEST_F(MicroScanFileTest, RewrittenMapsLeaveNoBytesOfTheLongerOnesBehind) {
    MicroScanFile f;
    WriteSmallScan(f, MicroScan::Kind::Tcspc);
    const MicroScan::Maps small = MicroScan::Maps::Dimensioned(1);
    f.MicroScan_SaveGlobalDataOnly(small, 2);
    ASSERT_TRUE(f.MicroScan_CloseFile());
    const QStringList dump = Dump(Path());
    EXPECT_TRUE(dump.contains(QStringLiteral("DecayInfo/Xs 0000000001000000" "00000000")));
    EXPECT_TRUE(dump.contains(QStringLiteral("Information/NbOfDecays 02000000")));
}

// The point n of a scan the crash helper writes, and its maps after it.
VbArray<float> MicroScanCrashCurve(qint32 n) { return FloatCurve({0, float(n), 3.0f * n, float(n * n), 0}); }
MicroScan::Maps MicroScanCrashMaps(qint32 points, qint32 upTo) {
    MicroScan::Maps m = MicroScan::Maps::Dimensioned(points);
    for (qint32 p = 1; p <= upTo; ++p) {
        m.X(p - 1) = static_cast<qint16>(p);
        m.Lifetime(p - 1) = 0.5f * p;
        m.Intensity(p - 1) = 100.0f * p;
    }
    return m;
}

// Writes `done` points of a scan with their maps, then every call of the next
// point, and dies before that point ends (the helper holds the point open in a unit of its own).
KV_TEST_HELPER(microscan_point_crash) {
    if (args.size() != 2) return 2;
    const qint32 done = args[1].toInt(), points = done + 1;
    Ui::ScriptedPrompt prompt;
    MicroScanFile f;
    f.MicroScan_CreateFile(args[0], MicroScan::Creation{});
    if (!f.IsOpen()) return 3;
    for (qint32 n = 1; n <= done; ++n)
        f.MicroScan_SaveDecayData(MicroScanCrashCurve(n), n, 1.0f, MicroScanCrashMaps(points, n), true);
    {
        Cfb::Batch dying = f.WriteUnit();
        f.MicroScan_SaveDecayData(MicroScanCrashCurve(points), points, 1.0f, MicroScanCrashMaps(points, points), true);
        _exit(prompt.Asks().empty() ? 0 : 4);
    }
}

// Creates a scan over argv[0] with the file size limited below its photo, so the creation fails
// part-way. Exit 0 when the half-made file was reported and let go; another code names the
// fault (the test says which).
KV_TEST_HELPER(microscan_create_until_full) {
    if (args.size() != 1) return 2;
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 48 * 1024;
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
    Ui::ScriptedPrompt prompt;
    prompt.QueueMsgBox(Ui::OK);
    MicroScanFile f;
    f.abMicroScanPicture = VbArray<quint8>(0, 256 * 1024 - 1);   // a photo larger than the disk takes
    if (f.MicroScan_CreateFile(args[0], MicroScan::Creation{})) return 10;
    if (f.IsOpen()) return 11;
    if (prompt.MsgBoxTexts().size() != 1 ||
        !prompt.MsgBoxTexts().front().startsWith(QStringLiteral("The microscope scan file ") + args[0] +
                                                 QStringLiteral(" could not be created: ")))
        return 12;
    if (prompt.LastAsk().Title != QStringLiteral("MicroScan Measurement")) return 13;
    // The run measures nothing into it, and nothing takes the target's place later.
    prompt.QueueMsgBox(Ui::OK);
    f.MicroScan_SaveDecayData(VbArray<float>::FromVector({1, 2}, 1), 1, 1.0f, MicroScan::Maps::Dimensioned(0), true);
    if (f.MicroScan_CloseFile()) return 14;
    return 0;
}

TEST_F(MicroScanFileTest, ACreationThatFailsPartWayLeavesNothingOpenAndTheEarlierFileInPlace) {
    WriteEarlierFile();
    EXPECT_EQ(TestMain::RunHelper(QStringLiteral("microscan_create_until_full"), {Path()}), 0);
    QFile old(Path());
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("an earlier scan"));
    // The half-made file is gone with it.
    EXPECT_FALSE(QFileInfo::exists(TcspcDataSetFile::TemporaryName(Path())));
}

// A real full disk met while the scan file is made (its photo does not fit): the box says so in
// the user's words, as every full-disk save does, not with the engine's number; the file that
// was at the path stays as it was and the half-made one goes.
TEST_F(MicroScanFileTest, ACreationThatFillsARealDiskSaysTheDiskIsFull) {
    SmallDisk disk;
    const QString folder = home.Path() + QStringLiteral("/disk");
    if (!disk.Mount(folder, "64k")) GTEST_SKIP() << "a filesystem can be mounted by root only";
    const QString path = folder + QStringLiteral("/scan.evq");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an earlier scan");
    }
    prompt.QueueMsgBox(Ui::OK);
    MicroScanFile f;
    f.abMicroScanPicture = VbArray<quint8>(0, 256 * 1024 - 1);   // a photo larger than the disk
    EXPECT_FALSE(f.MicroScan_CreateFile(path, MicroScan::Creation{}));
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(prompt.MsgBoxTexts(), QStringList{QStringLiteral("The microscope scan file ") + path +
                                                QStringLiteral(" could not be created: the disk is full.")});
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("MicroScan Measurement"));
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("an earlier scan"));
    EXPECT_FALSE(QFileInfo::exists(TcspcDataSetFile::TemporaryName(path)));
}

// A file put at the temporary name while the earlier scan's leftover was being kept, whether it
// opens as a compound file or not: the box names it as what stands in the way, and the file put
// there and the one at the path stay as they are.
TEST_F(MicroScanFileTest, AFilePutAtTheTemporaryNameMeanwhileIsNamedAsWhatStandsInTheWay) {
    WriteEarlierFile();
    const QString temp = TcspcDataSetFile::TemporaryName(Path());
    ForEachFilePutMeanwhile(temp, [&](PuttingPrompt& putting, const QByteArray& put) {
        MicroScanFile f;
        EXPECT_FALSE(f.MicroScan_CreateFile(Path(), Creation(MicroScan::Kind::Tcspc)));
        EXPECT_FALSE(f.IsOpen());
        ASSERT_EQ(putting.MsgBoxTexts().size(), 2);
        EXPECT_EQ(putting.MsgBoxTexts()[1], QStringLiteral("The microscope scan file ") + Path() +
                                                QStringLiteral(" could not be created: a file named ") + temp +
                                                QStringLiteral(" was put where the file must be written."));
        EXPECT_EQ(putting.LastAsk().Title, QStringLiteral("MicroScan Measurement"));
        EXPECT_EQ(putting.LastAsk().Style & 0xF0, Ui::Critical);
        EXPECT_EQ(PutFileBytes(temp), put);
        EXPECT_EQ(PutFileBytes(Path()), QByteArray("an earlier scan"));
    });
}

TEST_F(MicroScanFileTest, AWriterDyingInAPointKeepsEveryEarlierPointWithItsMaps) {
    for (const qint32 done : {1, 5}) {
        SCOPED_TRACE(done);
        const QString target = Path(done == 1 ? "one.evq" : "five.evq");
        ASSERT_EQ(TestMain::RunHelper(QStringLiteral("microscan_point_crash"), {target, QString::number(done)}), 0);
        // The dead run's file is still under its temporary name.
        MicroScanFile f;
        f.sMicroScanFilename = TcspcDataSetFile::TemporaryName(target);
        ASSERT_TRUE(f.MicroScan_OpenFile(MicroScan::Kind::Tcspc));
        const MicroScan::Loaded r = f.ReadBack(MicroScan::Kind::Tcspc);
        EXPECT_EQ(r.Points, done);
        for (qint32 n = 1; n <= done; ++n) {
            EXPECT_EQ(f.MicroScan_ReadData(n, false), MicroScanCrashCurve(n)) << n;
            EXPECT_EQ(f.ReadRealTime(n, false), 1.0f) << n;
        }
        EXPECT_FALSE(f.MicroScan_ReadData(done + 1, false).IsDimensioned());
        // The maps as the last whole point left them, not as the dying one rewrote them in place.
        ASSERT_TRUE(r.Map.Lifetime.IsDimensioned());
        EXPECT_FLOAT_EQ(r.Map.Lifetime(done - 1), 0.5f * done);
        EXPECT_FLOAT_EQ(r.Map.Lifetime(done), 0.0f);
        EXPECT_FLOAT_EQ(r.Map.Intensity(done), 0.0f);
        EXPECT_EQ(r.Map.X(done), 0);
        EXPECT_TRUE(prompt.Asks().empty());
    }
}

TEST(MicroScanPinhole, OnlyARealPositiveSizeBelowTenThousandIsTaken) {
    struct Case { double d; bool ok; } cases[] = {
        {1.0, true}, {9999.5, true}, {10000, false}, {20000, false}, {0, false}, {-5, false},
        {std::numeric_limits<double>::quiet_NaN(), false}, {std::numeric_limits<double>::infinity(), false}};
    for (const Case& c : cases) EXPECT_EQ(MicroScan::PinholeUsable(c.d), c.ok) << c.d;
}

} // namespace

// Writes one point into argv[0], then limits the file to its size: larger maps and the number of
// decays can no longer be written, and neither save counts as done. Exit 0 when neither did;
// another code names the fault.
KV_TEST_HELPER(microscan_upkeep_until_full) {
    if (args.size() != 1) return 2;
    std::signal(SIGXFSZ, SIG_IGN);
    Ui::ScriptedPrompt prompt;
    MicroScanFile f;
    f.MicroScan_CreateFile(args[0], MicroScan::Creation{});
    if (!f.IsOpen()) return 3;
    if (!f.MicroScan_SaveDecayData(MicroScanCrashCurve(1), 1, 1.0f, MicroScan::Maps::Dimensioned(1024), true)) return 4;
    const qint64 size = QFileInfo(TcspcDataSetFile::TemporaryName(args[0])).size();
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = rlim_t(size);
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 5;
    // The maps' streams are there: the larger maps grow them, which the unit's end finds no room for.
    const MicroScan::Maps large = MicroScan::Maps::Dimensioned(8192);
    // Refused either way: False from the unit's end, or the file's error where a write of the
    // unit itself had to reach the disk.
    try {
        if (f.MicroScan_SaveMaps(large)) return 10;
    } catch (const AppError&) {
    }
    try {
        if (f.MicroScan_SaveGlobalDataOnly(large, 1)) return 11;
    } catch (const AppError&) {
    }
    // A file that lacks its last writes never takes the chosen name; its box says where it is.
    prompt.QueueMsgBox(Ui::OK);
    f.MicroScan_CloseFile();
    if (QFileInfo::exists(args[0]) || !f.LastCloseRefused() || prompt.MsgBoxTexts().size() != 1) return 12;
    return 0;
}

// A scan whose last writes the disk refused holds together on disk as it was before them, but
// lacks them (its maps and its count say what it planned, not what it holds): its close reports
// the fault, and it never takes the chosen name. The earlier file stays byte for byte, the scan
// is kept beside it under a name the Open dialog lists, and one box says so.
TEST_F(MicroScanFileTest, AScanWhoseCloseReportedAFaultNeverReplacesTheEarlierFile) {
    // The fault met by the maps' own write, or first by the close, which writes what was left
    // pending: either way the file lacks its last writes.
    for (const bool atTheClose : {false, true}) {
        SCOPED_TRACE(atTheClose ? "the close's writes refused" : "the maps' write refused");
        prompt.Clear();
        QFile::remove(Path("scan.map (kept 1).evq"));
        WriteEarlierFile();
        MicroScanFile f;
        WriteSmallScan(f, MicroScan::Kind::Tcspc);
        const QString temp = Path() + QStringLiteral(".data");
        std::optional<DiskFullFrom> full;
        full.emplace(QFileInfo(temp).size());
        ASSERT_TRUE(full->Set());
        if (atTheClose) {
            // A write outside a unit waits for the close.
            ASSERT_NO_THROW(f.stgMicroScanRoot->CreateStream(QStringLiteral("Pending"))->WriteData(QVariant(QString(20000, QLatin1Char('p')))));
        } else {
            bool saved = true;
            try {
                saved = f.MicroScan_SaveGlobalDataOnly(MicroScan::Maps::Dimensioned(8192), 3);
            } catch (const AppError&) {
                saved = false;
            }
            EXPECT_FALSE(saved);
            full.reset();
        }
        prompt.QueueMsgBox(Ui::OK);
        EXPECT_TRUE(f.MicroScan_CloseFile());
        full.reset();
        EXPECT_TRUE(f.LastCloseRefused());
        const QString kept = Path("scan.map (kept 1).evq");
        ASSERT_EQ(prompt.MsgBoxTexts().size(), 1);
        EXPECT_TRUE(prompt.MsgBoxTexts()[0].startsWith(QStringLiteral("The microscope scan could not be saved as ") + Path() +
                                                       QStringLiteral(": its last writes did not reach the disk (")))
            << prompt.MsgBoxTexts()[0].toStdString();
        EXPECT_TRUE(prompt.MsgBoxTexts()[0].endsWith(QStringLiteral("The file that was there stays as it was; the scan written is kept as ") +
                                                     kept + QStringLiteral(", where File > Open finds it.")));
        QFile old(Path());
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), QByteArray("an earlier scan"));
        EXPECT_FALSE(QFileInfo::exists(temp));
        // What it keeps is the scan as its last whole write left it: six points.
        MicroScanFile back;
        back.sMicroScanFilename = kept;
        ASSERT_TRUE(back.MicroScan_OpenFile(MicroScan::Kind::Tcspc));
        EXPECT_EQ(back.ReadBack(MicroScan::Kind::Tcspc).Points, 6);
        back.MicroScan_CloseFile();
    }
}

TEST_F(MicroScanFileTest, MapsTheFileCannotTakeAreNotCountedAsWritten) {
    EXPECT_EQ(TestMain::RunHelper(QStringLiteral("microscan_upkeep_until_full"), {Path()}), 0);
}
