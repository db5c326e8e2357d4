#include "MeasurementTreeView.h"
#include "Clock.h"
#include "IconList.h"
#include "MTVOverlay.h"
#include "MeasurementTree.h"
#include "TreeKeys.h"
#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QTreeWidget>
#include <algorithm>
#include <utility>

const char* const MeasurementTreeView::MimeType = "application/x-kestrova-tree-node";

namespace {

// Paints the item as usual, then the overlay picture over the node's picture. Overlay artwork
// is drawn at the picture's full size and keeps to its lower-left quarter.
class OverlayDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        const int overlay = index.data(MeasurementTreeView::OverlayRole).toInt();
        const QString key = MTVOverlay::OverlayKey(overlay);
        if (key.isEmpty()) return;
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        if (!(opt.features & QStyleOptionViewItem::HasDecoration)) return;
        const QWidget* w = option.widget;
        const QStyle* style = w ? w->style() : QApplication::style();
        const QRect r = style->subElementRect(QStyle::SE_ItemViewItemDecoration, &opt, w);
        if (!r.isValid()) return;
        const QIcon badge = Badge(key);
        badge.paint(painter, r);
    }

private:
    static QIcon Badge(const QString& key) {
        static QHash<QString, QIcon> cache;
        auto it = cache.find(key);
        if (it == cache.end()) it = cache.insert(key, IconList::Load(key));
        return *it;
    }
};

} // namespace

MeasurementTreeView::MeasurementTreeView(MeasurementTree& model, QTreeWidget& widget,
                                         std::function<QIcon(const QString&)> iconFor, QObject* parent)
    : QObject(parent), m_model(model), m_widget(widget), m_iconFor(std::move(iconFor)) {
    m_widget.setColumnCount(1);
    m_widget.setHeaderHidden(true);
    m_widget.setSelectionMode(QAbstractItemView::SingleSelection);
    // Drags are ours: the widget must never move its items itself.
    m_widget.setDragEnabled(false);
    m_widget.setDragDropMode(QAbstractItemView::NoDragDrop);
    m_widget.viewport()->setAcceptDrops(true);
    m_widget.setItemDelegate(new OverlayDelegate(&m_widget));
    // The filtered objects are kept as plain objects, taken while the widget is whole: while it
    // is being destroyed it is no scroll area any more, yet QWidget's part of its end still
    // sends it events (its hiding) before its destroyed, so the filter asks nothing of it.
    m_viewport = m_widget.viewport();
    m_widgetObject = &m_widget;
    m_viewport->installEventFilter(this);
    m_widgetObject->installEventFilter(this);
    m_pictureTimer.setSingleShot(true);
    connect(&m_pictureTimer, &QTimer::timeout, this, &MeasurementTreeView::ShowPendingPictures);
    m_growthTimer.setSingleShot(true);
    connect(&m_growthTimer, &QTimer::timeout, this, &MeasurementTreeView::ShowGrowth);

    connect(&m_model, &MeasurementTree::NodeAdded, this, &MeasurementTreeView::OnNodeAdded);
    connect(&m_model, &MeasurementTree::NodeAboutToBeRemoved, this, &MeasurementTreeView::OnNodeAboutToBeRemoved);
    connect(&m_model, &MeasurementTree::NodeChanged, this, &MeasurementTreeView::OnNodeChanged);
    connect(&m_model, &MeasurementTree::Cleared, this, &MeasurementTreeView::Rebuild);
    connect(&m_model, &MeasurementTree::SelectionChanged, this, &MeasurementTreeView::OnModelSelection);

    connect(&m_widget, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
        if (m_syncing) return;
        ++m_syncing;
        m_model.SetSelected(current ? HandleOf(current) : 0);
        --m_syncing;
    });
    auto expandChange = [this](QTreeWidgetItem* item, bool expanded) {
        if (m_syncing || !item) return;
        const qint32 h = HandleOf(item);
        if (!m_model.Exists(h)) return;
        ++m_syncing;
        m_model.SetExpanded(h, expanded);
        --m_syncing;
        emit ExpandCollapse(h, expanded ? 2 : 1);
    };
    connect(&m_widget, &QTreeWidget::itemExpanded, this, [expandChange](QTreeWidgetItem* i) { expandChange(i, true); });
    connect(&m_widget, &QTreeWidget::itemCollapsed, this, [expandChange](QTreeWidgetItem* i) { expandChange(i, false); });
    // Whichever of the model and the widget goes first, the other is left alone from then on.
    connect(&m_model, &QObject::destroyed, this, [this] {
        disconnect(&m_widget, nullptr, this, nullptr);
        m_widget.viewport()->removeEventFilter(this);
        m_widget.removeEventFilter(this);
        m_widget.clear();
        m_items.clear();
        m_pendingRows.clear();
        m_pendingSet.clear();
    });
    // A widget's destroyed comes as QWidget's part of its end begins, before its children (the
    // viewport among them) go: the filters go with it, and nothing of the widget is touched.
    connect(&m_widget, &QObject::destroyed, this, [this] {
        disconnect(&m_model, nullptr, this, nullptr);
        if (m_viewport) m_viewport->removeEventFilter(this);
        m_widgetObject->removeEventFilter(this);
        m_viewport = nullptr;
        m_pictureTimer.stop();
        m_growthTimer.stop();
        m_items.clear();
        m_pendingRows.clear();
        m_pendingSet.clear();
        m_pendingPictures.clear();
    });
    Rebuild();
}

// The event filter goes with either object; nothing to undo here.
MeasurementTreeView::~MeasurementTreeView() = default;

qint32 MeasurementTreeView::HandleOf(const QTreeWidgetItem* item) {
    return item ? item->data(0, HandleRole).toInt() : 0;
}

qint32 MeasurementTreeView::HandleAt(const QPoint& viewportPos) const {
    if (!m_pendingRows.isEmpty()) const_cast<MeasurementTreeView*>(this)->InsertPendingRows();
    return HandleOf(m_widget.itemAt(viewportPos));
}

QTreeWidgetItem* MeasurementTreeView::ItemOf(qint32 handle) const {
    if (m_pendingSet.contains(handle)) const_cast<MeasurementTreeView*>(this)->InsertPendingRows();
    return m_items.value(handle, nullptr);
}

void MeasurementTreeView::InsertPendingRows() { InsertPendingRows(0); }

void MeasurementTreeView::InsertPendingRows(qint32 added) {
    if (m_pendingRows.isEmpty()) return;
    const QList<qint32> rows = m_pendingRows;
    m_pendingRows.clear();
    m_pendingSet.clear();
    // Each waiting row was its parent's last when added, so in the order they came every row
    // before it has joined, but for `added` when it went in before it.
    const qint32 addedParent = added ? m_model.Parent(added) : -1;
    const int addedAt = added ? m_model.SiblingIndex(added) : -1;
    for (qint32 h : rows) {
        if (!m_model.Exists(h) || m_items.contains(h)) continue;
        int pos = m_model.SiblingIndex(h);
        if (m_model.Parent(h) == addedParent && addedAt < pos) --pos;
        InsertNow(h, pos);
    }
}

void MeasurementTreeView::Rebuild() {
    m_pendingRows.clear();   // the model's rows are all built below
    m_pendingSet.clear();
    ++m_syncing;
    m_widget.clear();
    m_items.clear();
    AddSubtree(m_model.FirstTopLevel(), nullptr);
    m_widget.setCurrentItem(ItemOf(m_model.Selected()));
    --m_syncing;
}

void MeasurementTreeView::AddSubtree(qint32 first, QTreeWidgetItem* parent) {
    for (qint32 h = first; h != 0 && m_model.Exists(h); h = m_model.NextSibling(h)) {
        QTreeWidgetItem* item = Create(h);
        if (parent) parent->addChild(item); else m_widget.addTopLevelItem(item);
        AddSubtree(m_model.FirstChild(h), item);
        item->setExpanded(m_model.Expanded(h));
    }
}

QTreeWidgetItem* MeasurementTreeView::Create(qint32 handle) {
    auto* item = new QTreeWidgetItem;
    item->setData(0, HandleRole, handle);
    Fill(item, handle);
    m_items.insert(handle, item);
    return item;
}

QString MeasurementTreeView::PictureKey(qint32 handle) const {
    // An expanded node may have a picture of its own.
    if (m_model.Expanded(handle) && !m_model.ExpandedImage(handle).isEmpty()) return m_model.ExpandedImage(handle);
    return m_model.Image(handle);
}

QTreeWidgetItem::ChildIndicatorPolicy MeasurementTreeView::IndicatorOf(qint32 handle) const {
    return m_model.HasChildren(handle) && m_model.ChildCount(handle) == 0 ? QTreeWidgetItem::ShowIndicator
                                                                          : QTreeWidgetItem::DontShowIndicatorWhenChildless;
}

void MeasurementTreeView::Fill(QTreeWidgetItem* item, qint32 handle) {
    m_pendingPictures.remove(handle);
    item->setText(0, m_model.Text(handle));
    const QString image = PictureKey(handle);
    if (item->data(0, PictureRole).toString() != image || (item->icon(0).isNull() && !image.isEmpty())) {
        item->setData(0, PictureRole, image);
        item->setIcon(0, !image.isEmpty() && m_iconFor ? m_iconFor(image) : QIcon());
    }
    item->setData(0, OverlayRole, m_model.Overlay(handle));
    item->setChildIndicatorPolicy(IndicatorOf(handle));
    QFont f = item->font(0);
    if (f.bold() != m_model.Bold(handle)) {
        f.setBold(m_model.Bold(handle));
        item->setFont(0, f);
    }
    const quint32 colour = m_model.ForeColor(handle);
    if (colour == MeasurementTree::DefaultForeColor)
        item->setData(0, Qt::ForegroundRole, QVariant());
    else
        item->setForeground(0, QColor(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF)));
}

bool MeasurementTreeView::OnlyPictureDiffers(const QTreeWidgetItem* item, qint32 handle) const {
    return item->data(0, PictureRole).toString() != PictureKey(handle) && item->text(0) == m_model.Text(handle) &&
           item->data(0, OverlayRole).toInt() == m_model.Overlay(handle) && item->font(0).bold() == m_model.Bold(handle) &&
           item->data(0, Qt::ForegroundRole).isValid() == (m_model.ForeColor(handle) != MeasurementTree::DefaultForeColor) &&
           item->isExpanded() == m_model.Expanded(handle) && item->childIndicatorPolicy() == IndicatorOf(handle);
}

void MeasurementTreeView::ShowPendingPictures() {
    const QList<qint32> pending = m_pendingPictures.values();
    ++m_syncing;
    for (qint32 h : pending)
        if (QTreeWidgetItem* item = ItemOf(h); item && m_model.Exists(h)) Fill(item, h);
    --m_syncing;
    m_pendingPictures.clear();
    m_lastPictureMs = Clock::Current().MonotonicMs();
}

qint64 MeasurementTreeView::GrowthIntervalMs(int rows) {
    return std::max(PictureIntervalMs, PictureIntervalMs * rows / GrowthRowsPerInterval);
}

bool MeasurementTreeView::HoldPaintingWhileGrowing(int rows) {
    const qint64 interval = GrowthIntervalMs(rows);
    const qint64 now = Clock::Current().MonotonicMs();
    const qint64 since = now - m_lastGrowthMs;
    if (m_growthTimer.isActive()) {
        if (since >= 0 && since < interval) return true;   // shown when the timer runs out
        // The interval is over by the program's clock while its timer still runs (a busy
        // event loop): what waited joins now, with this row (the caller inserts them).
        m_growthTimer.stop();
        m_lastGrowthMs = now;
        m_widget.setUpdatesEnabled(true);
        return false;
    }
    if (m_lastGrowthMs < 0 || since < 0 || since >= interval) {
        m_lastGrowthMs = now;
        return false;
    }
    m_widget.setUpdatesEnabled(false);
    m_growthTimer.start(static_cast<int>(interval - since));
    return true;
}

void MeasurementTreeView::ShowGrowth() {
    m_lastGrowthMs = Clock::Current().MonotonicMs();
    InsertPendingRows();
    m_widget.setUpdatesEnabled(true);   // repaints what was added meanwhile
}

void MeasurementTreeView::OnNodeAdded(qint32 handle) {
    if (!m_model.Exists(handle) || m_items.contains(handle) || m_pendingSet.contains(handle)) return;
    // A row appended to a folder on screen waits for the others of its burst.
    const qint32 parentHandle = m_model.Parent(handle);
    QTreeWidgetItem* folder = parentHandle ? m_items.value(parentHandle, nullptr) : nullptr;
    const bool held = HoldPaintingWhileGrowing(folder ? folder->childCount() : 0);
    if (held && folder && folder->childCount() >= PendingRowsFrom && !m_pendingSet.contains(parentHandle) &&
        m_model.NextSibling(handle) == 0 && m_model.FirstChild(handle) == 0) {
        m_pendingRows.push_back(handle);
        m_pendingSet.insert(handle);
        return;
    }
    InsertPendingRows(handle);
    InsertNow(handle, m_model.SiblingIndex(handle));
}

void MeasurementTreeView::InsertNow(qint32 handle, int pos) {
    ++m_syncing;
    const qint32 parentHandle = m_model.Parent(handle);
    QTreeWidgetItem* parent = parentHandle ? ItemOf(parentHandle) : nullptr;
    if (parentHandle && !parent) {  // out of step: start again from the model
        --m_syncing;
        Rebuild();
        return;
    }
    // The model knows the node's place: no walk along the siblings before it.
    QTreeWidgetItem* item = Create(handle);
    if (parent) {
        parent->insertChild(pos, item);
        if (QTreeWidgetItem* p = parent) Fill(p, parentHandle);  // the child indicator may change
        parent->setExpanded(m_model.Expanded(parentHandle));
    } else {
        m_widget.insertTopLevelItem(pos, item);
    }
    AddSubtree(m_model.FirstChild(handle), item);
    item->setExpanded(m_model.Expanded(handle));
    --m_syncing;
}

void MeasurementTreeView::Forget(QTreeWidgetItem* item) {
    m_items.remove(HandleOf(item));
    for (int i = 0; i < item->childCount(); ++i) Forget(item->child(i));
}

void MeasurementTreeView::OnNodeAboutToBeRemoved(qint32 handle) {
    if (m_pendingSet.remove(handle)) {   // never shown: nothing to take out of the widget
        m_pendingRows.removeOne(handle);
        return;
    }
    InsertPendingRows();
    QTreeWidgetItem* item = ItemOf(handle);
    if (!item) return;
    ++m_syncing;
    Forget(item);
    if (m_pressHandle && !m_items.contains(m_pressHandle)) m_pressHandle = 0;
    delete item;
    --m_syncing;
}

void MeasurementTreeView::OnNodeChanged(qint32 handle) {
    if (m_pendingSet.contains(handle)) return;   // it joins the widget as the model then has it
    QTreeWidgetItem* item = ItemOf(handle);
    if (!item || !m_model.Exists(handle)) return;
    // A picture that changes again soon after the last one shown (the acquiring icon turns on
    // every 1 ms card tick) waits for the next showing: the row is painted a few times a second
    // instead of on every tick.
    if (OnlyPictureDiffers(item, handle)) {
        const qint64 now = Clock::Current().MonotonicMs();
        const qint64 since = now - m_lastPictureMs;
        if (m_lastPictureMs >= 0 && since >= 0 && since < PictureIntervalMs) {
            m_pendingPictures.insert(handle);
            if (!m_pictureTimer.isActive()) m_pictureTimer.start(static_cast<int>(PictureIntervalMs - since));
            return;
        }
        m_lastPictureMs = now;
    }
    ++m_syncing;
    Fill(item, handle);
    if (item->isExpanded() != m_model.Expanded(handle)) item->setExpanded(m_model.Expanded(handle));
    --m_syncing;
}

void MeasurementTreeView::OnModelSelection(qint32 handle) {
    InsertPendingRows();
    // A change the view is passing on from the widget to the model came from the user.
    const bool fromWidget = m_syncing > 0;
    if (!m_syncing) {
        ++m_syncing;
        m_widget.setCurrentItem(ItemOf(handle));
        --m_syncing;
    }
    if (m_leftDown) m_pressChangedSelection = true;
    struct Restore {
        bool& flag;
        bool value;
        ~Restore() { flag = value; }
    } restoreWidget{m_selectionFromWidget, m_selectionFromWidget}, restoreKey{m_selectionFromKey, m_selectionFromKey};
    m_selectionFromWidget = fromWidget;
    m_selectionFromKey = fromWidget && m_keyMoving > 0;
    emit SelectionChange();
}

bool MeasurementTreeView::KeyPress(QKeyEvent* key) {
    if (TreeKeys::ActsOnTheNode(*key)) {
        const qint32 h = HandleOf(m_widget.currentItem());
        if (!h || !m_model.Exists(h)) return false;
        key->accept();
        // A held key clicks once: its repeats would open the item again and again.
        if (!key->isAutoRepeat()) emit ItemClick(h, false);
        return true;
    }
    // The widget handles the key here and now, so that a selection it moves is known to come
    // from the key (the filter would otherwise hand the key on and never see its end).
    ++m_keyMoving;
    static_cast<QObject&>(m_widget).event(key);
    --m_keyMoving;
    return true;
}

void MeasurementTreeView::Drop(qint32 source, qint32 target) {
    // Only a drop of one node on another counts.
    if (source == 0 || target == 0 || source == target) return;
    if (!m_model.Exists(source) || !m_model.Exists(target)) return;
    emit DragEnd(source, target);
}

void MeasurementTreeView::StartDrag(qint32 source) {
    m_dragging = true;
    auto* drag = new QDrag(&m_widget);
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(MimeType), QByteArray::number(source));
    drag->setMimeData(mime);
    if (QTreeWidgetItem* item = ItemOf(source)) drag->setPixmap(item->icon(0).pixmap(16, 16));
    drag->exec(Qt::CopyAction);
    m_dragging = false;
    m_leftDown = false;
    m_pressHandle = 0;
}

bool MeasurementTreeView::eventFilter(QObject* watched, QEvent* event) {
    // Compared by address only: see the constructor.
    if (watched == m_widgetObject && event->type() == QEvent::KeyPress) return KeyPress(static_cast<QKeyEvent*>(event));
    if (!m_viewport || watched != m_viewport) return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* me = static_cast<QMouseEvent*>(event);
        const QPoint pos = me->position().toPoint();
        const qint32 h = HandleAt(pos);
        if (me->button() == Qt::RightButton) {
            // The right button never moves the selection: the event stops here.
            if (h) emit ItemClick(h, true); else emit EmptyAreaClick(true);
            return true;
        }
        if (me->button() != Qt::LeftButton) return false;
        if (!h) {
            emit EmptyAreaClick(false);
            return false;
        }
        if (event->type() == QEvent::MouseButtonDblClick) return false;
        // A press on the expand button opens or closes the node and is no item click.
        if (pos.x() < m_widget.visualItemRect(ItemOf(h)).left()) {
            m_leftDown = false;
            m_pressHandle = 0;
            return false;
        }
        m_leftDown = true;
        m_pressHandle = h;
        m_pressPos = pos;
        m_pressChangedSelection = false;
        return false;  // the widget selects the item; the model's change is SelectionChange
    }
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (!m_leftDown || !m_pressHandle || !(me->buttons() & Qt::LeftButton)) return false;
        if ((me->position().toPoint() - m_pressPos).manhattanLength() < QApplication::startDragDistance()) return false;
        if (CanStartDrag && CanStartDrag()) {
            StartDrag(m_pressHandle);
            return true;
        }
        return true;  // no drag: the pressed item stays the selected one
    }
    case QEvent::MouseButtonRelease: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::RightButton) return true;
        if (me->button() != Qt::LeftButton || !m_leftDown) return false;
        m_leftDown = false;
        const qint32 h = HandleAt(me->position().toPoint());
        const qint32 pressed = m_pressHandle;
        m_pressHandle = 0;
        // A press that moved the selection has shown the item already.
        if (h && h == pressed && !m_pressChangedSelection) emit ItemClick(h, false);
        return false;
    }
    case QEvent::Enter:
        if (!m_widget.isEnabled() && !m_widget.toolTip().isEmpty()) {
            m_greyedReason = m_widget.toolTip();
            if (GreyedHover) GreyedHover(m_greyedReason, true);
        }
        return false;
    case QEvent::Leave:
        if (!m_greyedReason.isEmpty()) {
            const QString reason = std::exchange(m_greyedReason, QString());
            if (GreyedHover) GreyedHover(reason, false);
        }
        return false;
    case QEvent::ToolTip: {
        auto* he = static_cast<QHelpEvent*>(event);
        const qint32 h = HandleAt(he->pos());
        // A greyed tree says why it is greyed, wherever the pointer rests on it.
        const bool greyed = !m_widget.isEnabled() && !m_widget.toolTip().isEmpty();
        const QString tip = greyed ? m_widget.toolTip() : h && ToolTipFor ? ToolTipFor(h) : QString();
        if (tip.isEmpty()) QToolTip::hideText(); else QToolTip::showText(he->globalPos(), tip, &m_widget);
        return true;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* de = static_cast<QDropEvent*>(event);
        if (de->mimeData()->hasFormat(QString::fromLatin1(MimeType))) {
            de->setDropAction(Qt::CopyAction);
            de->accept();
        } else {
            de->ignore();
        }
        return true;
    }
    case QEvent::Drop: {
        auto* de = static_cast<QDropEvent*>(event);
        if (!de->mimeData()->hasFormat(QString::fromLatin1(MimeType))) return true;
        const qint32 source = de->mimeData()->data(QString::fromLatin1(MimeType)).toInt();
        const qint32 target = HandleAt(de->position().toPoint());
        de->setDropAction(Qt::CopyAction);
        de->accept();
        Drop(source, target);
        return true;
    }
    default:
        return false;
    }
}

// ---------------------------------------------------------------- screenshot

#include "ScreenshotRegistry.h"

namespace {

// A finished lifetime measurement: a saved prompt, a decay that needs saving, an imported
// decay, one still empty, and a SAFE pair folder opened to show its items.
QWidget* MeasurementTreePicture() {
    auto* widget = new QTreeWidget;
    widget->resize(260, 240);
    auto* model = new MeasurementTree(widget);
    const qint32 root = model->Add(0, MeasurementTree::Last, QStringLiteral("ROOT"), QStringLiteral("Lifetime"), QStringLiteral("TICK"));
    const qint32 p1 = model->Add(root, MeasurementTree::Child, QStringLiteral("Plot-1"), QStringLiteral("Prompt"), QStringLiteral("TICK"));
    model->SetOverlay(p1, 2);
    const qint32 d2 = model->Add(root, MeasurementTree::Child, QStringLiteral("Plot-2"), QStringLiteral("Decay"), QStringLiteral("TICK"));
    model->SetOverlay(d2, 1);
    const qint32 d3 = model->Add(root, MeasurementTree::Child, QStringLiteral("Plot-3"), QStringLiteral("Decay 2"), QStringLiteral("TICK"));
    model->SetOverlay(d3, 3);
    model->Add(root, MeasurementTree::Child, QStringLiteral("Plot-4"), QStringLiteral("Decay 3"), QStringLiteral("CROSS"));
    const qint32 pair = model->Add(root, MeasurementTree::Child, QStringLiteral("{PAIR}"), QStringLiteral("New Pair"), QStringLiteral("FOLDER_OPEN"));
    const qint32 pp = model->Add(pair, MeasurementTree::Child, QStringLiteral("Plot-5"), QStringLiteral("Prompt"), QStringLiteral("TICK"));
    model->SetOverlay(pp, 1);
    model->Add(pp, MeasurementTree::Next, QStringLiteral("Plot-6"), QStringLiteral("Decay"), QStringLiteral("FRAME2"));
    model->SetExpanded(root, true);
    model->SetExpanded(pair, true);
    model->SetSelected(d2);
    auto* view = new MeasurementTreeView(*model, *widget, [](const QString& key) { return IconList::Load(key); }, widget);
    Q_UNUSED(view);
    return widget;
}

const bool kTreeShot = ScreenshotRegistry::Register(QStringLiteral("tree.measurement"), [] { return MeasurementTreePicture(); });

} // namespace
