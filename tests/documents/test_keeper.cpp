// The tree-item keeper over the measurement-tree model: one counted reference per node, the
// release-and-replace order, removal, the clearing walk and the fatal keys.
#include "CTreeItemStorageIUnknown.h"
#include "CurvesTestSupport.h"
#include "MeasurementTree.h"
#include "Storage.h"

using namespace CurvesTest;

namespace {
class Keeper : public Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        Settings(true, true);
        WorkingStore::InitDiskStore();
        keeper.Initialise(tree);
        root = tree.Add(0, MeasurementTree::Last, "ROOT", "Lifetime");
    }
    // An item with its curve written to the working store under plot index n.
    static std::shared_ptr<CTreeItem> Written(qint16 n) {
        auto item = std::make_shared<CTreeItem>();
        item->SetPlotIndex(n);
        item->SetData(Ramp(64, n));
        return item;
    }
    static bool HasStream(int n) { return WorkingStore::DiskStore()->OpenStream(QString::number(n)) != nullptr; }

    MeasurementTree tree;
    CTreeItemStorageIUnknown keeper;
    qint32 root = 0;
};
}

TEST_F(Keeper, TheNodeHoldsTheOnlyReferenceOnceTheBuilderDropsIts) {
    const qint32 h = tree.Add(root, MeasurementTree::Child, "Plot-1", "Decay");
    std::weak_ptr<CTreeItem> watch;
    {
        auto item = Written(1);
        watch = item;
        keeper.SetItemData(h, item);
    }
    ASSERT_FALSE(watch.expired());
    EXPECT_EQ(keeper.ItemData("Plot-1"), watch.lock());
    EXPECT_EQ(keeper.ItemData(h)->Data(), Ramp(64, 1));
    EXPECT_GE(LogIndex(QStringLiteral("CTreeItemStorageIUnknown.[Let].ItemData: added, lItemIndex = %1, ItemKey = Plot-1, ItemText = Decay").arg(h),
                       ":Information - "), 0);
}

TEST_F(Keeper, ReplacingReleasesTheOldItemBeforeKeepingTheNew) {
    const qint32 h = tree.Add(root, MeasurementTree::Child, "Plot-2", "Decay");
    std::weak_ptr<CTreeItem> first;
    {
        auto a = Written(2);
        first = a;
        keeper.SetItemData("Plot-2", a);
    }
    ClearLog();
    keeper.SetItemData(h, Written(12));
    EXPECT_TRUE(first.expired());
    EXPECT_FALSE(HasStream(2)); // the first item took its stream with it
    EXPECT_TRUE(HasStream(12));
    const int released = LogIndex(QStringLiteral("ItemData: released, lItemIndex = %1, ItemKey = Plot-2, ItemText = Decay").arg(h));
    const int added = LogIndex(QStringLiteral("ItemData: added, lItemIndex = %1, ItemKey = Plot-2, ItemText = Decay").arg(h));
    ASSERT_GE(released, 0);
    EXPECT_GT(added, released);

    // The same item given again to its node survives the exchange, stream and all.
    std::weak_ptr<CTreeItem> second = keeper.ItemData(h);
    keeper.SetItemData(h, second.lock());
    ASSERT_FALSE(second.expired());
    EXPECT_EQ(keeper.ItemData(h)->Data(), Ramp(64, 12));

    // A new item of the same plot index keeps the stream the old one shared with it.
    auto successor = Written(12);
    keeper.SetItemData(h, successor);
    successor.reset();
    EXPECT_TRUE(second.expired());
    EXPECT_EQ(keeper.ItemData(h)->Data(), Ramp(64, 12));
}

TEST_F(Keeper, ANodeWithoutAnItemGivesNothingAndLogsNothing) {
    const qint32 h = tree.Add(root, MeasurementTree::Child, "Plot-3", "Decay");
    ClearLog();
    EXPECT_EQ(keeper.ItemData(h), nullptr);
    EXPECT_EQ(keeper.ItemData("plot-3"), nullptr);
    EXPECT_TRUE(LogLines().isEmpty());
    // A key that names no node is the tree's own error.
    try {
        (void)keeper.ItemData("Plot-99");
        ADD_FAILURE() << "no error";
    } catch (const AppError& e) {
        EXPECT_EQ(e.Number, MeasurementTree::ErrElementNotFound);
    }
}

TEST_F(Keeper, RemoveItemEmptiesTheSlotOrRemovesTheNodeWithItsChildren) {
    const qint32 folder = tree.Add(root, MeasurementTree::Child, "PAIR1", "New Pair");
    const qint32 p = tree.Add(folder, MeasurementTree::Child, "Plot-4", "Prompt");
    const qint32 d = tree.Add(folder, MeasurementTree::Child, "Plot-5", "Decay");
    keeper.SetItemData(folder, std::make_shared<CTreeItem>());
    keeper.SetItemData(p, Written(4));
    keeper.SetItemData(d, Written(5));

    keeper.RemoveItem(p, false);
    EXPECT_TRUE(tree.Exists(p));
    EXPECT_EQ(keeper.ItemData(p), nullptr);
    EXPECT_FALSE(HasStream(4));
    EXPECT_TRUE(Logged(QStringLiteral("CTreeItemStorageIUnknown.RemoveItem: %1, Plot-4, Prompt").arg(p)));

    keeper.RemoveItem("PAIR1", true);
    EXPECT_FALSE(tree.Exists(folder));
    EXPECT_FALSE(tree.Exists(d));
    EXPECT_FALSE(HasStream(5)); // the child's item went with its node
    EXPECT_TRUE(Logged(QStringLiteral("CTreeItemStorageIUnknown.RemoveItem: removing item from TreeView %1, PAIR1, New Pair").arg(folder)));
}

TEST_F(Keeper, ClearReleasesLaterSiblingsFirstAndChildrenBeforeTheirParent) {
    // ROOT { A { A1 A2 } B }  C
    const qint32 a = tree.Add(root, MeasurementTree::Child, "A", "a");
    const qint32 a1 = tree.Add(a, MeasurementTree::Child, "A1", "a1");
    const qint32 a2 = tree.Add(a, MeasurementTree::Child, "A2", "a2");
    const qint32 b = tree.Add(root, MeasurementTree::Child, "B", "b");
    const qint32 c = tree.Add(0, MeasurementTree::Last, "C", "c");
    // Each item says when it ends (its last reference, the keeper's, is let go).
    QStringList released;
    for (qint32 h : {root, a, a1, a2, b, c}) {
        const QString key = tree.Key(h);
        std::shared_ptr<CTreeItem> item(new CTreeItem, [&released, key](CTreeItem* p) {
            released << key;
            delete p;
        });
        keeper.SetItemData(h, item);
    }
    ClearLog();
    keeper.Clear();

    EXPECT_EQ(released, (QStringList{"C", "B", "A2", "A1", "A", "ROOT"}));
    // One line for the releases, not one a released item: the end of a session of thousands of
    // decays waited for as many lines.
    const QStringList lines = LogLines();
    ASSERT_EQ(lines.size(), 3) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines[0].endsWith("CTreeItemStorageIUnknown.Clear: clearing measurement tree"));
    EXPECT_TRUE(lines[1].endsWith("CTreeItemStorageIUnknown.InOrder: released 6 items"));
    EXPECT_TRUE(lines[2].endsWith("CTreeItemStorageIUnknown.Clear: measurement tree cleared OK"));
    EXPECT_EQ(tree.Count(), 0);

    // Items that used the working store delete their streams as they end.
    const qint32 d = tree.Add(0, MeasurementTree::Last, "ROOT", "Lifetime");
    const qint32 e = tree.Add(d, MeasurementTree::Child, "Plot-7", "Decay");
    keeper.SetItemData(d, Written(7));
    keeper.SetItemData(e, Written(8));
    ClearLog();
    keeper.Clear();
    EXPECT_FALSE(HasStream(7));
    EXPECT_FALSE(HasStream(8));
    EXPECT_EQ(LogLines().filter(QStringLiteral("InOrder: released 2 items")).size(), 1);

    // An empty tree: the two lines and nothing else.
    ClearLog();
    keeper.Clear();
    EXPECT_EQ(LogLines().size(), 2);
}

TEST_F(Keeper, TheKeeperEndsItsItemsWhenItEnds) {
    std::weak_ptr<CTreeItem> watch;
    {
        MeasurementTree local;
        CTreeItemStorageIUnknown k;
        k.Initialise(local);
        const qint32 h = local.Add(0, MeasurementTree::Last, "ROOT", "r");
        auto item = Written(30);
        watch = item;
        k.SetItemData(h, item);
    }
    EXPECT_TRUE(watch.expired());
    EXPECT_FALSE(HasStream(30));
}

TEST_F(Keeper, AKeyOfAnotherKindIsFatal) {
    const qint32 h = tree.Add(root, MeasurementTree::Child, "Plot-6", "Decay");
    keeper.SetItemData(h, Written(6));
    struct Case {
        std::function<void()> call;
        const char* logged;
    } cases[] = {
        {[&] { keeper.SetItemData(QVariant(2.5), std::make_shared<CTreeItem>()); },
         "MGlobals.FatalError: CTreeItemStorageIUnknown.[Let].ItemData: invalid key, lItemIndex = 0, ItemKey = , ItemText = "},
        {[&] { (void)keeper.ItemData(QVariant::fromValue(qint16(1))); },
         "MGlobals.FatalError: CTreeItemStorageIUnknown.[Get].ItemData: invalid key, lItemIndex = 0, ItemKey = , ItemText = "},
        {[&] { keeper.RemoveItem(QVariant(true), true); },
         "CTreeItemStorageIUnknown.RemoveItem: invalid key 0, , "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        ClearLog();
        prompt.QueueMsgBox(Ui::OK); // the "Fatal Error" box
        EXPECT_THROW(c.call(), FatalExit);
        EXPECT_GE(LogIndex(c.logged, ":Critical - "), 0);
        EXPECT_EQ(prompt.LastAsk().Title, "Fatal Error");
    }
    EXPECT_TRUE(Logged("MGlobals.FatalError: no message passed"));
    EXPECT_EQ(keeper.ItemData(h)->Data(), Ramp(64, 6)); // nothing was touched
}
