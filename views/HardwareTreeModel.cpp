#include "HardwareTreeModel.h"
#include "AppError.h"

namespace {
const QString kSource = QStringLiteral("tvHardware");

AppError NotFound(const QString& key) {
    Q_UNUSED(key);
    return AppError(HardwareTreeModel::ErrElementNotFound, kSource, QStringLiteral("Element not found"));
}
}

HardwareTreeModel::HardwareTreeModel(QObject* parent) : QObject(parent) {}
HardwareTreeModel::~HardwareTreeModel() = default;

void HardwareTreeModel::Clear() {
    m_entries.clear();
    m_top.clear();
    m_selected.clear();
    emit Changed();
}

HardwareTreeModel::Entry* HardwareTreeModel::EntryOf(const QString& key) {
    const auto it = m_entries.find(Norm(key));
    return it == m_entries.end() ? nullptr : it->second.get();
}

const HardwareTreeModel::Entry* HardwareTreeModel::EntryOf(const QString& key) const {
    const auto it = m_entries.find(Norm(key));
    return it == m_entries.end() ? nullptr : it->second.get();
}

HardwareTreeModel::Entry& HardwareTreeModel::Required(const QString& key, const char*) {
    Entry* e = EntryOf(key);
    if (!e) throw NotFound(key);
    return *e;
}

HardwareNode& HardwareTreeModel::Insert(const QString& parentKey, int position, const QString& key,
                                        const QString& text, const QString& image) {
    const QString norm = Norm(key);
    QStringList* siblings = &m_top;
    if (!parentKey.isEmpty()) {
        Entry* parent = EntryOf(parentKey);
        if (!parent) throw NotFound(parentKey);
        siblings = &parent->Children;
    }
    if (norm.isEmpty() || m_entries.count(norm))
        throw AppError(ErrKeyNotUnique, kSource, QStringLiteral("Key is not unique in collection"));
    auto entry = std::make_unique<Entry>();
    entry->Node.Key = key;
    entry->Node.Text = text;
    entry->Node.Image = image;
    entry->Parent = Norm(parentKey);
    HardwareNode& node = entry->Node;
    m_entries.emplace(norm, std::move(entry));
    if (position < 0 || position > siblings->size()) siblings->append(norm);
    else siblings->insert(position, norm);
    emit Changed();
    return node;
}

HardwareNode& HardwareTreeModel::Add(const QString& parentKey, const QString& key, const QString& text, const QString& image) {
    return Insert(parentKey, -1, key, text, image);
}

HardwareNode& HardwareTreeModel::InsertBefore(const QString& siblingKey, const QString& key, const QString& text,
                                              const QString& image) {
    const Entry* sibling = EntryOf(siblingKey);
    if (!sibling) throw NotFound(siblingKey);
    const QString parent = sibling->Parent;
    const QStringList& list = parent.isEmpty() ? m_top : EntryOf(parent)->Children;
    return Insert(parent, list.indexOf(Norm(siblingKey)), key, text, image);
}

bool HardwareTreeModel::Exists(const QString& key) const { return EntryOf(key) != nullptr; }

HardwareNode* HardwareTreeModel::Find(const QString& key) {
    Entry* e = EntryOf(key);
    return e ? &e->Node : nullptr;
}

const HardwareNode* HardwareTreeModel::Find(const QString& key) const {
    const Entry* e = EntryOf(key);
    return e ? &e->Node : nullptr;
}

HardwareNode& HardwareTreeModel::Node(const QString& key) { return Required(key, "Node").Node; }

void HardwareTreeModel::SetText(const QString& key, const QString& text) {
    QString& caption = Required(key, "SetText").Node.Text;
    if (caption == text) return;   // the same caption again: nothing to show
    caption = text;
    ++m_captionRevision;
    emit Changed();
}

void HardwareTreeModel::SetImage(const QString& key, const QString& image) {
    Required(key, "SetImage").Node.Image = image;
    emit Changed();
}

void HardwareTreeModel::SetExpandedImage(const QString& key, const QString& image) {
    Required(key, "SetExpandedImage").Node.ExpandedImage = image;
    emit Changed();
}

void HardwareTreeModel::SetBold(const QString& key, bool bold) {
    Required(key, "SetBold").Node.Bold = bold;
    emit Changed();
}

void HardwareTreeModel::SetExpanded(const QString& key, bool expanded) {
    Required(key, "SetExpanded").Node.Expanded = expanded;
    emit Changed();
}

void HardwareTreeModel::SetTag(const QString& key, const QVariant& tag) {
    Required(key, "SetTag").Node.Tag = tag;
    emit Changed();
}

void HardwareTreeModel::FinishGroup(const QString& key) {
    HardwareNode& n = Required(key, "FinishGroup").Node;
    n.ExpandedImage = QStringLiteral("MINUS");
    n.Bold = true;
    n.Expanded = true;
    emit Changed();
}

void HardwareTreeModel::DropSubtree(const QString& normKey) {
    const auto it = m_entries.find(normKey);
    if (it == m_entries.end()) return;
    const QStringList children = it->second->Children;
    for (const QString& c : children) DropSubtree(c);
    if (m_selected == normKey) m_selected.clear();
    m_entries.erase(normKey);
}

void HardwareTreeModel::Remove(const QString& key) {
    Entry& e = Required(key, "Remove");
    const QString norm = Norm(key);
    if (e.Parent.isEmpty()) m_top.removeAll(norm);
    else if (Entry* p = EntryOf(e.Parent)) p->Children.removeAll(norm);
    DropSubtree(norm);
    emit Changed();
}

QString HardwareTreeModel::Parent(const QString& key) const {
    const Entry* e = EntryOf(key);
    if (!e || e->Parent.isEmpty()) return QString();
    return EntryOf(e->Parent)->Node.Key;
}

QStringList HardwareTreeModel::Children(const QString& key) const {
    const QStringList* list = &m_top;
    if (!key.isEmpty()) {
        const Entry* e = EntryOf(key);
        if (!e) return {};
        list = &e->Children;
    }
    QStringList out;
    out.reserve(list->size());
    for (const QString& c : *list) out << EntryOf(c)->Node.Key;
    return out;
}

int HardwareTreeModel::Count() const { return static_cast<int>(m_entries.size()); }

int HardwareTreeModel::Level(const QString& key) const {
    const Entry* e = EntryOf(key);
    if (!e) return -1;
    int level = 0;
    while (!e->Parent.isEmpty()) {
        e = EntryOf(e->Parent);
        ++level;
    }
    return level;
}

void HardwareTreeModel::SetSelected(const QString& key) {
    const QString norm = Exists(key) ? Norm(key) : QString();
    if (norm == m_selected) return;
    m_selected = norm;
    emit Changed();
}

void HardwareTreeModel::KeysOf(const QStringList& keys, QStringList& out) const {
    for (const QString& k : keys) {
        const Entry* e = EntryOf(k);
        out << e->Node.Key;
        KeysOf(e->Children, out);
    }
}

QStringList HardwareTreeModel::Keys() const {
    QStringList out;
    KeysOf(m_top, out);
    return out;
}

void HardwareTreeModel::DumpSubtree(const QString& normKey, int level, QString& out) const {
    const Entry* e = EntryOf(normKey);
    const HardwareNode& n = e->Node;
    out += QString(level * 2, QLatin1Char(' ')) + n.Key + QStringLiteral(" | ") + n.Text + QStringLiteral(" | ") + n.Image +
           QStringLiteral(" | ") + n.Tag.toString() + QLatin1Char('\n');
    for (const QString& c : e->Children) DumpSubtree(c, level + 1, out);
}

QString HardwareTreeModel::Dump() const {
    QString out;
    for (const QString& k : m_top) DumpSubtree(k, 0, out);
    return out;
}
