// The settings store's memory at its sizes: Tools > Load Registry File of a file of many values
// (aim: the import's peak growth at most 30 times its file, and what it freed given back) and
// the read of a large settings file at start (its peak growth beside the file's size).
//
// Each round runs in a child process of its own, so what one round freed cannot be reused by the
// next and hide its growth: the child gives the memory it starts with back to the system, resets
// its peak resident size (/proc/self/clear_refs), does the one step and reports its peak and
// what it still holds, both beyond where it began.
#include "AppPaths.h"
#include "Hive.h"
#include "MRegistryUtil.h"
#include "RegConstants.h"
#include "Registry.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <functional>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Resident size now and its peak, in bytes, from /proc/self/status.
struct Resident {
    qint64 Now = 0, Peak = 0;
};

Resident ReadResident() {
    Resident r;
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return r;
    for (const QByteArray& line : status.readAll().split('\n')) {
        const auto kb = [&line](const char* field) { return line.mid(static_cast<qsizetype>(std::strlen(field))).trimmed().split(' ').value(0).toLongLong() * 1024; };
        if (line.startsWith("VmRSS:")) r.Now = kb("VmRSS:");
        else if (line.startsWith("VmHWM:")) r.Peak = kb("VmHWM:");
    }
    return r;
}

bool ResetPeak() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

struct Measured {
    bool Ok = false;
    qint64 PeakGrowth = 0;   // the peak resident size beyond the start of the step
    qint64 HeldAfter = 0;    // the resident size after the step beyond its start
    char Reason[200] = {};
};

// Runs the step in a child process and measures it there.
Measured InChild(const std::function<bool(QString*)>& step) {
    int fds[2];
    Measured m;
    if (::pipe(fds) != 0) return m;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        Measured r;
        malloc_trim(0);
        if (!ResetPeak()) {
            std::snprintf(r.Reason, sizeof r.Reason, "the peak resident size cannot be reset here");
        } else {
            const Resident before = ReadResident();
            QString reason;
            r.Ok = step(&reason);
            const Resident after = ReadResident();
            r.PeakGrowth = after.Peak - before.Now;
            r.HeldAfter = after.Now - before.Now;
            if (!r.Ok) std::snprintf(r.Reason, sizeof r.Reason, "%s", reason.left(190).toUtf8().constData());
        }
        const ssize_t n = ::write(fds[1], &r, sizeof r);
        ::_exit(n == static_cast<ssize_t>(sizeof r) ? 0 : 1);
    }
    ::close(fds[1]);
    if (child < 0 || ::read(fds[0], &m, sizeof m) != static_cast<ssize_t>(sizeof m)) m = Measured{};
    ::close(fds[0]);
    int status = 0;
    if (child > 0) ::waitpid(child, &status, 0);
    return m;
}

// A private settings folder, pointed at by the program's paths.
struct BenchHome {
    QTemporaryDir dir;
    BenchHome() {
        qputenv("KESTROVA_HOME", dir.path().toUtf8());
        qputenv("KESTROVA_REGISTRY", (dir.path() + QStringLiteral("/registry")).toUtf8());
        AppPaths::Reset();
        QDir().mkpath(dir.path() + QStringLiteral("/registry"));
    }
};

QString WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return QString();
    return path;
}

void Report(benchmark::State& state, const Measured& m, qint64 fileBytes) {
    if (!m.Ok) {
        state.SkipWithError(m.Reason[0] ? m.Reason : "the child process did not report");
        return;
    }
    constexpr double kMB = 1024.0 * 1024.0;
    state.counters["file_MB"] = static_cast<double>(fileBytes) / kMB;
    state.counters["peak_growth_MB"] = static_cast<double>(m.PeakGrowth) / kMB;
    state.counters["peak_x_file"] = static_cast<double>(m.PeakGrowth) / static_cast<double>(fileBytes);
    state.counters["held_after_MB"] = static_cast<double>(m.HeldAfter) / kMB;
}

} // namespace

// Tools > Load Registry File of n empty values in one key under the program's settings (10^6:
// a 14 MB file, inside the 16 MB a registry file may have), into fresh settings.
static void BM_ImportPeakMemory(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    BenchHome home;
    QByteArray text = "Windows Registry Editor Version 5.00\r\n\r\n"
                      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Valdane Corvel Aslit QTM\\Kestrova\\Settings\\Many]\r\n";
    for (int i = 0; i < n; ++i) text += "\"v" + QByteArray::number(i) + "\"=\"\"\r\n";
    const QString path = WriteFile(home.dir.path() + QStringLiteral("/many.reg"), text);
    const qint64 fileBytes = text.size();
    text = QByteArray();
    for (auto _ : state) {
        QFile::remove(AppPaths::Registry().HiveFilePath(Reg::HKEY_LOCAL_MACHINE));
        const Measured m = InChild([&path](QString* reason) { return MRegistryUtil::LoadV5RegFile(path, reason); });
        Report(state, m, fileBytes);
    }
}
BENCHMARK(BM_ImportPeakMemory)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

// The first read of a settings file of n MB (keys of 500 values of 40 characters), as a start
// reads it.
static void BM_ReadLargeSettingsPeakMemory(benchmark::State& state) {
    BenchHome home;
    const QString hive = AppPaths::Registry().HiveFilePath(Reg::HKEY_LOCAL_MACHINE);
    {
        QByteArray text = "KestrovaRegistryHive 1\nK \"\"\n";
        const qint64 wanted = state.range(0) * 1024 * 1024;
        const QByteArray data = QByteArray("C:\\Data\\Spectra\\run 0000000 xxxxxxxxxxx").toHex() + "00";
        for (int k = 0; text.size() < wanted; ++k) {
            text += "K \"SOFTWARE\\Valdane%20Corvel%20Aslit%20QTM\\Kestrova\\Bulk\\Section" + QByteArray::number(k) + "\"\n";
            for (int v = 0; v < 500; ++v) text += "V \"Entry" + QByteArray::number(v) + "\" 1 :" + data + '\n';
        }
        text += "End\n";
        WriteFile(hive, text);
    }
    const qint64 fileBytes = QFileInfo(hive).size();
    for (auto _ : state) {
        const Measured m = InChild([&home](QString* reason) {
            Reg::Registry reg(home.dir.path() + QStringLiteral("/registry"));
            QStringList names;
            const bool ok = reg.SubKeyNames(Reg::HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE"), &names) == Reg::ERROR_SUCCESS &&
                            reg.DamageReason(Reg::HKEY_LOCAL_MACHINE).isEmpty();
            if (!ok) *reason = QStringLiteral("the settings file was not read");
            return ok;
        });
        Report(state, m, fileBytes);
    }
}
BENCHMARK(BM_ReadLargeSettingsPeakMemory)->Arg(30)->Arg(61)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
