#include "McsMode.h"
#include "CounterItemView.h"
#include "AppError.h"
#include "CDAQCard.h"
#include "CTreeItem.h"
#include "Clock.h"
#include "IInstrumentObjects.h"
#include "IKVHub.h"
#include "IQV.h"
#include "MDebug.h"
#include "MGlobalsRoutines.h"
#include "MGlobalsTables.h"
#include "MNIDAQ.h"
#include "McsRun.h"
#include "McsState.h"
#include "MeasurementTreeState.h"
#include "ModeWindow.h"
#include "Prompt.h"
#include "TcspcDataSet.h"
#include "Tool.h"
#include "Vb.h"
#include "VersionInfo.h"
#include "WaitUntil.h"
#include <algorithm>
#include <cmath>

using MDebug::Log;

namespace {

const QString kMcsSection = QStringLiteral("Settings\\MCS");

// Codes of the counter-board driver the run uses beside those MNIDAQ names.
constexpr quint32 kMcsStartTrigger = 51150;
constexpr quint32 kMcsTriggerPortA = 50350, kMcsTriggerTacStart = 50490;
constexpr quint32 kMcsTimebase80MHz = 50660, kMcsTimebase20MHz = 19400;
constexpr quint32 kMcsCountSource = 51580;
constexpr quint32 kMcsStartNow = 11400, kMcsStartOnTrigger = 16050;
constexpr quint32 kMcsCounter7 = 13360;
constexpr quint32 kMcsSyncOutSignal = 28900, kMcsSyncOutSource = 17470;
// A board that keeps failing its sweeps ends the run after this many in a row.
constexpr qint32 kMcsDroppedSweepsLimit = 5;

void McsEnableTool(ModeWindow& c, const char* key, bool on) {
    if (Tool* t = c.FindTool(QString::fromLatin1(key))) t->SetEnabled(on);
}

void McsShowTool(ModeWindow& c, const char* key, bool on, const char* band = nullptr) {
    if (Tool* t = c.FindTool(QString::fromLatin1(key), band ? QString::fromLatin1(band) : QString())) t->SetVisible(on);
}

QString McsTrueFalse(bool v) { return v ? QStringLiteral("True") : QStringLiteral("False"); }

} // namespace

// ---- Counter values ---------------------------------------------------------------------------

double McsMode::UnitFactor(const QString& units) {
    if (units == QLatin1String("us")) return 1e3;
    if (units == QLatin1String("ms")) return 1e6;
    if (units == QLatin1String("s")) return 1e9;
    return 1.0;
}

int McsMode::SweepWaitMs(qint64 leftNs) {
    return static_cast<int>(std::clamp<qint64>(leftNs / 1'000'000, 0, WaitUntil::PollIntervalMs));
}

quint32 McsMode::HalfPeriodTicks(qint32 dwell, const QString& units) {
    return static_cast<quint32>(Vb::CLng(static_cast<double>(dwell) / 25.0 * UnitFactor(units)));
}

quint32 McsMode::SyncDelayTicks(double delayMs) {
    return static_cast<quint32>(std::max<qint32>(2, Vb::CLng(delayMs * 20000.0)));
}

quint32 McsMode::SyncWidthTicks(double widthMs) { return static_cast<quint32>(std::max<qint32>(0, Vb::CLng(widthMs * 20000.0))); }

std::pair<quint32, quint32> McsMode::BetweenTicks(qint32 frequencyHz, double duty) {
    if (frequencyHz <= 0) frequencyHz = 50;
    const qint32 period = Vb::CLng(1.0 / (frequencyHz * 1e-5));
    const qint32 low = Vb::CLng(period * duty);
    return {static_cast<quint32>(std::max(0, low)), static_cast<quint32>(std::max(0, period - low))};
}

void McsMode::Accumulate(VbArray<float>& curve, const std::vector<quint32>& buffer) {
    const qint32 n = std::min<qint32>(curve.IsDimensioned() ? curve.Count() : 0, static_cast<qint32>(buffer.size()));
    for (qint32 i = n; i >= 2; --i)
        curve(i) += static_cast<float>(static_cast<double>(buffer[size_t(i - 1)]) - static_cast<double>(buffer[size_t(i - 2)]));
    // The first channel counts from the sweep's start, where the running count is 0.
    if (n >= 1) curve(1) += static_cast<float>(buffer[0]);
}

QString McsMode::HubDisplayLine(qint32 delay, bool ledOn) {
    const QString delayText = (QString::number(delay) + QStringLiteral("ns")).left(4).leftJustified(4, QLatin1Char(' '));
    return QStringLiteral("Mode=MCS             Delay=") + delayText + QStringLiteral(" BVED=") +
           (ledOn ? QStringLiteral("on ") : QStringLiteral("off"));
}

McsMode::Options McsMode::ReadOptions() {
    Options o;
    o.Mode = static_cast<qint16>(McsRun::LongSetting(kMcsSection, QStringLiteral("Mode"), 1));
    o.SyncIn = static_cast<qint16>(McsRun::LongSetting(kMcsSection, QStringLiteral("SyncIn"), 0));
    o.SyncOutWidth = McsRun::NumberSetting(kMcsSection, QStringLiteral("SyncOutWidth"), 0.1);
    o.SyncOutDelay = McsRun::NumberSetting(kMcsSection, QStringLiteral("SyncOutDelay"), 0.0);
    o.SyncOutBetween = McsRun::BoolSetting(kMcsSection, QStringLiteral("SyncOutBetween"), false);
    o.SyncOutBetweenFreq = McsRun::LongSetting(kMcsSection, QStringLiteral("SyncOutBetweenFreq"), 50);
    o.SyncOutBetweenDuty = McsRun::NumberSetting(kMcsSection, QStringLiteral("SyncOutBetweenDuty"), 0.5);
    o.CountMode = static_cast<qint16>(McsRun::LongSetting(kMcsSection, QStringLiteral("CountMode"), 0));
    o.DisplayLive = McsRun::BoolSetting(kMcsSection, QStringLiteral("DisplayLive"), true);
    o.DisplayUpdate = McsRun::LongSetting(kMcsSection, QStringLiteral("DisplayUpdate"), 1);
    o.W = static_cast<qint16>(McsRun::LongSetting(kMcsSection, QStringLiteral("W"), 10));
    o.RateLimit = McsRun::BoolSetting(kMcsSection, QStringLiteral("fRateLimit"), false);
    o.RateLimitValue = McsRun::LongSetting(kMcsSection, QStringLiteral("iRateLimit"), 40);
    return o;
}

// ---- Set-up -------------------------------------------------------------------------------

void McsMode::Init(const QString&, qint16) {
    InitMCS();
    // The run's lifetime estimate is shown there.
    Context().ShowInfoPanel(QStringLiteral("LIFETIME"), true);
}

void McsMode::InitMCS() {
    ModeWindow& c = Context();
    Log(QStringLiteral("AFMain.InitMCS: ..."));
    // The between-sweeps train follows the stored switch as the user left it (the settings
    // dialog sets it and rebuilds the measurement), so it is read, never cleared here.
    const qint16 dwell = static_cast<qint16>(McsRun::LongSetting(kMcsSection, QStringLiteral("DwellTime"), 500));
    const QString units = McsRun::TextSetting(kMcsSection, QStringLiteral("DwellUnits"), QStringLiteral("ns"));
    const qint32 channels = McsRun::LongSetting(kMcsSection, QStringLiteral("Channels"), 1024);
    const qint32 sweeps = McsRun::LongSetting(kMcsSection, QStringLiteral("Sweeps"), 1);
    const qint32 peak = McsRun::LongSetting(kMcsSection, QStringLiteral("PeakPreset"), 0);
    m_options = ReadOptions();
    c.Mcs().iMCSMode = m_options.Mode;
    c.Mcs().iMCSCountMode = m_options.CountMode;
    c.Mcs().iMCSW = m_options.W;
    c.SetMCSW(m_options.W);

    McsRun::McsTree t = McsRun::AddRootAndDecay(c, QStringLiteral("MCS Measurement"), true);
    // The root carries the board's values too: selected, it shows the same channels.
    for (CTreeItem* item : {t.Item.get(), t.RootItem.get()}) {
        item->MCS_lChannels = channels;
        item->MCS_iDwellTime = dwell;
        item->MCS_lSweeps = sweeps;
        item->MCS_lPeakPreset = peak;
        item->MCS_lSweepsRemaining = sweeps;
        item->MCS_lSweepsComplete = 0;
        item->MCS_sDwellUnits = units;
    }
    Log(QStringLiteral("NewMeasurement: MCS tree items added"));

    for (const char* key : {"Save", "Erase", "LogLin", "FwHm"}) McsEnableTool(c, key, true);
    for (const char* key : {"RevX", "Rate5", "Rate6"}) McsEnableTool(c, key, false);
    for (const char* key : {"TCSPCPrompt", "TCSPCDecay", "ExitSep"}) McsShowTool(c, key, true, "mnuFile");
    c.RefreshTools();

    c.SetStatusPanel(QStringLiteral("TCAL"), QString(), QString(), false, false);
    McsRun::ResetAlpha(c);
    c.UpdateStatusBar(QString());
    for (const char* key : {"RATE3", "RATE4", "RATE5", "RATE6"}) c.SetRatePanel(QString::fromLatin1(key), QString(), false);
    c.SetRatemeterChannels(QStringLiteral("12"));

    c.InitHardwareTree(MGlobals::EMode::MCS);
    McsRun::SetXRange(c, channels);
    c.UpdateInfoBar();

    if (m_options.SyncOutBetween) {
        if (c.RateMetersRunning()) {
            c.StopRateMeters();
            if (m_options.CountMode != 1) {
                c.SetRatePanel(QStringLiteral("RATE1"), QStringLiteral("Sync Rate (TAC Start): 0"), true);
                c.SetRatePanel(QStringLiteral("RATE2"), QStringLiteral("Stop Rate: 0"), true);
                c.StartRateMeters(QStringLiteral("12"));
            } else {
                c.SetRatePanel(QStringLiteral("RATE1"), QString(), false);
                c.SetRatePanel(QStringLiteral("RATE2"), QStringLiteral("Start Rate: 0"), true);
                c.StartRateMeters(QStringLiteral("2"));
            }
        }
        MCSStartSyncOutBetween();
    }

    IKVHub* hub = c.Instruments().KVHub();
    if (hub && hub->HubValid()) hub->DisplayStatusMessage(HubDisplayLine(hub->BVDelay(), hub->BVPowerOn()));
    c.UpdateStatusBar(QString());
    Log(QStringLiteral("AFMain.InitMCS: OK"));
}

void McsMode::ItemClick(qint32 hItem, bool rightButton) { HandleMCSClick(hItem, rightButton); }

void McsMode::HandleMCSClick(qint32 hItem, bool rightButton) {
    ModeWindow& c = Context();
    // Start stays off while a run goes on.
    const CounterItemView::Frame f = CounterItemView::Begin(
        c, hItem, rightButton, QStringLiteral("AFMain.HandleMCSClick"),
        [](const CTreeItem& item, bool running) { return item.CanAcquire() && !running; }, m_running);
    if (!f.Draw) return;
    CounterItemView::DrawCurve(c, *f.Item);
    const CTreeItem& item = *f.Item;
    QString rt = QStringLiteral("Sweeps elapsed: ") + QString::number(item.MCS_lSweepsComplete);
    if (item.MCS_lSweeps != 0) rt += QStringLiteral(" of ") + QString::number(item.MCS_lSweeps);
    c.SetInfoPanel(QStringLiteral("RT"), rt + QStringLiteral("  "));
    McsRun::ShowEstimate(c, item);
}

void McsMode::TreeEmptyAreaMenu() { Context().PopupBand(QStringLiteral("mnuTCSPCNew")); }

void McsMode::Save() {
    Log(QStringLiteral("AFMain.SaveFile: current mode is ") + Row().DisplayName());
    Log(QStringLiteral("TCSPC saving in MCS mode"));
    Context().SavePair();
}

// ---- Sync output between sweeps -----------------------------------------------------------

void McsMode::MCSStartSyncOutBetween() {
    using namespace MNIDAQ;
    const qint32 frequency = McsRun::LongSetting(kMcsSection, QStringLiteral("SyncOutBetweenFreq"), 50);
    const double duty = McsRun::NumberSetting(kMcsSection, QStringLiteral("SyncOutBetweenDuty"), 0.5);
    const auto [low, high] = BetweenTicks(frequency, duty);
    const qint16 dev = iNIDevice();
    GPCTR_Control(dev, kMcsCounter7, ActionReset);
    GPCTR_Set_Application(dev, kMcsCounter7, AppPulseTrain);
    GPCTR_Change_Parameter(dev, kMcsCounter7, ParamSource, SourceTimebase100kHz);
    GPCTR_Change_Parameter(dev, kMcsCounter7, ParamFirstCount, low);
    GPCTR_Change_Parameter(dev, kMcsCounter7, ParamSecondCount, high);
    Select_Signal(dev, kMcsSyncOutSignal, kMcsSyncOutSource, EdgeLowToHigh);
    GPCTR_Control(dev, kMcsCounter7, ActionProgram);
}

void McsMode::MCSStopSyncOutBetween() { MNIDAQ::GPCTR_Control(MNIDAQ::iNIDevice(), kMcsCounter7, MNIDAQ::ActionReset); }

// ---- The run ------------------------------------------------------------------------------

Mode::StartEnd McsMode::Start() {
    StartMCS();
    return StartEnd::Full;
}

quint32 McsMode::CountingCounter() const { return m_options.CountMode != 0 ? 13310 : 13320; }

void McsMode::StartMCS() {
    ModeWindow& c = Context();
    const std::shared_ptr<CTreeItem> item = McsRun::CurrentItem(c);
    if (!item) {
        Log(QStringLiteral("AFMain.StartMCS: no current item"), MDebug::Warning);
        return;
    }
    const qint32 hItem = c.Tree().hCurrentItem;
    if (item->MCS_lSweeps != 0 && item->MCS_lSweepsRemaining == 0 && item->DataValid()) {
        Ui::Prompt::Current().MsgBox(QStringLiteral("This measurement is complete, acquisition cannot continue."),
                                     Ui::Information, QStringLiteral("MCS"));
        return;
    }
    Log(QStringLiteral("AFMain.StartMCS: ..."));
    const bool rateMetersWereOn = c.RateMetersRunning();
    if (rateMetersWereOn) c.StopRateMeters();
    if (!Loop().Begin(QStringLiteral("Acquiring data ..."))) return;
    m_running = true;
    m_stopped = false;
    m_error = false;
    McsRun::SetNodeIcon(c, hItem, QStringLiteral("FRAME1"));
    McsRun::RecordStart(c, *item);

    const qint32 channels = std::max<qint32>(1, item->MCS_lChannels);
    VbArray<float> curve(1, channels);
    if (item->DataValid()) {
        const VbArray<float> data = item->Data();
        for (qint32 i = 1; i <= channels; ++i)
            if (data.IsDimensioned() && i >= data.LBound() && i <= data.UBound()) curve(i) = data(i);
    }

    const qint32 v = item->MCS_iDwellTime;
    const QString units = item->MCS_sDwellUnits;
    const double u = UnitFactor(units);
    const bool known = units == QLatin1String("ns") || units == QLatin1String("us") || units == QLatin1String("ms") ||
                       units == QLatin1String("s");
    const QString range = known ? QStringLiteral("Range: ") + MGlobals::FormatTime(static_cast<float>(v * u * channels), 2) : QString();
    c.SetStatusPanel(QStringLiteral("TCAL"), QStringLiteral(" ") + range + QStringLiteral(" "), QString(), false, true);

    const bool limited = item->MCS_lSweeps != 0;
    qint64 toDo = !limited ? 1 : (item->DataValid() ? item->MCS_lSweepsRemaining : item->MCS_lSweeps);
    Log(QStringLiteral("AFMain.StartMCS: Dwell=") + QString::number(v) + units);
    Log(QStringLiteral("AFMain.StartMCS: Channels=") + QString::number(channels));
    Log(QStringLiteral("AFMain.StartMCS: Sweeps=") + QString::number(toDo));
    Log(QStringLiteral("AFMain.StartMCS: Peak Preset=") + QString::number(item->MCS_lPeakPreset));

    // The rate limit is the one the mode read at its set-up; the rest is read again.
    const bool rateLimit = m_options.RateLimit;
    const qint32 rateLimitValue = m_options.RateLimitValue;
    m_options = ReadOptions();
    m_options.RateLimit = rateLimit;
    m_options.RateLimitValue = rateLimitValue;
    Options& o = m_options;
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
    Log(QStringLiteral("AFMain.StartMCS: fMCSSyncOutBetween = ") + McsTrueFalse(o.SyncOutBetween));
    Log(QStringLiteral("AFMain.StartMCS: iMCSSyncOutBetweenFreq = ") + QString::number(o.SyncOutBetweenFreq) + QStringLiteral("Hz"));
    Log(QStringLiteral("AFMain.StartMCS: rMCSSyncOutBetweenDuty = ") + Vb::CStr(o.SyncOutBetweenDuty));
    Log(QStringLiteral("AFMain.StartMCS: iMCSCountMode = ") + QString::number(o.CountMode) + QStringLiteral(", TAC ") +
        (o.CountMode == 0 ? QStringLiteral("stop") : QStringLiteral("start")));
    Log(QStringLiteral("AFMain.StartMCS: fMCSDisplayLive = ") + McsTrueFalse(o.DisplayLive));
    Log(QStringLiteral("AFMain.StartMCS: iMCSDisplayUpdate = ") + QString::number(o.DisplayUpdate));
    Log(QStringLiteral("AFMain.StartMCS: iMCSW = ") + QString::number(o.W) + QStringLiteral("ns"));
    Log(QStringLiteral("AFMain.StartMCS: Setting up counters"));

    try {
        if (o.Mode != 1)
            MNIDAQ::Select_Signal(MNIDAQ::iNIDevice(), kMcsStartTrigger, o.SyncIn != 0 ? kMcsTriggerPortA : kMcsTriggerTacStart,
                                  MNIDAQ::EdgeLowToHigh);
        if (IQV* qv = c.Instruments().QV()) qv->OpenCCDshutter();
        Log(QStringLiteral("AFMain.StartMCS: starting sweeps ..."));
        SweepLoop(*item, hItem, curve, toDo, limited, v * u);
    } catch (const AppError& e) {
        m_error = true;
        Log(QStringLiteral("AFMain.StartMCS: error caught: ") + QString::number(e.Number) + QStringLiteral(", ") + e.Description,
            MDebug::Warning);
    } catch (const std::exception& e) {
        m_error = true;
        Log(QStringLiteral("AFMain.StartMCS: error caught: 0, ") + QString::fromLocal8Bit(e.what()), MDebug::Warning);
    }
    EndRun(*item, hItem, curve, toDo, limited, rateMetersWereOn);
}

void McsMode::ProgramSweep(quint32 halfPeriod, qint32 channels, std::vector<quint32>& buffer) {
    using namespace MNIDAQ;
    const qint16 dev = iNIDevice();
    const quint32 trigger = m_options.Mode == 1 ? kMcsStartNow : kMcsStartOnTrigger;
    GPCTR_Control(dev, Counter0, ActionReset);
    GPCTR_Set_Application(dev, Counter0, AppPulseTrain);
    GPCTR_Change_Parameter(dev, Counter0, ParamSource, kMcsTimebase80MHz);
    GPCTR_Change_Parameter(dev, Counter0, ParamFirstCount, halfPeriod);
    GPCTR_Change_Parameter(dev, Counter0, ParamSecondCount, halfPeriod);
    Select_Signal(dev, GateLine0, SignalCounter0Output, EdgeLowToHigh);
    Select_Signal(dev, SignalCounter0Output, SignalCounter0Output, EdgeLowToHigh);
    GPCTR_Change_Parameter(dev, Counter0, kMcsStartTrigger, trigger);

    const quint32 counting = CountingCounter();
    GPCTR_Control(dev, counting, ActionReset);
    GPCTR_Set_Application(dev, counting, AppBufferedCount);
    GPCTR_Change_Parameter(dev, counting, ParamSource, kMcsCountSource);
    GPCTR_Change_Parameter(dev, counting, ParamGate, GateCounter0Output);
    GPCTR_Change_Parameter(dev, counting, ParamInitialCount, 0);
    GPCTR_Change_Parameter(dev, counting, 50030, 33150);
    GPCTR_Change_Parameter(dev, counting, 51200, 39100);
    GPCTR_Change_Parameter(dev, counting, kMcsStartTrigger, trigger);
    buffer.assign(static_cast<size_t>(channels), 0u);
    GPCTR_Config_Buffer(dev, counting, 0, static_cast<quint32>(channels));
}

void McsMode::SweepLoop(CTreeItem& item, qint32 hItem, VbArray<float>& curve, qint64& toDo, bool limited, double dwellNs) {
    using namespace MNIDAQ;
    ModeWindow& c = Context();
    const qint16 dev = iNIDevice();
    const qint32 channels = curve.Count();
    const quint32 halfPeriod = HalfPeriodTicks(item.MCS_iDwellTime, item.MCS_sDwellUnits);
    const quint32 counting = CountingCounter();
    const Options& o = m_options;
    McsRun::Alpha alpha;
    McsRun::Tick alphaTick(5000);
    // Sweeps can take a millisecond: the views follow the curve on the clock, not sweep by sweep.
    McsRun::Tick redraw(McsRun::RedrawMs), frameTick(McsRun::FrameMs);
    float peak = 0.0f;
    qint32 peakChannel = 0;
    qint32 displayCount = 0;
    qint32 frame = 1;
    bool turned = false;  // the icon's first turn comes with the first wait
    qint32 dropped = 0;   // sweeps dropped in a row
    std::vector<quint32> buffer;

    const auto showSweeps = [&] {
        c.SetInfoPanel(QStringLiteral("RT"), QStringLiteral("Sweeps elapsed: ") + QString::number(item.MCS_lSweepsComplete) +
                                                 (limited ? QStringLiteral(" of ") + QString::number(item.MCS_lSweeps) : QString()) +
                                                 QStringLiteral("  "));
    };
    // The sweeps, the curve (every iMCSDisplayUpdate sweeps), the peak, the cursor and the alpha
    // figure as the user sees them; the last time also when fewer sweeps came since the last.
    const auto showLive = [&](bool last) {
        showSweeps();
        if (o.DisplayLive && displayCount > 0 && (last || displayCount >= o.DisplayUpdate)) {
            McsRun::PlotActive(c, std::vector<double>(curve.Values().begin(), curve.Values().end()));
            displayCount = 0;
            const double sweepsDone = item.MCS_lSweepsComplete;
            double cx = 0.0, cy = 0.0;
            McsRun::ActiveCursor(c, cx, cy);
            const qint32 at = Vb::CLng(cx);
            const double cursorValue = (at >= 1 && at <= channels) ? curve(at) : 0.0;
            if (alpha.Ready(sweepsDone, peak)) {
                const double k = o.W / dwellNs;
                const double a = alpha.AtPeak(sweepsDone, peak, k), atC = alpha.AtCursor(sweepsDone, cursorValue, k);
                McsRun::ShowAlpha(c, a, &atC);
                if (alphaTick.Due()) alpha.Rebase(sweepsDone, peak, cursorValue);
            }
        }
        McsRun::ShowPeakAndCursor(c, peakChannel, peak);
    };

    showSweeps();
    [&] {
        do {
            const qint64 passStart = Clock::Current().MonotonicNs();
            if (Loop().StopRequested()) return;
            ProgramSweep(halfPeriod, channels, buffer);
            McsEnableTool(c, "Stop", true);
            if (o.Mode != 2) {
                GPCTR_Control(dev, kMcsCounter7, ActionReset);
                GPCTR_Set_Application(dev, kMcsCounter7, AppSinglePulse);
                GPCTR_Change_Parameter(dev, kMcsCounter7, ParamSource, kMcsTimebase20MHz);
                GPCTR_Change_Parameter(dev, kMcsCounter7, ParamFirstCount, SyncDelayTicks(o.SyncOutDelay));
                GPCTR_Change_Parameter(dev, kMcsCounter7, ParamSecondCount, SyncWidthTicks(o.SyncOutWidth));
                Select_Signal(dev, kMcsSyncOutSignal, kMcsSyncOutSource, EdgeLowToHigh);
            } else if (o.SyncOutBetween) {
                MCSStopSyncOutBetween();
            }
            GPCTR_Control(dev, Counter0, ActionProgram);
            GPCTR_Control(dev, counting, ActionProgram);
            if (o.Mode != 2) GPCTR_Control(dev, kMcsCounter7, ActionProgram);
            const qint64 sweepEndNs = Clock::Current().MonotonicNs() + static_cast<qint64>(dwellNs * channels);

            // The sweep: wait while the counter is armed, the node's icon turning.
            quint32 armed = ArmedYes;
            qint16 status = NoError;
            do {
                status = GPCTR_Watch(dev, counting, WatchArmed, armed);
                c.YieldAtMost(armed == ArmedYes ? SweepWaitMs(sweepEndNs - Clock::Current().MonotonicNs()) : 0);
                if (!turned || frameTick.Due()) {
                    frame = McsRun::NextFrame(c, hItem, frame);
                    turned = true;
                }
                // A stopped sweep is dropped: its counts are not added.
                if (Loop().StopRequested()) return;
            } while (armed == ArmedYes && status == NoError);

            if (status != NoError)
                Log(QStringLiteral("AFMain.StartMCS: the armed-state watch returned ") + QString::number(status), MDebug::Warning);

            GPCTR_Control(dev, Counter0, ActionReset);
            quint32 read = 0;
            const qint16 readStatus =
                GPCTR_Read_Buffer(dev, counting, ReadFromMark, 0, static_cast<quint32>(channels), 5.0, read, buffer);
            // A sweep cut short (a failed watch ends the wait early) or read in part holds zeros
            // after the channels it got: added, the running total would land negative in one
            // channel. Such a sweep is dropped, not counted, and done again.
            if (readStatus != NoError || read < static_cast<quint32>(channels)) {
                Log(QStringLiteral("AFMain.StartMCS: sweep dropped, the buffer read returned ") + QString::number(readStatus) +
                        QStringLiteral(" with ") + QString::number(read) + QStringLiteral(" of ") + QString::number(channels) +
                        QStringLiteral(" channels"),
                    MDebug::Warning);
                if (++dropped >= kMcsDroppedSweepsLimit) {
                    Ui::Prompt::Current().MsgBox(
                        QStringLiteral("The counter board failed to deliver %1 sweeps in a row.\n\n"
                                       "The MCS measurement stops; the sweeps added so far are kept.")
                            .arg(kMcsDroppedSweepsLimit),
                        Ui::Exclamation, QStringLiteral("MCS Measurement"));
                    m_error = true;
                    return;
                }
                continue;
            }
            dropped = 0;
            Accumulate(curve, buffer);
            if (o.DisplayLive) ++displayCount;
            MGlobals::FindMaxSingle(curve, peak, peakChannel);

            if (item.MCS_lPeakPreset != 0) {
                double cx = 0.0, cy = 0.0;
                McsRun::ActiveCursor(c, cx, cy);
                const double adc = c.Card() ? c.Card()->ADCSize() : 0;
                const qint32 at = Vb::CLng(cx);
                const bool atCursor = cx > 8 && cx < adc - 8 && at >= 1 && at <= channels;
                const double test = atCursor ? curve(at) : peak;
                if (test >= item.MCS_lPeakPreset) {
                    McsEnableTool(c, "Start", true);
                    McsEnableTool(c, "Stop", false);
                    // Counted before the box: the sweep that reached the preset is complete.
                    if (limited) --toDo;
                    ++item.MCS_lSweepsComplete;
                    showLive(true);
                    Ui::Prompt::Current().MsgBox(atCursor ? QStringLiteral("MCS peak preset reached at cursor.")
                                                          : QStringLiteral("MCS peak preset reached."),
                                                 Ui::Information, QStringLiteral("MCS Peak Preset"));
                    m_stopped = true;
                    Loop().RequestStop();
                    return;
                }
            }
            if (limited) --toDo;
            else toDo = 1;
            ++item.MCS_lSweepsComplete;
            if (redraw.Due()) showLive(false);

            if (o.RateLimit && o.RateLimitValue > 0) {
                const qint64 minNs = static_cast<qint64>(1e9 / o.RateLimitValue);
                while (Clock::Current().MonotonicNs() - passStart < minNs && !Loop().StopRequested()) c.Yield();
            }
        } while (toDo >= 1 && !Loop().StopRequested());
    }();
    showLive(true);
}

void McsMode::EndRun(CTreeItem& item, qint32 hItem, const VbArray<float>& curve, qint64 toDo, bool limited, bool rateMetersWereOn) {
    using namespace MNIDAQ;
    ModeWindow& c = Context();
    // An error ends the run as a stop does: the sweeps not done stay to do.
    const bool stopped = Loop().StopRequested() || m_stopped || m_error;
    if (IQV* qv = c.Instruments().QV()) qv->CloseCCDshutter();
    McsRun::StoreCurve(c, hItem, item, curve);
    // The sample's lifetime in the sweep's own time: channels times the dwell.
    McsRun::StoreEstimate(c, item, static_cast<float>(TcspcDataSet::McsDwellNs(item.MCS_iDwellTime, item.MCS_sDwellUnits)));
    c.ShowDecayItem(hItem, false);
    McsRun::ShowEstimate(c, item);
    if (!stopped) {
        item.MCS_lSweepsRemaining = 0;
    } else if (limited) {
        Log(QStringLiteral("AFMain.StartMCS: Stop pressed, sweeps remaining: ") + QString::number(toDo));
        item.MCS_lSweepsRemaining = static_cast<qint32>(toDo);
    }
    c.UpdateInfoBar();
    Log(QStringLiteral("AFMain.StartMCS: Data valid"));
    McsRun::ResetAlpha(c);
    const qint16 dev = iNIDevice();
    GPCTR_Control(dev, Counter0, ActionReset);
    GPCTR_Control(dev, CountingCounter(), ActionReset);
    GPCTR_Control(dev, kMcsCounter7, ActionReset);
    McsEnableTool(c, "Stop", false);
    McsEnableTool(c, "Start", true);
    m_running = false;
    // Only a run that did all its sweeps is complete; a stop, a peak preset or an error is not.
    if (!stopped)
        Ui::Prompt::Current().MsgBox(QStringLiteral("MCS measurement complete"), Ui::Information, QStringLiteral("MCS Measurement"));
    Log(QStringLiteral("AFMain.StartMCS: Updating controls stop"));
    Loop().End();
    if (rateMetersWereOn) c.StartRateMeters(QStringLiteral("12"));
    if (m_options.SyncOutBetween) MCSStartSyncOutBetween();
    Log(QStringLiteral("AFMain.StartMCS OK"));
    qint64 sum = 0;
    for (float value : curve.Values()) sum = Vb::CLng(static_cast<double>(sum) + value);
    Ui::Prompt::Current().MsgBox(QStringLiteral("Total sum of counts is ") + QString::number(sum), Ui::Information,
                                 VersionInfo::Title());
}
