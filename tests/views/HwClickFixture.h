#pragma once
#include "ScopedMode.h"
#include "QuietCardHost.h"
// A main window with a small hardware tree, the shared instrument fakes (the Raman link, light
// source and controller as HwFakes.h sets them up) writing their commands into one call list,
// a scripted prompt and (on request) a real acquisition card: simulated, or the hub's TDC card
// over a driver double that keeps its presets and records its calls.
#include "AFMain.h"
#include "AppPaths.h"
#include "CDAQCard.h"
#include "CTreeItemStorageIUnknown.h"
#include "FBrevita.h"
#include "FTACRange.h"
#include "FTurretControl.h"
#include "FakeGraph.h"
#include "HardwareTreeModel.h"
#include "FakeInstrumentObjects.h"
#include "HwFakes.h"
#include "ICardDriver.h"
#include "ICardHost.h"
#include "MGlobalsFatal.h"
#include "MGlobalsSettings.h"
#include "MGlobalsTables.h"
#include "MeasurementTree.h"
#include "NullTDCDriver.h"
#include "ScriptedPrompt.h"
#include "TestHome.h"
#include "VersionInfo.h"
#include "WorkingStore.h"
#include <optional>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

// Answers every pop-up menu that opens while it lives, as a user would: notes the menu's
// title, entries and check marks, then chooses the entry Pick (from 1) with the keyboard, or
// closes the menu with Escape when Pick is 0.
class MenuAnswerer : public QObject {
public:
    struct Opening {
        QString title;
        QStringList texts;
        QList<bool> checked;
    };
    explicit MenuAnswerer(int pick = 0) : Pick(pick) { qApp->installEventFilter(this); }
    ~MenuAnswerer() override { qApp->removeEventFilter(this); }

    int Pick;
    std::vector<Opening> openings;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* menu = qobject_cast<QMenu*>(watched);
        if (!menu || event->type() != QEvent::Show) return false;
        Opening seen{menu->title(), {}, {}};
        for (QAction* a : menu->actions()) {
            seen.texts << a->text();
            seen.checked << a->isChecked();
        }
        openings.push_back(seen);
        // The answer comes once the menu waits for the user.
        const int pick = Pick;
        QTimer::singleShot(0, menu, [menu, pick] {
            if (pick == 0) {
                QTest::keyClick(menu, Qt::Key_Escape);
                return;
            }
            for (int i = 0; i < pick; ++i) QTest::keyClick(menu, Qt::Key_Down);
            QTest::keyClick(menu, Qt::Key_Return);
        });
        return false;
    }
};

class HwRecordingTDC : public NullTDCDriver {
public:
    explicit HwRecordingTDC(CallLog& c) : calls(c) {}
    void SetRunTimePreset(qint32 v) override { rt = v; }
    qint32 RunTimePreset() override { return rt; }
    void SetPeakPreset(qint32 v) override { peak = v; }
    qint32 PeakPreset() override { return peak; }
    void SetSweepsPreset(qint32 v) override { sweeps = v; }
    qint32 SweepsPreset() override { return sweeps; }
    void ConfigureMCSmode(double ns) override { calls.Add(QStringLiteral("TDCConfigureMCSmode(%1)").arg(ns)); }
    void TDC_Initialise() override { calls.Add(QStringLiteral("TDC_Initialise")); }
    bool EraseCard() override {
        calls.Add(QStringLiteral("EraseCard"));
        return true;
    }
    CallLog& calls;
    qint32 rt = 0, peak = 0, sweeps = 0;
};

// The card's side: the fixture's own keeper and graph, no current item.
class HwClickCardHost : public QuietCardHost {
public:
    HwClickCardHost(AFMain& w, CTreeItemStorageIUnknown& keeper, IGraph& graph)
        : QuietCardHost(w), m_keeper(keeper), m_graph(graph) {}
    qint32 CurrentItemHandle() const override { return 0; }
    CTreeItemStorageIUnknown& TreeItemStore() override { return m_keeper; }
    qint32 CurrentPlotIndex() const override { return 0; }
    bool AllTracesView() const override { return false; }
    bool SAFEMode() const override { return false; }
    IGraph& Graph() override { return m_graph; }

private:
    CTreeItemStorageIUnknown& m_keeper;
    IGraph& m_graph;
};

class HwClickTest : public ::testing::Test {
protected:
    void SetUp() override {
        MGlobals::SetProcessEndHook([](int code) { throw HwFatal{code}; });
        WorkingStore::InitDiskStore();
        keeper.Initialise(mtree);
        // Every object there; their commands go into the calls.
        LikeTheFixturesHub(hub);
        devices.Calls.Forward = [this](const QString& c) { calls.Add(c); };
        tavorin.Name = QStringLiteral("PDL");
        tavorin.DelaySteps = 7;
        tavorin.Calls.Forward = [this](const QString& c) { calls.Add(QStringLiteral("Tavorin.") + c); };
        qv.SCDName = QStringLiteral("S1");
        qv.Limit = 1000;
        qv.Calls.Forward = [this](const QString& c) { calls.Add(QStringLiteral("QV.") + c); };
        inst.Answer.QV = &qv;
        // The Raman microscope, its shutter closed; its choices come from the registry.
        AsRamanLink(celvista);
        AsChromivo(light);
        AsPolledController(temp);
        celvista.Type = 1;
        celvista.ShutterState = 3;
        celvista.Gratings = celvista.Slits = celvista.Holes = celvista.Edges = celvista.Emissions = 0;
        celvista.Calls.Forward = [this](const QString& c) { calls.Add(c); };
        light.Name = QStringLiteral("Xe flash");
        light.DurationPercent = 50;
        inst.Answer.Celvista = &celvista;
        inst.Answer.TempControl = &temp;
        inst.Answer.LightSource = &light;
        w.Instruments = &inst;
        presentMode.emplace(w, 1);
        // A small tree: the acquisition group with its presets and a few optics nodes.
        HardwareTreeModel& t = w.HardwareTree();
        t.Add(QString(), QStringLiteral("ROOT"), QStringLiteral("System Hardware"), QStringLiteral("PLUS"));
        t.Add(QStringLiteral("ROOT"), QStringLiteral("MOTOR"), QStringLiteral("Optics"), QStringLiteral("PLUS"));
        t.Add(QStringLiteral("ROOT"), QStringLiteral("KVHUB"), QStringLiteral("Data Acquisition"), QStringLiteral("PLUS"));
        t.Add(QStringLiteral("KVHUB"), QStringLiteral("NSDELAY"), QStringLiteral("Coaxial Delay: 0ns"), QStringLiteral("DELAY"));
        t.Add(QStringLiteral("KVHUB"), QStringLiteral("TACRANGE"), QStringLiteral("TAC Range: 50ns"), QStringLiteral("RANGE"));
        t.Add(QStringLiteral("KVHUB"), QStringLiteral("RTPRESET"), QStringLiteral("RT Preset: 0 seconds"), QStringLiteral("RT"));
        t.Add(QStringLiteral("KVHUB"), QStringLiteral("PEAKPRESET"), QStringLiteral("Peak Preset: 0 counts"), QStringLiteral("PEAK"));
    }
    void TearDown() override {
        // A click swallows what its steps raise, also the scripted prompt's complaint about a
        // box the test did not expect: it must not go unnoticed.
        if (!promptErrorExpected) {
            EXPECT_FALSE(LogText().contains(QStringLiteral("ScriptedPrompt:"))) << "a box nobody scripted was asked";
        }
        w.DAQCard = nullptr;
        card.reset();
        CardDriverRegistry::Register(DAQCardType::TDC, nullptr);
        keeper.Clear();
        WorkingStore::Release();
        presentMode.reset();
        MGlobals::SetProcessEndHook(nullptr);
    }

    // A hub that answers, with its TAC board at 50 ns, its sample thermometer and the LED
    // source (sync delay 12 ns, off, no password); its commands go into the calls.
    void LikeTheFixturesHub(FakeKVHub& h) {
        h.Present = h.TAC = h.Thermo = h.Brevita = true;
        h.RangeNs = 50.0;
        h.RangeStr = QStringLiteral("50ns");
        h.BVDelayNs = 12;
        h.Calls.Forward = [this](const QString& c) { calls.Add(c); };
    }

    // A card of the type (99 simulated, 4 the hub's TDC card over HwRecordingTDC).
    CDAQCard& MakeCard(qint32 type) {
        if (type == DAQCardType::TDC) {
            CardDriverRegistry::Register(DAQCardType::TDC, [this](ICardHost&) {
                auto d = std::make_unique<HwRecordingTDC>(calls);
                tdc = d.get();
                return d;
            });
        }
        MGlobals::SaveSetting(QStringLiteral("Kestrova"), QStringLiteral("DAQCard"), QStringLiteral("Type"), type);
        card = std::make_unique<CDAQCard>(cardHost);
        w.DAQCard = card.get();
        calls.Clear();
        return *card;
    }

    // Answers the LED source's window that a click opens by closing it; ledFocus is the control
    // the window was to give the focus to (-1 while it has not opened).
    void QueueLedWindow() {
        prompt.QueueModal([this](QDialog& d) {
            ledFocus = dynamic_cast<FBrevita&>(d).FocusOn();
            return int(QDialog::Rejected);
        });
    }
    // Answers the time-range window that a click opens by closing it; rangeWindows counts the
    // windows that opened, rangeTDCLayout is whether the last one had the hub TDC card's layout.
    void QueueRangeWindow(int times = 1) {
        for (int i = 0; i < times; ++i)
            prompt.QueueModal([this](QDialog& d) {
                ++rangeWindows;
                rangeTDCLayout = dynamic_cast<FTACRange&>(d).TDCLayout();
                return int(QDialog::Rejected);
            });
    }
    // Answers the sample turret window with a position (0: Cancel).
    void QueueTurretWindow(qint32 position) {
        prompt.QueueModal([position](QDialog& d) {
            auto& turret = dynamic_cast<FTurretControl&>(d);
            if (position == 0) {
                turret.reject();
            } else {
                turret.SelectPosition(position);
                turret.OK();
            }
            return turret.result();
        });
    }

    // A press and a click on the same node, as the mouse does it.
    void Click(const QString& key) {
        w.tvHardware_MouseDown(key);
        w.tvHardware_NodeClick(key);
    }
    void Click(const char* key) { Click(QString::fromLatin1(key)); }
    QString Text(const char* key) {
        const HardwareNode* n = w.HardwareTree().Find(QString::fromLatin1(key));
        return n ? n->Text : QStringLiteral("<none>");
    }
    QString Image(const char* key) {
        const HardwareNode* n = w.HardwareTree().Find(QString::fromLatin1(key));
        return n ? n->Image : QStringLiteral("<none>");
    }
    static QString Setting(const char* section, const char* key) {
        return MGlobals::GetSetting(VersionInfo::Title(), QString::fromLatin1(section), QString::fromLatin1(key),
                                    QStringLiteral("<unset>"));
    }
    static QString LogText() {
        QFile f(AppPaths::LogFilePath());
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromLatin1(f.readAll());
    }
    // The message boxes and input boxes asked so far, as "kind|title|text".
    QStringList Asked() const {
        QStringList out;
        for (const auto& a : prompt.Asks())
            out << QStringLiteral("%1|%2|%3").arg(Ui::ScriptedPrompt::KindName(a.kind), a.Title, a.Text);
        return out;
    }

    bool promptErrorExpected = false;
    qint32 ledFocus = -1;
    int rangeWindows = 0;
    bool rangeTDCLayout = false;
    TestHome home;
    Ui::ScriptedPrompt prompt;
    AFMain w;
    // The present mode of the window (the test's own, put back before the window goes).
    std::optional<ScopedMode> presentMode;
    CallLog calls;   // what the instrument, the card and the window's procedures were told, in order
    FakeInstrumentObjects inst;
    FakeKVHub& hub = inst.Hub;
    FakeDevices& devices = inst.Registry;
    FakeTavorin& tavorin = inst.Laser;
    FakeQV& qv = inst.Optics;
    FakeCelvista celvista;
    FakeTempControl temp;
    FakeLightSource light;
    MeasurementTree mtree;
    CTreeItemStorageIUnknown keeper;
    FakeGraph graph;
    HwClickCardHost cardHost{w, keeper, graph};
    std::unique_ptr<CDAQCard> card;
    HwRecordingTDC* tdc = nullptr;
};
