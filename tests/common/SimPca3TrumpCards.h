#pragma once
// The PCA3 and Trump cards as the program has them: their built-in drivers over the simulated
// cards (whatever an earlier test installed), the Trump's start-up wait skipped while the
// object lives.
#include "ICardDriver.h"
#include "IMcbcio.h"
#include "IPca3Lib.h"
#include "MPCA3.h"
#include "MTrump.h"
#include <functional>

class SimPca3TrumpCards {
public:
    SimPca3TrumpCards() {
        RegisterPCA3Driver();
        RegisterTrumpDriver();
        Pca3LibFactory::Install(nullptr);
        McbcioFactory::Install(nullptr);
        m_wait = MTrump::Wait();
        MTrump::Wait() = [](qint32) {};
    }
    ~SimPca3TrumpCards() { MTrump::Wait() = m_wait; }
    SimPca3TrumpCards(const SimPca3TrumpCards&) = delete;
    SimPca3TrumpCards& operator=(const SimPca3TrumpCards&) = delete;

private:
    std::function<void(qint32)> m_wait;
};
