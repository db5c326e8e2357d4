/*
 * Answers the settings dialog's card questions by passing each one to the card object, to its MCA3
 * driver for the discriminator levels, or to its TDC role for the trigger and other TDC settings.
 * Every member first checks that the card object, and where needed the role, is present. When one
 * is missing, a getter gives a fixed default and a setter does nothing, so the dialog works with
 * no card or with a card of another kind.
 */
#include "DAQCardSettings.h"
#include "CDAQCard.h"
#include "ICardDriver.h"
#include "ITDCCardRole.h"

qint32 DAQCardSettings::CardType() const { return m_card ? m_card->ActiveCardType() : DAQCardType::NoCard; }

// Without a card the data size is 1024 channels, while MaxChans gives 0.
qint16 DAQCardSettings::DataSize() { return m_card ? m_card->DataSize() : 1024; }

qint16 DAQCardSettings::MaxChans() { return m_card ? m_card->MaxChans() : 0; }

void DAQCardSettings::SetADCSize(qint16 channels) {
    if (m_card) m_card->setADCSize(channels);
}

bool DAQCardSettings::IsTrumpPCI() const { return m_card && m_card->IsTrumpPCI(); }

// A card with an MCA3 driver takes precedence; any other card falls back to its Trump level, so
// the same call serves both kinds.
qint32 DAQCardSettings::LLD() {
    if (!m_card) return 0;
    if (IMCA3Driver* mca3 = m_card->MCA3Driver()) return mca3->LLD();
    return m_card->TrumpLLD();
}

qint32 DAQCardSettings::ULD() {
    if (!m_card) return 0;
    if (IMCA3Driver* mca3 = m_card->MCA3Driver()) return mca3->ULD();
    return m_card->TrumpULD();
}

void DAQCardSettings::SetLLD(qint32 channel) {
    if (!m_card) return;
    // The MCA3 driver takes a 16-bit channel, so the value is narrowed there, while the Trump path
    // keeps the full qint32.
    if (IMCA3Driver* mca3 = m_card->MCA3Driver()) mca3->SetLLD(static_cast<qint16>(channel));
    else m_card->SetTrumpLLD(channel);
}

void DAQCardSettings::SetULD(qint32 channel) {
    if (!m_card) return;
    if (IMCA3Driver* mca3 = m_card->MCA3Driver()) mca3->SetULD(static_cast<qint16>(channel));
    else m_card->SetTrumpULD(channel);
}

namespace {
// Joins the null-card check and the TDC role lookup: a null card and a card whose TDCCard() is
// null both give null, which every TDC member below turns into its default.
ITDCCardRole* DAQCardSettingsTdc(CDAQCard* card) { return card ? card->TDCCard() : nullptr; }
} // namespace

double DAQCardSettings::TriggerVoltage(qint16 input) {
    ITDCCardRole* tdc = DAQCardSettingsTdc(m_card);
    return tdc ? tdc->GetTrigger_voltage(input) : 0.0;
}

bool DAQCardSettings::TriggerRisingEdge(qint16 input) {
    ITDCCardRole* tdc = DAQCardSettingsTdc(m_card);
    return tdc && tdc->GetTrigger_risingedge(input);
}

void DAQCardSettings::SetTriggerVoltage(qint16 input, double volts) {
    if (ITDCCardRole* tdc = DAQCardSettingsTdc(m_card)) tdc->SetTrigger_voltage(input, volts);
}

void DAQCardSettings::SetTriggerRisingEdge(qint16 input, bool rising) {
    if (ITDCCardRole* tdc = DAQCardSettingsTdc(m_card)) tdc->SetTrigger_risingedge(input, rising);
}

bool DAQCardSettings::StopDisStop() {
    ITDCCardRole* tdc = DAQCardSettingsTdc(m_card);
    return tdc && tdc->GetStopDisStop();
}

void DAQCardSettings::SetStopDisStop(bool on) {
    if (ITDCCardRole* tdc = DAQCardSettingsTdc(m_card)) tdc->SetStopDisStop(on);
}

void DAQCardSettings::TDC_Initialise() {
    if (ITDCCardRole* tdc = DAQCardSettingsTdc(m_card)) tdc->TDC_Initialise();
}

float DAQCardSettings::BoardTemperature() {
    ITDCCardRole* tdc = DAQCardSettingsTdc(m_card);
    return tdc ? tdc->BoardTemperature() : 0.0f;
}

bool DAQCardSettings::E2loadflag() {
    ITDCCardRole* tdc = DAQCardSettingsTdc(m_card);
    return tdc && tdc->E2loadflag();
}

void DAQCardSettings::SetE2loadflag(bool reload) {
    if (ITDCCardRole* tdc = DAQCardSettingsTdc(m_card)) tdc->SetE2loadflag(reload);
}

void DAQCardSettings::PCA3Init() {
    if (m_card) m_card->PCA3Init();
}

void DAQCardSettings::PCA3SAFEInit(bool eraseFirst) {
    if (m_card) m_card->PCA3SAFEInit(eraseFirst);
}
