// The window's one error boundary: what it catches, the line it logs, the box it shows (the
// general one or the procedure's own), and one box at a time while errors keep coming.
#include "AppError.h"
#include "ErrorBoundary.h"
#include "ScriptedPrompt.h"
#include "TestHome.h"
#include "TestLog.h"
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

class ErrorBoundaryTest : public ::testing::Test {
protected:
    TestHome home;
    Ui::ScriptedPrompt prompt;
    LogSince log;
};

TEST_F(ErrorBoundaryTest, WhatTheBodyRaisesIsLoggedShownAndGoesNoFurther) {
    struct Case {
        const char* name;
        std::function<void()> body;
        ErrorBoundary::Outcome outcome;
        QString box;
        QString logEnd;
    };
    const std::vector<Case> cases = {
        {"program error",
         [] { throw AppError(62, QStringLiteral("Stream.ReadBufSng"), QStringLiteral("Input past end of file")); },
         ErrorBoundary::Outcome::Raised, QStringLiteral("There was an error in this command (62, Input past end of file)"),
         QStringLiteral("AFMain.tvMain_ItemClick error: 62, Input past end of file (Stream.ReadBufSng)")},
        {"standard exception", [] { throw std::length_error("vector too long"); }, ErrorBoundary::Outcome::Failed,
         QStringLiteral("There was an error in this command (vector too long)"),
         QStringLiteral("AFMain.tvMain_ItemClick error: vector too long")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.Take();
        prompt.QueueMsgBox(Ui::OK);
        ErrorBoundary::Outcome outcome = ErrorBoundary::Outcome::Done;
        EXPECT_NO_THROW(outcome = ErrorBoundary::Run(QStringLiteral("AFMain.tvMain_ItemClick"), c.body));
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_EQ(prompt.LastAsk().Text, c.box);
        EXPECT_EQ(prompt.LastAsk().Style, Ui::Exclamation);
        EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Kestrova"));
        EXPECT_TRUE(LogHas(log.Take(), c.logEnd));
    }
}

// What is no error of the program (a test's stand-in for the program's end) is not caught.
TEST_F(ErrorBoundaryTest, WhatIsNoErrorPassesThrough) {
    struct ProgramEnd {};
    EXPECT_THROW(ErrorBoundary::Run(QStringLiteral("AFMain.abarMain_ToolClick"), [] { throw ProgramEnd{}; }), ProgramEnd);
    EXPECT_TRUE(prompt.Asks().empty());
}

TEST_F(ErrorBoundaryTest, ABodyThatReturnsShowsNothing) {
    bool ran = false;
    EXPECT_EQ(ErrorBoundary::Run(QStringLiteral("AFMain.tmrBGRate_Timer"), [&] { ran = true; }), ErrorBoundary::Outcome::Done);
    EXPECT_TRUE(ran);
    EXPECT_TRUE(prompt.Asks().empty());
}

TEST_F(ErrorBoundaryTest, AProcedureShowsItsOwnBoxInsteadOfTheGeneralOne) {
    QString shown;
    ErrorBoundary::Run(
        QStringLiteral("AFMain.TRES_SliceClicked"),
        [] { throw AppError(9, QStringLiteral("Kestrova"), QStringLiteral("Subscript out of range")); },
        [&](const ErrorBoundary::Caught& e) { shown = e.What() + QStringLiteral(" from ") + e.Source; });
    EXPECT_EQ(shown, QStringLiteral("9, Subscript out of range from Kestrova"));
    EXPECT_TRUE(prompt.Asks().empty());
    EXPECT_TRUE(LogHas(log.Take(), QStringLiteral("AFMain.TRES_SliceClicked error: 9, Subscript out of range (Kestrova)")));
}

// A timer keeps ticking behind the box of its first error: the errors that follow are logged,
// not stacked up as boxes, and the next error after the box has gone is shown again.
TEST_F(ErrorBoundaryTest, OneBoxAtATime) {
    const auto raise = [] { throw AppError(57, QStringLiteral("CDAQCard"), QStringLiteral("Device I/O error")); };
    int boxes = 0;
    prompt.QueueMsgBox(Ui::OK);   // the one box asked for
    ErrorBoundary::Run(QStringLiteral("CDAQCard.TimerEvent"), raise, [&](const ErrorBoundary::Caught& e) {
        ++boxes;
        ErrorBoundary::GeneralBox(e);
        // The tick that comes while the box is up.
        EXPECT_EQ(ErrorBoundary::Run(QStringLiteral("CDAQCard.TimerEvent"), raise), ErrorBoundary::Outcome::Raised);
    });
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(prompt.MsgBoxTexts().size(), 1);
    const QStringList lines = log.Take();
    EXPECT_TRUE(LogHas(lines, QStringLiteral("CDAQCard.TimerEvent error: 57, Device I/O error (CDAQCard)")));
    EXPECT_TRUE(LogHas(lines, QStringLiteral("CDAQCard.TimerEvent error: 57, Device I/O error (CDAQCard), not shown: another error is on screen")));

    prompt.QueueMsgBox(Ui::OK);
    ErrorBoundary::Run(QStringLiteral("CDAQCard.TimerEvent"), raise);
    EXPECT_EQ(prompt.MsgBoxTexts().size(), 2);
}

// Everything inside one entry (a nested tick, the box of its error) belongs to it; the next
// entry is another action, also after one whose body raised.
TEST_F(ErrorBoundaryTest, AnActionIsTheOutermostEntryAndAllThatRunsInsideIt) {
    EXPECT_EQ(ErrorBoundary::OutermostEntry(), 0u);
    quint64 outer = 0, nested = 0, inBox = 0;
    ErrorBoundary::Run(
        QStringLiteral("AFMain.abarMain_ToolClick"),
        [&] {
            outer = ErrorBoundary::OutermostEntry();
            ErrorBoundary::Run(QStringLiteral("CKVHub.tmrTimeOut_Timer"), [&] { nested = ErrorBoundary::OutermostEntry(); });
            throw AppError(5, QStringLiteral("x"), QStringLiteral("Invalid procedure call"));
        },
        [&](const ErrorBoundary::Caught&) { inBox = ErrorBoundary::OutermostEntry(); });
    EXPECT_NE(outer, 0u);
    EXPECT_EQ(nested, outer);
    EXPECT_EQ(inBox, outer);
    EXPECT_EQ(ErrorBoundary::OutermostEntry(), 0u);
    quint64 next = 0;
    ErrorBoundary::Run(QStringLiteral("AFMain.abarMain_ToolClick"), [&] { next = ErrorBoundary::OutermostEntry(); });
    EXPECT_NE(next, 0u);
    EXPECT_NE(next, outer);
}

// What waits for the action's end runs once the outermost entry is over, after the box of its
// error, and in the order asked; outside any entry it runs at once.
TEST_F(ErrorBoundaryTest, WhatWaitsForTheActionsEndRunsAfterAllTheActionShowed) {
    QStringList done;
    prompt.QueueMsgBox(Ui::OK);
    ErrorBoundary::Run(QStringLiteral("AFMain.tvMain_ItemClick"), [&] {
        ErrorBoundary::Run(QStringLiteral("CKVHub.tmrTimeOut_Timer"), [&] {
            ErrorBoundary::WhenTheActionEnds([&] { done << QStringLiteral("first"); });
        });
        ErrorBoundary::WhenTheActionEnds([&] { done << QStringLiteral("second"); });
        EXPECT_TRUE(done.isEmpty()) << "ran inside the action";
        throw AppError(5, QStringLiteral("x"), QStringLiteral("Invalid procedure call"));
    });
    EXPECT_EQ(prompt.MsgBoxTexts().size(), 1);
    EXPECT_EQ(done, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
    ErrorBoundary::Run(QStringLiteral("AFMain.abarMain_ToolClick"), [] {});
    EXPECT_EQ(done.size(), 2) << "ran again at the next action";
    ErrorBoundary::WhenTheActionEnds([&] { done << QStringLiteral("outside"); });
    EXPECT_EQ(done.size(), 3);
}

// A scripted prompt without an answer for the box fails the test instead of being swallowed.
TEST_F(ErrorBoundaryTest, AMissingAnswerForTheBoxStillFailsLoudly) {
    EXPECT_THROW(ErrorBoundary::Run(QStringLiteral("AFMain.tvMain_ItemClick"),
                                    [] { throw AppError(5, QStringLiteral("x"), QStringLiteral("Invalid procedure call")); }),
                 Ui::ScriptedPromptError);
}

} // namespace
