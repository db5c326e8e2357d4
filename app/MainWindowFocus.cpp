// The focus scan as the window's command reaches it: the scan runs inside the click, with the
// MCS settings the window keeps.
#include "AFMain.h"
#include "AFMain_FocusScan.h"
#include "CommandDispatcher.h"
#include "MGlobalsSettings.h"
#include "MainWindowHost.h"
#include <QTimer>

void MainWindowHost::ConnectFocusScan() {
    m_commands->Procs.FocusScan = [this] {
        FocusScanRun::Surroundings around;
        around.MCSCountMode = [this] { return m_commands->Procs.MCSCountMode ? m_commands->Procs.MCSCountMode() : 0; };
        around.MCSSyncOutBetween = [] {
            return MGlobals::GetSettingBool(QStringLiteral("Settings\\MCS"), QStringLiteral("SyncOutBetween"), false);
        };
        around.BGRateTimerEnabled = [this] { return tmrBGRate && tmrBGRate->isActive(); };
        FocusScanRun(m_window, around).Run();
    };
}
