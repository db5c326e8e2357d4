// The built program, started as a user starts it (a configuration chosen on an earlier start,
// the configuration chooser cancelled), walked by a driver loaded into it through an MCS
// Lifetime run and File > Exit, ends once the user has said Yes to quitting: whether Exit came
// after the run's boxes, while one of them was still up, or while the start-up's
// new-measurement chooser was up. Each way is walked several times, since a process that
// outlived its window did so only now and then.
#include "ProgramPaths.h"
#include "MRegistryUtil.h"
#include "TestHome.h"
#include "TestMain.h"
#include "AppPaths.h"
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// From the user's last answer to the end of the process. The shutdown itself takes well under a
// second; the bound only turns a process that lives on into a failure.
constexpr int kEndMs = 20000;

struct ExitWay {
    const char* Drive;   // the driver's way (tests/e2e/driver/ProgramDriver.cpp)
    const char* Last;    // the driver's last step: the user's last answer
    int Times;
};

QStringList LastLogLines(qsizetype count) {
    QFile log(AppPaths::LogFilePath());
    if (!log.open(QIODevice::ReadOnly)) return {};
    const QStringList lines = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return lines.mid(qMax<qsizetype>(0, lines.size() - count));
}

QString LastLogLine() {
    const QStringList last = LastLogLines(1);
    return last.isEmpty() ? QString() : last.last().trimmed();
}

// What a walk that stopped short leaves to go on: how the process ended, if it did, and the end
// of its log.
std::string WhyTheWalkStopped(const QProcess& program, const QByteArray& said) {
    QString why = QString::fromUtf8(said);
    if (program.state() == QProcess::NotRunning)
        why += QStringLiteral("\nthe process ended: ") +
               (program.exitStatus() == QProcess::CrashExit ? QStringLiteral("crashed") : QStringLiteral("exit code %1").arg(program.exitCode()));
    else
        why += QStringLiteral("\nthe process still runs");
    why += QStringLiteral("\nits log ends:\n") + LastLogLines(30).join(QLatin1Char('\n'));
    return why.toStdString();
}

} // namespace

TEST(ProgramExit, EndsTheProcessOnceTheUserHasQuit) {
    const TestHome home;
    const QString source = TestMain::SourceDir() + QStringLiteral("/resources/Config/");
    ASSERT_TRUE(MRegistryUtil::LoadRegFile(source + QStringLiteral("SimulatedCounterBoardMCS.reg")));
    // More than one configuration to choose from: the chooser comes at every start.
    const QString config = AppPaths::ProgramFolder() + QStringLiteral("/Config/");
    ASSERT_TRUE(QDir().mkpath(config));
    for (const char* name : {"SimulatedCounterBoardMCS.reg", "NoInstrument.reg"})
        ASSERT_TRUE(QFile::copy(source + QLatin1String(name), config + QLatin1String(name)));

    for (const ExitWay& way : {ExitWay{"after-the-boxes", "driver: quit: Yes", 4},
                               ExitWay{"inside-the-total-box", "driver: quit: Yes", 2},
                               ExitWay{"inside-start-up-chooser", "driver: exit inside the start-up chooser", 2}}) {
        for (int time = 1; time <= way.Times; ++time) {
            SCOPED_TRACE(std::string(way.Drive) + ", time " + std::to_string(time));
            QProcess program;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(KV_PROGRAM_DRIVER_PATH));
            // A sanitizer build: the driver comes before the sanitizers' own library.
            env.insert(QStringLiteral("ASAN_OPTIONS"),
                       env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0"));
            env.insert(QStringLiteral("KESTROVA_DRIVE"), QString::fromLatin1(way.Drive));
            program.setProcessEnvironment(env);
            program.setProcessChannelMode(QProcess::SeparateChannels);
            program.start(QStringLiteral(KV_PROGRAM_PATH), {});
            ASSERT_TRUE(program.waitForStarted(TestMain::kOutsideProgramMs));

            // The user's way up to the last answer.
            QByteArray said;
            QElapsedTimer walking;
            walking.start();
            while (!said.contains(way.Last) && program.state() == QProcess::Running &&
                   walking.elapsed() < TestMain::kOutsideProgramMs) {
                program.waitForReadyRead(100);
                said += program.readAllStandardError();
            }
            if (!said.contains(way.Last)) {
                said += program.readAllStandardError();   // what it said as it ended
                const std::string why = WhyTheWalkStopped(program, said);
                if (program.state() == QProcess::Running) {
                    program.kill();
                    program.waitForFinished();
                }
                FAIL() << why;
            }

            const bool ended = program.state() == QProcess::NotRunning || program.waitForFinished(kEndMs);
            said += program.readAllStandardError();
            if (!ended) program.kill();
            ASSERT_TRUE(ended) << "the process lived on after: " << said.toStdString();
            EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << said.toStdString();
            EXPECT_EQ(program.exitCode(), 0);
            if (way.Last == std::string("driver: quit: Yes")) {
                EXPECT_TRUE(said.contains("driver: measurement complete: OK")) << said.toStdString();
            }
            EXPECT_TRUE(LastLogLine().endsWith(QStringLiteral("Application End"))) << LastLogLine().toStdString();
            // Its running-copy link was let go: the next start is not handed over to a copy that is gone.
            EXPECT_FALSE(QFile::exists(AppPaths::ProgramFolder() + QStringLiteral("/Kestrova.instance.lock")));
        }
    }
}
