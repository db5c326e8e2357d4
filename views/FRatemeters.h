#pragma once
// "Foreground Ratemeters": six live count rates while the user sets up the instrument, as bars
// with numbers ("Counters") and as scrolling time diagrams ("Time diagrams"). The rates come
// from the counter board ("6602": counters 1-6 gated by counter 0 for one integration time) or
// from the hub's TDC card ("TDC": its rate meters, read once per integration interval). The
// meters start by themselves 10 ms after the window opens and stop when it closes.
//
// Each channel keeps up to 10001 rates, the oldest dropped first; a diagram's "Save" writes
// them, one whole number a line. The first reading after a (re)start is not shown: the
// counters had no full gate behind them.
//
// The wait for the next reading never blocks: a poll timer watches counter 0's gate (counter
// board), the update timer's tick ends the interval (TDC card). Both run on the UI thread.
#include <QDialog>
#include <QString>
#include <array>
#include <deque>
#include <functional>

class QComboBox;
class QCustomPlot;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTimer;
class RateBar;

// What the window reaches around it.
struct RatemeterSurroundings {
    QString Source;                                        // "6602", "TDC" or empty
    // The present mode counts on the counter board by the MCS settings: their count mode
    // narrows the channels, their sync output between sweeps takes counter 6.
    bool McsCountMode = false;
    std::function<qint32(qint16 meter)> GetRatemeter;      // TDC card rate meter 0..4
    std::function<void(qint32 code)> TDCSetIntegrationTime;   // 0, 1, 2
    std::function<qint32()> LaserClockDiv;                 // 0: no laser connected
    QTimer* SampleThermoTimer = nullptr;                   // paused while the window is open
};

class FRatemeters : public QDialog {
    Q_OBJECT
public:
    static constexpr int Channels = 6;
    static constexpr int HistoryLength = 10001;
    // The NI-DAQ wait states of the integration interval.
    static constexpr quint32 WaitYes = 39100;
    static constexpr quint32 WaitNo = 26200;

    explicit FRatemeters(RatemeterSurroundings around, QWidget* parent = nullptr);
    ~FRatemeters() override;

    static QString ChannelName(int channel);
    // The TDC rate meter of a display channel (-1: none), and the counter-board counter.
    static int TdcMeterOf(int channel);
    static int CounterOf(int channel) { return channel + 1; }
    // Display channels enabled, with or without the MCS count mode (Settings\MCS CountMode).
    static bool ChannelEnabled(int channel, bool mcsCountMode, qint32 countMode);

    void StartRatemeters();
    void StopRatemeters();
    void ReadRates();
    // One look at the wait: the counter board's gate, ended when counter 0 is no longer armed.
    void Poll();
    void CloseForm();
    // 0 Fast (0.1 s), 1 Medium (1 s), 2 Slow (10 s).
    void ChooseIntegration(int choice);
    double IntegrationSeconds() const;
    qint32 IntegrationMs() const;
    // Range editor (s): each diagram holds range / integration points. The box takes one
    // integration interval to a day; the number check refuses anything else (-5, 0) with a
    // message and the box keeps it for correction.
    void SetRangeSeconds(double seconds);
    QDoubleSpinBox* RangeBox() const { return m_range; }
    qint32 DiagramLength() const { return m_diagramLength; }
    // 0: logarithmic bars from 1 to 1e7; else linear from 0 to the value.
    void SetScale(int knob);
    void SaveChronogram(int channel);
    void ClearChronogram(int channel);
    void ClearAll();

    bool Running() const { return m_running; }
    bool ValuesValid() const { return m_valid; }
    quint32 WaitState() const { return m_wait; }
    const std::deque<double>& History(int channel) const { return m_history[static_cast<size_t>(channel)]; }
    // Appends a rate to a channel's history (the oldest goes at 10001).
    void AddToHistory(int channel, double rate);
    QLineEdit* RateBox(int channel) const { return m_text[static_cast<size_t>(channel)]; }
    RateBar* Bar(int channel) const { return m_bars[static_cast<size_t>(channel)]; }
    QCustomPlot* Diagram(int channel) const { return m_plots[static_cast<size_t>(channel)]; }
    QLabel* NameLabel(int channel) const { return m_names[static_cast<size_t>(channel)]; }
    QTimer* UpdateTimer() const { return m_updateTimer; }
    QTabWidget* Tabs() const { return m_tabs; }
    // Whether a channel's controls are enabled (the MCS count mode narrows them).
    bool IsChannelEnabled(int channel) const;

protected:
    void closeEvent(QCloseEvent* e) override;
    void done(int r) override;

private:
    void Unload();
    void ReprogramCounters();
    bool UsesCounter6() const;
    void SetAxisFormat();

    RatemeterSurroundings m_around;
    bool m_counterBoard = false;
    bool m_tdc = false;
    bool m_running = false;
    bool m_looping = false;
    bool m_valid = false;
    bool m_unloaded = false;
    quint32 m_wait = WaitNo;
    int m_integration = 0;
    double m_rangeSeconds = 60.0;
    qint32 m_diagramLength = 600;
    qint32 m_countMode = 0;
    bool m_syncOutBetween = false;

    std::array<std::deque<double>, Channels> m_history;
    std::array<qint64, Channels> m_points{};   // points appended to each diagram since its clear
    std::array<QLabel*, Channels> m_names{};
    std::array<QLabel*, Channels> m_plotNames{};
    std::array<RateBar*, Channels> m_bars{};
    std::array<QLineEdit*, Channels> m_text{};
    std::array<QCustomPlot*, Channels> m_plots{};
    std::array<QPushButton*, Channels> m_save{};
    std::array<QPushButton*, Channels> m_clear{};
    QTabWidget* m_tabs = nullptr;
    std::array<QRadioButton*, 3> m_intOptions{};
    QDoubleSpinBox* m_range = nullptr;
    QSpinBox* m_knob = nullptr;
    QLabel* m_gateLed = nullptr;
    QPushButton* m_start = nullptr;
    QPushButton* m_stop = nullptr;
    QTimer* m_updateTimer = nullptr;   // TDC: one integration interval
    QTimer* m_pollTimer = nullptr;     // counter board: the gate watch
};
