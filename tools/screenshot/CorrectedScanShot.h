#pragma once
// For the screenshot tool: the steady-state spectrum just recorded, corrected in the corrections
// window the way a scientist does it, so the main window shows the processed curve.
class AFMain;
class QString;

namespace CorrectedScanShot {
// Writes the correction file (the program's text export of a curve from 1 to 3 over the recorded
// scan, in a temporary folder), opens the corrections window on the recorded items, types the
// file in for S and applies it, measures the dark offset on the counter board and applies it to
// S, chooses Sc and presses OK. The window is saved to duringPng (when not empty) before OK.
// What goes wrong is written to stderr.
// A configuration file (in a temporary folder) that adds the spectrometer optics of the simulated
// instrument and keeps a short steady-state scan: 300 to 420 nm by 10 nm, 0.2 s a point.
QString SpectrometerAndScanConfig();
void CorrectRecordedSpectrum(AFMain& w, const QString& duringPng);
}
