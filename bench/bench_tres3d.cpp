// The TRES set and its 3-D view at the sizes scientists use:
// - BM_Tres3DRefresh: one refresh of the surface for 100 wavelengths by 4096 channels (the cut of
//   the stored columns, the max-pooling to the window's rows and the surface's new data; aim: under
//   50 ms), and BM_Tres3DCut the cut alone.
// - BM_Tres3DBuild/<n>: the view built as a scan builds it, n decays of 4096 channels handed in
//   one after the other and the surface drawn (aim: 400 wavelengths under 0.1 s; a decay's cost
//   must not grow with the decays before it).
// - BM_TresSetOpen/<n>: a TRES file of n decays of 4096 channels opened as the loader opens it:
//   the file and its parameters, one tree node per decay with its item and real time (the tree's
//   model, no view), every decay handed to the 3-D view, and on a display Qt's build of the
//   surface and its first drawing in the shown window.
// - BM_Tres3DShow/<n>: the 3-D part of that for sets larger than a file may hold: n decays
//   handed to the shown window, the surface built by Qt and drawn (aim: 4,000 decays under 1 s
//   offscreen, under 2 s on Xvfb).
// - BM_Tres3DFirstOpen/<readied>: the same for 4,000 decays in a new window, as the first Open
//   finds the window the mode's start made, readied (1) or not (0).
// - BM_TresAutoSlice/<n> (bench_tres3d_slice.cpp): the slice command's AutoSlice of 100 ranges.
// The 3-D window itself (an OpenGL surface, 0.1-0.2 s to make on Xvfb) is made and shown once
// beforehand, as the program makes it once and refills it on every Open.
// Each prints its time per decay, so the growth shows between the sizes. The surface needs
// OpenGL: run it on a display, e.g. `xvfb-run -a build/bench/bench_tres3d` (offscreen there is
// no surface and only the data side is measured).
#include "CTreeItem.h"
#include "FTRES3D.h"
#include "MeasurementTree.h"
#include "TresDataSet.h"
#include <QtDataVisualization/Q3DSurface>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>

namespace {

constexpr int kTresChannels = 4096;
constexpr int kTresWavelengths = 100;

VbArray<float> TresBenchDecay(int column) {
    VbArray<float> a(1, kTresChannels);
    for (int i = 1; i <= kTresChannels; ++i)
        a(i) = i < 400 ? 2.0f : static_cast<float>(1e4 * std::exp(-(i - 400) / (300.0 + 5.0 * (column % 200))) + 2.0);
    return a;
}

FTRES3D::Surroundings TresBenchSurroundings(const int* decays) {
    FTRES3D::Surroundings s;
    s.GraphXMin = [] { return 1.0; };
    s.GraphXMax = [] { return double(kTresChannels); };
    s.GraphYLog = [] { return false; };
    s.FileOpen = [] { return true; };
    s.DecaysInFile = [decays] { return *decays; };
    s.DataSize = [] { return kTresChannels; };
    return s;
}

// Milliseconds per decay: the run's time over the decays it handled.
benchmark::Counter TresBenchPerDecay(const benchmark::State& state, int n) {
    return benchmark::Counter(double(n) * double(state.iterations()) / 1e3, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The surface built now where the view waits for the event loop to build it (a view that draws
// at every decay has nothing waiting).
template <class View>
auto TresBenchFlush(View& v, int) -> decltype(v.DrawPending(), void()) {
    v.DrawPending();
}
template <class View>
void TresBenchFlush(View&, long) {}

// Sees the graph's window take its update request: the event loop pass that delivers it is the
// one in which Qt builds the surface's vertices from the new data and draws them.
class TresBenchDrawn : public QObject {
public:
    bool Seen = false;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::UpdateRequest) Seen = true;
        return false;
    }
};

// The window shown and drawn once, as the user sees it after Open (no graph without OpenGL).
void TresBenchShow(FTRES3D& v) {
    v.show();
    if (!v.Graph()) return;
    QElapsedTimer t;
    t.start();
    while (!v.Graph()->isExposed() && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

// Lets the event loop run until the graph has drawn what it was given (at most 10 s).
void TresBenchUntilDrawn(FTRES3D& v) {
    if (!v.Graph()) return;
    TresBenchDrawn drawn;
    v.Graph()->installEventFilter(&drawn);
    QElapsedTimer t;
    t.start();
    while (!drawn.Seen && t.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // The pass that delivered the request drew; one more lets a swap queued after it through.
    QCoreApplication::processEvents();
    v.Graph()->removeEventFilter(&drawn);
}

std::unique_ptr<FTRES3D> TresBenchView() {
    static const int decays = kTresWavelengths;
    auto v = std::make_unique<FTRES3D>(TresBenchSurroundings(&decays));
    v->Init(400, 400 + 2 * (kTresWavelengths - 1), 2, 1, kTresChannels);
    for (int c = 0; c < kTresWavelengths; ++c) v->PlotData(TresBenchDecay(c), c + 1);
    TresBenchFlush(*v, 0);
    return v;
}

void BM_Tres3DRefresh(benchmark::State& state) {
    auto v = TresBenchView();
    for (auto _ : state) {
        v->ZoomTo(1, kTresChannels, -1);
        TresBenchFlush(*v, 0);
    }
    state.SetLabel("100 x 4096, pooled to the window's rows");
}
BENCHMARK(BM_Tres3DRefresh)->Unit(benchmark::kMillisecond);

void BM_Tres3DCut(benchmark::State& state) {
    auto v = TresBenchView();
    for (auto _ : state) benchmark::DoNotOptimize(v->Model().Cut(1, kTresChannels, -1, kTresWavelengths));
}
BENCHMARK(BM_Tres3DCut)->Unit(benchmark::kMillisecond);

void BM_Tres3DBuild(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::vector<VbArray<float>> curves;
    for (int c = 0; c < n; ++c) curves.push_back(TresBenchDecay(c));
    int decays = 0;
    // The window (and its OpenGL surface) made once: its making is not the build.
    FTRES3D v(TresBenchSurroundings(&decays));
    for (auto _ : state) {
        v.Init(400, static_cast<qint16>(400 + n - 1), 1, 1, kTresChannels);
        for (int c = 0; c < n; ++c) {
            decays = c + 1;
            v.PlotData(curves[static_cast<size_t>(c)], -1);
        }
        TresBenchFlush(v, 0);
        benchmark::DoNotOptimize(v.Drawn().Columns);
    }
    state.counters["per_decay_ms"] = TresBenchPerDecay(state, n);
    state.SetLabel(std::to_string(n) + " wavelengths x 4096 channels");
}
BENCHMARK(BM_Tres3DBuild)->Arg(25)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond);

// A TRES file of n decays (and one prompt) at path.
void TresBenchWrite(const QString& path, int n) {
    TresDataSet f;
    f.fTRESPromptReqd = true;
    f.fTRESSinglePrompt = true;
    f.iTRESStart = 300;
    f.iTRESInc = 1;
    f.iTRESStop = static_cast<qint16>(300 + n - 1);
    f.TRES_CreateFile(path, TresInformation{});
    f.TRES_SavePromptData(TresBenchDecay(0), 1, 1.0f);
    for (int i = 1; i <= n; ++i) f.TRES_SaveDecayData(TresBenchDecay(i), i, 10.0f);
    f.TRES_CloseFile();
}

// The file of n decays, written once per size and kept for the runs.
QString TresBenchFile(int n) {
    static QTemporaryDir dir;
    static std::map<int, QString> made;
    if (auto it = made.find(n); it != made.end()) return it->second;
    const QString path = dir.path() + QStringLiteral("/set%1.evq").arg(n);
    TresBenchWrite(path, n);
    made[n] = path;
    return path;
}

void BM_TresSetOpen(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const QString path = TresBenchFile(n);
    int decays = 0;
    FTRES3D v(TresBenchSurroundings(&decays));
    TresBenchShow(v);
    for (auto _ : state) {
        TresDataSet f;
        f.sTRESFilename = path;
        if (!f.TRES_OpenFile() || !f.TRES_LoadParameters()) {
            state.SkipWithError("the TRES file did not open");
            return;
        }
        // The set view's nodes and items, as the tree builds them from the file.
        MeasurementTree tree;
        std::vector<std::shared_ptr<CTreeItem>> items;
        const qint32 root = tree.Add(0, MeasurementTree::Last, QStringLiteral("ROOT"), QStringLiteral("TRES Measurement"), QStringLiteral("PLOT"));
        const qint32 prompts = tree.Add(root, MeasurementTree::Child, QStringLiteral("PROMPTS"), QStringLiteral("Prompts"), QStringLiteral("FOLDER_CLOSED"));
        for (qint32 i = 1; i <= f.PromptCount(); ++i) {
            tree.Add(prompts, MeasurementTree::Child, QStringLiteral("PROMPT%1").arg(i), QStringLiteral("Prompt [%1]").arg(i), QStringLiteral("TICK"));
            items.push_back(std::make_shared<CTreeItem>());
            items.back()->SetRealTime(f.ReadRealTime(i, true));
        }
        const qint32 folder = tree.Add(root, MeasurementTree::Child, QStringLiteral("DECAYS"), QStringLiteral("Decays"), QStringLiteral("FOLDER_CLOSED"));
        for (qint32 i = 1; i <= f.DecayCount(); ++i) {
            tree.Add(folder, MeasurementTree::Child, QStringLiteral("DECAY%1").arg(i),
                     QStringLiteral("Decay [%1nm]").arg(f.WavelengthOf(i)), QStringLiteral("TICK"));
            items.push_back(std::make_shared<CTreeItem>());
            items.back()->SetRealTime(f.ReadRealTime(i, false));
        }
        // The 3-D view fed every decay in order.
        decays = f.DecayCount();
        v.Init(f.iTRESStart, f.iTRESStop, f.iTRESInc, 1, kTresChannels);
        for (qint32 i = 1; i <= f.DecayCount(); ++i) v.PlotData(f.TRES_ReadData(i, false), i);
        // The surface as the window gets it: built by Qt and drawn.
        TresBenchFlush(v, 0);
        TresBenchUntilDrawn(v);
        benchmark::DoNotOptimize(v.Drawn().Columns);
        f.TRES_CloseFile();
    }
    state.counters["columns"] = v.Drawn().Columns;
    state.counters["per_decay_ms"] = TresBenchPerDecay(state, n);
    state.SetLabel(std::to_string(n) + " decays x 4096 channels");
}
BENCHMARK(BM_TresSetOpen)->Arg(100)->Arg(4000)->Unit(benchmark::kMillisecond)->Iterations(3);

// n decays of 4096 channels handed to the shown window as the loader hands them (each with
// its number), then Qt's build of the surface and its first drawing.
void BM_Tres3DShow(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::vector<VbArray<float>> curves;
    for (int c = 0; c < n; ++c) curves.push_back(TresBenchDecay(c));
    int decays = n;
    FTRES3D v(TresBenchSurroundings(&decays));
    TresBenchShow(v);
    for (auto _ : state) {
        v.Init(300, static_cast<qint16>(300 + n - 1), 1, 1, kTresChannels);
        for (int c = 0; c < n; ++c) v.PlotData(curves[static_cast<size_t>(c)], c + 1);
        TresBenchFlush(v, 0);
        TresBenchUntilDrawn(v);
        benchmark::DoNotOptimize(v.Drawn().Columns);
    }
    state.counters["per_decay_ms"] = TresBenchPerDecay(state, n);
    state.counters["columns"] = v.Drawn().Columns;
    state.SetLabel(std::to_string(n) + " decays x 4096 channels, shown");
}
BENCHMARK(BM_Tres3DShow)->Arg(400)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The first Open of a window made when the mode starts: n decays handed to a window made
// beforehand and never shown, then shown and drawn as File > Open shows it. With Arg 1 the
// window was readied as the mode readies it (FTRES3D::Prepare: the reserve of blocks for the
// counts and a first drawing offscreen), with 0 not. Each iteration makes a new window, whose
// OpenGL context compiles what it draws anew.
void BM_Tres3DFirstOpen(benchmark::State& state) {
    const int n = 4000;
    const bool prepared = state.range(0) != 0;
    std::vector<VbArray<float>> curves;
    for (int c = 0; c < n; ++c) curves.push_back(TresBenchDecay(c));
    int decays = n;
    for (auto _ : state) {
        state.PauseTiming();
        auto v = std::make_unique<FTRES3D>(TresBenchSurroundings(&decays));
        if (prepared) v->Prepare();
        // What the mode's start left to do, done before the user opens a file.
        (void)v->Model().KeptBlocks();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        v->Init(300, static_cast<qint16>(300 + n - 1), 1, 1, kTresChannels);
        TresBenchShow(*v);
        for (int c = 0; c < n; ++c) v->PlotData(curves[static_cast<size_t>(c)], c + 1);
        TresBenchFlush(*v, 0);
        TresBenchUntilDrawn(*v);
        benchmark::DoNotOptimize(v->Drawn().Columns);
        state.PauseTiming();
        v.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.SetLabel(prepared ? "4000 decays, window readied" : "4000 decays, window not readied");
}
BENCHMARK(BM_Tres3DFirstOpen)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    // The slice case's settings and log go to a folder of the run's own, not the user's.
    QTemporaryDir home;
    qputenv("KESTROVA_HOME", home.path().toLocal8Bit());
    qputenv("KESTROVA_REGISTRY", (home.path() + "/registry").toLocal8Bit());
    QApplication app(argc, argv);
    // `--write-set PATH N CHANNELS NS`: a set of N decays of CHANNELS channels of NS ns each, to
    // look at a set measured at another resolution than the instrument's.
    if (argc == 6 && QLatin1String(argv[1]) == QLatin1String("--write-set")) {
        TresDataSet f;
        f.iTRESStart = 400;
        f.iTRESInc = 5;
        const int n = std::atoi(argv[3]), channels = std::atoi(argv[4]);
        f.iTRESStop = static_cast<qint16>(400 + 5 * (n - 1));
        TresInformation info;
        info.TCal = std::strtof(argv[5], nullptr);
        f.TRES_CreateFile(QString::fromLocal8Bit(argv[2]), info);
        for (int i = 1; i <= n; ++i) {
            VbArray<float> a(1, channels);
            for (int c = 1; c <= channels; ++c) a(c) = c < 3 ? 2.0f : static_cast<float>(std::round(1e3 * std::exp(-(c - 3) / (2.0 + 0.1 * i))));
            f.TRES_SaveDecayData(a, i, 10.0f);
        }
        f.TRES_CloseFile();
        return QFileInfo::exists(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
    }
    // `--write-set PATH N`: only writes a set of N decays, for the live Open (live_tres_open.sh).
    if (argc == 4 && QLatin1String(argv[1]) == QLatin1String("--write-set")) {
        TresBenchWrite(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));
        return QFileInfo::exists(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
