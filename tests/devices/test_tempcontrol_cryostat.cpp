// The cryostat's controller on a pty against a scripted ITC: its start-up into remote control,
// the status flags, readings and targets in each model's format, and the faults of the line:
// silence asks Retry or Cancel, an over-long reply is dropped, and neither is a reading.
#include "CTempControlCryostat.h"
#include "TempControlFixture.h"

using namespace TempTest;

namespace {

// The far end: commands up to CR; the control and flow words follow the C and A commands.
class ScriptedItc : public QObject {
public:
    explicit ScriptedItc(Serial::ByteLink& link) : m_link(link) {
        // Bytes may arrive in several pieces, so they are kept in m_pending until a CR completes a
        // command.
        connect(&m_link, &Serial::ByteLink::ReadyRead, this, [this] { OnData(); });
    }
    int Control = 0;    // remote 1 + unlocked 2
    int Flow = 0;       // heater auto 1 + gas auto 2
    QString Sensor = QStringLiteral("R+02982");
    QString SetPoint = QStringLiteral("R+02500");
    bool Refuse = false;
    bool Silent = false;
    bool Long = false;
    QStringList Commands;

private:
    void OnData() {
        m_pending += m_link.Read();
        // A single read may hold several commands; each is answered in order before the loop looks
        // for the next CR.
        for (qsizetype cr; (cr = m_pending.indexOf('\r')) >= 0;) {
            const QString c = QString::fromLatin1(m_pending.left(cr));
            m_pending.remove(0, cr + 1);
            Commands << c;
            // A silent or overlong device still records the command, so tests can see what was
            // sent even when nothing useful comes back.
            if (Silent) continue;
            if (Long) {
                m_link.Write(QByteArray(300, '9') + '\r');
                continue;
            }
            QString r;
            // The status reply carries Flow after "A" and Control after "C", so the values set by
            // the C and A commands come back in the next X.
            if (c == QLatin1String("X")) r = QStringLiteral("X0A%1C%2S00H1L0").arg(Flow).arg(Control);
            else if (c.startsWith(QLatin1Char('C'))) { Control = c.mid(1).toInt(); r = QStringLiteral("C"); }
            else if (c.startsWith(QLatin1Char('A'))) { Flow = c.mid(1).toInt(); r = QStringLiteral("A"); }
            else if (c == QLatin1String("R1")) r = Sensor;
            else if (c == QLatin1String("R0")) r = SetPoint;
            else if (c.startsWith(QLatin1Char('T'))) r = Refuse ? QStringLiteral("?") + c : QStringLiteral("T");
            else r = QStringLiteral("?") + c;
            m_link.Write(r.toLatin1() + '\r');
        }
    }
    Serial::ByteLink& m_link;
    QByteArray m_pending;
};

class Cryostat : public TempLinkTest {
protected:
    void SetUp() override {
        TempLinkTest::SetUp();
        QObject::disconnect(&line, nullptr, &sim, nullptr);   // the Modbus peer stays out of it
        Save(QStringLiteral("Settings\\TempControl\\Cryostat"), QStringLiteral("Port"), 5);
    }
    std::unique_ptr<CCryostat> Make(int model = CCryostat::ITC502) {
        Save(QStringLiteral("Settings\\TempControl\\Cryostat"), QStringLiteral("Model"), model);
        return std::make_unique<CCryostat>(com, ports, nullptr);
    }
    QStringList CommandsAfter(const std::function<void()>& call) {
        const qsizetype before = itc.Commands.size();
        call();
        // The wait lets commands still in flight at the end of the call reach the scripted end.
        QTest::qWait(10);
        return itc.Commands.mid(before);
    }
    ScriptedItc itc{line};
};

TEST(CryostatFormats, ReadingsByModel) {
    struct Case {
        qint32 Model;
        const char* Reply;
        std::optional<double> Kelvin;
    };
    // Model 1 replies are a fixed-width count of tenths: R+02982 is 298.2 K, while a short field
    // or a non-digit gives no value; model 2 replies are a free decimal: R298.25 is 298.25 K.
    const Case cases[] = {
        {1, "R+02982", 298.2}, {1, "R+00770", 77.0}, {1, "R+0298", std::nullopt}, {1, "R+02x82", std::nullopt},
        {1, "", std::nullopt}, {1, "?R1", std::nullopt}, {2, "R298.25", 298.25}, {2, "R77", 77.0},
        {2, "Rabc", std::nullopt}, {2, "", std::nullopt}, {3, "R+02982", 0.0},
    };
    for (const auto& c : cases) {
        const auto k = CCryostat::ParseKelvin(c.Model, QString::fromLatin1(c.Reply));
        ASSERT_EQ(k.has_value(), c.Kelvin.has_value()) << c.Model << " " << c.Reply;
        if (k) {
            EXPECT_NEAR(*k, *c.Kelvin, 1e-9) << c.Reply;
        }
    }
}

TEST(CryostatFormats, TargetsByModelAlwaysWithAPoint) {
    EXPECT_EQ(CCryostat::TargetCommand(1, 300.0), QStringLiteral("T03000"));
    EXPECT_EQ(CCryostat::TargetCommand(1, 77.0), QStringLiteral("T00770"));
    // Model 1 sends tenths of a kelvin in five digits, rounded: 250.55 K becomes 02506.
    EXPECT_EQ(CCryostat::TargetCommand(1, 250.55), QStringLiteral("T02506"));
    // Model 2 sends a plain decimal without a trailing ".0": 300 and 250.5.
    EXPECT_EQ(CCryostat::TargetCommand(2, 300.0), QStringLiteral("T300"));
    EXPECT_EQ(CCryostat::TargetCommand(2, 250.5), QStringLiteral("T250.5"));
    EXPECT_EQ(CCryostat::TargetCommand(3, 250.5), QStringLiteral("T"));
}

TEST_F(Cryostat, StartsInRemoteControlWithThePanelUnlockedAndTheHeaterOnAuto) {
    auto c = Make();
    ASSERT_TRUE(c->InitOK());
    // Every change of the control or flow word is bracketed by status reads: C1 for remote, then
    // C3 for remote and unlocked, then A1 for heater auto.
    EXPECT_EQ(itc.Commands, (QStringList{"X", "C1", "X", "X", "C3", "X", "X", "A1", "X"}));
    // The line runs at 9600 baud, with no parity, eight data bits and two stop bits.
    EXPECT_EQ(com.Settings(), QStringLiteral("9600,n,8,2"));
    EXPECT_EQ(ports.Owners.value(5), CCryostat::Name);
    EXPECT_TRUE(c->IsRemote());
    EXPECT_FALSE(c->IsLocked());
    EXPECT_TRUE(c->IsHeaterAuto());
    // Release: local control, panel unlocked.
    const QStringList last = CommandsAfter([&] { c.reset(); });
    // Release sends C2 twice, each time between status reads: local control with the panel
    // unlocked.
    EXPECT_EQ(last, (QStringList{"X", "C2", "X", "X", "C2", "X"}));
    EXPECT_TRUE(prompt.Asks().empty());
}

TEST_F(Cryostat, StatusFlagsComeFromTheStatusReplyAndEachSwitchKeepsTheOtherHalf) {
    auto c = Make();
    itc.Control = 3;
    itc.Flow = 1;
    // The flags hold only after GetStatus has read the scripted control word 3 and flow word 1.
    c->GetStatus();
    EXPECT_TRUE(c->IsRemote());
    EXPECT_FALSE(c->IsLocked());
    EXPECT_TRUE(c->IsHeaterAuto());
    EXPECT_FALSE(c->IsGasAuto());
    // Locking from control word 3 clears only the unlocked bit, which gives C1; the gas switch
    // from flow word 1 gives A3, and turning the heater off then gives A2, so each switch leaves
    // the other half of its word as it was.
    EXPECT_EQ(CommandsAfter([&] { c->Locked(true); }), (QStringList{"X", "C1", "X"}));
    EXPECT_EQ(CommandsAfter([&] { c->GasAuto(true); }), (QStringList{"X", "A3", "X"}));
    EXPECT_EQ(CommandsAfter([&] { c->HeaterAuto(false); }), (QStringList{"X", "A2", "X"}));
}

TEST_F(Cryostat, ReadsTheSensorAndTheSetPointInDegrees) {
    auto c = Make();
    // The sensor reply R+02982 is 298.2 K, and 298.2 − 273.15 gives 25.05 °C.
    EXPECT_EQ(c->CurrentTemp(), std::optional<float>(25.05f));
    const std::optional<float> target = c->TargetTemp();   // 250.0 K
    ASSERT_TRUE(target.has_value());
    EXPECT_NEAR(*target, -23.15f, 1e-4);
}

struct TargetCase {
    const char* Name;
    int Model;
    float Celsius;
    QStringList Sent;
};
void PrintTo(const TargetCase& c, std::ostream* os) { *os << c.Name; }

class CryostatTargets : public Cryostat, public ::testing::WithParamInterface<TargetCase> {};

TEST_P(CryostatTargets, SendTheModelsCommand) {
    auto c = Make(GetParam().Model);
    EXPECT_EQ(CommandsAfter([&] { c->SetTargetTemp(GetParam().Celsius); }), GetParam().Sent);
}

const TargetCase kTargets[] = {
    {"ITC502 at 300 K", 1, 26.85f, {"T03000"}},
    {"ITC503 at 300 K", 2, 26.85f, {"T300"}},
    {"ITC503 at 77 K", 2, -196.15f, {"T77"}},
    {"below 77 K", 1, -200.0f, {}},
    {"above 300 K", 1, 27.0f, {}},
};
INSTANTIATE_TEST_SUITE_P(TempCryostat, CryostatTargets, ::testing::ValuesIn(kTargets),
                         [](const auto& info) { return TestMain::CaseName(info.param.Name); });

TEST_F(Cryostat, ADeviceInLocalControlIsMadeRemoteFirst) {
    auto c = Make();
    // Control word 2 is local control with the panel unlocked, so the target must first switch the
    // device back to remote with C3.
    itc.Control = 2;   // someone took it to local control at the panel
    c->GetStatus();
    const QStringList sent = CommandsAfter([&] { EXPECT_TRUE(c->SetTargetTemp(0.0f)); });
    ASSERT_GE(sent.size(), 2);
    EXPECT_EQ(sent.mid(0, 3), (QStringList{"X", "C3", "X"}));
    // 0 °C is 273.15 K, which is sent in tenths as 02732.
    EXPECT_EQ(sent.last(), QStringLiteral("T02732"));
}

TEST_F(Cryostat, ARefusedOrUnansweredTargetIsReportedAsFailed) {
    auto c = Make();
    itc.Refuse = true;
    EXPECT_FALSE(c->SetTargetTemp(0.0f));
    // The log quotes both the command sent and the refusal that came back.
    EXPECT_TRUE(LogHas(QStringLiteral("CCryostat.TargetTemp: T02732 command failed, s = ?T02732")));
    itc.Refuse = false;
    itc.Silent = true;
    prompt.QueueMsgBox(Ui::Cancel);
    prompt.QueueMsgBox(Ui::OK);
    EXPECT_FALSE(c->SetTargetTemp(0.0f));
    // Silence raises a Retry/Cancel box; the Cancel queued for it sets AbortComms, and the OK
    // answers the box that follows.
    EXPECT_EQ(prompt.Asks()[0].Style, Ui::RetryCancel + Ui::Exclamation);
    EXPECT_TRUE(prompt.Asks()[0].Text.startsWith(QStringLiteral("Communications with the temperature controller timed out.")));
    EXPECT_TRUE(c->AbortComms());
    // Once AbortComms is set, a reading sends nothing and yields no reading.
    EXPECT_TRUE(CommandsAfter([&] { EXPECT_EQ(c->CurrentTemp(), std::nullopt); }).isEmpty());
}

TEST_F(Cryostat, ASilentStartWithRetryKeepsTryingAndCancelLeavesItUnavailable) {
    itc.Silent = true;
    prompt.QueueMsgBox(Ui::Retry);
    prompt.QueueMsgBox(Ui::Cancel);
    prompt.QueueMsgBox(Ui::OK);
    auto c = Make();
    EXPECT_FALSE(c->InitOK());
    // Retry resends the status request; Cancel then gives up, and the device frees its port.
    EXPECT_EQ(itc.Commands.mid(0, 2), (QStringList{"X", "X"}));   // the retry resent the status request
    EXPECT_TRUE(ports.Owners.isEmpty());
    EXPECT_TRUE(LogHas(QStringLiteral("CCryostat.Class_Initialize: init failed, freeing port")));
}

TEST_F(Cryostat, AnOverlongReplyIsDroppedWithoutABoxAndIsNoReading) {
    auto c = Make();
    itc.Long = true;
    // The 300-byte reply overflows the reply buffer, is discarded without a box, and does not set
    // AbortComms, so the next exchange goes ahead normally.
    EXPECT_EQ(c->CurrentTemp(), std::nullopt);
    EXPECT_TRUE(prompt.Asks().empty());
    EXPECT_TRUE(LogHas(QStringLiteral("overflowed the reply buffer and was discarded")));
    EXPECT_FALSE(c->AbortComms());
    itc.Long = false;
    EXPECT_EQ(c->CurrentTemp(), std::optional<float>(25.05f));   // the line works again
}

TEST_F(Cryostat, ThroughCTempControlItGetsTheSavedTargetBack) {
    Save(QStringLiteral("Settings\\TempControl"), QStringLiteral("Type"), 2);
    Save(QStringLiteral("Settings\\TempControl"), QStringLiteral("TargetTemp"), QStringLiteral("-100"));
    Save(QStringLiteral("Settings\\TempControl\\Cryostat"), QStringLiteral("Model"), 2);
    // Type 2 builds the cryostat through CTempControl, which writes the saved -100 °C back as
    // 173.15 K in model 2's format.
    CTempControl control(CTempControl::Surroundings{&com, &ports, {}, {}});
    ASSERT_TRUE(control.InitOK());
    EXPECT_TRUE(itc.Commands.contains(QStringLiteral("T173.15")));
}

// In the program the window's receive handler owns the port's events and hands the bytes to
// the framing it keeps; the controller reads its replies from that same framing.
TEST_F(Cryostat, AHandlerThatHandsThePortsBytesOnServesTheControllerAsItsOwnFramingDoes) {
    // The name given to the framing is the prefix of its overflow log line, which is checked
    // below.
    TempReplyFrames frames(QStringLiteral("AFMain.TempCOM_OnComm"));
    QObject handler;
    QObject::connect(&com, &Serial::CommControl::OnComm, &handler, [&] {
        // Only receive events hand bytes to the framing; all other comm events are ignored by this
        // handler.
        if (com.CommEventValue() == Serial::CommControl::EvReceive) frames.Take(com.InputBytes());
    });
    Save(QStringLiteral("Settings\\TempControl\\Cryostat"), QStringLiteral("Model"), CCryostat::ITC502);
    // The framing is passed in, so the cryostat reads its replies from it instead of from a
    // framing of its own.
    CCryostat c(com, ports, &frames);
    ASSERT_TRUE(c.InitOK());
    EXPECT_EQ(c.CurrentTemp(), std::optional<float>(25.05f));
    itc.Long = true;
    EXPECT_EQ(c.CurrentTemp(), std::nullopt);
    // The overflow is recorded by the shared framing, and the next reading still succeeds through
    // it.
    EXPECT_TRUE(frames.Overflowed());
    EXPECT_TRUE(LogHas(QStringLiteral("AFMain.TempCOM_OnComm: return buffer abRetBuf overflowed!")));
    itc.Long = false;
    EXPECT_EQ(c.CurrentTemp(), std::optional<float>(25.05f));
    EXPECT_TRUE(prompt.Asks().empty());
}

} // namespace
