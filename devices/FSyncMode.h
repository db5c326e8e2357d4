#pragma once
// "Synchronisation Mode": the trigger set-up of the hub TDC card (which trigger mode and input
// to use for which time ranges, and the master trigger pulse), kept in DAQcard\HubB. It changes
// no hardware itself. A fixed dialog without a close box, closed only by its buttons: OK saves
// and closes, Apply saves, Cancel closes without saving; Escape does nothing.
//
// One threshold list serves the "Mode" and "Slave" tabs: a tab switch moves it into that tab
// and selects the tab's threshold; only a choice by the user changes a threshold.
#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QKeyEvent;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabBar;
class QWidget;

class FSyncMode : public QDialog {
    Q_OBJECT
public:
    enum Tab { TabMode = 0, TabSlave = 1, TabMaster = 2 };

    explicit FSyncMode(QWidget* parent = nullptr);
    ~FSyncMode() override;

    // Closes the dialog if one is open (a change of time range makes its view stale).
    static void UnloadLoaded();

    // Enables OK and Apply, unless a tab switch is moving the threshold list.
    void ChangeMade();
    // Writes the nine settings from the controls. A typed delay or duration the number check
    // refuses is not written: false, and the box keeps it for correction.
    bool ApplyChanges();
    // Loads the settings into the controls, then the trigger set-up for a time range (ns):
    // "Master", "Slave/Start-B" or "Slave/Start-A"; "" for a range of 0 or less.
    QString TriggerSettings(double rangeNs);

    // The threshold list: text and value in us.
    static const QList<std::pair<QString, qint32>>& Thresholds();

    void SelectTab(Tab tab);
    QString ModeThreshold() const { return m_modeThreshold; }
    QString InputThreshold() const { return m_inputThreshold; }

    QTabBar* Tabs() const { return m_tabs; }
    QWidget* ModeFrame() const { return m_frames[TabMode]; }
    QWidget* SlaveFrame() const { return m_frames[TabSlave]; }
    QWidget* MasterFrame() const { return m_frames[TabMaster]; }
    QComboBox* ThresholdList() const { return m_threshold; }
    QRadioButton* AlwaysSlave() const { return m_alwaysSlave; }
    QRadioButton* UseMaster() const { return m_useMaster; }
    QRadioButton* AlwaysStartA() const { return m_alwaysStartA; }
    QRadioButton* UseStartB() const { return m_useStartB; }
    QSpinBox* DelayBox() const { return m_delay; }
    QSpinBox* DurationBox() const { return m_duration; }
    QCheckBox* LimitRate() const { return m_limitRateOn; }
    QLineEdit* RateBox() const { return m_rate; }
    QCheckBox* EnablePhosphorimeter() const { return m_phosphorimeter; }
    QPushButton* OKButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }
    QPushButton* ApplyButton() const { return m_apply; }

protected:
    // Escape does nothing: the dialog closes only by its buttons.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void LoadSettings();
    void TabChanged(int tab);
    void ThresholdChosen(int index);
    void DelayChanged(bool delayWasChanged);
    void RateChanged();

    QTabBar* m_tabs = nullptr;
    int m_shownTab = TabMode;
    QWidget* m_frames[3] = {};
    QComboBox* m_threshold = nullptr;
    QRadioButton* m_alwaysSlave = nullptr;
    QRadioButton* m_useMaster = nullptr;
    QRadioButton* m_alwaysStartA = nullptr;
    QRadioButton* m_useStartB = nullptr;
    QSpinBox* m_delay = nullptr;
    QSpinBox* m_duration = nullptr;
    QCheckBox* m_limitRateOn = nullptr;
    QLineEdit* m_rate = nullptr;
    QCheckBox* m_phosphorimeter = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_apply = nullptr;
    QString m_modeThreshold = QStringLiteral("0");
    QString m_inputThreshold = QStringLiteral("0");
    bool m_busy = false;   // a tab switch or a load is moving the controls
};
