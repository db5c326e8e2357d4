/*
 * Builds the texts people see for registry problems: the sentences a file reader puts after a line
 * number when a line is past the platform's bounds, a shortened excerpt of a long text, and the
 * system's message text for each result code the registry returns.
 */
#include "RegConstants.h"

namespace Reg {

QString KeyTooDeep(qsizetype depth) {
    return QStringLiteral("names a key %1 levels deep; a key lies at most %2 levels deep").arg(depth).arg(MaxKeyDepth);
}

QString ValueNameTooLong() { return QStringLiteral("names a value longer than %1 characters").arg(MaxValueNameChars); }

QString ValueTooLarge(qsizetype bytes) {
    return QStringLiteral("holds a value of %1 bytes, more than the %2 a value may hold").arg(bytes).arg(MaxValueBytes);
}

// A text of exactly keep characters comes back whole; with keep 200, one of 201 characters becomes
// its first 200 followed by "...", 203 in all, so an excerpt can run three characters past keep.
QString Excerpt(const QString& text, qsizetype keep) {
    if (text.size() <= keep) return text;
    return text.left(keep) + QStringLiteral("...");
}

// Each code named in RegConstants.h has its own text; any other number falls to the default, so 42
// reads "Unknown error 42.".
QString ErrorMessage(long code) {
    switch (code) {
    case ERROR_SUCCESS: return QStringLiteral("The operation completed successfully.");
    case ERROR_FILE_NOT_FOUND: return QStringLiteral("The system cannot find the file specified.");
    case ERROR_ACCESS_DENIED: return QStringLiteral("Access is denied.");
    case ERROR_INVALID_HANDLE: return QStringLiteral("The handle is invalid.");
    case ERROR_INVALID_DATA: return QStringLiteral("The data is invalid.");
    case ERROR_LOCK_VIOLATION:
        return QStringLiteral("The process cannot access the file because another process has locked a portion of the file.");
    case ERROR_INVALID_PARAMETER: return QStringLiteral("The parameter is incorrect.");
    case ERROR_DISK_FULL: return QStringLiteral("There is not enough space on the disk.");
    case ERROR_MORE_DATA: return QStringLiteral("More data is available.");
    case ERROR_NO_MORE_ITEMS: return QStringLiteral("No more data is available.");
    case ERROR_BADDB: return QStringLiteral("The configuration registry database is corrupt.");
    case ERROR_REGISTRY_IO_FAILED:
        return QStringLiteral("An I/O operation initiated by the registry failed unrecoverably. The registry could not "
                              "read in, or write out, or flush, one of the files that contain the system's image of the registry.");
    case ERROR_NOT_ENOUGH_QUOTA: return QStringLiteral("Not enough quota is available to process this command.");
    default: return QStringLiteral("Unknown error %1.").arg(code);
    }
}

} // namespace Reg
