/*
 * RecordingHost plays both the window the card queries and the sink of its events; CardTest owns
 * it and the card, and MakeCard wires the card to the host in both roles. Tests drive the card by
 * moving the FakeClock and calling its timer handler, then read what happened from the trace, the
 * panel texts, the settings and the log file. PairFrameHost answers tree questions from the same
 * host's tree and keeper. SetUp installs the clock and the end hook before any card exists, and
 * TearDown destroys the card before removing them.
 */
#pragma once
// Test support for the acquisition card: a recording main window (ICardHost + ICardEvents)
// over a real measurement tree, keeper and tree items and the FakeGraph, a fake clock, the
// scripted prompt, and a fatal route that throws instead of ending the process. Events, shutter
// moves and rate-timer changes go into one ordered trace.
#include "AppPaths.h"
#include "CDAQCard.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "Clock.h"
#include "FakeGraph.h"
#include "ICardEvents.h"
#include "ICardHost.h"
#include "IFrameHost.h"
#include "MGlobals.h"
#include "MeasurementTree.h"
#include "ScriptedPrompt.h"
#include "SimCardDriver.h"
#include "TestHome.h"
#include "Vb.h"
#include <QFile>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Carries the exit code the process-end hook was given, so a test can catch it where the code
// would have ended the process.
struct FatalEnd {
    int code;
};

class RecordingHost : public ICardHost, public ICardEvents {
public:
    RecordingHost() {
        // The keeper is tied to the tree before any AddItem, so handles from the tree can hold
        // item data.
        keeper.Initialise(tree);
        // The plots are added first so that Plot(4) exists when it is named.
        for (int i = 0; i < 4; ++i) graph.AddPlot();
        graph.Plot(4).SetName(QStringLiteral("Active"));
    }

    // ---- ICardHost
    qint32 CurrentItemHandle() const override { return hCurrentItem; }
    CTreeItemStorageIUnknown& TreeItemStore() override { return keeper; }
    qint32 CurrentPlotIndex() const override { return iCurrentPlotIndex; }
    bool AllTracesView() const override { return fAllTracesView; }
    bool ReverseX() const override { return fReverseX; }
    bool RatemetersOn() const override { return fRatemetersOn; }
    qint32 RatemeterPeriod() const override { return iRatemeterPeriod; }
    void SetRateRefreshDue(bool due) override { fRateRefreshDue = due; }
    bool AcquireBlind() const override { return fAcquireBlind; }
    bool SAFEMode() const override { return fSAFEMode; }
    bool SAFEPeakMatch() const override { return fSAFEPeakMatch; }
    // The balancer's state is kept only as trace lines, so its order against other events can be
    // checked.
    void SetSAFEBalancerOpen(bool open) override { trace.push_back(open ? "BalancerOpen" : "BalancerClosed"); }
    CardModeFacts ModeFacts() const override { return modeFacts; }
    IGraph& Graph() override { return graph; }
    // A fixed factor lets tests predict the result, e.g. 5 gives 50.
    double GetMax(double maximum) override { return maximum * 10.0; }
    // A logarithmic axis gets a minimum of 1, a linear one 0.
    void FixYLog() override { graph.Y.SetMinimum(graph.Y.Log() ? 1.0 : 0.0); }
    void SetInfoPanelText(const QString& key, const QString& text) override { panels[key] = text; }
    void SetStatusPanelText(const QString& key, const QString& text) override { panels[key] = text; }
    // Only "LIFETIME" can report visible, and only while lifetimeVisible is set; every other key
    // reports hidden.
    bool StatusPanelVisible(const QString& key) const override { return key == QStringLiteral("LIFETIME") && lifetimeVisible; }
    void UpdateTCalValue() override { trace.push_back("UpdateTCalValue"); }
    void SetBGRateTimer(qint32 intervalMs, bool enabled) override {
        // For example SetBGRateTimer(500, true) records "tmrBGRate(500,on)".
        trace.push_back("tmrBGRate(" + std::to_string(intervalMs) + (enabled ? ",on)" : ",off)"));
    }
    bool SpectrometerOpticsPresent() const override { return opticsPresent; }
    void OpenCCDshutter() override { trace.push_back("OpenCCDshutter"); }
    void CloseCCDshutter() override { trace.push_back("CloseCCDshutter"); }
    ITDCCardHost* TDCCardHost() override { return tdcCardHost; }

    // ---- ICardEvents
    void AcquireStarted() override {
        trace.push_back("AcquireStarted");
        if (onStarted) onStarted();
    }
    void AcquireComplete(bool& CancelErase) override {
        // Records the card's last tripped preset, -1 while host.card is unset; the callback runs
        // after the record and may set CancelErase.
        trace.push_back("AcquireComplete(last=" + std::to_string(card ? card->LastPresetTripped() : -1) + ")");
        if (onComplete) onComplete(CancelErase);
    }
    // The reason is recorded but left unchanged.
    void PresetReached(qint32& Reason) override {
        trace.push_back("PresetReached(" + std::to_string(Reason) + ",last=" +
                        std::to_string(card ? card->LastPresetTripped() : -1) + ")");
    }
    void BeforeTick(bool& Cancel) override {
        if (recordTicks) trace.push_back("BeforeTick");
        // Cancel takes cancelTicks first, so onBeforeTick can still override it.
        Cancel = cancelTicks;
        if (onBeforeTick) onBeforeTick(Cancel);
    }
    void Tick() override {
        // Ticks are counted whether or not they are recorded.
        ++ticks;
        if (recordTicks) trace.push_back("Tick");
        if (onTick) onTick();
    }

    // A decay item under ROOT, made current; its curve starts as given (1024 zeros by default).
    qint32 AddItem(const QString& key, VbArray<float> curve = {}, bool prompt = false) {
        // ROOT is made on the first call, at the top level, and reused after.
        if (!root) root = tree.Add(0, MeasurementTree::Last, QStringLiteral("ROOT"), QStringLiteral("ROOT"));
        const qint32 h = tree.Add(root, MeasurementTree::Child, key, key);
        auto item = std::make_shared<CTreeItem>();
        if (prompt)
            item->AsPrompt();
        else
            item->AsDecay();
        // The plot index is read from the key after its fifth character: "Plot-2" gives 2; a key
        // without a number there gives 0.
        item->SetPlotIndex(static_cast<qint16>(key.mid(5).toInt()));
        // Only a dimensioned curve replaces the item's data.
        if (curve.IsDimensioned()) item->SetData(curve);
        keeper.SetItemData(h, item);
        return h;
    }
    std::shared_ptr<CTreeItem> Item(qint32 h) { return keeper.ItemData(h); }

    // Counts entries that begin with the prefix (rfind at position 0 tests the start), e.g.
    // "PresetReached" counts every PresetReached line.
    int Count(const std::string& prefix) const {
        int n = 0;
        for (const auto& t : trace)
            if (t.rfind(prefix, 0) == 0) ++n;
        return n;
    }
    // The trace without the per-tick lines.
    std::vector<std::string> Events() const {
        std::vector<std::string> out;
        for (const auto& t : trace)
            if (t != "BeforeTick" && t != "Tick") out.push_back(t);
        return out;
    }

    MeasurementTree tree;
    CTreeItemStorageIUnknown keeper;
    FakeGraph graph;
    // Set by MakeCard; while null, completion and preset lines record last=-1.
    CDAQCard* card = nullptr;
    qint32 root = 0;
    qint32 hCurrentItem = 0;
    CardModeFacts modeFacts;   // the present mode, as the window tells the card
    // Matches the plot index of the "Plot-2" item that MakeSimulated makes current.
    qint32 iCurrentPlotIndex = 2;
    bool fAllTracesView = false, fReverseX = false, fRatemetersOn = false, fRateRefreshDue = false;
    bool fAcquireBlind = false, fSAFEMode = false, fSAFEPeakMatch = false;
    qint32 iRatemeterPeriod = 2;
    bool opticsPresent = true, lifetimeVisible = false;
    ITDCCardHost* tdcCardHost = nullptr;   // what the host offers the hub TDC card
    bool recordTicks = false, cancelTicks = false;
    int ticks = 0;
    // Info and status texts share one map, so the same key from either overwrites the other.
    std::map<QString, QString> panels;
    std::vector<std::string> trace;
    // Empty by default; each event checks its callback before calling it.
    std::function<void()> onStarted, onTick;
    std::function<void(bool&)> onComplete, onBeforeTick;
};

// The tree relations the SAFE pair lookup needs.
class PairFrameHost : public IFrameHost {
public:
    explicit PairFrameHost(RecordingHost& h) : m_h(h) {}
    // Fixed answers: a 1024-channel ADC, type 0, no hub and no biased amplifier; status texts are
    // dropped.
    qint32 CardADCSize() const override { return 1024; }
    qint32 CardType() const override { return 0; }
    bool HubPresent() const override { return false; }
    bool BiasedAmpPresent() const override { return false; }
    bool BiasedAmpOn() const override { return false; }
    void SetStatusPanelText(const QString&, const QString&) override {}
    void RefreshStatusBar() override {}
    qint32 TreeItemType(qint32 handle) const override {
        auto item = m_h.keeper.ItemData(handle);
        // A handle without item data reports -1.
        return item ? item->ItemType() : -1;
    }
    qint32 NextSibling(qint32 handle) const override { return m_h.tree.NextSibling(handle); }
    qint32 PreviousSibling(qint32 handle) const override { return m_h.tree.PreviousSibling(handle); }
    qint32 CurrentItem() const override { return m_h.hCurrentItem; }

private:
    RecordingHost& m_h;
};

class CardTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Installed before any card is made, so the card's time readings come from the FakeClock.
        Clock::Install(&clock);
        // A fatal path throws FatalEnd and unwinds into the test instead of ending the run.
        MGlobals::SetProcessEndHook([](int code) { throw FatalEnd{code}; });
        // Each test starts with UseDiskStore saved as "False".
        Save(QStringLiteral("Settings"), QStringLiteral("UseDiskStore"), QStringLiteral("False"));
    }
    void TearDown() override {
        // The card goes first, so its destruction still sees the fake clock and the throwing hook.
        card.reset();
        MGlobals::SetProcessEndHook(nullptr);
        Clock::Install(nullptr);
    }

    static void Save(const QString& section, const QString& key, const QVariant& value) {
        MGlobals::SaveSetting(QStringLiteral("Kestrova"), section, key, value);
    }
    static QString Setting(const QString& section, const QString& key) {
        return MGlobals::GetSetting(QStringLiteral("Kestrova"), section, key, QStringLiteral("<none>"));
    }
    static QString Log() {
        QFile f(AppPaths::LogFilePath());
        // An unreadable or absent log gives an empty string; the bytes are read as Latin-1.
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
    }

    // A card of the type, listened to by the host.
    CDAQCard& MakeCard(qint32 type) {
        // The card's constructor takes only the host, so the type reaches it through this setting,
        // saved before the card is built.
        Save(QStringLiteral("DAQCard"), QStringLiteral("Type"), type);
        card = std::make_unique<CDAQCard>(host);
        // The host is both the card's host and the sink of its events.
        card->SetEventSink(&host);
        // Lets the event records read the card's last tripped preset.
        host.card = card.get();
        return *card;
    }
    // A simulated card with a current decay item of `channels` zero channels.
    CDAQCard& MakeSimulated(qint32 channels = 64) {
        CDAQCard& c = MakeCard(DAQCardType::Simulated);
        host.hCurrentItem = host.AddItem(QStringLiteral("Plot-2"), VbArray<float>(1, channels));
        // A fixed seed makes the simulated counts repeat from run to run.
        c.SimulatedCard()->Random().Seed(1234);
        return c;
    }
    // One poll tick, `ms` milliseconds after the last.
    void Tick(qint64 ms = 1) {
        // The clock moves before the handler runs, so the card sees `ms` milliseconds pass.
        clock.AdvanceMs(ms);
        card->DAQTimer_ThatTime();
    }
    // Ticks every millisecond until the card is stopped (bounded).
    int TickUntilStopped(int limit = 100000) {
        int n = 0;
        // An interval of 0 counts as stopped; the limit ends a card that never stops, and the
        // count returned then equals the limit.
        while (card->DAQTimerInterval() != 0 && n < limit) {
            Tick();
            ++n;
        }
        return n;
    }

    TestHome home;
    FakeClock clock{QDateTime(QDate(2026, 12, 12), QTime(23, 59, 58))};
    Ui::ScriptedPrompt prompt;
    RecordingHost host;
    std::unique_ptr<CDAQCard> card;
};
