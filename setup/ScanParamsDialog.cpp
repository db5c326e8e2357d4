/*
 * Builds the window shared by the steady-state and gated parameter dialogs: three monochromator
 * options, boxes for the wavelengths, dwell and count mode, and OK and Cancel. Choosing an option
 * (ChooseMono) enables the parameter frame. LoadMono then fills the boxes from that
 * monochromator's subsection (m_section\index), limiting start and stop to the device's range. The
 * values shown are recorded in m_shown as the baseline that OK compares against. OK wraps the
 * subclass's ApplyValues, which can use CheckWavelengths and SaveShown, in one settings write and
 * a user-change scope, and accepts only when it returns true; every other way out goes through
 * reject and sets m_cancel.
 */
#include "ScanParamsDialog.h"
#include "CXBox.h"
#include "IDevices.h"
#include "MDebug.h"
#include "MGlobalsSettings.h"
#include "NumberEntry.h"
#include "Prompt.h"
#include "ScanDefaults.h"
#include "TabOrder.h"
#include "Vb.h"
#include "VersionInfo.h"
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

// The devices reference is kept for the wavelength limits, section is the settings section each
// monochromator's subsection hangs from, and boxTitle captions the message boxes.
ScanParamsDialog::ScanParamsDialog(IDevices& devices, const QString& section, const QString& boxTitle, QWidget* parent)
    : QDialog(parent), m_devices(devices), m_section(section), m_boxTitle(boxTitle) {
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setModal(true);
    fraMono = new QGroupBox(QStringLiteral("Choose Monochromator:"), this);
    auto* monoLayout = new QVBoxLayout(fraMono);
    const char* names[3] = {"Excitation Monochromator", "Emission Monochromator 1", "Emission Monochromator 2"};
    // Option i stands for monochromator i; LoadMono turns it into device number i + 1.
    for (int i = 0; i < 3; ++i) {
        m_options[static_cast<size_t>(i)] = new QRadioButton(QString::fromLatin1(names[i]), fraMono);
        m_options[static_cast<size_t>(i)]->setObjectName(QStringLiteral("optSSMono%1").arg(i));
        monoLayout->addWidget(m_options[static_cast<size_t>(i)]);
        // Each lambda captures its own i, so a click passes that option's index to ChooseMono.
        connect(m_options[static_cast<size_t>(i)], &QRadioButton::clicked, this, [this, i] { ChooseMono(i); });
    }
    fraParams = new QGroupBox(QStringLiteral("Parameters:"), this);
    m_paramsGrid = new QGridLayout(fraParams);
    const auto addRow = [this](int row, const char* caption, QWidget* box) {
        m_paramsGrid->addWidget(new QLabel(QString::fromLatin1(caption), fraParams), row, 0);
        m_paramsGrid->addWidget(box, row, 1);
    };
    cwStartWL = new NumberSpinBox(fraParams);
    cwStopWL = new NumberSpinBox(fraParams);
    cwIncWL = new NumberSpinBox(fraParams);
    for (NumberSpinBox* b : {cwStartWL, cwStopWL, cwIncWL}) {
        b->setSuffix(QStringLiteral(" nm"));
        // This is only the initial range; LoadMono narrows start and stop to the chosen device.
        b->setRange(0, IDevices::MAX_SUPPORTED_MONO_WAVELENGTH);
    }
    // A step of 0 would never reach the stop wavelength: the box starts at 1 nm.
    cwIncWL->setRange(1, IDevices::MAX_SUPPORTED_MONO_WAVELENGTH);
    cwDwell = new DecimalSpinBox(fraParams);
    cwDwell->setDecimals(3);
    // The dwell goes from 1 ms to one hour, in millisecond steps of the three decimals.
    cwDwell->setRange(0.001, 3600.0);
    cwDwell->setSuffix(QStringLiteral(" s"));
    addRow(0, "Start Wavelength:", cwStartWL);
    addRow(1, "Stop Wavelength:", cwStopWL);
    addRow(2, "Step Increment:", cwIncWL);
    addRow(3, "Dwell Time:", cwDwell);
    chkRevMode = new QCheckBox(QStringLiteral("Count \"Start\" pulses"), fraParams);
    m_paramsGrid->addWidget(chkRevMode, 4, 0, 1, 2);
    cmdOK = new QPushButton(QStringLiteral("&OK"), this);
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    connect(cmdOK, &QPushButton::clicked, this, [this] {
        // OK's saves are one write of the settings, its refusal told once, before the window
        // closes.
        MGlobals::OneSettingsWrite write;
        // The flag stays false when ApplyValues refuses, so m_cancel is left as it was and the
        // window stays open.
        bool applied = false;
        {
            // What OK saves is the user's change, named as the dialog is.
            const MGlobals::UserSettingChange change(windowTitle());
            // The inner block ends the change scope as soon as ApplyValues returns, before the
            // write is ended.
            applied = ApplyValues();
        }
        // The write is ended whether or not the values were applied.
        write.End();
        if (applied) {
            m_cancel = false;
            accept();
        }
    });
    connect(cmdCancel, &QPushButton::clicked, this, &ScanParamsDialog::reject);
    // On the chosen monochromator, its focus shown: the wavelengths below are that one's.
    Ui::OpenOnFirstControl(*this);
}

// The Cancel button, the Escape handler below and QDialog's own close all arrive here, so Cancel()
// reads true after any of them.
void ScanParamsDialog::reject() {
    m_cancel = true;
    QDialog::reject();
}

// Escape is acted on when the key is released; other keys go to the base class.
void ScanParamsDialog::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) reject();
    else QDialog::keyReleaseEvent(event);
}

// Looks the key up in the monochromator's subsection under the application's title; a key that was
// never written yields ScanDefaults::Shown(key).
QString ScanParamsDialog::Read(int index, const char* key) const {
    return MGlobals::GetSetting(VersionInfo::Title(), MonoSection(index), QString::fromLatin1(key), ScanDefaults::Shown(key));
}

// The keys match those LoadMono reads. Dwell is stored as text through Vb::CStr, and RevMode as 1
// or 0, which is the "1" LoadMono compares against.
std::vector<ScanParamsDialog::ShownValue> ScanParamsDialog::ShownValues() const {
    return {{"Start", cwStartWL->value()},
            {"Stop", cwStopWL->value()},
            {"Inc", cwIncWL->value()},
            {"Dwell", Vb::CStr(cwDwell->value())},
            {"RevMode", chkRevMode->isChecked() ? 1 : 0}};
}

// Does nothing until a monochromator is chosen; otherwise records m_selected under each key of
// m_section as already shown.
void ScanParamsDialog::TakeOpeningChoice(std::initializer_list<const char*> keys) {
    if (m_selected < 0) return;
    for (const char* key : keys) m_shown.Shown(m_section, QString::fromLatin1(key), m_selected);
}

// Values go to the chosen monochromator's subsection and the choice itself to m_section, both
// through m_shown, which splits shown-and-kept values from user changes.
void ScanParamsDialog::SaveShown(std::initializer_list<const char*> choiceKeys) const {
    const int k = m_selected;
    for (const auto& [key, value] : ShownValues()) m_shown.Save(MonoSection(k), QString::fromLatin1(key), value);
    for (const char* key : choiceKeys) m_shown.Save(m_section, QString::fromLatin1(key), k);
}

// Indexes outside 0 to 2 are ignored. LoadMono runs before m_selected changes, and the baseline is
// taken after the load, so it holds the loaded values.
void ScanParamsDialog::ChooseMono(int index) {
    if (index < 0 || index > 2) return;
    m_options[static_cast<size_t>(index)]->setChecked(true);
    fraParams->setEnabled(true);
    LoadMono(index);
    m_selected = index;
    // What the window now shows of this monochromator is what OK saves unless the user changes it.
    for (const auto& [key, value] : ShownValues()) m_shown.Shown(MonoSection(index), QString::fromLatin1(key), value);
}

void ScanParamsDialog::LoadMono(int index) {
    // Index 0 (excitation) is device 1; emission 1 and 2 are devices 2 and 3.
    const int df = index + 1;
    const int lo = static_cast<int>(m_devices.MinPos(df, false));
    const int hi = static_cast<int>(m_devices.MaxPos(df));
    // Using max(hi, lo) as the top keeps the range valid even if the device reports a maximum
    // below its minimum. Increment and dwell keep the constructor's ranges.
    for (NumberSpinBox* b : {cwStartWL, cwStopWL}) b->setRange(lo, hi > lo ? hi : lo);
    cwStartWL->setValue(Vb::CInt(Read(index, "Start")));
    cwStopWL->setValue(Vb::CInt(Read(index, "Stop")));
    cwIncWL->setValue(Vb::CInt(Read(index, "Inc")));
    cwDwell->setValue(Vb::Val(Read(index, "Dwell")));
    // The box is checked only when the stored text is exactly "1".
    chkRevMode->setChecked(Read(index, "RevMode") == QLatin1String("1"));
}

bool ScanParamsDialog::CheckWavelengths() {
    // Every box takes over a value still being typed; one that refuses keeps the dialog open.
    if (!NumberEntry::CommitFields(this)) return false;
    const qint32 start = cwStartWL->value(), stop = cwStopWL->value(), inc = cwIncWL->value();
    if (stop <= start) {
        Ui::Prompt::Current().MsgBox(QStringLiteral("Stop wavelength must be greater than start wavelength."),
                                     Ui::Information, m_boxTitle);
        return false;
    }
    if (inc <= 0) {
        Ui::Prompt::Current().MsgBox(QStringLiteral("The step increment must be at least 1nm."), Ui::Information, m_boxTitle);
        return false;
    }
    // An exact fit is accepted without asking. Example: start 300, stop 505, step 10 gives 205 %
    // 10 = 5, so the user is asked.
    if ((stop - start) % inc == 0) return true;
    // Continuing the example: lower = 300 + 10 × 20 = 500 and upper = 510, the two stops the steps
    // can reach on either side of 505.
    const qint32 lower = start + inc * ((stop - start) / inc);
    const qint32 upper = lower + inc;
    // The upper stop is offered only where the monochromator can go.
    const bool upperReachable = m_selected < 0 || upper <= static_cast<qint32>(m_devices.MaxPos(m_selected + 1));
    CXBox box;
    box.hWnd = this;
    box.Title = QStringLiteral("Wavelength Mis-match");
    box.Icon = 32;
    box.Prompt = QStringLiteral("The wavelength increment value (") + QString::number(inc) +
                 QStringLiteral("nm) does not allow for the chosen stop wavelength (") + QString::number(stop) +
                 QStringLiteral("nm).\n\nPlease choose your final wavelength, or choose Cancel to go back to the "
                                "parameters window.");
    box.Buttons = upperReachable ? 2 : 4;
    box.DefaultButton = upperReachable ? 512 : 256;
    box.SetButtonCaption(1, QString::number(lower) + QStringLiteral("nm"));
    if (upperReachable) {
        box.SetButtonCaption(2, QString::number(upper) + QStringLiteral("nm"));
        box.SetButtonCaption(3, QStringLiteral("&Cancel"));
    } else {
        box.SetButtonCaption(2, QStringLiteral("&Cancel"));
    }
    // Answer 1 takes the lower stop, and 2 the upper one when it is offered. Cancel or 0 returns
    // false with Stop unchanged.
    const qint32 answer = box.Show();
    if (answer == 1) {
        cwStopWL->setValue(lower);
        return true;
    }
    if (answer == 2 && upperReachable) {
        cwStopWL->setValue(upper);
        return true;
    }
    // Only answers outside the known buttons are logged; all of them keep the dialog open.
    if (answer != 0 && !(answer == 3 && upperReachable) && !(answer == 2 && !upperReachable))
        MDebug::LogMessage(QStringLiteral("ScanParamsDialog.CheckWavelengths: unexpected answer ") + QString::number(answer),
                           MDebug::Warning);
    return false;
}
