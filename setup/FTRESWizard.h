#pragma once
// "TRES Wizard": the three steps that set up a time-resolved emission spectrum. Step 1 the
// prompt (none, one for the whole scan, or a matched one before every decay), its presets and
// the turret position of the scatterer; step 2 the emission monochromator that scans, the
// start, stop and increment wavelengths, the decay presets and the turret position of the
// sample; step 3 the data file the run writes into. The values are kept in Settings\TRES (the
// file name excepted) and offered again next time; only Start Scan stores them.
//
// Shown modally; the caller reads Cancel and then the results, which stay readable after the
// dialog closed until the instance is released. A file chosen over an existing one stays on
// disk until the scan's new file replaces it; a folder of that name is refused and the earlier
// choice stays.
#include "ShownSettings.h"
#include <QDialog>
#include <QString>
#include <array>

class IDevices;
class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;

class FTRESWizard : public QDialog {
    Q_OBJECT
public:
    // devices: the optical device registry (null: no device registered).
    explicit FTRESWizard(IDevices* devices, QWidget* owner = nullptr);
    ~FTRESWizard() override;

    // ---- Results.
    bool Cancel() const { return m_cancel; }
    bool AcquirePrompt() const { return m_acquirePrompt; }
    bool SinglePrompt() const { return m_singlePrompt; }
    qint16 PromptWavelength() const { return m_promptWavelength; }
    qint16 RTPresetPrompt() const { return m_rtPresetPrompt; }
    qint32 PeakPresetPrompt() const { return m_peakPresetPrompt; }
    qint16 PromptPos() const { return m_promptPos; }
    // The device function of the scanned monochromator: 2 or 3.
    qint32 ScanMono() const { return m_scanMono; }
    qint16 ScanStart() const { return m_scanStart; }
    qint16 ScanStop() const { return m_scanStop; }
    qint16 ScanInc() const { return m_scanInc; }
    qint16 RTPresetDecay() const { return m_rtPresetDecay; }
    qint32 PeakPresetDecay() const { return m_peakPresetDecay; }
    qint16 DecayPos() const;
    QString FileName() const { return m_fileName; }

    // The number of decays a scan of these wavelengths makes.
    static qint32 DecayCount(qint32 start, qint32 stop, qint32 inc) { return inc > 0 ? (stop - start) / inc + 1 : 0; }

    // ---- The steps and the buttons (cmdButton 0 Cancel, 1 Back, 2 Next, 3 Start Scan).
    int CurrentStep() const { return m_step; }
    void ShowPanel(int n);
    void NextClick();
    void BackClick();
    void StartScanClick();
    void CancelClick();
    // Start Scan's saves: every value of the steps, in one write of the settings; what the user
    // left as the wizard showed it is the program's record (held without a box where the
    // settings may not be written).
    void SaveSettings() const;
    void cmdButton_Click(int index);
    void PromptReqdClick();
    void ChooseFileClick();

    // ---- Controls, as named on the form.
    QLabel* lblStep = nullptr;
    QLabel* lblInfo = nullptr;
    std::array<QGroupBox*, 3> fraPanel{};
    std::array<QPushButton*, 4> cmdButton{};
    QCheckBox* chkPromptReqd = nullptr;
    QLabel* lblPromptWavelength = nullptr;
    QSpinBox* cwPromptWavelength = nullptr;
    std::array<QRadioButton*, 2> optPromptMode{};
    QLabel* lblPromptPresets = nullptr;
    QCheckBox* chkRTPresetPrompt = nullptr;
    QSpinBox* cwRTPresetPrompt = nullptr;
    QCheckBox* chkPeakPresetPrompt = nullptr;
    QSpinBox* cwPeakPresetPrompt = nullptr;
    QLabel* lblTurretPrompt = nullptr;
    QLabel* lblPromptPos = nullptr;
    QSpinBox* cwPromptPos = nullptr;
    QPushButton* cmdChangeMono = nullptr;
    std::array<QRadioButton*, 2> optScanMono{};
    QSpinBox* cwStart = nullptr;
    QSpinBox* cwStop = nullptr;
    QSpinBox* cwInc = nullptr;
    QCheckBox* chkRTPresetDecay = nullptr;
    QSpinBox* cwRTPresetDecay = nullptr;
    QCheckBox* chkPeakPresetDecay = nullptr;
    QSpinBox* cwPeakPresetDecay = nullptr;
    QLabel* lblTurretDecay = nullptr;
    QLabel* lblDecayPos = nullptr;
    QSpinBox* cwDecayPos = nullptr;
    QPushButton* cmdChooseFile = nullptr;
    QLabel* lblPath = nullptr;

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void BuildPromptPanel(QGroupBox* panel);
    void BuildDecayPanel(QGroupBox* panel);
    void BuildFilePanel(QGroupBox* panel);
    void LoadSettings();
    // What a panel shows the first time it opens is what Start Scan saves unless the user changes it.
    void TakeShown(int panel);
    // The prompt preset fields follow their boxes (and the prompt box); the decay ones theirs.
    void PromptPresetsFollow();
    void DecayPresetsFollow();
    bool Registered(qint32 df) const;
    void TakeFile(const QString& path);

    QStackedWidget* m_panels = nullptr;
    IDevices* m_devices = nullptr;
    int m_step = 0;
    bool m_cancel = false;
    bool m_acquirePrompt = false;
    bool m_singlePrompt = true;
    qint16 m_promptWavelength = 0;
    qint16 m_rtPresetPrompt = 0;
    qint32 m_peakPresetPrompt = 0;
    qint16 m_promptPos = 1;
    qint32 m_scanMono = 2;
    qint16 m_scanStart = 200;
    qint16 m_scanStop = 800;
    qint16 m_scanInc = 100;
    qint16 m_rtPresetDecay = 0;
    qint32 m_peakPresetDecay = 0;
    QString m_decayPos = QStringLiteral("2");
    QString m_fileName;
    ShownSettings m_shown;
    std::array<bool, 3> m_panelShown{};
};
