#pragma once
// One TRES scan (one OK of the wizard shown from the tree), step by step:
//
//   TresScanRun run(mode);
//   if (!run.TakeWizard() || !run.Begin() || !run.CreateFile()) return;   // nothing acquired
//   run.ShowProgress();                       // the WIZARD node gone, the 3-D progress view
//   run.SinglePrompt();                       // the one prompt before the scan, if asked for
//   run.ScanWavelengths();                    // per wavelength: its prompt, its decay, drawn
//   run.EndLoop();
//   if (run.Invalid()) { run.EndInvalid(); return; }
//   run.Truncate();                           // a scan stopped early: the file's stop lowered
//   run.Display();                            // the file's sets, the closing box
//
// The run keeps the scan's bracket and where the scan stands (the wavelengths, what was saved,
// the step it stopped at); the mode keeps the stop flag, which its Stop command sets.
#include "ScanLoop.h"
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class TresDocument;
class CTreeItem;
class ModeWindow;
class TresScanMode;

class TresScanRun {
public:
    explicit TresScanRun(TresScanMode& mode);
    TresScanRun(const TresScanRun&) = delete;
    TresScanRun& operator=(const TresScanRun&) = delete;

    // The wizard's parameters into the data set and the wizard released; False when no wizard
    // was shown.
    bool TakeWizard();
    // The scan's bracket; False (the scan not running) while another run holds the program.
    bool Begin();
    // The TRES file; False when it could not be created (its box was shown): the bracket
    // ended, "Click here to begin" still there.
    bool CreateFile();
    // The WIZARD node removed, the zoom reset and the 3-D progress view shown.
    void ShowProgress();
    // The single prompt before the scan (when asked for); Stop during it makes the
    // measurement invalid.
    void SinglePrompt();
    // The wavelengths in turn until the end, Stop, or an invalid measurement.
    void ScanWavelengths();
    // Step i at `wavelength`: its prompt in multiple-prompt mode, its decay, the 3-D view;
    // False when the scan ends here.
    bool ScanStep(qint32 i, qint16 wavelength);
    // The bracket ended and the scan no longer running.
    void EndLoop();
    // Stop came before the first decay (or the first prompt) was saved.
    bool Invalid() const { return invalid; }
    // The end of an invalid scan: "Click here to begin" back, the partly written file
    // discarded, a fresh TRES measurement.
    void EndInvalid();
    // A scan stopped early: the file's stop wavelength lowered to the last complete step.
    void Truncate();
    // The file in place, the TRES tools and the file's sets in the tree, the closing box.
    void Display();

private:
    ModeWindow& Context();
    TresDocument& TresDoc();
    std::shared_ptr<CTreeItem> ItemOf(qint32 h);
    // Positioning (`position`: False when the user cancelled) and acquiring; the moves, the
    // card's presets and its start's own records are the step's one write of the settings,
    // made once the card has started, before it counts. A device or the card that fails stops
    // the scan as Stop does.
    void AcquireStep(const std::function<bool()>& position, qint16 rt, qint32 peak);
    void Guarded(const std::function<void()>& step);
    // A curve written into the file; a write that fails stops the scan at this step.
    bool SaveCurve(bool prompt, qint32 n);
    // The lowered stop into the file; False (logged) when it could not be written.
    bool WriteStop();
    void DestroyCurve(bool prompt, qint32 n);

    TresScanMode& m_mode;
    ScanLoop loop;
    bool invalid = false;
    qint32 stoppedAt = 0;   // the step whose wavelength and later ones were dropped
    std::vector<qint16> wavelengths;
    bool multiple = false;
    bool promptSaved = false, decaySaved = false, sampleInPlace = false;
    bool stopWritten = true;   // the lowered stop reached the file
};
