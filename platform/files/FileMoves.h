#pragma once
// Moving a file aside, never over another, and making a new name durable: what the settings'
// damaged hive and the documents' data files share. Both keep a file that may be the only copy
// of something beside the name it had, under the first free "<stem> (<label> N)<extension>".
// Each step has a form that works inside a folder already open (a descriptor), so a caller that
// looked at a file there acts on that same folder even if its path is changed meanwhile.
#include <QString>

namespace FileMoves {

// Moves the file at from to to unless something (a file, a link, a folder) is at to: 0, or the
// errno. What was at to is never replaced, also on a filesystem without the no-replace rename.
int MoveNoReplace(const QString& from, const QString& to);
// The same for names in open folders (AT_FDCWD: as MoveNoReplace).
int MoveNoReplaceAt(int fromFolder, const QString& from, int toFolder, const QString& to);
// The first free "<stem> (<label> N)<extension>", N from 1: nothing stands there, not even a link.
QString FreeName(const QString& stem, const QString& label, const QString& extension);
// The same for a stem in the open folder (a name there, not a path).
QString FreeNameAt(int folder, const QString& stem, const QString& label, const QString& extension);
// Moves the file at from to FreeName(stem, label, extension), never over what another writer
// puts there between the look and the move (the next free name is tried then): the name the
// file now has, or empty with the errno in error.
QString MoveToFreeName(const QString& from, const QString& stem, const QString& label, const QString& extension, int& error);
// The same inside the open folder: from and stem are names there, and so is the name returned.
QString MoveToFreeNameAt(int folder, const QString& from, const QString& stem, const QString& label, const QString& extension,
                         int& error);
// Makes a rename or a new name in path's folder durable: the folder's entry is written out too.
void SyncFolderOf(const QString& path);
// The same for an open folder (also one opened only as a place, O_PATH).
void SyncFolder(int folder);

}
