// The command dispatcher as the program's window uses it: the procedures this host gives it,
// the bar's availability of each command, and the key preview.
#include "AFMain.h"
#include "ErrorBoundary.h"
#include "AFMain_TresDocument.h"
#include "AFMain_TresFile.h"
#include "FTRES3D.h"
#include "TresDataSet.h"
#include "AFMain_MicroScan.h"
#include "MicroScanDocument.h"
#include "CommandDispatcher.h"
#include "MainWindowHost.h"
#include "ToolBarBinding.h"
#include "ToolBarModel.h"

#include <QApplication>
#include <QKeyEvent>

void MainWindowHost::ConnectCommands() {
    // The dispatcher calls the window, this host and the instruments itself; what it reaches
    // through its procedures is what other subsystems add.
    m_commands = std::make_unique<CommandDispatcher>(m_window, this);

    // The TRES document's commands.
    CommandDispatcher::CommandHookGroup& h = m_commands->Hooks;
    AFMain& w = m_window;
    h.TRES_LoadFile = [&w](const QString& file) { TRES_LoadFile(w, file); };
    h.TRES_FileName = [&w] { return TresFileOf(w).sTRESFilename; };
    h.TRES_SliceClicked = [&w] { TRES_SliceClicked(w); };
    h.TRES_DeleteAllSlices = [&w] { TRES_DeleteAllSlices(w); };
    h.TRES_BuildTreeSetMode = [&w] { TRES_BuildTreeSetMode(w); };
    h.TRES_BuildTreePairMode = [&w] { TRES_BuildTreePairMode(w); };
    h.TRES_PlotSlices = [&w](qint32 hItem) { TRES_PlotSlices(w, hItem); };
    h.TRES_WriteSliceName = [&w](const QString& stream, const QString& name) { TresFileOf(w).WriteSliceText(stream, name); };
    h.TRES3DShown = [&w] { return w.frmTRES3D && w.frmTRES3D->isVisible(); };
    h.SetTRES3DZLog = [&w](bool zLog) {
        if (auto* view = qobject_cast<FTRES3D*>(w.frmTRES3D.data())) view->SetIsZLog(zLog);
    };

    m_window.Commands = m_commands.get();
    m_commands->Hooks.MicroScan_LoadFile = [this](const QString& file) { WindowMicroScan(m_window).MicroScan_LoadFile(file); };
    if (m_window.abarBinding) {
        m_window.abarBinding->UnavailableReason = [this](const QString& key) { return m_commands->UnavailableReason(key); };
        m_window.abarBinding->SyncAll();
    }
    // The window sees every key before the control that has the focus.
    qApp->installEventFilter(this);
}

bool MainWindowHost::PreviewKey(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !m_window.Commands) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // Each key once: the event filter also sees the key again on its way up to the parents.
    if (!widget || widget->window() != &m_window || (widget != QApplication::focusWidget() && widget != &m_window))
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // The window's keyboard commands are entries of their own, inside the error boundary.
    bool taken = false;
    ErrorBoundary::Run(QStringLiteral("AFMain.Form_KeyDown"), [&] { taken = m_window.Commands->KeyDown(key->key(), key->modifiers()); });
    return taken;
}
