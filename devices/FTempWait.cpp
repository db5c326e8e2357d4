#include "FTempWait.h"
#include "ErrorBoundary.h"
#include "Clock.h"
#include "ITempControl.h"
#include "MDebug.h"
#include "ScreenshotRegistry.h"
#include "Vb.h"
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace {

QString FTempWaitReadingText(const std::optional<float>& t) {
    return t ? Vb::CStr(*t) + QStringLiteral(" °C") : QStringLiteral("No reading");
}

} // namespace

FTempWait::FTempWait(ITempControl& control, qint64 timeoutMs, std::function<void(const QString&)> showReading,
                     QWidget* owner)
    : QDialog(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_control(control), m_showReading(std::move(showReading)), m_timeoutMs(timeoutMs),
      m_startNs(Clock::Current().MonotonicNs()) {
    setObjectName(QStringLiteral("FTempWait"));
    setWindowTitle(QStringLiteral("Please wait..."));
    auto* banner = new QLabel(QStringLiteral("Waiting for temperature..."), this);
    m_current = new QLabel(this);
    m_required = new QLabel(this);
    m_required->setStyleSheet(QStringLiteral("color: #800000; font-weight: bold;"));
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Current:"), this), 0, 0);
    grid->addWidget(m_current, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Required:"), this), 1, 0);
    grid->addWidget(m_required, 1, 1);
    // Kept hidden, as they always were.
    auto* estimate = new QLabel(QStringLiteral("Estimated time until target:"), this);
    auto* calculating = new QLabel(QStringLiteral("calculating..."), this);
    estimate->hide();
    calculating->hide();
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    connect(cancel, &QPushButton::clicked, this, [this] { CancelWait(); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(banner);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    m_current->setText(FTempWaitReadingText(m_control.CurrentTemp()));
    m_required->setText(Vb::CStr(m_control.TargetTemp()) + QStringLiteral(" °C"));
    m_timer = new QTimer(this);
    m_timer->setInterval(TickMs);
    connect(m_timer, &QTimer::timeout, this,
            [this] { ErrorBoundary::Run(QStringLiteral("FTempWait.Timer1_Timer"), [this] { Tick(); }); });
}

bool FTempWait::AtTarget(double reading, double target) { return std::fabs(reading - target) <= Tolerance; }

void FTempWait::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!m_finished) m_timer->start();
}

void FTempWait::Tick() {
    if (m_finished) return;
    const std::optional<float> t = m_control.CurrentTemp();
    m_current->setText(FTempWaitReadingText(t));
    if (m_showReading) m_showReading(t ? Vb::CStr(*t) + QStringLiteral(" °C ") : QStringLiteral("No reading"));
    // A failed reading ends nothing: the next one may be at the target.
    if (t && AtTarget(*t, m_control.TargetTemp())) {
        Finish(false);
        return;
    }
    if (m_timeoutMs >= 0 && Clock::Current().MonotonicNs() - m_startNs >= m_timeoutMs * 1000000) {
        MDebug::LogMessage(QStringLiteral("FTempWait.Tick: the target ") + Vb::CStr(m_control.TargetTemp()) +
                               QStringLiteral(" was not reached within ") + QString::number(m_timeoutMs / 60000) +
                               QStringLiteral(" minutes"),
                           MDebug::Warning);
        m_timedOut = true;
        Finish(true);
    }
}

void FTempWait::CancelWait() { Finish(true); }

void FTempWait::Finish(bool cancel) {
    m_cancel = cancel;
    m_finished = true;
    m_timer->stop();
    if (isVisible()) done(cancel ? QDialog::Rejected : QDialog::Accepted);
}

void FTempWait::reject() {
    if (!m_finished) Finish(true);
    else QDialog::reject();
}

void FTempWait::closeEvent(QCloseEvent* event) {
    if (!m_finished) {
        m_cancel = true;
        m_finished = true;
        m_timer->stop();
    }
    QDialog::closeEvent(event);
}

namespace {

class FTempWaitShotControl : public AbsentTempControl {
public:
    float TargetTemp() const override { return 40.0f; }
    std::optional<float> CurrentTemp() override { return 37.4f; }
};

[[maybe_unused]] const bool kFTempWaitScreenshot = ScreenshotRegistry::Register(QStringLiteral("FTempWait"), []() -> QWidget* {
    static FTempWaitShotControl control;
    return new FTempWait(control, -1, {});
});

} // namespace
