// A window that greys itself (or its controls) while a value goes to a device gives them all
// back: in every window the screenshot command builds, a value typed into each field and then
// Return, Up or Page Up leaves the same controls enabled as before. Greying the window takes
// the focus from the field, which commits the field's text and runs its handler again inside
// the greying: the controls Qt had not reached yet stayed grey for good.
#include "ScreenshotRegistry.h"
#include "FocusReturn.h"
#include "ScriptedPrompt.h"
#include "TestHome.h"
#include "WindowWalk.h"
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <cmath>
#include <memory>
#include <vector>

namespace {

using namespace WindowWalk;

// The focus that greying takes from a field comes back to it as the program's does: the
// field's commit as it goes is what enters the wait again.
class FocusReturnEnvironment : public ::testing::Environment {
public:
    void SetUp() override { Ui::FocusComesBackWhenEnabled(); }
};
[[maybe_unused]] ::testing::Environment* const kFocusReturn = ::testing::AddGlobalTestEnvironment(new FocusReturnEnvironment);

// Menus are not windows of their own.
bool IsWindowName(const QString& name) { return !name.startsWith(QStringLiteral("menu.")); }

// What the user types into a field: for a number box a value in its range, a third of a step
// above its first step (a box of steps takes it to the nearest one, which its decimals may not
// show exactly).
QString TypedValue(QWidget* field) {
    if (auto* spin = qobject_cast<QSpinBox*>(field)) return QString::number(spin->minimum() + (spin->maximum() - spin->minimum()) / 3);
    if (auto* spin = qobject_cast<QDoubleSpinBox*>(field)) {
        const double step = spin->singleStep() > 0 ? spin->singleStep() : 1;
        const double value = std::min(spin->maximum(), spin->minimum() + step * 4 / 3);
        return spin->locale().toString(value, 'f', spin->decimals());
    }
    if (auto* line = qobject_cast<QLineEdit*>(field); line && line->validator()) {
        for (const QString& text : {QStringLiteral("70"), QStringLiteral("7"), QStringLiteral("1")}) {
            QString copy = text;
            int pos = 0;
            if (line->validator()->validate(copy, pos) == QValidator::Acceptable) return text;
        }
        return QString();
    }
    return QStringLiteral("7");
}

// The fields of the window Tab visits, in its order.
QList<QWidget*> Fields(QWidget* window) {
    QList<QWidget*> fields = TabChain(window);
    fields.removeIf([](QWidget* w) { return !IsTypedField(w); });
    return fields;
}

QString Named(const QWidget* w) {
    QString what = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty()) what += QLatin1Char(' ') + w->objectName();
    if (auto* b = qobject_cast<const QAbstractButton*>(w); b && !b->text().isEmpty()) what += QStringLiteral(" \"%1\"").arg(b->text());
    return what;
}

// Which of the window's widgets are enabled.
struct Enabled {
    std::vector<std::pair<QPointer<QWidget>, bool>> States;
};

Enabled EnabledIn(QWidget* window) {
    Enabled e;
    e.States.emplace_back(window, window->isEnabled());
    for (QWidget* w : window->findChildren<QWidget*>())
        if (w->window() == window) e.States.emplace_back(w, w->isEnabled());
    return e;
}

// The controls a key left grey that were enabled before it, one line (empty when none). What a
// value enables is the window's rule (an Apply, the options a preset needs).
QString LeftGrey(const Enabled& before) {
    QStringList greyed;
    for (const auto& [w, enabled] : before.States)
        if (w && enabled && !w->isEnabled()) greyed << Named(w);
    if (greyed.isEmpty()) return QString();
    return QStringLiteral("%1 left grey: %2").arg(greyed.size()).arg(greyed.join(QStringLiteral(", ")));
}

void Key(QWidget* target, int key, const QString& text = QString()) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
    QApplication::processEvents();
}

// Each field of the window as it shows: a value typed, then `key`.
QStringList GreyedFaults(QWidget* window, int key, const QString& keyName, Ui::ScriptedPrompt& prompt, const QString& page) {
    QStringList faults;
    for (const QPointer<QWidget> field : Fields(window)) {
        if (!field || !IsTypedField(field) || !window->isVisible()) continue;
        const QString typed = TypedValue(field);
        const Enabled before = EnabledIn(window);
        field->setFocus(Qt::TabFocusReason);
        // A value the field refuses (or a question its change asks) is answered OK.
        prompt.Clear();
        for (int i = 0; i < 8; ++i) prompt.QueueMsgBox(Ui::OK);
        for (QChar c : typed) Key(field, c.toUpper().unicode(), QString(c));   // Qt's keys of digits and signs are their characters
        if (field) Key(field, key);
        prompt.Clear();
        if (const QString greyed = LeftGrey(before); !greyed.isEmpty())
            faults << QStringLiteral("%1\"%2\" typed into %3, then %4: %5")
                          .arg(page, typed, field ? Named(field) : QStringLiteral("a field"), keyName, greyed);
    }
    return faults;
}

class WindowGreyingTest : public ::testing::TestWithParam<QString> {
protected:
    TestHome home;
    Ui::ScriptedPrompt prompt;
};

TEST_P(WindowGreyingTest, AValueTypedThenReturnUpOrPageUpLeavesTheSameControlsEnabled) {
    QStringList faults;
    QString title;
    // Each key in a window of its own: one left grey would hide the fields after it.
    for (const auto& [key, keyName] : {std::pair{int(Qt::Key_Return), "Return"}, std::pair{int(Qt::Key_Up), "Up"},
                                       std::pair{int(Qt::Key_PageUp), "Page Up"}}) {
        ShownWindow w = ShowWindow(GetParam());
        ASSERT_NE(w, nullptr);
        if (qobject_cast<QMenu*>(w.get())) GTEST_SKIP() << "a menu";
        QWidget* window = w->window();
        title = window->windowTitle();
        // The field has the keyboard as the user's has: greying the window takes it from there.
        ASSERT_TRUE(Activate(window));
        // What the buttons do is not the point (Return presses the default one): nothing.
        for (QPushButton* b : window->findChildren<QPushButton*>()) QObject::disconnect(b, &QAbstractButton::clicked, nullptr, nullptr);
        const QString name = QLatin1String(keyName);
        faults << GreyedFaults(window, key, name, prompt, QString());
        for (QStackedWidget* stack : window->findChildren<QStackedWidget*>()) {
            if (!stack->isVisible()) continue;
            auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget());
            for (int page = 0; page < stack->count(); ++page) {
                if (page == stack->currentIndex()) continue;
                if (tabs) tabs->setCurrentIndex(page);
                else stack->setCurrentIndex(page);
                QApplication::processEvents();
                faults << GreyedFaults(window, key, name, prompt, QStringLiteral("page %1 of %2: ").arg(page + 1).arg(Named(stack)));
            }
        }
    }
    EXPECT_TRUE(faults.isEmpty()) << GetParam().toStdString() << " (" << title.toStdString() << "):\n  "
                                  << faults.join(QStringLiteral("\n  ")).toStdString();
}

std::vector<QString> WindowNames() {
    std::vector<QString> names;
    for (const QString& name : ScreenshotRegistry::Names())
        if (IsWindowName(name)) names.push_back(name);
    return names;
}

INSTANTIATE_TEST_SUITE_P(EveryWindow, WindowGreyingTest, ::testing::ValuesIn(WindowNames()),
                         [](const ::testing::TestParamInfo<QString>& info) {
                             QString n = info.param;
                             n.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")), QStringLiteral("_"));
                             return n.toStdString();
                         });

} // namespace
