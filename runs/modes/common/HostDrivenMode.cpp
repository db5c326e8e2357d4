/*
 * Stop, Abort and Finish each set one flag on the mode's scan loop and return; Stop always answers
 * Full.
 */
#include "HostDrivenMode.h"

HostDrivenMode::HostDrivenMode(ModeWindow& context, const ModeRow& row) : Mode(context, row), m_loop(context) {}

Mode::StopEnd HostDrivenMode::Stop() {
    m_loop.RequestStop();
    return StopEnd::Full;
}

void HostDrivenMode::Abort() { m_loop.RequestAbort(); }

void HostDrivenMode::Finish() { m_loop.RequestFinish(); }
