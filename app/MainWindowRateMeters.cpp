// The background rate meters as the window's host gives them to the window: its rate timer,
// the period the load accepted, and the procedures the card tick and the reset call.
#include "AFMain.h"
#include "MainWindowHost.h"
#include <QTimer>

void MainWindowHost::ConnectRateMeters() {
    m_window.tmrBGRate = tmrBGRate;
    m_window.RatemeterPeriod = lRatemeterPeriod;
    connect(tmrBGRate, &QTimer::timeout, &m_window, &AFMain::tmrBGRate_Timer);
    m_window.AcquireProcs.UpdateRatemeters = [this] { m_window.UpdateRatemeters(); };
    m_window.SelectionProcs.SetRatemeterChannels = [this](const QString& channels) { m_window.SetRatemeterChannels(channels); };
}
