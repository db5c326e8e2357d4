// CDAQCard: start, stop, erase, the poll tick with its preset test, and the timers.
#include "CDAQCard.h"
#include "CTreeItem.h"
#include "Clock.h"
#include "ICardDriver.h"
#include "ICardEvents.h"
#include "ICardHost.h"
#include "MDebug.h"
#include "MGlobals.h"
#include "Vb.h"
#include <QTimer>

namespace {
using MDebug::Log;

// What the card-type step of a start came to.
enum StartResult { Refused = -1, NotStarted = 0, Started = 1 };
}

bool CDAQCard::StartAcquire() {
    const bool optics = m_host.SpectrometerOpticsPresent();
    if (optics) m_host.OpenCCDshutter();
    // A start that comes to nothing must not leave the CCD shutter open over an idle card.
    auto refuse = [this, optics] {
        if (optics) m_host.CloseCCDshutter();
        return false;
    };

    int result = NotStarted;
    switch (m_cardType) {
    case DAQCardType::NoCard:
        return refuse();
    case DAQCardType::PCA3:
    case DAQCardType::Trump:
    case DAQCardType::MCA3:
    case DAQCardType::TDC:
    case DAQCardType::Simulated: {
        const std::shared_ptr<CTreeItem> item = CurrentItem();
        result = StartCard(item.get());
        break;
    }
    default:
        InvalidCardType(QStringLiteral("DAQCard.StartAcquire: Invalid card type: "));
        return false;
    }
    // A SAFE pair already at its preset: the box was shown; only the shutter closes again.
    if (result == Refused) return refuse();

    const bool started = result == Started;
    if (started) {
        m_startedNs = Clock::Current().MonotonicNs();
        m_startedAt = Clock::Current().Now();
    }
    // A blind start runs without the poll: its caller polls the card and stops it.
    m_active = started;
    m_blind = started && m_host.AcquireBlind();
    const quint64 stopsBefore = m_stopCount;
    if (started && !m_host.AcquireBlind()) {
        SetDAQInterval(1);
        Log(QStringLiteral("* DAQCard - acquire started"), MDebug::Information);
        if (m_host.RatemetersOn()) {
            Log(QStringLiteral("DAQCard: Ratemeters on - starting DAQCard ratemeter timer"), MDebug::Information);
            SetBGRateInterval(m_host.RatemeterPeriod() * 1000);
        }
        // The event comes before IsRunning is set: its handler still sees the card idle.
        if (m_events) m_events->AcquireStarted();
    } else if (const CardModeFacts facts = m_host.ModeFacts(); facts.PresetReachedStartExpected) {
        Log(QStringLiteral("CDAQCard.StartAcquire: mode is ") + facts.Name, MDebug::Information);
    } else {
        Log(QStringLiteral("* DAQCard - acquire not started, preset reached"), MDebug::Information);
    }
    if (!started) {
        m_isRunning = false;
        return refuse();
    }
    // An AcquireStarted handler that stopped the run again leaves the card idle.
    m_isRunning = m_stopCount == stopsBefore;
    return m_isRunning;
}

int CDAQCard::StartCard(CTreeItem* item) {
    if (!item && !(m_cardType == DAQCardType::PCA3 && m_host.SAFEMode())) {
        Log(QStringLiteral("CDAQCard.StartAcquire: there is no current item to acquire into"), MDebug::Warning);
        return NotStarted;
    }
    switch (m_cardType) {
    case DAQCardType::PCA3:
        EraseCard();
        if (m_host.SAFEMode()) {
            const int safe = SafeStart(item);
            if (safe != Started) return safe;
        } else {
            m_driver->LoadItemData(item->Data());
        }
        return m_driver->StartAcquire() ? Started : NotStarted;
    case DAQCardType::Trump:
    case DAQCardType::MCA3:
    case DAQCardType::Simulated:
        m_driver->LoadItemData(item->Data());
        return m_driver->StartAcquire() ? Started : NotStarted;
    case DAQCardType::TDC: {
        // The card ends the program on a curve of another size than its own: an item from a
        // file or another card is refused here instead.
        // An item without data yet preloads nothing.
        const qint32 size = m_driver->DataSize();
        VbArray<float> curve = item->DataValid() ? item->Data() : VbArray<float>(1, size);
        if (curve.Count() != size) {
            Log(QStringLiteral("CDAQCard.StartAcquire: the current item holds ") + Vb::CStr(curve.Count()) +
                    QStringLiteral(" channels, the hub TDC card ") + Vb::CStr(size) + QStringLiteral("; acquisition not started"),
                MDebug::Warning);
            return NotStarted;
        }
        m_driver->LoadItemData(curve);
        return m_driver->StartAcquire() ? Started : NotStarted;
    }
    default:
        return NotStarted;
    }
}

bool CDAQCard::StopAcquire(bool fWithEvents) {
    if (m_cardType == DAQCardType::NoCard) {
        SetDAQInterval(0);
        if (m_host.SpectrometerOpticsPresent()) m_host.CloseCCDshutter();
        return false;
    }
    if (!IsDriverType(m_cardType)) {
        InvalidCardType(QStringLiteral("DAQCard.StopAcquire: Invalid card type: "));
        return false;
    }
    // Stopping a stopped card changes nothing: a Tick handler's stop and the tick's own preset
    // stop must not copy the (by then erased) card over the item or complete the run twice.
    if (!m_active) return true;
    m_active = false;
    ++m_stopCount;

    SetDAQInterval(0);
    if (m_host.SpectrometerOpticsPresent()) m_host.CloseCCDshutter();

    const std::shared_ptr<CTreeItem> item = CurrentItem();
    // A blind run was never polled: the card is read now, so that what the item keeps is what
    // the card counted and not the curve it was loaded with.
    if (m_blind) {
        m_blind = false;
        m_driver->Poll();
    }
    StopCard(item.get());
    if (item)
        item->SetDataValid(true);
    else
        Log(QStringLiteral("CDAQCard.StopAcquire: there is no current item to keep the data"), MDebug::Warning);
    Log(QStringLiteral("** DAQCard - acquire stopped"), MDebug::Information);

    if (m_host.RatemetersOn()) {
        Log(QStringLiteral("DAQCard: Resuming main ratemeter timer, stopping DAQCard ratemeter timer"), MDebug::Information);
        m_host.SetBGRateTimer(m_host.RatemeterPeriod() * 1000, true);
        SetBGRateInterval(0);
    }
    if (fWithEvents) {
        bool cancelErase = false;
        if (m_events) m_events->AcquireComplete(cancelErase);
        if (!cancelErase) EraseCard();
    }
    m_isRunning = false;
    return true;
}

void CDAQCard::StopCard(CTreeItem* item) {
    switch (m_cardType) {
    case DAQCardType::PCA3:
    case DAQCardType::Trump:
        m_driver->StopAcquire();
        if (m_cardType == DAQCardType::PCA3 && m_host.SAFEMode()) {
            SafeStop(item);
        } else {
            VbArray<float> curve;
            if (m_driver->StoppedData(curve) && item) item->SetData(curve);
        }
        break;
    case DAQCardType::MCA3:
    case DAQCardType::TDC:
    case DAQCardType::Simulated: {
        m_driver->StopAcquire();
        VbArray<float> curve;
        if (m_driver->StoppedData(curve) && item) item->SetData(curve);
        break;
    }
    default:
        break;
    }
}

void CDAQCard::StopTimer() { SetDAQInterval(0); }

void CDAQCard::StartTimer() {
    if (m_isRunning) SetDAQInterval(1);
}

void CDAQCard::EraseCard() {
    bool ok = false;
    switch (m_cardType) {
    case DAQCardType::PCA3:
    case DAQCardType::Trump:
    case DAQCardType::MCA3:
    case DAQCardType::TDC:
    case DAQCardType::Simulated:
        ok = m_driver->EraseCard();
        break;
    case DAQCardType::NoCard:
        return;
    default: {
        const QString text = QStringLiteral("CDAQCard.EraseCard: invalid card type: ") + Vb::CStr(m_cardType);
        Log(text, MDebug::Critical);
        MGlobals::FatalError(text);
        return;
    }
    }
    if (ok)
        Log(QStringLiteral("CDAQCard.EraseCard: card erased OK"), MDebug::Information);
    else
        Log(QStringLiteral("CDAQCard.EraseCard: failed to erase card!"), MDebug::Warning);
}

void CDAQCard::ResetSAFEPeakFlags() {
    Log(QStringLiteral("CDAQCard.ResetSAFEPeakFlags: resetting SAFE peak preset flags"), MDebug::Information);
    m_safePromptReached = false;
    m_safeDecayReached = false;
}

// ---- The poll tick --------------------------------------------------------------------------

void CDAQCard::DAQTimer_ThatTime() {
    const quint64 stopsBefore = m_stopCount;
    bool cancel = false;
    if (m_events) m_events->BeforeTick(cancel);
    if (cancel) return;
    // A BeforeTick handler that stopped the run leaves nothing to poll.
    if (m_stopCount != stopsBefore) return;

    switch (m_cardType) {
    case DAQCardType::PCA3:
        if (m_host.SAFEMode())
            SafePoll();
        else
            m_driver->Poll();
        break;
    case DAQCardType::Trump:
    case DAQCardType::MCA3:
    case DAQCardType::TDC:
    case DAQCardType::Simulated:
        m_driver->Poll();
        break;
    case DAQCardType::NoCard:
        return;
    default:
        InvalidCardType(QStringLiteral("DAQCard.TimerEvent: Invalid card type: "));
        return;
    }

    // A card that ends its run in its own poll reads as stopped from here on.
    if (m_driver->RunEndsInPoll() && !m_driver->IsRunning()) m_isRunning = false;
    if (m_events) m_events->Tick();
    // A Tick handler that stopped the run has completed it already.
    if (m_stopCount == stopsBefore) PresetTest();

    if (++m_tickCount >= 20) {
        m_tickCount = 0;
        if (m_cardType == DAQCardType::TDC && m_host.StatusPanelVisible(QStringLiteral("LIFETIME"))) m_host.UpdateTCalValue();
    }
}

void CDAQCard::PresetTest() {
    if (!IsDriverType(m_cardType)) {
        InvalidCardType(QStringLiteral("DAQCard.TimerEvent [2]: Invalid card type: "));
        return;
    }
    if (m_driver->IsRunning()) return;

    StopAcquire(true);
    // Set only now, so that the AcquireComplete handler still reads the previous run's value.
    qint32 reason = m_driver->PeakReached() ? 1 : 0;
    switch (m_cardType) {
    case DAQCardType::PCA3:
        Log(reason == 1 ? QStringLiteral("** DAQCard: Acquire stopped - Peak preset reached")
                        : QStringLiteral("** DAQCard: Acquire stopped - RT preset reached"),
            MDebug::Information);
        break;
    case DAQCardType::Trump:
    case DAQCardType::MCA3:
    case DAQCardType::TDC:
        Log(reason == 1 ? QStringLiteral("** DAQCard: acquire stopped because peak preset reached")
                        : QStringLiteral("** DAQCard: acquire stopped because RT preset reached"),
            MDebug::Information);
        break;
    default:
        // The simulated card's stop is not logged.
        break;
    }
    m_lastPresetTripped = reason;
    if (m_events) m_events->PresetReached(reason);
}

void CDAQCard::BGRateTimer_ThatTime() { m_host.SetRateRefreshDue(true); }

void CDAQCard::SetDAQInterval(qint32 ms) {
    m_daqInterval = ms;
    if (!m_daqTimer) return;
    if (ms == 0) {
        m_daqTimer->stop();
    } else {
        m_daqTimer->setInterval(ms);
        m_daqTimer->start();
    }
}

void CDAQCard::SetBGRateInterval(qint32 ms) {
    m_bgRateInterval = ms;
    if (!m_bgRateTimer) return;
    if (ms == 0) {
        m_bgRateTimer->stop();
    } else {
        m_bgRateTimer->setInterval(ms);
        m_bgRateTimer->start();
    }
}

// ---- Rate meter and histogram transfer of the hub TDC card ----------------------------------

qint32 CDAQCard::GetRatemeter(qint16 ratemeternum) {
    if (m_cardType == DAQCardType::TDC && m_tdc && m_tdc->ServerPresent()) return m_tdc->GetRatemeter(ratemeternum);
    return 0;
}

void CDAQCard::GetHistoData() {
    if (m_cardType != DAQCardType::TDC || !m_tdc) return;
    m_tdc->DMAstoreHistogram();
    // The server's run-time preset is looked at after every transfer; the next poll stops.
    m_tdc->CheckRunTimePreset();
}
