#pragma once
// What the main window's frame (its bar, its keys) hands on to the rest of the program.
#include "Hook.h"
#include <functional>

class CommandDispatcher;

struct ShellState {
    // The command dispatcher of the window's tools and keys. It lives above the frame; the
    // window's host makes it and sets it here. Null (no host): a tool click is only logged.
    CommandDispatcher* Commands = nullptr;
    // Calls from the frame into subsystems built later. Unset: no settings dialog.
    struct ShellHookGroup : HookGroup {
        ShellHookGroup() : HookGroup("AFMain.Hooks") {}
        Hook<void(int page)> ShowSettingsAt{this, "ShowSettingsAt"};     // settings dialog, modal, at a page
    };
    ShellHookGroup Hooks;
};
