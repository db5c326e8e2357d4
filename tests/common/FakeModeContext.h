#pragma once
// The one recording ModeContext of the tests: every call is written to Trace in order
// ("UpdateToolsStart", "Status Acquiring data ... raised HIREDLED", ...), the answers are
// settable, and the card is a flag the test (or CardStops) turns off.
#include "AnisotropyState.h"
#include "IGraph.h"
#include "IInstrumentObjects.h"
#include "McsState.h"
#include "MicroScanDocument.h"
#include "RateMeterState.h"
#include "MeasurementTreeState.h"
#include "MicroscopeState.h"
#include "ModeContext.h"
#include "MTVOverlay.h"
#include "ModeTable.h"
#include "ScanState.h"
#include "RateMeterState.h"
#include "TresDataSet.h"
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class FakeModeContext : public ModeContext, public TresDocument {
public:
    QStringList Trace;
    // The measurement tree's tip, as the last SetMeasurementTreeEnabled left it.
    QString MeasurementTreeTip;
    MeasurementTreeState TreeStateValue;
    AbsentInstrumentObjects NoInstruments;
    IInstrumentObjects* InstrumentsValue = &NoInstruments;
    CDAQCard* CardValue = nullptr;
    IGraph* GraphValue = nullptr;
    // StartDAQCard's answer; a started card runs until CardRunningValue is set False.
    bool StartAnswer = true;
    bool StopAnswer = true;
    bool CardRunningValue = false;
    // Asked at every look at the card while it runs (a test's way of letting time pass).
    std::function<void()> WhileRunning;
    // What a card run would record in its item now.
    TimeCalibration PresentCalibration;
    qint16 MCSW = 0;
    ScanState ScanStateValue;
    // InForeground's answer: the progress window is shown only then.
    bool Foreground = true;
    bool AcquireBlind = false;
    std::function<float(const VbArray<float>&)> FwHmOf;
    AnisotropyState AniStateValue;

    MeasurementTreeState& Tree() override { return TreeStateValue; }
    void SetMCSW(qint16 w) override { MCSW = w; }
    void AddSAFEPair() override { Trace << QStringLiteral("AddSAFEPair"); }
    void ShowDecayItem(qint32 h, bool right) override {
        Trace << QStringLiteral("ShowDecayItem %1 %2").arg(h).arg(right ? QStringLiteral("R") : QStringLiteral("L"));
    }
    // The overlay routines' tree, as the window's is (a test installs one with MTVOverlay::SetTree).
    void SetItemOverlay(qint32 h, int overlay) override { MTVOverlay::SetOverlay(h, overlay); }
    // The reset's work on the test's tree (the window's reset empties it).
    std::function<void()> OnMeasurementInit;
    void MeasurementInitKeepingMode() override { MeasurementInit(); }
    void MeasurementInit() override {
        Trace << QStringLiteral("MeasurementInit");
        if (OnMeasurementInit) OnMeasurementInit();
    }
    ScanState& Scans() override { return ScanStateValue; }
    IGraph* Graph() override { return GraphValue; }
    void ClearActivePlot() override { Trace << QStringLiteral("ClearActivePlot"); }
    Tool* FindTool(const QString&, const QString&) override { return nullptr; }
    void PopupBand(const QString& band) override { Trace << QStringLiteral("PopupBand ") + band; }
    void ShowBand(const QString& band, bool visible) override { Trace << QStringLiteral("Band %1 %2").arg(band).arg(visible); }
    void RefreshTools() override { Trace << QStringLiteral("RefreshTools"); }
    void UpdateToolsStart() override { Trace << QStringLiteral("UpdateToolsStart"); }
    void UpdateToolsStop() override { Trace << QStringLiteral("UpdateToolsStop"); }
    void DisableMenuBar() override { Trace << QStringLiteral("DisableMenuBar"); }
    void EnableMenuBar() override { Trace << QStringLiteral("EnableMenuBar"); }
    void SetStatusText(const QString& text, bool raised, const QString& icon) override {
        Trace << QStringLiteral("Status %1 %2 %3").arg(text, raised ? QStringLiteral("raised") : QStringLiteral("inset"), icon);
        LastStatusText = text;
    }
    // What status panel 1 shows: the last text set (a test may put one there).
    QString LastStatusText;
    QString StatusText() override { return LastStatusText; }
    void ShowStatusPanel(const QString& key, bool visible) override {
        Trace << QStringLiteral("ShowStatusPanel %1 %2").arg(key, visible ? QStringLiteral("True") : QStringLiteral("False"));
    }
    void SetInfoPanel(const QString& key, const QString& text) override {
        Trace << QStringLiteral("Info %1 %2").arg(key, text);
    }
    void ShowInfoPanel(const QString& key, bool visible) override {
        Trace << QStringLiteral("ShowInfo %1 %2").arg(key).arg(visible);
    }
    void UpdateStatusBar(const QString& text) override { Trace << QStringLiteral("UpdateStatusBar ") + text; }
    void SetStatusPanel(const QString& key, const QString& text) override {
        Trace << QStringLiteral("Panel %1 %2").arg(key, text);
    }
    void SetStatusPanelPicture(const QString& key, const QString& picture, const QString& tip) override {
        Trace << QStringLiteral("PanelPicture %1 %2 %3").arg(key, picture, tip);
    }
    void UpdateInfoBar() override { Trace << QStringLiteral("UpdateInfoBar"); }
    void InitHardwareTree() override { Trace << QStringLiteral("InitHardwareTree"); }
    void UpdateHardwareTree() override { Trace << QStringLiteral("UpdateHardwareTree"); }
    void SetHardwareTreeEnabled(bool on) override { Trace << QStringLiteral("HardwareTree %1").arg(on); }
    void SetMeasurementTreeEnabled(bool on, const QString& whyDisabled) override {
        Trace << QStringLiteral("MeasurementTree %1").arg(on);
        MeasurementTreeTip = on ? QString() : whyDisabled;
    }
    void InitBiasAmp() override { Trace << QStringLiteral("InitBiasAmp"); }
    IInstrumentObjects& Instruments() override { return *InstrumentsValue; }
    CDAQCard* Card() override { return CardValue; }
    // CardReady's answer.
    bool CardReadyAnswer = true;
    bool CardReady() override { return CardReadyAnswer; }
    // The card's own start (the window's part of StartDAQCard; the trace keeps its name).
    bool StartCardInto(const CTreeItem&) override {
        Trace << QStringLiteral("StartDAQCard");
        if (StartAnswer) CardRunningValue = true;
        return StartAnswer;
    }
    void RecordBiasedAmp(CTreeItem&) override {}
    void StartAcquireIcon() override {}
    void HighlightGraph() override {}
    // The guards of card runs begun outside a run: let go at once (no completion comes here).
    int RunsHeldUntilComplete = 0;
    void HoldUntilComplete(RunGuard&&) override { ++RunsHeldUntilComplete; }
    bool StopDAQCard() override {
        Trace << QStringLiteral("StopDAQCard");
        if (StopAnswer) CardRunningValue = false;
        return StopAnswer;
    }
    bool CardRunning() override {
        if (CardRunningValue && WhileRunning) WhileRunning();
        return CardRunningValue;
    }
    TimeCalibration PresentTimeCalibration() override { return PresentCalibration; }
    void SetAcquireBlind(bool blind) override {
        AcquireBlind = blind;
        Trace << QStringLiteral("SetAcquireBlind %1").arg(blind);
    }
    void SetTDCNewMeasurementMode() override { Trace << QStringLiteral("SetTDCNewMeasurementMode"); }
    void SetRateForTimerange() override { Trace << QStringLiteral("SetRateForTimerange"); }
    float FwHm(const VbArray<float>& data) override { return FwHmOf ? FwHmOf(data) : 0.0f; }
    void SavePair() override { Trace << QStringLiteral("SavePair"); }
    QWidget* OwnerValue = nullptr;   // the owner of the mode's boxes (a CXBox needs one)
    QWidget* DialogOwner() override { return OwnerValue; }
    bool InForeground() override { return Foreground; }
    void ShowProgress(const QString& text) override { Trace << QStringLiteral("Progress ") + text; }
    void CloseProgress() override { Trace << QStringLiteral("CloseProgress"); }

    // Asked at every yield (a test's way of letting time pass during a host-driven run).
    std::function<void()> WhileYielding;
    void Yield() override {
        if (WhileYielding) WhileYielding();
    }
    // The longest sleep each bounded pass asked for, in order.
    std::vector<int> YieldLimits;
    void YieldAtMost(int maxMs) override {
        YieldLimits.push_back(maxMs);
        Yield();
    }

    McsState McsValues;
    bool RateMetersOn = false;
    McsState& Mcs() override { return McsValues; }
    void SetStatusPanel(const QString& key, const QString& text, const QString& icon, bool raised, bool visible,
                        const QString& toolTip) override {
        Trace << QStringLiteral("Panel %1 %2 %3 %4 %5%6")
                     .arg(key, text, icon, raised ? QStringLiteral("raised") : QStringLiteral("inset"),
                          visible ? QStringLiteral("shown") : QStringLiteral("hidden"),
                          toolTip.isEmpty() ? QString() : QStringLiteral(" tip ") + toolTip);
    }
    bool RateMetersRunning() override { return RateMetersOn; }
    void StopRateMeters() override {
        Trace << QStringLiteral("StopRateMeters");
        RateMetersOn = false;
    }
    void StartRateMeters(const QString& channels) override {
        Trace << QStringLiteral("StartRateMeters ") + channels;
        RateMetersOn = true;
    }
    void SetRatemeterChannels(const QString& channels) override { Trace << QStringLiteral("RateChannels ") + channels; }
    void SetRatePanel(const QString& key, const QString& text, bool visible) override {
        Trace << QStringLiteral("RatePanel %1 %2 %3").arg(key, text).arg(visible);
    }
    void ShowRateBar(bool visible) override { Trace << QStringLiteral("RateBar %1").arg(visible); }
    AnisotropyState& AniState() override { return AniStateValue; }
    double GetMax(double maximum) override { return maximum * 1.3; }
    void ZoomToXRange(qint32 xMin, qint32 xMax) override { Trace << QStringLiteral("ZoomToXRange %1 %2").arg(xMin).arg(xMax); }
    RateMeterState RatesValue;
    RateMeterState& Rates() override { return RatesValue; }
    // The TRES document is this fake itself: it records what the run asks of it.
    TresDocument& Tres() override { return *this; }
    // The TRES file the run writes (a real one: tests give it a path under their TestHome).
    TresDataSet TresFileValue;
    bool TRESScanRunning = false;
    TresDataSet& TresFile() override { return TresFileValue; }
    void SetTRESScanRunning(bool running) override {
        TRESScanRunning = running;
        Trace << QStringLiteral("TRESScanRunning %1").arg(running);
    }
    // The document's answers: the handles the items get (counting up from 1000) and the
    // decays handed to the 3-D view.
    qint32 NextTresHandle = 1000;
    std::vector<VbArray<float>> Tres3DDecays;
    qint32 TRES_AddPromptItem(qint32 n) override {
        Trace << QStringLiteral("TRES_AddPromptItem %1").arg(n);
        return ++NextTresHandle;
    }
    qint32 TRES_AddDecayItem(qint32 n, qint16 wavelength) override {
        Trace << QStringLiteral("TRES_AddDecayItem %1 %2").arg(n).arg(wavelength);
        return ++NextTresHandle;
    }
    void TRES_BuildTreeSetMode() override { Trace << QStringLiteral("TRES_BuildTreeSetMode"); }
    void HandleTRESClick(qint32 h, bool right) override { Trace << QStringLiteral("HandleTRESClick %1 %2").arg(h).arg(right); }
    void TRES3DInit(qint16 start, qint16 stop, qint16 inc) override {
        Trace << QStringLiteral("TRES3DInit %1 %2 %3").arg(start).arg(stop).arg(inc);
        Tres3DDecays.clear();
    }
    void TRES3DPlotData(const VbArray<float>& decay, qint32 elementCount) override {
        Trace << QStringLiteral("TRES3DPlotData %1").arg(elementCount);
        Tres3DDecays.push_back(decay);
    }
    void UnloadTRES3D() override { Trace << QStringLiteral("UnloadTRES3D"); }
    void PrepareTRES3D() override { Trace << QStringLiteral("PrepareTRES3D"); }
    QWidget* TRES3DWindow() override { return nullptr; }
    bool TRESSetModeValue = false;
    bool TRESSetMode() override { return TRESSetModeValue; }
    void SetTRESSetMode(bool setMode) override { TRESSetModeValue = setMode; }
    void TRES_LoadFile(const QString& path) override { Trace << QStringLiteral("TRES_LoadFile ") + path; }
    void TRES_SliceClicked() override { Trace << QStringLiteral("TRES_SliceClicked"); }
    void TRES_DeleteAllSlices() override { Trace << QStringLiteral("TRES_DeleteAllSlices"); }
    void TRES_PeakNormClicked(Tool&) override { Trace << QStringLiteral("TRES_PeakNormClicked"); }
    void TRES_ViewAsPairsClicked(Tool&) override { Trace << QStringLiteral("TRES_ViewAsPairsClicked"); }
    void ZoomFull(qint32 elementCount) override { Trace << QStringLiteral("ZoomFull %1").arg(elementCount); }
    // The microscope scan document (made on first use, with the surroundings a test set before)
    // and the bar as a whole; AddAllPlots adds what the window's does (100 plots, then Active
    // and its cursor) to the test's graph.
    // The document's mode (and its scan file kind) is PresentModeNumber's row unless the
    // surroundings name one.
    MicroScanDocument::Surroundings MicroScanAround;
    qint16 PresentModeNumber = 0;
    std::unique_ptr<MicroScanDocument> MicroScanValue;
    MicroScanDocument& MicroScan() override {
        if (!MicroScanValue) {
            MicroScanDocument::Surroundings around = MicroScanAround;
            if (!around.CurrentRow) around.CurrentRow = [this] { return &ModeTable::RowOf(PresentModeNumber); };
            MicroScanValue = std::make_unique<MicroScanDocument>(*this, std::move(around));
        }
        return *MicroScanValue;
    }
    bool ToolBarEnabled = true;
    void SetToolBarEnabled(bool enabled) override {
        ToolBarEnabled = enabled;
        Trace << QStringLiteral("ToolBar %1").arg(enabled);
    }
    void AddAllPlots() override {
        Trace << QStringLiteral("AddAllPlots");
        if (!GraphValue) return;
        for (int i = 0; i < 100; ++i) GraphValue->AddPlot();
        GraphValue->AddPlot().SetName(QStringLiteral("Active"));
        GraphValue->AddCursor().SetName(QStringLiteral("Active"));
    }
    // The photo and anchor of the present microscope measurement.
    MicroscopeState MicroscopeValue;
    MicroscopeState& Microscope() override { return MicroscopeValue; }
};
