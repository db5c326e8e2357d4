#pragma once
// The answers of a card whose driver is not there: it never opens, so the card object reports
// the failure, and it answers every later call with nothing. Base is the card kind's driver
// interface (ICardDriver, or a kind's own such as ITrumpDriver); a kind with members of its own
// adds their absent answers in a class of its own (AbsentTDCDriver). Test doubles derive from
// these and override only what they watch.
#include "ICardDriver.h"

template <class Base = ICardDriver>
class AbsentCardDriver : public Base {
public:
    bool Initialise() override { return false; }
    void Release() override {}
    void SetRunTimePreset(qint32) override {}
    qint32 RunTimePreset() override { return 0; }
    void SetPeakPreset(qint32) override {}
    qint32 PeakPreset() override { return 0; }
    void SetSweepsPreset(qint32) override {}
    qint32 SweepsPreset() override { return 0; }
    qint16 DataSize() override { return 0; }
    qint16 ADCSize() override { return 0; }
    void SetADCSize(qint16) override {}
    qint16 MaxChans() override { return 0; }
    void SetRunTime(float) override {}
    float RunTime() override { return 0.0f; }
    void SetLiveTime(float) override {}
    float LiveTime() override { return 0.0f; }
    QString RunTimeStr() override { return QString(); }
    VbArray<float> Data() override { return {}; }
    void ResetMaxFlag() override {}
    bool EraseCard() override { return false; }
    void LoadItemData(const VbArray<float>&) override {}
    bool StartAcquire() override { return false; }
    bool StopAcquire() override { return true; }
    bool StoppedData(VbArray<float>&) override { return false; }
    void Poll() override {}
    bool IsRunning() override { return false; }
    bool PeakReached() override { return false; }
    bool RunEndsInPoll() override { return false; }
};
