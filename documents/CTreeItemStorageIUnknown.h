#pragma once
// The tree-item keeper: ties every node of the measurement tree to its CTreeItem. The node's
// data slot holds the keeper's counted reference to the item for as long as the node carries
// it, so a tree builder creates an item, presets it, hands it over and drops its own reference.
// A node is addressed by its handle (a 32-bit integer) or by its key (a string); any other key
// is fatal. One keeper exists, made by the main window at load and destroyed late in its
// shutdown, before the working store is released, so every item can still remove its stream.
#include <QString>
#include <QVariant>
#include <memory>

class CTreeItem;
class MeasurementTree;

class CTreeItemStorageIUnknown {
public:
    CTreeItemStorageIUnknown() = default;
    ~CTreeItemStorageIUnknown(); // runs Clear
    CTreeItemStorageIUnknown(const CTreeItemStorageIUnknown&) = delete;
    CTreeItemStorageIUnknown& operator=(const CTreeItemStorageIUnknown&) = delete;

    // Members in slot order.
    // Gives the node the item (replacing and releasing the one it had).
    void SetItemData(const QVariant& vItemIndex, const std::shared_ptr<CTreeItem>& cData);
    void SetItemData(qint32 handle, const std::shared_ptr<CTreeItem>& cData) { SetItemData(QVariant(handle), cData); }
    void SetItemData(const QString& key, const std::shared_ptr<CTreeItem>& cData) { SetItemData(QVariant(key), cData); }
    void SetItemData(const char* key, const std::shared_ptr<CTreeItem>& cData) { SetItemData(QString::fromUtf8(key), cData); }
    // The node's item, or nullptr when it has none.
    std::shared_ptr<CTreeItem> ItemData(const QVariant& vItemIndex) const;
    std::shared_ptr<CTreeItem> ItemData(qint32 handle) const { return ItemData(QVariant(handle)); }
    std::shared_ptr<CTreeItem> ItemData(const QString& key) const { return ItemData(QVariant(key)); }
    std::shared_ptr<CTreeItem> ItemData(const char* key) const { return ItemData(QString::fromUtf8(key)); }
    void Initialise(MeasurementTree& tvThis);
    // Drops the node's item; with fRemoveFromControl also removes the node (and its children,
    // whose items go with them).
    void RemoveItem(const QVariant& vItemIndex, bool fRemoveFromControl);
    void RemoveItem(qint32 handle, bool fRemoveFromControl) { RemoveItem(QVariant(handle), fRemoveFromControl); }
    void RemoveItem(const QString& key, bool fRemoveFromControl) { RemoveItem(QVariant(key), fRemoveFromControl); }
    void RemoveItem(const char* key, bool fRemoveFromControl) { RemoveItem(QString::fromUtf8(key), fRemoveFromControl); }
    // Drops every node's item (later siblings before a node, children before their parent)
    // and empties the tree; the log says how many items it released, in one line.
    void Clear();

private:
    // The stored reference back as an item; the stored reference stays.
    static std::shared_ptr<CTreeItem> ObjectFromPtr(const std::shared_ptr<void>& address);
    // Releases the items of the chain from `handle` on and of their subtrees; how many.
    qint64 InOrder(qint32 handle);
    MeasurementTree& Tree(const char* member) const;
    // The handle of a key; false for a key of another kind.
    bool Resolve(const QVariant& key, qint32& handle) const;
    QString Describe(qint32 handle, const QString& separator, bool named) const;

    MeasurementTree* m_tree = nullptr;
};
