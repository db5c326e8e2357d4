// The simulated spectrometer against the component library's interface: every device kind's
// members, the events (Initialized only after the request returned), the ranges refused, the
// move times on the injected clock, the injected faults and the call log.
#include "SimQuorvane.h"
#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace Quorvane;

namespace {

// The fixture builds one SimQuorvaneLibrary from the demonstration description. Its clock is a
// lambda that reads the member Now on each call, so tests move simulated time by adding to Now
// instead of sleeping. Now is declared before Library, so it is already initialised when the
// library is constructed.
class SimQuorvaneTest : public ::testing::Test {
protected:
    SimQuorvaneTest()
        : Library(SimQuorvaneDescription::Read(QLatin1String(DemoSpectrometerPath)), [this] { return Now; }) {}

    // Ready applies the order a component needs before use: SetId, then Load, which resolves the
    // id against the description and its kind, then OpenCommunications. Later tests show that Load
    // throws for unknown ids and that OpenCommunications throws when not loaded or when the
    // hardware is absent.
    template <typename T>
    std::unique_ptr<T> Ready(std::unique_ptr<T> device, const char* id) {
        device->SetId(QLatin1String(id));
        device->Load();
        device->OpenCommunications();
        return device;
    }
    std::unique_ptr<Monochromator> Mono(const char* id = "Mono1") { return Ready(Library.CreateMonochromator(), id); }

    qint64 Now = 1000;
    SimQuorvaneLibrary Library;
};

// A single processEvents pass delivers signals that the library does not emit inside the call
// itself, such as Initialized, Update and CriticalError.
void Drain() { QCoreApplication::processEvents(); }

}  // namespace

// The spy is still empty straight after Initialize returns and holds one emission only after
// Drain. A handler connected to Initialized therefore never runs inside the request.
TEST_F(SimQuorvaneTest, InitializedArrivesOnlyAfterTheRequestReturned) {
    auto mono = Mono();
    QSignalSpy spy(mono.get(), &Device::Initialized);
    mono->Initialize(std::nullopt, false, std::nullopt);
    EXPECT_EQ(spy.count(), 0);
    Drain();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy[0][0].toInt(), StatusOk);
    EXPECT_TRUE(mono->IsReady());
}

// Mono3 is marked absent. Load still succeeds and gives its name, but OpenCommunications throws,
// and Initialize with default arguments is refused. The call Initialize(false, true, std::nullopt)
// is accepted and reports StatusEmulated.
TEST_F(SimQuorvaneTest, AbsentHardwareRaisesOnOpenAndCanBeEmulated) {
    auto mono = Library.CreateMonochromator();
    mono->SetId(QStringLiteral("Mono3"));
    mono->Load();
    EXPECT_EQ(mono->Name(), QStringLiteral("Emission Mono 2"));
    EXPECT_THROW(mono->OpenCommunications(), QuorvaneError);
    // Not opened and not emulated: the request is refused.
    EXPECT_THROW(mono->Initialize(), QuorvaneError);
    QSignalSpy spy(mono.get(), &Device::Initialized);
    mono->Initialize(false, true, std::nullopt);
    Drain();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy[0][0].toInt(), StatusEmulated);
    // An absent flag set from outside acts the same on a device the file has present.
    Library.SetAbsent(QStringLiteral("FW1"), true);
    auto fw = Library.CreateFilterWheel();
    fw->SetId(QStringLiteral("FW1"));
    fw->Load();
    EXPECT_THROW(fw->OpenCommunications(), QuorvaneError);
}

// Load checks both that the id exists and that its kind matches the component. FW1 exists but is a
// filter wheel, so a monochromator refuses it. After a failed Load the component counts as not
// loaded.
TEST_F(SimQuorvaneTest, LoadRefusesUnknownIdsAndDevicesOfAnotherKind) {
    auto mono = Library.CreateMonochromator();
    mono->SetId(QStringLiteral("Ghost"));
    EXPECT_THROW(mono->Load(), QuorvaneError);
    EXPECT_THROW(mono->OpenCommunications(), QuorvaneError);   // not loaded
    mono->SetId(QStringLiteral("FW1"));
    EXPECT_THROW(mono->Load(), QuorvaneError);
}

// SetNeverAnswers suppresses Initialized. It also keeps a move busy even after 3600 × 1000 ms of
// simulated time, far beyond Mono1's 400 ms move time.
TEST_F(SimQuorvaneTest, NeverAnsweringDeviceRaisesNoEventAndStaysBusy) {
    Library.SetNeverAnswers(QStringLiteral("Mono1"), true);
    auto mono = Mono();
    QSignalSpy spy(mono.get(), &Device::Initialized);
    mono->Initialize();
    Drain();
    EXPECT_EQ(spy.count(), 0);
    mono->MoveToWavelength(500);
    Now += 3600 * 1000;
    EXPECT_TRUE(mono->IsBusy());
    EXPECT_FALSE(mono->IsReady());
}

// The move starts at Now 1000. At 1399, 399 ms have elapsed and it is still busy; at 1400 it is
// done, so the deadline itself counts as finished. Update arrives once, through Drain.
// CalibrateWavelength changes the reading at once and starts no busy period.
TEST_F(SimQuorvaneTest, MonochromatorMovesTakeTheirTimeOnTheClock) {
    auto mono = Mono();
    mono->Initialize();
    Drain();
    QSignalSpy updates(mono.get(), &Device::Update);
    mono->MoveToWavelength(500);
    EXPECT_TRUE(mono->IsBusy());
    EXPECT_FALSE(mono->IsReady());
    Now += 399;
    EXPECT_TRUE(mono->IsBusy());
    Now += 1;
    EXPECT_FALSE(mono->IsBusy());
    EXPECT_TRUE(mono->IsReady());
    EXPECT_DOUBLE_EQ(mono->CurrentWavelength(), 500);
    Drain();
    EXPECT_EQ(updates.count(), 1);
    mono->CalibrateWavelength(502.5);
    EXPECT_DOUBLE_EQ(mono->CurrentWavelength(), 502.5);
    EXPECT_FALSE(mono->IsBusy());
}

// Range always returns the limits and judges the value against them inclusively: 200 and 950 are
// in, 950.01 is out. Slits span 0 to 30 at each location given here. An unknown kind, or a
// location without a slit, throws instead of answering false.
TEST_F(SimQuorvaneTest, MonochromatorRangesJudgeAndRefuse) {
    auto mono = Mono();
    struct Case {
        int kind;
        double value;
        int location;
        bool in;
        double lo, hi;
    };
    const Case cases[] = {
        {RangeWavelength, 0, LocationEntrance, false, 200, 950},
        {RangeWavelength, 200, LocationEntrance, true, 200, 950},
        {RangeWavelength, 950, LocationEntrance, true, 200, 950},
        {RangeWavelength, 950.01, LocationEntrance, false, 200, 950},
        {RangeSlit, 30, LocationEntrance, true, 0, 30},
        {RangeSlit, 30.5, LocationExit, false, 0, 30},
        {RangeSlit, -1, LocationExit, false, 0, 30},
    };
    for (const Case& c : cases) {
        const RangeAnswer a = mono->Range(c.kind, c.value, c.location);
        EXPECT_EQ(a.InRange, c.in) << c.kind << " " << c.value;
        EXPECT_DOUBLE_EQ(a.Minimum, c.lo);
        EXPECT_DOUBLE_EQ(a.Maximum, c.hi);
    }
    // Mono1 has no intermediate slit.
    EXPECT_THROW(mono->Range(RangeSlit, 1, LocationIntermediate), QuorvaneError);
    EXPECT_THROW(mono->Range(7, 1, LocationEntrance), QuorvaneError);

    // Out-of-range moves and calibrations throw before changing anything. The wavelength stays at
    // its starting 350 and no busy period begins.
    EXPECT_THROW(mono->MoveToWavelength(199.9), QuorvaneError);
    EXPECT_THROW(mono->MoveToWavelength(951), QuorvaneError);
    EXPECT_THROW(mono->CalibrateWavelength(100), QuorvaneError);
    EXPECT_DOUBLE_EQ(mono->CurrentWavelength(), 350);
    EXPECT_FALSE(mono->IsBusy());   // a refused move starts nothing

    // Setting the exit slit to 4.5 leaves the entrance at its starting width of 2, so each
    // location keeps its own width.
    EXPECT_THROW(mono->SetSlitWidth(31, LocationEntrance), QuorvaneError);
    EXPECT_THROW(mono->SetSlitWidth(1, LocationIntermediate), QuorvaneError);
    mono->SetSlitWidth(4.5, LocationExit);
    EXPECT_DOUBLE_EQ(mono->SlitWidth(LocationExit), 4.5);
    EXPECT_DOUBLE_EQ(mono->SlitWidth(LocationEntrance), 2);
}

// Turret indices follow the Densities list 1200, 600, 0. Index 2 holds 0 and is refused as empty,
// while 3 and -1 fall outside the list. After MoveToTurret(1) the new turret and grating 600 are
// reported at once, even while the move is still busy.
TEST_F(SimQuorvaneTest, GratingsTurretMirrorsShutterAndParameters) {
    auto mono = Mono();
    GratingInfo g = mono->Gratings();
    EXPECT_DOUBLE_EQ(g.Current, 1200);
    EXPECT_EQ(g.Densities, (QVector<double>{1200, 600, 0}));
    EXPECT_EQ(mono->CurrentTurret(), 0);
    EXPECT_THROW(mono->MoveToTurret(2), QuorvaneError);   // empty position
    EXPECT_THROW(mono->MoveToTurret(3), QuorvaneError);
    EXPECT_THROW(mono->MoveToTurret(-1), QuorvaneError);
    mono->MoveToTurret(1);
    EXPECT_TRUE(mono->IsBusy());
    EXPECT_EQ(mono->CurrentTurret(), 1);
    EXPECT_DOUBLE_EQ(mono->Gratings().Current, 600);

    // Mirror positions are kept per location, so setting the exit mirror to 1 leaves the entrance
    // mirror at 0. Parameter 1 answers and parameter 2 throws.
    EXPECT_TRUE(mono->AccessoryInstalled(1));
    EXPECT_FALSE(mono->AccessoryInstalled(2));
    mono->SetMirrorPosition(1, LocationExit);
    EXPECT_EQ(mono->MirrorPosition(LocationExit), 1);
    EXPECT_EQ(mono->MirrorPosition(LocationEntrance), 0);
    mono->OpenShutter();
    EXPECT_TRUE(mono->ShutterOpen());
    mono->CloseShutter();
    EXPECT_FALSE(mono->ShutterOpen());
    EXPECT_DOUBLE_EQ(mono->Parameter(1).toDouble(), 4.2);
    EXPECT_THROW(mono->Parameter(2), QuorvaneError);
}

// Mono1 reports device type 1 and serial port 3, the Port read in the description test. Unknown
// property 9 throws.
TEST_F(SimQuorvaneTest, PropertiesAndLightSourceCodes) {
    auto mono = Mono();
    EXPECT_EQ(mono->Property(PropDeviceType).toInt(), 1);
    EXPECT_EQ(mono->Property(PropSerialPort).toInt(), 3);
    EXPECT_THROW(mono->Property(9), QuorvaneError);
    EXPECT_EQ(mono->GetProperty(CodeDeviceNumber).toInt(), 1);
    // The lamp and mirror codes answer only on the USB detector controller.
    EXPECT_THROW(mono->SetProperty(CodeXenonPower, 1, true), QuorvaneError);

    // On SCD_S each code reads back what was set, and unknown code 77 throws. The call log shows
    // the third SetProperty argument as false when the caller omits it.
    auto scd = Ready(Library.CreateDetectorChannel(), "SCD_S");
    EXPECT_EQ(scd->Property(PropDeviceType).toInt(), DeviceTypeUsbDetector);
    EXPECT_EQ(scd->GetProperty(CodeXenonPower).toInt(), 0);
    scd->SetProperty(CodeXenonPower, 1, true);
    scd->SetProperty(CodePhosphorimeterMirror, 2);
    scd->SetProperty(CodeHighVoltageLimit, 950);
    EXPECT_EQ(scd->GetProperty(CodeXenonPower).toInt(), 1);
    EXPECT_EQ(scd->GetProperty(CodePhosphorimeterMirror).toInt(), 2);
    EXPECT_EQ(scd->GetProperty(CodeHighVoltageLimit).toInt(), 950);
    EXPECT_THROW(scd->GetProperty(77), QuorvaneError);
    const QStringList log = Library.CallLog();
    EXPECT_TRUE(log.contains(QStringLiteral("SCD_S.SetProperty(202, 1, true)")));
    EXPECT_TRUE(log.contains(QStringLiteral("SCD_S.SetProperty(203, 2, false)")));
}

// Mopol2 starts out at index 90. MoveIn(1) is busy for exactly 250 ms. The index accepts 0 to 360
// inclusive. MoveOut(3) is refused while MoveOut(1) is accepted.
TEST_F(SimQuorvaneTest, PolariserMovesInOutAndToWholeDegrees) {
    auto mopol = Ready(Library.CreatePolariser(), "Mopol2");
    EXPECT_TRUE(mopol->IsOut());
    EXPECT_EQ(mopol->IndexPosition(), 90);
    mopol->MoveIn(1);
    EXPECT_TRUE(mopol->IsBusy());
    Now += 250;
    EXPECT_FALSE(mopol->IsBusy());
    EXPECT_FALSE(mopol->IsOut());
    mopol->SetIndexPosition(360);
    EXPECT_EQ(mopol->IndexPosition(), 360);
    EXPECT_THROW(mopol->SetIndexPosition(361), QuorvaneError);
    EXPECT_THROW(mopol->SetIndexPosition(-1), QuorvaneError);
    EXPECT_THROW(mopol->MoveOut(3), QuorvaneError);
    mopol->MoveOut(1);
    EXPECT_TRUE(mopol->IsOut());
}

// FW1 positions are numbered 1 to 6: 0 and 7 are refused for both moves and descriptions. A move
// is busy for 150 ms and then reports the target.
TEST_F(SimQuorvaneTest, FilterWheelPositions) {
    auto fw = Ready(Library.CreateFilterWheel(), "FW1");
    EXPECT_EQ(fw->NumberOfPositions(), 6);
    EXPECT_EQ(fw->IndexPosition(), 1);
    EXPECT_TRUE(fw->PositionDescription(3).startsWith(QStringLiteral("400")));
    EXPECT_THROW(fw->PositionDescription(7), QuorvaneError);
    EXPECT_THROW(fw->SetIndexPosition(0), QuorvaneError);
    EXPECT_THROW(fw->SetIndexPosition(7), QuorvaneError);
    fw->SetIndexPosition(6);
    EXPECT_TRUE(fw->IsBusy());
    Now += 150;
    EXPECT_FALSE(fw->IsBusy());
    EXPECT_EQ(fw->IndexPosition(), 6);
}

// Bias 950 is accepted while 1600 and -1 are refused, and a zero integration time is refused. An
// acquisition of 0.5 s is busy through 499 ms and finished at 500. With no signal source set, the
// value is 250000 × 0.5 = 125000.
TEST_F(SimQuorvaneTest, DetectorChannelCountsForItsIntegrationTime) {
    auto scd = Ready(Library.CreateDetectorChannel(), "SCD_S");
    scd->SetBias(950);
    EXPECT_DOUBLE_EQ(scd->Bias(), 950);
    EXPECT_THROW(scd->SetBias(1600), QuorvaneError);
    EXPECT_THROW(scd->SetBias(-1), QuorvaneError);
    scd->SetGain(2);
    EXPECT_EQ(scd->Gain(), 2);
    EXPECT_THROW(scd->SetIntegrationTime(0), QuorvaneError);
    scd->SetIntegrationTime(0.5);
    EXPECT_DOUBLE_EQ(scd->IntegrationTime(), 0.5);
    scd->StartAcquisition(true);
    EXPECT_TRUE(scd->AcquisitionBusy());
    Now += 499;
    EXPECT_TRUE(scd->AcquisitionBusy());
    Now += 1;
    EXPECT_FALSE(scd->AcquisitionBusy());
    EXPECT_DOUBLE_EQ(scd->AcquiredValue(), 250000 * 0.5);
}

// The source is read when an acquisition starts, not when it ends. The first start sees Mono2 off
// 500, so the rate is -5 and counts as 0. The second start comes after MoveToWavelength(500),
// whose target State shows at once, so it yields 1e6 × 0.1 = 1e5 once 100 ms have passed. Clearing
// the source with {} restores 250000 × 0.1 = 25000.
TEST_F(SimQuorvaneTest, DetectorChannelReadsItsSignalSourceAtEachStart) {
    // A line at 500 nm seen through the emission monochromator.
    Library.SetSignalSource(QStringLiteral("SCD_S"), [this] {
        return Library.State(QStringLiteral("Mono2"))->Wavelength == 500 ? 1e6 : -5.0;
    });
    auto em = Mono("Mono2");
    auto scd = Ready(Library.CreateDetectorChannel(), "SCD_S");
    scd->SetIntegrationTime(0.1);
    scd->StartAcquisition(true);
    Now += 100;
    EXPECT_DOUBLE_EQ(scd->AcquiredValue(), 0);   // off the line; a negative rate counts nothing
    em->MoveToWavelength(500);
    scd->StartAcquisition(true);
    EXPECT_DOUBLE_EQ(scd->AcquiredValue(), 0);   // not ready before the time has passed
    Now += 400;
    EXPECT_DOUBLE_EQ(scd->AcquiredValue(), 1e5);
    Library.SetSignalSource(QStringLiteral("SCD_S"), {});
    scd->StartAcquisition(true);
    Now += 100;
    EXPECT_DOUBLE_EQ(scd->AcquiredValue(), 250000 * 0.1);
}

// Shutter calls answer at once even before the Initialized event has been drained, and exactly one
// Initialized follows.
TEST_F(SimQuorvaneTest, CcdShutter) {
    auto ccd = Ready(Library.CreateCcd(), "CCD1");
    QSignalSpy spy(ccd.get(), &Device::Initialized);
    ccd->Initialize();
    ccd->OpenShutter();
    EXPECT_TRUE(ccd->ShutterOpen());
    ccd->CloseShutter();
    EXPECT_FALSE(ccd->ShutterOpen());
    Drain();
    EXPECT_EQ(spy.count(), 1);
}

// SetRefuseMoves makes each move throw with the position unchanged, and each refusal also emits
// CriticalError after Drain: two refusals give two signals. Clearing the flag restores moves, and
// the target shows straight after the call.
TEST_F(SimQuorvaneTest, RefusedMovesRaiseAndReportACriticalError) {
    Library.SetRefuseMoves(QStringLiteral("Mono1"), true);
    auto mono = Mono();
    QSignalSpy critical(mono.get(), &Device::CriticalError);
    EXPECT_THROW(mono->MoveToWavelength(500), QuorvaneError);
    EXPECT_THROW(mono->MoveToTurret(1), QuorvaneError);
    EXPECT_DOUBLE_EQ(mono->CurrentWavelength(), 350);
    EXPECT_EQ(mono->CurrentTurret(), 0);
    Drain();
    EXPECT_EQ(critical.count(), 2);
    Library.SetRefuseMoves(QStringLiteral("Mono1"), false);
    mono->MoveToWavelength(500);
    EXPECT_DOUBLE_EQ(mono->CurrentWavelength(), 500);
}

// Two components with the same id share one hardware state. A move through a is seen through b,
// including its busy period, and in Library.State.
TEST_F(SimQuorvaneTest, ComponentsOfOneIdShareTheHardware) {
    auto a = Mono();
    auto b = Mono();
    a->MoveToWavelength(600);
    EXPECT_DOUBLE_EQ(b->CurrentWavelength(), 600);
    EXPECT_TRUE(b->IsBusy());
    EXPECT_DOUBLE_EQ(Library.State(QStringLiteral("Mono1"))->Wavelength, 600);
}

// Every walk ends with an empty string, and nothing is found before Load. Each kind keeps its own
// cursor for FirstId and NextId, and a walk that runs out also empties the name out-parameter.
// SlotProperty(config, slot, kind) returns the device id. A slot not described, a kind that does
// not match, or an unknown configuration throws.
TEST_F(SimQuorvaneTest, ConfigurationBrowserWalksConfigurationsDevicesAndSlots) {
    auto browser = Library.CreateConfigBrowser();
    EXPECT_TRUE(browser->FirstConfigId().isEmpty());   // nothing before Load
    browser->Load();
    QStringList configs;
    for (QString id = browser->FirstConfigId(); !id.isEmpty(); id = browser->NextConfigId()) configs << id;
    EXPECT_EQ(configs, (QStringList{QStringLiteral("Config1"), QStringLiteral("Config2")}));

    QStringList devices;
    for (QString id = browser->FirstDeviceId(QStringLiteral("Config2")); !id.isEmpty();
         id = browser->NextDeviceId(QStringLiteral("Config2")))
        devices << id;
    EXPECT_EQ(devices, (QStringList{QStringLiteral("Mono1"), QStringLiteral("Mono3"), QStringLiteral("SCD_S")}));
    EXPECT_TRUE(browser->FirstDeviceId(QStringLiteral("Nope")).isEmpty());

    QStringList monos, names;
    QString name;
    for (QString id = browser->FirstId(DeviceKind::Monochromator, &name); !id.isEmpty();
         id = browser->NextId(DeviceKind::Monochromator, &name)) {
        monos << id;
        names << name;
    }
    EXPECT_EQ(monos, (QStringList{QStringLiteral("Mono1"), QStringLiteral("Mono2"), QStringLiteral("Mono3")}));
    EXPECT_EQ(names[1], QStringLiteral("Emission Mono"));
    // Walks of different kinds do not disturb each other.
    EXPECT_EQ(browser->FirstId(DeviceKind::Polariser, &name), QStringLiteral("Mopol1"));
    EXPECT_EQ(browser->FirstId(DeviceKind::Ccd, &name), QStringLiteral("CCD1"));
    EXPECT_EQ(browser->NextId(DeviceKind::Polariser, &name), QStringLiteral("Mopol2"));
    EXPECT_TRUE(browser->NextId(DeviceKind::Ccd, &name).isEmpty());
    EXPECT_TRUE(name.isEmpty());

    EXPECT_EQ(browser->SlotProperty(QStringLiteral("Config1"), 5, 2), QStringLiteral("Mono2"));
    EXPECT_EQ(browser->SlotProperty(QStringLiteral("Config1"), 13, 1), QStringLiteral("SCD_R"));
    EXPECT_THROW(browser->SlotProperty(QStringLiteral("Config1"), 6, 2), QuorvaneError);
    EXPECT_THROW(browser->SlotProperty(QStringLiteral("Config1"), 5, 1), QuorvaneError);
    EXPECT_THROW(browser->SlotProperty(QStringLiteral("Nope"), 1, 2), QuorvaneError);
}

// The log records each call in order as id.Method(arguments), including calls that throw, such as
// MoveToWavelength(10). Omitted optional arguments appear as "-", and browser calls appear under
// "browser".
TEST_F(SimQuorvaneTest, CallLogRecordsEveryCallInOrder) {
    auto mono = Mono();
    mono->Initialize(std::nullopt, false, std::nullopt);
    mono->MoveToWavelength(400.5);
    EXPECT_THROW(mono->MoveToWavelength(10), QuorvaneError);
    mono->CloseCommunications();
    mono->Uninitialize();
    auto browser = Library.CreateConfigBrowser();
    browser->Load();
    EXPECT_EQ(Library.CallLog(), (QStringList{
                                     QStringLiteral("Mono1.SetId(Mono1)"),
                                     QStringLiteral("Mono1.Load()"),
                                     QStringLiteral("Mono1.OpenCommunications()"),
                                     QStringLiteral("Mono1.Initialize(-, false, -)"),
                                     QStringLiteral("Mono1.MoveToWavelength(400.5)"),
                                     QStringLiteral("Mono1.MoveToWavelength(10)"),
                                     QStringLiteral("Mono1.CloseCommunications()"),
                                     QStringLiteral("Mono1.Uninitialize()"),
                                     QStringLiteral("browser.Load()"),
                                 }));
    Library.ClearCallLog();
    EXPECT_TRUE(Library.CallLog().isEmpty());
}

// A program that reads the monochromators for hours keeps a journal of a bounded size: its
// newest calls, in order.
TEST_F(SimQuorvaneTest, CallLogKeepsTheNewestCallsOnly) {
    auto mono = Mono();
    Library.ClearCallLog();
    for (int i = 0; i < 100000; ++i) mono->MoveToWavelength(300 + i % 500);
    const QStringList log = Library.CallLog();
    EXPECT_LE(log.size(), 6000);
    EXPECT_GE(log.size(), 4000);
    EXPECT_EQ(log.back(), QStringLiteral("Mono1.MoveToWavelength(799)"));
    EXPECT_EQ(log[log.size() - 2], QStringLiteral("Mono1.MoveToWavelength(798)"));
}

// Every component from AbsentQuorvaneLibrary fails to load, open or move. Its browser loads
// without error but finds no configurations or devices. FirstId clears the name, turning "x" into
// an empty string, and SlotProperty throws.
TEST(AbsentQuorvaneLibrary, LoadsNothingAndBrowsesNothing) {
    AbsentQuorvaneLibrary library;
    auto mono = library.CreateMonochromator();
    mono->SetId(QStringLiteral("Mono1"));
    EXPECT_THROW(mono->Load(), QuorvaneError);
    EXPECT_THROW(mono->OpenCommunications(), QuorvaneError);
    EXPECT_THROW(mono->MoveToWavelength(400), QuorvaneError);
    auto browser = library.CreateConfigBrowser();
    browser->Load();
    EXPECT_TRUE(browser->FirstConfigId().isEmpty());
    QString name = QStringLiteral("x");
    EXPECT_TRUE(browser->FirstId(DeviceKind::Monochromator, &name).isEmpty());
    EXPECT_TRUE(name.isEmpty());
    EXPECT_THROW(browser->SlotProperty(QStringLiteral("Config1"), 1, 2), QuorvaneError);
}
