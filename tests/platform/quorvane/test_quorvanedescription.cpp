// The simulated spectrometer's description file: the demonstration file reads whole, and every
// kind of bad file is refused with a message that names the file and the fault.
#include "SimQuorvane.h"
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Quorvane;

TEST(QuorvaneDescription, DemonstrationFileReadsWhole) {
    const SimQuorvaneDescription d = SimQuorvaneDescription::Read(QStringLiteral(":/quorvane/Quorvane.json"));
    // Entries in Configs and Slots keep the order they have in the file, so index 1 is the second
    // slot of Config1. That slot's Slot 5, Kind 2 and Device Mono2 are the same triple the browser
    // test later reads back through SlotProperty.
    ASSERT_EQ(d.Configs.size(), 2);
    EXPECT_EQ(d.Configs[0].Id, QStringLiteral("Config1"));
    EXPECT_EQ(d.Configs[0].Devices.size(), 8);
    ASSERT_EQ(d.Configs[0].Slots.size(), 4);
    EXPECT_EQ(d.Configs[0].Slots[1].Slot, 5);
    EXPECT_EQ(d.Configs[0].Slots[1].Kind, 2);
    EXPECT_EQ(d.Configs[0].Slots[1].Device, QStringLiteral("Mono2"));

    // Find returns a pointer to the entry with that id, or nullptr for an unknown id. The
    // unchecked dereferences below rely on Mono3, FW1, SCD_S and Mopol2 all being described; if
    // one were missing, the test would crash instead of failing.
    const SimDeviceEntry* mono = d.Find(QStringLiteral("Mono1"));
    ASSERT_NE(mono, nullptr);
    EXPECT_EQ(mono->Kind, DeviceKind::Monochromator);
    EXPECT_EQ(mono->Name, QStringLiteral("Excitation Mono"));
    EXPECT_EQ(mono->Number, 1);
    EXPECT_EQ(mono->Port, 3);
    EXPECT_DOUBLE_EQ(mono->WavelengthMin, 200);
    EXPECT_DOUBLE_EQ(mono->WavelengthMax, 950);
    EXPECT_DOUBLE_EQ(mono->Wavelength, 350);
    // The trailing zero is kept as a turret position rather than dropped. The simulator test
    // refuses MoveToTurret(2) as an empty position.
    EXPECT_EQ(mono->Gratings, (QVector<double>{1200, 600, 0}));
    EXPECT_EQ(mono->SlitLocations, (QVector<int>{0, 1}));
    EXPECT_DOUBLE_EQ(mono->MoveTimeMs, 400);
    EXPECT_FALSE(mono->Absent);
    EXPECT_TRUE(d.Find(QStringLiteral("Mono3"))->Absent);
    EXPECT_EQ(d.Find(QStringLiteral("FW1"))->Positions.size(), 6);
    EXPECT_EQ(d.Find(QStringLiteral("SCD_S"))->DeviceType, DeviceTypeUsbDetector);
    EXPECT_TRUE(d.Find(QStringLiteral("Mopol2"))->Out);
    EXPECT_EQ(d.Find(QStringLiteral("nothing")), nullptr);
}

// The FAIL line is reached only if Read returns normally. Otherwise the message must begin with
// the exact path given, followed by "cannot be read".
TEST(QuorvaneDescription, MissingFileNamesThePath) {
    try {
        SimQuorvaneDescription::Read(QStringLiteral("/nonexistent/quorvane.json"));
        FAIL() << "a missing file was read";
    } catch (const QuorvaneError& e) {
        EXPECT_TRUE(e.Text().startsWith(QStringLiteral("/nonexistent/quorvane.json: cannot be read"))) << e.what();
    }
}

// Each case hands Parse raw bytes under the name bad.json. It demands a QuorvaneError whose text
// starts with that name plus ": " and contains the fault phrase somewhere. Matching by substring
// lets messages carry extra detail, such as an offset or a device index, without breaking the
// test.
TEST(QuorvaneDescription, BadFilesAreRefusedWithTheFault) {
    struct Case {
        const char* text;
        const char* fault;
    };
    // The cases run from the outside in: JSON syntax, where empty and cut input both report an
    // offset; then the top-level shape; then each device's id, kind and duplicate ids; then field
    // types and ranges; then rules for each kind; then configurations and their slots. Devices are
    // numbered from 1 in messages, so the first list element is "device 1". Numbers are judged in
    // stages: 1.5 is not whole, 1e83 is out of range, and 1e40 inside a list is reported as not
    // whole.
    const Case cases[] = {
        {"", "offset"},
        {"{\"devices\": [", "offset"},
        {"[1, 2]", "does not hold an object"},
        {"{\"devices\": 3}", "\"devices\" is not a list"},
        {"{\"devices\": [7]}", "device 1: not an object"},
        {"{\"devices\": [{\"kind\": \"ccd\"}]}", "\"id\" is missing"},
        {"{\"devices\": [{\"id\": \"\", \"kind\": \"ccd\"}]}", "\"id\" is empty"},
        {"{\"devices\": [{\"id\": \"A\", \"kind\": \"laser\"}]}", "unknown kind \"laser\""},
        {"{\"devices\": [{\"id\": \"A\", \"kind\": \"ccd\"}, {\"id\": \"A\", \"kind\": \"ccd\"}]}", "described twice"},
        {"{\"devices\": [{\"id\": \"A\", \"kind\": \"ccd\", \"number\": \"one\"}]}", "\"number\" is not a number"},
        {"{\"devices\": [{\"id\": \"A\", \"kind\": \"ccd\", \"number\": 1.5}]}", "not a whole number"},
        {"{\"devices\": [{\"id\": \"A\", \"kind\": \"ccd\", \"number\": 1e83}]}", "\"number\" is out of range"},
        {"{\"devices\": [{\"id\": \"M\", \"kind\": \"monochromator\", \"accessories\": [1e40]}]}", "not a whole number"},
        {"{\"devices\": [{\"id\": \"A\", \"kind\": \"ccd\", \"moveTimeMs\": 1e300}]}", "longer than an hour"},
        {"{\"devices\": [{\"id\": \"A\", \"kind\": \"ccd\", \"absent\": 1}]}", "\"absent\" is not true or false"},
        {"{\"devices\": [{\"id\": \"A\", \"kind\": \"ccd\", \"moveTimeMs\": -1}]}", "negative"},
        {"{\"devices\": [{\"id\": \"M\", \"kind\": \"monochromator\", \"wavelength\": [900, 200]}]}", "minimum above its maximum"},
        {"{\"devices\": [{\"id\": \"M\", \"kind\": \"monochromator\", \"wavelength\": [200]}]}", "a minimum and a maximum"},
        {"{\"devices\": [{\"id\": \"M\", \"kind\": \"monochromator\", \"wavelength\": [200, 900], \"position\": 1000}]}",
         "\"position\" lies outside"},
        {"{\"devices\": [{\"id\": \"M\", \"kind\": \"monochromator\", \"gratings\": [1200, \"x\"]}]}", "not a number"},
        {"{\"devices\": [{\"id\": \"M\", \"kind\": \"monochromator\", \"gratings\": [1200, 0], \"turret\": 1}]}",
         "not a mounted grating"},
        {"{\"devices\": [{\"id\": \"M\", \"kind\": \"monochromator\", \"slitLocations\": [6]}]}", "unknown slit location 6"},
        {"{\"devices\": [{\"id\": \"P\", \"kind\": \"polariser\", \"position\": 400}]}", "outside 0 to 360"},
        {"{\"devices\": [{\"id\": \"F\", \"kind\": \"filterwheel\"}]}", "needs \"positions\""},
        {"{\"devices\": [{\"id\": \"F\", \"kind\": \"filterwheel\", \"positions\": [\"0 Open\"], \"position\": 2}]}",
         "not one of the wheel's positions"},
        {"{\"configurations\": [{\"id\": \"C\", \"devices\": [\"Ghost\"]}]}", "not described: Ghost"},
        {"{\"devices\": [{\"id\": \"A\", \"kind\": \"ccd\"}], \"configurations\": [{\"id\": \"C\", \"devices\": [\"A\"], "
         "\"slots\": [{\"slot\": 1, \"kind\": 2, \"device\": \"B\"}]}]}",
         "holds a device not in the configuration"},
        {"{\"configurations\": [{\"id\": \"C\", \"slots\": [{\"device\": \"A\"}]}]}", "needs \"slot\" and \"kind\""},
    };
    // ADD_FAILURE, unlike FAIL, does not return, so an accepted case is reported and the remaining
    // cases still run.
    for (const Case& c : cases) {
        try {
            SimQuorvaneDescription::Parse(QByteArray(c.text), QStringLiteral("bad.json"));
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const QuorvaneError& e) {
            EXPECT_TRUE(e.Text().startsWith(QStringLiteral("bad.json: "))) << e.what();
            EXPECT_TRUE(e.Text().contains(QLatin1String(c.fault))) << c.text << " -> " << e.what();
        }
    }
}

// Absent top-level keys are not an error. Missing "devices" and "configurations" give empty lists,
// while a present but wrong-typed "devices", as in the cases above, is refused.
TEST(QuorvaneDescription, EmptyObjectIsAnInstrumentWithNothing) {
    const SimQuorvaneDescription d = SimQuorvaneDescription::Parse("{}", QStringLiteral("empty.json"));
    EXPECT_TRUE(d.Configs.isEmpty());
    EXPECT_TRUE(d.Devices.isEmpty());
}

// Every cut of the demonstration file is refused, never read half or crashed on.
TEST(QuorvaneDescription, TruncatedFilesNeverCrash) {
    // The bytes are read through QFile from the same resource path that Read uses, so the cuts
    // come from exactly the text the first test reads whole.
    QFile f(QStringLiteral(":/quorvane/Quorvane.json"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray whole = f.readAll();
    int refused = 0, tried = 0;
    // Prefix lengths 0, 7, 14 and so on are tried while n is below the size. The full file is
    // therefore never parsed here, and the empty prefix always is.
    for (int n = 0; n < whole.size(); n += 7, ++tried) {
        // Only QuorvaneError is caught. Any other exception escapes and fails the test, as does a
        // prefix that parses without throwing, because refused then falls short of tried.
        try {
            SimQuorvaneDescription::Parse(whole.left(n), QStringLiteral("cut.json"));
        } catch (const QuorvaneError&) {
            ++refused;
        }
    }
    EXPECT_EQ(refused, tried);   // a cut object is never whole
}
