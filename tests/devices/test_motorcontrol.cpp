// The System Optics Control dialog against a recording device registry: which panel and which
// rows it shows for a device, what it marks and sends on Apply and OK, homing and calibration,
// manual control, the magic angle, the focus mounts and the ways it closes. QTest drives the
// real widgets where the wiring matters.
#include "FMotorControl.h"
#include "IDevices.h"
#include "IKVHub.h"
#include "FakeQV.h"
#include "MGlobalsFatal.h"
#include "MGlobalsSettings.h"
#include "ScriptedPrompt.h"
#include "TestHome.h"
#include "TestLog.h"
#include "UNumeric.h"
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
#include <map>

namespace {

struct ProgramEnded {
    int code;
};

// A registry whose devices the test lays out and whose writes it reads back.
class RecordingDevices : public AbsentDevices {
public:
    QStringList Calls;
    std::map<qint32, qint32> Connectors;       // registered devices and their connector
    std::map<qint32, DevicePos> Positions;
    std::map<qint32, bool> Enables;
    std::map<qint32, qint32> Shutters;
    std::map<qint32, bool> MopolIn;
    bool Slits = false, Hole = false;
    std::vector<double> Filters;
    double Filter = 0;
    std::vector<qint32> Gratings;
    qint32 PresentGrating = 0;
    bool Entrance = false, Exit = false;
    qint32 Mirror = 2;
    float Min = 200.0f, CalibMin = 200.0f, Max = 800.0f;
    bool Calib = false;
    // Called at every write, so a test can look at the dialog while a device moves.
    std::function<void()> OnWrite;

    void Register(qint32 df, qint32 connector, DevicePos pos) {
        Connectors[df] = connector;
        Positions[df] = pos;
    }
    void Record(const QString& call) {
        Calls << call;
        if (OnWrite) OnWrite();
    }
    bool Valid(qint32 df) const override { return Connectors.count(df) > 0; }
    qint32 Connector(qint32 df) override { return Connectors.count(df) ? Connectors[df] : 0; }
    qint32 NumMonos() const override { return static_cast<qint32>(Connectors.count(1) + Connectors.count(2) + Connectors.count(3)); }
    qint32 NumMopols() const override { return static_cast<qint32>(Connectors.count(4) + Connectors.count(5) + Connectors.count(6)); }
    DevicePos PosValue(qint32 df) override { return Positions.count(df) ? Positions[df] : DevicePos::Unregistered(); }
    double Pos(qint32 df) override { return PosValue(df).ToDouble(); }
    void SetPosValue(qint32 df, const DevicePos& p) override {
        Record(QStringLiteral("Pos(%1)=%2%3").arg(df).arg(p.Text(), Calib ? QStringLiteral(" calibrating") : QString()));
        Positions[df] = p;
    }
    bool Enabled(qint32 df) const override { return !Enables.count(df) || Enables.at(df); }
    void SetEnabled(qint32 df, bool on) override {
        Record(QStringLiteral("Enabled(%1)=%2").arg(df).arg(on));
        Enables[df] = on;
    }
    DevicePos OptoPos(qint32) override { return DevicePos::Single(1.5f); }
    void SetOptoPos(qint32 df, const DevicePos& p) override { Record(QStringLiteral("OptoPos(%1)=%2").arg(df).arg(p.Text())); }
    qint32 Shutter(qint32 df) override { return Shutters.count(df) ? Shutters[df] : -1; }
    void SetShutter(qint32 df, qint32 s) override { Record(QStringLiteral("Shutter(%1)=%2").arg(df).arg(s)); }
    bool Calibrating(qint32) override { return Calib; }
    void SetCalibrating(qint32, bool on) override { Calib = on; }
    float MinPos(qint32, bool calib) const override { return calib ? CalibMin : Min; }
    float MaxPos(qint32) const override { return Max; }
    QString Name(qint32 df) override { return QStringLiteral("Model %1").arg(df); }
    qint32 FindOpto(qint32 df) override {
        Record(QStringLiteral("FindOpto(%1)").arg(df));
        return -1;
    }
    bool IsMopolIn(qint32 df) const override { return !MopolIn.count(df) || MopolIn.at(df); }
    bool MoveMopolIn(qint32 df) override {
        Record(QStringLiteral("MoveMopolIn(%1)").arg(df));
        return true;
    }
    bool MoveMopolOut(qint32 df) override {
        Record(QStringLiteral("MoveMopolOut(%1)").arg(df));
        return true;
    }
    QString GratingString(qint32) override { return QStringLiteral("1200g/mm"); }
    QString DispersionString(qint32) override { return QStringLiteral("2.5nm/mm"); }
    bool HasSlits(qint32) override { return Slits; }
    double SlitMin(qint32) override { return 0.5; }
    double SlitMax(qint32) override { return 20.0; }
    double SlitSize(qint32) override { return 4.2; }
    void SetSlitSize(qint32 df, double s) override { Record(QStringLiteral("SlitSize(%1)=%2").arg(df).arg(s)); }
    bool HasHole(qint32) override { return Hole; }
    double HoleMin(qint32) override { return 10.0; }
    double HoleMax(qint32) override { return 500.0; }
    double HoleSize(qint32) override { return 100.0; }
    bool HasFilters(qint32) override { return !Filters.empty(); }
    qint32 NumberOfFilters(qint32) override { return static_cast<qint32>(Filters.size()); }
    double FilterWheelItem(qint32, qint32 i) override { return Filters.at(static_cast<size_t>(i)); }
    double FilterValue(qint32) override { return Filter; }
    void SetFilterValue(qint32 df, double v) override { Record(QStringLiteral("FilterValue(%1)=%2").arg(df).arg(v)); }
    qint32 NumberOfGratings(qint32) override { return static_cast<qint32>(Gratings.size()); }
    qint32 GratingTurretItem(qint32, qint32 i) override { return Gratings.at(static_cast<size_t>(i)); }
    qint32 Grating(qint32) override { return PresentGrating; }
    void SetGrating(qint32 df, qint32 g) override { Record(QStringLiteral("Grating(%1)=%2").arg(df).arg(g)); }
    bool HasMirror(qint32, qint32 location) override { return location == 0 ? Entrance : Exit; }
    qint32 MirrorPosition(qint32, qint32) override { return Mirror; }
    void SetMirrorPosition(qint32 df, qint32 l, qint32 p) override { Record(QStringLiteral("Mirror(%1,%2)=%3").arg(df).arg(l).arg(p)); }
};

class FocusHub : public AbsentKVHub {
public:
    bool HubPresent() const override { return true; }
    bool AnyFocusPresent() const override { return true; }
    bool FocusPresent(qint32 mount) const override { return mount == 2; }
    float FocusPos(qint32) const override { return 30.0f; }
};

class MotorControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        MGlobals::SetProcessEndHook([](int code) { throw ProgramEnded{code}; });
        Dev.Register(1, EConnector::ConnectorHub, DevicePos::Integer(450));
        Dev.Register(2, EConnector::ConnectorMCBox, DevicePos::Integer(500));
        Dev.Register(4, EConnector::ConnectorHub, DevicePos::Single(10.0f));
        Dev.Shutters[1] = 2;
    }
    void TearDown() override { MGlobals::SetProcessEndHook(nullptr); }

    std::unique_ptr<FMotorControl> Open(qint32 panel) {
        MotorControlSurroundings around;
        around.Devices = &Dev;
        around.Hub = Hub;
        around.QV = Optics;
        around.SetFocusPos = [this](qint32 n, qint32 p) { Dev.Calls << QStringLiteral("FocusPos(%1)=%2").arg(n).arg(p); };
        around.FocusCalibrate = [this](qint32 n) {
            Dev.Calls << QStringLiteral("FocusCalibrate(%1)").arg(n);
            return true;
        };
        around.UpdateHardwareTree = [this] { ++TreeRefreshes; };
        around.Wait = [](qint32) {};
        return std::make_unique<FMotorControl>(around, panel);
    }
    QStringList NewLog() { return m_log.Take(); }
    static bool Has(const QStringList& log, const QString& text) { return LogHas(log, text); }

    TestHome Home;
    Ui::ScriptedPrompt Prompt;
    RecordingDevices Dev;
    IKVHub* Hub = nullptr;
    IQV* Optics = nullptr;
    qint32 TreeRefreshes = 0;
    LogSince m_log;
};

TEST_F(MotorControlTest, TreeOffersTheRegisteredDevicesAndGroupsShowTheHint) {
    FocusHub hub;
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
    Dev.Filters = {0.0, 400.0, 500.0};
    Dev.Filter = 400.0;
    Dev.Gratings = {1200, 600};
    Dev.PresentGrating = 600;
    Dev.Entrance = Dev.Exit = true;
    Dev.Mirror = 3;
    Dev.CalibMin = 180.0f;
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
        Dev.Slits = c.slits;
        Dev.Hole = c.hole;
        Dev.Gratings = c.gratings;
        Dev.PresentGrating = 1200;
        Dev.Shutters[1] = c.shutter;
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
        if (c.shutter == -1) EXPECT_EQ(m.Shutter->currentText(), QStringLiteral("None"));
        if (c.slits) {
            EXPECT_EQ(m.Bandpass->suffix(), QStringLiteral(" nm"));
            EXPECT_DOUBLE_EQ(m.Bandpass->value(), 4.2);
            EXPECT_DOUBLE_EQ(m.Bandpass->maximum(), 20.0);
            EXPECT_DOUBLE_EQ(m.Hole->value(), 100.0);
        }
    }
}

TEST_F(MotorControlTest, OpticsPolariserOutOfTheBeam) {
    Dev.Register(5, EConnector::ConnectorQV, DevicePos::Single(0.0f));
    Dev.MopolIn[5] = false;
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
    EXPECT_EQ(Dev.Calls, QStringList{QStringLiteral("MoveMopolIn(5)")});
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
    EXPECT_EQ(Dev.Calls, QStringList{QStringLiteral("Pos(2)=612")});
    EXPECT_FALSE(dlg->ApplyButton()->isEnabled());
    EXPECT_FALSE(dlg->Marked(FMotorControl::Wavelength, 1));
    EXPECT_GE(TreeRefreshes, 1);
    EXPECT_TRUE(Has(NewLog(), QStringLiteral("FMotorControl.cmdButton_Click: Apply")));
}

TEST_F(MotorControlTest, ApplySendsEachMarkedKindOnce) {
    Dev.Slits = true;
    Dev.Filters = {0.0, 400.0};
    Dev.Gratings = {1200, 600};
    Dev.PresentGrating = 1200;
    Dev.Entrance = true;
    auto dlg = Open(0);
    const FMotorControl::MonoControls& m = dlg->Mono(0);
    m.Shutter->setCurrentIndex(2);
    m.Bandpass->setValue(8.0);
    m.Grating->setCurrentIndex(1);
    m.MirrorPosition->setCurrentIndex(1);
    dlg->Mopol(0).Angle->setValue(33.5);
    dlg->ApplyChanges();
    EXPECT_EQ(Dev.Calls, (QStringList{QStringLiteral("Shutter(1)=3"), QStringLiteral("Pos(4)=33.5"), QStringLiteral("Mirror(1,0)=3"),
                                      QStringLiteral("Grating(1)=600"), QStringLiteral("SlitSize(1)=8")}));
    // The bandpass shows what the device reports back.
    EXPECT_DOUBLE_EQ(m.Bandpass->value(), 4.2);
    Dev.Calls.clear();
    dlg->ApplyChanges();
    // The fresh showing selected the lists anew (marks of their own); the rest stays sent.
    EXPECT_FALSE(Dev.Calls.contains(QStringLiteral("Pos(4)=33.5")));
    EXPECT_FALSE(Dev.Calls.contains(QStringLiteral("SlitSize(1)=8")));
}

TEST_F(MotorControlTest, FilterChangedOnApplyIsSentAgainByOK) {
    Dev.Filters = {0.0, 400.0, 500.0};
    Dev.Filter = 400.0;
    auto dlg = Open(0);
    const FMotorControl::MonoControls& m = dlg->Mono(0);
    m.Filter->setCurrentIndex(2);
    dlg->CmdApply();
    EXPECT_EQ(Dev.Calls, QStringList{QStringLiteral("FilterValue(1)=500")});
    EXPECT_FALSE(dlg->ApplyButton()->isEnabled());
    // The panel was filled afresh, which selected the filter entry anew.
    EXPECT_TRUE(dlg->Marked(FMotorControl::Filter, 0));
    dlg->CmdOK();
    EXPECT_EQ(Dev.Calls.count(QStringLiteral("FilterValue(1)=400")), 1);
    EXPECT_FALSE(dlg->Cancelled());
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
}

TEST_F(MotorControlTest, ControlsAreDisabledWhileADeviceMoves) {
    auto dlg = Open(1);
    dlg->Mono(1).Wavelength->SetValue(520.0f);
    ASSERT_TRUE(dlg->Marked(FMotorControl::Wavelength, 1));
    bool busy = false;
    Dev.OnWrite = [&] { busy = !dlg->OKButton()->isEnabled() && !dlg->Tree()->isEnabled() && !dlg->Mono(1).Wavelength->isEnabled(); };
    dlg->ApplyChanges();
    EXPECT_TRUE(busy);
    EXPECT_TRUE(dlg->OKButton()->isEnabled());
    EXPECT_TRUE(dlg->Tree()->isEnabled());
}

TEST_F(MotorControlTest, CalibrationAnswersAreClampedOrIgnored) {
    struct Case {
        std::optional<QString> answer;
        QStringList calls;
        bool lowLog, highLog;
    };
    const Case cases[] = {
        {QStringLiteral("100"), {"FindOpto(2)", "Pos(2)=200 calibrating", "OptoPos(2)=200"}, true, false},
        {QStringLiteral("912.6"), {"FindOpto(2)", "Pos(2)=800 calibrating", "OptoPos(2)=800"}, false, true},
        {QStringLiteral("455.5"), {"FindOpto(2)", "Pos(2)=456 calibrating", "OptoPos(2)=456"}, false, false},
        {QString(), {"FindOpto(2)"}, false, false},
        {std::nullopt, {"FindOpto(2)"}, false, false},
    };
    for (const Case& c : cases) {
        Dev.Calls.clear();
        auto dlg = Open(1);
        NewLog();
        Prompt.QueueInput(c.answer);
        dlg->FindHome(1);
        EXPECT_EQ(Dev.Calls, c.calls) << c.answer.value_or(QStringLiteral("<cancel>")).toStdString();
        EXPECT_EQ(Prompt.LastAsk().Title, QStringLiteral("Monocromator Calibration"));
        EXPECT_EQ(Prompt.LastAsk().Text, QStringLiteral("What is the current wavelength setting for the Emission Monochromator 1?"));
        const QStringList log = NewLog();
        EXPECT_EQ(Has(log, QStringLiteral(":Warning - FMotorControl.cmdCalib_Click: attempt to set calibration point to lower than minimum (100 < 200)")),
                  c.lowLog);
        EXPECT_EQ(Has(log, QStringLiteral("FMotorControl.cmdCalib_Click: defaulting to minimum")), c.lowLog);
        EXPECT_EQ(Has(log, QStringLiteral("attempt to set calibration point to higher than maximum (913 > 800)")), c.highLog);
        EXPECT_TRUE(Has(log, QStringLiteral("FMotorControl.cmdCalib_Click: OK")));
        EXPECT_FALSE(Dev.Calib);
    }
}

TEST_F(MotorControlTest, PolariserHomingRecordsTheOptoPosition) {
    auto dlg = Open(3);
    dlg->FindHome(3);
    EXPECT_EQ(Dev.Calls, (QStringList{QStringLiteral("FindOpto(4)"), QStringLiteral("Pos(4)=1.5 calibrating")}));
    EXPECT_DOUBLE_EQ(dlg->Mopol(0).Angle->value(), 1.5);
    EXPECT_FALSE(dlg->ApplyButton()->isEnabled());
}

TEST_F(MotorControlTest, ManualControlOfAHubMonochromator) {
    // Under manual control when the dialog opens: the box is set, which says so.
    Dev.Enables[1] = false;
    Prompt.QueueMsgBox(Ui::OK);
    auto dlg = Open(0);
    const FMotorControl::MonoControls& m = dlg->Mono(0);
    EXPECT_EQ(Prompt.LastAsk().Text, QStringLiteral("The monochromator is now under manual control only."));
    EXPECT_EQ(Prompt.LastAsk().Title, QStringLiteral("Monochromator Disabled"));
    EXPECT_TRUE(m.Manual->isChecked());
    EXPECT_TRUE(m.Wavelength->isHidden());
    EXPECT_FALSE(m.WavelengthManual->isHidden());

    // Cleared with an empty answer: back under manual control at once.
    Dev.Calls.clear();
    Prompt.QueueInput(QString());
    m.Manual->setChecked(false);
    EXPECT_EQ(Dev.Calls, (QStringList{QStringLiteral("Enabled(1)=1"), QStringLiteral("Enabled(1)=0")}));

    // An answer outside the travel is refused and asked again; the next is recorded.
    Dev.Calls.clear();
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
    EXPECT_EQ(Dev.Calls, (QStringList{QStringLiteral("Enabled(1)=0"), QStringLiteral("Enabled(1)=1"), QStringLiteral("Pos(1)=455 calibrating")}));
    EXPECT_FALSE(m.Wavelength->isHidden());
    EXPECT_FLOAT_EQ(m.Wavelength->GetValue(), 455.0f);
    EXPECT_EQ(TreeRefreshes, refreshes + 2);
    EXPECT_TRUE(Has(NewLog(), QStringLiteral("FMotorControl.mnuEnabled_Click: mono 1 under computer control, position is 455nm")));
}

TEST_F(MotorControlTest, MagicAngleMovesAtOnce) {
    auto dlg = Open(3);
    QTest::mouseClick(dlg->Mopol(0).MagicAngle, Qt::LeftButton);
    EXPECT_EQ(Dev.Calls, QStringList{QStringLiteral("Pos(4)=54.7")});
    EXPECT_NEAR(dlg->Mopol(0).Angle->value(), 54.7, 1e-4);
    EXPECT_FALSE(dlg->Marked(FMotorControl::Angle, 0));
    EXPECT_FALSE(dlg->ApplyButton()->isEnabled());
}

TEST_F(MotorControlTest, FocusMounts) {
    FocusHub hub;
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
    EXPECT_EQ(Dev.Calls, QStringList{QStringLiteral("FocusPos(2)=64")});
    EXPECT_TRUE(Has(NewLog(), QStringLiteral("FMotorControl.ApplyChanges: moving focus mount (2) to 64%")));

    Dev.Calls.clear();
    dlg->FocusMount(1).Slider->setValue(70);
    dlg->FindHome(7);
    EXPECT_EQ(Dev.Calls, QStringList{QStringLiteral("FocusCalibrate(2)")});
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
        EXPECT_TRUE(Dev.Calls.isEmpty());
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
    EXPECT_EQ(Dev.Calls, (QStringList{QStringLiteral("Pos(2)=300"), QStringLiteral("Pos(2)=700"), QStringLiteral("Pos(2)=300"),
                                      QStringLiteral("Pos(2)=700")}));
    EXPECT_EQ(Prompt.LastAsk().Text, QStringLiteral("Check calibration."));
    EXPECT_TRUE(dlg->MoveMonoButton()->isEnabled());
}

} // namespace

TEST_F(MotorControlTest, SpectrometerGratingFollowsTheOpticsTurretIndex) {
    // Optics whose monochromators sit at a turret index of their own, which the registry's
    // present grating would not tell (two turret items with the same grooves).
    FakeQV optics;
    optics.TurretIndex = 2;
    Optics = &optics;
    Dev.Register(1, EConnector::ConnectorQV, DevicePos::Single(450.0f));
    Dev.Gratings = {1200, 600, 1200};
    Dev.PresentGrating = 1200;
    auto dlg = Open(0);
    const FMotorControl::MonoControls& m = dlg->Mono(0);
    // Index 2, not the first 1200 the registry's present grating would match.
    EXPECT_EQ(m.Grating->currentIndex(), 2);
    EXPECT_TRUE(optics.Asks.Has(QStringLiteral("GratingTurretIndex(1)")));
    m.Grating->setCurrentIndex(1);
    dlg->ApplyChanges();
    EXPECT_TRUE(optics.Calls.Has(QStringLiteral("SetGratingTurretIndex(1,1)")));
    EXPECT_FALSE(Dev.Calls.contains(QStringLiteral("Grating(1)=600")));
}
