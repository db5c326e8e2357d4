/*
 * Gives the hub link its view of the main window: the sample thermometer timer, the Start tool,
 * the hardware tree refresh and the check for a modal wait.
 */
#include "WindowHubHost.h"
#include "AFMain.h"
#include "Tool.h"
#include "ToolBarModel.h"
#include "UserWaits.h"
#include <QTimer>

namespace {

// Returns null when the window has no main bar or the bar has no Start tool.
Tool* StartTool(const AFMain& window) {
    return window.abarMain ? window.abarMain->FindTool(QStringLiteral("Start")) : nullptr;
}

} // namespace

bool WindowHubHost::SampleThermoTimerEnabled() const { return m_thermometer && m_thermometer->isActive(); }

void WindowHubHost::SetSampleThermoTimerEnabled(bool enabled)
{
    // Without a thermometer timer, the call does nothing.
    if (!m_thermometer) return;
    if (enabled) m_thermometer->start();
    else m_thermometer->stop();
}

bool WindowHubHost::StartToolEnabled() const
{
    // A missing Start tool reads as disabled, and a call to set it is ignored.
    const Tool* t = StartTool(m_window);
    return t && t->Enabled();
}

void WindowHubHost::SetStartToolEnabled(bool enabled)
{
    if (Tool* t = StartTool(m_window)) t->SetEnabled(enabled);
}

void WindowHubHost::UpdateHardwareTree() { m_window.UpdateHardwareTree(); }

bool WindowHubHost::AWindowWaitsForTheUser() const { return UserWaits::AWindowWaitsForTheUser(); }
