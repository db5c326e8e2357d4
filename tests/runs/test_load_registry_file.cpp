// Tools > Load Registry File: what it refuses and says of the file chosen, what it skips, and
// where its dialog opens.
#include "AppPaths.h"
#include "MGlobalsSettings.h"
#include "NoFileAtName.h"
#include "Registry.h"
#include "RunFixture.h"
#include "VersionInfo.h"
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

class LoadRegistryFileTest : public RunTest {};

} // namespace

// Load Registry File of a settings key nested 20,000 levels deep: one box names the file and
// what is wrong with it, the program goes on, and the settings take nothing from the file.
TEST_F(LoadRegistryFileTest, RefusesAKeyTooDeepWithOneBox) {
    MGlobals::SaveSetting(VersionInfo::Title(), QStringLiteral("Settings"), QStringLiteral("Kept"), QStringLiteral("yes"));
    const QString hive = AppPaths::Registry().HiveFilePath(Reg::HKEY_LOCAL_MACHINE);

    QTemporaryDir folder;
    const QString file = folder.path() + QStringLiteral("/deep.reg");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QByteArray key("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Valdane Corvel Aslit QTM\\Kestrova\\Settings");
    for (int i = 0; i < 20000; ++i) key += "\\a";
    f.write("Windows Registry Editor Version 5.00\r\n" + key + "]\r\n\"X\"=\"1\"\r\n");
    f.close();
    prompt.QueueOpenFile(file);
    prompt.QueueMsgBox(Ui::OK);
    w.DispatchTool(QStringLiteral("LoadReg"));
    ASSERT_EQ(prompt.MsgBoxTexts(), QStringList{QStringLiteral("Error updating registry\r\n\r\nNothing was loaded from ") + file +
                                                QStringLiteral(": line 2 names a key 20004 levels deep; a key lies at most 512 levels "
                                                               "deep. The settings are as they were.")});
    // Only the folder the file came from is remembered.
    EXPECT_FALSE(AppPaths::Registry().KeyExists(Reg::HKEY_LOCAL_MACHINE,
                                                QStringLiteral("SOFTWARE\\Valdane Corvel Aslit QTM\\Kestrova\\Settings\\a")));
    EXPECT_LT(QFileInfo(hive).size(), 20000);
    EXPECT_EQ(MGlobals::GetSetting(VersionInfo::Title(), QStringLiteral("Settings"), QStringLiteral("Kept"), QString()),
              QStringLiteral("yes"));
}

// Load Registry File on what is no file (a named pipe, a device, a folder, a socket) is refused
// at once in the box every other reader gives it, which names the file and what it is, and on a
// file past the reader's bound with a box that names the bound: never a window held on a pipe.
TEST_F(LoadRegistryFileTest, NamesWhatTheChosenFileIs) {
    QTemporaryDir folder;
    const QString nothing = QStringLiteral(". The settings are as they were.");
    for (const NoFileAtName& c : EveryNoFileAtName()) {
        SCOPED_TRACE(c.Name);
        const QString file = folder.path() + QStringLiteral("/chosen.reg");
        RemoveNoFileAt(QFile::encodeName(file));
        ASSERT_TRUE(c.Make(QFile::encodeName(file)));
        const PipeRelease release(QFile::encodeName(file));
        prompt.Clear();
        prompt.QueueOpenFile(file);
        prompt.QueueMsgBox(Ui::OK);
        QElapsedTimer took;
        took.start();
        w.DispatchTool(QStringLiteral("LoadReg"));
        EXPECT_LT(took.elapsed(), 2000);
        EXPECT_EQ(prompt.MsgBoxTexts(), QStringList{QStringLiteral("The file ") + file + QStringLiteral(" could not be opened: it is ") +
                                                    QString::fromLatin1(c.Kind) +
                                                    QStringLiteral(", not a file.\r\n\r\nThe settings are as they were.")});
        EXPECT_EQ(prompt.LastAsk().Style & 0x70, Ui::Exclamation);
        EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Load Registry File"));
        RemoveNoFileAt(QFile::encodeName(file));
    }
    const QString large = folder.path() + QStringLiteral("/large.reg");
    {
        QFile f(large);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(16 * 1024 * 1024 + 1));
    }
    prompt.Clear();
    prompt.QueueOpenFile(large);
    prompt.QueueMsgBox(Ui::OK);
    w.DispatchTool(QStringLiteral("LoadReg"));
    EXPECT_EQ(prompt.MsgBoxTexts(), QStringList{QStringLiteral("Error updating registry\r\n\r\nNothing was loaded from ") + large +
                                                QStringLiteral(": it is larger than the 16 MB a registry file may have") + nothing});
}

// Load Registry File of a file that gives the settings values and holds others besides: the
// values inside are taken, and the box says how many were skipped and why, as the box of a file
// that gives nothing does. A file whose every line is taken says the update alone.
TEST_F(LoadRegistryFileTest, SaysWhatItSkippedBesidesTheValuesItTook) {
    const QByteArray inside = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Valdane Corvel Aslit QTM\\Kestrova\\Settings]\r\n";
    QByteArray taken;
    for (int i = 0; i < 10; ++i) taken += "\"K" + QByteArray::number(i) + "\"=\"" + QByteArray::number(i) + "\"\r\n";
    QByteArray outside;
    for (int i = 0; i < 1000; ++i) outside += "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other\\k" + QByteArray::number(i) + "]\r\n\"v\"=\"1\"\r\n";
    const struct {
        const char* what;
        QByteArray body;
        QString box;
    } cases[] = {
        {"every value taken", inside + taken, QStringLiteral("Registry updated, please restart Kestrova")},
        {"keys outside", inside + taken + outside,
         QStringLiteral("Registry updated, please restart Kestrova.\r\n\r\nNot all of the file was loaded: 1000 keys lie outside the "
                        "program's settings. Those were skipped; the log names the lines skipped.")},
        {"keys outside and a value not read", inside + taken + "\"Blob\"=hex:01,02\r\n" + outside,
         QStringLiteral("Registry updated, please restart Kestrova.\r\n\r\nNot all of the file was loaded: 1000 keys lie outside the "
                        "program's settings; 1 value is of a type that is not read. Those were skipped; the log names the lines "
                        "skipped.")},
    };
    QTemporaryDir folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = folder.path() + QStringLiteral("/some.reg");
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("Windows Registry Editor Version 5.00\r\n\r\n" + c.body);
        f.close();
        prompt.Clear();
        prompt.QueueOpenFile(file);
        prompt.QueueMsgBox(Ui::OK);
        w.DispatchTool(QStringLiteral("LoadReg"));
        EXPECT_EQ(prompt.MsgBoxTexts(), QStringList{c.box});
        EXPECT_EQ(MGlobals::GetSetting(VersionInfo::Title(), QStringLiteral("Settings"), QStringLiteral("K9"), QString()), QStringLiteral("9"));
        MGlobals::SaveSetting(VersionInfo::Title(), QStringLiteral("Settings"), QStringLiteral("K9"), QStringLiteral("before"));
    }
}

// Load Registry File opens where registry files were last loaded from, else in the home folder.
TEST_F(LoadRegistryFileTest, OpensWhereTheLastOneCameFrom) {
    prompt.QueueOpenFile(std::nullopt);
    w.DispatchTool(QStringLiteral("LoadReg"));
    ASSERT_EQ(prompt.LastAsk().kind, Ui::ScriptedPrompt::Kind::OpenFile);
    EXPECT_EQ(prompt.LastAsk().Request.InitialDir, QDir::homePath());

    QTemporaryDir folder;
    const QString file = folder.path() + QStringLiteral("/settings.reg");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("REGEDIT4\r\n");
    f.close();
    prompt.QueueOpenFile(file);
    prompt.QueueMsgBox(Ui::OK);
    w.DispatchTool(QStringLiteral("LoadReg"));
    prompt.QueueOpenFile(std::nullopt);
    w.DispatchTool(QStringLiteral("LoadReg"));
    EXPECT_EQ(prompt.LastAsk().Request.InitialDir, folder.path());
}
