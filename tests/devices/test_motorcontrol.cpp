// The System Optics Control dialog against a recording device registry: which panel and which
// rows it shows for a device, what it marks and sends on Apply and OK, homing and calibration,
// manual control, the magic angle, the focus mounts and the ways it closes. QTest drives the
// real widgets where the wiring matters.
#include "FMotorControl.h"
#include "AppError.h"
#include "ProgramEnded.h"
#include "FakeDevices.h"
#include "FakeKVHub.h"
#include "FakeQV.h"
#include "MGlobalsFatal.h"
#include "MGlobalsSettings.h"
#include "ScriptedPrompt.h"
#include "TestHome.h"
#include "TestLog.h"
#include "UNumeric.h"
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace {

// A hub with one focus mount, emission 1 at 30%.
FakeKVHub FocusHub() {
    FakeKVHub hub;
    hub.Present = true;
    hub.Focus = {{2, 30.0f}};
    return hub;
}

class MotorControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        MGlobals::SetProcessEndHook([](int code) { throw ProgramEnded{code}; });
        // The dialog reads the options back as they stand, whatever it sent, as a device that
        // reports what it really did.
        Dev.KeepsSettings = false;
        Register(1, EConnector::ConnectorHub, DevicePos::Integer(450));
        Register(2, EConnector::ConnectorMCBox, DevicePos::Integer(500));
        Register(4, EConnector::ConnectorHub, DevicePos::Single(10.0f));
        Dev.D(1).Shutter = 2;
    }
    void TearDown() override { MGlobals::SetProcessEndHook(nullptr); }

    // A device the test lays out: "Model <df>", homed at 1.5 (homing answers -1), travel
    // 200-800 (calibration minimum 200), a 1200g/mm grating of 2.5nm/mm, slits of 0.5-20 at
    // 4.2 and a hole of 10-500 at 100 (where fitted).
    FakeDevices::Device& Register(qint32 df, qint32 connector, DevicePos pos) {
        FakeDevices::Device& d = Dev.Register(df, connector, pos);
        d.Name = QStringLiteral("Model %1").arg(df);
        d.Opto = DevicePos::Single(1.5f);
        d.FindOptoResult = -1;
        d.Min = d.CalibMin = 200.0f;
        d.Max = 800.0f;
        d.GratingText = QStringLiteral("1200g/mm");
        d.DispersionText = QStringLiteral("2.5nm/mm");
        d.SlitMin = 0.5;
        d.SlitMax = 20.0;
        d.Slit = 4.2;
        d.HoleMin = 10.0;
        d.HoleMax = 500.0;
        d.HoleSize = 100.0;
        return d;
    }

    std::unique_ptr<FMotorControl> Open(qint32 panel) {
        MotorControlSurroundings around;
        around.Devices = &Dev;
        around.Hub = Hub;
        around.QV = Optics;
        around.SetFocusPos = [this](qint32 n, qint32 p) { Dev.Calls.Add(QStringLiteral("FocusPos(%1)=%2").arg(n).arg(p)); };
        around.FocusCalibrate = [this](qint32 n) {
            Dev.Calls.Add(QStringLiteral("FocusCalibrate(%1)").arg(n));
            return true;
        };
        around.UpdateHardwareTree = [this] { ++TreeRefreshes; };
        // The pauses of the test buttons' cycles, where the window's events run.
        around.Wait = [this](qint32 ms) {
            if (DuringPause) DuringPause(ms);
        };
        return std::make_unique<FMotorControl>(around, panel);
    }
    QStringList NewLog() { return m_log.Take(); }
    static bool Has(const QStringList& log, const QString& text) { return LogHas(log, text); }

    TestHome Home;
    Ui::ScriptedPrompt Prompt;
    FakeDevices Dev;
    IKVHub* Hub = nullptr;
    IQV* Optics = nullptr;
    qint32 TreeRefreshes = 0;
    std::function<void(qint32 ms)> DuringPause;
    LogSince m_log;
};

TEST_F(MotorControlTest, TreeOffersTheRegisteredDevicesAndGroupsShowTheHint) {
    FakeKVHub hub = FocusHub();
    Hub = &hub;
    auto dlg = Open(0);
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("System Optics Control"));
    QTreeWidget* tree = dlg->Tree();
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("Monochromators"));
    EXPECT_EQ(tree->topLevelItem(0)->childCount(), 2);
    EXPECT_EQ(tree->topLevelItem(1)->text(0), QStringLiteral("Polarisers"));
    EXPECT_EQ(tree->topLevelItem(1)->child(0)->text(0), QStringLiteral("Excitation"));
    EXPECT_EQ(tree->topLevelItem(2)->text(0), QStringLiteral("Focus"));
    ASSERT_NE(dlg->Node(QStringLiteral("k7")), nullptr);
    EXPECT_EQ(dlg->Node(QStringLiteral("k7"))->text(0), QStringLiteral("Emission 1"));
    EXPECT_EQ(dlg->Node(QStringLiteral("k2")), nullptr);
    EXPECT_EQ(dlg->Node(QStringLiteral("k6")), nullptr);
    EXPECT_TRUE(tree->topLevelItem(0)->isExpanded());

    dlg->show();
    const QRect group = tree->visualItemRect(dlg->Node(QStringLiteral("MONO")));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, group.center());
    EXPECT_EQ(dlg->Panels()->currentWidget(), dlg->Panel(99));
    EXPECT_TRUE(dlg->Panel(99)->findChild<QLabel*>()->text() == QStringLiteral("Please select a device from the categories on the left"));
    const QRect node = tree->visualItemRect(dlg->Node(QStringLiteral("k3")));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, node.center());
    EXPECT_EQ(dlg->Panels()->currentWidget(), dlg->Panel(3));
    EXPECT_EQ(dlg->StartPanel(), 3);
}

TEST_F(MotorControlTest, HubMonochromatorPanel) {
    Dev.D(1).Filters = {0.0, 400.0, 500.0};
    Dev.D(1).Filter = 400.0;
    Dev.D(1).Gratings = {1200, 600};
    Dev.D(1).Grating = 600;
    Dev.D(1).Mirrors = {{0, 3}, {1, 3}};   // entrance and exit mirrors at position 3
    Dev.D(1).CalibMin = 180.0f;
    auto dlg = Open(0);
    const FMotorControl::MonoControls& m = dlg->Mono(0);
    EXPECT_EQ(dlg->Panels()->currentWidget(), dlg->Panel(0));
    EXPECT_EQ(m.Model->text(), QStringLiteral("Model: Model 1"));
    EXPECT_EQ(m.Range->text(), QStringLiteral("Range: 180nm to 800nm"));
    EXPECT_EQ(m.GratingLabel->text(), QStringLiteral("Grating: 1200g/mm"));
    EXPECT_EQ(m.Dispersion->text(), QStringLiteral("Dispersion: 2.5nm/mm"));
    EXPECT_EQ(m.Wavelength->Model().Min(), 200);
    EXPECT_EQ(m.Wavelength->Model().Max(), 800);
    EXPECT_FLOAT_EQ(m.Wavelength->GetValue(), 450.0f);
    EXPECT_EQ(m.Wavelength->TextBox()->text(), QStringLiteral("450 nm"));
    // No slits: the "Manual" label stands for the bandpass, and homing and manual are offered.
    EXPECT_TRUE(m.Bandpass->isHidden());
    EXPECT_FALSE(m.BandpassManual->isHidden());
    EXPECT_FALSE(m.Manual->isHidden());
    EXPECT_FALSE(m.FindHome->isHidden());
    EXPECT_TRUE(m.HoleRow->isHidden());
    EXPECT_EQ(m.Filter->count(), 3);
    EXPECT_EQ(m.Filter->currentText(), QStringLiteral("400"));
    EXPECT_EQ(m.Grating->currentText(), QStringLiteral("600"));
    EXPECT_EQ(m.Mirror->count(), 2);
    EXPECT_EQ(m.Mirror->currentText(), QStringLiteral("Entrance"));
    EXPECT_EQ(m.MirrorPosition->currentText(), QStringLiteral("Lateral"));
    EXPECT_EQ(m.Shutter->count(), 3);
    EXPECT_EQ(m.Shutter->currentText(), QStringLiteral("Open"));
    EXPECT_TRUE(m.Shutter->isEnabled());
    // Nothing the dialog did while loading counts as a change.
    EXPECT_FALSE(dlg->ApplyButton()->isEnabled());
    EXPECT_FALSE(dlg->Marked(FMotorControl::Filter, 0));
}

TEST_F(MotorControlTest, RowsFollowTheDevicesOptions) {
    struct Case {
        const char* name;
        bool slits, hole;
        std::vector<qint32> gratings;
        bool optics;
        qint32 shutter;
        bool bandpassShown, manualShown, holeShown, gratingShown, shutterShown, shutterEnabled;
    };
    const Case cases[] = {
        {"slits and hole", true, true, {1200}, false, 2, true, false, true, false, true, true},
        {"no shutter on the device", false, false, {1200, 600}, false, -1, false, true, false, true, true, false},
        {"spectrometer optics present", false, false, {}, true, 2, false, true, false, false, false, true},
    };
    FakeQV optics;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dev.D(1).Slits = c.slits;
        Dev.D(1).Hole = c.hole;
        Dev.D(1).Gratings = c.gratings;
        Dev.D(1).Grating = 1200;
        Dev.D(1).Shutter = c.shutter;
        Optics = c.optics ? &optics : nullptr;
        auto dlg = Open(0);
        const FMotorControl::MonoControls& m = dlg->Mono(0);
        EXPECT_EQ(!m.Bandpass->isHidden(), c.bandpassShown);
        EXPECT_EQ(!m.BandpassManual->isHidden(), !c.bandpassShown);
        EXPECT_EQ(!m.Manual->isHidden(), c.manualShown);
        EXPECT_EQ(!m.FindHome->isHidden(), c.manualShown);
        EXPECT_EQ(!m.HoleRow->isHidden(), c.holeShown);
        EXPECT_EQ(!m.GratingRow->isHidden(), c.gratingShown);
        EXPECT_EQ(!m.ShutterRow->isHidden(), c.shutterShown);
        EXPECT_EQ(m.Shutter->isEnabled(), c.shutterEnabled);
        if (c.shutter == -1) {
            EXPECT_EQ(m.Shutter->currentText(), QStringLiteral("None"));
        }
        if (c.slits) {
            EXPECT_EQ(m.Bandpass->suffix(), QStringLiteral(" nm"));
            EXPECT_DOUBLE_EQ(m.Bandpass->value(), 4.2);
            EXPECT_DOUBLE_EQ(m.Bandpass->maximum(), 20.0);
            EXPECT_DOUBLE_EQ(m.Hole->value(), 100.0);
        }
    }
}

TEST_F(MotorControlTest, OpticsPolariserOutOfTheBeam) {
    Register(5, EConnector::ConnectorQV, DevicePos::Single(0.0f));
    Dev.D(5).MopolIn = false;
    auto dlg = Open(4);
    const FMotorControl::MopolControls& p = dlg->Mopol(1);
    EXPECT_EQ(dlg->Panels()->currentWidget(), dlg->Panel(4));
    EXPECT_FALSE(p.Disabled->isHidden());
    EXPECT_TRUE(p.Angle->isHidden());
    EXPECT_FALSE(p.MagicAngle->isEnabled());
    EXPECT_EQ(p.BeamPath->currentText(), QStringLiteral("Out"));
    EXPECT_FALSE(p.BeamPathRow->isHidden());
    EXPECT_TRUE(p.FindHome->isHidden());
    EXPECT_EQ(p.Model->text(), QStringLiteral("Model: Model 5 (Quorvane)"));
    const QStringList log = NewLog();
    EXPECT_TRUE(Has(log, QStringLiteral("FMotorControl.ShowPanel: mopol (DF=5) is out of the beam path, disabling controls")));
    EXPECT_TRUE(Has(log, QStringLiteral("FMotorControl.ShowPanel: QV mopol panel for DF=5 set up")));
    EXPECT_FALSE(dlg->Marked(FMotorControl::BeamPath, 1));

    // "In" is sent on Apply.
    p.BeamPath->setCurrentIndex(0);
    EXPECT_TRUE(dlg->ApplyButton()->isEnabled());
    dlg->CmdApply();
    EXPECT_EQ(Dev.Calls.List, QStringList{QStringLiteral("MoveMopolIn(5)")});
}

TEST_F(MotorControlTest, HubPolariserPanel) {
    auto dlg = Open(3);
    const FMotorControl::MopolControls& p = dlg->Mopol(0);
    EXPECT_TRUE(p.Disabled->isHidden());
    EXPECT_FALSE(p.Angle->isHidden());
    EXPECT_DOUBLE_EQ(p.Angle->value(), 10.0);
    EXPECT_TRUE(p.MagicAngle->isEnabled());
    EXPECT_TRUE(p.BeamPathRow->isHidden());
    EXPECT_FALSE(p.FindHome->isHidden());
    EXPECT_EQ(p.Model->text(), QStringLiteral("Model: Model 4"));
}

TEST_F(MotorControlTest, TypedWavelengthIsSentOnApplyAndApplyEndsDisabled) {
    auto dlg = Open(1);
    dlg->show();
    dlg->activateWindow();
    QLineEdit* text = dlg->Mono(1).Wavelength->TextBox();
    text->setFocus();
    text->selectAll();
    QTest::keyClicks(text, QStringLiteral("612"));
    QTest::keyClick(text, Qt::Key_Return);
    EXPECT_TRUE(dlg->Marked(FMotorControl::Wavelength, 1));
    EXPECT_TRUE(dlg->ApplyButton()->isEnabled());
    // Enter in the wavelength entry goes on to OK.
    EXPECT_EQ(dlg->focusWidget(), dlg->OKButton());
    QTest::mouseClick(dlg->ApplyButton(), Qt::LeftButton);
    EXPECT_EQ(Dev.Calls.List, QStringList{QStringLiteral("SetPosValue(2,612)")});
    EXPECT_FALSE(dlg->ApplyButton()->isEnabled());
    EXPECT_FALSE(dlg->Marked(FMotorControl::Wavelength, 1));
    EXPECT_GE(TreeRefreshes, 1);
    EXPECT_TRUE(Has(NewLog(), QStringLiteral("FMotorControl.cmdButton_Click: Apply")));
}

// A typed value is applied by the keys alone: Return goes on to OK, the next Return presses it;
// Alt+A presses Apply rather than typing into the field.
TEST_F(MotorControlTest, TypedValuesAreAppliedByReturnAndByApplysMnemonic) {
    auto dlg = Open(1);
    dlg->show();
    dlg->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
    QLineEdit* text = dlg->Mono(1).Wavelength->TextBox();
    text->setFocus();
    text->selectAll();
    QTest::keyClicks(text, QStringLiteral("450"));
    QTest::keyClick(text, Qt::Key_Return);
    ASSERT_EQ(QApplication::focusWidget(), dlg->OKButton());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(Dev.Calls.List, QStringList{QStringLiteral("SetPosValue(2,450)")});
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_FALSE(dlg->Cancelled());

    Dev.Calls.List.clear();
    dlg = Open(1);
    dlg->show();
    dlg->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
    text = dlg->Mono(1).Wavelength->TextBox();
    text->setFocus();
    text->selectAll();
    QTest::keyClicks(text, QStringLiteral("470"));
    QTest::keyClick(text, Qt::Key_A, Qt::AltModifier);
    // A mnemonic presses its button as a click shown on the screen: Qt's own short timer.
    for (int i = 0; i < 100 && Dev.Calls.IsEmpty(); ++i) QTest::qWait(10);
    EXPECT_FALSE(text->text().contains(QLatin1Char('a')));
    EXPECT_EQ(Dev.Calls.List, QStringList{QStringLiteral("SetPosValue(2,470)")});
    EXPECT_TRUE(dlg->isVisible());
}

TEST_F(MotorControlTest, ApplySendsEachMarkedKindOnce) {
    Dev.D(1).Slits = true;
    Dev.D(1).Filters = {0.0, 400.0};
    Dev.D(1).Gratings = {1200, 600};
    Dev.D(1).Grating = 1200;
    Dev.D(1).Mirrors = {{0, 2}};   // an entrance mirror
    auto dlg = Open(0);
    const FMotorControl::MonoControls& m = dlg->Mono(0);
    m.Shutter->setCurrentIndex(2);
    m.Bandpass->setValue(8.0);
    m.Grating->setCurrentIndex(1);
    m.MirrorPosition->setCurrentIndex(1);
    dlg->Mopol(0).Angle->setValue(33.5);
    dlg->ApplyChanges();
    EXPECT_EQ(Dev.Calls.List, (QStringList{QStringLiteral("SetShutter(1,3)"), QStringLiteral("SetPosValue(4,33.5)"), QStringLiteral("SetMirrorPosition(1,0,3)"),
                                      QStringLiteral("SetGrating(1,600)"), QStringLiteral("SetSlitSize(1,8)")}));
    // The bandpass shows what the device reports back.
    EXPECT_DOUBLE_EQ(m.Bandpass->value(), 4.2);
    Dev.Calls.Clear();
    dlg->ApplyChanges();
    // The fresh showing selected the lists anew (marks of their own); the rest stays sent.
    EXPECT_FALSE(Dev.Calls.Has(QStringLiteral("SetPosValue(4,33.5)")));
    EXPECT_FALSE(Dev.Calls.Has(QStringLiteral("SetSlitSize(1,8)")));
}

TEST_F(MotorControlTest, FilterChangedOnApplyIsSentAgainByOK) {
    Dev.D(1).Filters = {0.0, 400.0, 500.0};
    Dev.D(1).Filter = 400.0;
    auto dlg = Open(0);
    const FMotorControl::MonoControls& m = dlg->Mono(0);
    m.Filter->setCurrentIndex(2);
    dlg->CmdApply();
    EXPECT_EQ(Dev.Calls.List, QStringList{QStringLiteral("SetFilterValue(1,500)")});
    EXPECT_FALSE(dlg->ApplyButton()->isEnabled());
    // The panel was filled afresh, which selected the filter entry anew.
    EXPECT_TRUE(dlg->Marked(FMotorControl::Filter, 0));
    dlg->CmdOK();
    EXPECT_EQ(Dev.Calls.List.count(QStringLiteral("SetFilterValue(1,400)")), 1);
    EXPECT_FALSE(dlg->Cancelled());
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
}

TEST_F(MotorControlTest, ControlsAreDisabledWhileADeviceMoves) {
    auto dlg = Open(1);
    dlg->Mono(1).Wavelength->SetValue(520.0f);
    ASSERT_TRUE(dlg->Marked(FMotorControl::Wavelength, 1));
    bool busy = false;
    Dev.OnCommand = [&](const QString&) { busy = !dlg->OKButton()->isEnabled() && !dlg->Tree()->isEnabled() && !dlg->Mono(1).Wavelength->isEnabled(); };
    dlg->ApplyChanges();
    EXPECT_TRUE(busy);
    EXPECT_TRUE(dlg->OKButton()->isEnabled());
    EXPECT_TRUE(dlg->Tree()->isEnabled());
}

TEST_F(MotorControlTest, CalibrationAnswersOutsideTheRangeAreAskedAgainNeverClamped) {
    struct Case {
        std::vector<std::optional<QString>> answers;   // each refused one is followed by its box
        QStringList calls;
    };
    const Case cases[] = {
        {{QStringLiteral("100"), QStringLiteral("300")},
         {"FindOpto(2)", "SetCalibrating(2,True)", "SetPosValue(2,300)", "SetOptoPos(2,300)", "SetCalibrating(2,False)"}},
        {{QStringLiteral("912.6"), QStringLiteral("abc"), std::nullopt}, {"FindOpto(2)"}},
        {{QStringLiteral("455.5")}, {"FindOpto(2)", "SetCalibrating(2,True)", "SetPosValue(2,456)", "SetOptoPos(2,456)", "SetCalibrating(2,False)"}},
        {{QString()}, {"FindOpto(2)"}},
        {{std::nullopt}, {"FindOpto(2)"}},
    };
    for (const Case& c : cases) {
        const std::string trace = c.answers.front().value_or(QStringLiteral("<cancel>")).toStdString();
        SCOPED_TRACE(trace);
        Dev.Calls.Clear();
        Prompt.Clear();
        auto dlg = Open(1);
        NewLog();
        for (size_t k = 0; k < c.answers.size(); ++k) {
            Prompt.QueueInput(c.answers[k]);
            if (k + 1 < c.answers.size()) Prompt.QueueMsgBox(Ui::OK);
        }
        dlg->FindHome(1);
        EXPECT_EQ(Dev.Calls.List, c.calls);
        EXPECT_EQ(Prompt.Pending(), 0u);
        const auto& first = Prompt.Asks().front();
        EXPECT_EQ(first.Title, QStringLiteral("Monocromator Calibration"));
        EXPECT_EQ(first.Text, QStringLiteral("What is the current wavelength setting for the Emission Monochromator 1?"));
        for (const auto& ask : Prompt.Asks()) {
            if (ask.kind == Ui::ScriptedPrompt::Kind::MsgBox) {
                EXPECT_TRUE(ask.Text.endsWith(QStringLiteral("Please enter a value from 200 to 800 nm."))) << ask.Text.toStdString();
            }
        }
        const QStringList log = NewLog();
        EXPECT_TRUE(Has(log, QStringLiteral("FMotorControl.cmdCalib_Click: OK")));
        EXPECT_FALSE(Dev.D(2).Calibrating);
    }
}

// Return in a value box acts as the key is released, as the numeric edits take Enter: its press
// presses no button and leaves the focus in the box, its release marks the box's value and gives
// Apply the focus, and the next Return applies the value once. (A release whose press was in another window never reaches
// the box: the desktop keys drop it.)
TEST_F(MotorControlTest, ReturnInAValueBoxMarksItsValueAsTheKeyIsReleased) {
    auto dlg = Open(3);
    dlg->show();
    dlg->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
    QDoubleSpinBox* angle = dlg->Mopol(0).Angle;
    angle->setFocus();
    QTest::keyPress(angle, Qt::Key_Return);
    EXPECT_TRUE(angle->hasFocus()) << "the press moved the focus";
    EXPECT_TRUE(dlg->isVisible()) << "the press pressed OK";
    EXPECT_TRUE(Dev.Calls.List.isEmpty()) << Dev.Calls.List.join(QLatin1Char(' ')).toStdString();

    QTest::keyRelease(angle, Qt::Key_Return);
    EXPECT_TRUE(dlg->Marked(FMotorControl::Angle, 0));
    EXPECT_EQ(QApplication::focusWidget(), dlg->ApplyButton());
    EXPECT_TRUE(Dev.Calls.List.isEmpty()) << Dev.Calls.List.join(QLatin1Char(' ')).toStdString();

    QTest::keyClick(dlg->ApplyButton(), Qt::Key_Return);
    EXPECT_EQ(Dev.Calls.List, QStringList{QStringLiteral("SetPosValue(4,10)")});
    EXPECT_TRUE(dlg->isVisible());
}

// A typed angle or wavelength the number check refuses moves nothing: Apply and OK show the
// range and leave the value in its box for correction; corrected, it is sent.
TEST_F(MotorControlTest, RefusedTypedValuesMoveNothingAndStayForCorrection) {
    auto dlg = Open(3);
    dlg->show();
    dlg->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
    QDoubleSpinBox* angle = dlg->Mopol(0).Angle;
    QLineEdit* angleText = angle->findChild<QLineEdit*>();
    angle->setFocus();
    angle->selectAll();
    QTest::keyClicks(angle, QStringLiteral("400"));
    ASSERT_TRUE(dlg->ApplyButton()->isEnabled());
    Prompt.QueueMsgBox(Ui::OK);
    QTest::mouseClick(dlg->ApplyButton(), Qt::LeftButton);
    EXPECT_TRUE(Dev.Calls.List.isEmpty()) << Dev.Calls.List.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(Prompt.LastAsk().Text, QStringLiteral("\"400\" is out of range.\n\nPlease enter a value from -360 to 360 deg."));
    EXPECT_EQ(Prompt.LastAsk().Title, QStringLiteral("System Optics Control"));
    EXPECT_EQ(angleText->text(), QStringLiteral("400 deg"));
    EXPECT_TRUE(angle->hasFocus());
    // OK does not close on it either.
    Prompt.QueueMsgBox(Ui::OK);
    dlg->CmdOK();
    EXPECT_TRUE(Dev.Calls.List.isEmpty());
    EXPECT_TRUE(dlg->isVisible());
    // Nor does another panel take its place.
    Prompt.QueueMsgBox(Ui::OK);
    dlg->Tree()->setCurrentItem(dlg->Node(QStringLiteral("k1")));
    EXPECT_EQ(dlg->Panels()->currentWidget(), dlg->Panel(3));
    EXPECT_EQ(dlg->Tree()->currentItem(), dlg->Node(QStringLiteral("k3")));
    EXPECT_EQ(angleText->text(), QStringLiteral("400 deg"));
    // Corrected: sent.
    angle->selectAll();
    QTest::keyClicks(angle, QStringLiteral("45"));
    dlg->CmdApply();
    EXPECT_EQ(Dev.Calls.List, QStringList{QStringLiteral("SetPosValue(4,45)")});
    EXPECT_EQ(Prompt.Pending(), 0u);

    // The monochromator's wavelength (200-800 here) the same way.
    Dev.Calls.Clear();
    dlg->Tree()->setCurrentItem(dlg->Node(QStringLiteral("k1")));
    QLineEdit* wavelength = dlg->Mono(1).Wavelength->TextBox();
    wavelength->setFocus();
    wavelength->selectAll();
    QTest::keyClicks(wavelength, QStringLiteral("199"));
    QTest::keyClick(wavelength, Qt::Key_Tab);   // leaving the box keeps it
    EXPECT_EQ(wavelength->text(), QStringLiteral("199"));
    Prompt.QueueMsgBox(Ui::OK);
    dlg->CmdApply();
    EXPECT_TRUE(Dev.Calls.List.isEmpty());
    EXPECT_EQ(Prompt.LastAsk().Text, QStringLiteral("\"199\" is out of range.\n\nPlease enter a value from 200 to 800 nm."));
    EXPECT_EQ(wavelength->text(), QStringLiteral("199"));
    EXPECT_EQ(Prompt.Pending(), 0u);
}

// The window opens with the panel's main control in focus; after the box that refused a typed
// slit the focus is back in the slit for its correction, as in every other window, not in the
// wavelength, whose text the correction would replace.
TEST_F(MotorControlTest, AfterTheBoxOfARefusedValueTheFocusIsBackInItsField) {
    Dev.D(1).Slits = true;
    auto dlg = Open(0);
    dlg->show();
    dlg->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
    const FMotorControl::MonoControls& m = dlg->Mono(0);
    EXPECT_EQ(QApplication::focusWidget(), m.Wavelength->TextBox()) << "the window does not open on the wavelength";
    ASSERT_TRUE(m.Bandpass->isVisible());
    QTest::keyClick(m.Wavelength->TextBox(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), m.Bandpass);
    QTest::keyClicks(m.Bandpass, QStringLiteral("99"));
    Prompt.QueueMsgBox(Ui::OK);
    QTest::keyClick(m.Bandpass, Qt::Key_Return);
    ASSERT_EQ(Prompt.Pending(), 0u) << "no box refused the slit";
    EXPECT_TRUE(Prompt.LastAsk().Text.contains(QStringLiteral("\"99\" is out of range."))) << Prompt.LastAsk().Text.toStdString();
    // The box took the front and gives it back as it closes.
    QWidget box;
    box.show();
    box.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
    dlg->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
    EXPECT_EQ(QApplication::focusWidget(), m.Bandpass);
    EXPECT_TRUE(m.Bandpass->findChild<QLineEdit*>()->text().startsWith(QStringLiteral("99"))) << "the refused text is gone";
}

TEST_F(MotorControlTest, PolariserHomingRecordsTheOptoPosition) {
    auto dlg = Open(3);
    dlg->FindHome(3);
    EXPECT_EQ(Dev.Calls.List, (QStringList{"FindOpto(4)", "SetCalibrating(4,True)", "SetPosValue(4,1.5)", "SetCalibrating(4,False)"}));
    EXPECT_DOUBLE_EQ(dlg->Mopol(0).Angle->value(), 1.5);
    EXPECT_FALSE(dlg->ApplyButton()->isEnabled());
}

TEST_F(MotorControlTest, ManualControlOfAHubMonochromator) {
    // Under manual control when the dialog opens: the box is set, which says so.
    Dev.D(1).Enabled = false;
    Prompt.QueueMsgBox(Ui::OK);
    auto dlg = Open(0);
    const FMotorControl::MonoControls& m = dlg->Mono(0);
    EXPECT_EQ(Prompt.LastAsk().Text, QStringLiteral("The monochromator is now under manual control only."));
    EXPECT_EQ(Prompt.LastAsk().Title, QStringLiteral("Monochromator Disabled"));
    EXPECT_TRUE(m.Manual->isChecked());
    EXPECT_TRUE(m.Wavelength->isHidden());
    EXPECT_FALSE(m.WavelengthManual->isHidden());

    // Cleared with an empty answer: back under manual control at once.
    Dev.Calls.Clear();
    Prompt.QueueInput(QString());
    m.Manual->setChecked(false);
    EXPECT_EQ(Dev.Calls.List, (QStringList{QStringLiteral("SetEnabled(1,True)"), QStringLiteral("SetEnabled(1,False)")}));

    // An answer outside the travel is refused and asked again; the next is recorded.
    Dev.Calls.Clear();
    const qint32 refreshes = TreeRefreshes;
    Prompt.QueueMsgBox(Ui::OK);   // what setting the box shows
    m.Manual->setChecked(true);
    Prompt.QueueInput(QStringLiteral("900"));
    Prompt.QueueMsgBox(Ui::OK);
    Prompt.QueueInput(QStringLiteral("455"));
    m.Manual->setChecked(false);
    const auto& asks = Prompt.Asks();
    EXPECT_EQ(asks[asks.size() - 2].Text, QStringLiteral("Current monochromator position must be between 200 and 800nm inclusive"));
    EXPECT_EQ(asks[asks.size() - 2].Title, QStringLiteral("Enable Monochromator"));
    EXPECT_EQ(Prompt.LastAsk().Title, QStringLiteral("Enabled Monochromator"));
    EXPECT_EQ(Dev.Calls.List, (QStringList{"SetEnabled(1,False)", "SetEnabled(1,True)", "SetCalibrating(1,True)", "SetPosValue(1,455)",
                                           "SetCalibrating(1,False)"}));
    EXPECT_FALSE(m.Wavelength->isHidden());
    EXPECT_FLOAT_EQ(m.Wavelength->GetValue(), 455.0f);
    EXPECT_EQ(TreeRefreshes, refreshes + 2);
    EXPECT_TRUE(Has(NewLog(), QStringLiteral("FMotorControl.mnuEnabled_Click: mono 1 under computer control, position is 455nm")));
}

TEST_F(MotorControlTest, MagicAngleMovesAtOnce) {
    auto dlg = Open(3);
    QTest::mouseClick(dlg->Mopol(0).MagicAngle, Qt::LeftButton);
    EXPECT_EQ(Dev.Calls.List, QStringList{QStringLiteral("SetPosValue(4,54.7)")});
    EXPECT_NEAR(dlg->Mopol(0).Angle->value(), 54.7, 1e-4);
    EXPECT_FALSE(dlg->Marked(FMotorControl::Angle, 0));
    EXPECT_FALSE(dlg->ApplyButton()->isEnabled());
}

TEST_F(MotorControlTest, FocusMounts) {
    FakeKVHub hub = FocusHub();
    Hub = &hub;
    auto dlg = Open(7);
    EXPECT_EQ(dlg->FocusMount(1).Slider->value(), 30);
    EXPECT_TRUE(dlg->FocusMount(1).Slider->isEnabled());
    EXPECT_FALSE(dlg->FocusMount(0).Slider->isEnabled());
    EXPECT_FALSE(dlg->FocusMount(0).FindHome->isEnabled());
    EXPECT_EQ(dlg->FocusMount(3).FindHome->text(), QStringLiteral("Calibrate"));
    // The dialog's own setting of a slider counts as a change.
    EXPECT_TRUE(dlg->Marked(FMotorControl::Focus, 1));
    dlg->FocusMount(1).Slider->setValue(64);
    dlg->ApplyChanges();
    EXPECT_EQ(Dev.Calls.List, QStringList{QStringLiteral("FocusPos(2)=64")});
    EXPECT_TRUE(Has(NewLog(), QStringLiteral("FMotorControl.ApplyChanges: moving focus mount (2) to 64%")));

    Dev.Calls.Clear();
    dlg->FocusMount(1).Slider->setValue(70);
    dlg->FindHome(7);
    EXPECT_EQ(Dev.Calls.List, QStringList{QStringLiteral("FocusCalibrate(2)")});
    // Apply keeps the state it had before the homing.
    EXPECT_TRUE(dlg->ApplyButton()->isEnabled());
}

TEST_F(MotorControlTest, EscapeAndTheCloseBoxCancelWithoutApplying) {
    for (bool closeBox : {false, true}) {
        auto dlg = Open(1);
        dlg->show();
        dlg->Mono(1).Wavelength->SetValue(520.0f);
        if (closeBox) dlg->close();
        else QTest::keyClick(dlg.get(), Qt::Key_Escape);
        EXPECT_TRUE(dlg->Cancelled());
        EXPECT_FALSE(dlg->isVisible());
        EXPECT_TRUE(Dev.Calls.IsEmpty());
    }
    auto dlg = Open(1);
    QTest::mouseClick(dlg->CancelButton(), Qt::LeftButton);
    EXPECT_TRUE(dlg->Cancelled());
    EXPECT_TRUE(Has(NewLog(), QStringLiteral("FMotorControl.cmdButton_Click: Cancel")));
}

TEST_F(MotorControlTest, UnregisteredDevicePanelIsFatal) {
    auto dlg = Open(1);
    Prompt.QueueMsgBox(Ui::OK);
    EXPECT_THROW(dlg->ShowPanel(2), ProgramEnded);
    EXPECT_TRUE(Has(NewLog(), QStringLiteral("FMotorControl.ShowPanel: [1] DF = Em Mono 2, is not valid.  How did we get here?")));
}

TEST_F(MotorControlTest, TestButtonsFollowTheirSettings) {
    MGlobals::SaveSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings"), QStringLiteral("ShowMoveMono"), QStringLiteral("True"));
    auto dlg = Open(0);
    EXPECT_FALSE(dlg->MoveMonoButton()->isHidden());
    EXPECT_TRUE(dlg->MoveMopolButton()->isHidden());
    for (const char* a : {"1", "300", "700", "2"}) Prompt.QueueInput(QString::fromLatin1(a));
    Prompt.QueueMsgBox(Ui::OK);
    dlg->MoveMono();
    EXPECT_EQ(Dev.Calls.List, (QStringList{QStringLiteral("SetPosValue(2,300)"), QStringLiteral("SetPosValue(2,700)"), QStringLiteral("SetPosValue(2,300)"),
                                      QStringLiteral("SetPosValue(2,700)")}));
    EXPECT_EQ(Prompt.LastAsk().Text, QStringLiteral("Check calibration."));
    EXPECT_TRUE(dlg->MoveMonoButton()->isEnabled());
}

// MoveMono's cycles pause after every move and let the window's events in: what the user does
// there waits for the cycles. The other test button, Find Home, Magic Angle, Apply, OK, Cancel,
// Esc and the close box, each clicked (or asked for) in the first pause, move no drive and close
// nothing; the cycles run whole, and the window takes them all again once they end.
TEST_F(MotorControlTest, NothingRunsInsideTheTestButtonsCycles) {
    for (const char* key : {"ShowMoveMono", "ShowMoveMopol"})
        MGlobals::SaveSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings"), QString::fromLatin1(key), QStringLiteral("True"));
    auto dlg = Open(0);
    dlg->show();
    dlg->Mono(0).Wavelength->SetValue(520.0f);   // a change waiting for Apply, which the cycles keep
    ASSERT_TRUE(dlg->ApplyButton()->isEnabled());
    const auto pressed = [&] {
        QTest::mouseClick(dlg->MoveMopolButton(), Qt::LeftButton);
        QTest::mouseClick(dlg->Mopol(0).FindHome, Qt::LeftButton);
        QTest::mouseClick(dlg->Mopol(0).MagicAngle, Qt::LeftButton);
        QTest::mouseClick(dlg->ApplyButton(), Qt::LeftButton);
        QTest::mouseClick(dlg->OKButton(), Qt::LeftButton);
        QTest::mouseClick(dlg->CancelButton(), Qt::LeftButton);
        QTest::keyClick(dlg.get(), Qt::Key_Escape);
        dlg->close();
        // Asked for from the code as well, as a shortcut or a queued call would.
        dlg->MoveMopol();
        dlg->FindHome(3);
        dlg->MagicAngle(0);
        dlg->CmdApply();
        dlg->CmdOK();
        dlg->CmdCancel();
    };
    bool greyed = false;
    int pauses = 0;
    DuringPause = [&](qint32) {
        if (pauses++ != 0) return;
        greyed = !dlg->OKButton()->isEnabled() && !dlg->CancelButton()->isEnabled() && !dlg->ApplyButton()->isEnabled() &&
                 !dlg->MoveMopolButton()->isEnabled() && !dlg->MoveMonoButton()->isEnabled() && !dlg->Panels()->isEnabled() &&
                 !dlg->Tree()->isEnabled();
        pressed();
    };
    for (const char* a : {"1", "300", "700", "2"}) Prompt.QueueInput(QString::fromLatin1(a));
    Prompt.QueueMsgBox(Ui::OK);   // "Check calibration."
    dlg->MoveMono();
    DuringPause = nullptr;
    EXPECT_TRUE(greyed);
    EXPECT_EQ(pauses, 4);
    EXPECT_EQ(Dev.Calls.List, (QStringList{QStringLiteral("SetPosValue(2,300)"), QStringLiteral("SetPosValue(2,700)"),
                                           QStringLiteral("SetPosValue(2,300)"), QStringLiteral("SetPosValue(2,700)")}));
    EXPECT_EQ(Prompt.LastAsk().Text, QStringLiteral("Check calibration."));
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_FALSE(dlg->Cancelled());
    EXPECT_EQ(dlg->result(), 0);
    EXPECT_TRUE(Has(NewLog(), QStringLiteral("FMotorControl: MoveMopol waits for the action under way: not done")));

    // Ended, the window is whole again: its change still waits for Apply, and OK applies it.
    EXPECT_TRUE(dlg->ApplyButton()->isEnabled());
    EXPECT_TRUE(dlg->OKButton()->isEnabled());
    EXPECT_TRUE(dlg->MoveMopolButton()->isEnabled());
    EXPECT_TRUE(dlg->Panels()->isEnabled());
    Dev.Calls.List.clear();
    QTest::mouseClick(dlg->OKButton(), Qt::LeftButton);
    EXPECT_TRUE(Dev.Calls.List.contains(QStringLiteral("SetPosValue(1,520)"))) << Dev.Calls.List.join(QStringLiteral("; ")).toStdString();
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
}

// A drive that raises in the middle of an action (the error boundary boxes it) leaves the window
// usable and closable, not greyed and refusing everything for good: the test buttons' cycles,
// Find Home, Magic Angle, Apply and OK each meet a device that fails at its first command.
TEST_F(MotorControlTest, AnActionLeftByADevicesErrorLeavesTheWindowUsable) {
    MGlobals::SaveSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings"), QStringLiteral("ShowMoveMono"), QStringLiteral("True"));
    struct Case {
        const char* Name;
        std::function<void(FMotorControl&)> Act;
    };
    const Case cases[] = {
        {"MoveMono", [this](FMotorControl& d) {
             for (const char* a : {"0", "300", "700", "1"}) Prompt.QueueInput(QString::fromLatin1(a));
             d.MoveMono();
         }},
        {"Find Home", [](FMotorControl& d) { d.FindHome(3); }},
        {"Magic Angle", [](FMotorControl& d) { d.MagicAngle(0); }},
        {"Apply", [](FMotorControl& d) {
             d.Mono(0).Wavelength->SetValue(520.0f);
             d.CmdApply();
         }},
        {"OK", [](FMotorControl& d) {
             d.Mono(0).Wavelength->SetValue(520.0f);
             d.CmdOK();
         }},
    };
    int nm = 600;   // a wavelength the drive does not stand at yet
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto dlg = Open(0);
        dlg->show();
        Dev.OnCommand = [](const QString&) { throw AppError(1001, QStringLiteral("Devices"), QStringLiteral("the drive does not answer")); };
        EXPECT_THROW(c.Act(*dlg), AppError);
        Dev.OnCommand = nullptr;
        EXPECT_TRUE(dlg->OKButton()->isEnabled());
        EXPECT_TRUE(dlg->CancelButton()->isEnabled());
        EXPECT_TRUE(dlg->Panels()->isEnabled());
        EXPECT_TRUE(dlg->Tree()->isEnabled());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        // Applied again, it works (an OK left by the error does not leave the next Apply busy).
        dlg->Mono(0).Wavelength->SetValue(static_cast<float>(++nm));
        Dev.Calls.List.clear();
        dlg->CmdApply();
        EXPECT_EQ(Dev.Calls.List, QStringList{QStringLiteral("SetPosValue(1,%1)").arg(nm)});
        EXPECT_TRUE(dlg->OKButton()->isEnabled());
        QTest::keyClick(dlg.get(), Qt::Key_Escape);
        EXPECT_TRUE(dlg->Cancelled());
        EXPECT_FALSE(dlg->isVisible());
    }
}

} // namespace

TEST_F(MotorControlTest, SpectrometerGratingFollowsTheOpticsTurretIndex) {
    // Optics whose monochromators sit at a turret index of their own, which the registry's
    // present grating would not tell (two turret items with the same grooves).
    FakeQV optics;
    optics.TurretIndex = 2;
    Optics = &optics;
    Register(1, EConnector::ConnectorQV, DevicePos::Single(450.0f));
    Dev.D(1).Gratings = {1200, 600, 1200};
    Dev.D(1).Grating = 1200;
    auto dlg = Open(0);
    const FMotorControl::MonoControls& m = dlg->Mono(0);
    // Index 2, not the first 1200 the registry's present grating would match.
    EXPECT_EQ(m.Grating->currentIndex(), 2);
    EXPECT_TRUE(optics.Asks.Has(QStringLiteral("GratingTurretIndex(1)")));
    m.Grating->setCurrentIndex(1);
    dlg->ApplyChanges();
    EXPECT_TRUE(optics.Calls.Has(QStringLiteral("SetGratingTurretIndex(1,1)")));
    EXPECT_FALSE(Dev.Calls.Has(QStringLiteral("SetGrating(1,600)")));
}
