#pragma once
// Card-driven acquisition as the window keeps it: the card and the run's display state.
#include "RunGuard.h"
#include "VbArray.h"
#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>

class CDAQCard;

struct AcquisitionState {
    class CDAQCard* DAQCard = nullptr;   // the acquisition card (the load sets it)
    // The guard of a card run that is a run by itself (CardRun::HoldUntilComplete), held from
    // its card's start until its completion has run (AFMain.DAQCard_AcquireComplete).
    std::optional<RunGuard> CardTimedRun;
    qint16 iAcqIconFrame = 1;           // acquiring icon FRAME1..FRAME4
    bool fSAFEBalancerOpen = false;     // the SAFE balancer runs its own acquisition
    QString sAcquireStatusText;         // status text prepared by modes 6, 8 and 9
    // The card starts blind: no poll timer, no start event, no rate timer (sequential TCSPC).
    bool fAcquireBlind = false;
    // The X display is reversed (the RevX tool): the card stores and draws every curve back to
    // front, and the time-expander markers count from the other end.
    bool fReverseX = false;
    // The card's background rate timer has fired: the next tick refreshes the rate meters.
    bool fRateRefreshDue = false;
    // The rate meters' gate as last read: 26200 when counter 0's gate has finished (the rate
    // meters' start sets it), 39100 while it is still armed. A refresh waits for a finished
    // gate, so each gate period is read once.
    quint32 lRateGateState = 26200;
    // AFMain.ApplyPrescaler's result: a decay folded into one excitation period.
    VbArray<float> arPrescaled;
};
