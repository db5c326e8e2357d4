// How a data set reaches the disk: built under "<name>.data", closed, checked and renamed over
// the target. A failure at any step (a write that runs out of room, a rename that cannot
// happen, a folder that is not there) leaves the existing target untouched and no temporary
// file behind; a leftover temporary file is replaced, never extended.
#include "CfbBatch.h"
#include "DataSetDump.h"
#include "DiskFullFrom.h"
#include "MStorage.h"
#include "ScriptedPrompt.h"
#include "Storage.h"
#include "Stream.h"
#include "TcspcDataSet.h"
#include "TcspcDataSetFile.h"
#include "LeftoverFile.h"
#include "TestHome.h"
#include "TestMain.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <csignal>
#include <optional>
#include <sys/resource.h>

namespace {

TcspcDataSet::Description Small(qint32 channels = 3) {
    TcspcDataSet::Description d;
    d.Application = QStringLiteral("A");
    d.UserName = QStringLiteral("u");
    d.FileTitle = QStringLiteral("x.evq");
    d.TCal = 0.05f;
    d.Decay.Data = VbArray<float>(1, channels);
    for (qint32 i = 1; i <= channels; ++i) d.Decay.Data(i) = static_cast<float>(i);
    d.Decay.Name = QStringLiteral("Decay");
    return d;
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void WriteText(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Child process: writes a large data set over argv[0] with the file size limited, so the engine's
// writes fail part-way. Exit 0 when the writer raised as it should, 1 when it claimed success.
KV_TEST_HELPER(evq_write_until_full) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 48 * 1024;
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
    try {
        TcspcDataSet::WriteFile(args.value(0), Small(30000));
    } catch (const AppError& e) {
        return e.Number == 0 ? 2 : 0;
    }
    return 1;
}

class EvqReplace : public ::testing::Test {
protected:
    QString Path() const { return home.Path() + QStringLiteral("/run.evq"); }
    QString Temp() const { return Path() + QStringLiteral(".data"); }
    TestHome home;
    Ui::ScriptedPrompt prompt;
};

TEST_F(EvqReplace, TargetIsReplacedOnlyByTheRenameOfTheClosedFile) {
    WriteText(Path(), "old");
    bool sawClosed = false;
    TcspcDataSet::WriteFile(Path(), Small(), [&] {
        sawClosed = true;
        // Closed, complete, not yet in place: the old target is still there.
        EXPECT_EQ(ReadAll(Path()), QByteArray("old"));
        EXPECT_NE(DataSetDump::Dump(Temp()).indexOf(QStringLiteral("Decays/1/")), -1);
    });
    EXPECT_TRUE(sawClosed);
    EXPECT_FALSE(QFileInfo::exists(Temp()));
    EXPECT_NE(DataSetDump::Dump(Path()).indexOf(QStringLiteral("Decays/1/")), -1);
}

// A file measured into that holds no part whole never replaces a file at its target: nothing
// there, it takes the name as written; something there (a file, a link, or one put there while
// it was measured), it is removed and what is there stays.
TEST_F(EvqReplace, AMeasureThatHoldsNothingTakesTheNameOnlyWhereNothingIsThere) {
    enum class There { Nothing, File, Link, FileMeanwhile };
    const struct {
        const char* Name;
        There At;
    } cases[] = {{"nothing", There::Nothing},
                 {"a file", There::File},
                 {"a link", There::Link},
                 {"a file put there meanwhile", There::FileMeanwhile}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QFile::remove(Path());
        if (c.At == There::File) WriteText(Path(), "earlier");
        if (c.At == There::Link) {
            ASSERT_TRUE(QFile::link(home.Path() + QStringLiteral("/gone"), Path()));
        }
        const bool inPlace = TcspcDataSetFile::MeasureIntoTemporary(
            Path(),
            [&](const std::shared_ptr<Storage>& root) {
                Cfb::Batch unit = MStorage::WriteUnit(root.get());
                TcspcDataSetFile::PutValue(*root->CreateStorage(QStringLiteral("Decays")), QStringLiteral("ElementCount"),
                                           QVariant::fromValue(qint16(0)));
                ASSERT_TRUE(unit.End().Ok());
                if (c.At == There::FileMeanwhile) WriteText(Path(), "earlier");
            },
            [] { return false; });
        EXPECT_EQ(inPlace, c.At == There::Nothing);
        EXPECT_FALSE(QFileInfo::exists(Temp()) || QFileInfo(Temp()).isSymLink());
        switch (c.At) {
        case There::Nothing: {
            const std::shared_ptr<Storage> root = MStorage::OpenStorageFile(Path());
            ASSERT_TRUE(root);
            const std::shared_ptr<Storage> decays = root->OpenStorage(QStringLiteral("Decays"));
            ASSERT_TRUE(decays);
            EXPECT_EQ(decays->OpenStream(QStringLiteral("ElementCount"))->ReadData(vbInteger).toInt(), 0);
            break;
        }
        case There::File:
        case There::FileMeanwhile: EXPECT_EQ(ReadAll(Path()), QByteArray("earlier")); break;
        case There::Link: EXPECT_TRUE(QFileInfo(Path()).isSymLink()); break;
        }
    }
}

TEST_F(EvqReplace, LeftoverTemporaryFileIsReplacedNotExtended) {
    // First a complete data set left under the temporary name, then a save: the new file holds
    // one entry numbered 1, not a second entry behind the old one, and the leftover's decay is
    // kept beside it with one box.
    TcspcDataSet::WriteFile(Temp(), Small());
    ASSERT_TRUE(QFileInfo::exists(Temp()));
    const QByteArray left = ReadAll(Temp());
    prompt.QueueMsgBox(Ui::OK);
    TcspcDataSet::WriteFile(Path(), Small());
    const QStringList dump = DataSetDump::Paths(DataSetDump::Dump(Path()));
    EXPECT_TRUE(dump.contains(QStringLiteral("Decays/1/")));
    EXPECT_FALSE(dump.contains(QStringLiteral("Decays/2/")));
    EXPECT_FALSE(QFileInfo::exists(Temp()));
    EXPECT_EQ(ReadAll(home.Path() + QStringLiteral("/run (kept 1).evq")), left);
    EXPECT_EQ(prompt.MsgBoxTexts().size(), 1);
    EXPECT_EQ(prompt.Pending(), 0u);

    // A leftover that is no compound file at all is replaced too.
    WriteText(Temp(), "garbage");
    TcspcDataSet::WriteFile(Path(), Small());
    EXPECT_FALSE(QFileInfo::exists(Temp()));
}

TEST_F(EvqReplace, LeftoverLinkIsRemovedNotFollowed) {
    const QString elsewhere = home.Path() + QStringLiteral("/elsewhere");
    WriteText(elsewhere, "keep");
    ASSERT_TRUE(QFile::link(elsewhere, Temp()));
    TcspcDataSet::WriteFile(Path(), Small());
    EXPECT_EQ(ReadAll(elsewhere), QByteArray("keep"));
    EXPECT_FALSE(QFileInfo(Temp()).isSymLink());
    EXPECT_NE(DataSetDump::Dump(Path()).indexOf(QStringLiteral("Decays/1/")), -1);
}

TEST_F(EvqReplace, WriteFailingPartWayLeavesTheTargetAndNoTemporaryFile) {
    WriteText(Path(), "old");
    EXPECT_EQ(TestMain::RunHelper(QStringLiteral("evq_write_until_full"), {Path()}), 0);
    EXPECT_EQ(ReadAll(Path()), QByteArray("old"));
    EXPECT_FALSE(QFileInfo::exists(Temp()));
}

TEST_F(EvqReplace, RenameThatCannotHappenKeepsTheCompleteFileUnderAFreeNameBesideIt) {
    // A folder in the target's place (holding a file) cannot be replaced by a file. The written
    // file is whole, so it is kept beside the target under a name of its own kind, which the
    // commands that open such files list, and the error says where.
    ASSERT_TRUE(QDir().mkpath(Path()));
    WriteText(Path() + QStringLiteral("/inside"), "x");
    const QString kept = home.Path() + QStringLiteral("/run (kept 1).evq");
    try {
        TcspcDataSet::WriteFile(Path(), Small());
        FAIL() << "the rename over a folder succeeded";
    } catch (const AppError& e) {
        EXPECT_NE(e.Number, 0);
        EXPECT_TRUE(e.Description.endsWith(QStringLiteral("(the complete file is kept as ") + QDir::toNativeSeparators(kept) +
                                           QStringLiteral(")")))
            << e.Description.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(Temp()));
    EXPECT_EQ(LeftoverFile::NumberedEntriesIn(kept), LeftoverFile::Holds::Measurement);
    EXPECT_EQ(ReadAll(Path() + QStringLiteral("/inside")), QByteArray("x"));
    // The next save of that name finds nothing left behind and leaves the kept file alone.
    const QByteArray whole = ReadAll(kept);
    ASSERT_TRUE(QDir(Path()).removeRecursively());
    TcspcDataSet::WriteFile(Path(), Small(5));
    EXPECT_TRUE(QFileInfo::exists(Path()));
    EXPECT_FALSE(QFileInfo::exists(Temp()));
    EXPECT_EQ(ReadAll(kept), whole);
    EXPECT_TRUE(prompt.MsgBoxTexts().isEmpty());
}

// A save whose close finds the disk full never replaces the target, which stays byte for byte:
// the file written is kept beside it under a name of its own kind (a series measured straight
// into it exists nowhere else), and the error says it lacks its last writes and where it is.
TEST_F(EvqReplace, ASaveWhoseCloseFailsLeavesTheTargetAndKeepsTheFileBesideIt) {
    WriteText(Path(), "old");
    const QString kept = home.Path() + QStringLiteral("/run (kept 1).evq");
    std::optional<DiskFullFrom> full;
    std::optional<Cfb::Batch> open;
    try {
        TcspcDataSetFile::WriteThroughTemporary(Path(), [&](const std::shared_ptr<Storage>& root) {
            TcspcDataSetFile::PutValue(*root, QStringLiteral("Series"), QVariant(QString(20000, QLatin1Char('s'))));
            // A unit left open that only the close ends, on a disk with no room left.
            full.emplace(QFileInfo(Temp()).size());
            ASSERT_TRUE(full->Set());
            open.emplace(*root->PlatformStorage()->File);
        });
        ADD_FAILURE() << "a save whose close failed was taken as done";
    } catch (const AppError& e) {
        EXPECT_NE(e.Number, 0);
        EXPECT_TRUE(e.Description.endsWith(QStringLiteral("(the file written lacks its last writes; it is kept as ") +
                                           QDir::toNativeSeparators(kept) + QStringLiteral(")")))
            << e.Description.toStdString();
    }
    full.reset();
    open.reset();
    EXPECT_EQ(ReadAll(Path()), QByteArray("old"));
    EXPECT_FALSE(QFileInfo::exists(Temp()));
    EXPECT_TRUE(QFileInfo::exists(kept));
    EXPECT_TRUE(prompt.MsgBoxTexts().isEmpty());
}

TEST_F(EvqReplace, MissingFolderRaisesAndCreatesNothing) {
    const QString path = home.Path() + QStringLiteral("/no/such/run.evq");
    try {
        TcspcDataSet::WriteFile(path, Small());
        FAIL() << "written into a missing folder";
    } catch (const AppError& e) {
        EXPECT_EQ(e.Number, TcspcDataSetFile::ErrPathFileAccess);
    }
    EXPECT_FALSE(QFileInfo::exists(home.Path() + QStringLiteral("/no")));
}


// Rewriting a value or an array with a shorter one into a file that already holds it: the
// stream is cut to the new value, so neither a stale tail nor a false write error follows.
TEST_F(EvqReplace, ShorterRewriteCutsTheStreamToTheNewValue) {
    bool created = false;
    const std::shared_ptr<Storage> root = MStorage::CreateStorageFile(Path(), created, true);
    ASSERT_TRUE(root);
    TcspcDataSetFile::PutValue(*root, QStringLiteral("Name"), QVariant(QStringLiteral("a long first name")));
    TcspcDataSetFile::PutSingles(*root, QStringLiteral("Curve"), VbArray<float>(1, 20));
    TcspcDataSetFile::PutValue(*root, QStringLiteral("Name"), QVariant(QStringLiteral("ab")));
    VbArray<float> shorter(1, 2);
    shorter(1) = 1.5f;
    shorter(2) = 2.5f;
    TcspcDataSetFile::PutSingles(*root, QStringLiteral("Curve"), shorter);

    const std::shared_ptr<Stream> name = root->OpenStream(QStringLiteral("Name"));
    ASSERT_TRUE(name);
    EXPECT_EQ(name->Stat().Record().cbSize, 4u + 2u * 2u);
    EXPECT_EQ(name->ReadData(vbString).toString(), QStringLiteral("ab"));
    const std::shared_ptr<Stream> curve = root->OpenStream(QStringLiteral("Curve"));
    ASSERT_TRUE(curve);
    EXPECT_EQ(curve->Stat().Record().cbSize, 8u + 2u * sizeof(float));
    const VbArray<float> back = curve->ReadBufSng();
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(back(1), 1.5f);
    EXPECT_EQ(back(2), 2.5f);
}

}
