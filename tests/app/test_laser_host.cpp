// The laser and light source the window's host makes: the simulated laser controller when the
// configuration asks for it (with the head it names), no laser otherwise; the program's own
// light source, which reads its stored values.
#include "ILightSource.h"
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
