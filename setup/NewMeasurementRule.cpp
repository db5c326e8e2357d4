#include "NewMeasurementRule.h"
#include "CDAQCard.h"
#include "ICelvista.h"
#include "IDevices.h"
#include "IKVHub.h"
#include "ITavorin.h"
#include "ITempControl.h"
#include "MGlobalsRoutines.h"
#include "MGlobalsSettings.h"
#include "MeasurementCaptions.h"
#include "Vb.h"
#include <QHash>

namespace NewMeasurementRule {

namespace {

namespace K = MeasurementCaptions;

const QString kPrefix = QStringLiteral("FNewMeasurement.Form_Load: ");
constexpr qint32 kNoCard = 2;
constexpr qint32 kHubTDCCard = 4;
constexpr qint32 kTCSPCCurves = 16;   // curves one TCSPC measurement holds
constexpr qint32 kRamanConnector = 6;
constexpr qint32 kTurretFunction = 7;

QString TF(bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); }

// Collects the entries and the log; a kind this build cannot run is left out with a line
// saying so, whatever the instrument offers.
class ListBuilder {
public:
    ListBuilder(Result& r, const BuiltPredicate& built) : m_r(r), m_built(built) {}

    void Log(const QString& text) { m_r.Log << kPrefix + text; }

    // Logs the decision and lists the kind when offered and built.
    void Offer(bool offered, const QString& key, const QString& caption, const QString& icon, const QString& what) {
        if (!offered) {
            Log(QStringLiteral("did not add %1 measurement").arg(what));
            return;
        }
        if (m_built && !m_built(caption)) {
            Log(QStringLiteral("%1 measurement is not available in this build").arg(what));
            return;
        }
        m_r.Entries.push_back(Entry{key, caption, icon});
        Log(QStringLiteral("added %1 measurement").arg(what));
    }

private:
    Result& m_r;
    const BuiltPredicate& m_built;
};

} // namespace

Result Build(const Inputs& in, const BuiltPredicate& isBuilt) {
    Result r;
    ListBuilder list(r, isBuilt);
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

    list.Offer(card && !(micro && otherRaman), QStringLiteral("TCSPC"), K::Lifetime, QStringLiteral("TCSPC"),
               QStringLiteral("TCSPC"));
    list.Offer(card && !micro, QStringLiteral("ANI"), K::Anisotropy, QStringLiteral("ANI"), QStringLiteral("Anisotropy"));
    const bool ssFirst = in.CardType == kHubTDCCard && fMonoPresent;
    list.Offer(ssFirst, QStringLiteral("SS"), K::SteadyState, QStringLiteral("SS"), QStringLiteral("Steady State"));

    list.Offer(micro && card && otherRaman, QStringLiteral("MICROSCOPE_SINGLE_TCSPC"), K::TCSPCSinglePoint,
               QStringLiteral("MICROSCOPE_SINGLE_TCSPC"), QStringLiteral("Microscope single point TCSPC"));
    if (micro && card) {
        list.Offer(true, QStringLiteral("MICROSCOPE_SCANNING_TCSPC"), K::TCSPCMapping,
                   QStringLiteral("MICROSCOPE_SCANNING_TCSPC"), QStringLiteral("Microscope mapping TCSPC"));
        list.Offer(in.LaserConnected && in.FRAPActivate, QStringLiteral("MICROSCOPE_FRAP"), K::FRAPSinglePoint,
                   QStringLiteral("MICROSCOPE_SINGLE_TCSPC"), QStringLiteral("Microscope FRAP"));
        list.Offer(in.CardType == kHubTDCCard && in.HubBTypeBiPresent, QStringLiteral("MICROSCOPE_FAST_SCANNING_TCSPC"),
                   K::TCSPCFLIM, QStringLiteral("MICROSCOPE_SCANNING_TCSPC"), QStringLiteral("Microscope FLIM"));
    } else {
        list.Log(QStringLiteral("did not add microscope mapping measurements"));
    }

    list.Offer(fMonoPresent && card, QStringLiteral("TRES"), K::TRES, QStringLiteral("TRES"), QStringLiteral("TRES"));
    if (in.Present6602) {
        list.Log(QStringLiteral("6602 present"));
        list.Offer(true, QStringLiteral("MCS"), K::MCSLifetime, QStringLiteral("MCS"), QStringLiteral("MCS"));
        if (fMonoPresent) {
            if (ssFirst)
                list.Log(QStringLiteral("Steady State measurement already added"));
            else
                list.Offer(true, QStringLiteral("SS"), K::SteadyState, QStringLiteral("SS"), QStringLiteral("Steady State"));
            list.Offer(in.ShowGSSMode, QStringLiteral("GSS"), K::GatedSteadyState, QStringLiteral("SS"),
                       QStringLiteral("Gated Steady State"));
        }
        list.Offer((in.CardType == 1 || in.InDesignEnvironment) && in.HubPresent && in.BrevitaPresent,
                   QStringLiteral("SCANTCSPC"), K::SequentialTCSPC, QStringLiteral("SEQTCSPC"),
                   QStringLiteral("Sequential TCSPC"));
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
        list.Offer(true, QStringLiteral("FMCS"), K::FastMCS, QStringLiteral("MCS"), QStringLiteral("Fast MCS"));
        if (micro) {
            list.Offer(true, QStringLiteral("MICROSCOPE_SINGLE_FASTMCS"), K::FastMCSSinglePoint,
                       QStringLiteral("MICROSCOPE_SINGLE_TCSPC"), QStringLiteral("Microscope single point Fast MCS"));
            list.Offer(true, QStringLiteral("MICROSCOPE_SCANNING_FASTMCS"), K::FastMCSMapping,
                       QStringLiteral("MICROSCOPE_SCANNING_TCSPC"), QStringLiteral("Microscope mapping Fast MCS"));
        }
    }
    list.Log(QStringLiteral("P7886/P7887/P7888 check OK"));

    list.Offer(in.MCSSupported, QStringLiteral("MCA3MCS"), K::MCA3MCS, QStringLiteral("MCS"), QStringLiteral("MCA3 MCS"));
    list.Offer(card && in.TurretValid, QStringLiteral("TURRETSCAN"), K::TurretScan, QStringLiteral("TURRET"),
               QStringLiteral("Turret Scan"));
    list.Offer(in.HubPresent && in.MRVIsPresent, QStringLiteral("MRVSCAN"), K::MRVScan, QStringLiteral("MRV"),
               QStringLiteral("MRV Scan"));
    list.Offer(in.TempControlPresent, QStringLiteral("TEMPSCAN"), K::TempScan, QStringLiteral("TEMP"),
               QStringLiteral("Temperature Scan"));
    return r;
}

QString InitialDescription() {
    return QStringLiteral("Time Correlated Single Photon Counting - Measure up to sixteen discrete curves using the TCSPC technique.");
}

QString Description(const QString& key) {
    static const QHash<QString, QString> texts = {
        {QStringLiteral("TCSPC"), QStringLiteral("Lifetime - Measure up to ") + QString::number(kTCSPCCurves) +
                                      QStringLiteral(" discrete curves. Right-click in the Measurement Tree to add more plots.")},
        {QStringLiteral("ANI"), QStringLiteral("Anisotropy - Measure rotational correlation times.  This measurement "
                                               "requires polarisers and will automate motorised polariser mounts if connected (optional).")},
        {QStringLiteral("TRES"), QStringLiteral("TRES (Time Resolved Emission Spectra) - Generate a 3D dataset of counts vs time vs wavelength "
                                                "and take data slices at different time intervals to obtain time-resolved emission spectra.")},
        {QStringLiteral("SS"), QStringLiteral("Steady State - Measure discrete emission and/or excitation spectra.")},
        {QStringLiteral("TURRETSCAN"), QStringLiteral("Turret Scan - Perform a scan using the motorised sample turret.  Allows upto 4 separate samples to be "
                                                      "acquired.")},
        {QStringLiteral("MCS"), QStringLiteral("MCS - Multi Channel Scaling.")},
        {QStringLiteral("FMCS"), QStringLiteral("Fast MCS - Multi Channel Scaling using the P7886/P7887/P7888 DAQ card.")},
        {QStringLiteral("SCANTCSPC"), QStringLiteral("Sequential TCPSC - Acquire multiple TCSPC measurements with or without external synchronisation.")},
        {QStringLiteral("GSS"), QStringLiteral("GSS (Gated Steady State) - Steady state scan using pulsed excitation source and gated photon counting acquisition.")},
        {QStringLiteral("TEMPSCAN"), QStringLiteral("Temperature Scan - Perform sample measurements over a defined range of temperatures.")},
        {QStringLiteral("MCA3MCS"), QStringLiteral("MCA3 MCS - Multi Channel Scaling using the MCA3-FADC DAQ card.")},
        {QStringLiteral("MICROSCOPE_SINGLE_TCSPC"), QStringLiteral("Microscope TCSPC Lifetime - TCSPC for single point microscope application")},
        {QStringLiteral("MICROSCOPE_SCANNING_TCSPC"), QStringLiteral("Microscope TCSPC Lifetime - Multi point mapping microscope application")},
        {QStringLiteral("MICROSCOPE_FRAP"), QStringLiteral("Microscope FRAP - Single point FRAP measurement")},
        {QStringLiteral("MICROSCOPE_FAST_SCANNING_TCSPC"), QStringLiteral("Microscope TCSPC Lifetime - FLIM microscope application")},
        {QStringLiteral("MICROSCOPE_SINGLE_FASTMCS"), QStringLiteral("Microscope Fast MCS Lifetime - Fast MCS for single point microscope application")},
        {QStringLiteral("MICROSCOPE_SCANNING_FASTMCS"), QStringLiteral("Microscope Fast MCS Lifetime - Fast MCS for scanning microscope application")},
    };
    return texts.value(key);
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
