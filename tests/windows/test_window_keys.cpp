// Every dialog and wizard page the program shows, built as the screenshot command builds it and
// shown offscreen: Tab visits its fields in the order they are read (top to bottom, left to
// right, a box or a column of the layout read whole before the next), and its acting button
// (OK, Start, Next, ...) is reached by a key: Return presses it as the default button, or its
// mnemonic does, and no two buttons of one window share a mnemonic. The keys hold as both
// programs set them for every window as they start: a digit typed into the field the focus
// comes to is its whole value, Return on a button presses that button and no other, whatever
// acts on a click acts on a key too, and Tab into a group of options lands on the chosen one.
#include "ScreenshotRegistry.h"
#include "WindowWalk.h"
#include "DesktopKeys.h"
#include "GroupFocus.h"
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
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QButtonGroup>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QSizeGrip>
#include <QSplitterHandle>
#include <QTabBar>
#include <QTableWidget>
#include <QTextEdit>
#include <QTreeWidget>
#include <QtTest/QTest>
#include <qcustomplot.h>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOption>
#include <QToolBar>
#include <QTabWidget>
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>

namespace {

using namespace WindowWalk;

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

// The rows of `grid` the cell of `item` (a widget or a layout in it) spans; 0 when not in it.
int RowSpanIn(const QGridLayout* grid, const QObject* item) {
    int index = -1;
    if (const auto* w = qobject_cast<const QWidget*>(item)) index = grid->indexOf(w);
    else if (const auto* l = qobject_cast<const QLayout*>(item)) index = grid->indexOf(static_cast<const QLayoutItem*>(l));
    if (index < 0) return 0;
    int row = 0, column = 0, rows = 0, columns = 0;
    const_cast<QGridLayout*>(grid)->getItemPosition(index, &row, &column, &rows, &columns);
    return rows;
}

// In a grid, columns that stand side by side as blocks of their own (presets on the left, the
// turret's position on the right) may be read whole, the left one first. A field set of no
// frame of its own that spans rows of a grid beside a button on each of them is read by its
// rows: each field, then the button on its row.
bool ReadBefore(QWidget* a, QWidget* b, QWidget* window) {
    const QList<Place> pa = PlaceOf(a, window), pb = PlaceOf(b, window);
    qsizetype i = 0;
    while (i < pa.size() && i < pb.size() && pa[i].Id == pb[i].Id) ++i;
    if (i == pa.size()) return true;    // a holds b: a checkable group box before its fields
    if (i == pb.size()) return false;
    if (PlacedByPosition(pa[i].Id) && PlacedByPosition(pb[i].Id)) return ReadBeforePlaced(pa[i].Rect, pb[i].Rect);
    if (const auto* grid = i > 0 ? qobject_cast<const QGridLayout*>(pa[i - 1].Id) : nullptr) {
        const auto unframedSpan = [grid](const QObject* place, const QObject* other) {
            const auto* w = qobject_cast<const QWidget*>(place);
            return w && !qobject_cast<const QGroupBox*>(w) && !qobject_cast<const QFrame*>(w) && RowSpanIn(grid, place) > 1 &&
                   RowSpanIn(grid, other) == 1 && qobject_cast<const QAbstractButton*>(other);
        };
        if (unframedSpan(pa[i].Id, pb[i].Id) || unframedSpan(pb[i].Id, pa[i].Id))
            return ReadBefore(InWindow(a->parentWidget(), a->geometry(), window), InWindow(b->parentWidget(), b->geometry(), window));
    }
    if (ReadBefore(pa[i].Rect, pb[i].Rect)) return true;
    const bool inGrid = i > 0 && qobject_cast<const QGridLayout*>(pa[i - 1].Id);
    return inGrid && pa[i].Rect.right() < pb[i].Rect.left();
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

// ---- What acts on a click acts on a key

// Reads who is connected to an object's signals (QObject keeps that to itself): the members are
// named through a class of its own and called on the object as QObject's, so no object is taken
// for one of a class it is not.
struct SignalPeek : QObject {
    static int Receivers(const QObject* o, const char* signal) {
        int (QObject::*receiversOf)(const char*) const = &SignalPeek::receivers;
        return (o->*receiversOf)(signal);
    }
    static bool IsConnected(const QObject* o, const QMetaMethod& signal) {
        bool (QObject::*connected)(const QMetaMethod&) const = &SignalPeek::isSignalConnected;
        return (o->*connected)(signal);
    }
};

// True where a signal of `o` whose name holds one of `words` ("Click", "mouse") is connected.
bool AnySignalConnected(const QObject* o, std::initializer_list<const char*> words) {
    const QMetaObject* meta = o->metaObject();
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod m = meta->method(i);
        if (m.methodType() != QMetaMethod::Signal) continue;
        for (const char* word : words)
            if (m.name().contains(word) && SignalPeek::IsConnected(o, m)) return true;
    }
    return false;
}

bool Connected(const QObject* o, std::initializer_list<const char*> names) {
    for (const char* sig : names)
        if (o && o->metaObject()->indexOfSignal(QMetaObject::normalizedSignature(sig + 1)) >= 0 && SignalPeek::Receivers(o, sig) > 0)
            return true;
    return false;
}

bool TabReaches(const QWidget* w) {
    const QWidget* target = w->focusProxy() ? w->focusProxy() : w;
    return (target->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
}

// Inside one of Qt's own compound controls (a spin box's line, a list's viewport, a tab bar's
// scroll arrows): the control takes the keys for its parts.
bool PartOfACompoundControl(const QWidget* w, const QWidget* window) {
    for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
        if (qobject_cast<const QAbstractSpinBox*>(p) || qobject_cast<const QComboBox*>(p) ||
            qobject_cast<const QAbstractItemView*>(p) || qobject_cast<const QTabBar*>(p) || qobject_cast<const QTextEdit*>(p) ||
            qobject_cast<const QPlainTextEdit*>(p) || qobject_cast<const QMenuBar*>(p) ||
            // The program's own number field: Up and Down in its text do what its arrows do.
            p->inherits("UNumeric"))
            return true;
    return false;
}

// A plot acts on a click where it is told to (a drag, a zoom, a handler of its clicks); the
// program's graph takes its own presses and keys.
bool PlotActsOnAClick(QWidget* w) {
    auto* plot = qobject_cast<QCustomPlot*>(w);
    if (!plot || w->metaObject() != &QCustomPlot::staticMetaObject) return true;
    return plot->interactions() != QCP::Interactions() || AnySignalConnected(plot, {"Click", "mouse"});
}

// A label acts on a click where it opens a link; one whose text the mouse may select only
// takes the press for the selection.
bool LabelActsOnAClick(QWidget* w) {
    auto* label = qobject_cast<QLabel*>(w);
    if (!label || !(label->textInteractionFlags() & Qt::TextSelectableByMouse)) return true;
    return (label->textInteractionFlags() & Qt::LinksAccessibleByMouse) || label->openExternalLinks() ||
           AnySignalConnected(label, {"link"});
}

// What Tab reaches of `w`: itself or what holds it (a position of a drawing, for its number on
// it); null where Tab reaches neither.
QWidget* TabStopOf(QWidget* w, const QWidget* window) {
    for (QWidget* p = w; p && p != window; p = p->parentWidget())
        if (TabReaches(p)) return p;
    return nullptr;
}

// An option of a group is reached by the arrows once Tab has reached any option of its group.
bool ArrowsReach(const QAbstractButton* b) {
    if (!b->isCheckable()) return false;
    QList<QAbstractButton*> group;
    if (QButtonGroup* g = b->group()) group = g->buttons();
    else if (b->autoExclusive() && b->parentWidget())
        group = b->parentWidget()->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly);
    return std::any_of(group.begin(), group.end(), [b](const QAbstractButton* o) {
        return o != b && o->isVisible() && o->isEnabled() && (o->group() || o->autoExclusive() == b->autoExclusive()) && TabReaches(o);
    });
}

// Parts whose keys are those of what they belong to: the scroll bars of an area (its own keys
// scroll it), the grips and handles that size a window or its panes.
bool PartOfAnArea(const QWidget* w) {
    return qobject_cast<const QScrollBar*>(w) || qobject_cast<const QSizeGrip*>(w) || qobject_cast<const QSplitterHandle*>(w) ||
           qobject_cast<const QMenuBar*>(w);
}

// True where a press of the left button on `w` itself (not passed on to its parent) is taken:
// something of the window acts on the click there.
bool TakesAClick(QWidget* w) {
    const bool noPropagation = w->testAttribute(Qt::WA_NoMousePropagation);
    w->setAttribute(Qt::WA_NoMousePropagation, true);
    const QPointF at = QRectF(w->rect()).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    w->setAttribute(Qt::WA_NoMousePropagation, noPropagation);
    return press.isAccepted();
}

// True where Space on `w` is taken by it (or by what watches it), not passed on to the window.
bool TakesSpace(QWidget* w) {
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(w, &space);
    return space.isAccepted();
}

bool HasDefaultButton(QWidget* window) {
    for (QPushButton* b : window->findChildren<QPushButton*>())
        if (b->window() == window && b->isDefault() && b->isVisible()) return true;
    return false;
}

// What acts on a click in `window` and on no key, one line each.
QStringList ClickOnlyFaults(QWidget* window) {
    QStringList faults;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->window() != window || !Shown(w) || PartOfACompoundControl(w, window) || PartOfAnArea(w)) continue;
        if (auto* view = qobject_cast<QAbstractItemView*>(w)) {
            // A list or tree that acts on a click on an item acts when the keys move to it (or
            // on Return, Enter or Space there); one that acts on a double click acts on Return,
            // its own or the window's default button's. (A list, tree or table of items connects
            // the view's own signals to its items' signals: those are what its window uses.)
            const bool ofItems = qobject_cast<QTreeWidget*>(view) || qobject_cast<QListWidget*>(view) || qobject_cast<QTableWidget*>(view);
            const bool onClick = ofItems ? Connected(view, {SIGNAL(itemClicked(QTreeWidgetItem*,int)), SIGNAL(itemPressed(QTreeWidgetItem*,int)),
                                                            SIGNAL(itemClicked(QListWidgetItem*)), SIGNAL(itemPressed(QListWidgetItem*)),
                                                            SIGNAL(itemClicked(QTableWidgetItem*)), SIGNAL(itemPressed(QTableWidgetItem*))})
                                         : Connected(view, {SIGNAL(clicked(QModelIndex)), SIGNAL(pressed(QModelIndex))});
            const bool onDouble = ofItems ? Connected(view, {SIGNAL(itemDoubleClicked(QTreeWidgetItem*,int)), SIGNAL(itemDoubleClicked(QListWidgetItem*)),
                                                             SIGNAL(itemDoubleClicked(QTableWidgetItem*))})
                                          : Connected(view, {SIGNAL(doubleClicked(QModelIndex))});
            const bool onKeys =
                ofItems ? Connected(view, {SIGNAL(currentItemChanged(QTreeWidgetItem*,QTreeWidgetItem*)), SIGNAL(itemActivated(QTreeWidgetItem*,int)),
                                           SIGNAL(currentItemChanged(QListWidgetItem*,QListWidgetItem*)), SIGNAL(currentRowChanged(int)),
                                           SIGNAL(itemActivated(QListWidgetItem*)), SIGNAL(itemSelectionChanged()), SIGNAL(currentTextChanged(QString)),
                                           SIGNAL(currentItemChanged(QTableWidgetItem*,QTableWidgetItem*)), SIGNAL(itemActivated(QTableWidgetItem*)),
                                           SIGNAL(currentCellChanged(int,int,int,int))})
                        : Connected(view, {SIGNAL(activated(QModelIndex))});
            if ((onClick && !onKeys) || (onDouble && !onKeys && !HasDefaultButton(window)))
                faults << QStringLiteral("%1 acts on a click on an item and on no key").arg(Describe(w));
            if ((onClick || onDouble) && !TabReaches(w)) faults << QStringLiteral("%1 acts on a click and Tab never reaches it").arg(Describe(w));
            continue;
        }
        if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            if (!TabReaches(b) && !ArrowsReach(b) && Mnemonic(b->text()).isNull() && b->shortcut().isEmpty())
                faults << QStringLiteral("%1 is pressed by a click alone: Tab never reaches it and it has no letter").arg(Describe(w));
            continue;
        }
        // Qt's own fields take their keys as they take their clicks.
        if (qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QLineEdit*>(w) ||
            qobject_cast<QAbstractSlider*>(w) || qobject_cast<QTabBar*>(w) || qobject_cast<QTextEdit*>(w) || qobject_cast<QPlainTextEdit*>(w))
            continue;
        if (!PlotActsOnAClick(w) || !LabelActsOnAClick(w) || !TakesAClick(w)) continue;
        QWidget* stop = TabStopOf(w, window);
        if (!stop) faults << QStringLiteral("%1 acts on a click and Tab never reaches it").arg(Describe(w));
        else if (!TakesSpace(stop)) faults << QStringLiteral("%1 acts on a click and not on Space").arg(Describe(w));
    }
    return faults;
}

// ---- Tab into a group of options

// The groups Qt's arrows move in: an exclusive button group's buttons, or a parent's
// auto-exclusive ones; those shown and enabled (Tab may reach only one of them: Qt leaves the
// others out once one had the focus).
QList<QList<QAbstractButton*>> OptionGroups(QWidget* window) {
    QList<QList<QAbstractButton*>> groups;
    QSet<QAbstractButton*> seen;
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        if (b->window() != window || !Shown(b) || !b->isCheckable() || seen.contains(b)) continue;
        QList<QAbstractButton*> members;
        if (QButtonGroup* g = b->group()) {
            if (g->exclusive()) members = g->buttons();
        } else if (b->autoExclusive() && b->parentWidget()) {
            for (QAbstractButton* o : b->parentWidget()->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly))
                if (o->autoExclusive() && !o->group()) members << o;
        }
        QList<QAbstractButton*> shown;
        for (QAbstractButton* m : members) {
            seen.insert(m);
            if (Shown(m)) shown << m;
        }
        if (shown.size() > 1) groups << shown;
    }
    return groups;
}

// Presses Tab (or Backtab) on the widget that has the focus, as the keyboard does.
void PressTab(bool back) {
    QWidget* focus = QApplication::focusWidget();
    if (!focus) return;
    QTest::keyClick(focus, back ? Qt::Key_Backtab : Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
    QApplication::processEvents();
}

// For each group of options and each of its options chosen in turn: Tab from the field before
// the group lands on the chosen option, Backtab from the field after it too, and the next Tab
// (Backtab) leaves the group.
QStringList GroupTabFaults(QWidget* window, const QString& shown) {
    QStringList faults;
    for (const QList<QAbstractButton*>& group : OptionGroups(window)) {
        for (QAbstractButton* chosen : group) {
            for (const bool back : {false, true}) {
                chosen->setChecked(true);
                QApplication::processEvents();
                if (!Shown(chosen)) continue;
                const QList<QWidget*> chain = TabChain(window);
                qsizetype first = -1, last = -1;
                for (qsizetype i = 0; i < chain.size(); ++i)
                    if (auto* b = qobject_cast<QAbstractButton*>(chain[i]); b && group.contains(b)) {
                        if (first < 0) first = i;
                        last = i;
                    }
                if (first < 0) continue;
                // The field Tab comes from: the one before the group, or the window's last when
                // the group is first (Tab goes round).
                QWidget* from = back ? chain[(last + 1) % chain.size()] : chain[(first + chain.size() - 1) % chain.size()];
                if (group.contains(qobject_cast<QAbstractButton*>(from))) continue;   // the group is all Tab visits
                from->setFocus(Qt::OtherFocusReason);
                QApplication::processEvents();
                if (QApplication::focusWidget() != from) {
                    faults << QStringLiteral("%1%2 takes no focus").arg(shown, Describe(from));
                    continue;
                }
                const QString key = back ? QStringLiteral("Backtab") : QStringLiteral("Tab");
                PressTab(back);
                QWidget* landed = QApplication::focusWidget();
                if (landed != chosen) {
                    faults << QStringLiteral("%1%2 from %3 lands on %4, not on the chosen %5")
                                  .arg(shown, key, Describe(from), landed ? Describe(landed) : QStringLiteral("nothing"), Describe(chosen));
                    continue;
                }
                PressTab(back);
                auto* next = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
                if (next && group.contains(next) && next != chosen)
                    faults << QStringLiteral("%1%2 goes on from the chosen %3 to %4 of its own group").arg(shown, key, Describe(chosen), Describe(next));
            }
        }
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

// The same over each page a window shows in turn (a tab, a wizard's step, a panel).
QStringList EveryPagesGroupTabFaults(QWidget* window) {
    QStringList faults = GroupTabFaults(window, QString());
    for (QStackedWidget* stack : window->findChildren<QStackedWidget*>()) {
        if (!stack->isVisible()) continue;
        auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget());
        for (int page = 0; page < stack->count(); ++page) {
            if (tabs) tabs->setCurrentIndex(page);
            else stack->setCurrentIndex(page);
            QApplication::processEvents();
            faults << GroupTabFaults(window, QStringLiteral("page %1 of %2: ").arg(page + 1).arg(Describe(stack)));
        }
    }
    return faults;
}

class WindowKeysTest : public ::testing::TestWithParam<QString> {
protected:
    TestHome home;
    Ui::ScriptedPrompt prompt;
};

// The faults found in the window of the test's name, each on a line of its own.
void ExpectNoFaults(const QString& name, const QWidget* window, const QStringList& faults) {
    EXPECT_TRUE(faults.isEmpty()) << name.toStdString() << " ("
                                  << window->windowTitle().toStdString() << "):\n  "
                                  << faults.join(QStringLiteral("\n  ")).toStdString();
}

TEST_P(WindowKeysTest, WhatActsOnAClickActsOnAKey) {
    ShownWindow w = ShowWindow(GetParam());
    ASSERT_NE(w, nullptr);
    if (qobject_cast<QMenu*>(w.get())) GTEST_SKIP() << "a menu";
    QWidget* window = w->window();
    const QStringList faults = ClickOnlyFaults(window);
    ExpectNoFaults(GetParam(), window, faults);
}

TEST_P(WindowKeysTest, TabIntoAGroupOfOptionsLandsOnTheChosenOne) {
    ShownWindow w = ShowWindow(GetParam());
    ASSERT_NE(w, nullptr);
    if (qobject_cast<QMenu*>(w.get())) GTEST_SKIP() << "a menu";
    QWidget* window = w->window();
    if (OptionGroups(window).isEmpty() && window->findChildren<QStackedWidget*>().isEmpty()) return;
    ASSERT_TRUE(Activate(window));
    // A window that puts its focus somewhere once it is up (Brevita's) has done so.
    QTest::qWait(20);
    QStringList faults;
    // A window that opens on an option opens on the chosen one.
    if (auto* first = qobject_cast<QAbstractButton*>(QApplication::focusWidget()); first && first->isCheckable() && !first->isChecked())
        for (const QList<QAbstractButton*>& group : OptionGroups(window))
            for (QAbstractButton* o : group)
                if (group.contains(first) && o->isChecked())
                    faults << QStringLiteral("the window opens on %1, not on the chosen %2").arg(Describe(first), Describe(o));
    faults << EveryPagesGroupTabFaults(window);
    ExpectNoFaults(GetParam(), window, faults);
}

TEST_P(WindowKeysTest, TabFollowsTheReadingOrderAndTheActingButtonIsReachedByKey) {
    ShownWindow w = ShowWindow(GetParam());
    ASSERT_NE(w, nullptr);
    if (qobject_cast<QMenu*>(w.get())) GTEST_SKIP() << "a menu";
    QWidget* window = w->window();
    QStringList faults = KeyFaults(window);
    faults << EveryPagesTabFaults(window);
    ExpectNoFaults(GetParam(), window, faults);
}

TEST_P(WindowKeysTest, ADigitTypedIntoTheFocusedFieldIsItsWholeValue) {
    ShownWindow w = ShowWindow(GetParam(), true);
    ASSERT_NE(w, nullptr);
    if (qobject_cast<QMenu*>(w.get())) GTEST_SKIP() << "a menu";
    QWidget* window = w->window();
    const QStringList faults = OpeningAndLetterFieldFaults(window);
    ExpectNoFaults(GetParam(), window, faults);
}

TEST_P(WindowKeysTest, ReturnOnEachButtonPressesThatButtonOnly) {
    ShownWindow w = ShowWindow(GetParam(), true);
    ASSERT_NE(w, nullptr);
    if (qobject_cast<QMenu*>(w.get())) GTEST_SKIP() << "a menu";
    QWidget* window = w->window();
    const QStringList faults = ReturnFaults(window, prompt);
    ExpectNoFaults(GetParam(), window, faults);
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
    // Escape in a field or the page list is Cancel, as in a dialog.
    for (QWidget* field : {static_cast<QWidget*>(w.lstComponents), static_cast<QWidget*>(w.cboDAQCardType)}) {
        const int cancels = cancel;
        pressReturn(field, Qt::NoModifier, Qt::Key_Escape);
        EXPECT_EQ(cancel, cancels + 1) << "Escape in " << Describe(field).toStdString();
    }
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

// ---- The focus a window opens with, and Escape in a window that is no dialog

// A window opens on the first of its controls Tab visits, where its user starts (or on one it
// picks for what it shows): never on a field that only shows, nor on a tab bar, whose arrows
// turn the page, where a typed value goes nowhere, nor on the default button below its
// controls, where Return leaves the window before anything in it was seen.
QStringList OpeningFocusFaults(QWidget* window) {
    QWidget* focus = QApplication::focusWidget();
    if (!focus || focus->window() != window) return {};
    QList<QWidget*> controls = TabChain(window);
    controls.removeIf([](QWidget* w) { return qobject_cast<QTabBar*>(w) != nullptr; });
    // A read-only field only shows: a typed value would go nowhere.
    if (auto* line = qobject_cast<QLineEdit*>(focus); line && line->isReadOnly())
        return {QStringLiteral("opens on the read-only field %1").arg(Describe(focus))};
    if (controls.isEmpty() || controls.front() == focus) return {};
    if (qobject_cast<QTabBar*>(focus))
        return {QStringLiteral("opens on the tabs %1, not on %2, the first control of the page shown").arg(Describe(focus), Describe(controls.front()))};
    auto* button = qobject_cast<QPushButton*>(focus);
    if (button && button->isDefault() && controls.indexOf(button) > 0)
        return {QStringLiteral("opens on the default button %1 below %2").arg(Describe(focus), Describe(controls.front()))};
    return {};
}

TEST_P(WindowKeysTest, AWindowOpensOnItsFirstControlNotOnItsTabsNorOnItsDefaultButton) {
    ShownWindow w = ShowWindow(GetParam(), true);
    ASSERT_NE(w, nullptr);
    if (qobject_cast<QMenu*>(w.get())) GTEST_SKIP() << "a menu";
    QWidget* window = w->window();
    ASSERT_TRUE(Activate(window));
    // A window that puts its focus somewhere once it is up has done so.
    QTest::qWait(20);
    ExpectNoFaults(GetParam(), window, OpeningFocusFaults(window));
}

// The windows that choose where they open by the program's rule open on their first control
// that takes a value, a field, a list, an option or a box to tick, past the tabs, a counter that
// only shows and the buttons that act (a window of buttons alone on its first), and show the
// focus mark there, as after a Tab: an option's focus is seen only by its mark.
TEST(WindowOpeningTest, TheWindowsOfTheRuleOpenOnTheirFirstControlThatTakesAValueWithItsMark) {
    TestHome home;
    Ui::ScriptedPrompt prompt;
    const auto takesNoValue = [](QWidget* w) {
        if (qobject_cast<QTabBar*>(w)) return true;
        if (auto* b = qobject_cast<QAbstractButton*>(w)) return !b->isCheckable();
        if (auto* spin = qobject_cast<QAbstractSpinBox*>(w)) return spin->isReadOnly();
        if (auto* line = qobject_cast<QLineEdit*>(w)) return line->isReadOnly();
        return false;
    };
    QStringList faults;
    for (const char* name : {"FRatemeters", "FRatemeters.Diagrams", "FSSParams", "FSSParams.tdc", "FGSSParams",
                             "FGSSParams.advanced", "FFRAPParams", "FSyncMode", "FSyncMode.Master", "FItemProperties",
                             "FGraphColours", "FTurretWizard2"}) {
        ShownWindow w = ShowWindow(QString::fromLatin1(name), true);
        if (!w) {
            faults << QStringLiteral("%1 is not built").arg(QLatin1String(name));
            continue;
        }
        QWidget* window = w->window();
        if (!Activate(window)) {
            faults << QStringLiteral("%1 does not become active").arg(QLatin1String(name));
            continue;
        }
        QTest::qWait(20);
        const QList<QWidget*> controls = TabChain(window);
        QWidget* first = nullptr;
        for (QWidget* c : controls)
            if (!takesNoValue(c)) {
                first = c;
                break;
            }
        for (QWidget* c : controls)
            if (!first && qobject_cast<QPushButton*>(c)) first = c;
        // An option's group is entered at its chosen option.
        if (auto* option = qobject_cast<QAbstractButton*>(first)) first = Ui::TabLandingOf(option);
        QWidget* focus = QApplication::focusWidget();
        const QString where = QStringLiteral("%1 (%2)").arg(QLatin1String(name), window->windowTitle());
        if (!first || focus != first) {
            faults << QStringLiteral("%1 opens on %2, not on %3").arg(where, focus ? Describe(focus) : QStringLiteral("nothing"),
                                                                       first ? Describe(first) : QStringLiteral("nothing"));
            continue;
        }
        QStyleOption shown;
        shown.initFrom(focus);
        if (!(shown.state & QStyle::State_HasFocus) || !(shown.state & QStyle::State_KeyboardFocusChange))
            faults << QStringLiteral("%1 shows no focus mark on %2").arg(where, Describe(focus));
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QStringLiteral("\n")).toStdString();
}

// The windows of the program that are no dialog and no main window (a photo, a map, a monitor,
// "TRES Progress" with no scan under way): Escape closes each as its close box does, wherever
// its focus is. Not the splash, which no user works in, nor a panel shown alone.
TEST(ToolWindowKeysTest, EscapeClosesEveryWindowThatIsNoDialog) {
    TestHome home;
    Ui::ScriptedPrompt prompt;
    QStringList faults;
    int tried = 0;
    for (const QString& name : ScreenshotRegistry::Names()) {
        if (name == QStringLiteral("main") || name.startsWith(QStringLiteral("menu.")) || name.startsWith(QStringLiteral("graph.")) ||
            name.startsWith(QStringLiteral("tree.")) || name.startsWith(QStringLiteral("hardware-tree")) ||
            name == QStringLiteral("FSplash") || name == QStringLiteral("UDeviceConfig"))
            continue;
        ShownWindow w = ShowWindow(name, true);
        if (!w || !w->isWindow() || qobject_cast<QDialog*>(w.get()) || qobject_cast<QMenu*>(w.get()) || w->inherits("QMainWindow"))
            continue;
        QWidget* window = w.get();
        window->setAttribute(Qt::WA_DeleteOnClose, false);   // the test deletes it
        if (!Activate(window)) {
            faults << name + QStringLiteral(": the window does not become active");
            continue;
        }
        ++tried;
        QWidget* focus = QApplication::focusWidget() && QApplication::focusWidget()->window() == window ? QApplication::focusWidget() : window;
        const QString where = focus == window ? QStringLiteral("the window itself") : Describe(focus);
        QTest::keyClick(focus, Qt::Key_Escape);
        if (window->isVisible()) faults << QStringLiteral("%1 (%2) stays open on Escape in %3").arg(name, window->windowTitle(), where);
    }
    EXPECT_GT(tried, 0) << "no window that is no dialog was built";
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QStringLiteral("\n")).toStdString();
}

} // namespace
