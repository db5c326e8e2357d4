#pragma once
// What the steady-state and gated steady-state parameter windows share: the choice of the
// scanned monochromator (each keeps one set of values per monochromator in its settings
// section), the start and stop wavelengths limited to that monochromator's range, the step,
// the dwell, the count mode, OK and Cancel, and the wavelength check of OK (stop above start,
// a step of at least 1 nm, and the choice of a reachable stop when the step does not fit).
#include "CheckedSpinBox.h"
#include "ShownSettings.h"
#include <QDialog>
#include <QString>
#include <QVariant>
#include <array>
#include <utility>
#include <vector>

class IDevices;
class QCheckBox;
class QGridLayout;
class QGroupBox;
class QPushButton;
class QRadioButton;

class ScanParamsDialog : public QDialog {
    Q_OBJECT
public:
    bool Cancel() const { return m_cancel; }
    // The monochromator chosen (0 excitation, 1 and 2 emission), -1 none.
    int Selected() const { return m_selected; }

    QRadioButton* optSSMono(int index) const { return m_options[static_cast<size_t>(index)]; }
    NumberSpinBox* cwStartWL = nullptr;
    NumberSpinBox* cwStopWL = nullptr;
    NumberSpinBox* cwIncWL = nullptr;
    DecimalSpinBox* cwDwell = nullptr;
    QCheckBox* chkRevMode = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

    // Chooses a monochromator as a click on its option does.
    void ChooseMono(int index);

protected:
    ScanParamsDialog(IDevices& devices, const QString& section, const QString& boxTitle, QWidget* parent);

    // Loads the chosen monochromator's values; the section is Settings\SS\<k> or Settings\GSS\<k>.
    virtual void LoadMono(int index);
    QString MonoSection(int index) const { return m_section + QLatin1Char('\\') + QString::number(index); }
    // A value of the monochromator's section; one it does not hold reads as the window's default
    // (ScanDefaults).
    QString Read(int index, const char* key) const;
    // The values of the chosen monochromator's section as the window shows them, each as OK
    // saves it: what the run then reads.
    using ShownValue = std::pair<const char*, QVariant>;
    virtual std::vector<ShownValue> ShownValues() const;
    // Takes the choice the window opened on (the keys of the section naming the monochromator)
    // as what it showed: a monochromator the user did not choose is no change of theirs.
    void TakeOpeningChoice(std::initializer_list<const char*> keys);
    // OK's saves: every value the window shows, and the monochromator under each of the keys;
    // what the user left as shown is the program's record (held without a box where the
    // settings may not be written), the rest the user's change.
    void SaveShown(std::initializer_list<const char*> choiceKeys) const;
    // Steps 1 to 3 of OK: True when the wavelengths may be saved (Stop may have been changed).
    bool CheckWavelengths();
    // OK: Apply() of the dialog closes it when it returns True.
    virtual bool ApplyValues() = 0;
    void reject() override;
    void keyReleaseEvent(QKeyEvent* event) override;

    IDevices& m_devices;
    QString m_section;
    QString m_boxTitle;
    QGroupBox* fraMono = nullptr;
    QGroupBox* fraParams = nullptr;
    QGridLayout* m_paramsGrid = nullptr;
    std::array<QRadioButton*, 3> m_options{};
    int m_selected = -1;
    bool m_cancel = false;
    // What the window read and showed, against which OK tells the user's changes.
    ShownSettings m_shown;
};
