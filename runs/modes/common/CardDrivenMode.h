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
};
