// The hub TDC card: one 100 ms transfer's arithmetic on a 4096-channel block (correction, and
// binning to 2048 channels), the same transfer through the simulated server at 1e6 counts/s
// (the server's counting included), and the CPU share of 60 simulated seconds of a run at
// 1e6 counts/s with the 1 ms poll, the 100 ms transfers and the graph's coalesced redraw.
#include "CDAQCard.h"
#include "CGraph.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "Clock.h"
#include "BenchCardHost.h"
#include "ITdcServer.h"
#include "MGlobals.h"
#include "MTDC.h"
#include "MeasurementTree.h"
#include "SimTdcServer.h"
#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <ctime>
#include <memory>

namespace {

FakeClock g_clock;


void UseRange(qint32 adc) { MGlobals::SaveSetting(QStringLiteral("Kestrova"), QStringLiteral("DAQCard\\HubB"), QStringLiteral("Range"), adc); }

// The transfer's arithmetic alone: a block of counts corrected (and binned) into the histogram.
void BM_TransferArithmetic(benchmark::State& state) {
    const qint32 adc = static_cast<qint32>(state.range(0));
    UseRange(adc);
    BenchCardHost host(4);
    MTDC tdc(host, nullptr);   // no window: no laser fold, nothing shown
    tdc.Connect();   // the simulated card's calibration file gives the correction curves
    tdc.SetTimeRange(0);
    std::vector<qint32> block(4096);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<qint32>((i * 2654435761u) % 97);
    for (auto _ : state) {
        benchmark::DoNotOptimize(tdc.AddBlock(block, MTDC::FoldParameters{}));
        benchmark::ClobberMemory();
    }
    state.counters["channels"] = adc;
}
BENCHMARK(BM_TransferArithmetic)->Arg(4096)->Arg(2048)->Unit(benchmark::kMicrosecond);

// One transfer through the simulated server: 100 ms of counting at 1e6 counts/s, the block
// read, corrected, binned and added, and the stall test's two rate reads.
void BM_TransferThroughServer(benchmark::State& state) {
    const qint32 adc = static_cast<qint32>(state.range(0));
    UseRange(adc);
    TdcServerFactory::Install([] {
        auto s = std::make_unique<SimTdcServer>();
        s->SetDefaultRates(1e6, 1e6);
        return s;
    });
    BenchCardHost host(4);
    MTDC tdc(host, nullptr);   // no window: no laser fold, nothing shown
    tdc.Connect();
    tdc.SetTimeRange(0);
    tdc.LoadItemData(VbArray<float>(1, adc));
    tdc.StartAcquire();
    for (auto _ : state) {
        g_clock.AdvanceMs(100);
        tdc.DMAstoreHistogram();
    }
    tdc.StopAcquire();
    TdcServerFactory::Install(nullptr);
    state.counters["channels"] = adc;
}
BENCHMARK(BM_TransferThroughServer)->Arg(4096)->Arg(2048)->Unit(benchmark::kMicrosecond);

// 60 simulated seconds at 1e6 counts/s on 4096 channels: poll every ms, transfer every 100 ms,
// the graph redrawing whenever its coalescing interval has passed.
void BM_SixtySecondsAtOneMillionCounts(benchmark::State& state) {
    UseRange(4096);
    TdcServerFactory::Install([] {
        auto s = std::make_unique<SimTdcServer>();
        s->SetDefaultRates(1e6, 1e6);
        return s;
    });
    MGlobals::SaveSetting(QStringLiteral("Kestrova"), QStringLiteral("DAQCard"), QStringLiteral("Type"), 4);
    BenchCardHost host(4);
    CDAQCard card(host);
    card.setRTPreset(60);
    card.setPeakPreset(0);
    double cpuSeconds = 0;
    for (auto _ : state) {
        card.EraseCard();
        card.StartAcquire();
        card.StopTimer();
        const std::clock_t c0 = std::clock();
        int ms = 0;
        while (card.IsRunning() && ms < 70000) {
            g_clock.AdvanceMs(1);
            ++ms;
            if (ms % 100 == 0) card.GetHistoData();
            card.DAQTimer_ThatTime();
            host.graph.ReplotIfDue();
        }
        cpuSeconds = double(std::clock() - c0) / CLOCKS_PER_SEC;
        card.StopAcquire(false);
    }
    TdcServerFactory::Install(nullptr);
    state.counters["cpu_share"] = cpuSeconds / 60.0;
}
BENCHMARK(BM_SixtySecondsAtOneMillionCounts)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    qputenv("KESTROVA_HOME", home.path().toLocal8Bit());
    qputenv("KESTROVA_REGISTRY", (home.path() + QStringLiteral("/registry")).toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Clock::Install(&g_clock);
    MGlobals::SaveSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings"), QStringLiteral("UseDiskStore"), QStringLiteral("False"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Clock::Install(nullptr);
    return 0;
}
