#pragma once
// A main window with a measurement tree, its item keeper over a fresh working store, a fake
// graph, a simulated acquisition card and recording hooks for every outside procedure the
// measurement selection and reset call; the hooks write one ordered trace.
#include "AFMain.h"
#include "CDAQCard.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "FakeGraph.h"
#include "QuietCardHost.h"
#include "ICardDriver.h"
#include "NullTDCDriver.h"
#include "MGlobals.h"
#include "MGlobalsTables.h"
#include "MeasurementTree.h"
#include "ScriptedPrompt.h"
#include "StatusPanelBar.h"
#include "TestHome.h"
#include "Tool.h"
#include "ToolBarModel.h"
#include "VersionInfo.h"
#include "WorkingStore.h"
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>
#include <vector>


// The hub's TDC card without hardware: opens, holds its presets, never runs.
class IdleTDCDriver : public NullTDCDriver {
public:
    void SetRunTimePreset(qint32 s) override { m_rt = s; }
    qint32 RunTimePreset() override { return m_rt; }
    void SetPeakPreset(qint32 c) override { m_peak = c; }
    qint32 PeakPreset() override { return m_peak; }
    VbArray<float> Data() override { return VbArray<float>(1, 4096); }
    bool GetTrigger_risingedge(qint16) override { return false; }

private:
    qint32 m_rt = 0, m_peak = 0;
};

class SelectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        WorkingStore::InitDiskStore();
        keeper.Initialise(tree);
        w.TreeModel = &tree;
        w.TreeItemStore = &keeper;
        w.cwgGraph = &graph;
        MGlobals::CurrentMode = 0;
        MakeCard(DAQCardType::Simulated);

        AFMain::SelectionHooks& s = w.SelectionProcs;
        s.ChooseMeasurement = [this] {
            Note("Chooser");
            return choice;
        };
        s.HubPresent = [this] { return hubValid; };
        s.HubValid = [this] { return hubValid; };
        s.TACPresent = [this] { return tacPresent; };
        s.GetTACRange = [this] { return tacRange; };
        s.GetTACRangeStr = [this] { return tacRangeStr; };
        s.NsDelay = [this] { return nsDelay; };
        s.BVPowerOn = [this] { return bvOn; };
        s.DisplayStatusMessage = [this](const QString& line) {
            hubLine = line;
            Note("DisplayStatusMessage");
        };
        s.SetTDCAcquisitionMode = [this](qint32 m) { Note("TDCAcqMode(" + std::to_string(m) + ")"); };
        s.TRES_CloseFile = [this] { Note("TRES_CloseFile"); return true; };
        s.TRES_OpenFile = [this] { Note("TRES_OpenFile"); };
        s.MicroScan_CloseFile = [this] { Note("MicroScan_CloseFile"); return true; };
        s.MicroScan_OpenFile = [this] { Note("MicroScan_OpenFile"); };
        s.KillAllPhotoFiles = [this] { Note("KillAllPhotoFiles"); };
        s.TurnOffBrevita = [this] { Note("TurnOffBrevita"); };
        s.UnloadTRES3D = [this] { Note("UnloadTRES3D"); };
        s.ReleaseOstrineSetup = [this] { Note("ReleaseOstrineSetup"); };
        s.SetRatemeterChannels = [this](const QString& c) { Note("SetRatemeterChannels(" + c.toStdString() + ")"); };
        s.FormResize = [this] { Note("FormResize"); };
        s.InitHardwareTree = [this](qint32 m) { Note("InitHardwareTree(" + std::to_string(m) + ")"); };
        s.UpdateHardwareTree = [this] { Note("UpdateHardwareTree"); };
        s.RemoveNodeGroup = [this](const QString& k) {
            Note("RemoveNodeGroup(" + k.toStdString() + ")");
            hardwareNodes.erase(k.toStdString());
        };
        // A node key already there (or no hub node) is refused, as the tree control does.
        s.AddHardwareNode = [this](const QString& parent, const QString& key, const QString& text, const QString&) {
            Note("AddHardwareNode(" + key.toStdString() + ")");
            if (parent != QStringLiteral("KVHUB") || !hubNodePresent) throw std::runtime_error("no parent");
            if (!hardwareNodes.insert(key.toStdString()).second) throw std::runtime_error("key not unique");
            hardwareText[key.toStdString()] = text.toStdString();
            return true;
        };
        s.InitBiasAmp = [this] { Note("InitBiasAmp"); };
    }
    void TearDown() override {
        w.DAQCard = nullptr;
        card.reset();
        CardDriverRegistry::Register(DAQCardType::TDC, nullptr);
        keeper.Clear();
        WorkingStore::Release();
        MGlobals::CurrentMode = 0;
    }

    void MakeCard(qint32 type) {
        w.DAQCard = nullptr;
        card.reset();
        if (type == DAQCardType::TDC)
            CardDriverRegistry::Register(type, [](ICardHost&) { return std::make_unique<IdleTDCDriver>(); });
        MGlobals::SaveSetting(VersionInfo::Title(), QStringLiteral("DAQCard"), QStringLiteral("Type"), type);
        card = std::make_unique<CDAQCard>(cardHost);
        w.DAQCard = card.get();
    }
    void Note(const std::string& s) { trace.push_back(s); }
    bool Has(const std::string& s) const { return std::find(trace.begin(), trace.end(), s) != trace.end(); }
    size_t IndexOf(const std::string& s) const {
        return static_cast<size_t>(std::find(trace.begin(), trace.end(), s) - trace.begin());
    }
    void Save(const char* section, const char* key, const QVariant& v) {
        MGlobals::SaveSetting(VersionInfo::Title(), QString::fromLatin1(section), QString::fromLatin1(key), v);
    }
    QString Get(const char* section, const char* key) {
        return MGlobals::GetSetting(VersionInfo::Title(), QString::fromLatin1(section), QString::fromLatin1(key),
                                    QStringLiteral("<none>"));
    }
    Tool& BarTool(const char* key) { return *w.abarMain->FindTool(QString::fromLatin1(key)); }
    Tool& BandTool(const char* band, const char* key) {
        return *w.abarMain->FindBand(QString::fromLatin1(band))->FindTool(QString::fromLatin1(key));
    }
    StatusPanel& InfoPanel(const char* key) { return *w.sbarInfo->Panel(QString::fromLatin1(key)); }
    StatusPanel& MainPanel(const char* key) { return *w.sbarMain->Panel(QString::fromLatin1(key)); }
    StatusPanel& RatePanel(int n) { return *w.sbarRate->Panel(QStringLiteral("RATE") + QString::number(n)); }

    // A mode-13 measurement as the outgoing one: root, a decay with data, a photo file.
    qint32 BuildOutgoing(qint16 mode) {
        MGlobals::CurrentMode = mode;
        const qint32 root = tree.Add(0, MeasurementTree::Last, QStringLiteral("ROOT"), QStringLiteral("Old"), QStringLiteral("TICK"));
        auto r = std::make_shared<CTreeItem>();
        r->SetItemType(TreeItemType::NoData);
        keeper.SetItemData(root, r);
        const qint32 h = tree.Add(root, MeasurementTree::Child, QStringLiteral("Plot-1"), QStringLiteral("Decay"), QStringLiteral("TICK"));
        auto d = std::make_shared<CTreeItem>();
        d->SetPlotIndex(1);
        d->AsDecay();
        VbArray<float> data(1, 8);
        for (int i = 1; i <= 8; ++i) data(i) = static_cast<float>(i * 10);
        d->SetData(data);
        d->SetDataValid(true);
        keeper.SetItemData(h, d);
        w.hCurrentItem = h;
        return h;
    }

    TestHome home;
    Ui::ScriptedPrompt prompt;
    AFMain w;
    FakeGraph graph;
    MeasurementTree tree;
    CTreeItemStorageIUnknown keeper;
    QuietCardHost cardHost{w};
    std::unique_ptr<CDAQCard> card;

    std::vector<std::string> trace;
    QString choice;                 // what the chooser returns ("" = Cancel)
    bool hubValid = false, tacPresent = false, bvOn = false, hubNodePresent = true;
    double tacRange = 0.0;
    QString tacRangeStr;
    qint32 nsDelay = 0;
    QString hubLine;
    std::set<std::string> hardwareNodes;
    std::map<std::string, std::string> hardwareText;
};
