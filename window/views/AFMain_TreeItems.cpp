// The measurement tree's data items: adding prompts, decays and SAFE pairs, plot indices,
// icons, deleting items and erasing their data.
#include "AFMain.h"
#include "AFMain_ModeHost.h"
#include "TresDataSet.h"
#include "AFMain_Tres.h"
#include "AFMain_TreeAccess.h"
#include "AppError.h"
#include "CDAQCard.h"
#include "CTreeItem.h"
#include "ICardDriver.h"
#include "CTreeItemStorageIUnknown.h"
#include "IGraph.h"
#include "MDebug.h"
#include "MGlobalsFatal.h"
#include "MGlobalsRoutines.h"
#include "MGlobalsSettings.h"
#include "MGlobalsTables.h"
#include "MP788x.h"
#include "MeasurementTree.h"
#include "Mode.h"
#include "ModeTable.h"
#include "StatusPanelBar.h"
#include "Tool.h"
#include "ToolBarModel.h"
#include "Vb.h"
#include "VersionInfo.h"
#include "Prompt.h"
#include <QTreeWidget>
#include <cmath>

namespace {

// The first free index a SAFE pair may start at.
constexpr qint32 MAX_MEASUREMENTS = 16;

using MDebug::Log;

// The key of the curve with plot index n, such as "Plot-3", which is also the form IsCurveKey
// accepts.
QString PlotKey(qint32 n) { return QStringLiteral("Plot-") + QString::number(n); }

// Settings are read under the application's title, with def returned when the key is absent.
QString TreeSetting(const QString& section, const QString& key, const QVariant& def) {
    return MGlobals::GetSetting(VersionInfo::Title(), section, key, def);
}

// The raw text is logged before being turned into a number through Vb::Val and Vb::CLng.
qint32 LongSetting(const QString& section, const QString& key, qint32 def, const QString& logPrefix) {
    const QString text = TreeSetting(section, key, def);
    Log(logPrefix + key + QStringLiteral(" = ") + text);
    return Vb::CLng(Vb::Val(text));
}

// Presets of a new item (and of an erased one) from the mode's settings.
void PresetFromSettings(CTreeItem& item, const ModeRow& mode, const QString& logPrefix) {
    // The preset group is chosen by the mode's ItemPresets. None leaves every counter field as it
    // was.
    switch (mode.ItemPresets) {
    case ModeRow::McsCounter::CounterBoard: {
        const QString s = QStringLiteral("Settings\\MCS");
        // The dwell time is narrowed to qint16.
        item.MCS_iDwellTime = static_cast<qint16>(LongSetting(s, QStringLiteral("DwellTime"), 500, logPrefix));
        item.MCS_sDwellUnits = TreeSetting(s, QStringLiteral("DwellUnits"), QStringLiteral("ns"));
        Log(logPrefix + QStringLiteral("DwellUnits = ") + item.MCS_sDwellUnits);
        item.MCS_lChannels = LongSetting(s, QStringLiteral("Channels"), 1024, logPrefix);
        item.MCS_lSweeps = LongSetting(s, QStringLiteral("Sweeps"), 1, logPrefix);
        item.MCS_lPeakPreset = LongSetting(s, QStringLiteral("PeakPreset"), 0, logPrefix);
        // A fresh counter-board item has all its sweeps still to do and none done.
        item.MCS_lSweepsRemaining = item.MCS_lSweeps;
        item.MCS_lSweepsComplete = 0;
        break;
    }
    case ModeRow::McsCounter::FastCard: {
        const QString s = QStringLiteral("Settings\\FastMCS");
        item.FMCS_iDwellIndex = static_cast<qint16>(LongSetting(s, QStringLiteral("DwellIndex"), 1, logPrefix));
        item.FMCS_iRange = static_cast<qint16>(LongSetting(s, QStringLiteral("Range"), 1024, logPrefix));
        item.FMCS_lSweeps = LongSetting(s, QStringLiteral("Sweeps"), 500, logPrefix);
        item.FMCS_lPeakPreset = LongSetting(s, QStringLiteral("PeakPreset"), 0, logPrefix);
        // Nothing of a new curve is swept yet; left at 0 it would read as complete.
        item.FMCS_lSweepsRemaining = item.FMCS_lSweeps;
        break;
    }
    // The MCA3 card's presets, with its own defaults: dwell index 4, range 1024 and 500 sweeps.
    case ModeRow::McsCounter::MCA3Card: {
        const QString s = QStringLiteral("Settings\\MCA3MCS");
        item.MCA3MCS_lDwellIndex = LongSetting(s, QStringLiteral("DwellIndex"), 4, logPrefix);
        item.MCA3MCS_iRange = static_cast<qint16>(LongSetting(s, QStringLiteral("Range"), 1024, logPrefix));
        item.MCA3MCS_lSweeps = LongSetting(s, QStringLiteral("Sweeps"), 500, logPrefix);
        item.MCA3MCS_lPeakPreset = LongSetting(s, QStringLiteral("PeakPreset"), 0, logPrefix);
        item.MCA3MCS_lSweepsRemaining = item.MCA3MCS_lSweeps;
        item.MCA3MCS_lSweepsComplete = 0;
        break;
    }
    case ModeRow::McsCounter::None:
        break;
    }
}

} // namespace

// ---------------------------------------------------------------- helpers of the tree procedures

namespace {

// Out-of-range indices, including 0, are ignored, so any stored PlotIndex can be passed.
void ClearPlot(AFMain& w, qint32 index) {
    if (w.cwgGraph && index >= 1 && index <= w.cwgGraph->PlotCount()) w.cwgGraph->Plot(index).ClearData();
}

void ClearActive(AFMain& w) {
    if (w.cwgGraph && w.cwgGraph->HasPlot(QStringLiteral("Active"))) w.cwgGraph->Plot(QStringLiteral("Active")).ClearData();
}

// The Y axis after a deletion.
void RedrawYAfterDelete(AFMain& w, bool safeStep) {
    // The graph is hidden while it is rescaled, so the new scale appears in one step.
    if (!w.cwgGraph) return;
    w.cwgGraph->SetVisible(false);
    if (w.fAllTraces) {
        w.cwgGraph->YAxis().AutoScaleNow();
    } else {
        w.cwgGraph->YAxis().SetMaximum(w.GetMax(-1));
        if (w.fSAFEMode) w.FitYToPairedItem();
    }
    // After a SAFE deletion the axis floor is 1 on a log scale, since a log axis cannot show 0,
    // and 0 otherwise.
    if (safeStep) w.cwgGraph->YAxis().SetMinimum(w.cwgGraph->YAxis().Log() ? 1.0 : 0.0);
    w.cwgGraph->SetVisible(true);
}

void RedrawAndFocusTree(AFMain& w) {
    if (!w.tvMain) return;
    // Repaints the tree and gives it the keyboard focus after nodes have been added.
    w.tvMain->viewport()->update();
    w.tvMain->setFocus();
}

// When a band is named and found, only that band is searched, with no fallback if it lacks the
// tool. When the band is absent, the whole bar is searched.
Tool* TreeBarTool(AFMain& w, const QString& key, const QString& band = QString()) {
    if (!w.abarMain) return nullptr;
    if (!band.isEmpty())
        if (Band* b = w.abarMain->FindBand(band)) return b->FindTool(key);
    return w.abarMain->FindTool(key);
}

} // namespace

// ---------------------------------------------------------------- plot indices and new items

qint16 AFMain::GetNextPlotIndex() {
    // Returns the lowest n from 1 to the node count whose "Plot-n" key is unused. Example: 4 nodes
    // with Plot-1 and Plot-3 in use give 2. It returns 0 when every key up to the count is taken.
    const qint32 count = TreeModel ? TreeModel->Count() : 0;
    for (qint32 n = 1; n <= count; ++n) {
        if (TreeModel->HandleByKey(PlotKey(n)) == 0) {
            Log(QStringLiteral("AFMain.GetNextPlotIndex: tvMain.ItemIndex = 0 for ") + PlotKey(n));
            return static_cast<qint16>(n);
        }
    }
    Log(QStringLiteral("AFMain.GetNextPlotIndex: ran out of plot indices!"), 1);
    return 0;
}

void AFMain::TCSPCAddNew(bool& fPrompt) {
    if (!TreeModel) return;
    const qint32 count = TreeModel->Count();
    // The count includes the root, so kMaxTreeItems allows 16 curves.
    if (count >= kMaxTreeItems) {
        Ui::Prompt::Current().MsgBox(QStringLiteral("Maximum number of plots reached, no more plots can be added."),
                                     Ui::Information, QStringLiteral("Add New"));
        return;
    }
    Log(QStringLiteral("AFMain.TCSPCAddNew: ") + (fPrompt ? QStringLiteral("[Prompt]") : QStringLiteral("[Decay]")));
    // The same lowest-free search, but when every key up to the count is taken n ends at count+1.
    // Example: 3 nodes with Plot-1 and Plot-2 in use: n=1 and n=2 are taken, and Plot-3 is free,
    // so n is 3.
    qint32 n = 1;
    while (n <= count && TreeModel->HandleByKey(PlotKey(n)) != 0) ++n;

    qint32 h = 0;
    try {
        const qint32 root = TreeModel->HandleByKey(QStringLiteral("ROOT"));
        // A missing root is raised as an AppError so that it takes the same logging path as a
        // failed Add.
        if (root == 0)
            throw AppError{MeasurementTree::ErrElementNotFound, QStringLiteral("TreeView"), QStringLiteral("Element not found")};
        h = TreeModel->Add(root, MeasurementTree::Child, PlotKey(n),
                           fPrompt ? QStringLiteral("Prompt") : QStringLiteral("Decay"), QStringLiteral("CROSS"));
    } catch (const AppError& e) {
        Log(QStringLiteral("AFMain.TCSPCAddNew: error = ") + QString::number(e.Number) + QStringLiteral(", ") + e.Description, 1);
        return;
    }

    // The item gets its index, its type and the mode's presets, and the mode is told a curve was
    // added, all before the item is stored and selected.
    auto item = std::make_shared<CTreeItem>();
    item->SetPlotIndex(static_cast<qint16>(n));
    if (fPrompt) item->AsPrompt(); else item->AsDecay();
    PresetFromSettings(*item, PresentRow(*this), QStringLiteral("AFMain.TCSPCAddNew: "));
    ActiveMode(*this)->CurveAdded();

    if (TreeItemStore) TreeItemStore->SetItemData(h, item);
    TreeModel->SetSelected(h);
    RedrawAndFocusTree(*this);
    Log(QStringLiteral("AFMain.TCSPCAddNew: OK"));
}

void AFMain::AddSAFEPair() {
    Log(QStringLiteral("AFMain.AddSAFEPair: ..."));
    if (!TreeModel) return;
    // The pair's prompt needs a free index of at most MAX_MEASUREMENTS; 0 means none was found.
    qint32 n = GetNextPlotIndex();
    // No index at all is as good as none left.
    if (n > MAX_MEASUREMENTS || n == 0) {
        Log(QStringLiteral("AFMain.AddSAFEPair: plot index exceeded MAX_MEASUREMENTS"), 1);
        return;
    }
    if (!PresentRow(*this).SafePairs || !fSAFEMode) {
        Log(QStringLiteral("AFMain.AddSAFEPair: not in SAFE mode or measurement mode is invalid"));
        Log(QStringLiteral("AFMain.AddSAFEPair: OK"));
        return;
    }
    // Every SAFE pair adds one prompt and one decay, so the two counts must stay equal; a mismatch
    // is treated as fatal.
    if (iPromptCount != iDecayCount) {
        Log(QStringLiteral("AFMain.AddSAFEPair: prompt count and decay count do not match, how?"), 1);
        MGlobals::FatalError(QString());
        return;
    }
    const qint32 root = TreeModel->HandleByKey(QStringLiteral("ROOT"));
    // The folder's key is a new GUID, so it is never a curve key. Its NoData item can be renamed,
    // deleted and commented.
    const qint32 folder = TreeModel->Add(root, MeasurementTree::Child, MGlobals::NewGUIDString(false),
                                         QStringLiteral("New Pair"), QStringLiteral("FOLDER_CLOSED"));
    auto folderItem = std::make_shared<CTreeItem>();
    folderItem->SetItemType(TreeItemType::NoData);
    folderItem->SetCanRename(true);
    folderItem->SetCanDelete(true);
    folderItem->SetCanComment(true);
    folderItem->SetItemName(TreeModel->Text(folder));
    if (TreeItemStore) TreeItemStore->SetItemData(folder, folderItem);

    // The free index is looked up again after each Add, because the prompt's key takes the index
    // just used.
    n = GetNextPlotIndex();
    const qint32 prompt = TreeModel->Add(folder, MeasurementTree::Child, PlotKey(n), QStringLiteral("Prompt"), QStringLiteral("CROSS"));
    auto promptItem = std::make_shared<CTreeItem>();
    promptItem->SetPlotIndex(static_cast<qint16>(n));
    promptItem->AsPrompt();
    // The prompt and decay cannot be deleted alone; DeleteTreeItem removes them with their folder.
    promptItem->SetCanDelete(false);
    if (TreeItemStore) TreeItemStore->SetItemData(prompt, promptItem);

    n = GetNextPlotIndex();
    // The decay is added as the prompt's next sibling, so PairOf finds each one from the other.
    const qint32 decay = TreeModel->Add(prompt, MeasurementTree::Next, PlotKey(n), QStringLiteral("Decay"), QStringLiteral("CROSS"));
    auto decayItem = std::make_shared<CTreeItem>();
    decayItem->SetPlotIndex(static_cast<qint16>(n));
    decayItem->AsDecay();
    decayItem->SetCanDelete(false);
    if (TreeItemStore) TreeItemStore->SetItemData(decay, decayItem);

    TreeModel->SetSelected(prompt);
    // Both counts move together, keeping the equality checked above.
    iPromptCount = iDecayCount = static_cast<qint16>(iPromptCount + 1);
    RedrawAndFocusTree(*this);
    Log(QStringLiteral("AFMain.AddSAFEPair: OK"));
}

void AFMain::SetPlotIcon(const QString& sKey, const QString& sIcon) {
    if (!TreeModel) return;
    const qint32 h = TreeModel->HandleByKey(sKey);
    if (h == 0) {
        Log(QStringLiteral("AFMain.SetPlotIcon: no item with key ") + sKey, 1);
        return;
    }
    // Called only for its logging when the icon list lacks sIcon; the picture is set either way.
    IconIndex(sIcon);  // logs a key the icon list lacks
    TreeModel->SetImage(h, sIcon);
}

// ---------------------------------------------------------------- deleting

void AFMain::DeleteTreeItem() {
    Log(QStringLiteral("AFMain.DeleteTreeItem: ..."));
    // Acts on hMenuItem, the item the context menu was opened on; a node that no longer exists is
    // ignored.
    if (!TreeModel || !TreeModel->Exists(hMenuItem)) {
        Log(QStringLiteral("AFMain.DeleteTreeItem: OK"));
        return;
    }
    const ModeRow& row = PresentRow(*this);
    const qint32 h = hMenuItem;
    const QString text = TreeModel->Text(h);
    auto item = StoredItem(*this, h);
    Ui::Prompt& prompt = Ui::Prompt::Current();
    constexpr int kAskNo = Ui::YesNo + Ui::Question + Ui::DefaultButton2;

    // In modes that keep a TRES file, only slices are deleted, and only from a writable file after
    // confirmation. Four streams are named by the plot index; for index 3 they are "3", "Start3",
    // "Stop3" and "Name3".
    if (row.KeepsTresFile) {
        Log(QStringLiteral("AFMain.DeleteTreeItem: TRES mode delete"));
        if (!item || item->ItemType() != TreeItemType::TRESSlice) {
            Log(QStringLiteral("AFMain.DeleteTreeItem: cannot delete a non-slice item! ItemType = ") +
                    QString::number(item ? item->ItemType() : -1) + QStringLiteral(", ItemKey = ") + TreeModel->Key(h), 1);
        } else if (TresFileOf(*this).RefusedAsReadOnly(QStringLiteral("the slice cannot be deleted from it"),
                                                       QStringLiteral("Delete Slice"))) {
            // The slice stays in the file and in the tree.
        } else if (prompt.MsgBox(QStringLiteral("Delete ") + text + QStringLiteral("\r\n\r\nAre you sure?"), kAskNo,
                                 QStringLiteral("Delete Slice")) == Ui::Yes) {
            const QString k = QString::number(item->PlotIndex());
            for (const QString& name : {k, QStringLiteral("Start") + k, QStringLiteral("Stop") + k, QStringLiteral("Name") + k}) {
                Log(QStringLiteral("AFMain.DeleteTreeItem: deleting slice stream: ") + name);
                TresFileOf(*this).DestroySliceStream(name);
            }
            Log(QStringLiteral("AFMain.DeleteTreeItem: slice deletion complete"));
            // The slice's node goes once its streams are destroyed.
            TreeItemStore->RemoveItem(h, true);
        }
        Log(QStringLiteral("AFMain.DeleteTreeItem: OK"));
        return;
    }

    // While the PeakNorm tool of tbExtraTools is checked, deletion is refused in modes that offer
    // normalising.
    if (row.Norm != ModeRow::PeakNorm::None) {
        Tool* peakNorm = TreeBarTool(*this, QStringLiteral("PeakNorm"), QStringLiteral("tbExtraTools"));
        if (peakNorm && peakNorm->Checked()) {
            prompt.MsgBox(QStringLiteral("Plots cannot be deleted in Peak Normalise mode.\r\n\r\n"
                                         "You must return to normal view mode before attempting to delete any plots."),
                          Ui::Information, QStringLiteral("Delete Data"));
            Log(QStringLiteral("AFMain.DeleteTreeItem: OK"));
            return;
        }
    }

    // In SAFE mode the item is treated as a pair folder: its two children are removed with their
    // plots, the counts go down by one, and the folder itself is removed.
    if (row.SafePairs && fSAFEMode) {
        Log(QStringLiteral("AFMain.DeleteTreeItem: SAFE mode deleting pair: ") + text);
        if (prompt.MsgBox(QStringLiteral("Delete this measurement pair (") + text + QStringLiteral(") ?\r\n\r\nAre you sure?"),
                          kAskNo, QStringLiteral("Delete")) == Ui::Yes) {
            // The first child is taken on each pass, since removing a child makes the next one
            // first; the loop stops early if the folder has fewer children.
            for (int i = 0; i < 2; ++i) {
                const qint32 child = TreeModel->FirstChild(h);
                if (child == 0) break;
                Log(QStringLiteral("AFMain.DeleteTreeItem: SAFE mode, removing sub item: ") + TreeModel->Text(child));
                // The child's plot is cleared, and the Active plot too if the child was current,
                // before its node is removed.
                if (auto c = StoredItem(*this, child)) ClearPlot(*this, c->PlotIndex());
                if (child == hCurrentItem) ClearActive(*this);
                RedrawYAfterDelete(*this, true);
                TreeItemStore->RemoveItem(child, true);
            }
            iPromptCount = iDecayCount = static_cast<qint16>(iPromptCount - 1);
            Log(QStringLiteral("AFMain.DeleteTreeItem: removing folder item"));
            TreeItemStore->RemoveItem(h, true);
        }
        Log(QStringLiteral("AFMain.DeleteTreeItem: OK"));
        return;
    }

    try {
        // Asks only when the item has valid data. An empty item, or a handle without a stored
        // item, is removed without a question.
        if (item && item->DataValid() &&
            prompt.MsgBox(QStringLiteral("Delete ") + text + QStringLiteral("?\r\n\r\nAre you sure?"), kAskNo,
                          QStringLiteral("Delete")) != Ui::Yes) {
            Log(QStringLiteral("AFMain.DeleteTreeItem: user cancelled"));
        } else {
            // The mode is told of the deletion before the plot is cleared. Without a store the
            // node is removed from the model directly.
            if (item) ActiveMode(*this)->ItemDeleted(*item);
            if (item) ClearPlot(*this, item->PlotIndex());
            if (h == hCurrentItem) ClearActive(*this);
            RedrawYAfterDelete(*this, false);
            if (cwgGraph) FixYLog();
            if (TreeItemStore) TreeItemStore->RemoveItem(h, true); else TreeModel->Remove(h);
        }
    } catch (const AppError& e) {
        Log(QStringLiteral("AFMain.DeleteTreeItem: error = ") + QString::number(e.Number) + QStringLiteral(", ") + e.Description, 1);
    }
    Log(QStringLiteral("AFMain.DeleteTreeItem: OK"));
}

// ---------------------------------------------------------------- erasing

namespace {

// Tree text back to the item's name, no data picture, no overlay, its plot and "Active" empty.
void ClearItem(AFMain& w, qint32 h, CTreeItem& item, qint32 plot, bool keepText = false) {
    // keepText leaves the tree text as it is; otherwise it goes back to the item's stored name,
    // dropping any text added after it.
    if (!keepText) w.TreeModel->SetText(h, item.ItemName());
    w.TreeModel->SetImage(h, QStringLiteral("CROSS"));
    w.TreeModel->SetOverlay(h, 0);
    ClearPlot(w, plot);
    ClearActive(w);
}

// The data test and question shared by the decay-family, anisotropy and turret-scan erases.
bool ConfirmErase(AFMain& w, const CTreeItem& item, qint32 h, bool fAsk) {
    // An item without valid data gets a message and no erase. The question defaults to Yes, and
    // any other answer cancels.
    if (!item.DataValid()) {
        Ui::Prompt::Current().MsgBox(QStringLiteral("There is no valid data to erase in the selected item"),
                                     Ui::Information, QStringLiteral("Erase Data"));
        return false;
    }
    if (fAsk && Ui::Prompt::Current().MsgBox(QStringLiteral("Erase ") + w.TreeModel->Text(h) + QStringLiteral("?\r\n\r\nAre you sure?"),
                                             Ui::YesNo + Ui::Question + Ui::DefaultButton1, QStringLiteral("Erase")) != Ui::Yes)
        return false;
    // Panel 1 shows the erase in progress; finish sets it back to Ready.
    Status1(w, QStringLiteral("Erasing..."));
    return true;
}

} // namespace

void AFMain::ErasePlot(bool& fAsk) {
    // Erasing acts on the current item, with iCurrentIndex as the plot to clear, not on the menu
    // item.
    const qint32 h = hCurrentItem;
    auto item = (TreeModel && TreeModel->Exists(h)) ? StoredItem(*this, h) : nullptr;
    // A missing item, or one that cannot be erased, is only reported when fAsk is set.
    if (!item || !item->CanErase()) {
        if (fAsk) Ui::Prompt::Current().MsgBox(QStringLiteral("This item cannot be erased."), Ui::Information, QStringLiteral("Erase"));
        return;
    }
    const QString idx = QString::number(iCurrentIndex);
    auto finish = [&] {
        Status1(*this, QStringLiteral("Ready"));
        Log(QStringLiteral("AFMain.ErasePlot OK (") + QString::number(iCurrentIndex) + QStringLiteral(")"));
    };

    const ModeRow& row = PresentRow(*this);
    // The mode's EraseKind chooses the kind of erase. Every case that gets through its own checks
    // ends in finish.
    switch (row.Erase) {
    case ModeRow::EraseKind::Decay: {
        if (!ConfirmErase(*this, *item, h, fAsk)) return;
        Log(QStringLiteral("AFMain.ErasePlot [TCSPC] (") + idx + QStringLiteral(")"));
        item->Reset();
        item->SetCanAcquire(true);
        // For single-point microscope items the name is the tree text up to its first dot, such as
        // "Point3" from "Point3.Decay", and the stage coordinates return to 0.
        if (row.Scope == ModeRow::Microscope::SinglePoint) {
            const QString t = TreeModel->Text(h);
            const qsizetype dot = t.indexOf(QLatin1Char('.'));
            item->SetItemName(dot >= 0 ? t.left(dot) : t);
            item->SetMicroscopeX(0);
            item->SetMicroscopeY(0);
            item->SetMicroscopeZ(0);
        }
        ClearItem(*this, h, *item, iCurrentIndex);
        // In SAFE mode the paired sibling is reset and cleared the same way, but the Active plot
        // is left to the current item.
        if (fSAFEMode) {
            const qint32 pair = PairOf(*this, h);
            if (auto p = StoredItem(*this, pair)) {
                p->Reset();
                p->SetCanAcquire(true);
                TreeModel->SetText(pair, p->ItemName());
                TreeModel->SetImage(pair, QStringLiteral("CROSS"));
                TreeModel->SetOverlay(pair, 0);
                ClearPlot(*this, p->PlotIndex());
            }
        }
        // MCS modes show no elapsed time.
        SetInfo(*this, "RT", row.IsMCS() ? QString() : QStringLiteral("0s elapsed  "));
        SetInfo(*this, "PEAK", QStringLiteral("Peak: 1;0  "));
        SetInfo(*this, "CURSOR", QStringLiteral("Cursor: 1;0  "));
        SetInfo(*this, "LIFETIME", QString());
        item->SetLifetime(0);
        // Clicking the item again redraws the now-empty curve and refreshes the panels.
        tvMain_ItemClick(hCurrentItem, false);

        if (row.Counter == ModeRow::McsCounter::FastCard) {
            Log(QStringLiteral("AFMain.ErasePlot: Fast MCS mode: erasing card..."));
            static const char* const kNames[] = {"", "86", "87", "88"};
            // fastMCSmode 1 to 3 selects the card and the matching suffix in kNames. Any other
            // value is logged, and the presets are still reread.
            if (fastMCSmode >= 1 && fastMCSmode <= 3) {
                // The card chosen by the mode erases its memory itself; only its status 0 is success.
                const auto card = static_cast<MP788x::Card>(fastMCSmode);
                const qint32 result = MP788x::EraseCard(card);
                // A nonzero status leaves the card, warns the user and ends without rereading the
                // presets.
                if (result != 0) {
                    const QString name = QString::fromLatin1(kNames[fastMCSmode]);
                    Log(QStringLiteral("AFMain.ErasePlot: erasing card: EraseP") + name + QStringLiteral(" returned ") + QString::number(result));
                    MP788x::LeaveCard(card);
                    Ui::Prompt::Current().MsgBox(QStringLiteral("There is a problem with the P78") + name +
                                                     QStringLiteral(" card, please save your data and restart Kestrova."),
                                                 Ui::Exclamation, QStringLiteral("Fast MCS"));
                    finish();
                    return;
                }
            } else {
                Log(QStringLiteral("AFMain.ErasePlot: erasing card: Fast MCS mode unknown ") + QString::number(fastMCSmode), 1);
            }
            // The presets are reread from the settings; the sweeps still to do are then set back
            // to all of them.
            PresetFromSettings(*item, row, QStringLiteral("AFMain.ErasePlot: "));
            item->FMCS_lSweepsRemaining = item->FMCS_lSweeps;
            UpdateHardwareTree();
            Log(QStringLiteral("AFMain.ErasePlot: Fast MCS Mode: erase OK"));
        } else if (row.Counter == ModeRow::McsCounter::CounterBoard) {
            // The counter board only has its sweep counters reset; its settings are not reread.
            item->MCS_lSweepsRemaining = item->MCS_lSweeps;
            item->MCS_lSweepsComplete = 0;
        } else if (row.Counter == ModeRow::McsCounter::MCA3Card) {
            // The MCA3 card is erased unless simulated, and its result is only logged. The presets
            // are reread either way.
            if (!fMCA3MCSSimulated) {
                Log(QStringLiteral("AFMain.ErasePlot: MCA3 MCS mode: erasing card..."));
                IMCA3Driver* mca3 = DAQCard ? DAQCard->MCA3Driver() : nullptr;
                const bool ok = mca3 ? mca3->EraseCard() : false;
                Log(QStringLiteral("AFMain.ErasePlot: erasing card: MMCA.EraseCard returned ") + (ok ? QStringLiteral("True") : QStringLiteral("False")));
            }
            PresetFromSettings(*item, row, QStringLiteral("AFMain.ErasePlot: "));
            UpdateHardwareTree();
        }
        if (cwgGraph) UpdateInfoBar();
        break;
    }
    case ModeRow::EraseKind::Anisotropy: {
        if (!ConfirmErase(*this, *item, h, fAsk)) return;
        Log(QStringLiteral("AFMain.ErasePlot [Anisotropy] (") + idx + QStringLiteral(")"));
        item->Reset();
        // The anisotropy curves get their fixed names back by key, matched in upper case.
        static const QHash<QString, QString> kNames = {
            {QStringLiteral("PLOT-2"), QStringLiteral("Decay VH")},    {QStringLiteral("PLOT-3"), QStringLiteral("Decay VV")},
            {QStringLiteral("PLOT-4"), QStringLiteral("G-Factor HH")}, {QStringLiteral("PLOT-5"), QStringLiteral("G-Factor HV")},
            {QStringLiteral("PLOT-6"), QStringLiteral("Anisotropy")}};
        const QString key = TreeModel->Key(h).toUpper();
        if (kNames.contains(key)) item->SetItemName(kNames.value(key));
        // Erasing Plot-6 marks the anisotropy as no longer computed.
        if (key == QStringLiteral("PLOT-6")) fAniComputed = false;
        auto valid = [this](int n) {
            auto i = StoredItem(*this, TreeModel->HandleByKey(PlotKey(n)));
            return i && i->DataValid();
        };
        auto nameFolder = [this](const QString& folderKey, const QString& name) {
            const qint32 f = TreeModel->HandleByKey(folderKey);
            if (!f) return;
            if (auto fi = StoredItem(*this, f)) fi->SetItemName(name);
            TreeModel->SetText(f, name);
        };
        // The folder captions follow what is left. Decays asks to be acquired once both Plot-2 and
        // Plot-3 are empty. G-Factors asks to be acquired when both Plot-4 and Plot-5 are empty,
        // and is shown plain when only one of them is.
        if (!valid(2) && !valid(3)) nameFolder(QStringLiteral("Decays"), QStringLiteral("Decays - click to acquire"));
        if (!(valid(4) && valid(5)))
            nameFolder(QStringLiteral("GFactors"), !valid(4) && !valid(5) ? QStringLiteral("G-Factors - click to acquire")
                                                                          : QStringLiteral("G-Factors"));
        ClearItem(*this, h, *item, iCurrentIndex);
        // After an anisotropy erase the Start tool is disabled.
        if (Tool* t = TreeBarTool(*this, QStringLiteral("Start"))) t->SetEnabled(false);
        SetInfo(*this, "RT", QStringLiteral("0s elapsed  "));
        SetInfo(*this, "PEAK", QStringLiteral("Peak: 1;0  "));
        // The anisotropy plot, index 6, resets its cursor text to 0;0, and the others to 1;0.
        SetInfo(*this, "CURSOR", iCurrentIndex == 6 ? QStringLiteral("Cursor: 0;0  ") : QStringLiteral("Cursor: 1;0  "));
        if (cwgGraph) {
            cwgGraph->SetVisible(false);
            cwgGraph->YAxis().AutoScaleNow();
            cwgGraph->YAxis().SetMinimum(cwgGraph->YAxis().Log() ? 1.0 : 0.0);
            cwgGraph->SetVisible(true);
        }
        break;
    }
    case ModeRow::EraseKind::Spectrum: {
        // A spectrum erase asks nothing but is refused while PeakNorm is checked.
        Tool* peakNorm = TreeBarTool(*this, QStringLiteral("PeakNorm"), QStringLiteral("tbExtraTools"));
        if (peakNorm && peakNorm->Checked()) {
            Ui::Prompt::Current().MsgBox(QStringLiteral("Data cannot be erased in Peak Normalise mode.\r\n\r\n"
                                                        "Please return to normal view mode before attempting to erase any data."),
                                         Ui::Information, QStringLiteral("Erase Data"));
            return;
        }
        item->Reset();
        item->SetCanAcquire(true);
        // After the reset the item can be acquired again and exported as text.
        item->SetCanExportText(true);
        ClearItem(*this, h, *item, iCurrentIndex);
        SetInfo(*this, "RT", QStringLiteral("n/a  "));
        SetInfo(*this, "PEAK", QStringLiteral("Peak: 1nm;0  "));
        SetInfo(*this, "CURSOR", QStringLiteral("Cursor: 1;0  "));
        tvMain_ItemClick(hCurrentItem, false);
        break;
    }
    case ModeRow::EraseKind::TurretDecay: {
        if (!ConfirmErase(*this, *item, h, fAsk)) return;
        Log(QStringLiteral("AFMain.ErasePlot [TurretScan] (") + idx + QStringLiteral(")"));
        item->Reset();
        // A turret item keeps its tree text; only the picture, the overlay and the plots are
        // cleared.
        ClearItem(*this, h, *item, iCurrentIndex, true);
        SetInfo(*this, "RT", QStringLiteral("0s elapsed  "));
        SetInfo(*this, "PEAK", QStringLiteral("Peak: 1;0  "));
        SetInfo(*this, "CURSOR", QStringLiteral("Cursor: 1;0  "));
        tvMain_ItemClick(hCurrentItem, false);
        break;
    }
    // Such modes handle erasing themselves, so reaching this case is only logged as an error.
    case ModeRow::EraseKind::ByTheMode:
        Log(QStringLiteral("AFMain.ErasePlot: shouldn't be able to get here, current item is ") + TreeModel->Key(h), 1);
        break;
    case ModeRow::EraseKind::NoData:
        Ui::Prompt::Current().MsgBox(QStringLiteral("The selected item does not contain data and cannot be erased"),
                                     Ui::Information, QStringLiteral("Erase Data"));
        break;
    }
    // Reached by every case that did not return early: panel 1 goes back to Ready and the erase is
    // logged.
    finish();
}
