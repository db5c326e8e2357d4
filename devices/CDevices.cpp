// The registry's bookkeeping and its routing of positions, enables, opto positions, shutters,
// calibration, limits, names and homing. The option queries are in CDevices_Options.cpp.
#include "CDevices.h"
#include "AppError.h"
#include "ICelvista.h"
#include "IHubDevices.h"
#include "IMCBox.h"
#include "IQV.h"
#include "MDebug.h"
#include "MGlobalsSettings.h"
#include "MGlobalsTables.h"
#include "Prompt.h"
#include "Vb.h"

using MDebug::Log;
using Vb::CStr;
using MGlobals::EDeviceFunction;

namespace {

// Application name passed as the first argument to every MGlobals::GetSetting call in this file;
// the device limits and the external turret address are stored under it.
const QString kApp = QStringLiteral("Kestrova");
// Hub motor settings section, used with a key of "DeviceMinCalib" plus the device function number
// and for the turret flags. DeviceMin and DeviceMax go through kHubMotorSlash instead.
const QString kHubMotor = QStringLiteral("KVHub\\Motor");
// The hub's limit keys have always been read through the section name with a trailing
// backslash; it is the same key.
const QString kHubMotorSlash = QStringLiteral("KVHub\\Motor\\");
const QString kSystemDeviceClass = QStringLiteral("System Device Class");
const QString kInvalidDevice = QStringLiteral("INVALID DEVICE");
// I2C address that HubFindOpto uses for an external turret when the stored address is 0.
constexpr quint8 kDefaultTurretAddress = 70;

// Device functions 1-3 are the monochromators. Every hub and default-limit branch below tests this
// range rather than individual function numbers.
bool IsMonoDF(qint32 df) { return df >= 1 && df <= 3; }
// Device functions 4-6 are the motorised polarisers. They are counted, positioned and given limits
// as a separate family from the monochromators.
bool IsMopolDF(qint32 df) { return df >= 4 && df <= 6; }


// A stored limit: text read as a Single.
float StoredLimit(const QString& section, const QString& key, qint32 defaultValue) {
    // Callers pass -1 as the default so that -1 means nothing is stored. For example, a stored
    // "750" gives 750.0f, and a missing key gives -1.0f, which the callers then replace.
    return Vb::CSng(MGlobals::GetSetting(kApp, section, key, defaultValue));
}

// The limit a motor-driven device has when none is stored: monochromators 800 nm, polarisers
// 360 degrees, the turret 4 positions. Other device functions have none: -1 and a warning.
float DefaultMaxPos(qint32 df) {
    // MaxPos falls back to this only after the stored value came back as -1. A hub monochromator
    // with no stored DeviceMax therefore reports 800.
    if (IsMonoDF(df)) return 800.0f;
    if (IsMopolDF(df)) return 360.0f;
    if (df == EDeviceFunction::SampleTurret) return 4.0f;
    MDebug::Warn(QStringLiteral("CDevices.MaxPos: Case Else, DF = ") + CStr(df));
    return -1.0f;
}

// These function-local statics are built on first use and returned when no controller object is
// installed. Hub(), MCBox(), QV() and Celvista() can therefore always be dereferenced without a
// null check.
AbsentHubDevices& NoHub() { static AbsentHubDevices a; return a; }
AbsentMCBox& NoMCBox() { static AbsentMCBox a; return a; }
AbsentQV& NoQV() { static AbsentQV a; return a; }
AbsentCelvista& NoCelvista() { static AbsentCelvista a; return a; }

} // namespace

CDevices::CDevices() = default;
CDevices::~CDevices() = default;

// Each accessor returns the installed controller if its pointer is set and the matching Absent
// object otherwise. Routing code calls these and never touches the pointers directly.
IHubDevices& CDevices::Hub() const { return m_hub ? *m_hub : NoHub(); }
IMCBox& CDevices::MCBox() const { return m_mcBox ? *m_mcBox : NoMCBox(); }
IQV& CDevices::QV() const { return m_qv ? *m_qv : NoQV(); }
ICelvista& CDevices::Celvista() const { return m_celvista ? *m_celvista : NoCelvista(); }

// ---------------------------------------------------------------- registration

void CDevices::Add(qint32 df) {
    // InRange guards the index into m_devList. An out-of-range function is only warned about, and
    // none of the counters or flags change.
    if (!InRange(df)) {
        MDebug::Warn(QStringLiteral("CDevices.Add: device function ") + CStr(df) + QStringLiteral(" is outside 1-9, not registered"));
        return;
    }
    DeviceEntry& d = m_devList[static_cast<size_t>(df)];
    // A duplicate registration raises a warning and a critical message box but leaves the entry
    // valid. The lines after the if/else still run for it.
    if (d.Valid) {
        const QString text = QStringLiteral("CDevices.Add: function ") + CStr(df) + QStringLiteral(" already assigned!");
        MDebug::Warn(text);
        Ui::Prompt::Current().MsgBox(text, Ui::Critical, QStringLiteral("CDevices.Add"));
    } else {
        d.Valid = true;
    }
    // m_anyDevices is set on every in-range Add. Only the monochromator and polariser families are
    // counted; the turret and other functions change nothing but the flag.
    m_anyDevices = true;
    if (IsMonoDF(df)) ++m_numMonos;
    else if (IsMopolDF(df)) ++m_numMopols;
}

// Remove only clears Valid and recomputes m_anyDevices. m_numMonos and m_numMopols are left as
// they are.
void CDevices::Remove(qint32 df) {
    if (!InRange(df)) {
        MDebug::Warn(QStringLiteral("CDevices.Remove: device function ") + CStr(df) + QStringLiteral(" is outside 1-9"));
        return;
    }
    // Connector and channel stay: the members that read the connector field still find it.
    m_devList[static_cast<size_t>(df)].Valid = false;
    // The scan covers functions 1-9, so m_anyDevices goes false only when no entry in that range
    // is still valid.
    bool any = false;
    for (qint32 i = 1; i <= 9; ++i) any = any || m_devList[static_cast<size_t>(i)].Valid;
    if (!any) m_anyDevices = false;
}

// Valid(df) is true only when df is in range and registered. Every routed member that must not
// reach a controller for an unknown device checks this first.
bool CDevices::Valid(qint32 df) const { return InRange(df) && m_devList[static_cast<size_t>(df)].Valid; }

// Reads the stored connector whether or not the device is valid, and gives 0 out of range, without
// a warning. Calibrating, CanCalibrate and the polariser members use this, so a removed device
// still routes to its old controller.
qint32 CDevices::ConnectorField(qint32 df) const { return InRange(df) ? m_devList[static_cast<size_t>(df)].Connector : 0; }

qint32 CDevices::ChannelField(qint32 df) const { return InRange(df) ? m_devList[static_cast<size_t>(df)].Channel : 0; }

// Unlike ConnectorField, an invalid device logs a warning here before 0 is returned. Callers that
// have not checked Valid, such as Shutter and the limit queries, produce that warning.
qint32 CDevices::ConnectorOf(qint32 df) const {
    if (Valid(df)) return m_devList[static_cast<size_t>(df)].Connector;
    MDebug::Warn(QStringLiteral("CDevices.Connector: request for an invalid device, DF = ") + CStr(df));
    return 0;
}

// The connector can only be set on a registered device, so Add must come before SetConnector.
// Otherwise the value is dropped with a warning.
void CDevices::SetConnector(qint32 df, qint32 connector) {
    if (Valid(df)) m_devList[static_cast<size_t>(df)].Connector = connector;
    else MDebug::Warn(QStringLiteral("CDevices.Connector: attempt to set for an invalid device, DF = ") + CStr(df));
}

// Same rule as ConnectorOf: 0 plus a warning for a device that is not registered.
qint32 CDevices::Channel(qint32 df) {
    if (Valid(df)) return m_devList[static_cast<size_t>(df)].Channel;
    MDebug::Warn(QStringLiteral("CDevices.Channel: request for an invalid device, DF = ") + CStr(df));
    return 0;
}

// As with SetConnector, the channel is stored only for a registered device.
void CDevices::SetChannel(qint32 df, qint32 channel) {
    if (Valid(df)) m_devList[static_cast<size_t>(df)].Channel = channel;
    else MDebug::Warn(QStringLiteral("CDevices.Channel: attempt to set for an invalid device, DF = ") + CStr(df));
}

// Only hub-connected devices have a switchable enable. SetEnabled ignores or warns for the other
// connectors.
bool CDevices::CanSetEnable(qint32 df) const { return ConnectorField(df) == EConnector::ConnectorHub; }

// The four controllers that have a calibration mode. SetCalibrating refuses any device whose raw
// connector is not one of them.
bool CDevices::CanCalibrate(qint32 df) const {
    switch (ConnectorField(df)) {
    case EConnector::ConnectorHub:
    case EConnector::ConnectorMCBox:
    case EConnector::ConnectorQV:
    case EConnector::ConnectorRaman:
        return true;
    default:
        return false;
    }
}

// True for devices on the hub or the MC box, decided from the raw connector field, so a removed
// device still answers by its old connector.
bool CDevices::Is8100KSeries(qint32 df) const {
    const qint32 c = ConnectorField(df);
    return c == EConnector::ConnectorHub || c == EConnector::ConnectorMCBox;
}

// The flag is read from the hub motor section each time and defaults to false when absent. It
// decides whether HubFindOpto homes the turret internally or by I2C address.
bool CDevices::TurretIsExternal() const {
    return MGlobals::GetSettingBool(kHubMotor, QStringLiteral("IsTurretExternal"), false);
}

// ---------------------------------------------------------------- positions

DevicePos CDevices::PosValue(qint32 df) {
    // An unregistered device yields DevicePos::Unregistered, distinct from the default DevicePos
    // returned when the connector or device function has no matching case.
    if (!Valid(df)) return DevicePos::Unregistered();
    const qint32 c = ConnectorOf(df);
    switch (c) {
    case EConnector::ConnectorHub:
        // Hub monochromators and the turret report integer positions and polarisers report Single.
        // The DevicePos kind therefore follows the device family.
        if (IsMonoDF(df)) return DevicePos::Integer(Hub().MonoPos(df));
        if (IsMopolDF(df)) return DevicePos::Single(Hub().MopolPos(df));
        if (df == EDeviceFunction::SampleTurret) return DevicePos::Integer(Hub().SampleTurretPos());
        return {};
    case EConnector::ConnectorMCBox:
        return MCBox().Pos(df);
    case EConnector::ConnectorQV:
        return DevicePos::Single(QV().Pos(df));
    case EConnector::ConnectorRaman:
        return DevicePos::Single(Celvista().Pos());
    default:
        MDebug::Warn(QStringLiteral("CDevices.Pos: Case Else, aDevList(DF).Connector = ") + CStr(c));
        return {};
    }
}

// Valid is tested first, so Enabled is never asked about an unregistered device. Either failure
// turns the move into a request for the user to move the device by hand.
void CDevices::SetPosValue(qint32 df, const DevicePos& pos) {
    const bool registered = Valid(df);
    if (!registered || !Enabled(df)) {
        AskForHandMove(df, pos, registered);
        return;
    }
    const qint32 c = ConnectorOf(df);
    switch (c) {
    case EConnector::ConnectorHub:
        // A hub device function outside the three families falls through all three tests and the
        // request is dropped without a warning.
        if (IsMonoDF(df)) Hub().SetMonoPos(df, pos.ToInteger());
        else if (IsMopolDF(df)) Hub().SetMopolPos(df, pos.ToSingle());
        else if (df == EDeviceFunction::SampleTurret) Hub().SetSampleTurretPos(pos.ToInteger());
        break;
    case EConnector::ConnectorMCBox:
        MCBox().SetPos(df, pos);
        break;
    case EConnector::ConnectorQV:
        QV().SetPos(df, pos.ToSingle());
        break;
    case EConnector::ConnectorRaman:
        Celvista().SetPos(pos.ToSingle());
        break;
    default:
        MDebug::Warn(QStringLiteral("CDevices.Pos: Case Else, aDevList(df).Connector = ") + CStr(c));
        break;
    }
}

// A polariser at 0 gets " (vertical)" and at 90 gets " (horizontal)". For a registered
// monochromator the suffix is replaced by "nm", while an unregistered monochromator gets no unit.
// For example, an unregistered polariser asked for 90 shows the position followed by "
// (horizontal)".
void CDevices::AskForHandMove(qint32 df, const DevicePos& pos, bool registered) const {
    QString suffix;
    if (IsMopolDF(df)) {
        if (pos.ToDouble() == 0.0) suffix = QStringLiteral(" (vertical)");
        else if (pos.ToDouble() == 90.0) suffix = QStringLiteral(" (horizontal)");
    }
    const QString name = MGlobals::DeviceName(df, true);
    QString text;
    // The registered flag picks the wording: "not under computer control" for a known device that
    // is disabled, "no computer controlled" device when none is registered.
    if (registered) {
        if (IsMonoDF(df)) suffix = QStringLiteral("nm");
        text = QStringLiteral("The ") + name + QStringLiteral(" is not under computer control.\r\n\r\n"
                                                             "Please move the device to position ") +
               pos.Text() + suffix;
    } else {
        text = QStringLiteral("There is no computer controlled ") + name +
               QStringLiteral(" available, please move the device to position ") + pos.Text() + suffix;
    }
    // The message box is informational only. SetPosValue returns after it without moving anything,
    // so callers go on as if the move was done.
    Ui::Prompt::Current().MsgBox(text, Ui::Information, QStringLiteral("Move Device"));
}

// ---------------------------------------------------------------- enables

bool CDevices::Enabled(qint32 df) const {
    // Enabled is false for every unregistered device, which is what sends SetPosValue to the
    // hand-move prompt.
    if (!Valid(df)) return false;
    const qint32 c = ConnectorOf(df);
    switch (c) {
    case EConnector::ConnectorHub:
        // On the hub a monochromator's enable comes from its drive, a polariser is always enabled,
        // and the turret counts as enabled exactly when the hub reports it present.
        if (IsMonoDF(df)) return Hub().MonoEnabled(df);
        if (IsMopolDF(df)) return true;
        if (df == EDeviceFunction::SampleTurret) return Hub().SampleTurretPresent();
        MDebug::Warn(QStringLiteral("CDevices.Enabled: Case Else, DF = ") + CStr(df));
        return false;
    case EConnector::ConnectorMCBox:
        return MCBox().Enabled(df);
    case EConnector::ConnectorQV:
    case EConnector::ConnectorRaman:
        return true;
    default:
        MDebug::Warn(QStringLiteral("CDevices.Enabled: Case Else, aDevList(df).Connector = ") + CStr(c));
        return false;
    }
}

// SetEnabled warns and stops for an unregistered device, with no prompt.
void CDevices::SetEnabled(qint32 df, bool enabled) {
    if (!Valid(df)) {
        MDebug::Warn(QStringLiteral("CDevices.Enabled: device (DF = ") + CStr(df) + QStringLiteral(") not valid"));
        return;
    }
    const qint32 c = ConnectorOf(df);
    switch (c) {
    case EConnector::ConnectorHub: {
        // Only the hub's three monochromator channels have a drive that can be switched.
        const qint32 ch = ChannelField(df);
        // The channel, not the device function, decides this: a hub device stored with channel 0
        // or 4 gets the warning and a critical message box, even if it is a monochromator.
        if (ch >= 1 && ch <= 3) {
            Hub().SetMonoEnabled(df, enabled);
        } else {
            const QString detail = QStringLiteral("Invalid channel (must be 1-3, actually: ") + CStr(ch) + QStringLiteral(")");
            MDebug::Warn(QStringLiteral("CDevices.Enabled: ") + detail);
            Ui::Prompt::Current().MsgBox(QStringLiteral("CDevice.Enabled [Let]: ") + detail, Ui::Critical, kSystemDeviceClass);
        }
        break;
    }
    case EConnector::ConnectorMCBox:
        // The MC box's enable state can only be read. A set request just logs a warning and
        // nothing reaches the box.
        MDebug::Warn(QStringLiteral("CDevices.Enabled [Let]: attempt to set the Enabled property on the MC box"));
        break;
    // QV and Raman devices are always enabled, so setting the enable is silently ignored for them.
    case EConnector::ConnectorQV:
    case EConnector::ConnectorRaman:
        break;
    default:
        MDebug::Warn(QStringLiteral("CDevices.Enabled: Case Else, aDevList(df).Connector = ") + CStr(c));
        break;
    }
}

// ---------------------------------------------------------------- opto positions

namespace {
// Used for hub devices other than the monochromators and polarisers, which have no opto-coupler.
// It warns and raises a critical message box.
void NoOptoCoupler(qint32 df) {
    MDebug::Warn(QStringLiteral("CDevices.OptoPos: This device does not have an opto-coupler, df = ") + CStr(df));
    Ui::Prompt::Current().MsgBox(QStringLiteral("CDevice.OptoPos: This device does not have an opto-coupler."),
                                 Ui::Critical, kSystemDeviceClass);
}
void OptoCaseElse(qint32 c) { MDebug::Warn(QStringLiteral("CDevices.OptoPos: Case Else, aDevList(df).Connector = ") + CStr(c)); }
} // namespace

// Like PosValue, an unregistered device yields DevicePos::Unregistered. On the QV spectrometer the
// opto position is its calibration value, read as a Single.
DevicePos CDevices::OptoPos(qint32 df) {
    if (!Valid(df)) return DevicePos::Unregistered();
    const qint32 c = ConnectorOf(df);
    switch (c) {
    case EConnector::ConnectorHub:
        if (IsMonoDF(df)) return DevicePos::Integer(Hub().MonoOptoPos(df));
        if (IsMopolDF(df)) return DevicePos::Single(Hub().MopolOptoPos(df));
        NoOptoCoupler(df);
        return {};
    // The MC box returns a DevicePos itself, so its integer or Single kind is decided there.
    case EConnector::ConnectorMCBox:
        return MCBox().OptoPos(df);
    case EConnector::ConnectorQV:
        return DevicePos::Single(QV().Calibration(df));
    // Raman devices have no case here, so they reach the warning and get a default DevicePos.
    default:
        OptoCaseElse(c);
        return {};
    }
}

// Unlike OptoPos, an unregistered device is ignored silently here, with no warning.
void CDevices::SetOptoPos(qint32 df, const DevicePos& pos) {
    if (!Valid(df)) return;
    const qint32 c = ConnectorOf(df);
    switch (c) {
    case EConnector::ConnectorHub:
        if (IsMonoDF(df)) Hub().SetMonoOptoPos(df, pos.ToInteger());
        else if (IsMopolDF(df)) Hub().SetMopolOptoPos(df, pos.ToSingle());
        else NoOptoCoupler(df);
        break;
    case EConnector::ConnectorMCBox:
        MCBox().SetOptoPos(df, pos);
        break;
    case EConnector::ConnectorQV:
        QV().SetCalibration(df, pos.ToSingle());
        break;
    default:
        OptoCaseElse(c);
        break;
    }
}

// ---------------------------------------------------------------- shutters

qint32 CDevices::Shutter(qint32 df) {
    // ConnectorOf warns for an unregistered device. That device then reaches the hub branch only
    // if its stored connector is the hub, where the Valid test gives ShutterError. QV and Raman
    // have one shutter each, so df does not select one.
    switch (ConnectorOf(df)) {
    case EConnector::ConnectorHub: return Valid(df) ? Hub().MonoShutter(df) : EShutter::ShutterError;
    case EConnector::ConnectorQV: return QV().Shutter();
    case EConnector::ConnectorRaman: return Celvista().Shutter();
    default: return EShutter::ShutterError;   // the motor box has no shutters
    }
}

// Mirrors Shutter: only the hub's monochromator shutters are per device, and connectors without
// shutters ignore the request.
void CDevices::SetShutter(qint32 df, qint32 state) {
    switch (ConnectorOf(df)) {
    case EConnector::ConnectorHub:
        if (Valid(df)) Hub().SetMonoShutter(df, state);
        break;
    case EConnector::ConnectorQV: QV().SetShutter(state); break;
    case EConnector::ConnectorRaman: Celvista().SetShutter(state); break;
    default: break;
    }
}

// ---------------------------------------------------------------- calibration

bool CDevices::Calibrating(qint32 df) {
    // Calibration mode belongs to the controller, not the device. The raw connector field is
    // enough, and every device on one controller reports the same state.
    const qint32 c = ConnectorField(df);
    switch (c) {
    case EConnector::ConnectorHub: return Hub().Calibrating();
    case EConnector::ConnectorMCBox: return MCBox().Calibrating();
    case EConnector::ConnectorQV: return QV().Calibrating();
    case EConnector::ConnectorRaman: return Celvista().Calibrating();
    default:
        MDebug::Warn(QStringLiteral("CDevices.Calibrating: Case Else, aDevList(df).Connector = ") + CStr(c));
        return false;
    }
}

// The CanCalibrate gate already admits only these four connectors, so the default case in the
// switch below is not reached.
void CDevices::SetCalibrating(qint32 df, bool on) {
    if (!CanCalibrate(df)) {
        MDebug::Warn(QStringLiteral("CDevices.Calibrating: this device cannot be calibrated, df = ") + CStr(df) +
             QStringLiteral(", connection and channel = ") + CStr(ConnectorField(df)) + QStringLiteral(", ") +
             CStr(ChannelField(df)));
        return;
    }
    switch (ConnectorField(df)) {
    case EConnector::ConnectorHub: Hub().SetCalibrating(on); break;
    case EConnector::ConnectorMCBox: MCBox().SetCalibrating(on); break;
    case EConnector::ConnectorQV: QV().SetCalibrating(on); break;
    case EConnector::ConnectorRaman: Celvista().SetCalibrating(on); break;
    default: break;
    }
}

// ---------------------------------------------------------------- limits

float CDevices::MinPos(qint32 df, bool fCalibMin) const {
    // The connector is read through ConnectorOf, so asking for the limits of an unregistered
    // device logs a warning.
    const qint32 c = ConnectorOf(df);
    switch (c) {
    case EConnector::ConnectorHub:
        // The hub turret's positions start at 1. For other hub devices fCalibMin picks the
        // calibration minimum key, e.g. df 2 reads "DeviceMinCalib2" and falls back to 0.
        if (df == EDeviceFunction::SampleTurret) return 1.0f;
        if (fCalibMin) return StoredLimit(kHubMotor, QStringLiteral("DeviceMinCalib") + CStr(df), 0);
        return StoredLimit(kHubMotorSlash, QStringLiteral("DeviceMin") + CStr(df), 0);
    case EConnector::ConnectorMCBox: {
        // A stored value other than -1 wins. Otherwise monochromators and polarisers start at 0
        // and the turret at 1, and any other function warns and gives -1.
        const float v = StoredLimit(QStringLiteral("MC"), QStringLiteral("MinFor") + CStr(df), -1);
        if (v != -1.0f) return v;
        if (IsMonoDF(df) || IsMopolDF(df)) return 0.0f;
        if (df == EDeviceFunction::SampleTurret) return 1.0f;
        MDebug::Warn(QStringLiteral("CDevices.MinPos: Case Else , DF = ") + CStr(df));
        return -1.0f;
    }
    case EConnector::ConnectorDirect:
        MDebug::Warn(QStringLiteral("CDevices.MinPos: device connection is direct, this was never implemented!"));
        return 0.0f;
    case EConnector::ConnectorCOM:
        MDebug::Warn(QStringLiteral("CDevices.MinPos: device connection is COM, this was never implemented!"));
        return 0.0f;
    case EConnector::ConnectorQV: {
        // The QV minimum key is "MinPos" plus df under "Settings\\QV". With nothing stored, the QV
        // controller supplies its own limit.
        const float v = StoredLimit(QStringLiteral("Settings\\QV"), QStringLiteral("MinPos") + CStr(df), -1);
        return v == -1.0f ? QV().MinPos(df) : v;
    }
    case EConnector::ConnectorRaman:
        return Celvista().MinPos();
    default:
        MDebug::Warn(QStringLiteral("CDevices.MinPos: Case Else, Devices.Connector(DF) = ") + CStr(c));
        return 0.0f;
    }
}

float CDevices::MaxPos(qint32 df) const {
    const qint32 c = ConnectorOf(df);
    switch (c) {
    case EConnector::ConnectorHub: {
        // For example, hub df 5 with no DeviceMax5 stored reads -1 and then gets the polariser
        // default of 360 from DefaultMaxPos.
        const float v = StoredLimit(kHubMotorSlash, QStringLiteral("DeviceMax") + CStr(df), -1);
        return v == -1.0f ? DefaultMaxPos(df) : v;
    }
    case EConnector::ConnectorMCBox: {
        // The MC box uses the same defaults as the hub when "MaxFor" plus df is missing.
        const float v = StoredLimit(QStringLiteral("MC"), QStringLiteral("MaxFor") + CStr(df), -1);
        return v == -1.0f ? DefaultMaxPos(df) : v;
    }
    case EConnector::ConnectorDirect:
        MDebug::Warn(QStringLiteral("CDevices.MaxPos: device connection is direct, this was never implemented!"));
        return 0.0f;
    case EConnector::ConnectorCOM:
        MDebug::Warn(QStringLiteral("CDevices.MaxPos: device connection is COM, this was never implemented!"));
        return 0.0f;
    case EConnector::ConnectorQV: {
        // The QV maximum key is "MaxFor" plus df, so the QV minimum and maximum keys do not share
        // a prefix.
        const float v = StoredLimit(QStringLiteral("Settings\\QV"), QStringLiteral("MaxFor") + CStr(df), -1);
        return v == -1.0f ? QV().MaxPos(df) : v;
    }
    case EConnector::ConnectorRaman:
        return Celvista().MaxPos();
    default:
        MDebug::Warn(QStringLiteral("CDevices.MaxPos: Case Else, Devices.Connector(DF) = ") + CStr(c));
        return 0.0f;
    }
}

// The two log lines bracket the loop because MaxPos warns for every unregistered monochromator in
// the range. The warnings inside are expected and the ones after the second line are not.
double CDevices::MaxOfAllMonos() const {
    Log(QStringLiteral("CDevices.MaxOfAllMonos: expect warnings for missing mono devices..."), MDebug::Information);
    qint32 result = 0;
    for (qint32 df = EDeviceFunction::ExMono; df <= EDeviceFunction::EmMono2; ++df) {
        const float m = MaxPos(df);
        // Starting at 0, a -1 or 0 limit never wins. For example, limits of 800 and 1200 give
        // 1200, and with no positive limit the result is 0.
        if (m > static_cast<float>(result)) result = Vb::CInt(static_cast<double>(m));
    }
    Log(QStringLiteral("CDevices.MaxOfAllMonos: ...warnings are real now!"), MDebug::Information);
    return static_cast<double>(result);
}

// ---------------------------------------------------------------- names, homing, polarisers in the beam

QString CDevices::Name(qint32 df) {
    // "INVALID DEVICE" is returned both for an unregistered device and for an unknown connector,
    // so callers cannot tell the two apart by name.
    if (!Valid(df)) return kInvalidDevice;
    const qint32 c = ConnectorOf(df);
    switch (c) {
    case EConnector::ConnectorHub: return Hub().DeviceName(df);
    case EConnector::ConnectorMCBox: return MCBox().Name(df);
    case EConnector::ConnectorQV: return QV().Name(df);
    case EConnector::ConnectorRaman: return Celvista().Name(df);
    default:
        MDebug::Warn(QStringLiteral("CDevices.Name: Case Else, aDevList(df).Connector = ") + CStr(c));
        return kInvalidDevice;
    }
}

// FindOpto returns 0 for an unregistered device and for QV and Raman devices, which have no homing
// step here. Otherwise it returns the controller's own result.
qint32 CDevices::FindOpto(qint32 df) {
    if (!Valid(df)) return 0;
    const qint32 c = ConnectorOf(df);
    switch (c) {
    case EConnector::ConnectorHub:
        return HubFindOpto(df);
    case EConnector::ConnectorMCBox:
        Log(QStringLiteral("CDevices.FindOpto: calling FindOpto for MC"), MDebug::Information);
        return MCBox().FindOpto(df);
    case EConnector::ConnectorQV:
    case EConnector::ConnectorRaman:
        return 0;
    default:
        MDebug::Warn(QStringLiteral("CDevices.FindOpto: Case Else, aDevList(df).Connector = ") + CStr(c));
        return 0;
    }
}

qint32 CDevices::HubFindOpto(qint32 df) {
    // Every hub device except an external turret is homed by the hub's FindOpto. The external
    // turret path needs its I2C address from the settings.
    if (df != EDeviceFunction::SampleTurret || !TurretIsExternal()) {
        Log(QStringLiteral("CDevices.FindOpto: calling FindOpto for Hub"), MDebug::Information);
        return Hub().FindOpto(df);
    }
    Log(QStringLiteral("CDevices.FindOpto: calibrating external (Hub) turret (FindOptoExt)..."), MDebug::Information);
    // The address is stored as a byte: rounded, and outside 0-255 an overflow.
    const qint32 stored = Vb::CInt(MGlobals::GetSetting(kApp, kHubMotor, QStringLiteral("ExternalTurretI2CAddress"), 0));
    if (stored < 0 || stored > 255)
        throw AppError(VbErr::Overflow, QStringLiteral("CDevices"), QStringLiteral("Overflow"));
    quint8 address = static_cast<quint8>(stored);
    if (address == 0) {
        MDebug::Warn(QStringLiteral("CDevices.FindOpto: no address found in registry for the external turret, defaulting to 70"));
        address = kDefaultTurretAddress;
    }
    Log(QStringLiteral("CDevices.FindOpto: I2C address for turret is ") + CStr(address), MDebug::Information);
    // The hub's FindOptoExt result is returned unchanged as the FindOpto result.
    const qint32 result = Hub().FindOptoExt(address);
    Log(QStringLiteral("CDevices.FindOpto: external turret calibration complete"), MDebug::Information);
    return result;
}

bool CDevices::IsMopolIn(qint32 df) const {
    // Only the spectrometer can take a polariser out of the beam; elsewhere it is always in.
    if (ConnectorField(df) == EConnector::ConnectorQV) return QV().IsMopolIn(df);
    return true;
}

// Only the QV spectrometer can move a polariser into the beam. Any other connector warns and
// returns false, matching IsMopolIn's "always in".
bool CDevices::MoveMopolIn(qint32 df) {
    if (ConnectorField(df) == EConnector::ConnectorQV) return QV().MoveMopolIn(df);
    MDebug::Warn(QStringLiteral("CDevices.MoveMopolIn: request to move a non-QV mopol into the beam path!"));
    return false;
}

// Same rule as MoveMopolIn; the warning for a non-QV device also includes df.
bool CDevices::MoveMopolOut(qint32 df) {
    if (ConnectorField(df) == EConnector::ConnectorQV) return QV().MoveMopolOut(df);
    MDebug::Warn(QStringLiteral("CDevices.MoveMopolOut: request to move a non-QV mopol out of the beam path! df = ") + CStr(df));
    return false;
}
