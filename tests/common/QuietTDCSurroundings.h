#pragma once
// What the simulated cards see of an instrument that answers nothing: no laser, no optics, no
// lamp, no stage. A test overrides only what its card should see (the light, the light path,
// the slide under a stage).
#include "ITDCSurroundings.h"

class QuietTDCSurroundings : public ITDCSurroundings {
public:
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
};
