// The light source the window's host makes at load: the program's own absent one until a
// driver replaces the factory, and the one the measurement selection reads.
#include "MainWindowFixture.h"
#include "IInstrumentObjects.h"
#include "ILightSource.h"
#include "WindowInstruments.h"
#include <algorithm>

// The light source the host made at load is the one the measurement selection reads.
TEST_F(MainWindowTest, LightSourceOfTheHostReachesTheMeasurementSelection) {
    SimulatedInstrument();
    lightSource = QStringLiteral("PhosLamp");
    MainWindowHost& h = Loaded();
    ASSERT_NE(h.LightSource(), nullptr);
    EXPECT_EQ(h.Window().Instruments->LightSource(), h.LightSource());
    EXPECT_EQ(LightSource(h.Window()).Source(), QStringLiteral("PhosLamp"));
}

// The light source lives for the program's whole run: the shutdown leaves it to the host.
TEST_F(MainWindowTest, LightSourceOutlivesTheShutdown) {
    SimulatedInstrument();
    MainWindowHost& h = Loaded();
    trace.clear();
    h.Unload();
    EXPECT_NE(h.LightSource(), nullptr);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "~LightSource"), 0);
    host.reset();
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "~LightSource"), 1);
}

// The program's own light source until a driver replaces the factory: one that was never
// initialised.
TEST(MainWindowObjectsTest, DefaultLightSourceIsTheAbsentOne) {
    const std::unique_ptr<ILightSource> ls = MainWindowObjects::Defaults().LightSource();
    ASSERT_NE(ls, nullptr);
    EXPECT_EQ(ls->Source(), QStringLiteral("invalid"));
    EXPECT_FALSE(ls->DelayEdit());
    EXPECT_FALSE(ls->DurationEdit());
    EXPECT_FALSE(ls->RateEdit());
    EXPECT_EQ(ls->Delay(), 0);
    EXPECT_EQ(ls->Duration(), 0);
    EXPECT_TRUE(ls->Mastermode());
}
