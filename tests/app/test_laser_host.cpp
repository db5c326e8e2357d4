// The laser and light source the window's host makes: the simulated laser controller when the
// configuration asks for it (with the head it names), no laser otherwise; the program's own
// light source, which reads its stored values; and the light the window reports as exciting
// the sample.
#include "AFMain.h"
#include "AFMain_DeviceWindows.h"
#include "FTavorin.h"
#include "KestrovaApplication.h"
#include "ScriptedPrompt.h"
#include "CTavorin.h"
#include "FakeInstrumentObjects.h"
#include "ILightSource.h"
#include "SimTavorinDriver.h"
#include "ITempControl.h"
#include "WindowTDCSurroundings.h"
#include <cmath>
#include "ITavorin.h"
#include "MGlobalsSettings.h"
#include "MainWindowHost.h"
#include "TestHome.h"
#include <gtest/gtest.h>

namespace {
void SaveLaser(const char* key, const QString& value) {
    MGlobals::SaveSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings\\Tavorin"), QLatin1String(key), value);
}
} // namespace

TEST(MainWindowObjectsTest, TheConfiguredSimulatedLaserConnectsWithItsHead) {
    TestHome home;
    {
        const std::unique_ptr<ITavorin> none = MainWindowObjects::Defaults().Tavorin();
        ASSERT_NE(none, nullptr);
        EXPECT_FALSE(none->DriverPresent());
        EXPECT_FALSE(none->Connect());
    }
    SaveLaser("Driver", QStringLiteral("Simulated"));
    SaveLaser("SimHead", QStringLiteral("TVH-485"));
    const std::unique_ptr<ITavorin> laser = MainWindowObjects::Defaults().Tavorin();
    ASSERT_NE(laser, nullptr);
    EXPECT_TRUE(laser->DriverPresent());
    ASSERT_TRUE(laser->Connect());
    EXPECT_EQ(laser->ControllerName(), QStringLiteral("Tavorin"));
    EXPECT_EQ(laser->HeadModel(), QStringLiteral("TVH-485"));
    EXPECT_EQ(laser->maxrate(), 16);
    EXPECT_EQ(laser->Status(), QStringLiteral("Ready"));

    // A configuration whose controller is switched off: the driver is there, the laser is not.
    SaveLaser("SimPresent", QStringLiteral("0"));
    const std::unique_ptr<ITavorin> off = MainWindowObjects::Defaults().Tavorin();
    EXPECT_TRUE(off->DriverPresent());
    EXPECT_FALSE(off->Connect());
}

TEST(MainWindowObjectsTest, TheLightSourceReadsItsStoredValues) {
    TestHome home;
    MGlobals::SaveSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings\\Sources"), QStringLiteral("PHOS_Source"), QStringLiteral("SolvaneXF"));
    MGlobals::SaveSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings\\Sources"), QStringLiteral("PHOS_CustomDelay"), 9);
    const std::unique_ptr<ILightSource> ls = MainWindowObjects::Defaults().LightSource();
    ls->Initialise(QString());
    EXPECT_EQ(ls->Source(), QStringLiteral("SolvaneXF"));
    EXPECT_EQ(ls->maxrate(), 300);
    EXPECT_EQ(ls->Delay(), 9);
}

// The simulated card's physics asks the window which light excites the sample: the connected
// laser with its output on at its own rate (not an external trigger's), else the LED source
// while it is on; with every source off, none.
TEST(WindowTDCSurroundingsTest, TheActiveExcitationIsTheLaserElseTheLitLed) {
    TestHome home;
    AFMain window;
    // The hub with its LED source at 250 kHz, and the program's own laser; no device registry.
    FakeInstrumentObjects instruments;
    instruments.Hub.Brevita = true;
    instruments.Hub.Rate = 250000;
    instruments.Answer.Devices = nullptr;
    window.Instruments = &instruments;
    auto driver = std::make_unique<SimTavorinDriver>();
    SimTavorinDriver* sim = driver.get();
    CTavorin laser(std::move(driver));
    instruments.Answer.Tavorin = &laser;
    WindowTDCSurroundings around(window);

    EXPECT_FALSE(around.ActiveExcitation().SourceOn) << "nothing connected, LED off";
    instruments.Hub.BVOn = true;
    EXPECT_TRUE(around.ActiveExcitation().SourceOn);
    EXPECT_EQ(around.ActiveExcitation().RepetitionHz, 250000.0);

    ASSERT_TRUE(laser.Connect());
    laser.SetRepetitionRate(17);
    laser.SetClockDiv(8);
    EXPECT_EQ(around.ActiveExcitation().RepetitionHz, 250000.0) << "the laser's output is off: the LED excites";
    instruments.Hub.BVOn = false;
    EXPECT_FALSE(around.ActiveExcitation().SourceOn) << "the laser's output off, the LED off";
    laser.SetPower(true);
    const ISimSampleSurroundings::Excitation e = around.ActiveExcitation();
    EXPECT_TRUE(e.SourceOn);
    EXPECT_EQ(e.RepetitionHz, 80.0e6);
    EXPECT_DOUBLE_EQ(e.PulseFwhmNs, 0.055);
    EXPECT_EQ(e.ClockDiv, 8);
    laser.SetRepetitionRate(0);
    EXPECT_EQ(around.ActiveExcitation().RepetitionHz, 0.0) << "an external trigger's rate is not known here";
    // A laser that fails to answer leaves the simulation to its own settings.
    laser.SetRepetitionRate(12);
    sim->FailNext(QStringLiteral("RateIndex"));
    EXPECT_EQ(around.ActiveExcitation(), ISimSampleSurroundings::Excitation{});
    laser.Disconnect();
    EXPECT_FALSE(around.ActiveExcitation().SourceOn) << "after Disconnect no pulses come from the laser";
    window.Instruments = nullptr;
}

// The simulated sample's temperature is the controller's last reading (no device is asked)
// and its turret position the registry's.
TEST(WindowTDCSurroundingsTest, TheSampleConditionsAreTheLastReadingAndTheTurretPosition) {
    TestHome home;
    AFMain window;
    FakeInstrumentObjects instruments;
    window.Instruments = &instruments;
    struct LastReadingControl : AbsentTempControl {
        std::optional<float> Last;
        int Reads = 0;
        std::optional<float> CurrentTemp() override {
            ++Reads;
            return 0.0f;
        }
        std::optional<float> LastReading() const override { return Last; }
    } control;
    WindowTDCSurroundings around(window);
    EXPECT_TRUE(std::isnan(around.SampleConditions().TemperatureC));
    EXPECT_EQ(around.SampleConditions().TurretPosition, 0);
    instruments.Answer.TempControl = &control;
    control.Last = 31.5f;
    instruments.Registry.Register(7, 1, DevicePos::Integer(3));
    const Sim::SimConditions c = around.SampleConditions();
    EXPECT_EQ(c.TemperatureC, 31.5);
    EXPECT_EQ(c.TurretPosition, 3);
    EXPECT_EQ(control.Reads, 0);
    window.Instruments = nullptr;
}

// The simulated detector counts under the module's settings as the hub object knows them,
// without a command to the hub; a potentiometer it does not know is at its power-on value.
TEST(WindowTDCSurroundingsTest, TheDetectorModuleIsWhatTheHubLastSetOrRead) {
    TestHome home;
    AFMain window;
    FakeInstrumentObjects instruments;
    window.Instruments = &instruments;
    WindowTDCSurroundings around(window);
    instruments.Hub.Wiper = {0, 12, 40, 7};
    EXPECT_EQ(around.DetectorModule(), Sim::SimDetectorModule{}) << "the hub knows none of them";
    instruments.Hub.WipersKnown = true;
    const Sim::SimDetectorModule m = around.DetectorModule();
    EXPECT_EQ(m.HighVoltage, 12);
    EXPECT_EQ(m.Threshold, 40);
    EXPECT_EQ(m.ZeroCross, 7);
    EXPECT_TRUE(instruments.Hub.Asks.Of(QStringLiteral("MRV_GetWCR")).isEmpty()) << "no command to the hub";
    window.Instruments = nullptr;
    EXPECT_EQ(around.DetectorModule(), Sim::SimDetectorModule{}) << "no hub: the module as it powers on";
}

// The light path the simulated sample sees is what the device registry holds.
TEST(WindowTDCSurroundingsTest, TheLightPathIsWhatTheOpticsHold) {
    TestHome home;
    AFMain window;
    FakeInstrumentObjects instruments;
    window.Instruments = &instruments;
    WindowTDCSurroundings around(window);
    FakeDevices::Device& ex = instruments.Registry.Register(1, EConnectorValues::ConnectorQV, DevicePos::Single(500.0f));
    ex.Slits = true;
    ex.Slit = 3.0;
    ex.Shutter = EShutter::ShutterClosed;
    instruments.Registry.Register(2, EConnectorValues::ConnectorQV, DevicePos::Single(450.0f)).Shutter = EShutter::ShutterClosed;
    EXPECT_EQ(around.LightPath(), (Sim::SimLightPath{500.0, 450.0, 3.0, std::nullopt, false, std::nullopt, std::nullopt}));
    window.Instruments = nullptr;
    EXPECT_EQ(around.LightPath(), Sim::SimLightPath{}) << "no instrument: an open path";
}

// The laser's window the hardware tree opens is an instrument's window like the others: its
// opener shows it so that each click or key in it is one action of the settings.
TEST(DeviceWindowsTest, TheLaserWindowOpensAsAnInstrumentsWindow) {
    TestHome home;
    Ui::ScriptedPrompt prompt;
    AFMain window;
    FakeInstrumentObjects instruments;
    window.Instruments = &instruments;
    CTavorin laser(std::make_unique<SimTavorinDriver>());
    ASSERT_TRUE(laser.Connect());
    instruments.Answer.Tavorin = &laser;
    bool shown = false, actions = false;
    prompt.QueueModal([&](QDialog& d) {
        shown = qobject_cast<FTavorin*>(&d) != nullptr;
        actions = KestrovaApplication::EntriesAreActions(&d);
        return int(QDialog::Rejected);
    });
    DeviceWindows::ShowTavorin(window);
    window.Instruments = nullptr;
    EXPECT_EQ(prompt.Pending(), 0u);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(actions);
}
