// The hub link against the simulated hub: every command of the command set over a real pty and
// over the hub TDC card's channel, and each fault the simulated hub can make.
#include "HubLinkFixture.h"
#include "SimHubModel.h"
#include "SimHubPeer.h"
#include "SimTDCPicChannel.h"

using namespace HubTest;

namespace {

// A frame of each command with plausible parameters (firmware 2: the external search carries
// its limit).
QByteArray FrameOf(const HubCommandSet::Command& c) {
    QByteArray f(1, static_cast<char>(c.Opcode));
    switch (c.Frame) {
    case HubCommandSet::Framing::TextWithLength: return f + B({2}) + "Hi";
    case HubCommandSet::Framing::PortAccess: return f + B({75});
    case HubCommandSet::Framing::FirmwareSearch: return f + B({70, 0, 100});
    case HubCommandSet::Framing::Fixed: break;
    }
    for (qint32 i = 0; i < c.Params; ++i) f.append(static_cast<char>(1));
    return f;
}

class HubOnSimulator : public HubLinkTest {
protected:
    void SetUp() override {
        HubLinkTest::SetUp();
        // The scripted hub lets go of the line; the simulated one takes it.
        device.Stop();
        model.SetDelayScale(0);
        simulator = std::make_unique<SimHubPeer>(model, peer);
        Save(QStringLiteral("Settings"), QStringLiteral("HubMessagesOff"), true);
        hub->ReadLinkSettings();
        hub->SetHubValid(true);
        hub->SetFirmwareVersion(QStringLiteral("2.1"));
        hub->SetBoards(true, true, true, true);
    }
    SimHubModel model{7};
    std::unique_ptr<SimHubPeer> simulator;
};

TEST_F(HubOnSimulator, EveryCommandIsAnsweredOverThePty) {
    for (const HubCommandSet::Command& c : HubCommandSet::All()) {
        SCOPED_TRACE(c.Mnemonic);
        const QByteArray frame = FrameOf(c);
        const QString reply = hub->DoCmd(QString::fromLatin1(frame), c.ReplyBytes, 3000);
        EXPECT_FALSE(hub->fAbortComms);
        EXPECT_EQ(reply.size(), c.ReplyBytes);
        ASSERT_FALSE(model.Frames().empty());
        EXPECT_EQ(model.Frames().back(), frame);
    }
    EXPECT_TRUE(model.UnknownOpcodes().empty());
}

TEST_F(HubOnSimulator, EveryCommandIsAnsweredOverTheCardsChannel) {
    SimTDCPicChannel channel(model);
    hub = std::make_unique<CKVHub>(CKVHub::Surroundings{&com, &ports, &channel, &host});
    hub->SetHubIsUSB(true);
    hub->ReadLinkSettings();
    for (const HubCommandSet::Command& c : HubCommandSet::All()) {
        SCOPED_TRACE(c.Mnemonic);
        const QByteArray frame = FrameOf(c);
        const QString reply = hub->DoCmd(QString::fromLatin1(frame), c.ReplyBytes, 3000);
        EXPECT_EQ(reply.size(), c.ReplyBytes);
        // PRINT of a text the card does not hold and CLEAR1 are answered by the link itself.
        if (c.Opcode == HubCommandSet::PRINT || c.Opcode == HubCommandSet::CLEAR1) continue;
        EXPECT_FALSE(hub->fAbortComms);
        ASSERT_FALSE(model.Frames().empty());
        EXPECT_EQ(model.Frames().back(), frame);
    }
}

TEST_F(HubOnSimulator, TheMembersMoveTheSimulatedHub) {
    hub->SetTACRange(4, 2);
    hub->SetNsDelay(70);
    hub->SetBVRate(250000);
    EXPECT_EQ(model.TACRangeCode(), 4);
    EXPECT_EQ(model.TACMultiplierCode(), 2);
    EXPECT_EQ(model.DelayNs(), 70);
    EXPECT_EQ(model.LedRateCode(), 1);
    EXPECT_FALSE(LogHas(QStringLiteral("comms mismatch")));
    model.SetSampleTemperature(23.75);
    Save(QStringLiteral("Settings"), QStringLiteral("SampleThermoValid"), true);
    EXPECT_FLOAT_EQ(hub->GetSampleTemp(), 23.75f);
}

// A hub that sends a value twice is read by the last byte, as echoes are; a port or EEPROM
// read and TESTCMD are taken as they came.
TEST_F(HubOnSimulator, AValueSentTwiceIsReadByItsLastByte) {
    hub->Stir_ChangeStirSpeed(7);
    hub->Stir_ChangeStirDir(2);
    model.SetDetectorModulePresent(true, true);
    size_t tried = 0;
    for (const HubCommandSet::Command& c : HubCommandSet::All()) {
        if (!c.DataReply || c.ReplyBytes != 1) continue;
        if (c.Opcode == HubCommandSet::PORT || c.Opcode == HubCommandSet::E2READ || c.Opcode == HubCommandSet::TESTCMD) continue;
        SCOPED_TRACE(c.Mnemonic);
        const QString frame = QString::fromLatin1(FrameOf(c));
        const QString once = hub->DoCmd(frame, 1, 3000);
        ASSERT_EQ(once.size(), 1);
        model.SetExtraBytesValue(once.toLatin1());
        model.FailNext(SimHubModel::Fault::ExtraBytes);
        EXPECT_EQ(hub->DoCmd(frame, 1, 3000), once);
        EXPECT_EQ(hub->ReturnBytes(), once.toLatin1());
        ++tried;
    }
    EXPECT_EQ(tried, 11u);   // 54, 56, 58, 59, 72-75, 78, 80, 82
    // What a member makes of it.
    model.SetExtraBytesValue(B({7}));
    model.FailNext(SimHubModel::Fault::ExtraBytes);
    EXPECT_EQ(hub->Stir_GetSpeed(), 7);
    hub->SelectChannel(1);
    model.SetExtraBytesValue(B({1}));
    model.FailNext(SimHubModel::Fault::ExtraBytes);
    EXPECT_TRUE(hub->AddrIsValid(SimHubModel::StirrerBoardAddress));
    EXPECT_FALSE(LogHas(QStringLiteral("ValidateReturn2")));
    EXPECT_FALSE(LogHas(QStringLiteral("comms mismatch")));
}

struct FaultCase {
    const char* Name;
    SimHubModel::Fault Fault;
    const char* BoxTitle;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.Name; }

class HubFaults : public HubOnSimulator, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(HubFaults, ReachTheirBoxAndLeaveTheLinkUsable) {
    Save(QStringLiteral("Settings"), QStringLiteral("MessageBoxesOff"), true);
    model.SetLateByMs(1700);   // past the command's 1500 ms
    model.FailNext(GetParam().Fault);
    prompt.QueueMsgBox(Ui::OK);
    if (GetParam().Fault == SimHubModel::Fault::ResetFlag) {
        // and the restart notice, from the display message and from the member, as with the
        // hub's display on
        prompt.QueueMsgBox(Ui::OK);
        prompt.QueueMsgBox(Ui::OK);
    }
    hub->SetBVDelay(5);
    ASSERT_FALSE(prompt.Asks().empty());
    EXPECT_EQ(prompt.Asks().front().Title, QLatin1String(GetParam().BoxTitle));
    QTest::qWait(300);   // a late reply lands while the port is closed
    EXPECT_EQ(hub->TestCommand(), Cmd({255}));
    EXPECT_EQ(prompt.Pending(), 0u);
}

const FaultCase kFaults[] = {
    {"silence", SimHubModel::Fault::Silence, "Kestrova Hub"},
    {"a wrong byte", SimHubModel::Fault::WrongByte, "Kestrova Hub"},
    {"extra bytes", SimHubModel::Fault::ExtraBytes, "Kestrova Hub"},
    {"a late reply", SimHubModel::Fault::Late, "Kestrova Hub"},
    {"a restarted hub", SimHubModel::Fault::ResetFlag, "Kestrova Hub Reset"},
};

INSTANTIATE_TEST_SUITE_P(Cases, HubFaults, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return TestMain::CaseName(info.param.Name, info.index); });

} // namespace
