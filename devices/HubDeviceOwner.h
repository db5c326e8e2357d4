/*
 * Holds only a reference to the hub given at construction, so it keeps no device state and every
 * answer comes live from the hub.
 */
#pragma once
// The hub as the device registry's owner of connector 1: the registry's calls for a hub device
// go to the hub's members.
#include "IHubDevices.h"

class CKVHub;

class HubDeviceOwner : public IHubDevices {
public:
    // The hub must outlive this owner; nothing here checks or extends its lifetime.
    explicit HubDeviceOwner(CKVHub& hub) : m_hub(hub) {}
    qint32 MonoPos(qint32 df) override;
    void SetMonoPos(qint32 df, qint32 nm) override;
    float MopolPos(qint32 df) override;
    void SetMopolPos(qint32 df, float degrees) override;
    qint32 SampleTurretPos() override;
    void SetSampleTurretPos(qint32 position) override;
    bool SampleTurretPresent() override;
    bool MonoEnabled(qint32 df) override;
    void SetMonoEnabled(qint32 df, bool enabled) override;
    qint32 MonoOptoPos(qint32 df) override;
    void SetMonoOptoPos(qint32 df, qint32 pos) override;
    float MopolOptoPos(qint32 df) override;
    void SetMopolOptoPos(qint32 df, float pos) override;
    qint32 MonoShutter(qint32 df) override;
    void SetMonoShutter(qint32 df, qint32 state) override;
    bool Calibrating() override;
    void SetCalibrating(bool on) override;
    QString DeviceName(qint32 df) override;
    qint32 FindOpto(qint32 df) override;
    // Takes an external board address rather than a device function, unlike the other calls.
    qint32 FindOptoExt(quint8 address) override;
    qint32 Grating(qint32 df) override;
    float Dispersion(qint32 df) override;

private:
    // A reference member makes the class copy-constructible but not assignable.
    CKVHub& m_hub;
};
