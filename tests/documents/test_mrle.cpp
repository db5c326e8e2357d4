/*
 * Tests the MRLE byte coder and its float-curve wrappers. Fixed cases pin the stored form exactly:
 * a run of three equal bytes is followed by a count byte of further copies, up to 255, and longer
 * runs split into pieces of 258 bytes. Further tests check the channel count of decoded curves,
 * exact round trips of random histograms, bounded decoding of arbitrary bytes, and that the code
 * keeps the input's lower bound.
 */
#include "TestMain.h"
#include "MRLE.h"
#include <gtest/gtest.h>
#include <random>

namespace {
// Wraps a plain vector as a VbArray whose first index defaults to 1, the bound the coder is
// expected to carry over.
VbArray<uint8_t> ArrayOf(std::vector<uint8_t> v, qint32 first = 1) { return VbArray<uint8_t>::FromVector(std::move(v), first); }
std::vector<uint8_t> Repeat(uint8_t b, size_t n) { return std::vector<uint8_t>(n, b); }
}

struct RleCase { const char* name; std::vector<uint8_t> plain; std::vector<uint8_t> coded; };
// Lets gtest show the case name in failure messages and test names instead of dumping both byte
// vectors.
void PrintTo(const RleCase& c, std::ostream* os) { *os << c.name; }

class MrleCodes : public ::testing::TestWithParam<RleCase> {};

TEST_P(MrleCodes, EncodesToTheStoredFormAndDecodesBack) {
    const auto& c = GetParam();
    const auto coded = MRLE::EncodeBytes(ArrayOf(c.plain));
    EXPECT_EQ(coded.Values(), c.coded);
    // The code starts at 1 because the input built by ArrayOf does.
    EXPECT_EQ(coded.LBound(), 1);
    EXPECT_EQ(MRLE::DecodeBytes(coded).Values(), c.plain);
}

// fullPieceThenOne: 259 = 3 + 255 (count 0xFF) + one byte, too short to start another run, so it
// is stored bare. fullPieceThenThree: 261 = 258 + 3, and the second run gets count 0.
INSTANTIATE_TEST_SUITE_P(StoredForm, MrleCodes, (::testing::Values(
    RleCase{"mixed", {1, 2, 2, 3, 3, 3, 3}, {1, 2, 2, 3, 3, 3, 1}},
    RleCase{"three", {5, 5, 5}, {5, 5, 5, 0}},
    RleCase{"fullPieceThenOne", Repeat(0xAA, 259), {0xAA, 0xAA, 0xAA, 0xFF, 0xAA}},
    RleCase{"fullPieceThenThree", Repeat(7, 261), {7, 7, 7, 0xFF, 7, 7, 7, 0}},
    RleCase{"exactPiece", Repeat(9, 258), {9, 9, 9, 0xFF}},
    RleCase{"twoOnes", {0, 0, 0x80, 0x3F, 0, 0, 0x80, 0x3F}, {0, 0, 0x80, 0x3F, 0, 0, 0x80, 0x3F}},
    RleCase{"runAfterRun", {4, 4, 4, 4, 6, 6, 6}, {4, 4, 4, 1, 6, 6, 6, 0}})),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Mrle, ZeroCurveOf1024ChannelsCodesTo64Bytes) {
    VbArray<float> curve(1, 1024);
    const auto coded = MRLE::CompressSingles(curve);
    std::vector<uint8_t> expected;
    // The curve is 4096 zero bytes. Fifteen pieces of 258 take 3870, leaving 226 = 3 + 223 (0xDF),
    // so the code is 16 groups of 4 bytes.
    for (int i = 0; i < 15; ++i) expected.insert(expected.end(), {0, 0, 0, 0xFF});
    expected.insert(expected.end(), {0, 0, 0, 0xDF});
    EXPECT_EQ(coded.Values(), expected);

    // The decoded length sets the channel count here, not the 4096 passed in, as the upper bound
    // of 1024 shows.
    const auto back = MRLE::DecompressSingles(coded, 4096);
    EXPECT_EQ(back.LBound(), 1);
    EXPECT_EQ(back.UBound(), 1024);
}

TEST(Mrle, EmptyCodeGivesZeroCurveOfCardSize) {
    const auto curve = MRLE::DecompressSingles(VbArray<uint8_t>(), 4096);
    ASSERT_EQ(curve.LBound(), 1);
    ASSERT_EQ(curve.UBound(), 4096);
    for (float v : curve) ASSERT_EQ(v, 0.f);
}

TEST(Mrle, RandomHistogramsRoundTripExactly) {
    std::mt19937 rng(42);
    for (int trial = 0; trial < 50; ++trial) {
        // Lengths run from 1 to 5000 channels. Exact equality also checks the bit patterns of the
        // small fractional values.
        VbArray<float> curve(1, 1 + static_cast<qint32>(rng() % 5000));
        for (float& v : curve) {
            // Mostly empty channels, some counts and occasional odd values.
            const auto r = rng() % 10;
            v = r < 6 ? 0.f : r < 9 ? static_cast<float>(rng() % 300) : std::ldexp(static_cast<float>(rng()), -20);
        }
        const auto back = MRLE::DecompressSingles(MRLE::CompressSingles(curve), 1);
        ASSERT_EQ(back, curve) << "trial " << trial;
    }
}

TEST(Mrle, DecodingArbitraryBytesNeverOverrunsAndIsBounded) {
    // Codes not produced by the coder (damaged working store) must decode without fault:
    // each count byte expands to at most 255 copies.
    std::mt19937 rng(7);
    for (int trial = 0; trial < 200; ++trial) {
        std::vector<uint8_t> junk(rng() % 300);
        // Bytes drawn from only three values make runs and count bytes frequent.
        for (auto& b : junk) b = static_cast<uint8_t>(rng() % 3);
        const auto out = MRLE::DecodeBytes(ArrayOf(junk));
        // A loose bound: a count byte adds at most 255 copies, so the output can't reach 256 bytes
        // per input byte.
        ASSERT_LE(out.Count(), static_cast<qint32>(junk.size()) * 256);
    }
    // A code that ends after three equal bytes (count missing) just stops.
    EXPECT_EQ(MRLE::DecodeBytes(ArrayOf({5, 5, 5})).Values(), (std::vector<uint8_t>{5, 5, 5}));
}

TEST(Mrle, CodeKeepsTheCurvesFirstIndex) {
    VbArray<float> curve(1, 8);
    EXPECT_EQ(MRLE::CompressSingles(curve).LBound(), 1);
    // Ten ones code to 1,1,1,7, which is four bytes indexed 0..3, like the zero-based input.
    const auto zeroBased = MRLE::EncodeBytes(ArrayOf(Repeat(1, 10), 0));
    EXPECT_EQ(zeroBased.LBound(), 0);
    EXPECT_EQ(zeroBased.UBound(), 3);
}
