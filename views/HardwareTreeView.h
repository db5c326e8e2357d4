#pragma once
// Shows the hardware-tree model in a tree widget (tvHardware): one widget item per node, kept
// in step with the model by key (caption, picture by image key, the expanded picture while
// expanded, bold, expanded state, selection). Expanding or collapsing in the widget writes the
// state back to the model. A press on a node reports NodeMouseDown, the click NodeClick, both
// with the node's key; a press on an empty area reports EmptyAreaMouseDown. The keys move the
// selection and nothing more; Return, Enter or Space on the node the keyboard stands on report
// NodeKeyClick with its key, the keyboard's click on it (once however long the key is held).
// A model without a selected node clears the widget's selection but keeps its current item, so
// the keyboard keeps its place after a click. The place is kept by key: a node removed and added
// again (a group rebuilt after a window opened from it changed what it shows, or the whole tree
// rebuilt) takes the place back; while the node is missing the place is on its nearest group.
#include <QHash>
#include <QIcon>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class HardwareTreeModel;
class QTreeWidget;
class QTreeWidgetItem;
class QEvent;

class HardwareTreeView : public QObject {
    Q_OBJECT
public:
    static constexpr int KeyRole = 0x0100 + 11;

    HardwareTreeView(HardwareTreeModel& model, QTreeWidget& widget, std::function<QIcon(const QString& key)> iconFor,
                     QObject* parent = nullptr);
    ~HardwareTreeView() override;

    // Brings the widget in step with the model (done on every change of the model).
    void Sync();
    QTreeWidgetItem* ItemOf(const QString& key) const;
    static QString KeyOf(const QTreeWidgetItem* item);
    // Scrolls a node into view.
    void EnsureVisible(const QString& key);

signals:
    void NodeMouseDown(const QString& key, int button);
    void EmptyAreaMouseDown(int button);
    void NodeClick(const QString& key);
    void NodeKeyClick(const QString& key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Fill(QTreeWidgetItem* item, const QString& key);
    void Forget(QTreeWidgetItem* item);
    void OnExpandState(QTreeWidgetItem* item, bool expanded);
    void RememberPlace(QTreeWidgetItem* item);
    void RestorePlace();

    HardwareTreeModel& m_model;
    QTreeWidget& m_widget;
    std::function<QIcon(const QString&)> m_iconFor;
    QObject* m_viewport = nullptr;              // the widget's viewport (filtered)
    QHash<QString, QTreeWidgetItem*> m_items;   // by upper-case key
    QStringList m_place;   // the keyboard's node and its groups up to the root (upper-case keys)
    int m_syncing = 0;
};
