#pragma once
// Creating and opening compound files, creating their property sets, and the property-value
// helpers the document properties use. Engine failures reach the program as the run-time
// errors its handlers know (58 file already exists, 53 file not found, 70 permission denied...).
#include "Stream.h"
#include "AppError.h"
#include "CfbBatch.h"
#include <QString>
#include <array>
#include <cstdint>
#include <memory>

class Storage;
namespace Cfb {
class Storage;
struct Status;
struct PropVariant;
struct PropertySetStream;
using Clsid = std::array<uint8_t, 16>;
}

namespace MStorage {

// Access modes (STGM_*) and flags of the storage calls.
constexpr quint32 STGM_DIRECT = 0x0;
constexpr quint32 STGM_READWRITE = 0x2;
constexpr quint32 STGM_SHARE_EXCLUSIVE = 0x10;
constexpr quint32 STGM_SHARE_DENY_WRITE = 0x20;
constexpr quint32 STGM_CREATE = 0x1000;
constexpr quint32 STGM_TRANSACTED = 0x10000;
// Every storage and stream this layer creates or opens: read-write, exclusive, direct.
constexpr quint32 kStorageMode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;                 // 0x12
constexpr quint32 kPropertySetCreateMode = STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE; // 0x1012
constexpr quint32 PROPSETFLAG_DEFAULT = 0;
constexpr quint32 PROPSETFLAG_ANSI = 2;
constexpr qint32 STGMOVE_MOVE = 0;
constexpr qint32 STGMOVE_COPY = 1;

// Run-time error numbers the platform's storage failures arrive as.
constexpr qint32 ErrFileAlreadyExists = 58;
constexpr qint32 ErrObjectNotSet = 91;
constexpr qint32 ErrInputPastEnd = 62;

// Creates the compound file, or opens it when it exists (created is then set False). With
// created True on return the three property sets are added. Failures raise nothing: the
// returned Storage is then unbound and its first operation raises; failure (optional) says
// why. A file this call made and could not write its start or its property sets into is
// removed again.
std::shared_ptr<Storage> CreateStorageFile(const QString& fileName, bool& created, bool fAnsi,
                                           Cfb::Status* failure = nullptr);
// The root of an existing compound file; nullptr when it cannot be opened (no message).
std::shared_ptr<Storage> OpenStorageFile(const QString& fileName);
// The same, with why it could not be opened in why (raise it with RaisePlatformError).
std::shared_ptr<Storage> OpenStorageFile(const QString& fileName, Cfb::Status& why);
// The same for reading only: every write into it is refused, and the file is never changed.
std::shared_ptr<Storage> OpenStorageFileForReading(const QString& fileName, Cfb::Status& why);
// The root of an existing file opened as far as this user may change it: for writing, else for
// reading only when the system refuses the write but not the read (a user who may read the file
// but not write it, a read-only filesystem), and for reading only whenever no one has write
// permission for the file (marked read-only: kept as it is even by a user whom the system lets
// write anything). readOnly says how it was opened; nullptr (why says why) when it was not.
std::shared_ptr<Storage> OpenStorageFileAsAllowed(const QString& fileName, Cfb::Status& why, bool& readOnly);
// Adds empty summary, document-summary and user-defined property sets to the file of stg
// (replacing any that exist); ANSI sets use code page 1252, others 1200. True when every
// step succeeded; a failing step does not stop the others. failure (optional) gets the first
// step's failure.
bool CreatePropertySets(Storage& stg, bool fAnsi, Cfb::Status* failure = nullptr);
// Adds (or empties) the user-defined set behind the document-summary set of root, creating the
// document-summary stream when it is missing. A damaged stream is refused, not overwritten.
Cfb::Status CreateUserDefinedSet(Cfb::Storage& root, bool fAnsi);
// The same on a stream already read; loaded tells how reading it went.
Cfb::Status AddUserDefinedSet(Cfb::PropertySetStream& doc, const Cfb::Status& loaded, bool fAnsi);

// The format ids of property sets 0 (summary), 1 (document summary), 2 (user-defined),
// parsed once from their text form.
void InitFormatIds();
const Cfb::Clsid& FormatId(int propSet);

// Text from a zero-terminated wide (fUnicode) or 8-bit (Windows-1252) string. With fFree the
// memory (from malloc) is freed and the pointer cleared.
QString PtrToString(const void*& ptr, bool fFree, bool fUnicode);
// Text into a value record: 8-bit text (VT_LPSTR) or, with fUnicode, wide text (VT_LPWSTR).
void StringToPropVariant(const QString& text, Cfb::PropVariant& value, bool fUnicode);
// These read a value record and clear it afterwards.
QString PropVariantToString(Cfb::PropVariant& value);
VbDate PropVariantToDate(Cfb::PropVariant& value);              // FILETIME (UTC) to local date
VbArray<QString> PropVariantToStringArray(Cfb::PropVariant& value, bool fUnicode); // indices 0..n-1
void DateToPropVariant(const VbDate& date, Cfb::PropVariant& value); // local date to FILETIME (UTC)
void StringArrayToPropVariant(const VbArray<QString>& items, Cfb::PropVariant& value);

// The run-time error an engine failure arrives as. A refusal of the system keeps its number
// and text and adds the system's reason: "Device I/O error: Permission denied".
AppError PlatformError(const Cfb::Status& status, const QString& source);
// ": " and the system's reason for the failure, empty when the system gave none.
QString SystemReason(const Cfb::Status& status);
[[noreturn]] void RaisePlatformError(const Cfb::Status& status, const QString& source);
[[noreturn]] void RaiseNotBound(const QString& source);

std::u16string ToU16(const QString& s);
QString FromU16(const std::u16string& s);

// One unit of work on the file a storage belongs to (a decay, a map point, a save): what it
// writes reaches the disk as a whole when the returned batch ends, or not at all when the
// writer dies before. No batch for a storage that is not bound.
Cfb::Batch WriteUnit(const Storage* stg);
}
