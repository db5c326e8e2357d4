// A device that stops answering in the middle of a click: the failing read is skipped, the
// click goes on with its next step, and nothing reaches the event loop.
#include "FSyncMode.h"
#include "HwClickFixture.h"
#include <stdexcept>

namespace {

class FailingClick : public HwClickTest {
protected:
    void AddNode(const char* group, const char* key, const char* text) {
        HardwareTreeModel& t = w.HardwareTree();
        if (!t.Exists(QString::fromLatin1(group))) t.Add(QStringLiteral("ROOT"), QString::fromLatin1(group), QString::fromLatin1(group));
        t.Add(QString::fromLatin1(group), QString::fromLatin1(key), QString::fromLatin1(text));
    }
};

} // namespace

TEST_F(FailingClick, LedOutputWhosePasswordCannotBeReadStaysOff) {
    AddNode("BREVITA", "BVPOWER", "Output: Off");
    hub.Password = QString();   // would switch on at once if the hub could say so
    hub.Failing = {QStringLiteral("HasBVPassword")};
    Click("BVPOWER");
    // The LED window cannot read the password either: it does not open, and nothing switches on.
    EXPECT_TRUE(prompt.Asks().empty());
    EXPECT_FALSE(hub.BVOn);
    EXPECT_EQ(LogText().count(QStringLiteral("HasBVPassword failed")), 2) << "the click's question and the window's";

}

TEST_F(FailingClick, LedOutputWhoseStateCannotBeReadIsLeftAlone) {
    AddNode("BREVITA", "BVPOWER", "Output: On");
    hub.BVOn = true;
    hub.Failing = {QStringLiteral("BVPowerOn")};
    Click("BVPOWER");
    EXPECT_TRUE(calls.List.filter(QStringLiteral("SetBVPowerOn")).isEmpty());
    EXPECT_EQ(Text("BVPOWER"), QStringLiteral("Output: On"));
    EXPECT_TRUE(w.HardwareTree().Selected().isEmpty());

    // Readable before the switch and not after it: the switch is made, the caption stays.
    hub.Failing.clear();
    struct ReadOnce : FakeKVHub {
        mutable int reads = 0;
        bool BVPowerOn() const override {
            if (++reads > 1) throw AppError(57, QStringLiteral("Fake"), QStringLiteral("BVPowerOn failed"));
            return FakeKVHub::BVPowerOn();
        }
    } once;
    LikeTheFixturesHub(once);
    once.BVOn = true;
    inst.Answer.KVHub = &once;
    Click("BVPOWER");
    EXPECT_FALSE(once.BVOn);
    EXPECT_EQ(Text("BVPOWER"), QStringLiteral("Output: On"));
}

TEST_F(FailingClick, TacRangeGoesOnWhenTheLedAndLaserQuestionsFail) {
    MakeCard(DAQCardType::TDC);
    hub.Failing = {QStringLiteral("BrevitaPresent"), QStringLiteral("GetTACRangeStr")};
    tavorin.Failing = {QStringLiteral("fConnected")};
    FSyncMode sync;
    sync.show();
    Click("TACRANGE");
    EXPECT_TRUE(calls.List.contains(QStringLiteral("TDCConfigureMCSmode(50)")));
    EXPECT_EQ(calls.List.last(), QStringLiteral("TDC_Initialise"));
    EXPECT_FALSE(sync.isVisible());
    EXPECT_FALSE(w.HardwareTree().Exists(QStringLiteral("BREVITA")));
}

TEST_F(FailingClick, TriggerDelayIsSetAndTheCardReconfiguredWhenTheSourceCannotBeRead) {
    MakeCard(DAQCardType::TDC);
    AddNode("CHROMIVO", "CVDELAY", "Delay: 10%");
    AddNode("CHROMIVO", "CVDURATION", "Duration: 50%");
    light.Failing = {QStringLiteral("Delay"), QStringLiteral("DurationEdit")};
    prompt.QueueInput(QStringLiteral("20"));
    Click("CVDELAY");
    ASSERT_EQ(prompt.Asks().size(), 1u);
    EXPECT_TRUE(prompt.LastAsk().DefaultText.isEmpty()) << "no default when the delay cannot be read";
    EXPECT_EQ(light.DelayPercent, 20);
    EXPECT_EQ(Text("CVDELAY"), QStringLiteral("Delay: 10%"));
    EXPECT_TRUE(calls.List.contains(QStringLiteral("TDCConfigureMCSmode(50)")));
}

TEST_F(FailingClick, XenonLampWhoseStateCannotBeReadIsLeftAlone) {
    AddNode("BREVITA", "QVXE", "Xenon lamp: Off");
    qv.Failing = {QStringLiteral("XePower")};
    Click("QVXE");
    EXPECT_TRUE(calls.List.filter(QStringLiteral("SetXePower")).isEmpty());
    EXPECT_EQ(Text("QVXE"), QStringLiteral("Xenon lamp: Off"));
}

TEST_F(FailingClick, VideoOpensWhenTheRamanTypeCannotBeRead) {
    AddNode("MOTOR", "VIDEO", "Video calibration");
    celvista.Failing = {QStringLiteral("RamanType")};
    Click("VIDEO");
    EXPECT_EQ(calls.List.filter(QStringLiteral("ShowVideo")), QStringList({"ShowVideo(True)"}));
    EXPECT_TRUE(calls.List.filter(QStringLiteral("SetMicroscopeMode")).isEmpty());
}

TEST_F(FailingClick, AnyExceptionOfAStepIsSkipped) {
    AddNode("KVHUB", "MRV", "MRV-04");
    struct Throwing : FakeKVHub {
        bool MRV_IsPresent() override { throw std::runtime_error("module failed"); }
    } throwing;
    LikeTheFixturesHub(throwing);
    inst.Answer.KVHub = &throwing;
    prompt.QueueMsgBox(Ui::OK);   // a module that cannot say it is there counts as gone
    Click("MRV");
    EXPECT_TRUE(LogText().contains(QStringLiteral("module failed")));
    EXPECT_TRUE(w.HardwareTree().Selected().isEmpty());
}

TEST_F(FailingClick, WhatEscapesTheStepsIsLoggedAndTheClickEnds) {
    // An input box that fails (here: one the script did not expect) is outside any step.
    promptErrorExpected = true;
    MakeCard(DAQCardType::Simulated);
    w.HardwareTree().SetSelected(QStringLiteral("RTPRESET"));
    Click("RTPRESET");
    EXPECT_TRUE(LogText().contains(QStringLiteral("AFMain.tvHardware_NodeClick: error: ScriptedPrompt")));
    EXPECT_TRUE(w.HardwareTree().Selected().isEmpty());
    // And the next click works.
    prompt.QueueInput(QStringLiteral("5"));
    Click("RTPRESET");
    EXPECT_EQ(card->rtpreset(), 5);
}
