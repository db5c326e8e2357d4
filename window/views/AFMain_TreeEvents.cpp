// What the user does with the measurement tree: item clicks and their hand-over to the view of
// the measurement mode, the default TCSPC view, selection changes, the context menus, the
// folder pictures, tool tips and dragging one curve onto another.
#include "MainWindowHost.h"
#include "AFMain.h"
#include "AFMain_TreeAccess.h"
#include "AFMain_ModeHost.h"
#include "Mode.h"
#include "AppError.h"
#include "ErrorBoundary.h"
#include "ArrayAnalysis.h"
#include "CTreeItem.h"
#include "CardDisplay.h"
#include "CTreeItemStorageIUnknown.h"
#include "IGraph.h"
#include "MDebug.h"
#include "MGlobalsRoutines.h"
#include "MGlobalsTables.h"
#include "MeasurementTree.h"
#include "MeasurementSetUp.h"
#include "MeasurementTreeView.h"
#include "Prompt.h"
#include "StatusPanelBar.h"
#include "Tool.h"
#include "ToolBarBinding.h"
#include "ToolBarModel.h"
#include "Vb.h"
#include <QCursor>
#include <QTreeWidget>
#include <cmath>

namespace {

using MDebug::Log;

// A curve is any node whose key starts with "Plot-" in any case, such as "plot-3"; the root,
// "ROOT", and other keys do not match, so they never reach the curve drawing or the drag copy.
bool IsCurveKey(const QString& key) { return key.startsWith(QStringLiteral("Plot-"), Qt::CaseInsensitive); }

// Plots are numbered from 1 to PlotCount. An index of 0 or past the end gives nullptr, so callers
// can pass iCurrentIndex or a stored PlotIndex without a range check.
IGraphPlot* PlotAt(AFMain& w, qint32 index) {
    if (!w.cwgGraph || index < 1 || index > w.cwgGraph->PlotCount()) return nullptr;
    return &w.cwgGraph->Plot(index);
}

// The shared "Active" plot that shows the clicked curve; nullptr when there is no graph or it has
// no plot of that name.
IGraphPlot* ActivePlot(AFMain& w) {
    if (!w.cwgGraph || !w.cwgGraph->HasPlot(QStringLiteral("Active"))) return nullptr;
    return &w.cwgGraph->Plot(QStringLiteral("Active"));
}

// Looks in the mnuTree band first, so the context menu's own copy of a tool wins. When the band is
// missing or lacks the key, the search falls back to the whole bar.
Tool* TreeTool(AFMain& w, const QString& key) {
    if (!w.abarMain) return nullptr;
    if (Band* b = w.abarMain->FindBand(QStringLiteral("mnuTree")))
        if (Tool* t = b->FindTool(key)) return t;
    return w.abarMain->FindTool(key);
}

// Searches the whole bar by key, with no band preference; nullptr without a bar.
Tool* AnyTool(AFMain& w, const QString& key) { return w.abarMain ? w.abarMain->FindTool(key) : nullptr; }

// Pops the named band up at the mouse pointer's current screen position, when a binding exists.
void ShowBand(AFMain& w, const QString& band) {
    if (w.abarBinding) w.abarBinding->Popup(band, QCursor::pos());
}

} // namespace

// The default TCSPC view of modes 0 and 1.
void ShowDefaultItemView(AFMain& w, qint32 hItem, bool bRightButton) {
    // Logged with the mode's display name, so the log shows which mode passed the click to this
    // shared view.
    Log(QStringLiteral("AFMain.tvMain_ItemClick: CurrentMode = ") + PresentRow(w).DisplayName() +
        QStringLiteral(", passing to default TCPSC handler"));
    // A right click only opens the context menu; the current item and the graph stay as they were.
    if (bRightButton) {
        Log(QStringLiteral("AFMain.tvMain_ItemClick: calling TreeItemRightClick..."));
        w.TreeItemRightClick(hItem);
        Log(QStringLiteral("AFMain.tvMain_ItemClick: ...TreeItemRightClick call complete"));
        return;
    }
    Log(QStringLiteral("AFMain.tvMain_ItemClick: left click"));
    // The previous current item is kept so that, after the switch, the plot of its paired sibling
    // can be hidden.
    const qint32 hOld = w.hCurrentItem;
    w.hCurrentItem = hItem;
    const QString key = w.TreeModel ? w.TreeModel->Key(hItem) : QString();
    // A click on the root shows no curve: the Active plot is cleared and nothing else changes, not
    // even the Start tool.
    if (key.compare(QStringLiteral("ROOT"), Qt::CaseInsensitive) == 0) {
        if (w.cwgGraph) w.ClearActivePlot();
        return;
    }
    auto item = ItemOf(w, hItem);
    // Only curve nodes that have a stored item draw anything; folders and other items skip
    // straight to the Start tool update.
    if (IsCurveKey(key) && item) {
        const VbArray<float> curve = item->Data();
        ArrayAnalysis::MaxMinResult mm;
        // mm keeps its default values for an empty or undimensioned curve, because MaxMin1D is
        // only called when there is data to scan.
        if (curve.IsDimensioned() && curve.Count() > 0) mm = ArrayAnalysis::MaxMin1D(curve);
        IGraph* g = w.cwgGraph;
        if (g) {
            // With all traces shown the Y axis fits every curve. Otherwise its top comes from
            // GetMax of this curve's maximum, and in SAFE mode it is refitted to the pair.
            if (w.fAllTraces) {
                g->YAxis().AutoScaleNow();
            } else {
                g->YAxis().SetMaximum(w.GetMax(mm.Maximum));
                if (w.fSAFEMode) w.FitYToPairedItem();
                // Moving to another item hides the plot of the old item's sibling, which SAFE
                // drawing had made visible.
                if (hOld != w.hCurrentItem)
                    if (auto old = ItemOf(w, PairOf(w, hOld)))
                        if (IGraphPlot* p = PlotAt(w, old->PlotIndex())) p->SetVisible(false);
            }
        }
        if (g) w.FixYLog();
        // The X range is set only when the item has a zoom and it differs from the last one
        // applied. lLastZoomMax remembers it, so clicking between curves with the same zoom keeps
        // the axis as the user left it.
        if (g && item->ZoomMax() > 0 && item->ZoomMax() != w.lLastZoomMax) {
            g->XAxis().SetRange(0, item->ZoomMax());
            w.UpdateInfoBar();
            w.lLastZoomMax = item->ZoomMax();
        }
        // The curve that was current gets its own plot back, because Active showed it. Then the
        // new current plot is hidden under Active. Example: current index 3, clicking the item of
        // plot 5 shows plot 3 and hides plot 5.
        if (w.fAllTraces)
            if (IGraphPlot* p = PlotAt(w, w.iCurrentIndex)) p->SetVisible(true);
        w.iCurrentIndex = item->PlotIndex();
        if (IGraphPlot* p = PlotAt(w, w.iCurrentIndex)) p->SetVisible(false);

        // Decays show their lifetime estimate and prompts show the FWHM, both from Lifetime().
        // Other item types leave the panel's text as it was.
        if (item->ItemType() == TreeItemType::Decay)
            SetInfo(w, "LIFETIME", QStringLiteral("Lifetime estimate: ") + MGlobals::FormatTime(item->Lifetime(), 2));
        else if (item->ItemType() == TreeItemType::Prompt)
            SetInfo(w, "LIFETIME", QStringLiteral("FWHM: ") + MGlobals::FormatTime(item->Lifetime(), 2));

        IGraphPlot* active = ActivePlot(w);
        IGraphPlot* own = PlotAt(w, w.iCurrentIndex);
        auto draw = [](IGraphPlot* p, const VbArray<float>& c) { if (p) p->PlotY(c, 1.0, 1.0); };
        // A pair is only looked up in SAFE mode; outside it hPair is 0, so ItemOf returns nullptr.
        const qint32 hPair = w.fSAFEMode ? PairOf(w, hItem) : 0;
        auto pair = ItemOf(w, hPair);
        // Peak matching draws both curves as MatchPeaks returned them. The sign of Shift only
        // chooses which log line is written.
        if (w.fSAFEMode && w.fPeakMatch) {
            if (pair) {
                const VbArray<float> other = pair->Data();
                Log(QStringLiteral("AFMain.tvMain_ItemClick: calculating shift for peak patch"));
                IGraphPlot* pairPlot = PlotAt(w, pair->PlotIndex());
                const MGlobals::PeakMatchedPair matched = MGlobals::MatchPeaks(curve, other);
                if (matched.Shift == 0)
                    Log(QStringLiteral("AFMain.tvMain_ItemClick: already matched!"));
                else if (matched.Shift > 0)
                    Log(QStringLiteral("AFMain.tvMain_ItemClick: shifting current up by ") + QString::number(matched.Shift));
                else
                    Log(QStringLiteral("AFMain.tvMain_ItemClick: shifting sibling up by ") + QString::number(-matched.Shift));
                // The matched current curve goes to Active and to its own plot, the matched
                // sibling to the pair's plot, which is then shown.
                draw(active, matched.A);
                draw(own, matched.A);
                draw(pairPlot, matched.B);
                if (pairPlot) pairPlot->SetVisible(true);
            }
        } else {
            // Without peak matching the raw curve always goes to Active. The own plot and the
            // sibling's plot are only drawn in SAFE mode.
            draw(active, curve);
            if (w.fSAFEMode) {
                draw(own, curve);
                if (pair) {
                    IGraphPlot* pairPlot = PlotAt(w, pair->PlotIndex());
                    draw(pairPlot, pair->Data());
                    if (pairPlot) pairPlot->SetVisible(true);
                }
            }
        }
        // The zoom's width in time is the clicked curve's, by the calibration it was measured with.
        if (g) w.UpdateInfoBar();
        // The peak's index and height come from mm, which holds its defaults when the curve was
        // empty.
        SetInfo(w, "PEAK", CardDisplay::PeakText(mm.IndexOfMaximum, static_cast<float>(mm.Maximum)));
        SetInfo(w, "RT", Vb::Format(item->RealTime(), QStringLiteral("0.0")) + QStringLiteral("s elapsed  "));
        // Cursor("Active") raises AppError when no such cursor exists. The catch keeps that case
        // from leaving the handler; the panel simply keeps its old text.
        if (g && g->CursorCount() > 0) {
            try {
                IGraphCursor& c = g->Cursor(QStringLiteral("Active"));
                SetInfo(w, "CURSOR", QStringLiteral("Cursor: ") + Vb::CStr(c.X()) + QStringLiteral(";") + Vb::CStr(c.Y()) + QStringLiteral("  "));
            } catch (const AppError&) {
                // no cursor "Active" yet: the panel keeps its text
            }
        }
    }
    // Any item that exists, curve or folder, sets whether Start is enabled from its CanAcquire.
    if (item)
        if (Tool* start = AnyTool(w, QStringLiteral("Start"))) start->SetEnabled(item->CanAcquire());
    Log(QStringLiteral("AFMain.tvMain_ItemClick: left click complete"));
}

namespace {

} // namespace

// ---------------------------------------------------------------- binding

void AFMain::BindMeasurementTree() {
    // Binding needs both the model and the widget; without either the tree stays unbound.
    if (!TreeModel || !tvMain) return;
    // Binding again replaces the old view, so each signal below is connected once. Deleting a null
    // view is allowed.
    delete tvMainView;
    // The view gets its icons by key through IconPicture, the same picture source used for the
    // status bar.
    tvMainView = new MeasurementTreeView(*TreeModel, *tvMain, [this](const QString& key) { return IconPicture(key); }, tvMain);
    tvMainView->ToolTipFor = [this](qint32 h) { return tvMain_ToolTip(h); };
    // Over a greyed tree the status bar says why, as it does over a greyed command.
    tvMainView->GreyedHover = [this](const QString& reason, bool entered) {
        // Reasons are shown in panel 1 of the main bar; without that panel nothing is shown.
        StatusPanel* panel = sbarMain ? sbarMain->Panel(1) : nullptr;
        if (!panel) return;
        // On leaving, the bar is reset only if it still shows this reason, so text written by
        // something else meanwhile is kept.
        if (entered) panel->SetText(reason);
        else if (panel->Text() == reason) abarMain_MouseExit();
    };
    // The view asks whether a drag may start. tvMain_DragStart answers through its Cancel
    // out-parameter, so the answer is inverted here.
    tvMainView->CanStartDrag = [this] {
        bool cancel = false;
        tvMain_DragStart(cancel);
        return !cancel;
    };
    // Each event of the tree is an entry from the window system: it runs inside the error
    // boundary, so a view that fails on a damaged curve reports it and the window carries on.
    // A new measurement's set-up waits on the hub with the event loop running: a click (or a
    // press that moves the selection) coming meanwhile would open a wizard or start a series
    // nested in it, on the half-made tree, so it is refused. The set-up's own selection of its
    // starting item is shown as ever.
    const auto refusedInSetUp = [](const QString& proc) {
        // Refuses only while MeasurementSetUp reports a set-up under way, and logs which procedure
        // was refused.
        if (!MeasurementSetUp::UnderWay()) return false;
        Log(proc + QStringLiteral(": the new measurement is being set up, the click is not acted on"), MDebug::Warning);
        return true;
    };
    // Right clicks are refused during set-up too, since the menu's commands could act on the
    // half-made tree.
    connect(tvMainView, &MeasurementTreeView::ItemClick, this, [this, refusedInSetUp](qint32 h, bool right) {
        if (refusedInSetUp(QStringLiteral("AFMain.tvMain_ItemClick"))) return;
        // The click a key left waiting sees the item that was current before it, as it would
        // have without the key (some views do nothing for the current item).
        if (!right && hKeyWaitingItem != 0) {
            // Example: the arrow keys move from A onto B, whose click opens a wizard, so
            // hCurrentItem is B and hCurrentBeforeKeys is A. A click on B then restores A first,
            // so the mode sees B as a new item.
            if (h == hKeyWaitingItem && hCurrentItem == h) hCurrentItem = hCurrentBeforeKeys;
            hKeyWaitingItem = 0;
        }
        // The click runs inside the error boundary named after the procedure, so an exception is
        // reported under that name.
        ErrorBoundary::Run(QStringLiteral("AFMain.tvMain_ItemClick"), [&] { tvMain_ItemClick(h, right); });
    });
    connect(tvMainView, &MeasurementTreeView::SelectionChange, this, [this, refusedInSetUp] {
        // Only selection changes coming from the widget are refused; the set-up's own programmatic
        // selection still passes.
        if (tvMainView->SelectionFromWidget() && refusedInSetUp(QStringLiteral("AFMain.tvMain_SelectionChange"))) return;
        ErrorBoundary::Run(QStringLiteral("AFMain.tvMain_SelectionChange"), [&] { tvMain_SelectionChange(); });
    });
    connect(tvMainView, &MeasurementTreeView::EmptyAreaClick, this, [this, refusedInSetUp](bool right) {
        if (refusedInSetUp(QStringLiteral("AFMain.tvMain_EmptyAreaClick"))) return;
        ErrorBoundary::Run(QStringLiteral("AFMain.tvMain_EmptyAreaClick"), [&] { tvMain_EmptyAreaClick(right); });
    });
    // Expand and collapse only change folder pictures, so they are allowed during set-up.
    connect(tvMainView, &MeasurementTreeView::ExpandCollapse, this, [this](qint32 h, int action) {
        ErrorBoundary::Run(QStringLiteral("AFMain.tvMain_Expand"), [&] { tvMain_Expand(h, action); });
    });
    // The moved result of tvMain_DragEnd is not passed back to the view.
    connect(tvMainView, &MeasurementTreeView::DragEnd, this, [this](qint32 s, qint32 t) {
        ErrorBoundary::Run(QStringLiteral("AFMain.tvMain_DragEnd"), [&] {
            bool moved = false;
            tvMain_DragEnd(s, t, moved);
        });
    });
}

// ---------------------------------------------------------------- events

void AFMain::tvMain_ItemClick(qint32 hItem, bool bRightButton) {
    // When the active, non-minimized window shows a greyed tree, a click only moves the focus to
    // the graph and changes nothing else.
    if (isActiveWindow() && tvMain && !tvMain->isEnabled() && !isMinimized()) {
        if (cwgGraph) cwgGraph->SetFocus();
        return;
    }
    // Handle 0 means no item, so nothing is passed to the mode.
    if (hItem == 0) return;
    // The ModeCall guard lives until the method returns, covering the whole mode call.
    const MainWindowHost::ModeCall call;
    const std::shared_ptr<Mode> mode = ActiveMode(*this);
    mode->ItemClick(hItem, bRightButton);
    // The flag tells tvMain_EmptyAreaClick that this mouse action hit an item, so no empty-area
    // menu follows; SelectionChange and EmptyAreaClick clear it again.
    fItemClicked = true;
}

void AFMain::tvMain_SelectionChange() {
    if (!TreeModel) return;
    const qint32 selected = TreeModel->Selected();
    // Reselecting the current item does nothing.
    if (selected == hCurrentItem) return;
    // If a key left an item waiting and it is still current, the previous item is the one from
    // before the keys, as in the click handler.
    const qint32 before = hKeyWaitingItem != 0 && hCurrentItem == hKeyWaitingItem ? hCurrentBeforeKeys : hCurrentItem;
    hKeyWaitingItem = 0;
    // A key passing an item whose click opens a window (a wizard, a box) makes the item current
    // and leaves the window to Return, Space or a click; every other item it shows at once, so
    // that the highlighted item is the one Start measures.
    if (selected != 0 && tvMainView && tvMainView->SelectionFromKey() && ActiveMode(*this)->ClickOpensWindow(selected)) {
        hCurrentBeforeKeys = before;
        hKeyWaitingItem = selected;
        hCurrentItem = selected;
        fItemClicked = false;
        return;
    }
    // hCurrentItem is reset to the previous item so that the mode's click handler sees the
    // selection as a change and makes it current itself.
    hCurrentItem = before;
    tvMain_ItemClick(selected, false);
    // A selection change is not a mouse click on an item, so the flag must not linger for the
    // empty-area check.
    fItemClicked = false;
}

void AFMain::tvMain_EmptyAreaClick(bool bRightButton) {
    // One pending skip uses up exactly one empty-area event and resets the click flag.
    if (fSkipTreePopup) {
        fSkipTreePopup = false;
        fItemClicked = false;
        return;
    }
    // The mode's empty-area menu appears only for a right click that did not also land on an item.
    if (!fItemClicked && bRightButton) {
        const std::shared_ptr<Mode> mode = ActiveMode(*this);
        mode->TreeEmptyAreaMenu();
    }
    fItemClicked = false;
}

// Action 2 opens a closed folder picture and action 1 closes an open one. Other pictures, such as
// CROSS or TICK, are never changed.
void AFMain::tvMain_Expand(qint32& hItem, int action) {
    if (!TreeModel || !TreeModel->Exists(hItem)) return;
    const QString image = TreeModel->Image(hItem);
    if (action == 2 && image == QStringLiteral("FOLDER_CLOSED")) TreeModel->SetImage(hItem, QStringLiteral("FOLDER_OPEN"));
    else if (action == 1 && image == QStringLiteral("FOLDER_OPEN")) TreeModel->SetImage(hItem, QStringLiteral("FOLDER_CLOSED"));
}

// The tip is the item's comment. When the mode sets ItemTipWithoutComment and the comment is
// empty, ItemToolTipText is used instead. Any exception gives an empty tip.
QString AFMain::tvMain_ToolTip(qint32 hItem) {
    try {
        auto item = ItemOf(*this, hItem);
        if (!item) return QString();
        if (PresentRow(*this).ItemTipWithoutComment && item->Comment().isEmpty()) return item->ItemToolTipText;
        return item->Comment();
    } catch (...) {
        return QString();
    }
}

void AFMain::tvMain_DragStart(bool& Cancel) {
    // Whether items can be dragged depends only on the present mode's DragsItems.
    Cancel = !PresentRow(*this).DragsItems;
}

void AFMain::tvMain_DragEnd(qint32 hSource, qint32 hTarget, bool& fMoved) {
    fMoved = false;
    // Dropping an item on itself, or with no model, copies nothing and reports no move.
    if (hSource == hTarget || !TreeModel) return;
    auto source = ItemOf(*this, hSource);
    auto target = ItemOf(*this, hTarget);
    // Only a curve dropped on another curve copies anything.
    if (!source || !target || !IsCurveKey(TreeModel->Key(hSource)) || !IsCurveKey(TreeModel->Key(hTarget))) return;
    const QString sName = source->ItemName();
    const QString tName = target->ItemName();
    // A source without valid data only produces a message.
    if (!source->DataValid()) {
        Ui::Prompt::Current().MsgBox(QStringLiteral("There is no data in ") + sName + QStringLiteral(" to copy."), Ui::Information,
                                     QStringLiteral("Copy Data"));
        return;
    }
    // The question appears only when the target already holds data; No is the default button, and
    // any answer but Yes stops the copy.
    if (target->DataValid() &&
        Ui::Prompt::Current().MsgBox(QStringLiteral("Copy the data from ") + sName + QStringLiteral(" to ") + tName +
                                         QStringLiteral(".\r\n\r\nAre you sure?"),
                                     Ui::YesNo + Ui::Question + Ui::DefaultButton2, QStringLiteral("Copy Data")) != Ui::Yes)
        return;
    Log(QStringLiteral("AFMain.tvMain.DragEnd: Copying ") + sName + QStringLiteral(" to ") + tName);
    // Copies the curve together with its time calibration and time range, so the target reads as
    // the source's measurement.
    const VbArray<float> curve = source->Data();  // a copy: the items never share a curve
    target->SetData(curve);
    target->SetTCal(source->TCal());
    target->TimeRangeNs = source->TimeRangeNs;
    target->SetDataValid(true);
    // The target is marked as holding data, and its save overlay follows the source's NeedsSaved:
    // 1 when unsaved, else 0.
    TreeModel->SetImage(hTarget, QStringLiteral("TICK"));
    target->SetNeedsSaved(source->NeedsSaved());
    TreeModel->SetOverlay(hTarget, target->NeedsSaved() ? 1 : 0);
    // The target's plot is found by its name, "Plot-" plus its index, and redrawn only if the
    // graph has that plot.
    const QString plotName = QStringLiteral("Plot-") + QString::number(target->PlotIndex());
    if (cwgGraph && cwgGraph->HasPlot(plotName)) cwgGraph->Plot(plotName).PlotY(curve, 1.0, 1.0);
}

// ---------------------------------------------------------------- the item context menu

void AFMain::TreeItemRightClick(qint32 hItem) {
    Log(QStringLiteral("AFMain.TreeItemRightClick: hItem = ") + (TreeModel ? TreeModel->Text(hItem) : QString()));
    // hMenuItem remembers which item the menu belongs to; DeleteTreeItem acts on it later.
    hMenuItem = hItem;
    auto item = ItemOf(*this, hItem);
    if (!item) return;
    const ModeRow& mode = PresentRow(*this);
    // set both shows or hides a tool and returns the flag, so the separator rules below can
    // combine the flags.
    auto set = [this](const char* key, bool visible) {
        if (Tool* t = TreeTool(*this, QString::fromLatin1(key))) t->SetVisible(visible);
        return visible;
    };
    auto visible = [this](const char* key) {
        Tool* t = TreeTool(*this, QString::fromLatin1(key));
        return t && t->Visible();
    };
    // Each command's visibility comes from the item's own Can... capability.
    const bool rename = set("Rename", item->CanRename());
    const bool editDesc = set("EditDesc", item->CanComment());
    set("RevXThis", false);
    bool export42 = set("Export4.2", item->CanExportQTM());
    const bool exportText = set("ExportText", item->CanExportText());
    set("ExportAllAsText", false);
    const bool import42 = set("Import4.2", item->CanImportQTM());
    const bool importText = set("ImportText", item->CanImportText());
    const bool del = set("Delete", item->CanDelete());
    const bool properties = set("Properties", mode.OffersItemProperties && item->HasProperties());
    // Separators appear only between groups that are both visible. Example: Rename visible and
    // Import4.2 visible show TreeSep1; with Delete also visible, TreeSep2 shows too.
    const bool sep1 = set("TreeSep1", (rename || editDesc) && (import42 || export42));
    const bool sep2 = set("TreeSep2", (properties || del) && (rename || editDesc || sep1));
    // A TRES slice hides Export4.2 and offers export of all slices as text. The separators were
    // worked out before this change.
    if (item->ItemType() == TreeItemType::TRESSlice) {
        export42 = set("Export4.2", false);
        set("ExportAllAsText", true);
    }
    // The display tools are enabled by which data the item holds; whether they are visible is left
    // as the menu already had it.
    if (Tool* t = TreeTool(*this, QStringLiteral("DisplayS"))) t->SetEnabled(item->DataValid());
    if (Tool* t = TreeTool(*this, QStringLiteral("DisplayR"))) t->SetEnabled(item->RchanDataValid());
    if (Tool* t = TreeTool(*this, QStringLiteral("DisplayProcessedData"))) t->SetEnabled(item->MoreDataValid());
    const bool anyDisplay = visible("DisplayS") || visible("DisplayR") || visible("DisplayProcessedData");
    const bool sep3 = set("TreeSep3", anyDisplay && (sep2 || sep1));

    bool apply = false, cancel = false, cancelAll = false;
    const qint32 type = item->ItemType();
    // Smart settings appear only for prompts and decays, and only in modes that offer them; for
    // other items all three stay hidden.
    if (mode.OffersSmartSettings && (type == TreeItemType::Prompt || type == TreeItemType::Decay)) {
        const bool isPrompt = type == TreeItemType::Prompt;
        const bool smart = isPrompt ? fSmartPrompts : fSmartDecays;
        if (Tool* t = TreeTool(*this, QStringLiteral("ApplySmartSettings")))
            t->SetCaption(isPrompt ? QStringLiteral("Apply these settings to subsequent prompts")
                                   : QStringLiteral("Apply these settings to subsequent decays"));
        // Applying needs valid data. Cancelling also needs the matching smart flag, and Cancel all
        // needs both the prompt and the decay flags.
        apply = item->DataValid();
        if (smart)
            if (Tool* t = TreeTool(*this, QStringLiteral("CancelSmartSettings")))
                t->SetCaption(isPrompt ? QStringLiteral("Cancel default settings for prompts")
                                       : QStringLiteral("Cancel default settings for decays"));
        cancel = item->DataValid() && smart;
        cancelAll = item->DataValid() && fSmartPrompts && fSmartDecays;
    }
    set("ApplySmartSettings", apply);
    set("CancelSmartSettings", cancel);
    set("CancelAllSmartSettings", cancelAll);
    set("TreeSep4", (apply || cancel || cancelAll) && (sep3 || sep2 || sep1));

    // The bar is refreshed before the popup so that the visibility changes above are shown.
    if (abarMain) abarMain->Refresh();
    // The menu pops up only if at least one main command is visible. Display tools or smart
    // settings alone do not open it.
    if (rename || editDesc || import42 || export42 || exportText || importText || del || properties)
        ShowBand(*this, QStringLiteral("mnuTree"));
}
