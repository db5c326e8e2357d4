#pragma once
// "Fast MCS Mode Parameters": the acquisition parameters of a fast MCS item on a multiscaler
// card. The dwell is the card's dwell-time index, chosen as a unit and a time from that unit's
// list: 250 ps x 2^index on the P7887, 2 ns x 2^index on the P7886 and P7888. With a P7886 the
// dialog also sets the card's start and stop input types (Fast NIM or TTL), kept in
// Settings\FastMCS and written into the card's input stage once OK closed it (ApplyInputs, by
// the caller, so that they are one write of the settings with the values the caller keeps);
// the other cards hide that frame. The caller pattern is FMCSParams's: properties, focus,
// modal show, Cancel.
#include "McsParamsDialog.h"
#include <QString>
#include <QStringList>

class QComboBox;
class QLineEdit;

class FFastMCSParams : public McsParamsDialog {
    Q_OBJECT
public:
    // card: FastMCSCardType (0 none, 1 P7886, 2 P7887, 3 P7888).
    explicit FFastMCSParams(qint32 card, QWidget* parent = nullptr);

    qint16 DwellTime() const { return m_dwellTime; }
    void SetDwellTime(qint16 v) { m_dwellTime = v; }
    void SetDwellUnits(const QString& units);
    qint16 Channels() const { return m_channels; }
    void SetChannels(qint16 v) { m_channels = v; }
    qint32 Card() const { return m_card; }

    // The units the card offers, and a unit's dwell texts and first index on that card.
    static QStringList Units(qint32 card);
    static QStringList DwellTexts(qint32 card, const QString& units);
    // -1 for a unit the card does not offer.
    static qint32 FirstIndex(qint32 card, const QString& units);
    // The highest dwell index of the card (38 on the P7887, 35 otherwise).
    static qint32 LastIndex(qint32 card) { return card == 2 ? 38 : 35; }

    void Load() override;
    void InitTime();
    void ChooseUnit(const QString& units);
    // OK's reading of the fields into the properties.
    void Apply();
    // The input signals chosen, into the settings and the P7886's input stage (nothing on the
    // other cards or the simulated one): the caller's, after an OK, within its own write of
    // the values it keeps.
    void ApplyInputs();
    void OKClick();
    void ShowSweepRange();

    QComboBox* DwellList() const { return m_dwell; }
    QLineEdit* ChannelsBox() const { return m_chan; }

private:
    qint32 m_card;
    qint16 m_dwellTime = 0;
    qint16 m_channels = 0;
    bool m_busy = false;

    QComboBox* m_dwell = nullptr;
    QLineEdit* m_chan = nullptr;
};
