#pragma once
// The instrument around the hub TDC card, answered by the main window. For the card (the host
// hands it over when the card is made, ITDCCardHost): the pulsed laser's prescale, the
// phosphorescence light source, the time calibration, the spectrometer optics' mirrors, the
// splash label and the graph's X range. For the simulated sample behind every simulated card
// (installed as ISimSampleSurroundings): the light exciting the sample and its path through
// the optics, where the sample is, the detector module's settings and the stage's pulses.
#include "ISimSampleSurroundings.h"
#include "ITDCCardHost.h"

class AFMain;

class WindowTDCSurroundings : public ITDCCardHost, public ISimSampleSurroundings {
public:
    explicit WindowTDCSurroundings(AFMain& window) : m_window(window) {}
    LaserPrescale Laser() override;
    Excitation ActiveExcitation() override;
    Sim::SimLightPath LightPath() override;
    PolariserAngles Polarisers() override;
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
