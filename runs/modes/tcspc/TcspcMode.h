#pragma once
// The Lifetime measurement (General TCSPC): a prompt and a decay (or SAFE prompt and decay
// pairs) measured on the acquisition card from Start to a run-time or peak preset; the
// completion stores times, time calibration and a lifetime estimate in the item.
#include "CardDrivenMode.h"

class TcspcMode : public CardDrivenMode {
public:
    using CardDrivenMode::CardDrivenMode;

    void Init(const QString& caption, qint16 outgoing) override;
    void TreeEmptyAreaMenu() override;
    void AcquireComplete(bool& cancelErase) override;
    void PresetReached(qint32 reason) override;
    void Save() override;

    // Builds the tree (a prompt and a decay, or the first SAFE pair), the card's presets, the
    // hardware tree, the tools and the status bar.
    void InitTCSPC();
    // The tree of a loaded measurement, and the estimate's panel its decays show, as a Lifetime
    // measurement begun with New has it (on an instrument without a card, the only way there).
    void InitForMeasurementFile() override;
};
