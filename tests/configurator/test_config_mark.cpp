// The configuration program's mark across two processes: the main program refuses to start
// while KVConfigurator runs, and starts once it has gone. A mark that cannot be made is not
// taken for another configurator.
#include "QtPrinters.h"
#include "AFConfigurator.h"
#include "AMMain.h"
#include "TestMain.h"
#include "AppPaths.h"
#include "ConfiguratorPath.h"
#include "MAppGUIDs.h"
#include "ScriptedPrompt.h"
#include "SmallDisk.h"
#include "TestHome.h"
#include "TestMain.h"
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QFile>
#include <QFileSystemWatcher>
#include <QProcess>
#include <QTimer>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Waits, without sleeping, until the configurator has taken its mark (the lock file holds its
// owner's details) or the process ends (or 30 s pass), then asks whether a live process holds
// it. Only the file is watched: probing the mark takes its lock for a moment, which would race
// with the configurator taking it, and a probe while the file is still empty would see a mark
// that a configurator stopped at that instant leaves behind for good.
bool MarkWaitHeld(QProcess& process) {
    const QString mark = MAppGUIDs::MarkFilePath(MAppGUIDs::ConfigAppProperty);
    QFileSystemWatcher watcher({AppPaths::RegistryRoot()});
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    auto check = [&] {
        const QFileInfo file(mark);
        if (file.exists() && !watcher.files().contains(mark)) watcher.addPath(mark);   // to hear its details written
        if ((file.exists() && file.size() > 0) || process.state() == QProcess::NotRunning) loop.quit();
    };
    QObject::connect(&watcher, &QFileSystemWatcher::directoryChanged, &loop, check);
    QObject::connect(&watcher, &QFileSystemWatcher::fileChanged, &loop, check);
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(30000);
    QTimer::singleShot(0, &loop, check);
    loop.exec();
    return MAppGUIDs::FindWindowWithProperty(MAppGUIDs::ConfigAppProperty);
}

} // namespace

TEST(ConfiguratorMark, TheMainProgramRefusesToStartWhileTheConfiguratorRuns) {
    TestHome home;
    Ui::ScriptedPrompt prompt;
    QProcess configurator;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    configurator.setProcessEnvironment(env);   // TestHome's program folder and registry
    configurator.start(QStringLiteral(KV_CONFIGURATOR_EXE), {});
    ASSERT_TRUE(configurator.waitForStarted(TestMain::kOutsideProgramMs));
    ASSERT_TRUE(MarkWaitHeld(configurator)) << configurator.readAllStandardError().toStdString();

    prompt.QueueMsgBox(Ui::OK);
    EXPECT_TRUE(AMMain::ConfigProgramRunning());
    ASSERT_EQ(prompt.Asks().size(), 1u);
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("Kestrova cannot run concurrently with the System Configuration application.\r\n\r\n"
                                                    "Please close the System Configuration application before running Kestrova."));

    configurator.terminate();
    ASSERT_TRUE(configurator.waitForFinished(TestMain::kOutsideProgramMs));
    EXPECT_FALSE(AMMain::ConfigProgramRunning());
    EXPECT_EQ(prompt.Asks().size(), 1u);
}

// The mark's lock file cannot be made where the settings folder is meant to be: a file stands
// in the folder's place, or in the place of the folder that is to hold it. The start says what
// stands in the way, and not that another configurator runs or that the user may not write there.
TEST(ConfiguratorMark, AMarkThatCannotBeMadeSaysWhy) {
    struct Case {
        const char* registry;   // below the home folder, where a file "settings" stands
        const char* why;
    };
    for (const Case& c : {Case{"/settings/registry", " cannot be made, since %HOME%/settings is a file, not a folder"},
                          Case{"/settings", " is a file, not a folder"}}) {
        SCOPED_TRACE(c.registry);
        TestHome home;
        Ui::ScriptedPrompt prompt;
        QFile blocker(home.Path() + QStringLiteral("/settings"));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        qputenv("KESTROVA_REGISTRY", (home.Path() + QLatin1String(c.registry)).toLocal8Bit());
        AppPaths::Reset();

        AFConfigurator window;
        prompt.QueueMsgBox(Ui::OK);
        EXPECT_FALSE(window.Start());
        EXPECT_FALSE(window.isVisible());
        ASSERT_EQ(prompt.Asks().size(), 1u);
        EXPECT_EQ(prompt.LastAsk().Text,
                  QStringLiteral("KVConfigurator cannot start: the settings folder ") + AppPaths::RegistryRoot() +
                      QString::fromLatin1(c.why).replace(QStringLiteral("%HOME%"), home.Path()) +
                      QStringLiteral(".\r\n\r\nKVConfigurator keeps Kestrova from starting while you change the settings, and for "
                                     "that it must write there."));
        EXPECT_FALSE(prompt.LastAsk().Text.contains(QStringLiteral(".lock")));
        EXPECT_EQ(prompt.LastAsk().Style, Ui::Exclamation);
        EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("KVConfigurator"));
    }
}

// A settings folder this user may not write: the mark is refused with the system's reason.
// A folder (or a link to one) at the mark's name is no configurator running: the configurator
// says at once what stands there and does not start, and Kestrova, whose start looks at the same
// mark, goes on. The folder and what it holds stay.
TEST(ConfiguratorMark, AFolderAtTheMarkIsToldAndTakenForNoConfigurator) {
    for (const bool link : {false, true}) {
        SCOPED_TRACE(link ? "a link to a folder" : "a folder");
        TestHome home;
        Ui::ScriptedPrompt prompt;
        const QString mark = MAppGUIDs::MarkFilePath(MAppGUIDs::ConfigAppProperty);
        const QString folder = link ? home.Path() + QStringLiteral("/elsewhere") : mark;
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/inside")));
        if (link) ASSERT_EQ(::symlink(QFile::encodeName(folder).constData(), QFile::encodeName(mark).constData()), 0);

        AFConfigurator window;
        prompt.QueueMsgBox(Ui::OK);
        QElapsedTimer took;
        took.start();
        EXPECT_FALSE(window.Start());
        EXPECT_LT(took.elapsed(), 900);   // not the wait for another configurator to let go
        EXPECT_FALSE(window.isVisible());
        ASSERT_EQ(prompt.Asks().size(), 1u);
        EXPECT_EQ(prompt.LastAsk().Text,
                  QStringLiteral("KVConfigurator cannot start: ") + mark +
                      QStringLiteral(" is a folder, not its mark.\r\n\r\nKVConfigurator keeps Kestrova from starting while you change the "
                                     "settings, and for that it keeps its mark there. Move it away or rename it, then start "
                                     "KVConfigurator again."));
        EXPECT_EQ(prompt.LastAsk().Style, Ui::Exclamation);

        EXPECT_FALSE(AMMain::ConfigProgramRunning());
        EXPECT_EQ(prompt.Asks().size(), 1u);
        EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/inside")).isDir());
    }
}

KV_TEST_HELPER(mark_in_a_folder_that_cannot_be_written) {
    if (!TestMain::LeaveRoot()) return 9;
    QObject window;
    QString whyNot;
    if (MAppGUIDs::SetWindowProperty(&window, MAppGUIDs::ConfigAppProperty, 1, &whyNot)) return 10;
    if (whyNot != QStringLiteral("Permission denied")) return 11;
    return 0;
}

TEST(ConfiguratorMark, AMarkInAFolderThatCannotBeWrittenGivesTheSystemsReason) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can leave the folder to a user who may not write it";
    TestHome home;
    ASSERT_EQ(::chmod(QFile::encodeName(home.Path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(AppPaths::RegistryRoot()).constData(), 0755), 0);
    EXPECT_EQ(TestMain::RunHelper(QStringLiteral("mark_in_a_folder_that_cannot_be_written")), 0);
    // Held by nobody: a configurator that may write there takes it.
    QObject window;
    QString whyNot = QStringLiteral("unchanged");
    EXPECT_TRUE(MAppGUIDs::SetWindowProperty(&window, MAppGUIDs::ConfigAppProperty, 1, &whyNot));
    EXPECT_TRUE(whyNot.isEmpty());
}

// A settings folder that cannot be made where this user may not make folders: the box gives
// the reason the folder was not made, not that of the later open in it ("No such file or
// directory").
KV_TEST_WIDGET_HELPER(configurator_in_a_folder_that_cannot_be_made) {
    if (!TestMain::LeaveRoot()) return 9;
    qputenv("KESTROVA_REGISTRY", (args.value(0) + QStringLiteral("/settings/registry")).toLocal8Bit());
    AppPaths::Reset();
    Ui::ScriptedPrompt prompt;
    AFConfigurator window;
    prompt.QueueMsgBox(Ui::OK);
    if (window.Start()) return 10;
    if (prompt.Asks().size() != 1) return 11;
    const QString expected = QStringLiteral("KVConfigurator cannot start: the settings folder ") + args.value(0) +
                             QStringLiteral("/settings/registry is not there and could not be made (Permission denied).");
    if (!prompt.LastAsk().Text.startsWith(expected)) {
        qWarning("%s", qPrintable(prompt.LastAsk().Text));
        return 12;
    }
    return 0;
}

TEST(ConfiguratorMark, ASettingsFolderThatCannotBeMadeGivesTheReasonItWasNotMade) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can leave the folder to a user who may not write it";
    TestHome home;
    ASSERT_EQ(::chmod(QFile::encodeName(home.Path()).constData(), 0755), 0);
    EXPECT_EQ(TestMain::RunHelper(QStringLiteral("configurator_in_a_folder_that_cannot_be_made"), {home.Path()}), 0);
}

// A settings folder on a full disk: the mark's lock file can be made but not written. The start
// names the full disk, as the settings' own boxes do, rather than saying the system gave no
// reason; with room again the configurator starts.
TEST(ConfiguratorMark, AMarkOnAFullDiskSaysTheDiskIsFull) {
    TestHome home;
    SmallDisk disk;
    if (!disk.Mount(home.Path() + QStringLiteral("/disk"), "64k")) GTEST_SKIP() << "a file system can be mounted by root only";
    qputenv("KESTROVA_REGISTRY", QFile::encodeName(disk.Path()));
    AppPaths::Reset();
    ASSERT_TRUE(disk.Fill());
    Ui::ScriptedPrompt prompt;
    {
        AFConfigurator window;
        prompt.QueueMsgBox(Ui::OK);
        EXPECT_FALSE(window.Start());
        ASSERT_EQ(prompt.Asks().size(), 1u);
        EXPECT_EQ(prompt.LastAsk().Text,
                  QStringLiteral("KVConfigurator cannot start: its mark could not be made in the settings folder ") + disk.Path() +
                      QStringLiteral(" (the disk that holds it is full).\r\n\r\nKVConfigurator keeps Kestrova from starting while you "
                                     "change the settings, and for that it must write there."));
        // Nothing of the attempt is left on the disk but the filler.
        EXPECT_EQ(QDir(disk.Path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("filler")});
    }
    disk.Empty();
    AFConfigurator window;
    prompt.Clear();
    EXPECT_TRUE(window.TakeMark());
}
