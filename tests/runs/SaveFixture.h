#pragma once
// A main window over a measurement tree and its item keeper (fresh working store), a frame
// host that answers the pair look-ups from that tree and a scripted prompt. The TCSPC
// data-set writer is the program's own: a save that is expected to write is told a file of
// its own (ExpectWrite), and Written() reads back which decay and prompt each file holds.
#include "ScopedMode.h"
#include "../documents/DataSetDump.h"
#include "AFMain.h"
#include "AppPaths.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "FTCSPCSaveWizard.h"
#include "MGlobals.h"
#include "MGlobalsFatal.h"
#include "MGlobalsTables.h"
#include "MeasurementTree.h"
#include "ScriptedPrompt.h"
#include "TestHome.h"
#include "TreeFrameHost.h"
#include "VersionInfo.h"
#include "WorkingStore.h"
#include <optional>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QtEndian>
#include <gtest/gtest.h>
#include <memory>
#include <utility>
#include <vector>

struct SaveFatal {
    int code;
};

class SaveCommandTest : public ::testing::Test {
protected:
    using Pair = std::pair<qint32, qint32>;  // (decay, prompt)

    void SetUp() override {
        MGlobals::SetProcessEndHook([](int code) { throw SaveFatal{code}; });
        WorkingStore::InitDiskStore();
        keeper.Initialise(tree);
        w.TreeModel = &tree;
        w.TreeItemStore = &keeper;
        MGlobals::SetFrameHost(&frameHost);
        presentMode.emplace(w, MGlobals::EMode::TCSPC);
        root = tree.Add(0, MeasurementTree::Last, QStringLiteral("ROOT"), QStringLiteral("TCSPC Measurement"),
                        QStringLiteral("TICK"));
        auto r = std::make_shared<CTreeItem>();
        r->SetItemType(TreeItemType::NoData);
        keeper.SetItemData(root, r);
    }
    void TearDown() override {
        keeper.Clear();
        WorkingStore::Release();
        MGlobals::SetFrameHost(nullptr);
        presentMode.reset();
        MGlobals::SetProcessEndHook(nullptr);
    }

    // A curve "Plot-n" under parent (the root by default), measured (valid) or not.
    qint32 AddCurve(qint32 n, bool prompt, bool valid, const QString& caption = QString(), qint32 parent = 0) {
        const QString text = caption.isEmpty() ? (prompt ? QStringLiteral("Prompt %1") : QStringLiteral("Decay %1")).arg(n)
                                               : caption;
        const qint32 h = tree.Add(parent ? parent : root, MeasurementTree::Child, QStringLiteral("Plot-%1").arg(n), text,
                                  valid ? QStringLiteral("TICK") : QStringLiteral("CROSS"));
        auto item = std::make_shared<CTreeItem>();
        item->SetPlotIndex(static_cast<qint16>(n));
        if (prompt) item->AsPrompt(); else item->AsDecay();
        if (valid) {
            VbArray<float> data(1, 16);
            for (int i = 1; i <= 16; ++i) data(i) = static_cast<float>(100 * n + i);
            item->SetData(data);
            item->SetDataValid(true);
        }
        keeper.SetItemData(h, item);
        return h;
    }
    // A SAFE pair folder with its prompt (plot n) and decay (plot n + 1), both measured.
    struct SafePair { qint32 folder, prompt, decay; };
    SafePair AddPair(qint32 n) {
        const qint32 folder = tree.Add(root, MeasurementTree::Child, QStringLiteral("{PAIR-%1}").arg(n),
                                       QStringLiteral("New Pair"), QStringLiteral("FOLDER_CLOSED"));
        auto f = std::make_shared<CTreeItem>();
        f->SetItemType(TreeItemType::NoData);
        keeper.SetItemData(folder, f);
        const qint32 p = AddCurve(n, true, true, QStringLiteral("Prompt"), folder);
        const qint32 d = AddCurve(n + 1, false, true, QStringLiteral("Decay"), folder);
        return {folder, p, d};
    }

    // The next save writes: the file dialog names a new file in the test's folder.
    QString ExpectWrite() {
        const QString path = home.Path() + QStringLiteral("/save%1.evq").arg(m_paths.size() + m_forgotten + 1);
        m_paths.push_back(path);
        prompt.QueueSaveFile(path);
        return path;
    }
    // The (decay, prompt) pairs in the data sets written since the last ClearWritten, in order;
    // a prompt of 0 is none. Every curve's counts are its own, so a file's curves name their items.
    std::vector<Pair> Written() const {
        std::vector<Pair> out;
        for (const QString& path : m_paths) {
            if (!QFileInfo::exists(path)) continue;
            const QStringList dump = DataSetDump::Dump(path);
            out.emplace_back(CurveIn(dump, "Decays/1/Data"), CurveIn(dump, "Prompts/1/Data"));
        }
        return out;
    }
    void ClearWritten() {
        m_forgotten += m_paths.size();
        m_paths.clear();
    }
    // The item whose counts the stream holds: 0 without the stream, -1 when no item has them.
    qint32 CurveIn(const QStringList& dump, const char* stream) const {
        const QString prefix = QString::fromLatin1(stream) + QLatin1Char(' ');
        for (const QString& line : dump) {
            if (!line.startsWith(prefix)) continue;
            const QString hex = line.mid(prefix.size());
            for (qint32 h : tree.AllHandles()) {
                const auto item = keeper.ItemData(h);
                if (!item || !item->DataValid()) continue;
                QByteArray counts;
                for (float v : item->Data()) {
                    char le[4];
                    qToLittleEndian(v, le);
                    counts.append(le, 4);
                }
                // The bounds come first, then the counts.
                const QString countsHex = QString::fromLatin1(counts.toHex());
                if (hex.size() == countsHex.size() + 16 && hex.endsWith(countsHex)) return h;
            }
            return -1;
        }
        return 0;
    }

    static QString LogText() {
        QFile f(AppPaths::LogFilePath());
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
    }
    // The message boxes asked so far, as "title|text".
    std::vector<QString> Boxes() const {
        std::vector<QString> out;
        for (const auto& a : prompt.Asks())
            if (a.kind == Ui::ScriptedPrompt::Kind::MsgBox) out.push_back(a.Title + QLatin1Char('|') + a.Text);
        return out;
    }
    int ModalShows() const {
        int n = 0;
        for (const auto& a : prompt.Asks()) n += a.kind == Ui::ScriptedPrompt::Kind::ShowModal;
        return n;
    }
    static void Tick(FTCSPCSaveWizard& wz, int row, bool on = true) {
        wz.lstPlots->item(row)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    static QStringList Captions(const FTCSPCSaveWizard& wz) {
        QStringList out;
        for (int i = 0; i < wz.lstPlots->count(); ++i) out << wz.lstPlots->item(i)->text();
        return out;
    }

    TestHome home;
    Ui::ScriptedPrompt prompt;
    AFMain w;
    // The present mode of the window (the test's own, put back before the window goes).
    std::optional<ScopedMode> presentMode;
    MeasurementTree tree;
    CTreeItemStorageIUnknown keeper;
    TreeFrameHost frameHost{w, tree, keeper};
    qint32 root = 0;

private:
    std::vector<QString> m_paths;
    size_t m_forgotten = 0;
};
