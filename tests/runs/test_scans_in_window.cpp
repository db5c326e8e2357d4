// The two scans in the real window, from the New command to their end, on the simulated card:
// a turret scan of four samples (one a prompt) and a temperature scan of the sample, each on
// the program's fake clock.
#include "AFMain_ModeHost.h"
#include "Clock.h"
#include "FTempWait.h"
#include "FTempWizard.h"
#include "ScriptedWizards.h"
#include "FTurretWizard2.h"
#include "ITempControl.h"
#include "Mode.h"
#include "RunFixture.h"
#include "TempScanMode.h"
#include "VersionInfo.h"
#include <QSpinBox>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include "RunGuard.h"
#include <QTimer>
#include <QTreeWidget>

namespace {

// A controller whose sample reaches each target a minute after it was set.
class MinuteTempControl : public AbsentTempControl {
public:
    float Target = 20.0f, From = 20.0f;
    qint64 SetAtNs = 0;
    bool InitOK() const override { return true; }
    qint32 MinTemp() const override { return 0; }
    qint32 MaxTemp() const override { return 80; }
    float TargetTemp() const override { return Target; }
    bool SetTargetTemp(float t) override {
        From = *CurrentTemp();
        Target = t;
        SetAtNs = Clock::Current().MonotonicNs();
        return true;
    }
    std::optional<float> CurrentTemp() override {
        const double share = std::min(1.0, static_cast<double>(Clock::Current().MonotonicNs() - SetAtNs) / 60e9);
        return static_cast<float>(From + (Target - From) * share);
    }
};

class ScansInWindow : public RunTest {
protected:
    void SetUp() override {
        RunTest::SetUp();
        MakeCard(DAQCardType::Simulated);
        StartClockPump();
    }
    void TearDown() override {
        RunTest::TearDown();
    }
    // The New command's set-up of a mode, after its reset.
    void NewMeasurementOf(qint16 mode, const QString& caption) {
        w.MeasurementInit();
        MakeActiveMode(w, mode)->Init(caption, 0);
    }
    std::vector<Ui::ScriptedPrompt::Ask> MsgBoxes() const {
        std::vector<Ui::ScriptedPrompt::Ask> out;
        for (const auto& a : prompt.Asks())
            if (a.kind == Ui::ScriptedPrompt::Kind::MsgBox) out.push_back(a);
        return out;
    }
    void Save(const char* key, const QVariant& v) {
        MGlobals::SaveSetting(VersionInfo::Title(), QStringLiteral("Settings\\TurretScan2"), QString::fromLatin1(key), v);
    }
    double Counts(const char* key) {
        const auto item = keeper.ItemData(QString::fromLatin1(key));
        double total = 0;
        if (item && item->DataValid())
            for (float v : item->Data()) total += v;
        return total;
    }
};

} // namespace

TEST_F(ScansInWindow, ATurretScanOfFourSamplesRunsFromNewToItsEnd) {
    instruments.Answer.Devices = &instruments.Registry;
    instruments.Registry.Register(7, 1, DevicePos::Integer(2));
    for (const char* key : {"afIncluded1", "afIncluded2", "afIncluded3", "afIncluded4", "afIsPrompt4"}) Save(key, "True");
    Save("fUsePeakPreset", "False");
    Save("rTimeDwell", 1);
    Save("iTimeReps", 2);
    prompt.QueueModal([](QDialog& d) {
        dynamic_cast<FTurretWizard2&>(d).AcceptWizard();
        return int(QDialog::Accepted);
    });
    NewMeasurementOf(5, QStringLiteral("TCSPC Turret Scan"));
    ASSERT_EQ(PresentMode(w), 5);
    EXPECT_EQ(tree.Text(tree.HandleByKey(QStringLiteral("Plot-4"))), QStringLiteral("Position 4 (Prompt)"));

    prompt.QueueMsgBox(Ui::OK);   // "Sample turret scan complete."
    w.DispatchTool(QStringLiteral("Start"));
    ASSERT_FALSE(MsgBoxes().empty()) << prompt.Pending();
    EXPECT_EQ(MsgBoxes().back().Text, QStringLiteral("Sample turret scan complete."));
    for (const char* key : {"Plot-1", "Plot-2", "Plot-3", "Plot-4"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(tree.Image(tree.HandleByKey(QString::fromLatin1(key))), QStringLiteral("TICK"));
        EXPECT_GT(Counts(key), 0.0);
        // Two repetitions of a second at every position.
        EXPECT_NEAR(keeper.ItemData(QString::fromLatin1(key))->RealTime(), 2.0, 0.2);
    }
    EXPECT_EQ(instruments.Registry.Pos(7), 2.0);

    EXPECT_FALSE(MGlobals::fSystemBusy);
    EXPECT_TRUE(w.tvMain->isEnabled());
    EXPECT_FALSE(w.abarMain->FindBand(QStringLiteral("tbAbortFinish"))->Visible());
}

TEST_F(ScansInWindow, ATemperatureScanRunsFromTheClickToItsParking) {
    MinuteTempControl tc;
    instruments.Answer.TempControl = &tc;
    NewMeasurementOf(11, QStringLiteral("TCSPC Temperature Scan"));
    ASSERT_EQ(PresentMode(w), 11);
    prompt.QueueModal([](QDialog& d) { return AnswerTempScanWizard(dynamic_cast<FTempWizard&>(d), 20, 30, 5, 1, 20); });
    // The window's tree hands a selection of another item than the current one to the click
    // handler, as when the scan selects each new decay.
    QObject::connect(&tree, &MeasurementTree::SelectionChanged, [this] { w.tvMain_SelectionChange(); });
    const auto drive = [this](QDialog& d) {
        auto& wait = dynamic_cast<FTempWait&>(d);
        while (!wait.Finished()) {
            clock.AdvanceMs(FTempWait::TickMs);
            wait.Tick();
        }
        return int(QDialog::Accepted);
    };
    for (int i = 0; i < 3; ++i) prompt.QueueModal(drive);   // 25, 30 and the parking at 20
    prompt.QueueMsgBox(Ui::OK);                              // "Temperature scan complete."
    ActiveMode(w)->ItemClick(tree.HandleByKey(QStringLiteral("Plot-1")), false);
    ASSERT_FALSE(MsgBoxes().empty()) << prompt.Pending();
    EXPECT_EQ(MsgBoxes().back().Text, QStringLiteral("Temperature scan complete."));
    EXPECT_EQ(tree.Text(tree.HandleByKey(QStringLiteral("Plot-3"))), QStringLiteral("Temp Decay 3 [30 degC]"));
    for (const char* key : {"Plot-1", "Plot-2", "Plot-3"}) EXPECT_GT(Counts(key), 0.0) << key;
    auto* mode = dynamic_cast<TempScanMode*>(ActiveMode(w).get());
    ASSERT_NE(mode, nullptr);
    EXPECT_TRUE(mode->TempScanDone());
    EXPECT_EQ(tc.Target, 20.0f);
    EXPECT_FALSE(MGlobals::fSystemBusy);
    EXPECT_TRUE(w.tvMain->isEnabled());
}
