#pragma once
// "Quorvane Configuration": writes a named configuration of the spectrometer optics into the
// program's own settings, from the monochromators and polarisers the component library lists
// in its registry area (HKEY_LOCAL_MACHINE\Software\Corvel Aslit\Components). Each of the three
// monochromator rows and three polariser rows is ticked to take part; OK asks for a name and
// writes the chosen devices with CQV's configuration members. No command of the program opens
// it.
#include <QDialog>
#include <QString>
#include <QVector>
#include <array>

class CQV;
class QCheckBox;
class QComboBox;

class FQVConfig : public QDialog {
    Q_OBJECT
public:
    struct DeviceEntry {
        QString KeyName;       // the registry sub-key ("mono1", "polarizer2")
        QString DisplayName;   // its "szName"
    };

    explicit FQVConfig(CQV& qv, QWidget* parent = nullptr);
    ~FQVConfig() override;

    bool Cancel = false;
    const QVector<DeviceEntry>& Monos() const { return m_monos; }
    const QVector<DeviceEntry>& Mopols() const { return m_mopols; }

    // The buttons by index: 0 OK (asks for a name and saves), 1 Cancel; another index is logged.
    void ButtonClick(int index);
    // Asks for a name until a usable one is given or none; true when the configuration was written.
    bool Save();

    QCheckBox* MonoCheck(int row) const { return m_chkMono[size_t(row)]; }
    QComboBox* MonoList(int row) const { return m_cboMono[size_t(row)]; }
    QCheckBox* MopolCheck(int row) const { return m_chkMopol[size_t(row)]; }
    QComboBox* MopolList(int row) const { return m_cboMopol[size_t(row)]; }

public slots:
    void reject() override;

private:
    QVector<DeviceEntry> ReadSection(const QString& section, const QString& prefix, const QString& noKeys,
                                     const QString& invalidKey);

    CQV& m_qv;
    QVector<DeviceEntry> m_monos, m_mopols;
    std::array<QCheckBox*, 3> m_chkMono{}, m_chkMopol{};
    std::array<QComboBox*, 3> m_cboMono{}, m_cboMopol{};
};
