// The windows the commands open: the foreground rate meters, the hub diagnostics, the focus
// scan and the settings dialog at a page, each given what it works with from the window, its
// card and its instrument objects.
#include "CommandDispatcher.h"
#include "AFMain_ModeHost.h"
#include "ModeRow.h"

#include "AFMain.h"
#include "AFMain_FocusScan.h"
#include "AFMain_GraphSupport.h"
#include "CDAQCard.h"
#include "ITDCCardRole.h"
#include "CKVHub.h"
#include "CTreeItem.h"
#include "FDiagnostics.h"
#include "FRatemeters.h"
#include "IInstrumentObjects.h"
#include "ITavorin.h"
#include "MDebug.h"
#include "MGlobalsSettings.h"
#include "MGlobalsTables.h"
#include "MainWindowHost.h"
#include "Prompt.h"
#include <QTimer>
#include <algorithm>

void CommandDispatcher::ShowSettingsAt(qint32 page) {
    if (!m_host) {
        MDebug::LogMessage(QStringLiteral("AFMain.ShowSettings: the settings dialog needs ") + NeedsHost(*this), MDebug::Warning);
        return;
    }
    m_host->ShowSettings(page);
}

void CommandDispatcher::ShowRatemeters() {
    RatemeterSurroundings around;
    around.Source = m_window.Instruments ? m_window.Instruments->RateCounterCard() : QString();
    around.McsCountMode = PresentRow(m_window).RatesByMcsCountMode;
    around.GetRatemeter = [this](qint16 meter) { return m_window.DAQCard ? m_window.DAQCard->GetRatemeter(meter) : 0; };
    around.TDCSetIntegrationTime = [this](qint32 code) {
        if (ITDCCardRole* tdc = m_window.DAQCard ? m_window.DAQCard->TDCCard() : nullptr) tdc->SetIntegrationTime(code);
    };
    around.LaserClockDiv = [this] {
        ITavorin* laser = m_window.Instruments ? m_window.Instruments->Tavorin() : nullptr;
        return laser && laser->fConnected() ? laser->ClockDiv() : 0;
    };
    around.SampleThermoTimer = m_host ? m_host->tmrSampleThermo : nullptr;
    FRatemeters window(around, &m_window);
    Ui::Prompt::Current().ShowModal(window);
}

void CommandDispatcher::ShowDiagnostics() {
    // One diagnostics window at a time, beside the main window.
    if (auto* open = m_window.findChild<FDiagnostics*>()) {
        open->raise();
        open->activateWindow();
        return;
    }
    DiagnosticsSurroundings around;
    around.Hub = dynamic_cast<CKVHub*>(m_window.Instruments ? m_window.Instruments->KVHub() : nullptr);
    around.CurrentCurve = [this] {
        std::vector<float> curve;
        const auto item = AFMainGraph::CurrentItem(m_window);
        if (!item) return curve;
        const VbArray<float> data = item->Data();
        if (!data.IsDimensioned()) return curve;
        curve.assign(static_cast<size_t>(std::max(0, data.UBound()) + 1), 0.0f);
        for (qint32 i = std::max(0, data.LBound()); i <= data.UBound(); ++i) curve[static_cast<size_t>(i)] = data(i);
        return curve;
    };
    auto* window = new FDiagnostics(around, &m_window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
}

void CommandDispatcher::FocusScan() {
    // The scan runs inside the click, with the MCS settings the window keeps.
    FocusScanRun::Surroundings around;
    around.MCSCountMode = [this] { return qint32(m_window.iMCSCountMode); };
    around.MCSSyncOutBetween = [] {
        return MGlobals::GetSettingBool(QStringLiteral("Settings\\MCS"), QStringLiteral("SyncOutBetween"), false);
    };
    // Without the background timer (a window without its host) the window's own flag says.
    if (QTimer* timer = m_window.tmrBGRate) around.BGRateTimerEnabled = [timer] { return timer->isActive(); };
    FocusScanRun(m_window, around).Run();
}
