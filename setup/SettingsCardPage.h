#pragma once
// The DAQ-1 page of the advanced settings dialog: the acquisition card's type, its ADC size
// (the knob, with the discriminators it derives), the PCA3's SAFE mode and, on the hub TDC
// card, the trigger levels of its three inputs and the switch that reloads the factory
// calibration at the next start.
#include <QFrame>
#include <QList>

class FSettings;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QRadioButton;
template <class SpinBox> class CheckedSpinBox;
class QSpinBox;

class SettingsCardPage : public QFrame {
    Q_OBJECT
public:
    SettingsCardPage(FSettings& dialog, QWidget* parent);

    void Fill();
    // The knob's sizes for a card: 256 to 8192 as far as the card goes (a Trump ISA card has
    // no 256), then the one equal to the card's present data size shown.
    static QList<qint16> KnobSizes(qint16 maxChans, bool trumpIsa);
    void FillADCKnob();
    // The levels the knob derives for a size: size / 8192 x 66 (halves to even) and size - 1.
    static qint32 DerivedLLD(qint16 size);
    // The hub TDC inputs as the card holds them, StartA chosen (the dialog's load).
    void LoadTdcInputs();
    // Shows the card's present discriminators without marking a change.
    void ShowCardLevels();

    // ---- Reactions to edits
    void ADCChanged();
    void InputChosen();
    void EdgeChosen(int index);   // 0 NIM, 1 TTL

    qint16 KnobSize() const;
    // The hub TDC input of the entry chosen in cboInput (0 StartA, 1 Stop, 2 StartB).
    qint16 ChosenInput() const;

    QLabel* lblCardType = nullptr;
    QGroupBox* fraHistogram = nullptr;
    QComboBox* cwkADC = nullptr;
    QGroupBox* fraDiscriminators = nullptr;
    CheckedSpinBox<QSpinBox>* cwneLLD = nullptr;
    CheckedSpinBox<QSpinBox>* cwneULD = nullptr;
    QCheckBox* chkSAFE = nullptr;
    QGroupBox* fraTrigger = nullptr;
    QComboBox* cboInput = nullptr;
    QRadioButton* optEdge[2] = {};
    QCheckBox* chkStopDisStop = nullptr;
    QGroupBox* fraCalibration = nullptr;
    QCheckBox* chkCCreload = nullptr;
    QLabel* lblHubTemp = nullptr;

private:
    FSettings& m_dialog;
};
