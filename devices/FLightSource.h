#pragma once
// "Custom Source": the custom light source's trigger connection, delay, duration (percent of
// the time range, together at most 100) and rate limit (0-1000 Hz). The time-range window
// opens it for "Edit Custom..." of its trigger lists: mode 0 for the TCSPC list, where the
// source is always triggered from StartA and nothing else is editable; mode 1 for the
// phosphorescence list; mode 2 as mode 1 with the trigger fixed. The fields are editable only
// while the trigger comes from the Nexaport.
//
// OK in mode 0 stores only the trigger: the delay, duration and rate limit on show there are
// not the stored ones, and the phosphorescence source's stored values are kept. In the other
// modes OK stores all four. Cancel stores nothing. There is no close box.
#include <QDialog>

class ILightSource;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

class FLightSource : public QDialog {
    Q_OBJECT
public:
    enum Mode : qint32 { TCSPC = 0, Phosphorescence = 1, FixedTrigger = 2 };

    FLightSource(ILightSource* source, qint32 mode, QWidget* parent = nullptr);

    // Shows the dialog modally; True when it was left with Cancel.
    static bool ShowForm(qint32 mode, ILightSource* source, QWidget* parent = nullptr);

    // The rate text as the field keeps it: its leading number limited to 0..1000.
    static QString LimitedRate(const QString& text);
    // OK's work: the values to the light source (each saved), then close.
    void ApplyOK();
    bool Cancelled() const { return m_cancelled; }

    QComboBox* TriggerList() const { return m_trigger; }
    QSpinBox* DelayField() const { return m_delay; }
    QSpinBox* DurationField() const { return m_duration; }
    QLineEdit* RateField() const { return m_rate; }
    QPushButton* OKButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }

    void reject() override;

private:
    void ApplyTriggerRule();

    ILightSource* m_source;
    qint32 m_mode;
    bool m_cancelled = false;
    QComboBox* m_trigger = nullptr;
    QSpinBox* m_delay = nullptr;
    QSpinBox* m_duration = nullptr;
    QLineEdit* m_rate = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};
