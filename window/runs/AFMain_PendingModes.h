#pragma once
// The modes without a class of their own (mode 0, before any measurement is chosen, and the
// microscope MCS modes the chooser never offers), answered from their rows alone: what Start
// and Save say, their Stop route and the end of a card run.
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
