#pragma once
// A main window over the shared instrument fakes (the Raman link and light source as HwFakes.h
// sets them up), as the hardware tree reads them, and a simulated acquisition card whose
// reported type the test chooses.
#include "ScopedMode.h"
#include "AFMain.h"
#include "CDAQCard.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "FakeGraph.h"
#include "HardwareTreeModel.h"
#include "QuietCardHost.h"
#include "FakeInstrumentObjects.h"
#include "HwFakes.h"
#include "MGlobalsFatal.h"
#include "MGlobalsSettings.h"
#include "MGlobalsTables.h"
#include "MeasurementTree.h"
#include "ScriptedPrompt.h"
#include "TestHome.h"
#include "AppPaths.h"
#include "VersionInfo.h"
#include <optional>
#include <QFile>
#include "WorkingStore.h"
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <memory>

// The least a simulated card needs of its window.
// The tree's tests show every trace.
class HwTreeCardHost : public QuietCardHost {
public:
    using QuietCardHost::QuietCardHost;
    bool AllTracesView() const override { return true; }
};

class HwTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        MGlobals::SetProcessEndHook([](int code) { throw HwFatal{code}; });
        AsRamanLink(raman);
        AsChromivo(light);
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
    }
    void TearDown() override {
        w.DAQCard = nullptr;
        card.reset();
        keeper.Clear();
        presentMode.reset();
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
        presentMode.emplace(w, static_cast<qint16>(mode));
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
    // The present mode of the window (the test's own, put back before the window goes).
    std::optional<ScopedMode> presentMode;
    FakeGraph graph;
    HwTreeCardHost cardHost{w};
    std::unique_ptr<CDAQCard> card;
    MeasurementTree tree;
    CTreeItemStorageIUnknown keeper;
    FakeInstrumentObjects objects;
    FakeCelvista raman;   // answered by the objects when a test puts it there
    FakeLightSource light;
    qint32 root = 0;
};
