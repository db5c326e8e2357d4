#pragma once
// The MCS parameter nodes of the hardware tree: a click on the dwell, channels, sweeps or peak
// node of the MCS group (modes 6, 15, 16) or the fast MCS group (modes 10, 17, 18) edits the
// current item's parameters in the parameter dialog, while the item holds no data, and keeps
// them as the next measurement's defaults (Settings\MCS, Settings\FastMCS). The MCA-3 MCS
// group (mode 12) does the same with the MCA-3 dialog and, unless the card is simulated, sets
// the card's range and discriminators for the item's channel count (Settings\MCA3MCS).
#include <QString>

class AFMain;
class IMCA3Driver;

namespace McsParams {
void MCSItemClick(AFMain& w, const QString& key);
void FastMCSGroupItemClick(AFMain& w, const QString& key);
// card: the MCA-3 whose input types the dialog sets; none without that card.
void MCA3MCSGroupItemClick(AFMain& w, const QString& key, IMCA3Driver* card);
// The lower discriminator of a channel count: 66 channels of 8192, halves to even.
qint16 MCA3MCSLowerDiscriminator(qint32 channels);
// Time per channel in ns of a fast MCS dwell index on the card in use (fastMCSmode).
float GetFastMCSCal(qint32 card, qint32 dwellIndex);
} // namespace McsParams
