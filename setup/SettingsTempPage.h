#pragma once
// The Temperature Control page of the advanced settings dialog: the present reading with its
// Update button, polling and the target (taking effect at OK or Apply), and the controller's
// configuration (type, serial port, limits), which takes effect at the next start.
#include <QFrame>

class FSettings;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QDoubleSpinBox;
template <class SpinBox> class CheckedSpinBox;

class SettingsTempPage : public QFrame {
    Q_OBJECT
public:
    SettingsTempPage(FSettings& dialog, QWidget* parent);

    // The list of controllers, index = type: "Not connected" and the model table's types.
    static const QStringList ControllerNames;
    // The settings subsection of a controller type of the model table ("Eurotherm" ...); empty
    // for others.
    static QString ModelKey(int type);

    void Fill();
    // ---- Reactions to edits
    void ControllerClick();
    void PortClick();
    void LimitChanged(bool maximum);
    void UpdateTempClick();
    void RaiseEventClick();
    void UpdateClick();
    // The free ports, with the controller's own port when keepPort > 0 (then selected).
    void ListUnassignedPorts(qint32 keepPort);
    // The port of the chosen entry (0: none).
    qint32 ChosenPort() const;

    QGroupBox* fraTempControl = nullptr;
    QLabel* lblCurrentTemp = nullptr;
    QPushButton* cmdUpdate = nullptr;
    QCheckBox* chkUpdateTemp = nullptr;
    CheckedSpinBox<QSpinBox>* cwneUpdateTemp = nullptr;
    QCheckBox* chkRaiseEvent = nullptr;
    CheckedSpinBox<QDoubleSpinBox>* cwneTargetTemp = nullptr;
    QGroupBox* fraController = nullptr;
    QComboBox* cboTempController = nullptr;
    QComboBox* cboTempPort = nullptr;
    QLabel* lblWillBe = nullptr;
    CheckedSpinBox<QSpinBox>* CWMinTemp = nullptr;
    CheckedSpinBox<QSpinBox>* CWMaxTemp = nullptr;

private:
    FSettings& m_dialog;
    int m_prevMin = 0;
    int m_prevMax = 0;
};
