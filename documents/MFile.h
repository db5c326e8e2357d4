#pragma once
// Small file services every file writer and reader uses. Paths split at both "/" and "\",
// so names typed the old way and native paths both work.
#include <QByteArray>
#include <QString>
#include <functional>

class Storage;

namespace MFile {
// True when the path exists and is not a folder (also logs when it is no folder, as IsFolder does).
bool FileExists(const QString& path);
// True when the path exists (file or folder).
bool PathExists(const QString& path);
// True when the path exists and is a folder; a missing path logs "MFile.IsFolder: <path> - no such folder".
bool IsFolder(const QString& path);
// Deletes the file, up to five attempts, waiting waitMs between them when above 0. A failing
// deletion raises error 70 to the caller; a file still there after the fifth attempt is fatal.
void KillFile(const QString& path, qint32 waitMs = 0);
// The pause between two deletion attempts (by default the thread sleeps waitMs). Tests put
// the other program here: the one that holds the file or writes it again while it is deleted.
// An empty function restores the sleep.
void SetKillFilePause(std::function<void(qint32 waitMs)> pause);
// The same for a user's file (saving over it, exporting): never fatal. Returns false when the
// file could not be deleted, so the command can tell the user and stop.
bool KillUserFile(const QString& path, qint32 waitMs = 0);
// fileName: the text after the last separator (the whole text when there is none); folder: what
// precedes it, keeping its trailing separator.
void SplitPath(const QString& fullPath, QString& fileName, QString& folder);
QString FileNamePart(const QString& path);
// The text before its first "."; the whole text when it has none.
QString StripExtension(const QString& text);
// The file name without its folder and without everything from its first "." on (the name a
// data file records of itself).
QString BareName(const QString& path);
// Writes the bytes to a new file beside the target and renames it over the target only when
// every byte is on disk, so a failed write never leaves a half file or loses the old one.
// Raises error 75 (path/file access) with the platform's reason when it cannot.
void WriteFileReplacing(const QString& path, const QByteArray& bytes);

// The common frame of a data-set file, written into root in this order: storages Information,
// Prompts, Decays and Fits; stream Version ("version 1.0"); Information streams Name (name),
// Measurement (the file form of the present mode's name) and TCal (Single: the time
// calibration of the present TAC range, 0 before one is chosen). Errors reach the caller.
void CreateDataSetSkeleton(Storage& root, const QString& name, const QString& measurement);
}
