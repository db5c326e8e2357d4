#pragma once
// The hardware tree's instrument doubles beyond the shared ones of tests/common (hub, device
// registry, laser, optics), set up as the tree's build and its clicks meet them: the Raman
// link, the light source and the temperature controller.
#include "FakeCelvista.h"
#include "FakeLightSource.h"
#include "FakeTempControl.h"

// Thrown where the program would end.
struct HwFatal {
    int code;
};

// A Raman link that is there and initialised: Raman type 0 in microscope mode 0, its shutter
// open, a 600 g/mm grating of two, slits of 200 (three sizes), a hole of 75 (three sizes), a
// filter of 1.5, edge filter "LP 500" of two, emission filter "BP 650" and none to choose.
inline void AsRamanLink(FakeCelvista& c) {
    c.IsPresent = c.Initialised = true;
    c.System = QStringLiteral("Raman");
    c.Type = 0;
    c.Mode = 0;
    c.ShutterState = 2;
    c.DeviceTypeValue = 23;
    c.Filter = 1.5;
    c.GratingValue = 600;
    c.Slit = 200.0;
    c.Hole = 75.0;
    c.Gratings = 2;
    c.Slits = c.Holes = 3;
    c.Edges = 2;
    c.Emissions = 0;
    c.ActiveEdgeName = QStringLiteral("LP 500");
    c.ActiveEmissionName = QStringLiteral("BP 650");
}

// The phosphorescence light source "Chromivo": delay and duration editable (10% and 40%), the
// rate not.
inline void AsChromivo(FakeLightSource& l) {
    l.Name = QStringLiteral("Chromivo");
    l.DelayOn = l.DurationOn = true;
    l.RateOn = false;
    l.DelayPercent = 10;
    l.DurationPercent = 40;
}

// A temperature controller that initialised and is polled, aiming at 20 degrees C, with no
// reading yet.
inline void AsPolledController(FakeTempControl& t) {
    t.Initialised = t.Polled = t.RaiseTarget = true;
    t.Target = 20.0f;
}
