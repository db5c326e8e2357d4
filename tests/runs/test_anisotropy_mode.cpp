// The Anisotropy measurement against the recording mode context: its tree, the item clicks and
// their wizards, the decay and G-factor cycles as an event trace against polarisers whose
// positions feed the simulated sample (target reached, Finish, Abort, starts that fail), the
// anisotropy view's computation, and Save.
#include "../documents/DataSetDump.h"
#include "AnisotropyMode.h"
#include "AnisotropyState.h"
#include "CTreeItem.h"
#include "Clock.h"
#include "FAniAniWizard.h"
#include "FAniDecayWizard.h"
#include "FAniGFactorWizard.h"
#include "FAniPromptWizard.h"
#include "FFileReplace.h"
#include "MGlobals.h"
#include "MGlobalsFatal.h"
#include "MGlobalsTables.h"
#include "ModeRig.h"
#include "ModeTable.h"
#include "RunGuard.h"
#include "ScriptedPrompt.h"
#include "SmallDisk.h"
#include "SimInstrument.h"
#include "TestHome.h"
#include "WorkingStore.h"
#include <numeric>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QSpinBox>
#include <gtest/gtest.h>

using EConnectorValues::ConnectorHub;

namespace {

class AnisotropyModeTest : public ::testing::Test {
protected:
    void SetUp() override {
        Clock::Install(&clock);
        WorkingStore::InitDiskStore();
        // Polarisers on the hub: their positions are what the simulated sample is seen through.
        rig.Objects.Registry.Register(4, ConnectorHub, DevicePos::Single(0.0f));
        rig.Objects.Registry.Register(5, ConnectorHub, DevicePos::Single(0.0f));
        rig.Objects.Registry.OnCommand = [this](const QString& entry) {
            if (entry.startsWith(QStringLiteral("SetPos"))) rig.Context.Trace << entry;
        };
        mode = std::make_unique<AnisotropyMode>(rig.Context, *ModeTable::Find(2));
        mode->Init(QStringLiteral("Anisotropy"), 0);
        rig.Context.Trace.clear();
    }
    void TearDown() override {
        mode.reset();
        rig.Keeper.Clear();
        WorkingStore::Release();
        Clock::Install(nullptr);
    }

    qint32 H(const char* key) const { return rig.Tree.HandleByKey(QString::fromLatin1(key)); }
    std::shared_ptr<CTreeItem> I(const char* key) { return rig.Keeper.ItemData(H(key)); }
    void Measured(const char* key, std::vector<float> values) {
        I(key)->SetData(VbArray<float>::FromVector(std::move(values), 1));
        I(key)->SetDataValid(true);
    }
    QStringList Events() const {
        QStringList out;
        for (const QString& e : rig.Context.Trace)
            if (e.startsWith(QStringLiteral("SetPos")) || e == QStringLiteral("StartDAQCard") || e == QStringLiteral("StopDAQCard"))
                out << e;
        return out;
    }
    QStringList Boxes() const {
        QStringList out;
        for (const auto& a : prompt.Asks())
            if (a.kind == Ui::ScriptedPrompt::Kind::MsgBox) out << a.Title + QLatin1Char('|') + a.Text;
        return out;
    }
    // Each card run adds what the simulated sample gives in the run time through the
    // polarisers as the registry holds them: r0 0.3, rotation 2 ns, G 1.25.
    void CardCountsTheSimulatedSample(int seconds) {
        rig.Context.WhileRunning = [this, seconds] {
            Sim::SimParameters p;
            p.Sample.InitialAnisotropy = 0.3;
            p.Counting.Channels = 256;
            p.Counting.DeadTimeNs = 0;
            p.Polarisers = {true, true, rig.Objects.Registry.Pos(4), rig.Objects.Registry.Pos(5), 1.25};
            p.Seed = static_cast<std::uint64_t>(++runs);
            Sim::SimInstrument sample(p);
            std::vector<quint32> h(256);
            sample.Advance(seconds * 1e9, h);
            const auto item = rig.Keeper.ItemData(rig.Context.TreeStateValue.hCurrentItem);
            VbArray<float> curve = item->Data();
            if (!curve.IsDimensioned() || curve.Count() != 256) curve = VbArray<float>(1, 256);
            for (int i = 1; i <= 256; ++i) curve(i) += static_cast<float>(h[static_cast<size_t>(i - 1)]);
            item->SetData(curve);
            item->SetRealTime(static_cast<float>(seconds));
            rig.Context.CardRunningValue = false;
            if (duringRun) duringRun(rig.Context.TreeStateValue.TreeModel->Key(rig.Context.TreeStateValue.hCurrentItem));
        };
    }
    // The decay wizard answered with Start and these presets.
    void QueueDecayWizard(int peakDiff, int seconds) {
        prompt.QueueModal([peakDiff, seconds](QDialog& d) {
            auto& w = dynamic_cast<FAniDecayWizard&>(d);
            w.cwPeakDifference->setValue(peakDiff);
            w.cwRunTime->setValue(seconds);
            EXPECT_TRUE(w.StartClick());
            return int(QDialog::Accepted);
        });
    }
    void QueueGFactorWizard(int cycles, int seconds) {
        prompt.QueueModal([cycles, seconds](QDialog& d) {
            auto& w = dynamic_cast<FAniGFactorWizard&>(d);
            w.cwNumCycles->setValue(cycles);
            w.cwRunTime->setValue(seconds);
            EXPECT_TRUE(w.StartClick());
            return int(QDialog::Accepted);
        });
    }

    FakeClock clock;
    TestHome home;
    Ui::ScriptedPrompt prompt;
    ModeRig rig;
    std::unique_ptr<AnisotropyMode> mode;
    int runs = 0;
    std::function<void(const QString& key)> duringRun;
};

TEST_F(AnisotropyModeTest, InitBuildsTheFixedTree) {
    EXPECT_EQ(mode->Number(), 2);
    struct Node { const char* key; const char* text; const char* parent; qint16 plot; qint32 type; };
    for (const Node& n : {Node{"ROOT", "Anisotropy Measurement", nullptr, 0, 0}, Node{"Plot-1", "Prompt", "ROOT", 1, 2},
                          Node{"Decays", "Decays - click to acquire", "ROOT", 0, 0}, Node{"Plot-2", "Decay VH", "Decays", 2, 1},
                          Node{"Plot-3", "Decay VV", "Decays", 3, 1}, Node{"GFactors", "G-Factor - click to acquire", "ROOT", 0, 0},
                          Node{"Plot-4", "G-Factor HH", "GFactors", 4, 1}, Node{"Plot-5", "G-Factor HV", "GFactors", 5, 1},
                          Node{"Plot-6", "Anisotropy", "ROOT", 6, 3}}) {
        SCOPED_TRACE(n.key);
        const qint32 h = H(n.key);
        ASSERT_NE(h, 0);
        EXPECT_EQ(rig.Tree.Text(h), QString::fromLatin1(n.text));
        if (n.parent) {
            EXPECT_EQ(rig.Tree.Parent(h), H(n.parent));
        }
        const auto item = rig.Keeper.ItemData(h);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->ItemType(), n.type);
        if (n.plot) {
            EXPECT_EQ(item->PlotIndex(), n.plot);
        }
        if (n.plot >= 1 && n.plot <= 5) {
            EXPECT_FALSE(item->CanDelete());
            EXPECT_FALSE(item->HasProperties());
        }
    }
    EXPECT_TRUE(I("Plot-6")->CanErase());
    EXPECT_EQ(rig.Context.TreeStateValue.hCurrentItem, H("ROOT"));
    // Without the spectrometer optics no polariser is moved into the beam.
    FakeQV qv;
    rig.Objects.Answer.QV = &qv;
    qv.Em2Mopol = true;
    rig.Keeper.Clear();
    mode->Init(QStringLiteral("Anisotropy"), 2);
    EXPECT_EQ(qv.Calls.Of(QStringLiteral("MoveMopolIn")),
              (QStringList{QStringLiteral("MoveMopolIn(4)"), QStringLiteral("MoveMopolIn(5)"), QStringLiteral("MoveMopolIn(6)")}));
    EXPECT_TRUE(rig.Context.Trace.contains(QStringLiteral("InitHardwareTree")));
}

TEST_F(AnisotropyModeTest, ClicksOpenTheWizardsOnlyWhileTheirGroupHoldsNoData) {
    // Cancelling the prompt wizard starts nothing; the next click opens a fresh one.
    prompt.QueueModal(QDialog::Rejected);
    mode->ItemClick(H("Plot-1"), false);
    EXPECT_FALSE(rig.Context.Trace.contains(QStringLiteral("StartDAQCard")));
    prompt.QueueModal([](QDialog& d) {
        auto& w = dynamic_cast<FAniPromptWizard&>(d);
        w.cwAniPeakCounts->setValue(5000);
        EXPECT_TRUE(w.StartClick());
        return int(QDialog::Accepted);
    });
    mode->ItemClick(H("Plot-1"), false);
    EXPECT_EQ(mode->WizardValues().lAniPromptPeak, 5000);
    // The prompt runs with both polarisers vertical.
    EXPECT_EQ(Events(), (QStringList{QStringLiteral("SetPos(4,0)"), QStringLiteral("SetPos(5,0)"), QStringLiteral("StartDAQCard")}));

    // With only VH measured, a click on VV shows the (empty) curve instead of a wizard; the
    // pair is half measured, so its folder still opens the wizard. Both measured, the folder
    // shows the "n/a" panels.
    Measured("Plot-2", {1, 2, 3});
    prompt.Clear();
    mode->ItemClick(H("Plot-3"), false);
    EXPECT_TRUE(prompt.Asks().empty());
    prompt.QueueModal(QDialog::Rejected);
    mode->ItemClick(H("Decays"), false);
    ASSERT_EQ(prompt.Asks().size(), 1u);
    Measured("Plot-3", {1, 2, 3});
    prompt.Clear();
    mode->ItemClick(H("Decays"), false);
    EXPECT_TRUE(prompt.Asks().empty());
    EXPECT_TRUE(rig.Context.Trace.contains(QStringLiteral("Info PEAK Peak: n/a  ")));
    // The G-factor group holds nothing: its folder opens the wizard and arms the timer.
    QueueGFactorWizard(2, 5);
    mode->ItemClick(H("GFactors"), false);
    EXPECT_TRUE(mode->GFactorTimerPending());
    EXPECT_FALSE(mode->DecayTimerPending());
}

TEST_F(AnisotropyModeTest, DecayCyclesAlternateUntilThePeaksDifferByTheTarget) {
    CardCountsTheSimulatedSample(10);
    QueueDecayWizard(6000, 10);
    mode->ItemClick(H("Decays"), false);
    ASSERT_TRUE(mode->DecayTimerPending());
    rig.Context.Trace.clear();
    prompt.QueueMsgBox(Ui::OK);
    mode->tmrAniDecay_Timer();
    // Excitation vertical, then VH (emission horizontal) and VV (vertical) in turn.
    const QStringList events = Events();
    ASSERT_GE(events.size(), 5);
    EXPECT_EQ(events.front(), QStringLiteral("SetPos(4,0)"));
    for (int i = 1; i + 3 < events.size() + 1; i += 4) {
        EXPECT_EQ(events[i], QStringLiteral("SetPos(5,90)")) << i;
        EXPECT_EQ(events[i + 1], QStringLiteral("StartDAQCard"));
        EXPECT_EQ(events[i + 2], QStringLiteral("SetPos(5,0)"));
        EXPECT_EQ(events[i + 3], QStringLiteral("StartDAQCard"));
    }
    EXPECT_EQ((events.size() - 1) % 4, 0);
    EXPECT_GE(events.size(), 9) << "one cycle does not reach 6000";
    // The parallel decay holds more than the crossed one by the sample's anisotropy.
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_TRUE(Boxes()[0].startsWith(QStringLiteral("Anisotropy Decays|Peak difference of 6000 reached.  (Actually ")));
    EXPECT_EQ(rig.Tree.Text(H("Decays")), QStringLiteral("Decays"));
    EXPECT_FALSE(rig.Context.AniStateValue.fAniDecayRunning);
    EXPECT_TRUE(rig.Context.Trace.contains(QStringLiteral("Band tbAbortFinish 0")));
    EXPECT_TRUE(rig.Context.Trace.contains(QStringLiteral("ShowInfo PEAKDIFF 0")));
    EXPECT_FALSE(MGlobals::fSystemBusy);
}

TEST_F(AnisotropyModeTest, FinishDuringTheFirstAcquisitionEndsAfterTheCycle) {
    CardCountsTheSimulatedSample(1);
    QueueDecayWizard(100000000, 1);
    mode->ItemClick(H("Decays"), false);
    duringRun = [this](const QString& key) {
        if (key == QStringLiteral("Plot-2")) rig.Context.AniStateValue.fAniFinish = true;
    };
    rig.Context.Trace.clear();
    prompt.QueueMsgBox(Ui::OK);
    mode->tmrAniDecay_Timer();
    EXPECT_EQ(Events(), (QStringList{QStringLiteral("SetPos(4,0)"), QStringLiteral("SetPos(5,90)"), QStringLiteral("StartDAQCard"),
                                     QStringLiteral("SetPos(5,0)"), QStringLiteral("StartDAQCard")}));
    EXPECT_EQ(Boxes(), QStringList{QStringLiteral("Finished|Measurement cycle finished.")});
    EXPECT_FALSE(rig.Context.AniStateValue.fAniFinish);
    // A reached target reports completion instead, whatever Finish said.
    runs = 0;
    prompt.Clear();
    rig.Context.Trace.clear();
    rig.Keeper.ItemData(H("Plot-2"))->Reset();
    rig.Keeper.ItemData(H("Plot-3"))->Reset();
    mode->WizardValues().lAniPeakDiff = 0;
    prompt.QueueMsgBox(Ui::OK);
    mode->AniDecayMeasurement();
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_TRUE(Boxes()[0].startsWith(QStringLiteral("Anisotropy Decays|Peak difference of 0 reached.")));
}

TEST_F(AnisotropyModeTest, AbortDuringTheHVAcquisitionEndsTheGFactorCycles) {
    CardCountsTheSimulatedSample(1);
    QueueGFactorWizard(3, 1);
    mode->ItemClick(H("GFactors"), false);
    // Abort arrives while the HV acquisition waits: the card is still running then.
    rig.Context.WhileRunning = [this] {
        if (rig.Context.TreeStateValue.TreeModel->Key(rig.Context.TreeStateValue.hCurrentItem) == QStringLiteral("Plot-5"))
            rig.Context.AniStateValue.fAniAbort = true;
        else
            rig.Context.CardRunningValue = false;
    };
    rig.Context.Trace.clear();
    prompt.QueueMsgBox(Ui::OK);
    mode->tmrAniGFactor_Timer();
    EXPECT_EQ(Events(), (QStringList{QStringLiteral("SetPos(4,90)"), QStringLiteral("SetPos(5,90)"), QStringLiteral("StartDAQCard"),
                                     QStringLiteral("SetPos(5,0)"), QStringLiteral("StartDAQCard"), QStringLiteral("StopDAQCard")}));
    EXPECT_EQ(Boxes(), QStringList{QStringLiteral("Abort|Measurement aborted.")});
    EXPECT_FALSE(rig.Context.AniStateValue.fAniAbort);
    EXPECT_FALSE(rig.Context.AniStateValue.fAniFinish);
    EXPECT_FALSE(rig.Context.AniStateValue.fAniGFRunning);
    EXPECT_EQ(rig.Tree.Text(H("GFactors")), QStringLiteral("G-Factor"));
    EXPECT_TRUE(rig.Context.Trace.contains(QStringLiteral("UpdateToolsStop")));
}

// The Abort (or the program's end) taken while the polarisers move to HV: the cycles end as
// aborted there, HV is never acquired and stays unmeasured, and the half-measured pair is not
// left looking measured (its folder keeps the caption that asks for it, and the analysis is
// offered no G-factor of it). The next G-factor run measures the pair afresh.
TEST_F(AnisotropyModeTest, AbortDuringThePolariserMoveAcquiresNothingMore) {
    CardCountsTheSimulatedSample(1);
    QueueGFactorWizard(3, 1);
    mode->ItemClick(H("GFactors"), false);
    const auto forward = rig.Objects.Registry.OnCommand;
    rig.Objects.Registry.OnCommand = [this, forward](const QString& entry) {
        if (forward) forward(entry);
        if (entry != QStringLiteral("SetPos(5,0)")) return;
        // What the dispatcher does with a confirmed Abort, inside the move's wait.
        RunGuard::AskEnd();
        mode->Abort();
    };
    rig.Context.Trace.clear();
    prompt.QueueMsgBox(Ui::OK);
    mode->tmrAniGFactor_Timer();
    rig.Objects.Registry.OnCommand = forward;
    EXPECT_EQ(Events(), (QStringList{QStringLiteral("SetPos(4,90)"), QStringLiteral("SetPos(5,90)"), QStringLiteral("StartDAQCard"),
                                     QStringLiteral("SetPos(5,0)"), QStringLiteral("StopDAQCard")}));
    EXPECT_EQ(Boxes(), QStringList{QStringLiteral("Abort|Measurement aborted.")});
    EXPECT_FALSE(rig.Context.AniStateValue.fAniAbort);
    EXPECT_FALSE(rig.Context.AniStateValue.fAniGFRunning);
    EXPECT_TRUE(I("Plot-4")->DataValid());
    EXPECT_FALSE(I("Plot-5")->DataValid()) << "the curve the move was for reads as measured";
    EXPECT_EQ(rig.Tree.Text(H("GFactors")), QStringLiteral("G-Factor - click to acquire"));
    EXPECT_FALSE(RunGuard::EndAsked());

    // The folder offers the G-factor run again, which starts HH afresh: both curves count over
    // the same cycles.
    QueueGFactorWizard(1, 1);
    mode->ItemClick(H("GFactors"), false);
    ASSERT_TRUE(mode->GFactorTimerPending());
    prompt.QueueMsgBox(Ui::OK);
    mode->tmrAniGFactor_Timer();
    EXPECT_TRUE(I("Plot-4")->DataValid());
    EXPECT_TRUE(I("Plot-5")->DataValid());
    const auto sum = [](const VbArray<float>& c) { return std::accumulate(c.begin(), c.end(), 0.0); };
    const double hh = sum(I("Plot-4")->Data()), hv = sum(I("Plot-5")->Data());
    ASSERT_GT(hv, 0.0);
    // The simulated sample's G of 1.25 and r0 of 0.3: HH and HV alike within the noise, not
    // one cycle's counts more in HH.
    EXPECT_LT(hh / hv, 1.5) << hh << " / " << hv;
    EXPECT_EQ(rig.Tree.Text(H("GFactors")), QStringLiteral("G-Factor"));
}

TEST_F(AnisotropyModeTest, ZeroCyclesAndStartsThatFail) {
    mode->WizardValues().iAniGFCycles = 0;
    prompt.QueueMsgBox(Ui::OK);
    mode->AniGF();
    EXPECT_EQ(Boxes(), QStringList{QStringLiteral("Anisotropy G-Factor|G-Factor measurement complete.")});
    EXPECT_FALSE(Events().contains(QStringLiteral("StartDAQCard")));
    // The decay cycles end when no acquisition of a cycle starts, instead of spinning.
    prompt.Clear();
    rig.Context.StartAnswer = false;
    mode->WizardValues().lAniPeakDiff = 1000;
    prompt.QueueMsgBox(Ui::OK);
    prompt.QueueMsgBox(Ui::OK);
    mode->AniDecayMeasurement();
    ASSERT_EQ(Boxes().size(), 2);
    EXPECT_TRUE(Boxes()[0].contains(QStringLiteral("no acquisition of the cycle started")));
    EXPECT_EQ(Boxes()[1], QStringLiteral("Abort|Measurement aborted."));
    EXPECT_EQ(Events().count(QStringLiteral("StartDAQCard")), 2);
}

TEST_F(AnisotropyModeTest, AnAcquisitionThatNeverEndsIsStoppedAtItsTimeOut) {
    rig.Context.WhileRunning = [this] { clock.AdvanceMs(10000); };
    mode->WizardValues().lAniPeakDiff = 1000;
    mode->WizardValues().lAniDecayRT = 2;
    prompt.QueueMsgBox(Ui::OK);
    prompt.QueueMsgBox(Ui::OK);
    mode->AniDecayMeasurement();
    ASSERT_EQ(Boxes().size(), 2);
    EXPECT_TRUE(Boxes()[0].contains(QStringLiteral("did not end at its run time")));
    EXPECT_EQ(Boxes()[1], QStringLiteral("Abort|Measurement aborted."));
    EXPECT_GE(clock.MonotonicMs(), 2000 + AnisotropyMode::AcquisitionMarginMs);
}

TEST_F(AnisotropyModeTest, TheAnisotropyItemComputesOnceAndShowsTheGFactor) {
    rig.UseGraph(ModeRigGraph::ActivePlotCurveAndCursor);
    rig.Graph.YAxis().SetCaption(QStringLiteral("Counts"));   // as every measurement starts
    // Without both decays: refused.
    prompt.QueueMsgBox(Ui::OK);
    mode->ItemClick(H("Plot-6"), false);
    EXPECT_EQ(Boxes(), QStringList{QStringLiteral(
                           "Anisotropy|You must measure at least the crossed and parallel decays before the anisotropy curve "
                           "can be displayed.")});
    // VV = 3 VH, HH = HV / 2 over channels 1..20 (no background): G 0.5, r (1.5 - 1) / (1.5 + 2).
    std::vector<float> vh, vv, hh, hv;
    for (int i = 0; i < 20; ++i) {
        const float x = 1000.0f * std::exp(-i / 5.0f) + 10;
        vh.push_back(x);
        vv.push_back(3 * x);
        hh.push_back(x);
        hv.push_back(2 * x);
    }
    Measured("Plot-2", vh);
    Measured("Plot-3", vv);
    Measured("Plot-4", hh);
    Measured("Plot-5", hv);
    prompt.Clear();
    prompt.QueueModal([](QDialog& d) {
        auto& w = dynamic_cast<FAniAniWizard&>(d);
        w.cwLower->setValue(1);
        w.cwUpper->setValue(20);
        EXPECT_TRUE(w.NextStep());
        EXPECT_EQ(w.Step(), 2);
        EXPECT_TRUE(w.FinishWizard());
        return int(QDialog::Accepted);
    });
    prompt.QueueMsgBox(Ui::OK);
    mode->ItemClick(H("Plot-6"), false);
    ASSERT_TRUE(mode->AnalysisValid());
    EXPECT_NEAR(mode->AnalysisResults().rGFactor, 0.5f, 1e-5f);
    EXPECT_EQ(Boxes(), QStringList{QStringLiteral("G-Factor|Anisotropy G-Factor is 0.5")});
    EXPECT_EQ(rig.Tree.Text(H("GFactors")), QStringLiteral("G-Factor - click to acquire (0.5)"));
    const auto ani = I("Plot-6");
    EXPECT_TRUE(ani->DataValid());
    EXPECT_TRUE(ani->NeedsSaved());
    EXPECT_NEAR(ani->Data()(10), 1.0f / 7.0f, 1e-5f);
    EXPECT_TRUE(rig.Context.AniStateValue.fAniComputed);
    // r(t) is a ratio: the Y axis says so while it is shown, and counts come back with a decay.
    EXPECT_EQ(rig.Graph.YAxis().Caption(), QStringLiteral("Anisotropy r(t)"));
    mode->ItemClick(H("Plot-2"), false);
    EXPECT_EQ(rig.Graph.YAxis().Caption(), QStringLiteral("Counts"));
    // A second click only shows it: no wizard, one " (G)" suffix.
    prompt.Clear();
    mode->ItemClick(H("Plot-6"), false);
    EXPECT_TRUE(prompt.Asks().empty());
    EXPECT_EQ(rig.Tree.Text(H("GFactors")), QStringLiteral("G-Factor - click to acquire (0.5)"));
    EXPECT_EQ(rig.Graph.YAxis().Caption(), QStringLiteral("Anisotropy r(t)"));
}

TEST_F(AnisotropyModeTest, SaveWritesTheDataSetWithEveryGroupThatHoldsData) {
    prompt.QueueMsgBox(Ui::OK);
    mode->Save();
    EXPECT_EQ(Boxes(), QStringList{QStringLiteral("Save Anisotropy|You must measure at least the crossed and parallel decays "
                                                  "before saving.")});
    Measured("Plot-1", {5, 9, 5});
    Measured("Plot-2", {1, 2, 3});
    Measured("Plot-3", {2, 4, 6});
    Measured("Plot-4", {1, 1, 1});
    I("Plot-2")->SetNeedsSaved(true);
    const QString path = home.Path() + QStringLiteral("/ani.evq");
    prompt.QueueSaveFile(path);
    mode->Save();
    ASSERT_TRUE(QFileInfo::exists(path));
    EXPECT_FALSE(I("Plot-2")->NeedsSaved());
    QStringList paths = DataSetDump::Paths(DataSetDump::Dump(path));
    EXPECT_TRUE(paths.contains(QStringLiteral("Prompts/1/Data")));
    EXPECT_TRUE(paths.contains(QStringLiteral("Decays/2/Weights")));
    EXPECT_FALSE(paths.contains(QStringLiteral("G-Factors/1/")));   // only HH measured
    EXPECT_TRUE(paths.contains(QStringLiteral("Information/aiAniDevicePositions")));
    DataSetDump::ExpectOlefileAgrees(path);
    // The dialog proposes the last name; an existing file is replaced only after Yes.
    prompt.Clear();
    prompt.QueueSaveFile(path);
    prompt.QueueModal(QDialog::Rejected);
    mode->Save();
    EXPECT_EQ(prompt.Asks().front().Request.FileName, path);
}

// A save on a disk with no room says so in the user's words, as every save does: a new file
// that nothing was saved, an earlier one that it stays as it was, which it does byte for byte.
// The curves still need saving.
TEST_F(AnisotropyModeTest, ASaveOnAFullDiskSaysSoAndLeavesTheEarlierFile) {
    SmallDisk disk;
    if (!disk.Mount(home.Path() + QStringLiteral("/small"), "48k")) GTEST_SKIP() << "a filesystem can be mounted by root only";
    Measured("Plot-2", std::vector<float>(2000, 3.0f));
    Measured("Plot-3", std::vector<float>(2000, 5.0f));
    I("Plot-2")->SetNeedsSaved(true);
    const QString earlier = disk.Path() + QStringLiteral("/old.evq"), fresh = disk.Path() + QStringLiteral("/new.evq");
    {
        QFile f(earlier);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("an earlier data set");
    }
    ASSERT_TRUE(disk.Fill());
    const struct {
        QString path;
        QString ends;
    } cases[] = {
        {fresh, QStringLiteral(": the disk is full. Nothing was saved.")},
        {earlier, QStringLiteral(": the disk is full. The file that was there stays as it was.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        prompt.Clear();
        prompt.QueueSaveFile(c.path);
        if (c.path == earlier) prompt.QueueModal([](QDialog& d) {
            dynamic_cast<FFileReplace&>(d).ButtonClick(0);   // Yes, replace it
            return int(QDialog::Accepted);
        });
        prompt.QueueMsgBox(Ui::OK);
        mode->Save();
        EXPECT_EQ(Boxes(), QStringList{QStringLiteral("Save Error|The anisotropy measurement could not be saved as ") + c.path + c.ends});
        EXPECT_TRUE(I("Plot-2")->NeedsSaved());
        EXPECT_FALSE(QFileInfo::exists(c.path + QStringLiteral(".data")));
    }
    EXPECT_FALSE(QFileInfo::exists(fresh));
    QFile f(earlier);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("an earlier data set"));
}

} // namespace
