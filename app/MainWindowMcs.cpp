// The multiscaler cards and the windows around them as the program's window reaches them: the
// rate meters, the hub diagnostics, and leaving the cards at shutdown.
#include "AFMain.h"
#include "AFMain_GraphSupport.h"
#include "AFMain_McsParams.h"
#include "CDAQCard.h"
#include "CKVHub.h"
#include "CTreeItem.h"
#include "CommandDispatcher.h"
#include "FDiagnostics.h"
#include "FRatemeters.h"
#include "ITavorin.h"
#include "MGlobalsTables.h"
#include "MP788x.h"
#include "MainWindowHost.h"
#include "Prompt.h"

void MainWindowHost::ConnectMcsWindows() {
    CommandDispatcher::Procedures& p = m_commands->Procs;
    p.ShowRatemeters = [this] {
        RatemeterSurroundings around;
        around.Source = sRatemeterCard;
        around.Mode = MGlobals::CurrentMode;
        around.GetRatemeter = [this](qint16 meter) { return m_card ? m_card->GetRatemeter(meter) : 0; };
        around.TDCSetIntegrationTime = [this](qint32 code) {
            if (m_card) m_card->TDCSetIntegrationTime(code);
        };
        around.LaserClockDiv = [this] { return m_tavorin && m_tavorin->fConnected() ? m_tavorin->ClockDiv() : 0; };
        around.SampleThermoTimer = tmrSampleThermo;
        FRatemeters window(around, &m_window);
        Ui::Prompt::Current().ShowModal(window);
    };
    p.ShowDiagnostics = [this] {
        // One diagnostics window at a time, beside the main window.
        if (auto* open = m_window.findChild<FDiagnostics*>()) {
            open->raise();
            open->activateWindow();
            return;
        }
        DiagnosticsSurroundings around;
        around.Hub = dynamic_cast<CKVHub*>(m_hub.get());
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
    };
}

void MainWindowHost::ConnectMultiscalerLeave() {
    if (Procedures.LeaveMultiscaler) return;
    Procedures.LeaveMultiscaler = [](const QString& card) {
        MP788x::Card c = MP788x::Card::None;
        if (card == QLatin1String("P7886")) c = MP788x::Card::P7886;
        else if (card == QLatin1String("P7887")) c = MP788x::Card::P7887;
        else if (card == QLatin1String("P7888")) c = MP788x::Card::P7888;
        if (c != MP788x::Card::None) MP788x::Library(c).Leave();
    };
}
