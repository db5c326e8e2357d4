#pragma once
// What the card-driven modes share: Start starts the card into the current item and gives the
// bar its run states; Stop stops the card and offers Start again; an item click shows the
// decay view; the end of a run gives the tools back. A mode overrides what it does otherwise.
#include "Mode.h"

class CardDrivenMode : public Mode {
public:
    using Mode::Mode;
    StartEnd Start() override;
    StopEnd Stop() override;
    void ItemClick(qint32 hItem, bool rightButton) override;
    void AcquireComplete(bool& cancelErase) override;

protected:
    // Start refuses, with a box that says why and what to do, when the current item (or, in
    // SAFE mode, its pair) holds counts measured at another time range or calibration than
    // the one the card would measure at now: the card would add its counts to the item's, at
    // channels that mean other times. True when it refused.
    bool RefuseMixedCalibration();
};
