#pragma once
// The temperature scan (TCSPC Temperature Scan): one TCSPC decay at each temperature of a ramp
// driven by the temperature controller. For each step the controller gets its target, the
// scan waits until the sample reads it (FTempWait) and, when asked, for a latency
// (FTempLatencyWait), checks that the temperature is stable and acquires a decay item on the
// card; after the ramp the controller goes to a parking temperature. A click on the
// "Click here to begin" item opens the wizard (FTempWizard) and runs the ramp inside the
// click. Once the ramp is done the mode works as a plain TCSPC measurement in which one prompt
// may be added.
//
// Every wait is bounded: the card acquisitions by their presets and a time-out, the
// temperature waits by Settings\TempScan MaxWaitMinutes (default 120), the latency by itself.
// A failed reading never ends a wait; a target the controller refuses stops the scan with a
// message.
#include "CardDrivenMode.h"
#include "LeftClick.h"
#include <QString>
#include <vector>

class ITempControl;
class TempWaitDialog;

class TempScanMode : public CardDrivenMode {
public:
    using CardDrivenMode::CardDrivenMode;

    static constexpr qint64 NoRunTimeTimeoutMs = 24LL * 3600 * 1000;
    static constexpr qint64 RunTimeGraceMs = 60 * 1000;
    static constexpr double DefaultMaxWaitMinutes = 120.0;

    // The ramp's targets: n = |stop - start| / increment + 1 steps (one for an increment of
    // 0), upwards when start < stop, ending before a target would pass the stop temperature.
    static std::vector<qint32> Targets(qint32 start, qint32 stop, qint32 increment);

    void Init(const QString& caption, qint16 outgoing) override;
    StopEnd Stop() override;
    // The ramp ends as the stability box's Quit ends it: the wait under way cancelled, no
    // further target, acquisition or parking, the decays measured so far kept.
    void EndsForGood() override;
    // During the ramp the Stop ends only the acquisition under way: the ramp takes the next
    // temperature.
    bool StopEndsTheRun() const override { return m_tempScanDone || m_endsForGood; }
    void ItemClick(qint32 hItem, bool rightButton) override;
    bool ClickOpensWindow(qint32 hItem) override;
    void TreeEmptyAreaMenu() override;
    void CurveAdded() override;
    void ItemDeleted(const CTreeItem& item) override;
    void AcquireComplete(bool& cancelErase) override;
    void PresetReached(qint32 reason) override;
    void Save() override;

    void InitTempScan();
    // HandleTempScanClick.
    void HandleTempScanClick(qint32 hItem, bool rightButton);
    // The ramp: the steps of a TempScanRun. False when it did not start (no controller, or
    // another run holds the program).
    bool StartTempScan(qint32 start, qint32 stop, qint32 increment, bool useRTPreset, qint32 rtPreset, bool usePeakPreset,
                       qint32 peakPreset, float latency, qint32 parking);
    // The title of the scan's boxes; whether a tree key names a step's plot.
    static const QString& BoxTitle();
    static bool IsPlotKey(const QString& key);

    bool TempScanDone() const { return m_tempScanDone; }
    // The item view sets it when the ramp returns; a measurement taken over after a ramp
    // (or a test) sets it the same way.
    void SetTempScanDone(bool done) { m_tempScanDone = done; }
    bool StopRequested() const { return m_stopTempScan; }

private:
    // The ramp's steps reach the targets, the stop and end flags and the placeholder.
    friend class TempScanRun;

    // What a left click on the item does: until the scan has run, any item but the root opens
    // the wizard (or says why it cannot); afterwards a step's plot is shown.
    LeftClick LeftClickOn(qint32 hItem);
    // The clicked item becomes current (logged); false when it was already.
    bool TakeAsCurrent(qint32 hItem);
    void ShowMeasuredItem(qint32 hItem, const QString& key);
    void ScanFromWizard(qint32 hItem);

    enum class Reach { Reached, Cancelled, TimedOut, Refused };
    // Sets the target and waits for it (with the controller's polling off meanwhile).
    Reach ReachTarget(ITempControl& tc, qint32 target, bool ifAlreadyThere);
    void LatencyPause(ITempControl& tc, float latency);
    // Shows a temperature wait, modal, unless the ramp is ending for good (then it is cancelled
    // unshown); the end cancels the wait it finds up.
    void ShowWait(TempWaitDialog& wait);
    void ShowReading(const QString& text);
    qint64 MaxWaitMs() const;

    bool m_tempScanDone = false;
    bool m_stopTempScan = false;
    bool m_endsForGood = false;
    TempWaitDialog* m_wait = nullptr;
    bool m_tempScanClickNode = false;
    qint32 m_placeholder = 0;
};
