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

void MainWindowHost::ShowSettings(qint32 openAt) {
    DAQCardSettings card(m_window.DAQCard);
    FSettings::Surroundings around;
    around.Card = &card;
    around.Hub = KVHub();
    around.Devices = Devices();
    around.TempControl = TempControl();
    around.Ports = COMPortManager();
    around.SAFEMode = &m_window.fSAFEMode;
    around.RateMeterKind = RateCounterCard();
    around.MainBar = m_window.sbarMain;
    around.RateBar = m_window.sbarRate;
    around.RatemeterPeriod = [this] { return m_window.RatemeterPeriod; };
    around.SetRatemeterPeriod = [this](qint32 seconds) { m_window.RatemeterPeriod = seconds; };
    around.BGRateTimerRunning = [this] { return tmrBGRate && tmrBGRate->isActive(); };
    around.SetBGRateInterval = [this](qint32 ms) {
        if (tmrBGRate) tmrBGRate->setInterval(ms);
    };
    // The mode's object lives on across the reset, as in a rebuild of the measurement.
    auto kept = std::make_shared<std::shared_ptr<Mode>>();
    around.MeasurementInit = [this, kept] {
        *kept = ActiveMode(m_window);
        m_window.MeasurementInit();
    };
    around.InitMode = [this, kept](qint16 mode) {
        std::shared_ptr<Mode> object = *kept && (*kept)->Number() == mode ? *kept : MakeActiveMode(m_window, mode);
        m_window.CurrentModeObject = object;
        const ModeRow* row = ModeTable::Find(mode);
        object->Init(row && !row->Captions.isEmpty() ? row->Captions.first() : QString(), mode);
    };
    around.InitMicroscopeSingle = [this] { ActiveMode(m_window)->InitMicroscopeSingle(); };
    around.InitMicroscopePhotoNode = [this](const QString& photo, qint32 x, qint32 y, qint32 z) {
        ActiveMode(m_window)->InitMicroscopePhotoNode(photo, x, y, z);
    };
    around.InitMicroscopeScanning = [this] { MicroScanInitMapping(m_window); };
    around.ZoomFull = [this] { m_window.ZoomFull(-1); };
    around.InitBiasAmp = [this] { m_window.InitBiasAmp(); };
    around.UpdateTCal = [this] {
        MGlobals::UpdateTCal();
        RefreshTCalPanel();
    };
    around.UpdateStatusBar = [this](const QString& text) { m_window.UpdateStatusBar(text); };
    around.UpdateHardwareTree = [this] { m_window.UpdateHardwareTree(); };
    around.MCSStartSyncOutBetween = &McsMode::MCSStartSyncOutBetween;
    around.MCSStopSyncOutBetween = &McsMode::MCSStopSyncOutBetween;
    around.SetMcsSettings = [this](const McsEditValues& v) {
        m_window.iMCSMode = v.Mode;
        m_window.iMCSW = static_cast<qint16>(v.W);
    };
    around.UnsavedCurves = [this] { return UnsavedData::Names(m_window); };
    FSettings::ShowFor(around, openAt, &m_window);
}
