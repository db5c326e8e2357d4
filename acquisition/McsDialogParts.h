#pragma once
// What the MCS parameter dialogs share: the banner, the parameter form (dwell and unit, channels,
// sweeps, peak preset, sweep range), the optional start/stop input-signal frame and the OK and
// Cancel buttons, made in that order (so the tab order runs down the form) and laid out at a
// fixed size; and the control a hardware-tree key puts the focus on. Each dialog makes its own
// dwell and channel controls (a list, an editor) through the two makers.
#include <QString>
#include <functional>

class QComboBox;
class QDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

struct McsDialogParts {
    QWidget* Dwell = nullptr;
    QComboBox* Units = nullptr;          // cboTimebase
    QWidget* Channels = nullptr;
    QLineEdit* Sweeps = nullptr;         // txtSweeps
    QLineEdit* Peak = nullptr;           // txtPeakPreset
    QLabel* Range = nullptr;             // lblSweepRange
    // The input signals (fraInputs), only when asked for.
    QGroupBox* Inputs = nullptr;
    QRadioButton* StartNim = nullptr;
    QRadioButton* StartTtl = nullptr;
    QRadioButton* StopNim = nullptr;
    QRadioButton* StopTtl = nullptr;
    QPushButton* OK = nullptr;
    QPushButton* Cancel = nullptr;
};

struct McsDialogLayout {
    QString BannerText;
    std::function<QWidget*()> MakeDwell;
    std::function<QWidget*()> MakeChannels;
    bool WithInputs = false;
    QString InputsNote;                  // under the input frame's options; none when empty
};

McsDialogParts MakeMcsDialogParts(QDialog& dialog, const McsDialogLayout& layout);

// The control of a hardware-tree key (MCS_DWELL, MCS_CHAN, MCS_SWEEPS, MCS_PEAK); none for
// another key.
QWidget* McsFocusControl(const McsDialogParts& parts, const QString& key);
