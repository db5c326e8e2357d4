#pragma once
// The shared instrument objects that the load makes (hub, device registry, laser, motor box,
// spectrometer optics, Raman link, temperature controller, light source), as the main
// window's procedures reach them. The window's host owns them; tests put fakes in. A null
// answer means the object does not exist (before the load, after the shutdown, or not
// configured).
#include <QString>

class ICelvista;
class IDevices;
class IKVHub;
class ILightSource;
class IMCBox;
class IQV;
class ITavorin;
class ITempControl;
class ITimeRangeTarget;
class Oculith;

class IInstrumentObjects {
public:
    virtual ~IInstrumentObjects() = default;
    virtual IKVHub* KVHub() const = 0;
    virtual IDevices* Devices() const = 0;
    virtual ITavorin* Tavorin() const = 0;
    virtual IMCBox* MCBox() const = 0;
    virtual IQV* QV() const = 0;
    virtual ICelvista* Celvista() const = 0;
    virtual ITempControl* TempControl() const = 0;
    // The phosphorescence light source (devices/ILightSource.h).
    virtual ILightSource* LightSource() const = 0;
    // What counts the background rates (sRateCounterCard): "6602" the counter board, "TDC"
    // the hub's TDC card over USB, empty none.
    virtual QString RateCounterCard() const = 0;
    // What takes the time range (the hub TDC card when it is the card, else the hub's TAC);
    // its NsPerChannel is the width of a channel of the present range.
    virtual ITimeRangeTarget* TimeRange() const = 0;
    // The microscope library's global object (platform/oculith/Oculith.h), made on first use;
    // null where there is none.
    virtual Oculith* MicroscopeLibrary() const { return nullptr; }
};

// No instrument objects at all, as before the load: every answer is null.
// Not final: test doubles that hold only a few objects derive from it.
class AbsentInstrumentObjects : public IInstrumentObjects {
public:
    IKVHub* KVHub() const override { return nullptr; }
    IDevices* Devices() const override { return nullptr; }
    ITavorin* Tavorin() const override { return nullptr; }
    IMCBox* MCBox() const override { return nullptr; }
    IQV* QV() const override { return nullptr; }
    ICelvista* Celvista() const override { return nullptr; }
    ITempControl* TempControl() const override { return nullptr; }
    ILightSource* LightSource() const override { return nullptr; }
    QString RateCounterCard() const override { return QString(); }
    ITimeRangeTarget* TimeRange() const override { return nullptr; }
};
