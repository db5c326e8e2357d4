// The pulsed LED source's dialog against a recording hub: what it shows, what Apply and OK
// send (and do not resend), switching the output past the password, and the password
// procedure with scripted answers. The password never reaches the log.
#include "FBrevita.h"
#include "IKVHub.h"
#include "ScriptedPrompt.h"
#include "TestHome.h"
#include "TestLog.h"
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using Kind = Ui::ScriptedPrompt::Kind;

// The hub's LED members as the dialog reaches them. The password is compared here in clear;
// the real hub keeps a hash, which is no concern of the dialog.
class LedHub : public AbsentKVHub {
public:
    qint32 Rate = 500000, DelayNs = 20;
    bool Internal = true, On = false;
    QString Password;
    QStringList Calls;
    bool BrevitaPresent() const override { return true; }
    qint32 BVRate() const override { return Rate; }
    bool SetBVRate(qint32 r) override {
        Calls << QStringLiteral("BVRate=%1").arg(r);
        Rate = r;
        return true;
    }
    qint32 BVDelay() const override { return DelayNs; }
    void SetBVDelay(qint32 d) override {
        Calls << QStringLiteral("BVDelay=%1").arg(d);
        DelayNs = d;
    }
    bool BVSyncInternal() const override { return Internal; }
    void SetBVSyncInternal(bool i) override {
        Calls << QStringLiteral("BVSyncInternal=%1").arg(i);
        Internal = i;
    }
    bool BVPowerOn() const override { return On; }
    void SetBVPowerOn(bool on) override {
        Calls << QStringLiteral("BVPowerOn=%1").arg(on);
        On = on;
    }
    bool HasBVPassword() const override { return !Password.isEmpty(); }
    bool CheckBVPassword(const QString& typed) const override { return !Password.isEmpty() && typed == Password; }
    void SetBVPassword(const QString& p) override {
        Calls << QStringLiteral("SetBVPassword");
        Password = p;
    }
};

class BrevitaTest : public ::testing::Test {
protected:
    std::unique_ptr<FBrevita> Open() {
        BrevitaSurroundings around;
        around.Hub = &hub;
        around.UpdateHardwareTree = [this] { ++treeUpdates; };
        return std::make_unique<FBrevita>(around);
    }
    QStringList Boxes() const {
        QStringList out;
        for (const auto& a : prompt.Asks())
            if (a.kind == Kind::MsgBox) out << a.Text;
        return out;
    }
    TestHome home;
    Ui::ScriptedPrompt prompt;
    LedHub hub;
    int treeUpdates = 0;
};

TEST_F(BrevitaTest, OpensOnTheHubsValues) {
    hub.Password = QStringLiteral("gemstyle");
    auto d = Open();
    EXPECT_EQ(d->RateList()->currentText(), QStringLiteral("500 KHz"));
    EXPECT_EQ(d->DelayField()->value(), 20);
    EXPECT_TRUE(d->InternalOption()->isChecked());
    EXPECT_FALSE(d->OutputButton()->isChecked());
    EXPECT_TRUE(d->PasswordBox()->isEnabled());
    EXPECT_EQ(d->PasswordButton()->text(), QStringLiteral("Change"));
    EXPECT_FALSE(d->ApplyButton()->isEnabled());
    EXPECT_FALSE(d->Cancel());

    hub.Password.clear();
    hub.Rate = 33000;   // no entry runs at that rate
    auto plain = Open();
    EXPECT_EQ(plain->RateList()->currentIndex(), -1);
    EXPECT_FALSE(plain->PasswordBox()->isEnabled());
    EXPECT_EQ(plain->PasswordButton()->text(), QStringLiteral("Assign"));
}

TEST_F(BrevitaTest, ApplySendsEachMarkedChangeOnce) {
    auto d = Open();
    hub.Calls.clear();
    QComboBox* list = d->RateList();
    list->setCurrentIndex(list->findText(QStringLiteral("25 KHz")));
    emit list->activated(list->currentIndex());
    EXPECT_TRUE(d->ApplyButton()->isEnabled());
    d->Apply();
    // The delay the field took while loading counts as a change and is sent with the rate.
    EXPECT_EQ(hub.Calls, (QStringList{QStringLiteral("BVRate=25000"), QStringLiteral("BVDelay=20")}));
    EXPECT_FALSE(d->ApplyButton()->isEnabled());
    EXPECT_EQ(treeUpdates, 1);
    hub.Calls.clear();
    d->OK();
    EXPECT_TRUE(hub.Calls.isEmpty()) << hub.Calls.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(d->Cancel());
}

TEST_F(BrevitaTest, ARateMatchingNoEntryIsNeverSentAndCancelDropsChanges) {
    hub.Rate = 33000;
    auto d = Open();
    QTest::mouseClick(d->ExternalOption(), Qt::LeftButton);
    d->Apply();
    EXPECT_EQ(hub.Calls, (QStringList{QStringLiteral("BVSyncInternal=0"), QStringLiteral("BVDelay=20")}));

    auto c = Open();
    hub.Calls.clear();
    c->DelayField()->setValue(55);
    c->reject();
    EXPECT_TRUE(c->Cancel());
    EXPECT_TRUE(hub.Calls.isEmpty());
}

TEST_F(BrevitaTest, SwitchingTheOutputOnChecksThePassword) {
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
        hub.On = false;
        prompt.Clear();
        auto d = Open();
        d->PasswordBox()->setEnabled(true);
        d->PasswordBox()->setText(QLatin1String(c.typed));
        if (*c.box) prompt.QueueMsgBox(Ui::OK);
        QTest::mouseClick(d->OutputButton(), Qt::LeftButton);
        EXPECT_EQ(hub.On, c.on) << c.typed;
        EXPECT_EQ(d->OutputButton()->isChecked(), c.on) << c.typed;
        EXPECT_TRUE(d->PasswordBox()->text().isEmpty()) << "the box is cleared after every use";
        if (*c.box) {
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
    hub.On = true;
    auto d = Open();
    ASSERT_TRUE(d->OutputButton()->isChecked());
    QTest::mouseClick(d->OutputButton(), Qt::LeftButton);
    EXPECT_FALSE(hub.On);
    EXPECT_TRUE(prompt.Asks().empty());
}

TEST_F(BrevitaTest, ChangingThePasswordAsksAgainForTheSameOneAndVerifies) {
    hub.Password = QStringLiteral("gemstyle");
    auto d = Open();
    prompt.QueueInput(QStringLiteral("gemstyle"));   // the current password
    prompt.QueueInput(QStringLiteral("gemstyle"));   // the same again: refused
    prompt.QueueMsgBox(Ui::OK);
    prompt.QueueInput(QStringLiteral("kx7-violet"));
    prompt.QueueInput(QStringLiteral("kx7-violet"));
    prompt.QueueMsgBox(Ui::OK);
    d->ChangePassword();
    EXPECT_EQ(prompt.Pending(), 0u);
    EXPECT_EQ(hub.Password, QStringLiteral("kx7-violet"));
    EXPECT_EQ(Boxes(), (QStringList{QStringLiteral("New password is the same as current password.\r\n\r\nYou must enter a different password."),
                                    QStringLiteral("Password has been changed")}));
    EXPECT_EQ(d->PasswordButton()->text(), QStringLiteral("Change"));
    EXPECT_TRUE(d->PasswordBox()->text().isEmpty());
    // Nothing typed reaches the log.
    for (const QString& line : TestLogLines()) {
        EXPECT_FALSE(line.contains(QStringLiteral("gemstyle"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("kx7-violet"))) << line.toStdString();
    }
}

TEST_F(BrevitaTest, PasswordProcedureStopsWithoutAChange) {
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
             p.QueueInput(QStringLiteral("gemstyle"));
             p.QueueInput(QString());
             p.QueueMsgBox(Ui::No);
             p.QueueMsgBox(Ui::OK);
         },
         "Password NOT changed"},
        {"verify differs",
         [](Ui::ScriptedPrompt& p) {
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
             p.QueueInput(std::nullopt);
             p.QueueMsgBox(Ui::OK);
         },
         "Password NOT changed"},
    };
    for (const Case& c : cases) {
        hub.Password = QStringLiteral("gemstyle");
        hub.Calls.clear();
        prompt.Clear();
        auto d = Open();
        c.script(prompt);
        d->ChangePassword();
        EXPECT_EQ(prompt.Pending(), 0u) << c.name;
        EXPECT_EQ(hub.Password, QStringLiteral("gemstyle")) << c.name;
        EXPECT_FALSE(hub.Calls.contains(QStringLiteral("SetBVPassword"))) << c.name;
        EXPECT_EQ(Boxes().value(Boxes().size() - 1), QLatin1String(c.lastBox)) << c.name;
    }
}

TEST_F(BrevitaTest, AnEmptyNewPasswordAndYesSwitchesTheProtectionOff) {
    hub.Password = QStringLiteral("gemstyle");
    auto d = Open();
    d->PasswordBox()->setText(QStringLiteral("gemstyle"));   // the box serves as the current one
    prompt.QueueInput(QString());
    prompt.QueueMsgBox(Ui::Yes);
    prompt.QueueMsgBox(Ui::OK);
    d->ChangePassword();
    EXPECT_EQ(prompt.Asks()[1].Style, Ui::YesNo + Ui::Question + Ui::DefaultButton2);
    EXPECT_TRUE(hub.Password.isEmpty());
    EXPECT_EQ(Boxes().last(), QStringLiteral("Password has been disabled"));
    EXPECT_FALSE(d->PasswordBox()->isEnabled());
    EXPECT_EQ(d->PasswordButton()->text(), QStringLiteral("Assign"));

    // Assigning one when none is set asks for no current password.
    prompt.Clear();
    prompt.QueueInput(QStringLiteral("n3w"));
    prompt.QueueInput(QStringLiteral("n3w"));
    prompt.QueueMsgBox(Ui::OK);
    d->ChangePassword();
    EXPECT_EQ(hub.Password, QStringLiteral("n3w"));
    EXPECT_EQ(prompt.Asks().front().Text, QStringLiteral("Please enter new password:"));
}

} // namespace
