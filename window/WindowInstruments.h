#pragma once
// The instrument objects as the main window's procedures reach them (AFMain::Instruments).
//
// The hub, the device registry, the laser and the light source always exist while the window
// is loaded (one that is not configured is its absent object), so their helpers answer a
// reference: the absent object's when the window has none (before the load, after the
// shutdown, a test that gives none). The spectrometer optics, the Raman link, the temperature
// controller and the motor box exist only when configured and initialised, so whether they
// are there is a real question: their helpers answer nullptr when there is none.
#include "AFMain.h"
#include "ICelvista.h"
#include "IDevices.h"
#include "IInstrumentObjects.h"
#include "IKVHub.h"
#include "ILightSource.h"
#include "IMCBox.h"
#include "IQV.h"
#include "ITavorin.h"
#include "ITempControl.h"
#include "ITimeRangeTarget.h"

inline IKVHub& Hub(const AFMain& w) {
    static AbsentKVHub absent;
    IKVHub* hub = w.Instruments ? w.Instruments->KVHub() : nullptr;
    return hub ? *hub : absent;
}

inline IDevices& Devices(const AFMain& w) {
    static AbsentDevices absent;
    IDevices* devices = w.Instruments ? w.Instruments->Devices() : nullptr;
    return devices ? *devices : absent;
}

inline ITavorin& Tavorin(const AFMain& w) {
    static AbsentTavorin absent;
    ITavorin* laser = w.Instruments ? w.Instruments->Tavorin() : nullptr;
    return laser ? *laser : absent;
}

inline ILightSource& LightSource(const AFMain& w) {
    static AbsentLightSource absent;
    ILightSource* source = w.Instruments ? w.Instruments->LightSource() : nullptr;
    return source ? *source : absent;
}

// The time-range target chosen at the load (nullptr before it, after the shutdown, or in a test
// that gives none).
inline ITimeRangeTarget* TimeRange(const AFMain& w) { return w.Instruments ? w.Instruments->TimeRange() : nullptr; }
// The present time range in ns as that target reports it: the range the measurement uses,
// whichever of the TAC and the hub TDC card takes it (0 without a target, as with no hub).
inline double TimeRangeNs(const AFMain& w) {
    ITimeRangeTarget* target = TimeRange(w);
    return target ? target->TimeRangeNs() : 0.0;
}
// The present time range as the captions show it ("200ns", "1.6us"), from that target (empty
// without one).
inline QString TimeRangeText(const AFMain& w) {
    ITimeRangeTarget* target = TimeRange(w);
    return target ? target->TimeRangeText() : QString();
}

inline IQV* QV(const AFMain& w) { return w.Instruments ? w.Instruments->QV() : nullptr; }
inline ICelvista* Celvista(const AFMain& w) { return w.Instruments ? w.Instruments->Celvista() : nullptr; }
inline ITempControl* TempControl(const AFMain& w) { return w.Instruments ? w.Instruments->TempControl() : nullptr; }
inline IMCBox* MCBox(const AFMain& w) { return w.Instruments ? w.Instruments->MCBox() : nullptr; }
