/*
 * Builds the Gated Steady State parameter dialog on top of ScanParamsDialog, which supplies the
 * monochromator choice, the scan frame, OK and Cancel, and the Settings\GSS section. It adds a
 * trigger frame and a gate frame, both hidden until Advanced is pressed. Times are stored in
 * seconds but shown and typed in microseconds. The repetition rate gives the period, and the
 * period bounds the pulse duration (half of it), the gate width (95% of it) and the gate delay
 * (the period less the width). LoadMono loads a monochromator's stored values in the order these
 * limits need, and Apply checks the dwell against the period before anything is saved.
 */
#include "FGSSParams.h"
#include "IDevices.h"
#include "MDebug.h"
#include "MGlobalsSettings.h"
#include "MGlobalsTables.h"
#include "Prompt.h"
#include "QtPrompt.h"
#include "Vb.h"
#include "VersionInfo.h"
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// A time in seconds as the dialog shows it (MGlobals.FormatTime takes ns).
QString GSSTimeText(double seconds, qint16 digits) { return MGlobals::FormatTime(static_cast<float>(seconds * 1e9), digits); }

// The pulse and gate times are stored in seconds but shown and typed in microseconds, so that
// the shortest, 500 ns, reads "0.5 us" rather than a row of zeros after the decimal point.
constexpr double kGSSMicroseconds = 1e6;

// One decimal in microseconds gives steps of 0.1 µs. The range is converted from seconds, so 5e-7
// s becomes 0.5 µs and 5 s becomes 5,000,000 µs.
DecimalSpinBox* GSSTimeBox(QWidget* parent, double loSeconds, double hiSeconds) {
    auto* b = new DecimalSpinBox(parent);
    b->setDecimals(1);
    b->setRange(loSeconds * kGSSMicroseconds, hiSeconds * kGSSMicroseconds);
    b->setSingleStep(1.0);
    b->setSuffix(QStringLiteral(" \u00B5s"));
    return b;
}

// Turns the box's microseconds back into seconds for storage and limits: 0.5 µs gives 5e-7 s.
double GSSSeconds(const DecimalSpinBox* box) { return box->value() / kGSSMicroseconds; }

} // namespace

FGSSParams::FGSSParams(IDevices& devices, QWidget* parent)
    : ScanParamsDialog(devices, QStringLiteral("Settings\\GSS"), QStringLiteral("Gated Steady State"), parent) {
    setWindowTitle(QStringLiteral("Gated Steady State Parameters"));
    // The window manager does not widen the window for its caption.
    setMinimumWidth(Ui::TitleBoxWidth(windowTitle()));
    cmdAdvanced = new QPushButton(QStringLiteral("&Advanced >"), this);
    connect(cmdAdvanced, &QPushButton::clicked, this, &FGSSParams::ToggleAdvanced);

    fraTrigger = new QGroupBox(QStringLiteral("Trigger Parameters:"), this);
    auto* trig = new QGridLayout(fraTrigger);
    cwneFreq = new DecimalSpinBox(fraTrigger);
    cwneFreq->setDecimals(1);
    cwneFreq->setRange(0.1, 100.0);
    cwneFreq->setSuffix(QStringLiteral(" Hz"));
    cwneRepDuration = GSSTimeBox(fraTrigger, 5e-7, 5.0);
    lblTriggerPeriod = new QLabel(fraTrigger);
    lblRepDurationMax = new QLabel(fraTrigger);
    trig->addWidget(new QLabel(QStringLiteral("Repetition Rate:"), fraTrigger), 0, 0);
    trig->addWidget(cwneFreq, 0, 1);
    trig->addWidget(new QLabel(QStringLiteral("Range: 0.1 to 100 Hz"), fraTrigger), 1, 0);
    trig->addWidget(lblTriggerPeriod, 1, 1);
    trig->addWidget(new QLabel(QStringLiteral("Pulse Duration:"), fraTrigger), 2, 0);
    trig->addWidget(cwneRepDuration, 2, 1);
    trig->addWidget(new QLabel(QStringLiteral("Range: 500ns to 50% of period"), fraTrigger), 3, 0);
    trig->addWidget(lblRepDurationMax, 3, 1);

    fraGate = new QGroupBox(QStringLiteral("Gate Parameters:"), this);
    auto* gate = new QGridLayout(fraGate);
    cwneGateWidth = GSSTimeBox(fraGate, 5e-7, 10.0);
    cwneGateDelay = GSSTimeBox(fraGate, 0.0, 10.0);
    lblGateWidthMax = new QLabel(fraGate);
    lblDelayMax = new QLabel(fraGate);
    gate->addWidget(new QLabel(QStringLiteral("Gate Width:"), fraGate), 0, 0);
    gate->addWidget(cwneGateWidth, 0, 1);
    gate->addWidget(new QLabel(QStringLiteral("Range: 500ns to (95% of period - delay)"), fraGate), 1, 0);
    gate->addWidget(lblGateWidthMax, 1, 1);
    gate->addWidget(new QLabel(QStringLiteral("Gate Delay:"), fraGate), 2, 0);
    gate->addWidget(cwneGateDelay, 2, 1);
    gate->addWidget(new QLabel(QStringLiteral("Range: 0 to (period - gate width)"), fraGate), 3, 0);
    gate->addWidget(lblDelayMax, 3, 1);

    auto* left = new QVBoxLayout;
    left->addWidget(fraMono);
    left->addWidget(fraParams);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdAdvanced);
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    left->addLayout(buttons);
    // Advanced stands left of OK in their row: Tab reaches it first.
    QWidget::setTabOrder(chkRevMode, cmdAdvanced);
    auto* right = new QVBoxLayout;
    right->addWidget(fraTrigger);
    right->addWidget(fraGate);
    right->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left);
    layout->addLayout(right);
    // Both frames start hidden; ToggleAdvanced shows and hides them together.
    fraTrigger->setVisible(false);
    fraGate->setVisible(false);

    // A new rate changes the period, so every limit is recomputed. A new gate width moves only the
    // delay's limit.
    connect(cwneFreq, &QDoubleSpinBox::valueChanged, this, [this] { UpdateLimits(); });
    connect(cwneGateWidth, &QDoubleSpinBox::valueChanged, this, [this] { UpdateDelayLimit(); });

    m_cancel = false;
    bool any = false;
    // Device functions 1 to 3 map to the radio buttons 0 to 2. A monochromator's button is enabled
    // only when its device is both valid and enabled.
    for (int i = 0; i < 3; ++i) {
        const bool on = devices.Valid(i + 1) && devices.Enabled(i + 1);
        optSSMono(i)->setEnabled(on);
        any = any || on;
    }
    // All three frames stay disabled until a monochromator is chosen; LoadMono enables the trigger
    // and gate frames.
    fraParams->setEnabled(false);
    fraTrigger->setEnabled(false);
    fraGate->setEnabled(false);
    // With no usable monochromator the user is told and OK is disabled, but the dialog still
    // opens.
    if (!any) {
        Ui::Prompt::Current().MsgBox(QStringLiteral("Automatic GSS measurements cannot be performed.\n"
                                                    "There are no computer control enabled monochromators on this system."),
                                     Ui::Critical, QStringLiteral("Gated Steady State"));
        cmdOK->setEnabled(false);
    }
    // LastMono is stored 0-based. It is restored only when it lies in 0..2 and its button is
    // enabled; otherwise no monochromator is chosen on opening.
    const int last = Vb::CInt(MGlobals::GetSetting(VersionInfo::Title(), m_section, QStringLiteral("LastMono"), 0));
    if (last >= 0 && last <= 2 && optSSMono(last)->isEnabled()) ChooseMono(last);
    TakeOpeningChoice({"LastMono", "Selected"});
}

// Adds the four GSS values to the base list. The times are converted to seconds, which is the unit
// LoadMono multiplies back to microseconds when it reads them.
std::vector<ScanParamsDialog::ShownValue> FGSSParams::ShownValues() const {
    std::vector<ShownValue> values = ScanParamsDialog::ShownValues();
    values.push_back({"Freq", Vb::CStr(cwneFreq->value())});
    values.push_back({"RepDuration", Vb::CStr(GSSSeconds(cwneRepDuration))});
    values.push_back({"GateDelay", Vb::CStr(GSSSeconds(cwneGateDelay))});
    values.push_back({"GateDuration", Vb::CStr(GSSSeconds(cwneGateWidth))});
    return values;
}

// adjustSize lets the window grow when the frames appear and shrink when they hide.
void FGSSParams::ToggleAdvanced() {
    m_advanced = !m_advanced;
    fraTrigger->setVisible(m_advanced);
    fraGate->setVisible(m_advanced);
    cmdAdvanced->setText(m_advanced ? QStringLiteral("&Advanced <") : QStringLiteral("&Advanced >"));
    adjustSize();
}

// A rate of 10 Hz gives a period of 0.1 s. A rate of 0 or less gives a period of 0.
double FGSSParams::Period() const { return cwneFreq->value() > 0.0 ? 1.0 / cwneFreq->value() : 0.0; }

// At 10 Hz: the period is 0.1 s, the pulse maximum is 0.05 s (50,000 µs) and the gate width
// maximum is 0.095 s (95,000 µs). The delay limit is recomputed last, because it depends on both
// the new period and the width.
void FGSSParams::UpdateLimits() {
    const double p = Period();
    lblTriggerPeriod->setText(QStringLiteral("Period ") + GSSTimeText(p, 2));
    cwneRepDuration->setMaximum(0.5 * p * kGSSMicroseconds);
    lblRepDurationMax->setText(QStringLiteral("Maximum: ") + GSSTimeText(0.5 * p, 3));
    cwneGateWidth->setMaximum(0.95 * p * kGSSMicroseconds);
    lblGateWidthMax->setText(QStringLiteral("Maximum: ") + GSSTimeText(0.95 * p, 3));
    UpdateDelayLimit();
}

void FGSSParams::UpdateDelayLimit() {
    // Clamped at 0 when the gate width is longer than the period. A period of 0.1 s and a width of
    // 0.03 s leave a delay maximum of 0.07 s, which is 70,000 µs.
    const double max = std::max(0.0, Period() - GSSSeconds(cwneGateWidth));
    cwneGateDelay->setMaximum(max * kGSSMicroseconds);
    lblDelayMax->setText(QStringLiteral("Maximum: ") + GSSTimeText(max, 3));
}

// The order matters because a box clamps a value to its range when the value is set. The rate and
// UpdateLimits come first, so the pulse and width maxima fit the stored period. The width comes
// before the delay's limit, and the delay comes last. Otherwise a stored value beyond the previous
// period's maximum would be cut.
void FGSSParams::LoadMono(int index) {
    fraTrigger->setEnabled(true);
    fraGate->setEnabled(true);
    ScanParamsDialog::LoadMono(index);
    cwneFreq->setValue(Vb::Val(Read(index, "Freq")));
    UpdateLimits();
    cwneRepDuration->setValue(Vb::Val(Read(index, "RepDuration")) * kGSSMicroseconds);
    cwneGateWidth->setValue(Vb::Val(Read(index, "GateDuration")) * kGSSMicroseconds);
    UpdateDelayLimit();
    cwneGateDelay->setValue(Vb::Val(Read(index, "GateDelay")) * kGSSMicroseconds);
}

bool FGSSParams::Apply() {
    // With no monochromator chosen, this returns False and shows no message.
    if (m_selected < 0) return false;
    if (!CheckWavelengths()) return false;
    const double p = Period();
    // The dwell must be strictly greater than the period: at 10 Hz the dwell must exceed 0.1. An
    // equal value is refused.
    if (!(cwDwell->value() > p)) {
        Ui::Prompt::Current().MsgBox(
            QStringLiteral("The dwell time must be greater than the repetition period (") + GSSTimeText(p, 2) +
                QStringLiteral(").\n\nPlease adjust either the dwell time or the repetition rate (advanced settings)."),
            Ui::Information, QStringLiteral("GSS Paramters"));
        return false;
    }
    // The values are saved only once every check above has passed.
    SaveShown({"LastMono", "Selected"});
    return true;
}
