// The configuration program's mark across two processes: the main program refuses to start
// while KVConfigurator runs, and starts once it has gone.
#include "AMMain.h"
#include "TestMain.h"
#include "AppPaths.h"
#include "ConfiguratorPath.h"
#include "MAppGUIDs.h"
#include "ScriptedPrompt.h"
#include "TestHome.h"
#include <QEventLoop>
#include <QFileInfo>
#include <QFile>
#include <QFileSystemWatcher>
#include <QProcess>
#include <QTimer>
#include <gtest/gtest.h>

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
