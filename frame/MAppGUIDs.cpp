#include "MAppGUIDs.h"
#include "AppPaths.h"
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QObject>
#include <QWidget>
#include <cerrno>
#include <cstring>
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

// Why a lock file could not be made: the lock does not keep the system's error, so the folder
// is asked what it refuses.
QString WhyNotMade(const QString& path) {
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    if (::access(folder.constData(), W_OK | X_OK) != 0) return QString::fromLocal8Bit(std::strerror(errno));
    const QByteArray file = QFile::encodeName(path);
    if (::access(file.constData(), F_OK) == 0 && ::access(file.constData(), R_OK | W_OK) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    return QStringLiteral("the system gave no reason");
}

} // namespace

QString MarkFilePath(const QString& propertyName) {
    return AppPaths::RegistryRoot() + QLatin1Char('/') + propertyName + QStringLiteral(".lock");
}

bool FindWindowWithProperty(const QString& propertyName) {
    g_lastSearched = propertyName;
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
