#pragma once
// The pulsed diode-laser controller's driver object as the program sees it. The maker's
// driver is a separate component; each CTavorin creates one driver object and calls these
// operations, nothing else. A call the controller refuses, or a link that fails, raises
// TavorinDriverError the way the component raises an error to its caller.
//
// Registers the program uses: 1 emission mode, 3 CW power level index, 6 head target
// temperature (degrees C), 9 mode (the divider and delay registers count only while it reads
// 2), 10 clock divider code (0 none, 1-4 divide by 2, 4, 8, 16), 11 trigger delay as a signed
// byte.
#include <QString>
#include <QtGlobal>
#include <stdexcept>
#include <vector>

class TavorinDriverError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    QString Text() const { return QString::fromStdString(what()); }
};

// The five outputs of GetStatus.
struct TavorinStatusValues {
    qint32 HeadConnected = 0;    // 1: a laser head is plugged in
    qint32 Ready = 0;            // 1: the laser is ready
    qint32 Emitting = 0;         // with Ready = 1: 1 when the output can emit
    qint32 InterlockOpen = 0;    // 1: the interlock is open
    bool Disconnected = false;   // the controller is gone (cable, power)
};

class TavorinDriver {
public:
    // HeadInfo items.
    enum : qint32 { HeadModelItem = 1, HeadMaxRateItem = 3, HeadWavelengthItem = 6,
                    // The pulse width in ps; not every controller reports it ("" then).
                    HeadPulseWidthItem = 7 };
    // DeviceInfo item whose first element tells the controller family (below 3: Tavorin).
    static constexpr qint32 FamilyInfoItem = 8;
    // Head memory address of the temperature-control flag (1: the head has one).
    static constexpr qint32 TemperatureControlAddress = 28;

    virtual ~TavorinDriver() = default;
    // True when the controller is there and ready for the calls below.
    virtual bool Open() = 0;
    virtual void Enable(bool enable) = 0;
    virtual QString SerialNumber() = 0;
    virtual QString FirmwareVersion() = 0;
    // The head's data of one item as text ("" for an item the head does not report).
    virtual QString HeadInfo(qint32 item) = 0;
    virtual bool Output() = 0;
    virtual void SetOutput(bool on) = 0;
    virtual qint32 RateIndex() = 0;
    virtual void SetRateIndex(qint32 index) = 0;
    virtual void DeviceInfo(qint32 item, qint32 count, std::vector<qint32>& values) = 0;
    virtual void ReadHeadMemory(qint32 bank, qint32 address, qint32 count, std::vector<quint8>& bytes) = 0;
    virtual qint32 ReadRegister(qint32 reg) = 0;
    virtual void WriteRegister(qint32 reg, qint32 value, qint32 flags) = 0;
    virtual float HeadTemperature(qint32 sensor) = 0;
    virtual void GetStatus(TavorinStatusValues& status) = 0;
};
