// Adding, deleting and erasing measurement-tree items: plot indices and the limits, SAFE pairs,
// the questions asked and what each variant leaves behind.
#include "AFMain_ModeHost.h"
#include "TresDataSet.h"
#include "AFMain_Tres.h"
#include "TempScanMode.h"
#include "MGlobalsSettings.h"
#include "TreeViewsFixture.h"
#include "MP788x.h"
#include "SimP788x.h"
#include "VersionInfo.h"
#include <algorithm>

using Ui::ScriptedPrompt;

namespace {
// Message-box style expected for the plain information box that refuses an add once the plot limit
// is reached.
constexpr int kInfo = Ui::Information;
// Style expected for Delete questions: Yes/No with a question icon and DefaultButton2. The erase
// question in EraseRefusalsAndTheQuestion expects DefaultButton1 instead.
constexpr int kAskNo = Ui::YesNo + Ui::Question + Ui::DefaultButton2;

// Adds two shorthands to the shared tree fixture, whose window `w`, tree, scripted prompt and
// graph the tests drive directly.
class TreeItems : public TreeFixture {
protected:
    // The flag chooses the kind of item. false adds a "Decay" item of type Decay, and true adds a
    // "Prompt" item of type Prompt, as the first test checks by text and ItemType.
    void Add(bool isPrompt) { w.TCSPCAddNew(isPrompt); }
    // Looks an item up by key such as "Plot-2". The tests treat a returned 0 as "no such item".
    qint32 H(const QString& key) { return tree.HandleByKey(key); }
};
} // namespace

// Indices 1 and 3 are taken, so the decay fills the gap at 2. The prompt then skips 1, 2 and 3 and
// gets 4, which leaves 5 as the next free index.
TEST_F(TreeItems, NewItemTakesTheLowestFreePlotIndex) {
    AddCurve(1);
    AddCurve(3);
    Add(false);
    const qint32 h = H(QStringLiteral("Plot-2"));
    ASSERT_NE(h, 0);
    EXPECT_EQ(tree.Text(h), QStringLiteral("Decay"));
    EXPECT_EQ(tree.Image(h), QStringLiteral("CROSS"));
    EXPECT_EQ(tree.Parent(h), root);
    EXPECT_EQ(Item(h)->PlotIndex(), 2);
    EXPECT_EQ(Item(h)->ItemType(), TreeItemType::Decay);
    // Adding selects the new item, so the window's current handle and index follow it.
    EXPECT_EQ(tree.Selected(), h);
    // The selection made the new item current through the selection change.
    EXPECT_EQ(w.hCurrentItem, h);
    EXPECT_EQ(w.iCurrentIndex, 2);

    Add(true);
    const qint32 p = H(QStringLiteral("Plot-4"));
    ASSERT_NE(p, 0);
    EXPECT_EQ(tree.Text(p), QStringLiteral("Prompt"));
    EXPECT_EQ(Item(p)->ItemType(), TreeItemType::Prompt);
    EXPECT_EQ(w.GetNextPlotIndex(), 5);
}

// tree.Count includes the root. The root plus curves 1 to 15 is 16, and one more add (Plot-16)
// makes 17. The next add is refused, and the count stays at 17.
TEST_F(TreeItems, SixteenItemsAcceptOneMoreSeventeenRefuse) {
    for (int n = 1; n <= 15; ++n) AddCurve(n);
    ASSERT_EQ(tree.Count(), 16);
    Add(false);
    EXPECT_EQ(tree.Count(), 17);
    EXPECT_NE(H(QStringLiteral("Plot-16")), 0);
    // Under the limit the add shows no box at all.
    EXPECT_TRUE(prompt.Asks().empty());

    // The scripted prompt needs an answer queued before each message box a call is expected to
    // show. Here OK answers the limit box.
    prompt.QueueMsgBox(Ui::OK);
    Add(true);
    EXPECT_EQ(tree.Count(), 17);
    ASSERT_EQ(prompt.Asks().size(), 1u);
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("Maximum number of plots reached, no more plots can be added."));
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Add New"));
    EXPECT_EQ(prompt.LastAsk().Style, kInfo);
}

// Clearing removes the root as well, so TCSPCAddNew has no parent and the tree stays empty.
TEST_F(TreeItems, WithoutARootNothingIsAdded) {
    tree.Clear();
    Add(false);
    EXPECT_EQ(tree.Count(), 0);
}

// Mode 6 presets are read into the new item: 500 ns dwell and 1024 channels.
TEST_F(TreeItems, NewItemsReadTheirModePresets) {
    presentMode.emplace(w, 6);
    Add(false);
    auto mcs = Item(H(QStringLiteral("Plot-1")));
    EXPECT_EQ(mcs->MCS_iDwellTime, 500);
    EXPECT_EQ(mcs->MCS_sDwellUnits, QStringLiteral("ns"));
    EXPECT_EQ(mcs->MCS_lChannels, 1024);
    // Remaining sweeps start equal to the total, whatever the preset total is.
    EXPECT_EQ(mcs->MCS_lSweepsRemaining, mcs->MCS_lSweeps);

    presentMode.emplace(w, 11);
    // A prompt is added once the temperature scan has run (before it, a click starts the scan).
    auto* temp = dynamic_cast<TempScanMode*>(ActiveMode(w).get());
    ASSERT_NE(temp, nullptr);
    // Marks the scan as done so that the add creates a prompt instead of starting the scan.
    temp->SetTempScanDone(true);
    // The tool is shown first, so the test can see the add hide it.
    BarTool("TCSPCPrompt").SetVisible(true);
    Add(true);
    EXPECT_TRUE(w.fTempScanPromptAdded);
    EXPECT_FALSE(BarTool("TCSPCPrompt").Visible());
}

// Each SAFE pair is a folder holding a prompt and a decay. Eight pairs use indices 1 to 16, with
// the prompt on odd indices and the decay on even ones.
TEST_F(TreeItems, EightSafePairsFillTheIndicesANinthIsRefused) {
    w.fSAFEMode = true;
    for (int i = 0; i < 8; ++i) w.AddSAFEPair();
    EXPECT_EQ(w.iPromptCount, 8);
    EXPECT_EQ(w.iDecayCount, 8);
    EXPECT_EQ(tree.ChildCount(root), 8);
    for (int n = 1; n <= 16; ++n) {
        const qint32 h = H(QStringLiteral("Plot-%1").arg(n));
        ASSERT_NE(h, 0) << n;
        // For odd n, n % 2 is 1, so the expected type is Prompt. For even n it is Decay.
        EXPECT_EQ(Item(h)->ItemType(), n % 2 ? TreeItemType::Prompt : TreeItemType::Decay) << n;
        // Children of a pair cannot be deleted one by one; only the folder reports CanDelete.
        EXPECT_FALSE(Item(h)->CanDelete());
    }
    const qint32 firstFolder = tree.FirstChild(root);
    EXPECT_EQ(tree.Text(firstFolder), QStringLiteral("New Pair"));
    EXPECT_EQ(tree.Image(firstFolder), QStringLiteral("FOLDER_CLOSED"));
    // The folder's key starts with '{' instead of following the "Plot-n" pattern, so H never finds
    // folders.
    EXPECT_TRUE(tree.Key(firstFolder).startsWith(QLatin1Char('{')));
    EXPECT_EQ(tree.ChildCount(firstFolder), 2);
    EXPECT_TRUE(Item(firstFolder)->CanDelete());

    // A ninth pair finds no free indices. The count and the prompt counter stay where they were.
    const int before = tree.Count();
    w.AddSAFEPair();
    EXPECT_EQ(tree.Count(), before);
    EXPECT_EQ(w.iPromptCount, 8);

    // Deleting the second pair frees 3 and 4 for the next one.
    const qint32 second = tree.NextSibling(firstFolder);
    w.hMenuItem = second;
    // Yes answers the Delete question. Removing the folder removes both of its items and lowers
    // both counters from 8 to 7.
    prompt.QueueMsgBox(Ui::Yes);
    w.DeleteTreeItem();
    EXPECT_FALSE(tree.Exists(second));
    EXPECT_EQ(H(QStringLiteral("Plot-3")), 0);
    EXPECT_EQ(H(QStringLiteral("Plot-4")), 0);
    EXPECT_EQ(w.iPromptCount, 7);
    EXPECT_EQ(w.iDecayCount, 7);
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Delete"));
    EXPECT_EQ(prompt.LastAsk().Style, kAskNo);
    EXPECT_TRUE(prompt.LastAsk().Text.startsWith(QStringLiteral("Delete this measurement pair (New Pair) ?")));

    // The next pair takes the lowest free indices, 3 and 4. They share one folder, with the prompt
    // directly before the decay.
    w.AddSAFEPair();
    const qint32 p3 = H(QStringLiteral("Plot-3"));
    const qint32 d4 = H(QStringLiteral("Plot-4"));
    ASSERT_NE(p3, 0);
    ASSERT_NE(d4, 0);
    EXPECT_EQ(tree.Parent(p3), tree.Parent(d4));
    EXPECT_EQ(tree.NextSibling(p3), d4);
}

// A count of 1 is the root alone. Nothing is added with SAFE off, nor in mode 2 with SAFE on.
TEST_F(TreeItems, PairsOnlyInSafeTcspc) {
    w.fSAFEMode = false;
    w.AddSAFEPair();
    EXPECT_EQ(tree.Count(), 1);
    w.fSAFEMode = true;
    presentMode.emplace(w, 2);
    w.AddSAFEPair();
    EXPECT_EQ(tree.Count(), 1);
}

// SetPlotIcon finds the item by key. An unknown key changes nothing, and the count stays 2 (root
// plus curve).
TEST_F(TreeItems, SetPlotIconByKey) {
    const qint32 h = AddCurve(2);
    w.SetPlotIcon(QStringLiteral("Plot-2"), QStringLiteral("TICK"));
    EXPECT_EQ(tree.Image(h), QStringLiteral("TICK"));
    w.SetPlotIcon(QStringLiteral("Plot-9"), QStringLiteral("TICK"));  // no such item: nothing happens
    EXPECT_EQ(tree.Count(), 2);
}

// The third AddCurve argument gives the item data, and only such items are asked about before
// deletion.
TEST_F(TreeItems, DeleteAsksOnlyForItemsWithData) {
    const qint32 empty = AddCurve(1);
    const qint32 full = AddCurve(2, false, true);
    // Plot 1 gets points, so the test can see that deleting the empty item also clears its plot.
    graph.Plot(1).PlotY(Peaked(8, 2, 10));

    w.hMenuItem = empty;
    w.DeleteTreeItem();
    EXPECT_FALSE(tree.Exists(empty));
    EXPECT_TRUE(prompt.Asks().empty());
    EXPECT_EQ(graph.Plot(1).PointCount(), 0);

    w.hMenuItem = full;
    // No keeps the item, and the question text names its type.
    prompt.QueueMsgBox(Ui::No);
    w.DeleteTreeItem();
    EXPECT_TRUE(tree.Exists(full));
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("Delete Decay?\r\n\r\nAre you sure?"));
    EXPECT_EQ(prompt.LastAsk().Style, kAskNo);

    // The current item takes "Active" with it.
    w.hCurrentItem = full;
    // Both "Active" and plot 2 are filled, so each can be seen emptied by the delete.
    graph.Plot(QStringLiteral("Active")).PlotY(Peaked(8, 2, 10));
    graph.Plot(2).PlotY(Peaked(8, 2, 10));
    prompt.QueueMsgBox(Ui::Yes);
    w.DeleteTreeItem();
    EXPECT_FALSE(tree.Exists(full));
    EXPECT_EQ(graph.Plot(2).PointCount(), 0);
    EXPECT_EQ(graph.Plot(QStringLiteral("Active")).PointCount(), 0);
}

// No answer is queued because the item has no data. The delete in mode 11 clears the flag that
// blocked a second scan prompt.
TEST_F(TreeItems, DeletingATemperatureScanPromptAllowsANewOne) {
    presentMode.emplace(w, 11);
    w.fTempScanPromptAdded = true;
    w.hMenuItem = AddCurve(1, true);
    w.DeleteTreeItem();
    EXPECT_FALSE(w.fTempScanPromptAdded);
}

// In mode 4, only TRESSlice items are deleted, and deleting one removes that slice's streams from
// the open file.
TEST_F(TreeItems, TresDeletesOnlySlicesAndTheirFourStreams) {
    presentMode.emplace(w, 4);
    // The open TRES file holds slices 1 and 2.
    TresDataSet& file = TresFileOf(w);
    ASSERT_TRUE(file.TRES_CreateFile(home.Path() + QStringLiteral("/slices.evq"), TresInformation{}));
    // Writes slices 1 and 2, each with start 10 and stop 20, under the names SliceName builds.
    for (qint32 k = 1; k <= 2; ++k) file.WriteSlice(k, VbArray<float>(1, 3), 10, 20, TresDataSet::SliceName(k, 10, 20));
    // Sorted, so stream lists compare regardless of the order the file reports them in.
    const auto streams = [&file] {
        QStringList names = file.SliceElementNames();
        names.sort();
        return names;
    };
    const QStringList all = streams();
    // A non-slice item in this mode is left in place, and no question is asked.
    const qint32 notSlice = AddCurve(7);
    w.hMenuItem = notSlice;
    w.DeleteTreeItem();
    EXPECT_TRUE(tree.Exists(notSlice));
    EXPECT_TRUE(prompt.Asks().empty());

    // A slice item is built by hand: key SLICE1, type TRESSlice, plot index 1 pointing at slice 1.
    const qint32 slice = tree.Add(root, MeasurementTree::Child, QStringLiteral("SLICE1"), QStringLiteral("Slice 1"), QStringLiteral("SLICE"));
    auto item = std::make_shared<CTreeItem>();
    item->SetItemType(TreeItemType::TRESSlice);
    item->SetPlotIndex(1);
    keeper.SetItemData(slice, item);
    w.hMenuItem = slice;
    // No keeps both the item and every stream.
    prompt.QueueMsgBox(Ui::No);
    w.DeleteTreeItem();
    EXPECT_TRUE(tree.Exists(slice));
    EXPECT_EQ(streams(), all);
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Delete Slice"));

    prompt.QueueMsgBox(Ui::Yes);
    w.DeleteTreeItem();
    EXPECT_FALSE(tree.Exists(slice));
    // Slice 1's four streams are gone, slice 2's stay.
    EXPECT_EQ(streams(), (QStringList{"2", "Name2", "Start2", "Stop2"}));
    file.TRES_CloseFile();
}

// In mode 3 with the PeakNorm tool checked, delete and erase are both refused with a box, and the
// data stays valid.
TEST_F(TreeItems, NoDeletingOrErasingInPeakNormaliseView) {
    presentMode.emplace(w, 3);
    w.abarMain->FindBand(QStringLiteral("tbExtraTools"))->FindTool(QStringLiteral("PeakNorm"))->SetChecked(true);
    const qint32 h = AddCurve(1, false, true);
    w.hMenuItem = w.hCurrentItem = h;
    Item(h)->SetCanErase(true);
    prompt.QueueMsgBox(Ui::OK);
    w.DeleteTreeItem();
    EXPECT_TRUE(tree.Exists(h));
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Delete Data"));
    EXPECT_TRUE(prompt.LastAsk().Text.startsWith(QStringLiteral("Plots cannot be deleted in Peak Normalise mode.")));

    prompt.QueueMsgBox(Ui::OK);
    bool ask = true;
    w.ErasePlot(ask);
    EXPECT_TRUE(Item(h)->DataValid());
    EXPECT_TRUE(prompt.LastAsk().Text.startsWith(QStringLiteral("Data cannot be erased in Peak Normalise mode.")));
}

// In mode 3 without PeakNorm, a SteadyState erase asks nothing even with ask true. It resets the
// icon and overlay but still allows text export.
TEST_F(TreeItems, SteadyStateEraseAsksNothingInNormalView) {
    presentMode.emplace(w, 3);
    const qint32 h = AddCurve(1, false, true);
    Item(h)->SetItemType(TreeItemType::SteadyState);
    w.hCurrentItem = h;
    w.iCurrentIndex = 1;
    tree.SetOverlay(h, 1);
    bool ask = true;
    w.ErasePlot(ask);
    EXPECT_TRUE(prompt.Asks().empty());
    EXPECT_FALSE(Item(h)->DataValid());
    EXPECT_TRUE(Item(h)->CanExportText());
    EXPECT_EQ(tree.Image(h), QStringLiteral("CROSS"));
    EXPECT_EQ(tree.Overlay(h), 0);
    EXPECT_EQ(Panel("RT"), QStringLiteral("n/a  "));
    // The erase's own "Peak: 1nm;0" is followed by the item view's click, which shows an item
    // without data as not available.
    EXPECT_EQ(Panel("PEAK"), QStringLiteral("Peak: n/a  "));
}

// The refusal messages are checked in order. Not erasable with ask false shows nothing, and with
// ask true shows "cannot be erased". Erasable but empty shows "no valid data". An item with data
// gets the question, where No keeps the data.
TEST_F(TreeItems, EraseRefusalsAndTheQuestion) {
    const qint32 h = AddCurve(1, false, false);
    w.hCurrentItem = h;
    Item(h)->SetCanErase(false);
    bool ask = false;
    w.ErasePlot(ask);                // not erasable, not asked: silent
    EXPECT_TRUE(prompt.Asks().empty());
    ask = true;
    prompt.QueueMsgBox(Ui::OK);
    w.ErasePlot(ask);
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("This item cannot be erased."));
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Erase"));

    Item(h)->SetCanErase(true);
    prompt.QueueMsgBox(Ui::OK);
    w.ErasePlot(ask);
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("There is no valid data to erase in the selected item"));
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Erase Data"));

    const qint32 full = AddCurve(2, false, true);
    w.hCurrentItem = full;
    Item(full)->SetCanErase(true);
    prompt.QueueMsgBox(Ui::No);
    w.ErasePlot(ask);
    EXPECT_TRUE(Item(full)->DataValid());
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("Erase Decay?\r\n\r\nAre you sure?"));
    EXPECT_EQ(prompt.LastAsk().Style, Ui::YesNo + Ui::Question + Ui::DefaultButton1);

    // Mode 0 gives its own message even though the current item still holds valid data.
    presentMode.emplace(w, 0);  // a mode without an erase
    prompt.QueueMsgBox(Ui::OK);
    w.ErasePlot(ask);
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("The selected item does not contain data and cannot be erased"));
}

// In SAFE mode with fAllTraces false, erasing the prompt also empties its paired decay. Each item
// returns to its ItemName, which drops the " 1" appended below.
TEST_F(TreeItems, SafeEraseEmptiesBothItemsOfThePair) {
    w.fSAFEMode = true;
    w.fAllTraces = false;
    w.AddSAFEPair();
    const qint32 p = H(QStringLiteral("Plot-1"));
    const qint32 d = H(QStringLiteral("Plot-2"));
    for (qint32 h : {p, d}) {
        Item(h)->SetData(Peaked(32, 5, 50));
        Item(h)->SetDataValid(true);
        tree.SetImage(h, QStringLiteral("TICK"));
        tree.SetOverlay(h, 1);
        tree.SetText(h, tree.Text(h) + QStringLiteral(" 1"));
    }
    // Plot 2 belongs to the decay. After the erase it is redrawn as 1024 zeros.
    graph.Plot(2).PlotY(Peaked(8, 2, 10));
    w.tvMain_ItemClick(p, false);
    ASSERT_EQ(w.hCurrentItem, p);
    bool ask = false;
    w.ErasePlot(ask);
    for (qint32 h : {p, d}) {
        EXPECT_FALSE(Item(h)->DataValid());
        EXPECT_TRUE(Item(h)->CanAcquire());
        EXPECT_EQ(tree.Image(h), QStringLiteral("CROSS"));
        EXPECT_EQ(tree.Overlay(h), 0);
        EXPECT_EQ(tree.Text(h), Item(h)->ItemName());
    }
    EXPECT_EQ(graph.Plot(2).YData(), std::vector<double>(1024, 0.0));  // redrawn as the zero curve by the re-selection
    // The re-selection shows the emptied prompt again.
    EXPECT_EQ(Panel("RT"), QStringLiteral("0.0s elapsed  "));
    EXPECT_EQ(Panel("PEAK"), QStringLiteral("Peak: 1;0  "));
    EXPECT_EQ(Panel("LIFETIME"), QStringLiteral("FWHM: n/a"));
    EXPECT_EQ(w.sbarMain->Panel(1)->Text(), QStringLiteral("Ready"));
}

// Mode 5 erases the data but keeps a tree text the user set, here "Turret 3".
TEST_F(TreeItems, TurretEraseKeepsTheTreeText) {
    presentMode.emplace(w, 5);
    const qint32 h = AddCurve(1, false, true);
    tree.SetText(h, QStringLiteral("Turret 3"));
    w.hCurrentItem = h;
    Item(h)->SetCanErase(true);
    bool ask = false;
    w.ErasePlot(ask);
    EXPECT_FALSE(Item(h)->DataValid());
    EXPECT_EQ(tree.Text(h), QStringLiteral("Turret 3"));
    EXPECT_EQ(tree.Image(h), QStringLiteral("CROSS"));
}

// In mode 2, erasing renames "VH 1" to "Decay VH", appends " - click to acquire" to the parent
// folder and disables Start.
TEST_F(TreeItems, AnisotropyEraseRenamesTheItemAndItsFolder) {
    presentMode.emplace(w, 2);
    const qint32 folder = tree.Add(root, MeasurementTree::Child, QStringLiteral("Decays"), QStringLiteral("Decays"), QStringLiteral("FOLDER_OPEN"));
    keeper.SetItemData(folder, std::make_shared<CTreeItem>());
    const qint32 vh = AddCurve(2, false, true, folder);
    tree.SetText(vh, QStringLiteral("VH 1"));
    w.hCurrentItem = vh;
    w.iCurrentIndex = 2;
    Item(vh)->SetCanErase(true);
    BarTool("Start").SetEnabled(true);
    bool ask = false;
    w.ErasePlot(ask);
    EXPECT_EQ(Item(vh)->ItemName(), QStringLiteral("Decay VH"));
    EXPECT_EQ(tree.Text(vh), QStringLiteral("Decay VH"));
    EXPECT_EQ(tree.Text(folder), QStringLiteral("Decays - click to acquire"));
    EXPECT_FALSE(BarTool("Start").Enabled());
}

// Mode 10 with fastMCSmode 2 erases through the card whose ID is saved in the settings, here 3.
// The simulated card is installed in the library slot for this test.
TEST_F(TreeItems, FastMcsCardEraseFailureTellsTheUser) {
    presentMode.emplace(w, 10);
    w.fastMCSmode = 2;
    MGlobals::SaveSetting(VersionInfo::Title(), QStringLiteral("Settings"), QStringLiteral("P7887CardID"), 3);
    // The simulated P7887, card number 3, holds counts in the program's buffer.
    SimP788x p87(MP788x::Card::P7887);
    MP788x::InstallLibrary(MP788x::Card::P7887, &p87);
    // The guard's destructor uninstalls the simulated card when the test leaves scope, including
    // through an early ASSERT return.
    struct Uninstall {
        ~Uninstall() { MP788x::InstallLibrary(MP788x::Card::P7887, nullptr); }
    } uninstall;
    // Sixteen counts of 7, so an erase shows up as every value turning 0.
    std::vector<qint32> counts(16, 7);
    ASSERT_EQ(p87.SetData(3, &counts), 0);
    // Clears the calls made during setup, so only the erase's calls are counted.
    p87.ClearCalls();

    const qint32 h = AddCurve(1, false, true);
    w.hCurrentItem = h;
    Item(h)->SetCanErase(true);
    bool ask = false;
    // The card refuses the erase: the user hears of it, the card is given up and the item
    // keeps what it had instead of the erased card's settings.
    Item(h)->FMCS_lSweeps = 3;
    // The next call fails with status 5. That gives exactly two calls: EraseP87 on device 3, then
    // LeaveP87 to give the card up.
    p87.FailNextCall(5);
    prompt.QueueMsgBox(Ui::OK);
    w.ErasePlot(ask);
    ASSERT_EQ(p87.Calls().size(), 2u);
    EXPECT_EQ(p87.Calls()[0].Routine, QStringLiteral("EraseP87"));
    EXPECT_EQ(p87.Calls()[0].Device, 3);
    EXPECT_EQ(p87.Calls()[1].Routine, QStringLiteral("LeaveP87"));
    EXPECT_TRUE(p87.Left());
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("There is a problem with the P7887 card, please save your data and restart Kestrova."));
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Fast MCS"));
    EXPECT_FALSE(Item(h)->DataValid());  // the item was reset before the card
    EXPECT_EQ(Item(h)->FMCS_lSweeps, 3);
    EXPECT_EQ(counts, std::vector<qint32>(16, 7));   // nothing was erased

    // A card that erases has its memory cleared and reloads the item's settings (the card,
    // given up above, counts into the program's buffer again).
    ASSERT_EQ(p87.SetData(3, &counts), 0);
    // Clears the calls left by the failed erase, so only the second erase's calls are counted.
    p87.ClearCalls();
    // The failed erase cleared DataValid, so it is set again for the second erase to act on.
    Item(h)->SetDataValid(true);
    Item(h)->FMCS_lSweeps = 3;
    w.ErasePlot(ask);
    ASSERT_EQ(p87.Calls().size(), 1u);
    EXPECT_EQ(p87.Calls()[0].Routine, QStringLiteral("EraseP87"));
    EXPECT_EQ(p87.Calls()[0].Device, 3);
    EXPECT_EQ(p87.Calls()[0].Status, 0);
    // The size check matters because all_of returns true for an empty vector.
    ASSERT_FALSE(counts.empty());
    EXPECT_TRUE(std::all_of(counts.begin(), counts.end(), [](qint32 v) { return v == 0; }));
    // Sweeps go from 3 to 500, and the remaining count matches them.
    EXPECT_EQ(Item(h)->FMCS_lSweeps, 500);
    EXPECT_EQ(Item(h)->FMCS_lSweepsRemaining, 500);
    // The information bar was refreshed from the reloaded sweeps.
    EXPECT_TRUE(Panel("RT").contains(QStringLiteral("500"))) << Panel("RT").toStdString();
}
