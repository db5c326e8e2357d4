// libFuzzer target for the simulated spectrometer's description reader: any bytes are read as a
// description. Whatever they hold, the reader answers a description or QuorvaneError, never a
// crash; and every device it accepts keeps its values inside the ranges it was given, since
// the simulation trusts them.
#include "SimQuorvane.h"
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace Quorvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    SimQuorvaneDescription d;
    try {
        d = SimQuorvaneDescription::Parse(bytes, QStringLiteral("fuzz"));
    } catch (const QuorvaneError&) {
        return 0;
    }
    for (const SimDeviceEntry& s : d.Devices) {
        bool ok = !s.Id.isEmpty() && d.Find(s.Id) == &s;
        if (s.Kind == DeviceKind::Monochromator)
            ok = ok && s.WavelengthMin <= s.Wavelength && s.Wavelength <= s.WavelengthMax && s.SlitMin <= s.SlitWidth &&
                 s.SlitWidth <= s.SlitMax && (s.Gratings.isEmpty() || s.Gratings.value(s.Turret) > 0);
        if (s.Kind == DeviceKind::Polariser) ok = ok && s.Degrees >= 0 && s.Degrees <= 360;
        if (s.Kind == DeviceKind::FilterWheel) ok = ok && s.Position >= 1 && s.Position <= s.Positions.size();
        if (!ok) abort();
    }
    for (const SimConfigEntry& c : d.Configs)
        for (const SimSlot& slot : c.Slots)
            if (!c.Devices.contains(slot.Device)) abort();
    return 0;
}

#ifdef QUORVANE_FUZZ_MAKE_SEED
// The seed: a small description with one device of every kind and a configuration with slots.
int main(int argc, char** argv) {
    if (argc < 2) return 1;
    static const char seed[] =
        "{\"configurations\":[{\"id\":\"C\",\"devices\":[\"M\",\"P\",\"F\",\"S\",\"X\"],"
        "\"slots\":[{\"slot\":1,\"kind\":2,\"device\":\"M\"},{\"slot\":9,\"kind\":1,\"device\":\"S\"}]}],"
        "\"devices\":[{\"id\":\"M\",\"kind\":\"monochromator\",\"wavelength\":[200,950],\"position\":350,"
        "\"slit\":[0,30],\"slitWidth\":2,\"slitLocations\":[0,1],\"gratings\":[1200,600,0],\"turret\":1,\"moveTimeMs\":400},"
        "{\"id\":\"P\",\"kind\":\"polariser\",\"position\":90,\"out\":true},"
        "{\"id\":\"F\",\"kind\":\"filterwheel\",\"positions\":[\"0 Open\",\"400 LP\"],\"position\":2},"
        "{\"id\":\"S\",\"kind\":\"detector\",\"type\":4,\"signal\":1000,\"absent\":true},"
        "{\"id\":\"X\",\"kind\":\"ccd\"}]}";
    FILE* f = fopen(argv[1], "wb");
    if (!f) return 1;
    fwrite(seed, 1, sizeof seed - 1, f);
    fclose(f);
    return 0;
}
#endif
