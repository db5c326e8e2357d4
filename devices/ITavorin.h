#pragma once
// The pulsed diode-laser controller (CTavorin) as the main window uses it at load.
#include <QString>

class ITavorin {
public:
    virtual ~ITavorin() = default;
    // Opens the laser driver; True when connected.
    virtual bool Connect() = 0;
    virtual bool fConnected() const = 0;
    virtual QString ControllerName() const = 0;

    // ---- Hardware tree clicks
    // Laser output enable; status text ("" not connected, "Not ready", "Ready", "On", ...).
    virtual bool Power() const { return false; }
    virtual void SetPower(bool on) { Q_UNUSED(on); }
    virtual QString Status() { return {}; }
    // The repetition rate of an index as text (99: the present rate).
    virtual QString RepetitionRateStr(qint32 index) { Q_UNUSED(index); return {}; }
    virtual qint32 Delay() const { return 0; }
    // The range (ns) the time-range window set the laser rate for; 0 or less: none.
    virtual qint32 EffectiveRange() const { return 0; }

    // ---- Command dispatcher
    // Closes the laser driver (the toolbar's Disconnect).
    virtual void Disconnect() {}
};

// No laser driver in this build: never connects.
class AbsentTavorin final : public ITavorin {
public:
    bool Connect() override { return false; }
    bool fConnected() const override { return false; }
    QString ControllerName() const override { return QString(); }
};
