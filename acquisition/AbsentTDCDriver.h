/*
 * Gives the TDC card's driver interface a complete set of do-nothing answers on top of the shared
 * absent-card ones. The card object can then hold a TDC driver that never opens, and a derived
 * double overrides only what it watches.
 */
#pragma once
// The hub TDC card without its server: every card operation answers as an absent card does
// (AbsentCardDriver) and every operation of its own does nothing and reads nothing.
#include "AbsentCardDriver.h"

// The template argument makes the inherited absent answers, including an Initialise that returns
// false, implement ITDCDriver. The members below add zero, false, empty or null answers for the
// rest.
class AbsentTDCDriver : public AbsentCardDriver<ITDCDriver> {
public:
    bool ServerPresent() override { return false; }
    qint32 GetRatemeter(qint16) override { return 0; }
    void DMAstoreHistogram() override {}
    void CheckRunTimePreset() override {}

    void SetIntegrationTime(qint32) override {}
    void SetAcquisitionMode(qint32) override {}
    double GetTrigger_voltage(qint16) override { return 0.0; }
    void SetTrigger_voltage(qint16, double) override {}
    bool GetTrigger_risingedge(qint16) override { return false; }
    void SetTrigger_risingedge(qint16, bool) override {}
    bool GetStopDisStop() override { return false; }
    void SetStopDisStop(bool) override {}
    void SetTimeRange(qint16) override {}
    double TimeRangeNs() override { return 0.0; }
    // The only answer in this class that is not zero, false, empty or null: the range index reads
    // -1.
    qint16 TimeRangeIndex() const override { return -1; }
    double NsPerChannel() override { return 0.0; }
    void SendPICstring(quint8, const QVariant&) override {}
    QVariant ReadPICreply(qint32) override { return {}; }
    void SetCorrectionCurve(bool) override {}
    bool GetCorrectionCurve() override { return false; }
    void ConfigureMCSmode(double) override {}
    void Calibrate() override {}
    void Reset(qint32) override {}
    void TDC_Initialise() override {}
    // Both the channel and the server are null here, so any caller of the absent TDC card must
    // check them before use.
    ITDCPicChannel* PicChannel() override { return nullptr; }
    ITdcServer* Server() override { return nullptr; }
    qint32 TriggerMode() override { return 0; }
    void SetOutputLine(qint32) override {}
    bool BoardOptionFlag() override { return false; }
    float BoardTemperature() override { return 0.0f; }
    bool E2loadflag() override { return false; }
    void SetE2loadflag(bool) override {}
};
