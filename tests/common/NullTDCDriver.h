#pragma once
// Card drivers without hardware: they open, answer every call with a neutral value and never
// run. Test doubles derive from them and override only what they watch. Header only, so the
// shared test library need not link the acquisition library.
#include "ICardDriver.h"

// Any kind of card without hardware (Base: the card kind's driver interface): opens, answers
// every call with a neutral value and never runs.
template <class Base>
class NullCardDriver : public Base {
public:
    bool Initialise() override { return true; }
    void Release() override {}
    void SetRunTimePreset(qint32) override {}
    qint32 RunTimePreset() override { return 0; }
    void SetPeakPreset(qint32) override {}
    qint32 PeakPreset() override { return 0; }
    void SetSweepsPreset(qint32) override {}
    qint32 SweepsPreset() override { return 0; }
    qint16 DataSize() override { return 4096; }
    qint16 ADCSize() override { return 4096; }
    void SetADCSize(qint16) override {}
    qint16 MaxChans() override { return 4096; }
    void SetRunTime(float) override {}
    float RunTime() override { return 0.0f; }
    void SetLiveTime(float) override {}
    float LiveTime() override { return 0.0f; }
    QString RunTimeStr() override { return QString(); }
    VbArray<float> Data() override { return {}; }
    void ResetMaxFlag() override {}
    bool EraseCard() override { return true; }
    void LoadItemData(const VbArray<float>&) override {}
    bool StartAcquire() override { return false; }
    void StopAcquire() override {}
    bool StoppedData(VbArray<float>&) override { return false; }
    void Poll() override {}
    bool IsRunning() override { return false; }
    bool PeakReached() override { return false; }
};

// A Trump-type card without hardware.
using NullTrumpDriver = NullCardDriver<ITrumpDriver>;

// A PCA3 card (the one with the SAFE halves) without hardware.
class NullPCA3Driver : public NullCardDriver<IPCA3Driver> {
public:
    void SAFE_SetData(qint32, qint32) override {}
    void SAFE_RealTime(qint32, qint32) override {}
    VbArray<qint32> SAFE_GetData() override { return {}; }
    void SetPeakViolated(bool) override {}
};

class NullTDCDriver : public NullCardDriver<ITDCDriver> {
public:
    bool ServerPresent() override { return true; }
    qint32 GetRatemeter(qint16) override { return 0; }
    void DMAstoreHistogram() override {}
    void SetIntegrationTime(qint32) override {}
    double GetTrigger_voltage(qint16) override { return 0.0; }
    void SetTrigger_voltage(qint16, double) override {}
    bool GetTrigger_risingedge(qint16) override { return true; }
    void SetTrigger_risingedge(qint16, bool) override {}
    bool GetStopDisStop() override { return false; }
    void SetStopDisStop(bool) override {}
    void SetTimeRange(qint16) override {}
    void SendPICstring(quint8, const QVariant&) override {}
    QVariant ReadPICreply(qint32) override { return {}; }
    void SetCorrectionCurve(bool) override {}
    bool GetCorrectionCurve() override { return false; }
    void ConfigureMCSmode(double) override {}
    void Calibrate() override {}
    void Reset(qint32) override {}
    void TDC_Initialise() override {}
};
