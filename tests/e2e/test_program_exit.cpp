// The built program, started as a user starts it (a configuration chosen on an earlier start,
// the configuration chooser cancelled), walked by a driver loaded into it through an MCS
// Lifetime run and File > Exit, ends once the user has said Yes to quitting: whether Exit came
// after the run's boxes, while one of them was still up, or while the start-up's
// new-measurement chooser was up; and once its display goes away under a run, it ends by
// itself without a fault. Each way is walked several times, since a process that outlived its
// window did so only now and then. KVConfigurator, its display gone, ends and lets its mark go;
// a start of either program refused for a folder at its lock fails. A signal that asks either
// program to end takes the same end as the display's loss.
#include "ProgramPaths.h"
#include "MRegistryUtil.h"
#include "TestHome.h"
#include "TestMain.h"
#include "AppPaths.h"
#include "MGlobalsSettings.h"
#include "CInstanceLink.h"
#include "MAppGUIDs.h"
#include "MainWindowHost.h"
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <csignal>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

// From the user's last answer, or the display's loss, to the end of the process: as long as the
// program lets a run under way wind down, and the shutdown after it. The shutdown itself takes
// well under a second; the bound only turns a process that lives on into a failure.
constexpr int kEndMs = MainWindowHost::kRunWindDownMs + 20000;
// From the start to the run under way: the start, the window's load and a wizard take seconds
// on a quiet machine, and the sanitized program on a loaded one took over 90 s to a TRES scan's
// second decay. The walk waits for that state, not for a time: the bound, an outside program's,
// only turns a walk that stops short into a failure.
constexpr int kWalkMs = TestMain::kOutsideProgramMs;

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

// Starts the built program (KVConfigurator when `path` says so) on the platform given, walked by
// the driver's way `drive`.
void StartDriven(QProcess& program, const QString& platform, const QString& display, const char* drive,
                 const char* path = KV_PROGRAM_PATH) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    if (!display.isEmpty()) env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(KV_PROGRAM_DRIVER_PATH));
    // A sanitizer build: the driver comes before the sanitizers' own library.
    env.insert(QStringLiteral("ASAN_OPTIONS"), env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0"));
    env.insert(QStringLiteral("KESTROVA_DRIVE"), QString::fromLatin1(drive));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::SeparateChannels);
    program.start(QString::fromLocal8Bit(path), {});
    ASSERT_TRUE(program.waitForStarted(TestMain::kOutsideProgramMs));
}

// Reads what the driver says while the program runs, until `reached` holds; false, the program
// killed, after a failure that says why, when it did not within `withinMs`.
bool WalkUntil(QProcess& program, QByteArray& said, const std::function<bool()>& reached, int withinMs) {
    QElapsedTimer walking;
    walking.start();
    while (!reached() && program.state() == QProcess::Running && walking.elapsed() < withinMs) {
        program.waitForReadyRead(100);
        said += program.readAllStandardError();
    }
    if (reached()) return true;
    said += program.readAllStandardError();   // what it said as it ended
    const std::string why = WhyTheWalkStopped(program, said);
    if (program.state() == QProcess::Running) {
        program.kill();
        program.waitForFinished();
    }
    ADD_FAILURE() << why;
    return false;
}

bool WalkUntilWord(QProcess& program, QByteArray& said, const char* word, int withinMs) {
    return WalkUntil(program, said, [&said, word] { return said.contains(word); }, withinMs);
}

// Waits for the program's end (kEndMs at most), reading what it says meanwhile; one that lives
// on is killed. True when it ended by itself.
bool EndedByItself(QProcess& program, QByteArray& said) {
    const bool ended = program.state() == QProcess::NotRunning || program.waitForFinished(kEndMs);
    said += program.readAllStandardError();
    if (!ended) {
        program.kill();
        program.waitForFinished();
    }
    return ended;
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
            ASSERT_TRUE(WalkUntilWord(program, said, way.Last, TestMain::kOutsideProgramMs));

            ASSERT_TRUE(EndedByItself(program, said)) << "the process lived on after: " << said.toStdString();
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

// The locks the program holds while it runs: its running-copy lock (and the socket beside it),
// and, once its main window is there, the window's mark beside the settings. Those still there.
QStringList LocksLeft() {
    QStringList left;
    for (const QString& path : {AppPaths::ProgramFolder() + QStringLiteral("/Kestrova.instance.lock"),
                                AppPaths::ProgramFolder() + QStringLiteral("/Kestrova.instance"),
                                AppPaths::RegistryRoot() + QStringLiteral("/{938CE4C1-7E0C-11D6-A667-00047550F6E8}.lock")})
        if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) left << path;
    return left;
}

// The configuration the program starts on, as an earlier start chose it (empty: the first start,
// nothing chosen yet), beside a second one so the chooser comes at every start.
void ChooseTheConfiguration(const char* chosen) {
    const QString source = TestMain::SourceDir() + QStringLiteral("/resources/Config/");
    if (*chosen) {
        ASSERT_TRUE(MRegistryUtil::LoadRegFile(source + QLatin1String(chosen) + QStringLiteral(".reg")));
    }
    const QString config = AppPaths::ProgramFolder() + QStringLiteral("/Config/");
    ASSERT_TRUE(QDir().mkpath(config));
    for (const QString& name : {QStringLiteral("SimulatedCounterBoardMCS.reg"), QStringLiteral("NoInstrument.reg"),
                               QString::fromLatin1(chosen) + QStringLiteral(".reg")})
        if (name != QStringLiteral(".reg") && !QFile::exists(config + name)) {
            ASSERT_TRUE(QFile::copy(source + name, config + name));
        }
}

// The simulated hub on a pseudo-terminal, with the detector module the counter board's sample
// has (as scripts/run.sh starts it); it ends with its input.
class HubSimulator {
public:
    QString Start() {
        m_sim.setProgram(QStringLiteral(KV_HUBSIM_PATH));
        m_sim.setArguments({QStringLiteral("--mrv")});
        m_sim.start();
        if (!m_sim.waitForStarted(TestMain::kOutsideProgramMs)) return {};
        QByteArray said;
        QElapsedTimer waiting;
        waiting.start();
        while (!said.contains('\n') && m_sim.state() == QProcess::Running && waiting.elapsed() < TestMain::kOutsideProgramMs) {
            m_sim.waitForReadyRead(100);
            said += m_sim.readAllStandardOutput();
        }
        if (said.contains('\n')) m_path = QString::fromLocal8Bit(said.left(said.indexOf('\n')).trimmed());
        return m_path;
    }
    QString Path() const { return m_path; }
    ~HubSimulator() {
        if (m_sim.state() == QProcess::NotRunning) return;
        m_sim.kill();
        m_sim.waitForFinished();
    }

private:
    QProcess m_sim;
    QString m_path;
};

struct DisplayEnd {
    const char* Under;          // what runs when the display goes
    const char* Configuration;  // resources/Config's file chosen on an earlier start; empty for a first start
    const char* Drive;          // the driver's way
    const char* Scan;           // its scan's numbers (KESTROVA_DRIVE_SCAN)
    const char* Last;           // the driver's word that the run is under way
    bool Window;                // the main window is there
    bool Hub;                   // a simulated hub on the configuration's serial port
    int Times;
    bool Earlier = false;       // a file of the user's at the run's chosen name, replaced when asked
    int IntoTheFirstDecayMs = 0;   // the display goes this long into the first decay each time (0:
                                   // as soon as the time-th decay began)
};

// Where the display is taken away: the card's start of the run's first decay, its second ... a
// later one each time, so the display goes at a different point of the run each time.
const QString kDecayStarted = QStringLiteral("* DAQCard - acquire started");

} // namespace

// The display goes away (the X server ended, as a benchmark's clean-up ends it with the program)
// under a run, a TRES scan, a series, a turret scan, or the start-up's configuration chooser
// before the main window exists: the program ends by itself without a fault, its end run whole
// once: the run measures nothing after the end began, the log complete, what it holds written
// once, the locks let go. Several times each, since the fault it
// replaces came only now and then.
TEST(ProgramExit, EndsWholeWhenTheDisplayGoes) {
    KV_REQUIRE_TOOL(!QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty(), "Xvfb");
    for (const DisplayEnd& way : {
             DisplayEnd{"an MCS run", "SimulatedCounterBoardMCS", "run-until-the-display-goes", "", "driver: running", true, false, 3},
             // 400 to 560 nm by 5 nm, 5 s a wavelength.
             DisplayEnd{"a TRES scan", "SimulatedTRES", "tres-until-the-display-goes", "400,560,5,5", "driver: running", true, false, 4, true},
             // Ten decays of 2 s in master mode.
             DisplayEnd{"a series", "SimulatedCounterBoard", "series-until-the-display-goes", "2,10", "driver: running", true, true, 5},
             DisplayEnd{"the configuration chooser at the first start", "", "chooser-until-the-display-goes", "",
                        "driver: configuration chooser up", false, false, 3},
             // Positions 1 and 2, 8 s each: the display goes 2 s into position 1's acquisition.
             DisplayEnd{"a turret scan", "SimulatedInstrument", "turret-until-the-display-goes", "8,2", "driver: running", true,
                        false, 3, false, 2000},
         }) {
        for (int time = 1; time <= way.Times; ++time) {
            SCOPED_TRACE(std::string(way.Under) + ", time " + std::to_string(time));
            const TestHome home;
            ASSERT_NO_FATAL_FAILURE(ChooseTheConfiguration(way.Configuration));
            // An MCS run with no end of its own: it is still under way when the display goes.
            if (*way.Configuration) {
                MGlobals::SaveSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings\\MCS"), QStringLiteral("Sweeps"), 0);
                // The hub's time calibration, which a first start would ask for.
                const QString cal = TestMain::SourceDir() + QStringLiteral("/resources/Config/") + QLatin1String(way.Configuration) + QStringLiteral(".cal");
                if (QFile::exists(cal)) MGlobals::SaveSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings"), QStringLiteral("CalFile"), cal);
                // No temperature controller is looked for (no simulator of one runs here).
                MGlobals::SaveSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings"), QStringLiteral("TempPresent"), QStringLiteral("False"));
                // The TRES set-up's instructions are not shown.
                MGlobals::SaveSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings\\TRES"), QStringLiteral("DoNotShow"), QStringLiteral("True"));
                // Every turret position holds a sample to measure, none the prompt, timed by the dwell.
                for (int n = 1; n <= 4; ++n)
                    MGlobals::SaveSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings\\TurretScan2"),
                                          QStringLiteral("afIsPrompt%1").arg(n), QStringLiteral("False"));
                MGlobals::SaveSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings\\TurretScan2"), QStringLiteral("fUsePeakPreset"),
                                      QStringLiteral("False"));
                MGlobals::SaveSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings\\TurretScan2"), QStringLiteral("iTimeReps"), 1);
            }
            OwnDisplay display;
            ASSERT_FALSE(display.Name().isEmpty()) << "Xvfb did not start";
            HubSimulator hub;
            if (way.Hub) {
                ASSERT_FALSE(hub.Start().isEmpty()) << "the hub simulator did not start";
                qputenv("KESTROVA_COM3", QFile::encodeName(hub.Path()));
            }
            const auto noHub = qScopeGuard([] { qunsetenv("KESTROVA_COM3"); });
            QProcess program;
            qputenv("KESTROVA_DRIVE_SCAN", way.Scan);
            const QString measured = home.Path() + QStringLiteral("/measured.evq");
            const QByteArray earlier("an earlier measurement the user agreed to replace");
            if (way.Earlier) {
                QFile f(measured);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write(earlier);
            }
            qputenv("KESTROVA_DRIVE_FILE", QFile::encodeName(measured));
            ASSERT_NO_FATAL_FAILURE(StartDriven(program, QStringLiteral("xcb"), display.Name(), way.Drive));

            QByteArray said;
            // A scan's decays are under way: the display goes in the time-th.
            const bool scan = *way.Scan != 0;
            const qsizetype decay = way.IntoTheFirstDecayMs > 0 ? 1 : time;
            const auto reached = [&] {
                if (!said.contains(way.Last)) return false;
                if (!scan) return true;
                QFile log(AppPaths::LogFilePath());
                return log.open(QIODevice::ReadOnly) && QString::fromUtf8(log.readAll()).count(kDecayStarted) >= decay;
            };
            ASSERT_TRUE(WalkUntil(program, said, reached, kWalkMs));
            if (way.IntoTheFirstDecayMs > 0) {
                QElapsedTimer into;
                into.start();
                ASSERT_TRUE(WalkUntil(program, said, [&] { return into.hasExpired(way.IntoTheFirstDecayMs); },
                                      way.IntoTheFirstDecayMs + 1000));
                ASSERT_EQ(program.state(), QProcess::Running) << WhyTheWalkStopped(program, said);
            }

            // What the end saves, the window's place among it, is in the file once it has ended:
            // a value of it taken away meanwhile (by this process, whose write the program
            // reads) is written again. Before the window nothing is held: nothing is written.
            if (way.Window) {
                MGlobals::DeleteSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings\\SizePos"), QStringLiteral("Maximised"));
            }
            SettingsWrites writes;
            display.End();
            ASSERT_TRUE(EndedByItself(program, said)) << "the process lived on without its display: " << said.toStdString();
            // Ended by itself, not by a signal (a fault, or a broken pipe to the server).
            EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << WhyTheWalkStopped(program, said);
            EXPECT_EQ(program.exitCode(), 1);
            QFile log(AppPaths::LogFilePath());
            ASSERT_TRUE(log.open(QIODevice::ReadOnly));
            const QString logged = QString::fromUtf8(log.readAll());
            const std::string logEnd = LastLogLines(30).join(QLatin1Char('\n')).toStdString() + "\n" + said.toStdString();
            EXPECT_FALSE(logged.contains(QStringLiteral("MyExceptionFilter"))) << logEnd;
            // No window was made on the screen or shown once the display had gone.
            EXPECT_FALSE(said.contains("driver: window shown after the display went")) << said.toStdString();
            // Once the end began, the run measured nothing more: it ended as its own end ends it.
            const qsizetype endBegan = logged.indexOf(QStringLiteral("the display is gone"));
            EXPECT_GE(endBegan, 0) << logEnd;
            if (endBegan >= 0) EXPECT_EQ(logged.mid(endBegan).count(kDecayStarted), 0) << logEnd;
            if (way.Window) {
                EXPECT_TRUE(logged.contains(QStringLiteral("!Unloading as the process ends under the program: the display is gone"))) << logEnd;
            }
            EXPECT_EQ(logged.count(QStringLiteral("Application End")), 1) << logEnd;
            EXPECT_TRUE(LastLogLine().endsWith(QStringLiteral("Application End"))) << logEnd;
            // What the end saves (the card's last record and the window's place among it) is one
            // write of the settings.
            EXPECT_EQ(writes.Count(), way.Window ? 1 : 0) << logEnd;
            if (way.Window) {
                EXPECT_FALSE(MGlobals::GetSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings\\SizePos"), QStringLiteral("Maximised"), QString()).isEmpty());
            }
            EXPECT_EQ(LocksLeft(), QStringList()) << logEnd;
            // The run ended first as its Stop ends it: gone in its first decay, it measured
            // nothing, and the earlier file stays as it was.
            if (way.Earlier && time == 1) {
                QFile f(measured);
                EXPECT_TRUE(f.open(QIODevice::ReadOnly) && f.readAll() == earlier) << logEnd;
            }
        }
    }
    qunsetenv("KESTROVA_DRIVE_SCAN");
    qunsetenv("KESTROVA_DRIVE_FILE");
}

// A signal that asks the process to end (a service manager's or a session's SIGTERM or SIGHUP, a
// terminal's SIGINT) under a Lifetime run takes the end the display's loss takes: the run ends by
// its Stop first, measuring nothing after, then the shutdown runs with "Application End" last,
// and the locks are let go.
TEST(ProgramExit, EndsWholeOnASignal) {
    struct SignalEnd {
        int Signal;
        const char* Name;
        int Times;
    };
    for (const SignalEnd& way : {SignalEnd{SIGTERM, "SIGTERM", 2}, SignalEnd{SIGHUP, "SIGHUP", 1}, SignalEnd{SIGINT, "SIGINT", 1}}) {
        for (int time = 1; time <= way.Times; ++time) {
            SCOPED_TRACE(std::string(way.Name) + ", time " + std::to_string(time));
            const TestHome home;
            ASSERT_NO_FATAL_FAILURE(ChooseTheConfiguration("SimulatedInstrument"));
            // No temperature controller is looked for; the Lifetime run has no preset of its own.
            MGlobals::SaveSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings"), QStringLiteral("TempPresent"), QStringLiteral("False"));
            for (const char* preset : {"RTPreset", "PeakPreset"})
                MGlobals::SaveSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings\\TCSPC"), QLatin1String(preset), 0);
            QProcess program;
            ASSERT_NO_FATAL_FAILURE(StartDriven(program, QStringLiteral("offscreen"), QString(), "lifetime-until-a-signal"));
            QByteArray said;
            const auto running = [&] {
                if (!said.contains("driver: running")) return false;
                QFile log(AppPaths::LogFilePath());
                return log.open(QIODevice::ReadOnly) && log.readAll().contains(kDecayStarted.toUtf8());
            };
            ASSERT_TRUE(WalkUntil(program, said, running, kWalkMs));
            // A second into the run.
            QElapsedTimer into;
            into.start();
            ASSERT_TRUE(WalkUntil(program, said, [&] { return into.hasExpired(1000); }, 2000));
            ASSERT_EQ(::kill(static_cast<pid_t>(program.processId()), way.Signal), 0);

            ASSERT_TRUE(EndedByItself(program, said)) << "the process lived on after the signal: " << said.toStdString();
            EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << WhyTheWalkStopped(program, said);
            EXPECT_EQ(program.exitCode(), 1);
            QFile log(AppPaths::LogFilePath());
            ASSERT_TRUE(log.open(QIODevice::ReadOnly));
            const QString logged = QString::fromUtf8(log.readAll());
            const std::string logEnd = LastLogLines(30).join(QLatin1Char('\n')).toStdString() + "\n" + said.toStdString();
            const QString why = QLatin1String(way.Name) + QStringLiteral(" came");
            // The run's Stop was taken before the shutdown, and nothing was measured after it.
            const qsizetype endBegan = logged.indexOf(QStringLiteral("!Stopping the run under way as the process ends under the program: ") + why);
            ASSERT_GE(endBegan, 0) << logEnd;
            const qsizetype unloading = logged.indexOf(QStringLiteral("!Unloading as the process ends under the program: ") + why);
            EXPECT_GT(unloading, endBegan) << logEnd;
            const qsizetype stopped = logged.indexOf(QStringLiteral("ToolClick: Stop, Stop"), endBegan);
            EXPECT_GT(stopped, endBegan) << logEnd;
            EXPECT_LT(stopped, unloading) << logEnd;
            EXPECT_EQ(logged.mid(endBegan).count(kDecayStarted), 0) << logEnd;
            EXPECT_FALSE(logged.contains(QStringLiteral("MyExceptionFilter"))) << logEnd;
            EXPECT_EQ(logged.count(QStringLiteral("Application End")), 1) << logEnd;
            EXPECT_TRUE(LastLogLine().endsWith(QStringLiteral("Application End"))) << logEnd;
            EXPECT_EQ(LocksLeft(), QStringList()) << logEnd;
        }
    }
}

// A start refused because a folder stands where a program keeps its lock (Kestrova's running-copy
// lock, KVConfigurator's mark) says so in a box and fails: the process ends with code 1 once the
// box is answered, and the folder stays.
TEST(ProgramExit, AStartRefusedForAFolderAtItsLockFails) {
    struct Refusal {
        const char* Program;
        const char* Path;
        QString (*Lock)();
    };
    for (const Refusal& r : {Refusal{"Kestrova", KV_PROGRAM_PATH, [] { return CInstanceLink::LockFilePath(); }},
                             Refusal{"KVConfigurator", KV_CONFIGURATOR_PATH,
                                     [] { return MAppGUIDs::MarkFilePath(MAppGUIDs::ConfigAppProperty); }}}) {
        SCOPED_TRACE(r.Program);
        const TestHome home;
        const QString lock = r.Lock();
        ASSERT_TRUE(QDir().mkpath(lock + QStringLiteral("/inside")));
        QProcess program;
        ASSERT_NO_FATAL_FAILURE(StartDriven(program, QStringLiteral("offscreen"), QString(), "refused-start", r.Path));
        QByteArray said;
        ASSERT_TRUE(WalkUntilWord(program, said, "driver: start refused", TestMain::kOutsideProgramMs));
        ASSERT_TRUE(EndedByItself(program, said)) << "the process lived on after: " << said.toStdString();
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << said.toStdString();
        EXPECT_EQ(program.exitCode(), 1) << said.toStdString();
        EXPECT_TRUE(QFileInfo(lock + QStringLiteral("/inside")).isDir());
    }
}

// KVConfigurator, its window up, asked to end by a signal: it ends by itself with code 1, what the
// pages hold unwritten, and lets its mark go.
TEST(ProgramExit, KVConfiguratorLetsItsMarkGoOnASignal) {
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE("signal " + std::to_string(signal));
        const TestHome home;
        const QString mark = MAppGUIDs::MarkFilePath(MAppGUIDs::ConfigAppProperty);
        QProcess program;
        ASSERT_NO_FATAL_FAILURE(StartDriven(program, QStringLiteral("offscreen"), QString(), "configurator-until-the-display-goes",
                                            KV_CONFIGURATOR_PATH));
        QByteArray said;
        ASSERT_TRUE(WalkUntilWord(program, said, "driver: configurator up", kWalkMs));
        ASSERT_TRUE(QFileInfo::exists(mark));
        ASSERT_EQ(::kill(static_cast<pid_t>(program.processId()), signal), 0);
        ASSERT_TRUE(EndedByItself(program, said)) << "the process lived on after the signal: " << said.toStdString();
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << WhyTheWalkStopped(program, said);
        EXPECT_EQ(program.exitCode(), 1) << said.toStdString();
        EXPECT_FALSE(QFileInfo::exists(mark) || QFileInfo(mark).isSymLink()) << said.toStdString();
    }
}

// KVConfigurator's display goes away (its X server ended) while its window is up: it ends by
// itself without a fault, with code 1, and lets its mark go, so that neither program's next start
// finds a mark left behind.
TEST(ProgramExit, KVConfiguratorLetsItsMarkGoWhenTheDisplayGoes) {
    KV_REQUIRE_TOOL(!QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty(), "Xvfb");
    for (int time = 1; time <= 3; ++time) {
        SCOPED_TRACE("time " + std::to_string(time));
        const TestHome home;
        const QString mark = MAppGUIDs::MarkFilePath(MAppGUIDs::ConfigAppProperty);
        OwnDisplay display;
        ASSERT_FALSE(display.Name().isEmpty()) << "Xvfb did not start";
        QProcess program;
        ASSERT_NO_FATAL_FAILURE(StartDriven(program, QStringLiteral("xcb"), display.Name(), "configurator-until-the-display-goes",
                                            KV_CONFIGURATOR_PATH));
        QByteArray said;
        ASSERT_TRUE(WalkUntilWord(program, said, "driver: configurator up", kWalkMs));
        ASSERT_TRUE(QFileInfo::exists(mark));   // held while the window is up

        display.End();
        ASSERT_TRUE(EndedByItself(program, said)) << "the process lived on without its display: " << said.toStdString();
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << WhyTheWalkStopped(program, said);
        EXPECT_EQ(program.exitCode(), 1) << said.toStdString();
        EXPECT_FALSE(QFileInfo::exists(mark) || QFileInfo(mark).isSymLink()) << said.toStdString();
    }
}
