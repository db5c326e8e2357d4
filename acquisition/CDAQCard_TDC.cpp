// CDAQCard: pass-throughs to the hub TDC card's module, used by the hub link and the card's
// dialogs. Without the hub TDC card's driver they log and answer with nothing.
#include "CDAQCard.h"
#include "ICardDriver.h"
#include "MDebug.h"

namespace {
// Logs a warning that names the member and returns true when there is no hub TDC driver. Callers
// then skip the call and answer a default: 0, false, 0.0 or an empty QVariant.
bool Missing(ITDCDriver* tdc, const char* member) {
    if (tdc) return false;
    MDebug::LogMessage(QStringLiteral("CDAQCard.") + QLatin1String(member) + QStringLiteral(": the hub TDC card is not available"),
                       MDebug::Warning);
    return true;
}
}

// Every setter below follows this form, so with no driver the call is logged and then dropped.
void CDAQCard::TDCSetIntegrationTime(qint32 time) {
    if (!Missing(m_tdc, "TDCSetIntegrationTime")) m_tdc->SetIntegrationTime(time);
}
double CDAQCard::TDCGetTrigger_voltage(qint16 iInput) {
    return Missing(m_tdc, "TDCGetTrigger_voltage") ? 0.0 : m_tdc->GetTrigger_voltage(iInput);
}
void CDAQCard::TDCSetTrigger_voltage(qint16 iInput, double voltage) {
    if (!Missing(m_tdc, "TDCSetTrigger_voltage")) m_tdc->SetTrigger_voltage(iInput, voltage);
}
bool CDAQCard::TDCGetTrigger_risingedge(qint16 iInput) {
    return Missing(m_tdc, "TDCGetTrigger_risingedge") ? false : m_tdc->GetTrigger_risingedge(iInput);
}
void CDAQCard::TDCSetTrigger_risingedge(qint16 iInput, bool risingedge) {
    if (!Missing(m_tdc, "TDCSetTrigger_risingedge")) m_tdc->SetTrigger_risingedge(iInput, risingedge);
}
bool CDAQCard::TDCGetStopDisStop() { return Missing(m_tdc, "TDCGetStopDisStop") ? false : m_tdc->GetStopDisStop(); }
void CDAQCard::TDCSetStopDisStop(bool Enabled) {
    if (!Missing(m_tdc, "TDCSetStopDisStop")) m_tdc->SetStopDisStop(Enabled);
}
void CDAQCard::TDCSetTimeRange(qint16 rangeIndex) {
    if (!Missing(m_tdc, "TDCSetTimeRange")) m_tdc->SetTimeRange(rangeIndex);
}
void CDAQCard::TDCSendPICstring(quint8 command, const QVariant& Data) {
    if (!Missing(m_tdc, "TDCSendPICstring")) m_tdc->SendPICstring(command, Data);
}
// An empty QVariant stands for no reply when the driver is absent.
QVariant CDAQCard::TDCReadPICreply(qint32 replyLength) {
    return Missing(m_tdc, "TDCReadPICreply") ? QVariant() : m_tdc->ReadPICreply(replyLength);
}
void CDAQCard::TDCSetCorrectionCurve(bool Enabled) {
    if (!Missing(m_tdc, "TDCSetCorrectionCurve")) m_tdc->SetCorrectionCurve(Enabled);
}
bool CDAQCard::TDCGetCorrectionCurve() { return Missing(m_tdc, "TDCGetCorrectionCurve") ? false : m_tdc->GetCorrectionCurve(); }
void CDAQCard::TDCConfigureMCSmode(double TimeRange) {
    if (!Missing(m_tdc, "TDCConfigureMCSmode")) m_tdc->ConfigureMCSmode(TimeRange);
}
void CDAQCard::TDCCalibrate() {
    if (!Missing(m_tdc, "TDCCalibrate")) m_tdc->Calibrate();
}
void CDAQCard::TDCReset(qint32 resetval) {
    if (!Missing(m_tdc, "TDCReset")) m_tdc->Reset(resetval);
}
void CDAQCard::TDC_Initialise() {
    if (!Missing(m_tdc, "TDC_Initialise")) m_tdc->TDC_Initialise();
}
// This accessor does not log. It answers nullptr when there is no driver, so callers must test the
// result.
ITDCPicChannel* CDAQCard::TDCPicChannel() { return m_tdc ? m_tdc->PicChannel() : nullptr; }
void CDAQCard::TDCSetOutputLine(qint32 level) {
    if (!Missing(m_tdc, "TDCSetOutputLine")) m_tdc->SetOutputLine(level);
}
// This one is silent as well: no driver reads as false and leaves no warning in the log.
bool CDAQCard::TDCBoardOptionFlag() { return m_tdc ? m_tdc->BoardOptionFlag() : false; }
float CDAQCard::TDCBoardTemperature() { return Missing(m_tdc, "TDCBoardTemperature") ? 0.0f : m_tdc->BoardTemperature(); }
bool CDAQCard::TDCE2loadflag() { return Missing(m_tdc, "TDCE2loadflag") ? false : m_tdc->E2loadflag(); }
void CDAQCard::TDCSetE2loadflag(bool load) {
    if (!Missing(m_tdc, "TDCSetE2loadflag")) m_tdc->SetE2loadflag(load);
}
// The server pointer is nullptr without a driver, and it is not logged.
ITdcServer* CDAQCard::TDCServer() { return m_tdc ? m_tdc->Server() : nullptr; }
// The trigger mode reads as 0 without a driver, with no warning.
qint32 CDAQCard::TDCTriggerMode() { return m_tdc ? m_tdc->TriggerMode() : 0; }
