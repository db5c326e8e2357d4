#pragma once
// What the simulated cards see of the instrument in the mapping tests: only the slide where the
// simulated microscope's stage stands.
#include "ITDCSurroundings.h"
#include "SimOculith.h"

class MappingStageSurroundings : public ITDCSurroundings {
public:
    explicit MappingStageSurroundings(SimOculith& microscope) : m_microscope(microscope) {}
    Sim::SimConditions SampleConditions() override {
        Sim::SimConditions c;
        c.StageXUm = m_microscope.StageXUm();
        c.StageYUm = m_microscope.StageYUm();
        return c;
    }
    Sim::SimLightPath LightPath() override { return {}; }
    LaserPrescale Laser() override { return {}; }
    PhosSource LightSource() override { return {}; }
    double NsPerChannel() override { return 0.0; }
    bool OpticsPresent() override { return false; }
    bool MirrorThroughSpectrometer() override { return false; }
    void SetPhosLampIn(bool) override {}
    qint32 MirrorPosition(qint32, qint32) override { return 0; }
    void SetSplashLabel(const QString&) override {}
    void SetXAxisRange(double, double) override {}
    void UpdateInfoBar() override {}

private:
    SimOculith& m_microscope;
};
