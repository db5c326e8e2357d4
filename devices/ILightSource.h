#pragma once
// The phosphorescence light source (CLightSource) as the main window uses it: the source's
// name, which of its trigger settings may be edited, and the trigger pulse delay and duration
// as percentages of the period (writing saves them).
#include <QString>
#include <QtGlobal>

class ILightSource {
public:
    virtual ~ILightSource() = default;
    virtual QString Source() const { return {}; }
    virtual bool DelayEdit() const { return false; }
    virtual bool DurationEdit() const { return false; }
    virtual bool RateEdit() const { return false; }
    virtual qint32 Delay() const { return 0; }
    virtual void SetDelay(qint32 percent) { Q_UNUSED(percent); }
    virtual qint32 Duration() const { return 0; }
    virtual void SetDuration(qint32 percent) { Q_UNUSED(percent); }
    // True unless the source is triggered from a StartA or StartB input.
    virtual bool Mastermode() const { return true; }
};
