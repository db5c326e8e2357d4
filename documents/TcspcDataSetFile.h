#pragma once
// How the data-set writers put a file on disk: the file is built under "<target>.data" and
// renamed over the target only once it was closed without a fault and read back whole
// (FileInPlace), so a failed save never harms the file already there. Also the checked value
// writes and the summary stamp the data-set and measurement files share.
#include "AppError.h"
#include "FileInPlace.h"
#include "LeftoverFile.h"
#include "Stream.h"
#include "VbArray.h"
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

class Storage;

namespace TcspcDataSetFile {

// Run-time error numbers a failed write arrives as.
constexpr qint32 ErrDeviceIO = 57;
constexpr qint32 ErrPathFileAccess = 75;

// The temporary name of a target: "<target>.data".
QString TemporaryName(const QString& target);

// A file built under the temporary name that did not take the target's name: the error of why
// (its number, words and errno as they were raised) and where the file written lies. Where.At
// is the file kept beside the target (under its temporary name where even that move failed);
// empty when nothing was kept. The target stays as it was.
class NotInPlace : public AppError {
public:
    NotInPlace(const AppError& why, FileInPlace::Result where) : AppError(why), Where(std::move(where)) {}
    FileInPlace::Result Where;
};

// Deletes a leftover temporary file, creates a fresh compound file (with its three property
// sets) under the temporary name, lets build fill it, then puts it in place as FileInPlace does:
// flushed and closed (both checked), read back as a data file and renamed over target. A build
// that fails raises an AppError, removes the temporary file and leaves the target as it was.
// A built file that cannot take the name (its close failed, it does not read back whole, or the
// rename failed) leaves the target as it was too: it is kept beside it under the first free
// "X (kept N).ext" (under its temporary name where even that move fails), and the AppError
// raised (a NotInPlace) names where. onClosed (may be empty) runs between the read-back and the rename. A
// leftover that holds decays is kept beside the target and told as `keeping` says (the box's
// title, the command that opens that kind of file).
void WriteThroughTemporary(const QString& target, const std::function<void(const std::shared_ptr<Storage>& root)>& build,
                           const std::function<void()>& onClosed = {}, const LeftoverFile::Keeping& keeping = {});

// A series measured straight into its file (Sequential TCSPC), made and put in place as
// WriteThroughTemporary does, with one difference: measure is no one unit, as a save is. It ends
// a unit of its own (MStorage::WriteUnit) for every part it counts as written, so the file on
// disk holds each of them whole from that unit's end on, and a measure that raises part-way
// loses only the unit it was in. Its file may then be the only copy of what was measured: when
// holdsMeasurement answers True it is kept beside the target under the first free
// "X (kept N).ext" (Where.CutShort set), otherwise it is removed; either way the target stays
// as it was and the measure's AppError is raised again as a NotInPlace (any other exception as
// it was). A measure that returns while holdsMeasurement answers False (stopped before it wrote
// a part whole) never replaces a file at the target: where something is there its file is
// removed (False, the target as it was); where nothing is, the file takes the name as it was
// written, holding no part (True). True when the file took the target's name.
bool MeasureIntoTemporary(const QString& target, const std::function<void(const std::shared_ptr<Storage>& root)>& measure,
                          const std::function<bool()>& holdsMeasurement, const LeftoverFile::Keeping& keeping = {});

// The four summary properties every data file carries: Application, Author (only when empty),
// LastSavedBy and Revision (the previous revision as a number, plus 1).
void StampSummary(const std::shared_ptr<Storage>& root, const QString& application, const QString& userName);

// Writes into an open stream from its start through write, cuts what an older, longer value
// left beyond expected bytes, and checks the size afterwards: a write the stream layer skipped
// raises error 57 instead of leaving a short value behind.
void WriteFromStart(Stream& s, const QString& name, quint64 expected, const std::function<void(Stream&)>& write);

// The bytes a value takes in its stream, for the types with a fixed encoding (qint16, qint32,
// float, double, VbCurrency, bool, QString); nullopt for any other.
std::optional<quint64> EncodedSize(const QVariant& value);

// One value in its own stream, created (or rewritten) in stg, in the encoding of its type (those
// of EncodedSize; another raises a type mismatch), through WriteFromStart.
void PutValue(Storage& stg, const QString& name, const QVariant& value);
// One array in its own stream (first index, last index, elements), written the same way.
void PutSingles(Storage& stg, const QString& name, const VbArray<float>& values);
void PutIntegers(Storage& stg, const QString& name, const VbArray<qint16>& values);
void PutBytes(Storage& stg, const QString& name, const VbArray<quint8>& values);

// The numbered entries of a storage ("1", "2" ...), each named by the storage's number of
// children plus one. The children are counted once, when the numbering starts; an entry made
// after that adds one, and a name already present (a leftover temporary file is extended) is
// opened and adds nothing, so the names are those a count before every entry would give while
// a save of many curves lists the storage only once.
class EntryNumbering {
public:
    explicit EntryNumbering(Storage& stg);
    // The next entry, created (or opened when a child of its name is there already).
    std::shared_ptr<Storage> CreateNext();

private:
    Storage& m_stg;
    qint32 m_children;
};

// The logged-on user's name as the summary properties record it.
QString LoggedOnUserName();

}
