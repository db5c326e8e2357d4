#pragma once
// Root handles, value types and result codes of the emulated registry. The numbers are the
// ones the program has always stored and compared, so they keep their Windows values.
#include <QString>
#include <QtGlobal>

namespace Reg {

// Predefined root keys.
constexpr quint32 HKEY_CLASSES_ROOT = 0x80000000u;  // a view of HKEY_LOCAL_MACHINE\SOFTWARE\Classes
constexpr quint32 HKEY_CURRENT_USER = 0x80000001u;
constexpr quint32 HKEY_LOCAL_MACHINE = 0x80000002u;
constexpr quint32 HKEY_USERS = 0x80000003u;

// Value types.
constexpr quint32 REG_NONE = 0;
constexpr quint32 REG_SZ = 1;
constexpr quint32 REG_EXPAND_SZ = 2;
constexpr quint32 REG_BINARY = 3;
constexpr quint32 REG_DWORD = 4;
constexpr quint32 REG_DWORD_BIG_ENDIAN = 5;
constexpr quint32 REG_LINK = 6;
constexpr quint32 REG_MULTI_SZ = 7;
constexpr quint32 REG_RESOURCE_LIST = 8;
constexpr quint32 REG_FULL_RESOURCE_DESCRIPTOR = 9;
constexpr quint32 REG_RESOURCE_REQUIREMENTS_LIST = 10;
constexpr quint32 REG_QWORD = 11;

// Result codes of every operation (0 is success).
constexpr long ERROR_SUCCESS = 0;
constexpr long ERROR_FILE_NOT_FOUND = 2;       // key or value missing
constexpr long ERROR_ACCESS_DENIED = 5;        // read-only hive, key with sub-keys, a root key
constexpr long ERROR_INVALID_HANDLE = 6;       // unknown root
constexpr long ERROR_INVALID_DATA = 13;
constexpr long ERROR_LOCK_VIOLATION = 33;      // the hive lock did not come in seconds (another writer hung holding it)
constexpr long ERROR_INVALID_PARAMETER = 87;   // over-long key or value name
constexpr long ERROR_DISK_FULL = 112;          // no room on the disk for the hive's new file: the old one stays
constexpr long ERROR_MORE_DATA = 234;          // a name does not fit the caller's buffer
constexpr long ERROR_NO_MORE_ITEMS = 259;
constexpr long ERROR_BADDB = 1009;             // damaged hive file: never overwritten
constexpr long ERROR_REGISTRY_IO_FAILED = 1016;
constexpr long ERROR_NOT_ENOUGH_QUOTA = 1816;  // the hive would grow past MaxHiveFileBytes

// Longest key-name component and value name.
constexpr qint32 MaxKeyNameChars = 255;
constexpr qint32 MaxValueNameChars = 16383;
// The deepest key, in levels below its hive's root, as the platform allows.
constexpr qint32 MaxKeyDepth = 512;
// The largest value's data: the platform's limit for a value in its standard hive format, and
// far above anything the program stores (its longest texts are file lists).
constexpr qint32 MaxValueBytes = 1024 * 1024;
// The largest hive file read or written: room for dozens of the largest values, and thousands
// of times what the program's own settings take.
constexpr qint64 MaxHiveFileBytes = 64LL * 1024 * 1024;

// What a reader of a settings or registry file says of a line past those bounds, after the
// line's number ("line 5 names a key 600 levels deep; a key lies at most 512 levels deep").
QString KeyTooDeep(qsizetype depth);
QString ValueNameTooLong();
QString ValueTooLarge(qsizetype bytes);

// What a message or a log line shows of a text that may be as long as a value (a value, a name,
// a line of a file): the text itself when it is short, else its first keep characters and "...".
// A box stays on the screen and the log stays readable whatever a file holds.
QString Excerpt(const QString& text, qsizetype keep = 200);

// The system's message text for a result code ("The system cannot find the file specified.").
QString ErrorMessage(long code);

} // namespace Reg
