/*
 * Simulates the controller. SimTempModel advances the sample temperature lazily at each access,
 * from the time elapsed since the previous access. SimTempPeer reads request bytes from a byte
 * link, answers them from the model as the device would, and can damage its replies according to
 * CurrentFault.
 */
#include "CTempControlSim.h"
#include "CTempControlModbus.h"
#include "Clock.h"
#include <algorithm>
#include <cmath>

void SimTempModel::SetTemperature(double celsius) {
    // Advancing first means the time already elapsed is applied under the old value.
    Advance();
    m_temperature = celsius;
}

void SimTempModel::SetSetPoint(double celsius) {
    Advance();
    m_setPoint = celsius;
}

qint64 SimTempModel::Now() const { return NowMs ? NowMs() : Clock::Current().MonotonicMs(); }

void SimTempModel::Advance() {
    const qint64 now = Now();
    // For example, 20 °C approaching 80 with a 30 s constant gives 80 - 60·e⁻¹ ≈ 57.9 after 30 s.
    if (m_lastMs >= 0 && now > m_lastMs && TimeConstantS > 0) {
        const double dt = static_cast<double>(now - m_lastMs) / 1000.0;
        m_temperature = m_setPoint + (m_temperature - m_setPoint) * std::exp(-dt / TimeConstantS);
    } else if (m_lastMs >= 0 && TimeConstantS <= 0) {
        m_temperature = m_setPoint;
    }
    // The first call only records the time; a clock that stands still or goes back changes nothing
    // but the timestamp.
    m_lastMs = now;
}

double SimTempModel::Temperature() {
    Advance();
    return m_temperature;
}

qint16 SimTempModel::Reading() {
    const double t = Temperature() + (NoiseC > 0 ? NoiseC * m_random.Normal() : 0.0);
    // Clamped to the qint16 range before rounding, so extreme noise cannot overflow.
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
    // An unknown name gives None with ok false.
    if (ok) *ok = false;
    return Fault::None;
}

void SimTempPeer::OnData() {
    m_pending += m_line.Read();
    // Every request of this device is 8 bytes; a frame whose CRC is wrong is dropped whole,
    // as a slave ignores a garbled request.
    while (m_pending.size() >= 8) {
        const QByteArray frame = m_pending.left(8);
        m_pending.remove(0, 8);
        // Every 8-byte chunk is recorded, garbled ones included.
        Frames.push_back(frame);
        const QByteArray reply = Answer(frame);
        if (!reply.isEmpty()) m_line.Write(reply);
        emit FrameAnswered(frame, reply);
    }
}

QByteArray SimTempPeer::Answer(const QByteArray& frame) {
    using namespace ModbusRtu;
    // Only address 1 answers; anything else stays silent.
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
    // A read is answered only for a count of 1 of register 1 or 2; register 1 carries noise,
    // register 2 is the rounded set point.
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
        // The written value is taken as signed, so 0xFFF6 sets -10.
        if (reg == 2) m_model.SetSetPoint(static_cast<qint16>(value));
        else Register279 = value;
        reply = frame;
    } else {
        // Any other request gets exception code 2 with the request's address.
        reply = exception(2);
    }
    return Spoil(reply, frame);
}

QByteArray SimTempPeer::Spoil(const QByteArray& reply, const QByteArray& frame) {
    // A negative FaultReplies means no limit; a positive one counts down to 0, after which replies
    // pass unchanged.
    if (CurrentFault == Fault::None || FaultReplies == 0) return reply;
    if (FaultReplies > 0) --FaultReplies;
    QByteArray r = reply;
    switch (CurrentFault) {
    case Fault::None: break;
    case Fault::Silence: return {};
    case Fault::WrongCrc: r[r.size() - 1] = static_cast<char>(r.at(r.size() - 1) ^ 0x5A); break;
    case Fault::Short: r.chop(2); break;
    case Fault::Long: r.append(QByteArray("\x00\x00", 2)); break;
    // The CRC is recomputed, so only the address (or, below, the function code) is wrong.
    case Fault::WrongAddress: r[0] = char(2); r = ModbusRtu::WithCrc(r.left(r.size() - 2)); break;
    case Fault::WrongFunction: r[1] = static_cast<char>(r.at(1) ^ 0x01); r = ModbusRtu::WithCrc(r.left(r.size() - 2)); break;
    // Replaces any reply, a read or write answer alike, with an exception carrying ExceptionCode.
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
