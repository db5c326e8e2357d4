#pragma once
// What a window read from the settings and shows, so that its OK (or Start) saves every value it
// shows and the run that follows reads exactly that, while a value the user left as shown is no
// change of theirs. Such a value is saved as the program's own record
// (MGlobals::ProgramSettingWrite): where the settings hold it already nothing is written, where
// they hold none it is stored, and on settings the user may not write it is held for the run and
// logged, never boxed. A value the user changed is saved as their change, whose refusal is boxed.
// Sections and keys are those of MGlobals::GetSetting under the program's title.
#include <QHash>
#include <QString>
#include <QVariant>

class ShownSettings {
public:
    // The setting as the program reads it, the window's own default in place of a missing one,
    // taken as what the window shows for it.
    QString Read(const QString& section, const QString& key, const QVariant& defaultValue);
    // The same for a True/False setting (MGlobals::GetSettingBool).
    bool ReadBool(const QString& section, const QString& key, bool defaultValue);
    // Takes the value as the window shows it (rounded, kept within a field's range) as what it
    // showed, in place of what was read.
    void Shown(const QString& section, const QString& key, const QVariant& value);
    // True when the value is what the window showed for it.
    bool Unchanged(const QString& section, const QString& key, const QVariant& value) const;
    // Saves the value: as the program's record when it is what the window showed for it, else as
    // the user's change (also for a value the window never read).
    void Save(const QString& section, const QString& key, const QVariant& value) const;
    // One value saved by the same rule, against what the window showed for it.
    static void Save(const QString& section, const QString& key, const QVariant& value, const QVariant& shown);

private:
    QHash<QString, QString> m_shown;
};
