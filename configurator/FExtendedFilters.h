#pragma once
// The extended filter-list dialog (frmMicroscopeExtendedFilters): the names, steps and values
// of the edge (laser) or emission filters that the main program's Raman microscope link uses
// instead of the filters the microscope reports. It stores the three texts as typed, at once
// on OK; its close box closes it without writing. The lists are checked by the main program
// when it reads them (the three must give the same, non-zero number of items).
#include <QDialog>
#include <QString>

class QGroupBox;
class QLineEdit;
class QPushButton;

class FExtendedFilters : public QDialog {
    Q_OBJECT
public:
    explicit FExtendedFilters(QWidget* parent = nullptr);

    // "Edge" or "Emission", set before the dialog is shown.
    QString FilterType;
    // "Settings\Raman\" + FilterType + "Filters".
    QString Section() const;

    // Fills the boxes from the settings (each "" when absent).
    void Load();
    // Writes Names, Steps and Values, in this order, and closes; a failed write is reported and
    // the dialog stays open.
    bool cmd_OK_Click();

    QGroupBox* fraMicroscopeExtendedFilters = nullptr;
    QLineEdit* ExtendedFilterNames = nullptr;
    QLineEdit* ExtendedFilterSteps = nullptr;
    QLineEdit* ExtendedFilterValues = nullptr;
    QPushButton* cmd_OK = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
};
