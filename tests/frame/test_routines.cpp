// General routines: numbers, bits and bytes, arrays and text, with their fatal reports.
#include "AppPaths.h"
#include "Cp1252.h"
#include "MGlobalsFatal.h"
#include "MGlobalsRoutines.h"
#include "ScriptedPrompt.h"
#include "TestHome.h"
#include "TestLog.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>
#include <cmath>

using namespace MGlobals;

namespace {

// Carries the code the process-end hook received; throwing it unwinds out of the fatal path, so
// the test keeps running and EXPECT_THROW can catch it.
struct ProcessEnded {
    int Code;
};

QStringList LogLines() { return TestLogLines(); }

// A private program folder, a scripted prompt and a process end that throws instead of exiting.
class RoutinesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without this hook a fatal report would end the whole test program instead of just the
        // call under test.
        SetProcessEndHook([](int code) { throw ProcessEnded{code}; });
    }
    // Clears the hook with an empty function so the throwing one does not outlive this fixture.
    void TearDown() override { SetProcessEndHook({}); }

    // Runs a call that must end in the fatal report and returns the log lines it wrote.
    template <typename F>
    QStringList ExpectFatal(F call)
    {
        // The fatal path shows one message box; its queued answer must be used up, which the
        // Pending check below confirms.
        prompt.QueueMsgBox(Ui::OK); // the "Fatal Error" box
        EXPECT_THROW(call(), ProcessEnded);
        EXPECT_EQ(prompt.Pending(), 0u);
        // The title is checked only when a box was shown, so an empty ask list does not index past
        // the end.
        if (!prompt.Asks().empty()) {
            EXPECT_EQ(prompt.LastAsk().Title, QStringLiteral("Fatal Error"));
        }
        return LogLines();
    }

    // Log lines carry text before " :Critical", so only the end of each line is compared.
    static bool HasLine(const QStringList& lines, const QString& tail)
    {
        for (const QString& l : lines)
            if (l.endsWith(tail))
                return true;
        return false;
    }

    TestHome home;
    Ui::ScriptedPrompt prompt;
};

// ---- ArithRound -------------------------------------------------------------------------------

TEST_F(RoutinesTest, ArithRoundOnDoubles)
{
    // Halves round away from zero (2.5 gives 3, -2.5 gives -3), and a carry can run through every
    // digit (99.95 at one place gives 100.0).
    struct Case { double v; qint16 n; double expected; };
    const Case cases[] = {
        {1.2345, 2, 1.23},
        {1.2351, 2, 1.24},
        {2.5, 0, 3.0},
        {-2.5, 0, -3.0},
        {0.196, 2, 0.2},
        {9.99, 1, 10.0},
        {-9.99, 1, -10.0},
        {99.95, 1, 100.0},
        {0.004, 2, 0.0},
        {1.5, 3, 1.5},       // fewer digits than n: unchanged
        {7.0, 2, 7.0},       // no point in the text
        {123456.785, 2, 123456.79},
        {1.5e-7, 2, 0.0},    // rounded on its decimal text, not on an exponent form
        {2.345e-5, 6, 2.3e-5},
    };
    for (const Case& c : cases) {
        const QVariant r = ArithRound(QVariant(c.v), c.n);
        // ASSERT stops at the first case whose result is no longer a double, since comparing its
        // value would mean nothing.
        ASSERT_EQ(r.typeId(), QMetaType::Double) << c.v;
        EXPECT_DOUBLE_EQ(r.toDouble(), c.expected) << c.v << " n=" << c.n;
    }
    // -0.004 rounded to two places is zero, and the result must be +0, not -0.
    EXPECT_FALSE(std::signbit(ArithRound(QVariant(-0.004), 2).toDouble())) << "no negative zero";
    // Valid input must never show a message box.
    EXPECT_TRUE(prompt.Asks().empty());
}

TEST_F(RoutinesTest, ArithRoundKeepsFloatAndTextTypes)
{
    // A float stays a float, so the check compares exactly against 1.23f rather than a double.
    QVariant f = ArithRound(QVariant(1.2345f), 2);
    ASSERT_EQ(f.typeId(), QMetaType::Float);
    EXPECT_EQ(f.toFloat(), 1.23f);
    f = ArithRound(QVariant(0.196f), 2);
    EXPECT_EQ(f.toFloat(), 0.2f);

    struct Case { const char* text; qint16 n; const char* expected; };
    // Text that gets rounded keeps n decimals ("0.196" gives "0.20", "1.204" gives "1.20"). Text
    // with n or fewer decimals is returned as it stands ("12.5" at three places, "7"). "-0.4"
    // loses its sign, and ".5" rounds up to "1".
    const Case cases[] = {
        {"7", 2, "7"},
        {"1.2345", 2, "1.23"},
        {"1.2351", 2, "1.24"},
        {"2.5", 0, "3"},
        {"-2.5", 0, "-3"},
        {"0.196", 2, "0.20"},
        {"9.99", 1, "10.0"},
        {"1.204", 2, "1.20"},
        {"-0.4", 0, "0"},
        {".5", 0, "1"},
        {"12.5", 3, "12.5"},
    };
    for (const Case& c : cases) {
        const QVariant r = ArithRound(QVariant(QString::fromLatin1(c.text)), c.n);
        ASSERT_EQ(r.typeId(), QMetaType::QString) << c.text;
        EXPECT_EQ(r.toString(), QString::fromLatin1(c.expected)) << c.text << " n=" << c.n;
    }
    EXPECT_TRUE(prompt.Asks().empty());
}

// An integer is refused: the result is an invalid QVariant, and one OK-only box names the
// function.
TEST_F(RoutinesTest, ArithRoundRefusesOtherTypes)
{
    prompt.QueueMsgBox(Ui::OK);
    EXPECT_FALSE(ArithRound(QVariant(qint32(5)), 1).isValid());
    ASSERT_EQ(prompt.Asks().size(), 1u);
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("ArithRound function passed an invalid type!"));
    EXPECT_EQ(prompt.LastAsk().Style, Ui::OKOnly);
}

// Text that is not a number gives an invalid result and the type-mismatch box, not a fatal report.
TEST_F(RoutinesTest, ArithRoundOfTextThatIsNoNumberShowsTheError)
{
    prompt.QueueMsgBox(Ui::OK);
    EXPECT_FALSE(ArithRound(QVariant(QStringLiteral("ab.cde")), 1).isValid());
    ASSERT_EQ(prompt.Asks().size(), 1u);
    EXPECT_EQ(prompt.LastAsk().Text, QStringLiteral("Error: 13 -- Type mismatch"));
}

// ---- Numbers ------------------------------------------------------------------------------

TEST(MGlobalsNumbers, IsEven)
{
    // Negative values and values past 16 bits must both work.
    for (qint64 n : {0, 2, -4, 65536})
        EXPECT_TRUE(IsEven(n)) << n;
    for (qint64 n : {1, 7, -3, 65535})
        EXPECT_FALSE(IsEven(n)) << n;
}

TEST(MGlobalsNumbers, NumberOfDigits)
{
    struct Case { qint32 n; qint16 digits; };
    const Case cases[] = {
        {-5, 1}, {0, 1}, {1, 1}, {3, 1}, {4, 2}, {10, 2}, {31, 2}, {32, 3}, {316, 3}, {317, 4},
        {3162, 4}, {3163, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NumberOfDigits(c.n), c.digits) << c.n;
}

// Inputs below 1 give log10(1.01), and 1 gives log10(1.1), so the result is never minus infinity
// or NaN.
TEST(MGlobalsNumbers, Log10Guard)
{
    EXPECT_DOUBLE_EQ(MGlobals::Log10(0), std::log10(1.01));
    EXPECT_DOUBLE_EQ(MGlobals::Log10(-7), std::log10(1.01));
    EXPECT_DOUBLE_EQ(MGlobals::Log10(1), std::log10(1.1));
    EXPECT_DOUBLE_EQ(MGlobals::Log10(1000), 3.0);
    EXPECT_DOUBLE_EQ(PowerOfTen(3), 1000.0);
}

// 2 and 2.0 tie, and the first argument (the int) comes back from both functions. Mixed kinds are
// compared by value (1.5 against 2), and text by its order.
TEST(MGlobalsNumbers, MaxAndMinGiveTheFirstOnATie)
{
    EXPECT_EQ(MaxValue(3, 5), 5);
    EXPECT_EQ(MinValue(3, 5), 3);
    // A tie between values of different kinds shows which one came back.
    const QVariant a(qint32(2)), b(2.0);
    EXPECT_EQ(MaxValue(a, b).typeId(), QMetaType::Int);
    EXPECT_EQ(MinValue(a, b).typeId(), QMetaType::Int);
    EXPECT_EQ(MaxValue(QVariant(1.5), QVariant(qint32(2))).toInt(), 2);
    EXPECT_EQ(MinValue(QVariant(1.5), QVariant(qint32(2))).toDouble(), 1.5);
    EXPECT_EQ(MaxValue(QVariant(QStringLiteral("b")), QVariant(QStringLiteral("a"))).toString(), QStringLiteral("b"));
}

// 2000 draws from 3 to 6 must hit all four values, so both ends of the range are included.
TEST(MGlobalsNumbers, RandomIntegerStaysInItsRange)
{
    QSet<qint16> seen;
    for (int i = 0; i < 2000; ++i) {
        const qint16 r = RandomInteger(3, 6);
        ASSERT_GE(r, 3);
        ASSERT_LE(r, 6);
        seen.insert(r);
    }
    EXPECT_EQ(seen.size(), 4);
}

// Truncation goes toward zero: -3.9 gives -3, not -4.
TEST(MGlobalsNumbers, IntegerPartAndValueHelpers)
{
    EXPECT_EQ(IntegerPartOf(12.75), 12);
    EXPECT_EQ(IntegerPartOf(-3.9), -3);
    EXPECT_EQ(IntegerPartOf(0.5), 0);
    qint16 v = 10;
    // Both helpers change v in place: 10 + 5 - 2 = 13.
    AddToValue(v, 5);
    SubtractFromValue(v, 2);
    EXPECT_EQ(v, 13);
}

// ---- Bits and bytes -----------------------------------------------------------------------

TEST(MGlobalsBits, SetClearToggleTest)
{
    // Bit 0 is the least significant, so SetBit(7, 0x01) gives 0x81. Setting or clearing a bit
    // that already has that value leaves the byte unchanged.
    EXPECT_EQ(SetBit(0, 0x00), 0x01);
    EXPECT_EQ(SetBit(7, 0x01), 0x81);
    EXPECT_EQ(SetBit(3, 0x08), 0x08);
    EXPECT_EQ(ClearBit(7, 0xFF), 0x7F);
    EXPECT_EQ(ClearBit(2, 0x03), 0x03);
    EXPECT_EQ(ToggleBit(1, 0x03), 0x01);
    EXPECT_EQ(ToggleBit(1, 0x01), 0x03);
    EXPECT_EQ(TestBit(4, 0x10), 1);
    EXPECT_EQ(TestBit(4, 0xEF), 0);
    // Testing bit 8 gives 0 quietly, while setting it throws Overflow below.
    EXPECT_EQ(TestBit(8, 0xFF), 0);
    // A bit beyond the byte cannot be set.
    try {
        SetBit(8, 0);
        FAIL() << "no overflow";
    } catch (const AppError& e) {
        EXPECT_EQ(e.Number, VbErr::Overflow);
    }
}

TEST(MGlobalsBits, BytesOfIntegers)
{
    EXPECT_EQ(LowByte(0x1234), 0x34);
    EXPECT_EQ(HighByte(0x1234), 0x12);
    EXPECT_EQ(HighByte(255), 0);
    EXPECT_EQ(HighByte(256), 1);
    // -1 is 0xFFFF as 16 bits, so both bytes are 0xFF. -32768 is 0x8000, so its high byte is 0x80.
    EXPECT_EQ(LowByte(-1), 0xFF);
    EXPECT_EQ(HighByte(-1), 0xFF);
    EXPECT_EQ(HighByte(qint16(-32768)), 0x80);
    EXPECT_EQ(ByteToBinary(0), QStringLiteral("00000000"));
    EXPECT_EQ(ByteToBinary(0x81), QStringLiteral("10000001"));
    // The most significant bit comes first, always eight characters: 0x5A gives 01011010.
    EXPECT_EQ(ByteToBinary(0x5A), QStringLiteral("01011010"));
}

// 0x1234 gives 0x12 and 0x34, and 65535 gives 255 for both. Values in range write nothing to the
// log.
TEST_F(RoutinesTest, HiWordAndLoWordInRange)
{
    EXPECT_EQ(HiWord(0), 0);
    EXPECT_EQ(LoWord(0), 0);
    EXPECT_EQ(HiWord(0x1234), 0x12);
    EXPECT_EQ(LoWord(0x1234), 0x34);
    EXPECT_EQ(HiWord(65535), 255);
    EXPECT_EQ(LoWord(65535), 255);
    EXPECT_TRUE(LogLines().isEmpty());
}

TEST_F(RoutinesTest, HiWordOutOfRangeLogsAndEndsTheProgram)
{
    const QStringList lines = ExpectFatal([] { HiWord(65536); });
    // 65536 is one past the range. The log line names the function and the value, and the test
    // expects a second line saying the fatal report got no message of its own.
    EXPECT_TRUE(HasLine(lines, QStringLiteral(" :Critical - MGlobals.HiWord: value out of range 0 to 65535: 65536")))
        << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(HasLine(lines, QStringLiteral(" :Critical - MGlobals.FatalError: no message passed")));
}

TEST_F(RoutinesTest, LoWordOfANegativeValueLogsAndEndsTheProgram)
{
    const QStringList lines = ExpectFatal([] { LoWord(-1); });
    EXPECT_TRUE(HasLine(lines, QStringLiteral(" :Critical - MGlobals.LoWord: value out of range 0 to 65535: -1")));
}

// Bytes 78 56 34 12 make 0x12345678 (least significant first). Nine bytes make three longs,
// because the lone 0x01 is padded to 01 00 00 00, which is 1.
TEST_F(RoutinesTest, BytesAndLongsLittleEndian)
{
    const VbArray<quint8> bytes = VbArray<quint8>::FromVector({0x78, 0x56, 0x34, 0x12, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}, 0);
    const VbArray<qint32> longs = ConvertByteToLong(bytes);
    ASSERT_EQ(longs.LBound(), 0);
    ASSERT_EQ(longs.UBound(), 2);
    EXPECT_EQ(longs(0), 0x12345678);
    EXPECT_EQ(longs(1), -1);
    EXPECT_EQ(longs(2), 1) << "a short last group is padded with zeros";

    const VbArray<quint8> back = ConvertLongToByte(longs);
    ASSERT_EQ(back.LBound(), 0);
    // Three longs give twelve bytes (0 to 11). The first nine match the input, and the padding
    // reads back as zero.
    ASSERT_EQ(back.UBound(), 11);
    for (qint32 i = 0; i <= 8; ++i)
        EXPECT_EQ(back(i), bytes(i)) << i;
    EXPECT_EQ(back(9), 0);
}

TEST_F(RoutinesTest, ConvertByteToLongRefusesArraysNotStartingAtZero)
{
    // An array from 1 to 4 does not start at 0, so it is refused with a fatal report.
    const QStringList lines = ExpectFatal([] { ConvertByteToLong(VbArray<quint8>(1, 4)); });
    EXPECT_TRUE(HasLine(lines, QStringLiteral(
        " :Critical - MGlobals.ConvertByteToLong: ConvertByteToLong passed a non 0-based byte array!")));
}

// ---- Arrays -----------------------------------------------------------------------------

VbArray<float> Curve(std::vector<float> v, qint32 lower = 1) { return VbArray<float>::FromVector(std::move(v), lower); }

TEST_F(RoutinesTest, NumberOfElementsAndEmptiness)
{
    // The count is UBound - LBound + 1: -2..2 gives 5. An array from 0 to -1 and one never
    // dimensioned both give 0.
    EXPECT_EQ(NumberOfElements(VbArray<float>(0, 8191)), 8192);
    EXPECT_EQ(NumberOfElements(VbArray<qint32>(-2, 2)), 5);
    EXPECT_EQ(NumberOfElements(VbArray<float>()), 0);
    EXPECT_EQ(NumberOfElements(VbArray<float>(0, -1)), 0);
    EXPECT_TRUE(LogLines().isEmpty()) << "an array never dimensioned is not a failure";

    EXPECT_TRUE(IsArrayEmpty(VbArray<float>()));
    EXPECT_TRUE(IsArrayEmpty(VbArray<float>(0, -1)));
    EXPECT_FALSE(IsArrayEmpty(VbArray<float>(1, 1)));
}

TEST_F(RoutinesTest, IsEqualComparesNeighbours)
{
    // Each element is compared with its neighbour. A single element counts as equal, and a
    // QVariant holding a list is accepted as an array.
    EXPECT_TRUE(IsEqual(Curve({2, 2, 2})));
    EXPECT_FALSE(IsEqual(Curve({2, 2, 3})));
    EXPECT_FALSE(IsEqual(Curve({1, 2, 2})));
    EXPECT_TRUE(IsEqual(Curve({5})));
    EXPECT_TRUE(IsEqual(QVariant(QVariantList{3, 3, 3})));
    EXPECT_FALSE(IsEqual(QVariant(QStringList{QStringLiteral("a"), QStringLiteral("b")})));
}

TEST_F(RoutinesTest, IsEqualOfSomethingThatIsNoArrayIsFatal)
{
    // A QVariant holding a plain int is not an array, so the call ends in a fatal report.
    const QStringList lines = ExpectFatal([] { IsEqual(QVariant(3)); });
    EXPECT_TRUE(HasLine(lines, QStringLiteral(" :Critical - MGlobals.IsEqual: vItems is not an array!")));
}

TEST_F(RoutinesTest, AddArraysAddsElementwise)
{
    const VbArray<float> a = Curve({1, 2, 3});
    const VbArray<qint32> b = VbArray<qint32>::FromVector({10, 20, 30}, 1);
    // Float and int arrays are added element by element into a new array with the same bounds. The
    // inputs are left unchanged.
    const VbArray<float> sum = AddArrays(a, b);
    EXPECT_EQ(sum, Curve({11, 22, 33}));
    EXPECT_EQ(a, Curve({1, 2, 3})) << "the input stays as it was";
}

TEST_F(RoutinesTest, AddArraysWithBoundsThatDifferIsFatal)
{
    const QStringList lines = ExpectFatal([] { AddArrays(VbArray<float>(1, 5), VbArray<float>(0, 4)); });
    // The message gives both lower bounds, then both upper bounds: 1, 0, 5, 4.
    EXPECT_TRUE(HasLine(lines, QStringLiteral(
        " :Critical - MGlobals.AddArrays: array bounds do not match! i1L=1, i2L=0, i1U=5, i2U=4")))
        << lines.join(QLatin1Char('\n')).toStdString();
}

TEST(MGlobalsArrays, ReverseArrayKeepsBounds)
{
    // Reversing keeps the lower bound, whether it is 0, 1 or 3. An empty array stays empty.
    EXPECT_EQ(ReverseArray(Curve({1, 2, 3, 4, 5})), Curve({5, 4, 3, 2, 1}));
    EXPECT_EQ(ReverseArray(Curve({1, 2, 3, 4}, 0)), Curve({4, 3, 2, 1}, 0));
    // A higher lower bound is reversed whole too.
    EXPECT_EQ(ReverseArray(Curve({1, 2, 3, 4}, 3)), Curve({4, 3, 2, 1}, 3));
    EXPECT_EQ(ReverseArray(VbArray<float>()), VbArray<float>());
}

TEST(MGlobalsArrays, ShiftArray)
{
    const VbArray<float> a = Curve({1, 2, 3, 4, 5});
    // With lower bound 1, shifts of 0, 1 and -1 leave the array as it is. A shift of 3 puts the
    // first element at index 3 with zeros before it, and -3 moves every element down two places.
    // Shifts past the length leave only zeros.
    EXPECT_EQ(ShiftArray(a, 0), a);
    EXPECT_EQ(ShiftArray(a, 1), a);
    EXPECT_EQ(ShiftArray(a, 2), Curve({0, 1, 2, 3, 4}));
    EXPECT_EQ(ShiftArray(a, 3), Curve({0, 0, 1, 2, 3}));
    EXPECT_EQ(ShiftArray(a, 9), Curve({0, 0, 0, 0, 0}));
    EXPECT_EQ(ShiftArray(a, -1), a);
    EXPECT_EQ(ShiftArray(a, -3), Curve({3, 4, 5, 0, 0}));
    EXPECT_EQ(ShiftArray(a, -7), Curve({0, 0, 0, 0, 0}));
    // Negative shifts count from index 0 when the array starts there.
    EXPECT_EQ(ShiftArray(Curve({1, 2, 3, 4}, 0), -1), Curve({2, 3, 4, 0}, 0));
}

TEST(MGlobalsArrays, MatchPeaksMovesTheEarlierPeakOntoTheLaterOne)
{
    struct Case {
        std::vector<float> a, b, shownA, shownB;
        qint32 shift;
    };
    // In the first case a peaks at index 2 (9) and b at index 4 (7), so a moves right by 2 and
    // Shift is 2. When b's peak comes earlier, b moves instead and Shift is negative. Peaks at the
    // same index give 0.
    const Case cases[] = {
        {{1, 9, 2, 0, 0}, {0, 0, 1, 7, 3}, {0, 0, 1, 9, 2}, {0, 0, 1, 7, 3}, 2},
        {{0, 0, 1, 7, 3}, {1, 9, 2, 0, 0}, {0, 0, 1, 7, 3}, {0, 0, 1, 9, 2}, -2},
        {{5, 5, 1}, {1, 8, 8}, {0, 5, 5}, {1, 8, 8}, 1},   // the first of equal maxima counts
        {{0, 4, 0}, {1, 6, 2}, {0, 4, 0}, {1, 6, 2}, 0},
    };
    for (const Case& c : cases) {
        const PeakMatchedPair m = MatchPeaks(Curve(c.a), Curve(c.b));
        EXPECT_EQ(m.A, Curve(c.shownA));
        EXPECT_EQ(m.B, Curve(c.shownB));
        EXPECT_EQ(m.Shift, c.shift);
    }
}

TEST(MGlobalsArrays, FindMaxTakesTheFirstMaximumAboveTheFloor)
{
    const VbArray<float> a = Curve({1, 7, 3, 7, 2});
    float max = 0;
    qint32 index = -1;
    // max goes in as a floor, and only a larger value replaces it. So the first 7 (index 2) wins
    // over the second, and a floor of 7 leaves max and index untouched.
    FindMaxSingle(a, max, index);
    EXPECT_EQ(max, 7.0f);
    EXPECT_EQ(index, 2);

    max = 7.0f; // a floor nothing exceeds leaves both as they were
    index = 99;
    FindMaxSingle(a, max, index);
    EXPECT_EQ(max, 7.0f);
    EXPECT_EQ(index, 99);

    const VbArray<qint32> l = VbArray<qint32>::FromVector({-5, -2, -9}, 0);
    qint32 lmax = -100, lindex = -1;
    // A floor below every element still lets the negatives compete: -2 at index 1 wins.
    FindMaxLong(l, lmax, lindex);
    EXPECT_EQ(lmax, -2);
    EXPECT_EQ(lindex, 1);
}

// ---- Text -------------------------------------------------------------------------------

TEST(MGlobalsText, InvalidFileNameChars)
{
    for (const char* bad : {"a?b", "a\\b", "a/b", "c:d", "x*", "\"q\"", "<", ">", "a|b"})
        EXPECT_TRUE(HasInvalidFileNameChars(QString::fromLatin1(bad))) << bad;
    for (const char* good : {"", "decay 1.evq", "prompt_(2)-x.txt"})
        EXPECT_FALSE(HasInvalidFileNameChars(QString::fromLatin1(good))) << good;
}

TEST(MGlobalsText, NewGUIDStringForms)
{
    // With false, the result is uppercase hex in 8-4-4-4-12 groups inside braces. With true, it is
    // the same 32 digits with no braces or hyphens.
    const QString braced = NewGUIDString(false);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$"))
                    .match(braced).hasMatch()) << braced.toStdString();
    const QString bare = NewGUIDString(true);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{32}$")).match(bare).hasMatch()) << bare.toStdString();
    // Two calls in a row must never give the same text.
    EXPECT_NE(NewGUIDString(), NewGUIDString());
}

TEST(MGlobalsText, FormatBytes)
{
    // Below 1024, plain bytes are shown. From 1024, the size is given in Kb, then in Mb, with the
    // exact count in brackets: 1536/1024 = 1.5, and 1300000/1048576 ≈ 1.2398 shows as 1.24.
    EXPECT_EQ(FormatBytes(0), QStringLiteral("0 bytes"));
    EXPECT_EQ(FormatBytes(1023), QStringLiteral("1023 bytes"));
    EXPECT_EQ(FormatBytes(1024), QStringLiteral("1.0Kb (1024 bytes)"));
    EXPECT_EQ(FormatBytes(1536), QStringLiteral("1.5Kb (1536 bytes)"));
    EXPECT_EQ(FormatBytes(1048576), QStringLiteral("1.0Mb (1048576 bytes)"));
    EXPECT_EQ(FormatBytes(1300000), QStringLiteral("1.24Mb (1300000 bytes)"));
}

} // namespace
