#include "FastMcsMode.h"
#include "CounterItemView.h"
#include "CTreeItem.h"
#include "MDebug.h"
#include "MGlobalsTables.h"
#include "McsRun.h"
#include "McsState.h"
#include "MeasurementTreeState.h"
#include "ModeWindow.h"
#include "Prompt.h"
#include "Tool.h"
#include "Vb.h"

using MDebug::Log;

namespace {

void FastMcsEnableTool(ModeWindow& c, const char* key, bool on) {
    if (Tool* t = c.FindTool(QString::fromLatin1(key))) t->SetEnabled(on);
}

} // namespace

void FastMcsMode::Init(const QString&, qint16) { InitFastMCS(); }

void FastMcsMode::InitFastMCS() {
    ModeWindow& c = Context();
    Log(QStringLiteral("AFMain.InitFastMCS: ..."));
    m_card.ReadSimulated();
    // The view reacting to the new item's selection must not write the item's values to the card.
    m_initSelect = true;
    McsRun::McsTree t = McsRun::AddRootAndDecay(c, QStringLiteral("Fast MCS Measurement"), true);
    m_initSelect = false;
    GetFastMCSSettingsFromReg();
    // The root carries the card's values too: selected, it shows the same channels.
    m_card.CopyInto(*t.RootItem);
    m_card.CopyInto(*t.Item);
    c.InitHardwareTree();
    Log(QStringLiteral("AFMain.InitFastMCS: tree items added"));

    for (const char* key : {"Save", "Erase", "LogLin", "FwHm", "AllTraces"}) FastMcsEnableTool(c, key, true);
    FastMcsEnableTool(c, "RevX", false);
    for (const char* key : {"TCSPCPrompt", "TCSPCDecay", "ExitSep"})
        if (Tool* tool = c.FindTool(QString::fromLatin1(key), QStringLiteral("mnuFile"))) tool->SetVisible(true);
    c.RefreshTools();
    Log(QStringLiteral("AFMain.InitFastMCS: tool bar done"));

    InitFastMCSStatusAndRate();
    Log(QStringLiteral("AFMain.InitFastMCS: initialising card"));
    InitFastMCSCard();
    FastMcsEnableTool(c, "Start", true);
    c.UpdateHardwareTree();
    Log(QStringLiteral("AFMain.InitFastMCS: OK"));
}

Mode::StartEnd FastMcsMode::Start() {
    StartFastMCS();
    return StartEnd::Full;
}

void FastMcsMode::StartFastMCS() {
    ModeWindow& c = Context();
    Log(QStringLiteral("AFMain.StartFastMCS: ..."));
    const std::shared_ptr<CTreeItem> item = McsRun::CurrentItem(c);
    if (!item) return;
    const qint32 hItem = c.Tree().hCurrentItem;
    // Without a sweep preset a measurement is never complete: it may always go on.
    if (item->FMCS_lSweeps != 0 && item->FMCS_lSweepsRemaining == 0 && item->DataValid()) {
        Ui::Prompt::Current().MsgBox(QStringLiteral("This measurement is already complete."), Ui::Information, QStringLiteral("Fast MCS"));
        return;
    }
    if (!Loop().Begin(QStringLiteral("Acquiring ..."))) return;
    const qint32 card = c.Mcs().fastMCSmode;
    c.SetStatusPanel(QStringLiteral("TCAL"),
                     QStringLiteral("Range: ") +
                         MGlobals::FormatTime(FastMcsAcquisition::GetFastMCSCal(card, item->FMCS_iDwellIndex) * item->FMCS_iRange, 2),
                     QString(), false, true);
    McsRun::SetNodeIcon(c, hItem, QStringLiteral("FRAME1"));
    McsRun::RecordStart(c, *item);

    m_run = std::make_unique<FastMcsAcquisition>(c, card, m_card.Simulated(), c.Mcs().alFMCSData);
    FastMcsAcquisition::Request q;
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
    const FastMcsAcquisition::Result r = m_run->Run(q);
    if (r.Erased) {
        const qint32 f = q.SweepPreset;
        if (r.StopUnconfirmed) {
            Ui::Prompt::Current().MsgBox(QStringLiteral("The Fast MCS card did not stop when asked; the counts so far are kept.\n\n"
                                                        "Please save your data and restart Kestrova."),
                                         Ui::Exclamation, QStringLiteral("Fast MCS"));
        }
        if (f == 0) {
            // No preset: nothing is left to do, and nothing makes the measurement complete.
            item->FMCS_lSweepsRemaining = 0;
        } else if (r.Sweeps >= f) {
            Log(QStringLiteral("AFMain.StartFastMCS: measurement complete OK"));
            Ui::Prompt::Current().MsgBox(QStringLiteral("Fast MCS measurement complete."), Ui::Information,
                                         QStringLiteral("Fast MCS Measurement"));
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
    } else {
        // Nothing was measured; an item that holds an earlier run's counts still shows them.
        McsRun::SetNodeIcon(c, hItem, item->DataValid() ? QStringLiteral("TICK") : QStringLiteral("CROSS"));
    }
    Log(QStringLiteral("AFMain.StartFastMCS: Updating controls stop"));
    Loop().End();
    McsRun::ResetAlpha(c);
    Log(QStringLiteral("AFMain.StartFastMCS: OK"));
}

Mode::StopEnd FastMcsMode::Stop() {
    StopFastMCS();
    return HostDrivenMode::Stop();
}

void FastMcsMode::StopFastMCS() {
    if (m_run) {
        m_run->Stop();
        return;
    }
    // No run of this mode yet: halt the card all the same.
    FastMcsAcquisition(Context(), Context().Mcs().fastMCSmode, m_card.Simulated(), Context().Mcs().alFMCSData).Stop();
}

void FastMcsMode::ItemClick(qint32 hItem, bool rightButton) { HandleFastMCSClick(hItem, rightButton); }

void FastMcsMode::HandleFastMCSClick(qint32 hItem, bool rightButton) {
    ModeWindow& c = Context();
    if (!rightButton && hItem == c.Tree().hCurrentItem) return;
    if (!rightButton && ClickOwnNode(hItem)) return;
    const CounterItemView::Frame f = CounterItemView::Begin(
        c, hItem, rightButton, QStringLiteral("AFMain.HandleFastMCSClick"),
        [](const CTreeItem& item, bool) { return item.CanAcquire(); }, false);
    if (!f.Draw) return;
    CounterItemView::DrawCurve(c, *f.Item);
    const CTreeItem& item = *f.Item;
    c.SetInfoPanel(QStringLiteral("RT"), QStringLiteral("Sweeps elapsed: ") +
                                             QString::number(item.FMCS_lSweeps - item.FMCS_lSweepsRemaining) +
                                             QStringLiteral(" of ") + QString::number(item.FMCS_lSweeps) + QStringLiteral("  "));
    if (!m_initSelect && !m_card.Simulated()) m_card.ApplyToCard(item);
    c.UpdateHardwareTree();
}

void FastMcsMode::TreeEmptyAreaMenu() { Context().PopupBand(QStringLiteral("mnuTCSPCNew")); }

void FastMcsMode::Save() {
    Log(QStringLiteral("AFMain.SaveFile: current mode is ") + Row().DisplayName());
    Log(SaveLogLine());
    Context().SavePair();
}
