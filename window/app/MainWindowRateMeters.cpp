// The background rate meters as the window's host gives them to the window: its rate timer and
// its timeout (the period the load accepted is the window's own).
#include "AFMain.h"
#include "ErrorBoundary.h"
#include "MainWindowHost.h"
#include <QTimer>

void MainWindowHost::ConnectRateMeters() {
    m_window.tmrBGRate = tmrBGRate;
    connect(tmrBGRate, &QTimer::timeout, &m_window,
            [this] { ErrorBoundary::Run(QStringLiteral("AFMain.tmrBGRate_Timer"), [this] { m_window.tmrBGRate_Timer(); }); });
}
