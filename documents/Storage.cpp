/*
 * Storage wraps a shared StorageObject that pairs an open file with a compound-file storage handle
 * and a mode. Bind sets that object and caches its stat. Children created or opened here carry the
 * parent's File, so all elements reached from one storage work through the same file object.
 * Commit, CreateStorage, CreateStream, Elements, MoveElementTo, RenameElement and Revert go
 * through Obj, which raises a not-bound error when no handle is held. HasElement, DestroyElement,
 * OpenStorage and OpenStream instead return false, nothing or nullptr. A failing platform status
 * is raised as an error named after its member.
 */
#include "Storage.h"
#include "MDebug.h"
#include "MStorage.h"
#include "Stream.h"
#include "CfbFile.h"

using MStorage::FromU16;
using MStorage::ToU16;

#include <atomic>

namespace {
QString StorageSrc(const char* member) { return QStringLiteral("Storage.") + QLatin1String(member); }
// Counts Elements calls across all storages; relaxed ordering suffices because only the count
// itself is read.
std::atomic<quint64> gStorageListings{0};
}

quint64 Storage::ListingsMade() { return gStorageListings.load(std::memory_order_relaxed); }

bool Storage::HasElement(const QString& name) const {
    if (!m_obj || !m_obj->Handle) return false;
    Cfb::StatInfo info;
    // Any failed stat, not just a missing name, reads as false.
    return m_obj->Handle->StatElement(ToU16(name), info).Ok();
}

void Storage::Bind(std::shared_ptr<StorageObject> object) {
    m_obj = std::move(object);
    // The stat is reset first, so binding to null or a failed Stat leaves nothing from the
    // previous object.
    m_stat = VBSTATSTG();
    if (m_obj && m_obj->Handle) {
        Cfb::StatInfo info;
        if (m_obj->Handle->Stat(info)) m_stat.CopyFrom(info, m_obj->Mode);
    }
}

// Once this returns, callers may use Handle without checking it.
StorageObject& Storage::Obj(const char* member) const {
    if (!m_obj || !m_obj->Handle) MStorage::RaiseNotBound(StorageSrc(member));
    return *m_obj;
}

void Storage::Commit(qint32 flags) {
    // Direct mode: every change is in the file already; committing makes it durable.
    StorageObject& o = Obj("Commit");
    // The flags argument is not consulted.
    if (const Cfb::Status st = o.File->Flush(); !st) MStorage::RaisePlatformError(st, StorageSrc("Commit"));
}

void Storage::CopyTo(const std::shared_ptr<StorageObject>&) {}

std::shared_ptr<Storage> Storage::CreateStorage(const QString& name) {
    try {
        StorageObject& o = Obj("CreateStorage");
        auto child = std::make_shared<Cfb::Storage>();
        const std::u16string n = ToU16(name);
        // Without create-or-replace an existing child refuses the creation; that one case
        // opens it instead.
        Cfb::Status st = o.Handle->CreateStorage(n, *child, false);
        if (st.Code == Cfb::Error::AlreadyExists) st = o.Handle->OpenStorage(n, *child);
        if (!st) MStorage::RaisePlatformError(st, StorageSrc("CreateStorage"));
        // The child shares the parent's File but takes kStorageMode, not the parent's mode.
        auto obj = std::make_shared<StorageObject>(StorageObject{o.File, std::move(child), MStorage::kStorageMode});
        auto result = std::make_shared<Storage>();
        result->Bind(std::move(obj));
        return result;
    } catch (const AppError&) {
        // Only CreateStorage logs; the same error is then rethrown unchanged.
        MDebug::LogMessage(QStringLiteral("Storage.CreateStorage: error!"), MDebug::Warning);
        throw;
    }
}

std::shared_ptr<Stream> Storage::CreateStream(const QString& name) {
    StorageObject& o = Obj("CreateStream");
    auto child = std::make_shared<Cfb::Stream>();
    const std::u16string n = ToU16(name);
    Cfb::Status st = o.Handle->CreateStream(n, *child, false);
    // The same create-or-open rule as CreateStorage applies to streams.
    if (st.Code == Cfb::Error::AlreadyExists) st = o.Handle->OpenStream(n, *child);
    if (!st) MStorage::RaisePlatformError(st, StorageSrc("CreateStream"));
    auto result = std::make_shared<Stream>();
    result->Bind(std::make_shared<StreamObject>(StreamObject{o.File, std::move(child), 0, MStorage::kStorageMode}));
    return result;
}

void Storage::DestroyElement(const QString& name) {
    if (!m_obj || !m_obj->Handle) return;
    // The status is ignored, so a missing element or a failed removal is silent.
    m_obj->Handle->DestroyElement(ToU16(name));
}

StorageElements Storage::Elements() {
    StorageObject& o = Obj("Elements");
    // Counted before enumerating, so a listing that fails still counts.
    gStorageListings.fetch_add(1, std::memory_order_relaxed);
    std::vector<Cfb::StatInfo> children;
    if (const Cfb::Status st = o.Handle->Enumerate(children); !st) MStorage::RaisePlatformError(st, StorageSrc("Elements"));
    StorageElements result;
    for (const Cfb::StatInfo& info : children) {
        VBSTATSTG item;
        // Unlike Bind, no mode is passed when copying a child's stat.
        item.CopyFrom(info);
        result.Add(std::move(item));
    }
    return result;
}

void Storage::MoveElementTo(const QString& elemName, const std::shared_ptr<StorageObject>& destStrg,
                            const QString& newName, qint32 flags) {
    StorageObject& o = Obj("MoveElementTo");
    if (!destStrg || !destStrg->Handle) MStorage::RaiseNotBound(StorageSrc("MoveElementTo"));
    // Any value other than exactly move or copy raises before anything is touched.
    if (flags != MStorage::STGMOVE_MOVE && flags != MStorage::STGMOVE_COPY)
        MStorage::RaisePlatformError(Cfb::Status{Cfb::Error::InvalidArgument, "Invalid move flags"}, StorageSrc("MoveElementTo"));
    const Cfb::Status st = o.Handle->MoveElementTo(ToU16(elemName), *destStrg->Handle, ToU16(newName),
                                                   flags == MStorage::STGMOVE_COPY);
    if (!st) MStorage::RaisePlatformError(st, StorageSrc("MoveElementTo"));
}

std::shared_ptr<Storage> Storage::OpenStorage(const QString& name) {
    if (!m_obj || !m_obj->Handle) return nullptr;
    auto child = std::make_shared<Cfb::Storage>();
    // Every open failure returns nullptr, so callers cannot tell a missing name from another
    // error.
    if (!m_obj->Handle->OpenStorage(ToU16(name), *child)) return nullptr;
    auto result = std::make_shared<Storage>();
    result->Bind(std::make_shared<StorageObject>(StorageObject{m_obj->File, std::move(child), MStorage::kStorageMode}));
    return result;
}

std::shared_ptr<Stream> Storage::OpenStream(const QString& name) {
    if (!m_obj || !m_obj->Handle) return nullptr;
    auto child = std::make_shared<Cfb::Stream>();
    if (!m_obj->Handle->OpenStream(ToU16(name), *child)) return nullptr;
    auto result = std::make_shared<Stream>();
    result->Bind(std::make_shared<StreamObject>(StreamObject{m_obj->File, std::move(child), 0, MStorage::kStorageMode}));
    return result;
}

void Storage::RenameElement(const QString& oldName, const QString& newName) {
    StorageObject& o = Obj("RenameElement");
    if (const Cfb::Status st = o.Handle->RenameElement(ToU16(oldName), ToU16(newName)); !st)
        MStorage::RaisePlatformError(st, StorageSrc("RenameElement"));
}

void Storage::Revert() {
    // Direct mode keeps no uncommitted changes to drop.
    Obj("Revert");
}
