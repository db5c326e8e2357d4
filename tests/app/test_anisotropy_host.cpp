// An anisotropy measurement in the loaded program on the simulated PCA3 card, whose sample is
// seen through the polarisers the runs turn: the chooser's "Anisotropy", the decay cycles to
// their target, a G-factor cycle, the analysis wizard and the computed r(t) and G, and Save.
#include "AFMain_ModeHost.h"
#include "AnisotropyMode.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "Clock.h"
#include "FAniAniWizard.h"
#include "FAniDecayWizard.h"
#include "FAniGFactorWizard.h"
#include "FNewMeasurement.h"
#include "MRegistryUtil.h"
#include "MainWindowFixture.h"
#include "MeasurementTree.h"
#include "SimPca3TrumpCards.h"
#include "TestMain.h"
#include "../documents/DataSetDump.h"
#include <QFileInfo>
#include <QListWidget>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTimer>
#include <optional>

namespace {

class AnisotropyHost : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        Clock::Install(&clock);
        cards.emplace();
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        cards.reset();
        Clock::Install(nullptr);
    }
    qint32 Node(const char* key) const { return window->TreeModel->HandleByKey(QString::fromLatin1(key)); }
    std::shared_ptr<CTreeItem> Item(const char* key) const { return window->TreeItemStore->ItemData(Node(key)); }
    // Runs a cycle procedure while time passes on the clock at every turn of the event loop.
    void WhileTimePasses(const std::function<void()>& run) {
        QTimer passing;
        QObject::connect(&passing, &QTimer::timeout, [this] { clock.AdvanceMs(20); });
        passing.start(0);
        run();
        passing.stop();
    }

    FakeClock clock{QDateTime(QDate(2026, 12, 13), QTime(9, 0, 0))};
    std::optional<SimPca3TrumpCards> cards;
};

TEST_F(AnisotropyHost, MeasuresTheSimulatedSamplesRotationFromTheWizardsToTheSavedFile) {
    ASSERT_TRUE(MRegistryUtil::LoadRegFile(TestMain::SourceDir() + QStringLiteral("/resources/Config/SimulatedPCA3.reg")));
    const QString app = QStringLiteral("Kestrova");
    MGlobals::SaveSetting(app, QStringLiteral("Simulation"), QStringLiteral("InitialAnisotropy"), QStringLiteral("0.3"));
    MGlobals::SaveSetting(app, QStringLiteral("Simulation"), QStringLiteral("HorizontalSensitivity"), QStringLiteral("1.2"));
    hub.brevita = true;
    devices[4] = EConnectorValues::ConnectorHub;
    devices[5] = EConnectorValues::ConnectorHub;
    MainWindowHost& h = Make();
    prompt.QueueModal([](QDialog& dialog) {
        auto& chooser = dynamic_cast<FNewMeasurement&>(dialog);
        const qsizetype row = chooser.Captions().indexOf(QStringLiteral("Anisotropy"));
        if (row < 0) return int(QDialog::Rejected);
        chooser.List()->setCurrentRow(static_cast<int>(row));
        chooser.ButtonClick(0);
        return int(QDialog::Accepted);
    });
    h.Load();
    ASSERT_EQ(PresentMode(*window), MGlobals::EMode::Anisotropy);
    LightTheSample();
    auto* mode = dynamic_cast<AnisotropyMode*>(ActiveMode(*window).get());
    ASSERT_NE(mode, nullptr);

    // The decays: a click on their folder, the wizard, then the cycles from the timer.
    prompt.QueueModal([](QDialog& d) {
        auto& w = dynamic_cast<FAniDecayWizard&>(d);
        w.cwPeakDifference->setValue(300);
        w.cwRunTime->setValue(1);
        w.StartClick();
        return int(QDialog::Accepted);
    });
    window->tvMain_ItemClick(Node("Decays"), false);
    ASSERT_TRUE(mode->DecayTimerPending());
    prompt.QueueMsgBox(Ui::OK);
    WhileTimePasses([&] { mode->tmrAniDecay_Timer(); });
    const QString reached = prompt.LastAsk().Text;
    const QRegularExpressionMatch actually =
        QRegularExpression(QStringLiteral("^Peak difference of 300 reached\\.  \\(Actually (.+)\\.\\)$")).match(reached);
    ASSERT_TRUE(actually.hasMatch()) << reached.toStdString();
    bool read = false;
    const double told = actually.captured(1).toDouble(&read);
    ASSERT_TRUE(read) << reached.toStdString();
    const auto peak = [](const std::shared_ptr<CTreeItem>& item) {
        float m = 0;
        for (float v : item->Data()) m = std::max(m, v);
        return double(m);
    };
    // The cycles end once the difference reaches the target, and the box tells the difference
    // the stored curves hold. The parallel decay is the larger: the sample's anisotropy reached
    // the card.
    const double parallel = peak(Item("Plot-3")), crossed = peak(Item("Plot-2"));
    EXPECT_EQ(told, parallel - crossed) << reached.toStdString();
    EXPECT_GE(told, 300.0);
    EXPECT_GT(parallel, crossed);

    // The G-factor decays: one cycle of 2 s each.
    prompt.QueueModal([](QDialog& d) {
        auto& w = dynamic_cast<FAniGFactorWizard&>(d);
        w.cwNumCycles->setValue(1);
        w.cwRunTime->setValue(2);
        w.StartClick();
        return int(QDialog::Accepted);
    });
    window->tvMain_ItemClick(Node("GFactors"), false);
    prompt.QueueMsgBox(Ui::OK);
    WhileTimePasses([&] { mode->tmrAniGFactor_Timer(); });
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("G-Factor measurement complete."));
    EXPECT_TRUE(Item("Plot-4")->DataValid());
    EXPECT_FALSE(MGlobals::fSystemBusy);

    // The analysis from the parallel decay's peak over 300 channels; the G factor over all.
    const VbArray<float> vv = Item("Plot-3")->Data();
    qint32 at = vv.LBound();
    for (qint32 i = vv.LBound(); i <= vv.UBound(); ++i)
        if (vv(i) > vv(at)) at = i;
    const qint32 first = at, last = std::min(at + 300, vv.UBound());
    prompt.QueueModal([first, last, size = vv.UBound()](QDialog& d) {
        auto& w = dynamic_cast<FAniAniWizard&>(d);
        w.cwLower->setValue(first);
        w.cwUpper->setValue(last);
        EXPECT_TRUE(w.NextStep());
        w.cwLower->setValue(1);
        w.cwUpper->setValue(size);
        EXPECT_TRUE(w.FinishWizard());
        return int(QDialog::Accepted);
    });
    prompt.QueueMsgBox(Ui::OK);
    window->tvMain_ItemClick(Node("Plot-6"), false);
    ASSERT_TRUE(mode->AnalysisValid());
    EXPECT_NEAR(mode->AnalysisResults().rGFactor, 1.2f, 0.06f);
    // r starts near r0 (0.3) at the pulse and falls with the 2 ns rotation: 4 ns later (80
    // channels of 0.049 ns) to about e^-2 of it.
    const VbArray<float> r = Item("Plot-6")->Data();
    const auto mean = [&r](qint32 a, qint32 b) {
        double sum = 0;
        for (qint32 i = a; i <= b; ++i) sum += r(i);
        return sum / (b - a + 1);
    };
    // The instrument's pulse spreads the start: the first channels' mean comes to about 0.205,
    // a little lower on a loaded machine, and far from the 0 of a sample that does not rotate.
    const double early = mean(first, first + 10), later = mean(first + 75, first + 85);
    EXPECT_GT(early, 0.18);
    EXPECT_LT(early, 0.34);
    EXPECT_LT(later, 0.5 * early);
    EXPECT_TRUE(window->TreeModel->Text(Node("GFactors")).startsWith(QStringLiteral("G-Factor (")));
    // r(t) is what the graph shows.
    EXPECT_GT(graph.Plot(QStringLiteral("Active")).PointCount(), 300);

    const QString saved = home.Path() + QStringLiteral("/anisotropy.evq");
    prompt.QueueSaveFile(saved);
    window->SaveFile();
    ASSERT_TRUE(QFileInfo::exists(saved));
    const QStringList paths = DataSetDump::Paths(DataSetDump::Dump(saved));
    for (const char* p : {"Decays/2/Data", "G-Factors/2/Data", "Anisotropy/1/Weights", "Information/TCal"})
        EXPECT_TRUE(paths.contains(QString::fromLatin1(p))) << p;
    DataSetDump::ExpectOlefileAgrees(saved);
}

} // namespace
