#pragma once
// "Advanced": the calibration offset of a sample turret on the hub's external bus board, in
// degrees. The settings keep it in motor steps (KVHub\Motor ExternalTurretCalibrationOffset,
// SampleTurretStepsPerRev steps a turn). OK with a changed offset stores it, homes the turret
// (which applies the new offset), and moves it back to the position it had; OK without a
// change only closes. Cancel, Escape and the close box cancel.
#include "FTurretControl.h"
#include <QDialog>

class QDoubleSpinBox;
class QLabel;
class QPushButton;

class FTurretAdvanced : public QDialog {
    Q_OBJECT
public:
    explicit FTurretAdvanced(TurretSurroundings around, QWidget* parent = nullptr);

    bool Cancel() const { return m_cancel; }
    bool Changed() const { return m_changed; }
    // Steps a turn (KVHub\Motor SampleTurretStepsPerRev, 2400) and the offset in steps.
    static qint32 StepsPerRev();
    static double OffsetDegrees(qint32 steps, qint32 stepsPerRev) { return steps * 360.0 / stepsPerRev; }
    static double OffsetSteps(double degrees, qint32 stepsPerRev) { return stepsPerRev / 360.0 * degrees; }

    void OK();

    QDoubleSpinBox* OffsetEdit() const { return m_offset; }
    QLabel* Panel() const { return m_panel; }
    QPushButton* OKButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancelButton; }

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    TurretSurroundings m_around;
    bool m_cancel = false;
    bool m_changed = false;
    bool m_busy = false;
    QLabel* m_panel = nullptr;
    QDoubleSpinBox* m_offset = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancelButton = nullptr;
};
