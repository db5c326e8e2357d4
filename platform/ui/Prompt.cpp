#include "Prompt.h"
#include "QtPrompt.h"

namespace Ui {

namespace {
Prompt* g_installed = nullptr;
std::function<void()> g_aside;
std::function<void()> g_back;
std::function<void()> g_waiting;
std::function<void()> g_answered;
int g_showing = 0;   // boxes and dialogs up now
}

Prompt& Prompt::Current() {
    if (g_installed) return *g_installed;
    static QtPrompt qtPrompt;
    return qtPrompt;
}

void Prompt::Install(Prompt* prompt) { g_installed = prompt; }

void Prompt::SetStepAside(std::function<void()> aside, std::function<void()> back) {
    g_aside = std::move(aside);
    g_back = std::move(back);
}

void Prompt::SetUserWait(std::function<void()> waiting, std::function<void()> answered) {
    g_waiting = std::move(waiting);
    g_answered = std::move(answered);
}

Prompt::Showing::Showing() {
    if (g_waiting) {
        try {
            g_waiting();
        } catch (...) {
            // The question is not asked: what was put aside for it comes back.
            if (g_answered) g_answered();
            throw;
        }
    }
    if (g_showing++ != 0 || !g_aside) return;
    try {
        g_aside();
    } catch (...) {
        // A window that cannot step aside does not keep the question from being asked.
    }
}

Prompt::Showing::~Showing() {
    if (--g_showing == 0 && g_back) {
        try {
            g_back();
        } catch (...) {
            // Nor does one that cannot come back fail it.
        }
    }
    if (g_answered) {
        try {
            g_answered();
        } catch (...) {
            // What the program put aside goes on as it can.
        }
    }
}

} // namespace Ui
