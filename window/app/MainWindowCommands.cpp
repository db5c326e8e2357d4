// The command dispatcher as the program's window uses it: made with this host, the bar's
// availability of each command, and the key preview.
#include "AFMain.h"
#include "ErrorBoundary.h"
#include "CommandDispatcher.h"
#include "DesktopKeys.h"
#include "MainWindowHost.h"
#include "ToolBarBinding.h"
#include "ToolBarModel.h"

#include <QApplication>
#include <QKeyEvent>

void MainWindowHost::ConnectCommands() {
    m_commands = std::make_unique<CommandDispatcher>(m_window, this);
    m_window.Commands = m_commands.get();
    if (m_window.abarBinding) {
        m_window.abarBinding->UnavailableReason = [this](const QString& key) { return m_commands->UnavailableReason(key); };
        m_window.abarBinding->SyncAll();
    }
    // The window sees every key before the control that has the focus, after the desktop's
    // keys have marked a held key's repeats.
    Ui::ListenToKeys(this);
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
