#pragma once
// One temperature scan (one OK of the wizard), step by step:
//
//   TempScanRun run(mode, parameters);
//   if (!run.Prepare() || !run.Begin()) return false;   // no controller, or another run
//   run.PrepareTree();      // the placeholder gone, the plots' numbering, the card's presets kept
//   run.Ramp();             // per target: reached and stable, then one decay
//   run.Park();             // the parking temperature and the closing box, unless stopped
//   run.End();              // the presets, the controller's event and the status panel back
//
// The run keeps the controller, the targets, the card's presets before it and whether the
// ramp stopped (Quit, the program's end, a refused target, an error) or is to park; the mode keeps the stop flag
// and the placeholder node.
#include "ScanLoop.h"
#include "TempScanMode.h"
#include <QtGlobal>
#include <vector>

class CDAQCard;
class ITempControl;
class ModeWindow;

class TempScanRun {
public:
    // The wizard's values.
    struct Parameters {
        qint32 start = 0, stop = 0, increment = 0;
        bool useRT = false;
        qint32 rtPreset = 0;
        bool usePeak = false;
        qint32 peakPreset = 0;
        float latency = 0;
        qint32 parking = 0;
    };

    TempScanRun(TempScanMode& mode, const Parameters& parameters);
    TempScanRun(const TempScanRun&) = delete;
    TempScanRun& operator=(const TempScanRun&) = delete;

    // The controller, the status panel and the parameters logged; False without a controller.
    bool Prepare();
    // The scan's bracket and the controller's target event off; False while another run
    // holds the program.
    bool Begin();
    // The "Click here to begin" placeholder removed, the steps' plot numbers after those in
    // the tree, the card's presets kept.
    void PrepareTree();
    // The targets in turn until the end, Quit, a refusal or an error (its box shown).
    void Ramp();
    // Target i (from 1): reached and stable, then its decay; False when the ramp ends here.
    bool Step(qint32 i, qint32 target);
    // The target reached (or the user's Continue), with the latency; False when the ramp
    // ends before its decay.
    bool ReachStable(qint32 target);
    // The step's decay item and its card run; False when the card refused or ran past its time.
    bool AcquireDecay(qint32 i, qint32 target);
    // The parking temperature and "Temperature scan complete.", unless the scan stopped.
    void Park();
    // The card's presets, the controller's event and the status panel as before the scan.
    void End();

private:
    using Reach = TempScanMode::Reach;
    // The program is ending under the ramp: it stops as Quit stops it (no parking). True then.
    bool QuitForGood();
    ModeWindow& Context();

    TempScanMode& m_mode;
    ScanLoop loop;
    const qint32 start, stop, increment;
    const bool useRT;
    const qint32 rtPreset;
    const bool usePeak;
    const qint32 peakPreset;
    const float latency;
    const qint32 parking;
    ITempControl* tcp = nullptr;
    std::vector<qint32> targets;
    bool raise = false;
    qint32 root = 0;
    qint32 plotBase = 0;
    CDAQCard* card = nullptr;
    qint32 keptRT = 0, keptPeak = 0;
    bool park = true;
    bool stopped = false;   // the scan ends without parking (Quit, a refused target)
};
