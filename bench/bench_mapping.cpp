// The microscope maps at the sizes scientists use.
//
// Point by point: a map of 64 x 64 and of 256 x 256 points run through the mapping mode with
// its measurement tree and item keeper, its scan file, its results and the library's calls, as
// a START click runs it; the card's acquisition (a 1024-channel decay made up at once) and the
// library's own work (a stand-in that only answers) are timed apart and left out, so the figure
// is the program's own time per point (aim: under 1 ms, and the same at both sizes).
//
// Row scan: a 256 x 256 grid after its rows, the program's side of the end of the run: the
// card's per-decay results into the maps, the maps into the scan file and the row ends filled in
// a file that holds the grid's decays (written before the timing starts).
//
// The row scan's saving window: what making and showing it twice costs the user's wait.
//
// Each figure is printed with its growth: the per-point time at 256 x 256 over that at 64 x 64.
#include "CTreeItem.h"
#include "Clock.h"
#include "FFastMappingProgress.h"
#include "FMicroScanWizard.h"
#include "FakeOculith.h"
#include "MGlobals.h"
#include "MGlobalsSettings.h"
#include "MicroScanDocument.h"
#include "MicroScanFile.h"
#include "MicroscopeMappingMode.h"
#include "ModeRig.h"
#include "ModeTable.h"
#include "RowScanMapping.h"
#include "ScriptedPrompt.h"
#include "VersionInfo.h"
#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>

namespace {

QString g_mapFolder;
std::map<int, double> g_pointUs;   // side -> program's microseconds per point

using BenchSteady = std::chrono::steady_clock;

double SecondsSince(BenchSteady::time_point t0) { return std::chrono::duration<double>(BenchSteady::now() - t0).count(); }

// The microscope library as a stand-in that answers at once: what it costs is the library's,
// not the program's, and is timed apart.
class AnsweringLibrary : public FakeOculith {
public:
    double Seconds = 0;
    void Show3DMaps(const std::vector<float>&, const std::vector<float>&, const std::vector<float>&, const std::vector<float>&,
                    const std::vector<qint16>&, const std::vector<qint16>&, qint32 count) override {
        MapCount = count;
    }
    void Show3DMapPoint(qint32 point, float, float, float, float) override { MapCount = point; }
    void UpdateProgress(qint32, qint32, float, float) override {}
    qint32 MoveStage(double, double, bool, bool, double&, double&) override { return 0; }
    double LifetimeDefault(const std::vector<float>&, const std::vector<float>&, bool) override { return 40.0; }
    double LifetimeIntegral(const std::vector<float>&, const std::vector<float>&, bool) override { return 40.0; }
    double Peak(const std::vector<float>& d) override { return d.empty() ? 0.0 : d.front(); }
};

void BM_PointByPointMap(benchmark::State& state) {
    const int side = static_cast<int>(state.range(0));
    const qint32 points = side * side;
    for (auto _ : state) {
        FakeClock clock;
        Clock::Install(&clock);
        Ui::ScriptedPrompt prompt;
        ModeRig rig;
        AnsweringLibrary library;
        library.Selection.Count = points;
        for (qint32 p = 0; p < points; ++p) {
            library.Selection.X.push_back(static_cast<qint16>(10 + 2 * (p % side)));
            library.Selection.Y.push_back(static_cast<qint16>(10 + 2 * (p / side)));
            library.Selection.Z.push_back(0);
        }
        rig.Objects.Answer.MicroscopeLibrary = &library;
        MicroScanDocument::Surroundings s;
        s.Library = [&]() -> Oculith* { return &library; };
        s.CurrentRow = [] { return &ModeTable::RowOf(MGlobals::EMode::MicroTCSPCScan); };
        rig.Context.MicroScanValue = std::make_unique<MicroScanDocument>(rig.Context, s);
        MGlobals::SaveSetting(VersionInfo::Title(), QStringLiteral("Settings\\Microscope"), QStringLiteral("MappingMode"),
                              QStringLiteral("0"));
        // The card: a decay made up at once, timed apart.
        VbArray<float> decay(1, 1024);
        for (int ch = 1; ch <= 1024; ++ch) decay(ch) = static_cast<float>(std::round(5000.0 * std::exp(-(ch - 1) / 80.0)));
        double acquisition = 0;
        rig.Context.WhileRunning = [&] {
            const auto t0 = BenchSteady::now();
            if (const std::shared_ptr<CTreeItem> item = rig.Keeper.ItemData(rig.Context.TreeStateValue.hCurrentItem)) {
                item->SetData(decay);
                item->SetRealTime(1.0f);
            }
            rig.Context.CardRunningValue = false;
            clock.AdvanceMs(1000);
            acquisition += SecondsSince(t0);
        };
        MicroscopeMappingMode mode(rig.Context, rig.Context, *ModeTable::Find(MGlobals::EMode::MicroTCSPCScan));
        mode.Init(QStringLiteral("TCSPC multi point Mapping"), 0);
        mode.InitMicroscopePhotoNode(QString(), 0, 0, 0);
        const QString file = g_mapFolder + QStringLiteral("/map%1.evq").arg(side);
        prompt.QueueModal([&](QDialog& d) {
            auto& wz = dynamic_cast<FMicroScanWizard&>(d);
            wz.SetFileName(file);
            wz.SetAcquirePrompt(false);
            wz.SetRTPresetDecay(1.0f);
            wz.SetPeakPresetDecay(0);
            wz.SetProcLifetime(true);
            return int(QDialog::Accepted);
        });
        for (int i = 0; i < 4; ++i) prompt.QueueMsgBox(Ui::OK);

        const auto t0 = BenchSteady::now();
        mode.StartMicroscopeScanning();
        const double total = SecondsSince(t0);
        if (rig.Context.MicroScanValue->lMicroScanPoints != points) state.SkipWithError("the map did not measure every point");
        const double own = total - acquisition;
        g_pointUs[side] = own / points * 1e6;
        state.SetIterationTime(own);
        state.counters["us_per_point"] = own / points * 1e6;
        state.counters["acquisition_us_per_point"] = acquisition / points * 1e6;
        rig.Context.MicroScanValue->File.MicroScan_CloseFile();
        rig.Context.MicroScanValue.reset();
        rig.Keeper.Clear();
        Clock::Install(nullptr);
        QFile::remove(file);
    }
}

// The row scan's end on a 256 x 256 grid: the results into the maps, the maps saved, the row
// ends filled in the file.
void BM_RowScanResults(benchmark::State& state) {
    const qint32 cols = static_cast<qint32>(state.range(0)), rows = cols, points = cols * rows;
    RowScanMapping::Grid g;
    g.Intervals = cols - 1;
    g.Rows = rows;
    g.Positions = points;
    for (qint32 k = 0; k < points; ++k) {
        g.X.push_back(static_cast<qint16>(10 + 2 * (k % cols)));
        g.Y.push_back(static_cast<qint16>(10 + 2 * (k / cols)));
        g.Z.push_back(0);
    }
    RowScanMapping::CardResults card;
    card.Acquired = points + 1;
    for (qint32 k = 0; k < points + 2; ++k) {
        card.RealTimes.push_back(k > 0 && k % cols == 0 ? 2.0f : 0.5f);   // each row end spans the turn
        card.Counts.push_back(1000.0f + k % 97);
        card.Lifetimes.push_back(80.0 + k % 13);
        card.Peaks.push_back(50.0f + k % 7);
    }
    // The file as the card's conversion leaves it: every point's decay.
    const QString path = g_mapFolder + QStringLiteral("/rows.evq");
    {
        MicroScanFile f;
        f.MicroScan_CreateFile(path, MicroScan::Creation{});
        const MicroScan::Maps none = MicroScan::Maps::Dimensioned(points - 1);
        VbArray<float> decay(1, 1024);
        for (int ch = 1; ch <= 1024; ++ch) decay(ch) = static_cast<float>(ch % 300);
        for (qint32 n = 1; n <= points; ++n) f.MicroScan_SaveDecayData(decay, n, 0.5f, none, false);
        f.MicroScan_CloseFile();
    }
    for (auto _ : state) {
        const auto t0 = BenchSteady::now();
        const RowScanMapping::PointResults r = RowScanMapping::ResultsOf(g, card, 0.01);
        MicroScanFile f;
        f.sMicroScanFilename = path;
        if (!f.MicroScan_OpenFile(MicroScan::Kind::Tcspc)) state.SkipWithError("cannot open");
        f.MicroScan_SaveGlobalDataOnly(r.Maps, r.DecaysInFile);
        for (qint32 k : r.FilledPoints) f.CopyDecayDataFromPrevious(k + 1);
        f.MicroScan_CloseFile();
        const double s = SecondsSince(t0);
        state.SetIterationTime(s);
        state.counters["us_per_point"] = s / points * 1e6;
        state.counters["filled"] = static_cast<double>(r.FilledPoints.size());
    }
}

// The row scan's "Saving data...Please wait..." window as the end of a run shows it: twice (for
// the card's conversion and for the row ends), each time made, shown with its bar run from 0 to
// 100 and closed. Its maps are hidden; the figure is what the window costs the user's wait, wall
// time and this thread's CPU time. Run on a display (QT_QPA_PLATFORM=xcb) to count the 3-D
// surfaces a software renderer makes; offscreen has no OpenGL and makes none either way.
void BM_RowScanSavingWindow(benchmark::State& state) {
    QWidget owner;
    owner.resize(400, 300);
    owner.show();
    QApplication::processEvents();
    const auto cpuNow = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
    };
    double cpu = 0;
    for (auto _ : state) {
        const double cpu0 = cpuNow();
        const auto t0 = BenchSteady::now();
        for (int window = 0; window < 2; ++window) {
            auto progress = std::make_unique<FFastMappingProgress>(&owner);
            progress->ShowSaving();
            progress->InitProgressBar(100);
            progress->show();
            for (qint32 v = 1; v <= 100; ++v) progress->SetProgressBar(v);
            progress->StopFastMappingTimer();
            progress->hide();
            progress.reset();
            QApplication::processEvents();
        }
        state.SetIterationTime(SecondsSince(t0));
        cpu += cpuNow() - cpu0;
    }
    state.counters["cpu_ms"] = benchmark::Counter(cpu * 1e3 / static_cast<double>(state.iterations()));
}

BENCHMARK(BM_PointByPointMap)->Arg(64)->Arg(256)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RowScanResults)->Arg(256)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RowScanSavingWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    qputenv("KESTROVA_HOME", home.path().toLocal8Bit());
    qputenv("KESTROVA_REGISTRY", (home.path() + "/registry").toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    g_mapFolder = home.path();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_pointUs.count(64) && g_pointUs.count(256))
        std::printf("Point-by-point map, the program's own time per point: %.1f us at 64 x 64, %.1f us at 256 x 256 "
                    "(growth x%.2f for 16 times the points)\n",
                    g_pointUs[64], g_pointUs[256], g_pointUs[256] / g_pointUs[64]);
    return 0;
}
