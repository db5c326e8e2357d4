#include "MGlobalsSettings.h"
#include "AppError.h"
#include "MDebug.h"
#include "MGlobalsFatal.h"
#include "MGlobalsRoutines.h"
#include "AppPaths.h"
#include "Prompt.h"
#include "Hive.h"
#include "Registry.h"
#include "SettingsRoots.h"
#include "Vb.h"
#include "VersionInfo.h"
#include <QCoreApplication>
#include <QEvent>
#include <QStringList>
#include <QThread>
#include <memory>

namespace MGlobals {

namespace {

bool g_reportUnsaved = false;
// The user's changes in progress, innermost last: the box names the innermost.
QStringList g_userChanges;
// The outermost change (one click, one OK) has had its box: what else it could not save would
// say the same.
bool g_changeTold = false;
// The program's own records are being written (the version, a state it keeps while a dialog is
// open): the user changed none of them.
int g_programWrites = 0;
// A refusal outside any named change has had its box this run.
bool g_unnamedTold = false;

// The write failed in a way the settings hold instead of raising (the one rule,
// Reg::Registry::HeldWhenRefused): this user may not write them (a read-only settings file, a
// lock kept past the wait), or the disk that holds them is full (the file is left as it was),
// as against a damaged file or a failing disk. The run then goes on with the value.
bool HeldWhenRefused(const CRegistry& reg) {
    Reg::Registry& registry = AppPaths::Registry();
    const quint32 root = static_cast<quint32>(reg.ClassKey());
    const long result = registry.OpenKey(root, reg.SectionKey(), Reg::Registry::Access::Write) == Reg::ERROR_ACCESS_DENIED
                            ? Reg::ERROR_ACCESS_DENIED
                            : registry.LastWriteResult(root);
    return Reg::Registry::HeldWhenRefused(result, Reg::Registry::Keep::Setting);
}

// A full disk refuses for as long as it stays full: what it refused is written with the next
// write that finds room, the program's end's included. Any other refusal lasts the run.
bool RefusedUntilThereIsRoom(quint32 root) {
    Reg::Registry& registry = AppPaths::Registry();
    return registry.LastWriteResult(root) == Reg::ERROR_DISK_FULL &&
           registry.OpenKey(root, QString(), Reg::Registry::Access::Write) != Reg::ERROR_ACCESS_DENIED;
}

// The box of a refused change, once for the change the user is making (named by its caption)
// or, outside any named change, once a run.
// `lost`: the change was not held either (the file could not be written for another reason, at
// the end of the action that made it): the run goes on with the settings as the file holds them.
void TellUnsaved(quint32 root, const QString& caption, bool lost = false) {
    QString why = AppPaths::Registry().WriteRefusal(root);
    if (why.isEmpty()) why = QStringLiteral("you may not change the settings");
    if (lost) {
        if (!caption.isEmpty()) {
            if (g_changeTold) return;
            g_changeTold = true;
        }
        const QString what = caption.isEmpty() ? QStringLiteral("A setting could not be saved: ")
                                               : QStringLiteral("Your change to \"") + caption + QStringLiteral("\" could not be saved: ");
        Ui::Prompt::Current().MsgBox(what + why + QStringLiteral(".\r\n\r\n") + VersionInfo::Title() +
                                         QStringLiteral(" goes on with the settings as the settings file holds them: the change is not kept."),
                                     Ui::Exclamation, VersionInfo::Title());
        return;
    }
    const bool passing = RefusedUntilThereIsRoom(root);
    const QString later = QStringLiteral(" and writes it to the settings file with the next setting it saves or when it ends, once the disk "
                                         "has room again; if it has none by then, it will not be kept for the next start.");
    if (caption.isEmpty()) {
        // A dialog's OK or a command that names no change of its own: the user is told once a run
        // that what they change is not kept, rather than not at all.
        if (g_unnamedTold) return;
        g_unnamedTold = true;
        Ui::Prompt::Current().MsgBox(QStringLiteral("A setting could not be saved: ") + why + QStringLiteral(".\r\n\r\n") +
                                         VersionInfo::Title() +
                                         (passing ? QStringLiteral(" goes on with what you change") + later
                                                  : QStringLiteral(" goes on, and what you change lasts until it ends; it will not be kept "
                                                                   "for the next start.")),
                                     Ui::Exclamation, VersionInfo::Title());
        return;
    }
    if (g_changeTold) return;
    g_changeTold = true;
    Ui::Prompt::Current().MsgBox(QStringLiteral("Your change to \"") + caption + QStringLiteral("\" could not be saved: ") + why +
                                     QStringLiteral(".\r\n\r\n") + VersionInfo::Title() +
                                     (passing ? QStringLiteral(" goes on with it") + later
                                              : QStringLiteral(" goes on with it until it ends, but it will not be kept for the next start.")),
                                 Ui::Exclamation, VersionInfo::Title());
}

void ReportUnsaved(const CRegistry& reg, const QString& section, const QString& key, const AppError& e) {
    const QString name = section + QLatin1Char('\\') + key;
    MDebug::Log(QStringLiteral("MGlobals.SaveSetting: the setting ") + name + QStringLiteral(" could not be saved: ") +
                    QString::number(e.Number) + QStringLiteral(", ") + e.Description +
                    (RefusedUntilThereIsRoom(static_cast<quint32>(reg.ClassKey()))
                         ? QStringLiteral("; it is held until the disk has room for it")
                         : QStringLiteral("; it is held for this run")),
                MDebug::Warning);
    // The program's own records are the log's business.
    if (g_programWrites > 0) return;
    TellUnsaved(static_cast<quint32>(reg.ClassKey()), g_userChanges.isEmpty() ? QString() : g_userChanges.last());
}

// The writes of the action under way (OneSettingsWrite), put off to its end.
struct Action {
    std::unique_ptr<Reg::Registry::OneWrite> write;
    int depth = 0;
    // A write of it that a refusal would have told, and the change it was part of (empty: none
    // named).
    bool told = false;
    QString caption;
};
Action g_action;

// A write put off to the action's end: its refusal there is told as it would have been here.
void NoteActionWrite() {
    if (g_action.depth == 0 || g_programWrites > 0 || g_action.told) return;
    g_action.told = true;
    g_action.caption = g_userChanges.isEmpty() ? QString() : g_userChanges.last();
}

void BeginAction() {
    if (g_action.depth++ > 0) return;
    g_action.write = std::make_unique<Reg::Registry::OneWrite>(AppPaths::Registry());
    g_action.told = false;
    g_action.caption.clear();
}

void EndAction() {
    if (g_action.depth == 0 || --g_action.depth > 0) return;
    const std::vector<Reg::Registry::Refusal> refused = g_action.write->End();
    g_action.write.reset();
    for (const Reg::Registry::Refusal& r : refused) {
        const bool held = AppPaths::Registry().Held(r.Root);
        MDebug::Log(QStringLiteral("MGlobals.SaveSetting: the settings file ") + AppPaths::Registry().HiveFilePath(r.Root) +
                        QStringLiteral(" could not be written: ") + QString::number(r.Result) + QStringLiteral(", ") +
                        Reg::ErrorMessage(r.Result) +
                        (held ? QStringLiteral("; what changed is held for this run") : QStringLiteral("; what changed is lost")),
                    MDebug::Warning);
        if (g_reportUnsaved && g_action.told) TellUnsaved(r.Root, g_action.caption, !held);
    }
}

// The settings file holds the value as a save of it would store it.
bool FileHolds(const CRegistry& reg, const QVariant& value) {
    quint32 type = 0;
    QByteArray data;
    if (AppPaths::Registry().QueryFileValue(static_cast<quint32>(reg.ClassKey()), reg.SectionKey(), reg.ValueKey(), &type, &data) !=
        Reg::ERROR_SUCCESS)
        return false;
    return CRegistry::SameStored(CRegistry::TextToStore(Vb::CStr(value)), type, data);
}

// Reads the object's value with a fresh GUID text as default: the value exists when what comes
// back is anything else. The value read is handed back so the caller need not read it twice.
bool ReadIfExists(CRegistry& reg, QVariant* value) {
    const QString marker = NewGUIDString();
    reg.SetDefault(marker);
    const QVariant read = reg.Value();
    const bool exists = !(read.typeId() == QMetaType::QString && read.toString() == marker);
    if (exists && value) *value = read;
    return exists;
}

CRegistry SettingsKey(qint32 root, const char* rootPath, const QString& appName, const QString& section) {
    CRegistry reg;
    reg.SetClassKey(root);
    reg.SetSectionKey(QString::fromLatin1(rootPath) + QLatin1Char('\\') + appName + QLatin1Char('\\') + section);
    return reg;
}

} // namespace

CRegistry MachineSettingsKey(const QString& appName, const QString& section) {
    return SettingsKey(CRegistry::HKEY_LOCAL_MACHINE, Reg::MachineSettingsRoot, appName, section);
}

CRegistry LegacySettingsKey(const QString& appName, const QString& section) {
    return SettingsKey(CRegistry::HKEY_CURRENT_USER, Reg::LegacySettingsRoot, appName, section);
}

bool SettingExists(CRegistry& reg) {
    return ReadIfExists(reg, nullptr);
}

QString GetSetting(const QString& appName, const QString& section, const QString& key, const QVariant& defaultValue) {
    QVariant value;
    CRegistry machine = MachineSettingsKey(appName, section);
    machine.SetValueKey(key);
    if (ReadIfExists(machine, &value)) return Vb::CStr(value);

    CRegistry legacy = LegacySettingsKey(appName, section);
    legacy.SetValueKey(key);
    if (ReadIfExists(legacy, &value)) {
        // Earlier releases kept settings per user: move this one into the machine-wide tree.
        const QString text = Vb::CStr(value);
        SaveSetting(appName, section, key, text);
        return text;
    }
    return Vb::CStr(defaultValue);
}

void SaveSetting(const QString& appName, const QString& section, const QString& key, const QVariant& value) {
    CRegistry machine = MachineSettingsKey(appName, section);
    machine.SetValueKey(key);
    machine.SetValueType(CRegistry::REG_SZ);
    try {
        machine.SetValue(value);
        NoteActionWrite();
        // This run may hold the value already (the program set it for a while, a dialog paused
        // what the user now switches off): a change the user makes is still one the file cannot
        // keep, and is told as such. Held until the next write (the disk was full), this is that
        // write (or the action's end is).
        Reg::Registry& registry = AppPaths::Registry();
        const quint32 root = static_cast<quint32>(machine.ClassKey());
        if (g_reportUnsaved && !g_userChanges.isEmpty() && registry.Held(root) && !FileHolds(machine, value) &&
            (registry.HeldForRun(root) || (!registry.WritesPutOff() && !registry.WriteHeld().empty())))
            ReportUnsaved(machine, section, key,
                          AppError(CRegistry::ErrAccess, QStringLiteral("Kestrova.cRegistry"), QStringLiteral("the settings file does not keep what this run holds")));
    } catch (const AppError& e) {
        if (!g_reportUnsaved || !HeldWhenRefused(machine)) throw;
        // The run goes on with the value: every later read of it in this run gets it, while the
        // settings file stays as it is.
        machine.HoldValue(value);
        ReportUnsaved(machine, section, key, e);
    }
}

UserSettingChange::UserSettingChange(const QString& caption) {
    if (g_userChanges.isEmpty()) g_changeTold = false;
    g_userChanges << caption;
    BeginAction();
}

UserSettingChange::~UserSettingChange() {
    // Written while the change is still named, for the box of a refusal.
    EndAction();
    g_userChanges.removeLast();
}

OneSettingsWrite::OneSettingsWrite() { BeginAction(); }

OneSettingsWrite::~OneSettingsWrite() {
    if (!m_ended) EndAction();
}

void OneSettingsWrite::End() {
    if (m_ended) return;
    m_ended = true;
    EndAction();
}

void WriteHeldSettings() {
    for (const Reg::Registry::Refusal& r : AppPaths::Registry().WriteHeld())
        MDebug::Log(QStringLiteral("MGlobals.WriteHeldSettings: the settings file ") + AppPaths::Registry().HiveFilePath(r.Root) +
                        QStringLiteral(" could not be written: ") + QString::number(r.Result) + QStringLiteral(", ") +
                        Reg::ErrorMessage(r.Result) + QStringLiteral("; what this run held for it is lost"),
                    MDebug::Warning);
}

ProgramSettingWrite::ProgramSettingWrite() { ++g_programWrites; }

ProgramSettingWrite::~ProgramSettingWrite() { --g_programWrites; }

StateSettingWrite::StateSettingWrite() : m_record(g_userChanges.isEmpty()) {
    if (m_record) ++g_programWrites;
}

StateSettingWrite::~StateSettingWrite() {
    if (m_record) --g_programWrites;
}

void SetReportUnsavedSettings(bool on) {
    g_reportUnsaved = on;
    g_unnamedTold = false;
}

void KeepWindowsPaintedWhileSettingsWait() {
    Reg::LockWait::SetPass([] {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app || QThread::currentThread() != app->thread()) return;
        // The repaints the windows asked for, and nothing else: a timer, a click or a queued
        // call run in the middle of a settings write could start another one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    });
}

void DeleteSetting(const QString& appName, const QString& section, const QString& key) {
    CRegistry machine = MachineSettingsKey(appName, section);
    machine.SetValueKey(key);
    if (!SettingExists(machine)) return;
    try {
        machine.DeleteValue();
        NoteActionWrite();
    } catch (const AppError& e) {
        if (!g_reportUnsaved || !HeldWhenRefused(machine)) throw;
        machine.HoldDeleteValue();
        ReportUnsaved(machine, section, key, e);
    }
}

double GetSettingNumber(const QString& appName, const QString& section, const QString& key, double defaultValue) {
    bool ok = false;
    const double v = GetSetting(appName, section, key, QString::number(defaultValue)).trimmed().toDouble(&ok);
    return ok ? v : defaultValue;
}

bool GetSettingBool(const QString& section, const QString& key, bool defaultValue) {
    const QString app = VersionInfo::Title();
    qint32 number = 0;
    QString description;
    try {
        try {
            return Vb::CBool(GetSetting(app, section, key, Vb::CStr(defaultValue)));
        } catch (const AppError& e) {
            if (e.Number != VbErr::TypeMismatch) throw;
        }
        const QString text = GetSetting(app, section, key, QStringLiteral("NULL"));
        MDebug::LogMessage(QStringLiteral("MGlobals.GetSettingBool: Type Mismatch (13) error raised for \\") + section +
                               QStringLiteral("\\") + key + QStringLiteral(" = [") + Reg::Excerpt(text) + QStringLiteral("], returning False."),
                           MDebug::Warning);
        return false;
    } catch (const AppError& e) {
        number = e.Number;
        description = e.Description;
    } catch (const std::exception& e) {
        description = QString::fromLocal8Bit(e.what());
    }
    MDebug::LogMessage(QStringLiteral("MGlobals.GetSettingBool: ") + QString::number(number) + QStringLiteral(", ") + description,
                       MDebug::Information);
    FatalError(QStringLiteral("There is a critical problem with your configuration."));
    return false;
}

qint32 GetDAQCardType() {
    return Vb::CLng(GetSetting(VersionInfo::Title(), QStringLiteral("DAQCard"), QStringLiteral("Type"), 2));
}

void SaveSettingUnlessRead(const QString& appName, const QString& section, const QString& key, const QVariant& value,
                           const QVariant& defaultValue) {
    CRegistry machine = MachineSettingsKey(appName, section);
    machine.SetValueKey(key);
    if (!SettingExists(machine)) {
        CRegistry legacy = LegacySettingsKey(appName, section);
        legacy.SetValueKey(key);
        // Absent from both trees, the program reads the default: writing it changes nothing.
        if (!SettingExists(legacy) && Vb::CStr(value) == Vb::CStr(defaultValue)) return;
    }
    // A stored value that is the same is not written again either (CRegistry::SetValue).
    SaveSetting(appName, section, key, value);
}

} // namespace MGlobals
