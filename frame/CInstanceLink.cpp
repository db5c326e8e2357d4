#include "CInstanceLink.h"
#include "AppPaths.h"
#include "OwnFileRead.h"
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>
#include <unistd.h>

namespace {
const QByteArray kActivate = "activate\n";
const QByteArray kAnswer = "ok\n";
// Longest socket path the platform takes (sockaddr_un), with room to spare.
constexpr int kMaxSocketPath = 100;
}

CInstanceLink::CInstanceLink(QObject* parent) : QObject(parent) {}

CInstanceLink::~CInstanceLink() { Release(); }

QString CInstanceLink::LockFilePath() { return AppPaths::ProgramFolder() + QStringLiteral("/Kestrova.instance.lock"); }

QString CInstanceLink::ServerName() {
    const QString inFolder = AppPaths::ProgramFolder() + QStringLiteral("/Kestrova.instance");
    if (inFolder.toLocal8Bit().size() <= kMaxSocketPath) return inFolder;
    // A deep program folder: a name in the user's private run-time folder, made from the folder.
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty()) runtime = QDir::tempPath();
    const QByteArray hash = QCryptographicHash::hash(AppPaths::ProgramFolder().toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return runtime + QStringLiteral("/kestrova-%1-").arg(getuid()) + QString::fromLatin1(hash);
}

bool CInstanceLink::Claim() {
    if (m_claimed) return true;
    m_inTheWay.clear();
    // A pipe at the lock's name would hold the start in the lock's read for good: it is no lock.
    OwnFileRead::RemoveNoFileAtLockName(LockFilePath());
    // A folder there is no lock either, and no copy holds it: the lock cannot be taken, and
    // handing over to a copy that is not there would end the start without a word.
    m_inTheWay = OwnFileRead::NotAFile(LockFilePath());
    if (!m_inTheWay.isEmpty()) return false;
    auto lock = std::make_unique<QLockFile>(LockFilePath());
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) {
        if (lock->error() == QLockFile::LockFailedError) return false;
        // The lock cannot be made at all (a read-only folder): run rather than refuse to start.
        m_claimed = true;
        return true;
    }
    m_lock = std::move(lock);
    m_claimed = true;
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // We hold the lock, so a socket file left there belongs to a copy that died.
    QLocalServer::removeServer(ServerName());
    m_server->listen(ServerName());
    connect(m_server, &QLocalServer::newConnection, this, &CInstanceLink::OnConnection);
    return true;
}

void CInstanceLink::OnConnection() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto answer = [this, socket] {
            if (!socket->canReadLine()) return;
            const QByteArray request = socket->readLine(64);
            if (request == kActivate) {
                socket->write(kAnswer);
                socket->flush();
                if (OnActivate) OnActivate();
            }
            socket->disconnectFromServer();
        };
        connect(socket, &QLocalSocket::readyRead, this, answer);
        answer();   // the request may be here already
    }
}

bool CInstanceLink::HandOver(int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    // The first copy takes its lock a moment before it listens: try again until the time is up.
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(ServerName());
        if (socket.waitForConnected(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())))) {
            socket.write(kActivate);
            socket.flush();
            while (!socket.canReadLine() && socket.state() == QLocalSocket::ConnectedState &&
                   socket.waitForReadyRead(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())))) {
            }
            return socket.canReadLine() && socket.readLine(64) == kAnswer;
        }
        QThread::msleep(static_cast<unsigned long>(qBound(qint64(0), deadline.remainingTime(), qint64(50))));
    }
    return false;
}

void CInstanceLink::Release() {
    if (m_server) {
        m_server->close();
        delete m_server;
        m_server = nullptr;
    }
    if (m_lock) {
        m_lock->unlock();
        m_lock.reset();
    }
    m_claimed = false;
}
