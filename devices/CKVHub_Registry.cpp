// Where the hub meets the device registry: its devices' channels, their registration, and the
// registry's way of homing a hub device (the external turret through its bus address).
#include "CKVHub.h"
#include "CKVHubSettings.h"
#include "IDevices.h"
#include "MDebug.h"

using namespace HubSettings;

qint32 CKVHub::DeviceChannel(qint32 df) const {
    const auto it = m_channels.find(df);
    return it != m_channels.end() ? it->second : df;
}

bool CKVHub::DeviceValid(qint32 df) const {
    return m_links.Devices ? m_links.Devices->Valid(df) : m_channels.count(df) > 0;
}

void CKVHub::RegisterDevice(qint32 df, qint32 channel) { m_channels[df] = channel; }

void CKVHub::UnregisterDevice(qint32 df) { m_channels.erase(df); }

bool CKVHub::TurretIsExternal() const { return GetBool(Motor, QStringLiteral("IsTurretExternal"), false); }

bool CKVHub::RegistryFindOpto(qint32 df) {
    if (df == 7 && TurretIsExternal()) {
        quint8 address = static_cast<quint8>(GetInt(Motor, QStringLiteral("ExternalTurretI2CAddress"), 0));
        if (address == 0) address = 70;
        return FindOptoExt(address);
    }
    return FindOpto(df);
}
