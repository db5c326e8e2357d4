/*
 * Fills a simulated light path from the registered devices: monochromator wavelengths and slit
 * widths, the angles of polarisers in the beam, and a closed shutter from any of functions 1 to 3.
 */
#include "SampleLightPath.h"
#include "IDevices.h"

namespace SampleLightPath {

Sim::SimLightPath Read(IDevices& devices) {
    Sim::SimLightPath path;
    const auto mono = [&devices](qint32 df, std::optional<double>& nm, std::optional<double>& slit) {
        nm = devices.Pos(df);
        // Without slits the bandpass stays empty rather than zero.
        if (devices.HasSlits(df)) slit = devices.SlitSize(df);
    };
    if (devices.Valid(1)) mono(1, path.ExcitationNm, path.ExcitationSlitNm);
    if (devices.Valid(2)) mono(2, path.EmissionNm, path.EmissionSlitNm);
    else if (devices.Valid(3)) mono(3, path.EmissionNm, path.EmissionSlitNm);
    const Polarisers polarisers = ReadPolarisers(devices);
    path.ExcitationPolariserDeg = polarisers.ExcitationDeg;
    path.EmissionPolariserDeg = polarisers.EmissionDeg;
    // All three are checked, even when both 2 and 3 are registered and only 2 gives the emission.
    for (qint32 df = 1; df <= 3; ++df)
        if (devices.Valid(df) && devices.Shutter(df) == EShutter::ShutterClosed) path.ShutterOpen = false;
    return path;
}

Polarisers ReadPolarisers(IDevices& devices) {
    // The polarisers that are in the beam (a spectrometer's can be moved out of it).
    Polarisers p;
    if (devices.Valid(4) && devices.IsMopolIn(4)) p.ExcitationDeg = devices.Pos(4);
    if (devices.Valid(5) && devices.IsMopolIn(5)) p.EmissionDeg = devices.Pos(5);
    return p;
}

}
