// The SAFE balancer window for the screenshot tool: over the simulated PCA3 card, the card's
// two SAFE halves counting the simulated instrument (the prompt the response, the decay the
// sample) while the window shows how fast each half's peak grows; and over a demonstration
// card whose peaks grow at fixed rates, after two ticks.
#include "BareCardHost.h"
#include "Clock.h"
#include "FStarTrek.h"
#include "ISafeBalancerSource.h"
#include "MGlobalsSettings.h"
#include "MPCA3.h"
#include "ScreenshotRegistry.h"

namespace {

// What the driver asks of the window while the balancer runs it: SAFE mode and nothing drawn
// (the balancer's run is never drawn on the graph, so the host has none).
class BalancerHost : public BareCardHost {
public:
    qint32 CurrentPlotIndex() const override { return 1; }
    bool SAFEMode() const override { return true; }
};

// The card as the balancer window drives it: started for the balancer, its halves read out.
class Pca3BalancerSource : public ISafeBalancerSource {
public:
    Pca3BalancerSource() : m_card(m_host) { m_card.Init(); }
    void SetSAFEBalancerRunning(bool running) override { m_card.SetSAFEBalancerRunning(running); }
    void ResetSAFEPeakFlags() override {}
    // The picture has no window and so no start path with its checks: the card starts directly.
    bool StartCard() {
        m_card.EraseCard();
        return m_card.StartAcquire();
    }
    bool StopAcquire(bool) override { return m_card.StopCard(); }
    VbArray<float> SAFEPromptData() const override { return Half(2); }
    VbArray<float> SAFEDecayData() const override { return Half(3); }

private:
    VbArray<float> Half(qint32 segment) const {
        const VbArray<qint32> card = const_cast<MPCA3&>(m_card).SAFE_GetData();
        VbArray<float> half(1, MPCA3::SegmentSize);
        for (qint32 i = 1; i <= MPCA3::SegmentSize; ++i) half(i) = static_cast<float>(card(i + (segment - 1) * MPCA3::SegmentSize - 1));
        return half;
    }
    BalancerHost m_host;
    MPCA3 m_card;
};

[[maybe_unused]] const bool kPca3ScreenshotsScreenshot = ScreenshotRegistry::Register(QStringLiteral("FStarTrek.PCA3"), []() -> QWidget* {
    // Simulated time: two of the window's half-second ticks pass at once.
    static FakeClock clock;
    Clock::Install(&clock);
    auto* source = new Pca3BalancerSource;
    auto* w = new FStarTrek({source, [source] { return source->StartCard(); }});
    w->Load();
    clock.AdvanceMs(FStarTrek::TickIntervalMs);
    w->Tick();
    clock.AdvanceMs(FStarTrek::TickIntervalMs);
    w->Tick();
    // The window's simulated time ends with it: the clock is a static of this picture, gone
    // before objects made earlier that still log as the process ends.
    QObject::connect(w, &QObject::destroyed, [source] {
        delete source;
        if (&Clock::Current() == &clock) Clock::Install(nullptr);
    });
    return w;
});

// A card that reports SAFE peaks growing at different rates.
class DemoBalancerCard : public ISafeBalancerSource {
public:
    void SetSAFEBalancerRunning(bool) override {}
    void ResetSAFEPeakFlags() override {}
    bool StopAcquire(bool) override { return true; }
    VbArray<float> SAFEPromptData() const override { return Curve(1000.0f + 430.0f * m_ticks); }
    VbArray<float> SAFEDecayData() const override { return Curve(800.0f + 260.0f * m_ticks); }
    void Advance() { ++m_ticks; }

private:
    static VbArray<float> Curve(float peak) {
        VbArray<float> a(0, 1023);
        a(200) = peak;
        return a;
    }
    int m_ticks = 0;
};

[[maybe_unused]] const bool kDemoBalancerScreenshot = ScreenshotRegistry::Register(QStringLiteral("FStarTrek"), []() -> QWidget* {
    auto* card = new DemoBalancerCard;
    auto* w = new FStarTrek({card, [] { return true; }});
    w->Load();
    w->Tick();
    card->Advance();
    w->Tick();
    QObject::connect(w, &QObject::destroyed, [card] { delete card; });
    return w;
});

} // namespace
