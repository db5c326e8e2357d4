// The background rate meters as the window's host gives them to the window: its rate timer,
// the period the load accepted, and the procedures the commands, the reset, the card tick and
// the curve operations call.
#include "AFMain.h"
#include "MainWindowHost.h"
#include <QTimer>

void MainWindowHost::ConnectRateMeters() {
    m_window.tmrBGRate = tmrBGRate;
    m_window.RatemeterPeriod = lRatemeterPeriod;
    connect(tmrBGRate, &QTimer::timeout, &m_window, &AFMain::tmrBGRate_Timer);
    m_window.CurveProcs.StartBGRate = [this](const QString& channels) {
        QString text = channels;
        m_window.StartBGRate(text);
    };
    m_window.CurveProcs.StopBGRate = [this] { m_window.StopBGRate(); };
    m_window.CurveProcs.RestartBGRate = [this] { m_window.RestartBGRate(); };
    m_window.AcquireProcs.UpdateRatemeters = [this] { m_window.UpdateRatemeters(); };
    m_window.SelectionProcs.SetRatemeterChannels = [this](const QString& channels) { m_window.SetRatemeterChannels(channels); };
}
