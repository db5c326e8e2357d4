#pragma once
#include <optional>
#include <QTimer>
#include <functional>
// A main window over a measurement tree, its item keeper, a fake graph, instrument fakes and a
// real acquisition card (simulated by default), driven by a fake clock. The card's host
// forwards the events to the window's handlers; events, the optics' shutter moves and the
// hub's display go into one ordered trace.
#include "ScopedMode.h"
#include "AFMain.h"
#include "CDAQCard.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "CommandDispatcher.h"
#include "Clock.h"
#include "FakeGraph.h"
#include "ICardEvents.h"
#include "ICardHost.h"
#include "FakeInstrumentObjects.h"
#include "SimCardDriver.h"
#include "MGlobals.h"
#include "MGlobalsFatal.h"
#include "MGlobalsTables.h"
#include "MTVOverlay.h"
#include "MeasurementTree.h"
#include "Vb.h"
#include "ScriptedPrompt.h"
#include "StatusPanelBar.h"
#include "TCalTableScope.h"
#include "TestHome.h"
#include "Tool.h"
#include "ToolBarModel.h"
#include "WorkingStore.h"
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

struct RunFatal {
    int code;
};

class WindowCardHost : public ICardHost, public ICardEvents {
public:
    WindowCardHost(AFMain& w, std::vector<std::string>& trace) : m_w(w), m_trace(trace) {}
    qint32 CurrentItemHandle() const override { return m_w.hCurrentItem; }
    CTreeItemStorageIUnknown& TreeItemStore() override { return *m_w.TreeItemStore; }
    qint32 CurrentPlotIndex() const override { return m_w.iCurrentIndex; }
    bool AllTracesView() const override { return m_w.fAllTraces; }
    bool ReverseX() const override { return false; }
    bool RatemetersOn() const override { return false; }
    qint32 RatemeterPeriod() const override { return 1; }
    void SetRateRefreshDue(bool) override {}
    bool AcquireBlind() const override { return m_w.fAcquireBlind; }
    bool SAFEMode() const override { return m_w.fSAFEMode; }
    bool SAFEPeakMatch() const override { return m_w.fPeakMatch; }
    void SetSAFEBalancerOpen(bool open) override { m_w.fSAFEBalancerOpen = open; }
    IGraph& Graph() override { return *m_w.cwgGraph; }
    double GetMax(double maximum) override { return maximum * 1.3 + 1; }
    void FixYLog() override {}
    void SetInfoPanelText(const QString& key, const QString& text) override {
        if (StatusPanel* p = m_w.sbarInfo->Panel(key)) p->SetText(text);
    }
    void SetStatusPanelText(const QString& key, const QString& text) override { SetInfoPanelText(key, text); }
    bool StatusPanelVisible(const QString&) const override { return false; }
    void UpdateTCalValue() override {}
    void SetBGRateTimer(qint32, bool) override {}
    bool SpectrometerOpticsPresent() const override { return optics; }
    void OpenCCDshutter() override { m_trace.push_back("OpenCCDshutter"); }
    void CloseCCDshutter() override { m_trace.push_back("CloseCCDshutter"); }

    void AcquireStarted() override {
        m_trace.push_back("AcquireStarted");
        m_w.DAQCard_AcquireStarted();
    }
    void AcquireComplete(bool& CancelErase) override {
        m_trace.push_back("AcquireComplete");
        if (BeforeCompletion) BeforeCompletion();
        m_w.DAQCard_AcquireComplete(CancelErase);
    }
    void PresetReached(qint32& Reason) override {
        m_trace.push_back("PresetReached(" + std::to_string(Reason) + ")");
        m_w.DAQCard_PresetReached(Reason);
    }
    void BeforeTick(bool& Cancel) override { m_w.DAQCard_BeforeTick(Cancel); }
    void Tick() override { m_w.DAQCard_Tick(); }

    bool optics = true;
    // Called as the card's completion begins, before the window's.
    std::function<void()> BeforeCompletion;

private:
    AFMain& m_w;
    std::vector<std::string>& m_trace;
};

// Device n stands at 100 n + 0.4, registered or not.
class RunDevices : public FakeDevices {
public:
    double Pos(qint32 df) override {
        FakeDevices::Pos(df);
        return 100.0 * df + 0.4;
    }
};

class RunTest : public ::testing::Test {
protected:
    void SetUp() override {
        Clock::Install(&clock);
        MGlobals::SetProcessEndHook([](int code) { throw RunFatal{code}; });
        WorkingStore::InitDiskStore();
        keeper.Initialise(tree);
        MTVOverlay::SetTree(&overlays);
        w.TreeModel = &tree;
        w.TreeItemStore = &keeper;
        w.cwgGraph = &graph;
        for (int i = 0; i < 100; ++i) graph.AddPlot();
        graph.AddPlot().SetName(QStringLiteral("Active"));
        IGraphCursor& c = graph.AddCursor();
        c.SetName(QStringLiteral("Active"));
        c.SetPlot(101);
        presentMode.emplace(w, MGlobals::EMode::TCSPC);
        w.fAllTraces = false;
        root = tree.Add(0, MeasurementTree::Last, QStringLiteral("ROOT"), QStringLiteral("Lifetime"), QStringLiteral("TICK"));
        auto r = std::make_shared<CTreeItem>();
        r->SetItemType(TreeItemType::NoData);
        keeper.SetItemData(root, r);

        w.Commands = &commands;
        Equip(instruments);
        w.Instruments = &instruments;
    }
    void TearDown() override {
        pump.stop();
        card.reset();
        w.DAQCard = nullptr;
        w.Instruments = nullptr;
        MTVOverlay::SetTree(nullptr);
        keeper.Clear();
        WorkingStore::Release();
        presentMode.reset();
        MGlobals::SetProcessEndHook(nullptr);
        Clock::Install(nullptr);
    }

    // The instrument as the window reaches it: the optics (a test that takes them away tells
    // the card host too) record their shutter moves in the trace, a valid hub records the clearing of its display
    // there, device n stands at 100 n + 0.4, and the laser is as set (not connected at first).
    void Equip(FakeInstrumentObjects& o) {
        o.Answer.QV = &o.Optics;
        o.Answer.Devices = &positions;
        o.Optics.Calls.Forward = [this](const QString& call) {
            if (CallLog::MemberOf(call) == QLatin1String("SetShutter")) trace.push_back("QV." + call.toStdString());
        };
        o.Hub.Valid = true;
        o.Hub.Calls.Forward = [this](const QString& call) {
            if (call == QLatin1String("ClearDisplay")) trace.push_back("ClearDisplay");
        };
    }

    CDAQCard& MakeCard(qint32 type = DAQCardType::Simulated) {
        MGlobals::SaveSetting(QStringLiteral("Kestrova"), QStringLiteral("DAQCard"), QStringLiteral("Type"), type);
        card = std::make_unique<CDAQCard>(host);
        card->SetEventSink(&host);
        w.DAQCard = card.get();
        if (type == DAQCardType::Simulated) card->SimulatedCard()->Random().Seed(99);
        return *card;
    }
    // A curve item "Plot-n" (zero counts), made current and selected.
    qint32 AddCurrent(qint32 n, bool prompt = false, qint32 channels = 128) {
        const qint32 h = tree.Add(root, MeasurementTree::Child, QStringLiteral("Plot-%1").arg(n),
                                  prompt ? QStringLiteral("Prompt") : QStringLiteral("Decay"), QStringLiteral("CROSS"));
        auto item = std::make_shared<CTreeItem>();
        item->SetPlotIndex(static_cast<qint16>(n));
        if (prompt) item->AsPrompt(); else item->AsDecay();
        item->SetData(VbArray<float>(1, channels));
        keeper.SetItemData(h, item);
        w.hCurrentItem = h;
        w.iCurrentIndex = static_cast<qint16>(n);
        tree.SetSelected(h);
        return h;
    }
    std::shared_ptr<CTreeItem> Item(qint32 h) { return keeper.ItemData(h); }
    StatusPanel& MainPanel() { return *w.sbarMain->Panel(1); }
    QString Info(const char* key) { return w.sbarInfo->Panel(QString::fromLatin1(key))->Text(); }
    Tool& BarTool(const char* key) { return *w.abarMain->FindTool(QString::fromLatin1(key)); }
    void Tick(qint64 ms = 1) {
        clock.AdvanceMs(ms);
        card->DAQTimer_ThatTime();
    }
    int TickUntilStopped(int limit = 200000) {
        int n = 0;
        while (card->DAQTimerInterval() != 0 && n < limit) {
            Tick();
            ++n;
        }
        return n;
    }
    // The clock runs twenty times as fast as the card's polls while the event loop turns: a poll
    // (every real millisecond) sees 20 ms pass, so a run-time preset ends within a poll of its
    // time. `Outside` runs after each step: what the user does meanwhile.
    void StartClockPump() {
        pump.setInterval(1);
        pump.setTimerType(Qt::PreciseTimer);
        QObject::connect(&pump, &QTimer::timeout, [this] {
            clock.AdvanceMs(20);
            if (Outside) Outside();
        });
        pump.start();
    }
    QTimer pump;
    std::function<void()> Outside;

    // The trace from the first entry equal to `from` on.
    std::vector<std::string> TraceFrom(const std::string& from) const {
        auto it = std::find(trace.begin(), trace.end(), from);
        return std::vector<std::string>(it, trace.end());
    }

    TestHome home;
    FakeClock clock{QDateTime(QDate(2026, 12, 12), QTime(10, 0, 0))};
    Ui::ScriptedPrompt prompt;
    AFMain w;
    // The present mode of the window (the test's own, put back before the window goes).
    std::optional<ScopedMode> presentMode;
    // The toolbar's Start and Stop reach the window through the program's dispatcher.
    CommandDispatcher commands{w};
    FakeGraph graph;
    MeasurementTree tree;
    MTVOverlay::TreeItemStates<MeasurementTree> overlays{tree};
    CTreeItemStorageIUnknown keeper;
    std::vector<std::string> trace;
    WindowCardHost host{w, trace};
    RunDevices positions;
    FakeInstrumentObjects instruments;
    std::unique_ptr<CDAQCard> card;
    qint32 root = 0;

private:
    TCalTableScope m_tcal{{0.01f, 0.05f, 0.2f}, 2};
};
