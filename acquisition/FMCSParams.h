#pragma once
// "MCS Parameters": the acquisition parameters of an MCS measurement item on the counter board:
// the dwell (a value from the list, 500 ns to 50 s, and its unit), the channels per sweep, the
// sweeps (0 = continuous) and the peak preset (0 = none). The caller sets the properties and
// the control that gets the focus, shows the dialog modally, reads Cancel and, when False,
// reads the properties back. OK without a chosen dwell says so and keeps the dialog open;
// Cancel, Escape (from any control) and closing the window set Cancel.
#include "McsParamsDialog.h"
#include <QString>
#include <QStringList>

class QComboBox;
class QLineEdit;

class FMCSParams : public McsParamsDialog {
    Q_OBJECT
public:
    explicit FMCSParams(QWidget* parent = nullptr);

    qint16 DwellTime() const { return m_dwellTime; }
    void SetDwellTime(qint16 v) { m_dwellTime = v; }
    // Taken in lower case; any other text than ns, us, ms, s is logged and becomes "ns".
    void SetDwellUnits(const QString& units);
    qint32 Channels() const { return m_channels; }
    void SetChannels(qint32 v) { m_channels = v; }

    // The dwell list of a unit: nine values for us and ms, "500" for ns, six for s.
    static QStringList DwellValues(const QString& units);
    // "Sweep Range: " and the time of one sweep; empty while no dwell is chosen.
    static QString SweepRangeText(const QString& dwellText, const QString& units, qint32 channels);

    void Load() override;
    // OK's work: False (with the box) while no dwell is chosen, else the properties are taken.
    bool Apply();
    void OKClick();
    void ChooseUnit(const QString& units);
    void ShowSweepRange();

    QComboBox* DwellList() const { return m_dwell; }
    QLineEdit* ChannelsBox() const { return m_chan; }

private:
    void FillDwell(const QStringList& values, const QString& select);

    qint16 m_dwellTime = 0;
    qint32 m_channels = 0;

    QComboBox* m_dwell = nullptr;
    QLineEdit* m_chan = nullptr;
};
