#pragma once
// The set-point editor of one sample-turret position: excitation and emission monochromator
// (wavelength and slits) and excitation and emission polariser angle, as six numeric fields.
// It borrows the set-point objects (it never owns them): giving it an object fills that
// object's fields with their ranges and values without writing back, and a value the user
// enters goes to the object, whose own checks apply (the field is not corrected afterwards).
//
// Field pairs (label and edit) are addressed by number in SetControlEnabled: 0 excitation
// wavelength, 1 excitation bandpass, 2 emission wavelength, 3 emission bandpass, 4 excitation
// polariser, 5 emission polariser. The enabled state given to each pair is remembered by
// control name and restored by SetEnabled(true); a pair whose object is not set stays
// disabled whatever it was given. The control keeps one fixed size.
#include <QHash>
#include <QString>
#include <QWidget>

class CMonoProps;
class CPolarProps;
class QDoubleSpinBox;
class QLabel;

class UDeviceConfig : public QWidget {
    Q_OBJECT
public:
    enum EControl : qint32 {
        ExMonoWL = 0,
        ExMonoBP = 1,
        EmMonoWL = 2,
        EmMonoBP = 3,
        ExPolarAngle = 4,
        EmPolarAngle = 5,
    };
    // 2895 x 2415 twips at 15 twips a pixel.
    static constexpr int FixedWidth = 193;
    static constexpr int FixedHeight = 161;

    explicit UDeviceConfig(QWidget* parent = nullptr);

    CMonoProps* ExMono() const { return m_exMono; }
    CMonoProps* EmMono() const { return m_emMono; }
    CPolarProps* ExPolar() const { return m_exPolar; }
    CPolarProps* EmPolar() const { return m_emPolar; }
    void SetExMono(CMonoProps* mono);
    void SetEmMono(CMonoProps* mono);
    void SetExPolar(CPolarProps* polar);
    void SetEmPolar(CPolarProps* polar);

    // Any other eCtl is a programming fault: logged as critical and fatal.
    void SetControlEnabled(qint32 eCtl, bool fEnabled);
    // The control's own enabled flag (the "Enabled" property; distinct from the widget's).
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool fEnabled);

    QLabel* Label(EControl c) const { return m_labels[c]; }
    QDoubleSpinBox* Edit(EControl c) const { return m_edits[c]; }

private:
    void ValueChanged(EControl c, double value);
    void ShowMono(CMonoProps* mono, EControl wl, EControl bp);

    CMonoProps* m_exMono = nullptr;
    CMonoProps* m_emMono = nullptr;
    CPolarProps* m_exPolar = nullptr;
    CPolarProps* m_emPolar = nullptr;
    QLabel* m_labels[6] = {};
    QDoubleSpinBox* m_edits[6] = {};
    bool m_enabled = true;
    bool m_updating = false;
    QHash<QString, bool> m_remembered;
};
