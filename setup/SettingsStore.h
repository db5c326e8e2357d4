#pragma once
// The settings the advanced settings dialog reads and writes, all under the program's title;
// Booleans are stored as the words True and False.
#include "MGlobalsSettings.h"
#include "Vb.h"
#include "VersionInfo.h"
#include <QString>
#include <QVariant>

namespace SettingsStore {
inline QString Read(const QString& section, const QString& key, const QVariant& defaultValue) {
    return MGlobals::GetSetting(VersionInfo::Title(), section, key, defaultValue);
}
inline bool ReadBool(const QString& section, const QString& key, bool defaultValue) {
    return MGlobals::GetSettingBool(section, key, defaultValue);
}
inline void Save(const QString& section, const QString& key, const QVariant& value) {
    MGlobals::SaveSetting(VersionInfo::Title(), section, key, value);
}
inline void SaveBool(const QString& section, const QString& key, bool value) { Save(section, key, Vb::CStr(value)); }
} // namespace SettingsStore
