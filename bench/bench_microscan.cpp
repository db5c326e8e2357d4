// The microscope scan file at the size of the largest map: 65,536 decays of 1024 channels
// written point by point as a run writes them (aim: within 1.5x of plain buffered writes of the
// same bytes) and read back as the item views read them (aim: within 1.3x of plain reads); and
// the spatial compression of 65,536 points (aim: under 1 s), the grouping alone and the whole
// compressed copy. KV_MICROSCAN_BENCH_POINTS sets the number of points; KV_MICROSCAN_BENCH_FILE
// names a scan file the read benchmarks reuse (written there once when missing), so a profile of
// the reading holds no writing.
#include "MGlobalsSettings.h"
#include "MicroScanCompression.h"
#include "MicroScanFile.h"
#include "Prompt.h"
#include "ScriptedPrompt.h"
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <vector>

namespace {

QString g_folder;

qint32 Points() {
    const qint32 n = qEnvironmentVariableIntValue("KV_MICROSCAN_BENCH_POINTS");
    return n > 0 ? std::min(n, MicroScan::kMaxPoints) : MicroScan::kMaxPoints;
}

VbArray<float> BenchCurve(qint32 channels, qint32 seed) {
    VbArray<float> c(1, channels);
    for (qint32 i = 1; i <= channels; ++i) c(i) = static_cast<float>((i * 7 + seed) % 1000);
    return c;
}

// The points of a square raster, one spare element at the end.
MicroScan::Maps Raster(qint32 points) {
    qint32 side = 1;
    while (side * side < points) ++side;
    MicroScan::Maps m = MicroScan::Maps::Dimensioned(points);
    for (qint32 p = 0; p < points; ++p) {
        m.X(p) = static_cast<qint16>(10 + 2 * (p % side));
        m.Y(p) = static_cast<qint16>(10 + 2 * (p / side));
        m.Lifetime(p) = 1.0f;
        m.Intensity(p) = 100.0f;
    }
    return m;
}

void WriteScan(const QString& path, qint32 points, qint32 channels) {
    MicroScanFile f;
    MicroScan::Creation c;
    f.MicroScan_CreateFile(path, c);
    const MicroScan::Maps maps = Raster(points);
    const VbArray<float> curve = BenchCurve(channels, 1);
    for (qint32 n = 1; n <= points; ++n) f.MicroScan_SaveDecayData(curve, n, 1.0f, maps, false);
    f.MicroScan_SaveGlobalDataOnly(maps, points);
    f.MicroScan_CloseFile();
}

void BM_ScanFileWrite(benchmark::State& state) {
    const qint32 points = Points();
    const QString path = g_folder + QStringLiteral("/bench.evq");
    for (auto _ : state) WriteScan(path, points, 1024);
    state.SetBytesProcessed(state.iterations() * qint64(points) * 1024 * 4);
}

void BM_PlainWrite(benchmark::State& state) {
    const qint32 points = Points();
    const QByteArray path = QFile::encodeName(g_folder + QStringLiteral("/plain.bin"));
    const VbArray<float> curve = BenchCurve(1024, 1);
    for (auto _ : state) {
        FILE* f = std::fopen(path.constData(), "wb");
        for (qint32 n = 1; n <= points; ++n) {
            const qint32 bounds[2] = {1, 1024};
            std::fwrite(bounds, sizeof bounds, 1, f);
            std::fwrite(curve.data(), sizeof(float), 1024, f);
            const float rt = 1.0f;
            const double pinhole = 1.0;
            std::fwrite(&rt, sizeof rt, 1, f);
            std::fwrite(&pinhole, sizeof pinhole, 1, f);
        }
        std::fclose(f);
    }
    state.SetBytesProcessed(state.iterations() * qint64(points) * 1024 * 4);
}

// The scan file the read benchmarks read: written once.
QString ReadFile(qint32 points) {
    const QString kept = qEnvironmentVariable("KV_MICROSCAN_BENCH_FILE");
    const QString path = kept.isEmpty() ? g_folder + QStringLiteral("/read.evq") : kept;
    if (!QFile::exists(path)) WriteScan(path, points, 1024);
    return path;
}

void BM_ScanFileRead(benchmark::State& state) {
    const qint32 points = Points();
    const QString path = ReadFile(points);
    for (auto _ : state) {
        MicroScanFile f;
        f.sMicroScanFilename = path;
        if (!f.MicroScan_OpenFile(MicroScan::Kind::Tcspc)) state.SkipWithError("cannot open");
        double sum = 0;
        for (qint32 n = 1; n <= points; ++n) sum += f.MicroScan_ReadData(n, false)(512);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * qint64(points) * 1024 * 4);
}

// Opening alone: the header, FAT, mini FAT and directory made in memory, and the storages the
// reader opens first.
void BM_ScanFileOpen(benchmark::State& state) {
    const QString path = ReadFile(Points());
    for (auto _ : state) {
        MicroScanFile f;
        f.sMicroScanFilename = path;
        if (!f.MicroScan_OpenFile(MicroScan::Kind::Tcspc)) state.SkipWithError("cannot open");
    }
}

void BM_PlainRead(benchmark::State& state) {
    const qint32 points = Points();
    const QByteArray path = QFile::encodeName(g_folder + QStringLiteral("/plain.bin"));
    {
        FILE* f = std::fopen(path.constData(), "wb");
        const std::vector<char> block(8 + 1024 * 4 + 12, 1);
        for (qint32 n = 1; n <= points; ++n) std::fwrite(block.data(), 1, block.size(), f);
        std::fclose(f);
    }
    std::vector<float> buf(1024 + 5);
    for (auto _ : state) {
        FILE* f = std::fopen(path.constData(), "rb");
        double sum = 0;
        for (qint32 n = 1; n <= points; ++n) {
            if (std::fread(buf.data(), 1, 8 + 1024 * 4 + 12, f) == 0) break;
            sum += buf[512];
        }
        std::fclose(f);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * qint64(points) * 1024 * 4);
}

void BM_SpaceGrouping(benchmark::State& state) {
    const qint32 points = Points();
    const MicroScan::Maps m = Raster(points);
    const qint32 sx = MicroScanCompression::GridStep(m.X, points), sy = MicroScanCompression::GridStep(m.Y, points);
    for (auto _ : state) {
        auto groups = MicroScanCompression::GroupPoints(m.X, m.Y, points, static_cast<qint32>(state.range(0)), sx, sy);
        benchmark::DoNotOptimize(groups.data());
    }
}

void BM_SpaceCompressionFile(benchmark::State& state) {
    const qint32 points = Points();
    const QString path = g_folder + QStringLiteral("/small.evq");
    WriteScan(path, points, 32);
    Ui::ScriptedPrompt prompt;
    for (auto _ : state) {
        prompt.QueueSaveFile(g_folder + QStringLiteral("/compressed.evq"));
        if (MicroScanCompression::MicroScan_CompressFile2(path, 1, 2, {}).isEmpty()) state.SkipWithError("not compressed");
    }
}

BENCHMARK(BM_ScanFileWrite)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ScanFileRead)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ScanFileOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SpaceGrouping)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpaceCompressionFile)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    qputenv("KESTROVA_HOME", home.path().toLocal8Bit());
    qputenv("KESTROVA_REGISTRY", (home.path() + "/registry").toLocal8Bit());
    g_folder = home.path();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
