// Where the hub meets the device registry: its devices are registered there with their hub
// channel, every move reads the channel back from it, and the turret is homed the registry's
// way (an external turret through its bus address). Without a registry (a hub on its own, as
// tools and tests make it) the channels are kept here.
#include "CKVHub.h"
#include "CKVHubSettings.h"
#include "HubDeviceOwner.h"
#include "IDevices.h"
#include "MDebug.h"

using namespace HubSettings;

IHubDevices& CKVHub::DeviceOwner() {
    if (!m_owner) m_owner = std::make_unique<HubDeviceOwner>(*this);
    return *m_owner;
}

qint32 CKVHub::DeviceChannel(qint32 df) const {
    if (m_links.Devices) return m_links.Devices->Channel(df);
    const auto it = m_channels.find(df);
    return it != m_channels.end() ? it->second : df;
}

bool CKVHub::DeviceValid(qint32 df) const {
    return m_links.Devices ? m_links.Devices->Valid(df) : m_channels.count(df) > 0;
}

void CKVHub::RegisterDevice(qint32 df, qint32 channel) {
    if (IDevices* reg = m_links.Devices) {
        if (!reg->Valid(df)) reg->Add(df);
        reg->SetChannel(df, channel);
        reg->SetConnector(df, EConnectorValues::ConnectorHub);
    } else {
        m_channels[df] = channel;
    }
}

void CKVHub::UnregisterDevice(qint32 df) {
    if (m_links.Devices) m_links.Devices->Remove(df);
    m_channels.erase(df);
}

bool CKVHub::TurretIsExternal() const {
    return m_links.Devices ? m_links.Devices->TurretIsExternal() : GetBool(Motor, QStringLiteral("IsTurretExternal"), false);
}

bool CKVHub::RegistryFindOpto(qint32 df) {
    if (m_links.Devices) return m_links.Devices->FindOpto(df) != 0;
    if (df == 7 && TurretIsExternal()) {
        quint8 address = static_cast<quint8>(GetInt(Motor, QStringLiteral("ExternalTurretI2CAddress"), 0));
        if (address == 0) address = 70;
        return FindOptoExt(address);
    }
    return FindOpto(df);
}
