#include "TabOrder.h"
#include "GroupFocus.h"
#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QLayout>
#include <QTabBar>
#include <QWidget>
#include <algorithm>
#include <vector>

namespace {

void AddTabStops(QLayout* layout, std::vector<QWidget*>& out);

void AddTabStops(QWidget* w, std::vector<QWidget*>& out) {
    if (w->focusPolicy() & Qt::TabFocus) out.push_back(w);
    if (QLayout* inner = w->layout()) AddTabStops(inner, out);
}

void AddTabStops(QLayoutItem* item, std::vector<QWidget*>& out) {
    if (QWidget* w = item->widget()) AddTabStops(w, out);
    else if (QLayout* l = item->layout()) AddTabStops(l, out);
}

void AddTabStops(QLayout* layout, std::vector<QWidget*>& out) {
    // A grid's items in the order of their cells, row by row.
    if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
        struct Cell {
            int Row, Column;
            QLayoutItem* Item;
        };
        std::vector<Cell> cells;
        for (int i = 0; i < grid->count(); ++i) {
            int row = 0, column = 0, rows = 0, columns = 0;
            grid->getItemPosition(i, &row, &column, &rows, &columns);
            cells.push_back(Cell{row, column, grid->itemAt(i)});
        }
        std::stable_sort(cells.begin(), cells.end(),
                         [](const Cell& a, const Cell& b) { return a.Row != b.Row ? a.Row < b.Row : a.Column < b.Column; });
        for (const Cell& c : cells) AddTabStops(c.Item, out);
        return;
    }
    if (auto* form = qobject_cast<QFormLayout*>(layout)) {
        for (int row = 0; row < form->rowCount(); ++row)
            for (auto role : {QFormLayout::LabelRole, QFormLayout::FieldRole, QFormLayout::SpanningRole})
                if (QLayoutItem* item = form->itemAt(row, role)) AddTabStops(item, out);
        return;
    }
    // A row laid out right to left is still read from the left.
    auto* box = qobject_cast<QBoxLayout*>(layout);
    const bool reversed = box && (box->direction() == QBoxLayout::RightToLeft || box->direction() == QBoxLayout::BottomToTop);
    const int n = layout->count();
    for (int k = 0; k < n; ++k)
        if (QLayoutItem* item = layout->itemAt(reversed ? n - 1 - k : k)) AddTabStops(item, out);
}

} // namespace

namespace Ui {

void TabInLayoutOrder(QWidget* window) {
    if (!window || !window->layout()) return;
    std::vector<QWidget*> order;
    AddTabStops(window->layout(), order);
    for (size_t i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
}

} // namespace Ui

namespace {

// A control that takes no value: a tab bar turns the page, a button acts, a read-only field only
// shows.
bool TakesNoValue(QWidget* w) {
    if (qobject_cast<QTabBar*>(w)) return true;
    if (auto* button = qobject_cast<QAbstractButton*>(w)) return !button->isCheckable();
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(w)) return spin->isReadOnly();
    if (auto* line = qobject_cast<QLineEdit*>(w)) return line->isReadOnly();
    if (auto* text = qobject_cast<QTextEdit*>(w)) return text->isReadOnly();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) return plain->isReadOnly();
    return false;
}

QWidget* FirstControl(QWidget& area) {
    QWidget* window = area.window();
    QWidget* firstButton = nullptr;
    int guard = 0;
    for (QWidget* w = area.nextInFocusChain(); w && w != &area && ++guard < 5000; w = w->nextInFocusChain()) {
        // What the window will show: a hidden page's fields and a greyed field are passed over.
        if (w->window() != window || (&area != window && !area.isAncestorOf(w))) continue;
        if (!w->isVisibleTo(window) || !w->isEnabled() || w->focusProxy()) continue;
        if ((w->focusPolicy() & Qt::TabFocus) != Qt::TabFocus) continue;
        if (!TakesNoValue(w)) return w;
        if (!firstButton && qobject_cast<QAbstractButton*>(w)) firstButton = w;
    }
    return firstButton;
}

// Places the focus as the window shows, before it is on the screen and after the window has set
// up what it shows.
class OpensOnFirstControl : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A window given back from the task bar keeps the place the user left.
        if (watched == parent() && event->type() == QEvent::Show && !event->spontaneous())
            Ui::FocusFirstControl(*static_cast<QWidget*>(watched));
        return false;
    }
};

} // namespace

namespace Ui {

void OpenOnFirstControl(QWidget& window) {
    const QString name = QStringLiteral("kv_opensOnFirstControl");
    if (window.findChild<QObject*>(name, Qt::FindDirectChildrenOnly)) return;
    auto* rule = new OpensOnFirstControl(&window);
    rule->setObjectName(name);
    window.installEventFilter(rule);
}

void FocusFirstControl(QWidget& area) {
    QWidget* first = FirstControl(area);
    if (!first) return;
    if (auto* option = qobject_cast<QAbstractButton*>(first)) first = TabLandingOf(option);
    first->setFocus(Qt::OtherFocusReason);
    // The mark Qt's styles draw around a focused option, box or button only after a key moved
    // the focus.
    area.window()->setAttribute(Qt::WA_KeyboardFocusChange);
}

} // namespace Ui
