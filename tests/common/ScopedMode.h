#pragma once
// The present measurement mode of a window under test, for the life of the helper: the
// window's mode object made for the mode as New makes it (its row answers every question about
// the mode), and the window's earlier object put back at the end. Tests set the present mode
// only through it; a fixture keeps one in a std::optional and emplaces the mode a test needs.
#include "AFMain.h"
#include "AFMain_ModeHost.h"
#include "Mode.h"
#include "ModeRow.h"
#include <memory>

class ScopedMode {
public:
    ScopedMode(AFMain& w, qint16 mode) : m_w(w), m_previous(w.CurrentModeObject) { MakeActiveMode(w, mode); }
    ~ScopedMode() { RestoreActiveMode(m_w, std::move(m_previous)); }
    ScopedMode(const ScopedMode&) = delete;
    ScopedMode& operator=(const ScopedMode&) = delete;

private:
    AFMain& m_w;
    std::shared_ptr<Mode> m_previous;
};

// The present mode's number of a window under test.
inline qint16 PresentMode(const AFMain& w) { return PresentRow(w).Number; }
