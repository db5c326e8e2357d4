#include "SimSetup.h"
#include "Clock.h"
#include "Registry.h"
#include "SimBleaching.h"
#include "SimFocusPhysics.h"
#include "SimulationSettings.h"
#include <cmath>

namespace {

ISimSampleSurroundings*& InstalledSampleSurroundings() {
    static ISimSampleSurroundings* current = nullptr;
    return current;
}

Sim::SimDetectorModule DetectorModuleNow() {
    ISimSampleSurroundings* around = ISimSampleSurroundings::Current();
    return around ? around->DetectorModule() : Sim::SimDetectorModule{};
}

Sim::SimConditions SampleConditionsNow() {
    ISimSampleSurroundings* around = ISimSampleSurroundings::Current();
    return around ? around->SampleConditions() : Sim::SimConditions{};
}

ISimSampleSurroundings::PolariserAngles PolarisersNow() {
    ISimSampleSurroundings* around = ISimSampleSurroundings::Current();
    return around ? around->Polarisers() : ISimSampleSurroundings::PolariserAngles{};
}

bool SameSampleHere(const Sim::SimConditions& a, const Sim::SimConditions& b) {
    const bool sameTemperature = (std::isnan(a.TemperatureC) && std::isnan(b.TemperatureC)) || a.TemperatureC == b.TemperatureC;
    return sameTemperature && a.TurretPosition == b.TurretPosition;
}

} // namespace

ISimSampleSurroundings* ISimSampleSurroundings::Current() { return InstalledSampleSurroundings(); }
void ISimSampleSurroundings::Install(ISimSampleSurroundings* surroundings) { InstalledSampleSurroundings() = surroundings; }

SimSetup::State SimSetup::Read() {
    // The focus reads its settings when a lens is placed: the settings files are looked at once.
    const Reg::ReadBatch settingsOnce;
    State s;
    if (ISimSampleSurroundings* around = ISimSampleSurroundings::Current()) {
        s.Light = around->ActiveExcitation();
        s.Path = around->LightPath();
        s.Conditions = around->SampleConditions();
        s.Detector = around->DetectorModule();
    }
    s.Focus = SimFocusPhysics::SampleFactor();
    s.Bleach = Sim::SampleBleaching().Factor(Clock::Current().MonotonicNs());
    return s;
}

Sim::SimParameters SimSetup::Apply(Sim::SimParameters base, const State& state, const Sim::SimEmission& emission,
                                   const Sim::SimSampleVariation& variation) {
    // The sample at its temperature and in its turret position.
    base = Sim::UnderConditions(base, state.Conditions, variation);
    Sim::SimCounting& c = base.Counting;
    // The source that excites the sample sets the pulse rate and the response's width; with no
    // source on there are no pulses at all.
    c.SourceOn = c.SourceOn && state.Light.SourceOn;
    if (state.Light.RepetitionHz > 0.0) c.RepetitionHz = state.Light.RepetitionHz;
    if (state.Light.PulseFwhmNs > 0.0) base.Response.FwhmNs = state.Light.PulseFwhmNs;
    // The optics and the focus lenses pass that share of the sample's light (the background,
    // the detector's own, stays).
    c.DetectionFraction *= emission.Transmission(state.Path) * state.Focus * state.Bleach;
    // A relaxing sample's decay depends on where in its moving spectrum the path looks.
    base.Bands = emission.StateBands(state.Path.EmissionNm);
    // The continuous lamp: the sample's steady emission through the path reaches the detector
    // at every moment, untimed by any pulse.
    if (state.Light.LampOn) base.Sample.BackgroundCps += emission.PeakCps * emission.Transmission(state.Path) * state.Focus;
    // The polarisers in the beam: the sample's anisotropy decides what each orientation counts.
    base.Polarisers.ExcitationIn = state.Path.ExcitationPolariserDeg.has_value();
    base.Polarisers.ExcitationDeg = state.Path.ExcitationPolariserDeg.value_or(0.0);
    base.Polarisers.EmissionIn = state.Path.EmissionPolariserDeg.has_value();
    base.Polarisers.EmissionDeg = state.Path.EmissionPolariserDeg.value_or(0.0);
    // Everything the detector sees, the lamp's light and the dark counts included, is counted
    // and timed through the detector module.
    return Sim::UnderDetector(base, state.Detector).Sanitised();
}

const SimSetup::State& SimSetup::Now() {
    Changed();
    return m_state;
}

bool SimSetup::Changed() {
    const qint64 now = Clock::Current().MonotonicNs();
    if (m_read && now >= m_readAtNs && now - m_readAtNs < RefreshNs) {
        // The turret position and the temperature too: a turret scan starts the card the
        // moment the next sample is in the beam, and its first counts are that sample's. So do
        // the polarisers: an anisotropy cycle turns the emission polariser and starts the card.
        const Sim::SimDetectorModule detector = DetectorModuleNow();
        const Sim::SimConditions conditions = SampleConditionsNow();
        const ISimSampleSurroundings::PolariserAngles polarisers = PolarisersNow();
        const ISimSampleSurroundings::PolariserAngles held{m_state.Path.ExcitationPolariserDeg, m_state.Path.EmissionPolariserDeg};
        if (detector == m_state.Detector && SameSampleHere(conditions, m_state.Conditions) && polarisers == held) return false;
        m_state.Detector = detector;
        m_state.Conditions.TurretPosition = conditions.TurretPosition;
        m_state.Conditions.TemperatureC = conditions.TemperatureC;
        m_state.Path.ExcitationPolariserDeg = polarisers.ExcitationDeg;
        m_state.Path.EmissionPolariserDeg = polarisers.EmissionDeg;
        return true;
    }
    const State state = Read();
    const bool changed = !m_read || !(state == m_state);
    m_state = state;
    m_readAtNs = now;
    m_read = true;
    return changed;
}

Sim::SimParameters SimSetup::Apply(const Sim::SimParameters& base) {
    // A card makes its instrument again whenever the set-up changes (under the microscope, at
    // every move of the stage); the emission model and the sample's variation are some thirty
    // settings, read with one look at each settings file.
    const Reg::ReadBatch settingsOnce;
    return Apply(base, Now(), SimulationSettings::Emission(), SimulationSettings::Variation());
}
