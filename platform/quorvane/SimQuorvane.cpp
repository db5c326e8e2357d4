// The simulated spectrometer's components. Every component of one device id shares that
// device's state in the library, as the hardware behind several component objects would.
#include "SimQuorvane.h"
#include "SimJournal.h"
#include <QElapsedTimer>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace Quorvane {

// The state that every component and browser made by one library shares through a shared_ptr: the
// description, the per-id device entries, the move deadlines, the fault switches, the signal
// sources and the call log.
struct SimShared {
    SimQuorvaneDescription Description;
    QHash<QString, SimDeviceEntry> State;
    // Milliseconds on Now()'s clock; StartMove and StartAcquisition write it and Busy compares
    // against it.
    QHash<QString, qint64> BusyUntil;       // end of the device's current move
    // Per-id switches set through the library: NeverAnswers holds back the Initialized event and
    // keeps a moved device busy, and RefuseMoves makes moves and acquisitions throw.
    QSet<QString> NeverAnswers, RefuseMoves;
    QHash<QString, std::function<double()>> Signals;
    QStringList Log;
    // An optional injected clock; when it is empty, Steady's time elapsed since the library was
    // built is used.
    std::function<qint64()> NowMs;
    QElapsedTimer Steady;

    void Record(const QString& id, const QString& member, const QStringList& args = {}) {
        // Each entry has the form id.member(args), with the arguments separated by commas, e.g.
        // "mono1.MoveToWavelength(532)".
        Sim::Journal(Log, id + QLatin1Char('.') + member + QLatin1Char('(') + args.join(QStringLiteral(", ")) + QLatin1Char(')'));
    }
    qint64 Now() const { return NowMs ? NowMs() : Steady.elapsed(); }
    bool Busy(const QString& id) const {
        // A device that never answers stays busy for good once a move or an acquisition has set
        // its deadline, whatever the clock says.
        if (NeverAnswers.contains(id) && BusyUntil.contains(id)) return true;
        // An id with no deadline recorded counts as 0, so it is never busy.
        return Now() < BusyUntil.value(id, 0);
    }
};

namespace {

// Ten significant digits keep journal arguments such as 532.1 as written, without trailing zeros.
QString Num(double v) { return QString::number(v, 'g', 10); }
// A left-out optional argument shows as "-", so the journal tells which Initialize arguments were
// given.
QString Flag(std::optional<bool> b) { return b ? (*b ? QStringLiteral("true") : QStringLiteral("false")) : QStringLiteral("-"); }

// The members every kind of component shares; Base is the kind's interface.
template <typename Base>
class SimDevice : public Base {
public:
    // Every component made by one library holds the same SimShared, so a change made through one
    // component of an id shows in every other component of that id.
    explicit SimDevice(std::shared_ptr<SimShared> shared) : m_s(std::move(shared)) {}

    void SetId(const QString& id) override {
        m_id = id;
        Log(QStringLiteral("SetId"), {id});
    }
    QString Id() const override { return m_id; }
    void Load() override {
        Log(QStringLiteral("Load"));
        auto it = m_s->State.find(m_id);
        // Load fails for an id that is not in the description or that belongs to another kind;
        // only a successful Load sets m_loaded, which Need checks before most operations.
        if (it == m_s->State.end()) throw QuorvaneError(("no device with id " + m_id).toStdString());
        if (it->Kind != this->Kind())
            throw QuorvaneError(QStringLiteral("device %1 is a %2, not a %3")
                                   .arg(m_id, QLatin1String(DeviceKindName(it->Kind)), QLatin1String(DeviceKindName(this->Kind())))
                                   .toStdString());
        m_loaded = true;
    }
    // Before Load, these two answer empty strings rather than throwing.
    QString Name() const override { return m_loaded ? St().Name : QString(); }
    QString Description() const override { return m_loaded ? St().Description : QString(); }
    void OpenCommunications() override {
        Log(QStringLiteral("OpenCommunications"));
        Need();
        // Absent is read from the shared entry, so SetAbsent on the library affects the next
        // OpenCommunications of every component of that id.
        if (St().Absent) throw QuorvaneError(("hardware not found: " + St().Name).toStdString());
        m_open = true;
    }
    void Initialize(std::optional<bool> first, std::optional<bool> emulate, std::optional<bool> third) override {
        Log(QStringLiteral("Initialize"), {Flag(first), Flag(emulate), Flag(third)});
        Need();
        // A missing emulate argument counts as false, and the call then requires
        // OpenCommunications to have come first.
        const bool emulated = emulate.value_or(false);
        if (!m_open && !emulated) throw QuorvaneError(("communications are not open: " + m_id).toStdString());
        // With NeverAnswers set, the call returns without queuing the event and without updating
        // m_emulated, so a caller waiting for Initialized waits indefinitely.
        if (m_s->NeverAnswers.contains(m_id)) return;
        m_emulated = emulated;
        // Raised from the event loop, after this call has returned.
        QMetaObject::invokeMethod(
            this,
            [this, emulated] {
                // Set inside the queued lambda, so m_initialised is still false when Initialize
                // returns and becomes true only when the event loop delivers the signal.
                m_initialised = true;
                emit this->Initialized(emulated ? StatusEmulated : StatusOk,
                                              EventInfo{emulated ? QStringLiteral("emulated") : QStringLiteral("initialised")});
            },
            Qt::QueuedConnection);
    }
    void CloseCommunications() override {
        Log(QStringLiteral("CloseCommunications"));
        m_open = false;
    }
    void Uninitialize() override {
        Log(QStringLiteral("Uninitialize"));
        m_initialised = false;
    }
    QVariant Property(int n) const override {
        Log(QStringLiteral("Property"), {QString::number(n)});
        Need();
        if (n == PropDeviceType) return St().DeviceType;
        if (n == PropSerialPort) return St().Port;
        throw QuorvaneError(QStringLiteral("unknown property %1").arg(n).toStdString());
    }
    QVariant GetProperty(int code) const override {
        Log(QStringLiteral("GetProperty"), {QString::number(code)});
        Need();
        // Lookup order: the device number from the shared entry, then a value this component
        // object wrote, then the high-voltage default, then 0 for any other known code. m_props
        // belongs to each object, so other components of the same id don't see those writes.
        if (code == CodeDeviceNumber) return St().Number;
        if (auto it = m_props.find(code); it != m_props.end()) return *it;
        // The high-voltage limit is the channel's own until a value is written.
        if (code == CodeHighVoltageLimit) return St().BiasMax;
        if (Knows(code)) return QVariant(0);
        throw QuorvaneError(QStringLiteral("unknown property code %1").arg(code).toStdString());
    }
    void SetProperty(int code, const QVariant& value, bool confirm) override {
        Log(QStringLiteral("SetProperty"), {QString::number(code), value.toString(), confirm ? QStringLiteral("true") : QStringLiteral("false")});
        Need();
        if (code == CodeDeviceNumber) {
            // Unlike the other codes, the device number goes into the shared entry, so every
            // component of this id reads it back.
            Mut().Number = value.toInt();
            return;
        }
        if (!Knows(code)) throw QuorvaneError(QStringLiteral("unknown property code %1").arg(code).toStdString());
        m_props.insert(code, value);
    }
    void SetUnit(int kind, int unit) override { Log(QStringLiteral("SetUnit"), {QString::number(kind), QString::number(unit)}); }

protected:
    // Journal entries carry the component's id, so calls made before SetId show an empty id.
    void Log(const QString& member, const QStringList& args = {}) const { m_s->Record(m_id, member, args); }
    void Need() const {
        if (!m_loaded) throw QuorvaneError(("component not loaded: " + m_id).toStdString());
    }
    // operator[] on the shared table inserts a default entry for an id that is missing; callers
    // that run Need() first reach it only after Load found the id.
    const SimDeviceEntry& St() const { return m_s->State[m_id]; }
    SimDeviceEntry& Mut() { return m_s->State[m_id]; }
    bool Busy() const { return m_s->Busy(m_id); }
    // A move: refused when the device refuses moves, otherwise busy for the move time.
    void StartMove(const QString& what) {
        Need();
        if (m_s->RefuseMoves.contains(m_id)) {
            // The queued CriticalError arrives after the QuorvaneError has already reached the
            // caller.
            QMetaObject::invokeMethod(
                this, [this, what] { emit this->CriticalError(1, EventInfo{QStringLiteral("move refused: ") + what}); },
                Qt::QueuedConnection);
            throw QuorvaneError(("move refused: " + m_id + " " + what).toStdString());
        }
        // The deadline rounds the move time up to whole milliseconds: at Now 1000 with MoveTimeMs
        // 250.4, the device is busy until 1251.
        m_s->BusyUntil[m_id] = m_s->Now() + qint64(std::ceil(St().MoveTimeMs));
        // Update(1) is queued, so it reaches listeners after the move call has returned, while the
        // device may still be busy.
        QMetaObject::invokeMethod(
            this, [this, what] { emit this->Update(1, EventInfo{what}); }, Qt::QueuedConnection);
    }
    [[noreturn]] void Refuse(const QString& what) const { throw QuorvaneError((m_id + ": " + what).toStdString()); }
    // The light-source codes answer only on the USB detector controller.
    bool Knows(int code) const {
        if (code == CodeHighVoltageLimit) return true;
        // Codes 202 and 203 are known only when the device type is DeviceTypeUsbDetector; apart
        // from 57, any other code is unknown and makes GetProperty and SetProperty throw.
        if (code == CodeXenonPower || code == CodePhosphorimeterMirror) return St().DeviceType == DeviceTypeUsbDetector;
        return false;
    }

    std::shared_ptr<SimShared> m_s;
    QString m_id;
    bool m_loaded = false, m_open = false, m_emulated = false, m_initialised = false;
    QHash<int, QVariant> m_props;
};

class SimMonochromator final : public SimDevice<Monochromator> {
public:
    using SimDevice::SimDevice;
    void MoveToWavelength(double nm) override {
        Log(QStringLiteral("MoveToWavelength"), {Num(nm)});
        Need();
        // The range check comes before StartMove, so a refused wavelength leaves the deadline and
        // the stored wavelength untouched. An accepted wavelength is stored at once, before the
        // move time has passed.
        if (nm < St().WavelengthMin || nm > St().WavelengthMax) Refuse(QStringLiteral("wavelength %1 out of range").arg(nm));
        StartMove(QStringLiteral("wavelength"));
        Mut().Wavelength = nm;
    }
    double CurrentWavelength() const override {
        Log(QStringLiteral("CurrentWavelength"));
        Need();
        return St().Wavelength;
    }
    void CalibrateWavelength(double nm) override {
        Log(QStringLiteral("CalibrateWavelength"), {Num(nm)});
        Need();
        if (nm < St().WavelengthMin || nm > St().WavelengthMax) Refuse(QStringLiteral("calibration %1 out of range").arg(nm));
        // Calibration sets the wavelength without a move time, but RefuseMoves still refuses it.
        if (m_s->RefuseMoves.contains(m_id)) Refuse(QStringLiteral("calibration refused"));
        Mut().Wavelength = nm;
    }
    bool IsBusy() const override {
        Log(QStringLiteral("IsBusy"));
        return Busy();
    }
    bool IsReady() const override {
        Log(QStringLiteral("IsReady"));
        // Any one of initialised, open or emulated is enough; since m_emulated is set at once, an
        // emulated device is ready before its Initialized event arrives.
        return (m_initialised || m_open || m_emulated) && !Busy();
    }
    RangeAnswer Range(int kind, double value, int location) const override {
        Log(QStringLiteral("Range"), {QString::number(kind), Num(value), QString::number(location)});
        Need();
        RangeAnswer a;
        if (kind == RangeWavelength) {
            a.Minimum = St().WavelengthMin;
            a.Maximum = St().WavelengthMax;
        } else if (kind == RangeSlit) {
            // Every slit location present shares the same SlitMin to SlitMax range.
            if (!St().SlitLocations.contains(location)) Refuse(QStringLiteral("no slit at location %1").arg(location));
            a.Minimum = St().SlitMin;
            a.Maximum = St().SlitMax;
        } else {
            Refuse(QStringLiteral("unknown range kind %1").arg(kind));
        }
        // Both bounds are inclusive: with a range of 200 to 900 nm, 900 is in range and 900.1 is
        // not.
        a.InRange = value >= a.Minimum && value <= a.Maximum;
        return a;
    }
    void SetSlitWidth(double width, int location) override {
        Log(QStringLiteral("SetSlitWidth"), {Num(width), QString::number(location)});
        Need();
        if (!St().SlitLocations.contains(location)) Refuse(QStringLiteral("no slit at location %1").arg(location));
        if (width < St().SlitMin || width > St().SlitMax) Refuse(QStringLiteral("slit width %1 out of range").arg(width));
        StartMove(QStringLiteral("slit"));
        Mut().SlitWidths[location] = width;
    }
    double SlitWidth(int location) const override {
        Log(QStringLiteral("SlitWidth"), {QString::number(location)});
        Need();
        if (!St().SlitLocations.contains(location)) Refuse(QStringLiteral("no slit at location %1").arg(location));
        // A location with no width written yet answers the device's default SlitWidth.
        return St().SlitWidths.value(location, St().SlitWidth);
    }
    bool AccessoryInstalled(int code) const override {
        Log(QStringLiteral("AccessoryInstalled"), {QString::number(code)});
        Need();
        return St().Accessories.contains(code);
    }
    void SetMirrorPosition(int position, int location) override {
        Log(QStringLiteral("SetMirrorPosition"), {QString::number(position), QString::number(location)});
        Need();
        StartMove(QStringLiteral("mirror"));
        // Mirror positions live in this component object, not in the shared entry, and read back
        // as 0 when never set.
        m_mirrors[location] = position;
    }
    int MirrorPosition(int location) const override {
        Log(QStringLiteral("MirrorPosition"), {QString::number(location)});
        return m_mirrors.value(location, 0);
    }
    void OpenShutter() override {
        Log(QStringLiteral("OpenShutter"));
        // The monochromator shutter is shared by all components of this id, unlike the Ccd
        // shutter.
        Mut().ShutterOpen = true;
    }
    void CloseShutter() override {
        Log(QStringLiteral("CloseShutter"));
        Mut().ShutterOpen = false;
    }
    bool ShutterOpen() const override { return St().ShutterOpen; }
    GratingInfo Gratings() const override {
        Log(QStringLiteral("Gratings"));
        Need();
        GratingInfo g;
        g.Densities = St().Gratings;
        // Current stays 0 when the turret index is outside the density list.
        if (St().Turret >= 0 && St().Turret < g.Densities.size()) g.Current = g.Densities[St().Turret];
        return g;
    }
    void MoveToTurret(int index) override {
        Log(QStringLiteral("MoveToTurret"), {QString::number(index)});
        Need();
        const auto& g = St().Gratings;
        // A density of 0 marks an empty turret position, which is refused just like an index
        // outside the list.
        if (index < 0 || index >= g.size() || g[index] == 0) Refuse(QStringLiteral("no grating at turret index %1").arg(index));
        StartMove(QStringLiteral("turret"));
        Mut().Turret = index;
    }
    int CurrentTurret() const override {
        Log(QStringLiteral("CurrentTurret"));
        Need();
        return St().Turret;
    }
    QVariant Parameter(int item) const override {
        Log(QStringLiteral("Parameter"), {QString::number(item)});
        Need();
        if (item == 1) return St().Dispersion;
        // Refuse is [[noreturn]], so this path always ends in a QuorvaneError.
        Refuse(QStringLiteral("no parameter item %1").arg(item));
    }

private:
    QHash<int, int> m_mirrors;
};

class SimPolariser final : public SimDevice<Polariser> {
public:
    using SimDevice::SimDevice;
    void MoveIn(int index) override { Slide(QStringLiteral("MoveIn"), index, false); }
    void MoveOut(int index) override { Slide(QStringLiteral("MoveOut"), index, true); }
    bool IsOut() const override {
        Log(QStringLiteral("IsOut"));
        Need();
        return St().Out;
    }
    void SetIndexPosition(int degrees) override {
        Log(QStringLiteral("SetIndexPosition"), {QString::number(degrees)});
        Need();
        // Both 0 and 360 are accepted.
        if (degrees < 0 || degrees > 360) Refuse(QStringLiteral("position %1 out of range").arg(degrees));
        StartMove(QStringLiteral("position"));
        Mut().Degrees = degrees;
    }
    int IndexPosition() const override {
        Log(QStringLiteral("IndexPosition"));
        Need();
        return St().Degrees;
    }
    bool IsBusy() const override {
        Log(QStringLiteral("IsBusy"));
        return Busy();
    }
    bool IsReady() const override {
        Log(QStringLiteral("IsReady"));
        return (m_initialised || m_open || m_emulated) && !Busy();
    }

private:
    void Slide(const QString& member, int index, bool out) {
        Log(member, {QString::number(index)});
        Need();
        // The index 0 to 2 is checked but not stored; the shared Out flag is the only state a
        // slide changes.
        if (index < 0 || index > 2) Refuse(QStringLiteral("polariser index %1 out of range").arg(index));
        StartMove(member);
        Mut().Out = out;
    }
};

class SimFilterWheel final : public SimDevice<FilterWheel> {
public:
    using SimDevice::SimDevice;
    void SetIndexPosition(int position) override {
        Log(QStringLiteral("SetIndexPosition"), {QString::number(position)});
        Need();
        // Positions count from 1: position 3 is Positions[2], and the valid range runs from 1 to
        // the number of descriptions.
        if (position < 1 || position > St().Positions.size()) Refuse(QStringLiteral("filter position %1 out of range").arg(position));
        StartMove(QStringLiteral("filter"));
        Mut().Position = position;
    }
    int IndexPosition() const override {
        Log(QStringLiteral("IndexPosition"));
        Need();
        return St().Position;
    }
    int NumberOfPositions() const override {
        Log(QStringLiteral("NumberOfPositions"));
        Need();
        return int(St().Positions.size());
    }
    QString PositionDescription(int position) const override {
        Log(QStringLiteral("PositionDescription"), {QString::number(position)});
        Need();
        if (position < 1 || position > St().Positions.size()) Refuse(QStringLiteral("no filter position %1").arg(position));
        return St().Positions[position - 1];
    }
    bool IsBusy() const override {
        Log(QStringLiteral("IsBusy"));
        return Busy();
    }
};

class SimDetectorChannel final : public SimDevice<DetectorChannel> {
public:
    using SimDevice::SimDevice;
    void SetBias(double volts) override {
        Log(QStringLiteral("SetBias"), {Num(volts)});
        Need();
        // The range is 0 to BiasMax inclusive, taken from the shared entry and not from a written
        // CodeHighVoltageLimit.
        if (volts < 0 || volts > St().BiasMax) Refuse(QStringLiteral("bias %1 V out of range").arg(volts));
        m_bias = volts;
    }
    double Bias() const override {
        Log(QStringLiteral("Bias"));
        return m_bias;
    }
    void SetGain(int gain) override {
        Log(QStringLiteral("SetGain"), {QString::number(gain)});
        if (gain < 0) Refuse(QStringLiteral("gain %1 out of range").arg(gain));
        m_gain = gain;
    }
    int Gain() const override { return m_gain; }
    // Counts the signal for the integration time; the value is ready once that time has passed.
    void StartAcquisition(bool start) override {
        Log(QStringLiteral("StartAcquisition"), {start ? QStringLiteral("true") : QStringLiteral("false")});
        Need();
        if (!start) return;
        if (m_s->RefuseMoves.contains(m_id)) Refuse(QStringLiteral("acquisition refused"));
        // Busy for the integration time rounded up to milliseconds; the count is worked out now
        // and only held back until then. With 0.1 s at Now 5000 and 2000 counts/s, AcquiredValue
        // gives 200 from 5100 on.
        m_s->BusyUntil[m_id] = m_s->Now() + qint64(std::ceil(m_integration * 1000.0));
        const auto source = m_s->Signals.constFind(m_id);
        // A source installed with SetSignalSource takes precedence over the entry's fixed Signal;
        // a negative rate is clamped to 0.
        const double rate = source != m_s->Signals.constEnd() ? (*source)() : St().Signal;
        m_value = std::max(0.0, rate) * m_integration;
    }
    bool AcquisitionBusy() const override {
        Log(QStringLiteral("AcquisitionBusy"));
        return Busy();
    }
    double AcquiredValue() const override {
        Log(QStringLiteral("AcquiredValue"));
        // Reads 0 while the acquisition is still counting.
        return Busy() ? 0.0 : m_value;
    }
    void SetIntegrationTime(double seconds) override {
        Log(QStringLiteral("SetIntegrationTime"), {Num(seconds)});
        // !(seconds > 0) refuses NaN as well as zero and negative times; the upper limit is 1000
        // s.
        if (!(seconds > 0) || seconds > 1000) Refuse(QStringLiteral("integration time %1 s out of range").arg(seconds));
        m_integration = seconds;
    }
    double IntegrationTime() const override { return m_integration; }

private:
    double m_bias = 0, m_integration = 0.1, m_value = 0;
    int m_gain = 0;
};

class SimCcd final : public SimDevice<Ccd> {
public:
    using SimDevice::SimDevice;
    void OpenShutter() override {
        Log(QStringLiteral("OpenShutter"));
        m_shutter = true;
    }
    void CloseShutter() override {
        Log(QStringLiteral("CloseShutter"));
        m_shutter = false;
    }
    bool ShutterOpen() const override { return m_shutter; }

private:
    // Kept per object, so two Ccd components of one id can report different shutter states.
    bool m_shutter = false;
};

class SimConfigBrowser final : public ConfigBrowser {
public:
    explicit SimConfigBrowser(std::shared_ptr<SimShared> shared) : m_s(std::move(shared)) {}
    void Load() override {
        // Before Load, every walk of this browser answers an empty id.
        m_s->Record(QStringLiteral("browser"), QStringLiteral("Load"));
        m_loaded = true;
    }
    QString FirstConfigId() override {
        m_s->Record(QStringLiteral("browser"), QStringLiteral("FirstConfigId"));
        // Each browser object has one config cursor; FirstConfigId resets it and NextConfigId
        // moves it on.
        m_config = 0;
        return ConfigAt(m_config);
    }
    QString NextConfigId() override {
        m_s->Record(QStringLiteral("browser"), QStringLiteral("NextConfigId"));
        return ConfigAt(++m_config);
    }
    QString FirstDeviceId(const QString& configId) override {
        m_s->Record(QStringLiteral("browser"), QStringLiteral("FirstDeviceId"), {configId});
        m_device = 0;
        // The browser has a single device cursor, not one per configuration, so walks of two
        // configurations that interleave move the same position.
        return DeviceAt(configId, m_device);
    }
    QString NextDeviceId(const QString& configId) override {
        m_s->Record(QStringLiteral("browser"), QStringLiteral("NextDeviceId"), {configId});
        return DeviceAt(configId, ++m_device);
    }
    QString FirstId(DeviceKind kind, QString* name) override {
        m_s->Record(QStringLiteral("browser"), QStringLiteral("FirstId"), {QLatin1String(DeviceKindName(kind))});
        // Each kind has its own cursor, indexed by the enum's value, so walks of different kinds
        // can interleave.
        m_kindAt[int(kind)] = 0;
        return KindAt(kind, name);
    }
    QString NextId(DeviceKind kind, QString* name) override {
        m_s->Record(QStringLiteral("browser"), QStringLiteral("NextId"), {QLatin1String(DeviceKindName(kind))});
        ++m_kindAt[int(kind)];
        return KindAt(kind, name);
    }
    QString SlotProperty(const QString& configId, int slot, int kind) override {
        m_s->Record(QStringLiteral("browser"), QStringLiteral("SlotProperty"), {configId, QString::number(slot), QString::number(kind)});
        // The first configuration with this id decides; if it lacks the slot, the error names the
        // slot rather than the configuration.
        for (const SimConfigEntry& c : m_s->Description.Configs) {
            if (c.Id != configId) continue;
            for (const SimSlot& s : c.Slots)
                if (s.Slot == slot && s.Kind == kind) return s.Device;
            throw QuorvaneError(QStringLiteral("configuration %1 has no slot %2 of kind %3").arg(configId).arg(slot).arg(kind).toStdString());
        }
        throw QuorvaneError(("no configuration " + configId).toStdString());
    }

private:
    QString ConfigAt(int i) const {
        if (!m_loaded) return QString();
        const auto& c = m_s->Description.Configs;
        return i >= 0 && i < c.size() ? c[i].Id : QString();
    }
    QString DeviceAt(const QString& configId, int i) const {
        if (!m_loaded) return QString();
        for (const SimConfigEntry& c : m_s->Description.Configs)
            if (c.Id == configId) return i >= 0 && i < c.Devices.size() ? c.Devices[i] : QString();
        return QString();
    }
    QString KindAt(DeviceKind kind, QString* name) const {
        // name is cleared first, so a walk that has ended leaves it empty.
        if (name) name->clear();
        if (!m_loaded) return QString();
        int n = 0;
        // Walks the description's device list, not the live State, and returns the kind's
        // m_kindAt-th match, counting from 0.
        for (const SimDeviceEntry& d : m_s->Description.Devices) {
            if (d.Kind != kind) continue;
            if (n++ == m_kindAt[int(kind)]) {
                if (name) *name = d.Name;
                return d.Id;
            }
        }
        return QString();
    }

    std::shared_ptr<SimShared> m_s;
    bool m_loaded = false;
    int m_config = 0, m_device = 0;
    int m_kindAt[5] = {0, 0, 0, 0, 0};
};

}  // namespace

SimQuorvaneLibrary::SimQuorvaneLibrary(SimQuorvaneDescription description, std::function<qint64()> nowMs)
    : m_shared(std::make_shared<SimShared>()) {
    m_shared->Description = std::move(description);
    // Each device's entry is copied into the live state table; for a repeated id, the later entry
    // wins because QHash::insert replaces.
    for (const SimDeviceEntry& d : m_shared->Description.Devices) m_shared->State.insert(d.Id, d);
    m_shared->NowMs = std::move(nowMs);
    // Started even when nowMs is given, so the fallback clock is always running.
    m_shared->Steady.start();
}

SimQuorvaneLibrary::~SimQuorvaneLibrary() = default;

std::unique_ptr<ConfigBrowser> SimQuorvaneLibrary::CreateConfigBrowser() { return std::make_unique<SimConfigBrowser>(m_shared); }
std::unique_ptr<Monochromator> SimQuorvaneLibrary::CreateMonochromator() { return std::make_unique<SimMonochromator>(m_shared); }
std::unique_ptr<Polariser> SimQuorvaneLibrary::CreatePolariser() { return std::make_unique<SimPolariser>(m_shared); }
std::unique_ptr<FilterWheel> SimQuorvaneLibrary::CreateFilterWheel() { return std::make_unique<SimFilterWheel>(m_shared); }
std::unique_ptr<DetectorChannel> SimQuorvaneLibrary::CreateDetectorChannel() { return std::make_unique<SimDetectorChannel>(m_shared); }
std::unique_ptr<Ccd> SimQuorvaneLibrary::CreateCcd() { return std::make_unique<SimCcd>(m_shared); }

void SimQuorvaneLibrary::SetAbsent(const QString& id, bool absent) {
    // Unknown ids are ignored.
    if (auto it = m_shared->State.find(id); it != m_shared->State.end()) it->Absent = absent;
}
void SimQuorvaneLibrary::SetNeverAnswers(const QString& id, bool never) {
    if (never) m_shared->NeverAnswers.insert(id);
    else m_shared->NeverAnswers.remove(id);
}
void SimQuorvaneLibrary::SetRefuseMoves(const QString& id, bool refuse) {
    if (refuse) m_shared->RefuseMoves.insert(id);
    else m_shared->RefuseMoves.remove(id);
}
void SimQuorvaneLibrary::SetSignalSource(const QString& id, std::function<double()> countsPerSecond) {
    // An empty function removes the source, and the channel then falls back to its entry's Signal.
    if (countsPerSecond) m_shared->Signals.insert(id, std::move(countsPerSecond));
    else m_shared->Signals.remove(id);
}
QStringList SimQuorvaneLibrary::CallLog() const { return m_shared->Log; }
void SimQuorvaneLibrary::ClearCallLog() { m_shared->Log.clear(); }
// Points into the shared table rather than to a copy, so it shows later changes made through
// components.
const SimDeviceEntry* SimQuorvaneLibrary::State(const QString& id) const {
    auto it = m_shared->State.constFind(id);
    return it == m_shared->State.constEnd() ? nullptr : &*it;
}

}  // namespace Quorvane
