#pragma once
// A pulsed diode-laser controller without hardware: one controller with a head from a small
// catalogue (model, highest rate index, peak wavelength, pulse width, temperature control).
// The registers hold what was written; the head's temperature moves towards its target a
// step with every reading. The output emits only while the driver is enabled, a head is
// plugged in and the interlock is closed.
//
// For tests (and a demonstration that shows a failing laser) the controller can be absent
// (Open is False), unplugged later (the status reports it disconnected and every other call
// fails), its head removed or its interlock opened, and any call can be made to fail once.
// Every call is recorded by name with its arguments ("WriteRegister(9,2)").
#include "TavorinDriver.h"
#include <QHash>
#include <QStringList>
#include <functional>
#include <memory>
#include <set>

struct SimTavorinHead {
    QString Model;
    qint32 MaxRateIndex = 0;
    QString PeakWavelength;     // as the head reports it, with trailing blanks
    double PulseWidthPs = 0.0;  // width at half maximum
    bool TemperatureControl = false;
};

class SimTavorinDriver : public TavorinDriver {
public:
    // The heads the simulated controller can carry; the first is the default.
    static const std::vector<SimTavorinHead>& Heads();
    // A head of the catalogue by model (case-insensitive); the first when none matches.
    static SimTavorinHead HeadNamed(const QString& model);

    // A simulated controller set up from text values (a settings section, a test's map):
    // SimHead (model; "" or "None": no head), SimPresent (0: Open fails), SimFamily (the
    // first family element: below 3 Tavorin, else Ferrodyne), SimSerial.
    using ValueSource = std::function<QString(const QString& key, const QString& defaultValue)>;
    static std::unique_ptr<SimTavorinDriver> Configured(const ValueSource& value);

    SimTavorinDriver();
    // A controller that goes away stops bleaching the simulated sample.
    ~SimTavorinDriver() override;

    // ---- Set-up and faults
    void SetPresent(bool present) { m_present = present; }
    void SetHead(const SimTavorinHead& head) { m_head = head; m_headFitted = true; }
    void RemoveHead() { m_headFitted = false; }
    void SetFamily(qint32 family) { m_family = family; }
    void SetSerialNumber(const QString& serial) { m_serial = serial; }
    void SetInterlockOpen(bool open) { m_interlock = open; }
    // The controller goes away: the status reports it disconnected, every other call fails.
    void Unplug() { m_unplugged = true; }
    // Plugged in again: closed, to be opened afresh.
    void Replug() { m_unplugged = false; m_open = m_enabled = m_output = false; }
    // The next call of that name throws TavorinDriverError.
    void FailNext(const QString& call) { m_failNext.insert(call); }

    // ---- What the controller holds (tests)
    bool IsOpen() const { return m_open; }
    bool IsEnabled() const { return m_enabled; }
    bool HeadFitted() const { return m_headFitted; }
    const SimTavorinHead& Head() const { return m_head; }
    qint32 Register(qint32 reg) const { return m_registers.value(reg, 0); }
    void SetRegister(qint32 reg, qint32 value) { m_registers[reg] = value; }
    bool OutputOn() const { return m_output; }
    qint32 CurrentRateIndex() const { return m_rate; }
    const QStringList& Calls() const { return m_calls; }
    void ClearCalls() { m_calls.clear(); }
    // Told of every call as it is recorded; outlives the driver when the watcher does.
    std::function<void(const QString& call)> OnCall;

    // ---- TavorinDriver
    bool Open() override;
    void Enable(bool enable) override;
    QString SerialNumber() override;
    QString FirmwareVersion() override;
    QString HeadInfo(qint32 item) override;
    bool Output() override;
    void SetOutput(bool on) override;
    qint32 RateIndex() override;
    void SetRateIndex(qint32 index) override;
    void DeviceInfo(qint32 item, qint32 count, std::vector<qint32>& values) override;
    void ReadHeadMemory(qint32 bank, qint32 address, qint32 count, std::vector<quint8>& bytes) override;
    qint32 ReadRegister(qint32 reg) override;
    void WriteRegister(qint32 reg, qint32 value, qint32 flags) override;
    float HeadTemperature(qint32 sensor) override;
    void GetStatus(TavorinStatusValues& status) override;

private:
    // The simulated sample learns whether the laser bleaches it (continuous emission with the
    // output on).
    void TellSampleBleaching();
    bool m_bleaching = false;
    // Records the call and throws when it was told to fail or the controller is gone.
    void Enter(const QString& name, const QString& arguments = QString(), bool evenUnplugged = false);

    bool m_present = true;
    bool m_open = false;
    bool m_enabled = false;
    bool m_unplugged = false;
    bool m_headFitted = true;
    bool m_interlock = false;
    bool m_output = false;
    qint32 m_family = 1;
    qint32 m_rate = 0;
    double m_temperature = 22.0;
    QString m_serial = QStringLiteral("TV-1042");
    SimTavorinHead m_head;
    QHash<qint32, qint32> m_registers;
    std::set<QString> m_failNext;
    QStringList m_calls;
};
