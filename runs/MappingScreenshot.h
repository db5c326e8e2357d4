#pragma once
// For the screenshot tool: a point-by-point map of the simulated slide under the simulated
// microscope on the instrument the tool loaded (the anchor chosen with the microscope's camera,
// the wizard and the boxes answered by a script, the scan file in a temporary folder), and the
// 2-D lifetime map over the photo that the scan's tree then opens.
class AFMain;
class QWidget;

namespace MappingScreenshot {
// Maps columns x rows points of 1 s each; the window shows the scan's tree afterwards.
void MapSlide(AFMain& w, int columns, int rows);
// The 2-D map over the photo (null without the simulated microscope).
QWidget* Map2DView(AFMain& w);
}
