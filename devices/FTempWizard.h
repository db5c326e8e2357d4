#pragma once
// "Temperature Scan Parameters": the ramp of a temperature scan (start, stop and step, whole
// degrees C), the presets that end each acquisition (run time and peak, at least one), the
// latency the temperature must stay stable for before each acquisition (minutes) and the
// parking temperature after the ramp. The values of the last scan come back from
// Settings\TempScan (the parking temperature starts at the stop temperature). The results stay
// readable after the dialog closed.
#include "ShownSettings.h"
#include <QDialog>
#include <QString>
#include <QVariant>
#include <utility>
#include <vector>

class ITempControl;
class QCheckBox;
class QDoubleSpinBox;
class QPushButton;
class QSpinBox;

class FTempWizard : public QDialog {
    Q_OBJECT
public:
    // The temperature fields take the controller's limits.
    explicit FTempWizard(ITempControl& control, QWidget* owner = nullptr);

    bool Cancel() const { return m_cancel; }
    qint16 TempStart() const { return m_start; }
    qint16 TempStop() const { return m_stop; }
    qint16 TempInc() const { return m_inc; }
    bool UseRTPreset() const { return m_useRT; }
    qint16 rtpreset() const { return m_rt; }
    bool UsePeakPreset() const { return m_usePeak; }
    qint32 PeakPreset() const { return m_peak; }
    float Latency() const { return m_latency; }
    qint16 TempParking() const { return m_parking; }

    // "&Start": False (and the dialog stays open with its values) when a check refuses.
    bool StartScan();
    void ClickRTPreset();
    void ClickPeakPreset();

    QSpinBox* StartField() const { return m_startField; }
    QSpinBox* StopField() const { return m_stopField; }
    QSpinBox* IncField() const { return m_incField; }
    QCheckBox* RTPresetBox() const { return m_rtBox; }
    QSpinBox* RTPresetField() const { return m_rtField; }
    QCheckBox* PeakPresetBox() const { return m_peakBox; }
    QSpinBox* PeakPresetField() const { return m_peakField; }
    QDoubleSpinBox* LatencyField() const { return m_latencyField; }
    QSpinBox* ParkingField() const { return m_parkingField; }

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void LoadSettings();
    // What Start saves, by key, as the fields stand.
    std::vector<std::pair<QString, QVariant>> SettingValues() const;

    bool m_cancel = false;
    qint16 m_start = 0, m_stop = 0, m_inc = 0, m_rt = 0, m_parking = 0;
    bool m_useRT = false, m_usePeak = false;
    qint32 m_peak = 0;
    float m_latency = 0.0f;

    QSpinBox* m_startField = nullptr;
    QSpinBox* m_stopField = nullptr;
    QSpinBox* m_incField = nullptr;
    QCheckBox* m_rtBox = nullptr;
    QSpinBox* m_rtField = nullptr;
    QCheckBox* m_peakBox = nullptr;
    QSpinBox* m_peakField = nullptr;
    QDoubleSpinBox* m_latencyField = nullptr;
    QSpinBox* m_parkingField = nullptr;
    // What the wizard showed on opening, against which Start tells the user's changes.
    ShownSettings m_opened;
};
