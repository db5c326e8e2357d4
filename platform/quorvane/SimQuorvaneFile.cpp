// Reading the simulated spectrometer's description file. Every fault names the file and the
// place in it, and raises QuorvaneError; nothing in a bad file can crash the reader.
#include "SimQuorvane.h"
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <type_traits>

namespace Quorvane {

// Gives the text the description file uses for each kind under "kind"; a value outside the five
// kinds gives "?".
const char* DeviceKindName(DeviceKind kind) {
    switch (kind) {
    case DeviceKind::Monochromator: return "monochromator";
    case DeviceKind::Polariser: return "polariser";
    case DeviceKind::FilterWheel: return "filterwheel";
    case DeviceKind::DetectorChannel: return "detector";
    case DeviceKind::Ccd: return "ccd";
    }
    return "?";
}

// Tries each kind's text in turn, ignoring case, so "Detector" and "DETECTOR" both give
// DetectorChannel; any other text gives nullopt, which Device turns into an "unknown kind"
// failure.
std::optional<DeviceKind> DeviceKindFromName(const QString& name) {
    for (DeviceKind k : {DeviceKind::Monochromator, DeviceKind::Polariser, DeviceKind::FilterWheel,
                         DeviceKind::DetectorChannel, DeviceKind::Ccd})
        if (name.compare(QLatin1String(DeviceKindName(k)), Qt::CaseInsensitive) == 0) return k;
    return std::nullopt;
}

namespace {

// A move the simulation times must fit its millisecond clock.
constexpr double MaxMoveTimeMs = 3600.0 * 1000.0;

// Each helper reads one key of one object and tells two cases apart: a missing key gives the
// caller's fallback, while a key that is present with the wrong type raises QuorvaneError through
// Fail. The reader keeps only the source name, so one Reader serves a whole file.
class Reader {
public:
    explicit Reader(QString source) : m_source(std::move(source)) {}

    // The message joins source, place and fault, e.g. "Quorvane.json: device 2: \"id\" is
    // missing".
    [[noreturn]] void Fail(const QString& where, const QString& what) const {
        throw QuorvaneError((m_source + QStringLiteral(": ") + where + QStringLiteral(": ") + what).toStdString());
    }

    // Only an undefined value takes the fallback; an explicit JSON null is not undefined and fails
    // as "not a number".
    double Number(const QJsonObject& o, const char* key, const QString& where, double fallback) const {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined()) return fallback;
        if (!v.isDouble()) Fail(where, QStringLiteral("\"%1\" is not a number").arg(QLatin1String(key)));
        return v.toDouble();
    }

    // The ±1e9 bound keeps the cast to int defined, and the negated form also rejects NaN. Traced:
    // 3.0 gives 3, 2.5 fails as not whole, 5e9 fails as out of range. The fallback passes the same
    // checks.
    int Integer(const QJsonObject& o, const char* key, const QString& where, int fallback) const {
        const double d = Number(o, key, where, fallback);
        if (!(d >= -1e9 && d <= 1e9)) Fail(where, QStringLiteral("\"%1\" is out of range").arg(QLatin1String(key)));
        if (d != double(int(d))) Fail(where, QStringLiteral("\"%1\" is not a whole number").arg(QLatin1String(key)));
        return int(d);
    }

    // A missing optional key gives an empty string, which callers treat like an empty one (Device
    // then uses the id as the name).
    QString Text(const QJsonObject& o, const char* key, const QString& where, bool required) const {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined()) {
            if (required) Fail(where, QStringLiteral("\"%1\" is missing").arg(QLatin1String(key)));
            return QString();
        }
        if (!v.isString()) Fail(where, QStringLiteral("\"%1\" is not text").arg(QLatin1String(key)));
        return v.toString();
    }

    // A missing list reads as empty, so the loops over it run zero times and the optional lists
    // stay empty.
    QJsonArray Array(const QJsonObject& o, const char* key, const QString& where) const {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined()) return {};
        if (!v.isArray()) Fail(where, QStringLiteral("\"%1\" is not a list").arg(QLatin1String(key)));
        return v.toArray();
    }

    // For an integral T each entry must be whole and within ±1e9 before it is converted; for
    // double any number passes.
    template <typename T>
    QVector<T> Numbers(const QJsonObject& o, const char* key, const QString& where) const {
        QVector<T> out;
        for (const QJsonValue& v : Array(o, key, where)) {
            if (!v.isDouble()) Fail(where, QStringLiteral("\"%1\" holds an entry that is not a number").arg(QLatin1String(key)));
            const double d = v.toDouble();
            if constexpr (std::is_integral_v<T>) {
                if (!(d >= -1e9 && d <= 1e9) || d != double(int(d)))
                    Fail(where, QStringLiteral("\"%1\" holds an entry that is not a whole number").arg(QLatin1String(key)));
            }
            out.append(T(d));
        }
        return out;
    }

    // A missing key leaves lo and hi as they are (zero in a fresh entry). A non-list value
    // converts to an empty array, so the size check catches it too. Equal minimum and maximum are
    // accepted.
    void Range(const QJsonObject& o, const char* key, const QString& where, double& lo, double& hi) const {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined()) return;
        const QJsonArray a = v.toArray();
        if (!v.isArray() || a.size() != 2 || !a[0].isDouble() || !a[1].isDouble())
            Fail(where, QStringLiteral("\"%1\" must be a list of a minimum and a maximum").arg(QLatin1String(key)));
        lo = a[0].toDouble();
        hi = a[1].toDouble();
        if (lo > hi) Fail(where, QStringLiteral("\"%1\" has its minimum above its maximum").arg(QLatin1String(key)));
    }

    // The place starts positional ("device 3") until the id is known, then names the id.
    // Kind-specific defaults depend on fields read just before them, so the order of reads
    // matters.
    SimDeviceEntry Device(const QJsonObject& o, int index) const {
        SimDeviceEntry d;
        QString where = QStringLiteral("device %1").arg(index + 1);
        d.Id = Text(o, "id", where, true);
        if (d.Id.isEmpty()) Fail(where, QStringLiteral("\"id\" is empty"));
        where = QStringLiteral("device \"%1\"").arg(d.Id);
        const QString kind = Text(o, "kind", where, true);
        const auto k = DeviceKindFromName(kind);
        if (!k) Fail(where, QStringLiteral("unknown kind \"%1\"").arg(kind));
        d.Kind = *k;
        d.Name = Text(o, "name", where, false);
        if (d.Name.isEmpty()) d.Name = d.Id;
        d.Description = Text(o, "description", where, false);
        d.Number = Integer(o, "number", where, 0);
        d.Port = Integer(o, "port", where, 0);
        d.DeviceType = Integer(o, "type", where, 0);
        const QJsonValue absent = o.value(QLatin1String("absent"));
        if (!absent.isUndefined() && !absent.isBool()) Fail(where, QStringLiteral("\"absent\" is not true or false"));
        d.Absent = absent.toBool(false);
        d.MoveTimeMs = Number(o, "moveTimeMs", where, 0);
        if (d.MoveTimeMs < 0) Fail(where, QStringLiteral("\"moveTimeMs\" is negative"));
        // MaxMoveTimeMs keeps every timed move within an hour on the simulation's millisecond
        // clock.
        if (d.MoveTimeMs > MaxMoveTimeMs) Fail(where, QStringLiteral("\"moveTimeMs\" is longer than an hour"));
        switch (d.Kind) {
        case DeviceKind::Monochromator: {
            Range(o, "wavelength", where, d.WavelengthMin, d.WavelengthMax);
            // With no "position", the wavelength starts at the range minimum: for [200, 800] that
            // is 200. With no "wavelength" range, min, max and position are all 0 and the check
            // passes.
            d.Wavelength = Number(o, "position", where, d.WavelengthMin);
            if (d.Wavelength < d.WavelengthMin || d.Wavelength > d.WavelengthMax)
                Fail(where, QStringLiteral("\"position\" lies outside \"wavelength\""));
            Range(o, "slit", where, d.SlitMin, d.SlitMax);
            d.SlitWidth = Number(o, "slitWidth", where, d.SlitMin);
            if (d.SlitWidth < d.SlitMin || d.SlitWidth > d.SlitMax)
                Fail(where, QStringLiteral("\"slitWidth\" lies outside \"slit\""));
            d.SlitLocations = Numbers<int>(o, "slitLocations", where);
            for (int l : d.SlitLocations)
                if (l < SlitEntranceFront || l > SlitIntermediate2) Fail(where, QStringLiteral("unknown slit location %1").arg(l));
            d.Gratings = Numbers<double>(o, "gratings", where);
            for (double g : d.Gratings)
                if (g < 0) Fail(where, QStringLiteral("a grating density is negative"));
            d.Turret = Integer(o, "turret", where, 0);
            // Checked only when gratings are listed. Traced: gratings [1200, 0, 600] with turret 1
            // fails, because that position is empty; turret 2 passes. With no gratings, any turret
            // value is kept.
            if (!d.Gratings.isEmpty() && (d.Turret < 0 || d.Turret >= d.Gratings.size() || d.Gratings[d.Turret] == 0))
                Fail(where, QStringLiteral("\"turret\" is not a mounted grating"));
            d.Dispersion = Number(o, "dispersion", where, 0);
            d.Accessories = Numbers<int>(o, "accessories", where);
            break;
        }
        case DeviceKind::Polariser:
            d.Degrees = Integer(o, "position", where, 0);
            if (d.Degrees < 0 || d.Degrees > 360) Fail(where, QStringLiteral("\"position\" lies outside 0 to 360"));
            d.Out = o.value(QLatin1String("out")).toBool(false);
            break;
        case DeviceKind::FilterWheel:
            for (const QJsonValue& v : Array(o, "positions", where)) {
                if (!v.isString()) Fail(where, QStringLiteral("\"positions\" holds an entry that is not text"));
                d.Positions.append(v.toString());
            }
            if (d.Positions.isEmpty()) Fail(where, QStringLiteral("a filter wheel needs \"positions\""));
            // Positions count from 1: a wheel with six texts accepts 1 to 6 and starts at 1 when
            // no position is given.
            d.Position = Integer(o, "position", where, 1);
            if (d.Position < 1 || d.Position > d.Positions.size())
                Fail(where, QStringLiteral("\"position\" is not one of the wheel's positions"));
            break;
        case DeviceKind::DetectorChannel:
            d.Signal = Number(o, "signal", where, 0);
            // With no "biasMax", the high-voltage limit is 1500.
            d.BiasMax = Number(o, "biasMax", where, 1500);
            if (d.Signal < 0 || d.BiasMax < 0) Fail(where, QStringLiteral("\"signal\" and \"biasMax\" cannot be negative"));
            break;
        case DeviceKind::Ccd: break;
        }
        return d;
    }

    // `ids` holds every device id already read, so Parse must read devices before configurations.
    // A slot may name only a device listed in this configuration, not just any described device.
    SimConfigEntry Config(const QJsonObject& o, int index, const QSet<QString>& ids) const {
        SimConfigEntry c;
        QString where = QStringLiteral("configuration %1").arg(index + 1);
        c.Id = Text(o, "id", where, true);
        if (c.Id.isEmpty()) Fail(where, QStringLiteral("\"id\" is empty"));
        where = QStringLiteral("configuration \"%1\"").arg(c.Id);
        for (const QJsonValue& v : Array(o, "devices", where)) {
            if (!v.isString() || !ids.contains(v.toString()))
                Fail(where, QStringLiteral("lists a device that is not described: %1").arg(v.toVariant().toString()));
            c.Devices.append(v.toString());
        }
        for (const QJsonValue& v : Array(o, "slots", where)) {
            if (!v.isObject()) Fail(where, QStringLiteral("a slot is not an object"));
            const QJsonObject s = v.toObject();
            SimSlot slot;
            // A missing "slot" or "kind" defaults to -1, which the check below rejects; 0 is a
            // valid value for both.
            slot.Slot = Integer(s, "slot", where, -1);
            slot.Kind = Integer(s, "kind", where, -1);
            slot.Device = Text(s, "device", where, true);
            if (slot.Slot < 0 || slot.Kind < 0) Fail(where, QStringLiteral("a slot needs \"slot\" and \"kind\""));
            if (!c.Devices.contains(slot.Device))
                Fail(where, QStringLiteral("slot %1 holds a device not in the configuration").arg(slot.Slot));
            c.Slots.append(slot);
        }
        return c;
    }

private:
    QString m_source;
};

}  // namespace

// Devices are read first to collect their ids, rejecting an id given twice; configurations are
// then checked against those ids. A top-level object with neither list gives an empty description,
// which is what AbsentQuorvaneLibrary uses.
SimQuorvaneDescription SimQuorvaneDescription::Parse(const QByteArray& text, const QString& source) {
    Reader r(source);
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError)
        r.Fail(QStringLiteral("offset %1").arg(error.offset), error.errorString());
    if (!doc.isObject()) r.Fail(QStringLiteral("top"), QStringLiteral("the file does not hold an object"));
    const QJsonObject top = doc.object();
    SimQuorvaneDescription out;
    QSet<QString> ids;
    const QJsonArray devices = r.Array(top, "devices", QStringLiteral("top"));
    for (int i = 0; i < devices.size(); ++i) {
        if (!devices[i].isObject()) r.Fail(QStringLiteral("device %1").arg(i + 1), QStringLiteral("not an object"));
        SimDeviceEntry d = r.Device(devices[i].toObject(), i);
        if (ids.contains(d.Id)) r.Fail(QStringLiteral("device \"%1\"").arg(d.Id), QStringLiteral("described twice"));
        ids.insert(d.Id);
        out.Devices.append(std::move(d));
    }
    const QJsonArray configs = r.Array(top, "configurations", QStringLiteral("top"));
    for (int i = 0; i < configs.size(); ++i) {
        if (!configs[i].isObject()) r.Fail(QStringLiteral("configuration %1").arg(i + 1), QStringLiteral("not an object"));
        out.Configs.append(r.Config(configs[i].toObject(), i, ids));
    }
    return out;
}

// The 4 << 20 bound (4 MiB) is checked against the file's size before readAll, so an oversized
// file is never read into memory.
SimQuorvaneDescription SimQuorvaneDescription::Read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw QuorvaneError((path + QStringLiteral(": cannot be read: ") + file.errorString()).toStdString());
    // A description is a few kilobytes; refuse anything that cannot be one before reading it.
    if (file.size() > (4 << 20)) throw QuorvaneError((path + QStringLiteral(": too large for a description")).toStdString());
    return Parse(file.readAll(), path);
}

// A linear search that returns the first match. Parse keeps ids unique, so this is the only match.
// The pointer points into Devices and stays valid only while that vector is not changed.
const SimDeviceEntry* SimQuorvaneDescription::Find(const QString& id) const {
    for (const SimDeviceEntry& d : Devices)
        if (d.Id == id) return &d;
    return nullptr;
}

}  // namespace Quorvane
