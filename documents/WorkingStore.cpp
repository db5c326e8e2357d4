#include "WorkingStore.h"
#include "AppPaths.h"
#include "DocProperties.h"
#include "MDebug.h"
#include "MFile.h"
#include "MGlobalsFatal.h"
#include "MStorage.h"
#include "Storage.h"
#include "VersionInfo.h"
#include <QFile>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace WorkingStore {
namespace {
std::shared_ptr<Storage> g_root;
std::shared_ptr<Storage> g_diskStore;


// What is at the path itself, links not followed: 0 nothing, 1 a regular file, 2 anything else.
int Occupant(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return 0;
    return S_ISREG(st.st_mode) ? 1 : 2;
}

// True when another program holds the file open as its working store (its lock). Unlinking it
// would go through on this platform and pull the file from under that program.
bool LockedElsewhere(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd); // also drops a lock we did take
    return locked;
}

[[noreturn]] void Refuse(const QString& path, const QString& why) {
    MDebug::LogMessage(QStringLiteral("AFMain.InitDiskStore: ") + why + QStringLiteral(": ") + path, MDebug::Critical);
    MGlobals::FatalError(QStringLiteral("MFile.KillFile: failed to kill file ") + path);
    // FatalError ends the program; should a test hook return, nothing below may run.
    throw AppError(70, QStringLiteral("AFMain.InitDiskStore"), QStringLiteral("Permission denied"));
}
}

QString FilePath() { return AppPaths::ProgramFolder() + QStringLiteral("/temp.dat"); }

std::shared_ptr<Storage> Root() { return g_root; }
std::shared_ptr<Storage> DiskStore() { return g_diskStore; }

void Release() {
    g_diskStore.reset();
    g_root.reset();
}

void InitDiskStore() {
    MDebug::Log(QStringLiteral("AFMain.InitDiskStore:..."));
    const QString path = FilePath();

    if (const int occupant = Occupant(path); occupant != 0) {
        // Close our own copy first: the file is locked while it is open.
        Release();
        // A link or a folder under that name is not ours to delete, nor a place to write.
        if (occupant != 1) Refuse(path, QStringLiteral("not a regular file, left in place"));
        if (LockedElsewhere(path)) Refuse(path, QStringLiteral("in use by another program"));
        try {
            MFile::KillFile(path, 0);
        } catch (const AppError& e) {
            Refuse(path, QStringLiteral("cannot be deleted (%1, %2)").arg(e.Number).arg(e.Description));
        }
        if (Occupant(path) != 0) Refuse(path, QStringLiteral("previous diskstore still there"));
        MDebug::Log(QStringLiteral("AFMain.InitDiskStore: previous diskstore killed"));
    }

    // Nothing is at the path now (checked without following links), so the engine makes a new
    // file rather than opening one through a link.
    bool created = true;
    std::shared_ptr<Storage> root = MStorage::CreateStorageFile(path, created, true);
    if (root->IsBound() && Occupant(path) != 1) {
        root.reset();
        Refuse(path, QStringLiteral("replaced while it was being created"));
    }
    g_root = root;
    g_diskStore = g_root->CreateStorage(QStringLiteral("DiskStore")); // an error reaches the caller

    DocProperties props;
    props.BindToStorage(g_root);
    const QString company = VersionInfo::CompanyName();
    const QString product = VersionInfo::ProductName();
    props.SetComments(QStringLiteral("This is a temporary workspace file.\r\nDo *NOT* delete this file while ") +
                      product + QStringLiteral(" is running."));
    props.SetApplication(product);
    props.SetCompany(company);
    props.SetSubject(company + QStringLiteral(" ") + product);
    props.SetTitle(QStringLiteral("Temporary Work File"));
    MDebug::Log(QStringLiteral("AFMain.InitDiskStore: OK"));
}
}
