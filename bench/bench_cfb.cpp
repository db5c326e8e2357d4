// Compound-file engine against plain buffered file I/O: the same bytes written as 16 KiB streams
// in one storage, and read back. KV_CFB_BENCH_MB sets the total (default 64 MiB; the target
// figure is 1024). Then the microscope scan file's layout written in batches of 1, 16, 256,
// 1,024 and 4,096 points, against plain writes of the same bytes (KV_CFB_BENCH_POINTS sets the
// points, default 16,384; a 256 x 256 map is 65,536). Prints the engine/plain ratios after the
// runs, from the median of the repetitions when run with --benchmark_repetitions.
#include "CfbBatch.h"
#include "CfbFile.h"
#include <benchmark/benchmark.h>
#ifdef KV_BENCH_WITH_GSF
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>
#endif
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t kChunk = 16 * 1024;

size_t TotalBytes() {
    const char* mb = std::getenv("KV_CFB_BENCH_MB");
    size_t n = mb ? size_t(std::strtoull(mb, nullptr, 10)) : 64;
    return (n ? n : 64) << 20;
}

std::string Dir() {
    const char* t = std::getenv("TMPDIR");
    static std::string d = std::string(t && *t ? t : "/tmp") + "/kv_bench_cfb_" + std::to_string(::getpid());
    static bool made = [] { return std::system(("mkdir -p '" + d + "'").c_str()) == 0; }();
    (void)made;
    return d;
}

std::vector<uint8_t> Payload() {
    std::vector<uint8_t> p(kChunk);
    for (size_t i = 0; i < p.size(); ++i) p[i] = uint8_t(i * 31 + 7);
    return p;
}

std::u16string Name(size_t i) {
    std::string s = "Curve" + std::to_string(i);
    return std::u16string(s.begin(), s.end());
}

void WriteCfb(const std::string& path) {
    const auto data = Payload();
    Cfb::File f;
    if (!Cfb::File::Create(path, f)) std::abort();
    Cfb::Storage root = f.Root();
    Cfb::Storage data_storage;
    if (!root.CreateStorage(u"Data", data_storage)) std::abort();
    const size_t n = TotalBytes() / kChunk;
    for (size_t i = 0; i < n; ++i) {
        Cfb::Stream st;
        if (!data_storage.CreateStream(Name(i), st) || !st.Write(0, data.data(), data.size())) std::abort();
    }
}

size_t ReadCfb(const std::string& path) {
    std::vector<uint8_t> buf(kChunk);
    Cfb::File f;
    if (!Cfb::File::Open(path, true, f)) std::abort();
    Cfb::Storage root = f.Root();
    Cfb::Storage data_storage;
    if (!root.OpenStorage(u"Data", data_storage)) std::abort();
    const size_t n = TotalBytes() / kChunk;
    size_t total = 0;
    for (size_t i = 0; i < n; ++i) {
        Cfb::Stream st;
        size_t got = 0;
        if (!data_storage.OpenStream(Name(i), st) || !st.Read(0, buf.data(), buf.size(), &got)) std::abort();
        total += got;
    }
    return total;
}

void WritePlain(const std::string& path) {
    const auto data = Payload();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    const size_t n = TotalBytes() / kChunk;
    for (size_t i = 0; i < n; ++i)
        if (std::fwrite(data.data(), 1, data.size(), f) != data.size()) std::abort();
    std::fclose(f);
}

size_t ReadPlain(const std::string& path) {
    std::vector<uint8_t> buf(kChunk);
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) std::abort();
    size_t total = 0, got;
    while ((got = std::fread(buf.data(), 1, buf.size(), f)) > 0) total += got;
    std::fclose(f);
    return total;
}

#ifdef KV_BENCH_WITH_GSF
// libgsf's compound-file writer and reader on the same layout (one storage, 16 KiB streams).
void WriteGsf(const std::string& path) {
    const auto data = Payload();
    GError* err = nullptr;
    GsfOutput* out = gsf_output_stdio_new(path.c_str(), &err);
    if (!out) std::abort();
    GsfOutfile* ole = gsf_outfile_msole_new(out);
    g_object_unref(out);
    GsfOutput* dir = gsf_outfile_new_child(ole, "Data", TRUE);
    const size_t n = TotalBytes() / kChunk;
    for (size_t i = 0; i < n; ++i) {
        const std::string name = "Curve" + std::to_string(i);
        GsfOutput* st = gsf_outfile_new_child(GSF_OUTFILE(dir), name.c_str(), FALSE);
        if (!st || !gsf_output_write(st, data.size(), data.data())) std::abort();
        gsf_output_close(st);
        g_object_unref(st);
    }
    gsf_output_close(dir);
    g_object_unref(dir);
    gsf_output_close(GSF_OUTPUT(ole));
    g_object_unref(ole);
}

size_t ReadGsf(const std::string& path) {
    std::vector<uint8_t> buf(kChunk);
    GError* err = nullptr;
    GsfInput* in = gsf_input_stdio_new(path.c_str(), &err);
    if (!in) std::abort();
    GsfInfile* ole = gsf_infile_msole_new(in, &err);
    g_object_unref(in);
    if (!ole) std::abort();
    GsfInput* dir = gsf_infile_child_by_name(ole, "Data");
    if (!dir) std::abort();
    const size_t n = TotalBytes() / kChunk;
    size_t total = 0;
    for (size_t i = 0; i < n; ++i) {
        const std::string name = "Curve" + std::to_string(i);
        GsfInput* st = gsf_infile_child_by_name(GSF_INFILE(dir), name.c_str());
        if (!st || !gsf_input_read(st, buf.size(), buf.data())) std::abort();
        total += buf.size();
        g_object_unref(st);
    }
    g_object_unref(dir);
    g_object_unref(ole);
    return total;
}

void BM_GsfWrite(benchmark::State& state) {
    const std::string path = Dir() + "/bench_gsf.cfb";
    for (auto _ : state) WriteGsf(path);
    state.SetBytesProcessed(int64_t(state.iterations() * TotalBytes()));
}
void BM_GsfRead(benchmark::State& state) {
    const std::string path = Dir() + "/bench_gsf_r.cfb";
    WriteGsf(path);
    for (auto _ : state) benchmark::DoNotOptimize(ReadGsf(path));
    state.SetBytesProcessed(int64_t(state.iterations() * TotalBytes()));
}
BENCHMARK(BM_GsfWrite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GsfRead)->Unit(benchmark::kMillisecond)->Iterations(3);
#endif

void BM_CfbWrite(benchmark::State& state) {
    const std::string path = Dir() + "/bench.cfb";
    for (auto _ : state) WriteCfb(path);
    state.SetBytesProcessed(int64_t(state.iterations() * TotalBytes()));
}
void BM_PlainWrite(benchmark::State& state) {
    const std::string path = Dir() + "/bench.bin";
    for (auto _ : state) WritePlain(path);
    state.SetBytesProcessed(int64_t(state.iterations() * TotalBytes()));
}
void BM_CfbRead(benchmark::State& state) {
    const std::string path = Dir() + "/bench_r.cfb";
    WriteCfb(path);
    for (auto _ : state) benchmark::DoNotOptimize(ReadCfb(path));
    state.SetBytesProcessed(int64_t(state.iterations() * TotalBytes()));
}
void BM_PlainRead(benchmark::State& state) {
    const std::string path = Dir() + "/bench_r.bin";
    WritePlain(path);
    for (auto _ : state) benchmark::DoNotOptimize(ReadPlain(path));
    state.SetBytesProcessed(int64_t(state.iterations() * TotalBytes()));
}

BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CfbWrite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CfbRead)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- the microscope scan file's layout: per point a storage named by its number holding "Data"
// (two bounds and 1,024 floats), "RT" (a float) and "MicroscopePinhole" (a double), as a mapping
// run writes it, the points grouped into batches.
constexpr size_t kScanChannels = 1024;
constexpr size_t kScanDecayBytes = 8 + 4 * kScanChannels;

size_t ScanPoints() {
    const char* n = std::getenv("KV_CFB_BENCH_POINTS");
    const size_t p = n ? size_t(std::strtoull(n, nullptr, 10)) : 0;
    return p ? p : 16384;
}

std::vector<uint8_t> ScanDecay() {
    std::vector<uint8_t> d(kScanDecayBytes);
    const int32_t bounds[2] = {1, int32_t(kScanChannels)};
    std::memcpy(d.data(), bounds, sizeof bounds);
    for (size_t i = 8; i < d.size(); ++i) d[i] = uint8_t(i * 13 + 5);
    return d;
}

void WriteScanCfb(const std::string& path, size_t batch) {
    const auto decay = ScanDecay();
    const float rt = 1.0f;
    const double pinhole = 1.0;
    Cfb::File f;
    if (!Cfb::File::Create(path, f)) std::abort();
    Cfb::Storage root = f.Root();
    Cfb::Storage decays;
    if (!root.CreateStorage(u"MicroScanDecays", decays)) std::abort();
    const size_t points = ScanPoints();
    for (size_t first = 1; first <= points; first += batch) {
        Cfb::Batch unit(f);
        for (size_t n = first; n < first + batch && n <= points; ++n) {
            const std::string name = std::to_string(n);
            Cfb::Storage point;
            Cfb::Stream data, time, hole;
            if (!decays.CreateStorage(std::u16string(name.begin(), name.end()), point) ||
                !point.CreateStream(u"Data", data) || !data.Write(0, decay.data(), decay.size()) ||
                !point.CreateStream(u"RT", time) || !time.Write(0, &rt, sizeof rt) ||
                !point.CreateStream(u"MicroscopePinhole", hole) || !hole.Write(0, &pinhole, sizeof pinhole))
                std::abort();
        }
        if (!unit.End()) std::abort();
    }
    if (!f.Close()) std::abort();
}

void WriteScanPlain(const std::string& path) {
    const auto decay = ScanDecay();
    const float rt = 1.0f;
    const double pinhole = 1.0;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    for (size_t n = 1, points = ScanPoints(); n <= points; ++n)
        if (std::fwrite(decay.data(), 1, decay.size(), f) != decay.size() || std::fwrite(&rt, sizeof rt, 1, f) != 1 ||
            std::fwrite(&pinhole, sizeof pinhole, 1, f) != 1)
            std::abort();
    std::fclose(f);
}

void BM_ScanPlainWrite(benchmark::State& state) {
    const std::string path = Dir() + "/scan.bin";
    for (auto _ : state) WriteScanPlain(path);
    state.SetBytesProcessed(int64_t(state.iterations() * ScanPoints() * (kScanDecayBytes + 12)));
}
void BM_ScanCfbWrite(benchmark::State& state) {
    const std::string path = Dir() + "/scan.cfb";
    for (auto _ : state) WriteScanCfb(path, size_t(state.range(0)));
    state.SetBytesProcessed(int64_t(state.iterations() * ScanPoints() * (kScanDecayBytes + 12)));
}

BENCHMARK(BM_ScanPlainWrite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ScanCfbWrite)->Arg(1)->Arg(16)->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond)->Iterations(3);

// Keeps one figure per benchmark (name and arguments) for the ratios: the median of its
// repetitions. Aggregate rows (mean, median, deviation, variation) are not repetitions; they
// stand in only when the repetitions themselves are not reported.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            std::string key = r.run_name.function_name;
            if (!r.run_name.args.empty()) key += "/" + r.run_name.args;
            if (r.run_type == Run::RT_Iteration) Repeats[key].push_back(r.GetAdjustedRealTime());
            else if (r.aggregate_name == "median" || r.aggregate_name == "mean") Aggregates[key][r.aggregate_name] = r.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // The figure of a benchmark, or a negative number when it did not run.
    double Figure(const std::string& key) const {
        if (auto i = Repeats.find(key); i != Repeats.end() && !i->second.empty()) {
            std::vector<double> v = i->second;
            std::sort(v.begin(), v.end());
            const size_t m = v.size() / 2;
            return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
        }
        if (auto i = Aggregates.find(key); i != Aggregates.end()) {
            if (auto j = i->second.find("median"); j != i->second.end()) return j->second;
            if (auto j = i->second.find("mean"); j != i->second.end()) return j->second;
        }
        return -1;
    }

private:
    std::map<std::string, std::vector<double>> Repeats;
    std::map<std::string, std::map<std::string, double>> Aggregates;
};

} // namespace

int main(int argc, char** argv) {
#ifdef KV_BENCH_WITH_GSF
    gsf_init();
#endif
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ratio = [&](const std::string& a, const std::string& b) {
        const double x = reporter.Figure(a), y = reporter.Figure(b);
        if (x < 0 || y <= 0) return;
        std::printf("%-20s / %-17s = %.2fx\n", a.c_str(), b.c_str(), x / y);
    };
    std::printf("\n%zu MiB as %zu-byte streams in one storage:\n", TotalBytes() >> 20, kChunk);
    ratio("BM_CfbWrite", "BM_PlainWrite");
    ratio("BM_CfbRead", "BM_PlainRead");
    ratio("BM_CfbWrite", "BM_GsfWrite");
    ratio("BM_CfbRead", "BM_GsfRead");
    std::printf("\n%zu points of the scan file's layout, in batches of n points:\n", ScanPoints());
    for (const char* n : {"1", "16", "256", "1024", "4096"})
        ratio(std::string("BM_ScanCfbWrite/") + n, "BM_ScanPlainWrite");
    struct rusage ru {};
    ::getrusage(RUSAGE_SELF, &ru);
    std::printf("peak resident memory: %ld MiB\n", ru.ru_maxrss / 1024);
    std::system(("rm -rf '" + Dir() + "'").c_str());
    benchmark::Shutdown();
    return 0;
}
