// The MCA-3 MCS run's steps: the card loaded with the item's properties (and its earlier
// counts when continued), polled on its ticks until it stops, and the curve into the item.
#include "Mca3McsRun.h"
#include "CDAQCard.h"
#include "CTreeItem.h"
#include "Clock.h"
#include "ICardDriver.h"
#include "MDebug.h"
#include "MGlobalsRoutines.h"
#include "McsState.h"
#include "MeasurementTreeState.h"
#include "ModeWindow.h"
#include "Prompt.h"
#include "RunGuard.h"
#include "ScanLoop.h"
#include "Vb.h"
#include <algorithm>

using MDebug::Log;

Mca3McsRun::Mca3McsRun(Mca3McsMode& mode) : m_mode(mode) {}

ModeWindow& Mca3McsRun::Context() { return m_mode.Context(); }
ScanLoop& Mca3McsRun::Loop() { return m_mode.Loop(); }

bool Mca3McsRun::SelectItem() {
    ModeWindow& c = Context();
    Log(QStringLiteral("AFMain.StartMCA3MCS"));
    item = McsRun::CurrentItem(c);
    if (!item) return false;
    hItem = c.Tree().hCurrentItem;
    if (item->MCA3MCS_lSweepsRemaining < 1 && item->MCA3MCS_lSweeps != 0 && item->DataValid()) {
        Ui::Prompt::Current().MsgBox(QStringLiteral("This measurement is already complete."), Ui::Information, QStringLiteral("MCA3 MCS"));
        return false;
    }
    return true;
}

bool Mca3McsRun::FindCard() {
    card = m_mode.m_simulated ? nullptr : m_mode.Card();
    if (!m_mode.m_simulated && !card) {
        Log(QStringLiteral("AFMain.StartMCA3MCS: no MCA3 card"), MDebug::Warning);
        Ui::Prompt::Current().MsgBox(QStringLiteral("There is no MCA3 card to acquire with."), Ui::Information, QStringLiteral("MCA3 MCS"));
        return false;
    }
    return true;
}

bool Mca3McsRun::Begin() {
    ModeWindow& c = Context();
    if (!Loop().Begin(QStringLiteral("Acquiring ..."))) return false;
    m_mode.m_stopRequest = false;
    m_mode.m_haltAskedNs = -1;
    stopUnconfirmed = false;
    frame = 1;
    McsRun::SetNodeIcon(c, hItem, QStringLiteral("FRAME1"));
    continuing = item->DataValid();
    McsRun::RecordStart(c, *item);
    return true;
}

void Mca3McsRun::LoadCard() {
    ModeWindow& c = Context();
    if (card) {
        Log(QStringLiteral("AFMain.StartMCA3MCS: erasing card..."));
        card->EraseCard();
        Log(QStringLiteral("AFMain.StartMCA3MCS: erase OK"));
    }
    Log(QStringLiteral("AFMain.StartMCA3MCS: writing the measurement properties to the card"));
    range = std::max<qint32>(1, item->MCA3MCS_iRange);
    if (card) {
        card->SetDwellTimeIndex(item->MCA3MCS_lDwellIndex);
        c.Card()->setADCSize(static_cast<qint16>(range));
        card->SetRunTimePreset(0);
        card->SetPeakPreset(item->MCA3MCS_lPeakPreset);
        // The card's sweep counter goes on from the sweeps already done.
        card->SetSweeps(item->MCA3MCS_lSweepsComplete);
    }
    Log(QStringLiteral("AFMain.StartMCA3MCS: card dwell index set to ") + QString::number(item->MCA3MCS_lDwellIndex));
    Log(QStringLiteral("AFMain.StartMCA3MCS: card dwell time set to ") + QString::number(25 * item->MCA3MCS_lDwellIndex));
    Log(QStringLiteral("AFMain.StartMCA3MCS: card range set to ") + QString::number(range));
    Log(QStringLiteral("AFMain.StartMCA3MCS: MMCA3.RuntimePreset set to 0"));
}

void Mca3McsRun::LoadCounts() {
    data = VbArray<qint32>(1, range);
    Log(QStringLiteral("AFMain.StartMCA3MCS: LBound(alMCA3MCSData) = 1"));
    Log(QStringLiteral("AFMain.StartMCA3MCS: UBound(alMCA3MCSData) = ") + QString::number(range));
    toRun = item->MCA3MCS_lSweeps;
    if (continuing) {
        toRun = item->MCA3MCS_lSweepsRemaining;
        const VbArray<float> old = item->Data();
        if (old.IsDimensioned()) {
            Log(QStringLiteral("AFMain.StartMCA3MCS: LBound(arLocData) = ") + QString::number(old.LBound()));
            Log(QStringLiteral("AFMain.StartMCA3MCS: UBound(arLocData) = ") + QString::number(old.UBound()));
            for (qint32 i = 1; i <= range; ++i)
                if (i >= old.LBound() && i <= old.UBound()) data(i) = Vb::CLng(old(i));
        }
    }
}

void Mca3McsRun::StartCard() {
    // The MCA-3 card starts here, not through the common card start: the run's end refuses it
    // here as it does there (the run then ends at its first tick, the card never started).
    if (RunGuard::RefusesStart(QStringLiteral("AFMain.StartMCA3MCS"))) return;
    Log(QStringLiteral("AFMain.StartMCA3MCS: setting sweeps preset"));
    // The card compares its own count, continued from the sweeps done, with the total.
    if (card) card->SetSweepsPreset(item->MCA3MCS_lSweeps);
    Log(QStringLiteral("AFMain.StartMCA3MCS: card sweeps preset set to ") + QString::number(item->MCA3MCS_lSweeps));
    if (continuing) {
        Log(QStringLiteral("AFMain.StartMCA3MCS: calling Let Data"));
        if (card) card->LoadItemData(item->Data());
        Log(QStringLiteral("AFMain.StartMCA3MCS: Let data complete"));
        Log(QStringLiteral("AFMain.StartMCA3MCS: Restarting..."));
    }
    if (card) card->StartAcquire();
    Log(continuing ? QStringLiteral("AFMain.StartMCA3MCS: restarted") : QStringLiteral("AFMain.StartMCA3MCS: started"));
    m_mode.LogCardState(card);
}

qint32 Mca3McsRun::CursorChannel(double& x) {
    ModeWindow& c = Context();
    double y = 0.0;
    McsRun::ActiveCursor(c, x, y);
    const qint32 at = Vb::CLng(x);
    return (at >= 1 && at <= range) ? at : 0;
}

void Mca3McsRun::Acquire() {
    display.emplace(250);
    alphaTick.emplace(5000);
    alpha = McsRun::Alpha();
    lMax = 0, maxChannel = 0;
    j = 0;
    done = false;
    while (!done) Tick();
}

void Mca3McsRun::Tick() {
    Context().Yield();
    // The card's poll draws its whole histogram: the counts, the curve and the figures follow
    // the display tick (the one that ends the run included), not every pass of the wait.
    if (!display->Due()) return;
    DisplayTick();
    ReadCounts();
    ShowFigures();
}

void Mca3McsRun::DisplayTick() {
    ModeWindow& c = Context();
    frame = McsRun::NextFrame(c, hItem, frame);
    if (!card) {
        for (qint32 i = 1; i <= range; ++i) ++data(i);
        ++j;
        const qint32 n = item->MCA3MCS_lSweepsRemaining != 0
                             ? item->MCA3MCS_lSweeps + j - item->MCA3MCS_lSweepsRemaining
                             : j;
        c.SetInfoPanel(QStringLiteral("RT"), QStringLiteral("Sweep: ") + QString::number(n) + QStringLiteral(" of ") +
                                                 QString::number(item->MCA3MCS_lSweeps) + QStringLiteral("  "));
        item->MCA3MCS_lSweepsComplete = n;
        if (toRun != 0 && j >= toRun) done = true;
        if (m_mode.m_stopRequest) done = true;
    } else {
        m_mode.LogCardState(card);
        const qint32 cardSweeps = card->Sweeps();
        if (item->MCA3MCS_lSweeps != 0) {
            const qint32 n = item->MCA3MCS_lSweepsRemaining != 0 ? std::min(item->MCA3MCS_lSweepsComplete, item->MCA3MCS_lSweeps)
                                                                 : cardSweeps;
            c.SetInfoPanel(QStringLiteral("RT"), QStringLiteral("Sweep: ") + QString::number(n) + QStringLiteral(" of ") +
                                                     QString::number(item->MCA3MCS_lSweeps) + QStringLiteral("  "));
        } else {
            c.SetInfoPanel(QStringLiteral("RT"), QStringLiteral("Sweep: ") + QString::number(cardSweeps));
        }
        item->MCA3MCS_lSweepsComplete = cardSweeps;
        done = !card->IsRunning();
    }
    // Stop, Abort and Finish all end the run through the card's stop.
    if (!done && Loop().StopRequested() && m_mode.m_haltAskedNs < 0) {
        m_mode.StopMCA3MCS();
        if (!card) done = m_mode.m_stopRequest;
    }
    // A card that still runs after its halt would hold the program for good: after the
    // grace time the run ends with the counts it has.
    if (!done && m_mode.m_haltAskedNs >= 0 &&
        Clock::Current().MonotonicNs() - m_mode.m_haltAskedNs >= Mca3McsMode::StopGraceMs * 1000000) {
        Log(QStringLiteral("AFMain.StartMCA3MCS: the card did not stop within ") + QString::number(Mca3McsMode::StopGraceMs / 1000) +
                QStringLiteral(" s of its halt, the run ends without it"),
            MDebug::Warning);
        stopUnconfirmed = true;
        done = true;
    }
    if (!done && item->MCA3MCS_lPeakPreset != 0) {
        double x = 0.0;
        const qint32 at = CursorChannel(x);
        const double adc = c.Card() ? c.Card()->ADCSize() : 0;
        if (x > 8 && x < adc - 8 && at != 0) {
            if (data(at) >= item->MCA3MCS_lPeakPreset) {
                Log(QStringLiteral("AFMain.StartMCA3MCS: lMax >=cursor peak preset, lMax = ") + QString::number(lMax));
                m_mode.StopMCA3MCS();
            }
        } else if (lMax >= item->MCA3MCS_lPeakPreset) {
            Log(QStringLiteral("AFMain.StartMCA3MCS: lMax >=peak preset, lMax = ") + QString::number(lMax));
            m_mode.StopMCA3MCS();
        }
    }
}

void Mca3McsRun::ReadCounts() {
    if (card) {
        card->Poll();
        const VbArray<float> now = card->Data();
        if (now.IsDimensioned())
            for (qint32 i = 1; i <= range; ++i) {
                const qint32 k = now.LBound() + i - 1;
                if (k <= now.UBound()) data(i) = Vb::CLng(now(k));
            }
    }
}

void Mca3McsRun::ShowFigures() {
    ModeWindow& c = Context();
    MGlobals::FindMaxLong(data, lMax, maxChannel);
    McsRun::ShowPeakAndCursor(c, maxChannel, lMax);
    const qint16 w = static_cast<qint16>(McsRun::LongSetting(QStringLiteral("Settings\\MCS"), QStringLiteral("W"), 10));
    c.Mcs().iMCSW = w;
    const double sweeps = card ? card->Sweeps() : item->MCA3MCS_lSweepsComplete;
    double x = 0.0;
    const qint32 at = CursorChannel(x);
    const double cursorCounts = at ? data(at) : 0.0;
    if (alpha.Ready(sweeps, lMax) && item->MCA3MCS_lDwellIndex > 0) {
        const double d = w / (25.0 * item->MCA3MCS_lDwellIndex);
        const double atC = alpha.AtCursor(sweeps, cursorCounts, d);
        McsRun::ShowAlpha(c, alpha.AtPeak(sweeps, lMax, d), &atC);
        if (alphaTick->Due()) alpha.Rebase(sweeps, lMax, cursorCounts);
    }
}

void Mca3McsRun::End() {
    ModeWindow& c = Context();
    m_mode.m_stopRequest = false;
    m_mode.m_haltAskedNs = -1;

    bool complete = false;
    const qint32 done_ = card ? card->Sweeps() : item->MCA3MCS_lSweepsComplete;
    if (item->MCA3MCS_lSweeps != 0) {
        if (done_ < item->MCA3MCS_lSweeps) {
            item->MCA3MCS_lSweepsRemaining = item->MCA3MCS_lSweeps - done_;
            Log(QStringLiteral("AFMain.StartMCA3MCS: acquisition was stopped, measurement not complete, remaining sweeps = ") +
                QString::number(item->MCA3MCS_lSweepsRemaining));
        } else {
            Log(QStringLiteral("AFMain.StartMCA3MCS: measurement complete OK"));
            complete = true;
            item->MCA3MCS_lSweepsRemaining = 0;
        }
    } else {
        item->MCA3MCS_lSweepsRemaining = 0;
    }
    VbArray<float> curve(1, range);
    for (qint32 i = 1; i <= range; ++i) curve(i) = static_cast<float>(data(i));
    Log(QStringLiteral("AFMain.StartMCA3MCS: LBound(alData) = 1"));
    Log(QStringLiteral("AFMain.StartMCA3MCS: UBound(alData) = ") + QString::number(range));
    McsRun::StoreCurve(c, hItem, *item, curve);
    // The sample's lifetime in the sweep's own time: a channel is the dwell index's 25 ns steps.
    McsRun::StoreEstimate(c, *item, static_cast<float>(25.0 * item->MCA3MCS_lDwellIndex));
    McsRun::ShowEstimate(c, *item);
    Log(QStringLiteral("AFMain.StartMCA3MCS: LBound(oItem.Data) = 1"));
    Log(QStringLiteral("AFMain.StartMCA3MCS: UBound(oItem.Data) = ") + QString::number(range));
    Log(QStringLiteral("AFMain.StartMCA3MCS: data xferred, tree updated"));
    Log(QStringLiteral("AFMain.StartMCA3MCS: Updating controls stop"));
    // The shutter opened for the run does not stay open over an idle instrument.
    McsRun::SetShutter(c, 3);
    Loop().End();
    // The sweep panel showed the count of the tick before the card stopped: the item's own.
    c.UpdateInfoBar();
    McsRun::ResetAlpha(c);
    // The boxes wait for the bar to show the run's end (its last sweep count, the estimate, Stop
    // released): the user reads them over what the run left, not over its last tick.
    if (stopUnconfirmed)
        Ui::Prompt::Current().MsgBox(QStringLiteral("The MCA3 card did not stop when asked; the counts so far are kept.\n\n"
                                                    "Please save your data and restart Kestrova."),
                                     Ui::Exclamation, QStringLiteral("MCA3 MCS"));
    if (complete)
        Ui::Prompt::Current().MsgBox(QStringLiteral("MCA3 MCS measurement complete."), Ui::Information,
                                     QStringLiteral("MCA3 MCS Measurement"));
    Log(QStringLiteral("AFMain.StartMCA3MCS: OK"));
}
