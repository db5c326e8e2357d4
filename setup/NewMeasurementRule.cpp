#include "NewMeasurementRule.h"
#include "CDAQCard.h"
#include "ICelvista.h"
#include "IDevices.h"
#include "IKVHub.h"
#include "ITavorin.h"
#include "ITempControl.h"
#include "MGlobalsRoutines.h"
#include "MGlobalsSettings.h"
#include "Vb.h"

namespace NewMeasurementRule {

namespace {

const QString kPrefix = QStringLiteral("FNewMeasurement.Form_Load: ");
constexpr qint32 kNoCard = 2;
constexpr qint32 kHubTDCCard = 4;
constexpr qint32 kRamanConnector = 6;
constexpr qint32 kTurretFunction = 7;

QString TF(bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); }

// Collects the entries and the log; a kind this build cannot run is left out with a line
// saying so, whatever the instrument offers.
class ListBuilder {
public:
    ListBuilder(Result& r, const Catalogue& catalogue) : m_r(r), m_catalogue(catalogue) {}

    void Log(const QString& text) { m_r.Log << kPrefix + text; }

    // Logs the decision and lists the entry with the key when offered and built.
    void Offer(bool offered, const char* key) {
        const Listing* listing = Find(key);
        const QString what = QString::fromLatin1(listing ? listing->Choice.Kind : key);
        if (!offered) {
            Log(QStringLiteral("did not add %1 measurement").arg(what));
            return;
        }
        if (!listing || !listing->Built) {
            Log(QStringLiteral("%1 measurement is not available in this build").arg(what));
            return;
        }
        const ModeChoice& c = listing->Choice;
        m_r.Entries.push_back(Entry{QString::fromLatin1(c.Key), QString::fromLatin1(c.Caption), QString::fromLatin1(c.Icon),
                                    QString::fromLatin1(c.Description)});
        Log(QStringLiteral("added %1 measurement").arg(what));
    }

private:
    const Listing* Find(const char* key) const {
        for (const Listing& l : m_catalogue)
            if (qstrcmp(l.Choice.Key, key) == 0) return &l;
        return nullptr;
    }

    Result& m_r;
    const Catalogue& m_catalogue;
};

} // namespace

Result Build(const Inputs& in, const Catalogue& catalogue) {
    Result r;
    ListBuilder list(r, catalogue);
    const bool card = in.CardType != kNoCard;
    const bool micro = in.MicroscopePresent;
    const bool otherRaman = !in.RamanPresent || in.RamanTypeSetting != 0;

    // A Raman microscope of type 1 standing in for a monochromator is no monochromator, and
    // it clears what an earlier device had found.
    bool fMonoPresent = false;
    for (int i = 0; i < 3; ++i) {
        const Device& d = in.Monos[size_t(i)];
        if (d.Valid && d.Connector == kRamanConnector && in.CelvistaRamanType == 1)
            fMonoPresent = false;
        else
            fMonoPresent = fMonoPresent || d.Valid;
        list.Log(QStringLiteral("device check, fMonoPresent = %1, i = %2").arg(TF(fMonoPresent)).arg(i + 1));
    }

    list.Offer(card && !(micro && otherRaman), "TCSPC");
    list.Offer(card && !micro, "ANI");
    const bool ssFirst = in.CardType == kHubTDCCard && fMonoPresent;
    list.Offer(ssFirst, "SS");

    list.Offer(micro && card && otherRaman, "MICROSCOPE_SINGLE_TCSPC");
    if (micro && card) {
        list.Offer(true, "MICROSCOPE_SCANNING_TCSPC");
        list.Offer(in.LaserConnected && in.FRAPActivate, "MICROSCOPE_FRAP");
        list.Offer(in.CardType == kHubTDCCard && in.HubBTypeBiPresent, "MICROSCOPE_FAST_SCANNING_TCSPC");
    } else {
        list.Log(QStringLiteral("did not add microscope mapping measurements"));
    }

    list.Offer(fMonoPresent && card, "TRES");
    if (in.Present6602) {
        list.Log(QStringLiteral("6602 present"));
        list.Offer(true, "MCS");
        if (fMonoPresent) {
            if (ssFirst)
                list.Log(QStringLiteral("Steady State measurement already added"));
            else
                list.Offer(true, "SS");
            list.Offer(in.ShowGSSMode, "GSS");
        }
        list.Offer((in.CardType == 1 || in.InDesignEnvironment) && in.HubPresent && in.BrevitaPresent, "SCANTCSPC");
    } else {
        list.Log(QStringLiteral("6602 not present, did not add MCS, Steady State, GSS or Sequential TCSPC measurements"));
    }

    list.Log(QStringLiteral("checking for P7886/P7887/P7888..."));
    r.FastMCSMode = 0;
    QString card7886;
    if (in.P7886Present) {
        r.FastMCSMode = 1;
        card7886 = QStringLiteral("P7886");
    } else if (in.P7888Present) {
        r.FastMCSMode = 3;
        card7886 = QStringLiteral("P7888");
    } else if (in.P7887Present) {
        r.FastMCSMode = 2;
        card7886 = QStringLiteral("P7887");
    }
    if (r.FastMCSMode != 0) {
        list.Log(QStringLiteral("%1 present, adding Fast MCS measurement").arg(card7886));
        list.Offer(true, "FMCS");
        if (micro) {
            list.Offer(true, "MICROSCOPE_SINGLE_FASTMCS");
            list.Offer(true, "MICROSCOPE_SCANNING_FASTMCS");
        }
    }
    list.Log(QStringLiteral("P7886/P7887/P7888 check OK"));

    list.Offer(in.MCSSupported, "MCA3MCS");
    list.Offer(card && in.TurretValid, "TURRETSCAN");
    list.Offer(in.HubPresent && in.MRVIsPresent, "MRVSCAN");
    list.Offer(in.TempControlPresent, "TEMPSCAN");
    return r;
}

QString InitialDescription() {
    return QStringLiteral("Time Correlated Single Photon Counting - Measure up to sixteen discrete curves using the TCSPC technique.");
}

Inputs ReadInputs(const Surroundings& s) {
    Inputs in;
    if (s.Card) {
        in.CardType = s.Card->cardType();
        in.MCSSupported = s.Card->MCSSupported();
    }
    in.MicroscopePresent = MGlobals::GetSettingBool(QStringLiteral("Settings\\Microscope"), QStringLiteral("MicroscopePresent"), false);
    in.RamanPresent = MGlobals::GetSettingBool(QStringLiteral("Settings\\Raman"), QStringLiteral("Present"), false);
    in.RamanTypeSetting = qint32(Vb::Val(MGlobals::GetSetting(QStringLiteral("Kestrova"), QStringLiteral("Settings\\Raman"),
                                                               QStringLiteral("RamanType"), 0)));
    for (int i = 0; i < 3; ++i) {
        Device& d = in.Monos[size_t(i)];
        d.Valid = s.Devices && s.Devices->Valid(i + 1);
        d.Connector = d.Valid ? s.Devices->Connector(i + 1) : 0;
    }
    in.CelvistaRamanType = s.Celvista ? s.Celvista->RamanType() : 0;
    in.TurretValid = s.Devices && s.Devices->Valid(kTurretFunction);
    in.LaserConnected = s.Tavorin && s.Tavorin->fConnected();
    in.FRAPActivate = MGlobals::GetSettingBool(QStringLiteral("Settings\\FRAP"), QStringLiteral("Activate"), false);
    in.HubBTypeBiPresent = MGlobals::GetSettingBool(QStringLiteral("DAQCard\\HubB"), QStringLiteral("TypeBiPresent"), false);
    in.Present6602 = MGlobals::GetSettingBool(QStringLiteral("Settings"), QStringLiteral("6602Present"), false);
    in.ShowGSSMode = MGlobals::GetSettingBool(QStringLiteral("Settings"), QStringLiteral("ShowGSSMode"), false);
    in.P7886Present = MGlobals::GetSettingBool(QStringLiteral("Settings"), QStringLiteral("P7886Present"), false);
    in.P7888Present = MGlobals::GetSettingBool(QStringLiteral("Settings"), QStringLiteral("P7888Present"), false);
    in.P7887Present = MGlobals::GetSettingBool(QStringLiteral("Settings"), QStringLiteral("P7887Present"), false);
    in.InDesignEnvironment = MGlobals::InDesignEnvironment();
    in.HubPresent = s.Hub && s.Hub->HubPresent();
    in.BrevitaPresent = in.HubPresent && s.Hub->BrevitaPresent();
    in.MRVIsPresent = in.HubPresent && s.Hub->MRV_IsPresent();
    in.TempControlPresent = s.TempControl && s.TempControl->InitOK();
    return in;
}

} // namespace NewMeasurementRule
