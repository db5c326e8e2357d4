#pragma once
// The shared instrument objects that the load makes (hub, device registry, laser, motor box,
// spectrometer optics, Raman link, temperature controller), as the main window's procedures
// reach them. The window's host owns them; tests put fakes in. A null answer means the
// object does not exist (before the load, after the shutdown, or not configured).
class ICelvista;
class IDevices;
class IKVHub;
class IMCBox;
class IQV;
class ITavorin;
class ITempControl;

class IInstrumentObjects {
public:
    virtual ~IInstrumentObjects() = default;
    virtual IKVHub* KVHub() const { return nullptr; }
    virtual IDevices* Devices() const { return nullptr; }
    virtual ITavorin* Tavorin() const { return nullptr; }
    virtual IMCBox* MCBox() const { return nullptr; }
    virtual IQV* QV() const { return nullptr; }
    virtual ICelvista* Celvista() const { return nullptr; }
    virtual ITempControl* TempControl() const { return nullptr; }

    // ---- Hardware tree clicks
    // The phosphorescence light source (devices/ILightSource.h).
    virtual class ILightSource* LightSource() const { return nullptr; }
};
