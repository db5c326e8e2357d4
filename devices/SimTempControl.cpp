/*
 * Simulates temperature controllers at the far end of a serial link. SimTempModel moves the
 * temperature toward the set point with a first-order lag on the clock, advancing on each read or
 * change. SimTempPeer answers Modbus RTU requests from the model. SimTextTempPeer answers the
 * cryostat's text commands, the water bath's checksummed frames and the circulator's lines. Each
 * peer buffers bytes from ReadyRead, cuts requests, journals them, writes any reply passed through
 * Spoil's injected fault, and emits FrameAnswered.
 */
#include "SimTempControl.h"
#include "CTempControlModbus.h"
#include "Clock.h"
#include "SimJournal.h"
#include "TempControllerModels.h"
#include <algorithm>
#include <cmath>

void SimTempModel::SetTemperature(double celsius) {
    // Advances first, so the time already passed is applied under the old set point.
    Advance();
    m_temperature = celsius;
}

void SimTempModel::SetSetPoint(double celsius) {
    Advance();
    m_setPoint = celsius;
}

// NowMs, when set, replaces the program clock.
qint64 SimTempModel::Now() const { return NowMs ? NowMs() : Clock::Current().MonotonicMs(); }

void SimTempModel::Advance() {
    const qint64 now = Now();
    // Only a later time with a positive time constant decays the temperature; for example, 80 °C
    // toward 20 °C with a 60 s constant reads about 42.1 °C after 60 s. While m_lastMs is
    // negative, or when the clock goes back, only the time is taken.
    if (m_lastMs >= 0 && now > m_lastMs && TimeConstantS > 0) {
        const double dt = static_cast<double>(now - m_lastMs) / 1000.0;
        m_temperature = m_setPoint + (m_temperature - m_setPoint) * std::exp(-dt / TimeConstantS);
    } else if (m_lastMs >= 0 && TimeConstantS <= 0) {
        m_temperature = m_setPoint;
    }
    m_lastMs = now;
}

double SimTempModel::Temperature() {
    Advance();
    return m_temperature;
}

double SimTempModel::NoisyTemperature() { return Temperature() + (NoiseC > 0 ? NoiseC * m_random.Normal() : 0.0); }

qint16 SimTempModel::Reading() {
    const double t = NoisyTemperature();
    // Clamped to the 16-bit range and rounded, so 25.6 reads as 26.
    return static_cast<qint16>(std::nearbyint(std::clamp(t, -32768.0, 32767.0)));
}

SimTempPeer::SimTempPeer(SimTempModel& model, Serial::ByteLink& line, QObject* parent)
    : QObject(parent), m_model(model), m_line(line) {
    connect(&m_line, &Serial::ByteLink::ReadyRead, this, &SimTempPeer::OnData);
}

SimTempPeer::Fault SimTempPeer::FaultFromName(const QString& name, bool* ok) {
    static const std::pair<const char*, Fault> kNames[] = {
        {"none", Fault::None}, {"silence", Fault::Silence}, {"crc", Fault::WrongCrc}, {"short", Fault::Short},
        {"long", Fault::Long}, {"address", Fault::WrongAddress}, {"function", Fault::WrongFunction},
        {"exception", Fault::Exception}};
    for (const auto& [text, fault] : kNames) {
        if (name == QLatin1String(text)) {
            if (ok) *ok = true;
            return fault;
        }
    }
    if (ok) *ok = false;
    return Fault::None;
}

void SimTempPeer::OnData() {
    m_pending += m_line.Read();
    // Every request of this device is 8 bytes; a frame whose CRC is wrong is dropped whole,
    // as a slave ignores a garbled request.
    while (m_pending.size() >= 8) {
        // Requests are cut at fixed 8-byte steps with no search for a frame start; a shorter rest
        // waits for more bytes.
        const QByteArray frame = m_pending.left(8);
        m_pending.remove(0, 8);
        Sim::Journal(Frames, frame);
        const QByteArray reply = Answer(frame);
        // An ignored request writes nothing but still emits FrameAnswered, with an empty reply.
        if (!reply.isEmpty()) m_line.Write(reply);
        emit FrameAnswered(frame, reply);
    }
}

QByteArray SimTempPeer::Answer(const QByteArray& frame) {
    using namespace ModbusRtu;
    // Wrong size, a bad CRC or an address other than 1 gets no reply, and Spoil is skipped.
    if (frame.size() != 8 || !CrcValid(frame) || static_cast<quint8>(frame.at(0)) != 1) return {};
    const quint8 function = static_cast<quint8>(frame.at(1));
    const quint16 reg = static_cast<quint16>((static_cast<quint8>(frame.at(2)) << 8) | static_cast<quint8>(frame.at(3)));
    const quint16 value = static_cast<quint16>((static_cast<quint8>(frame.at(4)) << 8) | static_cast<quint8>(frame.at(5)));
    QByteArray reply;
    const auto exception = [&](quint8 code) {
        QByteArray e;
        e.append(frame.at(0));
        e.append(static_cast<char>(function | ExceptionFlag));
        e.append(static_cast<char>(code));
        return WithCrc(e);
    };
    // Only a one-register read of register 1 (the noisy reading) or register 2 (the rounded set
    // point) is served. The value goes big-endian after a byte count of 2, so -5 sends FF FB.
    if (function == ReadHoldingRegisters && value == 1 && (reg == 1 || reg == 2)) {
        const qint16 v = reg == 1 ? m_model.Reading() : static_cast<qint16>(std::nearbyint(m_model.SetPoint()));
        QByteArray r;
        r.append(frame.at(0));
        r.append(static_cast<char>(function));
        r.append(char(2));
        r.append(static_cast<char>(static_cast<quint16>(v) >> 8));
        r.append(static_cast<char>(static_cast<quint16>(v) & 0xFF));
        reply = WithCrc(r);
    } else if (function == WriteSingleRegister && (reg == 2 || reg == 279)) {
        // The written value is taken as signed, so 0xFFF6 sets -10; register 279 is only stored. A
        // served write echoes the request.
        if (reg == 2) m_model.SetSetPoint(static_cast<qint16>(value));
        else Register279 = value;
        reply = frame;
    } else {
        // Every other request gets exception code 2, which Spoil can still alter.
        reply = exception(2);
    }
    return Spoil(reply, frame);
}

QByteArray SimTempPeer::Spoil(const QByteArray& reply, const QByteArray& frame) {
    // FaultReplies 0 disables the fault. A positive count spoils that many replies and then stops;
    // a negative one is never counted down and spoils every reply.
    if (CurrentFault == Fault::None || FaultReplies == 0) return reply;
    if (FaultReplies > 0) --FaultReplies;
    QByteArray r = reply;
    switch (CurrentFault) {
    case Fault::None: break;
    case Fault::Silence: return {};
    // Flips bits of the last byte, so the CRC no longer matches.
    case Fault::WrongCrc: r[r.size() - 1] = static_cast<char>(r.at(r.size() - 1) ^ 0x5A); break;
    case Fault::Short: r.chop(2); break;
    case Fault::Long: r.append(QByteArray("\x00\x00", 2)); break;
    // Address and function faults recompute the CRC over the altered body, so only that field is
    // wrong.
    case Fault::WrongAddress: r[0] = char(2); r = ModbusRtu::WithCrc(r.left(r.size() - 2)); break;
    case Fault::WrongFunction: r[1] = static_cast<char>(r.at(1) ^ 0x01); r = ModbusRtu::WithCrc(r.left(r.size() - 2)); break;
    // Replaces any reply, exceptions included, by an exception frame with ExceptionCode.
    case Fault::Exception: {
        QByteArray e;
        e.append(frame.at(0));
        e.append(static_cast<char>(static_cast<quint8>(frame.at(1)) | ModbusRtu::ExceptionFlag));
        e.append(static_cast<char>(ExceptionCode));
        return ModbusRtu::WithCrc(e);
    }
    }
    return r;
}

// ---- the cryostat, the water bath and the circulator ---------------------------------------

namespace {
constexpr double kKelvin = 273.15;
}

SimTextTempPeer::SimTextTempPeer(Kind kind, SimTempModel& model, Serial::ByteLink& line, QObject* parent)
    : QObject(parent), m_kind(kind), m_model(model), m_line(line) {
    connect(&m_line, &Serial::ByteLink::ReadyRead, this, &SimTextTempPeer::OnData);
}

void SimTextTempPeer::OnData() {
    m_pending += m_line.Read();
    for (;;) {
        qsizetype length = -1;
        if (m_kind == Kind::WaterBath) {
            // CA, address, command, count, data, checksum; anything before a lead byte is noise.
            const qsizetype lead = m_pending.indexOf(char(0xCA));
            if (lead < 0) { m_pending.clear(); return; }
            m_pending.remove(0, lead);
            // The count at index 4 gives the size: lead, two address bytes, command, count, data
            // and checksum, so a count of 3 means 9 bytes. Fewer bytes wait for more.
            if (m_pending.size() >= 5) length = 6 + static_cast<quint8>(m_pending.at(4));
            if (length < 0 || m_pending.size() < length) return;
        } else {
            const qsizetype cr = m_pending.indexOf('\r');
            if (cr < 0) return;
            length = cr + 1;
            // A line feed is taken with the circulator's carriage return only if it has already
            // arrived; one arriving later starts the next request and is removed by the trimming
            // in Answer.
            if (m_kind == Kind::Circulator && m_pending.size() > cr + 1 && m_pending.at(cr + 1) == '\n') ++length;
        }
        const QByteArray frame = m_pending.left(length);
        m_pending.remove(0, length);
        Sim::Journal(Frames, frame);
        const QByteArray reply = Answer(frame);
        if (!reply.isEmpty()) m_line.Write(reply);
        emit FrameAnswered(frame, reply);
    }
}

QByteArray SimTextTempPeer::Answer(const QByteArray& request) {
    QByteArray reply;
    switch (m_kind) {
    case Kind::Cryostat: reply = CryostatAnswer(QString::fromLatin1(request).trimmed()); break;
    case Kind::WaterBath: reply = BathAnswer(request); break;
    case Kind::Circulator: reply = CirculatorAnswer(QString::fromLatin1(request).trimmed()); break;
    }
    // Unanswered requests skip Spoil, so a fault spends its count only on replies.
    return reply.isEmpty() ? reply : Spoil(reply);
}

QByteArray SimTextTempPeer::CryostatAnswer(const QString& c) {
    const auto kelvin = [this](double celsius) {
        const double k = celsius + kKelvin;
        // Model 1 sends tenths of a kelvin in five zero-padded digits, so 293.2 K reads R+02932;
        // other models send R293.20.
        if (CryostatModel == 1) return QStringLiteral("R+%1").arg(static_cast<int>(std::nearbyint(k * 10)), 5, 10, QLatin1Char('0'));
        return QStringLiteral("R") + QString::number(k, 'f', 2);
    };
    QString r;
    // The status reports the last Flow and Control written by the A and C commands.
    if (c == QLatin1String("X")) r = QStringLiteral("X0A%1C%2S00H1L0").arg(Flow).arg(Control);
    else if (c.startsWith(QLatin1Char('C')) && c.size() == 2) { Control = c.mid(1).toInt(); r = QStringLiteral("C"); }
    else if (c.startsWith(QLatin1Char('A')) && c.size() == 2) { Flow = c.mid(1).toInt(); r = QStringLiteral("A"); }
    else if (c == QLatin1String("R1")) r = kelvin(m_model.NoisyTemperature());
    else if (c == QLatin1String("R0")) r = kelvin(m_model.SetPoint());
    else if (c.startsWith(QLatin1Char('T'))) {
        bool ok = false;
        double k = c.mid(1).toDouble(&ok);
        // Model 1 takes the set point in tenths of a kelvin, as it reports it.
        if (ok && CryostatModel == 1) k /= 10.0;
        // Accepted only when the value is a number and bit 0 of Control is set.
        if (!ok || (Control & 1) == 0) r = QStringLiteral("?") + c;   // refused in local control
        else { m_model.SetSetPoint(k - kKelvin); r = QStringLiteral("T"); }
    } else {
        r = QStringLiteral("?") + c;
    }
    return r.toLatin1() + '\r';
}

QByteArray SimTextTempPeer::BathAnswer(const QByteArray& f) {
    const auto frame = [](quint8 command, const QByteArray& data) {
        QByteArray body = QByteArray::fromHex("0001");
        body.append(static_cast<char>(command));
        body.append(static_cast<char>(data.size()));
        body.append(data);
        quint8 sum = 0;
        for (const char c : body) sum = static_cast<quint8>(sum + static_cast<quint8>(c));
        // The checksum is the complement of the byte sum of everything after the lead byte.
        return QByteArray(1, char(0xCA)) + body + QByteArray(1, static_cast<char>(~sum));
    };
    // The request is rebuilt from its own command and data and compared whole, so a wrong address,
    // count or checksum gets no answer.
    if (f.size() < 6 || frame(static_cast<quint8>(f.at(3)), f.mid(5, f.size() - 6)) != f) return {};   // garbled: ignored
    const quint8 command = static_cast<quint8>(f.at(3));
    const auto value = [&](double celsius) {
        // Tenths of a degree as a signed 16-bit big-endian number after a 0x11 byte: 21.5 °C sends
        // 00 D7, and -3.2 °C sends FF E0.
        const quint16 n = static_cast<quint16>(static_cast<qint16>(std::nearbyint(celsius * 10)));
        QByteArray d(1, char(0x11));
        d.append(static_cast<char>(n >> 8));
        d.append(static_cast<char>(n & 0xFF));
        return frame(command, d);
    };
    if (command == 0x20) return value(m_model.NoisyTemperature());
    if (command == 0x70) return value(m_model.SetPoint());
    // A set-point write needs exactly two data bytes, read as signed tenths, and answers with the
    // new set point; other commands get no reply.
    if (command == 0xF0 && f.size() == 8) {
        const qint16 n = static_cast<qint16>((static_cast<quint8>(f.at(5)) << 8) | static_cast<quint8>(f.at(6)));
        m_model.SetSetPoint(n / 10.0);
        return value(m_model.SetPoint());
    }
    return {};
}

QByteArray SimTextTempPeer::CirculatorAnswer(const QString& c) {
    if (c == QLatin1String("R T1")) return "T1 " + QByteArray::number(m_model.NoisyTemperature(), 'f', 2) + "\r\n";
    if (c == QLatin1String("R SP")) return "SP " + QByteArray::number(m_model.SetPoint(), 'f', 2) + "\r\n";
    if (c.startsWith(QLatin1String("W SP "))) {
        bool ok = false;
        const double v = c.mid(5).toDouble(&ok);
        if (ok) m_model.SetSetPoint(v);
    }
    return {};   // writes are not answered
}

QByteArray SimTextTempPeer::Spoil(const QByteArray& reply) {
    using Fault = SimTempPeer::Fault;
    if (CurrentFault == Fault::None || FaultReplies == 0) return reply;
    if (FaultReplies > 0) --FaultReplies;
    QByteArray r = reply;
    switch (CurrentFault) {
    case Fault::None: break;
    case Fault::Silence: return {};
    case Fault::Short: r.chop(1); break;   // the bath's checksum, the text's terminator
    case Fault::Long:
        // Past any receive buffer for the text kinds; two extra bytes for the bath.
        if (m_kind == Kind::WaterBath) r.append(QByteArray("\x00\x00", 2));
        else r = QByteArray(300, '9') + r;
        break;
    // WrongCrc, WrongAddress, WrongFunction and Exception all land here. A text reply gets # as
    // its third character, so R293.20 becomes R2#3.20, and text replies of three bytes or fewer
    // pass unchanged.
    default:
        // A garbled reply: the bath's checksum, the text's number.
        if (m_kind == Kind::WaterBath) r[r.size() - 1] = static_cast<char>(r.at(r.size() - 1) ^ 0x5A);
        else if (r.size() > 3) r[2] = '#';
        break;
    }
    return r;
}

// ---- the peer of a model -------------------------------------------------------------------

QStringList SimTempPeers::Kinds() {
    // Each simulation kind appears once, in the order the models first name it.
    QStringList kinds;
    for (const TempControllerModel& m : TempControllerModels::All)
        if (!kinds.contains(QLatin1String(m.SimKind))) kinds << QString::fromLatin1(m.SimKind);
    return kinds;
}

std::unique_ptr<QObject> SimTempPeers::Make(const QString& simKind, SimTempModel& model, Serial::ByteLink& line,
                                            const SimTempPeerOptions& options) {
    // 8100tw gets the Modbus peer, and only the text peers take the cryostat model. Any other kind
    // returns nullptr.
    if (simKind == QLatin1String("8100tw")) {
        auto p = std::make_unique<SimTempPeer>(model, line);
        p->CurrentFault = options.Fault;
        p->FaultReplies = options.FaultReplies;
        // The peer is the connection's context, so the callback ends with the peer.
        if (options.FrameAnswered) QObject::connect(p.get(), &SimTempPeer::FrameAnswered, p.get(), options.FrameAnswered);
        return p;
    }
    static const struct {
        const char* SimKind;
        SimTextTempPeer::Kind Kind;
    } kTextKinds[] = {
        {"cryostat", SimTextTempPeer::Kind::Cryostat},
        {"bath", SimTextTempPeer::Kind::WaterBath},
        {"circulator", SimTextTempPeer::Kind::Circulator},
    };
    for (const auto& k : kTextKinds) {
        if (simKind != QLatin1String(k.SimKind)) continue;
        auto p = std::make_unique<SimTextTempPeer>(k.Kind, model, line);
        p->CurrentFault = options.Fault;
        p->FaultReplies = options.FaultReplies;
        p->CryostatModel = options.CryostatModel;
        if (options.FrameAnswered) QObject::connect(p.get(), &SimTextTempPeer::FrameAnswered, p.get(), options.FrameAnswered);
        return p;
    }
    return nullptr;
}
