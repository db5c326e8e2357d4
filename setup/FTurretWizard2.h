#pragma once
// "Sample Turret Measurement Wizard": sets up a turret scan. Which of the turret's four
// positions take part (at least two) and which hold a prompt sample; the excitation and
// emission monochromator and polariser set-points of each position (UDeviceConfig panels
// editing the wizard's own set-point objects, with "Set All" to copy one value to every
// position); whether each position is measured for a dwell time in repeated cycles ("Time") or
// up to an overall peak count reached in steps ("Counts"); and whether the stirrer of the
// measured position pauses while it acquires. Every choice is kept in Settings\TurretScan2.
//
// The results stay readable after the dialog closed, until the instance is released (the
// turret scan reads the set-points while it runs). A set-point exists at every position when
// its device is registered, and at none when it is not.
#include "ShownSettings.h"
#include <QDialog>
#include <QString>
#include <QVariant>
#include <array>
#include <memory>
#include <utility>
#include <vector>

class CMonoProps;
class CPolarProps;
class IDevices;
class IKVHub;
class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTabWidget;
class UDeviceConfig;

class FTurretWizard2 : public QDialog {
    Q_OBJECT
public:
    struct Surroundings {
        IDevices* Devices = nullptr;   // null: no device registered
        IKVHub* Hub = nullptr;         // null: no hub
    };
    // The quantities "Set All" copies.
    enum class SetAllQuantity { ExWavelength, ExBandpass, EmWavelength, EmBandpass, ExAngle, EmAngle };

    explicit FTurretWizard2(Surroundings surroundings, QWidget* owner = nullptr);
    ~FTurretWizard2() override;

    bool Cancel() const { return m_cancel; }
    // Positions 1 to 4.
    bool Included(int n) const { return m_included[Index(n)]; }
    bool IsPrompt(int n) const { return m_isPrompt[Index(n)]; }
    CMonoProps* ExMonoProp(int n) const { return m_exMono[Index(n)].get(); }
    CMonoProps* EmMonoProp(int n) const { return m_emMono[Index(n)].get(); }
    CPolarProps* ExPolarProp(int n) const { return m_exPolar[Index(n)].get(); }
    CPolarProps* EmPolarProp(int n) const { return m_emPolar[Index(n)].get(); }

    // Read by the run after the dialog closed.
    bool fUsePeakPreset = false;
    qint16 rTimeDwell = 1;
    qint16 iTimeReps = 1;
    qint32 lCntsPeak = 100;
    qint32 lCntsPerStep = 100;
    qint16 iCntsSteps = 1;
    qint32 lCntsFinalStep = 0;
    bool fStirrerStop = false;
    bool fStirrerCapture = false;

    // The controls' rules. k is a box or page number 0 to 3 (position k + 1).
    void ClickPosition(int k);
    void ClickPrompt(int k);
    void SetAll(int k, SetAllQuantity quantity);
    void ClickSteps();
    void ClickPresetTab();
    void ClickStopStirrer();
    void UpdateTotalTime();
    void UpdateCountSteps();
    static QString FormatDuration(qint32 seconds);
    // "OK": False (the dialog stays open, nothing stored) when fewer than two positions are ticked.
    bool AcceptWizard();

    QTabWidget* PresetTabs() const { return m_tabPreset; }
    QSpinBox* DwellField() const { return m_dwell; }
    QSpinBox* RepsField() const { return m_reps; }
    QSpinBox* PeakField() const { return m_peak; }
    QSpinBox* PercentField() const { return m_percent; }
    QCheckBox* StepsBox() const { return m_steps; }
    QLabel* TotalTimeLabel() const { return m_totalTime; }
    QLabel* NumRepsLabel() const { return m_numReps; }
    QCheckBox* PositionBox(int k) const { return m_chkPos[static_cast<size_t>(k)]; }
    QCheckBox* PromptBox(int k) const { return m_chkPrompt[static_cast<size_t>(k)]; }
    QTabWidget* PositionTabs() const { return m_tabPos; }
    UDeviceConfig* Panel(int k) const { return m_panels[static_cast<size_t>(k)]; }
    QPushButton* SetAllButton(int k, SetAllQuantity quantity) const;
    QCheckBox* StopStirrerBox() const { return m_stopStirrer; }
    QCheckBox* CaptureBox() const { return m_capture; }

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    static size_t Index(int n) { return static_cast<size_t>(n - 1); }
    void LoadWindow();
    void LoadSetPoints();
    // What OK saves, by key, as the window stands (its counts worked out first).
    std::vector<std::pair<QString, QVariant>> SettingValues();
    // The set-points as the panels hold them, handed to the panels again (all pages redrawn).
    void ShowSetPoints();
    int TickedPositions() const;

    Surroundings m_s;
    bool m_cancel = false;
    bool m_loading = false;
    std::array<bool, 4> m_included{};
    std::array<bool, 4> m_isPrompt{};
    std::array<std::unique_ptr<CMonoProps>, 4> m_exMono, m_emMono;
    std::array<std::unique_ptr<CPolarProps>, 4> m_exPolar, m_emPolar;

    QTabWidget* m_tabPreset = nullptr;
    QSpinBox* m_dwell = nullptr;
    QSpinBox* m_reps = nullptr;
    QLabel* m_totalTime = nullptr;
    QSpinBox* m_peak = nullptr;
    QCheckBox* m_steps = nullptr;
    QSpinBox* m_percent = nullptr;
    QLabel* m_numReps = nullptr;
    std::array<QCheckBox*, 4> m_chkPos{};
    QTabWidget* m_tabPos = nullptr;
    std::array<UDeviceConfig*, 4> m_panels{};
    std::array<std::array<QPushButton*, 6>, 4> m_setAll{};
    std::array<QCheckBox*, 4> m_chkPrompt{};
    QCheckBox* m_stopStirrer = nullptr;
    QCheckBox* m_capture = nullptr;
    // What the window showed on opening, against which OK tells the user's changes.
    ShownSettings m_opened;
};
