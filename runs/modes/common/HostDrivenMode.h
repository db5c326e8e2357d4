#pragma once
// What the host-driven modes share: the run is a loop of the mode's own inside the shared
// scan bracket, and Stop, Abort and Finish set the loop's flags, which end the run's waits.
#include "Mode.h"
#include "ScanLoop.h"

class HostDrivenMode : public Mode {
public:
    HostDrivenMode(ModeWindow& context, const ModeRow& row);
    StopEnd Stop() override;
    void Abort() override;
    void Finish() override;

protected:
    ScanLoop& Loop() { return m_loop; }

private:
    ScanLoop m_loop;
};
