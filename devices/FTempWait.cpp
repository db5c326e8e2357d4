/*
 * Waits in a dialog that ticks every TickMs until the controller's reading is within Tolerance of
 * its target, or until a time-out passes. The constructor fixes the start instant on the monotonic
 * clock and fills the current and required labels at once. Each Tick reads the temperature and
 * shows it in the dialog and through the reading callback. At the target it ends with
 * Finish(false); past the time-out it logs a warning, sets m_timedOut and ends with Finish(true).
 * A negative time-out waits with no bound.
 */
#include "FTempWait.h"
#include "Clock.h"
#include "ITempControl.h"
#include "MDebug.h"
#include "ScreenshotRegistry.h"
#include "Vb.h"
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <cmath>

namespace {

QString FTempWaitReadingText(const std::optional<float>& t) {
    // A failed reading shows "No reading" with no unit.
    return t ? Vb::CStr(*t) + QStringLiteral(" °C") : QStringLiteral("No reading");
}

} // namespace

FTempWait::FTempWait(ITempControl& control, qint64 timeoutMs, std::function<void(const QString&)> showReading,
                     QWidget* owner)
    : TempWaitDialog(QStringLiteral("FTempWait"), TickMs, control, std::move(showReading), owner),
      m_timeoutMs(timeoutMs), m_startNs(Clock::Current().MonotonicNs()) {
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
    // Both labels are children of the dialog but are added to no layout.
    auto* calculating = new QLabel(QStringLiteral("calculating..."), this);
    estimate->hide();
    calculating->hide();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(banner);
    layout->addLayout(grid);
    layout->addLayout(CancelRow(QStringLiteral("&Cancel")));

    m_current->setText(FTempWaitReadingText(Control().CurrentTemp()));
    // The target is read once here; Tick refreshes only the current reading, never this label.
    m_required->setText(Vb::CStr(Control().TargetTemp()) + QStringLiteral(" °C"));
}

// With a target of 40, a reading of 39.9 differs by 0.1, which is within 0.1001 and counts as
// reached. A reading of 39.85 differs by 0.15 and does not.
bool FTempWait::AtTarget(double reading, double target) { return std::fabs(reading - target) <= Tolerance; }

void FTempWait::Tick() {
    if (Finished()) return;
    const std::optional<float> t = Control().CurrentTemp();
    m_current->setText(FTempWaitReadingText(t));
    ShowReading(t ? Vb::CStr(*t) + QStringLiteral(" °C ") : QStringLiteral("No reading"));
    // A failed reading ends nothing: the next one may be at the target.
    if (t && AtTarget(*t, Control().TargetTemp())) {
        // The return skips the time-out check, so a reading at the target on the last tick counts
        // as reached, not timed out.
        Finish(false);
        return;
    }
    // Milliseconds times 1,000,000 gives nanoseconds, so 600000 ms becomes 6e11 ns. A negative
    // m_timeoutMs skips this test entirely.
    if (m_timeoutMs >= 0 && Clock::Current().MonotonicNs() - m_startNs >= m_timeoutMs * 1000000) {
        // The minutes are whole and truncated, so 90000 ms is logged as 1 minute.
        MDebug::LogMessage(QStringLiteral("FTempWait.Tick: the target ") + Vb::CStr(Control().TargetTemp()) +
                               QStringLiteral(" was not reached within ") + QString::number(m_timeoutMs / 60000) +
                               QStringLiteral(" minutes"),
                           MDebug::Warning);
        // The flag is set before Finish(true), so it is already in place by the time the wait
        // ends.
        m_timedOut = true;
        Finish(true);
    }
}

namespace {

class FTempWaitShotControl : public AbsentTempControl {
public:
    float TargetTemp() const override { return 40.0f; }
    std::optional<float> CurrentTemp() override { return 37.4f; }
};

[[maybe_unused]] const bool kFTempWaitScreenshot = ScreenshotRegistry::Register(QStringLiteral("FTempWait"), []() -> QWidget* {
    static FTempWaitShotControl control;
    // A time-out of -1 never ends the wait. The reading of 37.4 stays 2.6 from 40, so the
    // screenshot dialog keeps waiting.
    return new FTempWait(control, -1, {});
});

} // namespace
