#pragma once
// What the hub TDC card asks of the window besides what every card asks (ICardHost): the pulsed
// laser's prescale (to fold a divided clock back into one period), the phosphorescence light
// source (the trigger window of the long ranges), the time calibration shown in the window,
// the spectrometer optics (the phosphorimeter mirror when it is switched there), the splash
// window's label and the graph's X range with the information bar after it. Those objects live
// above the acquisition layer: the window's host answers for them and hands this to the card
// when it makes it (ICardHost::TDCCardHost). A card made without one sees no laser, no light
// source and no optics, and shows nothing.
#include <QString>
#include <QtGlobal>

class ITDCCardHost {
public:
    // The pulsed laser's clock division and where its periods lie in the histogram.
    struct LaserPrescale {
        bool Connected = false;
        qint32 ClockDiv = 1;
        double PrescaleStartNs = 0.0;
        qint32 PrescaleNumRanges = 1;
        double RepetitionRate = 0.0;   // Hz
    };
    // The phosphorescence light source's trigger settings.
    struct PhosSource {
        bool Present = false;
        bool Mastermode = false;
        QString TriggerCon;            // "Source (StartB)" triggers from start B
        double Delay = 0.0;            // percent of the range
        double Duration = 0.0;         // percent of the range (0 means 2)
        double MaxRate = 0.0;          // Hz, 0 = no limit
        QString Source;                // "PhosLamp" for the lamp
    };

    virtual ~ITDCCardHost() = default;
    virtual LaserPrescale Laser() = 0;
    virtual PhosSource LightSource() = 0;
    // ns per displayed channel (the window's time-calibration value, refreshed by the call).
    virtual double NsPerChannel() = 0;
    // The spectrometer optics: whether they exist, whether the phosphorimeter mirror is
    // switched through them, the lamp mirror and a mirror's position.
    virtual bool OpticsPresent() = 0;
    virtual bool MirrorThroughSpectrometer() = 0;
    virtual void SetPhosLampIn(bool in) = 0;
    virtual qint32 MirrorPosition(qint32 device, qint32 location) = 0;
    // The splash window's label during the start-up.
    virtual void SetSplashLabel(const QString& text) = 0;
    // The graph's X range and the information bar after it changed.
    virtual void SetXAxisRange(double minimum, double maximum) = 0;
    virtual void UpdateInfoBar() = 0;
};
