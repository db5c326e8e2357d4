// The time per channel (TCAL panel and value), the time-expander markers and the hub's display
// line after a reset.
#include "TestMain.h"
#include "SelectionFixture.h"

namespace {

struct TCalCase {
    double c;        // table ns per channel at 4096 channels
    qint32 adc;
    const char* text;
};

class TCalText : public ::testing::TestWithParam<TCalCase> {};

TEST_P(TCalText, UnitAndDecimalsFollowTheTableValue) {
    const TCalCase& tc = GetParam();
    EXPECT_EQ(AFMain::TCalPanelText(tc.c, tc.adc), QString::fromLatin1(tc.text)) << "c=" << tc.c;
}

INSTANTIATE_TEST_SUITE_P(
    Bands, TCalText,
    ::testing::Values(TCalCase{0.0, 4096, "TCal: 0.000ns/ch"}, TCalCase{0.0244, 4096, "TCal: 0.024ns/ch"},
                      TCalCase{0.999, 8192, "TCal: 0.500ns/ch"}, TCalCase{1.0, 4096, "TCal: 1.00ns/ch"},
                      TCalCase{9.99, 2048, "TCal: 19.98ns/ch"}, TCalCase{10.0, 4096, "TCal: 10.0ns/ch"},
                      TCalCase{83.3335, 8192, "TCal: 41.7ns/ch"}, TCalCase{100.0, 4096, "TCal: 100ns/ch"},
                      TCalCase{666.668, 4096, "TCal: 667ns/ch"}, TCalCase{1000.0, 4096, "TCal: 1.000us/ch"},
                      TCalCase{1333.336, 8192, "TCal: 0.667us/ch"}, TCalCase{10000.0, 4096, "TCal: 10.00us/ch"},
                      TCalCase{99999.0, 4096, "TCal: 100.00us/ch"}, TCalCase{100000.0, 4096, "TCal: 100.0us/ch"},
                      TCalCase{1000000.0, 4096, "TCal: 1.00ms/ch"}, TCalCase{2730672.3, 4096, "TCal: 2.73ms/ch"},
                      TCalCase{2730672.3, 1024, "TCal: 10.92ms/ch"}),
    [](const auto& info) { return TestMain::CaseName(info.param.text, static_cast<long>(info.index)); });

// The time per channel is the width of the range the hub TDC card has, not a range looked up
// again from the hub's ns (which may disagree with the card's).
TEST_F(SelectionTest, UpdateTCalValueShowsTheWidthOfTheCardsRange) {
    MakeCard(DAQCardType::TDC);
    ITDCCardRole& tdc = *card->TDCCard();
    instruments.TakeRangeOnTDCCard(tdc);
    ASSERT_EQ(card->ADCSize(), 4096);
    struct Case { qint16 index; float value; const char* text; };
    const Case cases[] = {
        {15, 1333.336f, "TCal: 1.333us/ch"},       // 5.5 ms
        {11, 83.3335f, "TCal: 83.3ns/ch"},         // 340 us
        {26, 2730672.3f, "TCal: 2.73ms/ch"},       // 11 s
        {27, 0.0f, "TCal: 0.000ns/ch"},            // not a range of the card
    };
    tacRange = 200.0;   // what the hub says plays no part
    for (const Case& c : cases) {
        tdc.SetTimeRange(c.index);
        EXPECT_NEAR(w.UpdateTCalValue(), c.value, c.value * 1e-5) << c.index;
        EXPECT_EQ(MainPanel("TCAL").Text(), QString::fromLatin1(c.text)) << c.index;
    }
}

// A card of 8192 channels halves the width of each channel; the panel still names the
// table's width at 4096 channels, halved by its channel count.
TEST_F(SelectionTest, UpdateTCalValueScalesForTheAdcSize) {
    struct At8192 : ITimeRangeTarget {
        void SetTimeRange(qint32) override {}
        double TimeRangeNs() override { return 5500000.0; }
        double NsPerChannel() override { return 1333.336 * 4096.0 / 8192.0; }
        qint32 TimeRangeIndex() override { return -1; }
        QString TimeRangeText() override { return QString(); }
    } target;
    ASSERT_EQ(card->ADCSize(), 8192);
    instruments.Answer.TimeRange = &target;
    EXPECT_NEAR(w.UpdateTCalValue(), 666.668f, 666.668f * 1e-5);
    EXPECT_EQ(MainPanel("TCAL").Text(), QStringLiteral("TCal: 0.667us/ch"));
}

TEST_F(SelectionTest, UpdateTCalValueWithoutAHubShowsZero) {
    tacRange = 5500000.0;
    w.Instruments = nullptr;   // no instrument objects: the absent hub has no range
    EXPECT_EQ(w.UpdateTCalValue(), 0.0f);
    EXPECT_EQ(MainPanel("TCAL").Text(), QStringLiteral("TCal: 0.000ns/ch"));
    EXPECT_TRUE(prompt.Asks().empty());
}

struct BiasCase {
    qint32 n;
    double lo, hi;
    bool reversed;
    qint32 biasLo, biasHi;
};

class BiasRounding : public ::testing::TestWithParam<BiasCase> {};

TEST_P(BiasRounding, HalvesGoToTheEvenChannel) {
    const BiasCase& b = GetParam();
    qint32 lo = -1, hi = -1;
    AFMain::BiasAmpLimits(b.n, b.lo, b.hi, b.reversed, lo, hi);
    EXPECT_EQ(lo, b.biasLo);
    EXPECT_EQ(hi, b.biasHi);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BiasRounding,
    ::testing::Values(BiasCase{1024, 50, 60, false, 512, 614}, BiasCase{1024, 50, 60, true, 410, 512},
                      // 4.5 and 5.5 (n = 10, 45 % and 55 %): halves to 4 and 6.
                      BiasCase{10, 45, 55, false, 4, 6}, BiasCase{10, 45, 55, true, 4, 6},
                      // 2.5 -> 2, 7.5 -> 8
                      BiasCase{10, 25, 75, false, 2, 8}, BiasCase{8192, 0, 100, false, 0, 8192},
                      BiasCase{8192, 0, 100, true, 0, 8192}),
    [](const auto& info) {
        const auto& b = info.param;
        return TestMain::CaseName(std::to_string(b.n) + "ch_" + std::to_string(int(b.lo)) + "_" + std::to_string(int(b.hi)) +
                                  (b.reversed ? "_reversed" : ""), static_cast<long>(info.index));
    });

TEST_F(SelectionTest, ShowBiasAmpLimitsPlacesBothMarkersOnlyWithAHub) {
    graph.AddPlot();
    HubValid(false);
    w.ShowBiasAmpLimits();
    EXPECT_EQ(graph.XAxis().ValuePairCount(), 0);

    HubValid(true);
    Save("KVHub\\BiasedAmp", "LoPercent", 25);
    Save("KVHub\\BiasedAmp", "HiPercent", 75);
    const double n = card->DataSize();
    w.ShowBiasAmpLimits();
    EXPECT_DOUBLE_EQ(graph.XAxis().ValuePairValue(QStringLiteral("BIASLO")), n / 4);
    EXPECT_DOUBLE_EQ(graph.XAxis().ValuePairValue(QStringLiteral("BIASHI")), n * 3 / 4);
    EXPECT_TRUE(graph.XAxis().ValuePairsVisible());

    // Reversed display, shown again: the same two markers move.
    w.fReverseX = true;
    Save("KVHub\\BiasedAmp", "HiPercent", 50);
    w.ShowBiasAmpLimits();
    EXPECT_EQ(graph.XAxis().ValuePairCount(), 2);
    EXPECT_DOUBLE_EQ(graph.XAxis().ValuePairValue(QStringLiteral("BIASLO")), n / 2);
    EXPECT_DOUBLE_EQ(graph.XAxis().ValuePairValue(QStringLiteral("BIASHI")), n * 3 / 4);
}

TEST(HubStatusLine, FieldsKeepTheirWidths) {
    struct Case { const char* tac; qint32 delay; bool on; const char* line; };
    const Case cases[] = {
        {"50ns", 0, false, "Mode=TCSPC TAC=50ns  Delay=0ns  BVED=off"},
        {"100ns", 12, true, "Mode=TCSPC TAC=100ns Delay=12ns BVED=on "},
        {"1.4ms", 120, true, "Mode=TCSPC TAC=1.4ms Delay=120n BVED=on "},   // cut to 4
        {"10.5us", 5, false, "Mode=TCSPC TAC=10.5u Delay=5ns  BVED=off"},   // cut to 5
        {"", 0, false, "Mode=TCSPC TAC=      Delay=0ns  BVED=off"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AFMain::HubStatusLine(QString::fromLatin1(c.tac), c.delay, c.on), QString::fromLatin1(c.line));
}

} // namespace
