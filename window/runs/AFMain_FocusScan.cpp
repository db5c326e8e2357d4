/*
 * Runs a focus scan: each focus mount steps through six positions, the detector's count rate is
 * measured at each, and the mount is left at the position with the most counts. Run calls the
 * steps in a fixed order. It checks the mounts, chooses the counting input, greys the main window
 * and picks the mounts. It then waits for Start in the FFocusScan window, homes the mounts, takes
 * the counters and shutter, runs the passes and restores. State for one scan lives in m_scan,
 * created fresh by each Run. m_window and m_endTaken feed CancelRequested, which every wait
 * checks. End is the last step on every path after m_scan exists.
 */
#include "AFMain_FocusScan.h"
#include "AFMain_ModeHost.h"
#include "AFMain.h"
#include "AFMain_AcquireSupport.h"
#include "ModeTable.h"
#include "CDAQCard.h"
#include "CXBox.h"
#include "Clock.h"
#include "FFocusScan.h"
#include "GreyedWhileWaiting.h"
#include "IDevices.h"
#include "IInstrumentObjects.h"
#include "IQV.h"
#include "MDebug.h"
#include "MGlobalsTables.h"
#include "McsMode.h"
#include "MNIDAQ.h"
#include "ToolBarModel.h"
#include "Prompt.h"
#include "RunEnding.h"
#include "RunGuard.h"
#include "Vb.h"
#include "WaitUntil.h"
#include "WindowInstruments.h"
#include <QProgressBar>
#include <optional>
#include <QStringList>

using MDebug::Log;

namespace {

const QString kFocusScanTitle = QStringLiteral("Focus Scan");

// The modes whose count rate comes from the counter board's forward or reverse input.
bool CountsOnSteadyStateInputs(qint16 mode) {
    // An unknown mode has no row, so it counts as not using the counter inputs.
    const ModeRow* row = ModeTable::Find(mode);
    return row && row->CountsOnCounterInputs;
}

// The MCS-family modes whose excitation is pulsed by the sync output between sweeps.
bool IsPulsedMcsMode(qint16 mode) {
    const ModeRow* row = ModeTable::Find(mode);
    return row && row->PulsedBySyncOut;
}

bool IsLampMode(qint16 mode) { return ModeTable::RowOf(mode).LampExcited; }

} // namespace

// Without surroundings every hook in m_s is empty; each use tests the hook first and falls back to
// the window's own state or WaitUntil::Pause.
FocusScanRun::FocusScanRun(AFMain& window) : m_w(window) {}

FocusScanRun::FocusScanRun(AFMain& window, Surroundings surroundings) : m_w(window), m_s(std::move(surroundings)) {}

FocusScanRun::~FocusScanRun() = default;

// Positions are 1-based. Only a strictly larger count replaces the best, so ties keep the earlier
// position and all-zero counts give 1; counts {5,9,9,2,0,1} give 2.
int FocusScanRun::BestIndex(const std::array<qint32, 6>& counts) {
    int best = 1;
    qint32 most = 0;
    for (int k = 1; k <= 6; ++k) {
        if (counts[static_cast<size_t>(k - 1)] > most) {
            most = counts[static_cast<size_t>(k - 1)];
            best = k;
        }
    }
    return best;
}

// Gives "(counts) - (positions), best, position"; with the counts above that is "(5,9,9,2,0,1) -
// (Positions[0],…), 2, Positions[1]".
QString FocusScanRun::PassSummary(const std::array<qint32, 6>& counts, int best) {
    QStringList c, p;
    for (size_t k = 0; k < 6; ++k) {
        c << QString::number(counts[k]);
        p << QString::number(Positions[k]);
    }
    return QStringLiteral("(") + c.join(QLatin1Char(',')) + QStringLiteral(") - (") + p.join(QLatin1Char(',')) +
           QStringLiteral("), ") + QString::number(best) + QStringLiteral(", ") +
           QString::number(Positions[static_cast<size_t>(best - 1)]);
}

// The injected Yield replaces the default pause entirely; it does not run in addition to it.
void FocusScanRun::Yield() {
    if (m_s.Yield) {
        m_s.Yield();
        return;
    }
    WaitUntil::Pause();
}

// A cancel is either the program's end taken through TakeTheEnd or the Cancel in the scan window.
bool FocusScanRun::CancelRequested() const { return m_endTaken || (m_window && m_window->fCancel); }

// m_endTaken is set first, so the cancel is seen even before the scan window exists.
void FocusScanRun::TakeTheEnd() {
    m_endTaken = true;
    // Its window shows the Cancel as pressed (before Start it closes).
    if (m_window && !m_window->fCancel) m_window->CancelClick();
}

// One step per homed mount and per measured position; HomeMounts sets the bar's maximum to match.
void FocusScanRun::Step() {
    if (m_window) m_window->pbarScan->setValue(m_window->pbarScan->value() + 1);
}

void FocusScanRun::Box(const QString& text) { Ui::Prompt::Current().MsgBox(text, Ui::Information, kFocusScanTitle); }

// Returns the counts for the present position, or 0 when the gate fails, times out or is
// cancelled; the pass then simply sees fewer counts there.
qint32 FocusScanRun::Acquire(bool forwardMode) {
    using namespace MNIDAQ;
    Log(QStringLiteral("AFMain.FocusScanAcquire: ..."), MDebug::Information);
    AcquireSupport::SetMainPanel(m_w, QStringLiteral("Please wait, acquiring data..."), true, "HIREDLED");

    // With the TDC card as rate counter on a USB hub, the hub's detector ratemeter is read and the
    // counter board is not used at all.
    if (m_w.Instruments && m_w.Instruments->RateCounterCard() == QLatin1String("TDC") && Hub(m_w).fHubIsUSB())
        return m_w.DAQCard ? m_w.DAQCard->GetRatemeter(HubDetectorMeter) : 0;

    // Counter and input 3 by default; modes that count on the counter inputs use 2 for forward and
    // 1 for reverse.
    quint32 counter = ChannelCounter(3);
    quint32 input = ChannelInput(3);
    if (CountsOnSteadyStateInputs(PresentRow(m_w).Number)) {
        counter = forwardMode ? ChannelCounter(2) : ChannelCounter(1);
        input = forwardMode ? ChannelInput(2) : ChannelInput(1);
    }
    const qint16 dev = iNIDevice();
    // The gate runs for GateTimebase/10 ticks of GateTimebase, rounded as Vb::CLng rounds.
    StartGatedCount(counter, input, static_cast<quint32>(Vb::CLng(GateTimebase / 10.0)), GateTimebase);

    // The gate: wait until counter 0 is no longer armed. A driver error or a board that never
    // finishes ends the wait too, and so does a cancel request.
    const qint64 started = Clock::Current().MonotonicMs();
    for (;;) {
        quint32 armed = ArmedYes;
        const qint16 status = GPCTR_Watch(dev, Counter0, WatchArmed, armed);
        iNIStatus = status;
        if (status != NoError) {
            Log(QStringLiteral("AFMain.FocusScanAcquire: the counter board answered ") + QString::number(status) +
                    QStringLiteral(" while the gate ran"),
                MDebug::Warning);
            return 0;
        }
        if (armed != ArmedYes) break;
        Yield();
        if (CancelRequested()) return 0;
        // The timeout is measured on the monotonic clock from the gate's start, so wall-clock
        // changes do not shorten or extend it.
        if (Clock::Current().MonotonicMs() - started > m_s.CounterTimeoutMs) {
            Log(QStringLiteral("AFMain.FocusScanAcquire: the counter board's gate did not finish in time"), MDebug::Warning);
            Box(QStringLiteral("The counter board did not finish its count in time; the focus scan takes 0 counts "
                               "for this position."));
            return 0;
        }
    }
    quint32 count = 0;
    // The status of this read is stored but not checked; the count is returned as read.
    iNIStatus = GPCTR_Watch(dev, counter, WatchCount, count);
    Log(QStringLiteral("AFMain.FocusScanAcquire: OK"), MDebug::Information);
    return static_cast<qint32>(count);
}

// Moves through all six Positions in order, counting at each. It then moves the mount to the best
// one even if a cancel arrived during the last count, and only after that move reports the cancel.
FocusScanRun::Outcome FocusScanRun::Pass(qint32 mount, const QString& statusText, bool logBest, bool forward) {
    IKVHub& hub = Hub(m_w);
    std::array<qint32, 6> counts{};
    for (size_t k = 0; k < 6; ++k) {
        // A cancel may come in any wait (the yield, the hub's reply to a move): nothing moves or
        // counts after it.
        Yield();
        if (CancelRequested()) return Outcome::Cancelled;
        const qint32 p = Positions[k];
        Log(QStringLiteral("AFMain.FocusScan: moving mount to ") + QString::number(p));
        AcquireSupport::SetMainPanel(m_w, statusText, true, "HIREDLED");
        hub.SetFocusPos(mount, p);
        m_w.UpdateHardwareTree();
        Yield();
        if (CancelRequested()) return Outcome::Cancelled;
        counts[k] = Acquire(forward);
        Step();
    }
    const int best = BestIndex(counts);
    // BestIndex is 1-based, hence the -1 into Positions.
    const qint32 bestPos = Positions[static_cast<size_t>(best - 1)];
    hub.SetFocusPos(mount, bestPos);
    m_w.UpdateHardwareTree();
    if (logBest) Log(QStringLiteral("AFMain.FocusScan: best position is at ") + QString::number(bestPos));
    Log(QStringLiteral("AFMain.FocusScan: ") + PassSummary(counts, best));
    if (CancelRequested()) return Outcome::Cancelled;
    Yield();
    return Outcome::Done;
}

// What one scan's steps share; each Run starts from a fresh one.
struct FocusScanRun::Scan {
    qint16 Mode = 0;
    bool SyncOutBetween = false;
    bool Forward = false;            // the counter board counts on its forward input
    qint32 ExMount = 0, EmMount = 0; // 0: that side takes no part
    // Holds the main window greyed while set; End resets it and brings the window back to the
    // front.
    std::optional<GreyedWhileWaiting> Disabled;   // the main window, greyed for the scan
    bool RateMetersStopped = false, RateMetersWereOn = false;
    bool SyncStarted = false;
    IQV* Optics = nullptr;
    // Starts as open, so RestoreShutter does nothing unless TakeCounters read another state.
    qint32 ShutterBefore = EShutter::ShutterOpen;
};

void FocusScanRun::Run() {
    Log(QStringLiteral("AFMain.FocusScan: ..."));
    // The scan is a run: one at a time, the program busy until it has ended, and the focus back
    // where it was afterwards. Its end is its Cancel, which the program's end takes too.
    std::optional<RunGuard> guard = RunGuard::TryAcquire();
    if (!guard) {
        Log(QStringLiteral("AFMain.FocusScan: another operation is running, the focus scan does not start"), MDebug::Warning);
        Box(QStringLiteral("The focus scan cannot start while another operation is running."));
        return;
    }
    // While Run lasts, the program's end calls TakeTheEnd instead of closing under the scan.
    const RunEnding::OwnEnd end([this] { TakeTheEnd(); });
    m_endTaken = false;
    m_scan = std::make_unique<Scan>();
    // A failure before the greying goes straight to End, with no restore, since nothing has been
    // changed yet.
    if (!CheckMounts() || !ChooseInput() || CancelRequested()) return End();
    m_scan->Disabled.emplace(&m_w);
    if (!ChooseMounts() || CancelRequested() || !WaitForStart()) return End();
    // From homing on, a failure takes the Cancelled path; before TakeCounters the ratemeter and
    // shutter flags are still at their defaults, so it only resets the panel and shows the box.
    if (!HomeMounts()) return Cancelled();
    TakeCounters();
    if (!RunPasses()) return Cancelled();
    Complete();
}

// A total of four or more focus mounts is refused; ChooseMounts then allows at most one excitation
// mount.
bool FocusScanRun::CheckMounts() {
    IKVHub& hub = Hub(m_w);
    if (!hub.AnyFocusPresent()) {
        Tool* tool = m_w.abarMain ? m_w.abarMain->FindTool(QStringLiteral("FocusScan")) : nullptr;
        Log(QStringLiteral("AFMain.FocusScan: no focus mounts are present, this code should not have been accessible, ") +
                (tool && tool->Visible() ? QStringLiteral("True") : QStringLiteral("False")),
            MDebug::Warning);
        Box(QStringLiteral("There are no automatic focusing mechanisms on this system, focus scan cannot proceed."));
        return false;
    }
    if (hub.NumberExFocus() + hub.NumberEmFocus() >= 4) {
        Log(QStringLiteral("AFMain.FocusScan: there are > 3 focus mounts present, we cannot continue with the focus scan."),
            MDebug::Warning);
        Box(QStringLiteral("The system settings report more than 3 focus mounts, the focus scan cannot continue."));
        return false;
    }
    return true;
}

bool FocusScanRun::ChooseInput() {
    Scan& s = *m_scan;
    s.Mode = PresentRow(m_w).Number;
    // An empty MCSSyncOutBetween hook counts as the sync output not running between sweeps.
    s.SyncOutBetween = m_s.MCSSyncOutBetween && m_s.MCSSyncOutBetween();
    // In slave mode (iMCSMode 2 and above) something else times the excitation: no warning, and
    // the MCS modes count on the reverse input like every other mode but the lamp modes.
    if (IsPulsedMcsMode(s.Mode) && m_w.iMCSMode < 2) {
        if (!s.SyncOutBetween) {
            const int answer = Ui::Prompt::Current().MsgBox(
                QStringLiteral("Your excitation source will be pulsed for the duration of the focus scan."),
                Ui::OKCancel | Ui::Information, kFocusScanTitle);
            if (answer == Ui::Cancel) {
                Log(QStringLiteral("AFMain.FocusScan: Fast/MCS mode, cancel chosen"));
                return false;
            }
        }
        // A missing MCSCountMode hook counts as mode 0, that is the forward input.
        s.Forward = (m_s.MCSCountMode ? m_s.MCSCountMode() : 0) == 0;
    } else if (IsLampMode(s.Mode)) {
        CXBox box;
        box.hWnd = &m_w;
        box.Title = QStringLiteral("Lamp Mode");
        box.Icon = 32;
        box.Prompt = QStringLiteral("Are you running the lamp in forward or reverse mode?");
        box.Buttons = 4;
        box.SetButtonCaption(1, QStringLiteral("Forward"));
        box.SetButtonCaption(2, QStringLiteral("Reverse"));
        // Button 1 is Forward; any other answer, including closing the box, takes the reverse
        // input.
        s.Forward = box.Show() == 1;
    }
    return true;
}

bool FocusScanRun::ChooseMounts() {
    IKVHub& hub = Hub(m_w);
    Scan& s = *m_scan;
    const qint32 exCount = hub.NumberExFocus();
    // No excitation mount is allowed; the scan then runs the emission pass only.
    if (exCount == 0) {
        Log(QStringLiteral("AFMain.FocusScan: no excitation focus mounts present"));
    } else if (exCount == 1) {
        // With one excitation mount, number 4 is used when present, otherwise 1.
        s.ExMount = hub.FocusPresent(4) ? 4 : 1;
        Log(QStringLiteral("AFMain.FocusScan: excitation mount is ") + (s.ExMount == 1 ? QStringLiteral("ex") : QStringLiteral("ex2")));
    } else {
        Log(QStringLiteral("AFMain.FocusScan: the Hub reports that there are ") + QString::number(exCount) +
                QStringLiteral(" excitation focus mounts, this shouldn't happen!"),
            MDebug::Warning);
        Box(QStringLiteral("The system settings report more than 1 excitation mount, the focus scan cannot continue."));
        return false;
    }
    const qint32 emCount = hub.NumberEmFocus();
    if (emCount == 0) {
        Log(QStringLiteral("AFMain.FocusScan: no emission focus mounts present"));
        // Both sides may be empty here; CheckMounts has already ensured that some mount exists.
        return true;
    }
    if (emCount == 1) {
        // With one emission mount, number 3 is used when present, otherwise 2.
        s.EmMount = hub.FocusPresent(3) ? 3 : 2;
    } else {
        Log(QStringLiteral("AFMain.FocusScan: 2 emission mounts present, asking user which to use"));
        CXBox box;
        box.hWnd = &m_w;
        box.Title = QStringLiteral("Emission Arm");
        box.Icon = 32;
        box.Prompt = QStringLiteral("Please choose an emission arm to use during the focus scan?");
        box.Buttons = 3;
        box.SetButtonCaption(1, QStringLiteral("Emission 1"));
        box.SetButtonCaption(2, QStringLiteral("Emission 2"));
        box.SetButtonCaption(3, QStringLiteral("Cancel"));
        const qint32 answer = box.Show();
        // Cancel or closing the box ends the scan through End with no message.
        if (answer != 1 && answer != 2) return false;
        s.EmMount = answer == 1 ? 2 : 3;
    }
    Log(QStringLiteral("AFMain.FocusScan: emission mount is ") + (s.EmMount == 2 ? QStringLiteral("em1") : QStringLiteral("em2")));
    return true;
}

// The window is non-modal so events keep running while this loop yields; the loop ends on Start
// (fInput) or on any cancel.
bool FocusScanRun::WaitForStart() {
    m_window = std::make_unique<FFocusScan>(&m_w);
    m_window->setWindowModality(Qt::NonModal);
    m_window->show();
    if (m_s.WindowShown) m_s.WindowShown(*m_window);
    while (!m_window->fInput && !CancelRequested()) Yield();
    if (CancelRequested()) {
        m_window->Unload();
        Log(QStringLiteral("AFMain.FocusScan: cancelled"));
        return false;
    }
    return true;
}

bool FocusScanRun::HomeMounts() {
    const Scan& s = *m_scan;
    QProgressBar* bar = m_window->pbarScan;
    // Worked from the steps: both mounts give 2 homing steps plus three passes of 6, which is 20;
    // one mount gives 1 plus 6, which is 7.
    bar->setMaximum(s.ExMount && s.EmMount ? 20 : 7);
    bar->setValue(0);
    Log(QStringLiteral("AFMain.FocusScan: moving mounts to calibration positions"));
    AcquireSupport::SetMainPanel(m_w, QStringLiteral("Please wait, moving focus lenses to zero position"), true, "HIREDLED");
    // The sample's light reaches the detector only through the spectrometer's shutter, which a
    // decay run closes at its end: with it closed the passes would count the detector's dark
    // counts and set a focus from them. The scan opens it as a run does and leaves it as it
    // found it.
    m_scan->Optics = m_w.Instruments ? m_w.Instruments->QV() : nullptr;
    for (qint32 mount : {s.ExMount, s.EmMount}) {
        if (!mount) continue;
        // Cancel is checked around each calibration, so a cancel stops before the next mount
        // homes.
        if (CancelRequested()) return false;
        Hub(m_w).FocusCalibrate(mount);
        Step();
        if (CancelRequested()) return false;
    }
    return true;
}

// Must run after homing and before the passes. It records whether the ratemeters were on, from the
// hook or the window's flag, and then stops them. It opens the shutter and starts the sync output
// for lamp modes and for pulsed MCS modes not already pulsing between sweeps.
void FocusScanRun::TakeCounters() {
    Scan& s = *m_scan;
    Log(QStringLiteral("AFMain.FocusScan: stopping ratemeters"));
    s.RateMetersWereOn = m_s.BGRateTimerEnabled ? m_s.BGRateTimerEnabled() : m_w.fRatemetersOn;
    m_w.StopBGRate();
    // Set only after StopBGRate, so Cancelled restarts the ratemeters only when this step has been
    // reached.
    s.RateMetersStopped = true;
    if (s.Optics) {
        s.ShutterBefore = s.Optics->Shutter();
        if (s.ShutterBefore != EShutter::ShutterOpen) {
            Log(QStringLiteral("AFMain.FocusScan: opening the shutter"));
            s.Optics->SetShutter(EShutter::ShutterOpen);
        }
    }
    if (IsLampMode(s.Mode) || (IsPulsedMcsMode(s.Mode) && !s.SyncOutBetween)) {
        McsMode::MCSStartSyncOutBetween();
        s.SyncStarted = true;
    }
}

// With both mounts the order is excitation, emission, then excitation again; only the first pass
// logs its best position.
bool FocusScanRun::RunPasses() {
    const Scan& s = *m_scan;
    if (s.ExMount) {
        if (Pass(s.ExMount, QStringLiteral("Please wait, moving excitation focus lens..."), true, s.Forward) == Outcome::Cancelled)
            return false;
    }
    if (s.EmMount) {
        if (Pass(s.EmMount, QStringLiteral("Please wait, moving emission focus lens"), false, s.Forward) == Outcome::Cancelled)
            return false;
    }
    if (s.ExMount && s.EmMount) {
        if (Pass(s.ExMount, QStringLiteral("Please wait, moving excitation focus lens"), false, s.Forward) == Outcome::Cancelled)
            return false;
    }
    return true;
}

void FocusScanRun::StopSync() {
    // The sync output is stopped only when TakeCounters started it, so a sync the settings already
    // ran stays on.
    if (m_scan->SyncStarted) McsMode::MCSStopSyncOutBetween();
}

void FocusScanRun::RestoreShutter() {
    const Scan& s = *m_scan;
    if (!s.Optics || s.ShutterBefore == EShutter::ShutterOpen) return;
    // Auto goes back to auto and any other non-open state to closed.
    s.Optics->SetShutter(s.ShutterBefore == EShutter::ShutterAuto ? EShutter::ShutterAuto : EShutter::ShutterClosed);
    m_w.UpdateHardwareTree();
}

void FocusScanRun::Complete() {
    StopSync();
    RestoreShutter();
    Log(QStringLiteral("AFMain.FocusScan: restoring ratemeters"));
    // RestartBGRate resumes the ratemeters only when they were on before the scan.
    if (m_scan->RateMetersWereOn) m_w.RestartBGRate();
    Log(QStringLiteral("AFMain.FocusScan: resetting sbar"));
    AcquireSupport::SetMainPanel(m_w, QStringLiteral("Ready"), false, "HIGREENLED");
    Box(QStringLiteral("Focus scan complete."));
    End();
}

void FocusScanRun::Cancelled() {
    StopSync();
    RestoreShutter();
    AcquireSupport::SetMainPanel(m_w, QStringLiteral("Ready"), false, "HIGREENLED");
    Box(QStringLiteral("Focus scan cancelled."));
    // The scan reprogrammed the counters: every channel starts afresh.
    if (m_scan->RateMetersStopped && m_scan->RateMetersWereOn) {
        QString all = QStringLiteral("123456");
        m_w.StartBGRate(all);
    }
    End();
}

// It is safe on every exit path after m_scan is created: a window still open is unloaded, and the
// greying is released only when it was set.
void FocusScanRun::End() {
    if (m_window) {
        m_window->Unload();
        m_window.reset();
    }
    if (m_scan->Disabled) {
        m_scan->Disabled.reset();
        m_w.raise();
        m_w.activateWindow();
    }
    Log(QStringLiteral("AFMain.FocusScan: OK"));
}
