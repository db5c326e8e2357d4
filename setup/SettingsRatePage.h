#pragma once
// The Ratemeters page of the advanced settings dialog: the background rate meters' period
// (kept hidden, as it always was) and the alpha level that the status bar warns at. Both are
// usable only when the rate meters count on the counter board or on the hub TDC card over USB.
#include <QFrame>

class FSettings;
class QLabel;
class QSpinBox;
class QDoubleSpinBox;
template <class SpinBox> class CheckedSpinBox;

class SettingsRatePage : public QFrame {
    Q_OBJECT
public:
    SettingsRatePage(FSettings& dialog, QWidget* parent);
    void Fill();

    QLabel* lblRate = nullptr;
    CheckedSpinBox<QSpinBox>* cwRate = nullptr;
    QLabel* lblAlpha = nullptr;
    CheckedSpinBox<QDoubleSpinBox>* cwAlpha = nullptr;

private:
    FSettings& m_dialog;
};
