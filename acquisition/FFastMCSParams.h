#pragma once
// "Fast MCS Mode Parameters": the acquisition parameters of a fast MCS item on a multiscaler
// card. The dwell is the card's dwell-time index, chosen as a unit and a time from that unit's
// list: 250 ps x 2^index on the P7887, 2 ns x 2^index on the P7886 and P7888. With a P7886 the
// dialog also sets the card's start and stop input types (Fast NIM or TTL), kept in
// Settings\FastMCS and written into the card's input stage on OK; the other cards hide that
// frame. The caller pattern is FMCSParams's: properties, focus, modal show, Cancel.
#include "McsDialogParts.h"
#include <QDialog>
#include <QString>
#include <QStringList>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class FFastMCSParams : public QDialog {
    Q_OBJECT
public:
    // card: FastMCSCardType (0 none, 1 P7886, 2 P7887, 3 P7888).
    explicit FFastMCSParams(qint32 card, QWidget* parent = nullptr);

    qint16 DwellTime() const { return m_dwellTime; }
    void SetDwellTime(qint16 v) { m_dwellTime = v; }
    QString DwellUnits() const { return m_dwellUnits; }
    void SetDwellUnits(const QString& units);
    qint16 Channels() const { return m_channels; }
    void SetChannels(qint16 v) { m_channels = v; }
    qint32 Sweeps() const { return m_sweeps; }
    void SetSweeps(qint32 v) { m_sweeps = v; }
    qint32 PeakPreset() const { return m_peakPreset; }
    void SetPeakPreset(qint32 v) { m_peakPreset = v; }
    bool Cancel() const { return m_cancel; }
    void SetFocus(const QString& key);
    qint32 Card() const { return m_card; }

    // The units the card offers, and a unit's dwell texts and first index on that card.
    static QStringList Units(qint32 card);
    static QStringList DwellTexts(qint32 card, const QString& units);
    // -1 for a unit the card does not offer.
    static qint32 FirstIndex(qint32 card, const QString& units);
    // The highest dwell index of the card (38 on the P7887, 35 otherwise).
    static qint32 LastIndex(qint32 card) { return card == 2 ? 38 : 35; }

    void Load();
    void InitTime();
    void ChooseUnit(const QString& units);
    void Apply();
    void OKClick();
    void ShowSweepRange();

    QComboBox* UnitList() const { return m_units; }
    QComboBox* DwellList() const { return m_dwell; }
    QLineEdit* ChannelsBox() const { return m_chan; }
    QLineEdit* SweepsBox() const { return m_sweepsBox; }
    QLineEdit* PeakBox() const { return m_peak; }
    QLabel* SweepRangeLabel() const { return m_range; }
    QGroupBox* InputFrame() const { return m_inputs; }
    QRadioButton* StartNIM() const { return m_startNim; }
    QRadioButton* StartTTL() const { return m_startTtl; }
    QRadioButton* StopNIM() const { return m_stopNim; }
    QRadioButton* StopTTL() const { return m_stopTtl; }
    QWidget* FocusControl() const { return m_focus; }

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    qint32 m_card;
    qint16 m_dwellTime = 0;
    QString m_dwellUnits = QStringLiteral("ns");
    qint16 m_channels = 0;
    qint32 m_sweeps = 0;
    qint32 m_peakPreset = 0;
    bool m_cancel = false;
    bool m_loaded = false;
    bool m_busy = false;
    QWidget* m_focus = nullptr;
    McsDialogParts m_parts;

    QComboBox* m_units = nullptr;
    QComboBox* m_dwell = nullptr;
    QLineEdit* m_chan = nullptr;
    QLineEdit* m_sweepsBox = nullptr;
    QLineEdit* m_peak = nullptr;
    QLabel* m_range = nullptr;
    QGroupBox* m_inputs = nullptr;
    QRadioButton* m_startNim = nullptr;
    QRadioButton* m_startTtl = nullptr;
    QRadioButton* m_stopNim = nullptr;
    QRadioButton* m_stopTtl = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancelButton = nullptr;
};
