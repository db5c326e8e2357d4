#pragma once
// The driver of one kind of acquisition card, as CDAQCard sees it. CDAQCard keeps the rules
// that are the same for every card (presets saved, events, preset test, copy into the current
// item) and forwards the operations of each role to the driver of its card type. The PCA3, the
// MCA-3 and the hub TDC card add operations of their own (the PCA3's SAFE halves, the MCA-3's
// card mode, the hub TDC card's settings and transfers).
//
// Drivers are made by the factory registered for their card type (CardDriverRegistry); a card
// type without a registered factory is not available in this build and fails to initialise.
#include "ITDCCardRole.h"
#include "VbArray.h"
#include <QString>
#include <QVariant>
#include <QtGlobal>
#include <functional>
#include <memory>

class ICardHost;

class ICardDriver {
public:
    virtual ~ICardDriver() = default;

    // Opens the card (PCA3 Init, Trump TrumpInit, MCA-3 Connect, hub TDC Connect).
    virtual bool Initialise() = 0;
    // Frees the card when the card object ends (saves, disconnects).
    virtual void Release() = 0;

    // Presets: held by the driver and tested by the card or in its poll.
    virtual void SetRunTimePreset(qint32 seconds) = 0;
    virtual qint32 RunTimePreset() = 0;
    virtual void SetPeakPreset(qint32 counts) = 0;
    virtual qint32 PeakPreset() = 0;
    // The sweeps preset of the cards that count sweeps (0: none).
    virtual void SetSweepsPreset(qint32 sweeps) = 0;
    virtual qint32 SweepsPreset() = 0;

    // Sizes.
    virtual qint16 DataSize() = 0;
    virtual qint16 ADCSize() = 0;
    virtual void SetADCSize(qint16 size) = 0;
    virtual qint16 MaxChans() = 0;

    // Times (seconds).
    virtual void SetRunTime(float seconds) = 0;
    virtual float RunTime() = 0;
    virtual void SetLiveTime(float seconds) = 0;
    virtual float LiveTime() = 0;
    // The card's own elapsed-time text (PCA3, Trump); the others answer "" and CDAQCard
    // formats theirs.
    virtual QString RunTimeStr() = 0;

    // The current run's counts (without data preloaded from the item).
    virtual VbArray<float> Data() = 0;
    // The next poll restarts its live Y maximum.
    virtual void ResetMaxFlag() = 0;
    virtual bool EraseCard() = 0;

    // Start: the current item's curve is handed over first (preload buffer or card memory),
    // so that a second run on the same item adds to its counts.
    virtual void LoadItemData(const VbArray<float>& curve) = 0;
    virtual bool StartAcquire() = 0;
    // True when the card took the stop.
    virtual bool StopAcquire() = 0;
    // After a stop: the curve the current item gets (preload plus counts, or the card's
    // histogram). False when there is nothing to store (an empty card buffer).
    virtual bool StoppedData(VbArray<float>& curve) = 0;

    // One poll (live curve on plot "Active", peak panel, Y axis, host peak test).
    virtual void Poll() = 0;
    // Whether the card still runs, and whether the peak preset stopped it.
    virtual bool IsRunning() = 0;
    virtual bool PeakReached() = 0;
    // Whether a run that the poll ended reads as stopped at once: the card object's IsRunning
    // is then False already in that tick's Tick event, before the preset test stops the card.
    // Only the simulated card, which tests both presets in its own poll, does so; a hardware
    // card reads as running until the stop.
    virtual bool RunEndsInPoll() = 0;
};

// The PCA3 card's SAFE pair mode: two halves of 1024 channels (prompt in segment 2, decay in 3).
class IPCA3Driver : public ICardDriver {
public:
    // Loads the two items' curves into the card's halves.
    virtual void SAFE_SetData(qint32 promptHandle, qint32 decayHandle) = 0;
    // Sets a half's elapsed real time (segment 2 prompt, 3 decay), whole seconds.
    virtual void SAFE_RealTime(qint32 segment, qint32 seconds) = 0;
    // The card's counts; elements 1024..2047 the prompt half, 2048..3071 the decay half.
    virtual VbArray<qint32> SAFE_GetData() = 0;
    virtual void SetPeakViolated(bool violated) = 0;
    // A half's elapsed real time, whole seconds (segment 2 prompt, 3 decay).
    virtual qint32 DMRRealTime(qint32 segment) { Q_UNUSED(segment); return 0; }
    // fSAFEBalancerRunning: the balancer window runs the card and no item takes part.
    virtual void SetSAFEBalancerRunning(bool running) { Q_UNUSED(running); }
    // Splits the memory into the SAFE segments (erasing first when asked); a failure ends the
    // program.
    virtual void SAFE_Init(bool eraseFirst) = 0;
};

class ITrumpDriver : public ICardDriver {
public:
    // The discriminators (channels), on a card that has them.
    virtual void SetLLD(qint32 channel) { Q_UNUSED(channel); }
    virtual void SetULD(qint32 channel) { Q_UNUSED(channel); }
    virtual qint32 LLD() { return 0; }
    virtual qint32 ULD() { return 0; }
    // The PCI model (the ISA model has no discriminators and no 256-channel size).
    virtual bool IsTrumpPCI() const { return false; }
    // A debugging aid: ends the run as if the peak preset had been reached.
    virtual void DEBUGTriggerPeakPreset() {}
};

class IMCA3Driver : public ICardDriver {
public:
    // 0 histogram, 1 MCS.
    virtual void SetCardMode(qint32 mode) = 0;
    virtual qint32 CardMode() = 0;
    // The MCA-3 model code (32: the -FADC, which supports MCS).
    virtual qint32 TypeCode() = 0;
    // MCS dwell per channel in steps of 25 ns.
    virtual void SetDwellTimeIndex(qint32 index) = 0;
    virtual qint32 DwellTimeIndex() = 0;
    // MCS sweeps done (the card's counter; a continued run sets the sweeps already done).
    virtual void SetSweeps(qint32 sweeps) = 0;
    virtual qint32 Sweeps() = 0;
    // Discriminators, in channels of the present range.
    virtual void SetLLD(qint16 channel) = 0;
    virtual qint16 LLD() = 0;
    virtual void SetULD(qint16 channel) = 0;
    virtual qint16 ULD() = 0;
    // Input types of the start and stop inputs: 0 NIM, 1 TTL.
    virtual void SetMCASignalType(qint32 startType, qint32 stopType) = 0;
};

// The hub TDC card and its COM server: the card's own operations (ITDCCardRole) and what the
// card object asks of it besides (server present, rate meters, the 100 ms transfer).
class ITDCDriver : public ICardDriver, public ITDCCardRole {
public:
    virtual bool ServerPresent() = 0;
    virtual qint32 GetRatemeter(qint16 ratemeterNumber) = 0;
    virtual void DMAstoreHistogram() = 0;
    // After each transfer: notes whether the server reached its run-time preset, so that the
    // next poll stops the run.
    virtual void CheckRunTimePreset() = 0;
};

namespace CardDriverRegistry {
using Factory = std::function<std::unique_ptr<ICardDriver>(ICardHost& host)>;
// Registers (or with an empty factory removes) the driver of a card type (0, 1, 3, 4 or 99).
void Register(qint32 cardType, Factory factory);
// A new driver for the card type, nullptr when none is registered.
std::unique_ptr<ICardDriver> Create(qint32 cardType, ICardHost& host);
}
