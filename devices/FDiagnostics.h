#pragma once
// "Diagnostics": a service window for testing the instrument hub by hand: stirrers, firmware
// version, the hub's EEPROM, the sample thermometer, a raw command byte, the detector module's
// three digital potentiometers (HV, Vth, Vzc), the bus multiplexer and an external stepper
// motor at bus address 78. Every button acts at once through the hub; nothing is kept except
// the two potentiometer indices the Vzc and Vth editors step.
//
// The external motor's commands are those of the hub's motor board: a move is 53, the address,
// the step count (high byte, low byte) and a direction code, 0 up and 1 down plus 2 in half-step
// mode. The opto search button sends the one-parameter search (52, 78) of the first firmware;
// a hub from firmware 2 on waits for a search limit after it, drops the short frame after its
// inter-byte time-out and never answers, so the window then waits only a command's usual
// time-out, long enough for the hub to have dropped the frame before the next command goes.
#include <QDialog>
#include <QString>
#include <functional>
#include <vector>

class CKVHub;
class QCheckBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTimer;

struct DiagnosticsSurroundings {
    CKVHub* Hub = nullptr;   // null: no hub object, the buttons do nothing
    // The current measurement item's curve, channels from 1 (element 0 unused); empty: none.
    std::function<std::vector<float>()> CurrentCurve;
    // Random numbers in [0, 1) for "Move Random"; unset: the system's generator.
    std::function<double()> Random;
};

class FDiagnostics : public QDialog {
    Q_OBJECT
public:
    static constexpr quint8 ExternalMotorAddress = 78;
    // The wait for the first firmware's opto search on a hub that expects the limit too.
    static constexpr qint32 OldSearchTimeoutMs = 1500;

    explicit FDiagnostics(DiagnosticsSurroundings around, QWidget* parent = nullptr);
    ~FDiagnostics() override;

    // The direction code of an external-motor move.
    static quint8 MoveDirection(bool up, bool halfStep) { return static_cast<quint8>((up ? 0 : 1) + (halfStep ? 2 : 0)); }
    // The bytes "Move Motor" sends for a step count and its boxes.
    static QByteArray MoveMotorFrame(qint16 steps, bool up, bool halfStep);
    // "1X3X": the digit of each running stirrer, else X.
    static QString StirrerText(const bool running[4]);
    // The C++ snippet of the data button: a function Yarg returning arLocData.
    static QString DataSnippet(const std::vector<float>& curve);
    // The potentiometer editors' values: wiper -> shown value and back.
    double HVValue(qint32 wiper) const { return m_hvLow + HVStep() * wiper; }
    double VthValue(qint32 index) const { return m_vthLow + VthStep() * (63 - index); }
    double VzcValue(qint32 index) const { return m_vzcLow + VzcStep() * index; }
    double HVStep() const { return (m_hvHigh - m_hvLow) / 63.0; }
    double VthStep() const { return (m_vthHigh - m_vthLow) / 63.0; }
    double VzcStep() const { return (m_vzcHigh + std::abs(m_vzcLow)) / 63.0; }

    void ShowStirrerStatus();
    void TestCommandClick();
    void GetStirConfigClick();
    void StirClick(const QString& which);   // ALLSTIRSTART, ALLSTIRSTOP, ONESTIRON, ...
    void GetVersionClick();
    void E2ReadClick();
    void E2WriteClick();
    void GetTempClick();
    void SendCmdByteClick();
    void SelectMux(qint32 channel);
    void GetWCRClick();
    void GetDefaultClick();
    void SetWCRClick();
    void ProgramClick();
    void HVChanged(double value);
    void VzcChanged(double value);
    void VthChanged(double value);
    void FindOptoExClick();
    void MoveMotorClick();
    // Starts the random moves after the question, or stops them.
    void MoveRandomClick();
    // One random move (the timer calls it while the moves run).
    void MoveRandomStep();
    void DataClick();

    bool MovingRandomly() const { return m_moveRandom; }
    qint32 VzcIndex() const { return m_vzcIdx; }
    qint32 VthIndex() const { return m_vthIdx; }
    void SetVzcIndex(qint32 i) { m_vzcIdx = i; }
    void SetVthIndex(qint32 i) { m_vthIdx = i; }

    QGroupBox* DetectorFrame() const { return m_detector; }
    QLabel* StirrerStatus() const { return m_stirStatus; }
    QPushButton* VersionButton() const { return m_version; }
    QPushButton* MoveRandomButton() const { return m_moveRandomButton; }
    QLineEdit* StirrerBox() const { return m_stirNumber; }
    QLineEdit* AddrBox() const { return m_addr; }
    QLineEdit* ValueBox() const { return m_value; }
    QSpinBox* PotBox() const { return m_pot; }
    QLineEdit* WiperBox() const { return m_wiper; }
    QRadioButton* MrvOption() const { return m_mrv; }
    QRadioButton* Mr03Option() const { return m_mr03; }
    QDoubleSpinBox* HVEditor() const { return m_hv; }
    QDoubleSpinBox* VthEditor() const { return m_vth; }
    QDoubleSpinBox* VzcEditor() const { return m_vzc; }
    QSpinBox* StepsBox() const { return m_steps; }
    QCheckBox* UpBox() const { return m_up; }
    QCheckBox* HalfStepBox() const { return m_half; }
    QLabel* ReplyLabel() const { return m_reply; }

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void Load();
    void PortSequence();
    bool UseMrv() const;
    bool PotTaken();
    quint8 GetWCR(quint8 pot);
    bool SetWCR(quint8 pot, quint8 value);
    void SetEditor(QDoubleSpinBox* editor, double value);
    qint32 FirmwareMajor() const;

    DiagnosticsSurroundings m_around;
    double m_vzcLow = -11.9, m_vzcHigh = 11.2, m_vthLow = 5.9, m_vthHigh = 261.1, m_hvLow = 680, m_hvHigh = 950;
    qint32 m_vzcIdx = 0;
    qint32 m_vthIdx = 0;
    double m_lastVzc = 0.0, m_lastVth = 0.0;
    bool m_settingEditor = false;
    bool m_moveRandom = false;
    qint32 m_lastRandom = 0;
    QTimer* m_randomTimer = nullptr;

    QLabel* m_stirStatus = nullptr;
    QLineEdit* m_stirNumber = nullptr;
    QPushButton* m_version = nullptr;
    QLineEdit* m_addr = nullptr;
    QLineEdit* m_value = nullptr;
    QGroupBox* m_detector = nullptr;
    QRadioButton* m_mrv = nullptr;
    QRadioButton* m_mr03 = nullptr;
    QSpinBox* m_pot = nullptr;
    QLineEdit* m_wiper = nullptr;
    QDoubleSpinBox* m_hv = nullptr;
    QDoubleSpinBox* m_vth = nullptr;
    QDoubleSpinBox* m_vzc = nullptr;
    QSpinBox* m_steps = nullptr;
    QCheckBox* m_up = nullptr;
    QCheckBox* m_half = nullptr;
    QPushButton* m_findOpto = nullptr;
    QPushButton* m_moveMotor = nullptr;
    QPushButton* m_moveRandomButton = nullptr;
    QLabel* m_reply = nullptr;
};
