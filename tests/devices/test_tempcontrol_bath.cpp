// The water bath's binary frames and the circulator's commands: their bytes, the check of the
// bath's replies, the circulator's reply texts; then both on a pty against a scripted device:
// start-up, release, and faults that are logged (never boxed) and never read as temperatures.
#include "CTempControlBath.h"
#include "TempControlFixture.h"

using namespace TempTest;

namespace {

TEST(WaterBathFrames, RequestsAreTheseBytes) {
    // A request with no data carries the command byte at index 3 and a zero count; the test's
    // BathAnswer reads the command from that position.
    EXPECT_EQ(CWaterBath::Frame(0x20), Hex("CA00012000DE"));
    EXPECT_EQ(CWaterBath::Frame(0x70), Hex("CA000170008E"));
    EXPECT_EQ(CWaterBath::Frame(0xF0, CWaterBath::SetPointData(25.0f)), Hex("CA0001F00200FA12"));
    EXPECT_EQ(CWaterBath::Frame(0xF0, CWaterBath::SetPointData(-5.0f)), Hex("CA0001F002FFCE3F"));
    // Two's complement both ways: -30.0 is FE D4, not the FF D4 that would read back -4.4.
    EXPECT_EQ(CWaterBath::SetPointData(-30.0f), Hex("FED4"));
    EXPECT_EQ(CWaterBath::SetPointData(0.25f), Hex("0002"));   // 2.5 tenths: half to even
    EXPECT_EQ(CWaterBath::SetPointData(150.0f), Hex("05DC"));
}

TEST(WaterBathFrames, RepliesAreCheckedBeforeTheirValueIsBelieved) {
    // Each reply is built with the same Frame used for requests, so each case below spoils one
    // property of an otherwise well-formed nine-byte reply.
    const auto reply = [](quint8 cmd, const char* data) { return CWaterBath::Frame(cmd, Hex(data)); };
    struct Case {
        const char* Name;
        QByteArray Reply;
        std::optional<float> Value;
    };
    QByteArray badSum = reply(0x20, "1100FA");
    // Index 8 is the last byte of the nine, the checksum; flipping one of its bits must be enough
    // to reject the reply.
    badSum[8] = static_cast<char>(badSum.at(8) ^ 1);
    QByteArray badLead = reply(0x20, "1100FA");
    badLead[0] = char(0xCB);
    const Case cases[] = {
        {"25.0", reply(0x20, "1100FA"), 25.0f},
        {"-5.0", reply(0x20, "11FFCE"), -5.0f},
        {"-30.0", reply(0x20, "11FED4"), -30.0f},
        {"wrong checksum", badSum, std::nullopt},
        {"wrong lead byte", badLead, std::nullopt},
        {"answer to another command", reply(0x70, "1100FA"), std::nullopt},
        {"eight bytes", reply(0x20, "1100FA").left(8), std::nullopt},
        {"ten bytes", reply(0x20, "1100FA") + Hex("00"), std::nullopt},
        {"count not three", reply(0x20, "1100"), std::nullopt},
    };
    // Every case asks as command 0x20, so a reply echoing 0x70 is refused although its data is
    // well formed.
    for (const auto& c : cases) EXPECT_EQ(CWaterBath::ReplyValue(0x20, c.Reply), c.Value) << c.Name;
}

TEST(ArcticCommands, RepliesAndSetPoints) {
    // The value is rounded to one decimal place: 21.37 becomes 21.4 and -5.04 becomes -5.0, with
    // or without a space after the prefix.
    EXPECT_EQ(CThermoArctic::ValueAfter(QStringLiteral("T1 21.37\r\n"), QStringLiteral("T1"), 2), 21.4f);
    EXPECT_EQ(CThermoArctic::ValueAfter(QStringLiteral("T1-5.04\r\n"), QStringLiteral("T1"), 2), -5.0f);
    EXPECT_EQ(CThermoArctic::ValueAfter(QStringLiteral("SP 25.0\r\n"), QStringLiteral("SP"), 3), 25.0f);
    // A non-numeric field, or a reply without the prefix, gives no value.
    EXPECT_EQ(CThermoArctic::ValueAfter(QStringLiteral("T1 ---\r\n"), QStringLiteral("T1"), 2), std::nullopt);
    EXPECT_EQ(CThermoArctic::ValueAfter(QStringLiteral("ERR\r\n"), QStringLiteral("T1"), 2), std::nullopt);
    // The set-point command drops a trailing ".0": 25.5 keeps its decimal, while -5.0 is sent as
    // "-5".
    EXPECT_EQ(CThermoArctic::SetPointCommand(25.5f), QStringLiteral("W SP 25.5"));
    EXPECT_EQ(CThermoArctic::SetPointCommand(-5.0f), QStringLiteral("W SP -5"));
}

// The far end of either bath: what arrives is recorded, Respond answers it.
class ScriptedBath : public QObject {
public:
    explicit ScriptedBath(Serial::ByteLink& link) : m_link(link) {
        // Each burst that arrives is appended to Received whole, and a reply is written only when
        // Respond returns bytes; with no Respond, the scripted end stays silent.
        connect(&m_link, &Serial::ByteLink::ReadyRead, this, [this] {
            const QByteArray in = m_link.Read();
            Received += in;
            const QByteArray out = Respond ? Respond(in) : QByteArray();
            if (!out.isEmpty()) m_link.Write(out);
        });
    }
    std::function<QByteArray(const QByteArray&)> Respond;
    QByteArray Received;

private:
    Serial::ByteLink& m_link;
};

class Baths : public TempLinkTest {
protected:
    void SetUp() override {
        TempLinkTest::SetUp();
        // The simulated controller is detached from the line so that only the scripted bath
        // answers.
        QObject::disconnect(&line, nullptr, &sim, nullptr);
        // Port 5 is saved for both devices; the tests then expect the port manager to list port 5
        // as owned under the device's name.
        for (const char* s : {"WaterBath", "ThermoArctic"})
            Save(QStringLiteral("Settings\\TempControl\\") + QLatin1String(s), QStringLiteral("Port"), 5);
    }
    ScriptedBath bath{line};
};

QByteArray BathAnswer(const QByteArray& request) {
    // Index 3 of a request is its command and indexes 5 and 6 are a set point's two data bytes,
    // which the reply to 0xF0 echoes back after the 0x11 byte.
    const quint8 cmd = static_cast<quint8>(request.at(3));
    if (cmd == 0xF0) return CWaterBath::Frame(cmd, Hex("11") + request.mid(5, 2));
    // Command 0x20 gets the data that ReplyValue reads as 25.0; every other command gets the data
    // it reads as -5.0, which TargetTemp returns.
    return CWaterBath::Frame(cmd, Hex(cmd == 0x20 ? "1100FA" : "11FFCE"));
}

TEST_F(Baths, TheWaterBathStartsOnAReadingAndReadsAndWrites) {
    bath.Respond = BathAnswer;
    CWaterBath b(com, ports);
    ASSERT_TRUE(b.InitOK());
    // Start-up sends exactly one reading request and succeeds only on a valid answer to it.
    EXPECT_EQ(bath.Received, CWaterBath::Frame(0x20));
    EXPECT_EQ(com.Settings(), QStringLiteral("19200,n,8,1"));
    EXPECT_EQ(ports.Owners.value(5), CWaterBath::Name);
    EXPECT_EQ(b.CurrentTemp(), std::optional<float>(25.0f));
    EXPECT_EQ(b.TargetTemp(), std::optional<float>(-5.0f));
    bath.Received.clear();
    EXPECT_TRUE(b.SetTargetTemp(-30.0f));
    // The last byte is computed here as the complement of the sum of every byte after the lead
    // byte 0xCA.
    EXPECT_EQ(bath.Received, Hex("CA0001F002FED4") + QByteArray(1, static_cast<char>(~quint8(0x00 + 0x01 + 0xF0 + 0x02 + 0xFE + 0xD4))));
    EXPECT_TRUE(prompt.Asks().empty());
}

TEST_F(Baths, AShortOrGarbledBathReplyIsLoggedAndIsNoReading) {
    bath.Respond = BathAnswer;
    CWaterBath b(com, ports);
    ASSERT_TRUE(b.InitOK());
    // Cut to eight bytes, the reply makes the exchange time out and log both the shortfall and the
    // timeout.
    bath.Respond = [](const QByteArray& r) { return BathAnswer(r).left(8); };
    EXPECT_EQ(b.CurrentTemp(), std::nullopt);
    EXPECT_TRUE(LogHas(QStringLiteral("CWaterBath.SendString: timed out")));
    EXPECT_TRUE(LogHas(QStringLiteral("CWaterBath.SendString: received 8, expected 9")));
    bath.Respond = [](const QByteArray& r) {
        QByteArray a = BathAnswer(r);
        // Bit 4 of the checksum byte is flipped; a reading and a set-point write both fail on it.
        a[8] = static_cast<char>(a.at(8) ^ 0x10);
        return a;
    };
    EXPECT_EQ(b.CurrentTemp(), std::nullopt);
    EXPECT_FALSE(b.SetTargetTemp(20.0f));
    EXPECT_TRUE(LogHas(QStringLiteral("CWaterBath.CurrentTemp: SendString failed")));
    EXPECT_TRUE(prompt.Asks().empty());   // the baths never ask
    bath.Respond = BathAnswer;
    EXPECT_EQ(b.CurrentTemp(), std::optional<float>(25.0f));   // and never give up
}

TEST_F(Baths, ASilentBathAtStartUpGivesItsPortBack) {
    // No Respond is set, so start-up times out, and the port is handed back to the port manager.
    CWaterBath b(com, ports);
    EXPECT_FALSE(b.InitOK());
    EXPECT_TRUE(ports.Owners.isEmpty());
    EXPECT_TRUE(LogHas(QStringLiteral("CWaterBath.Class_Initialize: init failed, freeing port")));
    EXPECT_TRUE(prompt.Asks().empty());
}

QByteArray ArcticAnswer(const QByteArray& in) {
    // Only the two read commands are answered, so "W GO 1" and the set-point and release commands
    // get no reply.
    if (in.startsWith("R T1")) return "T1 21.37\r\n";
    if (in.startsWith("R SP")) return "SP 18.0\r\n";
    return {};
}

TEST_F(Baths, TheCirculatorIsStartedAndReleasedAndReadsAndWritesText) {
    bath.Respond = ArcticAnswer;
    auto a = std::make_unique<CThermoArctic>(com, ports);
    ASSERT_TRUE(a->InitOK());
    // The wait lets the unanswered "W GO 1" reach the scripted end before Received is checked.
    QTest::qWait(10);
    EXPECT_EQ(bath.Received, QByteArray("R T1\r\nW GO 1\r\n"));
    EXPECT_EQ(a->CurrentTemp(), std::optional<float>(21.4f));
    EXPECT_EQ(a->TargetTemp(), std::optional<float>(18.0f));
    bath.Received.clear();
    EXPECT_TRUE(a->SetTargetTemp(22.5f));
    // Destroying the circulator sends its release command after the set point.
    a.reset();
    QTest::qWait(10);
    EXPECT_EQ(bath.Received, QByteArray("W SP 22.5\r\nW RR -1\r\n"));
    EXPECT_TRUE(prompt.Asks().empty());
}

TEST_F(Baths, ACirculatorReplyWithoutLineFeedIsNoReading) {
    bath.Respond = ArcticAnswer;
    CThermoArctic a(com, ports);
    ASSERT_TRUE(a.InitOK());
    // A reply ending in CR without LF never completes, so the exchange times out and yields no
    // reading.
    bath.Respond = [](const QByteArray&) { return QByteArray("T1 21.37\r"); };
    EXPECT_EQ(a.CurrentTemp(), std::nullopt);
    EXPECT_TRUE(LogHas(QStringLiteral("CThermoArctic.SendString: timed out")));
    EXPECT_TRUE(LogHas(QStringLiteral("CThermoArctic.CurrentTemp: SendString failed")));
    EXPECT_TRUE(prompt.Asks().empty());
}

// The exchange's log lines: the bath names no command and counts its reply; the circulator
// names its command and quotes its reply. The bath's set-point replies are logged byte by byte
// even with WriteLoglines off.
TEST_F(Baths, TheExchangesAreLoggedInTheirOwnWords) {
    struct Case {
        const char* Name;
        bool WriteLoglines;
        std::function<void()> Run;
        std::vector<const char*> Lines;     // each ends a line of the log
        std::vector<const char*> Absent;    // none of these is in the log
    };
    // Each case builds a fresh device inside its own Run, so every case logs its own start-up and
    // release.
    const auto bathDoes = [this](std::function<void(CWaterBath&)> f) {
        return [this, f] {
            bath.Respond = BathAnswer;
            CWaterBath b(com, ports);
            ASSERT_TRUE(b.InitOK());
            f(b);
        };
    };
    const auto arcticDoes = [this](std::function<void(CThermoArctic&)> f) {
        return [this, f] {
            bath.Respond = ArcticAnswer;
            CThermoArctic a(com, ports);
            ASSERT_TRUE(a.InitOK());
            f(a);
        };
    };
    const Case cases[] = {
        {"bath reading", true, bathDoes([](CWaterBath& b) { b.CurrentTemp(); }),
         {"CWaterBath.CurrentTemp: sending command", "CWaterBath.SendString: sending command",
          "CWaterBath.SendString: command sent", "CWaterBath.SendString: received 9, expected 9",
          "CWaterBath.SendString: returning True", "CWaterBath.CurrentTemp: bRetBuf(0) = 202 [&HCA]",
          "CWaterBath.CurrentTemp: bRetBuf(7) = 250 [&HFA]"},
         {"bytes:", "sending command ca"}},
        {"bath set point read, quiet", false, bathDoes([](CWaterBath& b) { b.TargetTemp(); }),
         {"CWaterBath.TargetTemp: sending command", "CWaterBath.TargetTemp: bRetBuf(6) = 255 [&HFF]",
          "CWaterBath.TargetTemp: bRetBuf(7) = 206 [&HCE]"},
         {"CWaterBath.SendString:", "CWaterBath.CurrentTemp: bRetBuf"}},
        {"bath set point write, quiet", false, bathDoes([](CWaterBath& b) { EXPECT_TRUE(b.SetTargetTemp(25.0f)); }),
         {"CWaterBath.TargetTemp: sending command", "CWaterBath.TargetTemp: bRetBuf(0) = 202 [&HCA]",
          "CWaterBath.TargetTemp: bRetBuf(3) = 240 [&HF0]"},
         {"CWaterBath.SendString:"}},
        {"circulator reading", true, arcticDoes([](CThermoArctic& a) { a.CurrentTemp(); }),
         {"CThermoArctic.CurrentTemp: sending command", "CThermoArctic.SendString: sending command R T1",
          "CThermoArctic.SendString: command sent", "CThermoArctic.SendString: T1 21.37",
          "CThermoArctic.SendString: returning T1 21.37"},
         {"returning True"}},
        {"circulator set point", true,
         arcticDoes([](CThermoArctic& a) {
             a.TargetTemp();
             EXPECT_TRUE(a.SetTargetTemp(22.5f));
         }),
         {"CThermoArctic.TargetTemp: SP 18.0", "CThermoArctic.SendString: sending command W SP 22.5",
          "CThermoArctic.SendString: returning ", "CThermoArctic.TargetTemp: "},
         {"returning True"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // WriteLoglines is saved for both devices before each case, because each device reads it
        // when it is constructed inside Run.
        for (const char* s : {"WaterBath", "ThermoArctic"})
            Save(QStringLiteral("Settings\\TempControl\\") + QLatin1String(s), QStringLiteral("WriteLoglines"), c.WriteLoglines);
        ports.Owners.clear();   // each case is a start of its own
        LogSince since;
        // This first Take drops everything logged so far, so the second Take returns only this
        // case's lines.
        since.Take();
        c.Run();
        const QStringList lines = since.Take();
        for (const char* text : c.Lines) EXPECT_TRUE(LogHas(lines, QLatin1String(text))) << text;
        for (const char* text : c.Absent)
            for (const QString& l : lines) EXPECT_FALSE(l.contains(QLatin1String(text))) << l.toStdString();
    }
}

// A circulator that missed its first reading is still started, and so is released when the
// program lets it go (at once, as it did not initialise).
TEST_F(Baths, ASilentCirculatorIsStillStartedAndReleased) {
    auto a = std::make_unique<CThermoArctic>(com, ports);
    EXPECT_FALSE(a->InitOK());
    QTest::qWait(10);
    // The silent start still sends the start command after the failed reading, yet the port is
    // already back with the port manager.
    EXPECT_EQ(bath.Received, QByteArray("R T1\r\nW GO 1\r\n"));
    EXPECT_TRUE(ports.Owners.isEmpty());
    a.reset();
    QTest::qWait(10);
    EXPECT_EQ(bath.Received, QByteArray("R T1\r\nW GO 1\r\nW RR -1\r\n"));
}

} // namespace
