// The time expander node and the discriminators it moves.
#include "HwTreeFixture.h"
#include "ICardDriver.h"
#include "MMCA3.h"
#include "NullTDCDriver.h"

namespace {

// A Trump card whose ADC has the size the test gives it and which keeps the discriminators it
// is given.
class SizedTrump : public NullTrumpDriver {
public:
    SizedTrump(qint16 adc, qint32& lld, qint32& uld) : m_adc(adc), m_lld(lld), m_uld(uld) {}
    qint16 ADCSize() override { return m_adc; }
    qint16 DataSize() override { return m_adc; }
    qint16 MaxChans() override { return m_adc; }
    void SetLLD(qint32 channel) override { m_lld = channel; }
    void SetULD(qint32 channel) override { m_uld = channel; }

private:
    qint16 m_adc;
    qint32& m_lld;
    qint32& m_uld;
};

// An MCA-3 card of 8192 channels that keeps the discriminators it is given.
class KeepingMca3 : public NullMCA3Driver {
public:
    KeepingMca3(qint32& lld, qint32& uld) : m_lld(lld), m_uld(uld) {}
    qint16 ADCSize() override { return 8192; }
    qint16 DataSize() override { return 8192; }
    qint16 MaxChans() override { return 8192; }
    void SetLLD(qint16 channel) override { m_lld = channel; }
    void SetULD(qint16 channel) override { m_uld = channel; }

private:
    qint32& m_lld;
    qint32& m_uld;
};

} // namespace

class HwTreeBiasAmp : public HwTreeTest {
protected:
    void SetUp() override {
        HwTreeTest::SetUp();
        objects.Hub.AmpPresent = true;
    }
    void TearDown() override {
        HwTreeTest::TearDown();
        CardDriverRegistry::Register(DAQCardType::Trump, nullptr);
        RegisterMCA3Driver();
    }
    // The window's card becomes an MCA-3 card of 8192 channels.
    void UseMca3Card() {
        CardDriverRegistry::Register(DAQCardType::MCA3, [this](ICardHost&) { return std::make_unique<KeepingMca3>(lld, uld); });
        w.DAQCard = nullptr;
        card.reset();
        ReportCardType(DAQCardType::MCA3);
        card = std::make_unique<CDAQCard>(cardHost);
        w.DAQCard = card.get();
    }
    // The window's card becomes a Trump card of adc channels.
    void UseTrumpCard(qint16 adc) {
        CardDriverRegistry::Register(DAQCardType::Trump,
                                     [this, adc](ICardHost&) { return std::make_unique<SizedTrump>(adc, lld, uld); });
        // (the card going away writes its own type back to the settings)
        w.DAQCard = nullptr;
        card.reset();
        ReportCardType(DAQCardType::Trump);
        card = std::make_unique<CDAQCard>(cardHost);
        w.DAQCard = card.get();
    }
    // The window's card becomes the simulated card, reporting the type given.
    void UseSimulatedCard(qint32 reportedType) {
        w.DAQCard = nullptr;
        card.reset();
        ReportCardType(DAQCardType::Simulated);
        card = std::make_unique<CDAQCard>(cardHost);
        w.DAQCard = card.get();
        ReportCardType(reportedType);
    }
    qint32 lld = -1, uld = -1;
};

TEST_F(HwTreeBiasAmp, NoNodeWithoutHubOrAmplifier) {
    objects.Hub.AmpPresent = false;
    Build(1);
    w.InitBiasAmp();
    EXPECT_FALSE(Model().Exists(QStringLiteral("BIASAMP")));
    objects.Hub.AmpPresent = true;
    objects.Hub.Present = false;
    w.InitBiasAmp();
    EXPECT_FALSE(Model().Exists(QStringLiteral("BIASAMP")));
    EXPECT_EQ(lld, -1);
}

TEST_F(HwTreeBiasAmp, InitTwiceKeepsOneNodeAndReappliesTheState) {
    Build(1);
    w.InitBiasAmp();
    EXPECT_EQ(Text("BIASAMP"), QStringLiteral("Time Expander (OFF)"));
    EXPECT_EQ(Model().Node(QStringLiteral("BIASAMP")).Tag.toString(), QStringLiteral("OFF"));
    // Off, the graph marks the expander's window: 50 % and 60 % of the card's 8192 channels.
    EXPECT_TRUE(graph.XAxis().ValuePairsVisible());
    EXPECT_EQ(graph.XAxis().ValuePairValue(QStringLiteral("BIASLO")), 4096);
    EXPECT_EQ(graph.XAxis().ValuePairValue(QStringLiteral("BIASHI")), 4915);
    objects.Hub.AmpOn = true;
    w.InitBiasAmp();
    EXPECT_FALSE(graph.XAxis().ValuePairsVisible());
    EXPECT_EQ(Model().Children(QStringLiteral("KVHUB")).count(QStringLiteral("BIASAMP")), 1);
    EXPECT_EQ(Model().Children(QStringLiteral("KVHUB")).last(), QStringLiteral("BIASAMP"));
    EXPECT_EQ(Text("BIASAMP"), QStringLiteral("Time Expander (ON)"));
    EXPECT_EQ(Model().Node(QStringLiteral("BIASAMP")).Tag.toString(), QStringLiteral("ON"));
    EXPECT_EQ(Image("BIASAMP"), QStringLiteral("RANGE"));
}

TEST_F(HwTreeBiasAmp, DiscriminatorsByCardType) {
    // Each card has 8192 channels: on, 5 % and 95 % of them.
    struct Case {
        qint32 type;
        bool on;
        qint32 lld, uld;
        bool simulated = false;   // the simulated card reporting the type
    };
    const Case cases[] = {
        {DAQCardType::Trump, true, 410, 7782},   // 409.6 and 7782.4
        {DAQCardType::Trump, false, 40, 8000},
        {DAQCardType::MCA3, true, 410, 7782},
        {DAQCardType::MCA3, false, 16, 8000},
        {DAQCardType::MCA3, true, -1, -1, true},   // no MCA-3 card to set
        {DAQCardType::TDC, true, -1, -1, true},    // the card is left alone
    };
    Build(1);
    w.InitBiasAmp();
    for (const Case& c : cases) {
        if (c.simulated) UseSimulatedCard(c.type);
        else if (c.type == DAQCardType::Trump) UseTrumpCard(8192);
        else UseMca3Card();
        lld = uld = -1;
        if (c.on) w.BiasAmpON();
        else w.BiasAmpOFF();
        EXPECT_EQ(lld, c.lld) << c.type << (c.on ? " on" : " off") << (c.simulated ? " simulated" : "");
        EXPECT_EQ(uld, c.uld) << c.type << (c.on ? " on" : " off") << (c.simulated ? " simulated" : "");
        EXPECT_EQ(objects.Hub.AmpOn, c.on);
        EXPECT_EQ(Text("BIASAMP"), c.on ? QStringLiteral("Time Expander (ON)") : QStringLiteral("Time Expander (OFF)"));
    }
}

TEST_F(HwTreeBiasAmp, SwitchingWithoutTheNodeRaises) {
    Build(0);
    EXPECT_THROW(w.BiasAmpON(), AppError);
    w.InitBiasAmp();   // no acquisition group: no node, and no error
    EXPECT_FALSE(Model().Exists(QStringLiteral("BIASAMP")));
}

TEST_F(HwTreeBiasAmp, DiscriminatorsFollowTheTrumpCardsADCSize) {
    struct Case {
        qint16 adc;
        bool on;
        qint32 lld, uld;
    };
    const Case cases[] = {
        {2048, false, 40, 2000},   // the 8192-channel ULD scaled down
        {1024, false, 40, 1000},
        {4096, true, 205, 3891},   // 204.8 up, 3891.2 down
        {2048, true, 102, 1946},   // 102.4 and 1945.6
    };
    Build(1);
    w.InitBiasAmp();
    for (const Case& c : cases) {
        UseTrumpCard(c.adc);
        ASSERT_EQ(card->ADCSize(), c.adc);
        lld = uld = -1;
        if (c.on) w.BiasAmpON();
        else w.BiasAmpOFF();
        EXPECT_EQ(lld, c.lld) << c.adc << (c.on ? " on" : " off");
        EXPECT_EQ(uld, c.uld) << c.adc << (c.on ? " on" : " off");
    }
}
