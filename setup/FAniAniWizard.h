#pragma once
// "Anisotropy Wizard": the analysis step of an anisotropy measurement. Page 1 takes the channel
// range of the anisotropy curve (the decays' limits of integration); then, when both G-factor
// curves hold data, page 2 takes the range the G factor is summed over, otherwise page 3 takes
// a typed G factor. Finish leaves the values in Mani::Inputs for the computation.
#include "Mani.h"
#include <QDialog>

class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSpinBox;

class FAniAniWizard : public QDialog {
    Q_OBJECT
public:
    // dataSize: the card's channels, the highest limit; gFactorCurvesValid: both G-factor
    // curves hold data.
    FAniAniWizard(Mani::Inputs& inputs, qint32 dataSize, bool gFactorCurvesValid, QWidget* parent = nullptr);

    bool Cancel() const { return m_cancel; }
    int Step() const { return m_step; }

    // Shows page 1, 2 or 3; any other page ends the program.
    void ShowStep(int step);
    // Next on page 1: False (with the box) when the limits do not increase.
    bool NextStep();
    void BackStep();
    // Finish on page 2 or 3: False when the page's limits do not increase.
    bool FinishWizard();
    void CancelWizard();

    // cmdButton 0 Cancel, 1 Back, 2 Next, 3 Finish.
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdBack = nullptr;
    QPushButton* cmdNext = nullptr;
    QPushButton* cmdFinish = nullptr;
    QLabel* lblLower = nullptr;
    QLabel* lblUpper = nullptr;
    QSpinBox* cwLower = nullptr;
    QSpinBox* cwUpper = nullptr;
    QLabel* lblGFactor = nullptr;
    QDoubleSpinBox* cwGFactor = nullptr;
    QLabel* lblInfo = nullptr;

public slots:
    void reject() override;

private:
    // The limits increase; otherwise the box, and False.
    bool LimitsIncrease();

    Mani::Inputs& m_inputs;
    qint32 m_dataSize;
    bool m_gCurves;
    int m_step = 1;
    bool m_cancel = true;
};
