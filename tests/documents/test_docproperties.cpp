// Document properties: the named properties, the three sets, the class's errors, and the sets
// read independently by python3-olefile's metadata reader.
#include "TestMain.h"
#include "CfbFile.h"
#include "DocProperties.h"
#include "MStorage.h"
#include "PropertySet.h"
#include "Storage.h"
#include "TestHome.h"
#include <QFile>
#include <QProcess>
#include <ctime>
#include <gtest/gtest.h>

namespace {

// Runs f and returns the AppError it throws. When nothing is thrown, it records a non-fatal
// failure and returns an error numbered 0, so the caller's number and description checks fail
// instead of crashing. Exceptions of any other type propagate.
template <typename F>
AppError Raised(F&& f) {
    try {
        f();
    } catch (const AppError& e) {
        return e;
    }
    ADD_FAILURE() << "no error raised";
    return AppError(0, {}, {});
}

// Tries the fixed interpreter path first, then python3 from PATH. A candidate counts only if it
// imports olefile and exits normally with code 0 within the outside-program timeout. An empty
// result lets a test skip.
QString Python() {
    for (const QString& py : {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")}) {
        QProcess p;
        p.start(py, {QStringLiteral("-c"), QStringLiteral("import olefile")});
        if (p.waitForFinished(TestMain::kOutsideProgramMs) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) return py;
    }
    return {};
}

class DocPropertiesTest : public ::testing::Test {
protected:
    // Every test starts with a new ANSI compound file at data.kvm, already bound to props. The
    // fixture's stg keeps that file open for the whole test.
    void SetUp() override {
        stg = Create(Path(), true);
        props.BindToStorage(stg);
    }
    QString Path() const { return home.Path() + QStringLiteral("/data.kvm"); }
    // ansi is passed straight to CreateStorageFile; the Unicode test shows that false gives
    // summary sets with code page 1200. The check requires a storage that is bound and was newly
    // created, not an existing one that was reopened.
    static std::shared_ptr<Storage> Create(const QString& path, bool ansi) {
        bool created = true;
        auto s = MStorage::CreateStorageFile(path, created, ansi);
        EXPECT_TRUE(s && s->IsBound() && created);
        return s;
    }
    // The stream of a set as stored, read with the codec.
    Cfb::PropertySetStream Stored(const char16_t* name) {
        // Reads the property set stream straight from the platform handle with the codec,
        // bypassing DocProperties. Tests therefore see what was actually stored, not what the
        // class reports.
        Cfb::PropertySetStream ps;
        const Cfb::Status st = Cfb::ReadPropertySetStream(*stg->PlatformStorage()->Handle, name, ps);
        EXPECT_TRUE(st.Ok()) << st.Text;
        return ps;
    }
    // Both the binding and the fixture's pointer must be let go before the file can be opened by
    // another process or another binding.
    void Release() {
        props.CloseFile();
        stg.reset();
    }

    TestHome home;
    std::shared_ptr<Storage> stg;
    DocProperties props;
};

TEST(DocPropertiesUnbound, AccessRaisesFileClosed) {
    DocProperties p;
    // Reads and writes, both by set and id and through named accessors, all raise the same
    // closed-file error while nothing is bound.
    for (const AppError& e : {Raised([&] { p.GetPropertyByName(0, 2); }),
                              Raised([&] { p.SetPropertyByName(0, 2, QStringLiteral("x")); }),
                              Raised([&] { p.Title(); }), Raised([&] { p.SetAuthor(QStringLiteral("x")); })}) {
        EXPECT_EQ(e.Number, static_cast<qint32>(0x80040001u));
        EXPECT_EQ(e.Description, QStringLiteral("The file is closed."));
    }
    // EnumProperties on an unbound object leaves the caller's array as it was instead of raising.
    VbArray<QVariant> names(0, 0);
    names(0) = QStringLiteral("kept");
    p.EnumProperties(0, names);
    EXPECT_EQ(names(0), QVariant(QStringLiteral("kept")));
}

// A new file's sets exist but are empty. Text reads as empty, counts read as 0, dates read as the
// default VbDate, and an unknown user-defined name gives an invalid QVariant rather than an error.
TEST_F(DocPropertiesTest, NewFileReadsEmptyTextZeroAndZeroDate) {
    EXPECT_EQ(props.Title(), QString());
    EXPECT_EQ(props.Pages(), 0);
    EXPECT_EQ(props.Company(), QString());
    EXPECT_EQ(props.CreateDate(), VbDate{});
    EXPECT_FALSE(props.GetPropertyByName(2, QStringLiteral("anything")).isValid());
}

TEST_F(DocPropertiesTest, NamedPropertiesLandUnderTheirIds) {
    // The non-ASCII letter checks that text makes the round trip through the ANSI file's code
    // page.
    props.SetTitle(QStringLiteral("Decay \u00C4"));
    props.SetSubject(QStringLiteral("Lifetime"));
    props.SetAuthor(QStringLiteral("Alice"));
    props.SetComments(QStringLiteral("note"));
    props.SetApplication(QStringLiteral("Kestrova"));
    props.SetLastSavedBy(QStringLiteral("Bob"));
    props.SetRevision(QStringLiteral("3"));
    props.SetKeywords(QStringLiteral("k"));
    props.SetTemplate(QStringLiteral("t"));
    props.SetPages(12);
    props.SetWords(13);
    props.SetChars(14);
    props.SetCompany(QStringLiteral("ACME"));
    props.SetCategory(QStringLiteral("cat"));
    props.SetPresentationTarget(QStringLiteral("screen"));
    props.SetBytes(4);
    props.SetLines(5);
    props.SetParagraphs(6);
    props.SetSlides(7);
    props.SetNotes(8);
    props.SetHiddenSlides(9);
    props.SetMMClips(10);

    const auto summary = Stored(Cfb::kSummaryInformationName);
    const Cfb::PropertySection* s = summary.Section(Cfb::FMTID_SummaryInformation);
    ASSERT_TRUE(s);
    // Each pair is the summary id under which the named setter's text must appear as an Lpstr. For
    // example, Title goes to 2, LastSavedBy to 8, Revision to 9 and Application to 18.
    const std::pair<uint32_t, std::u16string> texts[] = {{2, u"Decay \u00C4"}, {3, u"Lifetime"}, {4, u"Alice"}, {5, u"k"},
                                                         {6, u"note"}, {7, u"t"}, {8, u"Bob"}, {9, u"3"}, {18, u"Kestrova"}};
    for (const auto& [id, text] : texts) {
        ASSERT_TRUE(s->Find(id)) << id;
        EXPECT_EQ(s->Find(id)->Value.Type, Cfb::Vt::Lpstr) << id;
        EXPECT_EQ(s->Find(id)->Value.Text, text) << id;
    }
    // Pages, Words and Chars land at ids 14, 15 and 16 as four-byte integers.
    EXPECT_EQ(s->Find(14)->Value.Type, Cfb::Vt::I4);
    EXPECT_EQ(s->Find(14)->Value.Int, 12);
    EXPECT_EQ(s->Find(15)->Value.Int, 13);
    EXPECT_EQ(s->Find(16)->Value.Int, 14);
    const auto doc = Stored(Cfb::kDocSummaryInformationName);
    ASSERT_EQ(doc.Sections.size(), 2u); // the user-defined set stays behind it
    // Section 0 is the document summary: Company at 15, Category at 2 and PresentationTarget at 3.
    // The counts Bytes through MMClips sit at ids 4..10, and were given values equal to their ids
    // so one loop checks both.
    const Cfb::PropertySection& d = doc.Sections[0];
    EXPECT_EQ(d.Find(15)->Value.Text, u"ACME");
    EXPECT_EQ(d.Find(2)->Value.Text, u"cat");
    EXPECT_EQ(d.Find(3)->Value.Text, u"screen");
    for (uint32_t id = 4; id <= 10; ++id) EXPECT_EQ(d.Find(id)->Value.Int, static_cast<int64_t>(id)) << id;

    EXPECT_EQ(props.Title(), QStringLiteral("Decay \u00C4"));
    EXPECT_EQ(props.Revision(), QStringLiteral("3"));
    EXPECT_EQ(props.Author(), QStringLiteral("Alice"));
    EXPECT_EQ(props.LastSavedBy(), QStringLiteral("Bob"));
    EXPECT_EQ(props.Pages(), 12);
    EXPECT_EQ(props.MMClips(), 10);
    EXPECT_EQ(props.Company(), QStringLiteral("ACME"));
}

TEST_F(DocPropertiesTest, RevisionIsTextThatTheWritersCount) {
    // Revision is stored as text. The writer counts it up by parsing: "3" gives 3 + 1 and is
    // stored as "4", which is then read as set 0, id 9.
    props.SetRevision(QStringLiteral("3"));
    EXPECT_EQ(props.Revision(), QStringLiteral("3"));
    props.SetRevision(QString::number(props.Revision().toInt() + 1));
    EXPECT_EQ(props.GetPropertyByName(0, 9), QVariant(QStringLiteral("4")));
}

TEST_F(DocPropertiesTest, OlefileReadsTheProgramsProperties) {
    const QString py = Python();
    // Skips the test when no python3 with olefile is available.
    KV_REQUIRE_TOOL(!py.isEmpty(), "python3-olefile");
    props.SetTitle(QStringLiteral("Messung \u00C4\u00D6 \u20AC"));
    props.SetSubject(QStringLiteral("TCSPC"));
    props.SetAuthor(QStringLiteral("Alice"));
    props.SetComments(QStringLiteral("two\r\nlines"));
    props.SetRevision(QStringLiteral("7"));
    props.SetApplication(QStringLiteral("Kestrova"));
    props.SetCompany(QStringLiteral("ACME Ltd"));
    props.SetLastSavedBy(QStringLiteral("Bob"));
    // Closes the file so that olefile can open it.
    Release();
    QProcess p;
    // The script prints each metadata field as hex, one per line, so the comparison below is made
    // on exact bytes with no decoding on either side.
    p.start(py, {QStringLiteral("-c"), QStringLiteral(R"(
import sys, olefile
m = olefile.OleFileIO(sys.argv[1]).get_metadata()
for v in (m.title, m.subject, m.author, m.comments, m.revision_number, m.creating_application, m.company, m.last_saved_by):
    sys.stdout.write(v.hex() + "\n")
)"), Path()});
    ASSERT_TRUE(p.waitForFinished(TestMain::kOutsideProgramMs));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QList<QByteArray> lines = p.readAllStandardOutput().trimmed().split('\n');
    ASSERT_EQ(lines.size(), 8);
    // The expected bytes are those of the ANSI code page 1252: Ä, Ö and € each become one byte
    // (C4, D6, 80), and the CR LF pair is kept as it is.
    const QByteArray expected[] = {"Messung \xC4\xD6 \x80", "TCSPC", "Alice", "two\r\nlines", "7", "Kestrova", "ACME Ltd", "Bob"};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(QByteArray::fromHex(lines[i]), expected[i]) << i;
}

TEST_F(DocPropertiesTest, DatesAreStoredInUtcAndReadBackLocal) {
    // Pins the time zone to Europe/Berlin so the local-to-UTC shift is known; the previous TZ is
    // put back at the end of the test.
    const QByteArray oldTz = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    tzset();
    const QDateTime local(QDate(2026, 7, 1), QTime(12, 30, 15));
    props.SetCreateDate(VbDate::FromDateTime(local));
    props.SetPrintDate(VbDate::FromDateTime(QDateTime(QDate(2026, 1, 15), QTime(8, 0))));
    const auto summary = Stored(Cfb::kSummaryInformationName);
    const Cfb::Property* p = summary.Sections[0].Find(12);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->Value.Type, Cfb::Vt::Filetime);
    // 10:30:15 UTC (summer time, +2 h)
    const QDateTime utc(QDate(2026, 7, 1), QTime(10, 30, 15), Qt::UTC);
    // A FILETIME counts 100 ns ticks since 1601. The value is milliseconds since 1970, plus the
    // 11644473600000 ms between the two epochs, times 10000.
    EXPECT_EQ(p->Value.FileTime, static_cast<uint64_t>(utc.toMSecsSinceEpoch() + 11644473600000LL) * 10000);
    EXPECT_EQ(props.CreateDate().ToDateTime(), local);
    EXPECT_EQ(props.PrintDate().ToDateTime(), QDateTime(QDate(2026, 1, 15), QTime(8, 0)));
    // The id may also be given as the text "12"; the value comes back as a VbDate, not a plain
    // number.
    const QVariant v = props.GetPropertyByName(0, QStringLiteral("12"));
    EXPECT_EQ(v.metaType(), QMetaType::fromType<VbDate>());
    if (oldTz.isNull()) qunsetenv("TZ"); else qputenv("TZ", oldTz);
    tzset();
}

TEST_F(DocPropertiesTest, MissingSetsReadAsMissingAndUserSetIsCreatedOnWrite) {
    // A file with the summary sets but no user-defined set.
    Cfb::PropertySetStream doc = Stored(Cfb::kDocSummaryInformationName);
    // Keeps only the document summary section, dropping the user-defined set, and writes the
    // stream back.
    doc.Sections.resize(1);
    ASSERT_TRUE(Cfb::WritePropertySetStream(*stg->PlatformStorage()->Handle, Cfb::kDocSummaryInformationName, doc).Ok());

    // Set 2 is now missing. Sets 3 and -1 are not sets at all; all three raise the same
    // missing-set error.
    for (qint32 set : {2, 3, -1}) {
        const AppError e = Raised([&] { props.GetPropertyByName(set, QStringLiteral("Sample")); });
        EXPECT_EQ(e.Number, static_cast<qint32>(0x80040002u)) << set;
        EXPECT_EQ(e.Description, QStringLiteral("The property set does not exist.")) << set;
    }
    // Writing to set 2 recreates the user-defined section behind the document summary, as the
    // section checks below confirm.
    props.SetPropertyByName(2, QStringLiteral("Sample"), QStringLiteral("Rhodamine"));
    props.SetPropertyByName(2, QStringLiteral("Cooled"), true);
    props.SetPropertyByName(2, QStringLiteral("Channels"), qint32(4096));
    // Names match without regard to case, so this replaces the value of "Sample" instead of adding
    // a fourth property.
    props.SetPropertyByName(2, QStringLiteral("SAMPLE"), QStringLiteral("Coumarin")); // same name, any case
    EXPECT_EQ(props.GetPropertyByName(2, QStringLiteral("sample")), QVariant(QStringLiteral("Coumarin")));
    EXPECT_EQ(props.GetPropertyByName(2, QStringLiteral("Cooled")), QVariant(true));
    EXPECT_EQ(props.GetPropertyByName(2, QStringLiteral("Channels")), QVariant(qint32(4096)));
    // By-id access to the user set numbers properties from 2 in the order they were first written,
    // so id 2 is Sample.
    EXPECT_EQ(props.GetPropertyByName(2, 2), QVariant(QStringLiteral("Coumarin"))); // first named id is 2

    const auto stored = Stored(Cfb::kDocSummaryInformationName);
    ASSERT_EQ(stored.Sections.size(), 2u);
    EXPECT_EQ(stored.Sections[0].FormatId, Cfb::FMTID_DocSummaryInformation);
    EXPECT_EQ(stored.Sections[1].FormatId, Cfb::FMTID_UserDefinedProperties);
    // In this ANSI file, the newly created user section gets code page 1252.
    EXPECT_EQ(stored.Sections[1].CodePage, 1252);
    EXPECT_EQ(stored.Sections[1].Names.size(), 3u);

    VbArray<QVariant> names;
    // The names come back zero-based, in first-write order, with the spelling used the first time
    // ("Sample", not "SAMPLE").
    props.EnumProperties(2, names);
    ASSERT_EQ(names.Count(), 3);
    EXPECT_EQ(names.LBound(), 0);
    EXPECT_EQ(names(0), QVariant(QStringLiteral("Sample"))); // the name as first written
    EXPECT_EQ(names(1), QVariant(QStringLiteral("Cooled")));
    EXPECT_EQ(names(2), QVariant(QStringLiteral("Channels")));
}

TEST_F(DocPropertiesTest, WritingToAMissingSummarySetRaisesThePlatformError) {
    // With the summary stream removed, a write raises FileNotFound and a read raises the
    // missing-set error. A write to set 7 raises ErrObjectNotSet instead.
    stg->DestroyElement(QString::fromUtf16(Cfb::kSummaryInformationName));
    EXPECT_EQ(Raised([&] { props.SetTitle(QStringLiteral("x")); }).Number, VbErr::FileNotFound);
    EXPECT_EQ(Raised([&] { props.Title(); }).Number, static_cast<qint32>(0x80040002u));
    EXPECT_EQ(Raised([&] { props.SetPropertyByName(7, 2, QStringLiteral("x")); }).Number, MStorage::ErrObjectNotSet);
}

TEST_F(DocPropertiesTest, EnumPropertiesListsIdsOfUnnamedProperties) {
    props.SetAuthor(QStringLiteral("A"));
    props.SetTitle(QStringLiteral("T"));
    // The output array's earlier bounds 5..9 are replaced by zero-based ones. Summary properties
    // without names are listed by id in ascending order: Title 2 before Author 4, even though
    // Author was written first.
    VbArray<QVariant> names(5, 9);
    props.EnumProperties(0, names);
    ASSERT_EQ(names.Count(), 2);
    EXPECT_EQ(names.LBound(), 0);
    EXPECT_EQ(names(0), QVariant(qint32(2)));
    EXPECT_EQ(names(1), QVariant(qint32(4)));
    VbArray<QVariant> untouched(1, 1);
    // An unknown set number leaves the array as it was, with its lower bound still 1.
    props.EnumProperties(9, untouched);
    EXPECT_EQ(untouched.LBound(), 1);
}

TEST_F(DocPropertiesTest, ValuesKeepTheirKind) {
    // A zero-based string array, stored as such and read back with the same type and contents.
    VbArray<QString> list(0, 1);
    list(0) = QStringLiteral("one");
    list(1) = QStringLiteral("two");
    props.SetPropertyByName(2, QStringLiteral("List"), QVariant::fromValue(list));
    props.SetPropertyByName(2, QStringLiteral("Small"), QVariant::fromValue(qint16(-3)));
    props.SetPropertyByName(2, QStringLiteral("Real"), 2.6);
    props.SetPropertyByName(2, QStringLiteral("Money"), QVariant::fromValue(VbCurrency{25000}));
    const QVariant back = props.GetPropertyByName(2, QStringLiteral("List"));
    ASSERT_EQ(back.metaType(), QMetaType::fromType<VbArray<QString>>());
    EXPECT_EQ(back.value<VbArray<QString>>(), list);
    // Any other number reads back as a Long.
    EXPECT_EQ(props.GetPropertyByName(2, QStringLiteral("Small")), QVariant(qint32(-3)));
    // A VB Currency holds ten-thousandths, so 25000 is 2.5. The test expects it back as 2, while
    // the Double 2.6 comes back as 3.
    EXPECT_EQ(props.GetPropertyByName(2, QStringLiteral("Real")), QVariant(qint32(3)));
    EXPECT_EQ(props.GetPropertyByName(2, QStringLiteral("Money")), QVariant(qint32(2)));
    // A byte array has no stored kind, so the write raises a type mismatch.
    EXPECT_EQ(Raised([&] { props.SetPropertyByName(2, QStringLiteral("Bad"), QVariant(QByteArray("x"))); }).Number,
              VbErr::TypeMismatch);
}

TEST_F(DocPropertiesTest, UnicodeSetsFromANonAnsiFileWork) {
    // Closes the fixture's ANSI file before creating a Unicode one at a second path.
    Release();
    const QString path = home.Path() + QStringLiteral("/unicode.kvm");
    stg = Create(path, false);
    EXPECT_EQ(Stored(Cfb::kSummaryInformationName).Sections[0].CodePage, 1200);
    props.BindToStorage(stg);
    props.SetTitle(QStringLiteral("\u03C4 = 2.5 ns"));
    props.SetPropertyByName(2, QStringLiteral("\u00C9chantillon"), QStringLiteral("x"));
    EXPECT_EQ(props.Title(), QStringLiteral("\u03C4 = 2.5 ns"));
    // Case-insensitive matching also covers non-ASCII letters: é finds the name written with É.
    EXPECT_EQ(props.GetPropertyByName(2, QStringLiteral("\u00E9CHANTILLON")), QVariant(QStringLiteral("x")));
}

TEST_F(DocPropertiesTest, DamagedOrForeignSetsAreRefusedNotCrashed) {
    // Overwrites the summary stream in place and then truncates it to the new length, so each case
    // fully replaces the one before.
    auto raw = [&](const std::vector<uint8_t>& bytes) {
        auto s = stg->CreateStream(QString::fromUtf16(Cfb::kSummaryInformationName));
        auto obj = s->PlatformStream();
        ASSERT_TRUE(obj->Handle->Write(0, bytes.data(), bytes.size()).Ok());
        ASSERT_TRUE(obj->Handle->SetSize(bytes.size()).Ok());
    };
    Cfb::PropertySetStream ps;
    ps.Sections.push_back(Cfb::PropertySection());
    ps.Sections[0].FormatId = Cfb::FMTID_SummaryInformation;
    ps.Sections[0].Set(2, Cfb::PropVariant::FromText(u"abc"));
    std::vector<uint8_t> good;
    ASSERT_TRUE(Cfb::SerializePropertySetStream(ps, good).Ok());

    auto cp932 = good; // code page property value at 76
    cp932[76] = 0xA4; cp932[77] = 0x03;
    // The first 60 bytes only, so the stream ends before the section it announces.
    auto truncated = std::vector<uint8_t>(good.begin(), good.begin() + 60);
    // For each damaged stream, a read raises the missing-set error and a write fails with some
    // error. Neither crashes.
    for (const auto& bad : {cp932, truncated, std::vector<uint8_t>(3, 0xFF)}) {
        raw(bad);
        EXPECT_EQ(Raised([&] { props.Title(); }).Number, static_cast<qint32>(0x80040002u));
        EXPECT_NE(Raised([&] { props.SetTitle(QStringLiteral("x")); }).Number, 0);
    }
    auto utf8 = good;
    // The code page UTF-8 (65001, stored as E9 FD) is accepted, and the title reads back as
    // written.
    utf8[76] = 0xE9; utf8[77] = 0xFD;
    raw(utf8);
    EXPECT_EQ(props.Title(), QStringLiteral("abc"));
}

TEST_F(DocPropertiesTest, DamagedDocumentSummaryIsNotOverwrittenByTheUserSet) {
    // Begins like a property set stream but is far too short to hold one.
    const std::vector<uint8_t> junk = {0xFE, 0xFF, 0, 0, 1, 2, 3};
    {
        auto s = stg->CreateStream(QString::fromUtf16(Cfb::kDocSummaryInformationName));
        ASSERT_TRUE(s->PlatformStream()->Handle->Write(0, junk.data(), junk.size()).Ok());
        ASSERT_TRUE(s->PlatformStream()->Handle->SetSize(junk.size()).Ok());
    }
    // The user-set write must fail on the unreadable document summary instead of replacing it. The
    // stream's bytes and size are checked afterwards.
    EXPECT_EQ(Raised([&] { props.SetPropertyByName(2, QStringLiteral("Sample"), QStringLiteral("x")); }).Number,
              static_cast<qint32>(0x80030109u));
    auto s = stg->OpenStream(QString::fromUtf16(Cfb::kDocSummaryInformationName));
    ASSERT_TRUE(s);
    std::vector<uint8_t> now(junk.size());
    size_t got = 0;
    ASSERT_TRUE(s->PlatformStream()->Handle->Read(0, now.data(), now.size(), &got).Ok());
    EXPECT_EQ(now, junk);
    EXPECT_EQ(s->Stat().Record().cbSize, junk.size());
}

TEST_F(DocPropertiesTest, BindToFileHoldsChangesUntilSave) {
    // The title is written through the storage binding, then the file is released so that
    // BindToFile can open it itself.
    props.SetTitle(QStringLiteral("before"));
    Release();

    DocProperties file;
    // A file binding works on pending changes. They are visible at once, Revert drops them, and
    // closing without Save drops them too.
    file.BindToFile(Path());
    EXPECT_EQ(file.Title(), QStringLiteral("before"));
    file.SetTitle(QStringLiteral("dropped"));
    EXPECT_EQ(file.Title(), QStringLiteral("dropped"));
    file.Revert();
    EXPECT_EQ(file.Title(), QStringLiteral("before"));
    file.SetTitle(QStringLiteral("dropped too"));
    file.CloseFile();
    EXPECT_EQ(Raised([&] { file.Title(); }).Number, static_cast<qint32>(0x80040001u));

    file.BindToFile(Path());
    EXPECT_EQ(file.Title(), QStringLiteral("before"));
    file.SetTitle(QStringLiteral("saved"));
    // Save commits the change. It is then checked through a fresh storage and a separate
    // DocProperties.
    file.Save();
    file.CloseFile();
    auto again = MStorage::OpenStorageFile(Path());
    ASSERT_TRUE(again);
    DocProperties check;
    check.BindToStorage(again);
    EXPECT_EQ(check.Title(), QStringLiteral("saved"));
}

TEST_F(DocPropertiesTest, BindToFileRefusesOtherFiles) {
    const QString text = home.Path() + QStringLiteral("/notes.txt");
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("plain text");
    f.close();
    DocProperties p;
    const AppError e = Raised([&] { p.BindToFile(text); });
    // A file that exists but is not compound raises an error whose text names the path.
    EXPECT_EQ(e.Number, static_cast<qint32>(0x80040000u));
    EXPECT_EQ(e.Description, text + QStringLiteral(" is not a structured storage file."));
    EXPECT_EQ(Raised([&] { p.BindToFile(home.Path() + QStringLiteral("/none.kvm")); }).Number, VbErr::FileNotFound);
    // The file is held open by the fixture: the open itself is refused.
    EXPECT_EQ(Raised([&] { p.BindToFile(Path()); }).Number, VbErr::PermissionDenied);
    // After all three refusals, the object is still unbound.
    EXPECT_FALSE(p.IsBound());
}

} // namespace
