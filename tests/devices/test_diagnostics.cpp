// The hub diagnostics window against the simulated hub on a pty: the bytes each button puts on
// the wire, the external motor's direction codes, the first firmware's opto search on a newer
// hub, the potentiometer editors and the data snippet.
#include "FDiagnostics.h"
#include "HubLinkFixture.h"
#include "SimHubModel.h"
#include "SimHubPeer.h"
#include <QCheckBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

using namespace HubTest;

namespace {

class Diagnostics : public HubLinkTest {
protected:
    void SetUp() override {
        HubLinkTest::SetUp();
        // The scripted hub lets go of the pty here so that the simulated hub, created two lines
        // on, is the only peer answering the link.
        device.Stop();
        model.SetDelayScale(0);
        simulator = std::make_unique<SimHubPeer>(model, peer);
        // The switch is saved before ReadLinkSettings so the link picks it up when it reads its
        // settings.
        Save(QStringLiteral("Settings"), QStringLiteral("HubMessagesOff"), true);
        hub->ReadLinkSettings();
        hub->SetHubValid(true);
        hub->SetFirmwareVersion(QStringLiteral("2.1"));
        hub->SetBoards(true, true, true, true);
    }
    // Each call builds a fresh window over the same hub. An empty random source is the default,
    // for tests that never move randomly. The curve is read through the lambda when the window
    // asks for it, so it sees whatever the test stored in curve.
    std::unique_ptr<FDiagnostics> Window(std::function<double()> random = {}) {
        DiagnosticsSurroundings a;
        a.Hub = hub.get();
        a.Random = std::move(random);
        a.CurrentCurve = [this] { return curve; };
        return std::make_unique<FDiagnostics>(a);
    }
    // The frames the simulated hub took during a call.
    std::vector<QByteArray> Sent(const std::function<void()>& call) {
        // Clearing first means only the frames sent during the call are returned, not those of the
        // window's construction or earlier steps.
        model.ClearRecords();
        call();
        return model.Frames();
    }

    SimHubModel model{7};
    std::unique_ptr<SimHubPeer> simulator;
    std::vector<float> curve;
};

// After each external-motor command the window switches the motor's power off through the bus:
// multiplexer to the external bus, read port 78, write it back with bits 0 and 5 set when bit 0
// was clear, multiplexer back.
std::vector<QByteArray> PortSequence(quint8 portValue) {
    std::vector<QByteArray> f{B({50, 1}), B({42, 79})};
    // Example: port value 0 has bit 0 clear, so the write carries (0+1)|32 = 33. Port value 1
    // skips the write, leaving three frames.
    if ((portValue & 1) == 0) f.push_back(B({42, 78, ((portValue + 1) & 255) | 32}));
    f.push_back(B({50, 0}));
    return f;
}

TEST_F(Diagnostics, MoveMotorSendsTheMotorBoardsDirectionCodes) {
    struct Case { bool Up, Half; int Code; qint64 Position; };
    // Direction codes, traced: up with half steps is 2, up with full steps 0, down with full steps
    // 1, down with half steps 3. Upward moves add 300 to the motor's position; downward ones
    // subtract it.
    const Case cases[] = {{true, true, 2, 300}, {true, false, 0, 300}, {false, false, 1, -300}, {false, true, 3, -300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Code);
        // The device and port are reset on every case so each move starts from a clear bit 0 and
        // expects the power-off write.
        model.SetExternalDevice(78, true);
        model.SetPort(1, 78, 0);
        auto w = Window();
        const qint64 before = model.ExternalMotor(78).Position;
        w->StepsBox()->setValue(300);
        w->UpBox()->setChecked(c.Up);
        w->HalfStepBox()->setChecked(c.Half);
        // 300 steps split into high byte 1 and low byte 44 (1*256+44), followed by the direction
        // code.
        std::vector<QByteArray> expected{B({53, 78, 1, 44, c.Code})};
        for (const QByteArray& f : PortSequence(0)) expected.push_back(f);
        EXPECT_EQ(Sent([&] { w->MoveMotorClick(); }), expected);
        EXPECT_EQ(model.ExternalMotor(78).Position - before, c.Position);
        EXPECT_EQ(model.ExternalMotor(78).Direction, c.Code);
    }
}

TEST_F(Diagnostics, TheUpBoxIsTickedAndAFrameCarriesItsCount) {
    auto w = Window();
    EXPECT_TRUE(w->UpBox()->isChecked());
    EXPECT_EQ(w->UpBox()->text(), QStringLiteral("\"UP\""));
    EXPECT_EQ(FDiagnostics::MoveMotorFrame(300, true, true), B({53, 78, 1, 44, 2}));
    // 256 gives high byte 1 and low byte 0; down with full steps is code 1.
    EXPECT_EQ(FDiagnostics::MoveMotorFrame(256, false, false), B({53, 78, 1, 0, 1}));
}

TEST_F(Diagnostics, OldOptoSearchTimesOutCleanlyOnAFirmware2Hub) {
    // Bit 0 already set, so PortSequence(1) expects no port write.
    model.SetPort(1, 78, 1);   // the motor's power already off: no write
    auto w = Window();
    QElapsedTimer t;
    t.start();
    const std::vector<QByteArray> frames = Sent([&] { w->FindOptoExClick(); });
    // The 5 s bound shows the window did not wait out the motor's long timeout on firmware 2.
    EXPECT_LT(t.elapsed(), 5000);   // not the motor's minute
    // The hub dropped the short search and answered everything after it in step.
    EXPECT_EQ(simulator->PartialFramesDropped(), 1);
    EXPECT_EQ(frames, PortSequence(1));
    EXPECT_EQ(model.ExternalMotor(78).Homings, 0);
    EXPECT_FALSE(hub->fAbortComms);
    // A test command answered with 255 after the dropped frame shows the link is still in step
    // with the hub.
    EXPECT_EQ(hub->TestCommand(), Cmd({255}));
}

TEST_F(Diagnostics, OldOptoSearchHomesTheMotorOnTheFirstFirmware) {
    // Both the simulated hub and the link are set to firmware 1.3, where the search homes the
    // motor instead of being dropped.
    model.SetFirmwareVersion('1', '3');
    hub->SetFirmwareVersion(QStringLiteral("1.3"));
    model.SetPort(1, 78, 0);
    auto w = Window();
    std::vector<QByteArray> expected{B({52, 78})};
    for (const QByteArray& f : PortSequence(0)) expected.push_back(f);
    EXPECT_EQ(Sent([&] { w->FindOptoExClick(); }), expected);
    EXPECT_EQ(model.ExternalMotor(78).Homings, 1);
    EXPECT_EQ(simulator->PartialFramesDropped(), 0);
}

TEST_F(Diagnostics, MoveRandomAsksFirstThenMovesByDistanceAndDirection) {
    model.SetPort(1, 78, 1);
    // The draws cycle 0.5, 0.5, 0.1, giving targets 500, 500 and 100 as the closing comment
    // traces.
    const std::vector<double> draws{0.5, 0.5, 0.1};
    size_t next = 0;
    auto w = Window([&] { return draws[next++ % draws.size()]; });
    // Answering No leaves the window idle; the prompt's text is checked against the position it
    // expects.
    prompt.QueueMsgBox(Ui::No);
    w->MoveRandomClick();
    EXPECT_FALSE(w->MovingRandomly());
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("You should be at 0+1 steps, OK to continue?"));
    prompt.QueueMsgBox(Ui::Yes);
    w->MoveRandomClick();
    EXPECT_EQ(w->MoveRandomButton()->text(), QStringLiteral("Stop Me!"));
    // Stopping the timer here makes each step run only when the test calls MoveRandomStep, so the
    // frames are deterministic.
    w->MoveRandomClick();   // stop before the timer runs; then step by hand
    EXPECT_EQ(w->MoveRandomButton()->text(), QStringLiteral("Move Random"));
    std::vector<QByteArray> moves;
    for (int i = 0; i < 3; ++i)
        for (const QByteArray& f : Sent([&] { w->MoveRandomStep(); }))
            if (static_cast<quint8>(f.at(0)) == 53) moves.push_back(f);
    // 0 -> 500 up, 500 again: no move, 500 -> 100 down.
    EXPECT_EQ(moves, (std::vector<QByteArray>{B({53, 78, 1, 244, 0}), B({53, 78, 1, 144, 1})}));
}

TEST_F(Diagnostics, DetectorFrameFollowsTheModuleAndVzcWrapsAt64) {
    {
        auto w = Window();
        EXPECT_FALSE(w->DetectorFrame()->isEnabled());   // no hub configured
    }
    // The frame stays disabled until both the KVHub setting is saved and the simulated hub reports
    // the module.
    Save(QStringLiteral("KVHub"), QStringLiteral("Present"), true);
    {
        auto w = Window();
        EXPECT_FALSE(w->DetectorFrame()->isEnabled());   // no module on the hub
    }
    model.SetDetectorModulePresent(false, true);
    auto w = Window();
    ASSERT_TRUE(w->DetectorFrame()->isEnabled());
    // Index 63 plus one step reaches 64. The window boxes this, resets the index to 0, writes
    // wiper 0 to pot 3 and shows the value of index 0.
    w->SetVzcIndex(63);
    prompt.QueueMsgBox(Ui::OK);
    w->VzcChanged(w->VzcValue(63) + 1.0);
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("VzcIdx out of range! (64), resetting to 0"));
    EXPECT_EQ(w->VzcIndex(), 0);
    EXPECT_EQ(model.Mr03().Wiper[3], 0);
    EXPECT_NEAR(w->VzcEditor()->value(), -11.9, 1e-6);
    // Vth runs the other way: a higher value is a lower wiper.
    w->SetVthIndex(10);
    w->VthChanged(w->VthValue(10) + w->VthStep());
    EXPECT_EQ(w->VthIndex(), 9);
    EXPECT_EQ(model.Mr03().Wiper[2], 9);
    // HV: the wiper nearest the value.
    w->HVChanged(w->HVValue(40) + 0.3 * w->HVStep());
    EXPECT_EQ(model.Mr03().Wiper[1], 40);
}

TEST_F(Diagnostics, ARefusedPotNumberReadsNoWiper) {
    Save(QStringLiteral("KVHub"), QStringLiteral("Present"), true);
    model.SetDetectorModulePresent(false, true);
    auto w = Window();
    w->show();
    ASSERT_TRUE(w->DetectorFrame()->isEnabled());
    // Pot 3's wiper is set to 33 up front so the final read has a known value.
    ASSERT_TRUE(hub->MR03_SetWCR(3, 33));
    QSpinBox* pot = w->PotBox();
    pot->setValue(1);
    const std::function<void()> clicks[] = {[&] { w->GetWCRClick(); }, [&] { w->GetDefaultClick(); }};
    for (const auto& click : clicks) {
        pot->setFocus();
        // Ctrl+A selects the box's text so the typed digit replaces it rather than appending.
        QTest::keyClick(pot, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(pot, QStringLiteral("7"));
        const QString before = w->WiperBox()->text();
        prompt.QueueMsgBox(Ui::OK);
        // A refused pot number sends no frames and leaves the wiper box unchanged. Pending() of
        // zero shows the queued OK was consumed by the out-of-range box.
        EXPECT_TRUE(Sent(click).empty());
        EXPECT_EQ(w->WiperBox()->text(), before);
        EXPECT_TRUE(prompt.LastAsk().Text.contains(QStringLiteral("out of range"))) << prompt.LastAsk().Text.toStdString();
        EXPECT_EQ(prompt.Pending(), 0u);
    }
    // Corrected to 3: the wiper of pot 3 is read.
    pot->setFocus();
    QTest::keyClick(pot, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(pot, QStringLiteral("3"));
    w->GetWCRClick();
    EXPECT_EQ(w->WiperBox()->text(), QStringLiteral("33"));
}

TEST_F(Diagnostics, StirrersEepromAndTheRawByte) {
    auto w = Window();
    w->StirrerBox()->setText(QStringLiteral("1"));
    w->StirClick(QStringLiteral("ONESTIRON"));
    w->StirrerBox()->setText(QStringLiteral("3"));
    w->StirClick(QStringLiteral("ONESTIRON"));
    // Turning stirrers 1 and 3 on marks both in the status text.
    EXPECT_TRUE(w->StirrerStatus()->text().startsWith(QStringLiteral("1X3X")));
    w->AddrBox()->setText(QStringLiteral("17"));
    w->ValueBox()->setText(QStringLiteral("201"));
    // Address 17 is written, then the value box is zeroed so the read below can only show 201 if
    // it came back from the hub.
    w->E2WriteClick();
    EXPECT_EQ(model.Eeprom(17), 201);
    w->ValueBox()->setText(QStringLiteral("0"));
    w->E2ReadClick();
    EXPECT_EQ(w->ValueBox()->text(), QStringLiteral("201"));
    prompt.QueueInput(QStringLiteral("255"));
    EXPECT_EQ(Sent([&] { w->SendCmdByteClick(); }), (std::vector<QByteArray>{B({255})}));
    EXPECT_EQ(w->ReplyLabel()->text(), QStringLiteral("Reply: 255"));
    // An empty input sends nothing on the wire.
    prompt.QueueInput(QString());
    EXPECT_TRUE(Sent([&] { w->SendCmdByteClick(); }).empty());
    w->GetVersionClick();
    EXPECT_EQ(w->VersionButton()->text(), QStringLiteral("v2.1"));
}

TEST_F(Diagnostics, DataButtonWritesTheCurvesSnippetIntoTheProgramFolder) {
    // Only indices 3 to 5 are written, the span from the first to the last non-zero value. The
    // zero at index 4 inside the span is kept, while the zeros before and after it are left out.
    curve = {0, 0, 0, 3, 0, 5.5f, 0};
    auto w = Window();
    prompt.QueueMsgBox(Ui::OK);
    w->DataClick();
    const QString path = AppPaths::ProgramFolder() + QStringLiteral("/kv_out.txt");
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("Data written to ") + path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromLatin1(f.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("std::vector<float> Yarg()")));
    // Lines are indented four spaces, end in CRLF, and values carry an f suffix even when whole.
    EXPECT_TRUE(text.contains(QStringLiteral("    arLocData[3] = 3f;\r\n    arLocData[4] = 0f;\r\n    arLocData[5] = 5.5f;\r\n")));
    EXPECT_FALSE(text.contains(QStringLiteral("arLocData[2] =")));
    EXPECT_FALSE(text.contains(QStringLiteral("arLocData[6] =")));
}

} // namespace
