/*
 * Builds the Temperature page in two boxes. The first gives live control of a connected controller
 * (current reading, polling interval, target temperature), applied on OK. The second holds the
 * controller configuration (type, COM port, temperature limits), which takes effect after a
 * restart. Fill warns of pending configuration, fills the type list, selects the stored type and
 * runs ControllerClick to list the COM ports, then copies the live values from the controller.
 * While the dialog's loading flag is set, ControllerClick skips its prompts and PortClick and
 * LimitChanged return at once, so code that changes widgets itself sets the flag around the change
 * and then restores its previous value.
 */
#include "SettingsTempPage.h"
#include "CheckedSpinBox.h"
#include "FSettings.h"
#include "GreyedWhileWaiting.h"
#include "ICOMPortManager.h"
#include "ITempControl.h"
#include "MDebug.h"
#include "MGlobalsFatal.h"
#include "Prompt.h"
#include "SettingsStore.h"
#include "StatusPanelBar.h"
#include "TempControllerModels.h"
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
using MDebug::Log;

QLabel* TempPageNote(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}
} // namespace

namespace {
// "Not connected", then each type's name from the model table, so the list's index is the type.
QStringList TempPageControllerNames() {
    // A type with no model still gets an empty entry, which keeps index and type aligned. With a
    // highest type of 3 and no model for type 2, the list is "Not connected", name 1, empty, name
    // 3.
    QStringList names{QStringLiteral("Not connected")};
    for (qint32 type = 1; type <= TempControllerModels::HighestType(); ++type) {
        const TempControllerModel* model = TempControllerModels::OfType(type);
        names << (model ? QString::fromLatin1(model->PageName) : QString());
    }
    return names;
}
} // namespace

const QStringList SettingsTempPage::ControllerNames = TempPageControllerNames();

QString SettingsTempPage::ModelKey(int type) {
    // Zero, negative and unknown types all give an empty key.
    const TempControllerModel* model = type > 0 ? TempControllerModels::OfType(type) : nullptr;
    return model ? model->KeyText() : QString();
}

SettingsTempPage::SettingsTempPage(FSettings& dialog, QWidget* parent) : QFrame(parent), m_dialog(dialog) {
    auto* layout = new QVBoxLayout(this);
    fraTempControl = new QGroupBox(QStringLiteral("Temperature Control:"), this);
    auto* tc = new QGridLayout(fraTempControl);
    int row = 0;
    tc->addWidget(TempPageNote(QStringLiteral("Automatic update of the current temperature value is disabled while this window is "
                                              "displayed.  You can update the display by clicking the Update button below."),
                               fraTempControl),
                  row++, 0, 1, 3);
    tc->addWidget(new QLabel(QStringLiteral("Current temperature:"), fraTempControl), row, 0);
    lblCurrentTemp = new QLabel(fraTempControl);
    lblCurrentTemp->setObjectName(QStringLiteral("lblCurrentTemp"));
    cmdUpdate = new QPushButton(QStringLiteral("Update"), fraTempControl);
    cmdUpdate->setAutoDefault(false);   // Return in a field presses no button of the page
    cmdUpdate->setObjectName(QStringLiteral("cmdUpdate"));
    tc->addWidget(lblCurrentTemp, row, 1);
    tc->addWidget(cmdUpdate, row++, 2);
    tc->addWidget(TempPageNote(QStringLiteral("The settings below will only take effect once you click OK:"), fraTempControl), row++, 0, 1, 3);
    chkUpdateTemp = new QCheckBox(QStringLiteral("Update temperature reading every:"), fraTempControl);
    chkUpdateTemp->setObjectName(QStringLiteral("chkUpdateTemp"));
    cwneUpdateTemp = new CheckedSpinBox<QSpinBox>(fraTempControl);
    cwneUpdateTemp->setObjectName(QStringLiteral("cwneUpdateTemp"));
    cwneUpdateTemp->setRange(1, 3600);
    cwneUpdateTemp->setSuffix(QStringLiteral(" s"));
    tc->addWidget(chkUpdateTemp, row, 0);
    tc->addWidget(cwneUpdateTemp, row++, 1);
    chkRaiseEvent = new QCheckBox(QStringLiteral("Set target temperature:"), fraTempControl);
    chkRaiseEvent->setObjectName(QStringLiteral("chkRaiseEvent"));
    cwneTargetTemp = new CheckedSpinBox<QDoubleSpinBox>(fraTempControl);
    cwneTargetTemp->setObjectName(QStringLiteral("cwneTargetTemp"));
    cwneTargetTemp->setDecimals(1);
    cwneTargetTemp->setRange(-200.0, 500.0);
    cwneTargetTemp->setSuffix(QStringLiteral(" °C"));
    tc->addWidget(chkRaiseEvent, row, 0);
    tc->addWidget(cwneTargetTemp, row++, 1);
    layout->addWidget(fraTempControl);

    fraController = new QGroupBox(QStringLiteral("Controller Configuration:"), this);
    auto* cc = new QFormLayout(fraController);
    cc->addRow(TempPageNote(QStringLiteral("Note: the options below require Kestrova to be restarted before taking effect."), fraController));
    cboTempController = new QComboBox(fraController);
    cboTempController->setObjectName(QStringLiteral("cboTempController"));
    cc->addRow(QStringLiteral("My temperature controller is:"), cboTempController);
    cboTempPort = new QComboBox(fraController);
    cboTempPort->setObjectName(QStringLiteral("cboTempPort"));
    cc->addRow(QStringLiteral("It is connected to COM port:"), cboTempPort);
    lblWillBe = new QLabel(fraController);
    lblWillBe->setObjectName(QStringLiteral("lblWillBe"));
    lblWillBe->hide();
    cc->addRow(lblWillBe);
    CWMinTemp = new CheckedSpinBox<QSpinBox>(fraController);
    CWMaxTemp = new CheckedSpinBox<QSpinBox>(fraController);
    CWMinTemp->setObjectName(QStringLiteral("CWMinTemp"));
    CWMaxTemp->setObjectName(QStringLiteral("CWMaxTemp"));
    for (auto* box : {CWMinTemp, CWMaxTemp}) {
        box->setRange(-200, 500);
        box->setSuffix(QStringLiteral(" °C"));
        // Without keyboard tracking, valueChanged fires on Return or loss of focus rather than on
        // each keystroke. LimitChanged therefore compares finished numbers, not the "1" typed on
        // the way to "150".
        box->setKeyboardTracking(false);
    }
    cc->addRow(QStringLiteral("Minimum temperature:"), CWMinTemp);
    cc->addRow(QStringLiteral("Maximum temperature:"), CWMaxTemp);
    layout->addWidget(fraController);
    layout->addStretch(1);

    connect(cboTempController, &QComboBox::currentIndexChanged, this, [this] { ControllerClick(); });
    connect(cboTempPort, &QComboBox::currentIndexChanged, this, [this] { PortClick(); });
    connect(CWMinTemp, &QSpinBox::valueChanged, this, [this] { LimitChanged(false); });
    connect(CWMaxTemp, &QSpinBox::valueChanged, this, [this] { LimitChanged(true); });
    connect(chkUpdateTemp, &QCheckBox::toggled, this, [this] { UpdateTempClick(); });
    connect(chkRaiseEvent, &QCheckBox::toggled, this, [this] { RaiseEventClick(); });
    connect(cwneUpdateTemp, &QSpinBox::valueChanged, this, [this] { m_dialog.MarkChanged(SettingsGroup::TempPolling); });
    connect(cwneTargetTemp, &QDoubleSpinBox::valueChanged, this, [this] { m_dialog.MarkChanged(SettingsGroup::TempPolling); });
    connect(cmdUpdate, &QPushButton::clicked, this, [this] { UpdateClick(); });
}

void SettingsTempPage::Fill() {
    // A pending flag means earlier configuration edits are still waiting for a restart; the
    // message warns that the page shows the running set-up instead.
    if (SettingsStore::ReadBool(QStringLiteral("Settings\\TempControl"), QStringLiteral("ChangesPending"), false)) {
        Ui::Prompt::Current().MsgBox(QStringLiteral("There are uncommited changes to the temperature controller settings.\n"
                                                    "These changes will be applied when ") +
                                         VersionInfo::Title() +
                                         QStringLiteral(" restarts.\nThe displayed details represent your *current* controller set up."),
                                     Ui::Information, VersionInfo::Title());
    }
    ITempControl* temp = m_dialog.Around().TempControl;
    // Clearing the list emits currentIndexChanged with -1, which ControllerClick only logs.
    cboTempController->clear();
    cboTempController->addItems(ControllerNames);   // the first entry selects itself (loading)
    if (temp) {
        const int type = Vb::CInt(Vb::Val(SettingsStore::Read(QStringLiteral("Settings\\TempControl"), QStringLiteral("Type"), 0)));
        // A stored type with no model falls back to "Not connected". ControllerClick is then
        // called directly, because setCurrentIndex emits nothing when the index is already
        // current, as with a stored type of 0.
        cboTempController->setCurrentIndex(TempControllerModels::OfType(type) ? type : 0);
        ControllerClick();
    } else {
        cboTempController->setCurrentIndex(0);
        ControllerClick();
        ICOMPortManager* ports = m_dialog.Around().Ports;
        // With no running controller and either no port manager or no free port, nothing can be
        // configured, so the whole configuration box is disabled.
        if (!ports || ports->NumberOfUnassignedPorts() < 1) {
            Log(QStringLiteral("FSettings.ShowPanel: [Temperature Controller] no connected controller and no free COM ports, panel disabled"),
                MDebug::Information);
            fraController->setEnabled(false);
        }
    }
    if (temp) {
        fraTempControl->setEnabled(true);
        lblCurrentTemp->setText(temp->CurrentTempStr());
        // The polling state comes from the dialog's saved edits, not from the controller. The
        // interval and the target-event choice are read from the controller only when polling is
        // on.
        chkUpdateTemp->setChecked(m_dialog.Edits().SavedPollState);
        if (chkUpdateTemp->isChecked()) {
            cwneUpdateTemp->setValue(temp->PollInterval());
            cwneUpdateTemp->setEnabled(true);
            chkRaiseEvent->setEnabled(true);
            chkRaiseEvent->setChecked(temp->RaiseTargetEvent());
        } else {
            cwneUpdateTemp->setEnabled(false);
            chkRaiseEvent->setEnabled(false);
        }
        cwneTargetTemp->setEnabled(chkUpdateTemp->isChecked() && chkRaiseEvent->isChecked());
        // The target's range is set to the controller's limits before its value, so an
        // out-of-range target is clamped: limits 5 to 80 with a target of 100 show 80.
        cwneTargetTemp->setRange(temp->MinTemp(), temp->MaxTemp());
        cwneTargetTemp->setValue(temp->TargetTemp());
        CWMinTemp->setValue(temp->MinTemp());
        CWMaxTemp->setValue(temp->MaxTemp());
        // The accepted limit pair is kept here for LimitChanged to revert to. It is taken after
        // the setValue calls, which may already have emitted valueChanged.
        m_prevMin = CWMinTemp->value();
        m_prevMax = CWMaxTemp->value();
    } else {
        fraTempControl->setEnabled(false);
    }
}

// Lists every unassigned port, plus keepPort even when it is assigned, storing each number as item
// data, and selects keepPort or else the first entry. Example: ports 1, 3 and 4 with 3 assigned.
// keepPort 3 gives COM1, COM3 and COM4 with COM3 selected; keepPort 0 gives COM1 and COM4 with
// COM1 selected.
void SettingsTempPage::ListUnassignedPorts(qint32 keepPort) {
    ICOMPortManager* ports = m_dialog.Around().Ports;
    cboTempPort->clear();
    int keepIndex = -1;
    int port = ports ? ports->GetFirstPort() : -1;
    if (port == -1) Log(QStringLiteral("FSettings.ListUnassignedPorts: no implemented ports on this PC!"), MDebug::Warning);
    while (port != -1) {
        // ports is non-null here, since a missing manager starts the loop at -1.
        if (!ports->IsPortAssigned(port) || port == keepPort) {
            cboTempPort->addItem(QStringLiteral("COM") + QString::number(port), port);
            if (port == keepPort) keepIndex = cboTempPort->count() - 1;
        }
        port = ports->GetNextPort();
    }
    // With an empty list nothing is selected, so ChosenPort gives 0 and PortClick returns early.
    if (cboTempPort->count() == 0) {
        Log(QStringLiteral("FSettings.ListUnassignedPorts: there are no free COM ports"), MDebug::Warning);
        Ui::Prompt::Current().MsgBox(QStringLiteral("There are no free COM ports on this PC.\n\n") + VersionInfo::Title() +
                                         QStringLiteral(" cannot connect to a temperature controller at this time."),
                                     Ui::Exclamation, VersionInfo::Title());
        return;
    }
    cboTempPort->setCurrentIndex(keepIndex >= 0 ? keepIndex : 0);
}

// An index of -1 (an empty list) gives 0; otherwise the result is the port number stored as item
// data.
qint32 SettingsTempPage::ChosenPort() const { return cboTempPort->currentIndex() < 0 ? 0 : cboTempPort->currentData().toInt(); }

void SettingsTempPage::ControllerClick() {
    const int index = cboTempController->currentIndex();
    // The flag is captured before the branches set it themselves, so prompts follow the state at
    // entry rather than the temporary one.
    const bool loading = m_dialog.Loading();
    const QString title = QStringLiteral("Temperature Controller");
    if (index == 0) {
        lblWillBe->hide();
        const bool was = m_dialog.Loading();
        m_dialog.SetLoading(true);
        // The port list is cleared under the loading flag, so its currentIndexChanged reaches
        // PortClick only to return.
        cboTempPort->clear();
        m_dialog.SetLoading(was);
        cboTempPort->setEnabled(false);
        if (!loading)
            Ui::Prompt::Current().MsgBox(QStringLiteral("Your temperature controller will not be initialised the next time\n"
                                                        "you start Kestrova, you can reinstate your temperature controller\n"
                                                        "in the future by selecting it from the list."),
                                         Ui::Information, title);
    } else if (TempControllerModels::OfType(index)) {
        cboTempPort->setEnabled(true);
        ITempControl* temp = m_dialog.Around().TempControl;
        const bool was = m_dialog.Loading();
        m_dialog.SetLoading(true);
        // The running controller's port is kept in the list only when the same type is chosen
        // again. Any other type passes 0 and gets the first free port.
        ListUnassignedPorts(temp && temp->ControllerType() == index ? temp->ControllerPort() : 0);
        m_dialog.SetLoading(was);
        if (!loading)
            Ui::Prompt::Current().MsgBox(QStringLiteral("Your temperature controller will be initialised the next time that you startup "
                                                        "Kestrova.\n\nPlease check that the COM port assignment is correct."),
                                         Ui::Information, title);
    } else if (index == -1) {
        Log(QStringLiteral("FSettings.cboTempController_Click: ListIndex = -1"), MDebug::Warning);
    } else {
        Log(QStringLiteral("FSettings.cboTempController_Click: Case Else, cboTempController.ListIndex = ") + Vb::CStr(index),
            MDebug::Critical);
        MGlobals::FatalError(QString());
    }
    // The type is marked changed after the -1 branch as well as after a real selection.
    m_dialog.MarkChanged(SettingsGroup::TempType);
}

void SettingsTempPage::PortClick() {
    // Nothing is recorded when "Not connected" or an emptied list is current, while loading, or
    // when no port is selected.
    if (cboTempController->currentIndex() <= 0 || m_dialog.Loading() || cboTempPort->currentIndex() < 0) return;
    lblWillBe->setText(QStringLiteral("Will be assigned to COM") + QString::number(ChosenPort()) + QStringLiteral(" on restart."));
    lblWillBe->show();
    m_dialog.MarkChanged(SettingsGroup::TempPort);
}

void SettingsTempPage::LimitChanged(bool maximum) {
    if (m_dialog.Loading()) return;
    // Equal limits are accepted. Example: min 0 and max 100, and the user enters a max of -10.
    // Since -10 < 0, max goes back to 100 and nothing is marked changed.
    if (CWMaxTemp->value() < CWMinTemp->value()) {
        Ui::Prompt::Current().MsgBox(QStringLiteral("The minimum temperature cannot exceed the maximum temperature"), Ui::Exclamation,
                                     QStringLiteral("Temperature settings"));
        const bool was = m_dialog.Loading();
        // The revert runs under the loading flag, so its own valueChanged returns at once instead
        // of checking again.
        m_dialog.SetLoading(true);
        if (maximum) CWMaxTemp->setValue(m_prevMax);
        else CWMinTemp->setValue(m_prevMin);
        m_dialog.SetLoading(was);
        return;
    }
    m_prevMin = CWMinTemp->value();
    m_prevMax = CWMaxTemp->value();
    m_dialog.MarkChanged(SettingsGroup::TempLimits);
}

void SettingsTempPage::UpdateTempClick() {
    const bool on = chkUpdateTemp->isChecked();
    cwneUpdateTemp->setEnabled(on);
    chkRaiseEvent->setEnabled(on);
    // The target field is usable only while the event box is both enabled and checked, so turning
    // polling off greys the target even if the event box stays checked.
    cwneTargetTemp->setEnabled(chkRaiseEvent->isEnabled() && chkRaiseEvent->isChecked());
    // Switching polling on or off is itself a change to apply.
    m_dialog.MarkChanged(SettingsGroup::TempPolling);
}

void SettingsTempPage::RaiseEventClick() {
    // The event box can be clicked only while polling is on, so its check alone decides whether
    // the target field is usable.
    cwneTargetTemp->setEnabled(chkRaiseEvent->isChecked());
    m_dialog.MarkChanged(SettingsGroup::TempPolling);
}

void SettingsTempPage::UpdateClick() {
    ITempControl* temp = m_dialog.Around().TempControl;
    // Without a controller the button does nothing.
    if (!temp) return;
    // The waiting object is held for the rest of the method, around the read from the controller.
    const GreyedWhileWaiting waiting(cmdUpdate);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QString reading = temp->CurrentTempStr();
    lblCurrentTemp->setText(reading);
    // The reading is also copied to the main status bar's TEMP panel when both the bar and the
    // panel exist.
    if (StatusPanelBar* bar = m_dialog.Around().MainBar)
        if (StatusPanel* panel = bar->Panel(QStringLiteral("TEMP"))) panel->SetText(reading);
    QApplication::restoreOverrideCursor();
}
