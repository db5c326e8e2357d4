#pragma once
// "Sample Turret Measurement Wizard" in its earlier form: one set of fields shows one turret
// position at a time (chosen in a list) with its optics positions and presets, each with a
// "Same for all positions" switch; the repetitions, what a reached peak preset does, the
// stirrer switches, and templates (.tpf, TurretTemplate) that save and load the whole set-up.
// Its values live in Settings\TurretScan; the sample names also in the program-wide list.
// No command opens it: it is kept for the templates scientists still hold.
#include "ShownSettings.h"
#include "TurretTemplate.h"
#include <array>
#include <QDialog>
#include <array>

class IDevices;
class IKVHub;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;

class FTurretWizard : public QDialog {
    Q_OBJECT
public:
    struct Surroundings {
        IDevices* Devices = nullptr;
        IKVHub* Hub = nullptr;
    };
    explicit FTurretWizard(Surroundings surroundings, QWidget* owner = nullptr);

    bool Cancel() const { return m_cancel; }
    // Positions 1 to 4.
    bool Included(int iPos) const { return m_t.Positions[Index(iPos)].Included; }
    void SetIncluded(int iPos, bool included) { m_t.Positions[Index(iPos)].Included = included; }
    bool IsPrompt(int iPos) const { return m_t.Positions[Index(iPos)].IsPrompt; }
    qint16 ExMonoPos(int iPos) const { return m_t.Positions[Index(iPos)].ExMonoPos; }
    qint16 EmMonoPos(int iPos) const { return m_t.Positions[Index(iPos)].EmMonoPos; }
    float ExMopolPos(int iPos) const { return m_t.Positions[Index(iPos)].ExMopolPos; }
    float EmMopolPos(int iPos) const { return m_t.Positions[Index(iPos)].EmMopolPos; }
    qint16 rtpreset(int iPos) const { return m_t.Positions[Index(iPos)].RTPreset; }
    qint32 PeakPreset(int iPos) const { return m_t.Positions[Index(iPos)].PeakPreset; }
    QString SampleName(int iPos) const { return m_t.Positions[Index(iPos)].SampleName; }
    qint16 iScanStyle() const { return m_t.ScanStyle; }
    qint16 iReps() const { return m_t.Reps; }
    bool DropPeakPreset() const { return m_t.DropPeakPreset; }
    bool StopStirrer() const { return m_t.StopStirrer; }
    bool CaptureAfterPause() const { return m_t.CaptureAfterPause; }
    bool SameForAll(TurretTemplate::Same s) const { return m_t.SameSwitch[static_cast<size_t>(s)]; }
    double SameValue(TurretTemplate::Same s) const { return m_t.SameValue[static_cast<size_t>(s)]; }
    const TurretTemplate& Values() const { return m_t; }

    // The controls' rules.
    void ChoosePosition(int index);   // 0 to 3, storing the shown fields first
    void ClickIncluded();
    void ClickPrompt();
    void ClickSame(TurretTemplate::Same s);
    void PeakChanged();
    void RepsChanged();
    void ClickPeakOption(int index);
    void ClickStopStirrer();
    void ClickCapture();
    // The position shown now (0 to 3), and the frame rule.
    int ShownPosition() const { return m_shown; }
    bool PeakFrameEnabled() const;
    // "&OK": False, the dialog open, when a check refuses.
    bool AcceptSettings();
    // "&Save" and "&Load".
    void SaveTemplate();
    void LoadTemplate();

    QComboBox* PositionList() const { return m_cboPos; }
    QCheckBox* IncludedBox() const { return m_chkIncluded; }
    QCheckBox* PromptBox() const { return m_chkPrompt; }
    QSpinBox* MonoField(int i) const { return m_mono[static_cast<size_t>(i)]; }
    QDoubleSpinBox* MopolField(int i) const { return m_mopol[static_cast<size_t>(i)]; }
    QSpinBox* DwellField() const { return m_dwell; }
    QSpinBox* PeakField() const { return m_peak; }
    QCheckBox* SameBox(TurretTemplate::Same s) const { return m_same[static_cast<size_t>(s)]; }
    QSpinBox* RepsField() const { return m_reps; }
    QRadioButton* PeakOption(int i) const { return m_optPeak[static_cast<size_t>(i)]; }
    QCheckBox* StopStirrerBox() const { return m_chkStop; }
    QCheckBox* CaptureBox() const { return m_chkCapture; }

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    static size_t Index(int iPos) { return static_cast<size_t>(iPos - 1); }
    void LoadSettings();
    void SaveSettings();
    // A position's fields as they show it the first time: what OK saves of it unless the user
    // changes it.
    void TakeShownPosition(int index);
    void StoreFields(int index);
    void ShowPosition();
    // The checks and storing of OK; False after its box.
    bool CheckAndStore();
    double FieldValue(TurretTemplate::Same s) const;
    void SetFieldValue(TurretTemplate::Same s, double v);

    Surroundings m_s;
    TurretTemplate m_t;
    bool m_cancel = false;
    bool m_filling = false;
    int m_shown = 0;
    // What the wizard read and showed, against which OK tells the user's changes.
    ShownSettings m_read;
    std::array<bool, 4> m_positionTaken{};

    QComboBox* m_cboPos = nullptr;
    QCheckBox* m_chkIncluded = nullptr;
    QCheckBox* m_chkPrompt = nullptr;
    std::array<QSpinBox*, 2> m_mono{};
    std::array<QDoubleSpinBox*, 2> m_mopol{};
    QSpinBox* m_dwell = nullptr;
    QSpinBox* m_peak = nullptr;
    std::array<QCheckBox*, TurretTemplate::SameCount> m_same{};
    QLineEdit* m_name = nullptr;
    QGroupBox* m_fraPeak = nullptr;
    std::array<QRadioButton*, 2> m_optPeak{};
    QSpinBox* m_reps = nullptr;
    QCheckBox* m_chkStop = nullptr;
    QCheckBox* m_chkCapture = nullptr;
};
