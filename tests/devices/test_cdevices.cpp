// The device registry: registration rules, routing by connector, the hand-move box, limits,
// homing and what an unregistered device answers and logs.
#include "DevicesFixture.h"
#include "AppError.h"
#include "Prompt.h"

using namespace DevTest;

namespace {

// The text of the last prompt; each caller has first checked that a prompt was made.
QString AskText(const Ui::ScriptedPrompt& p) { return p.LastAsk().Text; }

} // namespace

// ---------------------------------------------------------------- an empty registry

TEST_F(DevicesTest, EmptyRegistryAnswersAsUnregisteredForEveryFunction) {
    // Functions 1 to 9 are the range the registry accepts; with none registered, every getter
    // returns its unregistered answer for each of them.
    for (qint32 df = 1; df <= 9; ++df) {
        SCOPED_TRACE(df);
        EXPECT_FALSE(Dev.Valid(df));
        EXPECT_EQ(Dev.PosValue(df), DevicePos::Unregistered());
        // Pos reports an unregistered function as -1.0, while PosValue reports the Unregistered
        // kind.
        EXPECT_EQ(Dev.Pos(df), -1.0);
        EXPECT_FALSE(Dev.Enabled(df));
        EXPECT_EQ(Dev.Name(df), QStringLiteral("INVALID DEVICE"));
        EXPECT_EQ(Dev.OptoPos(df), DevicePos::Unregistered());
        EXPECT_EQ(Dev.FindOpto(df), 0);
        EXPECT_EQ(Dev.Shutter(df), -1);
        EXPECT_EQ(Dev.Connector(df), 0);
    }
    EXPECT_FALSE(Dev.AnyDevices());
    EXPECT_EQ(Dev.MaxOfAllMonos(), 0.0);
    // No owner was asked anything.
    EXPECT_TRUE(Hub.Calls.isEmpty());
    EXPECT_TRUE(Optics.Calls.IsEmpty());
}

TEST_F(DevicesTest, UnregisteredDeviceLogsTheConnectorWarningThenTheMembersOwn) {
    // The first NewLog drops earlier lines, so the next call returns only what the member under
    // test logged.
    NewLog();
    // MinPos first asks Connector, which warns about the unregistered function; MinPos then takes
    // its own Case Else for connector 0. The two lines must come in that order.
    EXPECT_EQ(Dev.MinPos(2, false), 0.0f);
    EXPECT_EQ(NewLog(), (QStringList{W("CDevices.Connector: request for an invalid device, DF = 2"),
                                     W("CDevices.MinPos: Case Else, Devices.Connector(DF) = 0")}));
    EXPECT_EQ(Dev.MaxPos(5), 0.0f);
    EXPECT_EQ(NewLog(), (QStringList{W("CDevices.Connector: request for an invalid device, DF = 5"),
                                     W("CDevices.MaxPos: Case Else, Devices.Connector(DF) = 0")}));
    EXPECT_EQ(Dev.Grating(3), 0);
    EXPECT_EQ(NewLog(), (QStringList{W("CDevices.Connector: request for an invalid device, DF = 3"),
                                     W("CDevices.Grating: Case Else, request for a grating from a non-supported device, DF = 3, Connector = 0")}));
    // Members that test Valid first answer without a word.
    Dev.Pos(1);
    Dev.Name(1);
    EXPECT_TRUE(NewLog().isEmpty());
}

TEST_F(DevicesTest, MaxOfAllMonosBracketsTheWarningsOfMissingMonochromators) {
    Register(1, EConnector::ConnectorHub);
    // The optics fake gives 1000.5 for this monochromator; MaxOfAllMonos rounds halves to the even
    // neighbour, so 1000.5 gives 1000 and 1001.5 gives 1002.
    Register(2, EConnector::ConnectorQV);   // 1000.5 from the optics: rounds to even, 1000
    NewLog();
    EXPECT_EQ(Dev.MaxOfAllMonos(), 1000.0);
    // The unregistered third monochromator's two warnings fall between the bracketing lines.
    EXPECT_EQ(NewLog(), (QStringList{I("CDevices.MaxOfAllMonos: expect warnings for missing mono devices..."),
                                     W("CDevices.Connector: request for an invalid device, DF = 3"),
                                     W("CDevices.MaxPos: Case Else, Devices.Connector(DF) = 0"),
                                     I("CDevices.MaxOfAllMonos: ...warnings are real now!")}));
    Optics.Max = 1001.5f;   // halves go to the even neighbour
    EXPECT_EQ(Dev.MaxOfAllMonos(), 1002.0);
}

// ---------------------------------------------------------------- registration

TEST_F(DevicesTest, SecondRegistrationShowsTheClashBoxCountsTwiceAndTheLaterConnectorRoutes) {
    // Register takes the function, the connector and, where given, the channel; a first
    // registration shows no box and reads 500 from the hub.
    Register(1, EConnector::ConnectorHub, 1);
    EXPECT_TRUE(Prompt.Asks().empty());
    EXPECT_EQ(Dev.PosValue(1), DevicePos::Integer(500));
    Prompt.QueueMsgBox(Ui::OK);
    NewLog();
    // Registering function 1 again shows a critical box and logs a warning, but it is still
    // counted and the later connector wins: NumMonos is 2 and reads go to the QV carrier, which
    // answers 432.5.
    Register(1, EConnector::ConnectorQV);
    ASSERT_EQ(Prompt.Asks().size(), 1u);
    EXPECT_EQ(AskText(Prompt), QStringLiteral("CDevices.Add: function 1 already assigned!"));
    EXPECT_EQ(Prompt.LastAsk().Style, Ui::Critical);
    EXPECT_EQ(Prompt.LastAsk().Title, QStringLiteral("CDevices.Add"));
    EXPECT_EQ(NewLog(), QStringList{W("CDevices.Add: function 1 already assigned!")});
    EXPECT_EQ(Dev.NumMonos(), 2);
    EXPECT_EQ(Dev.PosValue(1), DevicePos::Single(432.5f));
}

TEST_F(DevicesTest, RemoveClearsAnyDevicesOnlyWithTheLastAndKeepsCountsAndConnector) {
    Register(2, EConnector::ConnectorHub, 2);
    Register(5, EConnector::ConnectorHub, 5);
    EXPECT_TRUE(Dev.AnyDevices());
    EXPECT_EQ(Dev.NumMonos(), 1);
    EXPECT_EQ(Dev.NumMopols(), 1);
    // Remove unregisters only that function; AnyDevices stays true while function 5 remains.
    Dev.Remove(2);
    EXPECT_FALSE(Dev.Valid(2));
    EXPECT_TRUE(Dev.AnyDevices());
    Dev.Remove(5);
    EXPECT_FALSE(Dev.AnyDevices());
    // Remove does not lower the monochromator or polariser counts.
    EXPECT_EQ(Dev.NumMonos(), 1);
    EXPECT_EQ(Dev.NumMopols(), 1);
    // The connector field stays: the members that read it still route to the hub.
    Hub.Calib = true;
    EXPECT_TRUE(Dev.Calibrating(2));
    EXPECT_TRUE(Dev.CanCalibrate(2));
    // Registered again, the function keeps its old connector and channel.
    Dev.Add(2);
    EXPECT_EQ(Dev.Connector(2), EConnector::ConnectorHub);
    EXPECT_EQ(Dev.Channel(2), 2);
}

TEST_F(DevicesTest, ConnectorAndChannelOfAnUnregisteredFunctionWarnAndChangeNothing) {
    NewLog();
    // Both setters warn for an unregistered function and store nothing, and reading the channel
    // adds a third warning.
    Dev.SetConnector(4, EConnector::ConnectorHub);
    Dev.SetChannel(4, 3);
    EXPECT_EQ(Dev.Channel(4), 0);
    EXPECT_EQ(NewLog(), (QStringList{W("CDevices.Connector: attempt to set for an invalid device, DF = 4"),
                                     W("CDevices.Channel: attempt to set for an invalid device, DF = 4"),
                                     W("CDevices.Channel: request for an invalid device, DF = 4")}));
    // After Add, the function still reads connector 0 and channel 0, which shows the earlier sets
    // were not kept.
    Dev.Add(4);
    EXPECT_EQ(Dev.Connector(4), 0);
    EXPECT_EQ(Dev.Channel(4), 0);
}

TEST_F(DevicesTest, FunctionsOutsideOneToNineAreRefused) {
    // 0, 10 and -1 lie outside 1 to 9: Add logs one line and registers nothing, and Remove and
    // Calibrating on them return quietly.
    for (qint32 df : {0, 10, -1}) {
        SCOPED_TRACE(df);
        NewLog();
        Dev.Add(df);
        EXPECT_FALSE(Dev.Valid(df));
        EXPECT_FALSE(Dev.AnyDevices());
        EXPECT_EQ(NewLog().size(), 1);
        EXPECT_EQ(Dev.PosValue(df), DevicePos::Unregistered());
        Dev.Remove(df);
        EXPECT_FALSE(Dev.Calibrating(df));
    }
    EXPECT_EQ(Dev.NumMonos(), 0);
}

TEST_F(DevicesTest, CarrierAbilitiesFollowTheConnectorField) {
    // Each case gives a connector number and whether the function can set Enable, can calibrate
    // and answers Is8100KSeries.
    struct Case { qint32 connector; bool setEnable, calibrate, own; };
    // Connector 1 has all three abilities, 2 can calibrate and answers Is8100KSeries, 3 and 4 have
    // none, and 5 and 6 can only calibrate.
    const Case cases[] = {
        {1, true, true, true}, {2, false, true, true}, {3, false, false, false},
        {4, false, false, false}, {5, false, true, false}, {6, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.connector);
        // A fresh registry with no carriers attached, so the answers come from the connector field
        // alone.
        CDevices d;
        d.Add(1);
        d.SetConnector(1, c.connector);
        EXPECT_EQ(d.CanSetEnable(1), c.setEnable);
        EXPECT_EQ(d.CanCalibrate(1), c.calibrate);
        EXPECT_EQ(d.Is8100KSeries(1), c.own);
    }
}

// ---------------------------------------------------------------- positions

TEST_F(DevicesTest, PositionReadsAreRoutedByConnectorInTheCarriersKind) {
    // Each case gives a function, a connector number and the value PosValue should return. As the
    // warnings elsewhere show, 3 is the direct connector and 6 the Raman link.
    struct Case { qint32 df, connector; DevicePos expected; };
    // The hub answers its monochromators and the turret as Integer and its polarisers as Single;
    // function 8 on the hub and connector 3 give an empty value.
    const Case cases[] = {
        {1, 1, DevicePos::Integer(500)},    {3, 1, DevicePos::Integer(520)},
        {4, 1, DevicePos::Single(45.5f)},   {7, 1, DevicePos::Integer(3)},
        {8, 1, DevicePos()},                {2, 2, DevicePos::Single(12.25f)},
        {5, 5, DevicePos::Single(432.5f)},  {1, 6, DevicePos::Single(632.8f)},
        {2, 3, DevicePos()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("df %1 connector %2").arg(c.df).arg(c.connector).toStdString());
        CDevices d;
        // Every carrier is attached to each fresh registry, so only the connector decides which
        // fake answers.
        d.SetHub(&Hub);
        d.SetMCBox(&Box);
        d.SetQV(&Optics);
        d.SetCelvista(&Raman);
        d.Add(c.df);
        d.SetConnector(c.df, c.connector);
        NewLog();
        EXPECT_EQ(d.PosValue(c.df), c.expected);
        // Only connector 3 logs; every carrier that answers does so without a warning.
        if (c.connector == 3)
            EXPECT_EQ(NewLog(), QStringList{W("CDevices.Pos: Case Else, aDevList(DF).Connector = 3")});
        else
            EXPECT_TRUE(NewLog().isEmpty());
    }
}

TEST_F(DevicesTest, PositionWritesAreRoutedAndConvertedForTheCarrier) {
    Register(1, EConnector::ConnectorHub, 1);
    Register(4, EConnector::ConnectorHub, 4);
    Register(7, EConnector::ConnectorHub, 6);
    Register(8, EConnector::ConnectorHub, 8);
    Register(2, EConnector::ConnectorMCBox, 1);
    Register(5, EConnector::ConnectorQV);
    Register(3, EConnector::ConnectorRaman);
    // Hub monochromator positions are sent as whole nm, with halves going to the even neighbour:
    // 450.5 gives 450 and 451.5 gives 452.
    Dev.SetPosValue(1, DevicePos::Single(450.5f));   // whole nm, halves to even
    Dev.SetPosValue(1, DevicePos::Single(451.5f));
    Dev.SetPosValue(4, DevicePos::Integer(90));
    // The turret position 2.0 goes to the hub as SetSampleTurretPos(2).
    Dev.SetPos(7, 2.0);
    // Function 8 means nothing to the hub: it is never under computer control, so the user is
    // asked (the function has no name).
    Prompt.QueueMsgBox(Ui::OK);
    // The hub has no move for function 8, so the hand-move box is shown; its name is empty, which
    // leaves the double space in the text.
    Dev.SetPos(8, 5.0);
    EXPECT_EQ(AskText(Prompt), QStringLiteral("The  is not under computer control.\r\n\r\nPlease move the device to position 5"));
    EXPECT_EQ(Hub.Calls, (QStringList{QStringLiteral("SetMonoPos(1,450)"), QStringLiteral("SetMonoPos(1,452)"),
                                      QStringLiteral("SetMopolPos(4,90)"), QStringLiteral("SetSampleTurretPos(2)")}));
    // The motor box gets the value as it came.
    Dev.SetPosValue(2, DevicePos::Integer(33));
    Dev.SetPos(2, 12.75);
    EXPECT_EQ(Box.Calls.List, (QStringList{QStringLiteral("SetPos(2,1,33)"), QStringLiteral("SetPos(2,2,12.75)")}));
    Dev.SetPosValue(5, DevicePos::Integer(45));
    EXPECT_EQ(Optics.Calls.List, QStringList{QStringLiteral("SetPos(5,45)")});
    Dev.SetPos(3, 640.25);
    EXPECT_EQ(Raman.Calls.List, QStringList{QStringLiteral("SetPos(640.25)")});
    // Of all these moves, only function 8 prompted the user.
    EXPECT_EQ(Prompt.Asks().size(), 1u);
}

TEST_F(DevicesTest, HandMoveBoxTexts) {
    struct Case { const char* name; qint32 df; qint32 connector; bool enabled; DevicePos value; QString text; };
    // The shared middle of the text for a registered device that is not under control.
    const QString notControlled = QStringLiteral(" is not under computer control.\r\n\r\nPlease move the device to position ");
    // Unregistered functions (connector 0) name the device kind in a "no computer controlled"
    // sentence; the polariser positions 0 and 90 get "(vertical)" and "(horizontal)" while 45.5
    // gets no suffix; registered monochromators add "nm".
    const Case cases[] = {
        {"unregistered mono", 1, 0, false, DevicePos::Integer(450),
         QStringLiteral("There is no computer controlled Excitation Monochromator available, please move the device to position 450")},
        {"unregistered polariser at 90", 5, 0, false, DevicePos::Integer(90),
         QStringLiteral("There is no computer controlled Emission Polariser 1 available, please move the device to position 90 (horizontal)")},
        {"unregistered polariser at 0", 4, 0, false, DevicePos::Single(0.0f),
         QStringLiteral("There is no computer controlled Excitation Polariser available, please move the device to position 0 (vertical)")},
        {"unregistered polariser at 45", 6, 0, false, DevicePos::Single(45.5f),
         QStringLiteral("There is no computer controlled Emission Polariser 2 available, please move the device to position 45.5")},
        {"unregistered turret", 7, 0, false, DevicePos::Integer(0),
         QStringLiteral("There is no computer controlled Motorised Sample Turret available, please move the device to position 0")},
        {"hub mono drive off", 1, 1, false, DevicePos::Integer(450),
         QStringLiteral("The Excitation Monochromator") + notControlled + QStringLiteral("450nm")},
        {"mono on the motor box, not enabled", 2, 2, false, DevicePos::Single(612.5f),
         QStringLiteral("The Emission Monochromator 1") + notControlled + QStringLiteral("612.5nm")},
        {"polariser on an unbuilt connector", 4, 3, false, DevicePos::Integer(90),
         QStringLiteral("The Excitation Polariser") + notControlled + QStringLiteral("90 (horizontal)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDevices d;
        FakeHub hub;
        FakeMCBox box;
        // Both carriers report the drive as disabled, so even a registered device is not under
        // control and the box is shown.
        hub.Enabled[c.df] = c.enabled;
        box.IsEnabled = c.enabled;
        d.SetHub(&hub);
        d.SetMCBox(&box);
        // Connector 0 in a case means the function is left unregistered.
        if (c.connector) {
            d.Add(c.df);
            d.SetConnector(c.df, c.connector);
            d.SetChannel(c.df, c.df);
        }
        Prompt.Clear();
        Prompt.QueueMsgBox(Ui::OK);
        d.SetPosValue(c.df, c.value);
        ASSERT_EQ(Prompt.Asks().size(), 1u);
        EXPECT_EQ(AskText(Prompt), c.text);
        EXPECT_EQ(Prompt.LastAsk().Style, Ui::Information);
        EXPECT_EQ(Prompt.LastAsk().Title, QStringLiteral("Move Device"));
        // While the box is shown, no carrier receives a move.
        EXPECT_TRUE(hub.Calls.isEmpty());
        EXPECT_TRUE(box.Calls.IsEmpty());
    }
}

// ---------------------------------------------------------------- enables

TEST_F(DevicesTest, EnabledIsAnsweredPerCarrier) {
    // Each case gives the function, the connector, the expected Enabled and the expected warning,
    // or nullptr for none.
    struct Case { qint32 df, connector; bool expected; const char* warning; };
    Hub.Enabled[2] = false;
    Hub.TurretPresent = false;
    Box.IsEnabled = false;
    // On the hub, function 2 follows its disabled flag, 7 follows TurretPresent, and 9 is none of
    // the hub's functions so it warns; the motor box follows IsEnabled; connectors 5 and 6 answer
    // true; connector 4 warns.
    const Case cases[] = {
        {1, 1, true, nullptr}, {2, 1, false, nullptr}, {5, 1, true, nullptr}, {7, 1, false, nullptr},
        {9, 1, false, "CDevices.Enabled: Case Else, DF = 9"},
        {3, 2, false, nullptr}, {4, 5, true, nullptr}, {1, 6, true, nullptr},
        {1, 4, false, "CDevices.Enabled: Case Else, aDevList(df).Connector = 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("df %1 connector %2").arg(c.df).arg(c.connector).toStdString());
        CDevices d;
        d.SetHub(&Hub);
        d.SetMCBox(&Box);
        d.Add(c.df);
        d.SetConnector(c.df, c.connector);
        NewLog();
        EXPECT_EQ(d.Enabled(c.df), c.expected);
        EXPECT_EQ(NewLog(), c.warning ? QStringList{W(QLatin1String(c.warning))} : QStringList{});
    }
}

TEST_F(DevicesTest, SwitchingADriveNeedsAHubMonochromatorChannel) {
    // Switching a hub monochromator off sends a single hub call.
    Register(1, EConnector::ConnectorHub, 2);
    Dev.SetEnabled(1, false);
    EXPECT_EQ(Hub.Calls, QStringList{QStringLiteral("SetMonoEnabled(1,0)")});

    // Function 4 on hub channel 5 is outside channels 1 to 3: a warning is logged and a critical
    // box is shown, whose text starts differently from the log line, and the hub gets no call.
    Register(4, EConnector::ConnectorHub, 5);
    Prompt.QueueMsgBox(Ui::OK);
    NewLog();
    Dev.SetEnabled(4, true);
    EXPECT_EQ(NewLog(), QStringList{W("CDevices.Enabled: Invalid channel (must be 1-3, actually: 5)")});
    EXPECT_EQ(AskText(Prompt), QStringLiteral("CDevice.Enabled [Let]: Invalid channel (must be 1-3, actually: 5)"));
    EXPECT_EQ(Prompt.LastAsk().Title, QStringLiteral("System Device Class"));
    EXPECT_EQ(Prompt.LastAsk().Style, Ui::Critical);

    // The motor box refuses with a warning, the QV function logs nothing and sends nothing, and
    // the unregistered 6 warns; the hub still has only its first call.
    Register(2, EConnector::ConnectorMCBox, 1);
    Register(3, EConnector::ConnectorQV);
    Dev.SetEnabled(2, true);
    Dev.SetEnabled(3, true);
    Dev.SetEnabled(6, true);
    EXPECT_EQ(NewLog(), (QStringList{W("CDevices.Enabled [Let]: attempt to set the Enabled property on the MC box"),
                                     W("CDevices.Enabled: device (DF = 6) not valid")}));
    EXPECT_EQ(Hub.Calls.size(), 1);
}

// ---------------------------------------------------------------- opto positions, shutters, calibration

TEST_F(DevicesTest, OptoPositionsAreRoutedAndTheTurretHasNone) {
    Register(2, EConnector::ConnectorHub, 2);
    Register(5, EConnector::ConnectorHub, 5);
    Register(7, EConnector::ConnectorHub, 6);
    Register(3, EConnector::ConnectorMCBox, 3);
    Register(4, EConnector::ConnectorQV);
    Register(1, EConnector::ConnectorRaman);
    // Opto positions keep the carrier's kind: hub monochromator Integer, hub polariser Single,
    // motor box Integer, QV Single; the unregistered 6 reads as Unregistered.
    EXPECT_EQ(Dev.OptoPos(2), DevicePos::Integer(302));
    EXPECT_EQ(Dev.OptoPos(5), DevicePos::Single(6.5f));
    EXPECT_EQ(Dev.OptoPos(3), DevicePos::Integer(17));
    EXPECT_EQ(Dev.OptoPos(4), DevicePos::Single(7.5f));
    EXPECT_EQ(Dev.OptoPos(6), DevicePos::Unregistered());
    NewLog();
    // The Raman link (connector 6) has no opto position, so it reads empty and warns.
    EXPECT_TRUE(Dev.OptoPos(1).IsEmpty());
    EXPECT_EQ(NewLog(), QStringList{W("CDevices.OptoPos: Case Else, aDevList(df).Connector = 6")});

    // The turret has no opto-coupler; the read and the write each log the warning, and two OK
    // answers are queued for the boxes.
    Prompt.QueueMsgBox(Ui::OK);
    Prompt.QueueMsgBox(Ui::OK);
    EXPECT_TRUE(Dev.OptoPos(7).IsEmpty());
    Dev.SetOptoPos(7, DevicePos::Integer(1));
    EXPECT_EQ(NewLog(), (QStringList{W("CDevices.OptoPos: This device does not have an opto-coupler, df = 7"),
                                     W("CDevices.OptoPos: This device does not have an opto-coupler, df = 7")}));
    EXPECT_EQ(AskText(Prompt), QStringLiteral("CDevice.OptoPos: This device does not have an opto-coupler."));
    EXPECT_EQ(Prompt.LastAsk().Title, QStringLiteral("System Device Class"));

    // The hub monochromator write rounds 310.5 to 310, the polariser keeps 3, the QV function
    // receives SetCalibration, and the unregistered 6 sends nothing.
    Dev.SetOptoPos(2, DevicePos::Single(310.5f));
    Dev.SetOptoPos(5, DevicePos::Integer(3));
    Dev.SetOptoPos(4, DevicePos::Integer(9));
    Dev.SetOptoPos(6, DevicePos::Integer(9));   // unregistered: nothing
    EXPECT_EQ(Hub.Calls, (QStringList{QStringLiteral("SetMonoOptoPos(2,310)"), QStringLiteral("SetMopolOptoPos(5,3)")}));
    EXPECT_EQ(Optics.Calls.List, QStringList{QStringLiteral("SetCalibration(4,9)")});
}

TEST_F(DevicesTest, ShuttersAreRoutedAndTheMotorBoxHasNone) {
    Register(1, EConnector::ConnectorHub, 1);
    Register(2, EConnector::ConnectorMCBox, 1);
    Register(3, EConnector::ConnectorQV);
    Register(4, EConnector::ConnectorRaman);
    // Shutter numbers come from each carrier's fake; the motor box has no shutter and answers -1,
    // and the unregistered 5 answers -1 with the connector warning.
    EXPECT_EQ(Dev.Shutter(1), 2);
    EXPECT_EQ(Dev.Shutter(2), -1);
    EXPECT_EQ(Dev.Shutter(3), 3);
    EXPECT_EQ(Dev.Shutter(4), 1);
    NewLog();
    EXPECT_EQ(Dev.Shutter(5), -1);
    EXPECT_EQ(NewLog(), QStringList{W("CDevices.Connector: request for an invalid device, DF = 5")});
    // Opening every shutter reaches only the hub, QV and Raman carriers, each sending ShutterOpen
    // as 2.
    for (qint32 df : {1, 2, 3, 4, 5}) Dev.SetShutter(df, EShutter::ShutterOpen);
    EXPECT_EQ(Hub.Calls, QStringList{QStringLiteral("SetMonoShutter(1,2)")});
    EXPECT_TRUE(Box.Calls.IsEmpty());
    EXPECT_EQ(Optics.Calls.List, QStringList{QStringLiteral("SetShutter(2)")});
    EXPECT_EQ(Raman.Calls.List, QStringList{QStringLiteral("SetShutter(2)")});
}

TEST_F(DevicesTest, CalibratingGoesToTheCarrierAndIsRefusedWhereItCannot) {
    Register(1, EConnector::ConnectorHub, 1);
    Register(2, EConnector::ConnectorMCBox, 4);
    Register(3, EConnector::ConnectorQV);
    Register(4, EConnector::ConnectorRaman);
    Register(5, EConnector::ConnectorCOM, 7);
    // The motor box fake is set to report calibration; the other fakes keep their own answers: the
    // hub and QV false, Raman true.
    Box.Calib = true;
    EXPECT_FALSE(Dev.Calibrating(1));
    EXPECT_TRUE(Dev.Calibrating(2));
    EXPECT_FALSE(Dev.Calibrating(3));
    EXPECT_TRUE(Dev.Calibrating(4));
    for (qint32 df = 1; df <= 4; ++df) Dev.SetCalibrating(df, true);
    EXPECT_EQ(Hub.Calls, QStringList{QStringLiteral("SetCalibrating(1)")});
    EXPECT_EQ(Box.Calls.List, QStringList{QStringLiteral("SetCalibrating(True)")});
    EXPECT_EQ(Optics.Calls.List, QStringList{QStringLiteral("SetCalibrating(True)")});
    EXPECT_EQ(Raman.Calls.List, QStringList{QStringLiteral("SetCalibrating(True)")});
    NewLog();
    // The COM connector (4) cannot calibrate: the read warns through its Case Else, and the write
    // warns with the connector and channel 4, 7.
    EXPECT_FALSE(Dev.Calibrating(5));
    Dev.SetCalibrating(5, true);
    EXPECT_EQ(NewLog(), (QStringList{W("CDevices.Calibrating: Case Else, aDevList(df).Connector = 4"),
                                     W("CDevices.Calibrating: this device cannot be calibrated, df = 5, connection and channel = 4, 7")}));
}

// ---------------------------------------------------------------- limits

TEST_F(DevicesTest, LimitsComeFromStoredOverridesOrTheCarrierDefaults) {
    Register(1, EConnector::ConnectorHub, 1);
    Register(2, EConnector::ConnectorHub, 2);
    Register(4, EConnector::ConnectorHub, 4);
    Register(7, EConnector::ConnectorHub, 6);
    Register(3, EConnector::ConnectorMCBox, 3);
    Register(5, EConnector::ConnectorMCBox, 5);
    Register(9, EConnector::ConnectorMCBox, 9);
    Register(6, EConnector::ConnectorQV);
    // The hub's keys, stored without the trailing backslash its reads name.
    Save("KVHub\\Motor", QStringLiteral("DeviceMax2"), QStringLiteral("650"));
    Save("KVHub\\Motor", QStringLiteral("DeviceMin1"), QStringLiteral("250"));
    Save("KVHub\\Motor", QStringLiteral("DeviceMinCalib1"), QStringLiteral("200.5"));
    Save("KVHub\\Motor", QStringLiteral("DeviceMin7"), QStringLiteral("3"));
    Save("MC", QStringLiteral("MaxFor3"), QStringLiteral("900"));
    Save("Settings\\QV", QStringLiteral("MaxFor6"), QStringLiteral("700"));

    // Each case gives the function's expected minimum, its minimum while calibrating, and its
    // maximum.
    struct Case { qint32 df; float min, minCalib, max; };
    // Function 1 takes its stored 250 and 200.5 with the hub default maximum 800; 2 takes the
    // stored maximum 650; polarisers default to 0 to 360; function 7 keeps 1 to 4 despite the
    // stored DeviceMin7; the motor box's 3 takes 900; QV's 6 defaults to a minimum of 200 and
    // takes 700.
    const Case cases[] = {
        {1, 250.0f, 200.5f, 800.0f}, {2, 0.0f, 0.0f, 650.0f}, {4, 0.0f, 0.0f, 360.0f}, {7, 1.0f, 1.0f, 4.0f},
        {3, 0.0f, 0.0f, 900.0f},     {5, 0.0f, 0.0f, 360.0f}, {6, 200.0f, 200.0f, 700.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.df);
        EXPECT_EQ(Dev.MinPos(c.df, false), c.min);
        EXPECT_EQ(Dev.MinPos(c.df, true), c.minCalib);
        EXPECT_EQ(Dev.MaxPos(c.df), c.max);
    }
    NewLog();
    // Function 9 on the motor box has no limits: both read -1 and warn, and the minimum's warning
    // keeps its space before the comma.
    EXPECT_EQ(Dev.MinPos(9, false), -1.0f);
    EXPECT_EQ(Dev.MaxPos(9), -1.0f);
    EXPECT_EQ(NewLog(), (QStringList{W("CDevices.MinPos: Case Else , DF = 9"), W("CDevices.MaxPos: Case Else, DF = 9")}));
    // A stored value wins over the default only when it is not -1.
    Save("MC", QStringLiteral("MinFor5"), QStringLiteral("-1"));
    EXPECT_EQ(Dev.MinPos(5, false), 0.0f);
    Save("MC", QStringLiteral("MinFor5"), QStringLiteral("10"));
    EXPECT_EQ(Dev.MinPos(5, false), 10.0f);
}

TEST_F(DevicesTest, LimitsOfTheRamanLinkAndOfTheUnbuiltConnectors) {
    Register(1, EConnector::ConnectorRaman);
    Register(2, EConnector::ConnectorDirect);
    Register(3, EConnector::ConnectorCOM);
    Register(8, EConnector::ConnectorHub, 8);
    // The Raman link answers fixed limits of 100 to 900.
    EXPECT_EQ(Dev.MinPos(1, false), 100.0f);
    EXPECT_EQ(Dev.MaxPos(1), 900.0f);
    NewLog();
    EXPECT_EQ(Dev.MinPos(2, false), 0.0f);
    EXPECT_EQ(Dev.MaxPos(2), 0.0f);
    EXPECT_EQ(Dev.MinPos(3, false), 0.0f);
    EXPECT_EQ(Dev.MaxPos(3), 0.0f);
    // The direct and COM connectors answer 0 with a warning each, and function 8 on the hub
    // answers a maximum of -1.
    EXPECT_EQ(Dev.MaxPos(8), -1.0f);
    EXPECT_EQ(NewLog(), (QStringList{W("CDevices.MinPos: device connection is direct, this was never implemented!"),
                                     W("CDevices.MaxPos: device connection is direct, this was never implemented!"),
                                     W("CDevices.MinPos: device connection is COM, this was never implemented!"),
                                     W("CDevices.MaxPos: device connection is COM, this was never implemented!"),
                                     W("CDevices.MaxPos: Case Else, DF = 8")}));
}

TEST_F(DevicesTest, AMalformedStoredLimitRaisesToTheCaller) {
    Register(1, EConnector::ConnectorHub, 1);
    Save("KVHub\\Motor", QStringLiteral("DeviceMax1"), QStringLiteral("wide"));
    // A stored limit that is not a number raises AppError to the caller instead of falling back to
    // the default.
    EXPECT_THROW(Dev.MaxPos(1), AppError);
}

// ---------------------------------------------------------------- names and homing

TEST_F(DevicesTest, NamesComeFromTheCarrier) {
    Register(1, EConnector::ConnectorHub, 1);
    Register(2, EConnector::ConnectorMCBox, 2);
    Register(3, EConnector::ConnectorQV);
    Register(4, EConnector::ConnectorRaman);
    Register(5, EConnector::ConnectorDirect);
    EXPECT_EQ(Dev.Name(1), QStringLiteral("Hub device 1"));
    EXPECT_EQ(Dev.Name(2), QStringLiteral("MC device 2"));
    EXPECT_EQ(Dev.Name(3), QStringLiteral("QV device 3"));
    EXPECT_EQ(Dev.Name(4), QStringLiteral("Raman device 4"));
    NewLog();
    // The direct connector has no name, so the function reads INVALID DEVICE and warns.
    EXPECT_EQ(Dev.Name(5), QStringLiteral("INVALID DEVICE"));
    EXPECT_EQ(NewLog(), QStringList{W("CDevices.Name: Case Else, aDevList(df).Connector = 3")});
}

TEST_F(DevicesTest, HomingOnTheHubAndTheMotorBox) {
    Register(1, EConnector::ConnectorHub, 1);
    Register(7, EConnector::ConnectorHub, 6);
    Register(2, EConnector::ConnectorMCBox, 2);
    Register(3, EConnector::ConnectorQV);
    NewLog();
    // FindOpto returns the carrier's answer: the hub 11 (for the internal turret too), the motor
    // box 21; QV returns 0 without any call and without logging.
    EXPECT_EQ(Dev.FindOpto(1), 11);
    EXPECT_EQ(Dev.FindOpto(7), 11);   // the internal turret
    EXPECT_EQ(Dev.FindOpto(2), 21);
    EXPECT_EQ(Dev.FindOpto(3), 0);
    EXPECT_EQ(Hub.Calls, (QStringList{QStringLiteral("FindOpto(1)"), QStringLiteral("FindOpto(7)")}));
    EXPECT_EQ(Box.Calls.List, QStringList{QStringLiteral("FindOpto(2)")});
    EXPECT_EQ(NewLog(), (QStringList{I("CDevices.FindOpto: calling FindOpto for Hub"), I("CDevices.FindOpto: calling FindOpto for Hub"),
                                     I("CDevices.FindOpto: calling FindOpto for MC")}));
}

TEST_F(DevicesTest, TheExternalTurretIsHomedAtItsStoredAddressOr70) {
    Register(7, EConnector::ConnectorHub, 6);
    // The stored "True" makes TurretIsExternal answer true, and homing then goes through
    // FindOptoExt.
    Save("KVHub\\Motor", QStringLiteral("IsTurretExternal"), QStringLiteral("True"));
    EXPECT_TRUE(Dev.TurretIsExternal());
    NewLog();
    // External homing returns 12; with no stored I2C address, it warns and uses 70.
    EXPECT_EQ(Dev.FindOpto(7), 12);
    EXPECT_EQ(NewLog(), (QStringList{I("CDevices.FindOpto: calibrating external (Hub) turret (FindOptoExt)..."),
                                     W("CDevices.FindOpto: no address found in registry for the external turret, defaulting to 70"),
                                     I("CDevices.FindOpto: I2C address for turret is 70"),
                                     I("CDevices.FindOpto: external turret calibration complete")}));
    // A stored 0 also falls back to 70, while 72 is used as stored.
    Save("KVHub\\Motor", QStringLiteral("ExternalTurretI2CAddress"), QStringLiteral("0"));
    Dev.FindOpto(7);
    Save("KVHub\\Motor", QStringLiteral("ExternalTurretI2CAddress"), QStringLiteral("72"));
    Dev.FindOpto(7);
    EXPECT_EQ(Hub.Calls, (QStringList{QStringLiteral("FindOptoExt(70)"), QStringLiteral("FindOptoExt(70)"),
                                      QStringLiteral("FindOptoExt(72)")}));
    // This stored address raises AppError instead of being sent.
    Save("KVHub\\Motor", QStringLiteral("ExternalTurretI2CAddress"), QStringLiteral("300"));
    EXPECT_THROW(Dev.FindOpto(7), AppError);
}

// ---------------------------------------------------------------- polarisers in and out of the beam

TEST_F(DevicesTest, OnlyTheSpectrometerMovesPolarisersOutOfTheBeam) {
    Register(4, EConnector::ConnectorQV);
    Register(5, EConnector::ConnectorHub, 5);
    // Only the QV polariser reports itself out of the beam; a hub polariser and the unregistered 6
    // report in.
    EXPECT_FALSE(Dev.IsMopolIn(4));
    EXPECT_TRUE(Dev.IsMopolIn(5));
    EXPECT_TRUE(Dev.IsMopolIn(6));
    EXPECT_TRUE(Dev.MoveMopolIn(4));
    EXPECT_TRUE(Dev.MoveMopolOut(4));
    EXPECT_EQ(Optics.Calls.List, (QStringList{QStringLiteral("MoveMopolIn(4)"), QStringLiteral("MoveMopolOut(4)")}));
    NewLog();
    // Moving a hub polariser in or out fails with a warning, and only the QV calls were recorded.
    EXPECT_FALSE(Dev.MoveMopolIn(5));
    EXPECT_FALSE(Dev.MoveMopolOut(5));
    EXPECT_EQ(NewLog(), (QStringList{W("CDevices.MoveMopolIn: request to move a non-QV mopol into the beam path!"),
                                     W("CDevices.MoveMopolOut: request to move a non-QV mopol out of the beam path! df = 5")}));
}

// ---------------------------------------------------------------- owners that are not there

TEST_F(DevicesTest, AReleasedOwnerAnswersAsAbsentAndNothingCrashes) {
    Register(1, EConnector::ConnectorQV);
    Register(2, EConnector::ConnectorHub, 2);
    Register(3, EConnector::ConnectorMCBox, 3);
    Register(4, EConnector::ConnectorRaman);
    // With every carrier released, reads answer as absent: QV position Single 0, shutters -1,
    // enables false, FindOpto 0, and GratingString "Unknown".
    Dev.SetQV(nullptr);
    Dev.SetHub(nullptr);
    Dev.SetMCBox(nullptr);
    Dev.SetCelvista(nullptr);
    EXPECT_EQ(Dev.PosValue(1), DevicePos::Single(0.0f));
    EXPECT_EQ(Dev.Shutter(1), -1);
    EXPECT_FALSE(Dev.Enabled(2));
    EXPECT_FALSE(Dev.Enabled(3));
    EXPECT_EQ(Dev.Shutter(4), -1);
    Prompt.QueueMsgBox(Ui::OK);
    // The absent hub's drive counts as off, so SetPos shows the hand-move box instead of calling
    // the released fake.
    Dev.SetPos(2, 450.0);   // the absent hub's drive is off: the user is asked
    EXPECT_EQ(Prompt.Asks().size(), 1u);
    EXPECT_EQ(Dev.FindOpto(3), 0);
    EXPECT_EQ(Dev.GratingString(2), QStringLiteral("Unknown"));
    EXPECT_TRUE(Hub.Calls.isEmpty());
}

// ---------------------------------------------------------------- the position kinds

TEST(DevicePosTest, KindsConvertAsTheProgramAlwaysRounded) {
    // FromDouble picks the kind: a whole number gives Integer, -1 gives Unregistered, a fraction
    // gives Single, and 40000 gives Single although it is whole.
    EXPECT_EQ(DevicePos::FromDouble(450.0), DevicePos::Integer(450));
    EXPECT_EQ(DevicePos::FromDouble(-1.0), DevicePos::Unregistered());
    EXPECT_EQ(DevicePos::FromDouble(12.5), DevicePos::Single(12.5f));
    EXPECT_EQ(DevicePos::FromDouble(40000.0), DevicePos::Single(40000.0f));
    // ToInteger rounds halves to the even neighbour: 2.5 gives 2 and 3.5 gives 4; for 40000 it
    // raises AppError.
    EXPECT_EQ(DevicePos::Single(2.5f).ToInteger(), 2);
    EXPECT_EQ(DevicePos::Single(3.5f).ToInteger(), 4);
    // An empty DevicePos reads as 0.0 and as empty text.
    EXPECT_EQ(DevicePos().ToDouble(), 0.0);
    EXPECT_EQ(DevicePos().Text(), QString());
    // Text prints a Single 0.1 as "0.1".
    EXPECT_EQ(DevicePos::Single(0.1f).Text(), QStringLiteral("0.1"));
    EXPECT_THROW(DevicePos::Single(40000.0f).ToInteger(), AppError);
}
