// The sample turret, stirrer and detector-module dialogs against the simulated hub, through
// the real hub link: what each sends on the wire, in which order and with which pauses, and
// what the simulated hub holds afterwards.
#include "CDevices.h"
#include "FMRV.h"
#include "FMRVWiz.h"
#include "FStirrers.h"
#include "FTurretAdvanced.h"
#include "FTurretControl.h"
#include "HubLinkFixture.h"
#include "SimHubModel.h"
#include "SimHubPeer.h"
#include "TurretSamples.h"
#include <QApplication>
#include <QCheckBox>
#include <QDial>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

using namespace HubTest;
namespace Op = HubCommandSet;

namespace {

// Shared base for the accessory dialogs: a hub object joined to a simulated hub model, so each
// test drives a real dialog and then checks which frames the model received and what state it
// holds.
class AccessoryTest : public HubLinkTest {
protected:
    // The order matters: the base link comes up first, the simulator joins the model to the peer
    // end, and the hub's present, valid, firmware and board state is then set directly rather than
    // found on the link.
    void SetUp() override {
        HubLinkTest::SetUp();
        device.Stop();
        // With the model's delay scale at zero, none of the dialogs' exchanges take real time.
        model.SetDelayScale(0);
        simulator = std::make_unique<SimHubPeer>(model, peer);
        // Stored before the hub is built and before ReadLinkSettings runs.
        Save(QStringLiteral("Settings"), QStringLiteral("HubMessagesOff"), true);
        hub = std::make_unique<CKVHub>(CKVHub::Surroundings{&com, &ports, &pic, &host, &devices});
        hub->ReadLinkSettings();
        hub->SetHubPresent(true);
        hub->SetHubValid(true);
        hub->SetFirmwareVersion(QStringLiteral("2.1"));
        hub->SetBoards(true, true, true, true);
        // The registry sends hub-connected devices to the hub's device owner; TearDown undoes
        // this.
        devices.SetHub(&hub->DeviceOwner());
    }
    // Drops the registry's link to the hub's owner, which SetUp made.
    void TearDown() override { devices.SetHub(nullptr); }

    // The commands sent since the records were cleared, as "opcode:param,param".
    QStringList Sent(const std::set<int>& only = {}) const {
        // Reads the model's recorded frames: the first byte is the opcode and each later byte is a
        // parameter. With a non-empty `only`, frames whose opcode is not in it are skipped. For
        // example, bytes {35, 6} give "35:6", and a one-byte frame {60} gives "60" with no colon.
        QStringList out;
        for (const QByteArray& f : model.Frames()) {
            // Cast to quint8 so that bytes above 127 read as 128 to 255 instead of going negative.
            const int op = static_cast<quint8>(f.at(0));
            if (!only.empty() && !only.count(op)) continue;
            QStringList params;
            for (int i = 1; i < f.size(); ++i) params << QString::number(static_cast<quint8>(f.at(i)));
            out << QString::number(op) + (params.isEmpty() ? QString() : QLatin1Char(':') + params.join(QLatin1Char(',')));
        }
        return out;
    }

    CDevices devices;
    SimHubModel model{11};
    // Answers what the hub sends on the peer end from the model; it is built in SetUp once the
    // delay scale is set.
    std::unique_ptr<SimHubPeer> simulator;
};

// ---- Sample turret ---------------------------------------------------------------------------

class TurretTest : public AccessoryTest {
protected:
    // Device 7 is the turret, registered as hub-connected on channel 6; the internal homing test
    // checks channel motor 6 for this reason.
    void SetUp() override {
        AccessoryTest::SetUp();
        hub->SetDeviceExistsAt(7, true);
        devices.Add(7);
        devices.SetConnector(7, EConnector::ConnectorHub);
        devices.SetChannel(7, 6);
    }
    // Must be called before a dialog is built, because the dialog decides internal or external
    // from this setting.
    void External(bool external) {
        Save(QStringLiteral("KVHub\\Motor"), QStringLiteral("IsTurretExternal"), external);
    }
    // Puts the turret at a position the way the hardware tree's move does.
    void MoveTo(qint32 position) {
        // Clearing the records after setting the position means Sent and Frames show only what the
        // dialog does afterwards.
        devices.SetPos(7, position);
        model.ClearRecords();
    }
    // The dialog's links: the direction-flag request goes straight to the hub, and hardware-tree
    // updates are only counted in treeUpdates.
    TurretSurroundings Around() {
        TurretSurroundings a;
        a.Devices = &devices;
        a.SetFindOptoDirFlag = [this] { hub->SetFindOptoDirFlag(); };
        a.UpdateHardwareTree = [this] { ++treeUpdates; };
        return a;
    }
    int treeUpdates = 0;
};

TEST_F(TurretTest, OpensAtTheTurretsPositionAndOKKeepsIt) {
    MoveTo(3);
    // Names are kept by position, so the second name, Dye "A", is saved under SampleNames2 with
    // its quotes, as checked below.
    MGlobals::TurretSampleNames = {QStringLiteral("Water"), QStringLiteral("Dye \"A\""), QStringLiteral("No Sample"),
                                   QStringLiteral("Blank")};
    FTurretControl dialog(Around());
    EXPECT_EQ(dialog.NewPos(), 3);
    // Of markers 1 to 4, only the marker for position 3 is green; on failure the message prints n.
    for (qint32 n = 1; n <= 4; ++n) EXPECT_EQ(FTurretControl::IsGreen(dialog.Marker(n)), n == 3) << n;
    EXPECT_FALSE(dialog.AdvancedButton()->isEnabled());   // internal turret
    QTest::mouseClick(dialog.OKButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog.Cancel());
    EXPECT_EQ(dialog.NewPos(), 3);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(MGlobals::GetSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings\\TurretScan"), QStringLiteral("SampleNames2"), QString()),
              QStringLiteral("Dye \"A\""));
    EXPECT_TRUE(model.Frames().empty());   // the dialog itself moves nothing
}

// A single click on a tile or on its number only selects; a double click on a number also accepts
// and closes the window.
TEST_F(TurretTest, ATileOrItsNumberSelectsAndANumbersDoubleClickIsOK) {
    FTurretControl dialog(Around());
    dialog.show();
    QTest::mouseClick(dialog.Tile(4), Qt::LeftButton, {}, QPoint(38, 30));   // on the tile, off its number
    EXPECT_EQ(dialog.NewPos(), 4);
    EXPECT_TRUE(FTurretControl::IsGreen(dialog.Marker(4)));
    QTest::mouseClick(dialog.Number(2), Qt::LeftButton);
    EXPECT_EQ(dialog.NewPos(), 2);
    EXPECT_FALSE(FTurretControl::IsGreen(dialog.Marker(4)));
    EXPECT_TRUE(dialog.isVisible());
    QTest::mouseDClick(dialog.Number(3), Qt::LeftButton);
    EXPECT_EQ(dialog.NewPos(), 3);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(dialog.Cancel());
}

// The keys do what the clicks do: the window opens on the chosen position, Tab goes round the
// positions as they stand (top, left, right, bottom), Space chooses the focused one and Return
// chooses it and is OK.
TEST_F(TurretTest, SpaceOnAPositionChoosesItAndReturnChoosesItAndIsOK) {
    MoveTo(2);
    FTurretControl dialog(Around());
    dialog.show();
    dialog.activateWindow();
    // Keyboard focus needs an active window, so the test waits for one before checking which tile
    // has focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    ASSERT_EQ(QApplication::focusWidget(), dialog.Tile(2));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // From tile 2, Tab reaches tile 4 and then tile 3, following the order the positions are laid
    // out.
    ASSERT_EQ(QApplication::focusWidget(), dialog.Tile(4));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(dialog.NewPos(), 4);
    EXPECT_TRUE(FTurretControl::IsGreen(dialog.Marker(4)));
    EXPECT_FALSE(FTurretControl::IsGreen(dialog.Marker(2)));
    EXPECT_TRUE(dialog.isVisible()) << "Space chooses, it does not close";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), dialog.Tile(3));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(dialog.NewPos(), 3);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(dialog.Cancel());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// Two cases in turn: the inner block destroys the Escape dialog before the close-box dialog is
// built.
TEST_F(TurretTest, EscapeAndTheCloseBoxCancel) {
    {
        FTurretControl dialog(Around());
        dialog.show();
        QTest::keyClick(&dialog, Qt::Key_Escape);
        EXPECT_TRUE(dialog.Cancel());
        EXPECT_FALSE(dialog.isVisible());
    }
    FTurretControl dialog(Around());
    dialog.show();
    dialog.close();
    EXPECT_TRUE(dialog.Cancel());
}

TEST_F(TurretTest, HomingAnInternalTurretSetsTheDirectionFlagFirst) {
    External(false);
    MoveTo(3);
    FTurretControl dialog(Around());
    // A position other than the current one is chosen, so the test can see homing replace the
    // selection with position 1.
    dialog.SelectPosition(4);
    bool escapeIgnored = false;
    // The handler must run while the Find click is still being handled, or escapeIgnored could not
    // become true. It reacts only to the FINDOPTO answer, which is when the turret is homing.
    const auto during = QObject::connect(simulator.get(), &SimHubPeer::FrameAnswered, &dialog, [&](const QByteArray& frame) {
        // While the turret homes, Escape does nothing: Cancel is disabled.
        if (static_cast<quint8>(frame.at(0)) != Op::FINDOPTO) return;
        QTest::keyClick(&dialog, Qt::Key_Escape);
        escapeIgnored = !dialog.CancelButton()->isEnabled() && !dialog.Cancel();
    });
    dialog.show();
    QTest::mouseClick(dialog.FindButton(), Qt::LeftButton);
    // Disconnected so that later frames no longer trigger Escape.
    QObject::disconnect(during);
    EXPECT_TRUE(escapeIgnored);
    // The direction flag (60) goes out before the homing command on channel 6 (35:6). MOVEMONO is
    // in the filter, so the test also proves that no move follows the homing.
    EXPECT_EQ(Sent({Op::SETFINDOPTODIR, Op::FINDOPTO, Op::MOVEMONO}), (QStringList{QStringLiteral("60"), QStringLiteral("35:6")}));
    EXPECT_EQ(model.ChannelMotor(6).Homings, 1);
    EXPECT_EQ(devices.Pos(7), 1);
    EXPECT_FALSE(hub->Calibrating());
    EXPECT_EQ(treeUpdates, 1);
    // After homing the turret is at position 1, and the dialog's selection moves from 4 to 1 as
    // well.
    EXPECT_EQ(dialog.NewPos(), 1);
    EXPECT_TRUE(FTurretControl::IsGreen(dialog.Marker(1)));
    EXPECT_FALSE(FTurretControl::IsGreen(dialog.Marker(4)));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.CancelButton()->isEnabled());
    EXPECT_TRUE(dialog.Tile(2)->isEnabled());
}

// For an external turret, the first frame sent is addressed to external motor 70, with no
// direction-flag frame before it.
TEST_F(TurretTest, HomingAnExternalTurretLeavesTheFlagToTheBoard) {
    External(true);
    MoveTo(2);
    FTurretControl dialog(Around());
    EXPECT_TRUE(dialog.AdvancedButton()->isEnabled());
    dialog.FindPosition1();
    const QStringList sent = Sent();
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_TRUE(sent.front().startsWith(QStringLiteral("52:70"))) << sent.join(QLatin1Char(' ')).toStdString();
    EXPECT_GE(model.ExternalMotor(70).Homings, 1);
    EXPECT_EQ(model.ExternalMotor(70).Position, 0);   // no offset stored
    EXPECT_EQ(devices.Pos(7), 1);
}

// A device error while the turret homes (here the external turret's stored address, which is
// no byte): the window is given back as it was, usable and closable.
TEST_F(TurretTest, ADeviceErrorWhileHomingLeavesTheWindowUsable) {
    // The address 300 is stored before the dialog opens, so FindPosition1 fails on it.
    External(true);
    Save(QStringLiteral("KVHub\\Motor"), QStringLiteral("ExternalTurretI2CAddress"), 300);
    MoveTo(3);
    FTurretControl dialog(Around());
    dialog.show();
    EXPECT_THROW(dialog.FindPosition1(), AppError);
    // After the error no override cursor is left, and every control listed below is enabled again.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // On failure each widget is named by its object name and its text.
    for (QWidget* w : std::initializer_list<QWidget*>{dialog.FindButton(), dialog.AdvancedButton(), dialog.OKButton(),
                                                      dialog.CancelButton(), dialog.Tile(1), dialog.Tile(4)})
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString() << qPrintable(w->property("text").toString());
    EXPECT_TRUE(FTurretControl::IsGreen(dialog.Marker(3)));
    // The user picks another position and goes on, or closes the window.
    QTest::mouseClick(dialog.Tile(2), Qt::LeftButton);
    EXPECT_EQ(dialog.NewPos(), 2);
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(dialog.Cancel());

    // The Advanced dialog's OK reads the same stored address, so it throws too and leaves its own
    // controls enabled.
    FTurretAdvanced advanced(Around());
    advanced.show();
    advanced.OffsetEdit()->setValue(3);
    EXPECT_THROW(advanced.OK(), AppError);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    for (QWidget* w : std::initializer_list<QWidget*>{advanced.OKButton(), advanced.CancelButton(), advanced.OffsetEdit()})
        EXPECT_TRUE(w->isEnabled()) << qPrintable(w->property("text").toString());
    advanced.close();
    EXPECT_FALSE(advanced.isVisible());
    EXPECT_TRUE(advanced.Cancel());
}

// At 2400 steps per revolution, 3 degrees is 2400 × 3 / 360 = 20 steps, and that is the value
// stored as the offset.
TEST_F(TurretTest, AnOffsetOfThreeDegreesIsTwentyStepsAndTheTurretReturns) {
    External(true);
    Save(QStringLiteral("KVHub\\Motor"), QStringLiteral("SampleTurretStepsPerRev"), 2400);
    MoveTo(3);
    FTurretAdvanced dialog(Around());
    EXPECT_DOUBLE_EQ(dialog.OffsetEdit()->value(), 0);
    // Cancel stays disabled until the offset is changed (next lines).
    EXPECT_FALSE(dialog.CancelButton()->isEnabled());
    dialog.OffsetEdit()->setValue(3);
    EXPECT_TRUE(dialog.CancelButton()->isEnabled());
    dialog.OK();
    EXPECT_EQ(Vb::Val(MGlobals::GetSetting(QStringLiteral("Kestrova"), QStringLiteral("KVHub\\Motor"), QStringLiteral("ExternalTurretCalibrationOffset"), QString())),
              20);
    const QStringList moves = Sent({Op::FINDOPTOEX, Op::MOVEMONOEX});
    // Home (with the new offset of 20 steps), then half a turn back to position 3.
    EXPECT_TRUE(moves.contains(QStringLiteral("53:70,0,20,3"))) << moves.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(moves.front().startsWith(QStringLiteral("52:70")));
    // The last move carries its step count as two bytes: 4 × 256 + 176 = 1200, which is half of
    // 2400.
    EXPECT_TRUE(moves.back().startsWith(QStringLiteral("53:70,4,176"))) << moves.back().toStdString();   // 1200 steps
    EXPECT_EQ(devices.Pos(7), 3);
    EXPECT_FALSE(dialog.Cancel());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// The reverse conversion: 20 stored steps at 2400 per revolution show as 20 × 360 / 2400 = 3
// degrees.
TEST_F(TurretTest, TheStoredOffsetShowsInDegreesAndOKWithoutAChangeMovesNothing) {
    External(true);
    Save(QStringLiteral("KVHub\\Motor"), QStringLiteral("ExternalTurretCalibrationOffset"), 20);
    Save(QStringLiteral("KVHub\\Motor"), QStringLiteral("SampleTurretStepsPerRev"), 2400);
    MoveTo(2);
    FTurretAdvanced dialog(Around());
    EXPECT_FLOAT_EQ(static_cast<float>(dialog.OffsetEdit()->value()), 3.0f);
    dialog.OK();
    // The offset is unchanged, so OK neither homes nor moves, and the stored "20" stays as it was.
    EXPECT_TRUE(model.Frames().empty());
    EXPECT_EQ(MGlobals::GetSetting(QStringLiteral("Kestrova"), QStringLiteral("KVHub\\Motor"), QStringLiteral("ExternalTurretCalibrationOffset"), QString()),
              QStringLiteral("20"));
    FTurretAdvanced escaped(Around());
    escaped.show();
    QTest::keyClick(&escaped, Qt::Key_Escape);   // Cancel is still disabled: Escape cancels all the same
    EXPECT_TRUE(escaped.Cancel());
}

// ---- Stirrers ----------------------------------------------------------------------------------

class StirrerTest : public AccessoryTest {
protected:
    // The stirrer commands that change something, with "wait <ms>" where the dialog paused.
    QStringList Timeline() const {
        // Builds the timeline by replaying the frame list against the recorded pauses. Each wait
        // is kept as (frame count when the pause was asked for, ms). For each wait, flush emits
        // the filtered frames up to that count and then the "wait" line; a last flush emits
        // whatever came after the final pause. Because `frame` is captured by reference, each
        // frame is printed only once.
        QStringList out;
        size_t frame = 0;
        const auto flush = [&](size_t upTo) {
            // The second bound stops a recorded count that is larger than the current frame list
            // from reading past its end.
            for (; frame < upTo && frame < model.Frames().size(); ++frame) {
                const QByteArray& f = model.Frames()[frame];
                const int op = static_cast<quint8>(f.at(0));
                // Only frames that change stirrers or the EEPROM are kept; reads and other traffic
                // are left out.
                if (op != Op::ALLSTIRSTOP && op != Op::CHANGESTIRDIR && op != Op::CHANGESTIRSPEED && op != Op::ONESTIROFF &&
                    op != Op::ONESTIRON && op != Op::E2WRITE)
                    continue;
                QStringList params;
                for (int i = 1; i < f.size(); ++i) params << QString::number(static_cast<quint8>(f.at(i)));
                out << QString::number(op) + (params.isEmpty() ? QString() : QLatin1Char(':') + params.join(QLatin1Char(',')));
            }
        };
        for (const auto& [at, ms] : waits) {
            flush(at);
            out << QStringLiteral("wait %1").arg(ms);
        }
        flush(model.Frames().size());
        return out;
    }
    // The pause hook is replaced with a recorder, so the dialog never really waits. Records are
    // cleared after show, so frames sent while the dialog opens do not appear.
    std::unique_ptr<FStirrers> Open() {
        auto d = std::make_unique<FStirrers>(*hub);
        d->Wait = [this](int ms) { waits.emplace_back(model.Frames().size(), ms); };
        d->show();
        model.ClearRecords();
        return d;
    }
    // Sets the simulated hub's stirrers directly.
    void Stirrers(std::initializer_list<int> running, int speed, int direction) {
        for (int n : running) hub->Stir_StartOne(n);
        hub->Stir_ChangeStirSpeed(speed);
        hub->Stir_ChangeStirDir(direction);
    }
    std::vector<std::pair<size_t, int>> waits;
};

// Direction 0 shows as counter-clockwise. With nothing marked, Apply and Cancel are both disabled.
TEST_F(StirrerTest, TheDialogShowsTheHubsStirrers) {
    Stirrers({1, 3}, 4, 0);
    auto d = Open();
    EXPECT_TRUE(d->Position(1)->isChecked());
    EXPECT_FALSE(d->Position(2)->isChecked());
    EXPECT_TRUE(d->Position(3)->isChecked());
    EXPECT_FALSE(d->AllBox()->isChecked());
    EXPECT_FALSE(d->NoneBox()->isChecked());
    EXPECT_TRUE(d->CounterClockwise()->isChecked());
    EXPECT_EQ(d->Knob()->value(), 4);
    EXPECT_FALSE(d->ApplyButton()->isEnabled());
    EXPECT_FALSE(d->CancelButton()->isEnabled());
}

// One Apply case: the positions running beforehand, the hub's starting speed, the change made in
// the dialog, and the expected timeline. The direction always starts at 1.
struct StirCase {
    const char* Name;
    std::initializer_list<int> Running;
    int HubSpeed;
    std::function<void(FStirrers&)> Change;
    QStringList Expected;
};
// Lets gtest print a case by its name in failure messages.
void PrintTo(const StirCase& c, std::ostream* os) { *os << c.Name; }

class StirrerApply : public StirrerTest, public ::testing::WithParamInterface<StirCase> {};

TEST_P(StirrerApply, SendsTheMarkedChangesWithTheirPauses) {
    const StirCase& c = GetParam();
    Stirrers(c.Running, c.HubSpeed, 1);
    auto d = Open();
    d->show();
    c.Change(*d);
    QTest::mouseClick(d->ApplyButton(), Qt::LeftButton);
    EXPECT_EQ(Timeline(), c.Expected);
    // After Apply, the dialog shows that nothing is pending: Apply is disabled and the pointer is
    // green.
    EXPECT_FALSE(d->ApplyButton()->isEnabled());
    EXPECT_EQ(d->PointerColour(), FStirrers::PointerGreen);
    EXPECT_TRUE(d->OKButton()->isEnabled());
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Sample Stirrers"));
}

// Speed rises one step at a time with a 1000 ms pause between steps (3 to 6 gives 4, 5, 6) but
// falls in one command. Starting a stirrer first drops the speed to 1 and then climbs back; All
// starts every position, including the one already running.
const StirCase kStirCases[] = {
    {"raising the speed from 3 to 6", {1}, 3, [](FStirrers& d) { d.Knob()->setValue(6); },
     {"71:1,1", "67:4", "wait 1000", "67:5", "wait 1000", "67:6"}},
    {"lowering the speed from 6 to 2", {1}, 6, [](FStirrers& d) { d.Knob()->setValue(2); }, {"71:1,1", "67:2"}},
    {"starting position 2 at speed 5", {}, 5, [](FStirrers& d) { QTest::mouseClick(d.Position(2), Qt::LeftButton); },
     {"71:1,1", "67:1", "69:2", "wait 1000", "67:2", "wait 1000", "67:3", "wait 1000", "67:4", "wait 1000", "67:5"}},
    {"stopping a running position", {1, 2}, 4, [](FStirrers& d) { QTest::mouseClick(d.Position(2), Qt::LeftButton); },
     {"71:1,1", "68:2"}},
    {"All starts every stopped position", {3}, 2, [](FStirrers& d) { QTest::mouseClick(d.AllBox(), Qt::LeftButton, {}, QPoint(8, d.AllBox()->height() / 2)); },
     {"71:1,1", "67:1", "69:1", "69:2", "69:3", "69:4", "wait 1000", "67:2"}},
    {"a new direction", {}, 3, [](FStirrers& d) { QTest::mouseClick(d.CounterClockwise(), Qt::LeftButton); }, {"71:1,1", "66:0"}},
};

// Each test name comes from the case's Name and index through TestMain::CaseName.
INSTANTIATE_TEST_SUITE_P(Cases, StirrerApply, ::testing::ValuesIn(kStirCases),
                         [](const auto& info) { return TestMain::CaseName(info.param.Name, info.index); });

// Walks the marks through one Apply: the ticks and the speed reach the model, the EEPROM holds 1
// at address 1, and every mark is cleared afterwards.
TEST_F(StirrerTest, AppliedChangesReachTheHubAndAreReadBack) {
    Stirrers({}, 2, 1);
    auto d = Open();
    QTest::mouseClick(d->NoneBox(), Qt::LeftButton, {}, QPoint(8, d->NoneBox()->height() / 2));   // already none: stays ticked, marks all four
    EXPECT_TRUE(d->NoneBox()->isChecked());
    EXPECT_TRUE(d->PositionMarked(3));
    d->Position(4)->setChecked(true);
    d->ClickPosition(4);
    // Ticking a position unticks None.
    EXPECT_FALSE(d->NoneBox()->isChecked());
    d->Knob()->setValue(3);
    d->Apply();
    EXPECT_TRUE(model.StirrerRunning(4));
    EXPECT_FALSE(model.StirrerRunning(1));
    EXPECT_EQ(model.StirrerSpeed(), 3);
    EXPECT_EQ(model.Eeprom(1), 1);
    EXPECT_TRUE(d->Position(4)->isChecked());
    EXPECT_EQ(d->Knob()->value(), 3);
    for (int n = 1; n <= 4; ++n) EXPECT_FALSE(d->PositionMarked(n));
    EXPECT_FALSE(d->SpeedMarked());
}

// OK with nothing marked sends no changing frame and is not a cancel.
TEST_F(StirrerTest, OKWithoutAChangeSendsNothing) {
    Stirrers({2}, 3, 1);
    auto d = Open();
    d->show();
    QTest::mouseClick(d->OKButton(), Qt::LeftButton);
    EXPECT_TRUE(Timeline().isEmpty()) << Timeline().join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(d->isVisible());
    EXPECT_FALSE(d->Cancel());
}

// Clicking Leave running only enables Cancel; the hub's flag changes when OK is pressed.
TEST_F(StirrerTest, TheLeaveRunningChoiceIsTheHubsFlag) {
    hub->IgnoreStirrersOnClose = false;
    auto d = Open();
    d->show();
    QTest::mouseClick(d->LeaveRunning(), Qt::LeftButton);
    EXPECT_TRUE(d->CancelButton()->isEnabled());
    EXPECT_FALSE(hub->IgnoreStirrersOnClose);
    QTest::mouseClick(d->OKButton(), Qt::LeftButton);
    EXPECT_TRUE(hub->IgnoreStirrersOnClose);
    EXPECT_EQ(Timeline(), QStringList{QStringLiteral("71:1,1")});
}

// Position 1 was applied and stays running after Escape; position 3 was only marked and is never
// sent.
TEST_F(StirrerTest, CancelAndEscapeLeaveAppliedChangesApplied) {
    Stirrers({}, 2, 1);
    auto d = Open();
    d->show();
    QTest::mouseClick(d->Position(1), Qt::LeftButton);
    QTest::mouseClick(d->ApplyButton(), Qt::LeftButton);
    QTest::mouseClick(d->Position(3), Qt::LeftButton);
    QTest::keyClick(d.get(), Qt::Key_Escape);
    EXPECT_TRUE(d->Cancel());
    EXPECT_TRUE(model.StirrerRunning(1));
    EXPECT_FALSE(model.StirrerRunning(3));
}

// For running stirrers 2 and 4 at speed 3, Capture sets speed 1, pauses 500 ms, starts both, then
// climbs one step per 1000 ms back to 3.
TEST_F(StirrerTest, CaptureRestartsTheRunningStirrersFromTheLowestSpeed) {
    Stirrers({2, 4}, 3, 1);
    auto d = Open();
    d->Capture();
    EXPECT_EQ(Timeline(), (QStringList{"65", "67:1", "wait 500", "69:2", "69:4", "wait 1000", "67:2", "wait 1000", "67:3"}));
    EXPECT_TRUE(model.StirrerRunning(2));
    EXPECT_TRUE(model.StirrerRunning(4));
    EXPECT_FALSE(model.StirrerRunning(1));
    EXPECT_EQ(model.StirrerSpeed(), 3);
    EXPECT_EQ(d->Knob()->value(), 3);
    EXPECT_FALSE(d->ApplyButton()->isEnabled());   // no marks
    EXPECT_TRUE(d->StatusFrame()->isEnabled());
}

// ---- Detector modules ----------------------------------------------------------------------------

class DetectorTest : public AccessoryTest {
protected:
    // Both module kinds are present, so the MRV and MR03 windows each get answers.
    void SetUp() override {
        AccessoryTest::SetUp();
        model.SetDetectorModulePresent(true, true);
    }
    // Pots 1, 2 and 3 are HV, Vth and Vzc, written through the MR03 or MRV command set. Records
    // are cleared afterwards so only the window's own traffic is seen.
    void Wipers(quint8 hv, quint8 vth, quint8 vzc, bool mr03 = false) {
        const auto set = [&](quint8 pot, quint8 v) { mr03 ? hub->MR03_SetWCR(pot, v) : hub->MRV_SetWCR(pot, v); };
        set(1, hv);
        set(2, vth);
        set(3, vzc);
        model.ClearRecords();
    }
};

// The window reads the pots in the order 3, 1, 2. HV index 0 shows 680.
TEST_F(DetectorTest, TheWindowReadsTheWipersInItsOrderAndShowsTheirValues) {
    Wipers(0, 1, 32);
    FMRV d(*hub);
    EXPECT_EQ(Sent(), (QStringList{"56:3", "56:1", "56:2"}));
    EXPECT_DOUBLE_EQ(d.ValueEdit(FMRV::HV)->value(), 680);
    EXPECT_EQ(d.IndexEdit(FMRV::Vth)->value(), 1);
    // Vth runs backwards: the step count is 64 − index, so index 1 is 63 steps, or 275.
    EXPECT_NEAR(d.ValueEdit(FMRV::Vth)->value(), 275.0 / 63 * 63, 1e-3);   // index 1: 63 steps, the largest
    // Vzc is 15/63 per index step minus 7.5, so index 32 gives about 0.119.
    EXPECT_NEAR(d.ValueEdit(FMRV::Vzc)->value(), 15.0 / 63 * 32 - 7.5, 1e-3);
    EXPECT_TRUE(model.Frames().size() == 3);   // opening writes nothing
}

struct MrvCase {
    const char* Name;
    int Pot;
    double Value;
    int Index;
};
void PrintTo(const MrvCase& c, std::ostream* os) { *os << c.Name; }

class DetectorValues : public DetectorTest, public ::testing::WithParamInterface<MrvCase> {};

// Each case sets one value and expects exactly one write frame for its pot, with the index also
// shown in the window and held by the model.
TEST_P(DetectorValues, AnEnteredValueSendsItsIndex) {
    const MrvCase& c = GetParam();
    Wipers(10, 10, 10);
    FMRV d(*hub);
    model.ClearRecords();
    d.ValueEdit(c.Pot)->setValue(c.Value);
    EXPECT_EQ(Sent(), QStringList{QStringLiteral("55:%1,%2").arg(c.Pot).arg(c.Index)});
    EXPECT_EQ(d.IndexEdit(c.Pot)->value(), c.Index);
    EXPECT_EQ(model.Mrv().Wiper[c.Pot], c.Index);
    EXPECT_TRUE(d.isEnabled());
}

// HV is 680 + index × 120/28, so 800 gives index 28 and 950 gives index 63. Vth's ten steps give
// 64 − 10 = 54. Vzc 0 falls at index 31.5, which rounds to 32.
const MrvCase kMrvCases[] = {
    {"HV 800 is index 28", FMRV::HV, 800, 28},
    {"HV at the top is index 63", FMRV::HV, 950, 63},
    {"Vth of ten steps is index 54", FMRV::Vth, 275.0 / 63 * 10, 54},
    {"Vth at its lowest runs the other way", FMRV::Vth, 5, 63},
    {"Vzc 0 rounds half up to index 32", FMRV::Vzc, 0, 32},
    {"Vzc at its lowest", FMRV::Vzc, -7.5, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, DetectorValues, ::testing::ValuesIn(kMrvCases),
                         [](const auto& info) { return TestMain::CaseName(info.param.Name, info.index); });

// 801.5 is (801.5 − 680) × 28 / 120 ≈ 28.35 steps, which rounds to 28, so the box shows 800.
// PageUp then adds five steps, 28 to 33.
TEST_F(DetectorTest, ATypedValueIsTakenAsTheNearestWholeStep) {
    Wipers(10, 10, 10);
    FMRV d(*hub);
    d.show();
    model.ClearRecords();
    QDoubleSpinBox* hv = d.ValueEdit(FMRV::HV);
    hv->setFocus();
    hv->selectAll();
    QTest::keyClicks(hv, QStringLiteral("801.5"));
    QTest::keyClick(hv, Qt::Key_Return);
    EXPECT_NEAR(hv->value(), 800, 1e-3);   // 680 + 28 steps of 120/28
    EXPECT_EQ(Sent(), QStringList{QStringLiteral("55:1,28")});
    QTest::keyClick(hv, Qt::Key_PageUp);   // five steps
    EXPECT_EQ(d.IndexEdit(FMRV::HV)->value(), 33);
}

// Frames are sent in the order the boxes were changed. Vzc index 32 is half a step above zero.
TEST_F(DetectorTest, AnIndexChangeSendsItAndShowsItsValue) {
    Wipers(10, 10, 10);
    FMRV d(*hub);
    model.ClearRecords();
    d.IndexEdit(FMRV::Vzc)->setValue(32);
    d.IndexEdit(FMRV::HV)->setValue(63);
    EXPECT_EQ(Sent(), (QStringList{"55:3,32", "55:1,63"}));
    EXPECT_NEAR(d.ValueEdit(FMRV::Vzc)->value(), 15.0 / 63 / 2, 1e-3);   // half a step above zero
    EXPECT_DOUBLE_EQ(d.ValueEdit(FMRV::HV)->value(), 950);
}

TEST_F(DetectorTest, SetAsDefaultProgramsAllThreeAndLogsEachFailure) {
    Wipers(12, 34, 56);
    FMRV d(*hub);
    model.ClearRecords();
    // Only the next exchange fails, which is pot 1's, so pots 2 and 3 are still programmed and
    // only pot 1 is logged.
    model.FailNext(SimHubModel::Fault::WrongByte);   // potentiometer 1 answers garbage
    // The information box's answer is queued before SetAsDefault, which shows it.
    prompt.QueueMsgBox(Ui::OK);
    d.SetAsDefault();
    EXPECT_EQ(Sent(), (QStringList{"57:1", "57:2", "57:3"}));
    EXPECT_EQ(model.Mrv().Default[2], 34);
    EXPECT_EQ(model.Mrv().Default[3], 56);
    EXPECT_TRUE(LogHas(QStringLiteral(" :Warning - FMRV.cmdButton_Click: failed to program pot#: 1")));
    EXPECT_FALSE(LogHas(QStringLiteral("failed to program pot#: 2")));
    ASSERT_FALSE(prompt.Asks().empty());
    EXPECT_EQ(prompt.Asks().back().Text, QStringLiteral("Default values set."));
    EXPECT_EQ(prompt.Asks().back().Title, QStringLiteral("MRV-04 Control"));
    EXPECT_EQ(prompt.Asks().back().Style, Ui::Information);
}

// The MR03 window reads with 80 and writes with 79, in the same pot order 3, 1, 2 as the MRV
// window.
TEST_F(DetectorTest, TheMR03WindowUsesItsOwnCommands) {
    Wipers(5, 6, 7, true);
    FMRV d(*hub, FMRV::Module::MR03);
    d.IndexEdit(FMRV::HV)->setValue(9);
    EXPECT_EQ(Sent(), (QStringList{"80:3", "80:1", "80:2", "79:1,9"}));
    EXPECT_EQ(model.Mr03().Wiper[1], 9);
    EXPECT_EQ(d.IndexEdit(FMRV::Vzc)->value(), 7);
}

// ---- The scan wizard -----------------------------------------------------------------------------

TEST(MRVWizard, VzcAsksForAPeakPresetAndTheOthersForACountingTime) {
    // Option 2 (Vzc) goes from page 0 to page 2, where Next reads Finish; Back returns to page 0.
    // Option 0 goes to page 1, and Finish then returns MRVProp 1 with both entered values.
    FMRVWiz w;
    EXPECT_EQ(w.Page(), 0);
    EXPECT_FALSE(w.BackButton()->isEnabled());
    w.Option(2)->setChecked(true);
    QTest::mouseClick(w.NextButton(), Qt::LeftButton);
    EXPECT_EQ(w.Page(), 2);
    EXPECT_EQ(w.NextButton()->text(), QStringLiteral("&Finish"));
    EXPECT_TRUE(w.BackButton()->isEnabled());
    QTest::mouseClick(w.BackButton(), Qt::LeftButton);
    EXPECT_EQ(w.Page(), 0);
    w.Option(0)->setChecked(true);
    QTest::mouseClick(w.NextButton(), Qt::LeftButton);
    EXPECT_EQ(w.Page(), 1);
    w.CountsTimeEdit()->setValue(12);
    w.PeakPresetEdit()->setValue(5000);
    QTest::mouseClick(w.NextButton(), Qt::LeftButton);
    EXPECT_FALSE(w.Cancel());
    EXPECT_EQ(w.MRVProp(), 1);
    EXPECT_EQ(w.CountsTime(), 12);
    EXPECT_EQ(w.PeakPreset(), 5000);
}

// Covers the three ways to cancel: the Cancel button, Escape and close(). Each one leaves Cancel
// set and the window hidden.
TEST(MRVWizard, CancelEscapeAndTheCloseBoxCancel) {
    for (int how = 0; how < 3; ++how) {
        FMRVWiz w;
        w.show();
        if (how == 0) QTest::mouseClick(w.CancelButton(), Qt::LeftButton);
        else if (how == 1) QTest::keyClick(&w, Qt::Key_Escape);
        else w.close();
        EXPECT_TRUE(w.Cancel()) << how;
        EXPECT_FALSE(w.isVisible());
    }
}

} // namespace
