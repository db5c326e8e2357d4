#pragma once
// The modes this program does not build yet, answered from their rows and from what the
// window already knows of them: their stop flags at the card's tick, their Stop route, the
// end of their card runs and what Save says for them. Each mode that is built takes its cases
// out of here into its own class; mode 0 (no measurement) stays.
#include "Mode.h"

class AFMain;

class PendingMode final : public Mode {
public:
    PendingMode(AFMain& window, ModeContext& context, const ModeRow& row);

    void Init(const QString& caption, qint16 outgoing) override;
    StartEnd Start() override;
    StopEnd Stop() override;
    void Abort() override;
    void Finish() override;
    void ItemClick(qint32 hItem, bool rightButton) override;
    void TreeEmptyAreaMenu() override;
    void AcquireStarted() override;
    void PollTick() override;
    void AcquireComplete(bool& cancelErase) override;
    void PresetReached(qint32 reason) override;
    void Save() override;

private:
    AFMain& m_w;
};
