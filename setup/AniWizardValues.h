#pragma once
// What the anisotropy wizards leave for the anisotropy runs: the presets of the prompt, the
// decay cycles and the G-factor cycles, and the optics positions of each step. The anisotropy
// measurement keeps one of these for its life; each acquisition wizard fills its part.
#include <QtGlobal>
#include <array>

struct AniWizardValues {
    // The wizard steps (the second index of the position table).
    enum Step { PromptStep = 1, DecayStep = 2, GFactorStep = 3 };

    qint32 lAniPromptPeak = 0;   // peak-count preset of the prompt
    qint32 lAniPeakDiff = 0;     // peak-difference target that ends the decay cycles
    qint32 lAniDecayRT = 0;      // dwell time of each decay acquisition, s
    qint32 lAniGFRT = 0;         // dwell time of each G-factor acquisition, s
    qint16 iAniGFCycles = 0;     // HH/HV cycles

    // aiAniDevicePositions(device 1..4, step 1..3): devices 1-3 the monochromators (nm), 4 the
    // sample turret's position.
    std::array<std::array<qint16, 3>, 4> Positions{};
    qint16& aiAniDevicePositions(int device, int step) {
        return Positions[static_cast<size_t>(device - 1)][static_cast<size_t>(step - 1)];
    }
    qint16 aiAniDevicePositions(int device, int step) const {
        return Positions[static_cast<size_t>(device - 1)][static_cast<size_t>(step - 1)];
    }
};
