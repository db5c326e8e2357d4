#pragma once
// The one seam through which the program asks the user anything: message boxes, input boxes,
// file dialogs and modal shows. The Qt implementation shows real widgets; the scripted double
// (ScriptedPrompt) answers from a queue and records what was asked, so run logic is tested
// headless.
#include <QString>
#include <functional>
#include <optional>

class QDialog;

namespace Ui {

// Message-box style: buttons + icon + default button, combined by addition as the program
// has always passed them.
enum MsgStyle : int {
    OKOnly = 0, OKCancel = 1, AbortRetryIgnore = 2, YesNoCancel = 3, YesNo = 4, RetryCancel = 5,
    Critical = 16, Question = 32, Exclamation = 48, Information = 64,
    DefaultButton1 = 0, DefaultButton2 = 256, DefaultButton3 = 512,
    ApplicationModal = 0, SystemModal = 4096,
};
// Message-box answers.
enum MsgResult : int { OK = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

// Common-dialog flags the program passes (2052 for saving, 6148 for opening).
enum FileFlags : int {
    ReadOnlyFlag = 0x1, OverwritePrompt = 0x2, HideReadOnly = 0x4, AllowMultiSelect = 0x200,
    PathMustExist = 0x800, FileMustExist = 0x1000, CreatePrompt = 0x2000,
};

struct FileRequest {
    QString Title;
    QString Filter;        // "Data set (*.evq)|*.evq|All files (*.*)|*.*" as the program writes it
    int FilterIndex = 1;   // 1-based
    QString InitialDir;
    QString FileName;      // proposed name
    QString DefaultExt;
    int Flags = 0;
};

class Prompt {
public:
    virtual ~Prompt() = default;
    // Shows a message box; returns the button pressed (MsgResult).
    virtual int MsgBox(const QString& text, int style = OKOnly, const QString& title = QString()) = 0;
    // An input box; nullopt when cancelled.
    virtual std::optional<QString> InputBox(const QString& prompt, const QString& title = QString(),
                                            const QString& defaultText = QString()) = 0;
    // File dialogs; nullopt when cancelled, otherwise the chosen path.
    virtual std::optional<QString> OpenFile(const FileRequest& request) = 0;
    virtual std::optional<QString> SaveFile(const FileRequest& request) = 0;
    // Shows a dialog modally and returns its result code (QDialog::Accepted / Rejected).
    virtual int ShowModal(QDialog& dialog) = 0;

    // The prompt in use: the Qt implementation unless a test installed another.
    static Prompt& Current();
    static void Install(Prompt* prompt); // nullptr restores the Qt implementation

    // A window that stays above all others (a splash) would hide the program's boxes: it
    // steps aside while one is up. `aside` runs before the first box or dialog shows, `back`
    // after the last one has gone (boxes opened from a dialog count once). Empty functions
    // remove them.
    static void SetStepAside(std::function<void()> aside, std::function<void()> back);
    // Every question makes the program wait for the user, for as long as they like: `waiting`
    // runs before each box or dialog shows (also one opened from a dialog), `answered` once it
    // has gone, so that what the program put off until later need not wait with it. `waiting`
    // may ask a question of its own. Empty functions remove them.
    static void SetUserWait(std::function<void()> waiting, std::function<void()> answered);

    // Held by every question of an implementation for as long as its box or dialog is up, and
    // by a wait for the user that no box of the seam shows (another program the user works in
    // while the program waits for it to end): the program waits for the user as for a box.
    class Showing {
    public:
        Showing();
        ~Showing();
        Showing(const Showing&) = delete;
        Showing& operator=(const Showing&) = delete;
    };
};

} // namespace Ui
