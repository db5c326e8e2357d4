#pragma once
// The set-up of a fast multiscaler card (P7886, P7887 or P7888) that every Fast MCS measurement
// shares, on its own or at a microscope point or map: the stored settings (Settings\FastMCS)
// read into the values a new item takes, the card's setting records filled and handed to the
// P7887 and P7888 libraries, the status panels and rate meters put away, and an item's values
// loaded into the card when the item is shown.
#include "FastMcsAcquisition.h"
#include <QString>
#include <QtGlobal>

class CTreeItem;
class ModeWindow;

class FastMcsCardSetUp {
public:
    explicit FastMcsCardSetUp(ModeWindow& context);

    // Settings\FastMCS into the values below and the card's records (a dwell index that does
    // not fit its unit is reset to the card's smallest); the card code comes from the window.
    void GetFastMCSSettingsFromReg();
    // The status panels (TCAL hidden, the alpha light reset), the rate meters stopped and their
    // bar hidden, the X axis over the range, the information and status bars.
    void InitFastMCSStatusAndRate();
    // The card's records filled from the values; the P7887 and P7888 take them at once (not
    // in simulation), and a card that refuses them is reported.
    void InitFastMCSCard();
    // The simulation switch (Settings\FastMCS Debug), read again.
    void ReadSimulated();
    // The values into an item, its remaining sweeps the whole preset (a new measurement).
    void CopyInto(CTreeItem& item) const;
    // The item view's step: the item's dwell index, range and sweeps into the card (the P7887
    // and P7888 libraries take them at once); another card code is only logged.
    void ApplyToCard(const CTreeItem& item);

    bool Simulated() const { return m_simulated; }
    const FastMcsAcquisition::Records& CardRecords() const { return m_records; }

    // The values of the last read (the window's lFMCS_* values; the range is McsState's).
    qint32 lFMCS_DwellIndex = 0;
    QString sFMCS_DwellUnits = QStringLiteral("ns");
    qint32 lFMCS_SweepsPreset = 500;
    qint32 lFMCS_PeakPreset = 0;

private:
    ModeWindow& m_c;
    bool m_simulated = false;              // fFastMCSSimulated
    FastMcsAcquisition::Records m_records;
};
