#pragma once
// The instrument's one acquisition card. The configuration names the kind of card by a code
// (DAQCard\Type): 0 PCA3, 1 Trump, 2 no card, 3 MCA-3, 4 the hub's TDC card, 99 the simulated
// card. The object forwards every operation to the driver of its code (ICardDriver, made by
// the card registry), keeps the presets, polls the running card on a 1 ms timer, stops it at a
// preset, copies its counts into the current tree item and raises the card's events. What one
// kind of card offers beyond that is reached through its role (MCA3Driver, TDCCard), which is
// null on every other card.
//
// Events go to one ICardEvents listener (the main window), called directly. Time comes from
// the injectable Clock, which is monotonic, so a simulated run never trips or misses its
// run-time preset across midnight. The live curve is written to the graph on every tick; the
// graph draws at most ~30 times a second on its own, so nothing here forces a redraw.
#include "CardDisplay.h"
#include "ISafeBalancerSource.h"
#include "VbArray.h"
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtGlobal>
#include <memory>
#include <optional>

class CTreeItem;
class ICardDriver;
class ICardEvents;
class ICardHost;
class IMCA3Driver;
class IPCA3Driver;
class ITDCCardRole;
class ITDCDriver;
class QTimer;
class SimCardDriver;

namespace DAQCardType {
constexpr qint32 PCA3 = 0;
constexpr qint32 Trump = 1;
constexpr qint32 NoCard = 2;
constexpr qint32 MCA3 = 3;
constexpr qint32 TDC = 4;
constexpr qint32 Simulated = 99;
}

class CDAQCard : public QObject, public ISafeBalancerSource {
    Q_OBJECT
public:
    // Reads the card type, opens the card and applies the stored presets. A missing type
    // setting gives a warning box and no card; an unknown type or a card that does not open
    // is fatal.
    explicit CDAQCard(ICardHost& host, QObject* parent = nullptr);
    // Stops a polled run (with events), saves the card type and frees the card.
    ~CDAQCard() override;

    void SetEventSink(ICardEvents* events) { m_events = events; }

    bool Initialised() const { return m_initialised; }
    // The stored setting DAQCard\Type (default 2); the object keeps the code it was made with.
    qint32 cardType() const;
    void setCardType(qint32 uCard);
    // The code this object dispatches on.
    qint32 ActiveCardType() const { return m_cardType; }
    void setDAQCardMode(qint32 emode);
    bool MCSSupported() const;
    // The MCA-3 card's own operations (range, discriminators, MCS set-up), nullptr unless the
    // card is the MCA-3.
    IMCA3Driver* MCA3Driver() const { return m_cardType == DAQCardType::MCA3 ? m_mca3 : nullptr; }
    // The hub TDC card's own operations (input settings, time range, MCS set-up, the hub's
    // channel over USB, output line, server, board readings), nullptr unless the card is the
    // hub's TDC card.
    ITDCCardRole* TDCCard() const;
    // The simulated card (its random source and histogram, for tests), nullptr unless the card
    // is the simulated one.
    SimCardDriver* SimulatedCard() const { return m_cardType == DAQCardType::Simulated ? m_sim : nullptr; }

    bool IsRunning() const { return m_isRunning; }
    void setIsRunning(bool fNewValue);   // debugging aid only
    // A debugging aid of the Trump card: its run ends as at the peak preset, and the card
    // object no longer counts as running, so a scan waiting on it sees the stop. Nothing on
    // other cards.
    void DEBUGTriggerPeakPreset();
    qint32 LastPresetTripped() const { return m_lastPresetTripped; }

    void setRTPreset(qint32 lRT);
    qint32 rtpreset();
    void setPeakPreset(qint32 lPeakPreset);
    qint32 PeakPreset();
    void setSweepsPreset(qint32 lSweeps);
    qint32 SweepsPreset();
    // The run-time and peak presets the TCSPC modes keep between them (Settings\TCSPC), given
    // back to the card as a mode begins: the program's own record, not a change the user made.
    void ApplyTCSPCPresets();

    qint16 DataSize();
    qint16 ADCSize();
    void setADCSize(qint16 iNewADCSize);
    qint16 ADCSizeFromRegistry();
    qint16 MaxChans();

    void setRuntime(float seconds);
    float runtime();
    QString RunTimeStr();
    void setLiveTime(float seconds);
    float LiveTime();

    VbArray<float> Data();
    void setData(const VbArray<float>& arNewData) { Q_UNUSED(arNewData); }   // the start loads the card
    void ResetMaxFlag();

    bool StartAcquire();
    // When the card last began to count, on the program's clock (nanoseconds of its monotonic
    // time, and the date), taken as its driver started it: what a run records as its start,
    // whatever the program does between the card's start and its own next step (the start's
    // settings write). -1 and a null date before the first start.
    qint64 StartedNs() const { return m_startedNs; }
    QDateTime StartedAt() const { return m_startedAt; }
    // Stops the run and copies the counts into the current item; a card that is not running is
    // left alone. Returns False only for "no card".
    bool StopAcquire(bool fWithEvents) override;
    void StopTimer();
    void StartTimer();
    void EraseCard();
    void ResetSAFEPeakFlags() override;

    // Timer handlers (public so that tests drive the poll with a fake clock).
    void DAQTimer_ThatTime();
    void BGRateTimer_ThatTime();
    // Present timer intervals in ms (0 = stopped).
    qint32 DAQTimerInterval() const { return m_daqInterval; }
    qint32 BGRateTimerInterval() const { return m_bgRateInterval; }

    qint32 GetRatemeter(qint16 ratemeternum);
    void GetHistoData();

    // SAFE balancer window (fSAFEBalancerRunning) and the halves of the current SAFE pair.
    // The window's fSAFEBalancerOpen follows (through the host).
    void SetSAFEBalancerRunning(bool running) override;
    bool SAFEBalancerRunning() const { return m_safeBalancerRunning; }
    // The elapsed real time of a SAFE half on the PCA3 card (segment 2 prompt, 3 decay), whole
    // seconds; 0 on other cards.
    double SAFESegmentRealTime(qint16 segment);
    // The Trump card's discriminators (channels); nothing on other cards.
    void SetTrumpLLD(qint32 channel);
    void SetTrumpULD(qint32 channel);
    // The Trump card's model and present discriminators (False and 0 on other cards).
    bool IsTrumpPCI() const;
    qint32 TrumpLLD();
    qint32 TrumpULD();
    // The PCA3 card opened again (into its SAFE halves when the window's SAFE mode is on), or
    // split into the SAFE halves; nothing on other cards. A card that fails ends the program.
    void PCA3Init();
    void PCA3SAFEInit(bool eraseFirst);
    VbArray<float> SAFEPromptData() const override { return m_safePromptData; }
    VbArray<float> SAFEDecayData() const override { return m_safeDecayData; }
    bool SAFEPromptReached() const { return m_safePromptReached; }
    bool SAFEDecayReached() const { return m_safeDecayReached; }

private:
    // The codes whose card has a driver (every code but "no card").
    static bool IsDriverType(qint32 type) {
        return type == DAQCardType::PCA3 || type == DAQCardType::Trump || type == DAQCardType::MCA3 || type == DAQCardType::TDC ||
               type == DAQCardType::Simulated;
    }
    // Logs the text followed by the code at level 0 and ends the program.
    void InvalidCardType(const QString& text) const;
    void ApplyStoredPresets();
    void SetDAQInterval(qint32 ms);
    void SetBGRateInterval(qint32 ms);
    // The item of a tree node through the keeper (nullptr for handle 0 or a node without one).
    std::shared_ptr<CTreeItem> ItemOf(qint32 handle);
    std::shared_ptr<CTreeItem> CurrentItem();
    // Card-type dispatch of StartAcquire step 2 and StopAcquire step 3.
    int StartCard(CTreeItem* item);   // -1 refused at once, 0 not started, 1 started
    void StopCard(CTreeItem* item);
    void PresetTest();

    // SAFE pair mode of the PCA3 card.
    int SafeStart(CTreeItem* item);
    void SafeStop(CTreeItem* item);
    void SafePoll();

    ICardHost& m_host;
    ICardEvents* m_events = nullptr;
    std::unique_ptr<ICardDriver> m_driver;
    IPCA3Driver* m_pca3 = nullptr;
    IMCA3Driver* m_mca3 = nullptr;
    ITDCDriver* m_tdc = nullptr;
    SimCardDriver* m_sim = nullptr;

    qint32 m_cardType = DAQCardType::NoCard;
    bool m_initialised = false;
    bool m_isRunning = false;
    // A run started and not yet stopped by StopAcquire (IsRunning may already be False when
    // the simulated card tripped a preset in its tick).
    bool m_active = false;
    // The run was started blind: nothing polled the card, so its stop reads the card once.
    bool m_blind = false;
    // Counts the stops, so that a tick notices a stop made by one of its handlers.
    quint64 m_stopCount = 0;
    qint64 m_startedNs = -1;
    QDateTime m_startedAt;
    qint32 m_lastPresetTripped = 0;
    // The sweeps preset of the cards that do not count sweeps (PCA3, Trump).
    qint32 m_sweepsPreset = 0;
    qint16 m_tickCount = 0;
    // What the log last said of the mode and the presets: a map sets the same ones at every
    // point, and the log says so once, and again when they change.
    std::optional<qint32> m_loggedMode, m_loggedRTPreset, m_loggedPeakPreset;

    QTimer* m_daqTimer = nullptr;
    QTimer* m_bgRateTimer = nullptr;
    qint32 m_daqInterval = 0;
    qint32 m_bgRateInterval = 0;

    // SAFE pair mode.
    bool m_safeBalancerRunning = false;
    bool m_safePromptReached = false;
    bool m_safeDecayReached = false;
    VbArray<float> m_safePromptData{1, 1024};
    VbArray<float> m_safeDecayData{1, 1024};
};
