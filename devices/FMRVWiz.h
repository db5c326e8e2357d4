#pragma once
// "MRV Scan Wizard": which detector-module setting a scan steps through its 64 positions, and
// how each position is measured: HV and Vth scans count for a time, Vzc scans acquire to a
// peak. Page 0 chooses the setting; "Next" goes to page 1 (counting time) or, for Vzc, to
// page 2 (peak preset); "Back" returns to page 0; "Finish" sets the results. The results stay
// readable after the wizard closes.
#include <QDialog>

class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;

class FMRVWiz : public QDialog {
    Q_OBJECT
public:
    explicit FMRVWiz(QWidget* parent = nullptr);

    bool Cancel() const { return m_cancel; }
    qint32 MRVProp() const { return m_prop; }          // 1 HV, 2 Vth, 3 Vzc
    qint32 CountsTime() const { return m_countsTime; }
    qint32 PeakPreset() const { return m_peakPreset; }

    void ShowPage(int page);
    int Page() const { return m_page; }
    void Next();   // "&Next" on page 0, "&Finish" on pages 1 and 2
    void Back();

    QRadioButton* Option(int index) const { return m_options[index]; }
    QSpinBox* CountsTimeEdit() const { return m_counts; }
    QSpinBox* PeakPresetEdit() const { return m_peak; }
    QPushButton* NextButton() const { return m_next; }
    QPushButton* BackButton() const { return m_back; }
    QPushButton* CancelButton() const { return m_cancelButton; }

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool m_cancel = false;
    qint32 m_prop = 1;
    qint32 m_countsTime = 0;
    qint32 m_peakPreset = 0;
    int m_page = 0;
    QStackedWidget* m_pages = nullptr;
    QRadioButton* m_options[3] = {};
    QSpinBox* m_counts = nullptr;
    QSpinBox* m_peak = nullptr;
    QPushButton* m_next = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton* m_cancelButton = nullptr;
};
