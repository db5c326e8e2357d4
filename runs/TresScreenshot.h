#pragma once
// For the screenshot tool: the window after a TRES scan of three wavelengths on the instrument
// the tool loaded (the wizard and the boxes answered by a script, the file in a temporary
// folder).
class AFMain;

namespace TresScreenshot {
void ScanThreeWavelengths(AFMain& w);
}
