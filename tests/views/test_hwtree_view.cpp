// The hardware tree in tvHardware: the widget follows the model (captions, pictures, bold,
// expanded, order after group swaps) and a click reports the node's key.
#include "HardwareTreeView.h"
#include "HwTreeFakes.h"
#include <QTest>
#include <QTreeWidget>

class HwTreeView : public HwTreeTest {
protected:
    QTreeWidget& Widget() { return *w.tvHardware; }
    QStringList TopChildren() {
        QStringList out;
        QTreeWidgetItem* root = Widget().topLevelItem(0);
        for (int i = 0; i < root->childCount(); ++i) out << root->child(i)->text(0);
        return out;
    }
};

TEST_F(HwTreeView, WidgetShowsTheModel) {
    Build(1);
    ASSERT_NE(w.tvHardwareView, nullptr);
    ASSERT_EQ(Widget().topLevelItemCount(), 1);
    QTreeWidgetItem* root = Widget().topLevelItem(0);
    EXPECT_EQ(root->text(0), QStringLiteral("System Hardware"));
    EXPECT_TRUE(root->font(0).bold());
    EXPECT_TRUE(root->isExpanded());
    EXPECT_FALSE(root->icon(0).isNull());
    EXPECT_EQ(TopChildren(), (QStringList{QStringLiteral("Optics"), QStringLiteral("Data Acquisition"), QStringLiteral("Excitation: Brevita")}));
    QTreeWidgetItem* rt = w.tvHardwareView->ItemOf(QStringLiteral("RTPRESET"));
    ASSERT_NE(rt, nullptr);
    EXPECT_EQ(rt->text(0), QStringLiteral("RT Preset: 30 seconds"));
    EXPECT_FALSE(rt->font(0).bold());
    EXPECT_FALSE(rt->icon(0).isNull());
}

TEST_F(HwTreeView, WidgetFollowsCaptionsAndGroupSwaps) {
    Build(1);
    Model().SetText(QStringLiteral("RTPRESET"), QStringLiteral("RT Preset: 5 seconds"));
    EXPECT_EQ(w.tvHardwareView->ItemOf(QStringLiteral("RTPRESET"))->text(0), QStringLiteral("RT Preset: 5 seconds"));
    w.RemoveNodeGroup(QStringLiteral("KVHUB"));
    w.MicroscopeNodes();
    w.AddBrevitaNodes();
    EXPECT_EQ(TopChildren(), (QStringList{QStringLiteral("Optics"), QStringLiteral("Microscope"), QStringLiteral("Excitation: Brevita")}));
    EXPECT_EQ(w.tvHardwareView->ItemOf(QStringLiteral("RTPRESET")), nullptr);
    // A rebuild for another mode leaves one widget item per node.
    Build(0);
    int items = 0;
    for (QTreeWidgetItemIterator it(&Widget()); *it; ++it) ++items;
    EXPECT_EQ(items, Model().Count());
}

TEST_F(HwTreeView, CollapsingInTheWidgetIsKeptInTheModel) {
    Build(1);
    QTreeWidgetItem* hub = w.tvHardwareView->ItemOf(QStringLiteral("KVHUB"));
    hub->setExpanded(false);
    EXPECT_FALSE(Model().Node(QStringLiteral("KVHUB")).Expanded);
    Model().SetText(QStringLiteral("RTPRESET"), QStringLiteral("RT Preset: 1 seconds"));
    EXPECT_FALSE(hub->isExpanded()) << "a later change does not expand it again";
}

TEST_F(HwTreeView, PressAndClickReportTheKey) {
    Build(1);
    QStringList clicked;
    w.HardwareNodeClick = [&](const QString& key) { clicked << key; };
    w.resize(800, 900);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QTreeWidgetItem* item = w.tvHardwareView->ItemOf(QStringLiteral("PEAKPRESET"));
    Widget().scrollToItem(item);
    const QPoint at = Widget().visualItemRect(item).center();
    w.fNodeHit = false;
    QTest::mouseClick(Widget().viewport(), Qt::LeftButton, {}, at);
    EXPECT_TRUE(w.fNodeHit);
    EXPECT_EQ(clicked, QStringList{QStringLiteral("PEAKPRESET")});
    EXPECT_EQ(Model().Selected(), QStringLiteral("PEAKPRESET"));
    // The status bar's route: a key that exists is clicked, a missing one is refused.
    ASSERT_TRUE(w.Hooks.ClickHardwareNode);
    EXPECT_TRUE(w.Hooks.ClickHardwareNode(QStringLiteral("TACRANGE")));
    EXPECT_FALSE(w.Hooks.ClickHardwareNode(QStringLiteral("TDCMCS")));
    EXPECT_EQ(clicked.last(), QStringLiteral("TACRANGE"));
}
