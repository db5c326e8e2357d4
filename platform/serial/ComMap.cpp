#include "ComMap.h"
#include "Registry.h"
#include <QRegularExpression>
#include <QSerialPortInfo>
#include <QMutex>
#include <QHash>
#include <QSet>
#include <map>

namespace Serial {

namespace {
// The maps registries refused, by the registry's machine hive (a registry per settings folder).
QMutex g_heldMutex;
std::map<QString, QMap<int, QString>>& HeldMaps() {
    static std::map<QString, QMap<int, QString>> held;
    return held;
}
QString HeldKey(Reg::Registry& registry) { return registry.HiveFilePath(Reg::HKEY_LOCAL_MACHINE); }

// "COM12" -> 12; 0 for anything else.
int ComNumberOf(QByteArray data) {
    while (data.endsWith('\0')) data.chop(1);
    static const QRegularExpression re(QStringLiteral("^COM([0-9]{1,3})$"), QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(QString::fromLatin1(data));
    if (!m.hasMatch()) return 0;
    const int n = m.captured(1).toInt();
    return n >= 1 && n <= MaxComNumber ? n : 0;
}
}

QString ConfigurationAliasName(const QString& configuration) {
    QByteArray name = configuration.toUtf8();
    for (char& c : name) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!plain) c = '_';
    }
    return QString::fromLatin1(name);
}

QMap<int, QString> ComAliases(const QProcessEnvironment& env, const QString& configuration) {
    static const QRegularExpression re(QStringLiteral("^KESTROVA_COM([0-9]{1,3})(_.+)?$"));
    const QString own = configuration.isEmpty() ? QString() : QLatin1Char('_') + ConfigurationAliasName(configuration);
    QMap<int, QString> out;
    QSet<int> ownNumbers;
    for (const QString& key : env.keys()) {
        const auto m = re.match(key);
        if (!m.hasMatch()) continue;
        const bool isOwn = m.hasCaptured(2);
        if (isOwn && (own.isEmpty() || m.captured(2) != own)) continue;
        const int n = m.captured(1).toInt();
        const QString path = env.value(key).trimmed();
        if (n < 1 || n > MaxComNumber || path.isEmpty()) continue;
        // The configuration's own entry wins whichever order the environment lists them in.
        if (!isOwn && ownNumbers.contains(n)) continue;
        if (isOwn) ownNumbers.insert(n);
        out.insert(n, path);
    }
    return out;
}

QMap<int, QString> AssignComNumbers(const QStringList& devicePaths, const QMap<int, QString>& aliases) {
    QMap<int, QString> out = aliases;
    QSet<QString> named;
    for (const QString& p : aliases) named.insert(p);
    int next = 1;
    for (const QString& path : devicePaths) {
        if (named.contains(path)) continue;
        while (next <= MaxComNumber && out.contains(next)) ++next;
        if (next > MaxComNumber) break;
        out.insert(next, path);
        named.insert(path);
    }
    return out;
}

QStringList SystemSerialPorts() {
    QStringList out;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) out << info.systemLocation();
    out.sort();
    return out;
}

bool WriteSerialComm(Reg::Registry& registry, const QMap<int, QString>& ports) {
    const quint32 root = Reg::HKEY_LOCAL_MACHINE;
    {
        // Once the key can hold a map again, it is the one to read.
        const QMutexLocker locker(&g_heldMutex);
        HeldMaps().erase(HeldKey(registry));
    }
    // Only what differs from the map the key holds is written, all of it in one write, and
    // nothing when the ports are the same as at the last start.
    std::vector<Reg::Registry::Edit> edits;
    // The values there by upper-case name, as the registry compares names: name and data.
    QHash<QString, std::pair<QString, QByteArray>> held;
    QStringList names;
    if (registry.ValueNames(root, SerialCommKey, &names) == Reg::ERROR_SUCCESS) {
        for (const QString& name : names) {
            QByteArray data;
            quint32 type = 0;
            if (registry.QueryValue(root, SerialCommKey, name, &type, &data) != Reg::ERROR_SUCCESS) continue;
            held.insert(name.toUpper(), {name, type == Reg::REG_SZ ? data : QByteArray()});
        }
    } else {
        edits.push_back({Reg::Registry::Edit::Kind::CreateKey, root, SerialCommKey, {}, 0, {}});
    }
    QSet<QString> kept;
    for (auto it = ports.cbegin(); it != ports.cend(); ++it) {
        const QByteArray data = QStringLiteral("COM%1").arg(it.key()).toLatin1() + '\0';
        const QString folded = it.value().toUpper();
        kept.insert(folded);
        const auto was = held.constFind(folded);
        if (was != held.cend() && was->first == it.value() && was->second == data) continue;
        // A path differs from another in case alone: the value takes the path as given.
        if (was != held.cend() && was->first != it.value())
            edits.push_back({Reg::Registry::Edit::Kind::DeleteValue, root, SerialCommKey, was->first, 0, {}});
        edits.push_back({Reg::Registry::Edit::Kind::SetValue, root, SerialCommKey, it.value(), Reg::REG_SZ, data});
    }
    for (const QString& name : names)
        if (!kept.contains(name.toUpper())) edits.push_back({Reg::Registry::Edit::Kind::DeleteValue, root, SerialCommKey, name, 0, {}});
    if (edits.empty()) return true;
    // Written the one way settings are (Store), at once and whole; refused, nothing is held in
    // the settings: the caller keeps the map for the run instead (FillSerialComm).
    return registry.Store(edits, Reg::Registry::Keep::Nothing, Reg::Registry::When::AtOnce) == Reg::ERROR_SUCCESS;
}

bool FillSerialComm(Reg::Registry& registry, const QProcessEnvironment& env, const QString& configuration) {
    const QMap<int, QString> ports = AssignComNumbers(SystemSerialPorts(), ComAliases(env, configuration));
    if (WriteSerialComm(registry, ports)) return true;
    const QMutexLocker locker(&g_heldMutex);
    HeldMaps()[HeldKey(registry)] = ports;
    return false;
}

std::optional<QMap<int, QString>> HeldSerialComm(Reg::Registry& registry) {
    const QMutexLocker locker(&g_heldMutex);
    const auto it = HeldMaps().find(HeldKey(registry));
    if (it == HeldMaps().end()) return std::nullopt;
    return it->second;
}

QMap<int, QString> ReadSerialComm(Reg::Registry& registry) {
    if (std::optional<QMap<int, QString>> held = HeldSerialComm(registry)) return *held;
    QMap<int, QString> out;
    const quint32 root = Reg::HKEY_LOCAL_MACHINE;
    for (qint32 i = 0;; ++i) {
        QString name;
        quint32 type = 0;
        QByteArray data;
        if (registry.EnumValue(root, SerialCommKey, i, &name, &type, &data) != Reg::ERROR_SUCCESS) break;
        if (type != Reg::REG_SZ) continue;
        const int n = ComNumberOf(data);
        if (n > 0 && !out.contains(n)) out.insert(n, name);
    }
    return out;
}

QString ResolveComPort(Reg::Registry& registry, int comNumber) {
    return ReadSerialComm(registry).value(comNumber);
}

} // namespace Serial
