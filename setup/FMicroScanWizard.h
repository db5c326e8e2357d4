#pragma once
// "Microscope Scanning": what a microscope mapping run needs before it starts: whether a prompt
// is acquired and when (before or after the decays), the run-time and peak-count presets of
// the prompt and of the decays, the filter-wheel positions (ND, edge, emission) on a microscope
// of Raman type 1 or the wavelengths on another Raman system, the lifetime processing and the
// data-set file. Every value lives in Settings\Microscope, so each opening starts from the last
// choice. What the user clicks, and what the property writes set, is held in the wizard until
// Start, which saves every value in one write; Cancel leaves the settings as they were.
//
// In Fast MCS mapping (mode 18) the run-time presets are sweep counts; in FLIM (MappingMode 3)
// the decay's run time is the dwell per grid point (0.005 to 1 s) and the peak preset and the
// lifetime option are off.
//
// The file chosen over an existing one is not deleted here: the scan writes its file under a
// temporary name and replaces the old one only when the new one is complete.
#include "ShownSettings.h"
#include <QDialog>
#include <QString>
#include <QVariant>
#include <functional>
#include <utility>
#include <vector>

class ICelvista;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;

class FMicroScanWizard : public QDialog {
    Q_OBJECT
public:
    struct Surroundings {
        ICelvista* Celvista = nullptr;   // the Raman microscope link; null: none
        // A Fast MCS mapping (a decay runs for a number of sweeps); otherwise a TCSPC mapping
        // or FLIM (a decay runs for a time).
        bool FastMcsMapping = false;
    };

    explicit FMicroScanWizard(Surroundings surroundings, QWidget* owner = nullptr);
    ~FMicroScanWizard() override;

    // Form_Load: the values from the settings into the controls (also at every opening).
    void Load();

    // ---- Properties.
    bool Cancel() const { return m_cancel; }
    bool AcquirePrompt() const { return m_acquirePrompt; }
    void SetAcquirePrompt(bool on);
    bool PromptBeforeDecays() const { return m_promptBefore; }
    void SetPromptBeforeDecays(bool before);
    qint32 RTPresetPrompt() const { return m_rtPrompt; }
    void SetRTPresetPrompt(qint32 seconds);
    qint32 PeakPresetPrompt() const { return m_peakPrompt; }
    void SetPeakPresetPrompt(qint32 counts);
    qint16 PromptNDFilterIndex() const { return m_promptND; }
    void SetPromptNDFilterIndex(qint16 index);
    qint16 PromptEdgeFilterIndex() const { return m_promptEdge; }
    void SetPromptEdgeFilterIndex(qint16 index);
    qint16 PromptEmissionFilterIndex() const { return m_promptEmission; }
    void SetPromptEmissionFilterIndex(qint16 index);
    float PromptWavelength() const { return m_promptWL; }
    void SetPromptWavelength(float nm) { m_promptWL = nm; }
    float RTPresetDecay() const { return m_rtDecay; }
    void SetRTPresetDecay(float seconds);
    qint32 PeakPresetDecay() const { return m_peakDecay; }
    void SetPeakPresetDecay(qint32 counts);
    qint16 DecayNDFilterIndex() const { return m_decayND; }
    void SetDecayNDFilterIndex(qint16 index);
    qint16 DecayEdgeFilterIndex() const { return m_decayEdge; }
    void SetDecayEdgeFilterIndex(qint16 index);
    qint16 DecayEmissionFilterIndex() const { return m_decayEmission; }
    void SetDecayEmissionFilterIndex(qint16 index);
    float DecayWavelength() const { return m_decayWL; }
    void SetDecayWavelength(float nm) { m_decayWL = nm; }
    bool ProcLifetime() const { return m_procLifetime; }
    void SetProcLifetime(bool on);
    bool ProcIntensity() const { return m_procIntensity; }
    void SetProcIntensity(bool on);
    bool ProcRsquare() const { return m_procRsquare; }
    void SetProcRsquare(bool on);
    QString ProcLifetimeAlgo() const { return m_algo; }
    void SetProcLifetimeAlgo(const QString& name) { m_algo = name; }
    QString FileName() const { return m_fileName; }
    void SetFileName(const QString& path);
    bool SinglePrompt() const { return m_singlePrompt; }
    void SetSinglePrompt(bool on) { m_singlePrompt = on; }

    // ---- The user's actions.
    void ClickPromptReqd();
    void ClickPromptPreset();
    void ClickDecayOption();
    void ChooseFile();
    // "Next Step...": False (and a message) when a preset or the file is missing.
    bool NextStep();
    void CancelWizard();
    // "Set Tavorin details": the laser's details window, modal.
    void SetTavorinDetails();

    // ---- Controls, for tests and the screenshot.
    QCheckBox* chkPromptReqd() const { return m_chkPromptReqd; }
    QRadioButton* optPromptWhen(int i) const { return i == 0 ? m_optBefore : m_optAfter; }
    QCheckBox* chkRTPresetPrompt() const { return m_chkRTPrompt; }
    QCheckBox* chkPeakPresetPrompt() const { return m_chkPeakPrompt; }
    QSpinBox* cwRTPresetPrompt() const { return m_cwRTPrompt; }
    QSpinBox* cwPeakPresetPrompt() const { return m_cwPeakPrompt; }
    QDoubleSpinBox* cwPromptWL() const { return m_cwPromptWL; }
    QRadioButton* RuntimeOption() const { return m_optRuntime; }
    QRadioButton* PeakOption() const { return m_optPeak; }
    QDoubleSpinBox* cwRTPresetDecay() const { return m_cwRTDecay; }
    QSpinBox* cwPeakPresetDecay() const { return m_cwPeakDecay; }
    QDoubleSpinBox* cwDecayWL() const { return m_cwDecayWL; }
    QGroupBox* fraPromptFilters() const { return m_fraPromptFilters; }
    QGroupBox* fraDecayFilters() const { return m_fraDecayFilters; }
    QComboBox* cboPromptNDFilter() const { return m_cboPromptND; }
    QComboBox* cboPromptEdgeFilter() const { return m_cboPromptEdge; }
    QComboBox* cboPromptEmissionFilter() const { return m_cboPromptEmission; }
    QComboBox* cboDecayNDFilter() const { return m_cboDecayND; }
    QComboBox* cboDecayEdgeFilter() const { return m_cboDecayEdge; }
    QComboBox* cboDecayEmissionFilter() const { return m_cboDecayEmission; }
    QGroupBox* fraPanel(int i) const { return m_fraPanel[i]; }
    QCheckBox* LifetimeCheck() const { return m_lifetimeCheck; }
    QLabel* lblPath() const { return m_lblPath; }
    QPushButton* cmdSetTavorinDetails() const { return m_cmdTavorin; }

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    qint32 MappingMode() const;
    bool RamanTypeOne() const;
    void FillWheel(QComboBox* prompt, QComboBox* decay, qint32 count, const std::function<QString(qint32)>& name,
                   qint16& promptIndex, qint16& decayIndex, const std::function<qint32()>& current);
    // What Start saves, by key, as the wizard stands.
    std::vector<std::pair<const char*, QVariant>> SettingValues() const;

    Surroundings m_s;
    bool m_cancel = false, m_shownOnce = false;
    bool m_acquirePrompt = false, m_promptBefore = false;
    qint32 m_rtPrompt = 0, m_peakPrompt = 0;
    qint16 m_promptND = 0, m_promptEdge = 0, m_promptEmission = 0;
    float m_promptWL = 0.0F;
    float m_rtDecay = 0.0F;
    qint32 m_peakDecay = 0;
    qint16 m_decayND = 0, m_decayEdge = 0, m_decayEmission = 0;
    float m_decayWL = 0.0F;
    bool m_procLifetime = false, m_procIntensity = false, m_procRsquare = false;
    QString m_algo = QStringLiteral("centroid");
    QString m_fileName;
    bool m_singlePrompt = false;
    bool m_filling = false;

    QGroupBox* m_fraPanel[4] = {};
    QCheckBox* m_chkPromptReqd = nullptr;
    QRadioButton *m_optBefore = nullptr, *m_optAfter = nullptr;
    QLabel* m_lblPromptPresets = nullptr;
    QCheckBox *m_chkRTPrompt = nullptr, *m_chkPeakPrompt = nullptr;
    QSpinBox *m_cwRTPrompt = nullptr, *m_cwPeakPrompt = nullptr;
    QLabel* m_lblPromptWL = nullptr;
    QDoubleSpinBox* m_cwPromptWL = nullptr;
    QGroupBox* m_fraPromptFilters = nullptr;
    QComboBox *m_cboPromptND = nullptr, *m_cboPromptEdge = nullptr, *m_cboPromptEmission = nullptr;
    QButtonGroup* m_decayOptions = nullptr;
    QRadioButton *m_optRuntime = nullptr, *m_optPeak = nullptr;
    QDoubleSpinBox* m_cwRTDecay = nullptr;
    QSpinBox* m_cwPeakDecay = nullptr;
    QLabel* m_lblDecayWL = nullptr;
    QDoubleSpinBox* m_cwDecayWL = nullptr;
    QGroupBox* m_fraDecayFilters = nullptr;
    QComboBox *m_cboDecayND = nullptr, *m_cboDecayEdge = nullptr, *m_cboDecayEmission = nullptr;
    QLabel* m_lblPath = nullptr;
    QPushButton* m_cmdChooseFile = nullptr;
    QCheckBox* m_lifetimeCheck = nullptr;
    QComboBox* m_cboLifetimeAlgo = nullptr;
    QPushButton *m_cmdCancel = nullptr, *m_cmdNext = nullptr, *m_cmdTavorin = nullptr;
    // What the wizard showed on opening, against which Start tells the user's changes.
    ShownSettings m_opened;
};
