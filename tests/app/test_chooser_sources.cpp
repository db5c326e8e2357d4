// What the new-measurement chooser gets from the window's host after a load: every object the
// rule reads (card, device registry, Raman link, hub with its LED boards and detector module,
// laser, temperature controller), the absent object where the host holds none.
#include "MainWindowFixture.h"
#include "FNewMeasurement.h"
#include "ModeTable.h"
#include "AFMain_Modes.h"
#include "MeasurementCaptions.h"
#include "MeasurementTree.h"
#include "NewMeasurementRule.h"
#include <algorithm>
#include <functional>

namespace {

namespace K = MeasurementCaptions;

constexpr qint32 kHubConnector = 1;
constexpr qint32 kRamanConnector = 6;

struct SourcesCase;

class ChooserSourcesTest : public MainWindowTest, public ::testing::WithParamInterface<SourcesCase> {
public:
    void SetUp() override {
        MainWindowTest::SetUp();
        CardDriverRegistry::Register(DAQCardType::Trump, [](ICardHost&) { return std::make_unique<NullTrumpDriver>(); });
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        CardDriverRegistry::Register(DAQCardType::Trump, nullptr);
    }

    // What the cases set: the card type and other settings, and the fakes' answers.
    void Card(qint32 type) { Save("DAQCard", "Type", type); }
    using MainWindowTest::Save;
    using MainWindowTest::celvistaPresent;
    using MainWindowTest::devices;
    using MainWindowTest::hub;
    using MainWindowTest::ramanType;
    using MainWindowTest::tempInitOK;
};

struct SourcesCase {
    const char* name;
    std::function<void(ChooserSourcesTest&)> configure;
    QStringList offered;   // every kind counted as built
};

void PrintTo(const SourcesCase& c, std::ostream* os) { *os << c.name; }

// The kinds the rule offers for what the host's objects report, every kind counted as built.
QStringList Offered(MainWindowHost& h) {
    QStringList out;
    NewMeasurementRule::Catalogue every = ModeTable::ChooserCatalogue();
    for (auto& l : every) l.Built = true;
    for (const auto& e : NewMeasurementRule::Build(NewMeasurementRule::ReadInputs(ChooserSurroundings(h.Window())), every).Entries)
        out << e.Caption;
    return out;
}

const SourcesCase kCases[] = {
    {"CardAloneOffersTheCardsKinds", [](ChooserSourcesTest& t) { t.Card(DAQCardType::Simulated); },
     {K::Lifetime, K::Anisotropy}},
    {"MonochromatorOnTheHubTDCCardOffersSteadyStateAndTRES",
     [](ChooserSourcesTest& t) {
         t.Card(DAQCardType::TDC);
         t.devices = {{1, kHubConnector}};
     },
     {K::Lifetime, K::Anisotropy, K::SteadyState, K::TRES}},
    {"RamanMicroscopeOfType1IsNoMonochromator",
     [](ChooserSourcesTest& t) {
         t.Card(DAQCardType::TDC);
         t.devices = {{2, kRamanConnector}};
         t.celvistaPresent = true;
         t.ramanType = 1;
     },
     {K::Lifetime, K::Anisotropy}},
    {"RamanMicroscopeOfAnotherTypeIsAMonochromator",
     [](ChooserSourcesTest& t) {
         t.Card(DAQCardType::TDC);
         t.devices = {{2, kRamanConnector}};
         t.celvistaPresent = true;
         t.ramanType = 2;
     },
     {K::Lifetime, K::Anisotropy, K::SteadyState, K::TRES}},
    {"TurretOffersTurretScan",
     [](ChooserSourcesTest& t) {
         t.Card(DAQCardType::Simulated);
         t.devices = {{7, kHubConnector}};
     },
     {K::Lifetime, K::Anisotropy, K::TurretScan}},
    {"LedBoardsOnTheHubOfferSequentialTCSPC",
     [](ChooserSourcesTest& t) {
         t.Card(DAQCardType::Trump);
         t.Save("Settings", "6602Present", "True");
         t.hub.present = true;
         t.hub.brevita = true;
     },
     {K::Lifetime, K::Anisotropy, K::MCSLifetime, K::SequentialTCSPC}},
    {"GatedSteadyStateIsNotOfferedWithoutTheCounterBoard",
     [](ChooserSourcesTest& t) {
         t.Card(DAQCardType::TDC);
         t.devices = {{1, kHubConnector}};
         t.Save("Settings", "ShowGSSMode", "True");
     },
     {K::Lifetime, K::Anisotropy, K::SteadyState, K::TRES}},
    {"GatedSteadyStateIsOfferedWithTheCounterBoard",
     [](ChooserSourcesTest& t) {
         t.Card(DAQCardType::TDC);
         t.devices = {{1, kHubConnector}};
         t.Save("Settings", "ShowGSSMode", "True");
         t.Save("Settings", "6602Present", "True");
     },
     {K::Lifetime, K::Anisotropy, K::SteadyState, K::TRES, K::MCSLifetime, K::GatedSteadyState}},
    {"DetectorModuleOnTheHubOffersMRVScan",
     [](ChooserSourcesTest& t) {
         t.Card(DAQCardType::Simulated);
         t.hub.present = true;
         t.hub.mrv = true;
     },
     {K::Lifetime, K::Anisotropy, K::MRVScan}},
    {"BoardsOfAHubThatIsNotPresentCountForNothing",
     [](ChooserSourcesTest& t) {
         t.Card(DAQCardType::Trump);
         t.Save("Settings", "6602Present", "True");
         t.hub.brevita = true;
         t.hub.mrv = true;
     },
     {K::Lifetime, K::Anisotropy, K::MCSLifetime}},
    {"InitialisedTemperatureControllerOffersTheTemperatureScan",
     [](ChooserSourcesTest& t) {
         t.Card(DAQCardType::Simulated);
         t.Save("Settings", "TempPresent", "True");
     },
     {K::Lifetime, K::Anisotropy, K::TempScan}},
    {"TemperatureControllerThatFailedIsNotOffered",
     [](ChooserSourcesTest& t) {
         t.Card(DAQCardType::Simulated);
         t.Save("Settings", "TempPresent", "True");
         t.tempInitOK = false;
     },
     {K::Lifetime, K::Anisotropy}},
};

TEST_P(ChooserSourcesTest, OffersWhatTheHostsObjectsReport) {
    GetParam().configure(*this);
    MainWindowHost& h = Loaded();
    trace.clear();
    EXPECT_EQ(Offered(h), GetParam().offered);
    // The detector module is a query sent to the hub: asked once, and only of a present hub.
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "KVHub.MRV_IsPresent"), hub.present ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChooserSourcesTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Objects the host does not hold (a Raman link that is not configured, a temperature
// controller that is not) reach the chooser as their absent objects, never as nulls.
TEST_F(MainWindowTest, ChooserGetsTheAbsentObjectWhereTheHostHoldsNone) {
    SimulatedInstrument();
    MainWindowHost& h = Loaded();
    ASSERT_EQ(h.Celvista(), nullptr);
    ASSERT_EQ(h.TempControl(), nullptr);

    const NewMeasurementRule::Surroundings s = ChooserSurroundings(h.Window());
    EXPECT_EQ(s.Card, h.DAQCard());
    EXPECT_EQ(s.Devices, h.Devices());
    EXPECT_EQ(s.Hub, h.KVHub());
    EXPECT_EQ(s.Tavorin, h.Tavorin());
    ASSERT_NE(s.Celvista, nullptr);
    EXPECT_FALSE(s.Celvista->Present());
    EXPECT_EQ(s.Celvista->RamanType(), 0);
    ASSERT_NE(s.TempControl, nullptr);
    EXPECT_FALSE(s.TempControl->InitOK());
}

// The New command builds the chooser from the host's objects: the kinds the rule offers for
// them are decided before this build's limits are applied, as the log shows.
TEST_F(MainWindowTest, NewMeasurementChooserReadsTheHostsDevices) {
    Save("DAQCard", "Type", DAQCardType::TDC);
    devices = {{1, kHubConnector}, {7, kHubConnector}};
    AFMain& w = Loaded().Window();
    QStringList listed;
    prompt.QueueModal([&](QDialog& d) {
        listed = static_cast<FNewMeasurement&>(d).Captions();
        return 0;
    });

    w.NewMeasurement();
    EXPECT_EQ(listed, (QStringList{K::Lifetime, K::Anisotropy, K::SteadyState, K::TRES, K::TurretScan}));   // all this build can run
    // Closed without a choice: the measurement stays as the load left it.
    EXPECT_TRUE(Logged(QStringLiteral("AFMain.NewMeasurement: new measurement cancelled")));
    EXPECT_EQ(PresentMode(*window), 0);
    EXPECT_EQ(host->Tree().Text(host->Tree().HandleByKey(QStringLiteral("ROOT"))), QStringLiteral("No Measurement"));
    for (const char* kind : {"Steady State", "TRES"})
        EXPECT_FALSE(Logged(QStringLiteral("FNewMeasurement.Form_Load: %1 measurement is not available in this build")
                               .arg(QLatin1String(kind))))
            << kind;
}

} // namespace
