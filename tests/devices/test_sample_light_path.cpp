// The light path the simulated sample sees, read from the device registry: the excitation
// monochromator, the first emission monochromator there is, their bandpasses where they have
// slits, and the shutter.
#include "FakeDevices.h"
#include "SampleLightPath.h"
#include <gtest/gtest.h>

namespace {

using EConnectorValues::ConnectorHub;
using EConnectorValues::ConnectorMCBox;
using EConnectorValues::ConnectorQV;

// Registers a monochromator at a whole-nanometre position. It returns the registry's own entry, so
// a test can then set its slits, slit width and shutter.
FakeDevices::Device& Mono(FakeDevices& devices, qint32 df, qint32 connector, qint32 nm) {
    return devices.Register(df, connector, DevicePos::Integer(nm));
}

TEST(SampleLightPath, ReadsTheExcitationAndTheFirstEmissionMonochromatorWithTheirSlitsAndTheShutter) {
    {
        SCOPED_TRACE("spectrometer: both monochromators with slits, shutter open");
        FakeDevices devices;
        for (qint32 df : {1, 2}) {
            FakeDevices::Device& d = Mono(devices, df, ConnectorQV, df == 1 ? 500 : 450);
            d.Slits = true;
            d.Slit = df == 1 ? 4.0 : 2.0;
            d.Shutter = EShutter::ShutterOpen;
        }
        // The fields are, in order: excitation wavelength, emission wavelength, excitation and
        // emission bandpass, shutter open, and the two polariser angles.
        EXPECT_EQ(SampleLightPath::Read(devices), (Sim::SimLightPath{500.0, 450.0, 4.0, 2.0, true, std::nullopt, std::nullopt}));
        // Closing device 2's shutter alone makes the path read as closed.
        devices.D(2).Shutter = EShutter::ShutterClosed;
        EXPECT_FALSE(SampleLightPath::Read(devices).ShutterOpen);
    }
    {
        SCOPED_TRACE("hub: no slits, the second emission monochromator, a shutter on auto");
        FakeDevices devices;
        Mono(devices, 1, ConnectorHub, 340).Shutter = EShutter::ShutterAuto;
        Mono(devices, 3, ConnectorHub, 600).Shutter = EShutter::ShutterAuto;
        // With no device 2, device 3 supplies the emission wavelength. ShutterAuto counts as open,
        // and with no slits both bandpasses are empty.
        EXPECT_EQ(SampleLightPath::Read(devices), (Sim::SimLightPath{340.0, 600.0, std::nullopt, std::nullopt, true, std::nullopt, std::nullopt}));
    }
    {
        SCOPED_TRACE("motor box: no shutter at all");
        FakeDevices devices;
        Mono(devices, 1, ConnectorMCBox, 350);   // its shutter reads -1, as the registry answers for the box
        // A shutter reading of -1 still gives ShutterOpen true, and only the excitation wavelength
        // is filled.
        EXPECT_EQ(SampleLightPath::Read(devices), (Sim::SimLightPath{350.0, std::nullopt, std::nullopt, std::nullopt, true, std::nullopt, std::nullopt}));
    }
    {
        SCOPED_TRACE("polarisers: their angles while they are in the beam");
        FakeDevices devices;
        // Devices 4 and 5 are the excitation and emission polarisers. Their Single positions
        // become the angles in degrees while each is in the beam.
        devices.Register(4, ConnectorQV, DevicePos::Single(90.0f));
        devices.Register(5, ConnectorQV, DevicePos::Single(0.0f));
        Sim::SimLightPath path = SampleLightPath::Read(devices);
        EXPECT_EQ(path.ExcitationPolariserDeg, std::optional<double>(90.0));
        EXPECT_EQ(path.EmissionPolariserDeg, std::optional<double>(0.0));
        devices.D(4).MopolIn = false;
        path = SampleLightPath::Read(devices);
        EXPECT_FALSE(path.ExcitationPolariserDeg.has_value()) << "moved out of the beam";
        EXPECT_TRUE(path.EmissionPolariserDeg.has_value());
    }
    {
        SCOPED_TRACE("no optics");
        FakeDevices devices;
        // An empty registry gives a default-constructed path.
        EXPECT_EQ(SampleLightPath::Read(devices), Sim::SimLightPath{});
    }
}

} // namespace
