#include "MConfigExport.h"
#include "AppPaths.h"
#include "CRegistry.h"
#include "Cp1252.h"
#include "MConfigGlobals.h"
#include "Prompt.h"
#include "RegText.h"
#include "Registry.h"
#include "SettingsRoots.h"
#include <QSaveFile>
#include <QtEndian>

namespace MConfigExport {

namespace {

const QString kExportHeader = QStringLiteral("Windows Registry Editor Version 5.00");
const QString kExportEol = QStringLiteral("\r\n");

QString ExportHiveName(quint32 root) {
    switch (root) {
    case Reg::HKEY_CLASSES_ROOT: return QStringLiteral("HKEY_CLASSES_ROOT");
    case Reg::HKEY_CURRENT_USER: return QStringLiteral("HKEY_CURRENT_USER");
    case Reg::HKEY_LOCAL_MACHINE: return QStringLiteral("HKEY_LOCAL_MACHINE");
    case Reg::HKEY_USERS: return QStringLiteral("HKEY_USERS");
    default: return QStringLiteral("HKEY_%1").arg(root, 8, 16, QLatin1Char('0'));
    }
}

QString ExportQuoted(const QString& text) {
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// A registry text (single-byte) as the UTF-16 bytes a version-5 file gives hex(2) and hex(7).
QByteArray ExportUtf16(const QByteArray& singleByte) {
    const QString text = Cp1252::Decode(singleByte);
    QByteArray out(text.size() * 2, '\0');
    for (qsizetype i = 0; i < text.size(); ++i) qToLittleEndian<quint16>(text.at(i).unicode(), out.data() + 2 * i);
    return out;
}

QString ExportKeyText(quint32 root, const QString& path) { return ExportHiveName(root) + QLatin1Char('\\') + path; }

} // namespace

std::vector<ExportTree> ExportTrees() {
    const QString machine = QString::fromLatin1(Reg::MachineSettingsRoot) + QLatin1Char('\\');
    const QString legacy = QString::fromLatin1(Reg::LegacySettingsRoot) + QLatin1Char('\\');
    return {
        {Reg::HKEY_LOCAL_MACHINE, machine + MConfigGlobals::AppKestrova},
        {Reg::HKEY_CURRENT_USER, legacy + MConfigGlobals::AppKestrova},
        {Reg::HKEY_LOCAL_MACHINE, machine + MConfigGlobals::AppEVQ6},
        {Reg::HKEY_CURRENT_USER, legacy + MConfigGlobals::AppEVQ6},
        {Reg::HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Corvel Aslit")},
    };
}

bool IsSecret(const QString& name) { return CRegistry::IsSecretName(name); }

QString ValueLine(const QString& name, quint32 type, const QByteArray& data) {
    const QString head = ExportQuoted(name) + QLatin1Char('=');
    switch (type) {
    case Reg::REG_SZ: {
        QByteArray text = data;
        if (text.endsWith('\0')) text.chop(1);
        if (!text.contains('\0')) return head + ExportQuoted(Cp1252::Decode(text));
        break;   // a zero inside the text: the hex form keeps what follows it
    }
    case Reg::REG_DWORD:
        if (data.size() == 4)
            return head + QStringLiteral("dword:%1").arg(qFromLittleEndian<quint32>(data.constData()), 8, 16, QLatin1Char('0'));
        break;
    case Reg::REG_EXPAND_SZ:
    case Reg::REG_MULTI_SZ:
        return head + QStringLiteral("hex(%1):").arg(type) + RegText::HexList(ExportUtf16(data));
    case Reg::REG_BINARY:
        return head + QStringLiteral("hex:") + RegText::HexList(data);
    default:
        break;
    }
    return head + QStringLiteral("hex(%1):").arg(type, 0, 16) + RegText::HexList(data);
}

void EnumerateValues(Reg::Registry& reg, quint32 root, const QString& path, QString& out, QStringList& failures,
                     QStringList* leftOut) {
    out += QLatin1Char('[') + ExportKeyText(root, path) + QLatin1Char(']') + kExportEol;
    for (qint32 index = 0;; ++index) {
        QString name;
        quint32 type = 0;
        QByteArray data;
        const long rc = reg.EnumValue(root, path, index, &name, &type, &data);
        if (rc == Reg::ERROR_NO_MORE_ITEMS || rc == Reg::ERROR_FILE_NOT_FOUND) break;
        if (rc != Reg::ERROR_SUCCESS) {
            failures << QStringLiteral("The values of ") + ExportKeyText(root, path) + QStringLiteral(" could not be read: ") +
                            Reg::ErrorMessage(rc);
            break;
        }
        if (IsSecret(name)) {
            if (leftOut) *leftOut << ExportKeyText(root, path) + QStringLiteral(": ") + name;
            continue;
        }
        out += ValueLine(name, type, data) + kExportEol;
    }
    out += kExportEol;
}

void DumpKeyTree(Reg::Registry& reg, quint32 root, const QString& path, QString& out, QStringList& failures,
                 QStringList* leftOut) {
    EnumerateValues(reg, root, path, out, failures, leftOut);
    QStringList subKeys;
    const long rc = reg.SubKeyNames(root, path, &subKeys);
    if (rc == Reg::ERROR_FILE_NOT_FOUND) return;
    if (rc != Reg::ERROR_SUCCESS) {
        failures << QStringLiteral("The keys below ") + ExportKeyText(root, path) + QStringLiteral(" could not be read: ") +
                        Reg::ErrorMessage(rc);
        return;
    }
    for (const QString& sub : subKeys) DumpKeyTree(reg, root, path + QLatin1Char('\\') + sub, out, failures, leftOut);
}

QString ExportText(Reg::Registry& reg, QStringList& failures, QStringList* leftOut) {
    QString out = kExportHeader + kExportEol + kExportEol;
    for (const ExportTree& tree : ExportTrees()) {
        // A damaged hive file reads as empty: say so rather than export nothing from it.
        if (reg.OpenKey(tree.Root, QString(), Reg::Registry::Access::Write) == Reg::ERROR_BADDB) {
            failures << QStringLiteral("The registry file of ") + ExportHiveName(tree.Root) + QStringLiteral(" (") +
                            reg.HiveFilePath(tree.Root) + QStringLiteral(") is damaged and cannot be read.");
            continue;
        }
        DumpKeyTree(reg, tree.Root, tree.Path, out, failures, leftOut);
    }
    return out;
}

QString ExportPath(const QString& chosen) {
    if (chosen.endsWith(QLatin1String(".reg"), Qt::CaseInsensitive)) return chosen;
    return chosen + QStringLiteral(".reg");
}

bool ExportToFile(Reg::Registry& reg, const QString& path, QStringList& failures, QStringList* leftOut) {
    const qsizetype before = failures.size();
    const QString text = ExportText(reg, failures, leftOut);
    if (failures.size() != before) return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(Cp1252::Encode(text)) < 0 || !file.commit()) {
        failures << QStringLiteral("The file ") + path + QStringLiteral(" could not be written: ") + file.errorString();
        return false;
    }
    return true;
}

void BtnExportConfigClick() {
    Ui::FileRequest request;
    request.Title = QStringLiteral("Save");
    request.Filter = QStringLiteral("REG Files (*.reg)|*.reg");
    request.InitialDir = AppPaths::ProgramFolder() + QLatin1Char('/');
    request.Flags = Ui::HideReadOnly;
    const std::optional<QString> chosen = Ui::Prompt::Current().SaveFile(request);
    if (!chosen) return;
    const QString path = ExportPath(*chosen);
    QStringList failures;
    QStringList leftOut;
    if (ExportToFile(AppPaths::Registry(), path, failures, &leftOut)) {
        // Whoever passes the file on should know it will not restore these.
        if (!leftOut.isEmpty())
            Ui::Prompt::Current().MsgBox(QStringLiteral("The configuration was exported to ") + path +
                                             QStringLiteral(".\r\n\r\nThese values hold passwords and were left out of the file:\r\n\r\n") +
                                             leftOut.join(QStringLiteral("\r\n")),
                                         Ui::Information, MConfigGlobals::ProgramTitle);
        return;
    }
    Ui::Prompt::Current().MsgBox(QStringLiteral("The configuration was not exported to ") + path + QStringLiteral(":\r\n\r\n") +
                                     failures.join(QStringLiteral("\r\n")),
                                 Ui::Critical, MConfigGlobals::ProgramTitle);
}

} // namespace MConfigExport
