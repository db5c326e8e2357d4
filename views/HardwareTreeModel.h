#pragma once
// The hardware tree's nodes, kept by key (no widget): the builders, the refresh and the clicks
// work on this model and HardwareTreeView shows it in tvHardware. Keys are unique in the whole
// tree and compared without regard to case, as the tree control did; every operation finds
// a node by its key.
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <map>
#include <memory>

struct HardwareNode {
    QString Key, Text, Image, ExpandedImage;
    bool Bold = false, Expanded = false;
    QVariant Tag;
};

class HardwareTreeModel : public QObject {
    Q_OBJECT
public:
    // The tree control's error numbers: no node with the key / the key is taken already.
    static constexpr qint32 ErrElementNotFound = 35601;
    static constexpr qint32 ErrKeyNotUnique = 35602;

    explicit HardwareTreeModel(QObject* parent = nullptr);
    ~HardwareTreeModel() override;

    void Clear();
    // Appends `key` as the last child of `parentKey` ("" = top level). Duplicate key: AppError
    // 35602; missing parent: AppError 35601.
    HardwareNode& Add(const QString& parentKey, const QString& key, const QString& text, const QString& image = {});
    // Inserts `key` just before its sibling `siblingKey` (same parent).
    HardwareNode& InsertBefore(const QString& siblingKey, const QString& key, const QString& text, const QString& image = {});
    bool Exists(const QString& key) const;
    HardwareNode* Find(const QString& key);     // nullptr when absent
    const HardwareNode* Find(const QString& key) const;
    HardwareNode& Node(const QString& key);     // AppError 35601 when absent
    void SetText(const QString& key, const QString& text);   // 35601 when absent
    // Removes the node and everything below it; 35601 when absent.
    void Remove(const QString& key);
    QString Parent(const QString& key) const;   // "" for a top-level node or an unknown key
    QStringList Children(const QString& key) const;   // in order; "" gives the top level
    int Count() const;
    // Golden text: one line per node in tree order, two blanks of indent per level, then
    // key | caption | image | tag.
    QString Dump() const;

    // ---- further members (added after the first release; the above stay as they are)
    // Every key in tree order (parents before their children, siblings in order).
    QStringList Keys() const;
    // Setters of a node's look; each raises Changed. AppError 35601 when absent.
    void SetImage(const QString& key, const QString& image);
    void SetExpandedImage(const QString& key, const QString& image);
    void SetBold(const QString& key, bool bold);
    void SetExpanded(const QString& key, bool expanded);
    void SetTag(const QString& key, const QVariant& tag);
    // Group look: expanded image MINUS, bold, expanded.
    void FinishGroup(const QString& key);
    // After direct edits through the reference that Add/Node return.
    void NotifyChanged() { emit Changed(); }
    // Counts the captions SetText changed: a refresh that writes the same captions again (a
    // map refreshes the tree at every point) changes nothing and need not fit the pane again.
    quint64 CaptionRevision() const { return m_captionRevision; }
    // Depth of a node: 0 for top level, -1 when absent.
    int Level(const QString& key) const;
    // The selected node's key ("" none); the view keeps it in step with the widget.
    QString Selected() const { return m_selected; }
    void SetSelected(const QString& key);

signals:
    void Changed();

private:
    quint64 m_captionRevision = 0;
    struct Entry {
        HardwareNode Node;
        QString Parent;          // upper-case key of the parent, "" at top level
        QStringList Children;    // upper-case keys
    };
    static QString Norm(const QString& key) { return key.toUpper(); }
    Entry* EntryOf(const QString& key);
    const Entry* EntryOf(const QString& key) const;
    Entry& Required(const QString& key, const char* operation);
    HardwareNode& Insert(const QString& parentKey, int position, const QString& key, const QString& text, const QString& image);
    void DropSubtree(const QString& normKey);
    void DumpSubtree(const QString& normKey, int level, QString& out) const;
    void KeysOf(const QStringList& keys, QStringList& out) const;

    std::map<QString, std::unique_ptr<Entry>> m_entries;
    QStringList m_top;
    QString m_selected;
};
