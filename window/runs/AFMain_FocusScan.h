#pragma once
// The focus scan: finds the position of the hub's motorised focus lenses that gives the most
// counts. Each mount that takes part (at most one excitation mount, 1 or 4, and one emission
// mount, 2 or 3) is homed and then stepped through 0, 20, ..., 100 % with a count-rate
// measurement at each position, and left at the position of the first strict maximum. The
// passes run excitation, emission, then excitation again when both take part, since the best
// excitation focus can shift once the emission side is focused.
//
// The window FFocusScan starts it and carries the only control while it runs (Cancel); the
// main window is disabled meanwhile. The scan is a run: it holds the run guard from its first
// step to its last, and its Cancel is the run's end (RunEnding::OwnEnd), which the program's
// own end takes as well, before the shutdown talks to the hub. The background rate meters are stopped during the passes
// (their counters are the ones the scan uses) and come back afterwards through the window's
// rate-meter procedures. In the lamp and pulsed MCS modes the sync output between sweeps pulses
// the excitation during the passes, through the MCS mode's MCSStartSyncOutBetween and
// MCSStopSyncOutBetween.
//
// The passes count the sample's light, so the spectrometer's shutter is open while they run
// (a decay run leaves it closed) and is left afterwards as the scan found it.
//
// Every wait is bounded and looks at the cancel flag: the wait for Start ends on Start or
// Cancel (or on the window being closed), and the counter board's gate wait ends when the
// gate counter leaves its armed state, on a driver error, or after CounterTimeoutMs with a box.
#include "TdcRateMeters.h"
#include <QString>
#include <QtGlobal>
#include <array>
#include <functional>
#include <memory>

class AFMain;
class FFocusScan;

class FocusScanRun {
public:
    struct Surroundings {
        // One pass of the message loop (by default Qt's, with a short sleep so a wait does not spin).
        std::function<void()> Yield;
        // Called once the focus-scan window is shown (tests drive it from here).
        std::function<void(FFocusScan& window)> WindowShown;
        // The MCS count mode (0 counts on the forward input) and whether the sync output runs
        // between sweeps anyway; unset: 0 and False.
        std::function<qint32()> MCSCountMode;
        std::function<bool()> MCSSyncOutBetween;
        // The background rate-meter timer runs (the meters are restarted after the scan only
        // then); unset: the window's fRatemetersOn.
        std::function<bool()> BGRateTimerEnabled;
        // How long the counter board's one-second gate may take before the wait gives up.
        qint64 CounterTimeoutMs = 5000;
    };

    // The counter board's gate: the rate meters' 100 kHz timebase, one second after 0.1 s.
    static constexpr quint32 GateTimebase = 100000;
    static constexpr std::array<qint32, 6> Positions = {0, 20, 40, 60, 80, 100};
    // With the hub's TDC card the count rate is its stop meter, the detector's photons (the
    // rate bar's "Stop Rate").
    static constexpr qint16 HubDetectorMeter = TdcRateMeter::Stop;

    explicit FocusScanRun(AFMain& window);
    FocusScanRun(AFMain& window, Surroundings surroundings);
    ~FocusScanRun();

    // AFMain.FocusScan: the whole scan, as the list of its steps.
    void Run();
    // AFMain.FocusScanAcquire: one count-rate measurement (counts in the one-second gate, or
    // the hub TDC card's detector rate). 0 when the counter wait ended without a count.
    qint32 Acquire(bool forwardMode);

    // Index (1-6) of the first count that is above 0 and above every earlier one; 1 when none is.
    static int BestIndex(const std::array<qint32, 6>& counts);
    // "(c1,...,c6) - (p1,...,p6), best, position" as the scan logs each pass.
    static QString PassSummary(const std::array<qint32, 6>& counts, int best);

    // The scan's window while the scan runs (nullptr before and after).
    FFocusScan* Window() const { return m_window.get(); }

private:
    struct Scan;
    // The scan's steps, in Run's order. A step that returns False ends the scan: the checks and
    // choices before the passes with End, homing and the passes (cancelled) with Cancelled.
    // Whether the mounts can be scanned at all (with a box when not).
    bool CheckMounts();
    // Which counter-board input counts (the pulsed MCS and lamp modes ask); False on Cancel.
    bool ChooseInput();
    // The excitation and emission mounts that take part (two emission arms: the user's choice).
    bool ChooseMounts();
    // The scan's window, shown until Start or Cancel.
    bool WaitForStart();
    // The progress bar and every mount taking part homed.
    bool HomeMounts();
    // The rate meters give up the counters, the shutter opens, the sync output pulses the
    // excitation.
    void TakeCounters();
    // Excitation, emission, then excitation again when both take part.
    bool RunPasses();
    // The sync output stopped, the shutter as the scan found it, the rate meters back, the box.
    void Complete();
    // The same after a cancel, the rate meters' channels all started afresh.
    void Cancelled();
    // The scan's window closed and the main window enabled again.
    void End();
    void StopSync();
    void RestoreShutter();

    enum class Outcome { Done, Cancelled };
    // One pass over a mount; Cancelled when a cancel request stopped it.
    Outcome Pass(qint32 mount, const QString& statusText, bool logBest, bool forward);
    // Cancel pressed, or the run's end taken.
    bool CancelRequested() const;
    // The run's end, as the program's end takes it: the window's Cancel.
    void TakeTheEnd();
    void Step();
    void Yield();
    void Box(const QString& text);

    AFMain& m_w;
    Surroundings m_s;
    std::unique_ptr<FFocusScan> m_window;
    std::unique_ptr<Scan> m_scan;
    bool m_endTaken = false;
};
