#pragma once
// "Choose a COM port": offers every port the registry knows that no device has claimed, in
// ascending order. The caller reads SelectedPort after OK, Cancelled after anything else
// (Cancel, Esc, the close box). Without any free port it says so, offers "None" and only
// Cancel works.
#include <QDialog>
#include <memory>

class ICOMPortManager;
class QComboBox;
class QLabel;
class QPushButton;

class FChooseCOMPort : public QDialog {
    Q_OBJECT
public:
    enum Button { ButtonOK = 0, ButtonCancel = 1 };

    // ports may be null: the dialog then makes a port registry of its own.
    explicit FChooseCOMPort(ICOMPortManager* ports, QWidget* parent = nullptr);
    ~FChooseCOMPort() override;

    int SelectedPort() const { return m_selectedPort; }
    bool Cancelled() const { return m_cancelled; }

    // The buttons by index, as their clicks arrive; any other index is a fault of the program.
    void ButtonClick(int index);
    // The ports offered, in list order (empty when only "None" is shown).
    QList<int> OfferedPorts() const;

    QComboBox* PortList() const { return m_list; }
    QPushButton* OKButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }

public slots:
    void reject() override;

private:
    void Load();

    std::unique_ptr<ICOMPortManager> m_ownPorts;
    ICOMPortManager* m_ports = nullptr;
    QLabel* m_label = nullptr;
    QComboBox* m_list = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    int m_selectedPort = 0;
    bool m_cancelled = false;
};
