// The temperature panels and the cryostat's reply buffer.
#include "HwClickFixture.h"
#include "StatusPanelBar.h"
#include <QApplication>
#include <QDialog>
#include <QTimer>

namespace {

// Panel looks up a status panel by key. IconIs compares cache keys, so it holds only when the
// panel shows the very image stored under that icon name.
class TemperatureTest : public HwClickTest {
protected:
    StatusPanel& Panel(const char* key) { return *w.sbarMain->Panel(QString::fromLatin1(key)); }
    bool IconIs(const char* panel, const char* icon) {
        return Panel(panel).Icon().cacheKey() == w.IconPicture(QString::fromLatin1(icon)).cacheKey();
    }
    static int Count(const QString& text, const QString& what) { return static_cast<int>(text.count(what)); }
};

} // namespace

// With target 20 the text says where the reading lies; 20.0 is written as "20".
TEST_F(TemperatureTest, ControllerReadingShowsItsPlaceRelativeToTheTarget) {
    temp.Target = 20.0f;
    w.TempControl_Temperature(19.5f);
    EXPECT_EQ(Panel("TEMP").Text(), QStringLiteral("19.5 °C (below target)"));
    w.TempControl_Temperature(20.25f);
    EXPECT_EQ(Panel("TEMP").Text(), QStringLiteral("20.25 °C (above target)"));
    w.TempControl_Temperature(20.0f);
    EXPECT_EQ(Panel("TEMP").Text(), QStringLiteral("20 °C (target reached)"));
    // Without RaiseTarget the panel drops the relation but keeps the trailing space.
    temp.RaiseTarget = false;
    w.TempControl_Temperature(20.0f);
    EXPECT_EQ(Panel("TEMP").Text(), QStringLiteral("20 °C "));
}

TEST_F(TemperatureTest, ArrivalIsLoggedOnceUntilTheReadingLeavesTheBand) {
    const QString line = QStringLiteral("AFMain.TempControl_TargetReached: 20");
    // The first arrival at 20 is logged; the second one, while the reading has not moved, is not.
    w.TempControl_Temperature(20.0f);
    w.TempControl_TargetReached(20.0f);
    w.TempControl_Temperature(20.0f);
    w.TempControl_TargetReached(20.0f);
    // Within 0.5 degrees the arrival stays logged.
    w.TempControl_Temperature(20.5f);
    w.TempControl_TargetReached(20.0f);
    EXPECT_EQ(Count(LogText(), line), 1);
    // Further away, the next arrival is logged again.
    w.TempControl_Temperature(20.75f);
    w.TempControl_TargetReached(20.0f);
    EXPECT_EQ(Count(LogText(), line), 2);
}

// The reading shows the green icon and starts a single-shot 150 ms timer. Ending that blink puts
// the red icon back, so nothing waits in between.
TEST_F(TemperatureTest, EachReadingBlinksTheIconWithoutBlocking) {
    w.TempControl_Temperature(21.0f);
    EXPECT_TRUE(IconIs("TEMP", "TEMP_GREEN"));
    ASSERT_NE(w.tmrTempBlink, nullptr);
    EXPECT_TRUE(w.tmrTempBlink->isActive());
    EXPECT_TRUE(w.tmrTempBlink->isSingleShot());
    EXPECT_EQ(w.tmrTempBlink->interval(), 150);
    w.EndTempBlink(QStringLiteral("TEMP"));
    EXPECT_TRUE(IconIs("TEMP", "TEMP_RED"));
}

TEST_F(TemperatureTest, ThermometerShowsTheSampleTemperatureOrNoReading) {
    StatusPanel& p = Panel("THERMO");
    // The panel starts hidden; a reading makes it visible.
    p.SetVisible(false);
    hub.SampleTemp = 21.5f;
    w.tmrSampleThermo_Timer();
    EXPECT_EQ(p.Text(), QStringLiteral(" 21.5 °C "));
    EXPECT_TRUE(p.Visible());
    EXPECT_TRUE(IconIs("THERMO", "TEMP_GREEN"));
    EXPECT_TRUE(w.tmrThermoBlink && w.tmrThermoBlink->isActive());

    // 0.25 shows "No reading", while -0.75 is shown as a temperature, so the sign alone does not
    // decide.
    hub.SampleTemp = 0.25f;
    w.tmrSampleThermo_Timer();
    EXPECT_EQ(p.Text(), QStringLiteral(" No reading "));
    hub.SampleTemp = -0.75f;
    w.tmrSampleThermo_Timer();
    EXPECT_EQ(p.Text(), QStringLiteral(" -0.75 °C "));
}

// While the hub is sending, the tick asks nothing and leaves the panel text; it only logs why.
TEST_F(TemperatureTest, ThermometerTickDuringAHubExchangeIsSkipped) {
    hub.Sending = true;
    Panel("THERMO").SetText(QStringLiteral(" 0 °C "));
    w.tmrSampleThermo_Timer();   // no fatal end: HwFatal would be thrown
    EXPECT_FALSE(hub.Asks.Has(QStringLiteral("GetSampleTemp")));
    EXPECT_EQ(Panel("THERMO").Text(), QStringLiteral(" 0 °C "));
    EXPECT_TRUE(LogText().contains(QStringLiteral("AFMain.tmrSampleThermo_Timer: a hub command exchange is under way")));
}

// A box or a file dialog up: the reading's reply would be waited for beneath it, so the tick
// sends nothing, and the first tick after the window has gone reads again.
TEST_F(TemperatureTest, ThermometerTickUnderAWindowThatWaitsForTheUserSendsNothing) {
    // Two ticks under the modal box send nothing and log the reason once. The first tick after the
    // box is hidden reads 21.5.
    hub.SampleTemp = 21.5f;
    Panel("THERMO").SetText(QStringLiteral(" 0 °C "));
    QDialog box;
    box.setModal(true);
    box.show();
    ASSERT_EQ(QApplication::activeModalWidget(), &box);
    w.tmrSampleThermo_Timer();
    w.tmrSampleThermo_Timer();
    EXPECT_FALSE(hub.Asks.Has(QStringLiteral("GetSampleTemp")));
    EXPECT_EQ(Panel("THERMO").Text(), QStringLiteral(" 0 °C "));
    EXPECT_EQ(Count(LogText(), QStringLiteral("AFMain.tmrSampleThermo_Timer: a window waits for the user")), 1);
    box.hide();
    w.tmrSampleThermo_Timer();
    EXPECT_TRUE(hub.Asks.Has(QStringLiteral("GetSampleTemp")));
    EXPECT_EQ(Panel("THERMO").Text(), QStringLiteral(" 21.5 °C "));
}

// Only event 2 adds its bytes to the reply. The reply is complete only when the last chunk ends in
// a carriage return.
TEST_F(TemperatureTest, ReplyCompletesOnlyWhenAChunkEndsInCarriageReturn) {
    w.TempCOM_ClearReply();
    w.TempCOM_OnComm(2, QByteArray("R1"));
    EXPECT_FALSE(w.TempReplies->Complete());
    // A carriage return inside a chunk does not complete the reply.
    w.TempCOM_OnComm(2, QByteArray("=2\r5"));
    EXPECT_FALSE(w.TempReplies->Complete());
    // Other events are ignored.
    w.TempCOM_OnComm(1, QByteArray("\r"));
    EXPECT_FALSE(w.TempReplies->Complete());
    w.TempCOM_OnComm(2, QByteArray(".0\r"));
    EXPECT_TRUE(w.TempReplies->Complete());
    // The earlier carriage return stays inside the reply.
    EXPECT_EQ(w.TempReplies->Reply(), QByteArray("R1=2\r5.0\r"));

    w.TempCOM_ClearReply();
    EXPECT_TRUE(w.TempReplies->Reply().isEmpty());
    EXPECT_FALSE(w.TempReplies->Complete());
}

// A reply of exactly Capacity bytes, carriage return included, completes without overflow.
TEST_F(TemperatureTest, OverlongReplyIsDiscardedAndTheExchangeFails) {
    w.TempCOM_ClearReply();
    // Exactly the buffer's size fits.
    w.TempCOM_OnComm(2, QByteArray(TempReplyFrames::Capacity - 1, 'x') + '\r');
    EXPECT_TRUE(w.TempReplies->Complete());
    EXPECT_FALSE(w.TempReplies->Overflowed());

    w.TempCOM_ClearReply();
    // The 200 and 101 bytes together must overflow. The buffer is then emptied and flagged, and
    // the exchange fails with a log line.
    w.TempCOM_OnComm(2, QByteArray(200, 'x'));
    w.TempCOM_OnComm(2, QByteArray(100, 'y') + '\r');   // no fatal end: HwFatal would be thrown
    EXPECT_TRUE(w.TempReplies->Overflowed());
    EXPECT_FALSE(w.TempReplies->Complete());
    EXPECT_TRUE(w.TempReplies->Reply().isEmpty());
    EXPECT_TRUE(LogText().contains(QStringLiteral("AFMain.TempCOM_OnComm: return buffer abRetBuf overflowed!")));
    // The tail of the long reply cannot pass for a reply.
    w.TempCOM_OnComm(2, QByteArray("zz\r"));
    EXPECT_FALSE(w.TempReplies->Complete());
    // The next exchange starts clean.
    w.TempCOM_ClearReply();
    w.TempCOM_OnComm(2, QByteArray("OK\r"));
    EXPECT_TRUE(w.TempReplies->Complete());
    EXPECT_EQ(w.TempReplies->Reply(), QByteArray("OK\r"));
}
