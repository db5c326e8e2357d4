/*
 * Checks MeasurementTree only through its public calls. The tree holds nodes addressed by integer
 * handles and by optional keys that match in any letter case. The plain tests cover how handles
 * are issued, where each relation places a node, the AppError numbers thrown for bad input,
 * removal of a whole subtree and the signals the tree raises. The parameterized suite replays
 * scripted add and remove steps, finding each relative by its key. After every step it walks the
 * whole tree with ExpectSiblingsAgree, so a broken sibling link is reported at the step that broke
 * it, and the final AllKeys order is compared last.
 */
#include "MeasurementTree.h"
#include "AppError.h"
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {
// Runs f and returns the Number of an AppError it throws, or 0 when f returns normally; any other
// exception passes through and fails the test.
qint32 ErrorOf(const std::function<void()>& f) {
    try { f(); } catch (const AppError& e) { return e.Number; }
    return 0;
}
}

TEST(MeasurementTree, HandlesAreStableNonZeroAndNeverReused) {
    MeasurementTree t;
    // Relative 0 with Last adds a top-level node; 0 also means no node in the lookups and sibling
    // steps below.
    const qint32 root = t.Add(0, MeasurementTree::Last, "ROOT", "Lifetime");
    const qint32 a = t.Add(root, MeasurementTree::Child, "Plot-1", "Prompt");
    EXPECT_NE(root, 0);
    EXPECT_NE(a, root);
    t.Remove(a);
    // The key is free again once its node is gone, but the new node must still get a handle
    // different from the removed one.
    const qint32 b = t.Add(root, MeasurementTree::Child, "Plot-1", "Prompt");
    EXPECT_NE(b, a);
    EXPECT_FALSE(t.Exists(a));
    EXPECT_EQ(t.HandleByKey("plot-1"), b); // keys compare in any letter case
}

TEST(MeasurementTree, RelationsPlaceNodesAsTheTreeControlDid) {
    MeasurementTree t;
    const qint32 root = t.Add(0, MeasurementTree::Last, "ROOT", "root");
    // Child appends under the relative, Previous and Next put the node just before or after the
    // relative, and First and Last put it at the front or end of the relative's own row, so ROOT's
    // row ends as Plot-0 to Plot-4.
    const qint32 p2 = t.Add(root, MeasurementTree::Child, "Plot-2", "b");
    const qint32 p1 = t.Add(p2, MeasurementTree::Previous, "Plot-1", "a");
    const qint32 p4 = t.Add(p2, MeasurementTree::Last, "Plot-4", "d");
    const qint32 p3 = t.Add(p2, MeasurementTree::Next, "Plot-3", "c");
    const qint32 p0 = t.Add(p4, MeasurementTree::First, "Plot-0", "z");
    EXPECT_EQ(t.AllKeys(), (QStringList{"ROOT", "Plot-0", "Plot-1", "Plot-2", "Plot-3", "Plot-4"}));
    EXPECT_EQ(t.FirstChild(root), p0);
    EXPECT_EQ(t.LastChild(root), p4);
    EXPECT_EQ(t.NextSibling(p1), p2);
    EXPECT_EQ(t.PreviousSibling(p3), p2);
    EXPECT_EQ(t.NextSibling(p4), 0);
    EXPECT_EQ(t.PreviousSibling(p0), 0);
    EXPECT_EQ(t.Parent(p3), root);
    EXPECT_EQ(t.ChildCount(root), 5);
}

TEST(MeasurementTree, DuplicateKeysAndMissingNodesFailAsTheCallersExpect) {
    MeasurementTree t;
    const qint32 root = t.Add(0, MeasurementTree::Last, "ROOT", "root");
    // Keys clash regardless of case, so "root" is refused because "ROOT" exists.
    EXPECT_EQ(ErrorOf([&] { t.Add(root, MeasurementTree::Child, "root", "again"); }), MeasurementTree::ErrKeyNotUnique);
    EXPECT_EQ(ErrorOf([&] { t.Add(999, MeasurementTree::Child, "X", "x"); }), MeasurementTree::ErrElementNotFound);
    EXPECT_EQ(ErrorOf([&] { (void)t.Text(999); }), MeasurementTree::ErrElementNotFound);
    // An overlay of 4 is refused with error number 380 rather than one of the tree's named codes;
    // 2 is accepted in the signals test.
    EXPECT_EQ(ErrorOf([&] { t.SetOverlay(root, 4); }), 380);
    EXPECT_EQ(t.HandleByKey("nothing"), 0);
    // The failed Adds left nothing behind, so only the root is counted.
    EXPECT_EQ(t.Count(), 1);
    // Nodes without a key may repeat.
    t.Add(root, MeasurementTree::Child, "", "a");
    t.Add(root, MeasurementTree::Child, "", "b");
    EXPECT_EQ(t.Count(), 3);
}

TEST(MeasurementTree, RemovingANodeTakesItsSubtreeAndReleasesTheirData) {
    MeasurementTree t;
    const qint32 root = t.Add(0, MeasurementTree::Last, "ROOT", "root");
    const qint32 folder = t.Add(root, MeasurementTree::Child, "Pair1", "New Pair");
    const qint32 leaf = t.Add(folder, MeasurementTree::Child, "Plot-1", "prompt");
    auto item = std::make_shared<int>(5);
    std::weak_ptr<int> watch = item;
    // After the local reset the tree holds the only reference, so watch expiring after Remove
    // shows that the subtree's data was released.
    t.SetData(leaf, item);
    item.reset();
    t.SetSelected(leaf);
    t.Remove(folder);
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(t.HandleByKey("Plot-1"), 0);
    EXPECT_EQ(t.Selected(), 0);
    EXPECT_FALSE(t.HasChildren(root));
    // The hint alone makes HasChildren report true while the node has no children.
    t.SetChildrenHint(root, true);
    EXPECT_TRUE(t.HasChildren(root));
}

TEST(MeasurementTree, SignalsTellTheWidgetWhatChanged) {
    MeasurementTree t;
    QSignalSpy added(&t, &MeasurementTree::NodeAdded);
    QSignalSpy changed(&t, &MeasurementTree::NodeChanged);
    QSignalSpy selected(&t, &MeasurementTree::SelectionChanged);
    const qint32 root = t.Add(0, MeasurementTree::Last, "ROOT", "root");
    t.SetOverlay(root, 2);
    t.SetSelected(root);
    t.SetSelected(root); // no second signal for the same node
    // One NodeAdded from Add, one NodeChanged from SetOverlay, and one SelectionChanged because
    // selecting the already selected node raises nothing.
    EXPECT_EQ(added.count(), 1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(selected.count(), 1);
    EXPECT_EQ(t.Overlay(root), 2);
}

namespace {

// One step of a tree edit: add `key` next to `relative` (empty: top level) or remove `key`.
struct TreeStep {
    const char* Op;        // "add" or "remove"
    const char* Key;
    // Key of the relative; an empty string means relative 0, the top level. Remove steps ignore
    // this field and Relation.
    const char* Relative;
    MeasurementTree::Relation Relation;
};

struct SiblingCase {
    const char* Name;
    std::vector<TreeStep> Steps;
    QStringList Order;     // every key in display order afterwards
};

// Every node's place among its siblings must agree with the row it sits in, whichever way the
// row was built: the next and previous steps, the place and the parent's first and last child.
void ExpectSiblingsAgree(const MeasurementTree& t, qint32 parent) {
    // Collects the row by following NextSibling from the first child; parent 0 means the top-level
    // row.
    std::vector<qint32> row;
    for (qint32 h = parent ? t.FirstChild(parent) : t.FirstTopLevel(); h; h = t.NextSibling(h)) {
        // A row can never be longer than the whole tree, so reaching Count stops a cyclic chain
        // instead of looping forever.
        ASSERT_LT(row.size(), static_cast<size_t>(t.Count())) << "the sibling chain loops";
        row.push_back(h);
    }
    // ChildCount and LastChild are checked only for a real parent, because the top-level row has
    // no handle to ask.
    if (parent) {
        ASSERT_EQ(static_cast<int>(row.size()), t.ChildCount(parent));
        EXPECT_EQ(t.LastChild(parent), row.empty() ? 0 : row.back());
    }
    for (size_t i = 0; i < row.size(); ++i) {
        SCOPED_TRACE(t.Key(row[i]).toStdString());
        // Index, parent and backward link must each match the forward walk, and the recursion
        // repeats the checks for every row below.
        EXPECT_EQ(t.SiblingIndex(row[i]), static_cast<int>(i));
        EXPECT_EQ(t.Parent(row[i]), parent);
        EXPECT_EQ(t.PreviousSibling(row[i]), i == 0 ? 0 : row[i - 1]);
        ExpectSiblingsAgree(t, row[i]);
    }
}

// Lets gtest print a case by its name in failure messages instead of dumping its bytes.
void PrintTo(const SiblingCase& c, std::ostream* os) { *os << c.Name; }

class SiblingPlaces : public ::testing::TestWithParam<SiblingCase> {};

} // namespace

TEST_P(SiblingPlaces, EveryNodeKnowsItsPlaceAfterEachEdit) {
    MeasurementTree t;
    for (const TreeStep& s : GetParam().Steps) {
        const QString key = QString::fromLatin1(s.Key);
        if (QLatin1String(s.Op) == QLatin1String("remove")) {
            t.Remove(t.HandleByKey(key));
        } else {
            // The key doubles as the node's text.
            const qint32 relative = *s.Relative ? t.HandleByKey(QString::fromLatin1(s.Relative)) : 0;
            t.Add(relative, s.Relation, key, key);
        }
        // The trace is set after the edit, so it labels the check of the tree that this edit
        // produced.
        SCOPED_TRACE(std::string(s.Op) + " " + s.Key);
        ExpectSiblingsAgree(t, 0);
    }
    EXPECT_EQ(t.AllKeys(), GetParam().Order);
}

// For example, in TopLevelRowsBothWays the top row goes B, then A B, then A B D, then A B C D, and
// x under C gives the display order A B C x D. In the last case, removing R takes p, G and q with
// it and leaves S alone.
INSTANTIATE_TEST_SUITE_P(
    MeasurementTree, SiblingPlaces,
    ::testing::Values(
        SiblingCase{"AppendedChildren",
                    {{"add", "R", "", MeasurementTree::Last}, {"add", "a", "R", MeasurementTree::Child},
                     {"add", "b", "R", MeasurementTree::Child}, {"add", "c", "a", MeasurementTree::Last}},
                    {"R", "a", "b", "c"}},
        SiblingCase{"InsertedAtTheFrontAndInTheMiddle",
                    {{"add", "R", "", MeasurementTree::Last}, {"add", "c", "R", MeasurementTree::Child},
                     {"add", "a", "c", MeasurementTree::First}, {"add", "b", "c", MeasurementTree::Previous},
                     {"add", "d", "c", MeasurementTree::Next}, {"add", "e", "d", MeasurementTree::Next}},
                    {"R", "a", "b", "c", "d", "e"}},
        SiblingCase{"TopLevelRowsBothWays",
                    {{"add", "B", "", MeasurementTree::Last}, {"add", "A", "", MeasurementTree::First},
                     {"add", "D", "B", MeasurementTree::Next}, {"add", "C", "D", MeasurementTree::Previous},
                     {"add", "x", "C", MeasurementTree::Child}},
                    {"A", "B", "C", "x", "D"}},
        SiblingCase{"RemovedFromTheFrontMiddleAndEnd",
                    {{"add", "R", "", MeasurementTree::Last}, {"add", "a", "R", MeasurementTree::Child},
                     {"add", "b", "R", MeasurementTree::Child}, {"add", "c", "R", MeasurementTree::Child},
                     {"add", "d", "R", MeasurementTree::Child}, {"add", "e", "R", MeasurementTree::Child},
                     {"remove", "a", "", MeasurementTree::Last}, {"remove", "c", "", MeasurementTree::Last},
                     {"remove", "e", "", MeasurementTree::Last}, {"add", "f", "b", MeasurementTree::Next}},
                    {"R", "b", "f", "d"}},
        SiblingCase{"AFolderRemovedWithItsChildrenLeavesItsRowWhole",
                    {{"add", "R", "", MeasurementTree::Last}, {"add", "p", "R", MeasurementTree::Child},
                     {"add", "F", "R", MeasurementTree::Child}, {"add", "f1", "F", MeasurementTree::Child},
                     {"add", "f2", "F", MeasurementTree::Child}, {"add", "q", "R", MeasurementTree::Child},
                     {"remove", "F", "", MeasurementTree::Last}, {"add", "G", "p", MeasurementTree::Next},
                     {"add", "S", "", MeasurementTree::Last}, {"remove", "R", "", MeasurementTree::Last}},
                    {"S"}}),
    [](const ::testing::TestParamInfo<SiblingCase>& info) { return std::string(info.param.Name); });
