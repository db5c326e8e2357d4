// Measurement-tree events: the item click and its mode dispatch, the default TCSPC view, the
// selection change, the context menus, folder pictures, tool tips and drag to copy.
#include "AFMain_ModeHost.h"
#include "RecordingMode.h"
#include "TempScanMode.h"
#include "TestLog.h"
#include "MGlobalsRoutines.h"
#include "TreeViewsFixture.h"
#include <algorithm>
#include "Vb.h"

namespace {

// The helpers work on the "mnuTree" band. ShownEntries leaves out the three display entries and
// the two SPC entries, so the table's expectations need not name them.
class TreeEvents : public TreeFixture {
protected:
    bool Shown(const char* key) { return w.abarMain->FindBand(QStringLiteral("mnuTree"))->FindTool(QString::fromLatin1(key))->Visible(); }
    QStringList ShownEntries() {
        QStringList out;
        for (Tool* t : w.abarMain->FindBand(QStringLiteral("mnuTree"))->Tools())
            if (t->Visible() && t->Name() != QLatin1String("DisplayS") && t->Name() != QLatin1String("DisplayR") &&
                t->Name() != QLatin1String("DisplayProcessedData") && t->Name() != QLatin1String("ExportSPC") &&
                t->Name() != QLatin1String("ImportSPC"))
                out << t->Name();
        return out;
    }
    // Hiding the display entries first keeps them out of the table cases. A right click keeps
    // their visibility, as a later test shows.
    void HideDisplayEntries() {
        for (const char* k : {"DisplayS", "DisplayR", "DisplayProcessedData"})
            w.abarMain->FindBand(QStringLiteral("mnuTree"))->FindTool(QString::fromLatin1(k))->SetVisible(false);
    }
};

// One flag for each item capability, in the order the table sets them.
struct Flags {
    bool Rename, Comment, ExportQTM, ExportText, ImportQTM, ImportText, Delete, Properties;
};

struct MenuCase {
    const char* Name;
    qint16 Mode;
    qint32 Type;
    Flags F;
    bool DataValid;
    bool SmartPrompts, SmartDecays;
    // Entries in band order, with the display entries left out.
    QStringList Expected;  // shown entries of the item menu in band order (display entries left out)
    // Whether the right click pops up the item menu at all.
    bool Popup;
};

} // namespace

// Every case gets a fresh curve with its flags, mode and data state, then a right click. The shown
// entries and the pop-up are checked case by case. With every flag off no menu pops up. Smart
// entries need valid data, and they are not shown in mode 11 or on a folder. Properties are not
// shown in mode 3. A single import entry still pops up the menu.
TEST_F(TreeEvents, ContextMenuVisibilityTable) {
    HideDisplayEntries();
    const std::vector<MenuCase> cases = {
        {"all flags off: no menu", 1, TreeItemType::Decay, {false, false, false, false, false, false, false, false}, false, false, false, {}, false},
        {"decay without data", 1, TreeItemType::Decay, {true, true, true, true, true, false, true, true}, false, false, false,
         {"Rename", "EditDesc", "TreeSep1", "Export4.2", "ExportText", "Import4.2", "TreeSep2", "Delete", "Properties"}, true},
        {"decay with data: apply for decays", 1, TreeItemType::Decay, {true, false, false, false, false, false, false, false}, true, false, false,
         {"Rename", "ApplySmartSettings"}, true},
        {"prompt with data, smart prompts on", 1, TreeItemType::Prompt, {true, false, false, false, false, false, false, false}, true, true, false,
         {"Rename", "ApplySmartSettings", "CancelSmartSettings"}, true},
        {"both smart sets on", 13, TreeItemType::Prompt, {false, false, false, false, false, false, true, false}, true, true, true,
         {"Delete", "ApplySmartSettings", "CancelSmartSettings", "CancelAllSmartSettings"}, true},
        {"folder in mode 1: no smart entries", 1, TreeItemType::NoData, {true, true, false, false, false, false, true, false}, true, true, true,
         {"Rename", "EditDesc", "TreeSep2", "Delete"}, true},
        {"properties not in mode 3", 3, TreeItemType::SteadyState, {false, false, false, false, false, false, false, true}, true, false, false, {}, false},
        {"properties in mode 11", 11, TreeItemType::Decay, {false, false, false, false, false, false, false, true}, true, false, false, {"Properties"}, true},
        {"no smart entries in mode 11", 11, TreeItemType::Decay, {true, false, false, false, false, false, false, false}, true, true, true, {"Rename"}, true},
        {"only an import", 1, TreeItemType::Decay, {false, false, false, false, true, false, false, false}, false, false, false, {"Import4.2"}, true},
        {"text import only still pops up", 1, TreeItemType::Decay, {false, false, false, false, false, true, false, false}, false, false, false, {"ImportText"}, true},
        {"TRES slice: export all", 4, TreeItemType::TRESSlice, {true, false, true, false, false, false, false, false}, true, false, false,
         {"Rename", "TreeSep1", "ExportAllAsText"}, true},
    };
    for (const MenuCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Switches the present mode for this case only.
        presentMode.emplace(w, c.Mode);
        w.fSmartPrompts = c.SmartPrompts;
        w.fSmartDecays = c.SmartDecays;
        const qint32 h = AddCurve(1);
        auto item = Item(h);
        item->SetItemType(c.Type);
        item->SetCanRename(c.F.Rename);
        item->SetCanComment(c.F.Comment);
        item->SetCanExportQTM(c.F.ExportQTM);
        item->SetCanExportText(c.F.ExportText);
        item->SetCanImportQTM(c.F.ImportQTM);
        item->SetCanImportText(c.F.ImportText);
        item->SetCanDelete(c.F.Delete);
        item->SetHasProperties(c.F.Properties);
        item->SetDataValid(c.DataValid);
        popups.clear();
        // The right click records the item the menu belongs to.
        w.TreeItemRightClick(h);
        EXPECT_EQ(w.hMenuItem, h);
        EXPECT_EQ(ShownEntries(), c.Expected);
        EXPECT_EQ(popups, c.Popup ? QStringList{QStringLiteral("mnuTree")} : QStringList{});
        // Removing the curve keeps the cases from sharing items.
        keeper.RemoveItem(h, true);
    }
}

// The Apply caption names decays or prompts after the kind of item clicked. fSmartPrompts is left
// false here, so the prompt gets no Cancel entry.
TEST_F(TreeEvents, SmartSettingsCaptionsFollowTheItemKind) {
    HideDisplayEntries();
    w.fSmartDecays = true;
    const qint32 d = AddCurve(1, false, true);
    w.TreeItemRightClick(d);
    Band* band = w.abarMain->FindBand(QStringLiteral("mnuTree"));
    EXPECT_EQ(band->FindTool(QStringLiteral("ApplySmartSettings"))->Caption(), QStringLiteral("Apply these settings to subsequent decays"));
    EXPECT_EQ(band->FindTool(QStringLiteral("CancelSmartSettings"))->Caption(), QStringLiteral("Cancel default settings for decays"));
    const qint32 p = AddCurve(2, true, true);
    w.TreeItemRightClick(p);
    EXPECT_EQ(band->FindTool(QStringLiteral("ApplySmartSettings"))->Caption(), QStringLiteral("Apply these settings to subsequent prompts"));
    EXPECT_FALSE(Shown("CancelSmartSettings"));  // no default settings for prompts yet
}

// The right click leaves the display entries' visibility as set and only enables them. DisplayS
// has data, while the R channel's data is invalid, so DisplayR is disabled.
TEST_F(TreeEvents, DisplayEntriesAreEnabledByTheirDataAndKeepTheirVisibility) {
    Band* band = w.abarMain->FindBand(QStringLiteral("mnuTree"));
    band->FindTool(QStringLiteral("DisplayS"))->SetVisible(true);
    band->FindTool(QStringLiteral("DisplayR"))->SetVisible(false);
    band->FindTool(QStringLiteral("DisplayProcessedData"))->SetVisible(false);
    const qint32 h = AddCurve(1, false, true);
    Item(h)->SetRchanDataValid(false);
    w.TreeItemRightClick(h);
    EXPECT_TRUE(band->FindTool(QStringLiteral("DisplayS"))->Visible());
    EXPECT_TRUE(band->FindTool(QStringLiteral("DisplayS"))->Enabled());
    EXPECT_FALSE(band->FindTool(QStringLiteral("DisplayR"))->Visible());
    EXPECT_FALSE(band->FindTool(QStringLiteral("DisplayR"))->Enabled());
    // A shown display entry brings the separator above it.
    EXPECT_TRUE(Shown("TreeSep3"));  // a display entry and a separator above it
}

// A root click clears the Active plot and makes the root current, and Start stays disabled.
TEST_F(TreeEvents, ClickingTheRootClearsActiveAndLeavesStart) {
    graph.Plot(QStringLiteral("Active")).PlotY(Peaked(8, 2, 10));
    BarTool("Start").SetEnabled(false);
    w.tvMain_ItemClick(root, false);
    EXPECT_EQ(w.hCurrentItem, root);
    EXPECT_EQ(graph.Plot(QStringLiteral("Active")).PointCount(), 0);
    EXPECT_FALSE(BarTool("Start").Enabled());
    EXPECT_TRUE(w.fItemClicked);
}

// The curve is index 3 with its peak at channel 20, height 300. The Y axis gets 1.3 times the
// peak, 390. A decay that cannot acquire leaves Start disabled.
TEST_F(TreeEvents, DecayAndPromptFillTheInformationBar) {
    w.fAllTraces = false;
    const qint32 d = AddCurve(3, false, true, 0, 20);
    Item(d)->SetLifetime(2.5f);
    Item(d)->SetRealTime(12.25f);
    Item(d)->SetCanAcquire(false);
    w.tvMain_ItemClick(d, false);
    EXPECT_EQ(w.hCurrentItem, d);
    EXPECT_EQ(w.iCurrentIndex, 3);
    EXPECT_EQ(Panel("LIFETIME"), QStringLiteral("Lifetime estimate: ") + MGlobals::FormatTime(2.5f, 2));
    EXPECT_EQ(Panel("PEAK"), QStringLiteral("Peak: 20;300  "));
    EXPECT_EQ(Panel("RT"), Vb::Format(12.25f, QStringLiteral("0.0")) + QStringLiteral("s elapsed  "));
    EXPECT_TRUE(Panel("CURSOR").startsWith(QStringLiteral("Cursor: ")));
    EXPECT_EQ(graph.Plot(QStringLiteral("Active")).YData().size(), 64u);
    EXPECT_FALSE(graph.Plot(3).Visible());  // drawn as "Active" instead
    EXPECT_FALSE(BarTool("Start").Enabled());
    EXPECT_DOUBLE_EQ(graph.YAxis().Maximum(), 300.0 * 1.3);

    // A prompt shows FWHM in place of a lifetime estimate and enables Start.
    const qint32 p = AddCurve(4, true, true);
    Item(p)->SetLifetime(0.3f);
    w.tvMain_ItemClick(p, false);
    EXPECT_EQ(Panel("LIFETIME"), QStringLiteral("FWHM: ") + MGlobals::FormatTime(0.3f, 2));
    EXPECT_TRUE(BarTool("Start").Enabled());
}

// Both items have zoom maximum 500; the second click does not apply it again, so the user's range
// of 100 remains.
TEST_F(TreeEvents, ZoomIsAppliedOncePerZoomMaximum) {
    const qint32 a = AddCurve(1, false, true);
    const qint32 b = AddCurve(2, false, true);
    Item(a)->SetZoomMax(500);
    Item(b)->SetZoomMax(500);
    w.tvMain_ItemClick(a, false);
    EXPECT_DOUBLE_EQ(graph.XAxis().Maximum(), 500);
    graph.XAxis().SetRange(0, 100);
    w.tvMain_ItemClick(b, false);
    EXPECT_DOUBLE_EQ(graph.XAxis().Maximum(), 100);  // the same zoom is not applied again
}

namespace {
// The channel of the first maximum, counting from 1.
qint32 PeakChannel(const std::vector<double>& y) {
    return static_cast<qint32>(std::max_element(y.begin(), y.end()) - y.begin()) + 1;
}
} // namespace

// The earlier curve of the pair is drawn moved up so that both peaks land in the same channel,
// whichever of the two is clicked; the stored curves stay where they were.
TEST_F(TreeEvents, PeakMatchDrawsBothPeaksInOneChannel) {
    // The prompt peaks at 100 and the decay at 120. Both are drawn peaking at 120, so the prompt
    // is moved up by 20 channels.
    w.fSAFEMode = true;
    w.fPeakMatch = true;
    const qint32 folder = tree.Add(root, MeasurementTree::Child, QStringLiteral("{F}"), QStringLiteral("New Pair"), QStringLiteral("FOLDER_CLOSED"));
    keeper.SetItemData(folder, std::make_shared<CTreeItem>());
    const qint32 p = AddCurve(1, true, true, folder, 100);
    Item(p)->SetData(Peaked(256, 100, 50));
    const qint32 d = AddCurve(2, false, true, folder, 120);
    Item(d)->SetData(Peaked(256, 120, 80));

    for (const qint32 clicked : {p, d}) {
        SCOPED_TRACE(clicked == p ? "prompt clicked" : "decay clicked");
        w.tvMain_ItemClick(clicked, false);
        EXPECT_EQ(PeakChannel(graph.Plot(1).YData()), 120);
        EXPECT_EQ(PeakChannel(graph.Plot(2).YData()), 120);
        // Active shows the clicked curve as drawn, and the other curve of the pair stays visible.
        EXPECT_EQ(graph.Plot(QStringLiteral("Active")).YData(), graph.Plot(clicked == p ? 1 : 2).YData());
        EXPECT_TRUE(graph.Plot(clicked == p ? 2 : 1).Visible());
    }
    EXPECT_EQ(Item(p)->Data(), Peaked(256, 100, 50));  // the stored curves are untouched
    EXPECT_EQ(Item(d)->Data(), Peaked(256, 120, 80));

    // Equal peaks: both unshifted.
    Item(d)->SetData(Peaked(256, 100, 80));
    w.tvMain_ItemClick(d, false);
    std::vector<double> own;
    for (float v : Item(d)->Data()) own.push_back(v);
    EXPECT_EQ(graph.Plot(QStringLiteral("Active")).YData(), own);
}

// The recording modes trace each click with R for a right click and L for a left one. Mode 1 shows
// the curve itself and makes it current.
TEST_F(TreeEvents, ModesDispatchToTheirViews) {
    RecordingModeScope steadyState(3), fastMcsSingle(17);
    const qint32 h = AddCurve(1);
    presentMode.emplace(w, 3);
    w.tvMain_ItemClick(h, true);
    presentMode.emplace(w, 17);
    w.tvMain_ItemClick(h, false);
    EXPECT_EQ(steadyState.Script.Trace, QStringList{QStringLiteral("ItemClick %1 R").arg(h)});
    EXPECT_EQ(fastMcsSingle.Script.Trace, QStringList{QStringLiteral("ItemClick %1 L").arg(h)});
    // Lifetime shows the curve with the decay view and makes it current.
    presentMode.emplace(w, 1);
    w.hCurrentItem = 0;
    w.tvMain_ItemClick(h, false);
    EXPECT_EQ(w.hCurrentItem, h);
    // A mode whose view is not there shows nothing and changes no current item.
    presentMode.emplace(w, 16);
    w.hCurrentItem = 0;
    w.fItemClicked = false;
    LogSince log;
    log.Take();
    // Mode 16 has no view: the current item stays 0, but the click is still flagged and logged.
    w.tvMain_ItemClick(h, false);
    EXPECT_EQ(w.hCurrentItem, 0);
    EXPECT_TRUE(w.fItemClicked);
    EXPECT_TRUE(LogHas(log.Take(), QStringLiteral("no item view for mode 16")));
    // Handle 0 is no click at all.
    w.fItemClicked = false;
    // Handle 0 does not set the click flag.
    w.tvMain_ItemClick(0, false);
    EXPECT_FALSE(w.fItemClicked);
}

TEST_F(TreeEvents, ReselectingTheCurrentItemDoesNothing) {
    int views = 0;
    presentMode.emplace(w, 3);
    RecordingModeScope steadyState(3);
    // The script counts views and makes the clicked item current, as a real view would.
    steadyState.Script.OnItemClick = [&](ModeContext& c, qint32 h, bool) {
        ++views;
        c.Tree().hCurrentItem = h;
    };
    const qint32 h = AddCurve(1);
    tree.SetSelected(h);
    // Selecting the item shows it once and leaves fItemClicked false.
    EXPECT_EQ(views, 1);
    EXPECT_FALSE(w.fItemClicked);
    // A selection change onto the already current item shows nothing more.
    w.tvMain_SelectionChange();
    EXPECT_EQ(views, 1);
}

TEST_F(TreeEvents, EmptyAreaMenuFollowsTheItemClicks) {
    w.fSAFEMode = false;
    const qint32 h = AddCurve(1);
    w.tvMain_ItemClick(h, true);  // an item right click
    popups.clear();
    // The first empty-area right click after an item right click shows nothing; only the next one
    // pops up the menu.
    w.tvMain_EmptyAreaClick(true);
    EXPECT_TRUE(popups.isEmpty());
    w.tvMain_EmptyAreaClick(true);
    EXPECT_EQ(popups, QStringList{QStringLiteral("mnuTCSPCNew")});
    EXPECT_TRUE(BarTool("TCSPCPrompt").Visible());
    EXPECT_TRUE(BarTool("TCSPCDecay").Visible());
    EXPECT_FALSE(BarTool("bAddPair").Visible());
    w.tvMain_EmptyAreaClick(false);  // the left button shows nothing
    EXPECT_EQ(popups.size(), 1);

    // SAFE mode offers bAddPair in place of the prompt and decay entries.
    w.fSAFEMode = true;
    w.tvMain_EmptyAreaClick(true);
    EXPECT_FALSE(BarTool("TCSPCPrompt").Visible());
    EXPECT_TRUE(BarTool("bAddPair").Visible());

    // The skip flag swallows one pop-up and is then reset.
    w.fSkipTreePopup = true;
    popups.clear();
    w.tvMain_EmptyAreaClick(true);
    EXPECT_TRUE(popups.isEmpty());
    EXPECT_FALSE(w.fSkipTreePopup);

    // Modes 6 and 12 pop up mnuTCSPCNew, modes 3 and 19 mnuNewSS, and modes 2 and 4 nothing.
    const std::vector<std::pair<qint16, QString>> bands = {{6, "mnuTCSPCNew"}, {12, "mnuTCSPCNew"}, {3, "mnuNewSS"}, {19, "mnuNewSS"}, {2, ""}, {4, ""}};
    for (const auto& [mode, band] : bands) {
        presentMode.emplace(w, mode);
        popups.clear();
        w.tvMain_EmptyAreaClick(true);
        EXPECT_EQ(popups, band.isEmpty() ? QStringList{} : QStringList{band}) << mode;
    }
}

// In mode 11 nothing pops up until the scan is done. After it, only a prompt is offered, and once
// that prompt is added, nothing again.
TEST_F(TreeEvents, TemperatureScanOffersOnePromptAfterTheScan) {
    presentMode.emplace(w, 11);
    w.tvMain_EmptyAreaClick(true);
    EXPECT_TRUE(popups.isEmpty());
    // The scan has run: its mode says so.
    auto* temp = dynamic_cast<TempScanMode*>(ActiveMode(w).get());
    ASSERT_NE(temp, nullptr);
    temp->SetTempScanDone(true);
    w.tvMain_EmptyAreaClick(true);
    EXPECT_EQ(popups, QStringList{QStringLiteral("mnuTCSPCNew")});
    EXPECT_TRUE(BarTool("TCSPCPrompt").Visible());
    EXPECT_FALSE(BarTool("TCSPCDecay").Visible());
    EXPECT_FALSE(BarTool("bAddPair").Visible());
    bool isPrompt = true;
    w.TCSPCAddNew(isPrompt);
    popups.clear();
    w.fItemClicked = false;
    w.tvMain_EmptyAreaClick(true);
    EXPECT_TRUE(popups.isEmpty());
}

// Expand code 2 opens a folder's picture and 1 closes it; opening twice changes nothing. A curve
// shows CROSS afterwards, not a folder picture.
TEST_F(TreeEvents, FolderPicturesFollowExpandAndCollapse) {
    const qint32 f = tree.Add(root, MeasurementTree::Child, QStringLiteral("{F}"), QStringLiteral("New Pair"), QStringLiteral("FOLDER_CLOSED"));
    qint32 h = f;
    w.tvMain_Expand(h, 2);
    EXPECT_EQ(tree.Image(f), QStringLiteral("FOLDER_OPEN"));
    w.tvMain_Expand(h, 2);
    EXPECT_EQ(tree.Image(f), QStringLiteral("FOLDER_OPEN"));
    w.tvMain_Expand(h, 1);
    EXPECT_EQ(tree.Image(f), QStringLiteral("FOLDER_CLOSED"));
    const qint32 c = AddCurve(1);
    h = c;
    w.tvMain_Expand(h, 2);
    EXPECT_EQ(tree.Image(c), QStringLiteral("CROSS"));
}

// Mode 1 ignores ItemToolTipText, and mode 9 shows it. A comment wins over it in mode 9 and shows
// in mode 1 too. An item without item data has no tip.
TEST_F(TreeEvents, ToolTipsByMode) {
    const qint32 h = AddCurve(1);
    Item(h)->ItemToolTipText = QStringLiteral("400-700nm");
    EXPECT_EQ(w.tvMain_ToolTip(h), QString());
    presentMode.emplace(w, 9);
    EXPECT_EQ(w.tvMain_ToolTip(h), QStringLiteral("400-700nm"));
    Item(h)->SetComment(QStringLiteral("sample B"));
    EXPECT_EQ(w.tvMain_ToolTip(h), QStringLiteral("sample B"));
    presentMode.emplace(w, 1);
    EXPECT_EQ(w.tvMain_ToolTip(h), QStringLiteral("sample B"));
    const qint32 bare = tree.Add(root, MeasurementTree::Child, QStringLiteral("X"), QStringLiteral("x"));
    EXPECT_EQ(w.tvMain_ToolTip(bare), QString());
}

// cancel starts true for mode 1 and false for the others; the handler must clear it in mode 1 and
// set it in every other mode.
TEST_F(TreeEvents, DragOnlyInGeneralTcspc) {
    for (qint16 mode : {0, 1, 2, 3, 6, 11, 13}) {
        presentMode.emplace(w, mode);
        bool cancel = mode == 1;
        w.tvMain_DragStart(cancel);
        EXPECT_EQ(cancel, mode != 1) << mode;
    }
}

// A target without data takes the copy without a question. moved is set false, since the items
// stay in place. The copy brings TCal along, and the target gets the TICK picture, overlay 1 and a
// redrawn plot 2.
TEST_F(TreeEvents, DragCopiesIntoAnEmptyItemWithoutAsking) {
    const qint32 s = AddCurve(1, false, true);
    Item(s)->SetTCal(0.0244f);
    Item(s)->SetNeedsSaved(true);
    const qint32 t = AddCurve(2);
    bool moved = true;
    w.tvMain_DragEnd(s, t, moved);
    EXPECT_FALSE(moved);
    EXPECT_TRUE(prompt.Asks().empty());
    EXPECT_TRUE(Item(t)->DataValid());
    EXPECT_EQ(Item(t)->Data(), Item(s)->Data());
    EXPECT_FLOAT_EQ(Item(t)->TCal(), 0.0244f);
    EXPECT_EQ(tree.Image(t), QStringLiteral("TICK"));
    EXPECT_EQ(tree.Overlay(t), 1);
    EXPECT_EQ(graph.Plot(2).YData().size(), 64u);
    EXPECT_EQ(tree.Parent(t), root);  // the items themselves stay where they are
    // The copy is the target's own.
    Item(s)->SetData(Peaked(64, 3, 7));
    EXPECT_NE(Item(t)->Data(), Item(s)->Data());
}

TEST_F(TreeEvents, DragRefusalsAndTheQuestion) {
    const qint32 empty = AddCurve(1);
    const qint32 full = AddCurve(2, false, true);
    const qint32 other = AddCurve(3, true, true);
    bool moved = false;

    // An empty source is refused with a message in the Copy Data box.
    prompt.QueueMsgBox(Ui::OK);
    w.tvMain_DragEnd(empty, full, moved);
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("There is no data in Decay to copy."));
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Copy Data"));

    const VbArray<float> before = Item(full)->Data();
    // A target that has data asks first, with No as the default. Answering No leaves the target's
    // data as it was.
    prompt.QueueMsgBox(Ui::No);
    w.tvMain_DragEnd(other, full, moved);
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("Copy the data from Prompt to Decay.\r\n\r\nAre you sure?"));
    EXPECT_EQ(prompt.LastAsk().Style, Ui::YesNo + Ui::Question + Ui::DefaultButton2);
    EXPECT_EQ(Item(full)->Data(), before);

    // The root, a folder and the source itself are no targets.
    const size_t asked = prompt.Asks().size();
    w.tvMain_DragEnd(full, root, moved);
    w.tvMain_DragEnd(full, full, moved);
    const qint32 folder = tree.Add(root, MeasurementTree::Child, QStringLiteral("{F}"), QStringLiteral("New Pair"), QStringLiteral("FOLDER_CLOSED"));
    keeper.SetItemData(folder, std::make_shared<CTreeItem>());
    w.tvMain_DragEnd(full, folder, moved);
    EXPECT_EQ(prompt.Asks().size(), asked);
    EXPECT_EQ(tree.Image(folder), QStringLiteral("FOLDER_CLOSED"));
}
