#include "Registry.h"
#include "OwnFileRead.h"
#include "Hive.h"
#include <QDir>
#include <QFile>
#include <QMutexLocker>
#include <algorithm>
#include <memory>

namespace Reg {

namespace {
const QStringList kClassesPrefix{QStringLiteral("SOFTWARE"), QStringLiteral("Classes")};

// Within the platform's bounds: what a hive holds must read back (see Hive.h).
bool KeyPathFits(const QStringList& components) {
    if (components.size() > MaxKeyDepth) return false;
    for (const QString& c : components)
        if (c.size() > MaxKeyNameChars) return false;
    return true;
}

HiveKey* Walk(const HiveKey& root, const QStringList& components) {
    HiveKey* key = const_cast<HiveKey*>(&root);
    for (const QString& c : components) {
        key = key->SubKey(c);
        if (!key) return nullptr;
    }
    return key;
}

// Walks down, adding the keys that are missing.
HiveKey* WalkCreate(HiveKey& root, const QStringList& components, bool& changed) {
    HiveKey* key = &root;
    for (const QString& c : components) {
        HiveKey* sub = key->SubKey(c);
        if (!sub) {
            auto fresh = std::make_unique<HiveKey>();
            fresh->Name = c;
            sub = fresh.get();
            key->SubKeys.emplace(HiveKey::Fold(c), std::move(fresh));
            changed = true;
        }
        key = sub;
    }
    return key;
}
} // namespace

Registry::Registry(const QString& rootFolder)
    : m_rootFolder(QDir(rootFolder).absolutePath()),
      m_machine(std::make_unique<Hive>(m_rootFolder + QStringLiteral("/HKLM.hive"))),
      m_user(std::make_unique<Hive>(m_rootFolder + QStringLiteral("/HKCU.hive"))),
      m_users(std::make_unique<Hive>(m_rootFolder + QStringLiteral("/HKU.hive"))) {}

Registry::~Registry() = default;

QStringList Registry::SplitPath(const QString& path) {
    return path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

bool Registry::Resolve(quint32 root, const QString& path, Target& target) {
    target.components = SplitPath(path);
    target.isRoot = target.components.isEmpty();
    switch (root) {
    case HKEY_LOCAL_MACHINE: target.hive = m_machine.get(); break;
    case HKEY_CURRENT_USER: target.hive = m_user.get(); break;
    case HKEY_USERS: target.hive = m_users.get(); break;
    case HKEY_CLASSES_ROOT:
        target.hive = m_machine.get();
        target.components = kClassesPrefix + target.components;
        break;
    default: return false;
    }
    return true;
}

QString Registry::HiveFilePath(quint32 root) const {
    switch (root) {
    case HKEY_LOCAL_MACHINE:
    case HKEY_CLASSES_ROOT: return m_machine->FilePath();
    case HKEY_CURRENT_USER: return m_user->FilePath();
    case HKEY_USERS: return m_users->FilePath();
    default: return QString();
    }
}

const HiveKey* Registry::FindForRead(const Target& target) {
    const HiveKey& root = target.hive->Root();
    const HiveKey* key = Walk(root, target.components);
    if (!key && target.isRoot) {
        // HKEY_CLASSES_ROOT opens even before anything was registered below it.
        static const HiveKey empty;
        return &empty;
    }
    return key;
}

long Registry::OpenKey(quint32 root, const QString& path, Access access) {
    QMutexLocker locker(&m_mutex);
    Target t;
    if (!Resolve(root, path, t)) return ERROR_INVALID_HANDLE;
    if (access == Access::Read) return FindForRead(t) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    if (FindForRead(t)) return t.hive->WriteAccess();   // nothing to change: no lock needed
    return t.hive->Modify([&](HiveKey& hiveRoot, bool&) -> long {
        return (Walk(hiveRoot, t.components) || t.isRoot) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
}

QString Registry::WriteRefusal(quint32 root) {
    QMutexLocker locker(&m_mutex);
    Target t;
    if (!Resolve(root, QString(), t)) return QString();
    return t.hive->WriteRefusal();
}

long Registry::CreateKey(quint32 root, const QString& path, bool* created) {
    QMutexLocker locker(&m_mutex);
    if (created) *created = false;
    Target t;
    if (!Resolve(root, path, t)) return ERROR_INVALID_HANDLE;
    if (!KeyPathFits(t.components)) return ERROR_INVALID_PARAMETER;
    if (FindForRead(t)) return t.hive->WriteAccess();   // opening an existing key changes nothing
    // Shared, not borrowed: a change that waits for the file may run again after this returns.
    const auto made = std::make_shared<bool>(false);
    const long rc = t.hive->Modify([components = t.components, made](HiveKey& hiveRoot, bool& changed) -> long {
        bool added = false;
        WalkCreate(hiveRoot, components, added);
        if (added) changed = *made = true;
        return ERROR_SUCCESS;
    });
    if (created) *created = *made && rc == ERROR_SUCCESS;
    return rc;
}

long Registry::DeleteKey(quint32 root, const QString& path) {
    QMutexLocker locker(&m_mutex);
    Target t;
    if (!Resolve(root, path, t)) return ERROR_INVALID_HANDLE;
    if (t.isRoot) return ERROR_ACCESS_DENIED;
    return t.hive->Modify([components = t.components](HiveKey& hiveRoot, bool& changed) -> long {
        HiveKey* parent = Walk(hiveRoot, components.mid(0, components.size() - 1));
        HiveKey* key = parent ? parent->SubKey(components.last()) : nullptr;
        if (!key) return ERROR_FILE_NOT_FOUND;
        if (!key->SubKeys.empty()) return ERROR_ACCESS_DENIED;
        parent->SubKeys.erase(HiveKey::Fold(components.last()));
        changed = true;
        return ERROR_SUCCESS;
    });
}

long Registry::QueryValue(quint32 root, const QString& path, const QString& name, quint32* type, QByteArray* data) {
    QMutexLocker locker(&m_mutex);
    Target t;
    if (!Resolve(root, path, t)) return ERROR_INVALID_HANDLE;
    const HiveKey* key = FindForRead(t);
    if (!key) return ERROR_FILE_NOT_FOUND;
    const HiveValue* value = key->Value(name);
    if (!value) return ERROR_FILE_NOT_FOUND;
    if (type) *type = value->Type;
    if (data) *data = value->Data;
    return ERROR_SUCCESS;
}

long Registry::SetValue(quint32 root, const QString& path, const QString& name, quint32 type, const QByteArray& data) {
    QMutexLocker locker(&m_mutex);
    Target t;
    if (!Resolve(root, path, t)) return ERROR_INVALID_HANDLE;
    if (name.size() > MaxValueNameChars || data.size() > MaxValueBytes || !KeyPathFits(t.components))
        return ERROR_INVALID_PARAMETER;
    return t.hive->Modify([components = t.components, isRoot = t.isRoot, name, type, data](HiveKey& hiveRoot, bool& changed) -> long {
        HiveKey* key = Walk(hiveRoot, components);
        if (!key) {
            if (!isRoot) return ERROR_FILE_NOT_FOUND;
            key = WalkCreate(hiveRoot, components, changed);   // the classes view's own key
        }
        if (key->PutValue(name, type, data)) changed = true;
        return ERROR_SUCCESS;
    });
}

long Registry::SetValues(quint32 root, const QString& path, const std::vector<NamedValue>& values) {
    QMutexLocker locker(&m_mutex);
    Target t;
    if (!Resolve(root, path, t)) return ERROR_INVALID_HANDLE;
    if (!KeyPathFits(t.components)) return ERROR_INVALID_PARAMETER;
    // Every value is checked before the tree is touched, so the change cannot stop half-way.
    for (const NamedValue& v : values)
        if (v.Name.size() > MaxValueNameChars || v.Data.size() > MaxValueBytes) return ERROR_INVALID_PARAMETER;
    return t.hive->Modify([components = t.components, values](HiveKey& hiveRoot, bool& changed) -> long {
        HiveKey* key = WalkCreate(hiveRoot, components, changed);
        for (const NamedValue& nv : values)
            if (key->PutValue(nv.Name, nv.Type, nv.Data)) changed = true;
        return ERROR_SUCCESS;
    });
}

long Registry::QueryFileValue(quint32 root, const QString& path, const QString& name, quint32* type, QByteArray* data) {
    QMutexLocker locker(&m_mutex);
    Target t;
    if (!Resolve(root, path, t)) return ERROR_INVALID_HANDLE;
    const OwnFileRead::Result read = OwnFileRead::Read(t.hive->FilePath(), MaxHiveFileBytes);
    if (read.What != OwnFileRead::Outcome::Read) return ERROR_FILE_NOT_FOUND;
    HiveKey stored;
    if (!Hive::Parse(read.Bytes, stored)) return ERROR_FILE_NOT_FOUND;
    const HiveKey* key = Walk(stored, t.components);
    const HiveValue* value = key ? key->Value(name) : nullptr;
    if (!value) return ERROR_FILE_NOT_FOUND;
    if (type) *type = value->Type;
    if (data) *data = value->Data;
    return ERROR_SUCCESS;
}

QString Registry::DamageReason(quint32 root) {
    QMutexLocker locker(&m_mutex);
    Target t;
    return Resolve(root, QString(), t) ? t.hive->DamageReason() : QString();
}

long Registry::SetAsideDamaged(quint32 root, QString* keptAs, QString* why) {
    QMutexLocker locker(&m_mutex);
    keptAs->clear();
    why->clear();
    Target t;
    if (!Resolve(root, QString(), t)) return ERROR_INVALID_HANDLE;
    return t.hive->SetAsideDamaged(keptAs, why);
}

bool Registry::Held(quint32 root) {
    QMutexLocker locker(&m_mutex);
    Target t;
    return Resolve(root, QString(), t) && t.hive->Held();
}

bool Registry::HeldForRun(quint32 root) {
    QMutexLocker locker(&m_mutex);
    Target t;
    return Resolve(root, QString(), t) && t.hive->HeldForRun();
}

Registry::OneWrite::OneWrite(Registry& registry, Keep whenRefused) : m_registry(registry), m_keep(whenRefused) {
    QMutexLocker locker(&m_registry.m_mutex);
    ++m_registry.m_oneWrites;
    for (Hive* hive : {m_registry.m_machine.get(), m_registry.m_user.get(), m_registry.m_users.get()}) hive->BeginOneWrite();
}

Registry::OneWrite::~OneWrite() {
    if (m_ended) return;
    m_ended = true;
    m_registry.DropOneWrite();
}

std::vector<Registry::Refusal> Registry::OneWrite::End() {
    if (m_ended) return {};
    m_ended = true;
    return m_registry.EndOneWrite(false, m_keep);
}

std::vector<Registry::Refusal> Registry::WriteHeld() { return EndOneWrite(true, Keep::Setting); }

bool Registry::WritesPutOff() {
    QMutexLocker locker(&m_mutex);
    return m_oneWrites > 0;
}

std::vector<Registry::Refusal> Registry::EndOneWrite(bool all, Keep keep) {
    QMutexLocker locker(&m_mutex);
    if (!all) --m_oneWrites;
    std::vector<Refusal> refused;
    const std::pair<quint32, Hive*> hives[] = {
        {HKEY_LOCAL_MACHINE, m_machine.get()}, {HKEY_CURRENT_USER, m_user.get()}, {HKEY_USERS, m_users.get()}};
    for (const auto& [root, hive] : hives) {
        // A setting's action has already had its effect when its write fails: on a failing disk
        // the run goes on with it, held for the run, rather than dropping it from under what the
        // window and the devices show. A change past the file's bounds is still dropped: held,
        // it would keep every later change of the run from the file too.
        const long rc =
            all ? hive->WriteHeld()
                : hive->EndOneWrite([keep](long result) { return HeldWhenRefused(result, keep); },
                                    [keep](long result) { return keep == Keep::Setting && result == ERROR_REGISTRY_IO_FAILED; });
        if (rc != ERROR_SUCCESS) refused.push_back({root, rc});
    }
    return refused;
}

void Registry::DropOneWrite() {
    QMutexLocker locker(&m_mutex);
    --m_oneWrites;
    for (Hive* hive : {m_machine.get(), m_user.get(), m_users.get()}) hive->DropOneWrite();
}

void Registry::RemoveLeftovers() {
    QMutexLocker locker(&m_mutex);
    for (Hive* hive : {m_machine.get(), m_user.get(), m_users.get()}) hive->RemoveLeftovers();
}

long Registry::Apply(const std::vector<Edit>& edits) { return ApplyEdits(edits, Keep::Nothing, true, nullptr); }

long Registry::Store(const std::vector<Edit>& edits, Keep keep, bool* held) {
    return Store(edits, keep, keep == Keep::Whole ? When::AtOnce : When::WithTheAction, held);
}

long Registry::Store(const std::vector<Edit>& edits, Keep keep, When when, bool* held) {
    if (held) *held = false;
    return ApplyEdits(edits, keep, when == When::AtOnce, held);
}

bool Registry::HeldWhenRefused(long result, Keep keep) {
    switch (keep) {
    case Keep::Nothing: return false;
    // A file's import on settings this user may not write is the run's all the same; on a
    // full or failing disk it is refused whole, the settings as they were.
    case Keep::Whole: return result == ERROR_ACCESS_DENIED;
    // A setting: what the run goes on with, until the file takes it (the disk had no room) or
    // for the run (read-only settings, a lock kept past the wait).
    case Keep::Setting: return result == ERROR_ACCESS_DENIED || result == ERROR_LOCK_VIOLATION || result == ERROR_DISK_FULL;
    }
    return false;
}

long Registry::LastWriteResult(quint32 root) {
    QMutexLocker locker(&m_mutex);
    Target t;
    return Resolve(root, QString(), t) ? t.hive->LastSaveResult() : ERROR_INVALID_HANDLE;
}

namespace {
struct ResolvedEdit {
    const Registry::Edit* edit;
    QStringList components;
};

// Runs one settings file's edits in their order.
long RunEdits(HiveKey& hiveRoot, bool& changed, const std::vector<ResolvedEdit>& group) {
    // The key of the edit before, found again without a walk when the next one shares its path
    // (only a key's deletion removes one, and it forgets the key found).
    const QString* walked = nullptr;
    HiveKey* walkedKey = nullptr;
    for (const ResolvedEdit& r : group) {
        const Registry::Edit& e = *r.edit;
        if (e.What == Registry::Edit::Kind::DeleteValue) {
            HiveKey* key = Walk(hiveRoot, r.components);
            if (key && key->RemoveValue(e.Name)) changed = true;
            continue;
        }
        if (e.What == Registry::Edit::Kind::DeleteKey) {
            // Checked before the file was touched (ApplyEdits); run again on a file another
            // process replaced meanwhile, a key that is gone or has gained sub-keys is left.
            HiveKey* parent = Walk(hiveRoot, r.components.mid(0, r.components.size() - 1));
            HiveKey* key = parent ? parent->SubKey(r.components.last()) : nullptr;
            if (key && key->SubKeys.empty()) {
                parent->SubKeys.erase(HiveKey::Fold(r.components.last()));
                changed = true;
            }
            walked = nullptr;
            walkedKey = nullptr;
            continue;
        }
        const bool same = walked && !r.components.isEmpty() && walked == r.components.constData();
        HiveKey* key = same ? walkedKey : WalkCreate(hiveRoot, r.components, changed);
        walked = r.components.isEmpty() ? nullptr : r.components.constData();
        walkedKey = key;
        if (e.What == Registry::Edit::Kind::SetValue && key->PutValue(e.Name, e.Type, e.Data)) changed = true;
    }
    return ERROR_SUCCESS;
}

// The same edits owned by the change itself, for a change that is kept to run again.
Hive::Change OwnedChange(const std::vector<ResolvedEdit>& group) {
    struct Owned {
        std::vector<Registry::Edit> edits;
        std::vector<ResolvedEdit> group;
    };
    auto owned = std::make_shared<Owned>();
    owned->edits.reserve(group.size());
    owned->group.reserve(group.size());
    for (const ResolvedEdit& r : group) owned->edits.push_back(*r.edit);
    for (size_t i = 0; i < group.size(); ++i) owned->group.push_back({&owned->edits[i], group[i].components});
    return [owned](HiveKey& hiveRoot, bool& changed) -> long { return RunEdits(hiveRoot, changed, owned->group); };
}

// What the edits do, for the hive to weigh what waits against its file.
Hive::Touches TouchesOf(const std::vector<ResolvedEdit>& group) {
    Hive::Touches touches;
    touches.reserve(group.size());
    for (const ResolvedEdit& r : group) {
        Hive::Touch t;
        switch (r.edit->What) {
        case Registry::Edit::Kind::CreateKey: t.What = Hive::Touch::Kind::MakeKey; break;
        case Registry::Edit::Kind::DeleteKey: t.What = Hive::Touch::Kind::DeleteKey; break;
        case Registry::Edit::Kind::SetValue: t.What = Hive::Touch::Kind::SetValue; break;
        case Registry::Edit::Kind::DeleteValue: t.What = Hive::Touch::Kind::DeleteValue; break;
        }
        t.Key = r.components;
        t.Name = r.edit->Name;
        touches.push_back(std::move(t));
    }
    return touches;
}

// A key's deletion is checked against the tree as the call found it (`found`, the key there) and
// the edits of its file before it, before any file is touched: a refused one changes nothing.
long CheckKeyDeletion(bool isRoot, const QStringList& components, const HiveKey* found, const std::vector<ResolvedEdit>* before) {
    // A root key is never deleted.
    if (isRoot || components.isEmpty()) return ERROR_ACCESS_DENIED;
    if (!found) return ERROR_FILE_NOT_FOUND;
    if (!found->SubKeys.empty()) return ERROR_ACCESS_DENIED;
    if (!before) return ERROR_SUCCESS;
    for (const ResolvedEdit& r : *before) {
        if (r.edit->What == Registry::Edit::Kind::DeleteValue || r.components.size() < components.size()) continue;
        bool within = true;
        for (qsizetype i = 0; within && i < components.size(); ++i)
            within = HiveKey::Fold(r.components[i]) == HiveKey::Fold(components[i]);
        if (!within) continue;
        // Deleted already by an edit before it; or a key made below it, which it would take along.
        if (r.edit->What == Registry::Edit::Kind::DeleteKey) {
            if (r.components.size() == components.size()) return ERROR_FILE_NOT_FOUND;
        } else if (r.components.size() > components.size()) {
            return ERROR_ACCESS_DENIED;
        }
    }
    return ERROR_SUCCESS;
}
} // namespace

long Registry::ApplyEdits(const std::vector<Edit>& edits, Keep keep, bool now, bool* held) {
    QMutexLocker locker(&m_mutex);
    // Each edit resolved and checked before any file is touched, then grouped by settings file
    // in the order the files first appear.
    std::vector<std::pair<Hive*, std::vector<ResolvedEdit>>> byHive;
    // The values of one key share its path's parts: a key of a million values holds them once.
    const Edit* previous = nullptr;
    Target t;
    for (const Edit& e : edits) {
        if (!previous || previous->Root != e.Root || previous->Path != e.Path) {
            t = Target{};
            if (!Resolve(e.Root, e.Path, t)) return ERROR_INVALID_HANDLE;
            if (!KeyPathFits(t.components)) return ERROR_INVALID_PARAMETER;
        }
        previous = &e;
        if (e.What == Edit::Kind::SetValue && (e.Name.size() > MaxValueNameChars || e.Data.size() > MaxValueBytes))
            return ERROR_INVALID_PARAMETER;
        auto group = std::find_if(byHive.begin(), byHive.end(), [&](const auto& g) { return g.first == t.hive; });
        if (e.What == Edit::Kind::DeleteKey) {
            const long rc = CheckKeyDeletion(t.isRoot, t.components, FindForRead(t), group == byHive.end() ? nullptr : &group->second);
            if (rc != ERROR_SUCCESS) return rc;
        }
        if (group == byHive.end()) {
            group = byHive.insert(byHive.end(), {t.hive, {}});
            group->second.reserve(edits.size());
        }
        group->second.push_back({&e, t.components});
    }
    for (const auto& [hive, group] : byHive) {
        long rc = ERROR_SUCCESS;
        if (!now) {
            // Settings: may wait in a write put off, so the change owns its edits.
            const Hive::Touches touches = TouchesOf(group);
            rc = hive->Modify(OwnedChange(group), false, &touches);
        } else {
            // Written now, all of it or none; the edits are borrowed for the call alone.
            rc = hive->Modify([&group](HiveKey& hiveRoot, bool& changed) -> long { return RunEdits(hiveRoot, changed, group); }, true);
        }
        if (rc == ERROR_SUCCESS) continue;
        if (!HeldWhenRefused(rc, keep)) return rc;
        const Hive::Touches touches = TouchesOf(group);
        hive->Hold(OwnedChange(group), &touches);
        if (held) *held = true;
    }
    return ERROR_SUCCESS;
}

long Registry::DeleteValue(quint32 root, const QString& path, const QString& name) {
    QMutexLocker locker(&m_mutex);
    Target t;
    if (!Resolve(root, path, t)) return ERROR_INVALID_HANDLE;
    return t.hive->Modify([components = t.components, name](HiveKey& hiveRoot, bool& changed) -> long {
        HiveKey* key = Walk(hiveRoot, components);
        if (!key || !key->RemoveValue(name)) return ERROR_FILE_NOT_FOUND;
        changed = true;
        return ERROR_SUCCESS;
    });
}

long Registry::EnumKey(quint32 root, const QString& path, qint32 index, QString* name, qint32 maxChars) {
    QMutexLocker locker(&m_mutex);
    Target t;
    if (!Resolve(root, path, t)) return ERROR_INVALID_HANDLE;
    const HiveKey* key = FindForRead(t);
    if (!key) return ERROR_FILE_NOT_FOUND;
    if (index < 0 || static_cast<size_t>(index) >= key->SubKeys.size()) return ERROR_NO_MORE_ITEMS;
    auto it = key->SubKeys.begin();
    std::advance(it, index);
    const QString& found = it->second->Name;
    if (maxChars >= 0 && found.size() > maxChars) return ERROR_MORE_DATA;
    if (name) *name = found;
    return ERROR_SUCCESS;
}

long Registry::EnumValue(quint32 root, const QString& path, qint32 index, QString* name, quint32* type,
                         QByteArray* data, qint32 maxChars) {
    QMutexLocker locker(&m_mutex);
    Target t;
    if (!Resolve(root, path, t)) return ERROR_INVALID_HANDLE;
    const HiveKey* key = FindForRead(t);
    if (!key) return ERROR_FILE_NOT_FOUND;
    if (index < 0 || static_cast<size_t>(index) >= key->Values().size()) return ERROR_NO_MORE_ITEMS;
    const HiveValue& v = key->Values()[static_cast<size_t>(index)];
    if (maxChars >= 0 && v.Name.size() > maxChars) return ERROR_MORE_DATA;
    if (name) *name = v.Name;
    if (type) *type = v.Type;
    if (data) *data = v.Data;
    return ERROR_SUCCESS;
}

long Registry::SubKeyNames(quint32 root, const QString& path, QStringList* names) {
    QMutexLocker locker(&m_mutex);
    if (names) names->clear();
    Target t;
    if (!Resolve(root, path, t)) return ERROR_INVALID_HANDLE;
    const HiveKey* key = FindForRead(t);
    if (!key) return ERROR_FILE_NOT_FOUND;
    if (names)
        for (const auto& [folded, sub] : key->SubKeys) names->append(sub->Name);
    return ERROR_SUCCESS;
}

long Registry::ValueNames(quint32 root, const QString& path, QStringList* names) {
    QMutexLocker locker(&m_mutex);
    if (names) names->clear();
    Target t;
    if (!Resolve(root, path, t)) return ERROR_INVALID_HANDLE;
    const HiveKey* key = FindForRead(t);
    if (!key) return ERROR_FILE_NOT_FOUND;
    if (names)
        for (const HiveValue& v : key->Values()) names->append(v.Name);
    return ERROR_SUCCESS;
}

long Registry::MaxValueNameLength(quint32 root, const QString& path, qint32* length) {
    QMutexLocker locker(&m_mutex);
    if (length) *length = 0;
    Target t;
    if (!Resolve(root, path, t)) return ERROR_INVALID_HANDLE;
    const HiveKey* key = FindForRead(t);
    if (!key) return ERROR_FILE_NOT_FOUND;
    qint32 longest = 0;
    for (const HiveValue& v : key->Values()) longest = std::max<qint32>(longest, static_cast<qint32>(v.Name.size()));
    if (length) *length = longest;
    return ERROR_SUCCESS;
}

} // namespace Reg
