#include "ByteLink.h"
#include <QPointer>
#include <QSerialPort>
#include <QSocketNotifier>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace Serial {

namespace {
QString ErrnoText(const char* what) {
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

// A write that may meet a full terminal buffer waits this long for room before it gives up.
constexpr int WriteStallMs = 2000;
}

// ---- SerialPortLink ----

SerialPortLink::SerialPortLink(QString devicePath, qint32 baudRate, QObject* parent)
    : ByteLink(parent), m_devicePath(std::move(devicePath)), m_port(std::make_unique<QSerialPort>()) {
    m_port->setPortName(m_devicePath);
    m_port->setBaudRate(baudRate);
    m_port->setDataBits(QSerialPort::Data8);
    m_port->setParity(QSerialPort::NoParity);
    m_port->setStopBits(QSerialPort::OneStop);
    m_port->setFlowControl(QSerialPort::NoFlowControl);
    connect(m_port.get(), &QSerialPort::readyRead, this, &ByteLink::ReadyRead);
}

SerialPortLink::~SerialPortLink() { Close(); }

bool SerialPortLink::Open() {
    if (m_port->isOpen()) return true;
    if (!m_port->open(QIODevice::ReadWrite)) {
        m_lastError = m_port->errorString();
        return false;
    }
    return true;
}

void SerialPortLink::Close() {
    if (m_port->isOpen()) m_port->close();
}

bool SerialPortLink::IsOpen() const { return m_port->isOpen(); }

bool SerialPortLink::Write(const QByteArray& bytes) {
    if (!m_port->isOpen()) {
        m_lastError = QStringLiteral("port not open");
        return false;
    }
    if (m_port->write(bytes) != bytes.size()) {
        m_lastError = m_port->errorString();
        return false;
    }
    return true;
}

qint64 SerialPortLink::BytesAvailable() const { return m_port->bytesAvailable(); }

QByteArray SerialPortLink::Read(qint64 maxBytes) {
    return maxBytes < 0 ? m_port->readAll() : m_port->read(maxBytes);
}

void SerialPortLink::DiscardInput() {
    m_port->clear(QSerialPort::Input);
    m_port->readAll();
}

// ---- FdLink ----

FdLink::~FdLink() { Detach(); }

void FdLink::Attach(int fd) {
    Detach();
    m_fd = fd;
    m_buffer.clear();
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    m_notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &FdLink::Drain);
}

void FdLink::Detach() {
    m_notifier.reset();
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_buffer.clear();
}

void FdLink::DiscardInput() {
    if (m_fd >= 0) ::tcflush(m_fd, TCIFLUSH);   // a pty's far end may have written meanwhile
    PullFromFd();
    m_buffer.clear();
}

void FdLink::Drain() {
    if (PullFromFd() > 0) emit ReadyRead();
}

qint64 FdLink::PullFromFd() {
    if (m_fd < 0) return 0;
    char chunk[4096];
    qint64 got = 0;
    for (;;) {
        const ssize_t n = ::read(m_fd, chunk, sizeof chunk);
        if (n > 0) {
            m_buffer.append(chunk, n);
            got += n;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;   // drained
        // End of file or EIO: the far end hung up (the simulator ended, the adapter was
        // pulled). The descriptor now reads as ready for ever, so stop watching it instead of
        // spinning; the link stays nominally open until its owner closes it.
        m_lastError = n == 0 ? QStringLiteral("the line hung up") : ErrnoText("read");
        if (m_notifier) m_notifier->setEnabled(false);
        break;
    }
    return got;
}

bool FdLink::Write(const QByteArray& bytes) {
    if (m_fd < 0) {
        m_lastError = QStringLiteral("link not open");
        return false;
    }
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd p{m_fd, POLLOUT, 0};
            if (::poll(&p, 1, WriteStallMs) > 0) continue;
            m_lastError = QStringLiteral("write stalled");
            return false;
        }
        m_lastError = ErrnoText("write");
        return false;
    }
    return true;
}

QByteArray FdLink::Read(qint64 maxBytes) {
    // Bytes the notifier has not announced yet count too (taken quietly: a ReadyRead from
    // inside Read would re-enter the caller's handler).
    if (maxBytes < 0 || maxBytes > m_buffer.size()) PullFromFd();
    const qint64 n = maxBytes < 0 ? m_buffer.size() : std::min<qint64>(maxBytes, m_buffer.size());
    QByteArray out = m_buffer.left(n);
    m_buffer.remove(0, n);
    return out;
}

// ---- TtyLink ----

TtyLink::TtyLink(QString devicePath, QObject* parent) : FdLink(parent), m_devicePath(std::move(devicePath)) {}

TtyLink::~TtyLink() { Close(); }

bool TtyLink::Open() {
    if (IsOpen()) return true;
    const int fd = ::open(m_devicePath.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        m_lastError = ErrnoText("open");
        return false;
    }
    Attach(fd);
    return true;
}

void TtyLink::Close() { Detach(); }

// ---- PtyPeer ----

PtyPeer::PtyPeer(QObject* parent) : FdLink(parent) {}

PtyPeer::~PtyPeer() { Close(); }

bool PtyPeer::Open() {
    if (IsOpen()) return true;
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) {
        m_lastError = ErrnoText("posix_openpt");
        return false;
    }
    char name[128];
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0 || ::ptsname_r(master, name, sizeof name) != 0) {
        m_lastError = ErrnoText("pty setup");
        ::close(master);
        return false;
    }
    const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        m_lastError = ErrnoText("open pty slave");
        ::close(master);
        return false;
    }
    // Raw before the program opens it: no echo, no line editing, no CR/LF translation, so
    // every byte of a binary protocol passes as it is.
    termios tio{};
    ::tcgetattr(slave, &tio);
    ::cfmakeraw(&tio);
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    ::tcsetattr(slave, TCSANOW, &tio);
    m_slaveFd = slave;
    m_slavePath = QString::fromLocal8Bit(name);
    Attach(master);
    return true;
}

void PtyPeer::Close() {
    Detach();
    if (m_slaveFd >= 0) ::close(m_slaveFd);
    m_slaveFd = -1;
    m_slavePath.clear();
}

// ---- LoopbackLink ----

std::pair<std::unique_ptr<LoopbackLink>, std::unique_ptr<LoopbackLink>> LoopbackLink::MakePair() {
    std::unique_ptr<LoopbackLink> a(new LoopbackLink), b(new LoopbackLink);
    a->m_other = b.get();
    b->m_other = a.get();
    return {std::move(a), std::move(b)};
}

LoopbackLink::~LoopbackLink() {
    if (m_other) m_other->m_other = nullptr;
}

bool LoopbackLink::Write(const QByteArray& bytes) {
    if (!m_open) {
        m_lastError = QStringLiteral("link not open");
        return false;
    }
    // A line with nobody listening loses the bytes, as a cable to a switched-off device does.
    if (!m_other) return true;
    QPointer<LoopbackLink> other(m_other);
    QMetaObject::invokeMethod(
        m_other, [other, bytes] { if (other) other->Deliver(bytes); }, Qt::QueuedConnection);
    return true;
}

void LoopbackLink::Deliver(const QByteArray& bytes) {
    if (!m_open) return;
    m_buffer.append(bytes);
    emit ReadyRead();
}

QByteArray LoopbackLink::Read(qint64 maxBytes) {
    const qint64 n = maxBytes < 0 ? m_buffer.size() : std::min<qint64>(maxBytes, m_buffer.size());
    QByteArray out = m_buffer.left(n);
    m_buffer.remove(0, n);
    return out;
}

} // namespace Serial
