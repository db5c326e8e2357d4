/*
 * Keeps the chosen light source and its timing values in the Settings\Sources section under the
 * program's title. Initialise reads them from there, or takes the source it is given and stores
 * it, and then sets the edit flags and rate limit from the source's name. The setters change a
 * member and write it straight back. Mastermode and the getters read the same members afterwards.
 */
#include "CLightSource.h"
#include "MGlobalsSettings.h"
#include "Vb.h"
#include "VersionInfo.h"

const QString CLightSource::Section = QStringLiteral("Settings\\Sources");

namespace {
QString LightSetting(const char* key, const QVariant& fallback) {
    return MGlobals::GetSetting(VersionInfo::Title(), CLightSource::Section, QLatin1String(key), fallback);
}
// The stored text goes through Vb::Val and is then truncated by the cast, so a stored 2.9 gives 2.
qint32 LightSettingInt(const char* key, qint32 fallback) { return static_cast<qint32>(Vb::Val(LightSetting(key, fallback))); }
void SaveLightSetting(const char* key, const QVariant& value) {
    MGlobals::SaveSetting(VersionInfo::Title(), CLightSource::Section, QLatin1String(key), value);
}
} // namespace

void CLightSource::Initialise(const QString& source) {
    // An empty name means "keep the stored source"; a given name is stored so the next run starts
    // with it.
    if (!source.isEmpty()) {
        m_source = source;
        SaveLightSetting("PHOS_Source", source);
    } else {
        m_source = LightSetting("PHOS_Source", QString());
    }
    // The trigger is read before the presets because the Custom branch depends on it.
    m_trigger = LightSetting("PHOS_CustomTrigger", QStringLiteral("Nexaport"));
    // A name matching none of these branches leaves the flags and rate limit as they were; on the
    // first call those are the member defaults (all false, 0).
    if (m_source == QLatin1String("Chromivo")) {
        m_rateEdit = false, m_delayEdit = true, m_durationEdit = true, m_maxrate = 0, m_rateVisible = false;
    } else if (m_source == QLatin1String("SolvaneXF")) {
        m_rateEdit = false, m_delayEdit = true, m_durationEdit = false, m_maxrate = 300, m_rateVisible = true;
    } else if (m_source == QLatin1String("PhosLamp")) {
        m_rateEdit = false, m_delayEdit = true, m_durationEdit = false, m_maxrate = 30, m_rateVisible = true;
    } else if (m_source == QLatin1String("Custom")) {
        // A custom source triggered from outside runs at the outside's pace: nothing to edit.
        const bool own = m_trigger == QLatin1String("Nexaport");
        m_rateEdit = m_delayEdit = m_durationEdit = own;
        // Only Custom takes its rate limit from settings; the other presets hard-code theirs.
        m_maxrate = LightSettingInt("PHOS_CustomMaxrate", 0);
        m_rateVisible = true;
    }
    // Delay and duration are reloaded for every source from the Custom keys, defaulting to 0 and
    // 2.
    m_delay = LightSettingInt("PHOS_CustomDelay", 0);
    m_duration = LightSettingInt("PHOS_CustomDuration", 2);
}

// Each setter writes at once, so a later Initialise reads back the value set here.
void CLightSource::SetDelay(qint32 percent) {
    m_delay = percent;
    SaveLightSetting("PHOS_CustomDelay", percent);
}

void CLightSource::SetDuration(qint32 percent) {
    m_duration = percent;
    SaveLightSetting("PHOS_CustomDuration", percent);
}

void CLightSource::SetMaxrate(qint32 hz) {
    m_maxrate = hz;
    SaveLightSetting("PHOS_CustomMaxrate", hz);
}

void CLightSource::SetTriggerCon(const QString& connection) {
    m_trigger = connection;
    SaveLightSetting("PHOS_CustomTrigger", connection);
}

// False only for Custom triggered from StartA or StartB; every other source or trigger gives true.
bool CLightSource::Mastermode() const {
    return !(m_source == QLatin1String("Custom") &&
             (m_trigger == QLatin1String("Source (StartA)") || m_trigger == QLatin1String("Source (StartB)")));
}
