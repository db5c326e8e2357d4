#pragma once
// The address of one registry value (root, key path, value name) with a value type and a
// default, and the operations at that address: read, write, create, delete, enumerate, and
// registering a file association. Every call opens the key, works and closes it again; the
// object keeps no handle between calls. Texts cross into the registry as CP1252 bytes.
// Failures are raised as AppError with the source "Kestrova.cRegistry".
#include "VbArray.h"
#include <QByteArray>
#include <QString>
#include <QVariant>
#include <optional>
#include <QtGlobal>

class CRegistry {
public:
    // Root key handles.
    static constexpr qint32 HKEY_CLASSES_ROOT = static_cast<qint32>(0x80000000u);
    static constexpr qint32 HKEY_CURRENT_USER = static_cast<qint32>(0x80000001u);
    static constexpr qint32 HKEY_LOCAL_MACHINE = static_cast<qint32>(0x80000002u);
    static constexpr qint32 HKEY_USERS = static_cast<qint32>(0x80000003u);
    // Value types.
    enum : qint32 {
        REG_NONE = 0, REG_SZ = 1, REG_EXPAND_SZ = 2, REG_BINARY = 3, REG_DWORD = 4,
        REG_DWORD_BIG_ENDIAN = 5, REG_LINK = 6, REG_MULTI_SZ = 7, REG_RESOURCE_LIST = 8,
        REG_FULL_RESOURCE_DESCRIPTOR = 9, REG_RESOURCE_REQUIREMENTS_LIST = 10,
    };
    // Error numbers raised: 26001 access failures, and the object errors 27049..27051 above
    // the object-error base for a failed write and failed enumerations.
    static constexpr qint32 ErrAccess = 26001;
    static constexpr qint32 ErrSetValue = static_cast<qint32>(0x800469A9u);        // -2147194455
    static constexpr qint32 ErrEnumSections = static_cast<qint32>(0x800469AAu);    // -2147194454
    static constexpr qint32 ErrEnumValues = static_cast<qint32>(0x800469ABu);      // -2147194453
    static constexpr qint32 ErrUnknownClassKey = 48576;

    CRegistry() = default;

    // True when ClassKey\SectionKey can be opened for reading.
    bool KeyExists() const;
    // Creates the key chain; raises 26001 when it cannot.
    bool CreateKey();
    // Deletes SectionKey, which must have no sub-keys; raises 26001 when it cannot.
    bool DeleteKey();
    // Deletes the value ValueKey; raises 26001 when the key cannot be opened for writing or
    // the value is not deleted.
    bool DeleteValue();

    // Reading: the value by its type (REG_SZ/REG_MULTI_SZ text without the terminating zero,
    // REG_EXPAND_SZ expanded, REG_DWORD a 32-bit integer, REG_DWORD_BIG_ENDIAN byte-swapped,
    // other types a QByteArray of the data plus one zero byte); Default when the value cannot
    // be read. A successful read sets ValueType to the type found.
    QVariant Value();
    // Writing by ValueType (creating the key chain): REG_SZ/REG_EXPAND_SZ the value's text
    // (REG_EXPAND_SZ when it holds "%" and another "%" at least two characters on), REG_BINARY
    // a QByteArray, REG_DWORD/REG_DWORD_BIG_ENDIAN a 16- or 32-bit integer stored as a
    // little-endian REG_DWORD (other values write nothing); any other type fails. A value that
    // is already stored as the write would store it is left alone: nothing is opened for
    // writing, so it succeeds also where the key may not be written.
    void SetValue(const QVariant& value);
    // The write SetValue would make, as a setting: made the one way settings are written and
    // held (Reg::Registry::Store), so it waits with the action under way (one write of it at the
    // action's end). Where the settings file refuses it, `hold` keeps it in memory by the one
    // rule for a setting (Reg::Registry::Keep::Setting) and the answer is true: the run goes on
    // with it; otherwise the refusal raises 26001 as SetValue's does.
    bool StoreSetting(const QVariant& value, bool hold);
    // DeleteValue the same way; deleting a value that is not there does nothing.
    bool StoreDeletion(bool hold);

    // Names of the key's values (creation order) and sub-keys (sorted), indexed from 1. A key
    // that cannot be opened gives a count of 0.
    bool EnumerateValues(VbArray<QString>& names, qint32& count);
    bool EnumerateSections(VbArray<QString>& names, qint32& count);

    // Registers a program for a file extension under HKEY_CLASSES_ROOT.
    void CreateEXEAssociation(const QString& programPath, const QString& className, const QString& classDescription,
                              const QString& fileExtension, const QString& openMenuText, bool printSupported,
                              const QString& printMenuText, bool newSupported, const QString& newMenuText,
                              bool installSupported, const QString& installMenuText, qint32 defaultIconIndex,
                              const QString& iconFile);
    // Further shell verbs for a registered class: items holds (name, menu text, command)
    // triples from index 0. Writes nothing when the items are not whole triples or the class
    // is not registered; never raises.
    void CreateAdditionalEXEAssociations(const QString& className, const VbArray<QString>& items);

    qint32 ValueType() const { return m_valueType; }
    void SetValueType(qint32 type) { m_valueType = type; }
    qint32 ClassKey() const { return m_classKey; }
    void SetClassKey(qint32 key) { m_classKey = key; }
    // "HKEY_CLASSES_ROOT" ... "HKEY_USERS"; raises 48576 for any other root.
    QString ClassKeyString() const;
    QString SectionKey() const { return m_sectionKey; }
    void SetSectionKey(const QString& key) { m_sectionKey = key; }
    QString ValueKey() const { return m_valueKey; }
    void SetValueKey(const QString& name) { m_valueKey = name; }
    QVariant Default() const { return m_default; }
    void SetDefault(const QVariant& value) { m_default = value; }
    // "REG_NONE" ... "REG_RESOURCE_REQUIREMENTS_LIST"; empty for any other number.
    QString ValueTypeString() const;

    // The environment-string expansion used for REG_EXPAND_SZ: each %NAME% the environment
    // knows is replaced by its value; unknown ones stay as they are.
    static QString ExpandEnvironmentStrings(const QString& text);
    // A text as a write stores it: its type (expandable when it holds an environment
    // reference) and its bytes in the Windows code page with the terminating zero.
    struct StoredText {
        quint32 Type;
        QByteArray Data;
    };
    static StoredText TextToStore(const QString& text);
    // What is stored (type and data) is the value a write of wanted would store: the same type
    // and bytes, where a text with its closing zero and the same text without one are the same
    // value (a start-up configuration stores its texts without it, the program's saves with it).
    static bool SameStored(const StoredText& wanted, quint32 type, const QByteArray& data);
    // The value is stored (as this run reads the settings) just as SetValue would store it, so
    // a save of it would change nothing.
    bool Holds(const QVariant& value) const;
    // A value named like a password or the hash of one ("Password", "AdminPwd", "KeyHash", in
    // any case): its value never goes into a message or the log, which people send round.
    static bool IsSecretName(const QString& valueName);

    // The description of a refused write of the value ("Failed to set registry value Key: ...").
    QString SetValueFailedText(const QVariant& value) const;

private:
    // The type and bytes a write of value stores by ValueType; none when it stores nothing.
    std::optional<StoredText> BytesToStore(const QVariant& value) const;
    void WriteDefaultText(const QString& keyPath, const QString& text);

    qint32 m_classKey = HKEY_LOCAL_MACHINE;
    QString m_sectionKey;
    QString m_valueKey;
    qint32 m_valueType = REG_SZ;
    QVariant m_default;
    QVariant m_lastValue;
};
