// The counter-board MCS run's steps: the item's curve continued, the options logged, sweep
// after sweep clocked through the channels and added into the curve, and the curve into the
// item with the sweeps still to do.
#include "McsSweepRun.h"
#include "AppError.h"
#include "CDAQCard.h"
#include "CTreeItem.h"
#include "Clock.h"
#include "IInstrumentObjects.h"
#include "IQV.h"
#include "MDebug.h"
#include "MGlobalsRoutines.h"
#include "MGlobalsTables.h"
#include "MNIDAQ.h"
#include "McsState.h"
#include "MeasurementTreeState.h"
#include "ModeWindow.h"
#include "Prompt.h"
#include "ScanLoop.h"
#include "TcspcDataSet.h"
#include "Tool.h"
#include "Vb.h"
#include "VersionInfo.h"
#include <algorithm>

using MDebug::Log;

namespace {

// A key with no tool is ignored.
void McsSweepEnableTool(ModeWindow& c, const char* key, bool on) {
    if (Tool* t = c.FindTool(QString::fromLatin1(key))) t->SetEnabled(on);
}

// The text the log lines use for booleans.
QString McsSweepTrueFalse(bool v) { return v ? QStringLiteral("True") : QStringLiteral("False"); }

} // namespace

McsSweepRun::McsSweepRun(McsMode& mode) : m_mode(mode) {}

ModeWindow& McsSweepRun::Context() { return m_mode.Context(); }
ScanLoop& McsSweepRun::Loop() { return m_mode.Loop(); }

bool McsSweepRun::SelectItem() {
    ModeWindow& c = Context();
    item = McsRun::CurrentItem(c);
    // Without a current item the run ends with a log line only, no box.
    if (!item) {
        Log(QStringLiteral("AFMain.StartMCS: no current item"), MDebug::Warning);
        return false;
    }
    hItem = c.Tree().hCurrentItem;
    // Only a limited item with valid data and no sweeps left counts as complete; an unlimited item
    // (0 sweeps) can always continue.
    if (item->MCS_lSweeps != 0 && item->MCS_lSweepsRemaining == 0 && item->DataValid()) {
        Ui::Prompt::Current().MsgBox(QStringLiteral("This measurement is complete, acquisition cannot continue."),
                                     Ui::Information, QStringLiteral("MCS"));
        return false;
    }
    return true;
}

bool McsSweepRun::Begin() {
    ModeWindow& c = Context();
    Log(QStringLiteral("AFMain.StartMCS: ..."));
    // The meters' state is remembered so End can restart them.
    rateMetersWereOn = c.RateMetersRunning();
    if (rateMetersWereOn) c.StopRateMeters();
    if (!Loop().Begin(QStringLiteral("Acquiring data ..."))) return false;
    // The flags are cleared so a stop or error of an earlier run does not carry into this one.
    m_mode.m_running = true;
    m_mode.m_stopped = false;
    m_mode.m_error = false;
    McsRun::SetNodeIcon(c, hItem, QStringLiteral("FRAME1"));
    McsRun::RecordStart(c, *item);
    return true;
}

void McsSweepRun::LoadCurve() {
    // At least one channel, so the curve is never empty.
    channels = std::max<qint32>(1, item->MCS_lChannels);
    curve = VbArray<float>(1, channels);
    if (item->DataValid()) {
        const VbArray<float> data = item->Data();
        // The earlier counts are copied only where their bounds overlap the new channels: a
        // shorter earlier curve leaves the rest at 0, a longer one is cut.
        for (qint32 i = 1; i <= channels; ++i)
            if (data.IsDimensioned() && i >= data.LBound() && i <= data.UBound()) curve(i) = data(i);
    }
}

void McsSweepRun::PlanSweeps() {
    const qint32 v = item->MCS_iDwellTime;
    const QString units = item->MCS_sDwellUnits;
    const double u = McsMode::UnitFactor(units);
    const bool known = units == QLatin1String("ns") || units == QLatin1String("us") || units == QLatin1String("ms") ||
                       units == QLatin1String("s");
    // The range is dwell times channels in ns, shown only for a known unit: 500 ns over 1024
    // channels gives 512000 ns, formatted by FormatTime.
    const QString range = known ? QStringLiteral("Range: ") + MGlobals::FormatTime(static_cast<float>(v * u * channels), 2) : QString();
    Context().SetStatusPanel(QStringLiteral("TCAL"), QStringLiteral(" ") + range + QStringLiteral(" "), QString(), false, true);
    // With an unknown unit the factor is 1, so the dwell counts as ns.
    dwellNs = v * u;

    limited = item->MCS_lSweeps != 0;
    toDo = !limited ? 1 : (item->DataValid() ? item->MCS_lSweepsRemaining : item->MCS_lSweeps);
    Log(QStringLiteral("AFMain.StartMCS: Dwell=") + QString::number(v) + units);
    Log(QStringLiteral("AFMain.StartMCS: Channels=") + QString::number(channels));
    Log(QStringLiteral("AFMain.StartMCS: Sweeps=") + QString::number(toDo));
    Log(QStringLiteral("AFMain.StartMCS: Peak Preset=") + QString::number(item->MCS_lPeakPreset));
}

void McsSweepRun::ReadSettings() {
    ModeWindow& c = Context();
    // The rate limit is the one the mode read at its set-up; the rest is read again.
    McsMode::Options& o = m_mode.m_options;
    const bool rateLimit = o.RateLimit;
    const qint32 rateLimitValue = o.RateLimitValue;
    o = McsMode::ReadOptions();
    o.RateLimit = rateLimit;
    o.RateLimitValue = rateLimitValue;
    // Handshake mode (0) always runs without a sync delay.
    if (o.Mode == 0) {
        Log(QStringLiteral("AFMain.StartMCS: setting delay to 0 for handshake mode"));
        o.SyncOutDelay = 0.0;
    }
    c.Mcs().iMCSMode = o.Mode;
    c.Mcs().iMCSCountMode = o.CountMode;
    c.Mcs().iMCSW = o.W;
    const char* modes[] = {"handshake", "master", "slave"};
    Log(QStringLiteral("AFMain.StartMCS: iMCSMode = ") + QString::number(o.Mode) + QStringLiteral(", ") +
        QString::fromLatin1(o.Mode >= 0 && o.Mode <= 2 ? modes[o.Mode] : ""));
    Log(QStringLiteral("AFMain.StartMCS: iMCSSyncIn = ") + QString::number(o.SyncIn) + QStringLiteral(", ") +
        (o.SyncIn == 0 ? QStringLiteral("TAC start") : QStringLiteral("port A")));
    Log(QStringLiteral("AFMain.StartMCS: rMCSSyncOutWidth = ") + Vb::CStr(o.SyncOutWidth) + QStringLiteral("ms"));
    Log(QStringLiteral("AFMain.StartMCS: rMCSSyncOutDelay = ") + Vb::CStr(o.SyncOutDelay) + QStringLiteral("ms"));
    Log(QStringLiteral("AFMain.StartMCS: fMCSSyncOutBetween = ") + McsSweepTrueFalse(o.SyncOutBetween));
    Log(QStringLiteral("AFMain.StartMCS: iMCSSyncOutBetweenFreq = ") + QString::number(o.SyncOutBetweenFreq) + QStringLiteral("Hz"));
    Log(QStringLiteral("AFMain.StartMCS: rMCSSyncOutBetweenDuty = ") + Vb::CStr(o.SyncOutBetweenDuty));
    Log(QStringLiteral("AFMain.StartMCS: iMCSCountMode = ") + QString::number(o.CountMode) + QStringLiteral(", TAC ") +
        (o.CountMode == 0 ? QStringLiteral("stop") : QStringLiteral("start")));
    Log(QStringLiteral("AFMain.StartMCS: fMCSDisplayLive = ") + McsSweepTrueFalse(o.DisplayLive));
    Log(QStringLiteral("AFMain.StartMCS: iMCSDisplayUpdate = ") + QString::number(o.DisplayUpdate));
    Log(QStringLiteral("AFMain.StartMCS: iMCSW = ") + QString::number(o.W) + QStringLiteral("ns"));
    Log(QStringLiteral("AFMain.StartMCS: Setting up counters"));
}

void McsSweepRun::Acquire() {
    // An error from the trigger, the shutter or any sweep sets m_error; the curve keeps the sweeps
    // already added, and StoreCurve treats the run as stopped.
    try {
        m_mode.SelectStartTrigger();
        if (IQV* qv = Context().Instruments().QV()) qv->OpenCCDshutter();
        Log(QStringLiteral("AFMain.StartMCS: starting sweeps ..."));
        Sweeps();
    } catch (const AppError& e) {
        m_mode.m_error = true;
        Log(QStringLiteral("AFMain.StartMCS: error caught: ") + QString::number(e.Number) + QStringLiteral(", ") + e.Description,
            MDebug::Warning);
    } catch (const std::exception& e) {
        m_mode.m_error = true;
        Log(QStringLiteral("AFMain.StartMCS: error caught: 0, ") + QString::fromLocal8Bit(e.what()), MDebug::Warning);
    }
}

void McsSweepRun::Sweeps() {
    // The dwell is converted once for the whole run.
    halfPeriod = McsMode::HalfPeriodTicks(item->MCS_iDwellTime, item->MCS_sDwellUnits);
    alphaTick.emplace(5000);
    redraw.emplace(McsRun::RedrawMs);
    frameTick.emplace(McsRun::FrameMs);
    ShowSweeps();
    // The loop runs at least one pass and then while sweeps remain and no stop is requested.
    do {
        if (!Sweep()) break;
    } while (toDo >= 1 && !Loop().StopRequested());
    // The last display is forced so sweeps gathered since the previous redraw are shown.
    ShowLive(true);
}

bool McsSweepRun::Sweep() {
    // Taken before arming so the rate limit counts the whole pass.
    const qint64 passStart = Clock::Current().MonotonicNs();
    if (Loop().StopRequested()) return false;
    ArmSweep();
    // A stopped sweep is dropped: its counts are not added.
    if (!WaitSweep()) return false;
    // DropSweep keeps the loop going for a retry without counting the sweep, until too many fail
    // in a row.
    if (!ReadSweep()) return DropSweep();
    // Only a run of failures in a row ends the run; a good sweep resets the count.
    dropped = 0;
    McsMode::Accumulate(curve, buffer);
    if (m_mode.m_options.DisplayLive) ++displayCount;
    MGlobals::FindMaxSingle(curve, peak, peakChannel);
    // PeakPresetReached counts the sweep itself before it ends the run.
    if (PeakPresetReached()) return false;
    if (limited) --toDo;
    else toDo = 1;
    ++item->MCS_lSweepsComplete;
    if (redraw->Due()) ShowLive(false);
    KeepRate(passStart);
    return true;
}

void McsSweepRun::ArmSweep() {
    // Each sweep reprograms the counters from scratch, since ProgramSweep resets them first.
    m_mode.ProgramSweep(halfPeriod, channels, buffer);
    McsSweepEnableTool(Context(), "Stop", true);
    m_mode.ProgramSync();
    m_mode.StartSweep();
}

bool McsSweepRun::WaitSweep() {
    using namespace MNIDAQ;
    ModeWindow& c = Context();
    const qint16 dev = iNIDevice();
    const quint32 counting = m_mode.CountingCounter();
    // The sweep lasts channels times the dwell: 1024 channels of 500 ns is 512 us, so SweepWaitMs
    // gives 0 and the loop yields without sleeping.
    const qint64 sweepEndNs = Clock::Current().MonotonicNs() + static_cast<qint64>(dwellNs * channels);
    quint32 armed = ArmedYes;
    qint16 status = NoError;
    do {
        status = GPCTR_Watch(dev, counting, WatchArmed, armed);
        // While the counter is armed the wait sleeps at most the time the sweep has left; once it
        // stops, the pass only yields.
        c.YieldAtMost(armed == ArmedYes ? McsMode::SweepWaitMs(sweepEndNs - Clock::Current().MonotonicNs()) : 0);
        // The icon turns on the run's first pass and then at each frame tick.
        if (!turned || frameTick->Due()) {
            frame = McsRun::NextFrame(c, hItem, frame);
            turned = true;
        }
        if (Loop().StopRequested()) return false;
    } while (armed == ArmedYes && status == NoError);

    if (status != NoError)
        Log(QStringLiteral("AFMain.StartMCS: the armed-state watch returned ") + QString::number(status), MDebug::Warning);
    return true;
}

bool McsSweepRun::ReadSweep() {
    using namespace MNIDAQ;
    const qint16 dev = iNIDevice();
    // The channel clock is stopped before the buffer is read.
    GPCTR_Control(dev, Counter0, ActionReset);
    quint32 read = 0;
    const qint16 readStatus =
        GPCTR_Read_Buffer(dev, m_mode.CountingCounter(), ReadFromMark, 0, static_cast<quint32>(channels), 5.0, read, buffer);
    // A sweep cut short (a failed watch ends the wait early) or read in part holds zeros after
    // the channels it got: added, the running total would land negative in one channel. Such a
    // sweep is dropped, not counted, and done again.
    if (readStatus == NoError && read >= static_cast<quint32>(channels)) return true;
    Log(QStringLiteral("AFMain.StartMCS: sweep dropped, the buffer read returned ") + QString::number(readStatus) +
            QStringLiteral(" with ") + QString::number(read) + QStringLiteral(" of ") + QString::number(channels) +
            QStringLiteral(" channels"),
        MDebug::Warning);
    return false;
}

bool McsSweepRun::DropSweep() {
    // With a limit of 5, failures 1 to 4 return true and the sweep is done again; the fifth shows
    // the box, sets m_error and ends the loop.
    if (++dropped < McsMode::DroppedSweepsLimit) return true;
    Ui::Prompt::Current().MsgBox(QStringLiteral("The counter board failed to deliver %1 sweeps in a row.\n\n"
                                                "The MCS measurement stops; the sweeps added so far are kept.")
                                     .arg(McsMode::DroppedSweepsLimit),
                                 Ui::Exclamation, QStringLiteral("MCS Measurement"));
    m_mode.m_error = true;
    return false;
}

bool McsSweepRun::PeakPresetReached() {
    ModeWindow& c = Context();
    // A preset of 0 turns the check off.
    if (item->MCS_lPeakPreset == 0) return false;
    double cx = 0.0, cy = 0.0;
    McsRun::ActiveCursor(c, cx, cy);
    const double adc = c.Card() ? c.Card()->ADCSize() : 0;
    const qint32 at = Vb::CLng(cx);
    // The cursor's channel is tested only when it lies more than 8 from both ends of the ADC range
    // and on the curve; without a card the ADC size is 0, so the peak is tested. Cursor 300 with
    // ADC 4096 and 1024 channels tests curve(300).
    const bool atCursor = cx > 8 && cx < adc - 8 && at >= 1 && at <= channels;
    const double test = atCursor ? curve(at) : peak;
    if (test < item->MCS_lPeakPreset) return false;
    McsSweepEnableTool(c, "Start", true);
    McsSweepEnableTool(c, "Stop", false);
    // Counted before the box: the sweep that reached the preset is complete.
    if (limited) --toDo;
    ++item->MCS_lSweepsComplete;
    ShowLive(true);
    Ui::Prompt::Current().MsgBox(atCursor ? QStringLiteral("MCS peak preset reached at cursor.") : QStringLiteral("MCS peak preset reached."),
                                 Ui::Information, QStringLiteral("MCS Peak Preset"));
    // m_stopped and the stop request make StoreCurve keep the remaining sweeps.
    m_mode.m_stopped = true;
    Loop().RequestStop();
    return true;
}

void McsSweepRun::KeepRate(qint64 passStartNs) {
    const McsMode::Options& o = m_mode.m_options;
    if (!o.RateLimit || o.RateLimitValue <= 0) return;
    // The shortest pass in ns: a limit of 40 sweeps per second gives 25 ms.
    const qint64 minNs = static_cast<qint64>(1e9 / o.RateLimitValue);
    while (Clock::Current().MonotonicNs() - passStartNs < minNs && !Loop().StopRequested()) Context().Yield();
}

void McsSweepRun::ShowSweeps() {
    Context().SetInfoPanel(QStringLiteral("RT"), QStringLiteral("Sweeps elapsed: ") + QString::number(item->MCS_lSweepsComplete) +
                                                     (limited ? QStringLiteral(" of ") + QString::number(item->MCS_lSweeps) : QString()) +
                                                     QStringLiteral("  "));
}

void McsSweepRun::ShowLive(bool last) {
    ModeWindow& c = Context();
    const McsMode::Options& o = m_mode.m_options;
    ShowSweeps();
    // The curve is redrawn only with live display on and at least one sweep not yet shown, when
    // DisplayUpdate sweeps have gathered or on the last call.
    if (o.DisplayLive && displayCount > 0 && (last || displayCount >= o.DisplayUpdate)) {
        McsRun::PlotActive(c, std::vector<double>(curve.Values().begin(), curve.Values().end()));
        displayCount = 0;
        const double sweepsDone = item->MCS_lSweepsComplete;
        double cx = 0.0, cy = 0.0;
        McsRun::ActiveCursor(c, cx, cy);
        const qint32 at = Vb::CLng(cx);
        const double cursorValue = (at >= 1 && at <= channels) ? curve(at) : 0.0;
        if (alpha.Ready(sweepsDone, peak)) {
            // W over the dwell in ns: W 10 with a 500 ns dwell gives 0.02.
            const double k = o.W / dwellNs;
            const double a = alpha.AtPeak(sweepsDone, peak, k), atC = alpha.AtCursor(sweepsDone, cursorValue, k);
            McsRun::ShowAlpha(c, a, &atC);
            // The alpha's reference moves to the current figures at each alpha tick.
            if (alphaTick->Due()) alpha.Rebase(sweepsDone, peak, cursorValue);
        }
    }
    // Peak and cursor panels are updated on every call, live display or not.
    McsRun::ShowPeakAndCursor(c, peakChannel, peak);
}

void McsSweepRun::StoreCurve() {
    ModeWindow& c = Context();
    // An error ends the run as a stop does: the sweeps not done stay to do.
    stopped = Loop().StopRequested() || m_mode.m_stopped || m_mode.m_error;
    if (IQV* qv = c.Instruments().QV()) qv->CloseCCDshutter();
    McsRun::StoreCurve(c, hItem, *item, curve);
    // The sample's lifetime in the sweep's own time: channels times the dwell.
    McsRun::StoreEstimate(c, *item, static_cast<float>(TcspcDataSet::McsDwellNs(item->MCS_iDwellTime, item->MCS_sDwellUnits)));
    c.ShowDecayItem(hItem, false);
    McsRun::ShowEstimate(c, *item);
    if (!stopped) {
        // A run that ended without stop, preset or error leaves no sweeps to do.
        item->MCS_lSweepsRemaining = 0;
    } else if (limited) {
        Log(QStringLiteral("AFMain.StartMCS: Stop pressed, sweeps remaining: ") + QString::number(toDo));
        item->MCS_lSweepsRemaining = static_cast<qint32>(toDo);
    }
    c.UpdateInfoBar();
    Log(QStringLiteral("AFMain.StartMCS: Data valid"));
}

void McsSweepRun::End() {
    ModeWindow& c = Context();
    McsRun::ResetAlpha(c);
    // The counter reset also ends counter 7's sync pulse or train; the train is restarted below
    // when the option is on.
    m_mode.ResetCounters();
    McsSweepEnableTool(c, "Stop", false);
    McsSweepEnableTool(c, "Start", true);
    // Cleared before the loop ends, so item clicks offer Start again.
    m_mode.m_running = false;
    Log(QStringLiteral("AFMain.StartMCS: Updating controls stop"));
    Loop().End();
    // The meters come back only when Begin found them running.
    if (rateMetersWereOn) c.StartRateMeters(QStringLiteral("12"));
    if (m_mode.m_options.SyncOutBetween) McsMode::MCSStartSyncOutBetween();
    // Only a run that did all its sweeps is complete; a stop, a peak preset or an error is not.
    // Its box comes over a bar that already shows the run ended ("Ready", Stop released).
    if (!stopped)
        Ui::Prompt::Current().MsgBox(QStringLiteral("MCS measurement complete"), Ui::Information, QStringLiteral("MCS Measurement"));
    Log(QStringLiteral("AFMain.StartMCS OK"));
    qint64 sum = 0;
    // Each step of the sum is made whole by Vb::CLng, so the total of the float counts is a whole
    // number.
    for (float value : curve.Values()) sum = Vb::CLng(static_cast<double>(sum) + value);
    Ui::Prompt::Current().MsgBox(QStringLiteral("Total sum of counts is ") + QString::number(sum), Ui::Information,
                                 VersionInfo::Title());
}
