#pragma once
// The microscope mapping modes against the recording context: the rig, the simulated microscope
// and a card that counts the simulated slide where the stage stands, shared by the mapping tests.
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
#include <unistd.h>
#include <gtest/gtest.h>
#include <map>
#include <set>


constexpr float kMappingTestTCal = 0.05f;   // ns per channel of the test's card
constexpr int kMappingTestChannels = 1024;

inline void MappingSave(const char* section, const char* key, const QString& value) {
    MGlobals::SaveSetting(VersionInfo::Title(), QString::fromLatin1(section), QString::fromLatin1(key), value);
}

inline QByteArray MappingFileBytes(const QString& path) {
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
