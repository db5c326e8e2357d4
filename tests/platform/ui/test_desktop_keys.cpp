// The application's keys as on every desktop: a field the focus comes to other than by a click
// takes what is typed in place of what it showed, Return presses the focused button and no
// other, and a key's release acts only in the window the key was pressed in.
#include "DesktopKeys.h"
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

class DesktopKeysTest : public ::testing::Test {
protected:
    void SetUp() override { Ui::UseDesktopKeys(); }

    static void ShowActive(QWidget& w) {
        w.show();
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    }
};

TEST_F(DesktopKeysTest, AFieldTheFocusComesToOtherThanByAClickTakesTheTypedDigitAsItsWholeText) {
    const struct {
        Qt::FocusReason reason;
        bool replaced;   // the digit replaces the text; else it goes in at the caret
    } reasons[] = {
        {Qt::ActiveWindowFocusReason, true},   // the window opens or comes back, a box closes
        {Qt::OtherFocusReason, true},          // the program gives it the focus
        {Qt::ShortcutFocusReason, true},       // its label's letter
        {Qt::TabFocusReason, true},
        {Qt::MouseFocusReason, false},         // the click places the caret
        {Qt::PopupFocusReason, false},         // back from a menu over it, where the user left it
    };
    const struct {
        const char* kind;
        std::function<QWidget*(QWidget*)> make;   // a field showing "15"
        std::function<QString(QWidget*)> text;
    } fields[] = {
        {"spin box",
         [](QWidget* p) {
             auto* b = new QSpinBox(p);
             b->setRange(0, 1000);
             b->setSuffix(QStringLiteral(" s"));
             b->setValue(15);
             return b;
         },
         [](QWidget* w) { return static_cast<QSpinBox*>(w)->cleanText(); }},
        {"decimal spin box",
         [](QWidget* p) {
             auto* b = new QDoubleSpinBox(p);
             b->setDecimals(0);
             b->setRange(0, 1000);
             b->setValue(15);
             return b;
         },
         [](QWidget* w) { return static_cast<QDoubleSpinBox*>(w)->cleanText(); }},
        {"line edit", [](QWidget* p) { return new QLineEdit(QStringLiteral("15"), p); },
         [](QWidget* w) { return static_cast<QLineEdit*>(w)->text(); }},
        {"editable list",
         [](QWidget* p) {
             auto* c = new QComboBox(p);
             c->setEditable(true);
             c->addItem(QStringLiteral("15"));
             return c;
         },
         [](QWidget* w) { return static_cast<QComboBox*>(w)->currentText(); }},
    };
    for (const auto& f : fields) {
        for (const auto& r : reasons) {
            SCOPED_TRACE(std::string(f.kind) + ", focus reason " + std::to_string(int(r.reason)));
            QWidget window;
            auto* layout = new QHBoxLayout(&window);
            auto* other = new QLineEdit(&window);
            QWidget* field = f.make(&window);
            layout->addWidget(other);
            layout->addWidget(field);
            ShowActive(window);
            other->setFocus();
            field->setFocus(r.reason);
            ASSERT_TRUE(field->hasFocus());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_7, Qt::NoModifier);
            if (r.replaced) EXPECT_EQ(f.text(field), QStringLiteral("7"));
            else EXPECT_NE(f.text(field), QStringLiteral("7"));
        }
    }
}

// A dialog as the program's: OK the default, Cancel turned off as a default, a field.
class ReturnKeys : public DesktopKeysTest {
protected:
    void SetUp() override {
        DesktopKeysTest::SetUp();
        auto* layout = new QHBoxLayout(&dialog);
        field = new QLineEdit(&dialog);
        ok = new QPushButton(QStringLiteral("&OK"), &dialog);
        cancel = new QPushButton(QStringLiteral("&Cancel"), &dialog);
        ok->setDefault(true);
        cancel->setAutoDefault(false);
        for (QWidget* w : {static_cast<QWidget*>(field), static_cast<QWidget*>(ok), static_cast<QWidget*>(cancel)}) layout->addWidget(w);
        QObject::connect(ok, &QPushButton::clicked, [this] { pressed << QStringLiteral("OK"); });
        QObject::connect(cancel, &QPushButton::clicked, [this] { pressed << QStringLiteral("Cancel"); });
        ShowActive(dialog);
    }
    void Press(QWidget* target, int key = Qt::Key_Return, Qt::KeyboardModifiers mods = Qt::NoModifier, bool repeat = false) {
        QKeyEvent press(QEvent::KeyPress, key, mods, QString(), repeat);
        QApplication::sendEvent(target, &press);
    }
    QDialog dialog;
    QLineEdit* field = nullptr;
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
    QStringList pressed;
};

TEST_F(ReturnKeys, ReturnOnAFocusedButtonPressesThatButtonOnceAndInAFieldTheDefault) {
    cancel->setFocus(Qt::TabFocusReason);
    Press(cancel);
    EXPECT_EQ(pressed, QStringList{QStringLiteral("Cancel")});
    // Held down: the key repeats, the button is pressed once.
    Press(cancel, Qt::Key_Return, Qt::NoModifier, true);
    Press(cancel, Qt::Key_Return, Qt::NoModifier, true);
    EXPECT_EQ(pressed, QStringList{QStringLiteral("Cancel")});
    // The keypad's Enter as Return; a Return with Ctrl is no press of the button.
    Press(cancel, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(pressed, (QStringList{QStringLiteral("Cancel"), QStringLiteral("Cancel")}));
    pressed.clear();
    field->setFocus(Qt::TabFocusReason);
    Press(field);
    EXPECT_EQ(pressed, QStringList{QStringLiteral("OK")});
}

// An editable list whose whole text is selected (as the focus came to it, by Tab too) takes
// Return as the window's, not as the acceptance of a completion it never offered: the default
// is pressed and the list keeps what it shows.
TEST_F(ReturnKeys, ReturnInAnEditableListWithItsTextSelectedPressesTheDefault) {
    auto* list = new QComboBox(&dialog);
    list->setEditable(true);
    list->addItems({QStringLiteral("COM1"), QStringLiteral("COM2"), QStringLiteral("COM3")});
    list->setCurrentIndex(2);
    dialog.layout()->addWidget(list);
    list->show();
    for (Qt::FocusReason reason : {Qt::TabFocusReason, Qt::OtherFocusReason}) {
        pressed.clear();
        field->setFocus();
        list->setFocus(reason);
        ASSERT_TRUE(list->lineEdit()->hasSelectedText());
        Press(QApplication::focusWidget());
        EXPECT_EQ(pressed, QStringList{QStringLiteral("OK")}) << reason;
        EXPECT_EQ(list->currentText(), QStringLiteral("COM3")) << reason;
    }
}

TEST_F(ReturnKeys, ReturnOnAButtonOfAWindowThatIsNoDialogPressesIt) {
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* button = new QPushButton(QStringLiteral("&Update"), &window);
    layout->addWidget(button);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    ShowActive(window);
    button->setFocus(Qt::TabFocusReason);
    Press(button);
    EXPECT_EQ(clicks, 1);
}

// A box that acts on a key's release, as a value box or a window's Escape does.
class ActsOnRelease : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    int released = 0;

protected:
    void keyReleaseEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Return) ++released;
        QLineEdit::keyReleaseEvent(e);
    }
};

TEST_F(DesktopKeysTest, AKeyPressedInOneWindowDoesNotActInTheWindowItsReleaseReaches) {
    QWidget first;
    auto* firstBox = new QLineEdit(&first);
    (new QHBoxLayout(&first))->addWidget(firstBox);
    ShowActive(first);
    QTest::keyPress(firstBox, Qt::Key_Return);

    // The press opened a window whose box takes the focus: the release lands there.
    QWidget second;
    auto* box = new ActsOnRelease(&second);
    (new QHBoxLayout(&second))->addWidget(box);
    ShowActive(second);
    box->setFocus();
    QTest::keyRelease(box, Qt::Key_Return);
    EXPECT_EQ(box->released, 0);
    // Still held: its repeats do not type into the new window either.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"), true);
    QTest::keyPress(firstBox, Qt::Key_A);
    QApplication::sendEvent(box, &repeat);
    EXPECT_EQ(box->text(), QString());

    // Pressed in the window, the key acts there.
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(box->released, 1);
}

// A widget that acts on a press of Return, once however long the key is held, as the trees do.
class ActsOnPress : public QWidget {
public:
    explicit ActsOnPress(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::StrongFocus); }
    int acted = 0;

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Return && !e->isAutoRepeat()) ++acted;
    }
};

// Return held down on a widget, its events sent as the system delivers them: the press at
// `from`, then a repeat every 33 ms (marked as a repeat by Qt, or a release and a press at one
// time as the X server sends them), the release 50 ms after the last.
void HoldReturn(quint64 from, bool marked) {
    const auto send = [](QEvent::Type type, quint64 at, bool repeat) {
        QKeyEvent key(type, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), repeat);
        key.setTimestamp(at);
        QApplication::sendEvent(QApplication::focusWidget(), &key);
    };
    send(QEvent::KeyPress, from, false);
    quint64 at = from + 500;
    for (int i = 0; i < 15; ++i, at += 33) {
        if (!marked) send(QEvent::KeyRelease, at, false);
        send(QEvent::KeyPress, at, marked);
    }
    send(QEvent::KeyRelease, at + 50, false);
}

TEST_F(DesktopKeysTest, AHeldKeyActsOnceHoweverItsRepeatsArrive) {
    const struct {
        const char* what;
        bool marked;
    } ways[] = {{"repeats Qt marked", true}, {"a release and a press at one time", false}};
    quint64 time = 1000;
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        QWidget window;
        auto* layout = new QHBoxLayout(&window);
        auto* widget = new ActsOnPress(&window);
        auto* button = new QPushButton(QStringLiteral("&Go"), &window);
        layout->addWidget(widget);
        layout->addWidget(button);
        int clicks = 0;
        QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
        ShowActive(window);

        widget->setFocus(Qt::TabFocusReason);
        HoldReturn(time += 10000, way.marked);
        EXPECT_EQ(widget->acted, 1) << "a widget that takes no repeats";
        button->setFocus(Qt::TabFocusReason);
        HoldReturn(time += 10000, way.marked);
        EXPECT_EQ(clicks, 1) << "a focused button";

        // The press opens a box whose button has the focus: the key held on does not press it.
        QDialog box;
        auto* ok = new QPushButton(QStringLiteral("OK"), &box);
        (new QHBoxLayout(&box))->addWidget(ok);
        int boxClicks = 0;
        QObject::connect(ok, &QPushButton::clicked, [&] { ++boxClicks; });
        QMetaObject::Connection opens = QObject::connect(button, &QPushButton::clicked, [&] {
            ShowActive(box);
            ok->setFocus(Qt::OtherFocusReason);
        });
        HoldReturn(time += 10000, way.marked);
        QObject::disconnect(opens);
        EXPECT_EQ(clicks, 2);
        EXPECT_EQ(boxClicks, 0) << "the box's button was pressed by the key that opened it";
    }
}

TEST_F(DesktopKeysTest, AKeyPressedAgainAfterItsReleaseActsAgain) {
    QWidget window;
    auto* widget = new ActsOnPress(&window);
    (new QHBoxLayout(&window))->addWidget(widget);
    ShowActive(window);
    widget->setFocus(Qt::TabFocusReason);
    quint64 at = 5000;
    for (int i = 0; i < 3; ++i, at += 120) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        press.setTimestamp(at);
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        release.setTimestamp(at + 60);
        QApplication::sendEvent(widget, &release);
    }
    EXPECT_EQ(widget->acted, 3);
}

} // namespace
