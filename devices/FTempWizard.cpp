/*
 * Collects the parameters of a temperature scan in a fixed-width dialog. The constructor builds
 * spin boxes whose temperature ranges come from the controller's limits; LoadSettings then fills
 * them from Settings\TempScan and records in m_opened what was shown. StartScan commits typed
 * text, checks the presets and the step against the ramp, and copies the fields into the result
 * members that the getters return after the dialog has closed. It then saves the values in one
 * settings write through m_opened. Cancel, Escape and the close box set m_cancel instead.
 */
#include "FTempWizard.h"
#include "CheckedSpinBox.h"
#include "ITempControl.h"
#include "MGlobalsSettings.h"
#include "NumberEntry.h"
#include "Prompt.h"
#include "ScreenshotRegistry.h"
#include "Vb.h"
#include "VersionInfo.h"
#include <QCheckBox>
#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>

namespace {

const QString kTempScanSection = QStringLiteral("Settings\\TempScan");
const QString kTempScanTitle = QStringLiteral("Temperature Scan");

// The stored value passes through Vb::Val to become a number; def is what GetSetting falls back to
// when the key is absent.
double TempScanSetting(const QString& key, double def) {
    return Vb::Val(MGlobals::GetSetting(VersionInfo::Title(), kTempScanSection, key, def));
}


} // namespace

FTempWizard::FTempWizard(ITempControl& control, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                         Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("FTempWizard"));
    setWindowTitle(QStringLiteral("Temperature Scan Parameters"));

    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    auto* banner = new QLabel(
        QStringLiteral("Please enter the start and stop temperatures for the scan and the temperature increments.  You "
                       "must select at least one preset.  The latency is how long the temperature must remain stable "
                       "before acquisition will start.The final temperature is the parking temperature at the end of "
                       "the scan."),
        this);
    banner->setWordWrap(true);
    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addWidget(banner, 1);

    // hi is never below lo, so a controller reporting a maximum under its minimum gives a
    // one-value range, not an inverted one. For example, a minimum of 20 and a maximum of 10 give
    // 20 to 20.
    const qint32 lo = control.MinTemp(), hi = std::max(control.MaxTemp(), control.MinTemp());
    // One builder for start, stop and parking, so all three share the same range and suffix.
    const auto temperature = [this, lo, hi](const char* name) {
        auto* f = new NumberSpinBox(this);
        f->setObjectName(QString::fromLatin1(name));
        f->setRange(lo, hi);
        f->setSuffix(QStringLiteral(" °C"));
        return f;
    };
    m_startField = temperature("cwneStart");
    m_stopField = temperature("cwneStop");
    m_incField = new NumberSpinBox(this);
    m_incField->setObjectName(QStringLiteral("cwneInc"));
    // The step runs from 0 to the span of the range, and at least to 1. A range of -10 to 90
    // allows steps of 0 to 100.
    m_incField->setRange(0, std::max(hi - lo, 1));
    m_incField->setSuffix(QStringLiteral(" °C"));
    m_rtBox = new QCheckBox(QStringLiteral("Runtime Preset:"), this);
    m_rtField = new NumberSpinBox(this);
    m_rtField->setObjectName(QStringLiteral("cwneRTPreset"));
    // The upper bound is the largest qint16, the type StartScan casts m_rt to.
    m_rtField->setRange(1, 32767);
    m_rtField->setSuffix(QStringLiteral(" s"));
    m_peakBox = new QCheckBox(QStringLiteral("Peak Preset:"), this);
    m_peakField = new NumberSpinBox(this);
    m_peakField->setObjectName(QStringLiteral("cwnePeakPreset"));
    m_peakField->setRange(1, 16777215);
    m_peakField->setSuffix(QStringLiteral(" counts"));
    m_latencyField = new DecimalSpinBox(this);
    m_latencyField->setObjectName(QStringLiteral("cwneLatency"));
    // From 0 to 1440 minutes, in half-minute steps shown with one decimal.
    m_latencyField->setRange(0.0, 1440.0);
    m_latencyField->setDecimals(1);
    m_latencyField->setSingleStep(0.5);
    m_latencyField->setSuffix(QStringLiteral(" min"));
    // Made last as it is shown last, so that Tab reaches it after the fields above it.
    m_parkingField = temperature("cwneParking");

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Start Temperature:"), m_startField);
    form->addRow(QStringLiteral("Stop Temperature:"), m_stopField);
    form->addRow(QStringLiteral("Temperature Increments:"), m_incField);
    form->addRow(m_rtBox, m_rtField);
    form->addRow(m_peakBox, m_peakField);
    form->addRow(QStringLiteral("Latency:"), m_latencyField);
    // The parking field's label reads as the stop field's does.
    form->addRow(QStringLiteral("Stop Temperature:"), m_parkingField);

    auto* start = new QPushButton(QStringLiteral("&Start"), this);
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    start->setDefault(true);
    // The bool result is dropped; after a refusal the dialog simply stays open.
    connect(start, &QPushButton::clicked, this, [this] { StartScan(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(m_rtBox, &QCheckBox::clicked, this, [this] { ClickRTPreset(); });
    connect(m_peakBox, &QCheckBox::clicked, this, [this] { ClickPeakPreset(); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(start);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(form);
    layout->addLayout(buttons);
    // The fixed width makes the long banner wrap inside 380 pixels.
    setFixedWidth(380);

    // LoadSettings comes last because it writes into every field built above.
    LoadSettings();
}

void FTempWizard::LoadSettings() {
    // Clears the cancel state left by any earlier use.
    m_cancel = false;
    // QSpinBox::setValue clamps to the range, so a stored 120 with a maximum of 90 opens on 90.
    m_startField->setValue(Vb::CInt(TempScanSetting(QStringLiteral("TempStart"), 0)));
    m_stopField->setValue(Vb::CInt(TempScanSetting(QStringLiteral("TempStop"), 2)));
    m_incField->setValue(Vb::CInt(TempScanSetting(QStringLiteral("TempInc"), 1)));
    // Only a stored value of exactly 1 checks the box; any other number leaves it clear.
    m_rtBox->setChecked(TempScanSetting(QStringLiteral("UseRTPreset"), 0) == 1);
    m_rtField->setValue(Vb::CInt(TempScanSetting(QStringLiteral("RTPreset"), 1)));
    m_peakBox->setChecked(TempScanSetting(QStringLiteral("UsePeakPreset"), 0) == 1);
    m_peakField->setValue(Vb::CLng(TempScanSetting(QStringLiteral("PeakPreset"), 1)));
    m_latencyField->setValue(TempScanSetting(QStringLiteral("Latency"), 0));
    // The parking temperature is not kept: it starts at the stop temperature.
    m_parkingField->setValue(m_stopField->value());
    // setChecked does not emit clicked, so these calls set the preset fields' enabled state to
    // match the boxes just loaded.
    ClickRTPreset();
    ClickPeakPreset();
    // What the fields open on (kept within their ranges) is what Start saves unless the user
    // changes it.
    for (const auto& [key, value] : SettingValues()) m_opened.Shown(kTempScanSection, key, value);
}

// The order of this list is the order in which LoadSettings records values and StartScan saves
// them. Latency goes in as the text of a float; every other value is a number.
std::vector<std::pair<QString, QVariant>> FTempWizard::SettingValues() const {
    return {{QStringLiteral("TempStart"), m_startField->value()},
            {QStringLiteral("TempStop"), m_stopField->value()},
            {QStringLiteral("TempInc"), m_incField->value()},
            {QStringLiteral("UseRTPreset"), m_rtBox->isChecked() ? 1 : 0},
            {QStringLiteral("RTPreset"), m_rtField->value()},
            {QStringLiteral("UsePeakPreset"), m_peakBox->isChecked() ? 1 : 0},
            {QStringLiteral("PeakPreset"), m_peakField->value()},
            {QStringLiteral("Latency"), Vb::CStr(static_cast<float>(m_latencyField->value()))}};
}

// The run-time field can be edited only while its box is checked.
void FTempWizard::ClickRTPreset() { m_rtField->setEnabled(m_rtBox->isChecked()); }

void FTempWizard::ClickPeakPreset() { m_peakField->setEnabled(m_peakBox->isChecked()); }

bool FTempWizard::StartScan() {
    // A field whose text the check refuses keeps the dialog open, with nothing copied or saved.
    if (!NumberEntry::CommitFields(this)) return false;
    Ui::Prompt& prompt = Ui::Prompt::Current();
    // At least one preset must end each acquisition.
    if (!m_rtBox->isChecked() && !m_peakBox->isChecked()) {
        prompt.MsgBox(QStringLiteral("You must select at least one of the presets before acquisition can begin."),
                      Ui::Information, kTempScanTitle);
        return false;
    }
    const qint32 start = m_startField->value(), stop = m_stopField->value(), inc = m_incField->value();
    // The absolute value lets the ramp go down as well as up. Start 30, stop 10, step 5 gives a
    // distance of 20 and passes.
    const qint32 distance = std::abs(stop - start);
    // With a distance of 20, a step of 25 is refused; a step of exactly 20 is accepted.
    if (inc > distance) {
        prompt.MsgBox(QStringLiteral("The increment is too large for the selected range."), Ui::Information, kTempScanTitle);
        return false;
    }
    // A step of 0 would never leave the start temperature.
    if (inc == 0 && distance != 0) {
        // When start equals stop, a step of 0 passes the check.
        prompt.MsgBox(QStringLiteral("The increment must be at least 1 degree when the start and stop temperatures differ."),
                      Ui::Information, kTempScanTitle);
        return false;
    }
    // The results are copied only after every check has passed, so a refused Start leaves earlier
    // results as they were.
    m_start = static_cast<qint16>(start);
    m_stop = static_cast<qint16>(stop);
    m_inc = static_cast<qint16>(inc);
    m_useRT = m_rtBox->isChecked();
    m_rt = static_cast<qint16>(m_rtField->value());
    m_usePeak = m_peakBox->isChecked();
    m_peak = m_peakField->value();
    m_latency = static_cast<float>(m_latencyField->value());
    m_parking = static_cast<qint16>(m_parkingField->value());
    // Start's saves are one write of the settings; what the user left as the wizard showed it
    // is the program's record (held without a box where the settings may not be written).
    MGlobals::OneSettingsWrite write;
    for (const auto& [key, value] : SettingValues()) m_opened.Save(kTempScanSection, key, value);
    // The single settings write is ended before the dialog closes.
    write.End();
    m_cancel = false;
    // Closes with Accepted; Cancel() has just been set false.
    done(QDialog::Accepted);
    return true;
}

void FTempWizard::reject() {
    // QDialog routes both the Cancel button and Escape here.
    m_cancel = true;
    QDialog::reject();
}

void FTempWizard::closeEvent(QCloseEvent* event) {
    // The close box also counts as cancel.
    m_cancel = true;
    QDialog::closeEvent(event);
}

namespace {

class FTempWizardShotControl : public AbsentTempControl {
public:
    // Gives the screenshot temperature fields a range of -10 to 90.
    qint32 MinTemp() const override { return -10; }
    qint32 MaxTemp() const override { return 90; }
};

[[maybe_unused]] const bool kFTempWizardScreenshot = ScreenshotRegistry::Register(QStringLiteral("FTempWizard"), []() -> QWidget* {
    static FTempWizardShotControl control;
    // The screenshot dialog opens on whatever the settings hold.
    return new FTempWizard(control);
});

} // namespace
