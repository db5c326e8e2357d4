// The anisotropy data set (.evq): every stream of the layout, read back through our compound-file
// engine and listed by python3-olefile; the channel table from channel 0, the limits, the
// analysis values and the optics positions byte for byte; the summary; the temporary file.
#include "AnisotropyDataSet.h"
#include "DataSetDump.h"
#include "DocProperties.h"
#include "MStorage.h"
#include "Storage.h"
#include "TestHome.h"
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace DataSetDump;

namespace {

VbArray<float> AniCurve(std::vector<float> values, qint32 lower = 1) { return VbArray<float>::FromVector(std::move(values), lower); }

// Builds a named curve entry with RealTime fixed at 10. Only Data, RealTime and Name are filled
// in; every other field of the entry keeps its default.
AnisotropyDataSet::Entry AniTestEntry(const char* name, std::vector<float> data, qint32 lower = 1) {
    AnisotropyDataSet::Entry e;
    e.Data = AniCurve(std::move(data), lower);
    e.RealTime = 10.0f;
    e.Name = QString::fromLatin1(name);
    return e;
}

// This is the smallest description the tests write: the two polarised decays, TCal and three
// device positions. It has no prompt, no G-factors and no anisotropy, so those storages are
// expected to come out present but empty.
AnisotropyDataSet::Description AniDecaysOnly(const QString& path) {
    AnisotropyDataSet::Description d;
    d.Application = QStringLiteral("ACME EVQ6 Decay File for Windows");
    d.UserName = QStringLiteral("tester");
    d.FullPath = path;
    d.TCal = 0.25f;
    d.DecayVH = AniTestEntry("Decay VH", {1, 2, 4});
    d.DecayVV = AniTestEntry("Decay VV", {2, 4, 8});
    d.DevicePositions = {350, 355, 360};
    return d;
}

// Starts from the decays-only description and adds a prompt, both G-factor decays and an
// anisotropy curve with weights, limits and info. With all of these set, every storage of the
// layout gets an entry for the golden path list.
AnisotropyDataSet::Description AniWhole(const QString& path) {
    AnisotropyDataSet::Description d = AniDecaysOnly(path);
    d.Prompt = AniTestEntry("Prompt", {9, 3});
    d.GFactorHH = AniTestEntry("G-Factor HH", {3, 3, 3});
    d.GFactorHV = AniTestEntry("G-Factor HV", {2, 2, 2});
    AnisotropyDataSet::AnisotropyEntry a;
    a.Data = AniCurve({0, 0.25f, 0.5f});
    a.Weights = AniCurve({0, 1, 2});
    a.XMin = 11;
    a.XMax = 40;
    a.YMin = 0;
    a.YMax = 0.5f;
    // The five Info values are stored after the array bounds in this order (11, 40, 1, 40, 0.5),
    // as the hex line for Anisotropy/1/Info spells out.
    a.Info = {11, 40, 1, 40, 0.5f};
    a.Name = QStringLiteral("Anisotropy");
    d.Anisotropy = a;
    return d;
}

// Fixture that writes into a fresh per-test home directory. Every test works on the single file
// ani.evq there.
class AnisotropyDataSetFile : public ::testing::Test {
protected:
    QString Path() const { return home.Path() + QStringLiteral("/ani.evq"); }
    // Writes the description, dumps the file and returns only the stream paths, sorted. The
    // comparison then checks which streams exist, not the order in which they were written.
    QStringList Written(const AnisotropyDataSet::Description& d) {
        AnisotropyDataSet::WriteFile(Path(), d);
        QStringList paths = Paths(Dump(Path()));
        paths.sort();
        return paths;
    }
    TestHome home;
};

TEST_F(AnisotropyDataSetFile, EveryStreamOfTheWholeMeasurement) {
    const QStringList paths = Written(AniWhole(Path()));
    QStringList expected = Golden(R"(
        Information/
        Information/Name
        Information/Measurement
        Information/TCal
        Information/HubType
        Information/aiAniDevicePositions
        Prompts/
        Prompts/1/
        Prompts/1/IDM
        Prompts/1/RDM
        Prompts/1/Data
        Prompts/1/Name
        Prompts/1/Comment
        Decays/
        Decays/1/
        Decays/1/IDM
        Decays/1/RDM
        Decays/1/Data
        Decays/1/Weights
        Decays/1/Name
        Decays/1/Comment
        Decays/2/
        Decays/2/IDM
        Decays/2/RDM
        Decays/2/Data
        Decays/2/Weights
        Decays/2/Name
        Decays/2/Comment
        G-Factors/
        G-Factors/1/
        G-Factors/1/IDM
        G-Factors/1/RDM
        G-Factors/1/Data
        G-Factors/1/Name
        G-Factors/1/Comment
        G-Factors/2/
        G-Factors/2/IDM
        G-Factors/2/RDM
        G-Factors/2/Data
        G-Factors/2/Name
        G-Factors/2/Comment
        Anisotropy/
        Anisotropy/1/
        Anisotropy/1/Data
        Anisotropy/1/Weights
        Anisotropy/1/Limits
        Anisotropy/1/Info
        Anisotropy/1/Name
        Anisotropy/1/Comment
        Fits/
        Version
    )");
    // Sorted the same way as Written's result, so the two lists are compared as sets of paths.
    expected.sort();
    EXPECT_EQ(paths, expected);
    // A successful save leaves no ".data" temporary file beside the target.
    EXPECT_FALSE(QFileInfo::exists(Path() + QStringLiteral(".data")));
    // An independent reader lists the same streams with the same bytes.
    ExpectOlefileAgrees(Path());

    // Values: 11.0f 00003041, 40.0f 00002042, 0.5f 0000003f, 1.0f 0000803f; 350 355 360 as
    // Integers 5e01 6301 6801 after the bounds 1 and 3 as Longs.
    const QStringList dump = Dump(Path());
    // Makes sure all five checked streams are present before their bytes are looked up below.
    EXPECT_EQ(Select(dump, {QStringLiteral("Anisotropy/1/Limits"), QStringLiteral("Anisotropy/1/Info"),
                            QStringLiteral("Information/aiAniDevicePositions"), QStringLiteral("Information/Measurement"),
                            QStringLiteral("Decays/2/Name")}).size(),
              5);
    // Arrays are stored as a lower and an upper bound (two Longs) followed by the elements. For
    // example, Limits is bounds 1..4 followed by XMin 11, XMax 40, YMin 0 and YMax 0.5. Strings
    // are stored as a Long character count followed by UTF-16 units, so "Decay VV" starts with
    // 08000000.
    for (const char* line : {"Anisotropy/1/Limits 01000000040000000000304100002042000000000000003f",
                             "Anisotropy/1/Info 0100000005000000" "00003041" "00002042" "0000803f" "00002042" "0000003f",
                             "Information/aiAniDevicePositions 01000000030000005e0163016801",
                             "Information/Measurement 0a00000041006e00690073006f00740072006f0070007900",
                             "Decays/2/Name 0800000044006500630061007900200056005600"})
        EXPECT_TRUE(dump.contains(QString::fromLatin1(line))) << line;

    // The summary: application, author and last saved by; the revision is left alone.
    const auto stg = MStorage::OpenStorageFile(Path());
    // The summary is read back through a separate DocProperties bound to the reopened file, not
    // through the writer.
    DocProperties props;
    props.BindToStorage(stg);
    EXPECT_EQ(props.Application(), QStringLiteral("ACME EVQ6 Decay File for Windows"));
    EXPECT_EQ(props.Author(), QStringLiteral("tester"));
    EXPECT_TRUE(props.Revision().isEmpty());
}

TEST_F(AnisotropyDataSetFile, OnlyTheDecaysLeavesTheOtherStoragesEmpty) {
    const QStringList paths = Written(AniDecaysOnly(Path()));
    // Each optional storage must be listed with its trailing slash and must have no path below it.
    for (const char* s : {"Prompts/", "G-Factors/", "Anisotropy/", "Fits/"}) {
        EXPECT_TRUE(paths.contains(QString::fromLatin1(s))) << s;
        EXPECT_TRUE(paths.filter(QRegularExpression(QStringLiteral("^") + QString::fromLatin1(s) + QStringLiteral(".+"))).isEmpty())
            << s;
    }
    // Exactly five Information streams are written: Name, Measurement, TCal, HubType and
    // aiAniDevicePositions, as in the whole-measurement golden.
    EXPECT_EQ(paths.filter(QRegularExpression(QStringLiteral("^Information/.+"))).size(), 5);
    // One G-factor decay alone is not written.
    AnisotropyDataSet::Description d = AniDecaysOnly(Path());
    // Only the HH curve is set, with a single channel, and HV keeps its default. The G-Factors
    // storage must still exist, but with nothing under it.
    d.GFactorHH = AniTestEntry("G-Factor HH", {1});
    EXPECT_TRUE(Written(d).filter(QRegularExpression(QStringLiteral("^G-Factors/.+"))).isEmpty());
    ExpectOlefileAgrees(Path());
}

TEST_F(AnisotropyDataSetFile, DataFromChannelZeroKeepsItsBoundsInTheTableAndWeights) {
    AnisotropyDataSet::Description d = AniDecaysOnly(Path());
    // Lower bound 0 makes the decay span channels 0..2, with channel 0 holding the value 5.
    d.DecayVH.Data = AniCurve({5, 1, 2}, 0);
    Written(d);
    // IDM(7) 0, IDM(8) 2; weights 1/5, 1, 1/2 over channels 0..2.
    const QStringList dump = Dump(Path());
    EXPECT_TRUE(dump.contains(QStringLiteral("Decays/1/IDM 010000000800000000000000000000000000000000000200")));
    // The weights keep the data's bounds 0..2, stored as 00000000 then 02000000, before the three
    // Singles.
    EXPECT_TRUE(dump.contains(QStringLiteral("Decays/1/Weights 0000000002000000cdcc4c3e0000803f0000003f")));
}

TEST_F(AnisotropyDataSetFile, AFailedSaveLeavesTheTargetAndNoTemporaryFile) {
    QFile old(Path());
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    // A leftover temporary file of an earlier failed save is not extended.
    QFile leftover(Path() + QStringLiteral(".data"));
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.write("garbage");
    leftover.close();
    AnisotropyDataSet::Description d = AniDecaysOnly(Path());
    // 40000 channels is more than the 16-bit channel table can take (32767 is the largest bound
    // accepted), so the write must throw.
    d.DecayVV.Data = VbArray<float>(1, 40000);
    EXPECT_THROW(AnisotropyDataSet::WriteFile(Path(), d), AppError);
    QFile check(Path());
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    // The earlier target must come through the failed save byte for byte.
    EXPECT_EQ(check.readAll(), QByteArray("old"));
    check.close();
    // A complete save replaces it, and the leftover is gone.
    Written(AniWhole(Path()));
    // The full save must succeed despite the garbage file at the temporary name, and must remove
    // that file afterwards.
    EXPECT_FALSE(QFileInfo::exists(Path() + QStringLiteral(".data")));
    ExpectOlefileAgrees(Path());
}

} // namespace
