// The simulated instrument's physics: 100 ms of acquisition at about 1e6 stored counts/s into
// 4096 channels (aim: well under 1 ms). Two counting chains: a dead time that ends before the
// next cycle's range (cycles counted independently) and one that blinds later cycles (the
// walk through dead time); and, for scale, building the arrival tables once.
#include "SimInstrument.h"
#include <benchmark/benchmark.h>
#include <vector>

namespace {

// 10 MHz, 0.105 photons per pulse on a 50 ns range: about 1e6 cycles/s hold a photon.
Sim::SimParameters MillionPerSecond(double deadTimeNs) {
    Sim::SimParameters p;
    p.Counting.RepetitionHz = 10e6;
    p.Counting.DetectionFraction = 0.105;
    p.Counting.DeadTimeNs = deadTimeNs;
    return p;
}

void Run100ms(benchmark::State& state, double deadTimeNs) {
    Sim::SimInstrument instrument(MillionPerSecond(deadTimeNs));
    std::vector<quint32> histogram(static_cast<size_t>(instrument.Channels()));
    qint64 stored = 0;
    for (auto _ : state) {
        stored += instrument.Advance(1e8, histogram).Stored;
        benchmark::DoNotOptimize(histogram.data());
    }
    state.counters["stored_per_100ms"] = benchmark::Counter(double(stored) / double(state.iterations()));
}

void BM_Sim100msIndependentCycles(benchmark::State& state) { Run100ms(state, 50.0); }
BENCHMARK(BM_Sim100msIndependentCycles)->Unit(benchmark::kMicrosecond);

void BM_Sim100msDeadTimeAcrossCycles(benchmark::State& state) { Run100ms(state, 100.0); }
BENCHMARK(BM_Sim100msDeadTimeAcrossCycles)->Unit(benchmark::kMicrosecond);

void BM_SimSetParameters(benchmark::State& state) {
    Sim::SimInstrument instrument;
    const Sim::SimParameters p = MillionPerSecond(50.0);
    for (auto _ : state) instrument.SetParameters(p);
}
BENCHMARK(BM_SimSetParameters)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
