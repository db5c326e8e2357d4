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
#include <map>
#include <memory>
#include <vector>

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

// A full disk refuses for as long as it stays full: what it refused is written with the next
// write that finds room, the program's end's included. Any other refusal lasts the run.
bool RefusedUntilThereIsRoom(quint32 root) {
    Reg::Registry& registry = AppPaths::Registry();
    return registry.LastWriteResult(root) == Reg::ERROR_DISK_FULL &&
           registry.OpenKey(root, QString(), Reg::Registry::Access::Write) != Reg::ERROR_ACCESS_DENIED;
}

// The changes the user made that a full disk holds for the next write, by settings file, named
// as their boxes named them: a write that then loses them names them all.
std::map<quint32, QStringList> g_heldChanges;

// The held changes that a write has carried into their file since are no longer held.
void ForgetWrittenChanges() {
    for (auto it = g_heldChanges.begin(); it != g_heldChanges.end();)
        it = AppPaths::Registry().Held(it->first) ? std::next(it) : g_heldChanges.erase(it);
}

void NoteHeldChange(quint32 root, const QString& caption) {
    if (caption.isEmpty() || !RefusedUntilThereIsRoom(root)) return;
    QStringList& held = g_heldChanges[root];
    if (!held.contains(caption)) held << caption;
}

// The boxes of refusals found where no box may be shown (the end of an action's scope, a
// destructor), in their order: shown by the code that runs next and may show one (the end of
// an action that its code ends, the next question to the user, the end of the entry from the
// window system).
QStringList g_untold;

QString Quoted(const QString& caption) { return QLatin1Char('"') + caption + QLatin1Char('"'); }

// "\"A\"", "\"A\" and \"B\"", "\"A\", \"B\" and \"C\"".
QString Listed(const QStringList& captions) {
    QStringList quoted;
    for (const QString& c : captions) quoted << Quoted(c);
    if (quoted.size() < 2) return quoted.join(QString());
    const QString last = quoted.takeLast();
    return quoted.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

// The box of a refused change, once for the change the user is making (named by its caption)
// or, outside any named change, once a run: queued, for ShowUntold.
// `nameAll`: the file could not be written for a reason that does not pass (a failing disk, at
// the end of the action that made the change), and what the full disk held before it goes the
// same way: held for the rest of the run with it, never to reach the file, or, where the
// settings could not hold them, lost, the run going on with the settings as the file holds them.
// The box names every change.
void TellUnsaved(quint32 root, const QString& caption, bool nameAll = false) {
    QString why = AppPaths::Registry().WriteRefusal(root);
    if (why.isEmpty()) why = QStringLiteral("you may not change the settings");
    if (nameAll) {
        QStringList names = g_heldChanges[root];
        g_heldChanges.erase(root);
        if (!caption.isEmpty() && !names.contains(caption)) names << caption;
        // The change was boxed already, and no other goes with it.
        if (names.size() == 1 && names.front() == caption && g_changeTold) return;
        if (!caption.isEmpty()) g_changeTold = true;
        const QString what = names.isEmpty() ? QStringLiteral("A setting could not be saved: ")
                             : names.size() == 1
                                 ? QStringLiteral("Your change to ") + Quoted(names.front()) + QStringLiteral(" could not be saved: ")
                                 : QStringLiteral("Your changes to ") + Listed(names) + QStringLiteral(" could not be saved: ");
        const bool many = names.size() > 1;
        const QString fate =
            AppPaths::Registry().Held(root)
                ? (many ? QStringLiteral(" goes on with them until it ends, but they will not be kept for the next start.")
                        : QStringLiteral(" goes on with it until it ends, but it will not be kept for the next start."))
                : (many ? QStringLiteral(" goes on with the settings as the settings file holds them: the changes are not kept.")
                        : QStringLiteral(" goes on with the settings as the settings file holds them: the change is not kept."));
        g_untold << what + why + QStringLiteral(".\r\n\r\n") + VersionInfo::Title() + fate;
        return;
    }
    const bool passing = RefusedUntilThereIsRoom(root);
    NoteHeldChange(root, caption);
    const QString later = QStringLiteral(" and writes it to the settings file with the next setting it saves or when it ends, once the disk "
                                         "has room again; if it has none by then, it will not be kept for the next start.");
    if (caption.isEmpty()) {
        // A dialog's OK or a command that names no change of its own: the user is told once a run
        // that what they change is not kept, rather than not at all.
        if (g_unnamedTold) return;
        g_unnamedTold = true;
        g_untold << QStringLiteral("A setting could not be saved: ") + why + QStringLiteral(".\r\n\r\n") + VersionInfo::Title() +
                        (passing ? QStringLiteral(" goes on with what you change") + later
                                 : QStringLiteral(" goes on, and what you change lasts until it ends; it will not be kept "
                                                  "for the next start."));
        return;
    }
    if (g_changeTold) return;
    g_changeTold = true;
    g_untold << QStringLiteral("Your change to \"") + caption + QStringLiteral("\" could not be saved: ") + why +
                    QStringLiteral(".\r\n\r\n") + VersionInfo::Title() +
                    (passing ? QStringLiteral(" goes on with it") + later
                             : QStringLiteral(" goes on with it until it ends, but it will not be kept for the next start."));
}

// The boxes of ShowUntold are being shown.
bool g_showingUntold = false;

// Shows the boxes queued, each once, in the order they arose. Each box is a wait for the user,
// which comes back here (UserWaits): there the loop under way shows what the wait queued too, after
// the box it is in, rather than showing the next box before this one.
void ShowUntold() {
    if (g_showingUntold) return;
    g_showingUntold = true;
    struct Done {
        ~Done() { g_showingUntold = false; }
    } done;
    while (!g_untold.isEmpty()) {
        const QString text = g_untold.takeFirst();
        Ui::Prompt::Current().MsgBox(text, Ui::Exclamation, VersionInfo::Title());
    }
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
    ShowUntold();
}

// The writes of the action under way (OneSettingsWrite), put off to its end.
struct Action {
    std::unique_ptr<Reg::Registry::OneWrite> write;
    int depth = 0;
    // A write of it that a refusal would have told, and the change it was part of (empty: none
    // named).
    bool told = false;
    QString caption;
    // The depths at which a SettingsSteps holds the action's writes in steps, innermost last.
    std::vector<int> steps;
};
Action g_action;

// The actions put aside while the program waits for the user (a box, a window opened inside
// the action), innermost last. The change the user makes meanwhile without naming one of its
// own is part of the action's change, boxed once with it.
std::vector<Action> g_waiting;

// A write put off to the action's end: its refusal there is told as it would have been here.
void NoteActionWrite() {
    if (g_action.depth == 0 || g_programWrites > 0 || g_action.told) return;
    g_action.told = true;
    g_action.caption = g_userChanges.isEmpty() ? QString() : g_userChanges.last();
}

// Writes what the action has put off so far, in one write of each settings file; what a file
// refused is logged and its box queued.
void WriteActionSoFar(Action& action) {
    Reg::Registry& registry = AppPaths::Registry();
    ForgetWrittenChanges();
    const std::vector<Reg::Registry::Refusal> refused = action.write->End();
    action.write.reset();
    for (const Reg::Registry::Refusal& r : refused) {
        const bool held = registry.Held(r.Root);
        const bool heldBefore = g_heldChanges.count(r.Root) > 0;
        MDebug::Log(QStringLiteral("MGlobals.SaveSetting: the settings file ") + registry.HiveFilePath(r.Root) +
                        QStringLiteral(" could not be written: ") + QString::number(r.Result) + QStringLiteral(", ") +
                        Reg::ErrorMessage(r.Result) +
                        (!held                            ? QStringLiteral("; what changed is lost")
                         : RefusedUntilThereIsRoom(r.Root) ? QStringLiteral("; what changed is held until the disk has room for it")
                                                           : QStringLiteral("; what changed is held for this run")),
                    MDebug::Warning);
        // The changes the disk held before this write share its fate, whoever made this one: held
        // for the rest of the run now (a failing disk), or lost with it. The box names them all.
        const bool nameAll = !held || (heldBefore && !RefusedUntilThereIsRoom(r.Root));
        if (g_reportUnsaved && (action.told || (nameAll && heldBefore)))
            TellUnsaved(r.Root, action.told ? action.caption : QString(), nameAll);
    }
}

void UserWaits();
void UserAnswered();

// Writes what the action has put off so far and goes on putting off its later writes: the end
// of a step of a SettingsSteps.
void WriteStepSoFar() {
    WriteActionSoFar(g_action);
    g_action.write = std::make_unique<Reg::Registry::OneWrite>(AppPaths::Registry());
    g_action.told = false;
    g_action.caption.clear();
}

void BeginAction() {
    // The program waits for the user only through the prompt seam: there, what an action has
    // set reaches the settings file first, so that a long look at a window, a crash or a power
    // cut meanwhile loses none of it (a drive moved from a window is where the file says).
    static const bool waitsWired = [] {
        Ui::Prompt::SetUserWait([] { UserWaits(); }, [] { UserAnswered(); });
        return true;
    }();
    (void)waitsWired;
    if (g_action.depth++ > 0) return;
    g_action.write = std::make_unique<Reg::Registry::OneWrite>(AppPaths::Registry());
    g_action.told = false;
    g_action.caption.clear();
}

// Ends the action's scope. Its writes are made here; the box of what they could not keep is
// shown where `tell` says this runs outside a destructor, else by the code that runs next.
void EndAction(bool tell) {
    if (g_action.depth == 0 || --g_action.depth > 0) return;
    WriteActionSoFar(g_action);
    if (tell) ShowUntold();
}

// The program is about to wait for the user: the action under way writes what it has set so
// far and is put aside, so that what the user does meanwhile (each Apply in a window) is an
// action of its own, written when it ends.
void UserWaits() {
    g_waiting.push_back(std::move(g_action));
    g_action = Action{};
    Action& paused = g_waiting.back();
    if (paused.depth > 0) WriteActionSoFar(paused);
    ShowUntold();
}

// The user answered: the action put aside goes on, its later writes again put off to its end.
void UserAnswered() {
    if (g_waiting.empty()) return;
    g_action = std::move(g_waiting.back());
    g_waiting.pop_back();
    if (g_action.depth > 0) g_action.write = std::make_unique<Reg::Registry::OneWrite>(AppPaths::Registry());
}

} // namespace

void ShowSettingsNotKept() { ShowUntold(); }

namespace {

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
    // Refused where the settings hold it instead (SetReportUnsavedSettings), the run goes on with
    // the value: every later read of it in this run gets it, while the settings file stays as it
    // is.
    if (machine.StoreSetting(value, g_reportUnsaved)) {
        ReportUnsaved(machine, section, key, AppError(CRegistry::ErrAccess, QStringLiteral("Kestrova.cRegistry"), machine.SetValueFailedText(value)));
        return;
    }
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
}

UserSettingChange::UserSettingChange(const QString& caption) {
    if (g_userChanges.isEmpty()) g_changeTold = false;
    g_userChanges << caption;
    BeginAction();
}

UserSettingChange::~UserSettingChange() {
    // Written while the change is still named; a refusal's box waits for the code that runs
    // next (a box from a destructor could not survive anything raised while it is up).
    if (!m_ended) EndAction(false);
    g_userChanges.removeLast();
}

void UserSettingChange::End() {
    if (m_ended) return;
    m_ended = true;
    EndAction(true);
}

OneSettingsWrite::OneSettingsWrite() { BeginAction(); }

OneSettingsWrite::~OneSettingsWrite() {
    if (!m_ended) EndAction(false);
}

void OneSettingsWrite::End() {
    if (m_ended) return;
    m_ended = true;
    EndAction(true);
}

SettingsSteps::SettingsSteps() {
    BeginAction();
    m_level = g_action.depth;
    g_action.steps.push_back(m_level);
}

SettingsSteps::~SettingsSteps() {
    std::vector<int>& steps = g_action.steps;
    if (!steps.empty() && steps.back() == m_level) steps.pop_back();
    // The last step: written here even inside an action that holds on (a run started from
    // one), so that the run's end is in the file as its steps are.
    if (g_action.depth == m_level && m_level > 1) {
        WriteStepSoFar();
        --g_action.depth;
        return;
    }
    EndAction(false);
}

void EndSettingsStep() {
    if (g_action.steps.empty() || g_action.depth != g_action.steps.back()) return;
    WriteStepSoFar();
    ShowUntold();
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
    g_untold.clear();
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
    if (machine.StoreDeletion(g_reportUnsaved)) {
        ReportUnsaved(machine, section, key,
                      AppError(CRegistry::ErrAccess, QStringLiteral("Kestrova.cRegistry"),
                               QStringLiteral("Failed to delete registry Key: '") + QString::number(machine.ClassKey()) +
                                   QStringLiteral("',Section: '") + machine.SectionKey() + QStringLiteral("',Key: '") + key));
        return;
    }
    NoteActionWrite();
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

} // namespace MGlobals
