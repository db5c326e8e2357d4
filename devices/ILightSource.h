#pragma once
// The phosphorescence light source (CLightSource) as the main window uses it: the source's
// name, which of its trigger settings may be edited, and the trigger pulse delay and duration
// as percentages of the period (writing saves them). The program has one light source for its
// whole run; the window's host makes it at load and owns it.
#include <QString>
#include <QtGlobal>

class ILightSource {
public:
    virtual ~ILightSource() = default;
    // Opens the source and reads its stored settings; a source name ("" the stored one).
    virtual void Initialise(const QString& source) = 0;
    // "Chromivo", "SolvaneXF", "PhosLamp", "Custom" or another stored name.
    virtual QString Source() const = 0;
    virtual bool DelayEdit() const = 0;
    virtual bool DurationEdit() const = 0;
    virtual bool RateEdit() const = 0;
    virtual qint32 Delay() const = 0;
    virtual void SetDelay(qint32 percent) = 0;
    virtual qint32 Duration() const = 0;
    virtual void SetDuration(qint32 percent) = 0;
    // True unless the source is triggered from a StartA or StartB input.
    virtual bool Mastermode() const = 0;
    // The rate is shown (the sweep-rate limit matters for this source).
    virtual bool RateVisible() const = 0;
    // The highest repetition rate in Hz (0: no limit); writing saves the custom source's.
    virtual qint32 maxrate() const = 0;
    virtual void SetMaxrate(qint32 hz) = 0;
    // Where the trigger comes from: "Nexaport", "Source (StartA)" or "Source (StartB)";
    // writing saves it.
    virtual QString TriggerCon() const = 0;
    virtual void SetTriggerCon(const QString& connection) = 0;
};

// A build without the light source's object: it answers as a light source that was never
// initialised does (initialising it changes nothing). Its source is "invalid", nothing may be
// edited or shown, delay, duration and rate limit are 0 and the trigger connection empty
// (writing them does nothing), and it runs as master.
// Not final: test doubles that need only a few answers derive from it.
class AbsentLightSource : public ILightSource {
public:
    void Initialise(const QString&) override {}
    QString Source() const override { return QStringLiteral("invalid"); }
    bool DelayEdit() const override { return false; }
    bool DurationEdit() const override { return false; }
    bool RateEdit() const override { return false; }
    qint32 Delay() const override { return 0; }
    void SetDelay(qint32) override {}
    qint32 Duration() const override { return 0; }
    void SetDuration(qint32) override {}
    bool Mastermode() const override { return true; }
    bool RateVisible() const override { return false; }
    qint32 maxrate() const override { return 0; }
    void SetMaxrate(qint32) override {}
    QString TriggerCon() const override { return {}; }
    void SetTriggerCon(const QString&) override {}
};
