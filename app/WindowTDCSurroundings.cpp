#include "WindowTDCSurroundings.h"
#include "AFMain.h"
#include "FSplash.h"
#include "IGraph.h"
#include "ILightSource.h"
#include "IQV.h"
#include "ITavorin.h"
#include "WindowInstruments.h"

ITDCSurroundings::LaserPrescale WindowTDCSurroundings::Laser() {
    // The laser's prescale window (its start and number of ranges) comes with the laser's
    // driver; until then a connected laser folds from the start of the histogram over one range.
    LaserPrescale p;
    ITavorin& laser = Tavorin(m_window);
    p.Connected = laser.fConnected();
    if (p.Connected) {
        p.ClockDiv = laser.ClockDiv();
        p.RepetitionRate = laser.RepetitionRate();
    }
    return p;
}

ITDCSurroundings::PhosSource WindowTDCSurroundings::LightSource() {
    PhosSource s;
    ILightSource& source = ::LightSource(m_window);
    s.Source = source.Source();
    s.Present = s.Source != QLatin1String("invalid");
    s.Mastermode = source.Mastermode();
    s.Delay = source.Delay();
    s.Duration = source.Duration();
    return s;
}

double WindowTDCSurroundings::NsPerChannel() { return m_window.UpdateTCalValue(); }

bool WindowTDCSurroundings::OpticsPresent() {
    IQV* qv = QV(m_window);
    return qv && qv->Present();
}

bool WindowTDCSurroundings::MirrorThroughSpectrometer() {
    IQV* qv = QV(m_window);
    return qv && qv->fBrisquelUSB();
}

void WindowTDCSurroundings::SetPhosLampIn(bool in) {
    if (IQV* qv = QV(m_window)) qv->SetPhosLampIn(in);
}

qint32 WindowTDCSurroundings::MirrorPosition(qint32 device, qint32 location) {
    IQV* qv = QV(m_window);
    return qv ? qv->MirrorPosition(device, location) : 0;
}

void WindowTDCSurroundings::SetSplashLabel(const QString& text) {
    if (FSplash* splash = FSplash::Current()) splash->SetLabel(text);
}

void WindowTDCSurroundings::SetXAxisRange(double minimum, double maximum) {
    if (m_window.cwgGraph) m_window.cwgGraph->XAxis().SetRange(minimum, maximum);
}

void WindowTDCSurroundings::UpdateInfoBar() { m_window.UpdateInfoBar(); }
