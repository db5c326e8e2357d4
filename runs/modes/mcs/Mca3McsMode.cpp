#include "Mca3McsMode.h"
#include "CounterItemView.h"
#include "CDAQCard.h"
#include "CTreeItem.h"
#include "Clock.h"
#include "ICardDriver.h"
#include "MDebug.h"
#include "MGlobalsRoutines.h"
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

QString Mca3McsBool(bool v) { return v ? QStringLiteral("True") : QStringLiteral("False"); }

} // namespace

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
    MGlobals::CurrentMode = MGlobals::EMode::MCA3MCS;
    qint32 dwell = McsRun::LongSetting(kMca3McsSection, QStringLiteral("DwellIndex"), 4);
    c.Mcs().sMCSDwellUnits = McsRun::TextSetting(kMca3McsSection, QStringLiteral("DwellUnits"), QStringLiteral("ns"));
    Log(QStringLiteral("AFMain.InitMCA3MCS: registry dwell units: ") + c.Mcs().sMCSDwellUnits);
    const qint32 range = McsRun::LongSetting(kMca3McsSection, QStringLiteral("Range"), 1024);
    const qint32 sweeps = McsRun::LongSetting(kMca3McsSection, QStringLiteral("Sweeps"), 100000);
    const qint32 peak = McsRun::LongSetting(kMca3McsSection, QStringLiteral("PeakPreset"), 0);
    const qint32 startType = StartType(McsRun::LongSetting(kMca3McsSection, QStringLiteral("Start"), 8));
    const qint32 stopType = StopType(McsRun::LongSetting(kMca3McsSection, QStringLiteral("Stop"), 1));
    m_simulated = McsRun::BoolSetting(kMca3McsSection, QStringLiteral("Debug"), false);
    c.Mcs().fMCA3MCSSimulated = m_simulated;

    McsRun::McsTree t = McsRun::AddRootAndDecay(c, QStringLiteral("MCS Measurement (MCA3)"), false);
    t.Item->SetCanComment(false);
    c.InitHardwareTree(MGlobals::EMode::MCA3MCS);
    // The item view reacting to this selection must not write the item's values to the card.
    m_initSelect = true;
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
    for (int i = 1; i <= 6; ++i) c.SetRatePanel(QStringLiteral("RATE") + QString::number(i), QString(), true);
    c.SetRatemeterChannels(QStringLiteral("123456"));
    McsRun::SetXRange(c, range);
    c.UpdateInfoBar();
    Log(QStringLiteral("AFMain.InitMCA3MCS: info bar done"));
    c.UpdateStatusBar(QString());

    Log(QStringLiteral("AFMain.InitMCA3MCS: setting up the MCA3 card..."));
    IMCA3Driver* card = m_simulated ? nullptr : Card();
    if (!m_simulated) {
        // The card's shortest dwell is 4 steps (100 ns).
        if (dwell < 4) dwell = 4;
        if (card) {
            card->SetCardMode(1);
            card->SetDwellTimeIndex(dwell);
            c.Card()->setADCSize(static_cast<qint16>(range));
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
    ModeWindow& c = Context();
    Log(QStringLiteral("AFMain.StartMCA3MCS"));
    const std::shared_ptr<CTreeItem> item = McsRun::CurrentItem(c);
    if (!item) return;
    const qint32 hItem = c.Tree().hCurrentItem;
    if (item->MCA3MCS_lSweepsRemaining < 1 && item->MCA3MCS_lSweeps != 0 && item->DataValid()) {
        Ui::Prompt::Current().MsgBox(QStringLiteral("This measurement is already complete."), Ui::Information, QStringLiteral("MCA3 MCS"));
        return;
    }
    IMCA3Driver* card = m_simulated ? nullptr : Card();
    if (!m_simulated && !card) {
        Log(QStringLiteral("AFMain.StartMCA3MCS: no MCA3 card"), MDebug::Warning);
        Ui::Prompt::Current().MsgBox(QStringLiteral("There is no MCA3 card to acquire with."), Ui::Information, QStringLiteral("MCA3 MCS"));
        return;
    }
    if (!Loop().Begin(QStringLiteral("Acquiring ..."))) return;
    m_stopRequest = false;
    m_haltAskedNs = -1;
    bool stopUnconfirmed = false;
    qint32 frame = 1;
    McsRun::SetNodeIcon(c, hItem, QStringLiteral("FRAME1"));
    const bool continuing = item->DataValid();
    McsRun::RecordStart(c, *item);

    if (card) {
        Log(QStringLiteral("AFMain.StartMCA3MCS: erasing card..."));
        card->EraseCard();
        Log(QStringLiteral("AFMain.StartMCA3MCS: erase OK"));
    }
    Log(QStringLiteral("AFMain.StartMCA3MCS: writing the measurement properties to the card"));
    const qint32 range = std::max<qint32>(1, item->MCA3MCS_iRange);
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

    VbArray<qint32> data(1, range);
    Log(QStringLiteral("AFMain.StartMCA3MCS: LBound(alMCA3MCSData) = 1"));
    Log(QStringLiteral("AFMain.StartMCA3MCS: UBound(alMCA3MCSData) = ") + QString::number(range));
    qint32 toRun = item->MCA3MCS_lSweeps;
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
    LogCardState(card);

    McsRun::Tick display(250), alphaTick(5000);
    McsRun::Alpha alpha;
    qint32 lMax = 0, maxChannel = 0;
    qint32 j = 0;
    bool done = false;
    const auto cursorChannel = [&c, range](double& x) {
        double y = 0.0;
        McsRun::ActiveCursor(c, x, y);
        const qint32 at = Vb::CLng(x);
        return (at >= 1 && at <= range) ? at : 0;
    };
    while (!done) {
        c.Yield();
        if (display.Due()) {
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
                if (m_stopRequest) done = true;
            } else {
                LogCardState(card);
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
            if (!done && Loop().StopRequested() && m_haltAskedNs < 0) {
                StopMCA3MCS();
                if (!card) done = m_stopRequest;
            }
            // A card that still runs after its halt would hold the program for good: after the
            // grace time the run ends with the counts it has.
            if (!done && m_haltAskedNs >= 0 && Clock::Current().MonotonicNs() - m_haltAskedNs >= StopGraceMs * 1000000) {
                Log(QStringLiteral("AFMain.StartMCA3MCS: the card did not stop within ") + QString::number(StopGraceMs / 1000) +
                        QStringLiteral(" s of its halt, the run ends without it"),
                    MDebug::Warning);
                stopUnconfirmed = true;
                done = true;
            }
            if (!done && item->MCA3MCS_lPeakPreset != 0) {
                double x = 0.0;
                const qint32 at = cursorChannel(x);
                const double adc = c.Card() ? c.Card()->ADCSize() : 0;
                if (x > 8 && x < adc - 8 && at != 0) {
                    if (data(at) >= item->MCA3MCS_lPeakPreset) {
                        Log(QStringLiteral("AFMain.StartMCA3MCS: lMax >=cursor peak preset, lMax = ") + QString::number(lMax));
                        StopMCA3MCS();
                    }
                } else if (lMax >= item->MCA3MCS_lPeakPreset) {
                    Log(QStringLiteral("AFMain.StartMCA3MCS: lMax >=peak preset, lMax = ") + QString::number(lMax));
                    StopMCA3MCS();
                }
            }
        }
        c.Yield();
        if (card) {
            card->Poll();
            const VbArray<float> now = card->Data();
            if (now.IsDimensioned())
                for (qint32 i = 1; i <= range; ++i) {
                    const qint32 k = now.LBound() + i - 1;
                    if (k <= now.UBound()) data(i) = Vb::CLng(now(k));
                }
        }
        MGlobals::FindMaxLong(data, lMax, maxChannel);
        McsRun::ShowPeakAndCursor(c, maxChannel, lMax);
        const qint16 w = static_cast<qint16>(McsRun::LongSetting(QStringLiteral("Settings\\MCS"), QStringLiteral("W"), 10));
        c.Mcs().iMCSW = w;
        const double sweeps = card ? card->Sweeps() : item->MCA3MCS_lSweepsComplete;
        double x = 0.0;
        const qint32 at = cursorChannel(x);
        const double cursorCounts = at ? data(at) : 0.0;
        if (alpha.Ready(sweeps, lMax) && item->MCA3MCS_lDwellIndex > 0) {
            const double d = w / (25.0 * item->MCA3MCS_lDwellIndex);
            const double atC = alpha.AtCursor(sweeps, cursorCounts, d);
            McsRun::ShowAlpha(c, alpha.AtPeak(sweeps, lMax, d), &atC);
            if (alphaTick.Due()) alpha.Rebase(sweeps, lMax, cursorCounts);
        }
        c.Yield();
    }
    m_stopRequest = false;
    m_haltAskedNs = -1;
    if (stopUnconfirmed)
        Ui::Prompt::Current().MsgBox(QStringLiteral("The MCA3 card did not stop when asked; the counts so far are kept.\n\n"
                                                    "Please save your data and restart Kestrova."),
                                     Ui::Exclamation, QStringLiteral("MCA3 MCS"));

    const qint32 done_ = card ? card->Sweeps() : item->MCA3MCS_lSweepsComplete;
    if (item->MCA3MCS_lSweeps != 0) {
        if (done_ < item->MCA3MCS_lSweeps) {
            item->MCA3MCS_lSweepsRemaining = item->MCA3MCS_lSweeps - done_;
            Log(QStringLiteral("AFMain.StartMCA3MCS: acquisition was stopped, measurement not complete, remaining sweeps = ") +
                QString::number(item->MCA3MCS_lSweepsRemaining));
        } else {
            Log(QStringLiteral("AFMain.StartMCA3MCS: measurement complete OK"));
            Ui::Prompt::Current().MsgBox(QStringLiteral("MCA3 MCS measurement complete."), Ui::Information,
                                         QStringLiteral("MCA3 MCS Measurement"));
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
    Log(QStringLiteral("AFMain.StartMCA3MCS: OK"));
}

Mode::StopEnd Mca3McsMode::Stop() {
    StopMCA3MCS();
    return HostDrivenMode::Stop();
}

void Mca3McsMode::StopMCA3MCS() {
    if (m_haltAskedNs < 0) m_haltAskedNs = Clock::Current().MonotonicNs();
    if (m_simulated) {
        m_stopRequest = true;
    } else if (IMCA3Driver* card = Card()) {
        if (!card->StopAcquire())
            Log(QStringLiteral("AFMain.StopMCA3MCS: StopAcquire returned ") + Mca3McsBool(false), MDebug::Warning);
    }
    McsRun::SetShutter(Context(), 3);
}

void Mca3McsMode::ItemClick(qint32 hItem, bool rightButton) { HandleMCA3MCSClick(hItem, rightButton); }

void Mca3McsMode::HandleMCA3MCSClick(qint32 hItem, bool rightButton) {
    ModeWindow& c = Context();
    if (!rightButton && hItem == c.Tree().hCurrentItem) return;
    const CounterItemView::Frame f = CounterItemView::Begin(
        c, hItem, rightButton, QStringLiteral("AFMain.HandleMCA3MCSClick"),
        [](const CTreeItem& item, bool) { return item.CanAcquire(); }, false);
    if (!f.Draw) return;
    CounterItemView::DrawCurve(c, *f.Item, 0.0);
    const CTreeItem& item = *f.Item;
    Log(QStringLiteral("AFMain.HandleMCA3MCSClick: sweeps= ") + QString::number(item.MCA3MCS_lSweeps));
    Log(QStringLiteral("AFMain.HandleMCA3MCSClick: remaining sweeps = ") + QString::number(item.MCA3MCS_lSweepsRemaining));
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
    if (!m_initSelect && !m_simulated) {
        Log(QStringLiteral("AFMain.HandleMCA3MCSClick: applying values to the card"));
        if (IMCA3Driver* card = Card()) {
            card->SetDwellTimeIndex(item.MCA3MCS_lDwellIndex);
            card->SetADCSize(item.MCA3MCS_iRange);
            card->SetSweeps(item.MCA3MCS_lSweeps);
        }
    }
    c.UpdateHardwareTree();
}

void Mca3McsMode::TreeEmptyAreaMenu() { Context().PopupBand(QStringLiteral("mnuTCSPCNew")); }

void Mca3McsMode::Save() {
    Log(QStringLiteral("AFMain.SaveFile: current mode is ") + MGlobals::MeasurementModeName(false));
    if (*Row().SaveLogLine) Log(QString::fromLatin1(Row().SaveLogLine));
    Context().SavePair();
}
