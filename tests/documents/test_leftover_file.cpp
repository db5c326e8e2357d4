// A file an earlier writer left under a target's temporary name: one that holds measured
// decays is moved beside the target under a free name the Open dialog lists, with one box, and
// never over another file; an empty, unreadable or linked leftover is deleted as before; one
// that another program holds open is left alone and the new file refused.
#include "LeftoverFile.h"
#include "LeftoverKeptText.h"
#include "CfbFile.h"
#include "MStorage.h"
#include "NoFileAtName.h"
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
    if (!LeftoverFile::ClearTemporary(target, temp, [](int fd) { return LeftoverFile::NumberedEntriesAt(fd); },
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
        return LeftoverFile::ClearTemporary(Path(), Temp(), [](int fd) { return LeftoverFile::NumberedEntriesAt(fd); },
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
        ASSERT_TRUE(LeftoverFile::ClearTemporary(Path(), Temp(), [](int fd) { return LeftoverFile::NumberedEntriesAt(fd); },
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
        const char* Extension = ".evq";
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
         [&] { LeftoverCompound(a + QStringLiteral("/ext.evq.data"), decays); }, "its extension \"/../b/ext\" is no file's", "/a/ext.evq.data",
         "/../b/ext"},
        // A writer gives its file another name only as a second link of the user's own file.
        {"a second link of a user's set", a + QStringLiteral("/hard.evq"), a + QStringLiteral("/hard.evq.data"),
         [&] {
             LeftoverCompound(b + QStringLiteral("/users.evq"), decays);
             ASSERT_EQ(::link(QFile::encodeName(b + QStringLiteral("/users.evq")).constData(),
                              QFile::encodeName(a + QStringLiteral("/hard.evq.data")).constData()),
                       0);
         },
         "it is one of 2 hard links to one file, which no writer makes", "/a/hard.evq.data"},
        // Targets no writer gives: the files beside them are the user's own.
        {"a target without an ending", a + QStringLiteral("/experiment"), a + QStringLiteral("/experiment.data"),
         [&] { LeftoverWrite(a + QStringLiteral("/experiment.data"), "the user's measurement notes"); },
         "its target's ending is none a writer gives (.evq, .kvm)", "/a/experiment.data", ""},
        {"a target of another ending", a + QStringLiteral("/results.csv"), a + QStringLiteral("/results.csv.data"),
         [&] { LeftoverWrite(a + QStringLiteral("/results.csv.data"), "1,2,3"); }, "its target's ending is none a writer gives (.evq, .kvm)",
         "/a/results.csv.data", ".csv"},
    };
    std::vector<LeftoverFile::UnfinishedNote> notes;
    for (const Case& c : cases) {
        c.Make();
        notes.push_back(LeftoverNote(c.Target, c.Temp));
        notes.back().Extension = QString::fromLatin1(c.Extension);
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

namespace {

// Puts hook between the judging of a leftover and the act on it for one test.
class LeftoverActHook {
public:
    explicit LeftoverActHook(std::function<void(const QString&)> hook) { LeftoverFile::SetBetweenJudgeAndAct(std::move(hook)); }
    ~LeftoverActHook() { LeftoverFile::SetBetweenJudgeAndAct({}); }
    LeftoverActHook(const LeftoverActHook&) = delete;
    LeftoverActHook& operator=(const LeftoverActHook&) = delete;
};

// Child process: as a user of its own, the leftover argv[1] (root's, holding no decay) in the
// folder argv[0], which others may write in but not delete others' files from (the sticky bit).
// Writes the refusal's words to argv[2]; 0 when the clearing failed.
KV_TEST_HELPER(leftover_not_ours_to_delete) {
    if (!TestMain::LeaveRoot()) return 9;
    QString why;
    const QString target = args.value(0) + QStringLiteral("/S.evq");
    if (LeftoverFile::ClearTemporary(target, args.value(1), [](int fd) { return LeftoverFile::NumberedEntriesAt(fd); },
                                     QStringLiteral(".evq"), QStringLiteral("Title"), why))
        return 2;
    QFile out(args.value(2));
    if (!out.open(QIODevice::WriteOnly)) return 3;
    out.write(why.toUtf8());
    return 0;
}

} // namespace

// Only a target whose ending a writer gives is one a writer noted: the sets, scans and series
// (".evq", in any case) and the whole measurement (".kvm"), with the extension of that ending.
TEST(LeftoverFileNotes, ANoteIsAWritersOnlyForAnEndingAWriterGives) {
    const struct {
        const char* Target;
        const char* Extension;
        bool Writers;
    } cases[] = {
        {"/d/scan.evq", ".evq", true},      {"/d/Scan.EVQ", ".evq", true},     {"/d/whole.kvm", ".kvm", true},
        {"/d/experiment", "", false},       {"/d/experiment", ".evq", false},  {"/d/results.csv", ".csv", false},
        {"/d/results.csv", ".evq", false},  {"/d/scan.evq", ".kvm", false},    {"/d/scan.evq", "", false},
        {"/d/a.evq.txt", ".txt", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Target + std::string(" ") + c.Extension);
        const QString target = QString::fromLatin1(c.Target);
        const QString why = LeftoverFile::NotAWritersNote(
            LeftoverFile::UnfinishedNote{target, LeftoverFile::TemporaryName(target), QString::fromLatin1(c.Extension), QString()});
        EXPECT_EQ(why.isEmpty(), c.Writers) << why.toStdString();
    }
}

// The note's folder is swapped for a link to another folder between the look and the act (a
// shared data folder): what is deleted or kept is the file looked at, in the folder it lay in,
// and the file of the same name in the other folder is not touched.
TEST_F(LeftoverFileTest, TheStartActsInTheFolderItLookedInThoughItIsSwappedForALink) {
    const QString data = home.Path() + QStringLiteral("/data"), other = data + QStringLiteral("/other");
    ASSERT_TRUE(QDir().mkpath(other));
    const struct {
        const char* Name;
        QStringList Decays;   // none: the leftover holds nothing and is deleted
    } cases[] = {{"deleted", {}}, {"kept", {QStringLiteral("1"), QStringLiteral("2")}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        prompt.Clear();
        const QString folder = data + QLatin1Char('/') + QLatin1String(c.Name), moved = folder + QStringLiteral("-moved");
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString target = folder + QStringLiteral("/x.evq"), temp = LeftoverFile::TemporaryName(target);
        if (c.Decays.isEmpty()) LeftoverWrite(temp, QByteArray(4096, 'x'));
        else LeftoverCompound(temp, c.Decays);
        const QByteArray left = LeftoverBytes(temp);
        const QString users = other + QStringLiteral("/x.evq.data");
        LeftoverWrite(users, "a file of the user's in another folder");
        LeftoverRecord({LeftoverNote(target, temp)});
        LeftoverActHook swap([&](const QString&) {
            ASSERT_TRUE(QDir().rename(folder, moved));
            ASSERT_TRUE(QFile::link(other, folder));
        });
        if (!c.Decays.isEmpty()) prompt.QueueMsgBox(Ui::OK);
        LeftoverFile::KeepUnfinished();
        EXPECT_EQ(LeftoverBytes(users), QByteArray("a file of the user's in another folder"));
        EXPECT_EQ(QDir(other).entryList(QDir::Files), QStringList{QStringLiteral("x.evq.data")});
        EXPECT_FALSE(QFileInfo::exists(moved + QStringLiteral("/x.evq.data")));
        if (c.Decays.isEmpty()) {
            EXPECT_TRUE(QDir(moved).entryList(QDir::Files).isEmpty());
            EXPECT_TRUE(prompt.MsgBoxTexts().isEmpty());
        } else {
            EXPECT_EQ(LeftoverBytes(moved + QStringLiteral("/x (kept 1).evq")), left);
            EXPECT_EQ(prompt.MsgBoxTexts().size(), 1);
        }
    }
}

// The leftover is swapped for a link to a user's set between the judging and the act: nothing
// is kept or deleted, no box calls the link measured decays, and the log says why; the note
// stays for the next start, which passes the link over.
TEST_F(LeftoverFileTest, ALeftoverSwappedForALinkAfterItsJudgingIsLeftAlone) {
    LeftoverCompound(Temp(), {QStringLiteral("1")});
    const QString users = home.Path() + QStringLiteral("/users.evq");
    LeftoverCompound(users, {QStringLiteral("1"), QStringLiteral("2")});
    const QByteArray usersBytes = LeftoverBytes(users);
    LeftoverRecord({LeftoverNote(Path(), Temp())});
    LogSince log;
    log.Take();
    {
        LeftoverActHook swap([&](const QString& temp) {
            ASSERT_TRUE(QFile::remove(temp));
            ASSERT_TRUE(QFile::link(users, temp));
        });
        prompt.QueueMsgBox(Ui::OK);
        LeftoverFile::KeepUnfinished();
    }
    EXPECT_TRUE(prompt.MsgBoxTexts().isEmpty());
    EXPECT_TRUE(KeptFiles().isEmpty()) << KeptFiles().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(QFileInfo(Temp()).isSymLink());
    EXPECT_EQ(LeftoverBytes(users), usersBytes);
    const QStringList logged = log.Take();
    EXPECT_EQ(logged.filter(QStringLiteral("LeftoverFile.KeepUnfinished: ") + Temp() +
                            QStringLiteral(" is left where it is, ") + Temp() +
                            QStringLiteral(" was changed by another program while it was looked at"))
                  .size(),
              1)
        << logged.join(QLatin1Char('\n')).toStdString();

    LeftoverFile::KeepUnfinished();
    EXPECT_TRUE(QFileInfo(Temp()).isSymLink());
    EXPECT_TRUE(KeptFiles().isEmpty());
    EXPECT_EQ(log.Take().filter(QStringLiteral(" is passed over, it is a link")).size(), 1);
}

namespace {

// Puts hook just before and just after the keeping's move for one test.
class LeftoverMoveHook {
public:
    explicit LeftoverMoveHook(std::function<void(LeftoverFile::KeepingStep, const QString&, const QString&)> hook) {
        LeftoverFile::SetAroundTheKeepingMove(std::move(hook));
    }
    ~LeftoverMoveHook() { LeftoverFile::SetAroundTheKeepingMove({}); }
    LeftoverMoveHook(const LeftoverMoveHook&) = delete;
    LeftoverMoveHook& operator=(const LeftoverMoveHook&) = delete;
};

} // namespace

// Another program swaps something in at the temporary name between the last look and the move,
// so the keeping moves that instead of the leftover judged. It is moved back; where the name
// was taken again meanwhile, the kept name, a name this program chose, holds what it never
// judged: a link there is removed (only a name goes), while a file that may be someone's only
// copy stays, and so does whatever took the kept name since. The user's set is never touched,
// no box calls it measured decays, and the log says what was done.
TEST_F(LeftoverFileTest, WhatWasSwappedInDuringTheKeepingsMoveIsNeverLeftAsALinkUnderTheKeptName) {
    const QString users = home.Path() + QStringLiteral("/precious.evq"), aside = home.Path() + QStringLiteral("/aside");
    const QString other = home.Path() + QStringLiteral("/other.evq"), later = home.Path() + QStringLiteral("/later");
    enum class In { Link, File };
    enum class After { NameTaken, NameFree, KeptNameTaken };
    const struct {
        const char* Name;
        In SwappedIn;
        After Then;
        const char* Logged;   // what the log says was done
    } cases[] = {
        {"a link, the name taken again", In::Link, After::NameTaken, "is removed (it is a link: only a name goes)"},
        {"a link, the name free", In::Link, After::NameFree, "moved back to %1 and left as it is"},
        {"a file, the name taken again", In::File, After::NameTaken, "(a file that may be its only copy), left as it is"},
        {"a link, the kept name taken since", In::Link, After::KeptNameTaken, "holds something else since, left as it is"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        prompt.Clear();
        for (const QString& f : {Temp(), Kept(1), Kept(2), users, other, aside, later}) QFile::remove(f);
        LeftoverCompound(users, {QStringLiteral("1"), QStringLiteral("2")});
        const QByteArray usersBytes = LeftoverBytes(users);
        LeftoverWrite(other, "another program's own file");
        LeftoverCompound(Temp(), {QStringLiteral("1")});
        const QByteArray leftBytes = LeftoverBytes(Temp());
        QString keptAs;
        LogSince log;
        log.Take();
        QString why;
        bool cleared = true;
        {
            LeftoverMoveHook race([&](LeftoverFile::KeepingStep step, const QString& temp, const QString& kept) {
                switch (step) {
                case LeftoverFile::KeepingStep::BeforeMove:
                    // The leftover goes aside and something else takes its name.
                    ASSERT_TRUE(QFile::rename(temp, aside));
                    if (c.SwappedIn == In::Link) ASSERT_TRUE(QFile::link(users, temp));
                    else ASSERT_TRUE(QFile::rename(other, temp));
                    break;
                case LeftoverFile::KeepingStep::AfterMove:
                    // The leftover takes its name again, unless the name stays free.
                    keptAs = kept;
                    if (c.Then != After::NameFree) ASSERT_TRUE(QFile::rename(aside, temp));
                    break;
                case LeftoverFile::KeepingStep::AfterFailedMoveBack:
                    // What was moved leaves the kept name, and a file takes it.
                    if (c.Then != After::KeptNameTaken) break;
                    ASSERT_TRUE(QFile::rename(kept, later));
                    LeftoverWrite(kept, "a file put at the kept name since");
                    break;
                }
            });
            cleared = Clear(why);
        }
        EXPECT_FALSE(cleared);
        EXPECT_TRUE(why.startsWith(Temp() + QStringLiteral(" was changed by another program while it was moved, ")))
            << why.toStdString();
        EXPECT_TRUE(prompt.MsgBoxTexts().isEmpty());
        EXPECT_EQ(keptAs, Kept(1));
        EXPECT_EQ(LeftoverBytes(users), usersBytes);
        EXPECT_FALSE(QFileInfo(users).isSymLink());
        switch (c.Then) {
        case After::NameTaken:
            EXPECT_EQ(LeftoverBytes(Temp()), leftBytes);
            if (c.SwappedIn == In::Link) {
                EXPECT_FALSE(QFileInfo(Kept(1)).isSymLink());
                EXPECT_FALSE(QFileInfo::exists(Kept(1)));
            } else {
                EXPECT_EQ(LeftoverBytes(Kept(1)), QByteArray("another program's own file"));
            }
            break;
        case After::NameFree:
            EXPECT_TRUE(QFileInfo(Temp()).isSymLink());
            EXPECT_FALSE(QFileInfo(Kept(1)).exists() || QFileInfo(Kept(1)).isSymLink());
            EXPECT_EQ(LeftoverBytes(aside), leftBytes);
            break;
        case After::KeptNameTaken:
            EXPECT_EQ(LeftoverBytes(Kept(1)), QByteArray("a file put at the kept name since"));
            EXPECT_TRUE(QFileInfo(later).isSymLink());
            break;
        }
        const QStringList logged = log.Take();
        EXPECT_EQ(logged.filter(QStringLiteral("LeftoverFile.ClearTemporary: ") + Temp() +
                                QStringLiteral(" was changed by another program while it was moved, "))
                      .filter(QString::fromLatin1(c.Logged).replace(QStringLiteral("%1"), Temp()))
                      .size(),
                  1)
            << logged.join(QLatin1Char('\n')).toStdString();
    }
}

// The start's look at a leftover swapped during the keeping's move: the move back is logged
// once, with the one reason it was left for.
TEST_F(LeftoverFileTest, TheStartLogsAMoveBackOnceWithOneReason) {
    const QString users = home.Path() + QStringLiteral("/precious.evq"), aside = home.Path() + QStringLiteral("/aside");
    LeftoverCompound(users, {QStringLiteral("1"), QStringLiteral("2")});
    LeftoverCompound(Temp(), {QStringLiteral("1")});
    LeftoverRecord({LeftoverNote(Path(), Temp())});
    LogSince log;
    log.Take();
    {
        LeftoverMoveHook race([&](LeftoverFile::KeepingStep step, const QString& temp, const QString&) {
            if (step != LeftoverFile::KeepingStep::BeforeMove) return;
            ASSERT_TRUE(QFile::rename(temp, aside));
            ASSERT_TRUE(QFile::link(users, temp));
        });
        LeftoverFile::KeepUnfinished();
    }
    EXPECT_TRUE(prompt.MsgBoxTexts().isEmpty());
    EXPECT_TRUE(QFileInfo(Temp()).isSymLink());
    const QStringList changed = log.Take().filter(QStringLiteral(" was changed by another program"));
    ASSERT_EQ(changed.size(), 1) << changed.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(changed[0].contains(QStringLiteral("LeftoverFile.KeepUnfinished: ") + Temp() + QStringLiteral(" is left where it is, ") +
                                    Temp() + QStringLiteral(" was changed by another program while it was moved, moved back to ") +
                                    Temp() + QStringLiteral(" and left as it is")))
        << changed[0].toStdString();
}

// A leftover that cannot be deleted is refused with the system's reason: here a file of
// another user in a folder whose sticky bit keeps it from this one ("Operation not permitted").
TEST_F(LeftoverFileTest, ALeftoverThatCannotBeDeletedGivesTheSystemsReason) {
    QTemporaryDir sticky(QDir::tempPath() + QStringLiteral("/kv_leftover_sticky_XXXXXX"));
    ASSERT_TRUE(sticky.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(sticky.path()).constData(), 01777), 0);
    const QString temp = sticky.path() + QStringLiteral("/S.evq.data"), words = sticky.path() + QStringLiteral("/why.txt");
    LeftoverWrite(temp, QByteArray(600, 'x'));
    ASSERT_EQ(::chmod(QFile::encodeName(temp).constData(), 0644), 0);
    EXPECT_EQ(TestMain::RunHelper(QStringLiteral("leftover_not_ours_to_delete"), {sticky.path(), temp, words}), 0);
    EXPECT_EQ(LeftoverBytes(words), QByteArray("Operation not permitted"));
    EXPECT_EQ(LeftoverBytes(temp), QByteArray(600, 'x'));
}

namespace {

// Child process: the start's look and a writer's note, with whatever stands at the record's
// name. 0 once both are done.
KV_TEST_HELPER(leftover_start_with_record_at) {
    LeftoverFile::KeepUnfinished();
    LeftoverFile::NoteDone(args.value(0));
    return 0;
}

} // namespace

// A named pipe or a link to a device at the record's name is no record: the start passes it
// over with a log line within seconds, and never waits on the pipe nor reads the device.
TEST_F(LeftoverFileTest, ARecordThatIsNoFileIsPassedOverWithoutWaiting) {
    const QString record = LeftoverFile::UnfinishedRecord();
    for (const NoFileAtName& c : NoFilesAtNames()) {
        SCOPED_TRACE(c.Name);
        QFile::remove(record);
        ASSERT_TRUE(c.Make(QFile::encodeName(record)));
        LogSince log;
        log.Take();
        QString words;
        EXPECT_EQ(NoFileChildRun(QStringLiteral("leftover_start_with_record_at"), Temp(), words), 0);
        const QStringList logged = log.Take();
        EXPECT_EQ(logged.filter(QStringLiteral("LeftoverFile: the record ") + record + QStringLiteral(" cannot be read: it is ") +
                                QString::fromLatin1(c.Kind) + QStringLiteral(", not a file; passed over"))
                      .size(),
                  2)   // the start's look, then the writer's
            << logged.join(QLatin1Char('\n')).toStdString();
    }
    QFile::remove(record);
}
