#pragma once
// Reading a file the program keeps for itself (its settings, its record of files being
// written) by its name, where anything may stand instead: the open never waits (a named pipe
// put there would hold the start for good), only a regular file is read, and never more than
// the caller's bound (a link to a device would read without end).
#include <QByteArray>
#include <QFile>
#include <QString>
#include <sys/stat.h>

namespace OwnFileRead {

enum class Outcome {
    Read,       // Bytes hold the whole file
    Missing,    // nothing at the name
    NotAFile,   // a pipe, a device, a socket or a folder (Kind says which)
    TooLarge,   // more than the bound: nothing read
    Failed,     // the system refused the open or the read (Error)
};

struct Result {
    Outcome What = Outcome::Failed;
    QByteArray Bytes;
    int Error = 0;          // the errno of Failed
    struct stat Stat {};    // of the file opened (not of a Missing or Failed open)
    int Fd = -1;            // with keepOpen, the descriptor read (Read and TooLarge): the caller closes it
};

// Reads path, at most maxBytes (a file that holds more is TooLarge, also one that grows while it
// is read).
Result Read(const QString& path, qint64 maxBytes, bool keepOpen = false);

// The first headBytes of a regular file (all of a smaller one): a reader that looks only at a
// file's start. Never TooLarge.
Result ReadHead(const QString& path, qint64 headBytes);

// The last tailBytes of a regular file (all of a smaller one): a reader that looks only at a
// file's end. Never TooLarge.
Result ReadTail(const QString& path, qint64 tailBytes);

// Opens the file at path into file, for reading as Read does, for a reader that reads it in its
// own steps: without waiting, and only a regular file. Read when file is open (Stat holds the
// file's; file knows no name, the caller has it), else NotAFile, Missing or Failed and file
// stays closed.
Result Open(QFile& file, const QString& path);

// What stands at path when it is no regular file, following links as an open does: Kind, or
// empty for a regular file, for nothing at all and for what cannot be looked at.
QString NotAFile(const QString& path);

// "it is a named pipe, not a file": the reason a reader gives for refusing what Kind names.
QString NotAFileWords(mode_t mode);

// Why an open by Open or a read by Read, ReadHead or ReadTail gave no bytes, as a sentence's
// end: what the name holds instead of a file, or the system's words ("Permission denied").
// Empty for Read; the caller words TooLarge with its own bound.
QString Why(const Result& result);

// Removes what stands at path, the name of a lock file the program keeps, when it is no
// regular file nor a folder (a pipe, a device, a socket, or a link to one): a lock reads the
// file at its name to see whether its holder lives, and would wait on a pipe for good. Only the
// name goes (never what a link points at). What it was (Kind), or empty when nothing was removed.
QString RemoveNoFileAtLockName(const QString& path);

// What a file that is no regular file is, in the user's words: "a named pipe", "a device",
// "a socket", "a folder".
QString Kind(mode_t mode);

}
