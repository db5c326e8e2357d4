// The hardware tree in tvHardware: the widget follows the model (captions, pictures, bold,
// expanded, order after group swaps) and a click reports the node's key.
#include "FTACRange.h"
#include "HardwareTreeView.h"
#include "HwTreeFixture.h"
#include "StatusPanelBar.h"
#include <QApplication>
#include <QTest>
#include <QTreeWidget>
#include <functional>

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

TEST_F(HwTreeView, PressSelectsTheNodeAndTheClickRunsItsAction) {
    Build(1);
    w.resize(800, 900);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QTreeWidgetItem* item = w.tvHardwareView->ItemOf(QStringLiteral("PEAKPRESET"));
    Widget().scrollToItem(item);
    const QPoint at = Widget().visualItemRect(item).center();
    w.fNodeHit = false;
    QTest::mousePress(Widget().viewport(), Qt::LeftButton, {}, at);
    EXPECT_TRUE(w.fNodeHit);
    EXPECT_EQ(Model().Selected(), QStringLiteral("PEAKPRESET"));
    // The click asks for the preset and hands it to the card; the selection then goes.
    prompt.QueueInput(QStringLiteral("250"));
    QTest::mouseRelease(Widget().viewport(), Qt::LeftButton, {}, at);
    ASSERT_EQ(prompt.Asks().size(), 1u);
    EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Peak Preset"));
    EXPECT_EQ(card->PeakPreset(), 250);
    EXPECT_EQ(Text("PEAKPRESET"), QStringLiteral("Peak Preset: 250 counts"));
    EXPECT_TRUE(Model().Selected().isEmpty());
}

TEST_F(HwTreeView, TimeCalibrationPanelClicksTheRangeNodeWhenThereIsOne) {
    Build(1);
    int rangeWindows = 0;
    prompt.QueueModal([&](QDialog& d) {
        EXPECT_NE(dynamic_cast<FTACRange*>(&d), nullptr);
        ++rangeWindows;
        return int(QDialog::Rejected);
    });
    StatusPanel* tcal = w.sbarMain->Panel(QStringLiteral("TCAL"));
    ASSERT_NE(tcal, nullptr);
    // No mouse-down on the tree is needed: the panel lets its one click through.
    w.HitNodeKey.clear();
    w.sbarMain_PanelClick(tcal);
    EXPECT_EQ(rangeWindows, 1);
    EXPECT_FALSE(w.fForceNodeClick);
    EXPECT_EQ(Text("TACRANGE"), QStringLiteral("TAC Range: 50ns"));
    // Without the node the click goes nowhere and the flag does not linger.
    Model().Remove(QStringLiteral("TACRANGE"));
    w.fForceNodeClick = true;
    w.sbarMain_PanelClick(tcal);
    EXPECT_EQ(rangeWindows, 1);
    EXPECT_FALSE(w.fForceNodeClick);
    // Nor does a later click on another node act without its mouse-down (it would ask for a
    // preset).
    w.tvHardware_NodeClick(QStringLiteral("RTPRESET"));
    EXPECT_EQ(prompt.Asks().size(), 1u) << "only the time-range window";
}

// The longest captions the spectrometer optics give show whole in the window at its starting
// size: never cut with "...", and within the pane without scrolling.
TEST_F(HwTreeView, LongCaptionsShowWholeAtTheStartingSize) {
    Build(1);
    Model().Add(QStringLiteral("MOTOR"), QStringLiteral("EM1MOPOLX"), QStringLiteral("Em Mopol 1: out of beam path"), QStringLiteral("MOPOL"));
    Model().Add(QStringLiteral("MOTOR"), QStringLiteral("QVSCDX"), QStringLiteral("S Channel Detector HV: 1200 volts"), QStringLiteral("R928"));
    w.show();
    QApplication::processEvents();
    QTreeWidget& tree = Widget();
    EXPECT_EQ(tree.textElideMode(), Qt::ElideNone);
    for (const char* key : {"EM1MOPOLX", "QVSCDX"}) {
        SCOPED_TRACE(key);
        QTreeWidgetItem* item = w.tvHardwareView->ItemOf(QString::fromLatin1(key));
        ASSERT_NE(item, nullptr);
        const QRect rect = tree.visualItemRect(item);
        const int textRight = rect.left() + tree.iconSize().width() + 8 + tree.fontMetrics().horizontalAdvance(item->text(0));
        EXPECT_LE(textRight, tree.columnWidth(0));
        EXPECT_LE(textRight, tree.viewport()->width());
    }
}

// A key on the hardware tree acts as its click does: the arrows go from node to node and act
// on none; Return, Enter or Space on the selected node ask what its click asks, change what it
// changes, and the selection goes as after a click.
TEST_F(HwTreeView, ReturnEnterAndSpaceOnANodeActAsItsClick) {
    Place({{1, 450.0}});
    Build(1);
    w.resize(800, 900);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    Widget().setFocus();
    struct Case {
        const char* node;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* asked;   // the input box's title or the window's class
        const char* caption; // the node's caption after it ("" as before)
    };
    const std::vector<Case> cases = {
        {"RTPRESET", Qt::Key_Return, Qt::NoModifier, "Run Time Preset", "RT Preset: 45 seconds"},
        {"PEAKPRESET", Qt::Key_Enter, Qt::KeypadModifier, "Peak Preset", "Peak Preset: 250 counts"},
        {"EXMONO", Qt::Key_Space, Qt::NoModifier, "FMotorControl", ""},
        {"BVRATE", Qt::Key_Return, Qt::NoModifier, "FBrevita", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node);
        const QString node = QString::fromLatin1(c.node);
        const QString before = Text(c.node);
        // From the top down to the node by arrows: every node passed is only selected.
        const size_t asked = prompt.Asks().size();
        QTest::keyClick(&Widget(), Qt::Key_Home);
        for (int i = 0; i < 60 && Model().Selected() != node; ++i) QTest::keyClick(&Widget(), Qt::Key_Down);
        ASSERT_EQ(Model().Selected(), node);
        ASSERT_EQ(prompt.Asks().size(), asked) << "an arrow acted on a node";
        if (QByteArray(c.asked).startsWith('F')) prompt.QueueModal(int(QDialog::Rejected));
        else prompt.QueueInput(c.node == QByteArray("RTPRESET") ? QStringLiteral("45") : QStringLiteral("250"));
        QTest::keyClick(&Widget(), c.key, c.modifiers);
        ASSERT_EQ(prompt.Asks().size(), asked + 1);
        const auto& ask = prompt.LastAsk();
        EXPECT_EQ(ask.kind == Ui::ScriptedPrompt::Kind::ShowModal ? ask.DialogClass : ask.Title, QString::fromLatin1(c.asked));
        EXPECT_EQ(Text(c.node), *c.caption ? QString::fromLatin1(c.caption) : before);
        EXPECT_TRUE(Model().Selected().isEmpty());
        EXPECT_TRUE(Widget().selectedItems().isEmpty());
        EXPECT_EQ(Widget().currentItem(), w.tvHardwareView->ItemOf(node)) << "the keyboard lost its place";
    }
    EXPECT_EQ(card->rtpreset(), 45);
    EXPECT_EQ(card->PeakPreset(), 250);
    // A group's Return folds it, as its click does.
    QTest::keyClick(&Widget(), Qt::Key_Home);
    for (int i = 0; i < 60 && Model().Selected() != QLatin1String("KVHUB"); ++i) QTest::keyClick(&Widget(), Qt::Key_Down);
    ASSERT_EQ(Model().Selected(), QStringLiteral("KVHUB"));
    ASSERT_TRUE(Model().Node(QStringLiteral("KVHUB")).Expanded);
    QTest::keyClick(&Widget(), Qt::Key_Return);
    EXPECT_FALSE(Model().Node(QStringLiteral("KVHUB")).Expanded);
}

// After a click, by a key or the mouse, no node is selected but the keyboard keeps its place:
// the next arrow goes on from the node acted on, End goes to the last node, and Return on the
// root or a group folds or unfolds it as its click does, the place kept.
TEST_F(HwTreeView, TheKeyboardKeepsItsPlaceAfterEveryClick) {
    Build(1);
    w.resize(800, 900);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    Widget().setFocus();
    const auto below = [this](const char* key) { return HardwareTreeView::KeyOf(Widget().itemBelow(w.tvHardwareView->ItemOf(QString::fromLatin1(key)))); };
    const auto itemCentre = [this](const char* key) {
        QTreeWidgetItem* item = w.tvHardwareView->ItemOf(QString::fromLatin1(key));
        Widget().scrollToItem(item);
        return Widget().visualItemRect(item).center();
    };

    QTest::keyClick(&Widget(), Qt::Key_Home);
    for (int i = 0; i < 60 && Model().Selected() != QLatin1String("RTPRESET"); ++i) QTest::keyClick(&Widget(), Qt::Key_Down);
    ASSERT_EQ(Model().Selected(), QStringLiteral("RTPRESET"));
    prompt.QueueInput(QStringLiteral("45"));
    QTest::keyClick(&Widget(), Qt::Key_Return);
    ASSERT_EQ(card->rtpreset(), 45);
    ASSERT_TRUE(Model().Selected().isEmpty());
    // The box closes and the main window is active again.
    w.Activate();
    QTest::keyClick(&Widget(), Qt::Key_Down);
    EXPECT_EQ(Model().Selected(), below("RTPRESET")) << "the arrow did not go on from the node acted on";

    // The mouse's click leaves the place on the node clicked.
    prompt.QueueInput(QStringLiteral("250"));
    QTest::mouseClick(Widget().viewport(), Qt::LeftButton, {}, itemCentre("PEAKPRESET"));
    ASSERT_EQ(card->PeakPreset(), 250);
    ASSERT_TRUE(Model().Selected().isEmpty());
    QTest::keyClick(&Widget(), Qt::Key_Down);
    EXPECT_EQ(Model().Selected(), below("PEAKPRESET"));

    // Return on a group and on the root: what a click there does, in turn.
    for (const char* group : {"KVHUB", "ROOT"}) {
        SCOPED_TRACE(group);
        const QString key = QString::fromLatin1(group);
        ASSERT_TRUE(Model().Node(key).Expanded);
        QTest::mouseClick(Widget().viewport(), Qt::LeftButton, {}, itemCentre(group));
        const bool afterClick = Model().Node(key).Expanded;
        QTest::mouseClick(Widget().viewport(), Qt::LeftButton, {}, itemCentre(group));
        ASSERT_TRUE(Model().Node(key).Expanded);
        ASSERT_EQ(Widget().currentItem(), w.tvHardwareView->ItemOf(key));
        QTest::keyClick(&Widget(), Qt::Key_Return);
        EXPECT_EQ(Model().Node(key).Expanded, afterClick) << "Return did not do what the click does";
        EXPECT_TRUE(Model().Selected().isEmpty());
        EXPECT_EQ(Widget().currentItem(), w.tvHardwareView->ItemOf(key));
        QTest::keyClick(&Widget(), Qt::Key_Return);
        EXPECT_TRUE(Model().Node(key).Expanded);
    }
    // End goes to the last node from the root's place, not back to the root.
    QTest::keyClick(&Widget(), Qt::Key_End);
    QTreeWidgetItem* last = Widget().topLevelItem(0);
    while (last->childCount() && last->isExpanded()) last = last->child(last->childCount() - 1);
    EXPECT_EQ(Model().Selected(), HardwareTreeView::KeyOf(last));
}

// A group rebuilt after a window opened from one of its nodes changed what it shows (or the whole
// tree rebuilt) gives the keyboard its place back on the node of the same key, unselected, and the
// next arrow goes on from there; a node that did not come back leaves the place on its group.
TEST_F(HwTreeView, TheKeyboardKeepsItsPlaceWhenItsGroupIsRebuilt) {
    Build(1);
    w.resize(800, 900);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    Widget().setFocus();
    const auto goTo = [this](const QString& key) {
        QTest::keyClick(&Widget(), Qt::Key_Home);
        for (int i = 0; i < 60 && Model().Selected() != key; ++i) QTest::keyClick(&Widget(), Qt::Key_Down);
        ASSERT_EQ(Model().Selected(), key);
        Model().SetSelected(QString());   // as after its click
    };
    const auto current = [this] { return HardwareTreeView::KeyOf(Widget().currentItem()); };
    struct Case {
        const char* node;
        const char* what;
        std::function<void()> rebuild;
    };
    const std::vector<Case> cases = {
        {"BVPOWER", "its group", [this] { w.AddBrevitaNodes(); }},
        {"BVDELAY", "its group", [this] { w.AddBrevitaNodes(); }},
        {"RTPRESET", "the whole tree", [this] { Build(1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SCOPED_TRACE(c.node);
        const QString node = QString::fromLatin1(c.node);
        goTo(node);
        ASSERT_EQ(current(), node);
        c.rebuild();
        ASSERT_NE(w.tvHardwareView->ItemOf(node), nullptr);
        EXPECT_EQ(current(), node) << "the rebuild moved the keyboard's place";
        EXPECT_TRUE(Widget().selectedItems().isEmpty());
        const QString next = HardwareTreeView::KeyOf(Widget().itemBelow(w.tvHardwareView->ItemOf(node)));
        QTest::keyClick(&Widget(), Qt::Key_Down);
        EXPECT_EQ(Model().Selected(), next);
    }
    // The laser's output node gone from the rebuilt group: the place stays on the group.
    goTo(QStringLiteral("BVPOWER"));
    Save(QStringLiteral("Settings\\Sources"), QStringLiteral("TCSPC_Source"), QStringLiteral("SolvaneCF"));
    w.AddBrevitaNodes();
    ASSERT_EQ(w.tvHardwareView->ItemOf(QStringLiteral("BVPOWER")), nullptr);
    EXPECT_EQ(current(), QStringLiteral("BREVITA"));
}
