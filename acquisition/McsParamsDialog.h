#pragma once
// What the three MCS parameter dialogs (counter board, fast multiscaler cards, MCA-3) have in
// common: the results every caller reads back (dwell unit, sweeps, peak preset, Cancel), the
// control a hardware-tree key puts the focus on, the shared form (McsDialogParts) and its
// widgets, and the Cancel, Escape and close behaviour. Each dialog adds its own dwell and
// channel controls and values, and its own Load and Apply.
#include "McsDialogParts.h"
#include <QDialog>
#include <QString>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;

class McsParamsDialog : public QDialog {
    Q_OBJECT
public:
    QString DwellUnits() const { return m_dwellUnits; }
    qint32 Sweeps() const { return m_sweeps; }
    void SetSweeps(qint32 v) { m_sweeps = v; }
    qint32 PeakPreset() const { return m_peakPreset; }
    void SetPeakPreset(qint32 v) { m_peakPreset = v; }
    bool Cancel() const { return m_cancel; }
    // MCS_DWELL, MCS_CHAN, MCS_SWEEPS or MCS_PEAK; any other key is logged and no control
    // gets the focus.
    void SetFocus(const QString& key);
    QWidget* FocusControl() const { return m_focus; }

    // Fills the controls from the properties (showing the dialog does it too).
    virtual void Load() = 0;

    QComboBox* UnitList() const { return m_parts.Units; }
    QLineEdit* SweepsBox() const { return m_parts.Sweeps; }
    QLineEdit* PeakBox() const { return m_parts.Peak; }
    QLabel* SweepRangeLabel() const { return m_parts.Range; }
    // The input-signal frame and its options (null in a dialog without them).
    QGroupBox* InputFrame() const { return m_parts.Inputs; }
    QRadioButton* StartNIM() const { return m_parts.StartNim; }
    QRadioButton* StartTTL() const { return m_parts.StartTtl; }
    QRadioButton* StopNIM() const { return m_parts.StopNim; }
    QRadioButton* StopTTL() const { return m_parts.StopTtl; }

public slots:
    void reject() override;

protected:
    // focusWarning: the log text before an unknown focus key.
    McsParamsDialog(const QString& objectName, const QString& title, const QString& focusWarning, QWidget* parent);
    // Lays the shared form out (from the dialog's constructor, once its makers can run).
    void MakeParts(const McsDialogLayout& layout);
    // Load's shared part: not cancelled, loaded, the sweeps and peak boxes filled.
    void LoadShared();
    // Apply's shared part: the sweeps and peak preset from their boxes.
    void ApplyShared();
    // OK's end: not cancelled, closed as accepted.
    void CloseAccepted();
    void showEvent(QShowEvent* e) override;

    QString m_dwellUnits = QStringLiteral("ns");
    qint32 m_sweeps = 0;
    qint32 m_peakPreset = 0;
    bool m_cancel = false;
    bool m_loaded = false;
    QWidget* m_focus = nullptr;
    McsDialogParts m_parts;

private:
    QString m_focusWarning;
};
