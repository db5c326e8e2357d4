#pragma once
// Card-driven acquisition as the window keeps it: the card, the run's display state, and
// what the run asks of the instrument and of subsystems built later.
#include "VbArray.h"
#include <QString>
#include <QtGlobal>
#include <functional>

class CDAQCard;

struct AcquisitionState {
    class CDAQCard* DAQCard = nullptr;   // the acquisition card (the load sets it)
    qint16 iAcqIconFrame = 1;           // acquiring icon FRAME1..FRAME4
    bool fSAFEBalancerOpen = false;     // the SAFE balancer runs its own acquisition
    QString sAcquireStatusText;         // status text prepared by modes 6, 8 and 9
    struct AcquireHooks {
        std::function<float(qint16 device)> DevicePos;              // CDevices.Pos, devices 1..7
        std::function<bool()> ShutterPresent;                       // CQV exists
        std::function<void(qint32 state)> SetShutter;               // CQV.Shutter: 2 open, 3 closed
        std::function<bool()> HubValid;                             // CKVHub.HubValid
        std::function<void()> HubClearDisplay;                      // CKVHub.ClearDisplay
        std::function<bool()> BiasedAmpPresent, BiasedAmpOn;        // the time expander
        std::function<double()> TACRange;                           // CKVHub.GetTACRange, ns
        std::function<bool()> TavorinConnected;
        std::function<qint32()> TavorinClockDiv;
        std::function<double()> TavorinRepetitionRate;              // Hz
        std::function<void(qint32 hItem, const VbArray<float>& data)> LoadTDCHistogram;  // MTDC.Data
        std::function<double(qint16 segment)> SAFESegmentRealTime;  // MPCA3.DMRRealTime: 2 prompt, 3 decay
        std::function<double()> TurretPosTime;                      // rTurretPosTime(iTurretScanPos)
        // Quick estimates in channels: MFit22.EstimateLifetime and AFMain.FwHm.
        std::function<double(const VbArray<float>& data)> EstimateLifetime;
        std::function<double(const VbArray<float>& data)> FwHm;
        std::function<void(bool enabled)> HardwareTreeEnabled;      // default: tvHardware
        // Rate meters: a refresh is due (the card's rate timer), clearing it, the refresh.
        std::function<bool()> RateRefreshDue;
        std::function<void()> ClearRateRefreshDue;
        std::function<void()> UpdateRatemeters;
        // Sequential TCSPC: the wizard's mode (0 external synchronisation) and the trigger input.
        std::function<qint32()> SeqTCSPCWizardMode;
        std::function<bool()> ReadTriggerLine;
        // What the Start and Stop tools reach (the window's procedures above, connected by the
        // host) and the current item's text for the start's log line.
        std::function<bool()> StartDAQCard;
        std::function<bool()> StopDAQCard;
        std::function<QString()> CurrentItemText;
    };
    AcquireHooks AcquireProcs;
};
