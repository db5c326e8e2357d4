#pragma once
// The simulated temperature controllers: a thermal model (the sample approaches the set point
// with a time constant, readings carry seeded noise) answering on a byte link as the 8100TW
// (Modbus RTU), the cryostat's ITC (ASCII, kelvin), the water bath (binary frames) or the
// circulator (ASCII) does, with injected faults. The tests and the kestrova-tempsim tool use
// them; the program talks to them through a pty as to the devices.
#include "ByteLink.h"
#include "SimRandom.h"
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class SimTempModel {
public:
    explicit SimTempModel(quint64 seed = Sim::SimRandom::DefaultSeed) : m_random(seed) {}
    // Milliseconds of a monotonic clock (the program's Clock unless told otherwise).
    std::function<qint64()> NowMs;

    // The shipped settings (kestrova-tempsim's defaults) are a controller that settles: the
    // sample approaches its set point steadily and, once read at the set point, stays read
    // there. Noise on every reading makes the whole-degree reading flicker between two values
    // as the sample passes half a degree from the set point, so that a reading just taken at
    // the target is often off it the next moment; it is for showing an unsettled controller.
    double TimeConstantS = 30.0;   // 63 % of a step after this many seconds
    double NoiseC = 0.0;           // standard deviation of a reading's noise, degrees C

    void SetTemperature(double celsius);
    void SetSetPoint(double celsius);
    double SetPoint() const { return m_setPoint; }
    // The sample's temperature now (no noise).
    double Temperature();
    // The temperature with the reading noise.
    double NoisyTemperature();
    // What the 8100TW reports: the temperature with noise, rounded to a whole degree.
    qint16 Reading();

private:
    qint64 Now() const;
    void Advance();
    Sim::SimRandom m_random;
    double m_temperature = 20.0;
    double m_setPoint = 20.0;
    qint64 m_lastMs = -1;
};

class SimTempPeer : public QObject {
    Q_OBJECT
public:
    enum class Fault { None, Silence, WrongCrc, Short, Long, WrongAddress, WrongFunction, Exception };
    SimTempPeer(SimTempModel& model, Serial::ByteLink& line, QObject* parent = nullptr);

    // The fault every reply carries from now on; FaultReplies limits it to that many replies.
    Fault CurrentFault = Fault::None;
    int FaultReplies = -1;
    quint8 ExceptionCode = 2;
    // The complete requests that arrived, oldest first: the newest only (Sim::Journal), as the
    // program polls the controller for as long as it runs.
    std::vector<QByteArray> Frames;
    quint16 Register279 = 0;

    // The answer to one request frame (empty: no answer), the fault applied.
    QByteArray Answer(const QByteArray& frame);
    static Fault FaultFromName(const QString& name, bool* ok = nullptr);

signals:
    void FrameAnswered(const QByteArray& frame, const QByteArray& reply);

private:
    void OnData();
    QByteArray Spoil(const QByteArray& reply, const QByteArray& frame);
    SimTempModel& m_model;
    Serial::ByteLink& m_line;
    QByteArray m_pending;
};

// The other kinds, on the same model and the same faults (Silence, WrongCrc: a wrong checksum
// or a garbled number, Short, Long; the others as WrongCrc).
class SimTextTempPeer : public QObject {
    Q_OBJECT
public:
    enum class Kind { Cryostat, WaterBath, Circulator };
    SimTextTempPeer(Kind kind, SimTempModel& model, Serial::ByteLink& line, QObject* parent = nullptr);

    SimTempPeer::Fault CurrentFault = SimTempPeer::Fault::None;
    int FaultReplies = -1;
    qint32 CryostatModel = 1;   // 1 ITC502, 2 ITC503
    int Control = 0;            // the ITC's control word (remote 1 + unlocked 2)
    int Flow = 0;               // the ITC's flow word (heater auto 1 + gas auto 2)
    std::vector<QByteArray> Frames;   // the newest requests that arrived, as SimTempPeer's

    QByteArray Answer(const QByteArray& request);

signals:
    void FrameAnswered(const QByteArray& frame, const QByteArray& reply);

private:
    void OnData();
    QByteArray Spoil(const QByteArray& reply);
    QByteArray CryostatAnswer(const QString& command);
    QByteArray BathAnswer(const QByteArray& frame);
    QByteArray CirculatorAnswer(const QString& command);
    Kind m_kind;
    SimTempModel& m_model;
    Serial::ByteLink& m_line;
    QByteArray m_pending;
};

// The simulated controller that answers for a model of the model table, by its simulator kind
// (TempControllerModel::SimKind), with the faults and the cryostat's ITC model set: the one
// choice of peer kestrova-tempsim and the end-to-end program make.
struct SimTempPeerOptions {
    SimTempPeer::Fault Fault = SimTempPeer::Fault::None;
    int FaultReplies = -1;
    qint32 CryostatModel = 1;
    // Each request and its reply (the peers' FrameAnswered), when set.
    std::function<void(const QByteArray& frame, const QByteArray& reply)> FrameAnswered;
};
namespace SimTempPeers {
// The simulator kinds of the model table, each once, in its order ("8100tw", "cryostat" ...).
QStringList Kinds();
// The peer of a kind on the line (nullptr: no peer speaks that kind).
std::unique_ptr<QObject> Make(const QString& simKind, SimTempModel& model, Serial::ByteLink& line,
                              const SimTempPeerOptions& options = {});
} // namespace SimTempPeers
