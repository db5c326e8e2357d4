#pragma once
// The settings dialog's view of the program's acquisition card: each member goes to the card
// object or to the role of its kind (MCA3Driver, TDCCard); on a card without that role it
// reads 0 or False and sets nothing.
#include "ISettingsCard.h"

class CDAQCard;

class DAQCardSettings final : public ISettingsCard {
public:
    // card may be null (no card object): every answer is then that of "no card".
    explicit DAQCardSettings(CDAQCard* card) : m_card(card) {}

    qint32 CardType() const override;
    qint16 DataSize() override;
    qint16 MaxChans() override;
    void SetADCSize(qint16 channels) override;
    bool IsTrumpPCI() const override;
    qint32 LLD() override;
    qint32 ULD() override;
    void SetLLD(qint32 channel) override;
    void SetULD(qint32 channel) override;
    double TriggerVoltage(qint16 input) override;
    bool TriggerRisingEdge(qint16 input) override;
    void SetTriggerVoltage(qint16 input, double volts) override;
    void SetTriggerRisingEdge(qint16 input, bool rising) override;
    bool StopDisStop() override;
    void SetStopDisStop(bool on) override;
    void TDC_Initialise() override;
    float BoardTemperature() override;
    bool E2loadflag() override;
    void SetE2loadflag(bool reload) override;
    void PCA3Init() override;
    void PCA3SAFEInit(bool eraseFirst) override;

private:
    CDAQCard* m_card;
};
