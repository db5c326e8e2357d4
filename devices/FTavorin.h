#pragma once
// "Tavorin Parameters": the laser head's data (model, peak wavelength, present temperature)
// and its controls (repetition rate, trigger delay, clock divider, target temperature), with
// the time range the chosen rate leaves the hub TDC card. A one-second poll follows the
// laser's status: without a head every control is disabled until one is plugged in again.
// OK sends the controls to a connected laser; Cancel and Esc only close.
//
// The dialog refuses to open without a head: Load shows "No head connected" and returns
// False, and the caller does not show it.
#include <QDialog>
#include <QString>
#include <functional>

class IKVHub;
class ITavorin;
class ITimeRangeTarget;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTimer;

struct TavorinWindowSurroundings {
    ITavorin* Laser = nullptr;
    IKVHub* Hub = nullptr;
    // The present time range (the program's time-range target); null: the hub's range, for a
    // window made with a hub alone.
    ITimeRangeTarget* Range = nullptr;
    // The time per displayed channel (ns) and the card's number of channels.
    std::function<double()> NsPerChannel;
    std::function<qint32()> ADCSize;
};

class FTavorin : public QDialog {
    Q_OBJECT
public:
    explicit FTavorin(TavorinWindowSurroundings around, QWidget* parent = nullptr);
    ~FTavorin() override;

    // Shows the dialog, its poll running, when the laser has a head (the hardware tree's laser
    // nodes): show is the opener's way of showing an instrument's window modally.
    static void ShowFor(const TavorinWindowSurroundings& around, QWidget* parent, const std::function<void(QDialog&)>& show);

    // Fills the dialog from the laser; False after the box "No head connected".
    bool Load();
    // The label text for a TAC range (ns), the card's channels, the time per channel and the
    // selected rate (Hz): the range the card sees in one laser period.
    static QString EffectiveRangeText(double tacRangeNs, qint32 adcSize, double nsPerChannel, double rateHz);
    // Recomputes the effective-range label for the selected rate and divider.
    void ShowEffectiveRange();
    // OK's work: the controls to a connected laser, then close.
    void ApplyOK();
    // The poll timer's tick.
    void PollTick();

    QComboBox* RateList() const { return m_rate; }
    QComboBox* DividerList() const { return m_divider; }
    QSpinBox* DelayField() const { return m_delay; }
    QSpinBox* TargetField() const { return m_target; }
    QLabel* EffectiveLabel() const { return m_effective; }
    QLabel* TemperatureLabel() const { return m_temperature; }
    QPushButton* OKButton() const { return m_ok; }
    QTimer* PollTimer() const { return m_poll; }
    bool ControlsEnabled() const { return m_controlsEnabled; }

private:
    void SetControlsEnabled(bool enabled);
    ITavorin& Laser() const;

    TavorinWindowSurroundings m_around;
    bool m_loading = false;
    bool m_controlsEnabled = true;
    QGroupBox* m_info = nullptr;
    QGroupBox* m_controls = nullptr;
    QLabel* m_model = nullptr;
    QLabel* m_wavelength = nullptr;
    QLabel* m_temperature = nullptr;
    QLabel* m_targetLabel = nullptr;
    QComboBox* m_rate = nullptr;
    QComboBox* m_divider = nullptr;
    QSpinBox* m_delay = nullptr;
    QSpinBox* m_target = nullptr;
    QLabel* m_effective = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QTimer* m_poll = nullptr;
};
