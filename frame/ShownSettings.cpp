#include "ShownSettings.h"
#include "MGlobalsSettings.h"
#include "Vb.h"
#include "VersionInfo.h"

namespace {

QString ShownName(const QString& section, const QString& key) {
    // Settings names are found whatever their case.
    return section.toLower() + QLatin1Char('\n') + key.toLower();
}

// Two texts of one value: the same text, or the same number written two ways ("1" and "1.0").
bool SameShown(const QString& a, const QString& b) {
    if (a.compare(b, Qt::CaseInsensitive) == 0) return true;
    bool numberA = false, numberB = false;
    const double x = a.trimmed().toDouble(&numberA);
    const double y = b.trimmed().toDouble(&numberB);
    return numberA && numberB && x == y;
}

void SaveAs(bool record, const QString& section, const QString& key, const QVariant& value) {
    if (!record) {
        MGlobals::SaveSetting(VersionInfo::Title(), section, key, value);
        return;
    }
    const MGlobals::ProgramSettingWrite programRecord;
    MGlobals::SaveSetting(VersionInfo::Title(), section, key, value);
}

} // namespace

QString ShownSettings::Read(const QString& section, const QString& key, const QVariant& defaultValue) {
    const QString text = MGlobals::GetSetting(VersionInfo::Title(), section, key, defaultValue);
    m_shown.insert(ShownName(section, key), text);
    return text;
}

bool ShownSettings::ReadBool(const QString& section, const QString& key, bool defaultValue) {
    const bool value = MGlobals::GetSettingBool(section, key, defaultValue);
    m_shown.insert(ShownName(section, key), Vb::CStr(value));
    return value;
}

void ShownSettings::Shown(const QString& section, const QString& key, const QVariant& value) {
    m_shown.insert(ShownName(section, key), Vb::CStr(value));
}

bool ShownSettings::Unchanged(const QString& section, const QString& key, const QVariant& value) const {
    const auto shown = m_shown.constFind(ShownName(section, key));
    return shown != m_shown.constEnd() && SameShown(Vb::CStr(value), *shown);
}

void ShownSettings::Save(const QString& section, const QString& key, const QVariant& value) const {
    SaveAs(Unchanged(section, key, value), section, key, value);
}

void ShownSettings::Save(const QString& section, const QString& key, const QVariant& value, const QVariant& shown) {
    SaveAs(SameShown(Vb::CStr(value), Vb::CStr(shown)), section, key, value);
}
