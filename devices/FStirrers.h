#pragma once
// "Sample Stirrers": which of the four stirrers run, their common direction and speed, and
// whether they keep running when the program ends. Every user change is marked; Apply (and
// OK) sends only the marked changes. Speeds are raised one step a second from 1 whenever a
// stirrer is started or the speed goes up, so that a stirrer bar never jumps to full speed;
// a lower speed is sent at once. Capture restarts the running stirrers the same way (a bar
// that was thrown off picks up again). The dialog reads the stirrers' real state back from
// the hub after each Apply.
//
// The one-second waits block the dialog (no messages are processed meanwhile); the controls
// that could start a second action are disabled while Apply or Capture runs. Tests replace
// the wait.
#include <QColor>
#include "GreyedWhileWaiting.h"
#include <QDialog>
#include <array>
#include <functional>
#include <optional>

class CKVHub;
class QCheckBox;
class QDial;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

class FStirrers : public QDialog {
    Q_OBJECT
public:
    // The knob's speeds: the ramps start at 1; the hub takes the speed as one byte, the
    // stirrer board runs up to 10.
    static constexpr int MinSpeed = 1;
    static constexpr int MaxSpeed = 10;
    static constexpr int RampStepMs = 1000;
    static constexpr int CaptureSettleMs = 500;
    static const QColor PointerRed;     // colour 255: ramping
    static const QColor PointerGreen;   // colour 65280: at speed

    explicit FStirrers(CKVHub& hub, QWidget* parent = nullptr);

    bool Cancel() const { return m_cancel; }
    // How the dialog waits between ramp steps (a blocking sleep unless replaced).
    std::function<void(int ms)> Wait;

    // The rules, as the controls run them.
    void LoadState();
    void ClickPosition(int n);        // after the box of position n (1-4) changed
    void ClickAll();
    void ClickNone();
    void Apply();
    void Capture();
    void OK();

    bool PositionMarked(int n) const { return m_markPos[n]; }
    bool SpeedMarked() const { return m_markSpeed; }
    bool DirectionMarked() const { return m_markDir; }
    bool LeaveRunningMarked() const { return m_markLeave; }
    QColor PointerColour() const { return m_pointer; }

    QCheckBox* Position(int n) const { return m_positions[n]; }
    QCheckBox* AllBox() const { return m_all; }
    QCheckBox* NoneBox() const { return m_none; }
    QRadioButton* Clockwise() const { return m_clockwise; }
    QRadioButton* CounterClockwise() const { return m_counter; }
    QDial* Knob() const { return m_knob; }
    QCheckBox* LeaveRunning() const { return m_leave; }
    QPushButton* OKButton() const { return m_ok; }
    QPushButton* ApplyButton() const { return m_apply; }
    QPushButton* CancelButton() const { return m_cancelButton; }
    QPushButton* CaptureButton() const { return m_capture; }
    QGroupBox* StatusFrame() const { return m_status; }
    QGroupBox* DirectionFrame() const { return m_direction; }

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Mark();
    void ShowAllNone();
    void ShowSpeed(int v);
    void SetPointer(const QColor& c);
    void Busy(const QString& caption);
    void Idle();
    void Pause(int ms);

    CKVHub& m_hub;
    bool m_cancel = false;
    bool m_closing = false;
    bool m_suppress = false;
    std::optional<GreyedWhileWaiting> m_busy;   // the controls, while the stirrers are driven
    std::array<bool, 5> m_markPos{};
    bool m_markSpeed = false;
    bool m_markDir = false;
    bool m_markLeave = false;
    QColor m_pointer;

    QGroupBox* m_status = nullptr;
    QGroupBox* m_direction = nullptr;
    std::array<QCheckBox*, 5> m_positions{};
    QCheckBox* m_all = nullptr;
    QCheckBox* m_none = nullptr;
    QRadioButton* m_clockwise = nullptr;
    QRadioButton* m_counter = nullptr;
    QDial* m_knob = nullptr;
    QLabel* m_speedText = nullptr;
    QCheckBox* m_leave = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_apply = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QPushButton* m_capture = nullptr;
};
