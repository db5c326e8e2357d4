/*
 * Tests the fatal-error route. ReportFatalError logs a Critical line, shows one "Fatal Error" box
 * and returns. FatalError also runs the fatal close hook after the box, logs "killing..." and ends
 * the process with code 1. The fixture fixes a fake clock at 09:08:07 so log lines have a known
 * time. It also replaces the process end with a hook that records "end <code>" and throws
 * ProgramEnded, so tests keep running. ScriptedPrompt answers each box from a queue and records
 * what was asked; only the death test uses the real end.
 */
#include "AppPaths.h"
#include "ProgramEnded.h"
#include "Clock.h"
#include "MDebug.h"
#include "MGlobalsFatal.h"
#include "ScriptedPrompt.h"
#include "TestHome.h"
#include <QFile>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A missing log reads as empty bytes, so after the log is removed the result holds exactly the
// lines written since.
QByteArray ReadLogBytes() {
    QFile f(AppPaths::LogFilePath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class FatalTest : public ::testing::Test {
protected:
    void SetUp() override {
        Clock::Install(&clock);
        // Throwing unwinds out of FatalError instead of ending the test process, and the recorded
        // "end N" lets tests check its order against the close hook.
        MGlobals::SetProcessEndHook([this](int code) {
            events.push_back("end " + std::to_string(code));
            throw ProgramEnded{code};
        });
    }
    // Both hooks and the clock are cleared so later tests, including the death test that has no
    // fixture, get the defaults.
    void TearDown() override {
        MGlobals::SetProcessEndHook(nullptr);
        MGlobals::SetFatalCloseHook(nullptr);
        Clock::Install(nullptr);
    }
    TestHome home;
    FakeClock clock{QDateTime(QDate(2026, 12, 12), QTime(9, 8, 7))};
    Ui::ScriptedPrompt prompt;
    std::vector<std::string> events;
};

} // namespace

TEST_F(FatalTest, BoxAndLogTextsWithAndWithoutAMessage) {
    struct Case { QString message; QByteArray logLine; QString boxText; };
    // With a message, the box shows it followed by the fatal sentence; with an empty message, the
    // log says "no message passed" and the box shows the generic sentence alone.
    const Case cases[] = {
        {QStringLiteral("Unknown card type 7."),
         "09:08:07 :Critical - MGlobals.FatalError: Unknown card type 7.\r\n",
         QStringLiteral("Unknown card type 7.\r\n\r\nThis error is fatal, Kestrova cannot continue, please contact Valdane Corvel Aslit support.")},
        {QString(),
         "09:08:07 :Critical - MGlobals.FatalError: no message passed\r\n",
         QStringLiteral("Kestrova has encountered a fatal error and cannot continue, please contact Valdane Corvel Aslit support.")},
    };
    bool closeHookRan = false;
    MGlobals::SetFatalCloseHook([&] { closeHookRan = true; });
    for (const Case& c : cases) {
        // Removing the log for each case leaves ReadLogBytes holding only that case's line.
        QFile::remove(AppPaths::LogFilePath());
        prompt.Clear();
        prompt.QueueMsgBox(Ui::OK);
        MGlobals::ReportFatalError(c.message);   // returns: the caller carries on
        EXPECT_EQ(ReadLogBytes(), c.logLine);
        ASSERT_EQ(prompt.Asks().size(), 1u);
        const auto& ask = prompt.LastAsk();
        EXPECT_EQ(ask.kind, Ui::ScriptedPrompt::Kind::MsgBox);
        EXPECT_EQ(ask.Text, c.boxText);
        EXPECT_EQ(ask.Style, Ui::Critical | Ui::OKOnly);
        EXPECT_EQ(ask.Title, QStringLiteral("Fatal Error"));
    }
    // Across both cases ReportFatalError neither ran the close hook nor ended the process.
    EXPECT_FALSE(closeHookRan);
    EXPECT_TRUE(events.empty());
}

TEST_F(FatalTest, WithoutAMessageTheBoxShowsWhatTheCallerLoggedLast) {
    // This Critical line is the last thing logged before the empty report, so it becomes the box's
    // reason.
    MDebug::LogMessage(QStringLiteral("CQV.Initialise: FRQConfig.Cancel = True, how did we get here?"), MDebug::Critical);
    prompt.QueueMsgBox(Ui::OK);
    MGlobals::ReportFatalError(QString());
    EXPECT_EQ(prompt.LastAsk().Text,
              QStringLiteral("CQV.Initialise: FRQConfig.Cancel = True, how did we get here?\r\n\r\nThis error is fatal, "
                             "Kestrova cannot continue, please contact Valdane Corvel Aslit support."));
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Fatal Error"));
    EXPECT_TRUE(ReadLogBytes().endsWith("09:08:07 :Critical - MGlobals.FatalError: no message passed\r\n"));

    // The fatal route's own line is no reason: a second report without a message, with
    // nothing logged between, is the bare sentence.
    prompt.QueueMsgBox(Ui::OK);
    MGlobals::ReportFatalError(QString());
    EXPECT_TRUE(prompt.LastAsk().Text.startsWith(QStringLiteral("Kestrova has encountered a fatal error")));
}

TEST_F(FatalTest, CloseFlagRunsTheFatalCloseAfterTheBoxThenEndsTheProcess) {
    prompt.QueueMsgBox(Ui::OK);
    MGlobals::SetFatalCloseHook([&] {
        events.push_back("close");
        // By now the user has seen the box and the log says why.
        EXPECT_EQ(prompt.Pending(), 0u);
        EXPECT_TRUE(ReadLogBytes().endsWith("09:08:07 :Information - MGlobals.FatalError: killing...\r\n"));
    });
    try {
        MGlobals::FatalError(QStringLiteral("There is a critical problem with your configuration."));
        // Reached only if FatalError returns, which the ending hook's throw prevents.
        ADD_FAILURE() << "FatalError returned after a fatal close";
    } catch (const ProgramEnded& end) {
        EXPECT_EQ(end.code, 1);
    }
    EXPECT_EQ(events, (std::vector<std::string>{"close", "end 1"}));
    EXPECT_EQ(ReadLogBytes(), QByteArray("09:08:07 :Critical - MGlobals.FatalError: There is a critical problem with your configuration.\r\n"
                                    "09:08:07 :Information - MGlobals.FatalError: killing...\r\n"));
    // The end came through the fatal route, so the clean "Application End" line is never written.
    EXPECT_FALSE(ReadLogBytes().contains("Application End"));
}

TEST_F(FatalTest, BeforeTheMainWindowExistsItLogsAndEnds) {
    prompt.QueueMsgBox(Ui::OK);
    // No close hook is set, so the only recorded event is the end.
    EXPECT_THROW(MGlobals::FatalError(QStringLiteral("early")), ProgramEnded);
    EXPECT_EQ(events, std::vector<std::string>{"end 1"});
    EXPECT_TRUE(ReadLogBytes().endsWith("MGlobals.FatalError: killing...\r\n"));
}

TEST_F(FatalTest, AFailingOrReenteringFatalCloseStillEndsTheProcess) {
    int closes = 0;
    MGlobals::SetFatalCloseHook([&] {
        ++closes;
        throw std::runtime_error("shutdown failed");
    });
    prompt.QueueMsgBox(Ui::OK);
    // The close hook's own exception does not escape; ProgramEnded still comes out, and the close
    // ran once.
    EXPECT_THROW(MGlobals::FatalError(QStringLiteral("a")), ProgramEnded);
    EXPECT_EQ(closes, 1);

    // A fatal error during the fatal close does not start the close again.
    closes = 0;
    events.clear();
    MGlobals::SetFatalCloseHook([&] {
        ++closes;
        // This inner FatalError runs while the outer fatal close is in progress.
        MGlobals::FatalError(QStringLiteral("during close"));
    });
    // One box is queued for each FatalError call: nothing left pending shows both boxes were
    // shown, while a close count of one shows the inner call did not run the close again.
    prompt.QueueMsgBox(Ui::OK);
    prompt.QueueMsgBox(Ui::OK);
    EXPECT_THROW(MGlobals::FatalError(QStringLiteral("b")), ProgramEnded);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(prompt.Pending(), 0u);
}

// Without a test hook the process really ends, with exit code 1, and nothing after the call runs.
TEST(FatalDeathTest, DefaultEndTerminatesTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TestHome home(TestHome::SharedWithDeathTestChild::Yes);
    Ui::ScriptedPrompt prompt;
    prompt.QueueMsgBox(Ui::OK);
    bool closed = false;
    MGlobals::SetFatalCloseHook([&] { closed = true; });
    // Had FatalError returned, exit(0) would end the child with code 0, so matching code 1 shows
    // it never returned.
    EXPECT_EXIT(
        {
            MGlobals::FatalError(QStringLiteral("end"));
            std::fprintf(stderr, "returned\n");
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "");
    MGlobals::SetFatalCloseHook(nullptr);
    // The close hook ran in the death-test child, and its write to closed never reaches this
    // process.
    EXPECT_FALSE(closed);   // only the child ran it
}
