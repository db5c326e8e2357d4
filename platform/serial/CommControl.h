#pragma once
// The program's serial communications control: the hub link and the temperature controllers'
// port (TempCOM) use it as they always have, by COM number, a settings text such as
// "9600,n,8,1", an input length and mode, the pending-byte count, Input and Output, and a
// receive threshold that raises OnComm. Underneath it is a ByteLink opened by device path:
// the COM number is resolved through the SERIALCOMM map, so a pty or a loopback serves too.
#include "ByteLink.h"
#include <QObject>
#include <QVariant>
#include <functional>
#include <memory>

namespace Reg { class Registry; }

namespace Serial {

struct LineSettings {
    qint32 Baud = 9600;
    char Parity = 'n';      // n, e, o, m, s
    qint32 DataBits = 8;    // 5..8
    double StopBits = 1;    // 1, 1.5, 2
    // "9600,n,8,1" (parity letter in either case); nullopt when any field is invalid.
    static std::optional<LineSettings> Parse(const QString& text);
    QString Text() const;
};

class CommControl : public QObject {
    Q_OBJECT
public:
    // The error numbers the control reports, as the port manager tells them apart.
    static constexpr qint32 ErrDeviceUnavailable = 68;   // no such port, or it vanished
    static constexpr qint32 ErrInvalidValue = 380;       // a property set to a value it refuses
    static constexpr qint32 ErrInvalidPort = 8002;       // a port number outside 1..255
    static constexpr qint32 ErrPortOpen = 8005;          // port already open (here or elsewhere)
    static constexpr qint32 ErrPortClosed = 8018;        // Output or Input on a closed port

    enum CommEvent : qint32 { EvSend = 1, EvReceive = 2 };
    enum InputModes : qint32 { InputModeText = 0, InputModeBinary = 1 };

    using Resolver = std::function<QString(qint32 comNumber)>;
    using LinkFactory = std::function<std::unique_ptr<ByteLink>(const QString& devicePath, const LineSettings&)>;

    explicit CommControl(QObject* parent = nullptr);
    ~CommControl() override;

    // COM number -> device path (the default finds nothing: every port is unavailable).
    void SetResolver(Resolver resolver) { m_resolver = std::move(resolver); }
    static Resolver RegistryResolver(Reg::Registry& registry);
    // Makes the link for a device path (the default opens a QSerialPort with the settings).
    void SetLinkFactory(LinkFactory factory) { m_factory = std::move(factory); }

    // Every setter returns false and records the error (ErrorNumber/ErrorText) when it refuses.
    qint32 CommPort() const { return m_commPort; }
    bool SetCommPort(qint32 port);            // refused while open
    QString Settings() const { return m_settings.Text(); }
    bool SetSettings(const QString& text);    // applied at once to an open serial port
    bool PortOpen() const;
    bool SetPortOpen(bool open);
    qint32 InputLen() const { return m_inputLen; }
    bool SetInputLen(qint32 length);          // 0: Input takes everything waiting
    qint32 InputMode() const { return m_inputMode; }
    bool SetInputMode(qint32 mode);
    qint32 RThreshold() const { return m_rThreshold; }
    bool SetRThreshold(qint32 threshold);     // 0: no receive events
    qint32 InBufferCount() const;
    void ClearInBuffer();

    // Binary mode: a QByteArray; text mode: a QString (one character per byte). Empty when the
    // port is closed (the error is recorded).
    QVariant Input();
    QByteArray InputBytes();
    // A QByteArray goes as it is; text goes one byte per character.
    bool Output(const QVariant& data);

    qint32 CommEventValue() const { return m_commEvent; }
    qint32 ErrorNumber() const { return m_errorNumber; }
    QString ErrorText() const { return m_errorText; }
    // The open link (for the exchange helper); null while closed.
    ByteLink* Link() const { return m_link.get(); }

signals:
    // Raised with CommEventValue() set: EvReceive when the pending bytes reach RThreshold.
    void OnComm();

private:
    bool Fail(qint32 number, const QString& text);
    void OnReadyRead();

    Resolver m_resolver;
    LinkFactory m_factory;
    std::unique_ptr<ByteLink> m_link;
    qint32 m_commPort = 1;
    LineSettings m_settings;
    qint32 m_inputLen = 0;
    qint32 m_inputMode = InputModeText;
    qint32 m_rThreshold = 0;
    qint32 m_commEvent = 0;
    qint32 m_errorNumber = 0;
    QString m_errorText;
};

} // namespace Serial
