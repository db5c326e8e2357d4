#pragma once
// The light source that excites phosphorescence measurements on the hub TDC card: which
// source it is, where its trigger comes from, its delay and duration (percent of the time
// range), the highest repetition rate it allows and which of these the user may edit. One
// object for the program's whole run; each Initialise refreshes it from Settings\Sources.
//
// Presets by source: "Chromivo" edits delay and duration without a rate limit; "SolvaneXF"
// (300 Hz) and "PhosLamp" (30 Hz) edit only the delay; "Custom" edits everything while it
// triggers from the Nexaport and nothing otherwise, with its stored rate limit. Any other name
// keeps the preset it had. Delay and duration always come from the custom values stored.
#include "ILightSource.h"

class CLightSource : public ILightSource {
public:
    static const QString Section;   // Settings\Sources

    void Initialise(const QString& source) override;
    QString Source() const override { return m_source; }
    bool DelayEdit() const override { return m_delayEdit; }
    bool DurationEdit() const override { return m_durationEdit; }
    bool RateEdit() const override { return m_rateEdit; }
    bool RateVisible() const override { return m_rateVisible; }
    qint32 Delay() const override { return m_delay; }
    void SetDelay(qint32 percent) override;
    qint32 Duration() const override { return m_duration; }
    void SetDuration(qint32 percent) override;
    qint32 maxrate() const override { return m_maxrate; }
    void SetMaxrate(qint32 hz) override;
    QString TriggerCon() const override { return m_trigger; }
    void SetTriggerCon(const QString& connection) override;
    bool Mastermode() const override;

private:
    QString m_source = QStringLiteral("invalid");
    QString m_trigger;
    bool m_rateEdit = false, m_delayEdit = false, m_durationEdit = false, m_rateVisible = false;
    qint32 m_maxrate = 0, m_delay = 0, m_duration = 0;
};
