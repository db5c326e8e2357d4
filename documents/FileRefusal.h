#pragma once
// Why a file the user chose could not be opened or made, in the user's words: damaged, cut
// short, empty, not the kind of file asked for, in use, not there, not allowed for this user,
// the disk full or failing. The error's number and the reader's own words (a compound file's
// sector chains, a stream's name) belong in the log; the box says what the user can act on.
// Every reader and writer of the user's files asks here, so the same trouble reads the same
// whichever file it meets.
#include "AppError.h"
#include <QString>

namespace Cfb {
struct Status;
}

namespace FileRefusal {

// Raised by a reader whose file is sound but holds another kind of data (a compound file
// without the storages of the kind it reads).
constexpr qint32 ErrNotThisKindOfFile = static_cast<qint32>(0x80040000u) + 321;
// Raised by a reader whose file is sound but whose curves have more channels than the present
// card takes.
constexpr qint32 ErrMoreChannelsThanTheCard = static_cast<qint32>(0x80040000u) + 322;
// Raised by a writer that finds something it may not remove (a folder) where it must write its
// file; the error's description names it, in the user's words.
constexpr qint32 ErrSomethingInTheWay = static_cast<qint32>(0x80040000u) + 323;
// Raised by a reader that refuses a file far larger than any file of its kind before reading it.
constexpr qint32 ErrTooLarge = static_cast<qint32>(0x80040000u) + 324;

enum class Why {
    Damaged,
    CutShort,
    Empty,
    NotThisKind,
    TooLarge,
    TooManyChannels,
    InUse,
    Missing,
    Folder,
    NamedPipe,
    Device,
    Socket,
    NoPermission,
    NoMemory,
    Unreadable,
    // Making or writing a file.
    NoWritePermission,
    FolderMissing,
    DiskFull,
    ReadOnlyDisk,
    Unwritable,
};

// What is wrong with the file at path, from the error its reader raised.
Why Classify(const AppError& e, const QString& path);
// The same from the compound-file engine's refusal to open it.
Why Classify(const Cfb::Status& why, const QString& path);
// Why the file at path could not be made or written, from the error its writer raised.
Why ClassifyWrite(const AppError& e, const QString& path);

// The reason as a sentence's end without its full stop, after "could not be opened: ". kind
// names what the file should have been, with its article ("a Kestrova measurement file").
QString Words(Why why, const QString& kind);

// The reason of a file refused before it is read for being larger than its reader takes, with
// the bound: "it is larger than the 64 KB a calibration file may have".
QString TooLargeWords(const QString& kind, qint64 maxBytes);

// Why the file at path could not be made or written, as Words gives it after "could not be
// created: "; what stands in the way of the writer (ErrSomethingInTheWay) in the error's words.
QString WriteWords(const AppError& e, const QString& path, const QString& kind);

// "The <what> could not be saved as <path>: <reason>." and what became of the file: "The file
// that was there stays as it was." where one is there, else "Nothing was saved.".
QString NotSavedSentence(const AppError& e, const QString& path, const QString& what, const QString& kind);

// The box of a data file that could not be created. A reason the system gave, or one the place
// shows (a folder where the file goes, no folder, no right to write there, something in the
// writer's way), is told in the user's words: "<subject> <path> could not be created:
// <reason>." (a file put at the temporary name meanwhile is such a thing in the way). Without
// one the program's own words say what happened, "Error creating <name> file <path>(n,
// description)", rather than a failing disk that never failed.
QString CreationRefusedText(const AppError& e, const QString& path, const QString& subject, const QString& kind, const QString& name);

// "The file <path> could not be opened: <reason>."
QString Sentence(const AppError& e, const QString& path, const QString& kind);

}
