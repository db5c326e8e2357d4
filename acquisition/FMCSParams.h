#pragma once
// "MCS Parameters": the acquisition parameters of an MCS measurement item on the counter board:
// the dwell (a value from the list, 500 ns to 50 s, and its unit), the channels per sweep, the
// sweeps (0 = continuous) and the peak preset (0 = none). The caller sets the properties and
// the control that gets the focus, shows the dialog modally, reads Cancel and, when False,
// reads the properties back. OK without a chosen dwell says so and keeps the dialog open;
// Cancel, Escape (from any control) and closing the window set Cancel.
#include "McsDialogParts.h"
#include <QDialog>
#include <QString>
#include <QStringList>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class FMCSParams : public QDialog {
    Q_OBJECT
public:
    explicit FMCSParams(QWidget* parent = nullptr);

    qint16 DwellTime() const { return m_dwellTime; }
    void SetDwellTime(qint16 v) { m_dwellTime = v; }
    QString DwellUnits() const { return m_dwellUnits; }
    // Taken in lower case; any other text than ns, us, ms, s is logged and becomes "ns".
    void SetDwellUnits(const QString& units);
    qint32 Channels() const { return m_channels; }
    void SetChannels(qint32 v) { m_channels = v; }
    qint32 Sweeps() const { return m_sweeps; }
    void SetSweeps(qint32 v) { m_sweeps = v; }
    qint32 PeakPreset() const { return m_peakPreset; }
    void SetPeakPreset(qint32 v) { m_peakPreset = v; }
    bool Cancel() const { return m_cancel; }
    // MCS_DWELL, MCS_CHAN, MCS_SWEEPS or MCS_PEAK; any other key is logged and no control
    // gets the focus.
    void SetFocus(const QString& key);

    // The dwell list of a unit: nine values for us and ms, "500" for ns, six for s.
    static QStringList DwellValues(const QString& units);
    // "Sweep Range: " and the time of one sweep; empty while no dwell is chosen.
    static QString SweepRangeText(const QString& dwellText, const QString& units, qint32 channels);

    // Fills the controls from the properties (showing the dialog does it too).
    void Load();
    // OK's work: False (with the box) while no dwell is chosen, else the properties are taken.
    bool Apply();
    void OKClick();
    void ChooseUnit(const QString& units);
    void ShowSweepRange();

    QComboBox* UnitList() const { return m_units; }
    QComboBox* DwellList() const { return m_dwell; }
    QLineEdit* ChannelsBox() const { return m_chan; }
    QLineEdit* SweepsBox() const { return m_sweepsBox; }
    QLineEdit* PeakBox() const { return m_peak; }
    QLabel* SweepRangeLabel() const { return m_range; }
    QWidget* FocusControl() const { return m_focus; }

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void FillDwell(const QStringList& values, const QString& select);

    qint16 m_dwellTime = 0;
    QString m_dwellUnits = QStringLiteral("ns");
    qint32 m_channels = 0;
    qint32 m_sweeps = 0;
    qint32 m_peakPreset = 0;
    bool m_cancel = false;
    bool m_loaded = false;
    QWidget* m_focus = nullptr;
    McsDialogParts m_parts;

    QComboBox* m_units = nullptr;
    QComboBox* m_dwell = nullptr;
    QLineEdit* m_chan = nullptr;
    QLineEdit* m_sweepsBox = nullptr;
    QLineEdit* m_peak = nullptr;
    QLabel* m_range = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancelButton = nullptr;
};
