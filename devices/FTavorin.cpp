/*
 * Builds and runs the laser head dialog. ShowFor makes it on the stack and lets Load fill it from
 * the laser, or give up when there is no head. It then starts the one-second poll and hands the
 * dialog to the opener's show function. While the dialog is open, clicks in the rate or divider
 * list recompute the effective-range label through ShowEffectiveRange, and PollTick follows the
 * head's status and temperature. ApplyOK writes the controls to a connected laser, stops the poll
 * and accepts; every laser or hub call is wrapped, so a thrown error is logged and the dialog goes
 * on.
 */
#include "FTavorin.h"
#include "ITimeRangeTarget.h"
#include "ErrorBoundary.h"
#include "CheckedSpinBox.h"
#include "NumberEntry.h"
#include "AppError.h"
#include "IKVHub.h"
#include "ITavorin.h"
#include "MDebug.h"
#include "Prompt.h"
#include "ScreenshotRegistry.h"
#include "VersionInfo.h"
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cmath>

namespace {

// The divider list's entries in order, and the divider each stands for.
constexpr std::array<qint32, 5> kDividers{1, 2, 4, 8, 16};

// Logs a caught error as a warning under FTavorin.<where>, using an AppError's own description
// when the error is one and the standard what() text otherwise.
void LogFailure(const char* where, const std::exception& e) {
    const auto* app = dynamic_cast<const AppError*>(&e);
    MDebug::Log(QStringLiteral("FTavorin.") + QLatin1String(where) + QStringLiteral(": ") +
                    (app ? app->Description : QString::fromLocal8Bit(e.what())),
                MDebug::Warning);
}

} // namespace

// The flags give a title bar with only a close box and, on Windows, a fixed-size frame; with the
// layout's fixed size constraint the dialog cannot be resized.
FTavorin::FTavorin(TavorinWindowSurroundings around, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      m_around(std::move(around)) {
    setObjectName(QStringLiteral("FTavorin"));
    setWindowTitle(QStringLiteral("Tavorin Parameters"));
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSizeF(8.25);
    setFont(font);

    m_info = new QGroupBox(QStringLiteral("Information"), this);
    m_model = new QLabel(m_info);
    m_wavelength = new QLabel(m_info);
    m_temperature = new QLabel(m_info);
    auto* info = new QGridLayout(m_info);
    info->addWidget(new QLabel(QStringLiteral("Head Model:"), m_info), 0, 0);
    info->addWidget(m_model, 0, 1);
    info->addWidget(new QLabel(QStringLiteral("Peak Wavelength:"), m_info), 1, 0);
    info->addWidget(m_wavelength, 1, 1);
    info->addWidget(new QLabel(QStringLiteral("Current temperature:"), m_info), 2, 0);
    info->addWidget(m_temperature, 2, 1);
    info->setColumnStretch(1, 1);

    m_controls = new QGroupBox(QStringLiteral("Controls"), this);
    m_rate = new QComboBox(m_controls);
    m_rate->setObjectName(QStringLiteral("cboRate"));
    m_delay = new NumberSpinBox(m_controls);
    m_delay->setObjectName(QStringLiteral("txtDelay"));
    // The delay holds whole nanoseconds from -10 to 10; Load and ApplyOK pass it to and from the
    // laser unchanged.
    m_delay->setRange(-10, 10);
    m_delay->setSuffix(QStringLiteral(" ns"));
    m_divider = new QComboBox(m_controls);
    m_divider->setObjectName(QStringLiteral("cboDivider"));
    // The five entries stand, in order, for the dividers in kDividers, so entry 0 "Reference" is a
    // divider of 1; Load and ApplyOK translate between entry index and divider through that table.
    m_divider->addItems({QStringLiteral("Reference"), QStringLiteral("1/2"), QStringLiteral("1/4"), QStringLiteral("1/8"), QStringLiteral("1/16")});
    m_target = new NumberSpinBox(m_controls);
    m_target->setObjectName(QStringLiteral("txtTarget"));
    // The head accepts 20 to 40 degrees; the field shows whatever it reports.
    m_target->setRange(0, 99);
    m_target->setSuffix(QStringLiteral(" \u00B0C"));
    m_targetLabel = new QLabel(QStringLiteral("Target temperature:"), m_controls);
    auto* controls = new QGridLayout(m_controls);
    controls->addWidget(new QLabel(QStringLiteral("Repetition Rate:"), m_controls), 0, 0);
    controls->addWidget(m_rate, 0, 1);
    controls->addWidget(new QLabel(QStringLiteral("Delay:"), m_controls), 1, 0);
    controls->addWidget(m_delay, 1, 1);
    controls->addWidget(new QLabel(QStringLiteral("Divider:"), m_controls), 2, 0);
    controls->addWidget(m_divider, 2, 1);
    controls->addWidget(m_targetLabel, 3, 0);
    controls->addWidget(m_target, 3, 1);
    controls->setColumnStretch(1, 1);

    m_effective = new QLabel(QStringLiteral("Effective Timerange:"), this);
    m_ok = new QPushButton(QStringLiteral("&OK"), this);
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_info);
    layout->addWidget(m_controls);
    layout->addWidget(m_effective);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_ok, &QPushButton::clicked, this, &FTavorin::ApplyOK);
    // Cancel rejects without touching the laser; the poll timer is a child of the dialog and ends
    // with it.
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // A click in either list recomputes the label; changes made while loading do not.
    connect(m_rate, qOverload<int>(&QComboBox::activated), this, [this] { if (!m_loading) ShowEffectiveRange(); });
    connect(m_divider, qOverload<int>(&QComboBox::activated), this, [this] { if (!m_loading) ShowEffectiveRange(); });

    // The timer is only made here; ShowFor starts it after a successful Load, so a dialog refused
    // for lack of a head never polls. Each tick runs PollTick inside ErrorBoundary::Run under the
    // name tmrPoll_Timer.
    m_poll = new QTimer(this);
    m_poll->setObjectName(QStringLiteral("tmrPoll"));
    m_poll->setInterval(1000);
    connect(m_poll, &QTimer::timeout, this,
            [this] { ErrorBoundary::Run(QStringLiteral("FTavorin.tmrPoll_Timer"), [this] { PollTick(); }); });
}

FTavorin::~FTavorin() = default;

ITavorin& FTavorin::Laser() const {
    // A null laser is answered by one shared AbsentTavorin, made on first use and used by every
    // dialog, so the rest of the code never checks for null.
    static AbsentTavorin absent;
    return m_around.Laser ? *m_around.Laser : absent;
}

void FTavorin::ShowFor(const TavorinWindowSurroundings& around, QWidget* parent, const std::function<void(QDialog&)>& show) {
    // The dialog lives on this stack frame and is destroyed when ShowFor returns, so show must
    // keep it open until the user closes it, as a modal exec does.
    FTavorin dialog(around, parent);
    if (!dialog.Load()) return;
    dialog.PollTimer()->start();
    show(dialog);
}

bool FTavorin::Load() {
    // m_loading keeps list changes made while filling from recomputing the label; it is cleared on
    // every way out, the no-head return included, and ShowEffectiveRange runs once at the end
    // instead.
    m_loading = true;
    ITavorin& laser = Laser();
    try {
        m_model->setText(laser.HeadModel());
        m_wavelength->setText(laser.PeakWavelength());
        const qint32 highest = laser.maxrate();
        // A maximum rate index of 0 is taken as no head: the box is shown and False returned
        // before any list is touched.
        if (highest == 0) {
            m_loading = false;
            Ui::Prompt::Current().MsgBox(QStringLiteral("No head connected"), Ui::OKOnly, VersionInfo::Title());
            return false;
        }
        m_rate->clear();
        // Rows hold the laser's rate indices 1..highest, so row = rate index - 1; a laser
        // reporting index 14 selects row 13.
        for (qint32 i = 1; i <= highest; ++i) m_rate->addItem(laser.RepetitionRateStr(i), i);
        m_rate->setCurrentIndex(laser.RepetitionRateIndex() - 1);
        m_delay->setValue(laser.Delay());
        m_target->setValue(laser.HeadTargetTemperature());
        const qint32 divider = laser.ClockDiv();
        const auto at = std::find(kDividers.begin(), kDividers.end(), divider);
        // A divider not in kDividers leaves the list with no selection (-1), which ApplyOK then
        // sends as 0.
        m_divider->setCurrentIndex(at == kDividers.end() ? -1 : static_cast<int>(at - kDividers.begin()));
        const bool control = laser.TemperatureControl();
        m_targetLabel->setEnabled(control);
        m_target->setEnabled(control);
        m_temperature->setText(QString::number(laser.HeadTemperature(), 'f', 1));
    } catch (const std::exception& e) {
        // What could be read is shown; the poll tries again every second.
        LogFailure("Form_Load", e);
    }
    m_loading = false;
    ShowEffectiveRange();
    return true;
}

QString FTavorin::EffectiveRangeText(double tacRangeNs, qint32 adcSize, double nsPerChannel, double rateHz) {
    // An ADC size below 1 counts as 1, so the division below is never by zero.
    const double size = std::max(1, adcSize);
    // Example: a 200 ns range, 4096 channels of 200/4096 ns and 20 MHz give 1e9 / (200/4096) / 2e7
    // = 1024 channels in one laser period, so the range is 200 / 4096 * 1024 = 50, shown as
    // "50ns". Without a positive time per channel or rate every channel counts and the text is the
    // full range.
    double channels = nsPerChannel > 0.0 && rateHz > 0.0 ? 1e9 / nsPerChannel / rateHz : size;
    // A period longer than the card's channels is capped at all of them, so the effective range
    // never exceeds the TAC range.
    channels = std::min(channels, size);
    const double range = std::nearbyint(tacRangeNs / size * channels);
    QString text;
    // The value is rounded in ns and again in its unit: 12345 ns shows as "12us", 1600000 ns as
    // "2ms".
    if (range < 1000.0) text = QString::number(range, 'f', 0) + QStringLiteral("ns");
    else if (range < 1e6) text = QString::number(std::nearbyint(range / 1000.0), 'f', 0) + QStringLiteral("us");
    else if (range < 1e9) text = QString::number(std::nearbyint(range / 1e6), 'f', 0) + QStringLiteral("ms");
    else text = QString::number(std::nearbyint(range / 1e9), 'f', 0) + QStringLiteral("s");
    return QStringLiteral("Effective Timerange: ") + text;
}

void FTavorin::ShowEffectiveRange() {
    IKVHub* hub = m_around.Hub;
    try {
        // The effective range is a matter of the hub's TDC card, which a hub on USB carries.
        if (!hub || !hub->fHubIsUSB()) {
            m_effective->setVisible(false);
            return;
        }
        m_effective->setVisible(true);
        // Entry 0, "Reference", shows the present range text as it stands: from the time-range
        // target when there is one, else the hub's TAC string, with no computation.
        if (m_divider->currentIndex() == 0) {
            m_effective->setText(QStringLiteral("Effective Timerange: ") +
                                 (m_around.Range ? m_around.Range->TimeRangeText() : hub->GetTACRangeStr()));
            return;
        }
        // The rate row plus 1 is the laser's rate index, as Load filled the list.
        const double rate = Laser().RepetitionRateInHz(m_rate->currentIndex() + 1);
        const double perChannel = m_around.NsPerChannel ? m_around.NsPerChannel() : 0.0;
        // Without the callbacks the computation uses 0 ns per channel, which makes
        // EffectiveRangeText return the whole range, and 4096 channels.
        const qint32 size = m_around.ADCSize ? m_around.ADCSize() : 4096;
        const double rangeNs = m_around.Range ? m_around.Range->TimeRangeNs() : hub->GetTACRange();
        m_effective->setText(EffectiveRangeText(rangeNs, size, perChannel, rate));
    } catch (const std::exception& e) {
        LogFailure("ShowEffectiveRange", e);
    }
}

void FTavorin::ApplyOK() {
    // A typed delay or target the number check refuses keeps the dialog open.
    if (!NumberEntry::CommitFields(this)) return;
    ITavorin& laser = Laser();
    try {
        // The fields go to the laser only when it is connected; in every case, also after a logged
        // error, the poll stops and the dialog is accepted.
        if (laser.fConnected()) {
            laser.SetRepetitionRate(m_rate->currentIndex() + 1);
            laser.SetDelay(m_delay->value());
            const int entry = m_divider->currentIndex();
            // A list with no selection sends divider 0.
            laser.SetClockDiv(entry >= 0 && entry < static_cast<int>(kDividers.size()) ? kDividers[static_cast<size_t>(entry)] : 0);
            laser.SetHeadTargetTemperature(m_target->value());
        }
    } catch (const std::exception& e) {
        LogFailure("cmdOK_Click", e);
    }
    m_poll->stop();
    accept();
}

void FTavorin::SetControlsEnabled(bool enabled) {
    // The flag records the last state, so PollTick calls this only on a change between head and no
    // head.
    m_controlsEnabled = enabled;
    for (QGroupBox* frame : {m_info, m_controls})
        for (QWidget* w : frame->findChildren<QWidget*>()) w->setEnabled(enabled);
    m_ok->setEnabled(enabled);
}

void FTavorin::PollTick() {
    ITavorin& laser = Laser();
    try {
        const QString status = laser.Status();
        // Only the exact status text "No head" disables the controls; any other status counts as a
        // head present.
        const bool noHead = status == QLatin1String("No head");
        if (noHead && m_controlsEnabled) SetControlsEnabled(false);
        else if (!noHead && !m_controlsEnabled) SetControlsEnabled(true);
        // After re-enabling, the target field is set again from the head's temperature-control
        // flag, since SetControlsEnabled enabled it unconditionally.
        if (!noHead) {
            const bool control = laser.TemperatureControl();
            m_targetLabel->setEnabled(control);
            m_target->setEnabled(control);
        }
        // The temperature is refreshed on every tick, also with no head.
        m_temperature->setText(QString::number(laser.HeadTemperature(), 'f', 1));
    } catch (const std::exception& e) {
        LogFailure("tmrPoll_Timer", e);
    }
}

namespace {
// A laser with a 405 nm head at 20 MHz on a hub TDC card with a 200 ns range.
class TavorinShotLaser : public AbsentTavorin {
public:
    bool fConnected() const override { return true; }
    QString HeadModel() override { return QStringLiteral("TVH-405"); }
    QString PeakWavelength() override { return QStringLiteral("405 nm"); }
    qint32 maxrate() const override { return 18; }
    QString RepetitionRateStr(qint32 index) override {
        static const char* texts[] = {"Trig. in", "10kHz", "20kHz", "50kHz", "100kHz", "250kHz", "500kHz", "1MHz", "2MHz", "4MHz",
                                      "5MHz", "8MHz", "10MHz", "16MHz", "20MHz", "25Mhz", "50MHz", "80MHz", "100MHz"};
        // Indices 0..18 have texts; any other index gives an empty string.
        return index >= 0 && index <= 18 ? QLatin1String(texts[index]) : QString();
    }
    qint32 RepetitionRateIndex() override { return 14; }
    qint32 RepetitionRateInHz(qint32 index) const override { return index == 14 ? 20000000 : 0; }
    qint32 Delay() const override { return 2; }
    qint32 ClockDiv() const override { return 2; }
    bool TemperatureControl() override { return true; }
    float HeadTemperature() override { return 24.7f; }
    qint32 HeadTargetTemperature() override { return 25; }
};
class TavorinShotHub : public AbsentKVHub {
public:
    bool fHubIsUSB() const override { return true; }
    double GetTACRange() override { return 200.0; }
    QString GetTACRangeStr() override { return QStringLiteral("200ns"); }
};

// Registers a screenshot filled from the fixed laser and hub above: Load selects 20MHz and divider
// 1/2, and since the hub is on USB and the divider is not Reference, the label reads "Effective
// Timerange: 50ns", as worked in EffectiveRangeText. The laser and hub are static, so they outlive
// the returned dialog.
[[maybe_unused]] const bool kFTavorinScreenshot = ScreenshotRegistry::Register(QStringLiteral("FTavorin"), []() -> QWidget* {
    static TavorinShotLaser laser;
    static TavorinShotHub hub;
    TavorinWindowSurroundings around;
    around.Laser = &laser;
    around.Hub = &hub;
    around.NsPerChannel = [] { return 200.0 / 4096; };
    around.ADCSize = [] { return 4096; };
    auto* d = new FTavorin(around);
    d->Load();
    return d;
});
} // namespace
