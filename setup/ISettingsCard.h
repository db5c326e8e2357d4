#pragma once
// The acquisition card as the advanced settings dialog reads and sets it: its sizes, its
// discriminators (Trump PCI and MCA-3), the hub TDC card's trigger inputs and calibration
// switch, and the PCA3's start-up and SAFE halves. DAQCardSettings answers it from the
// program's CDAQCard; tests give a recording double.
#include <QtGlobal>

class ISettingsCard {
public:
    virtual ~ISettingsCard() = default;
    // DAQCard\Type of the card in use: 0 PCA3, 1 Trump, 2 none, 3 MCA-3, 4 hub TDC, 99 simulated.
    virtual qint32 CardType() const = 0;
    virtual qint16 DataSize() = 0;
    virtual qint16 MaxChans() = 0;
    virtual void SetADCSize(qint16 channels) = 0;
    virtual bool IsTrumpPCI() const = 0;
    // The discriminators of the Trump PCI or MCA-3 card, channels (0 on other cards).
    virtual qint32 LLD() = 0;
    virtual qint32 ULD() = 0;
    virtual void SetLLD(qint32 channel) = 0;
    virtual void SetULD(qint32 channel) = 0;
    // The hub TDC card: inputs 0 StartA, 1 Stop, 2 StartB.
    virtual double TriggerVoltage(qint16 input) = 0;
    virtual bool TriggerRisingEdge(qint16 input) = 0;
    virtual void SetTriggerVoltage(qint16 input, double volts) = 0;
    virtual void SetTriggerRisingEdge(qint16 input, bool rising) = 0;
    virtual bool StopDisStop() = 0;
    virtual void SetStopDisStop(bool on) = 0;
    virtual void TDC_Initialise() = 0;
    virtual float BoardTemperature() = 0;
    virtual bool E2loadflag() = 0;
    virtual void SetE2loadflag(bool reload) = 0;
    // The PCA3 card opened again, or split into its SAFE halves.
    virtual void PCA3Init() = 0;
    virtual void PCA3SAFEInit(bool eraseFirst) = 0;
};
