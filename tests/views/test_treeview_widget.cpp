// The measurement tree on screen: the widget follows the model, and mouse gestures give the
// events the main window expects (one item view per click, right press keeps the selection,
// drops only between two items, overlays drawn over the pictures).
#include "Clock.h"
#include "DesktopKeys.h"
#include "RecordingMode.h"
#include "MeasurementTree.h"
#include "MeasurementTreeView.h"
#include "TreeViewsFixture.h"
#include <QApplication>
#include <QDropEvent>
#include <QHelpEvent>
#include <QMimeData>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <QTreeWidget>

namespace {

class TreeWidget : public TreeFixture {
protected:
    RecordingModeScope steadyState{3};
    void SetUp() override {
        TreeFixture::SetUp();
        presentMode.emplace(w, 3);  // a mode whose view we record
        steadyState.Script.OnItemClick = [this](ModeContext&, qint32 h, bool right) {
            views << QStringLiteral("%1%2").arg(right ? "R" : "L").arg(tree.Text(h));
            sawCurrent << (w.hCurrentItem ? tree.Text(w.hCurrentItem) : QString());
            if (!right) w.hCurrentItem = h;
        };
        tree.SetExpanded(root, true);
        a = AddCurve(1);
        tree.SetText(a, QStringLiteral("A"));
        b = AddCurve(2);
        tree.SetText(b, QStringLiteral("B"));
        w.resize(900, 700);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    }
    QTreeWidget& Widget() { return *w.tvMain; }
    QTreeWidgetItem* ItemFor(qint32 h) { return w.tvMainView->ItemOf(h); }
    QPoint Centre(qint32 h) { return Widget().visualItemRect(ItemFor(h)).center(); }
    void Press(Qt::MouseButton button, qint32 h) { QTest::mousePress(Widget().viewport(), button, {}, Centre(h)); }
    void Click(Qt::MouseButton button, qint32 h) { QTest::mouseClick(Widget().viewport(), button, {}, Centre(h)); }
    QImage Grab() { return Widget().viewport()->grab().toImage(); }

    QStringList views;
    QStringList sawCurrent;   // the current item each view found when it ran
    qint32 a = 0, b = 0;
};

} // namespace

TEST_F(TreeWidget, RightPressKeepsTheSelection) {
    Click(Qt::LeftButton, a);
    ASSERT_EQ(tree.Selected(), a);
    views.clear();
    Press(Qt::RightButton, b);
    QTest::mouseRelease(Widget().viewport(), Qt::RightButton, {}, Centre(b));
    EXPECT_EQ(tree.Selected(), a);
    EXPECT_EQ(Widget().currentItem(), ItemFor(a));
    EXPECT_EQ(views, QStringList{QStringLiteral("RB")});
    EXPECT_EQ(w.hCurrentItem, a);
}

TEST_F(TreeWidget, OneClickRunsTheItemViewOnce) {
    Click(Qt::LeftButton, a);
    EXPECT_EQ(views, QStringList{QStringLiteral("LA")});
    Click(Qt::LeftButton, b);
    EXPECT_EQ(views, (QStringList{QStringLiteral("LA"), QStringLiteral("LB")}));
    // A click on the item already selected shows it again, once.
    Click(Qt::LeftButton, b);
    EXPECT_EQ(views, (QStringList{QStringLiteral("LA"), QStringLiteral("LB"), QStringLiteral("LB")}));
    EXPECT_EQ(w.hCurrentItem, b);
}

// A key on the tree acts as a click on the item it reaches: the arrows show each item they
// land on, so the highlighted item is the current one that Start measures; an item whose click
// opens a window is made current without it, and its window waits for Return, Space or a click,
// which then runs as it would have without the key. Return, Enter or Space on the selected item
// act as a click on it.
TEST_F(TreeWidget, KeysShowTheItemTheyReachAndLeaveAWindowToReturnOrSpace) {
    const qint32 c = AddCurve(3);
    tree.SetText(c, QStringLiteral("C"));
    steadyState.Script.OnClickOpensWindow = [c](qint32 h) { return h == c; };
    Click(Qt::LeftButton, b);
    ASSERT_EQ(views, QStringList{QStringLiteral("LB")});
    Widget().setFocus();
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        qint32 selected;   // where the selection is after the key, and the current item
        QStringList shown; // the views the key ran
        QString saw;       // the current item the view found ("" none ran)
    };
    const QString A = QStringLiteral("A"), B = QStringLiteral("B"), C = QStringLiteral("C"), root = QStringLiteral("Lifetime");
    const std::vector<Step> steps = {
        {Qt::Key_Up, Qt::NoModifier, a, {QStringLiteral("LA")}, B},
        {Qt::Key_Return, Qt::NoModifier, a, {QStringLiteral("LA")}, A},
        {Qt::Key_Down, Qt::NoModifier, b, {QStringLiteral("LB")}, A},
        // C opens a window: the arrow makes it current and opens nothing ...
        {Qt::Key_Down, Qt::NoModifier, c, {}, {}},
        // ... and Space runs its click as from B, the item current before the key.
        {Qt::Key_Space, Qt::NoModifier, c, {QStringLiteral("LC")}, B},
        {Qt::Key_Home, Qt::NoModifier, this->root, {QStringLiteral("LLifetime")}, C},
        {Qt::Key_End, Qt::NoModifier, c, {}, {}},
        // Passing on from a waiting item shows the next as from the item shown before it.
        {Qt::Key_Up, Qt::NoModifier, b, {QStringLiteral("LB")}, root},
        {Qt::Key_Enter, Qt::KeypadModifier, b, {QStringLiteral("LB")}, B},
        // Alt+Return is the window's, Ctrl+Space the widget's own: neither shows the item.
        {Qt::Key_Return, Qt::AltModifier, b, {}, {}},
        {Qt::Key_Space, Qt::ControlModifier, b, {}, {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(QKeySequence(step.key | step.modifiers).toString().toStdString());
        views.clear();
        sawCurrent.clear();
        QTest::keyClick(&Widget(), step.key, step.modifiers);
        EXPECT_EQ(tree.Selected(), step.selected);
        EXPECT_EQ(Widget().currentItem(), ItemFor(step.selected));
        EXPECT_EQ(w.hCurrentItem, step.selected) << "the highlighted item is not the current one";
        EXPECT_EQ(views, step.shown);
        EXPECT_EQ(sawCurrent, step.saw.isNull() ? QStringList() : QStringList{step.saw});
    }
    // The mouse acts as it did: a press on another item shows it once, the release adds nothing.
    views.clear();
    Click(Qt::LeftButton, a);
    EXPECT_EQ(views, QStringList{QStringLiteral("LA")});
}

// A held Return clicks the item once: the key's repeats are not clicks, whether Qt marked them
// or they came as the X server sends them, each a release and a press at the same time, under
// the keys the program installs for every window.
TEST_F(TreeWidget, AHeldReturnClicksOnce) {
    Ui::UseDesktopKeys();
    const auto send = [this](QEvent::Type type, quint64 at, bool repeat) {
        QKeyEvent key(type, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), repeat);
        key.setTimestamp(at);
        QApplication::sendEvent(&Widget(), &key);
    };
    quint64 at = 1000;
    for (const bool marked : {true, false}) {
        SCOPED_TRACE(marked ? "repeats Qt marked" : "a release and a press at one time");
        Click(Qt::LeftButton, b);
        Widget().setFocus();
        views.clear();
        send(QEvent::KeyPress, at += 10000, false);
        for (int i = 0; i < 6; ++i) {
            at += 33;
            if (!marked) send(QEvent::KeyRelease, at, false);
            send(QEvent::KeyPress, at, marked);
        }
        send(QEvent::KeyRelease, at += 50, false);
        EXPECT_EQ(views, QStringList{QStringLiteral("LB")});
    }
}

TEST_F(TreeWidget, DefaultViewDrawsOncePerClick) {
    presentMode.emplace(w, 1);
    Item(b)->SetData(Peaked(64, 5, 10));
    Item(b)->SetDataValid(true);
    const int before = graph.PlotAt(101).PlotCalls;
    Click(Qt::LeftButton, b);
    EXPECT_EQ(graph.PlotAt(101).PlotCalls, before + 1);
    EXPECT_EQ(w.hCurrentItem, b);
}

TEST_F(TreeWidget, EmptyAreaRightPressAsksForTheNewItemMenu) {
    presentMode.emplace(w, 1);
    const QPoint below(20, Widget().viewport()->height() - 5);
    ASSERT_EQ(w.tvMainView->HandleAt(below), 0);
    QTest::mousePress(Widget().viewport(), Qt::RightButton, {}, below);
    EXPECT_EQ(popups, QStringList{QStringLiteral("mnuTCSPCNew")});
}

TEST_F(TreeWidget, TheWidgetFollowsTheModel) {
    // A next sibling lands right after its relative.
    const qint32 mid = tree.Add(a, MeasurementTree::Next, QStringLiteral("Plot-9"), QStringLiteral("Mid"), QStringLiteral("CROSS"));
    QTreeWidgetItem* rootItem = ItemFor(root);
    ASSERT_EQ(rootItem->childCount(), 3);
    EXPECT_EQ(rootItem->child(0)->text(0), QStringLiteral("A"));
    EXPECT_EQ(rootItem->child(1)->text(0), QStringLiteral("Mid"));
    EXPECT_EQ(rootItem->child(2)->text(0), QStringLiteral("B"));

    tree.SetText(mid, QStringLiteral("Renamed"));
    tree.SetOverlay(mid, 2);
    EXPECT_EQ(ItemFor(mid)->text(0), QStringLiteral("Renamed"));
    EXPECT_EQ(ItemFor(mid)->data(0, MeasurementTreeView::OverlayRole).toInt(), 2);

    tree.Remove(mid);
    EXPECT_EQ(ItemFor(mid), nullptr);
    EXPECT_EQ(rootItem->childCount(), 2);

    tree.SetSelected(b);
    EXPECT_EQ(Widget().currentItem(), ItemFor(b));

    keeper.Clear();
    EXPECT_EQ(Widget().topLevelItemCount(), 0);
}

namespace {
// The handles as the widget shows them and as the model holds them, depth first.
void WidgetOrder(const QTreeWidgetItem* item, QList<qint32>& out) {
    out << MeasurementTreeView::HandleOf(item);
    for (int i = 0; i < item->childCount(); ++i) WidgetOrder(item->child(i), out);
}
}

TEST_F(TreeWidget, EveryNewItemTakesItsModelPlaceInTheWidget) {
    const auto same = [this] {
        QList<qint32> shown;
        for (int i = 0; i < Widget().topLevelItemCount(); ++i) WidgetOrder(Widget().topLevelItem(i), shown);
        const std::vector<qint32> held = tree.AllHandles();
        return shown == QList<qint32>(held.begin(), held.end());
    };
    const auto add = [this](qint32 relative, MeasurementTree::Relation relation, const char* key) {
        return tree.Add(relative, relation, QString::fromLatin1(key), QString::fromLatin1(key), QStringLiteral("CROSS"));
    };
    const qint32 first = add(a, MeasurementTree::First, "Plot-10");   // before A
    EXPECT_TRUE(same());
    const qint32 mid = add(b, MeasurementTree::Previous, "Plot-11");  // between A and B
    EXPECT_TRUE(same());
    const qint32 folder = add(mid, MeasurementTree::Next, "{F}");
    add(folder, MeasurementTree::Child, "Plot-12");
    const qint32 inner = add(folder, MeasurementTree::Child, "Plot-13");
    add(inner, MeasurementTree::First, "Plot-14");
    EXPECT_TRUE(same());
    add(0, MeasurementTree::First, "TOP0");                             // before the root
    add(root, MeasurementTree::Next, "TOP2");
    EXPECT_TRUE(same());
    tree.Remove(first);
    tree.Remove(mid);
    add(a, MeasurementTree::Next, "Plot-15");                          // where Plot-11 was
    add(folder, MeasurementTree::Previous, "Plot-16");
    EXPECT_TRUE(same());
    ASSERT_EQ(tree.AllKeys(), (QStringList{"TOP0", "ROOT", "Plot-1", "Plot-15", "Plot-16", "{F}", "Plot-14", "Plot-12",
                                           "Plot-13", "Plot-2", "TOP2"}));
}

// The acquiring icon turns on every 1 ms card tick: a picture that changes again within
// PictureIntervalMs of the last one shown waits (the latest one wins), any other change shows
// the node at once with its present picture, and a node removed meanwhile is passed over.
TEST_F(TreeWidget, PicturesChangingFasterThanTheirIntervalWait) {
    FakeClock clock;
    Clock::Install(&clock);
    struct Restore { ~Restore() { Clock::Install(nullptr); } } restore;
    const auto shown = [this](qint32 h) { return ItemFor(h)->data(0, MeasurementTreeView::PictureRole).toString(); };
    MeasurementTreeView& view = *w.tvMainView;

    tree.SetImage(a, QStringLiteral("FRAME1"));
    EXPECT_EQ(shown(a), QStringLiteral("FRAME1"));
    tree.SetImage(a, QStringLiteral("FRAME2"));
    tree.SetImage(a, QStringLiteral("FRAME3"));
    EXPECT_EQ(shown(a), QStringLiteral("FRAME1"));
    EXPECT_TRUE(view.PicturesPending());
    view.ShowPendingPictures();
    EXPECT_EQ(shown(a), QStringLiteral("FRAME3"));
    EXPECT_FALSE(view.PicturesPending());

    clock.AdvanceMs(MeasurementTreeView::PictureIntervalMs - 1);
    tree.SetImage(a, QStringLiteral("FRAME4"));
    EXPECT_EQ(shown(a), QStringLiteral("FRAME3"));
    tree.SetText(a, QStringLiteral("A2"));
    EXPECT_EQ(ItemFor(a)->text(0), QStringLiteral("A2"));
    EXPECT_EQ(shown(a), QStringLiteral("FRAME4"));

    clock.AdvanceMs(MeasurementTreeView::PictureIntervalMs);
    tree.SetImage(a, QStringLiteral("TICK"));
    EXPECT_EQ(shown(a), QStringLiteral("TICK"));
    EXPECT_FALSE(ItemFor(a)->icon(0).isNull());

    tree.SetImage(b, QStringLiteral("FRAME1"));
    EXPECT_TRUE(view.PicturesPending());
    tree.Remove(b);
    view.ShowPendingPictures();
    EXPECT_FALSE(view.PicturesPending());
}

// A folder that grows fast (a map adds a decay a point) is painted once per interval, not once
// per row; what was added is in the widget at once and on screen when the interval ends.
TEST_F(TreeWidget, RowsAddedInABurstArePaintedTogetherAfterTheInterval) {
    FakeClock clock;
    Clock::Install(&clock);
    struct Restore { ~Restore() { Clock::Install(nullptr); } } restore;
    ASSERT_TRUE(QTest::qWaitFor([this] { return Widget().updatesEnabled(); }, 2000));   // the fixture's own rows
    clock.AdvanceMs(MeasurementTreeView::PictureIntervalMs);
    const qint32 first = AddCurve(3);
    EXPECT_TRUE(Widget().updatesEnabled()) << "the first row after a quiet spell is painted at once";
    std::vector<qint32> burst;
    for (int i = 4; i < 40; ++i) burst.push_back(AddCurve(i));
    for (qint32 h : burst) ASSERT_NE(ItemFor(h), nullptr);
    EXPECT_FALSE(Widget().updatesEnabled()) << "each row of the burst repainted the tree";
    EXPECT_TRUE(QTest::qWaitFor([this] { return Widget().updatesEnabled(); }, 2000)) << "the burst was never shown";
    EXPECT_NE(ItemFor(first), nullptr);
    // A quiet spell later the next row is painted at once again.
    clock.AdvanceMs(MeasurementTreeView::PictureIntervalMs);
    AddCurve(41);
    EXPECT_TRUE(Widget().updatesEnabled());
}

// Each row that joins an open folder lays out every row of the tree again: the rows a map adds
// in quick succession to a big folder join the widget together when their burst is shown, in
// the model's order; a row asked for joins at once, and one removed before it joined never shows.
TEST_F(TreeWidget, RowsAddedInABurstToABigFolderJoinTheWidgetTogether) {
    FakeClock clock;
    Clock::Install(&clock);
    struct Restore { ~Restore() { Clock::Install(nullptr); } } restore;
    MeasurementTreeView& view = *w.tvMainView;
    const qint32 folder = tree.Add(root, MeasurementTree::Child, QStringLiteral("DECAYS"), QStringLiteral("Decays"),
                                   QStringLiteral("FOLDER_CLOSED"));
    tree.SetExpanded(folder, true);
    for (int i = 0; i < MeasurementTreeView::PendingRowsFrom; ++i) AddCurve(100 + i, false, false, folder);
    ASSERT_NE(view.ItemOf(folder), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([this] { return Widget().updatesEnabled(); }, 2000));
    ASSERT_EQ(view.RowsPending(), 0);
    clock.AdvanceMs(MeasurementTreeView::PictureIntervalMs);
    QSignalSpy inserted(Widget().model(), &QAbstractItemModel::rowsInserted);
    const auto same = [this] {
        QList<qint32> shown;
        for (int i = 0; i < Widget().topLevelItemCount(); ++i) WidgetOrder(Widget().topLevelItem(i), shown);
        const std::vector<qint32> held = tree.AllHandles();
        return shown == QList<qint32>(held.begin(), held.end());
    };

    AddCurve(3, false, false, folder);   // after a quiet spell: at once
    EXPECT_EQ(inserted.count(), 1);
    std::vector<qint32> burst;
    for (int i = 4; i < 40; ++i) burst.push_back(AddCurve(i, false, false, folder));
    tree.SetText(burst.back(), QStringLiteral("Renamed while waiting"));
    EXPECT_EQ(inserted.count(), 1) << "each row of the burst joined the widget alone";
    EXPECT_EQ(view.RowsPending(), 36);
    const qint32 gone = AddCurve(40, false, false, folder);
    tree.Remove(gone);
    EXPECT_EQ(view.RowsPending(), 36);

    ASSERT_TRUE(QTest::qWaitFor([this] { return Widget().updatesEnabled(); }, 2000)) << "the burst was never shown";
    EXPECT_EQ(view.RowsPending(), 0);
    EXPECT_TRUE(same());
    EXPECT_EQ(view.ItemOf(burst.back())->text(0), QStringLiteral("Renamed while waiting"));

    // The next burst: a row asked for brings those before it; a row put in before waiting ones
    // takes its place among them.
    const qint32 first = AddCurve(41, false, false, folder);
    const qint32 second = AddCurve(42, false, false, folder);
    ASSERT_EQ(view.RowsPending(), 2);
    ASSERT_NE(ItemFor(second), nullptr);
    EXPECT_NE(view.ItemOf(first), nullptr);
    EXPECT_EQ(view.RowsPending(), 0);
    EXPECT_TRUE(same());
    AddCurve(43, false, false, folder);
    ASSERT_EQ(view.RowsPending(), 1);
    tree.Add(first, MeasurementTree::Next, QStringLiteral("Plot-44"), QStringLiteral("Between"), QStringLiteral("CROSS"));
    EXPECT_EQ(view.RowsPending(), 0);
    EXPECT_TRUE(same());
}

TEST_F(TreeWidget, OverlaysAreDrawnOverThePicture) {
    tree.SetImage(a, QStringLiteral("TICK"));
    QApplication::processEvents();
    const QImage plain = Grab();
    tree.SetOverlay(a, 1);
    QApplication::processEvents();
    const QImage marked = Grab();
    EXPECT_NE(plain, marked);
    tree.SetOverlay(a, 0);
    QApplication::processEvents();
    EXPECT_EQ(Grab(), plain);
}

TEST_F(TreeWidget, ExpandingAFolderOpensItsPicture) {
    const qint32 f = tree.Add(root, MeasurementTree::Child, QStringLiteral("{F}"), QStringLiteral("New Pair"), QStringLiteral("FOLDER_CLOSED"));
    AddCurve(5, true, false, f);
    Widget().expandItem(ItemFor(f));
    EXPECT_TRUE(tree.Expanded(f));
    EXPECT_EQ(tree.Image(f), QStringLiteral("FOLDER_OPEN"));
    Widget().collapseItem(ItemFor(f));
    EXPECT_FALSE(tree.Expanded(f));
    EXPECT_EQ(tree.Image(f), QStringLiteral("FOLDER_CLOSED"));
}

TEST_F(TreeWidget, TheExpandButtonIsNoItemClick) {
    const qint32 f = tree.Add(root, MeasurementTree::Child, QStringLiteral("{F}"), QStringLiteral("New Pair"), QStringLiteral("FOLDER_CLOSED"));
    AddCurve(5, true, false, f);
    Click(Qt::LeftButton, a);
    views.clear();
    const QRect r = Widget().visualItemRect(ItemFor(f));
    QTest::mouseClick(Widget().viewport(), Qt::LeftButton, {}, QPoint(r.left() - Widget().indentation() / 2, r.center().y()));
    EXPECT_TRUE(tree.Expanded(f));
    EXPECT_TRUE(views.isEmpty());
    EXPECT_EQ(tree.Selected(), a);
}

TEST_F(TreeWidget, ToolTipComesFromTheItem) {
    presentMode.emplace(w, 1);
    Item(b)->SetComment(QStringLiteral("sample B"));
    QHelpEvent ev(QEvent::ToolTip, Centre(b), Widget().viewport()->mapToGlobal(Centre(b)));
    QApplication::sendEvent(Widget().viewport(), &ev);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("sample B"));
}

TEST_F(TreeWidget, DropsCountOnlyBetweenTwoItems) {
    QSignalSpy spy(w.tvMainView, &MeasurementTreeView::DragEnd);
    auto drop = [this](qint32 source, const QPoint& at) {
        QMimeData mime;
        mime.setData(QString::fromLatin1(MeasurementTreeView::MimeType), QByteArray::number(source));
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Widget().viewport(), &enter);
        QDropEvent ev(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Widget().viewport(), &ev);
    };
    presentMode.emplace(w, 1);
    Item(a)->SetData(Peaked(64, 5, 10));
    Item(a)->SetDataValid(true);
    drop(a, Centre(b));
    EXPECT_EQ(tree.Image(b), QStringLiteral("TICK"));  // the window copied the curve
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), a);
    EXPECT_EQ(spy.at(0).at(1).toInt(), b);
    drop(a, Centre(a));
    drop(a, QPoint(20, Widget().viewport()->height() - 5));
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(TreeWidget, NoDragOutsideGeneralTcspc) {
    // Without a drag the press-and-move keeps the pressed item selected and runs one view.
    presentMode.emplace(w, 3);
    Press(Qt::LeftButton, a);
    QTest::mouseMove(Widget().viewport(), Centre(b));
    QTest::mouseRelease(Widget().viewport(), Qt::LeftButton, {}, Centre(b));
    EXPECT_EQ(tree.Selected(), a);
    EXPECT_EQ(views, QStringList{QStringLiteral("LA")});
}

namespace {

// A tree widget that counts the rows Qt lays out: every shown row, at each layout.
class LayoutCountingTree : public QTreeWidget {
public:
    void doItemsLayout() override {
        QTreeWidget::doItemsLayout();
        ++Layouts;
        RowsLaidOut += Shown(invisibleRootItem());
    }
    qint64 Layouts = 0, RowsLaidOut = 0;

private:
    static qint64 Shown(const QTreeWidgetItem* item) {
        qint64 n = 0;
        for (int i = 0; i < item->childCount(); ++i) {
            const QTreeWidgetItem* child = item->child(i);
            n += 1 + (child->isExpanded() ? Shown(child) : 0);
        }
        return n;
    }
};

// The rows Qt lays out for each row a map appends to an open folder of `rows` rows, a row every
// 15 ms of the program's clock with the event loop run between them as between a map's points.
double RowsLaidOutPerAppendedRow(int rows) {
    FakeClock clock;
    Clock::Install(&clock);
    struct Restore { ~Restore() { Clock::Install(nullptr); } } restore;
    MeasurementTree model;
    const qint32 root = model.Add(0, MeasurementTree::Last, QStringLiteral("ROOT"), QStringLiteral("Map"), QStringLiteral("PLOT"));
    const qint32 folder = model.Add(root, MeasurementTree::Child, QStringLiteral("DECAYS"), QStringLiteral("Decays"),
                                    QStringLiteral("FOLDER_CLOSED"));
    for (int i = 1; i <= rows; ++i)
        model.Add(folder, MeasurementTree::Child, QStringLiteral("DECAY%1").arg(i), QStringLiteral("Decay %1").arg(i), QStringLiteral("TICK"));
    model.SetExpanded(root, true);
    model.SetExpanded(folder, true);
    LayoutCountingTree widget;
    widget.setUniformRowHeights(true);
    MeasurementTreeView view(model, widget, {});
    widget.resize(300, 400);
    widget.show();
    QApplication::processEvents();
    clock.AdvanceMs(10 * MeasurementTreeView::PictureIntervalMs);
    widget.Layouts = widget.RowsLaidOut = 0;
    constexpr int added = 512;
    for (int i = rows + 1; i <= rows + added; ++i) {
        clock.AdvanceMs(15);
        model.Add(folder, MeasurementTree::Child, QStringLiteral("DECAY%1").arg(i), QStringLiteral("Decay %1").arg(i), QStringLiteral("TICK"));
        QApplication::processEvents();
    }
    EXPECT_GT(widget.Layouts, 1) << rows << ": the rows never joined the widget";
    view.InsertPendingRows();
    EXPECT_EQ(view.ItemOf(folder)->childCount(), rows + added);
    return static_cast<double>(widget.RowsLaidOut) / added;
}

} // namespace

// Qt lays out every row of an open folder again when rows join it: the rows a map appends join
// the folder less often the bigger it is, so that the rows laid out per appended row stay the
// same at 2,000 rows and at 16,000.
TEST(TreeWidgetGrowth, RowsLaidOutPerAppendedRowDoNotGrowWithTheFolder) {
    const double small = RowsLaidOutPerAppendedRow(2000);
    const double big = RowsLaidOutPerAppendedRow(16000);
    EXPECT_LT(big, 2.0 * small) << "rows laid out per appended row: " << small << " at 2,000 rows, " << big << " at 16,000";
}

// The tree widget goes with its model and its view as its children (the model made first, as
// the screenshot's picture makes them), or before a model and a view that outlive it, while a
// burst of rows holds its painting back: the view lets it go without touching what has gone of
// it (under the sanitizers a call on the half-destroyed scroll area is a fault), the burst's
// timer never comes back to it, and the model's later changes reach no widget.
TEST(TreeWidgetEnd, TheWidgetGoesWithOrBeforeItsModelAndView) {
    struct Case {
        const char* Name;
        bool ModelInside;
        bool ViewInside;
    };
    for (const Case& c : {Case{"model and view inside", true, true}, Case{"view inside", false, true},
                          Case{"both outside", false, false}}) {
        SCOPED_TRACE(c.Name);
        MeasurementTree outside;
        auto* widget = new QTreeWidget;
        widget->resize(240, 200);
        MeasurementTree* model = c.ModelInside ? new MeasurementTree(widget) : &outside;
        const qint32 root = model->Add(0, MeasurementTree::Last, QStringLiteral("ROOT"), QStringLiteral("Lifetime"), QStringLiteral("TICK"));
        model->SetExpanded(root, true);
        QPointer<MeasurementTreeView> view =
            new MeasurementTreeView(*model, *widget, [](const QString&) { return QIcon(); }, c.ViewInside ? widget : nullptr);
        widget->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(widget));
        // Rows in quick succession: the first shows at once, the next waits for its interval.
        for (int n = 1; n <= 3; ++n)
            model->Add(root, MeasurementTree::Child, QStringLiteral("Plot-%1").arg(n), QStringLiteral("Decay"), QStringLiteral("TICK"));
        ASSERT_FALSE(widget->updatesEnabled()) << "no row waited";
        QPointer<QTreeWidget> gone(widget);
        delete widget;
        EXPECT_TRUE(gone.isNull());
        EXPECT_EQ(view.isNull(), c.ViewInside);
        QTest::qWait(3 * MeasurementTreeView::PictureIntervalMs);
        // The model carries on without the widget; the view that outlived it follows nothing.
        outside.Add(0, MeasurementTree::Last, QStringLiteral("ROOT2"), QStringLiteral("Later"), QStringLiteral("TICK"));
        if (view) {
            EXPECT_EQ(view->ItemOf(root), nullptr);
            delete view.data();
        }
    }
}

namespace {

// The anisotropy measurement's tree in the window as New builds it, whose items open wizards.
class AnisotropyTreeKeys : public TreeFixture {
protected:
    void SetUp() override {
        TreeFixture::SetUp();
        keeper.Clear();
        presentMode.emplace(w, EMode::Anisotropy);
        ActiveMode(w)->Init(QStringLiteral("Anisotropy"), 0);
        w.resize(900, 700);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        Widget().setFocus();
    }
    QTreeWidget& Widget() { return *w.tvMain; }
    qint32 Node(const char* key) const { return tree.HandleByKey(QString::fromLatin1(key)); }
    // Each window an item opens is noted and cancelled.
    void CancelWindows(int count) {
        for (int i = 0; i < count; ++i) prompt.QueueModal(int(QDialog::Rejected));
    }
    QStringList Opened() const {
        QStringList out;
        for (const auto& a : prompt.Asks())
            if (a.kind == Ui::ScriptedPrompt::Kind::ShowModal) out << a.DialogClass;
        return out;
    }
};

} // namespace

// The arrows pass every item of the anisotropy tree and open none of its wizards; Return on
// an item opens what a click on it opens.
TEST_F(AnisotropyTreeKeys, ArrowsOpenNothingAndReturnOpensWhatTheClickOpens) {
    ASSERT_EQ(tree.Selected(), Node("ROOT")) << tree.Key(tree.Selected()).toStdString();
    CancelWindows(12);
    QStringList passed;
    for (int i = 0; i < 8; ++i) {
        QTest::keyClick(&Widget(), Qt::Key_Down);
        passed << tree.Text(tree.Selected());
    }
    EXPECT_EQ(passed, (QStringList{QStringLiteral("Prompt"), QStringLiteral("Decays - click to acquire"), QStringLiteral("Decay VH"),
                                   QStringLiteral("Decay VV"), QStringLiteral("G-Factor - click to acquire"),
                                   QStringLiteral("G-Factor HH"), QStringLiteral("G-Factor HV"), QStringLiteral("Anisotropy")}));
    EXPECT_EQ(Opened(), QStringList{}) << "an arrow opened a wizard";
    for (int i = 0; i < 7; ++i) QTest::keyClick(&Widget(), Qt::Key_Up);
    ASSERT_EQ(tree.Selected(), Node("Plot-1"));
    EXPECT_EQ(Opened(), QStringList{});

    QTest::keyClick(&Widget(), Qt::Key_Return);
    EXPECT_EQ(Opened(), QStringList{QStringLiteral("FAniPromptWizard")});
    QTest::keyClick(&Widget(), Qt::Key_Down);
    QTest::keyClick(&Widget(), Qt::Key_Space);
    EXPECT_EQ(Opened(), (QStringList{QStringLiteral("FAniPromptWizard"), QStringLiteral("FAniDecayWizard")}));
    // A click opens the same.
    QTreeWidgetItem* gfactors = w.tvMainView->ItemOf(Node("GFactors"));
    ASSERT_NE(gfactors, nullptr);
    QTest::mouseClick(Widget().viewport(), Qt::LeftButton, {}, Widget().visualItemRect(gfactors).center());
    EXPECT_EQ(Opened().size(), 3);
    EXPECT_EQ(Opened().value(2), QStringLiteral("FAniGFactorWizard"));
}
