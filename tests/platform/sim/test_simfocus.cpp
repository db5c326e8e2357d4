// How the focus lenses' positions shape the simulated sample's light.
#include "SimFocus.h"
#include <QHash>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Builds focus parameters from a fixed key map; any key missing from the map takes the fallback
// text that SimFocusFrom passes in, so unlisted keys keep their defaults.
Sim::SimFocusParameters From(const QHash<QString, QString>& keys) {
    return Sim::SimFocusFrom([&](const QString& key, const QString& fallback) { return keys.value(key, fallback); });
}

struct FactorCase {
    const char* Name;
    Sim::SimFocusPositions Positions;
    double Factor;
};

// Lets gtest print a failing case by its name instead of its raw bytes.
void PrintTo(const FactorCase& c, std::ostream* os) { *os << c.Name; }

class SimFocusFactor : public ::testing::TestWithParam<FactorCase> {};

TEST_P(SimFocusFactor, FollowsThePositions) {
    // Mount 1 focuses at 60 (width 40), mount 2 at 40 (width 20); 10 % of the light is left out of focus.
    const Sim::SimFocusParameters p = From({{"FocusPeakPercent1", "60"}, {"FocusWidthPercent1", "40"},
                                            {"FocusPeakPercent2", "40"}, {"FocusWidthPercent2", "20"},
                                            {"FocusFloor", "0.1"}});
    // Worked case: mount 1 at 80 is half its width of 40 from its peak at 60, and 0.55 is the
    // floor 0.1 plus half of the remaining 0.9.
    EXPECT_NEAR(Sim::FocusFactor(p, GetParam().Positions), GetParam().Factor, 1e-9);
}

// At -60 mount 1 sits 120, three widths of 40, from its peak at 60, so the factor is the floor
// plus 0.9 times a Gaussian of that width three widths out.
const double kFar = 0.1 + 0.9 * std::exp(-4.0 * std::log(2.0) * 9.0);   // three widths from the peak

INSTANTIATE_TEST_SUITE_P(
    Positions, SimFocusFactor,
    ::testing::Values(FactorCase{"no mount known", {}, 1.0},
                      FactorCase{"at the peak", {60.0, std::nullopt, std::nullopt, std::nullopt}, 1.0},
                      FactorCase{"half a width off is half way to the floor", {80.0, std::nullopt, std::nullopt, std::nullopt}, 0.55},
                      FactorCase{"far off is near the floor", {-60.0, std::nullopt, std::nullopt, std::nullopt}, kFar},
                      FactorCase{"two mounts multiply", {80.0, 50.0, std::nullopt, std::nullopt}, 0.55 * 0.55},
                      FactorCase{"an unset mount takes no part", {std::nullopt, 40.0, std::nullopt, std::nullopt}, 1.0}),
    [](const auto& info) {
        // Test names take only letters, digits and underscores, so every other character of the
        // case name becomes an underscore.
        std::string n = info.param.Name;
        for (char& c : n) if (!isalnum(static_cast<unsigned char>(c))) c = '_';
        return n;
    });

// Mount 3's peak is no number and its width is zero, and a floor of 2 is refused; each keeps its
// default, while mount 4's valid peak is taken.
TEST(SimFocusKeys, BadValuesFallBackToTheDefaults) {
    const Sim::SimFocusParameters d;
    const Sim::SimFocusParameters p = From({{"FocusPeakPercent3", "abc"}, {"FocusWidthPercent3", "0"}, {"FocusFloor", "2"},
                                            {"FocusPeakPercent4", "25"}});
    EXPECT_EQ(p.Mounts[2].PeakPercent, d.Mounts[2].PeakPercent);
    EXPECT_EQ(p.Mounts[2].WidthPercent, d.Mounts[2].WidthPercent);
    EXPECT_EQ(p.Floor, d.Floor);
    EXPECT_EQ(p.Mounts[3].PeakPercent, 25.0);
}

// Forget runs first because the positions are held between tests; mount numbers start at 1, so
// mount 2 shows at index 1.
TEST(SimFocusState, KeepsWhatTheHubReportedUntilForgotten) {
    Sim::FocusState::Forget();
    Sim::FocusState::SetPosition(2, 35.0);
    Sim::FocusState::SetPosition(5, 10.0);   // no such mount
    const Sim::SimFocusPositions p = Sim::FocusState::Positions();
    EXPECT_FALSE(p[0]);
    ASSERT_TRUE(p[1]);
    EXPECT_EQ(*p[1], 35.0);
    Sim::FocusState::Forget();
    EXPECT_FALSE(Sim::FocusState::Positions()[1]);
}

} // namespace
