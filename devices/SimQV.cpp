#include "SimQV.h"
#include "CRQConfig.h"
#include "Clock.h"
#include "SimQuorvane.h"
#include "SimulationSettings.h"

using namespace Quorvane;

namespace SimQV {

namespace {

// The bandpass a monochromator passes: the width at its first installed slit; none for a
// monochromator without slits (it passes the model's reference bandpass).
std::optional<double> Bandpass(const SimDeviceEntry& mono) {
    if (mono.SlitLocations.isEmpty()) return std::nullopt;
    const int location = mono.SlitLocations.first();
    return mono.SlitWidths.value(location, mono.SlitWidth);
}

} // namespace

Sim::SimEmission EmissionFromSettings() { return SimulationSettings::Emission(); }

Sim::SimLightPath HeldPath(const SimQuorvaneLibrary& library, const CRQConfig& config) {
    Sim::SimLightPath path;
    const SimDeviceEntry* ex = config.MonoPresent(0) ? library.State(config.GetMonoID(0)) : nullptr;
    const SimDeviceEntry* em = config.MonoPresent(1)   ? library.State(config.GetMonoID(1))
                               : config.MonoPresent(2) ? library.State(config.GetMonoID(2))
                                                       : nullptr;
    if (ex) {
        path.ExcitationNm = ex->Wavelength;
        path.ExcitationSlitNm = Bandpass(*ex);
    }
    if (em) {
        path.EmissionNm = em->Wavelength;
        path.EmissionSlitNm = Bandpass(*em);
    }
    // The program opens and closes every monochromator's shutter together; one closed blocks.
    for (const SimDeviceEntry* mono : {ex, em})
        if (mono && !mono->ShutterOpen) path.ShutterOpen = false;
    return path;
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
            const Sim::SimLightPath path = HeldPath(*lib, *config);
            // The reference channel sees the lamp through the excitation monochromator and the
            // shutter, before the sample: closed, it reads the dark counts its offset removes.
            if (config->GetSCDID(1) == id) return model.ReferenceRate(path);
            return model.CountRate(path);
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
