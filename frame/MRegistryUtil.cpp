#include "MRegistryUtil.h"
#include "AppError.h"
#include "AppPaths.h"
#include "Cp1252.h"
#include "FreedMemory.h"
#include "MDebug.h"
#include "MGlobalsSettings.h"
#include "OwnFileRead.h"
#include "RegText.h"
#include "Registry.h"
#include "VersionInfo.h"
#include <QDir>
#include <algorithm>
#include <QFile>

namespace MRegistryUtil {

namespace {

using MDebug::Log;

// The whole file, or why not in the user's words ("it cannot be read (...)", or it passes the
// reader's limit, when it is not read at all).
bool ReadWhole(const QString& path, QByteArray* bytes, QString* problem) {
    // The open never waits (a named pipe would hold the window for good) and only a regular
    // file is read (a device would be read without end), within the reader's limit.
    OwnFileRead::Result read = OwnFileRead::Read(path, RegText::MaxFileBytes);
    switch (read.What) {
    case OwnFileRead::Outcome::Read:
        *bytes = std::move(read.Bytes);
        return true;
    case OwnFileRead::Outcome::TooLarge: *problem = RegText::TooLargeProblem(); break;
    case OwnFileRead::Outcome::NotAFile: *problem = OwnFileRead::Why(read); break;
    case OwnFileRead::Outcome::Missing:
    case OwnFileRead::Outcome::Failed: *problem = QStringLiteral("it cannot be read (") + OwnFileRead::Why(read) + QLatin1Char(')'); break;
    }
    return false;
}

// What a file's import freed goes back to the system when it ends (declared first, it runs after
// every other local is gone): a file of a million values is read in many small pieces, which
// the C library would otherwise keep for the rest of the run.
struct GiveBackFreedMemory {
    ~GiveBackFreedMemory() { FreedMemory::GiveBack(); }
};

// The lines a parse skipped, as the start's dump is logged: the first ones, then one line that
// counts the rest.
void LogSkipped(const QString& who, const RegText::Parsed& parsed) {
    for (const QString& w : parsed.Warnings) Log(who + w, MDebug::Warning);
    if (parsed.WarningsLeftOut > 0)
        Log(who + QStringLiteral("... and %1 more lines skipped, not shown (%2 in all)")
                      .arg(parsed.WarningsLeftOut)
                      .arg(parsed.WarningsLeftOut + parsed.Warnings.size()),
            MDebug::Warning);
}

// What a parse skipped and why, in the user's words, one part for each reason; `settings` names
// what the keys lie outside.
QStringList SkippedParts(const RegText::Parsed& parsed, const QString& settings) {
    QStringList why;
    if (parsed.ForeignKeys > 0)
        why << (parsed.ForeignKeys == 1 ? QStringLiteral("1 key lies outside ") + settings
                                        : QStringLiteral("%1 keys lie outside ").arg(parsed.ForeignKeys) + settings);
    if (parsed.UnreadValues > 0)
        why << (parsed.UnreadValues == 1 ? QStringLiteral("1 value is of a type that is not read")
                                         : QStringLiteral("%1 values are of a type that is not read").arg(parsed.UnreadValues));
    return why;
}

// Why a file whose lines were all read gives the settings nothing, in the user's words.
QString NothingTakenProblem(const RegText::Parsed& parsed) {
    const QStringList why = SkippedParts(parsed, QStringLiteral("them"));
    QString problem = QStringLiteral("it holds no value under the program's settings");
    if (!why.isEmpty()) problem += QStringLiteral(" (") + why.join(QStringLiteral("; ")) + QLatin1Char(')');
    return problem;
}

// The item as one change of a write: a text value as the registry keeps it here, its single-byte
// characters without a terminating zero (one zero byte for an empty text), or the key.
Reg::Registry::Edit ConfigurationEdit(const RegText::Item& item) {
    if (!item.HasValue) return {Reg::Registry::Edit::Kind::CreateKey, item.Root, item.Path, {}, 0, {}};
    const QString& text = item.value.Text;
    return {Reg::Registry::Edit::Kind::SetValue, item.Root, item.Path, item.value.Name, Reg::REG_SZ,
            text.isEmpty() ? QByteArray(1, '\0') : Cp1252::Encode(text)};
}

} // namespace

qint32 GetRootKey(QString& keyText) {
    const qsizetype slash = keyText.indexOf(QLatin1Char('\\'));
    const QString rootName = slash < 0 ? keyText : keyText.left(slash);
    const quint32 root = RegText::RootFromName(rootName);
    if (root == 0) {
        // Cut short: the line may be a whole file of random bytes.
        Log(QStringLiteral("MRegistryUtil.GetRootKey: Case Else, sRoot = ") + Reg::Excerpt(rootName, 64) + QStringLiteral(", [sLine = ") +
                Reg::Excerpt(keyText) + QStringLiteral("]"),
            MDebug::Warning);
        return 0;
    }
    keyText.replace(rootName + QLatin1Char('\\'), QString());
    return static_cast<qint32>(root);
}

bool LoadRegFile(const QString& path, QString* reason, bool* held) {
    const GiveBackFreedMemory giveBack;
    const QString who = QStringLiteral("MRegistryUtil.LoadRegFile: ");
    Log(who + QStringLiteral("sFilename = ") + path);
    bool ok = false;
    QString why;
    if (held) *held = false;
    QByteArray bytes;
    QString problem;
    if (!ReadWhole(path, &bytes, &problem)) {
        Log(who + QStringLiteral("the file is refused: ") + problem, MDebug::Warning);
        why = QStringLiteral("Nothing was loaded from it: ") + problem + QLatin1Char('.');
    } else {
        const RegText::Parsed parsed = RegText::ParseRegedit4(bytes);
        LogSkipped(who, parsed);
        switch (parsed.status) {
        case RegText::Parsed::Status::BadHeader:
            Log(who + QStringLiteral("the file is not valid regedit v4 format"), MDebug::Warning);
            why = QStringLiteral("The file is not a configuration file: its first line is not REGEDIT4.");
            break;
        case RegText::Parsed::Status::Unreadable:
            Log(who + QStringLiteral("the file is not valid regedit v4 format (") + parsed.Problem + QLatin1Char(')'), MDebug::Warning);
            why = QStringLiteral("Nothing was loaded from it: ") + parsed.Problem + QLatin1Char('.');
            break;
        case RegText::Parsed::Status::TooLarge:
        case RegText::Parsed::Status::CutShort:
        case RegText::Parsed::Status::OutOfBounds:
            Log(who + QStringLiteral("the file is refused: ") + parsed.Problem, MDebug::Warning);
            why = QStringLiteral("Nothing was loaded from it: ") + parsed.Problem + QLatin1Char('.');
            break;
        case RegText::Parsed::Status::ValueBeforeKey:
            // By its number: the line itself may be a value's data, or random bytes.
            Log(who + QStringLiteral("hKey = 0 (") + parsed.Problem + QLatin1Char(')'), MDebug::Warning);
            why = QStringLiteral("Nothing was loaded from it: ") + parsed.Problem + QLatin1Char('.');
            break;
        case RegText::Parsed::Status::UnknownRoot: {
            QString key = parsed.Line.trimmed().mid(1);
            if (key.endsWith(QLatin1Char(']'))) key.chop(1);
            GetRootKey(key);   // logs the unknown root
            Log(who + QStringLiteral("unknown root key ") + Reg::Excerpt(parsed.RootName, 64) + QStringLiteral(", the file is rejected"),
                MDebug::Warning);
            why = QStringLiteral("Nothing was loaded from it: ") + parsed.Problem + QLatin1Char('.');
            break;
        }
        case RegText::Parsed::Status::Ok: {
            // The whole file in one write of the settings: every value is stored, or none is
            // and the settings stay as they were, however the write or the program ends.
            std::vector<Reg::Registry::Edit> edits;
            edits.reserve(parsed.Items.size());
            for (const RegText::Item& item : parsed.Items) edits.push_back(ConfigurationEdit(item));
            Reg::Registry& reg = AppPaths::Registry();
            // The file's values are held for this run where the settings refuse them (read-only).
            bool wasHeld = false;
            const long rc = reg.Store(edits, held ? Reg::Registry::Keep::Whole : Reg::Registry::Keep::Nothing,
                                      Reg::Registry::When::AtOnce, &wasHeld);
            if (wasHeld) {
                for (const Reg::Registry::Edit& edit : edits)
                    if (why.isEmpty()) why = reg.WriteRefusal(edit.Root);
                // Refused for a reason the settings file does not show.
                if (why.isEmpty()) why = QStringLiteral("the settings cannot be written");
                Log(who + QStringLiteral("the settings refuse the file (") + why + QStringLiteral("), it is held for this run"),
                    MDebug::Warning);
                *held = true;
            }
            ok = rc == Reg::ERROR_SUCCESS;
            if (!ok) {
                Log(who + QStringLiteral("lRet <> ERROR_SUCCESS (lRet = ") + QString::number(rc), MDebug::Warning);
                QString refusal;
                for (const RegText::Item& item : parsed.Items)
                    if (refusal.isEmpty()) refusal = reg.WriteRefusal(item.Root);
                if (refusal.isEmpty())
                    refusal = QStringLiteral("the settings could not be saved in ") + AppPaths::RegistryRoot() +
                              QStringLiteral(" (") + Reg::ErrorMessage(rc) + QLatin1Char(')');
                why = QStringLiteral("Nothing was loaded from it: ") + refusal + QStringLiteral(". The settings are as they were.");
                if (rc == Reg::ERROR_ACCESS_DENIED) why += QStringLiteral(" You may not change the settings there.");
            }
            break;
        }
        }
    }
    Log(who + QStringLiteral("OK (return ") + (ok ? QStringLiteral("True") : QStringLiteral("False")) + QStringLiteral(")"));
    if (reason) *reason = ok && !(held && *held) ? QString() : why;
    return ok;
}

bool LoadV5RegFile(const QString& path, QString* reason, bool* held, QString* skipped) {
    const GiveBackFreedMemory giveBack;
    Log(QStringLiteral("MRegistryutil.LoadV5RegFile: begin"));
    const QString file = QDir::toNativeSeparators(path);
    if (reason) reason->clear();
    if (skipped) skipped->clear();
    if (held) *held = false;
    // Refused before anything is written: the settings are as they were.
    auto refuse = [&](const QString& problem) {
        if (reason)
            *reason = QStringLiteral("Nothing was loaded from ") + file + QStringLiteral(": ") + problem +
                      QStringLiteral(". The settings are as they were.");
        return false;
    };
    try {
        QByteArray bytes;
        QString problem;
        if (!ReadWhole(path, &bytes, &problem)) {
            Log(problem == RegText::TooLargeProblem() ? QStringLiteral("MRegistryUtil.LoadV5RegFile: the file is refused: ") + problem
                                                      : QStringLiteral("MRegistryUtil.LoadV5RegFile: error 53, ") + problem);
            return refuse(problem);
        }
        // The whole file in one write: every value is stored, or none is and the settings stay
        // as they were, however the write or the program ends. Each value is held once on its
        // way to the file: the reader hands it over as it reads it, its name moves into the
        // edit, and the values of a key share its path (the empty ones their data too).
        static const QByteArray emptyText(1, '\0');
        std::vector<Reg::Registry::Edit> edits;
        // Room for every line that may be a value (untouched room costs no memory).
        edits.reserve(static_cast<size_t>(bytes.count("\n\"")) + 1);
        QString section, sectionKey;
        quint32 sectionRoot = 0;
        bool haveSection = false;
        const RegText::Parsed parsed = RegText::ParseVersion5(bytes, [&](RegText::Item&& item) {
            if (item.place.tree == RegText::Tree::Spectrometer) {
                edits.push_back(ConfigurationEdit(item));
                return;
            }
            if (!haveSection || item.place.Section != section) {
                const CRegistry machine = MGlobals::MachineSettingsKey(VersionInfo::Title(), item.place.Section);
                section = item.place.Section;
                sectionKey = machine.SectionKey();
                sectionRoot = static_cast<quint32>(machine.ClassKey());
                haveSection = true;
            }
            // As MGlobals::SaveSetting stores a text.
            CRegistry::StoredText stored =
                item.value.Text.isEmpty() ? CRegistry::StoredText{Reg::REG_SZ, emptyText} : CRegistry::TextToStore(item.value.Text);
            edits.push_back({Reg::Registry::Edit::Kind::SetValue, sectionRoot, sectionKey, std::move(item.value.Name), stored.Type,
                             std::move(stored.Data)});
        });
        bytes = QByteArray();
        LogSkipped(QStringLiteral("MRegistryUtil.LoadV5RegFile: "), parsed);
        switch (parsed.status) {
        case RegText::Parsed::Status::BadHeader:
        case RegText::Parsed::Status::Unreadable:
        case RegText::Parsed::Status::ValueBeforeKey:
            Log(QStringLiteral("MRegistryUtil.LoadV5RegFile: not a valid v5 format"));
            return refuse(parsed.Problem);
        case RegText::Parsed::Status::TooLarge:
        case RegText::Parsed::Status::CutShort:
        case RegText::Parsed::Status::OutOfBounds:
            Log(QStringLiteral("MRegistryUtil.LoadV5RegFile: the file is refused: ") + parsed.Problem, MDebug::Warning);
            return refuse(parsed.Problem);
        case RegText::Parsed::Status::UnknownRoot:
            Log(QStringLiteral("MRegistryUtil.LoadV5RegFile: unknown root key ") + Reg::Excerpt(parsed.RootName, 64) +
                    QStringLiteral(", the file is rejected"),
                MDebug::Warning);
            return refuse(parsed.Problem);
        case RegText::Parsed::Status::Ok:
            break;
        }
        if (edits.empty()) {
            // Not an update: the settings are as they were, and the box says why.
            const QString problem = NothingTakenProblem(parsed);
            Log(QStringLiteral("MRegistryUtil.LoadV5RegFile: nothing is loaded: ") + problem, MDebug::Warning);
            return refuse(problem);
        }
        if (skipped) {
            const QStringList why = SkippedParts(parsed, QStringLiteral("the program's settings"));
            *skipped = why.join(QStringLiteral("; "));
        }
        Reg::Registry& reg = AppPaths::Registry();
        // Settings this user may not change take the whole file for this run all the same,
        // held as one change as the chooser holds a configuration: the caller says so in one
        // box of its own (below), instead of the box a refused save would show. On a full disk
        // it is refused whole, whatever the program's records met there before.
        const long rc = reg.Store(edits, Reg::Registry::Keep::Whole);
        if (rc != Reg::ERROR_SUCCESS) {
            Log(QStringLiteral("MRegistryUtil.LoadV5RegFile: the settings refused the file: ") + QString::number(rc), MDebug::Warning);
            QString refusal;
            for (const Reg::Registry::Edit& edit : edits)
                if (refusal.isEmpty()) refusal = reg.WriteRefusal(edit.Root);
            if (refusal.isEmpty()) refusal = QStringLiteral("the settings could not be saved (") + Reg::ErrorMessage(rc) + QLatin1Char(')');
            return refuse(refusal);
        }
    } catch (const AppError& e) {
        Log(QStringLiteral("MRegistryUtil.LoadV5RegFile: error ") + QString::number(e.Number) + QStringLiteral(", ") + e.Description);
        if (reason)
            *reason = QStringLiteral("A setting from ") + file + QStringLiteral(" could not be saved (") + QString::number(e.Number) +
                      QStringLiteral(", ") + e.Description + QStringLiteral(").");
        return false;
    }
    if (held && AppPaths::Registry().HeldForRun(Reg::HKEY_LOCAL_MACHINE)) {
        *held = true;
        QString why = AppPaths::Registry().WriteRefusal(Reg::HKEY_LOCAL_MACHINE);
        if (why.isEmpty()) why = QStringLiteral("the settings cannot be written");
        Log(QStringLiteral("MRegistryUtil.LoadV5RegFile: the settings refuse the file (") + why + QStringLiteral("), it is held for this run"),
            MDebug::Warning);
        if (reason) *reason = why;
    }
    Log(QStringLiteral("MRegistryutil.LoadV5RegFile: OK"));
    return true;
}

} // namespace MRegistryUtil
