// The writes of the settings file a start makes: the program's own start steps (the version
// records, then the main window's load with the program's serial-port map, card, hub and
// temperature controller on a simulated port) on the settings a start-up configuration left,
// each step that changes something in one write, and a start on the same settings none. On a
// settings file of tens of megabytes each write costs a second or more.
#include "AMMain.h"
#include "ByteLink.h"
#include "Hive.h"
#include "ICardDriver.h"
#include "MTDC.h"
#include "MainWindowFixture.h"
#include "Registry.h"
#include "SimTempControl.h"
#include <QFile>
#include <algorithm>
#include <map>
#include <set>

namespace {

// The settings file's values, by "key\name" (the key as stored, case and all).
using SettingsValues = std::map<QString, QByteArray>;

SettingsValues ValuesInHive(const QString& path) {
    SettingsValues out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return out;
    Reg::HiveKey root;
    if (!Reg::Hive::Parse(file.readAll(), root)) return out;
    std::vector<std::pair<QString, const Reg::HiveKey*>> keys{{QString(), &root}};
    while (!keys.empty()) {
        const auto [path, key] = keys.back();
        keys.pop_back();
        for (const Reg::HiveValue& v : key->Values()) out[path + QLatin1Char('\\') + v.Name] = QByteArray::number(v.Type) + ':' + v.Data;
        for (const auto& [folded, sub] : key->SubKeys) keys.emplace_back(path.isEmpty() ? sub->Name : path + QLatin1Char('\\') + sub->Name, sub.get());
    }
    return out;
}

class StartWritesTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // The program's own hub TDC card, whose connect keeps what it finds.
        CardDriverRegistry::Register(4, MakeTDCDriver);
        ASSERT_TRUE(line.Open()) << line.LastError().toStdString();
        // The configuration's temperature controller is on COM7.
        qputenv("KESTROVA_COM7", line.SlavePath().toLocal8Bit());
        model.NoiseC = 0;
        model.SetSetPoint(20);
        model.SetTemperature(20);
        hklm = AppPaths::Registry().HiveFilePath(Reg::HKEY_LOCAL_MACHINE);
        // Each write's settings as they were before it: the file it replaces.
        Reg::Hive::SetBeforeReplace([this] { before.push_back(ValuesInHive(hklm)); });
    }
    void TearDown() override {
        Reg::Hive::SetBeforeReplace(nullptr);
        qunsetenv("KESTROVA_COM7");
        MainWindowTest::TearDown();
        CardDriverRegistry::Register(4, MakeTDCDriver);
    }

    // A start of the program after the start-up chooser: its version records, then the main
    // window's load with the program's own objects, ended at the new-measurement chooser.
    void Start() {
        host.reset();
        window.reset();
        WorkingStore::Release();
        before.clear();
        AMMain::CheckVersion();
        MakeWindowAndHost(true);
        FSplash::ShowSplash();
        ChooseFirstSpectrometerConfiguration();
        prompt.QueueModal([](QDialog&) { return int(QDialog::Rejected); });
        host->Load();
        ASSERT_TRUE(host->TempControl() && host->TempControl()->InitOK()) << "the temperature controller did not start";
    }

    // The values each write of the last start changed, write by write.
    std::vector<std::set<QString>> ChangesOfEachWrite() const {
        std::vector<SettingsValues> states = before;
        states.push_back(ValuesInHive(hklm));
        std::vector<std::set<QString>> out;
        for (size_t i = 0; i + 1 < states.size(); ++i) {
            std::set<QString> changed;
            const SettingsValues &was = states[i], &now = states[i + 1];
            for (const auto& [name, data] : now)
                if (auto it = was.find(name); it == was.end() || it->second != data) changed.insert(name);
            for (const auto& [name, data] : was)
                if (!now.count(name)) changed.insert(name);
            out.push_back(changed);
        }
        return out;
    }
    std::string Described(const std::vector<std::set<QString>>& writes) const {
        std::string out;
        for (size_t i = 0; i < writes.size(); ++i) {
            out += "\n  write " + std::to_string(i + 1) + ":";
            if (writes[i].empty()) out += " nothing changed";
            for (const QString& name : writes[i]) out += " " + name.section(QLatin1Char('\\'), -2).toStdString();
        }
        return out;
    }

    Serial::PtyPeer line;
    SimTempModel model;
    SimTempPeer sim{model, line};
    QString hklm;
    std::vector<SettingsValues> before;
};

// The steps of this configuration's first start that change the settings, each by a value only
// it writes.
const struct {
    const char* Step;
    const char* Value;
} kStepsThatChange[] = {
    {"the version records", "SOFTWARE\\Valdane Corvel Aslit QTM\\Kestrova\\Settings\\PrevMajor"},
    {"the serial-port map", "HARDWARE\\DEVICEMAP\\SERIALCOMM\\"},   // and the controller's port
    {"the card's start", "SOFTWARE\\Valdane Corvel Aslit QTM\\Kestrova\\DAQCard\\RTPreset"},
    {"the hub's start", "SOFTWARE\\Valdane Corvel Aslit QTM\\Kestrova\\KVHub\\Focus\\Present1"},
    {"the temperature controller's start", "SOFTWARE\\Valdane Corvel Aslit QTM\\Kestrova\\Settings\\TempControl\\PollInterval"},
};

TEST_F(StartWritesTest, AFirstStartWritesEachStepThatChangesSomethingOnceAndTheNextNothing) {
    // The start-up chooser's configuration, on settings no earlier version of the program wrote.
    ASSERT_TRUE(MRegistryUtil::LoadRegFile(TestMain::SourceDir() + QStringLiteral("/resources/Config/SimulatedInstrument.reg")));
    ASSERT_NO_FATAL_FAILURE(Start());
    const std::vector<std::set<QString>> writes = ChangesOfEachWrite();
    EXPECT_LE(writes.size(), std::size(kStepsThatChange)) << Described(writes);
    for (const auto& step : kStepsThatChange) {
        QString value = QString::fromLatin1(step.Value);
        if (value.endsWith(QLatin1Char('\\'))) value += line.SlavePath();
        const auto changedIt = std::find_if(writes.begin(), writes.end(), [&](const std::set<QString>& w) {
            return std::any_of(w.begin(), w.end(), [&](const QString& n) { return n.compare(value, Qt::CaseInsensitive) == 0; });
        });
        EXPECT_NE(changedIt, writes.end()) << step.Step << " changed nothing:" << Described(writes);
    }
    for (const std::set<QString>& w : writes) EXPECT_FALSE(w.empty()) << "a write left the settings as they were:" << Described(writes);

    // The same settings again, once the program has ended: nothing to change, nothing written.
    host->Unload();
    const QByteArray file = [&] {
        QFile f(hklm);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_EQ(before.size(), 0u) << Described(ChangesOfEachWrite());
    QFile f(hklm);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), file);
}

// The program's end saves what its objects keep as they let go (their last states, the window's
// place) in one write, not one for each.
TEST_F(StartWritesTest, TheProgramsEndIsOneWrite) {
    ASSERT_TRUE(MRegistryUtil::LoadRegFile(TestMain::SourceDir() + QStringLiteral("/resources/Config/SimulatedInstrument.reg")));
    ASSERT_NO_FATAL_FAILURE(Start());
    before.clear();
    host->Unload();
    EXPECT_LE(before.size(), 1u) << Described(ChangesOfEachWrite());
}

} // namespace
