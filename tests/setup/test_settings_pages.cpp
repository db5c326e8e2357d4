// The pages of the advanced settings dialog through their own controls: the temperature page's
// refusals and port list, the turret and SAFE questions, the MCS page by mode, the hub TDC
// inputs, the rate-meter period, and the wiring of the tree and the buttons on the real widgets.
#include "CheckedSpinBox.h"
#include "FSettings.h"
#include "FakeSettingsCard.h"
#include "ICOMPortManager.h"
#include "ITempControl.h"
#include "MGlobalsTables.h"
#include "SettingsModes.h"
#include "Prompt.h"
#include "ScriptedPrompt.h"
#include "SettingsCardPage.h"
#include "SettingsMcsPage.h"
#include "SettingsMotorPage.h"
#include "SettingsRatePage.h"
#include "SettingsStore.h"
#include "SettingsTempPage.h"
#include "TempControllerModels.h"
#include "TestHome.h"
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// A temperature controller that keeps what it is told.
class SettingsPagesTemp : public ITempControl {
public:
    // Each getter reports one of the public fields below and each setter writes one, so a test can
    // set a state before Load and read back what the dialog applied; InitOK, both temperature
    // readings and the type name are fixed.
    bool InitOK() const override { return true; }
    QString CurrentTempStr() const override { return QStringLiteral("21.5"); }
    bool PollEnabled() const override { return Poll; }
    float TargetTemp() const override { return Target; }
    bool RaiseTargetEvent() const override { return Raise; }
    qint32 ControllerType() const override { return Type; }
    QString ControllerTypeAsString() const override { return QStringLiteral("Eurotherm"); }
    qint32 ControllerPort() const override { return Port; }
    void SetControllerPort(qint32 p) override { Port = p; }
    qint32 MinTemp() const override { return Min; }
    qint32 MaxTemp() const override { return Max; }
    void SetMinTemp(qint32 v) override { Min = v; }
    void SetMaxTemp(qint32 v) override { Max = v; }
    // Matches the fixed string, so the page shows 21.5 whichever reading it uses.
    std::optional<float> CurrentTemp() override { return 21.5f; }
    bool SetTargetTemp(float t) override { Target = t; return true; }
    void SetRaiseTargetEvent(bool on) override { Raise = on; }
    void SetPollEnabled(bool on) override { Poll = on; }
    qint32 PollInterval() const override { return Interval; }
    void SetPollInterval(qint32 s) override { Interval = s; }
    // Does nothing, so a refresh asked by the page changes no field.
    void UpdateNow() override {}

    // Poll starts true so the first test can see Load switch it off and Unload bring it back.
    bool Poll = true, Raise = false;
    float Target = 25.0f;
    // Port 3 is one of the ports SettingsPagesPorts reports as taken, and 0 to 80 is the range the
    // refusal test expects to return to.
    qint32 Type = 1, Port = 3, Min = 0, Max = 80, Interval = 10;
};

// COM1, COM3 and COM5; COM1 and COM3 are taken (COM3 by the controller).
class SettingsPagesPorts : public AbsentCOMPortManager {
public:
    int NumberOfPorts() const override { return 3; }
    // One free port, matching COM5 as the only listed port that IsPortAssigned rejects.
    int NumberOfUnassignedPorts() const override { return 1; }
    bool IsPortValid(int port) const override { return Ports.contains(port); }
    // Taken-ness is fixed by number, not by the Ports list, so COM1 and COM3 stay taken even if
    // Ports changes.
    bool IsPortAssigned(int port) const override { return port == 1 || port == 3; }
    // Resets the cursor, so a walk from GetFirstPort yields 1, 3, 5 and then -1.
    int GetFirstPort() override { m_next = 0; return GetNextPort(); }
    int GetNextPort() override { return m_next < Ports.size() ? Ports[m_next++] : -1; }
    QList<int> Ports{1, 3, 5};

private:
    int m_next = 0;
};

class SettingsPages : public ::testing::Test {
protected:
    // Hands the dialog the fixture's members by address, so a test that changes card, temp, ports
    // or safe before building FSettings changes what the dialog sees; mode is read through
    // SettingsModeFacts at the moment Around is called.
    FSettings::Surroundings Around() {
        FSettings::Surroundings a;
        a.Card = &card;
        a.TempControl = &temp;
        a.Ports = &ports;
        a.SAFEMode = &safe;
        a.Mode = SettingsModeFacts(mode);
        a.MeasurementInit = [this] { trace << QStringLiteral("MeasurementInit"); };
        // The lambda reads mode when it runs, so in mode 1 it records "InitMode 1", the entry the
        // SAFE table expects after "MeasurementInit".
        a.InitMode = [this] { trace << QStringLiteral("InitMode %1").arg(mode); };
        return a;
    }
    // Sets a box as the page's own filling would: not a user change.
    static void Preset(FSettings& d, QCheckBox* box, bool on) {
        // Loading is switched off again before returning, so only this one setChecked counts as
        // filling.
        d.SetLoading(true);
        box->setChecked(on);
        d.SetLoading(false);
    }
    QStringList AskTitles() const {
        QStringList titles;
        for (const auto& ask : prompt.Asks()) titles << ask.Title;
        return titles;
    }

    TestHome home;
    // Tests queue an answer with QueueMsgBox before the action that asks, then read what was asked
    // through LastAsk and Asks, and check with Pending that every queued answer was used.
    Ui::ScriptedPrompt prompt;
    FakeSettingsCard card;
    SettingsPagesTemp temp;
    SettingsPagesPorts ports;
    // The SAFE mode flag, written by the dialog through its address in the surroundings.
    bool safe = false;
    QStringList trace;
    qint16 mode = 1;   // the present mode: Lifetime
};

TEST_F(SettingsPages, TemperaturePageShowsTheControllerAndItsFreePorts) {
    FSettings d(Around());
    // SetOpenAt comes before Load so the temperature page is filled on opening.
    d.SetOpenAt(FSettings::PageTemp);
    d.Load();
    SettingsTempPage* p = d.TempPage();
    EXPECT_EQ(p->lblCurrentTemp->text(), QStringLiteral("21.5"));
    EXPECT_EQ(p->cboTempController->currentIndex(), 0);   // no type saved yet
    EXPECT_TRUE(p->chkUpdateTemp->isChecked());
    EXPECT_EQ(p->cwneUpdateTemp->value(), 10);
    EXPECT_EQ(p->CWMinTemp->value(), 0);
    EXPECT_EQ(p->CWMaxTemp->value(), 80);
    EXPECT_FALSE(temp.Poll) << "no polling while the dialog is open";
    EXPECT_FALSE(d.ApplyEnabled());

    // The controller's own port stays on the list (and is chosen); other taken ports do not.
    p->ListUnassignedPorts(3);
    QStringList listed;
    for (int i = 0; i < p->cboTempPort->count(); ++i) listed << p->cboTempPort->itemText(i);
    // With 3 passed, ports 1, 3 and 5 give COM3 (taken, but the controller's) and COM5 (free), and
    // COM1 is left out.
    EXPECT_EQ(listed, (QStringList{"COM3", "COM5"}));
    EXPECT_EQ(p->ChosenPort(), 3);
    // With 0 no taken port is excused, so only COM5 stays and becomes the choice.
    p->ListUnassignedPorts(0);
    EXPECT_EQ(p->cboTempPort->count(), 1);
    EXPECT_EQ(p->ChosenPort(), 5);

    d.Unload();
    EXPECT_TRUE(temp.Poll) << "the poll state comes back when the dialog closes";
}

TEST_F(SettingsPages, TemperatureMaximumBelowMinimumIsRefused) {
    FSettings d(Around());
    d.SetOpenAt(FSettings::PageTemp);
    d.Load();
    SettingsTempPage* p = d.TempPage();
    // The answer is queued before setValue because the refusal is asked from within the value
    // change.
    prompt.QueueMsgBox(Ui::OK);
    // -10 is below the minimum of 0, so the box is refused and the field goes back to 80 with
    // Apply still off.
    p->CWMaxTemp->setValue(-10);
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("The minimum temperature cannot exceed the maximum temperature"));
    EXPECT_EQ(p->CWMaxTemp->value(), 80);
    EXPECT_FALSE(d.ApplyEnabled());
    prompt.QueueMsgBox(Ui::OK);
    // 90 is above the maximum of 80, so the minimum goes back to 0.
    p->CWMinTemp->setValue(90);
    EXPECT_EQ(p->CWMinTemp->value(), 0);

    // An allowed pair is applied to the controller.
    p->CWMaxTemp->setValue(60);
    EXPECT_TRUE(d.ApplyEnabled());
    EXPECT_TRUE(d.ApplyChanges(false));
    EXPECT_EQ(temp.Max, 60);
    // The two asks are the two refusals; applying 60 asked nothing.
    EXPECT_EQ(prompt.Asks().size(), 2u);
}

// The limits are taken when typed to their end; OK by its mnemonic, pressed while the field
// still has the focus, applies what the field shows, and a text the number check refuses
// applies nothing and keeps the dialog open.
TEST_F(SettingsPages, AltOAppliesTheTypedTemperatureLimit) {
    // Each round builds a fresh dialog and clears the prompt, but temp is shared: the refused
    // round must leave Max at 80 so the taken round starts from the same state.
    for (const bool refused : {true, false}) {
        SCOPED_TRACE(refused ? "refused" : "taken");
        prompt.Clear();
        FSettings d(Around());
        d.SetOpenAt(FSettings::PageTemp);
        d.Load();
        // Alt+O goes through Qt's shortcut handling, which serves the active window, so the dialog
        // is shown and its activation awaited first.
        d.show();
        d.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        SettingsTempPage* p = d.TempPage();
        p->CWMaxTemp->setFocus();
        p->CWMaxTemp->selectAll();
        // The comma makes "7,5" a text the number check refuses, while "60" is inside the allowed
        // range.
        QTest::keyClicks(p->CWMaxTemp, refused ? QStringLiteral("7,5") : QStringLiteral("60"));
        // Queued only in the refused round, so a leftover answer in the taken round would show up
        // in Pending.
        if (refused) prompt.QueueMsgBox(Ui::OK);
        QTest::keyClick(p->CWMaxTemp, Qt::Key_O, Qt::AltModifier);
        if (refused) {
            // Waits up to two seconds for the queued OK to be used, since the refusal can come
            // from the event loop after keyClick returns.
            ASSERT_TRUE(QTest::qWaitFor([&] { return prompt.Pending() == 0u; }, 2000));
            EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("\"7,5\" is not a number.\n\nPlease enter a value from -200 to 500 °C."));
            EXPECT_TRUE(d.isVisible());
            EXPECT_EQ(temp.Max, 80);
            EXPECT_EQ(p->CWMaxTemp->value(), 80);
        } else {
            // In the taken round OK hides the dialog, which is what the wait looks for before
            // checking that 60 reached the controller.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !d.isVisible(); }, 2000));
            EXPECT_EQ(temp.Max, 60);
            EXPECT_EQ(prompt.Pending(), 0u);
        }
    }
}

TEST_F(SettingsPages, NotConnectedEmptiesThePortsAndSaysSo) {
    FSettings d(Around());
    d.SetOpenAt(FSettings::PageTemp);
    d.Load();
    SettingsTempPage* p = d.TempPage();
    prompt.QueueMsgBox(Ui::OK);
    // Index 1 is a controller type, so the port list stays enabled and keeps the controller's own
    // COM3 chosen.
    p->cboTempController->setCurrentIndex(1);
    EXPECT_TRUE(prompt.LastAsk().Text.startsWith(QStringLiteral("Your temperature controller will be initialised the next time")));
    EXPECT_TRUE(p->cboTempPort->isEnabled());
    EXPECT_EQ(p->ChosenPort(), 3);
    prompt.QueueMsgBox(Ui::OK);
    // Index 0 is no controller: the port list is emptied and disabled, and the type change is an
    // edit, so Apply is enabled.
    p->cboTempController->setCurrentIndex(0);
    EXPECT_TRUE(prompt.LastAsk().Text.startsWith(QStringLiteral("Your temperature controller will not be initialised the next time")));
    EXPECT_EQ(p->cboTempPort->count(), 0);
    EXPECT_FALSE(p->cboTempPort->isEnabled());
    EXPECT_TRUE(d.ApplyEnabled());
}

// A new port is kept at once, but only Apply (the dialog stays) says a restart is needed.
TEST_F(SettingsPages, PortChangeAsksForARestartOnApplyOnly) {
    // false stands for Apply, with the dialog staying open, and true for the closing path.
    for (bool unloading : {false, true}) {
        prompt.Clear();
        // The controller port and the stored type and pending flag are reset each round so the
        // first round's save does not carry into the second.
        temp.Port = 3;
        SettingsStore::Save(QStringLiteral("Settings\\TempControl"), QStringLiteral("Type"), 0);
        SettingsStore::SaveBool(QStringLiteral("Settings\\TempControl"), QStringLiteral("ChangesPending"), false);
        FSettings d(Around());
        d.SetOpenAt(FSettings::PageTemp);
        d.Load();
        SettingsTempPage* p = d.TempPage();
        prompt.QueueMsgBox(Ui::OK);
        p->cboTempController->setCurrentIndex(1);
        // The items carry port numbers as data, so findData(5) picks COM5.
        p->cboTempPort->setCurrentIndex(p->cboTempPort->findData(5));
        EXPECT_EQ(p->lblWillBe->text(), QStringLiteral("Will be assigned to COM5 on restart."));
        // The restart note is queued only for Apply, so Pending is zero in both rounds only if the
        // closing path asks nothing.
        if (!unloading) prompt.QueueMsgBox(Ui::OK);
        EXPECT_TRUE(d.ApplyChanges(unloading));
        EXPECT_EQ(temp.Port, 5) << unloading;
        EXPECT_EQ(prompt.LastAsk().Text == QStringLiteral("You will need to restart Kestrova for the COM port changes to take effect."),
                  !unloading);
        EXPECT_EQ(prompt.Pending(), 0u);
    }
}

// The page offers every type of the model table at the type's own place, and a choice stores
// that type with its port in the model's own subsection, where its class reads it.
TEST_F(SettingsPages, EveryModelOfTheTableIsOfferedAndStoredWhereItsClassReadsIt) {
    // Combo index equals the type: index 0 is no controller, so a table whose highest type is N
    // gives N + 1 items.
    for (qint32 type = 1; type <= TempControllerModels::HighestType(); ++type) {
        const TempControllerModel* model = TempControllerModels::OfType(type);
        ASSERT_NE(model, nullptr) << "no model of type " << type;
        SCOPED_TRACE(model->Key);
        prompt.Clear();
        // The controller of this model on COM3, so that COM5 is a change.
        temp.Type = type;
        temp.Port = 3;
        SettingsStore::Save(QStringLiteral("Settings\\TempControl"), QStringLiteral("Type"), 0);
        SettingsStore::SaveBool(QStringLiteral("Settings\\TempControl"), QStringLiteral("ChangesPending"), false);
        FSettings d(Around());
        d.SetOpenAt(FSettings::PageTemp);
        d.Load();
        SettingsTempPage* p = d.TempPage();
        EXPECT_EQ(p->cboTempController->count(), TempControllerModels::HighestType() + 1);
        EXPECT_EQ(p->cboTempController->itemText(type), QString::fromLatin1(model->PageName));
        prompt.QueueMsgBox(Ui::OK);
        p->cboTempController->setCurrentIndex(type);
        p->cboTempPort->setCurrentIndex(p->cboTempPort->findData(5));
        EXPECT_TRUE(d.ApplyChanges(true));
        EXPECT_EQ(SettingsStore::Read(QStringLiteral("Settings\\TempControl"), QStringLiteral("Type"), 0).toInt(), type);
        // The port is read from the model's own subsection, not from the common TempControl
        // section that holds the type.
        EXPECT_EQ(SettingsStore::Read(model->Subsection(), QStringLiteral("Port"), 0).toInt(), 5);
    }
}

TEST_F(SettingsPages, PollingSwitchedOffReachesTheController) {
    FSettings d(Around());
    d.SetOpenAt(FSettings::PageTemp);
    d.Load();
    d.TempPage()->chkUpdateTemp->setChecked(false);
    // Unticking polling disables the interval field at once.
    EXPECT_FALSE(d.TempPage()->cwneUpdateTemp->isEnabled());
    EXPECT_TRUE(d.ApplyChanges(true));
    d.Unload();
    // Unload keeps the applied polling-off state instead of returning to the state at opening.
    EXPECT_FALSE(temp.Poll);
}

// No to removing the turret: the box is ticked again and a second Apply asks nothing.
TEST_F(SettingsPages, TurretNoPutsTheBoxBackAndAsksOnce) {
    FSettings d(Around());
    d.Load();
    d.ShowPanel(FSettings::PageMotor);
    QCheckBox* turret = d.MotorPage()->chkTurret;
    // Ticked as filling, so the untick that follows is the only edit.
    Preset(d, turret, true);
    turret->setChecked(false);
    prompt.QueueMsgBox(Ui::No);
    EXPECT_TRUE(d.ApplyChanges(false));
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Sample Turret"));
    // After No the box is ticked again and turret calibration stays usable.
    EXPECT_TRUE(turret->isChecked());
    EXPECT_TRUE(d.MotorPage()->chkCalibTurret->isEnabled());
    EXPECT_TRUE(d.ApplyChanges(true));
    // The second Apply finds no turret change left, so the one No is the only ask.
    EXPECT_EQ(prompt.Asks().size(), 1u);
}

// SAFE mode on the PCA3: asked and applied in simple TCSPC only; elsewhere refused with a note.
TEST_F(SettingsPages, SafeModeByMeasurementMode) {
    // Per mode: the queued answer, the title of the last ask, the SAFE flag afterwards, the card
    // calls and the trace entries expected.
    struct Case {
        qint16 mode;
        int answer;
        const char* title;
        bool safeAfter;
        QStringList cardCalls;
        QStringList trace;
    } cases[] = {
        {1, Ui::Yes, "SAFE mode", true, {"PCA3SAFEInit 1"}, {"MeasurementInit", "InitMode 1"}},
        {1, Ui::No, "SAFE mode", false, {}, {}},
        {2, Ui::OK, "SAFE Mode", false, {}, {}},
        {3, Ui::OK, "SAFE ", false, {}, {}},
    };
    for (const Case& c : cases) {
        mode = c.mode;
        safe = false;
        // A fresh fake card per case empties Calls, and type 0 is the card whose page offers the
        // SAFE box.
        card = FakeSettingsCard();
        card.Type = 0;
        trace.clear();
        FSettings d(Around());
        d.Load();
        d.OpenNode(QStringLiteral("DAQ-1"));
        QCheckBox* box = d.CardPage()->chkSAFE;
        // The box is enabled only in modes 1 and 2, but the test still ticks it in mode 3 to check
        // the note given there.
        EXPECT_EQ(box->isEnabled(), c.mode == 1 || c.mode == 2) << c.mode;
        box->setChecked(true);
        prompt.QueueMsgBox(c.answer);
        EXPECT_TRUE(d.ApplyChanges(false));
        EXPECT_EQ(prompt.LastAsk().Title, QString::fromLatin1(c.title)) << c.mode;
        EXPECT_EQ(safe, c.safeAfter) << c.mode;
        EXPECT_EQ(card.Calls, c.cardCalls) << c.mode;
        EXPECT_EQ(trace, c.trace) << c.mode;
        // After No the box is unticked again, and neither card calls nor trace entries are made.
        if (c.answer == Ui::No) {
            EXPECT_FALSE(box->isChecked());
        }
    }
    // Leaving SAFE mode initialises the card normally.
    mode = 1;
    // Starting in SAFE mode leaves the ADC size disabled; unticking and answering Yes must clear
    // the flag and call only PCA3Init.
    safe = true;
    card = FakeSettingsCard();
    card.Type = 0;
    FSettings d(Around());
    d.Load();
    d.OpenNode(QStringLiteral("DAQ-1"));
    EXPECT_FALSE(d.CardPage()->cwkADC->isEnabled()) << "no ADC size while in SAFE mode";
    d.CardPage()->chkSAFE->setChecked(false);
    prompt.QueueMsgBox(Ui::Yes);
    EXPECT_TRUE(d.ApplyChanges(false));
    EXPECT_FALSE(safe);
    EXPECT_EQ(card.Calls, QStringList{"PCA3Init"});
}

// The questions before data are erased name the unsaved curves, and only when there are some.
TEST_F(SettingsPages, EraseQuestionsNameTheUnsavedCurves) {
    // Card type 1 reaches the question by an ADC size change, type 0 by ticking SAFE.
    struct Case { qint32 cardType; QStringList unsaved; const char* first; } cases[] = {
        {1, {"Decay 1", "Prompt"}, "Changing the ADC size will cause ALL current data to be lost."},
        {0, {"Decay 1"}, "Entering/leaving SAFE mode will erase all data."},
        {1, {}, "Changing the ADC size will cause ALL current data to be lost."},
    };
    for (const Case& c : cases) {
        card = FakeSettingsCard();
        card.Type = c.cardType;
        FSettings::Surroundings a = Around();
        // Captures c by reference, valid because the dialog lives only within this iteration.
        a.UnsavedCurves = [&c] { return c.unsaved; };
        FSettings d(a);
        d.Load();
        d.OpenNode(QStringLiteral("DAQ-1"));
        if (c.cardType == 0) d.CardPage()->chkSAFE->setChecked(true);
        else d.CardPage()->cwkADC->setCurrentIndex(d.CardPage()->cwkADC->findData(qint16(1024)));
        // No keeps the data, so the card gets no calls.
        prompt.QueueMsgBox(Ui::No);
        EXPECT_TRUE(d.ApplyChanges(false));
        // For {"Decay 1", "Prompt"} the text is the first sentence, a blank line, the header, each
        // name indented eight spaces on its own line, a blank line, then "Are you sure?"; with no
        // curves the header and list are left out.
        QString expected = QString::fromLatin1(c.first) + QStringLiteral("\n\n");
        if (!c.unsaved.isEmpty()) {
            expected += QStringLiteral("The following data is unsaved and will be cleared:\n\n");
            for (const QString& name : c.unsaved) expected += QStringLiteral("        ") + name + QLatin1Char('\n');
            expected += QLatin1Char('\n');
        }
        EXPECT_EQ(prompt.LastAsk().Text, expected + QStringLiteral("Are you sure?"));
        EXPECT_TRUE(card.Calls.isEmpty());
    }
}

TEST_F(SettingsPages, McsOptionsOnlyInTheMcsMode) {
    // The 6602Present flag is stored as true before each dialog is built.
    SettingsStore::SaveBool(QStringLiteral("Settings"), QStringLiteral("6602Present"), true);
    for (qint16 shown : {qint16(1), qint16(6)}) {
        mode = shown;
        FSettings d(Around());
        d.Load();
        d.OpenNode(QStringLiteral("DAQ-2"));
        SettingsMcsPage* p = d.McsPage();
        const bool mcs = mode == 6;
        // The first three tabs follow the mode (enabled only in mode 6), and the fourth is enabled
        // in both.
        for (int tab = 0; tab < 3; ++tab) EXPECT_EQ(p->tsMCS->isTabEnabled(tab), mcs) << mode;
        EXPECT_EQ(p->tsMCS->isTabEnabled(3), true);
        EXPECT_FALSE(d.ApplyEnabled()) << "filling the page is not an edit";
        // OK writes the MCS values back in the MCS mode only (filling marks them).
        EXPECT_EQ(d.Edits().IsChanged(SettingsGroup::Mcs), mcs) << mode;
    }
}

TEST_F(SettingsPages, McsModeSetsWhichSyncFieldsAreUsable) {
    SettingsStore::SaveBool(QStringLiteral("Settings"), QStringLiteral("6602Present"), true);
    mode = 6;
    FSettings d(Around());
    // Opening at the DAQ-2 page in mode 6 must land on it, which CurrentPage confirms.
    d.SetOpenAt(FSettings::PageDaq2);
    d.Load();
    EXPECT_EQ(d.CurrentPage(), FSettings::PageDaq2);
    SettingsMcsPage* p = d.McsPage();
    // For each MCS mode index, whether sync in, sync out width, sync out delay and the between box
    // are usable.
    struct Case { int mode; bool syncIn, width, delay, between; } cases[] = {
        {0, true, true, false, true},
        {1, false, true, true, true},
        {2, true, false, false, false},
    };
    for (const Case& c : cases) {
        // A click is a user change, so the mode reaches Edits at once and the three clicks leave
        // Apply enabled.
        p->optMCSMode[c.mode]->click();
        EXPECT_EQ(d.Edits().Mcs.Mode, c.mode);
        EXPECT_EQ(p->optSyncIn[0]->isEnabled(), c.syncIn) << c.mode;
        EXPECT_EQ(p->cwneSyncOutWidth->isEnabled(), c.width) << c.mode;
        EXPECT_EQ(p->cwneSyncOutDelay->isEnabled(), c.delay) << c.mode;
        EXPECT_EQ(p->chkSyncOutBetween->isEnabled(), c.between) << c.mode;
    }
    EXPECT_TRUE(d.ApplyEnabled());
}

// The hub TDC: a new edge for one input rewrites all three inputs, then re-initialises.
TEST_F(SettingsPages, HubEdgeRewritesTheInputsAndReinitialises) {
    // Card type 4 is the hub TDC.
    card.Type = 4;
    FSettings d(Around());
    d.Load();
    d.OpenNode(QStringLiteral("DAQ-1"));
    SettingsCardPage* p = d.CardPage();
    EXPECT_FALSE(d.ApplyEnabled());
    p->cboInput->setCurrentIndex(2);   // Stop, the card's input 1, at -0.4 V: a NIM edge
    EXPECT_TRUE(p->optEdge[0]->isChecked());
    EXPECT_FALSE(d.ApplyEnabled()) << "showing an input's edge is no change";
    // Clicking the other edge is the edit that enables Apply.
    p->optEdge[1]->click();
    EXPECT_TRUE(d.ApplyEnabled());
    EXPECT_TRUE(d.ApplyChanges(false));
    // Each of inputs 0, 1 and 2 gets its edge then its voltage call, followed by the stop setting
    // and TDC_Initialise last.
    EXPECT_EQ(card.Calls, (QStringList{"SetTriggerRisingEdge 0 1", "SetTriggerVoltage 0 1", "SetTriggerRisingEdge 1 1",
                                       "SetTriggerVoltage 1 1", "SetTriggerRisingEdge 2 1", "SetTriggerVoltage 2 1",
                                       "SetStopDisStop 0", "TDC_Initialise"}));
}

// The hub's board temperature says its unit.
TEST_F(SettingsPages, HubTemperatureIsShownInDegreesCelsius) {
    card.Type = 4;
    FSettings d(Around());
    d.Load();
    d.OpenNode(QStringLiteral("DAQ-1"));
    EXPECT_EQ(d.CardPage()->lblHubTemp->text(), QStringLiteral("Hub internal temperature: 40.0 \u00B0C"));
}

TEST_F(SettingsPages, SuppressMultipleStopsAlreadyOnIsNoChange) {
    card.Type = 4;
    // DisStop set on the card makes loading tick the box, so nothing is an edit and OK calls
    // nothing.
    card.DisStop = true;
    FSettings d(Around());
    d.Load();
    d.OpenNode(QStringLiteral("DAQ-1"));
    EXPECT_TRUE(d.CardPage()->chkStopDisStop->isChecked());
    EXPECT_FALSE(d.ApplyEnabled());
    EXPECT_TRUE(d.ApplyChanges(true));
    // On failure the message lists the calls joined by commas.
    EXPECT_TRUE(card.Calls.isEmpty()) << card.Calls.join(QLatin1Char(',')).toStdString();
}

// A new period reaches the meters' timer only while it runs.
TEST_F(SettingsPages, RatePeriodReachesTheRunningTimer) {
    for (bool running : {true, false}) {
        // Locals captured by reference stand in for the meter's state; interval -1 means the timer
        // was never set.
        qint32 period = 2;
        qint32 interval = -1;
        FSettings::Surroundings a = Around();
        // A rate meter kind of TDC enables the period field; the closing case without a kind
        // leaves it disabled.
        a.RateMeterKind = QStringLiteral("TDC");
        a.RatemeterPeriod = [&] { return period; };
        a.SetRatemeterPeriod = [&](qint32 s) { period = s; };
        a.BGRateTimerRunning = [&] { return running; };
        a.SetBGRateInterval = [&](qint32 ms) { interval = ms; };
        FSettings d(a);
        d.SetOpenAt(FSettings::PageRates);
        d.Load();
        EXPECT_EQ(d.RatePage()->cwRate->value(), 2);
        EXPECT_TRUE(d.RatePage()->cwRate->isEnabled());
        d.RatePage()->cwRate->setValue(5);
        EXPECT_TRUE(d.ApplyChanges(false));
        EXPECT_EQ(period, 5);
        // 5 seconds reach the running timer as 5000 ms; a stopped timer is not set, so interval
        // stays -1.
        EXPECT_EQ(interval, running ? 5000 : -1) << running;
    }
    FSettings::Surroundings none = Around();
    FSettings d(none);
    d.SetOpenAt(FSettings::PageRates);
    d.Load();
    EXPECT_FALSE(d.RatePage()->cwRate->isEnabled()) << "no rate meter that counts on a card";
}

// The wiring on the shown widgets: a click in the tree opens the page; Escape and Cancel set
// Cancel, the close box does not; OK applies and closes.
TEST_F(SettingsPages, TreeAndButtonsOnTheRealWidgets) {
    {
        FSettings d(Around());
        d.Load();
        d.show();
        QTreeWidget* tree = d.Tree();
        // Recursive search so a nested item is found; exactly one match keeps the click target
        // unambiguous.
        const auto found = tree->findItems(QStringLiteral("Ratemeters"), Qt::MatchRecursive);
        ASSERT_EQ(found.size(), 1);
        // Scrolled into view first so the item's rect is on screen where the mouse click lands.
        tree->scrollToItem(found[0]);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(found[0]).center());
        EXPECT_EQ(d.CurrentPage(), FSettings::PageRates);
        EXPECT_EQ(d.BannerText(), QStringLiteral("Ratemeters"));
        // Escape hides the dialog, sets Cancel and rejects.
        QTest::keyClick(&d, Qt::Key_Escape);
        EXPECT_FALSE(d.isVisible());
        EXPECT_TRUE(d.Cancel());
        EXPECT_EQ(d.result(), QDialog::Rejected);
    }
    {
        FSettings d(Around());
        d.Load();
        d.show();
        // Button 0 is the one that sets Cancel.
        QTest::mouseClick(d.Button(0), Qt::LeftButton);
        EXPECT_TRUE(d.Cancel());
    }
    {
        FSettings d(Around());
        d.Load();
        d.show();
        // close() hides the dialog without setting Cancel.
        d.close();
        EXPECT_FALSE(d.isVisible());
        EXPECT_FALSE(d.Cancel());
    }
    {
        FSettings d(Around());
        d.SetOpenAt(FSettings::PageTemp);
        d.Load();
        d.show();
        // A changed interval shows that the OK click, button 2, applied the edit before accepting.
        d.TempPage()->cwneUpdateTemp->setValue(30);
        QTest::mouseClick(d.Button(2), Qt::LeftButton);
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_FALSE(d.Cancel());
        EXPECT_EQ(temp.Interval, 30);
    }
}

} // namespace
