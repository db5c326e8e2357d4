// The application's focus rules: Tab into a group of options lands on the chosen option, and
// the focus a greyed field or tree gave up comes back to it when it is enabled again.
#include "FocusReturn.h"
#include "GroupFocus.h"
#include <QApplication>
#include <QButtonGroup>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

bool Activate(QWidget& w) {
    w.show();
    w.activateWindow();
    QApplication::setActiveWindow(&w);
    return QTest::qWaitForWindowActive(&w, 2000);
}

// The name of the widget with the focus, for a readable failure.
std::string FocusName() {
    return QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none";
}

void Tab(bool back = false) {
    QTest::keyClick(QApplication::focusWidget(), back ? Qt::Key_Backtab : Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
}

// A field, three options (of one parent, or of one button group spread over two parents), a
// field after them.
struct Options {
    explicit Options(bool buttonGroup) {
        auto* layout = new QVBoxLayout(&window);
        before = new QLineEdit(&window);
        layout->addWidget(before);
        auto* box = new QWidget(&window);
        auto* other = new QWidget(&window);
        auto* boxLayout = new QVBoxLayout(box);
        auto* otherLayout = new QVBoxLayout(other);
        for (int i = 0; i < 3; ++i) {
            QWidget* parent = buttonGroup && i == 2 ? other : box;
            option[i] = new QRadioButton(QStringLiteral("Option %1").arg(i), parent);
            (parent == box ? boxLayout : otherLayout)->addWidget(option[i]);
        }
        layout->addWidget(box);
        layout->addWidget(other);
        if (buttonGroup) {
            auto* group = new QButtonGroup(&window);
            for (QRadioButton* o : option) group->addButton(o);
        }
        after = new QLineEdit(&window);
        layout->addWidget(after);
    }
    QDialog window;
    QLineEdit* before = nullptr;
    QLineEdit* after = nullptr;
    QRadioButton* option[3] = {};
};

TEST(GroupFocus, TabAndBacktabIntoAGroupLandOnItsChosenOptionAndTheNextTabLeavesIt) {
    Ui::TabIntoGroupsAtTheirChoice();
    for (const bool buttonGroup : {false, true}) {
        for (const int chosen : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << (buttonGroup ? "button group" : "one parent") << ", option " << chosen << " chosen");
            Options w(buttonGroup);
            w.option[chosen]->setChecked(true);
            ASSERT_TRUE(Activate(w.window));
            w.before->setFocus();
            Tab();
            EXPECT_EQ(QApplication::focusWidget(), w.option[chosen]);
            Tab();
            EXPECT_EQ(QApplication::focusWidget(), w.after);
            Tab(true);
            EXPECT_EQ(QApplication::focusWidget(), w.option[chosen]);
            Tab(true);
            EXPECT_EQ(QApplication::focusWidget(), w.before);
            // Chosen anew while the focus is elsewhere: Tab lands on the new choice.
            const int next = (chosen + 1) % 3;
            w.option[next]->setChecked(true);
            Tab();
            EXPECT_EQ(QApplication::focusWidget(), w.option[next]);
            EXPECT_TRUE(w.option[next]->isChecked()) << "the Tab changed nothing";
        }
    }
}

// A window that opens with its first Tab stop an option not chosen opens on the chosen one.
TEST(GroupFocus, AWindowThatOpensOnAGroupOpensOnItsChosenOption) {
    Ui::TabIntoGroupsAtTheirChoice();
    for (const bool buttonGroup : {false, true}) {
        SCOPED_TRACE(buttonGroup ? "button group" : "one parent");
        Options w(buttonGroup);
        w.before->setFocusPolicy(Qt::NoFocus);   // the options are the first Tab stops
        w.option[1]->setChecked(true);
        ASSERT_TRUE(Activate(w.window));
        EXPECT_EQ(QApplication::focusWidget(), w.option[1]);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        EXPECT_TRUE(w.option[1]->isChecked()) << "Space changed the setting";
    }
}

TEST(GroupFocus, AGroupWithNothingChosenIsEnteredAsQtEntersIt) {
    Ui::TabIntoGroupsAtTheirChoice();
    Options w(false);
    w.window.show();
    EXPECT_EQ(Ui::TabLandingOf(w.option[1]), w.option[1]);
    w.option[2]->setChecked(true);
    EXPECT_EQ(Ui::TabLandingOf(w.option[0]), w.option[2]);
    w.option[2]->setEnabled(false);   // a chosen option greyed: not a place to land
    EXPECT_EQ(Ui::TabLandingOf(w.option[0]), w.option[0]);
}

// A window as the main one: a tree the user works in, a second tree, and a graph after them.
struct TreesAndGraph {
    TreesAndGraph() {
        window.setObjectName(QStringLiteral("window"));
        auto* layout = new QVBoxLayout(&window);
        for (QTreeWidget*& t : trees) {
            t = new QTreeWidget(&window);
            layout->addWidget(t);
        }
        trees[0]->setObjectName(QStringLiteral("tree 0"));
        trees[1]->setObjectName(QStringLiteral("tree 1"));
        graph = new QWidget(&window);
        graph->setObjectName(QStringLiteral("graph"));
        graph->setFocusPolicy(Qt::StrongFocus);
        graph->setMinimumSize(50, 50);
        layout->addWidget(graph);
    }
    void Grey(bool grey) {
        for (QTreeWidget* t : trees) t->setEnabled(!grey);
    }
    QWidget window;
    QTreeWidget* trees[2] = {};
    QWidget* graph = nullptr;
};

TEST(FocusReturn, TheTreeARunGreyedGetsTheFocusBackAfterTheRunAndItsBox) {
    Ui::FocusComesBackWhenEnabled();
    TreesAndGraph w;
    ASSERT_TRUE(Activate(w.window));
    w.trees[0]->setFocus(Qt::MouseFocusReason);
    w.Grey(true);
    ASSERT_EQ(QApplication::focusWidget(), w.graph) << "Qt hands the focus on past both greyed trees";
    // A box at the run's end takes the keyboard and gives it back.
    {
        QDialog box;
        ASSERT_TRUE(Activate(box));
        box.close();
    }
    ASSERT_TRUE(Activate(w.window));
    w.Grey(false);
    EXPECT_EQ(QApplication::focusWidget(), w.trees[0]);
}

// A category tree greyed while its page changes: the focus Qt handed on is moved on again as
// the page it went to is hidden, and still comes back to the tree.
TEST(FocusReturn, TheFocusComesBackAlsoAfterQtMovedItOnAgain) {
    Ui::FocusComesBackWhenEnabled();
    TreesAndGraph w;
    auto* field = new QLineEdit(&w.window);
    w.window.layout()->addWidget(field);
    ASSERT_TRUE(Activate(w.window));
    w.trees[1]->setFocus(Qt::MouseFocusReason);
    w.trees[1]->setEnabled(false);
    ASSERT_EQ(QApplication::focusWidget(), w.graph);
    w.graph->hide();
    ASSERT_EQ(QApplication::focusWidget(), field);
    w.trees[1]->setEnabled(true);
    EXPECT_EQ(QApplication::focusWidget(), w.trees[1]);
}

TEST(FocusReturn, APlaceTheUserChoseMeanwhileKeepsTheFocus) {
    Ui::FocusComesBackWhenEnabled();
    TreesAndGraph w;
    ASSERT_TRUE(Activate(w.window));
    w.trees[0]->setFocus(Qt::MouseFocusReason);
    w.trees[0]->setEnabled(false);
    ASSERT_EQ(QApplication::focusWidget(), w.trees[1]);
    Tab();   // the user goes on to the graph
    ASSERT_EQ(QApplication::focusWidget(), w.graph);
    w.trees[0]->setEnabled(true);
    EXPECT_EQ(QApplication::focusWidget(), w.graph);
}

// An action through other windows: a wizard holds the keyboard as the run greys the trees, so Qt
// moves the window's place on without a word; a progress window is active at the end.
struct ThroughOtherWindows {
    explicit ThroughOtherWindows(TreesAndGraph& main) : w(main) {
        Ui::FocusComesBackWhenEnabled();
        Ui::FocusHomeIs(&w.window);
    }
    ~ThroughOtherWindows() { Ui::FocusHomeIs(nullptr); }
    // From the wizard to the run's end, the progress window left active: the run greys the
    // trees as the wizard that started it goes.
    void RunFromAWizard(QWidget* place) {
        {
            QDialog wizard;
            ASSERT_TRUE(Activate(wizard));
            w.Grey(true);
        }
        ASSERT_NE(w.window.focusWidget(), place) << "Qt kept the place on the greyed tree";
        ASSERT_TRUE(Activate(progress));
        w.Grey(false);
    }
    TreesAndGraph& w;
    QWidget progress;
};

TEST(FocusReturn, AfterAnActionThroughOtherWindowsItsWindowIsActiveWithTheFocusWhereItBegan) {
    TreesAndGraph w;
    ThroughOtherWindows action(w);
    ASSERT_TRUE(Activate(w.window));
    w.trees[1]->setFocus(Qt::MouseFocusReason);
    Ui::KeepTheFocusPlace();
    action.RunFromAWizard(w.trees[1]);
    Ui::KeepTheFocusPlace();   // a second run of the same action: the first one's place holds
    ASSERT_EQ(QApplication::activeWindow(), &action.progress);
    Ui::GiveTheFocusPlaceBack();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&w.window, 2000));
    EXPECT_EQ(QApplication::focusWidget(), w.trees[1]);
}

TEST(FocusReturn, APlaceGreyedStillAtTheActionsEndGetsTheFocusAsItIsEnabled) {
    TreesAndGraph w;
    ThroughOtherWindows action(w);
    ASSERT_TRUE(Activate(w.window));
    w.trees[0]->setFocus(Qt::MouseFocusReason);
    Ui::KeepTheFocusPlace();
    action.RunFromAWizard(w.trees[0]);
    w.Grey(true);
    Ui::GiveTheFocusPlaceBack();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window, 2000));
    EXPECT_NE(QApplication::focusWidget(), w.trees[0]);
    w.Grey(false);
    EXPECT_EQ(QApplication::focusWidget(), w.trees[0]);
}

TEST(FocusReturn, APlaceTheUserChoseDuringTheActionKeepsTheFocus) {
    TreesAndGraph w;
    ThroughOtherWindows action(w);
    ASSERT_TRUE(Activate(w.window));
    w.trees[0]->setFocus(Qt::MouseFocusReason);
    Ui::KeepTheFocusPlace();
    action.RunFromAWizard(w.trees[0]);
    ASSERT_TRUE(Activate(w.window));
    w.trees[1]->setFocus(Qt::MouseFocusReason);   // the user clicks the other tree while the run goes on
    ASSERT_TRUE(w.trees[1]->hasFocus());
    ASSERT_TRUE(Activate(action.progress));
    Ui::GiveTheFocusPlaceBack();
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), &action.progress);
    EXPECT_EQ(w.window.focusWidget(), w.trees[1]);
}


// The run begins from a key in the tree the user works in (Return on a node that opens the run's
// wizard): the mode's set-up greys that tree while the wizard holds the keyboard, so Qt puts the
// window's place on the next tree without a word, and the run takes its guard only after the
// wizard went. The place kept is the tree the key was pressed in.
TEST(FocusReturn, ThePlaceKeptIsWhereTheUserBeganTheActionNotWhereTheFocusWentBeforeTheRun) {
    TreesAndGraph w;
    ThroughOtherWindows action(w);
    ASSERT_TRUE(Activate(w.window));
    w.trees[0]->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(w.trees[0], Qt::Key_Return);
    {
        QDialog wizard;
        ASSERT_TRUE(Activate(wizard));
        w.trees[0]->setEnabled(false);
    }
    ASSERT_TRUE(Activate(w.window));
    ASSERT_EQ(QApplication::focusWidget(), w.trees[1]) << "Qt kept the place on the greyed tree";
    Ui::KeepTheFocusPlace();
    w.Grey(true);
    ASSERT_TRUE(Activate(action.progress));
    w.Grey(false);
    Ui::GiveTheFocusPlaceBack();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window, 2000));
    EXPECT_EQ(FocusName(), "tree 0");
}

// While the run goes on the user clicks in the graph, which holds the focus already (Qt handed
// it on as the run greyed the trees): the click takes no focus-in, and is the user's choice all
// the same. A click on a button that takes no focus chooses no place.
TEST(FocusReturn, AClickDuringTheActionOnTheWidgetThatHasTheFocusKeepsItThere) {
    const struct {
        const char* what;
        bool onTheGraph;       // else on a button that takes no focus
        bool windowInFront;    // else the progress window is active as the click comes
    } clicks[] = {{"a click in the graph", true, true},
                  {"a click in the graph that brings its window to the front", true, false},
                  {"a click on a button that takes no focus", false, true}};
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.what);
        TreesAndGraph w;
        auto* button = new QPushButton(QStringLiteral("Stop"), &w.window);
        button->setFocusPolicy(Qt::NoFocus);
        w.window.layout()->addWidget(button);
        ThroughOtherWindows action(w);
        ASSERT_TRUE(Activate(w.window));
        w.trees[0]->setFocus(Qt::MouseFocusReason);
        Ui::KeepTheFocusPlace();
        {
            QDialog wizard;
            ASSERT_TRUE(Activate(wizard));
            w.Grey(true);
        }
        ASSERT_TRUE(Activate(w.window));
        ASSERT_EQ(QApplication::focusWidget(), w.graph) << "Qt hands the greyed trees' place on to the graph";
        if (!c.windowInFront) ASSERT_TRUE(Activate(action.progress));
        QTest::mouseClick(c.onTheGraph ? w.graph : static_cast<QWidget*>(button), Qt::LeftButton);
        ASSERT_EQ(w.window.focusWidget(), w.graph);
        w.Grey(false);
        Ui::GiveTheFocusPlaceBack();
        QApplication::processEvents();
        const QWidget* place = w.window.focusWidget();
        EXPECT_EQ(place ? place->objectName().toStdString() : "none", c.onTheGraph ? "graph" : "tree 0");
    }
}

} // namespace
