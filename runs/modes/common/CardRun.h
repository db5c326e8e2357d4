#pragma once
// What a run drives: the instruments, the acquisition card and its start and stop, the MCS
// values the window keeps for the counting cards, and the rate meters in the background with
// their bar. One of the roles a mode is given (ModeWindow); the window implements it.
#include "RunGuard.h"
#include "TimeCalibration.h"
#include <QString>
#include <QtGlobal>

class CDAQCard;
class CTreeItem;
class IInstrumentObjects;
struct McsState;
struct RateMeterState;

class CardRun {
public:
    virtual ~CardRun() = default;

    // The instruments (never null: absent objects stand in before the load).
    virtual IInstrumentObjects& Instruments() = 0;

    // ---- The card.
    virtual CDAQCard* Card() = 0;
    // The window's part of a start (CardDrivenMode::StartDAQCard is the bracket around it): a
    // card that can give a time calibration (False, with its box, when there is none or it
    // reports no channels); the card's own start into the item, its run and live time
    // continuing the item's (False when it did not start); the biased amplifier's state
    // recorded in the item when the mode records it; and the acquiring icon's turn from its
    // first frame.
    virtual bool CardReady() = 0;
    virtual bool StartCardInto(const CTreeItem& item) = 0;
    virtual void RecordBiasedAmp(CTreeItem& item) = 0;
    virtual void StartAcquireIcon() = 0;
    virtual bool StopDAQCard() = 0;
    // A card run that is a run by itself (none held the guard as its card started: Lifetime's
    // Start, the anisotropy prompt) keeps the guard it took until the card's completion has run
    // (AFMain.DAQCard_AcquireComplete), so its end (Esc, the program's end) is taken as a run's.
    virtual void HoldUntilComplete(RunGuard&& run) = 0;
    // The card is acquiring.
    virtual bool CardRunning() = 0;
    // The time calibration a card run would give the current item now.
    virtual TimeCalibration PresentTimeCalibration() = 0;
    // A blind start: the card runs without its poll timer, its start event and its rate timer;
    // the run itself stops it and reads it (fAcquireBlind).
    virtual void SetAcquireBlind(bool blind) = 0;
    // The hub TDC card: acquisition mode for ordinary acquisitions.
    virtual void SetTDCNewMeasurementMode() = 0;
    // The connected laser's repetition rate follows the present time range.
    virtual void SetRateForTimerange() = 0;

    // ---- The MCS values the window keeps for its views as well (the fast card in use, the
    // dwell unit shown, the MCA-3 simulation switch), and its W value (Settings\MCS W).
    virtual McsState& Mcs() = 0;
    virtual void SetMCSW(qint16 w) = 0;

    // ---- The rate meters in the background and their bar: running or not, stop, start with
    // the channels ("12"), the channels shown, one panel of the rate bar (text, visible), the
    // rate bar shown or hidden (the window lays itself out again), and the timer a run on the
    // hub TDC card paces with the flags each of its refreshes sets (fFRAPRateReady ...).
    virtual bool RateMetersRunning() = 0;
    virtual void StopRateMeters() = 0;
    virtual void StartRateMeters(const QString& channels) = 0;
    virtual void SetRatemeterChannels(const QString& channels) = 0;
    virtual void SetRatePanel(const QString& key, const QString& text, bool visible) = 0;
    virtual void ShowRateBar(bool visible) = 0;
    virtual RateMeterState& Rates() = 0;
};
