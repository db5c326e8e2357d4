#include "AppPaths.h"
#include "TestLog.h"
#include "FNewMeasurement.h"
#include "ICelvista.h"
#include "FakeDevices.h"
#include "FakeKVHub.h"
#include "FakeTavorin.h"
#include "ITavorin.h"
#include "ITempControl.h"
#include "MGlobalsSettings.h"
#include "MeasurementCaptions.h"
#include "ModeTable.h"
#include "NewMeasurementRule.h"
#include "ScreenshotRegistry.h"
#include "ScriptedPrompt.h"
#include "TestHome.h"
#include <QFile>
#include <QListWidget>
#include <QScrollBar>
#include <QPushButton>
#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <functional>
#include <memory>
#include <vector>
#include <gtest/gtest.h>

namespace {

using NewMeasurementRule::Inputs;
namespace K = MeasurementCaptions;

QStringList Captions(const NewMeasurementRule::Result& r) {
    QStringList out;
    for (const auto& e : r.Entries) out << e.Caption;
    return out;
}

// The entries as the mode table gives them, every mode built.
NewMeasurementRule::Catalogue Modes() {
    NewMeasurementRule::Catalogue all = ModeTable::ChooserCatalogue();
    for (auto& l : all) l.Built = true;
    return all;
}

QString DescriptionOf(const char* key) {
    for (const auto& l : Modes())
        if (qstrcmp(l.Choice.Key, key) == 0) return QString::fromLatin1(l.Choice.Description);
    return QStringLiteral("(no such key)");
}

const NewMeasurementRule::Device kMono{true, 1};
const NewMeasurementRule::Device kRaman{true, 6};

struct RuleCase {
    const char* name;
    std::function<void(Inputs&)> set;
    QStringList expected;
    qint32 fastMCSmode = 0;
};

void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

class ChooserListRule : public ::testing::TestWithParam<RuleCase> {};

TEST_P(ChooserListRule, OffersExactlyTheseKindsInOrder) {
    const RuleCase& c = GetParam();
    Inputs in;
    c.set(in);
    const auto r = NewMeasurementRule::Build(in, Modes());
    EXPECT_EQ(Captions(r), c.expected);
    EXPECT_EQ(r.FastMCSMode, c.fastMCSmode);
}

const RuleCase kRuleCases[] = {
    {"NothingConfigured", [](Inputs&) {}, {}},
    {"CardOnly", [](Inputs& in) { in.CardType = 1; }, {K::Lifetime, K::Anisotropy}},
    {"TDCCardWithMono", [](Inputs& in) { in.CardType = 4; in.Monos[0] = kMono; },
     {K::Lifetime, K::Anisotropy, K::SteadyState, K::TRES}},
    {"OtherCardWithMonoHasNoFirstSteadyState", [](Inputs& in) { in.CardType = 1; in.Monos[2] = kMono; },
     {K::Lifetime, K::Anisotropy, K::TRES}},
    {"SteadyStateListedOnceInFirstPlace",
     [](Inputs& in) { in.CardType = 4; in.Monos[0] = kMono; in.Present6602 = true; in.ShowGSSMode = true; },
     {K::Lifetime, K::Anisotropy, K::SteadyState, K::TRES, K::MCSLifetime, K::GatedSteadyState}},
    {"CounterBoardWithMonoWithoutTDC",
     [](Inputs& in) { in.CardType = 1; in.Monos[1] = kMono; in.Present6602 = true; },
     {K::Lifetime, K::Anisotropy, K::TRES, K::MCSLifetime, K::SteadyState}},
    {"NoCardStillOffersCounterAndFastKinds",
     [](Inputs& in) {
         in.Monos[0] = kMono; in.Present6602 = true; in.ShowGSSMode = true; in.P7888Present = true;
         in.P7887Present = true; in.HubPresent = true; in.BrevitaPresent = true; in.MRVIsPresent = true;
         in.TempControlPresent = true; in.TurretValid = true; in.MicroscopePresent = true;
     },
     {K::MCSLifetime, K::SteadyState, K::GatedSteadyState, K::FastMCS, K::FastMCSSinglePoint,
      K::FastMCSMapping, K::MRVScan, K::TempScan},
     3},
    {"GSSNeedsAMono", [](Inputs& in) { in.Present6602 = true; in.ShowGSSMode = true; }, {K::MCSLifetime}},
    // The gated counting runs on the counter board: shown by the setting, it still needs the board.
    {"GSSNeedsTheCounterBoard", [](Inputs& in) { in.CardType = 4; in.Monos[0] = kMono; in.ShowGSSMode = true; },
     {K::Lifetime, K::Anisotropy, K::SteadyState, K::TRES}},
    {"GSSNeedsTheSetting", [](Inputs& in) { in.CardType = 4; in.Monos[0] = kMono; in.Present6602 = true; },
     {K::Lifetime, K::Anisotropy, K::SteadyState, K::TRES, K::MCSLifetime}},
    {"MicroscopeWithRamanType0OffersLifetime",
     [](Inputs& in) { in.CardType = 1; in.MicroscopePresent = true; in.RamanPresent = true; in.RamanTypeSetting = 0; },
     {K::Lifetime, K::TCSPCMapping}},
    {"MicroscopeWithoutRamanOffersSinglePoint", [](Inputs& in) { in.CardType = 1; in.MicroscopePresent = true; },
     {K::TCSPCSinglePoint, K::TCSPCMapping}},
    {"MicroscopeWithRamanType2OffersSinglePoint",
     [](Inputs& in) { in.CardType = 1; in.MicroscopePresent = true; in.RamanPresent = true; in.RamanTypeSetting = 2; },
     {K::TCSPCSinglePoint, K::TCSPCMapping}},
    {"MicroscopeWithoutCard", [](Inputs& in) { in.MicroscopePresent = true; in.LaserConnected = true; in.FRAPActivate = true; },
     {}},
    {"MicroscopeFRAPAndFLIM",
     [](Inputs& in) {
         in.CardType = 4; in.MicroscopePresent = true; in.LaserConnected = true; in.FRAPActivate = true;
         in.HubBTypeBiPresent = true;
     },
     {K::TCSPCSinglePoint, K::TCSPCMapping, K::FRAPSinglePoint, K::TCSPCFLIM}},
    {"FRAPNeedsTheLaserConnected",
     [](Inputs& in) { in.CardType = 4; in.MicroscopePresent = true; in.FRAPActivate = true; },
     {K::TCSPCSinglePoint, K::TCSPCMapping}},
    {"FLIMNeedsTheTDCCard",
     [](Inputs& in) { in.CardType = 1; in.MicroscopePresent = true; in.HubBTypeBiPresent = true; },
     {K::TCSPCSinglePoint, K::TCSPCMapping}},
    {"RamanType1AsEmissionMonoClearsMono",
     [](Inputs& in) {
         in.CardType = 4; in.Monos[0] = kMono; in.Monos[1] = kRaman; in.CelvistaRamanType = 1;
         in.Present6602 = true; in.ShowGSSMode = true;
     },
     {K::Lifetime, K::Anisotropy, K::MCSLifetime}},
    {"EmissionMono2AfterRamanSetsMonoAgain",
     [](Inputs& in) {
         in.CardType = 4; in.Monos[0] = kMono; in.Monos[1] = kRaman; in.Monos[2] = kMono; in.CelvistaRamanType = 1;
     },
     {K::Lifetime, K::Anisotropy, K::SteadyState, K::TRES}},
    {"RamanOnConnector6OfAnotherTypeIsAMono",
     [](Inputs& in) { in.CardType = 4; in.Monos[1] = kRaman; in.CelvistaRamanType = 0; },
     {K::Lifetime, K::Anisotropy, K::SteadyState, K::TRES}},
    {"InvalidDeviceOnConnector6IsIgnored",
     [](Inputs& in) { in.CardType = 4; in.Monos[0] = kMono; in.Monos[1] = {false, 6}; in.CelvistaRamanType = 1; },
     {K::Lifetime, K::Anisotropy, K::SteadyState, K::TRES}},
    {"SequentialTCSPCOnCard1WithHubAndBrevita",
     [](Inputs& in) { in.CardType = 1; in.Present6602 = true; in.HubPresent = true; in.BrevitaPresent = true; },
     {K::Lifetime, K::Anisotropy, K::MCSLifetime, K::SequentialTCSPC}},
    {"SequentialTCSPCNotOnTDCCard",
     [](Inputs& in) { in.CardType = 4; in.Present6602 = true; in.HubPresent = true; in.BrevitaPresent = true; },
     {K::Lifetime, K::Anisotropy, K::MCSLifetime}},
    {"SequentialTCSPCNeedsBrevita", [](Inputs& in) { in.CardType = 1; in.Present6602 = true; in.HubPresent = true; },
     {K::Lifetime, K::Anisotropy, K::MCSLifetime}},
    {"SequentialTCSPCNeedsTheCounterBoard",
     [](Inputs& in) { in.CardType = 1; in.HubPresent = true; in.BrevitaPresent = true; },
     {K::Lifetime, K::Anisotropy}},
    {"SequentialTCSPCInDesignEnvironment",
     [](Inputs& in) { in.InDesignEnvironment = true; in.Present6602 = true; in.HubPresent = true; in.BrevitaPresent = true; },
     {K::MCSLifetime, K::SequentialTCSPC}},
    {"P7886WinsOverP7887", [](Inputs& in) { in.P7886Present = true; in.P7887Present = true; }, {K::FastMCS}, 1},
    {"P7888WinsOverP7887", [](Inputs& in) { in.P7888Present = true; in.P7887Present = true; }, {K::FastMCS}, 3},
    {"P7887Alone", [](Inputs& in) { in.P7887Present = true; }, {K::FastMCS}, 2},
    {"MCA3", [](Inputs& in) { in.MCSSupported = true; }, {K::MCA3MCS}},
    {"TurretNeedsACard", [](Inputs& in) { in.TurretValid = true; }, {}},
    {"TurretWithCard", [](Inputs& in) { in.CardType = 1; in.TurretValid = true; },
     {K::Lifetime, K::Anisotropy, K::TurretScan}},
    {"MRVNeedsTheHub", [](Inputs& in) { in.MRVIsPresent = true; in.TempControlPresent = true; }, {K::TempScan}},
};

INSTANTIATE_TEST_SUITE_P(Cases, ChooserListRule, ::testing::ValuesIn(kRuleCases),
                         [](const auto& info) { return std::string(info.param.name); });

Inputs Everything() {
    Inputs in;
    in.CardType = 4;
    in.Monos[0] = kMono;
    in.Present6602 = true;
    in.P7886Present = true;
    in.MCSSupported = true;
    in.HubPresent = true;
    in.MRVIsPresent = true;
    in.TempControlPresent = true;
    return in;
}

NewMeasurementRule::Catalogue OnlyLifetime() {
    NewMeasurementRule::Catalogue all = Modes();
    for (auto& l : all) l.Built = QLatin1String(l.Choice.Caption) == K::Lifetime;
    return all;
}

TEST(ChooserListRule, OffersOnlyWhatTheBuildCanRun) {
    const auto r = NewMeasurementRule::Build(Everything(), OnlyLifetime());
    EXPECT_EQ(Captions(r), QStringList{K::Lifetime});
    EXPECT_EQ(r.FastMCSMode, 1);   // the card choice stands whether or not Fast MCS is offered
    EXPECT_TRUE(r.Log.contains(QStringLiteral("FNewMeasurement.Form_Load: TRES measurement is not available in this build")));
}

TEST(ChooserListRule, EntriesCarryKeyAndIcon) {
    Inputs in;
    in.CardType = 4;
    in.MicroscopePresent = true;
    in.LaserConnected = true;
    in.FRAPActivate = true;
    const auto r = NewMeasurementRule::Build(in, Modes());
    ASSERT_EQ(r.Entries.size(), 3u);
    EXPECT_EQ(r.Entries[2].Key, QStringLiteral("MICROSCOPE_FRAP"));
    EXPECT_EQ(r.Entries[2].Icon, QStringLiteral("MICROSCOPE_SINGLE_TCSPC"));
}

// The rule names entries by key alone: what an entry shows is the catalogue's, and a key the
// catalogue lacks is logged as not available rather than listed.
TEST(ChooserListRule, EntriesShowWhatTheCatalogueGivesThem) {
    const NewMeasurementRule::Catalogue own = {
        {ModeChoice{.Caption = "Decay", .Key = "TCSPC", .Icon = "ANI", .Kind = "decay", .Description = "A decay."}, true},
    };
    Inputs in;
    in.CardType = 4;
    const auto r = NewMeasurementRule::Build(in, own);
    ASSERT_EQ(r.Entries.size(), 1u);
    EXPECT_EQ(r.Entries[0].Key, QStringLiteral("TCSPC"));
    EXPECT_EQ(r.Entries[0].Caption, QStringLiteral("Decay"));
    EXPECT_EQ(r.Entries[0].Icon, QStringLiteral("ANI"));
    EXPECT_EQ(r.Entries[0].Description, QStringLiteral("A decay."));
    EXPECT_TRUE(r.Log.contains(QStringLiteral("FNewMeasurement.Form_Load: added decay measurement")));
    // Anisotropy is offered by the instrument but has no entry here.
    EXPECT_TRUE(r.Log.contains(QStringLiteral("FNewMeasurement.Form_Load: ANI measurement is not available in this build")));
}

TEST(ChooserListRule, LogsEveryDeviceCheckAndDecision) {
    Inputs in;
    in.CardType = 4;
    in.Monos[0] = kMono;
    in.Monos[1] = kRaman;
    in.CelvistaRamanType = 1;
    const auto r = NewMeasurementRule::Build(in, Modes());
    EXPECT_EQ(r.Log.mid(0, 3), (QStringList{QStringLiteral("FNewMeasurement.Form_Load: device check, fMonoPresent = True, i = 1"),
                                            QStringLiteral("FNewMeasurement.Form_Load: device check, fMonoPresent = False, i = 2"),
                                            QStringLiteral("FNewMeasurement.Form_Load: device check, fMonoPresent = False, i = 3")}));
    EXPECT_TRUE(r.Log.contains(QStringLiteral("FNewMeasurement.Form_Load: added TCSPC measurement")));
    EXPECT_TRUE(r.Log.contains(QStringLiteral("FNewMeasurement.Form_Load: did not add TRES measurement")));
    for (const QString& line : r.Log) EXPECT_TRUE(line.startsWith(QStringLiteral("FNewMeasurement.Form_Load: "))) << line.toStdString();
}

TEST(ChooserDescriptions, TextsByKey) {
    EXPECT_EQ(DescriptionOf("TCSPC"),
              QStringLiteral("Lifetime - Measure up to 16 discrete curves. Right-click in the Measurement Tree to add more plots."));
    EXPECT_EQ(DescriptionOf("ANI"),
              QStringLiteral("Anisotropy - Measure rotational correlation times.  This measurement requires polarisers and "
                             "will automate motorised polariser mounts if connected (optional)."));
    EXPECT_EQ(DescriptionOf("SS"),
              QStringLiteral("Steady State - Measure discrete emission and/or excitation spectra."));
    EXPECT_EQ(DescriptionOf("MRVSCAN"), QString());
}

// ---- The dialog --------------------------------------------------------------------------------

class ChooserDialog : public ::testing::Test {
protected:
    TestHome home;
};

TEST_F(ChooserDialog, LoadHighlightsTheFirstEntryAndSetsTheFastMCSCard) {
    qint32 fastMCSmode = -1;
    FNewMeasurement dlg(Everything(), Modes(), &fastMCSmode);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("New Measurement"));
    EXPECT_EQ(fastMCSmode, 1);
    EXPECT_TRUE(dlg.Cancel());
    EXPECT_TRUE(dlg.Selected().isEmpty());
    ASSERT_NE(dlg.List()->currentItem(), nullptr);
    EXPECT_EQ(dlg.List()->currentItem()->text(), K::Lifetime);
    EXPECT_EQ(dlg.Description(), DescriptionOf("TCSPC"));
    EXPECT_TRUE(TestLogText().contains(QStringLiteral("FNewMeasurement.Form_Load: device check, fMonoPresent = True, i = 1")));
}

TEST_F(ChooserDialog, HighlightingShowsTheDescriptionAndMRVEmptiesIt) {
    FNewMeasurement dlg(Everything(), Modes());
    dlg.HighlightKey(QStringLiteral("FMCS"));
    EXPECT_EQ(dlg.Description(), QStringLiteral("Fast MCS - Multi Channel Scaling using the P7886/P7887/P7888 DAQ card."));
    dlg.HighlightKey(QStringLiteral("MRVSCAN"));
    EXPECT_EQ(dlg.Description(), QString());
}

TEST_F(ChooserDialog, NewThroughThePromptReturnsTheHighlightedCaption) {
    Ui::ScriptedPrompt prompt;
    prompt.QueueModal([](QDialog& d) {
        auto& dlg = static_cast<FNewMeasurement&>(d);
        dlg.HighlightKey(QStringLiteral("TEMPSCAN"));
        QTest::mouseClick(dlg.NewButton(), Qt::LeftButton);
        return d.result();
    });
    FNewMeasurement dlg(Everything(), Modes());
    const int rc = Ui::Prompt::Current().ShowModal(dlg);
    EXPECT_EQ(rc, int(QDialog::Accepted));
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("New Measurement"));
    EXPECT_FALSE(dlg.Cancel());
    EXPECT_EQ(dlg.Selected(), K::TempScan);
    const QString log = TestLogText();
    EXPECT_TRUE(log.contains(QStringLiteral("FNewMeasurement.NewClick: sSelected = TCSPC Temperature Scan")));
    EXPECT_TRUE(log.contains(QStringLiteral("FNewMeasurement.Unloading")));
}

TEST_F(ChooserDialog, OnlyLifetimeIsOfferedAndChosenWithEnter) {
    FNewMeasurement dlg(Everything(), OnlyLifetime());
    EXPECT_EQ(dlg.Captions(), QStringList{K::Lifetime});
    dlg.show();
    dlg.List()->setFocus();
    QTest::keyClick(dlg.List(), Qt::Key_Return);
    EXPECT_FALSE(dlg.Cancel());
    EXPECT_EQ(dlg.Selected(), K::Lifetime);
    EXPECT_FALSE(dlg.isVisible());
}

TEST_F(ChooserDialog, DoubleClickChooses) {
    FNewMeasurement dlg(Everything(), Modes());
    dlg.show();
    QListWidgetItem* item = dlg.List()->item(1);
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    const QPoint at = dlg.List()->visualItemRect(item).center();
    ASSERT_EQ(dlg.List()->itemAt(at), item);
    // A press and the double-click event as the window system sends them.
    QWidget* viewport = dlg.List()->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, at);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(viewport, &dbl);
    EXPECT_FALSE(dlg.Cancel());
    EXPECT_EQ(dlg.Selected(), item->text());
}

TEST_F(ChooserDialog, EscapeFromTheListCancels) {
    FNewMeasurement dlg(Everything(), Modes());
    dlg.show();
    QTest::keyClick(dlg.List(), Qt::Key_Escape);
    EXPECT_TRUE(dlg.Cancel());
    EXPECT_TRUE(dlg.Selected().isEmpty());
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_TRUE(TestLogText().contains(QStringLiteral("FNewMeasurement.CancelClick: ")));
}

TEST_F(ChooserDialog, CloseBoxCancelsWithoutALogLine) {
    FNewMeasurement dlg(Everything(), Modes());
    dlg.show();
    dlg.close();
    EXPECT_TRUE(dlg.Cancel());
    EXPECT_TRUE(dlg.Selected().isEmpty());
    EXPECT_FALSE(TestLogText().contains(QStringLiteral("FNewMeasurement.CancelClick")));
}

// With no kind offered there is nothing to describe: the form's first text, TCSPC's, would
// name a measurement this instrument cannot make.
TEST_F(ChooserDialog, EmptyListDescribesNoModeAndNewDoesNothing) {
    qint32 fastMCSmode = 5;
    FNewMeasurement dlg(Inputs{}, Modes(), &fastMCSmode);
    EXPECT_EQ(fastMCSmode, 0);
    EXPECT_EQ(dlg.List()->count(), 0);
    EXPECT_EQ(dlg.Description(), QString());
    EXPECT_FALSE(dlg.NewButton()->isEnabled());
    dlg.show();
    dlg.ButtonClick(0);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(dlg.Cancel());
    dlg.ButtonClick(1);
    EXPECT_FALSE(dlg.isVisible());
}

// ---- Gathering the inputs ---------------------------------------------------------------------

// The objects as the main window holds them; each starts from the absent answers.
class FakeRaman : public AbsentCelvista {
public:
    qint32 RamanType() const override { return 1; }
};

class HeldTempControl : public AbsentTempControl {
public:
    bool InitOK() const override { return true; }
};

TEST_F(ChooserDialog, ReadInputsTakesSettingsAndObjects) {
    const QString app = QStringLiteral("Kestrova");
    MGlobals::SaveSetting(app, QStringLiteral("Settings\\Microscope"), QStringLiteral("MicroscopePresent"), QStringLiteral("True"));
    MGlobals::SaveSetting(app, QStringLiteral("Settings\\Raman"), QStringLiteral("Present"), QStringLiteral("True"));
    MGlobals::SaveSetting(app, QStringLiteral("Settings\\Raman"), QStringLiteral("RamanType"), QStringLiteral("2"));
    MGlobals::SaveSetting(app, QStringLiteral("Settings"), QStringLiteral("P7888Present"), QStringLiteral("True"));
    MGlobals::SaveSetting(app, QStringLiteral("Settings\\FRAP"), QStringLiteral("Activate"), QStringLiteral("True"));

    FakeKVHub hub;   // not present; its LED source and detector module would answer
    hub.Brevita = hub.MRV = true;
    FakeTavorin laser;
    laser.Connected = true;
    FakeDevices devices;   // emission monochromator 1 on the Raman microscope's connector, the turret on the hub's
    devices.Register(2, EConnector::ConnectorRaman);
    devices.Register(7, EConnector::ConnectorHub);
    FakeRaman raman;
    HeldTempControl temp;
    NewMeasurementRule::Surroundings s;
    s.Hub = &hub;
    s.Tavorin = &laser;
    s.Devices = &devices;
    s.Celvista = &raman;
    s.TempControl = &temp;

    Inputs in = NewMeasurementRule::ReadInputs(s);
    EXPECT_EQ(in.CardType, 2);
    EXPECT_TRUE(in.MicroscopePresent);
    EXPECT_TRUE(in.RamanPresent);
    EXPECT_EQ(in.RamanTypeSetting, 2);
    EXPECT_TRUE(in.P7888Present);
    EXPECT_FALSE(in.P7886Present);
    EXPECT_TRUE(in.FRAPActivate);
    EXPECT_TRUE(in.LaserConnected);
    EXPECT_TRUE(in.TempControlPresent);
    EXPECT_FALSE(in.Monos[0].Valid);
    EXPECT_TRUE(in.Monos[1].Valid);
    EXPECT_EQ(in.Monos[1].Connector, 6);
    EXPECT_EQ(in.CelvistaRamanType, 1);
    EXPECT_TRUE(in.TurretValid);
    EXPECT_FALSE(in.BrevitaPresent);
    EXPECT_FALSE(in.MRVIsPresent);
    EXPECT_EQ(hub.Asks.Count(QStringLiteral("MRV_IsPresent")), 0);   // no query goes to a hub that is not there

    hub.Present = true;
    in = NewMeasurementRule::ReadInputs(s);
    EXPECT_TRUE(in.BrevitaPresent);
    EXPECT_TRUE(in.MRVIsPresent);
    EXPECT_EQ(hub.Asks.Count(QStringLiteral("MRV_IsPresent")), 1);
}

// The absent objects a build without the drivers hands over read exactly as no objects: a
// temperature controller object that never initialised is no controller.
TEST_F(ChooserDialog, AbsentObjectsReadAsNothing) {
    AbsentKVHub hub;
    AbsentTavorin laser;
    AbsentDevices devices;
    AbsentCelvista raman;
    AbsentTempControl temp;
    NewMeasurementRule::Surroundings absent;
    absent.Hub = &hub;
    absent.Tavorin = &laser;
    absent.Devices = &devices;
    absent.Celvista = &raman;
    absent.TempControl = &temp;

    for (const NewMeasurementRule::Surroundings& s : {absent, NewMeasurementRule::Surroundings{}}) {
        const Inputs in = NewMeasurementRule::ReadInputs(s);
        for (const auto& d : in.Monos) {
            EXPECT_FALSE(d.Valid);
            EXPECT_EQ(d.Connector, 0);
        }
        EXPECT_EQ(in.CelvistaRamanType, 0);
        EXPECT_FALSE(in.TurretValid);
        EXPECT_FALSE(in.LaserConnected);
        EXPECT_FALSE(in.HubPresent);
        EXPECT_FALSE(in.BrevitaPresent);
        EXPECT_FALSE(in.MRVIsPresent);
        EXPECT_FALSE(in.TempControlPresent);
        EXPECT_TRUE(NewMeasurementRule::Build(in, Modes()).Entries.empty());
    }
}

} // namespace

// The list shows every offered kind at the window's own size: for the fullest instrument (every
// kind this build runs, as its picture shows it), and for one that offers two kinds.
TEST_F(ChooserDialog, EveryOfferedKindShowsWithoutScrolling) {
    NewMeasurementRule::Inputs cardOnly;
    cardOnly.CardType = 4;
    std::vector<std::unique_ptr<QWidget>> dialogs;
    dialogs.emplace_back(ScreenshotRegistry::Create(QStringLiteral("FNewMeasurement")));
    dialogs.emplace_back(new FNewMeasurement(cardOnly, Modes()));
    for (const auto& w : dialogs) {
        auto* dlg = dynamic_cast<FNewMeasurement*>(w.get());
        ASSERT_NE(dlg, nullptr);
        dlg->show();
        QApplication::processEvents();
        QListWidget* list = dlg->List();
        ASSERT_GT(list->count(), 1);
        EXPECT_FALSE(list->verticalScrollBar()->isVisible()) << list->count() << " kinds";
        EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
        for (int i = 0; i < list->count(); ++i)
            EXPECT_TRUE(list->viewport()->rect().contains(list->visualItemRect(list->item(i))))
                << list->item(i)->text().toStdString();
    }
}
