// The measurement reset: the window back to a blank state (no items, mode 0, a fresh graph, an
// erased card, default panels and tools, the rate bar, the hub's hardware-tree nodes and the
// hub's display line) before any mode is built or rebuilt.
#include "AFMain.h"
#include "TresDocument.h"
#include "AFMain_ModeHost.h"
#include "AFMain_MicroScan.h"
#include "MicroScanDocument.h"
#include "AFMain_Tres.h"
#include "AFMain_TreeAccess.h"
#include "AFMain_Ratemeters.h"
#include "AppError.h"
#include "CDAQCard.h"
#include "CTreeItemStorageIUnknown.h"
#include "HardwareTreeModel.h"
#include "IGraph.h"
#include "MDebug.h"
#include "MGlobalsSettings.h"
#include "MGlobalsTables.h"
#include "StatusPanelBar.h"
#include "Tool.h"
#include "ToolBarModel.h"
#include "Vb.h"
#include "WindowInstruments.h"
#include "WorkingStore.h"
#include <QTreeWidget>

namespace {

using MDebug::Log;
void ResetStep(const QString& text) { Log(QStringLiteral("AFMain.MeasurementInit: ") + text); }

Tool* ResetBarTool(AFMain& w, const QString& key, const QString& band = QString()) {
    if (!w.abarMain) return nullptr;
    if (!band.isEmpty())
        if (Band* b = w.abarMain->FindBand(band)) return b->FindTool(key);
    return w.abarMain->FindTool(key);
}
void Show(AFMain& w, std::initializer_list<const char*> keys, bool visible, const char* band = nullptr) {
    for (const char* k : keys)
        if (Tool* t = ResetBarTool(w, QString::fromLatin1(k), band ? QString::fromLatin1(band) : QString())) t->SetVisible(visible);
}
void Enable(AFMain& w, std::initializer_list<const char*> keys, bool enabled) {
    for (const char* k : keys)
        if (Tool* t = ResetBarTool(w, QString::fromLatin1(k))) t->SetEnabled(enabled);
}
StatusPanel* PanelOf(StatusPanelBar* bar, const QString& key) { return bar ? bar->Panel(key) : nullptr; }
void PanelVisible(StatusPanelBar* bar, const char* key, bool visible) {
    if (StatusPanel* p = PanelOf(bar, QString::fromLatin1(key))) p->SetVisible(visible);
}
void ResetPanelText(StatusPanelBar* bar, const char* key, const QString& text) {
    if (StatusPanel* p = PanelOf(bar, QString::fromLatin1(key))) p->SetText(text);
}
} // namespace

QString AFMain::HubStatusLine(const QString& tacRangeStr, qint32 nsDelay, bool bvPowerOn) {
    // Fixed widths keep the fields of the hub's one-line display in place.
    const auto fit = [](const QString& s, int width) { return s.leftJustified(width, QLatin1Char(' '), true); };
    return QStringLiteral("Mode=TCSPC TAC=") + fit(tacRangeStr, 5) + QStringLiteral(" Delay=") +
           fit(Vb::CStr(nsDelay) + QStringLiteral("ns"), 4) + QStringLiteral(" BVED=") +
           (bvPowerOn ? QStringLiteral("on ") : QStringLiteral("off"));
}

void AFMain::MeasurementInit() {
    Log(QStringLiteral("AFMain.MeasurementInit..."));

    WindowTres(*this).UnloadTRES3D();
    // Before the tree is cleared: the photo items name the files.
    WindowMicroScan(*this).KillAllPhotoFiles();
    ResetStep(QStringLiteral("all photo files deleted"));
    // The Raman set-up window is made for each showing and gone when it closes: the window
    // holds no instance of it to release.

    if (tvHardware) tvHardware->setEnabled(true);
    SetWindowToolBarEnabled(*this, true);
    ResetStep(QStringLiteral("main bar and hardware tree enabled"));

    // The store is made anew first; the items the keeper frees then leave nothing behind in it.
    ResetStep(QStringLiteral("clearing working storage file"));
    if (MGlobals::GetSettingBool(QStringLiteral("Settings"), QStringLiteral("UseDiskStore"), true))
        WorkingStore::InitDiskStore();

    ResetStep(QStringLiteral("clearing measurement tree"));
    if (TreeItemStore) TreeItemStore->Clear();
    hCurrentItem = 0;
    hKeyWaitingItem = hCurrentBeforeKeys = 0;
    if (tvMain) {
        tvMain->setEnabled(true);
        tvMain->viewport()->update();
    }
    ClearActiveMode(*this);

    ResetStep(QStringLiteral("setting up graph"));
    if (cwgGraph) {
        cwgGraph->RemoveAllPlots();
        cwgGraph->RemoveAllCursors();
        AddAllPlots();
        cwgGraph->YAxis().AutoScaleNow();
        cwgGraph->XAxis().AutoScaleNow();
        cwgGraph->XAxis().SetCaption(QStringLiteral("Channels"));
        // Every mode's curves are counts; a view that shows something else (a detector current,
        // an anisotropy) names it while it does, and the next measurement starts from counts.
        cwgGraph->YAxis().SetCaption(QStringLiteral("Counts"));
        ZoomFull(-1);
        cwgGraph->YAxis().RemoveAllValuePairs();
        cwgGraph->YAxis().SetValuePairsVisible(false);
    }

    ResetStep(QStringLiteral("updating InfoBar"));
    // Nothing of the outgoing measurement stays on show: its elapsed time or slice range, its
    // peak and its estimate. The new mode writes its own from here.
    ResetPanelText(sbarInfo, "RT", QStringLiteral("0.0s elapsed  "));
    ResetPanelText(sbarInfo, "PEAK", QStringLiteral("Peak: 1;0  "));
    ResetPanelText(sbarInfo, "LIFETIME", QString());
    UpdateInfoBar();

    ResetStep(QStringLiteral("clearing DAQ card"));
    Status1(*this, QStringLiteral("Clearing DAQ card..."));
    if (DAQCard) DAQCard->EraseCard();
    Status1(*this, QStringLiteral("Ready"));

    ResetStep(QStringLiteral("updating status bar"));
    PanelVisible(sbarMain, "TCAL", true);
    // The counter modes put their sweep's range there: it gives way to the time calibration.
    ResetPanelText(sbarMain, "TCAL", QStringLiteral("TCal:"));
    MGlobals::UpdateTCal();
    // The hub's TDC card has a calibration of its own, shown as the load shows it.
    if (DAQCard && DAQCard->cardType() == DAQCardType::TDC && DAQCard->ADCSize() > 0) UpdateTCalValue();
    // The TAC ratio shows again only where the rate meters count starts and hits (their next
    // refresh), or where the new mode computes its own figure.
    if (StatusPanel* alpha = PanelOf(sbarMain, QStringLiteral("ALPHA"))) RateMeters::ClearRatioPanel(*alpha);
    PanelVisible(sbarMain, "MCSMODE", false);

    ResetStep(QStringLiteral("updating InfoBar"));
    PanelVisible(sbarInfo, "RT", true);
    PanelVisible(sbarInfo, "CYCLES", false);

    ResetStep(QStringLiteral("updating tools"));
    Enable(*this, {"Open"}, false);
    Show(*this, {"Star Trek Separator", "bStarTrek", "bPeakMatch"}, false);
    if (abarMain) {
        if (Band* b = abarMain->FindBand(QStringLiteral("tbTRES"))) b->SetVisible(false);
        if (Band* b = abarMain->FindBand(QStringLiteral("tbExtraTools"))) {
            for (Tool* t : b->Tools()) {
                t->SetChecked(false);
                t->SetEnabled(false);
            }
            b->SetVisible(false);
        }
    }
    // The View menu's entry of the corrections window goes with the steady-state scans.
    Show(*this, {"DisplayChan"}, false, "tbExtraTools");
    Enable(*this, {"Save", "Start", "Erase", "AllTraces", "LogLin"}, false);
    Enable(*this, {"Rate5", "Rate6"}, true);
    Show(*this, {"TCSPCPrompt", "TCSPCDecay", "bAddPair", "NewSS", "ExitSep"}, false, "mnuFile");
    Show(*this, {"ExportSPC", "ImportSPC", "TreeSep3", "DisplayS", "DisplayR", "DisplayProcessedData"}, false, "mnuTree");
    if (abarMain) abarMain->Refresh();

    ResetStep(QStringLiteral("displaying ratemeters"));
    const bool hubTDC = DAQCard && DAQCard->cardType() == DAQCardType::TDC;
    const QString channels = hubTDC ? QStringLiteral("123") : QStringLiteral("123456");
    SetRatemeterChannels(channels);
    for (int n = 1; n <= 6; ++n) {
        StatusPanel* p = PanelOf(sbarRate, QStringLiteral("RATE") + QString::number(n));
        if (!p) continue;
        const Tool* tool = ResetBarTool(*this, QStringLiteral("Rate") + QString::number(n));
        p->SetVisible(tool && tool->Checked());
        // A channel in use shows again with its next reading.
        if (channels.contains(QChar(u'0' + n))) p->SetVisible(false);
        p->SetText(QStringLiteral("Stopped"));
    }
    if (sbarRate) sbarRate->setVisible(true);
    Resize();
    if (hubTDC)
        for (const char* key : {"RATE4", "RATE5", "RATE6"}) PanelVisible(sbarRate, key, false);

    ResetStep(QStringLiteral("updating HardwareTree..."));
    ResetStep(QStringLiteral("removing MCS group - this may not exist"));
    RemoveNodeGroup(QStringLiteral("MCS"));
    IKVHub& hub = Hub(*this);
    {
        // A node that exists already, or a missing hub node, leaves the tree as it is.
        HardwareTreeModel& tree = HardwareTree();
        const auto add = [&tree](const QString& key, const QString& text, const QString& image) {
            try {
                tree.Add(QStringLiteral("KVHUB"), key, text, image);
            } catch (const AppError&) {
            }
        };
        if (hub.TACPresent())
            add(QStringLiteral("TACRANGE"), QStringLiteral("TAC Range: ") + Vb::CStr(TimeRangeNs(*this)) + QStringLiteral("ns"),
                QStringLiteral("RANGE"));
        const qint32 rt = DAQCard ? DAQCard->rtpreset() : 0;
        const qint32 peak = DAQCard ? DAQCard->PeakPreset() : 0;
        add(QStringLiteral("RTPRESET"), QStringLiteral("RT Preset: ") + Vb::CStr(rt) + QStringLiteral(" seconds"),
            QStringLiteral("RT"));
        add(QStringLiteral("PEAKPRESET"), QStringLiteral("Peak Preset: ") + Vb::CStr(peak) + QStringLiteral(" counts"),
            QStringLiteral("PEAK"));
    }
    ResetStep(QStringLiteral("HardwareTree updated"));

    if (hub.HubValid()) {
        ResetStep(QStringLiteral("defaulting the KVHub display"));
        hub.DisplayStatusMessage(HubStatusLine(hub.GetTACRangeStr(), hub.NsDelay(), hub.BVPowerOn()));
    }

    HideBiasMarkers();
    fSmartPrompts = false;
    fSmartDecays = false;
    ResetStep(QStringLiteral("OK"));
}
