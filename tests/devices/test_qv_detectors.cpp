// The spectrometer optics' detector side: the lamp switching through the USB controller's
// channel properties and through the counter board's lines, the detector's high voltage, the
// reference acquisition and its time-out, and the CCD shutter.
#include "QVFixture.h"
#include "AppError.h"
#include "CounterBoard.h"
#include "SimCounterBoard.h"
#include "MNIDAQ.h"

using namespace QVTest;

class QVDetectorTest : public QVTest {};

TEST_F(QVDetectorTest, UsbLampMembersWriteTheChannelsXenonAndMirrorPropertiesInOrder) {
    Started(0);
    ASSERT_TRUE(qv->fBrisquelUSB());
    struct Case {
        const char* what;
        std::function<void(CQV&)> call;
        QStringList writes;   // property, value, confirmed
    };
    const Case cases[] = {
        {"XePower on", [](CQV& q) { q.SetXePower(true); },
         {"ScdS.SetProperty(202, true, true)", "ScdS.SetProperty(203, false, true)"}},
        {"XePower off", [](CQV& q) { q.SetXePower(false); },
         {"ScdS.SetProperty(202, false, true)", "ScdS.SetProperty(203, true, true)"}},
        {"PhosLampIn in", [](CQV& q) { q.SetPhosLampIn(true); },
         {"ScdS.SetProperty(203, true, true)", "ScdS.SetProperty(202, false, false)"}},
        {"PhosLampIn out", [](CQV& q) { q.SetPhosLampIn(false); }, {"ScdS.SetProperty(203, false, true)"}},
        {"GoSteadyState", [](CQV& q) { q.GoSteadyState(); },
         {"ScdS.SetProperty(203, false, true)", "ScdS.SetProperty(202, true, false)"}},
        {"mirror to xenon", [](CQV& q) { q.SetMirrorPosition(5, 0, 3); },
         {"ScdS.SetProperty(203, false, true)", "ScdS.SetProperty(202, true, true)"}},
        {"mirror to phosphorimeter", [](CQV& q) { q.SetMirrorPosition(5, 0, 2); },
         {"ScdS.SetProperty(203, true, true)", "ScdS.SetProperty(202, false, true)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        library->ClearCallLog();
        c.call(*qv);
        EXPECT_EQ(Calls({QStringLiteral("SetProperty")}), c.writes);
    }
    // What the members read back after the last switch (phosphorimeter lamp in, xenon off).
    EXPECT_TRUE(qv->PhosLampIn());
    EXPECT_FALSE(qv->XePower());
    EXPECT_EQ(qv->MirrorPosition(5, 0), 2);
    qv->SetXePower(true);
    EXPECT_TRUE(qv->XePower());
    EXPECT_FALSE(qv->PhosLampIn());
    EXPECT_EQ(qv->MirrorPosition(5, 0), 3);
}

TEST_F(QVDetectorTest, UsbLampMembersUseTheTChannelWhenThereIsNoSChannel) {
    // "Bare" on a USB controller: make its T channel report the USB type.
    library = std::make_shared<Quorvane::SimQuorvaneLibrary>(
        Quorvane::SimQuorvaneDescription::Parse(QByteArray(kDescription).replace(R"("name": "T", "description": "T PMT", "type": 1)",
                                                                                   R"("name": "T", "description": "T PMT", "type": 4)"),
                                                QStringLiteral("test")),
        [this] { return clock.Ms(); });
    Started(2);
    ASSERT_TRUE(qv->fBrisquelUSB());
    qv->SetPhosLampIn(true);
    EXPECT_EQ(Calls({QStringLiteral("SetProperty")}),
              (QStringList{"ScdT.SetProperty(203, true, true)", "ScdT.SetProperty(202, false, false)"}));
    EXPECT_TRUE(Logged(QStringLiteral("CQV: setting phos state on T to True")));
}

// The simulated board has eight lines; the phosphorimeter mirror sits on lines 10 (out) and 13
// (in) of the instrument's board, which this one answers.
class MirrorLineBoard : public SimCounterBoard {
public:
    qint16 DIG_In_Line(qint16 device, qint16 port, qint16 line, qint16& level) override {
        SimCounterBoard::DIG_In_Line(device, port, line, level);
        if (port == 0 && line == 13) level = MirrorIn ? 0 : 1;
        return MNIDAQ::NoError;
    }
    bool MirrorIn = false;
};

class QVCounterBoardTest : public QVTest {
protected:
    void SetUp() override {
        QVTest::SetUp();
        MNIDAQ::InstallBoard(&board);
    }
    void TearDown() override {
        QVTest::TearDown();   // releases the optics, which return the mirror line
        MNIDAQ::InstallBoard(nullptr);
        MGlobals::CounterBoardDevice = -1;
    }
    QStringList Lines() const {
        QStringList out;
        for (const auto& c : board.Calls()) {
            QStringList args;
            for (qint64 a : c.Args) args << QString::number(a);
            out << c.Routine + QLatin1Char('(') + args.join(QLatin1Char(',')) + QLatin1Char(')');
        }
        return out;
    }
    MirrorLineBoard board;
};

TEST_F(QVCounterBoardTest, MirrorLinesOfTheCounterBoardOnTheOlderController) {
    MGlobals::CounterBoardDevice = 1;
    Started(2);
    ASSERT_FALSE(qv->fBrisquelUSB());
    board.ClearCalls();
    qv->SetPhosLampIn(true);
    qv->SetPhosLampIn(false);
    EXPECT_EQ(Lines(), (QStringList{"DIG_Line_Config(0,10,1)", "DIG_Out_Line(0,10,1)", "DIG_Line_Config(0,10,1)",
                                    "DIG_Out_Line(0,10,0)"}));
    // The input line reads 0 when the lamp is in.
    board.MirrorIn = true;
    EXPECT_TRUE(qv->PhosLampIn());
    board.MirrorIn = false;
    EXPECT_FALSE(qv->PhosLampIn());
    // No xenon switching on this controller.
    library->ClearCallLog();
    qv->SetXePower(true);
    qv->GoSteadyState();
    EXPECT_FALSE(qv->XePower());
    EXPECT_TRUE(Calls({QStringLiteral("SetProperty")}).isEmpty());
    // The release turns the output line back into an input.
    board.ClearCalls();
    qv.reset();
    EXPECT_EQ(Lines(), QStringList{"DIG_Line_Config(0,10,0)"});
}

TEST_F(QVCounterBoardTest, WithoutACounterBoardTheLinesAreLeftAlone) {
    MGlobals::CounterBoardDevice = -1;
    Started(2);
    board.ClearCalls();
    qv->SetPhosLampIn(true);
    EXPECT_FALSE(qv->PhosLampIn());
    qv.reset();
    EXPECT_TRUE(board.Calls().empty());
    EXPECT_TRUE(Logged(QStringLiteral("CQV.PhosLampIn: no 6602 card present")));
}

TEST_F(QVDetectorTest, HighVoltageIsRefusedOutsideZeroToTheLimit) {
    Started(0);
    EXPECT_EQ(qv->SCDLimit(), 1500);
    struct Case {
        qint32 volts;
        qint32 after;
    };
    for (const Case& c : {Case{1500, 1500}, Case{1501, 1500}, Case{-1, 1500}, Case{0, 0}, Case{750, 750}}) {
        SCOPED_TRACE(c.volts);
        qv->SetSCDBias(c.volts);
        EXPECT_EQ(qv->SCDBias(), c.after);
    }
    EXPECT_TRUE(Logged(QStringLiteral("CQV.SCDBias: new level (1501) out of range")));
    EXPECT_TRUE(Logged(QStringLiteral("CQV.SCDBias: new level (-1) out of range")));
}

TEST_F(QVDetectorTest, BiasKludgeAnswersTheLastValueWrittenInsteadOfTheChannel) {
    Save(kConfigs, QStringLiteral("SCDBiasKludge"), QStringLiteral("True"));
    Started(0);
    qv->SetSCDBias(900);
    // The channel's own reading changes behind the optics' back.
    qv->SCD_S()->SetBias(100);
    EXPECT_EQ(qv->SCDBias(), 900);
}

TEST_F(QVDetectorTest, ReferenceAcquisitionCountsForTheIntegrationTime) {
    Started(0);
    ASSERT_TRUE(qv->SCD_RPresent());
    qv->SetSCD_R_Units();
    qv->SetSCD_R_IntegrationTime(2.0);
    EXPECT_EQ(Calls({QStringLiteral("SetUnit"), QStringLiteral("SetIntegrationTime")}),
              (QStringList{"ScdR.SetUnit(5, 22)", "ScdR.SetUnit(3, 13)", "ScdR.SetIntegrationTime(2)"}));
    EXPECT_DOUBLE_EQ(qv->SCD_R_Acquire(), 5000.0 * 2.0);
    qv->SetSCD_R_Gain(2.5);   // halves to even
    EXPECT_EQ(qv->SCD_R()->Gain(), 2);
}

// Started before a count and read after it, the reference costs no time beyond the count: the
// finish waits only for what is left of the integration; a finish with nothing started is a
// whole acquisition.
TEST_F(QVDetectorTest, AReferenceStartedEarlierIsReadWithoutWaitingAgain) {
    Started(0);
    qv->SetSCD_R_IntegrationTime(0.5);
    qv->StartSCD_R_Acquire();
    for (int i = 0; i < 60; ++i) clock.MonotonicNs();   // the signal channel's count: 0.6 s
    const qint64 before = clock.Ms();
    EXPECT_DOUBLE_EQ(qv->FinishSCD_R_Acquire(), 5000.0 * 0.5);
    EXPECT_LT(clock.Ms() - before, 100);
    const qint64 whole = clock.Ms();
    EXPECT_DOUBLE_EQ(qv->FinishSCD_R_Acquire(), 5000.0 * 0.5);
    EXPECT_GE(clock.Ms() - whole, 500);
}

TEST_F(QVDetectorTest, ReferenceAcquisitionThatNeverEndsRaisesTheTimeOutToTheCaller) {
    Started(0);
    qv->SetSCD_R_IntegrationTime(1.0);
    library->SetNeverAnswers(QStringLiteral("ScdR"), true);
    const qint64 before = clock.Ms();
    try {
        qv->SCD_R_Acquire();
        ADD_FAILURE() << "no time-out";
    } catch (const AppError& e) {
        EXPECT_EQ(e.Number, CQV::ErrTimedOut);
    }
    // The integration time and the optics' margin (2 s here), not more.
    EXPECT_LT(clock.Ms() - before, 1000 + 2000 + 500);
}

TEST_F(QVDetectorTest, WithoutAReferenceChannelTheMembersWarnAndAnswerZero) {
    Started(0, -1);
    qv.reset();
    CRQConfig::ReleaseGlobal();
    for (qint32 df = 1; df <= 6; ++df) devices.Remove(df);
    Make();
    Choose(0, -1, true);   // the pulsed-LED optics leave the R channel out
    ASSERT_TRUE(qv->Initialise());
    EXPECT_FALSE(qv->SCD_RPresent());
    EXPECT_EQ(qv->SCD_R_Acquire(), 0.0);
    EXPECT_TRUE(Logged(QStringLiteral("CQV.SCD_R_Acquire: QVSCD_R is not present")));
}

TEST_F(QVDetectorTest, CcdShutterMovesOnlyOnceTheCcdIsInitialised) {
    Started(0);
    qv->OpenCCDshutter();
    EXPECT_TRUE(library->CallLog().contains("Ccd.OpenShutter()"));
    // A CCD that did not open and was not emulated never initialised.
    library->SetAbsent(QStringLiteral("Ccd"), true);
    qv.reset();
    CRQConfig::ReleaseGlobal();
    for (qint32 df = 1; df <= 6; ++df) devices.Remove(df);
    Make();
    Choose(0);
    prompt.QueueMsgBox(Ui::Cancel);   // no emulation
    ASSERT_TRUE(qv->Initialise());
    library->ClearCallLog();
    qv->OpenCCDshutter();
    qv->CloseCCDshutter();
    EXPECT_TRUE(library->CallLog().isEmpty());
}
