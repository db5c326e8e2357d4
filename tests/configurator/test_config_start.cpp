// The configurator's start on a settings file it cannot use as it is, which the main program
// would keep aside as damaged: it is said at once, naming the file and the reason, before any
// page is shown.
#include "ConfiguratorFixture.h"
#include "MAppGUIDs.h"
#include "NoFileAtName.h"
#include "TestMain.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class ConfiguratorStartTest : public ConfiguratorTest {
protected:
    QString Hive() { return Raw().HiveFilePath(Reg::HKEY_LOCAL_MACHINE); }
    void WriteHive(const QByteArray& bytes) {
        QFile f(Hive());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    static QByteArray ReadAll(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

// Damaged files of the kinds the main program keeps aside at its start. The configurator keeps
// each aside the same way before its pages show, and says so in one box naming the file, what
// is wrong with it and where it was kept; what the user then sets on the pages is saved.
TEST_F(ConfiguratorStartTest, ADamagedSettingsFileIsKeptAsideAndNamedBeforeThePagesShow) {
    const QByteArray head("KestrovaRegistryHive 1\nK \"\"\nK \"SOFTWARE\\Valdane%20Corvel%20Aslit%20QTM\\Kestrova\\KVHub\"\n");
    QByteArray deep("KestrovaRegistryHive 1\nK \"\"\nK \"SOFTWARE\\Valdane%20Corvel%20Aslit%20QTM\\Kestrova\\Settings");
    for (int i = 0; i < 20000; ++i) deep += "\\a";
    deep += "\"\nEnd\n";
    const QByteArray whole = head + "V \"Port\" 1 :3300\nV \"Present\" 1 :5472756500\nEnd\n";
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"keys 20,000 deep", deep},
        {"a value of 1 MiB + 1", head + "V \"Big\" 3 :" + QByteArray(Reg::MaxValueBytes + 1, 'a').toHex() + "\nEnd\n"},
        {"a raw NUL", head + QByteArray("V \"Po\0rt\" 1 :3300\nEnd\n", 21)},
        {"a value twice", head + "V \"Port\" 1 :3300\nV \"Port\" 1 :3400\nEnd\n"},
        {"cut in half", whole.left(whole.size() / 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TestHome computer;
        prompt.Clear();
        WriteHive(c.bytes);
        const QString reason = Raw().DamageReason(Reg::HKEY_LOCAL_MACHINE);
        ASSERT_FALSE(reason.isEmpty());
        const QString kept = QFileInfo(Hive()).absolutePath() + QStringLiteral("/HKLM (damaged 1).hive");

        AFConfigurator w;
        prompt.QueueMsgBox(Ui::OK);
        ASSERT_TRUE(w.Start());
        ASSERT_EQ(prompt.Asks().size(), 1u);
        EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("The settings file ") + Hive() + QStringLiteral(" is damaged: ") + reason +
                                             QStringLiteral(". It is kept as ") + kept +
                                             QStringLiteral(", and KVConfigurator starts with fresh settings."));
        EXPECT_EQ(prompt.LastAsk().Style, Ui::Exclamation);
        EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("KVConfigurator"));
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(ReadAll(kept), c.bytes);

        // The work on the pages is kept.
        Type(w.txtMonoName[0], QStringLiteral("Excitation"));
        EXPECT_TRUE(w.btnOK_Click());
        EXPECT_EQ(prompt.Asks().size(), 1u);
        EXPECT_EQ(Stored(QStringLiteral("KVHub\\Motor"), QStringLiteral("DeviceNameAt1")), QStringLiteral("Excitation"));
        EXPECT_EQ(ReadAll(kept), c.bytes);
    }
}

// A sound settings file starts the configurator without a word.
TEST_F(ConfiguratorStartTest, ASoundSettingsFileStartsWithoutABox) {
    Store(QStringLiteral("KVHub"), QStringLiteral("Port"), QStringLiteral("3"));
    const QByteArray before = ReadAll(Hive());
    AFConfigurator w;
    ASSERT_TRUE(w.Start());
    EXPECT_TRUE(prompt.Asks().empty());
    EXPECT_EQ(w.cboHubPort->currentText(), QStringLiteral("3"));
    EXPECT_EQ(ReadAll(Hive()), before);
    w.btnCancel_Click();
}

// A damaged file that cannot be kept aside (its folder may not be written) would leave every
// change on the pages unsaved: the configurator says so and why, and does not start; the file
// stays as it was, and the main program may start again.
TEST_F(ConfiguratorStartTest, ADamagedFileThatCannotBeKeptAsideStopsTheStart) {
    {
        AFConfigurator first;   // the mark's file made while the folder may be written
        ASSERT_TRUE(first.TakeMark());
        first.close();
    }
    const QByteArray damaged("KestrovaRegistryHive 1\nK \"\"\nK \"SOFTWARE\"\n");
    WriteHive(damaged);
    const QString reason = Raw().DamageReason(Reg::HKEY_LOCAL_MACHINE);
    ASSERT_FALSE(reason.isEmpty());
    const QByteArray folder = QFile::encodeName(AppPaths::RegistryRoot());
    ASSERT_EQ(::chmod(folder.constData(), 0555), 0);
    struct Restore {
        QByteArray folder;
        ~Restore() { ::chmod(folder.constData(), 0700); }
    } restore{folder};

    AFConfigurator w;
    prompt.QueueMsgBox(Ui::OK);
    EXPECT_FALSE(w.Start());
    EXPECT_FALSE(w.isVisible());
    ASSERT_EQ(prompt.Asks().size(), 1u);
    const QString text = prompt.LastAsk().Text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("The settings file ") + Hive() + QStringLiteral(" is damaged: ") + reason +
                                QStringLiteral(". It could not be kept aside (")))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("), so KVConfigurator cannot save what you change: mend the file or move it away, then "
                                             "start KVConfigurator again.")))
        << text.toStdString();
    EXPECT_EQ(prompt.LastAsk().Style, Ui::Critical);
    EXPECT_EQ(ReadAll(Hive()), damaged);
    EXPECT_FALSE(MAppGUIDs::FindWindowWithProperty(MAppGUIDs::ConfigAppProperty));
}


// Child process: the configurator's start on whatever stands at the settings file's name. The
// one box's text goes to argv[0]; 0 when the configurator started.
KV_TEST_WIDGET_HELPER(configurator_start_on_a_hive_that_is_no_file) {
    Ui::ScriptedPrompt prompt;
    prompt.QueueMsgBox(Ui::OK);
    AFConfigurator window;
    const bool started = window.Start();
    QFile out(args.value(0));
    if (!out.open(QIODevice::WriteOnly)) return 3;
    out.write(prompt.MsgBoxTexts().join(QLatin1Char('|')).toUtf8());
    return started ? 0 : 1;
}

} // namespace

// A named pipe, a link to a device, a folder, a socket or a link to a folder at a settings
// file's name is told as a damaged file within seconds: kept aside, named with what it is, and
// the configurator starts with fresh settings (it never waits on the pipe nor reads the device
// without end, and never takes a folder for a file it may not read).
TEST(ConfiguratorStartOnNoFile, ASettingsFileThatIsNoFileIsKeptAsideWithoutWaiting) {
    std::vector<std::pair<QString, NoFileAtName>> cases;
    for (const NoFileAtName& c : EveryNoFileAtName()) cases.emplace_back(QStringLiteral("HKLM"), c);
    for (const NoFileAtName& c : EveryNoFileAtName())
        if (QByteArray(c.Name) == "a folder" || QByteArray(c.Name) == "a socket") cases.emplace_back(QStringLiteral("HKCU"), c);
    for (const auto& [root, c] : cases) {
        SCOPED_TRACE(c.Name);
        SCOPED_TRACE(root.toStdString());
        const TestHome computer;
        const QString hive = AppPaths::RegistryRoot() + QLatin1Char('/') + root + QStringLiteral(".hive");
        ASSERT_TRUE(c.Make(QFile::encodeName(hive)));
        QString words;
        EXPECT_EQ(NoFileChildRun(QStringLiteral("configurator_start_on_a_hive_that_is_no_file"), computer.Path() + QStringLiteral("/box.txt"),
                                 words),
                  0);
        const QString kept = AppPaths::RegistryRoot() + QLatin1Char('/') + root + QStringLiteral(" (damaged 1).hive");
        EXPECT_EQ(words, QStringLiteral("The settings file ") + hive + QStringLiteral(" is damaged: it is ") + QString::fromLatin1(c.Kind) +
                             QStringLiteral(", not a settings file. It is kept as ") + kept +
                             QStringLiteral(", and KVConfigurator starts with fresh settings."));
        struct stat st {};
        EXPECT_EQ(::lstat(QFile::encodeName(kept).constData(), &st), 0);
    }
}

namespace {
} // namespace
