/*
 * Sets up the steady-state view, starts a scan and shows a clicked item's curves. InitSS adds the
 * first plot and sets the tools, axes and panels. Start refuses while Peak Normalise is on, shows
 * the parameters dialog, and then runs the whole scan through StartSteadyState, which calls the
 * SteadyStateRun steps in a fixed order. CountOnBoard and CountOnTDC each give one point's S
 * count, or nullopt on Stop or a time-out; a time-out sets m_timedOut and shows a box.
 * HandleSSClick redraws a clicked item on the Active plot and fills the info panels from it.
 */
#include "SteadyStateMode.h"
#include "SteadyStateRun.h"
#include "CDAQCard.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "Stream.h"
#include "TdcRateMeters.h"
#include "EvqSaveRefusal.h"
#include "FGraphColours.h"
#include "FSSParams.h"
#include "IDevices.h"
#include "IGraph.h"
#include "IInstrumentObjects.h"
#include "IQV.h"
#include "MDebug.h"
#include "MGlobalsFatal.h"
#include "MGlobalsSettings.h"
#include "MGlobalsTables.h"
#include "MNIDAQ.h"
#include "MeasurementTree.h"
#include "MeasurementTreeState.h"
#include "ModeWindow.h"
#include "Prompt.h"
#include "ScanDefaults.h"
#include "RateMeterState.h"
#include "Tool.h"
#include "Vb.h"
#include "WaitUntil.h"
#include <QTimer>

using MDebug::Log;
using namespace WavelengthScan;

namespace {

// ReadScan reads Selected here and takes the chosen set's values from a subsection named by its
// number, for example "Settings\SS\2".
const QString kSSSection = QStringLiteral("Settings\\SS");
const QString kSSTitle = QStringLiteral("Steady State");

// FindTool may find no tool, and then these helpers do nothing. With no band given, an empty band
// string is passed.
void SSEnableTool(ModeWindow& c, const char* key, bool enabled, const char* band = nullptr) {
    if (Tool* t = c.FindTool(QString::fromLatin1(key), band ? QString::fromLatin1(band) : QString())) t->SetEnabled(enabled);
}

void SSShowTool(ModeWindow& c, const char* key, bool visible, const char* band) {
    if (Tool* t = c.FindTool(QString::fromLatin1(key), QString::fromLatin1(band))) t->SetVisible(visible);
}

void SSCheckTool(ModeWindow& c, const char* key, bool checked, const char* band) {
    if (Tool* t = c.FindTool(QString::fromLatin1(key), QString::fromLatin1(band))) t->SetChecked(checked);
}

// Gives false both when the tool is unchecked and when no tool is found.
bool SSToolChecked(ModeWindow& c, const char* key, const char* band) {
    Tool* t = c.FindTool(QString::fromLatin1(key), QString::fromLatin1(band));
    return t && t->Checked();
}

// Gives the optics only when they are present, so callers test a single pointer for both
// conditions.
IQV* SSOptics(ModeWindow& c) {
    IQV* qv = c.Instruments().QV();
    return qv && qv->Present() ? qv : nullptr;
}


} // namespace

// ---- Set-up

void SteadyStateMode::Init(const QString&, qint16) { InitSS(); }

void SteadyStateMode::InitSS() {
    ModeWindow& c = Context();
    Log(QStringLiteral("AFMain.InitSS: ..."));
    AddFirstPlot(c, QStringLiteral("Steady State Measurement"), TreeItemType::SteadyState, true);
    IGraph* g = c.Graph();
    // Plot-1 gets the background colour and line style 5, but only if that plot exists.
    if (g && g->HasPlot(QStringLiteral("Plot-1"))) {
        g->Plot(QStringLiteral("Plot-1")).SetLineColor(Colour(QStringLiteral("BackgroundColour"), FGraphColours::DefaultBackgroundColour));
        g->Plot(QStringLiteral("Plot-1")).SetLineStyle(5);
    }
    Log(QStringLiteral("NewMeasurement: SteadyState tree items added"));

    // The optics decide whether DisplayChan and the S/R/processed tree entries appear. DisplayS
    // starts checked and the others unchecked, which is the same state ShowSChannel sets.
    const bool optics = SSOptics(c) != nullptr;
    SSEnableTool(c, "Save", true);
    SSEnableTool(c, "Erase", false);
    SSEnableTool(c, "LogLin", true);
    SSEnableTool(c, "FwHm", true);
    SSEnableTool(c, "RevX", false);
    SSShowTool(c, "NewSS", true, "mnuFile");
    SSShowTool(c, "ExitSep", true, "mnuFile");
    SSEnableTool(c, "PeakNorm", true, "tbExtraTools");
    if (optics) {
        SSEnableTool(c, "DisplayChan", true, "tbExtraTools");
        SSShowTool(c, "DisplayChan", true, "tbExtraTools");
    }
    c.ShowBand(QStringLiteral("tbExtraTools"), true);
    SSShowTool(c, "ExportSPC", true, "mnuTree");
    SSShowTool(c, "ImportSPC", true, "mnuTree");
    if (optics) {
        for (const char* key : {"TreeSep3", "DisplayS", "DisplayR", "DisplayProcessedData"}) SSShowTool(c, key, true, "mnuTree");
        SSCheckTool(c, "DisplayS", true, "mnuTree");
        SSCheckTool(c, "DisplayR", false, "mnuTree");
        SSCheckTool(c, "DisplayProcessedData", false, "mnuTree");
    }
    c.RefreshTools();

    if (g) {
        g->XAxis().SetCaption(QStringLiteral("Wavelength (nm)"));
        const IDevices* devices = c.Instruments().Devices();
        const double longest = devices ? devices->MaxOfAllMonos() : 0.0;
        // Falls back to MAX_SUPPORTED_MONO_WAVELENGTH when there are no devices or the longest
        // mono is 1 nm or less. For example, a longest of 0 takes the constant.
        g->XAxis().SetRange(1.0, longest > 1.0 ? longest : double(IDevices::MAX_SUPPORTED_MONO_WAVELENGTH));
        if (g->HasPlot(QStringLiteral("Active"))) {
            g->Plot(QStringLiteral("Active")).SetLineStyle(1);
            g->Plot(QStringLiteral("Active")).SetLineColor(Colour(QStringLiteral("ActiveColour"), 65280));
        }
    }
    c.UpdateInfoBar();
    // The TCAL and ALPHA panels are emptied and the RT panel is hidden; nothing in this view fills
    // them.
    c.SetStatusPanel(QStringLiteral("TCAL"), QString(), QString(), false, false);
    c.SetStatusPanel(QStringLiteral("ALPHA"), QString(), QString(), false, false);
    c.ShowInfoPanel(QStringLiteral("RT"), false);
    c.InitHardwareTree();
    c.UpdateHardwareTree();
    c.UpdateStatusBar(QString());
    Log(QStringLiteral("AFMain.InitSS: OK"));
}

void SteadyStateMode::TreeEmptyAreaMenu() { Context().PopupBand(QStringLiteral("mnuNewSS")); }

// ---- Start

Mode::StartEnd SteadyStateMode::Start() {
    ModeWindow& c = Context();
    // A checked PeakNorm refuses the start with a box and returns BarOnly, before any parameters
    // are shown.
    if (SSToolChecked(c, "PeakNorm", "tbExtraTools")) {
        Ui::Prompt::Current().MsgBox(
            QStringLiteral("Data acquisition cannot be started while Peak Normalise mode is active.\n\n"
                           "Please return to normal view mode before starting a new data acqusition."),
            Ui::Information, QStringLiteral("Start Data Acquisition"));
        return StartEnd::BarOnly;
    }
    AbsentDevices none;
    IDevices* devices = c.Instruments().Devices();
    CDAQCard* card = c.Card();
    // The dialog gets the devices, or the local AbsentDevices when there are none. The flag tells
    // it whether the active card is the TDC.
    FSSParams params(devices ? *devices : none, card && card->ActiveCardType() == DAQCardType::TDC, c.DialogOwner());
    Ui::Prompt::Current().ShowModal(params);
    // After the OK, the whole scan runs inside Start, and Full is returned only once it has ended.
    if (params.Cancel()) return StartEnd::GiveStartBack;
    StartSteadyState();
    return StartEnd::Full;
}

SteadyStateMode::Scan SteadyStateMode::ReadScan() {
    Scan s;
    // Every key falls back to ScanDefaults::Run under the same name when the setting is missing.
    s.Selected = Vb::CInt(Setting(kSSSection, QStringLiteral("Selected"), ScanDefaults::Run("Selected")));
    const QString section = kSSSection + QLatin1Char('\\') + QString::number(s.Selected);
    const auto value = [&section](const char* key) { return Setting(section, QString::fromLatin1(key), ScanDefaults::Run(key)); };
    s.Start = Vb::CInt(value("Start"));
    s.Stop = Vb::CInt(value("Stop"));
    s.Inc = Vb::CInt(value("Inc"));
    s.Dwell = static_cast<float>(Vb::Val(value("Dwell")));
    const QString rev = value("RevMode");
    // RevMode "1" gives channel 1's counter and "0" gives channel 2's. Any other value gives 0,
    // and CountOnBoard then returns 0 for every point.
    s.Counter = rev == QLatin1String("1") ? MNIDAQ::ChannelCounter(1) : rev == QLatin1String("0") ? MNIDAQ::ChannelCounter(2) : 0;
    return s;
}

void SteadyStateMode::ShowSChannel() {
    ModeWindow& c = Context();
    MeasurementTreeState& t = c.Tree();
    IGraph* g = c.Graph();
    // Only items that have valid steady-state data are redrawn, each one on its own Plot-<index>.
    if (t.TreeModel)
        for (qint32 h : t.TreeModel->AllHandles()) {
            const std::shared_ptr<CTreeItem> item = ItemOf(c, h);
            if (!item || !item->DataValid() || item->ItemType() != TreeItemType::SteadyState) continue;
            Draw(g, QStringLiteral("Plot-") + QString::number(item->PlotIndex()), item->SSData());
        }
    SSCheckTool(c, "DisplayS", true, "mnuTree");
    SSCheckTool(c, "DisplayR", false, "mnuTree");
    SSCheckTool(c, "DisplayProcessedData", false, "mnuTree");
    SSEnableTool(c, "PeakNorm", true, "tbExtraTools");
    if (g) g->YAxis().SetCaption(QStringLiteral("Counts"));
}

void SteadyStateMode::NextIconFrame(qint32 hItem) {
    // Cycles the frame through 1 to 4: from 4 it goes to 4%4+1 = 1, and from 1 it goes to 2.
    m_iconFrame = static_cast<qint16>(m_iconFrame % 4 + 1);
    MeasurementTree* tree = Context().Tree().TreeModel;
    if (tree && tree->Exists(hItem)) tree->SetImage(hItem, QStringLiteral("FRAME") + QString::number(m_iconFrame));
}

void SteadyStateMode::TimedOut(const QString& what) {
    // The run's Prepare clears this flag at the start of each scan.
    m_timedOut = true;
    Log(QStringLiteral("AFMain.StartSteadyState: ") + what, MDebug::Warning);
    Ui::Prompt::Current().MsgBox(what + QStringLiteral("\n\nThe scan has stopped; the points measured so far are kept."),
                                 Ui::Exclamation, kSSTitle);
}

std::optional<qint32> SteadyStateMode::CountOnBoard(const Scan& s, qint32 hItem, qint32 wavelength) {
    // With no counter, no gate is started and the point counts 0.
    if (s.Counter == 0) return 0;
    const qint16 dev = MNIDAQ::iNIDevice();
    const quint32 input = s.Counter == MNIDAQ::ChannelCounter(1) ? MNIDAQ::ChannelInput(1) : MNIDAQ::ChannelInput(2);
    // The gate value is 100000 × dwell, so a dwell of 0.5 gives 50000.
    const quint32 gate = static_cast<quint32>(Vb::CLng(100000.0 * double(s.Dwell)));
    MNIDAQ::StartGatedCount(s.Counter, input, 2, gate);
    // The gate runs for the dwell; the wait ends when counter 0 is no longer armed, when the
    // board answers with an error, on Stop, or long after the dwell.
    const WaitResult r = Loop().Wait(
        [this, dev, hItem] {
            quint32 armed = MNIDAQ::ArmedYes;
            const qint16 status = MNIDAQ::GPCTR_Watch(dev, MNIDAQ::Counter0, MNIDAQ::WatchArmed, armed);
            // The icon advances on every poll, so it animates for as long as the gate stays open.
            NextIconFrame(hItem);
            return status != MNIDAQ::NoError || armed != MNIDAQ::ArmedYes;
        },
        qint64(double(s.Dwell) * 1000.0) + CounterGraceMs);
    // Stop ends the point silently, while a time-out also shows its box through TimedOut. Either
    // way nothing is counted.
    if (r == WaitResult::Stopped) return std::nullopt;
    if (r == WaitResult::TimedOut) {
        TimedOut(QStringLiteral("The counter board did not finish counting the point at ") + QString::number(wavelength) +
                 QStringLiteral("nm."));
        return std::nullopt;
    }
    quint32 count = 0;
    // The count is read from the scan's own counter, s.Counter, whereas the wait above watched
    // Counter0.
    MNIDAQ::GPCTR_Watch(dev, s.Counter, MNIDAQ::WatchCount, count);
    return static_cast<qint32>(count);
}

bool SteadyStateMode::WaitForRate(const Scan& s, qint32 wavelength) {
    RateMeterState& r = Context().Rates();
    // The flag is cleared first, so only a refresh that arrives after this point can end the wait.
    r.fSSRateReady = false;
    // The timer's interval is used, or 1050 × dwell ms when there is no timer. Adding RateGraceMs,
    // a dwell of 1 s with no timer gives 6050 ms.
    const qint32 interval = r.tmrBGRate ? r.tmrBGRate->interval() : qint32(double(s.Dwell) * 1050.0);
    const WaitResult w = Loop().Wait([&r] { return r.fSSRateReady; }, qint64(interval) + RateGraceMs);
    if (w == WaitResult::TimedOut)
        TimedOut(QStringLiteral("The hub's TDC card gave no count rate for the point at ") + QString::number(wavelength) +
                 QStringLiteral("nm."));
    // Gives true only for Done; Stop gives false without a box.
    return w == WaitResult::Done;
}

std::optional<qint32> SteadyStateMode::CountOnTDC(const Scan& s, qint32 wavelength) {
    RateMeterState& r = Context().Rates();
    // The rate timer runs only while this point waits, and is stopped again whatever the outcome.
    if (r.tmrBGRate) r.tmrBGRate->start();
    const bool ready = WaitForRate(s, wavelength);
    if (r.tmrBGRate) r.tmrBGRate->stop();
    if (!ready) return std::nullopt;
    // A rate of 25000 with a dwell of 0.2 gives 5000 counts. With no card the point counts 0.
    CDAQCard* card = Context().Card();
    // The meter reads counts per second; a point holds the counts of its dwell, as the counter
    // board's gate gives them, so the spectrum, its "Counts" axis and the dark offset taken off
    // per dwell mean the same whichever source counted it.
    return card ? Vb::CLng(static_cast<double>(card->GetRatemeter(TdcRateMeter::Stop)) * static_cast<double>(s.Dwell)) : 0;
}

void SteadyStateMode::StartSteadyState() {
    // Any of the first three steps can end the start before anything has changed. Once Prepare has
    // run, every later step runs even after Stop, so End always closes the bracket that Begin
    // opened.
    SteadyStateRun run(*this);
    if (!run.SelectItem()) return;
    if (!run.ReadSettings()) return;
    if (!run.Begin()) return;
    run.Prepare();
    run.TakeCounter();
    run.MarkStarted();
    run.StartOptics();
    run.Scan();
    run.StoreCurve();
    run.End();
}

// ---- The item view

void SteadyStateMode::ItemClick(qint32 hItem, bool rightButton) { HandleSSClick(hItem, rightButton); }

void SteadyStateMode::HandleSSClick(qint32 hItem, bool rightButton) {
    ModeWindow& c = Context();
    const std::shared_ptr<CTreeItem> item =
        ClickedItem(c, hItem, rightButton, TreeItemType::SteadyState, QStringLiteral("HandleSSClick"));
    // Ends here when ClickedItem returns no item.
    if (!item) return;
    MeasurementTreeState& t = c.Tree();
    IGraph* g = c.Graph();
    // Start is enabled only for an item that can acquire and holds no data yet.
    SSEnableTool(c, "Start", item->CanAcquire() && !item->DataValid());
    if (!item->DataValid()) {
        c.SetInfoPanel(QStringLiteral("PEAK"), QStringLiteral("Peak: n/a  "));
        c.SetInfoPanel(QStringLiteral("RT"), QStringLiteral("n/a  "));
        c.SetInfoPanel(QStringLiteral("CURSOR"), CursorText(g, false, true));
        return;
    }
    ScaleY(g, true);
    const auto showPlot = [g](qint32 index) {
        const QString name = QStringLiteral("Plot-") + QString::number(index);
        if (g && g->HasPlot(name)) g->Plot(name).SetVisible(true);
    };
    // The plot of the previous current index is shown again, then the clicked item's plot.
    // MeasurePoint hides an item's own plot while it draws on Active.
    showPlot(t.iCurrentIndex);
    t.iCurrentIndex = item->PlotIndex();
    showPlot(t.iCurrentIndex);

    const bool norm = SSToolChecked(c, "PeakNorm", "tbExtraTools");
    const bool showS = SSToolChecked(c, "DisplayS", "mnuTree");
    const bool showR = SSToolChecked(c, "DisplayR", "mnuTree");
    const bool showMore = SSToolChecked(c, "DisplayProcessedData", "mnuTree");
    Peak peak;
    // Each table drawn goes onto Active, and the peak is taken from the last table drawn. With S
    // and R both checked, that is R.
    const auto drawOnActive = [&](const auto& table) {
        Draw(g, QStringLiteral("Active"), table);
        if (g) g->YAxis().AutoScaleNow();
        peak = CurvePeak(table);
    };
    // Peak Normalise shows MoreData alone, whatever the S/R/processed checks are.
    if (norm) {
        drawOnActive(item->MoreData());
    } else {
        if (showS) drawOnActive(item->SSData());
        if (showR) drawOnActive(item->RchanData());
        if (showMore && item->MoreDataValid()) drawOnActive(item->MoreData());
    }
    c.SetInfoPanel(QStringLiteral("RT"), QStringLiteral("n/a  "));
    // Decimals are used for the normalised, R and processed views; the raw S counts are whole
    // numbers.
    const bool decimals = norm || showR || showMore;
    c.SetInfoPanel(QStringLiteral("CURSOR"), CursorText(g, decimals));
    c.SetInfoPanel(QStringLiteral("PEAK"), PeakText(peak, decimals));
}

// ---- Save

void SteadyStateMode::Save() { EvqSaveRefusal::Show(QStringLiteral("steady state"), QStringLiteral("Save Steady State")); }

// The reason is ignored.
void SteadyStateMode::PresetReached(qint32) { PresetReachedWithoutCardRun(Number()); }
