// The full measurement file (.kvm): its layout against a golden dump, the round trip through
// the reader, and the reader's refusal of damaged files (a table of one fault each, made by
// patching a good file with the engine). The written file is also read by python3-olefile.
#include "DataSetDump.h"
#include "DocProperties.h"
#include "FileRefusal.h"
#include "FullMeasurementFile.h"
#include "MStorage.h"
#include "ScriptedPrompt.h"
#include "Storage.h"
#include "TcspcDataSetFile.h"
#include "TestHome.h"
#include "TestMain.h"
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace DataSetDump;
using FullMeasurementFile::Curve;
using FullMeasurementFile::Model;

namespace {

// "TCSPC" 05000000 5400430053005000 4300; 50 ns as a Currency (500000) 20a1070000000000;
// 10.0f 00002041; 0.25f 0000803e; True ffff.
const char* kGolden = R"(
    Decays/
    Decays/1/
    Decays/1/Data 01000000030000000000003f0000004000008040
    Decays/1/Name 010000005000
    Decays/1/TCal 0000803e
    Decays/1/Type 02000000
    Decays/1/Comment 00000000
    Decays/1/Runtime 00002041
    Decays/1/BiasedAmp ffff
    Decays/2/
    Decays/2/Data 00000000010000000000e04000001041
    Decays/2/Name 010000004400
    Decays/2/TCal 0000803e
    Decays/2/Type 01000000
    Decays/2/Comment 010000006300
    Decays/2/Runtime 00000000
    Decays/2/BiasedAmp 0000
    Version 0b000000760065007200730069006f006e00200031002e003000
    Information/
    Measurement/
    Measurement/ADC 0010
    Measurement/Type 0500000054004300530050004300
    Measurement/TACmul 0300
    Measurement/DAQcard 04000000
    Measurement/Timerange 20a1070000000000
)";

// The prompt's curve uses 1 as FromVector's second argument and the decay's uses 0. RoundTrip
// compares LBound as well as Values, so both must come back unchanged.
VbArray<float> Curve3() { return VbArray<float>::FromVector({0.5f, 2.0f, 4.0f}, 1); }

// Save order gives the prompt entry 1 and the decay entry 2 in Decays. The decay's Runtime and
// BiasedAmp are left at their defaults, which the golden's second entry holds.
Model Sample() {
    Model m;
    m.ADC = 4096;
    m.TimerangeScaled = 500000;
    m.TACmul = 3;
    m.DAQcard = 4;
    Curve p;
    p.Type = FullMeasurementFile::KindPrompt;
    p.Name = QStringLiteral("P");
    p.Runtime = 10.0f;
    p.TCal = 0.25f;
    p.BiasedAmp = true;
    p.HasData = true;
    p.Data = Curve3();
    Curve d;
    d.Type = FullMeasurementFile::KindDecay;
    d.Name = QStringLiteral("D");
    d.Comment = QStringLiteral("c");
    d.TCal = 0.25f;
    d.HasData = true;
    d.Data = VbArray<float>::FromVector({7.0f, 9.0f}, 0);
    m.Curves = {p, d};
    return m;
}

// QString's UTF-16 code units are taken as char16_t, with size() counting code units, for the
// engine's element names.
std::u16string U16(const QString& s) { return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), s.size()); }

// Opens the storage at a path of names ("Decays/1") in an open file.
bool Walk(Cfb::File& f, const QStringList& parts, Cfb::Storage& out) {
    // Starts at the root and opens each name beneath the one before. On the first failed
    // OpenStorage it returns false, and out still holds the last storage that did open.
    out = f.Root();
    for (const QString& p : parts) {
        Cfb::Storage next;
        if (!out.OpenStorage(U16(p), next)) return false;
        out = std::move(next);
    }
    return true;
}

// Replaces (or with an empty optional removes) the element at path in the file.
void Patch(const QString& file, const QString& path, const std::optional<QByteArray>& bytes, bool asStorage = false) {
    // ASSERT inside this void helper returns only from Patch, so a failed step leaves the file
    // unpatched and the calling test goes on.
    Cfb::File f;
    ASSERT_TRUE(Cfb::File::Open(QFile::encodeName(file).toStdString(), false, f));
    QStringList parts = path.split(QLatin1Char('/'));
    const QString leaf = parts.takeLast();
    Cfb::Storage parent;
    ASSERT_TRUE(Walk(f, parts, parent)) << path.toStdString();
    // The leaf is destroyed first whatever follows, and the result is not checked. So a name not
    // present, such as "Decays/3", is simply created, and nullopt with asStorage false only
    // removes it.
    parent.DestroyElement(U16(leaf));
    // asStorage wins over bytes: the leaf comes back as an empty storage.
    if (asStorage) {
        Cfb::Storage s;
        ASSERT_TRUE(parent.CreateStorage(U16(leaf), s));
    } else if (bytes) {
        Cfb::Stream s;
        ASSERT_TRUE(parent.CreateStream(U16(leaf), s));
        ASSERT_TRUE(s.Write(0, bytes->constData(), static_cast<size_t>(bytes->size())));
    }
    // Closing the file is what the assertion checks after the rewrite, before the reader opens it.
    ASSERT_TRUE(f.Close());
}

// Each qint32 is appended as its four bytes in host order. The damage cases build length prefixes
// and array bounds from these bytes.
QByteArray LongBytes(std::initializer_list<qint32> longs) {
    QByteArray b;
    for (qint32 v : longs) b.append(reinterpret_cast<const char*>(&v), 4);
    return b;
}
// The same for one 16-bit value, such as a two-byte Type or ADC.
QByteArray Int16(qint16 v) { return QByteArray(reinterpret_cast<const char*>(&v), 2); }

// Every test works on m.kvm in the TestHome folder. Read uses the standard ADC sizes unless a case
// passes a narrower list.
class KvmFile : public ::testing::Test {
protected:
    QString Path() const { return home.Path() + QStringLiteral("/m.kvm"); }
    void WriteSample() { FullMeasurementFile::WriteFile(Path(), Sample(), QStringLiteral("ACME Kestrova Measurement"), QStringLiteral("tester")); }
    Model Read(const std::vector<qint16>& adc = FullMeasurementFile::StandardADCSizes()) {
        return FullMeasurementFile::ReadFile(Path(), adc);
    }
    TestHome home;
};

TEST_F(KvmFile, LayoutMatchesTheGolden) {
    WriteSample();
    // The whole tree of storages and streams must match kGolden. A clean save leaves no ".data"
    // file beside the measurement.
    EXPECT_EQ(Dump(Path()), Golden(kGolden));
    EXPECT_FALSE(QFileInfo::exists(Path() + QStringLiteral(".data")));
    ExpectOlefileAgrees(Path());

    // The property sets are read back from the saved file: the application and user passed to
    // WriteFile, and revision "1" for a file written once.
    const auto stg = MStorage::OpenStorageFile(Path());
    ASSERT_TRUE(stg);
    DocProperties props;
    props.BindToStorage(stg);
    EXPECT_EQ(props.Application(), QStringLiteral("ACME Kestrova Measurement"));
    EXPECT_EQ(props.LastSavedBy(), QStringLiteral("tester"));
    EXPECT_EQ(props.Revision(), QStringLiteral("1"));
}

TEST_F(KvmFile, RoundTrip) {
    WriteSample();
    const Model m = Read();
    const Model s = Sample();
    // Type is not set in Sample yet reads "TCSPC", which comes from the Measurement/Type stream
    // the writer puts there.
    EXPECT_EQ(m.Type, QStringLiteral("TCSPC"));
    EXPECT_EQ(m.ADC, 4096);
    EXPECT_EQ(m.DAQcard, 4);
    ASSERT_EQ(m.Curves.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const Curve& a = m.Curves[i];
        const Curve& b = s.Curves[i];
        EXPECT_EQ(a.Type, b.Type);
        EXPECT_EQ(a.Name, b.Name);
        EXPECT_EQ(a.Comment, b.Comment);
        EXPECT_EQ(a.Runtime, b.Runtime);
        EXPECT_EQ(a.TCal, b.TCal);
        EXPECT_EQ(a.BiasedAmp, b.BiasedAmp);
        EXPECT_TRUE(a.HasData);
        EXPECT_EQ(a.Data.LBound(), b.Data.LBound());
        EXPECT_EQ(a.Data.Values(), b.Data.Values());
    }
}

// A measurement of many curves: entries numbered 1 to n in save order, read back in that order,
// with the Decays storage listed once for the whole save rather than once per curve.
TEST_F(KvmFile, ManyCurvesAreNumberedInOrderWithoutListingPerCurve) {
    // Three hundred copies of the decay are named C1 to C300.
    Model m = Sample();
    const Curve decay = m.Curves[1];
    m.Curves.clear();
    constexpr int kCurves = 300;
    for (int i = 1; i <= kCurves; ++i) {
        Curve c = decay;
        c.Name = QStringLiteral("C%1").arg(i);
        m.Curves.push_back(c);
    }
    // ListingsMade counts storage listings. Fewer than 10 across 300 curves shows the count is not
    // redone for each curve.
    const quint64 before = Storage::ListingsMade();
    FullMeasurementFile::WriteFile(Path(), m, QStringLiteral("ACME Kestrova Measurement"), QStringLiteral("tester"));
    EXPECT_LT(Storage::ListingsMade() - before, 10u);
    const Model back = Read();
    ASSERT_EQ(back.Curves.size(), size_t(kCurves));
    for (int i = 1; i <= kCurves; ++i) EXPECT_EQ(back.Curves[size_t(i - 1)].Name, QStringLiteral("C%1").arg(i));
}

// The numbering goes on from the entries a storage holds: the first name is their count plus
// one, and a name already there is opened again without counting, as a count before each entry
// would have it.
TEST_F(KvmFile, EntryNumberingGoesOnFromTheEntriesThere) {
    // With "1" and "3" present the count is 2, so the first name is "3". That name already exists
    // and is reopened without counting, so the count stays 2 and every call gives "3" again.
    struct Case {
        QStringList present;
        QStringList made;   // the names three entries take
    };
    const Case cases[] = {
        {{}, {"1", "2", "3"}},
        {{"1", "2"}, {"3", "4", "5"}},
        {{"1", "3"}, {"3", "3", "3"}},
    };
    for (const Case& c : cases) {
        // Each case starts from a new file, so names left by the case before cannot change the
        // count.
        QFile::remove(Path());
        bool created = true;
        const auto root = MStorage::CreateStorageFile(Path(), created, true);
        ASSERT_TRUE(root && root->IsBound());
        const auto stg = root->CreateStorage(QStringLiteral("Decays"));
        for (const QString& n : c.present) stg->CreateStorage(n);
        TcspcDataSetFile::EntryNumbering numbering(*stg);
        QStringList made;
        for (int i = 0; i < 3; ++i) made << numbering.CreateNext()->Stat().Name();
        EXPECT_EQ(made, c.made) << c.present.join(QLatin1Char(',')).toStdString();
    }
}

// Removing entry 1's Data gives HasData false while its name is still read. A two-byte Type of 1,
// where the writer puts four bytes, is still read as a decay.
TEST_F(KvmFile, EntryWithoutDataAndTypeAsInteger) {
    WriteSample();
    Patch(Path(), QStringLiteral("Decays/1/Data"), std::nullopt);
    Patch(Path(), QStringLiteral("Decays/2/Type"), Int16(1));
    const Model m = Read();
    ASSERT_EQ(m.Curves.size(), 2u);
    EXPECT_FALSE(m.Curves[0].HasData);
    EXPECT_EQ(m.Curves[0].Name, QStringLiteral("P"));
    EXPECT_EQ(m.Curves[1].Type, FullMeasurementFile::KindDecay);
}

TEST_F(KvmFile, OtherMeasurementTypeIsReportedNotRead) {
    WriteSample();
    const QString tres = QStringLiteral("TRES");
    // A length-prefixed text: the count 4 as a long, then the four UTF-16 units of "TRES".
    QByteArray b = LongBytes({4});
    b.append(reinterpret_cast<const char*>(tres.utf16()), 8);
    Patch(Path(), QStringLiteral("Measurement/Type"), b);
    Patch(Path(), QStringLiteral("Measurement/ADC"), Int16(3));   // not looked at for other types
    // For a type other than TCSPC the reader reports the type and returns no curves. The ADC of 3
    // is not checked, so it raises nothing.
    const Model m = Read();
    EXPECT_EQ(m.Type, tres);
    EXPECT_TRUE(m.Curves.empty());
}

// Each case rewrites a fresh sample and applies one fault. The read must raise AppError with the
// case's number and a description starting "Invalid file format: ".
TEST_F(KvmFile, DamagedFilesAreRefusedWithTheirFault) {
    struct Case {
        const char* what;
        std::function<void(const QString&)> damage;
        // Cases that give only what and damage take these defaults through the member
        // initialisers.
        std::vector<qint16> adc = FullMeasurementFile::StandardADCSizes();
        // A sound file of another kind or instrument is told from a damaged one.
        qint32 number = FullMeasurementFile::ErrInvalidFileFormat;
    };
    const std::vector<Case> cases = {
        {"ADC size no card takes", [](const QString& p) { Patch(p, QStringLiteral("Measurement/ADC"), Int16(300)); }},
        {"ADC size the card does not take", [](const QString&) {}, {256, 512, 1024, 2048}, FileRefusal::ErrMoreChannelsThanTheCard},
        {"entry kind 7", [](const QString& p) { Patch(p, QStringLiteral("Decays/2/Type"), LongBytes({7})); }},
        {"entry kind 0", [](const QString& p) { Patch(p, QStringLiteral("Decays/1/Type"), LongBytes({0})); }},
        {"text longer than its stream", [](const QString& p) { Patch(p, QStringLiteral("Decays/1/Name"), LongBytes({1000, 0x50})); }},
        {"negative text length", [](const QString& p) { Patch(p, QStringLiteral("Decays/1/Comment"), LongBytes({-1})); }},
        {"array longer than its stream", [](const QString& p) { Patch(p, QStringLiteral("Decays/1/Data"), LongBytes({1, 100, 0, 0, 0})); }},
        {"array bounds reversed", [](const QString& p) { Patch(p, QStringLiteral("Decays/1/Data"), LongBytes({5, 3})); }},
        {"array below channel 0", [](const QString& p) { Patch(p, QStringLiteral("Decays/1/Data"), LongBytes({-1, 0, 0, 0})); }},
        {"array beyond 32767 channels",
         [](const QString& p) {
             // All 40000 floats follow the bounds, so the stream is long enough and only the
             // 32767-channel limit is left to refuse it.
             QByteArray b = LongBytes({1, 40000});
             b.append(QByteArray(40000 * 4, '\0'));
             Patch(p, QStringLiteral("Decays/1/Data"), b);
         }},
        {"array header cut short", [](const QString& p) { Patch(p, QStringLiteral("Decays/2/Data"), LongBytes({0})); }},
        {"single cut short", [](const QString& p) { Patch(p, QStringLiteral("Decays/1/TCal"), Int16(1)); }},
        {"missing time", [](const QString& p) { Patch(p, QStringLiteral("Decays/2/Runtime"), std::nullopt); }},
        {"missing kind", [](const QString& p) { Patch(p, QStringLiteral("Decays/2/Type"), std::nullopt); }},
        {"missing card type", [](const QString& p) { Patch(p, QStringLiteral("Measurement/DAQcard"), std::nullopt); }},
        {"missing measurement", [](const QString& p) { Patch(p, QStringLiteral("Measurement"), std::nullopt); },
         FullMeasurementFile::StandardADCSizes(), FileRefusal::ErrNotThisKindOfFile},
        {"missing curve storage", [](const QString& p) { Patch(p, QStringLiteral("Decays"), std::nullopt); }},
        {"entry that is a stream", [](const QString& p) { Patch(p, QStringLiteral("Decays/3"), QByteArray("x")); }},
        {"measurement type that is a storage",
         [](const QString& p) { Patch(p, QStringLiteral("Measurement/Type"), std::nullopt, true); }},
    };
    // A read that returns counts as a failure naming the case. A wrong number or prefix is
    // reported with the case's name.
    for (const Case& c : cases) {
        QFile::remove(Path());
        WriteSample();
        c.damage(Path());
        try {
            Read(c.adc);
            ADD_FAILURE() << "accepted: " << c.what;
        } catch (const AppError& e) {
            EXPECT_EQ(e.Number, c.number) << c.what;
            EXPECT_TRUE(e.Description.startsWith(QStringLiteral("Invalid file format: "))) << c.what;
        }
    }
}

TEST_F(KvmFile, NotACompoundFileRaisesTheEnginesError) {
    QFile f(Path());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 2048 'x' bytes are not a compound file. The error comes from the engine, so only a nonzero
    // number and some description are checked.
    f.write(QByteArray(2048, 'x'));
    f.close();
    try {
        Read();
        FAIL() << "accepted";
    } catch (const AppError& e) {
        EXPECT_NE(e.Number, 0);
        EXPECT_FALSE(e.Description.isEmpty());
    }
}

// Child process: saves over argv[1] with at most argv[2] bytes a file (the size limit stands
// in for a full disk), or reads argv[1] as a user who may not; 0 when the error raised has the
// number argv[3] and the text argv[4].
KV_TEST_HELPER(kvm_refused) {
    // The exit code tells the parent test how the helper ended: 0 when the raised error matches, 1
    // for another error (printed to stderr), 2 when nothing was raised, 3 when setup failed.
    const QString path = args.value(1);
    try {
        if (args.value(0) == QStringLiteral("save")) {
            // SIGXFSZ is ignored, so writing past RLIMIT_FSIZE makes the write fail with EFBIG
            // instead of ending the process. Only the soft limit is lowered.
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{};
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = args.value(2).toULongLong();
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
            FullMeasurementFile::WriteFile(path, Sample(), QStringLiteral("A"), QStringLiteral("u"));
        } else {
            // Setup for the read: a false return from LeaveRoot gives 3.
            if (!TestMain::LeaveRoot()) return 3;
            FullMeasurementFile::ReadFile(path, FullMeasurementFile::StandardADCSizes());
        }
    } catch (const AppError& e) {
        const bool as = e.Number == args.value(3).toInt() && e.Description == args.value(4);
        if (!as) std::fprintf(stderr, "raised (%d, %s)\n", e.Number, e.Description.toLocal8Bit().constData());
        return as ? 0 : 1;
    }
    return 2;
}

// The earlier file is rewritten for each case. After the refused save it must still hold
// "earlier", with no ".data" leftover beside it.
TEST_F(KvmFile, ASaveWithoutRoomSaysWhyKeepsTheEarlierFileAndLeavesNothingBehind) {
    struct Case {
        const char* what;
        const char* limit;
        const char* number;
        const char* text;
    };
    // Limits of 100 and 1536 bytes give 75 with "Path/File access error", and 3072 gives 57 with
    // "Device I/O error". Each text ends in the system's words for EFBIG.
    const std::vector<Case> cases = {
        {"no room for the file's start", "100", "75", "Path/File access error: File too large"},
        {"no room for its property sets", "1536", "75", "Path/File access error: File too large"},
        {"no room for the curves", "3072", "57", "Device I/O error: File too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile earlier(Path());
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly | QIODevice::Truncate));
        earlier.write("earlier");
        earlier.close();
        EXPECT_EQ(TestMain::RunHelper(QStringLiteral("kvm_refused"),
                                      {QStringLiteral("save"), Path(), QLatin1String(c.limit), QLatin1String(c.number), QLatin1String(c.text)}),
                  0);
        ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
        EXPECT_EQ(earlier.readAll(), QByteArray("earlier"));
        earlier.close();
        EXPECT_FALSE(QFileInfo::exists(Path() + QStringLiteral(".data")));
    }
}

// A save's leftover holding decays is kept beside the file; its box, titled as the save, sends
// the user to Load Measurement, the command that opens a .kvm.
TEST_F(KvmFile, AKeptLeftoverOfASaveIsToldWithTheCommandThatOpensIt) {
    // The inner scope ends root's reference to the ".data" file, which holds Decays/1, before the
    // save runs.
    const QString temp = Path() + QStringLiteral(".data");
    {
        bool created = true;
        std::shared_ptr<Storage> root = MStorage::CreateStorageFile(temp, created, true);
        ASSERT_TRUE(root->IsBound());
        root->CreateStorage(QStringLiteral("Decays"))->CreateStream(QStringLiteral("1"))->WriteData(QVariant::fromValue(qint32(7)));
    }
    Ui::ScriptedPrompt prompt;
    // One OK is queued for the box the save shows about the leftover.
    prompt.QueueMsgBox(Ui::OK);
    WriteSample();
    // The leftover is kept beside m.kvm as "m (kept 1).kvm". The box's text ends with that path,
    // its title is the save's, and the new file still reads back both curves.
    const QString kept = home.Path() + QStringLiteral("/m (kept 1).kvm");
    EXPECT_TRUE(QFileInfo::exists(kept));
    ASSERT_EQ(prompt.MsgBoxTexts().size(), 1);
    EXPECT_TRUE(prompt.MsgBoxTexts()[0].endsWith(QStringLiteral("That file is kept as ") + kept +
                                                 QStringLiteral(", where File > Load Measurement finds it.")))
        << prompt.MsgBoxTexts()[0].toStdString();
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Save Measurement"));
    EXPECT_EQ(Read().Curves.size(), Sample().Curves.size());
}

TEST_F(KvmFile, AFileTheUserMayNotReadSaysWhy) {
    WriteSample();
    // Mode 0 takes every permission off the file. The read runs in the helper process and must
    // fail with 57 and "Permission denied".
    ASSERT_EQ(::chmod(QFile::encodeName(Path()).constData(), 0), 0);
    EXPECT_EQ(TestMain::RunHelper(QStringLiteral("kvm_refused"), {QStringLiteral("read"), Path(), QString(), QStringLiteral("57"),
                                                                   QStringLiteral("Device I/O error: Permission denied")}),
              0);
}

TEST_F(KvmFile, CurveBeyond32767ChannelsIsNotWritten) {
    Model m = Sample();
    // A curve of 1 to 32768 is one past the limit the reader enforces. The write throws, and
    // neither the file nor a ".data" leftover is left at the path.
    m.Curves[1].Data = VbArray<float>(1, 32768);
    EXPECT_THROW(FullMeasurementFile::WriteFile(Path(), m, QStringLiteral("A"), QStringLiteral("u")), AppError);
    EXPECT_FALSE(QFileInfo::exists(Path()));
    EXPECT_FALSE(QFileInfo::exists(Path() + QStringLiteral(".data")));
}

}
