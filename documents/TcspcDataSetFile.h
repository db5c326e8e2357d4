#pragma once
// How the data-set writers put a file on disk: the file is built under "<target>.data" and
// renamed over the target only once it was closed without a fault, so a failed save never
// harms the file already there. Also the checked value writes and the summary stamp the
// data-set and measurement files share.
#include "Stream.h"
#include "VbArray.h"
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

class Storage;

namespace TcspcDataSetFile {

// Run-time error numbers a failed write arrives as.
constexpr qint32 ErrDeviceIO = 57;
constexpr qint32 ErrPathFileAccess = 75;

// The temporary name of a target: "<target>.data".
QString TemporaryName(const QString& target);

// Deletes a leftover temporary file, creates a fresh compound file (with its three property
// sets) under the temporary name, lets build fill it, closes it, checks the close and renames
// it over target. Any failure raises an AppError and leaves the target as it was; the temporary
// file is removed, unless only the rename failed: the complete file then stays under the
// temporary name, which the error names. onClosed (may be empty) runs between the close and the
// rename.
void WriteThroughTemporary(const QString& target, const std::function<void(const std::shared_ptr<Storage>& root)>& build,
                           const std::function<void()>& onClosed = {});

// The four summary properties every data file carries: Application, Author (only when empty),
// LastSavedBy and Revision (the previous revision as a number, plus 1).
void StampSummary(const std::shared_ptr<Storage>& root, const QString& application, const QString& userName);

// One value in its own stream, created in stg, in the encoding of its type (qint16, qint32,
// float, double, VbCurrency, bool, QString). The stream's size is checked afterwards, so a
// write the stream layer skipped raises error 57 instead of leaving a short value behind.
void PutValue(Storage& stg, const QString& name, const QVariant& value);
// One array in its own stream (first index, last index, elements), checked the same way.
void PutSingles(Storage& stg, const QString& name, const VbArray<float>& values);
void PutIntegers(Storage& stg, const QString& name, const VbArray<qint16>& values);
void PutBytes(Storage& stg, const QString& name, const VbArray<quint8>& values);

// The logged-on user's name as the summary properties record it.
QString LoggedOnUserName();

}
