// The FRAP run's steps: points paced against the start time, the bleach, the recovery, the
// results.
#include "FrapRecoveryRun.h"
#include "AppError.h"
#include "CDAQCard.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "Clock.h"
#include "FFRAPResults.h"
#include "ICelvista.h"
#include "IGraph.h"
#include "IInstrumentObjects.h"
#include "IQV.h"
#include "ITDCCardRole.h"
#include "ITavorin.h"
#include "MDebug.h"
#include "MGlobalsSettings.h"
#include "MNIDAQ.h"
#include "MTVOverlay.h"
#include "MeasurementTree.h"
#include "MeasurementTreeState.h"
#include "ModeWindow.h"
#include "Prompt.h"
#include "RateMeterState.h"
#include "Stream.h"
#include "TdcRateMeters.h"
#include "Tool.h"
#include "Vb.h"
#include "WaitUntil.h"
#include <QTimer>
#include <algorithm>

namespace {

using MDebug::Log;

// The status text for the points; MeasurePoint shows it again after the bleach and extends it with
// the recovery percentage.
const QString kFrapAcquiring = QStringLiteral("Acquiring data ...");
const QString kFrapBoxTitle = QStringLiteral("FRAP");
// The stop-rate channel: counter 3 counts the input of rate channel 2.
constexpr int kFrapRateChannel = 2;
// The delay passed with each gated count on the counter board, in the board's ticks.
constexpr quint32 kFrapGateDelayTicks = 2;
// The bleach is completed inside its point when shorter than this (s).
constexpr double kFrapShortBleach = 0.1;

// Every pace and deadline in the run is taken on this monotonic clock, so a change of the wall
// clock cannot stretch or skip a point.
qint64 FrapNowMs() { return Clock::Current().MonotonicMs(); }

// The hub TDC card's integration code for a dwell: 0.1 s, 1 s and 10 s; -1 leaves it.
qint32 FrapIntegrationCode(float dwell) {
    // The dwell is rounded to whole milliseconds, so float error is absorbed: a dwell of 0.1f
    // gives 100.0000015, CLng makes it 100, and the code is 0; a dwell of 0.5 gives 500, which is
    // -1.
    switch (Vb::CLng(static_cast<double>(dwell) * 1000.0)) {
    case 100: return 0;
    case 1000: return 1;
    case 10000: return 2;
    default: return -1;
    }
}

} // namespace

FrapRecoveryRun::FrapRecoveryRun(FrapMode& mode) : m_mode(mode) {}

ModeWindow& FrapRecoveryRun::Context() { return m_mode.Context(); }
ScanLoop& FrapRecoveryRun::Loop() { return m_mode.Loop(); }

// The wait is clamped at 0 ms, so a deadline already passed only takes one look instead of passing
// a negative timeout.
FrapRecoveryRun::Waited FrapRecoveryRun::WaitFor(const std::function<bool()>& done, qint64 timeoutMs) {
    // The wait sleeps between its looks: the rate meters' ticks, the hub's replies and Stop are
    // handled meanwhile, and a run of minutes does not keep a core busy.
    switch (Loop().Wait(done, std::max<qint64>(0, timeoutMs))) {
    case WaitResult::Done: return Waited::Done;
    case WaitResult::Stopped: return Waited::Stopped;
    case WaitResult::TimedOut: return Waited::TimedOut;
    }
    // The fallback for a result outside the three cases is TimedOut.
    return Waited::TimedOut;
}

void FrapRecoveryRun::NextIconFrame(qint32 hItem) {
    // The frame cycles 1 to 4 and back to 1 (4 % 4 + 1 = 1), giving the icons FRAME1 to FRAME4; an
    // item gone from the tree is skipped.
    m_iconFrame = m_iconFrame % 4 + 1;
    MeasurementTree* tree = Context().Tree().TreeModel;
    if (tree && tree->Exists(hItem)) tree->SetImage(hItem, QStringLiteral("FRAME") + QString::number(m_iconFrame));
}

// Any mode other than "CW" bleaches in pulsed emission (mode 0) at the bleach repetition rate. CW
// sets the power level before switching emission to 1. m_bleaching lets RestoreLaser end a bleach
// cut short by Stop or an error.
void FrapRecoveryRun::SetLaserBleaching(ITavorin* laser, const Settings& s) {
    if (!laser) return;
    if (s.LaserOnMode != QLatin1String("CW")) {
        laser->SetEmissionMode(0);
        laser->SetRepetitionRate(s.LaserOnRepRate);
    } else {
        laser->SetCWPowerLevelIndex(s.LaserOnPowerIndex());
        laser->SetEmissionMode(1);
    }
    m_bleaching = true;
}

void FrapRecoveryRun::SetLaserMonitoring(ITavorin* laser, const Settings& s) {
    if (laser) {
        // Continuous emission left on would go on bleaching through the recovery.
        laser->SetEmissionMode(0);
        laser->SetRepetitionRate(s.MonitoringRepRate);
    }
    m_bleaching = false;
}

// Returns nullopt only on the counter board's Stop or timeout; the TDC path and any other source
// always give a count.
std::optional<qint32> FrapRecoveryRun::CountPoint(const QString& source, qint32 hItem, const Plan& plan, float dwell) {
    ModeWindow& c = Context();
    if (source == QLatin1String("6602")) {
        const qint16 dev = MNIDAQ::iNIDevice();
        // Counter and input both come from rate channel 2.
        const quint32 counter = MNIDAQ::ChannelCounter(kFrapRateChannel);
        MNIDAQ::StartGatedCount(counter, MNIDAQ::ChannelInput(kFrapRateChannel), kFrapGateDelayTicks,
                                static_cast<quint32>(std::max<qint32>(plan.G, 1)));
        const Waited gate = WaitFor(
            [this, hItem, dev] {
                quint32 armed = MNIDAQ::ArmedYes;
                const qint16 status = MNIDAQ::GPCTR_Watch(dev, MNIDAQ::Counter0, MNIDAQ::WatchArmed, armed);
                NextIconFrame(hItem);
                return status != MNIDAQ::NoError || armed != MNIDAQ::ArmedYes;
            },
            Vb::CLng(static_cast<double>(dwell) * 1000.0) + FrapMode::GraceMs);
        if (gate == Waited::Stopped) return std::nullopt;
        if (gate == Waited::TimedOut) {
            Log(QStringLiteral("AFMain.StartFRAP: the counter board's gate did not close"), MDebug::Warning);
            Ui::Prompt::Current().MsgBox(QStringLiteral("The counter board did not finish counting a point in time.\n\n"
                                                        "The FRAP measurement stops; the points measured so far are kept."),
                                         Ui::Exclamation, kFrapBoxTitle);
            return std::nullopt;
        }
        quint32 count = 0;
        // The count is read only after the gate has closed.
        MNIDAQ::GPCTR_Watch(dev, counter, MNIDAQ::WatchCount, count);
        return static_cast<qint32>(count);
    }
    if (source == QLatin1String("TDC")) {
        CDAQCard* card = c.Card();
        // The stop rate is per second, so it is scaled by the dwell and rounded: 2500 per second
        // over 0.1 s gives 250. Without a card the point counts 0.
        return card ? Vb::CLng(card->GetRatemeter(TdcRateMeter::Stop) * static_cast<double>(dwell)) : 0;
    }
    // Any other source counts 0, but ChooseSource has already refused such a source before any
    // point.
    return 0;
}

bool FrapRecoveryRun::CanCount(const QString& source) {
    if (source == QLatin1String("6602")) return true;
    if (source != QLatin1String("TDC")) return false;
    CDAQCard* card = Context().Card();
    ITDCCardRole* tdc = card ? card->TDCCard() : nullptr;
    // The TDC source counts only when the card has a TDC role and that role has a server; without
    // a card this is false.
    return tdc && tdc->Server();
}

void FrapRecoveryRun::DrawData(const CTreeItem& item, const VbTable<float>& data, qint32 rows) {
    IGraph* g = Context().Graph();
    if (!g) return;
    // The rows still to come hold 0: drawn, the curve would fall to 0 at the present point.
    std::vector<double> x, y;
    // Only columns up to rows are drawn, and never past the table's end. For example, rows = 3
    // draws the first three points out of N + 1.
    for (qint32 j = data.LBound(2); j <= std::min(rows, data.UBound(2)); ++j) {
        x.push_back(data(0, j));
        y.push_back(data(1, j));
    }
    // The item's own plot is named from its plot index; it gets the points but is hidden, while
    // Active shows them.
    const QString own = QStringLiteral("Plot-") + QString::number(item.PlotIndex());
    if (g->HasPlot(own)) {
        IGraphPlot& p = g->Plot(own);
        p.PlotXY(x, y);
        p.SetVisible(false);
    }
    // The vectors are moved into Active only after the item's plot has used them, so that order
    // must stay.
    if (g->HasPlot(QStringLiteral("Active"))) {
        IGraphPlot& active = g->Plot(QStringLiteral("Active"));
        active.PlotXY(std::move(x), std::move(y));
        active.SetVisible(true);
    }
    // The automatic Y rescale is skipped when the DisableYZoom setting is on, but the minimum
    // below is still applied.
    if (!MGlobals::GetSettingBool(QStringLiteral("Settings"), QStringLiteral("DisableYZoom"), false)) g->YAxis().AutoScaleNow();
    // On a logarithmic axis 0 cannot be shown, so the floor is 1 there and 0 otherwise.
    g->YAxis().SetMinimum(g->YAxis().Log() ? 1.0 : 0.0);
    g->Refresh();
}

bool FrapRecoveryRun::SelectItem() {
    ModeWindow& c = Context();
    MeasurementTreeState& t = c.Tree();
    Log(QStringLiteral("AFMain.StartFRAP"));
    // The menu item is set to the current item as well, before the check, so it changes even when
    // the run is refused.
    t.hMenuItem = t.hCurrentItem;
    hItem = t.hCurrentItem;
    // A missing item store gives a null item, which is refused like a non-FRAP item.
    item = t.TreeItemStore ? t.TreeItemStore->ItemData(hItem) : nullptr;
    if (!item || item->ItemType() != TreeItemType::FRAP) {
        Log(QStringLiteral("AFMain.StartFRAP: the current item is not a FRAP item"), MDebug::Warning);
        Ui::Prompt::Current().MsgBox(QStringLiteral("Please select the FRAP plot to acquire into."), Ui::Information, kFrapBoxTitle);
        return false;
    }
    return true;
}

bool FrapRecoveryRun::ReadSettings() {
    s = FrapMode::GetFRAPSettingsFromReg();
    Log(QStringLiteral("AFMain.StartFRAP: LaserOnTime = ") + Vb::CStr(s.LaserOnTime_s));
    Log(QStringLiteral("AFMain.StartFRAP: LaserOnMode = ") + s.LaserOnMode);
    Log(QStringLiteral("AFMain.StartFRAP: LaserOnRepRate = ") + QString::number(s.LaserOnRepRate));
    Log(QStringLiteral("AFMain.StartFRAP: LaserOnRepRate_Hz = ") + QString::number(s.LaserOnRepRate_Hz));
    Log(QStringLiteral("AFMain.StartFRAP: MonitoringRepRate = ") + QString::number(s.MonitoringRepRate));
    Log(QStringLiteral("AFMain.StartFRAP: MonitoringRepRate_Hz = ") + QString::number(s.MonitoringRepRate_Hz));
    Log(QStringLiteral("AFMain.StartFRAP: LaserOnPower = ") + Vb::CStr(s.LaserOnPower));
    Log(QStringLiteral("AFMain.StartFRAP: AcquisitionTime = ") + Vb::CStr(s.AcquisitionTime_s));
    Log(QStringLiteral("AFMain.StartFRAP: DwellTime = ") + Vb::CStr(s.DwellTime_s));
    // The negated comparison also refuses NaN, which a plain `<= 0` test would let through.
    if (!(s.DwellTime_s > 0.0f)) {
        Ui::Prompt::Current().MsgBox(QStringLiteral("The time resolution of the FRAP measurement must be above 0."),
                                     Ui::Exclamation, kFrapBoxTitle);
        return false;
    }
    // Only CW needs a power level; pulsed bleaching uses a repetition rate, so its power is not
    // checked.
    if (s.LaserOnMode == QLatin1String("CW") && s.LaserOnPowerIndex() < 0) {
        const QString last = QString::number(FrapSettings::LastLaserOnPowerIndex());
        Log(QStringLiteral("AFMain.StartFRAP: LaserOnPower ") + Vb::CStr(s.LaserOnPower) +
                QStringLiteral(" is not one of the laser's power levels (0 to ") + last + QStringLiteral("), the run does not start"),
            MDebug::Warning);
        Ui::Prompt::Current().MsgBox(QStringLiteral("The bleach power level kept in the FRAP parameters (") + Vb::CStr(s.LaserOnPower) +
                                         QStringLiteral(") is not one of the laser's power levels. Choose the power level in the "
                                                        "FRAP parameters.\n\nThe FRAP measurement does not start."),
                                     Ui::Exclamation, kFrapBoxTitle);
        return false;
    }
    return true;
}

bool FrapRecoveryRun::ChooseSource() {
    ModeWindow& c = Context();
    IInstrumentObjects& objects = c.Instruments();
    // The counting source: the counter board, or the hub TDC card's rate meters.
    source = objects.RateCounterCard();
    if (!CanCount(source)) {
        // Without either, every point would be 0: a curve of nothing with a results window.
        Log(QStringLiteral("AFMain.StartFRAP: no counter board and no hub TDC card to count with (source \"") + source +
                QStringLiteral("\")"),
            MDebug::Warning);
        Ui::Prompt::Current().MsgBox(QStringLiteral("The FRAP measurement counts the detector on the counter board or on the hub's "
                                                    "TDC card, and neither is connected.\n\nThe FRAP measurement does not start."),
                                     Ui::Exclamation, kFrapBoxTitle);
        return false;
    }
    return true;
}

void FrapRecoveryRun::PrepareInstruments() {
    ModeWindow& c = Context();
    IInstrumentObjects& objects = c.Instruments();
    // The Raman microscope switches only for RamanType 1; the fixed one-second wait that follows
    // gives it time before the hardware tree is refreshed.
    if (ICelvista* raman = objects.Celvista(); raman && raman->RamanType() == 1) {
        Log(QStringLiteral("AFMain.StartFRAP: Mivantis into measurement mode"));
        raman->SetMicroscopeMode(1);
        const qint64 until = FrapNowMs() + 1000;
        WaitFor([until] { return FrapNowMs() >= until; }, 1000);
        c.UpdateHardwareTree();
    }
    laser = objects.Tavorin();
    // A head that is present but not connected is treated as no laser, so every later laser step
    // is skipped for it.
    if (laser && !laser->fConnected()) laser = nullptr;
    // The box only asks for the laser to be enabled; the run goes on either way.
    if (laser && laser->Status() == QLatin1String("Ready"))
        Ui::Prompt::Current().MsgBox(QStringLiteral("Please enable the ") + laser->ControllerName() + QStringLiteral("."));
}

void FrapRecoveryRun::PrepareCurve() {
    ModeWindow& c = Context();
    MeasurementTreeState& t = c.Tree();
    plan = FrapMode::PlanOf(s);
    dwell = s.DwellTime_s;
    // Row 0 of the table holds the times and row 1 the counts, in columns 1 to N + 1, one column
    // per point.
    data = VbTable<float>(0, 1, 1, plan.N + 1);
    // Column j holds j × dwell: a dwell of 0.5 s gives 0.5, 1.0, 1.5 …, so the first point sits at
    // the end of its dwell, not at 0.
    for (qint32 j = 1; j <= plan.N + 1; ++j) data(0, j) = static_cast<float>(j * static_cast<double>(dwell));
    // The X axis spans the whole acquisition time from the start, so the curve grows into a fixed
    // frame.
    if (IGraph* g = c.Graph()) g->XAxis().SetRange(0.0, s.AcquisitionTime_s);
    c.UpdateInfoBar();
    // The run's parameters and start go into the item with its first point: a run that
    // measures nothing leaves a curve measured before as it was, with its own parameters.
    iconBefore = t.TreeModel && t.TreeModel->Exists(hItem) ? t.TreeModel->Image(hItem) : QString();
    // The start time stays 0 until BeginPoints sets it; it is stored only when a point was
    // measured.
    startDate = 0.0;
}

void FrapRecoveryRun::HoldLaserAndMeters() {
    ModeWindow& c = Context();
    // These defaults only matter without a laser, and GiveBack and RestoreLaser apply them only
    // with one.
    savedRate = 0, savedDivider = 1;
    if (laser) {
        // Emission is switched to mode 0 before the rate is read and replaced by the monitoring
        // rate, so no continuous emission carries over into the run.
        laser->SetEmissionMode(0);
        savedRate = laser->RepetitionRateIndex();
        savedDivider = laser->ClockDiv();
        laser->SetRepetitionRate(s.MonitoringRepRate);
    }
    m_bleaching = false;

    // What the counting source needs of the rate meters.
    fromCard = source == QLatin1String("TDC");
    RateMeterState& rates = c.Rates();
    // The rate meters are stopped only for the counter board. They are restarted by GiveBack or
    // End only if they were running here.
    meteringBefore = source == QLatin1String("6602") && c.RateMetersRunning();
    if (meteringBefore) c.StopRateMeters();
    // The background rate timer's interval and running state are kept for every source, but only
    // the TDC source changes them (AwaitFirstRate) and has them restored (End).
    timer = rates.tmrBGRate;
    timerInterval = timer ? timer->interval() : 0;
    timerActive = timer && timer->isActive();
}

bool FrapRecoveryRun::Begin() { return Loop().Begin(kFrapAcquiring); }

void FrapRecoveryRun::GiveBack() {
    ModeWindow& c = Context();
    if (laser) {
        laser->SetRepetitionRate(savedRate);
        laser->SetClockDiv(savedDivider);
    }
    if (meteringBefore) c.StartRateMeters(QStringLiteral("123456"));
}

void FrapRecoveryRun::Acquire() {
    row = 1;
    // row is the next column to fill. It stays 1 when no point is measured, which StoreCurve and
    // ShowResults read as a run that measured nothing.
    peak = 0, peakRow = 0, minimum = 0, minimumRow = 0;
    try {
        bool go = true;
        // The light path opens before the card's first reading is awaited: the card's meter
        // shows the rate of its last whole period, and the period the first point reads must
        // begin with the shutter open, not before it (a first point of a tenth of the level).
        OpenLightPath();
        // The counter board starts at once; the TDC source starts only after the card's first
        // reading has arrived.
        if (fromCard) go = AwaitFirstRate();

        if (go) {
            BeginPoints();
            MeasurePoints();
        }
    } catch (const AppError& e) {
        Log(QStringLiteral("AFMain.StartFRAP: ") + e.Description, MDebug::Critical);
        Ui::Prompt::Current().MsgBox(QStringLiteral("The FRAP measurement stopped: ") + e.Description +
                                         QStringLiteral("\n\nThe points measured so far are kept."),
                                     Ui::Exclamation, kFrapBoxTitle);
    }
}

bool FrapRecoveryRun::AwaitFirstRate() {
    ModeWindow& c = Context();
    RateMeterState& rates = c.Rates();
    // The integration time is set only for dwells of 0.1, 1 and 10 s; any other dwell leaves the
    // card's setting as it was.
    const qint32 code = FrapIntegrationCode(dwell);
    if (CDAQCard* card = c.Card())
        if (ITDCCardRole* tdc = card->TDCCard(); tdc && code >= 0) tdc->SetIntegrationTime(code);
    // The timer runs 5% slower than the dwell: a dwell of 1 s gives 1050 ms.
    const int interval = Vb::CLng(static_cast<double>(dwell) * 1050.0);
    if (timer) {
        timer->setInterval(interval);
        timer->start();
    }
    rates.fFRAPRateReady = false;
    // The flag is cleared before the wait, so only a reading after this point ends it. Up to three
    // timer periods plus the grace are allowed, for example 3 × 1050 + GraceMs ms.
    const Waited first = WaitFor([&rates] { return rates.fFRAPRateReady; }, 3LL * interval + FrapMode::GraceMs);
    if (first == Waited::TimedOut) {
        Ui::Prompt::Current().MsgBox(QStringLiteral("The hub's TDC card gave no count rate in time.\n\n"
                                                    "The FRAP measurement does not start."),
                                     Ui::Exclamation, kFrapBoxTitle);
    }
    // A Stop also returns false, but without a box.
    return first == Waited::Done;
}

// The Stop tool is enabled and PeakNorm is disabled for the points; End enables PeakNorm again.
void FrapRecoveryRun::BeginPoints() {
    ModeWindow& c = Context();
    MeasurementTreeState& t = c.Tree();
    if (Tool* stop = c.FindTool(QStringLiteral("Stop"))) stop->SetEnabled(true);
    if (Tool* peakNorm = c.FindTool(QStringLiteral("PeakNorm"))) peakNorm->SetEnabled(false);
    m_iconFrame = 1;
    if (t.TreeModel && t.TreeModel->Exists(hItem)) t.TreeModel->SetImage(hItem, QStringLiteral("FRAME1"));
    // The stored start date is taken here, just before the first point, while the pace's t0 is
    // taken separately in MeasurePoints.
    startDate = VbDate::FromDateTime(Clock::Current().Now()).Value;
}

void FrapRecoveryRun::OpenLightPath() {
    IQV* qv = Context().Instruments().QV();
    if (!qv) return;
    qv->GoSteadyState();
    qv->SetShutter(2);
    // The detector's units and integration time are set only when the QV reports it present.
    if (qv->SCD_RPresent()) {
        qv->SetSCD_R_Units();
        qv->SetSCD_R_IntegrationTime(1);
    }
}

void FrapRecoveryRun::MeasurePoints() {
    const qint64 t0 = FrapNowMs();
    // j runs 1 to N + 1, matching the table's columns, and stops early on Stop or when a point
    // asks the run to end.
    for (qint32 j = 1; j <= plan.N + 1 && !Loop().StopRequested(); ++j)
        if (!MeasurePoint(j, t0)) break;
}

bool FrapRecoveryRun::MeasurePoint(qint32 j, qint64 t0) {
    ModeWindow& c = Context();
    // The bleach starts at point plan.B, and only with a laser; without one the curve is measured
    // unbleached.
    if (j == plan.B && laser) {
        Loop().SetStatus(QStringLiteral("BLEACHING ..."));
        SetLaserBleaching(laser, s);
        // A bleach shorter than 0.1 s is waited out inside point B, and the laser goes back to
        // monitoring at once: 0.05 s waits 50 ms. A longer bleach stays on until point plan.E.
        if (s.LaserOnTime_s < kFrapShortBleach) {
            const qint64 until = FrapNowMs() + Vb::CLng(1000.0 * static_cast<double>(s.LaserOnTime_s));
            WaitFor([until] { return FrapNowMs() >= until; }, until - FrapNowMs());
            SetLaserMonitoring(laser, s);
            Loop().SetStatus(kFrapAcquiring);
        }
    }
    // This branch runs for a long bleach only; the status is reset even when there is no laser.
    if (j == plan.E && s.LaserOnTime_s >= kFrapShortBleach) {
        if (laser) SetLaserMonitoring(laser, s);
        Loop().SetStatus(kFrapAcquiring);
    }
    // Every deadline is counted from t0, so a late point does not delay the ones after it: with t0
    // = 10000 ms, a dwell of 0.5 s and j = 3, the target is 11500 ms.
    const qint64 target = Vb::CLng(1000.0 * static_cast<double>(dwell) * j + static_cast<double>(t0));
    if (fromCard) {
        // The card's meter shows the rate of its last integration period (one dwell):
        // read at the point's end it is this point's; read at its start it would be
        // the point before's, and the curve would lag the bleach by one point.
        const Waited end = WaitFor(
            [this, target] {
                NextIconFrame(hItem);
                return FrapNowMs() >= target;
            },
            std::max<qint64>(0, target - FrapNowMs()) + 1);
        if (end == Waited::Stopped) return false;
    }
    const std::optional<qint32> count = CountPoint(source, hItem, plan, dwell);
    if (!count) return false;
    // row advances once per measured point, so it equals j for every point filled.
    data(1, row) = static_cast<float>(*count);
    // The strict comparison keeps the first of equal peaks; if all counts are 0, peakRow stays 0.
    if (*count > peak) {
        peak = *count;
        peakRow = row;
    }
    // The minimum restarts at the first point and again at the bleach point, so it is searched
    // from point plan.B on. For counts 100, 100, 20 (at B) and 30, it is 20 at row 3.
    if (j == 1 || j == plan.B || *count < minimum) {
        minimum = *count;
        minimumRow = row;
    }
    // The peak where the curve's X axis has it: the point's time in seconds (0
    // while every count is 0).
    const QString peakAt = peakRow >= 1 ? Vb::CStr(data(0, peakRow)) : QStringLiteral("0");
    c.SetInfoPanel(QStringLiteral("PEAK"), QStringLiteral("Peak: ") + peakAt +
                                               QStringLiteral(";") + QString::number(peak) + QStringLiteral("  "));
    // The level before the bleach is the point just before plan.B; with plan.B at 1 or below it is
    // 0, and no percentage is shown.
    const double initial = plan.B - 1 >= 1 ? data(1, plan.B - 1) : 0.0;
    // After point plan.E the count is put in proportion to that level: with 200 before and 150
    // now, 75 goes to RecoveryPercent for the status text.
    if (j > plan.E && initial > 0)
        Loop().SetStatus(kFrapAcquiring + FFRAPResults::RecoveryPercent(*count * 100.0 / initial) +
                         QStringLiteral("% recovered"));
    ++row;
    // Only the points measured so far are drawn, row − 1 of them.
    DrawData(*item, data, row - 1);
    // Each point ends at its time from the start, whatever the counting took.
    if (!fromCard) WaitFor([target] { return FrapNowMs() >= target; }, std::max<qint64>(0, target - FrapNowMs()) + 1);
    return true;
}

// m_bleaching is still true here when Stop or an error came during a long bleach, so the bleach is
// ended before the old rate and divider return.
void FrapRecoveryRun::RestoreLaser() {
    if (laser) {
        if (m_bleaching) SetLaserMonitoring(laser, s);
        laser->SetRepetitionRate(savedRate);
        laser->SetClockDiv(savedDivider);
    }
}

void FrapRecoveryRun::StoreCurve() {
    ModeWindow& c = Context();
    MeasurementTreeState& t = c.Tree();
    const qint32 lastRow = row - 1;
    // A curve counts as measured when at least one column was filled.
    const bool measured = lastRow >= 1;
    if (measured) {
        // The parameters are written to the item only together with its new points.
        FrapMode::CopyInto(s, *item);
        item->SetStartDate(startDate);
        // A run stopped early keeps the points it measured and no more: the rows it never
        // reached would be drawn, exported and copied as counts of 0, which read as a bleach.
        VbTable<float> measuredRows(0, 1, data.LBound(2), lastRow);
        for (qint32 j = data.LBound(2); j <= lastRow; ++j) {
            measuredRows(0, j) = data(0, j);
            measuredRows(1, j) = data(1, j);
        }
        item->SetFRAPData(measuredRows);
        item->SetDataValid(true);
        Context().SetItemOverlay(hItem, MTVOverlay::NeedsSaved);
        item->SetNeedsSaved(true);
    } else {
        Log(QStringLiteral("AFMain.StartFRAP: no point was measured, the item is left as it was"), MDebug::Warning);
    }
    // A measured item gets TICK; otherwise the icon saved in PrepareCurve replaces the turning
    // frames.
    if (t.TreeModel && t.TreeModel->Exists(hItem)) t.TreeModel->SetImage(hItem, measured ? QStringLiteral("TICK") : iconBefore);
    // The item is written back to the store even when it was left unchanged.
    if (t.TreeItemStore) t.TreeItemStore->SetItemData(hItem, item);
}

void FrapRecoveryRun::End() {
    ModeWindow& c = Context();
    MeasurementTreeState& t = c.Tree();
    Loop().End();
    if (Tool* peakNorm = c.FindTool(QStringLiteral("PeakNorm"))) peakNorm->SetEnabled(true);
    if (meteringBefore) c.StartRateMeters(QStringLiteral("123456"));
    // Only the TDC source changed the timer, so only then are its interval and its running or
    // stopped state put back.
    if (fromCard && timer) {
        timer->setInterval(timerInterval);
        if (timerActive) timer->start();
        else timer->stop();
    }
    // The run's item is selected again through the mode's ItemClick and then in the tree.
    m_mode.ItemClick(hItem, false);
    if (t.TreeModel && t.TreeModel->Exists(hItem)) t.TreeModel->SetSelected(hItem);
}

void FrapRecoveryRun::ShowResults() {
    ModeWindow& c = Context();
    const qint32 lastRow = row - 1;
    const bool measured = lastRow >= 1;
    if (!measured) {
        // No curve, no results: a window of zeros would read as a measurement.
        m_mode.m_outcome = FrapMode::Outcome{};
        return;
    }
    // Evaluate gets lastRow and the extremes found during the points, so rows never reached are
    // left out even though the table keeps all N + 1 columns.
    m_mode.m_outcome = FrapMode::Evaluate(data, lastRow, minimum, minimumRow, plan, dwell);
    FFRAPResults results(c.DialogOwner());
    results.SetMinIntensity(m_mode.m_outcome.Minimum);
    results.SetBleached(m_mode.m_outcome.Bleached);
    results.SetFinalIntensity(m_mode.m_outcome.Final);
    results.SetInitialIntensity(m_mode.m_outcome.Initial);
    results.SetInitialMeasured(m_mode.m_outcome.InitialMeasured);
    results.SetHalftime(m_mode.m_outcome.Halftime);
    Ui::Prompt::Current().ShowModal(results);
    Log(QStringLiteral("AFMain.StartFRAP: OK"));
}
