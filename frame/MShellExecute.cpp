#include "MShellExecute.h"
#include "AppError.h"
#include "MDebug.h"
#include "MGlobals.h"
#include "Prompt.h"
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace MShellExecute {

namespace {

class DesktopLauncher : public ILauncher {
public:
    bool StartProgram(const QString& program, const QStringList& arguments, const QString& workingDir) override {
        return QProcess::startDetached(program, arguments, workingDir);
    }
    bool OpenDocument(const QUrl& url) override { return QDesktopServices::openUrl(url); }
};

ILauncher* g_launcher = nullptr;

// Result codes of a start, as the callers' error handlers know them.
constexpr int kOk = 42;                 // anything above 32 is success
constexpr int kFileNotFound = 2;
constexpr int kPathNotFound = 3;
constexpr int kAccessDenied = 5;
constexpr int kBadFormat = 11;
constexpr int kNoAssociation = 31;

bool IsOpenVerb(const QString& verb) {
    const QString v = verb.trimmed().toLower();
    return v.isEmpty() || v == QLatin1String("open") || v == QLatin1String("edit") || v == QLatin1String("explore");
}

int Start(const QString& file, const QString& parameters, const QString& defaultFolder, const QString& verb) {
    if (file.trimmed().isEmpty()) return kFileNotFound;
    // Addresses with a scheme (http:, mailto:) go to the desktop as they are.
    const QUrl asUrl(file, QUrl::StrictMode);
    if (asUrl.isValid() && asUrl.scheme().size() > 1 && !asUrl.isLocalFile())
        return ILauncher::Current().OpenDocument(asUrl) ? kOk : kNoAssociation;

    QString path = QDir::fromNativeSeparators(file.trimmed());
    if (QFileInfo(path).isRelative() && !defaultFolder.isEmpty())
        path = QDir(QDir::fromNativeSeparators(defaultFolder)).filePath(path);
    const QFileInfo info(path);
    if (!info.exists()) return info.absoluteDir().exists() ? kFileNotFound : kPathNotFound;
    if (!defaultFolder.isEmpty() && !QFileInfo(QDir::fromNativeSeparators(defaultFolder)).isDir()) return kPathNotFound;
    if (!info.isReadable()) return kAccessDenied;

    if (info.isFile() && info.isExecutable()) {
        // A program: its own process with the parameters split into arguments (no shell).
        const QStringList arguments = QProcess::splitCommand(parameters);
        const QString folder = defaultFolder.isEmpty() ? info.absolutePath() : QDir::fromNativeSeparators(defaultFolder);
        return ILauncher::Current().StartProgram(info.absoluteFilePath(), arguments, folder) ? kOk : kBadFormat;
    }
    if (info.suffix().compare(QLatin1String("exe"), Qt::CaseInsensitive) == 0) return kBadFormat;
    if (!IsOpenVerb(verb)) return kNoAssociation;
    return ILauncher::Current().OpenDocument(QUrl::fromLocalFile(info.absoluteFilePath())) ? kOk : kNoAssociation;
}

} // namespace

ILauncher& ILauncher::Current() {
    if (g_launcher) return *g_launcher;
    static DesktopLauncher desktop;
    return desktop;
}

void ILauncher::Install(ILauncher* launcher) { g_launcher = launcher; }

QString ResultDescription(int result) {
    switch (result) {
    case 0:
    case 8: return QStringLiteral("Out of memory");
    case 2: return QStringLiteral("File not found");
    case 3: return QStringLiteral("Path not found");
    case 5: return QStringLiteral("Path/file access error");
    case 11: return QStringLiteral("The executable file is invalid or corrupt");
    case 26: return QStringLiteral("A sharing violation occurred.");
    case 27: return QStringLiteral("This file type does not have a valid file association.");
    case 28: return QStringLiteral("The file could not be opened due to time out.  Please try again in a moment.");
    case 29: return QStringLiteral("The file could not be opened because the DDE transaction failed.  Please try again in a moment.");
    case 30: return QStringLiteral("The file could not be opened because the target application is busy.  Please try again in a moment.");
    case 31: return QStringLiteral("No application is associated with this file type.");
    case 32: return QStringLiteral("The specified dynamic-link library was not found.");
    default: return QStringLiteral("An error occurred occurred whilst trying to open or print the selected file.");
    }
}

// The show state only chose how a window appears on the original desktop; programs started
// here appear as they choose, so it is accepted and not used.
bool ShellEx(const QString& file, int /*showState*/, const QString& parameters, const QString& defaultFolder,
             const QString& verb, QWidget* /*owner*/) {
    const int result = Start(file, parameters, defaultFolder, verb);
    if (result > 32) return true;
    throw AppError(result, QStringLiteral("MShellExecute.ShellEx"), ResultDescription(result));
}

namespace {

// The program the setting names; empty after the "not set" box.
QString ShellSetProgram(const QString& settingKey, const QString& what, const QString& title) {
    const QString program =
        MGlobals::GetSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings"), settingKey, QString()).trimmed();
    if (program.isEmpty())
        Ui::Prompt::Current().MsgBox(QStringLiteral("No ") + what + QStringLiteral(" is set. Enter its program in the setting ") +
                                         settingKey + QStringLiteral(" of section Settings."),
                                     Ui::Exclamation | Ui::OKOnly, title);
    return program;
}

} // namespace

QString FindConfiguredProgram(const QString& settingKey, const QString& what, const QString& title) {
    const QString program = ShellSetProgram(settingKey, what, title);
    if (program.isEmpty()) return QString();
    // A path names the file itself; a bare name is looked for on the search path, as the start
    // would look for it.
    const QFileInfo file(program);
    const bool found = program.contains(QLatin1Char('/')) ? file.isFile() && file.isExecutable()
                                                          : !QStandardPaths::findExecutable(program).isEmpty();
    if (found) return program;
    MDebug::LogMessage(QStringLiteral("MShellExecute.FindConfiguredProgram: no program ") + program, MDebug::Warning);
    Ui::Prompt::Current().MsgBox(QStringLiteral("The ") + what + QStringLiteral(" was not found:\n") + program +
                                     QStringLiteral("\n\nCorrect its program in the setting ") + settingKey +
                                     QStringLiteral(" of section Settings."),
                                 Ui::Exclamation | Ui::OKOnly, title);
    return QString();
}

bool StartConfiguredProgram(const QString& settingKey, const QString& what, const QStringList& arguments,
                            const QString& title) {
    const QString program = ShellSetProgram(settingKey, what, title);
    if (program.isEmpty()) return false;
    if (ILauncher::Current().StartProgram(program, arguments, QString())) return true;
    MDebug::LogMessage(QStringLiteral("MShellExecute.StartConfiguredProgram: cannot start ") + program, MDebug::Warning);
    Ui::Prompt::Current().MsgBox(QStringLiteral("The ") + what + QStringLiteral(" could not be started:\n") + program,
                                 Ui::Exclamation | Ui::OKOnly, title);
    return false;
}

} // namespace MShellExecute
