// The settings store at its sizes: a key of many values read from a settings file (aim: linear,
// 100,000 values well under a second), one write into a 5 MB settings file (aim: well under
// 0.1-0.2 s beyond writing the text out), an import of 10,000 values by Tools > Load Registry
// File and by the start-up chooser's configuration load (aim: well under a second), and the
// start-up's settings steps on a 5 MB settings file against the shipped one (aim: close to it);
// a change typed into the hardware tree on a 30 MB settings file (aim: under 0.5 s) and the
// program's own start after the chooser (the version records and the main window's load) on fresh
// settings, on a 5 MB file and again on the settings it left, with its writes counted.
#include "AFMain.h"
#include "AMMain.h"
#include "AppPaths.h"
#include "ByteLink.h"
#include "CRegistry.h"
#include "FRQConfig.h"
#include "FSplash.h"
#include "ComMap.h"
#include "Hive.h"
#include "MGlobalsFatal.h"
#include "MGlobalsSettings.h"
#include "MGlobalsStartup.h"
#include "MRegistryUtil.h"
#include "MainWindowHost.h"
#include "RegConstants.h"
#include "Registry.h"
#include "RegistryRawWrites.h"
#include "ScriptedPrompt.h"
#include "SimTempControl.h"
#include "VersionInfo.h"
#include "WorkingStore.h"
#include <QListWidget>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

const QString kSettingsKey = QStringLiteral("SOFTWARE\\Valdane Corvel Aslit QTM\\Kestrova");

// A hive's text with one key of n values, as the program writes it.
QByteArray OneKeyOfValues(int n) {
    Reg::HiveKey root;
    QByteArray text = "KestrovaRegistryHive 1\nK \"SOFTWARE\"\n";
    for (int i = 0; i < n; ++i)
        text += "V \"Value" + QByteArray::number(i) + "\" 1 :" + QByteArray("setting " + QByteArray::number(i)).toHex() + "00\n";
    return text + "End\n";
}

// A private program folder and settings folder, pointed at by the program's paths.
struct BenchHome {
    QTemporaryDir dir;
    BenchHome() {
        qputenv("KESTROVA_HOME", dir.path().toUtf8());
        qputenv("KESTROVA_REGISTRY", (dir.path() + QStringLiteral("/registry")).toUtf8());
        AppPaths::Reset();
        QDir().mkpath(dir.path() + QStringLiteral("/registry"));
    }
    QString Hklm() const { return dir.path() + QStringLiteral("/registry/HKLM.hive"); }
};

// About 5 MB of settings for every 100 sections: sections of 500 values below the program's
// key, beside what a configuration writes.
void FillFiveMegabytes(Reg::Registry& reg, int sections = 100) {
    for (int s = 0; s < sections; ++s) {
        std::vector<Reg::Registry::NamedValue> values;
        for (int v = 0; v < 500; ++v)
            values.push_back({QStringLiteral("Entry%1").arg(v), Reg::REG_SZ,
                              QByteArray("C:\\Data\\Spectra\\run ") + QByteArray::number(s * 1000 + v) + QByteArray(20, 'x') + '\0'});
        Reg::RawWrites(reg).SetValues(Reg::HKEY_LOCAL_MACHINE, kSettingsKey + QStringLiteral("\\Bulk\\Section%1").arg(s), values);
    }
}

QString WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return QString();
    return path;
}

// A version-5 text of n Kestrova settings in 20 sections (Tools > Load Registry File).
QByteArray Version5Import(int n, int generation) {
    QByteArray text = "Windows Registry Editor Version 5.00\r\n\r\n";
    const int perSection = n / 20;
    for (int s = 0; s < 20; ++s) {
        text += "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Valdane Corvel Aslit QTM\\Kestrova\\Settings\\Import" + QByteArray::number(s) + "]\r\n";
        for (int v = 0; v < perSection; ++v)
            text += "\"Item" + QByteArray::number(v) + "\"=\"" + QByteArray::number(generation * 100000 + s * 1000 + v) + "\"\r\n";
        text += "\r\n";
    }
    return text;
}

// The same as a start-up configuration (REGEDIT4, the chooser's load).
QByteArray ConfigurationImport(int n, int generation) {
    QByteArray text = "REGEDIT4\r\n\r\n";
    const int perSection = n / 20;
    for (int s = 0; s < 20; ++s) {
        text += "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Valdane Corvel Aslit QTM\\Kestrova\\Settings\\Import" + QByteArray::number(s) + "]\r\n";
        for (int v = 0; v < perSection; ++v)
            text += "\"Item" + QByteArray::number(v) + "\"=\"" + QByteArray::number(generation * 100000 + s * 1000 + v) + "\"\r\n";
        text += "\r\n";
    }
    return text;
}

QString ShippedConfiguration() {
    return QStringLiteral(KV_BENCH_SOURCE_DIR "/resources/Config/SimulatedP7888.reg");
}

// A settings folder of its own for a round, holding a copy of the seed's settings file, that the
// program's paths point at: a new process reads the file afresh. Answers the folder.
QString UseCopyOfSettings(const BenchHome& home, const QString& seedRoot, int round) {
    const QString root = home.dir.path() + QStringLiteral("/start%1").arg(round);
    QDir().mkpath(root);
    QFile::copy(seedRoot + QStringLiteral("/HKLM.hive"), root + QStringLiteral("/HKLM.hive"));
    qputenv("KESTROVA_REGISTRY", root.toUtf8());
    AppPaths::Reset();
    return root;
}

} // namespace

// Reading a settings file whose one key holds n values.
static void BM_HiveReadKeyOfValues(benchmark::State& state) {
    const QByteArray text = OneKeyOfValues(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        Reg::HiveKey root;
        const bool ok = Reg::Hive::Parse(text, root);
        if (!ok) state.SkipWithError("not read");
        benchmark::DoNotOptimize(root.SubKeys.size());
    }
    state.SetComplexityN(state.range(0));
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_HiveReadKeyOfValues)->Arg(1000)->Arg(4000)->Arg(16000)->Arg(100000)->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// One value written into a 5 MB settings file, and, for comparison, writing that file's text.
static void BM_WriteOnFiveMegabytes(benchmark::State& state) {
    BenchHome home;
    Reg::Registry reg(home.dir.path() + QStringLiteral("/registry"));
    FillFiveMegabytes(reg);
    int i = 0;
    for (auto _ : state) {
        const QByteArray data = QByteArray::number(++i) + '\0';
        if (Reg::RawWrites(reg).SetValue(Reg::HKEY_LOCAL_MACHINE, kSettingsKey + QStringLiteral("\\Bulk\\Section7"), QStringLiteral("Entry3"),
                         Reg::REG_SZ, data) != Reg::ERROR_SUCCESS)
            state.SkipWithError("not written");
    }
    state.counters["file_bytes"] = static_cast<double>(QFileInfo(home.Hklm()).size());
}
BENCHMARK(BM_WriteOnFiveMegabytes)->Unit(benchmark::kMillisecond);

static void BM_SerialiseFiveMegabytes(benchmark::State& state) {
    BenchHome home;
    {
        Reg::Registry reg(home.dir.path() + QStringLiteral("/registry"));
        FillFiveMegabytes(reg);
    }
    QFile f(home.Hklm());
    f.open(QIODevice::ReadOnly);
    Reg::HiveKey root;
    Reg::Hive::Parse(f.readAll(), root);
    for (auto _ : state) benchmark::DoNotOptimize(Reg::Hive::Serialize(root).size());
}
BENCHMARK(BM_SerialiseFiveMegabytes)->Unit(benchmark::kMillisecond);

// An import of n values into the shipped settings, each time values that differ from the last
// import's: `text` writes the file's text, `load` reads it in.
static void RunImports(benchmark::State& state, QByteArray (*text)(int, int), bool (*load)(const QString&, QString*)) {
    BenchHome home;
    MRegistryUtil::LoadRegFile(ShippedConfiguration());
    const int n = static_cast<int>(state.range(0));
    const QString a = WriteFile(home.dir.path() + QStringLiteral("/a.reg"), text(n, 1));
    const QString b = WriteFile(home.dir.path() + QStringLiteral("/b.reg"), text(n, 2));
    bool flip = false;
    for (auto _ : state) {
        QString reason;
        if (!load((flip = !flip) ? a : b, &reason)) {
            state.SkipWithError(reason.toUtf8().constData());
            break;
        }
    }
}

// Tools > Load Registry File of 10,000 values.
static void BM_ImportVersion5(benchmark::State& state) {
    RunImports(state, Version5Import, [](const QString& path, QString* reason) { return MRegistryUtil::LoadV5RegFile(path, reason); });
}
BENCHMARK(BM_ImportVersion5)->Arg(500)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(2);

// The chooser's configuration load of 10,000 values, the same way.
static void BM_ImportConfiguration(benchmark::State& state) {
    RunImports(state, ConfigurationImport, [](const QString& path, QString* reason) { return MRegistryUtil::LoadRegFile(path, reason); });
}
BENCHMARK(BM_ImportConfiguration)->Arg(500)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(2);

// The start-up's settings steps, as a fresh process meets them: the damaged-file check, the
// chooser's load of a shipped configuration, the serial-port map, the settings dumped into the
// log and the first reads. On the shipped settings (arg 0) and on 5 MB of them (arg 1).
static void BM_StartSettings(benchmark::State& state) {
    BenchHome home;
    // The shipped settings: a shipped configuration loaded into fresh ones; 5 MB: the same
    // with 100 sections of 500 values more.
    MRegistryUtil::LoadRegFile(ShippedConfiguration());
    const QString seedRoot = home.dir.path() + QStringLiteral("/seed");
    QDir().mkpath(seedRoot);
    QFile::copy(home.Hklm(), seedRoot + QStringLiteral("/HKLM.hive"));
    // The serial-port map of an earlier start, as every start but the first finds it.
    QMap<int, QString> ports;
    for (int i = 1; i <= 4; ++i) ports.insert(i, QStringLiteral("/dev/ttyS%1").arg(i - 1));
    {
        Reg::Registry seed(seedRoot);
        if (state.range(0) == 1) FillFiveMegabytes(seed);
        Serial::WriteSerialComm(seed, ports);
    }
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString root = UseCopyOfSettings(home, seedRoot, ++round);
        state.ResumeTiming();
        Reg::Registry& reg = AppPaths::Registry();
        MGlobals::SetAsideDamagedSettings();
        MRegistryUtil::LoadRegFile(ShippedConfiguration());
        Serial::WriteSerialComm(reg, ports);
        CRegistry dump;
        dump.SetClassKey(CRegistry::HKEY_LOCAL_MACHINE);
        dump.SetSectionKey(kSettingsKey);
        MGlobals::DumpRegistryTree(dump);
        for (int i = 0; i < 50; ++i)
            benchmark::DoNotOptimize(MGlobals::GetSetting(VersionInfo::Title(), QStringLiteral("Settings"),
                                                          QStringLiteral("Key%1").arg(i), QStringLiteral("x")));
        state.counters["file_bytes"] = static_cast<double>(QFileInfo(root + QStringLiteral("/HKLM.hive")).size());
    }
}
BENCHMARK(BM_StartSettings)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// Counts the settings files written (one replaced by its new copy) while it lives.
struct WriteCounter {
    int Count = 0;
    WriteCounter() { Reg::Hive::SetBeforeReplace([this] { ++Count; }); }
    ~WriteCounter() { Reg::Hive::SetBeforeReplace(nullptr); }
};

// A preset typed into the hardware tree on a 30 MB settings file: the change's writes (the card's
// record, the TCSPC modes' copy, the hub TDC card's own) as the tree makes them, in one user's
// change. Aim: under 0.5 s.
static void BM_TreeChangeOnThirtyMegabytes(benchmark::State& state) {
    BenchHome home;
    FillFiveMegabytes(AppPaths::Registry(), 600);
    const QString app = VersionInfo::Title();
    int preset = 0;
    WriteCounter writes;
    for (auto _ : state) {
        ++preset;
        const MGlobals::UserSettingChange change(QStringLiteral("RT Preset"));
        MGlobals::SaveSetting(app, QStringLiteral("TDC"), QStringLiteral("RTPreset"), preset);
        MGlobals::SaveSetting(app, QStringLiteral("DAQCard"), QStringLiteral("RTPreset"), preset);
        MGlobals::SaveSetting(app, QStringLiteral("Settings\\TCSPC"), QStringLiteral("RTPreset"), preset);
    }
    state.counters["writes_per_change"] = static_cast<double>(writes.Count) / static_cast<double>(state.iterations());
    state.counters["file_bytes"] = static_cast<double>(QFileInfo(home.Hklm()).size());
}
BENCHMARK(BM_TreeChangeOnThirtyMegabytes)->Unit(benchmark::kMillisecond)->Iterations(5);

// The program's own start after the chooser's OK, on the settings the chooser left ("Simulated
// instrument", whose temperature controller answers on a pseudo-terminal): the version records
// (AMMain::CheckVersion) and the main window's load as the program makes it, with its serial-port
// map, card, hub and temperature controller, up to the new-measurement chooser. Arg 0: a first
// start on fresh settings; 1: the same on a 5 MB settings file; 2: a second start on the settings
// a first start left. Counted: the writes of the settings file (aims: at most one for each step
// that changes something, none for a second start) and their time, the file's new copy written
// until it replaces the old.
static void BM_StartStepsAfterTheChooser(benchmark::State& state) {
    BenchHome home;
    Serial::PtyPeer line;
    if (!line.Open()) {
        state.SkipWithError("no pseudo-terminal for the temperature controller");
        return;
    }
    SimTempModel model;
    SimTempPeer sim{model, line};
    qputenv("KESTROVA_COM7", line.SlavePath().toLocal8Bit());
    MRegistryUtil::LoadRegFile(QStringLiteral(KV_BENCH_SOURCE_DIR "/resources/Config/SimulatedInstrument.reg"));
    if (state.range(0) == 1) FillFiveMegabytes(AppPaths::Registry());
    Ui::ScriptedPrompt prompt;
    // The main window's load as a start makes it, ended at the new-measurement chooser.
    auto start = [&prompt] {
        AMMain::CheckVersion();
        auto window = std::make_unique<AFMain>();
        auto host = std::make_unique<MainWindowHost>(*window, MainWindowObjects::Defaults());
        FSplash::ShowSplash();
        prompt.QueueModal([](QDialog& d) {
            auto& chooser = dynamic_cast<FRQConfig&>(d);
            chooser.ConfigList()->setCurrentRow(0);
            chooser.ButtonClick(0);
            return chooser.result();
        });
        prompt.QueueModal([](QDialog&) { return int(QDialog::Rejected); });
        host->Load();
        return std::make_pair(std::move(window), std::move(host));
    };
    auto end = [](std::pair<std::unique_ptr<AFMain>, std::unique_ptr<MainWindowHost>> started) {
        started.second->Unload();
        started.second.reset();
        started.first.reset();
        FSplash::Unload();
        WorkingStore::Release();
        MGlobals::SetFatalCloseHook(nullptr);
    };
    const QString seedRoot = home.dir.path() + QStringLiteral("/seed");
    QDir().mkpath(seedRoot);
    if (state.range(0) == 2) end(start());
    QFile::copy(home.Hklm(), seedRoot + QStringLiteral("/HKLM.hive"));
    int round = 0;
    WriteCounter writes;
    for (auto _ : state) {
        state.PauseTiming();
        UseCopyOfSettings(home, seedRoot, ++round);
        writes.Count = 0;
        state.ResumeTiming();
        auto started = start();
        state.PauseTiming();
        state.counters["writes"] = writes.Count;
        end(std::move(started));
        state.ResumeTiming();
    }
    state.counters["file_bytes"] = static_cast<double>(QFileInfo(seedRoot + QStringLiteral("/HKLM.hive")).size());
    qunsetenv("KESTROVA_COM7");
}
BENCHMARK(BM_StartStepsAfterTheChooser)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char** argv) {
    // The main window's load draws its windows: offscreen unless a display is asked for.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
