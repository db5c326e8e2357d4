#pragma once
// The simulated 8100TW controller: a thermal model (the sample approaches the set point with a
// time constant, readings carry seeded noise and are whole degrees as the device gives them)
// answering Modbus RTU frames on a byte link, with injected faults. The tests and the
// kestrova-tempsim tool use it; the program talks to it through its pty as to the device.
#include "ByteLink.h"
#include "SimRandom.h"
#include <QByteArray>
#include <QObject>
#include <functional>
#include <vector>

class SimTempModel {
public:
    explicit SimTempModel(quint64 seed = Sim::SimRandom::DefaultSeed) : m_random(seed) {}
    // Milliseconds of a monotonic clock (the program's Clock unless told otherwise).
    std::function<qint64()> NowMs;

    double TimeConstantS = 30.0;   // 63 % of a step after this many seconds
    double NoiseC = 0.2;           // standard deviation of a reading's noise, degrees C

    void SetTemperature(double celsius);
    void SetSetPoint(double celsius);
    double SetPoint() const { return m_setPoint; }
    // The sample's temperature now (no noise).
    double Temperature();
    // What the device reports: the temperature with noise, rounded to a whole degree.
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
    std::vector<QByteArray> Frames;   // every complete request that arrived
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
