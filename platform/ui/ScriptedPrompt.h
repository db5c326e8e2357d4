#pragma once
// The prompt double for tests: answers come from one ordered queue, every question is recorded
// (kind, text, style, title and the file request), and a question with no answer queued, or
// of another kind than the next answer, throws ScriptedPromptError so a missing script line
// fails the test loudly instead of hanging on a real widget.
#include "Prompt.h"
#include <QDialog>
#include <QStringList>
#include <deque>
#include <functional>
#include <stdexcept>
#include <variant>
#include <vector>

namespace Ui {

class ScriptedPromptError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

class ScriptedPrompt : public Prompt {
public:
    enum class Kind { MsgBox, InputBox, OpenFile, SaveFile, ShowModal };
    struct Ask {
        Kind kind;
        QString Text;          // message text, input prompt, or the dialog's window title for ShowModal
        int Style = 0;         // message boxes
        QString Title;         // caption (file dialogs: the request's title)
        QString DefaultText;   // input boxes
        FileRequest Request;   // file dialogs
        QString DialogClass;   // ShowModal: the dialog's class name
    };
    using ModalHandler = std::function<int(QDialog&)>;

    // Installs itself as the current prompt when asked to, and uninstalls on destruction.
    explicit ScriptedPrompt(bool install = true);
    ~ScriptedPrompt() override;

    void QueueMsgBox(int result);
    void QueueInput(std::optional<QString> text);
    void QueueOpenFile(std::optional<QString> path);
    void QueueSaveFile(std::optional<QString> path);
    void QueueModal(int result);
    void QueueModal(ModalHandler handler);   // may drive the dialog (set fields, call Apply)

    const std::vector<Ask>& Asks() const { return m_asks; }
    const Ask& LastAsk() const;              // throws when nothing was asked
    QStringList MsgBoxTexts() const;         // the texts of the message boxes asked, in order
    size_t Pending() const { return m_answers.size(); }
    void Clear();

    int MsgBox(const QString& text, int style = OKOnly, const QString& title = QString()) override;
    std::optional<QString> InputBox(const QString& prompt, const QString& title = QString(),
                                    const QString& defaultText = QString()) override;
    std::optional<QString> OpenFile(const FileRequest& request) override;
    std::optional<QString> SaveFile(const FileRequest& request) override;
    int ShowModal(QDialog& dialog) override;

    static const char* KindName(Kind kind);

private:
    using Value = std::variant<int, std::optional<QString>, ModalHandler>;
    struct Answer { Kind kind; Value value; };
    Answer Take(const Ask& ask);

    std::deque<Answer> m_answers;
    std::vector<Ask> m_asks;
    bool m_installed;
};

} // namespace Ui
