#pragma once
// What the main window's frame (its bar, its keys) hands on to the rest of the program.

class CommandDispatcher;

struct ShellState {
    // The command dispatcher of the window's tools and keys, and of the status-bar panels and
    // tree nodes that open the settings dialog. It lives above the frame; the window's host
    // makes it and sets it here. Null (no host): a tool click is only logged, and the panels
    // open nothing.
    CommandDispatcher* Commands = nullptr;
};
