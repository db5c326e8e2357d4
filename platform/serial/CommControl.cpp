#include "CommControl.h"
#include "ComMap.h"
#include <QSerialPort>

namespace Serial {

namespace {

void ApplyTo(QSerialPort& port, const LineSettings& s) {
    port.setBaudRate(s.Baud);
    port.setDataBits(static_cast<QSerialPort::DataBits>(s.DataBits));
    switch (s.Parity) {
    case 'e': port.setParity(QSerialPort::EvenParity); break;
    case 'o': port.setParity(QSerialPort::OddParity); break;
    case 'm': port.setParity(QSerialPort::MarkParity); break;
    case 's': port.setParity(QSerialPort::SpaceParity); break;
    default: port.setParity(QSerialPort::NoParity); break;
    }
    port.setStopBits(s.StopBits == 2 ? QSerialPort::TwoStop
                     : s.StopBits == 1.5 ? QSerialPort::OneAndHalfStop : QSerialPort::OneStop);
}

std::unique_ptr<ByteLink> DefaultLink(const QString& path, const LineSettings& settings) {
    auto link = std::make_unique<SerialPortLink>(path, settings.Baud);
    ApplyTo(link->Port(), settings);
    return link;
}

} // namespace

std::optional<LineSettings> LineSettings::Parse(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4) return std::nullopt;
    LineSettings s;
    bool ok = false;
    s.Baud = parts[0].trimmed().toInt(&ok);
    if (!ok || s.Baud <= 0) return std::nullopt;
    const QString parity = parts[1].trimmed().toLower();
    if (parity.size() != 1 || !QStringLiteral("neoms").contains(parity)) return std::nullopt;
    s.Parity = parity.at(0).toLatin1();
    s.DataBits = parts[2].trimmed().toInt(&ok);
    if (!ok || s.DataBits < 5 || s.DataBits > 8) return std::nullopt;
    const QString stop = parts[3].trimmed();
    if (stop == QLatin1String("1")) s.StopBits = 1;
    else if (stop == QLatin1String("1.5")) s.StopBits = 1.5;
    else if (stop == QLatin1String("2")) s.StopBits = 2;
    else return std::nullopt;
    return s;
}

QString LineSettings::Text() const {
    return QStringLiteral("%1,%2,%3,%4").arg(Baud).arg(QLatin1Char(Parity)).arg(DataBits).arg(StopBits);
}

CommControl::CommControl(QObject* parent) : QObject(parent), m_factory(DefaultLink) {}

CommControl::~CommControl() = default;

CommControl::Resolver CommControl::RegistryResolver(Reg::Registry& registry) {
    return [&registry](qint32 n) { return ResolveComPort(registry, n); };
}

bool CommControl::Fail(qint32 number, const QString& text) {
    m_errorNumber = number;
    m_errorText = text;
    return false;
}

bool CommControl::SetCommPort(qint32 port) {
    if (port < 1 || port > MaxComNumber) return Fail(ErrInvalidPort, QStringLiteral("Invalid port number"));
    if (PortOpen()) return Fail(ErrPortOpen, QStringLiteral("Port already open"));
    m_commPort = port;
    return true;
}

bool CommControl::SetSettings(const QString& text) {
    const auto parsed = LineSettings::Parse(text);
    if (!parsed) return Fail(ErrInvalidValue, QStringLiteral("Invalid property value"));
    m_settings = *parsed;
    if (auto* serial = dynamic_cast<SerialPortLink*>(m_link.get())) ApplyTo(serial->Port(), m_settings);
    return true;
}

bool CommControl::PortOpen() const { return m_link && m_link->IsOpen(); }

bool CommControl::SetPortOpen(bool open) {
    if (!open) {
        if (m_link) {
            m_link->Close();
            // Later: closing may be asked from an OnComm handler, inside the link's own signal.
            m_link.release()->deleteLater();
        }
        return true;
    }
    if (PortOpen()) return Fail(ErrPortOpen, QStringLiteral("Port already open"));
    const QString path = m_resolver ? m_resolver(m_commPort) : QString();
    if (path.isEmpty()) return Fail(ErrDeviceUnavailable, QStringLiteral("Device unavailable"));
    std::unique_ptr<ByteLink> link = m_factory(path, m_settings);
    if (!link || !link->Open()) {
        qint32 number = ErrDeviceUnavailable;
        QString text = QStringLiteral("Device unavailable");
        if (auto* serial = dynamic_cast<SerialPortLink*>(link.get())) {
            // Someone else holding the port is not the same fault as a port that is not there.
            if (serial->Port().error() == QSerialPort::PermissionError) {
                number = ErrPortOpen;
                text = QStringLiteral("Port already open");
            }
        }
        if (link && !link->LastError().isEmpty()) text += QStringLiteral(" (") + link->LastError() + QLatin1Char(')');
        return Fail(number, text);
    }
    // A port opens empty, as a real one does: a pty's far end may have left bytes in the
    // line while nobody had it open (a late reply to a command that already timed out).
    link->DiscardInput();
    m_link = std::move(link);
    connect(m_link.get(), &ByteLink::ReadyRead, this, &CommControl::OnReadyRead);
    return true;
}

bool CommControl::SetInputLen(qint32 length) {
    if (length < 0) return Fail(ErrInvalidValue, QStringLiteral("Invalid property value"));
    m_inputLen = length;
    return true;
}

bool CommControl::SetInputMode(qint32 mode) {
    if (mode != InputModeText && mode != InputModeBinary) return Fail(ErrInvalidValue, QStringLiteral("Invalid property value"));
    m_inputMode = mode;
    return true;
}

bool CommControl::SetRThreshold(qint32 threshold) {
    if (threshold < 0) return Fail(ErrInvalidValue, QStringLiteral("Invalid property value"));
    m_rThreshold = threshold;
    return true;
}

qint32 CommControl::InBufferCount() const {
    return m_link ? static_cast<qint32>(m_link->BytesAvailable()) : 0;
}

void CommControl::ClearInBuffer() {
    if (m_link) m_link->Read();
}

QByteArray CommControl::InputBytes() {
    if (!PortOpen()) {
        Fail(ErrPortClosed, QStringLiteral("Operation valid only when the port is open"));
        return {};
    }
    return m_link->Read(m_inputLen > 0 ? m_inputLen : -1);
}

QVariant CommControl::Input() {
    const QByteArray bytes = InputBytes();
    if (m_inputMode == InputModeBinary) return bytes;
    return QString::fromLatin1(bytes);
}

bool CommControl::Output(const QVariant& data) {
    if (!PortOpen()) return Fail(ErrPortClosed, QStringLiteral("Operation valid only when the port is open"));
    const QByteArray bytes = data.typeId() == QMetaType::QByteArray ? data.toByteArray() : data.toString().toLatin1();
    if (!m_link->Write(bytes)) return Fail(ErrDeviceUnavailable, m_link->LastError());
    return true;
}

void CommControl::OnReadyRead() {
    if (m_rThreshold <= 0 || !m_link) return;
    if (m_link->BytesAvailable() < m_rThreshold) return;
    m_commEvent = EvReceive;
    emit OnComm();
}

} // namespace Serial
