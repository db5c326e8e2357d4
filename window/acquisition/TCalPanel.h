#pragma once
// The status bar's TCal panel with a card other than the hub TDC card (which shows its own
// calibration, AFMain::UpdateTCalValue): the time per channel of the time range in use, and in
// its tip whether that range is calibrated at all.
#include <QString>

class AFMain;

namespace TCalPanel {

// The line (1..15) of the calibration table that times the channels now: the range as what
// takes it (the hub's TAC, or the hub TDC card) has it; before the hub tells one, the TAC range
// last chosen (Settings\LastTAC). 0 when no line does (a range of the hub TDC card between the
// TAC's, which it times by its own calibration).
int RangeInUse(AFMain& w);

// The tip of a panel that shows ns per channel of the table's line `range` (0 for none):
// calibrated, the panel's own caption; 0 says that times are shown in channels only and how
// to calibrate.
QString Tip(float nsPerChannel, int range, bool hubTAC);

// Points TACRangeIndex at the range in use when the hub tells one (the table's entry every
// display and stored TCal read) and shows that entry in the panel with its tip. With the hub
// TDC card the card's own value, as AFMain::UpdateTCalValue shows it.
void Show(AFMain& w);

}
