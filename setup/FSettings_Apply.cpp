// OK and Apply: every group of settings marked changed is written, in a fixed order, to the
// settings and to the live objects; what erases data is asked first, and a new ADC size or
// SAFE mode rebuilds the present measurement.
#include "CheckedSpinBox.h"
#include "NumberEntry.h"
#include "FSettings.h"
#include "GreyedWhileWaiting.h"
#include "IKVHub.h"
#include "ISettingsCard.h"
#include "ITempControl.h"
#include "IconList.h"
#include "MDebug.h"
#include "MGlobalsFatal.h"
#include "MGlobalsTables.h"
#include "Prompt.h"
#include "SettingsCardPage.h"
#include "SettingsMcsPage.h"
#include "SettingsMotorPage.h"
#include "SettingsPrefsPage.h"
#include "SettingsRatePage.h"
#include "SettingsStore.h"
#include "SettingsTempPage.h"
#include "StatusPanelBar.h"
#include "TempControllerModels.h"
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTreeWidgetItem>

namespace {
using MDebug::Log;
using SettingsStore::Save;
using SettingsStore::SaveBool;

// Calls a std::function only when it holds a target, forwarding the arguments, so a procedure left
// empty in Surroundings is skipped silently.
template <class F, class... Args>
void SettingsCall(const F& f, Args&&... args) {
    if (f) f(std::forward<Args>(args)...);
}

// The question before data are erased, naming unsaved curves when there are any.
QString SettingsEraseQuestion(const FSettings::Surroundings& around, const QString& first) {
    // Example: with two unsaved curves the text is the first line, a blank line, the heading, each
    // caption on its own line indented eight spaces, a blank line, then "Are you sure?". With no
    // UnsavedCurves procedure, or an empty list, only the first line and the question remain.
    QString text = first + QStringLiteral("\n\n");
    if (around.UnsavedCurves) {
        const QStringList names = around.UnsavedCurves();
        if (!names.isEmpty()) {
            text += QStringLiteral("The following data is unsaved and will be cleared:\n\n");
            for (const QString& name : names) text += QStringLiteral("        ") + name + QLatin1Char('\n');
            text += QLatin1Char('\n');
        }
    }
    return text + QStringLiteral("Are you sure?");
}
// The name the user knows a change by: the page's node in the tree, or a control's caption
// without its accelerator and closing colon.
QString ChangeName(const QTreeWidgetItem* page) { return page ? page->text(0) : QStringLiteral("Advanced Settings"); }
// Example: a caption "Update &temperature:" gives "Update temperature"; a caption with no colon
// only loses its '&' and outer spaces.
QString ChangeName(const QAbstractButton* control) {
    QString text = control->text().remove(QLatin1Char('&')).trimmed();
    if (text.endsWith(QLatin1Char(':'))) text.chop(1);
    return text;
}
} // namespace

// Returns false before anything is written if a typed field fails its check or the levels overlap.
// Otherwise each step runs in turn and unmarks the group it handled. When ApplyMcs refuses, the
// temperature and turret steps do not run, so their groups stay marked for the next OK or Apply,
// and the result is false.
bool FSettings::ApplyChanges(bool unloading) {
    // OK and Apply act on what the pages show: a typed text not taken yet is taken now, and one
    // the number check refuses applies nothing.
    if (!NumberEntry::CommitFields(this)) return false;
    // 1. Overlapping discriminators refuse everything.
    if (m_edits.IsChanged(SettingsGroup::Discriminators) && m_card->cwneLLD->value() >= m_card->cwneULD->value()) {
        // The check uses >=, so equal levels are refused too: LLD 100 with ULD 100 applies
        // nothing.
        Ui::Prompt::Current().MsgBox(QStringLiteral("Lower and upper level discriminator values cannot overlap."), Ui::Information,
                                     QStringLiteral("Trump PCI discriminator values"));
        return false;
    }
    // What OK and Apply save is the user's change: a setting the settings cannot keep is told.
    const MGlobals::UserSettingChange change(windowTitle());
    // No return lies between here and the restore near the end, so the wait cursor is always taken
    // off again.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Log(QStringLiteral("FSettings.ApplyChanges: applying settings changes"), MDebug::Information);
    bool result = true;

    ApplyBgRate();
    ApplyChecks();
    // The flag reaches the card only when there is one; the group is unmarked either way.
    if (m_edits.IsChanged(SettingsGroup::FactoryReload)) {
        if (m_around.Card) m_around.Card->SetE2loadflag(m_card->chkCCreload->isChecked());
        m_edits.Mark(SettingsGroup::FactoryReload, false);
    }
    // A new ADC size is asked about before the discriminators derived from it are written.
    bool newSize = false;
    // GreyedWhileWaiting lives only for this block, around the question. On No, both ADCSize and
    // Discriminators are unmarked, so a level edit made along with the size is dropped as well.
    if (m_edits.IsChanged(SettingsGroup::ADCSize)) {
        const GreyedWhileWaiting asking(this);
        newSize = Ui::Prompt::Current().MsgBox(
                      SettingsEraseQuestion(m_around, QStringLiteral("Changing the ADC size will cause ALL current data to be lost.")),
                      Ui::YesNo + Ui::Question, QStringLiteral("Change ADC Size")) == Ui::Yes;
        if (!newSize) {
            // The knob and the levels it derived go back to what the card holds.
            m_card->FillADCKnob();
            m_card->ShowCardLevels();
            m_edits.Mark(SettingsGroup::Discriminators, false);
            m_edits.Mark(SettingsGroup::ADCSize, false);
        }
    }
    // Runs while ADCSize is still marked, since ApplyADCSize unmarks it, so the saved ratios are
    // worked out against the new size.
    ApplyDiscriminators();
    if (newSize) ApplyADCSize();
    ApplyTdcInputs();
    ApplySAFE();
    // ApplyMcs returning false is the only step result that stops the rest.
    if (ApplyMcs()) {
        ApplyTempPolling();
        ApplyTempType();
        ApplyTempLimits();
        ApplyTempPort(unloading);
        ApplyTurret();
    } else {
        result = false;
    }

    Log(QStringLiteral("FSettings.ApplyChanges: changes applied"), MDebug::Information);
    // Apply is disabled at the end whatever the result.
    cmdButton[1]->setEnabled(false);
    SettingsCall(m_around.UpdateHardwareTree);
    QApplication::restoreOverrideCursor();
    return result;
}

// The period is kept in seconds and the timer takes milliseconds: a period of 2 gives an interval
// of 2000. The timer is reset only when it is running; otherwise only the period is handed on and
// saved.
void FSettings::ApplyBgRate() {
    if (m_edits.IsChanged(SettingsGroup::BgRatePeriod)) {
        const MGlobals::UserSettingChange change(ChangeName(Node(QStringLiteral("RATE"))));
        // Used only for the log line; it is 0 when no procedure is set.
        const qint32 old = m_around.RatemeterPeriod ? m_around.RatemeterPeriod() : 0;
        const qint32 period = m_rates->cwRate->value();
        Log(QStringLiteral("SettingsApplyChanges: BG ratemeter frequency changed from ") + Vb::CStr(old) + QStringLiteral(" to ") +
                Vb::CStr(period),
            MDebug::Information);
        SettingsCall(m_around.SetRatemeterPeriod, period);
        Save(QStringLiteral("Settings"), QStringLiteral("BgRateFreq"), period);
        if (m_around.BGRateTimerRunning && m_around.BGRateTimerRunning()) {
            Log(QStringLiteral("SettingsApplyChanges: Ratemeters running, updating timer rate"), MDebug::Information);
            SettingsCall(m_around.SetBGRateInterval, period * 1000);
        }
        m_edits.Mark(SettingsGroup::BgRatePeriod, false);
    }
    // Alpha is saved as text from the spin value; no live object is told here.
    if (m_edits.IsChanged(SettingsGroup::Alpha)) {
        const MGlobals::UserSettingChange change(ChangeName(Node(QStringLiteral("RATE"))));
        const QString alpha = Vb::CStr(m_rates->cwAlpha->value());
        Log(QStringLiteral("SettingsApplyChanges: Alpha value changed to ") + alpha, MDebug::Information);
        Save(QStringLiteral("Settings"), QStringLiteral("Alpha"), alpha);
        m_edits.Mark(SettingsGroup::Alpha, false);
    }
}

// Table-driven: each entry pairs a check box with its group, log text and key under "Settings".
// Entries are applied in table order, and the change is named by the box's caption.
void FSettings::ApplyChecks() {
    struct Check {
        SettingsGroup Group;
        const char* LogText;
        const char* Key;
        QCheckBox* Box;
    };
    const Check checks[] = {
        {SettingsGroup::AutoCalibMonos, "SettingsApplyChanges: AutoCalibrateMonos set to ", "AutoCalibrate", m_motor->chkAutoCalibrate},
        {SettingsGroup::AutoCalibMopols, "SettingsApplyChanges: AutoCalibrateMopols set to ", "AutoCalibMopols", m_motor->chkAutoCalibMopols},
        {SettingsGroup::AutoCalibTurret, "FSettings.ApplyChanges: AutoCalibTurret set to ", "AutoCalibTurret", m_motor->chkCalibTurret},
        {SettingsGroup::GraphHighlight, "SettingsApplyChanges: Graph highlight set to ", "GraphHighlight", m_prefs->chkHighlight},
        {SettingsGroup::DisableYZoom, "FSettings.ApplyChanges: disable Y-axis auto-zoom in SS and GSS mode set to ", "DisableYZoom",
         m_prefs->chkSSYZoomDisable},
    };
    for (const Check& c : checks) {
        if (!m_edits.IsChanged(c.Group)) continue;
        const MGlobals::UserSettingChange change(ChangeName(c.Box));
        const bool on = c.Box->isChecked();
        Log(QString::fromLatin1(c.LogText) + Vb::CStr(on), MDebug::Information);
        SaveBool(QStringLiteral("Settings"), QString::fromLatin1(c.Key), on);
        m_edits.Mark(c.Group, false);
    }
}

// The group is unmarked before the card check, so with no card, or a card type other than 1 or 3,
// the edit is dropped and nothing is written.
void FSettings::ApplyDiscriminators() {
    if (!m_edits.IsChanged(SettingsGroup::Discriminators)) return;
    m_edits.Mark(SettingsGroup::Discriminators, false);
    const MGlobals::UserSettingChange change(ChangeName(Node(QStringLiteral("DAQ-1"))));
    ISettingsCard* card = m_around.Card;
    if (!card) return;
    const qint32 lld = m_card->cwneLLD->value();
    const qint32 uld = m_card->cwneULD->value();
    // The ratios keep the levels where they are when the size changes.
    const qint16 size = m_edits.IsChanged(SettingsGroup::ADCSize) && m_edits.NewADCSize > 0 ? m_edits.NewADCSize : card->DataSize();
    const float lldRatio = size > 0 ? static_cast<float>(lld) / size : 0.0f;
    const float uldRatio = size > 0 ? static_cast<float>(uld) / size : 0.0f;
    // Type 1 saves the two ratios and sets the card. Type 3 also saves the raw levels.
    switch (card->CardType()) {
    case 1:
        Save(QStringLiteral("DAQCard\\TrumpPCI"), QStringLiteral("LLDRatio"), Vb::CStr(lldRatio));
        Save(QStringLiteral("DAQCard\\TrumpPCI"), QStringLiteral("ULDRatio"), Vb::CStr(uldRatio));
        card->SetLLD(lld);
        card->SetULD(uld);
        break;
    case 3:
        Save(QStringLiteral("DAQCard\\MCA3"), QStringLiteral("LLDRatio"), Vb::CStr(lldRatio));
        Save(QStringLiteral("DAQCard\\MCA3"), QStringLiteral("ULDRatio"), Vb::CStr(uldRatio));
        Save(QStringLiteral("DAQCard\\MCA3"), QStringLiteral("LLD"), lld);
        Save(QStringLiteral("DAQCard\\MCA3"), QStringLiteral("ULD"), uld);
        card->SetLLD(lld);
        card->SetULD(uld);
        break;
    default: break;
    }
}

// Reached only after the user agreed to lose the data. The order is: reset the measurement, set
// the mode up again, give the card its new size, zoom out fully, show the levels again, set up the
// biased amp, update the calibration.
void FSettings::ApplyADCSize() {
    const MGlobals::UserSettingChange change(ChangeName(Node(QStringLiteral("DAQ-1"))));
    m_edits.Mark(SettingsGroup::ADCSize, false);
    const GreyedWhileWaiting waiting(this);
    Log(QStringLiteral("FSettings.ApplyChanges: changing DAQ card ADC size"), MDebug::Information);
    SettingsCall(m_around.MeasurementInit);
    const bool rebuilt = ReinitialiseMode();
    Log(QStringLiteral("FSettings.ApplyChanges: setting ADC size"), MDebug::Information);
    ISettingsCard* card = m_around.Card;
    if (card) card->SetADCSize(m_edits.NewADCSize);
    SettingsCall(m_around.ZoomFull);
    // The levels are shown again after SetADCSize, so the page shows what the card now holds, for
    // a type-1 Trump PCI card or a type-3 card.
    if (card && ((card->CardType() == 1 && card->IsTrumpPCI()) || card->CardType() == 3)) m_card->ShowCardLevels();
    // The biased amp is set up again only if a mode was rebuilt and the mode asks for it.
    if (rebuilt && m_around.Mode.InitsBiasedAmp) {
        Log(QStringLiteral("FSettings.ApplyChanges: init'ing Biased Amp"), MDebug::Information);
        SettingsCall(m_around.InitBiasAmp);
    }
    SettingsCall(m_around.UpdateTCal);
    Log(QStringLiteral("FSettings.ApplyChanges: DAQ card ADC size changed"), MDebug::Information);
}

// Mode saves the new size as the MCA3 card's range or the MCA3 MCS range, as AdcSize says, then
// runs InitMode. The microscope cases run their set-ups, and the single point also resets the
// photo node to an empty name at 0, 0, 0. None logs a warning, clears the mode, blanks the status
// bar and returns false.
bool FSettings::ReinitialiseMode() {
    using Rebuild = Surroundings::ModeFacts::Rebuild;
    using Kept = Surroundings::ModeFacts::AdcSizeKept;
    const Surroundings::ModeFacts& mode = m_around.Mode;
    switch (mode.AdcRebuild) {
    case Rebuild::Mode:
        Log(QStringLiteral("FSettings.ApplyChanges: init'ing ") + mode.RebuildName, MDebug::Information);
        if (mode.AdcSize == Kept::CardRange) Save(QStringLiteral("DAQCard\\MCA3"), QStringLiteral("Range"), m_edits.NewADCSize);
        if (mode.AdcSize == Kept::Mca3McsRange) Save(QStringLiteral("Settings\\MCA3MCS"), QStringLiteral("Range"), m_edits.NewADCSize);
        SettingsCall(m_around.InitMode);
        return true;
    case Rebuild::MicroscopeSingle:
        SettingsCall(m_around.InitMicroscopeSingle);
        SettingsCall(m_around.InitMicroscopePhotoNode, QString(), 0, 0, 0);
        return true;
    case Rebuild::MicroscopeScanning:
        SettingsCall(m_around.InitMicroscopeScanning);
        return true;
    case Rebuild::None:
        break;
    }
    Log(QStringLiteral("FSettings.ApplyChanges: unknown measurement mode! (") + Vb::CStr(mode.Number) + QStringLiteral(")"), MDebug::Warning);
    SettingsCall(m_around.ClearMode);
    SettingsCall(m_around.UpdateStatusBar, QString());
    return false;
}

// Applies only to card type 4, and the group is unmarked first. The three inputs 0..2 take their
// edge and threshold from the edits, not from the controls. TDC_Initialise runs after all of them
// and the stop setting are set.
void FSettings::ApplyTdcInputs() {
    if (!m_edits.IsChanged(SettingsGroup::TDCInputs)) return;
    m_edits.Mark(SettingsGroup::TDCInputs, false);
    const MGlobals::UserSettingChange change(ChangeName(Node(QStringLiteral("DAQ-1"))));
    ISettingsCard* card = m_around.Card;
    if (!card || card->CardType() != 4) return;
    for (qint16 input = 0; input < 3; ++input) {
        card->SetTriggerRisingEdge(input, m_edits.TdcInputs[input].RisingEdge);
        card->SetTriggerVoltage(input, m_edits.TdcInputs[input].Threshold);
    }
    card->SetStopDisStop(m_card->chkStopDisStop->isChecked());
    card->TDC_Initialise();
}

// When SAFE mode is Offered, No is the default answer. When it is not offered, only a message is
// shown; the group is already unmarked, so the change is not applied later either.
void FSettings::ApplySAFE() {
    if (!m_edits.IsChanged(SettingsGroup::SAFEMode)) return;
    m_edits.Mark(SettingsGroup::SAFEMode, false);
    const MGlobals::UserSettingChange change(ChangeName(Node(QStringLiteral("DAQ-1"))));
    using Safe = Surroundings::ModeFacts::Safe;
    const Safe safeMode = m_around.Mode.SAFE;
    if (safeMode == Safe::Offered) {
        const int answer = Ui::Prompt::Current().MsgBox(
            SettingsEraseQuestion(m_around, QStringLiteral("Entering/leaving SAFE mode will erase all data.")),
            Ui::YesNo + Ui::Question + Ui::DefaultButton2, QStringLiteral("SAFE mode"));
        if (answer != Ui::Yes) {
            // The box goes back to the mode in use.
            const bool was = m_loading;
            // With m_loading set, MarkChanged ignores what setChecked reports, so putting the box
            // back does not mark the group again.
            m_loading = true;
            m_card->chkSAFE->setChecked(m_around.SAFEMode && *m_around.SAFEMode);
            m_loading = was;
            return;
        }
        // With no SAFEMode pointer, the flip acts on a local that starts false, so safe becomes
        // true and the card, the saved key and the panels follow it.
        bool dummy = false;
        bool& safe = m_around.SAFEMode ? *m_around.SAFEMode : dummy;
        safe = !safe;
        if (m_around.Card) {
            if (safe) m_around.Card->PCA3SAFEInit(true);
            else m_around.Card->PCA3Init();
        }
        // The measurement is reset after the card's init and the key is saved before InitMode
        // runs.
        SettingsCall(m_around.MeasurementInit);
        SaveBool(QStringLiteral("DAQCard\\PCA3"), QStringLiteral("SAFE"), safe);
        SettingsCall(m_around.InitMode);
        if (m_around.RateBar) {
            // Both rate panels restart at zero, labelled SAFE/Fluorescence in SAFE mode or Aux.
            // 1/Aux. 2 otherwise.
            if (StatusPanel* p = m_around.RateBar->Panel(QStringLiteral("RATE4"))) p->SetText(safe ? QStringLiteral("SAFE: 0") : QStringLiteral("Aux. 1: 0"));
            if (StatusPanel* p = m_around.RateBar->Panel(QStringLiteral("RATE5")))
                p->SetText(safe ? QStringLiteral("Fluorescence: 0") : QStringLiteral("Aux. 2: 0"));
        }
    } else if (safeMode == Safe::NotInThisVersion) {
        Ui::Prompt::Current().MsgBox(QStringLiteral("SAFE mode is not available in Anisotropy mode in this version of Kestrova, please contact ") +
                                         VersionInfo::CompanyName() + QStringLiteral(" for an upgrade."),
                                     Ui::Information, QStringLiteral("SAFE Mode"));
    } else {
        Ui::Prompt::Current().MsgBox(QStringLiteral("SAFE mode is only valid in Simple TCSPC or Anisotropy measurement modes.\n\n"
                                                    "Please start a new measurement in either of these modes before selecting SAFE mode."),
                                     Ui::Information, QStringLiteral("SAFE "));
    }
}

// Mode other than 1, with SyncIn 0 and CountMode 1, is refused, and the group stays marked.
// Otherwise every MCS value is saved under Settings\MCS, handed to the program, and followed by
// the hub delay, the sync-out-between start or stop, and the refreshes.
bool FSettings::ApplyMcs() {
    const MGlobals::UserSettingChange change(ChangeName(Node(QStringLiteral("DAQ-2"))));
    if (!m_edits.IsChanged(SettingsGroup::Mcs)) return true;
    const McsEditValues& v = m_edits.Mcs;
    if (v.Mode != 1 && v.SyncIn == 0 && v.CountMode == 1) {
        // The group stays marked: the next Apply or OK refuses again until the inputs change.
        Ui::Prompt::Current().MsgBox(QStringLiteral("You cannot use TAC start for both the sync input and the source input."),
                                     Ui::OKOnly, QStringLiteral("TAC Start Conflict"));
        Log(QStringLiteral("FSettings.ApplyChanges: TAC start conflict, not unloading"), MDebug::Information);
        return false;
    }
    const QString section = QStringLiteral("Settings\\MCS");
    Save(section, QStringLiteral("Mode"), v.Mode);
    Save(section, QStringLiteral("SyncIn"), v.SyncIn);
    Save(section, QStringLiteral("SyncOutWidth"), Vb::CStr(v.SyncOutWidth));
    Save(section, QStringLiteral("SyncOutDelay"), Vb::CStr(v.SyncOutDelay));
    SaveBool(section, QStringLiteral("SyncOutBetween"), v.SyncOutBetween);
    Save(section, QStringLiteral("SyncOutBetweenFreq"), v.SyncOutBetweenFreq);
    Save(section, QStringLiteral("SyncOutBetweenDuty"), Vb::CStr(v.SyncOutBetweenDuty));
    Save(section, QStringLiteral("CountMode"), v.CountMode);
    SaveBool(section, QStringLiteral("DisplayLive"), v.DisplayLive);
    Save(section, QStringLiteral("DisplayUpdate"), v.DisplayUpdate);
    Save(section, QStringLiteral("W"), v.W);
    SaveBool(section, QStringLiteral("fRateLimit"), v.fRateLimit);
    Save(section, QStringLiteral("iRateLimit"), v.iRateLimit);
    SettingsCall(m_around.SetMcsSettings, v);
    // The hub's delay comes from the page's spin box, not from the edits, and is set only when the
    // hub has its delay board.
    if (m_around.Hub && m_around.Hub->HubPresent() && m_around.Hub->DelaysPresent()) m_around.Hub->SetNsDelay(m_mcs->cwneHubCoax->value());
    if (v.SyncOutBetween) SettingsCall(m_around.MCSStartSyncOutBetween);
    else SettingsCall(m_around.MCSStopSyncOutBetween);
    SettingsCall(m_around.UpdateStatusBar, QString());
    SettingsCall(m_around.UpdateHardwareTree);
    m_edits.Mark(SettingsGroup::Mcs, false);
    return true;
}

// With no controller the group is cleared and nothing is written. Otherwise the target and
// interval go to the controller, the panel is shown with the red icon while polling and hidden
// otherwise, and the raise-target event can be on only while polling.
void FSettings::ApplyTempPolling() {
    if (!m_edits.IsChanged(SettingsGroup::TempPolling)) return;
    m_edits.Mark(SettingsGroup::TempPolling, false);
    ITempControl* temp = m_around.TempControl;
    if (!temp) return;
    const MGlobals::UserSettingChange change(ChangeName(Node(QStringLiteral("TEMP"))));
    temp->SetTargetTemp(static_cast<float>(m_temp->cwneTargetTemp->value()));
    temp->SetPollInterval(m_temp->cwneUpdateTemp->value());
    const bool polling = m_temp->chkUpdateTemp->isChecked();
    // The controller keeps polling switched off while the dialog is open and takes this state
    // when it closes; the choice is saved now, with the rest of the OK.
    m_edits.SavedPollState = polling;
    {
        // The PollEnabled save is named by the check box's caption; everything else here goes
        // under the TEMP node.
        const MGlobals::UserSettingChange tick(ChangeName(m_temp->chkUpdateTemp));
        SaveBool(QStringLiteral("Settings\\TempControl"), QStringLiteral("PollEnabled"), polling);
    }
    StatusPanel* panel = m_around.MainBar ? m_around.MainBar->Panel(QStringLiteral("TEMP")) : nullptr;
    if (polling) {
        if (panel) {
            panel->SetIcon(IconList::Load(QStringLiteral("TEMP_RED")));
            panel->SetToolTip(QStringLiteral("Current water temperature (°C)"));
            panel->SetVisible(true);
        }
        temp->SetRaiseTargetEvent(m_temp->chkRaiseEvent->isChecked());
    } else {
        if (panel) panel->SetVisible(false);
        temp->SetRaiseTargetEvent(false);
    }
}

// Index 0 saves TempPresent false. A model index saves TempPresent true and the Type. Any other
// index is logged as critical and goes to FatalError. ChangesPending is saved after either
// accepted index.
void FSettings::ApplyTempType() {
    if (!m_edits.IsChanged(SettingsGroup::TempType)) return;
    m_edits.Mark(SettingsGroup::TempType, false);
    const MGlobals::UserSettingChange change(ChangeName(Node(QStringLiteral("TEMP"))));
    const int index = m_temp->cboTempController->currentIndex();
    if (index == 0) {
        SaveBool(QStringLiteral("Settings"), QStringLiteral("TempPresent"), false);
    } else if (TempControllerModels::OfType(index)) {
        SaveBool(QStringLiteral("Settings"), QStringLiteral("TempPresent"), true);
        Save(QStringLiteral("Settings\\TempControl"), QStringLiteral("Type"), index);
    } else {
        Log(QStringLiteral("FSettings.ApplyChanges: Case Else[1], cboTempController.ListIndex = ") + Vb::CStr(index), MDebug::Critical);
        MGlobals::FatalError(QString());
    }
    SaveBool(QStringLiteral("Settings\\TempControl"), QStringLiteral("ChangesPending"), true);
}

void FSettings::ApplyTempLimits() {
    if (!m_edits.IsChanged(SettingsGroup::TempLimits)) return;
    m_edits.Mark(SettingsGroup::TempLimits, false);
    const MGlobals::UserSettingChange change(ChangeName(Node(QStringLiteral("TEMP"))));
    const int index = m_temp->cboTempController->currentIndex();
    // The limits are saved under the model's own section, but the live controller receives them
    // whatever the index, including 0.
    const qint32 minimum = m_temp->CWMinTemp->value();
    const qint32 maximum = m_temp->CWMaxTemp->value();
    if (TempControllerModels::OfType(index)) {
        const QString section = QStringLiteral("Settings\\TempControl\\") + SettingsTempPage::ModelKey(index);
        Save(section, QStringLiteral("Min"), minimum);
        Save(section, QStringLiteral("Max"), maximum);
    } else if (index != 0) {
        Log(QStringLiteral("FSettings.ApplyChanges: Case Else[2], cboTempController.ListIndex = ") + Vb::CStr(index), MDebug::Critical);
        MGlobals::FatalError(QString());
    }
    if (ITempControl* temp = m_around.TempControl) {
        temp->SetMinTemp(minimum);
        temp->SetMaxTemp(maximum);
    }
}

void FSettings::ApplyTempPort(bool unloading) {
    if (!m_edits.IsChanged(SettingsGroup::TempPort)) return;
    m_edits.Mark(SettingsGroup::TempPort, false);
    const MGlobals::UserSettingChange change(ChangeName(Node(QStringLiteral("TEMP"))));
    const int index = m_temp->cboTempController->currentIndex();
    // The port is saved only for a model index. The restart message is shown on Apply only; on OK
    // it is not.
    if (TempControllerModels::OfType(index)) {
        const qint32 port = m_temp->ChosenPort();
        Save(QStringLiteral("Settings\\TempControl\\") + SettingsTempPage::ModelKey(index), QStringLiteral("Port"), port);
        if (ITempControl* temp = m_around.TempControl) temp->SetControllerPort(port);
        if (!unloading)
            Ui::Prompt::Current().MsgBox(QStringLiteral("You will need to restart Kestrova for the COM port changes to take effect."),
                                         Ui::Information, QStringLiteral("Temperature COM Port"));
    } else if (index != 0) {
        Log(QStringLiteral("FSettings.ApplyChanges: Case Else[2], cboTempController.ListIndex = ") + Vb::CStr(index), MDebug::Critical);
        MGlobals::FatalError(QString());
    }
    SaveBool(QStringLiteral("Settings\\TempControl"), QStringLiteral("ChangesPending"), true);
}

// Ticking the box saves without asking. Unticking asks first; on No the box is ticked again with
// m_loading set, so nothing is marked or saved. Both keys always get the same value, and the
// restart message follows every save.
void FSettings::ApplyTurret() {
    if (!m_edits.IsChanged(SettingsGroup::Turret)) return;
    m_edits.Mark(SettingsGroup::Turret, false);
    const MGlobals::UserSettingChange change(ChangeName(m_motor->chkTurret));
    bool fitted = m_motor->chkTurret->isChecked();
    if (fitted) {
        Log(QStringLiteral("FSettings.ApplyChanges: installing sample turret keys"), MDebug::Information);
    } else {
        if (Ui::Prompt::Current().MsgBox(QStringLiteral("Remove the motorised sample turret from the system?\n\nAre you sure?"),
                                         Ui::YesNo + Ui::Question, QStringLiteral("Sample Turret")) != Ui::Yes) {
            const bool was = m_loading;
            m_loading = true;
            m_motor->chkTurret->setChecked(true);
            m_loading = was;
            return;
        }
        Log(QStringLiteral("FSettings.ApplyChanges: removing sample turret keys"), MDebug::Information);
    }
    SaveBool(QStringLiteral("KVHub\\Motor"), QStringLiteral("DeviceExistsAt7"), fitted);
    SaveBool(QStringLiteral("MC"), QStringLiteral("DeviceFor7"), fitted);
    Ui::Prompt::Current().MsgBox(QStringLiteral("You must restart Kestrova for the changes to take effect."), Ui::Information,
                                 QStringLiteral("Sample Turret"));
}
