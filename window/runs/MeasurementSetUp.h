#pragma once
// A new measurement's set-up (the lamp, the old measurement closed, the chosen mode's Init and
// the hardware tree it builds) talks to the hub and waits for each reply with the event loop
// running. A click or a key arriving meanwhile reaches the window inside the set-up, on a tree
// and a mode only half made: a series or a wizard started from there would run nested in the
// set-up and send its hub commands between the set-up's own. So the set-up holds the run guard
// (Start, New, the hardware tree's actions and the starting items refuse as they do beside a
// run), the measurement tree's clicks are refused, and a selection made meanwhile is shown once
// the set-up has ended.
#include "RunGuard.h"
#include <optional>

class AFMain;

class MeasurementSetUp {
public:
    // Takes the run guard: the caller has made sure no run holds it.
    explicit MeasurementSetUp(AFMain& w);
    ~MeasurementSetUp();
    MeasurementSetUp(const MeasurementSetUp&) = delete;
    MeasurementSetUp& operator=(const MeasurementSetUp&) = delete;

    // The set-up is over: the guard goes, and the item selected meanwhile is shown.
    void End();

    static bool UnderWay();
    // A selection of the tree's that came while the set-up was under way, shown at its end.
    static void DeferSelection();

private:
    void Release();

    AFMain& m_w;
    std::optional<RunGuard> m_guard;
    bool m_open = true;
};
