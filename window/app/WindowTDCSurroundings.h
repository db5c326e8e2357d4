#pragma once
// What the hub TDC card reads of the instrument around it, answered by the main window: the
// pulsed laser's prescale, the light exciting the sample and its path through the optics, the
// detector module's settings, the phosphorescence light source,
// the time calibration, the spectrometer optics' mirrors, the splash label and the graph's X
// range.
#include "ITDCSurroundings.h"

class AFMain;

class WindowTDCSurroundings : public ITDCSurroundings {
public:
    explicit WindowTDCSurroundings(AFMain& window) : m_window(window) {}
    LaserPrescale Laser() override;
    Excitation ActiveExcitation() override;
    Sim::SimLightPath LightPath() override;
    Sim::SimConditions SampleConditions() override;
    Sim::SimDetectorModule DetectorModule() override;
    PhosSource LightSource() override;
    double NsPerChannel() override;
    bool OpticsPresent() override;
    bool MirrorThroughSpectrometer() override;
    void SetPhosLampIn(bool in) override;
    qint32 MirrorPosition(qint32 device, qint32 location) override;
    void SetSplashLabel(const QString& text) override;
    void SetXAxisRange(double minimum, double maximum) override;
    void UpdateInfoBar() override;
    std::vector<Sim::SimStageTrigger> StageTriggers() override;

private:
    AFMain& m_window;
};
