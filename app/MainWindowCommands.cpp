// The command dispatcher as the program's window uses it: the procedures this host gives it,
// the bar's availability of each command, and the key preview.
#include "AFMain.h"
#include "CDAQCard.h"
#include "ICardDriver.h"
#include "CommandDispatcher.h"
#include "CKVHub.h"
#include "FMRV.h"
#include "FMotorControl.h"
#include "FStirrers.h"
#include "FSyncMode.h"
#include "ICelvista.h"
#include "IDevices.h"
#include "IQV.h"
#include "FTACRange.h"
#include "FTurretControl.h"
#include "FTavorin.h"
#include "FBrevita.h"
#include "FLightSource.h"
#include "CDAQCard.h"
#include "Prompt.h"
#include "MFileDataSets.h"
#include "MainWindowHost.h"
#include "ToolBarBinding.h"
#include "ToolBarModel.h"

#include <QApplication>
#include <QKeyEvent>

void MainWindowHost::ConnectCommands() {
    // The dispatcher calls the window, this host and the instruments itself; what it reaches
    // through its procedures is what other subsystems add.
    m_commands = std::make_unique<CommandDispatcher>(m_window, this);
    CommandDispatcher::Procedures& p = m_commands->Procs;
    // The full measurement file.
    p.SaveMeasurement = [this] { return MFile::SaveTCSPCFullFile(m_window); };
    p.LoadMeasurement = [this] { MFile::LoadTCSPCFullFile(m_window); };
    // Instrument templates and the smart settings applied before an acquisition.
    p.SaveInstTemplate = [this] { m_window.SaveInstTemplate(); };
    p.LoadInstTemplate = [this] { m_window.LoadInstTemplate(); };
    p.UseSmartSettings = [this](qint32 itemType) { m_window.UseSmartSettings(itemType); };
    // The TAC calibration file and the calibration from a marker comb.
    p.ReadCalFile = [this](const QString& file, bool chooseNow) {
        QString path = file;
        m_window.ReadCalFile(path, chooseNow);
    };
    p.EditCalFile = [this] { m_window.EditCalFile(); };
    p.AutoCalibrate = [this] { m_window.AutoCalibrate(); };

    // The time-range window: shown by the hardware tree's range node (and the TCAL panel), and
    // made without being shown where only the laser's rate must follow the present range.
    const auto tacRange = [this] {
        TACRangeSurroundings around;
        around.Hub = m_hub.get();
        around.Laser = m_tavorin.get();
        around.LightSource = m_lightSource.get();
        around.SetTCalPanel = [this](const QString& text) { SetStatusPanelText(QStringLiteral("TCAL"), text); };
        around.UpdateInfoBar = [this] { m_window.UpdateInfoBar(); };
        around.ShowLightSourceForm = [this](qint32 mode) { FLightSource::ShowForm(mode, m_lightSource.get(), &m_window); };
        around.Target = m_timeRange.get();
        return around;
    };
    m_window.HardwareClickProcs.ShowTACRange = [this, tacRange] {
        FTACRange dialog(tacRange(), &m_window);
        Ui::Prompt::Current().ShowModal(dialog);
    };
    m_window.SelectionProcs.SetRateForTimerange = [this, tacRange] {
        FTACRange dialog(tacRange(), &m_window);
        dialog.SetRateForTimerange(1);
    };
    m_window.HardwareClickProcs.UnloadSyncMode = [] { FSyncMode::UnloadLoaded(); };
    // System Optics Control, opened by the hardware tree's optics nodes at the node's panel.
    m_window.HardwareClickProcs.ShowMotorControl = [this](qint32 panel) {
        static AbsentDevices noDevices;
        MotorControlSurroundings around;
        around.Devices = m_devices ? m_devices.get() : &noDevices;
        around.QV = m_qv.get();
        around.Celvista = m_celvista.get();
        around.Hub = m_hub.get();
        if (auto* hub = dynamic_cast<CKVHub*>(m_hub.get())) {
            around.SetFocusPos = [hub](qint32 mount, qint32 percent) { hub->SetFocusPos(mount, percent); };
            around.FocusCalibrate = [hub](qint32 mount) { return hub->FocusCalibrate(mount); };
        }
        around.UpdateHardwareTree = [this] { m_window.UpdateHardwareTree(); };
        FMotorControl dialog(around, panel, &m_window);
        Ui::Prompt::Current().ShowModal(dialog);
    };

    // The hub's accessory windows: the tree shows their nodes only when the hub has them.
    const auto hub = [this] { return dynamic_cast<CKVHub*>(m_hub.get()); };
    m_window.HardwareClickProcs.ShowMRV = [this, hub] {
        if (!hub()) return;
        FMRV dialog(*hub(), FMRV::Module::MRV, &m_window);
        Ui::Prompt::Current().ShowModal(dialog);
    };
    m_window.HardwareClickProcs.ShowStirrers = [this, hub] {
        if (!hub()) return;
        FStirrers dialog(*hub(), &m_window);
        Ui::Prompt::Current().ShowModal(dialog);
    };
    m_window.HardwareClickProcs.ShowTurretControl = [this, hub]() -> qint32 {
        TurretSurroundings around;
        around.Devices = m_devices.get();
        around.SetFindOptoDirFlag = [hub] {
            if (hub()) hub()->SetFindOptoDirFlag();
        };
        around.UpdateHardwareTree = [this] { m_window.UpdateHardwareTree(); };
        FTurretControl dialog(around, &m_window);
        Ui::Prompt::Current().ShowModal(dialog);
        return dialog.Cancel() ? 0 : dialog.NewPos();
    };

    // The MCA-3 card's range, discriminators and erase (the Lifetime set-up, the biased
    // amplifier and the plot erase ask for them); nothing without that card.
    const auto mca3 = [this] { return m_card ? m_card->MCA3Driver() : nullptr; };
    m_window.SelectionProcs.SetMCA3ADCSize = [this, mca3](qint32 channels) {
        if (mca3()) m_card->setADCSize(static_cast<qint16>(channels));
    };
    m_window.SelectionProcs.SetMCA3LLD = [mca3](qint32 channel) {
        if (IMCA3Driver* m = mca3()) m->SetLLD(static_cast<qint16>(channel));
    };
    m_window.SelectionProcs.SetMCA3ULD = [mca3](qint32 channel) {
        if (IMCA3Driver* m = mca3()) m->SetULD(static_cast<qint16>(channel));
    };
    m_window.TreeProcs.MCA3EraseCard = [mca3] {
        IMCA3Driver* m = mca3();
        return m ? m->EraseCard() : false;
    };
    // The LED source's window, with the focus where the clicked node points.
    m_window.HardwareClickProcs.ShowBrevita = [this](qint32 focusOn) {
        BrevitaSurroundings around;
        around.Hub = m_hub.get();
        around.UpdateHardwareTree = [this] { m_window.UpdateHardwareTree(); };
        FBrevita dialog(around, &m_window);
        dialog.SetFocusOn(focusOn);
        Ui::Prompt::Current().ShowModal(dialog);
    };
    // The laser's window, opened from the laser's rate and delay nodes without an owner.
    m_window.HardwareClickProcs.ShowTavorin = [this] {
        TavorinWindowSurroundings around;
        around.Laser = m_tavorin.get();
        around.Hub = m_hub.get();
        around.NsPerChannel = [this] { return m_window.UpdateTCalValue(); };
        around.ADCSize = [this] { return m_card ? static_cast<qint32>(m_card->ADCSize()) : 4096; };
        FTavorin::ShowFor(around, nullptr);
    };
    ConnectMcsWindows();
    ConnectFocusScan();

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
