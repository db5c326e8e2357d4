#pragma once
// "Save compressed data": asks how a microscope scan is to be made smaller when it is saved:
// in time (adjacent channels summed) and in space (adjacent points summed), each by 2, 4 or 8.
// Cancel (the button or closing the window) leaves Cancel True.
#include <QDialog>

class QCheckBox;
class QComboBox;

class FCompressMicroscopeFile : public QDialog {
    Q_OBJECT
public:
    explicit FCompressMicroscopeFile(QWidget* parent = nullptr);

    bool Cancel() const { return m_cancel; }
    qint16 TimeCompressionFactor = 2;
    qint16 SpatialCompressionFactor = 2;

    // The list's item i sets its factor to 2 to the power i + 1.
    void TimeFactorChosen(int index);
    void SpatialFactorChosen(int index);
    // OK: the factors of the checked boxes (1 for an unchecked one), Cancel False.
    void OkClicked();
    void CancelClicked();

    QCheckBox* chkTimeCompression = nullptr;
    QComboBox* cboTimeCompressionFactor = nullptr;
    QCheckBox* chkSpatialCompression = nullptr;
    QComboBox* cboSpatialCompressionFactor = nullptr;

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool m_cancel = true;
};
