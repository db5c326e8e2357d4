/*
 * Checks MFile's path and file helpers and the FFileReplace dialog. Path splitting accepts either
 * separator, extension stripping cuts at the first dot, and a missing folder is written to the
 * program log in the test home. The KillFileTest fixture replaces the pause between delete
 * attempts with a hook that records each wait and can write the file back. It also replaces the
 * process end with a throw, so the retry limit and the fatal path run without sleeping or exiting.
 * The dialog tests cover the size text format and how the buttons and Escape set Yes.
 */
#include "FFileReplace.h"
#include "MFile.h"
#include "MGlobalsFatal.h"
#include "ScriptedPrompt.h"
#include "TestHome.h"
#include "Vb.h"
#include <QFile>
#include <QDir>
#include <QTest>
#include <gtest/gtest.h>

TEST(MFile, SplitPathAtEitherSeparator) {
    // The name is whatever follows the last / or \, and the folder keeps that separator; a path
    // that ends in a separator has an empty name.
    struct Case { const char* path; const char* name; const char* folder; } cases[] = {
        {R"(C:\Data\run1.evq)", "run1.evq", R"(C:\Data\)"},
        {"/home/user/data/run1.evq", "run1.evq", "/home/user/data/"},
        {R"(/home/user\mixed/run.kvm)", "run.kvm", R"(/home/user\mixed/)"},
        {"plain.txt", "plain.txt", ""},
        {"folder/", "", "folder/"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        QString name, folder;
        MFile::SplitPath(c.path, name, folder);
        EXPECT_EQ(name, c.name) << c.path;
        EXPECT_EQ(folder, c.folder) << c.path;
        EXPECT_EQ(MFile::FileNamePart(c.path), c.name);
    }
}

TEST(MFile, StripExtensionCutsAtTheFirstDot) {
    EXPECT_EQ(MFile::StripExtension("decay.old.evq"), "decay");
    EXPECT_EQ(MFile::StripExtension("noext"), "noext");
    // The first dot is at position 0, so nothing is left.
    EXPECT_EQ(MFile::StripExtension(".hidden"), "");
}

TEST(MFile, ExistenceTestsTellFilesFromFolders) {
    TestHome home;
    const QString file = home.Path() + "/a.evq";
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_TRUE(MFile::FileExists(file));
    EXPECT_TRUE(MFile::PathExists(home.Path()));
    EXPECT_TRUE(MFile::IsFolder(home.Path()));
    EXPECT_FALSE(MFile::FileExists(home.Path()));
    EXPECT_FALSE(MFile::FileExists(home.Path() + "/missing"));
    // The only call with the missing path is FileExists, so its failure is logged under the
    // MFile.IsFolder name.
    QFile log(home.Path() + "/Kestrova.log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains(("MFile.IsFolder: " + home.Path() + "/missing - no such folder").toUtf8()));
}

TEST(MFile, KillFileDeletesAndIgnoresAMissingFile) {
    TestHome home;
    const QString file = home.Path() + "/temp.dat";
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    MFile::KillFile(file);
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_NO_THROW(MFile::KillFile(file)); // already gone
    // KillUserFile on a file that no longer exists still returns true.
    EXPECT_TRUE(MFile::KillUserFile(file));
}

namespace {
// Thrown by the process-end hook, so a fatal error unwinds back to the test carrying the exit code
// instead of ending the test process.
struct KillFileEnd {
    int code;
};

// Another program that writes the file again after each deletion, for the first `comebacks`
// pauses; records the pauses and how often the file was there to be deleted.
class KillFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        file = home.Path() + "/temp.dat";
        Write();
        MGlobals::SetProcessEndHook([](int code) { throw KillFileEnd{code}; });
        // Records each pause, and for as long as at most `comebacks` pauses have passed, writes
        // the file back so the next delete attempt finds it.
        MFile::SetKillFilePause([this](qint32 waitMs) {
            pauses.push_back(waitMs);
            if (static_cast<int>(pauses.size()) <= comebacks) Write();
        });
    }
    void TearDown() override {
        // Resets both hooks so later tests get real pauses and a real process end.
        MFile::SetKillFilePause(nullptr);
        MGlobals::SetProcessEndHook(nullptr);
    }
    void Write() {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("held");
    }
    QString LogText() {
        QFile log(home.Path() + "/Kestrova.log");
        return log.open(QIODevice::ReadOnly) ? QString::fromLatin1(log.readAll()) : QString();
    }
    TestHome home;
    // Answers the message boxes and records them; the fatal error's box needs a queued OK.
    Ui::ScriptedPrompt prompt;
    QString file;
    int comebacks = 0;
    std::vector<qint32> pauses;
};
} // namespace

// Deleted on the fifth and last attempt: a success, not a fatal error.
TEST_F(KillFileTest, AFileGoneOnTheFifthAttemptIsDeleted) {
    // Four pauses write the file back and the fifth does not, so five pauses of 20 ms are recorded
    // and the file ends up gone.
    comebacks = 4;
    EXPECT_NO_THROW(MFile::KillFile(file, 20));
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(pauses, (std::vector<qint32>(5, 20)));
    EXPECT_TRUE(prompt.Asks().empty());
    EXPECT_FALSE(LogText().contains("failed to kill file"));
}

// Still there after five attempts: the program's fatal error, which ends the program.
TEST_F(KillFileTest, AFileStillThereAfterFiveAttemptsIsFatal) {
    // All five pauses write the file back, so it is still there after the last attempt and the
    // fatal error shows one box and ends with code 1.
    comebacks = 5;
    prompt.QueueMsgBox(Ui::OK);
    try {
        MFile::KillFile(file, 20);
        ADD_FAILURE() << "KillFile returned";
    } catch (const KillFileEnd& end) {
        EXPECT_EQ(end.code, 1);
    }
    EXPECT_EQ(pauses.size(), 5u);   // no sixth attempt
    ASSERT_EQ(prompt.Asks().size(), 1u);
    EXPECT_TRUE(prompt.LastAsk().Text.contains("MFile.KillFile: failed to kill file " + file));
    EXPECT_TRUE(LogText().contains("MGlobals.FatalError: MFile.KillFile: failed to kill file " + file));
}

// Without a wait there is no pause, and a file that is gone after the first attempt needs no
// second one.
TEST_F(KillFileTest, NoWaitMeansNoPause) {
    // comebacks would write the file back, but without a wait argument the hook is never called.
    comebacks = 5;
    MFile::KillFile(file);
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(pauses.empty());
}

TEST(MFile, KillUserFileRefusesAFolder) {
    TestHome home;
    QDir(home.Path()).mkdir("sub");
    EXPECT_FALSE(MFile::KillUserFile(home.Path() + "/sub"));
    EXPECT_TRUE(QDir(home.Path() + "/sub").exists());
}

TEST(FFileReplace, SizeTexts) {
    struct Case { qint64 bytes; const char* text; } cases[] = {
        {0, "0 bytes"}, {1000, "1000 bytes"}, {1023, "1023 bytes"}, {1024, "1KB"}, {1536, "1.5KB"},
        {1048575, "1,024KB"}, {1048576, "1MB"}, {2359296, "2.25MB"}, {5000000000LL, "4,768.37MB"},
    };
    for (const auto& c : cases) EXPECT_EQ(FFileReplace::SizeText(c.bytes), c.text) << c.bytes;
}

TEST(FFileReplace, ShowsTheTargetAndAnswersYesOnlyForYes) {
    TestHome home;
    const QString file = home.Path() + "/Run 1.evq";
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(1536, 'x'));
    f.close();

    FFileReplace dlg;
    dlg.TargetFilename = file;
    dlg.Refresh();
    EXPECT_EQ(dlg.FilenameText(), "The folder already contains a file named 'Run 1.evq'.");
    // Refresh cuts TargetFilename down to its name part.
    EXPECT_EQ(dlg.TargetFilename, "Run 1.evq");
    EXPECT_EQ(dlg.SizeLabelText(), "1.5KB");
    EXPECT_TRUE(dlg.DateLabelText().startsWith("modified on "));
    dlg.Refresh(); // activating again keeps the texts
    EXPECT_EQ(dlg.SizeLabelText(), "1.5KB");

    // Button 0 sets Yes; Escape on the shown dialog clears it even after it was set back to true.
    dlg.ButtonClick(0);
    EXPECT_TRUE(dlg.Yes);
    dlg.Yes = true;
    dlg.show();
    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_FALSE(dlg.Yes);
    dlg.ButtonClick(7); // an unknown button changes nothing
    EXPECT_FALSE(dlg.Yes);
}
