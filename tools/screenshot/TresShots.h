#pragma once
// For the screenshot tool: what a scientist does with a TRES set once it is recorded, in the
// running window: the 3-D view turned with the mouse, the set cut into slices, the slices
// exported, the file saved and opened again.
class AFMain;
class QString;
class QWidget;

namespace TresShots {
// The main graph zoomed to the channels in KESTROVA_SHOT_TRES_ZOOM ("first,last", 1,160 unless
// set) as with the Zoom X tool, so the 3-D view follows to the decays' rise and fall.
void ZoomToDecays(AFMain& w);
// A drag over the 3-D view's surface with the left button, sent to the graph's window as mouse
// events; the view before it goes to duringPng (when not empty) and the camera's angles before
// and after are printed. The 3-D view, null without one.
QWidget* RotateByDrag(AFMain& w, const QString& duringPng);
// Slices KESTROVA_SHOT_SLICES ("first,last,count", 30,130,4 unless set) cut through the slice
// command, every slice exported as text to KESTROVA_SHOT_SLICE_TEXT (when set), Save, then the
// data set opened again through Open. Every box is answered OK or Yes and printed.
void SliceExportSaveAndOpen(AFMain& w);
}
