#include "CTreeItemStorageIUnknown.h"
#include "AppError.h"
#include "CTreeItem.h"
#include "MDebug.h"
#include "MGlobalsFatal.h"
#include "MeasurementTree.h"


CTreeItemStorageIUnknown::~CTreeItemStorageIUnknown() {
    if (!m_tree) return;
    try {
        Clear();
    } catch (...) {
        // Ending: the tree may already be gone with its window.
    }
}

MeasurementTree& CTreeItemStorageIUnknown::Tree(const char* member) const {
    if (!m_tree)
        throw AppError(91, QStringLiteral("CTreeItemStorageIUnknown.") + QLatin1String(member),
                       QStringLiteral("Object variable or With block variable not set"));
    return *m_tree;
}

void CTreeItemStorageIUnknown::Initialise(MeasurementTree& tvThis) { m_tree = &tvThis; }

bool CTreeItemStorageIUnknown::Resolve(const QVariant& key, qint32& handle) const {
    handle = 0;
    switch (key.typeId()) {
    case QMetaType::Int:
        handle = key.toInt();
        return true;
    case QMetaType::QString:
        // A key that names no node gives handle 0, which the tree refuses with its own error.
        handle = m_tree->HandleByKey(key.toString());
        return true;
    default:
        return false;
    }
}

// "<h>, <key>, <text>" or "lItemIndex = <h>, ItemKey = <key>, ItemText = <text>". A handle the
// tree does not know (0 after a bad key) has no key or text.
QString CTreeItemStorageIUnknown::Describe(qint32 h, const QString& separator, bool named) const {
    const bool known = m_tree && m_tree->Exists(h);
    const QString key = known ? m_tree->Key(h) : QString();
    const QString text = known ? m_tree->Text(h) : QString();
    if (named) return QStringLiteral("lItemIndex = %1, ItemKey = %2, ItemText = %3").arg(h).arg(key, text);
    return QString::number(h) + separator + key + separator + text;
}

std::shared_ptr<CTreeItem> CTreeItemStorageIUnknown::ObjectFromPtr(const std::shared_ptr<void>& address) {
    return std::static_pointer_cast<CTreeItem>(address);
}

void CTreeItemStorageIUnknown::SetItemData(const QVariant& vItemIndex, const std::shared_ptr<CTreeItem>& cData) {
    MeasurementTree& tree = Tree("ItemData");
    qint32 h = 0;
    if (!Resolve(vItemIndex, h)) {
        MGlobals::FatalError(QStringLiteral("CTreeItemStorageIUnknown.[Let].ItemData: invalid key, ") +
                                 Describe(0, QString(), true));
        return;
    }
    // The new reference is taken before the old one goes, so an item given again to its own
    // node never ends in between.
    std::shared_ptr<void> keep = cData;
    std::shared_ptr<void> old = tree.Data(h);
    if (old) {
        tree.SetData(h, nullptr);
        old.reset(); // the item ends here when nothing else holds it
        MDebug::Log(QStringLiteral("CTreeItemStorageIUnknown.[Let].ItemData: released, ") + Describe(h, QString(), true));
    }
    MDebug::Log(QStringLiteral("CTreeItemStorageIUnknown.[Let].ItemData: added, ") + Describe(h, QString(), true));
    tree.SetData(h, std::move(keep));
}

std::shared_ptr<CTreeItem> CTreeItemStorageIUnknown::ItemData(const QVariant& vItemIndex) const {
    MeasurementTree& tree = Tree("ItemData");
    qint32 h = 0;
    if (!Resolve(vItemIndex, h)) {
        MGlobals::FatalError(QStringLiteral("CTreeItemStorageIUnknown.[Get].ItemData: invalid key, ") +
                                 Describe(0, QString(), true));
        return nullptr;
    }
    const std::shared_ptr<void> address = tree.Data(h);
    return address ? ObjectFromPtr(address) : nullptr;
}

void CTreeItemStorageIUnknown::RemoveItem(const QVariant& vItemIndex, bool fRemoveFromControl) {
    MeasurementTree& tree = Tree("RemoveItem");
    qint32 h = 0;
    if (!Resolve(vItemIndex, h)) {
        MDebug::LogMessage(QStringLiteral("CTreeItemStorageIUnknown.RemoveItem: invalid key ") +
                               Describe(0, QStringLiteral(", "), false), MDebug::Critical);
        MGlobals::FatalError(QString());
        return;
    }
    const QString who = Describe(h, QStringLiteral(", "), false);
    std::shared_ptr<void> old = tree.Data(h);
    if (old) {
        tree.SetData(h, nullptr);
        old.reset();
        MDebug::Log(QStringLiteral("CTreeItemStorageIUnknown.RemoveItem: ") + who);
    }
    if (fRemoveFromControl) {
        MDebug::Log(QStringLiteral("CTreeItemStorageIUnknown.RemoveItem: removing item from TreeView ") + who);
        tree.Remove(h);
    }
}

void CTreeItemStorageIUnknown::Clear() {
    MeasurementTree& tree = Tree("Clear");
    MDebug::Log(QStringLiteral("CTreeItemStorageIUnknown.Clear: clearing measurement tree"));
    // One line for all the items released: a line each (a stat and a write of the log) made the
    // end of a 4,000-decay set's session wait for 4,000 of them.
    qint64 released = 0;
    if (const qint32 first = tree.FirstTopLevel(); first != 0) released = InOrder(first);
    if (released > 0)
        MDebug::Log(QStringLiteral("CTreeItemStorageIUnknown.InOrder: released %1 item%2").arg(released).arg(released == 1 ? "" : "s"));
    tree.Clear();
    MDebug::Log(QStringLiteral("CTreeItemStorageIUnknown.Clear: measurement tree cleared OK"));
}

qint64 CTreeItemStorageIUnknown::InOrder(qint32 h) {
    MeasurementTree& tree = *m_tree;
    // Iterative over the sibling chain (a long run of top-level items must not deepen the
    // stack), visiting the chain from its end so later siblings go first.
    std::vector<qint32> chain;
    for (qint32 s = h; s != 0; s = tree.NextSibling(s)) chain.push_back(s);
    qint64 released = 0;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const qint32 node = *it;
        if (const qint32 child = tree.FirstChild(node); child != 0) released += InOrder(child);
        std::shared_ptr<void> item = tree.Data(node);
        if (item) {
            tree.SetData(node, nullptr);
            item.reset();
            ++released;
        }
    }
    return released;
}
