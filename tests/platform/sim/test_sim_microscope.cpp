// The slide under the simulated microscope: the stage position chooses the region whose
// lifetime and brightness the detector sees; without a stage the sample stays as it is.
#include "SimConditions.h"
#include "SimMicroscopeSample.h"
#include <gtest/gtest.h>

TEST(SimMicroscope, StagePositionChoosesTheRegionsLifetime) {
    const Sim::SimMicroscopeSample& slide = Sim::SimMicroscopeSample::Default();
    Sim::SimParameters base;
    base.Sample.Components = {{4.0, 1.0}, {1.0, 0.5}};
    base.Counting.DetectionFraction = 0.02;
    struct Case {
        double x, y, lifetime, detection;
        int components;
    } cases[] = {
        {-80.0, -40.0, 1.2, 0.02, 1},                                     // first cell
        {40.0, -30.0, 2.5, 0.016, 1},                                     // second cell, off its nucleus
        {80.0, -20.0, 6.0, 0.02, 1},                                      // the nucleus wins over its cell
        {300.0, 300.0, 4.0, 0.02 * slide.BackgroundBrightness, 2},        // background: the settings' sample, dim
    };
    for (const Case& c : cases) {
        Sim::SimConditions at;
        at.StageXUm = c.x;
        at.StageYUm = c.y;
        const Sim::SimParameters p = Sim::UnderConditions(base, at, {});
        ASSERT_EQ(static_cast<int>(p.Sample.Components.size()), c.components) << c.x << "," << c.y;
        EXPECT_DOUBLE_EQ(p.Sample.Components[0].LifetimeNs, c.lifetime) << c.x << "," << c.y;
        EXPECT_NEAR(p.Counting.DetectionFraction, c.detection, 1e-12) << c.x << "," << c.y;
    }
}

TEST(SimMicroscope, WithoutAStageNothingChangesAndConditionsCompareTheStage) {
    Sim::SimParameters base;
    base.Sample.Components = {{3.0, 1.0}};
    const Sim::SimParameters p = Sim::UnderConditions(base, Sim::SimConditions{}, {});
    EXPECT_DOUBLE_EQ(p.Sample.Components[0].LifetimeNs, 3.0);
    EXPECT_DOUBLE_EQ(p.Counting.DetectionFraction, base.Counting.DetectionFraction);

    Sim::SimConditions a, b;
    EXPECT_TRUE(a == b);
    a.StageXUm = 1.0;
    a.StageYUm = 2.0;
    EXPECT_FALSE(a == b);    // a stage move is a new instrument for the cards
    b = a;
    EXPECT_TRUE(a == b);
}

TEST(SimMicroscope, TheTemperatureStillActsOnARegionsLifetime) {
    Sim::SimSampleVariation v;
    v.LifetimeTempCoefficient = -0.01;
    v.ReferenceTempC = 20.0;
    Sim::SimConditions at;
    at.StageXUm = -80.0;
    at.StageYUm = -40.0;
    at.TemperatureC = 30.0;
    const Sim::SimParameters p = Sim::UnderConditions(Sim::SimParameters{}, at, v);
    EXPECT_NEAR(p.Sample.Components[0].LifetimeNs, 1.2 * 0.9, 1e-12);
}
