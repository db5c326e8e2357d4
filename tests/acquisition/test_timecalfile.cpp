// The TAC calibration file: what is written is read back to the same bytes, and the reader
// takes the files people write by hand (blank lines, other range names, no semicolon) while
// refusing a file that is short or holds something that is not a number.
#include "AppError.h"
#include "TimeCalFile.h"
#include "Vb.h"
#include "VbArray.h"
#include <gtest/gtest.h>

namespace {

// The base table of a hub whose 50 ns range has 8192 channels of 6.1 ps, each range wider.
VbArray<float> Table() {
    const float v[15] = {0.006103516f, 0.01220703f, 0.02441406f, 0.06103516f, 0.1220703f, 0.2441406f, 0.6103516f, 1.220703f,
                         2.441406f,    6.103516f,   12.20703f,   24.41406f,   61.03516f,   122.0703f,  244.1406f};
    // The array's indices run from 1 to 15, so the loop reads the 0-based C array at i - 1.
    VbArray<float> t(1, 15);
    for (int i = 1; i <= 15; ++i) t(i) = v[i - 1];
    return t;
}

// The exact bytes Compose must produce from Table() with a zero divider: fifteen lines of
// "name;value", each ended by CR LF, and no divider line.
const QByteArray kFile = "50ns;0.006103516\r\n100ns;0.01220703\r\n200ns;0.02441406\r\n500ns;0.06103516\r\n"
                         "1us;0.1220703\r\n2us;0.2441406\r\n5us;0.6103516\r\n10us;1.220703\r\n20us;2.441406\r\n"
                         "50us;6.103516\r\n100us;12.20703\r\n200us;24.41406\r\n500us;61.03516\r\n1ms;122.0703\r\n"
                         "2ms;244.1406\r\n";

// The lines as a file, each ended by CR LF.
QByteArray Lines(const QStringList& lines) { return (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLatin1(); }

// Sets the number locale's decimal sign for as long as the object lives, and the destructor puts
// back the locale that was active before, so later tests keep the locale they started with.
struct LocaleScope {
    explicit LocaleScope(QChar decimal) : old(Vb::Locale()) {
        Vb::NumberLocale l = old;
        l.Decimal = decimal;
        // The thousands sign is always the other of comma and dot, so it never matches the decimal
        // sign: a comma decimal gets a dot, and any other decimal gets a comma.
        l.Thousands = decimal == QLatin1Char(',') ? QLatin1Char('.') : QLatin1Char(',');
        Vb::SetLocale(l);
    }
    ~LocaleScope() { Vb::SetLocale(old); }
    Vb::NumberLocale old;
};

} // namespace

TEST(TimeCalFile, WritesTheFifteenRangesAndReadsThemBackByteForByte) {
    // A divider of 0.0f means no sixteenth line, as the next test checks.
    const QByteArray written = TimeCalFile::Compose(Table(), 0.0f);
    EXPECT_EQ(written, kFile);
    const TimeCalFile::Content c = TimeCalFile::Parse(written);
    EXPECT_FALSE(c.Divider.has_value());
    // The parsed values go back into a 1-based array so Compose can take them. Equal bytes on
    // recomposing show that Parse kept every digit Compose wrote.
    VbArray<float> back(1, 15);
    for (int i = 1; i <= 15; ++i) {
        back(i) = c.Values[static_cast<size_t>(i - 1)];
        EXPECT_EQ(back(i), Table()(i)) << i;
    }
    EXPECT_EQ(TimeCalFile::Compose(back, 0.0f), written);
}

TEST(TimeCalFile, TheDividerIsASixteenthLineOnlyWhenItIsNotZero) {
    const QByteArray withDivider = TimeCalFile::Compose(Table(), 2.5f);
    // The divider is a bare number on its own line after the fifteen ranges, with no range name or
    // semicolon.
    EXPECT_EQ(withDivider, kFile + "2.5\r\n");
    const TimeCalFile::Content c = TimeCalFile::Parse(withDivider);
    ASSERT_TRUE(c.Divider.has_value());
    EXPECT_EQ(*c.Divider, 2.5f);
    EXPECT_EQ(TimeCalFile::Compose(Table(), *c.Divider), withDivider);
    // Without a divider, Parse reports exactly fifteen lines and Compose writes exactly fifteen
    // line breaks.
    EXPECT_EQ(TimeCalFile::Parse(TimeCalFile::Compose(Table(), 0.0f)).Lines.size(), 15);
    EXPECT_EQ(TimeCalFile::Compose(Table(), 0.0f).count("\r\n"), 15);
}

TEST(TimeCalFile, NumbersFollowTheUsersDecimalSign) {
    LocaleScope comma(QLatin1Char(','));
    const QByteArray written = TimeCalFile::Compose(Table(), 1.5f);
    EXPECT_TRUE(written.startsWith("50ns;0,006103516\r\n"));
    // Both the range values and the divider follow the comma. Parse reads them back under the same
    // locale.
    EXPECT_TRUE(written.endsWith("2ms;244,1406\r\n1,5\r\n"));
    const TimeCalFile::Content c = TimeCalFile::Parse(written);
    EXPECT_EQ(c.Values[14], 244.1406f);
    EXPECT_EQ(*c.Divider, 1.5f);
}

TEST(TimeCalFile, HandWrittenFormsReadByTheOrderOfTheirLines) {
    QStringList plain;
    // Every form below starts from these fifteen lines, whose values 1 to 15 must come back in
    // that order whatever surrounds them.
    for (int i = 1; i <= 15; ++i) plain << QStringLiteral("r;%1").arg(i);
    struct Case {
        const char* name;
        QStringList lines;
        std::optional<float> divider;
    };
    QStringList blanks = plain, noSemicolon = plain, wrongNames = plain, padded = plain, divider = plain, blankThenNumber = plain;
    blanks.insert(0, QString());
    blanks.insert(5, QString());
    // Blanks go at the start and between values (list positions 5 and 6). They are skipped rather
    // than counted, so the fifth range still reads 5.
    blanks.insert(6, QString());
    blanks << QString();   // a blank line right after the last value: no divider
    for (int i = 0; i < 15; ++i) noSemicolon[i] = QString::number(i + 1);
    for (int i = 0; i < 15; ++i) wrongNames[i] = QStringLiteral("2ms;%1").arg(i + 1);
    // Spaces and a tab around a value are trimmed before it is read as a number.
    for (int i = 0; i < 15; ++i) padded[i] = QStringLiteral("x;  %1 \t").arg(i + 1);
    divider << QStringLiteral(" 4 ");
    // A blank line and then a number after the fifteenth value: the expected result is no divider,
    // so the 4 is not taken.
    blankThenNumber << QString() << QStringLiteral("4");
    const Case cases[] = {
        {"plain", plain, std::nullopt},          {"blank lines", blanks, std::nullopt},
        {"no semicolon", noSemicolon, std::nullopt}, {"wrong range names", wrongNames, std::nullopt},
        {"blanks around values", padded, std::nullopt}, {"divider", divider, 4.0f},
        {"blank line before a number", blankThenNumber, std::nullopt},
    };
    for (const Case& k : cases) {
        const TimeCalFile::Content c = TimeCalFile::Parse(Lines(k.lines));
        for (int i = 0; i < 15; ++i) EXPECT_EQ(c.Values[static_cast<size_t>(i)], float(i + 1)) << k.name << " line " << i + 1;
        EXPECT_EQ(c.Divider, k.divider) << k.name;
    }
    // A file without a final line break reads the same.
    QByteArray noFinalBreak = Lines(plain);
    // Drops the closing CR LF, so the last value ends at the end of the data.
    noFinalBreak.chop(2);
    EXPECT_EQ(TimeCalFile::Parse(noFinalBreak).Values[14], 15.0f);
}

TEST(TimeCalFile, ShortFilesAndValuesThatAreNoNumbersAreRefused) {
    QStringList fourteen;
    for (int i = 1; i <= 14; ++i) fourteen << QStringLiteral("r;%1").arg(i);
    QStringList fourteenAndBlanks = fourteen;
    fourteenAndBlanks << QString() << QString();
    QStringList word = fourteen;
    // Inserted as the fourth line, this makes fifteen lines, one of which is a word.
    word.insert(3, QStringLiteral("500ns;fast"));
    QStringList badDivider = fourteen;
    // Fifteen good values, followed by a divider line that is not a number.
    badDivider << QStringLiteral("2ms;15") << QStringLiteral("x");
    QStringList emptyValue = fourteen;
    // The fifteenth line has a range name but an empty value.
    emptyValue << QStringLiteral("2ms;");
    struct Case {
        const char* name;
        QByteArray bytes;
        qint32 error;
    } cases[] = {
        {"14 lines", Lines(fourteen), TimeCalFile::ErrPastEnd},
        {"14 lines and blank ones", Lines(fourteenAndBlanks), TimeCalFile::ErrPastEnd},
        {"empty file", QByteArray(), TimeCalFile::ErrPastEnd},
        {"a word", Lines(word), VbErr::TypeMismatch},
        {"a divider that is no number", Lines(badDivider), VbErr::TypeMismatch},
        {"nothing behind the semicolon", Lines(emptyValue), VbErr::TypeMismatch},
    };
    // Each case must throw an AppError carrying the expected number. A Parse call that returns
    // normally is recorded as a failure.
    for (const Case& k : cases) {
        try {
            TimeCalFile::Parse(k.bytes);
            ADD_FAILURE() << k.name << " was read";
        } catch (const AppError& e) {
            EXPECT_EQ(e.Number, k.error) << k.name;
        }
    }
}
