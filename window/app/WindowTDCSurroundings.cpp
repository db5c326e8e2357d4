#include "WindowTDCSurroundings.h"
#include "AFMain_ModeHost.h"
#include "ModeTable.h"
#include "SimOculith.h"
#include "AFMain.h"
#include "FSplash.h"
#include "IGraph.h"
#include "ILightSource.h"
#include "IQV.h"
#include "SampleLightPath.h"
#include "IKVHub.h"
#include "ITavorin.h"
#include "IDevices.h"
#include "ITempControl.h"
#include "MGlobalsTables.h"
#include "ModeTable.h"
#include "WindowInstruments.h"

ITDCCardHost::LaserPrescale WindowTDCSurroundings::Laser() {
    // Where the laser's periods lie in the histogram comes from the laser's prescale table.
    LaserPrescale p;
    ITavorin& laser = Tavorin(m_window);
    p.Connected = laser.fConnected();
    if (p.Connected) {
        p.ClockDiv = laser.ClockDiv();
        p.RepetitionRate = laser.RepetitionRate();
        p.PrescaleStartNs = laser.PrescaleStartNS();
        p.PrescaleNumRanges = laser.PrescaleNumRanges();
    }
    return p;
}

ISimSampleSurroundings::Excitation WindowTDCSurroundings::ActiveExcitation() {
    // The connected laser with its output on excites the sample at its internal rate; else the
    // LED source on the hub while its output is on. An external trigger's rate is only known by
    // counting it, which is what asks for the excitation: the simulation keeps its own then.
    // With the instrument's sources all off (a laser disconnected or with its output off, the
    // LED off) nothing excites the sample; an instrument with no source the program knows of
    // leaves the simulation to its settings.
    Excitation e;
    // The steady-state scans count the sample under the spectrometer's continuous lamp.
    e.LampOn = PresentRow(m_window).LampExcited;
    try {
        ITavorin& laser = Tavorin(m_window);
        if (laser.fConnected() && laser.Power()) {
            e.RepetitionHz = laser.RepetitionRateInHz(laser.RepetitionRateIndex());
            e.PulseFwhmNs = laser.PulseWidthNs();
            e.ClockDiv = laser.ClockDiv();
            return e;
        }
        IKVHub& hub = Hub(m_window);
        if (hub.BrevitaPresent() && hub.BVPowerOn()) {
            e.RepetitionHz = hub.BVRate();
            return e;
        }
        e.SourceOn = !(laser.DriverPresent() || hub.BrevitaPresent());
    } catch (const std::exception&) {
        // A source that cannot answer leaves the simulation to its settings.
        return {};
    }
    return e;
}

Sim::SimLightPath WindowTDCSurroundings::LightPath() {
    try {
        return SampleLightPath::Read(Devices(m_window));
    } catch (const std::exception&) {
        // Optics that cannot answer leave the path open at the bands' peaks.
        return {};
    }
}

ISimSampleSurroundings::PolariserAngles WindowTDCSurroundings::Polarisers() {
    // The light path's polarisers alone, without the monochromators: this is asked on every count.
    try {
        const SampleLightPath::Polarisers p = SampleLightPath::ReadPolarisers(Devices(m_window));
        return {p.ExcitationDeg, p.EmissionDeg};
    } catch (const std::exception&) {
        return {};
    }
}

Sim::SimConditions WindowTDCSurroundings::SampleConditions() {
    Sim::SimConditions c;
    try {
        if (ITempControl* tc = TempControl(m_window))
            if (const std::optional<float> t = tc->LastReading()) c.TemperatureC = *t;
        IDevices& devices = Devices(m_window);
        if (devices.Valid(MGlobals::EDeviceFunctionValues::SampleTurret))
            c.TurretPosition = static_cast<int>(devices.Pos(MGlobals::EDeviceFunctionValues::SampleTurret));
        // Under the microscope the stage chooses the spot of the slide the detector sees.
        if (PresentRow(m_window).Scope != ModeRow::Microscope::None && m_window.Instruments)
            if (const auto* sim = dynamic_cast<const SimOculith*>(m_window.Instruments->MicroscopeLibrary())) {
                c.StageXUm = sim->StageXUm();
                c.StageYUm = sim->StageYUm();
            }
    } catch (const std::exception&) {
        return {};
    }
    return c;
}

Sim::SimDetectorModule WindowTDCSurroundings::DetectorModule() {
    // What the hub last set or read; a potentiometer it has not touched is at the value the
    // module loads at power-on.
    const IKVHub& hub = Hub(m_window);
    Sim::SimDetectorModule m;
    m.HighVoltage = hub.DetectorModuleWiper(1).value_or(m.HighVoltage);
    m.Threshold = hub.DetectorModuleWiper(2).value_or(m.Threshold);
    m.ZeroCross = hub.DetectorModuleWiper(3).value_or(m.ZeroCross);
    return m;
}

std::vector<Sim::SimStageTrigger> WindowTDCSurroundings::StageTriggers() {
    // The simulated microscope's stage pulses reach the simulated card here, where both are made.
    if (m_window.Instruments)
        if (auto* sim = dynamic_cast<SimOculith*>(m_window.Instruments->MicroscopeLibrary())) return sim->TakeTriggers();
    return {};
}

ITDCCardHost::PhosSource WindowTDCSurroundings::LightSource() {
    PhosSource s;
    ILightSource& source = ::LightSource(m_window);
    s.Source = source.Source();
    s.Present = s.Source != QLatin1String("invalid");
    s.Mastermode = source.Mastermode();
    s.Delay = source.Delay();
    s.Duration = source.Duration();
    s.TriggerCon = source.TriggerCon();
    s.MaxRate = source.maxrate();
    return s;
}

double WindowTDCSurroundings::NsPerChannel() { return m_window.UpdateTCalValue(); }

bool WindowTDCSurroundings::OpticsPresent() {
    IQV* qv = QV(m_window);
    return qv && qv->Present();
}

bool WindowTDCSurroundings::MirrorThroughSpectrometer() {
    IQV* qv = QV(m_window);
    return qv && qv->fBrisquelUSB();
}

void WindowTDCSurroundings::SetPhosLampIn(bool in) {
    if (IQV* qv = QV(m_window)) qv->SetPhosLampIn(in);
}

qint32 WindowTDCSurroundings::MirrorPosition(qint32 device, qint32 location) {
    IQV* qv = QV(m_window);
    return qv ? qv->MirrorPosition(device, location) : 0;
}

void WindowTDCSurroundings::SetSplashLabel(const QString& text) {
    if (FSplash* splash = FSplash::Current()) splash->SetLabel(text);
}

void WindowTDCSurroundings::SetXAxisRange(double minimum, double maximum) {
    if (m_window.cwgGraph) m_window.cwgGraph->XAxis().SetRange(minimum, maximum);
}

void WindowTDCSurroundings::UpdateInfoBar() { m_window.UpdateInfoBar(); }
