#pragma once
// For the screenshot tool: the window after a TRES scan of three wavelengths on the instrument
// the tool loaded (the wizard and the boxes answered by a script, the file in a temporary
// folder).
class AFMain;

class QWidget;

namespace TresScreenshot {
void ScanThreeWavelengths(AFMain& w);
// The TRES 3-D view the scan left open (null when the scan ended without one).
QWidget* Tres3DView(AFMain& w);
// One slice over channels first..last through the window's slice command ("TRESSlice"), its
// dialog answered; the slice spectrum is then what the graph shows.
void SliceChannels(AFMain& w, int first, int last);
}
