#pragma once
// "Please wait...": counts down the latency (minutes) that the temperature must stay stable
// before an acquisition, once a second, showing the time left and the controller's reading
// (here and in the main window's TEMP panel). "&Cancel Wait" (or Esc, or the close box) ends
// the pause early. The countdown runs on the program's monotonic clock, so it ends after the
// asked time whatever the time of day does meanwhile.
#include "TempWaitDialog.h"

class QLabel;

class FTempLatencyWait : public TempWaitDialog {
    Q_OBJECT
public:
    static constexpr int TickMs = 1000;

    FTempLatencyWait(ITempControl& control, std::function<void(const QString&)> showReading, QWidget* owner = nullptr);

    // Minutes; set before the dialog is shown (or Start is called).
    float Latency() const { return m_latency; }
    void SetLatency(float minutes);

    // The countdown starts (showing the dialog starts it).
    void Start();
    // One tick: the time left and the reading; the wait ends when no time is left.
    void Tick() override;

    QLabel* Banner() const { return m_banner; }
    QLabel* RemainingLabel() const { return m_remaining; }
    QLabel* TemperatureLabel() const { return m_temperature; }

protected:
    void Shown() override { Start(); }

private:
    float m_latency = 0.0f;
    qint64 m_endNs = 0;
    bool m_started = false;
    QLabel* m_banner = nullptr;
    QLabel* m_remaining = nullptr;
    QLabel* m_temperature = nullptr;
};
