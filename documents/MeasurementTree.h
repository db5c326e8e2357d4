#pragma once
// The measurement tree as a model without widgets: nodes with stable 32-bit handles (0 = none),
// unique keys, captions, images, an overlay index and one data slot that the tree-item keeper
// fills with the node's curve. The tree widget binds to it through its signals; tests and the
// file code use it directly.
#include <QObject>
#include <QString>
#include <QStringList>
#include <QHash>
#include <memory>
#include <vector>

class MeasurementTree : public QObject {
    Q_OBJECT
public:
    // Where a new node goes relative to an existing one (the tree control's relations).
    enum Relation { First = 0, Last = 1, Next = 2, Previous = 3, Child = 4 };
    // Errors raised the way the tree control raised them.
    static constexpr qint32 ErrElementNotFound = 35601;
    static constexpr qint32 ErrKeyNotUnique = 35602;

    explicit MeasurementTree(QObject* parent = nullptr);
    ~MeasurementTree() override;

    // Adds a node. relative 0 adds a top-level node (Child and Last append, First prepends).
    // A key already in use raises 35602; an unknown relative raises 35601. Empty key = no key.
    qint32 Add(qint32 relative, Relation relation, const QString& key, const QString& text,
               const QString& image = QString());
    // Removes the node with all its descendants (their data slots are released with them).
    void Remove(qint32 handle);
    void Clear();

    bool Exists(qint32 handle) const;
    qint32 HandleByKey(const QString& key) const; // 0 when no node has the key (any letter case)
    qint32 Count() const;
    // Every key in display order (depth first), indexed from 1 by the callers: element 0 here.
    QStringList AllKeys() const;
    std::vector<qint32> AllHandles() const;

    QString Key(qint32 handle) const;
    QString Text(qint32 handle) const;
    void SetText(qint32 handle, const QString& text);
    QString Image(qint32 handle) const;
    void SetImage(qint32 handle, const QString& image);
    QString ExpandedImage(qint32 handle) const;
    void SetExpandedImage(qint32 handle, const QString& image);
    int Overlay(qint32 handle) const;          // 0 none, 1..3 overlay images
    void SetOverlay(qint32 handle, int overlay); // outside 0..3 raises 380 "Invalid property value"
    bool Bold(qint32 handle) const;
    void SetBold(qint32 handle, bool bold);
    // The text colour as 0x00BBGGRR; DefaultForeColor: the view's own text colour.
    static constexpr quint32 DefaultForeColor = 0xFFFFFFFFu;
    quint32 ForeColor(qint32 handle) const;
    void SetForeColor(qint32 handle, quint32 colour);
    bool Expanded(qint32 handle) const;
    void SetExpanded(qint32 handle, bool expanded);
    QString Tag(qint32 handle) const;
    void SetTag(qint32 handle, const QString& tag);

    qint32 Parent(qint32 handle) const;
    qint32 FirstChild(qint32 handle) const;
    qint32 LastChild(qint32 handle) const;
    qint32 NextSibling(qint32 handle) const;
    qint32 PreviousSibling(qint32 handle) const;
    // The node's place among its siblings, 0 for the first (the widget inserts its item there).
    int SiblingIndex(qint32 handle) const;
    qint32 FirstTopLevel() const;
    int ChildCount(qint32 handle) const;
    // True when the node has children or the program said it will have (an expand button for
    // nodes filled on demand).
    bool HasChildren(qint32 handle) const;
    void SetChildrenHint(qint32 handle, bool hasChildren);

    qint32 Selected() const;
    void SetSelected(qint32 handle); // 0 clears the selection

    // The data slot: the keeper stores the node's item here and owns that reference.
    std::shared_ptr<void> Data(qint32 handle) const;
    void SetData(qint32 handle, std::shared_ptr<void> data);

signals:
    void NodeAdded(qint32 handle);
    void NodeAboutToBeRemoved(qint32 handle); // sent for the removed subtree's top node
    void NodeChanged(qint32 handle);
    void Cleared();
    void SelectionChanged(qint32 handle);

private:
    struct Node;
    Node& At(qint32 handle);
    const Node& At(qint32 handle) const;
    void Link(qint32 handle, qint32 parent, qint32 before);
    void Unlink(qint32 handle);
    void Renumber(const std::vector<qint32>& siblings, size_t from);
    const std::vector<qint32>& SiblingsOf(const Node& node) const;
    void CollectSubtree(qint32 handle, std::vector<qint32>& out) const;
    void Walk(qint32 first, std::vector<qint32>& out) const;

    QHash<qint32, std::shared_ptr<Node>> m_nodes;
    QHash<QString, qint32> m_byKey; // upper-case key -> handle
    std::vector<qint32> m_top;
    qint32 m_nextHandle = 1;
    qint32 m_selected = 0;
};
