/*
 * Each method passes its arguments straight to the same-named member of the referenced hub and
 * returns the hub's answer unchanged, so the hub's state is the only state involved. The two
 * homing calls are the one place a value is reshaped, from the hub's bool to the registry's
 * integer.
 */
#include "HubDeviceOwner.h"
#include "CKVHub.h"

// Monochromator positions go through as whole nm and polariser positions as float degrees, with no
// conversion between them.
qint32 HubDeviceOwner::MonoPos(qint32 df) { return m_hub.MonoPos(df); }
void HubDeviceOwner::SetMonoPos(qint32 df, qint32 nm) { m_hub.SetMonoPos(df, nm); }
float HubDeviceOwner::MopolPos(qint32 df) { return m_hub.MopolPos(df); }
void HubDeviceOwner::SetMopolPos(qint32 df, float degrees) { m_hub.SetMopolPos(df, degrees); }
// The turret calls take no device function, so whatever function the registry uses for the turret
// is not passed to the hub.
qint32 HubDeviceOwner::SampleTurretPos() { return m_hub.SampleTurretPos(); }
void HubDeviceOwner::SetSampleTurretPos(qint32 position) { m_hub.SetSampleTurretPos(position); }
bool HubDeviceOwner::SampleTurretPresent() { return m_hub.SampleTurretPresent(); }
bool HubDeviceOwner::MonoEnabled(qint32 df) { return m_hub.MonoEnabled(df); }
void HubDeviceOwner::SetMonoEnabled(qint32 df, bool enabled) { m_hub.SetMonoEnabled(df, enabled); }
qint32 HubDeviceOwner::MonoOptoPos(qint32 df) { return m_hub.MonoOptoPos(df); }
void HubDeviceOwner::SetMonoOptoPos(qint32 df, qint32 pos) { m_hub.SetMonoOptoPos(df, pos); }
float HubDeviceOwner::MopolOptoPos(qint32 df) { return m_hub.MopolOptoPos(df); }
void HubDeviceOwner::SetMopolOptoPos(qint32 df, float pos) { m_hub.SetMopolOptoPos(df, pos); }
qint32 HubDeviceOwner::MonoShutter(qint32 df) { return m_hub.MonoShutter(df); }
void HubDeviceOwner::SetMonoShutter(qint32 df, qint32 state) { m_hub.SetMonoShutter(df, state); }
bool HubDeviceOwner::Calibrating() { return m_hub.Calibrating(); }
void HubDeviceOwner::SetCalibrating(bool on) { m_hub.SetCalibrating(on); }
QString HubDeviceOwner::DeviceName(qint32 df) { return m_hub.DeviceName(df); }
// Homing answers True (-1) or False (0), as the registry passes it on.
qint32 HubDeviceOwner::FindOpto(qint32 df) { return m_hub.FindOpto(df) ? -1 : 0; }
qint32 HubDeviceOwner::FindOptoExt(quint8 address) { return m_hub.FindOptoExt(address) ? -1 : 0; }
qint32 HubDeviceOwner::Grating(qint32 df) { return m_hub.Grating(df); }
float HubDeviceOwner::Dispersion(qint32 df) { return m_hub.Dispersion(df); }
