#pragma once
// One registry hive: a tree of keys and values kept in memory and persisted in one text file.
//
// File format (UTF-8, LF line ends):
//   KestrovaRegistryHive 1          header with format version
//   K "<path>"                       a key; path components percent-encoded, joined by '\'
//   V "<name>" <type> :<hex data>    a value of the key above, in creation order
//   End                              trailer: a file without it is incomplete
// "" is the hive's own root key, always written. Another key is written when it has values or
// no sub-keys; the keys on the way to it are made by the reader, so every key is kept (also
// empty ones) and a chain of keys is written once, not once per level.
// A file is read only within the platform's bounds (MaxKeyDepth, MaxValueNameChars,
// MaxValueBytes, MaxHiveFileBytes): one past them is damaged. (A key name longer than the
// platform makes is read: the callers' buffers refuse it, as the platform's calls do.)
//
// Writes are made under a lock beside the hive (<file>.lock), which writers of all processes
// take in turn (a writer that takes it again and again cannot keep another out). Under it the
// change is applied to the tree as this process last read or wrote the file; the file is read
// again first only when its identity changed since (device, inode, size, modification and
// change times in nanoseconds: another process replaced it, and a replacement is a new file,
// whose inode number cannot be the old one's while this process keeps the old one open). The
// whole hive is then written atomically: the text goes into a new file beside the old one
// (<file>.new-XXXXXX), every write, the fsync and the close are checked, and only then is it
// renamed over the old one and the folder synced. A write that cannot be made (a full disk:
// ERROR_DISK_FULL) leaves the old file byte for byte, and the tree is read from it again. A
// writer ended part-way leaves at most its new file, which the next writer removes under the
// lock, as does the next start (RemoveLeftovers). A writer that cannot take the lock within a few seconds (`LockWait`) gives
// up: its write is refused with ERROR_LOCK_VIOLATION and the hive is held from then on (see
// Hold), so the run goes on with the settings as it last read them, and no later write waits
// again. Readers never take the lock. Readers compare the file's identity with what they
// loaded and reload when another process replaced it.
//
// A hive file without the owner-write permission bit, or a hive in a folder without it (the
// file is replaced through a new one beside it), stands for a user without write access: every
// write is refused with ERROR_ACCESS_DENIED and the file is left as it is. A damaged
// hive file (bad header, bad line, missing trailer) reads as an empty hive, and every write to
// it is refused with ERROR_BADDB: the user's settings are never silently replaced; the file
// is repaired or removed by hand, or kept aside (SetAsideDamaged) for a fresh one.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <vector>

struct stat;

namespace Reg {

// The wait for another writer's hive lock, for the whole process. Its patience is a few seconds;
// meanwhile the pass, when one is set, is called every few milliseconds on the waiting thread,
// so the layer above can keep its windows painted (it must run no settings write of its own:
// a write started inside the pass is refused at once).
struct LockWait {
    static std::chrono::milliseconds Patience();
    static void SetPatience(std::chrono::milliseconds patience);
    static void SetPass(std::function<void()> pass);
    // How many waits writers of this process began: each write that found the lock held
    // counts once, however long it waited and whether or not it got the lock.
    static qint64 Waits();
};

struct HiveValue {
    QString Name;
    quint32 Type = 0;
    QByteArray Data;
};

struct HiveKey {
    HiveKey() = default;
    // Taken apart level by level rather than recursively: no chain of keys, however deep, can
    // exhaust the stack.
    ~HiveKey();
    HiveKey(const HiveKey&) = delete;
    HiveKey& operator=(const HiveKey&) = delete;

    QString Name;                                          // as created (case preserved)
    std::map<QString, std::unique_ptr<HiveKey>> SubKeys;   // by upper-case name: sorted case-insensitively

    // Names compare by their upper-case form, one character for one (as the platform does:
    // "ß" stays itself rather than becoming "SS").
    static QString Fold(const QString& name);
    static bool SameName(QStringView a, QStringView b);
    HiveKey* SubKey(const QString& name) const;

    // The values in creation order. They are added, removed and found only through the calls
    // below, which keep an index by folded name beside them: a look-up costs the same in a key
    // of 100,000 values as in one of ten.
    const std::vector<HiveValue>& Values() const { return m_values; }
    HiveValue* Value(const QString& name);
    const HiveValue* Value(const QString& name) const;
    // Adds a value after the others; false (and nothing added) when the key has one of that name.
    bool AddValue(HiveValue value);
    // Stores the value: a new one goes after the others, a changed one keeps its place and the
    // case of its name. False when the key held it already as given.
    bool PutValue(const QString& name, quint32 type, const QByteArray& data);
    // False when the key has no value of that name.
    bool RemoveValue(const QString& name);
    void ClearValues();

private:
    // The slot of the index where the name is, or the empty slot where it would go.
    size_t Slot(QStringView name) const;
    void Reindex();

    std::vector<HiveValue> m_values;
    // The index: places in m_values (kNoValue where none) by a hash of the folded name, probed
    // in turn; never more than half full. Folded names are compared, never stored, so a value's
    // name is held once.
    static constexpr quint32 kNoValue = 0xFFFFFFFFu;
    std::vector<quint32> m_index;
};

class Hive {
public:
    explicit Hive(QString filePath);
    ~Hive();
    Hive(const Hive&) = delete;
    Hive& operator=(const Hive&) = delete;

    const QString& FilePath() const { return m_path; }

    // The current tree, reloaded first when the file changed since it was loaded.
    const HiveKey& Root();
    // True when the file could not be read as a hive (it then reads as empty).
    bool Damaged();
    // What is wrong with a damaged file, in the user's words ("it ends before its last line");
    // empty when it is not damaged.
    QString DamageReason();
    // Moves a damaged file aside, under the hive lock and never over another file, to the first
    // free "<name> (damaged N)<extension>" beside it; the hive then reads as empty and takes
    // writes. ERROR_SUCCESS with keptAs empty when the file is not damaged (or no longer: it
    // is looked at again under the lock); otherwise, with the reason in *why,
    // ERROR_ACCESS_DENIED (a folder the user may not write), the lock's result, or
    // ERROR_REGISTRY_IO_FAILED (the move failed).
    long SetAsideDamaged(QString* keptAs, QString* why);
    // The result a write would meet before its change runs: ERROR_SUCCESS, ERROR_ACCESS_DENIED
    // or ERROR_BADDB, judged from the file as it is now. Lets opening an existing key for
    // writing skip the lock.
    long WriteAccess();
    // Why writes are refused, in the user's words ("the settings file ... is read-only"); empty
    // while they are not.
    QString WriteRefusal();

    // Runs a change on the tree as it is on disk, under the hive lock. The change returns a
    // result code and sets changed when it altered the tree; only then, or when changes wait
    // for the file (below), is the file written, with every waiting change in the same write.
    // Refused with ERROR_ACCESS_DENIED for a read-only hive file or folder and ERROR_BADDB for
    // a damaged hive before the change runs. A refused write leaves the tree as the file and
    // the changes that waited before it: the refused change is not kept (see Hold).
    // While a write is put off (BeginOneWrite), a change that is not marked `now` runs on the
    // tree in memory only and waits for the write at the end; one marked `now` (an action that
    // must be stored whole or not at all) is written at once, with what waits.
    // A change that waits is kept to be run again on the file as read anew (another process
    // replaced it meanwhile): it must own what it uses.
    using Change = std::function<long(HiveKey& root, bool& changed)>;
    // What a change does to the tree: the values it sets or deletes and the keys it makes or
    // deletes. Given with a change, it lets the changes that wait be weighed against the file:
    // where they end as the file holds them (a value set and set back within one write), the
    // file is not written, and nothing is held for it. A change that waits without it is
    // always written.
    struct Touch {
        enum class Kind { SetValue, DeleteValue, MakeKey, DeleteKey };
        Kind What = Kind::SetValue;
        QStringList Key;   // from the hive's root
        QString Name;      // the value's
    };
    using Touches = std::vector<Touch>;
    long Modify(const Change& change, bool now = false, const Touches* touches = nullptr);
    // Runs a change that a write refused on the tree in memory instead. Where the file can
    // still be written as far as can be told (the disk was full, the write failed), the change
    // waits for the next write of the hive, which carries it and every change held before it;
    // once that write is made the hold ends. Where it cannot (a read-only file or folder, a
    // damaged file, a lock kept past the wait) the hive is held for the rest of this process:
    // its reads see the tree as changed (the file is no longer looked at) and every write is
    // refused with ERROR_ACCESS_DENIED, the file left as it is.
    long Hold(const Change& change, const Touches* touches = nullptr);
    // The run holds settings the file does not have (for now or for the run).
    bool Held() const { return m_held || m_heldUntilWritten; }
    // The hive is held for the rest of this process: no write is tried again.
    bool HeldForRun() const { return m_held; }
    // Puts off the writes of the hive until the matching EndOneWrite, which writes every change
    // made meanwhile in one write (they nest: the outermost end writes), unless what waits ends
    // as the file holds it (see Touch): then nothing is written. ERROR_SUCCESS, or why
    // the write was refused: the changes are then held as Hold holds a refused one where
    // `holdWhen` says so of the result; else, where `holdForRunWhen` says so, held with
    // everything that waited for the rest of this process (as a read-only file holds them), or
    // else dropped with everything that waited, the tree read again from the file.
    void BeginOneWrite();
    long EndOneWrite(const std::function<bool(long result)>& holdWhen, const std::function<bool(long result)>& holdForRunWhen = {});
    // Ends a put-off write without writing (the action never reached its end): the changes put
    // off since the outermost BeginOneWrite are dropped, the tree read again from the file with
    // what was held before them.
    void DropOneWrite();
    // Writes what waits for the file now (after a full disk, or in a write put off): ERROR_SUCCESS
    // when nothing waits, what waits ends as the file holds it, or the write was made; otherwise
    // the changes stay held, as Hold holds.
    long WriteHeld();
    // Removes the new files a writer ended part-way left beside the hive, under the hive lock
    // (a writer that is making one holds it). ERROR_SUCCESS, or the lock's result.
    long RemoveLeftovers();

    // The result of the last write of the file: ERROR_SUCCESS, or why it failed
    // (ERROR_DISK_FULL, ERROR_REGISTRY_IO_FAILED ...), the file then left as it was.
    long LastSaveResult() const { return m_saveResult; }
    // Called once the new file is complete, just before it replaces the old one: tests end the
    // process there to see a write ended part-way leave the old file.
    static void SetBeforeReplace(std::function<void()> hook);
    // Called as the new file's text is about to be written: an answer other than 0 is taken as
    // the error that write met (EIO: a failing disk), so tests see the real write path fail.
    static void SetWriteFault(std::function<int()> fault);
    // How many times this process has read a hive file whole: what a test counts.
    static quint64 FileReads();

    // Serialisation, exposed for tests and tools.
    static QByteArray Serialize(const HiveKey& root);
    // Returns false (and leaves root empty) when the text is not a valid hive; *error (when
    // given) then says what is wrong with it, naming the line.
    static bool Parse(const QByteArray& text, HiveKey& root, QString* error = nullptr);

private:
    struct Identity {
        bool Exists = false;
        quint64 Device = 0, Inode = 0;
        qint64 Size = 0, MTimeSec = 0, MTimeNsec = 0, CTimeSec = 0, CTimeNsec = 0;
        quint32 Mode = 0;
        bool operator==(const Identity& o) const;
    };
    static Identity IdentityOf(const struct stat& st);
    static Identity StatPath(const QString& path);
    void Load();                 // reads the file as it is now, then runs what waits for it on the tree
    void RefreshIfChanged();
    long Save();
    long SaveFailed(int error);
    // The changes waiting for the file after their write was refused: held until the next
    // write where the file can still be written, for the run where it cannot.
    void KeepRefused();
    void RemoveNewFiles();
    // Keeps the file just read or written open: while it is, no other file can take its inode
    // number, so a file that replaces it always shows a new identity.
    void KeepOpen(int fd);
    // What the file holds of each value the changes that wait touch, recorded at its first touch
    // (the tree is then the file and what waited before), read again where the file is read
    // again.
    void NoteTouches(const Touches* touches);
    void NoteChange(const Change& change, const Touches* touches);
    void ReadBeforeAgain();
    // The changes that wait leave every value they touch as the file holds it: they need no write.
    bool PendingEndsAsTheFileHolds() const;
    // Nothing waits for the file any more (written, given up, or held for the run).
    void ForgetPending();

    QString m_path;
    std::unique_ptr<HiveKey> m_root;
    Identity m_identity;
    bool m_loaded = false;
    bool m_damaged = false;
    QString m_damage;               // why the file is damaged
    bool m_unreadable = false;
    bool m_held = false;            // held for the rest of the run
    // Changes the file does not hold yet, in their order: put off by BeginOneWrite, or refused
    // by a write (m_heldUntilWritten). The next write carries them all.
    std::vector<Change> m_pending;
    bool m_heldUntilWritten = false;
    int m_oneWrite = 0;             // depth of BeginOneWrite
    size_t m_pendingBefore = 0;     // changes that waited before the outermost BeginOneWrite
    // Of each value the changes that wait touch (by folded key path and folded name), whether
    // the file holds it and as what.
    struct Before {
        QStringList Key;
        QString Name;
        bool Present = false;
        quint32 Type = 0;
        QByteArray Data;
    };
    std::map<std::pair<QString, QString>, Before> m_before;
    // The changes that wait make or delete a key, delete a value the file holds (a value put
    // back takes a new place), or did what is not known: they are written whatever the values.
    bool m_pendingReshapes = false;
    bool m_writing = false;         // a change of this hive is under way (waiting for the lock)
    QString m_lockRefusal;          // why the last write gave up waiting for the lock
    quint64 m_checkedInBatch = 0;   // the read batch whose first read looked at the file
    int m_keptFd = -1;              // the file as this process last read or wrote it
    long m_saveResult = 0;          // ERROR_SUCCESS, or why the last write failed
    QString m_saveFailure;          // the same in the user's words
};

} // namespace Reg
