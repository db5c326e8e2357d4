#pragma once
// What the card-driven modes share: Start starts the card into the current item and gives the
// bar its run states; Stop stops the card and offers Start again; an item click shows the
// decay view; the end of a run gives the tools back. A mode overrides what it does otherwise.
#include "Mode.h"
#include <memory>

class CTreeItem;

class CardDrivenMode : public Mode {
public:
    using Mode::Mode;

    // Starts the card into the current item, with the steps around it: the item takes the
    // instrument's positions, the optics' shutter opens, the card starts (the window's part:
    // CardRun::CardReady, StartCardInto), the item is started (its date, needs-saved, the
    // biased amplifier), and the graph, status panel, tree icons and trees show the run.
    // False when it did not start (the run's end was asked, no item, no card ready, or the
    // card refused; a shutter opened for it is closed again). Every card-driven run starts its
    // card here, the runs of the modes that share a card acquisition too. A start outside any
    // run holds the run guard until the card's completion has run (CardRun::HoldUntilComplete).
    static bool StartDAQCard(ModeWindow& c);
    // The card's own start, without the item's start and the run's look: the run under way
    // not ending (RunGuard::RefusesStart), a current item, a card ready (CardRun::CardReady,
    // its box when not), the item takes the instrument's positions, the optics' shutter opens,
    // the card starts into the item (the shutter closes again when it did not). The item it
    // started into, null when it did not start. The SAFE balancer window starts the card here:
    // its run is no measurement the window shows.
    static std::shared_ptr<CTreeItem> StartCardIntoCurrent(ModeWindow& c);
    StartEnd Start() override;
    // Without an acquisition card nothing can start: the card's absence is the reason.
    QString StartUnavailableReason() override;
    // That reason in words, for Start before any measurement is chosen too.
    static QString NoCardReason();
    StopEnd Stop() override;
    void ItemClick(qint32 hItem, bool rightButton) override;
    void AcquireComplete(bool& cancelErase) override;

protected:
    bool StartDAQCard() { return StartDAQCard(Context()); }

    // Start refuses, with a box that says why and what to do, when the current item (or, in
    // SAFE mode, its pair) holds counts measured at another time range or calibration than
    // the one the card would measure at now: the card would add its counts to the item's, at
    // channels that mean other times. True when it refused.
    bool RefuseMixedCalibration();
};
