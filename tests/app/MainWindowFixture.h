#pragma once
// Test support for the main window's load and shutdown: a private program folder and registry,
// the scripted prompt, recording fakes for every shared object (their making, their calls and
// their release go into one ordered trace), the fake graph, and a fatal route and program end
// that throw instead of ending the process. A load ends with the new-measurement chooser,
// which the fixture cancels and notes in the trace.
#include "ScopedMode.h"
#include "NullTDCDriver.h"
#include "AFMain.h"
#include "AppError.h"
#include "AppPaths.h"
#include "CDAQCard.h"
#include "FRQConfig.h"
#include "FSplash.h"
#include "FakeGraph.h"
#include "ICOMPortManager.h"
#include "ICardDriver.h"
#include "FakeCelvista.h"
#include "IInstrumentObjects.h"
#include "CDevices.h"
#include "FakeDevices.h"
#include "FakeKVHub.h"
#include "FakeLightSource.h"
#include "FakeMCBox.h"
#include "FakeQV.h"
#include "FakeTavorin.h"
#include "FakeTempControl.h"
#include "MDebug.h"
#include "MGlobals.h"
#include "MGlobalsFatal.h"
#include "MGlobalsTables.h"
#include "MP788x.h"
#include "MRegistryUtil.h"
#include "FakeOculith.h"
#include "MainWindowHost.h"
#include "ReplyTimeout.h"
#include "RunGuard.h"
#include "ScriptedPrompt.h"
#include "SimP788x.h"
#include "TestHome.h"
#include "TestMain.h"
#include "VersionInfo.h"
#include "WorkingStore.h"
#include <QFile>
#include <QListWidget>
#include <QStringList>
#include <gtest/gtest.h>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using Trace = std::vector<std::string>;

// Thrown where the program would end.
struct ProgramEnd {
    int code;
};

// ---- Recording fakes ------------------------------------------------------------------------
// A shared fake whose release is noted in the fixture's trace as "~<Name>".
template <class Fake>
struct Released : Fake {
    Released(Trace& t, std::string name) : trace(t), name(std::move(name)) {}
    ~Released() override { trace.push_back("~" + name); }
    Trace& trace;
    std::string name;
};
// ... whose commands go into the trace too, as "<Name>.<command>".
template <class Fake>
struct Traced : Released<Fake> {
    Traced(Trace& t, const std::string& name) : Released<Fake>(t, name) { this->Calls.ForwardTo(t, name + "."); }
};

// The others start from the object's absent answers and override what the load, the shutdown
// and the measurement selection read.

struct FakeCOMPorts : AbsentCOMPortManager {
    explicit FakeCOMPorts(Trace& t) : trace(t) {}
    ~FakeCOMPorts() override { trace.push_back("~COMPortManager"); }
    Trace& trace;
};

// Registered devices: device function -> connector.
using DeviceMap = std::map<qint32, qint32>;

struct HubConfig {
    bool present = false, usb = false, tac = false, thermo = false;
    bool failShutdown = false;
    bool brevita = false, mrv = false;   // LED boards fitted, detector module answers
    qint32 ledRate = 1000000;            // the LED's repetition rate (Hz)
    double tacRange = 50.0;              // ns
    QString tacRangeStr = QString();     // "" as a hub that never told
};

// The hub's TDC card: just enough to be opened and asked for its MCS configuration.
class FakeTDCDriver : public NullTDCDriver {
public:
    explicit FakeTDCDriver(Trace& t, qint16 range) : trace(t) { Range = range; }
    void ConfigureMCSmode(double ns) override { trace.push_back("TDC.ConfigureMCSmode(" + std::to_string(static_cast<int>(ns)) + ")"); }
    void TDC_Initialise() override { trace.push_back("TDC.Initialise"); }
    void SetOutputLine(qint32 level) override { trace.push_back("TDC.SetOutputLine(" + std::to_string(level) + ")"); }
    Trace& trace;
};

// A simulated multiscaler card whose library notes when the program leaves it.
class TracedMultiscaler : public SimP788x {
public:
    TracedMultiscaler(MP788x::Card card, const char* name, Trace& t) : SimP788x(card), m_name(name), trace(t) {}
    qint32 Leave() override {
        trace.push_back("Leave(" + m_name + ")");
        return SimP788x::Leave();
    }

private:
    std::string m_name;
    Trace& trace;
};

// ---- Fixture --------------------------------------------------------------------------------

// The calibration tables are the program's; a test's file must not outlive it.
struct CalTablesScope {
    VbArray<float> base = MGlobals::BaseTCalTable, table = MGlobals::TCalTable;
    float divider = MGlobals::BiasedAmpDivider;
    ~CalTablesScope() {
        MGlobals::BaseTCalTable = base;
        MGlobals::TCalTable = table;
        MGlobals::BiasedAmpDivider = divider;
    }
};

// A calibration file of the fifteen ranges: range n at n times step ns per channel.
inline void WriteCalFile(const QString& path, double step) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return;
    for (int i = 1; i <= 15; ++i) file.write("r;" + QByteArray::number(i * step) + "\r\n");
}

class MainWindowTest : public ::testing::Test {
protected:
    // The simulated hub and temperature controllers answer from inside this process: on a loaded
    // machine they can go without the processor for longer than a real device's time-out, so
    // each device's reply is waited for this many times its own time-out (a device that answers
    // is never taken for a silent one; none of these tests keeps a device silent).
    static constexpr int kSimulatedDeviceReplyFactor = 20;

    void SetUp() override {
        Serial::SetReplyTimeoutFactor(kSimulatedDeviceReplyFactor);
        FSplash::LabelPauseMs = 0;
        MGlobals::SetProcessEndHook([](int code) { throw ProgramEnd{code}; });
        MGlobals::fSystemBusy = false;
        CardDriverRegistry::Register(4, [this](ICardHost&) { return std::make_unique<FakeTDCDriver>(trace, tdcRange); });
        for (auto& m : multiscalers) MP788x::InstallLibrary(m.CardModel(), &m);
    }
    void TearDown() override {
        host.reset();
        presentMode.reset();
        window.reset();
        FSplash::Unload();
        WorkingStore::Release();
        CardDriverRegistry::Register(4, nullptr);
        for (auto& m : multiscalers) MP788x::InstallLibrary(m.CardModel(), nullptr);
        MGlobals::SetProcessEndHook(nullptr);
        MGlobals::SetFatalCloseHook(nullptr);
        MGlobals::fSystemBusy = false;
        Serial::SetReplyTimeoutFactor(1);
    }

    static void Save(const char* section, const char* key, const QVariant& value) {
        MGlobals::SaveSetting(VersionInfo::Title(), QString::fromUtf8(section), QString::fromUtf8(key), value);
    }
    static QString Get(const char* section, const char* key) {
        return MGlobals::GetSetting(VersionInfo::Title(), QString::fromUtf8(section), QString::fromUtf8(key), QStringLiteral("<unset>"));
    }

    // The simulated card, everything else absent.
    void SimulatedInstrument() { Save("DAQCard", "Type", 99); }

    // The demonstration configuration as a user opens it: its file loaded, the program's own
    // objects made (but the temperature controller, which has its own simulator on a serial
    // port), the spectrometer's first configuration chosen at its chooser; `newMeasurement`
    // answers the new-measurement chooser that ends the load; `hostMade` runs once the window
    // and its host are made, before the load.
    void LoadDemonstration(std::function<int(QDialog&)> newMeasurement, const char* file = "SimulatedInstrument.reg",
                           const std::function<void()>& hostMade = {}) {
        ASSERT_TRUE(MRegistryUtil::LoadRegFile(TestMain::SourceDir() + QStringLiteral("/resources/Config/") + QString::fromLatin1(file)));
        presentMode.reset();
        MakeWindowAndHost();
        if (hostMade) hostMade();
        FSplash::ShowSplash();
        ChooseFirstSpectrometerConfiguration();
        prompt.QueueModal(std::move(newMeasurement));
        host->Load();
    }

    // The window and its host with the program's own objects, but the graph (the fixture's) and,
    // unless asked for (a test that serves it a simulator on a serial port), the temperature
    // controller (absent).
    void MakeWindowAndHost(bool programsTempControl = false) {
        window = std::make_unique<AFMain>();
        MainWindowObjects o = MainWindowObjects::Defaults();
        o.Graph = [this](AFMain&) { return &graph; };
        if (!programsTempControl) o.TempControl = [] { return std::make_unique<AbsentTempControl>(); };
        host = std::make_unique<MainWindowHost>(*window, std::move(o));
        host->EndProgram = [](int code) { throw ProgramEnd{code}; };
    }

    // The answer to the spectrometer's configuration chooser of the load: its first entry.
    void ChooseFirstSpectrometerConfiguration() {
        prompt.QueueModal([](QDialog& d) {
            auto& chooser = dynamic_cast<FRQConfig&>(d);
            chooser.ConfigList()->setCurrentRow(0);
            chooser.ButtonClick(0);
            return chooser.result();
        });
    }

    // What a user does before measuring the simulated sample: a source switched on (the laser's
    // output when the laser is connected, else the hub's LED) and the spectrometer's shutter
    // opened, so the sample is lit and its light reaches the detector.
    void LightTheSample() {
        ASSERT_TRUE(window->Instruments);
        ITavorin* laser = window->Instruments->Tavorin();
        IKVHub* led = window->Instruments->KVHub();
        if (laser && laser->fConnected()) laser->SetPower(true);
        else if (led) led->SetBVPowerOn(true);
        if (IQV* qv = window->Instruments->QV()) qv->SetShutter(EShutter::ShutterOpen);
        ASSERT_TRUE((laser && laser->Power()) || (led && led->BVPowerOn())) << "no source could be switched on";
    }

    MainWindowObjects Objects() {
        MainWindowObjects o;
        o.COMPortManager = [this] {
            trace.push_back("new COMPortManager");
            return std::make_unique<FakeCOMPorts>(trace);
        };
        o.DAQCard = [this](ICardHost& h) {
            trace.push_back("new DAQCard");
            auto card = std::make_unique<CDAQCard>(h);
            QObject::connect(card.get(), &QObject::destroyed, [this] { trace.push_back("~DAQCard"); });
            return card;
        };
        o.Devices = [this]() -> std::unique_ptr<IDevices> {
            trace.push_back("new Devices");
            if (realDevices) {
                auto d = std::make_unique<CDevices>();
                registry = d.get();
                return d;
            }
            auto registry = std::make_unique<Released<FakeDevices>>(trace, "Devices");
            for (const auto& [df, connector] : devices) registry->Register(df, connector);
            return registry;
        };
        o.KVHub = [this](bool present, MainWindowHost& h) -> std::unique_ptr<IKVHub> {
            trace.push_back(present ? "new KVHub(present)" : "new KVHub");
            if (realHub) return realHub(h);
            auto fake = std::make_unique<Released<FakeKVHub>>(trace, "KVHub");
            // Its range changes, LED output and shutdown go into the trace, and the detector
            // module's question.
            fake->Calls.Forward = [this](const QString& c) {
                const QString member = CallLog::MemberOf(c);
                if (member == QLatin1String("SetTACRange") || member == QLatin1String("SetBVPowerOn") || member == QLatin1String("Shutdown"))
                    trace.push_back("KVHub." + c.toStdString());
            };
            fake->Present = hub.present;
            fake->USB = hub.usb;
            fake->TAC = hub.tac;
            fake->Thermo = hub.thermo;
            fake->Brevita = hub.brevita;
            fake->Rate = hub.ledRate;
            fake->MRV = hub.mrv;
            fake->RangeNs = hub.tacRange;
            fake->RangeStr = hub.tacRangeStr;
            fake->Asks.Forward = [this](const QString& q) {
                if (q == QLatin1String("MRV_IsPresent")) trace.push_back("KVHub.MRV_IsPresent");
            };
            if (hub.failShutdown) fake->OnCommand = [](const QString& c) {
                if (c == QLatin1String("Shutdown")) throw AppError(5, QStringLiteral("CKVHub"), QStringLiteral("port already closed"));
            };
            return fake;
        };
        o.LightSource = [this] {
            trace.push_back("new LightSource");
            auto source = std::make_unique<Released<FakeLightSource>>(trace, "LightSource");
            source->Name = lightSource;
            source->Calls.ForwardTo(trace, "CLightSource.");
            return source;
        };
        o.Tavorin = [this] {
            trace.push_back("new Tavorin");
            auto laser = std::make_unique<Traced<FakeTavorin>>(trace, "Tavorin");
            laser->Driver = true;
            laser->Name = QStringLiteral("PDL 808");
            laser->Connects = tavorinConnects;
            return laser;
        };
        o.MCBox = [this] {
            trace.push_back("new MCBox");
            auto box = std::make_unique<Released<FakeMCBox>>(trace, "MCBox");
            box->DeviceName = QStringLiteral("MC");
            return box;
        };
        o.QV = [this] {
            trace.push_back("new QV");
            auto optics = std::make_unique<Traced<FakeQV>>(trace, "QV");
            optics->IsPresent = qvPresent;
            optics->Initialises = qvInitOK;
            optics->DeviceName = QStringLiteral("QV");
            return optics;
        };
        o.Celvista = [this] {
            trace.push_back("new Celvista");
            auto raman = std::make_unique<Traced<FakeCelvista>>(trace, "Celvista");
            raman->IsPresent = celvistaPresent;
            raman->Initialised = celvistaInitOK;
            raman->Type = ramanType;
            raman->DeviceName = QStringLiteral("Raman");
            raman->System = QStringLiteral("LabRaman");
            return raman;
        };
        o.TempControl = [this] {
            trace.push_back("new TempControl");
            auto controller = std::make_unique<Released<FakeTempControl>>(trace, "TempControl");
            controller->Initialised = tempInitOK;
            controller->ReadingText = QStringLiteral(" 20.0 °C ");
            controller->Polled = true;
            return controller;
        };
        o.Graph = [this](AFMain&) { return &graph; };
        // The microscope library: its start-up and closing calls join the trace.
        o.MicroscopeLibrary = [this]() -> std::unique_ptr<Oculith> {
            auto lib = std::make_unique<FakeOculith>();
            lib->Calls.Forward = [this](const QString& c) {
                trace.push_back(c == QLatin1String("StartUp")     ? std::string("Oculith(76)")
                                : c == QLatin1String("CloseDown") ? std::string("Oculith(51)")
                                                                  : "Oculith." + c.toStdString());
            };
            return lib;
        };
        return o;
    }

    // Window and host with recording fakes; nothing loaded yet. The splash is up, as after the
    // entry procedure.
    MainWindowHost& Make() {
        presentMode.reset();
        window = std::make_unique<AFMain>();
        host = std::make_unique<MainWindowHost>(*window, Objects());
        host->EndProgram = [](int code) { throw ProgramEnd{code}; };
        if (desktop) host->IsOnDesktop = [this](const QRect& r) { return desktop->contains(r); };
        FSplash::ShowSplash();
        return *host;
    }

    // The load, with the new-measurement chooser it ends with cancelled.
    MainWindowHost& Loaded() {
        MainWindowHost& h = Make();
        prompt.QueueModal([this](QDialog& chooser) {
            trace.push_back(chooser.objectName().toStdString() + "(CurrentMode=" + std::to_string(PresentMode(*window)) + ")");
            return int(QDialog::Rejected);
        });
        h.Load();
        return *host;
    }

    // The log's lines without the time stamp ("Information - text" etc. kept as "text").
    static QStringList LogLines() {
        QFile f(AppPaths::LogFilePath());
        if (!f.open(QIODevice::ReadOnly)) return {};
        QStringList out;
        for (QString line : QString::fromLatin1(f.readAll()).split(QStringLiteral("\r\n"))) {
            const int marker = line.indexOf(QStringLiteral(" - "));
            if (line.size() > 8 && line.at(2) == QLatin1Char(':') && marker > 0) line = line.mid(marker + 3);
            out << line;
        }
        return out;
    }
    static bool Logged(const QString& text) { return LogLines().contains(text); }
    static qsizetype LogIndex(const QString& text) { return LogLines().indexOf(text); }

    // The entries of the trace that start with one of the prefixes, in order.
    Trace Only(std::initializer_list<const char*> prefixes) const {
        Trace out;
        for (const std::string& t : trace)
            for (const char* p : prefixes)
                if (t.rfind(p, 0) == 0) {
                    out.push_back(t);
                    break;
                }
        return out;
    }

    TestHome home;
    Ui::ScriptedPrompt prompt;
    FakeGraph graph;
    Trace trace;
    TracedMultiscaler multiscalers[3] = {{MP788x::Card::P7886, "P7886", trace},
                                         {MP788x::Card::P7887, "P7887", trace},
                                         {MP788x::Card::P7888, "P7888", trace}};
    HubConfig hub;
    // Where the hub TDC card's range stands when the card opens (an index of the range table).
    qint16 tdcRange = 0;
    DeviceMap devices;
    // The program's own device registry instead of the recording one (kept by the host).
    bool realDevices = false;
    CDevices* registry = nullptr;
    // Makes the program's own hub object instead of the recording one.
    std::function<std::unique_ptr<IKVHub>(MainWindowHost&)> realHub;
    QString lightSource = QStringLiteral("Chromivo");
    bool tavorinConnects = false;
    bool qvPresent = false, qvInitOK = true;
    bool celvistaPresent = false, celvistaInitOK = true;
    qint32 ramanType = 0;
    bool tempInitOK = true;
    std::optional<QRect> desktop;
    std::unique_ptr<AFMain> window;
    // The present mode of the window (the test's own, put back before the window goes).
    std::optional<ScopedMode> presentMode;
    std::unique_ptr<MainWindowHost> host;
};
