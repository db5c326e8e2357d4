/*
 * Wires the fixture's tree, item keeper, fake graph and card into the window, with each part
 * reached through the window's own pointers. Set-up has an order. The working store is readied
 * before the keeper is initialised, and the card type is stored before the card is built.
 * Tear-down runs the other way round: the window lets go of the card before the card is destroyed,
 * and the overlay tree is unset before the keeper is cleared. Helpers build items that are marked
 * unsaved, read and write files, search the log and script the replace question.
 */
#pragma once
// A main window with a measurement tree, its item keeper over a fresh working store, a fake
// graph with the window's plots, a simulated acquisition card and a scripted prompt, for the
// data-file commands. Files go into the test's private folder.
#include "ScopedMode.h"
#include "AFMain.h"
#include "AppPaths.h"
#include "CDAQCard.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "CXBox.h"
#include "../documents/DataSetDump.h"
#include "FFileReplace.h"
#include "FakeGraph.h"
#include "QuietCardHost.h"
#include "MFileDataSets.h"
#include "MGlobals.h"
#include "MGlobalsTables.h"
#include "MTVOverlay.h"
#include "MeasurementTree.h"
#include "ScriptedPrompt.h"
#include "TestHome.h"
#include "VersionInfo.h"
#include "WorkingStore.h"
#include <optional>
#include <QFile>
#include <gtest/gtest.h>
#include <memory>


class DataFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        WorkingStore::InitDiskStore();
        keeper.Initialise(tree);
        MTVOverlay::SetTree(&overlays);
        w.TreeModel = &tree;
        w.TreeItemStore = &keeper;
        w.cwgGraph = &graph;
        // Twenty plots cover the plot indices AddItem gives its items, so n should stay below
        // twenty.
        for (int i = 0; i < 20; ++i) graph.AddPlot();
        // The card type is stored before the card is constructed on the next line, so the card
        // built here is the simulated one.
        MGlobals::SaveSetting(VersionInfo::Title(), QStringLiteral("DAQCard"), QStringLiteral("Type"), DAQCardType::Simulated);
        card = std::make_unique<CDAQCard>(cardHost);
        w.DAQCard = card.get();
        presentMode.emplace(w, MGlobals::EMode::TCSPC);
    }
    // The window's card pointer is cleared before the card is destroyed, so the window never holds
    // a pointer to a freed card.
    void TearDown() override {
        w.DAQCard = nullptr;
        card.reset();
        MTVOverlay::SetTree(nullptr);
        keeper.Clear();
        WorkingStore::Release();
        presentMode.reset();
    }

    QString Path(const char* name) const { return home.Path() + QLatin1Char('/') + QLatin1String(name); }
    // The card type the program reads (the stored setting).
    void SetStoredCardType(qint32 type) {
        MGlobals::SaveSetting(VersionInfo::Title(), QStringLiteral("DAQCard"), QStringLiteral("Type"), type);
    }

    // A root "ROOT" and a curve item under it with the key "Plot-<n>".
    qint32 Root() {
        if (qint32 h = tree.HandleByKey(QStringLiteral("ROOT"))) return h;
        const qint32 h = tree.Add(0, MeasurementTree::Last, QStringLiteral("ROOT"), QStringLiteral("Lifetime"), QStringLiteral("PLOT"));
        auto r = std::make_shared<CTreeItem>();
        r->SetItemType(TreeItemType::NoData);
        keeper.SetItemData(h, r);
        return h;
    }
    // AddItem(3, false, data) gives key "Plot-3", text "Decay" and plot index 3. The item is made
    // valid and needing saving, with the NeedsSaved overlay, so the data-file commands treat it as
    // unsaved.
    qint32 AddItem(qint32 n, bool prompt, const VbArray<float>& data, const QString& caption = QString()) {
        const QString text = caption.isEmpty() ? (prompt ? QStringLiteral("Prompt") : QStringLiteral("Decay")) : caption;
        const qint32 h = tree.Add(Root(), MeasurementTree::Child, QStringLiteral("Plot-%1").arg(n), text, QStringLiteral("TICK"));
        auto item = std::make_shared<CTreeItem>();
        item->SetPlotIndex(static_cast<qint16>(n));
        if (prompt) item->AsPrompt(); else item->AsDecay();
        item->SetData(data);
        item->SetDataValid(true);
        item->SetNeedsSaved(true);
        keeper.SetItemData(h, item);
        tree.SetOverlay(h, MTVOverlay::NeedsSaved);
        return h;
    }
    std::shared_ptr<CTreeItem> Item(qint32 h) { return keeper.ItemData(h); }
    std::shared_ptr<CTreeItem> Item(const char* key) { return keeper.ItemData(QString::fromLatin1(key)); }

    // With the default lower bound, Curve({1, 2, 3}) holds its values at indices 1 to 3.
    static VbArray<float> Curve(std::initializer_list<float> values, qint32 lower = 1) {
        return VbArray<float>::FromVector(std::vector<float>(values), lower);
    }
    // An unreadable file reads as "<missing>", so comparing its bytes with expected contents fails
    // visibly instead of matching an empty array.
    static QByteArray ReadAll(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    static void WriteText(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    static QStringList LogLines() {
        QFile f(AppPaths::LogFilePath());
        if (!f.open(QIODevice::ReadOnly)) return {};
        // Log lines are split on CRLF and read as Latin-1.
        return QString::fromLatin1(f.readAll()).split(QStringLiteral("\r\n"));
    }
    static bool Logged(const QString& text) {
        // Matching on the end of a line ignores whatever precedes the text on that line.
        for (const QString& line : LogLines())
            if (line.endsWith(text)) return true;
        return false;
    }
    // The replace question answered Yes (0) or No (1).
    void QueueReplace(int button) {
        // The handler throws if the next modal dialog is not the replace question. Button 0
        // reports Accepted; any other button reports Rejected.
        prompt.QueueModal([button](QDialog& d) {
            auto* q = dynamic_cast<FFileReplace*>(&d);
            if (!q) throw std::logic_error("not the replace question");
            q->ButtonClick(button);
            return button == 0 ? int(QDialog::Accepted) : int(QDialog::Rejected);
        });
    }
    // The asks of one kind.
    std::vector<Ui::ScriptedPrompt::Ask> Asks(Ui::ScriptedPrompt::Kind kind) const {
        // Keeps the asks in the order they were made.
        std::vector<Ui::ScriptedPrompt::Ask> out;
        for (const auto& a : prompt.Asks())
            if (a.kind == kind) out.push_back(a);
        return out;
    }

    TestHome home;
    Ui::ScriptedPrompt prompt;
    AFMain w;
    // The present mode of the window (the test's own, put back before the window goes).
    std::optional<ScopedMode> presentMode;
    FakeGraph graph;
    MeasurementTree tree;
    // The overlays take the tree at construction, so the tree must be declared above them;
    // likewise cardHost needs w declared before it.
    MTVOverlay::TreeItemStates<MeasurementTree> overlays{tree};
    CTreeItemStorageIUnknown keeper;
    QuietCardHost cardHost{w};
    std::unique_ptr<CDAQCard> card;
};
