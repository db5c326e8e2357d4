#pragma once
// For the screenshot tool: a FLIM map of the simulated slide made by the row-scan mapping run
// on the loaded instrument (the hub TDC card's triggered acquisition and the simulated
// microscope), ended and shown.
class AFMain;
class QWidget;

namespace RowScanScreenshot {
// A TCSPC mapping measurement on the slide photographed at the anchor, a grid of `columns` x
// `rows` chosen, the row scan run to its end (every box answered OK) and its 2-D map opened.
void MapSlideRowByRow(AFMain& w, int columns, int rows);
// The 2-D map over the photo the run left (null without the simulated microscope's windows).
QWidget* Map2DView(AFMain& w);
}
