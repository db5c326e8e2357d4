#pragma once
// What a left click on an item of the measurement tree does, decided in one place by its mode:
// the mode's item click runs it, and the tree's keys ask the same answer whether the click opens
// a window (a wizard, a box, the microscope's photo) before they run it, so the two never part.
#include <functional>
#include <utility>

struct LeftClick {
    // A click that does nothing.
    LeftClick() = default;
    // A click that shows something in the main window (a curve, the panels).
    static LeftClick Shows(std::function<void()> run) { return LeftClick(false, std::move(run)); }
    // A click that opens a window or a box.
    static LeftClick Opens(std::function<void()> run) { return LeftClick(true, std::move(run)); }

    bool OpensWindow() const { return m_opensWindow; }
    void Run() const {
        if (m_run) m_run();
    }

private:
    LeftClick(bool opensWindow, std::function<void()> run) : m_opensWindow(opensWindow), m_run(std::move(run)) {}
    bool m_opensWindow = false;
    std::function<void()> m_run;
};
