// A window greyed while it waits on a device gives back what it took, however the wait is
// entered again while Qt is still greying its controls.
#include "GreyedWhileWaiting.h"
#include <QApplication>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <vector>

namespace {

// A number field that takes its value as the focus leaves it, as the program's fields commit
// their typed text: here it always comes to 500.
class CommitsAsItLeaves : public QDoubleSpinBox {
public:
    using QDoubleSpinBox::QDoubleSpinBox;

protected:
    void focusOutEvent(QFocusEvent* event) override {
        if (value() != 500) setValue(500);
        QDoubleSpinBox::focusOutEvent(event);
    }
};

// A window whose field greys it around each (device) write of the field's value, as the
// instrument windows do.
struct GreyingWindow {
    QWidget window;
    QDoubleSpinBox* value = new CommitsAsItLeaves(&window);
    std::vector<QWidget*> after;   // created after the field: Qt greys them after it
    QWidget* keptGrey = nullptr;
    int writes = 0;

    GreyingWindow() {
        value->setRange(0, 1000);
        for (int i = 0; i < 6; ++i) {
            after.push_back(new QPushButton(QStringLiteral("b%1").arg(i), &window));
            after.back()->setObjectName(QStringLiteral("b%1").arg(i));
        }
        keptGrey = new QPushButton(QStringLiteral("grey"), &window);
        keptGrey->setEnabled(false);
        QObject::connect(value, &QDoubleSpinBox::valueChanged, &window, [this] {
            const GreyedWhileWaiting wait(&window);
            ++writes;
        });
        window.show();
        QApplication::setActiveWindow(&window);
        (void)QTest::qWaitForWindowActive(&window, 2000);
        value->setFocus();
    }
};

TEST(GreyedWhileWaitingTest, AWaitEnteredAgainWhileTheWindowGreysGivesBackEveryControl) {
    GreyingWindow w;
    ASSERT_TRUE(w.value->hasFocus());
    w.value->setValue(123);
    EXPECT_EQ(w.writes, 2);
    EXPECT_TRUE(w.window.isEnabled());
    for (QWidget* b : w.after) EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_FALSE(w.keptGrey->isEnabled()) << "a control greyed by the window's own rules stays grey";
}

TEST(GreyedWhileWaitingTest, NestedWaitsOverAControlAndItsWindowGiveBackOnlyAtTheOutermostEnd) {
    GreyingWindow w;
    QWidget* b = w.after.front();
    {
        GreyedWhileWaiting outer({b, w.keptGrey});
        {
            GreyedWhileWaiting inner(&w.window);
            GreyedWhileWaiting again(b);
            EXPECT_FALSE(b->isEnabled());
        }
        EXPECT_TRUE(w.window.isEnabled());
        EXPECT_FALSE(b->isEnabled()) << "still held by the outer wait";
        EXPECT_TRUE(w.after.back()->isEnabled());
        outer.End();
        outer.End();
        EXPECT_TRUE(b->isEnabled());
    }
    EXPECT_TRUE(b->isEnabled());
    EXPECT_FALSE(w.keptGrey->isEnabled());
}

} // namespace
