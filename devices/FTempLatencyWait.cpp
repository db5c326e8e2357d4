/*
 * Counts down a fixed number of minutes in a dialog that ticks every TickMs, showing the time left
 * and the controller's reading. SetLatency stores the minutes and rewrites the banner. Start runs
 * once, either from Shown or from the first Tick; it clears the cancel state and fixes the end
 * instant on the monotonic clock. Each Tick then works out the time left from that instant,
 * refreshes the labels and the reading callback, and calls Finish(false) once no time is left.
 */
#include "FTempLatencyWait.h"
#include "Clock.h"
#include "ITempControl.h"
#include "ScreenshotRegistry.h"
#include "Vb.h"
#include <QCoreApplication>
#include <QFont>
#include <QLabel>
#include <QVBoxLayout>
#include <cmath>

FTempLatencyWait::FTempLatencyWait(ITempControl& control, std::function<void(const QString&)> showReading, QWidget* owner)
    : TempWaitDialog(QStringLiteral("FTempLatencyWait"), TickMs, control, std::move(showReading), owner) {
    m_banner = new QLabel(QStringLiteral("Waiting for XX minutes..."), this);
    m_remaining = new QLabel(QStringLiteral("Time remaining: ..."), this);
    QFont bold = m_remaining->font();
    bold.setBold(true);
    m_remaining->setFont(bold);
    m_temperature = new QLabel(QStringLiteral("Current temperature: ..."), this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_banner);
    layout->addWidget(m_remaining);
    layout->addWidget(m_temperature);
    layout->addLayout(CancelRow(QStringLiteral("&Cancel Wait")));
}

void FTempLatencyWait::SetLatency(float minutes) {
    m_latency = minutes;
    // The XX of the template is replaced on every call, so the banner always follows the latest
    // value set.
    m_banner->setText(QStringLiteral("Waiting for XX minutes...").replace(QStringLiteral("XX"), Vb::CStr(minutes)));
}

void FTempLatencyWait::Start() {
    // Start runs only once, so a Tick after Shown does not push the end instant later.
    if (m_started) return;
    m_started = true;
    ClearCancel();
    SetLatency(m_latency);
    // Minutes times 60e9 gives nanoseconds, rounded: 0.5 minutes puts the end 30,000,000,000 ns
    // after now.
    m_endNs = Clock::Current().MonotonicNs() + static_cast<qint64>(std::llround(static_cast<double>(m_latency) * 60e9));
}

void FTempLatencyWait::Tick() {
    // Once the wait has finished, any later timer tick does nothing.
    if (Finished()) return;
    // Covers a Tick that arrives before the dialog has been shown.
    Start();
    QCoreApplication::processEvents();
    const double remaining = static_cast<double>(m_endNs - Clock::Current().MonotonicNs()) / 1e9;
    // At zero or below, the label keeps the text of the last tick.
    if (remaining > 0) {
        // The time is rounded to whole seconds, then split. For example, 89.6 s becomes 90, which
        // shows as "1m:30s". Seconds are not zero-padded, so 65 shows as "1m:5s".
        const qint64 seconds = static_cast<qint64>(std::nearbyint(remaining));
        m_remaining->setText(QStringLiteral("Time remaining: ") + QString::number(seconds / 60) + QStringLiteral("m:") +
                             QString::number(seconds % 60) + QStringLiteral("s"));
    }
    const std::optional<float> t = Control().CurrentTemp();
    const QString text = t ? Vb::CStr(*t) : QStringLiteral("No reading");
    m_temperature->setText(QStringLiteral("Current temperature: ") + text + (t ? QStringLiteral(" °C") : QString()));
    // The panel text has a trailing space after the unit. A failed reading passes "No reading"
    // with no unit.
    ShowReading(t ? text + QStringLiteral(" °C ") : text);
    QCoreApplication::processEvents();
    // This is checked after the reading is shown, so the last tick still updates the temperature.
    if (remaining <= 0) Finish(false);
}

namespace {

class FTempLatencyShotControl : public AbsentTempControl {
public:
    std::optional<float> CurrentTemp() override { return 25.1f; }
};

[[maybe_unused]] const bool kFTempLatencyWaitScreenshot =
    ScreenshotRegistry::Register(QStringLiteral("FTempLatencyWait"), []() -> QWidget* {
        // The control is static so that it outlives the widget returned.
        static FTempLatencyShotControl control;
        auto* w = new FTempLatencyWait(control, {});
        w->SetLatency(0.5f);
        w->Start();
        // One tick runs so that the screenshot shows a countdown and a reading instead of the
        // placeholder texts.
        w->Tick();
        return w;
    });

} // namespace
