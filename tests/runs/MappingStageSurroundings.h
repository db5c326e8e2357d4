#pragma once
// What the simulated cards see of the instrument in the mapping tests: only the slide where the
// simulated microscope's stage stands.
#include "ISimSampleSurroundings.h"
#include "SimOculith.h"

class MappingStageSurroundings : public ISimSampleSurroundings {
public:
    explicit MappingStageSurroundings(SimOculith& microscope) : m_microscope(microscope) {}
    Sim::SimConditions SampleConditions() override {
        Sim::SimConditions c;
        c.StageXUm = m_microscope.StageXUm();
        c.StageYUm = m_microscope.StageYUm();
        return c;
    }
    Sim::SimLightPath LightPath() override { return {}; }

private:
    SimOculith& m_microscope;
};
