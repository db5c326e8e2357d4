#pragma once
// Opening a file with the desktop's application for it, or starting a program. Programs are
// started directly (program and argument list apart, never through a shell); documents and
// folders are opened through the desktop services. Outside programs the user relies on (the
// analysis program, the text editor) are named by settings and refused with a message while
// their setting is empty.
#include <QString>
#include <QStringList>

class QUrl;
class QWidget;

namespace MShellExecute {

// Window show states as callers pass them.
enum ShowState : int { SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOWMINIMIZED = 2, SW_SHOWMAXIMIZED = 3 };

// The desktop services ShellEx uses; tests install a double so nothing really starts.
class ILauncher {
public:
    virtual ~ILauncher() = default;
    virtual bool StartProgram(const QString& program, const QStringList& arguments, const QString& workingDir) = 0;
    virtual bool OpenDocument(const QUrl& url) = 0;

    static ILauncher& Current();
    static void Install(ILauncher* launcher);   // nullptr restores the desktop's
};

// Starts the file with the verb ("open" opens a document, starts a program). Returns True on
// success; otherwise raises AppError(result, "MShellExecute.ShellEx", ResultDescription(result)).
bool ShellEx(const QString& file, int showState = SW_SHOWNORMAL, const QString& parameters = QString(),
             const QString& defaultFolder = QString(), const QString& verb = QStringLiteral("open"),
             QWidget* owner = nullptr);
// The text of a failed start's result code.
QString ResultDescription(int result);

// Settings (section Settings) naming the outside programs.
inline constexpr const char* AnalysisProgramSetting = "AnalysisProgram";
inline constexpr const char* TextEditorSetting = "TextEditor";

// Starts the program named by the setting with the arguments. An empty setting is refused with
// "No <what> is set. ..." (title as given); a program that does not start is reported too.
// Returns True when the program started.
bool StartConfiguredProgram(const QString& settingKey, const QString& what, const QStringList& arguments,
                            const QString& title);
// The program the setting names when it is there to start (a path to an executable file, or a
// name found on the search path); otherwise says why (not set, not found) and answers "".
QString FindConfiguredProgram(const QString& settingKey, const QString& what, const QString& title);

} // namespace MShellExecute
