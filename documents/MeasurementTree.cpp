/*
 * Keeps the measurement tree as a table of nodes keyed by handle. Each node lists its children's
 * handles in display order, and m_top holds the top-level row. Add checks the key and the
 * relative, makes the node and links it into its parent's row. Link and Unlink keep each node's
 * Index equal to its place in that row, and the sibling lookups depend on that. Keys are matched
 * in upper case through m_byKey, and any unknown handle reaches At, which raises 35601.
 */
#include "MeasurementTree.h"
#include "AppError.h"
#include <algorithm>

struct MeasurementTree::Node {
    qint32 Handle = 0;
    // 0 places the node in m_top rather than in a parent's Children.
    qint32 Parent = 0;
    // The node's place among its parent's children (or the top-level nodes), kept exact on every
    // link and unlink, so a sibling step is a lookup rather than a search of the whole row.
    qint32 Index = 0;
    // Handles in display order; Index of each entry equals its position here.
    std::vector<qint32> Children;
    QString Key, Text, Image, ExpandedImage, Tag;
    int Overlay = 0;
    quint32 ForeColor = DefaultForeColor;
    bool Bold = false, Expanded = false, ChildrenHint = false;
    // The node's one reference to its item; it is released when the node itself is destroyed.
    std::shared_ptr<void> Data;
};

namespace {
AppError NotFound() {
    return AppError(MeasurementTree::ErrElementNotFound, QStringLiteral("TreeView"), QStringLiteral("Element not found"));
}
}

MeasurementTree::MeasurementTree(QObject* parent) : QObject(parent) {}
MeasurementTree::~MeasurementTree() = default;

MeasurementTree::Node& MeasurementTree::At(qint32 handle) {
    auto it = m_nodes.find(handle);
    if (it == m_nodes.end()) throw NotFound();
    return **it;
}
const MeasurementTree::Node& MeasurementTree::At(qint32 handle) const {
    auto it = m_nodes.find(handle);
    if (it == m_nodes.end()) throw NotFound();
    return **it;
}

// Both the key check and the relative lookup run before anything is created, so a failing Add
// leaves the tree unchanged. A duplicate key is reported as 35602 even when the relative is also
// unknown.
qint32 MeasurementTree::Add(qint32 relative, Relation relation, const QString& key, const QString& text, const QString& image) {
    const QString ukey = key.toUpper();
    if (!key.isEmpty() && m_byKey.contains(ukey))
        throw AppError(ErrKeyNotUnique, QStringLiteral("TreeView"), QStringLiteral("Key is not unique in collection"));
    qint32 parent = 0;
    qint32 before = -1; // -1: append at the end of the parent's children
    if (relative != 0) {
        const Node& rel = At(relative);
        switch (relation) {
        // Last with a relative appends to the relative's own row (its parent's children), not
        // below it.
        case Child: case Last: parent = relation == Child ? relative : rel.Parent; break;
        case First: parent = rel.Parent; before = 0; break;
        case Next: case Previous:
            parent = rel.Parent;
            // Example: for a relative at Index 2, Next inserts at 3 and Previous at 2, pushing the
            // relative to 3.
            before = relation == Next ? rel.Index + 1 : rel.Index;
            break;
        }
    } else if (relation == First) {
        before = 0;
    }
    auto node = std::make_shared<Node>();
    // Handles only grow, and Clear does not reset the counter, so a stale handle never names a
    // newer node.
    node->Handle = m_nextHandle++;
    node->Key = key;
    node->Text = text;
    node->Image = image;
    m_nodes.insert(node->Handle, node);
    if (!key.isEmpty()) m_byKey.insert(ukey, node->Handle);
    // Linked before NodeAdded, so a listener can already ask for the node's parent and
    // SiblingIndex.
    Link(node->Handle, parent, before);
    emit NodeAdded(node->Handle);
    return node->Handle;
}

// Renumbers the siblings from position `from` on: only those after an insertion or removal
// move, so appending (how runs grow the tree) renumbers nothing.
void MeasurementTree::Renumber(const std::vector<qint32>& sibs, size_t from) {
    for (size_t i = from; i < sibs.size(); ++i) At(sibs[i]).Index = static_cast<qint32>(i);
}

void MeasurementTree::Link(qint32 handle, qint32 parent, qint32 before) {
    auto& sibs = parent ? At(parent).Children : m_top;
    size_t at = sibs.size();
    // Any before outside the row appends. Example: row [5,7,9] with before 1 gives [5,h,7,9], and
    // Renumber sets h=1, 7=2, 9=3.
    if (before >= 0 && before < static_cast<qint32>(sibs.size())) at = static_cast<size_t>(before);
    sibs.insert(sibs.begin() + static_cast<std::ptrdiff_t>(at), handle);
    At(handle).Parent = parent;
    Renumber(sibs, at);
}

void MeasurementTree::Unlink(qint32 handle) {
    const Node& node = At(handle);
    auto& sibs = node.Parent ? At(node.Parent).Children : m_top;
    // Relies on Index being exact; a stale Index would erase the wrong sibling.
    const size_t at = static_cast<size_t>(node.Index);
    sibs.erase(sibs.begin() + static_cast<std::ptrdiff_t>(at));
    Renumber(sibs, at);
}

void MeasurementTree::CollectSubtree(qint32 handle, std::vector<qint32>& out) const {
    out.push_back(handle);
    for (qint32 c : At(handle).Children) CollectSubtree(c, out);
}

void MeasurementTree::Remove(qint32 handle) {
    (void)At(handle);
    emit NodeAboutToBeRemoved(handle);
    std::vector<qint32> doomed;
    CollectSubtree(handle, doomed);
    // Only the subtree's top leaves a row; the descendants disappear with their map entries below.
    Unlink(handle);
    // Keep the nodes alive until the bookkeeping is done: releasing a data slot can end an
    // item whose end of life asks the tree about itself.
    std::vector<std::shared_ptr<Node>> hold;
    for (qint32 h : doomed) {
        auto node = m_nodes.take(h);
        if (!node->Key.isEmpty()) m_byKey.remove(node->Key.toUpper());
        // The selection drops to 0 here without a SelectionChanged signal.
        if (m_selected == h) m_selected = 0;
        hold.push_back(std::move(node));
    }
}

void MeasurementTree::Clear() {
    // The nodes are moved out so the maps are empty before any node, and its data slot, is
    // destroyed.
    auto nodes = std::move(m_nodes);
    m_nodes.clear();
    m_byKey.clear();
    m_top.clear();
    m_selected = 0;
    nodes.clear();
    emit Cleared();
}

bool MeasurementTree::Exists(qint32 handle) const { return m_nodes.contains(handle); }

qint32 MeasurementTree::HandleByKey(const QString& key) const {
    // An empty key never matches, even though keyless nodes exist.
    if (key.isEmpty()) return 0;
    return m_byKey.value(key.toUpper(), 0);
}

qint32 MeasurementTree::Count() const { return static_cast<qint32>(m_nodes.size()); }

void MeasurementTree::Walk(qint32 first, std::vector<qint32>& out) const { CollectSubtree(first, out); }

std::vector<qint32> MeasurementTree::AllHandles() const {
    std::vector<qint32> out;
    // Depth first, each parent before its children, top-level rows in order.
    for (qint32 h : m_top) Walk(h, out);
    return out;
}

QStringList MeasurementTree::AllKeys() const {
    QStringList keys;
    // A keyless node adds an empty string, so positions match AllHandles and the list length
    // equals Count.
    for (qint32 h : AllHandles()) keys << At(h).Key;
    return keys;
}

QString MeasurementTree::Key(qint32 h) const { return At(h).Key; }
QString MeasurementTree::Text(qint32 h) const { return At(h).Text; }
void MeasurementTree::SetText(qint32 h, const QString& t) { At(h).Text = t; emit NodeChanged(h); }
QString MeasurementTree::Image(qint32 h) const { return At(h).Image; }
void MeasurementTree::SetImage(qint32 h, const QString& i) { At(h).Image = i; emit NodeChanged(h); }
QString MeasurementTree::ExpandedImage(qint32 h) const { return At(h).ExpandedImage; }
void MeasurementTree::SetExpandedImage(qint32 h, const QString& i) { At(h).ExpandedImage = i; emit NodeChanged(h); }
int MeasurementTree::Overlay(qint32 h) const { return At(h).Overlay; }
void MeasurementTree::SetOverlay(qint32 h, int overlay) {
    // The range is checked before the handle, so a bad value on an unknown handle raises 380.
    if (overlay < 0 || overlay > 3)
        throw AppError(380, QStringLiteral("TreeView"), QStringLiteral("Invalid property value"));
    At(h).Overlay = overlay;
    emit NodeChanged(h);
}
bool MeasurementTree::Bold(qint32 h) const { return At(h).Bold; }
quint32 MeasurementTree::ForeColor(qint32 h) const { return At(h).ForeColor; }
void MeasurementTree::SetForeColor(qint32 h, quint32 colour) {
    At(h).ForeColor = colour;
    emit NodeChanged(h);
}
void MeasurementTree::SetBold(qint32 h, bool b) { At(h).Bold = b; emit NodeChanged(h); }
bool MeasurementTree::Expanded(qint32 h) const { return At(h).Expanded; }
void MeasurementTree::SetExpanded(qint32 h, bool e) { At(h).Expanded = e; emit NodeChanged(h); }
QString MeasurementTree::Tag(qint32 h) const { return At(h).Tag; }
// Sends no NodeChanged, unlike the displayed properties; SetData below does the same.
void MeasurementTree::SetTag(qint32 h, const QString& t) { At(h).Tag = t; }

qint32 MeasurementTree::Parent(qint32 h) const { return At(h).Parent; }
qint32 MeasurementTree::FirstChild(qint32 h) const { const auto& c = At(h).Children; return c.empty() ? 0 : c.front(); }
qint32 MeasurementTree::LastChild(qint32 h) const { const auto& c = At(h).Children; return c.empty() ? 0 : c.back(); }

const std::vector<qint32>& MeasurementTree::SiblingsOf(const Node& node) const {
    return node.Parent ? At(node.Parent).Children : m_top;
}

qint32 MeasurementTree::NextSibling(qint32 h) const {
    const Node& node = At(h);
    const auto& sibs = SiblingsOf(node);
    const size_t next = static_cast<size_t>(node.Index) + 1;
    return next < sibs.size() ? sibs[next] : 0;
}

qint32 MeasurementTree::PreviousSibling(qint32 h) const {
    const Node& node = At(h);
    // The first sibling (Index 0) has no previous one and gives 0.
    return node.Index > 0 ? SiblingsOf(node)[static_cast<size_t>(node.Index) - 1] : 0;
}

int MeasurementTree::SiblingIndex(qint32 h) const { return At(h).Index; }

qint32 MeasurementTree::FirstTopLevel() const { return m_top.empty() ? 0 : m_top.front(); }
int MeasurementTree::ChildCount(qint32 h) const { return static_cast<int>(At(h).Children.size()); }
// ChildrenHint lets an empty node still report children, so it shows an expand button.
bool MeasurementTree::HasChildren(qint32 h) const { const Node& n = At(h); return !n.Children.empty() || n.ChildrenHint; }
void MeasurementTree::SetChildrenHint(qint32 h, bool b) { At(h).ChildrenHint = b; emit NodeChanged(h); }

qint32 MeasurementTree::Selected() const { return m_selected; }
void MeasurementTree::SetSelected(qint32 h) {
    // A nonzero handle must exist; an unchanged selection sends no signal.
    if (h != 0) (void)At(h);
    if (m_selected == h) return;
    m_selected = h;
    emit SelectionChanged(h);
}

// The caller gets a shared reference, which keeps the item alive even after the node is removed.
std::shared_ptr<void> MeasurementTree::Data(qint32 h) const { return At(h).Data; }
void MeasurementTree::SetData(qint32 h, std::shared_ptr<void> data) { At(h).Data = std::move(data); }
