// The Fast MCS measurement's steps: the current item checked, the card's acquisition run with
// the item's properties (continuing its counts), and the result kept in the item.
#include "FastMcsMeasurementRun.h"
#include "CTreeItem.h"
#include "MDebug.h"
#include "MGlobals.h"
#include "McsRun.h"
#include "McsState.h"
#include "MeasurementTreeState.h"
#include "ModeWindow.h"
#include "Prompt.h"
#include "ScanLoop.h"

using MDebug::Log;

FastMcsMeasurementRun::FastMcsMeasurementRun(FastMcsMode& mode) : m_mode(mode) {}

ModeWindow& FastMcsMeasurementRun::Context() { return m_mode.Context(); }
ScanLoop& FastMcsMeasurementRun::Loop() { return m_mode.Loop(); }

bool FastMcsMeasurementRun::SelectItem() {
    ModeWindow& c = Context();
    Log(QStringLiteral("AFMain.StartFastMCS: ..."));
    item = McsRun::CurrentItem(c);
    if (!item) return false;
    hItem = c.Tree().hCurrentItem;
    // Without a sweep preset a measurement is never complete: it may always go on.
    if (item->FMCS_lSweeps != 0 && item->FMCS_lSweepsRemaining == 0 && item->DataValid()) {
        Ui::Prompt::Current().MsgBox(QStringLiteral("This measurement is already complete."), Ui::Information, QStringLiteral("Fast MCS"));
        return false;
    }
    return true;
}

bool FastMcsMeasurementRun::Begin() {
    ModeWindow& c = Context();
    if (!Loop().Begin(QStringLiteral("Acquiring ..."))) return false;
    card = c.Mcs().fastMCSmode;
    c.SetStatusPanel(QStringLiteral("TCAL"),
                     QStringLiteral("Range: ") +
                         MGlobals::FormatTime(FastMcsAcquisition::GetFastMCSCal(card, item->FMCS_iDwellIndex) * item->FMCS_iRange, 2),
                     QString(), false, true);
    McsRun::SetNodeIcon(c, hItem, QStringLiteral("FRAME1"));
    McsRun::RecordStart(c, *item);
    return true;
}

void FastMcsMeasurementRun::Acquire() {
    ModeWindow& c = Context();
    m_mode.m_run = std::make_unique<FastMcsAcquisition>(c, card, m_mode.m_card.Simulated(), c.Mcs().alFMCSData);
    FastMcsAcquisition::Request& q = request;
    q.DwellIndex = item->FMCS_iDwellIndex;
    q.Range = item->FMCS_iRange;
    q.Continue = item->DataValid();
    q.SweepPreset = q.Continue ? item->FMCS_lSweepsRemaining : item->FMCS_lSweeps;
    q.PeakPreset = item->FMCS_lPeakPreset;
    if (q.Continue) q.Preload = item->Data();
    q.SweepsBefore = item->FMCS_lSweepsRemaining != 0 ? item->FMCS_lSweeps - item->FMCS_lSweepsRemaining : 0;
    q.SweepsTotal = item->FMCS_lSweeps;
    q.AnimateItem = hItem;
    // Stop, Abort and Finish all halt the card.
    q.StopFlag = Loop().StopFlag();
    result = m_mode.m_run->Run(q);
}

void FastMcsMeasurementRun::Keep() {
    ModeWindow& c = Context();
    const FastMcsAcquisition::Result& r = result;
    if (!r.Erased) {
        // Nothing was measured; an item that holds an earlier run's counts still shows them.
        McsRun::SetNodeIcon(c, hItem, item->DataValid() ? QStringLiteral("TICK") : QStringLiteral("CROSS"));
        return;
    }
    const qint32 f = request.SweepPreset;
    if (f == 0) {
        // No preset: nothing is left to do, and nothing makes the measurement complete.
        item->FMCS_lSweepsRemaining = 0;
    } else if (r.Sweeps >= f) {
        Log(QStringLiteral("AFMain.StartFastMCS: measurement complete OK"));
        complete = true;
        item->FMCS_lSweepsRemaining = 0;
    } else {
        item->FMCS_lSweepsRemaining = f - static_cast<qint32>(r.Sweeps);
        Log(QStringLiteral("AFMain.StartFastMCS: acquisition was stopped, measurement not complete, remaining sweeps = ") +
            QString::number(item->FMCS_lSweepsRemaining));
    }
    // The shutter closes however the card stopped.
    McsRun::SetShutter(c, 3);
    McsRun::StoreCurve(c, hItem, *item, r.Curve);
    Log(QStringLiteral("AFMain.StartFastMCS: LBound(oItem.Data) = 1"));
    Log(QStringLiteral("AFMain.StartFastMCS: UBound(oItem.Data) = ") + QString::number(r.Curve.UBound()));
    Log(QStringLiteral("AFMain.StartFastMCS: data xferred, tree updated"));
}

void FastMcsMeasurementRun::End() {
    Log(QStringLiteral("AFMain.StartFastMCS: Updating controls stop"));
    Loop().End();
    McsRun::ResetAlpha(Context());
    // The boxes wait for the bar to show the run's end ("Ready", Stop released): the user reads
    // them over what the run left, not over a program that still looks busy.
    if (result.StopUnconfirmed)
        Ui::Prompt::Current().MsgBox(QStringLiteral("The Fast MCS card did not stop when asked; the counts so far are kept.\n\n"
                                                    "Please save your data and restart Kestrova."),
                                     Ui::Exclamation, QStringLiteral("Fast MCS"));
    if (complete)
        Ui::Prompt::Current().MsgBox(QStringLiteral("Fast MCS measurement complete."), Ui::Information,
                                     QStringLiteral("Fast MCS Measurement"));
    Log(QStringLiteral("AFMain.StartFastMCS: OK"));
}
