#include "CRegistry.h"
#include "AppError.h"
#include "AppPaths.h"
#include "Cp1252.h"
#include "Registry.h"
#include "Vb.h"
#include "VersionInfo.h"
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QtEndian>
#include <cstring>
#include <vector>

namespace {

QString Source() { return VersionInfo::Title() + QStringLiteral(".cRegistry"); }

// The most of a value a refused write's text shows.
constexpr qsizetype kShownValueChars = 200;

[[noreturn]] void Raise(qint32 number, const QString& description) {
    throw AppError(number, Source(), description);
}

Reg::Registry& Store() { return AppPaths::Registry(); }

QString Quoted(const QString& path) {
    QString p = path.trimmed();
    if (!p.startsWith(QLatin1Char('"'))) p.prepend(QLatin1Char('"'));
    if (!p.endsWith(QLatin1Char('"'))) p.append(QLatin1Char('"'));
    return p;
}

// An environment variable by name; Windows names are case-insensitive, so a name that is
// not found as written is looked up ignoring case.
bool LookupEnvironment(const QString& name, QString& value) {
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (env.contains(name)) { value = env.value(name); return true; }
    for (const QString& key : env.keys()) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) { value = env.value(key); return true; }
    }
    return false;
}

} // namespace

QString CRegistry::ExpandEnvironmentStrings(const QString& text) {
    QString out;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype open = text.indexOf(QLatin1Char('%'), i);
        if (open < 0) { out += text.mid(i); break; }
        out += text.mid(i, open - i);
        const qsizetype close = text.indexOf(QLatin1Char('%'), open + 1);
        if (close < 0) { out += text.mid(open); break; }
        const QString name = text.mid(open + 1, close - open - 1);
        QString value;
        if (!name.isEmpty() && LookupEnvironment(name, value)) {
            out += value;
            i = close + 1;
        } else {
            // Unknown: keep "%NAME" and let the closing '%' start the next candidate.
            out += QLatin1Char('%') + name;
            i = close;
        }
    }
    return out;
}

bool CRegistry::KeyExists() const {
    return Store().KeyExists(static_cast<quint32>(m_classKey), m_sectionKey);
}

namespace {

using Edit = Reg::Registry::Edit;

// A write of the object's own, made the one way settings are written (Reg::Registry::Store): it
// waits with the action under way, and a refusal is the caller's to raise.
long StoreEdits(const std::vector<Edit>& edits) { return Store().Store(edits, Reg::Registry::Keep::Nothing); }

// Refused as opening the key for writing refuses it (this user may not write the settings).
bool KeyRefused(long rc) { return rc == Reg::ERROR_ACCESS_DENIED || rc == Reg::ERROR_BADDB || rc == Reg::ERROR_LOCK_VIOLATION; }

} // namespace

bool CRegistry::CreateKey() {
    if (StoreEdits({{Edit::Kind::CreateKey, static_cast<quint32>(m_classKey), m_sectionKey, {}, 0, {}}}) != Reg::ERROR_SUCCESS)
        Raise(ErrAccess, QStringLiteral("Failed to create registry Key: '") + m_sectionKey);
    return true;
}

bool CRegistry::DeleteKey() {
    if (StoreEdits({{Edit::Kind::DeleteKey, static_cast<quint32>(m_classKey), m_sectionKey, {}, 0, {}}}) != Reg::ERROR_SUCCESS)
        Raise(ErrAccess, QStringLiteral("Failed to delete registry Key: '") + QString::number(m_classKey) +
                             QStringLiteral("',Section: '") + m_sectionKey);
    return true;
}

bool CRegistry::DeleteValue() {
    Reg::Registry& reg = Store();
    const quint32 root = static_cast<quint32>(m_classKey);
    const QString openFailed = QStringLiteral("Failed to open key '") + QString::number(m_classKey) + QStringLiteral("',Section: '") +
                               m_sectionKey + QStringLiteral("' for delete access");
    const QString deleteFailed = QStringLiteral("Failed to delete registry Key: '") + QString::number(m_classKey) +
                                 QStringLiteral("',Section: '") + m_sectionKey + QStringLiteral("',Key: '") + m_valueKey;
    if (reg.OpenKey(root, m_sectionKey, Reg::Registry::Access::Write) != Reg::ERROR_SUCCESS) Raise(ErrAccess, openFailed);
    // A value that is not there is not deleted.
    if (reg.QueryValue(root, m_sectionKey, m_valueKey, nullptr, nullptr) != Reg::ERROR_SUCCESS) Raise(ErrAccess, deleteFailed);
    const long rc = StoreEdits({{Edit::Kind::DeleteValue, root, m_sectionKey, m_valueKey, 0, {}}});
    if (rc != Reg::ERROR_SUCCESS) Raise(ErrAccess, KeyRefused(rc) ? openFailed : deleteFailed);
    return true;
}

QVariant CRegistry::Value() {
    quint32 type = 0;
    QByteArray data;
    if (Store().QueryValue(static_cast<quint32>(m_classKey), m_sectionKey, m_valueKey, &type, &data) != Reg::ERROR_SUCCESS)
        return m_default;
    m_valueType = static_cast<qint32>(type);
    switch (type) {
    case Reg::REG_DWORD:
    case Reg::REG_DWORD_BIG_ENDIAN: {
        uchar bytes[4] = {0, 0, 0, 0};
        std::memcpy(bytes, data.constData(), static_cast<size_t>(std::min<qsizetype>(data.size(), 4)));
        const quint32 v = type == Reg::REG_DWORD ? qFromLittleEndian<quint32>(bytes) : qFromBigEndian<quint32>(bytes);
        return QVariant(static_cast<qint32>(v));
    }
    case Reg::REG_SZ:
    case Reg::REG_MULTI_SZ:
    case Reg::REG_EXPAND_SZ: {
        // The data without its terminating zero; a text stored without one loses nothing.
        QByteArray bytes = data;
        if (bytes.endsWith('\0')) bytes.chop(1);
        const QString text = Cp1252::Decode(bytes);
        return type == Reg::REG_EXPAND_SZ ? ExpandEnvironmentStrings(text) : text;
    }
    default:
        // A byte array indexed 0 to size: the data and one zero byte more.
        return QVariant(data + '\0');
    }
}

bool CRegistry::IsSecretName(const QString& valueName) {
    for (const char* part : {"password", "passwd"})
        if (valueName.contains(QLatin1String(part), Qt::CaseInsensitive)) return true;
    // "pwd" and "hash" as words of the name ("AdminPwd", "key_hash"), not inside others ("HasHole").
    static const QRegularExpression words(QStringLiteral("[A-Z]?[a-z]+|[A-Z]+(?![a-z])|[0-9]+"));
    for (auto it = words.globalMatch(valueName); it.hasNext();) {
        const QString word = it.next().captured().toLower();
        if (word == QLatin1String("pwd") || word == QLatin1String("hash") || word == QLatin1String("hashed")) return true;
    }
    return false;
}

QString CRegistry::SetValueFailedText(const QVariant& value) const {
    // The text goes into the log and into boxes: a long value (a file list, a megabyte some file
    // held) is shown by its first characters and its length.
    const QString text = IsSecretName(m_valueKey) ? QString() : Vb::CStr(value);
    const QString shown = IsSecretName(m_valueKey) ? QStringLiteral("(value not logged)")
                          : text.size() <= kShownValueChars
                              ? QLatin1Char('\'') + text + QLatin1Char('\'')
                              : QLatin1Char('\'') + Reg::Excerpt(text, kShownValueChars) + QStringLiteral("' (%1 characters)").arg(text.size());
    return QStringLiteral("Failed to set registry value Key: '") + QString::number(m_classKey) + QStringLiteral("',Section: '") +
           m_sectionKey + QStringLiteral("',Key: '") + m_valueKey + QStringLiteral("' to value: ") + shown;
}

bool CRegistry::Holds(const QVariant& value) const {
    const std::optional<StoredText> bytes = BytesToStore(value);
    if (!bytes) return false;
    quint32 type = 0;
    QByteArray data;
    return Store().QueryValue(static_cast<quint32>(m_classKey), m_sectionKey, m_valueKey, &type, &data) == Reg::ERROR_SUCCESS &&
           SameStored(*bytes, type, data);
}

bool CRegistry::SameStored(const StoredText& wanted, quint32 type, const QByteArray& data) {
    if (type != wanted.Type) return false;
    if (type != Reg::REG_SZ && type != Reg::REG_EXPAND_SZ) return data == wanted.Data;
    const auto text = [](const QByteArray& bytes) { return bytes.endsWith('\0') ? bytes.chopped(1) : bytes; };
    return text(data) == text(wanted.Data);
}

CRegistry::StoredText CRegistry::TextToStore(const QString& text) {
    // "%" and a second "%" at least two characters further on: an environment reference.
    const qsizetype first = text.indexOf(QLatin1Char('%'));
    const bool expand = first >= 0 && text.indexOf(QLatin1Char('%'), first + 2) >= 0;
    return {expand ? Reg::REG_EXPAND_SZ : Reg::REG_SZ, Cp1252::Encode(text) + '\0'};
}

std::optional<CRegistry::StoredText> CRegistry::BytesToStore(const QVariant& value) const {
    switch (m_valueType) {
    case REG_SZ:
    case REG_EXPAND_SZ:
        return TextToStore(Vb::CStr(value));
    case REG_BINARY:
        if (value.typeId() != QMetaType::QByteArray) return std::nullopt;
        return StoredText{Reg::REG_BINARY, value.toByteArray()};
    case REG_DWORD:
    case REG_DWORD_BIG_ENDIAN: {
        // Only a 16- or 32-bit integer is written, always as a little-endian REG_DWORD.
        if (value.typeId() != QMetaType::Short && value.typeId() != QMetaType::Int) return std::nullopt;
        uchar bytes[4];
        qToLittleEndian<quint32>(static_cast<quint32>(value.toInt()), bytes);
        return StoredText{Reg::REG_DWORD, QByteArray(reinterpret_cast<const char*>(bytes), 4)};
    }
    default:
        return std::nullopt;
    }
}

void CRegistry::SetValue(const QVariant& value) {
    const quint32 root = static_cast<quint32>(m_classKey);
    const std::optional<StoredText> bytes = BytesToStore(value);
    // Settings are saved again and again with what they already hold (a card's presets at
    // every start and every point of a map): such a save neither rewrites the settings file
    // nor needs the right to, so a user who may only read the settings starts as any other.
    if (Holds(value)) {
        m_lastValue = value;
        return;
    }
    // The key is made (with its chain) whatever the value; the value, where its type stores one
    // (a 16- or 32-bit integer for a dword), in the same write.
    std::vector<Edit> edits{{Edit::Kind::CreateKey, root, m_sectionKey, {}, 0, {}}};
    if (bytes) edits.push_back({Edit::Kind::SetValue, root, m_sectionKey, m_valueKey, bytes->Type, bytes->Data});
    const long rc = StoreEdits(edits);
    if (rc != Reg::ERROR_SUCCESS) {
        // The key and the value go in one write, so a refusal does not say which of the two it
        // met. A key that is still missing is made on its own: a failure there is the key's
        // (a full or failing disk refuses it as it refused both), one past it the value's.
        const bool keyRefused = KeyRefused(rc) || !bytes || (!KeyExists() && StoreEdits({edits.front()}) != Reg::ERROR_SUCCESS);
        Raise(keyRefused ? ErrAccess : ErrSetValue, SetValueFailedText(value));
    }
    // A binary value that is not bytes, or a type no write stores: the key is made, the value
    // refused.
    if (m_valueType == REG_BINARY && !bytes) Raise(ErrAccess, QString());
    if (!bytes && m_valueType != REG_DWORD && m_valueType != REG_DWORD_BIG_ENDIAN) Raise(ErrSetValue, SetValueFailedText(value));
    m_lastValue = value;
}

bool CRegistry::StoreSetting(const QVariant& value, bool hold) {
    if (Holds(value)) {
        m_lastValue = value;
        return false;
    }
    const std::optional<StoredText> bytes = BytesToStore(value);
    if (!bytes) Raise(ErrSetValue, SetValueFailedText(value));
    const quint32 root = static_cast<quint32>(m_classKey);
    bool held = false;
    const long rc = Store().Store({{Reg::Registry::Edit::Kind::SetValue, root, m_sectionKey, m_valueKey, bytes->Type, bytes->Data}},
                                  hold ? Reg::Registry::Keep::Setting : Reg::Registry::Keep::Nothing, &held);
    // Refused as opening the key for writing refuses it (this user may not write the settings),
    // or as the write itself is (a full or failing disk, a value past the bounds).
    if (rc != Reg::ERROR_SUCCESS)
        Raise(rc == Reg::ERROR_ACCESS_DENIED || rc == Reg::ERROR_BADDB || rc == Reg::ERROR_LOCK_VIOLATION ? ErrAccess : ErrSetValue,
              SetValueFailedText(value));
    m_lastValue = value;
    return held;
}

bool CRegistry::StoreDeletion(bool hold) {
    bool held = false;
    const long rc = Store().Store({{Reg::Registry::Edit::Kind::DeleteValue, static_cast<quint32>(m_classKey), m_sectionKey, m_valueKey, 0, {}}},
                                  hold ? Reg::Registry::Keep::Setting : Reg::Registry::Keep::Nothing, &held);
    // Refused as opening the key for writing refuses it, or as the write itself is.
    if (rc == Reg::ERROR_ACCESS_DENIED || rc == Reg::ERROR_BADDB || rc == Reg::ERROR_LOCK_VIOLATION)
        Raise(ErrAccess, QStringLiteral("Failed to open key '") + QString::number(m_classKey) + QStringLiteral("',Section: '") +
                             m_sectionKey + QStringLiteral("' for delete access"));
    if (rc != Reg::ERROR_SUCCESS)
        Raise(ErrAccess, QStringLiteral("Failed to delete registry Key: '") + QString::number(m_classKey) +
                             QStringLiteral("',Section: '") + m_sectionKey + QStringLiteral("',Key: '") + m_valueKey);
    return held;
}

bool CRegistry::EnumerateSections(VbArray<QString>& names, qint32& count) {
    names.Erase();
    count = 0;
    Reg::Registry& reg = Store();
    const quint32 root = static_cast<quint32>(m_classKey);
    if (reg.OpenKey(root, m_sectionKey) != Reg::ERROR_SUCCESS) return true;
    std::vector<QString> found;
    for (qint32 index = 0;; ++index) {
        QString name;
        const long rc = reg.EnumKey(root, m_sectionKey, index, &name, Reg::MaxKeyNameChars);
        if (rc == Reg::ERROR_NO_MORE_ITEMS) break;
        if (rc != Reg::ERROR_SUCCESS) Raise(ErrEnumSections, Reg::ErrorMessage(rc));
        const qsizetype nul = name.indexOf(QChar(0));
        found.push_back(nul >= 0 ? name.left(nul) : name);
    }
    count = static_cast<qint32>(found.size());
    if (count > 0) names = VbArray<QString>::FromVector(std::move(found), 1);
    return true;
}

bool CRegistry::EnumerateValues(VbArray<QString>& names, qint32& count) {
    names.Erase();
    count = 0;
    Reg::Registry& reg = Store();
    const quint32 root = static_cast<quint32>(m_classKey);
    if (reg.OpenKey(root, m_sectionKey) != Reg::ERROR_SUCCESS) return true;
    qint32 longest = 0;
    long rc = reg.MaxValueNameLength(root, m_sectionKey, &longest);
    if (rc != Reg::ERROR_SUCCESS) Raise(ErrEnumValues, Reg::ErrorMessage(rc));
    std::vector<QString> found;
    for (qint32 index = 0;; ++index) {
        QString name;
        rc = reg.EnumValue(root, m_sectionKey, index, &name, nullptr, nullptr, longest);
        if (rc == Reg::ERROR_NO_MORE_ITEMS) break;
        if (rc != Reg::ERROR_SUCCESS) Raise(ErrEnumValues, Reg::ErrorMessage(rc));
        found.push_back(name);
    }
    count = static_cast<qint32>(found.size());
    if (count > 0) names = VbArray<QString>::FromVector(std::move(found), 1);
    return true;
}

void CRegistry::WriteDefaultText(const QString& keyPath, const QString& text) {
    CRegistry key;
    key.SetClassKey(HKEY_CLASSES_ROOT);
    key.SetSectionKey(keyPath);
    key.SetValueKey(QString());
    key.SetValueType(REG_SZ);
    key.SetValue(text);
}

void CRegistry::CreateEXEAssociation(const QString& programPath, const QString& className, const QString& classDescription,
                                     const QString& fileExtension, const QString& openMenuText, bool printSupported,
                                     const QString& printMenuText, bool newSupported, const QString& newMenuText,
                                     bool installSupported, const QString& installMenuText, qint32 defaultIconIndex,
                                     const QString& iconFile) {
    const QString path = Quoted(programPath);
    const QString extension = fileExtension.startsWith(QLatin1Char('.')) ? fileExtension : QLatin1Char('.') + fileExtension;
    const QString shell = className + QStringLiteral("\\shell\\");
    const QString argument = QStringLiteral("\"%1\"");

    WriteDefaultText(extension, className);
    WriteDefaultText(className, classDescription);

    WriteDefaultText(shell + QStringLiteral("&Open"), openMenuText.isEmpty() ? QStringLiteral("Open") : openMenuText);
    WriteDefaultText(shell + QStringLiteral("&Open\\command"), path + QLatin1Char(' ') + argument);
    if (printSupported) {
        WriteDefaultText(shell + QStringLiteral("print"), printMenuText.isEmpty() ? QStringLiteral("&Print") : printMenuText);
        WriteDefaultText(shell + QStringLiteral("print\\command"), path + QStringLiteral(" /p ") + argument);
    }
    if (installSupported) {
        WriteDefaultText(shell + QStringLiteral("add"),
                         installMenuText.isEmpty() ? QStringLiteral("&Install ") + extension : installMenuText);
        WriteDefaultText(shell + QStringLiteral("add\\command"), path + QStringLiteral(" /a ") + argument);
    }
    if (newSupported) {
        WriteDefaultText(shell + QStringLiteral("new"), newMenuText.isEmpty() ? QStringLiteral("&New") : newMenuText);
        WriteDefaultText(shell + QStringLiteral("new\\command"), path + QStringLiteral(" /n ") + argument);
    }
    if (defaultIconIndex >= 0) {
        WriteDefaultText(className + QStringLiteral("\\DefaultIcon"),
                         (iconFile.isEmpty() ? path : iconFile) + QLatin1Char(',') + QString::number(defaultIconIndex));
    }
}

void CRegistry::CreateAdditionalEXEAssociations(const QString& className, const VbArray<QString>& items) {
    try {
        if (!items.IsDimensioned()) return;
        const qint32 count = items.UBound() + 1;
        if (count % 3 != 0) return;
        CRegistry classKey;
        classKey.SetClassKey(HKEY_CLASSES_ROOT);
        classKey.SetSectionKey(className);
        if (!classKey.KeyExists()) return;
        for (qint32 i = 0; i + 2 < count; i += 3) {
            const QString verb = className + QStringLiteral("\\shell\\") + items(i);
            WriteDefaultText(verb, items(i + 1));
            WriteDefaultText(verb + QStringLiteral("\\command"), items(i + 2));
        }
    } catch (const AppError&) {
        // Extra verbs are a convenience: a failure to register them never reaches the caller.
    }
}

QString CRegistry::ClassKeyString() const {
    switch (m_classKey) {
    case HKEY_CLASSES_ROOT: return QStringLiteral("HKEY_CLASSES_ROOT");
    case HKEY_CURRENT_USER: return QStringLiteral("HKEY_CURRENT_USER");
    case HKEY_LOCAL_MACHINE: return QStringLiteral("HKEY_LOCAL_MACHINE");
    case HKEY_USERS: return QStringLiteral("HKEY_USERS");
    default:
        throw AppError(ErrUnknownClassKey, QStringLiteral("CRegistry.ClassKeyString"),
                       QStringLiteral("Case Else, m_hClassKey = ") + QString::number(m_classKey));
    }
}

QString CRegistry::ValueTypeString() const {
    static const char* const names[] = {
        "REG_NONE", "REG_SZ", "REG_EXPAND_SZ", "REG_BINARY", "REG_DWORD", "REG_DWORD_BIG_ENDIAN", "REG_LINK",
        "REG_MULTI_SZ", "REG_RESOURCE_LIST", "REG_FULL_RESOURCE_DESCRIPTOR", "REG_RESOURCE_REQUIREMENTS_LIST",
    };
    if (m_valueType < 0 || m_valueType > REG_RESOURCE_REQUIREMENTS_LIST) return QString();
    return QString::fromLatin1(names[m_valueType]);
}
