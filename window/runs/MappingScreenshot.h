#pragma once
// For the screenshot tool: a map of the simulated slide under the simulated microscope on the
// instrument the tool loaded, point by point or row by row (FLIM: the hub TDC card's triggered
// acquisition), with the anchor chosen with the microscope's camera, the wizard and the boxes
// answered by a script, the scan file in a temporary folder; and the 2-D lifetime map over the
// photo that the scan's tree then opens.
class AFMain;
class QWidget;

namespace MappingScreenshot {
enum class Kind { PointByPoint, RowByRow };
// Maps columns x rows points (1 s each point by point, a 0.5 s dwell row by row); the window
// shows the scan's tree afterwards.
void MapSlide(AFMain& w, int columns, int rows, Kind kind = Kind::PointByPoint);
// The 2-D map over the photo (null without the simulated microscope).
QWidget* Map2DView(AFMain& w);
}
