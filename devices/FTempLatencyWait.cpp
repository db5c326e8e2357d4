#include "FTempLatencyWait.h"
#include "ErrorBoundary.h"
#include "Clock.h"
#include "ITempControl.h"
#include "ScreenshotRegistry.h"
#include "Vb.h"
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

FTempLatencyWait::FTempLatencyWait(ITempControl& control, std::function<void(const QString&)> showReading, QWidget* owner)
    : QDialog(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_control(control), m_showReading(std::move(showReading)) {
    setObjectName(QStringLiteral("FTempLatencyWait"));
    setWindowTitle(QStringLiteral("Please wait..."));
    m_banner = new QLabel(QStringLiteral("Waiting for XX minutes..."), this);
    m_remaining = new QLabel(QStringLiteral("Time remaining: ..."), this);
    QFont bold = m_remaining->font();
    bold.setBold(true);
    m_remaining->setFont(bold);
    m_temperature = new QLabel(QStringLiteral("Current temperature: ..."), this);
    auto* cancel = new QPushButton(QStringLiteral("&Cancel Wait"), this);
    connect(cancel, &QPushButton::clicked, this, [this] { CancelWait(); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_banner);
    layout->addWidget(m_remaining);
    layout->addWidget(m_temperature);
    layout->addLayout(buttons);
    m_timer = new QTimer(this);
    m_timer->setInterval(TickMs);
    connect(m_timer, &QTimer::timeout, this,
            [this] { ErrorBoundary::Run(QStringLiteral("FTempLatencyWait.Timer1_Timer"), [this] { Tick(); }); });
}

void FTempLatencyWait::SetLatency(float minutes) {
    m_latency = minutes;
    m_banner->setText(QStringLiteral("Waiting for XX minutes...").replace(QStringLiteral("XX"), Vb::CStr(minutes)));
}

void FTempLatencyWait::Start() {
    if (m_started) return;
    m_started = true;
    m_cancel = false;
    SetLatency(m_latency);
    m_endNs = Clock::Current().MonotonicNs() + static_cast<qint64>(std::llround(static_cast<double>(m_latency) * 60e9));
}

void FTempLatencyWait::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    Start();
    if (!m_finished) m_timer->start();
}

void FTempLatencyWait::Tick() {
    if (m_finished) return;
    Start();
    QCoreApplication::processEvents();
    const double remaining = static_cast<double>(m_endNs - Clock::Current().MonotonicNs()) / 1e9;
    if (remaining > 0) {
        const qint64 seconds = static_cast<qint64>(std::nearbyint(remaining));
        m_remaining->setText(QStringLiteral("Time remaining: ") + QString::number(seconds / 60) + QStringLiteral("m:") +
                             QString::number(seconds % 60) + QStringLiteral("s"));
    }
    const std::optional<float> t = m_control.CurrentTemp();
    const QString text = t ? Vb::CStr(*t) : QStringLiteral("No reading");
    m_temperature->setText(QStringLiteral("Current temperature: ") + text + (t ? QStringLiteral(" °C") : QString()));
    if (m_showReading) m_showReading(t ? text + QStringLiteral(" °C ") : text);
    QCoreApplication::processEvents();
    if (remaining <= 0) Finish(false);
}

void FTempLatencyWait::CancelWait() { Finish(true); }

void FTempLatencyWait::Finish(bool cancel) {
    m_cancel = cancel;
    m_finished = true;
    m_timer->stop();
    if (isVisible()) done(cancel ? QDialog::Rejected : QDialog::Accepted);
}

void FTempLatencyWait::reject() {
    if (!m_finished) Finish(true);
    else QDialog::reject();
}

void FTempLatencyWait::closeEvent(QCloseEvent* event) {
    if (!m_finished) {
        m_cancel = true;
        m_finished = true;
        m_timer->stop();
    }
    QDialog::closeEvent(event);
}

namespace {

class FTempLatencyShotControl : public AbsentTempControl {
public:
    std::optional<float> CurrentTemp() override { return 25.1f; }
};

[[maybe_unused]] const bool kFTempLatencyWaitScreenshot =
    ScreenshotRegistry::Register(QStringLiteral("FTempLatencyWait"), []() -> QWidget* {
        static FTempLatencyShotControl control;
        auto* w = new FTempLatencyWait(control, {});
        w->SetLatency(0.5f);
        w->Start();
        w->Tick();
        return w;
    });

} // namespace
