#pragma once
// A new measurement's set-up (the lamp, the old measurement closed, the chosen mode's Init and
// the hardware tree it builds) talks to the hub and waits for each reply with the event loop
// running. A click or a key arriving meanwhile reaches the window inside the set-up, on a tree
// and a mode only half made: a series or a wizard started from there would run nested in the
// set-up and send its hub commands between the set-up's own. So the set-up holds the run guard
// (Start, New, the hardware tree's actions and the starting items refuse as they do beside a
// run) and the measurement tree refuses the user's clicks until it has ended.
#include "RunGuard.h"
#include <optional>

class MeasurementSetUp {
public:
    // Takes the run guard: the caller has made sure no run holds it.
    MeasurementSetUp();
    ~MeasurementSetUp();
    MeasurementSetUp(const MeasurementSetUp&) = delete;
    MeasurementSetUp& operator=(const MeasurementSetUp&) = delete;

    // The set-up is over (also at the scope's end): the guard goes.
    void End();

    static bool UnderWay();

private:
    std::optional<RunGuard> m_guard;
    bool m_open = true;
};
