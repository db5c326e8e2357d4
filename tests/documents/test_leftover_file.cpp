// A file an earlier writer left under a target's temporary name: one that holds measured
// decays is moved beside the target under a free name the Open dialog lists, with one box, and
// never over another file; an empty, unreadable or linked leftover is deleted as before; one
// that another program holds open is left alone and the new file refused.
#include "LeftoverFile.h"
#include "LeftoverKeptText.h"
#include "CfbFile.h"
#include "MStorage.h"
#include "ScriptedPrompt.h"
#include "Storage.h"
#include "Stream.h"
#include "TcspcDataSetFile.h"
#include "TestHome.h"
#include "TestLog.h"
#include "TestMain.h"
#include "TresDataSet.h"
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <csignal>
#include <map>
#include <sys/stat.h>

namespace {

QByteArray LeftoverBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void LeftoverWrite(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A compound file whose Decays storage holds the streams named.
void LeftoverCompound(const QString& path, const QStringList& decayEntries, bool withDecays = true) {
    bool created = true;
    std::shared_ptr<Storage> root = MStorage::CreateStorageFile(path, created, true);
    ASSERT_TRUE(root->IsBound());
    root->CreateStorage(QStringLiteral("Information"));
    if (!withDecays) return;
    const std::shared_ptr<Storage> decays = root->CreateStorage(QStringLiteral("Decays"));
    for (const QString& name : decayEntries) decays->CreateStream(name)->WriteData(QVariant::fromValue(qint32(7)));
}

VbArray<float> LeftoverCurve(int n) {
    VbArray<float> c(1, 64);
    for (qint32 k = 1; k <= 64; ++k) c(k) = static_cast<float>(n * 100 + k);
    return c;
}

// Child process: a TRES scan of 400 to 440 nm by 5 nm into argv[0] that saves four decays and
// is killed while the fifth is being written (its unit open, its stream half made). Killed as
// it should be, it never returns.
KV_TEST_HELPER(tres_scan_killed_in_decay_5) {
    TresDataSet f;
    f.iTRESStart = 400;
    f.iTRESStop = 440;
    f.iTRESInc = 5;
    f.iTRESRTPresetDecay = 10;
    TresInformation info;
    info.TCal = 0.05f;
    if (!f.TRES_CreateFile(args.value(0), info)) return 2;
    for (qint32 n = 1; n <= 4; ++n)
        if (!f.TRES_SaveDecayData(LeftoverCurve(n), n, 1.0f)) return 3;
    Cfb::Batch unit = MStorage::WriteUnit(f.stgTRESRoot.get());
    f.stgTRESDecays->CreateStream(QStringLiteral("5"))->WriteData(QVariant::fromValue(qint32(1)));
    std::raise(SIGKILL);
    return 4;
}

// Child process: a sequential series into argv[0], measured straight into its file a scan at a
// time, that writes two scans whole and is killed while the third is being written. Killed as
// it should be, it never returns.
KV_TEST_HELPER(series_killed_in_scan_3) {
    TcspcDataSetFile::MeasureIntoTemporary(
        args.value(0),
        [](const std::shared_ptr<Storage>& root) {
            const std::shared_ptr<Storage> decays = root->CreateStorage(QStringLiteral("Decays"));
            for (qint16 n = 1; n <= 3; ++n) {
                Cfb::Batch unit = MStorage::WriteUnit(root.get());
                decays->CreateStream(QString::number(n))->WriteBufSng(LeftoverCurve(n));
                if (n == 3) std::raise(SIGKILL);
                TcspcDataSetFile::PutValue(*decays, QStringLiteral("ElementCount"), QVariant::fromValue(n));
                if (!unit.End()) std::_Exit(3);
            }
        },
        [] { return true; }, LeftoverFile::Keeping{QStringLiteral("Sequential TCSPC"), LeftoverFile::OpenedBy::NoCommand});
    return 4;
}

// Child process: as a user of its own (root reads any file), a scan's leftover in folder
// argv[0] holding four decays that its owner made unreadable (mode 000). 0 when the next scan
// keeps it beside the target, byte for byte, with one box; else the step that failed.
KV_TEST_HELPER(leftover_unreadable_of_the_user) {
    if (!TestMain::LeaveRoot()) return 9;
    Ui::ScriptedPrompt prompt;
    const QString target = args.value(0) + QStringLiteral("/Q.evq"), temp = target + QStringLiteral(".data");
    LeftoverCompound(temp, {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")});
    const QByteArray left = LeftoverBytes(temp);
    if (::chmod(QFile::encodeName(temp).constData(), 0) != 0) return 2;
    if (QFile(temp).open(QIODevice::ReadOnly)) return 3;   // the user cannot read it
    prompt.QueueMsgBox(Ui::OK);
    QString why;
    if (!LeftoverFile::ClearTemporary(target, temp, [](const QString& p) { return LeftoverFile::NumberedEntriesIn(p); },
                                      QStringLiteral(".evq"), QStringLiteral("TRES Measurement"), why))
        return 4;
    const QString kept = args.value(0) + QStringLiteral("/Q (kept 1).evq");
    if (QFileInfo::exists(temp) || !QFileInfo::exists(kept)) return 5;
    if (prompt.MsgBoxTexts() != QStringList{QStringLiteral("An earlier scan or save to ") + target + QStringLiteral(" did not finish and left ") +
                                            temp + QStringLiteral(", which cannot be read, so it may hold measured decays. That file is kept as ") +
                                            kept + QStringLiteral(", where File > Open finds it.")})
        return 6;
    ::chmod(QFile::encodeName(kept).constData(), 0600);
    return LeftoverBytes(kept) == left ? 0 : 7;
}

class LeftoverFileTest : public ::testing::Test {
protected:
    QString Path() const { return home.Path() + QStringLiteral("/run.evq"); }
    QString Temp() const { return Path() + QStringLiteral(".data"); }
    QString Kept(int n) const { return home.Path() + QStringLiteral("/run (kept %1).evq").arg(n); }
    bool Clear(QString& why) {
        return LeftoverFile::ClearTemporary(Path(), Temp(), [](const QString& p) { return LeftoverFile::NumberedEntriesIn(p); },
                                            QStringLiteral(".evq"), QStringLiteral("Title"), why);
    }
    // The files of the test's folder whose names say they were kept.
    QStringList KeptFiles() const {
        return QDir(home.Path()).entryList({QStringLiteral("*(kept*")}, QDir::Files | QDir::System | QDir::Hidden);
    }

    TestHome home;
    Ui::ScriptedPrompt prompt;
};

} // namespace

// The user's case: the scan killed during its fifth decay left four in the temporary file; the
// next scan to the same path keeps them as "run (kept 1).evq", says so once, and starts its own
// file; the kept set opens with its four decays, cut short of the stop it was planned to.
TEST_F(LeftoverFileTest, ATresScanKilledMidwayIsKeptBesideItsFileByTheNextScan) {
    EXPECT_EQ(TestMain::RunHelper(QStringLiteral("tres_scan_killed_in_decay_5"), {Path()}), -1);
    ASSERT_TRUE(QFileInfo::exists(Temp()));
    ASSERT_FALSE(QFileInfo::exists(Path()));
    const QByteArray left = LeftoverBytes(Temp());

    prompt.QueueMsgBox(Ui::OK);
    TresDataSet next;
    next.iTRESStart = 500;
    next.iTRESStop = 520;
    next.iTRESInc = 10;
    ASSERT_TRUE(next.TRES_CreateFile(Path(), TresInformation{}));
    ASSERT_EQ(prompt.MsgBoxTexts(),
              QStringList{LeftoverKeptText(Path(), Temp(), Kept(1))});
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("TRES Measurement"));
    EXPECT_EQ(LeftoverBytes(Kept(1)), left);
    ASSERT_TRUE(next.TRES_SaveDecayData(LeftoverCurve(9), 1, 1.0f));
    ASSERT_TRUE(next.TRES_CloseFile());
    EXPECT_FALSE(QFileInfo::exists(Temp()));

    TresDataSet kept;
    kept.sTRESFilename = Kept(1);
    ASSERT_TRUE(kept.TRES_OpenFile());
    kept.ReadParameters();
    EXPECT_EQ(kept.DecayCount(), 4);
    EXPECT_EQ(kept.iTRESStop, 415);
    EXPECT_EQ(kept.PlannedStop(), 440);
    EXPECT_EQ(kept.TRES_ReadData(4, false)(64), 464.0f);

    TresDataSet made;
    made.sTRESFilename = Path();
    ASSERT_TRUE(made.TRES_OpenFile());
    EXPECT_EQ(made.DecayCount(), 1);
    EXPECT_EQ(made.TRES_ReadData(1, false)(1), 901.0f);
}

// A series killed mid-way is found at the next start, wherever it was written: its whole scans
// are kept beside its file, with one box that says where and that no command of the program
// opens them; the start after that finds nothing. A series that finished leaves nothing to find.
TEST_F(LeftoverFileTest, ASeriesKilledMidwayIsKeptAtTheNextStart) {
    const QString target = home.Path() + QStringLiteral("/series.evq"), temp = target + QStringLiteral(".data");
    EXPECT_EQ(TestMain::RunHelper(QStringLiteral("series_killed_in_scan_3"), {target}), -1);
    ASSERT_TRUE(QFileInfo::exists(temp));
    const QByteArray left = LeftoverBytes(temp);

    prompt.QueueMsgBox(Ui::OK);
    LeftoverFile::KeepUnfinished();
    const QString kept = home.Path() + QStringLiteral("/series (kept 1).evq");
    EXPECT_EQ(prompt.MsgBoxTexts(), QStringList{QStringLiteral("An earlier scan or save to ") + target +
                                                QStringLiteral(" did not finish and left its measured decays in ") + temp +
                                                QStringLiteral(". That file is kept as ") + kept +
                                                LeftoverFile::WayBackTo(LeftoverFile::OpenedBy::NoCommand)});
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Sequential TCSPC"));
    EXPECT_FALSE(QFileInfo::exists(temp));
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_EQ(LeftoverBytes(kept), left);
    {
        // The two scans written whole, and nothing of the third.
        const std::shared_ptr<Storage> root = MStorage::OpenStorageFile(kept);
        ASSERT_TRUE(root);
        const std::shared_ptr<Storage> decays = root->OpenStorage(QStringLiteral("Decays"));
        ASSERT_TRUE(decays);
        EXPECT_EQ(decays->OpenStream(QStringLiteral("2"))->ReadBufSng()(64), 264.0f);
        EXPECT_FALSE(decays->OpenStream(QStringLiteral("3")));
        EXPECT_EQ(decays->OpenStream(QStringLiteral("ElementCount"))->ReadData(vbInteger).toInt(), 2);
    }
    EXPECT_FALSE(QFileInfo::exists(LeftoverFile::UnfinishedRecord()));

    prompt.Clear();
    LeftoverFile::KeepUnfinished();
    EXPECT_TRUE(prompt.MsgBoxTexts().isEmpty());

    // A series that finished: its file takes its name, and the next start says nothing.
    TcspcDataSetFile::MeasureIntoTemporary(
        target,
        [](const std::shared_ptr<Storage>& root) {
            root->CreateStorage(QStringLiteral("Decays"))->CreateStream(QStringLiteral("1"))->WriteBufSng(LeftoverCurve(1));
        },
        [] { return true; }, LeftoverFile::Keeping{QStringLiteral("Sequential TCSPC"), LeftoverFile::OpenedBy::NoCommand});
    ASSERT_TRUE(QFileInfo::exists(target));
    const QByteArray finished = LeftoverBytes(target);
    LeftoverFile::KeepUnfinished();
    EXPECT_TRUE(prompt.MsgBoxTexts().isEmpty());
    EXPECT_EQ(LeftoverBytes(target), finished);
    EXPECT_EQ(KeptFiles(), QStringList{QStringLiteral("series (kept 1).evq")});
}

// What goes without a word: nothing measured, nothing this program can read, or a link (whose
// file stays where it is).
TEST_F(LeftoverFileTest, ALeftoverWithoutAMeasuredDecayIsDeletedWithoutABox) {
    const QString elsewhere = home.Path() + QStringLiteral("/elsewhere.evq");
    LeftoverCompound(elsewhere, {QStringLiteral("1")});
    const QByteArray elsewhereBytes = LeftoverBytes(elsewhere);
    struct Case {
        const char* name;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"an empty file", [&] { LeftoverWrite(Temp(), QByteArray()); }},
        {"no compound file", [&] { LeftoverWrite(Temp(), QByteArray(4096, 'x')); }},
        {"a compound file cut to its header", [&] {
             LeftoverCompound(Temp(), {QStringLiteral("1")});
             ASSERT_TRUE(QFile::resize(Temp(), 512));
         }},
        {"no Decays storage", [&] { LeftoverCompound(Temp(), {}, false); }},
        {"Decays holding no numbered entry", [&] { LeftoverCompound(Temp(), {QStringLiteral("Times"), QStringLiteral("ElementCount")}); }},
        {"a link to a file with decays", [&] { ASSERT_TRUE(QFile::link(elsewhere, Temp())); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompt.Clear();
        c.make();
        QString why;
        EXPECT_TRUE(Clear(why)) << why.toStdString();
        EXPECT_FALSE(QFileInfo::exists(Temp()) || QFileInfo(Temp()).isSymLink());
        EXPECT_TRUE(prompt.MsgBoxTexts().isEmpty());
        EXPECT_TRUE(KeptFiles().isEmpty()) << KeptFiles().join(QLatin1Char('|')).toStdString();
    }
    EXPECT_EQ(LeftoverBytes(elsewhere), elsewhereBytes);
}

// The kept name is the first one free: a file and a dangling link already named so stay as
// they are.
TEST_F(LeftoverFileTest, AKeptLeftoverTakesTheFirstFreeNameAndReplacesNothing) {
    LeftoverWrite(Kept(1), "an earlier kept scan");
    ASSERT_TRUE(QFile::link(home.Path() + QStringLiteral("/gone"), Kept(2)));
    LeftoverCompound(Temp(), {QStringLiteral("Times"), QStringLiteral("12")});
    const QByteArray left = LeftoverBytes(Temp());
    prompt.QueueMsgBox(Ui::OK);
    QString why;
    ASSERT_TRUE(Clear(why)) << why.toStdString();
    EXPECT_EQ(LeftoverBytes(Kept(3)), left);
    EXPECT_EQ(LeftoverBytes(Kept(1)), QByteArray("an earlier kept scan"));
    EXPECT_TRUE(QFileInfo(Kept(2)).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(Temp()));
    ASSERT_EQ(prompt.MsgBoxTexts().size(), 1);
    EXPECT_TRUE(prompt.MsgBoxTexts()[0].contains(Kept(3)));

    // The extension is matched without case and the kept name takes the one the dialog lists;
    // a target without it keeps its whole name.
    EXPECT_EQ(LeftoverFile::KeptName(home.Path() + QStringLiteral("/A.EVQ"), QStringLiteral(".evq")),
              home.Path() + QStringLiteral("/A (kept 1).evq"));
    EXPECT_EQ(LeftoverFile::KeptName(home.Path() + QStringLiteral("/series"), QStringLiteral(".evq")),
              home.Path() + QStringLiteral("/series (kept 1).evq"));
}

// A leftover another writer holds open (a scan still running in another instance) is neither
// deleted nor moved: the new file is refused with the reason.
TEST_F(LeftoverFileTest, ALeftoverOpenInAnotherWriterIsLeftAndTheNewFileRefused) {
    LeftoverCompound(Temp(), {QStringLiteral("1")});
    const QByteArray left = LeftoverBytes(Temp());
    {
        Cfb::File held;
        ASSERT_TRUE(Cfb::File::Open(QFile::encodeName(Temp()).toStdString(), false, held));
        QString why;
        EXPECT_FALSE(Clear(why));
        EXPECT_TRUE(why.contains(QStringLiteral("open in another program"))) << why.toStdString();
        EXPECT_TRUE(prompt.MsgBoxTexts().isEmpty());
    }
    EXPECT_EQ(LeftoverBytes(Temp()), left);
    EXPECT_TRUE(KeptFiles().isEmpty());
}

// The data-set writers that save a whole file at once keep the same rule: a complete set left
// under the temporary name by a rename that failed is kept, and the save goes on.
TEST_F(LeftoverFileTest, AWholeFileSaveKeepsALeftoverSetAndSavesItsOwn) {
    LeftoverCompound(Temp(), {QStringLiteral("1"), QStringLiteral("2")});
    const QByteArray left = LeftoverBytes(Temp());
    prompt.QueueMsgBox(Ui::OK);
    TcspcDataSetFile::WriteThroughTemporary(Path(), [](const std::shared_ptr<Storage>& root) {
        root->CreateStorage(QStringLiteral("Decays"))->CreateStream(QStringLiteral("1"))->WriteData(QVariant::fromValue(qint32(3)));
    });
    EXPECT_EQ(LeftoverBytes(Kept(1)), left);
    EXPECT_EQ(prompt.MsgBoxTexts().size(), 1);
    EXPECT_FALSE(QFileInfo::exists(Temp()));
    EXPECT_EQ(LeftoverFile::NumberedEntriesIn(Path()), LeftoverFile::Holds::Measurement);
}

// A leftover of the user's own that the user cannot read may hold decays: it is moved aside
// (which needs no read) and kept, never deleted; an unreadable one that is empty goes.
TEST_F(LeftoverFileTest, ALeftoverTheUserCannotReadIsKeptUnlessItIsEmpty) {
    // A folder the child's user may reach and write (the test's own folder is root's alone).
    QTemporaryDir own(QDir::tempPath() + QStringLiteral("/kv_leftover_own_XXXXXX"));
    ASSERT_TRUE(own.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(own.path()).constData(), 0777), 0);
    EXPECT_EQ(TestMain::RunHelper(QStringLiteral("leftover_unreadable_of_the_user"), {own.path()}), 0);

    LeftoverWrite(Temp(), QByteArray());
    ASSERT_EQ(::chmod(QFile::encodeName(Temp()).constData(), 0), 0);
    QString why;
    EXPECT_TRUE(Clear(why)) << why.toStdString();
    EXPECT_FALSE(QFileInfo::exists(Temp()));
    EXPECT_TRUE(prompt.MsgBoxTexts().isEmpty());
}

// A folder at the temporary name is no leftover: it stays, and the refusal names it.
TEST_F(LeftoverFileTest, AFolderAtTheTemporaryNameIsNamedAsWhatStandsInTheWay) {
    ASSERT_TRUE(QDir().mkdir(Temp()));
    QString why;
    EXPECT_FALSE(Clear(why));
    EXPECT_EQ(why, QStringLiteral("a folder named ") + Temp() + QStringLiteral(" stands where the file must be written"));
    EXPECT_TRUE(QFileInfo(Temp()).isDir());
    // The TRES scan's box says so, not that the file is open elsewhere.
    TresDataSet f;
    f.iTRESStart = 400;
    f.iTRESStop = 410;
    f.iTRESInc = 5;
    prompt.QueueMsgBox(Ui::OK);
    EXPECT_FALSE(f.TRES_CreateFile(Path(), TresInformation{}));
    EXPECT_EQ(prompt.MsgBoxTexts(), QStringList{QStringLiteral("The TRES file ") + Path() + QStringLiteral(" could not be created: a folder named ") +
                                                Temp() + QStringLiteral(" stands where the file must be written.")});
    EXPECT_TRUE(QFileInfo(Temp()).isDir());
}

// The kept leftover's box names the command that opens that kind of file, or says that none
// does, and has a title.
TEST_F(LeftoverFileTest, TheKeptLeftoversBoxNamesTheCommandThatOpensIt) {
    struct Case {
        LeftoverFile::OpenedBy Way;
        const char* End;
    };
    for (const Case c : {Case{LeftoverFile::OpenedBy::FileOpen, ", where File > Open finds it."},
                         Case{LeftoverFile::OpenedBy::LoadMeasurement, ", where File > Load Measurement finds it."},
                         Case{LeftoverFile::OpenedBy::NoCommand, ". No command of Kestrova opens it; the decay-analysis program reads it."}}) {
        SCOPED_TRACE(c.End);
        prompt.Clear();
        for (const QString& k : KeptFiles()) QFile::remove(home.Path() + QLatin1Char('/') + k);
        LeftoverCompound(Temp(), {QStringLiteral("1")});
        prompt.QueueMsgBox(Ui::OK);
        QString why;
        ASSERT_TRUE(LeftoverFile::ClearTemporary(Path(), Temp(), [](const QString& p) { return LeftoverFile::NumberedEntriesIn(p); },
                                                 QStringLiteral(".evq"), LeftoverFile::Keeping{QStringLiteral("Save Measurement"), c.Way}, why));
        ASSERT_EQ(prompt.MsgBoxTexts().size(), 1);
        EXPECT_TRUE(prompt.MsgBoxTexts()[0].endsWith(QStringLiteral("That file is kept as ") + Kept(1) + QString::fromLatin1(c.End)))
            << prompt.MsgBoxTexts()[0].toStdString();
        EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Save Measurement"));
    }
}

namespace {

// What lies under a folder, by path: the kind of each entry, a file's bytes, a link's target.
// A pipe is never opened.
std::map<QString, QByteArray> LeftoverTree(const QString& folder) {
    std::map<QString, QByteArray> tree;
    QDirIterator it(folder, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
            ADD_FAILURE() << path.toStdString() << " cannot be looked at";
            continue;
        }
        const QString name = path.mid(folder.size());
        if (S_ISLNK(st.st_mode)) tree[name] = "link to " + QFile::encodeName(QFileInfo(path).symLinkTarget());
        else if (S_ISDIR(st.st_mode)) tree[name] = "folder";
        else if (S_ISFIFO(st.st_mode)) tree[name] = "pipe";
        else tree[name] = LeftoverBytes(path);
    }
    return tree;
}

void LeftoverRecord(const std::vector<LeftoverFile::UnfinishedNote>& notes) {
    LeftoverWrite(LeftoverFile::UnfinishedRecord(), LeftoverFile::ComposeUnfinished(notes));
}

LeftoverFile::UnfinishedNote LeftoverNote(const QString& target, const QString& temp) {
    return LeftoverFile::UnfinishedNote{target, temp, QStringLiteral(".evq"), QStringLiteral("TRES Measurement"),
                                        LeftoverFile::OpenedBy::FileOpen};
}

} // namespace

// A record edited, damaged, copied from another machine or left by another version names files
// no writer of the program left. The start touches none of them (nothing deleted, nothing
// moved), says in the log why each note was passed over, and drops the notes; the one leftover
// a writer did leave beside its target is still kept, with its box.
TEST_F(LeftoverFileTest, TheStartTouchesNothingAHostileNoteNames) {
    const QString data = home.Path() + QStringLiteral("/data"), a = data + QStringLiteral("/a"), b = data + QStringLiteral("/b");
    ASSERT_TRUE(QDir().mkpath(a) && QDir().mkpath(b));
    const QStringList decays{QStringLiteral("1"), QStringLiteral("2")};
    struct Case {
        const char* Name;
        QString Target, Temp;
        std::function<void()> Make;
        const char* Why;    // the log's reason
        const char* Lies;   // where the file named lies, under data
    };
    const Case cases[] = {
        {"a text file", a + QStringLiteral("/notes"), a + QStringLiteral("/notes.txt"),
         [&] { LeftoverWrite(a + QStringLiteral("/notes.txt"), "the user's notes"); }, "it is not the temporary name a writer gives ", "/a/notes.txt"},
        {"a finished set elsewhere, its target in another folder", b + QStringLiteral("/other.evq"), a + QStringLiteral("/set.evq"),
         [&] { LeftoverCompound(a + QStringLiteral("/set.evq"), decays); }, "it is not the temporary name a writer gives ", "/a/set.evq"},
        {"a target whose temporary name lies in another folder", b + QStringLiteral("/x.evq"), a + QStringLiteral("/x.evq.data"),
         [&] { LeftoverCompound(a + QStringLiteral("/x.evq.data"), decays); }, "it is not the temporary name a writer gives ", "/a/x.evq.data"},
        {"a link to a set", a + QStringLiteral("/link.evq"), a + QStringLiteral("/link.evq.data"),
         [&] {
             LeftoverCompound(b + QStringLiteral("/linked.evq"), decays);
             ASSERT_TRUE(QFile::link(b + QStringLiteral("/linked.evq"), a + QStringLiteral("/link.evq.data")));
         },
         "it is a link", "/a/link.evq.data"},
        {"a pipe", a + QStringLiteral("/pipe.evq"), a + QStringLiteral("/pipe.evq.data"),
         [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(a + QStringLiteral("/pipe.evq.data")).constData(), 0600), 0); },
         "it is no regular file (a pipe, a device or a socket)", "/a/pipe.evq.data"},
        {"a path through ..", a + QStringLiteral("/../b/up.evq"), a + QStringLiteral("/../b/up.evq.data"),
         [&] { LeftoverWrite(b + QStringLiteral("/up.evq.data"), "a file of the user's"); }, " is no whole path of a file", "/b/up.evq.data"},
        {"a folder", a + QStringLiteral("/folder.evq"), a + QStringLiteral("/folder.evq.data"),
         [&] {
             ASSERT_TRUE(QDir().mkdir(a + QStringLiteral("/folder.evq.data")));
             LeftoverWrite(a + QStringLiteral("/folder.evq.data/inside"), "inside");
         },
         "it is a folder", "/a/folder.evq.data"},
        {"a folder reached through a link", data + QStringLiteral("/via/through.evq"), data + QStringLiteral("/via/through.evq.data"),
         [&] {
             LeftoverCompound(a + QStringLiteral("/through.evq.data"), decays);
             ASSERT_TRUE(QFile::link(a, data + QStringLiteral("/via")));
         },
         "its folder is reached through a link", "/a/through.evq.data"},
        {"an extension no file has", a + QStringLiteral("/ext.evq"), a + QStringLiteral("/ext.evq.data"),
         [&] { LeftoverCompound(a + QStringLiteral("/ext.evq.data"), decays); }, "its extension \"/../b/ext\" is no file's", "/a/ext.evq.data"},
    };
    std::vector<LeftoverFile::UnfinishedNote> notes;
    for (const Case& c : cases) {
        c.Make();
        notes.push_back(LeftoverNote(c.Target, c.Temp));
        if (QByteArray(c.Name).startsWith("an extension")) notes.back().Extension = QStringLiteral("/../b/ext");
    }
    // The one a writer left.
    LeftoverCompound(a + QStringLiteral("/good.evq.data"), decays);
    notes.push_back(LeftoverNote(a + QStringLiteral("/good.evq"), a + QStringLiteral("/good.evq.data")));
    LeftoverRecord(notes);
    std::map<QString, QByteArray> expected = LeftoverTree(data);
    expected[QStringLiteral("/a/good (kept 1).evq")] = expected[QStringLiteral("/a/good.evq.data")];
    expected.erase(QStringLiteral("/a/good.evq.data"));

    LogSince log;
    log.Take();
    prompt.QueueMsgBox(Ui::OK);
    LeftoverFile::KeepUnfinished();
    EXPECT_EQ(prompt.MsgBoxTexts(),
              QStringList{LeftoverKeptText(a + QStringLiteral("/good.evq"), a + QStringLiteral("/good.evq.data"),
                                           a + QStringLiteral("/good (kept 1).evq"))});
    const std::map<QString, QByteArray> after = LeftoverTree(data);
    const QStringList logged = log.Take();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto was = expected.find(QString::fromLatin1(c.Lies));
        ASSERT_NE(was, expected.end());
        const auto now = after.find(was->first);
        EXPECT_NE(now, after.end()) << "gone";
        if (now != after.end()) EXPECT_EQ(now->second, was->second);
        const QString line = QStringLiteral("LeftoverFile.KeepUnfinished: the note of ") + c.Temp + QStringLiteral(" for ") + c.Target +
                             QStringLiteral(" is passed over, ");
        EXPECT_EQ(logged.filter(line).size(), 1) << logged.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(logged.filter(line).value(0).contains(QString::fromLatin1(c.Why))) << logged.filter(line).value(0).toStdString();
    }
    // Nothing else moved, appeared or went.
    EXPECT_EQ(after, expected);
    // The notes passed over are dropped with the one cleared: the next start finds nothing.
    EXPECT_FALSE(QFileInfo::exists(LeftoverFile::UnfinishedRecord()));
}

// A record that cannot be read is passed over with a line that says why, and nothing is
// cleared; a note that names no file is counted.
TEST_F(LeftoverFileTest, ARecordThatCannotBeReadIsPassedOverWithALogLine) {
    LeftoverCompound(Temp(), {QStringLiteral("1")});
    const QByteArray left = LeftoverBytes(Temp());
    const QByteArray whole = LeftoverFile::ComposeUnfinished({LeftoverNote(Path(), Temp())});
    const struct {
        const char* Name;
        QByteArray Bytes;
        QByteArray Line;   // after "LeftoverFile: the record <path> "
    } cases[] = {
        {"cut short", whole.left(whole.size() / 2), "cannot be read: it is cut short; passed over"},
        {"not JSON", "target=" + Path().toUtf8(), "cannot be read: it is not JSON ("},
        {"not a list", "{\"target\": \"" + Path().toUtf8() + "\"}", "cannot be read: it holds no list of files being written; passed over"},
        {"too large", whole + QByteArray(LeftoverFile::kUnfinishedRecordMax, ' '),
         "cannot be read: it holds " + QByteArray::number(whole.size() + LeftoverFile::kUnfinishedRecordMax) +
             " bytes, more than any record of files being written; passed over"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        LeftoverWrite(LeftoverFile::UnfinishedRecord(), c.Bytes);
        LogSince log;
        log.Take();
        LeftoverFile::KeepUnfinished();
        const QString line = QStringLiteral("LeftoverFile: the record ") + LeftoverFile::UnfinishedRecord() + QStringLiteral(" ") +
                             QString::fromLatin1(c.Line);
        const QStringList logged = log.Take();
        EXPECT_EQ(logged.filter(line).size(), 1) << logged.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(LeftoverBytes(Temp()), left);
        EXPECT_TRUE(KeptFiles().isEmpty());
        EXPECT_TRUE(prompt.MsgBoxTexts().isEmpty());
    }
    QString trouble;
    const QByteArray halfNote = "[{\"target\": \"" + Path().toUtf8() + "\"}, " + whole.mid(1);
    EXPECT_EQ(LeftoverFile::ParseUnfinished(halfNote, trouble).size(), 1u);
    EXPECT_EQ(trouble, QStringLiteral("1 note names no file and target; passed over"));
}

// A file that takes its name takes its note with it, at once: the record then names only what
// is still being written, and a start after a crash of the program finds nothing of it.
TEST_F(LeftoverFileTest, ANoteIsDroppedWhenItsFileTakesItsName) {
    const QString other = home.Path() + QStringLiteral("/other.evq");
    LeftoverCompound(LeftoverFile::TemporaryName(other), {QStringLiteral("1")});
    LeftoverRecord({LeftoverNote(other, LeftoverFile::TemporaryName(other))});
    const auto notedTemps = [] {
        QString trouble;
        QStringList temps;
        for (const LeftoverFile::UnfinishedNote& n : LeftoverFile::ParseUnfinished(LeftoverBytes(LeftoverFile::UnfinishedRecord()), trouble))
            temps << n.Temp;
        return temps;
    };
    TresDataSet f;
    f.iTRESStart = 400;
    f.iTRESStop = 410;
    f.iTRESInc = 5;
    ASSERT_TRUE(f.TRES_CreateFile(Path(), TresInformation{}));
    EXPECT_EQ(notedTemps(), (QStringList{LeftoverFile::TemporaryName(other), Temp()}));
    ASSERT_TRUE(f.TRES_SaveDecayData(LeftoverCurve(1), 1, 1.0f));
    ASSERT_TRUE(f.TRES_CloseFile());
    ASSERT_TRUE(QFileInfo::exists(Path()));
    EXPECT_EQ(notedTemps(), QStringList{LeftoverFile::TemporaryName(other)});

    // A whole-file save likewise; with the last note gone the record goes too.
    QFile::remove(LeftoverFile::TemporaryName(other));
    TcspcDataSetFile::WriteThroughTemporary(other, [](const std::shared_ptr<Storage>& root) { root->CreateStorage(QStringLiteral("Decays")); });
    EXPECT_FALSE(QFileInfo::exists(LeftoverFile::UnfinishedRecord()));
}
