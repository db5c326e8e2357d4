#pragma once
// The emulated Windows registry: the roots HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER and
// HKEY_USERS are hives persisted as one file each in the root folder (HKLM.hive, HKCU.hive,
// HKU.hive); HKEY_CLASSES_ROOT is a view of HKEY_LOCAL_MACHINE\SOFTWARE\Classes.
//
// Key paths are backslash-separated; leading and trailing backslashes name the same key and
// an empty path names the root itself. Key and value names are case-insensitive and keep the
// case they were created with. Values are raw bytes plus a type: texts are stored as the
// caller gives their bytes. Enumeration order is fixed: values in creation order, sub-keys
// sorted case-insensitively.
//
// Every operation returns a Windows result code (RegConstants.h). Each call opens, works and
// closes: nothing stays open between calls, and a hive changed by another process is reloaded
// before the next operation (in a `ReadBatch`, before the batch's first read of it). See Hive.h
// for locking, read-only and damaged hive files.
#include "RegConstants.h"
#include <QByteArray>
#include <QMutex>
#include <QRecursiveMutex>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace Reg {

class Hive;
struct HiveKey;

// While one lives, this thread's reads see each hive as the batch's first read of it found the
// file: the file is looked at once per hive, not at every read. For a burst of reads of the
// same settings (an item made for each of thousands of curves reads three), where a change by
// another process in the middle would only make the items differ. Writes still go to the file
// as it is then, and the thread's later reads see them. Batches may nest.
class ReadBatch {
public:
    ReadBatch();
    ~ReadBatch();
    ReadBatch(const ReadBatch&) = delete;
    ReadBatch& operator=(const ReadBatch&) = delete;
    // This thread's batch (0 when none).
    static quint64 Current();
    // How many times this thread's reads have looked at a hive file for a change: at every
    // read outside a batch, at the first read of each hive in one. What a test counts.
    static quint64 FileChecks();
};

class Registry {
public:
    explicit Registry(const QString& rootFolder);
    ~Registry();
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    QString RootFolder() const { return m_rootFolder; }
    // File of the hive that holds the root (HKCR gives the HKLM file); empty for an unknown root.
    QString HiveFilePath(quint32 root) const;

    enum class Access { Read, Write };
    // Opens and closes the key: ERROR_SUCCESS, ERROR_FILE_NOT_FOUND, ERROR_INVALID_HANDLE, and
    // for Write also ERROR_ACCESS_DENIED (read-only hive) or ERROR_BADDB (damaged hive).
    long OpenKey(quint32 root, const QString& path, Access access = Access::Read);
    // Why the hive of the root refuses writes, in the user's words (the settings file is
    // read-only, the folder may not be written, the file is damaged); empty when it does not.
    QString WriteRefusal(quint32 root);
    bool KeyExists(quint32 root, const QString& path) { return OpenKey(root, path) == ERROR_SUCCESS; }

    // An empty value name addresses the key's default value.
    long QueryValue(quint32 root, const QString& path, const QString& name, quint32* type, QByteArray* data);
    // Several values of one key (the raw SetValues).
    struct NamedValue {
        QString Name;
        quint32 Type = 0;
        QByteArray Data;
    };
    // Many changes of any keys, in their order, in one write of each settings file they touch
    // (Store): every change of a file is stored, or, when its write is refused, none is and the
    // file stays as it was. Every edit is checked before any file is touched
    // (ERROR_INVALID_HANDLE, ERROR_INVALID_PARAMETER); a value's key is created with its
    // chain, and deleting a value that is not there changes nothing. A key is deleted as the
    // tree stood before the call: it must be there (ERROR_FILE_NOT_FOUND), without sub-keys
    // and below a root, and no edit before it in the call may make a key below it
    // (ERROR_ACCESS_DENIED); a refused deletion is refused before any file is touched. Changes of several
    // files (HKLM and HKCU, say) are written file by file in the order they first appear, so a
    // refusal of a later file leaves the earlier ones written.
    struct Edit {
        enum class Kind { CreateKey, SetValue, DeleteValue, DeleteKey };
        Kind What = Kind::SetValue;
        quint32 Root = 0;
        QString Path;
        QString Name;
        quint32 Type = 0;
        QByteArray Data;
    };
    // What a write the settings refuse becomes. The one rule every writer follows
    // (HeldWhenRefused): Store applies it, and MGlobals::SaveSetting asks it.
    enum class Keep {
        Nothing,   // refused: nothing changes
        // A file's import, all of it or none: held for the run where this user may not write
        // the settings file (ERROR_ACCESS_DENIED); refused whole on a full or failing disk.
        Whole,
        // A setting, the user's or the program's own record: held where the file refuses it
        // (read-only, a lock kept past the wait, a full disk). The hold of a full disk lasts
        // until the next write, which carries it; a record held so never holds the settings
        // against a later import, which is still refused whole there.
        Setting,
    };
    static bool HeldWhenRefused(long result, Keep keep);
    // The one way a settings write is made and held: the edits, with what a refused settings file's
    // changes become by `keep` (held in memory as Hive::Hold holds them, or refused):
    // *held (optional) is set when any were held, and the result is then ERROR_SUCCESS. A
    // setting (Keep::Setting, or Keep::Nothing where a refusal is the caller's to raise) waits
    // in a write put off (OneWrite) and is made with the action's; a file's import
    // (Keep::Whole) is written at once.
    long Store(const std::vector<Edit>& edits, Keep keep, bool* held = nullptr);
    // When the edits are written: with the action under way (put off with a OneWrite, as a
    // setting is) or at once, whole, as a file's import is (the serial-port map, a configuration
    // loaded without its hold).
    enum class When { WithTheAction, AtOnce };
    long Store(const std::vector<Edit>& edits, Keep keep, When when, bool* held = nullptr);

    // A settings file that refused a write of what waited for it: its root and the result.
    struct Refusal {
        quint32 Root = 0;
        long Result = 0;
    };
    // While one lives (they nest), the settings changes of this process are made in memory and
    // written at the outermost one's End, in one write of each settings file they changed: the
    // writes of one action (a change in the hardware tree, a start-up step, an OK). A file whose
    // values end as it holds them (a value set and set back, with what a full disk held before)
    // is not written, and holds nothing more. Store of a
    // file's import (When::AtOnce) is still written at once (with what waits). A change the file
    // already shows as refused (read-only, damaged) is refused at once as without it.
    // A file that refuses the write at the end holds its changes by the one rule for `whenRefused`
    // (HeldWhenRefused); with Keep::Setting a failing disk (ERROR_REGISTRY_IO_FAILED) holds
    // them, and every change held before, for the rest of the run, since the run already goes
    // on with them; otherwise (a change past the file's bounds, or Keep::Nothing) they are
    // dropped, the settings as the file holds them (an OK that says nothing was written). The action's code ends it (End) and tells
    // what was refused; one whose code never reached End (an exception left it) writes nothing:
    // what it put off is dropped, the settings as the file holds them (and as held before it).
    class OneWrite {
    public:
        explicit OneWrite(Registry& registry, Keep whenRefused = Keep::Setting);
        ~OneWrite();
        OneWrite(const OneWrite&) = delete;
        OneWrite& operator=(const OneWrite&) = delete;
        // The roots whose settings file refused the write, with the result; their changes are
        // then held as Hive::Hold holds (until the next write on a full disk). Empty for an
        // inner one, and once ended.
        std::vector<Refusal> End();

    private:
        Registry& m_registry;
        Keep m_keep;
        bool m_ended = false;
    };
    // Writes what waits for each settings file now (held after a full disk, or put off): the
    // roots whose file refused it, as OneWrite::End gives them (their changes stay held). For
    // the program's end.
    std::vector<Refusal> WriteHeld();
    // A OneWrite is open: changes wait for its end.
    bool WritesPutOff();
    // Removes what writers ended part-way left beside the settings files, under each file's
    // lock: for the start, before any write.
    void RemoveLeftovers();
    // The result of the last write of the root's settings file: ERROR_SUCCESS, or why it failed
    // (ERROR_DISK_FULL: the file was left as it was).
    long LastWriteResult(quint32 root);
    // The run holds settings the root's file does not have: until the next write, or (HeldForRun)
    // for the rest of the process.
    bool Held(quint32 root);
    bool HeldForRun(quint32 root);
    // What is wrong with the root's hive file when it is damaged, in the user's words; empty
    // when it is not.
    QString DamageReason(quint32 root);
    // Moves the root's damaged hive file aside for a fresh one (Hive::SetAsideDamaged):
    // ERROR_SUCCESS with keptAs empty when it is not damaged.
    long SetAsideDamaged(quint32 root, QString* keptAs, QString* why);
    // The value as the hive's file holds it now, whatever this process holds in memory
    // (ERROR_FILE_NOT_FOUND when the file lacks it or cannot be read as a hive).
    long QueryFileValue(quint32 root, const QString& path, const QString& name, quint32* type, QByteArray* data);

    // By index from 0; ERROR_NO_MORE_ITEMS past the end. With maxChars >= 0 a longer name gives
    // ERROR_MORE_DATA (the caller's buffer is too small), as the platform's calls do.
    long EnumKey(quint32 root, const QString& path, qint32 index, QString* name, qint32 maxChars = -1);
    long EnumValue(quint32 root, const QString& path, qint32 index, QString* name, quint32* type = nullptr,
                   QByteArray* data = nullptr, qint32 maxChars = -1);
    // Whole lists in enumeration order.
    long SubKeyNames(quint32 root, const QString& path, QStringList* names);
    long ValueNames(quint32 root, const QString& path, QStringList* names);
    // Length in characters of the key's longest value name (0 when it has none).
    long MaxValueNameLength(quint32 root, const QString& path, qint32* length);

    // Splits a path into its key names (empty components dropped).
    static QStringList SplitPath(const QString& path);

private:
    // The raw writers: one change each, written at once or put off with a OneWrite, outside the
    // rules of Store (what a refusal becomes, a file's import written whole). The program writes
    // through Store alone; tests and benchmarks lay down earlier settings with them through
    // RawWrites (RegistryRawWrites.h), and the layers test checks that no library but this one
    // calls them.
    friend class RawWrites;
    // Creates the key and every missing key above it; opening an existing key for writing
    // succeeds. created (optional) tells whether a key was added. A key deeper than
    // MaxKeyDepth below its hive's root, or a name longer than MaxKeyNameChars, is refused
    // with ERROR_INVALID_PARAMETER, as is a value above MaxValueBytes by the writes below.
    long CreateKey(quint32 root, const QString& path, bool* created = nullptr);
    // Refused with ERROR_ACCESS_DENIED when the key has sub-keys or is a root key.
    long DeleteKey(quint32 root, const QString& path);
    // The key must exist (ERROR_FILE_NOT_FOUND otherwise). A new value goes after the others;
    // a changed one keeps its place and the case of its name.
    long SetValue(quint32 root, const QString& path, const QString& name, quint32 type, const QByteArray& data);
    long DeleteValue(quint32 root, const QString& path, const QString& name);
    // Several values of one key, created with its chain when missing, in one write of the hive:
    // either every value is stored or, when the write is refused, none is.
    long SetValues(quint32 root, const QString& path, const std::vector<NamedValue>& values);
    // The edits written at once, whole, nothing held (Store of a file's import without its hold).
    long Apply(const std::vector<Edit>& edits);

    struct Target {
        Hive* hive = nullptr;
        QStringList components;   // from the hive's root
        bool isRoot = false;      // the path names a predefined root key itself
    };
    bool Resolve(quint32 root, const QString& path, Target& target);
    const HiveKey* FindForRead(const Target& target);
    long ApplyEdits(const std::vector<Edit>& edits, Keep keep, bool now, bool* held);
    std::vector<Refusal> EndOneWrite(bool all, Keep keep);
    void DropOneWrite();
    int m_oneWrites = 0;   // OneWrite scopes open

    QString m_rootFolder;
    std::unique_ptr<Hive> m_machine, m_user, m_users;
    // Recursive: a pass of the hive lock's wait may read settings on the waiting thread.
    QRecursiveMutex m_mutex;
};

} // namespace Reg
