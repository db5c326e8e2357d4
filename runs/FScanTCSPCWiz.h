#pragma once
// "Sequential TCSPC Wizard": the parameters of a sequential TCSPC measurement: Master Mode
// (the program times each scan; else an external synchronisation does), a trigger wait and
// the run time per scan in whole seconds (Master Mode only; the wizard says how long the series
// lasts at least), switching the pulsed LED source off while the
// optics move, blind acquisition, the number of scans and the data-set file to write. The
// sequential TCSPC run shows it modally, reads Cancel and the results, keeps it while the run
// goes on (the card's tick reads mode) and releases it when the run ends.
//
// A chosen file that already exists is not deleted when the user agrees to replace it: the
// agreement is remembered (ReplaceConfirmed) and the run writes through WriteDataSet, which
// builds the file under a temporary name and renames it over the old one only when it is
// complete (a series cut short is kept beside it). Cancelling the wizard, or a run that never writes, leaves the old file as it was.
#include <QDialog>
#include <QString>
#include <functional>
#include <memory>

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class ScanSecondsField;
class Storage;

class FScanTCSPCWiz : public QDialog {
    Q_OBJECT
public:
    // brevitaPresent: the hub reports the pulsed LED source (only then can it be switched off).
    explicit FScanTCSPCWiz(bool brevitaPresent, QWidget* parent = nullptr);

    bool Cancel() const { return m_cancel; }
    qint16 mode() const { return m_mode; }               // 1 Master Mode, 0 external synchronisation
    bool Triggered() const { return m_triggered; }
    double rtpreset() const { return m_rtpreset; }       // s per scan
    bool BrevitaToggle() const { return m_brevitaToggle; }
    bool AcquireBlind() const { return m_acquireBlind; }
    qint16 NumScan() const { return m_numScan; }
    QString FileName() const { return m_fileName; }
    // The chosen file existed and the user agreed to replace it.
    bool ReplaceConfirmed() const { return m_replaceConfirmed; }

    // The browse button: the save dialog until a name is taken or the dialog is cancelled.
    void BrowseClick();
    // Start: False (with the box) while a field holds a text it cannot take or no file is
    // chosen, else the results are taken from what the fields show and the wizard closes.
    bool StartClick();
    void MasterModeClicked();

    // How long a scan of Master Mode runs for a run time per scan of `rtpreset` s: the card's
    // preset, whole seconds (halves to even), at least one.
    static qint32 ScanSeconds(double rtpreset);
    // What the wizard says of the series' length: in Master Mode the scans, the seconds each
    // runs and the least the series lasts; else that the external master times it.
    static QString SeriesLengthText(bool master, double rtpreset, qint32 scans);
    // What the run-time field makes of a typed value that is not whole seconds (empty when it
    // is): "2.5 s was taken as 2 s: ...", or "would be" while it is still being typed.
    static QString TakenSecondsText(double typed, bool typing);

    // Writes the run's data-set file: measure fills it under the temporary name, a unit at a
    // time, and it then replaces FileName() where holdsMeasurement answers True
    // (TcspcDataSetFile::MeasureIntoTemporary; one that holds no whole scan takes the name only
    // where no file is there, else it is removed and the old file stays). True when the file
    // took the name. Raises AppError; a failure leaves the old file as it was, and a measure
    // that fails part-way, while holdsMeasurement answers True, leaves what it wrote whole
    // beside it (a TcspcDataSetFile::NotInPlace says where).
    bool WriteDataSet(const std::function<void(const std::shared_ptr<Storage>& root)>& measure,
                      const std::function<bool()>& holdsMeasurement) const;

    QCheckBox* chkMasterMode = nullptr;
    QCheckBox* chkTriggered = nullptr;
    QLabel* lblRTPreset = nullptr;
    QDoubleSpinBox* cwRT = nullptr;
    QCheckBox* chkLEDPower = nullptr;
    QCheckBox* chkAcqBlind = nullptr;
    QSpinBox* cwNumScan = nullptr;
    QLabel* lblSeriesLength = nullptr;   // the series' length, as the run will time it
    QLineEdit* txtFilename = nullptr;
    QPushButton* cmdBrowse = nullptr;
    QPushButton* cmdStart = nullptr;
    QPushButton* cmdCancel = nullptr;

public slots:
    void reject() override;

private:
    // Shows a taken name shortened to the box and keeps the full path as its tool tip.
    void TakeName(const QString& path, bool replaceConfirmed);
    void ShowSeriesLength();
    // A value the run-time field takes becomes the whole seconds the scan runs, and the words
    // under it say so when that was not what the user typed.
    void TakeScanSeconds(double typed);

    ScanSecondsField* m_secondsField = nullptr;   // cwRT as the checked field it is
    bool m_cancel = false;
    qint16 m_mode = 0;
    bool m_triggered = false;
    double m_rtpreset = 0.0;
    bool m_brevitaToggle = false;
    bool m_acquireBlind = false;
    qint16 m_numScan = 0;
    QString m_fileName;
    bool m_fileChosen = false;
    bool m_replaceConfirmed = false;
    QString m_takenNote;          // what the field last made of a fraction, until the next value
    bool m_takingSeconds = false; // the field is being set to the whole seconds it took
};
