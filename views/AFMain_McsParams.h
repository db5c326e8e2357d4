#pragma once
// The MCS parameter nodes of the hardware tree: a click on the dwell, channels, sweeps or peak
// node of the MCS group (modes 6, 15, 16) or the fast MCS group (modes 10, 17, 18) edits the
// current item's parameters in the parameter dialog, while the item holds no data, and keeps
// them as the next measurement's defaults (Settings\MCS, Settings\FastMCS).
#include <QString>

class AFMain;

namespace McsParams {
void MCSItemClick(AFMain& w, const QString& key);
void FastMCSGroupItemClick(AFMain& w, const QString& key);
// Time per channel in ns of a fast MCS dwell index on the card in use (fastMCSmode).
float GetFastMCSCal(qint32 card, qint32 dwellIndex);
} // namespace McsParams
