// The hardware tree's laser group with the program's own laser on the simulated controller:
// the status timer follows the controller, logs a failing read once and goes on, and removes
// the group when the controller goes away.
#include "CTavorin.h"
#include "HwTreeFixture.h"
#include "SimTavorinDriver.h"
#include "TestLog.h"
#include "Tool.h"
#include "ToolBarModel.h"

class HwTreeLaser : public HwTreeTest {
protected:
    void SetUp() override {
        HwTreeTest::SetUp();
        auto driver = std::make_unique<SimTavorinDriver>();
        sim = driver.get();
        laser = std::make_unique<CTavorin>(std::move(driver));
        objects.Answer.Tavorin = laser.get();
    }
    void TearDown() override {
        objects.Answer.Tavorin = &objects.Laser;
        HwTreeTest::TearDown();
    }
    qsizetype LogLinesWith(const QString& text) { return TestLogLines().filter(text).size(); }
    SimTavorinDriver* sim = nullptr;
    std::unique_ptr<CTavorin> laser;
};

TEST_F(HwTreeLaser, TimerFollowsTheControllerThroughAFailureAndItsDisappearance) {
    ASSERT_TRUE(laser->Connect());
    laser->SetRepetitionRate(12);
    Build(1);
    w.AddTavorinNodes();
    EXPECT_EQ(Text("TAVORIN"), QStringLiteral("Excitation: Tavorin"));
    EXPECT_EQ(Text("TAVORATE"), QStringLiteral("Repetition Rate: 10MHz"));
    EXPECT_EQ(Text("TAVOPOWER"), QStringLiteral("Enable: Ready"));

    laser->SetPower(true);
    w.tmrTavorin_Timer();
    EXPECT_EQ(Text("TAVOPOWER"), QStringLiteral("Enable: On"));
    EXPECT_EQ(Image("TAVOPOWER"), QStringLiteral("POWERON"));

    // A read that fails mid-timer: logged once, the node keeps its text, the next tick reads.
    const QString failure = QStringLiteral("AFMain.tmrTavorin_Timer: Status: error 31100 (CTavorin.Status): SimTavorinDriver: GetStatus failed");
    sim->FailNext(QStringLiteral("GetStatus"));
    w.tmrTavorin_Timer();
    EXPECT_EQ(LogLinesWith(failure), 1);
    EXPECT_EQ(Text("TAVOPOWER"), QStringLiteral("Enable: On"));
    EXPECT_TRUE(laser->fConnected());
    sim->SetInterlockOpen(true);
    w.tmrTavorin_Timer();
    EXPECT_EQ(Text("TAVOPOWER"), QStringLiteral("Enable: Interlock"));

    sim->Unplug();
    w.tmrTavorin_Timer();
    EXPECT_FALSE(laser->fConnected());
    EXPECT_FALSE(Model().Exists(QStringLiteral("TAVORIN")));
    Tool* tool = w.abarMain->FindTool(QStringLiteral("ConnectTavorin"));
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->Caption(), QStringLiteral("&Connect Tavorin"));
}
