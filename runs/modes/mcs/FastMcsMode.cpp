/*
 * Sets up the Fast MCS mode and answers its Start, Stop, tree clicks, empty-area menu and Save.
 * Init builds the root and decay items, reads the stored settings and copies the card's values
 * into both items, then sets the tools, status and rate panels and the card, and enables Start
 * last. Start runs a FastMcsMeasurementRun's steps in their fixed order, and a refused step ends
 * it early. Stop halts the acquisition the mode holds in m_run, or a fresh one over the shared
 * data when there is none.
 */
#include "FastMcsMode.h"
#include "FastMcsMeasurementRun.h"
#include "CounterItemView.h"
#include "CTreeItem.h"
#include "MDebug.h"
#include "MGlobalsTables.h"
#include "McsRun.h"
#include "McsState.h"
#include "MeasurementTreeState.h"
#include "ModeWindow.h"
#include "Tool.h"
#include "Vb.h"

using MDebug::Log;

namespace {

// A key with no matching tool is skipped without a message.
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
    // Read before the CopyInto calls below, so both items receive the stored values.
    GetFastMCSSettingsFromReg();
    // The root carries the card's values too: selected, it shows the same channels.
    m_card.CopyInto(*t.RootItem);
    m_card.CopyInto(*t.Item);
    c.InitHardwareTree();
    Log(QStringLiteral("AFMain.InitFastMCS: tree items added"));

    // Tools shared with the other counter modes: the display and file tools are on, and RevX is
    // off in this mode.
    for (const char* key : {"Save", "Erase", "LogLin", "FwHm", "AllTraces"}) FastMcsEnableTool(c, key, true);
    FastMcsEnableTool(c, "RevX", false);
    // These are looked up under mnuFile and only made visible; their enabled state is left as it
    // is.
    for (const char* key : {"TCSPCPrompt", "TCSPCDecay", "ExitSep"})
        if (Tool* tool = c.FindTool(QString::fromLatin1(key), QStringLiteral("mnuFile"))) tool->SetVisible(true);
    c.RefreshTools();
    Log(QStringLiteral("AFMain.InitFastMCS: tool bar done"));

    InitFastMCSStatusAndRate();
    Log(QStringLiteral("AFMain.InitFastMCS: initialising card"));
    InitFastMCSCard();
    // Start is enabled only after the card set-up has run, so a run cannot begin on a card that is
    // not yet set up.
    FastMcsEnableTool(c, "Start", true);
    c.UpdateHardwareTree();
    Log(QStringLiteral("AFMain.InitFastMCS: OK"));
}

Mode::StartEnd FastMcsMode::Start() {
    StartFastMCS();
    // Full is returned even when the run refused to begin.
    return StartEnd::Full;
}

void FastMcsMode::StartFastMCS() {
    FastMcsMeasurementRun run(*this);
    // SelectItem fails with no current item or a complete one, and Begin fails while another run
    // holds the loop; either way End is skipped as well.
    if (!run.SelectItem() || !run.Begin()) return;
    run.Acquire();
    run.Keep();
    run.End();
}

Mode::StopEnd FastMcsMode::Stop() {
    StopFastMCS();
    // The mode's own halt comes first, then the base class's Stop gives the result.
    return HostDrivenMode::Stop();
}

void FastMcsMode::StopFastMCS() {
    if (m_run) {
        // Only the card is halted: the run that owns this acquisition goes on to Keep and End.
        m_run->Stop();
        return;
    }
    // No run of this mode yet: halt the card all the same.
    FastMcsAcquisition(Context(), Context().Mcs().fastMCSmode, m_card.Simulated(), Context().Mcs().alFMCSData).Stop();
}

void FastMcsMode::ItemClick(qint32 hItem, bool rightButton) { HandleFastMCSClick(hItem, rightButton); }

void FastMcsMode::HandleFastMCSClick(qint32 hItem, bool rightButton) {
    ModeWindow& c = Context();
    // A right click passes even on the item already shown.
    if (!rightButton && hItem == c.Tree().hCurrentItem) return;
    // The base version returns false, so every click reaches the curve view here.
    if (!rightButton && ClickOwnNode(hItem)) return;
    const CounterItemView::Frame f = CounterItemView::Begin(
        c, hItem, rightButton, QStringLiteral("AFMain.HandleFastMCSClick"),
        [](const CTreeItem& item, bool) { return item.CanAcquire(); }, false);
    if (!f.Draw) return;
    CounterItemView::DrawCurve(c, *f.Item);
    const CTreeItem& item = *f.Item;
    // Elapsed is total minus remaining: 1000 sweeps with 250 remaining shows "Sweeps elapsed: 750
    // of 1000".
    c.SetInfoPanel(QStringLiteral("RT"), QStringLiteral("Sweeps elapsed: ") +
                                             QString::number(item.FMCS_lSweeps - item.FMCS_lSweepsRemaining) +
                                             QStringLiteral(" of ") + QString::number(item.FMCS_lSweeps) + QStringLiteral("  "));
    // The card is written only outside the set-up's own selection and only when it is not
    // simulated.
    if (!m_initSelect && !m_card.Simulated()) m_card.ApplyToCard(item);
    c.UpdateHardwareTree();
}

void FastMcsMode::TreeEmptyAreaMenu() { Context().PopupBand(QStringLiteral("mnuTCSPCNew")); }

void FastMcsMode::Save() {
    Log(QStringLiteral("AFMain.SaveFile: current mode is ") + Row().DisplayName());
    Log(SaveLogLine());
    Context().SavePair();
}
