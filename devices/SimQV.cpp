#include "SimQV.h"
#include "CRQConfig.h"
#include "Clock.h"
#include "MGlobalsSettings.h"
#include "SimQuorvane.h"

using namespace Quorvane;

namespace SimQV {

namespace {

// The bandpass a monochromator passes: the width at its first installed slit; a monochromator
// without slits passes the model's reference bandpass.
double Bandpass(const SimDeviceEntry* mono, double reference) {
    if (!mono || mono->SlitLocations.isEmpty()) return reference;
    const int location = mono->SlitLocations.first();
    return mono->SlitWidths.value(location, mono->SlitWidth);
}

} // namespace

Sim::SimEmission EmissionFromSettings() {
    return Sim::SimEmissionFrom([](const QString& key, const QString& fallback) {
        return MGlobals::GetSetting(QStringLiteral("Kestrova"), QStringLiteral("Simulation"), key, fallback);
    });
}

void InstallEmission(SimQuorvaneLibrary& library, const Sim::SimEmission& model) {
    SimQuorvaneLibrary* lib = &library;
    QStringList channels;
    // Every detector channel the library knows.
    std::unique_ptr<ConfigBrowser> browser = library.CreateConfigBrowser();
    browser->Load();
    QString name;
    for (QString id = browser->FirstId(DeviceKind::DetectorChannel, &name); !id.isEmpty();
         id = browser->NextId(DeviceKind::DetectorChannel, &name))
        channels.append(id);
    for (const QString& id : channels) {
        const double fixed = lib->State(id) ? lib->State(id)->Signal : 0.0;
        library.SetSignalSource(id, [lib, id, model, fixed] {
            const CRQConfig* config = CRQConfig::Current();
            if (!config || config->SelectedConfig() < 0) return fixed;
            const SimDeviceEntry* ex = config->MonoPresent(0) ? lib->State(config->GetMonoID(0)) : nullptr;
            const SimDeviceEntry* em = config->MonoPresent(1)   ? lib->State(config->GetMonoID(1))
                                       : config->MonoPresent(2) ? lib->State(config->GetMonoID(2))
                                                                : nullptr;
            const double exSlit = Bandpass(ex, model.ReferenceSlitNm);
            if (config->GetSCDID(1) == id) return model.ReferenceRate(exSlit);
            const double exNm = ex ? ex->Wavelength : model.AbsorptionPeakNm;
            const double emNm = em ? em->Wavelength : model.EmissionPeakNm;
            return model.CountRate(exNm, emNm, exSlit, Bandpass(em, model.ReferenceSlitNm));
        });
    }
}

std::unique_ptr<CQV> Make(CQV::Surroundings links) {
    auto library = std::make_shared<SimQuorvaneLibrary>(SimQuorvaneDescription::Read(QLatin1String(DemoSpectrometerPath)),
                                                        [] { return Clock::Current().MonotonicMs(); });
    InstallEmission(*library, EmissionFromSettings());
    links.Library = library;
    return std::make_unique<CQV>(std::move(links));
}

} // namespace SimQV
