#include "FastMcsMode.h"
#include "CounterItemView.h"
#include "CTreeItem.h"
#include "MDebug.h"
#include "MGlobalsTables.h"
#include "McsRun.h"
#include "McsState.h"
#include "MeasurementTreeState.h"
#include "ModeContext.h"
#include "Prompt.h"
#include "Tool.h"
#include "Vb.h"

using MDebug::Log;

namespace {

const QString kFastSection = QStringLiteral("Settings\\FastMCS");

void FastMcsEnableTool(ModeContext& c, const char* key, bool on) {
    if (Tool* t = c.FindTool(QString::fromLatin1(key))) t->SetEnabled(on);
}

} // namespace

void FastMcsMode::Init(const QString&, qint16) { InitFastMCS(); }

void FastMcsMode::GetFastMCSSettingsFromReg() {
    McsState& m = Context().Mcs();
    const qint32 card = m.fastMCSmode;
    const QString p = QStringLiteral("AFMain.InitFastMCS: ");
    if (card < 1 || card > 3) {
        Log(p + QStringLiteral("getting previous settings, Mode unknown ") + QString::number(card), MDebug::Warning);
        return;
    }
    if (card == 2) Log(p + QStringLiteral("P7887 mode"));
    if (card == 3) Log(p + QStringLiteral("P7888 mode"));
    qint32 index = McsRun::LongSetting(kFastSection, QStringLiteral("DwellIndex"), 0);
    Log(p + QStringLiteral("registry dwell time: ") + QString::number(index));
    m.sMCSDwellUnits = McsRun::TextSetting(kFastSection, QStringLiteral("DwellUnits"), QStringLiteral("ns"));
    Log(p + QStringLiteral("registry dwell units: ") + m.sMCSDwellUnits);
    if (card != 1 && !FastMcsAcquisition::DwellIndexFitsUnits(index, m.sMCSDwellUnits, card)) {
        index = 0;
        m.sMCSDwellUnits = card == 2 ? QStringLiteral("ps") : QStringLiteral("ns");
        McsRun::SaveSetting(kFastSection, QStringLiteral("DwellIndex"), 0);
        McsRun::SaveSetting(kFastSection, QStringLiteral("DwellUnits"), m.sMCSDwellUnits);
        Log(p + QStringLiteral("mismatch between dwellindex and dwellunits, now reset to minimum"));
    }
    const qint32 range = McsRun::LongSetting(kFastSection, QStringLiteral("Range"), 1024);
    Log(p + QStringLiteral("registry channels: ") + QString::number(range));
    const qint32 sweeps = McsRun::LongSetting(kFastSection, QStringLiteral("Sweeps"), 500);
    Log(p + QStringLiteral("registry sweeps: ") + QString::number(sweeps));
    const qint32 peak = McsRun::LongSetting(kFastSection, QStringLiteral("PeakPreset"), 0);
    Log(p + QStringLiteral("registry peak preset: ") + QString::number(peak));
    m_records.Acquisition.Bytes().resize(MP788x::GenSetting::SizeFor(static_cast<MP788x::Card>(card)), '\0');
    m_records.Acquisition.SetInt32(MP788x::GenSetting::RangeOffset, range);
    m_records.Acquisition.SetInt32(MP788x::GenSetting::DwellOffset, index);
    m_records.Sweep.SetInt32(MP788x::PreSetting::SweepsOffset, sweeps);
    lFMCS_DwellIndex = index;
    sFMCS_DwellUnits = m.sMCSDwellUnits;
    m.lFMCS_Range = range;
    lFMCS_SweepsPreset = sweeps;
    lFMCS_PeakPreset = peak;
}

void FastMcsMode::InitFastMCS() {
    ModeContext& c = Context();
    Log(QStringLiteral("AFMain.InitFastMCS: ..."));
    MGlobals::CurrentMode = MGlobals::EMode::FastMCS;
    m_simulated = McsRun::BoolSetting(kFastSection, QStringLiteral("Debug"), false);
    // The view reacting to the new item's selection must not write the item's values to the card.
    m_initSelect = true;
    McsRun::McsTree t = McsRun::AddRootAndDecay(c, QStringLiteral("Fast MCS Measurement"), true);
    m_initSelect = false;
    GetFastMCSSettingsFromReg();
    t.Item->FMCS_iDwellIndex = static_cast<qint16>(lFMCS_DwellIndex);
    t.Item->FMCS_iRange = static_cast<qint16>(c.Mcs().lFMCS_Range);
    t.Item->FMCS_lSweeps = lFMCS_SweepsPreset;
    t.Item->FMCS_lSweepsRemaining = lFMCS_SweepsPreset;
    t.Item->FMCS_lPeakPreset = lFMCS_PeakPreset;
    c.InitHardwareTree(MGlobals::EMode::FastMCS);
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

void FastMcsMode::InitFastMCSStatusAndRate() {
    ModeContext& c = Context();
    c.SetStatusPanel(QStringLiteral("TCAL"), QString(), QString(), false, false);
    McsRun::ResetAlpha(c);
    Log(QStringLiteral("AFMain.InitFastMCSStatusAndRate: status bar done"));
    c.StopRateMeters();
    for (int i = 1; i <= 6; ++i) c.SetRatePanel(QStringLiteral("RATE") + QString::number(i), QString(), false);
    c.SetRatemeterChannels(QString());
    c.ShowRateBar(false);
    McsRun::SetXRange(c, c.Mcs().lFMCS_Range);
    c.UpdateInfoBar();
    Log(QStringLiteral("AFMain.InitFastMCSStatusAndRate: info bar done"));
    c.UpdateStatusBar(QString());
}

void FastMcsMode::InitFastMCSCard() {
    const qint32 card = Context().Mcs().fastMCSmode;
    if (card < 1 || card > 3) {
        Log(QStringLiteral("AFMain.InitFastMCSCard: card initialisation for an unknown mode ") + QString::number(card),
            MDebug::Warning);
        return;
    }
    const auto model = static_cast<MP788x::Card>(card);
    FastMcsAcquisition::Records from;
    // Bytes the program does not write stay as the card holds them (the P7886's records stay
    // with the program: its library is not called here).
    if (!m_simulated && card != 1) {
        MP788x::Library(model).GetSettings(MP788x::DeviceOf(model), &from.Acquisition, &from.Sweep, &from.Inputs);
    }
    const qint32 startPlusStop = Vb::CLng(McsRun::LongSetting(kFastSection, QStringLiteral("Start"), 8) +
                                          McsRun::NumberSetting(kFastSection, QStringLiteral("Stop"), 1));
    m_records = FastMcsAcquisition::FillRecords(card, Context().Mcs().lFMCS_Range, lFMCS_DwellIndex, lFMCS_SweepsPreset,
                                                startPlusStop, from);
    if (card == 1 || m_simulated) return;
    const QString name = card == 2 ? QStringLiteral("P87") : QStringLiteral("P88");
    Log(card == 2 ? QStringLiteral("AFMain.InitFastMCSCard: calling SetP87") : QStringLiteral("AFMain.InitFastMCS: calling SetP88"));
    const qint32 status = MP788x::Library(model).SetSettings(MP788x::DeviceOf(model), &m_records.Acquisition, &m_records.Sweep,
                                                             &m_records.Inputs);
    if (status == 0) {
        MP788x::Record board(36);
        board.Bytes() = m_records.Board;
        Log(QStringLiteral("AFMain.InitFastMCSCard: Board serial # = ") + QString::number(board.Int32(8)) + QStringLiteral(", Set") +
            name + QStringLiteral(" lRet = 0"));
    } else {
        m_records.Acquisition.SetInt32(28, 0);
        Log(QStringLiteral("AFMain.InitFastMCSCard: Set") + name + QStringLiteral(" returned ") + QString::number(status) +
                QStringLiteral(", no P78") + name.right(2) + QStringLiteral(" found"),
            MDebug::Warning);
        Ui::Prompt::Current().MsgBox(QStringLiteral("Could not initialise the P78") + name.right(2) +
                                         QStringLiteral(" card, please check that the card is properly installed."),
                                     Ui::Exclamation, QStringLiteral("Fast MCS"));
    }
    Log(QStringLiteral("AFMain.InitFastMCSCard: P78") + name.right(2) + QStringLiteral(" card initialisation done"));
}

Mode::StartEnd FastMcsMode::Start() {
    StartFastMCS();
    return StartEnd::Full;
}

void FastMcsMode::StartFastMCS() {
    ModeContext& c = Context();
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

    m_run = std::make_unique<FastMcsAcquisition>(c, card, m_simulated, c.Mcs().alFMCSData);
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
    const FastMcsAcquisition::Result r = m_run->Run(q);
    if (r.Erased) {
        const qint32 f = q.SweepPreset;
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
        McsRun::SetNodeIcon(c, hItem, QStringLiteral("CROSS"));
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
    FastMcsAcquisition(Context(), Context().Mcs().fastMCSmode, m_simulated, Context().Mcs().alFMCSData).Stop();
}

void FastMcsMode::ItemClick(qint32 hItem, bool rightButton) { HandleFastMCSClick(hItem, rightButton); }

void FastMcsMode::HandleFastMCSClick(qint32 hItem, bool rightButton) {
    ModeContext& c = Context();
    if (!rightButton && hItem == c.Tree().hCurrentItem) return;
    const CounterItemView::Frame f = CounterItemView::Begin(
        c, hItem, rightButton, QStringLiteral("AFMain.HandleFastMCSClick"),
        [](const CTreeItem& item, bool) { return item.CanAcquire(); }, false);
    if (!f.Draw) return;
    CounterItemView::DrawCurve(c, *f.Item, 0.0);
    const CTreeItem& item = *f.Item;
    c.SetInfoPanel(QStringLiteral("RT"), QStringLiteral("Sweeps elapsed: ") +
                                             QString::number(item.FMCS_lSweeps - item.FMCS_lSweepsRemaining) +
                                             QStringLiteral(" of ") + QString::number(item.FMCS_lSweeps) + QStringLiteral("  "));
    if (!m_initSelect && !m_simulated) {
        Log(QStringLiteral("AFMain.HandleFastMCSClick: applying values to the card"));
        const qint32 card = c.Mcs().fastMCSmode;
        if (card >= 1 && card <= 3) {
            m_records.Acquisition.SetInt32(MP788x::GenSetting::DwellOffset, item.FMCS_iDwellIndex);
            m_records.Acquisition.SetInt32(MP788x::GenSetting::RangeOffset, item.FMCS_iRange);
            m_records.Sweep.SetInt32(MP788x::PreSetting::SweepsOffset, item.FMCS_lSweeps);
            // The P7886's records stay with the program; the other cards take them at once.
            if (card != 1) {
                const auto model = static_cast<MP788x::Card>(card);
                MP788x::Library(model).SetSettings(MP788x::DeviceOf(model), &m_records.Acquisition, &m_records.Sweep,
                                                   &m_records.Inputs);
            }
        } else {
            Log(QStringLiteral("AFMain.HandleFastMCSClick: fastMCSmode unknown") + QString::number(card));
        }
    }
    c.UpdateHardwareTree();
}

void FastMcsMode::TreeEmptyAreaMenu() { Context().PopupBand(QStringLiteral("mnuTCSPCNew")); }

void FastMcsMode::Save() {
    Log(QStringLiteral("AFMain.SaveFile: current mode is ") + MGlobals::MeasurementModeName(false));
    if (*Row().SaveLogLine) Log(QString::fromLatin1(Row().SaveLogLine));
    Context().SavePair();
}
