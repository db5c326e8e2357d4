#pragma once
// Why a file the user chose could not be opened, in the user's words: damaged, cut short, not
// the kind of file asked for, not readable for this user. The error's number and the reader's
// own words (a compound file's sector chains, a stream's name) belong in the log; the box says
// what the user can act on.
#include "AppError.h"
#include <QString>

namespace FileRefusal {

// Raised by a reader whose file is sound but holds another kind of data (a compound file
// without the storages of the kind it reads).
constexpr qint32 ErrNotThisKindOfFile = static_cast<qint32>(0x80040000u) + 321;
// Raised by a reader whose file is sound but whose curves have more channels than the present
// card takes.
constexpr qint32 ErrMoreChannelsThanTheCard = static_cast<qint32>(0x80040000u) + 322;

enum class Why { Damaged, CutShort, NotThisKind, TooManyChannels, NoPermission, Missing, NoMemory, Unreadable };

// What is wrong with the file at path, from the error its reader raised.
Why Classify(const AppError& e, const QString& path);

// The reason as a sentence's end, after "could not be opened: ". kind names what the file
// should have been, with its article ("a Kestrova measurement file").
QString Words(Why why, const QString& kind);

// "The file <path> could not be opened: <reason>"
QString Sentence(const AppError& e, const QString& path, const QString& kind);

}
