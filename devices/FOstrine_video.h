#pragma once
// "Video": the Raman video window. It carries the instrument's control (its display area) and
// shows either the microscope camera (the video view) or repeated Raman spectra (the spectrum
// view), chosen by fVideoOnly before it is shown. The link loads it (hidden) on the first use
// of the control and keeps it loaded: closing it only hides it, unless the program is ending.
//
// The video and spectrum loops run inside their button clicks and keep the window responsive
// by waiting on the control's next picture or spectrum with a time-out; a picture or spectrum
// that does not come in time ends the loop with a message. A click on the other button, the
// closing steps or a new loop end a running loop through its stop request.
//
// What the window redoes each time it is drawn in front of the user (the view's controls, the
// white lamp, the mirror positions) runs when it is shown.
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

class AppError;
class CCelvista;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;
class RamanControl;
template <class T> class CheckedSpinBox;
class QDoubleSpinBox;

class FOstrine_video : public QWidget {
    Q_OBJECT
public:
    // Heights of the window with and without the white-lamp slide (9300 and 8000 twips).
    static constexpr int TallHeight = 620;
    static constexpr int ShortHeight = 533;
    static constexpr int FormWidth = 555;

    FOstrine_video(CCelvista& link, std::shared_ptr<RamanControl> control, QWidget* parent = nullptr);
    ~FOstrine_video() override;

    // Camera only (True) or spectra too; written before the window is shown.
    bool fVideoOnly = false;

    // Shown (or made visible again) and brought to the front.
    void ShowInFront();
    // The closing steps (the window's close, "Close", the program's shutdown): the video and
    // the spectra stop; the window hides, and is unloaded only during the final close.
    void Unload();
    bool Unloaded() const { return m_unloaded; }

    // The two start buttons' captions, each with its letter, as they read while their loop
    // runs or not.
    static QString VideoCaption(bool running);
    static QString SpectrumCaption(bool running);

    // ---- The controls' actions
    void StartVideoBtn_Click();
    void StartSpecBtn_Click();
    void optCamera_Click(int index);
    void StopCamera();
    void StopSpectrum();
    // The chosen camera: 1 top camera, 0 internal camera.
    qint32 CameraCode() const { return m_cameraCode; }
    bool VideoRunning() const;

    QPushButton* StartVideoBtn() const { return m_startVideo; }
    QPushButton* StartSpecBtn() const { return m_startSpec; }
    QLabel* LblAccu() const { return m_lblAccu; }
    QDoubleSpinBox* CWAccTime() const;
    QGroupBox* fraCamera() const { return m_fraCamera; }
    QRadioButton* optCamera(int index) const { return m_optCamera[index]; }
    QWidget* Ostrine() const { return m_view; }
    QWidget* fraMivantisControls() const { return m_fraMivantis; }
    QSlider* CWWhiteLamp() const { return m_whiteLamp; }
    QLabel* lblWhiteLamp() const { return m_lblWhiteLamp; }
    QRadioButton* optVideoBS(int index) const { return m_optVideoBS[index]; }
    QRadioButton* optTrino(int index) const { return m_optTrino[index]; }

    // Stop requests and the running flag, shared with a loop that may outlive the window.
    struct LoopFlags {
        bool StopVideo = false;
        bool StopSpectrum = false;
        bool VideoRunning = false;
        bool Gone = false;
    };

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Escape closes the window, as its close box does.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Refresh();
    void VideoLoop();
    void SpectrumLoop();
    bool ClosingSteps();
    void Report(const QString& where, const AppError& e);
    template <class F> void Guarded(const QString& where, F action);

    CCelvista& m_link;
    std::shared_ptr<RamanControl> m_control;
    std::shared_ptr<LoopFlags> m_flags;
    qint32 m_cameraCode = 1;
    qint32 m_lastPicture = 0;
    qint32 m_lastSpectrum = 0;
    bool m_filling = false;
    bool m_unloaded = false;
    bool m_placed = false;   // placed beside the main window at its first showing
    QPushButton* m_startVideo = nullptr;
    QPushButton* m_startSpec = nullptr;
    QLabel* m_lblAccu = nullptr;
    CheckedSpinBox<QDoubleSpinBox>* m_accTime = nullptr;
    QGroupBox* m_fraCamera = nullptr;
    std::array<QRadioButton*, 2> m_optCamera{};
    QWidget* m_view = nullptr;
    QWidget* m_fraMivantis = nullptr;
    QSlider* m_whiteLamp = nullptr;
    QLabel* m_lblWhiteLamp = nullptr;
    QGroupBox* m_fraVideoBS = nullptr;
    QGroupBox* m_fraTrino = nullptr;
    std::array<QRadioButton*, 2> m_optVideoBS{};
    std::array<QRadioButton*, 2> m_optTrino{};
    QPushButton* m_cmdClose = nullptr;
};
