#pragma once
// What the main window's frame (its bar, its keys) hands on to the rest of the program.
#include <QString>
#include <Qt>
#include <functional>

class Tool;

struct ShellState {
    // Calls from the frame into subsystems built later. Unset hooks fall back to "nothing
    // there": card idle, graph in cursor mode, no settings dialog, no hardware node.
    struct ShellHooks {
        std::function<bool()> CardIsRunning;              // CDAQCard.IsRunning
        std::function<int()> GraphTrackMode;              // 2 cursor, 3-5 pan XY/X/Y, 6-8 zoom XY/X/Y
        std::function<void(int mode)> SetGraphTrackMode;  // also restores the default pointer
        std::function<int()> CurrentPlotIndex;            // plot index of the current tree item
        std::function<void(int page)> ShowSettingsAt;     // settings dialog, modal, at a page
        std::function<bool(const QString& key)> ClickHardwareNode;  // False: no such node
        // The command dispatcher (it lives above the frame): every tool click goes to it.
        std::function<void(Tool* tool)> ToolClick;
    };
    ShellHooks Hooks;
    // The key handler (key preview): True when the key was used up. Set by the host.
    std::function<bool(int key, Qt::KeyboardModifiers modifiers)> KeyCommand;
};
