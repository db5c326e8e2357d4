/*
 * Sets up the MCS mode of the MCA-3 card and answers its Start, Stop, tree clicks, menu and Save.
 * Init reads dwell, range, sweeps, peak preset, start and stop types and the simulation switch
 * from Settings\MCA3MCS. It builds the tree, selects the decay with the card writes held back,
 * programs the card when there is one, and gives both items the same values. Start runs a
 * Mca3McsRun's steps in order, and any failed check ends it. Stop notes when the halt was first
 * asked, then stops the simulation by flag or the card by its driver, and sets the shutter.
 */
#include "Mca3McsMode.h"
#include "Mca3McsRun.h"
#include "CounterItemView.h"
#include "CDAQCard.h"
#include "CTreeItem.h"
#include "Clock.h"
#include "ICardDriver.h"
#include "MDebug.h"
#include "MGlobalsSettings.h"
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

const QString kMca3McsSection = QStringLiteral("Settings\\MCA3MCS");

void Mca3McsEnableTool(ModeWindow& c, const char* key, bool on) {
    if (Tool* t = c.FindTool(QString::fromLatin1(key))) t->SetEnabled(on);
}

// The "True"/"False" text the log lines use.
QString Mca3McsBool(bool v) { return v ? QStringLiteral("True") : QStringLiteral("False"); }

} // namespace

// Null when the window has no DAQ card; every caller here checks it.
IMCA3Driver* Mca3McsMode::Card() {
    CDAQCard* card = Context().Card();
    return card ? card->MCA3Driver() : nullptr;
}

void Mca3McsMode::Init(const QString&, qint16) {
    InitMCA3MCS();
    // The run's lifetime estimate is shown there.
    Context().ShowInfoPanel(QStringLiteral("LIFETIME"), true);
}

void Mca3McsMode::InitMCA3MCS() {
    ModeWindow& c = Context();
    Log(QStringLiteral("AFMain.InitMCA3MCS: ..."));
    // Not const: raised to the card's minimum below.
    qint32 dwell = McsRun::LongSetting(kMca3McsSection, QStringLiteral("DwellIndex"), 4);
    c.Mcs().sMCSDwellUnits = McsRun::TextSetting(kMca3McsSection, QStringLiteral("DwellUnits"), QStringLiteral("ns"));
    Log(QStringLiteral("AFMain.InitMCA3MCS: registry dwell units: ") + c.Mcs().sMCSDwellUnits);
    const qint32 range = McsRun::LongSetting(kMca3McsSection, QStringLiteral("Range"), 1024);
    const qint32 sweeps = McsRun::LongSetting(kMca3McsSection, QStringLiteral("Sweeps"), 100000);
    const qint32 peak = McsRun::LongSetting(kMca3McsSection, QStringLiteral("PeakPreset"), 0);
    // StartType maps stored 2 to 0 and any other code to 1: the default 8 gives 1, and StopType's
    // default 1 gives 0.
    const qint32 startType = StartType(McsRun::LongSetting(kMca3McsSection, QStringLiteral("Start"), 8));
    const qint32 stopType = StopType(McsRun::LongSetting(kMca3McsSection, QStringLiteral("Stop"), 1));
    m_simulated = McsRun::BoolSetting(kMca3McsSection, QStringLiteral("Debug"), false);
    c.Mcs().fMCA3MCSSimulated = m_simulated;

    McsRun::McsTree t = McsRun::AddRootAndDecay(c, QStringLiteral("MCS Measurement (MCA3)"), false);
    t.Item->SetCanComment(false);
    c.InitHardwareTree();
    // The item view reacting to this selection must not write the item's values to the card.
    m_initSelect = true;
    // Cleared so the click below is not dropped by the handler's "item already shown" test.
    c.Tree().hCurrentItem = 0;
    HandleMCA3MCSClick(t.Decay, false);
    m_initSelect = false;
    Log(QStringLiteral("AFMain.InitMCA3MCS: tree items added"));

    for (const char* key : {"Save", "Erase", "LogLin", "FwHm", "AllTraces"}) Mca3McsEnableTool(c, key, true);
    Mca3McsEnableTool(c, "RevX", false);
    for (const char* key : {"TCSPCPrompt", "TCSPCDecay", "ExitSep"})
        if (Tool* tool = c.FindTool(QString::fromLatin1(key), QStringLiteral("mnuFile"))) tool->SetVisible(true);
    c.RefreshTools();
    Log(QStringLiteral("AFMain.InitMCA3MCS: tool bar done"));

    c.SetStatusPanel(QStringLiteral("TCAL"), QString(), QString(), false, false);
    McsRun::ResetAlpha(c);
    Log(QStringLiteral("AFMain.InitMCA3MCS: status bar done"));
    // Rate panels RATE1 to RATE6 are cleared and shown, matching the six ratemeter channels.
    for (int i = 1; i <= 6; ++i) c.SetRatePanel(QStringLiteral("RATE") + QString::number(i), QString(), true);
    c.SetRatemeterChannels(QStringLiteral("123456"));
    McsRun::SetXRange(c, range);
    c.UpdateInfoBar();
    Log(QStringLiteral("AFMain.InitMCA3MCS: info bar done"));
    c.UpdateStatusBar(QString());

    Log(QStringLiteral("AFMain.InitMCA3MCS: setting up the MCA3 card..."));
    // The simulation never touches the driver, even when a card is present.
    IMCA3Driver* card = m_simulated ? nullptr : Card();
    if (!m_simulated) {
        // The card's shortest dwell is 4 steps (100 ns).
        if (dwell < 4) dwell = 4;
        if (card) {
            // The values the settings hold, given back to the card with the range records that
            // follow them: the program's own, not a change the user made.
            const MGlobals::ProgramSettingWrite recovered;
            card->SetCardMode(1);
            card->SetDwellTimeIndex(dwell);
            c.Card()->setADCSize(static_cast<qint16>(range));
            // LLD and ULD come from the DAQCard\MCA3 section; with no stored ULD it takes that
            // section's Range, 4096 by default.
            card->SetLLD(static_cast<qint16>(McsRun::LongSetting(QStringLiteral("DAQCard\\MCA3"), QStringLiteral("LLD"), 2)));
            const qint32 adcRange = McsRun::LongSetting(QStringLiteral("DAQCard\\MCA3"), QStringLiteral("Range"), 4096);
            card->SetULD(static_cast<qint16>(McsRun::LongSetting(QStringLiteral("DAQCard\\MCA3"), QStringLiteral("ULD"), adcRange)));
            card->SetSweepsPreset(sweeps);
            card->SetPeakPreset(peak);
            card->SetMCASignalType(startType, stopType);
        } else {
            Log(QStringLiteral("AFMain.InitMCA3MCS: no MCA3 card to set up"), MDebug::Warning);
        }
    }
    // The root carries the card's values too: selected, it shows the same channels.
    for (CTreeItem* item : {t.Item.get(), t.RootItem.get()}) {
        // Remaining starts equal to the total and complete at 0, so Start treats the new item as a
        // fresh measurement, not a complete one.
        item->MCA3MCS_lDwellIndex = dwell;
        item->MCA3MCS_iRange = static_cast<qint16>(range);
        item->MCA3MCS_lSweeps = sweeps;
        item->MCA3MCS_lSweepsRemaining = sweeps;
        item->MCA3MCS_lPeakPreset = peak;
        item->MCA3MCS_lSweepsComplete = 0;
    }
    // The zoom panel gives the X range in the item's dwell time: shown again now the item has it.
    c.UpdateInfoBar();
    c.UpdateHardwareTree();
    Log(QStringLiteral("AFMain.InitMCA3MCS: OK"));
}

void Mca3McsMode::LogCardState(IMCA3Driver* card) {
    // Nothing is logged when there is no card, as in the simulation.
    if (!card) return;
    const QString p = QStringLiteral("AFMain.StartMCA3MCS: MMCA3.");
    Log(p + QStringLiteral("DwellTimeIndex = ") + QString::number(card->DwellTimeIndex()));
    Log(p + QStringLiteral("IsRunning = ") + Mca3McsBool(card->IsRunning()));
    Log(p + QStringLiteral("runtime = ") + Vb::CStr(card->RunTime()));
    Log(p + QStringLiteral("RuntimePreset = ") + QString::number(card->RunTimePreset()));
    Log(p + QStringLiteral("Sweeps = ") + QString::number(card->Sweeps()));
    Log(p + QStringLiteral("SweepsPreset = ") + QString::number(card->SweepsPreset()));
    Log(p + QStringLiteral("PeakPreset = ") + QString::number(card->PeakPreset()));
}

Mode::StartEnd Mca3McsMode::Start() {
    StartMCA3MCS();
    return StartEnd::Full;
}

void Mca3McsMode::StartMCA3MCS() {
    Mca3McsRun run(*this);
    if (!run.SelectItem()) return;
    if (!run.FindCard()) return;
    if (!run.Begin()) return;
    run.LoadCard();
    // Runs after LoadCard, which sets the range that sizes the counts array.
    run.LoadCounts();
    run.StartCard();
    run.Acquire();
    run.End();
}

Mode::StopEnd Mca3McsMode::Stop() {
    StopMCA3MCS();
    return HostDrivenMode::Stop();
}

void Mca3McsMode::StopMCA3MCS() {
    // Only the first halt is timed, so a repeated Stop does not restart the run's StopGraceMs wait
    // of 10 s.
    if (m_haltAskedNs < 0) m_haltAskedNs = Clock::Current().MonotonicNs();
    if (m_simulated) {
        // Without a card, the flag ends the run's loop at its next display tick.
        m_stopRequest = true;
    } else if (IMCA3Driver* card = Card()) {
        // A refusal is only logged: the run keeps polling, and the grace time ends it if the card
        // runs on.
        if (!card->StopAcquire())
            Log(QStringLiteral("AFMain.StopMCA3MCS: StopAcquire returned ") + Mca3McsBool(false), MDebug::Warning);
    }
    // The shutter is set whether or not a card answered.
    McsRun::SetShutter(Context(), 3);
}

void Mca3McsMode::ItemClick(qint32 hItem, bool rightButton) { HandleMCA3MCSClick(hItem, rightButton); }

void Mca3McsMode::HandleMCA3MCSClick(qint32 hItem, bool rightButton) {
    ModeWindow& c = Context();
    // A right click passes even on the item already shown.
    if (!rightButton && hItem == c.Tree().hCurrentItem) return;
    const CounterItemView::Frame f = CounterItemView::Begin(
        c, hItem, rightButton, QStringLiteral("AFMain.HandleMCA3MCSClick"),
        [](const CTreeItem& item, bool) { return item.CanAcquire(); }, false);
    if (!f.Draw) return;
    CounterItemView::DrawCurve(c, *f.Item);
    const CTreeItem& item = *f.Item;
    Log(QStringLiteral("AFMain.HandleMCA3MCSClick: sweeps= ") + QString::number(item.MCA3MCS_lSweeps));
    Log(QStringLiteral("AFMain.HandleMCA3MCSClick: remaining sweeps = ") + QString::number(item.MCA3MCS_lSweepsRemaining));
    // A total of 100000 with 40000 remaining shows "60000 of 100000"; with no total, the completed
    // count is shown instead.
    if (item.MCA3MCS_lSweeps != 0) {
        c.SetInfoPanel(QStringLiteral("RT"), QStringLiteral("Sweeps elapsed: ") +
                                                 QString::number(item.MCA3MCS_lSweeps - item.MCA3MCS_lSweepsRemaining) +
                                                 QStringLiteral(" of ") + QString::number(item.MCA3MCS_lSweeps) +
                                                 QStringLiteral("  "));
    } else {
        c.SetInfoPanel(QStringLiteral("RT"),
                       QStringLiteral("Sweeps elapsed: ") + QString::number(item.MCA3MCS_lSweepsComplete) + QStringLiteral(" "));
        Log(QStringLiteral("AFMain.HandleMCA3MCSClick: sweeps complete= ") + QString::number(item.MCA3MCS_lSweepsComplete));
    }
    McsRun::ShowEstimate(c, item);
    // Not during the set-up's own selection, which comes before the items have their values, and
    // never in the simulation.
    if (!m_initSelect && !m_simulated) {
        Log(QStringLiteral("AFMain.HandleMCA3MCSClick: applying values to the card"));
        if (IMCA3Driver* card = Card()) {
            // The decay's own values given to the card, with the range records that follow them:
            // a state the program sets, unless it is part of a change the user is making.
            const MGlobals::StateSettingWrite state;
            card->SetDwellTimeIndex(item.MCA3MCS_lDwellIndex);
            card->SetADCSize(item.MCA3MCS_iRange);
            card->SetSweeps(item.MCA3MCS_lSweeps);
        }
    }
    c.UpdateHardwareTree();
}

void Mca3McsMode::TreeEmptyAreaMenu() { Context().PopupBand(QStringLiteral("mnuTCSPCNew")); }

void Mca3McsMode::Save() {
    Log(QStringLiteral("AFMain.SaveFile: current mode is ") + Row().DisplayName());
    Log(QStringLiteral("AFMain.SaveFile: MCA3MCS mode"));
    Context().SavePair();
}
