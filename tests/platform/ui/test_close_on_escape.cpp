// A window that is no dialog closes on Escape as its close box does, wherever its focus is,
// alone or on the keypad; a modified Escape and one a control takes for its own leave it open.
#include "CloseOnEscape.h"
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace {

// A window that counts its closes, as its close box would make them.
class CountingWindow : public QWidget {
public:
    int Closes = 0;

protected:
    void closeEvent(QCloseEvent* event) override {
        ++Closes;
        QWidget::closeEvent(event);
    }
};

// A field that takes Escape for its own (as an open list does to close itself).
class EscapeTakingField : public QLineEdit {
protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape) {
            event->accept();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
};

TEST(CloseOnEscape, EscapeClosesTheWindowAsItsCloseBoxDoes) {
    struct Case {
        const char* name;
        Qt::KeyboardModifiers modifiers;
        bool inTakingField;
        bool closes;
    };
    const Case cases[] = {
        {"Escape in a field", Qt::NoModifier, false, true},
        {"Escape of the keypad", Qt::KeypadModifier, false, true},
        {"Shift+Escape", Qt::ShiftModifier, false, false},
        {"Ctrl+Escape", Qt::ControlModifier, false, false},
        {"Escape a field takes for its own", Qt::NoModifier, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CountingWindow window;
        auto* layout = new QVBoxLayout(&window);
        auto* field = new QLineEdit(&window);
        auto* taking = new EscapeTakingField;
        layout->addWidget(field);
        layout->addWidget(taking);
        Ui::CloseOnEscape(window);
        Ui::CloseOnEscape(window);   // once is the rule, however often it is asked
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        QWidget* target = c.inTakingField ? static_cast<QWidget*>(taking) : field;
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Escape, c.modifiers);
        EXPECT_EQ(window.isVisible(), !c.closes);
        EXPECT_EQ(window.Closes, c.closes ? 1 : 0);
    }
}

} // namespace
