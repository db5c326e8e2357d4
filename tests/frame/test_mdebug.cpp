#include "AppPaths.h"
#include "ProgramEnded.h"
#include "Clock.h"
#include "MDebug.h"
#include "MGlobalsFatal.h"
#include "MGlobalsSettings.h"
#include "ScriptedPrompt.h"
#include "TestHome.h"
#include "TestMain.h"
#include "Vb.h"
#include "VersionInfo.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <ctime>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray Header(const char* date, const char* time) {
    return "Valdane Corvel Aslit Kestrova error and event log.\r\n"
           "This is an automatically generated file, please do not edit.\r\n"
           "This file is used for tracing and profiling the application,\r\n"
           "please include it in any correspondence with Valdane Corvel Aslit support staff.\r\n"
           "\r\n" +
           QStringLiteral("Version: %1.%2.%3").arg(VersionInfo::Major).arg(VersionInfo::Minor).arg(VersionInfo::Revision).toLatin1() +
           "\r\n" + date + "\r\n" + time + "\r\n\r\n";
}

class MDebugTest : public ::testing::Test {
protected:
    void SetUp() override {
        Clock::Install(&clock);
        Vb::SetLocale(Vb::NumberLocale{});
    }
    void TearDown() override {
        Clock::Install(nullptr);
        Vb::SetLocale(Vb::NumberLocale{});
        MGlobals::SetProcessEndHook(nullptr);
        MGlobals::SetFatalCloseHook(nullptr);
    }
    QString Log() const { return AppPaths::LogFilePath(); }
    QString Folder() const { return home.Path(); }
    QStringList LogFiles() const {
        QStringList files = QDir(home.Path()).entryList({QStringLiteral("*.log")}, QDir::Files, QDir::Name);
        return files;
    }

    TestHome home;
    FakeClock clock{QDateTime(QDate(2026, 12, 12), QTime(17, 55, 0))};
};

} // namespace

TEST_F(MDebugTest, InitLogWritesTheHeaderWithTheClocksDateAndTime) {
    EXPECT_TRUE(MDebug::InitLog());
    EXPECT_EQ(ReadAll(Log()), Header("12/12/2026", "17:55:00"));
    EXPECT_EQ(LogFiles(), QStringList{QStringLiteral("Kestrova.log")});
}

TEST_F(MDebugTest, LinesCarryTimeAndLevelMarkerOrAreBare) {
    struct Case { QString text; int level; QByteArray expected; };
    const Case cases[] = {
        {QStringLiteral("AMMain.Main: launching main form"), 0, "17:55:00 :Critical - AMMain.Main: launching main form\r\n"},
        {QStringLiteral("a"), 1, "17:55:00 :Warning - a\r\n"},
        {QStringLiteral("b"), 2, "17:55:00 :Information - b\r\n"},
        {QStringLiteral("c"), 3, "17:55:00 :Debug - c\r\n"},
        {QStringLiteral("bare seven"), 7, "bare seven\r\n"},
        {QStringLiteral("bare minus"), -1, "bare minus\r\n"},
        {QString(), 0, "\r\n"},
        {QString(), 7, "\r\n"},
    };
    QByteArray expected;
    for (const Case& c : cases) {
        MDebug::LogMessage(c.text, c.level);
        expected += c.expected;
        EXPECT_EQ(ReadAll(Log()), expected) << c.text.toStdString() << " level " << c.level;
    }
}

TEST_F(MDebugTest, TimeFollowsTheClockAndTheRegionalSeparator) {
    clock.AdvanceMs((3 * 3600 + 4 * 60 + 5) * 1000LL); // 20:59:05
    Vb::NumberLocale locale;
    locale.TimeSeparator = QLatin1Char('.');
    Vb::SetLocale(locale);
    MDebug::LogMessage(QStringLiteral("x"), 2);
    EXPECT_EQ(ReadAll(Log()), QByteArray("20.59.05 :Information - x\r\n"));
}

TEST_F(MDebugTest, TextIsWrittenInTheSingleByteCodePage) {
    MDebug::AppendToLog(QStringLiteral("Temp\u00e9rature 5 \u00b5s \u20ac"));
    EXPECT_EQ(ReadAll(Log()), QByteArray("Temp\xe9rature 5 \xb5s \x80\r\n"));
}

TEST_F(MDebugTest, ControlCharactersAreWrittenEscapedSoTheLogStaysText) {
    struct Case { QString text; QByteArray written; };
    const Case cases[] = {
        // A hub command with its NUL data byte, as the hub's USB link logs it.
        {QStringLiteral("CKVHub.UsbSendString: sOut = -") + QChar(0) + QStringLiteral(" with expected count=1"),
         "CKVHub.UsbSendString: sOut = -\\0 with expected count=1"},
        {QStringLiteral("a\r\nb\nc\rd"), "a\\r\\nb\\nc\\rd"},
        {QStringLiteral("esc ") + QChar(0x1B) + QChar(0x01) + QChar(0x1F) + QChar(0x7F), "esc \\x1B\\x01\\x1F\\x7F"},
        {QStringLiteral("C1 ") + QChar(0x85) + QChar(0x9F), "C1 \\x85\\x9F"},
        // Text stays as it is: the tab, letters of the code page, backslashes of a settings key.
        {QStringLiteral("tab\there \u00e9\u00a0\u00ff Settings\\Microscope"), "tab\there \xe9\xa0\xff Settings\\Microscope"},
    };
    QByteArray expected;
    for (const Case& c : cases) {
        MDebug::AppendToLog(c.text);
        expected += c.written + "\r\n";
        EXPECT_EQ(ReadAll(Log()), expected) << c.written.toStdString();
    }
    // Through the line with time and marker too; no byte below the space is left but the
    // tab and each line's own CR LF.
    MDebug::LogMessage(QStringLiteral("reply ") + QChar(0) + QChar(2) + QChar(0), MDebug::Debug);
    const QByteArray all = ReadAll(Log());
    EXPECT_TRUE(all.endsWith("17:55:00 :Debug - reply \\0\\x02\\0\r\n"));
    for (const QByteArray& line : all.split('\n')) {
        const QByteArray body = line.endsWith('\r') ? line.chopped(1) : line;
        for (char ch : body) EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20 && ch != '\t') << body.toStdString();
    }
}

TEST_F(MDebugTest, EveryLineIsOnDiskAtOnceAndCloseLogIsHarmless) {
    MDebug::AppendToLog(QStringLiteral("one"));
    EXPECT_EQ(ReadAll(Log()), QByteArray("one\r\n"));   // closed between lines
    MDebug::CloseLog();
    MDebug::CloseLog();
    MDebug::AppendToLog(QStringLiteral("two"));
    EXPECT_EQ(ReadAll(Log()), QByteArray("one\r\ntwo\r\n"));
}

// The log is held open between lines; what it holds is written at once, so a program that dies
// right after a line has it on disk.
TEST_F(MDebugTest, TheLogStaysOpenBetweenLinesUntilCloseLog) {
    const auto held = [this] {
        const QString log = QFileInfo(Log()).canonicalFilePath();
        const QDir fds(QStringLiteral("/proc/self/fd"));
        for (const QString& fd : fds.entryList(QDir::Files | QDir::System))
            if (QFileInfo(fds.filePath(fd)).symLinkTarget() == log) return true;
        return false;
    };
    MDebug::LogMessage(QStringLiteral("one"), 2);
    EXPECT_TRUE(held());
    MDebug::LogMessage(QStringLiteral("two"), 2);
    EXPECT_EQ(ReadAll(Log()), QByteArray("17:55:00 :Information - one\r\n17:55:00 :Information - two\r\n"));
    MDebug::CloseLog();
    EXPECT_FALSE(held());
}

KV_TEST_HELPER(log_then_die) {
    MDebug::LogMessage(QStringLiteral("the last words"), MDebug::Warning);
    ::_exit(3);   // no destructor, no handler at exit: whatever waited in a buffer is lost
}

TEST_F(MDebugTest, ALineIsOnDiskWhenTheProgramDiesRightAfterIt) {
    ASSERT_EQ(TestMain::RunHelper(QStringLiteral("log_then_die")), 3);
    const QByteArray all = ReadAll(Log());
    EXPECT_TRUE(all.endsWith(" :Warning - the last words\r\n")) << all.constData();
    EXPECT_EQ(all.size(), qsizetype(8 + sizeof(" :Warning - the last words\r\n") - 1)) << all.constData();   // the one line
}

// A log removed or moved aside while the program holds it is started again at its name.
TEST_F(MDebugTest, ALogMovedAsideOrRemovedIsStartedAgainAtTheNextLine) {
    MDebug::LogMessage(QStringLiteral("one"), 2);
    const QString aside = Folder() + QStringLiteral("/aside.log");
    ASSERT_TRUE(QFile::rename(Log(), aside));
    MDebug::LogMessage(QStringLiteral("two"), 2);
    EXPECT_EQ(ReadAll(aside), QByteArray("17:55:00 :Information - one\r\n"));
    EXPECT_EQ(ReadAll(Log()), QByteArray("17:55:00 :Information - two\r\n"));
    ASSERT_TRUE(QFile::remove(Log()));
    MDebug::AppendToLog(QStringLiteral("three"));
    EXPECT_EQ(ReadAll(Log()), QByteArray("three\r\n"));
}

// The zone's offset is kept between lines, yet a line after the start or end of summer time
// carries the new local time.
TEST_F(MDebugTest, TheTimeFollowsTheStartAndEndOfSummerTime) {
    const QByteArray oldTz = qgetenv("TZ");
    const bool hadTz = qEnvironmentVariableIsSet("TZ");
    qputenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    tzset();
    // The instant of the first line, in UTC; the second follows a second later.
    struct Case { QDate day; QTime utc; const char* lines; };
    const Case cases[] = {
        {QDate(2026, 3, 29), QTime(0, 59, 59), "01:59:59 :Information - a\r\n03:00:00 :Information - b\r\n"},
        // Summer time ends at 03:00 summer time: the hour before comes again.
        {QDate(2026, 10, 25), QTime(0, 59, 59), "02:59:59 :Information - a\r\n02:00:00 :Information - b\r\n"},
        {QDate(2026, 7, 1), QTime(10, 14, 59), "12:14:59 :Information - a\r\n12:15:00 :Information - b\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        QFile::remove(Log());
        clock.SetWall(QDateTime(c.day, c.utc, Qt::UTC).toLocalTime());
        MDebug::LogMessage(QStringLiteral("a"), 2);
        clock.AdvanceMs(1000);
        MDebug::LogMessage(QStringLiteral("b"), 2);
        EXPECT_EQ(ReadAll(Log()), QByteArray(c.lines));
    }
    if (hadTz) qputenv("TZ", oldTz);
    else qunsetenv("TZ");
    tzset();
}

TEST_F(MDebugTest, AnUnwritableLogNeverThrowsIntoTheCaller) {
    ASSERT_TRUE(QDir().mkpath(Log()));   // a folder where the file should be
    EXPECT_NO_THROW(MDebug::LogMessage(QStringLiteral("lost"), 0));
    EXPECT_NO_THROW(MDebug::AppendToLog(QStringLiteral("lost")));
    qint64 counter = 0;
    EXPECT_NO_THROW(MDebug::BugProfileStart(counter, QStringLiteral("p")));
    EXPECT_NO_THROW(MDebug::BugProfileStop(counter, QStringLiteral("p")));
    EXPECT_TRUE(QFileInfo(Log()).isDir());
}

// The previous log is kept when its last line is not the clean "Application End" line.
TEST_F(MDebugTest, PreviousLogIsOverwrittenWhenCleanAndKeptOtherwise) {
    struct Case { const char* name; QByteArray old; bool kept; };
    const Case cases[] = {
        {"clean", "x\r\n10:00:00 :Information - Application End\r\n", false},
        {"clean without final line break", "10:00:00 :Information - Application End", false},
        {"clean with LF only", "x\n10:00:00 :Information - Application End\n", false},
        {"warning level", "10:00:00 :Warning - Application End\r\n", true},
        {"empty line after", "10:00:00 :Information - Application End\r\n\r\n", true},
        {"more text after", "10:00:00 :Information - Application Ended\r\n", true},
        {"Information only earlier", "Information\r\nApplication End\r\n", true},
        {"crashed run", "10:00:00 :Information - Application Start\r\n10:00:01 :Debug - busy\r\n", true},
        {"empty file", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& f : LogFiles()) QFile::remove(Folder() + QLatin1Char('/') + f);
        WriteFile(Log(), c.old);
        MDebug::InitLog();
        EXPECT_EQ(ReadAll(Log()), Header("12/12/2026", "17:55:00"));
        if (c.kept) {
            EXPECT_EQ(LogFiles(), (QStringList{QStringLiteral("Kestrova.log"), QStringLiteral("Kestrova_261212175500.log")}));
            EXPECT_EQ(ReadAll(Folder() + QStringLiteral("/Kestrova_261212175500.log")), c.old);
        } else {
            EXPECT_EQ(LogFiles(), QStringList{QStringLiteral("Kestrova.log")});
        }
    }
}

TEST_F(MDebugTest, KeptLogGetsANumberWhenItsTimeStampedNameIsTaken) {
    WriteFile(Folder() + QStringLiteral("/Kestrova_261212175500.log"), "first");
    WriteFile(Folder() + QStringLiteral("/Kestrova_261212175500_1.log"), "second");
    WriteFile(Log(), "third\r\n");
    MDebug::InitLog();
    EXPECT_EQ(ReadAll(Folder() + QStringLiteral("/Kestrova_261212175500.log")), QByteArray("first"));
    EXPECT_EQ(ReadAll(Folder() + QStringLiteral("/Kestrova_261212175500_1.log")), QByteArray("second"));
    EXPECT_EQ(ReadAll(Folder() + QStringLiteral("/Kestrova_261212175500_2.log")), QByteArray("third\r\n"));
    EXPECT_EQ(ReadAll(Log()), Header("12/12/2026", "17:55:00"));
}

TEST_F(MDebugTest, TwoUncleanStartsInOneSecondKeepBothLogs) {
    WriteFile(Log(), "run 1\r\n");
    MDebug::InitLog();
    MDebug::LogMessage(QStringLiteral("run 2"), 2);
    MDebug::InitLog();
    EXPECT_EQ(ReadAll(Folder() + QStringLiteral("/Kestrova_261212175500.log")), QByteArray("run 1\r\n"));
    EXPECT_EQ(ReadAll(Folder() + QStringLiteral("/Kestrova_261212175500_1.log")),
              Header("12/12/2026", "17:55:00") + "17:55:00 :Information - run 2\r\n");
}

TEST_F(MDebugTest, ProfileLinesAndFourDecimalSeconds) {
    qint64 counter = -1;
    MDebug::BugProfileStart(counter, QStringLiteral("AFMain.StartMCS"));
    EXPECT_EQ(counter, clock.MonotonicNs());
    clock.AdvanceNs(1234500000);
    EXPECT_DOUBLE_EQ(MDebug::BugProfileStop(counter, QStringLiteral("AFMain.StartMCS")), 1.2345);
    EXPECT_EQ(ReadAll(Log()), QByteArray("17:55:00 :Information - AFMain.StartMCS: BugProfileStart\r\n"
                                         "17:55:01 :Information - AFMain.StartMCS: 1.2345sec\r\n"));

    struct Case { qint64 ns; double seconds; QByteArray text; };
    const Case cases[] = {
        {2000000000, 2.0, "2sec"},
        {500000000, 0.5, "0.5sec"},
        {50000, 0.0, "0sec"},          // half of the last place, to even
        {150000, 0.0002, "0.0002sec"}, // one and a half of the last place, to even
        {123456789, 0.1235, "0.1235sec"},
    };
    for (const Case& c : cases) {
        QFile::remove(Log());
        MDebug::BugProfileStart(counter, QString());
        clock.AdvanceNs(c.ns);
        EXPECT_DOUBLE_EQ(MDebug::BugProfileStop(counter, QStringLiteral("T")), c.seconds) << c.ns;
        EXPECT_TRUE(ReadAll(Log()).endsWith(" :Information - T: " + c.text + "\r\n")) << ReadAll(Log()).constData();
    }

    // Empty texts measure without logging.
    QFile::remove(Log());
    MDebug::BugProfileStart(counter, QString());
    clock.AdvanceMs(10);
    EXPECT_DOUBLE_EQ(MDebug::BugProfileStop(counter, QString()), 0.01);
    EXPECT_FALSE(QFileInfo::exists(Log()));
}

TEST_F(MDebugTest, ProfileSecondsUseTheRegionalDecimalSign) {
    Vb::NumberLocale locale;
    locale.Decimal = QLatin1Char(',');
    Vb::SetLocale(locale);
    qint64 counter = 0;
    MDebug::BugProfileStart(counter, QString());
    clock.AdvanceMs(1500);
    MDebug::BugProfileStop(counter, QStringLiteral("T"));
    EXPECT_EQ(ReadAll(Log()), QByteArray("17:55:01 :Information - T: 1,5sec\r\n"));
}

// The "never started" state is per process: checked in a fresh child.
KV_TEST_HELPER(profile_stop_first) {
    return MDebug::BugProfileStop(0, QStringLiteral("AFMain.Test")) == 0.0 ? 0 : 1;
}

TEST_F(MDebugTest, ProfileStopBeforeAnyStartWritesTheBareNotCalledLine) {
    ASSERT_EQ(TestMain::RunHelper(QStringLiteral("profile_stop_first")), 0);
    EXPECT_EQ(ReadAll(Log()), QByteArray("AFMain.Test: BugProfileStart not called\r\n"));
}

TEST_F(MDebugTest, BugAssertLogsAndEndsThroughTheFatalRoute) {
    Ui::ScriptedPrompt prompt;
    MGlobals::SetProcessEndHook([](int) { throw ProgramEnded{}; });
    MDebug::BugAssert(true, QStringLiteral("holds"));
    EXPECT_FALSE(QFileInfo::exists(Log()));
    EXPECT_TRUE(prompt.Asks().empty());

    prompt.QueueMsgBox(Ui::OK);
    EXPECT_THROW(MDebug::BugAssert(false, QStringLiteral("index in range")), ProgramEnded);
    EXPECT_EQ(ReadAll(Log()), QByteArray("17:55:00 :Critical - BugAssert failed: index in range\r\n"
                                         "17:55:00 :Critical - MGlobals.FatalError: no message passed\r\n"
                                         "17:55:00 :Information - MGlobals.FatalError: killing...\r\n"));
    ASSERT_EQ(prompt.Asks().size(), 1u);
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Fatal Error"));
}

TEST_F(MDebugTest, ShowLogIsRefusedWithoutAnEditorAndStartsTheEditorDirectly) {
    Ui::ScriptedPrompt prompt;
    prompt.QueueMsgBox(Ui::OK);
    MDebug::ShowLog();
    ASSERT_EQ(prompt.Asks().size(), 1u);
    EXPECT_TRUE(prompt.LastAsk().Text.contains(QStringLiteral("TextEditor")));
    EXPECT_EQ(prompt.LastAsk().Style, Ui::Exclamation | Ui::OKOnly);

    // The setting names a program, started as it is (no shell reads it): a name with a shell
    // command in it is just a program that does not exist.
    const QString editor = Folder() + QStringLiteral("/no editor; touch ") + Folder() + QStringLiteral("/hacked");
    MGlobals::SaveSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings"), QStringLiteral("TextEditor"), editor);
    prompt.QueueMsgBox(Ui::OK);
    MDebug::ShowLog();
    EXPECT_EQ(prompt.Asks().size(), 2u);
    EXPECT_TRUE(prompt.LastAsk().Text.contains(editor));
    EXPECT_EQ(ReadAll(Log()), "17:55:00 :Warning - MShellExecute.StartConfiguredProgram: cannot start " + editor.toLatin1() + "\r\n");
    EXPECT_FALSE(QFileInfo::exists(Folder() + QStringLiteral("/hacked")));
}
