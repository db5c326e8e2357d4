/*
 * Simulates the hub's answer to each command frame. Answer journals the frame and drops opcodes
 * the firmware version does not know. Compute then updates the hub's state and builds the reply
 * bytes and delay. Answer scales that delay and applies injected faults in a fixed order: silence,
 * reset flag, wrong first byte, extra bytes, lateness. Each move or homing of an external motor is
 * reported to the registered observer with the motor's new position.
 */
#include "SimHubModel.h"
#include "HubCommandSet.h"
#include "SimJournal.h"
#include <algorithm>
#include <cmath>

using namespace HubCommandSet;

namespace {

// What the hub takes for a command that moves nothing: its controller answers within a ms or
// two; relays (TAC), solenoids (shutters) and non-volatile writes take a little longer.
constexpr qint32 QuickMs = 1;
constexpr qint32 RelayMs = 10;
constexpr qint32 WriteMs = 5;

// Bus addresses that answer on the hub's own (internal) bus: the TAC latch, the time
// expander's port and the monochromators' enable ports.
bool InternalDevice(quint8 address) {
    switch (address) {
    // On the internal bus only these addresses answer ADDRISVALID; the external bus checks the set
    // of fitted devices instead.
    case 72: case 74: case 114: case 116: case 118: return true;
    default: return false;
    }
}

} // namespace

// Both detector modules' three pots default to 32, and only the MRV module is marked present.
// PowerOn then copies the defaults into the wipers.
SimHubModel::SimHubModel(quint64 seed) : m_random(seed) {
    m_mrv.Present = true;
    for (int pot = 1; pot <= 3; ++pot) {
        m_mrv.Default[pot] = 32;
        m_mr03.Default[pot] = 32;
    }
    PowerOn();
}

void SimHubModel::PowerOn() {
    // Switched on, the hub waits for the program, and says so.
    m_display = {QByteArray(DisplayColumns, ' '), QByteArray(DisplayColumns, ' ')};
    Print(QByteArrayLiteral("Waiting for PC communication"));
    // Clearing every port on both buses would lose the TAC range, so the range port is restored to
    // match m_tacRange for PORT reads.
    m_ports = {};
    m_bus = 0;
    m_channelMotors.clear();
    m_externalMotors.clear();
    m_shutters.clear();
    m_tacRange = 1;
    m_tacMul = 1;
    m_ports[0][TACRangePort] = m_tacRange;
    m_delayCode = 0;
    m_ledRate = 0;
    m_ledDelay = 0;
    m_ledPower = false;
    m_ledSyncInternal = true;
    m_stirRunning = {};
    m_stirSpeed = 1;
    m_stirDir = 1;
    m_thermoStarted = false;
    m_findOptoDirFlag = false;
    // The potentiometers load their stored values when powered.
    m_mrv.Wiper = m_mrv.Default;
    m_mr03.Wiper = m_mr03.Default;
}

void SimHubModel::SetFirmwareVersion(char major, char minor) {
    m_fwMajor = major;
    m_fwMinor = minor;
}

QString SimHubModel::FirmwareVersion() const {
    return QString(QLatin1Char(m_fwMajor)) + QLatin1Char('.') + QLatin1Char(m_fwMinor);
}

void SimHubModel::SetExternalDevice(quint8 address, bool present) {
    // Addresses are stored with bit 0 cleared, so an odd address and its even neighbour name the
    // same device.
    if (present) m_externalDevices.insert(address & 0xFE);
    else m_externalDevices.erase(address & 0xFE);
}

bool SimHubModel::ExternalDevicePresent(quint8 address) const {
    return m_externalDevices.count(address & 0xFE) > 0;
}

SimHubModel::Pending& SimHubModel::FaultState(Fault fault) {
    switch (fault) {
    case Fault::Silence: return m_silence;
    case Fault::WrongByte: return m_wrong;
    case Fault::ExtraBytes: return m_extra;
    case Fault::ResetFlag: return m_reset;
    case Fault::Late: return m_late;
    }
    return m_silence;
}

void SimHubModel::FailNext(Fault fault) {
    FaultState(fault).Next = true;
    // A reset fault also puts the hub back in its power-on state, including the waiting message on
    // the display.
    if (fault == Fault::ResetFlag) PowerOn();
}

void SimHubModel::FailUntilCleared(Fault fault) {
    FaultState(fault).Always = true;
    if (fault == Fault::ResetFlag) PowerOn();
}

void SimHubModel::ClearFaults() {
    // Clears both the one-shot and the standing form of every fault.
    m_silence = m_wrong = m_extra = m_reset = m_late = Pending{};
    m_optoNeverFound = false;
}

QString SimHubModel::DisplayLine(int line) const {
    return QString::fromLatin1(m_display[line == 2 ? 1 : 0]);
}

quint8 SimHubModel::Shutter(quint8 channel) const {
    const auto it = m_shutters.find(channel);
    return it == m_shutters.end() ? 0 : it->second;
}

bool SimHubModel::StirrerRunning(int stirrer) const {
    return stirrer >= 1 && stirrer <= 4 && m_stirRunning[stirrer];
}

qint32 SimHubModel::Scaled(qint32 ms) const {
    return static_cast<qint32>(std::nearbyint(ms * m_delayScale));
}

bool SimHubModel::Knows(quint8 opcode) const {
    if (!Find(opcode)) return false;
    // The version is read as two digits, so '1','2' gives 12. GETVER and GETTEMP need 11, and
    // EXT_DELAY needs 12.
    const int version = (m_fwMajor - '0') * 10 + (m_fwMinor - '0');
    if ((opcode == GETVER || opcode == GETTEMP) && version < 11) return false;
    if (opcode == EXT_DELAY && version < 12) return false;
    return true;
}

QByteArray SimHubModel::Bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values) out.append(static_cast<char>(v));
    return out;
}

SimHubModel::Reply SimHubModel::Answer(const QByteArray& frame) {
    Sim::Journal(m_frames, frame);
    Reply reply;
    if (frame.isEmpty()) return reply;
    const quint8 opcode = static_cast<quint8>(frame.at(0));
    if (!Knows(opcode)) {
        Sim::Journal(m_unknown, opcode);
        return reply;
    }
    qint32 delayMs = QuickMs;
    bool known = true;
    QByteArray bytes = Compute(frame, delayMs, known);
    if (!known) {
        Sim::Journal(m_unknown, opcode);
        return reply;
    }
    // The scaled delay stays on the reply even when a silence fault then drops its bytes.
    reply.DelayMs = Scaled(delayMs);

    if (m_silence.Active()) {
        m_silence.Next = false;
        return reply;
    }
    const Command* command = Find(opcode);
    // A restarted hub flags it in bit 7 of its next echo; values never carry the flag.
    if (m_reset.Active() && bytes.size() == 1 && command && !command->DataReply) {
        bytes[0] = static_cast<char>(static_cast<quint8>(bytes.at(0)) | 0x80);
        m_reset.Next = false;
    }
    if (m_wrong.Active() && !bytes.isEmpty()) {
        // Wrong-byte, extra-byte and late faults apply only to a non-empty reply; an empty reply
        // leaves them pending.
        bytes[0] = static_cast<char>(m_wrongByte);
        m_wrong.Next = false;
    }
    if (m_extra.Active() && !bytes.isEmpty()) {
        bytes += m_extraBytes;
        m_extra.Next = false;
    }
    if (m_late.Active() && !bytes.isEmpty()) {
        reply.DelayMs += m_lateByMs;
        m_late.Next = false;
    }
    reply.Bytes = bytes;
    return reply;
}

QByteArray SimHubModel::Compute(const QByteArray& frame, qint32& delayMs, bool& known) {
    const quint8 opcode = static_cast<quint8>(frame.at(0));
    // A parameter byte; 0 where the frame is short.
    const auto p = [&frame](int i) -> quint8 { return i < frame.size() ? static_cast<quint8>(frame.at(i)) : 0; };
    // 16-bit counts are big-endian: bytes 0x01,0x2C give 300.
    const auto count16 = [&p](int i) -> qint32 { return p(i) * 256 + p(i + 1); };
    const QByteArray echo(1, static_cast<char>(opcode));
    // A pot number outside 1-3 becomes 0, which the set, program and get commands take as no pot.
    const auto pot = [&p]() -> int { return p(1) >= 1 && p(1) <= 3 ? p(1) : 0; };

    switch (opcode) {
    case CLEARDISPLAY:
        m_display = {QByteArray(DisplayColumns, ' '), QByteArray(DisplayColumns, ' ')};
        return echo;
    case PRINT: {
        const QByteArray text = frame.mid(2, p(1));
        Print(text);
        delayMs = 2;
        // The reply is the last printed character, or the echo when the length byte is 0 or the
        // frame holds no text.
        return text.isEmpty() ? echo : text.right(1);
    }
    case FINDOPTO: {
        Motor& motor = m_channelMotors[p(1)];
        // With the never-found fault set, the motor stays where it is and no byte comes back.
        if (m_optoNeverFound) return {};   // still searching when the program gives up
        Home(motor, 0, false, delayMs);
        return echo;
    }
    case NSDELAY:
        m_delayCode = p(1);
        return Bytes({p(1)});
    case MONOSHUTTER:
        m_shutters[p(1)] = p(2);
        delayMs = WriteMs;
        return echo;
    case BVRATE:
        m_ledRate = p(1);
        return echo;
    case BVDELAY:
        m_ledDelay = p(1);
        return echo;
    case PORT: {
        const quint8 address = p(1);
        // An odd address reads back what was written to the even address below it on the selected
        // bus; an even address is written and echoed.
        if (address & 1) return Bytes({m_ports[m_bus][address - 1]});
        m_ports[m_bus][address] = p(2);
        if (m_bus == 0 && address == TACRangePort) m_tacRange = p(2);
        return echo;
    }
    case INIT:
        delayMs = WriteMs;
        return Bytes({m_board[0], m_board[1]});
    case MOVEMONO:
        // Channel motors go up for direction codes 1 and 3, the reverse of external boards. The
        // reply is just the echo, with the delay set by Move.
        return Move(m_channelMotors[p(1)], count16(2), p(4) == 1 || p(4) == 3, p(4), delayMs) + echo;
    case BVPOWER:
        m_ledPower = p(1) != 0;
        delayMs = WriteMs;
        return echo;
    case BVSYNC:
        m_ledSyncInternal = p(1) != 0;
        return echo;
    case TACRANGE:
        m_tacRange = p(1);
        m_ports[0][TACRangePort] = p(1);
        delayMs = RelayMs;
        return echo;
    case TACMUL:
        m_tacMul = p(1);
        delayMs = RelayMs;
        return echo;
    case CLEAR1:
        m_display[0] = QByteArray(DisplayColumns, ' ');
        return echo;
    case SELECTCHANNEL:
        m_bus = p(1) ? 1 : 0;
        return echo;
    case GETVER:
        return Bytes({m_fwMajor, m_fwMinor});
    case FINDOPTOEX: {
        Motor& motor = m_externalMotors[p(1)];
        // Only firmware major 2 and later take a search limit; earlier versions search without
        // one. With the never-found fault, the search runs for its limit, or 1000 steps, then
        // answers '3'.
        const qint32 limit = FirmwareMajor() >= 2 ? count16(2) : 0;
        if (m_optoNeverFound) {
            const qint32 travelled = limit > 0 ? limit : 1000;
            delayMs = MoveOverheadMs + travelled * 1000 / StepsPerSecond;
            return Bytes({'3'});
        }
        const QByteArray reply = Home(motor, limit, true, delayMs);
        if (m_externalMotorMoved) m_externalMotorMoved(static_cast<quint8>(p(1)), motor.Position);
        return reply;
    }
    case MOVEMONOEX: {
        // External boards: 0 and 2 go up (full and half steps), 1 and 3 down.
        Motor& motor = m_externalMotors[p(1)];
        const QByteArray reply = Move(motor, count16(2), p(4) == 0 || p(4) == 2, p(4), delayMs) + echo;
        if (m_externalMotorMoved) m_externalMotorMoved(static_cast<quint8>(p(1)), motor.Position);
        return reply;
    }
    case MRV_PRESENT:
        return Bytes({m_mrv.Present ? 1 : 0});
    case MRV_SETWCR:
    case MR03_SETWCR: {
        DetectorModule& m = opcode == MRV_SETWCR ? m_mrv : m_mr03;
        // Wipers hold 6 bits, so values above 63 lose their top bits.
        if (pot()) m.Wiper[pot()] = p(2) & 0x3F;
        return echo;
    }
    case MRV_GETWCR:
    case MR03_GETWCR: {
        const DetectorModule& m = opcode == MRV_GETWCR ? m_mrv : m_mr03;
        return Bytes({pot() ? m.Wiper[pot()] : 0});
    }
    case MRV_PROGRAM:
    case MR03_PROGRAM: {
        DetectorModule& m = opcode == MRV_PROGRAM ? m_mrv : m_mr03;
        if (pot()) m.Default[pot()] = m.Wiper[pot()];
        delayMs = RelayMs;
        return echo;
    }
    case MRV_GETDEFAULT:
    case MR03_GETDEFAULT: {
        const DetectorModule& m = opcode == MRV_GETDEFAULT ? m_mrv : m_mr03;
        return Bytes({pot() ? m.Default[pot()] : 0});
    }
    case ADDRISVALID: {
        const quint8 address = p(1) & 0xFE;
        // Bit 0 is ignored. The selected bus decides whether the fitted external devices or the
        // fixed internal list answer.
        const bool answers = m_bus == 1 ? ExternalDevicePresent(address) : InternalDevice(address);
        return Bytes({answers ? 1 : 0});
    }
    case SETFINDOPTODIR:
        m_findOptoDirFlag = true;
        return echo;
    case INITTHERMO:
        m_thermoStarted = true;
        return echo;
    case GETTEMP:
        delayMs = 2;
        return Temperature();
    case EXT_DELAY:
        return echo;
    case ALLSTIRSTART:
    case ALLSTIRSTOP:
        // Index 0 is unused; stirrers are numbered 1 to 4.
        std::fill(m_stirRunning.begin() + 1, m_stirRunning.end(), opcode == ALLSTIRSTART);
        return echo;
    case CHANGESTIRDIR:
        m_stirDir = p(1);
        return echo;
    case CHANGESTIRSPEED:
        m_stirSpeed = p(1);
        return echo;
    case ONESTIROFF:
    case ONESTIRON:
        if (p(1) >= 1 && p(1) <= 4) m_stirRunning[p(1)] = opcode == ONESTIRON;
        return echo;
    case E2READ:
        return Bytes({m_eeprom[p(1)]});
    case E2WRITE:
        m_eeprom[p(1)] = p(2);
        delayMs = WriteMs;
        return echo;
    case STIR_ISRUNNING:
        return Bytes({StirrerRunning(p(1)) ? 1 : 0});
    case STIR_GETSPEED:
        return Bytes({m_stirSpeed});
    case STIR_GETDIR:
        return Bytes({m_stirDir});
    case GETSTIRCONFIG:
        return Bytes({m_ports[1][StirrerBoardAddress]});
    case MR03_PRESENT:
        return Bytes({m_mr03.Present ? 1 : 0});
    case TESTCMD:
        return Bytes({255});
    default:
        // An opcode the firmware knows but this switch lacks is journaled as unknown by Answer and
        // gets no reply.
        known = false;
        return {};
    }
}

QByteArray SimHubModel::Move(Motor& motor, qint32 steps, bool up, quint8 direction, qint32& delayMs) {
    motor.Position += up ? steps : -steps;
    motor.Direction = direction;
    // Move time is a fixed overhead plus steps at StepsPerSecond. The step count is widened to 64
    // bits before multiplying.
    motor.LastMoveMs = MoveOverheadMs + static_cast<qint32>(qint64(steps) * 1000 / StepsPerSecond);
    ++motor.Moves;
    delayMs = motor.LastMoveMs;
    return {};
}

QByteArray SimHubModel::Home(Motor& motor, qint32 limit, bool reportRange, qint32& delayMs) {
    const qint64 distance = std::llabs(motor.Position);
    m_findOptoDirFlag = false;
    // When the limit is shorter than the way home, the motor moves by the limit toward 0 without
    // counting a homing. The external form then answers '3' instead of its opcode.
    if (limit > 0 && distance > limit) {
        // The search stops at its limit short of the switch.
        motor.Position += motor.Position > 0 ? -limit : limit;
        motor.LastMoveMs = MoveOverheadMs + static_cast<qint32>(qint64(limit) * 1000 / StepsPerSecond);
        delayMs = motor.LastMoveMs;
        return reportRange ? Bytes({'3'}) : QByteArray();
    }
    motor.Position = 0;
    motor.LastMoveMs = MoveOverheadMs + static_cast<qint32>(distance * 1000 / StepsPerSecond);
    ++motor.Homings;
    delayMs = motor.LastMoveMs;
    return reportRange ? Bytes({FINDOPTOEX}) : QByteArray();
}

void SimHubModel::Print(const QByteArray& text) {
    // Characters 1-20 on line 1, 21-40 on line 2; the rest of each line keeps what it showed.
    for (int i = 0; i < text.size() && i < 2 * DisplayColumns; ++i)
        m_display[i / DisplayColumns][i % DisplayColumns] = text.at(i);
}

QByteArray SimHubModel::Temperature() {
    double t = m_temperature;
    if (m_jitter > 0) t += m_jitter * (2 * m_random.Uniform() - 1);
    // Whole degrees go out first, then the quarters as two flag bits. For example, 21.8 gives 87
    // quarters, so the bytes are 21 and 0x80|0x40 for .75; any jitter is added before this.
    const qint32 quarters = static_cast<qint32>(std::floor(std::clamp(t, 0.0, 255.75) * 4));
    const qint32 frac = quarters % 4;
    return Bytes({quarters / 4, (frac & 2 ? 0x80 : 0) | (frac & 1 ? 0x40 : 0)});
}
