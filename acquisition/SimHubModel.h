#pragma once
// The simulated instrument hub: everything the real hub holds (boards, firmware, bus ports,
// EEPROM, motors, TAC, delays, LED source, stirrers, thermometer, detector modules, display)
// and its answer to every command of the command set, independent of how the bytes travel.
// The serial peer (SimHubPeer) and the TDC card's command channel (SimTDCPicChannel) both
// serve this one object.
//
// Answer() takes one whole frame (opcode and parameters, framed with HubCommandSet) and gives
// the reply bytes and how long the real hub would take to send them: motors take time in
// proportion to their steps, every other command a few ms at most; a delay scale of 0 answers
// at once (tests, benchmarks). Every frame is recorded; an opcode the hub does not know gets
// no reply and is recorded as unknown. Faults can be injected for the next reply or until
// cleared.
#include "SimRandom.h"
#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <array>
#include <functional>
#include <map>
#include <set>
#include <vector>

class SimHubModel {
public:
    struct Reply {
        QByteArray Bytes;      // empty: the hub stays silent
        qint32 DelayMs = 0;    // after the delay scale
    };

    enum class Fault {
        Silence,     // no reply at all (the command still takes effect: the reply is lost)
        WrongByte,   // the first reply byte replaced by WrongByteValue()
        ExtraBytes,  // ExtraBytesValue() sent after the reply
        ResetFlag,   // the hub restarted: state back to power-on, bit 7 set on the next echo
        Late,        // the reply comes LateByMs() later than it would (not scaled)
    };

    // A motor: its position in steps from the home (opto) switch, the last direction code and
    // the time its last move took.
    struct Motor {
        qint64 Position = 0;
        quint8 Direction = 0;
        qint32 LastMoveMs = 0;
        qint32 Moves = 0;
        qint32 Homings = 0;
    };

    // A detector module's three digital potentiometers (1-3): wiper registers 0-63 and the
    // values stored in their non-volatile memory.
    struct DetectorModule {
        bool Present = false;
        std::array<quint8, 4> Wiper{};      // index 1-3
        std::array<quint8, 4> Default{};    // index 1-3
    };

    static constexpr qint32 DisplayColumns = 20;
    static constexpr quint8 ThermometerAddress = 158;
    static constexpr quint8 StirrerBoardAddress = 70;   // external port 70: stirrers / turret
    static constexpr quint8 TACRangePort = 72;          // the TAC board's range latch
    static constexpr quint8 TimeExpanderPort = 74;      // "P5": bit 1 switches the time expander
    // Steps a motor makes per second, and the fixed part of every move (ramp, settle).
    static constexpr qint32 StepsPerSecond = 1000;
    static constexpr qint32 MoveOverheadMs = 20;

    explicit SimHubModel(quint64 seed = Sim::SimRandom::DefaultSeed);

    // One frame in, the reply out. The frame must be whole (HubCommandSet::FrameLength).
    Reply Answer(const QByteArray& frame);

    // ---- Pace
    // Multiplies every delay (1 = the real hub's pace, 0 = at once).
    void SetDelayScale(double scale) { m_delayScale = scale < 0 ? 0 : scale; }
    double DelayScale() const { return m_delayScale; }

    // ---- Configuration (set before the program talks to the hub)
    // GETVER's two characters ('2', '1' by default). Firmware before 1.1 knows neither GETVER
    // nor GETTEMP, before 1.2 not EXT_DELAY; FINDOPTOEX carries its search limit from 2 on.
    void SetFirmwareVersion(char major, char minor);
    QString FirmwareVersion() const;
    qint32 FirmwareMajor() const { return m_fwMajor - '0'; }
    // INIT's two board-status bytes (byte 0: bits 0-4 missing boards, byte 1: stepper board).
    void SetBoardStatus(quint8 byte0, quint8 byte1) { m_board = {byte0, byte1}; }
    std::array<quint8, 2> BoardStatus() const { return m_board; }
    // A device answering at a bus address on the external bus (the thermometer at 158 and the
    // stirrer board at 70 are there from the start; focus mounts and external motors are not).
    void SetExternalDevice(quint8 address, bool present);
    bool ExternalDevicePresent(quint8 address) const;
    // Told the position (steps from the home switch) of an external-bus motor after every move
    // or homing, e.g. so the simulated sample sees where the focus lenses are.
    void SetExternalMotorObserver(std::function<void(quint8 address, qint64 position)> observer) {
        m_externalMotorMoved = std::move(observer);
    }
    // The sample holder's temperature in degrees C; GETTEMP reports it in quarter degrees,
    // 0-255.75 (the chip has no sign). Jitter: each reading moves by up to this much, seeded.
    void SetSampleTemperature(double celsius) { m_temperature = celsius; }
    double SampleTemperature() const { return m_temperature; }
    void SetTemperatureJitter(double celsius) { m_jitter = celsius; }
    void SetDetectorModulePresent(bool mrv, bool mr03) { m_mrv.Present = mrv; m_mr03.Present = mr03; }

    // ---- Faults
    void FailNext(Fault fault);            // the next reply only (ResetFlag: the next echo)
    void FailUntilCleared(Fault fault);
    void ClearFaults();
    void SetWrongByteValue(quint8 value) { m_wrongByte = value; }
    quint8 WrongByteValue() const { return m_wrongByte; }
    void SetExtraBytesValue(const QByteArray& bytes) { m_extraBytes = bytes; }
    QByteArray ExtraBytesValue() const { return m_extraBytes; }
    // Late replies come this much later: by default past the program's usual 1500 ms.
    void SetLateByMs(qint32 ms) { m_lateByMs = ms; }
    qint32 LateByMs() const { return m_lateByMs; }
    // Homing never finds the switch: FINDOPTO stays silent until the program gives up,
    // FINDOPTOEX answers "3" (search range exceeded).
    void SetOptoNeverFound(bool never) { m_optoNeverFound = never; }
    // Back to the state after switching on (what a hub that restarted holds); the
    // configuration, EEPROM and stored potentiometer values survive.
    void PowerOn();

    // ---- What the hub holds (for tests and the simulator's log)
    // The frames it received and the opcodes it did not know, oldest first: the newest only, as
    // a simulated library's journal keeps them (Sim::Journal), for a session may last hours.
    const std::vector<QByteArray>& Frames() const { return m_frames; }
    const std::vector<quint8>& UnknownOpcodes() const { return m_unknown; }
    void ClearRecords() { m_frames.clear(); m_unknown.clear(); }
    // Display line 1 or 2, always 20 characters.
    QString DisplayLine(int line) const;
    quint8 Port(int bus, quint8 address) const { return m_ports[bus & 1][address]; }
    void SetPort(int bus, quint8 address, quint8 value) { m_ports[bus & 1][address] = value; }
    int SelectedBus() const { return m_bus; }
    quint8 Eeprom(quint8 address) const { return m_eeprom[address]; }
    const Motor& ChannelMotor(quint8 channel) { return m_channelMotors[channel]; }
    const Motor& ExternalMotor(quint8 address) { return m_externalMotors[address]; }
    quint8 Shutter(quint8 channel) const;
    quint8 TACRangeCode() const { return m_tacRange; }
    quint8 TACMultiplierCode() const { return m_tacMul; }
    quint8 DelayCode() const { return m_delayCode; }
    // The coaxial delay in ns the delay code stands for (codes from 96 on are n + 32).
    qint32 DelayNs() const { return m_delayCode < 64 ? m_delayCode : m_delayCode - 32; }
    quint8 LedRateCode() const { return m_ledRate; }
    quint8 LedDelay() const { return m_ledDelay; }
    bool LedPowerOn() const { return m_ledPower; }
    bool LedSyncInternal() const { return m_ledSyncInternal; }
    bool StirrerRunning(int stirrer) const;
    quint8 StirrerSpeed() const { return m_stirSpeed; }
    quint8 StirrerDirection() const { return m_stirDir; }
    bool ThermometerStarted() const { return m_thermoStarted; }
    bool FindOptoDirectionFlag() const { return m_findOptoDirFlag; }
    const DetectorModule& Mrv() const { return m_mrv; }
    const DetectorModule& Mr03() const { return m_mr03; }

private:
    struct Pending {
        bool Next = false;
        bool Always = false;
        bool Active() const { return Next || Always; }
    };

    QByteArray Compute(const QByteArray& frame, qint32& delayMs, bool& known);
    QByteArray Move(Motor& motor, qint32 steps, bool up, quint8 direction, qint32& delayMs);
    QByteArray Home(Motor& motor, qint32 limit, bool reportRange, qint32& delayMs);
    void Print(const QByteArray& text);
    QByteArray Temperature();
    static QByteArray Bytes(std::initializer_list<int> values);
    Pending& FaultState(Fault fault);
    qint32 Scaled(qint32 ms) const;
    bool Knows(quint8 opcode) const;

    double m_delayScale = 1.0;
    char m_fwMajor = '2';
    char m_fwMinor = '1';
    std::array<quint8, 2> m_board{{0, 0}};
    std::set<quint8> m_externalDevices{ThermometerAddress, StirrerBoardAddress};
    double m_temperature = 22.5;
    double m_jitter = 0;
    Sim::SimRandom m_random;

    Pending m_silence, m_wrong, m_extra, m_reset, m_late;
    qint32 m_lateByMs = 2000;
    quint8 m_wrongByte = 'x';
    QByteArray m_extraBytes = QByteArray("zz");
    bool m_optoNeverFound = false;

    // Power-on state.
    std::array<QByteArray, 2> m_display;
    std::array<std::array<quint8, 256>, 2> m_ports{};
    int m_bus = 0;
    std::map<quint8, Motor> m_channelMotors;
    std::map<quint8, Motor> m_externalMotors;
    std::map<quint8, quint8> m_shutters;
    quint8 m_tacRange = 1;
    quint8 m_tacMul = 1;
    quint8 m_delayCode = 0;
    quint8 m_ledRate = 0;
    quint8 m_ledDelay = 0;
    bool m_ledPower = false;
    bool m_ledSyncInternal = true;
    std::array<bool, 5> m_stirRunning{};
    quint8 m_stirSpeed = 1;
    quint8 m_stirDir = 1;
    bool m_thermoStarted = false;
    bool m_findOptoDirFlag = false;
    DetectorModule m_mrv;
    DetectorModule m_mr03;

    // Non-volatile.
    std::array<quint8, 256> m_eeprom{};

    std::vector<QByteArray> m_frames;
    std::vector<quint8> m_unknown;
    std::function<void(quint8, qint64)> m_externalMotorMoved;
};
