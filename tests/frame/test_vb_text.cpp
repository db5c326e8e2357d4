#include "AppError.h"
#include "Vb.h"
#include "VbTestLocale.h"
#include <QLocale>

#include <gtest/gtest.h>

#include <limits>

TEST(VbCStr, SingleGivesSevenSignificantDigits) {
    struct Case { float In; const char* Out; };
    const Case cases[] = {
        {0.5f, "0.5"}, {1234567.f, "1234567"}, {12345678.f, "1.234568E+07"}, {0.0001f, "0.0001"},
        {0.00001f, "1E-05"}, {0.00012345f, "0.00012345"}, {100.f, "100"}, {0.1f, "0.1"},
        {-2.5f, "-2.5"}, {1e-8f, "1E-08"}, {3.4e38f, "3.4E+38"}, {1.f / 3.f, "0.3333333"},
        {2.f / 3.f, "0.6666667"}, {0.f, "0"}, {-0.f, "0"}, {16777215.f, "1.677722E+07"},
        {9999999.f, "9999999"}, {1e7f, "1E+07"}, {123.456f, "123.456"}, {-1.5e-10f, "-1.5E-10"},
        {1.1f, "1.1"}, {2.675f, "2.675"}, {0.3f, "0.3"}, {299.99f, "299.99"},
        // shortest text "1.0000005" rounds up, though the binary value is 1.00000047...
        {1.0000005f, "1.000001"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Vb::CStr(c.In), QString::fromLatin1(c.Out)) << c.Out;
}

TEST(VbCStr, DoubleGivesFifteenSignificantDigits) {
    struct Case { double In; const char* Out; };
    const Case cases[] = {
        {-2.5, "-2.5"}, {1e15, "1E+15"}, {123456789012345.0, "123456789012345"},
        {0.1 + 0.2, "0.3"}, {1.0 / 3.0, "0.333333333333333"}, {1e-5, "1E-05"}, {0.0001, "0.0001"},
        {1e100, "1E+100"}, {1.5e-300, "1.5E-300"}, {1234567890123456.0, "1.23456789012346E+15"},
        {999999999999999.9, "1E+15"}, {0.1f, "0.100000001490116"}, {100.0, "100"},
        {-0.0, "0"}, {12345678.0, "12345678"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Vb::CStr(c.In), QString::fromLatin1(c.Out)) << c.Out;
}

TEST(VbCStr, IntegersBooleansAndVariants) {
    EXPECT_EQ(Vb::CStr(qint32(-5)), QStringLiteral("-5"));
    EXPECT_EQ(Vb::CStr(qint16(32767)), QStringLiteral("32767"));
    EXPECT_EQ(Vb::CStr(std::numeric_limits<qint64>::min()), QStringLiteral("-9223372036854775808"));
    EXPECT_EQ(Vb::CStr(std::numeric_limits<quint64>::max()), QStringLiteral("18446744073709551615"));
    EXPECT_EQ(Vb::CStr(4000000000u), QStringLiteral("4000000000"));
    EXPECT_EQ(Vb::CStr(std::size_t(7)), QStringLiteral("7"));
    EXPECT_EQ(Vb::CStr(true), QStringLiteral("True"));
    EXPECT_EQ(Vb::CStr(false), QStringLiteral("False"));

    struct Case { QVariant In; const char* Out; };
    const Case cases[] = {
        {QVariant(0.1f), "0.1"}, {QVariant(1.f / 3.f), "0.3333333"}, {QVariant(1.0 / 3.0), "0.333333333333333"},
        {QVariant(42), "42"}, {QVariant(qint64(-1) << 40), "-1099511627776"},
        {QVariant(quint32(4000000000u)), "4000000000"}, {QVariant(true), "True"},
        {QVariant(QStringLiteral("abc")), "abc"}, {QVariant(), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Vb::CStr(c.In), QString::fromLatin1(c.Out)) << c.Out;
}

TEST(VbCStr, UsesTheUsersDecimalSeparator) {
    ScopedVbLocale pin(ScopedVbLocale::Continental());
    EXPECT_EQ(Vb::CStr(2.5f), QStringLiteral("2,5"));
    EXPECT_EQ(Vb::CStr(-1.5e-7), QStringLiteral("-1,5E-07"));
    EXPECT_EQ(Vb::CStr(1234567.f), QStringLiteral("1234567"));   // no grouping
    EXPECT_EQ(Vb::CStr(QVariant(0.25)), QStringLiteral("0,25"));
}

TEST(VbFormat, NumberPatterns) {
    struct Case { double In; const char* Pattern; const char* Out; };
    const Case cases[] = {
        {0.5, "#.#", ".5"}, {0.0, "#.#", "."}, {5.0, "#.##", "5."}, {0.96, "#.#", "1."},
        {1.25, "0.0##", "1.25"}, {1.0, "0.0##", "1.0"}, {1.23456, "0.0##", "1.235"},
        {1234567.891, "#,##0.##", "1,234,567.89"}, {1234.0, "#,##0", "1,234"}, {123.0, "#,##0", "123"},
        {0.0, "#,##0", "0"}, {1234567.0, "#,###", "1,234,567"}, {-1234.5, "#,##0.00", "-1,234.50"},
        {5.0, "0.0#", "5.0"}, {5.678, "0.0#", "5.68"}, {3.0, "00", "03"}, {123.0, "00", "123"},
        {123.0, "0", "123"}, {0.0, "0", "0"}, {0.0, "#", ""}, {7.0, "#", "7"},
        {-1.5, "0.0", "-1.5"}, {0.05, "0.0", "0.1"}, {-0.05, "0.0", "-0.1"}, {999.96, "0.0", "1000.0"},
        {1e6, "0.00", "1000000.00"}, {0.0, "0.00", "0.00"},
        // halves away from zero, on the decimal value as written with 15 digits
        {0.5, "0", "1"}, {1.5, "0", "2"}, {2.5, "0", "3"}, {-2.5, "0", "-3"},
        {1.235, "0.00", "1.24"}, {2.675, "0.00", "2.68"}, {0.285, "0.00", "0.29"}, {1.005, "0.00", "1.01"},
        {1.234, "0.00", "1.23"},
        // exponents
        {1234.5, "0.000E+00", "1.235E+03"}, {0.00012345, "0.00E-00", "1.23E-04"},
        {12345.0, "0.00E-00", "1.23E04"}, {0.0, "0.000E+00", "0.000E+00"}, {9.999, "0.00E+00", "1.00E+01"},
        {-0.5, "0.0E+00", "-5.0E-01"}, {1.5e-100, "0.0E+000", "1.5E-100"},
        // literals, percent, sections
        {3.14159, "T = 0.00 s", "T = 3.14 s"}, {12.3, "\"x\"0.0", "x12.3"}, {12.3, "\\(0.0\\)", "(12.3)"},
        {0.456, "0.0%", "45.6%"}, {1234.0, "00-00", "12-34"},
        {-5.0, "0.0;(0.0)", "(5.0)"}, {5.0, "0.0;(0.0)", "5.0"}, {0.0, "0.0;-0.0;\"zero\"", "zero"},
        {-2.0, "0.0;;\"zero\"", "-2.0"},
        {1234567.0, "#,##0,", "1,235"},
        // named
        {1234.5, "Fixed", "1234.50"}, {1234.5, "Standard", "1,234.50"}, {0.25, "Percent", "25.00%"},
        {1234.5, "Scientific", "1.23E+03"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Vb::Format(c.In, QString::fromLatin1(c.Pattern)), QString::fromLatin1(c.Out))
            << c.In << " with " << c.Pattern;
}

TEST(VbFormat, NegativeThatRoundsToZeroKeepsItsSign) {
    // The runtime decides the sign before rounding.
    EXPECT_EQ(Vb::Format(-0.001, QStringLiteral("0.00")), QStringLiteral("-0.00"));
}

TEST(VbFormat, SingleAndIntegerArguments) {
    EXPECT_EQ(Vb::Format(0.1f, QStringLiteral("0.000000000")), QStringLiteral("0.100000000"));
    EXPECT_EQ(Vb::Format(2.675f, QStringLiteral("0.00")), QStringLiteral("2.68"));
    EXPECT_EQ(Vb::Format(5, QStringLiteral("000")), QStringLiteral("005"));
    EXPECT_EQ(Vb::Format(qint64(-42), QStringLiteral("0.0")), QStringLiteral("-42.0"));
    EXPECT_EQ(Vb::Format(2.5, QString()), QStringLiteral("2.5"));
}

TEST(VbFormat, UsesTheUsersSeparators) {
    ScopedVbLocale pin(ScopedVbLocale::Continental());
    EXPECT_EQ(Vb::Format(1234567.891, QStringLiteral("#,##0.##")), QStringLiteral("1.234.567,89"));
    EXPECT_EQ(Vb::Format(0.5, QStringLiteral("0.00")), QStringLiteral("0,50"));
    EXPECT_EQ(Vb::Format(1234.5, QStringLiteral("0.00E+00")), QStringLiteral("1,23E+03"));
}

TEST(VbFormatDateTime, Patterns) {
    const QDateTime t(QDate(2024, 3, 7), QTime(9, 5, 2));
    struct Case { const char* Pattern; const char* Out; };
    const Case cases[] = {
        {"hh:mm:ss", "09:05:02"}, {"hhmmss", "090502"}, {"yymmdd", "240307"},
        {"dd/mm/yyyy", "07/03/2024"}, {"yyyy", "2024"}, {"dd", "07"}, {"mm", "03"},
        {"mm:ss", "05:02"}, {"h:m", "9:5"}, {"d/m/yy", "7/3/24"}, {"hh:nn", "09:05"},
        {"yyyy-mm-dd hh:mm", "2024-03-07 09:05"}, {"dd mmm yyyy", "07 Mar 2024"},
        {"\"at \"hh\\h", "at 09h"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Vb::FormatDateTime(t, QString::fromLatin1(c.Pattern)), QString::fromLatin1(c.Out)) << c.Pattern;
}

// The user's short date form, taken from the desktop's locale, written through Format.
TEST(VbFormatDateTime, ShortDateFormsFromTheDesktopLocale) {
    const QDateTime t(QDate(2024, 3, 7), QTime(9, 5, 2));
    struct Case { const char* qt; const char* out; } cases[] = {
        {"M/d/yy", "3/7/24"}, {"dd/MM/yyyy", "07/03/2024"}, {"dd.MM.yy", "07.03.24"},
        {"yyyy-MM-dd", "2024-03-07"}, {"d MMM yyyy", "7 Mar 2024"}, {"yyyy'y'M'm'd'd'", "2024y3m7d"},
        {"dd''MM", "07'03"},
    };
    for (const Case& c : cases) {
        Vb::NumberLocale user;
        user.ShortDate = Vb::DatePatternFromQt(QString::fromLatin1(c.qt));
        ScopedVbLocale pin(user);
        EXPECT_EQ(Vb::FormatDateTime(t, QStringLiteral("Short Date")), QString::fromLatin1(c.out)) << c.qt;
    }
    // The separators of the form are its own, not the locale's date separator.
    Vb::NumberLocale dashes = ScopedVbLocale::Continental();
    dashes.ShortDate = Vb::DatePatternFromQt(QStringLiteral("dd.MM.yyyy"));
    ScopedVbLocale pin(dashes);
    EXPECT_EQ(Vb::FormatDateTime(t, QStringLiteral("short date")), QStringLiteral("07.03.2024"));
    // Every form Qt knows for the desktop's locale gives a date, never a pattern letter left over.
    const QString system = Vb::FormatDateTime(t, Vb::DatePatternFromQt(QLocale::system().dateFormat(QLocale::ShortFormat)));
    EXPECT_TRUE(system.contains(QStringLiteral("7")) && system.contains(QStringLiteral("24"))) << system.toStdString();
}

TEST(VbFormatDateTime, UsesTheUsersSeparators) {
    ScopedVbLocale pin(ScopedVbLocale::Continental());
    const QDateTime t(QDate(2024, 12, 31), QTime(23, 59, 58));
    EXPECT_EQ(Vb::FormatDateTime(t, QStringLiteral("hh:mm:ss")), QStringLiteral("23.59.58"));
    EXPECT_EQ(Vb::FormatDateTime(t, QStringLiteral("dd/mm/yyyy")), QStringLiteral("31-12-2024"));
}
