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
#include "TestMain.h"
#include "TresDataSet.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <csignal>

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
