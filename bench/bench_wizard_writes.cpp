// The settings writes of a wizard's Start, through the wizards' own saves: the TRES wizard's
// Start Scan (13 values) and the anisotropy prompt step's Start (5 values), none of which the
// settings hold yet, on fresh settings (arg 0) and on a 30 MB settings file (arg 1). Aim: one
// write of the settings a Start.
#include "AppPaths.h"
#include "FAniPromptWizard.h"
#include "FTRESWizard.h"
#include "Hive.h"
#include "IDevices.h"
#include "RegConstants.h"
#include "Registry.h"
#include "RegistryRawWrites.h"
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// A private program folder whose settings each round starts from a copy of one seed file.
struct WizardBenchHome {
    QTemporaryDir dir;
    WizardBenchHome() {
        qputenv("KESTROVA_HOME", dir.path().toUtf8());
        UseSettings(QStringLiteral("seed"));
    }
    QString Seed() const { return dir.path() + QStringLiteral("/seed/HKLM.hive"); }
    void UseSettings(const QString& name) const {
        const QString root = dir.path() + QLatin1Char('/') + name;
        QDir().mkpath(root);
        qputenv("KESTROVA_REGISTRY", root.toUtf8());
        AppPaths::Reset();
    }
};

// 30 MB of another program's settings: 600 sections of 500 values.
void FillThirtyMegabytes(Reg::Registry& reg) {
    for (int s = 0; s < 600; ++s) {
        std::vector<Reg::Registry::NamedValue> values;
        for (int v = 0; v < 500; ++v)
            values.push_back({QStringLiteral("Entry%1").arg(v), Reg::REG_SZ,
                              QByteArray("C:\\Data\\Spectra\\run ") + QByteArray::number(s * 1000 + v) + QByteArray(20, 'x') + '\0'});
        Reg::RawWrites(reg).SetValues(Reg::HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Other\\Section%1").arg(s), values);
    }
}

// Counts the settings files written (one replaced by its new copy) while it lives.
struct WizardWriteCounter {
    int Count = 0;
    WizardWriteCounter() { Reg::Hive::SetBeforeReplace([this] { ++Count; }); }
    ~WizardWriteCounter() { Reg::Hive::SetBeforeReplace(nullptr); }
};

template <class Start>
void RunWizardStarts(benchmark::State& state, const Start& start) {
    WizardBenchHome home;
    Reg::RawWrites(AppPaths::Registry()).CreateKey(Reg::HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE"));
    if (state.range(0) == 1) FillThirtyMegabytes(AppPaths::Registry());
    const qint64 bytes = QFileInfo(home.Seed()).size();
    WizardWriteCounter writes;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString name = QStringLiteral("round%1").arg(++round);
        QDir().mkpath(home.dir.path() + QLatin1Char('/') + name);
        QFile::copy(home.Seed(), home.dir.path() + QLatin1Char('/') + name + QStringLiteral("/HKLM.hive"));
        home.UseSettings(name);
        // The program has its settings read when a wizard opens.
        benchmark::DoNotOptimize(AppPaths::Registry().KeyExists(Reg::HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE")));
        writes.Count = 0;
        state.ResumeTiming();
        start();
        state.PauseTiming();
        state.counters["writes"] = writes.Count;
        QDir(home.dir.path() + QLatin1Char('/') + name).removeRecursively();
        state.ResumeTiming();
    }
    state.counters["file_bytes"] = static_cast<double>(bytes);
}

} // namespace

// The TRES wizard's Start Scan saves, the wizard opened on the settings as they stand.
static void BM_TresWizardStart(benchmark::State& state) {
    RunWizardStarts(state, [] {
        FTRESWizard wizard(nullptr);
        wizard.SaveSettings();
    });
}
BENCHMARK(BM_TresWizardStart)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// The anisotropy prompt step's Start.
static void BM_AnisotropyPromptStart(benchmark::State& state) {
    RunWizardStarts(state, [] {
        AbsentDevices none;
        AniWizardValues values;
        FAniPromptWizard wizard(values, none, 10000);
        wizard.StartClick();
    });
}
BENCHMARK(BM_AnisotropyPromptStart)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
