#pragma once
// The one recording ModeContext of the tests: every call is written to Trace in order
// ("UpdateToolsStart", "Status Acquiring data ... raised HIREDLED", ...), the answers are
// settable, and the card is a flag the test (or CardStops) turns off.
#include "AnisotropyState.h"
#include "IInstrumentObjects.h"
#include "MeasurementTreeState.h"
#include "ModeContext.h"
#include <QStringList>
#include <functional>

class FakeModeContext : public ModeContext {
public:
    QStringList Trace;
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
    AnisotropyState AniStateValue;

    MeasurementTreeState& Tree() override { return TreeStateValue; }
    void SetMCSW(qint16 w) override { MCSW = w; }
    void AddSAFEPair() override { Trace << QStringLiteral("AddSAFEPair"); }
    void ShowDecayItem(qint32 h, bool right) override {
        Trace << QStringLiteral("ShowDecayItem %1 %2").arg(h).arg(right ? QStringLiteral("R") : QStringLiteral("L"));
    }
    IGraph* Graph() override { return GraphValue; }
    Tool* FindTool(const QString&, const QString&) override { return nullptr; }
    void PopupBand(const QString& band) override { Trace << QStringLiteral("PopupBand ") + band; }
    void RefreshTools() override { Trace << QStringLiteral("RefreshTools"); }
    void UpdateToolsStart() override { Trace << QStringLiteral("UpdateToolsStart"); }
    void UpdateToolsStop() override { Trace << QStringLiteral("UpdateToolsStop"); }
    void DisableMenuBar() override { Trace << QStringLiteral("DisableMenuBar"); }
    void EnableMenuBar() override { Trace << QStringLiteral("EnableMenuBar"); }
    void SetStatusText(const QString& text, bool raised, const QString& icon) override {
        Trace << QStringLiteral("Status %1 %2 %3").arg(text, raised ? QStringLiteral("raised") : QStringLiteral("inset"), icon);
    }
    void SetInfoPanel(const QString& key, const QString& text) override {
        Trace << QStringLiteral("Info %1 %2").arg(key, text);
    }
    void ShowInfoPanel(const QString& key, bool visible) override {
        Trace << QStringLiteral("ShowInfo %1 %2").arg(key).arg(visible);
    }
    void UpdateStatusBar(const QString& text) override { Trace << QStringLiteral("UpdateStatusBar ") + text; }
    void UpdateInfoBar() override { Trace << QStringLiteral("UpdateInfoBar"); }
    void InitHardwareTree(qint16 mode) override { Trace << QStringLiteral("InitHardwareTree %1").arg(mode); }
    void UpdateHardwareTree() override { Trace << QStringLiteral("UpdateHardwareTree"); }
    void SetHardwareTreeEnabled(bool on) override { Trace << QStringLiteral("HardwareTree %1").arg(on); }
    void SetMeasurementTreeEnabled(bool on) override { Trace << QStringLiteral("MeasurementTree %1").arg(on); }
    void InitBiasAmp() override { Trace << QStringLiteral("InitBiasAmp"); }
    IInstrumentObjects& Instruments() override { return *InstrumentsValue; }
    CDAQCard* Card() override { return CardValue; }
    bool StartDAQCard() override {
        Trace << QStringLiteral("StartDAQCard");
        if (StartAnswer) CardRunningValue = true;
        return StartAnswer;
    }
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
    void SetTDCNewMeasurementMode() override { Trace << QStringLiteral("SetTDCNewMeasurementMode"); }
    void SetRateForTimerange() override { Trace << QStringLiteral("SetRateForTimerange"); }
    void SavePair() override { Trace << QStringLiteral("SavePair"); }
    void Rebuild() override { Trace << QStringLiteral("Rebuild"); }
    void Yield() override {}
    AnisotropyState& AniState() override { return AniStateValue; }
    double GetMax(double maximum) override { return maximum * 1.3; }
    void ZoomToXRange(qint32 xMin, qint32 xMax) override { Trace << QStringLiteral("ZoomToXRange %1 %2").arg(xMin).arg(xMax); }
    void ClearActivePlot() override { Trace << QStringLiteral("ClearActivePlot"); }
    void ShowBand(const QString& band, bool visible) override { Trace << QStringLiteral("ShowBand %1 %2").arg(band).arg(visible); }
};
