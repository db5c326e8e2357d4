// The spectrometer optics' detector side: the R, S and T channels of the detector controller,
// their high voltage, the reference acquisition, the CCD shutter, and the switching between
// the xenon lamp and the phosphorimeter lamp (through the S or T channel's properties on the
// USB controller, through two lines of the counter board otherwise).
#include "CQV.h"
#include "AppError.h"
#include "CRQConfig.h"
#include "CounterBoard.h"
#include "MDebug.h"
#include "MGlobalsSettings.h"
#include "MNIDAQ.h"
#include "QuorvaneLibrary.h"
#include "Vb.h"
#include <QVariant>

using namespace Quorvane;

namespace {

using MDebug::Log;

// The counter board's phosphorimeter mirror lines on port 0.
constexpr qint16 MirrorPort = 0;
// The output line drives the lamp mirror, and the input line reads it back with the opposite
// sense: 0 means in.
constexpr qint16 MirrorOutLine = 10;   // output: 1 = phosphorimeter lamp in
constexpr qint16 MirrorInLine = 13;    // input: 0 = in
// Positions of the USB controller's lamp mirror.
constexpr qint32 MirrorXenon = 3;
// MirrorPosition reports these values on the USB controller, and SetMirrorPosition treats any
// position other than MirrorXenon as the phosphorimeter.
constexpr qint32 MirrorPhos = 2;

} // namespace

// S is preferred whenever it exists. The letter is "T" whenever S is missing, even when no T
// channel exists either.
DetectorChannel* CQV::SignalChannel() const { return m_scdS ? m_scdS.get() : m_scdT.get(); }
QString CQV::SignalChannelLetter() const { return m_scdS ? QStringLiteral("S") : QStringLiteral("T"); }

// Any channel letter other than 'R' or 'S' is handled as T. When both S and T initialise, the
// later event sets m_scdName.
void CQV::SCDInitialize(char channel) {
    const QString name = QStringLiteral("CQV.QVSCD_") + QLatin1Char(channel) + QStringLiteral("_Initialize: ");
    Log(name + QStringLiteral("..."));
    switch (channel) {
    case 'R': m_scdRInit = true; break;
    case 'S':
        m_scdSInit = true;
        m_scdName = m_scdS->Name();
        break;
    default:
        m_scdTInit = true;
        m_scdName = m_scdT->Name();
        break;
    }
    Log(name + QStringLiteral("OK"));
}

void CQV::CCDInitialize() { m_ccdInitialised = true; }

// With fUseMRV set, both signal channels count as absent, so scdName returns an empty text even
// though a channel exists.
bool CQV::SCDPresent() const {
    if (m_config && m_config->fUseMRV) return false;
    return m_scdS || m_scdT;
}

bool CQV::SCD_RPresent() const { return m_scdR != nullptr; }

QString CQV::scdName() const {
    if (SCDPresent()) return m_scdName;
    Log(QStringLiteral("CQV.SCDName (get): Looking for the name of an SCD which is not present"), MDebug::Warning);
    return QString();
}

qint32 CQV::SCDLimit() const {
    DetectorChannel* channel = SignalChannel();
    return channel ? channel->GetProperty(CodeHighVoltageLimit).toInt() : 0;
}

// The limit is read from the channel on every call, and 0 to the limit is accepted inclusive. With
// a limit of 1000, 1200 or -1 is refused and m_scdBias stays as it was. It is updated only after
// SetBias returns.
void CQV::SetSCDBias(qint32 volts) {
    DetectorChannel* channel = SignalChannel();
    if (!channel) return;
    if (volts > channel->GetProperty(CodeHighVoltageLimit).toInt() || volts < 0) {
        Log(QStringLiteral("CQV.SCDBias: new level (") + QString::number(volts) + QStringLiteral(") out of range"), MDebug::Warning);
        return;
    }
    Log(QStringLiteral("CQV.SCDBias: setting SCD.Bias to ") + QString::number(volts));
    channel->SetBias(volts);
    m_scdBias = volts;
    Log(QStringLiteral("CQV.SCDBias: OK"));
}

// With SCDBiasKludge set, the last value accepted by SetSCDBias is returned (0 before any);
// otherwise the channel is read through Vb::CLng, giving 0 when there is no channel.
qint32 CQV::SCDBias() const {
    Log(QStringLiteral("CQV.SCDBias: reading SCD.Bias value from OBX..."));
    qint32 value = m_scdBias;
    if (!MGlobals::GetSettingBool(ConfigSection(), QStringLiteral("SCDBiasKludge"), false)) {
        DetectorChannel* channel = SignalChannel();
        value = channel ? Vb::CLng(channel->Bias()) : 0;
    }
    Log(QStringLiteral("CQV.SCDBias: SCD.Bias reported as ") + QString::number(value));
    return value;
}

void CQV::SetSCD_R_Units() {
    if (!m_scdR) {
        Log(QStringLiteral("CQV.SetSCD_R_Units: QVSCD_R is not present"), MDebug::Warning);
        return;
    }
    m_scdR->SetUnit(5, 22);
    m_scdR->SetUnit(3, 13);
    Log(QStringLiteral("CQV.SetSCD_R_Units: units set for QVSCD_R object"));
}

void CQV::SetSCD_R_IntegrationTime(double seconds) {
    if (!m_scdR) {
        Log(QStringLiteral("CQV.SCD_R_IntegrationTime: QVSCD_R is not present "), MDebug::Warning);
        return;
    }
    m_scdR->SetIntegrationTime(seconds);
    Log(QStringLiteral("CQV.SCD_R_IntegrationTime: int time = ") + Vb::CStr(seconds));
}

void CQV::SetSCD_R_Gain(double gain) {
    if (!m_scdR) {
        Log(QStringLiteral("CQV.SCD_R_Gain: QVSCD_R is not present"), MDebug::Warning);
        return;
    }
    // The gain goes through Vb::CInt before it reaches the channel.
    m_scdR->SetGain(Vb::CInt(gain));
    Log(QStringLiteral("CQV.SCD_R_Gain: gain set for QVSCD_R object"));
}

double CQV::SCD_R_Acquire() {
    StartSCD_R_Acquire();
    return FinishSCD_R_Acquire();
}

void CQV::StartSCD_R_Acquire() {
    // m_scdRStarted lets FinishSCD_R_Acquire collect this acquisition instead of starting a second
    // one.
    if (!m_scdR) return;   // the finish says so
    m_scdR->StartAcquisition(true);
    m_scdRStarted = true;
}

double CQV::FinishSCD_R_Acquire() {
    if (!m_scdR) {
        Log(QStringLiteral("CQV.SCD_R_Acquire: QVSCD_R is not present"), MDebug::Warning);
        return 0.0;
    }
    // A finish without a start starts one itself. The flag is cleared before the wait, so a
    // time-out thrown by Wait does not leave a stale start for the next call.
    if (!m_scdRStarted) StartSCD_R_Acquire();
    m_scdRStarted = false;
    DetectorChannel& r = *m_scdR;
    // The wait covers the integration time plus the extra margin: 0.5 s with the default 10000 ms
    // extra allows 10500 ms.
    const qint64 limit = static_cast<qint64>(r.IntegrationTime() * 1000.0) + m_limits.AcquisitionExtraMs;
    Wait([&r] { return !r.AcquisitionBusy(); }, limit, QStringLiteral("the R channel's acquisition"));
    const double value = r.AcquiredValue();
    Log(QStringLiteral("CQV.SCD_R_Acquire: value acquired= ") + Vb::CStr(value));
    return value;
}

// ---- Lamp switching

bool CQV::XePower() const {
    DetectorChannel* channel = SignalChannel();
    // Without the USB controller the xenon power cannot be read here, and the answer is false.
    if (!m_fBrisquelUSB || !channel) return false;
    return channel->GetProperty(CodeXenonPower).toBool();
}

void CQV::SetXePower(bool on) {
    DetectorChannel* channel = SignalChannel();
    if (!m_fBrisquelUSB || !channel) return;
    // The mirror is always set opposite to the power: switching xenon on takes the phosphorimeter
    // mirror out.
    channel->SetProperty(CodeXenonPower, on, true);
    channel->SetProperty(CodePhosphorimeterMirror, !on, true);
}

bool CQV::PhosLampIn() const {
    if (m_fBrisquelUSB) {
        DetectorChannel* channel = SignalChannel();
        if (!channel) return false;
        Log(QStringLiteral("CQV: switching phos lamp in on ") + SignalChannelLetter());
        return channel->GetProperty(CodePhosphorimeterMirror).toBool();
    }
    // The counter-board path. State starts at 1, so the answer is false unless the read sets the
    // line to 0.
    const qint16 device = MGlobals::CounterBoardDevice;
    if (device == -1) {
        Log(QStringLiteral("CQV.PhosLampIn: no 6602 card present"), MDebug::Warning);
        return false;
    }
    qint16 state = 1;
    MNIDAQ::DIG_In_Line(device, MirrorPort, MirrorInLine, state);
    return state == 0;
}

void CQV::SetPhosLampIn(bool in) {
    if (m_fBrisquelUSB) {
        DetectorChannel* channel = SignalChannel();
        if (!channel) return;
        Log(QStringLiteral("CQV: setting phos state on ") + SignalChannelLetter() + QStringLiteral(" to ") + Vb::CStr(in));
        channel->SetProperty(CodePhosphorimeterMirror, in, true);
        // Moving the lamp in switches xenon power off; moving it out leaves the power as it is.
        if (in) channel->SetProperty(CodeXenonPower, false, false);
        return;
    }
    const qint16 device = MGlobals::CounterBoardDevice;
    if (device == -1) return;
    // The line is configured as an output before each write.
    MNIDAQ::DIG_Line_Config(device, MirrorPort, MirrorOutLine, 1);
    MNIDAQ::DIG_Out_Line(device, MirrorPort, MirrorOutLine, in ? 1 : 0);
}

void CQV::GoSteadyState() {
    DetectorChannel* channel = SignalChannel();
    if (!m_fBrisquelUSB || !channel) return;
    Log(QStringLiteral("CQV: setting phos state on ") + SignalChannelLetter());
    // The mirror is taken out before the xenon power is switched on.
    channel->SetProperty(CodePhosphorimeterMirror, false, true);
    channel->SetProperty(CodeXenonPower, true, false);
}

qint32 CQV::MirrorPosition(qint32 df, qint32 location) {
    if (m_fBrisquelUSB) {
        DetectorChannel* channel = SignalChannel();
        if (!channel) return 0;
        // On the USB controller the position comes from the xenon power, not the mirror property:
        // power on gives 3, off gives 2. Df and location are ignored.
        const qint32 position = channel->GetProperty(CodeXenonPower).toBool() ? MirrorXenon : MirrorPhos;
        Log(QStringLiteral("CQV.MirrorPosition [get]: USB mirror position on ") + SignalChannelLetter() +
            QStringLiteral(" detector set to ") + QString::number(position));
        return position;
    }
    if (!HasMirror(df, location))
        Fatal(QStringLiteral("CQV.MirrorPosition [get]: this device has no mirror at this location, DF = ") +
              QString::number(df) + QStringLiteral(" location=") + QString::number(location));
    return Mono(df)->MirrorPosition(location);
}

void CQV::SetMirrorPosition(qint32 df, qint32 location, qint32 position) {
    if (m_fBrisquelUSB) {
        DetectorChannel* channel = SignalChannel();
        if (!channel) return;
        Log(QStringLiteral("CQV: switching USB mirror on detector ") + SignalChannelLetter() +
            (position == MirrorXenon ? QStringLiteral(" to Xe") : QStringLiteral(" to Phos")));
        channel->SetProperty(CodePhosphorimeterMirror, position != MirrorXenon, true);
        channel->SetProperty(CodeXenonPower, position == MirrorXenon, true);
        return;
    }
    if (!HasMirror(df, location))
        Fatal(QStringLiteral("CQV.MirrorPosition [Let]: this device has no mirror, DF = ") + QString::number(df) +
              QStringLiteral(" location=") + QString::number(location));
    Monochromator& m = *Mono(df);
    // Waiting before the move keeps the command off a busy monochromator; waiting after it means
    // the slit bookkeeping below follows a finished move.
    WaitForMonoReady(m);
    m.SetMirrorPosition(position, location);
    WaitForMonoReady(m);
    // The slit in use follows the mirror.
    qint32& entry = m_monoState[size_t(df - 1)].SlitLocation[location == 0 ? 0 : 1];
    const int front = location == 0 ? 0 : 2;
    const int side = location == 0 ? 1 : 3;
    if (position == 2 && m.AccessoryInstalled(front)) entry = front;
    else if (position == 3 && m.AccessoryInstalled(side)) entry = side;
}

// Shutter commands are sent only after the CCD's Initialize event has arrived; before it they are
// dropped without a log line.
void CQV::OpenCCDshutter() {
    if (m_ccdInitialised && m_ccd) m_ccd->OpenShutter();
}

void CQV::CloseCCDshutter() {
    if (m_ccdInitialised && m_ccd) m_ccd->CloseShutter();
}
