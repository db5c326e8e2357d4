#pragma once
// The hub's settings: every key lives under the program's settings tree.
#include "MGlobalsSettings.h"
#include <QString>
#include <QVariant>

namespace HubSettings {

inline QString Get(const QString& section, const QString& key, const QVariant& defaultValue) {
    return MGlobals::GetSetting(QStringLiteral("Kestrova"), section, key, defaultValue);
}
inline qint32 GetInt(const QString& section, const QString& key, qint32 defaultValue) {
    bool ok = false;
    const qint32 v = Get(section, key, defaultValue).trimmed().toInt(&ok);
    return ok ? v : defaultValue;
}
inline double GetDouble(const QString& section, const QString& key, double defaultValue) {
    return MGlobals::GetSettingNumber(QStringLiteral("Kestrova"), section, key, defaultValue);
}
inline bool GetBool(const QString& section, const QString& key, bool defaultValue) {
    return MGlobals::GetSettingBool(section, key, defaultValue);
}
inline void Save(const QString& section, const QString& key, const QVariant& value) {
    MGlobals::SaveSetting(QStringLiteral("Kestrova"), section, key, value);
}
inline void Delete(const QString& section, const QString& key) {
    MGlobals::DeleteSetting(QStringLiteral("Kestrova"), section, key);
}
// The hub's own records, which no user changes: which way a drive last moved and where its
// opto switch lies, what the hub found fitted, the state a run or a move leaves a device in. A
// settings file that cannot keep one holds it for the run, and only the log says so: a scan or
// a move never waits on a box for a write the user did not make.
inline void SaveRecord(const QString& section, const QString& key, const QVariant& value) {
    const MGlobals::ProgramSettingWrite record;
    Save(section, key, value);
}
inline void DeleteRecord(const QString& section, const QString& key) {
    const MGlobals::ProgramSettingWrite record;
    Delete(section, key);
}
// Where a drive stands (a wavelength, an angle, the turret's position, a lens, the shutters):
// the program's record when the program moves it on its own (the start-up, a scan), but the
// user's change when the user moves it (the motor window, the turret's node), told as every
// change of the user's is when the settings cannot keep it.
inline void SavePosition(const QString& section, const QString& key, const QVariant& value) {
    const MGlobals::StateSettingWrite position;
    Save(section, key, value);
}

inline const QString Hub = QStringLiteral("KVHub");
inline const QString Brevita = QStringLiteral("KVHub\\Brevita");
inline const QString Delay = QStringLiteral("KVHub\\Delay");
inline const QString TAC = QStringLiteral("KVHub\\TAC");
inline const QString BiasedAmp = QStringLiteral("KVHub\\BiasedAmp");
inline const QString Motor = QStringLiteral("KVHub\\Motor");
inline const QString Focus = QStringLiteral("KVHub\\Focus");
inline const QString MRV = QStringLiteral("KVHub\\MRV");
inline const QString Settings = QStringLiteral("Settings");
inline const QString Debug = QStringLiteral("DEBUG");

} // namespace HubSettings
