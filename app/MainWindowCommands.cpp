// The command dispatcher as the program's window uses it: the procedures the dispatcher
// reaches through this host, the bar's availability of each command, and the key preview.
#include "AFMain.h"
#include "CDAQCard.h"
#include "CommandDispatcher.h"
#include "MFileDataSets.h"
#include "MainWindowHost.h"
#include "ToolBarBinding.h"
#include "ToolBarModel.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>

void MainWindowHost::ConnectCommands() {
    m_commands = std::make_unique<CommandDispatcher>(m_window);
    CommandDispatcher::Procedures& p = m_commands->Procs;
    p.CloseMainWindow = [this] { return m_window.close(); };
    p.RefreshTCalPanel = [this] { RefreshTCalPanel(); };
    p.ReverseX = [this] { return fReverseX; };
    p.SetReverseX = [this](bool on) { fReverseX = on; };
    p.RatemeterCard = [this] { return sRatemeterCard; };
    p.BGRateInterval = [this] { return tmrBGRate->isActive() ? tmrBGRate->interval() : 0; };
    p.SetBGRateInterval = [this](qint32 ms) {
        if (ms <= 0) {
            tmrBGRate->stop();
        } else {
            tmrBGRate->setInterval(ms);
            tmrBGRate->start();
        }
    };
    p.HardwareTreeRefresh = [this] { m_window.UpdateHardwareTree(); };
    p.RemoveNodeGroup = [this](const QString& group) {
        if (m_window.SelectionProcs.RemoveNodeGroup) m_window.SelectionProcs.RemoveNodeGroup(group);
    };
    p.SetRateForTimerange = [this] {
        if (m_window.SelectionProcs.SetRateForTimerange) m_window.SelectionProcs.SetRateForTimerange();
    };
    p.StartBGRate = [this](const QString& channels) {
        if (m_window.CurveProcs.StartBGRate) m_window.CurveProcs.StartBGRate(channels);
    };
    p.StopBGRate = [this] {
        if (m_window.CurveProcs.StopBGRate) m_window.CurveProcs.StopBGRate();
    };
    p.GetFastMCSCal = [this](qint32 index) {
        return m_window.GraphProcs.GetFastMCSCal ? m_window.GraphProcs.GetFastMCSCal(index) : 0.0;
    };

    // The Trump card's ADC size goes through the card object, which hands it to the driver.
    p.TrumpSetADC = [this](qint32 size) {
        if (m_card) m_card->setADCSize(static_cast<qint16>(size));
    };
    // Files.
    p.SaveFile = [this] { m_window.SaveFile(); };
    p.SaveMeasurement = [this] { return MFile::SaveTCSPCFullFile(m_window); };
    p.LoadMeasurement = [this] { MFile::LoadTCSPCFullFile(m_window); };

    m_window.Commands = m_commands.get();
    if (m_window.abarBinding) {
        m_window.abarBinding->IsAvailable = [this](const QString& key) { return m_commands->IsAvailable(key); };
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
    return m_window.Commands->KeyDown(key->key(), key->modifiers());
}
