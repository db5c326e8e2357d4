/*
 * Checks where WindowPlacement::PlaceBelowMainBars puts a run's window beside a shown main window.
 * The window must sit below the tool bar, clear of the Stop button, and move one step in for each
 * cascade count. When too large it must be cut to the screen, and it must stay right of any pane
 * named to KeepClearOf. With no owner its position must be left as it was. Every check compares
 * global screen positions, so the main window is shown and laid out before anything is measured.
 */
#include "WindowPlacement.h"
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QScreen>
#include <QSplitter>
#include <QToolBar>
#include <gtest/gtest.h>

namespace {

// A main window as the program's: a menu-less tool bar whose first button is Stop, over a
// central area.
class PlacementMainWindow : public ::testing::Test {
protected:
    // The window is shown and its events processed before a test starts, so the tool bar and
    // central widget have real on-screen positions for mapToGlobal.
    void SetUp() override {
        bar = main.addToolBar(QStringLiteral("tbStandard"));
        stop = bar->addAction(QStringLiteral("Stop"));
        main.setCentralWidget(new QLabel(QStringLiteral("graph"), &main));
        main.setGeometry(40, 30, 900, 600);
        main.show();
        QApplication::processEvents();
    }
    // Top-level windows report pos() in screen coordinates, so the button's rectangle is mapped to
    // global coordinates to make the overlap checks meaningful.
    QRect StopOnScreen() const {
        QWidget* button = bar->widgetForAction(stop);
        return QRect(button->mapToGlobal(QPoint(0, 0)), button->size());
    }
    QMainWindow main;
    QToolBar* bar = nullptr;
    QAction* stop = nullptr;
};

// A fresh window is made for each cascade value, so only the cascade number differs between
// placements, and each step must land strictly right of and below the last.
TEST_F(PlacementMainWindow, WindowsOfARunOpenBelowTheBarsEachOneStepIn) {
    const QPoint client = main.centralWidget()->mapToGlobal(QPoint(0, 0));
    QPoint previous;
    for (int cascade = 0; cascade < 4; ++cascade) {
        QWidget window(&main, Qt::Window);
        window.resize(300, 200);
        WindowPlacement::PlaceBelowMainBars(window, &main, cascade);
        SCOPED_TRACE(cascade);
        EXPECT_GT(window.y(), client.y());
        EXPECT_GT(window.x(), client.x());
        EXPECT_FALSE(QRect(window.pos(), window.size()).intersects(StopOnScreen()));
        if (cascade > 0) {
            EXPECT_GT(window.x(), previous.x());
            EXPECT_GT(window.y(), previous.y());
        }
        previous = window.pos();
    }
}

// The window is 200 pixels larger than the available area each way, so it cannot fit below the
// bars unless it is shortened.
TEST_F(PlacementMainWindow, AWindowTallerThanTheScreenBelowTheBarsIsShortenedNotMovedOverThem) {
    const QRect room = main.screen()->availableGeometry();
    QWidget window(&main, Qt::Window);
    window.resize(room.width() + 200, room.height() + 200);
    WindowPlacement::PlaceBelowMainBars(window, &main, 0);
    EXPECT_GT(window.y(), main.centralWidget()->mapToGlobal(QPoint(0, 0)).y());
    // QRect::bottom() is top + height - 1, hence the + 1 when comparing the window's exclusive
    // bottom edge.
    EXPECT_LE(window.y() + window.height(), room.bottom() + 1);
    EXPECT_GE(window.x(), room.left());
    EXPECT_FALSE(QRect(window.pos(), window.size()).intersects(StopOnScreen()));
}

// The trees on the left of the program's window stay free: a window of a run opens to the
// right of the pane the main window keeps clear, however far the user dragged its edge.
TEST(WindowPlacement, WindowsOfARunOpenRightOfTheKeptClearPane) {
    QMainWindow main;
    main.addToolBar(QStringLiteral("tbStandard"))->addAction(QStringLiteral("Stop"));
    auto* split = new QSplitter(Qt::Horizontal, &main);
    auto* trees = new QLabel(QStringLiteral("Click here to begin"), split);
    trees->setObjectName(QStringLiteral("picLeft"));
    split->addWidget(trees);
    split->addWidget(new QLabel(QStringLiteral("graph"), split));
    main.setCentralWidget(split);
    main.setGeometry(10, 10, 700, 500);
    WindowPlacement::KeepClearOf(main, QStringLiteral("picLeft"));
    main.show();
    // One KeepClearOf call, made before the drags, must serve both pane widths, so placement has
    // to follow the pane's present width.
    for (const int paneWidth : {150, 260}) {
        // The two sizes always add up to 700, the main window's width, and processEvents applies
        // them before the pane is measured.
        split->setSizes({paneWidth, 700 - paneWidth});
        QApplication::processEvents();
        const QRect pane(trees->mapToGlobal(QPoint(0, 0)), trees->size());
        for (int cascade = 0; cascade < 4; ++cascade) {
            SCOPED_TRACE(testing::Message() << "pane " << paneWidth << ", cascade " << cascade);
            QWidget window(&main, Qt::Window);
            window.resize(200, 150);
            WindowPlacement::PlaceBelowMainBars(window, &main, cascade);
            EXPECT_FALSE(QRect(window.pos(), window.size()).intersects(pane));
            EXPECT_GT(window.y(), main.centralWidget()->mapToGlobal(QPoint(0, 0)).y());
        }
    }
    // A window too wide for the room right of the pane is made narrower, not moved over it.
    const QRect pane(trees->mapToGlobal(QPoint(0, 0)), trees->size());
    const QRect room = main.screen()->availableGeometry();
    QWidget wide(&main, Qt::Window);
    // A window as wide as the whole screen cannot fit right of the pane, so it must be narrowed to
    // keep both checks true.
    wide.resize(room.width(), 150);
    WindowPlacement::PlaceBelowMainBars(wide, &main, 0);
    EXPECT_FALSE(QRect(wide.pos(), wide.size()).intersects(pane));
    EXPECT_LE(wide.x() + wide.width(), room.right() + 1);
}

TEST(WindowPlacement, NothingHappensWithoutAnOwner) {
    QWidget window(nullptr, Qt::Window);
    window.move(5, 7);
    // With a null owner, the cascade step 2 must not move the window from (5, 7) either.
    WindowPlacement::PlaceBelowMainBars(window, nullptr, 2);
    EXPECT_EQ(window.pos(), QPoint(5, 7));
}

} // namespace
