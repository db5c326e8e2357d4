// The cryostat, the water bath and the circulator through CTempControl against their
// simulated controllers on a pty: the sample reaches a new target and the wait ends on a valid
// reading; a garbled controller at the target never ends it.
#include "CTempControlBath.h"
#include "CTempControlCryostat.h"
#include "TempControllerModels.h"
#include "TempControlFixture.h"
#include "ReplyTimeout.h"
#include <deque>

using namespace TempTest;

namespace {

struct KindCase {
    const char* Name;
    qint32 Type;
    SimTextTempPeer::Kind Kind;
    const char* Subsection;
};
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.Name; }

class SimKinds : public TempLinkTest, public ::testing::WithParamInterface<KindCase> {
protected:
    void SetUp() override {
        TempLinkTest::SetUp();
        QObject::disconnect(&line, nullptr, &sim, nullptr);
        peer = std::make_unique<SimTextTempPeer>(GetParam().Kind, model, line);
        peer->CryostatModel = CCryostat::ITC503;   // whole degrees C are whole hundredths of a kelvin
        Save(QStringLiteral("Settings\\TempControl\\") + QLatin1String(GetParam().Subsection), QStringLiteral("Port"), 5);
        Save(QStringLiteral("Settings\\TempControl\\Cryostat"), QStringLiteral("Model"), 2);
        Save(QStringLiteral("Settings\\TempControl"), QStringLiteral("Type"), GetParam().Type);
        Save(QStringLiteral("Settings\\TempControl"), QStringLiteral("RaiseTargetEvent"), true);
        Save(QStringLiteral("Settings\\TempControl"), QStringLiteral("TargetTemp"), QStringLiteral("20"));
    }
    std::unique_ptr<CTempControl> Make() {
        auto c = std::make_unique<CTempControl>(CTempControl::Surroundings{&com, &ports, {}, {}});
        c->Temperature = [this](std::optional<float> t) { Temps.push_back(t); };
        c->TargetReached = [this](float t) { Reached.push_back(t); };
        return c;
    }
    bool PollUntilReached(CTempControl& c, int seconds) {
        for (int i = 0; i < seconds && Reached.empty(); ++i) {
            fast.clock.AdvanceMs(1000);
            c.UpdateNow();
        }
        return !Reached.empty();
    }
    std::unique_ptr<SimTextTempPeer> peer;
    std::vector<std::optional<float>> Temps;
    std::vector<float> Reached;
};

TEST_P(SimKinds, TheSampleReachesANewTargetAndTheWaitEndsOnAValidReading) {
    model.TimeConstantS = 20;
    model.NoiseC = 0.02;
    auto c = Make();
    ASSERT_TRUE(c->InitOK());
    ASSERT_TRUE(c->SetTargetTemp(-5.0f));
    QTest::qWait(10);   // the circulator awaits no answer: let its controller read the command
    EXPECT_NEAR(model.SetPoint(), -5.0, 1e-6);
    ASSERT_TRUE(PollUntilReached(*c, 900)) << (Temps.empty() || !Temps.back() ? -999.0f : *Temps.back()) << " after " << Temps.size();
    EXPECT_EQ(Reached.front(), -5.0f);
    EXPECT_GT(Temps.size(), 3u);
    for (const auto& t : Temps) ASSERT_TRUE(t.has_value());
    EXPECT_TRUE(prompt.Asks().empty());
}

TEST_P(SimKinds, AGarbledControllerAtTheTargetNeverEndsTheWait) {
    auto c = Make();
    ASSERT_TRUE(c->InitOK());
    c->SetTargetTemp(20.0f);   // where the sample already is
    peer->CurrentFault = SimTempPeer::Fault::WrongCrc;
    EXPECT_FALSE(PollUntilReached(*c, 5));
    ASSERT_FALSE(Temps.empty());
    for (const auto& t : Temps) EXPECT_EQ(t, std::nullopt);
    peer->CurrentFault = SimTempPeer::Fault::None;
    EXPECT_TRUE(PollUntilReached(*c, 5));   // and a healthy line ends it again
}

// A process that allows its devices more than their own time-outs (a test program's simulated
// controllers, on a loaded machine) waits that much longer: a reply the line brings after the
// controller's own 2 s is still its reading.
TEST_P(SimKinds, TheProcessReplyFactorStretchesTheReplyWait) {
    auto c = Make();
    ASSERT_TRUE(c->InitOK());
    c->SetRaiseTargetEvent(false);
    const struct Restore {
        ~Restore() { Serial::SetReplyTimeoutFactor(1); }
    } restore;
    // From here each request reaches the controller 2.5 s after it was sent, on the program's
    // clock, through a line that holds it.
    const auto links = Serial::LoopbackLink::MakePair();
    Serial::LoopbackLink& near = *links.first;
    near.Open();
    links.second->Open();
    const auto serve = [this](Serial::ByteLink& end) {
        QObject::disconnect(&line, nullptr, peer.get(), nullptr);
        peer = std::make_unique<SimTextTempPeer>(GetParam().Kind, model, end);
        peer->CryostatModel = CCryostat::ITC503;
    };
    serve(*links.second);
    struct Held {
        QByteArray Bytes;
        qint64 DueMs;
    };
    std::deque<Held> held;
    QObject::connect(&line, &Serial::ByteLink::ReadyRead, &near,
                     [&] { held.push_back({line.Read(), fast.clock.MonotonicMs() + 2500}); });
    QObject::connect(&near, &Serial::ByteLink::ReadyRead, &line, [&] { line.Write(near.Read()); });
    QTimer release;
    release.setInterval(1);
    QObject::connect(&release, &QTimer::timeout, [&] {
        for (; !held.empty() && fast.clock.MonotonicMs() >= held.front().DueMs; held.pop_front()) near.Write(held.front().Bytes);
    });
    release.start();

    Serial::SetReplyTimeoutFactor(50);
    Temps.clear();
    fast.clock.AdvanceMs(1000);
    c->UpdateNow();
    ASSERT_FALSE(Temps.empty());
    EXPECT_EQ(Temps.back(), std::optional<float>(20.0f));
    EXPECT_TRUE(prompt.Asks().empty());
    // The release at the end talks to the controller straight again.
    release.stop();
    QObject::disconnect(&line, nullptr, &near, nullptr);
    serve(line);
}

const KindCase kKinds[] = {
    {"cryostat", TempControllerCryostat, SimTextTempPeer::Kind::Cryostat, "Cryostat"},
    {"water bath", TempControllerWaterBath, SimTextTempPeer::Kind::WaterBath, "WaterBath"},
    {"circulator", TempControllerThermoArctic, SimTextTempPeer::Kind::Circulator, "ThermoArctic"},
};
INSTANTIATE_TEST_SUITE_P(TempSimKinds, SimKinds, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return TestMain::CaseName(info.param.Name); });

// Every model of the model table is made by the factory from its stored type (and ITC model),
// takes the port of its own subsection and reads the sample through the simulator of its kind:
// a row added to the table without a class, a key its class reads, or a simulator fails here.
class EveryModel : public TempLinkTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(EveryModel, TheFactoryMakesItAndItReadsItsSimulator) {
    const TempControllerModel& m = TempControllerModels::All[GetParam()];
    QObject::disconnect(&line, nullptr, &sim, nullptr);
    SimTempPeerOptions options;
    options.CryostatModel = m.ItcModel ? m.ItcModel : 1;
    const std::unique_ptr<QObject> peer = SimTempPeers::Make(QLatin1String(m.SimKind), model, line, options);
    ASSERT_TRUE(peer) << "no simulator speaks " << m.SimKind;
    Save(QStringLiteral("Settings\\TempControl\\Eurotherm"), QStringLiteral("Port"), 3);   // not this model's, unless it is
    Save(m.Subsection(), QStringLiteral("Port"), 5);
    Save(QStringLiteral("Settings\\TempControl"), QStringLiteral("Type"), m.Type);
    if (m.ItcModel) Save(QStringLiteral("Settings\\TempControl\\Cryostat"), QStringLiteral("Model"), m.ItcModel);
    // The sample stays where it is, whatever target the controller restores at its start.
    model.TimeConstantS = 1e9;
    model.SetTemperature(25);
    CTempControl c(CTempControl::Surroundings{&com, &ports, {}, {}});
    ASSERT_TRUE(c.InitOK()) << m.ConfigEntry;
    ASSERT_NE(c.Controller(), nullptr);
    EXPECT_EQ(c.ControllerType(), m.Type);
    EXPECT_EQ(c.Controller()->ControllerType(), m.Type);
    EXPECT_EQ(c.ControllerPort(), 5);
    const std::optional<float> reading = c.CurrentTemp();
    ASSERT_TRUE(reading.has_value()) << m.ConfigEntry;
    EXPECT_NEAR(*reading, 25.0f, 0.6f);
    EXPECT_TRUE(prompt.Asks().empty());
}

INSTANTIATE_TEST_SUITE_P(TempModels, EveryModel, ::testing::Range<size_t>(0, TempControllerModels::All.size()),
                         [](const auto& info) { return TestMain::CaseName(TempControllerModels::All[info.param].ConfigEntry); });

} // namespace
