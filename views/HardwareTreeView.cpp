#include "HardwareTreeView.h"
#include "HardwareTreeModel.h"
#include "TreeKeys.h"
#include <QEvent>
#include <QFont>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QTreeWidget>
#include <QTreeWidgetItem>

HardwareTreeView::HardwareTreeView(HardwareTreeModel& model, QTreeWidget& widget,
                                   std::function<QIcon(const QString& key)> iconFor, QObject* parent)
    : QObject(parent), m_model(model), m_widget(widget), m_iconFor(std::move(iconFor)) {
    m_widget.clear();
    connect(&m_model, &HardwareTreeModel::Changed, this, &HardwareTreeView::Sync);
    connect(&m_model, &QObject::destroyed, this, [this] { deleteLater(); });
    connect(&m_widget, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* i) { OnExpandState(i, true); });
    connect(&m_widget, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* i) { OnExpandState(i, false); });
    connect(&m_widget, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* i, int) {
        if (m_syncing) return;
        const QString key = KeyOf(i);
        if (!key.isEmpty()) emit NodeClick(m_model.Find(key) ? m_model.Find(key)->Key : key);
    });
    // The model's selection is the widget's (the highlighted node), not the keyboard's place.
    connect(&m_widget, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (m_syncing) return;
        const QList<QTreeWidgetItem*> selected = m_widget.selectedItems();
        ++m_syncing;
        m_model.SetSelected(selected.isEmpty() ? QString() : KeyOf(selected.first()));
        --m_syncing;
    });
    // Where the keyboard stands when the user moves it (by key or mouse); Qt's own moves while
    // items are removed are no place of the user's.
    connect(&m_widget, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
        if (!m_syncing && current) RememberPlace(current);
    });
    m_viewport = m_widget.viewport();
    m_viewport->installEventFilter(this);
    m_widget.installEventFilter(this);
    Sync();
}

// A destroyed filter object is dropped by Qt itself; the widget may be half gone by now.
HardwareTreeView::~HardwareTreeView() = default;

QString HardwareTreeView::KeyOf(const QTreeWidgetItem* item) {
    return item ? item->data(0, KeyRole).toString() : QString();
}

QTreeWidgetItem* HardwareTreeView::ItemOf(const QString& key) const { return m_items.value(key.toUpper(), nullptr); }

void HardwareTreeView::Forget(QTreeWidgetItem* item) {
    for (int i = 0; i < item->childCount(); ++i) Forget(item->child(i));
    m_items.remove(KeyOf(item));
}

void HardwareTreeView::Fill(QTreeWidgetItem* item, const QString& key) {
    const HardwareNode* n = m_model.Find(key);
    if (!n) return;
    if (item->text(0) != n->Text) item->setText(0, n->Text);
    if (item->font(0).bold() != n->Bold) {
        QFont f = item->font(0);
        f.setBold(n->Bold);
        item->setFont(0, f);
    }
    const QString image = n->Expanded && !n->ExpandedImage.isEmpty() ? n->ExpandedImage : n->Image;
    if (item->data(0, Qt::UserRole + 12).toString() != image || image.isEmpty() != item->icon(0).isNull()) {
        item->setIcon(0, image.isEmpty() || !m_iconFor ? QIcon() : m_iconFor(image));
        item->setData(0, Qt::UserRole + 12, image);
    }
    if (item->isExpanded() != n->Expanded) item->setExpanded(n->Expanded);
}

void HardwareTreeView::Sync() {
    if (m_syncing) return;
    ++m_syncing;
    // Items whose node is gone, or sits under another parent now, go first.
    QStringList stale;
    for (auto it = m_items.cbegin(); it != m_items.cend(); ++it) {
        const QString parentKey = KeyOf(it.value()->parent());
        if (!m_model.Exists(it.key()) || m_model.Parent(it.key()).toUpper() != parentKey) stale << it.key();
    }
    for (const QString& key : stale) {
        QTreeWidgetItem* item = m_items.value(key, nullptr);
        if (!item) continue;   // went with a stale parent already
        Forget(item);
        delete item;
    }
    // Then every node in tree order: create the item or move it to its place, and fill it.
    const QStringList keys = m_model.Keys();
    QHash<QString, int> childIndex;   // next index under each parent ("" top level)
    for (const QString& key : keys) {
        const QString norm = key.toUpper();
        const QString parentKey = m_model.Parent(key).toUpper();
        QTreeWidgetItem* parentItem = parentKey.isEmpty() ? nullptr : m_items.value(parentKey, nullptr);
        const int index = childIndex.value(parentKey, 0);
        childIndex[parentKey] = index + 1;
        QTreeWidgetItem* item = m_items.value(norm, nullptr);
        const int current = item ? (parentItem ? parentItem->indexOfChild(item) : m_widget.indexOfTopLevelItem(item)) : -1;
        if (!item) {
            item = new QTreeWidgetItem;
            item->setData(0, KeyRole, norm);
            m_items.insert(norm, item);
        } else if (current != index) {
            if (parentItem) parentItem->takeChild(current);
            else m_widget.takeTopLevelItem(current);
        }
        if (current != index) {
            if (parentItem) parentItem->insertChild(index, item);
            else m_widget.insertTopLevelItem(index, item);
        }
    }
    // Fill after the structure is in place (expanding needs the children).
    for (const QString& key : keys) Fill(m_items.value(key.toUpper()), key);
    // No node selected (as after every click) leaves the keyboard's place, Qt's current item,
    // where it is: the next arrow goes on from the node last acted on, not from the top.
    QTreeWidgetItem* selected = m_items.value(m_model.Selected(), nullptr);
    if (selected && m_widget.currentItem() != selected) m_widget.setCurrentItem(selected);
    if (selected) RememberPlace(selected);
    if (!selected) {
        RestorePlace();
        m_widget.clearSelection();
    }
    --m_syncing;
}

void HardwareTreeView::RememberPlace(QTreeWidgetItem* item) {
    m_place.clear();
    for (; item; item = item->parent()) m_place << KeyOf(item);
}

// Deleting the current item lets Qt move the place to a neighbour; the node's own item, once it
// is back, or else its nearest group still there, takes it again without being selected.
void HardwareTreeView::RestorePlace() {
    for (const QString& key : std::as_const(m_place)) {
        QTreeWidgetItem* item = m_items.value(key, nullptr);
        if (!item) continue;
        if (m_widget.currentItem() != item) m_widget.setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
        return;
    }
}

void HardwareTreeView::OnExpandState(QTreeWidgetItem* item, bool expanded) {
    if (m_syncing) return;
    const QString key = KeyOf(item);
    if (!m_model.Exists(key)) return;
    m_model.SetExpanded(key, expanded);
}

void HardwareTreeView::EnsureVisible(const QString& key) {
    if (QTreeWidgetItem* item = ItemOf(key)) m_widget.scrollToItem(item);
}

bool HardwareTreeView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &m_widget && event->type() == QEvent::KeyPress && !m_syncing) {
        auto* key = static_cast<QKeyEvent*>(event);
        const QString node = KeyOf(m_widget.currentItem());
        if (!TreeKeys::ActsOnTheNode(*key) || node.isEmpty() || !m_model.Exists(node)) return false;
        key->accept();
        // A held key clicks once.
        if (!key->isAutoRepeat()) emit NodeKeyClick(m_model.Find(node)->Key);
        return true;
    }
    // Compared by address only: while the widget is being destroyed it is no scroll area any more.
    if (watched == m_viewport && event->type() == QEvent::MouseButtonPress) {
        auto* me = static_cast<QMouseEvent*>(event);
        QTreeWidgetItem* item = m_widget.itemAt(me->position().toPoint());
        const int button = me->button() == Qt::RightButton ? 2 : (me->button() == Qt::MiddleButton ? 4 : 1);
        if (item) emit NodeMouseDown(KeyOf(item), button);
        else emit EmptyAreaMouseDown(button);
    }
    return QObject::eventFilter(watched, event);
}
