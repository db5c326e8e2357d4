#pragma once
// What the three acquisition steps of an anisotropy measurement share (FAniPromptWizard,
// FAniDecayWizard, FAniGFactorWizard): a "Presets:" frame with the step's instruction and its
// one or two numeric boxes, an "Optics Positions:" frame with the three monochromators and the
// sample turret (each box enabled only for a device that is registered and, for the
// monochromators, under computer control, with the device's present position beside it), and
// the buttons Start, Cancel and Use Current. The dialogs move nothing: Start keeps the values
// in AniWizardValues and in Settings\Ani, and the caller reads Cancel.
#include "AniWizardValues.h"
#include "ShownSettings.h"
#include <QDialog>
#include <QString>
#include <array>

class IDevices;
class QLabel;
class QPushButton;
class QSpinBox;

class FAniStepWizard : public QDialog {
    Q_OBJECT
public:
    bool Cancel() const { return m_cancel; }

    // Copies the shown present positions into the boxes (a label never filled reads 0; the
    // turret takes the number at the end of its label).
    void UseCurrent();
    // Stores the values, sets Cancel False and closes; False (the dialog stays) while a box
    // holds a typed value the number check refused.
    bool StartClick();
    void CancelWizard();

    // The optics controls, by device function 1..3 (index 0..2).
    std::array<QLabel*, 3> lblMono{};
    std::array<QSpinBox*, 3> cwMono{};
    std::array<QLabel*, 3> lblCurrent{};
    QLabel* lblTurret = nullptr;
    QSpinBox* cwTurret = nullptr;
    QLabel* lblCurTurret = nullptr;
    // cmdButton 1 Start, 0 Cancel, 2 Use Current.
    QPushButton* cmdStart = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdUseCurrent = nullptr;

public slots:
    void reject() override;

protected:
    // The step's section key prefix ("Prompt", "Decay", "GF") and step number.
    FAniStepWizard(AniWizardValues& values, IDevices& devices, AniWizardValues::Step step, const QString& keyPrefix,
                   const QString& caption, QWidget* parent);
    // Builds the frames: the presets' instruction and boxes (label, box) pairs, in order.
    void Build(const QString& instruction, const std::vector<std::pair<QString, QSpinBox*>>& presets);
    // The step's own values from its preset boxes, saved under their keys.
    virtual void StorePresets() = 0;
    AniWizardValues& Values() { return m_values; }

    // The box shows the setting (its default where none is kept), which Start saves back unless
    // the user changes it.
    void LoadBox(QSpinBox* box, const QString& key, qint32 defaultValue);
    // Saves a value of Start: the program's record when it is what its box showed (held without a
    // box where the settings may not be written), else the user's change.
    void SaveLong(const QString& key, qint32 value) const;
    // A numeric box of the presets: whole numbers from min to max.
    QSpinBox* PresetBox(const char* name, qint32 min, qint32 max, const QString& suffix);

private:
    void LoadOptics();

    AniWizardValues& m_values;
    IDevices& m_devices;
    AniWizardValues::Step m_step;
    QString m_prefix;
    bool m_cancel = true;
    ShownSettings m_shown;
};
