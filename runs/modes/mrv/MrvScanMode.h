#pragma once
// The MRV scan: characterises the MRV-04 detector module on the hub by stepping one of its three
// digital potentiometers through its 64 wiper settings and measuring the detector's response
// at each. High voltage (HV) and threshold (Vth) scans count the TAC output on the counter
// board during a fixed gate; zero-crossing (Vzc) scans acquire a histogram to a peak preset on
// the card and take its full width at half maximum. The 64 results are drawn against the step
// and saved as text; the potentiometer is put back to the setting it had before, however the
// scan ends.
#include "HostDrivenMode.h"
#include "LeftClick.h"
#include "VbArray.h"
#include <QString>
#include <QtGlobal>
#include <memory>

class CTreeItem;

class MrvScanMode : public HostDrivenMode {
public:
    using HostDrivenMode::HostDrivenMode;

    static constexpr qint32 Steps = 64;

    void Init(const QString& caption, qint16 outgoing) override;
    StartEnd Start() override;
    void Abort() override;
    void Finish() override {}
    void ItemClick(qint32 hItem, bool rightButton) override;
    bool ClickOpensWindow(qint32 hItem) override;
    void AcquireStarted() override;
    void PollTick() override;
    void AcquireComplete(bool& cancelErase) override;
    void PresetReached(qint32 reason) override;
    void Save() override;

    void InitMRVScan();
    // The item view: a left click on the starting item shows the wizard and runs the scan.
    void HandleMRVScanClick(qint32 hItem, bool fRightButton);

    // The scans themselves, for the wizard's property (1 HV, 2 Vth by counting; 3 Vzc on the card).
    void CountingScan(qint32 hItem, quint8 prop, qint32 countsTime);
    void ZeroCrossScan(qint32 hItem, qint32 peakPreset);

    // The text the Save command writes: one line per step, the step, a tab and the value.
    QString SaveText() const;

    qint32 iMRVProp = 0;
    VbArray<qint32> aMRVCounts;   // counts per step, HV and Vth scans
    VbArray<float> aMRVFwhm;      // FWHM in channels per step, Vzc scans
    QString sAcquireStatusText;

private:
    // What a left click on the item does: "Click here to begin" opens the wizard and runs the
    // scan; any other item does nothing.
    LeftClick LeftClickOn(qint32 hItem);
    void ScanFromWizard(qint32 hItem);
    // The bracket of both scans: the tools, the trees and the menu bar locked, the item
    // animated and current, Stop offered; False when another run holds the program.
    bool BeginScan(qint32 hItem);
    // The end of both scans: the stop reported, the wiper restored, the item done.
    void EndScan(qint32 hItem, quint8 prop, quint8 wiper);
    void NextIconFrame(qint32 hItem);
    template <typename T>
    void Draw(const VbArray<T>& values);
    std::shared_ptr<CTreeItem> ItemOf(qint32 hItem);

    qint16 m_iconFrame = 1;
};
