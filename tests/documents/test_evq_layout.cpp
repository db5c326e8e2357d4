// The TCSPC data set (.evq): its layout as a canonical dump against golden texts, the channel
// table, the weights rule, the mode storages and pictures, and the summary properties. Every
// written file is also read by python3-olefile and must give the same dump.
#include "DataSetDump.h"
#include "DocProperties.h"
#include "MStorage.h"
#include "Storage.h"
#include "TcspcDataSet.h"
#include "TestHome.h"
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <cmath>

using namespace DataSetDump;

namespace {

// Strings, Singles and arrays in the stored form (worked out by hand for the goldens):
//   "version 1.0"   0b000000 760065007200730069006f006e00200031002e003000
//   "run.evq"       07000000 720075006e002e00650076007100
//   10.0f 00002041, 0.25f 0000803e, 0.5f 0000003f, 2.0f 00000040, 4.0f 00008040, 45.0f 00003442
const char* kDecayOnly = R"(
    Fits/
    Decays/
    Decays/1/
    Decays/1/IDM 010000000800000000000000000000000000000001000300
    Decays/1/RDM 0100000008000000000020410000803e000000000000000000000000000000000000000000000000
    Decays/1/Data 01000000030000000000003f0000004000008040
    Decays/1/Name 010000004400
    Decays/1/Comment 00000000
    Decays/1/Weights 01000000030000000000803f0000003f0000803e
    Decays/1/MonoPos1 0100
    Decays/1/MonoPos2 0200
    Decays/1/MonoPos3 0300
    Decays/1/MopolPos1 00003442
    Decays/1/MopolPos2 00000000
    Decays/1/MopolPos3 00000000
    Prompts/
    Version 0b000000760065007200730069006f006e00200031002e003000
    Information/
    Information/Name 07000000720075006e002e00650076007100
    Information/TCal 0000803e
    Information/HubType 03000000540041004300
    Information/Measurement 0d000000470065006e006500720061006c00200054004300530050004300
)";

// Wraps the values as a curve whose first channel is lower; with the default 1, three values span
// channels 1..3.
VbArray<float> CurveOf(std::initializer_list<float> values, qint32 lower = 1) {
    return VbArray<float>::FromVector(std::vector<float>(values), lower);
}

// A three-channel decay with fixed RealTime, name and mono and mopol positions. Each of these
// appears byte for byte in the kDecayOnly golden.
TcspcDataSet::Entry DecayEntry() {
    TcspcDataSet::Entry e;
    e.Data = CurveOf({0.5f, 2.0f, 4.0f});
    e.RealTime = 10.0f;
    e.Name = QStringLiteral("D");
    e.MonoPos = {1, 2, 3};
    e.MopolPos = {45.0f, 0.0f, 0.0f};
    return e;
}

// The minimal description: only the decay, so Prompts and Fits are written as empty storages.
TcspcDataSet::Description DecayOnly() {
    TcspcDataSet::Description d;
    d.Application = QStringLiteral("ACME EVQ Data Set");
    d.UserName = QStringLiteral("tester");
    d.FileTitle = QStringLiteral("run.evq");
    d.TCal = 0.25f;
    d.Decay = DecayEntry();
    return d;
}

class EvqLayout : public ::testing::Test {
protected:
    QString Path(const char* name = "run.evq") const { return home.Path() + QLatin1Char('/') + QLatin1String(name); }
    // Returns the canonical dump of the written file, one "path hex" line per stream.
    QStringList Write(const TcspcDataSet::Description& d) {
        TcspcDataSet::WriteFile(Path(), d);
        return Dump(Path());
    }
    TestHome home;
};

TEST_F(EvqLayout, DecayOnlyMatchesTheGoldenLayout) {
    // The whole dump must equal the golden, with no ".data" file left and olefile giving the same
    // dump.
    const QStringList dump = Write(DecayOnly());
    EXPECT_EQ(dump, Golden(kDecayOnly));
    EXPECT_FALSE(QFileInfo::exists(Path() + QStringLiteral(".data")));
    ExpectOlefileAgrees(Path());
}

TEST_F(EvqLayout, PairAddsThePromptEntryWithoutWeights) {
    TcspcDataSet::Description d = DecayOnly();
    TcspcDataSet::Entry p;
    p.Data = CurveOf({7.0f, 9.0f});
    p.RealTime = 2.0f;
    p.Name = QStringLiteral("P");
    p.Comment = QStringLiteral("c");
    // With a prompt set, Prompts/1 gets the same streams as a decay entry except Weights.
    d.Prompt = p;
    const QStringList dump = Write(d);
    EXPECT_EQ(Paths(Select(dump, {QStringLiteral("Prompts/")})), Golden(R"(
        Prompts/
        Prompts/1/
        Prompts/1/IDM
        Prompts/1/RDM
        Prompts/1/Data
        Prompts/1/Name
        Prompts/1/Comment
        Prompts/1/MonoPos1
        Prompts/1/MonoPos2
        Prompts/1/MonoPos3
        Prompts/1/MopolPos1
        Prompts/1/MopolPos2
        Prompts/1/MopolPos3
    )"));
    // Every value of the prompt entry is the prompt's; its RDM(2) is the data set's TCal.
    EXPECT_EQ(Select(dump, {QStringLiteral("Prompts/1/IDM"), QStringLiteral("Prompts/1/RDM"), QStringLiteral("Prompts/1/Data"),
                            QStringLiteral("Prompts/1/Name"), QStringLiteral("Prompts/1/Comment")}),
              Golden(R"(
        Prompts/1/IDM 010000000800000000000000000000000000000001000200
        Prompts/1/RDM 0100000008000000000000400000803e000000000000000000000000000000000000000000000000
        Prompts/1/Data 01000000020000000000e04000001041
        Prompts/1/Name 010000005000
        Prompts/1/Comment 010000006300
    )"));
    // The decay entry is the same as without the prompt.
    EXPECT_EQ(Select(dump, {QStringLiteral("Decays/")}), Select(Golden(kDecayOnly), {QStringLiteral("Decays/")}));
    // RDM(1) holds the prompt's RealTime 2.0 (00000040), while IDM ends with 1 and 2 for its two
    // channels.
    ExpectOlefileAgrees(Path());
}

TEST_F(EvqLayout, DataFromChannelZeroStartsTheTableAndWeightsAtOne) {
    TcspcDataSet::Description d = DecayOnly();
    // Four values starting at channel 0. Data keeps bounds 0..3 in its stream, but the table and
    // the weights cover only channels 1..3, so they match the decay-only golden exactly.
    d.Decay.Data = CurveOf({5.0f, 0.5f, 2.0f, 4.0f}, 0);
    const QStringList dump = Write(d);
    EXPECT_EQ(Select(dump, {QStringLiteral("Decays/1/IDM"), QStringLiteral("Decays/1/Data"), QStringLiteral("Decays/1/Weights")}),
              Golden(R"(
        Decays/1/IDM 010000000800000000000000000000000000000001000300
        Decays/1/Data 00000000030000000000a0400000003f0000004000008040
        Decays/1/Weights 01000000030000000000803f0000003f0000803e
    )"));
}

TEST_F(EvqLayout, ChannelTableBounds) {
    struct Case { qint32 lower, upper; qint16 first, last; };
    // IDM always has bounds 1..8 with six leading zeros. Entries 7 and 8 hold the first and last
    // channel, and a lower bound of 0 becomes 1 (0..10 gives 1 and 10).
    for (const Case& c : {Case{1, 4096, 1, 4096}, Case{0, 10, 1, 10}, Case{5, 9, 5, 9}, Case{1, 32767, 1, 32767}}) {
        const VbArray<qint16> idm = TcspcDataSet::BuildIDM(VbArray<float>(c.lower, c.upper));
        EXPECT_EQ(idm.LBound(), 1);
        EXPECT_EQ(idm.UBound(), 8);
        EXPECT_EQ(idm(7), c.first) << c.lower << ".." << c.upper;
        EXPECT_EQ(idm(8), c.last) << c.lower << ".." << c.upper;
        for (qint32 i = 1; i <= 6; ++i) EXPECT_EQ(idm(i), 0);
    }
    try {
        // 32768 channels no longer fits the 16-bit table and raises Overflow.
        TcspcDataSet::BuildIDM(VbArray<float>(1, 32768));
        FAIL() << "no overflow";
    } catch (const AppError& e) {
        EXPECT_EQ(e.Number, VbErr::Overflow);
    }
}

TEST_F(EvqLayout, MoreThan32767ChannelsWritesNothing) {
    TcspcDataSet::Description d = DecayOnly();
    d.Decay.Data = VbArray<float>(1, 40000);
    QFile old(Path());
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    // The overflow is raised before anything is written: no temporary file is left and the old
    // target keeps its bytes.
    EXPECT_THROW(TcspcDataSet::WriteFile(Path(), d), AppError);
    EXPECT_FALSE(QFileInfo::exists(Path() + QStringLiteral(".data")));
    QFile check(Path());
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), QByteArray("old"));
}

TEST_F(EvqLayout, WeightsRule) {
    // The hub weighting applies only to the hub's TDC card below 0.13 ns per channel with the
    // setting on.
    struct Case { qint32 card; float tcal; bool setting; bool expected; };
    // 0.13 itself is not below the limit, while 0.1299 is. Among the cards tried, only card 4
    // enables the hub weighting.
    for (const Case& c : {Case{4, 0.12f, true, true}, Case{4, 0.13f, true, false}, Case{4, 0.12f, false, false},
                          Case{0, 0.01f, true, false}, Case{99, 0.01f, true, false}, Case{4, 0.1299f, true, true}}) {
        EXPECT_EQ(TcspcDataSet::UsesHubWeighting(c.card, c.tcal, c.setting), c.expected)
            << c.card << " " << c.tcal << " " << c.setting;
    }
    // Plain weights are 1 for counts up to 1, and the reciprocal above that: 4 gives 0.25 and 600
    // gives 1/600. The hub column lists the values that the other rule must produce for the same
    // counts.
    const VbArray<float> data = CurveOf({0.0f, 0.5f, 1.0f, 4.0f, 600.0f});
    const VbArray<qint16> idm = TcspcDataSet::BuildIDM(data);
    struct Weight { qint32 channel; float plain, hub; };
    const VbArray<float> plain = TcspcDataSet::BuildWeights(data, idm, false);
    const VbArray<float> hub = TcspcDataSet::BuildWeights(data, idm, true);
    for (const Weight& w : {Weight{1, 1.0f, 1.0f}, Weight{2, 1.0f, 1.0f}, Weight{3, 1.0f, 1.0f / 90000.0f},
                            Weight{4, 0.25f, 16.0f / 90000.0f}, Weight{5, 1.0f / 600.0f, 4.0f}}) {
        EXPECT_FLOAT_EQ(plain(w.channel), w.plain) << w.channel;
        EXPECT_FLOAT_EQ(hub(w.channel), w.hub) << w.channel;
    }
}

TEST_F(EvqLayout, McsDwellUnits) {
    struct Case { qint16 dwell; const char* units; double ns; };
    // Units are matched exactly and case-sensitively. "NS" and an unknown "min" both give 0
    // instead of an error.
    for (const Case& c : {Case{2, "s", 2e9}, Case{3, "ms", 3e6}, Case{4, "us", 4e3}, Case{500, "ns", 500}, Case{5, "min", 0},
                          Case{5, "NS", 0}}) {
        EXPECT_DOUBLE_EQ(TcspcDataSet::McsDwellNs(c.dwell, QString::fromLatin1(c.units)), c.ns) << c.units;
    }
}

// Fixed values so each parameter stream's bytes can be checked in the golden; callers vary only
// DwellNs and, later, Range.
TcspcDataSet::McsParams Params(double dwellNs) {
    TcspcDataSet::McsParams p;
    p.DwellTime = 2;
    p.DwellUnits = QStringLiteral("s");
    p.Channels = 1024;
    p.DwellNs = dwellNs;
    p.Range = 1024;
    p.SweepsRemaining = 3;
    p.Sweeps = 5;
    p.PeakPreset = 7;
    p.SweepsComplete = 2;
    return p;
}

TEST_F(EvqLayout, McsParameterStorages) {
    TcspcDataSet::Description d = DecayOnly();
    d.Params = TcspcDataSet::ParamsKind::Mcs;
    d.DecayParams = Params(0);
    // TCal is 2e9, equal to McsDwellNs(2, "s") for the dwell time used here.
    d.TCal = 2e9f;
    const QStringList dump = Write(d);
    // 2e9 as a Single: 286bee4e.
    EXPECT_EQ(Select(dump, {QStringLiteral("Information/TCal"), QStringLiteral("Decay"), QStringLiteral("Prompt")}).filter(
                  QRegularExpression(QStringLiteral("^(Information|DecayMCS|PromptMCS)"))),
              Golden(R"(
        Information/TCal 286bee4e
        DecayMCSParams/
        DecayMCSParams/Sweeps 05000000
        DecayMCSParams/Channels 00040000
        DecayMCSParams/DwellTime 0200
        DecayMCSParams/DwellUnits 010000007300
        DecayMCSParams/PeakPreset 07000000
        DecayMCSParams/SweepsComplete 02000000
        DecayMCSParams/SweepsRemaining 03000000
    )"));
    // Without a prompt there is no prompt storage.
    EXPECT_TRUE(dump.filter(QStringLiteral("PromptMCSParams")).isEmpty());
}

TEST_F(EvqLayout, FastMcsStoragesKeepTheirNamesAndDwellTypes) {
    // 12.5 ns as a Single: 00004841; 100 ns as a Double: 0000000000005940.
    struct Case { TcspcDataSet::ParamsKind kind; double dwell; const char* hex; };
    // Both fast kinds use the storage names DeacyFastMCSParams and PromptFastMCSParams as spelled.
    // Range is written as a 16-bit value (1024 as 0004, 512 as 0002), and DwellTime as a Single
    // for FastMcs or a Double for FastMcsMca3.
    for (const Case& c : {Case{TcspcDataSet::ParamsKind::FastMcs, 12.5, "00004841"},
                          Case{TcspcDataSet::ParamsKind::FastMcsMca3, 100.0, "0000000000005940"}}) {
        TcspcDataSet::Description d = DecayOnly();
        d.Prompt = DecayEntry();
        d.Params = c.kind;
        d.DecayParams = Params(c.dwell);
        d.PromptParams = Params(c.dwell);
        d.PromptParams.Range = 512;
        const QStringList dump = Write(d);
        const QStringList params = dump.filter(QRegularExpression(QStringLiteral("^(PromptFastMCSParams|DeacyFastMCSParams)")));
        EXPECT_EQ(params, Golden((QStringLiteral(R"(
            DeacyFastMCSParams/
            DeacyFastMCSParams/Range 0004
            DeacyFastMCSParams/Sweeps 05000000
            DeacyFastMCSParams/DwellTime %1
            DeacyFastMCSParams/PeakPreset 07000000
            DeacyFastMCSParams/SweepsComplete 02000000
            DeacyFastMCSParams/SweepsRemaining 03000000
            PromptFastMCSParams/
            PromptFastMCSParams/Range 0002
            PromptFastMCSParams/Sweeps 05000000
            PromptFastMCSParams/DwellTime %1
            PromptFastMCSParams/PeakPreset 07000000
            PromptFastMCSParams/SweepsComplete 02000000
            PromptFastMCSParams/SweepsRemaining 03000000
        )").arg(QLatin1String(c.hex))).toUtf8().constData()));
        // The decay's (shorter) name is listed first; each is there once.
        EXPECT_EQ(Paths(dump).filter(QRegularExpression(QStringLiteral("FastMCSParams/$"))),
                  QStringList({QStringLiteral("DeacyFastMCSParams/"), QStringLiteral("PromptFastMCSParams/")}));
        // Removes the file between cases, so the second kind is written to a new file and not
        // checked against leftovers of the first.
        QFile::remove(Path());
    }
}

TEST_F(EvqLayout, PicturesAndMicroscopeStreams) {
    TcspcDataSet::Description d = DecayOnly();
    // X, Y and Z are stored as 16-bit integers (10 as 0a00, -2 as feff, 300 as 2c01) and the
    // pinhole as a Double.
    d.Decay.WithMicroscope = true;
    d.Decay.MicroscopeX = 10;
    d.Decay.MicroscopeY = -2;
    d.Decay.MicroscopeZ = 300;
    d.Decay.MicroscopePinhole = 50;
    d.WithPictures = true;
    TcspcDataSet::Picture a;
    // A zero-based array, so BitmapBytes is stored with bounds 0..2 ahead of its three bytes.
    a.BitmapBytes = VbArray<quint8>::FromVector({0x42, 0x4d, 0x01}, 0);
    a.Name = QStringLiteral("P");
    TcspcDataSet::Picture b;
    b.Comment = QStringLiteral("c");
    d.Pictures = {a, b};
    const QStringList dump = Write(d);
    EXPECT_EQ(Select(dump, {QStringLiteral("Decays/1/Microscope")}), Golden(R"(
        Decays/1/MicroscopeX 0a00
        Decays/1/MicroscopeY feff
        Decays/1/MicroscopeZ 2c01
        Decays/1/MicroscopePinhole 0000000000004940
    )"));
    // Picture storages are named with a leading space before the number. Fields the Picture does
    // not set are still written, with fixed values.
    EXPECT_EQ(Select(dump, {QStringLiteral("Pictures/ 1/")}), Golden(R"(
        Pictures/ 1/
        Pictures/ 1/Name 010000005000
        Pictures/ 1/Comment 00000000
        Pictures/ 1/Objective 00000000
        Pictures/ 1/BitmapBytes 0000000002000000424d01
        Pictures/ 1/CameraScale 00000000
        Pictures/ 1/CameraWidth 0000c844
        Pictures/ 1/CameraHeight 00009644
        Pictures/ 1/ScalingFactor 0ad7233c
        Pictures/ 1/CalibObjective 00002041
        Pictures/ 1/ResolutionFactor 0000803f
        Pictures/ 1/PinholeCalibration 0ad7233c
    )"));
    // The second picture sets only its Comment, which must land in storage " 2".
    EXPECT_EQ(Select(dump, {QStringLiteral("Pictures/ 2/Comment")}), Golden("Pictures/ 2/Comment 010000006300"));
    ExpectOlefileAgrees(Path());
}

TEST_F(EvqLayout, NoPhotosLeavesPicturesEmpty) {
    TcspcDataSet::Description d = DecayOnly();
    // Pictures turned on but none given: an empty Pictures storage with no entries.
    d.WithPictures = true;
    const QStringList dump = Write(d);
    EXPECT_EQ(Select(dump, {QStringLiteral("Pictures")}), Golden("Pictures/"));
}

TEST_F(EvqLayout, SummaryPropertiesOfANewFile) {
    Write(DecayOnly());
    const auto stg = MStorage::OpenStorageFile(Path());
    ASSERT_TRUE(stg);
    DocProperties props;
    props.BindToStorage(stg);
    EXPECT_EQ(props.Application(), QStringLiteral("ACME EVQ Data Set"));
    EXPECT_EQ(props.Author(), QStringLiteral("tester"));
    EXPECT_EQ(props.LastSavedBy(), QStringLiteral("tester"));
    // A new .evq file gets revision "1" and the user name as LastSavedBy, whereas the anisotropy
    // writer leaves the revision empty.
    EXPECT_EQ(props.Revision(), QStringLiteral("1"));
}

}
