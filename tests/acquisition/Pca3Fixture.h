#pragma once
// Test support for the PCA3 card: the real driver (MPCA3) over the simulated card (SimPca3),
// both reachable by the test, inside the acquisition card's recording fixture. The simulated
// card counts the default simulated instrument unless a test gives it a counts source.
#include "CardFixture.h"
#include "ICardDriver.h"
#include "MPCA3.h"
#include "SimPca3.h"
#include <cmath>

// A counts source that puts `perSecond` counts into one card channel (whole card) or one
// channel of each SAFE segment, with no dead time; fractions carry over between calls.
inline SimPca3::CountsSource SpikeSource(qint32 channel, double perSecond, double promptPerSecond = 0.0) {
    auto carry = std::make_shared<std::array<double, 3>>();
    return [=](SimPca3::Region region, double seconds, std::vector<qint32>& channels) {
        const size_t k = static_cast<size_t>(region);
        const double rate = region == SimPca3::Region::Prompt ? promptPerSecond : perSecond;
        (*carry)[k] += rate * seconds;
        const double whole = std::floor((*carry)[k] + 1e-9);
        (*carry)[k] -= whole;
        if (channel < static_cast<qint32>(channels.size())) channels[static_cast<size_t>(channel)] += static_cast<qint32>(whole);
        return 0.0;
    };
}

class Pca3Test : public CardTest {
protected:
    void SetUp() override {
        CardTest::SetUp();
        CardDriverRegistry::Register(DAQCardType::PCA3, [this](ICardHost& h) {
            auto d = std::make_unique<MPCA3>(h);
            driver = d.get();
            return d;
        });
        Pca3LibFactory::Install([this] {
            auto s = std::make_unique<SimPca3>(parameters);
            sim = s.get();
            if (source) s->SetCountsSource(source);
            for (const auto& [routine, code] : failures) s->FailNext(routine, code);
            return s;
        });
        Save(QStringLiteral("DAQCard\\PCA3"), QStringLiteral("ADC"), 1024);
    }
    void TearDown() override {
        CardTest::TearDown();
        Pca3LibFactory::Install(nullptr);
        RegisterPCA3Driver();
    }
    // Ticks `ms` apart until the card stops (bounded by `limit` ticks).
    int RunUntilStopped(qint64 ms, int limit) {
        int n = 0;
        while (card->DAQTimerInterval() != 0 && n < limit) {
            Tick(ms);
            ++n;
        }
        return n;
    }
    static float MaxOf(const VbArray<float>& a) { return CardDisplay::FindPeak(a).Maximum; }

    Sim::SimParameters parameters;
    SimPca3::CountsSource source;
    std::vector<std::pair<QString, qint32>> failures;
    SimPca3* sim = nullptr;
    MPCA3* driver = nullptr;
};
