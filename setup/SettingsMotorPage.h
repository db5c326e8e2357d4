#pragma once
// The Motor Control page of the advanced settings dialog: what the program calibrates when it
// starts (monochromators, polarisers, the sample turret) and whether the motorised sample
// turret is fitted. A box is usable only when the instrument has the devices it speaks of.
#include <QFrame>

class FSettings;
class QCheckBox;

class SettingsMotorPage : public QFrame {
    Q_OBJECT
public:
    SettingsMotorPage(FSettings& dialog, QWidget* parent);
    void Fill();
    void TurretClick();

    QCheckBox* chkAutoCalibrate = nullptr;
    QCheckBox* chkAutoCalibMopols = nullptr;
    QCheckBox* chkTurret = nullptr;
    QCheckBox* chkCalibTurret = nullptr;

private:
    FSettings& m_dialog;
};
