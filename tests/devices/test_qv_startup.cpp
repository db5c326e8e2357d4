// The spectrometer optics' start-up and shutdown against the simulated spectrometer's call
// log: the order of the components, debug mode, absent hardware with emulation accepted and
// refused, a library that never answers, a cancelled chooser, and the release order.
#include "QVFixture.h"
#include "AppError.h"
#include <QCoreApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>

using namespace QVTest;

namespace {

// The start-up members the call-log comparisons use. Load, CloseShutter and the release members
// are not in this list, so the expected sequences below hold only the opening steps of each
// component.
const QStringList kStartMembers{QStringLiteral("SetId"), QStringLiteral("OpenCommunications"), QStringLiteral("Initialize"),
                                QStringLiteral("Property"), QStringLiteral("SetBias")};

} // namespace

// Adds one step to the QVTest fixture, and each start-up test runs it before Make. Otherwise the
// configuration read would sit at the head of the log, and the exact sequence in the first test
// could not begin at ExMono.SetId.
class QVStartupTest : public QVTest {
protected:
    // The configuration browser has read the library: what follows is the start-up's own.
    void ReadConfigurations() {
        CRQConfig::Global(*library);
        // This clear must come after the global read, because that read also goes through the
        // library and leaves calls in the same log.
        library->ClearCallLog();
    }
};

// Configuration 0 is the one logged as "Full". It starts both monochromators, two polarisers, the
// R and S channels, a filter wheel and the CCD, in that order. A single USB check on the S channel
// follows.
TEST_F(QVStartupTest, StartsEveryComponentOfTheChosenConfigurationInOrderAndRegistersThem) {
    ReadConfigurations();
    Make();
    Choose(0);
    // This is ASSERT rather than EXPECT, so a failed start does not go on to compare a partial
    // call log.
    ASSERT_TRUE(qv->Initialise());
    EXPECT_EQ(Calls(kStartMembers),
              (QStringList{"ExMono.SetId(ExMono)", "ExMono.OpenCommunications()", "ExMono.Initialize(-, false, -)",
                           "ExMono.Property(2)",
                           "EmMono.SetId(EmMono)", "EmMono.OpenCommunications()", "EmMono.Initialize(-, false, -)",
                           "EmMono.Property(2)",
                           "Pol0.SetId(Pol0)", "Pol0.OpenCommunications()", "Pol0.Initialize(-, false, -)",
                           "Pol1.SetId(Pol1)", "Pol1.OpenCommunications()", "Pol1.Initialize(-, false, -)",
                           // the reference channel is opened only, then switched to 0 V
                           "ScdR.SetId(ScdR)", "ScdR.OpenCommunications()", "ScdR.SetBias(0)",
                           "ScdS.SetId(ScdS)", "ScdS.OpenCommunications()", "ScdS.Initialize(-, false, -)", "ScdS.SetBias(0)",
                           "FW0.SetId(FW0)", "FW0.OpenCommunications()", "FW0.Initialize(-, false, -)",
                           // the CCD is initialised inside its opening, with no arguments
                           "Ccd.SetId(Ccd)", "Ccd.OpenCommunications()", "Ccd.Initialize(-, -, -)",
                           // the USB detection looks at the S channel's device type
                           "ScdS.Property(1)"}));
    EXPECT_TRUE(qv->InitOK());
    // Device numbers 1, 2, 4 and 5 are registered on connector 5. Numbers 3 and 6 belong to
    // nothing in this configuration, so they stay invalid.
    for (qint32 df : {1, 2, 4, 5}) {
        SCOPED_TRACE(df);
        EXPECT_TRUE(devices.Valid(df));
        EXPECT_EQ(devices.Connector(df), 5);
    }
    EXPECT_FALSE(devices.Valid(3));
    EXPECT_FALSE(devices.Valid(6));
    // The port that counts is the one the last monochromator reported.
    ASSERT_EQ(ports.Assigned.size(), 1u);
    // Both monochromators read Property(2), yet only one assignment is recorded: port 4 with the
    // controller name.
    EXPECT_EQ(ports.Assigned[0], (std::pair<int, QString>{4, QStringLiteral("Ondrabox Controller")}));
    // Both this flag and the "Quorvane USB= True" log line come from the closing ScdS.Property(1)
    // read.
    EXPECT_TRUE(qv->fBrisquelUSB());
    EXPECT_TRUE(qv->SCDPresent());
    EXPECT_EQ(qv->scdName(), QStringLiteral("S"));
    // The configuration has both an R and an S channel object, but only one channel node is
    // created, and it is named S.
    EXPECT_EQ(scdNodes, 1);
    // Polarisers: the first was in the beam and was set to its own position, the second is out.
    EXPECT_TRUE(qv->IsMopolIn(4));
    EXPECT_FALSE(qv->IsMopolIn(5));
    EXPECT_TRUE(Logged(QStringLiteral("CQV.Initialise: selected configuration: Full")));
    EXPECT_TRUE(Logged(QStringLiteral("CQV: Quorvane USB= True")));
}

// The third Choose argument selects the pulsed-LED optics. The excitation monochromator still gets
// Initialize and Property(2), but the excitation polariser (device 4) and the R channel are never
// created. The emission monochromator (device 2) stays registered.
TEST_F(QVStartupTest, PulsedLedOpticsLeaveTheExcitationDevicesOutButStillStartTheExcitationMono) {
    ReadConfigurations();
    Make();
    Choose(0, -1, true);
    ASSERT_TRUE(qv->Initialise());
    const QStringList calls = Calls(kStartMembers);
    EXPECT_TRUE(calls.contains("ExMono.Initialize(-, false, -)"));
    EXPECT_TRUE(calls.contains("ExMono.Property(2)"));
    EXPECT_FALSE(calls.contains("Pol0.SetId(Pol0)"));
    EXPECT_FALSE(calls.contains("ScdR.SetId(ScdR)"));
    EXPECT_FALSE(devices.Valid(1));
    EXPECT_FALSE(devices.Valid(4));
    EXPECT_TRUE(devices.Valid(2));
    EXPECT_FALSE(qv->SCD_RPresent());
}

// With the "MRV-04" detector chosen, no Scd object is touched at all. With no S channel to query,
// the USB flag stays false and no channel node is made.
TEST_F(QVStartupTest, MrvDetectorCreatesNoChannelAndTheOldControllerIsAssumed) {
    ReadConfigurations();
    Make();
    Choose(0, 0);   // "MRV-04"
    ASSERT_TRUE(qv->Initialise());
    for (const QString& c : library->CallLog()) EXPECT_FALSE(c.startsWith(QLatin1String("Scd"))) << qPrintable(c);
    EXPECT_FALSE(qv->fBrisquelUSB());
    EXPECT_FALSE(qv->SCDPresent());
    EXPECT_EQ(scdNodes, 0);
    EXPECT_TRUE(Logged(QStringLiteral("CQV.Initialise: No detectors found")));
}

// Debug and DebugDevices are saved before Make, so the object is built in debug mode. Components
// are created and loaded, but neither OpenCommunications nor Initialize reaches the library.
TEST_F(QVStartupTest, DebugModeCreatesAndLoadsButNeverOpensAndShutsDownWithLogLinesOnly) {
    Save(kBase, QStringLiteral("Debug"), QStringLiteral("True"));
    Save(kBase, QStringLiteral("DebugDevices"), QStringLiteral("456"));
    ReadConfigurations();
    Make();
    Choose(0);
    ASSERT_TRUE(qv->Initialise());
    for (const QString& c : library->CallLog()) {
        EXPECT_FALSE(c.contains(QLatin1String(".OpenCommunications("))) << qPrintable(c);
        EXPECT_FALSE(c.contains(QLatin1String(".Initialize("))) << qPrintable(c);
    }
    EXPECT_TRUE(Calls({QStringLiteral("Load")}).contains("ExMono.Load()"));
    EXPECT_TRUE(devices.Valid(1));
    // The polarisers count by the debug devices, even the one the configuration lacks.
    EXPECT_TRUE(qv->ExMopolValid());
    EXPECT_TRUE(qv->Em1MopolValid());
    EXPECT_TRUE(qv->Em2MopolValid());
    // There are three polarisers, even though the configuration holds only Pol0 and Pol1.
    EXPECT_EQ(qv->NumMopols(), 3);
    library->ClearCallLog();
    qv.reset();
    // The log is cleared before reset, so this check covers release alone. In debug mode, release
    // makes no library call.
    EXPECT_TRUE(library->CallLog().isEmpty()) << qPrintable(library->CallLog().join(QLatin1Char('\n')));
}

// The queued OK answers the emulate question, which is the second recorded prompt. An emulated
// start is visible as Initialize with true in its second argument instead of the usual false.
TEST_F(QVStartupTest, AbsentMonochromatorIsEmulatedWhenTheUserAgrees) {
    library->SetAbsent(QStringLiteral("EmMono"), true);
    ReadConfigurations();
    Make();
    Choose(0);
    prompt.QueueMsgBox(Ui::OK);
    ASSERT_TRUE(qv->Initialise());
    const auto& ask = prompt.Asks().at(1);
    EXPECT_EQ(ask.Text, QStringLiteral("Hardware (Mono - Emission 1) not found, do you want to emulate?"));
    EXPECT_EQ(ask.Style, Ui::OKCancel);
    const QStringList calls = Calls(kStartMembers);
    EXPECT_TRUE(calls.contains("EmMono.Initialize(false, true, -)"));
    EXPECT_FALSE(calls.contains("EmMono.Initialize(-, false, -)"));
    EXPECT_TRUE(Logged(QStringLiteral("CQV.Initialise: emulating emission 1 mono")));
    EXPECT_TRUE(devices.Valid(2));
}

// Cancel answers the emulate question. EmMono then gets no Initialize of any form. It is still
// registered on connector 5, and its Property(2) read still gives port 4.
TEST_F(QVStartupTest, RefusedEmulationLeavesTheUnopenedMonoRegisteredAndStillReadsItsPort) {
    library->SetAbsent(QStringLiteral("EmMono"), true);
    ReadConfigurations();
    Make();
    Choose(0);
    prompt.QueueMsgBox(Ui::Cancel);
    ASSERT_TRUE(qv->Initialise());
    const QStringList calls = Calls(kStartMembers);
    for (const QString& c : calls) EXPECT_FALSE(c.startsWith(QLatin1String("EmMono.Initialize"))) << qPrintable(c);
    EXPECT_TRUE(calls.contains("EmMono.Property(2)"));
    EXPECT_TRUE(devices.Valid(2));
    EXPECT_EQ(devices.Connector(2), 5);
    EXPECT_EQ(ports.Assigned.at(0).first, 4);
}

// Make's first value is the one the next test raises to 30000 to show that its wait ends early.
// Here it is 500, so the silent ExMono must time out well inside the 2000 ms bound on the test
// clock.
TEST_F(QVStartupTest, ComponentThatNeverRaisesInitializeEndsTheStartInItsErrorPathWithinTheTimeOut) {
    library->SetNeverAnswers(QStringLiteral("ExMono"), true);
    ReadConfigurations();
    Make({500, 2000, 2000});
    Choose(0);
    prompt.QueueMsgBox(Ui::OK);   // the error box
    const qint64 before = clock.Ms();
    EXPECT_FALSE(qv->Initialise());
    EXPECT_LT(clock.Ms() - before, 2000);
    // The error box text starts with the source, the ErrTimedOut number and "\r\nDescription: ".
    // Only that prefix is checked, so the description wording is left free.
    EXPECT_TRUE(prompt.LastAsk().Text.startsWith(QStringLiteral("CQV.Function.Initialise: Number: %1\r\nDescription: ")
                                                     .arg(CQV::ErrTimedOut)))
        << qPrintable(prompt.LastAsk().Text);
    EXPECT_EQ(prompt.LastAsk().Style, Ui::Critical);
    EXPECT_FALSE(qv->InitOK());
    // Nothing after the silent component was started.
    for (const QString& c : library->CallLog()) EXPECT_FALSE(c.startsWith(QLatin1String("EmMono"))) << qPrintable(c);
    // Its release still runs to the end.
    library->ClearCallLog();
    // Release runs after the start was cut short. ExMono, which did open, must still be
    // uninitialised.
    qv.reset();
    EXPECT_TRUE(library->CallLog().contains("ExMono.Uninitialize()"));
}

// The wait here is set to 30000 ms but must end before 5000. That holds only if the handler's
// failure ends the wait, not the time-out. The handler's box is the second prompt, and
// Initialise's own box follows it.
TEST_F(QVStartupTest, FailingInitializeHandlerEndsTheWaitAtOnce) {
    // The stored slit width cannot be set: the handler fails and shows its error.
    library->SetRefuseMoves(QStringLiteral("ExMono"), true);
    Save(kConfigs, QStringLiteral("QVSlitPos1"), QStringLiteral("4"));
    ReadConfigurations();
    Make({30000, 2000, 2000});
    Choose(0);
    prompt.QueueMsgBox(Ui::OK);   // the handler's box
    prompt.QueueMsgBox(Ui::OK);   // Initialise's box
    const qint64 before = clock.Ms();
    EXPECT_FALSE(qv->Initialise());
    EXPECT_LT(clock.Ms() - before, 5000);
    ASSERT_GE(prompt.Asks().size(), 3u);
    EXPECT_TRUE(prompt.Asks()[1].Text.startsWith(QStringLiteral("CQV.Sub.QVExMono_Initialize: Number: ")));
}

// The chooser opens with its Cancel disabled. An Escape press and release and a close() all leave
// it visible with Cancel false. The scripted user then picks row 0 and clicks button 0, and the
// dialog's own result is returned to the caller.
TEST_F(QVStartupTest, EscapeAndTheCloseDoNothingWhileTheChoosersCancelIsGreyed) {
    ReadConfigurations();
    Make();
    prompt.QueueModal([](QDialog& d) {
        auto& chooser = dynamic_cast<FRQConfig&>(d);
        EXPECT_FALSE(chooser.CancelButton()->isEnabled());
        chooser.show();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(&d, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(&d, &release);
        d.close();
        EXPECT_TRUE(d.isVisible());
        EXPECT_FALSE(chooser.Cancel);
        // The user picks a configuration and goes on.
        chooser.ConfigList()->setCurrentRow(0);
        chooser.ButtonClick(0);
        return d.result();
    });
    EXPECT_TRUE(qv->Initialise());
    EXPECT_FALSE(Logged(QStringLiteral("CQV.Initialise: FRQConfig.Cancel = True, how did we get here?")));
    EXPECT_TRUE(Logged(QStringLiteral("CQV.Initialise: selected configuration: Full")));
}

// A chooser that returns Rejected is taken as a cancel. The log line is written, the "Fatal Error"
// box is shown, and ProgramEnded is thrown. The library log stays empty because no component was
// started.
TEST_F(QVStartupTest, AChooserLeftWithoutOKIsTheCancelPathWhichEndsTheProgram) {
    ReadConfigurations();
    Make();
    prompt.QueueModal(QDialog::Rejected);
    prompt.QueueMsgBox(Ui::OK);   // "Fatal Error"
    EXPECT_THROW(qv->Initialise(), ProgramEnded);
    EXPECT_TRUE(Logged(QStringLiteral("CQV.Initialise: FRQConfig.Cancel = True, how did we get here?")));
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Fatal Error"));
    EXPECT_TRUE(library->CallLog().isEmpty());
}

// Release closes both monochromator shutters before any communications are closed, and closes both
// before either is uninitialised. The S channel is switched to 0 V and closed before the R
// channel, the reverse of start-up. The CCD is only uninitialised.
TEST_F(QVStartupTest, ReleaseClosesEveryComponentInTheShutdownOrder) {
    Started(0);
    qv.reset();
    EXPECT_EQ(library->CallLog(),
              (QStringList{"ExMono.CloseShutter()", "EmMono.CloseShutter()", "ExMono.CloseCommunications()",
                           "EmMono.CloseCommunications()", "ExMono.Uninitialize()", "EmMono.Uninitialize()",
                           "Pol0.CloseCommunications()", "Pol0.Uninitialize()", "Pol1.CloseCommunications()",
                           "Pol1.Uninitialize()", "FW0.CloseCommunications()", "FW0.Uninitialize()", "ScdS.SetBias(0)",
                           "ScdS.CloseCommunications()", "ScdS.Uninitialize()", "ScdR.SetBias(0)",
                           "ScdR.CloseCommunications()", "ScdR.Uninitialize()", "Ccd.Uninitialize()"}));
}

// Configuration 2 registers device 3. Its single channel is T, on the older controller, so the USB
// flag is false. At release, the T channel gets the same SetBias(0), close and uninitialise steps
// as an S channel.
TEST_F(QVStartupTest, OnlyATChannelIsSwitchedOffAndClosedLikeAnSChannel) {
    Started(2);   // "Bare": emission 2 monochromator and a T channel on the older controller
    EXPECT_TRUE(devices.Valid(3));
    EXPECT_FALSE(qv->fBrisquelUSB());
    EXPECT_EQ(qv->scdName(), QStringLiteral("T"));
    qv.reset();
    EXPECT_EQ(Calls({QStringLiteral("SetBias"), QStringLiteral("CloseCommunications"), QStringLiteral("Uninitialize")}),
              (QStringList{"Em2Mono.CloseCommunications()", "Em2Mono.Uninitialize()", "ScdT.SetBias(0)",
                           "ScdT.CloseCommunications()", "ScdT.Uninitialize()"}));
}

// ConfigCreate also makes the new name current. That is why the following ConfigWriteString lands
// under kConfigs plus "\\Lab A" without the name being passed again.
TEST_F(QVStartupTest, ConfigurationNamesAreKeptUnderTheirOwnSection) {
    Make();
    EXPECT_FALSE(qv->ConfigExists(QStringLiteral("Lab A")));
    EXPECT_EQ(qv->ConfigSection(), kConfigs);
    qv->ConfigCreate(QStringLiteral("Lab A"));
    EXPECT_TRUE(qv->ConfigExists(QStringLiteral("Lab A")));
    EXPECT_EQ(Setting(kConfigs, QStringLiteral("CurrentConfig")), QStringLiteral("Lab A"));
    qv->ConfigWriteString(QStringLiteral("Monos"), QStringLiteral("mono1|mono2"));
    EXPECT_EQ(Setting(kConfigs + QStringLiteral("\\Lab A"), QStringLiteral("Monos")), QStringLiteral("mono1|mono2"));
}

// Debug is saved as True, yet InDebugMode is false. When Present is False, no other setting is
// taken up.
TEST_F(QVStartupTest, NotPresentReadsNothingElse) {
    Save(kBase, QStringLiteral("Present"), QStringLiteral("False"));
    Save(kBase, QStringLiteral("Debug"), QStringLiteral("True"));
    Make();
    EXPECT_FALSE(qv->Present());
    EXPECT_FALSE(qv->InDebugMode());
    EXPECT_TRUE(Logged(QStringLiteral("CQV.Class_Initialize: no Tarquil based system present")));
}
