// AFMain: the background rate meters. Up to six count rates in the rate bar below the graph
// (RATE1-RATE6) and the TAC ratio in the ALPHA panel, refreshed once per rate period by
// tmrBGRate (and, while the card acquires, by the card's own rate timer through the tick).
// The rates come from the counter board's six counters, gated together by counter 0 for one
// period, or from the hub TDC card's rate meters.
#include "AFMain.h"
#include "AFMain_ModeHost.h"
#include "ModeRow.h"
#include "CDAQCard.h"
#include "ITDCCardRole.h"
#include "Clock.h"
#include "IGraph.h"
#include "MDebug.h"
#include "MGlobals.h"
#include "MGlobalsRoutines.h"
#include "MGlobalsSettings.h"
#include "MGlobalsTables.h"
#include "MNIDAQ.h"
#include "MTDC.h"
#include "Prompt.h"
#include "AFMain_Ratemeters.h"
#include "StatusPanelBar.h"
#include "TdcRateMeters.h"
#include "Tool.h"
#include "ToolBarModel.h"
#include "Vb.h"
#include "VersionInfo.h"
#include "WindowInstruments.h"
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace {

using namespace MNIDAQ;
using MDebug::Log;

StatusPanel* RatePanel(AFMain& w, int channel) {
    return w.sbarRate ? w.sbarRate->Panel(QStringLiteral("RATE") + QString::number(channel)) : nullptr;
}

StatusPanel* AlphaPanel(AFMain& w) { return w.sbarMain ? w.sbarMain->Panel(QStringLiteral("ALPHA")) : nullptr; }

QString Source(const AFMain& w) { return w.Instruments ? w.Instruments->RateCounterCard() : QString(); }

bool FromCounterBoard(const AFMain& w) { return Source(w) == QLatin1String("6602"); }

bool FromHubTDC(const AFMain& w) { return Source(w) == QLatin1String("TDC") && Hub(w).fHubIsUSB(); }

qint32 RateCardType(const AFMain& w) { return w.DAQCard ? w.DAQCard->cardType() : -1; }

double AlphaLimit() {
    return Vb::Val(MGlobals::GetSetting(VersionInfo::Title(), QStringLiteral("Settings"), QStringLiteral("Alpha"), 2));
}

// A reading as the Long it is kept in: rounded half to even, held inside the Long's range.
qint32 ClampedLong(double v) {
    if (!(v == v)) return 0;
    const double r = std::nearbyint(v);
    return static_cast<qint32>(std::clamp(r, -2147483648.0, 2147483647.0));
}

// The panel is shown unless the user hid it with its Rate tool.
bool UserShows(AFMain& w, int channel) {
    const Tool* tool = w.abarMain ? w.abarMain->FindTool(QStringLiteral("Rate") + QString::number(channel)) : nullptr;
    return !tool || tool->Checked();
}

// A panel whose reading is out of date (its gate was given up) is greyed, with the reason as
// its tip; a new reading, a start or a stop makes it current again.
void MarkCurrent(StatusPanel& p, bool current) {
    p.setEnabled(current);
    p.SetToolTip(current ? QString()
                         : QStringLiteral("Not current: the counter board's gate did not finish in time"));
}

void ShowRatePanel(AFMain& w, int channel, const QString& text, bool show) {
    StatusPanel* p = RatePanel(w, channel);
    if (!p) return;
    p->SetText(text);
    MarkCurrent(*p, true);
    p->SetVisible(show && UserShows(w, channel));
}

void SetAlphaLook(AFMain& w, StatusPanel& p, bool bad) {
    p.SetIcon(w.IconPicture(QString::fromLatin1(bad ? "ALPHA_BAD" : "ALPHA_OK")));
    p.SetBevel(bad ? StatusPanel::Bevel::Raised : StatusPanel::Bevel::Inset);
}

// The counter board's gate should finish 1.1 periods after it was programmed; one that is still
// armed after twice that and a second more is given up.
qint64 SilentAfterNs(qint32 period) { return qint64(std::llround((2.2 * period + 1.0) * 1e9)); }

// Sets the enabled channels' counters and the gate up for the next period.
void ArmGate(AFMain& w) {
    const qint32 period = std::max<qint32>(1, w.RatemeterPeriod);
    for (const RateMeters::CounterStep& s : RateMeters::GateSequence(w.RateChannelOn, period, w.RateGateTimebase))
        RateMeters::Run(s);
    w.lRateGateProgrammedNs = Clock::Current().MonotonicNs();
}

// Gates given up in a row before the board counts as stopped: one late gate is a hiccup.
constexpr qint32 kGateFailuresToStop = 3;

} // namespace

namespace RateMeters {

QString Prefix(int channel, bool safeMode) {
    switch (channel) {
    case 1: return QStringLiteral("Start Rate: ");
    case 2: return QStringLiteral("Stop Rate: ");
    case 3: return QStringLiteral("Hit Rate: ");
    case 4: return safeMode ? QStringLiteral("SAFE: ") : QStringLiteral("Aux. 1: ");
    case 5: return safeMode ? QStringLiteral("Fluorescence: ") : QStringLiteral("Aux. 2: ");
    case 6: return QStringLiteral("Aux. 3: ");
    default: return QString();
    }
}

int HubMeter(int channel) {
    switch (channel) {
    case 1: return TdcRateMeter::Sync;
    case 2: return TdcRateMeter::Stop;
    case 3: return TdcRateMeter::Hits;
    case 4: return TdcRateMeter::StartB;
    case 5: return TdcRateMeter::Aux;
    default: return -1;
    }
}

QString RateText(qint32 reading) { return Vb::Format(static_cast<double>(reading), QStringLiteral("#,##0")); }

QString RatioText(double alpha) { return Vb::Format(alpha, QStringLiteral("000.0#")) + QStringLiteral("%"); }

void ClearRatioPanel(StatusPanel& alpha) {
    alpha.SetVisible(false);
    alpha.SetText(QStringLiteral("000.0%"));
    alpha.SetToolTip(QStringLiteral("Alpha (TAC start/stop ratio)"));
    alpha.SetIcon(QIcon());
    alpha.SetBevel(StatusPanel::Bevel::Inset);
}

std::optional<double> TACRatio(qint32 start, qint32 stop) {
    const double larger = std::max(start, stop);
    const double smaller = std::min(start, stop);
    if (!(larger > 0.0)) return std::nullopt;
    return 100.0 * smaller / larger;
}

qint32 AcceptedPeriod(qint32 period, bool hubTDC) {
    if (period > 32) period = 32;
    if (period < 1) period = 1;
    if (hubTDC && period != 1 && period != 10) period = 1;
    return period;
}

std::vector<CounterStep> GateSequence(const std::array<bool, 6>& channels, qint32 period, double timebase) {
    std::vector<CounterStep> steps;
    const auto add = [&](const char* routine, quint32 counter, quint32 a, quint32 b = 0) {
        steps.push_back(CounterStep{QString::fromLatin1(routine), counter, a, b});
    };
    for (int n = 1; n <= 6; ++n) {
        if (!channels[static_cast<size_t>(n - 1)]) continue;
        const quint32 c = ChannelCounter(n);
        add("GPCTR_Control", c, ActionReset);
        add("GPCTR_Set_Application", c, AppGatedEventCount);
        add("GPCTR_Change_Parameter", c, ParamGate, GateCounter0Output);
        add("GPCTR_Change_Parameter", c, ParamSource, ChannelInput(n));
        add("GPCTR_Change_Parameter", c, ParamInitialCount, 0);
        add("GPCTR_Control", c, ActionProgram);
    }
    const double width = timebase * period;
    add("GPCTR_Control", Counter0, ActionReset);
    add("GPCTR_Set_Application", Counter0, AppSinglePulse);
    add("Select_Signal", GateLine0, SignalCounter0Output, 15900);
    add("GPCTR_Change_Parameter", Counter0, ParamSource, SourceTimebase100kHz);
    add("GPCTR_Change_Parameter", Counter0, ParamFirstCount, static_cast<quint32>(std::nearbyint(width / 10.0)));
    add("GPCTR_Change_Parameter", Counter0, ParamSecondCount, static_cast<quint32>(std::nearbyint(width)));
    add("GPCTR_Control", Counter0, ActionProgram);
    return steps;
}

void Run(const CounterStep& s) {
    const qint16 dev = iNIDevice();
    if (s.Routine == QLatin1String("GPCTR_Control")) GPCTR_Control(dev, s.Counter, s.A);
    else if (s.Routine == QLatin1String("GPCTR_Set_Application")) GPCTR_Set_Application(dev, s.Counter, s.A);
    else if (s.Routine == QLatin1String("GPCTR_Change_Parameter")) GPCTR_Change_Parameter(dev, s.Counter, s.A, s.B);
    else if (s.Routine == QLatin1String("Select_Signal")) Select_Signal(dev, s.Counter, s.A, s.B);
}

} // namespace RateMeters

// ---- Start, restart, stop ----------------------------------------------------------------------

void AFMain::SetRatemeterChannels(const QString& channels) {
    for (int n = 1; n <= 6; ++n) RateChannelOn[static_cast<size_t>(n - 1)] = channels.contains(QChar(u'0' + n));
}

void AFMain::StartBGRate(QString& channels) {
    if (RateCardType(*this) == DAQCardType::TDC && channels == QLatin1String("123456")) channels = QStringLiteral("123");
    for (int n = 1; n <= 6; ++n) {
        const bool on = channels.contains(QChar(u'0' + n));
        RateChannelOn[static_cast<size_t>(n - 1)] = on;
        if (on) {
            Log(QStringLiteral("AFMain.StartBGRate: starting ratemeter ") + QString::number(n));
            if (StatusPanel* p = RatePanel(*this, n)) p->SetText(QStringLiteral("Starting..."));
        } else {
            Log(QStringLiteral("AFMain.StartBGRate: not starting ratemeter ") + QString::number(n));
        }
    }
    BeginRateMeters();
}

void AFMain::RestartBGRate() {
    for (int n = 1; n <= 6; ++n) {
        if (!RateChannelOn[static_cast<size_t>(n - 1)]) continue;
        Log(QStringLiteral("AFMain.RestartBGRate: restarting ratemeter ") + QString::number(n));
        if (StatusPanel* p = RatePanel(*this, n)) p->SetText(QStringLiteral("Starting..."));
    }
    BeginRateMeters();
}

void AFMain::BeginRateMeters() {
    RateGateTimebase = 100000.0;
    fRateArmed = false;
    lRateGateState = MNIDAQ::ArmedNo;
    fRateRunning = true;
    iRateGateFailures = 0;
    for (int n = 1; n <= 6; ++n)
        if (StatusPanel* p = RatePanel(*this, n)) MarkCurrent(*p, true);
    lRateGateProgrammedNs = Clock::Current().MonotonicNs();
    if (tmrBGRate) {
        tmrBGRate->setInterval(RatemeterPeriod * 1000);
        tmrBGRate->start();
    }
    fRatemetersOn = true;
}

void AFMain::StopBGRate() {
    if (tmrBGRate) tmrBGRate->stop();
    fRateRunning = false;
    fRateArmed = false;
    const bool board = FromCounterBoard(*this);
    for (int n = 1; n <= 6; ++n) {
        if (!RateChannelOn[static_cast<size_t>(n - 1)]) continue;
        Log(QStringLiteral("AFMain.StopBGRate: stopping ratemeter ") + QString::number(n));
        if (StatusPanel* p = RatePanel(*this, n)) {
            p->SetText(QStringLiteral("Stopped"));
            MarkCurrent(*p, true);
        }
        if (board) MNIDAQ::GPCTR_Control(MNIDAQ::iNIDevice(), MNIDAQ::ChannelCounter(n), MNIDAQ::ActionReset);
    }
    // Stopped meters compute no ratio: the last one would stay on show as if it were current.
    // An MCS mode's figure at the peak is its run's, not the meters'.
    if (StatusPanel* alpha = AlphaPanel(*this); alpha && !PresentRow(*this).OwnAlphaFigure)
        RateMeters::ClearRatioPanel(*alpha);
    fRatemetersOn = false;
}

// ---- The timer and the refresh -----------------------------------------------------------------

void AFMain::tmrBGRate_Timer() {
    if (FromCounterBoard(*this)) {
        quint32 state = lRateGateState;
        MNIDAQ::GPCTR_Watch(MNIDAQ::iNIDevice(), MNIDAQ::Counter0, MNIDAQ::WatchArmed, state);
        lRateGateState = state;
        if (lRateGateState == MNIDAQ::ArmedNo) {
            iRateGateFailures = 0;
            UpdateRatemeters();
        } else if (fRateArmed && Clock::Current().MonotonicNs() - lRateGateProgrammedNs > SilentAfterNs(RatemeterPeriod)) {
            RateGateFailed();
        }
        return;
    }
    if (FromHubTDC(*this)) {
        UpdateRatemeters();
        fSSRateReady = true;
        fFRAPRateReady = true;
    }
}

// A gate that did not finish in time: this refresh is skipped and the panels show that their
// readings are old; the gate is armed again, and only a third failure in a row stops the meters.
void AFMain::RateGateFailed() {
    ++iRateGateFailures;
    const QString late = QStringLiteral("AFMain.tmrBGRate_Timer: the counter board's gate has not finished in ") +
                         QString::number(SilentAfterNs(RatemeterPeriod) / 1000000000.0) + QStringLiteral(" s");
    if (iRateGateFailures >= kGateFailuresToStop) {
        Log(late + QStringLiteral(" (") + QString::number(iRateGateFailures) +
                QStringLiteral(" gates in a row), stopping the ratemeters"),
            MDebug::Warning);
        RateCounterSilent();
        return;
    }
    Log(late + QStringLiteral(", the readings are not current; arming it again (") + QString::number(iRateGateFailures) +
            QStringLiteral(" of ") + QString::number(kGateFailuresToStop) + QStringLiteral(")"),
        MDebug::Warning);
    for (int n = 1; n <= 6; ++n)
        if (RateChannelOn[static_cast<size_t>(n - 1)])
            if (StatusPanel* p = RatePanel(*this, n)) MarkCurrent(*p, false);
    ArmGate(*this);
}

void AFMain::RateCounterSilent() {
    StopBGRate();
    if (Tool* t = FindTool(QStringLiteral("StartBGRate"))) t->SetEnabled(true);
    if (Tool* t = FindTool(QStringLiteral("StopBGRate"))) t->SetEnabled(false);
    Ui::Prompt::Current().MsgBox(QStringLiteral("The counter board has stopped counting: its gate did not finish three "
                                                "times in a row.") +
                                     QStringLiteral("\r\n\r\nThe background ratemeters have been stopped."),
                                 Ui::Exclamation, QStringLiteral("Ratemeters"));
}

void AFMain::UpdateRatemeters() {
    const qint32 period = std::max<qint32>(1, RatemeterPeriod);
    const ModeRow& mode = PresentRow(*this);
    const bool board = FromCounterBoard(*this);
    const auto on = [this](int n) { return RateChannelOn[static_cast<size_t>(n - 1)]; };

    // 1. Readings.
    std::array<qint32, 7> r{};   // r[1..6]
    if (board) {
        for (int n = 1; n <= 6; ++n) {
            if (!on(n)) continue;
            quint32 count = 0;
            MNIDAQ::GPCTR_Watch(MNIDAQ::iNIDevice(), MNIDAQ::ChannelCounter(n), MNIDAQ::WatchCount, count);
            r[static_cast<size_t>(n)] = ClampedLong(double(count) / period);
        }
    } else if (FromHubTDC(*this) && DAQCard) {
        for (int n = 1; n <= 5; ++n) r[static_cast<size_t>(n)] = DAQCard->GetRatemeter(static_cast<qint16>(RateMeters::HubMeter(n)));
        // The laser's divided clock gives the card one sync for that many pulses.
        const ITavorin& laser = Tavorin(*this);
        if (laser.fConnected()) r[1] = ClampedLong(double(r[1]) * laser.ClockDiv());
        // Starts taken from the second start input are what its meter counts.
        if (ITDCCardRole* tdc = DAQCard->TDCCard(); tdc && tdc->TriggerMode() == 1) r[1] = r[4];
    }

    // 2. Panels, from the second refresh after a start.
    const bool mcsCounting = mode.CounterBoardMcsSettings;
    const bool startCountMode = mcsCounting && iMCSCountMode == 1;
    // Counting start pulses on the counter board, only channel 2 runs: its counter has them.
    const qint32 startReading = (startCountMode && board) ? r[2] : r[1];
    if (fRateArmed) {
        bool visibilityChanged = false;
        const auto show = [&](int n, const QString& text, bool visible) {
            StatusPanel* p = RatePanel(*this, n);
            const bool before = p && p->Visible();
            ShowRatePanel(*this, n, text, visible);
            if (p && p->Visible() != before) visibilityChanged = true;
        };
        if (on(1)) {
            QString text = RateMeters::Prefix(1, fSAFEMode) + RateMeters::RateText(r[1]);
            // Timing sweeps from its own master clock, the source gives the card no start
            // pulses to count until a run triggers it.
            if (!mcsCounting && RateCardType(*this) == DAQCardType::TDC && MTDC::IsMCSRange(TimeRangeNs(*this)) &&
                LightSource(*this).Mastermode() && !(DAQCard && DAQCard->IsRunning()))
                text = QStringLiteral("Start Rate: No trigger");
            show(1, text, !mcsCounting || !startCountMode);
            lRateStart = r[1];
        }
        if (on(2)) {
            if (startCountMode)
                show(2, RateMeters::Prefix(1, fSAFEMode) + RateMeters::RateText(startReading), true);
            else
                show(2, RateMeters::Prefix(2, fSAFEMode) + RateMeters::RateText(r[2]), true);
            lRateStop = r[2];
        }
        for (int n = 3; n <= 6; ++n)
            if (on(n)) show(n, RateMeters::Prefix(n, fSAFEMode) + RateMeters::RateText(r[static_cast<size_t>(n)]), true);
        if (visibilityChanged && sbarRate) {
            sbarRate->setVisible(sbarRate->AnyPanelVisible());
            Resize();
        }
    }

    // Readings shown on this refresh (the first after a start only sets the counters up).
    const bool readingsShown = fRateArmed;

    // 3. The counter board counts the next period.
    if (board) ArmGate(*this);

    // 4. From now on a refresh shows what the counters counted.
    fRateArmed = true;

    // 5. The TAC ratio, from the readings on show: before them the kept ones are an earlier
    // start's.
    StatusPanel* alpha = AlphaPanel(*this);
    if (alpha && !mode.OwnAlphaFigure && on(1) && on(3) && readingsShown) {
        alpha->SetVisible(true);
        if (fRateRunning) {
            // Nothing counted on either input: no ratio, and the panel keeps its look.
            if (const std::optional<double> ratio = RateMeters::TACRatio(lRateStart, lRateStop)) {
                SetAlphaLook(*this, *alpha, *ratio > AlphaLimit());
                const QString text = RateMeters::RatioText(*ratio);
                alpha->SetText(text);
                alpha->SetToolTip(QStringLiteral("TAC Ratio - ") + text);
            }
        } else {
            alpha->SetVisible(false);
        }
    }

    // 6. The hub TDC card timing MCS sweeps: the peak and the cursor's channel as count rates.
    if (RateCardType(*this) != DAQCardType::TDC || !MTDC::IsMCSRange(TimeRangeNs(*this)) || !DAQCard || !alpha) return;
    const bool running = DAQCard->IsRunning();
    const VbArray<float> data = DAQCard->Data();
    float peak = 0.0f;
    qint32 peakIndex = 0;
    if (data.IsDimensioned()) MGlobals::FindMaxSingle(data, peak, peakIndex);
    if (peak > 0.0f) {
        double a = 0.0, c = 0.0;
        if (running) {
            const double tcal = UpdateTCalValue();
            const double live = DAQCard->LiveTime();
            if (!(tcal > 0.0) || !(live > 0.0)) return;
            const double scale = double(iMCSW) / tcal / live * 100.0;
            a = double(peak) * scale;
            if (cwgGraph && cwgGraph->CursorCount() > 0) {
                const qint32 x = ClampedLong(cwgGraph->Cursor(QStringLiteral("Active")).X());
                if (x >= data.LBound() && x <= data.UBound()) c = double(data(x)) * scale;
            }
        }
        alpha->SetText(Vb::Format(a, QStringLiteral("000.00")) + QStringLiteral("%(") + Vb::Format(c, QStringLiteral("000.00")) +
                       QStringLiteral("%)"));
        SetAlphaLook(*this, *alpha, a > AlphaLimit());
    }
    if (!running) alpha->SetIcon(IconPicture(QStringLiteral("ALPHA_DISABLED")));
}
