// The background rate meters as the window's host gives them to the window: its rate timer and
// the period the load accepted.
#include "AFMain.h"
#include "MainWindowHost.h"
#include <QTimer>

void MainWindowHost::ConnectRateMeters() {
    m_window.tmrBGRate = tmrBGRate;
    m_window.RatemeterPeriod = lRatemeterPeriod;
    connect(tmrBGRate, &QTimer::timeout, &m_window, &AFMain::tmrBGRate_Timer);
}
