// The simulated card's poll: the CPU cost of one tick (counting, live curve handed to the graph,
// peak panel, Y axis, preset test; no drawing) at 4096 and 8192 channels, and the CPU used by
// 60 simulated seconds of acquisition with the graph redrawing at its coalesced rate (at most
// every 33 ms of clock time). The fake clock makes a simulated minute run as fast as the CPU
// allows, so cpu_share = CPU time / 60 s is the load a real minute puts on one core.
#include "CDAQCard.h"
#include "CGraph.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "Clock.h"
#include "ICardHost.h"
#include "MGlobals.h"
#include "MeasurementTree.h"
#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <ctime>
#include <memory>

namespace {

FakeClock g_clock;

class BenchHost : public ICardHost {
public:
    explicit BenchHost(qint32 channels) {
        graph.resize(900, 600);
        for (int i = 0; i < 100; ++i) graph.AddPlot();
        graph.AddPlot().SetName(QStringLiteral("Active"));
        keeper.Initialise(tree);
        const qint32 root = tree.Add(0, MeasurementTree::Last, QStringLiteral("ROOT"), QStringLiteral("ROOT"));
        handle = tree.Add(root, MeasurementTree::Child, QStringLiteral("Plot-2"), QStringLiteral("Plot-2"));
        auto item = std::make_shared<CTreeItem>();
        item->AsDecay();
        item->SetPlotIndex(2);
        item->SetData(VbArray<float>(1, channels));
        keeper.SetItemData(handle, item);
    }
    qint32 CurrentItemHandle() const override { return handle; }
    CTreeItemStorageIUnknown& TreeItemStore() override { return keeper; }
    qint32 CurrentPlotIndex() const override { return 2; }
    bool AllTracesView() const override { return false; }
    bool ReverseX() const override { return false; }
    bool RatemetersOn() const override { return false; }
    qint32 RatemeterPeriod() const override { return 1; }
    void SetRateRefreshDue(bool) override {}
    bool AcquireBlind() const override { return false; }
    bool SAFEMode() const override { return false; }
    bool SAFEPeakMatch() const override { return false; }
    void SetSAFEBalancerOpen(bool) override {}
    IGraph& Graph() override { return graph; }
    double GetMax(double maximum) override { return maximum * 1.3; }
    void FixYLog() override { graph.YAxis().SetMinimum(graph.YAxis().Log() ? 1.0 : 0.0); }
    void SetInfoPanelText(const QString&, const QString& text) override { peakText = text; }
    void SetStatusPanelText(const QString&, const QString&) override {}
    bool StatusPanelVisible(const QString&) const override { return false; }
    void UpdateTCalValue() override {}
    void SetBGRateTimer(qint32, bool) override {}
    bool SpectrometerOpticsPresent() const override { return false; }
    void OpenCCDshutter() override {}
    void CloseCCDshutter() override {}

    CGraph graph;
    MeasurementTree tree;
    CTreeItemStorageIUnknown keeper;
    qint32 handle = 0;
    QString peakText;
};

void BM_PollTick(benchmark::State& state) {
    const qint32 channels = static_cast<qint32>(state.range(0));
    BenchHost host(channels);
    CDAQCard card(host);
    card.setRTPreset(0);
    card.setPeakPreset(0);
    card.StartAcquire();
    card.StopTimer();   // the benchmark calls the tick itself
    for (auto _ : state) {
        g_clock.AdvanceMs(1);
        card.DAQTimer_ThatTime();
    }
    card.StopAcquire(false);
    state.counters["channels"] = channels;
}
BENCHMARK(BM_PollTick)->Arg(4096)->Arg(8192)->Unit(benchmark::kMicrosecond);

// 60 simulated seconds of 1 ms ticks; with range(1) set the graph redraws whenever its
// coalescing interval has passed (about 1800 redraws).
void BM_SixtySecondsOfAcquisition(benchmark::State& state) {
    const qint32 channels = static_cast<qint32>(state.range(0));
    const bool draw = state.range(1) != 0;
    BenchHost host(channels);
    CDAQCard card(host);
    card.setRTPreset(60);
    card.setPeakPreset(0);
    double cpuSeconds = 0;
    qint64 replots = 0;
    for (auto _ : state) {
        const qint64 replotsBefore = host.graph.ReplotCount();
        card.StartAcquire();
        card.StopTimer();
        const std::clock_t c0 = std::clock();
        int ticks = 0;
        while (card.IsRunning() && ticks < 70000) {
            g_clock.AdvanceMs(1);
            card.DAQTimer_ThatTime();
            if (draw) host.graph.ReplotIfDue();
            ++ticks;
        }
        cpuSeconds = double(std::clock() - c0) / CLOCKS_PER_SEC;
        replots = host.graph.ReplotCount() - replotsBefore;
        card.StopAcquire(false);
    }
    state.counters["cpu_share"] = cpuSeconds / 60.0;
    state.counters["replots"] = double(replots);
}
BENCHMARK(BM_SixtySecondsOfAcquisition)
    ->Args({4096, 0})->Args({4096, 1})->Args({8192, 1})
    ->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    qputenv("KESTROVA_HOME", home.path().toLocal8Bit());
    qputenv("KESTROVA_REGISTRY", (home.path() + QStringLiteral("/registry")).toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Clock::Install(&g_clock);
    MGlobals::SaveSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings"), QStringLiteral("UseDiskStore"), QStringLiteral("False"));
    MGlobals::SaveSetting(QStringLiteral("Kestrova"), QStringLiteral("DAQCard"), QStringLiteral("Type"), 99);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Clock::Install(nullptr);
    return 0;
}
