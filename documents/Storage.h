#pragma once
// One open storage (a folder inside a compound file). Storages and streams are handed out as
// shared objects: the file stays open, and locked against every other opener, while any object
// on it or on one of its children lives; releasing them all closes it.
#include "StorageElements.h"
#include "VBSTATSTG.h"
#include <QString>
#include <memory>

namespace Cfb { class File; class Storage; }
class Stream;

// The platform's storage object: the engine's handle, kept with the file it belongs to.
struct StorageObject {
    std::shared_ptr<Cfb::File> File;
    std::shared_ptr<Cfb::Storage> Handle;
    quint32 Mode = 0;
};

class Storage {
public:
    Storage() = default;
    // Binds the wrapper to an open storage and takes its statistics.
    void Bind(std::shared_ptr<StorageObject> object);
    bool IsBound() const { return static_cast<bool>(m_obj); }
    // The member `Storage` of the text (a member cannot carry its class's name in C++).
    std::shared_ptr<StorageObject> PlatformStorage() const { return m_obj; }

    // Members in slot order. Every member of an unbound storage raises error 91, except the
    // ones that answer nothing or ignore errors.
    void Commit(qint32 flags);
    void CopyTo(const std::shared_ptr<StorageObject>& destStrg);   // does nothing
    // Child storage or stream: created when absent, the existing one opened (kept as it is)
    // when present.
    std::shared_ptr<Storage> CreateStorage(const QString& name);
    std::shared_ptr<Stream> CreateStream(const QString& name);
    void DestroyElement(const QString& name);                     // every error ignored
    // Lists every child (a walk of the whole storage): for counting once, not per element.
    StorageElements Elements();
    // Whether a child of that name (storage or stream) exists: one look-up, no listing. False
    // for an unbound storage or a name the format refuses.
    bool HasElement(const QString& name) const;
    // How many times this process listed a storage's children (Elements); a writer or reader
    // that takes a step per element must not list per element, and tests check it by this.
    static quint64 ListingsMade();
    // flags: MStorage::STGMOVE_MOVE or STGMOVE_COPY.
    void MoveElementTo(const QString& elemName, const std::shared_ptr<StorageObject>& destStrg,
                       const QString& newName, qint32 flags);
    // nullptr when the child cannot be opened (missing, of the other kind, already open).
    std::shared_ptr<Storage> OpenStorage(const QString& name);
    std::shared_ptr<Stream> OpenStream(const QString& name);
    void RenameElement(const QString& oldName, const QString& newName);
    void Revert();
    VBSTATSTG Stat() const { return m_stat; }

private:
    StorageObject& Obj(const char* member) const;

    std::shared_ptr<StorageObject> m_obj;
    VBSTATSTG m_stat;
};
