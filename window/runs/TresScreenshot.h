#pragma once
// For the screenshot tool: the window after a TRES scan of three wavelengths on the instrument
// the tool loaded (the wizard and the boxes answered by a script, the file in a temporary
// folder).
class AFMain;

class FTRESWizard;
class QWidget;

namespace TresScreenshot {
// The data set goes to KESTROVA_SHOT_TRES_FILE when set, the scan is KESTROVA_SHOT_TRES_SCAN
// ("start,stop,step" nm) when set.
void ScanThreeWavelengths(AFMain& w);
// The scan wizard answered as a user who scans start..stop nm by step with a one-second decay
// at each wavelength and chooses the file (the next save-file answer): the dialog's result.
int AnswerScanWizard(FTRESWizard& wizard, int start, int stop, int step);
// The TRES 3-D view the scan left open (null when the scan ended without one).
QWidget* Tres3DView(AFMain& w);
// One slice over channels first..last through the window's slice command ("TRESSlice"), its
// dialog answered (with count > 1 the range cut into that many slices by AutoSlice); the slice
// spectrum is then what the graph shows.
void SliceChannels(AFMain& w, int first, int last, int count = 1);
}
