#include "ScriptedPrompt.h"

namespace Ui {

ScriptedPrompt::ScriptedPrompt(bool install) : m_installed(install) {
    if (install) Prompt::Install(this);
}

ScriptedPrompt::~ScriptedPrompt() {
    if (m_installed && &Prompt::Current() == this) Prompt::Install(nullptr);
}

const char* ScriptedPrompt::KindName(Kind kind) {
    switch (kind) {
    case Kind::MsgBox: return "MsgBox";
    case Kind::InputBox: return "InputBox";
    case Kind::OpenFile: return "OpenFile";
    case Kind::SaveFile: return "SaveFile";
    case Kind::ShowModal: return "ShowModal";
    }
    return "?";
}

void ScriptedPrompt::QueueMsgBox(int result) { m_answers.push_back({Kind::MsgBox, result}); }
void ScriptedPrompt::QueueInput(std::optional<QString> text) { m_answers.push_back({Kind::InputBox, std::move(text)}); }
void ScriptedPrompt::QueueOpenFile(std::optional<QString> path) { m_answers.push_back({Kind::OpenFile, std::move(path)}); }
void ScriptedPrompt::QueueSaveFile(std::optional<QString> path) { m_answers.push_back({Kind::SaveFile, std::move(path)}); }
void ScriptedPrompt::QueueModal(int result) { m_answers.push_back({Kind::ShowModal, result}); }
void ScriptedPrompt::QueueModal(ModalHandler handler) { m_answers.push_back({Kind::ShowModal, std::move(handler)}); }

QStringList ScriptedPrompt::MsgBoxTexts() const {
    QStringList out;
    for (const Ask& a : m_asks)
        if (a.kind == Kind::MsgBox) out << a.Text;
    return out;
}

const ScriptedPrompt::Ask& ScriptedPrompt::LastAsk() const {
    if (m_asks.empty()) throw ScriptedPromptError("ScriptedPrompt: nothing was asked");
    return m_asks.back();
}

void ScriptedPrompt::Clear() {
    m_answers.clear();
    m_asks.clear();
}

ScriptedPrompt::Answer ScriptedPrompt::Take(const Ask& ask) {
    m_asks.push_back(ask);
    const QString what = QStringLiteral("%1 \"%2\" (title \"%3\", style %4)")
                             .arg(QLatin1String(KindName(ask.kind)), ask.Text, ask.Title).arg(ask.Style);
    if (m_answers.empty())
        throw ScriptedPromptError(("ScriptedPrompt: no answer queued for " + what).toStdString());
    if (m_answers.front().kind != ask.kind)
        throw ScriptedPromptError(("ScriptedPrompt: next answer is for " + QLatin1String(KindName(m_answers.front().kind)) +
                                   ", but asked " + what).toStdString());
    Answer answer = std::move(m_answers.front());
    m_answers.pop_front();
    return answer;
}

int ScriptedPrompt::MsgBox(const QString& text, int style, const QString& title) {
    const Showing showing;   // as the real box would be up
    Ask ask{Kind::MsgBox, text, style, title, {}, {}, {}};
    return std::get<int>(Take(ask).value);
}

std::optional<QString> ScriptedPrompt::InputBox(const QString& prompt, const QString& title, const QString& defaultText) {
    const Showing showing;   // as the real box would be up
    Ask ask{Kind::InputBox, prompt, 0, title, defaultText, {}, {}};
    return std::get<std::optional<QString>>(Take(ask).value);
}

std::optional<QString> ScriptedPrompt::OpenFile(const FileRequest& request) {
    const Showing showing;   // as the real box would be up
    Ask ask{Kind::OpenFile, request.Title, request.Flags, request.Title, {}, request, {}};
    return std::get<std::optional<QString>>(Take(ask).value);
}

std::optional<QString> ScriptedPrompt::SaveFile(const FileRequest& request) {
    const Showing showing;   // as the real box would be up
    Ask ask{Kind::SaveFile, request.Title, request.Flags, request.Title, {}, request, {}};
    return std::get<std::optional<QString>>(Take(ask).value);
}

int ScriptedPrompt::ShowModal(QDialog& dialog) {
    const Showing showing;   // as the real box would be up
    Ask ask{Kind::ShowModal, dialog.windowTitle(), 0, dialog.windowTitle(), {}, {},
            QString::fromLatin1(dialog.metaObject()->className())};
    Answer answer = Take(ask);
    if (auto* handler = std::get_if<ModalHandler>(&answer.value)) return (*handler)(dialog);
    const int result = std::get<int>(answer.value);
    dialog.setResult(result);
    return result;
}

} // namespace Ui
