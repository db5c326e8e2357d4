// The microscope mapping modes against the recording context: the set-up of a mapping
// measurement, and the point-by-point mapping of a small grid on the simulated microscope, its
// stage and a card that counts the simulated slide where the stage stands (positions visited,
// one decay per point, the maps filled with the slide's lifetimes), Stop before and after the
// first saved decay, the position limit, a scan file that cannot be made, and the fast MCS
// card's sweeps.
#include "LeftoverKeptText.h"
#include "DiskFullFrom.h"
#include "MicroScanStreams.h"
#include "ModeRig.h"
#include "CTreeItem.h"
#include "CardMappingAcquisition.h"
#include "ITDCCardRole.h"
#include "ICardDriver.h"
#include "NullTDCDriver.h"
#include "CTreeItemStorageIUnknown.h"
#include "CfbFile.h"
#include "Clock.h"
#include "FCompressMicroscopeFile.h"
#include "FMicroScanWizard.h"
#include "FakeGraph.h"
#include "FakeInstrumentObjects.h"
#include "FakeModeContext.h"
#include "AppError.h"
#include "FakeOculith.h"
#include "MGlobals.h"
#include "MP788x.h"
#include "MappingStageSurroundings.h"
#include "SimP788x.h"
#include "MGlobalsSettings.h"
#include "MeasurementTree.h"
#include "MicroScanDocument.h"
#include "MicroscopeMappingMode.h"
#include "ModeTable.h"
#include "Registry.h"
#include "RunGuard.h"
#include "ScriptedPrompt.h"
#include "SimMicroscopeSample.h"
#include "SimOculith.h"
#include "Storage.h"
#include "Stream.h"
#include "TCalTableScope.h"
#include "TestHome.h"
#include "TestMain.h"
#include "VersionInfo.h"
#include <QCheckBox>
#include <QDir>
#include <QProcess>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <csignal>
#include <sys/resource.h>
#include <sys/mount.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace {

constexpr float kMappingTestTCal = 0.05f;   // ns per channel of the test's card
constexpr int kMappingTestChannels = 1024;

void MappingSave(const char* section, const char* key, const QString& value) {
    MGlobals::SaveSetting(VersionInfo::Title(), QString::fromLatin1(section), QString::fromLatin1(key), value);
}

QByteArray MappingFileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class MicroscopeMappingTest : public ::testing::Test {
protected:
    void SetUp() override {
        Clock::Install(&clock);
        rig.UseGraph(ModeRigGraph::ActivePlot);
        instruments.Answer.MicroscopeLibrary = &microscope;
        MicroScanDocument::Surroundings s;
        s.Library = [this]() -> Oculith* { return instruments.Answer.MicroscopeLibrary; };
        s.CurrentRow = [this] { return &ModeTable::RowOf(presentNumber); };
        context.MicroScanValue = std::make_unique<MicroScanDocument>(context, s);
        context.OnMeasurementInit = [this] { keeper.Clear(); };
        // The card counts the slide where the stage stands: a decay of the region's lifetime,
        // as bright as the region, in 2 s.
        context.WhileRunning = [this] {
            const double x = microscope.StageXUm(), y = microscope.StageYUm();
            visited.push_back({x, y});
            if (OnAcquire) OnAcquire(static_cast<int>(visited.size()));
            if (!context.CardRunningValue) return;
            const std::shared_ptr<CTreeItem> item = keeper.ItemData(context.TreeStateValue.hCurrentItem);
            ASSERT_TRUE(item);
            const Sim::SimMicroscopeSample& slide = Sim::SimMicroscopeSample::Default();
            const Sim::SimMicroscopeRegion* r = slide.RegionAt(x, y);
            const double tau = r ? r->LifetimeNs : 4.0;
            VbArray<float> d(1, kMappingTestChannels);
            for (int ch = 1; ch <= kMappingTestChannels; ++ch)
                d(ch) = static_cast<float>(std::round(10000.0 * slide.BrightnessAt(x, y) * std::exp(-(ch - 1) * kMappingTestTCal / tau)));
            item->SetData(d);
            item->SetRealTime(2.0f);
            context.CardRunningValue = false;
        };
        presentNumber = MGlobals::EMode::MicroTCSPCScan;
        MappingSave("Settings\\Microscope", "MappingMode", QStringLiteral("0"));
    }
    void TearDown() override {
        mode.reset();
        context.MicroScanValue.reset();
        keeper.Clear();
        Clock::Install(nullptr);
    }

    // A mapping measurement with its photo and START node, as the photo node leaves it.
    void NewMapping(qint16 number) {
        presentNumber = number;
        mode = std::make_unique<MicroscopeMappingMode>(context, context, *ModeTable::Find(number));
        mode->Init(number == 14 ? QStringLiteral("TCSPC multi point Mapping") : QStringLiteral("Fast MCS Mapping"), 0);
        mode->InitMicroscopePhotoNode(QString(), 0, 0, 0);
        ASSERT_NE(tree.HandleByKey(QStringLiteral("MicroscopeScan")), 0);
    }
    // The wizard answered with a decay run time, the file and the prompt choice.
    void Wizard(float rtDecay, bool prompt = false, bool promptFirst = true, const QString& file = QString()) {
        const QString path = file.isEmpty() ? File() : file;
        this->prompt.QueueModal([=](QDialog& d) {
            auto& wz = dynamic_cast<FMicroScanWizard&>(d);
            wz.SetFileName(path);
            wz.SetAcquirePrompt(prompt);
            wz.SetPromptBeforeDecays(promptFirst);
            wz.SetRTPresetPrompt(3);
            wz.SetRTPresetDecay(rtDecay);
            wz.SetPeakPresetDecay(0);
            wz.SetProcLifetime(true);
            return int(QDialog::Accepted);
        });
    }
    void OKs(int n) {
        for (int i = 0; i < n; ++i) prompt.QueueMsgBox(Ui::OK);
    }
    QString File() const { return home.Path() + QStringLiteral("/map.evq"); }
    // Eight positions 10 apart along one row of the photo, as the user picks them.
    static void SelectEightInARow(FakeOculith& fake) {
        fake.Selection.Count = 8;
        for (qint16 k = 0; k < 8; ++k) {
            fake.Selection.X.push_back(static_cast<qint16>(10 * (k + 1)));
            fake.Selection.Y.push_back(5);
            fake.Selection.Z.push_back(0);
        }
    }
    // A map that ended without data: the earlier file as it was and nothing beside it, the tree
    // back at its start with no prompt, and no run.
    void ExpectEarlierFileAndNoRun(const QByteArray& earlier) {
        QFile old(File());
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), earlier);
        EXPECT_FALSE(QFileInfo::exists(File() + QStringLiteral(".data")));
        EXPECT_NE(tree.HandleByKey(QStringLiteral("MicroscopeScan")), 0);
        EXPECT_EQ(tree.HandleByKey(QStringLiteral("PROMPTS")), 0);
        EXPECT_FALSE(RunGuard::IsActive());
    }
    MicroScanDocument& Doc() { return *context.MicroScanValue; }
    // The Fast MCS card (mode 2) at its first dwell in picoseconds over range channels; the yields
    // move the clock on so the card's sweeps come in.
    void UseFastMcsCard(int range) {
        MappingSave("Settings\\FastMCS", "Debug", QStringLiteral("False"));
        MappingSave("Settings\\FastMCS", "DwellIndex", QStringLiteral("0"));
        MappingSave("Settings\\FastMCS", "DwellUnits", QStringLiteral("ps"));
        MappingSave("Settings\\FastMCS", "Range", QString::number(range));
        context.McsValues.fastMCSmode = 2;
        context.WhileYielding = [this] { clock.AdvanceMs(20); };
    }
    QStringList LibraryCalls(const QStringList& members) const {
        QStringList out;
        for (const QString& c : microscope.Calls)
            for (const QString& m : members)
                if (c == m || c.startsWith(m + QLatin1Char('('))) out << c;
        return out;
    }
    QStringList Children(const QString& key) const {
        QStringList out;
        for (qint32 h = tree.FirstChild(tree.HandleByKey(key)); h; h = tree.NextSibling(h)) out << tree.Key(h);
        return out;
    }

    TestHome home;
    TCalTableScope tcal{{0.01f, kMappingTestTCal}, 2};   // the card's ns per channel at its TAC range
    FakeClock clock;
    Ui::ScriptedPrompt prompt;
    ModeRig rig;
    MeasurementTree& tree = rig.Tree;
    CTreeItemStorageIUnknown& keeper = rig.Keeper;
    FakeGraph& graph = rig.Graph;
    FakeModeContext& context = rig.Context;
    FakeInstrumentObjects& instruments = rig.Objects;
    SimOculith microscope;
    std::unique_ptr<MicroscopeMappingMode> mode;
    qint16 presentNumber = 0;   // the present mode, as the window answers the scan document
    std::vector<std::pair<double, double>> visited;   // where the stage stood at each acquisition
    std::function<void(int)> OnAcquire;               // at each look at the running card
};

// Answers every question from the fixture's script and notes, with each message box, how the
// tree counts the decays at that moment.
class MappingBoxWatch : public Ui::Prompt {
public:
    MappingBoxWatch(Ui::ScriptedPrompt& script, const MeasurementTree& tree) : m_script(script), m_tree(tree) {
        Ui::Prompt::Install(this);
    }
    ~MappingBoxWatch() override { Ui::Prompt::Install(&m_script); }
    struct Seen {
        QString Text, DecaysFolder;
        QStringList Decays;   // the decay nodes under it
    };
    std::vector<Seen> Boxes;

    int MsgBox(const QString& text, int style, const QString& title) override {
        Seen seen{text, {}, {}};
        if (const qint32 folder = m_tree.HandleByKey(QStringLiteral("DECAYS"))) {
            seen.DecaysFolder = m_tree.Text(folder);
            for (qint32 h = m_tree.FirstChild(folder); h; h = m_tree.NextSibling(h)) seen.Decays << m_tree.Key(h);
        }
        Boxes.push_back(seen);
        return m_script.MsgBox(text, style, title);
    }
    std::optional<QString> InputBox(const QString& p, const QString& t, const QString& d) override { return m_script.InputBox(p, t, d); }
    std::optional<QString> OpenFile(const Ui::FileRequest& r) override { return m_script.OpenFile(r); }
    std::optional<QString> SaveFile(const Ui::FileRequest& r) override { return m_script.SaveFile(r); }
    int ShowModal(QDialog& d) override { return m_script.ShowModal(d); }
    const Seen* Box(const QString& text) const {
        for (const Seen& b : Boxes)
            if (b.Text == text) return &b;
        return nullptr;
    }

private:
    Ui::ScriptedPrompt& m_script;
    const MeasurementTree& m_tree;
};

// The multiscaler whose erase fails from its `from`-th call on (as a card that needs the
// program restarted does); every other call goes to the simulated card.
class MappingEraseFailsFrom : public IP788x {
public:
    MappingEraseFailsFrom(SimP788x& card, int from) : m_card(card), m_from(from) {}
    int Erases = 0;
    qint32 Status(qint32 d, MP788x::AcqStatus* st) override { return m_card.Status(d, st); }
    qint32 GetSettings(qint32 d, MP788x::GenSetting* g, MP788x::PreSetting* p, MP788x::DacSetting* a) override {
        return m_card.GetSettings(d, g, p, a);
    }
    qint32 SetSettings(qint32 d, const MP788x::GenSetting* g, const MP788x::PreSetting* p, const MP788x::DacSetting* a) override {
        return m_card.SetSettings(d, g, p, a);
    }
    qint32 Erase(qint32 d) override { return ++Erases >= m_from ? -3 : m_card.Erase(d); }
    qint32 Start(qint32 d, qint32 continueRun) override { return m_card.Start(d, continueRun); }
    qint32 Halt(qint32 d) override { return m_card.Halt(d); }
    qint32 SetData(qint32 d, std::vector<qint32>* buffer) override { return m_card.SetData(d, buffer); }
    qint32 Leave() override { return m_card.Leave(); }

private:
    SimP788x& m_card;
    int m_from;
};

// The scan file's time per channel on the hub TDC card is the card's own width at its range,
// whatever the window's last calibration says (here none yet); on another card it is the TAC
// table's at the present range.
TEST(MappingTimeCalibration, TheHubTdcCardGivesItsOwnWidthAndAnotherCardTheTacTable) {
    TestHome home;
    struct BaseTCal {
        float old = MGlobals::TDCBaseTCal;
        ~BaseTCal() { MGlobals::TDCBaseTCal = old; }
    } restore;
    MGlobals::TDCBaseTCal = 0.025f;
    CardDriverRegistry::Register(DAQCardType::TDC, [](ICardHost&) { return std::make_unique<NullTDCDriver>(); });
    {
        ModeRig rig;
        rig.UseCard(static_cast<int>(DAQCardType::TDC));
        ASSERT_NE(rig.Card->TDCCard(), nullptr);
        rig.Card->TDCCard()->SetTimeRange(4);
        const double own = rig.Card->TDCCard()->NsPerChannel();
        ASSERT_GT(own, 0.0);
        rig.Context.PresentCalibration = TimeCalibration{};
        CardMappingAcquisition card(rig.Context, QStringLiteral("test"));
        EXPECT_FLOAT_EQ(card.NsPerChannel(), static_cast<float>(own));
    }
    CardDriverRegistry::Register(DAQCardType::TDC, nullptr);
    {
        TCalTableScope scope({0.05f, 0.05f, 0.0244f, 0.05f}, 3);
        ModeRig rig;
        CardMappingAcquisition card(rig.Context, QStringLiteral("test"));
        EXPECT_FLOAT_EQ(card.NsPerChannel(), 0.0244f);
    }
}

TEST_F(MicroscopeMappingTest, SetUpLeavesTheRootAloneAndTheChooserNamesTheMappingKind) {
    struct Case {
        qint16 mode;
        const char* caption;
        const char* stored;   // MappingMode before
        const char* root;
        const char* after;    // MappingMode after
        const char* status;   // the status bar's measurement panel
    } cases[] = {
        {14, "TCSPC multi point Mapping", "3", "Microscope multi point", "0", "TCSPC multi point Mapping"},
        {14, "TCSPC FLIM", "0", "Microscope FLIM", "3", "TCSPC FLIM"},
        {18, "Fast MCS Mapping", "3", "Microscope Scanning FAST MCS", "3", "Fast MCS Mapping"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        MappingSave("Settings\\Microscope", "MappingMode", QString::fromLatin1(c.stored));
        presentNumber = c.mode;
        keeper.Clear();
        context.Trace.clear();
        MicroscopeMappingMode m(context, context, *ModeTable::Find(c.mode));
        Doc().lNextPlotIndex = 9;
        m.Init(QString::fromLatin1(c.caption), 1);
        EXPECT_EQ(tree.AllKeys(), QStringList{QStringLiteral("ROOT")});
        EXPECT_EQ(tree.Text(tree.HandleByKey(QStringLiteral("ROOT"))), QString::fromLatin1(c.root));
        EXPECT_EQ(MicroscopeMappingMode::MappingMode(), QString::fromLatin1(c.after).toDouble());
        EXPECT_TRUE(context.Trace.contains(QStringLiteral("MeasurementTree 0")));
        EXPECT_TRUE(context.Trace.contains(QStringLiteral("InitHardwareTree")));
        EXPECT_TRUE(context.Trace.contains(QStringLiteral("UpdateStatusBar ") + QString::fromLatin1(c.status))) << context.Trace.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(Doc().lNextPlotIndex, 3);
        EXPECT_FALSE(keeper.ItemData("ROOT")->CanDelete());
        // Clearing the tree shows its progress in panel 1 and then puts back what stood there;
        // the time calibration panel is shown.
        context.LastStatusText = QStringLiteral("Card ready");
        context.Trace.clear();
        m.Init(QString::fromLatin1(c.caption), c.mode);
        const qsizetype clearing = context.Trace.indexOf(QStringLiteral("Status Clearing tree... inset "));
        ASSERT_GE(clearing, 0);
        EXPECT_EQ(context.Trace.at(clearing + 1), QStringLiteral("Status Card ready inset "));
        EXPECT_TRUE(context.Trace.contains(QStringLiteral("ShowStatusPanel TCAL True")));
        // A rebuild keeps the kind the chooser gave.
        MappingSave("Settings\\Microscope", "MappingMode", QStringLiteral("2"));
        m.Init(QStringLiteral("TCSPC multi point Mapping"), c.mode);
        EXPECT_EQ(MicroscopeMappingMode::MappingMode(), 2.0);
        if (c.mode == 14) {
            EXPECT_EQ(tree.Text(tree.HandleByKey(QStringLiteral("ROOT"))), QStringLiteral("Microscope FLIM"));
        }
    }
}

// Until an anchor point is set the tree holds only its greyed root and Start stays greyed: both
// say what the map waits for and where it starts; once the photo node adds START, Start says
// where the map starts and the tree, usable again, has no tip.
TEST_F(MicroscopeMappingTest, TheGreyedTreeAndStartSayWhatTheMapWaitsFor) {
    const QString setAnchor = QStringLiteral("click \"Set Anchor\" in the hardware tree's Microscope group and choose the "
                                             "photo and the point on it");
    for (const qint16 number : {qint16(14), qint16(18)}) {
        SCOPED_TRACE(number);
        presentNumber = number;
        keeper.Clear();
        mode = std::make_unique<MicroscopeMappingMode>(context, context, *ModeTable::Find(number));
        mode->Init(number == 14 ? QStringLiteral("TCSPC FLIM") : QStringLiteral("Fast MCS Mapping"), 0);
        ASSERT_EQ(tree.AllKeys(), QStringList{QStringLiteral("ROOT")});
        EXPECT_EQ(context.MeasurementTreeTip, QStringLiteral("The map waits for an anchor point: ") + setAnchor + QLatin1Char('.'));
        EXPECT_EQ(mode->StartUnavailableReason(),
                  QStringLiteral("Start needs an anchor point: click \"Set Anchor\" in the hardware tree, then \"Click here "
                                 "to begin\" in the measurement tree."));
        mode->InitMicroscopePhotoNode(QString(), 0, 0, 0);
        ASSERT_NE(tree.HandleByKey(QStringLiteral("MicroscopeScan")), 0);
        EXPECT_EQ(context.MeasurementTreeTip, QString());
        EXPECT_EQ(mode->StartUnavailableReason(),
                  QStringLiteral("A map starts from \"Click here to begin\" in the measurement tree, not from Start."));
    }
}

TEST_F(MicroscopeMappingTest, PointByPointMapOfAGridVisitsEachPositionOnceAndFillsTheMaps) {
    microscope.Script.GridColumns = 5;
    microscope.Script.GridRows = 3;
    NewMapping(14);
    Wizard(2.4f);
    OKs(4);   // the sample, the start, "complete", the high voltage
    // What the library's maps hold when the last point is measured (they close at the end).
    std::vector<float> kept;
    std::vector<qint16> keptX;
    qint32 keptPoints = -1;
    OnAcquire = [&](int) {
        kept = microscope.MapLifetimes();
        keptX = microscope.MapX();
        keptPoints = microscope.MapPoints();
    };
    mode->StartMicroscopeScanning();
    OnAcquire = nullptr;

    // The run's boxes, in order.
    EXPECT_EQ(prompt.MsgBoxTexts(),
              (QStringList{QStringLiteral("Please set the decay measurement sample in position. Select the positions of the decay "
                                          "measurements in the next window..."),
                           QStringLiteral("The scan will start next. Please make sure that the light is OFF and the detector high "
                                          "voltage is ON"),
                           QStringLiteral("Microscope scan measurement complete."),
                           QStringLiteral("Please switch OFF the detector high voltage BEFORE switching the light back ON.")}));
    // The maps are handed over whole once, empty; then each position has one move, one decay,
    // and hands the maps and the progress that point alone, in that order.
    const QStringList trace = LibraryCalls({QStringLiteral("MoveStage"), QStringLiteral("Show3DMaps"),
                                            QStringLiteral("Show3DMapPoint"), QStringLiteral("UpdateProgress")});
    ASSERT_EQ(trace.size(), 1 + 3 * 15);
    EXPECT_EQ(trace.first(), QStringLiteral("Show3DMaps(15)"));
    for (int i = 1; i <= 15; ++i) {
        EXPECT_TRUE(trace[3 * i - 2].startsWith(QStringLiteral("MoveStage("))) << i;
        EXPECT_EQ(trace[3 * i - 1], QStringLiteral("Show3DMapPoint(%1)").arg(i));
        EXPECT_EQ(trace[3 * i], QStringLiteral("UpdateProgress(%1,15)").arg(i + 1));
    }
    EXPECT_EQ(context.Trace.filter(QStringLiteral("StartDAQCard")).size(), 15);
    // One hardware-tree refresh a point: the card's start makes it, with the point's presets.
    std::vector<int> refreshesAPoint;
    int since = -1;
    for (const QString& entry : context.Trace) {
        if (entry == QLatin1String("UpdateHardwareTree") && since >= 0) ++since;
        if (entry != QLatin1String("StartDAQCard")) continue;
        if (since >= 0) refreshesAPoint.push_back(since);
        since = 0;
    }
    EXPECT_EQ(refreshesAPoint, std::vector<int>(14, 1));
    ASSERT_EQ(visited.size(), 15u);
    const std::set<std::pair<double, double>> places(visited.begin(), visited.end());
    EXPECT_EQ(places.size(), 15u);

    // The maps hold every point: the lifetime of the slide's region there, the counts, the
    // counts per second and no R-squared.
    MicroScanDocument& doc = Doc();
    EXPECT_EQ(doc.lMicroScanPoints, 15);
    const Sim::SimMicroscopeSample& slide = Sim::SimMicroscopeSample::Default();
    std::set<int> lifetimesSeen;
    for (int i = 0; i < 15; ++i) {
        const auto [x, y] = visited[size_t(i)];
        const Sim::SimMicroscopeRegion* r = slide.RegionAt(x, y);
        const double tau = r ? r->LifetimeNs : 4.0;
        EXPECT_NEAR(doc.Map.Lifetime(i), tau, 0.1 * tau) << i;
        EXPECT_GT(doc.Map.Intensity(i), 0.0f) << i;
        EXPECT_FLOAT_EQ(doc.Map.IntensityDivTime(i), doc.Map.Intensity(i) / 2.0f) << i;
        EXPECT_EQ(doc.Map.Rsquare(i), -1.0f) << i;
        EXPECT_GT(doc.Map.Peak(i), 0.0f) << i;
        lifetimesSeen.insert(static_cast<int>(std::lround(tau * 10)));
    }
    EXPECT_GE(lifetimesSeen.size(), 3u);   // the grid crosses several regions
    // What the library kept from the points handed to it one by one is the map so far.
    ASSERT_EQ(keptPoints, 14);
    ASSERT_EQ(kept.size(), 14u);
    for (int i = 0; i < 14; ++i) EXPECT_FLOAT_EQ(kept[size_t(i)], doc.Map.Lifetime(i)) << i;
    EXPECT_EQ(keptX, std::vector<qint16>(doc.Map.X.begin(), doc.Map.X.begin() + 14));

    // Display mode: the file's tree, its decays readable from the open file.
    const QStringList displayed{QStringLiteral("PHOTOS"), QStringLiteral("DECAYS"), QStringLiteral("MAPS")};
    EXPECT_EQ(Children(QStringLiteral("PHOTOS")), QStringList{QStringLiteral("PHOTO")});
    EXPECT_EQ(Children(QStringLiteral("ROOT")), displayed);
    ASSERT_TRUE(doc.File.IsOpen());
    for (int n = 1; n <= 15; ++n) EXPECT_EQ(doc.File.MicroScan_ReadData(n, false).Count(), kMappingTestChannels) << n;
    EXPECT_FALSE(RunGuard::IsActive());
    EXPECT_TRUE(QFileInfo::exists(File()));   // complete: under its own name
    EXPECT_EQ(doc.File.OpenPath(), File());
}

// A point's steps read settings (the simulated stage its scale, the new item its defaults,
// the card's start its own, the progress its spot): the steps before the card's run, its start
// and the steps after it each look at each settings file once.
TEST_F(MicroscopeMappingTest, APointLooksAtTheSettingsFilesOnceAStep) {
    microscope.Script.GridColumns = 4;
    microscope.Script.GridRows = 1;
    NewMapping(14);
    Wizard(2.4f);
    OKs(4);
    std::vector<quint64> checksAtPoint;   // at each point's card run
    OnAcquire = [&](int) { checksAtPoint.push_back(Reg::ReadBatch::FileChecks()); };
    mode->StartMicroscopeScanning();
    OnAcquire = nullptr;
    ASSERT_EQ(checksAtPoint.size(), 4u);
    // From one point's card run to the next: the first point's steps after it, the second's
    // before it and the second's start, each in the machine's and the user's settings file.
    for (size_t k = 1; k < checksAtPoint.size(); ++k) EXPECT_LE(checksAtPoint[k] - checksAtPoint[k - 1], 6u) << k;
}

TEST_F(MicroscopeMappingTest, TheScanFileRecordsTheObjectiveTheMapWasMeasuredWith) {
    struct ObjectiveCase {
        const char* stored;   // the user's choice in the settings; none: never chosen
        double objective;
    };
    // Without a choice the microscope measures with its own default objective (10x), and the
    // file must say so: a 0 there would scale the map to nothing when it is read back.
    const ObjectiveCase cases[] = {{nullptr, 10}, {"40", 40}};
    int run = 0;
    for (const ObjectiveCase& c : cases) {
        if (c.stored) MappingSave("Settings\\Microscope", "Objective", QString::fromLatin1(c.stored));
        microscope.Script.GridColumns = 1;
        microscope.Script.GridRows = 1;
        NewMapping(14);
        Wizard(2.4f, false, true, home.Path() + QStringLiteral("/objective%1.evq").arg(++run));
        OKs(4);
        mode->StartMicroscopeScanning();
        MicroScanFile& f = Doc().File;
        ASSERT_TRUE(f.IsOpen()) << run;
        EXPECT_DOUBLE_EQ(f.ReadBack(MicroScan::Kind::Tcspc).Cam.Objective, c.objective) << run;
        EXPECT_FLOAT_EQ(Doc().rObjective, static_cast<float>(c.objective)) << run;
        f.MicroScan_CloseFile();
    }
}

TEST_F(MicroscopeMappingTest, StopAfterTheFirstSavedDecayKeepsWhatWasMeasured) {
    microscope.Script.GridColumns = 2;
    microscope.Script.GridRows = 2;
    NewMapping(14);
    // Stop while the second decay is measured: the card's tick stops the card.
    OnAcquire = [this](int n) {
        if (n != 2) return;
        EXPECT_EQ(mode->Stop(), Mode::StopEnd::BarOnly);
        mode->PollTick();
    };
    Wizard(1.0f);
    OKs(5);   // the sample, the start, "Only 1 decay", "stopped early", the high voltage
    mode->StartMicroscopeScanning();
    EXPECT_EQ(prompt.MsgBoxTexts().mid(2),
              (QStringList{QStringLiteral("Only 1 decay has been measured."),
                           QStringLiteral("Microscope scan measurement stopped early, acquired data retained."),
                           QStringLiteral("Please switch OFF the detector high voltage BEFORE switching the light back ON.")}));
    EXPECT_TRUE(context.Trace.contains(QStringLiteral("Status Stopping Microscope scan... inset ")));
    EXPECT_TRUE(context.Trace.contains(QStringLiteral("StopDAQCard")));
    EXPECT_EQ(Doc().lMicroScanPoints, 1);
    EXPECT_TRUE(Children(QStringLiteral("ROOT")).contains(QStringLiteral("MAPS")));
    EXPECT_EQ(Doc().File.MicroScan_ReadData(1, false).Count(), kMappingTestChannels);
    EXPECT_EQ(Doc().File.MicroScan_ReadData(2, false).Count(), 0);
    EXPECT_EQ(tree.HandleByKey(QStringLiteral("MicroscopeScan")), 0);
}

// Stop while the third of four decays is measured, or once the second is saved and before the
// third begins: either way the box, the tree and the file count the same two decays.
TEST_F(MicroscopeMappingTest, AStoppedMapCountsTheSameDecaysInItsBoxItsTreeAndItsFile) {
    for (const bool betweenPoints : {false, true}) {
        SCOPED_TRACE(betweenPoints ? "between points" : "during the third point");
        FakeOculith fake;
        fake.Selection.Count = 4;
        fake.Selection.X = {10, 20, 30, 40};
        fake.Selection.Y = {5, 5, 5, 5};
        fake.Selection.Z = {0, 0, 0, 0};
        instruments.Answer.MicroscopeLibrary = &fake;
        const auto stop = [this] {
            mode->Stop();
            mode->PollTick();   // the card's tick ends the mapping
        };
        OnAcquire = [&](int n) {
            if (!betweenPoints && n == 3) stop();
        };
        fake.OnCommand = [&](const QString& entry) {
            if (betweenPoints && entry.startsWith(QStringLiteral("UpdateProgress(3,4,"))) stop();
        };
        visited.clear();
        prompt.Clear();
        NewMapping(14);
        Wizard(1.0f);
        OKs(5);   // the sample, the start, "Only 2 decays", "stopped early", the high voltage
        MappingBoxWatch watch(prompt, tree);
        mode->StartMicroscopeScanning();
        const MappingBoxWatch::Seen* only = watch.Box(QStringLiteral("Only 2 decays have been measured."));
        ASSERT_TRUE(only) << prompt.MsgBoxTexts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(only->DecaysFolder, QStringLiteral("Decays 2/4"));
        EXPECT_EQ(only->Decays, (QStringList{QStringLiteral("DECAY1"), QStringLiteral("DECAY2")}));
        EXPECT_NE(watch.Box(QStringLiteral("Microscope scan measurement stopped early, acquired data retained.")), nullptr);
        EXPECT_EQ(visited.size(), betweenPoints ? 2u : 3u);
        EXPECT_EQ(Doc().lMicroScanPoints, 2);
        ASSERT_TRUE(Doc().File.IsOpen());
        EXPECT_EQ(Doc().File.ReadBack(MicroScan::Kind::Tcspc).Points, 2);
        EXPECT_EQ(Doc().File.MicroScan_ReadData(2, false).Count(), kMappingTestChannels);
        EXPECT_FALSE(Doc().File.MicroScan_ReadData(3, false).IsDimensioned());
        EXPECT_FALSE(RunGuard::IsActive());
        Doc().File.MicroScan_CloseFile();
        mode.reset();
        instruments.Answer.MicroscopeLibrary = &microscope;
    }
    OnAcquire = nullptr;
}

TEST_F(MicroscopeMappingTest, StopBeforeAnyDecayWasSavedBuildsTheMappingAgain) {
    microscope.Script.GridColumns = 2;
    microscope.Script.GridRows = 1;
    NewMapping(14);
    OnAcquire = [this](int) {
        mode->Stop();
        mode->PollTick();
    };
    Wizard(1.0f);
    OKs(4);   // the sample, the start, "stopped.", the high voltage
    mode->StartMicroscopeScanning();
    EXPECT_EQ(prompt.MsgBoxTexts()[2], QStringLiteral("Microscope scan measurement stopped. No decay was measured, so nothing was saved."));
    EXPECT_EQ(visited.size(), 1u);
    EXPECT_TRUE(context.Trace.contains(QStringLiteral("MeasurementInit")));
    EXPECT_FALSE(Doc().File.IsOpen());
    EXPECT_TRUE(LibraryCalls({QStringLiteral("CloseMaps")}).size() >= 2);
    // The mapping tree again, with its START node.
    EXPECT_NE(tree.HandleByKey(QStringLiteral("MicroscopeScan")), 0);
    EXPECT_NE(tree.HandleByKey(QStringLiteral("PHOTO")), 0);
    EXPECT_FALSE(RunGuard::IsActive());
}

// A map abandoned before its first decay is no scan: the file that was at the chosen path stays
// byte for byte, nothing is left beside it, and the end's box says that nothing was saved and
// names a prompt measured for nothing.
TEST_F(MicroscopeMappingTest, AMapAbandonedBeforeItsFirstDecayLeavesTheEarlierFileAsItWas) {
    struct Case {
        const char* name;
        bool promptFirst;           // a prompt asked for before the decays
        bool cardRefuses;           // the card does not start the first point
        int stopAt;                 // Stop while this acquisition is measured (0: none)
        bool cancelPositions;       // the positions window cancelled
        bool noPosition;            // the positions window gives none
        std::vector<int> answers;   // the boxes, in order
        const char* ending;         // the end's box (none when the run goes back to the wizard,
                                    // which is then cancelled)
    };
    const char* nothing = "Microscope scan measurement stopped. No decay was measured, so nothing was saved.";
    const char* promptLost =
        "Microscope scan measurement stopped. No decay was measured, so nothing was saved: the prompt measured is not kept.";
    const std::vector<int> oks4{Ui::OK, Ui::OK, Ui::OK, Ui::OK}, oks6{Ui::OK, Ui::OK, Ui::OK, Ui::OK, Ui::OK, Ui::OK};
    const Case cases[] = {
        {"stopped during the first decay", false, false, 1, false, false, oks4, nothing},
        {"the first point failed", false, true, 0, false, false, {Ui::OK, Ui::OK, Ui::OK, Ui::OK, Ui::OK}, nothing},
        {"the prompt declined", true, false, 0, false, false, {Ui::Cancel, Ui::OK}, nullptr},
        {"the positions window cancelled", false, false, 0, true, false, {Ui::OK}, nullptr},
        {"no position chosen", false, false, 0, false, true, {Ui::OK, Ui::OK, Ui::OK}, nothing},
        {"a prompt, then the positions window cancelled", true, false, 0, true, false, oks6, promptLost},
        {"a prompt, then no position chosen", true, false, 0, false, true, {Ui::OK, Ui::OK, Ui::OK, Ui::OK, Ui::OK}, promptLost},
        {"a prompt, then stopped during the first decay", true, false, 2, false, false, oks6, promptLost},
    };
    const QByteArray earlier("an earlier 19 bytes");
    const QString temp = File() + QStringLiteral(".data");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            QFile old(File());
            ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
            old.write(earlier);
        }
        prompt.Clear();
        microscope.Script.GridColumns = 2;
        microscope.Script.GridRows = 1;
        microscope.Script.CancelSelection = c.cancelPositions;
        FakeOculith none;   // a library whose positions window gives no position
        if (c.noPosition) instruments.Answer.MicroscopeLibrary = &none;
        context.StartAnswer = !c.cardRefuses;
        visited.clear();
        OnAcquire = [&](int k) {
            if (k != c.stopAt) return;
            mode->Stop();
            mode->PollTick();
        };
        NewMapping(14);
        Wizard(1.0f, c.promptFirst, true);
        for (int a : c.answers) prompt.QueueMsgBox(a);
        if (!c.ending)
            prompt.QueueModal([](QDialog& d) {
                dynamic_cast<FMicroScanWizard&>(d).CancelWizard();
                return int(QDialog::Rejected);
            });
        mode->StartMicroscopeScanning();
        EXPECT_EQ(prompt.Pending(), 0u) << prompt.MsgBoxTexts().join(QLatin1Char('|')).toStdString();
        const QStringList boxes = prompt.MsgBoxTexts();
        if (c.ending) {
            ASSERT_GE(boxes.size(), 2);
            EXPECT_EQ(boxes[boxes.size() - 2], QString::fromLatin1(c.ending));
        }
        EXPECT_FALSE(Doc().File.IsOpen());
        ExpectEarlierFileAndNoRun(earlier);
        mode.reset();
        instruments.Answer.MicroscopeLibrary = &microscope;
    }
    context.StartAnswer = true;
    microscope.Script.CancelSelection = false;
    OnAcquire = nullptr;
}

// The disk fills while a map is measured: the point that cannot be saved ends the map as a
// failed point does, with one box from the file writer, and the box, the tree and the file
// count the decays saved before it. Without a saved decay the earlier file stays as it was.
TEST_F(MicroscopeMappingTest, APointThatCannotBeSavedEndsTheMapWithTheDecaysSavedBeforeIt) {
    struct Case {
        int fullAt;            // the disk is full when this point is measured
        QStringList boxes;     // after the sample and the start boxes
    };
    const QString hv = QStringLiteral("Please switch OFF the detector high voltage BEFORE switching the light back ON.");
    // The reason the system gives for a write past the size a file may have.
    const QString why = QStringLiteral(" (") + QString::fromLocal8Bit(std::strerror(EFBIG)) + QStringLiteral(").");
    const auto notSaved = [&](int n) {
        return QStringLiteral("Decay %1 could not be saved in the scan file ").arg(n) + File() + why;
    };
    const Case cases[] = {
        {3,
         {notSaved(3), QStringLiteral("Only 2 decays have been measured."),
          QStringLiteral("Microscope scan measurement stopped early, acquired data retained."), hv}},
        {5,
         {notSaved(5), QStringLiteral("Only 4 decays have been measured."),
          QStringLiteral("Microscope scan measurement stopped early, acquired data retained."), hv}},
        // Decay 1 was measured: the end says it could not be saved, not that none was measured.
        {1,
         {notSaved(1), QStringLiteral("Microscope scan measurement stopped. Decay 1 was measured but could not be saved, so nothing was saved."),
          hv}},
    };
    const QByteArray earlier("an earlier 19 bytes");
    const QString temp = File() + QStringLiteral(".data");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fullAt);
        {
            QFile old(File());
            ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
            old.write(earlier);
        }
        FakeOculith fake;
        SelectEightInARow(fake);
        instruments.Answer.MicroscopeLibrary = &fake;
        std::optional<DiskFullFrom> full;
        OnAcquire = [&](int k) {
            // Room for a little more than the file holds now, not for another decay.
            if (k == c.fullAt && !full) full.emplace(QFileInfo(temp).size() + 1024);
        };
        prompt.Clear();
        NewMapping(14);
        Wizard(1.0f);
        OKs(2 + static_cast<int>(c.boxes.size()));
        MappingBoxWatch watch(prompt, tree);
        mode->StartMicroscopeScanning();
        const bool wasSet = full && full->Set();
        full.reset();
        ASSERT_TRUE(wasSet);
        EXPECT_EQ(prompt.MsgBoxTexts().mid(2), c.boxes);
        EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Warning!"));
        EXPECT_EQ(visited.size(), size_t(c.fullAt)) << "no point is measured after the one that could not be saved";
        visited.clear();
        EXPECT_FALSE(RunGuard::IsActive());
        const qint32 kept = c.fullAt - 1;
        EXPECT_EQ(Doc().lMicroScanPoints, kept);
        if (kept == 0) {
            EXPECT_FALSE(Doc().File.IsOpen());
            QFile old(File());
            ASSERT_TRUE(old.open(QIODevice::ReadOnly));
            EXPECT_EQ(old.readAll(), earlier);
            EXPECT_FALSE(QFileInfo::exists(temp));
        } else {
            // The tree at the box counts what the file holds.
            const MappingBoxWatch::Seen* only = watch.Box(c.boxes[1]);
            ASSERT_TRUE(only);
            EXPECT_EQ(only->DecaysFolder, QStringLiteral("Decays %1/8").arg(kept));
            QStringList decays;
            for (int k = 1; k <= kept; ++k) decays << QStringLiteral("DECAY%1").arg(k);
            EXPECT_EQ(only->Decays, decays);
            // The file at its path, opened afresh, holds the decays saved and no other.
            Doc().File.MicroScan_CloseFile();
            EXPECT_FALSE(QFileInfo::exists(temp));
            MicroScanFile back;
            back.sMicroScanFilename = File();
            ASSERT_TRUE(back.MicroScan_OpenFile(MicroScan::Kind::Tcspc));
            EXPECT_EQ(back.ReadBack(MicroScan::Kind::Tcspc).Points, kept);
            for (qint32 k = 1; k <= kept; ++k) EXPECT_EQ(back.MicroScan_ReadData(k, false).Count(), kMappingTestChannels) << k;
            EXPECT_FALSE(back.MicroScan_ReadData(kept + 1, false).IsDimensioned());
            // Its maps hold every decay it keeps, with the values the run worked out, and no other.
            const MicroScan::Loaded stored = back.ReadBack(MicroScan::Kind::Tcspc);
            for (qint32 k = 0; k < 8; ++k) {
                EXPECT_EQ(stored.Map.Intensity(k), k < kept ? Doc().Map.Intensity(k) : -1.0f) << k;
                EXPECT_EQ(stored.Map.Lifetime(k), k < kept ? Doc().Map.Lifetime(k) : -1.0f) << k;
                if (k < kept) {
                    EXPECT_GT(stored.Map.Intensity(k), 0.0f) << k;
                }
            }
            back.MicroScan_CloseFile();
        }
        mode.reset();
        instruments.Answer.MicroscopeLibrary = &microscope;
    }
    OnAcquire = nullptr;
}

// The disk fills once the decays of a map whose prompt comes last are saved: when the prompt is
// saved, or when the lifetimes worked out with it are. One box says what could not be saved and
// what the file keeps, and the file, the box and the tree count the same decays and prompts.
// Every point was measured and kept: a prompt that could not be saved leaves a complete scan
// without a prompt (its file says PromptMode 0), while lifetimes that could not be saved leave
// the scan's maps short of what was asked, so it is not called complete.
TEST_F(MicroscopeMappingTest, APromptOrItsLifetimesThatCannotBeSavedGetOneBoxAndTheMapIsNotComplete) {
    const QString why = QStringLiteral(" (") + QString::fromLocal8Bit(std::strerror(EFBIG)) + QStringLiteral(").");
    struct Case {
        const char* name;
        qint64 room;       // bytes the file may still grow by once the prompt is measured
        QString box;       // the one box about the save
        bool promptKept;
        QString end;       // the end's box
    };
    const Case cases[] = {
        {"the prompt cannot be saved", 1024,
         QStringLiteral("The prompt could not be saved in the scan file ") + File() + why.chopped(1) +
             QStringLiteral(". The file holds no prompt."),
         false,
         QStringLiteral("Microscope scan measurement complete. The prompt could not be saved, so the scan keeps no prompt.")},
        {"the lifetimes worked out with the prompt cannot be saved", 8192,
         QStringLiteral("The lifetimes worked out with the prompt could not be saved in the scan file ") + File() + why.chopped(1) +
             QStringLiteral(". The file keeps the prompt and the 8 decays with the maps worked out without the prompt."),
         true, QStringLiteral("Microscope scan measurement stopped early, acquired data retained.")},
    };
    const QString temp = File() + QStringLiteral(".data");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeOculith fake;
        SelectEightInARow(fake);
        fake.LifetimeAnswer = 20.0;
        instruments.Answer.MicroscopeLibrary = &fake;
        std::optional<DiskFullFrom> full;
        MicroScan::Maps measured;   // the maps as the decays left them
        OnAcquire = [&](int k) {
            if (k != 9 || full) return;   // the prompt, measured after the eight decays
            measured = Doc().Map;
            // The lifetimes worked out with the prompt differ from those without it.
            fake.LifetimeAnswer = 30.0;
            full.emplace(QFileInfo(temp).size() + c.room);
        };
        prompt.Clear();
        visited.clear();
        NewMapping(14);
        Wizard(1.0f, true, false);
        OKs(7);   // the sample, the start, the prompt's position and start, the save, the end, the high voltage
        MappingBoxWatch watch(prompt, tree);
        mode->StartMicroscopeScanning();
        const bool wasSet = full && full->Set();
        full.reset();
        ASSERT_TRUE(wasSet);
        EXPECT_EQ(prompt.Pending(), 0u);
        EXPECT_EQ(prompt.MsgBoxTexts().mid(4),
                  (QStringList{c.box, c.end,
                               QStringLiteral("Please switch OFF the detector high voltage BEFORE switching the light back ON.")}));
        // The tree counts what the file holds, and the scan shows the maps the file holds.
        const MappingBoxWatch::Seen* saving = watch.Box(c.box);
        ASSERT_TRUE(saving);
        EXPECT_EQ(saving->Decays.size(), 8);
        EXPECT_EQ(Doc().lMicroScanPoints, 8);
        EXPECT_EQ(Children(QStringLiteral("ROOT")).contains(QStringLiteral("PROMPTS")), c.promptKept);
        EXPECT_EQ(Doc().Map.Lifetime.Values(), measured.Lifetime.Values());
        EXPECT_FALSE(RunGuard::IsActive());
        // The file at its path, opened afresh.
        Doc().File.MicroScan_CloseFile();
        MicroScanFile back;
        back.sMicroScanFilename = File();
        ASSERT_TRUE(back.MicroScan_OpenFile(MicroScan::Kind::Tcspc));
        const MicroScan::Loaded stored = back.ReadBack(MicroScan::Kind::Tcspc);
        EXPECT_EQ(stored.Points, 8);
        for (qint32 k = 1; k <= 8; ++k) EXPECT_EQ(back.MicroScan_ReadData(k, false).Count(), kMappingTestChannels) << k;
        EXPECT_EQ(back.MicroScan_ReadData(1, true).Count() > 0, c.promptKept);
        EXPECT_EQ(stored.Params.PromptReqd, c.promptKept);
        // The file says whether it keeps a prompt as its Prompts storage does.
        const std::shared_ptr<Storage> info = back.stgMicroScanRoot->OpenStorage(QStringLiteral("Information"));
        const std::optional<QVariant> promptMode = MicroScanStreams::TryRead(info.get(), QStringLiteral("PromptMode"), vbInteger);
        ASSERT_TRUE(promptMode.has_value());
        EXPECT_EQ(promptMode->toInt(), c.promptKept ? 1 : 0);
        const auto first8 = [](const VbArray<float>& a) {
            std::vector<float> v = a.Values();
            v.resize(8);
            return v;
        };
        EXPECT_EQ(first8(stored.Map.Lifetime), measured.Lifetime.Values());
        EXPECT_EQ(first8(stored.Map.Intensity), measured.Intensity.Values());
        back.MicroScan_CloseFile();
        mode.reset();
        instruments.Answer.MicroscopeLibrary = &microscope;
    }
    OnAcquire = nullptr;
}

// A prompt measured before the decays that cannot be saved ends the map before its positions are
// chosen: its box says why, the end says the prompt is not kept, and the earlier file stays.
TEST_F(MicroscopeMappingTest, APromptFirstThatCannotBeSavedEndsTheMapKeepingTheEarlierFile) {
    const QByteArray earlier("an earlier 19 bytes");
    {
        QFile old(File());
        ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
        old.write(earlier);
    }
    const QString temp = File() + QStringLiteral(".data");
    std::optional<DiskFullFrom> full;
    OnAcquire = [&](int k) {
        if (k == 1 && !full) full.emplace(QFileInfo(temp).size() + 1024);
    };
    NewMapping(14);
    Wizard(1.0f, true, true);
    OKs(5);   // the prompt's position and start, its save, the end, the high voltage
    mode->StartMicroscopeScanning();
    const bool wasSet = full && full->Set();
    full.reset();
    ASSERT_TRUE(wasSet);
    EXPECT_EQ(prompt.MsgBoxTexts().mid(2),
              (QStringList{QStringLiteral("The prompt could not be saved in the scan file ") + File() + QStringLiteral(" (") +
                               QString::fromLocal8Bit(std::strerror(EFBIG)) + QStringLiteral("). The file holds no prompt."),
                           QStringLiteral("Microscope scan measurement stopped. No decay was measured, so nothing was saved: the "
                                          "prompt measured is not kept."),
                           QStringLiteral("Please switch OFF the detector high voltage BEFORE switching the light back ON.")}));
    EXPECT_EQ(visited.size(), 1u);
    EXPECT_TRUE(LibraryCalls({QStringLiteral("SelectPositions")}).isEmpty());
    ExpectEarlierFileAndNoRun(earlier);
    OnAcquire = nullptr;
}

// An 8 x 8 map fills the disk part-way, wherever in the file's growth the refused write falls:
// the file in place of the earlier one opens, holds every decay saved before the refused one with
// its maps, and its structures hold together; nothing is left beside it.
TEST_F(MicroscopeMappingTest, AMapThatFillsTheDiskMidwayLeavesAFileThatOpensWithWhatWasSaved) {
    const QString temp = File() + QStringLiteral(".data");
    for (const qint64 room : {0, 300, 700, 1024, 1500, 2600, 4100, 5000, 6000}) {
        SCOPED_TRACE(room);
        {
            QFile old(File());
            ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
            old.write("an earlier 19 bytes");
        }
        FakeOculith fake;
        fake.Selection.Count = 64;
        for (qint16 k = 0; k < 64; ++k) {
            fake.Selection.X.push_back(static_cast<qint16>(10 * (k % 8 + 1)));
            fake.Selection.Y.push_back(static_cast<qint16>(10 * (k / 8 + 1)));
            fake.Selection.Z.push_back(0);
        }
        fake.LifetimeAnswer = 20.0;
        instruments.Answer.MicroscopeLibrary = &fake;
        std::optional<DiskFullFrom> full;
        OnAcquire = [&](int k) {
            if (k == 31 && !full) full.emplace(QFileInfo(temp).size() + room);
        };
        prompt.Clear();
        visited.clear();
        NewMapping(14);
        Wizard(1.0f);
        OKs(6);
        mode->StartMicroscopeScanning();
        const bool wasSet = full && full->Set();
        full.reset();
        ASSERT_TRUE(wasSet);
        const QStringList boxes = prompt.MsgBoxTexts();
        ASSERT_GE(boxes.size(), 5) << boxes.join(QLatin1Char('|')).toStdString();
        // The point that could not be saved is the one the disk refused, or a later one.
        const qint32 kept = Doc().lMicroScanPoints;
        EXPECT_GE(kept, 30);
        EXPECT_LT(kept, 64);
        EXPECT_EQ(boxes.mid(2), (QStringList{QStringLiteral("Decay %1 could not be saved in the scan file ").arg(kept + 1) + File() +
                                                 QStringLiteral(" (") + QString::fromLocal8Bit(std::strerror(EFBIG)) +
                                                 QStringLiteral(")."),
                                             QStringLiteral("Only %1 decays have been measured.").arg(kept),
                                             QStringLiteral("Microscope scan measurement stopped early, acquired data retained."),
                                             QStringLiteral("Please switch OFF the detector high voltage BEFORE switching the light back ON.")}));
        ASSERT_TRUE(Doc().File.IsOpen());
        Doc().File.MicroScan_CloseFile();
        mode.reset();
        EXPECT_FALSE(QFileInfo::exists(temp));
        // The file as it lies on disk, read by the engine afresh.
        Cfb::File raw;
        ASSERT_TRUE(Cfb::File::Open(QFile::encodeName(File()).toStdString(), true, raw));
        EXPECT_TRUE(raw.CheckInvariants().empty()) << raw.CheckInvariants().front();
        raw.Close();
        MicroScanFile back;
        back.sMicroScanFilename = File();
        ASSERT_TRUE(back.MicroScan_OpenFile(MicroScan::Kind::Tcspc));
        const MicroScan::Loaded stored = back.ReadBack(MicroScan::Kind::Tcspc);
        EXPECT_EQ(stored.Points, kept);
        for (qint32 k = 1; k <= kept; ++k) EXPECT_EQ(back.MicroScan_ReadData(k, false).Count(), kMappingTestChannels) << k;
        EXPECT_FALSE(back.MicroScan_ReadData(kept + 1, false).IsDimensioned());
        for (qint32 k = 0; k < 64; ++k) EXPECT_EQ(stored.Map.Intensity(k) > 0.0f, k < kept) << k;
        back.MicroScan_CloseFile();
        instruments.Answer.MicroscopeLibrary = &microscope;
    }
    OnAcquire = nullptr;
}

// A map killed while its fifth decay was measured leaves four decays under the temporary name.
// The engine keeps the open file whole on disk between decays, so a copy taken then is the file
// a killed program leaves. The next map to that path keeps it under a name the Open dialog
// lists, says so in one box and completes; the kept scan opens with its four decays. A leftover
// without a decay (a copy taken before the first was saved) just goes.
TEST_F(MicroscopeMappingTest, AMapKilledMidwayIsKeptByTheNextMapAndOpensWithItsDecays) {
    const QString temp = File() + QStringLiteral(".data");
    const QString kept = home.Path() + QStringLiteral("/map (kept 1).evq");
    const QString killed = home.Path() + QStringLiteral("/killed"), bare = home.Path() + QStringLiteral("/bare");
    microscope.Script.GridColumns = 4;
    microscope.Script.GridRows = 2;
    OnAcquire = [&](int k) {
        if (k == 1) ASSERT_TRUE(QFile::copy(temp, bare));
        if (k == 5) ASSERT_TRUE(QFile::copy(temp, killed));
    };
    NewMapping(14);
    Wizard(1.0f);
    OKs(4);
    mode->StartMicroscopeScanning();
    OnAcquire = nullptr;
    ASSERT_EQ(prompt.MsgBoxTexts().value(2), QStringLiteral("Microscope scan measurement complete."));
    Doc().File.MicroScan_CloseFile();
    mode.reset();
    // As the killed run left it: no file at the path, four decays under the temporary name.
    ASSERT_TRUE(QFile::remove(File()));
    ASSERT_TRUE(QFile::copy(killed, temp));

    const QString said = LeftoverKeptText(File(), temp, kept);
    // The second map, then a third over a leftover that holds no decay.
    for (const bool withDecays : {true, false}) {
        SCOPED_TRACE(withDecays);
        prompt.Clear();
        NewMapping(14);
        Wizard(1.0f);
        OKs(withDecays ? 5 : 4);
        mode->StartMicroscopeScanning();
        const QStringList boxes = prompt.MsgBoxTexts();
        EXPECT_EQ(boxes.filter(QStringLiteral("An earlier scan")), withDecays ? QStringList{said} : QStringList{});
        EXPECT_EQ(boxes.value(boxes.size() - 2), QStringLiteral("Microscope scan measurement complete."));
        EXPECT_EQ(prompt.Pending(), 0u);
        Doc().File.MicroScan_CloseFile();
        mode.reset();
        EXPECT_FALSE(QFileInfo::exists(temp));
        EXPECT_EQ(QDir(home.Path()).entryList({QStringLiteral("map*.evq")}),
                  (QStringList{QStringLiteral("map (kept 1).evq"), QStringLiteral("map.evq")}));
        if (withDecays) {
            EXPECT_EQ(MappingFileBytes(kept), MappingFileBytes(killed));
            ASSERT_TRUE(QFile::copy(bare, temp));
        }
    }

    // File > Open lists the kept scan, shows its four decays, and says it holds only those of
    // the eight points the map planned.
    prompt.Clear();
    NewMapping(14);
    prompt.QueueOpenFile(kept);
    prompt.QueueMsgBox(Ui::OK);
    Doc().MicroScan_LoadFile(QString());
    EXPECT_EQ(prompt.MsgBoxTexts(), QStringList{QStringLiteral("The scan in ") + kept +
                                                QStringLiteral(" was cut short: it holds 4 decays of the 8 points planned.")});
    EXPECT_TRUE(prompt.Asks().front().Request.Filter.endsWith(QStringLiteral("|*.evq")));
    EXPECT_EQ(Doc().lMicroScanPoints, 4);
    for (qint32 k = 1; k <= 4; ++k) EXPECT_EQ(Doc().File.MicroScan_ReadData(k, false).Count(), kMappingTestChannels) << k;
    EXPECT_FALSE(Doc().File.MicroScan_ReadData(5, false).IsDimensioned());
}

TEST_F(MicroscopeMappingTest, MoreThan65536PositionsAreCutToTheFirst65536) {
    FakeOculith fake;
    fake.Selection.Count = 70000;
    fake.Selection.X.assign(70000, 5);
    fake.Selection.Y.assign(70000, 6);
    fake.Selection.Z.assign(70000, 0);
    instruments.Answer.MicroscopeLibrary = &fake;
    NewMapping(14);
    OnAcquire = [this](int) {
        mode->Stop();
        mode->PollTick();
    };
    Wizard(1.0f);
    OKs(5);
    mode->StartMicroscopeScanning();
    EXPECT_EQ(prompt.MsgBoxTexts()[1], QStringLiteral("The software cannot handle more than 65536 positions; Only the first 65536 "
                                                      "positions will be taken into account"));
    EXPECT_TRUE(fake.Calls.Has(QStringLiteral("Show3DMaps(65536)")));
    EXPECT_TRUE(fake.Calls.Count(QStringLiteral("OpenProgress")) == 1);
}

TEST_F(MicroscopeMappingTest, AScanFileThatCannotBeMadeEndsTheMappingBeforeItMeasures) {
    microscope.Script.GridColumns = 2;
    NewMapping(14);
    Wizard(1.0f, false, true, home.Path() + QStringLiteral("/no such folder/map.evq"));
    OKs(1);   // the file writer's box
    mode->StartMicroscopeScanning();
    ASSERT_EQ(prompt.MsgBoxTexts().size(), 1);
    // The path and the reason in parentheses apart.
    EXPECT_TRUE(prompt.MsgBoxTexts()[0].startsWith(QStringLiteral("Error creating MicroScan file ") + home.Path() +
                                                   QStringLiteral("/no such folder/map.evq (")))
        << prompt.MsgBoxTexts()[0].toStdString();
    EXPECT_TRUE(LibraryCalls({QStringLiteral("SelectPositions"), QStringLiteral("MoveStage")}).isEmpty());
    EXPECT_FALSE(context.Trace.contains(QStringLiteral("StartDAQCard")));
    EXPECT_NE(tree.HandleByKey(QStringLiteral("MicroscopeScan")), 0);
    EXPECT_FALSE(RunGuard::IsActive());
}

TEST_F(MicroscopeMappingTest, APromptFirstIsMeasuredAndSavedBeforeTheDecays) {
    microscope.Script.GridColumns = 2;
    microscope.Script.GridRows = 1;
    NewMapping(14);
    Wizard(1.0f, true, true);
    OKs(6);   // prompt position, prompt start, the sample, the start, complete, high voltage
    mode->StartMicroscopeScanning();
    EXPECT_EQ(prompt.MsgBoxTexts()[0],
              QStringLiteral("Please set-up the prompt measurement sample and select the prompt position in the next window."));
    EXPECT_EQ(context.Trace.filter(QStringLiteral("StartDAQCard")).size(), 3);
    EXPECT_EQ(Doc().File.MicroScan_ReadData(1, true).Count(), kMappingTestChannels);
    EXPECT_TRUE(Children(QStringLiteral("ROOT")).contains(QStringLiteral("PROMPTS")));
    EXPECT_TRUE(microscope.Calls.contains(QStringLiteral("LifetimeDefault(True)")));
}

TEST_F(MicroscopeMappingTest, DecliningThePromptFirstGoesBackToTheWizardWithTheSameAnswers) {
    NewMapping(14);
    Wizard(1.5f, true, true);
    prompt.QueueMsgBox(Ui::Cancel);   // no prompt position
    prompt.QueueMsgBox(Ui::OK);       // "No prompt will be acquired."
    QString fileAgain;
    float rtAgain = 0;
    prompt.QueueModal([&](QDialog& d) {
        auto& wz = dynamic_cast<FMicroScanWizard&>(d);
        fileAgain = wz.FileName();
        rtAgain = wz.RTPresetDecay();
        wz.CancelWizard();
        return int(QDialog::Rejected);
    });
    mode->StartMicroscopeScanning();
    EXPECT_EQ(fileAgain, File());
    EXPECT_FLOAT_EQ(rtAgain, 1.5f);
    EXPECT_NE(tree.HandleByKey(QStringLiteral("MicroscopeScan")), 0);
    EXPECT_FALSE(Doc().File.IsOpen());
    EXPECT_FALSE(RunGuard::IsActive());
}

TEST_F(MicroscopeMappingTest, FastMcsMappingSweepsTheWholePartOfTheDecayRunTime) {
    MappingSave("Settings\\FastMCS", "Debug", QStringLiteral("True"));
    MappingSave("Settings\\FastMCS", "Range", QStringLiteral("16"));
    context.McsValues.fastMCSmode = 3;
    // The simulated card counts a sweep at each 250 ms display tick of the program's clock.
    context.WhileYielding = [this] { clock.AdvanceMs(50); };
    microscope.Script.GridColumns = 1;
    microscope.Script.GridRows = 1;
    NewMapping(18);
    Wizard(2.7f);
    OKs(4);
    mode->StartMicroscopeScanning();
    ASSERT_EQ(Doc().lMicroScanPoints, 1);
    // Every channel counted once per sweep: 16 channels x 2 sweeps, 16 per sweep.
    EXPECT_FLOAT_EQ(Doc().Map.Intensity(0), 32.0f);
    EXPECT_FLOAT_EQ(Doc().Map.IntensityDivTime(0), 16.0f);
    EXPECT_EQ(Doc().Map.Rsquare(0), -1.0f);
    EXPECT_EQ(Doc().File.ReadRealTime(1, false).value_or(-1), 2.0f);
    EXPECT_EQ(tree.Text(tree.HandleByKey(QStringLiteral("ROOT"))), QStringLiteral("Microscope FAST MCS"));
}

// A multiscaler whose erase fails ends the Fast MCS map at that point, as a TCSPC card that
// fails does: one box from the card, the points measured before it kept, nothing made up for
// the failed point.
TEST_F(MicroscopeMappingTest, AFastMcsPointWhoseEraseFailsEndsTheMapKeepingThePointsBeforeIt) {
    struct Case {
        const char* name;
        int failFrom;                 // the first erase that fails
        QStringList boxes;            // after the sample and the start boxes
        qint32 points;                // kept
    };
    const QString cardBox = QStringLiteral("There is a problem with the P7886/7/8 card, please save your data and restart Kestrova.");
    const QString hv = QStringLiteral("Please switch OFF the detector high voltage BEFORE switching the light back ON.");
    const Case cases[] = {
        {"the card fails from the first point", 1, {cardBox, QStringLiteral("Microscope scan measurement stopped. No decay was measured, so nothing was saved."), hv}, 0},
        {"the card fails at the third point", 3,
         {cardBox, QStringLiteral("Only 2 decays have been measured."),
          QStringLiteral("Microscope scan measurement stopped early, acquired data retained."), hv},
         2},
    };
    MappingStageSurroundings around(microscope);
    ISimSampleSurroundings::Install(&around);
    UseFastMcsCard(64);
    microscope.Script.GridColumns = 4;
    microscope.Script.GridRows = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimP788x p87{MP788x::Card::P7887};
        MappingEraseFailsFrom card(p87, c.failFrom);
        MP788x::InstallLibrary(MP788x::Card::P7887, &card);
        prompt.Clear();
        NewMapping(18);
        Wizard(2000.0f);   // sweeps
        OKs(2 + static_cast<int>(c.boxes.size()));
        mode->StartMicroscopeScanning();
        MP788x::InstallLibrary(MP788x::Card::P7887, nullptr);
        EXPECT_EQ(prompt.MsgBoxTexts().mid(2), c.boxes);
        EXPECT_EQ(card.Erases, c.failFrom);   // no point is tried after the failed one
        EXPECT_EQ(Doc().lMicroScanPoints, c.points);
        EXPECT_FALSE(RunGuard::IsActive());
        if (c.points == 0) {
            EXPECT_FALSE(Doc().File.IsOpen());
            EXPECT_NE(tree.HandleByKey(QStringLiteral("MicroscopeScan")), 0);   // the mapping again
        } else {
            ASSERT_TRUE(Doc().File.IsOpen());
            EXPECT_EQ(Doc().File.ReadBack(MicroScan::Kind::FastMcs).Points, c.points);
            for (qint32 k = 0; k < c.points; ++k) EXPECT_GT(Doc().Map.Intensity(k), 0.0f) << k;
            EXPECT_FALSE(Doc().File.MicroScan_ReadData(c.points + 1, false).IsDimensioned());
            Doc().File.MicroScan_CloseFile();
        }
        mode.reset();
    }
    ISimSampleSurroundings::Install(nullptr);
}

TEST_F(MicroscopeMappingTest, SaveWritesTheCompressedCopyOfTheOpenScanOnly) {
    NewMapping(18);
    // No scan measured yet.
    OKs(1);
    mode->Save();
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("Please start the Microscope scanning wizard to choose a filename and measure "
                                                    "the microscope scan data."));
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Save"));
    // A measured scan: the compression dialog, then the copy's name.
    microscope.Script.GridColumns = 2;
    microscope.Script.GridRows = 1;
    MappingSave("Settings\\FastMCS", "Debug", QStringLiteral("True"));
    context.McsValues.fastMCSmode = 3;
    context.WhileYielding = [this] { clock.AdvanceMs(50); };
    Wizard(1.0f);
    OKs(4);
    mode->StartMicroscopeScanning();
    ASSERT_TRUE(Doc().File.IsOpen());
    prompt.Clear();
    prompt.QueueModal([](QDialog& d) {
        auto& f = dynamic_cast<FCompressMicroscopeFile&>(d);
        f.chkTimeCompression->setChecked(true);
        f.OkClicked();
        return int(QDialog::Accepted);
    });
    const QString copy = home.Path() + QStringLiteral("/small.evq");
    prompt.QueueSaveFile(copy);
    OKs(1);
    mode->Save();
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("The microscope scan file has been saved as ") + copy);
    EXPECT_TRUE(QFileInfo::exists(copy));
}

TEST_F(MicroscopeMappingTest, APromptAfterTheDecaysIsMeasuredLastAndTheLifetimesAreWorkedOutWithIt) {
    struct Case {
        const char* name;
        int promptAnswer;     // the "Prompt position" box
        bool stopInPrompt;    // Stop while the prompt is measured
        bool postProcessed;   // the lifetimes worked out again with the prompt
        bool promptSaved;
        const char* ending;
    } cases[] = {
        {"measured", Ui::OK, false, true, true, "Microscope scan measurement complete."},
        {"declined", Ui::Cancel, false, false, false, "Microscope scan measurement complete."},
        {"stopped", Ui::OK, true, false, false, "Microscope scan measurement stopped early, acquired data retained."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        keeper.Clear();
        context.Trace.clear();
        microscope.Calls.clear();
        visited.clear();
        prompt.Clear();
        microscope.Script.GridColumns = 3;
        microscope.Script.GridRows = 1;
        NewMapping(14);
        OnAcquire = [this, &c](int n) {
            if (n == 4 && c.stopInPrompt) {
                mode->Stop();
                mode->PollTick();
            }
        };
        Wizard(1.0f, true, false);
        OKs(2);                              // the sample, the start
        prompt.QueueMsgBox(c.promptAnswer);  // the prompt's position
        if (c.promptAnswer == Ui::OK) OKs(1);   // the prompt's start
        else OKs(1);                            // "No prompt will be acquired."
        OKs(2);                              // how it ended, the high voltage
        mode->StartMicroscopeScanning();
        EXPECT_EQ(prompt.Pending(), 0u);
        EXPECT_TRUE(prompt.MsgBoxTexts().contains(QString::fromLatin1(c.ending)));
        // The three decays stay whatever became of the prompt.
        EXPECT_EQ(Doc().lMicroScanPoints, 3);
        for (int n = 1; n <= 3; ++n) EXPECT_EQ(Doc().File.MicroScan_ReadData(n, false).Count(), kMappingTestChannels) << n;
        EXPECT_EQ(Doc().File.MicroScan_ReadData(1, true).Count() > 0, c.promptSaved);
        EXPECT_EQ(context.Trace.contains(QStringLiteral("Status Starting lifetime calculations... inset ")), c.postProcessed);
        EXPECT_EQ(microscope.Calls.filter(QStringLiteral("LifetimeDefault(True)")).size(), c.postProcessed ? 3 : 0);
        EXPECT_EQ(Children(QStringLiteral("ROOT")).contains(QStringLiteral("PROMPTS")), c.promptSaved);
        EXPECT_FALSE(RunGuard::IsActive());
        Doc().File.MicroScan_CloseFile();
    }
}

TEST_F(MicroscopeMappingTest, StopSetsTheMappingsFlagsAndInFlimStopsTheStageSweep) {
    struct Case {
        qint16 mode;
        const char* mapping;
        bool fastMcsFlag;   // fStopFastMCSMapping at once (mode 18); mode 14 waits for the card's tick
        bool sweepStopped;
    } cases[] = {{14, "0", false, false}, {14, "3", false, true}, {18, "0", true, false}, {18, "3", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + c.mapping);
        MappingSave("Settings\\Microscope", "MappingMode", QString::fromLatin1(c.mapping));
        presentNumber = c.mode;
        context.Scans().fStopMicroscopeScan = false;
        context.McsValues.fStopFastMCSMapping = false;
        microscope.Calls.clear();
        context.Trace.clear();
        MicroscopeMappingMode m(context, context, *ModeTable::Find(c.mode));
        EXPECT_EQ(m.Stop(), Mode::StopEnd::BarOnly);
        EXPECT_TRUE(context.Scans().fStopMicroscopeScan);
        EXPECT_EQ(context.McsValues.fStopFastMCSMapping, c.fastMcsFlag);
        EXPECT_EQ(microscope.Calls.contains(QStringLiteral("StopSweep")), c.sweepStopped);
        EXPECT_TRUE(context.Trace.contains(QStringLiteral("Status Stopping Microscope scan... inset ")));
        // The card's next tick ends the TCSPC point and the mapping.
        m.PollTick();
        EXPECT_TRUE(context.McsValues.fStopFastMCSMapping);
        EXPECT_EQ(context.Trace.contains(QStringLiteral("StopDAQCard")), c.mode == 14);
    }
}

TEST_F(MicroscopeMappingTest, FastMcsMappingOnTheMultiscalerShowsTheSlidesRegions) {
    // The P7887 counts the slide where the stage stands, 0.25 ns a channel over 256 channels.
    SimP788x p87{MP788x::Card::P7887};
    MP788x::InstallLibrary(MP788x::Card::P7887, &p87);
    MappingStageSurroundings around(microscope);
    ISimSampleSurroundings::Install(&around);
    UseFastMcsCard(256);
    microscope.Script.GridColumns = 5;
    microscope.Script.GridRows = 3;
    NewMapping(18);
    Wizard(200000.0f);   // sweeps
    OKs(4);
    mode->StartMicroscopeScanning();
    ISimSampleSurroundings::Install(nullptr);
    MP788x::InstallLibrary(MP788x::Card::P7887, nullptr);
    ASSERT_EQ(Doc().lMicroScanPoints, 15);
    // The map's mean lifetime of each region rises with the region's own.
    const Sim::SimMicroscopeSample& slide = Sim::SimMicroscopeSample::Default();
    std::map<double, std::pair<double, int>> byRegion;
    for (int i = 0; i < 15; ++i) {
        const double x = microscope.StageXOf(Doc().Map.X(i), 0.0), y = microscope.StageYOf(Doc().Map.Y(i), 0.0);
        const Sim::SimMicroscopeRegion* r = slide.RegionAt(x, y);
        if (!r) continue;
        byRegion[r->LifetimeNs].first += Doc().Map.Lifetime(i);
        byRegion[r->LifetimeNs].second += 1;
        EXPECT_GT(Doc().Map.IntensityDivTime(i), 0.0f) << i;
    }
    ASSERT_GE(byRegion.size(), 2u);
    double previous = 0.0;
    for (const auto& [tau, sum] : byRegion) {
        const double mean = sum.first / sum.second;
        EXPECT_GT(mean, previous) << "region of " << tau << " ns";
        previous = mean;
    }
}

// The map arrays, each the size of the whole map, are written with the first point, then every
// so many points or seconds, and wherever the decays end; the decays at every point, each with
// its own values in the maps.
class MappingMapsWriting : public MicroscopeMappingTest {
protected:
    // The library hands out a row of `count` positions.
    void UseRow(qint32 count) {
        fakeLibrary = std::make_unique<FakeOculith>();
        FakeOculith& fake = *fakeLibrary;
        fake.Selection.Count = count;
        for (qint32 k = 0; k < count; ++k) {
            fake.Selection.X.push_back(static_cast<qint16>(10 * (k + 1)));
            fake.Selection.Y.push_back(5);
            fake.Selection.Z.push_back(0);
        }
        fake.LifetimeAnswer = 20.0;   // channels: every measured point has a lifetime above 0
        instruments.Answer.MicroscopeLibrary = &fake;
    }
    // The points whose lifetime the open scan file's maps hold now; -1 before the maps exist.
    int PointsInFileMaps() {
        Storage* info = Doc().File.stgMicroScanDecayInfo.get();
        const std::shared_ptr<Stream> s = info ? info->OpenStream(QStringLiteral("Lifetimes")) : nullptr;
        if (!s) return -1;
        const VbArray<float> lifetimes = s->ReadBufSng();
        int measured = 0;
        for (float v : lifetimes) measured += v > 0.0f ? 1 : 0;
        return measured;
    }
    void TearDown() override {
        instruments.Answer.MicroscopeLibrary = &microscope;
        MicroscopeMappingTest::TearDown();
    }
    std::unique_ptr<FakeOculith> fakeLibrary;
};

// Whatever the schedule of the whole maps, each point's values reach the file's maps with its
// decay, so the file's maps hold every decay it holds at any moment.
TEST_F(MappingMapsWriting, TheFilesMapsHoldEveryPointSavedWhenEverTheWholeMapsAreWritten) {
    struct Case {
        const char* name;
        MicroscopeMappingMode::MapsSchedule schedule;
        qint64 msPerPoint;                 // the program's clock during each acquisition
        int stopAt;                        // Stop while this point is measured (0: none)
        std::vector<int> seenDuring;       // the points the file's maps hold while point k is measured
        int atEnd;                         // ... and after the run
    };
    const std::vector<int> everyPoint{-1, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    const Case cases[] = {
        {"whole maps every third point", {3, 16, 3600000}, 1000, 0, everyPoint, 10},
        {"whole maps every minute", {1000, 16, 60000}, 25000, 0, everyPoint, 10},
        {"whole maps every sixteenth of the map when that is more", {2, 4, 3600000}, 1000, 0, everyPoint, 10},
        {"stopped while the sixth point is measured", {3, 16, 3600000}, 1000, 6, {-1, 1, 2, 3, 4, 5}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseRow(10);
        visited.clear();
        std::vector<int> seen;
        OnAcquire = [&](int k) {
            clock.AdvanceMs(c.msPerPoint);
            seen.push_back(PointsInFileMaps());
            if (k == c.stopAt) {
                mode->Stop();
                mode->PollTick();
            }
        };
        NewMapping(14);
        mode->MapsWriting = c.schedule;
        Wizard(1.0f);
        OKs(c.stopAt ? 5 : 4);
        mode->StartMicroscopeScanning();
        EXPECT_EQ(seen, c.seenDuring);
        // The end: the file's maps are the document's, however the run ended.
        ASSERT_TRUE(Doc().File.IsOpen());
        EXPECT_EQ(PointsInFileMaps(), c.atEnd);
        Storage& info = *Doc().File.stgMicroScanDecayInfo;
        EXPECT_EQ(info.OpenStream(QStringLiteral("Lifetimes"))->ReadBufSng().Values(), Doc().Map.Lifetime.Values());
        EXPECT_EQ(info.OpenStream(QStringLiteral("Intensities"))->ReadBufSng().Values(), Doc().Map.Intensity.Values());
        EXPECT_EQ(info.OpenStream(QStringLiteral("IntensitiesDivTime"))->ReadBufSng().Values(), Doc().Map.IntensityDivTime.Values());
        EXPECT_EQ(info.OpenStream(QStringLiteral("PeakValues"))->ReadBufSng().Values(), Doc().Map.Peak.Values());
        EXPECT_EQ(info.OpenStream(QStringLiteral("Xs"))->ReadBufInt().Values(), Doc().Map.X.Values());
        // Every decay measured is in the file.
        for (int n = 1; n <= c.atEnd; ++n) EXPECT_EQ(Doc().File.MicroScan_ReadData(n, false).Count(), kMappingTestChannels) << n;
        Doc().File.MicroScan_CloseFile();
        mode.reset();
        prompt.Clear();
    }
    OnAcquire = nullptr;
}

// An error of the library ends the run at the click that started it: the maps of the points
// whose decays are in the file are written all the same.
TEST_F(MappingMapsWriting, AnErrorMidMapStillLeavesTheMeasuredPointsInTheFilesMaps) {
    UseRow(10);
    fakeLibrary->OnCommand = [](const QString& entry) {
        if (entry.startsWith(QStringLiteral("UpdateProgress(7,"))) throw OculithError(5, QStringLiteral("The progress view is gone"));
    };
    NewMapping(14);
    mode->MapsWriting = {4, 16, 3600000};
    Wizard(1.0f);
    OKs(2);
    EXPECT_THROW(mode->StartMicroscopeScanning(), AppError);
    ASSERT_TRUE(Doc().File.IsOpen());
    EXPECT_EQ(PointsInFileMaps(), 6);   // written at points 1 and 5, then the six measured
    EXPECT_EQ(Doc().File.MicroScan_ReadData(6, false).Count(), kMappingTestChannels);
    Doc().File.MicroScan_CloseFile();
}

// Written every so many points, the finished file holds byte for byte the streams and storages
// of the file written with the maps at every point, made in the same order (read by
// python3-olefile; where the engine placed the sectors, and the storages' times, may differ).
TEST_F(MappingMapsWriting, TheFinishedFileHoldsWhatTheFileWrittenWithTheMapsAtEveryPointHolds) {
    QString paths[2];
    const MicroscopeMappingMode::MapsSchedule schedules[2] = {{1, 1, 0}, {}};
    for (int k = 0; k < 2; ++k) {
        UseRow(70);
        NewMapping(14);
        mode->MapsWriting = schedules[k];
        // The same name in two folders: the file records its name.
        QDir(home.Path()).mkdir(QString::number(k));
        paths[k] = home.Path() + QStringLiteral("/%1/map.evq").arg(k);
        Wizard(1.0f, false, true, paths[k]);
        OKs(4);
        mode->StartMicroscopeScanning();
        ASSERT_EQ(Doc().lMicroScanPoints, 70);
        Doc().File.MicroScan_CloseFile();
        mode.reset();
        prompt.Clear();
    }
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral("-c"),
              QStringLiteral("import sys, olefile, hashlib\n"
                             "for f in sys.argv[1:]:\n"
                             "    o = olefile.OleFileIO(f)\n"
                             "    rows = []\n"
                             "    for p in o.listdir(streams=True, storages=True):\n"
                             "        sid = o._find(p)\n"
                             "        data = o.openstream(p).read() if o.get_type(p) == olefile.STGTY_STREAM else b''\n"
                             "        rows.append((sid, '/'.join(p), o.get_type(p), hashlib.sha256(data).hexdigest()))\n"
                             "    print(len(rows), hash(tuple(sorted(rows))))\n"),
              paths[0], paths[1]});
    const bool ran = py.waitForFinished(TestMain::kOutsideProgramMs) && py.exitCode() == 0;
    KV_REQUIRE_TOOL(ran, "python3-olefile");
    const QStringList lines = QString::fromUtf8(py.readAllStandardOutput()).trimmed().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_GT(lines[0].section(QLatin1Char(' '), 0, 0).toInt(), 70 * 4);   // every decay's storage and streams
    EXPECT_EQ(lines[0], lines[1]);
}

// A scan whose maps never reached its file opens with maps worked out from the decays it holds:
// each point's counts, its counts a second and its lifetime as a run gives it (the library's
// method, in the scan's own channel width); the box says so, and that the scan was cut short.
TEST_F(MicroscopeMappingTest, AScanWithoutMapsOpensWithMapsWorkedOutFromItsDecays) {
    const std::vector<double> taus{1.5, 3.0, 6.0};
    std::vector<double> sums;
    {
        MicroScanFile f;
        MicroScan::Creation c;
        c.Measured = MicroScan::Kind::Tcspc;
        c.TCal = kMappingTestTCal;
        ASSERT_TRUE(f.MicroScan_CreateFile(File(), c));
        const MicroScan::Maps none;
        for (size_t k = 0; k < taus.size(); ++k) {
            VbArray<float> d(1, kMappingTestChannels);
            double sum = 0.0;
            for (int ch = 1; ch <= kMappingTestChannels; ++ch) {
                d(ch) = static_cast<float>(std::round(5000.0 * std::exp(-(ch - 1) * kMappingTestTCal / taus[k])));
                sum += d(ch);
            }
            sums.push_back(sum);
            ASSERT_TRUE(f.MicroScan_SaveDecayData(d, qint32(k) + 1, 2.0f, none, false));
        }
        ASSERT_TRUE(f.MicroScan_SaveCount(5));
        f.MicroScan_CloseFile();
    }
    NewMapping(14);
    prompt.Clear();
    OKs(1);
    Doc().MicroScan_LoadFile(File());
    EXPECT_EQ(prompt.MsgBoxTexts(), QStringList{QStringLiteral("The scan in ") + File() +
                                                QStringLiteral(" was cut short: it holds 3 decays of the 5 points planned. Its maps "
                                                               "were not saved: they are worked out from its decays.")});
    ASSERT_EQ(Doc().lMicroScanPoints, 3);
    for (size_t k = 0; k < taus.size(); ++k) {
        EXPECT_NEAR(Doc().Map.Lifetime(qint32(k)), taus[k], 0.1 * taus[k]) << k;
        EXPECT_FLOAT_EQ(Doc().Map.Intensity(qint32(k)), static_cast<float>(sums[k])) << k;
        EXPECT_FLOAT_EQ(Doc().Map.IntensityDivTime(qint32(k)), static_cast<float>(sums[k] / 2.0)) << k;
        EXPECT_FLOAT_EQ(Doc().Map.Peak(qint32(k)), 5000.0f) << k;
    }
    EXPECT_NE(tree.HandleByKey(QStringLiteral("MAPS")), 0);
}

// A real full disk: a small memory filesystem, mounted when the tests run as root, with an
// earlier scan at the path. The decays of a 32 x 32 map fill it part-way; the map ends with the
// decays saved, and the file that takes the path opened again claims those points only, with
// their lifetimes, counts and peaks in its maps: the run kept room for its count and maps.
class MappingOnASmallDisk : public MicroscopeMappingTest {
protected:
    void TearDown() override {
        MicroscopeMappingTest::TearDown();
        if (mounted) ::umount2(folder.toLocal8Bit().constData(), MNT_DETACH);
    }
    bool Mount(const char* size) {
        folder = home.Path() + QStringLiteral("/disk");
        QDir().mkpath(folder);
        const QByteArray options = QByteArrayLiteral("size=") + QByteArray(size);
        mounted = ::geteuid() == 0 && ::mount("tmpfs", folder.toLocal8Bit().constData(), "tmpfs", 0, options.constData()) == 0;
        return mounted;
    }
    QString folder;
    bool mounted = false;
};

TEST_F(MappingOnASmallDisk, AMapThatFillsARealDiskEndsClaimingTheDecaysItSavedWithTheirValues) {
    if (!Mount("100k")) GTEST_SKIP() << "a filesystem can be mounted by root only";
    const QString path = folder + QStringLiteral("/M.evq");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(8 * 1024, 'e'));
    }
    microscope.Script.GridColumns = 32;
    microscope.Script.GridRows = 32;
    NewMapping(14);
    Wizard(1.0f, false, true, path);
    OKs(6);
    mode->StartMicroscopeScanning();
    const QStringList boxes = prompt.MsgBoxTexts().mid(2);
    const QString all = boxes.join(QLatin1Char('|'));
    const qint32 kept = Doc().lMicroScanPoints;
    ASSERT_GT(kept, 1) << all.toStdString();
    ASSERT_LT(kept, 1024) << all.toStdString();
    EXPECT_EQ(boxes, (QStringList{QStringLiteral("Decay %1 could not be saved in the scan file %2 (%3).")
                                      .arg(kept + 1)
                                      .arg(path, QString::fromLocal8Bit(std::strerror(ENOSPC))),
                                  QStringLiteral("Only %1 decays have been measured.").arg(kept),
                                  QStringLiteral("Microscope scan measurement stopped early, acquired data retained."),
                                  QStringLiteral("Please switch OFF the detector high voltage BEFORE switching the light back ON.")}));
    const MicroScan::Maps measured = Doc().Map;
    if (Doc().File.IsOpen()) Doc().File.MicroScan_CloseFile();
    mode.reset();
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".data")));

    // The file at the path, opened afresh: the saved decays and their values, no more.
    MicroScanFile back;
    back.sMicroScanFilename = path;
    ASSERT_TRUE(back.MicroScan_OpenFile(MicroScan::Kind::Tcspc));
    const MicroScan::Loaded stored = back.ReadBack(MicroScan::Kind::Tcspc);
    EXPECT_EQ(stored.Points, kept);
    EXPECT_EQ(stored.Planned, 0);
    EXPECT_FALSE(stored.MapsFromDecays);
    for (qint32 k = 0; k < 1024; ++k) {
        if (k < kept) {
            EXPECT_GT(stored.Map.Lifetime(k), 0.0f) << k;
            EXPECT_GT(stored.Map.Intensity(k), 0.0f) << k;
            EXPECT_GT(stored.Map.Peak(k), 0.0f) << k;
            EXPECT_EQ(stored.Map.Lifetime(k), measured.Lifetime(k)) << k;
            EXPECT_EQ(stored.Map.Intensity(k), measured.Intensity(k)) << k;
        } else {
            EXPECT_EQ(stored.Map.Lifetime(k), -1.0f) << k;
        }
    }
    EXPECT_EQ(back.MicroScan_ReadData(kept, false).Count(), kMappingTestChannels);
    EXPECT_FALSE(back.MicroScan_ReadData(kept + 1, false).IsDimensioned());
    back.MicroScan_CloseFile();

    // File > Open shows those points without a word: the scan holds what it says.
    NewMapping(14);
    prompt.Clear();
    Doc().MicroScan_LoadFile(path);
    EXPECT_TRUE(prompt.MsgBoxTexts().isEmpty()) << prompt.MsgBoxTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Doc().lMicroScanPoints, kept);
    if (Doc().File.IsOpen()) Doc().File.MicroScan_CloseFile();
}

} // namespace
