/*
 * Startup helpers for the settings store, the log and the user. RegistryTreeLines walks the tree
 * under a CRegistry's section key through DumpKeys and builds registry-editor text. Every key it
 * writes spends lines from one shared DumpBudget, and keys that no longer fit are only counted.
 * DumpRegistryTree appends those lines to the log file. GetWindowsVersion builds a user, host and
 * system line. SetAsideDamagedSettings logs each damaged settings file it moved aside and tells
 * the user in one message box.
 */
#include "MGlobalsStartup.h"
#include "DamagedSettings.h"
#include "AppPaths.h"
#include "CRegistry.h"
#include "Cp1252.h"
#include "MDebug.h"
#include "Prompt.h"
#include "RegText.h"
#include "Registry.h"
#include "VersionInfo.h"
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QSysInfo>
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace MGlobals {

bool SplashVisible = false;

namespace {

// A value's line in the dump, cut as every other log line is: a value may be a megabyte, and
// the dump is written at every start.
QString ValueLine(const QString& name, quint32 type, const QByteArray& data) {
    // Secret names are masked before any of the data is decoded.
    const QString quotedName = QLatin1Char('"') + Reg::Excerpt(name) + QStringLiteral("\"=");
    if (CRegistry::IsSecretName(name)) return quotedName + QStringLiteral("\"********\"");
    // No more bytes than the cut line can show are decoded.
    constexpr qsizetype kShownBytes = 256;
    if (type == Reg::REG_SZ) {
        QByteArray bytes = data.left(kShownBytes);
        // The terminating NUL is dropped only when the whole value fits. For a 5-byte "abcd\0"
        // this shows abcd. When the value is cut at 256 bytes, the last byte shown is data and is
        // kept.
        if (data.size() <= kShownBytes && bytes.endsWith('\0')) bytes.chop(1);
        QString text = Cp1252::Decode(bytes);
        // Backslashes are doubled, as in the registry editor's string form.
        text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
        return quotedName + QLatin1Char('"') + Reg::Excerpt(text) + QLatin1Char('"');
    }
    // A DWORD whose data is not exactly 4 bytes falls through to the hex form.
    if (type == Reg::REG_DWORD && data.size() == 4) {
        // The bytes are read little-endian: 01 00 00 00 gives 1, shown as dword:00000001.
        const quint32 v = static_cast<uchar>(data[0]) | (static_cast<quint32>(static_cast<uchar>(data[1])) << 8) |
                          (static_cast<quint32>(static_cast<uchar>(data[2])) << 16) |
                          (static_cast<quint32>(static_cast<uchar>(data[3])) << 24);
        return quotedName + QStringLiteral("dword:%1").arg(v, 8, 16, QLatin1Char('0'));
    }
    // Anything the dump cannot print as text goes in the registry editor's byte form.
    return quotedName + QStringLiteral("hex(%1):").arg(type, 0, 16) + Reg::Excerpt(RegText::HexList(data.left(kShownBytes)));
}

// The lines of the dump it writes out, and the keys and values it passes over once they are
// written.
struct DumpBudget {
    // Lines still free. Each key costs its value count plus 2: a header and a blank line.
    qsizetype LinesLeft = 0;
    qint64 KeysLeftOut = 0, ValuesLeftOut = 0;
    // Keys and Values count every key that exists and its values, whether written or not.
    qint64 Keys = 0, Values = 0;
};

// Without recursion: a chain of keys of any depth cannot exhaust the stack.
void DumpKeys(Reg::Registry& reg, quint32 root, const QString& rootName, const QString& top, QStringList& out, DumpBudget& budget) {
    // A stack of paths. Subkeys are pushed in reverse, so they pop in listed order and parents
    // come before their children.
    std::vector<QString> pending{top};
    while (!pending.empty()) {
        const QString path = std::move(pending.back());
        pending.pop_back();
        QStringList names;
        const bool exists = reg.ValueNames(root, path, &names) == Reg::ERROR_SUCCESS;
        if (exists) {
            ++budget.Keys;
            budget.Values += names.size();
        }
        // Once a key does not fit, LinesLeft drops to 0, so later, smaller keys are skipped too.
        // With 10 lines left, a key with 9 values needs 11 and ends the written part.
        if (budget.LinesLeft < names.size() + 2) {
            // The rest is only counted: the log holds the first lines of the tree.
            budget.LinesLeft = 0;
            ++budget.KeysLeftOut;
            budget.ValuesLeftOut += names.size();
        } else {
            out << QLatin1Char('[') + rootName + QLatin1Char('\\') + path + QLatin1Char(']');
            for (qint32 i = 0; i < names.size(); ++i) {
                QString name;
                quint32 type = 0;
                QByteArray data;
                // The first failed enumeration ends this key's value lines, even though the full
                // count was reserved.
                if (reg.EnumValue(root, path, i, &name, &type, &data) != Reg::ERROR_SUCCESS) break;
                out << ValueLine(name, type, data);
            }
            out << QString();
            budget.LinesLeft -= names.size() + 2;
        }
        QStringList subKeys;
        // No descent below a key that is missing or whose subkeys cannot be listed.
        if (!exists || reg.SubKeyNames(root, path, &subKeys) != Reg::ERROR_SUCCESS) continue;
        for (auto it = subKeys.crbegin(); it != subKeys.crend(); ++it) pending.push_back(path + QLatin1Char('\\') + *it);
    }
}

} // namespace

QStringList RegistryTreeLines(const CRegistry& reg) {
    QStringList out{QStringLiteral("Windows Registry Editor Version 5.00"), QString()};
    QString rootName;
    try {
        rootName = reg.ClassKeyString();
    } catch (...) {
        // If the name lookup throws, the root is shown as HKEY_ followed by its class key in 8 hex
        // digits.
        rootName = QStringLiteral("HKEY_%1").arg(static_cast<quint32>(reg.ClassKey()), 8, 16, QLatin1Char('0'));
    }
    // One look at the settings file for the whole tree, not one a value.
    const Reg::ReadBatch batch;
    DumpBudget budget;
    budget.LinesLeft = DumpLineLimit;
    // Values are read from AppPaths::Registry(). reg supplies only the root, its name and the
    // starting section.
    DumpKeys(AppPaths::Registry(), static_cast<quint32>(reg.ClassKey()), rootName, reg.SectionKey(), out, budget);
    // The summary line appears only when some key was skipped.
    if (budget.KeysLeftOut > 0)
        out << QStringLiteral("; ... and %1 more keys with %2 more values, not shown (%3 keys with %4 values in all)")
                   .arg(budget.KeysLeftOut)
                   .arg(budget.ValuesLeftOut)
                   .arg(budget.Keys)
                   .arg(budget.Values)
            << QString();
    return out;
}

void DumpRegistryTree(const CRegistry& reg) {
    QByteArray bytes;
    for (const QString& line : RegistryTreeLines(reg)) {
        bytes += Cp1252::Encode(line);
        // Each line is encoded as CP1252 and ends with CRLF.
        bytes += "\r\n";
    }
    QFile f(AppPaths::LogFilePath());
    // If the log cannot be opened, the dump is dropped without a message.
    if (f.open(QIODevice::WriteOnly | QIODevice::Append)) {
        f.write(bytes);
        f.close();
    }
}

QString GetWindowsVersion() {
    struct utsname un {};
    // If uname fails, the result is an empty string.
    if (uname(&un) != 0) {
        MDebug::LogMessage(QStringLiteral("MGlobals.GetWindowsVersion: GetVersionEx failed"), MDebug::Warning);
        return QString();
    }
    QString user;
    // The user name comes from the password entry, then from $USER, then falls back to a fixed
    // text.
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_name) user = QString::fromLocal8Bit(pw->pw_name).trimmed();
    if (user.isEmpty()) user = qEnvironmentVariable("USER").trimmed();
    if (user.isEmpty()) user = QStringLiteral("Unknown user");
    QString computer = QSysInfo::machineHostName().trimmed();
    if (computer.isEmpty()) computer = QStringLiteral("unknown computer");
    QString system = QSysInfo::prettyProductName().trimmed();
    // If there is no pretty product name, the kernel name from uname is used.
    if (system.isEmpty()) system = QString::fromLocal8Bit(un.sysname);
    const QString release = QString::fromLocal8Bit(un.release);
    // For release "5.15.0-91-generic" the parts are 5, 15 and 0-91-generic. The second part is cut
    // at its first '-', giving 5.15.
    const QStringList numbers = release.split(QLatin1Char('.'));
    // A release with fewer than two dot-separated parts is shown whole.
    const QString majorMinor = numbers.size() >= 2 ? numbers.at(0) + QLatin1Char('.') + numbers.at(1).section(QLatin1Char('-'), 0, 0)
                                                   : release;
    return user + QStringLiteral(" on ") + computer + QStringLiteral(" is running ") + system + QStringLiteral(", version: ") +
           majorMinor + QStringLiteral(" (Build ") + release + QStringLiteral(")");
}

QString SetAsideDamagedSettings() {
    QStringList told;
    for (const DamagedSettings::SetAside& file :
         DamagedSettings::SetAsideDamaged(AppPaths::Registry(), {Reg::HKEY_LOCAL_MACHINE, Reg::HKEY_CURRENT_USER, Reg::HKEY_USERS})) {
        MDebug::Log(QStringLiteral("MGlobals.SetAsideDamagedSettings: ") + file.File + QStringLiteral(" is damaged (") + file.Reason +
                        (file.Kept ? QStringLiteral("), kept as ") + file.KeptAs : QStringLiteral(") and could not be kept aside: ") + file.Why),
                    MDebug::Warning);
        told << DamagedSettings::Words(file, VersionInfo::Title(),
                                       VersionInfo::Title() + QStringLiteral(" starts with fresh settings that it cannot save."));
    }
    // With no damaged file there is no message box and the result is empty.
    if (told.isEmpty()) return QString();
    // Each notice is separated from the next by a blank line. The same text is shown and returned.
    const QString text = told.join(QStringLiteral("\r\n\r\n"));
    Ui::Prompt::Current().MsgBox(text, Ui::Exclamation, VersionInfo::Title());
    return text;
}

} // namespace MGlobals
