// The simulated sample's steady-state emission: band shapes, slit scaling, dark counts and the
// settings it is read from.
#include "SimEmission.h"
#include <QHash>
#include <gtest/gtest.h>

using Sim::SimEmission;

TEST(SimEmission, CountRateFollowsBothBandsAndBothSlits) {
    SimEmission e;   // absorption 350 +/- 30, emission 450 +/- 35 (half widths), 2e5 at the peaks, 2 nm slits
    struct Case {
        double ex, em, exSlit, emSlit, expected;
    };
    const Case cases[] = {
        {350, 450, 2, 2, 50 + 2e5},         // both peaks
        {380, 450, 2, 2, 50 + 1e5},         // excitation half a width off: half
        {350, 415, 2, 2, 50 + 1e5},         // emission half a width off: half
        {380, 485, 2, 2, 50 + 0.5e5},       // both: a quarter
        {350, 450, 4, 2, 50 + 4e5},         // twice the excitation bandpass
        {350, 450, 4, 4, 50 + 8e5},         // both doubled: four times
        {350, 450, 0, 2, 50},               // a closed slit leaves the dark counts
        {350, 450, -1, 2, 50},
        {600, 450, 2, 2, 50 + 2e5 * SimEmission::Band(600, 350, 60)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ex << " " << c.em << " " << c.exSlit << " " << c.emSlit);
        EXPECT_NEAR(e.CountRate(c.ex, c.em, c.exSlit, c.emSlit), c.expected, 1e-6 * c.expected);
    }
    EXPECT_DOUBLE_EQ(e.ReferenceRate(4), 2e6);
    // The reference looks through the shutter: closed, only its dark counts remain.
    Sim::SimLightPath path;
    path.ExcitationSlitNm = 4;
    EXPECT_DOUBLE_EQ(e.ReferenceRate(path), 2e6);
    path.ShutterOpen = false;
    EXPECT_DOUBLE_EQ(e.ReferenceRate(path), 50);
}

TEST(SimEmission, SettingsOverrideTheDefaultsAndBadValuesKeepThem) {
    const QHash<QString, QString> stored{{"EmissionPeakNm", "520"},      {"EmissionFwhmNm", "0"},
                                         {"EmissionPeakCps", "1e4"},     {"EmissionReferenceSlitNm", "abc"},
                                         {"AbsorptionPeakNm", "-5"},     {"LampCps", "3000"}};
    const SimEmission e = Sim::SimEmissionFrom(
        [&stored](const QString& key, const QString& fallback) { return stored.value(key, fallback); });
    const SimEmission d;
    EXPECT_EQ(e.EmissionPeakNm, 520);
    EXPECT_EQ(e.EmissionFwhmNm, d.EmissionFwhmNm);   // a width of 0 is refused
    EXPECT_EQ(e.PeakCps, 1e4);
    EXPECT_EQ(e.ReferenceSlitNm, d.ReferenceSlitNm);
    EXPECT_EQ(e.AbsorptionPeakNm, d.AbsorptionPeakNm);
    EXPECT_EQ(e.LampCps, 3000);
}

// The light path's share of the sample's light, which the counting cards take as well: a
// monochromator that is not there passes its band's peak, one without slits the reference
// bandpass, and a closed shutter nothing.
TEST(SimEmission, TheLightPathPassesItsShareOfTheSampleAndNothingBehindAClosedShutter) {
    const SimEmission e;   // absorption 350 +/- 30, emission 450 +/- 35, 2 nm reference
    struct Case {
        const char* what;
        Sim::SimLightPath path;
        double expected;
    };
    const Case cases[] = {
        {"no optics", {}, 1.0},
        {"both on their peaks", {350.0, 450.0, 2.0, 2.0, true, {}, {}}, 1.0},
        {"excitation moved to 500 nm", {500.0, 450.0, 2.0, 2.0, true, {}, {}}, SimEmission::Band(500, 350, 60)},
        {"excitation alone, half a width off", {380.0, std::nullopt, std::nullopt, std::nullopt, true, {}, {}}, 0.5},
        {"no slits: the reference bandpass", {350.0, 450.0, std::nullopt, std::nullopt, true, {}, {}}, 1.0},
        {"wide slits", {350.0, 450.0, 4.0, 3.0, true, {}, {}}, 3.0},
        {"shutter closed", {350.0, 450.0, 2.0, 2.0, false, {}, {}}, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(e.Transmission(c.path), c.expected, 1e-9);
        EXPECT_NEAR(e.CountRate(c.path), e.DarkCps + e.PeakCps * c.expected, 1e-6 * e.PeakCps);
    }
    EXPECT_LT(SimEmission::Band(500, 350, 60), 1e-3) << "500 nm is far outside the absorption band";
}
