#pragma once
// "Please wait...": waits until the temperature controller reads the kept target within
// 0.1 degrees C, reading it every two seconds and showing the reading here and in the main
// window's TEMP panel. Cancel (or Esc, or the close box) ends the wait early. A reading that
// fails is shown and the wait goes on. The wait is bounded: when the target is not reached
// within the time-out (on the program's clock) it ends as cancelled and says so in TimedOut.
#include "TempWaitDialog.h"

class QLabel;

class FTempWait : public TempWaitDialog {
    Q_OBJECT
public:
    static constexpr int TickMs = 2000;
    // Within this of the target a reading counts as reached (0.1 degrees C, with room for the
    // single-precision rounding of the reading).
    static constexpr double Tolerance = 0.1 + 1e-4;

    // `showReading` writes a reading's text into the main window's TEMP panel (may be empty).
    FTempWait(ITempControl& control, qint64 timeoutMs, std::function<void(const QString&)> showReading,
              QWidget* owner = nullptr);

    bool TimedOut() const { return m_timedOut; }

    // One reading: shows it and ends the wait when it is at the target or the time is up.
    void Tick() override;

    static bool AtTarget(double reading, double target);

    QLabel* CurrentLabel() const { return m_current; }
    QLabel* RequiredLabel() const { return m_required; }

private:
    qint64 m_timeoutMs;
    qint64 m_startNs;
    QLabel* m_current = nullptr;
    QLabel* m_required = nullptr;
    bool m_timedOut = false;
};
