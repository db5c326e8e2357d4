// MTDC: connect and disconnect, the card's input settings, presets, sizes and times, the long
// (MCS) ranges and the hub's channel over USB.
#include "MTDC.h"
#include "ErrorBoundary.h"
#include "AppError.h"
#include "ICardHost.h"
#include "ITDCCardHost.h"
#include "ITdcServer.h"
#include "MDebug.h"
#include "MGlobals.h"
#include "Prompt.h"
#include "Vb.h"
#include "VersionInfo.h"
#include <QTimer>
#include <algorithm>
#include <cmath>

using MDebug::Log;

namespace {
const QString kTdcSection = QStringLiteral("DAQCard\\HubB");

QString TdcSetting(const QString& key, const QVariant& defaultValue) { return MGlobals::GetSetting(VersionInfo::Title(), kTdcSection, key, defaultValue); }
void SaveTdcSetting(const QString& key, const QVariant& value) { MGlobals::SaveSetting(VersionInfo::Title(), kTdcSection, key, value); }

// The settings of trigger inputs 0 start A, 1 stop 1, 2 start B.
QString VoltKey(qint16 input) {
    switch (input) {
    case 0: return QStringLiteral("startAvolt");
    case 1: return QStringLiteral("stop1volt");
    case 2: return QStringLiteral("startBvolt");
    default: return QString();
    }
}
QString EdgeKey(qint16 input) {
    switch (input) {
    case 0: return QStringLiteral("startArisingedge");
    case 1: return QStringLiteral("stop1risingedge");
    case 2: return QStringLiteral("startBrisingedge");
    default: return QString();
    }
}
}

// Each tick of the transfer timer runs Transfer inside ErrorBoundary under the name
// "MTDC.tmrTDC_DMA_Timer". The timer only gets its interval here and is not started. The raw
// buffer is sized to RawChannels, while the histogram and preload buffers take the current
// m_adcSize; Connect and SetADCSize refit them later.
MTDC::MTDC(ICardHost& host, ITDCCardHost* tdcHost) : m_host(host), m_tdcHost(tdcHost), m_transferTimer(std::make_unique<QTimer>()) {
    m_transferTimer->setObjectName(QStringLiteral("tmrTDC_DMA"));
    m_transferTimer->setInterval(TransferMs);
    QObject::connect(m_transferTimer.get(), &QTimer::timeout,
                     [this] { ErrorBoundary::Run(QStringLiteral("MTDC.tmrTDC_DMA_Timer"), [this] { Transfer(); }); });
    m_raw.assign(RawChannels, 0);
    m_histogram.assign(static_cast<size_t>(m_adcSize), 0);
    m_preload.assign(static_cast<size_t>(m_adcSize), 0);
}

MTDC::~MTDC() = default;

// Runs one connection step. An AppError is logged at Information level with the "usbDAQ.Connect:"
// prefix and clears m_connectOk, but it is not rethrown, so the steps after it still run and
// Connect reports the failure only through its return value. Any other exception passes through.
template <class F>
void MTDC::Step(F&& f) {
    try {
        f();
    } catch (const AppError& e) {
        Log(QStringLiteral("usbDAQ.Connect: ") + e.Description, MDebug::Information);
        m_connectOk = false;
    }
}

// ---- Connection -------------------------------------------------------------------------------

bool MTDC::Connect() {
    // The settings it keeps while it connects, in one write.
    const MGlobals::OneSettingsWrite oneWrite;
    Log(QStringLiteral("usbDAQ.Connect: ..."), MDebug::Information);
    // A stored range outside 1 .. 4096 (a hand-edited setting) takes the largest.
    qint32 size = Vb::CLng(Vb::Val(TdcSetting(QStringLiteral("Range"), MaxChannels)));
    // For example, a stored Range of 8192 or 0 becomes 4096, and the value is also logged.
    if (size < 1 || size > MaxChannels) size = MaxChannels;
    m_adcSize = size;
    Log(QStringLiteral("usbDAQ.Connect: data range is ") + Vb::CStr(m_adcSize), MDebug::Information);
    // Both offsets start at zero, so the times reported after a new connection come from the
    // card's own clocks alone until SetRunTime or SetLiveTime is called.
    m_realTimeOffsetMs = m_liveTimeOffset = 0;
    // This starts true, and any Step that throws clears it for the rest of Connect.
    m_connectOk = true;

    bool reached = false;
    Step([&] {
        // A null server throws inside the Step, so it is logged, m_connectOk is cleared and
        // reached stays false.
        m_server = TdcServerFactory::Create();
        if (!m_server) throw AppError(VbErr::ObjectError, QStringLiteral("MTDC"), QStringLiteral("the card's server could not be made"));
        reached = m_server->IsConnected();
    });
    // When the card is not reached, the whole configuration sequence is skipped. The buffers below
    // are still refitted and "OK" is still logged.
    if (!reached) {
        Ui::Prompt::Current().MsgBox(QStringLiteral("Communication with Nexaport USB failed"), Ui::Critical, QStringLiteral("Critical Error"));
    } else {
        ITdcServer& s = *m_server;
        // The acquisition mode is set before the fixed configuration sequence. Every call in that
        // sequence is its own Step, so one failing call does not stop the calls after it.
        Step([&] { s.SetAcquisitionMode(2); });
        // The fixed configuration sequence.
        Step([&] { s.InitStep50(); });
        Step([&] { s.InitStep47(true); });
        Step([&] { s.InitStep41(); });
        Step([&] { s.InitStep24(0); });
        Step([&] { s.InitStep25(0); });
        Step([&] { s.InitStep27(0); });
        Step([&] { s.InitStep28(0); });
        Step([&] { s.InitStep29(true); });
        Step([&] { s.SetActive(true); });
        Step([&] { s.InitStep30(true); });
        Step([&] { s.InitStep31(0); });
        Step([&] { s.InitStep32(true); });
        Step([&] { s.InitStep26(true, 0, true); });
        Step([&] { s.InitStep21(0); });
        Step([&] { s.InitStep20(0); });
        Step([&] { s.InitStep17(); });

        // A requested reload forgets the board, so the identifier test below rewrites the file.
        // What the card found is its own record, never boxed.
        Step([&] {
            const MGlobals::ProgramSettingWrite record;
            if (MGlobals::GetSettingBool(kTdcSection, QStringLiteral("E2loadflag"), false)) {
                SaveTdcSetting(QStringLiteral("ID"), QString());
                // The flag is deleted once it has been acted on, so the forced reload happens on
                // this connection only.
                MGlobals::DeleteSetting(VersionInfo::Title(), kTdcSection, QStringLiteral("E2loadflag"));
            }
        });
        Step([&] {
            const MGlobals::ProgramSettingWrite record;
            // When no ID is stored, the stored value reads as "0".
            const QString stored = TdcSetting(QStringLiteral("ID"), QStringLiteral("0"));
            const QString id = QString::fromLatin1(s.ReadPCBID(2));
            Log(QStringLiteral("usbDAQ: PCB ID is ") + id, MDebug::Information);
            // The new ID is saved only after LoadData returns. If LoadData throws, the Step
            // catches it, the old ID stays, and the reload is tried again on the next connection.
            // The two TAC settings are reset to fixed values at the same time.
            if (id != stored) {
                if (m_tdcHost) m_tdcHost->SetSplashLabel(QStringLiteral("New Hub detected, configuring, please wait..."));
                LoadData();
                SaveTdcSetting(QStringLiteral("ID"), id);
                MGlobals::SaveSetting(VersionInfo::Title(), QStringLiteral("KVHub\\TAC"), QStringLiteral("TACRange"), 200);
                MGlobals::SaveSetting(VersionInfo::Title(), QStringLiteral("KVHub\\TAC"), QStringLiteral("Range"), 1);
                if (m_tdcHost) m_tdcHost->SetSplashLabel(QStringLiteral("Initialising DAQ1 card..."));
            }
        });
        // Only bit 0 of the board options is kept.
        Step([&] { m_boardOption = (s.ReadBoardOptions() & 1) != 0; });
        Log(QStringLiteral("usbDAQ.Connect: Loading calibration information"), MDebug::Information);
        // Calibration runs before the trigger inputs are applied, and both run after the board
        // data may have been reloaded.
        Step([&] { Calibrate(); });
        Step([&] { ApplyInputs(); });

        // This stays 0 when the version read fails, and the firmware test below then falls back to
        // the stored setting.
        qint32 fpga = 0;
        Step([&] {
            fpga = s.GetFPGAVersion();
            Log(QStringLiteral("usbDAQ: FPGA version is ") + Vb::CStr(fpga), MDebug::Information);
            // The first 8 characters of the USB version string are dropped before it is logged.
            Log(QStringLiteral("usbDAQ: Cypress version is ") + s.GetUSBVersion().mid(8), MDebug::Information);
        });
        // Newer firmware stops on the first stop by default unless the user chose otherwise.
        try {
            // The two reads disagree only when each one falls back to its own default, so unset is
            // true when no StopDisStop value is stored.
            const bool unset = !MGlobals::GetSettingBool(kTdcSection, QStringLiteral("StopDisStop"), false) &&
                               MGlobals::GetSettingBool(kTdcSection, QStringLiteral("StopDisStop"), true);
            // For example, FPGA version 50 with nothing stored gives true, while version 40 with
            // nothing stored gives the stored default, false.
            m_stopDisStop = (fpga > 48 && unset) ? true : MGlobals::GetSettingBool(kTdcSection, QStringLiteral("StopDisStop"), false);
        } catch (const AppError&) {
            // If reading the setting fails, the card stops on the first stop.
            m_stopDisStop = true;
        }
        // The chosen value is pushed to the card even when it came from the fallback above.
        Step([&] { s.SetStopDisablesStop(m_stopDisStop); });
    }

    // The buffers are refitted to the size read at the start of Connect, whether or not the card
    // was reached.
    m_histogram.assign(static_cast<size_t>(m_adcSize), 0);
    m_preload.assign(static_cast<size_t>(m_adcSize), 0);
    m_correctionOn = MGlobals::GetSettingBool(kTdcSection, QStringLiteral("CorrectionCurve"), true);
    // The TypeBi flag is sent only when a server object exists.
    if (m_server && MGlobals::GetSettingBool(kTdcSection, QStringLiteral("TypeBiPresent"), false)) Step([&] { m_server->SetTypeBi(1); });
    Log(QStringLiteral("usbDAQ.Connect: OK"), MDebug::Information);
    return m_connectOk;
}

void MTDC::Disconnect() {
    Log(QStringLiteral("usbDAQ.Disconnect: ..."), MDebug::Information);
    // Acquisition is stopped before the card is cleared and the server is released.
    StopAcquire();
    if (m_server) {
        try {
            // Any AppError in this block is logged as a warning, and the server is still released
            // below.
            m_server->ClearHistogram();
            // Leave the hub's display blank with its shutdown notice.
            SendPICstring(49, QByteArray(1, '\0'));
            SendPICstring(34, QByteArray("\x04\x00", 2));
            SendPICstring(33, QByteArray(1, '\0'));
            SendPICstring(34, QByteArray("\x01\x00", 2));
            // A 4-byte reply is read and then discarded.
            ReadPICreply(4);
        } catch (const AppError& e) {
            Log(QStringLiteral("usbDAQ.Disconnect: ") + e.Description, MDebug::Warning);
        }
    }
    // The server is released even when the shutdown commands failed, so later calls see no card.
    m_server.reset();
    Log(QStringLiteral("usbDAQ.Disconnect: OK"), MDebug::Information);
}

// ---- Inputs -------------------------------------------------------------------------------------

void MTDC::TDC_Initialise() {
    // Without a server this does nothing. ApplyInputs dereferences m_server, so every caller must
    // check for it first.
    if (!m_server) return;
    try {
        ApplyInputs();
    } catch (const AppError& e) {
        Log(QStringLiteral("usbDAQ.TDC_Initialise: ") + e.Description, MDebug::Warning);
    }
}

// Any AppError passes up to the caller, which is TDC_Initialise or a Step in Connect.
void MTDC::ApplyInputs() {
    ITdcServer& s = *m_server;
    {
        // The three edge settings are read before the card is made inactive, so a settings failure
        // leaves the card untouched.
        const bool aRising = GetTrigger_risingedge(0);
        const bool stopRising = GetTrigger_risingedge(1);
        const bool bRising = GetTrigger_risingedge(2);
        s.ClearHistogram();
        s.SetActive(false);
        // The input numbers map onto the card's thresholds as follows: input 0 uses threshold 1,
        // input 2 uses threshold 2, and input 1 (the stop) uses threshold 3.
        s.SetInputThreshold(1, static_cast<float>(GetTrigger_voltage(0)));
        s.SetStartAEdge(aRising);
        s.SetInputThreshold(2, static_cast<float>(GetTrigger_voltage(2)));
        s.SetInputThreshold(3, static_cast<float>(GetTrigger_voltage(1)));
        s.SetStopEdge(1, stopRising);
        // Each input on a falling edge sets its own bit. For example, A falling, B rising and the
        // stop falling gives 1|0|4 = 5.
        s.SetFallingEdgeMask((aRising ? 0 : 1) | (bRising ? 0 : 2) | (stopRising ? 0 : 4));
        s.SetStopDisablesStop(m_stopDisStop);
        // The start-edge code is 2 when start A is rising and 1 when it is falling.
        s.SelectStartEdge(aRising ? 2 : 1);
        s.SetIntegrationTime(1);
        s.SetActive(true);
        // The histogram is cleared both before and after the changes, so no counts taken under the
        // old inputs remain.
        s.ClearHistogram();
    }
}

double MTDC::GetTrigger_voltage(qint16 input) {
    const QString key = VoltKey(input);
    // An input other than 0, 1 or 2 answers 0.0. A known input with nothing stored answers -0.4.
    return key.isEmpty() ? 0.0 : Vb::Val(TdcSetting(key, QStringLiteral("-0.4")));
}

void MTDC::SetTrigger_voltage(qint16 input, double voltage) {
    const QString key = VoltKey(input);
    if (!key.isEmpty()) SaveTdcSetting(key, voltage);
}

bool MTDC::GetTrigger_risingedge(qint16 input) {
    const QString key = EdgeKey(input);
    // An input with no key always reads as falling edge.
    return !key.isEmpty() && MGlobals::GetSettingBool(kTdcSection, key, false);
}

void MTDC::SetTrigger_risingedge(qint16 input, bool risingEdge) {
    const QString key = EdgeKey(input);
    if (!key.isEmpty()) SaveTdcSetting(key, risingEdge);
}

void MTDC::SetStopDisStop(bool enabled) {
    // The setting and the field are updated first, so the choice is kept even without a card. The
    // start edge is then reapplied along with the new value.
    SaveTdcSetting(QStringLiteral("StopDisStop"), enabled);
    m_stopDisStop = enabled;
    if (!m_server) return;
    try {
        m_server->SetStopDisablesStop(enabled);
        m_server->SelectStartEdge(GetTrigger_risingedge(0) ? 2 : 1);
    } catch (const AppError& e) {
        Log(QStringLiteral("usbDAQ.SetStopDisStop: ") + e.Description, MDebug::Warning);
    }
}

void MTDC::SetIntegrationTime(qint32 time) {
    if (!m_server) return;
    try {
        m_server->SetIntegrationTime(time);
    } catch (const AppError& e) {
        Log(QStringLiteral("usbDAQ.SetIntegrationTime: ") + e.Description, MDebug::Warning);
    }
}

void MTDC::Reset(qint32 resetValue) {
    if (!m_server) return;
    try {
        m_server->ResetCard(resetValue);
    } catch (const AppError& e) {
        Log(QStringLiteral("usbDAQ.Reset: ") + e.Description, MDebug::Warning);
    }
}

bool MTDC::E2loadflag() { return MGlobals::GetSettingBool(kTdcSection, QStringLiteral("E2loadflag"), false); }
void MTDC::SetE2loadflag(bool load) { SaveTdcSetting(QStringLiteral("E2loadflag"), load); }

float MTDC::BoardTemperature() {
    if (!m_server) return 0.0f;
    // For example, a reading of 1.0 gives (1.0 - 0.48) * 64.102, about 33.3. Without a card the
    // answer is 0.
    return static_cast<float>((static_cast<double>(m_server->ReadAnalogue(7)) - 0.48) * 64.102);
}

void MTDC::SetOutputLine(qint32 level) {
    if (m_server) m_server->SetOutputLine(level);
}

qint32 MTDC::GetRatemeter(qint16 ratemeterNumber) {
    if (!m_server) return 0;
    try {
        return m_server->ReadRate(ratemeterNumber);
    } catch (const AppError& e) {
        Log(QStringLiteral("usbDAQ.GetRatemeter: ") + e.Description, MDebug::Warning);
        return 0;
    }
}

// ---- Presets, sizes and times ---------------------------------------------------------------------

void MTDC::SetRunTimePreset(qint32 seconds) {
    // The preset is kept in milliseconds. A preset of 0 both writes 0 to the card and disables its
    // real-time preset.
    m_rtPresetMs = seconds * 1000;
    if (m_server) {
        try {
            m_server->SetRealTimePreset(seconds != 0 ? seconds * 1000 : 0);
            m_server->EnableRealTimePreset(seconds != 0);
        } catch (const AppError& e) {
            Log(QStringLiteral("usbDAQ.RTPreset: ") + e.Description, MDebug::Warning);
        }
    }
    // A zero preset also clears m_runTimeReached. The preset is saved to the settings whether or
    // not the card accepted it.
    if (seconds == 0) m_runTimeReached = false;
    SaveTdcSetting(QStringLiteral("RTPreset"), seconds);
}

// The value is converted back from milliseconds. For example, 30000 ms gives 30.
qint32 MTDC::RunTimePreset() { return Vb::CLng(m_rtPresetMs / 1000.0); }

void MTDC::SetPeakPreset(qint32 counts) {
    // The peak preset is only stored, logged and saved here; nothing is sent to the card.
    m_peakPreset = counts;
    Log(QStringLiteral("usbDAQ.PeakPreset: set peak preset to ") + Vb::CStr(counts), MDebug::Information);
    SaveTdcSetting(QStringLiteral("PeakPreset"), counts);
}

void MTDC::SetSweepsPreset(qint32 sweeps) {
    m_sweepsPreset = sweeps;
    if (!m_server) return;
    try {
        m_server->SetSweepsPreset(sweeps);
    } catch (const AppError& e) {
        Log(QStringLiteral("usbDAQ.SweepsPreset: ") + e.Description, MDebug::Warning);
    }
}

void MTDC::SetADCSize(qint16 size) {
    // Any size outside 1 to 4096 is replaced by 4096, and a warning is logged.
    if (size < 1 || size > MaxChannels) {
        Log(QStringLiteral("usbDAQ.ADCSize: ") + Vb::CStr(size) + QStringLiteral(" channels is outside 1 to 4096, taking 4096"), MDebug::Warning);
        size = MaxChannels;
    }
    m_adcSize = size;
    // Both buffers are refitted and the Range setting is saved before EraseCard is called, so the
    // erase works on buffers of the new size.
    m_histogram.assign(static_cast<size_t>(m_adcSize), 0);
    m_preload.assign(static_cast<size_t>(m_adcSize), 0);
    SaveTdcSetting(QStringLiteral("Range"), m_adcSize);
    EraseCard();
}

// The card counts its times in ms from the last clear; the offsets carry the item's earlier
// run so that a second run on the same item goes on from it.
void MTDC::SetRunTime(float seconds) { m_realTimeOffsetMs = std::llround(static_cast<double>(seconds) * 1000.0); }

// For example, an offset of 30000 ms plus a card reading of 12500 ms gives 42.5 s. If the card
// read fails, only the offset is returned.
float MTDC::RunTime() {
    qint64 ms = m_realTimeOffsetMs;
    if (m_server) {
        try {
            ms += m_server->ReadRealTime();
        } catch (const AppError& e) {
            Log(QStringLiteral("usbDAQ.runtime: ") + e.Description, MDebug::Warning);
        }
    }
    return static_cast<float>(static_cast<double>(ms) / 1000.0);
}

// The live count is the card's own number (seconds in the TCSPC ranges, sweeps in the long
// ranges), passed through as it comes.
void MTDC::SetLiveTime(float value) { m_liveTimeOffset = std::llround(static_cast<double>(value)); }

// The offset and the card's count are added unscaled. A failed read leaves the offset alone.
float MTDC::LiveTime() {
    qint64 live = m_liveTimeOffset;
    if (m_server) {
        try {
            live += m_server->ReadLiveTime();
        } catch (const AppError& e) {
            Log(QStringLiteral("usbDAQ.LiveTime: ") + e.Description, MDebug::Warning);
        }
    }
    return static_cast<float>(live);
}

float MTDC::ChannelWidth(qint16 rangeIndex) const {
    const VbArray<MGlobals::TimeRangeEntry>& table = MGlobals::TimeRangeTable;
    if (!table.IsDimensioned() || rangeIndex < table.LBound() || rangeIndex > table.UBound()) return 0.0f;
    // The table's width is per channel at 4096 channels, scaled up for smaller sizes. For example,
    // 0.05 ns with an ADC size of 2048 gives 0.1 ns. An undimensioned table or an index out of
    // range answers 0.
    return table(rangeIndex).NsPerChannel * static_cast<float>(MaxChannels) / static_cast<float>(m_adcSize);
}

// ---- Time ranges and the long (MCS) ranges ---------------------------------------------------------

void MTDC::SetAcquisitionMode(qint32 mode) {
    if (!m_server) return;
    try {
        m_server->SetAcquisitionMode(mode);
    } catch (const AppError& e) {
        Log(QStringLiteral("usbDAQ.SetAcquisitionMode: ") + e.Description, MDebug::Warning);
    }
}

void MTDC::SetTimeRange(qint16 rangeIndex) {
    // The index is remembered even without a card, so TimeRangeNs and NsPerChannel still answer
    // from it.
    m_rangeIndex = rangeIndex;
    if (!m_server) return;
    try {
        m_server->SelectTimeRange(rangeIndex);
    } catch (const AppError& e) {
        Log(QStringLiteral("usbDAQ.SetTimeRange: ") + e.Description, MDebug::Warning);
    }
}

double MTDC::TimeRangeNs() {
    const VbArray<MGlobals::TimeRangeEntry>& table = MGlobals::TimeRangeTable;
    // The global table is built the first time it has no dimensions. An index outside its bounds
    // answers 0.
    if (!table.IsDimensioned()) MGlobals::BuildTimeRangeTable();
    if (m_rangeIndex < table.LBound() || m_rangeIndex > table.UBound()) return 0.0;
    return table(m_rangeIndex).Range;
}

double MTDC::NsPerChannel() {
    // The table's widths follow the card's calibration, which may have changed since it was
    // built.
    MGlobals::BuildTimeRangeTable();
    return ChannelWidth(m_rangeIndex);
}

void MTDC::LampOut() {
    // The lamp is taken out through the host when the mirror goes through the spectrometer,
    // otherwise by setting the output line to 0. m_phosLampIn is cleared in either case.
    if (m_mirrorThroughSpectrometer && m_tdcHost) {
        Log(QStringLiteral("usbDAQ: set PhosLamp to false"), MDebug::Information);
        m_tdcHost->SetPhosLampIn(false);
    } else if (m_server) {
        m_server->SetOutputLine(0);
    }
    m_phosLampIn = false;
}

void MTDC::ConfigureMCSmode(double timeRangeNs) {
    // The range is stored before the card check, so isPhosMirrorInPosition can use it even without
    // a card.
    m_timeRangeNs = timeRangeNs;
    Log(QStringLiteral("usbDAQ: ConfigureMCSmode"), MDebug::Information);
    m_mirrorThroughSpectrometer = false;
    if (m_tdcHost && m_tdcHost->OpticsPresent()) {
        m_mirrorThroughSpectrometer = m_tdcHost->MirrorThroughSpectrometer();
        Log(QStringLiteral("usbDAQ: QV object exists, usb flag=") + Vb::CStr(m_mirrorThroughSpectrometer), MDebug::Information);
    }
    if (!m_server) return;
    try {
        ITdcServer& s = *m_server;
        // TCSPC ranges turn off the trigger window, take the lamp out and restore the user's
        // stop-disables-stop choice. The MCS path below forces that choice off.
        if (timeRangeNs <= LongestTCSPCRangeNs) {
            Log(QStringLiteral("usbDAQ: using TCSPC timerange"), MDebug::Information);
            s.SetTriggerWindow(0, 0, 0, false, 0, 0);
            LampOut();
            s.SetStopDisablesStop(m_stopDisStop);
            return;
        }
        Log(QStringLiteral("usbDAQ: using MCS timerange"), MDebug::Information);
        s.SetStopDisablesStop(false);
        const ITDCCardHost::PhosSource source = m_tdcHost ? m_tdcHost->LightSource() : ITDCCardHost::PhosSource{};
        const bool master = source.Mastermode;
        // The trigger mode is 2 in master mode, 1 when the trigger connection is start B, and 0
        // otherwise. Only mode 1 sets the window's start-B flag.
        m_triggerMode = master ? 2 : (source.TriggerCon == QStringLiteral("Source (StartB)") ? 1 : 0);
        double d = source.Delay;
        // A zero duration is taken as 2 percent.
        const double w = source.Duration == 0.0 ? 2.0 : source.Duration;
        // The delay is pulled back so that delay plus duration fits in 100 percent. For example, a
        // delay of 99 and a width of 2 gives a delay of 98.
        if (d + w > 100.0) d = 100.0 - w;
        // Whole ns, as the card takes them.
        constexpr double kLongestWindowNs = 300000000.0;
        // The start and end are percentages of the range. For example, a 1e6 ns range with d = 10
        // and w = 2 gives a window from 100000 to 120000 ns.
        double start = timeRangeNs / 100.0 * d;
        double end = start + timeRangeNs / 100.0 * w;
        // For a 1e10 ns range with d = 10 and w = 2, the end of 1.2e9 is capped at 3e8, and the
        // start becomes max(0, 3e8 - 1e9) = 0.
        if (end > kLongestWindowNs) {
            end = kLongestWindowNs;
            start = std::max(0.0, kLongestWindowNs - timeRangeNs / 100.0 * d);
        }
        // The code stays 0 when the table is undimensioned or no entry's range equals the
        // requested range exactly.
        qint16 code = 0;
        const VbArray<MGlobals::TimeRangeEntry>& table = MGlobals::TimeRangeTable;
        if (table.IsDimensioned())
            for (const MGlobals::TimeRangeEntry& e : table)
                if (e.Range == timeRangeNs) {
                    code = e.Code;
                    break;
                }
        s.SetTriggerWindow(1, Vb::CLng(start), Vb::CLng(end), master, m_triggerMode == 1 ? 1 : 0, code);
        // For example, a 1e6 ns range gives 1e9 / 1000400, which rounds to about 1000. A positive
        // MaxRate below that lowers it. A 1e10 ns range rounds to 0, which is then sent as 1.
        qint32 rate = Vb::CLng(1e9 / (timeRangeNs + 400.0));
        if (source.MaxRate > 0.0 && source.MaxRate < rate) rate = Vb::CLng(source.MaxRate);
        s.SetMaxTriggerRate(rate > 0 ? rate : 1);
        Log(QStringLiteral("usbDAQ: lightsource.Mastermode=") + Vb::CStr(master) + QStringLiteral(", source=") + source.Source, MDebug::Information);
        if (master && source.Source == QStringLiteral("PhosLamp")) {
            if (m_mirrorThroughSpectrometer && m_tdcHost)
                m_tdcHost->SetPhosLampIn(true);
            else
                s.SetOutputLine(1);
            m_phosLampIn = true;
        } else {
            LampOut();
        }
    } catch (const AppError& e) {
        Log(QStringLiteral("usbDAQ.ConfigureMCSmode: ") + e.Description, MDebug::Warning);
    }
}

bool MTDC::isPhosMirrorInPosition() {
    // The phosphorimeter flag is read on every call, and a missing value reads as 0.
    const qint32 enabled = Vb::CLng(Vb::Val(MGlobals::GetSetting(VersionInfo::Title(), QStringLiteral("DAQcard\\HubB"), QStringLiteral("EnablePhosphorimeter"), 0)));
    // On the spectrometer-mirror path the mirror position is only logged, and the answer is always
    // true.
    if (m_mirrorThroughSpectrometer && m_tdcHost) {
        Log(QStringLiteral("usbDAQ.isPhosMirrorInPosition: timerange=") + Vb::CStr(m_timeRangeNs) + QStringLiteral(", mode=") +
                Vb::CStr(m_triggerMode) + QStringLiteral(", regenable=") + Vb::CStr(enabled), MDebug::Information);
        const qint32 pos = m_tdcHost->MirrorPosition(5, 0);
        Log(QStringLiteral("usbDAQ.isPhosMirrorInPosition: pos=") + Vb::CStr(pos) + QStringLiteral("(front=2, side=3)"), MDebug::Information);
        Log(QStringLiteral("usbDAQ.isPhosMirrorInPosition: ") + Vb::CStr(pos == 2), MDebug::Information);
        return true;
    }
    if (!m_server) return true;
    const qint32 sensor = m_server->ReadMirrorSensor();
    // The sensor is checked only for an MCS range in master mode with the phosphorimeter enabled.
    // Then the lamp being in needs sensor 0 and the lamp being out needs sensor 1, and any other
    // sensor value answers false.
    if (m_timeRangeNs > LongestTCSPCRangeNs && m_triggerMode == 2 && enabled != 0)
        return (m_phosLampIn && sensor == 0) || (!m_phosLampIn && sensor == 1);
    return true;
}

// ---- The hub over USB -----------------------------------------------------------------------------

void MTDC::SendPICstring(quint8 command, const QVariant& data) {
    if (!m_server) return;
    const QByteArray bytes = data.toByteArray();
    // The count is the data's last index when that is above 0.
    const qint32 last = static_cast<qint32>(bytes.size()) - 1;
    // For example, 3 bytes send count 2, while 1 byte or empty data send count 0.
    m_server->SendPICCommand(command, last > 0 ? last : 0, bytes);
}

QVariant MTDC::ReadPICreply(qint32 replyLength) {
    if (!m_server) return QVariant();
    return QVariant(m_server->ReadPICReply(replyLength));
}

void MTDC::TDCSendPICstring(quint8 command, const QByteArray& data) { SendPICstring(command, QVariant(data)); }

QByteArray MTDC::TDCReadPICreply(qint32 count) {
    // The reply is at least 2 bytes long, so byte 1 can hold NoReplyYet. For example, a count of 1
    // still returns 2 bytes.
    if (!m_server) {
        // No card: the link sees no reply, as from a card that has none yet.
        QByteArray none(std::max(count, 2), '\0');
        none[1] = static_cast<char>(NoReplyYet);
        return none;
    }
    return m_server->ReadPICReply(count);
}

void MTDC::MoveMotor(quint8 channel, qint32 steps, quint8 direction) {
    if (m_server) m_server->MoveMotor(channel, steps, direction);
}

// ---- Registration -----------------------------------------------------------------------------------

std::unique_ptr<ICardDriver> MakeTDCDriver(ICardHost& host) { return std::make_unique<MTDC>(host, host.TDCCardHost()); }

// MakeTDCDriver is registered as the factory for card type 4.
void RegisterTDCDriver() { CardDriverRegistry::Register(4, MakeTDCDriver); }
