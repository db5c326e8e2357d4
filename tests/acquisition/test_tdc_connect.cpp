// The hub TDC card's connect, calibration file, input settings, disconnect and the hub's
// channel over USB, against the simulated server.
#include "NoFileAtName.h"
#include <QElapsedTimer>
#include "HubCommandSet.h"
#include "TdcFixture.h"
#include <QLocale>
#include <cmath>

namespace {

const QStringList kConfigureSequence = {
    "IsConnected",     "SetAcquisitionMode(2)", "InitStep50",     "InitStep47(True)", "InitStep41",
    "InitStep24(0)",   "InitStep25(0)",         "InitStep27(0)",  "InitStep28(0)",    "InitStep29(True)",
    "SetActive(True)", "InitStep30(True)",      "InitStep31(0)",  "InitStep32(True)", "InitStep26(True,0,True)",
    "InitStep21(0)",   "InitStep20(0)",         "InitStep17",     "ReadPCBID(2)"};

double BaseTCalOf(qint32 ct) { return 0.11574074074074074 * std::pow(2.0, (ct & 0x700) / 256) / (ct & 0xFF) / 3.0; }

// A board whose stored ID does not match is treated as new. The connect runs the fixed start
// sequence, then reads the EEPROM into the calibration file, then loads that file back into the
// card. The values set in `configure` are chosen so that each step can be traced in the file and
// in the loaded card.
TEST_F(TdcTest, ANewBoardIsConfiguredInOrderAndItsCalibrationWrittenAndReadBack) {
    configure = [](SimTdcServer& s) {
        std::vector<float> c1(4096, 1.0f), c2(4096, 0.0f);
        c1[5] = 1.25f;
        c2[4095] = 0.875f;
        s.SetCorrectionCurve(1, c1);
        s.SetCorrectionCurve(2, c2);
        // 0x0203 is 515. That number must come back as "LoadCTWord(515)", as the file's "CT: 515"
        // line and through BaseTCalOf as TDCBaseTCal.
        s.SetCTWord(0x0203);
    };
    SaveHubB("startAvolt", "-0.25");
    SaveHubB("stop1risingedge", "True");
    cardHost = &around;
    MTDC& m = Connect();

    const QStringList calls = sim->Calls();
    // Guards the `mid` below, so a short call list fails here rather than comparing a truncated
    // prefix.
    ASSERT_GE(calls.size(), kConfigureSequence.size());
    EXPECT_EQ(calls.mid(0, kConfigureSequence.size()), kConfigureSequence);
    // The board is new: the file is written from the EEPROM, read back into the card, then
    // the inputs are applied.
    EXPECT_EQ(CallsFrom("ReadAdjustBytes").mid(0, 16),
              (QStringList{"ReadAdjustBytes", "ReadCTWord", "ReadCorrectionCurve(1)", "ReadCorrectionCurve(2)", "ReadBoardOptions",
                           "LoadAdjustBytes(9)", "LoadCTWord(515)", "ClearHistogram", "SetActive(False)", "SetInputThreshold(1,-0.25)",
                           "SetStartAEdge(False)", "SetInputThreshold(2,-0.4)", "SetInputThreshold(3,-0.4)", "SetStopEdge(1,True)",
                           "SetFallingEdgeMask(3)", "SetStopDisablesStop(False)"}));
    // The input step sends "SetStopDisablesStop(False)" first, so only the last call shows the
    // value chosen from the firmware.
    EXPECT_EQ(calls.back(), QStringLiteral("SetStopDisablesStop(True)"));   // FPGA 52, no stored choice
    EXPECT_EQ(around.calls, (QStringList{"Splash: New Hub detected, configuring, please wait...", "Splash: Initialising DAQ1 card..."}));
    EXPECT_EQ(Setting("DAQCard\\HubB", "ID"), QStringLiteral("KV01"));
    EXPECT_EQ(Setting("KVHub\\TAC", "TACRange"), QStringLiteral("200"));
    EXPECT_EQ(Setting("KVHub\\TAC", "Range"), QStringLiteral("1"));

    const QStringList lines = FileLines();
    ASSERT_EQ(lines.size(), 8195);   // 8194 lines, each ended by CR LF
    EXPECT_EQ(lines[0], QStringLiteral("AB: 12 200 7 64 128 3 99 0 255"));
    EXPECT_EQ(lines[1], QStringLiteral("CT: 515"));
    EXPECT_EQ(lines[2], QStringLiteral("CC1: 0 1"));
    // Curve lines start at index 2, so channel 5 of curve 1 sits at 2 + 5 = 7. Likewise curve 2's
    // channel 4095 sits at 2 + 4096 + 4095 = 8193.
    EXPECT_EQ(lines[7], QStringLiteral("CC1: 5 1.25"));
    EXPECT_EQ(lines[8193], QStringLiteral("CC2: 4095 0.875"));
    EXPECT_EQ(lines[8194], QString());

    EXPECT_EQ(sim->LoadedAdjustBytes(), QByteArray("\x0c\xc8\x07\x40\x80\x03\x63\x00\xff", 9));
    EXPECT_EQ(sim->LoadedCTWord(), 0x0203);
    // The base calibration comes from the loaded CT word. For 0x0203: bits 8–10 give (0x200)/256 =
    // 2, so the factor is 2^2 = 4. The low byte gives 3, so the result is 0.11574… × 4 / 3 / 3 ≈
    // 0.05144.
    EXPECT_FLOAT_EQ(MGlobals::TDCBaseTCal, static_cast<float>(BaseTCalOf(0x0203)));
    EXPECT_FLOAT_EQ(m.CorrectionValue(5, 1), 1.25f);
    EXPECT_FLOAT_EQ(m.CorrectionValue(4095, 2), 0.875f);
    EXPECT_FLOAT_EQ(m.CorrectionValue(0, 2), 0.0f);
    EXPECT_TRUE(m.BoardOptionFlag());
    EXPECT_EQ(m.ADCSize(), 4096);
    EXPECT_TRUE(Log().contains(QStringLiteral("usbDAQ: PCB ID is KV01")));
    EXPECT_TRUE(Log().contains(QStringLiteral("usbDAQ: Cypress version is 2.05")));
    EXPECT_TRUE(Log().contains(QStringLiteral("usbDAQ.Connect: OK")));
}

// The simulated board's calibration agrees with the names of its ranges: "200ns" spans about
// 200 ns over the card's 4096 channels (the names round 100 ns x 2^i, so a few percent apart).
TEST_F(TdcTest, TheSimulatedBoardsRangesSpanWhatTheirNamesSay) {
    cardHost = &around;
    Connect();
    ASSERT_GT(MGlobals::TDCBaseTCal, 0.0f);
    MGlobals::BuildTimeRangeTable();
    // Checks every entry 0–10 built from the simulated board's calibration. Each span of 4096
    // channels must be within 3 % of the range its name gives.
    for (int i = 0; i <= 10; ++i) {
        const MGlobals::TimeRangeEntry& e = MGlobals::TimeRangeTable(i);
        const double span = 4096.0 * e.NsPerChannel;
        EXPECT_NEAR(span / e.Range, 1.0, 0.03) << e.Name.toStdString() << " spans " << span << " ns";
    }
}

// A stored ID equal to the board's ID skips the EEPROM read; the card is loaded only from the
// existing file. Setting the reload flag makes exactly the next connect take the new-board path
// again.
TEST_F(TdcTest, AKnownBoardOnlyReadsTheFileAndTheReloadFlagForcesOneRewrite) {
    SaveHubB("ID", "KV01");
    WriteFile({"AB: 1 2 3 4 5 6 7 8 9", "CT: 1", "CC1: 3 2"});
    Connect();
    EXPECT_FALSE(sim->Calls().contains(QStringLiteral("ReadAdjustBytes")));
    EXPECT_EQ(sim->LoadedAdjustBytes(), QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08\x09", 9));
    EXPECT_FLOAT_EQ(tdc->CorrectionValue(3, 1), 2.0f);
    // Three lines plus the empty one after the last line end: the file was read, not rewritten.
    EXPECT_EQ(FileLines().size(), 4);

    tdc->SetE2loadflag(true);
    EXPECT_TRUE(tdc->E2loadflag());
    tdc.reset();
    Connect();
    EXPECT_TRUE(sim->Calls().contains(QStringLiteral("ReadAdjustBytes")));
    EXPECT_EQ(FileLines().size(), 8195);
    EXPECT_EQ(Setting("DAQCard\\HubB", "E2loadflag"), QStringLiteral("<none>"));
    EXPECT_EQ(Setting("DAQCard\\HubB", "ID"), QStringLiteral("KV01"));
}

TEST_F(TdcTest, CalibrateTakesTheCTWordAndSkipsLinesItCannotUse) {
    SaveHubB("ID", "KV01");
    struct Case {
        const char* ct;
        double expected;   // < 0: the previous value is kept
    };
    // 259 = 0x103 gives factor 2 and divisor 3; 1795 = 0x703 gives factor 128 and divisor 3.
    // Surrounding spaces are accepted. 256 and 0 have a zero low byte and are refused.
    // Non-integers and negatives are refused too.
    const Case cases[] = {{"1", BaseTCalOf(1)},          {"259", BaseTCalOf(259)},   {"1795", BaseTCalOf(1795)},
                          {"  258  ", BaseTCalOf(258)},  {"256", -1},                {"0", -1},
                          {"abc", -1},                   {"1.5", -1},                {"-3", -1}};
    Connect();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ct);
        // Reset to a sentinel before each case, so a refused CT word shows as 0.5 left unchanged.
        MGlobals::TDCBaseTCal = 0.5f;
        WriteFile({QStringLiteral("CT: ") + QLatin1String(c.ct)});
        tdc->Calibrate();
        EXPECT_FLOAT_EQ(MGlobals::TDCBaseTCal, c.expected < 0 ? 0.5f : static_cast<float>(c.expected));
    }

    WriteFile({"AB: 1 2 3 256 5 6 7 8 9", "AB: 1 2 3", "CC3: 5 1.5", "CC1: 4096 2", "CC1: -1 2", "CC1: 7", "CC1: 8 x",
               "CC1: 9 1.5", "CC2: 10 0.5 0.75", "XX: 1 2", "", "CT: 256"});
    sim->ClearCalls();
    tdc->Calibrate();
    EXPECT_FALSE(sim->Calls().contains(QStringLiteral("LoadAdjustBytes(9)")));
    EXPECT_FALSE(sim->Calls().contains(QStringLiteral("LoadCTWord(256)")));
    EXPECT_FLOAT_EQ(tdc->CorrectionValue(9, 1), 1.5f);
    // On a line with extra fields, the channel is taken from the first and the value from the
    // last.
    EXPECT_FLOAT_EQ(tdc->CorrectionValue(10, 2), 0.75f);   // the last value of the line
    EXPECT_FLOAT_EQ(tdc->CorrectionValue(8, 1), 0.0f);
    EXPECT_FLOAT_EQ(tdc->CorrectionValue(7, 1), 0.0f);
    const QString log = Log();
    EXPECT_TRUE(log.contains(QStringLiteral("usbDAQ.Calibrate: line 1 ignored: AB: 1 2 3 256 5 6 7 8 9")));
    EXPECT_TRUE(log.contains(QStringLiteral("usbDAQ.Calibrate: line 4 ignored: CC1: 4096 2")));
    EXPECT_TRUE(log.contains(QStringLiteral("usbDAQ.Calibrate: line 12 ignored: CT: 256")));
    EXPECT_FALSE(log.contains(QStringLiteral("ignored: XX")));
}

TEST_F(TdcTest, TheFileIsWrittenWithAPointWhateverTheLocale) {
    configure = [](SimTdcServer& s) { s.SetCorrectionCurve(1, std::vector<float>(4096, 1.5f)); };
    // The default locale is saved and restored straight after the connect, so later tests do not
    // run with a comma as decimal separator.
    const QLocale old;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    Connect();
    QLocale::setDefault(old);
    // Under a German default locale a plain conversion would give "1,5". The file must still hold
    // a point, and read back as 1.5.
    EXPECT_EQ(FileLines()[2], QStringLiteral("CC1: 0 1.5"));
    EXPECT_FLOAT_EQ(tdc->CorrectionValue(0, 1), 1.5f);
}

TEST_F(TdcTest, WithoutTheFileTheConnectSucceedsAndNothingIsCorrected) {
    SaveHubB("ID", "KV01");
    MTDC& m = Connect();
    // A known board with no file present does not create one, and the connect still succeeds with
    // every correction value zero.
    EXPECT_FALSE(QFile::exists(MTDC::CalibrationFilePath()));
    EXPECT_FALSE(sim->Calls().contains(QStringLiteral("LoadCTWord(1)")));
    EXPECT_FLOAT_EQ(m.CorrectionValue(100, 1), 0.0f);
}

// What is no file at the calibration file's name (a named pipe, a device, a folder, a socket) is
// neither written nor read, and the connect goes on at once: the log says what stands there.
TEST_F(TdcTest, WhatIsNoFileAtTheCalibrationFilesNameHoldsNoConnect) {
    // Each kind of non-file object is made in turn at the calibration path. Leftovers from an
    // earlier test or iteration are removed first, so `Make` can create it.
    for (const NoFileAtName& c : EveryNoFileAtName()) {
        SCOPED_TRACE(c.Name);
        const QString path = MTDC::CalibrationFilePath();
        RemoveNoFileAt(QFile::encodeName(path));
        QFile::remove(path);
        ASSERT_TRUE(c.Make(QFile::encodeName(path)));
        const PipeRelease release(QFile::encodeName(path));
        // Sets the reload flag so that every iteration takes the new-board path. That path tries
        // both to write the file and to read it.
        if (tdc) tdc->SetE2loadflag(true);   // the board as new again
        tdc.reset();
        QElapsedTimer took;
        took.start();
        Connect();   // a new board: the file is written from the card, then read back
        // A named pipe would block an ordinary open. The 2 s bound shows the connect checked what
        // stands there instead of waiting on it.
        EXPECT_LT(took.elapsed(), 2000);
        const QString log = Log();
        const QString what = QStringLiteral("it is ") + QString::fromLatin1(c.Kind) + QStringLiteral(", not a file");
        EXPECT_TRUE(log.contains(QStringLiteral("usbDAQ.LoadData: ") + path + QStringLiteral(" is not written: ") + what)) << log.toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("usbDAQ.Calibrate: cannot open ") + path + QStringLiteral(": ") + what)) << log.toStdString();
        struct stat st {};
        // lstat looks at the object itself, not at anything it may point to. It confirms the
        // object is still there and was not replaced.
        EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);   // left as it was
        RemoveNoFileAt(QFile::encodeName(path));
    }
}

TEST_F(TdcTest, AFailingCallIsLoggedTheSequenceGoesOnAndTheConnectFails) {
    configure = [](SimTdcServer& s) { s.FailNext(QStringLiteral("InitStep41")); };
    tdc = std::make_unique<MTDC>(host, cardHost);
    EXPECT_FALSE(tdc->Connect());
    EXPECT_TRUE(Log().contains(QStringLiteral("usbDAQ.Connect: InitStep41 failed")));
    EXPECT_TRUE(sim->Calls().contains(QStringLiteral("InitStep17")));
}

TEST_F(TdcTest, ACardThatDoesNotAnswerGetsTheBoxAndNoConfiguration) {
    configure = [](SimTdcServer& s) { s.SetConnected(false); };
    // Answers the one critical box queued for the connect, so the prompt never waits.
    prompt.QueueMsgBox(Ui::OK);
    tdc = std::make_unique<MTDC>(host, cardHost);
    tdc->Connect();
    ASSERT_EQ(prompt.Asks().size(), 1u);
    EXPECT_EQ(prompt.Asks()[0].Text, QStringLiteral("Communication with Nexaport USB failed"));
    EXPECT_EQ(prompt.Asks()[0].Title, QStringLiteral("Critical Error"));
    // Nothing past the first connection check is sent to an unanswering card.
    EXPECT_EQ(sim->Calls(), QStringList{"IsConnected"});
}

TEST_F(TdcTest, StopDisablesStopFollowsTheFirmwareUnlessTheUserChose) {
    SaveHubB("ID", "KV01");
    struct Case {
        qint32 fpga;
        const char* stored;   // nullptr: never stored
        bool expected;
    };
    // With no stored choice, FPGA 52 gives true and 48 gives false. A stored "False" or "True"
    // wins over the firmware.
    for (const Case c : {Case{52, nullptr, true}, Case{48, nullptr, false}, Case{52, "False", false}, Case{40, "True", true}}) {
        SCOPED_TRACE(c.fpga);
        if (c.stored)
            SaveHubB("StopDisStop", c.stored);
        else
            MGlobals::DeleteSetting(QStringLiteral("Kestrova"), QStringLiteral("DAQCard\\HubB"), QStringLiteral("StopDisStop"));
        // Captures `c` by reference. This holds because Connect runs within the same loop pass.
        configure = [&](SimTdcServer& s) { s.SetFPGAVersion(c.fpga); };
        Connect();
        EXPECT_EQ(tdc->GetStopDisStop(), c.expected);
        EXPECT_EQ(sim->StopDisablesStop(), c.expected);
    }
}

TEST_F(TdcTest, AStoredRangeAboveTheCardsIsLowered) {
    SaveHubB("Range", 8192);
    Connect();
    EXPECT_EQ(tdc->ADCSize(), 4096);
    EXPECT_EQ(tdc->Histogram().size(), 4096u);
    tdc->SetADCSize(1024);
    // GetData is 1-based, so 1024 channels end at index 1024.
    EXPECT_EQ(tdc->GetData().UBound(), 1024);
    EXPECT_EQ(Setting("DAQCard\\HubB", "Range"), QStringLiteral("1024"));
}

TEST_F(TdcTest, TimesGoOnFromTheItemsEarlierRun) {
    SaveHubB("ID", "KV01");
    Connect();
    tdc->EraseCard();
    tdc->SetRunTime(1.5f);
    tdc->SetLiveTime(3.0f);
    clock.AdvanceMs(2500);
    // Run time continues from the value set: 1.5 s + 2.5 s = 4.0 s. Live time likewise gives 3.0 s
    // + 2.5 s = 5.0 s.
    EXPECT_FLOAT_EQ(tdc->RunTime(), 4.0f);
    EXPECT_FLOAT_EQ(tdc->LiveTime(), 5.0f);
    tdc->EraseCard();
    EXPECT_FLOAT_EQ(tdc->RunTime(), 0.0f);
    // The run-time preset is kept in ms and reaches the card.
    tdc->SetRunTimePreset(7);
    EXPECT_EQ(tdc->RunTimePreset(), 7);
    // The preset is given in seconds and reaches the card as 7 × 1000 ms.
    EXPECT_EQ(sim->RealTimePresetMs(), 7000);
    EXPECT_TRUE(sim->RealTimePresetEnabled());
    tdc->SetRunTimePreset(0);
    EXPECT_FALSE(sim->RealTimePresetEnabled());
    EXPECT_EQ(Setting("DAQCard\\HubB", "RTPreset"), QStringLiteral("0"));
}

TEST_F(TdcTest, TriggerSettingsAreStoredAndAppliedByTheInitialisation) {
    SaveHubB("ID", "KV01");
    Connect();
    tdc->SetTrigger_voltage(2, -0.125);
    tdc->SetTrigger_risingedge(0, true);
    tdc->SetTrigger_risingedge(2, true);
    // Index 5 is outside the inputs, so it is ignored on set and reads back as 0 and false.
    tdc->SetTrigger_voltage(5, 1.0);   // no such input: ignored
    EXPECT_DOUBLE_EQ(tdc->GetTrigger_voltage(2), -0.125);
    EXPECT_DOUBLE_EQ(tdc->GetTrigger_voltage(1), -0.4);
    EXPECT_DOUBLE_EQ(tdc->GetTrigger_voltage(5), 0.0);
    EXPECT_FALSE(tdc->GetTrigger_risingedge(5));
    sim->ClearCalls();
    tdc->TDC_Initialise();
    EXPECT_TRUE(sim->Calls().contains(QStringLiteral("SetInputThreshold(2,-0.125)")));
    EXPECT_TRUE(sim->Calls().contains(QStringLiteral("SetFallingEdgeMask(4)")));   // only stop 1 falls
    EXPECT_TRUE(sim->Calls().contains(QStringLiteral("SelectStartEdge(2)")));
    // Initialisation ends by clearing the histogram, after all inputs are set.
    EXPECT_EQ(sim->Calls().back(), QStringLiteral("ClearHistogram"));
    sim->ClearCalls();
    tdc->SetStopDisStop(false);
    // Changing the choice is applied at once, followed by the start-edge selection. It does not
    // wait for the next initialisation.
    EXPECT_EQ(sim->Calls(), (QStringList{"SetStopDisablesStop(False)", "SelectStartEdge(2)"}));
    EXPECT_EQ(Setting("DAQCard\\HubB", "StopDisStop"), QStringLiteral("False"));
}

TEST_F(TdcTest, DisconnectLeavesTheHubDisplayWithItsShutdownNoticeEvenWithoutARun) {
    SaveHubB("ID", "KV01");
    Connect();
    hub.ClearRecords();
    tdc->Disconnect();
    std::vector<quint8> opcodes;
    // Collects the first byte of each frame sent to the hub during the disconnect.
    for (const QByteArray& f : hub.Frames()) opcodes.push_back(static_cast<quint8>(f.at(0)));
    EXPECT_EQ(opcodes, (std::vector<quint8>{HubCommandSet::CLEAR1, HubCommandSet::PRINT, 33, HubCommandSet::PRINT}));
    EXPECT_FALSE(tdc->ServerPresent());
    // Disconnect stops acquisition even when no run was started; that path only logs.
    EXPECT_TRUE(Log().contains(QStringLiteral("usbDAQ.StopAcquire: request to stop the card when it's already stopped")));
    EXPECT_TRUE(Log().contains(QStringLiteral("usbDAQ.Disconnect: OK")));
}

TEST_F(TdcTest, TheHubAnswersThroughTheCardsChannel) {
    SaveHubB("ID", "KV01");
    Connect();
    ITDCPicChannel& channel = *tdc;
    channel.TDCSendPICstring(HubCommandSet::GETVER, QByteArray());
    const QByteArray reply = channel.TDCReadPICreply(2);
    // The version reply starts with "21".
    EXPECT_EQ(reply.left(2), QByteArray("21"));
    // Nothing more waits: the next read finds no reply.
    EXPECT_EQ(static_cast<quint8>(channel.TDCReadPICreply(2).at(1)), ITDCPicChannel::NoReplyYet);

    channel.MoveMotor(1, 250, 0);
    EXPECT_EQ(hub.ChannelMotor(1).Moves, 1);
    // Only the size of the move is checked, not its direction.
    EXPECT_EQ(std::abs(hub.ChannelMotor(1).Position), 250);
    // A motor move leaves a reply waiting on the channel.
    EXPECT_NE(static_cast<quint8>(channel.TDCReadPICreply(2).at(1)), ITDCPicChannel::NoReplyYet);

    // The card layer's pass-through carries the same bytes in a variant.
    tdc->SendPICstring(HubCommandSet::GETVER, QVariant(QByteArray()));
    EXPECT_EQ(tdc->ReadPICreply(2).toByteArray().left(2), QByteArray("21"));
}

} // namespace
