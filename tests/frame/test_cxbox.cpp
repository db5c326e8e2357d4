/*
 * Runs CXBox::Show against a scripted prompt, and checks the number Show returns. Each queued
 * callback receives the CXBoxDialog, reads its button captions in ButtonIds order, and then either
 * presses a control or returns a raw result. The fixture gives the box a caller window first.
 * Other tests cover a missing window, the countdown that presses a button by itself, and the
 * default captions and answers of every button set.
 */
#include "CXBox.h"
#include "ScriptedPrompt.h"
#include "TestHome.h"
#include <QFile>
#include <QWidget>
#include <gtest/gtest.h>

namespace {
struct CXBoxTest : ::testing::Test {
    TestHome home;
    Ui::ScriptedPrompt prompt;
    QWidget owner;
    CXBox box;
    // Every test starts with a caller window, because Show with a null hWnd shows nothing and
    // returns 0; only the missing-window test clears it again.
    void SetUp() override { box.hWnd = &owner; }
};
}

TEST_F(CXBoxTest, WavelengthChoicesReturnTheButtonNumber) {
    box.Buttons = 2; // Abort/Retry/Ignore
    box.SetButtonCaption(1, "450nm");
    box.SetButtonCaption(2, "455nm");
    box.SetButtonCaption(3, "&Cancel");
    // Controls 3, 4 and 5 are the three buttons, and Show answers with their position, 1 to 3, not
    // with the control number pressed.
    struct Case { int control; qint32 result; } cases[] = {{3, 1}, {4, 2}, {5, 3}};
    for (const auto& c : cases) {
        QStringList captions;
        // The callback runs when Show opens the dialog, and what it returns is taken as the
        // dialog's result, so pressing and then returning d.result() passes the press through to
        // Show.
        prompt.QueueModal([&](QDialog& d) {
            auto& x = static_cast<CXBoxDialog&>(d);
            for (int id : x.ButtonIds()) captions << x.CaptionOf(id);
            x.Press(c.control);
            return d.result();
        });
        EXPECT_EQ(box.Show(), c.result);
        // Captions set once before the loop stay in place for each later Show of the same box.
        EXPECT_EQ(captions, (QStringList{"450nm", "455nm", "&Cancel"}));
    }
}

// With Buttons left at its default, Show maps a result of 6 to 1 and 7 to 2, while the default
// captions read &OK and &Cancel.
TEST_F(CXBoxTest, YesNoWithDefaultCaptionsReadsOkCancel) {
    QStringList captions;
    prompt.QueueModal([&](QDialog& d) {
        auto& x = static_cast<CXBoxDialog&>(d);
        for (int id : x.ButtonIds()) captions << x.CaptionOf(id);
        return 6;
    });
    EXPECT_EQ(box.Show(), 1);
    EXPECT_EQ(captions, (QStringList{"&OK", "&Cancel"}));
    prompt.QueueModal(7);
    EXPECT_EQ(box.Show(), 2);
}

TEST_F(CXBoxTest, CancelAndClosingAnswerZero) {
    box.Buttons = 1; // OK/Cancel
    // Rejecting the dialog and a raw result of 2 both make Show answer 0.
    prompt.QueueModal([](QDialog& d) { d.reject(); return d.result(); });
    EXPECT_EQ(box.Show(), 0);
    prompt.QueueModal(2);
    EXPECT_EQ(box.Show(), 0);
}

TEST_F(CXBoxTest, WithoutACallerWindowNothingIsShown) {
    box.hWnd = nullptr;
    // Without a caller window Show returns 0 before asking the prompt anything, and writes a
    // warning line to Kestrova.log in the test home instead.
    EXPECT_EQ(box.Show(), 0);
    EXPECT_TRUE(prompt.Asks().empty());
    QFile log(home.Path() + "/Kestrova.log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains(" :Warning - CXBox.Show: called with hWnd = 0!"));
}

TEST_F(CXBoxTest, CountdownShowsSecondsLeftAndPressesYes) {
    box.TimedClose = true;
    // $TIME$ is replaced by the seconds left: the first text shows 10 and each Tick takes one off,
    // so the tenth tick shows 0, presses the first button and makes Show answer 1 with TimedOut
    // set.
    box.Prompt = "Closing in $TIME$ s";
    QStringList texts;
    prompt.QueueModal([&](QDialog& d) {
        auto& x = static_cast<CXBoxDialog&>(d);
        texts << x.Text();
        // Stops as soon as the dialog has a result, so 11 texts means the opening one plus one for
        // each of the ten ticks.
        for (int i = 0; i < 10 && d.result() == 0; ++i) { x.Tick(); texts << x.Text(); }
        return d.result();
    });
    EXPECT_EQ(box.Show(), 1);
    EXPECT_TRUE(box.TimedOut());
    ASSERT_EQ(texts.size(), 11);
    EXPECT_EQ(texts.front(), "Closing in 10 s");
    EXPECT_EQ(texts[1], "Closing in 9 s");
    EXPECT_EQ(texts.back(), "Closing in 0 s");

    box.TimerInitialCount = 0;
    // Answered before any tick, so this Show returns 2 and TimedOut is false again.
    prompt.QueueModal(7); // the user answers first
    EXPECT_EQ(box.Show(), 2);
    EXPECT_FALSE(box.TimedOut());
}

TEST_F(CXBoxTest, CountdownWithNoSuchButtonLeavesTheBoxOpen) {
    box.TimedClose = true;
    box.TimerDefaultButton = 512; // a third button a Yes/No box does not have
    box.TimerDuration = 2;
    prompt.QueueModal([&](QDialog& d) {
        auto& x = static_cast<CXBoxDialog&>(d);
        // Three ticks run past the two-second duration, yet with no button 512 there is nothing to
        // press: ControlToPress stays 0 and the box stays open until pressed by hand, while
        // TimedOut still reads true.
        x.Tick(); x.Tick(); x.Tick();
        EXPECT_EQ(x.ControlToPress(), 0);
        EXPECT_EQ(d.result(), 0); // still open
        x.Press(6);
        return d.result();
    });
    EXPECT_EQ(box.Show(), 1);
    EXPECT_TRUE(box.TimedOut());
}

TEST_F(CXBoxTest, FractionalTicksStillEndTheCountdown) {
    box.TimedClose = true;
    box.TimerDuration = 1;
    // An interval of 300 against a duration of 1 gives ticks that do not divide the duration
    // evenly; the box must still close with 1 and TimedOut set within ten ticks.
    box.TimerInterval = 300;
    prompt.QueueModal([&](QDialog& d) {
        auto& x = static_cast<CXBoxDialog&>(d);
        for (int i = 0; i < 10 && d.result() == 0; ++i) x.Tick();
        return d.result();
    });
    EXPECT_EQ(box.Show(), 1);
    EXPECT_TRUE(box.TimedOut());
}

// Each button set with the default captions: what every button reads and what pressing it
// returns. Only OK, Yes and Abort take caption 1, only No and Retry caption 2, only Ignore
// caption 3; Cancel reads as the system writes it.
TEST_F(CXBoxTest, EveryButtonSetShowsItsCaptionsAndAnswers) {
    struct Case {
        qint32 buttons;
        QStringList captions;
        std::vector<qint32> results;   // Show's answer for each button, left to right
    };
    const Case cases[] = {
        {0, {"OK"}, {1}},                                      // the OK box's single button
        {1, {"&OK", "Cancel"}, {1, 0}},
        {2, {"&OK", "&Cancel", "Not initialised"}, {1, 2, 3}},
        {3, {"&OK", "&Cancel", "Cancel"}, {1, 2, 0}},
        {4, {"&OK", "&Cancel"}, {1, 2}},
        {5, {"&Cancel", "Cancel"}, {2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.buttons);
        box.Buttons = c.buttons;
        // Each button of each set gets its own Show, pressing the i-th id in ButtonIds order, and
        // SCOPED_TRACE tags any failure with the set number.
        for (size_t i = 0; i < c.results.size(); ++i) {
            QStringList captions;
            prompt.QueueModal([&](QDialog& d) {
                auto& x = static_cast<CXBoxDialog&>(d);
                for (int id : x.ButtonIds()) captions << x.CaptionOf(id);
                x.Press(x.ButtonIds().at(i));
                return d.result();
            });
            EXPECT_EQ(box.Show(), c.results[i]) << "button " << i + 1;
            EXPECT_EQ(captions, c.captions);
        }
    }
}
