// Every dialog and wizard page the program shows, built as the screenshot command builds it and
// shown offscreen: Tab visits its fields in the order they are read (top to bottom, left to
// right, a box or a column of the layout read whole before the next), and its acting button
// (OK, Start, Next, ...) is reached by a key: Return presses it as the default button, or its
// mnemonic does, and no two buttons of one window share a mnemonic. The keys hold as both
// programs set them for every window as they start: a digit typed into the field the focus
// comes to is its whole value, and Return on a button presses that button and no other.
#include "ScreenshotRegistry.h"
#include "DesktopKeys.h"
#include "AFConfigurator.h"
#include "AFMain.h"
#include "QtPrinters.h"
#include "ToolBarBinding.h"
#include "ScriptedPrompt.h"
#include "TestHome.h"
#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QDialog>
#include <QGridLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QListWidget>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QToolBar>
#include <QTabWidget>
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>

namespace {

class DesktopKeysEnvironment : public ::testing::Environment {
public:
    void SetUp() override { Ui::UseDesktopKeys(); }
};
[[maybe_unused]] ::testing::Environment* const kDesktopKeys = ::testing::AddGlobalTestEnvironment(new DesktopKeysEnvironment);

// Pictures of the program at work and of menus are not windows of their own; the trees are not
// dialogs (their keys are tested with them).
bool IsDialogName(const QString& name) {
    static const QStringList skipped = {QStringLiteral("main"), QStringLiteral("menu."), QStringLiteral("graph."),
                                        QStringLiteral("tree."), QStringLiteral("hardware-tree"),
                                        QStringLiteral("Oculith."), QStringLiteral("FSplash"),
                                        QStringLiteral("FTRES3D"), QStringLiteral("UNumeric"),
                                        QStringLiteral("CFlatControl")};
    for (const QString& s : skipped)
        if (name == s || (s.endsWith(QLatin1Char('.')) && name.startsWith(s)) ||
            (!s.endsWith(QLatin1Char('.')) && name.startsWith(s + QLatin1Char('.'))) || name.startsWith(s + QLatin1Char('-')))
            return false;
    return true;
}

// Where a widget sits, from the window down: each box (a child widget or a layout) that holds it,
// with its rectangle in the window. Two widgets are read in the order of the first boxes that
// hold one and not the other: the rows of a form, the columns of a box beside a column of buttons.
struct Place {
    const QObject* Id;
    QRect Rect;
};

QRect InWindow(const QWidget* parent, QRect r, const QWidget* window) {
    return QRect(parent->mapTo(window, r.topLeft()), r.size());
}

// The layouts inside `layout` that lead to `w`, outermost first (empty when `w` is not in it).
bool LayoutsTo(QLayout* layout, QWidget* w, QList<QLayout*>& path) {
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (!item) continue;
        if (item->widget() == w) return true;
        if (QLayout* inner = item->layout()) {
            path.push_back(inner);
            if (LayoutsTo(inner, w, path)) return true;
            path.pop_back();
        }
    }
    return false;
}

QList<Place> PlaceOf(QWidget* w, QWidget* window) {
    QList<Place> innerFirst;
    for (QWidget* cur = w; cur && cur != window; cur = cur->parentWidget()) {
        QWidget* parent = cur->parentWidget();
        innerFirst.push_back(Place{cur, InWindow(parent, cur->geometry(), window)});
        if (QLayout* l = parent ? parent->layout() : nullptr) {
            QList<QLayout*> path{l};
            if (LayoutsTo(l, cur, path))
                for (auto it = path.rbegin(); it != path.rend(); ++it)
                    innerFirst.push_back(Place{*it, InWindow(parent, (*it)->geometry(), window)});
        }
    }
    return QList<Place>(innerFirst.rbegin(), innerFirst.rend());
}

// True where `a` is read before `b`: on rows that do not share their height, the upper one;
// on one row, the left one.
bool ReadBefore(QRect a, QRect b) {
    const int overlap = std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top());
    if (overlap <= 2) return a.top() < b.top();
    return a.left() < b.left();
}

// Widgets placed by position, not by a layout, are read by their tops: those whose tops lie
// within a row's tolerance of each other stand on one row, read left to right. (A tall box
// beside a short button is not on the button's row because their heights overlap: the
// configurator's page frame stands beside the page list and above its OK.)
bool ReadBeforePlaced(QRect a, QRect b) {
    constexpr int rowTolerance = 8;
    if (std::abs(a.top() - b.top()) > rowTolerance) return a.top() < b.top();
    return a.left() < b.left();
}

// True where the place is a widget set at a fixed position in its parent (no layout holds it).
bool PlacedByPosition(const QObject* place) {
    const auto* w = qobject_cast<const QWidget*>(place);
    return w && w->parentWidget() && !w->parentWidget()->layout();
}

// In a grid, columns that stand side by side as blocks of their own (presets on the left, the
// turret's position on the right) may be read whole, the left one first.
bool ReadBefore(QWidget* a, QWidget* b, QWidget* window) {
    const QList<Place> pa = PlaceOf(a, window), pb = PlaceOf(b, window);
    qsizetype i = 0;
    while (i < pa.size() && i < pb.size() && pa[i].Id == pb[i].Id) ++i;
    if (i == pa.size()) return true;    // a holds b: a checkable group box before its fields
    if (i == pb.size()) return false;
    if (PlacedByPosition(pa[i].Id) && PlacedByPosition(pb[i].Id)) return ReadBeforePlaced(pa[i].Rect, pb[i].Rect);
    if (ReadBefore(pa[i].Rect, pb[i].Rect)) return true;
    const bool inGrid = i > 0 && qobject_cast<const QGridLayout*>(pa[i - 1].Id);
    return inGrid && pa[i].Rect.right() < pb[i].Rect.left();
}

bool Shown(QWidget* w) { return w->isVisible() && w->isEnabled(); }

// The widgets Tab visits, from the window's first.
QList<QWidget*> TabChain(QWidget* window) {
    QList<QWidget*> chain;
    int guard = 0;
    for (QWidget* w = window->nextInFocusChain(); w && w != window && ++guard < 5000; w = w->nextInFocusChain()) {
        if (w->window() != window || !Shown(w) || w->focusProxy()) continue;
        if ((w->focusPolicy() & Qt::TabFocus) != Qt::TabFocus) continue;
        chain.push_back(w);
    }
    return chain;
}

QString Describe(QWidget* w) {
    QString text;
    if (auto* b = qobject_cast<QAbstractButton*>(w)) text = b->text();
    QString what = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty()) what += QLatin1Char(' ') + w->objectName();
    if (!text.isEmpty()) what += QStringLiteral(" \"%1\"").arg(text);
    const QRect r = InWindow(w->parentWidget(), w->geometry(), w->window());
    return what + QStringLiteral(" @%1,%2").arg(r.x()).arg(r.y());
}

// The letter of a text's mnemonic ("&OK" gives 'o'), or 0.
QChar Mnemonic(const QString& text) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&')) continue;
        if (text[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return text[i + 1].toLower();
    }
    return QChar();
}

QString Plain(QString text) {
    text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    return text.trimmed();
}

// A button that acts on what the window holds: a user reaches for it by Return or a letter.
bool IsActing(const QAbstractButton* b) {
    static const QRegularExpression acting(QStringLiteral("^(OK|Start|Next|Finish|Apply|Save|Done|Continue)\\b"),
                                           QRegularExpression::CaseInsensitiveOption);
    return qobject_cast<const QPushButton*>(b) && acting.match(Plain(b->text())).hasMatch();
}

// The grid that holds both `a` and `b` in cells of its own, with their cells' rectangles.
const QGridLayout* SharedGrid(QWidget* a, QWidget* b, QWidget* window, QRect& ra, QRect& rb) {
    const QList<Place> pa = PlaceOf(a, window), pb = PlaceOf(b, window);
    qsizetype i = 0;
    while (i < pa.size() && i < pb.size() && pa[i].Id == pb[i].Id) ++i;
    if (i == 0 || i == pa.size() || i == pb.size()) return nullptr;
    ra = pa[i].Rect;
    rb = pb[i].Rect;
    return qobject_cast<const QGridLayout*>(pa[i - 1].Id);
}

// What is wrong with the window's keys, one line each (empty when nothing).
QStringList TabFaults(QWidget* window, const QString& shown) {
    const QList<QWidget*> chain = TabChain(window);
    const auto order = [&] {
        QStringList lines;
        for (QWidget* w : chain) lines << Describe(w);
        return lines.join(QStringLiteral("\n    "));
    };
    for (qsizetype i = 0; i + 1 < chain.size(); ++i)
        if (!ReadBefore(chain[i], chain[i + 1], window))
            return {QStringLiteral("%1Tab goes from %2 to %3, which is read before it. Tab order:\n    %4")
                        .arg(shown, Describe(chain[i]), Describe(chain[i + 1]), order())};
    // Once Tab has gone up in a grid, the grid is being read by columns (or its lower rows as
    // blocks side by side): it never goes back left to a column already read, as it would going
    // down one column, across to the next, then back to the first column's last row.
    std::map<const QGridLayout*, QString> wentUp;
    for (qsizetype i = 0; i + 1 < chain.size(); ++i) {
        QRect ra, rb;
        const QGridLayout* grid = SharedGrid(chain[i], chain[i + 1], window, ra, rb);
        if (!grid) continue;
        const QString step = Describe(chain[i]) + QStringLiteral(" to ") + Describe(chain[i + 1]);
        QString& up = wentUp[grid];
        if (!up.isEmpty() && rb.right() < ra.left())
            return {QStringLiteral("%1Tab reads a grid by columns (up from %2) and then goes back left from %3. Tab order:\n    %4")
                        .arg(shown, up, step, order())};
        if (rb.bottom() < ra.top() && up.isEmpty()) up = step;
    }
    return {};
}

// The Tab order of each page a window shows in turn (a tab, a wizard's step, a panel), and of
// the fields that a tick or a choice enables: all enabled at once.
QStringList EveryPagesTabFaults(QWidget* window) {
    QStringList faults;
    for (QStackedWidget* stack : window->findChildren<QStackedWidget*>()) {
        if (!stack->isVisible()) continue;
        auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget());
        const int shown = stack->currentIndex();
        for (int page = 0; page < stack->count(); ++page) {
            if (tabs) tabs->setCurrentIndex(page);
            else stack->setCurrentIndex(page);
            QApplication::processEvents();
            faults << TabFaults(window, QStringLiteral("page %1 of %2: ").arg(page + 1).arg(Describe(stack)));
        }
        if (tabs) tabs->setCurrentIndex(shown);
        else stack->setCurrentIndex(shown);
    }
    for (QWidget* w : window->findChildren<QWidget*>()) w->setEnabled(true);
    QApplication::processEvents();
    faults << TabFaults(window, QStringLiteral("every field enabled: "));
    return faults;
}

QStringList KeyFaults(QWidget* window) {
    QStringList faults = TabFaults(window, QString());

    std::map<QChar, QString> letters;
    const auto takeLetter = [&](const QString& text, const QString& who) {
        const QChar m = Mnemonic(text);
        if (m.isNull()) return;
        auto [it, fresh] = letters.emplace(m, who);
        if (!fresh) faults << QStringLiteral("Alt+%1 is both %2 and %3").arg(m.toUpper(), it->second, who);
    };
    // A window that is no dialog (the ratemeters, a monitor) has no answer to give: its buttons
    // act on their own parts of it.
    // The configuration program's one window answers as a dialog does: OK writes, Cancel leaves.
    const bool dialog = qobject_cast<QDialog*>(window) != nullptr || qobject_cast<AFConfigurator*>(window) != nullptr;
    QList<QAbstractButton*> acting;
    QPushButton* returnPresses = nullptr;
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        if (!b->isVisible() || b->window() != window) continue;
        takeLetter(b->text(), Describe(b));
        // A focused button takes Return itself (Qt draws it as the default meanwhile).
        if (auto* p = qobject_cast<QPushButton*>(b); p && p->isDefault() && !p->hasFocus()) returnPresses = p;
        if (dialog && IsActing(b) && b->isEnabled()) acting << b;
    }
    for (QLabel* l : window->findChildren<QLabel*>())
        if (l->isVisible() && l->window() == window && l->buddy()) takeLetter(l->text(), Describe(l));
    for (QGroupBox* g : window->findChildren<QGroupBox*>())
        if (g->isVisible() && g->window() == window && g->isCheckable()) takeLetter(g->title(), Describe(g));

    // A button repeated for each part of the window (a Save under each diagram) acts on its part.
    const QList<QAbstractButton*> found = acting;
    acting.removeIf([&](QAbstractButton* b) {
        return std::count_if(found.begin(), found.end(), [&](QAbstractButton* o) { return o->text() == b->text(); }) > 1;
    });
    for (QAbstractButton* b : acting) {
        const bool byReturn = dialog && b == returnPresses;
        if (!byReturn && Mnemonic(b->text()).isNull())
            faults << QStringLiteral("%1 is neither the default button nor has a mnemonic").arg(Describe(b));
    }
    if (dialog && !acting.isEmpty() && returnPresses) {
        if (!IsActing(returnPresses))
            faults << QStringLiteral("Return presses %1, not %2").arg(Describe(returnPresses), Describe(acting.front()));
    }
    return faults;
}

// A field the user types a value into, as it stands (shown, enabled, not read-only).
bool IsTypedField(QWidget* w) {
    if (!Shown(w)) return false;
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(w)) return !spin->isReadOnly();
    if (auto* combo = qobject_cast<QComboBox*>(w)) return combo->isEditable();
    auto* line = qobject_cast<QLineEdit*>(w);
    if (!line || line->isReadOnly() || !line->inputMask().isEmpty()) return false;
    // The line of a spin box or of an editable list is that field's.
    return !qobject_cast<QAbstractSpinBox*>(w->parentWidget()) && !qobject_cast<QComboBox*>(w->parentWidget());
}

QString FieldText(QWidget* w) {
    if (auto* spin = qobject_cast<QSpinBox*>(w)) return spin->cleanText();
    if (auto* spin = qobject_cast<QDoubleSpinBox*>(w)) return spin->cleanText();
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(w)) return spin->text();
    if (auto* combo = qobject_cast<QComboBox*>(w)) return combo->currentText();
    return qobject_cast<QLineEdit*>(w)->text();
}

// A digit the field takes as the start of a value: the first of its greatest value for a
// number box, so that a box from 200 to 800 is given a 7 and one up to 2000 a 2.
QChar DigitFor(QWidget* w) {
    if (auto* spin = qobject_cast<QSpinBox*>(w)) return QString::number(std::abs(spin->maximum())).front();
    if (auto* spin = qobject_cast<QDoubleSpinBox*>(w)) return QString::number(std::abs(static_cast<qint64>(spin->maximum()))).front();
    if (auto* line = qobject_cast<QLineEdit*>(w); line && line->validator()) {
        for (QChar d : QStringLiteral("7123456890")) {
            QString text(d);
            int pos = 1;
            if (line->validator()->validate(text, pos) != QValidator::Invalid) return d;
        }
        return QChar();
    }
    return QLatin1Char('7');
}

void TypeKey(QWidget* target, int key, const QString& text = QString(), Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(target, &release);
    QApplication::processEvents();
}

// The field with the focus takes a typed digit as its whole value; `how` says how the focus
// came there.
QStringList TypedDigitFaults(QWidget* field, const QString& how) {
    const QChar digit = DigitFor(field);
    if (digit.isNull()) return {};
    const QString before = FieldText(field);
    TypeKey(field, Qt::Key_0 + digit.digitValue(), QString(digit));
    const QString after = FieldText(field);
    if (after == QString(digit)) return {};
    return {QStringLiteral("%1: %2 showed \"%3\", a typed %4 made it \"%5\"").arg(how, Describe(field), before, QString(digit), after)};
}

// The field the window opens with the focus in, and each field its label's letter takes the
// focus to: what is typed there replaces what it shows.
QStringList OpeningAndLetterFieldFaults(QWidget* window) {
    QStringList faults;
    QWidget* focus = QApplication::focusWidget();
    if (focus && focus->window() == window && IsTypedField(focus))
        faults << TypedDigitFaults(focus, QStringLiteral("as the window opens"));
    for (QLabel* label : window->findChildren<QLabel*>()) {
        QWidget* buddy = label->buddy();
        const QChar letter = Mnemonic(label->text());
        if (!Shown(label) || label->window() != window || !buddy || !IsTypedField(buddy) || letter.isNull()) continue;
        if (focus = QApplication::focusWidget(); focus == buddy) buddy->nextInFocusChain()->setFocus(Qt::TabFocusReason);
        const int key = Qt::Key_A + (letter.toUpper().unicode() - 'A');
        TypeKey(QApplication::focusWidget() ? QApplication::focusWidget() : window, key, QString(letter), Qt::AltModifier);
        if (QApplication::focusWidget() != buddy) continue;   // the letter is another's (a fault of its own)
        faults << TypedDigitFaults(buddy, QStringLiteral("Alt+") + letter.toUpper());
    }
    return faults;
}

// Return on each button of the window presses that button and no other, and in a field
// presses at most the window's default button. What each button does is not the point: its
// presses are recorded in place of it.
QStringList ReturnFaults(QWidget* window, Ui::ScriptedPrompt& prompt) {
    QList<QPushButton*> buttons;
    QList<QAbstractButton*> pressed;
    for (QPushButton* b : window->findChildren<QPushButton*>()) {
        if (b->window() != window) continue;
        for (auto signal : {&QAbstractButton::clicked, &QAbstractButton::toggled}) QObject::disconnect(b, signal, nullptr, nullptr);
        QObject::disconnect(b, &QAbstractButton::pressed, nullptr, nullptr);
        QObject::disconnect(b, &QAbstractButton::released, nullptr, nullptr);
        QObject::connect(b, &QAbstractButton::clicked, [&pressed, b] { pressed << b; });
        if (Shown(b) && (b->focusPolicy() & Qt::TabFocus)) buttons << b;
    }
    const auto names = [&pressed] {
        QStringList n;
        for (QAbstractButton* b : pressed) n << Describe(b);
        return n.isEmpty() ? QStringLiteral("nothing") : n.join(QStringLiteral(", "));
    };
    QStringList faults;
    for (QPushButton* b : buttons) {
        pressed.clear();
        b->setFocus(Qt::TabFocusReason);
        if (!b->hasFocus()) continue;
        TypeKey(b, Qt::Key_Return);
        if (pressed != QList<QAbstractButton*>{b}) faults << QStringLiteral("Return on %1 presses %2").arg(Describe(b), names());
    }
    for (QWidget* field : TabChain(window)) {
        if (!IsTypedField(field)) continue;
        pressed.clear();
        field->setFocus(Qt::TabFocusReason);
        // The default as the field has the focus (a password box makes its switch the default),
        // greyed or not: what the field's Return sets may let it be pressed.
        QPushButton* fallback = nullptr;
        for (QPushButton* b : window->findChildren<QPushButton*>())
            if (b->window() == window && b->isDefault()) fallback = b;
        // A text the field refuses is told in a box, and presses nothing.
        prompt.Clear();
        prompt.QueueMsgBox(Ui::OK);
        TypeKey(field, Qt::Key_Return);
        prompt.Clear();
        if (!pressed.isEmpty() && pressed != QList<QAbstractButton*>{fallback})
            faults << QStringLiteral("Return in %1 presses %2").arg(Describe(field), names());
    }
    return faults;
}

class WindowKeysTest : public ::testing::TestWithParam<QString> {
protected:
    TestHome home;
    Ui::ScriptedPrompt prompt;
};

TEST_P(WindowKeysTest, TabFollowsTheReadingOrderAndTheActingButtonIsReachedByKey) {
    std::unique_ptr<QWidget> w(ScreenshotRegistry::Create(GetParam()));
    ASSERT_NE(w, nullptr);
    if (qobject_cast<QMenu*>(w.get())) GTEST_SKIP() << "a menu";
    if (!w->testAttribute(Qt::WA_Resized)) w->adjustSize();
    w->show();
    QApplication::processEvents();
    QWidget* window = w->window();
    QStringList faults = KeyFaults(window);
    faults << EveryPagesTabFaults(window);
    EXPECT_TRUE(faults.isEmpty()) << GetParam().toStdString() << " (" << window->windowTitle().toStdString()
                                  << "):\n  " << faults.join(QStringLiteral("\n  ")).toStdString();
}

TEST_P(WindowKeysTest, ADigitTypedIntoTheFocusedFieldIsItsWholeValue) {
    std::unique_ptr<QWidget> w(ScreenshotRegistry::Create(GetParam()));
    ASSERT_NE(w, nullptr);
    if (qobject_cast<QMenu*>(w.get())) GTEST_SKIP() << "a menu";
    if (!w->testAttribute(Qt::WA_Resized)) w->adjustSize();
    w->show();
    w->activateWindow();
    QApplication::processEvents();
    QWidget* window = w->window();
    const QStringList faults = OpeningAndLetterFieldFaults(window);
    EXPECT_TRUE(faults.isEmpty()) << GetParam().toStdString() << " (" << window->windowTitle().toStdString()
                                  << "):\n  " << faults.join(QStringLiteral("\n  ")).toStdString();
}

TEST_P(WindowKeysTest, ReturnOnEachButtonPressesThatButtonOnly) {
    std::unique_ptr<QWidget> w(ScreenshotRegistry::Create(GetParam()));
    ASSERT_NE(w, nullptr);
    if (qobject_cast<QMenu*>(w.get())) GTEST_SKIP() << "a menu";
    if (!w->testAttribute(Qt::WA_Resized)) w->adjustSize();
    w->show();
    w->activateWindow();
    QApplication::processEvents();
    QWidget* window = w->window();
    const QStringList faults = ReturnFaults(window, prompt);
    EXPECT_TRUE(faults.isEmpty()) << GetParam().toStdString() << " (" << window->windowTitle().toStdString()
                                  << "):\n  " << faults.join(QStringLiteral("\n  ")).toStdString();
}

// The configurator is no dialog, so Qt gives its default button no Return: the window itself
// must. Return in any field of any page presses OK (none of its fields takes Return for its
// own), and on a focused button presses that button.
TEST(ConfiguratorKeysTest, ReturnInAFieldPressesOkAndOnAButtonPressesIt) {
    TestHome home;
    Ui::ScriptedPrompt prompt;
    AFConfigurator w;
    w.Form_Load();
    w.show();
    QApplication::processEvents();
    // What OK and Cancel would do is not the point here: count their presses instead.
    QObject::disconnect(w.btnOK, nullptr, &w, nullptr);
    QObject::disconnect(w.btnCancel, nullptr, &w, nullptr);
    int ok = 0, cancel = 0;
    QObject::connect(w.btnOK, &QPushButton::clicked, [&] { ++ok; });
    QObject::connect(w.btnCancel, &QPushButton::clicked, [&] { ++cancel; });
    const auto pressReturn = [](QWidget* target, Qt::KeyboardModifiers mods = Qt::NoModifier, int key = Qt::Key_Return) {
        target->setFocus();
        QKeyEvent press(QEvent::KeyPress, key, mods);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, mods);
        QApplication::sendEvent(target, &release);
        QApplication::processEvents();
    };
    QStringList faults;
    for (int page = 0; page < AFConfigurator::PageCount; ++page) {
        w.lstComponents->setCurrentRow(page);
        if (page == 0 && !w.AdvancedFrameShown()) w.btnMonoAdvanced_Click();
        QApplication::processEvents();
        for (QWidget* field : TabChain(&w)) {
            if (qobject_cast<QPushButton*>(field)) continue;
            const int before = ok;
            pressReturn(field);
            if (ok != before + 1) faults << QStringLiteral("page %1: Return in %2 does not press OK").arg(page).arg(Describe(field));
        }
    }
    // The hub's own TDC card shows its -Bi option under the card type: Tab takes it there.
    w.lstComponents->setCurrentRow(3);
    w.cboDAQCardType->setCurrentIndex(ConfigValues::CardTypeHubTDC);
    QApplication::processEvents();
    ASSERT_TRUE(w.chkBiOption->isVisible());
    faults << TabFaults(&w, QStringLiteral("the hub's TDC card: "));

    const int beforeEnter = ok;
    pressReturn(w.lstComponents, Qt::KeypadModifier, Qt::Key_Enter);
    EXPECT_EQ(ok, beforeEnter + 1) << "Enter of the keypad in the page list";
    const int oks = ok;
    pressReturn(w.btnCancel);
    EXPECT_EQ(cancel, 1) << "Return on the focused Cancel";
    EXPECT_EQ(ok, oks) << "Return on the focused Cancel pressed OK";
    pressReturn(w.btnOK);
    EXPECT_EQ(ok, oks + 1);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QStringLiteral("\n")).toStdString();
}

// While a menu of the main window is open its letters choose its entries: every entry has a
// letter and no letter is two entries', among the entries shown as the program opens and those
// a measurement shows later.
class MenuKeysTest : public ::testing::TestWithParam<const char*> {
protected:
    TestHome home;
    Ui::ScriptedPrompt prompt;
};

TEST_P(MenuKeysTest, EveryEntryHasALetterOfItsOwn) {
    AFMain window;
    QMenu* menu = window.abarBinding->Menu(QString::fromLatin1(GetParam()));
    ASSERT_NE(menu, nullptr);
    QStringList faults;
    std::map<QChar, QString> letters;
    for (QAction* a : menu->actions()) {
        // Hidden entries too: a measurement shows them beside the others.
        if (a->isSeparator() || a->text().isEmpty()) continue;
        const QChar m = Mnemonic(a->text());
        if (m.isNull()) {
            faults << QStringLiteral("\"%1\" has no letter").arg(a->text());
            continue;
        }
        auto [it, fresh] = letters.emplace(m, a->text());
        if (!fresh) faults << QStringLiteral("Alt+%1 is both \"%2\" and \"%3\"").arg(m.toUpper(), it->second, a->text());
    }
    EXPECT_TRUE(faults.isEmpty()) << GetParam() << ":\n  " << faults.join(QStringLiteral("\n  ")).toStdString();
}

// The letters are the menus' alone: a toolbar button, shown by its picture or by its text, and
// its tip show each caption without its "&".
TEST(ToolBarKeysTest, NoButtonShowsTheMenusAccessMark) {
    TestHome home;
    Ui::ScriptedPrompt prompt;
    AFMain window;
    QStringList faults;
    for (QToolBar* bar : window.findChildren<QToolBar*>())
        for (QAction* a : bar->actions()) {
            if (a->isSeparator()) continue;
            for (const QString& shown : {a->toolTip(), a->iconText()})
                if (!Mnemonic(shown).isNull()) faults << bar->objectName() + QStringLiteral(": ") + shown;
        }
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QStringLiteral("\n")).toStdString();
}

INSTANTIATE_TEST_SUITE_P(MainMenus, MenuKeysTest,
                         ::testing::Values("mnuFile", "mnuEdit", "mnuView", "mnuAcquire", "mnuRatemeters", "mnuTools",
                                           "mnuHelp", "mnuDiag"));

std::vector<QString> DialogNames() {
    std::vector<QString> names;
    for (const QString& name : ScreenshotRegistry::Names())
        if (IsDialogName(name)) names.push_back(name);
    return names;
}

INSTANTIATE_TEST_SUITE_P(EveryDialog, WindowKeysTest, ::testing::ValuesIn(DialogNames()),
                         [](const ::testing::TestParamInfo<QString>& info) {
                             QString n = info.param;
                             n.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")), QStringLiteral("_"));
                             return n.toStdString();
                         });

} // namespace
