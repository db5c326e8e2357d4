// The background rate meters as the window's host gives them to the window: its rate timer and
// its timeout (the period the load accepted is the window's own).
#include "AFMain.h"
#include "MainWindowHost.h"
#include <QTimer>

void MainWindowHost::ConnectRateMeters() {
    m_window.tmrBGRate = tmrBGRate;
    connect(tmrBGRate, &QTimer::timeout, &m_window, &AFMain::tmrBGRate_Timer);
}
