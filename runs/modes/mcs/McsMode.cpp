/*
 * Sets up the counter-board MCS window, turns the stored MCS settings into counter tick values and
 * programs the board's counters for the run. InitMCS reads Settings\MCS into m_options and the
 * window's Mcs state, builds the measurement items and prepares tools, panels and the hub line;
 * with the between-sweeps train on it also restarts any running rate meters and programs counter
 * 7. Start hands the work to a McsSweepRun, which calls the private programming methods in order:
 * SelectStartTrigger once, then ProgramSweep, ProgramSync and StartSweep for each sweep, and
 * ResetCounters at the end. m_options is the state these share; the run reads it again at its
 * start.
 */
#include "McsMode.h"
#include "McsSweepRun.h"
#include "CounterItemView.h"
#include "CTreeItem.h"
#include "IInstrumentObjects.h"
#include "IKVHub.h"
#include "MDebug.h"
#include "MGlobalsTables.h"
#include "MNIDAQ.h"
#include "McsRun.h"
#include "McsState.h"
#include "MeasurementTreeState.h"
#include "ModeWindow.h"
#include "Tool.h"
#include "Vb.h"
#include "WaitUntil.h"
#include <algorithm>
#include <cmath>

using MDebug::Log;

namespace {

// The settings section that all reads of this file use.
const QString kMcsSection = QStringLiteral("Settings\\MCS");

// Codes of the counter-board driver the run uses beside those MNIDAQ names.
constexpr quint32 kMcsStartTrigger = 51150;
constexpr quint32 kMcsTriggerPortA = 50350, kMcsTriggerTacStart = 50490;
constexpr quint32 kMcsTimebase80MHz = 50660, kMcsTimebase20MHz = 19400;
constexpr quint32 kMcsCountSource = 51580;
constexpr quint32 kMcsStartNow = 11400, kMcsStartOnTrigger = 16050;
constexpr quint32 kMcsCounter7 = 13360;
constexpr quint32 kMcsSyncOutSignal = 28900, kMcsSyncOutSource = 17470;

// A key with no tool is ignored.
void McsEnableTool(ModeWindow& c, const char* key, bool on) {
    if (Tool* t = c.FindTool(QString::fromLatin1(key))) t->SetEnabled(on);
}

// Without a band the tool is looked up with an empty band name; a key with no tool is ignored.
void McsShowTool(ModeWindow& c, const char* key, bool on, const char* band = nullptr) {
    if (Tool* t = c.FindTool(QString::fromLatin1(key), band ? QString::fromLatin1(band) : QString())) t->SetVisible(on);
}

} // namespace

// ---- Counter values ---------------------------------------------------------------------------

double McsMode::UnitFactor(const QString& units) {
    // The factor that turns a dwell in these units into ns; any unit not listed gives 1 and so
    // counts as ns.
    if (units == QLatin1String("us")) return 1e3;
    if (units == QLatin1String("ms")) return 1e6;
    if (units == QLatin1String("s")) return 1e9;
    return 1.0;
}

// Truncates the remaining ns to whole ms and clamps it to 0 to PollIntervalMs: 2.7 ms left gives
// 2, an overdue sweep (negative remainder) gives 0.
int McsMode::SweepWaitMs(qint64 leftNs) {
    return static_cast<int>(std::clamp<qint64>(leftNs / 1'000'000, 0, WaitUntil::PollIntervalMs));
}

// An 80 MHz tick is 12.5 ns, so one phase of dwell/2 is dwell/25 ticks and both phases together
// last the dwell: 500 ns gives 20 ticks a phase, 1 us gives 40; Vb::CLng makes the result whole.
quint32 McsMode::HalfPeriodTicks(qint32 dwell, const QString& units) {
    return static_cast<quint32>(Vb::CLng(static_cast<double>(dwell) / 25.0 * UnitFactor(units)));
}

// 1 ms is 20000 ticks of the 20 MHz timebase; the delay never drops below 2 ticks, so 0 ms gives
// 2.
quint32 McsMode::SyncDelayTicks(double delayMs) {
    return static_cast<quint32>(std::max<qint32>(2, Vb::CLng(delayMs * 20000.0)));
}

// The width may be 0 ticks; 0.1 ms gives 2000.
quint32 McsMode::SyncWidthTicks(double widthMs) { return static_cast<quint32>(std::max<qint32>(0, Vb::CLng(widthMs * 20000.0))); }

// The period is 1e5 / f ticks of the 100 kHz timebase: 50 Hz gives 2000, and duty 0.5 splits it
// into 1000 low and 1000 high. A frequency of 0 or less falls back to 50 Hz; a duty outside 0 to 1
// makes one phase negative, which is clamped to 0.
std::pair<quint32, quint32> McsMode::BetweenTicks(qint32 frequencyHz, double duty) {
    if (frequencyHz <= 0) frequencyHz = 50;
    const qint32 period = Vb::CLng(1.0 / (frequencyHz * 1e-5));
    const qint32 low = Vb::CLng(period * duty);
    return {static_cast<quint32>(std::max(0, low)), static_cast<quint32>(std::max(0, period - low))};
}

void McsMode::Accumulate(VbArray<float>& curve, const std::vector<quint32>& buffer) {
    // Only channels present in both the curve and the buffer are added; an undimensioned curve
    // adds nothing.
    const qint32 n = std::min<qint32>(curve.IsDimensioned() ? curve.Count() : 0, static_cast<qint32>(buffer.size()));
    // The curve is 1-based and channel i gets the rise of the running count between edges i-1 and
    // i: a buffer of 3, 7, 12 adds 3, 4 and 5. The difference is taken in double so a count that
    // falls gives a negative value rather than an unsigned wrap.
    for (qint32 i = n; i >= 2; --i)
        curve(i) += static_cast<float>(static_cast<double>(buffer[size_t(i - 1)]) - static_cast<double>(buffer[size_t(i - 2)]));
    // The first channel counts from the sweep's start, where the running count is 0.
    if (n >= 1) curve(1) += static_cast<float>(buffer[0]);
}

// The delay text is cut and padded to exactly 4 characters: 50 gives "50ns", 5 gives "5ns ", 1000
// gives "1000"; "on " is padded to the width of "off" so the line keeps its length.
QString McsMode::HubDisplayLine(qint32 delay, bool ledOn) {
    const QString delayText = (QString::number(delay) + QStringLiteral("ns")).left(4).leftJustified(4, QLatin1Char(' '));
    return QStringLiteral("Mode=MCS             Delay=") + delayText + QStringLiteral(" BVED=") +
           (ledOn ? QStringLiteral("on ") : QStringLiteral("off"));
}

// Each default matches the struct's own initial value; the 16-bit fields keep only the low bits of
// a stored value out of their range.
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
    // The stored keys of the rate limit are "fRateLimit" and "iRateLimit", not the field names.
    o.RateLimit = McsRun::BoolSetting(kMcsSection, QStringLiteral("fRateLimit"), false);
    o.RateLimitValue = McsRun::LongSetting(kMcsSection, QStringLiteral("iRateLimit"), 40);
    return o;
}

// ---- Set-up -------------------------------------------------------------------------------

void McsMode::Init(const QString&, qint16) {
    // The tree and panels must exist before the lifetime panel is shown.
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
    // The window's mode, count mode and W come from the same read as m_options, so both agree when
    // the run starts.
    m_options = ReadOptions();
    c.Mcs().iMCSMode = m_options.Mode;
    c.Mcs().iMCSCountMode = m_options.CountMode;
    c.Mcs().iMCSW = m_options.W;
    c.SetMCSW(m_options.W);

    // The remaining count starts at the full sweeps and none complete, which SelectItem and
    // PlanSweeps read as a fresh measurement.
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

    // The TCAL panel is cleared here; PlanSweeps writes the run's range into it.
    c.SetStatusPanel(QStringLiteral("TCAL"), QString(), QString(), false, false);
    McsRun::ResetAlpha(c);
    c.UpdateStatusBar(QString());
    for (const char* key : {"RATE3", "RATE4", "RATE5", "RATE6"}) c.SetRatePanel(QString::fromLatin1(key), QString(), false);
    c.SetRatemeterChannels(QStringLiteral("12"));

    c.InitHardwareTree();
    McsRun::SetXRange(c, channels);
    c.UpdateInfoBar();

    // Rate meters that were not running stay off; running ones are stopped and restarted with the
    // panels of the count mode before counter 7's train is programmed.
    if (m_options.SyncOutBetween) {
        if (c.RateMetersRunning()) {
            c.StopRateMeters();
            // In TAC start count mode (1) only meter 2 runs and shows the start rate; otherwise
            // both meters show the sync and stop rates.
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
    // The hub line is written only for a hub that exists and reports itself valid.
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
    // Begin decides whether the item is drawn; nothing more is shown when it says no.
    if (!f.Draw) return;
    CounterItemView::DrawCurve(c, *f.Item);
    const CTreeItem& item = *f.Item;
    QString rt = QStringLiteral("Sweeps elapsed: ") + QString::number(item.MCS_lSweepsComplete);
    // An unlimited item (0 sweeps) shows only the elapsed count, the same text
    // McsSweepRun::ShowSweeps writes during a run.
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
    // Being static, it reads frequency and duty from the settings rather than m_options.
    const qint32 frequency = McsRun::LongSetting(kMcsSection, QStringLiteral("SyncOutBetweenFreq"), 50);
    const double duty = McsRun::NumberSetting(kMcsSection, QStringLiteral("SyncOutBetweenDuty"), 0.5);
    const auto [low, high] = BetweenTicks(frequency, duty);
    const qint16 dev = iNIDevice();
    // The counter is reset before its application, source and counts are set, and only then
    // programmed, so the train starts with all its parameters in place.
    GPCTR_Control(dev, kMcsCounter7, ActionReset);
    GPCTR_Set_Application(dev, kMcsCounter7, AppPulseTrain);
    GPCTR_Change_Parameter(dev, kMcsCounter7, ParamSource, SourceTimebase100kHz);
    GPCTR_Change_Parameter(dev, kMcsCounter7, ParamFirstCount, low);
    GPCTR_Change_Parameter(dev, kMcsCounter7, ParamSecondCount, high);
    Select_Signal(dev, kMcsSyncOutSignal, kMcsSyncOutSource, EdgeLowToHigh);
    GPCTR_Control(dev, kMcsCounter7, ActionProgram);
}

// A reset of counter 7 ends the train; ProgramSync and ResetCounters end it the same way.
void McsMode::MCSStopSyncOutBetween() { MNIDAQ::GPCTR_Control(MNIDAQ::iNIDevice(), kMcsCounter7, MNIDAQ::ActionReset); }

// ---- The run ------------------------------------------------------------------------------

Mode::StartEnd McsMode::Start() {
    StartMCS();
    // The mode reports a full start and end whatever the run's outcome.
    return StartEnd::Full;
}

// The choice follows CountMode; every step of a run calls this again, so the count mode must not
// change between ProgramSweep and the final ResetCounters.
quint32 McsMode::CountingCounter() const { return m_options.CountMode != 0 ? 13310 : 13320; }

void McsMode::StartMCS() {
    // SelectItem and Begin may end the run before anything changes; once Begin holds the loop, the
    // steps run through to End. StoreCurve comes before End because End's completion box depends
    // on the stopped flag it sets.
    McsSweepRun run(*this);
    if (!run.SelectItem()) return;
    if (!run.Begin()) return;
    run.LoadCurve();
    run.PlanSweeps();
    run.ReadSettings();
    run.Acquire();
    run.StoreCurve();
    run.End();
}

void McsMode::SelectStartTrigger() {
    // In master mode (1) the sweep starts by software, so no trigger line is routed.
    if (m_options.Mode != 1)
        MNIDAQ::Select_Signal(MNIDAQ::iNIDevice(), kMcsStartTrigger, m_options.SyncIn != 0 ? kMcsTriggerPortA : kMcsTriggerTacStart,
                              MNIDAQ::EdgeLowToHigh);
}

void McsMode::ProgramSweep(quint32 halfPeriod, qint32 channels, std::vector<quint32>& buffer) {
    using namespace MNIDAQ;
    const qint16 dev = iNIDevice();
    // The channel clock and the counting counter start on the same trigger: at once in master
    // mode, on the routed trigger otherwise.
    const quint32 trigger = m_options.Mode == 1 ? kMcsStartNow : kMcsStartOnTrigger;
    GPCTR_Control(dev, Counter0, ActionReset);
    GPCTR_Set_Application(dev, Counter0, AppPulseTrain);
    GPCTR_Change_Parameter(dev, Counter0, ParamSource, kMcsTimebase80MHz);
    // Equal phases make one channel per clock period; the clock's output gates the counting
    // counter, which latches its count at each edge.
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
    // The buffer is resized to one zeroed entry per channel before the board is told to fill that
    // many.
    buffer.assign(static_cast<size_t>(channels), 0u);
    GPCTR_Config_Buffer(dev, counting, 0, static_cast<quint32>(channels));
}

void McsMode::ProgramSync() {
    using namespace MNIDAQ;
    const qint16 dev = iNIDevice();
    const Options& o = m_options;
    // Master and handshake modes get a fresh delayed single pulse each sweep, which also replaces
    // a between-sweeps train on counter 7; in slave mode the train is ended, and without it
    // counter 7 is left alone.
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
}

void McsMode::StartSweep() {
    using namespace MNIDAQ;
    const qint16 dev = iNIDevice();
    // Counter 7 is armed here rather than in ProgramSync, and not at all in slave mode.
    GPCTR_Control(dev, Counter0, ActionProgram);
    GPCTR_Control(dev, CountingCounter(), ActionProgram);
    if (m_options.Mode != 2) GPCTR_Control(dev, kMcsCounter7, ActionProgram);
}

void McsMode::ResetCounters() {
    using namespace MNIDAQ;
    const qint16 dev = iNIDevice();
    // All three counters are reset whatever the mode, which also ends a between-sweeps train;
    // McsSweepRun::End restarts that train afterwards when the option is on.
    GPCTR_Control(dev, Counter0, ActionReset);
    GPCTR_Control(dev, CountingCounter(), ActionReset);
    GPCTR_Control(dev, kMcsCounter7, ActionReset);
}
