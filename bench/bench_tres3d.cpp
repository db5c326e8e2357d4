// The TRES 3-D view following a running scan: one refresh of the surface for a set of 100
// wavelengths by 4096 channels (the cut of the stored columns, the max-pooling to 1024 rows
// and the surface's new data; aim: under 50 ms), and the cut alone. The surface needs OpenGL:
// run it on a display, e.g. `xvfb-run -a build/bench/bench_tres3d` (offscreen there is no
// surface and only the cut is measured).
#include "FTRES3D.h"
#include <QApplication>
#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>

namespace {

constexpr int kTresChannels = 4096;
constexpr int kTresWavelengths = 100;

VbArray<float> TresBenchDecay(int column) {
    VbArray<float> a(1, kTresChannels);
    for (int i = 1; i <= kTresChannels; ++i)
        a(i) = i < 400 ? 2.0f : static_cast<float>(1e4 * std::exp(-(i - 400) / (300.0 + 5.0 * column)) + 2.0);
    return a;
}

std::unique_ptr<FTRES3D> TresBenchView() {
    FTRES3D::Surroundings s;
    s.GraphXMin = [] { return 1.0; };
    s.GraphXMax = [] { return double(kTresChannels); };
    s.GraphYLog = [] { return false; };
    s.FileOpen = [] { return true; };
    s.DecaysInFile = [] { return kTresWavelengths; };
    s.DataSize = [] { return kTresChannels; };
    auto v = std::make_unique<FTRES3D>(s);
    v->Init(400, 400 + 2 * (kTresWavelengths - 1), 2, 1, kTresChannels);
    for (int c = 0; c < kTresWavelengths; ++c) v->PlotData(TresBenchDecay(c), c + 1);
    return v;
}

void BM_Tres3DRefresh(benchmark::State& state) {
    auto v = TresBenchView();
    for (auto _ : state) v->ZoomTo(1, kTresChannels, -1);
    state.SetLabel("100 x 4096, pooled to 1024 rows");
}
BENCHMARK(BM_Tres3DRefresh)->Unit(benchmark::kMillisecond);

void BM_Tres3DCut(benchmark::State& state) {
    auto v = TresBenchView();
    for (auto _ : state) benchmark::DoNotOptimize(v->Model().Cut(1, kTresChannels, -1, kTresWavelengths));
}
BENCHMARK(BM_Tres3DCut)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
