#pragma once
// One byte link to an instrument: the hub, a temperature controller, a laser. Every transport
// (a serial port, a pty for tests, an in-process loopback) buffers what arrives and announces
// it with ReadyRead, so the exchange helper and the drivers above never know which one they use.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>

class QSerialPort;
class QSocketNotifier;

namespace Serial {

class ByteLink : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~ByteLink() override = default;

    virtual bool Open() = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // Queues every byte for sending; false when the link is closed or the transport refused.
    virtual bool Write(const QByteArray& bytes) = 0;
    virtual qint64 BytesAvailable() const = 0;
    // Up to maxBytes of what has arrived, oldest first (maxBytes < 0: everything).
    virtual QByteArray Read(qint64 maxBytes = -1) = 0;
    // Drops everything received so far, also what the device still holds for us.
    virtual void DiscardInput() { Read(); }
    // Why the last Open or Write failed.
    QString LastError() const { return m_lastError; }
    // True while an exchange waits for its reply on this link (set by Exchange).
    bool InExchange() const { return m_inExchange; }
    void SetInExchange(bool busy) { m_inExchange = busy; }

signals:
    void ReadyRead();

protected:
    QString m_lastError;

private:
    bool m_inExchange = false;
};

// A real serial port, opened by its device path (a pty slave path works too).
class SerialPortLink : public ByteLink {
    Q_OBJECT
public:
    explicit SerialPortLink(QString devicePath, qint32 baudRate = 9600, QObject* parent = nullptr);
    ~SerialPortLink() override;
    bool Open() override;
    void Close() override;
    bool IsOpen() const override;
    bool Write(const QByteArray& bytes) override;
    qint64 BytesAvailable() const override;
    QByteArray Read(qint64 maxBytes = -1) override;
    void DiscardInput() override;
    QString DevicePath() const { return m_devicePath; }
    QSerialPort& Port() { return *m_port; }

private:
    QString m_devicePath;
    std::unique_ptr<QSerialPort> m_port;
};

// A file descriptor read through a socket notifier into a buffer (the pty transports).
class FdLink : public ByteLink {
    Q_OBJECT
public:
    using ByteLink::ByteLink;
    ~FdLink() override;
    bool IsOpen() const override { return m_fd >= 0; }
    bool Write(const QByteArray& bytes) override;
    qint64 BytesAvailable() const override { return m_buffer.size(); }
    QByteArray Read(qint64 maxBytes = -1) override;
    void DiscardInput() override;

protected:
    void Attach(int fd);      // takes ownership and starts watching
    void Detach();            // stops watching and closes the descriptor
    int Fd() const { return m_fd; }

private:
    void Drain();
    qint64 PullFromFd();
    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QByteArray m_buffer;
};

// The program's side of a terminal device opened by path (a pty slave), without a serial
// port's line settings.
class TtyLink : public FdLink {
    Q_OBJECT
public:
    explicit TtyLink(QString devicePath, QObject* parent = nullptr);
    ~TtyLink() override;
    bool Open() override;
    void Close() override;
    QString DevicePath() const { return m_devicePath; }

private:
    QString m_devicePath;
};

// The far end of a pseudo-terminal, as a test or the simulator holds it: Open makes the pair
// and sets the slave raw before anyone opens it; the peer keeps its own slave descriptor open
// so the program's closing and reopening the slave never hangs up the line.
class PtyPeer : public FdLink {
    Q_OBJECT
public:
    explicit PtyPeer(QObject* parent = nullptr);
    ~PtyPeer() override;
    bool Open() override;
    void Close() override;
    // The device path the program opens (empty before Open).
    QString SlavePath() const { return m_slavePath; }

private:
    int m_slaveFd = -1;
    QString m_slavePath;
};

// Two in-process ends: what one writes the other reads, delivered from the event loop as a
// device's data would be.
class LoopbackLink : public ByteLink {
    Q_OBJECT
public:
    static std::pair<std::unique_ptr<LoopbackLink>, std::unique_ptr<LoopbackLink>> MakePair();
    ~LoopbackLink() override;
    bool Open() override { m_open = true; return true; }
    void Close() override { m_open = false; m_buffer.clear(); }
    bool IsOpen() const override { return m_open; }
    bool Write(const QByteArray& bytes) override;
    qint64 BytesAvailable() const override { return m_buffer.size(); }
    QByteArray Read(qint64 maxBytes = -1) override;

private:
    LoopbackLink() = default;
    void Deliver(const QByteArray& bytes);
    LoopbackLink* m_other = nullptr;
    bool m_open = false;
    QByteArray m_buffer;
};

} // namespace Serial
