// The pulsed LED source's dialog against a recording hub: what it shows, what Apply and OK
// send (and do not resend), switching the output past the password, and the password
// procedure with scripted answers. The password never reaches the log.
#include "FBrevita.h"
#include "FakeKVHub.h"
#include "ScriptedPrompt.h"
#include "TestHome.h"
#include "TestLog.h"
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using Kind = Ui::ScriptedPrompt::Kind;

// Fixture members outlive every dialog a test opens, so several dialogs in one test share one hub,
// one prompt log and one count of tree refreshes. SetUp gives each test a hub with the LED source
// present, 500 kHz and a 20 ns delay.
class BrevitaTest : public ::testing::Test {
protected:
    // The hub with its LED source: 500 kHz, a delay of 20 ns, internal sync, output off.
    void SetUp() override {
        hub.Brevita = true;
        hub.Rate = 500000;
        hub.BVDelayNs = 20;
    }
    // Each call builds a fresh dialog over the same hub, so a test can change hub values and open
    // again. The callback captures this, so treeUpdates counts refreshes asked for by any dialog
    // of the test.
    std::unique_ptr<FBrevita> Open() {
        BrevitaSurroundings around;
        around.Hub = &hub;
        around.UpdateHardwareTree = [this] { ++treeUpdates; };
        return std::make_unique<FBrevita>(around);
    }
    // Message-box texts the prompt has shown so far, in order; the password tests compare whole
    // sequences of them.
    QStringList Boxes() const { return prompt.MsgBoxTexts(); }
    TestHome home;
    Ui::ScriptedPrompt prompt;
    FakeKVHub hub;
    int treeUpdates = 0;
};

// Checks the state a dialog opens in, first with a password stored and then with none.
TEST_F(BrevitaTest, OpensOnTheHubsValues) {
    hub.Password = QStringLiteral("gemstyle");
    auto d = Open();
    // The hub's 500000 is shown as the "500 KHz" entry of the rate list.
    EXPECT_EQ(d->RateList()->currentText(), QStringLiteral("500 KHz"));
    EXPECT_EQ(d->DelayField()->value(), 20);
    EXPECT_TRUE(d->InternalOption()->isChecked());
    EXPECT_FALSE(d->OutputButton()->isChecked());
    EXPECT_TRUE(d->PasswordBox()->isEnabled());
    EXPECT_EQ(d->PasswordButton()->text(), QStringLiteral("Change"));
    // Apply starts disabled after loading; the next test shows the loaded delay is still sent with
    // the first real change.
    EXPECT_FALSE(d->ApplyButton()->isEnabled());
    // Cancel() answers false because the dialog was not rejected.
    EXPECT_FALSE(d->Cancel());

    hub.Password.clear();
    // 33000 matches no list entry, so the list opens with no selection (index -1) rather than a
    // nearest rate.
    hub.Rate = 33000;   // no entry runs at that rate
    auto plain = Open();
    EXPECT_EQ(plain->RateList()->currentIndex(), -1);
    // With no password stored, the box is disabled and the button offers Assign instead of Change.
    EXPECT_FALSE(plain->PasswordBox()->isEnabled());
    EXPECT_EQ(plain->PasswordButton()->text(), QStringLiteral("Assign"));
}

TEST_F(BrevitaTest, ApplySendsEachMarkedChangeOnce) {
    auto d = Open();
    // Calls made while the dialog loaded are dropped, so only what Apply sends is compared.
    hub.Calls.Clear();
    QComboBox* list = d->RateList();
    list->setCurrentIndex(list->findText(QStringLiteral("25 KHz")));
    // setCurrentIndex does not emit activated, which Qt emits only for a user's pick; the test
    // emits it by hand because that signal is what marks the rate changed and enables Apply.
    emit list->activated(list->currentIndex());
    EXPECT_TRUE(d->ApplyButton()->isEnabled());
    d->Apply();
    // The delay the field took while loading counts as a change and is sent with the rate.
    EXPECT_EQ(hub.Calls.List, (QStringList{QStringLiteral("SetBVRate(25000)"), QStringLiteral("SetBVDelay(20)")}));
    // Apply clears the marks and disables itself, and it asks for exactly one tree refresh.
    EXPECT_FALSE(d->ApplyButton()->isEnabled());
    EXPECT_EQ(treeUpdates, 1);
    hub.Calls.Clear();
    // OK right after Apply sends nothing, because Apply already cleared every mark.
    d->OK();
    EXPECT_TRUE(hub.Calls.IsEmpty()) << hub.Calls.List.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(d->Cancel());
}

TEST_F(BrevitaTest, ARateMatchingNoEntryIsNeverSentAndCancelDropsChanges) {
    hub.Rate = 33000;
    auto d = Open();
    // The click marks only the sync change; the unmatched rate 33000 is never marked, so Apply
    // sends sync and the loaded delay but no SetBVRate.
    QTest::mouseClick(d->ExternalOption(), Qt::LeftButton);
    d->Apply();
    EXPECT_EQ(hub.Calls.List, (QStringList{QStringLiteral("SetBVSyncInternal(False)"), QStringLiteral("SetBVDelay(20)")}));

    // A second dialog over the same hub, used to show that reject drops a change.
    auto c = Open();
    hub.Calls.Clear();
    // The delay is changed but not applied; after reject, Cancel() reports true and the hub
    // receives no call.
    c->DelayField()->setValue(55);
    c->reject();
    EXPECT_TRUE(c->Cancel());
    EXPECT_TRUE(hub.Calls.IsEmpty());
}

TEST_F(BrevitaTest, SwitchingTheOutputOnChecksThePassword) {
    // One case per attempt: the stored password, the text typed in the box, the expected output
    // state afterwards, the expected message text ("" for none) and that message's style.
    struct Case {
        const char* password;
        const char* typed;
        bool on;
        const char* box;   // "" none
        int style;
    };
    const Case cases[] = {
        {"", "", true, "", 0},   // no password: the empty box is it
        {"gemstyle", "gemstyle", true, "", 0},
        {"gemstyle", "wrong", false, "Incorrect password", Ui::Critical},
        {"gemstyle", "", false, "A password is required to turn on the Brevita power", Ui::Information},
    };
    for (const Case& c : cases) {
        hub.Password = QLatin1String(c.password);
        // Each case starts from output off and an empty prompt log, so the message checks see only
        // this case.
        hub.BVOn = false;
        prompt.Clear();
        auto d = Open();
        // Enabled by hand because the dialog disables the box when no password is stored, and the
        // first case still types into it.
        d->PasswordBox()->setEnabled(true);
        d->PasswordBox()->setText(QLatin1String(c.typed));
        // Only cases that expect a message queue an OK for it.
        if (*c.box) prompt.QueueMsgBox(Ui::OK);
        // The click switches the output only when the typed text matches the stored password; an
        // empty password accepts the empty box.
        QTest::mouseClick(d->OutputButton(), Qt::LeftButton);
        EXPECT_EQ(hub.BVOn, c.on) << c.typed;
        EXPECT_EQ(d->OutputButton()->isChecked(), c.on) << c.typed;
        // The box is emptied after each attempt, whether it was accepted or refused.
        EXPECT_TRUE(d->PasswordBox()->text().isEmpty()) << "the box is cleared after every use";
        if (*c.box) {
            // ASSERT stops before LastAsk is read when no message was shown.
            ASSERT_EQ(prompt.Asks().size(), 1u);
            EXPECT_EQ(prompt.LastAsk().Text, QLatin1String(c.box));
            EXPECT_EQ(prompt.LastAsk().Style, c.style);
            EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Brevita Password"));
        } else {
            EXPECT_TRUE(prompt.Asks().empty());
        }
    }
    // Off never asks.
    prompt.Clear();
    // With the output already on, one click turns it off and no password is asked.
    hub.BVOn = true;
    auto d = Open();
    ASSERT_TRUE(d->OutputButton()->isChecked());
    QTest::mouseClick(d->OutputButton(), Qt::LeftButton);
    EXPECT_FALSE(hub.BVOn);
    EXPECT_TRUE(prompt.Asks().empty());
}

// Return in the password box switches the output, and once it is switched there Return presses
// OK, not the switch again. A click leaves the focus on the switch, which takes Return as any
// focused button does: it switches the output off again and the window stays.
TEST_F(BrevitaTest, ReturnAfterSwitchingTheOutputPressesOKUnlessTheSwitchHasTheFocus) {
    // The loop runs the same steps twice, switching once by a mouse click and once by Return in
    // the password box.
    hub.Password = QStringLiteral("gemstyle");
    for (const bool byClick : {true, false}) {
        hub.BVOn = false;
        auto d = Open();
        d->show();
        // The window must be active for key events and focus to reach its widgets.
        d->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(d.get()));
        d->PasswordBox()->setEnabled(true);
        d->PasswordBox()->setFocus(Qt::MouseFocusReason);
        QTest::keyClicks(d->PasswordBox(), QStringLiteral("gemstyle"));
        if (byClick) {
            // The switch is given the focus a real click would give it.
            d->OutputButton()->setFocus(Qt::MouseFocusReason);   // as the click gives it
            QTest::mouseClick(d->OutputButton(), Qt::LeftButton);
        } else {
            QTest::keyClick(d->PasswordBox(), Qt::Key_Return);
        }
        ASSERT_TRUE(hub.BVOn) << byClick;
        // Return goes to whatever widget has the focus: the switch toggles the output off again
        // and the window stays open; otherwise Return presses the default OK and the dialog closes
        // as Accepted.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_EQ(hub.BVOn, !byClick) << byClick;
        EXPECT_EQ(d->isVisible(), byClick) << byClick;
        if (!byClick) EXPECT_EQ(d->result(), QDialog::Accepted);
    }
}

TEST_F(BrevitaTest, ChangingThePasswordAsksAgainForTheSameOneAndVerifies) {
    hub.Password = QStringLiteral("gemstyle");
    auto d = Open();
    // Answers are consumed in order: the current password, then a new one equal to it, which is
    // refused with a box, then a new one and its verification, then the success box.
    prompt.QueueInput(QStringLiteral("gemstyle"));   // the current password
    prompt.QueueInput(QStringLiteral("gemstyle"));   // the same again: refused
    prompt.QueueMsgBox(Ui::OK);
    prompt.QueueInput(QStringLiteral("kx7-violet"));
    prompt.QueueInput(QStringLiteral("kx7-violet"));
    prompt.QueueMsgBox(Ui::OK);
    d->ChangePassword();
    // Pending() of 0 shows every queued answer was used, so the procedure asked neither less nor
    // more than scripted.
    EXPECT_EQ(prompt.Pending(), 0u);
    EXPECT_EQ(hub.Password, QStringLiteral("kx7-violet"));
    EXPECT_EQ(Boxes(), (QStringList{QStringLiteral("New password is the same as current password.\r\n\r\nYou must enter a different password."),
                                    QStringLiteral("Password has been changed")}));
    // With a password still stored, the button keeps reading Change and the box is left empty.
    EXPECT_EQ(d->PasswordButton()->text(), QStringLiteral("Change"));
    EXPECT_TRUE(d->PasswordBox()->text().isEmpty());
    // Nothing typed reaches the log.
    for (const QString& line : TestLogLines()) {
        EXPECT_FALSE(line.contains(QStringLiteral("gemstyle"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("kx7-violet"))) << line.toStdString();
    }
}

TEST_F(BrevitaTest, PasswordProcedureStopsWithoutAChange) {
    // Each case has a name for the failure output, a script that queues the prompt's answers, and
    // the text of the last box expected.
    struct Case {
        const char* name;
        std::function<void(Ui::ScriptedPrompt&)> script;
        const char* lastBox;
    };
    const Case cases[] = {
        {"wrong current", [](Ui::ScriptedPrompt& p) { p.QueueInput(QStringLiteral("nope")); p.QueueMsgBox(Ui::OK); }, "Invalid Password"},
        {"current cancelled", [](Ui::ScriptedPrompt& p) { p.QueueInput(std::nullopt); p.QueueMsgBox(Ui::OK); }, "Password NOT changed"},
        {"empty new, then No",
         [](Ui::ScriptedPrompt& p) {
             // The current password is right, the new one is left empty, No refuses to remove the
             // protection, and then the final notice is answered.
             p.QueueInput(QStringLiteral("gemstyle"));
             p.QueueInput(QString());
             p.QueueMsgBox(Ui::No);
             p.QueueMsgBox(Ui::OK);
         },
         "Password NOT changed"},
        {"verify differs",
         [](Ui::ScriptedPrompt& p) {
             // The verification "abd" differs from "abc", so the procedure stops with the mismatch
             // box.
             p.QueueInput(QStringLiteral("gemstyle"));
             p.QueueInput(QStringLiteral("abc"));
             p.QueueInput(QStringLiteral("abd"));
             p.QueueMsgBox(Ui::OK);
         },
         "Passwords do not match, please try again"},
        {"verify cancelled",
         [](Ui::ScriptedPrompt& p) {
             p.QueueInput(QStringLiteral("gemstyle"));
             p.QueueInput(QStringLiteral("abc"));
             // std::nullopt stands for the user cancelling the verification input.
             p.QueueInput(std::nullopt);
             p.QueueMsgBox(Ui::OK);
         },
         "Password NOT changed"},
    };
    // Each case starts from the same stored password and clear call and prompt logs.
    for (const Case& c : cases) {
        hub.Password = QStringLiteral("gemstyle");
        hub.Calls.Clear();
        prompt.Clear();
        auto d = Open();
        c.script(prompt);
        d->ChangePassword();
        EXPECT_EQ(prompt.Pending(), 0u) << c.name;
        EXPECT_EQ(hub.Password, QStringLiteral("gemstyle")) << c.name;
        // No SetBVPassword call of any kind reached the hub.
        EXPECT_TRUE(hub.Calls.Of(QStringLiteral("SetBVPassword")).isEmpty()) << c.name;
        // value() returns an empty string when no box was shown, so a missing box fails the
        // comparison instead of reading out of range.
        EXPECT_EQ(Boxes().value(Boxes().size() - 1), QLatin1String(c.lastBox)) << c.name;
    }
}

TEST_F(BrevitaTest, AnEmptyNewPasswordAndYesSwitchesTheProtectionOff) {
    hub.Password = QStringLiteral("gemstyle");
    auto d = Open();
    // A typed box is taken as the current password, so the first queued input answers the new
    // password.
    d->PasswordBox()->setText(QStringLiteral("gemstyle"));   // the box serves as the current one
    prompt.QueueInput(QString());
    prompt.QueueMsgBox(Ui::Yes);
    prompt.QueueMsgBox(Ui::OK);
    d->ChangePassword();
    // Asks()[1] is the question that follows that input: Yes/No with the second button, No, as the
    // default.
    EXPECT_EQ(prompt.Asks()[1].Style, Ui::YesNo + Ui::Question + Ui::DefaultButton2);
    EXPECT_TRUE(hub.Password.isEmpty());
    EXPECT_EQ(Boxes().last(), QStringLiteral("Password has been disabled"));
    // With the protection off, the dialog disables the box and offers Assign.
    EXPECT_FALSE(d->PasswordBox()->isEnabled());
    EXPECT_EQ(d->PasswordButton()->text(), QStringLiteral("Assign"));

    // Assigning one when none is set asks for no current password.
    prompt.Clear();
    prompt.QueueInput(QStringLiteral("n3w"));
    prompt.QueueInput(QStringLiteral("n3w"));
    prompt.QueueMsgBox(Ui::OK);
    d->ChangePassword();
    EXPECT_EQ(hub.Password, QStringLiteral("n3w"));
    // With no password stored, the first thing asked is the new password, not the current one.
    EXPECT_EQ(prompt.Asks().front().Text, QStringLiteral("Please enter new password:"));
}

} // namespace
