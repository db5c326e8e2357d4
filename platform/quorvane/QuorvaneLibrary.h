#pragma once
// The spectrometer's component library as the program sees it: one component object per
// device (monochromator, polariser, filter wheel, detector channel, CCD) and a configuration
// browser over the named hardware configurations. The program creates components through a
// QuorvaneLibrary, gives each its device id, loads, opens and initialises it, and then moves and
// reads it. Operations the hardware refuses raise QuorvaneError, the way the component raises
// an error to its caller; the component's events are Qt signals, and Initialize always arrives
// after the call that asked for it has returned (queued), never inside it.
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVector>
#include <memory>
#include <optional>
#include <stdexcept>

namespace Quorvane {

class QuorvaneError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    QString Text() const { return QString::fromStdString(what()); }
};

// What a component reports with each event.
struct EventInfo {
    QString Description;
};

enum class DeviceKind { Monochromator, Polariser, FilterWheel, DetectorChannel, Ccd };
const char* DeviceKindName(DeviceKind kind);
std::optional<DeviceKind> DeviceKindFromName(const QString& name);

// Property(n) queries.
enum : int { PropDeviceType = 1, PropSerialPort = 2 };
// Property(code) get/set codes.
enum : int { CodeDeviceNumber = 3, CodeHighVoltageLimit = 57, CodeXenonPower = 202, CodePhosphorimeterMirror = 203 };
// Device type answered by Property(PropDeviceType) for the USB detector controller.
constexpr int DeviceTypeUsbDetector = 4;
// Range query kinds of a monochromator.
enum : int { RangeWavelength = 0, RangeSlit = 1 };
// Slit and mirror locations of a monochromator.
enum : int { LocationEntrance = 0, LocationExit = 1, LocationIntermediate = 2 };
// A slit's location is the number of its accessory: entrance front and side, exit front and
// side, first and second intermediate (0 to 5).
enum : int { SlitEntranceFront = 0, SlitEntranceSide = 1, SlitExitFront = 2, SlitExitSide = 3, SlitIntermediate1 = 4,
             SlitIntermediate2 = 5 };
// Event status values.
enum : int { StatusOk = 0, StatusEmulated = 1 };

class Device : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~Device() override = default;

    virtual DeviceKind Kind() const = 0;
    virtual void SetId(const QString& id) = 0;
    virtual QString Id() const = 0;
    // Reads the device's stored description; unknown ids raise QuorvaneError.
    virtual void Load() = 0;
    virtual QString Name() const = 0;
    virtual QString Description() const = 0;
    // Raises QuorvaneError when the hardware is absent.
    virtual void OpenCommunications() = 0;
    // Each argument may be left out; Initialize is raised once the device (started or emulated)
    // is ready, after this call has returned (the Initialized signal).
    virtual void Initialize(std::optional<bool> first = std::nullopt, std::optional<bool> emulate = std::nullopt,
                            std::optional<bool> third = std::nullopt) = 0;
    virtual void CloseCommunications() = 0;
    virtual void Uninitialize() = 0;
    // 1: device type, 2: serial port number.
    virtual QVariant Property(int n) const = 0;
    virtual QVariant GetProperty(int code) const = 0;
    // Raises QuorvaneError for an unknown code or a value the device refuses.
    virtual void SetProperty(int code, const QVariant& value, bool confirm = false) = 0;
    virtual void SetUnit(int kind, int unit) = 0;

signals:
    // The component's Initialize event (named apart from the request that asks for it).
    void Initialized(int status, const Quorvane::EventInfo& eventInfo);
    void Update(int updateType, const Quorvane::EventInfo& eventInfo);
    void OperationStatus(int status, const Quorvane::EventInfo& eventInfo);
    void CriticalError(int status, const Quorvane::EventInfo& eventInfo);
};

struct RangeAnswer {
    bool InRange = false;
    double Minimum = 0;
    double Maximum = 0;
};

struct GratingInfo {
    double Current = 0;         // the grating in use (lines/mm)
    QVector<double> Densities;  // one per turret position, 0 = empty position
};

class Monochromator : public Device {
    Q_OBJECT
public:
    using Device::Device;
    DeviceKind Kind() const override { return DeviceKind::Monochromator; }
    virtual void MoveToWavelength(double nm) = 0;
    virtual double CurrentWavelength() const = 0;
    virtual void CalibrateWavelength(double nm) = 0;
    virtual bool IsBusy() const = 0;
    virtual bool IsReady() const = 0;
    virtual RangeAnswer Range(int kind, double value, int location = LocationEntrance) const = 0;
    virtual void SetSlitWidth(double width, int location) = 0;
    virtual double SlitWidth(int location) const = 0;
    virtual bool AccessoryInstalled(int code) const = 0;
    virtual void SetMirrorPosition(int position, int location) = 0;
    virtual int MirrorPosition(int location) const = 0;
    virtual void OpenShutter() = 0;
    virtual void CloseShutter() = 0;
    virtual bool ShutterOpen() const = 0;
    virtual GratingInfo Gratings() const = 0;
    virtual void MoveToTurret(int index) = 0;
    virtual int CurrentTurret() const = 0;
    // Item `item` of the parameter object; item 1 is the dispersion (nm/mm).
    virtual QVariant Parameter(int item) const = 0;
};

class Polariser : public Device {
    Q_OBJECT
public:
    using Device::Device;
    DeviceKind Kind() const override { return DeviceKind::Polariser; }
    virtual void MoveIn(int index) = 0;   // index 0 excitation, 1 emission 1, 2 emission 2
    virtual void MoveOut(int index) = 0;
    virtual bool IsOut() const = 0;
    virtual void SetIndexPosition(int degrees) = 0;
    virtual int IndexPosition() const = 0;
    virtual bool IsBusy() const = 0;
    virtual bool IsReady() const = 0;
};

class FilterWheel : public Device {
    Q_OBJECT
public:
    using Device::Device;
    DeviceKind Kind() const override { return DeviceKind::FilterWheel; }
    virtual void SetIndexPosition(int position) = 0;
    virtual int IndexPosition() const = 0;
    virtual int NumberOfPositions() const = 0;
    virtual QString PositionDescription(int position) const = 0;   // starts with the position's value
    virtual bool IsBusy() const = 0;
};

class DetectorChannel : public Device {
    Q_OBJECT
public:
    using Device::Device;
    DeviceKind Kind() const override { return DeviceKind::DetectorChannel; }
    virtual void SetBias(double volts) = 0;
    virtual double Bias() const = 0;
    virtual void SetGain(int gain) = 0;
    virtual int Gain() const = 0;
    virtual void StartAcquisition(bool start) = 0;
    virtual bool AcquisitionBusy() const = 0;
    virtual double AcquiredValue() const = 0;
    virtual void SetIntegrationTime(double seconds) = 0;
    virtual double IntegrationTime() const = 0;
};

class Ccd : public Device {
    Q_OBJECT
public:
    using Device::Device;
    DeviceKind Kind() const override { return DeviceKind::Ccd; }
    virtual void OpenShutter() = 0;
    virtual void CloseShutter() = 0;
    virtual bool ShutterOpen() const = 0;
};

// Walks the named configurations and the devices the library knows. Every first/next pair
// answers an empty id when the list has ended.
class ConfigBrowser {
public:
    virtual ~ConfigBrowser() = default;
    virtual void Load() = 0;
    virtual QString FirstConfigId() = 0;
    virtual QString NextConfigId() = 0;
    virtual QString FirstDeviceId(const QString& configId) = 0;
    virtual QString NextDeviceId(const QString& configId) = 0;
    // Devices of one kind; `name` receives the device's name.
    virtual QString FirstId(DeviceKind kind, QString* name) = 0;
    virtual QString NextId(DeviceKind kind, QString* name) = 0;
    // The id of the device in slot `slot` of a configuration; raises QuorvaneError when the
    // configuration or the slot is unknown, or the slot holds a device of another kind.
    virtual QString SlotProperty(const QString& configId, int slot, int kind) = 0;
};

// Creates the library's objects (what the component library's class identifiers stand for).
class QuorvaneLibrary {
public:
    virtual ~QuorvaneLibrary() = default;
    virtual std::unique_ptr<ConfigBrowser> CreateConfigBrowser() = 0;
    virtual std::unique_ptr<Monochromator> CreateMonochromator() = 0;
    virtual std::unique_ptr<Polariser> CreatePolariser() = 0;
    virtual std::unique_ptr<FilterWheel> CreateFilterWheel() = 0;
    virtual std::unique_ptr<DetectorChannel> CreateDetectorChannel() = 0;
    virtual std::unique_ptr<Ccd> CreateCcd() = 0;
};

}  // namespace Quorvane

Q_DECLARE_METATYPE(Quorvane::EventInfo)
