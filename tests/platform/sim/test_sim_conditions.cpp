// The sample under its conditions: nothing changes without the keys; the lifetimes follow the
// temperature and the turret position as the settings say; the position's scatterer; a
// floor however hot; and the keys read as numbers, falling back on anything else.
#include "SimConditions.h"
#include <QMap>
#include <gtest/gtest.h>

namespace {

Sim::SimParameters TwoComponents() {
    Sim::SimParameters p;
    p.Sample.Components = {{4.0, 1.0}, {1.0, 0.5}};
    return p;
}

Sim::SimSampleVariation SimConditionsVariation(const QMap<QString, QString>& keys) {
    return Sim::SimSampleVariationFrom([&](const QString& key, const QString& def) { return keys.value(key, def); });
}

} // namespace

TEST(SimConditions, WithoutTheKeysTheSampleStaysAsItIs) {
    const Sim::SimSampleVariation none = SimConditionsVariation({});
    Sim::SimConditions c;
    c.TemperatureC = 60;
    c.TurretPosition = 3;
    const Sim::SimParameters p = Sim::UnderConditions(TwoComponents(), c, none);
    EXPECT_EQ(p.Sample.Components[0].LifetimeNs, 4.0);
    EXPECT_EQ(p.Sample.Components[1].LifetimeNs, 1.0);
    EXPECT_EQ(p.Sample.ScatterFraction, 0.0);
}

TEST(SimConditions, LifetimesFollowTheTemperatureAndThePosition) {
    const Sim::SimSampleVariation v = SimConditionsVariation({{QStringLiteral("LifetimeTempCoefficient"), QStringLiteral("-0.01")},
                                            {QStringLiteral("ReferenceTempC"), QStringLiteral("20")},
                                            {QStringLiteral("TurretLifetimeScale2"), QStringLiteral("0.5")},
                                            {QStringLiteral("TurretScatterFraction4"), QStringLiteral("1")}});
    struct Case {
        double temperature;
        int position;
        double lifetime1;
        double scatter;
    } cases[] = {
        {std::nan(""), 0, 4.0, 0.0},   // nothing known
        {20, 0, 4.0, 0.0},
        {40, 0, 3.2, 0.0},             // 20 degrees warmer: 20 % shorter
        {10, 0, 4.4, 0.0},
        {20, 2, 2.0, 0.0},
        {40, 2, 1.6, 0.0},
        {20, 4, 4.0, 1.0},             // the scatterer
        {2000, 1, 0.2, 0.0},           // never below a twentieth
    };
    for (const Case& c : cases) {
        Sim::SimConditions at;
        at.TemperatureC = c.temperature;
        at.TurretPosition = c.position;
        const Sim::SimParameters p = Sim::UnderConditions(TwoComponents(), at, v);
        EXPECT_NEAR(p.Sample.Components[0].LifetimeNs, c.lifetime1, 1e-9) << c.temperature << " " << c.position;
        EXPECT_NEAR(p.Sample.Components[1].LifetimeNs / p.Sample.Components[0].LifetimeNs, 0.25, 1e-9);
        EXPECT_EQ(p.Sample.ScatterFraction, c.scatter);
    }
}

TEST(SimConditions, KeysThatAreNoNumbersFallBack) {
    const Sim::SimSampleVariation v = SimConditionsVariation({{QStringLiteral("LifetimeTempCoefficient"), QStringLiteral("fast")},
                                            {QStringLiteral("TurretLifetimeScale1"), QStringLiteral("-2")},
                                            {QStringLiteral("TurretScatterFraction2"), QStringLiteral("0.25")}});
    EXPECT_EQ(v.LifetimeTempCoefficient, 0.0);
    EXPECT_EQ(v.TurretLifetimeScale[0], 1.0);
    EXPECT_EQ(v.TurretScatterFraction[1], 0.25);
    Sim::SimConditions a, b;
    EXPECT_TRUE(a == b);   // two unknown temperatures are the same condition
    b.TemperatureC = 21;
    EXPECT_FALSE(a == b);
}
