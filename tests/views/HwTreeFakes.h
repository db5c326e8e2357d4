#pragma once
// Fakes of the instrument objects the hardware tree reads (hub, device registry, laser,
// spectrometer optics, Raman link, light source), a main window that reaches them, and a
// simulated acquisition card whose reported type the test chooses. Each fake starts from the
// object's absent answers and overrides what the tree reads.
#include "AFMain.h"
#include "AppError.h"
#include <QSet>
#include "CDAQCard.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "FakeGraph.h"
#include "HardwareTreeModel.h"
#include "QuietCardHost.h"
#include "ICelvista.h"
#include "FakeDevices.h"
#include "FakeInstrumentObjects.h"
#include "FakeKVHub.h"
#include "ILightSource.h"
#include "FakeQV.h"
#include "FakeTavorin.h"
#include "MGlobalsFatal.h"
#include "MGlobalsSettings.h"
#include "MGlobalsTables.h"
#include "MeasurementTree.h"
#include "ScriptedPrompt.h"
#include "TestHome.h"
#include "AppPaths.h"
#include "VersionInfo.h"
#include <QFile>
#include "WorkingStore.h"
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <memory>

struct HwFatal {
    int code;
};

class HwFakeCelvista : public AbsentCelvista {
public:
    bool Present() const override { return true; }
    QString SystemName() const override { return QStringLiteral("Raman"); }
    void Initialise() override {}
    bool InitOK() const override { return true; }
    qint32 RamanType() const override { return Type; }
    void SetHoleSize(float) override {}
    void SetMicroscopeMode(qint32 m) override { Mode = m; }
    qint32 MicroscopeMode() const override { return Mode; }
    qint32 Shutter() const override { return ShutterState; }
    qint32 DeviceType() const override { return 23; }
    double FilterValue() const override { return 1.5; }
    qint32 Grating() const override { return 600; }
    double SlitSize() const override { return 200.0; }
    double HoleSize() const override { return 75.0; }
    qint32 NumberOfGratings() const override { return Gratings; }
    qint32 NumberOfDiscreteSlits() const override { return Slits; }
    qint32 NumberOfDiscreteHoles() const override { return Holes; }
    qint32 NumberOfEdgeFilters() const override { return Edges; }
    qint32 NumberOfEmissionFilters() const override { return Emissions; }
    QString ActiveEdgeFilterName() const override { return QStringLiteral("LP 500"); }
    QString ActiveEmissionFilterName() const override { return QStringLiteral("BP 650"); }

    qint32 Type = 0, Mode = 0, ShutterState = 2, Gratings = 2, Slits = 3, Holes = 3, Edges = 2, Emissions = 0;
};

class HwFakeLightSource : public AbsentLightSource {
public:
    QString Source() const override { return Name; }
    bool DelayEdit() const override { return DelayOn; }
    bool DurationEdit() const override { return DurationOn; }
    bool RateEdit() const override { return RateOn; }
    qint32 Delay() const override { return 10; }
    qint32 Duration() const override { return 40; }

    QString Name = QStringLiteral("Chromivo");
    bool DelayOn = true, DurationOn = true, RateOn = false;
};

// The least a simulated card needs of its window.
// The tree's tests show every trace.
class HwCardHost : public QuietCardHost {
public:
    using QuietCardHost::QuietCardHost;
    bool AllTracesView() const override { return true; }
};

class HwTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        MGlobals::SetProcessEndHook([](int code) { throw HwFatal{code}; });
        Save(QStringLiteral("Settings"), QStringLiteral("UseDiskStore"), QStringLiteral("False"));
        Save(QStringLiteral("DAQCard"), QStringLiteral("Type"), DAQCardType::Simulated);
        card = std::make_unique<CDAQCard>(cardHost);
        card->setRTPreset(30);
        card->setPeakPreset(10000);
        w.DAQCard = card.get();
        keeper.Initialise(tree);
        w.TreeModel = &tree;
        w.TreeItemStore = &keeper;
        w.cwgGraph = &graph;
        // A valid hub with its TAC board at 50 ns, its delay board (coaxial delay 12 ns) and the
        // LED source (1 MHz, sync delay 20 ns, off); a laser that reads "Ready" with a delay of
        // 5; optics with an R928 at 950 V (switched in by the tests); the light source.
        FakeKVHub& hub = objects.Hub;
        hub.Present = hub.Valid = hub.TAC = hub.Delays = hub.Brevita = true;
        hub.RangeNs = 50.0;
        hub.RangeStr = QStringLiteral("50ns");
        hub.BVRateText = QStringLiteral("1MHz");
        hub.BVDelayNs = 20;
        hub.CoaxNs = 12;
        objects.Laser.StatusText = QStringLiteral("Ready");
        objects.Laser.DelaySteps = 5;
        objects.Optics.SCDName = QStringLiteral("R928");
        objects.Optics.Bias = 950;
        objects.Answer.LightSource = &light;
        w.Instruments = &objects;
        root = tree.Add(0, MeasurementTree::Last, QStringLiteral("ROOT"), QStringLiteral("Lifetime"), QStringLiteral("TICK"));
        MGlobals::CurrentMode = 0;
    }
    void TearDown() override {
        w.DAQCard = nullptr;
        card.reset();
        keeper.Clear();
        MGlobals::CurrentMode = 0;
        MGlobals::SetProcessEndHook(nullptr);
    }

    static void Save(const QString& section, const QString& key, const QVariant& value) {
        MGlobals::SaveSetting(VersionInfo::Title(), section, key, value);
    }
    // Registers the devices at their positions (nm, degrees, turret position), with a filter
    // of 0.5, a 1200 g/mm grating, a slit of 100 and a hole of 50.
    void Place(std::initializer_list<std::pair<const qint32, double>> positions) {
        objects.Registry.Devices.clear();
        for (const auto& [df, pos] : positions) {
            FakeDevices::Device& d = objects.Registry.Register(df, 0, DevicePos::FromDouble(pos));
            d.Filter = 0.5;
            d.Grating = 1200;
            d.Slit = 100.0;
            d.HoleSize = 50.0;
        }
    }
    // The card type the card reports (the object stays the simulated card).
    void ReportCardType(qint32 type) { Save(QStringLiteral("DAQCard"), QStringLiteral("Type"), type); }

    // Builds the tree as a mode's initialisation does.
    QString Build(qint32 mode) {
        MGlobals::CurrentMode = static_cast<qint16>(mode);
        w.InitHardwareTree(mode);
        return Model().Dump();
    }
    HardwareTreeModel& Model() { return w.HardwareTree(); }
    static QString LogText() {
        QFile f(AppPaths::LogFilePath());
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromLatin1(f.readAll());
    }
    QString Text(const char* key) { return Model().Node(QString::fromLatin1(key)).Text; }
    QString Image(const char* key) { return Model().Node(QString::fromLatin1(key)).Image; }
    QStringList Groups() { return Model().Children(QStringLiteral("ROOT")); }

    // A current item for the MCS modes.
    std::shared_ptr<CTreeItem> CurrentItem() {
        const qint32 h = tree.Add(root, MeasurementTree::Child, QStringLiteral("Plot-1"), QStringLiteral("Decay"), QStringLiteral("CROSS"));
        auto item = std::make_shared<CTreeItem>();
        item->SetPlotIndex(1);
        keeper.SetItemData(h, item);
        w.hCurrentItem = h;
        return item;
    }

    TestHome home;
    Ui::ScriptedPrompt prompt;
    AFMain w;
    FakeGraph graph;
    HwCardHost cardHost{w};
    std::unique_ptr<CDAQCard> card;
    MeasurementTree tree;
    CTreeItemStorageIUnknown keeper;
    FakeInstrumentObjects objects;
    HwFakeCelvista raman;   // answered by the objects when a test puts it there
    HwFakeLightSource light;
    qint32 root = 0;
};
