#pragma once
// The simulated spectrometer behind the component library's interface. Its hardware comes from
// a description file (JSON; resources/quorvane/Quorvane.json is the demonstration one):
// configurations with their devices and numbered slots, and per device its kind, name, number,
// serial port, ranges, gratings, slits, filter positions, move time and an "absent" flag.
// Moves take their move time on an injected millisecond time source, so tests step time
// instead of sleeping; every call is written to a call log; faults can be injected per device:
// absent hardware, a device that never answers (no Initialized, a move never ends), a device
// that refuses every move.
//
// The description is one object: "configurations" [{ "id", "devices": [ids], "slots":
// [{"slot", "kind", "device"}] }] and "devices" [{ "id", "kind" (monochromator, polariser,
// filterwheel, detector, ccd), "name", "description", "number", "port", "type", "absent",
// "moveTimeMs", and by kind: "wavelength" [min, max], "position", "slit" [min, max],
// "slitWidth", "slitLocations", "gratings", "turret", "dispersion", "accessories"
// (monochromator); "position" in whole degrees, "out" (polariser); "positions" [texts],
// "position" from 1 (filter wheel); "signal" counts/s, "biasMax" V (detector) }].
//
// Events besides Initialized: Update(1, what moved) after every accepted move, and
// CriticalError(1, ...) when a move is refused by the injected fault.
#include "QuorvaneLibrary.h"
#include <QHash>
#include <QStringList>
#include <functional>

namespace Quorvane {

struct SimSlot {
    int Slot = 0;
    int Kind = 0;       // the slot property's kind
    QString Device;
};

struct SimConfigEntry {
    QString Id;
    QStringList Devices;
    QVector<SimSlot> Slots;
};

struct SimDeviceEntry {
    QString Id;
    DeviceKind Kind = DeviceKind::Monochromator;
    QString Name;
    QString Description;
    int Number = 0;          // property code 3
    int Port = 0;            // property 2
    int DeviceType = 0;      // property 1 (4 = USB detector controller)
    bool Absent = false;
    double MoveTimeMs = 0;   // every move of this device takes this long
    // Monochromator
    double WavelengthMin = 0, WavelengthMax = 0, Wavelength = 0;
    double SlitMin = 0, SlitMax = 0, SlitWidth = 0;
    QVector<int> SlitLocations;   // installed slit locations (LocationEntrance ...)
    QHash<int, double> SlitWidths; // width set at a location (SlitWidth until one is set)
    QVector<double> Gratings;     // densities by turret index, 0 = empty position
    int Turret = 0;
    double Dispersion = 0;
    QVector<int> Accessories;     // accessory codes installed
    bool ShutterOpen = false;
    // Polariser
    int Degrees = 0;
    bool Out = false;
    // Filter wheel: one description per position (positions count from 1)
    QStringList Positions;
    int Position = 1;
    // Detector channel: counts per second of integration; the high-voltage limit (property 57)
    double Signal = 0;
    double BiasMax = 0;
};

struct SimQuorvaneDescription {
    QVector<SimConfigEntry> Configs;
    QVector<SimDeviceEntry> Devices;

    // Raise QuorvaneError naming the source and what is wrong with it.
    static SimQuorvaneDescription Read(const QString& path);
    static SimQuorvaneDescription Parse(const QByteArray& text, const QString& source);
    const SimDeviceEntry* Find(const QString& id) const;
};

struct SimShared;

class SimQuorvaneLibrary : public QuorvaneLibrary {
public:
    // nowMs: the time source in milliseconds; a steady clock of its own when left empty.
    explicit SimQuorvaneLibrary(SimQuorvaneDescription description, std::function<qint64()> nowMs = {});
    ~SimQuorvaneLibrary() override;

    std::unique_ptr<ConfigBrowser> CreateConfigBrowser() override;
    std::unique_ptr<Monochromator> CreateMonochromator() override;
    std::unique_ptr<Polariser> CreatePolariser() override;
    std::unique_ptr<FilterWheel> CreateFilterWheel() override;
    std::unique_ptr<DetectorChannel> CreateDetectorChannel() override;
    std::unique_ptr<Ccd> CreateCcd() override;

    // Faults, by device id.
    void SetAbsent(const QString& id, bool absent);
    void SetNeverAnswers(const QString& id, bool never);
    void SetRefuseMoves(const QString& id, bool refuse);

    // A detector channel's counts per second, asked at the start of each acquisition in place
    // of the file's fixed "signal" (the simulated sample's emission at the monochromators'
    // current wavelengths, read from State()). An empty function restores the fixed signal.
    void SetSignalSource(const QString& id, std::function<double()> countsPerSecond);

    // "<id>.<Member>(<arguments>)" per call, in order ("browser." for the browser).
    QStringList CallLog() const;
    void ClearCallLog();

    // The device's current state (what the hardware holds), for tests.
    const SimDeviceEntry* State(const QString& id) const;

private:
    std::shared_ptr<SimShared> m_shared;
};

// No spectrometer library on this machine: components can be made, but no device id loads
// (QuorvaneError) and the browser knows no configuration and no device.
class AbsentQuorvaneLibrary : public SimQuorvaneLibrary {
public:
    AbsentQuorvaneLibrary() : SimQuorvaneLibrary(SimQuorvaneDescription{}) {}
};

// The demonstration spectrometer compiled into the program (resources/quorvane/).
inline const char* DemoSpectrometerPath = ":/quorvane/Quorvane.json";

}  // namespace Quorvane
