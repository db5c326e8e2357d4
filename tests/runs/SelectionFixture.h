#pragma once
// A main window with a measurement tree, its item keeper over a fresh working store, a fake
// graph, a simulated acquisition card and instrument fakes (hub, optics, laser). The chooser is
// the real one, scripted through the prompt; the chooser and the hub's display write one
// ordered trace.
#include "ScopedMode.h"
#include "AFMain.h"
#include "AppPaths.h"
#include "CDAQCard.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "FNewMeasurement.h"
#include "FakeGraph.h"
#include "HardwareTreeModel.h"
#include "QuietCardHost.h"
#include "ICardDriver.h"
#include "FakeInstrumentObjects.h"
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
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <optional>
#include <QListWidget>
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <string>
#include <vector>


// The hub's TDC card without hardware: opens, holds its presets, never runs; its acquisition
// mode is noted.
class IdleTDCDriver : public NullTDCDriver {
public:
    explicit IdleTDCDriver(std::function<void(const std::string&)> note = {}) : m_note(std::move(note)) {}
    void SetAcquisitionMode(qint32 mode) override {
        if (m_note) m_note("TDCAcqMode(" + std::to_string(mode) + ")");
    }
    void SetRunTimePreset(qint32 s) override { m_rt = s; }
    qint32 RunTimePreset() override { return m_rt; }
    void SetPeakPreset(qint32 c) override { m_peak = c; }
    qint32 PeakPreset() override { return m_peak; }
    VbArray<float> Data() override { return VbArray<float>(1, 4096); }
    bool GetTrigger_risingedge(qint16) override { return false; }

private:
    qint32 m_rt = 0, m_peak = 0;
    std::function<void(const std::string&)> m_note;
};

class SelectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        WorkingStore::InitDiskStore();
        keeper.Initialise(tree);
        w.TreeModel = &tree;
        w.TreeItemStore = &keeper;
        w.cwgGraph = &graph;
        instruments.Answer.Devices = nullptr;
        w.Instruments = &instruments;
        instruments.Hub.OnCommand = [this](const QString& call) {
            if (CallLog::MemberOf(call) == QLatin1String("DisplayStatusMessage")) Note("DisplayStatusMessage");
        };
        // The hub's group of the hardware tree, where the reset puts its nodes.
        w.HardwareTree().Add(QString(), QStringLiteral("KVHUB"), QStringLiteral("Data Acquisition"));
        MakeCard(DAQCardType::Simulated);
    }
    void TearDown() override {
        w.Instruments = nullptr;
        w.DAQCard = nullptr;
        card.reset();
        CardDriverRegistry::Register(DAQCardType::TDC, nullptr);
        keeper.Clear();
        WorkingStore::Release();
        presentMode.reset();
    }

    void MakeCard(qint32 type) {
        w.DAQCard = nullptr;
        card.reset();
        if (type == DAQCardType::TDC)
            CardDriverRegistry::Register(type, [this](ICardHost&) {
                return std::make_unique<IdleTDCDriver>([this](const std::string& s) { Note(s); });
            });
        MGlobals::SaveSetting(VersionInfo::Title(), QStringLiteral("DAQCard"), QStringLiteral("Type"), type);
        card = std::make_unique<CDAQCard>(cardHost);
        w.DAQCard = card.get();
    }
    void Note(const std::string& s) { trace.push_back(s); }
    // The chooser's answer to the next New command: the caption (a kind it does not list is
    // offered as a later chooser would list it, for the window's own check of what it can
    // set up), or Cancel for an empty caption.
    void Choose(const QString& caption) {
        prompt.QueueModal([this, caption](QDialog& dialog) {
            Note("Chooser");
            if (WhileChoosing) WhileChoosing();
            auto& chooser = dynamic_cast<FNewMeasurement&>(dialog);
            if (caption.isEmpty()) {
                chooser.ButtonClick(1);
                return int(QDialog::Rejected);
            }
            qsizetype row = chooser.Captions().indexOf(caption);
            if (row < 0) {
                chooser.List()->addItem(caption);
                row = chooser.List()->count() - 1;
            }
            chooser.List()->setCurrentRow(static_cast<int>(row));
            chooser.ButtonClick(0);
            return int(QDialog::Accepted);
        });
    }
    // The message boxes asked so far.
    std::vector<Ui::ScriptedPrompt::Ask> MsgBoxes() const {
        std::vector<Ui::ScriptedPrompt::Ask> out;
        for (const auto& a : prompt.Asks())
            if (a.kind == Ui::ScriptedPrompt::Kind::MsgBox) out.push_back(a);
        return out;
    }
    // The hub group's nodes in order, and a node's caption ("" when there is none).
    QStringList HubNodes() { return w.HardwareTree().Children(QStringLiteral("KVHUB")); }
    QString NodeText(const char* key) {
        const HardwareNode* n = w.HardwareTree().Find(QString::fromLatin1(key));
        return n ? n->Text : QString();
    }
    bool Has(const std::string& s) const { return std::find(trace.begin(), trace.end(), s) != trace.end(); }
    // The rate-meter channels the window counts on ("123456": all six, "" none).
    std::string RateChannels() const {
        std::string out;
        for (int n = 1; n <= 6; ++n)
            if (w.RateChannelOn[static_cast<size_t>(n - 1)]) out += static_cast<char>('0' + n);
        return out;
    }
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

    // The outgoing measurement of a mode: root and a decay with data.
    qint32 BuildOutgoing(qint16 mode) {
        presentMode.emplace(w, mode);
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

    // A photo item ("Photo-1" under the root) whose file the microscope's camera left in the
    // program's photo folder: the file's path.
    QString AddPhoto() {
        EXPECT_TRUE(QDir().mkpath(AppPaths::PhotoFolder()));
        const QString path = AppPaths::PhotoFolder() + QStringLiteral("/Photo 1.png");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        const qint32 root = tree.HandleByKey(QStringLiteral("ROOT"));
        const qint32 h = tree.Add(root, MeasurementTree::Child, QStringLiteral("Photo-1"), QStringLiteral("Cells"), QStringLiteral("PHOTO"));
        auto photo = std::make_shared<CTreeItem>();
        photo->SetItemType(TreeItemType::NoData);
        photo->SetMicroPhotoFile(path);
        keeper.SetItemData(h, photo);
        return path;
    }

    // Runs while the chooser is up (Choose), before it is answered.
    std::function<void()> WhileChoosing;
    TestHome home;
    Ui::ScriptedPrompt prompt;
    AFMain w;
    // The present mode of the window (the test's own, put back before the window goes).
    std::optional<ScopedMode> presentMode;
    FakeGraph graph;
    MeasurementTree tree;
    CTreeItemStorageIUnknown keeper;
    QuietCardHost cardHost{w};
    std::unique_ptr<CDAQCard> card;

    FakeInstrumentObjects instruments;   // hub and laser; the optics exist only when asked for

    std::vector<std::string> trace;
    bool& tacPresent = instruments.Hub.TAC;
    double& tacRange = instruments.Hub.RangeNs;
    QString& tacRangeStr = instruments.Hub.RangeStr;
    QString& hubLine = instruments.Hub.DisplayLine;   // the status line the hub shows
    void OpticsOn(bool on) { instruments.Answer.QV = on ? &instruments.Optics : nullptr; }
    // The hub answers (present and valid) or not.
    void HubValid(bool valid) { instruments.Hub.Present = instruments.Hub.Valid = valid; }
};
