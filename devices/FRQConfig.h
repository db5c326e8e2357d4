#pragma once
// "System Configuration": the chooser the spectrometer optics show at every start. The user
// picks one of the library's configurations, then the emission monochromator, the detector
// and whether the sample chamber's pulsed-LED input optics replace the excitation optics; OK
// writes the choice into CRQConfig. The Cancel button is never enabled and the Close command
// is greyed: the dialog is left only by OK (once a configuration was picked). Escape would
// count as Cancel, so it does nothing while Cancel is greyed.
#include <QDialog>

class CRQConfig;
class QCheckBox;
class QComboBox;
class QListWidget;
class QPushButton;

class FRQConfig : public QDialog {
    Q_OBJECT
public:
    explicit FRQConfig(CRQConfig& config, QWidget* parent = nullptr);
    ~FRQConfig() override;

    // Read after the dialog has closed.
    bool Cancel = false;
    qint32 Detector = -1;   // the detector function chosen; -1 when only "MRV-04" is listed

    // A click in the configuration list: selects that configuration and fills the lists.
    void ConfigClicked(int row);
    // A choice in the detector list.
    void DetectorClicked(int index);
    // The buttons by index: 0 OK, 1 Cancel; any other index is an impossible state (fatal).
    void ButtonClick(int index);

    QListWidget* ConfigList() const { return m_lstConfigs; }
    QComboBox* EmissionMonoList() const { return m_cboEmissionMono; }
    QComboBox* DetectorList() const { return m_cboDetector; }
    QCheckBox* BrevitaCheck() const { return m_chkBrevita; }
    QPushButton* OKButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }

public slots:
    void reject() override;

private:
    void OKClick();

    CRQConfig& m_config;
    QListWidget* m_lstConfigs = nullptr;
    QComboBox* m_cboEmissionMono = nullptr;
    QComboBox* m_cboDetector = nullptr;
    QCheckBox* m_chkBrevita = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    bool m_filling = false;
};
