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
#include "BenchCardHost.h"
#include "MGlobals.h"
#include "MeasurementTree.h"
#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <ctime>
#include <memory>

namespace {

FakeClock g_clock;


void BM_PollTick(benchmark::State& state) {
    const qint32 channels = static_cast<qint32>(state.range(0));
    BenchCardHost host(100, channels);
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
    BenchCardHost host(100, channels);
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
