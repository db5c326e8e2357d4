// The built program, started as a user starts it (a configuration chosen on an earlier start,
// the configuration chooser cancelled), walked by a driver loaded into it through an MCS
// Lifetime run and File > Exit, ends once the user has said Yes to quitting: whether Exit came
// after the run's boxes, while one of them was still up, or while the start-up's
// new-measurement chooser was up; and once its display goes away under a run, it ends by
// itself without a fault. Each way is walked several times, since a process that outlived its
// window did so only now and then.
#include "ProgramPaths.h"
#include "MRegistryUtil.h"
#include "TestHome.h"
#include "TestMain.h"
#include "AppPaths.h"
#include "MGlobalsSettings.h"
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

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

// The counter board's MCS configuration loaded as an earlier start chose it, beside a second one
// so the chooser comes at every start.
void ChooseTheMcsConfiguration() {
    const QString source = TestMain::SourceDir() + QStringLiteral("/resources/Config/");
    ASSERT_TRUE(MRegistryUtil::LoadRegFile(source + QStringLiteral("SimulatedCounterBoardMCS.reg")));
    const QString config = AppPaths::ProgramFolder() + QStringLiteral("/Config/");
    ASSERT_TRUE(QDir().mkpath(config));
    for (const char* name : {"SimulatedCounterBoardMCS.reg", "NoInstrument.reg"})
        ASSERT_TRUE(QFile::copy(source + QLatin1String(name), config + QLatin1String(name)));
}

// Starts the built program on the platform given, walked by the driver's way `drive`.
void StartDriven(QProcess& program, const QString& platform, const QString& display, const char* drive) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    if (!display.isEmpty()) env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(KV_PROGRAM_DRIVER_PATH));
    // A sanitizer build: the driver comes before the sanitizers' own library.
    env.insert(QStringLiteral("ASAN_OPTIONS"), env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0"));
    env.insert(QStringLiteral("KESTROVA_DRIVE"), QString::fromLatin1(drive));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::SeparateChannels);
    program.start(QStringLiteral(KV_PROGRAM_PATH), {});
    ASSERT_TRUE(program.waitForStarted(TestMain::kOutsideProgramMs));
}

} // namespace

TEST(ProgramExit, EndsTheProcessOnceTheUserHasQuit) {
    const TestHome home;
    ASSERT_NO_FATAL_FAILURE(ChooseTheMcsConfiguration());

    for (const ExitWay& way : {ExitWay{"after-the-boxes", "driver: quit: Yes", 4},
                               ExitWay{"inside-the-total-box", "driver: quit: Yes", 2},
                               ExitWay{"inside-start-up-chooser", "driver: exit inside the start-up chooser", 2}}) {
        for (int time = 1; time <= way.Times; ++time) {
            SCOPED_TRACE(std::string(way.Drive) + ", time " + std::to_string(time));
            QProcess program;
            ASSERT_NO_FATAL_FAILURE(StartDriven(program, QStringLiteral("offscreen"), QString(), way.Drive));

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

namespace {

// An X server of the test's own, on the first free display it finds (-displayfd names it).
class OwnDisplay {
public:
    OwnDisplay() {
        m_server.setProgram(QStringLiteral("Xvfb"));
        m_server.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                               QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        m_server.start();
        if (!m_server.waitForStarted(TestMain::kOutsideProgramMs)) return;
        QElapsedTimer waiting;
        waiting.start();
        QByteArray said;
        while (!said.contains('\n') && m_server.state() == QProcess::Running && waiting.elapsed() < TestMain::kOutsideProgramMs) {
            m_server.waitForReadyRead(100);
            said += m_server.readAllStandardOutput();
        }
        if (said.contains('\n')) m_name = QStringLiteral(":") + QString::fromLatin1(said.trimmed());
    }
    ~OwnDisplay() { End(); }
    QString Name() const { return m_name; }
    void End() {
        if (m_server.state() == QProcess::NotRunning) return;
        m_server.kill();
        m_server.waitForFinished();
    }

private:
    QProcess m_server;
    QString m_name;
};

// The renames onto the machine-wide settings file (each write of it ends in one) from the
// watch's making on.
class SettingsWrites {
public:
    SettingsWrites() : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (m_fd >= 0) ::inotify_add_watch(m_fd, QFile::encodeName(AppPaths::RegistryRoot()).constData(), IN_MOVED_TO);
    }
    ~SettingsWrites() {
        if (m_fd >= 0) ::close(m_fd);
    }
    int Count() {
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0) return m_count;
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                if (e->len > 0 && std::strcmp(e->name, "HKLM.hive") == 0) ++m_count;
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
    }

private:
    int m_fd;
    int m_count = 0;
};

} // namespace

// The display goes away under a run (the X server ended, as a benchmark's clean-up ends it with
// the program): the program ends by itself without a fault, its shutdown run once: the log
// complete, the settings written once, the running-copy link let go. Several times, since the
// fault it replaces came only now and then.
TEST(ProgramExit, EndsWithoutAFaultWhenTheDisplayGoesUnderARun) {
    KV_REQUIRE_TOOL(!QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty(), "Xvfb");
    const TestHome home;
    ASSERT_NO_FATAL_FAILURE(ChooseTheMcsConfiguration());
    // A run with no end of its own: it is still under way when the display goes.
    MGlobals::SaveSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings\\MCS"), QStringLiteral("Sweeps"), 0);

    for (int time = 1; time <= 3; ++time) {
        SCOPED_TRACE("time " + std::to_string(time));
        OwnDisplay display;
        ASSERT_FALSE(display.Name().isEmpty()) << "Xvfb did not start";
        QFile::remove(AppPaths::LogFilePath());
        QProcess program;
        ASSERT_NO_FATAL_FAILURE(StartDriven(program, QStringLiteral("xcb"), display.Name(), "run-until-the-display-goes"));

        QByteArray said;
        QElapsedTimer walking;
        walking.start();
        while (!said.contains("driver: running") && program.state() == QProcess::Running && walking.elapsed() < TestMain::kOutsideProgramMs) {
            program.waitForReadyRead(100);
            said += program.readAllStandardError();
        }
        if (!said.contains("driver: running")) {
            said += program.readAllStandardError();
            const std::string why = WhyTheWalkStopped(program, said);
            if (program.state() == QProcess::Running) {
                program.kill();
                program.waitForFinished();
            }
            FAIL() << why;
        }

        // What the end saves, the window's place among it, is in the file once it has ended: a
        // value of it taken away meanwhile (by this process, whose write the program reads) is
        // written again.
        MGlobals::DeleteSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings\\SizePos"), QStringLiteral("Maximised"));
        SettingsWrites writes;
        display.End();
        const bool ended = program.waitForFinished(kEndMs);
        said += program.readAllStandardError();
        if (!ended) program.kill();
        ASSERT_TRUE(ended) << "the process lived on without its display: " << said.toStdString();
        // Ended by itself, not by a signal (a fault, or a broken pipe to the server).
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << WhyTheWalkStopped(program, said);
        EXPECT_EQ(program.exitCode(), 1);
        QFile log(AppPaths::LogFilePath());
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        const QString logged = QString::fromUtf8(log.readAll());
        EXPECT_FALSE(logged.contains(QStringLiteral("MyExceptionFilter"))) << LastLogLines(30).join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(logged.contains(QStringLiteral("!Unloading as the process ends under the program: the display is gone")));
        EXPECT_TRUE(LastLogLine().endsWith(QStringLiteral("Application End"))) << LastLogLines(30).join(QLatin1Char('\n')).toStdString();
        // What the shutdown saves (the card's last record and the window's place among it) is
        // one write of the settings.
        EXPECT_EQ(writes.Count(), 1);
        EXPECT_FALSE(MGlobals::GetSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings\\SizePos"), QStringLiteral("Maximised"), QString()).isEmpty());
        EXPECT_FALSE(QFile::exists(AppPaths::ProgramFolder() + QStringLiteral("/Kestrova.instance.lock")));
    }
}
