// Every mode the chooser offers, end to end in one running program per configuration: New,
// the mode chosen, its set-up answered, Start, its preset or Stop, Save, the mode's loader
// where it has one, then the next mode in the same window. The log holds no level-0 line, and
// every saved compound file is read back by the program's engine and by python3-olefile.
#include "ScopedMode.h"
#include "EndToEnd.h"
#include "../documents/DataSetDump.h"
#include "MeasurementCaptions.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "ITempControl.h"
#include "ModeTable.h"
#include "StatusPanelBar.h"
#include "Tool.h"
#include "ToolBarModel.h"
#include "VersionInfo.h"
#include <QDir>
#include <QFileInfo>
#include <map>
#include <set>

namespace {

namespace K = MeasurementCaptions;

// One configuration the end-to-end program starts: the shipped file, what the chooser offers
// there, and which of those it runs (none: the configuration's chooser is checked, its modes are
// run in another configuration). Every shipped configuration has its row.
struct EndToEndConfig {
    const char* name;
    const char* file;
    QStringList offered;
    QStringList runs;
    // A card without a hub times its channels on the calibration the user types once (Edit >
    // Time Calibration), which the configuration may not ship: a start that loads it again
    // would undo what the user typed.
    const char* typedTCal = nullptr;
};

void PrintTo(const EndToEndConfig& c, std::ostream* os) { *os << c.name; }

void EndToEndPresets() {
    MGlobals::SaveSetting(VersionInfo::Title(), QStringLiteral("Settings\\TCSPC"), QStringLiteral("RTPreset"), 1);
    MGlobals::SaveSetting(VersionInfo::Title(), QStringLiteral("Settings\\TCSPC"), QStringLiteral("PeakPreset"), 0);
}

// What the hub TDC card's instrument with its spectrometer, turret, detector module and
// temperature controller offers.
const QStringList kEndToEndSpectrometer{K::Lifetime, K::Anisotropy, K::SteadyState, K::TRES, K::TurretScan, K::MRVScan, K::TempScan};
// A card alone.
const QStringList kEndToEndCardOnly{K::Lifetime, K::Anisotropy};
// A microscope point with the counter board, the laser and the serial hub's LED boards.
const QStringList kEndToEndMicroscopePoint{K::TCSPCSinglePoint, K::TCSPCMapping, K::FRAPSinglePoint,
                                           K::MCSLifetime,      K::SequentialTCSPC, K::MRVScan};

const EndToEndConfig kEndToEndConfigs[] = {
    {"SimulatedInstrument", "SimulatedInstrument.reg", kEndToEndSpectrometer, kEndToEndSpectrometer},
    // The counter board and the multiscalers count alone: no card offers Lifetime on a test pattern.
    {"CounterBoardMCS", "SimulatedCounterBoardMCS.reg", {K::MCSLifetime}, {K::MCSLifetime}},
    {"CounterBoardOnTrump", "SimulatedCounterBoard.reg",
     {K::Lifetime, K::Anisotropy, K::MCSLifetime, K::SequentialTCSPC, K::MRVScan}, {K::SequentialTCSPC, K::MRVScan}},
    {"P7886", "SimulatedP7886.reg", {K::FastMCS}, {K::FastMCS}},
    // The card without a hub: its sample is lit from the start and its time calibration is the
    // one typed in, the simulated card's 50 ns over 1024 channels.
    {"MCA3MCS", "SimulatedMCA3MCS.reg", {K::Lifetime, K::Anisotropy, K::MCA3MCS}, {K::Lifetime, K::MCA3MCS}, "0.048828125"},
    {"FRAP", "SimulatedFRAP.reg", kEndToEndMicroscopePoint, {K::TCSPCSinglePoint, K::TCSPCMapping, K::FRAPSinglePoint}},
    {"MicroscopeFastMCS", "SimulatedMicroscopeFastMCS.reg",
     {K::FastMCS, K::FastMCSSinglePoint, K::FastMCSMapping}, {K::FastMCSSinglePoint, K::FastMCSMapping}},
    // FRAP here counts on the hub TDC card's rate meter (no counter board).
    {"MicroscopeFLIM", "SimulatedMicroscopeFLIM.reg",
     {K::SteadyState, K::TCSPCSinglePoint, K::TCSPCMapping, K::FRAPSinglePoint, K::TCSPCFLIM, K::TRES, K::TurretScan, K::MRVScan, K::TempScan},
     {K::TCSPCFLIM, K::FRAPSinglePoint}},
    {"GatedCounting", "SimulatedGatedSteadyState.reg",
     {K::Lifetime, K::Anisotropy, K::SteadyState, K::TRES, K::MCSLifetime, K::GatedSteadyState, K::TurretScan, K::MRVScan, K::TempScan},
     {K::GatedSteadyState}},
    // The chooser of every other shipped configuration.
    {"NoInstrument", "NoInstrument.reg", {}, {}},
    {"Anisotropy", "SimulatedAnisotropy.reg", kEndToEndSpectrometer, {}},
    // Each turret position's sample and the sample's lifetime at each temperature.
    {"SampleTurret", "SimulatedSampleTurret.reg", kEndToEndSpectrometer, {K::TurretScan, K::TempScan}},
    {"TRES", "SimulatedTRES.reg", kEndToEndSpectrometer, {}},
    {"MotorBox", "SimulatedMotorBox.reg", {K::Lifetime, K::Anisotropy, K::SteadyState, K::TRES, K::TurretScan}, {}},
    {"Raman", "SimulatedRaman.reg", {K::Lifetime, K::Anisotropy, K::SteadyState, K::TRES}, {}},
    {"MarkerComb", "SimulatedMarkerComb.reg", kEndToEndCardOnly, {}},
    {"PCA3", "SimulatedPCA3.reg", kEndToEndCardOnly, {}},
    {"Trump", "SimulatedTrump.reg", kEndToEndCardOnly, {}},
    // The simulated MCA-3 is of the FADC type, which also counts in MCS mode.
    {"MCA3", "SimulatedMCA3.reg", {K::Lifetime, K::Anisotropy, K::MCA3MCS}, {}},
    {"TestCard", "TestCard.reg", kEndToEndCardOnly, {}},
    {"P7887", "SimulatedP7887.reg", {K::FastMCS}, {}},
    {"P7888", "SimulatedP7888.reg", {K::FastMCS}, {}},
    // The same microscope without the counter board: no FRAP and none of the board's modes.
    {"Microscope", "SimulatedMicroscope.reg", {K::TCSPCSinglePoint, K::TCSPCMapping, K::MRVScan}, {}},
};

class EveryMode : public EndToEnd, public ::testing::WithParamInterface<EndToEndConfig> {};

// The compound file is read back whole by the program's engine, and python3-olefile lists the
// same storages and streams with the same bytes.
void ExpectReadBack(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    if (!f.read(8).startsWith("\xD0\xCF\x11\xE0")) return;   // a text file
    const QStringList ours = DataSetDump::Dump(path);
    ASSERT_FALSE(ours.isEmpty()) << path.toStdString();
    for (const QString& line : ours) EXPECT_FALSE(line.contains(QStringLiteral("<unreadable>")) || line.contains(QStringLiteral("<cannot open>"))) << line.toStdString();
    QStringList theirs = DataSetDump::OlefileDump(path);
    if (theirs.isEmpty()) {
        std::cout << "python3-olefile is not installed: " << path.toStdString() << " is not read by it\n";
        return;
    }
    QStringList sorted = ours;
    sorted.sort();
    theirs.sort();
    EXPECT_EQ(DataSetDump::Paths(sorted), DataSetDump::Paths(theirs)) << path.toStdString();
    EXPECT_EQ(sorted, theirs) << path.toStdString();
}

TEST_P(EveryMode, RunsFromNewToTheSavedFile) {
    const EndToEndConfig& config = GetParam();
    Launch(QString::fromLatin1(config.file), [&config] {
        EndToEndPresets();
        if (config.typedTCal)
            MGlobals::SaveSetting(VersionInfo::Title(), QStringLiteral("Settings"), QStringLiteral("ManualTCal"),
                                  QString::fromLatin1(config.typedTCal));
    });
    if (HasFatalFailure()) return;
    std::cout << config.name << " offers: " << offered.join(QStringLiteral(", ")).toStdString() << "\n";
    // A choice the instrument's answers decide (the MRV module on the hub) and missing: the
    // log's warnings say which answer failed.
    EXPECT_EQ(offered, config.offered) << LogLinesWith(QStringLiteral("Warning")).mid(0, 30).join(QLatin1Char('\n')).toStdString();
    // Nothing the instrument can run is left out because the program does not build it.
    EXPECT_EQ(LogLinesWith(QStringLiteral("measurement is not available in this build")), QStringList());
    const QStringList& runs = config.runs;
    // Files a run writes stay open in the program while its measurement is shown (the TRES
    // file): every file is read back once the program has let go of them all.
    QStringList files;
    for (const QString& caption : runs) {
        SCOPED_TRACE(caption.toStdString());
        const EndToEndMode* mode = FindEndToEndMode(caption);
        ASSERT_NE(mode, nullptr) << "no end-to-end row for " << caption.toStdString();
        ChooseMode(caption, mode->SetUp);
        ASSERT_EQ(prompt.Pending(), 0u) << "the set-up asked less than the script answers";
        ASSERT_EQ(PresentMode(*window), mode->Mode);
        runFile.clear();
        // The tools a run greys and gives back at its end, as the mode's set-up left them.
        const char* const kept[] = {"StartBGRate", "StopBGRate", "FocusScan"};
        std::map<std::string, bool> before;
        for (const char* key : kept)
            if (Tool* t = window->abarMain->FindTool(QString::fromLatin1(key))) before[key] = t->Enabled();
        mode->Run(*this);
        if (HasFatalFailure()) return;
        for (const auto& [key, enabled] : before)
            EXPECT_EQ(window->abarMain->FindTool(QString::fromStdString(key))->Enabled(), enabled) << key << " after the run";
        EXPECT_EQ(CutInfoBarTexts(), QStringList());
        if (mode->Mode == MGlobals::EMode::TCSPC) {
            // The decay's lifetime estimate beside the figures, in the smallest window too.
            const StatusPanel* lifetime = window->sbarInfo->Panel(QStringLiteral("LIFETIME"));
            ASSERT_NE(lifetime, nullptr);
            EXPECT_TRUE(lifetime->Text().startsWith(QStringLiteral("Lifetime estimate: "))) << lifetime->Text().toStdString();
            // The sample's decay, on a time per channel: a second's run gives an estimate.
            const StatusPanel* tcal = window->sbarMain->Panel(QStringLiteral("TCAL"));
            ASSERT_NE(tcal, nullptr);
            EXPECT_NE(tcal->Text(), QStringLiteral("TCal: 0ns/ch"));
            EXPECT_NE(lifetime->Text(), QStringLiteral("Lifetime estimate: n/a"));
            EXPECT_EQ(InfoBarFaultsAtWidth(window->minimumWidth()), QStringList());
        }
        // The zoom panel gives the graph's width in the mode's own unit: channels of the TAC
        // only where the curves are the TAC's.
        const StatusPanel* zoom = window->sbarInfo ? window->sbarInfo->Panel(QStringLiteral("ZOOM")) : nullptr;
        if (zoom && PresentRow(*window).Unit != ModeRow::XUnit::Channels) {
            EXPECT_FALSE(zoom->Text().contains(QStringLiteral("ch"))) << zoom->Text().toStdString();
        }
        // KV_SHOT_DIR=<folder> keeps a picture of the window at the end of each run.
        if (const QString shots = qEnvironmentVariable("KV_SHOT_DIR"); !shots.isEmpty())
            window->grab().save(shots + QStringLiteral("/e2e-%1-%2.png").arg(QString::fromLatin1(config.name)).arg(mode->Mode));
        EXPECT_FALSE(MGlobals::fSystemBusy);
        // Every mode counts: a run that left nothing where its mode keeps its counts failed.
        EXPECT_GT(MostCounts(), 0.0) << "the run counted nothing";
        QString file = runFile;
        if (mode->Save) {
            file = mode->Save(*this);
            if (HasFatalFailure()) return;
            ASSERT_TRUE(QFileInfo::exists(file)) << prompt.LastAsk().Text.toStdString();
        }
        if (!runFile.isEmpty()) files << runFile;
        if (!file.isEmpty() && file != runFile) files << file;
        if (mode->Load) mode->Load(*this, file);
        if (HasFatalFailure()) return;
    }
    host.reset();
    window.reset();
    for (const QString& f : files) ExpectReadBack(f);
    EXPECT_EQ(CriticalLines(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Configurations, EveryMode, ::testing::ValuesIn(kEndToEndConfigs),
                         [](const auto& info) { return std::string(info.param.name); });

// The MCA-3 card without a hub, as a new user meets it: nothing to switch on; with the card's
// time calibration typed once, New > Lifetime and Start for ten seconds show the sample's 4 ns.
// A controller's reply the system is slow to pass on is still its reply: while the program waits
// for it the simulated clock holds, however many times faster than real time it runs otherwise
// (each request here reaches the controller three simulated time-outs late).
TEST_F(EndToEnd, ATemperatureReplyTheLineDelaysIsStillTheControllersAnswer) {
    tempRequestDelayMs = 300;
    Launch(QStringLiteral("SimulatedInstrument.reg"));
    if (HasFatalFailure()) return;
    ITempControl* tc = window->Instruments ? window->Instruments->TempControl() : nullptr;
    ASSERT_NE(tc, nullptr);
    const size_t boxes = static_cast<size_t>(prompt.MsgBoxTexts().size());
    const qint64 from = clock.MonotonicNs();
    const std::optional<float> reading = tc->CurrentTemp();
    EXPECT_TRUE(reading.has_value());
    EXPECT_EQ(BoxesSince(boxes), QStringList());
    EXPECT_LT(clock.MonotonicNs() - from, qint64(1000) * 1000000) << "the wait ran on while the reply was on its way";
}

TEST_F(EndToEnd, LifetimeOnTheMca3CardWithoutAHubShowsTheSamplesLifetime) {
    Launch(QStringLiteral("SimulatedMCA3MCS.reg"), [] {
        EndToEndPresets();
        MGlobals::SaveSetting(VersionInfo::Title(), QStringLiteral("Settings\\TCSPC"), QStringLiteral("RTPreset"), 10);
        MGlobals::SaveSetting(VersionInfo::Title(), QStringLiteral("Settings"), QStringLiteral("ManualTCal"), QStringLiteral("0.048828125"));
    });
    if (HasFatalFailure()) return;
    const EndToEndMode* lifetime = FindEndToEndMode(K::Lifetime);
    ASSERT_NE(lifetime, nullptr);
    ChooseMode(K::Lifetime, lifetime->SetUp);
    lifetime->Run(*this);
    if (HasFatalFailure()) return;
    EXPECT_EQ(window->sbarMain->Panel(QStringLiteral("TCAL"))->Text(), QStringLiteral("TCal: 0.04882813ns/ch"));
    const auto decay = window->TreeItemStore->ItemData(Node(QStringLiteral("Plot-2")));
    ASSERT_TRUE(decay);
    EXPECT_NEAR(decay->Lifetime(), 4.0, 0.6) << window->sbarInfo->Panel(QStringLiteral("LIFETIME"))->Text().toStdString();
    EXPECT_EQ(CriticalLines(), QStringList());
}

// Every mode this program builds is run end to end in one of the configurations.
TEST(EveryModeCoverage, EveryBuiltModeHasARowAndAConfigurationThatRunsIt) {
    std::set<QString> run;
    for (const EndToEndConfig& c : kEndToEndConfigs)
        for (const QString& caption : c.runs) {
            EXPECT_TRUE(c.offered.contains(caption)) << c.name << " runs " << caption.toStdString() << " but does not offer it";
            run.insert(caption);
        }
    for (const QString& caption : K::All()) {
        if (!ModeTable::IsCaptionBuilt(caption)) continue;
        EXPECT_NE(FindEndToEndMode(caption), nullptr) << caption.toStdString();
        EXPECT_TRUE(run.count(caption)) << caption.toStdString() << " is run in no configuration";
    }
}

// Every configuration the program ships starts in the end-to-end program, once.
TEST(EveryModeCoverage, EveryShippedConfigurationHasARow) {
    const QDir shipped(TestMain::SourceDir() + QStringLiteral("/resources/Config"));
    const QStringList files = shipped.entryList({QStringLiteral("*.reg")}, QDir::Files, QDir::Name);
    ASSERT_FALSE(files.isEmpty());
    QStringList rows;
    for (const EndToEndConfig& c : kEndToEndConfigs) rows << QString::fromLatin1(c.file);
    rows.sort();
    EXPECT_EQ(rows, files);
}

} // namespace
