/*
 * Builds the TRES document's nodes in the measurement tree held by the mode window, and attaches a
 * CTreeItem to each through the window's item store. Both views begin with TresStartTree, which
 * clears the plots and replaces ROOT. They then add folder nodes and curve nodes whose items come
 * from TresCurveItem, which reads damage and real time from the shared TresDataSet. Slices go
 * through TresAddSliceNode, which builds each slice's table and normalised table from per-decay
 * values. Nodes are found again by string keys such as ROOT, PROMPTS and DECAYn, so the keys built
 * here must match the ones looked up. The set or pair flag is written through the referenced bool.
 */
#include "TresSetTree.h"
#include "AppError.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "FileCurveItem.h"
#include "MDebug.h"
#include "MGlobalsRoutines.h"
#include "MeasurementTreeState.h"
#include "ModeWindow.h"
#include "Prompt.h"
#include "Registry.h"
#include "TresDataSet.h"
#include "Vb.h"
#include "VbTable.h"
#include <algorithm>
#include <vector>

using MDebug::Log;

// Keeps references to the window, the data set and the document's flag, so all three must outlive
// this object.
TresSetTree::TresSetTree(ModeWindow& window, TresDataSet& file, std::function<void()> clearPlots, bool& setMode)
    : m_c(window), m_file(file), m_clearPlots(std::move(clearPlots)), m_setMode(setMode) {}

MeasurementTree* TresSetTree::TresTree() { return m_c.Tree().TreeModel; }

std::shared_ptr<CTreeItem> TresSetTree::TresItem(qint32 h) {
    // Returns null when there is no store or model, for handle 0, or for a handle no longer in the
    // tree, so callers never read item data for a node that is gone.
    if (!m_c.Tree().TreeItemStore || !m_c.Tree().TreeModel || h == 0 || !m_c.Tree().TreeModel->Exists(h)) return nullptr;
    return m_c.Tree().TreeItemStore->ItemData(h);
}

// A prompt or decay item of the document (from the file: ticked, real time read).
std::shared_ptr<CTreeItem> TresSetTree::TresCurveItem(bool prompt, qint16 plotIndex, const QString& caption, bool fromFile) {
    // The plot index is the curve's number in the file, counted from 1, with prompts and decays
    // numbered separately.
    auto item = NewFileCurveItem(prompt);
    item->SetPlotIndex(plotIndex);
    item->SetItemName(caption);
    if (fromFile) {
        // A damaged curve keeps its node (the others after it still have theirs) but no data.
        TresDataSet& f = m_file;
        if (!f.IsDamaged(plotIndex, prompt)) {
            // Drawn with the channels' width the set was measured with, not the instrument's.
            if (f.TCal > 0) item->SetTCal(f.TCal);
            // Its counts are whole without the real time: it is shown all the same.
            item->SetDataValid(true);
            if (!f.LacksRealTime(plotIndex, prompt)) {
                // A failed read marks the curve as lacking a real time, so it is not tried again
                // and the RT panel says so; the item stays valid because its counts are whole.
                try {
                    item->SetRealTime(f.ReadRealTime(plotIndex, prompt));
                } catch (const AppError& e) {
                    f.MarkWithoutRealTime(plotIndex, prompt);
                    Log(QStringLiteral("AFMain.TRES_BuildTree: ") + f.CurveCaption(plotIndex, prompt) +
                            QStringLiteral(" has no real time: ") + QString::number(e.Number) + QStringLiteral(", ") + e.Description,
                        MDebug::Warning);
                }
            }
        }
    }
    return item;
}

qint32 TresSetTree::TresAddNode(qint32 relative, MeasurementTree::Relation rel, const QString& key, const QString& caption,
                   const QString& image, std::shared_ptr<CTreeItem> item) {
    // The item is stored only when a store exists. Without one the node still exists, and TresItem
    // returns null for it.
    const qint32 h = TresTree()->Add(relative, rel, key, caption, image);
    if (item && m_c.Tree().TreeItemStore) m_c.Tree().TreeItemStore->SetItemData(h, item);
    return h;
}

// The node of a prompt or decay read from the file: ticked, or crossed when it is damaged.
qint32 TresSetTree::TresAddCurveNode(qint32 parent, const QString& key, const QString& caption, bool prompt, qint16 plotIndex) {
    auto item = TresCurveItem(prompt, plotIndex, caption, true);
    // DataValid is set only for an undamaged curve read from the file, so it alone decides between
    // TICK and CROSS.
    const QString image = item->DataValid() ? QStringLiteral("TICK") : QStringLiteral("CROSS");
    return TresAddNode(parent, MeasurementTree::Child, key, caption, image, std::move(item));
}

namespace {

std::shared_ptr<CTreeItem> TresFolderItem(const QString& name) {
    auto item = std::make_shared<CTreeItem>();
    // NoData marks folder and label nodes, so ItemTypeOf returns this type for them rather than
    // -1.
    item->SetItemType(TreeItemType::NoData);
    item->SetItemName(name);
    return item;
}

} // namespace

// Steps 1 and 2 of both views: the graph cleared, ROOT made anew.
qint32 TresSetTree::TresStartTree(const QString& proc) {
    Log(QStringLiteral("AFMain.") + proc + QStringLiteral(": ..."), MDebug::Information);
    if (m_clearPlots) m_clearPlots();
    MeasurementTree* t = TresTree();
    // HandleByKey gives 0 when there is no ROOT. The old item is dropped from the store before its
    // node is removed, so the store keeps nothing for a node that is gone.
    if (const qint32 old = t->HandleByKey(QStringLiteral("ROOT"))) {
        if (m_c.Tree().TreeItemStore) m_c.Tree().TreeItemStore->RemoveItem(old, true);
        if (t->Exists(old)) t->Remove(old);
    }
    // Relative 0 with Last puts ROOT at the top level.
    const qint32 root = TresAddNode(0, MeasurementTree::Last, QStringLiteral("ROOT"), QStringLiteral("TRES Measurement"),
                                    QStringLiteral("PLOT"), TresFolderItem(QStringLiteral("TRES Measurement")));
    t->SetBold(root, true);
    return root;
}

void TresSetTree::TresSelect(const QString& key) {
    // An unknown key leaves both the selection and hCurrentItem unchanged.
    if (const qint32 h = TresTree()->HandleByKey(key)) {
        TresTree()->SetSelected(h);
        m_c.Tree().hCurrentItem = h;
    }
}

std::shared_ptr<CTreeItem> TresSetTree::TresSliceItem(qint32 k, qint16 first, qint16 last, const QString& name,
                                         const VbArray<float>& values, float& peak) {
    TresDataSet& f = m_file;
    auto item = std::make_shared<CTreeItem>();
    item->SetItemType(TreeItemType::TRESSlice);
    // The slice number doubles as the plot index: TRES_PlotSlices draws the slice on the numbered
    // plot of that index.
    item->SetPlotIndex(static_cast<qint16>(k));
    item->SetCanDelete(true);
    item->SetCanRename(true);
    item->SetCanExportQTM(true);
    item->SetCanExportText(true);
    // The range is in the channels of the set's own decays, which may be more than the card's.
    if (const qint32 channels = f.DecayChannels()) {
        item->SetTRESSliceStart(first, channels);
        item->SetTRESSliceStop(last, channels);
    } else {
        item->SetTRESSliceStart(first);
        item->SetTRESSliceStop(last);
    }
    item->SetItemName(name);
    // A decay whose curve cannot be read has no value in the slice: its row is left out, not
    // drawn as nothing. One without a real time still has its counts, and its row.
    std::vector<qint32> decays;
    // Element r past LBound belongs to decay r+1. Example: with LBound 1, Count 3 and decay 2
    // damaged, decays is {1,3} and n is 2. Rows 0 and 1 then hold the wavelengths of decays 1 and
    // 3 with values(1) and values(3).
    for (qint32 r = 0; r < values.Count(); ++r)
        if (!f.IsDamaged(r + 1, false)) decays.push_back(r + 1);
    const qint32 n = static_cast<qint32>(decays.size());
    VbTable<float> data(0, n - 1, 0, 1);
    // Starting at 0, negative values never raise largest. If every decay is damaged, n is 0 and
    // largest stays 0.
    float largest = 0;
    for (qint32 r = 0; r < n; ++r) {
        data(r, 0) = static_cast<float>(f.WavelengthOf(decays[static_cast<size_t>(r)]));
        data(r, 1) = values(values.LBound() + decays[static_cast<size_t>(r)] - 1);
        largest = std::max(largest, data(r, 1));
    }
    item->SetTRESSliceData(data);
    // Peak is largest rounded to a whole number, and the normalised table divides by this rounded
    // value. With largest 2.6, peak is 3 and the top normalised value is about 0.87. A largest of
    // 0.4 rounds to 0 and counts as no peak.
    peak = static_cast<float>(Vb::CLng(largest));
    if (peak != 0) {
        VbTable<float> norm(0, n - 1, 0, 1);
        for (qint32 r = 0; r < n; ++r) {
            norm(r, 0) = data(r, 0);
            norm(r, 1) = data(r, 1) / peak;
        }
        item->SetTRESSliceNormData(norm);
    }
    return item;
}

qint32 TresSetTree::TresSlicesFolder() {
    MeasurementTree* t = TresTree();
    // An existing SLICES folder is reused, so repeated calls never add a second one.
    if (const qint32 h = t->HandleByKey(QStringLiteral("SLICES"))) return h;
    return TresAddNode(t->HandleByKey(QStringLiteral("ROOT")), MeasurementTree::Child, QStringLiteral("SLICES"),
                       QStringLiteral("Slices"), QStringLiteral("FOLDER_CLOSED"), TresFolderItem(QStringLiteral("Slices")));
}

qint32 TresSetTree::TresAddSliceNode(qint32 k, qint16 first, qint16 last, const QString& name, const VbArray<float>& values,
                                     const QString& proc) {
    const qint32 folder = TresSlicesFolder();
    // The node is added before its item is built, under the key Slice plus k.
    const qint32 h = TresTree()->Add(folder, MeasurementTree::Child, QStringLiteral("Slice") + QString::number(k), name,
                                     QStringLiteral("SLICE"));
    TresTree()->SetExpanded(folder, true);
    float peak = 0;
    auto item = TresSliceItem(k, first, last, name, values, peak);
    // On a zero peak, the node added above stays in the tree without an item. The 0 returned tells
    // TRES_AddSliceItems to stop.
    if (peak == 0) {
        TresZeroPeak(proc, k, values);
        return 0;
    }
    if (m_c.Tree().TreeItemStore) m_c.Tree().TreeItemStore->SetItemData(h, item);
    return h;
}

void TresSetTree::TresZeroPeak(const QString& proc, qint32 k, const VbArray<float>& values) {
    // An undimensioned array is logged as bounds 0 to -1 rather than asking it for its bounds.
    Log(QStringLiteral("AFMain.") + proc + QStringLiteral(": lPeak is 0 for slice number ") + QString::number(k) +
            QStringLiteral("for aSliceData(") + QString::number(values.IsDimensioned() ? values.LBound() : 0) + QStringLiteral(" to ") +
            QString::number(values.IsDimensioned() ? values.UBound() : -1) + QStringLiteral(")"),
        MDebug::Warning);
    Ui::Prompt::Current().MsgBox(QStringLiteral("Encountered a slice with no peak while normalising!"), Ui::Critical);
}

// A refused Open leaves no set to show: the tree starts a TRES measurement afresh, with the
// node that starts a scan, as a new measurement has.
void TresSetTree::TresNoSet() {
    // The procedure name passed here only labels the log line written on start.
    const qint32 root = TresStartTree(QStringLiteral("TRES_LoadFile"));
    MeasurementTree* t = TresTree();
    // The wizard node's item is a folder item with an empty name.
    const qint32 wizard = TresAddNode(root, MeasurementTree::Child, QStringLiteral("WIZARD"), QStringLiteral("Click here to begin"),
                                      QStringLiteral("START"), TresFolderItem(QString()));
    t->SetBold(wizard, true);
    t->SetForeColor(wizard, 0x0000C0);   // RGB(192, 0, 0)
    t->SetExpanded(root, true);
    t->SetSelected(root);
    m_c.Tree().hCurrentItem = root;
}

qint32 TresSetTree::ItemTypeOf(qint32 h) {
    // An AppError raised while fetching the item is treated like a missing item and gives -1.
    try {
        auto item = TresItem(h);
        return item ? item->ItemType() : -1;
    } catch (const AppError&) {
        return -1;
    }
}

qint16 TresSetTree::PlotIndexOf(qint32 h) {
    try {
        auto item = TresItem(h);
        return item ? item->PlotIndex() : qint16(-1);
    } catch (const AppError&) {
        return -1;
    }
}

qint32 TresSetTree::TRES_AddPromptItem(qint32 n) {
    MeasurementTree* t = TresTree();
    // During acquisition PROMPTS is made only when the first prompt arrives.
    qint32 folder = t->HandleByKey(QStringLiteral("PROMPTS"));
    if (!folder) {
        // PROMPTS is the first child of ROOT.
        const qint32 root = t->HandleByKey(QStringLiteral("ROOT"));
        const qint32 first = t->FirstChild(root);
        // When ROOT already has a child, PROMPTS is placed relative to it with First; otherwise it
        // becomes ROOT's child.
        folder = TresAddNode(first ? first : root, first ? MeasurementTree::First : MeasurementTree::Child, QStringLiteral("PROMPTS"),
                             QStringLiteral("Prompts"), QStringLiteral("FOLDER_CLOSED"), TresFolderItem(QStringLiteral("Prompts")));
    }
    const QString caption = QStringLiteral("Prompt [") + QString::number(n) + QStringLiteral("]");
    // The item is not read from the file, so the node starts crossed. The new prompt is selected
    // and becomes the current item.
    const qint32 h = TresAddNode(folder, MeasurementTree::Child, QStringLiteral("PROMPT") + QString::number(n), caption,
                                 QStringLiteral("CROSS"), TresCurveItem(true, static_cast<qint16>(n), caption, false));
    t->SetExpanded(folder, true);
    t->SetSelected(h);
    m_c.Tree().hCurrentItem = h;
    return h;
}

qint32 TresSetTree::TRES_AddDecayItem(qint32 n, qint16 wavelength) {
    MeasurementTree* t = TresTree();
    qint32 folder = t->HandleByKey(QStringLiteral("DECAYS"));
    if (!folder)
        folder = TresAddNode(t->HandleByKey(QStringLiteral("ROOT")), MeasurementTree::Child, QStringLiteral("DECAYS"),
                             QStringLiteral("Decays"), QStringLiteral("FOLDER_CLOSED"), TresFolderItem(QStringLiteral("Decays")));
    // The caption shows the wavelength, while the key uses the curve number n.
    const QString caption = QStringLiteral("Decay [") + QString::number(wavelength) + QStringLiteral("nm]");
    const qint32 h = TresAddNode(folder, MeasurementTree::Child, QStringLiteral("DECAY") + QString::number(n), caption,
                                 QStringLiteral("CROSS"), TresCurveItem(false, static_cast<qint16>(n), caption, false));
    t->SetExpanded(folder, true);
    return h;
}

void TresSetTree::TRES_BuildTreeSetMode() {
    // Each of the thousands of items reads three settings: the settings file is looked at once.
    const Reg::ReadBatch settingsOnce;
    TresDataSet& f = m_file;
    const qint32 root = TresStartTree(QStringLiteral("TRES_BuildTreeSetMode"));
    MeasurementTree* t = TresTree();
    // Written through the reference, so the document knows the set view is shown.
    m_setMode = true;
    qint32 prompts = 0;
    // When no prompt is required, prompts stays 0 and is skipped when folders are expanded below.
    if (f.fTRESPromptReqd) {
        prompts = TresAddNode(root, MeasurementTree::Child, QStringLiteral("PROMPTS"), QStringLiteral("Prompts"),
                              QStringLiteral("FOLDER_CLOSED"), TresFolderItem(QStringLiteral("Prompts")));
        for (qint32 i = 1; i <= f.PromptCount(); ++i)
            TresAddCurveNode(prompts, QStringLiteral("PROMPT") + QString::number(i), f.CurveCaption(i, true), true,
                             static_cast<qint16>(i));
    }
    const qint32 decays = TresAddNode(root, MeasurementTree::Child, QStringLiteral("DECAYS"), QStringLiteral("Decays"),
                                      QStringLiteral("FOLDER_CLOSED"), TresFolderItem(QStringLiteral("Decays")));
    for (qint32 i = 1; i <= f.DecayCount(); ++i)
        TresAddCurveNode(decays, QStringLiteral("DECAY") + QString::number(i), f.CurveCaption(i, false), false, static_cast<qint16>(i));
    // Slices are added only after DECAYS, and only when the file has slice elements.
    if (f.SliceElementCount() > 0) TRES_AddSliceItems();
    t->SetExpanded(root, true);
    if (prompts) t->SetExpanded(prompts, true);
    t->SetExpanded(decays, true);
    // With no decays there is no DECAY1, so nothing is selected.
    TresSelect(QStringLiteral("DECAY1"));
    Log(QStringLiteral("AFMain.TRES_BuildTreeSetMode: OK"), MDebug::Information);
}

void TresSetTree::TRES_BuildTreePairMode() {
    // Each of the thousands of items reads three settings: the settings file is looked at once.
    const Reg::ReadBatch settingsOnce;
    TresDataSet& f = m_file;
    const qint32 root = TresStartTree(QStringLiteral("TRES_BuildTreePairMode"));
    MeasurementTree* t = TresTree();
    m_setMode = false;
    for (qint32 i = 1; i <= f.DecayCount(); ++i) {
        const QString wl = QString::number(f.WavelengthOf(i));
        const qint32 pair = TresAddNode(root, MeasurementTree::Child, QStringLiteral("PAIR") + QString::number(i),
                                        QStringLiteral("Pair [") + wl + QStringLiteral("nm]"), QStringLiteral("FOLDER_CLOSED"),
                                        TresFolderItem(QStringLiteral("Pair [") + wl + QStringLiteral("nm]")));
        // One prompt for all wavelengths: every pair shows Prompts/1.
        const qint16 promptIndex = f.fTRESSinglePrompt ? qint16(1) : static_cast<qint16>(i);
        // The key carries the pair's number even when every pair shows prompt 1, so each PROMPT
        // key stays unique.
        TresAddCurveNode(pair, QStringLiteral("PROMPT") + QString::number(i), QStringLiteral("Prompt"), true, promptIndex);
        TresAddCurveNode(pair, QStringLiteral("DECAY") + QString::number(i), QStringLiteral("Decay"), false, static_cast<qint16>(i));
        t->SetExpanded(pair, true);
    }
    if (f.SliceElementCount() > 0) TRES_AddSliceItems();
    t->SetExpanded(root, true);
    TresSelect(QStringLiteral("DECAY1"));
    Log(QStringLiteral("AFMain.TRES_BuildTreePairMode: OK"), MDebug::Information);
}

void TresSetTree::TRES_AddSliceItems() {
    TresDataSet& f = m_file;
    TresSlicesFolder();
    const QStringList names = f.SliceElementNames();
    // Without a stored count, each slice is taken to have 4 streams. For example, 12 names at 4
    // per slice give 3 slices.
    const qint32 per = f.iTRESStreamsPerSlice > 0 ? f.iTRESStreamsPerSlice : 4;
    const qint32 count = static_cast<qint32>(names.size()) / per;
    for (qint32 i = 1; i <= count; ++i) {
        // The slice number k is read from as many leading characters of name i-1 as NumberOfDigits
        // gives for i. The order of the names therefore decides which slice each step of the loop
        // reads.
        const qint32 k = static_cast<qint32>(Vb::Val(names[i - 1].left(MGlobals::NumberOfDigits(i))));
        const QString n = QString::number(k);
        const qint16 first = f.ReadSliceInteger(QStringLiteral("Start") + n);
        const qint16 last = f.ReadSliceInteger(QStringLiteral("Stop") + n);
        // The Name stream is optional; without it, SliceName makes a name from k and the channel
        // range.
        const QString name = f.HasSliceStream(QStringLiteral("Name") + n) ? f.ReadSliceText(QStringLiteral("Name") + n)
                                                                          : TresDataSet::SliceName(k, first, last);
        // A slice without a peak ends the list: it was reported, and the ones after it are not shown.
        if (!TresAddSliceNode(k, first, last, name, f.ReadSliceValues(k), QStringLiteral("TRES_AddSliceItems"))) return;
    }
}

