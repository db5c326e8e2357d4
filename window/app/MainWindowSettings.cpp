// The advanced settings dialog as the window's host opens it: the dialog works on the window's
// instrument objects and card, the host's rate meters, and the window's procedures that
// rebuild the measurement after a new ADC size or SAFE mode.
#include "AFMain.h"
#include "AFMain_MicroScan.h"
#include "AFMain_ModeHost.h"
#include "CDAQCard.h"
#include "DAQCardSettings.h"
#include "FSettings.h"
#include "MGlobalsTables.h"
#include "MainWindowHost.h"
#include "McsMode.h"
#include "Mode.h"
#include "ModeTable.h"
#include "UnsavedData.h"
#include <QTimer>

namespace {

// The present mode as the settings dialog needs it.
FSettings::Surroundings::ModeFacts SettingsFactsOf(const ModeRow& row) {
    using Facts = FSettings::Surroundings::ModeFacts;
    // Each switch maps a ModeRow kind onto the dialog's kind of the same name, so the dialog needs
    // none of the mode table's types.
    Facts facts;
    facts.Number = row.Number;
    switch (row.AdcRebuild) {
    case ModeRow::AdcRebuildKind::None: facts.AdcRebuild = Facts::Rebuild::None; break;
    case ModeRow::AdcRebuildKind::Mode: facts.AdcRebuild = Facts::Rebuild::Mode; break;
    case ModeRow::AdcRebuildKind::MicroscopeSingle: facts.AdcRebuild = Facts::Rebuild::MicroscopeSingle; break;
    case ModeRow::AdcRebuildKind::MicroscopeScanning: facts.AdcRebuild = Facts::Rebuild::MicroscopeScanning; break;
    }
    // The rebuild name is taken as Latin-1, so the row holds it as a narrow character string.
    facts.RebuildName = QString::fromLatin1(row.AdcRebuildName);
    switch (row.AdcSizeKept) {
    case ModeRow::AdcSizeKeeper::Nowhere: facts.AdcSize = Facts::AdcSizeKept::Nowhere; break;
    case ModeRow::AdcSizeKeeper::CardRange: facts.AdcSize = Facts::AdcSizeKept::CardRange; break;
    case ModeRow::AdcSizeKeeper::Mca3McsRange: facts.AdcSize = Facts::AdcSizeKept::Mca3McsRange; break;
    }
    facts.InitsBiasedAmp = row.AdcInitsBiasedAmp;
    switch (row.Safe) {
    case ModeRow::SafeOffer::Offered: facts.SAFE = Facts::Safe::Offered; break;
    case ModeRow::SafeOffer::NotInThisVersion: facts.SAFE = Facts::Safe::NotInThisVersion; break;
    case ModeRow::SafeOffer::NotValid: facts.SAFE = Facts::Safe::NotValid; break;
    }
    facts.McsPage = row.McsSettingsPage;
    return facts;
}

} // namespace

void MainWindowHost::ShowSettings(qint32 openAt) {
    // The card wrapper lives on this stack frame, so around.Card stays valid only while the modal
    // ShowFor runs.
    DAQCardSettings card(m_window.DAQCard);
    FSettings::Surroundings around;
    around.Card = &card;
    around.Hub = KVHub();
    around.Devices = Devices();
    around.TempControl = TempControl();
    around.Ports = COMPortManager();
    // The dialog gets a pointer to the window's own SAFE flag, so a change takes effect in place.
    around.SAFEMode = &m_window.fSAFEMode;
    around.RateMeterKind = RateCounterCard();
    around.MainBar = m_window.sbarMain;
    around.RateBar = m_window.sbarRate;
    // The period is read and written through the window's RatemeterPeriod at each call, never from
    // a snapshot taken when the dialog opens.
    around.RatemeterPeriod = [this] { return m_window.RatemeterPeriod; };
    around.SetRatemeterPeriod = [this](qint32 seconds) { m_window.RatemeterPeriod = seconds; };
    // Both timer hooks allow a null tmrBGRate: it then reads as not running, and a new interval is
    // dropped.
    around.BGRateTimerRunning = [this] { return tmrBGRate && tmrBGRate->isActive(); };
    around.SetBGRateInterval = [this](qint32 ms) {
        if (tmrBGRate) tmrBGRate->setInterval(ms);
    };
    around.Mode = SettingsFactsOf(PresentRow(m_window));
    // The mode's object lives on across the reset, as in a rebuild of the measurement.
    auto kept = std::make_shared<std::shared_ptr<Mode>>();
    around.MeasurementInit = [this, kept] {
        *kept = ActiveMode(m_window);
        m_window.MeasurementInit();
    };
    around.InitMode = [this, kept] {
        if (!*kept) *kept = ActiveMode(m_window);
        RestoreActiveMode(m_window, *kept);
        // The mode is initialised with its row's first caption, which is an empty string when the
        // row has none, and with its number.
        const ModeRow& row = (*kept)->Row();
        (*kept)->Init(row.Captions().value(0), row.Number);
    };
    // Clearing makes mode 0 the active mode.
    around.ClearMode = [this] { MakeActiveMode(m_window, 0); };
    around.InitMicroscopeSingle = [this] { ActiveMode(m_window)->InitMicroscopeSingle(); };
    around.InitMicroscopePhotoNode = [this](const QString& photo, qint32 x, qint32 y, qint32 z) {
        ActiveMode(m_window)->InitMicroscopePhotoNode(photo, x, y, z);
    };
    around.InitMicroscopeScanning = [this] { MicroScanInitMapping(m_window); };
    around.ZoomFull = [this] { m_window.ZoomFull(-1); };
    around.InitBiasAmp = [this] { m_window.InitBiasAmp(); };
    // The global time calibration is recomputed first, so the TCAL panel then shows the new
    // values.
    around.UpdateTCal = [this] {
        MGlobals::UpdateTCal();
        RefreshTCalPanel();
    };
    around.UpdateStatusBar = [this](const QString& text) { m_window.UpdateStatusBar(text); };
    around.UpdateHardwareTree = [this] { m_window.UpdateHardwareTree(); };
    around.MCSStartSyncOutBetween = &McsMode::MCSStartSyncOutBetween;
    around.MCSStopSyncOutBetween = &McsMode::MCSStopSyncOutBetween;
    // W is narrowed to 16 bits because the window keeps iMCSW as a qint16.
    around.SetMcsSettings = [this](const McsEditValues& v) {
        m_window.iMCSMode = v.Mode;
        m_window.iMCSW = static_cast<qint16>(v.W);
    };
    around.UnsavedCurves = [this] { return UnsavedData::Names(m_window); };
    // The dialog opens at page openAt, with the window as its parent.
    FSettings::ShowFor(around, openAt, &m_window);
}
