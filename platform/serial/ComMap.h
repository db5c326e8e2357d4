#pragma once
// COM numbers stay integers in settings; the emulated registry's
// HKEY_LOCAL_MACHINE\HARDWARE\DEVICEMAP\SERIALCOMM maps them to device paths, one value per
// port: name = the device path, data = "COM<n>" (REG_SZ). It is filled once at start from the
// serial ports the system lists and from KESTROVA_COM<n>=<path> environment aliases (a pty is
// not listed by the system, and an alias pins a device to the number a configuration expects).
#include <QMap>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <optional>

namespace Reg { class Registry; }

namespace Serial {

inline const QString SerialCommKey = QStringLiteral("HARDWARE\\DEVICEMAP\\SERIALCOMM");
constexpr int MaxComNumber = 255;

// KESTROVA_COM<n>=<path> entries with 1 <= n <= 255 and a non-empty path. Given the name of
// the configuration the program runs with (its file's name without ".reg"), that
// configuration's own entries, KESTROVA_COM<n>_<name>, take the place of the plain ones for
// their numbers: configurations that share a port may each have a simulator of their own there.
QMap<int, QString> ComAliases(const QProcessEnvironment& env, const QString& configuration = QString());

// The configuration's name as its entries spell it: each byte of its UTF-8 text other than an
// ASCII letter or digit becomes "_" (environment names allow no more; scripts/run.sh agrees).
QString ConfigurationAliasName(const QString& configuration);

// The numbering: aliases keep their numbers; each listed device not already named by an alias
// takes the lowest number no alias or earlier device holds, in the order given.
QMap<int, QString> AssignComNumbers(const QStringList& devicePaths, const QMap<int, QString>& aliases);

// The device paths the system lists (QSerialPortInfo), sorted.
QStringList SystemSerialPorts();

// Makes the key hold the map and nothing else, in one write of what differs from what it
// holds (none when nothing does). False when the registry refused.
bool WriteSerialComm(Reg::Registry& registry, const QMap<int, QString>& ports);
// The start-up fill: system ports plus the environment's aliases (those of the configuration
// named, when one is). False when the registry refused the map (a user who may not write the
// settings): the map is then held in memory for that registry and read in place of the key
// until a later write of the map succeeds, so the ports found at this start still open; the
// key keeps an earlier start's ports, whose ptys may be gone.
bool FillSerialComm(Reg::Registry& registry, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
                    const QString& configuration = QString());
// The map held for the registry because it refused to store it; none while the key holds it.
std::optional<QMap<int, QString>> HeldSerialComm(Reg::Registry& registry);

// The map held for the registry, else the key as a map (values whose data is not "COM<n>"
// are skipped).
QMap<int, QString> ReadSerialComm(Reg::Registry& registry);
// The device path of COM<n>; empty when the number is not mapped.
QString ResolveComPort(Reg::Registry& registry, int comNumber);

} // namespace Serial
