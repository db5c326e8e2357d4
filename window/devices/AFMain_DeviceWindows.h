#pragma once
// The instrument's windows as the hardware tree's nodes open them, each given what it works
// with from the window's instrument objects: the optics control, the hub's detector module,
// stirrers and LED source, the sample turret, the laser and the time range. Modal, through the
// prompt.
#include <QtGlobal>

class AFMain;

namespace DeviceWindows {
// System Optics Control, at the panel of the clicked optics node.
void ShowMotorControl(AFMain& w, qint32 panel);
// The detector module's and the stirrers' windows drive the program's own hub object; with
// any other hub they do not open.
void ShowMRV(AFMain& w);
void ShowStirrers(AFMain& w);
// The sample turret window: the chosen position 1..4, or 0 when cancelled.
qint32 ShowTurretControl(AFMain& w);
// The LED source's window with the focus on a control (FBrevita::Focus).
void ShowBrevita(AFMain& w, qint32 focusOn);
// The laser's window, without an owner, when the laser has a head.
void ShowTavorin(AFMain& w);
// The time-range window over the window's hub, laser, light source and time-range target,
// writing the main status bar's TCAL panel and refreshing the information bar.
void ShowTACRange(AFMain& w);
// The laser's rate for the present time range: the time-range window made but not shown
// (making it selects the entry of the present range).
void SetRateForTimerange(AFMain& w);
} // namespace DeviceWindows
