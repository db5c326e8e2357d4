#pragma once
// What the SAFE balancer window needs from the acquisition card: stop it, clear its SAFE peak
// flags, and the prompt and decay halves of the current SAFE pair that the card copies out
// while the balancer runs (fSAFEBalancerRunning). The card implements it. The card's start is
// not here: the balancer starts the card through the window's start path (FStarTrek::Surroundings).
#include "VbArray.h"

class ISafeBalancerSource {
public:
    virtual ~ISafeBalancerSource() = default;
    // fSAFEBalancerRunning: while set, the card fills the two arrays below.
    virtual void SetSAFEBalancerRunning(bool running) = 0;
    virtual void ResetSAFEPeakFlags() = 0;
    virtual bool StopAcquire(bool wait) = 0;
    // SAFEPromptData and SAFEDecayData (1024 channels each).
    virtual VbArray<float> SAFEPromptData() const = 0;
    virtual VbArray<float> SAFEDecayData() const = 0;
};
