// Device nodes: the LED output and its password, the TAC range and the light-source groups,
// the shutters, the xenon lamp, the detector voltage, the turret move, the laser and the
// detector module.
#include "TestMain.h"
#include "HwClickFixture.h"
#include "CommandDispatcher.h"
#include "FSyncMode.h"
#include "HardwareTreeSupport.h"
#include "RunGuard.h"
#include "StatusPanelBar.h"
#include <QComboBox>
#include <QTreeWidget>

namespace {

// Adds the LED group under ROOT with one output child whose caption and image key both follow
// `on`, so each test starts from a tree that matches the output state it sets on the hub stub.
void AddBrevita(HardwareTreeModel& t, bool on) {
    t.Add(QStringLiteral("ROOT"), QStringLiteral("BREVITA"), QStringLiteral("Excitation: Brevita"), QStringLiteral("PLUS"));
    t.Add(QStringLiteral("BREVITA"), QStringLiteral("BVPOWER"), on ? QStringLiteral("Output: On") : QStringLiteral("Output: Off"),
          on ? QStringLiteral("POWERON") : QStringLiteral("POWEROFF"));
}

} // namespace

// Switching off is direct even with a password set: the output flag clears, no prompt is recorded,
// and the node shows the off caption and image that AddBrevita(false) would have written.
TEST_F(HwClickTest, LedOutputSwitchesOffWithoutAnyQuestion) {
    AddBrevita(w.HardwareTree(), true);
    hub.BVOn = true;
    hub.Password = QStringLiteral("secret");
    Click("BVPOWER");
    EXPECT_FALSE(hub.BVOn);
    EXPECT_TRUE(prompt.Asks().empty());
    EXPECT_EQ(Text("BVPOWER"), QStringLiteral("Output: Off"));
    EXPECT_EQ(Image("BVPOWER"), QStringLiteral("POWEROFF"));
}

// With no password on the hub stub, the click turns the output on at once and rewrites the node to
// the on caption and image, again without any prompt.
TEST_F(HwClickTest, LedOutputWithoutPasswordSwitchesOnAtOnce) {
    AddBrevita(w.HardwareTree(), false);
    Click("BVPOWER");
    EXPECT_TRUE(hub.BVOn);
    EXPECT_TRUE(prompt.Asks().empty());
    EXPECT_EQ(Text("BVPOWER"), QStringLiteral("Output: On"));
    EXPECT_EQ(Image("BVPOWER"), QStringLiteral("POWERON"));
}

// With a password set, switching on is left to the LED window: the queued window records which
// control got focus, exactly one ask is recorded and it is for FBrevita, and the output stays off
// because the click itself does not switch it.
TEST_F(HwClickTest, LedOutputPasswordGoesToTheLedWindow) {
    AddBrevita(w.HardwareTree(), false);
    hub.Password = QStringLiteral("secret");
    QueueLedWindow();
    Click("BVPOWER");
    EXPECT_EQ(ledFocus, FBrevita::FocusPassword);
    ASSERT_EQ(prompt.Asks().size(), 1u) << "only the LED window";
    EXPECT_EQ(prompt.LastAsk().DialogClass, QStringLiteral("FBrevita"));
    EXPECT_FALSE(hub.BVOn);
}

// A 200000 ns range on a TDC card takes the long-range path. The range window opens once, in its
// TDC layout, the LED output is switched off, and the LED group is replaced in the tree by the
// flash group.
TEST_F(HwClickTest, LongTDCRangeReplacesTheLedGroupByTheFlashGroupOnce) {
    MakeCard(DAQCardType::TDC);
    tdc->sweeps = 25;
    AddBrevita(w.HardwareTree(), true);
    hub.BVOn = true;
    hub.RangeNs = 200000.0;
    hub.RangeStr = QStringLiteral("200us");
    QueueRangeWindow(3);
    FSyncMode sync;   // an open synchronisation window shows the old range's set-up
    sync.show();

    Click("TACRANGE");
    HardwareTreeModel& t = w.HardwareTree();
    EXPECT_EQ(rangeWindows, 1);
    EXPECT_TRUE(rangeTDCLayout);
    EXPECT_FALSE(hub.BVOn);
    EXPECT_FALSE(t.Exists(QStringLiteral("BREVITA")));
    EXPECT_TRUE(t.Exists(QStringLiteral("CHROMIVO")));
    EXPECT_EQ(Text("TACRANGE"), QStringLiteral("Measurement Range: 200us"));
    // The sweep preset node goes directly before PEAKPRESET among the hub's children, so its index
    // plus one is PEAKPRESET's index; its caption carries the card's sweep count of 25.
    const QStringList acq = t.Children(QStringLiteral("KVHUB"));
    EXPECT_EQ(acq.indexOf(QStringLiteral("TDCMCS")) + 1, acq.indexOf(QStringLiteral("PEAKPRESET")));
    EXPECT_EQ(Text("TDCMCS"), QStringLiteral("Sweep Preset: 25 sweeps"));
    EXPECT_EQ(Image("TDCMCS"), QStringLiteral("SWEEPS"));
    // The card is configured with the range in ns, and initialisation is the last recorded call,
    // so it comes after that configuration.
    EXPECT_TRUE(calls.List.contains(QStringLiteral("TDCConfigureMCSmode(200000)")));
    EXPECT_EQ(calls.List.last(), QStringLiteral("TDC_Initialise"));
    // The synchronisation window that was shown before the click is hidden by it.
    EXPECT_FALSE(sync.isVisible());

    // A second click keeps one sweeps node.
    Click("TACRANGE");
    // filter keeps every child key containing TDCMCS; a count of one shows the repeated long-range
    // click adds no second sweeps node.
    EXPECT_EQ(t.Children(QStringLiteral("KVHUB")).filter(QStringLiteral("TDCMCS")).size(), 1);

    // Back to a TCSPC range: the sweeps node and the flash group go, the LED group returns.
    hub.RangeNs = 50.0;
    hub.RangeStr = QStringLiteral("50ns");
    Click("TACRANGE");
    EXPECT_FALSE(t.Exists(QStringLiteral("TDCMCS")));
    EXPECT_FALSE(t.Exists(QStringLiteral("CHROMIVO")));
    EXPECT_TRUE(t.Exists(QStringLiteral("BREVITA")));
    EXPECT_EQ(Text("TACRANGE"), QStringLiteral("Measurement Range: 50ns"));
}

// With the laser connected at an effective value of 80, the caption takes the laser's "80 ns"
// form, with a space, instead of the hub's own range string.
TEST_F(HwClickTest, TDCRangeCaptionFollowsTheLaserWhenItSetTheRange) {
    MakeCard(DAQCardType::TDC);
    tavorin.Connected = true;
    tavorin.Effective = 80;
    QueueRangeWindow();
    Click("TACRANGE");
    EXPECT_EQ(rangeWindows, 1);
    // The number of ns the time-range window set with the laser's rate.
    EXPECT_EQ(Text("TACRANGE"), QStringLiteral("Measurement Range: 80 ns"));
    // The laser is connected: no LED group comes back.
    EXPECT_FALSE(w.HardwareTree().Exists(QStringLiteral("BREVITA")));
}

// Every path that writes the hub TDC card's "Measurement Range" caption (the node's click, the
// tree's refresh, the laser's Disconnect and its "No head" status) writes what
// HwTree::MeasurementRangeCaption says of the moment it decides in: the laser's effective range
// while that range holds, the card's present range once it goes with the laser or its head, and
// the present range too when the laser cannot be asked.
TEST_F(HwClickTest, EveryPathWritesTheMeasurementRangeCaptionOfTheOneHelper) {
    // Each case pairs one caption writer with whether the laser answers and the LaserRange mode
    // passed to the helper, together with the caption both must produce.
    enum class Path { Click, Refresh, Disconnect, NoHead };
    struct Case {
        Path path;
        const char* name;
        bool laserAnswers;
        HwTree::LaserRange laserRange;
        const char* caption;
    };
    using HwTree::LaserRange;
    // With the laser at 20, IfSet gives "20 ns". Ignored, used for Disconnect and No head, falls
    // back to the hub's "200ns". A failing fConnected query also gives "200ns" even under IfSet.
    const Case cases[] = {
        {Path::Click, "click", true, LaserRange::IfSet, "Measurement Range: 20 ns"},
        {Path::Refresh, "refresh", true, LaserRange::IfSet, "Measurement Range: 20 ns"},
        {Path::Disconnect, "Disconnect", true, LaserRange::Ignored, "Measurement Range: 200ns"},
        {Path::NoHead, "No head", true, LaserRange::Ignored, "Measurement Range: 200ns"},
        {Path::Click, "click, the laser not answering", false, LaserRange::IfSet, "Measurement Range: 200ns"},
        {Path::Refresh, "refresh, the laser not answering", false, LaserRange::IfSet, "Measurement Range: 200ns"},
    };
    MakeCard(DAQCardType::TDC);
    hub.RangeNs = 200.0;
    hub.RangeStr = QStringLiteral("200ns");
    hub.USB = true;   // the refresh writes "Measurement Range" for a hub over USB
    tavorin.Driver = true;
    // The dispatcher is needed so DispatchTool can route ConnectTavorin. It is a local, so the
    // pointer to it is cleared again at the end of the test.
    CommandDispatcher commands{w};
    w.Commands = &commands;
    w.HardwareTree().Clear();
    w.InitHardwareTree(1);   // the whole tree, as the refresh expects it
    w.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case resets the laser stub's failures and status, reconnects it at 20, and
        // overwrites the caption with a TAC Range text. That way a caption equal to the helper's
        // can only have been written by the path just run.
        tavorin.Failing.clear();
        tavorin.StatusText.reset();
        tavorin.Connected = true;
        tavorin.Effective = 20;   // the laser runs at 50 MHz
        w.HardwareTree().SetText(QStringLiteral("TACRANGE"), QStringLiteral("TAC Range: 50ns"));
        if (!c.laserAnswers) tavorin.Failing = {QStringLiteral("fConnected")};
        // The helper is evaluated before the path runs, so it describes the state the path decides
        // in, not the state after Disconnect has dropped the connection.
        const QString helpers = HwTree::MeasurementRangeCaption(w, c.laserRange);
        EXPECT_EQ(helpers, QString::fromLatin1(c.caption));
        switch (c.path) {
        case Path::Click:
            if (c.laserAnswers) QueueRangeWindow();   // the window does not open without the laser's answers
            Click("TACRANGE");
            break;
        case Path::Refresh:
            w.UpdateHardwareTree();
            break;
        case Path::Disconnect:
            // Dispatching ConnectTavorin on a connected laser disconnects it, as the next line
            // checks.
            w.DispatchTool(QStringLiteral("ConnectTavorin"));
            EXPECT_FALSE(tavorin.Connected);
            break;
        case Path::NoHead:
            tavorin.StatusText = QStringLiteral("No head");
            // With the status set to "No head", one run of the laser timer handler is what makes
            // the status path rewrite the caption.
            w.tmrTavorin_Timer();
            break;
        }
        // No queued prompt may be left unused, so none of the paths asked anything.
        EXPECT_EQ(prompt.Pending(), 0u);
        EXPECT_EQ(Text("TACRANGE"), helpers);
    }
    w.Commands = nullptr;
}

// On a card that is not TDC the window opens in its plain layout. The click only changes the
// caption, to "TAC Range:" followed by the hub string, and records no call with TDC in its name.
TEST_F(HwClickTest, TACRangeOnOtherCardsOnlyRewritesTheCaption) {
    MakeCard(DAQCardType::Simulated);
    hub.RangeStr = QStringLiteral("2us");
    QueueRangeWindow();
    Click("TACRANGE");
    EXPECT_EQ(rangeWindows, 1);
    EXPECT_FALSE(rangeTDCLayout);
    EXPECT_EQ(Text("TACRANGE"), QStringLiteral("TAC Range: 2us"));
    EXPECT_TRUE(calls.List.filter(QStringLiteral("TDC")).isEmpty());
}

// The window opens over the window's own hub: the range chosen there reaches the hub, the main
// status bar's TCAL panel shows its calibration, and Cancel sends nothing.
TEST_F(HwClickTest, TACRangeWindowSendsTheChosenRangeToTheHub) {
    MakeCard(DAQCardType::Simulated);
    // TACRangeIndex is a global, so it is saved here and written back at the end, so that tests
    // run later see the value from before this one.
    const qint16 rangeBefore = MGlobals::TACRangeIndex;
    QueueRangeWindow();
    Click("TACRANGE");
    EXPECT_EQ(prompt.LastAsk().DialogClass, QStringLiteral("FTACRange"));
    // With nothing chosen in the queued window, the first click sends nothing to the hub.
    EXPECT_TRUE(calls.List.isEmpty());

    // This time the window picks list entry 5 and applies it. The hub receives SetTACRange(4,2),
    // the global index becomes 6, and the status bar's TCAL panel is checked for the calibration
    // text.
    prompt.QueueModal([](QDialog& d) {
        auto& range = dynamic_cast<FTACRange&>(d);
        range.TACList()->setCurrentIndex(5);   // 2us
        range.ApplyRange();
        return range.result();
    });
    Click("TACRANGE");
    EXPECT_EQ(calls.List, QStringList{QStringLiteral("SetTACRange(4,2)")});
    EXPECT_EQ(MGlobals::TACRangeIndex, 6);
    EXPECT_EQ(w.sbarMain->Panel(QStringLiteral("TCAL"))->Text(), QStringLiteral("TCal: 0ns/ch"));
    MGlobals::TACRangeIndex = rangeBefore;
}

namespace {
// The state both shutters start in and the state expected after one click; -99 marks a case whose
// state must stay as it was.
struct ShutterCase {
    qint32 before;
    qint32 after;     // -99: unchanged
};
class ShutterClick : public HwClickTest, public ::testing::WithParamInterface<ShutterCase> {};
} // namespace

// Both shutters start in the same state, and one click each must give the same result: 1 goes to
// 3, 3 to 2, 2 to 3, and -1 stays.
TEST_P(ShutterClick, CyclesAutoClosedOpen) {
    const ShutterCase c = GetParam();
    w.HardwareTree().Add(QStringLiteral("MOTOR"), QStringLiteral("QVSHUTTER"), QStringLiteral("Shutter"));
    w.HardwareTree().Add(QStringLiteral("MOTOR"), QStringLiteral("RAMANSHUTTER"), QStringLiteral("Raman shutter"));
    qv.ShutterState = c.before;
    celvista.ShutterState = c.before;
    Click("QVSHUTTER");
    Click("RAMANSHUTTER");
    const qint32 expected = c.after == -99 ? c.before : c.after;
    EXPECT_EQ(qv.ShutterState, expected);
    EXPECT_EQ(celvista.ShutterState, expected);
}

// Each case is named from its starting state and its index, so -1 and the other states give
// separate, readable names.
INSTANTIATE_TEST_SUITE_P(States, ShutterClick,
                         ::testing::Values(ShutterCase{1, 3}, ShutterCase{3, 2}, ShutterCase{2, 3}, ShutterCase{-1, -99}),
    [](const auto& info) { return TestMain::CaseName("from_" + std::to_string(info.param.before), static_cast<long>(info.index)); });

// State -1 sends nothing to the device; the only effect is a log line naming the ShutterError
// case.
TEST_F(HwClickTest, ShutterErrorStateOnlyLogs) {
    w.HardwareTree().Add(QStringLiteral("MOTOR"), QStringLiteral("QVSHUTTER"), QStringLiteral("Shutter"));
    qv.ShutterState = -1;
    Click("QVSHUTTER");
    EXPECT_TRUE(calls.List.isEmpty());
    EXPECT_TRUE(LogText().contains(QStringLiteral("AFMain.tvHardware_NodeClick: Case EShutter.ShutterError")));
}

// State 7 is not handled, so the click shows a fatal box, which the queued OK answers, logs the
// value, and then lets HwFatal escape from Click.
TEST_F(HwClickTest, UnknownShutterStateIsFatal) {
    w.HardwareTree().Add(QStringLiteral("MOTOR"), QStringLiteral("RAMANSHUTTER"), QStringLiteral("Raman shutter"));
    celvista.ShutterState = 7;
    prompt.QueueMsgBox(Ui::OK);   // the fatal error box
    EXPECT_THROW(Click("RAMANSHUTTER"), HwFatal);
    EXPECT_TRUE(LogText().contains(QStringLiteral("AFMain.tvHardware_NodeClick: Case Else, Celvista.Shutter = 7")));
}

// In mode 3, switching the lamp on asks a yes/no question first. No leaves it off with the caption
// unchanged, Yes turns it on, and switching it off never asks.
TEST_F(HwClickTest, XenonLampAsksForWarmUpOnlyInSteadyState) {
    w.HardwareTree().Add(QStringLiteral("MOTOR"), QStringLiteral("QVXE"), QStringLiteral("Xenon lamp: Off"), QStringLiteral("POWEROFF"));
    presentMode.emplace(w, 3);
    prompt.QueueMsgBox(Ui::No);
    Click("QVXE");
    EXPECT_FALSE(qv.Xe);
    EXPECT_EQ(prompt.LastAsk().Text,
              QStringLiteral("A 30 minute warmup is recommended before data collection\rDo you want to proceed?"));
    EXPECT_EQ(prompt.LastAsk().Style, static_cast<int>(Ui::YesNo + Ui::Question));
    EXPECT_EQ(Text("QVXE"), QStringLiteral("Xenon lamp: Off"));

    prompt.QueueMsgBox(Ui::Yes);
    Click("QVXE");
    EXPECT_TRUE(qv.Xe);
    EXPECT_EQ(Text("QVXE"), QStringLiteral("Xenon lamp: On"));
    EXPECT_EQ(Image("QVXE"), QStringLiteral("POWERON"));

    Click("QVXE");
    EXPECT_FALSE(qv.Xe);
    EXPECT_EQ(Text("QVXE"), QStringLiteral("Xenon lamp: Off"));

    // Other modes: on at once.
    presentMode.emplace(w, 1);
    // The ask count is saved so the mode 1 click can be shown to add no ask.
    const size_t asked = prompt.Asks().size();
    Click("QVXE");
    EXPECT_TRUE(qv.Xe);
    EXPECT_EQ(prompt.Asks().size(), asked);

    // A lamp that cannot be switched keeps its caption.
    qv.Xe = false;
    // With the lamp not switchable, the click leaves the caption at Off.
    qv.XeSwitchable = false;
    w.HardwareTree().SetText(QStringLiteral("QVXE"), QStringLiteral("Xenon lamp: Off"));
    Click("QVXE");
    EXPECT_EQ(Text("QVXE"), QStringLiteral("Xenon lamp: Off"));
}

// The answers are used in order. 1500 is above the limit of 1000, so a range box follows. "abc"
// leads to the range box again. 800 is accepted. That makes five asks, input and message in turn,
// and both message asks are identical.
TEST_F(HwClickTest, DetectorVoltageIsAskedAgainUntilInRange) {
    w.HardwareTree().Add(QStringLiteral("MOTOR"), QStringLiteral("QVSCD"), QStringLiteral("S1: 0V"));
    qv.Limit = 1000;
    prompt.QueueInput(QStringLiteral("1500"));
    prompt.QueueMsgBox(Ui::OK);
    prompt.QueueInput(QStringLiteral("abc"));   // no number: the previous answer again
    prompt.QueueMsgBox(Ui::OK);
    prompt.QueueInput(QStringLiteral("800"));
    Click("QVSCD");
    EXPECT_EQ(qv.Bias, 800);
    const QStringList asked = Asked();
    ASSERT_EQ(asked.size(), 5);
    EXPECT_EQ(asked[0], QStringLiteral("InputBox|Select new Bias level|Bias level for S1?"));
    EXPECT_EQ(asked[1], QStringLiteral("MsgBox|S1 Bias Level|The valid range for the bias level is 0 - 1000V, please try again"));
    EXPECT_EQ(asked[3], asked[1]);
    EXPECT_TRUE(LogText().contains(QStringLiteral("AFMain.tvHardware_NodeClick: attempting to set SCD bias to 800")));

    // An empty answer ends the click without a change.
    prompt.QueueInput(QString());
    Click("QVSCD");
    EXPECT_EQ(qv.Bias, 800);
}

TEST_F(HwClickTest, TurretMovesOnlyToANewPositionAndHoldsTheBusyFlagMeanwhile) {
    w.tvHardware = new QTreeWidget(&w);
    w.HardwareTree().Add(QStringLiteral("MOTOR"), QStringLiteral("TURRET"), QStringLiteral("Sample Turret: Position 2"));
    // Device 7 is at position 2 on the hub connector, so choosing 2 in the window sends no move.
    devices.Register(7, EConnector::ConnectorHub, DevicePos::Integer(2));
    QueueTurretWindow(2);
    Click("TURRET");
    EXPECT_TRUE(calls.List.isEmpty());

    bool busyDuring = false, treeDuring = true, windowDuring = true;
    // The hook records the busy flag and the enabled states while SetPos is being sent. They must
    // be busy and disabled then, and restored once the click returns.
    devices.OnCommand = [&](const QString&) {
        busyDuring = MGlobals::fSystemBusy;
        treeDuring = w.HardwareTreeEnabled();
        windowDuring = w.isEnabled();
    };
    QueueTurretWindow(3);
    Click("TURRET");
    EXPECT_EQ(calls.List, QStringList({"SetPos(7,3)"}));
    EXPECT_TRUE(busyDuring);
    EXPECT_FALSE(treeDuring);
    EXPECT_FALSE(windowDuring);
    EXPECT_FALSE(MGlobals::fSystemBusy);
    EXPECT_TRUE(w.HardwareTreeEnabled());
    EXPECT_TRUE(w.isEnabled());
    EXPECT_EQ(Text("TURRET"), QStringLiteral("Sample Turret: Position 3"));

    // Cancel moves nothing.
    QueueTurretWindow(0);
    Click("TURRET");
    // A window result of 0 cancels, leaving the single SetPos recorded before.
    EXPECT_EQ(calls.List.size(), 1);
}

TEST_F(HwClickTest, TurretMoveRefusedDuringAnotherOperationSaysSo) {
    w.HardwareTree().Add(QStringLiteral("MOTOR"), QStringLiteral("TURRET"), QStringLiteral("Sample Turret: Position 1"));
    {
        // The RunGuard held for this scope stands for the other operation. The refused click shows
        // one information box and must leave the busy flag set, since the guard still holds it.
        std::optional<RunGuard> run = RunGuard::TryAcquire();
        ASSERT_TRUE(run.has_value());
        prompt.QueueMsgBox(Ui::OK);
        Click("TURRET");
        EXPECT_TRUE(MGlobals::fSystemBusy) << "the other operation keeps the busy flag";
    }
    EXPECT_TRUE(calls.List.isEmpty());
    ASSERT_EQ(prompt.Asks().size(), 1u);
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("The turret cannot be moved while another operation is running."));
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Sample Turret"));
    EXPECT_EQ(prompt.LastAsk().Style, static_cast<int>(Ui::Information));
    EXPECT_EQ(Text("TURRET"), QStringLiteral("Sample Turret: Position 1"));
}

TEST_F(HwClickTest, TurretNodeRebuiltDuringTheMoveIsFoundAgain) {
    w.HardwareTree().Add(QStringLiteral("MOTOR"), QStringLiteral("TURRET"), QStringLiteral("Sample Turret: Position 1"));
    devices.Register(7, EConnector::ConnectorHub, DevicePos::Integer(1));
    QueueTurretWindow(4);
    // The hook removes and re-adds the turret node in the middle of the move; the final caption
    // still lands on the new node, so the click finds the node again after the move.
    devices.OnCommand = [&](const QString&) {
        HardwareTreeModel& t = w.HardwareTree();
        t.Remove(QStringLiteral("TURRET"));
        t.Add(QStringLiteral("MOTOR"), QStringLiteral("TURRET"), QStringLiteral("rebuilt"));
    };
    Click("TURRET");
    EXPECT_EQ(Text("TURRET"), QStringLiteral("Sample Turret: Position 4"));
}

// Each click toggles the laser's power. On shows On with POWERON; off goes back to Ready with
// POWEROFF, not to Off.
TEST_F(HwClickTest, LaserPowerToggleShowsTheStatus) {
    w.HardwareTree().Add(QStringLiteral("ROOT"), QStringLiteral("TAVORIN"), QStringLiteral("Excitation: PDL"));
    w.HardwareTree().Add(QStringLiteral("TAVORIN"), QStringLiteral("TAVOPOWER"), QStringLiteral("Enable: Ready"), QStringLiteral("POWEROFF"));
    tavorin.Connected = true;
    Click("TAVOPOWER");
    EXPECT_TRUE(tavorin.PowerOn);
    EXPECT_EQ(Text("TAVOPOWER"), QStringLiteral("Enable: On"));
    EXPECT_EQ(Image("TAVOPOWER"), QStringLiteral("POWERON"));
    Click("TAVOPOWER");
    EXPECT_EQ(Text("TAVOPOWER"), QStringLiteral("Enable: Ready"));
    EXPECT_EQ(Image("TAVOPOWER"), QStringLiteral("POWEROFF"));
}

// (A present module opens its window on the program's own hub: AccessoriesHost in the app tests.)
TEST_F(HwClickTest, DetectorModuleThatIsGoneIsReported) {
    // The MRV node exists in the tree, but the click reports that the module is no longer
    // attached, with one message box.
    w.HardwareTree().Add(QStringLiteral("KVHUB"), QStringLiteral("MRV"), QStringLiteral("MRV-04"));
    prompt.QueueMsgBox(Ui::OK);
    Click("MRV");
    EXPECT_EQ(Asked(), QStringList({"MsgBox|MRV-04 Control|The MRV-04 detector is no longer attached to the system."}));
}
