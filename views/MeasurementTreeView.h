#pragma once
// Shows the measurement-tree model in a tree widget and turns the widget's gestures into the
// tree events the main window handles. One widget item per node, kept in step with the model
// node by node (captions, pictures by key, overlay pictures drawn over the node's picture,
// expanded state, bold), and the selection kept the same both ways. Rows appended in quick
// succession to a big open folder join the widget together (InsertPendingRows).
//
// Gestures:
//   - left press on an item selects it (the model's selection change is the SelectionChange
//     event); the release on the same item raises ItemClick(h, false) only when the press did
//     not change the selection, so one click runs an item view once;
//   - right press on an item raises ItemClick(h, true) and leaves the selection alone;
//   - the keys move the selection (SelectionChange, with SelectionFromKey true: the window
//     makes the item current and leaves a window its click would open for Return or Space);
//     Return, Enter or Space on the selected item raise ItemClick(h, false), as a click on it
//     does, once however long the key is held;
//   - a press on an empty area raises EmptyAreaClick(right button);
//   - expanding or collapsing a node raises ExpandCollapse(h, 2 or 1);
//   - hovering asks ToolTipFor(h); over a greyed tree the tip is the tree's own (why it is
//     greyed), and the pointer entering and leaving it raise GreyedHover(reason, entered);
//   - dragging an item (when CanStartDrag allows it) and dropping it on another item raises
//     DragEnd(source, target); a drop outside any item or on the source itself is ignored.
#include <QHash>
#include <QIcon>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QTreeWidgetItem>
#include <functional>

class MeasurementTree;
class QTreeWidget;
class QEvent;
class QKeyEvent;
class QWidget;

class MeasurementTreeView : public QObject {
    Q_OBJECT
public:
    // The widget item's data roles: the node handle and the overlay index.
    static constexpr int HandleRole = 0x0100 + 1;
    static constexpr int OverlayRole = 0x0100 + 2;
    static constexpr int PictureRole = 0x0100 + 3;   // the key of the picture shown
    // A node's picture that changes again within this time of the last picture shown waits
    // until it has passed. 125 ms is 4n+1 ticks of the card's 1 ms poll, so the four-frame
    // acquiring icon still turns when the card ticks like clockwork.
    static constexpr qint64 PictureIntervalMs = 125;
    // The drag's data format: the source node's handle as text.
    static const char* const MimeType;

    MeasurementTreeView(MeasurementTree& model, QTreeWidget& widget,
                        std::function<QIcon(const QString& key)> iconFor, QObject* parent = nullptr);
    ~MeasurementTreeView() override;

    // Rebuilds every widget item from the model.
    void Rebuild();
    // A row that waits to join the widget (see RowsPending) joins it first.
    QTreeWidgetItem* ItemOf(qint32 handle) const;
    static qint32 HandleOf(const QTreeWidgetItem* item);
    // The node under a point of the widget's viewport, 0 for an empty area.
    qint32 HandleAt(const QPoint& viewportPos) const;

    // Answers for the widget; unset means "no tip" and "no drag".
    std::function<QString(qint32 handle)> ToolTipFor;
    std::function<bool()> CanStartDrag;
    // The pointer entered (true) or left (false) the tree while it is greyed with a reason.
    std::function<void(const QString& reason, bool entered)> GreyedHover;

    // A drop of source on target as the widget's drop event delivers it (also for tests).
    void Drop(qint32 source, qint32 target);

    // The picture timer's work: shows the pictures that waited (PictureIntervalMs).
    void ShowPendingPictures();
    bool PicturesPending() const { return !m_pendingPictures.isEmpty(); }
    // Rows appended in quick succession join the widget together when the growth is shown:
    // each row that joins an open folder lays out every row of the tree again.
    // A folder of fewer rows is laid out in no time: its rows join at once.
    void InsertPendingRows();
    int RowsPending() const { return static_cast<int>(m_pendingRows.size()); }
    static constexpr int PendingRowsFrom = 64;
    // Qt lays out every row of an open folder again whenever rows join it, so a folder that
    // grows by a row a point would cost more a row the bigger it gets: the growth of a folder
    // of `rows` rows is shown at most every PictureIntervalMs for each GrowthRowsPerInterval
    // of them (125 ms up to 2,048 rows, 4 s at 65,536), which keeps the rows laid out per row
    // added the same at any size.
    static constexpr int GrowthRowsPerInterval = 2048;
    static qint64 GrowthIntervalMs(int rows);

    // While SelectionChange is raised: True for a selection the user moved in the widget (a
    // press on an item), False for one the program set in the model.
    bool SelectionFromWidget() const { return m_selectionFromWidget; }
    // While SelectionChange is raised: True when a key moved the selection.
    bool SelectionFromKey() const { return m_selectionFromKey; }

signals:
    void ItemClick(qint32 handle, bool rightButton);
    void SelectionChange();
    void EmptyAreaClick(bool rightButton);
    void ExpandCollapse(qint32 handle, int action);
    void DragEnd(qint32 source, qint32 target);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnNodeAdded(qint32 handle);
    void OnNodeAboutToBeRemoved(qint32 handle);
    void OnNodeChanged(qint32 handle);
    void OnModelSelection(qint32 handle);
    void Fill(QTreeWidgetItem* item, qint32 handle);
    QString PictureKey(qint32 handle) const;
    QTreeWidgetItem::ChildIndicatorPolicy IndicatorOf(qint32 handle) const;
    bool OnlyPictureDiffers(const QTreeWidgetItem* item, qint32 handle) const;
    QTreeWidgetItem* Create(qint32 handle);
    void AddSubtree(qint32 first, QTreeWidgetItem* parent);
    void Forget(QTreeWidgetItem* item);
    void StartDrag(qint32 source);
    bool KeyPress(QKeyEvent* key);

    MeasurementTree& m_model;
    QTreeWidget& m_widget;
    QObject* m_widgetObject = nullptr;   // the widget, filtered, compared by address
    QPointer<QWidget> m_viewport;        // its viewport, filtered; null once it has gone
    std::function<QIcon(const QString&)> m_iconFor;
    QHash<qint32, QTreeWidgetItem*> m_items;
    int m_syncing = 0;          // the view itself is changing the widget or the model
    bool m_selectionEvent = false;
    bool m_selectionFromWidget = false;
    bool m_selectionFromKey = false;
    // The left press in progress: its node, where it was, and whether it moved the selection.
    qint32 m_pressHandle = 0;
    QPoint m_pressPos;
    QString m_greyedReason;   // the reason shown while the pointer is over the greyed tree
    bool m_pressChangedSelection = false;
    bool m_leftDown = false;
    bool m_dragging = false;
    int m_keyMoving = 0;        // the widget is handling a key that may move the selection
    // Pictures waiting for their showing, and when a picture was last shown (Clock ms, -1 never).
    QSet<qint32> m_pendingPictures;
    QTimer m_pictureTimer;
    qint64 m_lastPictureMs = -1;
    // Rows added in quick succession (a map adds one a point) are shown together: the first
    // addition after a quiet spell is painted at once, later ones at most every
    // GrowthIntervalMs, so a folder that grows by thousands is not repainted thousands of times.
    QTimer m_growthTimer;
    qint64 m_lastGrowthMs = -1;
    // The rows held back meanwhile, in the order they were added: each was its parent's last
    // child and had none of its own; anything else that changes the widget inserts them first.
    QList<qint32> m_pendingRows;
    QSet<qint32> m_pendingSet;
    // true while the painting is held; `rows` are those of the folder the row goes into.
    bool HoldPaintingWhileGrowing(int rows);
    // `added` is a row the model already holds that has not joined yet (0: none); rows before
    // it in the model take its place into account.
    void InsertPendingRows(qint32 added);
    void InsertNow(qint32 handle, int pos);
    void ShowGrowth();
};
