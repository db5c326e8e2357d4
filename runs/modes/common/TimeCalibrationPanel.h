#pragma once
// The status bar's TCal panel while a mode shows curves read from a file: the file's own time
// per channel, so the curves' channels are read with the width they were measured with, and the
// card's again when the mode measures (or shows nothing) again.
class ModeWindow;

// The card's time per channel: the hub TDC card's own width at its present range (as the
// Lifetime mode reads it), else the window's calibration of the TAC range; 0 when unknown.
float CardNsPerChannel(ModeWindow& context);

// "TCal: <ns>ns/ch" in the TCAL panel, the panel shown.
void ShowTCalPanel(ModeWindow& context, float nsPerChannel);
