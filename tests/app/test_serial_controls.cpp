// The window's serial controls and what the hub link needs of the window.
#include "ByteLink.h"
#include "ComMap.h"
#include "CommControl.h"
#include "IKVHubHost.h"
#include "MainWindowFixture.h"
#include "Tool.h"
#include "ToolBarModel.h"
#include <QDialog>
#include <QTest>
#include <QTimer>

// The controller's reply is written in two pieces with a 30 ms pause between them, so the window
// has to join "R1=2" and "5.0\r" into one reply before it counts it as complete.
TEST_F(MainWindowTest, TheTemperaturePortDeliversTheControllersReplyToTheWindow) {
    MainWindowHost& h = Make();
    Serial::PtyPeer controller;
    ASSERT_TRUE(controller.Open()) << controller.LastError().toStdString();
    // The registry maps port 7 to the pseudo-terminal's slave path, so opening port 7 opens the
    // far end of the controller peer.
    ASSERT_TRUE(Serial::WriteSerialComm(AppPaths::Registry(), {{7, controller.SlavePath()}}));
    // The window and the host must hold the same port object; otherwise bytes read by the host's
    // port would never reach the window's reply.
    ASSERT_EQ(window->TempCOM, h.TempCOM);
    ASSERT_TRUE(h.TempCOM->SetCommPort(7));
    // A receive threshold of 1 lets every incoming byte fire the port's receive handling, so the
    // first piece is seen before the second is written.
    ASSERT_TRUE(h.TempCOM->SetRThreshold(1));
    ASSERT_TRUE(h.TempCOM->SetPortOpen(true)) << h.TempCOM->ErrorText().toStdString();

    // Clearing first keeps bytes left from earlier traffic out of the reply that is compared
    // below.
    window->TempCOM_ClearReply();
    ASSERT_TRUE(controller.Write("R1=2"));
    QTest::qWait(30);
    ASSERT_TRUE(controller.Write("5.0\r"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->TempReplies->Complete(); }, 2000));
    EXPECT_EQ(window->TempReplies->Reply(), QByteArray("R1=25.0\r"));
    h.TempCOM->SetPortOpen(false);
}

// The hub talks to the window only through its host interface, and each setter is checked by the
// matching state on the window's own timer and toolbar tool.
TEST_F(MainWindowTest, TheHubPausesTheThermometerAndGreysStartThroughTheWindow) {
    SimulatedInstrument();
    MainWindowHost& h = Loaded();
    IKVHubHost& hubHost = h.HubHost();
    h.tmrSampleThermo->start();
    EXPECT_TRUE(hubHost.SampleThermoTimerEnabled());
    hubHost.SetSampleThermoTimerEnabled(false);
    EXPECT_FALSE(h.tmrSampleThermo->isActive());
    hubHost.SetSampleThermoTimerEnabled(true);
    EXPECT_TRUE(h.tmrSampleThermo->isActive());
    h.tmrSampleThermo->stop();

    Tool* start = window->abarMain->FindTool(QStringLiteral("Start"));
    ASSERT_NE(start, nullptr);
    // Whatever state Start has, it is flipped and then restored, so the check doesn't depend on
    // how loading left the toolbar.
    const bool was = start->Enabled();
    EXPECT_EQ(hubHost.StartToolEnabled(), was);
    hubHost.SetStartToolEnabled(!was);
    EXPECT_EQ(start->Enabled(), !was);
    hubHost.SetStartToolEnabled(was);

    // The timed exchanges' rule: a window that waits for the user holds them.
    EXPECT_FALSE(hubHost.AWindowWaitsForTheUser());
    // Showing a modal dialog is enough to count as waiting for the user, and hiding it ends that.
    QDialog box;
    box.setModal(true);
    box.show();
    EXPECT_TRUE(hubHost.AWindowWaitsForTheUser());
    box.hide();
    EXPECT_FALSE(hubHost.AWindowWaitsForTheUser());
}
