#pragma once
// "Setup": the microscope system's set-up window. It switches the microscope between image
// mode and time-resolved mode and sets the trinocular mirror, the video beam splitter, the
// microscope's white lamp and the instrument's own white lamp one by one. Loaded for each
// showing (modal); "OK" closes it.
#include <QDialog>
#include <array>

class AppError;
class CCelvista;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;
class QTimer;

class FOstrine_3K_Setup : public QDialog {
    Q_OBJECT
public:
    explicit FOstrine_3K_Setup(CCelvista& link, QWidget* parent = nullptr);

    // ---- The controls' actions
    void SetToVisuMode_Click();
    void SetToMeasurementMode_Click();
    void optTrino_Click(int index);
    void optVideoBS_Click(int index);
    void optMicroWhiteLamp_Click(int index);
    void optFibreEntrance_Click(int index);
    void optLaserShutter_Click(int index);
    void CWWhiteLamp_Changed(int value);
    void SysTempTimer_Timer();

    QRadioButton* optTrino(int i) const { return m_trino[i]; }
    QRadioButton* optVideoBS(int i) const { return m_videoBS[i]; }
    QRadioButton* optMicroWhiteLamp(int i) const { return m_microLamp[i]; }
    QRadioButton* optFibreEntrance(int i) const { return m_fibre[i]; }
    QRadioButton* optLaserShutter(int i) const { return m_laserShutter[i]; }
    QSlider* CWWhiteLamp() const { return m_whiteLamp; }
    QLabel* lblSystemTemperature(int i) const { return m_temperature[i]; }
    QTimer* SysTempTimer() const { return m_timer; }
    QPushButton* SetToVisuMode() const { return m_visu; }
    QPushButton* SetToMeasurementMode() const { return m_measure; }

protected:
    void done(int result) override;

private:
    void ReadMirrors();
    void ShowTemperatures();
    template <class F> void Guarded(const char* where, F action);

    CCelvista& m_link;
    bool m_filling = false;
    std::array<QRadioButton*, 2> m_trino{};
    std::array<QRadioButton*, 2> m_videoBS{};
    std::array<QRadioButton*, 2> m_microLamp{};
    std::array<QRadioButton*, 2> m_fibre{};
    std::array<QRadioButton*, 2> m_laserShutter{};
    QSlider* m_whiteLamp = nullptr;
    std::array<QLabel*, 2> m_temperature{};
    QTimer* m_timer = nullptr;
    QPushButton* m_visu = nullptr;
    QPushButton* m_measure = nullptr;
};
