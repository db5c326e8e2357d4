#pragma once
// The open without waiting of a file by its name, where anything may stand instead (a named
// pipe would hold an ordinary open for good), for readers and writers with or without Qt:
// only a regular file is kept open.
#include <sys/stat.h>

namespace OwnFileRead {

struct Opened {
    int Fd = -1;             // a regular file's descriptor, its reads and writes blocking as a file's; the caller closes it
    int Error = 0;           // the errno of an open or a look the system refused
    bool NotAFile = false;   // what stands at the name is no regular file (Stat says what)
    struct stat Stat {};     // of the file opened, or of what stands there instead
};

// Opens path with flags (the access mode, and O_CREAT where the file may be made with mode)
// without waiting. A regular file stays open; anything else is closed again and named by
// NotAFile and Stat, also when the open itself refused it (a socket).
Opened OpenRegularFile(const char* path, int flags, mode_t mode = 0666);

// Whether what stands at path, following links as an open does, is something other than a
// regular file (st then says what): False for a regular file, for nothing at all and for what
// cannot be looked at.
bool NotAFileAt(const char* path, struct stat& st);

}
