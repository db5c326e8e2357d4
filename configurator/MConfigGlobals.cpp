/*
 * Keeps the configurator's settings in the machine-wide registry tree and falls back to a legacy
 * per-user tree when reading. It also holds three pieces of process-wide state in function-local
 * statics: a list of failures met while copying legacy values, a list of "section\key" names whose
 * stored value changed, and one kill handler with its owner. GetSetting may call SaveSetting, and
 * a refused copy goes into the failure list through AddFailure instead of propagating. Callers
 * drain both lists with TakeFailures and TakeWritten, which hand over each entry once. FatalError
 * shows its box before calling whatever handler SetKillHandler installed.
 */
#include "MConfigGlobals.h"
#include "AppError.h"
#include "AppPaths.h"
#include "CRegistry.h"
#include "MGlobalsSettings.h"
#include "Prompt.h"
#include "Registry.h"
#include "Vb.h"
#include <QCheckBox>

namespace MConfigGlobals {

namespace {

// A function-local static, so the list is built on first use and does not depend on the order in
// which namespace-scope objects are initialized.
QStringList& ConfigFailures() {
    static QStringList failures;
    return failures;
}

// Only SaveSetting appends here, and only when the stored value differs; only TakeWritten empties
// it.
QStringList& ConfigWritten() {
    static QStringList written;
    return written;
}

// A single slot: a later SetKillHandler replaces the earlier owner and handler. Owner is only
// compared by address and is never dereferenced.
struct ConfigKill {
    const void* Owner = nullptr;
    std::function<void(bool)> Handler;
};

ConfigKill& ConfigKillHandler() {
    static ConfigKill kill;
    return kill;
}

// Reads the object's value; True (with the value) when it exists, of any type.
bool ConfigReadIfExists(CRegistry& reg, QVariant* value) {
    if (!::MGlobals::SettingExists(reg)) return false;
    *value = reg.Value();
    return true;
}

} // namespace

QString GetSetting(const QString& appName, const QString& section, const QString& key, const QVariant& defaultValue) {
    QVariant value;
    CRegistry machine = ::MGlobals::MachineSettingsKey(appName, section);
    machine.SetValueKey(key);
    // The machine-wide value wins even when a legacy value also exists; Vb::CStr turns any stored
    // type into text.
    if (ConfigReadIfExists(machine, &value)) return Vb::CStr(value);

    CRegistry legacy = ::MGlobals::LegacySettingsKey(appName, section);
    legacy.SetValueKey(key);
    if (ConfigReadIfExists(legacy, &value)) {
        const QString text = Vb::CStr(value);
        try {
            // Copies the legacy value forward so that later reads find it in the machine-wide
            // tree. A refused copy is recorded, and the legacy text is still returned, so the read
            // never fails because of it.
            SaveSetting(appName, section, key, text);
        } catch (const AppError& e) {
            AddFailure(e.Description);
        }
        return text;
    }
    return Vb::CStr(defaultValue);
}

void SaveSetting(const QString& appName, const QString& section, const QString& key, const QVariant& value) {
    CRegistry machine = ::MGlobals::MachineSettingsKey(appName, section);
    machine.SetValueKey(key);
    // Compared before the write, because afterwards the key would always hold the new value. An
    // unchanged value is still written, but it is not added to the written list.
    const bool same = machine.Holds(value);
    ::MGlobals::SaveSetting(appName, section, key, value);
    if (!same) ConfigWritten() << section + QLatin1Char('\\') + key;
}

void SaveSettings(const QString& appName, const QString& section, const QList<QPair<QString, QString>>& texts) {
    const CRegistry machine = ::MGlobals::MachineSettingsKey(appName, section);
    // Each edit carries the class key and section of the machine-wide key, so the batch lands
    // where SaveSetting would write. These writes are not added to the written list.
    const quint32 root = static_cast<quint32>(machine.ClassKey());
    std::vector<Reg::Registry::Edit> edits;
    for (const auto& [key, text] : texts) {
        // Stored as a single write stores a text.
        CRegistry::StoredText stored = CRegistry::TextToStore(text);
        edits.push_back({Reg::Registry::Edit::Kind::SetValue, root, machine.SectionKey(), key, stored.Type, std::move(stored.Data)});
    }
    // The configuration program holds nothing: every write is the user's explicit change, and a
    // refused one is told as such.
    const long rc = AppPaths::Registry().Store(edits, Reg::Registry::Keep::Nothing);
    // On refusal every key of the batch is named in one error, because the result belongs to the
    // batch as a whole.
    if (rc == Reg::ERROR_SUCCESS) return;
    QStringList keys;
    for (const auto& entry : texts) keys << entry.first;
    throw AppError(CRegistry::ErrSetValue, QStringLiteral("Kestrova.cRegistry"),
                   QStringLiteral("Failed to set registry values ") + keys.join(QStringLiteral(", ")) + QStringLiteral(" in '") +
                       machine.SectionKey() + QStringLiteral("'"));
}

void DeleteSetting(const QString& appName, const QString& section, const QString& key) {
    // Made the one way settings are written (Reg::Registry::Store), as the saves are: with the
    // OK under way, all of it or none; the configuration program holds nothing, so a refusal
    // raises.
    CRegistry machine = ::MGlobals::MachineSettingsKey(appName, section);
    machine.SetValueKey(key);
    // Each tree is checked on its own, so a value present only in the legacy tree is still
    // removed. A value missing from a tree is skipped there.
    if (::MGlobals::SettingExists(machine)) machine.StoreDeletion(false);
    CRegistry legacy = ::MGlobals::LegacySettingsKey(appName, section);
    legacy.SetValueKey(key);
    if (::MGlobals::SettingExists(legacy)) legacy.StoreDeletion(false);
}

QStringList TakeFailures() {
    QStringList failures;
    // Swapping with an empty list hands over the entries and leaves the shared list empty in one
    // step.
    failures.swap(ConfigFailures());
    return failures;
}

void AddFailure(const QString& description) { ConfigFailures() << description; }

QStringList TakeWritten() {
    QStringList written;
    written.swap(ConfigWritten());
    return written;
}

// A null box is neither checked nor unchecked, and a partially checked box fails both tests.
bool IsChecked(const QCheckBox* box) { return box && box->checkState() == Qt::Checked; }
bool IsUnchecked(const QCheckBox* box) { return box && box->checkState() == Qt::Unchecked; }

void FatalError(const QString& message, bool kill) {
    // An empty message gets the generic text. Otherwise the caller's message comes first, then a
    // blank line, then the fatal notice.
    const QString text = message.isEmpty()
        ? ProgramTitle + QStringLiteral(" has encountered a fatal error and cannot continue, please contact ") + CompanyName +
              QStringLiteral(" support.")
        : message + QStringLiteral("\r\n\r\nThis error is fatal, ") + ProgramTitle +
              QStringLiteral(" cannot continue, please contact ") + CompanyName + QStringLiteral(" support.");
    Ui::Prompt::Current().MsgBox(text, Ui::Critical, QStringLiteral("Fatal Error"));
    // A copy: the fatal close may release the window that set it.
    const std::function<void(bool)> handler = ConfigKillHandler().Handler;
    // The handler is called with false, and only when kill is set. With no handler installed, the
    // box is the only effect and the function returns.
    if (kill && handler) handler(false);
}

void SetKillHandler(const void* owner, std::function<void(bool)> handler) { ConfigKillHandler() = ConfigKill{owner, std::move(handler)}; }

void ClearKillHandler(const void* owner) {
    // Only the owner that installed the handler can clear it, so a window that closes after
    // another window has taken the slot leaves the newer handler in place.
    if (ConfigKillHandler().Owner == owner) ConfigKillHandler() = ConfigKill{};
}

} // namespace MConfigGlobals
