// The 8100TW driver against libmodbus's own RTU server on a pty: an independent Modbus
// implementation checks our CRCs and frames, answers from its register table, and shows the
// registers the driver writes.
#include "TempControlFixture.h"
#include <atomic>
#include <modbus/modbus.h>
#include <thread>

using namespace TempTest;

namespace {

// The program's end of the pty is the test's PtyPeer (the master); libmodbus opens the slave.
class BorrowedLink : public Serial::ByteLink {
public:
    explicit BorrowedLink(Serial::ByteLink& inner) : m_inner(inner) {
        connect(&m_inner, &Serial::ByteLink::ReadyRead, this, &Serial::ByteLink::ReadyRead);
    }
    bool Open() override { return m_open = true; }
    void Close() override { m_open = false; }
    bool IsOpen() const override { return m_open; }
    bool Write(const QByteArray& bytes) override { return m_open && m_inner.Write(bytes); }
    qint64 BytesAvailable() const override { return m_open ? m_inner.BytesAvailable() : 0; }
    QByteArray Read(qint64 maxBytes = -1) override { return m_inner.Read(maxBytes); }

private:
    Serial::ByteLink& m_inner;
    bool m_open = false;
};

class LibModbusServer {
public:
    explicit LibModbusServer(const QString& path) {
        m_ctx = modbus_new_rtu(path.toLocal8Bit().constData(), 9600, 'N', 8, 1);
        m_map = modbus_mapping_new(0, 0, 300, 0);
        if (m_ctx) modbus_set_slave(m_ctx, 1);
    }
    ~LibModbusServer() {
        Stop();
        if (m_map) modbus_mapping_free(m_map);
        if (m_ctx) {
            modbus_close(m_ctx);
            modbus_free(m_ctx);
        }
    }
    bool Start() {
        if (!m_ctx || !m_map || modbus_connect(m_ctx) != 0) return false;
        modbus_set_indication_timeout(m_ctx, 0, 50000);
        m_thread = std::thread([this] {
            uint8_t query[MODBUS_RTU_MAX_ADU_LENGTH];
            while (!m_stop) {
                const int n = modbus_receive(m_ctx, query);
                if (n > 0) {
                    modbus_reply(m_ctx, query, n, m_map);
                    ++Answered;
                }
            }
        });
        return true;
    }
    void Stop() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
    }
    uint16_t* Registers() { return m_map->tab_registers; }
    std::atomic<int> Answered{0};

private:
    modbus_t* m_ctx = nullptr;
    modbus_mapping_t* m_map = nullptr;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
};

class EurothermOnLibModbus : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(line.Open()) << line.LastError().toStdString();
        server = std::make_unique<LibModbusServer>(line.SlavePath());
        server->Registers()[1] = static_cast<uint16_t>(-12);   // process value -12 degrees
        server->Registers()[2] = 40;                           // set point
        ASSERT_TRUE(server->Start());
        com.SetResolver([](qint32 n) { return n == 5 ? QStringLiteral("borrowed") : QString(); });
        com.SetLinkFactory([this](const QString&, const Serial::LineSettings&) { return std::make_unique<BorrowedLink>(line); });
        Save(QStringLiteral("Settings\\TempControl\\Eurotherm"), QStringLiteral("Port"), 5);
    }
    TestHome home;
    Ui::ScriptedPrompt prompt;
    Serial::PtyPeer line;
    std::unique_ptr<LibModbusServer> server;
    Serial::CommControl com;
    TestPorts ports{{5}};
};

TEST_F(EurothermOnLibModbus, ReadsAndWritesTheRegistersItNames) {
    auto e = std::make_unique<CEurotherm>(com, ports);
    ASSERT_TRUE(e->InitOK());
    EXPECT_EQ(e->CurrentTemp(), std::optional<float>(-12.0f));
    EXPECT_EQ(e->TargetTemp(), std::optional<float>(40.0f));
    EXPECT_TRUE(e->SetTargetTemp(-5.4f));
    EXPECT_TRUE(prompt.Asks().empty());
    e.reset();            // the release frame, not waited for
    QTest::qWait(100);    // let the server take it
    server->Stop();
    EXPECT_EQ(server->Registers()[2], 0xFFFB);   // -5 as two's complement
    EXPECT_EQ(server->Registers()[279], 0);      // 1 at start-up, 0 at release
    EXPECT_EQ(server->Answered.load(), 5);
}

TEST_F(EurothermOnLibModbus, RegisterTwoSeventyNineIsSetWhileTheControllerRuns) {
    CEurotherm e(com, ports);
    ASSERT_TRUE(e.InitOK());
    ASSERT_TRUE(e.CurrentTemp().has_value());   // the server has finished the start-up write
    EXPECT_EQ(server->Registers()[279], 1);
}

} // namespace
