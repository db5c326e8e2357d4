/*
 * Answers the settings dialog's card questions from public fields a test sets, and logs each
 * changing call to Calls. Only SetADCSize, SetLLD and SetULD also store their value, so a later
 * DataSize, LLD or ULD reads it back; the trigger, stop, flag and init calls are only logged.
 */
#pragma once
// The acquisition card as the settings dialog sees it (ISettingsCard), recording every call
// that changes the card, in order.
#include "ISettingsCard.h"
#include <QString>
#include <QStringList>

class FakeSettingsCard : public ISettingsCard {
public:
    qint32 Type = 1;
    bool Pci = true;
    qint16 Size = 4096;
    qint16 Max = 8192;
    qint32 Lower = 33, Upper = 4095;
    // TriggerVoltage and TriggerRisingEdge index these by trigger number, so triggers run from 0
    // to 2.
    double Volts[3] = {1.0, -0.4, 1.0};
    bool Rising[3] = {true, false, true};
    bool DisStop = false;
    // One entry per changing call, oldest first, such as "SetLLD 33".
    QStringList Calls;

    qint32 CardType() const override { return Type; }
    qint16 DataSize() override { return Size; }
    qint16 MaxChans() override { return Max; }
    void SetADCSize(qint16 c) override { Calls << QStringLiteral("SetADCSize %1").arg(c); Size = c; }
    bool IsTrumpPCI() const override { return Pci; }
    qint32 LLD() override { return Lower; }
    qint32 ULD() override { return Upper; }
    void SetLLD(qint32 c) override { Calls << QStringLiteral("SetLLD %1").arg(c); Lower = c; }
    void SetULD(qint32 c) override { Calls << QStringLiteral("SetULD %1").arg(c); Upper = c; }
    double TriggerVoltage(qint16 i) override { return Volts[i]; }
    bool TriggerRisingEdge(qint16 i) override { return Rising[i]; }
    // Volts is left unchanged: SetTriggerVoltage(1, -0.5) logs "SetTriggerVoltage 1 -0.5", yet
    // TriggerVoltage(1) still answers -0.4.
    void SetTriggerVoltage(qint16 i, double v) override { Calls << QStringLiteral("SetTriggerVoltage %1 %2").arg(i).arg(v); }
    void SetTriggerRisingEdge(qint16 i, bool r) override { Calls << QStringLiteral("SetTriggerRisingEdge %1 %2").arg(i).arg(r); }
    bool StopDisStop() override { return DisStop; }
    void SetStopDisStop(bool on) override { Calls << QStringLiteral("SetStopDisStop %1").arg(on); }
    void TDC_Initialise() override { Calls << QStringLiteral("TDC_Initialise"); }
    // Fixed, so no test can change the temperature the dialog shows.
    float BoardTemperature() override { return 40.0f; }
    bool E2loadflag() override { return false; }
    void SetE2loadflag(bool on) override { Calls << QStringLiteral("SetE2loadflag %1").arg(on); }
    void PCA3Init() override { Calls << QStringLiteral("PCA3Init"); }
    void PCA3SAFEInit(bool e) override { Calls << QStringLiteral("PCA3SAFEInit %1").arg(e); }
};
