#include "MAppGUIDs.h"
#include "AppPaths.h"
#include "OwnFileRead.h"
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QObject>
#include <QWidget>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace MAppGUIDs {

namespace {

QString g_lastSearched;

// The lock a window holds, owned by a child object so it goes with the window.
class MarkHolder : public QObject {
public:
    MarkHolder(QObject* window, const QString& name, const QString& path)
        : QObject(window), Name(name), Lock(path) {
        setObjectName(QStringLiteral("MAppGUIDs.mark:") + name);
        Lock.setStaleLockTime(0);
    }
    QString Name;
    QLockFile Lock;
};

MarkHolder* FindHolder(QObject* window, const QString& name) {
    if (!window) return nullptr;
    return window->findChild<MarkHolder*>(QStringLiteral("MAppGUIDs.mark:") + name, Qt::FindDirectChildrenOnly);
}

// Why a lock file could not be made. The lock keeps no system error, so the folder is asked
// what it refuses; where it refuses nothing, a file of its own beside the lock is made, written
// and closed as the lock's is (then removed), and the step that fails gives the system's reason:
// a full disk lets the file be made and refuses its first bytes.
QString WhyNotMade(const QString& path) {
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    if (::access(folder.constData(), W_OK | X_OK) != 0) return QString::fromLocal8Bit(std::strerror(errno));
    const QByteArray file = QFile::encodeName(path);
    if (::access(file.constData(), F_OK) == 0 && ::access(file.constData(), R_OK | W_OK) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    const QByteArray probe = file + ".why-" + QByteArray::number(static_cast<qint64>(::getpid()));
    int error = 0;
    const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = errno;
    } else {
        // As much as a lock writes: its holder's process, program and host.
        const QByteArray record(256, 'x');
        const ssize_t written = ::write(fd, record.constData(), static_cast<size_t>(record.size()));
        if (written < 0) error = errno;
        else if (written < record.size()) error = ENOSPC;
        else if (::fsync(fd) != 0) error = errno;
        if (::close(fd) != 0 && error == 0) error = errno;
        ::unlink(probe.constData());
    }
    if (error == ENOSPC || error == EDQUOT) return QStringLiteral("the disk that holds it is full");
    if (error != 0) return QString::fromLocal8Bit(std::strerror(error));
    return QStringLiteral("the system gave no reason");
}

} // namespace

QString MarkFilePath(const QString& propertyName) {
    return AppPaths::RegistryRoot() + QLatin1Char('/') + propertyName + QStringLiteral(".lock");
}

bool FindWindowWithProperty(const QString& propertyName) {
    g_lastSearched = propertyName;
    // A pipe at the mark's name would hold the probe in its read for good: it is no mark.
    OwnFileRead::RemoveNoFileAtLockName(MarkFilePath(propertyName));
    // Nor is a folder, and no program holds a mark there (the configuration program refuses
    // to start on it).
    if (!OwnFileRead::NotAFile(MarkFilePath(propertyName)).isEmpty()) return false;
    QLockFile probe(MarkFilePath(propertyName));
    // Never judge a held lock stale by its age: only a dead holder frees it.
    probe.setStaleLockTime(0);
    if (probe.tryLock(0)) {
        probe.unlock();
        return false;
    }
    return probe.error() == QLockFile::LockFailedError;
}

QString LastPropertySearched() { return g_lastSearched; }

bool SetWindowProperty(QObject* window, const QString& propertyName, qint32 value, QString* whyNot) {
    if (whyNot) whyNot->clear();
    if (!window) return false;
    MarkHolder* holder = FindHolder(window, propertyName);
    if (value != 1) {
        delete holder;
        return true;
    }
    if (holder) return true;
    const QString path = MarkFilePath(propertyName);
    OwnFileRead::RemoveNoFileAtLockName(path);
    // A folder at the mark's name stays (it is the user's) and no mark can be made there.
    if (const QString inTheWay = OwnFileRead::NotAFile(path); !inTheWay.isEmpty()) {
        if (whyNot) *whyNot = path + QStringLiteral(" is ") + inTheWay;
        return false;
    }
    holder = new MarkHolder(window, propertyName, path);
    if (!holder->Lock.tryLock(0)) {
        // Only a lock held by a live process is another holder; any other failure is this one's.
        const bool heldElsewhere = holder->Lock.error() == QLockFile::LockFailedError;
        delete holder;
        if (!heldElsewhere && whyNot) *whyNot = WhyNotMade(path);
        return false;
    }
    return true;
}

bool WindowHasProperty(QWidget* window, const QString& propertyName, qint32 value) {
    const qint32 present = FindHolder(window, propertyName) ? 1 : 0;
    return present == value;
}

QString GetWindowCaption(const QWidget* window) { return window ? window->windowTitle() : QString(); }

} // namespace MAppGUIDs
